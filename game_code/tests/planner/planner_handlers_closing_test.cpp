// The input-entry picker and its two handlers, the closing test in its two
// forms through the handlers that end with it, the direction finder and the
// two edge-positioning handlers, frame by frame.
#include <functional>

#include "planner_handler_fixture.hpp"

GAME_DECL(8010F3CC);
GAME_DECL(8010F0A8);
GAME_DECL(8010F9D8);
GAME_DECL(8010E4F0);
GAME_DECL(8010FBF8);
GAME_DECL(8010FFE0);
GAME_DECL(801100D8);
GAME_DECL(8010E7A8);
GAME_DECL(801104E4);

namespace {

using namespace planner_test;

// Group 0 is written with four 8-byte entries, 0x80153088 to 0x801530A7, and group 7 with one.
// That single entry ends at 0x80153128, where the edge fixture's tables begin, so a second entry
// there would overlap them.
constexpr uint32_t kGroup0 = 0x80153088, kGroup7 = 0x80153120;
constexpr int32_t kStart = 7; // a state none of these handlers switches to

class ClosingHandlers : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        button_tables();
        start(kStart);
    }
    // An entry is a word with the number, a halfword with the button value and a signed byte with
    // the slot. Entry 3 of group 0 therefore starts at 0x80153088 + 24 = 0x801530A0. A slot of -1
    // is stored as 0xFF and stands for no slot.
    void input_entry(uint32_t first, int k, int32_t number, uint16_t value, int8_t slot) {
        const uint32_t e = first + 8 * uint32_t(k);
        w32(e, uint32_t(number)), w16(e + 4, value), w8(e + 6, uint8_t(slot));
    }
    // Both fields of the 8-byte record are written: the reach as a float at +0 and the count as a
    // halfword at +4. Setting a count thus also replaces the reach, which is why the picker tests
    // pass 0.0f.
    void slot(int k, float reach, int16_t count) {
        f32(slot_record() + 8 * uint32_t(k), reach);
        w16(slot_record() + 8 * uint32_t(k) + 4, uint16_t(count));
    }
    // The picker behind a recorder that answers `value` and writes `slot`.
    void fake_picker(uint16_t value, int32_t slot_out = 0) {
        // The arguments arrive in r4 to r6 and the result leaves in r2. The third argument is an
        // optional out pointer, so the slot is written just when it is not null. The value and
        // slot are captured by copy because the lambda runs long after this helper has returned.
        fake(0x8010F3CC, [value, slot_out, this](uint8_t*, zarnet_context* c) {
            if (U32(c->r6) != 0) w32(U32(c->r6), uint32_t(slot_out));
            c->r2 = value;
        });
    }
    // Reduces each recorded call to its mode and group. The out pointer is left out, so
    // expectations don't depend on where a handler keeps that word. The list grows until calls is
    // cleared.
    std::vector<std::array<uint32_t, 2>> picker_calls() const {
        std::vector<std::array<uint32_t, 2>> out;
        for (const RecordedCall& c : calls_to(0x8010F3CC)) out.push_back({c.a0, c.a1});
        return out;
    }
};

// Entry k answers 0x11 << k, so the result alone shows which entry was picked: 0x11, 0x22, 0x44 or
// 0x88. Mode bit 0 looks for a flagged entry after a 300 chance, and bit 1 looks for the lowest
// slot count with 500 chances. An entry number that matches is used before either.
TEST_F(ClosingHandlers, PickerByModeBits) {
    for (int k = 0; k < 4; ++k) input_entry(kGroup0, k, 100 + k, uint16_t(0x11 << k), int8_t(k));
    input_entry(kGroup7, 0, 120, 0x0700, 5);
    struct Case {
        const char* name;
        int32_t number; // -1: no entry number
        uint32_t mode, group;
        std::vector<int> flagged;
        std::array<int16_t, 4> counts;
        std::initializer_list<bool> answers;
        std::initializer_list<int32_t> draws;
        uint32_t value;
        std::vector<int32_t> asked;
        int drawn;
    };
    // A draw is reduced by the group's size: 7 gives entry 3, 6 gives entry 2 and 5 gives entry 1.
    // For the counts 5, 3, 3, 9 the scan starts at entry 0. Entry 1 is lower, so it wins although
    // its question is answered no, and entry 2 ties and replaces it because its answer is yes. The
    // questions asked are compared as well as the value, since an extra question would shift all
    // later random results.
    const Case cases[] = {
        {"entry number", 102, 1, 0, {}, {0, 0, 0, 0}, {}, {}, 0x44, {}, 0},
        {"unmatched entry number draws, no flag pick", 999, 1, 0, {101}, {0, 0, 0, 0}, {true}, {7}, 0x88, {}, 1},
        {"flagged entry", -1, 1, 0, {101, 103}, {0, 0, 0, 0}, {true}, {}, 0x22, {300}, 0},
        {"flag chance failed", -1, 1, 0, {101}, {0, 0, 0, 0}, {false}, {6}, 0x44, {300}, 1},
        {"none flagged", -1, 1, 0, {}, {0, 0, 0, 0}, {true}, {5}, 0x22, {300}, 1},
        {"lowest count, ties by chance", -1, 2, 0, {}, {5, 3, 3, 9}, {false, true}, {}, 0x44, {500, 500}, 0},
        {"a lower count draws too", -1, 2, 0, {}, {5, 4, 3, 9}, {}, {}, 0x44, {500, 500}, 0},
        {"no lower, no tie: entry 0", -1, 2, 0, {}, {1, 3, 3, 9}, {}, {}, 0x11, {}, 0},
        {"mode 3: the lowest count replaces the pick", -1, 3, 0, {100}, {5, 3, 7, 9}, {true, false}, {}, 0x22,
         {300, 500}, 0},
        {"group of one", -1, 2, 7, {}, {0, 0, 0, 0}, {}, {}, 0x0700, {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w8(P::kEntryFlags, k.number >= 0 ? 1 : 0);
        w32(P::kEntryNumbers, uint32_t(k.number));
        // Flags outlive a row, so all four are cleared before the row's own are set. Otherwise 101
        // from the flagged row would still be set in the row that expects none.
        for (int n = 100; n < 104; ++n) flag_entry(0, n, 0);
        for (int n : k.flagged) flag_entry(0, n);
        for (int s = 0; s < 4; ++s) slot(s, 0.0f, k.counts[size_t(s)]);
        chances(k.answers);
        draws(k.draws);
        EXPECT_EQ(call(func_8010F3CC, {k.mode, k.group, 0}), k.value);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(drawn, k.drawn);
    }
}

TEST_F(ClosingHandlers, PickerSlotsAndEntriesWithoutOne) {
    // Entry 0 without a slot counts as the largest count; entry 2 without
    // one is skipped; the chosen slot goes out sign-extended.
    input_entry(kGroup0, 0, 100, 0x11, -1);
    input_entry(kGroup0, 1, 101, 0x22, 1);
    input_entry(kGroup0, 2, 102, 0x44, -1);
    input_entry(kGroup0, 3, 103, 0x88, 3);
    // Entry 1's 30000 is lower than what entry 0 counts as, which costs the one 500 question.
    // Entry 3's 30001 is neither lower nor equal, so it asks nothing.
    slot(1, 0.0f, 30000), slot(3, 0.0f, 30001);
    chances({});
    const uint32_t out = 0x80180000;
    // The 77 makes a missing write visible, as neither expected slot, 1 or -1, equals it.
    w32(out, 77);
    EXPECT_EQ(call(func_8010F3CC, {2, 0, out}), 0x22u);
    EXPECT_EQ(w32(out), 1u);
    EXPECT_EQ(asked, (std::vector<int32_t>{500}));
    // Picking by number still reaches entry 0, although it has no slot. Its byte 0xFF must come
    // out as the full word 0xFFFFFFFF, not as 255.
    w8(P::kEntryFlags, 1), w32(P::kEntryNumbers, 100);
    EXPECT_EQ(call(func_8010F3CC, {1, 0, out}), 0x11u);
    EXPECT_EQ(w32(out), 0xFFFFFFFFu);
}

TEST_F(ClosingHandlers, PickedPressThenFollowUps) {
    fake_picker(0x0123);
    fake(0x800FE854);
    // The opponent's default 200 lies between the two limits. At 300 the handler gives up without
    // a question, while 150 is still beyond the 100 that the hand-over to the flagged-entry choice
    // needs.
    f64(0x80156398, 100.0), f64(0x801563A0, 300.0);
    perceived(200.0f);
    set_cw(PC::kSkill, 600);
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::initializer_list<bool> answers;
        std::vector<FrameRow> rows;
        std::vector<int32_t> asked;
    };
    // Step 0 asks no question, so all answers belong to the follow-up. If the first 600 chance
    // passes, it leads to the 250 restart question or, with the opponent in 17, to the
    // flagged-entry choice. If it fails, a second 600 chance decides between the reactions to the
    // opponent's code: R for 8, A or L for 11, state 1 for 14.
    const Case cases[] = {
        {"selection presses B; code 8 waits; code 1 with an opponent in 8 holds R",
         [this] { set_ch(PC::kSelection, 0x0002); },
         {false, true},
         {{0, 0, {0x4000, 0, 0, kStart, 1}}, {8, 0, {0, 0, 0, kStart, 2}}, {8, 0, {0, 0, 0, kStart, 2}},
          {1, 8, {16, 0, 0, 0, 0}}},
         {600, 600}},
        {"picked value of group 5; restart by chance", [this] { other.set8(W::kByte6D, 0x08); }, {true, true},
         {{0, 21, {0x0123, 0, 0, kStart, 1}}, {8, 0, {0, 0, 0, kStart, 2}}, {1, 3, {0, 0, 0, kStart, 0}}},
         {600, 250}},
        {"step 1 off code 8 switches and still decides: 1 -> state 1", [] {}, {false, true},
         {{0, 0, {0x0123, 0, 0, kStart, 1}}, {1, 14, {0, 0, 0, 1, 0}}},
         {600, 600}},
        {"code 11: A or L by chance", [] {}, {false, true, false},
         {{0, 0, {0x0123, 0, 0, kStart, 1}}, {1, 11, {32, 0, 0, 0, 0}}},
         {600, 600, 500}},
        {"far opponent gives up", [this] { perceived(300.0f); }, {}, {{0, 0, {0x0123, 0, 0, kStart, 1}}, {1, 8, {0, 0, 0, 0, 0}}},
         {}},
        {"opponent in 17 hands over to the flagged-entry choice",
         [this] { set_ch(PC::kSelection, 0x0400); perceived(150.0f); },
         {true},
         {{0, 0, {0x0123, 0, 0, kStart, 1}}, {8, 17, {0, 0, 0, kStart, 2}}, {1, 17, {0, 0, 0, kStart, 2}}},
         {600}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The defaults go in before the row's setup runs, because a setup changes just the words
        // its case is about. In the other order the defaults would wipe it out.
        start(kStart), set_ch(PC::kSelection, 0), other.set8(W::kByte6D, 0), perceived(200.0f);
        calls.clear();
        k.setup();
        chances(k.answers);
        run_frames(func_8010F0A8, k.rows);
        EXPECT_EQ(asked, k.asked);
    }
    // The group by the opponent's code and flag: 5 (bit 3 of +0x6D) above,
    // and 4 and 0 here.
    start(kStart), calls.clear(), codes(0, 21);
    frame(func_8010F0A8);
    start(kStart), codes(0, 20);
    frame(func_8010F0A8);
    EXPECT_EQ(picker_calls(), (std::vector<std::array<uint32_t, 2>>{{1, 4}, {1, 0}}));
    EXPECT_EQ(calls_to(0x800FE854).size(), 0u);
    // Starting in step 2 skips the press, so the one recorded call must come from the follow-up
    // itself. The chance answer is given again because the handler asks before it hands over.
    start(kStart, 2), set_ch(PC::kSelection, 0x0400), perceived(150.0f), chances({true});
    codes(1, 18);
    frame(func_8010F0A8);
    ASSERT_EQ(calls_to(0x800FE854).size(), 1u);
    EXPECT_EQ(calls_to(0x800FE854)[0].a0, 1u);
}

TEST_F(ClosingHandlers, KeptPickWhileCodeEight) {
    fake_picker(0x0456);
    fake(0x800FE854);
    f64(0x801563E0, 100.0);
    perceived(150.0f);
    struct Case {
        const char* name;
        uint16_t selection;
        bool numbered, object;
        uint8_t flags;
        uint16_t kept;
        std::vector<std::array<uint32_t, 2>> picks;
    };
    // The first frame presses B in each row, and the kept value shows up in the second, when code
    // 8 begins. An entry number together with an object forces mode 1 even though flag bit 1 is
    // set; without them the same flag gives mode 2. Group 1 is asked for each time, and the rows
    // that keep B don't call the picker at all.
    const Case cases[] = {
        {"selection bit 9: B", 0x200, false, false, 0, 0x4000, {}},
        {"object without entry number: B", 0, false, true, 0, 0x4000, {}},
        {"object with entry number: picked, mode 1", 0, true, true, 0x02, 0x0456, {{1, 1}}},
        {"marked bit 1: mode 2", 0, false, false, 0x02, 0x0456, {{2, 1}}},
        {"mode 1", 0, false, false, 0x01, 0x0456, {{1, 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start(kStart), calls.clear();
        set_ch(PC::kSelection, int16_t(k.selection));
        w8(P::kEntryFlags, k.numbered ? 1 : 0);
        self.set8(W::kObject, k.object ? 1 : 0);
        set_cb(PC::kFlags, k.flags);
        run_frames(func_8010F9D8, {{0, 0, {0x4000, 0, 0, kStart, 1}},
                                   {8, 0, {k.kept, 0, 0, kStart, 2}},
                                   {8, 0, {0, 0, 0, kStart, 2}}});
        EXPECT_EQ(picker_calls(), k.picks);
        // In state 34 step 2 presses the kept value again, where the frame before pressed nothing.
        // The state goes back to 0 afterwards so that the next row's silent code 8 frame isn't
        // affected.
        self.set16(W::kState, 34);
        codes(8, 0);
        EXPECT_EQ(frame(func_8010F9D8), (Planned{k.kept, 0, 0, kStart, 2}));
        self.set16(W::kState, 0);
    }
    // Step 2 in code 1: the flagged-entry choice only for an opponent in
    // 17/18 beyond the distance and with the 500 chance.
    chances({true});
    codes(1, 17);
    EXPECT_EQ(frame(func_8010F9D8), (Planned{0, 0, 0, kStart, 2}));
    EXPECT_EQ(calls_to(0x800FE854).size(), 1u);
    EXPECT_EQ(asked, (std::vector<int32_t>{500}));
    codes(1, 3);
    EXPECT_EQ(frame(func_8010F9D8), (Planned{0, 0, 0, 0, 0}));
    start(kStart, 1);
    codes(2, 0);
    EXPECT_EQ(frame(func_8010F9D8), (Planned{0, 0, 0, 0, 0}));
}

// Closing test A through 8010E4F0's step 1.
TEST_F(ClosingHandlers, ClosingTestA) {
    // The first limit, 100, is compared with the perceived distance and decides what counts as
    // close; the second, 200, bounds the real distance for A. Both are strict: the rows with
    // exactly 100 and exactly 200 fall outside.
    f64(0x80156320, 100.0), f64(0x80156328, 200.0);
    set_cw(PC::kSkill, 700);
    struct Case {
        const char* name;
        int32_t t, k48;
        int16_t phase;
        float perceived, distance;
        uint16_t opponent_flags;
        std::initializer_list<bool> answers;
        std::initializer_list<int32_t> draws;
        Planned want;
        std::vector<int32_t> asked;
        int drawn;
    };
    // Each row has one path. When close, or when the opponent has flag bit 0 or 1 or is in code
    // 15, the 700 chance is asked first. A no gives 132 at once. After a yes in the flag and code
    // 15 rows a draw chooses: 199 is still R, 200 to 599 is L, and 600 gives 132. The number of
    // draws is checked because a failed chance must not use one up.
    const Case cases[] = {
        {"code 4: 132", 4, 8, 2, 50, 50, 0, {}, {}, {0, 0, 0, 132, 0}, {}, 0},
        {"code 5 waits", 5, 8, 2, 50, 50, 0, {}, {}, {0, 0, 0, kStart, 1}, {}, 0},
        {"code 11 waits", 11, 8, 2, 50, 50, 0, {}, {}, {0, 0, 0, kStart, 1}, {}, 0},
        {"other code: 0", 3, 8, 2, 50, 50, 0, {}, {}, {0, 0, 0, 0, 0}, {}, 0},
        {"phase not 2: nothing", 2, 8, 1, 50, 50, 0, {}, {}, {0, 0, 0, kStart, 1}, {}, 0},
        {"close, chance, code 8: L", 2, 8, 2, 50, 50, 0, {true}, {}, {32, 0, 0, kStart, 1}, {700}, 0},
        {"close, chance, code 3: A in reach", 2, 3, 2, 50, 150, 0, {true}, {}, {0x8000, 0, 0, kStart, 1}, {700}, 0},
        {"not close: A in reach", 2, 8, 2, 100, 150, 0, {}, {}, {0x8000, 0, 0, kStart, 1}, {}, 0},
        {"out of reach: nothing", 2, 8, 2, 100, 200, 0, {}, {}, {0, 0, 0, kStart, 1}, {}, 0},
        {"code 15 never A: draw 199 -> R", 2, 15, 2, 100, 150, 0, {true}, {199}, {16, 0, 0, kStart, 1}, {700}, 1},
        {"opponent bit 1: draw 200 -> L", 2, 3, 2, 100, 150, 0x02, {true}, {200}, {32, 0, 0, kStart, 1}, {700}, 1},
        {"opponent bit 0: draw 599 -> L", 2, 3, 2, 100, 150, 0x01, {true}, {599}, {32, 0, 0, kStart, 1}, {700}, 1},
        {"draw 600 -> 132", 2, 3, 2, 100, 150, 0x01, {true}, {600}, {0, 0, 0, 132, 0}, {700}, 1},
        {"chance failed -> 132 without a draw", 2, 3, 2, 100, 150, 0x01, {false}, {}, {0, 0, 0, 132, 0}, {700}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Step 1 is entered directly, so step 0's C Down and its check of the opponent can't
        // disturb the row.
        start(kStart, 1);
        self.set16(W::kSubState, uint16_t(k.phase));
        perceived(k.perceived), distance(k.distance);
        other.set16(W::kFlagsA, k.opponent_flags);
        chances(k.answers);
        draws(k.draws);
        codes(k.t, k.k48);
        EXPECT_EQ(frame(func_8010E4F0), k.want);
        EXPECT_EQ(asked, k.asked);
        EXPECT_EQ(drawn, k.drawn);
    }
    // Step 0: C Down toward a selected opponent not in code 15.
    set_ch(PC::kSelection, 0x0400);
    start(kStart);
    codes(1, 3);
    EXPECT_EQ(frame(func_8010E4F0), (Planned{4, 0, 0, kStart, 1}));
    start(kStart);
    codes(1, 15);
    EXPECT_EQ(frame(func_8010E4F0), (Planned{0, 0, 0, 0, 0}));
}

TEST_F(ClosingHandlers, DirectionFinderPrefersAngleWords) {
    // Angle words 0, 1024, 2048, 3072; reference points straight ahead of
    // the self position (0, 0) at +z, +x, -z, -x.
    for (uint32_t k = 0; k < 4; ++k) w32(0x80153C10 + 4 * k, 1024 * k);
    const float px[4] = {0, 500, 0, -500}, pz[4] = {500, 0, -500, 0};
    for (uint32_t k = 0; k < 4; ++k) f32(PD::kReferencePoints + 8 * k, px[k]), f32(PD::kReferencePoints + 8 * k + 4, pz[k]);
    struct Case {
        int32_t heading;
        uint32_t code;
    };
    // A point's heading equals an angle word: the even code wins. 169 is
    // within, 170 not; 512 is near neither.
    const Case cases[] = {{0, 0}, {1024, 2}, {1024 + 169, 2}, {1024 + 170, 0xFFFFFFFFu}, {-1024, 6}, {512, 0xFFFFFFFFu}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.heading);
        // Angles count 4096 to a full turn, so -1024 is the same heading as 3072. It must match
        // word 3 and give code 6, which shows that the difference is wrapped before it is
        // compared.
        set_cw(PC::kHeading, uint32_t(k.heading));
        EXPECT_EQ(call(func_8010FFE0, {}), k.code);
    }
    // With the angle words elsewhere, the points answer with odd codes.
    for (uint32_t k = 0; k < 4; ++k) w32(0x80153C10 + 4 * k, 300 + 1024 * k);
    set_cw(PC::kHeading, 1024);
    EXPECT_EQ(call(func_8010FFE0, {}), 3u);
}

TEST_F(ClosingHandlers, AimedPickThenClosingTestB) {
    f64(0x801563E8, 100.0), f64(0x801563F0, 50.0);
    set_cw(PC::kSkill, 700);
    slot(5, 120.0f, 0), slot(2, 40.0f, 0), slot(14, 60.0f, 0);
    // Code 2 at phase 2 from step 1.
    self.set16(W::kSubState, 2);
    struct Case {
        const char* name;
        uint16_t selection;
        bool object;
        int32_t direction;  // the finder's answer
        int32_t slot_out;
        uint16_t held0;     // held in step 0
        float reach;        // the kept reach
        std::vector<std::array<uint32_t, 2>> picks;
    };
    // The kept reach depends on the path: 175 with selection bit 9, slot 14's when an object is
    // held, otherwise that of the slot the picker wrote out. The finder's direction is passed on
    // as the picker's group, with group 2 when it answers -1. Slot 5 with a direction also holds
    // that direction's button in step 0, which slot 2 doesn't.
    const Case cases[] = {
        {"selection bit 9", 0x200, false, 3, 5, 4, 175.0f, {}},
        {"object: slot 14's reach", 0, true, 3, 5, 4, 60.0f, {}},
        {"direction 3, slot 5: its button too", 0, false, 3, 5, uint16_t(4 | direction_button(3)), 120.0f, {{2, 3}}},
        {"direction 3, slot 2", 0, false, 3, 2, 4, 40.0f, {{2, 3}}},
        {"no direction: group 2", 0, false, -1, 5, 4, 120.0f, {{2, 2}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        start(kStart), calls.clear();
        set_ch(PC::kSelection, int16_t(k.selection));
        self.set8(W::kObject, k.object ? 1 : 0);
        // The lambda refers to the row itself. That stays valid even in the second loop below,
        // because the array of rows lives until the end of the test.
        fake(0x8010FFE0, [&k](uint8_t*, zarnet_context* c) { c->r2 = S32(uint32_t(k.direction)); });
        fake_picker(0x0789, k.slot_out);
        codes(1, 0);
        const Planned step0 = frame(func_8010FBF8);
        EXPECT_EQ(step0, (Planned{k.held0, 0, 0, kStart, 1}));
        EXPECT_EQ(f32(0x8015DA08), k.reach);
        EXPECT_EQ(picker_calls(), k.picks);
        // The kept value is pressed within the kept reach + 50.
        const uint16_t kept = k.picks.empty() ? 0x4000 : 0x0789;
        // A perceived 200 is beyond the closeness limit of 100, so no chance is asked and just the
        // reach decides. For a reach of 120 the limit is 170: 169 presses and 170 doesn't. Both
        // frames stay in step 1, so one setup serves for the two checks.
        perceived(200.0f), distance(k.reach + 49.0f);
        codes(2, 3);
        EXPECT_EQ(frame(func_8010FBF8), (Planned{kept, 0, 0, kStart, 1}));
        distance(k.reach + 50.0f);
        EXPECT_EQ(frame(func_8010FBF8), (Planned{0, 0, 0, kStart, 1}));
    }
    // Form B's own cases: code 8 waits, code 11 leaves; bit 1 alone presses
    // the kept value (form A would draw); bit 2 draws; the object releases.
    struct BCase {
        const char* name;
        int32_t t, k48;
        float perceived;
        uint16_t opponent_flags;
        bool object;
        std::initializer_list<bool> answers;
        std::initializer_list<int32_t> draws;
        Planned want;
    };
    // The kept reach of 175 gives a limit of 225, so the distance of 200 is within it and the row
    // with bit 1 presses the kept B. With an object the close branch leaves the held buttons at 0
    // and puts all four D-pad bits in the second button word.
    const BCase bcases[] = {
        {"code 8 waits", 8, 3, 200, 0, false, {}, {}, {0, 0, 0, kStart, 1}},
        {"code 11 leaves", 11, 3, 200, 0, false, {}, {}, {0, 0, 0, 0, 0}},
        {"bit 1 alone: the kept value", 2, 3, 200, 0x02, false, {}, {}, {0x4000, 0, 0, kStart, 1}},
        {"bit 2: draw 100 -> R", 2, 3, 200, 0x04, false, {true}, {100}, {16, 0, 0, kStart, 1}},
        {"close in code 11: L", 2, 11, 50, 0, false, {true}, {}, {32, 0, 0, kStart, 1}},
        {"close with an object: four D-pad presses", 2, 11, 50, 0, true, {true}, {}, {0, 0x0F00, 0, kStart, 1}},
    };
    for (const BCase& k : bcases) {
        SCOPED_TRACE(k.name);
        start(kStart, 1);
        // The word is zeroed before the halfword at the same offset is written; the other way
        // round the kept B would be lost. The buttons and the reach are set by hand because step
        // 0, which computes them, is skipped.
        set_cw(PC::kKeptButtons, 0), set_ch(PC::kKeptButtons, 0x4000);
        f32(0x8015DA08, 175.0f);
        distance(200.0f), perceived(k.perceived);
        other.set16(W::kFlagsA, k.opponent_flags);
        self.set8(W::kObject, k.object ? 1 : 0);
        chances(k.answers);
        draws(k.draws);
        codes(k.t, k.k48);
        EXPECT_EQ(frame(func_8010FBF8), k.want);
    }
}

TEST_F(ClosingHandlers, SideStepThenClosingTestB) {
    // The 100 separates near the middle from far out, and 80 is the distance at which step 1 ends.
    // The 30 two doubles later is what form B adds to the kept reach.
    f64(0x801563F8, 100.0), f64(0x80156400, 80.0);
    f64(0x80156408, 10.0), f64(0x80156410, 30.0);
    slot(3, 11.0f, 0), slot(4, 22.0f, 0);
    struct Case {
        const char* name;
        float sx, sz;
        std::initializer_list<bool> answers;
        int d;
        std::vector<int32_t> asked;
    };
    // The opponent stands 64 toward +z of the self wrestler: the direction
    // from it to the self wrestler is 4 (-z).
    const Case cases[] = {
        {"near the middle: straight away", 0, 50, {}, 4, {}},
        {"far, in line: turned by +2", 0, -200, {true}, 6, {500}},
        {"far, in line: turned by -2", 0, -200, {false}, 2, {500}},
        {"far, across: straight away", 300, 0, {}, 4, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        positions(k.sx, k.sz, k.sx, k.sz + 64.0f);
        start(kStart);
        chances(k.answers);
        codes(1, 0);
        EXPECT_EQ(frame(func_801100D8), (Planned{0, 0, 0, kStart, 1}));
        EXPECT_EQ(ch(PC::kKeptButtons), int16_t(direction_button(k.d)));
        EXPECT_EQ(asked, k.asked);
    }
    // Step 1: the kept direction while close; farther, state 14 keeps B with
    // slot 3's reach, others A+B with slot 4's.
    distance(79.0f);
    EXPECT_EQ(frame(func_801100D8), (Planned{direction_button(4), 0, 0, kStart, 1}));
    distance(80.0f);
    EXPECT_EQ(frame(func_801100D8), (Planned{4, 0, 0, kStart, 2}));
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), 0xC000);
    EXPECT_EQ(f32(0x8015DA0C), 22.0f);
    start(14, 1);
    EXPECT_EQ(frame(func_801100D8), (Planned{4, 0, 0, 14, 2}));
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), 0x4000);
    EXPECT_EQ(f32(0x8015DA0C), 11.0f);
    // Step 2: form B with 11 + 30.
    self.set16(W::kSubState, 2);
    perceived(50.0f), distance(40.0f);
    codes(2, 3);
    EXPECT_EQ(frame(func_801100D8), (Planned{0x4000, 0, 0, 14, 2}));
    distance(41.0f);
    EXPECT_EQ(frame(func_801100D8), (Planned{0, 0, 0, 14, 2}));
    codes(3, 3);
    EXPECT_EQ(frame(func_801100D8), (Planned{0, 0, 0, 0, 0}));
}

// The edge handlers' tables and doubles: room of the opponent position to
// side s of the rectangle |x|, |z| <= 100; room 2 with 200.
class EdgeHandlers : public ClosingHandlers {
protected:
    // Each handler reads its own block of seven doubles in a row, so both blocks get the same
    // limits: 100 and 30 for the first room, 200 and 150 for the second, and 5 for lining up. The
    // selector table names the next side, 1, 2, 3, 0. Tables A and B hold 0x10 + u and 0x20 + u,
    // so a kept value tells both the table and the sector.
    void SetUp() override {
        ClosingHandlers::SetUp();
        for (uint32_t base : {0x80156350u, 0x80156438u}) f64(base, 100.0), f64(base + 8, 100.0), f64(base + 16, 30.0);
        for (uint32_t base : {0x80156368u, 0x80156450u}) f64(base, 200.0), f64(base + 8, 200.0), f64(base + 16, 150.0);
        f64(0x80156380, 5.0), f64(0x80156468, 5.0);
        for (uint32_t w : {0x80153078u, 0x80153138u}) {
            for (uint32_t u = 0; u < 4; ++u) w32(w + 4 * u, (u + 1) & 3);
        }
        for (uint32_t u = 0; u < 4; ++u) {
            w16(0x80153068 + 2 * u, uint16_t(0x10 + u)), w16(0x80153070 + 2 * u, uint16_t(0x20 + u));
            w16(0x80153128 + 2 * u, uint16_t(0x10 + u)), w16(0x80153130 + 2 * u, uint16_t(0x20 + u));
        }
        permissions(0, 0x800000);
    }
};

TEST_F(EdgeHandlers, MeasureStepsBySector) {
    struct Case {
        const char* name;
        float ox, oz;       // the opponent; the self wrestler 40 beyond it
        float sx, sz;
        uint32_t a4;
        int32_t sector, step, timer;
        uint16_t kept;
    };
    // At z = 80 the first room is 20, below 30, so a press is needed. The second room then picks
    // the table: 200 - 0 = 200 gives A, while x = 60 leaves 140, below 150, and gives B. With
    // +0xA4 equal to A[0] = 0x10, the value comes from sector 0 + 2, which is 0x12, and is held
    // for 45 frames instead of 15.
    const Case cases[] = {
        // Sector 0 (self at +z of the opponent): room 100 - oz.
        {"room left: line up", 0, 0, 0, 40, 0, 0, 2, 0, 0},
        {"little room, room 2 wide: A[0]", 0, 80, 0, 120, 0, 0, 1, 15, 0x10},
        // Selector W[0] = 1: room 2 = 200 - ox.
        {"little room, room 2 narrow: B[0]", 60, 80, 60, 120, 0, 0, 1, 15, 0x20},
        {"collision with +0xA4: opposite sector's A, 45 frames", 0, 80, 0, 120, 0x10, 0, 1, 45, 0x12},
        // Sector 1 (self at +x): room 100 - ox.
        {"sector 1", 80, 0, 120, 0, 0, 1, 1, 15, 0x11},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        positions(k.sx, k.sz, k.ox, k.oz);
        self.set32(W::kWordA4, k.a4);
        start(kStart);
        codes(1, 0);
        EXPECT_EQ(frame(func_8010E7A8), (Planned{0, 0, 0, kStart, k.step}));
        EXPECT_EQ(w32(0x8015DA00), uint32_t(k.sector));
        EXPECT_EQ(cs(PC::kTimer), k.timer);
        if (k.step == 1) EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), k.kept);
    }
    // Checks of 8010E7A8: permission bits and an opponent in code 15.
    permissions(0, 0);
    start(kStart);
    EXPECT_EQ(frame(func_8010E7A8), (Planned{0, 0, 0, 0, 0}));
    permissions(0, 0x1000000);
    start(kStart);
    codes(1, 15);
    EXPECT_EQ(frame(func_8010E7A8), (Planned{0, 0, 0, 0, 0}));
    // 801104E4 has neither check and its own sector word.
    permissions(0, 0);
    start(kStart);
    positions(0, 120, 0, 80);
    EXPECT_EQ(frame(func_801104E4), (Planned{0, 0, 0, kStart, 1}));
    EXPECT_EQ(w32(0x8015DA10), 0u);
}

TEST_F(EdgeHandlers, CountedPressesLineUpFacingAndClose) {
    f64(0x80156388, 10.0), f64(0x80156390, 20.0);
    positions(0, 120, 0, 80); // sector 0, A[0]
    other.set32(W::kFacing, 0); // facing +z, away from nothing: the heading
                                // from self (0, 120) to it is 2048
    start(4);
    codes(1, 0);
    frame(func_8010E7A8);
    // Shortens the 15 frames to 2. The count is lowered before it is tested: the first frame
    // brings it to 1 and presses, the second to 0 and returns to step 0 without a press.
    set_cw(PC::kTimer, 2);
    // Step 1: counts down, presses while above 0, then measures again.
    run_frames(func_8010E7A8, {{1, 0, {0x10, 0, 0, 4, 1}}, {1, 0, {0, 0, 0, 4, 0}}});
    // Room enough now: line up along x (sector 0), self x > opponent x.
    positions(10, 40, 0, 0);
    run_frames(func_8010E7A8, {{1, 0, {0, 0, 0, 4, 2}}, {1, 0, {0, 0, 0, 4, 3}}});
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), 0x200);
    // |dx| = 10 >= 5 keeps pressing; 5 is still not below; 4 advances.
    run_frames(func_8010E7A8, {{1, 0, {0x200, 0, 0, 4, 3}}});
    positions(5, 40, 0, 0);
    run_frames(func_8010E7A8, {{1, 0, {0x200, 0, 0, 4, 3}}});
    positions(4, 40, 0, 0);
    run_frames(func_8010E7A8, {{1, 0, {0, 0, 0, 4, 4}}});
    // Step 4: the opponent faces away from the self wrestler (difference
    // 2048 >= 1024): state 4 is the expected one.
    other.set32(W::kFacing, 0);
    // The 9 is there to show that step 4 clears the parameter when the facing fits. In the
    // opposite case below, the same field receives the state that was left, 4.
    set_ch(PC::kParameter, 9);
    run_frames(func_8010E7A8, {{1, 0, {uint16_t(sector_button(0) | 4), 0, 0, 4, 5}}});
    EXPECT_EQ(ch(PC::kParameter), 0);
    // Waits: 2 holds in step 5, 4 moves on; 4 holds in step 6, 2 moves on.
    run_frames(func_8010E7A8, {{2, 0, {0, 0, 0, 4, 5}}, {4, 0, {0, 0, 0, 4, 6}}, {4, 0, {0, 0, 0, 4, 6}},
                               {2, 0, {0, 0, 0, 4, 7}}});
    // Step 7: closing test A.
    self.set16(W::kSubState, 2);
    perceived(50.0f), distance(15.0f);
    run_frames(func_8010E7A8, {{2, 3, {0x8000, 0, 0, 4, 7}}});
    // Step 4 facing the other way than the state expects: 111, remembering.
    start(4, 4);
    other.set32(W::kFacing, 2048);
    run_frames(func_8010E7A8, {{1, 0, {0, 0, 0, 111, 0}}});
    EXPECT_EQ(ch(PC::kParameter), 4);
    // Step 1 off code 1: state 0.
    start(5, 1);
    run_frames(func_8010E7A8, {{2, 0, {0, 0, 0, 0, 0}}});
}

TEST_F(EdgeHandlers, LineHandlerKeepsAReachForClosingTestB) {
    // Form B adds the 20 to the kept reach. In state 16 that is 7 + 20 = 27, so the distance of 26
    // used below is just inside.
    f64(0x80156470, 10.0), f64(0x80156478, 20.0);
    f32(slot_record() + 8 * 5, 7.0f), f32(slot_record() + 8 * 6, 9.0f);
    struct Case {
        int32_t state;
        uint16_t kept;
        float reach;
    };
    for (const Case& k : {Case{16, 0x4000, 7.0f}, Case{17, 0xC000, 9.0f}}) {
        SCOPED_TRACE(k.state);
        // An x difference of 4 is already below the limit of 5, so step 3 passes on its first
        // frame. This handler presses the sector button with C Down in that same frame, where
        // 8010E7A8 first goes through a separate facing step.
        positions(4, 40, 0, 0); // sector 0 with room: line up
        start(k.state);
        run_frames(func_801104E4, {{1, 0, {0, 0, 0, k.state, 2}}, {1, 0, {0, 0, 0, k.state, 3}},
                                   {1, 0, {uint16_t(sector_button(0) | 4), 0, 0, k.state, 4}}});
        EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), k.kept);
        EXPECT_EQ(f32(0x8015DA14), k.reach);
        run_frames(func_801104E4, {{2, 0, {0, 0, 0, k.state, 4}}, {4, 0, {0, 0, 0, k.state, 5}},
                                   {2, 0, {0, 0, 0, k.state, 6}}});
        self.set16(W::kSubState, 2);
        perceived(50.0f), distance(k.reach + 19.0f);
        run_frames(func_801104E4, {{2, 3, {k.kept, 0, 0, k.state, 6}}});
        run_frames(func_801104E4, {{4, 3, {0, 0, 0, 132, 0}}});
    }
}

TEST_F(EdgeHandlers, SecondWrestlerOverwritesTheSharedSector) {
    // Wrestler 0 measures sector 0 (line up along x); wrestlers 2 and 3 run
    // the same handler in between, and wrestler 0's next step lines up by
    // their sector 1 (along z): the sector word is one for all.
    positions(10, 40, 0, 0);
    start(kStart);
    codes(1, 0);
    frame(func_8010E7A8);
    EXPECT_EQ(w32(0x8015DA00), 0u);
    // Wrestler 2 stands at +x of wrestler 3, which makes its sector 1. It needs its own permission
    // bit and self code, since without them the handler would leave before it measures and writes
    // the shared word.
    enter(2, 100.0f, 0.0f);
    enter(3, 0.0f, 0.0f);
    permissions(2, 0x800000);
    point_planner_at(2);
    set_cw(PC::kSelfCode, 1, 2);
    call(func_8010E7A8, {});
    EXPECT_EQ(w32(0x8015DA00), 1u);
    point_planner_at(0);
    codes(1, 0);
    // Wrestler 0's step is its own and goes on from 2 to 3. With its own sector 0 the kept button
    // would be 0x200, from x = 10 against 0.
    EXPECT_EQ(frame(func_8010E7A8), (Planned{0, 0, 0, kStart, 3}));
    EXPECT_EQ(uint16_t(ch(PC::kKeptButtons)), 0x400); // along z: 40 > 0
}

} // namespace

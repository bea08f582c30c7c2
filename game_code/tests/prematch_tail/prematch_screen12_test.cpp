// Screen 12's set-up in the pre-match overlay: its layout and the choice
// between staying on screen 12 and the scene logic's set-up routines, which
// are fakes returning chosen screen numbers.
#include "game_test_kit.hpp"

GAME_DECL(80158FBC);

namespace {

using namespace game_test;

constexpr uint32_t kObjects = 0x80300000;
constexpr uint32_t kFocus = 0x801774E4;
constexpr uint32_t kSwitch = 0x8009C1D4;
// Works out to 0x800B5DEC. The 3 matches the byte that reset() puts at 0x800A1B90, so change the
// two together.
constexpr uint32_t kSetUpKind = 0x800B5D20 + 58 * 3 + 0x1E; // set-up record 3
constexpr int32_t kEntryIndex = 0x21;

uint32_t object(uint32_t k) { return kObjects + 136 * k; }

// Each test calls reset(), writes its own bytes, scripts the two answers below and then runs
// set_up(). The result and the recorded calls show which routine had the last word.
class PrematchScreen12 : public GameCodeTest {
protected:
    int32_t hand_over = 0, leave_result = 0;
    // The routine's v0 as it stands when each of these fakes is entered, which the tests compare
    // with masked bits of a0. 0xDEAD matches none of the expected values, so a call that did not
    // happen cannot pass for a 0.
    uint32_t v0_at_pick = 0xDEAD, v0_at_settle = 0xDEAD;
    uint32_t stack_word = 0;

    void SetUp() override {
        GameCodeTest::SetUp();
        for (uint32_t f : {0x8014F858u, 0x8014F748u, 0x8015803Cu}) fake(f);
        fake(0x80155710, [this](uint8_t*, zarnet_context* c) { v0_at_pick = U32(c->r2); });
        fake(0x80155ACC, [this](uint8_t*, zarnet_context* c) { v0_at_settle = U32(c->r2); });
        // The fifth argument travels on the stack, at 16 bytes above the stack pointer. It has to
        // be read during the call, while the caller's frame still exists.
        fake(0x80157A34, [this](uint8_t* r, zarnet_context* c) {
            stack_word = zarnet_mem::read_u32(r, c->r29 + 16);
            c->r2 = hand_over;
        });
        fake(0x80158318, [this](uint8_t*, zarnet_context* c) { c->r2 = leave_result; });
        // Gives an index just for entry 0x345, the one reset() stores at 0x8009C1C8.
        fake(0x8000A2B0, [](uint8_t*, zarnet_context* c) { c->r2 = U32(c->r4) == 0x345 ? kEntryIndex : 0; });
        reset();
    }
    // Leaves kSwitch, kSetUpKind and the two scripted answers alone, so a test must set those it
    // depends on itself. Its own bytes have to be written after this call, or they are cleared
    // again.
    void reset() {
        calls.clear();
        v0_at_pick = v0_at_settle = 0xDEAD;
        w32(0x801774F4, kObjects);
        for (uint32_t k = 0; k < 13; ++k) {
            for (uint32_t i = 0; i < 136; i += 4) w32(object(k) + i, 0);
            // Bits 2 and 3 set, bits 0 and 1 clear: this differs from shown (0), from hidden (bit
            // 0) and from greyed (0xE), so each of them needs a change by the set-up.
            w16(object(k) + 0x4A, 0x0C);
        }
        w8(0x800A1B90, 3);
        w16(0x8009C1C8, 0x345);
        for (uint32_t a = 0x8009C1D6; a <= 0x8009C1DA; ++a) w8(a, 0);
        for (uint32_t a = 0x8009C39C; a <= 0x8009C39E; ++a) w8(a, 0);
        w32(0x800980A0, 0);
        w16(0x800A4160, 0);
        w8(0x800A4AB4, 0xFE);
    }
    int32_t set_up(int32_t a0) {
        // Markers for s0-s3, which must survive the call just like the stack pointer.
        for (int i = 16; i <= 19; ++i) reg(i, 0x900u + uint32_t(i));
        const uint32_t before = reg(29);
        arg(0, uint32_t(a0));
        EXPECT_TRUE(run(func_80158FBC));
        EXPECT_EQ(reg(29), before);
        for (int i = 16; i <= 19; ++i) EXPECT_EQ(reg(i), 0x900u + uint32_t(i));
        return int32_t(v0());
    }
};

TEST_F(PrematchScreen12, LayoutAndButtonsWithoutTheSwitch) {
    // Two rows of three button kinds, each with its 0 in a different place, so that picking the
    // wrong row or column shows.
    w16(0x8017054E, 0x1111);
    w16(0x80170550, 0);
    w16(0x80170552, 0x1313);
    w16(0x80170554, 0x2121);
    w16(0x80170556, 0x2222);
    w16(0x80170558, 0);
    struct Case {
        uint8_t count;
        uint16_t row;
        uint16_t kinds[3];
    };
    // The two counts sit on either side of the change of row: 43 takes the first three kinds, 44
    // the other three.
    for (const Case& c : {Case{43, 0x207, {0x1111, 0, 0x1313}}, Case{44, 0xA08, {0x2121, 0x2222, 0}}}) {
        SCOPED_TRACE(int(c.count));
        reset();
        w8(kSwitch, 0);
        w8(0x8009C1D2, c.count);
        EXPECT_EQ(set_up(5), 12) << "without the game-state bit the screen stays";
        EXPECT_EQ(w16(0x801774EA), 2);
        for (uint32_t k : {0u, 1u, 2u, 3u, 5u, 6u}) EXPECT_EQ(w16(object(k) + 0x4A) & 1, 1) << k;
        EXPECT_EQ(w16(object(4) + 0x4A) & 0xF, 0);
        ASSERT_EQ(calls_to(0x8014F858).size(), 1u);
        EXPECT_EQ(int32_t(calls_to(0x8014F858)[0].a0), -2);
        EXPECT_EQ(int32_t(calls_to(0x8014F858)[0].a1), -1);
        ASSERT_EQ(calls_to(0x8014F748).size(), 1u);
        EXPECT_EQ(calls_to(0x8014F748)[0].a0, object(4));
        EXPECT_EQ(int32_t(calls_to(0x8015803C).at(0).a0), -1);
        EXPECT_EQ(w16(0x80179064), c.row);
        for (uint32_t i = 0; i < 3; ++i) {
            const uint16_t f = w16(object(10 + i) + 0x4A);
            if (c.kinds[i] != 0) {
                EXPECT_EQ(f & 0xF, 0) << i;
                EXPECT_EQ(w16(object(10 + i) + 0x60), c.kinds[i]);
            } else {
                // The start value 0x0C plus bit 1 gives 0xE, with bit 0 still clear.
                EXPECT_EQ(f & 0xF, 0xE) << "a missing kind greys the button (bit 1), not hides it";
            }
        }
        EXPECT_EQ(w16(kFocus), 10);
        EXPECT_TRUE(calls_to(0x80155ACC).empty());
    }

    // With the game-state bit the set-up routine decides; a negative answer stays.
    for (int32_t answer : {17, -3}) {
        reset();
        w8(kSwitch, 0);
        w16(0x800A4160, 0x2000);
        hand_over = answer;
        EXPECT_EQ(set_up(0), answer < 0 ? 12 : answer);
        ASSERT_EQ(calls_to(0x80157A34).size(), 1u);
        const auto h = calls_to(0x80157A34)[0];
        EXPECT_EQ((std::vector<uint32_t>{h.a0, h.a1, h.a2, h.a3}), (std::vector<uint32_t>{0, 9, 12, 0}));
        EXPECT_EQ(stack_word, 12u);
    }
}

TEST_F(PrematchScreen12, PathTable) {
    // The settings block byte set to 5 (0 none), the chosen-entry byte set
    // to the entry's index (0 none).
    struct Case {
        // five_at and entry_at are addresses to write, not flags. A hand_over_a1 of 6 stands for a
        // condition that was met and 9 for one that was not.
        const char* name;
        int32_t a0;
        uint8_t t;
        uint32_t five_at, entry_at;
        int32_t result;
        int32_t hand_over_a1; // 0: not handed over
        bool leaves, settles;
    };
    // Bit 6 of a0 stops the hand-over when the condition is not met. Bit 7 skips settling and
    // leaves, replacing 40 by 50, unless 0x100 is set too: 0x81 gives 50, 0x181 stays at 40. With
    // 0xC0 there is no hand-over, yet it still leaves.
    const Case cases[] = {
        {"negative a0 stays", -1, 2, 0x8009C1D8, 0, 12, 0, false, false},
        {"a0 0 settles", 0, 2, 0x8009C1D8, 0, 12, 0, false, true},
        {"pair byte met", 1, 2, 0x8009C1D8, 0, 40, 6, false, true},
        {"pair byte not met", 1, 2, 0, 0, 40, 9, false, true},
        {"not met, a0 bit 6: no hand-over", 0x40, 2, 0, 0, 12, 0, false, true},
        {"side byte of t bit 0", 1, 8 | 1, 0x8009C1D7, 0, 40, 6, false, true},
        {"other side byte", 1, 8 | 1, 0x8009C1D6, 0, 40, 9, false, true},
        {"team byte", 1, 0x40 | 1, 0x8009C1DA, 0, 40, 6, false, true},
        {"bits 0x50 fail", 1, 0x50, 0x8009C1D9, 0, 40, 9, false, true},
        {"chosen entry matches", 1, 0x20, 0, 0x8009C39D, 40, 6, false, true},
        {"chosen entry elsewhere", 1, 0x20, 0, 0x8009C39C, 40, 9, false, true},
        {"bit 7 leaves", 0x81, 2, 0x8009C1D8, 0, 50, 6, true, false},
        {"bit 7 with 0x100 keeps the hand-over", 0x181, 2, 0x8009C1D8, 0, 40, 6, false, false},
        {"bit 7, not met, bit 6 set", 0xC0, 2, 0, 0, 50, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        w8(kSwitch, 1);
        w8(kSetUpKind, c.t);
        if (c.five_at) w8(c.five_at, 5);
        if (c.entry_at) w8(c.entry_at, kEntryIndex);
        // The two answers differ from each other and from 12, so the result alone tells whose
        // answer was returned.
        hand_over = 40;
        leave_result = 50;
        EXPECT_EQ(set_up(c.a0), c.result);
        EXPECT_EQ(w16(kFocus), 10);
        const auto h = calls_to(0x80157A34);
        ASSERT_EQ(h.size(), c.hand_over_a1 ? 1u : 0u);
        if (!h.empty()) {
            EXPECT_EQ(h[0].a1, uint32_t(c.hand_over_a1));
            // The kind byte is passed along just when the condition was met; otherwise the
            // argument is 0.
            EXPECT_EQ(h[0].a3, c.hand_over_a1 == 6 ? c.t : 0u);
            EXPECT_EQ(stack_word, 12u);
        }
        // A positive a0 reaches this step with its bit 7 in v0: 0x181 gives 0x80, 0x40 gives 0.
        // With 0 or a negative a0 the step is skipped.
        if (c.a0 > 0) EXPECT_EQ(v0_at_pick, uint32_t(c.a0) & 0x80);
        else EXPECT_TRUE(calls_to(0x80155710).empty());
        ASSERT_EQ(calls_to(0x80158318).size(), c.leaves ? 1u : 0u);
        if (c.leaves) EXPECT_EQ(calls_to(0x80158318)[0].a0, 0x612u);
        EXPECT_EQ(calls_to(0x80155ACC).size(), c.settles ? 1u : 0u);
        if (c.settles) EXPECT_EQ(v0_at_settle, uint32_t(c.a0) & 0x100);
    }
}

TEST_F(PrematchScreen12, SettlingFocusAndFallBack) {
    struct Case {
        uint32_t rules;
        uint16_t flags11;
        int32_t hand_over, leave, a0, result;
        uint16_t focus;
    };
    // Focus moves to object 11 when the rules word has 0x80000 and bit 1 of that object's flags is
    // clear; a flag value of 2 keeps it at 10. In the last case a0 is 0x81, so the 40 from the
    // hand-over gives way to -7, which then becomes 12.
    const Case cases[] = {
        {0x80000, 0, 40, 0, 0, 12, 11},
        {0x80000, 2, 40, 0, 0, 12, 10},
        {0, 0, 40, 0, 0, 12, 10},
        {0x80000, 0, -5, 0, 1, 12, 11},  // a negative hand-over becomes 12
        {0, 0, 40, -7, 0x80 | 1, 12, 10}, // so does a negative leave
    };
    for (const auto& c : cases) {
        reset();
        w8(kSwitch, 1);
        w8(kSetUpKind, 0);
        w32(0x800980A0, c.rules);
        // Replaces the 0x0C that reset() gave object 11, so it has to come after that call.
        w16(object(11) + 0x4A, c.flags11);
        hand_over = c.hand_over;
        leave_result = c.leave;
        EXPECT_EQ(set_up(c.a0), c.result);
        EXPECT_EQ(w16(kFocus), c.focus);
    }
}

} // namespace

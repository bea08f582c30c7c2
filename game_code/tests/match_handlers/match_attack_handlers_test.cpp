// The attack state handlers and the decision handler: what each selects and
// starts, how it searches and what it hits with, its tail; the grapple
// attempt and the hold-progress strike; the decisions by byte, zones,
// distances and headings.
#include <functional>

#include "match_handler_fixture.hpp"

GAME_DECL(80135F70);
GAME_DECL(8013614C);
GAME_DECL(8013649C);
GAME_DECL(801366F0);
GAME_DECL(80136D04);
GAME_DECL(80136E8C);
GAME_DECL(80136FDC);
GAME_DECL(8013711C);
GAME_DECL(80137464);
GAME_DECL(801375E4);
GAME_DECL(80137710);
GAME_DECL(80137930);
GAME_DECL(80137A84);
GAME_DECL(80137BD8);
GAME_DECL(80137DD4);
// Not a handler under test: the front check calls it to get the heading between two bodies.
GAME_DECL(8013F880);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

// One word of search bits and the table of each wrestler's mask. With mask 0x10, a word of 0xFF
// becomes 0xEF once the wrestler's attack has landed.
constexpr uint32_t kSearching = 0x80174EF4, kSearchMasks = 0x801543BC;
// A free address that serves as the current move's entry. Both wrestlers point to it, so a flag
// word written at +0x1C holds for either of them.
constexpr uint32_t kMoveEntry = 0x80400000;
constexpr uint32_t kGrappleMoves = 0x80153B90;
// One word per sector, so sector 2 reads the entry at +8.
constexpr uint32_t kSideHeadings = 0x80153C20;
constexpr uint32_t kDecision = 0x6E;
constexpr uint32_t kLimits = 0x80157728; // seven doubles

// The arguments of one hit call in order; the defaulted comparison lets whole lists of hits be
// compared with EXPECT_EQ.
struct Hit {
    uint32_t attacker, target, flags;
    bool operator==(const Hit&) const = default;
};

// Replaces the hit search, the hit itself, the contact pushes and the decision routine with fakes
// that answer from the members below and record their arguments. The handlers run unchanged, and a
// test reads from the lists what they asked for.
class Attacks : public HandlerTest {
protected:
    std::vector<int32_t> search_results; // scripted answers of the hit search, then -1
    std::vector<int32_t> modes;          // modes searched with
    std::vector<Hit> hits;
    std::vector<uint32_t> commons, value_tables;
    std::vector<float> pushes;           // divisors of the contact pushes
    int32_t overlap = -1;                // the probe's answer
    uint8_t decision = 0;

    void SetUp() override {
        HandlerTest::SetUp();
        fake(0x80133D2C, [this](uint8_t*, zarnet_context* c) {
            modes.push_back(int32_t(U32(c->r5)));
            // The number of searches so far is the index into the script, so clearing `modes`
            // without clearing `search_results` would replay the script from its start.
            const size_t n = modes.size() - 1;
            c->r2 = at(uint32_t(n < search_results.size() ? search_results[n] : -1));
        });
        fake(0x80134BB0, [this](uint8_t*, zarnet_context* c) { hits.push_back({U32(c->r4), U32(c->r5), U32(c->r6)}); });
        fake(0x800FA2D8, [this](uint8_t*, zarnet_context* c) { commons.push_back(U32(c->r5)); });
        fake(0x800FA338, [this](uint8_t*, zarnet_context* c) { value_tables.push_back(U32(c->r5)); });
        fake(0x8013E40C, [this](uint8_t*, zarnet_context* c) {
            calls.push_back(0x8013E40C);
            // The divisor arrives as raw bits in an integer register, so it is reinterpreted and
            // not converted.
            pushes.push_back(bits_to_float(U32(c->r5)));
        });
        fake(0x8013E35C, [this](uint8_t*, zarnet_context* c) { c->r2 = at(uint32_t(overlap)); });
        // The decision is returned through the pointer in the second argument, not in r2.
        fake(0x80143ED8, [this](uint8_t*, zarnet_context* c) { w8(U32(c->r5), decision); });
        for (uint32_t vram : {0x80135E90u, 0x8013E4E8u, 0x80142F64u, 0x8014EF0Cu, 0x80143EB0u}) {
            // `vram` is captured by value because the fake runs long after the loop variable is
            // gone.
            fake(vram, [this, vram](uint8_t*, zarnet_context*) { calls.push_back(vram); });
        }
        begin();
    }
    // Puts everything back to a neutral start so that one test can run many cases. It has to come
    // before a case sets its own fields, since it overwrites the motion length, the move entry,
    // the search words and the held buttons.
    void begin() {
        reset();
        search_results.clear(), modes.clear(), hits.clear(), commons.clear(), value_tables.clear(), pushes.clear();
        overlap = -1, decision = 0;
        motion_frames = 30;
        me.set32(W::kEntry, kMoveEntry);
        other.set32(W::kEntry, kMoveEntry);
        w32(kMoveEntry + 0x1C, 0);
        // Mask 0x10 belongs to wrestler 0, the attacker in these tests; all bits set means that
        // everyone may still search.
        w32(kSearchMasks, 0x10), w32(kSearching, 0xFF);
        w16(input_row(0) + M::Row::kHeldOrPrevious, 0);
    }
    // The moves selected through the group table.
    std::vector<uint32_t> selected() const {
        std::vector<uint32_t> out;
        for (const auto& c : captured) {
            if (c.vram == 0x800FA104) out.push_back(c.words[2]);
        }
        return out;
    }
    std::vector<uint32_t> confined_points() const {
        std::vector<uint32_t> out;
        for (const auto& c : captured) {
            if (c.vram == 0x8013EAF8) out.push_back(c.words[3]);
        }
        return out;
    }
    // Frames until a hit (at most eight); the first search misses.
    int run_to_hit(TranslatedFunc* handler) {
        // The leading miss proves that the handler goes on searching in the next frame. The second
        // answer, 1, is the opponent's index.
        search_results = {-1, 1};
        for (int f = 1; f <= 8; ++f) {
            frame(handler);
            // `hits` is not cleared here, so an earlier hit would end the run after one frame;
            // call begin() between runs. A return of 0 means no hit within eight frames.
            if (!hits.empty()) return f;
        }
        return 0;
    }
};

// Each row is run through a miss, a hit and one further frame, which covers the start, the search,
// the hit and the tail of a handler with the same checks.
TEST_F(Attacks, OneRowPerAttackHandler) {
    struct Row {
        const char* name;
        TranslatedFunc* handler;
        int16_t state;
        std::function<void()> setup;
        std::vector<uint32_t> moves, entries; // selected moves, common entries
        Started start;
        int32_t mode;
        uint32_t flags;
        // Tells whether the hit takes the attacker's bit out of the search word: 0xEF is expected
        // if so, 0xFF if not.
        bool clears_bit;
        std::vector<float> pushes;    // per tail call
        bool motion_push, by_state;   // 0x8013E4E8, 0x80135E90
        std::vector<uint32_t> points; // explicit confinement per tail call
        uint32_t end;
    };
    // Every row's setup is called, and calling an empty std::function throws, so rows with nothing
    // to prepare use this one.
    const std::function<void()> none = [] {};
    const Row rows[] = {
        {"0xCF after the turn", func_80135F70, 0x30, none, {0xCF}, {}, {5000, 2}, 1, 0x8000, true, {}, false, false, {}, 0x400},
        {"opponent-led strike", func_8013614C, 0x30, none, {0xC4}, {}, {5000, 1}, 1, 0x08, true, {}, true, true, {}, 0},
        {"state 0x1F", func_8013649C, 0x1F, none, {0xDA}, {}, {5000, 2}, 0x11, 0x20, true, {2.0f}, false, false, {0xE}, 0},
        {"state 0x20", func_8013649C, 0x20, none, {0xDB}, {}, {5000, 2}, 0x13, 0x40, true, {2.0f}, false, false, {0xE}, 0},
        {"state 0x21, +0x60 bit 2", func_8013649C, 0x21, [&] { me.set16(W::kFlagsC, 0x04); }, {0xDD}, {}, {5000, 2}, 0x12, 0x80, true, {2.0f}, false, false, {0xE}, 0},
        {"state 0x21", func_8013649C, 0x21, none, {0xDC}, {}, {5000, 2}, 0x12, 0x80, true, {2.0f}, false, false, {0xE}, 0},
        {"decision byte 0x10", func_80136D04, 0x30, [&] { me.set8(kDecision, 0x30); }, {0xBE}, {}, {5000, 3}, 1, 0x02, true, {}, true, true, {}, 0},
        {"decision byte 0x20", func_80136D04, 0x30, [&] { me.set8(kDecision, 0x20); }, {0xBC}, {}, {5000, 3}, 1, 0x02, true, {}, true, true, {}, 0},
        {"0xBA", func_80136D04, 0x30, none, {0xBA}, {}, {5000, 3}, 1, 0x02, true, {}, true, true, {}, 0},
        {"0xCD", func_80136E8C, 0x30, none, {0xCD}, {}, {5000, 3}, 1, 0x04, true, {4.0f}, false, true, {}, 0},
        {"0xD9", func_80136FDC, 0x30, none, {0xD9}, {}, {5000, 3}, 1, 0x100, true, {2.0f}, false, true, {}, 0},
        {"state 0x27", func_80137464, 0x27, none, {}, {0x15}, {0x1E8B, 3}, 3, 0x200, false, {2.0f}, false, true, {}, 0},
        {"state 0x27, object bit", func_80137464, 0x27, [&] { me.set8(W::kObject, 0x02); }, {}, {0x15}, {0x1E8F, 3}, 3, 0x200, false, {2.0f}, false, true, {}, 0},
        {"0x1E8D", func_801375E4, 0x30, none, {}, {0x29}, {0x1E8D, 1}, 3, 0x400, false, {2.0f}, false, true, {}, 0},
        {"0x1E91", func_801375E4, 0x30, [&] { me.set8(W::kObject, 0x02); }, {}, {0x2A}, {0x1E91, 1}, 3, 0x400, false, {2.0f}, false, true, {}, 0},
        {"0xB0", func_80137930, 0x30, none, {0xB0}, {}, {5000, 3}, 0x15, 0x1000, true, {2.0f}, false, true, {}, 0},
        {"0xB1", func_80137930, 0x30, [&] { me.set8(kDecision, 0x20); }, {0xB1}, {}, {5000, 3}, 0x15, 0x1000, true, {2.0f}, false, true, {}, 0},
        {"0xB3", func_80137A84, 0x30, [&] { me.set8(kDecision, 0x20); }, {0xB3}, {}, {5000, 3}, 0x16, 0x2000, true, {2.0f}, false, true, {}, 0},
        {"states 0x2D-0x2F", func_80137BD8, 0x2E, none, {}, {0x53}, {0x1FEF, 3}, 0x17, 0x200000, true, {2.0f}, false, false, {2}, 0},
        {"state 0xAC", func_80137DD4, 0xAC, none, {}, {0x55}, {0x203F, 3}, 0x18, 0x800000, true, {2.0f}, false, false, {2}, 0},
        {"another state", func_80137DD4, 0xAD, none, {}, {0x56}, {0x2040, 3}, 0x18, 0x800000, true, {2.0f}, false, false, {2}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        begin();
        me.state(row.state);
        // The setup comes after the state is set and adds to it, for example the object bit that
        // turns 0x1E8B into 0x1E8F.
        row.setup();
        const int frames = run_to_hit(row.handler);
        ASSERT_GT(frames, 0) << "never hit";
        EXPECT_EQ(selected(), row.moves);
        EXPECT_EQ(commons, row.entries);
        ASSERT_FALSE(started.empty());
        // Only the first start is compared; the selected moves and common entries above are
        // compared as whole lists.
        EXPECT_EQ(started.front(), row.start);
        // Two searches with the same mode: the scripted miss and the one that hits.
        EXPECT_EQ(modes, (std::vector<int32_t>{row.mode, row.mode}));
        EXPECT_EQ(hits, (std::vector<Hit>{{me.addr(), other.addr(), row.flags}}));
        EXPECT_EQ(w32(kSearching), row.clears_bit ? 0xEFu : 0xFFu);
        // The miss and the hit each ran the tail; the next frame runs it
        // again without searching.
        frame(row.handler);
        EXPECT_EQ(modes.size(), 2u) << "one attack hits once";
        EXPECT_EQ(end_flags, std::vector<uint32_t>(3, row.end));
        std::vector<float> expected_pushes;
        std::vector<uint32_t> expected_points;
        // The row lists what one tail does, and three tails have run. {2.0f} therefore becomes
        // three pushes, while an empty list stays empty and demands that there were none.
        for (int k = 0; k < 3; ++k) {
            expected_pushes.insert(expected_pushes.end(), row.pushes.begin(), row.pushes.end());
            expected_points.insert(expected_points.end(), row.points.begin(), row.points.end());
        }
        EXPECT_EQ(pushes, expected_pushes);
        EXPECT_EQ(confined_points(), expected_points);
        EXPECT_EQ(count(0x8013E4E8), row.motion_push ? 3 : 0);
        EXPECT_EQ(count(0x80135E90), row.by_state ? 3 : 0);
    }
}

// Each state lies just above the ones its handler serves: 0x22 after 0x1F to 0x21, 0x28 after
// 0x27, 0x30 after 0x2D to 0x2F. The handler must leave before its tail, so even the end check is
// not reached.
TEST_F(Attacks, UnlistedStatesReturnAtOnce) {
    const std::pair<TranslatedFunc*, int16_t> cases[] = {{func_8013649C, 0x22}, {func_80137464, 0x28}, {func_80137BD8, 0x30}};
    for (auto [handler, state] : cases) {
        // Sub-state 0 would start the attack and 1 would carry it on; neither may happen.
        for (int16_t sub : {0, 1}) {
            begin();
            me.state(state, sub);
            frame(handler);
            EXPECT_EQ(me.sub_state(), sub);
            EXPECT_TRUE(started.empty());
            EXPECT_TRUE(modes.empty());
            EXPECT_TRUE(end_flags.empty());
            EXPECT_TRUE(captured.empty());
            EXPECT_TRUE(commons.empty());
        }
    }
}

// The search is never given a target, so only the end of the five-frame motion can finish the
// state. The cap of 20 frames keeps a handler that never ends from hanging the test.
TEST_F(Attacks, AnAttackThatTouchesNobodySearchesUntilItsMotionEnds) {
    motion_frames = 5;
    me.state(0x30);
    int frames = 0;
    while (me.state() == 0x30 && frames < 20) frame(func_80136FDC), ++frames;
    EXPECT_EQ(me.state(), 51);
    // One search per frame, counting the first: the attack starts and searches in the same call.
    EXPECT_EQ(int(modes.size()), frames);
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(me.sub_state(), 0) << "the state ended";
}

// First the choice of move from both wrestlers' zones, flags and the held button, then the check
// that marks the attacker when it faces its opponent closely enough.
TEST_F(Attacks, OpponentLedStrikeMoveByZonesAndItsFrontCheck) {
    // The held button adds 2 to the move: 0xC8 becomes 0xCA, 0xC0 becomes 0xC2, 0xC4 becomes 0xC6.
    // A lifted opponent needs both bits of 0x28, and one who is down needs the shared zone 0x08;
    // failing either, the plain 0xC4 is used.
    const struct {
        const char* name;
        uint16_t zone, zone_p, flags58_p, held;
        int16_t state_p;
        uint8_t byte6d_p, flags5a;
        uint32_t move, flags;
    } cases[] = {
        {"lifted opponent", 0x08, 0x808, 0x28, 0, 0x30, 0, 0, 0xC8, 0x10},
        {"lifted, held button", 0x08, 0x808, 0x28, 0x8000, 0x30, 0, 0, 0xCA, 0x10},
        {"one bit of 0x28 is not lifted", 0x08, 0x808, 0x08, 0, 0x30, 0, 0, 0xC4, 0x08},
        {"opponent in state 0x18", 0x08, 0x08, 0, 0, 0x18, 0, 0, 0xC8, 0x10},
        {"opponent down", 0x08, 0x08, 0, 0, 0x30, 0x08, 0, 0xCC, 0x4000},
        {"down but in another zone", 0x08, 0x10, 0, 0, 0x30, 0x08, 0, 0xC4, 0x08},
        {"+0x5A bit 2", 0, 0, 0, 0, 0x30, 0, 0x04, 0xC0, 0x08},
        {"+0x5A bit 2, held", 0, 0, 0, 0x8000, 0x30, 0, 0x04, 0xC2, 0x08},
        {"held", 0, 0, 0, 0x8000, 0x30, 0, 0, 0xC6, 0x08},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        me.state(0x30).set16(W::kFlagsA, c.zone).set16(W::kFlags5A, c.flags5a);
        other.state(c.state_p).set16(W::kFlagsA, c.zone_p).set16(W::kStateFlags, c.flags58_p).set8(W::kByte6D, c.byte6d_p);
        w16(input_row(0) + M::Row::kHeldOrPrevious, c.held);
        frame(func_8013614C);
        // Sub-state 1 is passed over because it is the entry for follow-up strikes.
        EXPECT_EQ(me.sub_state(), 2) << "straight to sub-state 2";
        EXPECT_TRUE(me.u16(W::kFlagsB) & 0x01) << "stepped again";
        // The move is written into the record by hand, so that the strike runs on to its hit with
        // the move under test in place.
        me.set16(W::kSelected, uint16_t(c.move));
        ASSERT_GT(run_to_hit(func_8013614C), 0);
        // Still a single entry, so running on to the hit did not select a move again.
        EXPECT_EQ(selected(), std::vector<uint32_t>{c.move});
        EXPECT_EQ(hits.back().flags, c.flags);
    }

    // The front check: facing the opponent within 0x71 and 200.0.
    const uint32_t scratch = 0x80410000;
    // The turn is tested on both sides of its limit: 0x71 still counts and 0x72 does not.
    const struct {
        const char* name;
        float distance;
        int32_t off;
        bool marked_elsewhere;
        bool marked;
    } fronts[] = {
        {"in front", 150.0f, 0x71, false, true},
        {"turned too far", 150.0f, 0x72, false, false},
        {"too far away", 201.0f, 0, false, false},
        {"another wrestler marked", 150.0f, 0, true, false},
    };
    for (const auto& f : fronts) {
        SCOPED_TRACE(f.name);
        begin();
        me.state(0x30, 2).set16(W::kFlagsA, 0x08).set8(W::kControl, 0x08).body(0.0f, 0.0f);
        // The offset of 30 makes the straight distance a little longer than the table's figure:
        // 150 gives about 153 and 201 about 203, one on each side of 200.0.
        other.set16(W::kFlagsA, 0x10).set8(W::kControl, 0x08).body(30.0f, f.distance);
        // Bit 0x10 already standing on the opponent keeps the attacker from being marked.
        other.set8(0x63, f.marked_elsewhere ? 0x10 : 0);
        call(func_8013F880, {me.addr(W::kBody), other.addr(W::kBody), scratch});
        // The heading comes from the game's own routine, and the facing is set `off` units away
        // from it, so the case needs no angle worked out by hand.
        me.facing(int32_t(w32(scratch + 0x0C)) - f.off);
        frame(func_8013614C);
        EXPECT_EQ(me.u16(W::kFlagsD) & 0x10, f.marked ? 0x10 : 0);
        // The strike moves on to sub-state 3 whether or not the mark was given.
        EXPECT_EQ(me.sub_state(), 3);
    }
}

TEST_F(Attacks, FollowUpEntryOfTheCombinationStrikes) {
    // Sub-state 1 is the follow-up's way in: the entry's next move, facing
    // the opponent.
    w16(kMoveEntry + 0x04, 0xC5);
    me.state(0x30, 1);
    const uint32_t block = build_block(0);
    // The block is built first and its heading replaced afterwards, then the handler is called
    // directly with it, so 1234 can only have come from the block.
    w32(block + M::Block::kHeading, 1234);
    call(func_8013614C, {block});
    EXPECT_EQ(selected(), std::vector<uint32_t>{0xC5});
    EXPECT_EQ(me.facing(), 1234);
    EXPECT_EQ(me.sub_state(), 2);
    // This follow-up starts no motion in its first call, unlike the one below, which starts its
    // motion and searches at once.
    EXPECT_TRUE(started.empty());

    begin();
    w16(kMoveEntry + 0x04, 0xBB);
    me.state(0x30, 1);
    frame(func_80136D04);
    EXPECT_EQ(selected(), std::vector<uint32_t>{0xBB});
    EXPECT_EQ(started, (std::vector<Started>{{5000, 3}}));
    EXPECT_EQ(modes, std::vector<int32_t>{1}) << "on into the search at once";
}

// Runs the attempt from its start to the hold for both states that share the handler, then the
// case where the press counter is left alone.
TEST_F(Attacks, GrappleAttemptHoldsItsTarget) {
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "state 0x28" : "state 0x6B");
        begin();
        me.state(first ? 0x28 : 0x6B).set8(W::kLastActive, 12).set8(W::kFrameCount, 40);
        other.set16(W::kPress, 100).set16(W::kFlagsA, 0x400).set16(W::kFlagsC, 0x01);
        // Eight different moves, so the value selected gives away the index: 0x307 is entry 7,
        // reached only when all three conditions hold.
        for (uint32_t k = 0; k < 8; ++k) w16(kGrappleMoves + 2 * k, uint16_t(0x300 + k));
        frame(func_8013711C);
        if (first) {
            EXPECT_EQ(started, (std::vector<Started>{{0x1E8C, 3}}));
            EXPECT_EQ(commons, std::vector<uint32_t>{0x16});
            EXPECT_EQ(me.u16(W::kStateFlags) & 1, 0);
        } else {
            EXPECT_EQ(selected(), std::vector<uint32_t>{0x300 + 7}) << "row 0x6B, +0x400, +0x60 bit 0";
            EXPECT_EQ(started, (std::vector<Started>{{5000, 3}}));
            EXPECT_EQ(me.u16(W::kStateFlags) & 1, 1);
        }
        // The start adds the attacker's last active frame to the target's press counter: 100 + 12
        // = 112.
        EXPECT_EQ(other.s16(W::kPress), 112);
        EXPECT_EQ(me.sub_state(), 1);
        // The first call only starts the attempt; the search begins with the next one.
        EXPECT_TRUE(modes.empty());

        search_results = {1};
        me.set16(W::kFrame, 15).set8(W::kTimerByte, 3);
        frame(func_8013711C);
        EXPECT_EQ(modes, std::vector<int32_t>{first ? 4 : 2});
        EXPECT_EQ(value_tables, std::vector<uint32_t>{first ? 2u : 0u});
        // The target is put into its held state directly, with the attacker's index 0 as both
        // holder and opponent.
        EXPECT_EQ(other.state(), 0x6C);
        EXPECT_EQ(other.s32(W::kHolder), 0);
        EXPECT_EQ(other.s32(W::kOpponent), 0);
        // At frame 15 of 40 there are 25 frames to go, and 30 - 25 = 5 comes off the counter,
        // leaving 107.
        EXPECT_EQ(other.s16(W::kPress), 112 - 5) << "30 - (40 - 15)";
        EXPECT_EQ(me.u8(W::kTimerByte), 0);
        EXPECT_EQ(me.sub_state(), 2);
        EXPECT_EQ(w32(kSearching), 0xEFu);
    }
    // Nothing left to take off the press counter late in the motion.
    begin();
    me.state(0x28, 1).set8(W::kFrameCount, 40).set16(W::kFrame, 5);
    other.set16(W::kPress, 50);
    search_results = {1};
    frame(func_8013711C);
    // At frame 5 of 40 the same sum is 30 - 35 = -5. Taking that off would raise the counter to
    // 55, so a result below zero changes nothing.
    EXPECT_EQ(other.s16(W::kPress), 50);
}

// The limits differ at the last active frame, 10: with nobody in the way there is still no push,
// but a paired wrestler is already pushed with 8.0. A free wrestler is pushed with 4.0 from frame
// 0.
TEST_F(Attacks, GrapplePushByOverlapAndFrame) {
    const struct {
        const char* name;
        int32_t overlap;
        uint16_t other_5e, own_58;
        int16_t frame;
        std::vector<float> pushes;
        bool contact_bits;
    } cases[] = {
        {"nobody, active frames", -1, 0, 0, 10, {}, false},
        {"nobody, after them", -1, 0, 0, 11, {8.0f}, false},
        {"a free wrestler", 1, 0, 0, 0, {4.0f}, true},
        {"a paired wrestler, early", 1, 0x02, 0, 9, {}, false},
        {"a paired wrestler, early, own hold bit", 1, 0x02, 0x01, 9, {4.0f}, false},
        {"a paired wrestler, at the last active frame", 1, 0x02, 0, 10, {8.0f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        me.state(0x28, 2).set8(W::kLastActive, 10).set16(W::kFrame, uint16_t(c.frame)).set16(W::kStateFlags, c.own_58);
        other.set16(W::kFlagsB, c.other_5e);
        overlap = c.overlap;
        frame(func_8013711C);
        EXPECT_EQ(pushes, c.pushes);
        // Both bits of 0x6000 must be set to count as contact, and only the free wrestler causes
        // that. The same bits in the next field are set in every case.
        EXPECT_EQ((me.u16(W::kFlagsC) & 0x6000) == 0x6000, c.contact_bits);
        EXPECT_EQ(me.u16(W::kFlagsD) & 0x6000, 0x6000);
        EXPECT_EQ(count(0x80135E90), 1);
        EXPECT_EQ(end_flags, std::vector<uint32_t>{0});
    }
}

// Uses the ordinary search, but success shows as progress bits on one of the two wrestlers and not
// as a hit call. Which one depends on the target's result bit 0x01.
TEST_F(Attacks, HoldProgressStrikeMarksInsteadOfHitting) {
    const struct {
        const char* name;
        uint8_t result;
        int16_t state;
        uint16_t own, target; // +0x2BA after
        int32_t holder;
    } cases[] = {
        {"target without the result bit marks its opponent", 0, 0x30, 0x10, 0, -1},
        {"target in state 0x8A", 0x01, 0x8A, 0, 0x04, 0},
        {"another target", 0x01, 0x30, 0, 0x10, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        me.state(0x2A).set8(W::kTimerByte, 2);
        other.set8(W::kResult, c.result).state(c.state);
        // No hit is ever recorded, so the helper runs its full eight frames. Only two searches in
        // that time show that the strike stopped looking once it had found its target.
        ASSERT_EQ(run_to_hit(func_80137710), 0) << "no hit call";
        EXPECT_EQ(selected(), std::vector<uint32_t>{0xDF});
        EXPECT_EQ(modes, (std::vector<int32_t>{0x14, 0x14}));
        EXPECT_EQ(value_tables, std::vector<uint32_t>{0});
        EXPECT_EQ(me.u16(W::kProgress), c.own);
        EXPECT_EQ(other.u16(W::kProgress), c.target);
        // Only the target in state 0x8A gets a holder, the attacker's index 0; the others keep -1.
        EXPECT_EQ(other.s32(W::kHolder), c.holder);
        EXPECT_EQ(me.u8(W::kTimerByte), 0);
        EXPECT_EQ(me.sub_state(), 2);
        EXPECT_EQ(count(0x801509CC), 1);
    }
    begin();
    me.state(0x29);
    frame(func_80137710);
    // State 0x29 differs from 0x2A in the selected move, 0xDE in place of 0xDF.
    EXPECT_EQ(selected(), std::vector<uint32_t>{0xDE});
}

// Each case gives the handler one decision byte and one geometry and names the state or strike
// that must follow. A case that fails a condition falls back to the plain grapple 0x23 or to an
// ordinary strike.
TEST_F(Attacks, DecisionsByByteZonesDistanceAndHeading) {
    // The limits become 100, 110 and so on up to 160, so each distance in the table points to one
    // of them. A distance must be below its limit: 99 passes the first, 100 does not, and 149
    // passes the sixth where 150 fails.
    for (uint32_t k = 0; k < 7; ++k) f64(kLimits + 8 * k, 100.0 + 10.0 * k);
    // Sector 2, set for both wrestlers, gives the side heading 1002 used in the table.
    for (uint32_t d = 0; d < 4; ++d) w32(kSideHeadings + 4 * d, 1000 + d);
    fake(0x800F9494); // no turn: the heading tests see the facing as set
    const struct {
        const char* name;
        uint8_t d;
        uint16_t zone, zone_p, flags5e;
        uint8_t object, down_p;
        float distance;
        int32_t heading, facing_p; // heading to the opponent; own facing is 0
        // A strike stays in state 0x30, so its row is told apart by the move in the next field and
        // not by the state.
        int16_t state;
        int32_t strike; // move of a strike, else 0
    } cases[] = {
        {"no decision", 0x00, 0, 0, 0, 0, 0, 50, 0, 0, 0x30, 0},
        {"the 0x04 pair", 0x06, 0, 0, 0, 0, 0, 50, 0, 0, 0x53, 0},
        {"grapple with an object", 0x01, 0, 0, 0, 0x01, 0, 50, 0, 0, 0x27, 0},
        {"grapple", 0x01, 0, 0, 0, 0, 0, 50, 0, 0, 0x23, 0},
        {"grapple from the side line", 0x01, 0x20, 0x10, 0, 0, 0, 99, 1002, 0, 0x2E, 0},
        {"side line, at the limit", 0x01, 0x20, 0x10, 0, 0, 0, 100, 1002, 0, 0x23, 0},
        {"side line, turned away", 0x01, 0x20, 0x10, 0, 0, 0, 50, 1002 + 0x400, 0, 0x23, 0},
        {"strike with an object", 0x02, 0, 0, 0, 0x01, 0, 50, 0, 0, 0x26, 0},
        {"strike from the side line", 0x02, 0x20, 0x10, 0, 0, 0, 109, 1002, 0, 0x2D, 0},
        {"high opponent", 0x02, 0x20, 0x40, 0, 0, 0, 119, 0x3FF, 0, 0xAD, 0},
        {"low opponent", 0x02, 0, 0x20, 0x40, 0, 0, 129, -0x3FF, 0, 0xAC, 0},
        {"opponent turned away", 0x02, 0x08, 0x808, 0, 0, 0, 500, 0, 0x601, 0x24, 0},
        {"opponent not turned enough", 0x02, 0x08, 0x808, 0, 0, 0, 150, 0, 0x600, 0x30, 0xAC},
        {"opponent down (0x01)", 0x02, 0x08, 0x08, 0, 0, 0x01, 139, 0, 0, 0x2B, 0},
        {"opponent down (0x08)", 0x02, 0x08, 0x08, 0, 0, 0x08, 149, 0, 0, 0x2C, 0},
        {"down, out of reach", 0x02, 0x08, 0x08, 0, 0, 0x08, 150, 0, 0, 0x30, 0xAC},
        {"far strike, 0x20", 0x22, 0, 0, 0, 0, 0, 160, 0, 0, 0x30, 0xAF},
        {"near strike", 0x02, 0, 0, 0, 0, 0, 159.9f, 0, 0, 0x30, 0xAC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        me.state(0x30, 1).set16(W::kFlagsA, c.zone).set16(W::kFlagsB, c.flags5e).set8(W::kObject, c.object);
        me.set16(W::kSector, 2).set16(W::kFramesLeft, 5).facing(0);
        other.set16(W::kFlagsA, c.zone_p).set16(W::kSector, 2).set8(W::kByte6D, c.down_p).facing(c.facing_p);
        decision = c.d;
        const uint32_t block = build_block(0);
        w32(block + M::Block::kHeading, uint32_t(c.heading));
        f32(block + M::Block::kDistance, c.distance);
        // With the own facing at 0, the heading in the table is also the angle by which the
        // wrestler is turned off the opponent. 0x3FF passes to either side, while 0x400 off the
        // side heading fails.
        me.facing(0);
        call(func_801366F0, {block});
        EXPECT_EQ(me.state(), c.state);
        if (c.strike) {
            EXPECT_EQ(selected(), std::vector<uint32_t>{uint32_t(c.strike)});
            EXPECT_EQ(started, (std::vector<Started>{{5000, 3}}));
            // A strike is selected and started within the deciding call and leaves the search to
            // sub-state 2.
            EXPECT_EQ(me.sub_state(), 2);
        } else {
            EXPECT_TRUE(started.empty());
            if (c.state == 0x53) EXPECT_EQ(me.sub_state(), 1);
        }
        EXPECT_EQ(count(0x80142F64), 1) << "moved every call";
    }
}

TEST_F(Attacks, DecisionMovementAndTheZone10Partner) {
    // A held motion bit with frames left skips the movement; without frames
    // left it is cleared.
    for (int16_t left : {5, 0}) {
        begin();
        me.state(0x30, 1).set16(W::kFlagsC, 0x80).set16(W::kFramesLeft, uint16_t(left));
        frame(func_801366F0);
        EXPECT_EQ(count(0x80142F64), left > 0 ? 0 : 1);
        EXPECT_EQ(me.u16(W::kFlagsC) & 0x80, left > 0 ? 0x80 : 0);
    }
    // Zone 0x10: no movement, and a decision goes to the partner routine.
    for (uint8_t d : {0x01, 0x02}) {
        begin();
        // Starting in sub-state 0 shows that clearing the histories and deciding happen in the
        // same call.
        me.state(0x30, 0).set16(W::kFlagsA, 0x10).set16(W::kFramesLeft, 5);
        decision = d;
        frame(func_801366F0);
        EXPECT_EQ(count(0x80143EB0), 1) << "sub-state 0 clears the histories";
        EXPECT_EQ(count(0x80142F64), 0);
        EXPECT_EQ(count(0x8014EF0C), 1);
        EXPECT_EQ(me.state(), 0x30);
        EXPECT_TRUE(started.empty());
    }
    // The strike's search and hit.
    begin();
    me.state(0x30, 2).set16(W::kFramesLeft, 10);
    search_results = {-1, 1};
    frame(func_801366F0);
    frame(func_801366F0);
    EXPECT_EQ(modes, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(hits, (std::vector<Hit>{{me.addr(), other.addr(), 0x01}}));
    EXPECT_EQ(me.sub_state(), 3);
    // The tail pushes in both frames, in the one that missed as well as in the one that hit.
    EXPECT_EQ(pushes, (std::vector<float>{2.0f, 2.0f}));
}

TEST_F(Attacks, TurnBeforeTheCornerStrikeUsesTheFlaggedTable) {
    for (bool flagged : {false, true}) {
        begin();
        w32(kMoveEntry + 0x1C, flagged ? 0x100000 : 0);
        // Entry 1 of each heading table, matching the saved sector of 1. The values 700 and 900
        // show which table was read.
        w32(0x80153C30 + 4, 700), w32(0x80153C40 + 4, 900);
        // The turn is tried from both sides, each exactly 0x154 units away, which is the most that
        // one frame can close.
        me.state(0x30, 1).set16(W::kSavedSector, 1).facing(flagged ? 700 - 0x154 : 900 + 0x154);
        frame(func_80135F70);
        EXPECT_EQ(me.facing(), flagged ? 700 : 900);
        EXPECT_EQ(me.sub_state(), 2);
        EXPECT_EQ(started, (std::vector<Started>{{5000, 2}}));
    }
    // Not there yet: still turning, nothing started.
    begin();
    w32(0x80153C40 + 4, 900);
    // One unit more than that, 0x155, and the heading is not reached in this frame, so the strike
    // has to wait.
    me.state(0x30, 1).set16(W::kSavedSector, 1).facing(900 - 0x155);
    frame(func_80135F70);
    EXPECT_EQ(me.sub_state(), 1);
    EXPECT_TRUE(started.empty());
    // Active frames of a move with flag 0x4000 mark +0x60 bit 0x40.
    for (int16_t f : {10, 11}) {
        begin();
        w32(kMoveEntry + 0x1C, 0x4000);
        me.state(0x30, 3).set16(W::kFrame, uint16_t(f)).set8(W::kLastActive, 10);
        frame(func_80135F70);
        EXPECT_EQ(me.u16(W::kFlagsC) & 0x40, f <= 10 ? 0x40 : 0);
    }
}

} // namespace

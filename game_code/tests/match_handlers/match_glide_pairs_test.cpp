// Paired glide handlers: the six-frame glide into place with its turn, the
// start's cases, and the end flags by the motion.
#include "match_handler_fixture.hpp"

// Drives the start routine 80144B60 and the per-frame handlers of a paired glide on two wrestlers
// set up by hand. The start chooses a motion, a target facing and the step and turn per frame, and
// leaves them in the wrestler's record. 801447F4 applies them for six frames, snaps to the target
// on the seventh call and then, in sub-state 2, places the pair and reports its end flags. The
// sector, corner and status bits must be in place before the start runs, as they decide the case.
GAME_DECL(80144710);
GAME_DECL(801447F4);
GAME_DECL(80144A10);
GAME_DECL(80144AB0);
GAME_DECL(80144B60);

namespace {

using namespace match_handler_test;

constexpr uint32_t kFacings2 = 0x80153C20, kTarget = 0xA0, kGlideFrames = 0x88;

class GlidePairs : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        // Sectors 0 to 3 read 100, 1124, 2148 and 3172. The extra 100 tells a facing taken from
        // this table from a plain quarter turn such as the 1024 of the corner cases.
        for (uint32_t k = 0; k < 4; ++k) w32(kFacings2 + 4 * k, 1024 * k + 100);
        for (uint32_t vram : {0x8013EC74u, 0x8013EBB4u}) capture(vram, 2);
        motion_frames = 20;
    }
};

TEST_F(GlidePairs, SixStepsThenTheSeventhSnapsTheFacing) {
    // State 143, case 1: the opponent's body point pushed to the edge of
    // 345 on the wrestler's sector 1 side (x = 345).
    me.state(143).set16(W::kSector, 1).facing(7).body(0.0f, 0.0f);
    other.body(10.0f, 60.0f);
    frame(func_801447F4);
    EXPECT_EQ(started, (std::vector<Started>{{8170, 3}}));
    EXPECT_EQ(me.s32(kTarget), 1124);
    // 1117 / 6 truncates to 186, so six turns add 1116 and reach 1123, one unit short of the
    // target.
    EXPECT_EQ(me.s32(W::kTurn), (1124 - 7) / 6);
    EXPECT_EQ(me.s16(kGlideFrames), 1) << "the first step in the first frame";
    // With the first frame this makes six steps of 57.5 in x and 10 in z. The sub-state is still 1
    // afterwards, because it is the call after the last step that moves it on.
    for (int i = 0; i < 5; ++i) frame(func_801447F4);
    EXPECT_EQ(me.sub_state(), 1);
    EXPECT_NEAR(me.x(), 345.0f, 1e-3);
    EXPECT_NEAR(me.z(), 60.0f, 1e-3);
    EXPECT_EQ(me.facing(), 7 + 6 * ((1124 - 7) / 6)) << "truncated turns leave a remainder";
    frame(func_801447F4);
    EXPECT_EQ(me.facing(), 1124) << "the seventh call snaps";
    EXPECT_NEAR(me.x(), 345.0f, 1e-3) << "and moves nothing";
    EXPECT_EQ(me.sub_state(), 2);
    EXPECT_TRUE(me.u16(W::kFlagsA) & 0x100);
}

TEST_F(GlidePairs, StartCases) {
    struct Case {
        const char* name;
        int16_t state;
        uint32_t mine50, theirs50;
        uint16_t my_zone, their_zone;
        int32_t motion, target;
        uint16_t my58, their58;
    };
    // The opponent faces 500 and plays motion 4000, so values taken from them stand out. The
    // behind case adds half a turn, 2548, which wraps to -1548; the last row keeps 500 and plays
    // 4000 + 1.
    const Case cases[] = {
        {"edge with the 0x80 move", 158, 0x80, 0, 0, 0, 8172, 1124, 0, 0},
        {"opponent in the corner", 143, 0, 0, 0, 0x40, 8260, 1024, 0, 0x2},
        {"opponent in the corner, 0x80", 143, 0x80, 0, 0, 0x40, 8262, 1024, 0, 0},
        {"opponent in the corner, behind", 143, 0x4000000, 0, 0, 0x40, 8258, 2048 + 500 - 4096, 0, 0x4},
        {"long move, own entry", 143, 0x20000, 0, 0, 0, 5000, 3172, 0, 0},
        {"long move, fixed motion", 143, 0x4020000, 0, 0, 0, 6972, 3172, 0, 0},
        {"other state: the opponent's edge, 0x80", 5, 0, 0x80, 0, 0, 8173, 3172, 0x1, 0},
        {"other state: the opponent's edge", 5, 0, 0, 0, 0, 8171, 1124, 0, 0}, // 3172 + 2048, wrapped
        {"other state in the corner", 5, 0, 0, 0x40, 0, 4001, 500, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        me.state(c.state).set16(W::kSector, 1).set32(W::kFlags50, c.mine50).set16(W::kFlagsA, c.my_zone);
        other.set16(W::kSector, 3).set32(W::kFlags50, c.theirs50).set16(W::kFlagsA, c.their_zone).facing(500);
        other.set16(W::kMotion, 4000);
        call(func_80144B60, {build_block(0)});
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].motion, c.motion);
        EXPECT_EQ(me.s32(kTarget), c.target);
        EXPECT_EQ(me.u16(W::kStateFlags), c.my58);
        EXPECT_EQ(other.u16(W::kStateFlags), c.their58);
        // The start takes no step itself, so the count must still be zero when the handler begins
        // to glide.
        EXPECT_EQ(me.s16(kGlideFrames), 0);
    }
    // The opponent's long move: no step, only the turn.
    reset();
    // The stale step of 9.0 shows that the start clears the field; a leftover would slide the
    // wrestler while turning.
    me.state(5).set16(W::kSector, 2).facing(0).setf(W::kStepX, 9.0f);
    other.set32(W::kFlags50, 0x4020000);
    call(func_80144B60, {build_block(0)});
    EXPECT_EQ(started, (std::vector<Started>{{6973, 6}}));
    EXPECT_EQ(me.f32(W::kStepX), 0.0f);
    // Sector 2 gives 2148, which wraps to -1948 from facing 0, and a sixth of that truncates
    // toward zero to -324.
    EXPECT_EQ(me.s32(W::kTurn), (2148 - 4096) / 6) << "the wrapped difference over six, truncated";
}

TEST_F(GlidePairs, EndFlagsByMotionAndHandlers) {
    struct Case {
        TranslatedFunc* handler;
        int16_t motion;
        uint32_t flags;
    };
    // Motion 8173 goes through all four handlers and gives 0x251, 0, 0x2080 and 0x200, so the
    // flags depend on the handler as well as on the motion.
    for (const Case& c : {Case{func_801447F4, 8173, 0x251}, Case{func_801447F4, 8263, 0x251}, Case{func_801447F4, 6973, 0x24F},
                          Case{func_801447F4, 8171, 0x250}, Case{func_801447F4, 8261, 0x250}, Case{func_801447F4, 8259, 0x259},
                          Case{func_801447F4, 8170, 0x200}, Case{func_80144710, 8173, 0}, Case{func_80144A10, 8173, 0x2080},
                          Case{func_80144AB0, 8173, 0x200}}) {
        reset();
        me.state(5, 2).set16(W::kMotion, uint16_t(c.motion)).set16(W::kFramesLeft, 9);
        frame(c.handler);
        EXPECT_EQ(end_flags, std::vector<uint32_t>{c.flags}) << c.motion;
    }
    // The placement in sub-state 2 of 0x801447F4 by the pairing flags.
    struct Place {
        uint16_t my58, my_zone;
        int16_t their_sector, frame;
        uint32_t routine, sides;
    };
    // Without a pairing flag the opponent's sector picks the sides. Flag 0x1 or the corner bit
    // 0x40 empties them, while 0x2 and 0x4 lead to the other routine; under 0x4 the sides are
    // present at frame 16 and gone at 17.
    for (const Place& p : {Place{0, 0, 1, 0, 0x8013EC74, 0xC00}, Place{0, 0, 2, 0, 0x8013EC74, 0x300},
                           Place{0x1, 0, 2, 0, 0x8013EC74, 0}, Place{0, 0x40, 2, 0, 0x8013EC74, 0},
                           Place{0x2, 0, 2, 0, 0x8013EBB4, 0xC00}, Place{0x4, 0, 2, 17, 0x8013EBB4, 0},
                           Place{0x4, 0, 2, 16, 0x8013EBB4, 0xC00}}) {
        reset();
        me.state(5, 2).set16(W::kStateFlags, p.my58).set16(W::kFlagsA, p.my_zone).set16(W::kFrame, uint16_t(p.frame));
        me.set16(W::kFramesLeft, 9);
        other.set16(W::kSector, uint16_t(p.their_sector));
        frame(func_801447F4);
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0].vram, p.routine);
        // The two routines carry the sides at different places among the recorded words, so the
        // index has to follow the routine.
        EXPECT_EQ(p.routine == 0x8013EC74 ? captured[0].words[3] : captured[0].words[4], p.sides) << p.my58;
    }
}

} // namespace

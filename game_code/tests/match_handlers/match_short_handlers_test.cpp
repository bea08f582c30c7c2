// The short wrestler state handlers, stepped frame by frame on a built block.
#include <functional>

#include "game_code/ovl_d_frames.hpp"
#include "match_handler_fixture.hpp"

// Runs state handlers on wrestler 0, with the partner's flags, motion and result bits as part of
// their input. Typically sub-state 0 starts a motion, a later one waits for the countdown or for
// presses, and the end hands over to another state. Handlers that do no more than this share one
// table; reversals, the turn, button windows and placement have tests of their own. The last test
// enters a handler at its motion start and compares the result with a full frame.
GAME_DECL(80121070);
GAME_DECL_IN(801210B0, ovl_d);
GAME_DECL(80121100);
GAME_DECL(80121198);
GAME_DECL(80121208);
GAME_DECL(801212A0);
GAME_DECL(8012132C);
GAME_DECL(8012145C);
GAME_DECL(801214E0);
GAME_DECL(801216FC);
GAME_DECL(80121764);
GAME_DECL(80121A04);
GAME_DECL(80121AA4);
GAME_DECL(80121C50);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;
namespace short_frame = game_code::ovl_d_frames::short_handler;

using ShortHandlers = HandlerTest;

TEST_F(ShortHandlers, SimpleHandlersStartWaitAndHandOver) {
    struct Case {
        const char* name;
        TranslatedFunc* handler;
        std::function<void()> set;
        // The number can depend on the partner: 80121198 takes the partner's motion plus one, 500
        // to 501, and 80121100 goes from 7267 to 7269 when the partner's side bit is set.
        Started motion;
        uint32_t flags;
        size_t waits; // end-of-motion calls over three frames
        int16_t state;
        uint32_t extra; // a call made once
    } cases[] = {
        {"80121070", func_80121070, [] {}, {6845, 0}, 0, 3, 51, 0x8014DF78},
        {"80121070, +0x60 bit 2", func_80121070, [&] { me.set16(W::kFlagsC, 4); }, {6844, 0}, 0, 3, 51, 0x8014DF78},
        {"80121100", func_80121100, [] {}, {7267, 2}, 0, 3, 51, 0x80145840},
        {"80121100, partner's side bit", func_80121100, [&] { other.set16(W::kFlagsC, 1); }, {7269, 2}, 0, 3, 51, 0x80145840},
        {"80121198", func_80121198, [&] { other.set16(W::kMotion, 500); }, {501, 2}, 0x200, 2, 0, 0},
        {"80121208", func_80121208, [&] { other.set16(W::kFlagsC, 1); }, {7273, 2}, 0, 3, 51, 0x80145840},
        {"801212A0", func_801212A0, [] {}, {7303, 3}, 0, 3, 51, 0},
        {"8012145C", func_8012145C, [] {}, {7306, 2}, 0, 3, 51, 0x80145840},
        {"801216FC", func_801216FC, [] {}, {7920, 3}, 0xA4D, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Has to follow reset(), which would undo it. The lambdas reach me and other by reference,
        // so they act on the wrestlers as reset() leaves them.
        c.set();
        for (int f = 0; f < 3; ++f) frame(c.handler);
        EXPECT_EQ(started, std::vector<Started>{c.motion});
        EXPECT_EQ(end_flags, std::vector<uint32_t>(c.waits, c.flags));
        EXPECT_EQ(me.state(), c.state);
        if (c.extra) EXPECT_EQ(count(c.extra), 1);
        // A sub-state the handler does not list does nothing.
        reset();
        me.state(0, 7);
        frame(c.handler);
        EXPECT_TRUE(started.empty() && end_flags.empty() && calls.empty());
    }
}

TEST_F(ShortHandlers, HeldBackWhileThePartnersResultBitsHold) {
    // While the bits hold, sub-state 0 stays and the handler looks at them again in the next
    // frame. Once they clear, the normal start 7303 follows and sub-state 1 begins.
    other.set8(W::kResult, 2);
    for (int f = 0; f < 3; ++f) frame(func_801212A0);
    EXPECT_EQ(started, (std::vector<Started>{{7312, 3}})) << "the running motion is not restarted";
    EXPECT_EQ(me.sub_state(), 0);
    EXPECT_TRUE(end_flags.empty());
    other.set8(W::kResult, 0);
    frame(func_801212A0);
    EXPECT_EQ(started.back(), (Started{7303, 3}));
    EXPECT_EQ(me.sub_state(), 1);
}

TEST_F(ShortHandlers, ReversalLinksBothAndCountdownExactlyOneHandsOver) {
    me.set8(W::kResult, 4);
    frame(func_8012132C);
    EXPECT_EQ(started, (std::vector<Started>{{7311, 3}}));
    EXPECT_EQ(me.state(), 65);
    EXPECT_EQ(other.state(), 66);
    EXPECT_EQ(me.sub_state(), 1);
    EXPECT_EQ(other.sub_state(), 2);

    reset();
    // Own motion becomes 900 + 1 and the partner's kFlags50 is copied over, so both values must be
    // on the partner before the first frame.
    other.set16(W::kMotion, 900).set32(W::kFlags50, 0x1234);
    frame(func_8012132C);
    EXPECT_EQ(started, (std::vector<Started>{{901, 3}}));
    EXPECT_EQ(me.u32(W::kFlags50), 0x1234u);
    EXPECT_EQ(me.sub_state(), 1);
    frame(func_8012132C); // 2 frames left
    EXPECT_EQ(me.sub_state(), 1);
    frame(func_8012132C); // exactly 1
    EXPECT_EQ(count(0x8014133C), 1);
    EXPECT_EQ(me.state(), 55);

    reset();
    // The hand-over tests for equality with 1, not for "at most 1", so a countdown already at 0
    // leaves state and sub-state as they are.
    me.state(0, 1).set16(W::kFramesLeft, 0); // a countdown that skipped 1
    frame(func_8012132C);
    EXPECT_EQ(me.state(), 0);
    EXPECT_EQ(me.sub_state(), 1);

    reset();
    me.state(0, 2).set16(W::kFramesLeft, 1);
    frame(func_8012132C);
    EXPECT_EQ(me.s16(W::kPress), 42) << "duration kind 2";
    EXPECT_EQ(me.u8(0x79), 0);
}

TEST_F(ShortHandlers, FiveStepTurnKeepsItsRemainderAndTheButtonWindow) {
    // One step is target / 5, truncated toward zero, and five are added: 1003 gives 200 and ends
    // at 1000, -1004 gives -200 and ends at -1000. Six frames run, yet the result holds five
    // steps.
    for (int32_t target : {1000, 1003, -1004}) {
        SCOPED_TRACE(target);
        reset();
        w32(0x80153C20 + 4 * 2, uint32_t(target));
        me.set16(W::kSavedSector, 6).facing(0); // quarter 6 & 3
        motion_frames = 10;
        for (int f = 0; f < 6; ++f) frame(func_801214E0);
        EXPECT_EQ(me.facing(), (target / 5) * 5);
    }

    struct Case {
        const char* name;
        std::function<void()> set;
        uint16_t pressed;
        int32_t chance;
        // 1 records a press taken in the window, and 3 adds the passed chance. A value of 3 goes
        // with sub-state 3 and the higher motion: 7214 instead of 7213, or 7217 instead of 7216 in
        // state 21.
        uint16_t flags;
        Started next;
        int16_t sub;
    } cases[] = {
        {"no press", [] {}, 0, 1, 0, {7213, 3}, 2},
        {"B pressed, chance fails", [] {}, 0x4000, 0, 1, {7213, 3}, 2},
        {"A pressed, chance passes", [] {}, 0x8000, 1, 3, {7214, 3}, 3},
        {"state 21", [&] { me.state(21); }, 0x0020, 1, 3, {7217, 3}, 3},
        {"state 21, no press", [&] { me.state(21); }, 0, 1, 0, {7216, 3}, 2},
        {"Z does not open the window", [] {}, 0x2000, 1, 0, {7213, 3}, 2},
        {"+0x5A bit 7 shuts it", [&] { me.set16(W::kFlags5A, 0x80); }, 0x8000, 1, 0, {7213, 3}, 2},
        {"partner's mode flag shuts it", [&] { other.set8(W::kMeterFlags, 4); }, 0x8000, 1, 0, {7213, 3}, 2},
        {"both mode flags open it", [&] { other.set8(W::kMeterFlags, 4), me.set8(W::kMeterFlags, 4); }, 0x8000, 1, 3, {7214, 3}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.set();
        chance_result = c.chance;
        set_input(0, 0, c.pressed);
        for (int f = 0; f < 4; ++f) frame(func_801214E0);
        EXPECT_EQ(me.u16(W::kStateFlags), c.flags);
        ASSERT_EQ(started.size(), 2u);
        EXPECT_EQ(started[1], c.next);
        EXPECT_EQ(me.sub_state(), c.sub);
    }
}

TEST_F(ShortHandlers, PlacementByQuarterAndSide) {
    for (uint32_t q = 0; q < 4; ++q) {
        // Each quarter takes 8 bytes, x then z, and the other side's table begins right after the
        // fourth, at 0x80153520 + 0x20. Values differ by table and quarter, so a wrong lookup
        // shows: quarter 2 must give 12, 22 and heading 102.
        zarnet_mem::write_f32(rdram, at(0x80153520 + 8 * q), 10.0f + float(q));
        zarnet_mem::write_f32(rdram, at(0x80153524 + 8 * q), 20.0f + float(q));
        zarnet_mem::write_f32(rdram, at(0x80153540 + 8 * q), -10.0f - float(q));
        zarnet_mem::write_f32(rdram, at(0x80153544 + 8 * q), -20.0f - float(q));
        w32(0x80153C40 + 4 * q, 100 + q);
        w32(0x80153C30 + 4 * q, 200 + q);
    }
    struct Case {
        uint16_t side;
        // Nonzero, here 1 or 5, also writes the heading into the record; with 0 the facing keeps
        // its 7. The heading is returned either way.
        uint32_t store;
        float x, z;
        int32_t heading, facing;
    } cases[] = {{0, 0, 12, 22, 102, 7}, {0, 1, 12, 22, 102, 102}, {1, 0, -12, -22, 202, 7}, {1, 5, -12, -22, 202, 202}};
    for (const Case& c : cases) {
        me.set16(W::kFlagsC, c.side).facing(7);
        EXPECT_EQ(int32_t(call(func_80121C50, {me.addr(), 2, c.store})), c.heading);
        EXPECT_EQ(me.x(), c.x);
        EXPECT_EQ(me.z(), c.z);
        EXPECT_EQ(me.facing(), c.facing);
    }
}

TEST_F(ShortHandlers, PressWindowsHoldWhileTheStickIsDeflected) {
    for (TranslatedFunc* handler : {func_80121AA4, func_80121764}) {
        reset();
        const int16_t window = handler == func_80121AA4 ? 2 : 4;
        me.state(0, window).set16(W::kPress, 30);
        // The presses count as made from the first frame on, so the nonzero input byte is what
        // holds the window. The press time still drops to 0 in that frame, and the next motion
        // starts once the byte is 0.
        presses_result = 1;
        w8(input_row(0) + M::Row::kInput, 1);
        frame(handler);
        EXPECT_EQ(me.sub_state(), window);
        EXPECT_EQ(me.s16(W::kPress), 0);
        w8(input_row(0) + M::Row::kInput, 0);
        frame(handler);
        EXPECT_EQ(me.sub_state(), window + 1);
        EXPECT_EQ(started.back().motion, handler == func_80121AA4 ? 7310 : 7258);
        // The match end with +0x68 bit 2 leaves the window without presses.
        reset();
        me.state(0, window).set16(W::kFlags68, 4);
        w8(kEndByte, 0x40);
        frame(handler);
        EXPECT_EQ(me.sub_state(), window + 1);
        EXPECT_EQ(count(0x80144214), 0);
    }
}

TEST_F(ShortHandlers, TheMotionStartEntryOnTheParentsFrameEqualsTheHandler) {
    frame(func_80121070);
    const auto full = snapshot(M::kRecords, M::kRecordSize);
    const auto full_started = started;

    reset();
    const uint32_t block = build_block(0);
    ctx.r16 = at(0x1234);
    ctx.r31 = at(0x80005678);
    const uint32_t sp_before = U32(ctx.r29);
    // Recreates the frame as the handler's opening leaves it: stack pointer lowered by kSize, old
    // r16 and r31 stored inside. r16 then carries the block, and the entry must bring 0x1234 back
    // into it on return.
    const uint32_t base = sp_before - short_frame::kSize;
    w32(base + short_frame::kS0, 0x1234);
    w32(base + short_frame::kRa, 0x80005678);
    ctx.r29 = at(base);
    ctx.r16 = at(block);
    arg(0, me.addr()), arg(1, 1);
    run(func_801210B0_ovl_d);
    me.set16(W::kFramesLeft, uint16_t(me.s16(W::kFramesLeft) - 1));
    EXPECT_EQ(U32(ctx.r29), sp_before);
    EXPECT_EQ(U32(ctx.r16), 0x1234u);
    EXPECT_EQ(U32(ctx.r31), 0x80005678u);
    EXPECT_EQ(started, full_started);
    EXPECT_EQ(snapshot(M::kRecords, M::kRecordSize), full);
}

} // namespace

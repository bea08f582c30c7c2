// The hit-delivery handler: the motion choice, the following of the motion,
// the hit at its end and the follow-up.
#include "game_code/ovl_d_frames.hpp"
#include "match_handler_fixture.hpp"

// Steps wrestler 0 through state 60 with func_80131840. Step 0 picks a motion and a zone group,
// step 1 follows that motion and delivers the hit when it ends, and step 2 plays the follow-up
// motion that a weak wrestler gets. The services are fakes that log their calls, and begin()
// empties the logs between cases. The last test starts step 1 at two addresses inside the handler
// and expects the same record and logs as a run of the whole handler.
GAME_DECL(80131840);
GAME_DECL_IN(80131BCC, ovl_d);
GAME_DECL_IN(80131C78, ovl_d);

namespace {

using namespace match_flow_test;
using namespace match_handler_test;

constexpr uint32_t kSideHeadings = 0x80153C20;
// Two limits for the far motions: one applies after a passed chance test, the other after a failed
// one.
constexpr uint32_t kFarLimitPassed = 0x80157320, kFarLimitFailed = 0x80157328;

class HitDelivery : public HandlerTest {
protected:
    std::vector<uint32_t> selected; // common entries selected

    void SetUp() override {
        HandlerTest::SetUp();
        // Replaces the fixture's recorder for this address, so these calls show up in `selected`
        // and no longer in `calls`.
        fake(0x800FA2D8, [this](uint8_t*, zarnet_context* c) { selected.push_back(U32(c->r5)); });
        for (uint32_t vram : {0x8013EAF8u, 0x8013E460u, 0x800FB3D4u, 0x801414A0u}) {
            fake(vram, [this, vram](uint8_t*, zarnet_context*) { calls.push_back(vram); });
        }
        // Distinct headings show which side was looked up: side 2 must give 102.
        for (uint32_t d = 0; d < 4; ++d) w32(kSideHeadings + 4 * d, 100 + d);
        // The limits 50 and 20 lie far enough apart for a body position to fall between them, so
        // the cases can tell which one was used.
        f64(kFarLimitPassed, 50.0), f64(kFarLimitFailed, 20.0);
    }
    // reset() clears only the fixture's logs, so `selected` and the setup byte have to be cleared
    // here.
    void begin() {
        reset();
        selected.clear();
        w8(M::kSetupByte, 0);
        me.state(60);
    }
};

// With bit 4 set, the +0x4C word picks the motion without a draw; otherwise one 200 per-mille draw
// is made. The far limit is compared with the distance, not the signed position: -21 after a
// failed draw lies beyond 20 and gives a near motion.
TEST_F(HitDelivery, MotionChoiceByFlagsGroupAndChance) {
    const struct {
        const char* name;
        uint16_t flags;   // +0x5C
        uint32_t w;       // +0x4C
        bool setup4, passed;
        float body_x;
        int32_t motion;
        uint16_t group;
        size_t draws;
    } cases[] = {
        {"bit 4, 0x1000", 0x10, 0x1000, false, true, 0, 0x1FE9, 0x20, 0},
        {"bit 4, 0x400", 0x10, 0x400, false, true, 0, 0x1FE6, 0x20, 0},
        {"bit 4", 0x10, 0, false, true, 0, 0x1FE7, 0x20, 0},
        {"no bit 3, passed, strong", 0, 0x800000, false, true, 0, 0x2035, 0x08, 1},
        {"no bit 3, failed", 0, 0, false, false, 0, 0x203A, 0x08, 1},
        {"far, passed", 0x08, 0x800000, true, true, 49, 0x2033, 0x40, 1},
        {"far limit after a failed draw", 0x08, 0, true, false, 19, 0x2038, 0x40, 1},
        {"beyond the failed limit: near", 0x08, 0x800000, true, false, -21, 0x1D6D, 0x10, 1},
        {"near outside setup 4, passed", 0x08, 0, false, true, 0, 0x1D6C, 0x20, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        w8(M::kSetupByte, c.setup4 ? 4 : 0);
        me.set16(W::kFlagsA, c.flags).set32(W::kFlags4C, c.w).set16(W::kSector, 2);
        me.body(c.body_x, 0.0f);
        chance_outcomes = {c.passed};
        frame(func_80131840);
        EXPECT_EQ(started, (std::vector<Started>{{c.motion, 2}}));
        // An exact match under 0x78 also proves that the old group bit is gone: a start with 0x08
        // that ends in group 0x40 may not keep 0x08.
        EXPECT_EQ(me.u16(W::kFlagsA) & 0x78, c.group);
        EXPECT_EQ(chances_asked.size(), c.draws);
        if (c.draws) EXPECT_EQ(chances_asked[0], 200);
        if (c.flags & 0x10) EXPECT_EQ(me.facing(), 102) << "the side's heading";
        EXPECT_EQ(me.sub_state(), 1);
    }
}

// Bit 4 takes precedence over the motion: 0x1FE9 with it selects entry 0x12. Without it, 0x1FE6
// selects 0x21, 0x1FE7 selects 0x22 and other motions 0x11. A value of 24 goes to step 2 with its
// own motion, where 50 stays in step 1.
TEST_F(HitDelivery, EndOfTheMotionDeliversTheHit) {
    const struct {
        const char* name;
        uint16_t flags;
        int16_t motion, value;
        uint16_t flags60;
        uint32_t entry;
        int16_t state, sub;
        int32_t follow_motion; // 0: none
        bool follow_up_by_end_byte;
    } cases[] = {
        {"bit 4", 0x10, 0x1FE9, 50, 0, 0x12, 51, 0, 0, false},
        {"0x1FE6", 0, 0x1FE6, 50, 0, 0x21, 60, 1, 0, true},
        {"0x1FE7", 0, 0x1FE7, 50, 0, 0x22, 60, 1, 0, true},
        {"other", 0, 0x2035, 50, 0, 0x11, 60, 1, 0, true},
        {"weak", 0, 0x2035, 24, 0, 0x11, 60, 2, 0x1D89, false},
        {"weak, +0x60 bit 0", 0, 0x2035, 24, 1, 0x11, 60, 2, 0x1D8A, false},
        {"unlisted motion still ends", 0, 0x0123, 50, 0, 0x11, 60, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        me.state(60, 1).set16(W::kFlagsA, c.flags).set16(W::kMotion, uint16_t(c.motion)).set16(W::kValue, uint16_t(c.value));
        // No frames left makes the end-of-motion fake report the end on this very call.
        me.set16(W::kFlagsC, c.flags60).set16(W::kFramesLeft, 0);
        frame(func_80131840);
        EXPECT_EQ(count(0x8014133C), 1);
        EXPECT_EQ(selected, std::vector<uint32_t>{c.entry});
        EXPECT_EQ(count(0x801256C4), 1);
        EXPECT_EQ(me.state(), c.state);
        if (c.state == 60) EXPECT_EQ(me.sub_state(), c.sub);
        EXPECT_EQ(count(0x800FB3D4), c.follow_up_by_end_byte ? 1 : 0);
        if (c.follow_motion) EXPECT_EQ(started, (std::vector<Started>{{c.follow_motion, 1}}));
        else EXPECT_TRUE(started.empty());
        // Only the bit-4 end hands the hit's count on at once.
        EXPECT_EQ(count(0x80125B08), c.flags & 0x10 ? 1 : 0);
        // The fake duration is duration_base plus the kind, so 40 means kind 0.
        if (c.flags & 0x10) EXPECT_EQ(me.s16(W::kPhase), 40);
        // An unlisted motion skips the confinement and the glide but still has to deliver its hit.
        if (c.motion == 0x0123) EXPECT_EQ(count(0x8013EAF8) + count(0x80146C28), 0);
    }
}

// Frame 22 is the first that keeps contact, and both bits of 0x6000 are set together with the
// call. In setup 4 a different routine is called, already at frame 0.
TEST_F(HitDelivery, ContactKeptFromFrame22OutsideSetup4) {
    for (int16_t f : {21, 22}) {
        begin();
        me.state(60, 1).set16(W::kMotion, 0x1FE6).set16(W::kFrame, f).set16(W::kFramesLeft, 10);
        frame(func_80131840);
        EXPECT_EQ(count(0x8013E40C), f >= 22 ? 1 : 0);
        EXPECT_EQ((me.u16(W::kFlagsC) & 0x6000) == 0x6000, f >= 22);
    }
    begin();
    w8(M::kSetupByte, 4);
    me.state(60, 1).set16(W::kMotion, 0x1FE6).set16(W::kFrame, 0).set16(W::kFramesLeft, 10);
    frame(func_80131840);
    EXPECT_EQ(count(0x8013E460), 1) << "setup 4 on side 0 from the first frame";
}

// Two frames are left, so the first call only follows the motion and frame() lowers the count to
// 1; the second call ends it. Only then is the duration read: 5 plus kind 0 gives phase 5.
TEST_F(HitDelivery, SecondStepEndsWithTheHitsCount) {
    me.state(60, 2).set16(W::kFramesLeft, 2);
    duration_base = 5;
    frame(func_80131840);
    EXPECT_EQ(count(0x80125B08), 0);
    frame(func_80131840);
    EXPECT_EQ(end_flags, (std::vector<uint32_t>{0x200, 0x200}));
    EXPECT_EQ(me.s16(W::kPhase), 5);
    EXPECT_EQ(count(0x80144020), 1);
}

namespace delivery_frame = game_code::ovl_d_frames::delivery;
// The layout has to match what the entries unwind, since they reload the saved registers and ra
// from these offsets and raise sp by this size.
const ParentFrame kDeliveryFrame{delivery_frame::kSize, delivery_frame::kS0, delivery_frame::kSaved,
                                              delivery_frame::kRa};

// The handler's whole step 1 against an entry into it: the record, the
// calls (less those made before the entry's address) and the selections.
TEST_F(HitDelivery, MotionStepEntriesRunTheRestAsTheHandler) {
    const struct {
        const char* name;
        TranslatedFunc* entry;
        int16_t motion, frame, left, saved_sector;
        bool setup4;
    } cases[] = {
        {"contact motion before frame 22", func_80131BCC_ovl_d, 0x1FE6, 21, 10, 0, false},
        {"contact motion from frame 22", func_80131BCC_ovl_d, 0x1FE7, 22, 10, 0, false},
        {"contact motion, setup 4", func_80131BCC_ovl_d, 0x1FE9, 0, 10, 0, true},
        {"contact motion ended", func_80131BCC_ovl_d, 0x1FE6, 30, 0, 0, false},
        {"near motion, side 0x300", func_80131C78_ovl_d, 0x2035, 5, 10, 0, false},
        {"near motion, side 0xC00", func_80131C78_ovl_d, 0x1D6C, 5, 10, 1, false},
        {"near motion ended", func_80131C78_ovl_d, 0x203A, 5, 0, 1, false},
    };
    std::vector<std::vector<uint32_t>> confines; // a1-a3 of each confinement
    // Keeps logging to `calls`, so the order of the services is still compared, and adds the
    // arguments to check what each confinement was given.
    fake(0x8013EAF8, [&](uint8_t*, zarnet_context* x) {
        calls.push_back(0x8013EAF8);
        confines.push_back({U32(x->r5), U32(x->r6), U32(x->r7)});
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto prepare = [&] {
            begin();
            w8(M::kSetupByte, c.setup4 ? 4 : 0);
            me.state(60, 1).set16(W::kMotion, uint16_t(c.motion)).set16(W::kFrame, uint16_t(c.frame));
            me.set16(W::kFramesLeft, uint16_t(c.left)).set16(W::kSavedSector, uint16_t(c.saved_sector));
            // 0x0300 overlaps the side mask 0x300 but not 0xC00, so the near-motion cases cover a
            // matching side and one that does not match.
            me.set16(W::kValue, 50).set16(W::kFlagsA, 0x0300);
        };
        prepare();
        confines.clear();
        // Called directly rather than through frame(), which would lower the frames left
        // afterwards and make the record differ from the entry's.
        call(func_80131840, {build_block(0)});
        const auto record = snapshot(me.addr(), M::kRecordSize);
        const auto host_confines = confines;
        // Copied now because prepare() clears the logs before the second run.
        std::vector<uint32_t> host_calls;
        for (uint32_t v : calls) {
            if (v != 0x80146C28) host_calls.push_back(v); // the glide comes before the entry
        }
        const auto host_selected = selected;
        const auto host_started = started;

        prepare();
        confines.clear();
        const uint32_t block = build_block(0);
        open_parent(kDeliveryFrame);
        // Values that the handler has worked out before these addresses and the entries expect in
        // registers: the block, the zone flags, the record and the side mask, which bit 0 of the
        // saved sector selects.
        ctx.r16 = at(block);
        ctx.r2 = at(me.u16(W::kFlagsA)), ctx.r3 = at(me.addr());
        ctx.r6 = at(c.saved_sector & 1 ? 0xC00 : 0x300);
        run(c.entry);
        expect_parent_returned(kDeliveryFrame);
        EXPECT_EQ(snapshot(me.addr(), M::kRecordSize), record);
        EXPECT_EQ(calls, host_calls);
        EXPECT_EQ(confines, host_confines);
        EXPECT_EQ(selected, host_selected);
        EXPECT_EQ(started, host_started);
    }
}

} // namespace

// The per-frame pose step (frames posed, repeats, skipped slots, the look-at
// argument and the mode byte), the look-at easing with its two mid-routine
// entries, and the joint copy into the records.
#include "game_code/ovl_d_frames.hpp"
#include "wrestler_kit.hpp"

GAME_DECL(80140BC0);
GAME_DECL(80140D18);
GAME_DECL(80140ED8);
GAME_DECL(80141248);
// Both addresses lie inside the look-at routine at 80140ED8, so they are started with run() on a
// hand-built frame and not through call().
GAME_DECL_IN(80141020, ovl_d);
GAME_DECL_IN(80141220, ovl_d);

namespace {

using namespace wrestler_test;
namespace LF = game_code::ovl_d_frames::look_at;

// The record is three words: pitch as a float at +0, yaw as a float at +4, and a last word at +8
// that the routine clears when look-at is off.
constexpr uint32_t kLookAt = 0x8015DD08;

class PoseStep : public WrestlerTest {};

TEST_F(PoseStep, FiveFramesOfAThreeFrameMotion) {
    for (const bool repeat : {false, true}) {
        SCOPED_TRACE(repeat ? "repeat" : "no repeat");
        // The size check below counts from 1, so the poses of the first pass must not carry over
        // into the second.
        poses.clear();
        Motion m;
        m.frames = 3, m.repeat = repeat ? 1 : 0;
        define_motion(7000, m);
        Wrestler w = enter(2);
        call(func_80140BC0, {w.addr(), 7000, 0x1FE}); // mode byte 0xFE: -2
        std::vector<int32_t> frames;
        for (int f = 0; f < 5; ++f) {
            call(func_80140D18, {});
            ASSERT_EQ(poses.size(), size_t(f + 1));
            frames.push_back(poses.back().frame);
        }
        // Without repeat the frame runs up to the count itself, 3, and stays there; with repeat
        // the fourth call is back at frame 0.
        EXPECT_EQ(frames, repeat ? std::vector<int32_t>({0, 1, 2, 0, 1}) : std::vector<int32_t>({0, 1, 2, 3, 3}));
        const Pose first = poses.front();
        EXPECT_EQ(first, (Pose{2, 7000, 0, w.addr(W::kPosX), 0, -2})) << "look-at off: no look-at record";
        EXPECT_EQ(poses.back().mode, repeat ? 0 : -2) << "a repeat restarts with mode word 0";
        // With repeat, five poses are one full round of three plus two, which leaves 3 - 2 = 1.
        EXPECT_EQ(w.s16(W::kFramesLeft), repeat ? 1 : 0);
    }
}

TEST_F(PoseStep, EmptySlotsAreSkippedInIndexOrder) {
    Motion m;
    m.frames = 10;
    define_motion(7000, m);
    // Slot 3 is entered before slot 1, so the ascending order checked below can't come from the
    // order of entry.
    for (int k : {3, 1}) call(func_80140BC0, {enter(k).addr(), 7000, 0});
    call(func_80140D18, {});
    ASSERT_EQ(poses.size(), 2u);
    EXPECT_EQ(poses[0].slot, 1);
    EXPECT_EQ(poses[1].slot, 3);
}

// Look-at with the overlay's factors: yaw = 0.01 per angle unit, steps of
// at most 8.0, clamps at +-67.5; pitch factor 0, steps of 4.0, clamps +-30.
class LookAt : public WrestlerTest {
protected:
    Wrestler r = Wrestler(nullptr, 0), t = Wrestler(nullptr, 1);
    uint32_t look = kLookAt;

    void SetUp() override {
        WrestlerTest::SetUp();
        f64(0x801579D0, 0.01), f64(0x801579D8, 8.0), f64(0x801579E0, -8.0);
        f64(0x801579E8, 67.5), f64(0x801579F0, -67.5);
        f64(0x801579F8, 0.0), f64(0x80157A00, 4.0), f64(0x80157A08, -4.0);
        f64(0x80157A10, 30.0), f64(0x80157A18, -30.0);
        r = enter(0);
        t = enter(1, 0.0f, 100.0f); // straight ahead along +z: heading 0
        r.set16(W::kFlagsC, 0x0100);
    }
    std::vector<float> yaws(int frames) {
        std::vector<float> out;
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(call(func_80140ED8, {0, look}), 1u);
            out.push_back(f32(look + 4));
        }
        return out;
    }
};

TEST_F(LookAt, YawEasesByBoundedSteps) {
    struct Case {
        int32_t facing;
        std::vector<float> yaws;
    };
    // The target is -facing * 0.01. For -2000 it is 20.0, reached as 8, 16 and then a last step of
    // only 4; for -500 it is 5.0, which is within one step, and the yaw then holds.
    for (const Case& c : {Case{-500, {5.0f, 5.0f}}, Case{-2000, {8.0f, 16.0f, 20.0f, 20.0f}},
                          Case{2000, {-8.0f, -16.0f, -20.0f}}, Case{-1000, {8.0f, 10.0f}}}) {
        f32(look + 4, 0.0f);
        r.facing(c.facing);
        EXPECT_EQ(yaws(int(c.yaws.size())), c.yaws) << c.facing;
    }
}

TEST_F(LookAt, YawClampsAndIsHeldAtZeroInSomeHeightClasses) {
    f64(0x801579D0, 0.1);
    // One step from 66.0 gives 74.0, which is past the limit and ends at 67.5.
    f32(look + 4, 66.0f);
    r.facing(-1000); // target 100.0
    EXPECT_EQ(yaws(1), std::vector<float>({67.5f}));
    // The 0x0040 flag is set in both passes. With motion 0 the yaw stays at 0.0 although the
    // target is still 100.0; motion 7387 is exempt and takes its normal step of 8.0.
    for (const int16_t motion : {0, 7387}) {
        f32(look + 4, 0.0f);
        r.set16(W::kFlagsA, 0x0040).set16(W::kMotion, uint16_t(motion));
        EXPECT_EQ(yaws(1), std::vector<float>({motion == 7387 ? 8.0f : 0.0f})) << motion;
    }
}

TEST_F(LookAt, PitchStepsTowardItsTargetAndClamps) {
    struct Case {
        float start;
        std::vector<float> pitches;
    };
    // With a factor of 0 the target is 0.0. The step comes before the clamp: 40.0 becomes 36.0 and
    // is cut to 30.0, and the next frame gives 26.0.
    for (const Case& c : {Case{10.0f, {6.0f, 2.0f, 0.0f}}, Case{40.0f, {30.0f, 26.0f}}, Case{-2.0f, {0.0f}},
                          Case{-36.0f, {-30.0f, -26.0f}}}) {
        f32(look, c.start);
        std::vector<float> seen;
        for (size_t i = 0; i < c.pitches.size(); ++i) {
            call(func_80140ED8, {0, look});
            seen.push_back(f32(look));
        }
        EXPECT_EQ(seen, c.pitches) << c.start;
    }
}

TEST_F(LookAt, OffZeroesTheRecordAndGivesNoLookAt) {
    r.set16(W::kFlagsC, 0);
    w32(look, 1), w32(look + 4, 2), w32(look + 8, 3);
    EXPECT_EQ(call(func_80140ED8, {0, look}), 0u);
    EXPECT_EQ(snapshot(look, 12), std::vector<uint8_t>(12, 0));
    r.set16(W::kFlagsC, 0x0100);
    w32(look + 8, 3);
    call(func_80140ED8, {0, look});
    EXPECT_EQ(w32(look + 8), 3u) << "the last word keeps its value while look-at is on";
}

// Both entries from a frame built as the parent leaves it equal the parent's
// run, and return through its epilogue.
TEST_F(LookAt, MidEntriesEqualTheParentsRun) {
    const uint32_t base = game_test::kStackTop - LF::kSize;
    // Sets up what the parent has in place at either entry: saved registers and return address in
    // their frame slots, the wrestler, the record and the opponent in registers 16 to 18, and the
    // new yaw in f0.
    auto build_frame = [&](float yaw) {
        reset_context();
        push_frame(LF::kSize);
        for (int i = 0; i < LF::kSaved; ++i) frame_word(int(LF::kS0) + 4 * i, 0xA0A0A000u + uint32_t(i));
        frame_word(int(LF::kRa), 0x80123456);
        reg(16, r.addr()), reg(17, look), reg(18, t.addr());
        ctx.f0.fl = yaw;
    };
    auto expect_epilogue = [&] {
        EXPECT_EQ(U32(ctx.r29), game_test::kStackTop);
        // Each slot was filled with its own value, so a register reloaded from the wrong slot
        // shows up, and so does one left at its live value.
        for (int i = 0; i < LF::kSaved; ++i) EXPECT_EQ(reg(16 + i), 0xA0A0A000u + uint32_t(i));
        EXPECT_EQ(reg(31), 0x80123456u);
    };
    // Yaw store: the parent's run leaves its offset record in the frame.
    r.facing(-2000);
    f32(look, 10.0f), f32(look + 4, 0.0f);
    call(func_80140ED8, {0, look});
    const std::vector<uint8_t> parent = snapshot(look, 12);
    const float yaw = f32(look + 4);
    EXPECT_NE(w32(base + LF::kOffset + 4), 0u) << "the distance to the opponent";
    // Pitch goes back to 10.0 because the entry still has to ease it to 6.0, as the parent did.
    // The -99.0 must be replaced by the yaw passed in f0, here 8.0.
    f32(look, 10.0f), f32(look + 4, -99.0f);
    build_frame(yaw);
    ASSERT_TRUE(run(func_80141020_ovl_d));
    EXPECT_EQ(v0(), 1u);
    EXPECT_EQ(snapshot(look, 12), parent);
    expect_epilogue();
    // Look-at off: the parent zeroes the first two words before the entry.
    r.set16(W::kFlagsC, 0);
    w32(look + 8, 7);
    call(func_80140ED8, {0, look});
    const std::vector<uint8_t> off = snapshot(look, 12);
    // The word is set again because the parent's run has cleared it; clearing it is what remains
    // for the entry to do.
    w32(look + 8, 7);
    build_frame(0.0f);
    ASSERT_TRUE(run(func_80141220_ovl_d));
    EXPECT_EQ(v0(), 0u);
    EXPECT_EQ(snapshot(look, 12), off);
    expect_epilogue();
}

class JointCopy : public WrestlerTest {};

TEST_F(JointCopy, EveryRecordGetsItsObjectsJoints) {
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t j = 0; j < 20; ++j) {
            const uint32_t joint = M::kJointData + M::kJointDataSize * k + M::kJointSize * j;
            for (uint32_t c = 0; c < 3; ++c) {
                // The values spell out object, joint and component: object 2, joint 7, component 1
                // is 2071. The second triple at +24 holds the same number negated, so the two
                // can't be mixed up unnoticed.
                f32(joint + 4 * c, float(1000 * k + 10 * j + c));
                f32(joint + 24 + 4 * c, float(-1000.0 * k - 10 * j - c));
            }
        }
    }
    enter(0), enter(1);
    Wrestler idle(rdram, 2);
    idle.set32(W::kJointBuffer, 0x80300000 + 2 * 320); // out of use, buffer set
    Wrestler never(rdram, 3);
    never.set32(W::kJointBuffer, 0); // never set up: no buffer to write
    ASSERT_TRUE(run(func_80141248));
    for (int k = 0; k < 4; ++k) {
        Wrestler w(rdram, k);
        SCOPED_TRACE(k);
        for (uint32_t j = 1; j <= 19; ++j) {
            EXPECT_EQ(w.f32(W::joint(int(j))), float(1000 * k + 10 * j));
            EXPECT_EQ(w.f32(W::joint(int(j)) + 8), float(1000 * k + 10 * j + 2));
            if (k == 3) continue;
            const uint32_t buffer = w.u32(W::kJointBuffer);
            EXPECT_EQ(f32(buffer + 16 * j + 4), float(-1000.0 * k - 10 * j - 1));
        }
        if (k != 3) EXPECT_EQ(f32(w.u32(W::kJointBuffer)), 0.0f) << "entry 0 is not written";
    }
}

} // namespace

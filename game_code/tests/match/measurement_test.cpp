// The move measurement pass: seventeen steps, reach and frames by posing a
// move's motion, the averaged and computed values, the flag pass, and the
// motion sounds held off while frames are posed.
#include "wrestler_kit.hpp"

// Checks one routine that measures a slot's moves, one mode per call, with the current mode kept
// in a word of game memory. SetUp fills the tables so that entry e of slot 1 has source index,
// value and motion offset e, which lets an expected number be followed back to its entry. The
// posing routine is replaced by one that logs its arguments and shifts the placement, so reach can
// be worked out by hand. Tests set the mode through step(), then read the result row, the pose log
// and the wrestler record.
GAME_DECL(800FA3BC);

namespace {

using namespace wrestler_test;

constexpr uint32_t kStep = 0x801524FC, kEntries = 0x801524D8, kRows = 0x80174F40, kSounds = 0x8009B184;

class Measurement : public WrestlerTest {
protected:
    // Built on a null pointer, so it must not be used before SetUp replaces it with the wrestler
    // entered in slot 1.
    Wrestler r = Wrestler(nullptr, 1);
    std::vector<uint16_t> sounds_while_posing;

    void SetUp() override {
        WrestlerTest::SetUp();
        r = enter(1);
        // Slot 1's entry e: source index e (so its motion is 8278 + e),
        // value e, striking joint 5; factor 0.5.
        for (uint32_t e = 0; e < 548; ++e) {
            w16(M::kSourceIndexes + M::kIndexTableSize + 2 * e, uint16_t(e));
            const uint32_t entry = M::kMoveTables + M::kMoveTableSize + 32 * e;
            w16(entry + 2, uint16_t(e)), w8(entry + 0x0D, 5);
        }
        for (uint32_t v = 0; v < 548; ++v) w16(M::kMotionBase + 2 * v, uint16_t(v));
        w8(M::kParamRows + 60 + 0x14, 3);
        f32(0x80154520 + 12, 0.5f);
        for (uint32_t m = 0; m < 17; ++m) w16(kEntries + 2 * m, uint16_t(100 + m));
        // Mode 14's word is a motion number, not an entry: 7200 would lie far beyond the 548
        // entries.
        w16(kEntries + 2 * 14, 7200);
        root_step = 2.0f;
        fake(0x80011CFC, [this](uint8_t*, zarnet_context* c) {
            // Sampled during the pose, because the step sets the word back to 1 before it returns
            // and a later look would miss the 0.
            sounds_while_posing.push_back(w16(kSounds));
            const uint32_t placement = U32(c->r7);
            poses.push_back({int32_t(U32(c->r4)), int32_t(U32(c->r5)), int32_t(U32(c->r6)), placement, 0, 0});
            // x grows by 2 per posed frame, so the final placement depends on the frame count:
            // four poses end at x 8.
            f32(placement, f32(placement) + root_step);
        });
    }
    // Entry e's motion: `frames` to pose, height class `height`.
    void motion_of_entry(uint32_t e, uint8_t frames, uint8_t height = 0, int offset = 0) {
        // The 30 does not decide how many frames are posed; byte 0x08 does.
        Motion m;
        m.frames = 30, m.height = height;
        m.bytes = {{0x08, frames}};
        define_motion(int16_t(8278 + e + uint32_t(offset)), m);
    }
    void joint(uint32_t j, float x, float z) {
        // The height of 50 must not count: the reach expected below is 6, the distance on the x
        // and z axes alone.
        const uint32_t at = M::kJointData + M::kJointDataSize + M::kJointSize * j;
        f32(at, x), f32(at + 4, 50.0f), f32(at + 8, z);
    }
    uint32_t step(int32_t mode) {
        w32(kStep, uint32_t(mode));
        return call(func_800FA3BC, {1});
    }
    // Slot 1's results start 120 bytes in. Modes 0 to 14 take 8 bytes each (15 x 8 = 120): a
    // float, then a 16-bit frame count at +4.
    uint32_t slot(int m) const { return kRows + 120 + 8 * uint32_t(m); }
};

TEST_F(Measurement, SeventeenStepsMakeAPass) {
    std::vector<uint32_t> results;
    w32(kStep, 0);
    for (int i = 0; i < 18; ++i) {
        results.push_back(call(func_800FA3BC, {1}));
        EXPECT_EQ(w16(kSounds), 1) << "motion sounds back on after each step";
        EXPECT_EQ(r.s16(W::kMotion), 6807);
        EXPECT_EQ(r.u16(W::kFlagsA), 0);
    }
    std::vector<uint32_t> expected(18, 0);
    expected[16] = 1;
    EXPECT_EQ(results, expected);
    EXPECT_EQ(w32(kStep), 1u) << "the eighteenth call measured mode 0 again";
    for (uint16_t s : sounds_while_posing) EXPECT_EQ(s, 0) << "no motion sounds while frames are posed";
}

TEST_F(Measurement, ReachIsTheDistanceFromThePlacementToTheStrikingJoint) {
    motion_of_entry(103, 4);
    joint(5, 8.0f, 6.0f);
    // Measuring starts at the origin whatever the wrestler's own position is; a start at (30, 40)
    // would give a different distance for the same joint.
    r.place(30.0f, 40.0f).facing(900);
    EXPECT_EQ(step(3), 0u);
    ASSERT_EQ(poses.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(poses[size_t(k)].frame, k);
        EXPECT_EQ(poses[size_t(k)].motion, 8278 + 103);
        EXPECT_EQ(poses[size_t(k)].slot, 1);
    }
    EXPECT_EQ(f32(slot(3)), 6.0f) << "placement moved from the origin to x 8 by the poses";
    EXPECT_EQ(w16(slot(3) + 4), 4);
    EXPECT_EQ(r.s16(W::kSelected), 103);
    // A motion byte of 0 is made 1 by the motion start: one frame posed.
    poses.clear();
    motion_of_entry(104, 0);
    joint(5, 2.0f, 10.0f);
    EXPECT_EQ(step(4), 0u);
    EXPECT_EQ(poses.size(), 1u);
    EXPECT_EQ(f32(slot(4)), 10.0f);
    EXPECT_EQ(w16(slot(4) + 4), 1);
}

TEST_F(Measurement, ModeFourteenPosesARawMotionWithTheEntryItHas) {
    call(func_800FA3BC, {1}); // any selection first: mode 0 selects entry 100
    Motion raw;
    raw.frames = 9, raw.bytes = {{0x08, 2}};
    define_motion(7200, raw);
    // Two poses bring the placement to x 4, so joint 5 of the entry still selected is 3 away.
    joint(5, 4.0f, 3.0f);
    poses.clear();
    EXPECT_EQ(step(14), 0u);
    ASSERT_EQ(poses.size(), 2u);
    EXPECT_EQ(poses[0].motion, 7200);
    EXPECT_EQ(r.s16(W::kSelected), 100) << "no entry selected in mode 14";
    EXPECT_EQ(f32(slot(14)), 3.0f);
}

TEST_F(Measurement, AveragedAndComputedValues) {
    // A source index of 0 takes an entry out of the average. SetUp gave these nine entries
    // non-zero ones, so the three used are put back one by one.
    for (uint32_t e = 256; e <= 264; ++e) w16(M::kSourceIndexes + M::kIndexTableSize + 2 * e, 0);
    const uint32_t used[3] = {256, 260, 264};
    const uint8_t frames[3] = {6, 9, 12};
    for (int i = 0; i < 3; ++i) {
        w16(M::kSourceIndexes + M::kIndexTableSize + 2 * used[i], uint16_t(used[i]));
        w16(M::kMoveTables + M::kMoveTableSize + 32 * used[i] + 2, uint16_t(10 * (i + 1)));
        motion_of_entry(used[i], frames[i]);
    }
    EXPECT_EQ(step(11), 0u);
    EXPECT_EQ(w16(slot(11) + 4), 9) << "(6 + 9 + 12) / 3";
    EXPECT_EQ(f32(slot(11)), 20.0f) << "(10 + 20 + 30) x 2 x 0.5 / 3";
    // None of them in the description: 0 and 0.0.
    for (uint32_t e : used) w16(M::kSourceIndexes + M::kIndexTableSize + 2 * e, 0);
    // Filled with junk first, so that the zeros below must have been written by the step.
    w32(slot(11), 0x7F7F7F7F), w16(slot(11) + 4, 0x7F7F);
    step(11);
    EXPECT_EQ(f32(slot(11)), 0.0f);
    EXPECT_EQ(w16(slot(11) + 4), 0);
    // Modes 12 and 13: one entry, its value computed.
    motion_of_entry(112, 7);
    EXPECT_EQ(step(12), 0u);
    // The same formula with a single entry: 112 x 2 x 0.5 / 1.
    EXPECT_EQ(f32(slot(12)), 112.0f);
    EXPECT_EQ(w16(slot(12) + 4), 7);
    EXPECT_TRUE(poses.empty()) << "no frames posed for computed values";
}

TEST_F(Measurement, FlagPassMarksEntriesWhoseMotionEndsOffTheFloor) {
    struct Case {
        int32_t mode;
        uint8_t height;
        uint32_t flagged;
    };
    for (const Case c : {Case{15, 1, 0x2000000}, Case{16, 2, 0}, Case{16, 7, 0x2000000}}) {
        const uint32_t e = uint32_t(100 + c.mode);
        const uint32_t flags = M::kMoveTables + M::kMoveTableSize + 32 * e + 0x1C;
        // Bit 4 is set beforehand to show that the pass adds its flag to the word and keeps what
        // was there.
        w32(flags, 0x10);
        // Offset 1 defines motion 8279 + e: the pass looks at the motion after the entry's first
        // one.
        motion_of_entry(e, 3, c.height, 1);
        EXPECT_EQ(step(c.mode), c.mode == 16 ? 1u : 0u);
        EXPECT_EQ(w32(flags), 0x10 | c.flagged) << c.mode << " height " << int(c.height);
    }
}

} // namespace

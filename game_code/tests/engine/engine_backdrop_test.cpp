// The resident backdrop scene's per-frame updates (spring, set B's side
// choice and blink, set C's fade), the strand meshes (pull patterns,
// contacts, their swing back, the fixed list) and the seams into the far
// code, over fakes of the node, matrix and camera services.
#include <cmath>
#include <deque>
#include <vector>

#include "game_code/scene_variants.hpp"
#include "game_code/slot_layout.hpp"
#include "game_test_kit.hpp"

GAME_DECL(8001D280);
GAME_DECL(8001D2F0);
GAME_DECL(8001DF48);
GAME_DECL(8001E93C);
GAME_DECL(8001E5E4);
GAME_DECL(8001E6E8);
GAME_DECL(8001E6FC);
GAME_DECL(8001DFF8);
GAME_DECL(80022450);
GAME_DECL(8001EE64);
GAME_DECL(8001F274);
GAME_DECL(8001F538);
GAME_DECL(8001F4FC);
GAME_DECL(8001F6AC);
GAME_DECL(80020104);
GAME_DECL(800205CC);
GAME_DECL(8002065C);
GAME_DECL(800205B8);

namespace {

using namespace game_test;
using namespace game_code::scene_variants;
namespace sr = game_code::scene_variants::strand_record;

constexpr uint32_t kTreeUpdate = 0x80002568, kEye = 0x8000E560, kTarget = 0x8000E588;
// The pointer word is filled with kWork in the spring test, so the jump made through it lands at
// kWork + 0x1BA68, where that test puts its fake.
constexpr uint32_t kWorkPointer = 0x800559F0, kWork = 0x80400000;

// Replaces the tree update and the two camera getters, so each test sets the camera by writing
// host arrays and reads the results back from guest memory.
class BackdropTest : public GameCodeTest {
protected:
    // The fakes hold pointers to these arrays, so a value written here in the middle of a test is
    // what the next call of the code reads.
    float eye[3] = {0, 0, 0}, target[3] = {0, 0, 0};
    void SetUp() override {
        GameCodeTest::SetUp();
        fake(kTreeUpdate);
        // The inner lambda captures the pointer, not the three floats. It treats r4, r5 and r6 as
        // neighbouring registers, each holding the guest address that receives one coordinate.
        auto copy = [](const float* v) {
            return [v](uint8_t* r, zarnet_context* c) {
                for (int i = 0; i < 3; ++i) zarnet_mem::write_f32(r, (&c->r4)[i], v[i]);
            };
        };
        fake(kEye, copy(eye));
        fake(kTarget, copy(target));
    }
    bool hidden(uint32_t node) const { return (w8(node + kNodeFlags) & kHidden) != 0; }
};

// ---- spring ----

TEST_F(BackdropTest, SpringSwingsBackSmallerUntilItRests) {
    // With argument 5 the start call picks this amplitude. The current value becomes 8 * 0.5 = 4
    // and the velocity 4 * 0.25 = 1, as checked below.
    f32(kAmplitudes + 8, 8.0f);
    f64(kStartFactor, 0.5);
    f64(kStartVelocity, 0.25);
    f64(kCloseness, 0.5);
    f64(kReversal, 0.5);
    f64(kVelocityFactor, 0.25);
    w32(kWorkPointer, kWork);
    int far_steps = 0;
    // The spring step leaves for this address with its frame still open, so the fake has to give
    // the 32 bytes back itself before control returns to the harness.
    fake(kWork + 0x1BA68, [&](uint8_t* r, zarnet_context* c) {
        ++far_steps;
        // Entered with the spring step's 32-byte frame open, ra saved in it.
        EXPECT_EQ(U32(c->r29), kStackTop - 32);
        EXPECT_EQ(zarnet_mem::read_u32(r, c->r29 + 0x14), kReturnAddress);
        c->r29 += 32;
    });
    call(func_8001D280, {5});
    EXPECT_EQ(f32(kSpringCurrent), 4.0f);
    EXPECT_EQ(f32(kSpringVelocity), 1.0f);
    std::vector<float> currents, targets;
    // The cap of 40 ends the loop if the spring never rests, and the i == 0 clause guarantees one
    // step whatever the target holds at the start.
    for (int i = 0; i < 40 && (i == 0 || f32(kSpringTarget) != 0.0f); ++i) {
        // A step that finds the value within 0.5 of its target reverses instead of moving, which
        // is why 8, -4, 2 and -1 appear twice. After the first 8 the target is -4 and the velocity
        // (-4 - 8) * 0.25 = -3, giving 5, 2, -1, -4. At 0.125 the target 0.5 is only 0.375 away,
        // so the spring reverses to -0.25 and rests at 0 without reaching 0.5.
        call(func_8001D2F0, {});
        currents.push_back(f32(kSpringCurrent));
        targets.push_back(f32(kSpringTarget));
        EXPECT_EQ(f32(node_a(0) + kNodeMatrix + 0x34), currents.back()) << "the translation row's y";
    }
    // Targets 8, -4, 2, -1, 0.5, then -0.25 is below the closeness: rest.
    const std::vector<float> expected = {5, 6, 7, 8, 8, 5, 2, -1, -4, -4, -2.5f, -1, 0.5f, 2, 2, 1.25f, 0.5f, -0.25f,
                                         -1, -1, -0.625f, -0.25f, 0.125f, 0};
    // Exact comparison works because the inputs and each intermediate value are sums of powers of
    // two, which a float holds without rounding.
    EXPECT_EQ(currents, expected);
    EXPECT_EQ(targets.back(), 0.0f);
    EXPECT_EQ(f32(kSpringVelocity), 0.0f);
    // The far step has to run on each spring step, including the reversals and the one that comes
    // to rest.
    EXPECT_EQ(far_steps, int(currents.size()));
    EXPECT_EQ(calls_to(kTreeUpdate).back().a0, node_a(0));

    // Amplitude 0 rests at the first step.
    call(func_8001D280, {0});
    call(func_8001D2F0, {});
    EXPECT_EQ(f32(kSpringCurrent), 0.0f);
    EXPECT_EQ(f32(kSpringTarget), 0.0f);
}

// ---- set B ----

TEST_F(BackdropTest, SetBBlinksBetweenItsListsForAFixedTime) {
    // Each list gets its own number, so a node that takes the wrong entry or the wrong set shows
    // up. The single lists end in 0xFF, which lets one base value serve both checks below.
    for (uint32_t k = 0; k < 4; ++k) {
        w32(kListsB1 + 4 * k, 0x100 + k);
        w32(kListsB2 + 4 * k, 0x200 + k);
    }
    w32(kSingleB1, 0x1FF);
    w32(kSingleB2, 0x2FF);
    w16(kVariant, 4); // no side choice
    struct Case {
        bool flag;
        uint32_t start, now;
        bool first_lists, flag_after;
    };
    // Elapsed time decides the lists: 0 shows the first set, 12 the second, 179 the first again,
    // and 180 ends the blink and clears the flag. In the last case the start lies one retrace
    // ahead of the clock, which has to count as expired and not as a blink just begun.
    for (const Case& c : {Case{false, 0, 0, false, false}, Case{true, 1000, 1000, true, true},
                          Case{true, 1000, 1012, false, true}, Case{true, 1000, 1179, true, true},
                          Case{true, 1000, 1180, false, false}, Case{true, 1001, 1000, false, false}}) {
        w16(kBlinkFlag, c.flag ? 1 : 0);
        w32(kBlinkStart, c.start);
        w32(kRetraceCount, c.now);
        call(func_8001DF48, {});
        const uint32_t base = c.first_lists ? 0x100 : 0x200;
        // Nodes 1 to 4 each take their own entry of the chosen set, while nodes 5 to 8 share its
        // single list.
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(w32(node_b(1 + k) + kNodeList), base + k) << c.now;
        for (uint32_t k = 5; k <= 8; ++k) EXPECT_EQ(w32(node_b(k) + kNodeList), base + 0xFF) << c.now;
        EXPECT_EQ(w16(kBlinkFlag) != 0, c.flag_after) << c.now;
    }
}

TEST_F(BackdropTest, SetBShowsTheCornerNodesTowardTheCamera) {
    f64(kEyeLimitX, 100.0);
    f64(kEyeLimitZ, 100.0);
    struct Case {
        float x, z;
        std::vector<uint32_t> shown;
    };
    // Each sign of x and z has its own node: +x shows 7, -x shows 5, +z shows 6 and -z shows 8.
    // The z = 100 case sits exactly on the limit and still counts, 99 does not, and a corner
    // position shows two nodes at once.
    for (const Case& c : {Case{150, 0, {7}}, Case{-150, 0, {5}}, Case{0, 100, {6}}, Case{0, -150, {8}},
                          Case{150, -150, {7, 8}}, Case{50, 99, {}}}) {
        eye[0] = c.x;
        eye[2] = c.z;
        call(func_8001DF48, {});
        // Nodes are gathered in rising order, so the expected lists above must be written in
        // rising order too.
        std::vector<uint32_t> shown;
        for (uint32_t k = 5; k <= 8; ++k) {
            if (!hidden(node_b(k))) shown.push_back(k);
        }
        EXPECT_EQ(shown, c.shown) << c.x << "," << c.z;
    }
    // Nothing changes while node 0 is hidden or in variant 4.
    for (uint32_t k = 5; k <= 8; ++k) w8(node_b(k) + kNodeFlags, 0);
    // At x = 150 a working side choice would hide nodes 5, 6 and 8, as the first case showed.
    // Their flags were just cleared, so any such change would be seen.
    eye[0] = 150;
    w8(node_b(0) + kNodeFlags, kHidden);
    call(func_8001DF48, {});
    // Node 0 is shown again before the variant changes, so that variant 4 alone has to stop the
    // side choice.
    w8(node_b(0) + kNodeFlags, 0);
    w16(kVariant, 4);
    call(func_8001DF48, {});
    for (uint32_t k = 5; k <= 8; ++k) EXPECT_FALSE(hidden(node_b(k)));
    // Skipping the side choice must not skip the tree update: the last one recorded is still for
    // node 0 of the set.
    EXPECT_EQ(calls_to(kTreeUpdate).back().a0, node_b(0));
}

// ---- set C ----

TEST_F(BackdropTest, SetCFadesWithTheViewAngleAndFacesTheCamera) {
    // Answers for the angle service, handed out in order. A fade that gets as far as the angles
    // takes two, so two must be queued first: front() on an empty deque is undefined.
    std::deque<float> angles;
    fake(0x80004228, [&](uint8_t*, zarnet_context* c) {
        c->f0.fl = angles.front();
        angles.pop_front();
    });
    // Keeps the direction passed to each align call. Three floats arrive as raw bits in r5 to r7,
    // and the fourth argument kept here lies on the stack at sp + 16.
    std::vector<std::array<float, 4>> aligns;
    fake(0x80030A90, [&](uint8_t* r, zarnet_context* c) {
        aligns.push_back({game_code::bits_to_float(U32(c->r5)), game_code::bits_to_float(U32(c->r6)),
                          game_code::bits_to_float(U32(c->r7)), zarnet_mem::read_f32(r, c->r29 + 16)});
    });
    w32(kPresenceC, 1);
    f64(kFadeRange, 1.5);
    f64(kFadeScale, 1.0);
    f64(kUnsignedBound, 2147483648.0);
    for (uint32_t k = 0; k < 12; ++k) f32(kHeightsC + 4 * k, float(10 * k));
    eye[0] = 3;
    eye[1] = 20;
    eye[2] = -4;
    target[1] = 30;
    struct Case {
        double alpha_scale;
        uint32_t word;
    };
    // The alpha is the low byte of the scaled fade converted to an unsigned integer: 456 is 0x1C8,
    // so 0xC8 remains. The second scale exceeds 2^31, beyond a signed conversion, and has to take
    // the path through kUnsignedBound to give 0x34.
    for (const Case& c : {Case{456.0, 0xC8}, Case{2147483648.0 + 0x1234, 0x34}}) {
        f64(kFadeAlpha, c.alpha_scale);
        angles = {1.0f, 0.5f}; // r = 1.5 - 0.5 = 1, q = 1
        aligns.clear();
        call(func_8001E93C, {});
        // A set-primitive-colour command. Its second word holds red, green, blue and alpha, so the
        // expected values mean black with the computed alpha.
        EXPECT_EQ(w32(kSharedListC), 0xFA000000u);
        EXPECT_EQ(w32(kSharedListC + 4), c.word);
        ASSERT_EQ(aligns.size(), 12u);
        for (uint32_t k = 0; k < 12; ++k) {
            EXPECT_EQ(w8(node_c(k) + kNodeFlags), 5);
            // The last three floats are the vector from the eye at (3, 20, -4) to the node at (0,
            // 10k, 0). For k = 0 that is -3, -20 and 4.
            EXPECT_EQ(aligns[k], (std::array<float, 4>{0.0f, -3.0f, float(10 * k) - 20.0f, 4.0f}));
            EXPECT_EQ(f32(node_c(k) + kNodeMatrix + 0x34), float(10 * k));
        }
    }
    // Hidden: looking from below, outside the angle range, or in variant 2.
    auto all_hidden = [&] {
        for (uint32_t k = 0; k < 12; ++k) {
            if (!hidden(node_c(k))) return false;
        }
        return true;
    };
    angles = {1.0f, -1.0f}; // r = 1.5 - 2 < 0
    call(func_8001E93C, {});
    EXPECT_TRUE(all_hidden());
    // The flags return to the visible value before each case, otherwise nodes left hidden by the
    // case before would make the next check pass by themselves.
    for (uint32_t k = 0; k < 12; ++k) w8(node_c(k) + kNodeFlags, 5);
    // Eye and target now share height 20. No angles are queued for this call, so the nodes have to
    // be hidden before the angle service is asked.
    target[1] = 20;
    call(func_8001E93C, {});
    EXPECT_TRUE(all_hidden());
    for (uint32_t k = 0; k < 12; ++k) w8(node_c(k) + kNodeFlags, 5);
    w16(kVariant, 2);
    call(func_8001E93C, {});
    EXPECT_TRUE(all_hidden());
}

TEST_F(BackdropTest, ShowAndHideSwitches) {
    w16(kCountA, 3);
    w16(kVariant, 3);
    // Entry 3 of a halfword table, matching the variant set above. 0xFFF9 has to come back
    // sign-extended as -7 from the last call of this test.
    w16(kVariantValues + 6, 0xFFF9);
    call(func_8001E5E4, {0x10000}); // low half 0: hide
    for (uint32_t k = 0; k < 9; ++k) EXPECT_TRUE(hidden(node_b(k))) << k;
    for (uint32_t k = 0; k < 3; ++k) EXPECT_TRUE(hidden(node_a(k))) << k;
    EXPECT_FALSE(hidden(node_a(3))) << "beyond the node count";
    for (uint32_t k = 0; k < 4; ++k) EXPECT_TRUE(hidden(side_node(k))) << k;
    // Two separate getters report the switch, and both have to follow each change of it.
    EXPECT_EQ(call(func_8001E6E8, {}), 0);
    EXPECT_EQ(call(func_800205B8, {}), 0);
    call(func_8001E5E4, {1});
    for (uint32_t k = 0; k < 4; ++k) EXPECT_FALSE(hidden(side_node(k))) << k;
    EXPECT_FALSE(hidden(node_b(8)));
    EXPECT_EQ(call(func_8001E6E8, {}), 1);
    EXPECT_EQ(call(func_800205B8, {}), 1);
    EXPECT_EQ(call(func_8001E6FC, {}), -7);
}

// ---- strands ----

class StrandTest : public BackdropTest {
protected:
    // Sides map to blocks 2, 0, 3 and 1, so code that used the side number as the block would
    // write to the wrong records. The 480 sentinel bytes cover twelve records of 40 bytes. Tests
    // also call this again midway to restore the sentinels.
    void SetUp() override {
        BackdropTest::SetUp();
        const uint8_t blocks[4] = {2, 0, 3, 1};
        for (uint32_t k = 0; k < 4; ++k) w8(kBlockOfSide + k, blocks[k]);
        // A sentinel in every record so untouched fields show.
        for (uint32_t a = kStrands; a < kStrands + 480; a += 4) w32(a, 0x7F7F7F7F);
    }
    // A host copy of one strand record, compared field by field with exact float equality. It
    // leaves out the words at 0x10 and 0x1C, which the pull test checks separately.
    struct Record {
        int16_t stage, countdown;
        float position, height, depth, target_height, target_depth, height_step, depth_step;
        bool operator==(const Record&) const = default;
    };
    Record record(uint32_t b, uint32_t j) const {
        const uint32_t r = strand(b, j);
        return {int16_t(w16(r + sr::kStage)), int16_t(w16(r + sr::kCountdown)), f32(r + sr::kPosition),
                f32(r + sr::kHeight), f32(r + sr::kDepth), f32(r + sr::kTargetHeight), f32(r + sr::kTargetDepth),
                f32(r + sr::kHeightStep), f32(r + sr::kDepthStep)};
    }
    // The steps are multiplied by 1 / frames and not divided by frames, because the two can round
    // differently in the last bit and the comparison is exact. For pattern 1 the height step is
    // (-10 + 5) * (1 / 6).
    static Record pulled(int16_t pattern, int16_t frames, float pos, float h, float th, float d, float td) {
        const float reciprocal = 1.0f / float(frames);
        return {pattern, frames, pos, h, d, th, td, (th - h) * reciprocal, (td - d) * reciprocal};
    }
};

TEST_F(StrandTest, PullPatternsSetTheirRecordsExactly) {
    // Start and target stand side by side here, height first and then depth, unlike in Record. In
    // each row of the table the start is half the target.
    struct Touch {
        uint32_t block, strand;
        float pos, h, th, d, td;
    };
    struct Case {
        int32_t pattern;
        int16_t frames;
        std::vector<Touch> touched;
    };
    // Side 2 reaches block 3 (no negation): the value 200 is clamped to 180.
    const std::vector<Case> cases = {
        {1, 6, {{3, 2, 180, -5, -10, 0, 0}}},
        {2, 12, {{3, 1, 180, -5, -10, 0, 0}, {3, 2, 180, 5, 10, 0, 0}}},
        {3, 12, {{3, 0, 180, 5, 10, 0, 0}}},
        {4, 10, {{3, 1, 180, -7.5f, -15, 0, 0}, {3, 2, 180, 7.5f, 15, 0, 0}}},
        {5, 10, {{3, 0, 180, -7.5f, -15, 0, 0}, {3, 1, 180, 7.5f, 15, 0, 0}}},
        {6, 12, {{3, 0, 180, 0, 0, 10, 20}, {3, 1, 180, 0, 0, 20, 40}, {3, 2, 180, 0, 0, 30, 60}}},
        {7, 7, {{3, 0, 180, 0, 0, 10, 20}, {3, 1, 180, -1.5f, -3, 20, 40}, {3, 2, 180, -1.5f, -3, 32.5f, 65}}},
        {8, 6, {{3, 0, 180, 5, 10, 0, 0}, {3, 1, 180, 5, 10, 0, 0}, {3, 2, 180, 5, 10, 0, 0}}},
        {9, 4, {{3, 0, -220, -2.5f, -5, 5, 10}, {3, 1, -220, -2.5f, -5, 5, 10}, {3, 2, -220, -2.5f, -5, 5, 10},
                {2, 0, 220, -2.5f, -5, 5, 10}, {2, 1, 220, -2.5f, -5, 5, 10}, {2, 2, 220, -2.5f, -5, 5, 10}}},
        {12, 12, {{3, 0, 180, 0, 0, -10, -20}, {3, 1, 180, 0, 0, -20, -40}, {3, 2, 180, 0, 0, -30, -60}}},
    };
    for (const Case& c : cases) {
        // Restores the sentinels, so that writes made by the pattern before are not mistaken for
        // writes of this one.
        SetUp();
        call(func_8001F6AC, {uint32_t(c.pattern), 2, game_code::float_to_bits(200.0f)});
        uint32_t touched = 0;
        for (const Touch& t : c.touched) {
            EXPECT_EQ(record(t.block, t.strand),
                      pulled(int16_t(c.pattern), c.frames, t.pos, t.h, t.th, t.d, t.td))
                << "pattern " << c.pattern << " block " << t.block << " strand " << t.strand;
            // These two words must keep the sentinel even in a record that the pattern fills.
            EXPECT_EQ(w32(strand(t.block, t.strand) + 0x10), 0x7F7F7F7Fu);
            EXPECT_EQ(w32(strand(t.block, t.strand) + 0x1C), 0x7F7F7F7Fu);
            ++touched;
        }
        // Counts the records whose position is still the sentinel. Together with the touched ones
        // they must make twelve, which catches a pattern that spills into another block.
        uint32_t sentinels = 0;
        for (uint32_t b = 0; b < 4; ++b) {
            for (uint32_t j = 0; j < 3; ++j) sentinels += w32(strand(b, j) + sr::kPosition) == 0x7F7F7F7F;
        }
        EXPECT_EQ(sentinels, 12 - touched) << "pattern " << c.pattern << " touches only its records";
    }
    // Pattern 10 moves all twelve; 11 clears the block; 0 and 13 do nothing.
    SetUp();
    // Pattern 10 takes no notice of the value 50: position is 0 in each of the twelve records, and
    // height runs from 3 to 6 in 4 frames.
    call(func_8001F6AC, {10, 2, game_code::float_to_bits(50.0f)});
    for (uint32_t b = 0; b < 4; ++b) {
        for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(record(b, j), pulled(10, 4, 0, 3, 6, 0, 0));
    }
    call(func_8001F6AC, {11, 2, 0});
    // A cleared record has stage 0 as well, so the number 11 is not left behind as a stage. Block
    // 2 keeps its pull from pattern 10.
    for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(record(3, j), (Record{}));
    EXPECT_EQ(record(2, 0), pulled(10, 4, 0, 3, 6, 0, 0));
    SetUp();
    call(func_8001F6AC, {0, 2, 0});
    call(func_8001F6AC, {13, 2, 0});
    for (uint32_t a = kStrands; a < kStrands + 480; a += 4) ASSERT_EQ(w32(a), 0x7F7F7F7Fu);
    // Blocks 0 and 1 negate the value before the clamp: side 1 is block 0.
    call(func_8001F6AC, {3, 1, game_code::float_to_bits(-500.0f)});
    // -500 is negated to 500 and then clamped to 180. The next call, with 20, shows the negation
    // alone.
    EXPECT_EQ(record(0, 0).position, 180.0f);
    call(func_8001F6AC, {3, 1, game_code::float_to_bits(20.0f)});
    EXPECT_EQ(record(0, 0).position, -20.0f);
}

TEST_F(StrandTest, ContactsBecomeDeflectionsInTheSideFrame) {
    struct Deflection {
        uint32_t side, strand, tag, frames;
        float position, depth, height;
        bool operator==(const Deflection&) const = default;
    };
    std::vector<Deflection> seen;
    // Stands in for the deflection routine to record its arguments: four in registers and three
    // floats on the stack. The next test runs the real routine.
    fake(0x8001F538, [&](uint8_t* r, zarnet_context* c) {
        seen.push_back({U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7), zarnet_mem::read_f32(r, c->r29 + 16),
                        zarnet_mem::read_f32(r, c->r29 + 20), zarnet_mem::read_f32(r, c->r29 + 24)});
    });
    f64(0x8004ABF0, 0.5);
    w8(kJointBytes + 1, 4);
    w8(kJointBytes + 2, 6);
    w8(kJointBytes + 5, 9);
    auto joint_at = [&](uint32_t owner, uint32_t j, float x, float y, float z) {
        const uint32_t a = game_code::slots::joint(owner, j) + game_code::slots::joint_record::kWorldCentre;
        f32(a, x);
        f32(a + 4, y);
        f32(a + 8, z);
    };
    joint_at(1, 4, 10, 20, 30);
    joint_at(1, 6, 20, 40, 50);
    joint_at(2, 9, 7, 8, 9);
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t j = 0; j < 3; ++j) {
            // An owner of 0xFFFF with selector 0 is an empty contact, so only those registered
            // below can produce deflections.
            w16(contact(k, j), 0xFFFF);
            w16(contact(k, j) + 2, 0);
        }
    }
    call(func_8001F4FC, {1, 3, 0, 1}); // midpoint of joints 6 and 4
    call(func_8001F4FC, {2, 5, 1, 0});
    call(func_8001F4FC, {2, 5, 2, 2});
    call(func_8001F4FC, {2, 5, 3, 0});
    call(func_8001F4FC, {0xFFFF, 5, 3, 1}); // no owner
    call(func_8001F4FC, {2, 0, 3, 2});      // no selector
    call(func_8001F274, {});
    // The midpoint is (15, 30, 40) and joint 9 lies at (7, 8, 9). Sides 0 and 2 take x as position
    // and z as depth, sides 1 and 3 the other way round, and sides 2 and 3 negate the depth.
    // Heights arrive 2 lower: 30 becomes 28 and 8 becomes 6. Strands 1 and 2 of side 3 are absent,
    // having no owner or no selector.
    EXPECT_EQ(seen, (std::vector<Deflection>{{0, 1, 0, 6, 15, 40, 28},
                                             {1, 0, 0, 6, 9, 7, 6},
                                             {2, 2, 0, 6, 7, -9, 6},
                                             {3, 0, 0, 6, 9, -7, 6}}));
}

TEST_F(StrandTest, DeflectionSetsTargetsAndStepsAndTheFrameStepRestsIt) {
    f64(0x8004ABF8, 1.0);  // pull scale
    f64(0x8004AC00, 0.5);  // target factor
    f64(0x8004AC40, 0.5);  // reversal
    f64(0x8004AC48, 1.0);  // rest threshold
    f64(0x8004AC50, 0.25); // step factor
    w8(kBaseHeights + 1, 10);
    stack_float(16, 0);
    // Side 0 reaches block 2: position kept, clamped.
    reset_context();
    arg(0, 0);
    arg(1, 1);
    arg(2, 3);
    arg(3, 4);
    stack_float(16, 300.0f);
    stack_float(20, 238.0f);
    stack_float(24, 18.0f);
    ASSERT_TRUE(run(func_8001F538));
    // Position 300 is clamped to 180. Height is 18 less the strand's base of 10, so 8, and depth
    // also comes out as 8 from 238. Targets are -0.5 * 8 = -4, and the steps (-4 - 8) / 4 = -3.
    EXPECT_EQ(record(2, 1), (Record{3, 4, 180, 8, 8, -4, -4, -3, -3}));
    call(func_8001F538, {0, 1, 0, 0}, {game_code::float_to_bits(-300.0f), game_code::float_to_bits(230.0f), 0});
    EXPECT_EQ(record(2, 1), (Record{0, 0, -180, -10, 0, 0, 0, 0, 0})) << "no frames: no targets or steps";

    // The frame step: 4 frames toward -4, then a smaller swing back, then rest.
    fake(0x8001F274);
    fake(0x8001EC10);
    // Starts the strand again at 8 with target -4 and step -3, since the call before left it
    // without targets or steps.
    call(func_8001F538, {0, 1, 3, 4}, {0, game_code::float_to_bits(238.0f), game_code::float_to_bits(18.0f)});
    std::vector<float> heights;
    for (int i = 0; i < 8; ++i) {
        call(func_80020104, {});
        heights.push_back(record(2, 1).height);
    }
    // 5, 2, -1, -4; the countdown runs out: target 2, step (2 + 4) / 4 = 1.5,
    // countdown 6 again.
    EXPECT_EQ(heights, (std::vector<float>{5, 2, -1, -4, -2.5f, -1, 0.5f, 2}));
    // The countdown was renewed to 6 for the swing back, and four of those frames have passed.
    EXPECT_EQ(record(2, 1).countdown, 2);
    for (int i = 0; i < 12; ++i) call(func_80020104, {});
    // The countdown is compared with itself, so whatever is left in it is accepted; the other
    // fields have to be 0.
    EXPECT_EQ(record(2, 1), (Record{0, record(2, 1).countdown, 0, 0, 0, 0, 0, 0, 0})) << "at rest, stage 0";
    ASSERT_GE(calls_to(0x8001EC10).size(), 4u);
    EXPECT_EQ(calls_to(0x8001EC10)[3].a1, 3u);
}

TEST_F(StrandTest, FixedListWordsAndVisibility) {
    const uint32_t list = 0x80200000;
    for (bool two_cycle : {false, true}) {
        // This switch changes two commands of the list: the colour combiner and the cycle type.
        w16(0x8003FDB2, two_cycle ? 1 : 0);
        call(func_8001EE64, {list});
        const std::vector<DlCommand> expected = {
            {0xD9FFF9FF, 0},
            {0xE200001C, 0x0F0A4000},
            two_cycle ? DlCommand{0xFC45FEA3, 0xF00FF83F} : DlCommand{0xFC45FE8B, 0xFFFFF9FC},
            {0xE3000A01, two_cycle ? 0x00100000u : 0u},
            {0x0604061C, 0x00061C1E},
            {0x06000218, 0x0002181A},
            {0x060C0E24, 0x000E2426},
            {0x06080A20, 0x000A2022},
            {0x0614162C, 0x00162C2E},
            {0x06101228, 0x0012282A},
            {0xE7000000, 0},
            {0xD9FFFFFF, 0x00000400},
            {0xDF000000, 0}};
        // Thirteen commands of 8 bytes. The list turns culling off, draws twelve triangles over 24
        // vertices and turns back-face culling on again. It loads no vertices itself, so they must
        // already be in the vertex buffer when it runs.
        EXPECT_EQ(read_display_list(rdram, list, list + 13 * 8), expected);
    }
    std::vector<uint32_t> firsts;
    // Answers by the second address: 0x10000 for entry 1, 1 for entry 2 and 0 for the others.
    // Entry 1 must still count as not visible, because just the low 16 bits of the answer matter.
    fake(0x8000244C, [&](uint8_t*, zarnet_context* c) {
        firsts.push_back(U32(c->r4));
        c->r2 = U32(c->r5) == 0x80047B90 + 12 ? 0x10000 : (U32(c->r5) == 0x80047B90 + 24 ? 1 : 0);
    });
    call(func_800205CC, {});
    EXPECT_EQ(firsts, (std::vector<uint32_t>{0x80047BC0, 0x80047BCC, 0x80047BD8, 0x80047BE4}));
    // Arguments 4 to 7 have to answer for entries 0 to 3, and a visible entry gives 5, not 1.
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(call(func_8002065C, {k + 4}), k == 2 ? 5 : 0) << k;
}

// ---- seams ----

TEST_F(BackdropTest, SeamsLeaveWithTheRegistersAsTheyStand) {
    load_section(game_code::Section::main_1050);
    uint32_t v0_seen = 0;
    int back = 0;
    // The place the code goes on to when it leaves. Counting arrivals shows that each of the five
    // cases got there once.
    fake(0x80123778, [&](uint8_t*, zarnet_context* c) {
        v0_seen = U32(c->r2);
        ++back;
    });
    // Kinds 20, 23 and 24 have values of their own, two of them sharing one; 21, which lies
    // between them, falls to the default 226 just as 0 does.
    for (auto [kind, v0] : {std::pair{20u, 12899u}, {23u, 12825u}, {24u, 12825u}, {21u, 226u}, {0u, 226u}}) {
        reset_context();
        reg(18, 0x80210000);
        reg(3, 5);
        w8(0x80210000 + 0x2E4, uint8_t(kind));
        const Registers before = Registers::of(ctx);
        ASSERT_TRUE(run(func_8001DFF8));
        EXPECT_EQ(v0_seen, v0) << kind;
        Registers after = Registers::of(ctx);
        // v0 carries the result and may change, so it is set back before the comparison. Any other
        // register that differs is reported.
        after.r[2] = before.r[2];
        EXPECT_EQ(before.diff(after), "") << kind;
    }
    EXPECT_EQ(back, 5);

    // The routine jumps through this word, so pointing it at a fake shows whether the four
    // arguments arrive untouched, 0xFFFFFFFF included.
    w32(0x80089018, 0x80388000);
    RecordedCall seen{};
    fake(0x80388000, [&](uint8_t*, zarnet_context* c) { seen = {0, U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7)}; });
    call(func_80022450, {1, 2, 0xFFFFFFFF, 4});
    EXPECT_EQ(std::make_tuple(seen.a0, seen.a1, seen.a2, seen.a3), std::make_tuple(1u, 2u, 0xFFFFFFFFu, 4u));
}

} // namespace

// The object pose update: joint entries of every form at any byte offset,
// interpolation and blending with their wrap limits, the per-frame update's
// order of decoding, streaming and events, root travel and world points,
// and the bounds of a part's vertex list.
#include <vector>

#include "game_code/motion_layout.hpp"
#include "game_code/slot_layout.hpp"
#include "game_test_kit.hpp"
#include "kit/float_math_constants.hpp"

// Checks how packed key poses become joint rotations, translations, matrices and world points.
// PoseUpdate lays out one slot's tables and buffers and calls the lower routines directly.
// PoseFrames replaces most of those routines with ones that log their names, so the per-frame
// update can be judged by the steps it takes and their order. Results depend on values kept
// between calls, such as the shared previous absolute translation and the slot's last file and
// frame, so tests set these up or run updates in sequence.
GAME_DECL(80011190);
GAME_DECL(80011B84);
GAME_DECL(80011CFC);
GAME_DECL(800129C4);
GAME_DECL(80012648);
GAME_DECL(80012F90);
GAME_DECL(80013034);
GAME_DECL(8001366C);

namespace {

using namespace game_test;
using namespace game_code::motion;
namespace slots = game_code::slots;
namespace jr = game_code::slots::joint_record;

constexpr uint32_t kEntries = 0x80300000, kBuffer = 0x80301000, kPlacement = 0x80302000, kOverride = 0x80302100;
constexpr uint32_t kPreviousAbsolute = 0x800704B0;

uint32_t bits(float f) { return game_code::float_to_bits(f); }

// Joint entries written byte by byte.
struct Entry {
    std::vector<uint8_t> bytes;
    // Three ten-bit angles, x lowest, with the top two bits giving the form: 00 for rotation only,
    // 10 for an absolute translation and 11 for a delta. Values above 1023 would spill into the
    // next field.
    static Entry rotation(uint32_t x, uint32_t y, uint32_t z, uint32_t top = 0) {
        return Entry{be(top | x | y << 10 | z << 20)};
    }
    static Entry absolute(uint32_t x, uint32_t y, uint32_t z, int32_t tx, int32_t ty, int32_t tz) {
        Entry e = rotation(x, y, z, 0x80000000u);
        // Translations are stored as magnitude and sign, not two's complement. x and y have ten
        // bits of magnitude and a sign bit, but z has only nine, so it reaches 511 where the
        // others reach 1023.
        const uint32_t v = uint32_t(std::abs(tx)) | (tx < 0 ? 0x400u : 0) | uint32_t(std::abs(ty)) << 11 |
                           (ty < 0 ? 0x200000u : 0) | uint32_t(std::abs(tz)) << 22 | (tz < 0 ? 0x80000000u : 0);
        for (uint8_t b : be(v)) e.bytes.push_back(b);
        return e;
    }
    static Entry delta(uint32_t x, uint32_t y, uint32_t z, int dx, int dy, int dz) {
        Entry e = rotation(x, y, z, 0xC0000000u);
        // One byte per axis with the sign in bit 7: -5 becomes 0x85. Magnitudes must stay within
        // 127.
        for (int d : {dx, dy, dz}) e.bytes.push_back(uint8_t(d < 0 ? 0x80 | -d : d));
        return e;
    }
    static std::vector<uint8_t> be(uint32_t w) {
        return {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
    }
};

class PoseUpdate : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        f64(0x8004AAB8, 0.25); // rotation unit
        f64(0x8004AAC0, 0.5);  // delta unit
        for (uint32_t j = 1; j <= 19; ++j) {
            w8(0x8003FDF8 + j, uint8_t(j)); // steps in joint order
            // Joint 1 hangs from joint 0, and all the others hang directly from joint 1.
            w8(0x8003FE0C + j, j == 1 ? 0 : 1);
        }
        w32(stream(0) + stream_slot::kBuffers, kBuffer);
        // The two buffers are 128 bytes apart. A pose fits its own buffer if its 19 entries, of 4,
        // 7 or 8 bytes, add up to no more than that.
        w32(stream(0) + stream_slot::kBuffers + 4, kBuffer + 0x80);
    }
    uint32_t joint(uint32_t j) const { return slots::joint(0, j); }
    std::vector<float> floats(uint32_t at, int n = 3) const {
        std::vector<float> out;
        for (int i = 0; i < n; ++i) out.push_back(f32(at + 4 * i));
        return out;
    }
    void put_floats(uint32_t at, std::vector<float> v) {
        for (size_t i = 0; i < v.size(); ++i) f32(at + 4 * uint32_t(i), v[i]);
    }
    // A key pose of 19 entries into the ready buffer.
    void key_pose(const std::vector<Entry>& entries) {
        uint32_t at = kBuffer;
        for (const Entry& e : entries) {
            for (uint8_t b : e.bytes) w8(at++, b);
        }
    }
};

// Each form at each byte offset: rotation bits times the unit, the
// translation read bytewise, the shared previous absolute translation.
TEST_F(PoseUpdate, JointEntriesOfEveryFormAtAnyOffset) {
    const struct {
        const char* what;
        // Rotations are field times 0.25, so 1023 gives 255.75.
        Entry entry;
        uint32_t size;
        std::vector<float> rotation, translation, previous;
    } cases[] = {
        {"rotation only", Entry::rotation(3, 5, 1023), 4, {0.75f, 1.25f, 255.75f}, {-1, -1, -1}, {10, -20, 30}},
        {"delta", Entry::delta(1, 2, 4, -5, 3, 0), 7, {0.25f, 0.5f, 1.0f}, {7.5f, -18.5f, 30}, {10, -20, 30}},
        {"absolute", Entry::absolute(0, 1023, 0, -100, 200, -300), 8, {0, 255.75f, 0}, {-100, 200, -300},
         {-100, 200, -300}},
        {"absolute, largest values", Entry::absolute(0, 0, 0, 1023, -1023, 511), 8, {0, 0, 0}, {1023, -1023, 511},
         {1023, -1023, 511}},
    };
    constexpr uint32_t kRotation = 0x80303000, kTranslation = 0x80303010;
    for (const auto& c : cases) {
        for (uint32_t offset = 0; offset < 4; ++offset) {
            SCOPED_TRACE(std::string(c.what) + " at offset " + std::to_string(offset));
            put_floats(kPreviousAbsolute, {10, -20, 30});
            // The target starts at -1 on all axes, which a rotation-only entry must leave in
            // place.
            put_floats(kTranslation, {-1, -1, -1});
            for (size_t i = 0; i < c.entry.bytes.size(); ++i) w8(kEntries + offset + uint32_t(i), c.entry.bytes[i]);
            // The routine returns the address just past the entry, which is how a caller steps
            // through entries of unequal length.
            EXPECT_EQ(uint32_t(call(func_8001366C, {kEntries + offset, kRotation, kTranslation})),
                      kEntries + offset + c.size);
            EXPECT_EQ(floats(kRotation), c.rotation);
            EXPECT_EQ(floats(kTranslation), c.translation);
            EXPECT_EQ(floats(kPreviousAbsolute), c.previous);
        }
    }
}

// The ready buffer's entries are read one after the other into joints 1-19.
TEST_F(PoseUpdate, AKeyPoseDecodesIntoTheJointsInOrder) {
    std::vector<Entry> entries;
    for (uint32_t j = 1; j <= 19; ++j) {
        if (j % 3 == 0) entries.push_back(Entry::absolute(j, 0, 0, int32_t(j), 0, 0));
        else if (j % 3 == 1) entries.push_back(Entry::delta(j, 0, 0, 1, 0, 0));
        else entries.push_back(Entry::rotation(j, 0, 0));
        put_floats(joint(j) + jr::kTranslation, {-7, -7, -7});
    }
    key_pose(entries);
    w8(stream(0) + stream_slot::kReady, 0);
    put_floats(kPreviousAbsolute, {0, 0, 0});
    call(func_80012F90, {0});
    float previous = 0;
    for (uint32_t j = 1; j <= 19; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(f32(joint(j)), 0.25f * float(j));
        // A delta counts from the last absolute entry, not from the joint before it. Joint 4 gives
        // 3 + 0.5 = 3.5, joint 1 starts from the zero planted above, and rotation-only joints keep
        // -7.
        const float expected = j % 3 == 0 ? float(j) : j % 3 == 1 ? previous + 0.5f : -7.0f;
        EXPECT_EQ(f32(joint(j) + jr::kTranslation), expected);
        if (j % 3 == 0) previous = float(j);
    }
}

// Differences beyond the limits are brought back by whole steps before they
// are weighted; x or z beyond the flip limit turn both by half a circle.
TEST_F(PoseUpdate, InterpolationTakesTheShortWay) {
    // With a unit of 1, the encoded fields are whole degrees.
    f64(0x8004AAB8, 1.0);
    f64(0x8004AA98, 180.0);
    f64(0x8004AAA0, 360.0);
    f64(0x8004AAA8, -180.0);
    f64(0x8004AAB0, 90.0);
    f32(0x8003FEF0 + 4, 0.5f); // weight 1 of 0-2
    fake(0x8001258C);
    struct Case {
        const char* what;
        std::vector<float> current;
        uint32_t x, y, z;
        std::vector<float> result;
    };
    // With weight 0.5, going from 350 to 10 is -340, wrapped to 20, so the result is 360 and is
    // not reduced to 0. For x = 100 the limit of 90 is passed: x turns into 100 - 180 = -80,
    // giving -40, and z takes 180, giving 90.
    const Case cases[] = {
        {"small step", {5, 0, 0}, 15, 0, 0, {10, 0, 0}},
        {"across 0 upwards", {350, 0, 0}, 10, 0, 0, {360, 0, 0}},
        {"across 0 downwards", {10, 0, 0}, 350, 0, 0, {0, 0, 0}},
        {"x beyond the flip limit", {0, 0, 0}, 100, 0, 0, {-40, 0, 90}},
        {"z beyond the flip limit", {0, 7, 0}, 0, 7, 120, {90, 7, -30}},
        {"y alone is never flipped", {0, 0, 0}, 0, 170, 0, {0, 85, 0}},
    };
    std::vector<Entry> entries{Entry::absolute(0, 0, 0, 10, 20, -30)};
    for (uint32_t j = 2; j <= 19; ++j) {
        // 18 joints share six cases, so each case is run on three different joints.
        const Case& c = cases[(j - 2) % std::size(cases)];
        put_floats(joint(j), c.current);
        // The entry carries a translation of 50, but joints 2 to 19 must keep their 1, 2, 3.
        entries.push_back(Entry::absolute(c.x, c.y, c.z, 50, 50, 50));
        put_floats(joint(j) + jr::kTranslation, {1, 2, 3});
    }
    put_floats(joint(1), {0, 0, 0});
    put_floats(joint(1) + jr::kTranslation, {0, 0, 0});
    key_pose(entries);
    // The third-step weight is picked by the frame modulo 3, so frame 4 uses the 0.5 planted at
    // index 1.
    call(func_80013034, {0, 4}); // 4 mod 3
    // The routine makes calls of its own, so it must save the return address and restore it.
    EXPECT_EQ(U32(ctx.r31), kReturnAddress);
    ASSERT_EQ(calls_to(0x8001258C).size(), 1u);
    EXPECT_EQ(floats(joint(1) + jr::kTranslation), (std::vector<float>{5, 10, -15})) << "root joints move";
    for (uint32_t j = 2; j <= 19; ++j) {
        const Case& c = cases[(j - 2) % std::size(cases)];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(floats(joint(j)), c.result);
        EXPECT_EQ(floats(joint(j) + jr::kTranslation), (std::vector<float>{1, 2, 3})) << "only root joints move";
    }
}

TEST_F(PoseUpdate, BlendingWrapsFlipsOnlyWithBothAndRecentres) {
    f64(0x8004AA78, 180.0);
    f64(0x8004AA80, 360.0);
    f64(0x8004AA88, -180.0);
    f64(0x8004AA90, 90.0);
    // Weights are indexed by frame: 0.25 for frame 0 and 0.5 for frame 2.
    f32(0x8003FEDC, 0.25f);
    f32(0x8003FEDC + 8, 0.5f);
    // Run before each call, because blending overwrites the previous values it starts from.
    auto prepare = [&] {
        put_floats(joint(1) + jr::kTranslation, {0, 0, 0});
        put_floats(joint(1) + jr::kPreviousTranslation, {8, 4, 16});
        put_floats(joint(1), {0, 0, 0});
        put_floats(joint(1) + jr::kPreviousRotation, {0, 0, 0});
        put_floats(joint(2), {10, 0, 0});
        put_floats(joint(2) + jr::kPreviousRotation, {350, 0, 0});
        put_floats(joint(3), {0, 0, 0});
        put_floats(joint(3) + jr::kPreviousRotation, {100, 0, 100});
        put_floats(joint(4), {0, 0, 0});
        put_floats(joint(4) + jr::kPreviousRotation, {100, 0, 0});
        put_floats(joint(4) + jr::kPreviousTranslation, {10, 10, 10});
    };
    prepare();
    call(func_800129C4, {0, 0, 8});
    // Joint 1's previous position moves from (8, 4, 16) to its current (0, 0, 0), and joint 4's
    // moves by the same amount: 10 - 8, 10 - 4 and 10 - 16.
    EXPECT_EQ(floats(joint(4) + jr::kPreviousTranslation), (std::vector<float>{2, 6, -6})) << "re-centred on joint 1";
    EXPECT_EQ(floats(joint(1) + jr::kTranslation), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(floats(joint(2)), (std::vector<float>{5, 0, 0}));
    // The field no longer holds an angle after frame 0 but the wrapped difference: 350 - 10 = 340,
    // less 360, is -20. A quarter of that added to 10 gives the 5 checked above.
    EXPECT_EQ(floats(joint(2) + jr::kPreviousRotation), (std::vector<float>{-20, 0, 0}));
    // Both x and z differ by 100, beyond 90, so each turns into -80, and a quarter of that is -20.
    EXPECT_EQ(floats(joint(3)), (std::vector<float>{-20, 0, -20}));
    EXPECT_EQ(floats(joint(3) + jr::kPreviousRotation), (std::vector<float>{100, 0, 100})) << "stored before the flip";
    EXPECT_EQ(floats(joint(4)), (std::vector<float>{25, 0, 0})) << "x alone does not flip";

    prepare();
    call(func_800129C4, {0, 2, 4}); // no re-centring; weight of frame 2
    // Half of the previous translation (8, 4, 16), because the current one is zero.
    EXPECT_EQ(floats(joint(1) + jr::kTranslation), (std::vector<float>{4, 2, 8}));
    EXPECT_EQ(floats(joint(4) + jr::kPreviousTranslation), (std::vector<float>{10, 10, 10}));
}

class PoseFrames : public PoseUpdate {
protected:
    std::vector<std::string> log;
    void SetUp() override {
        PoseUpdate::SetUp();
        seed_float_math_constants(rdram);
        const std::pair<uint32_t, const char*> routines[] = {
            {0x80018568, "picture"}, {0x800124F4, "request"}, {0x80013F90, "undo"},   {0x80013034, "interpolate"},
            {0x80012F90, "decode"},  {0x8001258C, "advance"}, {0x800129C4, "blend"},  {0x80012648, "matrices"},
            {0x800138FC, "events"},
        };
        for (const auto& [vram, name] : routines) {
            fake(vram, [this, name = std::string(name)](uint8_t*, zarnet_context* c) {
                std::string entry = name;
                if (name == "events" || name == "interpolate" || name == "blend" || name == "request" ||
                    name == "picture") {
                    // The second argument is the frame, or for a request the file number. It is
                    // logged only for the routines named here.
                    entry += " " + std::to_string(int32_t(U32(c->r5)));
                }
                log.push_back(entry);
            });
        }
        // Every motion is reported as six frames long, so frame 5 is the last.
        fake(0x80011690, [](uint8_t*, zarnet_context* c) { c->r2 = 6; });
        fake(0x80002568);
        // A slot as the loader's start leaves it: no file, no last frame and the first update
        // still to come.
        w16(stream(0) + stream_slot::kFile, 0xFFFF);
        w16(stream(0) + stream_slot::kLastFrame, 0xFFFF);
        w8(stream(0) + stream_slot::kFirstUpdate, 1);
        // Every fifth word of a 4 by 4 matrix lies on its diagonal, so this writes the identity.
        for (uint32_t i = 0; i < 16; ++i) f32(stream(0) + stream_slot::kScaleMatrix + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        w32(slots::part_node(0, 1), slots::part_node(0, 0));
        w32(kPlacement + 12, uint32_t(-2048)); // object angle 0
    }
    static void expect_near(const std::vector<float>& got, const std::vector<float>& expected) {
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-4) << i;
    }
    // The frame is passed as an unsigned halfword, as the guest code receives it. The override
    // pair and the flags travel on the stack.
    void update(uint32_t file, int16_t frame, uint32_t flags, uint32_t override_pair = 0) {
        log.clear();
        call(func_80011CFC, {0, file, uint32_t(uint16_t(frame)), kPlacement}, {override_pair, flags});
    }
};

TEST_F(PoseFrames, FramesDecodeStreamAndFireEventsOnce) {
    // The steps run in order, each starting from the last frame the one before left. A new file
    // restarts at frame 0 whatever frame was asked for, and a repeated frame does nothing. Frame 6
    // is past the end: nothing runs, yet it is recorded as the last frame. Events receive the
    // frame plus one. Flags 132 and 130 both contain 128, and neither step fires events. Going
    // back to frame 0 reloads the same file, without the picture step.
    const struct {
        uint32_t file;
        int16_t frame;
        uint32_t flags;
        std::vector<std::string> log;
        int16_t last_frame;
    } steps[] = {
        {6800, 3, 0, {"picture 0", "request 6800", "undo", "decode", "matrices", "events 1"}, 0},
        {6800, 0, 0, {}, 0},
        {6800, 1, 0, {"interpolate 0", "matrices", "events 2"}, 1},
        {6800, 4, 0, {"decode", "advance", "matrices", "events 5"}, 4},
        {6800, 5, 0, {"decode", "matrices", "events 6"}, 5},
        {6800, 6, 0, {}, 6},
        {6801, 9, 132, {"picture 0", "request 6801", "undo", "decode", "matrices"}, 0},
        {6801, 2, 2, {"decode", "blend 2", "matrices", "events 3"}, 2},
        {6801, 3, 130, {"interpolate 0", "blend 3", "matrices"}, 3},
        {6801, 0, 2, {"request 6801", "undo", "decode", "matrices", "events 1"}, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.file) + " frame " + std::to_string(s.frame));
        update(s.file, s.frame, s.flags);
        EXPECT_EQ(log, s.log);
        EXPECT_EQ(int16_t(w16(stream(0) + stream_slot::kLastFrame)), s.last_frame);
        EXPECT_EQ(w8(stream(0) + stream_slot::kFirstUpdate), 0u);
        EXPECT_EQ(int16_t(w16(stream(0) + stream_slot::kFile)), int16_t(s.file));
    }
    EXPECT_EQ(w8(stream(0) + stream_slot::kSameMotion), 1u) << "the last restart was of the loaded motion";
}

TEST_F(PoseFrames, PlacementWorldPointsAndTheOverride) {
    f64(0x8004AA70, 0.5);
    put_floats(kOverride, {10, 20});
    put_floats(kPlacement, {10, 0, 20});
    f64(0x8004AA68, 0.5);
    f32(0x8003FDC0, float(3.14159265358979 / 180.0)); // degrees to radians
    // The raw angle counts down from -2048 and is scaled by the 0.5 above: 360 steps below gives
    // 180 degrees.
    w32(kPlacement + 12, uint32_t(-2048 - 360)); // object angle 180
    // Part 3's world matrix: a translation by (1, 2, 3).
    const uint32_t world3 = slots::part_node(0, 3) + 0x5C;
    for (uint32_t i = 0; i < 16; ++i) f32(world3 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    put_floats(world3 + 48, {1, 2, 3});
    put_floats(joint(3) + jr::kCentre, {1, 1, 1});
    put_floats(joint(3) + jr::kTop, {0, 5, 0});
    f32(joint(3) + 4, 30.0f);
    update(6800, 0, 0, kOverride);
    EXPECT_EQ(floats(joint(5)), (std::vector<float>{10.5f, 20, 180}));
    // The figure's x axis runs opposite to the placement's, so 10 becomes -10. The world points
    // below undo this by negating x again.
    EXPECT_EQ(floats(joint(0) + jr::kTranslation), (std::vector<float>{-10, 0, 20}));
    EXPECT_EQ(f32(joint(0) + jr::kHeading), 180.0f);
    // The object's 180 degrees plus the joint's own y rotation of 30.
    EXPECT_EQ(f32(joint(3) + jr::kHeading), 210.0f);
    // The centre (1, 1, 1) moved by (1, 2, 3) is (2, 3, 4), then x is negated. The top (0, 5, 0)
    // likewise becomes (-1, 7, 3).
    EXPECT_EQ(floats(joint(3) + jr::kWorldCentre), (std::vector<float>{-2, 3, 4}));
    EXPECT_EQ(floats(joint(3) + jr::kWorldTop), (std::vector<float>{-1, 7, 3}));
    ASSERT_EQ(calls_to(0x80002568).size(), 1u);
    EXPECT_EQ(calls_to(0x80002568)[0].a0, slots::part_node(0, 0));
    // Part node 0's local matrix: the scale matrix times the turn and the root.
    const uint32_t local0 = slots::part_node(0, 0) + 0x1C;
    // Half a turn about y negates the x and z diagonal terms, at byte offsets 0 and 40.
    EXPECT_NEAR(f32(local0), -1.0f, 1e-4);
    EXPECT_NEAR(f32(local0 + 40), -1.0f, 1e-4);
    EXPECT_EQ(floats(local0 + 48), (std::vector<float>{-10, 0, 20}));
}

// With flag bits 0 and 3, a restart moves the placement by the root's own
// travel: the saved body centre minus where the new pose puts it.
TEST_F(PoseFrames, RootTravelMovesThePlacement) {
    update(6800, 0, 0); // the first update after the start saves nothing
    put_floats(kPlacement, {10, 0, 20});
    put_floats(joint(0) + jr::kTranslation, {-10, 0, 20});
    put_floats(joint(1) + jr::kWorldCentre, {5, 6, 7});
    put_floats(joint(1) + jr::kCentre, {1, 2, 3});
    // The matrix routine is faked in this class, so the identity written here is still in place
    // when the update reads it.
    const uint32_t local1 = slots::part_node(0, 1) + 0x1C;
    for (uint32_t i = 0; i < 16; ++i) f32(local1 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    // Bit 0 asks for the root's travel and bit 3 adds its height.
    update(6801, 0, 1 | 8);
    // Body centre (1, 2, 3) moved by the root (-10, 0, 20): world (9, 2, 23).
    // The turn comes from the game's cosine over stand-in constants.
    expect_near(floats(kPlacement), {6, 4, 4});
    expect_near(floats(joint(0) + jr::kTranslation), {-6, 4, 4});

    // The update has rewritten these values, so they are set again before the second restart.
    put_floats(kPlacement, {10, 0, 20});
    put_floats(joint(0) + jr::kTranslation, {-10, 0, 20});
    put_floats(joint(1) + jr::kWorldCentre, {5, 6, 7});
    update(6800, 0, 1);
    expect_near(floats(kPlacement), {6, 0, 4}); // y only with bit 3
}

// A root joint at its pivot without a size group, and a child placed at its
// pivot in the parent's matrix and scaled by its body class.
TEST_F(PoseUpdate, LocalMatricesPlaceChildrenAtTheirPivots) {
    seed_float_math_constants(rdram); // the game's trig, close to the host's
    constexpr uint32_t kGroupOffsets = 0x80305000;
    for (uint32_t j = 1; j <= 19; ++j) {
        // A table of size groups, where 255 means none. Only joint 2 has one, group 0, so only its
        // matrix is scaled and offset.
        w8(0x8003FE40 + j, j == 2 ? 0 : 255);
        put_floats(joint(j), {0, 0, 0});
    }
    // Body class 1 selects the second float of each table, hence the + 4 in the writes that
    // follow.
    w8(slots::kBodyClass.at(0), 1);
    w32(0x8003FEC4, kGroupOffsets);
    f32(kGroupOffsets + 4, 10);
    f32(0x8003FE54 + 4, 2);
    f32(0x8003FE64 + 4, 3);
    f32(0x8003FE74 + 4, 4);
    f32(0x8003FEA4 + 4, 20);
    f32(0x8003FEB4 + 4, 30);
    const int8_t pivots[][2] = {{0, 0}, {4, 5}, {6, 9}};
    for (uint32_t j = 1; j <= 2; ++j) {
        w8(0x8003FDD0 + 2 * j, uint8_t(pivots[j][0]));
        w8(0x8003FDD0 + 2 * j + 1, uint8_t(pivots[j][1]));
    }
    put_floats(joint(1) + jr::kTranslation, {1, 2, 3});
    put_floats(joint(2), {0, 0, 0});
    call(func_80012648, {0});
    EXPECT_EQ(U32(ctx.r31), kReturnAddress);
    auto expect_matrix = [&](uint32_t part, std::vector<float> expected) {
        SCOPED_TRACE(part);
        const uint32_t m = slots::part_node(0, part) + 0x1C;
        for (uint32_t i = 0; i < 16; ++i) EXPECT_NEAR(f32(m + 4 * i), expected[i], 1e-3) << i;
    };
    // The translation (1, 2, 3) less the pivot (4, 5) gives (-3, -3, 3), with no scale.
    expect_matrix(1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, -3, 3, 1});
    // Pivot offset (2, 4) in joint 1's matrix: (3, 6, 3).
    expect_matrix(2, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 17, 33, 1});
    EXPECT_EQ(floats(joint(2) + jr::kPreviousTranslation), floats(joint(2) + jr::kTranslation));
    for (uint32_t a = 0; a < 3; ++a) EXPECT_NEAR(f32(joint(2) + jr::kTranslation + 4 * a), (std::vector<float>{3, 6, 3})[a], 1e-3);
}

TEST_F(PoseUpdate, BoundsOfAPartsVertices) {
    f64(0x8004AA58, 1.0);
    f64(0x8004AA50, 256.0);
    constexpr uint32_t kVertices = 0x80304000;
    const int16_t vertices[][3] = {{1, -2, 3}, {-4, 5, 6}, {7, 8, -9}};
    for (uint32_t v = 0; v < 3; ++v) {
        // Vertices are 16 bytes apart, and only their first three signed halfwords are written
        // here.
        for (uint32_t a = 0; a < 3; ++a) w16(kVertices + 16 * v + 2 * a, uint16_t(vertices[v][a]));
    }
    for (uint32_t j = 1; j <= 19; ++j) {
        w32(slots::part_node(0, j) + 0x0C, kVertices);
        // The vertex count is a byte at +0x1B of the part node. Joint 2 gets three vertices and
        // the others none.
        w8(slots::part_node(0, j) + 0x1B, j == 2 ? 3 : 0);
        put_floats(joint(j) + jr::kCentre, {-1, -1, -1});
        put_floats(joint(j) + jr::kBoundsMax, {-1, -1, -1});
    }
    call(func_80011B84, {0});
    // The centre is expected as the sum times a rounded third, not the sum divided by 3, because
    // floats are compared exactly here. The sums are 4, 11 and 0.
    const float third = float(1.0 / 3.0);
    EXPECT_EQ(floats(joint(2) + jr::kCentre), (std::vector<float>{4.0f * third, 11.0f * third, 0.0f}));
    EXPECT_EQ(floats(joint(2) + jr::kBoundsMax), (std::vector<float>{7, 8, 6}));
    EXPECT_EQ(floats(joint(2) + jr::kBoundsMin), (std::vector<float>{-4, -2, -9}));
    // The top point takes x and z from the centre and y from the upper bound.
    EXPECT_EQ(floats(joint(2) + jr::kTop), (std::vector<float>{4.0f * third, 8, 0}));
    EXPECT_EQ(floats(joint(5) + jr::kCentre), (std::vector<float>{-1, -1, -1})) << "no vertices: kept";
    // The top was not planted for this joint, so -1 shows that it is still worked out from the
    // kept centre and upper bound when there are no vertices.
    EXPECT_EQ(floats(joint(5) + jr::kTop), (std::vector<float>{-1, -1, -1}));
}

} // namespace

// The front end's camera: the direction of a vector, the natural spline and
// its loop entries, camera paths (start, jump, busy, stop) and their channel
// steps, and the per-frame camera update with its follow.
#include <cmath>
#include <numbers>

#include "game_code/ovl_a_frames.hpp"
#include "game_test_kit.hpp"

// Exercises the camera from its arithmetic up to the matrix it hands over. A path table names six
// key lists per path; installing it places the camera, starting a path builds splines for channels
// with three or more keys, and each step moves the channel times and writes the outputs. Unless
// only advancing, the outputs become the position and angles, from which the per-frame update
// derives the eye and look-at points. All of this state lies at fixed guest addresses, so the
// calls must come in that order: install, start, step, update.
GAME_DECL(800F0A90);
GAME_DECL(800F0710);
GAME_DECL(800F0774);
GAME_DECL(800F07B4);
GAME_DECL(800F07C8);
GAME_DECL(800F0978);
GAME_DECL(800F2F80);
GAME_DECL(800F30D4);
GAME_DECL(800F3424);
GAME_DECL(800F3568);
GAME_DECL(800F3594);
GAME_DECL(800F3800);
GAME_DECL(800F39AC);

namespace {

using namespace game_test;
namespace spline_frame = game_code::ovl_a_frames::spline;

constexpr uint32_t kKeys = 0x80220000;
constexpr uint32_t kBuffer = 0x80221000;
constexpr uint32_t kSplines = 0x80115860;
// Three floats each, 12 bytes apart, so writing a fourth component would run into the next vector.
constexpr uint32_t kPosition = 0x80115788, kAngles = 0x80115794, kEye = 0x801157A0, kLookAt = 0x801157AC;
constexpr uint32_t kFollowAngles = 0x801157B8;
// One four-byte entry per channel, six channels to an array. Channels 0-2 feed the position and
// 3-5 the angles.
constexpr uint32_t kOutputs = 0x80115840, kDirections = 0x80115828, kTimes = 0x801157F8, kCounts = 0x80115810;

// Four bytes in guest memory, value first.
struct Key {
    int16_t value, time;
};

// Supplies the constants and library routines that the camera code reads from elsewhere in the
// game, and wraps its calls with their argument registers.
class Camera : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        // The overlay's double constants.
        f64(0x8010C270, 3.0);
        f64(0x8010C278, std::numbers::pi / 2);
        f64(0x8010C280, -std::numbers::pi / 2);
        f64(0x8010C288, 1.0 / (2 * std::numbers::pi));
        f64(0x8010C290, 360.0 / 4096);
        f64(0x8010C298, 360.0 / 4096);
        f64(0x8010C2A0, 0.5);
        // The matrix routine's degrees-to-radians constant; sine and cosine
        // from the host.
        f32(0x80048660, float(std::numbers::pi / 180));
        // Argument and result travel in the float registers f12 and f0, as the game's callers
        // expect.
        fake(0x80032080, [](uint8_t*, zarnet_context* c) { c->f0.fl = std::sin(c->f12.fl); });
        fake(0x80030E30, [](uint8_t*, zarnet_context* c) { c->f0.fl = std::cos(c->f12.fl); });
        // The two matrix routines do nothing here; their calls are recorded, so a test can look at
        // the arguments.
        fake(0x8000E3AC);
        fake(0x8000E428);
    }

    // Writes keys and the end key at `at`.
    void keys(uint32_t at, const std::vector<Key>& ks) {
        uint32_t a = at;
        for (const Key& k : ks) {
            w16(a, uint16_t(k.value)), w16(a + 2, uint16_t(k.time));
            a += 4;
        }
        w16(a, 0), w16(a + 2, 0x7FFF);
    }
    void build(uint32_t list, uint32_t n, uint32_t buffer) {
        arg(0, list), arg(1, n), arg(2, buffer);
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(run(func_800F0710));
    }
    float value(int32_t t, uint32_t list, uint32_t n, uint32_t buffer) {
        arg(0, uint32_t(t)), arg(1, list), arg(2, n), arg(3, buffer);
        // Not an assertion, because those cannot be used in a function that returns a value.
        EXPECT_TRUE(run(func_800F0978));
        return ctx.f0.fl;
    }
    // Rounded, so that spline results can be compared as whole numbers.
    int32_t out(int k) const { return int32_t(std::lround(f32(kOutputs + 4 * uint32_t(k)))); }
    // 1 runs forward, -1 backward and 0 stands still.
    int32_t direction(int k) const { return int32_t(w32(kDirections + 4 * uint32_t(k))); }
    uint32_t call(TranslatedFunc* f, uint32_t a0, uint32_t a1 = 0) {
        arg(0, a0), arg(1, a1);
        EXPECT_TRUE(run(f));
        return v0();
    }
};

TEST_F(Camera, DirectionOfAVectorInTwelveBitUnits) {
    // 4096 units make a full turn, 0 points along +y and 1024 along +x; the zero vector has no
    // direction and gives -1. The values fit 1024 less the angle from the x axis with its fraction
    // cut off: for (1, 2) that angle is 721.7, and 1024 - 721 = 303 where rounding would give 302.
    struct {
        int32_t x, y;
        uint32_t direction;
    } cases[] = {
        {1, 0, 1024},   {-1, 0, 3072},   {0, -5, 2048},   {0, 7, 0},         {0, 0, 0xFFFFFFFF},
        {1, 1, 512},    {-1, 1, 3584},   {1, -1, 1536},   {-1, -1, 2560},    {2, 1, 722},
        {1, 2, 303},    {-3, -4, 2468},  {1, 100000, 1},  {100000, 1, 1024}, {-100000, -1, 3072},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(func_800F0A90, uint32_t(c.x), uint32_t(c.y)), c.direction) << c.x << ", " << c.y;
    }
}

TEST_F(Camera, SplineThroughCollinearKeysIsTheLine) {
    // Odd times count as the even time below them.
    keys(kKeys, {{0, 0}, {20, 10}, {40, 21}, {60, 30}, {80, 40}});
    build(kKeys, 5, kBuffer);
    // On a straight line every second derivative is 0. The loop covers the whole buffer of 32
    // doubles, also past the five keys.
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(f64(kBuffer + 8 * i), 0.0) << i;
    for (auto [t, v] : {std::pair{0, 0.0f}, {5, 10.0f}, {15, 30.0f}, {20, 40.0f}, {35, 70.0f}, {40, 80.0f}}) {
        EXPECT_EQ(value(t, kKeys, 5, kBuffer), v) << t;
    }
}

TEST_F(Camera, SplineOfHandCheckedKeys) {
    // Natural spline through (0,0) (10,10) (0,20): m1 = -2 / 40.
    keys(kKeys, {{0, 0}, {10, 10}, {0, 20}});
    build(kKeys, 3, kBuffer);
    EXPECT_EQ(f64(kBuffer), 0.0);
    EXPECT_DOUBLE_EQ(f64(kBuffer + 8), -0.05);
    EXPECT_EQ(f64(kBuffer + 16), 0.0);
    // With the interval 10 and m1 = -0.05 the first segment is m1 * t^3 / 10 + (1 + 0.5) * t. At 5
    // that is -0.625 + 7.5 = 6.875, and at -4 it is 0.32 - 6 = -5.68.
    EXPECT_FLOAT_EQ(value(5, kKeys, 3, kBuffer), 6.875f);
    EXPECT_FLOAT_EQ(value(15, kKeys, 3, kBuffer), 6.875f);
    EXPECT_FLOAT_EQ(value(-4, kKeys, 3, kBuffer), -5.68f) << "before the first key: segment 0";

    // Four keys need the elimination: m1 = -1/15, m2 = 1/15.
    keys(kKeys, {{0, 0}, {10, 10}, {0, 20}, {10, 30}});
    build(kKeys, 4, kBuffer);
    // The rows are 40 m1 + 10 m2 = -2 and 10 m1 + 40 m2 = 2, so neither unknown can be found
    // without the other.
    EXPECT_DOUBLE_EQ(f64(kBuffer + 8), -1.0 / 15);
    EXPECT_DOUBLE_EQ(f64(kBuffer + 16), 1.0 / 15);
    EXPECT_EQ(f64(kBuffer + 24), 0.0);
    EXPECT_FLOAT_EQ(value(15, kKeys, 4, kBuffer), 5.0f);
    EXPECT_FLOAT_EQ(value(10, kKeys, 4, kBuffer), 10.0f);
    EXPECT_FLOAT_EQ(value(30, kKeys, 4, kBuffer), 10.0f);
}

TEST_F(Camera, SplineEdgeCases) {
    // Equal key times: a zero interval counts as 1, nothing turns into NaN.
    keys(kKeys, {{0, 0}, {10, 10}, {20, 10}, {30, 20}});
    build(kKeys, 4, kBuffer);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(f64(kBuffer + 8 * i))) << i;
    for (int t : {0, 9, 10, 11, 20}) EXPECT_TRUE(std::isfinite(value(t, kKeys, 4, kBuffer))) << t;

    // 33 keys: 32 are counted, and the buffer's 256 bytes are all it gets.
    std::vector<Key> many;
    // Odd keys hold 50 and even ones their index, so the value reached tells key 31 (50) from key
    // 32 (32).
    for (int i = 0; i < 33; ++i) many.push_back({int16_t(i % 2 ? 50 : i), int16_t(4 * i)});
    keys(kKeys, many);
    // Stands directly behind the 32 doubles and would be overwritten by a 33rd.
    w32(kBuffer + 256, 0xDEADBEEF);
    build(kKeys, 33, kBuffer);
    EXPECT_EQ(w32(kBuffer + 256), 0xDEADBEEFu);
    // Entry 30 belongs to the last inner key of 32, so the elimination really ran that far.
    EXPECT_NE(f64(kBuffer + 8 * 30), 0.0);
    const uint32_t table = 0x80230000, descriptor = 0x80230100;
    for (uint32_t k = 0; k < 6; ++k) w32(descriptor + 4 * k, kKeys);
    w32(table, descriptor);
    // A zero descriptor ends the table.
    w32(table + 8, 0);
    arg(0, table);
    ASSERT_TRUE(run(func_800F2F80));
    EXPECT_EQ(w32(kCounts), 32u);
    EXPECT_EQ(f32(kOutputs), 50.0f) << "key 31 is the last one counted";

    // Fewer than three keys: a cleared buffer.
    w32(kBuffer + 8, 0x12345678);
    build(kKeys, 2, kBuffer);
    EXPECT_EQ(w32(kBuffer + 8), 0u);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
}

// The spline's loop can also be entered in the middle, with the state in registers and in the
// stack frame. Each entry has to finish with exactly the doubles of the full run, so they are
// compared without a tolerance.
TEST_F(Camera, SplineLoopEntriesFinishLikeAFullRun) {
    keys(kKeys, {{0, 0}, {10, 10}, {0, 20}, {10, 30}, {-30, 50}});
    // Registers 16-19 belong to the caller, so the routine has to hand them back unchanged.
    for (int r = 16; r < 20; ++r) reg(r, 0x3000 + uint32_t(r));
    build(kKeys, 5, kBuffer);
    std::vector<double> full;
    for (uint32_t i = 0; i < 5; ++i) full.push_back(f64(kBuffer + 8 * i));
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    for (int r = 16; r < 20; ++r) EXPECT_EQ(reg(r), 0x3000u + uint32_t(r));

    // The state at each entry in row 1: the set-up's frame with the
    // intervals, then the pivot of row 1 (40), then its right-hand side (-2).
    struct {
        TranslatedFunc* entry;
        bool pivot, rhs;
    } entries[] = {{func_800F0774, false, false}, {func_800F07B4, true, false}, {func_800F07C8, true, true}};
    for (const auto& e : entries) {
        // Undoes the previous run before the state is built: the buffer still holds finished
        // results, which would hide an entry that computes nothing.
        reset_context();
        for (uint32_t i = 0; i < 32; ++i) f64(kBuffer + 8 * i, 0.0);
        const uint32_t frame = push_frame(spline_frame::kSize);
        // These are the saved registers and return address that the set-up would have stored. The
        // entry pops them at the end, so the marker values must turn up in the registers.
        for (uint32_t i = 0; i < 4; ++i) frame_word(spline_frame::kS0 + 4 * i, 0x3010 + i);
        frame_word(spline_frame::kRa, 0x80155555);
        // The key times 0, 10, 20, 30 and 50 give the intervals 10, 10, 10 and 20. Row 1 then has
        // the pivot 2 * (10 + 10) = 40 and the slope change -1 - 1 = -2.
        for (uint32_t i = 0; i < 4; ++i) frame_word(spline_frame::kIntervals + 4 * i, i < 3 ? 10 : 20);
        if (e.pivot) frame_f64(spline_frame::kPivots + 8, 40.0);
        if (e.rhs) f64(kBuffer + 8, -2.0);
        // Key list, key count, buffer and current row, where the loop keeps them.
        reg(16, kKeys), reg(17, 5), reg(18, kBuffer), reg(19, 1);
        ASSERT_TRUE(run(e.entry));
        for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(f64(kBuffer + 8 * i), full[i]) << i;
        EXPECT_EQ(U32(ctx.r29), frame + spline_frame::kSize);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(reg(16 + int(i)), 0x3010 + i);
        EXPECT_EQ(reg(31), 0x80155555u);
    }
}

TEST_F(Camera, PathsWithoutATableOrWithAnEmptyOne) {
    // No table at all, and a table whose first descriptor is already the zero that ends it.
    // Starting fails with -1 and jumping gives 0, but installing still sets the default 33.
    for (uint32_t table : {0u, 0x80230000u}) {
        w32(0x80230000, 0);
        w32(0x80115780, table);
        EXPECT_EQ(call(func_800F3594, 0, 1), 0xFFFFFFFFu) << table;
        EXPECT_EQ(call(func_800F3424, 1), 0u) << table;
        arg(0, table);
        ASSERT_TRUE(run(func_800F2F80));
        EXPECT_EQ(w32(0x80108900), 33u);
    }
}

// Overlays share address ranges, so looking up an address must answer for the section loaded last.
TEST_F(Camera, TheResidentOverlayAnswersForSharedAddresses) {
    load_section(game_code::Section::ovl_a);
    for (uint32_t a : {0x800F0774u, 0x800F07B4u, 0x800F07C8u, 0x800F1160u, 0x800FC3C4u}) {
        EXPECT_NE(zarnet::overlays::find_function(int32_t(a)), nullptr) << std::hex << a;
    }
    EXPECT_EQ(zarnet::overlays::find_function(int32_t(0x800F0774)), &func_800F0774);
    load_section(game_code::Section::ovl_d);
    // Either nothing or another overlay's function may be found there now.
    EXPECT_NE(zarnet::overlays::find_function(int32_t(0x800F0774)), &func_800F0774) << "ovl_a's left with it";
}

// A path table: entry 0 from position 0 to 1, entry 1 from 1 to 2 (channel 0
// with three keys: not animated), entry 2 from 2 to 3 (both keys at time 0).
class CameraPaths : public Camera {
protected:
    static constexpr uint32_t kTable = 0x80230000, kDescriptors = 0x80230100, kLists = 0x80231000;

    void SetUp() override {
        Camera::SetUp();
        const std::vector<std::vector<Key>> path0 = {{{0, 0}, {100, 60}},
                                                      {{10, 0}, {20, 20}, {40, 40}, {10, 60}},
                                                      {{5, 0}, {5, 60}}, {{6, 0}, {6, 60}}, {{7, 0}, {7, 60}},
                                                      {{8, 0}, {8, 60}}};
        const std::vector<std::vector<Key>> path1 = {{{1, 0}, {2, 10}, {3, 20}}, {{0, 0}, {0, 10}}, {{0, 0}, {0, 10}},
                                                      {{0, 0}, {0, 10}}, {{0, 0}, {0, 10}}, {{0, 0}, {0, 10}}};
        const std::vector<std::vector<Key>> path2 = {{{7, 0}, {9, 0}}, {{0, 0}, {0, 10}}, {{0, 0}, {0, 10}},
                                                      {{0, 0}, {0, 10}}, {{0, 0}, {0, 10}}, {{0, 0}, {0, 10}}};
        uint32_t list = kLists;
        int e = 0;
        for (const auto* path : {&path0, &path1, &path2}) {
            // A descriptor is six list addresses, 24 bytes, placed 32 apart.
            const uint32_t descriptor = kDescriptors + 32 * uint32_t(e);
            for (uint32_t k = 0; k < 6; ++k) {
                keys(list, (*path)[k]);
                w32(descriptor + 4 * k, list);
                list += 0x100;
            }
            w32(kTable + 8 * uint32_t(e), descriptor);
            // The two halfwords are the positions a path leads from and to. A path can be run from
            // either end, so one entry serves both directions.
            w16(kTable + 8 * uint32_t(e) + 4, uint16_t(e));
            w16(kTable + 8 * uint32_t(e) + 6, uint16_t(e + 1));
            ++e;
        }
        w32(kTable + 24, 0);
        arg(0, kTable);
        ASSERT_TRUE(run(func_800F2F80));
    }
    void step(int32_t fields, uint32_t only_advance) {
        // The elapsed fields are read from memory; only the flag is passed as an argument.
        w32(0x80119128, uint32_t(fields));
        arg(0, only_advance);
        ASSERT_TRUE(run(func_800F30D4));
    }
};

TEST_F(CameraPaths, InstallingPlacesEntryZerosLastKeys) {
    for (int k = 0; k < 6; ++k) {
        // Channel 1 of path 0 has four keys, the other channels two.
        EXPECT_EQ(w32(kCounts + 4 * uint32_t(k)), k == 1 ? 4u : 2u);
        EXPECT_EQ(direction(k), 0);
    }
    EXPECT_EQ(out(0), 100);
    EXPECT_EQ(out(1), 10);
    EXPECT_EQ(out(5), 8);
    EXPECT_EQ(w32(0x80108900), 33u);
    EXPECT_EQ(w32(0x801157DC), 0u);
    // The position the camera has reached, or -1 when it is at none.
    EXPECT_EQ(int32_t(w32(0x80108904)), -1);
}

TEST_F(CameraPaths, StartJumpBusyAndStop) {
    w32(kSplines, 0xDEADBEEF); // channel 0 has two keys: no spline
    EXPECT_EQ(call(func_800F3594, 0, 1), 0u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(direction(k), 1);
    EXPECT_EQ(w32(kSplines), 0xDEADBEEFu);
    EXPECT_NE(f64(kSplines + 256 + 8), 0.0) << "channel 1's spline";
    EXPECT_EQ(call(func_800F3594, 1, 2), 0xFFFFFFFFu) << "busy";
    // A jump also returns -1, just as a refusal does. Only the position word and the directions
    // tell the two apart.
    EXPECT_EQ(call(func_800F3594, 1, 1), 0xFFFFFFFFu) << "the same position jumps even while running";
    EXPECT_EQ(direction(0), 0);
    EXPECT_EQ(w32(0x80108904), 1u);
    EXPECT_EQ(f32(kPosition), 100.0f) << "the camera is at the path's end";
    EXPECT_EQ(f32(kAngles + 8), 8.0f);

    EXPECT_EQ(call(func_800F3594, 1, 0), 0u) << "entry 0 backwards";
    EXPECT_EQ(direction(0), -1);
    // Running backward starts at the last key's time and counts down.
    EXPECT_EQ(w32(kTimes), 60u);
    EXPECT_EQ(call(func_800F3568, 0), 0xFFFFFFFFu);
    EXPECT_EQ(v1(), 0xFFFFFFFFu);
    EXPECT_EQ(direction(0), 0);
    EXPECT_EQ(int32_t(w32(0x80108904)), -1);

    EXPECT_EQ(call(func_800F3594, 5, 6), 0xFFFFFFFFu) << "no such path";
    // -1 as the start accepts a path by its end alone, here entry 2.
    EXPECT_EQ(call(func_800F3594, 0xFFFFFFFF, 3), 0u);
    EXPECT_EQ(call(func_800F3594, 1, 2), 0xFFFFFFFFu) << "three keys on channel 0: a jump";
    EXPECT_EQ(w32(0x80108904), 2u);
    EXPECT_EQ(w32(0x801157D8), 1u);
    // A position that no path has gives 0 and leaves the camera where it is.
    EXPECT_EQ(call(func_800F3424, 9), 0u);
    EXPECT_EQ(w32(0x80108904), 2u);

    EXPECT_EQ(call(func_800F3594, 0, 1), 0u);
    // func_800F3594 would refuse here because the path 0 to 1 is running.
    EXPECT_EQ(call(func_800F3800, 1, 0), 0u) << "stops the running path first";
    EXPECT_EQ(direction(0), -1);
}

TEST_F(CameraPaths, ChannelStepsForwardAndBackward) {
    ASSERT_EQ(call(func_800F3594, 0, 1), 0u);
    // Cleared so that any write to the camera during the next step would show.
    w32(kPosition, 0);
    // Time 30 of 60 is halfway between 0 and 100.
    step(30, 1);
    EXPECT_EQ(out(0), 50);
    EXPECT_EQ(f32(kPosition), 0.0f) << "only advanced";
    EXPECT_EQ(int32_t(w32(0x801157DC)), -1);
    EXPECT_EQ(f32(kFollowAngles), 50.0f) << "the follow reset takes outputs 0-2";
    EXPECT_EQ(f32(kFollowAngles + 8), 5.0f);
    // 30 + 40 passes the last key at 60: the output stays at that key's value, the channel stops
    // and its time goes back to 0.
    step(40, 0);
    EXPECT_EQ(out(0), 100);
    EXPECT_EQ(direction(0), 0);
    EXPECT_EQ(w32(kTimes), 0u);
    EXPECT_EQ(f32(kPosition), 100.0f);

    ASSERT_EQ(call(func_800F3594, 1, 0), 0u);
    step(30, 0);
    EXPECT_EQ(out(0), 50);
    // From 60 down by 30 and 40 would be -10, which ends the run at the first key.
    step(40, 0);
    EXPECT_EQ(out(0), 0) << "the first key's value at time 0";
    EXPECT_EQ(direction(0), 0);

    // Both keys at time 0: the first key's value, not a division by zero.
    ASSERT_EQ(call(func_800F3594, 3, 2), 0u);
    step(1, 0);
    EXPECT_EQ(f32(kOutputs), 7.0f);
}

// Replaces the two empty matrix fakes by ones that also keep the arguments passed on the stack.
class CameraUpdate : public Camera {
protected:
    std::vector<uint32_t> stack;
    void SetUp() override {
        Camera::SetUp();
        for (uint32_t vram : {0x8000E3ACu, 0x8000E428u}) {
            fake(vram, [this](uint8_t* r, zarnet_context* c) {
                stack.clear();
                // The first four arguments are in registers, with 16 bytes of stack reserved for
                // them, so the fifth starts at offset 16.
                for (uint32_t i = 16; i < 48; i += 4) stack.push_back(zarnet_mem::read_u32(r, c->r29 + i));
            });
        }
    }
    void set3(uint32_t at, float x, float y, float z) { f32(at, x), f32(at + 4, y), f32(at + 8, z); }
};

TEST_F(CameraUpdate, WithoutFollowTheCameraLooksAhead) {
    set3(kPosition, 1, 2, 3);
    set3(kAngles, 0, 0, 10);
    w32(0x80108900, 33);
    arg(0, 0x8010C650);
    ASSERT_TRUE(run(func_800F39AC));
    EXPECT_EQ(f32(kEye), 1.0f); EXPECT_EQ(f32(kEye + 4), 2.0f); EXPECT_EQ(f32(kEye + 8), 3.0f);
    // With all angles used for aiming at 0 the look-at point lies 500 ahead along z: 3 + 500.
    EXPECT_EQ(f32(kLookAt), 1.0f); EXPECT_EQ(f32(kLookAt + 4), 2.0f); EXPECT_EQ(f32(kLookAt + 8), 503.0f);
    const auto scaled = calls_to(0x8000E3AC);
    ASSERT_EQ(scaled.size(), 1u);
    EXPECT_EQ(scaled[0].a0, 0x8010C650u);
    EXPECT_EQ(scaled[0].a1, game_code::float_to_bits(5.0f)) << "angle 3 times the scale";
    EXPECT_EQ(scaled[0].a2, game_code::float_to_bits(1.0f));
    EXPECT_EQ(scaled[0].a3, game_code::float_to_bits(2.0f));
    // This routine has four stack arguments, the eye's z and the look-at point. The other captured
    // words are not its own and are left out.
    EXPECT_EQ(std::vector<uint32_t>(stack.begin(), stack.begin() + 4),
              (std::vector<uint32_t>{game_code::float_to_bits(3.0f), game_code::float_to_bits(1.0f),
                                     game_code::float_to_bits(2.0f), game_code::float_to_bits(503.0f)}));

    // A value other than the default 33 selects the second matrix routine, which receives it as
    // its second argument.
    w32(0x80108900, 45);
    ASSERT_TRUE(run(func_800F39AC));
    const auto wide = calls_to(0x8000E428);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].a1, game_code::float_to_bits(45.0f));
    EXPECT_EQ(wide[0].a2, game_code::float_to_bits(4.0f / 3.0f));
    EXPECT_EQ(wide[0].a3, game_code::float_to_bits(100.0f));
    EXPECT_EQ(stack, (std::vector<uint32_t>{game_code::float_to_bits(4000.0f), game_code::float_to_bits(1.0f),
                                            game_code::float_to_bits(1.0f), game_code::float_to_bits(2.0f),
                                            game_code::float_to_bits(3.0f), game_code::float_to_bits(1.0f),
                                            game_code::float_to_bits(2.0f), game_code::float_to_bits(503.0f)}));
    EXPECT_EQ(U32(ctx.r29), kStackTop);
}

// Follow angles are first brought into the half turn either side of 0 and then held to 3 degrees
// around the aim. -200 becomes 160 and ends at 3; -2.5 is already within and stays.
TEST_F(CameraUpdate, FollowAnglesStayWithinThreeDegreesOfTheAim) {
    // The target straight ahead: both aims are 0.
    set3(kPosition, 0, 0, 0);
    set3(0x801157C4, 0, 0, 100);
    struct {
        float follow1, follow2;
        float angle1, angle2;
    } cases[] = {
        {190.0f, 2.0f, -3.0f, 2.0f}, // 190 is -170: clamped to -3
        {-2.5f, 4.0f, -2.5f, 3.0f},  {170.0f, -200.0f, 3.0f, 3.0f}, {-181.0f, 0.0f, 3.0f, 0.0f},
    };
    for (const auto& c : cases) {
        // The third angle starts at 9 to show that the update sets it to 0.
        set3(kFollowAngles, c.follow1, c.follow2, 9.0f);
        w32(0x80118EB0, 256);
        arg(0, 0x8010C648);
        ASSERT_TRUE(run(func_800F39AC));
        EXPECT_EQ(f32(kFollowAngles), c.angle1) << c.follow1;
        EXPECT_EQ(f32(kFollowAngles + 4), c.angle2) << c.follow2;
        EXPECT_EQ(f32(kFollowAngles + 8), 0.0f);
        EXPECT_EQ(f32(kAngles), c.angle1);
        EXPECT_EQ(f32(kAngles + 4), c.angle2);
    }
    // Full weight looks along the follow angles; half weight halfway there.
    set3(kFollowAngles, 0, 3, 0);
    // The update writes both sets of angles, so both are put back before each measurement.
    set3(kAngles, 0, 0, 0);
    ASSERT_TRUE(run(func_800F39AC));
    const float along_x = f32(kLookAt);
    EXPECT_NEAR(along_x, 500.0f * std::sin(3.0f * float(std::numbers::pi) / 180), 0.01f);
    set3(kFollowAngles, 0, 3, 0);
    set3(kAngles, 0, 0, 0);
    w32(0x80118EB0, 128);
    ASSERT_TRUE(run(func_800F39AC));
    // Half of 3 degrees gives 500 * sin(1.5) = 13.088 and half of the full offset 13.084; the
    // tolerance covers the difference.
    EXPECT_NEAR(f32(kLookAt), along_x / 2, 0.01f);
}

} // namespace

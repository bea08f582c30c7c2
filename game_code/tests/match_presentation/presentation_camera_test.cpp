// The match camera: the update through the fan edition's hooks (request to
// mode, the request scan, the roll), the group camera's dead zones and an
// empty group, one pair-camera row per shot, the focus camera's origin for an
// index outside 0-3, and angles that are infinite or huge.
#include <cmath>

#include <gtest/gtest.h>

#include "presentation_fixture.hpp"

// Runs the match camera's routines on emulated memory and checks where they put the eye and the
// target. A test scripts who is present and framed, writes positions, the current and desired
// cameras and the double constants the routines compare with, then calls the update or one camera
// mode directly. The modes set the desired camera, easing or a cut brings the current one to it,
// and the view block receives the result with both z values negated. The request halfword outlives
// a call, so the tests that route requests write it before they start an update.
GAME_DECL(800F0528);
GAME_DECL(800F08E8);
GAME_DECL(800F11A4);
GAME_DECL(800F270C);
GAME_DECL(800F37D0);
GAME_DECL_IN(800F10FC, ovl_d);

namespace presentation_test {
namespace {

constexpr uint32_t kRequest = 0x8016C012;
// Each block holds six floats, eye x, y, z and then target x, y, z. Current is 24 bytes long and
// ends exactly where desired begins, so an index past 5 in one would overwrite the other.
constexpr uint32_t kCurrent = 0x8015D914, kDesired = 0x8015D92C, kView = 0x8015D8E4;
constexpr uint32_t kPositions = 0x8015D7B0;
constexpr uint32_t kList = 0x80489000;

class CameraTest : public PresentationTest {
protected:
    uint32_t mask = 0;

    // Nobody is framed until a test sets the mask, which the fake reads at call time, so it can
    // change between updates. The wrestler code answers 0, with which the scan posts no request;
    // tests that need a code install their own fake over this one.
    void SetUp() override {
        PresentationTest::SetUp();
        fake(0x801284C8, [this](uint8_t*, zarnet_context* c) { c->r2 = mask; });
        fake(0x80014C70, [](uint8_t*, zarnet_context* c) { c->r2 = 1; });
        fake(0x800E8948);
        fake(0x80128580);
        fake(0x8001170C, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    }
    // Writes just the ids given, from slot 0 on; a shorter list would leave the later slots at
    // their old values, so the tests pass all four with -1 for an empty one.
    void present(std::initializer_list<int16_t> ids) {
        uint32_t i = 0;
        for (int16_t id : ids) w16(0x80175124 + 2 * i++, uint16_t(id));
    }
    void position(int i, float x, float y, float z) {
        const uint32_t at = kPositions + 20 * uint32_t(i);
        f32(at, x), f32(at + 4, y), f32(at + 8, z);
    }
    void current(float ex, float ey, float ez, float tx, float ty, float tz) {
        const float v[6] = {ex, ey, ez, tx, ty, tz};
        for (uint32_t k = 0; k < 6; ++k) f32(kCurrent + 4 * k, v[k]);
    }
    // Fills all six values with one number, which serves as a marker: a value the mode did not
    // write still reads the same afterwards.
    void desired(float v) {
        for (uint32_t k = 0; k < 6; ++k) f32(kDesired + 4 * k, v);
    }
    std::array<float, 6> read(uint32_t at) const {
        std::array<float, 6> out{};
        for (uint32_t k = 0; k < 6; ++k) out[k] = f32(at + 4 * k);
        return out;
    }
    // The update with screen code `code`; the frame must come back whole.
    void update(int code = 0, uint32_t s5 = 0x5555) {
        reset_context();
        arg(0, uint32_t(code));
        // s5 must survive a call under the MIPS calling convention, so a recognisable value goes
        // in and is compared on return.
        reg(21, s5);
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // with its own checks.
        ASSERT_TRUE(run(func_800F0528));
        EXPECT_EQ(U32(ctx.r29), kStackTop) << "the update's frame is closed";
        EXPECT_EQ(reg(21), s5) << "s5 comes back";
        EXPECT_EQ(U32(ctx.r31), kReturnAddress);
    }
    void list(int a, int b) {
        w16(kList, uint16_t(a));
        w16(kList + 2, uint16_t(b));
    }
    void constants(std::initializer_list<std::pair<uint32_t, double>> values) {
        for (const auto& [a, v] : values) f64(a, v);
    }
};

// The three modes are faked, so just the routing runs. The low six bits of a request are its code
// and 0x40 is the started mark: 0x0216 carries code 22 and reaches the focus camera as 0x0256,
// 0x0125 carries 37 and arrives as 0x0165. The pair camera gets its request unmarked, and the
// halfword stays set for the next update.
TEST_F(CameraTest, RequestsChooseTheMode) {
    for (uint32_t vram : {0x800F08E8u, 0x800F11A4u, 0x800F270Cu}) fake(vram);
    struct Case {
        uint32_t mask;
        uint16_t request;
        int code;
        uint32_t mode;   // 0: none
        uint32_t a0;     // the request handed over
        uint16_t after;  // the request halfword afterwards
    };
    const Case cases[] = {
        {0x7, 0x0000, 0, 0x800F08E8, 0, 0},           // three framed: the router sends codes below 20 to the group
        {0x3, 0x0105, 0, 0x800F11A4, 0x105, 0x105},   // two framed: the pair keeps its request
        {0x3, 0x0216, 0, 0x800F270C, 0x256, 0},       // focus: marked as started, then cleared
        {0x7, 0x0125, 0, 0x800F270C, 0x165, 0},       // 32 and above: the router's second entry
        {0x3, 0xFFFF, 0, 0, 0, 0},                    // cleared
        {0x3, 0x0105, 1, 0, 0, 0x105},                // paused: no mode
        {0x0, 0x0105, 0, 0, 0, 0x105},                // nobody framed: no mode
    };
    present({1, 2, 3, -1});
    for (const Case& c : cases) {
        mask = c.mask;
        w16(kRequest, c.request);
        w16(0x8015D790, 0);
        calls.clear();
        update(c.code);
        uint32_t mode = 0, a0 = 0;
        for (const auto& call : calls) {
            if (call.vram == 0x800F08E8 || call.vram == 0x800F11A4 || call.vram == 0x800F270C) mode = call.vram, a0 = call.a0;
        }
        EXPECT_EQ(mode, c.mode) << std::hex << c.request << " mask " << c.mask;
        // The group camera's first argument is not compared, because its rows carry no request to
        // hand over.
        if (c.mode == 0x800F11A4 || c.mode == 0x800F270C) {
            EXPECT_EQ(a0 & 0xFFFF, c.a0) << std::hex << c.request;
        }
        EXPECT_EQ(w16(kRequest), c.after) << std::hex << c.request;
    }
}

// The posted request holds the wrestler's index plus one in its high byte, so wrestler 1 gives
// 0x02. The first update clears the halfword again, which leaves the second one free to scan and
// to meet code 9.
TEST_F(CameraTest, ScanPostsAFocusRequestForAWrestlersCode) {
    fake(0x800F270C);
    present({1, 2, -1, -1});
    enter(0);
    enter(1);
    mask = 0x3;
    int code = 3;
    fake(0x8001170C, [&](uint8_t*, zarnet_context* c) { c->r2 = c->r4 == 1 ? code : 0; });
    w16(kRequest, 0);
    update();
    ASSERT_EQ(calls_to(0x800F270C).size(), 1u);
    EXPECT_EQ(calls_to(0x800F270C)[0].a0 & 0xFFFF, 0x0256u) << "wrestler 1's code 3 as 22, marked started";
    code = 9;
    update();
    EXPECT_EQ(calls_to(0x800F270C).size(), 1u) << "codes 8-11 post nothing";
}

// Each frame removes a quarter of the distance to the target roll of 0: 0.5, 0.375, 0.28125. The
// next value would be 0.2109375, which is close enough to be set to 0 outright. The updates run
// with code 1, so the roll eases even on frames where no mode is called.
TEST_F(CameraTest, RollEasesAndSnapsToZero) {
    f64(0x801548F0, 0.25);
    f32(0x8015D90C, 0.5f);
    f32(0x8015D908, 0.0f);
    std::vector<float> rolls;
    for (int f = 0; f < 4; ++f) {
        update(1);
        rolls.push_back(f32(0x8015D90C));
    }
    EXPECT_EQ(rolls, (std::vector<float>{0.375f, 0.28125f, 0.0f, 0.0f}));
}

// The cases sit on both sides of each limit. An eye z of 2321 is 79 from 2400 and stays, 2320 is
// 80 away and moves; a target y of -161 is 39 from -200 and stays, -160 is 40 away and moves. In
// the last case the eye follows although its own z is only 79 off. Where nothing moves, desired
// keeps the marker 7.
TEST_F(CameraTest, GroupCameraMovesOnlyPastItsDeadZones) {
    constants({{0x801548F8, 0.5}, {0x80154900, 1.0}, {0x80154908, 1.0}, {0x80154910, 1e9}, {0x80154918, 0.0},
               {0x80154920, 1.0}, {0x80154928, 1e9}, {0x80154930, 1e9}, {0x80154938, 1e9}, {0x80154940, 1e9},
               {0x80154948, -1e9}, {0x80154950, 1.0}});
    present({1, 2, -1, -1});
    position(0, -10, 0, 0);
    position(1, 10, 0, 0);
    // Size 20: zoom 20, eye (0, 1100, 2400), target (0, -200, 0).
    struct Case {
        float eye_z, target_z, target_y;
        bool eye_moves, target_y_moves;
    };
    const Case cases[] = {{2321, 39, -161, false, false}, {2320, 39, -161, true, false},
                          {2321, 40, -160, true, true}};
    for (const Case& c : cases) {
        current(0, 0, c.eye_z, 0, c.target_y, c.target_z);
        desired(7.0f);
        call(func_800F08E8, {});
        const auto d = read(kDesired);
        EXPECT_EQ(d[2], c.eye_moves ? 2400.0f : 7.0f) << c.eye_z << " " << c.target_z;
        EXPECT_EQ(d[0], c.eye_moves ? 0.0f : 7.0f);
        EXPECT_EQ(d[1], c.eye_moves ? 1100.0f : 7.0f);
        EXPECT_EQ(d[4], c.target_y_moves ? -200.0f : 7.0f) << c.target_y;
        EXPECT_EQ(f32(0x8015D910), 20.0f);
        EXPECT_EQ(U32(ctx.r29), kStackTop);
    }
}

// With no one to measure, the stored zoom of 3 must stay as it was instead of being computed from
// an empty extent. Easing still runs with the factors of 0.5, so an eye x of 100 goes halfway to
// the desired 0 and reads 50.
TEST_F(CameraTest, GroupCameraWithNobodyFramedStaysFiniteAndEasesOn) {
    for (uint32_t k = 0; k < 6; ++k) f64(0x80154958 + 8 * k, 0.5);
    present({-1, -1, -1, -1});
    f32(0x8015D910, 3.0f);
    current(100, 100, 100, 0, 0, 0);
    desired(0.0f);
    call(func_800F08E8, {});
    for (float v : read(kView)) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(read(kCurrent)[0], 50.0f);
    EXPECT_EQ(f32(0x8015D910), 3.0f);
}

class PairCameraTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        constants({{0x80154988, 1.0}, {0x80154990, 1.0}, {0x80154998, 0.5}, {0x801549A0, 1e9}, {0x801549A8, 1e9},
                   {0x801549D0, 1.0}, {0x801549D8, 1e9}, {0x80154A28, 1.0}, {0x80154A30, 1e9}, {0x80154A38, 1e9},
                   {0x80154A40, -1e9}, {0x80154A50, 2 * M_PI}, {0x80154A58, 2 * M_PI}, {0x80154A60, 2 * M_PI},
                   {0x80154A68, 2 * M_PI}, {0x80154A70, 1e9}, {0x80154A78, 0}, {0x80154A80, -1e9}, {0x80154A88, 0},
                   {0x80154A90, 1e9}, {0x80154AA0, 1.0}});
        position(0, 100, 10, 50);
        position(1, 140, 30, 10);
        list(0, 1);
    }
    // The eye starts 10000 units out on every axis, far from any position in the shot table, and
    // desired starts at the marker 7, so a value the shot fails to write shows up in the
    // comparison.
    void shot(uint32_t request) {
        current(1e4f, 1e4f, 1e4f, 0, 0, 0);
        desired(7.0f);
        call(func_800F11A4, {request, kList});
        EXPECT_EQ(U32(ctx.r29), kStackTop) << "the frame is closed by the last piece";
    }
};

// In the table the target is the centre and the eye is the centre plus an offset that belongs to
// the shot. Shot 8 adds (400, 180, 0) to (120, 20, -30) and gives (520, 200, -30). The centre's z
// is the mean of 50 and 10 with its sign turned.
TEST_F(PairCameraTest, EachShotPlacesItsEyeAroundThePair) {
    count_draws();
    // Centre (120, 20, -30); zoom 2; inside the ring.
    struct Row {
        int shot;
        float ex, ey, ez;
    };
    const Row rows[] = {{1, -260, 300, 350},  {2, -480, 500, 570},  {3, -580, 800, 670},  {4, 20, 130, 270},
                        {6, 250, 350, 250},   {7, 220, 320, 170},   {8, 520, 200, -30},   {9, -280, 150, 70},
                        {10, 120, 130, 270},  {11, 120, 680, 70},   {12, 130, 400, 70},   {13, 120, 130, -330},
                        {15, 120, 400, 370},  {16, 120, 420, 170},  {17, 430, 150, 0},    {18, 480, 120, 120}};
    for (const Row& r : rows) {
        shot(uint32_t(r.shot));
        const auto d = read(kDesired);
        // (shot 13 goes through the game's sine and cosine)
        EXPECT_NEAR(d[0], r.ex, 1e-2) << "shot " << r.shot;
        EXPECT_NEAR(d[1], r.ey, 1e-2) << "shot " << r.shot;
        EXPECT_NEAR(d[2], r.ez, 1e-2) << "shot " << r.shot;
        EXPECT_EQ(d[3], 120.0f) << "shot " << r.shot;
        EXPECT_EQ(d[4], 20.0f) << "shot " << r.shot;
        EXPECT_EQ(d[5], -30.0f) << "shot " << r.shot;
        EXPECT_EQ(w16(0x80152100), r.shot);
    }
    EXPECT_EQ(draws(), 0) << "requested shots draw no random numbers";
    // Shots 5 and 14 are kept out of the table because they do not look at the pair's centre.
    shot(5);
    EXPECT_EQ(read(kCurrent), (std::array<float, 6>{-500, 500, -500, 0, 200, 0})) << "shot 5 moves at once";
    shot(14);
    EXPECT_EQ(read(kDesired), (std::array<float, 6>{140, 20, 40, 140, 30, 20}));
    // Bit 0x80 asks for a cut: current takes the desired values in the same call instead of easing
    // towards them. The view then shows shot 2's eye z of 570 as -570.
    shot(2 | 0x80);
    EXPECT_EQ(read(kCurrent), read(kDesired)) << "the cut bit jumps";
    EXPECT_EQ(f32(kView + 8), -570.0f);
}

// Request 0 leaves the choice to the camera. The code alternates between 3 and 0, so the 24 frames
// hold 12 activations, each of which must draw at least once, while the frames between must not
// draw at all. The seed is fixed, so the sequence is the same on each run.
TEST_F(PairCameraTest, AutomaticShotsNeverRepeatTheLastRandomShot) {
    count_draws();
    enter(0);
    enter(1);
    mask = 0x3;
    uint32_t code = 0;
    fake(0x8001170C, [&](uint8_t*, zarnet_context* c) { c->r2 = code; });
    w32(0x80048670, 0x1234567);
    std::vector<int> shots;
    int activations = 0;
    for (int f = 0; f < 24; ++f) {
        code = (f % 2 == 0) ? 3 : 0;
        const int before = draws();
        shot(0);
        if (code != 0) {
            ++activations;
            EXPECT_GE(draws() - before, 1);
            shots.push_back(int16_t(w16(0x80152100)));
        } else {
            EXPECT_EQ(draws(), before);
        }
    }
    ASSERT_EQ(int(shots.size()), activations);
    for (size_t i = 0; i < shots.size(); ++i) {
        EXPECT_GE(shots[i], 7);
        EXPECT_LE(shots[i], 11);
        if (i > 0) EXPECT_NE(shots[i], shots[i - 1]);
    }
}

// Taking 2 pi from an infinite value, or from 1e30 where neighbouring floats lie far more than 2
// pi apart, changes nothing, so a loop that subtracts until the angle is in range would never
// stop. That the call returns at all is half of this test; the finite view is the other half.
TEST_F(PairCameraTest, InfiniteOrHugeAnglesEndTheFrame) {
    for (float angle : {INFINITY, -INFINITY, NAN, 1e30f, -1e30f}) {
        fake(0x80004228, [angle](uint8_t*, zarnet_context* c) { c->f0.fl = angle; });
        constants({{0x80154A90, 0.0}}); // always swing
        shot(1);
        for (float v : read(kView)) EXPECT_TRUE(std::isfinite(v)) << angle;
    }
}

TEST_F(CameraTest, FocusIndexOutsideTheSlotsLooksAtTheOrigin) {
    present({1, 2, -1, -1});
    position(0, 100, 10, 50);
    position(1, 140, 30, 10);
    list(0, 1);
    // Code 40 reads a halfword from each of two tables at twice the code. The first gives the
    // distance, 100, and the second the height, 50; at heading 0 the distance lies wholly along z,
    // so the eye is (0, 50, 100).
    w16(0x80152048 + 2 * 40, 100);
    w16(0x8015206C + 2 * 40, 50);
    w32(0x800980A0, 0x20000); // heading 0 for codes of 32 and above
    current(1, 2, 3, 4, 5, 6);
    call(func_800F270C, {0x0500 | 0x80 | 40, kList});
    const std::array<float, 6> looking = {0, 50, 100, 0, 0, 0};
    for (uint32_t k = 0; k < 6; ++k) EXPECT_NEAR(read(kCurrent)[k], looking[k], 1e-3) << k;
    EXPECT_EQ(read(kCurrent)[3], 0.0f);
    EXPECT_EQ(read(kCurrent)[5], 0.0f);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    // Codes below 32 blend the origin with the pair.
    constants({{0x80154AD8, 0.0}, {0x80154AE0, 1.0}, {0x80154AE8, 0.0}});
    call(func_800F270C, {0x0500 | 0x80 | 40, kList});
    EXPECT_EQ(read(kCurrent)[3], 0.0f);
}

// Codes 20 and 32 lie on either side of the limit at 32, where the focus camera changes its way of
// finding the heading, so both ways meet the infinite angle.
TEST_F(CameraTest, FocusWithAnInfiniteAngleEnds) {
    present({1, 2, -1, -1});
    list(0, 1);
    fake(0x80004228, [](uint8_t*, zarnet_context* c) { c->f0.fl = INFINITY; });
    for (uint32_t a = 0x80154AF0; a <= 0x80154C08; a += 8) f64(a, 2 * M_PI);
    call(func_800F270C, {0x0100 | 20, kList});
    call(func_800F270C, {0x0100 | 32, kList});
    for (float v : read(kView)) EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(f32(0x8015D798)));
}

// These entries start in the middle of a routine, on a frame their parent has opened. The test
// therefore builds that frame and puts a return address in its last word, 0x5C of 96 bytes and
// 0x4C of 80. The entry must load that word into the return register and release the whole frame.
TEST_F(CameraTest, OutputEntriesFinishOnTheirParentsFrame) {
    // The focus camera's cut entry on its 96-byte frame.
    reset_context();
    push_frame(96);
    frame_word(0x5C, 0x80001234);
    for (uint32_t k = 0; k < 6; ++k) f32(kDesired + 4 * k, float(k + 1));
    ASSERT_TRUE(run(func_800F37D0));
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    EXPECT_EQ(U32(ctx.r31), 0x80001234u);
    EXPECT_EQ(read(kView), (std::array<float, 6>{1, 2, -3, 4, 5, -6}));
    // The group camera's output entry with the camera in f0-f10.
    reset_context();
    push_frame(80);
    frame_word(0x4C, 0x80005678);
    // The six values travel in the even float registers, eye first. The entry stores them
    // unchanged at 0x8015D948 and with both z values negated in the view.
    ctx.f0.fl = 10, ctx.f2.fl = 20, ctx.f4.fl = 30, ctx.f6.fl = 40, ctx.f8.fl = 50, ctx.f10.fl = 60;
    ASSERT_TRUE(run(func_800F10FC_ovl_d));
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    EXPECT_EQ(U32(ctx.r31), 0x80005678u);
    EXPECT_EQ(read(0x8015D948), (std::array<float, 6>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(read(kView), (std::array<float, 6>{10, 20, -30, 40, 50, -60}));
}

} // namespace
} // namespace presentation_test

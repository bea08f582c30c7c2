// The camera: the plain set-ups against the game's own matrix builders, the
// roll variant's up vector and probe, the view record's bytes, the update
// counter and the read-backs.
#include <cmath>

#include "fan_edition_kit.hpp"
#include "scene_kit.hpp"

// Runs the game's camera functions on emulated memory and compares what they leave there with
// values obtained another way. For the plain set-ups, SceneCamera calls the projection, view and
// product builders itself and stores their results in a reference block behind the view record, so
// reference must run before expect_camera and with the same numbers. RollCamera replaces the sine,
// cosine, arctangent and view builder with recording fakes, which exposes the arguments the roll
// set-up passes on. Its two probe tests also fake the point transform, so that they choose the
// transformed point themselves.
GAME_DECL(80002108);
GAME_DECL(8000DF88);
GAME_DECL(8000E0C8);
GAME_DECL(8000E3AC);
GAME_DECL(8000E3E8);
GAME_DECL(8000E428);
GAME_DECL(8000E560);
GAME_DECL(8000E588);
GAME_DECL(8000E5B0);
GAME_DECL(80030F80);
GAME_DECL(80031910);

namespace {

using namespace game_test;
using game_code::float_to_bits;

constexpr uint32_t kView = 0x80240000;
// The three reference matrices lie 0x40 bytes apart because a matrix is 16 words of 4 bytes; a
// closer spacing would let one overwrite the next.
constexpr uint32_t kRefProjection = 0x80240100, kRefView = 0x80240140, kRefScene = 0x80240180;
constexpr uint32_t kRefNorm = 0x802401C0;

// Arguments travel as 32-bit words, so a float is passed by its bit pattern and not converted to
// an integer.
uint32_t bits(float f) { return float_to_bits(f); }

class SceneCamera : public SceneTest {
protected:
    // What the set-up must produce, from the game's own builders.
    void reference(const float (&projection)[5], const float (&eye)[3], const float (&target)[3], const float (&up)[3]) {
        // The first list fills the four argument registers and the second the stack words behind
        // them. The builder also writes a halfword through its second pointer, which expect_camera
        // compares with the view record.
        call(func_80031910, {kRefProjection, kRefNorm, bits(projection[0]), bits(projection[1])},
             {bits(projection[2]), bits(projection[3]), bits(projection[4])});
        call(func_80030F80, {kRefView, bits(eye[0]), bits(eye[1]), bits(eye[2])},
             {bits(target[0]), bits(target[1]), bits(target[2]), bits(up[0]), bits(up[1]), bits(up[2])});
        // The order matters, since a matrix product does not commute: view first, projection
        // second.
        call(func_80002108, {kRefView, kRefProjection, kRefScene});
    }
    // Compares whole words for the matrices, so even a difference in the last bit of one element
    // fails.
    void expect_camera(const float (&eye)[3], const float (&target)[3]) {
        EXPECT_EQ(words(kProjection), words(kRefProjection));
        EXPECT_EQ(words(kViewMatrix), words(kRefView));
        EXPECT_EQ(words(kSceneMatrix), words(kRefScene)) << "view x projection";
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(f32(kEye + 4 * i), eye[i]);
            EXPECT_EQ(f32(kTarget + 4 * i), target[i]);
        }
        EXPECT_EQ(w16(kView + kViewPerspective), w16(kRefNorm));
        // The callers fill the word at offset 4 of the view record with ones before the set-up, to
        // tell a written zero from memory that was zero already.
        EXPECT_EQ(w8(kView + kViewGradient), 0);
        EXPECT_EQ(w8(kView + kViewFirstBand), 0);
    }
};

// func_8000DF88 gets just the eye and target and must supply the five projection values itself;
// func_8000E428 takes those five from its caller. Both must use (0, 1, 0) as the up vector.
TEST_F(SceneCamera, PlainSetUpsBuildProjectionViewAndSceneMatrices) {
    const float eye[3] = {100, 50, -300}, target[3] = {0, 20, 10};
    w32(kView + 4, 0xFFFFFFFF);
    call(func_8000DF88, {kView, bits(eye[0]), bits(eye[1]), bits(eye[2])}, {bits(target[0]), bits(target[1]), bits(target[2])});
    EXPECT_EQ(reg(regs::SP), kStackTop);
    reference({33.0f, 4.0f / 3.0f, 16.0f, 8192.0f, 1.0f}, eye, target, {0, 1, 0});
    expect_camera(eye, target);

    const float eye2[3] = {-5, 6, 7}, target2[3] = {1, 2, 3};
    // Filled again because the first half of the test leaves zeros in the fields that
    // expect_camera checks.
    w32(kView + 4, 0xFFFFFFFF);
    call(func_8000E428, {kView, bits(60.0f), bits(1.5f), bits(10.0f)},
         {bits(1000.0f), bits(0.5f), bits(eye2[0]), bits(eye2[1]), bits(eye2[2]), bits(target2[0]), bits(target2[1]),
          bits(target2[2])});
    reference({60.0f, 1.5f, 10.0f, 1000.0f, 0.5f}, eye2, target2, {0, 1, 0});
    expect_camera(eye2, target2);
}

// Words are compared here because float comparison would mislead: a NaN is unequal to itself, and
// 0x80000000 (minus zero) equals plus zero.
TEST_F(SceneCamera, ReadBacksGiveTheWordsPassedAsEyeAndTarget) {
    // Not numbers: the words must come back bit for bit.
    const uint32_t eye[3] = {0x7F812345, 0xFFC00001, 0x00000001};
    const uint32_t target[3] = {0x3F800000, 0x80000000, 0x7F800000};
    // The projection values are ordinary numbers; the odd bit patterns are confined to the eye and
    // target.
    call(func_8000E428, {kView, bits(33), bits(1), bits(16)},
         {bits(100), bits(1), eye[0], eye[1], eye[2], target[0], target[1], target[2]});
    const uint32_t out = kScratch;
    // The second and third pointers are swapped in memory, which shows that y and z go through
    // their own pointers and not to consecutive words after the first.
    call(func_8000E560, {out, out + 8, out + 4});
    EXPECT_EQ(w32(out), eye[0]);
    EXPECT_EQ(w32(out + 8), eye[1]);
    EXPECT_EQ(w32(out + 4), eye[2]);
    call(func_8000E588, {out + 0x10, out + 0x14, out + 0x18});
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(w32(out + 0x10 + 4 * i), target[i]);
    // This one does store consecutively: its three word arguments land at offsets 0, 4 and 8 from
    // the pointer.
    call(func_8000E5B0, {out + 0x20, 1, 0xFFFFFFFF, 3});
    EXPECT_EQ(w32(out + 0x20), 1u);
    EXPECT_EQ(w32(out + 0x24), 0xFFFFFFFFu);
    EXPECT_EQ(w32(out + 0x28), 3u);
}

// Keeps the real projection and product builders but controls the angles, so the expected up
// vector and probe point can be worked out by hand.
class RollCamera : public SceneCamera {
protected:
    // Arguments in call order. The roll angle comes first and the heading second, which the first
    // test relies on when it indexes them.
    std::vector<float> sines, cosines;
    std::vector<std::pair<float, float>> arctangents;
    // Returned by the fake arctangent whatever it is given; the arguments are recorded and checked
    // separately.
    float heading = 0.3f;
    std::array<uint32_t, 3> up{};

    void SetUp() override {
        SceneCamera::SetUp();
        // Markers from the game's sine and cosine, so the up vector shows
        // whose values it holds.
        fake(0x80032080, [this](uint8_t*, zarnet_context* c) {
            sines.push_back(c->f12.fl);
            // The true sine of 0 would make up x and up z zero whatever the heading. With 0.25 the
            // heading's factor stays visible, and other angles keep their real sine so the
            // projection is still usable.
            c->f0.fl = c->f12.fl == 0.0f ? 0.25f : std::sin(c->f12.fl);
        });
        fake(0x80030E30, [this](uint8_t*, zarnet_context* c) {
            cosines.push_back(c->f12.fl);
            c->f0.fl = c->f12.fl == 0.0f ? 0.5f : std::cos(c->f12.fl);
        });
        fake(0x80004228, [this](uint8_t*, zarnet_context* c) {
            arctangents.push_back({c->f12.fl, c->f14.fl});
            c->f0.fl = heading;
        });
        fake(0x80030F80, [this](uint8_t* r, zarnet_context* c) {
            // The first 16 bytes at the stack pointer belong to the four register arguments. The
            // target follows at 16, 20 and 24, so the up vector starts at 28.
            for (uint32_t i = 0; i < 3; ++i) up[i] = zarnet_mem::read_u32(r, c->r29 + 28 + 4 * i);
            // Hands over to the real builder with the context unchanged, so the view matrix is
            // still produced.
            func_80030F80(r, c);
        });
    }
    // Roll camera: eye (1, 2, 3), target (5, 6, -7).
    void roll(TranslatedFunc* f, float phi, uint32_t flag_word, bool nine_words = true) {
        // View, roll, eye x and eye y go in registers, so eye z is the first stack word. The flag
        // is the ninth word, left out for func_8000E3AC.
        std::initializer_list<uint32_t> stack = {bits(3), bits(5), bits(6), bits(-7), flag_word};
        std::initializer_list<uint32_t> eight = {bits(3), bits(5), bits(6), bits(-7)};
        call(f, {kView, bits(phi), bits(1), bits(2)}, nine_words ? stack : eight);
    }
};

TEST_F(RollCamera, ARollOfZeroTakesTheUpVectorFromTheGamesSineAndCosine) {
    w8(kView + kViewGradient, 0xFF);
    w8(kView + kViewFirstBand, 0xFF);
    w16(kRollUpdates, 0xFFFF);
    roll(func_8000E3AC, 0.0f, 0, false);
    // Asserted, not expected, because the next lines index the vector and would read out of bounds
    // if it were empty.
    ASSERT_EQ(arctangents.size(), 1u);
    EXPECT_EQ(arctangents[0].first, 1.0f - 5.0f) << "eye x - target x";
    EXPECT_EQ(arctangents[0].second, -7.0f - 3.0f) << "target z - eye z";
    // sin(0) x cos(heading), cos(0), sin(0) x sin(heading).
    EXPECT_EQ(up[0], bits(0.25f * std::cos(heading)));
    EXPECT_EQ(up[1], bits(0.5f));
    EXPECT_EQ(up[2], bits(0.25f * std::sin(heading)));
    // Then the projection builder's own half angle.
    ASSERT_GE(sines.size(), 2u);
    ASSERT_GE(cosines.size(), 2u);
    EXPECT_EQ(sines[0], 0.0f);
    EXPECT_EQ(sines[1], heading);
    EXPECT_EQ(cosines[0], 0.0f);
    EXPECT_EQ(cosines[1], heading);
    // Flag 0: the plain set-up's solid clear, no probe.
    EXPECT_EQ(w8(kView + kViewGradient), 0);
    EXPECT_EQ(w8(kView + kViewFirstBand), 0);
    EXPECT_EQ(w16(kRollUpdates), 0) << "the counter wraps at 16 bits";
    EXPECT_EQ(f32(kEye + 8), 3.0f);
    EXPECT_EQ(f32(kTarget + 8), -7.0f);
    EXPECT_EQ(reg(regs::SP), kStackTop);
}

TEST_F(RollCamera, TheProbesRowIsClampedToTheScreen) {
    f64(kProbeDistance, 1000.0);
    f64(kProbeDepthLimit, 500.0);
    f64(kProbeRowScale, 100.0);
    f64(0x8004A610, 1.0); // the view record's band: the row itself
    f64(0x8004A618, 2147483648.0);
    struct Case {
        float y, z;
        uint8_t band;
    };
    const Case cases[] = {
        {1.5f, 2.0f, 75},      // 100 x 1.5 / 2
        {-1.0f, 2.0f, 0},      // negative: 0
        {10.0f, 2.0f, 240},    // 500: 240
        {2.4f, 1.0f, 240},     // 240 exactly
        {3.0f, 500.0f, 0},     // at the depth limit: divided by -1
        {-3.0f, 600.0f, 240},  // past it: 300, clamped
        {-0.5f, 800.0f, 50},
    };
    std::vector<std::array<float, 3>> probes;
    // Index of the case the fake transform answers with. It moves on after each roll, so the
    // transform must run once per roll; the size check on probes confirms that.
    size_t next = 0;
    fake(0x800345E0, [&](uint8_t* r, zarnet_context* c) {
        probes.push_back({game_code::bits_to_float(U32(c->r5)), game_code::bits_to_float(U32(c->r6)),
                          game_code::bits_to_float(U32(c->r7))});
        const gpr frame = c->r29;
        // The transform takes its three output pointers as stack words. x is set to 0, as the
        // expected bands depend on y and z alone.
        zarnet_mem::write_f32(r, guest(zarnet_mem::read_u32(r, frame + 16)), 0.0f);
        zarnet_mem::write_f32(r, guest(zarnet_mem::read_u32(r, frame + 20)), cases[next].y);
        zarnet_mem::write_f32(r, guest(zarnet_mem::read_u32(r, frame + 24)), cases[next].z);
    });
    for (const Case& c : cases) {
        // The halfword 0x0102 is not zero, so the probe runs, yet the record keeps just its low
        // byte, 0x02.
        roll(func_8000E3E8, 0.2f, 0xABCD0102); // flag: the low halfword, 0x0102
        EXPECT_EQ(w8(kView + kViewGradient), 0x02) << c.y << " / " << c.z;
        EXPECT_EQ(w8(kView + kViewFirstBand), c.band) << c.y << " / " << c.z;
        ++next;
    }
    // The probe point lies k1 ahead along the heading, on y = 0.
    ASSERT_EQ(probes.size(), std::size(cases));
    // The product is formed in double and rounded to float once; a float product could differ in
    // the last bit. The eye position is not added to the point.
    EXPECT_EQ(probes[0][0], float(double(std::sin(-heading)) * 1000.0));
    EXPECT_EQ(probes[0][1], 0.0f);
    EXPECT_EQ(probes[0][2], float(double(std::cos(-heading)) * 1000.0));
}

TEST_F(RollCamera, TheProbeUsesViewTimesProjection) {
    f64(kProbeDistance, 0.0);
    // A limit this large keeps z = 1 on the near side, so the band is 1 x 1 / 1 = 1.
    f64(kProbeDepthLimit, 1e30);
    f64(kProbeRowScale, 1.0);
    f64(0x8004A610, 1.0);
    f64(0x8004A618, 2147483648.0);
    uint32_t matrix_at = 0;
    fake(0x800345E0, [&](uint8_t* r, zarnet_context* c) {
        matrix_at = U32(c->r4);
        // Copied while the call is running, because the matrix lies in the caller's stack frame
        // and later calls may overwrite it.
        for (uint32_t i = 0; i < 16; ++i) w32(kRefScene + 4 * i, zarnet_mem::read_u32(r, guest(matrix_at + 4 * i)));
        for (uint32_t i = 0; i < 3; ++i) zarnet_mem::write_f32(r, guest(zarnet_mem::read_u32(r, c->r29 + 16 + 4 * i)), 1.0f);
    });
    roll(func_8000E0C8, 0.0f, 1);
    EXPECT_EQ(w8(kView + kViewFirstBand), 1);
    EXPECT_NE(matrix_at, kSceneMatrix) << "a matrix of its own frame";
    EXPECT_EQ(words(kRefScene), words(kSceneMatrix)) << "the same product as the scene matrix";
}

} // namespace

// Shadow nodes: the chain's set-up, and the update's reach point of each
// kind, length and size (wrapping in its low byte), floor height by scene
// variant, view byte and local matrix.
#include <vector>

#include "game_code/slot_layout.hpp"
#include "game_test_kit.hpp"

GAME_DECL(8001533C);
GAME_DECL(80014A40);
GAME_DECL(800154F0);

namespace {

using namespace game_test;
namespace slots = game_code::slots;
namespace jr = game_code::slots::joint_record;

constexpr uint32_t kSlot = 1;
constexpr uint32_t kObjects = 0x80310000;

class ShadowNodes : public GameCodeTest {
protected:
    uint32_t node(uint32_t k) const { return slots::shadow_node(kSlot, k); }
    uint32_t joint(uint32_t k) const { return slots::joint(kSlot, k); }
    uint32_t part(uint32_t k) const { return slots::part_node(kSlot, k); }
    void put3(uint32_t at, float x, float y, float z) {
        f32(at, x);
        f32(at + 4, y);
        f32(at + 8, z);
    }
    std::vector<float> row(uint32_t at) const { return {f32(at), f32(at + 4), f32(at + 8)}; }
};

TEST_F(ShadowNodes, SetUpLinksTheChainAndHidesPartsWithoutAShadow) {
    fake(0x8000C124);
    fake(0x8000C1AC, [this](uint8_t*, zarnet_context* c) {
        const uint32_t n = U32(c->r4);
        w32(n + 0x08, w32(U32(c->r29) + 24));
        w32(n + 0x14, kObjects + 0x40 * ((n - node(0)) / 220));
    });
    fake(0x8000C648);
    fake(0x8000ECD4);
    w8(0x8003FF38, 1);
    for (uint32_t k = 1; k < 20; ++k) w8(0x8003FF38 + k, k == 4 ? 2 : 1);
    w8(0x8003FF24 + 3, 1);
    w8(0x8003FF24 + 7, 4);
    call(func_8001533C, {node(0), slots::shadow_entry(kSlot, 0)});
    ASSERT_EQ(calls_to(0x8000C124).size(), 20u);
    EXPECT_EQ(calls_to(0x8000C124)[5].a1, slots::shadow_entry(kSlot, 5));
    EXPECT_EQ(calls_to(0x8000C124)[5].a2, 4u);
    EXPECT_EQ(calls_to(0x8000C124)[5].a3, 0u);
    EXPECT_EQ(w32(node(0) + 4), node(1));
    const auto made = calls_to(0x8000C1AC);
    ASSERT_EQ(made.size(), 19u);
    EXPECT_EQ(made[0].a3, 2331u);
    EXPECT_EQ(w32(node(4) + 8), node(6));
    EXPECT_EQ(w32(node(5) + 8), node(6));
    EXPECT_EQ(w32(node(19) + 8), 0u);
    const auto textures = calls_to(0x8000C648);
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0].a0, slots::shadow_entry(kSlot, 3));
    EXPECT_EQ(textures[0].a1, 2332u);
    EXPECT_EQ(textures[0].a2, 2333u);
    EXPECT_EQ(calls_to(0x8000ECD4)[1].a0, slots::shadow_entry(kSlot, 7));
    for (uint32_t k = 1; k < 20; ++k) {
        const bool shadow = k == 3 || k == 7;
        EXPECT_EQ(w8(node(k) + 0x18), shadow ? 0u : 128u) << k;
        if (shadow) EXPECT_EQ(f32(kObjects + 0x40 * k + 0x24), 100.0f) << k;
    }
}

class ShadowUpdate : public ShadowNodes {
protected:
    std::vector<std::pair<float, float>> arctangents; // f12, f14
    std::vector<float> turns;
    uint32_t variant = 0;

    void SetUp() override {
        ShadowNodes::SetUp();
        fake(0x80004228, [this](uint8_t*, zarnet_context* c) {
            arctangents.push_back({c->f12.fl, c->f14.fl});
            c->f0.fl = 0.25f;
        });
        fake(0x80010CE4, [this](uint8_t*, zarnet_context* c) {
            turns.push_back(game_code::bits_to_float(U32(c->r5)));
            for (uint32_t i = 0; i < 16; ++i) f32(U32(c->r4) + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        });
        fake(0x8001E6FC, [this](uint8_t*, zarnet_context* c) { c->r2 = variant; });
        fake(0x80002568);
        f64(0x8004AB20, 100.0); // half the central square
        f64(0x8004AB28, 2.0);
        f64(0x8004AB30, 30.0);  // half width of the platform's extension
        f64(0x8004AB38, 0.5);
        for (uint32_t k = 0; k < 20; ++k) {
            f32(0x8003FF60 + 4 * k, 1.0f);
            for (uint32_t i = 0; i < 16; ++i) f32(node(k) + 0x1C + 4 * i, -9.0f);
            for (uint32_t i = 0; i < 16; ++i) f32(part(k) + 0x5C + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
            w8(part(k) + 0x18, uint8_t(k));
        }
    }

    // Part k: kind, minimum width, world centre.
    void shadow(uint32_t k, uint8_t kind, uint8_t width, float x, float y, float z) {
        w8(0x8003FF24 + k, kind);
        w8(0x8003FF4C + k, width);
        put3(joint(k) + jr::kWorldCentre, x, y, z);
    }
    void expect_local(uint32_t k, float size, float width, float x, float floor, float z) {
        SCOPED_TRACE(k);
        const uint32_t m = node(k) + 0x1C;
        EXPECT_EQ(row(m), (std::vector<float>{0.5f * size, 0, 0}));
        EXPECT_EQ(row(m + 16), (std::vector<float>{0, 1, 0}));
        EXPECT_EQ(row(m + 32), (std::vector<float>{0, 0, 0.5f * width}));
        EXPECT_EQ(row(m + 48), (std::vector<float>{-x, floor, z}));
        EXPECT_EQ(w8(node(k) + 0x18), k);
    }
};

TEST_F(ShadowUpdate, EachKindReachesItsPoint) {
    // Kind 2: the part's own world top point, 3-4-5 from the centre.
    shadow(1, 2, 2, 10, 0, 20);
    put3(joint(1) + jr::kWorldTop, 13, 0, 24);
    // Kind 4: joint 3's world top point.
    shadow(2, 4, 2, 0, 0, 0);
    put3(joint(3) + jr::kWorldTop, 0, 0, 8);
    // Kind 1: (maximum x, centre y, centre z) through the part's world matrix, x negated.
    shadow(4, 1, 2, -10, 0, 0);
    put3(joint(4) + jr::kBoundsMax, 4, 50, 50);
    put3(joint(4) + jr::kCentre, 1, 2, 3);
    put3(part(4) + 0x5C + 48, 2, 0, -3);
    // Kind 3: (centre x, centre y, maximum z).
    shadow(5, 3, 2, 0, 0, 0);
    put3(joint(5) + jr::kBoundsMax, 50, 50, 6);
    put3(joint(5) + jr::kCentre, -3, 0, 50);
    // Another kind keeps the point before it (kind 3's).
    shadow(6, 9, 2, 0, 0, -2);
    // Kind 0 is left alone.
    shadow(7, 0, 2, 0, 0, 0);
    call(func_80014A40, {0x10000 + kSlot, game_code::float_to_bits(90.0f), game_code::float_to_bits(0.0f)});
    ASSERT_EQ(arctangents.size(), 5u);
    EXPECT_EQ(arctangents[0], std::make_pair(4.0f, 3.0f)); // dz, dx
    EXPECT_EQ(arctangents[1], std::make_pair(8.0f, 0.0f));
    EXPECT_EQ(arctangents[2], std::make_pair(0.0f, 4.0f)); // reach (-(4 + 2), 3 - 3) from (-10, 0)
    EXPECT_EQ(arctangents[3], std::make_pair(6.0f, 3.0f)); // reach (-(-3), 6)
    EXPECT_EQ(arctangents[4], std::make_pair(8.0f, 3.0f));
    ASSERT_EQ(turns.size(), 5u);
    EXPECT_EQ(turns[0], 0.5f);
    expect_local(1, 5, 2, 10, 0, 20);
    expect_local(2, 8, 2, 0, 0, 0);
    expect_local(4, 4, 2, -10, 0, 0);
    expect_local(5, 6, 2, 0, 0, 0);
    expect_local(6, 8, 2, 0, 0, -2);
    EXPECT_EQ(f32(node(7) + 0x1C), -9.0f);
    EXPECT_EQ(w8(node(7) + 0x18), 0u);
    ASSERT_EQ(calls_to(0x80002568).size(), 1u);
    EXPECT_EQ(calls_to(0x80002568)[0].a0, node(0));
}

// The size is the low byte of the length, never below the part's minimum;
// the floor is the platform inside the square when the part is high enough,
// and in scene variant 4 also beyond it in +z within the extension's width.
TEST_F(ShadowUpdate, SizeWrapsAndTheFloorFollowsTheScene) {
    const struct {
        const char* what;
        uint32_t variant;
        float length;
        uint8_t width;
        float x, y, z;
        float size, floor;
    } cases[] = {
        {"short: the minimum", 0, 3, 10, 0, 80, 0, 10, 90},
        {"inside the square, low", 0, 20, 2, 0, 60, 0, 20, 0},
        {"256 wraps to 0: the minimum", 0, 256, 7, 0, 80, 0, 7, 90},
        {"300 wraps to 44", 0, 300, 7, 200, 80, 0, 44, 0},
        {"beyond in +z: ground", 0, 20, 2, 10, 80, 150, 20, 0},
        {"variant 4: the extension", 4, 20, 2, 10, 80, 150, 20, 90},
        {"variant 4: beside the extension", 4, 20, 2, 40, 80, 150, 20, 0},
        {"variant 4: the extension, low", 4, 20, 2, 10, 69, 150, 20, 0},
        {"variant 4: beyond in -z", 4, 20, 2, 10, 80, -150, 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        variant = c.variant;
        for (uint32_t k = 1; k < 20; ++k) w8(0x8003FF24 + k, 0);
        shadow(1, 2, c.width, c.x, c.y, c.z);
        put3(joint(1) + jr::kWorldTop, c.x + c.length, 0, c.z); // dx = length, dz = 0
        call(func_800154F0, {node(0), kSlot, game_code::float_to_bits(90.0f), game_code::float_to_bits(0.0f)});
        EXPECT_EQ(U32(ctx.r31), kReturnAddress) << "the routine's frame keeps ra";
        expect_local(1, c.size, c.width, c.x, c.floor, c.z);
    }
}

} // namespace

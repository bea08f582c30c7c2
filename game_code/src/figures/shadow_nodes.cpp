// Shadow nodes: under each figure a chain of 20 flat draw nodes, one per
// part, laid on the floor or the platform below the parts that have one,
// stretched from the part's centre towards a reach point of the part and
// turned along that direction.
#include <cmath>

#include "game_code/slot_layout.hpp"
#include "motion_access.hpp"

using namespace game_code::guest;
using game_code::motion_access::Frame;
using game_code::motion_access::slot_arg;
namespace slots = game_code::slots;
namespace jr = game_code::slots::joint_record;

GAME_DECL(80002108); // 4x4 product
GAME_DECL(80002568); // node tree update
GAME_DECL(80004228); // arc tangent
GAME_DECL(8000C124); // node set-up
GAME_DECL(8000C1AC); // node's draw object
GAME_DECL(8000C648); // texture pair of a draw record
GAME_DECL(8000ECD4); // translucent material list
GAME_DECL(80010CE4); // rotation about y
GAME_DECL(80010F04); // transformed x and z of a point
GAME_DECL(8001E6FC); // the scene variant's value
GAME_DECL(800154F0);

namespace {

constexpr uint32_t kKinds = 0x8003FF24, kLinks = 0x8003FF38, kWidths = 0x8003FF4C, kLengthPerUnit = 0x8003FF60;
constexpr uint32_t kSquare = 0x8004AB20, kAngleScale = 0x8004AB28, kExtension = 0x8004AB30,
                   kSizeScale = 0x8004AB38;
constexpr uint32_t kShadowModel = 2331, kShadowTexture = 2332;
constexpr uint32_t kFirstChild = 0x04, kNextSibling = 0x08, kObject = 0x14, kView = 0x18, kLocal = 0x1C,
                   kWorld = 0x5C;
constexpr uint8_t kHidden = 128;
constexpr uint32_t kPlatformVariant = 4;

uint32_t at_node(uint32_t first, uint32_t k) { return first + slots::kDrawNodeSize * k; }
uint32_t bits(float f) { return game_code::float_to_bits(f); }

void set_up_node(uint8_t* rdram, zarnet_context* ctx, uint32_t stack, uint32_t node, uint32_t entry) {
    put32(rdram, stack + 16, 0);
    put32(rdram, stack + 20, 0);
    args(ctx, node, entry, 4, 0);
    GAME_CALL(8000C124);
}

} // namespace

// a0 shadow node 0, a1 shadow part entry 0: builds the chain; parts without
// a shadow stay hidden.
GAME_FUNC(main_1050, 8001533C, 0x154) {
    const uint32_t nodes = U32(ctx->r4), entries = U32(ctx->r5);
    Frame frame(rdram, ctx, 0x38);
    const uint32_t stack = frame.at(0);
    auto entry = [&](uint32_t k) { return entries + slots::kPartEntrySize * k; };
    set_up_node(rdram, ctx, stack, nodes, entry(0));
    put32(rdram, nodes + kFirstChild, at_node(nodes, u8(rdram, kLinks)));
    for (uint32_t k = 1; k < slots::kShadowCount; ++k) {
        const uint32_t node = at_node(nodes, k);
        set_up_node(rdram, ctx, stack, node, entry(k));
        put32(rdram, stack + 16, 0);
        put32(rdram, stack + 20, 0);
        put32(rdram, stack + 24, at_node(node, u8(rdram, kLinks + k)));
        args(ctx, node, entry(k), 0, kShadowModel);
        GAME_CALL(8000C1AC);
        if (u8(rdram, kKinds + k) != 0) {
            args(ctx, entry(k), kShadowTexture, kShadowTexture + 1);
            GAME_CALL(8000C648);
            args(ctx, entry(k));
            GAME_CALL(8000ECD4);
            putf(rdram, u32(rdram, node + kObject) + 0x24, 100.0f);
        } else {
            put8(rdram, node + kView, kHidden);
        }
    }
    put32(rdram, at_node(nodes, slots::kShadowCount - 1) + kNextSibling, 0);
}

// a0 slot, a1 platform height, a2 ground height (float bits): places the
// slot's shadows and updates their node tree.
GAME_FUNC(main_1050, 80014A40, 0x6C) {
    const uint32_t slot = uint32_t(slot_arg(ctx->r4));
    const uint32_t a = U32(ctx->r5), b = U32(ctx->r6);
    Frame frame(rdram, ctx, 0x20);
    const uint32_t nodes = slots::shadow_node(slot, 0);
    args(ctx, nodes, slot, a, b);
    GAME_CALL(800154F0);
    args(ctx, nodes);
    GAME_CALL(80002568);
}

// a0 shadow node 0, a1 slot, a2 platform height, a3 ground height.
GAME_FUNC(main_1050, 800154F0, 0x4B8) {
    const uint32_t nodes = U32(ctx->r4), slot = uint32_t(slot_arg(ctx->r5));
    const float platform = game_code::bits_to_float(U32(ctx->r6)), ground = game_code::bits_to_float(U32(ctx->r7));
    Frame frame(rdram, ctx, 0xB0);
    const uint32_t stack = frame.at(0), out = frame.at(0x20), scale = frame.at(0x28), turn = frame.at(0x68);
    float x = 0.0f, z = 0.0f; // a kind without a point keeps the previous part's
    for (uint32_t k = 1; k < slots::kShadowCount; ++k) {
        const uint32_t kind = u8(rdram, kKinds + k);
        if (kind == 0) continue;
        const uint32_t j = slots::joint(slot, k), part = slots::part_node(slot, k);
        if (kind == 2 || kind == 4) {
            const uint32_t top = (kind == 2 ? j : slots::joint(slot, 3)) + jr::kWorldTop;
            x = f32(rdram, top);
            z = f32(rdram, top + 8);
        } else if (kind == 1 || kind == 3) {
            const uint32_t px = kind == 1 ? j + jr::kBoundsMax : j + jr::kCentre;
            const uint32_t pz = kind == 1 ? j + jr::kCentre + 8 : j + jr::kBoundsMax + 8;
            put32(rdram, stack + 16, out);
            put32(rdram, stack + 20, out + 4);
            args(ctx, part + kWorld, u32(rdram, px), u32(rdram, j + jr::kCentre + 4), u32(rdram, pz));
            GAME_CALL(80010F04);
            x = -f32(rdram, out);
            z = f32(rdram, out + 4);
        }
        const float cx = f32(rdram, j + jr::kWorldCentre), cy = f32(rdram, j + jr::kWorldCentre + 4),
                    cz = f32(rdram, j + jr::kWorldCentre + 8);
        const float dx = x - cx, dz = z - cz;
        ctx->f12.fl = dz;
        ctx->f14.fl = dx;
        GAME_CALL(80004228);
        const float angle = float(f64(rdram, kAngleScale) * double(ctx->f0.fl));
        const float length = std::sqrt(dx * dx + dz * dz) * f32(rdram, kLengthPerUnit + 4 * k);
        const uint32_t width = u8(rdram, kWidths + k);
        uint32_t size = uint32_t(int64_t(length)) & 0xFF;
        if (size < width) size = width;

        GAME_CALL(8001E6FC);
        const uint32_t variant = U32(ctx->r2);
        const double square = f64(rdram, kSquare);
        const bool on_platform_height = double(cy) >= double(platform) - 20.0;
        float floor = ground;
        if (variant == kPlatformVariant && double(cz) >= square && std::fabs(double(cx)) < f64(rdram, kExtension) &&
            on_platform_height) {
            floor = platform;
        } else if (std::fabs(double(cx)) < square && std::fabs(double(cz)) < square) {
            floor = on_platform_height ? platform : ground;
        }

        const uint32_t node = at_node(nodes, k);
        put8(rdram, node + kView, u8(rdram, part + kView));
        const double factor = f64(rdram, kSizeScale);
        const float diagonal[16] = {float(factor * double(size)), 0, 0, 0, 0, 1, 0, 0,
                                    0, 0, float(factor * double(width)), 0, 0, 0, 0, 1};
        for (uint32_t i = 0; i < 16; ++i) putf(rdram, scale + 4 * i, diagonal[i]);
        args(ctx, turn, bits(angle));
        GAME_CALL(80010CE4);
        args(ctx, scale, turn, node + kLocal);
        GAME_CALL(80002108);
        putf(rdram, node + kLocal + 48, -cx);
        putf(rdram, node + kLocal + 52, floor);
        putf(rdram, node + kLocal + 56, cz);
    }
}

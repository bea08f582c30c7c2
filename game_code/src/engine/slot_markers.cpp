// The four slot markers: camera-facing quads over joint 1 of each object
// slot, alternating two textures every two frames, shown while the slot
// plays motion file 13050. Their set-up and per-frame pieces are the tails
// of the effect entries' routines, entered from the fan edition's far code
// in those routines' frames.
#include "effect_entries.hpp"

using namespace game_code::guest;
using namespace game_code::effects;
using game_code::float_to_bits;

GAME_DECL(80001800); // node set-up
GAME_DECL(8000186C); // slot record registration
GAME_DECL(800018D4); // node attach
GAME_DECL(80002568); // node tree update
GAME_DECL(8000F7C0); // file pair into an image pair
GAME_DECL(80010CD4); // translation row
GAME_DECL(80011598); // current motion file of a slot
GAME_DECL(80020E54);
GAME_DECL(80030A90); // alignment matrix

namespace {

constexpr uint32_t kJointOnePosition = 0x8009D6F0, kJointsSize = 2480; // +0x54 of joint 1 of slot 0
constexpr uint32_t kPartNodeOne = 0x800929F4, kSlotNodesSize = 5500;  // view byte of part node 1
constexpr uint8_t kOff = 0xFF;

uint32_t counter(uint32_t k) { return kMarkerCounters + 2 * k; }
uint32_t mode(uint32_t k) { return counter(k) + 1; }

void attach(uint8_t* rdram, zarnet_context* ctx, uint32_t node, uint32_t list) {
    put8(rdram, node + kByte26, 0);
    put32(rdram, node + kVertices, kMarkerQuad);
    args(ctx, node, 4);
    GAME_CALL(800018D4);
    quad_record(rdram, node, kMarkerQuad, list);
}

} // namespace

// The effect set-up's end: the markers' quad, textures, lists and nodes
// (hidden, mode off); then the set-up's frame is left.
GAME_FUNC(main_1050, 800216BC, 0x1F0) {
    namespace sf = setup_frame;
    const uint32_t frame = sp(ctx);
    // The set-up's frame is still open: its stack words serve the calls.
    quad_vertex(rdram, ctx, kMarkerQuad, -28, -26, 7, 487);
    quad_vertex(rdram, ctx, kMarkerQuad + 16, 28, -26, 487, 487);
    quad_vertex(rdram, ctx, kMarkerQuad + 32, -28, 26, 7, 7);
    quad_vertex(rdram, ctx, kMarkerQuad + 48, 28, 26, 487, 7);
    args(ctx, kMarkerTextures, 2328, 2327);
    GAME_CALL(8000F7C0);
    args(ctx, kMarkerTexturesB, 2330, 2329);
    GAME_CALL(8000F7C0);
    args(ctx, kMarkerTextures, kMarkerLists, kMarkerQuad);
    GAME_CALL(80020E54);
    args(ctx, kMarkerTexturesB, kMarkerListsB, kMarkerQuad);
    GAME_CALL(80020E54);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t node = marker_node(k);
        put32(rdram, frame + 16, 0);
        args(ctx, node, 3, 0, 0);
        GAME_CALL(80001800);
        attach(rdram, ctx, node, kMarkerLists);
        args(ctx, node);
        GAME_CALL(8000186C);
        set_hidden(rdram, node, true);
        putf(rdram, u32(rdram, node + kSlotRecord) + 0x24, -2000.0f);
        put8(rdram, mode(k), kOff);
    }
    ctx->r16 = S32(u32(rdram, frame + sf::kS0));
    ctx->r17 = S32(u32(rdram, frame + sf::kS1));
    ctx->r31 = S32(u32(rdram, frame + sf::kRa));
    ctx->f20.u32l = u32(rdram, frame + sf::kF20);
    pop_frame(ctx, sf::kSize);
}

// The effect update's end: each marker shown while its slot plays motion
// file 13050 (hidden once when it leaves it), turned to the camera over
// joint 1; then the update's frame is left.
GAME_FUNC(main_1050, 80022C7C, 0x274) {
    namespace uf = update_frame;
    const uint32_t frame = sp(ctx);
    const uint32_t eye = frame + uf::kEye;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t node = marker_node(k);
        args(ctx, k);
        GAME_CALL(80011598);
        if (int32_t(U32(ctx->r2)) == int32_t(kMarkerMotion)) {
            if (u8(rdram, mode(k)) != 0) {
                set_hidden(rdram, node, false);
                put8(rdram, mode(k), 0);
            }
        } else if (u8(rdram, mode(k)) != kOff) {
            set_hidden(rdram, node, true);
            put8(rdram, mode(k), kOff);
        }
        if (u8(rdram, mode(k)) == kOff) continue;
        const uint8_t count = u8(rdram, counter(k));
        put8(rdram, node + kView, u8(rdram, kPartNodeOne + kSlotNodesSize * k));
        attach(rdram, ctx, node, kMarkerLists + kBufferSize * ((count >> 1) & 1));
        const uint32_t at = kJointOnePosition + kJointsSize * k;
        const float x = f32(rdram, at), y = f32(rdram, at + 4), z = f32(rdram, at + 8);
        putf(rdram, frame + 16, z - f32(rdram, eye + 8));
        args(ctx, node + kMatrix, 0, float_to_bits(-x - f32(rdram, eye)), float_to_bits(y - f32(rdram, eye + 4)));
        GAME_CALL(80030A90);
        args(ctx, node + kMatrix, float_to_bits(-x), float_to_bits(y), float_to_bits(z));
        GAME_CALL(80010CD4);
        args(ctx, node);
        GAME_CALL(80002568);
        put8(rdram, counter(k), uint8_t(count + 1));
    }
    ctx->r16 = S32(u32(rdram, frame + uf::kS0));
    ctx->r17 = S32(u32(rdram, frame + uf::kS1));
    ctx->r31 = S32(u32(rdram, frame + uf::kRa));
    ctx->f20.u32l = u32(rdram, frame + uf::kF20);
    pop_frame(ctx, uf::kSize);
}

// a0 marker, a1 mode (-1 hides; others show and are kept as the mode
// byte); the mode it has already changes nothing.
GAME_FUNC(main_1050, 800226B8, 0x9C) {
    const uint32_t k = U32(ctx->r4) & 0xFFFF;
    const int32_t m = int16_t(U32(ctx->r5) & 0xFFFF);
    if (m == s8(rdram, mode(k))) return;
    if (m == -1) {
        set_hidden(rdram, marker_node(k), true);
        put8(rdram, mode(k), kOff);
    } else {
        set_hidden(rdram, marker_node(k), false);
        put8(rdram, mode(k), uint8_t(m));
    }
}

// a0 texture record, a1 list, a2 vertices: the marker's list.
GAME_FUNC(main_1050, 80020E54, 0x2B0) {
    const uint32_t record = U32(ctx->r4), list = U32(ctx->r5), vertices = U32(ctx->r6);
    uint32_t at = list;
    command(rdram, at, 0xE200001C, 0x00504340);
    command(rdram, at, 0xFCFFFFFF, 0xFFFCF279);
    command(rdram, at, 0xE3000A01, 0);
    at = texture_load(rdram, at, record);
    args(ctx, vertices);
    GAME_OS_CALL(osVirtualToPhysical_zarnet);
    command(rdram, at, 0xD9DFFFFB, 0);
    command(rdram, at, 0xE3001201, 0);
    command(rdram, at, 0x01004008, U32(ctx->r2));
    command(rdram, at, 0x06000204, 0x00040206);
    command(rdram, at, 0xE7000000, 0);
    command(rdram, at, 0xD9FFFFFF, 0x00200004);
    command(rdram, at, 0xE3001201, 0x00002000);
    command(rdram, at, 0xDF000000, 0);
}

// First front-end scene (ovl_b): the third scene node's list, the sprite
// layer. The front-end overlay's base list, the dark part of the fade, the
// band overlay, the sprite table's entries (texts, pictures and the
// scene's two special items: an animated emblem and a strip of image
// tiles), the light part of the fade and the flash.
#include "first_scene_access.hpp"
#include "game_code/ovl_b_frames.hpp"

using namespace game_code::first_scene;
namespace drawing = game_code::drawing;
namespace strip_frame = game_code::ovl_b_frames::tile_strip;

GAME_DECL(800E7B60);
GAME_DECL(800E7D34);
GAME_DECL(800E8B6C);
GAME_DECL(800E95C8);
GAME_DECL(800E9EE8);
GAME_DECL(800EAB34);
GAME_DECL(800EAD58);
GAME_DECL(800EADEC);
GAME_DECL(800EB0E0);
GAME_DECL(800F0C80);
GAME_DECL(800F1190);
GAME_DECL(800F1FD8);
GAME_DECL(800F38E8);
GAME_DECL(8011C8AC);
GAME_DECL(8011CA58);
GAME_DECL(8011CAE4);
GAME_DECL(8011CAE8);
GAME_DECL(8011CC24);

namespace {

constexpr uint32_t kNode3List = kNode3 + node::kList;
constexpr uint32_t kNode3Matrix = kNode3 + node::kMatrix;
constexpr uint32_t kSpriteTable = 0x80118AD8; // word: 96 entries of 12 bytes
constexpr uint32_t kLayerDone = 0x80118A68;
constexpr uint32_t kPictureIds = 0x8016A5A0;  // halfword by item code
constexpr uint32_t kCaptions = 0x8012E8C0;    // {text id, parameter} by item code
constexpr uint32_t kEmblemFrames = 0x8012AE30; // frame bytes ended by 0
constexpr uint32_t kEmblemCounter = 0x8012AE48; // the list ends where the counter lies
constexpr uint32_t kTileImages = 0x80108C58;  // first halfword of 4-byte entries
constexpr uint32_t kEmblemResource = 135;
constexpr uint32_t kNotAnId = 0x10000000;
constexpr uint32_t kTileBytes = 72; // the vertex quad of one tile

// A full-screen colour layer.
void layer(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, int32_t level) {
    if (!Out{rdram, cell}.room(kDrawerBytes)) return;
    args(ctx, cell, uint32_t(level));
    GAME_CALL(800EAD58);
}

// func_800E95C8: a text or picture at (x, y) with the entry's level, style
// and flags.
void draw_text(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t text, int32_t x, int32_t y,
               uint32_t level, uint32_t style, uint32_t flags) {
    if (!Out{rdram, cell}.room(kDrawerBytes)) return;
    args(ctx, cell, text, uint32_t(x), uint32_t(y));
    stack_words(rdram, ctx, {level, style, flags});
    GAME_CALL(800E95C8);
}

uint32_t text_of(uint8_t* rdram, zarnet_context* ctx, uint32_t id) {
    args(ctx, id);
    GAME_CALL(800E9EE8);
    return v0(ctx);
}

// The item tile strip's loop: the strip's registers and frame as the entry
// functions find them.
void tiles(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t at = sp(ctx), cell = at + strip_frame::kCell;
    const int32_t n = int32_t(U32(ctx->r17)), w = int32_t(U32(ctx->r18));
    for (int32_t i = 0; i < n; ++i) {
        if (!Out{rdram, cell}.room(kDrawerBytes)) break;
        const uint32_t first = U32(ctx->r19);
        args(ctx, cell, u16(rdram, kTileImages + 4 * (first + uint32_t(i))), 1, 0);
        stack_words(rdram, ctx, {6, 0});
        GAME_CALL(800F1FD8);
        if (v0(ctx) == 0) continue;
        if (!Out{rdram, cell}.room(kTileBytes)) break;
        const int32_t x0 = 176 + 128 * i / n, x1 = 176 + 128 * (i + 1) / n;
        // The local cell, so that the quad is appended in place.
        args(ctx, cell, 0, uint32_t(x0), 64);
        stack_words(rdram, ctx, {uint32_t(x1), 96, uint32_t(64 - w), 0, uint32_t(63 + w), 31});
        GAME_CALL(800E7B60);
    }
    put32(rdram, u32(rdram, at + strip_frame::kCaller), u32(rdram, cell));
    for (uint32_t r = 0; r < 4; ++r) (&ctx->r16)[r] = S32(u32(rdram, at + strip_frame::kS0 + 4 * r));
    ctx->r31 = S32(u32(rdram, at + strip_frame::kRa));
    pop_frame(ctx, strip_frame::kSize);
}

} // namespace

// a0 cell, a1 fade level v: the third scene node's list.
GAME_FUNC(ovl_b, 8011CE98, 0x1E8) {
    const uint32_t cell = U32(ctx->r4);
    int32_t v = int32_t(U32(ctx->r5));
    const Frame fr = open_frame(rdram, ctx, cell);
    const uint32_t local = fr.cell();
    Out out{rdram, local};
    put32(rdram, kNode3List, out.at());
    args(ctx, kNode3Matrix);
    GAME_CALL(800F38E8);
    out.call(kSetUpList);
    if (v >= 256) v = 255;
    else if (v < -255) layer(rdram, ctx, local, -256);
    else if (v < 0) layer(rdram, ctx, local, v);
    if (const uint32_t band = u32(rdram, kBandOverlay); band != 0 && out.room(kDrawerBytes)) {
        args(ctx, local, band);
        GAME_CALL(800EAB34);
    }
    drawing::sprite_table_pass(rdram, ctx, u32(rdram, kSpriteTable), [&](uint32_t items, int32_t level, uint32_t flags) {
        args(ctx, local, items, uint32_t(level), flags);
        GAME_CALL(8011CC24);
    });
    if (v >= 1) layer(rdram, ctx, local, v);
    else if (v < -255) layer(rdram, ctx, local, -v - 256);
    if (u32(rdram, kFlashLevel) != 0 && out.room(kDrawerBytes)) {
        args(ctx, local, 0);
        GAME_CALL(800EADEC);
    }
    out.raw(kEndDl, 0);
    close_frame(rdram, ctx, fr, cell);
    put32(rdram, kLayerDone, 0);
}

// a0 cell, a1 item list, a2 level, a3 entry flags: one sprite-table entry.
GAME_FUNC(ovl_b, 8011CC24, 0x274) {
    const uint32_t cell = U32(ctx->r4), list = U32(ctx->r5), level = U32(ctx->r6), flags = U32(ctx->r7);
    const Frame fr = open_frame(rdram, ctx, cell);
    const uint32_t local = fr.cell();
    Out out{rdram, local};
    out.put(drawing::kPrimColor, level & 0xFF);
    out.put(kEnvColor, 0xFFFFFF00);
    const uint32_t items = u32(rdram, list);
    const int32_t count = s32(rdram, list + 4);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = items + 12 * uint32_t(i);
        const uint32_t c = u32(rdram, at) & ~kNotAnId;
        const int32_t x = s16(rdram, at + 4), y = s16(rdram, at + 6);
        const uint32_t q = u16(rdram, at + 10);
        if (c & 0x80000000) {
            draw_text(rdram, ctx, local, c, x, y, level, q, flags);
        } else if (c >= 0xF0C0 && c <= 0xF695) {
            draw_text(rdram, ctx, local, text_of(rdram, ctx, c), x, y, level, q, flags);
        } else if ((c & 0xFF00) == 0x3000) {
            args(ctx, local, c);
            GAME_CALL(8011C8AC);
        } else if ((c & 0xFF00) == 0x7B00) {
            args(ctx, local, c);
            GAME_CALL(8011CA58);
        } else if ((c & 0xFF00) == 0xF000) {
            const uint32_t caption = kCaptions + 4 * c;
            const uint32_t parameter = u16(rdram, caption + 2);
            draw_text(rdram, ctx, local, text_of(rdram, ctx, u16(rdram, caption)), x, y, level, parameter | q, flags);
        } else if ((c & 0xFF00) == 0x0A00) {
            if (!out.room(kDrawerBytes)) continue;
            args(ctx, local, c & 0xF, uint32_t(x), uint32_t(y));
            stack_words(rdram, ctx, {level, u32(rdram, at + 8), flags});
            GAME_CALL(800EB0E0);
        } else if ((c & 0xFF00) == 0) {
            if (!out.room(kDrawerBytes)) continue;
            args(ctx, local, u16(rdram, kPictureIds + 2 * c), uint32_t(x), uint32_t(y));
            stack_words(rdram, ctx, {level, q, flags});
            GAME_CALL(800E8B6C);
        }
    }
    close_frame(rdram, ctx, fr, cell);
}

// a0 cell, a1 item code: the animated 128 x 128 emblem of resource 135.
GAME_FUNC(ovl_b, 8011C8AC, 0x1AC) {
    const uint32_t cell = U32(ctx->r4);
    const Frame fr = open_frame(rdram, ctx, cell);
    const uint32_t local = fr.cell();
    Out out{rdram, local};
    args(ctx, kEmblemResource, 0);
    GAME_CALL(800F0C80);
    const uint32_t r = v0(ctx);
    if (r != 0 && out.room(kDrawerBytes)) {
        put32(rdram, fr.scratch(0), r);
        args(ctx, r, 0);
        GAME_CALL(800F1190);
        drawing::palette_load(out, false, v0(ctx));
        int32_t n = s32(rdram, kEmblemCounter) / 4;
        // The frame list ends at a 0 byte, or where the counter lies.
        const auto frame_byte = [&](int32_t i) {
            const uint32_t a = kEmblemFrames + uint32_t(i);
            return i < 0 || a >= kEmblemCounter ? 0 : u8(rdram, a);
        };
        if (frame_byte(n) == 0) {
            put32(rdram, kEmblemCounter, 0);
            n = 0;
        }
        args(ctx, u32(rdram, fr.scratch(0)), frame_byte(n));
        GAME_CALL(800F1190);
        const uint32_t image = v0(ctx);
        out.call(kScaledSetUp);
        args(ctx, local, image, 0, 176);
        stack_words(rdram, ctx, {48, 128, 128, 128, 128, 128});
        GAME_CALL(800E7D34);
        put32(rdram, kEmblemCounter, u32(rdram, kEmblemCounter) + 1);
    }
    close_frame(rdram, ctx, fr, cell);
}

// a0 cell, a1 item code: the image tile strip, one tile of half-width 64
// whose first tile index is the code itself.
GAME_FUNC(ovl_b, 8011CA58, 0x8C) {
    const uint32_t cell = U32(ctx->r4), c = U32(ctx->r5);
    const uint32_t at = push_frame(ctx, strip_frame::kSize);
    put32(rdram, at + strip_frame::kRa, U32(ctx->r31));
    put32(rdram, at + strip_frame::kCaller, cell);
    for (uint32_t r = 0; r < 4; ++r) put32(rdram, at + strip_frame::kS0 + 4 * r, U32((&ctx->r16)[r]));
    put32(rdram, at + strip_frame::kCell, u32(rdram, cell));
    Out{rdram, at + strip_frame::kCell}.call(kScaledSetUp);
    ctx->r17 = S32(1);
    ctx->r19 = S32(c);
    GAME_TAIL_CALL(8011CAE4);
}

// The tile loop with half-width 64.
GAME_FUNC(ovl_b, 8011CAE4, 0x4) {
    ctx->r3 = S32(64);
    GAME_TAIL_CALL(8011CAE8);
}

// The tile loop with half-width v1 (s1 tiles from index s3), ending the
// strip routine.
GAME_FUNC(ovl_b, 8011CAE8, 0x130) {
    ctx->r18 = ctx->r3;
    tiles(rdram, ctx);
}

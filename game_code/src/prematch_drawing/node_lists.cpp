// Pre-match overlay (ovl_c): the scene's three node lists. Node C carries
// the screen fades, the band overlay, the faded item lists of the sprite
// table, the title panel and the flash; node B the background of the
// wanted scene state with its diagonal wipe; node A the background that
// the state names directly. A background is 5 x 8 tiles of 64 x 30 4-bit
// texels, each drawn by moving the four vertices of a prebuilt list.
#include <algorithm>

#include "game_code/ovl_c_frames.hpp"
#include "prematch_drawing.hpp"

using namespace game_code::prematch;
namespace bg_frame = game_code::ovl_c_frames::background;

GAME_DECL(800EAB34);
GAME_DECL(800EAD58);
GAME_DECL(800EADEC);
GAME_DECL(800F38E8);
GAME_DECL(80030C5C);
GAME_DECL(80030C7C);
GAME_DECL(8012A734);
GAME_DECL(8012AE40);
GAME_DECL(8012B1E4);
GAME_DECL(80128FF8);

namespace {

constexpr uint32_t kSetUp = 0x801055B0;
constexpr uint32_t kSceneEnd = 0x80105728; // called by its direct-mapped address
constexpr uint32_t kTileVertices = 0x8016B160;
constexpr uint32_t kBilinear0 = 0xE3001201, kBilinear1 = 0x00002000;

// Node list words and node matrices.
constexpr uint32_t kNodeCList = 0x80119198, kNodeCMatrix = 0x801191A4;
constexpr uint32_t kNodeBList = 0x80118AF0, kNodeBMatrix = 0x80118AFC;
constexpr uint32_t kNodeAList = 0x80118CF0, kNodeAMatrix = 0x80118CFC;

constexpr uint32_t kSpriteTable = 0x80118AD8; // word: 96 entries of 12 bytes
constexpr uint32_t kBandOverlay = 0x80119268;
constexpr uint32_t kTitleShown = 0x80118EC0;
constexpr uint32_t kFlashLevel = 0x801041B4;
constexpr uint32_t kNodeCDone = 0x80118A68;

// Background words.
constexpr uint32_t kWanted = 0x8016B1C8;
constexpr uint32_t kDirect = 0x8016B1CC;
constexpr uint32_t kEstablished = 0x8016B1D0;
constexpr uint32_t kWipe = 0x8016B1D4;
constexpr uint32_t kWipeStep = 0x8016B1D8;
constexpr uint32_t kTileKeys = 0x8016B14C;  // halfword by background number
constexpr int32_t kFanState = 17;

// Background numbers by 21 - direct state and by wipe state + 21.
constexpr uint8_t kBackgrounds[42] = {4, 0, 2, 0, 3, 5, 0, 0, 0, 0, 0, 3, 0, 0, 0, 6, 0, 0, 0, 0, 0,
                                      0, 3, 1, 6, 0, 6, 0, 3, 5, 3, 0, 7, 7, 0, 8, 5, 0, 0, 2, 0, 4};
uint32_t background_at(int32_t i) { return i >= 0 && i < 42 ? kBackgrounds[i] : 0; }
uint32_t direct_background(int32_t s) { return background_at(21 - s); }
uint32_t wipe_background(int32_t s) { return background_at(s + 21); }

// Appends background b at fade base `base`, in wipe direction d.
void tiles(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t b, int32_t base, uint32_t d) {
    args(ctx, cell, b, uint32_t(base), d);
    GAME_CALL(8012AE40);
}

// The node list word gets the list position and the node's matrix is set.
void open_node(uint8_t* rdram, zarnet_context* ctx, const Out& out, uint32_t list_word, uint32_t matrix) {
    put32(rdram, list_word, out.at());
    args(ctx, matrix);
    GAME_CALL(800F38E8);
}

// The closing commands of node B's and node A's lists; they use the
// frame's closing reserve.
void close_node(Out& out) {
    out.raw(kBilinear0, kBilinear1);
    out.raw(kDl, kSceneEnd);
    out.raw(kEndDl, 0);
}

void fade(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, int32_t level) {
    if (!Out{rdram, cell}.room(kDrawerBytes)) return;
    args(ctx, cell, uint32_t(level));
    GAME_CALL(800EAD58);
}

// The background of the scene state in the frame's state word, after the
// direct background is chosen: the wipe from the established state to it.
void wipe(uint8_t* rdram, zarnet_context* ctx, uint32_t local, int32_t n) {
    const int32_t r = s32(rdram, kEstablished);
    const uint32_t o = wipe_background(n);
    uint32_t p = 0;
    int32_t u;
    if (n == r) {
        u = s32(rdram, kWipe);
    } else {
        if (direct_background(n) == 0 && n != kFanState) put32(rdram, kDirect, direct_background(r));
        p = wipe_background(r);
        if (s32(rdram, kWipe) == 0) {
            put32(rdram, kWipe, 128);
            put32(rdram, kWipeStep, 1);
            u = 128;
        } else {
            u = s32(rdram, kWipe) - s32(rdram, kWipeStep);
            if (u < 0) {
                put32(rdram, kEstablished, uint32_t(n));
                put32(rdram, kWipeStep, 0);
                put32(rdram, kWipe, 0);
                u = 0;
            } else {
                put32(rdram, kWipe, uint32_t(u));
                put32(rdram, kWipeStep, u32(rdram, kWipeStep) + 1);
            }
        }
    }
    const int32_t c = 1023 * u / 128;
    if (o != 0) tiles(rdram, ctx, local, o, p != 0 ? 1023 : 1023 - c, 0);
    if (p != 0 && p != o && c != 0) tiles(rdram, ctx, local, p, c, 1);
    Out{rdram, local}.put(kDl, kSceneEnd);
}

// The rest of func_8012B1E4 from its frame, in both of its halves.
void finish_background(uint8_t* rdram, zarnet_context* ctx) {
    const Frame f{sp(ctx), bg_frame::kSize};
    wipe(rdram, ctx, f.cell(), s32(rdram, f.sp + bg_frame::kState));
    close_frame(rdram, ctx, f, u32(rdram, f.sp + bg_frame::kCaller));
}

} // namespace

// a0 cell, a1 fade level f (at most 255): node C's list.
GAME_FUNC(ovl_c, 8012AB68, 0x2D8) {
    const uint32_t cell = U32(ctx->r4);
    const int32_t f = std::min<int32_t>(int32_t(U32(ctx->r5)), 255);
    const Frame fr = open_frame(rdram, ctx, cell, 0x48);
    const uint32_t local = fr.cell();
    Out out{rdram, local};
    open_node(rdram, ctx, out, kNodeCList, kNodeCMatrix);
    out.call(kSetUp);
    if (f < -255) {
        fade(rdram, ctx, local, -256);
    } else if (f < 0) {
        fade(rdram, ctx, local, f);
    }
    if (const uint32_t band = u32(rdram, kBandOverlay); band != 0 && out.room(kDrawerBytes)) {
        args(ctx, local, band);
        GAME_CALL(800EAB34);
    }
    game_code::drawing::sprite_table_pass(rdram, ctx, u32(rdram, kSpriteTable), [&](uint32_t items, int32_t a, uint32_t flags) {
        args(ctx, local, items, uint32_t(a), flags);
        GAME_CALL(8012A734);
    });
    if (f > 0) {
        fade(rdram, ctx, local, f);
    } else if (f < -255) {
        fade(rdram, ctx, local, -256 - f);
    }
    if (u32(rdram, kTitleShown) != 0) {
        args(ctx, local, 0, 255, 255);
        GAME_CALL(80128FF8);
    }
    if (u32(rdram, kFlashLevel) != 0 && out.room(kDrawerBytes)) {
        args(ctx, local, 0);
        GAME_CALL(800EADEC);
    }
    out.raw(kEndDl, 0);
    close_frame(rdram, ctx, fr, cell);
    put32(rdram, kNodeCDone, 0);
}

// a0 cell: node B's list (the wanted state's background and wipe) and node
// A's (the direct background).
GAME_FUNC(ovl_c, 8012B514, 0x17C) {
    const uint32_t cell = U32(ctx->r4);
    const Frame f = open_frame(rdram, ctx, cell);
    Out out{rdram, f.cell()};
    open_node(rdram, ctx, out, kNodeBList, kNodeBMatrix);
    out.call(kSetUp);
    args(ctx, f.cell(), u32(rdram, kWanted));
    GAME_CALL(8012B1E4);
    close_node(out);
    open_node(rdram, ctx, out, kNodeAList, kNodeAMatrix);
    out.call(kSetUp);
    out.put(kEnvColor, 0xFFFFFF00);
    if (const uint32_t b = u32(rdram, kDirect); b != 0) tiles(rdram, ctx, f.cell(), b, 1023, 0);
    close_node(out);
    close_frame(rdram, ctx, f, cell);
}

// a0 cell, a1 scene state n: sets the direct background and appends n's
// background with its wipe. State 17's direct background is the fan
// edition's: its stage 0x80030CA8 continues at func_8012B278_ovl_c.
GAME_FUNC(ovl_c, 8012B1E4, 0x94) {
    const uint32_t cell = U32(ctx->r4);
    const int32_t n = int32_t(U32(ctx->r5));
    const Frame f = open_frame(rdram, ctx, cell, bg_frame::kSize);
    put32(rdram, f.sp + bg_frame::kState, uint32_t(n));
    put32(rdram, f.sp + bg_frame::kCaller, cell);
    if (n == kFanState) GAME_TAIL_LOOKUP(0x80030CA8);
    put32(rdram, kDirect, direct_background(n));
    finish_background(rdram, ctx);
}

// The second half of func_8012B1E4 in its frame, v0 = the direct background.
GAME_FUNC_IN(ovl_c, 8012B278, 0x29C) {
    put32(rdram, kDirect, U32(ctx->r2));
    finish_background(rdram, ctx);
}

// v0 = the wipe counter: 0 when no wipe runs.
GAME_FUNC_IN(ovl_c, 8012B1D8, 0xC) { ctx->r2 = S32(u32(rdram, kWipe)); }

// a0 cell, a1 background b, a2 fade base B, a3 wipe direction d: the 40
// tiles of b, each at alpha B - e (d = 0) or B + e - 768 (d != 0) for its
// distance e = 25 row + 13 column, skipped at 0 or below; the whole
// background is left out when tile 0 (with the palette) is missing.
GAME_FUNC(ovl_c, 8012AE40, 0x398) {
    const uint32_t cell = U32(ctx->r4), b = U32(ctx->r5), d = U32(ctx->r7);
    const int32_t base = int32_t(U32(ctx->r6));
    const int32_t s0 = ctx->r16, s3 = ctx->r19;
    const int32_t t5 = ctx->r13;
    // The fan edition's stages pick the keys (its own table for background 9).
    const uint32_t keys = kTileKeys + 2 * b;
    ctx->r16 = S32(keys);
    GAME_CALL(80030C5C);
    const uint32_t r = cached_record(rdram, ctx, U32(ctx->r4), 0);
    Out out{rdram, cell};
    if (r != 0 && out.room(64)) {
        out.call(kScaledSetUp);
        out.call(kTileVertices);
        out.put(0xFD100000, r ^ 0x80000000);
        out.put(0xE8000000, 0);
        out.put(0xF5000100, 0x07000000);
        out.put(kLoadSync, 0);
        out.put(0xF0000000, 0x0703C000);
        out.put(kPipeSync, 0);
        for (uint32_t i = 0; i < 8; ++i) {
            for (uint32_t j = 0; j < 5; ++j) {
                const uint32_t k = 5 * i + j;
                const int32_t e = int32_t(25 * i + 13 * j);
                int32_t alpha = d == 0 ? base - e : base + e - 768;
                if (alpha <= 0) continue;
                alpha = std::min(alpha, 255);
                uint32_t texels = r + 0x20;
                if (k > 0) {
                    ctx->r13 = S32(keys);
                    ctx->r19 = S32(k);
                    GAME_CALL(80030C7C);
                    texels = cached_record(rdram, ctx, U32(ctx->r4), 0);
                    if (texels == 0) continue;
                }
                if (!out.room(14 * 8)) continue;
                const uint32_t x0 = 0x180 * j, x1 = x0 + 0x180, y0 = 0x78 * i, y1 = y0 + 0x78;
                out.put(kPrimColor, uint32_t(alpha));
                out.put(0xFD500000, texels + 0x80000000);
                out.put(0xF5500000, 0x07000000);
                out.put(kLoadSync, 0);
                out.put(kLoadBlock, 0x071DF200);
                out.put(kPipeSync, 0);
                out.put(kSetTile | 0x400800, 0);
                out.put(kTileSize, 0x000FC074);
                out.put(0x02180000, x0 << 16 | y0);
                out.put(0x02180002, x1 << 16 | y0);
                out.put(0x02180004, x0 << 16 | y1);
                out.put(0x02180006, x1 << 16 | y1);
                out.put(0x07000206, 0x00000604);
                out.put(kPipeSync, 0);
            }
        }
    }
    ctx->r16 = s0;
    ctx->r19 = s3;
    ctx->r13 = t5;
}

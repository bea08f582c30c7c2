// First front-end scene (ovl_b): the panel layer. Closes the first two
// scene nodes' lists and builds one list per panel node: a palettised
// picture placed by its descriptor, with the panel's backdrop first (a
// letterbox frame, an animated or stepped full-screen backdrop, the band
// overlay) or a scrolling banner instead of the picture.
#include <algorithm>

#include "first_scene_access.hpp"
#include "game_code/ovl_b_frames.hpp"

using namespace game_code::first_scene;
namespace drawing = game_code::drawing;
namespace bd_frame = game_code::ovl_b_frames::backdrop;

// Builds the display lists of the first two scene nodes and the four panel nodes one after another
// in the same buffer. 8011D080 calls 8011C3DC for each panel, which finds the texels and palette,
// lets 8011B880 put a backdrop down first and then adds either the picture or the banner of
// 8011BF6C. 8011B880 ends its full-screen backdrops by jumping to 8011BB50, which finishes them in
// the same stack frame. The write position travels in a cell: a function appends through a local
// copy and stores it back to the caller's cell on leaving, so an exit that skips this loses its
// commands.
GAME_DECL(800E7D34);
GAME_DECL(800EA8D8);
GAME_DECL(800EAB34);
GAME_DECL(800ED2F8);
GAME_DECL(800ED320);
GAME_DECL(800F0C80);
GAME_DECL(800F1190);
GAME_DECL(800F1ED8);
GAME_DECL(800F38E8);
GAME_DECL(8011B880);
GAME_DECL(8011BB50);
GAME_DECL(8011BF6C);
GAME_DECL(8011C3DC);

namespace {

constexpr uint32_t kBackdropPalette = 0x8012ADA8;
constexpr uint32_t kBannerPalette8 = 0x8012ADD0, kBannerPalette4 = 0x8012ADF8;
constexpr uint32_t kDirections = 0x8012AE5C; // 16 signed byte pairs
constexpr uint32_t kAnimationFrames = 0x801041A8; // ovl_a: frames since start-up
constexpr uint32_t kOtherModeL = drawing::kOtherModeL;
constexpr uint32_t kModifyScreen = 0x02180000, kModifyTexel = 0x02140000;
// Vertex numbers are doubled in this command: 00 02 06 and 00 06 04 are the triangles 0-1-3 and
// 0-3-2, which fits corners given as top left, top right, bottom left, bottom right.
constexpr uint32_t kQuad0 = 0x07000206, kQuad1 = 0x00000604;
constexpr uint32_t kTileWords0 = 0xE7000000, kTileWords1 = 0xF5400800, kTileWords2 = 0xF2000000;
// Most that the full-screen backdrop and the banner append between their
// service calls.
constexpr uint32_t kBackdropBytes = 0x100;

// Panel descriptor fields.
namespace desc {
constexpr uint32_t kPicture = 0x00;
constexpr uint32_t kWidth = 0x02;
constexpr uint32_t kHeight = 0x04;
constexpr uint32_t kTop = 0x06;
constexpr uint32_t kDrawn = 0x08;
constexpr uint32_t kFlags = 0x0A;
constexpr uint32_t kCentreX = 0x0C;
constexpr uint32_t kCentreY = 0x0E;
} // namespace desc

// Screen positions count quarter pixels: (480, 240) gives 1920 and 960, the word 0x078003C0. The
// mask keeps a negative y from spilling into the x half.
constexpr uint32_t screen_word(int32_t x, int32_t y) { return uint32_t(4 * x) << 16 | (uint32_t(4 * y) & 0xFFFF); }
// Texture coordinates have five fraction bits: texel (8, 20) gives 256 and 640, the word
// 0x01000280.
constexpr uint32_t texel_word(int32_t s, int32_t t) { return uint32_t(32 * s) << 16 | (uint32_t(32 * t) & 0xFFFF); }

// Records the current write position as the start of the node's list, so it must run before the
// first command of that list is appended.
void open_node(uint8_t* rdram, zarnet_context* ctx, const Out& out, uint32_t n) {
    put32(rdram, n + node::kList, out.at());
    args(ctx, n + node::kMatrix);
    GAME_CALL(800F38E8);
}

// Returns the resource's address, or 0, which callers take as nothing to draw yet. The backdrops
// also call it for the following frame and ignore the result.
uint32_t touch(uint8_t* rdram, zarnet_context* ctx, uint32_t key) {
    args(ctx, key, 0);
    GAME_CALL(800F0C80);
    return v0(ctx);
}

// Without room for the drawer's commands the rectangle is silently left out. The fifth argument
// goes on the stack, since four fit in registers.
void fill(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!Out{rdram, cell}.room(kDrawerBytes)) return;
    args(ctx, cell, uint32_t(x0), uint32_t(y0), uint32_t(x1));
    stack_words(rdram, ctx, {uint32_t(y1)});
    GAME_CALL(800EA8D8);
}

// Letterbox frame around the descriptor's window.
void letterbox(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t n, uint32_t d) {
    Out out{rdram, cell};
    // The alpha halfword is big-endian, so + 1 picks its low byte. The combine words below output
    // the primitive colour alone, which makes the bars plain white at that alpha.
    out.put(drawing::kPrimColor, 0xFFFFFF00 | u8(rdram, n + node::kAlpha + 1));
    out.put(drawing::kCombine | 0xFFFFFF, 0xFFFDF6FB);
    const int32_t top = u16(rdram, d + desc::kTop);
    int32_t bottom = top + int32_t(u16(rdram, d + desc::kHeight));
    const int32_t width = u16(rdram, d + desc::kDrawn);
    if (top != 0) fill(rdram, ctx, cell, 0, 0, 479, top);
    // A window that ends at row 239 or lower needs no bottom bar; bottom is then held at 239 so
    // the side bars stay on the screen.
    if (bottom <= 238) fill(rdram, ctx, cell, 0, bottom, 479, 239);
    else bottom = 239;
    // The side bars fill what is left beside the centred window: a drawn width of 320 gives bars
    // from 0 to 80 and from 400 to 479, and 480 gives none.
    const int32_t left = (480 - width) / 2;
    if (left > 0) fill(rdram, ctx, cell, 0, top, left, bottom);
    const int32_t right = left + width;
    if (right < 479) fill(rdram, ctx, cell, right, top, 479, bottom);
}

// The full-screen backdrop of texels r up to its last three tile commands,
// v1 = where its texture load began; continued by func_8011BB50.
void backdrop_head(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t r) {
    Out out{rdram, cell};
    out.call(kScaledSetUp);
    out.call(kQuadSetUp);
    args(ctx, cell);
    GAME_CALL(800ED2F8);
    // Taken after the service call, which works on the same cell. From here on exactly five 8-byte
    // commands may follow, because 8011BB50 writes its own at this address + 0x28.
    const uint32_t load = out.at();
    out.call(kBackdropPalette);
    out.put(0xFD500000, physical(r));
    out.put(0xF5500000, 0x07000000);
    out.put(drawing::kLoadSync, 0);
    // Loads 0x3FF + 1 = 1024 units of 16 bits, the 2048 bytes of a 64 x 64 picture at 4 bits per
    // texel. The step 0x200 is 2048 / 4, for rows of four 64-bit words.
    out.put(drawing::kLoadBlock, 0x073FF200);
    ctx->r3 = S32(load);
}

} // namespace

// a0 cell: closes the first two scene nodes' lists, then the four panel
// nodes' lists.
GAME_FUNC(ovl_b, 8011D080, 0x1A0) {
    const uint32_t cell = U32(ctx->r4);
    const Frame fr = open_frame(rdram, ctx, cell);
    Out out{rdram, fr.cell()};
    open_node(rdram, ctx, out, kNode2);
    out.raw(kDl, physical(kNode2SetUp));
    out.raw(kBilinear0, kBilinear1);
    out.raw(kDl, kSceneEndList);
    out.raw(kEndDl, 0);
    open_node(rdram, ctx, out, kNode1);
    out.raw(kDl, physical(kSetUpList));
    out.raw(drawing::kPrimColor, 0x000000FF);
    out.raw(kEnvColor, 0xFFFFFF00);
    out.raw(kBilinear0, kBilinear1);
    out.raw(kDl, kSceneEndList);
    out.raw(kEndDl, 0);
    // The panels receive the local cell, so each list begins where the previous one ended.
    for (uint32_t k = 0; k < 4; ++k) {
        args(ctx, fr.cell(), panel_node(k));
        GAME_CALL(8011C3DC);
    }
    close_frame(rdram, ctx, fr, cell);
}

// a0 cell, a1 panel node N: N's list.
GAME_FUNC(ovl_b, 8011C3DC, 0x4A4) {
    const uint32_t cell = U32(ctx->r4), n = U32(ctx->r5);
    const Frame fr = open_frame(rdram, ctx, cell);
    const uint32_t local = fr.cell();
    Out out{rdram, local};
    open_node(rdram, ctx, out, n);
    const uint32_t mode = u16(rdram, n + node::kMode);
    // A panel with neither low mode bit set still gets a valid list, made of the end command
    // alone, and bit 7 of its kind is raised. The write position is stored back on this exit too.
    if ((mode & 3) == 0) {
        put8(rdram, n + node::kKind, u8(rdram, n + node::kKind) | 0x80);
        out.raw(kEndDl, 0);
        close_frame(rdram, ctx, fr, cell);
        return;
    }
    const uint32_t d = u32(rdram, n + node::kDescriptor);
    const uint32_t f = u16(rdram, d + desc::kFlags);
    const bool picture = (f & 0x4000) == 0, four_bit = (f & 0x1000) != 0;
    int32_t x = 0, y = 0, alpha = 255;
    bool hidden = false;
    // With flag 0x200 the descriptor places the picture, centred across 480 pixels (a drawn width
    // of 320 gives x = 80), and the node supplies the alpha. Otherwise a picture takes its
    // position from the node and stays at alpha 255.
    if (f & 0x200) {
        x = (480 - int32_t(u16(rdram, d + desc::kDrawn))) / 2;
        y = u16(rdram, d + desc::kTop);
        alpha = s16(rdram, n + node::kAlpha);
        hidden = alpha == 0;
    } else if (picture) {
        x = s16(rdram, n + node::kX);
        y = int32_t(u16(rdram, d + desc::kTop)) + s16(rdram, n + node::kY);
    }
    const uint32_t shared = u32(rdram, kSharedPalette);
    uint32_t texels = 0, palette = 0;
    bool draw = true;
    if (picture) {
        // A banner with a resource of its own needs no palette from it, and an address of 0 does
        // not stop the panel: 8011BF6C then leaves out its quad.
        if ((f & 0x8000) && (f & 0x400)) {
            texels = touch(rdram, ctx, u16(rdram, d + desc::kPicture));
        } else if (f & 0x8000) {
            // At alpha 0 the picture is not even looked up.
            if (hidden) {
                draw = false;
            } else {
                args(ctx, u16(rdram, d + desc::kPicture), fr.scratch(0), fr.scratch(1));
                GAME_CALL(800F1ED8);
                if (v0(ctx) == 0) {
                    draw = false;
                } else {
                    palette = u32(rdram, fr.scratch(1));
                    // The texels follow the palette directly: 16 colours of 2 bytes take 32 bytes,
                    // 256 colours take 512.
                    texels = palette + (four_bit ? 32 : 512);
                }
            }
        } else if (shared == 0) {
            draw = false;
        } else {
            args(ctx, shared, u16(rdram, d + desc::kPicture));
            GAME_CALL(800F1190);
            const uint32_t e = v0(ctx);
            // In the shared set the palette starts 16 bytes into the entry, so the texels are at
            // 16 + 32 = 48 or 16 + 512 = 528.
            palette = e + 16;
            texels = e + (four_bit ? 48 : 528);
        }
    } else if ((f & 0x8000) == 0 && shared == 0) {
        draw = false;
    }
    // When nothing can be drawn, the node's kind and depth keep their former values and the list
    // gets just its closing commands.
    if (draw) {
        const uint32_t slot = u32(rdram, n + node::kSlot);
        // Bit 0 decides when both mode bits are set. The kind and the slot's depth are chosen
        // together, at opposite ends of the depth range.
        if (mode & 1) {
            put8(rdram, n + node::kKind, 0);
            putf(rdram, slot + node::kSlotDepth, 30000.0f);
        } else {
            put8(rdram, n + node::kKind, 5);
            putf(rdram, slot + node::kSlotDepth, -30000.0f);
        }
        out.put_all({{kDl, physical(kSetUpList)},
                     {kOtherModeL | 0x001E01, 0},
                     {kOtherModeL | 0x00001C, 0x005041C8},
                     {kBilinear0, kBilinear1}});
        put32(rdram, fr.scratch(0), texels);
        put32(rdram, fr.scratch(1), palette);
        // The backdrop's commands go in ahead of the picture or banner, so that it is drawn first
        // and they come out on top of it.
        if (f & 0x1F) {
            args(ctx, local, n, 1);
            GAME_CALL(8011B880);
        }
        texels = u32(rdram, fr.scratch(0));
        palette = u32(rdram, fr.scratch(1));
        if (f & 0x400) {
            args(ctx, local, n, texels);
            GAME_CALL(8011BF6C);
        } else if (picture && out.room(kDrawerBytes)) {
            out.raw(kEnvColor, 0);
            out.raw(drawing::kPrimColor, uint32_t(alpha) & 0xFF);
            drawing::palette_load(out, !four_bit, palette);
            out.raw(kDl, physical(kScaledSetUp));
            // The scale has eight fraction bits, so 256 is full size: scale 384 turns a drawn
            // width of 320 into 480.
            const int32_t scale = u16(rdram, n + node::kScale);
            const int32_t w = u16(rdram, d + desc::kWidth), h = u16(rdram, d + desc::kHeight);
            const int32_t drawn = u16(rdram, d + desc::kDrawn);
            args(ctx, local, texels, four_bit ? 0 : 1, uint32_t(x));
            stack_words(rdram, ctx, {uint32_t(y), uint32_t(w), uint32_t(h), uint32_t(scale * drawn / 256),
                                     uint32_t(scale * h / 256), uint32_t(w)});
            GAME_CALL(800E7D34);
        }
    }
    out.raw(kDl, kPanelEnd);
    out.raw(kEndDl, 0);
    close_frame(rdram, ctx, fr, cell);
}

// a0 cell, a1 panel node N, a2 = 1: the backdrop of N's descriptor.
GAME_FUNC(ovl_b, 8011B880, 0x2D0) {
    const uint32_t cell = U32(ctx->r4), n = U32(ctx->r5);
    const uint32_t at = push_frame(ctx, bd_frame::kSize);
    put32(rdram, at + bd_frame::kRa, U32(ctx->r31));
    put32(rdram, at + bd_frame::kCaller, cell);
    // Commands are appended through this copy of the position. The caller's cell address is kept
    // in the frame as well, because 8011BB50 has to store the result back without the original
    // arguments.
    put32(rdram, at + bd_frame::kCell, u32(rdram, cell));
    const uint32_t local = at + bd_frame::kCell;
    // The early exits go through here; the path that jumps to 8011BB50 must not, since that
    // function stores the position and pops the frame itself.
    const auto leave = [&] {
        put32(rdram, cell, u32(rdram, local));
        ctx->r31 = S32(u32(rdram, at + bd_frame::kRa));
        pop_frame(ctx, bd_frame::kSize);
    };
    Out out{rdram, local};
    const uint32_t d = u32(rdram, n + node::kDescriptor);
    const uint32_t kind = u16(rdram, d + desc::kFlags) & 0x1F;
    uint32_t key = 0, next = 0;
    int32_t s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    switch (kind) {
    case 1:
        letterbox(rdram, ctx, local, n, d);
        return leave();
    case 2:
    case 3: {
        // Twenty resources, 235 to 254, repeat in a loop: at f = 19 the key is 254 and the next
        // one is 235 again.
        const int32_t f = s32(rdram, kAnimationFrames) % 20;
        key = uint32_t(235 + f);
        next = uint32_t(235 + (f + 1) % 20);
        if (kind == 2) {
            // Kind 2 stretches a 48 x 22 texel window of the picture over the screen and kind 3 a
            // window of 28 x 32, while kind 4 uses the full 64 x 64.
            s0 = 8, t0 = 20, s1 = 56;
        } else {
            s0 = 18, t0 = 10, s1 = 46;
        }
        t1 = 42;
        break;
    }
    case 4: {
        const uint32_t frame = u16(rdram, n + node::kFrame);
        key = frame + u16(rdram, d + desc::kPicture);
        // Frame 46 is the last one asked for ahead of time; past frame 45 next is 0, which means
        // no request.
        next = frame <= 45 ? key + 1 : 0;
        s1 = 64;
        t1 = 64;
        break;
    }
    case 9:
        out.call(kBandSetUp);
        if (out.room(kDrawerBytes)) {
            args(ctx, local, 767);
            GAME_CALL(800EAB34);
        }
        return leave();
    default:
        return leave();
    }
    // The corners are stored in vertex order, left before right and top before bottom, to match
    // the screen positions that 8011BB50 gives the same vertices.
    put32(rdram, at + bd_frame::kTexels, texel_word(s0, t0));
    put32(rdram, at + bd_frame::kTexels + 4, texel_word(s1, t0));
    put32(rdram, at + bd_frame::kTexels + 8, texel_word(s0, t1));
    put32(rdram, at + bd_frame::kTexels + 12, texel_word(s1, t1));
    put32(rdram, at + bd_frame::kNextKey, next);
    const uint32_t r = touch(rdram, ctx, key);
    // If the picture has no address or the list no room, nothing is drawn, but the following frame
    // is still requested so that the animation can go on.
    if (r == 0 || !out.room(kBackdropBytes)) {
        if (next != 0) touch(rdram, ctx, next);
        return leave();
    }
    backdrop_head(rdram, ctx, local, r);
    // 8011BB50 takes its tile commands from these registers and the load address from v1, set by
    // backdrop_head, so no call may come between here and the jump.
    ctx->r2 = S32(kTileWords0);
    ctx->r5 = S32(kTileWords1);
    ctx->r6 = S32(kTileWords2);
    GAME_TAIL_CALL(8011BB50);
}

// The shared tail of the full-screen backdrops in func_8011B880's frame:
// the last tile commands at v1 + 0x28 from v0, a1 and a2, the full-screen
// quad, the closing list and the next frame's resource touch.
GAME_FUNC(ovl_b, 8011BB50, 0xF0) {
    const uint32_t at = sp(ctx), local = at + bd_frame::kCell;
    // 0x28 skips the five commands that backdrop_head appended after the address in v1.
    const uint32_t p = U32(ctx->r3) + 0x28;
    put32(rdram, p, U32(ctx->r2));
    put32(rdram, p + 4, 0);
    put32(rdram, p + 8, U32(ctx->r5));
    put32(rdram, p + 12, 0);
    put32(rdram, p + 16, U32(ctx->r6));
    // 0xFC is 63 * 4, the last texel in quarter units, for a tile of 64 x 64.
    put32(rdram, p + 20, 0x000FC0FC);
    // The three commands above were stored directly, so the write position has to be moved past
    // their 24 bytes before Out is used again.
    put32(rdram, local, p + 24);
    Out out{rdram, local};
    // The quad's four vertices are already loaded; these commands replace their screen positions
    // and then their texture coordinates, with the vertex number doubled in the low bits.
    out.raw(kModifyScreen | 0, screen_word(0, 0));
    out.raw(kModifyScreen | 2, screen_word(480, 0));
    out.raw(kModifyScreen | 4, screen_word(0, 240));
    out.raw(kModifyScreen | 6, screen_word(480, 240));
    for (uint32_t v = 0; v < 4; ++v) out.raw(kModifyTexel | (2 * v), u32(rdram, at + bd_frame::kTexels + 4 * v));
    out.raw(kQuad0, kQuad1);
    args(ctx, local);
    GAME_CALL(800ED320);
    if (const uint32_t next = u32(rdram, at + bd_frame::kNextKey); next != 0) touch(rdram, ctx, next);
    // Stores the position back to the cell of 8011B880's caller, then undoes the frame that
    // 8011B880 opened.
    put32(rdram, u32(rdram, at + bd_frame::kCaller), u32(rdram, local));
    ctx->r31 = S32(u32(rdram, at + bd_frame::kRa));
    pop_frame(ctx, bd_frame::kSize);
}

// a0 cell, a1 panel node N, a2 picture address or 0: the scrolling banner.
GAME_FUNC(ovl_b, 8011BF6C, 0x46C) {
    const uint32_t cell = U32(ctx->r4), n = U32(ctx->r5), texels = U32(ctx->r6);
    const Frame fr = open_frame(rdram, ctx, cell);
    const uint32_t local = fr.cell();
    Out out{rdram, local};
    const uint32_t d = u32(rdram, n + node::kDescriptor);
    if (out.room(kBackdropBytes)) {
        put32(rdram, fr.scratch(0), texels);
        out.raw(kDl, physical(kScaledSetUp));
        out.raw(kDl, physical(kQuadSetUp));
        args(ctx, local);
        GAME_CALL(800ED2F8);
        out.raw(kDl, physical((u16(rdram, d + desc::kFlags) & 0x1000) ? kBannerPalette4 : kBannerPalette8));
        // For a banner the drawn-width field is a direction number instead. Doubled and masked it
        // selects one of 16 byte pairs: 5 gives offset 10, and 18 wraps to offset 4, the pair of
        // direction 2.
        const uint32_t i = (2 * u16(rdram, d + desc::kDrawn)) & 0x1E;
        const int32_t dx = s8(rdram, kDirections + i), dy = s8(rdram, kDirections + i + 1);
        const int32_t f = u16(rdram, n + node::kFrame);
        // The centre moves by the direction's step once per frame count: from 240 with dx = 2,
        // frame 30 puts it at 300. The quad around it is 720 x 120 whatever the picture's size.
        const int32_t cx = s16(rdram, d + desc::kCentreX) + dx * f, cy = s16(rdram, d + desc::kCentreY) + dy * f;
        const int32_t x0 = cx - 360, x1 = cx + 360, y0 = cy - 60, y1 = cy + 60;
        // With no picture the load and the quad are left out, but the closing service still runs
        // to match the opening one above.
        if (const uint32_t t = u32(rdram, fr.scratch(0)); t != 0) {
            const int32_t w = u16(rdram, d + desc::kWidth), h = u16(rdram, d + desc::kHeight);
            // The size is counted in 16-bit units, four 4-bit texels each, rounded up: 64 x 32
            // texels make 512 units. The cap is the most that one block load can take.
            const int32_t units = std::min((w * h + 3) / 4, 2048);
            // This is 2048 divided by the 64-bit words per row, rounded up: w = 64 has 4 words and
            // gives 512. Widths under 16 would divide by zero and count as one word.
            const uint32_t dxt = w < 16 ? 2048 : uint32_t((w / 16 + 2047) / (w / 16));
            out.raw(0xFD500000, physical(t));
            out.raw(0xF5500000, 0x07000000);
            out.raw(drawing::kLoadSync, 0);
            out.raw(drawing::kLoadBlock, 0x07000000 | (uint32_t(units - 1) & 0xFFF) << 12 | (dxt & 0xFFF));
            out.raw(drawing::kPipeSync, 0);
            // Puts the row length in 64-bit words into the tile command, from bit 9 up: w = 64
            // gives 2496, masked to 0x800, which is four words.
            out.raw(0xF5400000 | (uint32_t(32 * w + 448) & 0x3FE00), 0);
            out.raw(drawing::kTileSize, (uint32_t((w - 1) * 4) & 0xFFF) << 12 | (uint32_t((h - 1) * 4) & 0xFFF));
            out.raw(kModifyScreen | 0, screen_word(x0, y0));
            out.raw(kModifyScreen | 2, screen_word(x1, y0));
            out.raw(kModifyScreen | 4, screen_word(x0, y1));
            out.raw(kModifyScreen | 6, screen_word(x1, y1));
            out.raw(kModifyTexel | 0, 0);
            out.raw(kModifyTexel | 2, texel_word(w, 0));
            out.raw(kModifyTexel | 4, texel_word(0, h));
            out.raw(kModifyTexel | 6, texel_word(w, h));
            out.raw(kQuad0, kQuad1);
        }
        args(ctx, local);
        GAME_CALL(800ED320);
    }
    close_frame(rdram, ctx, fr, cell);
}

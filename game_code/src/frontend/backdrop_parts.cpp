// Front-end overlay (ovl_a), the backdrop's part lists: the per-frame
// rebuild of every part's display list with the screen parts and their
// track cross-fade, and the billboard parts with their images, scripted
// sequences and trigger commands.
#include "backdrop.hpp"
#include "drawing.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"
#include "zarnet/cartridge.hpp"

using namespace game_code::guest;
using namespace game_code::backdrop;
using game_code::drawing::kLoadBlock;
using game_code::drawing::kLoadSync;
using game_code::drawing::kPipeSync;
using game_code::drawing::kQuad;
using game_code::drawing::kSetTile;
using game_code::drawing::kSetTimg;
using game_code::drawing::kTileSize;
using game_code::drawing::load_block_word;
using game_code::drawing::palette_load;

GAME_DECL(80015DC0); // sound effect
GAME_DECL(800EC564);
GAME_DECL(800ECCC8);
GAME_DECL(800ECFFC);
GAME_DECL(800ED348);
GAME_DECL(800ED630);
GAME_DECL(800ED790);
GAME_DECL(800EE1C4);
GAME_DECL(800EE4D8);
GAME_DECL(800F0468);
GAME_DECL(800F0C80);
GAME_DECL(800F1190);
GAME_DECL(800F1EB8);
GAME_DECL(800F2C58);

namespace {

constexpr uint32_t kUnusedHalfword = 0x8010C1E4; // passed to the billboard list, not read there
constexpr uint32_t kTileLoadBytes = 56;

// Billboard record fields.
namespace rec {
constexpr uint32_t kItem = 0x00;
constexpr uint32_t kPart = 0x04;
constexpr uint32_t kTemplate = 0x08;
constexpr uint32_t kType = 0x0C;
constexpr uint32_t kDisabled = 0x0E;
constexpr uint32_t kClock = 0x10; // -1 stopped
constexpr uint32_t kColour = 0x14;
} // namespace rec

// The resource of a ROM file in the cache, 0 while it is not loaded.
uint32_t look_up(uint8_t* rdram, zarnet_context* ctx, uint32_t key) {
    args(ctx, key, 0);
    GAME_CALL(800F0C80);
    return U32(ctx->r2);
}

void tint(uint8_t* rdram, zarnet_context* ctx, int32_t r, int32_t g, int32_t b) {
    args(ctx, uint32_t(r), uint32_t(g), uint32_t(b));
    GAME_CALL(800F0468);
}

void sound(uint8_t* rdram, uint32_t id) { put32(rdram, kSound, id); }

int16_t clock(const uint8_t* rdram, uint32_t r) { return s16(rdram, r + rec::kClock); }
void set_clock(uint8_t* rdram, uint32_t r, int32_t t) { put16(rdram, r + rec::kClock, uint16_t(t)); }

// The first free object entry, emitted at (x, y, z) as the billboards emit;
// 0 when every entry is in use.
uint32_t emit(uint8_t* rdram, int32_t x, int32_t y, int32_t z) {
    for (uint32_t k = 0; k < kObjects; ++k) {
        const uint32_t e = object(rdram, k);
        if (s16(rdram, e + obj::kAge) >= 0) continue;
        put16(rdram, e + obj::kAge, 0);
        put16(rdram, e + obj::kRise, 32);
        put16(rdram, e + obj::kSizeFactor, 128);
        put16(rdram, e + obj::kAgeStep, 48);
        put16(rdram, e + obj::kLife, 800);
        put16(rdram, e + obj::kSize, 48);
        put16(rdram, e + obj::kX, uint16_t(x));
        put16(rdram, e + obj::kZ, uint16_t(z));
        put16(rdram, e + obj::kHeight6, uint16_t(6 * y));
        put16(rdram, e + obj::kDirection, 0);
        putf(rdram, e + obj::kScale, 0.0f);
        return e;
    }
    return 0;
}

// G_DL to template X's list and its G_VTX (n vertices, the address as
// stored).
void template_head(uint8_t* rdram, uint32_t cell, uint32_t tmpl) {
    ListCell out{rdram, cell};
    out.call(u32(rdram, tmpl));
    const uint32_t n = u8(rdram, tmpl + 9);
    out.put(kVtx | n << 12 | (n & 0x7F) << 1, u32(rdram, tmpl + 4));
}

// Template X's image at frame f and, when it was written, the quad of
// vertices 0, 1, 3, 2.
void image_quad(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t tmpl, int32_t f) {
    args(ctx, cell, tmpl, uint32_t(f));
    GAME_CALL(800ED348);
    if (U32(ctx->r2) != 0) ListCell{rdram, cell}.put(kQuad | 0x000206, 0x00000604);
}

// A sequence frame: template X's head, image f and quad.
void quad(uint8_t* rdram, zarnet_context* ctx, uint32_t cell, uint32_t type, int32_t f) {
    template_head(rdram, cell, template_of(type));
    image_quad(rdram, ctx, cell, template_of(type), f);
}

} // namespace

// ==== Part lists ========================================================================

// Rebuilds every part's list in the frame's half (a0 backdrop intensity, a1
// frame counter): billboards through their records (whose clocks then
// advance), screen parts, and mesh parts whose meshes an animated item picks
// by the counter (one step every two frames). A sound a billboard asked for
// plays at the end.
GAME_FUNC(ovl_a, 800EF234, 0x354) {
    const uint32_t intensity = U32(ctx->r4);
    const int32_t half = zarnet_arith::div_s32(int32_t(U32(ctx->r5)), 2);
    put32(rdram, kSound, 0xFFFFFFFF);
    if (item(rdram, 0).count(rdram) == 0) return;
    const uint32_t items = item_count(rdram);
    const uint32_t records = billboard_count(rdram);
    uint32_t next_record = 0;
    ListCell out{rdram, kWritePointer};
    for (uint32_t k = 0; k < items; ++k) {
        const Item d = item(rdram, k);
        const uint16_t flags = d.flags(rdram);
        if (flags & kBillboardPart) {
            // A billboard the load found no record for has no list.
            if (next_record >= records) continue;
            const uint32_t r = record(next_record++);
            put32(rdram, u32(rdram, r + rec::kPart) + 0x10, out.start());
            put16(rdram, r + rec::kDisabled, 0);
            args(ctx, kWritePointer, r, intensity, uint32_t(s16(rdram, kUnusedHalfword)));
            GAME_CALL(800EE4D8);
            if (clock(rdram, r) >= 0) set_clock(rdram, r, clock(rdram, r) + 1);
        } else if (flags & kScreenPart) {
            put32(rdram, part(rdram, k) + 0x10, out.start());
            args(ctx, kWritePointer, d.at, mesh_slot(d.mesh(rdram)));
            GAME_CALL(800ECFFC);
        } else {
            put32(rdram, part(rdram, k) + 0x10, out.start());
            uint32_t first = d.mesh(rdram);
            if (flags & kAnimatedChoice) {
                const int32_t alternatives = (d.extra(rdram) >> 4) & 0xF;
                // No alternatives: the item's own mesh (the remainder would divide by 0).
                if (alternatives != 0) {
                    first += uint32_t(zarnet_arith::rem_s32(int32_t(d.extra(rdram) & 0xF) + half, alternatives));
                }
            }
            write_mesh_part(rdram, ctx, d, first);
        }
    }
    const int32_t effect = s32(rdram, kSound);
    if (effect >= 0) {
        args(ctx, uint32_t(effect) & 0xFFFF);
        GAME_CALL(80015DC0);
    }
}

// A screen part's list at cell a0 (item a1, mesh slot a2): brightening only;
// the mesh's own texture, or, while the track runs, the screen grid with the
// current image drawn over the next one at an alpha falling as the entry's
// time runs out. Images not loaded yet are skipped; at tick 0 the next image
// is only requested.
GAME_FUNC(ovl_a, 800ECFFC, 0x1EC) {
    const uint32_t cell = U32(ctx->r4), slot = U32(ctx->r6);
    ListCell out{rdram, cell};
    out.call(kPartSetUp);
    args(ctx, cell, 255);
    GAME_CALL(800ECA2C);
    const uint32_t track = u32(rdram, kTrack);
    if (track == 0) {
        args(ctx, cell, u32(rdram, slot));
        GAME_CALL(800EC564);
        out.call(u32(rdram, slot + 0x0C));
    } else {
        ctx->r4 = S32(kScreenGrid);
        GAME_OS_CALL(osVirtualToPhysical_zarnet);
        out.put(0x0100A014, U32(ctx->r2));
        const uint32_t entry = track + 2 * u32(rdram, kTrackPosition);
        const int32_t current = s16(rdram, entry);
        const int32_t duration = u16(rdram, entry + 2) & 0xFFF;
        int32_t next = s16(rdram, entry + 4);
        if (next < 0) next = s16(rdram, track + 4 * uint32_t(u16(rdram, entry + 6)));
        const int32_t ticks = s32(rdram, kTrackTicks);
        const auto draw = [&](uint32_t image) {
            args(ctx, cell, image, slot);
            GAME_CALL(800ECCC8);
        };
        if (ticks == 0) {
            look_up(rdram, ctx, uint32_t(next));
        } else if (const uint32_t image = look_up(rdram, ctx, uint32_t(next)); image != 0) {
            draw(image);
            // A zero duration has expired: alpha 0.
            const int32_t alpha = duration == 0 ? 0 : 255 - zarnet_arith::div_s32(ticks * 255, duration);
            args(ctx, cell, uint32_t(alpha));
            GAME_CALL(800ECA2C);
        }
        if (const uint32_t image = look_up(rdram, ctx, uint32_t(current)); image != 0) draw(image);
    }
    out.close();
}

// One 64 x 64 image resource a1 on the screen grid at cell a0: the palette,
// then 8-bit texels in four strips of rows that share their edge rows, or
// 4-bit texels in one block and one quad over the whole grid.
GAME_FUNC(ovl_a, 800ECCC8, 0x334) {
    const uint32_t cell = U32(ctx->r4), image = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, 0x30);
    args(ctx, image, frame + 0x28, frame + 0x2C);
    GAME_CALL(800F1EB8);
    const uint32_t texels = u32(rdram, frame + 0x28), palette = u32(rdram, frame + 0x2C);
    const bool eight_bit = u8(rdram, image + 8) == 8;
    ListCell out{rdram, cell};
    palette_load(out, eight_bit, palette);
    if (eight_bit) {
        constexpr uint32_t kRows[4][2] = {{0, 17}, {15, 32}, {31, 48}, {47, 63}};
        for (uint32_t k = 0; k < 4; ++k) {
            if (out.room(kTileLoadBytes)) {
                args(ctx, cell, texels, 1, 64);
                game_code::drawing::stack_words(rdram, ctx, {64, 0, kRows[k][0], 63, kRows[k][1]});
                GAME_CALL(800F2C58);
            } else {
                note_dropped();
            }
            // Vertices 2k, 2k+1, 2k+3, 2k+2 of the grid.
            out.put(kQuad | (4 * k) << 16 | (4 * k + 2) << 8 | (4 * k + 6),
                    (4 * k) << 16 | (4 * k + 6) << 8 | (4 * k + 4));
        }
    } else {
        out.put(kSetTimg | 0x500000, physical(texels));
        out.put(kSetTile | 0x500000, 0x07000000);
        out.put(kLoadSync, 0);
        out.put(kLoadBlock, 0x073FF200);
        out.put(kPipeSync, 0);
        out.put(kSetTile | 0x400800, 0);
        out.put(kTileSize, 0x000FC0FC);
        out.put(kQuad | 0x000212, 0x00001210);
    }
    pop_frame(ctx, 0x30);
}

// ==== Billboards ============================================================================

// A billboard's list at cell a0 (record a1): the billboard set-up, the
// colour triple into the record, then by type a looping animation (2), a
// running sequence (3-9) or a still image under the record's env colour;
// the closing list.
GAME_FUNC(ovl_a, 800EE4D8, 0x164) {
    const uint32_t cell = U32(ctx->r4), r = U32(ctx->r5);
    ListCell out{rdram, cell};
    out.call(kNodeList);
    const uint32_t triple = kColourTriples + (u8(rdram, kPaletteChoice) == 1 ? 3 : 0);
    for (uint32_t i = 0; i < 3; ++i) put8(rdram, r + rec::kColour + i, u8(rdram, triple + i));
    const uint32_t type = u16(rdram, r + rec::kType);
    const int32_t t = clock(rdram, r);
    if (type == 2) {
        const int32_t frames = u8(rdram, u32(rdram, r + rec::kTemplate) + 0x0C);
        const int32_t f = t < 0 || t >= frames ? 0 : t;
        set_clock(rdram, r, f);
        args(ctx, cell, r, uint32_t(f));
        GAME_CALL(800EE1C4);
    } else if (type >= 3 && type <= 9) {
        if (t >= 0) {
            args(ctx, cell, r);
            GAME_CALL(800ED790);
        }
    } else {
        out.put(kEnvColor, u32(rdram, r + rec::kColour));
        args(ctx, cell, r, 0);
        GAME_CALL(800EE1C4);
    }
    out.call(kBillboardEnd);
    out.close();
}

// Billboard image at frame a2 of record a1's template (cell a0) and G_DL to
// the template's list; nothing at all while the image is not loaded.
GAME_FUNC(ovl_a, 800EE1C4, 0x314) {
    const uint32_t cell = U32(ctx->r4), tmpl = u32(rdram, U32(ctx->r5) + rec::kTemplate);
    args(ctx, cell, tmpl, U32(ctx->r6));
    GAME_CALL(800ED348);
    if (U32(ctx->r2) != 0) ListCell{rdram, cell}.call(u32(rdram, tmpl));
}

// Texture commands of image (template a1 +0x0A) + a2 at cell a0: the image is
// found through the range table (a file of images, or one file per image,
// whose next file is requested ahead) and the resource cache, and loaded as
// 4-bit colour indices of the template's power-of-two size. v0 = -1 when
// written, 0 when the image has no range or is not loaded yet.
GAME_FUNC(ovl_a, 800ED348, 0x2E8) {
    const uint32_t cell = U32(ctx->r4), tmpl = U32(ctx->r5);
    const int32_t n = s16(rdram, tmpl + 0x0A) + int32_t(U32(ctx->r6));
    ctx->r2 = 0;
    uint32_t k = 0;
    while (k < 5 && n >= s16(rdram, kImageRanges + 4 * (k + 1) + 2)) ++k;
    if (k == 5) return;
    const int32_t code = s16(rdram, kImageRanges + 4 * k);
    const int32_t first = s16(rdram, kImageRanges + 4 * k + 2);
    uint32_t image = 0;
    if (code > 0) {
        const uint32_t table = look_up(rdram, ctx, uint32_t(code));
        if (table != 0) {
            args(ctx, table, uint32_t(n - first));
            GAME_CALL(800F1190);
            image = U32(ctx->r2);
        }
    } else if (code < 0) {
        const int32_t file = (code & 0x7FFF) + n - first;
        look_up(rdram, ctx, uint32_t(file + 1));
        image = look_up(rdram, ctx, uint32_t(file));
    }
    if (image == 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t log_w = u8(rdram, tmpl + 0x0D), log_h = u8(rdram, tmpl + 0x0E);
    const int32_t w = int32_t(1u << (log_w & 31)), h = int32_t(1u << (log_h & 31));
    const uint32_t masks = (log_h & 0xF) << 14 | (log_w & 0xF) << 4;
    ListCell out{rdram, cell};
    out.put(kSetTimg | 0x500000, physical(image));
    out.put(kSetTile | 0x500000, 0x07000000 | masks);
    out.put(kLoadSync, 0);
    out.put(kLoadBlock, load_block_word(false, w, h));
    out.put(kPipeSync, 0);
    out.put(kSetTile | 0x400000 | uint32_t((w / 2 + 7) / 8) << 9, masks);
    out.put(kTileSize, (uint32_t(w - 1) << 2) << 12 | (uint32_t(h - 1) << 2));
    ctx->r2 = S32(0xFFFFFFFF);
}

// Step a1 of the shared sequence of types 4 and 8 at cell a0: template 4's
// frames first, template 8's from step 19.
GAME_FUNC(ovl_a, 800ED630, 0x160) {
    const uint32_t cell = U32(ctx->r4);
    const int32_t s = int32_t(U32(ctx->r5));
    if (s < 19) {
        quad(rdram, ctx, cell, 4, s);
    } else {
        quad(rdram, ctx, cell, 8, s - 19);
    }
}

// One frame of a running billboard sequence (types 3-9) at cell a0, record
// a1 with clock t >= 0: its quads, tints of the backdrop colour, effect
// objects and sounds; a finished sequence stops (t = -1) and draws nothing.
GAME_FUNC(ovl_a, 800ED790, 0xA34) {
    const uint32_t cell = U32(ctx->r4), r = U32(ctx->r5);
    const Item d{u32(rdram, r + rec::kItem)};
    const int32_t t = clock(rdram, r);
    const int32_t x = d.x(rdram), y = d.y(rdram), z = d.z(rdram);
    const auto stop = [&] { set_clock(rdram, r, -1); };
    switch (u16(rdram, r + rec::kType)) {
    case 3:
        if (t > 27) return stop();
        if (t >= 1) {
            quad(rdram, ctx, cell, 3, t);
            if (t < 20 && t % 2 == 0) {
                tint(rdram, ctx, 8, -2, -2);
                if (t % 4 == 0) emit(rdram, x, y, z);
            }
            if (t == 1) sound(rdram, 0x411);
        }
        return;
    case 4:
    case 8: {
        const uint32_t type = u16(rdram, r + rec::kType);
        const int32_t m = 4 * d.extra_low(rdram);
        const int32_t s = t - m;
        if (type == 4 && s > 46) return stop();
        if (type == 8 && s > 39) {
            if (u32(rdram, kLoopStop) == 1) return stop();
            set_clock(rdram, r, m);
            return;
        }
        if (s >= 1 && s <= 46) {
            args(ctx, cell, uint32_t(s));
            GAME_CALL(800ED630);
            if (s < 19 && s % 4 == 0) emit(rdram, x, y + 400 * s / 19, z);
        }
        if (t == 1) {
            sound(rdram, 0x413);
            tint(rdram, ctx, 32, 32, 32);
        } else if (s == 19) {
            sound(rdram, 0x411);
            tint(rdram, ctx, 16, 16, 16);
        }
        return;
    }
    case 5: {
        const int32_t m = 2 * (d.extra(rdram) & 0xF);
        int32_t s;
        if (t < 256) {
            s = t - m;
            if (s == 20) {
                set_clock(rdram, r, m + 8);
                s = 8;
            }
        } else {
            s = t - 236;
        }
        if (s > 27) return stop();
        if (s >= 1) {
            quad(rdram, ctx, cell, 5, s);
            if (t == 1) sound(rdram, 0x411);
        }
        return;
    }
    case 6:
        if (t > 35) return stop();
        if (t >= 1) {
            template_head(rdram, cell, template_of(6));
            if (t < 28) image_quad(rdram, ctx, cell, template_of(6), t);
            if (t % 2 == 0 && t < 20) {
                if (t % 4 == 0) emit(rdram, x, y, z);
                tint(rdram, ctx, 8, -2, -2);
            }
            if (t == 1) sound(rdram, 0x412);
        }
        return;
    case 7: {
        if (t > 9) return stop();
        if (t < 1) return;
        const int32_t f = d.pitch(rdram);
        int32_t y1, y2, spread, w;
        if ((f & 2) == 0) {
            y1 = y + 512 * t / 3;
            y2 = y1 + 85;
            spread = 256 * t;
            w = 128;
        } else {
            y1 = y - 320 * t;
            y2 = y1 - 160;
            spread = 320 * t;
            w = 160;
        }
        const int32_t x1 = (f & 1) == 0 ? x + spread : x - spread;
        const int32_t x2 = (f & 1) == 0 ? x1 + w : x1 - w;
        position_matrix(rdram, ctx, u32(rdram, r + rec::kPart) + 0x1C, 0.0f, 0.0f, 0.0f, 1.0f, float(x1),
                        float(y1), float(z));
        quad(rdram, ctx, cell, 7, 0);
        const int32_t at[2][2] = {{x1, y1}, {x2, y2}};
        for (int i = 0; i < 2; ++i) {
            const uint32_t e = emit(rdram, at[i][0], at[i][1], z);
            if (e == 0) continue;
            put16(rdram, e + obj::kRise, uint16_t(-16));
            put16(rdram, e + obj::kSize, 0);
            put16(rdram, e + obj::kDirection, 1);
            put16(rdram, e + obj::kSizeFactor, uint16_t((i == 0 ? 160 : 156) - 8 * t));
        }
        if (t == 1) {
            tint(rdram, ctx, 32, 32, 32);
            sound(rdram, 0x413);
        }
        return;
    }
    case 9:
        if (t >= 44) return stop();
        if (t >= 1) {
            template_head(rdram, cell, template_of(9));
            if (t < 28) image_quad(rdram, ctx, cell, template_of(9), t);
            if (t == 1) tint(rdram, ctx, 64, 64, 64);
        }
        return;
    default:
        return;
    }
}

// Trigger command a0 for the trigger-controlled billboards (item flag bit
// 13): 0 only sets the loop stop flag; any other command clears it, then a
// negative one stops them all and 1-17 start the sequences they name.
GAME_FUNC(ovl_a, 800EF588, 0x1EC) {
    const int32_t c = int32_t(U32(ctx->r4));
    if (c == 0) {
        put32(rdram, kLoopStop, 1);
        return;
    }
    put32(rdram, kLoopStop, 0);
    const uint32_t n = billboard_count(rdram);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = record(i);
        const Item d{u32(rdram, r + rec::kItem)};
        if ((d.extra(rdram) & 0x2000) == 0) continue;
        if (c < 0) {
            set_clock(rdram, r, -1);
            continue;
        }
        const uint32_t type = u16(rdram, r + rec::kType);
        const int32_t t = clock(rdram, r);
        const int32_t selector = d.extra_low(rdram);
        int32_t start = -2; // no change
        switch (c) {
        case 1: if (type == 3) start = 0; break;
        case 2: if (type == 4) start = 0; break;
        case 3: if (type == 5) start = 0; break;
        case 4: if (type == 5 && t >= 0) start = 256; break;
        case 5:
            if (type == 5 && t < 0 && (selector & 0x80) == 0) start = 2 * (d.extra(rdram) & 0xF) + 8;
            break;
        case 6: if (type == 6) start = 0; break;
        case 7:
        case 8:
        case 9: if (type == 7 && selector == c - 7) start = 0; break;
        case 10: if (type == 8) start = 0; break;
        case 11: if (type == 8 && t < 0) start = 16; break;
        case 12: if (type == 9) start = 0; break;
        default:
            if (c >= 13 && c <= 17 && selector == c - 13) start = 0;
            break;
        }
        if (start != -2) set_clock(rdram, r, start);
    }
}

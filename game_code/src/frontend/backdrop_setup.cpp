// Front-end overlay (ovl_a), the backdrop's ground work: the backdrop colour
// and its display-list commands, the mesh display-list builder with its
// texture set-up, the backdrop set-up with the draw nodes and object entries,
// and the model load that fills the vertex, mesh-list and part buffers.
//
// The model's files are cartridge data: the load stops adding texture files,
// meshes, vertex runs, parts and billboard records where their buffers end
// (8 files, 32 mesh slots, 512 vertices, 4,096 bytes of mesh lists, 64
// parts, 48 records).
#include "backdrop.hpp"
#include "drawing.hpp"
#include "engine/heap_exhausted.hpp"
#include "game_code/game_functions.h"
#include "game_code/ovl_a_frames.hpp"
#include "guest.hpp"
#include "zarnet/cartridge.hpp"

using namespace game_code::guest;
using namespace game_code::backdrop;
using game_code::drawing::colour_index_load;
using game_code::drawing::kLoadSync;
using game_code::drawing::kOtherModeH;
using game_code::drawing::kPipeSync;
using game_code::drawing::kPrimColor;
using game_code::drawing::kCombine;
using game_code::drawing::wrap_bits;
namespace load_frame = game_code::ovl_a_frames::model_load;
namespace fade_frame = game_code::ovl_a_frames::colour_fade;

GAME_DECL(80000898); // heap allocation
GAME_DECL(80000A00); // heap free
GAME_DECL(80001800); // node initialiser
GAME_DECL(8000186C); // draw slot of a node
GAME_DECL(800018D4); // attach a node to a draw slot
GAME_DECL(80003330); // frame-thread handshake
GAME_DECL(80003390); // frame-thread handshake
GAME_DECL(80003DC4); // ROM file description
GAME_DECL(80003E88); // ROM file load
GAME_DECL(80032220); // memory copy
GAME_DECL(800EB510);
GAME_DECL(800EC0F0);
GAME_DECL(800EC564);
GAME_DECL(800EC73C);
GAME_DECL(800ED1E8);
GAME_DECL(800EE4D8);
GAME_DECL(800EE820);
GAME_DECL(800F03A0);
GAME_DECL(800F053C);
GAME_DECL(800F0540);
GAME_DECL(800F1190);
GAME_DECL_STATIC(7, 800EE880);

namespace {

constexpr uint32_t kGoalMarker = 0xD7; // high byte of a first vertex's flag halfword

int16_t channel(const uint8_t* rdram, uint32_t i) { return s16(rdram, kColour + 2 * i); }

// ---- meshes and their images ----------------------------------------------------------

// Mesh record fields.
namespace mesh {
constexpr uint32_t kTriangles = 0x00;
constexpr uint32_t kTriangleData = 0x02;
constexpr uint32_t kVertices = 0x04;
constexpr uint32_t kVertexData = 0x06;
constexpr uint32_t kFlags = 0x08; // bit 15 8-bit texture, bit 8 no texture set-up
constexpr uint32_t kImage = 0x09;
constexpr uint32_t kPalette = 0x0A;
constexpr uint32_t kBatches = 0x14; // {vertex count, first triangle} byte pairs
} // namespace mesh

uint32_t table_entry(uint8_t* rdram, zarnet_context* ctx, uint32_t table, uint32_t index) {
    args(ctx, table, index);
    GAME_CALL(800F1190);
    return U32(ctx->r2);
}

// Image n of the model's texture files (8 or 12 images a file, as the model
// header says).
uint32_t model_image(uint8_t* rdram, zarnet_context* ctx, uint32_t n) {
    const uint32_t per_file = u8(rdram, u32(rdram, kModelHeader) + 5) == 0 ? 8 : 12;
    return table_entry(rdram, ctx, u32(rdram, kTextureBlocks + 4 * (n / per_file)), n % per_file);
}

// A triangle's vertices in the order its flag byte picks (the first one
// colours flat-shaded triangles).
std::array<uint32_t, 3> triangle(const uint8_t* rdram, uint32_t at) {
    const uint32_t a = u8(rdram, at), b = u8(rdram, at + 1), c = u8(rdram, at + 2);
    switch (u8(rdram, at + 3)) {
    case 0: return {a, b, c};
    case 1: return {b, c, a};
    default: return {c, a, b};
    }
}

uint32_t tri_bytes(const std::array<uint32_t, 3>& p) {
    return (2 * p[0] & 0xFF) << 16 | (2 * p[1] & 0xFF) << 8 | (2 * p[2] & 0xFF);
}

// ---- nodes ----------------------------------------------------------------------------

// Node initialiser: draw layer, position 0, 0, 0.
void init_node(uint8_t* rdram, zarnet_context* ctx, uint32_t node, uint32_t layer) {
    const uint32_t frame = push_frame(ctx, 0x18);
    args(ctx, node, layer, 0, 0);
    put32(rdram, frame + 16, 0);
    GAME_CALL(80001800);
    pop_frame(ctx, 0x18);
}

// Attaches the node to a draw slot and looks the slot up; v0 of the lookup.
uint32_t attach(uint8_t* rdram, zarnet_context* ctx, uint32_t node, uint32_t vertices) {
    args(ctx, node, vertices);
    GAME_CALL(800018D4);
    args(ctx, node);
    GAME_CALL(8000186C);
    return U32(ctx->r2);
}

void set_depth_offset(uint8_t* rdram, uint32_t node, float offset) {
    putf(rdram, u32(rdram, node + 0x14) + 0x24, offset);
}

// A set-up block the backdrop uses without testing it: no block ends the
// game naming the set-up.
void heap_block(uint8_t* rdram, zarnet_context* ctx, uint32_t bytes, uint32_t word) {
    args(ctx, bytes);
    GAME_CALL(80000898);
    if (U32(ctx->r2) == 0) game_code::heap_exhausted("func_800EED7C", bytes, __FILE__, __LINE__);
    put32(rdram, word, U32(ctx->r2));
}

// ---- model load ------------------------------------------------------------------------

void load_epilogue(uint8_t* rdram, zarnet_context* ctx, int32_t result) {
    const uint32_t frame = sp(ctx);
    ctx->r16 = S32(u32(rdram, frame + load_frame::kS0));
    ctx->r17 = S32(u32(rdram, frame + load_frame::kS0 + 4));
    ctx->r31 = S32(u32(rdram, frame + load_frame::kRa));
    pop_frame(ctx, load_frame::kSize);
    ctx->r2 = S32(uint32_t(result));
}

// ROM file `file` into a new heap block stored at `word`; false when the
// heap has no block of its size (the word stays 0).
bool load_file(uint8_t* rdram, zarnet_context* ctx, uint32_t file, uint32_t word) {
    const uint32_t description = sp(ctx) + load_frame::kDescription;
    args(ctx, description, file);
    GAME_CALL(80003DC4);
    args(ctx, u32(rdram, description + 8));
    GAME_CALL(80000898);
    const uint32_t block = U32(ctx->r2);
    put32(rdram, word, block);
    if (block == 0) return false;
    args(ctx, description, file, block);
    GAME_CALL(80003E88);
    return true;
}

// Mesh m of the model: its slot, its vertices copied to the vertex cursor and
// its list built at the mesh cursor. False, with nothing kept, when its slot,
// its vertices or its list do not fit.
bool add_mesh(uint8_t* rdram, zarnet_context* ctx, uint32_t header, uint32_t m) {
    if (m >= kMaxMeshes) return false;
    const uint32_t rec = u32(rdram, u32(rdram, header + 8) + 4 * m);
    const uint32_t bytes = 16 * uint32_t(u16(rdram, rec + mesh::kVertices));
    const uint32_t vertices = u32(rdram, kVertexCursor);
    if (vertices + bytes > u32(rdram, kVertexBuffer) + kVertexBytes) return false;
    const uint32_t slot = mesh_slot(m);
    put32(rdram, slot, rec);
    put32(rdram, slot + 8, vertices);
    const uint32_t source = table_entry(rdram, ctx, u32(rdram, kMainFile), u16(rdram, rec + mesh::kVertexData));
    args(ctx, source, vertices, bytes);
    GAME_CALL(80032220);
    put32(rdram, kVertexCursor, vertices + bytes);

    ListCell lists{rdram, kMeshCursor};
    const uint32_t list = lists.start();
    put32(rdram, slot + 0x0C, list);
    const uint32_t dropped = g_dropped_commands;
    args(ctx, kMeshCursor, rec, vertices);
    GAME_CALL_STATIC(7, 800EE880);
    lists.close();
    if (g_dropped_commands == dropped) return true;
    put32(rdram, kMeshCursor, list);
    put32(rdram, kVertexCursor, vertices);
    return false;
}

// Meshes from m on that did not fit: their slots call one empty list.
void leave_meshes(uint8_t* rdram, uint32_t header, uint32_t m, uint32_t count) {
    ListCell lists{rdram, kMeshCursor};
    const uint32_t empty = lists.start();
    lists.close();
    for (; m < count && m < kMaxMeshes; ++m) {
        put32(rdram, mesh_slot(m), u32(rdram, u32(rdram, header + 8) + 4 * m));
        put32(rdram, mesh_slot(m) + 8, u32(rdram, kVertexCursor));
        put32(rdram, mesh_slot(m) + 0x0C, empty);
    }
}

// Depth offset of a billboard part from its flags.
float billboard_depth_offset(uint16_t h) {
    if (h & 0x8000) return 0.0f;
    if ((h & 0x3000) == 0x1000) return -512.0f;
    if ((h & 0x2080) == 0x2080) return -32.0f;
    if (h & 0x2000) return 0.0f;
    return -256.0f;
}

// Part k of item d: a mesh part's list or a billboard's record and list.
// False when the part cannot be added (no billboard record left).
bool add_part(uint8_t* rdram, zarnet_context* ctx, Item d, uint32_t n) {
    ListCell out{rdram, kWritePointer};
    const uint16_t flags = d.flags(rdram);
    if ((flags & kBillboardPart) == 0) {
        const uint32_t m = d.mesh(rdram);
        const bool slot = m < kMaxMeshes;
        put32(rdram, n + 0x0C, slot ? u32(rdram, mesh_slot(m) + 8) : 0);
        put8(rdram, n + 0x1B, slot ? u8(rdram, u32(rdram, mesh_slot(m)) + mesh::kVertices + 1) : 0);
        float offset = float(uint32_t(d.extra(rdram)) * 1024);
        if (flags & kFarPart) {
            offset = 20000.0f;
        } else if (flags & kNearPart) {
            offset = -20000.0f;
        }
        set_depth_offset(rdram, n, offset);
        put32(rdram, n + 0x10, out.start());
        write_mesh_part(rdram, ctx, d, m);
    } else {
        const uint32_t i = u32(rdram, kBillboardCount);
        if (i >= kMaxBillboards) return false;
        const uint32_t r = record(i);
        const uint32_t type = d.mesh(rdram);
        const uint32_t tmpl = template_of(type);
        put32(rdram, r, d.at);
        put32(rdram, r + 4, n);
        put16(rdram, r + 0x0C, uint16_t(type));
        put32(rdram, r + 8, tmpl);
        put16(rdram, r + 0x10, (d.extra(rdram) & 0x2000) ? 0xFFFF : 0);
        put32(rdram, n + 0x0C, u32(rdram, tmpl + 4));
        put8(rdram, n + 0x1B, u8(rdram, tmpl + 9));
        put8(rdram, n + 0x1A, 0);
        put32(rdram, n + 0x10, out.start());
        args(ctx, kWritePointer, r, 0, 0);
        GAME_CALL(800EE4D8);
        set_depth_offset(rdram, n, billboard_depth_offset(d.extra(rdram)));
        put32(rdram, kBillboardCount, i + 1);
    }
    position_matrix(rdram, ctx, n + 0x1C, 0.0f, float(d.pitch(rdram)), float(d.heading(rdram)), 1.0f,
                    float(d.x(rdram)), float(d.y(rdram)), float(d.z(rdram)));
    show(rdram, n);
    args(ctx, n, u8(rdram, n + 0x1B));
    GAME_CALL(800018D4);
    return true;
}

// The load after the meshes: parts and billboard records, links, the main
// file freed; v0 = -1.
void finish_load(uint8_t* rdram, zarnet_context* ctx) {
    put32(rdram, kBillboardCount, 0);
    const uint32_t items = item_count(rdram);
    for (uint32_t k = 0; k < items; ++k) {
        if (!add_part(rdram, ctx, item(rdram, k), part(rdram, k))) hide(rdram, part(rdram, k));
    }
    for (uint32_t k = items; k < kParts; ++k) hide(rdram, part(rdram, k));
    GAME_CALL(800ED1E8);
    args(ctx, u32(rdram, kMainFile));
    GAME_CALL(80000A00);
    put32(rdram, kMainFile, 0);
    GAME_CALL(80003390);
    load_epilogue(rdram, ctx, -1);
}

} // namespace

// ==== Backdrop colour ==================================================================

// Colour commands at cell a0 for the backdrop colour, a1 = alpha (0: none).
// Neutral without alpha: one-cycle combine only. Otherwise a second cycle
// blends toward the environment colour (255 or 0 per channel) by the
// primitive colour's doubled amounts; with an alpha given channels only
// brighten. The amounts are bytes; doubled ones above 255 spill into the
// neighbouring byte as the console's ORs leave them.
GAME_FUNC(ovl_a, 800ECA2C, 0x29C) {
    ListCell out{rdram, U32(ctx->r4)};
    const uint32_t alpha = U32(ctx->r5);
    const int32_t c[3] = {channel(rdram, 0), channel(rdram, 1), channel(rdram, 2)};
    if (alpha == 0 && c[0] == 128 && c[1] == 128 && c[2] == 128) {
        out.put(kOtherModeH | 0x0A01, 0x00000000);
        out.put(kCombine | 0x15962B, 0xFF2FFFFF);
        return;
    }
    uint32_t target[3], amount[3];
    for (int i = 0; i < 3; ++i) {
        if (c[i] >= 128) {
            target[i] = 255;
            amount[i] = uint32_t(c[i] - 128) & 0xFF;
        } else {
            target[i] = 0;
            amount[i] = alpha == 0 ? uint32_t(127 - c[i]) & 0xFF : 0;
        }
    }
    out.put(kOtherModeH | 0x0A01, 0x00100000);
    out.put(kCombine | 0x1596A3, 0xF0FFFE38);
    out.put(kEnvColor, target[0] << 24 | target[1] << 16 | target[2] << 8 | 0xFF);
    out.put(kPrimColor, (2 * amount[0]) << 24 | (2 * amount[1]) << 16 | (2 * amount[2]) << 8 |
                            (alpha == 0 ? 0xFF : alpha & 0xFF));
}

// Adds the deltas a0, a1, a2 to red, green, blue, each held to 0..255;
// v0 = 0.
GAME_FUNC(ovl_a, 800F0468, 0x70) {
    const int32_t delta[3] = {int32_t(U32(ctx->r4)), int32_t(U32(ctx->r5)), int32_t(U32(ctx->r6))};
    for (uint32_t i = 0; i < 3; ++i) {
        const int16_t sum = int16_t(channel(rdram, i) + delta[i]);
        put16(rdram, kColour + 2 * i, uint16_t(sum < 0 ? 0 : sum > 255 ? 255 : sum));
    }
    ctx->r2 = 0;
}

// Moves each channel toward its target word at a0 (red, green, blue): a
// word T >= 0 sets the channel at once, T < 0 moves it by the step a1 (low
// 16 bits) toward ~T without passing it.
GAME_FUNC(ovl_a, 800F03A0, 0x90) {
    const uint32_t targets = U32(ctx->r4);
    const int32_t step = int16_t(U32(ctx->r5));
    for (uint32_t i = 0; i < 3; ++i) {
        const int32_t t = s32(rdram, targets + 4 * i);
        const int32_t c = channel(rdram, i);
        int32_t v = c;
        if (t >= 0) {
            v = t;
        } else {
            const int32_t goal = ~t;
            if (c < goal) {
                v = c + step > goal ? goal : c + step;
            } else if (c > goal) {
                v = c - step < goal ? goal : c - step;
            }
        }
        put16(rdram, kColour + 2 * i, uint16_t(v));
    }
}

// The three values a0-a2 negated as target words, step a3: a positive value
// v moves its channel toward v - 1, 0 sets 0, -v sets v.
GAME_FUNC(ovl_a, 800F0430, 0x38) {
    const uint32_t frame = push_frame(ctx, 0x20);
    for (uint32_t i = 0; i < 3; ++i) put32(rdram, frame + 0x10 + 4 * i, 0u - U32((&ctx->r4)[i]));
    args(ctx, frame + 0x10, U32(ctx->r7));
    GAME_CALL(800F03A0);
    pop_frame(ctx, 0x20);
}

// Backdrop colour on or off: a0 = 0 black at once; a0 != 0 neutral at once
// (a1 = 0) or one step of a1 toward 127 a call. Ends through 0x800F053C,
// which releases the frame.
GAME_FUNC(ovl_a, 800F04D8, 0x64) {
    const uint32_t on = U32(ctx->r4), step = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, fade_frame::kSize);
    put32(rdram, frame + fade_frame::kRa, U32(ctx->r31));
    const uint32_t target = on == 0 ? 0 : step == 0 ? 128 : uint32_t(-128);
    for (uint32_t i = 0; i < 3; ++i) put32(rdram, frame + fade_frame::kTargets + 4 * i, target);
    args(ctx, frame + fade_frame::kTargets, step);
    GAME_CALL(800F03A0);
    ctx->r31 = S32(u32(rdram, sp(ctx) + fade_frame::kRa));
    GAME_TAIL_CALL(800F053C);
}

// The colour fade's last step as an entry of its own: sp += 56, then the
// empty routine.
GAME_FUNC(ovl_a, 800F053C, 0x4) {
    pop_frame(ctx, fade_frame::kSize);
    GAME_TAIL_CALL(800F0540);
}

GAME_FUNC(ovl_a, 800F0540, 0x8) {}

// G_DL of two fixed lists at cell a0 (the first scene calls these); the
// addresses stay kseg0, which the renderer masks.
GAME_FUNC(ovl_a, 800ED2F8, 0x28) { ListCell{rdram, U32(ctx->r4)}.put(kDl, 0x801060B0); }
GAME_FUNC(ovl_a, 800ED320, 0x28) { ListCell{rdram, U32(ctx->r4)}.put(kDl, kBillboardEnd); }

// ==== Mesh display lists =================================================================

// The 13 commands of a mesh's texture (cell a0, mesh record a1, texels a2,
// palette a3): 8-bit (flag bit 15) or 4-bit colour indices.
GAME_FUNC(ovl_a, 800EC0F0, 0x474) {
    ListCell out{rdram, U32(ctx->r4)};
    const uint32_t rec = U32(ctx->r5);
    const bool eight_bit = (u16(rdram, rec + mesh::kFlags) & 0x8000) != 0;
    const uint32_t wrap = wrap_bits(u8(rdram, rec + 0x10), u8(rdram, rec + 0x12), u8(rdram, rec + 0x11),
                                    u8(rdram, rec + 0x13));
    colour_index_load(out, eight_bit, int32_t(u16(rdram, rec + 0x0C)), int32_t(u16(rdram, rec + 0x0E)),
                      U32(ctx->r6), U32(ctx->r7), wrap);
}

// Texture set-up of mesh record a1 at cell a0: its texel image and palette
// from the model's texture files (the palette after it when the model has
// 12-image files and the save data asks for the second palette).
GAME_FUNC(ovl_a, 800EC564, 0x1D8) {
    const uint32_t cell = U32(ctx->r4), rec = U32(ctx->r5);
    uint32_t palette_number = u16(rdram, rec + mesh::kPalette);
    if (u8(rdram, u32(rdram, kModelHeader) + 5) != 0 && u8(rdram, kPaletteChoice) == 1) ++palette_number;
    const uint32_t texels = model_image(rdram, ctx, u8(rdram, rec + mesh::kImage)) + 8;
    const uint32_t palette = model_image(rdram, ctx, palette_number);
    args(ctx, cell, rec, texels, palette);
    GAME_CALL(800EC0F0);
}

// A mesh's commands at cell a0 (record a1, first vertex a2): the texture
// set-up unless flag bit 8 says none, then vertex batches and triangles,
// two to a G_TRI2 while they share a batch. No G_ENDDL.
GAME_FUNC(ovl_a, 800EC73C, 0x2F0) {
    const uint32_t cell = U32(ctx->r4), rec = U32(ctx->r5), first_vertex = U32(ctx->r6);
    if ((u16(rdram, rec + mesh::kFlags) & 0x0100) == 0) {
        args(ctx, cell, rec);
        GAME_CALL(800EC564);
    }
    const uint32_t tris = table_entry(rdram, ctx, u32(rdram, kMainFile), u16(rdram, rec + mesh::kTriangleData));
    const uint32_t count = u16(rdram, rec + mesh::kTriangles);
    ListCell out{rdram, cell};
    uint32_t i = 0, k = 0, loaded = 0;
    const auto batch_start = [&](uint32_t b) { return uint32_t(u8(rdram, rec + mesh::kBatches + 2 * b + 1)); };
    while (i < count) {
        if (i == batch_start(k)) {
            const uint32_t n = u8(rdram, rec + mesh::kBatches + 2 * k);
            ctx->r4 = S32(first_vertex + 16 * loaded);
            GAME_OS_CALL(osVirtualToPhysical_zarnet);
            out.put(kVtx | n << 12 | (n & 0x7F) << 1, U32(ctx->r2));
            loaded += n;
            ++k;
        }
        if (i + 1 < count && i + 1 != batch_start(k)) {
            out.put(kTri2 | tri_bytes(triangle(rdram, tris + 4 * i)), tri_bytes(triangle(rdram, tris + 4 * i + 4)));
            i += 2;
        } else {
            const auto p = triangle(rdram, tris + 4 * i);
            out.put(kTri1 | (p[0] & 0x7F) << 17 | (p[1] & 0x7F) << 9 | (2 * p[2] & 0xFF), 0);
            i += 1;
        }
    }
}

// The loader's entry for every mesh (a0 cell, a1 record, a2 first vertex).
// A first vertex whose flag halfword has the high byte 0xD7 marks a mesh
// whose images (n = its low byte, palette n - 1) and item list sit in model
// block 2; the record is built with them and set back afterwards.
GAME_STATIC_FUNC(ovl_a, 7, 800EE880, 0x4FC) {
    const uint32_t rec = U32(ctx->r5);
    const uint16_t flag = u16(rdram, U32(ctx->r6) + 6);
    if ((flag >> 8) != kGoalMarker) {
        GAME_TAIL_CALL(800EC73C);
    }
    const uint32_t n = flag & 0xFF;
    const uint32_t block2 = u32(rdram, kTextureBlocks + 8);
    put32(rdram, kItemList, block2 + 0x2590);
    put32(rdram, kTextureBlocks + 12, block2 + 0x10A0);
    put32(rdram, rec + mesh::kFlags, n << 16 | (n - 1));
    GAME_CALL(800EC73C);
    put32(rdram, rec + mesh::kFlags, 0x00010000);
    put32(rdram, kTextureBlocks + 12, 0);
}

// ==== Backdrop set-up ==========================================================================

// Backdrop set-up (a0 model node, a1 stage node): node tree, buffers, the 64
// part entries hidden with identity matrices, the neutral state and no
// model; then the draw nodes and object entries. v0 = the end of the parts.
GAME_FUNC(ovl_a, 800EED7C, 0x2C4) {
    const uint32_t model = U32(ctx->r4), stage = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, 0x50);
    const uint32_t identity = frame + 0x10;
    const uint32_t first = model + kNodeSize;
    init_node(rdram, ctx, stage, 6);
    init_node(rdram, ctx, model, 6);
    put32(rdram, stage + 4, model);
    put32(rdram, model, stage);
    put32(rdram, model + 4, first);
    put32(rdram, kPartList, first);
    position_matrix(rdram, ctx, identity, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f);

    heap_block(rdram, ctx, kVertexBytes, kVertexBuffer);
    heap_block(rdram, ctx, kMeshListBytes, kMeshLists);
    heap_block(rdram, ctx, 2 * kHalfBytes, kFrameBlock);
    heap_block(rdram, ctx, kObjectBlockBytes, kObjectBlock);

    const uint32_t header = kModelTable + 28 * uint32_t(s32(rdram, kShownModel));
    put32(rdram, kModelHeader, header);
    put32(rdram, kItemList, u32(rdram, header + 0x0C));
    put32(rdram, kToggle, 0);

    for (uint32_t k = 0; k < kParts; ++k) {
        const uint32_t n = first + kNodeSize * k;
        init_node(rdram, ctx, n, 6);
        put32(rdram, n + 0x0C, kVertexTemplate);
        put32(rdram, n + 0x10, kNodeList);
        attach(rdram, ctx, n, 1);
        put32(rdram, n, model);
        put32(rdram, n + 8, n + kNodeSize);
        hide(rdram, n);
        for (uint32_t i = 0; i < 64; i += 4) put32(rdram, n + 0x1C + i, u32(rdram, identity + i));
    }

    put32(rdram, kIntensity, 255);
    for (uint32_t i = 0; i < 4; ++i) put16(rdram, kColour + 2 * i, 128);
    for (uint32_t i = 0; i < 7; ++i) putf(rdram, kModelPosition + 4 * i, 0.0f);
    put32(rdram, kPhase, 0);
    put32(rdram, kTransitionMode, 0);
    put32(rdram, kRequestedModel, 0xFFFFFFFF);
    put32(rdram, kShownModel, 0xFFFFFFFF);
    put32(rdram, kLoadedModel, 0xFFFFFFFF);
    for (uint32_t i = 0; i <= 8; ++i) put32(rdram, kTextureBlocks + 4 * i, 0);
    put32(rdram, kTrackTicks, 0);
    put32(rdram, kTrackPosition, 0);
    put32(rdram, kTrack, 0);

    const uint32_t end = first + kNodeSize * kParts;
    args(ctx, model, end);
    GAME_CALL(800EB510);
    pop_frame(ctx, 0x50);
    ctx->r2 = S32(end);
}

// Draw nodes and object entries (a0 the model node): the three draw nodes
// and the 64 hidden, free objects in one sibling chain under the model node,
// each object's two lists (primitive colour, its spinning quad, the object
// list), and the four quads from the vertex template.
GAME_FUNC(ovl_a, 800EB510, 0x2D8) {
    const uint32_t parent = U32(ctx->r4);
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t n = kDrawNodes + kNodeSize * i;
        init_node(rdram, ctx, n, i == 2 ? 6 : 0);
        put32(rdram, n + 0x0C, kVertexTemplate);
        put32(rdram, n + 0x10, kNodeList);
        const uint32_t slot = attach(rdram, ctx, n, 1);
        putf(rdram, slot + 0x24, i == 1 ? -32767.0f : 32767.0f);
        put32(rdram, n, parent);
        if (i < 2) put32(rdram, n + 8, n + kNodeSize);
    }
    for (uint32_t k = 0; k < kObjects; ++k) {
        const uint32_t e = object(rdram, k);
        init_node(rdram, ctx, e, 6);
        put32(rdram, e + 0x0C, kVertexTemplate);
        put32(rdram, e + 0x10, kNodeList);
        const uint32_t slot = attach(rdram, ctx, e, 1);
        hide(rdram, e);
        put32(rdram, e, parent);
        put32(rdram, e + 8, k < kObjects - 1 ? e + kObjectSize : kDrawNodes);
        putf(rdram, slot + 0x24, -256.0f);
        for (uint32_t toggle = 0; toggle < 2; ++toggle) {
            game_code::drawing::Writer out{rdram, e + obj::kList + 64 * toggle};
            out.put(kPipeSync, 0);
            out.put(kPrimColor, 0);
            out.put(kVtx | 0x4008, ((k & 2) ? kBackwardQuads : kForwardQuads) + 64 * toggle);
            out.put(kDl, physical(kObjectDrawList));
            out.put(kEndDl, 0);
        }
        put16(rdram, e + obj::kAge, 0xFFFF);
        put16(rdram, e + obj::kRise, 0);
        put16(rdram, e + obj::kAgeStep, 0);
        put16(rdram, e + obj::kHeight6, 0);
    }
    for (uint32_t quad : {kForwardQuads, kForwardQuads + 64, kBackwardQuads, kBackwardQuads + 64}) {
        args(ctx, kVertexTemplate, quad, 64);
        GAME_CALL(80032220);
    }
}

// ==== Model load ==================================================================================

// Loads model a0: its texture files and main file, the meshes, the parts.
// v0 = -1 when done (also for ids 11 and up, which load nothing; id 11 still
// selects its header), 0 when the heap had no block for a file (tried again
// later; files already loaded stay).
GAME_FUNC(ovl_a, 800EE63C, 0x1E4) {
    const int32_t id = int32_t(U32(ctx->r4));
    const uint32_t frame = push_frame(ctx, load_frame::kSize);
    put32(rdram, frame + load_frame::kS0, U32(ctx->r16));
    put32(rdram, frame + load_frame::kS0 + 4, U32(ctx->r17));
    put32(rdram, frame + load_frame::kRa, U32(ctx->r31));
    if (id >= 12) return load_epilogue(rdram, ctx, -1);
    const uint32_t header = kModelTable + 28 * uint32_t(id);
    put32(rdram, kModelHeader, header);
    put32(rdram, kItemList, u32(rdram, header + 0x0C));
    if (id == 11) return load_epilogue(rdram, ctx, -1);

    put32(rdram, kLoopStop, 1);
    GAME_CALL(80003330);
    const uint32_t files = u8(rdram, header + 4);
    for (uint32_t s = 0; s < files && s < kMaxTextureFiles; ++s) {
        if (u32(rdram, kTextureBlocks + 4 * s) != 0) continue;
        if (!load_file(rdram, ctx, u16(rdram, header + 2) + s, kTextureBlocks + 4 * s)) {
            return load_epilogue(rdram, ctx, 0);
        }
    }
    for (uint32_t s = files; s < kMaxTextureFiles; ++s) put32(rdram, kTextureBlocks + 4 * s, 0);
    if (u32(rdram, kMainFile) == 0 && !load_file(rdram, ctx, u16(rdram, header), kMainFile)) {
        return load_epilogue(rdram, ctx, 0);
    }

    put32(rdram, kVertexCursor, u32(rdram, kVertexBuffer));
    put32(rdram, kMeshCursor, u32(rdram, kMeshLists));
    ctx->r16 = 0;
    ctx->r17 = S32(header);
    GAME_TAIL_CALL(800EE820);
}

// Head of the model load's mesh loop (s0 = mesh m, s1 = header): the meshes
// from m on, then the rest of the load. A mesh that does not fit ends the
// meshes; its slot and those after it call an empty list.
GAME_FUNC(ovl_a, 800EE820, 0x60) {
    const uint32_t header = U32(ctx->r17);
    const uint32_t count = u16(rdram, header + 6);
    for (uint32_t m = U32(ctx->r16); m < count; ctx->r16 = S32(++m)) {
        if (!add_mesh(rdram, ctx, header, m)) {
            leave_meshes(rdram, header, m, count);
            break;
        }
    }
    finish_load(rdram, ctx);
}

// Links the parts of the current items as a flat list of children of the
// model node (the first part's parent).
GAME_FUNC(ovl_a, 800ED1E8, 0x110) {
    const uint32_t parent = u32(rdram, part(rdram, 0));
    const uint32_t n = item_count(rdram);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t p = part(rdram, k);
        put32(rdram, p, parent);
        put32(rdram, p + 4, 0);
        put32(rdram, p + 8, k + 1 < n ? part(rdram, k + 1) : 0);
    }
}

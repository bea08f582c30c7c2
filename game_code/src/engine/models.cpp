// Model files into what the geometry processor reads: console vertices and
// the TRI1/TRI2 geometry lists; draw pools; draw records and mesh records
// loaded from model files, their untextured material list and release; whole
// models with their model display list.
//
// A model load whose heap block or pool hand-out fails leaves the record
// unloaded (loaded flag and counts 0, no buffers) and says so once, instead
// of writing the vertices and lists at address 0.
#include "draw_records.hpp"
#include "game_code/game_functions.h"
#include "heap_exhausted.hpp"
#include "scene_access.hpp"
#include "zarnet/cartridge.hpp"

GAME_DECL(80000898); // heap allocate
GAME_DECL(80003E88); // load a numbered ROM file
GAME_DECL(8000BA54); // geometry list of a draw record
GAME_DECL(8000BBD0); // geometry list of a mesh record
GAME_DECL(8000BD4C); // console vertices
GAME_DECL(8000BF3C); // load a draw record
GAME_DECL(8000C648); // texture and palette through the texture list
GAME_DECL(8000C824); // drop a record's texture-list references
GAME_DECL(8000E674); // textured material list
GAME_DECL(8000F0F4); // untextured material list
GAME_DECL(8000FEB0); // release a draw record
GAME_DECL(800109CC); // hand out vertices
GAME_DECL(80010A34); // hand out commands

using namespace game_code::scene_access;
using game_code::draw_records::release_buffers;

namespace {

uint32_t allocate(uint8_t* rdram, zarnet_context* ctx, uint32_t bytes) {
    args(ctx, bytes);
    GAME_CALL(80000898);
    return U32(ctx->r2);
}

void release(uint8_t* rdram, zarnet_context* ctx, uint32_t block) {
    args(ctx, block);
    GAME_CALL(80000A00);
}

uint32_t hand_out(uint8_t* rdram, zarnet_context* ctx, bool vertices, uint32_t pool, uint32_t count) {
    args(ctx, pool, count);
    if (vertices) {
        GAME_CALL(800109CC);
    } else {
        GAME_CALL(80010A34);
    }
    return U32(ctx->r2);
}

// The three indices of triangle t of the file at `buffer`, doubled, as the
// low three bytes of a TRI command word.
uint32_t triangle(const uint8_t* rdram, uint32_t triangles, uint32_t t) {
    const uint32_t at = triangles + 3 * t;
    return ((2u * u8(rdram, at)) & 0xFF) << 16 | ((2u * u8(rdram, at + 1)) & 0xFF) << 8 | ((2u * u8(rdram, at + 2)) & 0xFF);
}

// Geometry list at `list` for the record's counts (+0x01 triangles, +0x02
// vertices) from the model file at `buffer`.
void write_geometry(uint8_t* rdram, uint32_t list, uint32_t record, uint32_t buffer) {
    const int32_t t = s8(rdram, record + kRecordTriangles);
    const int32_t v = s8(rdram, record + kRecordVertexCount);
    const uint32_t triangles = buffer + 8 + 8 * uint32_t(v);
    ListWriter out{rdram, list};
    out(0xD9FFF9FF, 0x00000000);
    out(0xD9FFFFFF, 0x00000400);
    int32_t m = 0;
    for (; 2 * m + 1 < t; ++m) {
        out(0x06000000u | triangle(rdram, triangles, uint32_t(2 * m)), triangle(rdram, triangles, uint32_t(2 * m + 1)));
    }
    if (t & 1) out(0x05000000u | triangle(rdram, triangles, uint32_t(t - 1)), 0);
    out(0xE7000000, 0);
    out(0xDF000000, 0);
}

// The loaded flag and counts cleared: nothing of the record is drawn.
void leave_unloaded(uint8_t* rdram, uint32_t record, uint32_t file) {
    static bool said = false;
    for (uint32_t off : {kRecordLoaded, kRecordTriangles, kRecordVertexCount, kRecordThirdCount, kRecordSecondCount}) {
        put8(rdram, record + off, 0);
    }
    say_once(said,
             "model file %u has no room for its vertices and display lists (the game heap or its draw pool is full); "
             "it is not drawn",
             file);
}

bool tint(const uint8_t* rdram) { return u16(rdram, kTintFlag) != 0; }

} // namespace

// ==== Vertices and geometry lists ========================================================

// a0 vertex array, a1 model file: the file's 8-byte vertices as console
// vertices (positions scaled and offset, texture coordinates in 1/32 texel
// with a quarter-texel offset, colours or mid-grey, alpha 0xFF).
GAME_FUNC(main_1050, 8000BD4C, 0x16C) {
    const uint32_t out = U32(ctx->r4), b = U32(ctx->r5);
    const uint8_t head = u8(rdram, b);
    const int32_t k = (head & 0x7F) + 1;
    const int32_t offset[3] = {16 * s8(rdram, b + 4), 16 * s8(rdram, b + 5), 16 * s8(rdram, b + 6)};
    const uint32_t ss = u8(rdram, b + 7) & 0xF0;
    const uint32_t ts = (u8(rdram, b + 7) & 0x0F) * 16;
    const uint32_t count = u8(rdram, b + 1) & 0x7F;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t p = b + 8 + 8 * i, w = out + kVertexSize * i;
        for (uint32_t c = 0; c < 3; ++c) put16(rdram, w + 2 * c, uint16_t(k * (offset[c] + s8(rdram, p + c))));
        put16(rdram, w + 6, 0);
        if ((head & 0x80) == 0) {
            put16(rdram, w + 8, uint16_t(((u8(rdram, p + 3) + ss) << 5) | 8));
            put16(rdram, w + 10, uint16_t(((u8(rdram, p + 4) + ts) << 5) | 8));
            for (uint32_t c = 0; c < 3; ++c) put8(rdram, w + 12 + c, u8(rdram, p + 5 + c));
        } else {
            const uint32_t s = uint32_t(u8(rdram, p + 4)) << 8 | u8(rdram, p + 5);
            const uint32_t t = uint32_t(u8(rdram, p + 6)) << 8 | u8(rdram, p + 7);
            put16(rdram, w + 8, uint16_t((s << 5) | 8));
            put16(rdram, w + 10, uint16_t((t << 5) | 8));
            for (uint32_t c = 0; c < 3; ++c) put8(rdram, w + 12 + c, 0x7F);
        }
        put8(rdram, w + 15, 0xFF);
    }
}

// a0 draw record, a1 model file: the geometry list at the record's +0x1C.
GAME_FUNC(main_1050, 8000BA54, 0x17C) {
    const uint32_t record = U32(ctx->r4);
    write_geometry(rdram, u32(rdram, record + kRecordGeometry), record, U32(ctx->r5));
}

// a0 mesh record, a1 model file: the geometry list at the record's +0x08.
GAME_FUNC(main_1050, 8000BBD0, 0x17C) {
    const uint32_t record = U32(ctx->r4);
    write_geometry(rdram, u32(rdram, record + kMeshGeometry), record, U32(ctx->r5));
}

// v0 = the number of entries of the texture list.
GAME_FUNC(main_1050, 8000BA30, 0x24) {
    uint32_t n = 0;
    for (uint32_t e = u32(rdram, kTextureListHead); e != 0; e = u32(rdram, e)) ++n;
    ctx->r2 = S32(n);
}

// ==== Draw pools ========================================================================

namespace {

// a0 pool or 0, a1 count: a heap block without a pool; otherwise the next
// units of the area, or 0 when they do not fit (the counter is raised anyway,
// so later requests of the same frame fail too).
void pool_hand_out(uint8_t* rdram, zarnet_context* ctx, uint32_t area, uint32_t unit) {
    const uint32_t pool = U32(ctx->r4), count = U32(ctx->r5) & 0xFFFF;
    if (pool == 0) {
        args(ctx, count * unit);
        GAME_CALL(80000898);
        return;
    }
    const uint32_t old = u16(rdram, pool + area + 6);
    const uint32_t now = (old + count) & 0xFFFF;
    put16(rdram, pool + area + 6, uint16_t(now));
    ctx->r2 = now <= u16(rdram, pool + area + 4) ? S32(u32(rdram, pool + area) + old * unit) : 0;
}

} // namespace

GAME_FUNC(main_1050, 800109CC, 0x68) { pool_hand_out(rdram, ctx, kPoolVertices, kVertexSize); }

GAME_FUNC(main_1050, 80010A34, 0x68) { pool_hand_out(rdram, ctx, kPoolCommands, 8); }

// a0 pool, a1 vertex capacity, a2 command capacity: both areas made anew. An
// area the heap cannot supply gets capacity 0, so the pool hands out nothing
// from it rather than addresses near 0.
GAME_FUNC(main_1050, 800108E8, 0x90) {
    static bool said = false;
    const uint32_t pool = U32(ctx->r4);
    const uint32_t capacity[2] = {U32(ctx->r5) & 0xFFFF, U32(ctx->r6) & 0xFFFF};
    const uint32_t area[2] = {kPoolVertices, kPoolCommands};
    const uint32_t unit[2] = {kVertexSize, 8};
    for (int i = 0; i < 2; ++i) {
        const uint32_t old = u32(rdram, pool + area[i]);
        if (old != 0) release(rdram, ctx, old);
        put16(rdram, pool + area[i] + 6, 0);
        const uint32_t block = allocate(rdram, ctx, capacity[i] * unit[i]);
        put16(rdram, pool + area[i] + 4, uint16_t(block != 0 ? capacity[i] : 0));
        put32(rdram, pool + area[i], block);
        if (block == 0) say_once(said, "a draw pool got no block of %u bytes from the game heap; it stays empty",
                                 capacity[i] * unit[i]);
    }
}

// Both handed-out counters back to 0.
GAME_FUNC(main_1050, 80010978, 0xC) {
    put16(rdram, U32(ctx->r4) + kPoolVerticesOut, 0);
    put16(rdram, U32(ctx->r4) + kPoolCommandsOut, 0);
}

// Frees both areas; pointers, capacities and counters cleared.
GAME_FUNC(main_1050, 80010984, 0x48) {
    const uint32_t pool = U32(ctx->r4);
    for (uint32_t area : {kPoolVertices, kPoolCommands}) {
        const uint32_t block = u32(rdram, pool + area);
        if (block != 0) release(rdram, ctx, block);
        put32(rdram, pool + area, 0);
        put16(rdram, pool + area + 4, 0);
        put16(rdram, pool + area + 6, 0);
    }
}

// ==== Draw records ===============================================================================

// Clears the record's flag and counts, texture size and buffer words; +0x30
// (the pool) is kept.
GAME_FUNC(main_1050, 8000C0D8, 0x4C) {
    const uint32_t record = U32(ctx->r4);
    for (uint32_t off = 0; off <= kRecordFlag; ++off) put8(rdram, record + off, 0);
    put16(rdram, record + 0x08, 0);
    put16(rdram, record + 0x0A, 0);
    for (uint32_t off = 0x0C; off < kRecordPool; off += 4) put32(rdram, record + off, 0);
}

// a0 record, a1 vertices, a2 triangles, a3 material commands (signed
// halfwords): one heap block for the vertex array, the material list and a
// geometry list of (triangles / 2) + 5 commands. Its callers write the
// buffers at once, so a heap that cannot supply it ends the game.
GAME_FUNC(main_1050, 8000BEB8, 0x84) {
    const uint32_t record = U32(ctx->r4);
    const int32_t vertices = int16_t(U32(ctx->r5));
    const int32_t triangles = int16_t(U32(ctx->r6));
    const int32_t material = int16_t(U32(ctx->r7));
    const uint32_t size = uint32_t(16 * vertices + 8 * (triangles / 2) + 8 * material + 40);
    const uint32_t block = allocate(rdram, ctx, size);
    if (block == 0) GAME_HEAP_EXHAUSTED(size);
    put32(rdram, record + kRecordBlock, block);
    put32(rdram, record + kRecordVertices, block);
    const uint32_t list = block + uint32_t(16 * vertices);
    put32(rdram, record + kRecordMaterial, list);
    put32(rdram, record + kRecordGeometry, list + uint32_t(8 * material));
}

namespace {

constexpr uint32_t kLoadFrame = 0x30;
constexpr uint32_t kLoadDescription = 0x10; // the ROM file's 16-byte description
constexpr uint32_t kLoadRa = 0x2C;

// Model file `file` into the model buffer; the caller's frame is open.
void load_model_file(uint8_t* rdram, zarnet_context* ctx, uint32_t file) {
    args(ctx, sp(ctx) + kLoadDescription, file, kModelBuffer);
    GAME_CALL(80003E88);
}

} // namespace

// a0 record (its pool at +0x30 set), a1 model file number: loads the file
// and builds the record's vertices, geometry list and untextured material
// list, in one heap block or from the pool.
GAME_FUNC(main_1050, 8000BF3C, 0x19C) {
    const uint32_t record = U32(ctx->r4);
    const uint32_t file = U32(ctx->r5) & 0xFFFF;
    const uint32_t frame = push_frame(ctx, kLoadFrame);
    put32(rdram, frame + kLoadRa, U32(ctx->r31));
    load_model_file(rdram, ctx, file);

    const uint8_t vertex_byte = u8(rdram, kModelBuffer + 1);
    put8(rdram, record + kRecordFlag, vertex_byte & 0x80);
    put8(rdram, kModelBuffer + 1, vertex_byte & 0x7F);
    put8(rdram, record + kRecordLoaded, 1);
    put8(rdram, record + kRecordVertexCount, vertex_byte & 0x7F);
    put8(rdram, record + kRecordTriangles, u8(rdram, kModelBuffer + 2));
    put8(rdram, record + kRecordThirdCount, u8(rdram, kModelBuffer + 3) >> 4);
    put8(rdram, record + kRecordSecondCount, u8(rdram, kModelBuffer + 3) & 0x0F);

    const int32_t v = s8(rdram, record + kRecordVertexCount);
    const int32_t t = s8(rdram, record + kRecordTriangles);
    const uint32_t pool = u32(rdram, record + kRecordPool);
    bool stored = true;
    if (pool == 0 && v > 0 && t > 0) {
        const uint32_t block = allocate(rdram, ctx, uint32_t(v * 16 + (t & 0x7E) * 4 + 232));
        if (block != 0) {
            put32(rdram, record + kRecordBlock, block);
            put32(rdram, record + kRecordVertices, block);
            put32(rdram, record + kRecordMaterial, block + uint32_t(v * 16));
            put32(rdram, record + kRecordGeometry, block + uint32_t(v * 16) + 8 * kMaterialCommands);
        }
        stored = block != 0;
    } else {
        // Separate hand-outs; without a pool each is a heap block of its own.
        uint32_t taken[3] = {0, 0, 0};
        if (v > 0) taken[0] = hand_out(rdram, ctx, true, pool, uint32_t(v));
        if (t > 0) {
            taken[1] = hand_out(rdram, ctx, false, pool, uint32_t((t >> 1) + 5));
            taken[2] = hand_out(rdram, ctx, false, pool, kMaterialCommands);
        }
        stored = (v <= 0 || taken[0] != 0) && (t <= 0 || (taken[1] != 0 && taken[2] != 0));
        if (stored) {
            if (v > 0) put32(rdram, record + kRecordVertices, taken[0]);
            if (t > 0) {
                put32(rdram, record + kRecordGeometry, taken[1]);
                put32(rdram, record + kRecordMaterial, taken[2]);
            }
        } else if (pool == 0) {
            for (uint32_t block : taken) {
                if (block != 0) release(rdram, ctx, block);
            }
        }
    }
    if (!stored) {
        leave_unloaded(rdram, record, file);
    } else {
        if (v > 0) {
            args(ctx, u32(rdram, record + kRecordVertices), kModelBuffer);
            GAME_CALL(8000BD4C);
        }
        if (t > 0) {
            args(ctx, record, kModelBuffer);
            GAME_CALL(8000BA54);
            args(ctx, record);
            GAME_CALL(8000F0F4);
        }
    }
    ctx->r31 = S32(u32(rdram, frame + kLoadRa));
    pop_frame(ctx, kLoadFrame);
}

// The untextured material list at +0x18: a cull test for up to eight loaded
// vertices, render mode, combiner and cycle type (two-cycle tinting while the
// tint flag is set), then the geometry list (or the end).
GAME_FUNC(main_1050, 8000F0F4, 0x138) {
    const uint32_t record = U32(ctx->r4);
    const bool tinted = tint(rdram);
    ListWriter out{rdram, u32(rdram, record + kRecordMaterial)};
    const int32_t v = s8(rdram, record + kRecordVertexCount);
    const int32_t first = s8(rdram, record + kRecordFirstVertex);
    if (u32(rdram, record + kRecordVertices) != 0 && v <= 8) {
        out(0x03000000u | ((uint32_t(first) & 0x7FFF) << 1), uint32_t((v + first) * 2) & 0xFFFF);
    }
    out(0xE200001C, 0x0F0A4000);
    if (tinted) {
        out(0xFC45FEA3, 0xF00FF83F);
    } else {
        out(0xFC45FE8B, 0xFFFFF9FC);
    }
    out(0xE3000A01, tinted ? 0x00100000 : 0);
    const uint32_t geometry = u32(rdram, record + kRecordGeometry);
    if (geometry != 0) {
        out(0xDE010000, geometry - 0x80000000u);
    } else {
        out(0xDF000000, 0);
    }
}

// Releases a loaded record: its buffers freed (pooled ones only forgotten).
GAME_FUNC(main_1050, 8000FEB0, 0xEC) {
    const uint32_t record = U32(ctx->r4);
    if (u8(rdram, record + kRecordLoaded) == 0) return;
    put8(rdram, record + kRecordLoaded, 0);
    release_buffers(rdram, ctx, record);
}

// ==== Models ==================================================================================

// a0 record array (52 bytes apart), a1 model file numbers and a2 texture file
// numbers (halfword arrays, 0 = no texture), a3 part count: loads every part,
// textures the parts that have a texture number (texels from file t, palette
// from t + 1) and returns in v0 a model display list that draws those parts.
// When the heap has no block for that list nothing is loaded and v0 = 0.
GAME_FUNC(main_1050, 80010190, 0x268) {
    static bool said = false;
    const uint32_t records = U32(ctx->r4), files = U32(ctx->r5), textures = U32(ctx->r6);
    const int32_t parts = int16_t(U32(ctx->r7));
    const uint32_t size = uint32_t(16 * parts + 64);
    const uint32_t list = allocate(rdram, ctx, size);
    if (list == 0) {
        say_once(said, "a model of %d parts gets no %u-byte display list from the game heap; it is not loaded", parts,
                 size);
        ctx->r2 = 0;
        return;
    }
    for (int32_t i = 0; i < parts; ++i) {
        const uint32_t record = records + kRecordSize * uint32_t(i);
        args(ctx, record, u16(rdram, files + 2 * uint32_t(i)));
        GAME_CALL(8000BF3C);
        const uint32_t texture = u16(rdram, textures + 2 * uint32_t(i));
        if (texture != 0 && u8(rdram, record + kRecordLoaded) != 0) {
            args(ctx, record, texture, texture + 1);
            GAME_CALL(8000C648);
            args(ctx, record, 1);
            GAME_CALL(8000E674);
        }
    }
    const bool tinted = tint(rdram);
    ListWriter out{rdram, list};
    out(0xE200001C, 0x0F0A7008);
    if (tinted) {
        out(0xFC15FEA3, 0xF00FF23F);
    } else {
        out(0xFC15FE2B, 0xFFFFF3F9);
    }
    out(0xE3000A01, tinted ? 0x00100000 : 0);
    for (int32_t i = 0; i < parts; ++i) {
        const uint32_t record = records + kRecordSize * uint32_t(i);
        if (u16(rdram, textures + 2 * uint32_t(i)) == 0 || s8(rdram, record + kRecordTriangles) <= 0) continue;
        const uint32_t vertices = u32(rdram, record + kRecordVertices);
        if (vertices != 0) {
            const uint32_t v = uint32_t(s8(rdram, record + kRecordVertexCount));
            const uint32_t first = uint32_t(s8(rdram, record + kRecordFirstVertex));
            args(ctx, vertices);
            GAME_OS_CALL(osVirtualToPhysical_zarnet);
            out(0x01000000u | (v & 0xFF) << 12 | ((v + first) & 0x7F) * 2, U32(ctx->r2));
        }
        const uint32_t material = u32(rdram, record + kRecordMaterial);
        const uint32_t geometry = u32(rdram, record + kRecordGeometry);
        if (material != 0) {
            out(0xDE000000, material - 0x80000000u);
        } else if (geometry != 0) {
            out(0xDE000000, geometry - 0x80000000u);
        }
    }
    out(0xDF000000, 0);
    ctx->r2 = S32(list);
}

// a0 record array, a1 model display list, a2 part count: each part's
// texture-list references dropped and the part released, then the list freed.
GAME_FUNC(main_1050, 800103F8, 0x278) {
    const uint32_t records = U32(ctx->r4), list = U32(ctx->r5);
    const int32_t parts = int16_t(U32(ctx->r6));
    for (int32_t i = 0; i < parts; ++i) {
        const uint32_t record = records + kRecordSize * uint32_t(i);
        args(ctx, record);
        GAME_CALL(8000C824);
        args(ctx, record);
        GAME_CALL(8000FEB0);
    }
    release(rdram, ctx, list);
}

// ==== Mesh records ==============================================================================

// a0 mesh record, a1 pool or 0, a2 model file number: vertices and geometry
// list from the pool (or the heap).
GAME_FUNC(main_1050, 8000D488, 0xFC) {
    const uint32_t mesh = U32(ctx->r4), pool = U32(ctx->r5), file = U32(ctx->r6) & 0xFFFF;
    const uint32_t frame = push_frame(ctx, kLoadFrame);
    put32(rdram, frame + kLoadRa, U32(ctx->r31));
    load_model_file(rdram, ctx, file);
    const uint8_t vertex_byte = u8(rdram, kModelBuffer + 1) & 0x7F;
    put8(rdram, kModelBuffer + 1, vertex_byte);
    put8(rdram, mesh + kRecordLoaded, 1);
    put8(rdram, mesh + kRecordVertexCount, vertex_byte);
    put32(rdram, mesh + kMeshPool, pool);
    put8(rdram, mesh + kRecordTriangles, u8(rdram, kModelBuffer + 2));
    const int32_t v = s8(rdram, mesh + kRecordVertexCount);
    const int32_t t = s8(rdram, mesh + kRecordTriangles);
    const uint32_t vertices = v >= 1 ? hand_out(rdram, ctx, true, pool, uint32_t(v)) : 0;
    const uint32_t geometry = t > 0 ? hand_out(rdram, ctx, false, pool, uint32_t((t >> 1) + 5)) : 0;
    if ((v >= 1 && vertices == 0) || (t > 0 && geometry == 0)) {
        if (pool == 0) {
            for (uint32_t block : {vertices, geometry}) {
                if (block != 0) release(rdram, ctx, block);
            }
        }
        for (uint32_t off : {kRecordLoaded, kRecordTriangles, kRecordVertexCount}) put8(rdram, mesh + off, 0);
        static bool said = false;
        say_once(said, "mesh file %u has no room for its vertices and geometry list (the game heap or its draw pool "
                       "is full); it is not drawn",
                 file);
    } else {
        if (v >= 1) put32(rdram, mesh + kMeshVertices, vertices);
        if (t > 0) put32(rdram, mesh + kMeshGeometry, geometry);
        if (v > 0) {
            args(ctx, vertices, kModelBuffer);
            GAME_CALL(8000BD4C);
        }
        if (t >= 1) {
            args(ctx, mesh, kModelBuffer);
            GAME_CALL(8000BBD0);
        }
    }
    ctx->r31 = S32(u32(rdram, frame + kLoadRa));
    pop_frame(ctx, kLoadFrame);
}

// Releases a loaded mesh record; pooled buffers are only forgotten.
GAME_FUNC(main_1050, 8000D584, 0x78) {
    const uint32_t mesh = U32(ctx->r4);
    if (u8(rdram, mesh + kRecordLoaded) == 0) return;
    put8(rdram, mesh + kRecordLoaded, 0);
    const bool pooled = u32(rdram, mesh + kMeshPool) != 0;
    for (uint32_t off : {kMeshVertices, kMeshGeometry}) {
        const uint32_t block = u32(rdram, mesh + off);
        if (block == 0) continue;
        if (!pooled) release(rdram, ctx, block);
        put32(rdram, mesh + off, 0);
    }
    put32(rdram, mesh + kMeshPool, 0);
}

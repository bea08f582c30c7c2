// Scene nodes and lighting: the 4x4 product, node set-up, the slot pool and
// the slot table, slot centres, the colour tables, the vertex-lighting pass,
// the depth sort, the draw list with its culling, and the pieces of the
// hierarchy walk and of the per-frame scene update that the fan edition's
// far code enters in the middle of their loops.
//
// The update loop runs boot segment -> far code -> boot segment once per
// slot-table entry; every piece ends in a real tail call, so 600 entries
// never grow the host stack. The loop keeps s2 = the entry's index, s3 = its
// address in the slot table and f20 = the depth scale; the far code hands
// back s0 = the scene node and s1 = the slot.
//
// The pool, the slot table and the draw list hold 600 entries each; the game
// does not check that bound, so the 601st slot or table entry is refused here
// (said once) instead of being written over the tables that follow.
#include <cmath>

#include "game_code/game_functions.h"
#include "scene_access.hpp"

GAME_DECL(80002108); // 4x4 product
GAME_DECL(800019BC); // take a slot from the pool
GAME_DECL(80001A1C); // slot centres
GAME_DECL(80001E10); // lighting pass
GAME_DECL(800027F8); // append one (group, kind)
GAME_DECL(80002568); // hierarchy update of a node
GAME_DECL(800025C8);
GAME_DECL(80002614);
GAME_DECL(80030A80); // square root
GAME_DECL(80032220); // memory copy
GAME_DECL(800342E0); // identity
GAME_DECL(80034340); // float to fixed-point matrix
GAME_DECL(80034520); // normalise
GAME_DECL(80034580); // translation
GAME_DECL(800345E0); // point transform

using namespace game_code::scene_access;
using game_code::float_to_bits;

namespace {

uint32_t slot_table_entry(const uint8_t* rdram, uint32_t i) { return u32(rdram, kSlotTable + 4 * i); }

// Fixed-point matrix of set `f` of `slot` from the view matrix of `node`.
void convert_matrix(uint8_t* rdram, zarnet_context* ctx, uint32_t node, uint32_t slot, uint32_t f) {
    args(ctx, node + kNodeView, slot + kSlotMatrices + 64 * f);
    GAME_CALL(80034340);
}

// The game's point transform of (x, y, z) by the matrix at `m` into the three
// floats at `out`; the result addresses go in the stack words of the frame
// that is open.
void transform(uint8_t* rdram, zarnet_context* ctx, uint32_t m, float x, float y, float z, uint32_t out) {
    const uint32_t frame = sp(ctx);
    put32(rdram, frame + 16, out);
    put32(rdram, frame + 20, out + 4);
    put32(rdram, frame + 24, out + 8);
    args(ctx, m, float_to_bits(x), float_to_bits(y), float_to_bits(z));
    GAME_CALL(800345E0);
}

void normalise(uint8_t* rdram, zarnet_context* ctx, uint32_t v) {
    args(ctx, v, v + 4, v + 8);
    GAME_CALL(80034520);
}

} // namespace

// ==== Matrices and nodes ==========================================================

// R (a2) = A (a0) x B (a1), single precision, each element summed over k in
// order and written as soon as it is computed (R must not overlap A or B).
GAME_FUNC(main_1050, 80002108, 0x344) {
    const uint32_t a = U32(ctx->r4), b = U32(ctx->r5), r = U32(ctx->r6);
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            float sum = f32(rdram, a + 16 * i) * f32(rdram, b + 4 * j);
            for (uint32_t k = 1; k < 4; ++k) sum = sum + f32(rdram, a + 16 * i + 4 * k) * f32(rdram, b + 16 * k + 4 * j);
            putf(rdram, r + 16 * i + 4 * j, sum);
        }
    }
}

// Scene matrix = A (a2) x B (a1); a0 is not read.
GAME_FUNC(main_1050, 80001768, 0x24) {
    args(ctx, U32(ctx->r6), U32(ctx->r5), kSceneMatrix);
    GAME_CALL(80002108);
}

// a0 node, a1 draw group, a2/a3/sp+16 translation x, y, z (raw float bits):
// links and slot cleared, local matrix a translation, composed and view
// matrices identity.
GAME_FUNC(main_1050, 80001800, 0x6C) {
    const uint32_t node = U32(ctx->r4);
    const uint32_t x = U32(ctx->r6), y = U32(ctx->r7), z = u32(rdram, sp(ctx) + 16);
    for (uint32_t off = 0; off < kNodeGroup; off += 4) put32(rdram, node + off, 0);
    put8(rdram, node + kNodeGroup, uint8_t(U32(ctx->r5)));
    put8(rdram, node + kNodeSkipColours, 0);
    put8(rdram, node + kNodeColourSlot, 0);
    args(ctx, node + kNodeLocal, x, y, z);
    GAME_CALL(80034580);
    args(ctx, node + kNodeComposed);
    GAME_CALL(800342E0);
    args(ctx, node + kNodeView);
    GAME_CALL(800342E0);
}

// Registers the node's first slot (a0) in the slot table unless it is there:
// v1 = its position from 1; v0 = the slot when it was present, else 4 x the
// old count. A node without a slot (the pool was empty) registers nothing.
GAME_FUNC(main_1050, 8000186C, 0x68) {
    static bool said_full = false;
    const uint32_t slot = u32(rdram, U32(ctx->r4) + kNodeFirstSlot);
    const uint32_t count = table_count(rdram);
    for (uint32_t i = 0; i < count; ++i) {
        if (slot_table_entry(rdram, i) == slot) {
            ctx->r3 = S32(i + 1);
            ctx->r2 = S32(slot);
            return;
        }
    }
    if (slot == 0 || count >= kMaxSlots) {
        if (slot != 0) say_once(said_full, "the scene's slot table holds 600 entries; a further scene node is not drawn");
        ctx->r2 = 0;
        ctx->r3 = 0;
        return;
    }
    put32(rdram, kSlotTable + 4 * count, slot);
    put16(rdram, kSlotTableCount, uint16_t(count + 1));
    ctx->r3 = S32(count + 1);
    ctx->r2 = S32(4 * count);
}

// a0 node, a1 vertices averaged for the centre: a first slot if the node has
// none, the count, the slot's links and display list, then the centres.
GAME_FUNC(main_1050, 800018D4, 0x60) {
    const uint32_t node = U32(ctx->r4);
    const uint8_t count = uint8_t(U32(ctx->r5));
    if (u32(rdram, node + kNodeFirstSlot) == 0) {
        GAME_CALL(800019BC);
        put32(rdram, node + kNodeFirstSlot, U32(ctx->r2));
    }
    put8(rdram, node + kNodeCentreCount, count);
    const uint32_t slot = u32(rdram, node + kNodeFirstSlot);
    if (slot != 0) {
        put32(rdram, slot + kSlotNext, 0);
        put32(rdram, slot + kSlotNode, node);
        put32(rdram, slot + kSlotDisplayList, u32(rdram, node + kNodeDisplayList));
    }
    args(ctx, node);
    GAME_CALL(80001A1C);
}

// A new slot at the end of the node's chain (the node has a first slot);
// v0 = the slot, or 0 when the pool is empty.
GAME_FUNC(main_1050, 80001934, 0x54) {
    const uint32_t node = U32(ctx->r4);
    GAME_CALL(800019BC);
    const uint32_t slot = U32(ctx->r2);
    if (slot == 0) return;
    put32(rdram, slot + kSlotNode, node);
    uint32_t last = u32(rdram, node + kNodeFirstSlot);
    while (u32(rdram, last + kSlotNext) != 0) last = u32(rdram, last + kSlotNext);
    put32(rdram, last + kSlotNext, slot);
    ctx->r2 = S32(slot);
}

// A new slot at the head of the node's chain; v0 = the slot (0: pool empty).
GAME_FUNC(main_1050, 80001988, 0x34) {
    const uint32_t node = U32(ctx->r4);
    GAME_CALL(800019BC);
    const uint32_t slot = U32(ctx->r2);
    if (slot == 0) return;
    put32(rdram, slot + kSlotNode, node);
    put32(rdram, slot + kSlotNext, u32(rdram, node + kNodeFirstSlot));
    put32(rdram, node + kNodeFirstSlot, slot);
    ctx->r2 = S32(slot);
}

// The pool's next slot with its links, depth input, vertex load and display
// list cleared; v0 = the slot, or 0 once all 600 are handed out.
GAME_FUNC(main_1050, 800019BC, 0x60) {
    static bool said = false;
    const uint32_t index = u16(rdram, kSlotsHandedOut);
    if (index >= kMaxSlots) {
        say_once(said, "the scene's 600 slots are all handed out; a further scene node is not drawn");
        ctx->r2 = 0;
        return;
    }
    put16(rdram, kSlotsHandedOut, uint16_t(index + 1));
    const uint32_t slot = work_area(rdram) + kSlotSize * index;
    for (uint32_t off : {kSlotKind, kSlotNode, kSlotNext, kSlotDepthInput, kSlotVertices, kSlotDisplayList}) {
        put32(rdram, slot + off, 0);
    }
    put16(rdram, slot + kSlotVertexCount, 0);
    put16(rdram, slot + kSlotFirstVertex, 0);
    ctx->r2 = S32(slot);
}

// Slot centres of the node's chain: the average of the first n vertices of
// each slot's node (n its byte +0x1B), scaled by the constant at 0x8004A628.
GAME_FUNC(main_1050, 80001A1C, 0xF0) {
    for (uint32_t slot = u32(rdram, U32(ctx->r4) + kNodeFirstSlot); slot != 0;
         slot = u32(rdram, slot + kSlotNext)) {
        const uint32_t node = u32(rdram, slot + kSlotNode);
        const uint32_t vertices = u32(rdram, node + kNodeVertices);
        if (vertices == 0) continue;
        const uint8_t n = u8(rdram, node + kNodeCentreCount);
        float centre[3] = {0.0f, 0.0f, 0.0f};
        if (n != 0) {
            int32_t sum[3] = {0, 0, 0};
            for (uint32_t i = 0; i < n; ++i) {
                for (uint32_t c = 0; c < 3; ++c) sum[c] += s16(rdram, vertices + kVertexSize * i + 2 * c);
            }
            // The count converts as a signed byte and is corrected from 0x80 on.
            double divisor = double(int8_t(n));
            if (int8_t(n) < 0) divisor = divisor + f64(rdram, kCentreCorrection);
            const double scale = f64(rdram, kCentreScale);
            for (uint32_t c = 0; c < 3; ++c) centre[c] = float(double(sum[c]) * scale / divisor);
        }
        for (uint32_t c = 0; c < 3; ++c) putf(rdram, slot + kSlotCentre + 4 * c, centre[c]);
    }
}

// ==== Colours and lighting ===========================================================

// Both frame records' colour tables: primitive (0, 0, 0, 0xFE) and
// environment (0xFF, 0xFF, 0xFF, 0xFF), the encoding of (0x80, 0x80, 0x80, 0xFF).
GAME_FUNC(main_1050, 80001B0C, 0xF4) {
    for (uint32_t i = 0; i < 8; ++i) {
        put32(rdram, kPrimitiveColours + 4 * i, 0x000000FE);
        put32(rdram, kEnvironmentColours + 4 * i, 0xFFFFFFFF);
    }
}

// a0 light colour slot (low byte, 0-3), a1 address of R, G, B, A: the slot's
// colours for the current frame record. A component c of 0x80 or more gives
// primitive 2c and environment 0xFF; below 0x80 primitive 255 - 2c and
// environment 0.
GAME_FUNC(main_1050, 80001C00, 0x1A4) {
    const uint32_t colour_slot = U32(ctx->r4) & 0xFF;
    if (colour_slot >= 4) return;
    const uint32_t colour = U32(ctx->r5);
    const uint32_t at = 16 * u16(rdram, kRecordIndex) + 4 * colour_slot;
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t v = u8(rdram, colour + c);
        const bool high = v >= 0x80;
        put8(rdram, kPrimitiveColours + at + c, uint8_t(high ? 2 * v : 255 - 2 * v));
        put8(rdram, kEnvironmentColours + at + c, high ? 0xFF : 0);
    }
}

// a0 root node, a1 address of the light position (3 floats), a2 strength and
// a3 ambient level (bytes): sets the light and lights the hierarchy.
GAME_FUNC(main_1050, 80001DA4, 0x6C) {
    const uint32_t position = U32(ctx->r5);
    for (uint32_t c = 0; c < 3; ++c) putf(rdram, kLightPosition + 4 * c, f32(rdram, position + 4 * c));
    putf(rdram, kLightStrength, float(U32(ctx->r6) & 0xFF));
    putf(rdram, kAmbient, float(U32(ctx->r7) & 0xFF));
    GAME_CALL(80001E10);
}

namespace {

// The lighting pass's frame: outgoing words, then P, L, O and N.
constexpr uint32_t kLightFrame = 0x70;
constexpr uint32_t kLightP = 0x20, kLightL = 0x30, kLightO = 0x40, kLightN = 0x50;
constexpr uint32_t kLightRa = 0x6C;

} // namespace

// Lighting pass from node a0 over its siblings and their descendants: every
// vertex of a lit node's slots (colour slot byte non-zero) gets the ambient
// level plus strength x (normal . direction to the light) when that is
// positive, 255 above the limit at 0x8004A630, in its alpha byte.
GAME_FUNC(main_1050, 80001E10, 0x2F8) {
    const uint32_t frame = push_frame(ctx, kLightFrame);
    put32(rdram, frame + kLightRa, U32(ctx->r31));
    for (uint32_t node = U32(ctx->r4); node != 0; node = u32(rdram, node + kNodeSibling)) {
        const uint32_t first = u32(rdram, node + kNodeFirstSlot);
        if (first != 0 && u8(rdram, node + kNodeColourSlot) != 0) {
            transform(rdram, ctx, node + kNodeComposed, f32(rdram, first + kSlotCentre),
                      f32(rdram, first + kSlotCentre + 4), f32(rdram, first + kSlotCentre + 8), frame + kLightP);
            for (uint32_t c = 0; c < 3; ++c) {
                putf(rdram, frame + kLightL + 4 * c,
                     f32(rdram, kLightPosition + 4 * c) - f32(rdram, frame + kLightP + 4 * c));
            }
            normalise(rdram, ctx, frame + kLightL);
            const float lx = f32(rdram, frame + kLightL), ly = f32(rdram, frame + kLightL + 4),
                        lz = f32(rdram, frame + kLightL + 8);
            const float strength = f32(rdram, kLightStrength), ambient = f32(rdram, kAmbient);
            const double limit = f64(rdram, kIntensityLimit);
            for (uint32_t slot = first; slot != 0; slot = u32(rdram, slot + kSlotNext)) {
                const uint32_t m = u32(rdram, slot + kSlotNode) + kNodeComposed;
                transform(rdram, ctx, m, 0.0f, 0.0f, 0.0f, frame + kLightO);
                const uint32_t vertices = u32(rdram, slot + kSlotVertices);
                const int32_t count = s16(rdram, slot + kSlotVertexCount);
                for (int32_t i = 0; i < count; ++i) {
                    const uint32_t v = vertices + kVertexSize * uint32_t(i);
                    transform(rdram, ctx, m, float(s8(rdram, v + kVertexNormal)), float(s8(rdram, v + kVertexNormal + 1)),
                              float(s8(rdram, v + kVertexNormal + 2)), frame + kLightN);
                    for (uint32_t c = 0; c < 3; ++c) {
                        const uint32_t at = frame + kLightN + 4 * c;
                        putf(rdram, at, f32(rdram, at) - f32(rdram, frame + kLightO + 4 * c));
                    }
                    normalise(rdram, ctx, frame + kLightN);
                    const float d = (f32(rdram, frame + kLightN) * lx + f32(rdram, frame + kLightN + 4) * ly) +
                                    f32(rdram, frame + kLightN + 8) * lz;
                    float intensity = ambient;
                    if (d > 0.0f) intensity = ambient + d * strength;
                    if (double(intensity) > limit) intensity = 255.0f;
                    put8(rdram, v + kVertexIntensity, uint8_t(zarnet_arith::trunc_w_s(intensity)));
                }
            }
        }
        const uint32_t child = u32(rdram, node + kNodeChild);
        if (child != 0) {
            args(ctx, child);
            GAME_CALL(80001E10);
        }
    }
    ctx->r31 = S32(u32(rdram, frame + kLightRa));
    pop_frame(ctx, kLightFrame);
}

// ==== Depth order, facing test and the draw list ========================================

// Orders the slot table by depth key, largest first: a0 (low 16 bits) non-zero
// sorts fully (equal keys keep their order), 0 makes one bubble pass.
GAME_FUNC(main_1050, 80002700, 0xF8) {
    const uint32_t n = table_count(rdram);
    auto key = [rdram](uint32_t slot) { return f32(rdram, slot + kSlotDepthKey); };
    if ((U32(ctx->r4) & 0xFFFF) != 0) {
        for (uint32_t i = 1; i < n; ++i) {
            const uint32_t entry = slot_table_entry(rdram, i);
            const float k = key(entry);
            uint32_t j = i;
            for (; j > 0 && k > key(slot_table_entry(rdram, j - 1)); --j) {
                put32(rdram, kSlotTable + 4 * j, slot_table_entry(rdram, j - 1));
            }
            put32(rdram, kSlotTable + 4 * j, entry);
        }
        return;
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const uint32_t first = slot_table_entry(rdram, i), second = slot_table_entry(rdram, i + 1);
        if (key(first) < key(second)) {
            put32(rdram, kSlotTable + 4 * i, second);
            put32(rdram, kSlotTable + 4 * i + 4, first);
        }
    }
}

// a0, a1 addresses of two points: v0 = 1 when the first's screen ratio
// x' / (z' + d) (scene matrix, d the double at 0x8004A638) is below the
// second's.
GAME_FUNC(main_1050, 8000244C, 0x11C) {
    const double d = f64(rdram, kProjectionOffset);
    auto ratio = [&](uint32_t p) {
        const float x = f32(rdram, p), y = f32(rdram, p + 4), z = f32(rdram, p + 8);
        auto m = [&](uint32_t k) { return f32(rdram, kSceneMatrix + 4 * k); };
        const float xs = ((x * m(0) + y * m(4)) + z * m(8)) + m(12);
        const float zs = ((x * m(2) + y * m(6)) + z * m(10)) + m(14);
        return xs / float(double(zs) + d);
    };
    ctx->r2 = ratio(U32(ctx->r4)) < ratio(U32(ctx->r5)) ? 1 : 0;
}

// The draw list for matrix set a0: group bytes per table entry (bit 7: only
// the matrix is converted; kind-1 groups remapped), then the entries group by
// group.
GAME_FUNC(main_1050, 80002A00, 0x184) {
    const uint32_t f = U32(ctx->r4) & 1;
    put16(rdram, kDrawListCount, 0);
    const uint32_t n = table_count(rdram);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t slot = slot_table_entry(rdram, i);
        const uint32_t node = u32(rdram, slot + kSlotNode);
        uint8_t group = u8(rdram, node + kNodeGroup);
        if (group & 0x80) {
            convert_matrix(rdram, ctx, node, slot, f);
            group = kNotDrawn;
        } else if (u32(rdram, slot + kSlotKind) == kPerspectiveKind) {
            group = u8(rdram, kGroupRemap + group);
        }
        put8(rdram, kGroupBytes + i, group);
    }
    static constexpr uint32_t kOrder[][2] = {{0, 0}, {0, 1}, {6, 0}, {3, 0}, {4, 1}, {4, 0}, {5, 1}, {5, 0}};
    for (const auto& [group, kind] : kOrder) {
        args(ctx, f, group, kind);
        GAME_CALL(800027F8);
    }
}

// a0 matrix set, a1 group, a2 kind: appends the table entries of that group
// and kind in table order. Perspective slots whose centre lies behind the
// cone (view z + 150 <= 0, or |x/z| or |y/z| above the limit at 0x8004A648)
// are dropped; kept entries get their chain's matrices converted (kind 0 also
// takes each node's display list).
GAME_FUNC(main_1050, 800027F8, 0x208) {
    const uint32_t f = U32(ctx->r4) & 1;
    const uint8_t group = uint8_t(U32(ctx->r5));
    const uint32_t kind = U32(ctx->r6);
    const uint32_t n = table_count(rdram);
    uint32_t count = u16(rdram, kDrawListCount);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t slot = slot_table_entry(rdram, i);
        if (u8(rdram, kGroupBytes + i) != group || u32(rdram, slot + kSlotKind) != kind) continue;
        put8(rdram, kGroupBytes + i, kNotDrawn);
        put32(rdram, kDrawList + 4 * count, slot);
        if (kind == kPerspectiveKind) {
            const float z = f32(rdram, slot + kSlotViewCentre + 8) + 150.0f;
            if (z <= 0.0f) continue;
            const double limit = f64(rdram, kCullLimit);
            if (double(std::fabs(f32(rdram, slot + kSlotViewCentre) / z)) > limit ||
                double(std::fabs(f32(rdram, slot + kSlotViewCentre + 4) / z)) > limit) {
                continue;
            }
            for (uint32_t s = slot; s != 0; s = u32(rdram, s + kSlotNext)) {
                convert_matrix(rdram, ctx, u32(rdram, s + kSlotNode), s, f);
            }
        } else {
            for (uint32_t s = slot; s != 0; s = u32(rdram, s + kSlotNext)) {
                const uint32_t node = u32(rdram, s + kSlotNode);
                const uint32_t list = u32(rdram, node + kNodeDisplayList);
                if (list != 0) put32(rdram, s + kSlotDisplayList, list);
                convert_matrix(rdram, ctx, node, s, f);
            }
        }
        put16(rdram, kDrawListCount, uint16_t(++count));
    }
}

// ==== Hierarchy update ========================================================================

// a0 node: the far code's hierarchy update, which opens the walk's 24-byte
// frame and continues in func_8000257C.
GAME_FUNC(main_1050, 80002568, 0x14) { GAME_TAIL_LOOKUP(work_area(rdram) - kHierarchyOffset); }

// s0 = the first node of a sibling chain, on the walk's frame: composed =
// local x parent's composed (or the local matrix for a root), the children
// through func_80002568, then the next sibling.
GAME_FUNC(main_1050, 8000257C, 0x4C) {
    for (uint32_t node = U32(ctx->r16); node != 0; node = U32(ctx->r16)) {
        const uint32_t parent = u32(rdram, node + kNodeParent);
        if (parent != 0) {
            args(ctx, node + kNodeLocal, parent + kNodeComposed, node + kNodeComposed);
            GAME_CALL(80002108);
        } else {
            args(ctx, node + kNodeLocal, node + kNodeComposed, 64);
            GAME_CALL(80032220);
        }
        const uint32_t child = u32(rdram, node + kNodeChild);
        if (child != 0) {
            args(ctx, child);
            GAME_CALL(80002568);
        }
        ctx->r16 = S32(u32(rdram, node + kNodeSibling));
    }
    GAME_TAIL_CALL(800025C8);
}

// The walk's epilogue: s0 and ra from the 24-byte frame.
GAME_FUNC(main_1050, 800025C8, 0x10) {
    const uint32_t frame = sp(ctx);
    ctx->r16 = S32(u32(rdram, frame + kWalkS0));
    ctx->r31 = S32(u32(rdram, frame + kWalkRa));
    pop_frame(ctx, kWalkFrame);
}

// ==== Per-frame scene update =====================================================================

namespace {

// After an entry: the next one through the far code's loop head, or the exit.
void next_update_entry(uint8_t* rdram, zarnet_context* ctx) {
    ctx->r18 = S32(U32(ctx->r18) + 1);
    ctx->r19 = S32(U32(ctx->r19) + 4);
    if (U32(ctx->r18) < table_count(rdram)) {
        GAME_TAIL_CALL(80002614);
    }
    GAME_TAIL_LOOKUP(work_area(rdram) - kUpdateExitOffset);
}

} // namespace

// Per-frame update of every registered slot: opens the 72-byte frame (s0-s3,
// ra, f20) and runs the far code's loop over the slot table.
GAME_FUNC(main_1050, 800025D8, 0x3C) {
    const uint32_t frame = push_frame(ctx, kUpdateFrame);
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, frame + kUpdateSaved + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, frame + kUpdateRa, U32(ctx->r31));
    putd(rdram, frame + kUpdateF20, ctx->f20.d);
    ctx->r18 = 0;
    if (table_count(rdram) != 0) {
        ctx->f20.d = f64(rdram, kDepthScale);
        ctx->r19 = S32(kSlotTable);
        GAME_TAIL_LOOKUP(work_area(rdram) - kUpdateHeadOffset);
    }
    GAME_TAIL_LOOKUP(work_area(rdram) - kUpdateExitOffset);
}

// The loop head for the entry in s2/s3.
GAME_FUNC(main_1050, 80002614, 0x14) { GAME_TAIL_LOOKUP(work_area(rdram) - kUpdateHeadOffset); }

// Back from the loop head: v0 = a flag, s0 = the node, s1 = the slot. With
// the flag set the depth key is the depth input x f20; otherwise the node's
// view matrix and the slot's view centre are brought up to date and the far
// code's middle piece follows with f4 = z^2 and f12 = y of the view centre.
GAME_FUNC(main_1050, 80002628, 0x68) {
    const uint32_t node = U32(ctx->r16), slot = U32(ctx->r17);
    if (U32(ctx->r2) != 0) {
        putf(rdram, slot + kSlotDepthKey, float(double(f32(rdram, slot + kSlotDepthInput)) * ctx->f20.d));
        [[clang::musttail]] return next_update_entry(rdram, ctx);
    }
    args(ctx, node + kNodeComposed, kSceneMatrix, node + kNodeView);
    GAME_CALL(80002108);
    transform(rdram, ctx, node + kNodeView, f32(rdram, slot + kSlotCentre), f32(rdram, slot + kSlotCentre + 4),
              f32(rdram, slot + kSlotCentre + 8), slot + kSlotViewCentre);
    const float z = f32(rdram, slot + kSlotViewCentre + 8);
    ctx->f4.fl = z * z;
    ctx->f12.fl = f32(rdram, slot + kSlotViewCentre + 4);
    GAME_TAIL_LOOKUP(work_area(rdram) - kUpdateMiddleOffset);
}

// Back from the middle piece (f0 a double, f4 and f12 singles): depth key =
// f0 x f20 + sqrt(f4 + f12).
GAME_FUNC(main_1050, 80002690, 0x64) {
    const uint32_t slot = U32(ctx->r17);
    const double scaled = ctx->f0.d * ctx->f20.d;
    ctx->f12.fl = ctx->f4.fl + ctx->f12.fl;
    GAME_CALL(80030A80);
    putf(rdram, slot + kSlotDepthKey, float(scaled + double(ctx->f0.fl)));
    [[clang::musttail]] return next_update_entry(rdram, ctx);
}

// The exit's epilogue (the far code has restored s0-s3 and ra): f20 back,
// the 72-byte frame released.
GAME_FUNC(main_1050, 800026F4, 0xC) {
    ctx->f20.d = f64(rdram, sp(ctx) + kUpdateF20);
    pop_frame(ctx, kUpdateFrame);
}

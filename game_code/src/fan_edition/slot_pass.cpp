// The far slot pass (section hack_far, first code area), which follows the
// main segment's node loop inside func_800025D8's 72-byte frame.
//
// First half: slot object 0's head scene nodes are blended vertex by vertex
// between its two bone matrices (kind 3: three nodes of 17 vertices from the
// far image's rows; kind 2: two nodes of 25 from the main segment's), and the
// draw nodes of every slot's head nodes get their depths rewritten. Second
// half: a depth clamp between scene nodes 20 and 21 of slots carrying id
// 6462, a check that eight known objects are in the node table, the pad
// depths that put four records just behind the pad objects, and the return
// through func_800026F4. The re-parenting of slot object 0's head nodes runs
// from the main segment's scene-node walk.
//
// The blend loop jumps out to func_80030D28 and the second area's position
// record for every vertex and comes back at W - 0x3BC; every step is a tail
// call. Routines that change float registers keep f0-f18 (and the float
// control word, whose rounding mode they put back) in their guest frames.
#include "far_first_area.hpp"

GAME_DECL(800025C8); // the scene-node walk's epilogue
GAME_DECL(8000257C); // the scene-node walk
GAME_DECL(800026F4); // the node loop's epilogue
GAME_DECL(80030D28); // on to the position record
GAME_DECL(80031C00); // re-link of kind-2 head nodes
GAME_DECL(80031FE8); // kind of a part id group
GAME_DECL(80384B64); // maximum search

// Fragments entered before their definition.
GAME_DECL(80365030); GAME_DECL(80365614);
GAME_DECL(8036505C); GAME_DECL(80365070); GAME_DECL(80365078); GAME_DECL(80365090);
GAME_DECL(8036509C); GAME_DECL(803650B0); GAME_DECL(803650B4); GAME_DECL(803650C0);
GAME_DECL(803650C8); GAME_DECL(803650D4); GAME_DECL(803650E0); GAME_DECL(80365618);
GAME_DECL(8036561C); GAME_DECL(80365620); GAME_DECL(80365628); GAME_DECL(80365634);
GAME_DECL(80365644); GAME_DECL(80365648); GAME_DECL(80365688); GAME_DECL(8036579C);
GAME_DECL(803657A4); GAME_DECL(803657B0); GAME_DECL(803657C0); GAME_DECL(803657D0);
GAME_DECL(803657EC); GAME_DECL(803657FC); GAME_DECL(80365808); GAME_DECL(80365814);
GAME_DECL(80365824); GAME_DECL(80365830); GAME_DECL(8036583C); GAME_DECL(8036584C);
GAME_DECL(80365858); GAME_DECL(803658F0); GAME_DECL(803658F8); GAME_DECL(803663F4);
GAME_DECL(80366458); GAME_DECL(803664C8); GAME_DECL(80366AF0); GAME_DECL(80366B1C);
GAME_DECL(80366B2C); GAME_DECL(80366B3C); GAME_DECL(80366B44); GAME_DECL(80366B50);
GAME_DECL(80366B60); GAME_DECL(80366B7C); GAME_DECL(80366B9C); GAME_DECL(80366BA0);
GAME_DECL(80366BB4); GAME_DECL(80368604); GAME_DECL(80368614); GAME_DECL(8036862C);
GAME_DECL(8036863C); GAME_DECL(8036864C); GAME_DECL(80368670); GAME_DECL(8036867C);
GAME_DECL(80368688); GAME_DECL(80368694); GAME_DECL(803686A0); GAME_DECL(803686B4);
GAME_DECL(803686C8); GAME_DECL(803686E0); GAME_DECL(803686E8); GAME_DECL(803686F8);
GAME_DECL(80368700); GAME_DECL(80368734); GAME_DECL(80368898); GAME_DECL(803688A8);
GAME_DECL(80368930); GAME_DECL(803689B0); GAME_DECL(803689C4); GAME_DECL(803689D4);
GAME_DECL(803689EC); GAME_DECL(803689FC); GAME_DECL(80368A40); GAME_DECL(80368A58);
GAME_DECL(80368A64); GAME_DECL(80368A90); GAME_DECL(80368A9C); GAME_DECL(80368AA0);
GAME_DECL(80368AAC); GAME_DECL(80368AB8); GAME_DECL(80368ABC); GAME_DECL(80368AC8);

using namespace game_code::far;
using namespace game_code::fan;
using namespace game_code::guest;

namespace {

constexpr uint32_t kBoneP = kSlotObjects + 0xF8;   // slot object 0's bone matrices
constexpr uint32_t kBoneQ = kSlotObjects + 0x2B0;
constexpr uint32_t kDepthIds = 0x800A3678;         // slot record halfwords +0xA8
constexpr uint32_t kNode21 = kSlotObjects + 0x120C; // scene node 21 of slot object 0
constexpr uint32_t kObjectList = 0x803652F0;        // four pad objects, four records
constexpr uint32_t kObjectListEnd = 0x80365310;

// Slot object 0's hierarchy: parents A and P, children C, C - 0xDC, C - 0x1B8.
constexpr uint32_t kParentA = kSlotObjects + 0xDC;
constexpr uint32_t kParentP = kSlotObjects + 0x294;
constexpr uint32_t kChildC = kSlotObjects + 0x14A0;

// The blend's frame: f0-f18 and the float control word; the depth rewrite's
// and the clamp's: f0-f8 (or f0-f6) and ra.
constexpr uint32_t kBlendFrame = 64;
constexpr uint32_t kDepthFrame = 24;

// A slot of kind 3 needs all three head nodes, kind 2 the first two, each
// hanging from the parent node with its kind byte and a vertex array.
bool head_node_ok(const uint8_t* rdram, uint32_t node, uint8_t kind_byte) {
    return u32(rdram, node) == kHeadParent0 && u8(rdram, node + 27) == kind_byte && u32(rdram, node + 0xC) != 0;
}

// The node loop's epilogue with the saved registers of func_800025D8's frame.
void finish_node_loop(uint8_t* rdram, zarnet_context* ctx) {
    load_words(rdram, ctx, 0x28, {S0, S1, S2, S3});
    set(ctx, RA, u32(rdram, sp(ctx) + 0x38));
    GAME_TAIL_CALL(800026F4);
}

} // namespace

// ---- slot pass entry and kind check (W - 0x3358, and W - 0x334C with t0, t1 set) ----------

GAME_FUNC(hack_far, 80365798, 0x4) { GAME_TAIL_CALL(8036579C); }

GAME_FUNC(hack_far, 8036579C, 0x8) {
    set(ctx, T0, kPartGroups);
    set(ctx, T1, u16(rdram, kPartGroups));
    GAME_TAIL_CALL(803657A4);
}

GAME_FUNC(hack_far, 803657A4, 0xC) {
    if (r(ctx, T1) != 2929) {
        GAME_TAIL_CALL(803663F4);
    }
    GAME_TAIL_CALL(803657B0);
}

GAME_FUNC(hack_far, 803657B0, 0x10) {
    set(ctx, T2, u16(rdram, r(ctx, T0) + 8));
    if (r(ctx, T2) != 2930) {
        GAME_TAIL_CALL(803658F0);
    }
    GAME_TAIL_CALL(803657C0);
}

GAME_FUNC(hack_far, 803657C0, 0x10) {
    set(ctx, T2, u16(rdram, r(ctx, T0) + 16));
    if (r(ctx, T2) != 2931) {
        GAME_TAIL_CALL(803658F0);
    }
    GAME_TAIL_CALL(803657D0);
}

GAME_FUNC(hack_far, 803657D0, 0x1C) {
    set(ctx, T4, kHeadNode0);
    set(ctx, T3, kHeadParent0);
    if (u32(rdram, r(ctx, T4)) != r(ctx, T3)) {
        GAME_TAIL_CALL(803658F0);
    }
    GAME_TAIL_CALL(803657EC);
}

GAME_FUNC(hack_far, 803657EC, 0x10) {
    if (u8(rdram, r(ctx, T4) + 27) != 17) {
        GAME_TAIL_CALL(803658F0);
    }
    GAME_TAIL_CALL(803657FC);
}

GAME_FUNC(hack_far, 803657FC, 0xC) {
    if (u32(rdram, r(ctx, T4) + 0xC) == 0) {
        GAME_TAIL_CALL(803658F0);
    }
    GAME_TAIL_CALL(80365808);
}

GAME_FUNC(hack_far, 80365808, 0xC) {
    if (u32(rdram, r(ctx, T4) + 0xDC) != r(ctx, T3)) {
        GAME_TAIL_CALL(803658F0);
    }
    GAME_TAIL_CALL(80365814);
}

GAME_FUNC(hack_far, 80365814, 0x10) {
    if (u8(rdram, r(ctx, T4) + 0xDC + 27) != 17) {
        GAME_TAIL_CALL(803658F0);
    }
    GAME_TAIL_CALL(80365824);
}

GAME_FUNC(hack_far, 80365824, 0xC) {
    if (u32(rdram, r(ctx, T4) + 0xDC + 0xC) == 0) {
        GAME_TAIL_CALL(803658F0);
    }
    GAME_TAIL_CALL(80365830);
}

GAME_FUNC(hack_far, 80365830, 0xC) {
    if (u32(rdram, r(ctx, T4) + 0x1B8) != r(ctx, T3)) {
        GAME_TAIL_CALL(803658F0);
    }
    GAME_TAIL_CALL(8036583C);
}

GAME_FUNC(hack_far, 8036583C, 0x10) {
    if (u8(rdram, r(ctx, T4) + 0x1B8 + 27) != 17) {
        GAME_TAIL_CALL(803658F0);
    }
    GAME_TAIL_CALL(8036584C);
}

GAME_FUNC(hack_far, 8036584C, 0xC) {
    if (u32(rdram, r(ctx, T4) + 0x1B8 + 0xC) == 0) {
        GAME_TAIL_CALL(803658F0);
    }
    GAME_TAIL_CALL(80365858);
}

GAME_FUNC(hack_far, 803658F0, 0x8) { GAME_TAIL_CALL(80368930); }

// Kind 2: groups (1964, 1965, 0) and the first two head nodes with kind byte 25.
GAME_FUNC(hack_far, 803663F4, 0x64) {
    const uint32_t group = r(ctx, T0);
    if (r(ctx, T1) != 1964 || u16(rdram, group + 8) != 1965 || u16(rdram, group + 16) != 0) {
        GAME_TAIL_CALL(803664C8);
    }
    set(ctx, T4, kHeadNode0);
    set(ctx, T3, kHeadParent0);
    if (!head_node_ok(rdram, kHeadNode0, 25) || !head_node_ok(rdram, kHeadNode0 + kNodeSize, 25)) {
        GAME_TAIL_CALL(803664C8);
    }
    GAME_TAIL_CALL(80366458);
}

GAME_FUNC(hack_far, 803664C8, 0x8) { GAME_TAIL_CALL(803658F0); }

// ---- blend set-up --------------------------------------------------------------------------

// Kind 3: three head nodes of 17 vertices from the far image's 8-byte rows.
GAME_FUNC(hack_far, 80365858, 0x64) {
    push_frame(ctx, kBlendFrame);
    save_floats(rdram, ctx, 0, 10);
    set(ctx, T6, float_control_word());
    put32(rdram, sp(ctx) + 0x28, r(ctx, T6));
    set(ctx, T8, kFarBase);
    set(ctx, T0, kKind3Rows);
    set(ctx, T2, kBoneP);
    set(ctx, T3, kBoneQ);
    set(ctx, T5, 3);
    GAME_TAIL_CALL(80368700);
}

// Kind 2: the first head node, mirrored rows (a3 = 1); then func_803679F8
// blends the second.
GAME_FUNC(hack_far, 80366458, 0x70) {
    push_frame(ctx, kBlendFrame);
    save_floats(rdram, ctx, 0, 10);
    set(ctx, T6, float_control_word());
    put32(rdram, sp(ctx) + 0x28, r(ctx, T6));
    set(ctx, T2, kBoneP);
    set(ctx, T3, kBoneQ);
    set(ctx, T0, kKind2Rows);
    set(ctx, T5, 1);
    set(ctx, A0, 25);
    set(ctx, A2, 4);
    set(ctx, A3, 1);
    set(ctx, A1, w_address(rdram, -4344));
    FAR_JUMP_W(-0x400);
}

GAME_FUNC(hack_far, 803679F8, 0x2C) {
    set(ctx, T0, kKind2Rows);
    set(ctx, T5, 1);
    set(ctx, A0, 25);
    set(ctx, A2, 4);
    set(ctx, A3, 2);
    set(ctx, A1, w_address(rdram, -12852));
    FAR_JUMP_W(-0x400);
}

GAME_FUNC(hack_far, 80368700, 0x2C) {
    set(ctx, A0, 17);
    set(ctx, A2, 8);
    set(ctx, A3, 0);
    set(ctx, A1, w_address(rdram, -12852));
    FAR_JUMP_W(-0x400);
}

// ---- blend loop (W - 0x400: t4 the head node, t5 nodes left, a0 vertices per node,
// t0 the row, a2 its size, a3 its form, t2/t3 the bones, a1 where to go on) ----------------

GAME_FUNC(hack_far, 803686F0, 0x8) {
    set(ctx, T1, u32(rdram, r(ctx, T4) + 0xC));
    set(ctx, T6, r(ctx, A0));
    GAME_TAIL_CALL(803686F8);
}

// Out to the row's position and weight (func_80030D28 goes on to the second
// area's position record, which comes back at W - 0x3BC).
GAME_FUNC(hack_far, 803686F8, 0x8) { GAME_TAIL_CALL(80030D28); }

// Nothing enters it: the weight scaled by t7's float, then the transform.
GAME_FUNC(hack_far, 8036872C, 0x8) {
    set_fs(ctx, 16, game_code::bits_to_float(r(ctx, T7)));
    set_fs(ctx, 8, fs(ctx, 8) * fs(ctx, 16));
    GAME_TAIL_CALL(80368734);
}

// One vertex: v = (f2, f4, f6) taken through bone p and back through bone q,
// moved from v by the weight f8; each coordinate truncated to a halfword.
GAME_FUNC(hack_far, 80368734, 0x164) {
    const uint32_t p = r(ctx, T2), q = r(ctx, T3), vertex = r(ctx, T1);
    const float v[3] = {fs(ctx, 2), fs(ctx, 4), fs(ctx, 6)};
    const float weight = fs(ctx, 8);
    auto P = [&](uint32_t k) { return f32(rdram, p + 4 * k); };
    auto Q = [&](uint32_t k) { return f32(rdram, q + 4 * k); };
    float u[3];
    for (uint32_t i = 0; i < 3; ++i) {
        u[i] = P(12 + i) - Q(12 + i) + P(i) * v[0] + P(4 + i) * v[1] + P(8 + i) * v[2];
    }
    int32_t out = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const float moved = (u[0] * Q(4 * i) + u[1] * Q(4 * i + 1) + u[2] * Q(4 * i + 2) - v[i]) * weight + v[i];
        out = zarnet_arith::trunc_w_s(moved);
        put16(rdram, vertex + 2 * i, uint16_t(out));
    }
    set(ctx, T7, uint32_t(out));
    set(ctx, T0, r(ctx, T0) + r(ctx, A2));
    set(ctx, T1, vertex + 16);
    set(ctx, T6, r(ctx, T6) - 1);
    if (r(ctx, T6) != 0) {
        GAME_TAIL_CALL(803686F8);
    }
    GAME_TAIL_CALL(80368898);
}

GAME_FUNC(hack_far, 80368898, 0x10) {
    set(ctx, T4, r(ctx, T4) + kNodeSize);
    set(ctx, T5, r(ctx, T5) - 1);
    if (r(ctx, T5) != 0) {
        GAME_TAIL_CALL(803686F0);
    }
    GAME_TAIL_CALL(803688A8);
}

GAME_FUNC(hack_far, 803688A8, 0x8) { GAME_TAIL_LOOKUP(r(ctx, A1)); }

// End of the blend (W - 12852): f0-f18 and the rounding mode back.
GAME_FUNC(hack_far, 803658BC, 0x34) {
    load_floats(rdram, ctx, 0, 10);
    restore_rounding_mode(u32(rdram, sp(ctx) + 0x28));
    pop_frame(ctx, kBlendFrame);
    GAME_TAIL_CALL(80368930);
}

// ---- depth rewrite of the head nodes ------------------------------------------------------

GAME_FUNC(hack_far, 80368930, 0x40) {
    push_frame(ctx, kDepthFrame);
    save_floats(rdram, ctx, 0, 5);
    put32(rdram, sp(ctx) + 0x14, r(ctx, RA));
    set(ctx, T0, kSlotObjects);
    set(ctx, T1, kPartGroups);
    set(ctx, T2, 4);
    GAME_TAIL_CALL(803689B0);
}

GAME_FUNC(hack_far, 803689B0, 0x14) {
    GAME_CALL(80031FE8);
    if (r(ctx, T7) == 0) {
        GAME_TAIL_CALL(80368AB8);
    }
    GAME_TAIL_CALL(803689C4);
}

GAME_FUNC(hack_far, 803689C4, 0x10) {
    set(ctx, T5, r(ctx, T7));
    set(ctx, T9, u8(rdram, r(ctx, T0) + 0xF4));
    if (r(ctx, T9) & 0x80) {
        GAME_TAIL_CALL(80368AB8);
    }
    GAME_TAIL_CALL(803689D4);
}

GAME_FUNC(hack_far, 803689D4, 0x18) {
    set(ctx, T8, r(ctx, T0) + 0x198);
    GAME_TAIL_CALL(803689EC);
}

GAME_FUNC(hack_far, 803689EC, 0x10) {
    set_fs(ctx, 2, 0.0f);
    GAME_TAIL_CALL(803689FC);
}

// v1 = 1 when the probe is not behind the camera (f0 >= 0). The byte copied
// into the head nodes is the count byte, plus the kind's low bit for an
// object whose count is 0 and which faces the camera. f8 = the floor depth
// that the maximum search leaves.
GAME_FUNC(hack_far, 803689FC, 0x44) {
    GAME_CALL(80365688);
    set_fs(ctx, 2, 0.0f);
    set(ctx, V1, fs(ctx, 0) >= fs(ctx, 2) ? 1 : 0);
    set_fs(ctx, 4, -14.0f);
    set(ctx, T6, (r(ctx, T9) == 0 && r(ctx, V1) == 1) ? (r(ctx, T5) & 1) : 0);
    set(ctx, T9, r(ctx, T9) + r(ctx, T6));
    GAME_CALL(80365614);
    GAME_TAIL_CALL(80368A40);
}

GAME_FUNC(hack_far, 80368A40, 0x18) {
    set(ctx, T3, r(ctx, T0) + 0x12E8);
    set(ctx, T4, r(ctx, T5) - 2);
    GAME_TAIL_CALL(80368A58);
}

GAME_FUNC(hack_far, 80368A58, 0xC) {
    set(ctx, T7, u32(rdram, r(ctx, T3) + 0x14));
    if (r(ctx, T7) == 0) {
        GAME_TAIL_CALL(80368AAC);
    }
    GAME_TAIL_CALL(80368A64);
}

// A visible head node whose draw node points back to it: depth -14 at +0x24,
// the old depth folded into +0x28.
GAME_FUNC(hack_far, 80368A64, 0x2C) {
    const uint32_t node = r(ctx, T3), record = r(ctx, T7);
    if ((u8(rdram, node + 0x18) & 0x80) || u32(rdram, record + 4) != node) {
        GAME_TAIL_CALL(80368AAC);
    }
    put8(rdram, node + 0x18, uint8_t(r(ctx, T9)));
    set_fs(ctx, 2, f32(rdram, record + 0x24));
    putf(rdram, record + 0x24, fs(ctx, 4));
    set_fs(ctx, 0, (fs(ctx, 4) - fs(ctx, 2)) * 1024.0f + f32(rdram, record + 0x28));
    if (r(ctx, V1) == 0) {
        GAME_TAIL_CALL(80368A90);
    }
    GAME_TAIL_CALL(80368A9C);
}

// Behind the camera: never below the floor depth f8.
GAME_FUNC(hack_far, 80368A90, 0xC) {
    if (fs(ctx, 8) > fs(ctx, 0)) set_fs(ctx, 0, fs(ctx, 8));
    GAME_TAIL_CALL(80368A9C);
}

// The third head node of a kind-3 slot lies 28672 further back.
GAME_FUNC(hack_far, 80368A9C, 0x4) {
    if (r(ctx, T4) == r(ctx, T5)) set_fs(ctx, 0, fs(ctx, 0) + 28672.0f);
    GAME_TAIL_CALL(80368AA0);
}

GAME_FUNC(hack_far, 80368AA0, 0xC) {
    putf(rdram, r(ctx, T7) + 0x28, fs(ctx, 0));
    GAME_TAIL_CALL(80368AAC);
}

GAME_FUNC(hack_far, 80368AAC, 0xC) {
    set(ctx, T3, r(ctx, T3) + kNodeSize);
    set(ctx, T5, r(ctx, T5) - 1);
    if (r(ctx, T5) != 0) {
        GAME_TAIL_CALL(80368A58);
    }
    GAME_TAIL_CALL(80368AB8);
}

GAME_FUNC(hack_far, 80368AB8, 0x4) {
    set(ctx, T2, r(ctx, T2) - 1);
    GAME_TAIL_CALL(80368ABC);
}

GAME_FUNC(hack_far, 80368ABC, 0xC) {
    set(ctx, T0, r(ctx, T0) + kSlotObjectSize);
    set(ctx, T1, r(ctx, T1) + kSlotRecordSize);
    if (r(ctx, T2) != 0) {
        GAME_TAIL_CALL(803689B0);
    }
    GAME_TAIL_CALL(80368AC8);
}

GAME_FUNC(hack_far, 80368AC8, 0x28) { GAME_TAIL_CALL(803658F8); }

GAME_FUNC(hack_far, 803658F8, 0x38) {
    load_floats(rdram, ctx, 0, 5);
    set(ctx, RA, u32(rdram, sp(ctx) + 0x14));
    pop_frame(ctx, kDepthFrame);
    GAME_TAIL_CALL(80366AF0);
}

// ---- camera test and depth floors ----------------------------------------------------------

// f0 = P0 P4 / |column 0|^2 + P1 P5 / |column 1|^2 + P3 P7 for the probe's
// eight floats at t8.
GAME_FUNC(hack_far, 80365688, 0xA8) {
    auto column = [&](uint32_t at) {
        const float a = f32(rdram, at), b = f32(rdram, at + 16), c = f32(rdram, at + 32);
        return a * a + b * b + c * c;
    };
    const float s1 = column(kCameraColumn0), s2 = column(kCameraColumn1);
    auto P = [&](uint32_t i) { return f32(rdram, r(ctx, T8) + 4 * i); };
    set_fs(ctx, 0, P(0) * P(4) / s1 + P(1) * P(5) / s2 + P(3) * P(7));
    set(ctx, T4, kCameraColumn0);
}

GAME_FUNC(hack_far, 80365614, 0x4) {
    set_fs(ctx, 8, 0.0f);
    GAME_TAIL_CALL(80365618);
}

GAME_FUNC(hack_far, 80365618, 0x4) { GAME_TAIL_CALL(80384B64); }

// The largest depth among the 22 scene nodes from t0, plus one.
GAME_FUNC(hack_far, 8036561C, 0x4) {
    set(ctx, T4, r(ctx, T0));
    GAME_TAIL_CALL(80365620);
}

GAME_FUNC(hack_far, 80365620, 0x8) {
    set(ctx, T6, 22);
    GAME_TAIL_CALL(80365628);
}

GAME_FUNC(hack_far, 80365628, 0xC) {
    set(ctx, T7, u32(rdram, r(ctx, T4) + 0x14));
    if (r(ctx, T7) == 0) {
        GAME_TAIL_CALL(80365644);
    }
    GAME_TAIL_CALL(80365634);
}

GAME_FUNC(hack_far, 80365634, 0x10) {
    const float depth = f32(rdram, r(ctx, T7) + 0x28);
    if (depth > fs(ctx, 8)) set_fs(ctx, 8, depth);
    GAME_TAIL_CALL(80365644);
}

GAME_FUNC(hack_far, 80365644, 0x4) {
    set(ctx, T4, r(ctx, T4) + kNodeSize);
    GAME_TAIL_CALL(80365648);
}

GAME_FUNC(hack_far, 80365648, 0x18) {
    set(ctx, T6, r(ctx, T6) - 1);
    if (r(ctx, T6) != 0) {
        GAME_TAIL_CALL(80365628);
    }
    set_fs(ctx, 2, 1.0f);
    set_fs(ctx, 8, fs(ctx, 8) + fs(ctx, 2));
}

GAME_FUNC(hack_far, 80365660, 0x28) {}

// ---- depth clamp between scene nodes 20 and 21 ---------------------------------------------

GAME_FUNC(hack_far, 80366AF0, 0x2C) {
    push_frame(ctx, kDepthFrame);
    save_floats(rdram, ctx, 0, 4);
    put32(rdram, sp(ctx) + 0x14, r(ctx, RA));
    set(ctx, T0, kDepthIds);
    set(ctx, T1, kNode21);
    set(ctx, T2, 4);
    GAME_TAIL_CALL(80366B1C);
}

GAME_FUNC(hack_far, 80366B1C, 0x10) {
    if (u16(rdram, r(ctx, T0)) != 6462) {
        GAME_TAIL_CALL(80366BA0);
    }
    GAME_TAIL_CALL(80366B2C);
}

GAME_FUNC(hack_far, 80366B2C, 0x10) {
    set(ctx, T3, u32(rdram, r(ctx, T1) + 0x14));
    set(ctx, T4, u32(rdram, r(ctx, T1) - kNodeSize + 0x14));
    if (r(ctx, T3) == 0) {
        GAME_TAIL_CALL(80366BA0);
    }
    GAME_TAIL_CALL(80366B3C);
}

GAME_FUNC(hack_far, 80366B3C, 0x8) {
    if (r(ctx, T4) == 0) {
        GAME_TAIL_CALL(80366BA0);
    }
    GAME_TAIL_CALL(80366B44);
}

GAME_FUNC(hack_far, 80366B44, 0xC) {
    if (u32(rdram, r(ctx, T3) + 4) != r(ctx, T1)) {
        GAME_TAIL_CALL(80366BA0);
    }
    GAME_TAIL_CALL(80366B50);
}

GAME_FUNC(hack_far, 80366B50, 0x10) {
    if (u32(rdram, r(ctx, T4) + 4) != r(ctx, T1) - kNodeSize) {
        GAME_TAIL_CALL(80366BA0);
    }
    GAME_TAIL_CALL(80366B60);
}

GAME_FUNC(hack_far, 80366B60, 0x1C) {
    set(ctx, T8, r(ctx, T1) + 188);
    GAME_CALL(80365688);
    if (!(fs(ctx, 0) < 0.0f)) {
        GAME_TAIL_CALL(80366BA0);
    }
    GAME_TAIL_CALL(80366B7C);
}

// Behind the camera, node 21 never lies further back than node 20 less one.
GAME_FUNC(hack_far, 80366B7C, 0x20) {
    set(ctx, T3, u32(rdram, r(ctx, T1) + 0x14));
    set(ctx, T4, u32(rdram, r(ctx, T1) - kNodeSize + 0x14));
    set_fs(ctx, 2, f32(rdram, r(ctx, T4) + 0x28) - 1.0f);
    set_fs(ctx, 4, f32(rdram, r(ctx, T3) + 0x28));
    if (!(fs(ctx, 4) > fs(ctx, 2))) {
        GAME_TAIL_CALL(80366BA0);
    }
    GAME_TAIL_CALL(80366B9C);
}

GAME_FUNC(hack_far, 80366B9C, 0x4) {
    putf(rdram, r(ctx, T3) + 0x28, fs(ctx, 2));
    GAME_TAIL_CALL(80366BA0);
}

GAME_FUNC(hack_far, 80366BA0, 0x14) {
    set(ctx, T0, r(ctx, T0) + kSlotRecordSize);
    set(ctx, T1, r(ctx, T1) + kSlotObjectSize);
    set(ctx, T2, r(ctx, T2) - 1);
    if (r(ctx, T2) != 0) {
        GAME_TAIL_CALL(80366B1C);
    }
    GAME_TAIL_CALL(80366BB4);
}

GAME_FUNC(hack_far, 80366BB4, 0x3C) {
    load_floats(rdram, ctx, 0, 4);
    set(ctx, RA, u32(rdram, sp(ctx) + 0x14));
    pop_frame(ctx, kDepthFrame);
    GAME_TAIL_CALL(80365030);
}

// ---- node check: the eight objects of the list must be in the node table --------------------

GAME_FUNC(hack_far, 80365030, 0x2C) {
    set(ctx, T7, kFarBase);
    set(ctx, T5, kObjectListEnd);
    set(ctx, T6, kObjectList);
    set(ctx, T0, u16(rdram, kNodeCount));
    if (r(ctx, T0) >= kMaxNodes + 1) {
        GAME_TAIL_CALL(803650E0);
    }
    GAME_TAIL_CALL(8036505C);
}

GAME_FUNC(hack_far, 8036505C, 0x14) {
    set(ctx, T2, u32(rdram, r(ctx, T6)));
    set(ctx, T1, u32(rdram, r(ctx, T2) + 0x14));
    set(ctx, T3, kNodeTable);
    set(ctx, T4, 0);
    GAME_TAIL_CALL(80365070);
}

GAME_FUNC(hack_far, 80365070, 0x8) {
    if (r(ctx, T4) == r(ctx, T0)) {
        GAME_TAIL_CALL(803650E0);
    }
    GAME_TAIL_CALL(80365078);
}

GAME_FUNC(hack_far, 80365078, 0x18) {
    if (u32(rdram, r(ctx, T3)) == r(ctx, T1)) {
        GAME_TAIL_CALL(80365090);
    }
    set(ctx, T3, r(ctx, T3) + 4);
    set(ctx, T4, r(ctx, T4) + 1);
    GAME_TAIL_CALL(80365070);
}

GAME_FUNC(hack_far, 80365090, 0xC) {
    if (u32(rdram, r(ctx, T1) + 4) != r(ctx, T2)) {
        GAME_TAIL_CALL(803650E0);
    }
    GAME_TAIL_CALL(8036509C);
}

// A record's draw node ends a run of six: the five before it point back too.
GAME_FUNC(hack_far, 8036509C, 0x14) {
    if (r(ctx, T2) < kPadRecords) {
        GAME_TAIL_CALL(803650C8);
    }
    set(ctx, T8, r(ctx, T1) - 920);
    set(ctx, T9, 5);
    GAME_TAIL_CALL(803650B0);
}

GAME_FUNC(hack_far, 803650B0, 0x4) {
    if (u32(rdram, r(ctx, T8) + 4) != r(ctx, T2)) {
        GAME_TAIL_CALL(803650E0);
    }
    GAME_TAIL_CALL(803650B4);
}

GAME_FUNC(hack_far, 803650B4, 0xC) {
    set(ctx, T8, r(ctx, T8) + 184);
    set(ctx, T9, r(ctx, T9) - 1);
    GAME_TAIL_CALL(803650C0);
}

GAME_FUNC(hack_far, 803650C0, 0x8) {
    if (r(ctx, T9) != 0) {
        GAME_TAIL_CALL(803650B0);
    }
    GAME_TAIL_CALL(803650C8);
}

GAME_FUNC(hack_far, 803650C8, 0xC) {
    set(ctx, T6, r(ctx, T6) + 4);
    if (r(ctx, T6) != r(ctx, T5)) {
        GAME_TAIL_CALL(8036505C);
    }
    GAME_TAIL_CALL(803650D4);
}

GAME_FUNC(hack_far, 803650D4, 0xC) { GAME_TAIL_LOOKUP(r(ctx, T7) + 0x5B80); }

// The node loop's end: the saved registers of func_800025D8's frame back.
GAME_FUNC(hack_far, 803650E0, 0x20) { [[clang::musttail]] return finish_node_loop(rdram, ctx); }

// ---- pad depths (B + 0x5B80) ---------------------------------------------------------------
// With h the scene index (below 5), the draw node of pad object k gives its
// depth plus one to the first draw node of record a and the last of record
// b (table by k for h < 3 and for h = 3, 4). Every step also has a fragment
// for a clamp flag t2 that is never set (t2 = -1 throughout); those only
// return.

namespace {

constexpr uint32_t kFirstOfRecord[2][4] = {{2, 3, 0, 1}, {1, 2, 3, 0}}; // a
constexpr uint32_t kLastOfRecord[2][4] = {{1, 2, 3, 0}, {0, 1, 2, 3}};  // b

uint32_t record_word(const uint8_t* rdram, uint32_t j) { return kPadRecords + kNodeSize * j; }
uint32_t table_row(const zarnet_context* ctx) { return r(ctx, T0) < 3 ? 0 : 1; }

} // namespace

// One step, then on to the next pair: the clamp fragment while t2 >= 0, else
// the plain one.
#define PAD_STEP(addr, size, clamp_next, next, ...)                                                          \
    GAME_DECL(clamp_next);                                                                                   \
    GAME_DECL(next);                                                                                         \
    GAME_FUNC(hack_far, addr, size) {                                                                        \
        __VA_ARGS__;                                                                                         \
        if (rs(ctx, T2) >= 0) {                                                                              \
            GAME_TAIL_CALL(clamp_next);                                                                      \
        }                                                                                                    \
        GAME_TAIL_CALL(next);                                                                                \
    }

GAME_DECL(8036678C); GAME_DECL(803667A0); GAME_DECL(803667B4); GAME_DECL(803667BC);
GAME_DECL(80366870); GAME_DECL(803668C0); GAME_DECL(803668C4); GAME_DECL(80366940);
GAME_DECL(80366A10); GAME_DECL(80366ACC);

GAME_FUNC(hack_far, 80366770, 0x1C) {
    set(ctx, T0, u16(rdram, kSceneIndex));
    if (r(ctx, T0) >= 5) {
        GAME_TAIL_CALL(80366ACC);
    }
    set(ctx, T2, uint32_t(-1));
    GAME_TAIL_CALL(8036678C);
}

// k = 0.
GAME_FUNC(hack_far, 8036678C, 0x14) {
    set(ctx, T3, u32(rdram, kPadObjects[0] + 0x14));
    if (r(ctx, T3) == 0) {
        GAME_TAIL_CALL(80366ACC);
    }
    GAME_TAIL_CALL(803667A0);
}

GAME_FUNC(hack_far, 803667A0, 0x14) {
    set_fs(ctx, 2, 1.0f);
    set_fs(ctx, 0, f32(rdram, r(ctx, T3) + 0x28));
    if (r(ctx, T0) >= 3) {
        GAME_TAIL_CALL(803667BC);
    }
    GAME_TAIL_CALL(803667B4);
}

PAD_STEP(803667B4, 0x8, 803667D4, 803667D8,
         set(ctx, T4, record_word(rdram, kFirstOfRecord[0][0]));
         set(ctx, T5, record_word(rdram, kLastOfRecord[0][0])))
PAD_STEP(803667BC, 0x18, 803667D4, 803667D8,
         set(ctx, T4, record_word(rdram, kFirstOfRecord[1][0]));
         set(ctx, T5, record_word(rdram, kLastOfRecord[1][0])))
PAD_STEP(803667D8, 0x8, 803667E0, 803667E4, set_fs(ctx, 0, fs(ctx, 0) + fs(ctx, 2)))
PAD_STEP(803667E4, 0xC, 803667F0, 803667F4, set(ctx, T6, u32(rdram, r(ctx, T4) + 0x14)))
PAD_STEP(803667F4, 0x1C, 80366810, 80366818, set(ctx, T6, r(ctx, T6) - 920))
PAD_STEP(80366818, 0x18, 80366830, 80366834, putf(rdram, r(ctx, T6) + 0x28, fs(ctx, 0)))
PAD_STEP(80366834, 0x8, 8036683C, 80366840, set(ctx, T7, u32(rdram, r(ctx, T5) + 0x14)))
PAD_STEP(80366840, 0xC, 8036684C, 80366850, putf(rdram, r(ctx, T7) + 0x28, fs(ctx, 0)))

GAME_FUNC(hack_far, 80366850, 0x20) {
    set(ctx, T1, kPadObjects[1]);
    GAME_TAIL_CALL(80366870);
}

// k = 1.
PAD_STEP(80366870, 0x14, 80366884, 8036688C,
         set(ctx, T3, u32(rdram, kPadObjects[1] + 0x14));
         if (r(ctx, T3) == 0) { GAME_TAIL_CALL(80366ACC); }
         set_fs(ctx, 0, f32(rdram, r(ctx, T3) + 0x28)))
PAD_STEP(8036688C, 0x18, 803668A4, 803668A8, set_fs(ctx, 0, fs(ctx, 0) + fs(ctx, 2)))
PAD_STEP(803668A8, 0x8, 803668B0, 803668B4,
         set(ctx, T4, record_word(rdram, kFirstOfRecord[table_row(ctx)][1])))

GAME_FUNC(hack_far, 803668B4, 0xC) {
    set(ctx, T6, u32(rdram, r(ctx, T4) + 0x14) - 920);
    GAME_TAIL_CALL(803668C0);
}

GAME_FUNC(hack_far, 803668C0, 0x4) {
    putf(rdram, r(ctx, T6) + 0x28, fs(ctx, 0));
    GAME_TAIL_CALL(803668C4);
}

PAD_STEP(803668C4, 0x1C, 803668E0, 803668E8,
         set(ctx, T5, record_word(rdram, kLastOfRecord[table_row(ctx)][1])))
PAD_STEP(803668E8, 0x18, 80366900, 80366904, set(ctx, T7, u32(rdram, r(ctx, T5) + 0x14)))
PAD_STEP(80366904, 0x8, 8036690C, 80366910, putf(rdram, r(ctx, T7) + 0x28, fs(ctx, 0)))
PAD_STEP(80366910, 0xC, 8036691C, 80366920, set(ctx, T1, kPadObjects[2]))

GAME_FUNC(hack_far, 80366920, 0x20) { GAME_TAIL_CALL(80366940); }

// k = 2.
PAD_STEP(80366940, 0x14, 80366954, 8036695C,
         set(ctx, T3, u32(rdram, kPadObjects[2] + 0x14));
         if (r(ctx, T3) == 0) { GAME_TAIL_CALL(80366ACC); })
PAD_STEP(8036695C, 0x18, 80366974, 80366978, set_fs(ctx, 0, f32(rdram, r(ctx, T3) + 0x28)))
PAD_STEP(80366978, 0x8, 80366980, 80366984, set_fs(ctx, 0, fs(ctx, 0) + fs(ctx, 2)))
PAD_STEP(80366984, 0xC, 80366990, 80366994,
         set(ctx, T4, record_word(rdram, kFirstOfRecord[table_row(ctx)][2])))
PAD_STEP(80366994, 0x1C, 803669B0, 803669B8, set(ctx, T6, u32(rdram, r(ctx, T4) + 0x14) - 920))
PAD_STEP(803669B8, 0x18, 803669D0, 803669D4, putf(rdram, r(ctx, T6) + 0x28, fs(ctx, 0)))
PAD_STEP(803669D4, 0x8, 803669DC, 803669E0,
         set(ctx, T5, record_word(rdram, kLastOfRecord[table_row(ctx)][2])))
PAD_STEP(803669E0, 0xC, 803669EC, 803669F0, set(ctx, T7, u32(rdram, r(ctx, T5) + 0x14)))

GAME_FUNC(hack_far, 803669F0, 0x20) {
    putf(rdram, r(ctx, T7) + 0x28, fs(ctx, 0));
    GAME_TAIL_CALL(80366A10);
}

// k = 3.
PAD_STEP(80366A10, 0x14, 80366A24, 80366A2C,
         set(ctx, T3, u32(rdram, kPadObjects[3] + 0x14));
         if (r(ctx, T3) == 0) { GAME_TAIL_CALL(80366ACC); })
PAD_STEP(80366A2C, 0x18, 80366A44, 80366A48, set_fs(ctx, 0, f32(rdram, r(ctx, T3) + 0x28)))
PAD_STEP(80366A48, 0x8, 80366A50, 80366A54, set_fs(ctx, 0, fs(ctx, 0) + fs(ctx, 2)))
PAD_STEP(80366A54, 0xC, 80366A60, 80366A64,
         set(ctx, T4, record_word(rdram, kFirstOfRecord[table_row(ctx)][3])))
PAD_STEP(80366A64, 0x1C, 80366A80, 80366A88, set(ctx, T6, u32(rdram, r(ctx, T4) + 0x14) - 920))
PAD_STEP(80366A88, 0x18, 80366AA0, 80366AA4, putf(rdram, r(ctx, T6) + 0x28, fs(ctx, 0)))
PAD_STEP(80366AA4, 0x8, 80366AAC, 80366AB0,
         set(ctx, T5, record_word(rdram, kLastOfRecord[table_row(ctx)][3])))
PAD_STEP(80366AB0, 0xC, 80366ABC, 80366AC0, set(ctx, T7, u32(rdram, r(ctx, T5) + 0x14)))

GAME_FUNC(hack_far, 80366AC0, 0xC) {
    putf(rdram, r(ctx, T7) + 0x28, fs(ctx, 0));
    GAME_TAIL_CALL(80366ACC);
}

GAME_FUNC(hack_far, 80366ACC, 0x24) { [[clang::musttail]] return finish_node_loop(rdram, ctx); }

// The clamp fragments.
FAR_NEVER_RUN(803667D4, 0x4)
FAR_NEVER_RUN(803667E0, 0x4)
FAR_NEVER_RUN(803667F0, 0x4)
FAR_NEVER_RUN(80366810, 0x8)
FAR_NEVER_RUN(80366830, 0x4)
FAR_NEVER_RUN(8036683C, 0x4)
FAR_NEVER_RUN(8036684C, 0x4)
FAR_NEVER_RUN(80366884, 0x8)
FAR_NEVER_RUN(803668A4, 0x4)
FAR_NEVER_RUN(803668B0, 0x4)
FAR_NEVER_RUN(803668E0, 0x8)
FAR_NEVER_RUN(80366900, 0x4)
FAR_NEVER_RUN(8036690C, 0x4)
FAR_NEVER_RUN(8036691C, 0x4)
FAR_NEVER_RUN(80366954, 0x8)
FAR_NEVER_RUN(80366974, 0x4)
FAR_NEVER_RUN(80366980, 0x4)
FAR_NEVER_RUN(80366990, 0x4)
FAR_NEVER_RUN(803669B0, 0x8)
FAR_NEVER_RUN(803669D0, 0x4)
FAR_NEVER_RUN(803669DC, 0x4)
FAR_NEVER_RUN(803669EC, 0x4)
FAR_NEVER_RUN(80366A24, 0x8)
FAR_NEVER_RUN(80366A44, 0x4)
FAR_NEVER_RUN(80366A50, 0x4)
FAR_NEVER_RUN(80366A60, 0x4)
FAR_NEVER_RUN(80366A80, 0x8)
FAR_NEVER_RUN(80366AA0, 0x4)
FAR_NEVER_RUN(80366AAC, 0x4)
FAR_NEVER_RUN(80366ABC, 0x4)

// ---- re-parenting (W - 0x500 from the scene-node walk; W - 0x4EC with t0-t3
// saved in a 16-byte area at sp) -------------------------------------------------------------

GAME_FUNC(hack_far, 803685F0, 0x8) { GAME_TAIL_CALL(80031C00); }

// Nothing enters it: t1-t3 into the area, then as func_80368604.
GAME_FUNC(hack_far, 803685F8, 0xC) {
    put32(rdram, sp(ctx) + 4, r(ctx, T1));
    put32(rdram, sp(ctx) + 8, r(ctx, T2));
    put32(rdram, sp(ctx) + 12, r(ctx, T3));
    GAME_TAIL_CALL(80368604);
}

GAME_FUNC(hack_far, 80368604, 0x10) {
    if (r(ctx, A0) != kSlotObjects) {
        GAME_TAIL_CALL(803686B4);
    }
    GAME_TAIL_CALL(80368614);
}

GAME_FUNC(hack_far, 80368614, 0x18) {
    set(ctx, T0, kPartGroups);
    if (u16(rdram, r(ctx, T0)) != 2929) {
        GAME_TAIL_CALL(803686B4);
    }
    GAME_TAIL_CALL(8036862C);
}

GAME_FUNC(hack_far, 8036862C, 0x10) {
    if (u16(rdram, r(ctx, T0) + 8) != 2930) {
        GAME_TAIL_CALL(803686B4);
    }
    GAME_TAIL_CALL(8036863C);
}

GAME_FUNC(hack_far, 8036863C, 0x10) {
    if (u16(rdram, r(ctx, T0) + 16) != 2931) {
        GAME_TAIL_CALL(803686B4);
    }
    GAME_TAIL_CALL(8036864C);
}

// The five links as the game built them: A's child C, P childless, and C and
// its two siblings hanging from A.
GAME_FUNC(hack_far, 8036864C, 0x24) {
    set(ctx, T1, kParentA);
    set(ctx, T2, kParentP);
    set(ctx, T3, kChildC);
    if (u32(rdram, r(ctx, T1) + 4) != r(ctx, T3)) {
        GAME_TAIL_CALL(803686B4);
    }
    GAME_TAIL_CALL(80368670);
}

GAME_FUNC(hack_far, 80368670, 0xC) {
    if (u32(rdram, r(ctx, T2) + 4) != 0) {
        GAME_TAIL_CALL(803686B4);
    }
    GAME_TAIL_CALL(8036867C);
}

GAME_FUNC(hack_far, 8036867C, 0xC) {
    if (u32(rdram, r(ctx, T3)) != r(ctx, T1)) {
        GAME_TAIL_CALL(803686B4);
    }
    GAME_TAIL_CALL(80368688);
}

GAME_FUNC(hack_far, 80368688, 0xC) {
    if (u32(rdram, r(ctx, T3) - 0xDC) != r(ctx, T1)) {
        GAME_TAIL_CALL(803686B4);
    }
    GAME_TAIL_CALL(80368694);
}

GAME_FUNC(hack_far, 80368694, 0xC) {
    if (u32(rdram, r(ctx, T3) - 0x1B8) != r(ctx, T1)) {
        GAME_TAIL_CALL(803686B4);
    }
    GAME_TAIL_CALL(803686A0);
}

// All hold: the three children move from A to P.
GAME_FUNC(hack_far, 803686A0, 0x14) {
    put32(rdram, r(ctx, T1) + 4, 0);
    put32(rdram, r(ctx, T2) + 4, r(ctx, T3));
    put32(rdram, r(ctx, T3), r(ctx, T2));
    put32(rdram, r(ctx, T3) - 0xDC, r(ctx, T2));
    put32(rdram, r(ctx, T3) - 0x1B8, r(ctx, T2));
    GAME_TAIL_CALL(803686B4);
}

GAME_FUNC(hack_far, 803686B4, 0x14) {
    load_words(rdram, ctx, 0, {T0, T1, T2, T3});
    pop_frame(ctx, 16);
    GAME_TAIL_CALL(803686C8);
}

// The walk's own start: a 24-byte frame with s0 and ra, s0 = the node.
GAME_FUNC(hack_far, 803686C8, 0x18) {
    push_frame(ctx, 24);
    put32(rdram, sp(ctx) + 0x10, r(ctx, S0));
    put32(rdram, sp(ctx) + 0x14, r(ctx, RA));
    set(ctx, S0, r(ctx, A0));
    if (r(ctx, A0) == 0) {
        GAME_TAIL_CALL(803686E8);
    }
    GAME_TAIL_CALL(803686E0);
}

GAME_FUNC(hack_far, 803686E0, 0x8) { GAME_TAIL_CALL(8000257C); }

GAME_FUNC(hack_far, 803686E8, 0x8) { GAME_TAIL_CALL(800025C8); }

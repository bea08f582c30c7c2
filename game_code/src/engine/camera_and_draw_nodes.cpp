// The camera: projection and look-at set-ups into the camera globals and the
// scene matrix, the roll variant with its optional probe of the background
// gradient's first band, and the eye and target read-backs.
//
// Draw nodes: scene nodes attached to draw records, mesh records, records
// whose vertices are shared out over three nodes, and triple-buffered copies
// of meshes.
//
// Float arguments after a pointer arrive as raw bits in a1-a3 and in the
// caller's stack words from sp+16 on.
#include "draw_records.hpp"
#include "game_code/game_functions.h"
#include "heap_exhausted.hpp"
#include "scene_access.hpp"

GAME_DECL(80001768); // scene matrix
GAME_DECL(80001800); // node set-up
GAME_DECL(8000186C); // register the node's slot
GAME_DECL(800018D4); // attach the node
GAME_DECL(80001934); // an extra slot of a node
GAME_DECL(80002108); // 4x4 product
GAME_DECL(8000178C); // view record: solid clear
GAME_DECL(8000179C); // view record: gradient and first band
GAME_DECL(80004228); // arc tangent of two arguments
GAME_DECL(8000BF3C); // load a draw record
GAME_DECL(8000C0D8); // clear a draw record
GAME_DECL(8000E0C8); // roll camera
GAME_DECL(8003AF34); // the fan edition's model-number hook
GAME_DECL(800109CC); // hand out vertices
GAME_DECL(80010A34); // hand out commands
GAME_DECL(80030E30); // cosine
GAME_DECL(80030F80); // look-at matrix
GAME_DECL(80031910); // perspective projection
GAME_DECL(80032080); // sine
GAME_DECL(80032220); // memory copy
GAME_DECL(800345E0); // point transform

using namespace game_code::scene_access;
using game_code::bits_to_float;
using game_code::draw_records::release_buffers;
using game_code::float_to_bits;

namespace {

// The default projection: 33 degrees, 4:3, near 16, far 8192, scale 1.
constexpr uint32_t kFieldOfView = 0x42040000;
constexpr uint32_t kAspect = 0x3FAAAAAB;
constexpr uint32_t kNear = 0x41800000;
constexpr uint32_t kFar = 0x46000000;
constexpr uint32_t kScale = 0x3F800000;
constexpr uint32_t kZero = 0x00000000;
constexpr uint32_t kOne = 0x3F800000;

struct Projection {
    uint32_t fov, aspect, near, far, scale;
};
constexpr Projection kDefaultProjection{kFieldOfView, kAspect, kNear, kFar, kScale};

struct Vec3 {
    uint32_t x, y, z; // raw float bits
};

// The camera routines' frame: outgoing stack words, the normalisation
// halfword, a 4x4 matrix and the probe's transformed point.
constexpr uint32_t kCameraFrame = 0xA0;
constexpr uint32_t kCameraNorm = 0x30;
constexpr uint32_t kCameraMatrix = 0x38;
constexpr uint32_t kCameraProbe = 0x78;
constexpr uint32_t kCameraRa = 0x9C;

uint32_t stack_word(const uint8_t* rdram, uint32_t frame_sp, uint32_t offset) { return u32(rdram, frame_sp + offset); }

// Steps 2-5 of every set-up, in the camera frame: eye and target into the
// globals, the projection (its normalisation into the frame), the view
// matrix with `up`, the scene matrix and the view record's solid clear.
void set_up(uint8_t* rdram, zarnet_context* ctx, uint32_t view, const Projection& p, const Vec3& eye,
            const Vec3& target, const Vec3& up) {
    const uint32_t frame = sp(ctx);
    put32(rdram, kEye, eye.x);
    put32(rdram, kEye + 4, eye.y);
    put32(rdram, kEye + 8, eye.z);
    put32(rdram, kTarget, target.x);
    put32(rdram, kTarget + 4, target.y);
    put32(rdram, kTarget + 8, target.z);
    put32(rdram, frame + 16, p.near);
    put32(rdram, frame + 20, p.far);
    put32(rdram, frame + 24, p.scale);
    args(ctx, kProjection, frame + kCameraNorm, p.fov, p.aspect);
    GAME_CALL(80031910);
    const uint32_t words[6] = {target.x, target.y, target.z, up.x, up.y, up.z};
    for (uint32_t i = 0; i < 6; ++i) put32(rdram, frame + 16 + 4 * i, words[i]);
    args(ctx, kViewMatrix, eye.x, eye.y, eye.z);
    GAME_CALL(80030F80);
    args(ctx, view, kProjection, kViewMatrix);
    GAME_CALL(80001768);
    args(ctx, view, u16(rdram, frame + kCameraNorm));
    GAME_CALL(8000178C);
}

uint32_t open_camera_frame(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t frame = push_frame(ctx, kCameraFrame);
    put32(rdram, frame + kCameraRa, U32(ctx->r31));
    return frame;
}

void close_camera_frame(uint8_t* rdram, zarnet_context* ctx, uint32_t frame) {
    ctx->r31 = S32(u32(rdram, frame + kCameraRa));
    pop_frame(ctx, kCameraFrame);
}

float game_trig(uint8_t* rdram, zarnet_context* ctx, bool sine, float x) {
    ctx->f12.fl = x;
    if (sine) {
        GAME_CALL(80032080);
    } else {
        GAME_CALL(80030E30);
    }
    return ctx->f0.fl;
}

} // namespace

// ==== Camera =====================================================================================

// a0 view record, a1-a3 eye, stack words sp+16..24 target: the default
// projection and a look-at with up (0, 1, 0).
GAME_FUNC(main_1050, 8000DF88, 0x140) {
    const uint32_t view = U32(ctx->r4);
    const Vec3 eye{U32(ctx->r5), U32(ctx->r6), U32(ctx->r7)};
    const uint32_t in = sp(ctx);
    const Vec3 target{stack_word(rdram, in, 16), stack_word(rdram, in, 20), stack_word(rdram, in, 24)};
    const uint32_t frame = open_camera_frame(rdram, ctx);
    set_up(rdram, ctx, view, kDefaultProjection, eye, target, {kZero, kOne, kZero});
    close_camera_frame(rdram, ctx, frame);
}

// a0 view record, a1 field of view, a2 aspect, a3 near; stack words sp+16 far,
// +20 scale, +24..32 eye, +36..44 target: the caller's projection and a
// look-at with up (0, 1, 0).
GAME_FUNC(main_1050, 8000E428, 0x138) {
    const uint32_t view = U32(ctx->r4);
    const uint32_t in = sp(ctx);
    const Projection p{U32(ctx->r5), U32(ctx->r6), U32(ctx->r7), stack_word(rdram, in, 16), stack_word(rdram, in, 20)};
    const Vec3 eye{stack_word(rdram, in, 24), stack_word(rdram, in, 28), stack_word(rdram, in, 32)};
    const Vec3 target{stack_word(rdram, in, 36), stack_word(rdram, in, 40), stack_word(rdram, in, 44)};
    const uint32_t frame = open_camera_frame(rdram, ctx);
    set_up(rdram, ctx, view, p, eye, target, {kZero, kOne, kZero});
    close_camera_frame(rdram, ctx, frame);
}

// a0 view record, a1 roll angle (radians), a2/a3/sp+16 eye, sp+20..28
// target, sp+32 flag (low halfword): the default projection with the up
// vector turned by the roll about the line of sight's heading. A non-zero
// flag also projects a point k1 ahead (0x8004AA18) and hands its screen row
// (k3 x y' / z', 0x8004AA28, clamped to 0..240; z' at or past k2, 0x8004AA20,
// counts as -1) to the view record with the flag's low byte.
GAME_FUNC(main_1050, 8000E0C8, 0x2E4) {
    const uint32_t view = U32(ctx->r4);
    const float roll = bits_to_float(U32(ctx->r5));
    const uint32_t in = sp(ctx);
    const Vec3 eye{U32(ctx->r6), U32(ctx->r7), stack_word(rdram, in, 16)};
    const Vec3 target{stack_word(rdram, in, 20), stack_word(rdram, in, 24), stack_word(rdram, in, 28)};
    const uint32_t flag = stack_word(rdram, in, 32) & 0xFFFF;
    const uint32_t frame = open_camera_frame(rdram, ctx);

    ctx->f12.fl = bits_to_float(eye.x) - bits_to_float(target.x);
    ctx->f14.fl = bits_to_float(target.z) - bits_to_float(eye.z);
    GAME_CALL(80004228);
    const float heading = ctx->f0.fl;
    float probe_x = 0.0f, probe_z = 0.0f;
    if (flag != 0) {
        const double distance = f64(rdram, kProbeDistance);
        probe_x = float(double(game_trig(rdram, ctx, true, -heading)) * distance);
        probe_z = float(double(game_trig(rdram, ctx, false, -heading)) * distance);
    }
    const float sin_roll = game_trig(rdram, ctx, true, roll);
    const float cos_roll = game_trig(rdram, ctx, false, roll);
    const float cos_heading = game_trig(rdram, ctx, false, heading);
    const float sin_heading = game_trig(rdram, ctx, true, heading);
    const Vec3 up{float_to_bits(sin_roll * cos_heading), float_to_bits(cos_roll), float_to_bits(sin_roll * sin_heading)};
    set_up(rdram, ctx, view, kDefaultProjection, eye, target, up);

    if (flag != 0) {
        args(ctx, kViewMatrix, kProjection, frame + kCameraMatrix);
        GAME_CALL(80002108);
        for (uint32_t c = 0; c < 3; ++c) put32(rdram, frame + 16 + 4 * c, frame + kCameraProbe + 4 * c);
        args(ctx, frame + kCameraMatrix, float_to_bits(probe_x), kZero, float_to_bits(probe_z));
        GAME_CALL(800345E0);
        const float y = f32(rdram, frame + kCameraProbe + 4);
        float z = f32(rdram, frame + kCameraProbe + 8);
        if (double(z) >= f64(rdram, kProbeDepthLimit)) z = -1.0f;
        int32_t row = zarnet_arith::trunc_w_d(f64(rdram, kProbeRowScale) * double(y) / double(z));
        if (row < 0) row = 0;
        if (row > 240) row = 240;
        args(ctx, view, flag & 0xFF, uint32_t(row));
        GAME_CALL(8000179C);
    }
    put16(rdram, kRollUpdates, uint16_t(u16(rdram, kRollUpdates) + 1));
    close_camera_frame(rdram, ctx, frame);
}

namespace {

// The roll camera with the caller's a0-a3 and stack words 5-8 and `flag`.
void roll_camera(uint8_t* rdram, zarnet_context* ctx, uint32_t flag) {
    const uint32_t in = sp(ctx);
    const uint32_t words[4] = {stack_word(rdram, in, 16), stack_word(rdram, in, 20), stack_word(rdram, in, 24),
                               stack_word(rdram, in, 28)};
    const uint32_t frame = push_frame(ctx, 0x30);
    put32(rdram, frame + 0x2C, U32(ctx->r31));
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, frame + 16 + 4 * i, words[i]);
    put32(rdram, frame + 32, flag);
    GAME_CALL(8000E0C8);
    ctx->r31 = S32(u32(rdram, frame + 0x2C));
    pop_frame(ctx, 0x30);
}

} // namespace

// The roll camera without the probe (flag 0).
GAME_FUNC(main_1050, 8000E3AC, 0x3C) { roll_camera(rdram, ctx, 0); }

// The roll camera with the flag of stack word 9 (low halfword).
GAME_FUNC(main_1050, 8000E3E8, 0x40) { roll_camera(rdram, ctx, u32(rdram, sp(ctx) + 32) & 0xFFFF); }

// The last eye's x, y, z words into the addresses a0, a1, a2.
GAME_FUNC(main_1050, 8000E560, 0x28) {
    put32(rdram, U32(ctx->r4), u32(rdram, kEye));
    put32(rdram, U32(ctx->r5), u32(rdram, kEye + 4));
    put32(rdram, U32(ctx->r6), u32(rdram, kEye + 8));
}

// The last target's x, y, z words into the addresses a0, a1, a2.
GAME_FUNC(main_1050, 8000E588, 0x28) {
    put32(rdram, U32(ctx->r4), u32(rdram, kTarget));
    put32(rdram, U32(ctx->r5), u32(rdram, kTarget + 4));
    put32(rdram, U32(ctx->r6), u32(rdram, kTarget + 8));
}

// a1, a2, a3 into the three words at a0.
GAME_FUNC(main_1050, 8000E5B0, 0x10) {
    const uint32_t at = U32(ctx->r4);
    put32(rdram, at, U32(ctx->r5));
    put32(rdram, at + 4, U32(ctx->r6));
    put32(rdram, at + 8, U32(ctx->r7));
}

// ==== Draw nodes ===================================================================================

namespace {

// The slot fields of an attached record: kind perspective, vertex load.
void fill_slot(uint8_t* rdram, uint32_t slot, uint32_t vertices, int32_t count, int32_t first) {
    put32(rdram, slot + kSlotKind, kPerspectiveKind);
    put32(rdram, slot + kSlotVertices, vertices);
    put16(rdram, slot + kSlotVertexCount, uint16_t(count));
    put16(rdram, slot + kSlotFirstVertex, uint16_t(first));
}

void attach(uint8_t* rdram, zarnet_context* ctx, uint32_t node, int32_t count) {
    args(ctx, node, uint32_t(count));
    GAME_CALL(800018D4);
}

} // namespace

// a0 node, a1 draw record, a2 draw group, a3/sp+16/sp+20 translation: the
// node set up and the record cleared (its pool word kept).
GAME_FUNC(main_1050, 8000C124, 0x88) {
    const uint32_t node = U32(ctx->r4), record = U32(ctx->r5), group = U32(ctx->r6), x = U32(ctx->r7);
    const uint32_t in = sp(ctx);
    const uint32_t y = stack_word(rdram, in, 16), z = stack_word(rdram, in, 20);
    const uint32_t frame = push_frame(ctx, 0x20);
    put32(rdram, frame + 0x1C, U32(ctx->r31));
    put32(rdram, frame + 16, z);
    args(ctx, node, group, x, y);
    GAME_CALL(80001800);
    args(ctx, record);
    GAME_CALL(8000C0D8);
    ctx->r31 = S32(u32(rdram, frame + 0x1C));
    pop_frame(ctx, 0x20);
}

namespace {

// func_8000C1AC's frame: the fan edition's hook saves the caller's s4 at
// +0x20, and the routine restores s4 from there.
constexpr uint32_t kCreateFrame = 0x28;
constexpr uint32_t kCreateS4 = 0x20;
constexpr uint32_t kCreateRa = 0x24;

} // namespace

// a0 node, a1 draw record, a2 pool or 0, a3 model file number; stack words
// sp+16..24 parent, first child, next sibling: loads the record (through the
// fan edition's hook, which may choose another model) and attaches it to the
// node as a perspective slot, registered in the slot table.
GAME_FUNC(main_1050, 8000C1AC, 0xE8) {
    const uint32_t node = U32(ctx->r4), record = U32(ctx->r5), pool = U32(ctx->r6), file = U32(ctx->r7);
    const uint32_t in = sp(ctx);
    const uint32_t links[3] = {stack_word(rdram, in, 16), stack_word(rdram, in, 20), stack_word(rdram, in, 24)};
    const uint32_t frame = push_frame(ctx, kCreateFrame);
    put32(rdram, frame + kCreateRa, U32(ctx->r31));
    args(ctx, record, file << 16, pool, file);
    GAME_CALL(8003AF34);
    const uint32_t chosen = uint32_t(int32_t(U32(ctx->r5)) >> 16);
    ctx->r20 = S32(node);
    put32(rdram, record + kRecordPool, pool);
    args(ctx, record, chosen);
    GAME_CALL(8000BF3C);
    put8(rdram, node + kNodeColourSlot, u8(rdram, record + kRecordFlag));
    put32(rdram, node + kNodeVertices, u32(rdram, record + kRecordVertices));
    const int32_t count = s8(rdram, record + kRecordVertexCount);
    attach(rdram, ctx, node, count);
    const uint32_t slot = u32(rdram, node + kNodeFirstSlot);
    if (slot != 0) {
        fill_slot(rdram, slot, u32(rdram, record + kRecordVertices), count, s8(rdram, record + kRecordFirstVertex));
        const uint32_t material = u32(rdram, record + kRecordMaterial);
        const uint32_t geometry = u32(rdram, record + kRecordGeometry);
        if (material != 0) {
            put32(rdram, slot + kSlotDisplayList, material);
        } else if (geometry != 0) {
            put32(rdram, slot + kSlotDisplayList, geometry);
        }
        args(ctx, node);
        GAME_CALL(8000186C);
    }
    for (uint32_t i = 0; i < 3; ++i) put32(rdram, node + 4 * i, links[i]);
    ctx->r20 = S32(u32(rdram, frame + kCreateS4));
    ctx->r31 = S32(u32(rdram, frame + kCreateRa));
    pop_frame(ctx, kCreateFrame);
}

// a0 node, a1 loaded record, a2 second node, a3 third node: the record's
// first c3 vertices (+0x04) go to a slot of the third node, the next c2
// (+0x05) to a slot of the second, the rest to the node's own slot, chained
// own -> second -> third. The two extra slots are kept in the record for
// later splits. A node without a slot (the pool was empty) is
// left as it is.
GAME_FUNC(main_1050, 8000D174, 0x1F0) {
    const uint32_t node = U32(ctx->r4), record = U32(ctx->r5), second = U32(ctx->r6), third = U32(ctx->r7);
    const uint32_t main_slot = u32(rdram, node + kNodeFirstSlot);
    if (main_slot == 0) return;
    for (uint32_t off : {kRecordSecondNodeSlot, kRecordThirdNodeSlot}) {
        if (u32(rdram, record + off) == 0) {
            args(ctx, node);
            GAME_CALL(80001934);
            put32(rdram, record + off, U32(ctx->r2));
        }
    }
    const int32_t n = s8(rdram, record + kRecordVertexCount);
    const int32_t c3 = u8(rdram, record + kRecordThirdCount);
    const int32_t c2 = u8(rdram, record + kRecordSecondCount);
    const uint32_t vertices = u32(rdram, record + kRecordVertices);
    put32(rdram, main_slot + kSlotNext, 0);
    put32(rdram, main_slot + kSlotKind, kPerspectiveKind);
    put16(rdram, main_slot + kSlotVertexCount, uint16_t(n - (c3 + c2)));
    put16(rdram, main_slot + kSlotFirstVertex, uint16_t(c3 + c2));
    put32(rdram, main_slot + kSlotVertices, n - (c3 + c2) != 0 ? vertices + kVertexSize * uint32_t(c3 + c2) : 0);

    // An extra slot the empty pool could not supply is skipped.
    const uint32_t s2 = u32(rdram, record + kRecordSecondNodeSlot);
    if (s2 != 0) {
        if (c2 > 0) {
            put32(rdram, main_slot + kSlotNext, s2);
            put32(rdram, s2 + kSlotNode, second);
            fill_slot(rdram, s2, vertices + kVertexSize * uint32_t(c3), c2, c3);
        } else {
            fill_slot(rdram, s2, 0, 0, 0);
        }
        put32(rdram, s2 + kSlotNext, 0);
    }
    const uint32_t s3 = u32(rdram, record + kRecordThirdNodeSlot);
    if (s3 != 0) {
        if (c3 > 0) {
            if (s2 != 0) put32(rdram, s2 + kSlotNext, s3);
            put32(rdram, s3 + kSlotNode, third);
            fill_slot(rdram, s3, vertices, c3, 0);
        } else {
            fill_slot(rdram, s3, 0, 0, 0);
        }
        put32(rdram, s3 + kSlotNext, 0);
    }
}

// Node display list (+0x10) = a1.
GAME_FUNC(main_1050, 8000D364, 0x8) { put32(rdram, U32(ctx->r4) + kNodeDisplayList, U32(ctx->r5)); }

// a0 node, a1 loaded record: the node's display list freed, the node attached
// anew without vertices, the record's buffers freed.
GAME_FUNC(main_1050, 8000D36C, 0x11C) {
    const uint32_t node = U32(ctx->r4), record = U32(ctx->r5);
    if (u8(rdram, record + kRecordLoaded) == 0) return;
    put8(rdram, record + kRecordLoaded, 0);
    const uint32_t list = u32(rdram, node + kNodeDisplayList);
    if (list != 0) {
        args(ctx, list);
        GAME_CALL(80000A00);
        put32(rdram, node + kNodeDisplayList, 0);
    }
    attach(rdram, ctx, node, 0);
    release_buffers(rdram, ctx, record);
}

// a0 node, a1 mode: v0 = mode | 0x80, stored as the node's colour slot byte
// when the mode is 0-3.
GAME_FUNC(main_1050, 8000E658, 0x1C) {
    const uint32_t value = U32(ctx->r5) | 0x80;
    if ((U32(ctx->r5) & 0xFC) == 0) put8(rdram, U32(ctx->r4) + kNodeColourSlot, uint8_t(value));
    ctx->r2 = S32(value);
}

// a0 node, a1 record array, a2 display list, a3 index: attaches record a3
// with the given display list.
GAME_FUNC(main_1050, 800106CC, 0xA4) {
    const uint32_t node = U32(ctx->r4), list = U32(ctx->r6);
    const uint32_t record = U32(ctx->r5) + kRecordSize * uint32_t(int32_t(int16_t(U32(ctx->r7))));
    put8(rdram, node + kNodeColourSlot, u8(rdram, record + kRecordFlag));
    put32(rdram, node + kNodeVertices, u32(rdram, record + kRecordVertices));
    const int32_t count = s8(rdram, record + kRecordVertexCount);
    attach(rdram, ctx, node, count);
    const uint32_t slot = u32(rdram, node + kNodeFirstSlot);
    if (slot == 0) return;
    fill_slot(rdram, slot, u32(rdram, record + kRecordVertices), count, s8(rdram, record + kRecordFirstVertex));
    put32(rdram, slot + kSlotDisplayList, list);
}

namespace {

constexpr uint32_t kPatchedFrame = 24;
constexpr uint32_t kPatchedS0 = 0x10;
constexpr uint32_t kPatchedRa = 0x14;

} // namespace

// a0 node, a1 record array, a2 display list, a3 index: the node takes the
// list and record a3's vertices and is attached; the fan edition's far code
// finishes the attach (the slot becomes kind 0) with this routine's 24-byte
// frame open (the caller's s0 and ra saved, s0 = the node) and returns to
// this routine's caller.
GAME_FUNC(main_1050, 80010670, 0x5C) {
    const uint32_t node = U32(ctx->r4);
    const uint32_t record = U32(ctx->r5) + kRecordSize * uint32_t(int32_t(int16_t(U32(ctx->r7))));
    const uint32_t frame = push_frame(ctx, kPatchedFrame);
    put32(rdram, frame + kPatchedS0, U32(ctx->r16));
    put32(rdram, frame + kPatchedRa, U32(ctx->r31));
    ctx->r16 = S32(node);
    put32(rdram, node + kNodeDisplayList, U32(ctx->r6));
    put32(rdram, node + kNodeVertices, u32(rdram, record + kRecordVertices));
    attach(rdram, ctx, node, s8(rdram, record + kRecordVertexCount));
    GAME_TAIL_LOOKUP(work_area(rdram) - kModelContinuationOffset);
}

// a0 triple buffer record: a 3,072-byte data block in three parts and a
// 96-byte command block in three parts, from the heap. The draws write them
// at once, so a heap that cannot supply them ends the game.
GAME_FUNC(main_1050, 8000DD18, 0x9C) {
    const uint32_t record = U32(ctx->r4);
    put16(rdram, record + kTripleInUse, 1);
    put16(rdram, record + kTripleIndex, 0);
    args(ctx, 0, 192);
    GAME_CALL(800109CC);
    const uint32_t data = U32(ctx->r2);
    if (data == 0) GAME_HEAP_EXHAUSTED(192 * kVertexSize);
    put32(rdram, record + kTripleData, data);
    for (uint32_t i = 0; i < 3; ++i) put32(rdram, record + kTripleDataParts + 4 * i, data + 1024 * i);
    args(ctx, 0, 12);
    GAME_CALL(80010A34);
    const uint32_t commands = U32(ctx->r2);
    if (commands == 0) GAME_HEAP_EXHAUSTED(12 * 8);
    put32(rdram, record + kTripleCommands, commands);
    for (uint32_t i = 0; i < 3; ++i) put32(rdram, record + kTripleCommandParts + 4 * i, commands + 32 * i);
}

// Frees a triple buffer record's blocks and clears its words.
GAME_FUNC(main_1050, 8000DDB4, 0x84) {
    const uint32_t record = U32(ctx->r4);
    if (u16(rdram, record + kTripleInUse) == 0) return;
    put16(rdram, record + kTripleInUse, 0);
    for (uint32_t block : {kTripleData, kTripleCommands}) {
        args(ctx, u32(rdram, record + block));
        GAME_CALL(80000A00);
        for (uint32_t i = 0; i < 4; ++i) put32(rdram, record + block + 4 * i, 0);
    }
}

// a0 triple buffer record, a1 node, a2 and a3 mesh records: a copy of a2's
// vertices in the next data buffer, drawn by the next command buffer (a3's
// geometry list, then a2's), attached to the node and registered. The two
// previous buffers stay as they are.
GAME_FUNC(main_1050, 8000DE38, 0x150) {
    const uint32_t triple = U32(ctx->r4), node = U32(ctx->r5), mesh = U32(ctx->r6), other = U32(ctx->r7);
    const int16_t index = int16_t((int16_t(u16(rdram, triple + kTripleIndex)) + 1) % 3);
    put16(rdram, triple + kTripleIndex, uint16_t(index));
    const uint32_t data = u32(rdram, triple + kTripleDataParts + 4 * uint32_t(index));
    const uint32_t commands = u32(rdram, triple + kTripleCommandParts + 4 * uint32_t(index));
    const int32_t count = s8(rdram, mesh + kRecordVertexCount);
    args(ctx, u32(rdram, mesh + kMeshVertices), data, uint32_t(count * int32_t(kVertexSize)));
    GAME_CALL(80032220);
    ListWriter out{rdram, commands};
    out(0xDE000000, u32(rdram, other + kMeshGeometry) - 0x80000000u);
    out(0xDE000000, u32(rdram, mesh + kMeshGeometry) - 0x80000000u);
    out(0xDF000000, 0);
    put32(rdram, node + kNodeVertices, data);
    attach(rdram, ctx, node, count);
    const uint32_t slot = u32(rdram, node + kNodeFirstSlot);
    if (slot == 0) return;
    put32(rdram, slot + kSlotVertices, data);
    put16(rdram, slot + kSlotVertexCount, uint16_t(count));
    put16(rdram, slot + kSlotFirstVertex, uint16_t(s8(rdram, mesh + kRecordFirstVertex)));
    put32(rdram, slot + kSlotDisplayList, commands);
    args(ctx, node);
    GAME_CALL(8000186C);
}

// a0 vertex, a1 x, a2 y, a3 s, stack words sp+16 t (low halfword), sp+20..32
// red, green, blue, alpha (low bytes): z and flag 0.
GAME_FUNC(main_1050, 80010778, 0x40) {
    const uint32_t v = U32(ctx->r4), in = sp(ctx);
    put16(rdram, v, uint16_t(U32(ctx->r5)));
    put16(rdram, v + 2, uint16_t(U32(ctx->r6)));
    put16(rdram, v + 4, 0);
    put16(rdram, v + 6, 0);
    put16(rdram, v + 8, uint16_t(U32(ctx->r7)));
    put16(rdram, v + 10, uint16_t(stack_word(rdram, in, 16)));
    for (uint32_t c = 0; c < 4; ++c) put8(rdram, v + 12 + c, uint8_t(stack_word(rdram, in, 20 + 4 * c)));
}

// Frees the words +0x0C and +0x10 of a0 (each when non-zero) and clears them.
GAME_FUNC(main_1050, 8000FE60, 0x50) {
    const uint32_t at = U32(ctx->r4);
    for (uint32_t off : {0x0Cu, 0x10u}) {
        const uint32_t block = u32(rdram, at + off);
        if (block == 0) continue;
        args(ctx, block);
        GAME_CALL(80000A00);
        put32(rdram, at + off, 0);
    }
}

GAME_FUNC(main_1050, 80010770, 0x8) {}

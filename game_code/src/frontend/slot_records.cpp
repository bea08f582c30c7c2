// Front-end overlay (ovl_a), the object slot records: four 788-byte records
// (block address at 0x80118EA4, record r at block + 788 r) that say what
// each of the resident engine's object slots shows, with their initialiser,
// accessors, light and change test; and the floor height and position
// readers the scenes use to place figures.
#include "game_code/game_functions.h"
#include "game_code/ovl_a_frames.hpp"
#include "guest.hpp"

using namespace game_code::guest;
namespace slot_init = game_code::ovl_a_frames::slot_init;

namespace {

constexpr uint32_t kSlotBlock = 0x80118EA4;
constexpr uint32_t kSlotOwnerTableWord = 0x80088FF8;
constexpr uint32_t kScreenMode = 0x80118AA0;
constexpr uint32_t kRecordSize = 788;

// Record fields (byte offsets).
constexpr uint32_t kPosition = 596;
constexpr uint32_t kAngle = 608;
constexpr uint32_t kAppliedTable = 624;
constexpr uint32_t kCurrentTable = 686;
constexpr uint32_t kAppliedValue = 748;
constexpr uint32_t kCurrentValue = 750;
constexpr uint32_t kState = 772;
constexpr uint32_t kLightLevels = 780;
constexpr uint32_t kLightDirection = 782;

// The resident engine's 2480-byte records, position at +84.
constexpr uint32_t kEngineRecords = 0x8009D69C;
constexpr uint32_t kEngineRecordSize = 2480;
constexpr uint32_t kFloorRamp = 0x8010C2E0;

uint32_t record(const uint8_t* rdram, uint32_t r) { return u32(rdram, kSlotBlock) + kRecordSize * r; }

void copy_point(uint8_t* rdram, uint32_t to, float x, float y, float z) {
    putf(rdram, to, x);
    putf(rdram, to + 4, y);
    putf(rdram, to + 8, z);
}

bool inside(float v, float limit) { return -limit < v && v < limit; }

} // namespace

// Object-slot block set-up, resumed from the fan edition's allocation:
// v0 = block, a2 = first record (0). Every record idle, without entry, at
// the origin facing angle 2048; the slot owner table's words of the records
// freed. Returns through the 24-byte frame the fan edition opened.
GAME_FUNC(ovl_a, 800FC3C4, 0x90) {
    const uint32_t block = U32(ctx->r2);
    put32(rdram, kSlotBlock, block);
    const uint32_t owners = u32(rdram, kSlotOwnerTableWord);
    for (int32_t r = int32_t(U32(ctx->r6)); r <= 3; ++r) {
        const uint32_t rec = block + kRecordSize * uint32_t(r);
        for (uint32_t off = 612; off <= 622; off += 2) put16(rdram, rec + off, 0xFFFF);
        put16(rdram, rec + 764, 0xFFFF);
        for (uint32_t off : {752u, 754u, 756u, 758u, 762u, 766u}) put16(rdram, rec + off, 0);
        put32(rdram, rec + kState, 128);
        for (uint32_t i = 0; i < 3; ++i) put32(rdram, rec + kPosition + 4 * i, 0);
        put32(rdram, rec + kAngle, 2048);
        put32(rdram, owners + 4 * uint32_t(r), 0xFFFFFFFF);
    }
    ctx->r31 = S32(u32(rdram, sp(ctx) + slot_init::kRa));
    pop_frame(ctx, slot_init::kSize);
}

// v0 = record a0's current appearance table.
GAME_FUNC(ovl_a, 800FD1D8, 0x30) { ctx->r2 = S32(record(rdram, U32(ctx->r4)) + kCurrentTable); }

// Record a0's current appearance value := a1 (16 bits); v0 = the record.
GAME_FUNC(ovl_a, 800FD208, 0x30) {
    const uint32_t rec = record(rdram, U32(ctx->r4));
    put16(rdram, rec + kCurrentValue, uint16_t(U32(ctx->r5)));
    ctx->r2 = S32(rec);
}

// v0 = record a0's idle bit (state AND 0x80).
GAME_FUNC(ovl_a, 800FD238, 0x34) { ctx->r2 = S32(u32(rdram, record(rdram, U32(ctx->r4)) + kState) & 0x80); }

// v0 = record a0's animation frame at its last light refresh.
GAME_FUNC(ovl_a, 800FC640, 0x30) {
    ctx->r2 = S32(uint32_t(int32_t(s16(rdram, record(rdram, U32(ctx->r4)) + 758))));
}

// The record's own light for record a0 (a0 < 0: all four): direction a1-a3
// (16 bits each), levels the low bytes of the stack words +16 and +20.
GAME_FUNC(ovl_a, 800FC94C, 0x7C) {
    const int32_t which = int32_t(U32(ctx->r4));
    const uint8_t level1 = uint8_t(u32(rdram, sp(ctx) + 16)), level2 = uint8_t(u32(rdram, sp(ctx) + 20));
    for (uint32_t r = 0; r < 4; ++r) {
        if (which >= 0 && uint32_t(which) != r) continue;
        const uint32_t rec = record(rdram, r);
        put8(rdram, rec + kLightLevels, level1);
        put8(rdram, rec + kLightLevels + 1, level2);
        put16(rdram, rec + kLightDirection, uint16_t(U32(ctx->r5)));
        put16(rdram, rec + kLightDirection + 2, uint16_t(U32(ctx->r6)));
        put16(rdram, rec + kLightDirection + 4, uint16_t(U32(ctx->r7)));
    }
}

// Change test of record a0: v0 = -1 when its current appearance (parts 0-18
// and the value) differs from the applied one, else the idle bit. Outside
// screen modes -20 and -19 part 18's first byte counts as changed whenever
// the applied one is not 0.
GAME_FUNC(ovl_a, 800FD26C, 0x138) {
    const uint32_t rec = record(rdram, U32(ctx->r4));
    const int32_t mode = s32(rdram, kScreenMode);
    const bool part18_special = uint32_t(mode + 20) >= 2;
    uint32_t changed = 0;
    for (uint32_t p = 0; p <= 18; ++p) {
        const uint32_t applied = rec + kAppliedTable + 3 * p, current = rec + kCurrentTable + 3 * p;
        if (p == 18 && part18_special) {
            if (u8(rdram, applied) != 0) changed |= 1;
        } else if (u8(rdram, current) != u8(rdram, applied)) {
            changed |= 1;
        }
        if (u8(rdram, current + 1) != u8(rdram, applied + 1) || u8(rdram, current + 2) != u8(rdram, applied + 2)) {
            changed |= 2;
        }
    }
    if (u16(rdram, rec + kCurrentValue) != u16(rdram, rec + kAppliedValue)) changed |= 2;
    ctx->r2 = changed != 0 ? S32(0xFFFFFFFF) : S32(u32(rdram, rec + kState) & 0x80);
}

// Empty routine.
GAME_FUNC(ovl_a, 800FCCA4, 0x8) {}

// ==== Positions and heights ==================================================================

// Floor height at point a0 (x, y, z floats), by the flags a1: 90 on the
// central square; with 0x4000 the far band (200 from z = 1800) and the
// ramp (z - 550) D between x = +-160; else with 0x2000 the raised strip.
GAME_FUNC(ovl_a, 800FC478, 0x1C8) {
    const uint32_t point = U32(ctx->r4), flags = U32(ctx->r5);
    const float x = f32(rdram, point), z = f32(rdram, point + 8);
    float y = 0.0f;
    if (inside(x, 300.0f) && inside(z, 300.0f)) {
        y = 90.0f;
    } else if (flags & 0x4000) {
        if (z >= 1800.0f) {
            y = 200.0f;
        } else if (inside(x, 160.0f) && 550.0f < z && z < 1800.0f) {
            y = float(double(z - 550.0f) * f64(rdram, kFloorRamp));
        }
    } else if (flags & 0x2000) {
        if (inside(x, 160.0f) && 300.0f <= z && z < 1800.0f) y = 90.0f;
    }
    putf(rdram, point + 4, y);
}

// Position of a figure to a1: a0 AND 4 selects object slot record (a0 AND
// 3), 140 above its feet; otherwise the resident engine's record a0, 50
// above.
GAME_FUNC(ovl_a, 800FC670, 0xBC) {
    const uint32_t source = U32(ctx->r4), to = U32(ctx->r5);
    if (source & 4) {
        const uint32_t rec = record(rdram, source & 3);
        copy_point(rdram, to, f32(rdram, rec + kPosition), f32(rdram, rec + kPosition + 4) + 140.0f,
                   f32(rdram, rec + kPosition + 8));
    } else {
        const uint32_t e = kEngineRecords + kEngineRecordSize * source;
        copy_point(rdram, to, f32(rdram, e + 84), f32(rdram, e + 88) + 50.0f, f32(rdram, e + 92));
    }
}

// x and z of the resident engine's record a0 to a1; y by a2: 0 leaves it,
// negative 90, positive 90 on the central square and 0 elsewhere.
GAME_FUNC(ovl_a, 800FC72C, 0xC0) {
    const uint32_t e = kEngineRecords + kEngineRecordSize * U32(ctx->r4), to = U32(ctx->r5);
    const int32_t mode = int32_t(U32(ctx->r6));
    const float x = f32(rdram, e + 84), z = f32(rdram, e + 92);
    putf(rdram, to, x);
    putf(rdram, to + 8, z);
    if (mode < 0) {
        putf(rdram, to + 4, 90.0f);
    } else if (mode > 0) {
        putf(rdram, to + 4, inside(x, 300.0f) && inside(z, 300.0f) ? 90.0f : 0.0f);
    }
}

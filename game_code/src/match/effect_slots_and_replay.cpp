// The four effect slots (objects a wrestler carries, launches or throws:
// their allocation, hand-over, flight, fall, settling and hand-over to the
// main segment's effect table) and the match replay (600-frame recording
// rings, the automatic trigger, requests by cause and the playback step with
// the fan edition's slow motion).
#include "game_code/ovl_d_frames.hpp"
#include "match_calls.hpp"

// The port's flag for the one jump into a caller's body (qrv/game_hooks.h).
extern "C" uint32_t gorm64vx_took_jump;

GAME_DECL_IN(80142684, ovl_d);

using namespace game_code::match;
namespace playback_frame = game_code::ovl_d_frames::playback;

namespace {

// Overlay data read here (cartridge contents).
constexpr uint32_t kCarryKinds = 0x801547DF;  // s8 by the row's carry kind (from 1)
constexpr uint32_t kRandomKinds = 0x801547E8; // s8, seven
constexpr uint32_t kThrowKinds = 0x801547F0;  // s8 by the row's throw kind
constexpr uint32_t kSpeedFloor = 0x801586C0;  // doubles
constexpr uint32_t kLaunchBase = 0x801586C8;
constexpr uint32_t kLaunchOffset = 0x801586D0;
constexpr uint32_t kSpinOffset = 0x801586D8;
constexpr uint32_t kSpinPositive = 0x801586E0;
constexpr uint32_t kSpinNegative = 0x801586E8;
constexpr uint32_t kSpinScale = 0x801586F0;
constexpr uint32_t kSnapshotPosition = 0x801586F8;
constexpr uint32_t kSnapshotAngle = 0x80158700;
constexpr uint32_t kSpread = 0x80158708;
constexpr uint32_t kSpawnHeight = 0x80158718;
constexpr uint32_t kSpawnSpeed = 0x80158720;
constexpr uint32_t kSpawnSlowing = 0x80158728;
constexpr uint32_t kSpawnLift = 0x80158730;
constexpr uint32_t kRecordScale = 0x80157A98;
constexpr uint32_t kPlaybackScale = 0x80157AC0;
constexpr uint32_t kEffectPositionScale = 0x80157AC8;
constexpr uint32_t kEffectValueScale = 0x80157AD0;

// Fields of an effect slot.
namespace Slot {
constexpr uint32_t kKind = 0x00;
constexpr uint32_t kShown = 0x04;
constexpr uint32_t kOwner = 0x08;
constexpr uint32_t kSettle = 0x0C;
constexpr uint32_t kFlags = 0x10; // u16: bit 0 falling, bits 1-2 flying, bit 3 high floor, bit 4 landed
constexpr uint32_t kX = 0x14;
constexpr uint32_t kY = 0x18;
constexpr uint32_t kZ = 0x1C;
constexpr uint32_t kTilt1 = 0x20;
constexpr uint32_t kTilt3 = 0x28;
constexpr uint32_t kDirection = 0x2C;
constexpr uint32_t kSpeed = 0x30;
constexpr uint32_t kSpin = 0x34;
constexpr uint32_t kLift = 0x38;
constexpr uint32_t kGravity = 0x3C;
} // namespace Slot

uint32_t slot_at(int32_t s) { return kEffectSlots + kEffectSlotSize * uint32_t(s); }
uint32_t table_entry(int32_t s) { return kEffectTable + kEffectEntrySize * uint32_t(s); }

void free_slot(uint8_t* rdram, uint32_t slot) {
    put32(rdram, slot + Slot::kKind, 0xFFFFFFFFu);
    put32(rdram, slot + Slot::kShown, 0xFFFFFFFFu);
    put32(rdram, slot + Slot::kOwner, 0xFFFFFFFFu);
    put16(rdram, slot + Slot::kFlags, 0);
}

int32_t low_half(const uint8_t* rdram, uint32_t at) { return int16_t(u32(rdram, at) & 0xFFFF); }

// The vertical step of a moving slot: y by the lift, the lift by gravity.
void rise(uint8_t* rdram, uint32_t slot) {
    putf(rdram, slot + Slot::kY, f32(rdram, slot + Slot::kY) + f32(rdram, slot + Slot::kLift));
    putf(rdram, slot + Slot::kLift, f32(rdram, slot + Slot::kLift) + f32(rdram, slot + Slot::kGravity));
}

// A value that is not above the speed floor becomes 1.0.
void floor_speed(uint8_t* rdram, uint32_t at) {
    if (!(double(f32(rdram, at)) > f64(rdram, kSpeedFloor))) putf(rdram, at, 1.0f);
}

// The nearest and farthest shape points of effect entry s from the record's
// body point: false when the entry names none.
bool shape_points(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t s, uint32_t scratch, uint32_t& nearest,
                  uint32_t& farthest) {
    const uint32_t entry = table_entry(s);
    const uint32_t n = u8(rdram, entry + 1);
    const uint32_t point = scratch, near_at = scratch + 16, far_at = scratch + 32;
    float best_near = 1000.0f, best_far = 0.0f;
    bool have_near = false, have_far = false;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t p = entry + 0x2C + 12 * k;
        putf(rdram, point, -f32(rdram, p));
        putf(rdram, point + 4, f32(rdram, p + 4));
        putf(rdram, point + 8, f32(rdram, p + 8));
        const float d = planar_offset(rdram, ctx, r + W::kBody, point, 0);
        if (d < best_near) {
            best_near = d, have_near = true;
            for (uint32_t i = 0; i < 12; i += 4) put32(rdram, near_at + i, u32(rdram, point + i));
        }
        if (d > best_far) {
            best_far = d, have_far = true;
            for (uint32_t i = 0; i < 12; i += 4) put32(rdram, far_at + i, u32(rdram, point + i));
        }
    }
    nearest = near_at;
    farthest = far_at;
    return have_near && have_far;
}

} // namespace

// ---- effect slots ---------------------------------------------------------------------

// Resets the four slots; their halfword +0x12 and the motion words stay.
GAME_FUNC(ovl_d, 80150580, 0x58) {
    for (int32_t s = 0; s < 4; ++s) {
        const uint32_t slot = slot_at(s);
        free_slot(rdram, slot);
        put32(rdram, slot + Slot::kSettle, 0);
        for (uint32_t o = Slot::kX; o <= Slot::kDirection; o += 4) put32(rdram, slot + o, 0);
    }
}

// The lowest free slot while fewer slots are taken than wrestler records in
// use, else -1.
GAME_FUNC(ovl_d, 80151554, 0x9C) {
    uint32_t used = 0, free = 0;
    int32_t lowest = -1;
    for (int k = 0; k < kWrestlers; ++k) used += s16(rdram, record_of(k) + W::kSlot) != -1 ? 1 : 0;
    for (int32_t s = 3; s >= 0; --s) {
        if (s32(rdram, slot_at(s) + Slot::kKind) == -1) ++free, lowest = s;
    }
    ctx->r2 = S32(4 - used < free ? lowest : -1);
}

// Attaches a slot to the record a0 with a kind from its parameter row (flags
// a1: bit 2 the carried kind, bit 1 shows it at once); v0 = 1 when attached.
GAME_FUNC(ovl_d, 801505D8, 0x160) {
    Frame frame(ctx, 32);
    const uint32_t r = arg_of(ctx, 0), flags = arg_of(ctx, 1);
    const uint32_t row = param_row(rdram, r);
    if ((flags & 4) && u8(rdram, row + Param::kCarryKind) == 0) {
        ctx->r2 = 0;
        return;
    }
    GAME_CALL(80151554);
    const int32_t s = int32_t(U32(ctx->r2));
    if (s == -1) {
        ctx->r2 = 0;
        return;
    }
    or8(rdram, r + W::kObject, 1);
    put32(rdram, r + W::kEffectSlot, uint32_t(s));
    int32_t kind;
    if (flags & 4) {
        kind = s8(rdram, kCarryKinds + u8(rdram, row + Param::kCarryKind));
    } else if (u8(rdram, row + Param::kThrowKind) != 0 && chance(rdram, ctx, 800)) {
        kind = s8(rdram, kThrowKinds + u8(rdram, row + Param::kThrowKind));
    } else {
        kind = s8(rdram, kRandomKinds + uint32_t(draw(rdram, ctx) % 7));
    }
    const uint32_t slot = slot_at(s);
    put32(rdram, slot + Slot::kKind, uint32_t(kind));
    if (kind < 5) or8(rdram, r + W::kObject, 2);
    put32(rdram, slot + Slot::kOwner, uint32_t(int32_t(s16(rdram, r + W::kIndex))));
    if (flags & 2) put32(rdram, slot + Slot::kShown, uint32_t(kind));
    ctx->r2 = 1;
}

// Hands the slot that a1 holds to a0. Only a slot index 0-3 names a slot to
// re-own; the records are updated in any case.
GAME_FUNC(ovl_d, 80150D3C, 0x40) {
    const uint32_t t = arg_of(ctx, 0), g = arg_of(ctx, 1);
    const int32_t s = s32(rdram, g + W::kEffectSlot);
    put32(rdram, t + W::kEffectSlot, uint32_t(s));
    if (s >= 0 && s <= 3) put32(rdram, slot_at(s) + Slot::kOwner, uint32_t(int32_t(s16(rdram, t + W::kIndex))));
    or8(rdram, t + W::kObject, uint8_t(u8(rdram, g + W::kObject) & 3));
    and8(rdram, g + W::kObject, uint8_t(~3));
}

// Launches the slot that a0 holds: it loses its owner, is restarted in the
// effect table and falls with a random lift and spin.
GAME_FUNC(ovl_d, 801509CC, 0x1A0) {
    Frame frame(ctx, 32);
    const uint32_t r = arg_of(ctx, 0);
    if ((u8(rdram, r + W::kObject) & 1) == 0) return;
    const int32_t s = s32(rdram, r + W::kEffectSlot);
    const uint32_t slot = slot_at(s);
    and8(rdram, r + W::kObject, uint8_t(~3));
    put32(rdram, slot + Slot::kOwner, 0xFFFFFFFFu);
    effect_entry(rdram, ctx, s, -1, low_half(rdram, slot + Slot::kShown), slot + Slot::kX);
    or16(rdram, slot + Slot::kFlags, (u16(rdram, r + W::kFlagsA) & 0x0048) ? 9 : 1);
    putf(rdram, slot + Slot::kGravity, -1.75f);
    const int32_t lift = draw(rdram, ctx) % 7;
    putf(rdram, slot + Slot::kLift, float(f64(rdram, kLaunchBase) + double(lift) - f64(rdram, kLaunchOffset)));
    const int32_t spin = draw(rdram, ctx) % 40;
    const float t = float(double(spin) - f64(rdram, kSpinOffset));
    const float u = float(double(t) + (t < 0.0f ? f64(rdram, kSpinNegative) : f64(rdram, kSpinPositive)));
    putf(rdram, slot + Slot::kSpin, float(f64(rdram, kSpinScale) * double(u)));
    put32(rdram, slot + Slot::kSettle, 0);
}

// At the throwing frame of A's motion (a0), spawns the thrown object flying
// from A toward B (a1); v0 = 1 when spawned. a2 non-zero skips.
GAME_FUNC(ovl_d, 80151148, 0x1C0) {
    Frame frame(ctx, 48);
    const uint32_t a = arg_of(ctx, 0), b = arg_of(ctx, 1), skip = arg_of(ctx, 2);
    const uint8_t thrown = u8(rdram, a + W::kThrowKind);
    if (skip != 0 || thrown == 0 || s16(rdram, a + W::kFrame) != int32_t(u8(rdram, a + W::kThrowFrame))) {
        ctx->r2 = 0;
        return;
    }
    GAME_CALL(80151554);
    const int32_t s = int32_t(U32(ctx->r2));
    if (s == -1) {
        ctx->r2 = 0;
        return;
    }
    const bool q = thrown == 1;
    const uint32_t slot = slot_at(s);
    put32(rdram, a + W::kEffectSlot, uint32_t(s));
    put32(rdram, slot + Slot::kKind, q ? 8 : 7);
    put32(rdram, slot + Slot::kShown, q ? 8 : 7);
    put16(rdram, slot + Slot::kFlags, q ? 2 : 4);
    put32(rdram, slot + Slot::kOwner, 0xFFFFFFFFu);
    const uint32_t offset = frame.at(0x18), record = frame.at(0x28);
    putf(rdram, offset, 0.0f);
    putf(rdram, offset + 4, 0.0f);
    putf(rdram, offset + 8, 20.0f);
    rotate_point(rdram, ctx, a + 0xF8, offset, s32(rdram, a + W::kFacing), slot + Slot::kX);
    const float ay = f32(rdram, a + W::kLookPoint + 4), by = f32(rdram, b + W::kLookPoint + 4);
    putf(rdram, slot + Slot::kY, float(f64(rdram, kSpawnHeight) * double(ay + by)));
    const float length = planar_offset(rdram, ctx, a + W::kLookPoint, b + W::kLookPoint, record);
    put32(rdram, slot + Slot::kDirection, u32(rdram, record + 12));
    putf(rdram, slot + Slot::kSpeed, float(f64(rdram, kSpawnSpeed) * double(length)));
    putf(rdram, slot + Slot::kSpin, float(-f64(rdram, kSpawnSlowing) * double(length)));
    putf(rdram, slot + Slot::kLift, float(f64(rdram, kSpawnLift) * double(by - ay)));
    putf(rdram, slot + Slot::kGravity, 0.0f);
    put8(rdram, table_entry(s), 0);
    ctx->r2 = 1;
}

// Per-frame motion of the slots: a falling slot spins, drops and lands (its
// tilts then turn flat, after which it settles for 21 frames and is freed); a
// flying slot travels along its direction with slowing speed.
GAME_FUNC(ovl_d, 80150738, 0x294) {
    Frame frame(ctx, 40);
    const uint32_t v = frame.at(0x18);
    for (int32_t s = 0; s < 4; ++s) {
        const uint32_t slot = slot_at(s);
        uint16_t flags = u16(rdram, slot + Slot::kFlags);
        if (flags == 0) continue;
        if (flags & 1) {
            const int32_t spin = zarnet_arith::trunc_w_s(f32(rdram, slot + Slot::kSpin));
            put32(rdram, slot + Slot::kDirection,
                  uint32_t(angle_sum(rdram, ctx, s32(rdram, slot + Slot::kDirection), spin)));
            rise(rdram, slot);
            const float floor = (flags & 8) ? 94.0f : 4.0f;
            if (f32(rdram, slot + Slot::kY) < floor) {
                flags |= 0x10;
                put16(rdram, slot + Slot::kFlags, flags);
                putf(rdram, slot + Slot::kY, floor);
                putf(rdram, slot + Slot::kLift, -1.0f);
                const int32_t t1 = s32(rdram, slot + Slot::kTilt1), t3 = s32(rdram, slot + Slot::kTilt3);
                if ((t1 != 0 && t1 != 0x800) || (t3 != 0 && t3 != 0x800)) {
                    for (uint32_t at : {slot + Slot::kTilt1, slot + Slot::kTilt3}) {
                        const int32_t a = s32(rdram, at);
                        args(ctx, at, (a < 0 ? -a : a) >= 0x400 ? 0x800u : 0u, 113);
                        GAME_CALL(8013F5E4);
                    }
                } else {
                    const int32_t c = s32(rdram, slot + Slot::kSettle);
                    if (c > 20) {
                        free_slot(rdram, slot);
                    } else if (c < 15) {
                        const float spin_now = f32(rdram, slot + Slot::kSpin);
                        putf(rdram, slot + Slot::kSpin, spin_now - spin_now / float(15 - c));
                    }
                    put32(rdram, slot + Slot::kSettle, uint32_t(c + 1));
                }
            }
        }
        flags = u16(rdram, slot + Slot::kFlags);
        if ((flags & 6) == 0) continue;
        polar(rdram, ctx, s32(rdram, slot + Slot::kDirection), f32(rdram, slot + Slot::kSpeed), v);
        putf(rdram, slot + Slot::kX, f32(rdram, slot + Slot::kX) + f32(rdram, v));
        putf(rdram, slot + Slot::kZ, f32(rdram, slot + Slot::kZ) + f32(rdram, v + 8));
        putf(rdram, slot + Slot::kSpeed, f32(rdram, slot + Slot::kSpeed) + f32(rdram, slot + Slot::kSpin));
        floor_speed(rdram, slot + Slot::kSpeed);
        rise(rdram, slot);
        floor_speed(rdram, slot + Slot::kLift);
    }
}

// Frees thrown objects that the effect table reports finished, then hands
// every slot to its effect table entry.
GAME_FUNC(ovl_d, 80150B6C, 0xBC) {
    Frame frame(ctx, 24);
    for (int32_t s = 0; s < 4; ++s) {
        const uint32_t slot = slot_at(s);
        const int32_t shown = s32(rdram, slot + Slot::kShown);
        if ((shown == 7 || shown == 8) && u8(rdram, table_entry(s)) == 1) free_slot(rdram, slot);
    }
    for (int32_t s = 0; s < 4; ++s) {
        const uint32_t slot = slot_at(s);
        effect_entry(rdram, ctx, s, low_half(rdram, slot + Slot::kOwner), low_half(rdram, slot + Slot::kShown),
                     slot + Slot::kX);
    }
}

// The replay snapshot of the four slots: 12 bytes each at a0.
GAME_FUNC(ovl_d, 80150C28, 0x114) {
    const uint32_t out = arg_of(ctx, 0);
    const double position = f64(rdram, kSnapshotPosition), angle = f64(rdram, kSnapshotAngle);
    for (int32_t s = 0; s < 4; ++s) {
        const uint32_t slot = slot_at(s), e = out + 12 * uint32_t(s);
        put8(rdram, e, uint8_t(u32(rdram, slot + Slot::kOwner)));
        put8(rdram, e + 1, uint8_t(u32(rdram, slot + Slot::kShown)));
        for (uint32_t c = 0; c < 3; ++c) {
            const float v = f32(rdram, slot + Slot::kX + 4 * c);
            put16(rdram, e + 2 + 2 * c, uint16_t(zarnet_arith::trunc_w_d(double(v) * position)));
        }
        for (uint32_t c = 0; c < 4; ++c) {
            const int32_t a = s32(rdram, slot + Slot::kTilt1 + 4 * c);
            put8(rdram, e + 8 + c, uint8_t(zarnet_arith::trunc_w_d(double(a) * angle)));
        }
    }
}

// Spread of the shape of the slot that a0 holds: a point between its shape
// points nearest to and farthest from the body point to a1, f0 = the scaled
// distance between them. Without a slot or shape points: the body point and
// 0.0.
GAME_FUNC(ovl_d, 80150D7C, 0x210) {
    Frame frame(ctx, 72);
    const uint32_t r = arg_of(ctx, 0), out = arg_of(ctx, 1);
    const int32_t s = s32(rdram, r + W::kEffectSlot);
    uint32_t nearest = 0, farthest = 0;
    if (s < 0 || s > 3 || !shape_points(rdram, ctx, r, s, frame.at(0x18), nearest, farthest)) {
        for (uint32_t c = 0; c < 12; c += 4) put32(rdram, out + c, u32(rdram, r + W::kBody + c));
        ctx->f0.fl = 0.0f;
        return;
    }
    const double t = f64(rdram, kSpread);
    for (uint32_t c = 0; c < 12; c += 4) {
        const float n = f32(rdram, nearest + c), f = f32(rdram, farthest + c);
        putf(rdram, out + c, float(double(n) + t * double(f - n)));
    }
    const float d = planar_offset(rdram, ctx, nearest, farthest, 0);
    ctx->f0.fl = float(t * double(d));
}

// Seven frames after the throwing frame of A's motion (a0), the resident
// routine for B's (a1) slot.
GAME_FUNC(ovl_d, 80151308, 0x44) {
    Frame frame(ctx, 24);
    const uint32_t a = arg_of(ctx, 0), b = arg_of(ctx, 1);
    if (u8(rdram, a + W::kThrowKind) != 0 && s16(rdram, a + W::kFrame) == int32_t(u8(rdram, a + W::kThrowFrame)) + 7) {
        args(ctx, uint32_t(int32_t(s16(rdram, b + W::kIndex))), uint32_t(low_half(rdram, a + W::kEffectSlot)));
        GAME_CALL(80014658);
    }
}

// ---- the replay ----------------------------------------------------------------------------

namespace {

uint32_t ring_entry(int32_t k, int32_t i) { return kWrestlerRings + kRingSize * uint32_t(k) + 12 * uint32_t(i); }

int32_t normalise(int32_t i) {
    if (i >= kReplayEntries) i -= kReplayEntries;
    if (i < 0) i += kReplayEntries;
    return i;
}

void record_frame(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t n = s32(rdram, Replay::kRecording);
    const double factor = f64(rdram, kRecordScale);
    for (int k = 0; k < kWrestlers; ++k) {
        const uint32_t r = record_of(k), e = ring_entry(k, n);
        if (s16(rdram, r + W::kSlot) == -1) {
            put16(rdram, e + 8, 0xFFFF);
            continue;
        }
        put16(rdram, e, uint16_t(zarnet_arith::trunc_w_d(double(f32(rdram, r + W::kPosX)) * factor)));
        put16(rdram, e + 2, uint16_t(zarnet_arith::trunc_w_d(double(f32(rdram, r + W::kPosZ)) * factor)));
        put16(rdram, e + 4, uint16_t(zarnet_arith::trunc_w_d(double(f32(rdram, r + W::kPosY)) * factor)));
        put16(rdram, e + 6, uint16_t(u32(rdram, r + W::kFacing)));
        put16(rdram, e + 8, u16(rdram, r + W::kMotion));
        const int16_t frame = s16(rdram, r + W::kFrame);
        const int32_t mode = s32(rdram, kMotionModes + 4 * uint32_t(k));
        uint16_t bits = frame > 0 ? uint16_t((frame - 1) & 0x3FF) : 0;
        if (mode == 2 || mode == 3) bits |= 0x8000;
        if (mode == 6) bits |= 0x4000;
        put16(rdram, e + 10, bits);
    }
    args(ctx, kEffectRing + 48 * uint32_t(n));
    GAME_CALL(80150C28);
    put32(rdram, Replay::kRecording, uint32_t(n + 1 == kReplayEntries ? 0 : n + 1));
}

void auto_trigger(uint8_t* rdram) {
    const uint32_t flags = u32(rdram, kFlagWord);
    if ((flags & 0x100) || u8(rdram, Replay::kAutoReplays) == 0) return;
    int busy = 0;
    for (int k = 0; k < kWrestlers; ++k) {
        const uint32_t r = record_of(k);
        if (s16(rdram, r + W::kSlot) != -1 && (u8(rdram, r + W::kControl) & 0x08)) ++busy;
    }
    const uint32_t options = u32(rdram, kOptionWord);
    if (!((options & 0x100) || ((options & 0x10400) && busy < 3))) return;
    for (int k = 0; k < kWrestlers; ++k) {
        const uint32_t r = record_of(k);
        if (s16(rdram, r + W::kSlot) == -1 || (u8(rdram, r + W::kControl) & 0x08) == 0) continue;
        if ((u8(rdram, record_of(s32(rdram, r + W::kOpponent)) + W::kControl) & 0x08) == 0) continue;
        if (s16(rdram, r + W::kFrame) != int32_t(u8(rdram, r + W::kReplayMark)) + 15) continue;
        const uint32_t mask = u32(rdram, kWrestlerMasks + 4 * uint32_t(k));
        if ((mask & flags) == 0) continue;
        put32(rdram, Replay::kSubject, uint32_t(k));
        put32(rdram, Replay::kSecond, u32(rdram, r + W::kOpponent));
        put32(rdram, kFlagWord, mask | 1);
        put32(rdram, Replay::kPasses, 2);
        put32(rdram, Replay::kStartOffset, uint32_t(-15));
        put32(rdram, Replay::kStepsPerEntry, 1);
        put32(rdram, Replay::kStart, u32(rdram, Replay::kRecording));
        put32(rdram, Replay::kEnd, u32(rdram, Replay::kRecording));
        return;
    }
}

void start_replay(uint8_t* rdram) {
    uint32_t flags = (u32(rdram, kFlagWord) & ~1u) | 0xFA;
    put32(rdram, kFlagWord, flags);
    int32_t start = normalise(s32(rdram, Replay::kStart) + s32(rdram, Replay::kStartOffset));
    if (flags & 0x100) {
        // Back to the first frame of the subject's motion; one lap at most (a
        // wrestler resting at a motion's end for ten seconds fills the ring).
        const int32_t subject = s32(rdram, Replay::kSubject);
        for (int steps = 0; steps < kReplayEntries && (u16(rdram, ring_entry(subject, start) + 10) & 0x3FE) != 0;
             ++steps) {
            start = start == 0 ? kReplayEntries - 1 : start - 1;
        }
    }
    put32(rdram, Replay::kStart, uint32_t(start));
    put32(rdram, Replay::kPlayback, uint32_t(start));
    put32(rdram, Replay::kStepCounter, 0);
    const int32_t camera = s16(rdram, Replay::kCameraValues + 2 * u32(rdram, Replay::kSubject));
    put32(rdram, Replay::kCamera, uint32_t(camera) | 0xDE);
}

// The playback from its camera-request store on (steps 3-7), then the
// return of the playback step.
void playback_rest(uint8_t* rdram, zarnet_context* ctx, bool store_camera) {
    const uint32_t base = sp(ctx);
    if (store_camera) put16(rdram, kCameraRequest, uint16_t(u32(rdram, Replay::kCamera) & 0xFF3F));
    put32(rdram, kFlagWord, u32(rdram, kFlagWord) & ~8u);
    const int32_t index = s32(rdram, Replay::kPlayback);
    const uint32_t placement = base + playback_frame::kPlacement, values = base + playback_frame::kEffect;
    const double scale = f64(rdram, kPlaybackScale);
    for (int k = 0; k < kWrestlers; ++k) {
        if (s16(rdram, record_of(k) + W::kSlot) == -1) continue;
        const uint32_t e = ring_entry(k, index);
        const int16_t motion = s16(rdram, e + 8);
        args(ctx, uint32_t(k), motion == -1 ? 0 : 1);
        GAME_CALL(800159A8);
        if (motion == -1) continue;
        const uint32_t mask = u32(rdram, Replay::kPlaybackMasks + 4 * uint32_t(k));
        const uint16_t bits = u16(rdram, e + 10);
        int32_t frame, mode;
        if (mask & u32(rdram, kFlagWord)) {
            args(ctx, uint32_t(k), uint32_t(int32_t(motion)), bits & 0x3FE);
            GAME_CALL(800123FC);
            frame = bits & 0x3FE;
            mode = 0;
        } else {
            frame = bits & 0x3FF;
            mode = (bits & 0x8000) ? 2 : (bits & 0x4000) ? 6 : 0;
        }
        putf(rdram, placement, float(double(s16(rdram, e)) * scale));
        putf(rdram, placement + 4, float(double(s16(rdram, e + 4)) * scale));
        putf(rdram, placement + 8, float(double(s16(rdram, e + 2)) * scale));
        put32(rdram, placement + 12, uint32_t(int32_t(s16(rdram, e + 6))));
        args(ctx, uint32_t(k), uint32_t(int32_t(motion)), uint32_t(frame), placement);
        put32(rdram, base + 0x10, 0);
        put32(rdram, base + 0x14, uint32_t(mode));
        GAME_CALL(80011CFC);
        put32(rdram, kFlagWord, u32(rdram, kFlagWord) & ~mask);
    }
    const uint32_t block = kEffectRing + 48 * uint32_t(index);
    const double position = f64(rdram, kEffectPositionScale), value = f64(rdram, kEffectValueScale);
    for (int32_t s = 0; s < 4; ++s) {
        const uint32_t e = block + 12 * uint32_t(s);
        for (uint32_t c = 0; c < 3; ++c) putf(rdram, values + 4 * c, float(double(s16(rdram, e + 2 + 2 * c)) * position));
        for (uint32_t c = 0; c < 4; ++c) {
            put32(rdram, values + 12 + 4 * c, uint32_t(zarnet_arith::trunc_w_d(double(s8(rdram, e + 8 + c)) * value)));
        }
        effect_entry(rdram, ctx, s, s8(rdram, e), s8(rdram, e + 1), values);
    }
    const int32_t counter = s32(rdram, Replay::kStepCounter);
    uint32_t flags = u32(rdram, kFlagWord);
    flags = counter == 0 ? (flags | 0x20000) : (flags & ~0x20000u);
    put32(rdram, kFlagWord, flags);
    int32_t playback = index;
    if (counter + 1 >= s32(rdram, Replay::kStepsPerEntry)) {
        put32(rdram, Replay::kStepCounter, 0);
        ++playback;
    } else {
        put32(rdram, Replay::kStepCounter, uint32_t(counter + 1));
    }
    if (playback > kReplayEntries - 1) playback = 0;
    put32(rdram, Replay::kPlayback, uint32_t(playback));
    if (playback == s32(rdram, Replay::kEnd)) {
        put32(rdram, Replay::kPlayback, u32(rdram, Replay::kStart));
        int32_t passes = s32(rdram, Replay::kPasses);
        bool over = false;
        if (passes != kEndlessPasses) {
            put32(rdram, Replay::kPasses, uint32_t(--passes));
            over = passes < 1;
        }
        if (over) {
            put32(rdram, kFlagWord, 0);
            put16(rdram, kCameraRequest, 0);
        } else {
            put32(rdram, kFlagWord, u32(rdram, kFlagWord) | 0xF8);
        }
    }
    close_saved_frame(rdram, ctx, playback_frame::kSize, playback_frame::kS0, playback_frame::kSaved,
                      playback_frame::kRa);
}

} // namespace

// Clears the match flag word and the recording index.
GAME_FUNC(ovl_d, 80141E2C, 0x14) {
    put32(rdram, kFlagWord, 0);
    put32(rdram, Replay::kRecording, 0);
}

// Records one frame (unless suspended), tests the automatic trigger and
// starts a replay that is due; the last two wait while the match's entry
// request bits 0x000F are set.
GAME_FUNC(ovl_d, 80141E40, 0x500) {
    Frame frame(ctx, 24);
    if ((u32(rdram, kFlagWord) & 4) == 0) record_frame(rdram, ctx);
    if (u16(rdram, kEntryBits) & 0x000F) return;
    auto_trigger(rdram);
    if (u32(rdram, kFlagWord) & 1) start_replay(rdram);
}

// A replay of subject a0 with second wrestler a1 for cause a2: v0 = the end
// index, or 9999 (nothing changed) while the match option word refuses
// replays.
GAME_FUNC(ovl_d, 80142340, 0x2DC) {
    const uint32_t options = u32(rdram, kOptionWord);
    if (options & 0x8000) {
        ctx->r2 = kEndlessPasses;
        return;
    }
    const int32_t subject = int32_t(arg_of(ctx, 0)), second = int32_t(arg_of(ctx, 1));
    const uint32_t cause = arg_of(ctx, 2);
    put32(rdram, Replay::kPasses, kEndlessPasses);
    put32(rdram, Replay::kSubject, uint32_t(subject));
    put32(rdram, Replay::kSecond, uint32_t(second));
    put32(rdram, Replay::kStepsPerEntry, 1);
    uint32_t flags = u32(rdram, kFlagWord) | 0x100;
    const int32_t n = s32(rdram, Replay::kRecording);
    const int32_t left = s16(rdram, record_of(subject) + W::kFramesLeft);
    const bool long_rule = (u32(rdram, kRuleWord) & 0x80000) != 0;
    int32_t offset = s32(rdram, Replay::kStartOffset), end = s32(rdram, Replay::kEnd);
    switch (cause) {
    case 0x2000:
        flags |= 0x900;
        if ((options & 0x200) == 0) {
            offset = -360;
            end = long_rule ? n - 144 : n - 60;
        } else {
            offset = long_rule ? -270 : -180;
            end = n + left + 3;
        }
        break;
    case 0x1000:
        flags |= 0x500, offset = -360, end = n + left + 3;
        break;
    case 0x800000:
        flags |= 0x1100, offset = -360, end = n + left + 3;
        break;
    case 0x8000: {
        const uint16_t h = u16(rdram, record_of(second) + W::kFlags68);
        flags |= 0x300;
        if (h & 0x0080) {
            offset = -135, end = n + 3;
        } else if ((h & 0x0400) == 0) {
            offset = -135, end = n - 90;
        } else {
            offset = -120, end = n - 360;
        }
        break;
    }
    default: break;
    }
    put32(rdram, kFlagWord, flags);
    put32(rdram, Replay::kStartOffset, uint32_t(offset));
    end = normalise(end);
    put32(rdram, Replay::kEnd, uint32_t(end));
    put32(rdram, Replay::kStart, uint32_t(end));
    ctx->r2 = S32(end);
}

// One playback step. The fan edition's hook may switch slow motion and, on
// the step after a pass starts, run the rest of this step itself (through
// func_80142684_ovl_d) and say so in the port flag.
GAME_FUNC(ovl_d, 8014261C, 0x68) {
    open_saved_frame(rdram, ctx, playback_frame::kSize, playback_frame::kS0, playback_frame::kSaved,
                     playback_frame::kRa);
    gorm64vx_took_jump = 0;
    ctx->r2 = S32(u32(rdram, kFlagWord) & 8);
    GAME_CALL(8003AFA0);
    if (gorm64vx_took_jump != 0) {
        gorm64vx_took_jump = 0;
        return;
    }
    put16(rdram, kCameraRequest, uint16_t(u32(rdram, Replay::kCamera)));
    args(ctx, 11, 0, 0);
    GAME_CALL(8001F6AC);
    playback_rest(rdram, ctx, false);
}

// The playback step from its camera-request store on, on its parent's frame.
GAME_FUNC_IN(ovl_d, 80142684, 0x51C) { playback_rest(rdram, ctx, true); }

// v0 = 1 while a replay plays, 0 while the match state byte has bits 0x0C.
GAME_FUNC(ovl_d, 80142BA0, 0x2C) {
    ctx->r2 = (u8(rdram, kStateByte) & 0x0C) ? 0 : (u32(rdram, kFlagWord) >> 1) & 1;
}

// v0 = 1 on the first showing of a recorded entry.
GAME_FUNC(ovl_d, 80142BCC, 0x14) { ctx->r2 = (u32(rdram, kFlagWord) >> 17) & 1; }

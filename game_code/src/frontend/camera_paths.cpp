// Front-end overlay (ovl_a), the camera: camera paths of six channels (x, y,
// z and three angles) over key lists, linear for two keys and a natural
// cubic spline otherwise; the per-frame camera update with its optional
// follow of a target point; the 12-bit direction of a vector.
//
// Key lists hold {s16 value, s16 time} keys in ascending time, ended by a key
// whose time is 0x7FFF; the spline routines use the times with bit 0 cleared.
// At most 32 keys are counted: the spline buffer of a channel holds 32
// doubles, and a longer list would overrun the next channel's buffer.
#include <cmath>

#include "game_code/game_functions.h"
#include "game_code/ovl_a_frames.hpp"
#include "guest.hpp"

using namespace game_code::guest;
using game_code::bits_to_float;
using game_code::float_to_bits;
namespace spline_frame = game_code::ovl_a_frames::spline;

GAME_DECL(80030A80); // square root
GAME_DECL(80031C90); // position matrix
GAME_DECL(800345E0); // point transform
GAME_DECL(8000DF88); // default camera of a frame request record
GAME_DECL(8000E3AC); // default-style camera with a scaled angle
GAME_DECL(8000E428); // camera with field of view
GAME_DECL(800F0710);
GAME_DECL(800F0774);
GAME_DECL(800F07B4);
GAME_DECL(800F07C8);
GAME_DECL(800F0978);
GAME_DECL(800F0A90);
GAME_DECL(800F3424);
GAME_DECL(800F3594);
GAME_DECL(800F3944);

namespace {

constexpr uint32_t kPathTable = 0x80115780;
constexpr uint32_t kPosition = 0x80115788;
constexpr uint32_t kAngles = 0x80115794;
constexpr uint32_t kEye = 0x801157A0;
constexpr uint32_t kLookAt = 0x801157AC;
constexpr uint32_t kFollowAngles = 0x801157B8;
constexpr uint32_t kFollowTarget = 0x801157C4;
constexpr uint32_t kFollowCleared = 0x801157D0; // 64-bit
constexpr uint32_t kPathIndex = 0x801157D8;
constexpr uint32_t kFollowReset = 0x801157DC;
constexpr uint32_t kChannelTime = 0x801157F8;
constexpr uint32_t kChannelKeys = 0x80115810;
constexpr uint32_t kChannelDirection = 0x80115828;
constexpr uint32_t kChannelOutput = 0x80115840;
constexpr uint32_t kSplineBuffers = 0x80115860;
constexpr uint32_t kFieldOfView = 0x80108900;
constexpr uint32_t kCurrentPosition = 0x80108904;
constexpr uint32_t kFollowWeight = 0x80118EB0;
constexpr uint32_t kElapsedFields = 0x80119128;

// Double constants of the overlay's data.
constexpr uint32_t kSplineFactor = 0x8010C270;
constexpr uint32_t kQuarterTurn = 0x8010C278;
constexpr uint32_t kMinusQuarterTurn = 0x8010C280;
constexpr uint32_t kTurnsPerRadian = 0x8010C288;
constexpr uint32_t kDegreesPerUnit1 = 0x8010C290;
constexpr uint32_t kDegreesPerUnit2 = 0x8010C298;
constexpr uint32_t kAngle3Scale = 0x8010C2A0;

constexpr int32_t kDefaultFieldOfView = 33;
constexpr int16_t kEndTime = 0x7FFF;
constexpr uint32_t kMaxKeys = 32;
constexpr int kChannels = 6;

int16_t key_value(const uint8_t* rdram, uint32_t keys, uint32_t i) { return s16(rdram, keys + 4 * i); }
int16_t key_time(const uint8_t* rdram, uint32_t keys, uint32_t i) { return s16(rdram, keys + 4 * i + 2); }
// Key time with bit 0 cleared, as the spline routines read it.
int32_t spline_time(const uint8_t* rdram, uint32_t keys, uint32_t i) {
    return int32_t(u16(rdram, keys + 4 * i + 2) >> 1) * 2;
}

// Keys before the end key, at most 32.
uint32_t count_keys(const uint8_t* rdram, uint32_t keys) {
    uint32_t n = 0;
    while (n < kMaxKeys && key_time(rdram, keys, n) != kEndTime) ++n;
    return n;
}

// The last key before the end key (the end key itself in an empty list).
uint32_t last_key(uint32_t count) { return count > 0 ? count - 1 : 0; }

// Key list of channel k of path entry `index`.
uint32_t channel_keys(const uint8_t* rdram, uint32_t index, int k) {
    const uint32_t descriptor = u32(rdram, u32(rdram, kPathTable) + 8 * index);
    return u32(rdram, descriptor + 4 * uint32_t(k));
}

void set_channel(uint8_t* rdram, int k, uint32_t what, uint32_t v) { put32(rdram, what + 4 * uint32_t(k), v); }

// Key counts from path entry `index`; outputs at the last keys, channels idle.
void place_channels_at_end(uint8_t* rdram, uint32_t index) {
    for (int k = 0; k < kChannels; ++k) {
        const uint32_t keys = channel_keys(rdram, index, k);
        const uint32_t n = count_keys(rdram, keys);
        set_channel(rdram, k, kChannelKeys, n);
        putf(rdram, kChannelOutput + 4 * uint32_t(k), float(key_value(rdram, keys, last_key(n))));
        set_channel(rdram, k, kChannelDirection, 0);
    }
}

// The camera := the six channel outputs.
void camera_from_outputs(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t frame = push_frame(ctx, 24);
    ctx->f12.fl = f32(rdram, kChannelOutput);
    ctx->f14.fl = f32(rdram, kChannelOutput + 4);
    ctx->r6 = S32(u32(rdram, kChannelOutput + 8));
    ctx->r7 = S32(u32(rdram, kChannelOutput + 12));
    put32(rdram, frame + 16, u32(rdram, kChannelOutput + 16));
    put32(rdram, frame + 20, u32(rdram, kChannelOutput + 20));
    GAME_CALL(800F3944);
    pop_frame(ctx, 24);
}

// Value of channel keys at time t: linear between two keys (the first key's
// value while the second key's time is not positive), else the spline.
float channel_value(uint8_t* rdram, zarnet_context* ctx, int k, uint32_t keys, uint32_t n, int32_t t) {
    if (n == 2) {
        const double v0 = key_value(rdram, keys, 0), v1 = key_value(rdram, keys, 1);
        const int32_t t1 = key_time(rdram, keys, 1);
        if (t1 <= 0) return float(v0);
        return float(v0 + (v1 - v0) * double(t) / double(t1));
    }
    args(ctx, uint32_t(t), keys, n, kSplineBuffers + 256 * uint32_t(k));
    GAME_CALL(800F0978);
    return ctx->f0.fl;
}

// Position matrix at `m` (guest) from three angles, scale 1 and a
// translation; called with a frame whose stack words +16 on are free.
void position_matrix(uint8_t* rdram, zarnet_context* ctx, uint32_t m, const float (&angles)[3],
                     const float (&translation)[3]) {
    const uint32_t frame = sp(ctx);
    args(ctx, m, float_to_bits(angles[0]), float_to_bits(angles[1]), float_to_bits(angles[2]));
    putf(rdram, frame + 16, 1.0f);
    for (int i = 0; i < 3; ++i) putf(rdram, frame + 20 + 4 * uint32_t(i), translation[i]);
    GAME_CALL(80031C90);
}

// The point (0, 0, z) through matrix `m`, written to out[0..2] (guest).
void transform_forward(uint8_t* rdram, zarnet_context* ctx, uint32_t m, float z, uint32_t out) {
    const uint32_t frame = sp(ctx);
    args(ctx, m, 0, 0, float_to_bits(z));
    for (uint32_t i = 0; i < 3; ++i) put32(rdram, frame + 16 + 4 * i, out + 4 * i);
    GAME_CALL(800345E0);
}

// arctan(f) for |f| <= 1: f / (1 + f^2 / g), g the continued fraction
// 3 + 4f^2 / (5 + 9f^2 / (7 + ... + 400f^2 / 41)) in single precision from
// the innermost term out; the last division is in double precision (in
// single precision arctan(1) falls short of a quarter turn's eighth and
// (1, 1) would come out as 513).
double arc_tangent(float f) {
    const float f2 = f * f;
    float g = 41.0f;
    for (int k = 20; k >= 2; --k) g = float(2 * k - 1) + (float(k * k) * f2) / g;
    return double(f) / (1.0 + double(f2) / double(g));
}

// Bring an angle difference into -180 .. 180 (one step).
float wrap_degrees(float e) {
    if (e > 180.0f) return e - 360.0f;
    if (e < -180.0f) return e + 360.0f;
    return e;
}

// Follow angle within 3 degrees of the aim.
float follow(float angle, float aim) {
    const float e = wrap_degrees(angle - aim);
    if (e < -3.0f) return aim - 3.0f;
    if (e > 3.0f) return aim + 3.0f;
    return angle;
}

} // namespace

// ==== Paths ==================================================================================

// Installs camera path table a0: entry 0's channels placed at their last
// keys, default field of view, follow reset requested, no position.
GAME_FUNC(ovl_a, 800F2F80, 0xBC) {
    const uint32_t table = U32(ctx->r4);
    put32(rdram, kPathTable, table);
    put32(rdram, kPathIndex, 0);
    // An empty table has no entry 0 to read channels from.
    if (table != 0 && u32(rdram, table) != 0) place_channels_at_end(rdram, 0);
    put32(rdram, kFieldOfView, uint32_t(kDefaultFieldOfView));
    put32(rdram, kFollowReset, 0);
    put32(rdram, kCurrentPosition, 0xFFFFFFFF);
}

// Default camera for both frame request records at a0: eye (0, 400, 500),
// target (0, 150, 0).
GAME_FUNC(ovl_a, 800F303C, 0x98) {
    const uint32_t records = U32(ctx->r4);
    const uint32_t frame = push_frame(ctx, 32);
    for (uint32_t r = 0; r < 2; ++r) {
        args(ctx, records + 8 * r, float_to_bits(0.0f), float_to_bits(400.0f), float_to_bits(500.0f));
        putf(rdram, frame + 16, 0.0f);
        putf(rdram, frame + 20, 150.0f);
        putf(rdram, frame + 24, 0.0f);
        GAME_CALL(8000DF88);
    }
    pop_frame(ctx, 32);
}

// Starts the path from position a0 to a1: v0 = 0 started (or a0 < 0), -1
// busy or no such path, or the jump's result when a0 = a1 or channel 0 has
// 0, 1 or 3 keys (such a path is not animated).
GAME_FUNC(ovl_a, 800F3594, 0x26C) {
    const int32_t from = int32_t(U32(ctx->r4)), to = int32_t(U32(ctx->r5));
    if (from >= 0 && from == to) {
        args(ctx, uint32_t(to));
        GAME_TAIL_CALL(800F3424);
    }
    for (int k = 0; k < kChannels; ++k) {
        if (s32(rdram, kChannelDirection + 4 * uint32_t(k)) != 0) {
            ctx->r2 = S32(0xFFFFFFFF);
            return;
        }
    }
    if (from < 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t table = u32(rdram, kPathTable);
    int32_t forward = -1, backward = -1;
    // No table installed reads as an empty one.
    for (uint32_t i = 0; table != 0 && u32(rdram, table + 8 * i) != 0; ++i) {
        const int32_t a = u16(rdram, table + 8 * i + 4), b = u16(rdram, table + 8 * i + 6);
        if (a == from && b == to) forward = int32_t(i);
        if (a == to && b == from) backward = int32_t(i);
    }
    const int32_t direction = forward >= 0 ? 1 : -1;
    const int32_t index = forward >= 0 ? forward : backward;
    if (index < 0) {
        ctx->r2 = S32(0xFFFFFFFF);
        return;
    }
    put32(rdram, kPathIndex, uint32_t(index));
    uint32_t counts[kChannels];
    for (int k = 0; k < kChannels; ++k) {
        counts[k] = count_keys(rdram, channel_keys(rdram, uint32_t(index), k));
        set_channel(rdram, k, kChannelKeys, counts[k]);
    }
    if (counts[0] <= 1 || counts[0] == 3) {
        args(ctx, uint32_t(to));
        GAME_TAIL_CALL(800F3424);
    }
    for (int k = 0; k < kChannels; ++k) {
        const uint32_t keys = channel_keys(rdram, uint32_t(index), k);
        if (counts[k] != 2) {
            args(ctx, keys, counts[k], kSplineBuffers + 256 * uint32_t(k));
            GAME_CALL(800F0710);
        }
        set_channel(rdram, k, kChannelTime,
                    direction > 0 ? 0 : uint32_t(int32_t(key_time(rdram, keys, last_key(counts[k])))));
        set_channel(rdram, k, kChannelDirection, uint32_t(direction));
    }
    put32(rdram, kFollowReset, 0);
    ctx->r2 = 0;
}

// As 0x800F3594 after stopping every channel.
GAME_FUNC(ovl_a, 800F3800, 0x40) {
    for (int k = 0; k < kChannels; ++k) set_channel(rdram, k, kChannelDirection, 0);
    GAME_TAIL_CALL(800F3594);
}

// Places the camera at position a0 (the last path entry leading there):
// v0 = -1 found, 0 not found.
GAME_FUNC(ovl_a, 800F3424, 0x144) {
    const int32_t to = int32_t(U32(ctx->r4));
    const uint32_t table = u32(rdram, kPathTable);
    int32_t found = -1;
    if (table != 0) {
        for (uint32_t i = 0; u32(rdram, table + 8 * i) != 0; ++i) {
            if (int32_t(u16(rdram, table + 8 * i + 6)) == to) found = int32_t(i);
        }
    }
    if (found < 0) {
        ctx->r2 = 0;
        return;
    }
    if (to != s32(rdram, kCurrentPosition)) {
        put32(rdram, kCurrentPosition, uint32_t(to));
        put32(rdram, kPathIndex, uint32_t(found));
        place_channels_at_end(rdram, uint32_t(found));
        camera_from_outputs(rdram, ctx);
    }
    ctx->r2 = S32(0xFFFFFFFF);
}

// Stops every channel (outputs stay); no current position. v0 = v1 = -1.
GAME_FUNC(ovl_a, 800F3568, 0x2C) {
    for (int k = 0; k < kChannels; ++k) set_channel(rdram, k, kChannelDirection, 0);
    put32(rdram, kCurrentPosition, 0xFFFFFFFF);
    ctx->r2 = S32(0xFFFFFFFF);
    ctx->r3 = S32(0xFFFFFFFF);
}

// Channel step by the elapsed fields: running channels move on (forward
// ones stop past their last key, backward ones at time 0); with a0 = 0 the
// camera follows the outputs. A pending follow reset takes outputs 0-2 as
// the follow angles.
GAME_FUNC(ovl_a, 800F30D4, 0x350) {
    const uint32_t only_advance = U32(ctx->r4);
    const int32_t fields = s32(rdram, kElapsedFields);
    const uint32_t index = u32(rdram, kPathIndex);
    for (int k = 0; k < kChannels; ++k) {
        const int32_t direction = s32(rdram, kChannelDirection + 4 * uint32_t(k));
        if (direction == 0) continue;
        const uint32_t keys = channel_keys(rdram, index, k);
        const uint32_t n = u32(rdram, kChannelKeys + 4 * uint32_t(k));
        const int32_t last_time = key_time(rdram, keys, last_key(n));
        const float last_value = float(key_value(rdram, keys, last_key(n)));
        int32_t t = s32(rdram, kChannelTime + 4 * uint32_t(k));
        float out;
        if (direction > 0) {
            t += fields;
            if (t > last_time) {
                out = last_value;
                t = 0;
                set_channel(rdram, k, kChannelDirection, 0);
            } else {
                out = channel_value(rdram, ctx, k, keys, n, t);
            }
        } else {
            t -= fields;
            if (t < 0) {
                t = 0;
                set_channel(rdram, k, kChannelDirection, 0);
            }
            out = t > last_time ? last_value : channel_value(rdram, ctx, k, keys, n, t);
        }
        set_channel(rdram, k, kChannelTime, uint32_t(t));
        putf(rdram, kChannelOutput + 4 * uint32_t(k), out);
    }
    if (only_advance == 0) camera_from_outputs(rdram, ctx);
    if (s32(rdram, kFollowReset) == 0) {
        put32(rdram, kFollowCleared, 0);
        put32(rdram, kFollowCleared + 4, 0);
        for (uint32_t i = 0; i < 3; ++i) put32(rdram, kFollowAngles + 4 * i, u32(rdram, kChannelOutput + 4 * i));
        put32(rdram, kFollowReset, 0xFFFFFFFF);
    }
}

// ==== Camera state =====================================================================

// Sets the camera: f12, f14, a2 = position; a3, sp+16, sp+20 = angles 1-3.
GAME_FUNC(ovl_a, 800F3944, 0x3C) {
    putf(rdram, kPosition, ctx->f12.fl);
    putf(rdram, kPosition + 4, ctx->f14.fl);
    put32(rdram, kPosition + 8, U32(ctx->r6));
    put32(rdram, kAngles, U32(ctx->r7));
    put32(rdram, kAngles + 4, u32(rdram, sp(ctx) + 16));
    put32(rdram, kAngles + 8, u32(rdram, sp(ctx) + 20));
}

// The six channel outputs to the addresses a0-a3, sp+16, sp+20.
GAME_FUNC(ovl_a, 800F3840, 0x54) {
    const uint32_t to[6] = {U32(ctx->r4), U32(ctx->r5), U32(ctx->r6), U32(ctx->r7),
                            u32(rdram, sp(ctx) + 16), u32(rdram, sp(ctx) + 20)};
    for (uint32_t i = 0; i < 6; ++i) put32(rdram, to[i], u32(rdram, kChannelOutput + 4 * i));
}

// Camera position and angles to the addresses a0-a3, sp+16, sp+20.
GAME_FUNC(ovl_a, 800F3894, 0x54) {
    const uint32_t to[6] = {U32(ctx->r4), U32(ctx->r5), U32(ctx->r6), U32(ctx->r7),
                            u32(rdram, sp(ctx) + 16), u32(rdram, sp(ctx) + 20)};
    for (uint32_t i = 0; i < 6; ++i) put32(rdram, to[i], u32(rdram, kPosition + 4 * i));
}

// Matrix at a0 without rotation, scale 1, translated to the look-at point.
GAME_FUNC(ovl_a, 800F38E8, 0x5C) {
    const uint32_t m = U32(ctx->r4);
    push_frame(ctx, 32);
    position_matrix(rdram, ctx, m, {0.0f, 0.0f, 0.0f},
                    {f32(rdram, kLookAt), f32(rdram, kLookAt + 4), f32(rdram, kLookAt + 8)});
    pop_frame(ctx, 32);
}

// Follow target (f12, f14, a2); a3 != 0 also asks for a follow reset.
GAME_FUNC(ovl_a, 800F3980, 0x2C) {
    putf(rdram, kFollowTarget, ctx->f12.fl);
    putf(rdram, kFollowTarget + 4, ctx->f14.fl);
    put32(rdram, kFollowTarget + 8, U32(ctx->r6));
    if (U32(ctx->r7) != 0) put32(rdram, kFollowReset, 0);
}

// Camera update for frame request record a0: eye and look-at from the
// camera (the look-at turned towards the follow target by the follow
// weight, within 3 degrees a frame), then the record's projection and view.
GAME_FUNC(ovl_a, 800F39AC, 0x554) {
    const uint32_t record = U32(ctx->r4);
    constexpr uint32_t kMatrix = 0x30, kMatrix2 = 0x70, kP = 0xB0, kQ = 0xBC, kSize = 0xC8;
    const uint32_t frame = push_frame(ctx, kSize);
    const float position[3] = {f32(rdram, kPosition), f32(rdram, kPosition + 4), f32(rdram, kPosition + 8)};
    const float angles[3] = {f32(rdram, kAngles), f32(rdram, kAngles + 4), f32(rdram, kAngles + 8)};
    position_matrix(rdram, ctx, frame + kMatrix, angles, position);
    transform_forward(rdram, ctx, frame + kMatrix, 0.0f, kEye);

    const int32_t weight = s32(rdram, kFollowWeight);
    if (weight == 0) {
        transform_forward(rdram, ctx, frame + kMatrix, 500.0f, kLookAt);
    } else {
        transform_forward(rdram, ctx, frame + kMatrix, 500.0f, frame + kP);
        const float dx = f32(rdram, kFollowTarget) - position[0];
        const float dy = f32(rdram, kFollowTarget + 4) - position[1];
        const float dz = f32(rdram, kFollowTarget + 8) - position[2];
        ctx->f12.fl = dx * dx + dz * dz;
        GAME_CALL(80030A80);
        const float h = ctx->f0.fl;
        args(ctx, uint32_t(zarnet_arith::trunc_w_s(dy)), uint32_t(zarnet_arith::trunc_w_s(h)));
        GAME_CALL(800F0A90);
        const float a = float(f64(rdram, kDegreesPerUnit1) * double(int32_t(U32(ctx->r2))));
        args(ctx, uint32_t(zarnet_arith::trunc_w_s(dx)), uint32_t(zarnet_arith::trunc_w_s(dz)));
        GAME_CALL(800F0A90);
        const float b = float(f64(rdram, kDegreesPerUnit2) * double(int32_t(U32(ctx->r2))));
        const float follow_angles[3] = {follow(f32(rdram, kFollowAngles), a), follow(f32(rdram, kFollowAngles + 4), b),
                                        0.0f};
        for (uint32_t i = 0; i < 3; ++i) putf(rdram, kFollowAngles + 4 * i, follow_angles[i]);
        const float eye[3] = {f32(rdram, kEye), f32(rdram, kEye + 4), f32(rdram, kEye + 8)};
        position_matrix(rdram, ctx, frame + kMatrix2, follow_angles, eye);
        transform_forward(rdram, ctx, frame + kMatrix2, 500.0f, frame + kQ);
        for (uint32_t i = 0; i < 3; ++i) {
            const float p = f32(rdram, frame + kP + 4 * i), q = f32(rdram, frame + kQ + 4 * i);
            putf(rdram, kLookAt + 4 * i, p + (q - p) * float(weight) / 256.0f);
            putf(rdram, kAngles + 4 * i, follow_angles[i]);
        }
    }

    const int32_t fov = s32(rdram, kFieldOfView);
    if (fov == kDefaultFieldOfView) {
        const float scaled = float(double(f32(rdram, kAngles + 8)) * f64(rdram, kAngle3Scale));
        args(ctx, record, float_to_bits(scaled), u32(rdram, kEye), u32(rdram, kEye + 4));
        put32(rdram, frame + 16, u32(rdram, kEye + 8));
        for (uint32_t i = 0; i < 3; ++i) put32(rdram, frame + 20 + 4 * i, u32(rdram, kLookAt + 4 * i));
        GAME_CALL(8000E3AC);
    } else {
        args(ctx, record, float_to_bits(float(fov)), float_to_bits(4.0f / 3.0f), float_to_bits(100.0f));
        putf(rdram, frame + 16, 4000.0f);
        putf(rdram, frame + 20, 1.0f);
        for (uint32_t i = 0; i < 3; ++i) {
            put32(rdram, frame + 24 + 4 * i, u32(rdram, kEye + 4 * i));
            put32(rdram, frame + 36 + 4 * i, u32(rdram, kLookAt + 4 * i));
        }
        GAME_CALL(8000E428);
    }
    pop_frame(ctx, kSize);
}

// ==== Direction of a vector ==============================================================

// Direction of (a0, a1) = (x, y) from the +y axis towards +x, 4096 units a
// turn; v0 = -1 for (0, 0).
GAME_FUNC(ovl_a, 800F0A90, 0x1B0) {
    const int32_t x = int32_t(U32(ctx->r4)), y = int32_t(U32(ctx->r5));
    int32_t result;
    if (x == 0 && y == 0) {
        result = -1;
    } else if (x == 0) {
        result = y > 0 ? 0 : 2048;
    } else if (y == 0) {
        result = x > 0 ? 1024 : 3072;
    } else {
        const float e = float(double(y) / double(x));
        double t;
        if (e >= -1.0f && e <= 1.0f) {
            t = arc_tangent(e);
        } else {
            const double quarter = f64(rdram, e > 1.0f ? kQuarterTurn : kMinusQuarterTurn);
            t = quarter - arc_tangent(1.0f / e);
        }
        const int32_t units = zarnet_arith::trunc_w_d(f64(rdram, kTurnsPerRadian) * (t * -4096.0));
        result = (units + (x > 0 ? 1024 : -1024)) & 0xFFF;
    }
    ctx->r2 = S32(uint32_t(result));
}

// ==== Splines ===============================================================================

// Spline set-up for the keys a0 (a1 of them) into the buffer a2: clears the
// buffer and stores m_i = (second derivative at key i) / 6 of the natural
// cubic spline as doubles at +8i (m_0 = m_last = 0). The intervals go to
// the frame (a zero interval counts as 1, so equal key times cannot divide
// by zero); the elimination loop runs in 0x800F0774.
GAME_FUNC(ovl_a, 800F0710, 0x64) {
    const uint32_t frame = push_frame(ctx, spline_frame::kSize);
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, frame + spline_frame::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, frame + spline_frame::kRa, U32(ctx->r31));
    const uint32_t keys = U32(ctx->r4), buffer = U32(ctx->r6);
    uint32_t n = U32(ctx->r5);
    if (n > kMaxKeys) n = kMaxKeys;
    for (uint32_t i = 0; i < 256; i += 4) put32(rdram, buffer + i, 0);
    for (uint32_t i = 0; i + 1 < n; ++i) {
        int32_t h = spline_time(rdram, keys, i + 1) - spline_time(rdram, keys, i);
        if (h == 0) h = 1;
        put32(rdram, frame + spline_frame::kIntervals + 4 * i, uint32_t(h));
    }
    ctx->r16 = S32(keys);
    ctx->r17 = S32(n);
    ctx->r18 = S32(buffer);
    ctx->r19 = 1;
    GAME_TAIL_CALL(800F0774);
}

namespace {

double interval(const uint8_t* rdram, uint32_t frame, uint32_t i) {
    return double(s32(rdram, frame + spline_frame::kIntervals + 4 * i));
}
double pivot(const uint8_t* rdram, uint32_t frame, uint32_t i) {
    return f64(rdram, frame + spline_frame::kPivots + 8 * i);
}

} // namespace

// Elimination loop head for row s3: stores the row's pivot and goes on in
// 0x800F07B4; past the last inner row, solves back into the buffer and
// returns from the set-up's frame.
GAME_FUNC(ovl_a, 800F0774, 0x40) {
    const uint32_t frame = sp(ctx);
    const uint32_t n = U32(ctx->r17), buffer = U32(ctx->r18), i = U32(ctx->r19);
    if (i + 1 < n) {
        const double h0 = interval(rdram, frame, i - 1), h1 = interval(rdram, frame, i);
        double d = 2.0 * (h0 + h1);
        if (i > 1) d = d - h0 * (h0 / pivot(rdram, frame, i - 1));
        putd(rdram, frame + spline_frame::kPivots + 8 * i, d);
        GAME_TAIL_CALL(800F07B4);
    }
    if (n >= 3) {
        double next = 0.0;
        for (uint32_t k = n - 2; k >= 1; --k) {
            const double m = (f64(rdram, buffer + 8 * k) - interval(rdram, frame, k) * next) / pivot(rdram, frame, k);
            putd(rdram, buffer + 8 * k, m);
            next = m;
        }
    }
    for (uint32_t r = 0; r < 4; ++r) (&ctx->r16)[r] = S32(u32(rdram, frame + spline_frame::kS0 + 4 * r));
    ctx->r31 = S32(u32(rdram, frame + spline_frame::kRa));
    pop_frame(ctx, spline_frame::kSize);
}

// Row s3's right-hand side (the change of slope at key i, less the
// elimination of the row above) into the buffer, then 0x800F07C8.
GAME_FUNC(ovl_a, 800F07B4, 0x14) {
    const uint32_t frame = sp(ctx);
    const uint32_t keys = U32(ctx->r16), buffer = U32(ctx->r18), i = U32(ctx->r19);
    const double h0 = interval(rdram, frame, i - 1), h1 = interval(rdram, frame, i);
    const double v0 = key_value(rdram, keys, i - 1), v1 = key_value(rdram, keys, i), v2 = key_value(rdram, keys, i + 1);
    double r = (v2 - v1) / h1 - (v1 - v0) / h0;
    if (i > 1) r = r - f64(rdram, buffer + 8 * (i - 1)) * (h0 / pivot(rdram, frame, i - 1));
    putd(rdram, buffer + 8 * i, r);
    GAME_TAIL_CALL(800F07C8);
}

// Next row, back to the loop head.
GAME_FUNC(ovl_a, 800F07C8, 0x1B0) {
    ctx->r19 = S32(U32(ctx->r19) + 1);
    GAME_TAIL_CALL(800F0774);
}

// Spline value at time a0 for the keys a1 (a2 of them) with the buffer a3:
// f0 = v_i + x (A - u (2 m_i + m_i+1)) + x^2 (c m_i) + x^3 (m_i+1 - m_i) / u
// on the segment time_i < T <= time_i+1 (the first one at or before the
// first key), u its length (1 when the key times are equal), x = T - time_i,
// A the segment's slope, c the spline factor.
GAME_FUNC(ovl_a, 800F0978, 0x118) {
    const int32_t t = int32_t(U32(ctx->r4));
    const uint32_t keys = U32(ctx->r5), buffer = U32(ctx->r7);
    uint32_t n = U32(ctx->r6);
    if (n > kMaxKeys) n = kMaxKeys;
    if (n < 2) {
        ctx->f0.fl = float(key_value(rdram, keys, 0));
        return;
    }
    uint32_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const uint32_t mid = (lo + hi) / 2;
        if (t > spline_time(rdram, keys, mid)) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const double t0 = spline_time(rdram, keys, lo);
    double u = double(spline_time(rdram, keys, hi)) - t0;
    if (u == 0.0) u = 1.0;
    const double x = double(t) - t0;
    const double v0 = key_value(rdram, keys, lo), v1 = key_value(rdram, keys, hi);
    const double m0 = f64(rdram, buffer + 8 * lo), m1 = f64(rdram, buffer + 8 * hi);
    const double slope = (v1 - v0) / u;
    const double c = f64(rdram, kSplineFactor);
    const double value = v0 + x * (slope - u * (2.0 * m0 + m1)) + x * x * (c * m0) + x * x * x * (m1 - m0) / u;
    ctx->f0.fl = float(value);
}

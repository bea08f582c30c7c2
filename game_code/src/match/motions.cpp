// Motions of the wrestlers: the start protocol and its block fix-ups, the
// motion number of a move, what a finished motion leaves behind (turn,
// posture, height, follow-up motion), the frame limit, the effect flag word
// that ends an action, and the motion of a kind chosen by class, distance and
// direction. Then the per-frame pose step, the look-at easing toward the
// opponent and the copy of the posed joints into the records.
#include "game_code/ovl_d_frames.hpp"
#include "match_calls.hpp"

using namespace game_code::match;
namespace look_frame = game_code::ovl_d_frames::look_at;

namespace {

// Overlay data read here (cartridge contents).
constexpr uint32_t kDeferredMotions = 0x80154300; // s16 list ended by 0
constexpr uint32_t kFollowUpMotions = 0x801542D8; // s16 per posture code
constexpr uint32_t kCommonEntries = 0x80154340;   // u8 by the low six bits of a flag word
constexpr uint32_t kKind5Motions = 0x8015438C;    // s16 by class
constexpr uint32_t kKind2Motions = 0x8015439C;
constexpr uint32_t kKind3Motions = 0x801543AC;
constexpr uint32_t kFrameLimits = 0x80157A20;     // two ranges {s16 first, s16 last, u32 bytes}
constexpr uint32_t kKind2Meter = 0x80157A50;      // doubles
constexpr uint32_t kKind3Meter = 0x80157A58;
constexpr uint32_t kFarSideX = 0x80157A60;
constexpr uint32_t kKind0Meter = 0x80157A68;
constexpr uint32_t kKind0Near = 0x80157A70;
constexpr uint32_t kKind0Far = 0x80157A78;
constexpr uint32_t kKind1Meter = 0x80157A80;
constexpr uint32_t kKind1Near = 0x80157A88;
constexpr uint32_t kKind1Far = 0x80157A90;
constexpr uint32_t kYawFactor = 0x801579D0;
constexpr uint32_t kYawStepHigh = 0x801579D8;
constexpr uint32_t kYawStepLow = 0x801579E0;
constexpr uint32_t kYawMax = 0x801579E8;
constexpr uint32_t kYawMin = 0x801579F0;
constexpr uint32_t kPitchFactor = 0x801579F8;
constexpr uint32_t kPitchStepHigh = 0x80157A00;
constexpr uint32_t kPitchStepMin = 0x80157A08;
constexpr uint32_t kPitchMax = 0x80157A10;
constexpr uint32_t kPitchMin = 0x80157A18;

uint32_t mirror_of(int32_t i) { return kMotionMirror + 2 * uint32_t(i); }
uint32_t mode_word_of(int32_t i) { return kMotionModes + 4 * uint32_t(i); }

// 0 becomes 1 or 0xFF becomes the frame count, as the start completes the
// block.
void complete(uint8_t* rdram, uint32_t at, uint8_t from, uint8_t to) {
    if (u8(rdram, at) == from) put8(rdram, at, to);
}

bool deferred(const uint8_t* rdram, int16_t motion) {
    for (uint32_t at = kDeferredMotions;; at += 2) {
        const int16_t m = s16(rdram, at);
        if (m == 0) return false;
        if (m == motion) return true;
    }
}

bool posture_in_range(uint8_t code) { return uint8_t(code - 18) < 30; }

// The class of a parameter row's option word: the highest of bits 3-9, less
// 3, or 0 when none is set.
int32_t class_of(uint32_t options) {
    for (int bit = 9; bit >= 3; --bit) {
        if ((options >> bit) & 1) return bit - 3;
    }
    return 0;
}
int32_t class_of_record(const uint8_t* rdram, uint32_t r) { return class_of(u32(rdram, param_row(rdram, r) + Param::kOptions)); }

float body_distance(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t o) {
    return planar_offset(rdram, ctx, r + W::kBody, o + W::kBody, 0);
}

// Poses wrestler k's current frame of its current motion with the look-at
// record `look` (0: none) and the low byte of its mode word.
void pose(uint8_t* rdram, zarnet_context* ctx, uint32_t base, int k, uint32_t r, uint32_t look) {
    args(ctx, uint32_t(int32_t(s16(rdram, r + W::kIndex))), uint32_t(int32_t(s16(rdram, r + W::kMotion))),
         uint32_t(int32_t(s16(rdram, r + W::kFrame))), r + W::kPosX);
    put32(rdram, base + 0x10, look);
    put32(rdram, base + 0x14, uint32_t(int32_t(int8_t(u32(rdram, mode_word_of(k)) & 0xFF))));
    GAME_CALL(80011CFC);
}

// The look-at step from the yaw store on: steps 4-6 (yaw held at 0 in some
// motions, the pitch eased toward the elevation of the opponent's point),
// then the return. Registers as the frame header describes.
void look_at_rest(uint8_t* rdram, zarnet_context* ctx, float yaw) {
    const uint32_t base = sp(ctx);
    const uint32_t r = U32(ctx->r16), o = U32(ctx->r17), t = U32(ctx->r18);
    putf(rdram, o + 4, yaw);
    if ((u16(rdram, r + W::kFlagsA) & 0x0068) != 0 && s16(rdram, r + W::kMotion) != 7387) putf(rdram, o + 4, 0.0f);
    const float distance = f32(rdram, base + look_frame::kOffset + 4);
    const uint32_t p = base + look_frame::kPoint;
    putf(rdram, p, 0.0f);
    putf(rdram, p + 4, f32(rdram, t + W::kLookPoint + 4));
    putf(rdram, p + 8, distance + f32(rdram, r + W::kLookPoint + 8));
    args(ctx, r + W::kLookPoint, p, p);
    GAME_CALL(8013FA64);
    const int32_t elevation = s32(rdram, p + 12);
    const float pitch = f32(rdram, o);
    const float error = float(f64(rdram, kPitchFactor) * double(elevation) - double(pitch));
    float step = error;
    if (double(step) > f64(rdram, kPitchStepHigh)) step = 4.0f;
    float next = double(step) >= f64(rdram, kPitchStepMin) ? pitch + step : pitch - 4.0f;
    if (double(next) > f64(rdram, kPitchMax)) next = 30.0f;
    if (double(next) < f64(rdram, kPitchMin)) next = -30.0f;
    putf(rdram, o, next);
    ctx->r2 = 1;
    close_saved_frame(rdram, ctx, look_frame::kSize, look_frame::kS0, look_frame::kSaved, look_frame::kRa);
}

// Look-at off: the record's last word zeroed, v0 = 0, then the return.
void look_at_off_end(uint8_t* rdram, zarnet_context* ctx) {
    put32(rdram, U32(ctx->r17) + 8, 0);
    ctx->r2 = 0;
    close_saved_frame(rdram, ctx, look_frame::kSize, look_frame::kS0, look_frame::kSaved, look_frame::kRa);
}

} // namespace

// ---- motion start -----------------------------------------------------------------

// Starts motion a1 on record a0 with mode word a2. Starting the motion that
// runs changes nothing but the mirror's round trip; another motion is loaded
// into the motion block, whose open bytes are completed, and the counters
// restart.
GAME_FUNC(ovl_d, 80140BC0, 0x138) {
    Frame frame(ctx, 24);
    const uint32_t r = arg_of(ctx, 0);
    const int16_t motion = int16_t(arg_of(ctx, 1));
    const uint32_t mode = arg_of(ctx, 2);
    const int32_t i = s16(rdram, r + W::kIndex);
    const int16_t old = s16(rdram, r + W::kMotion);
    put16(rdram, mirror_of(i), uint16_t(old));
    put16(rdram, r + W::kMotion, uint16_t(motion));
    if (motion == old) return;
    put16(rdram, mirror_of(i), uint16_t(motion));
    args(ctx, r + W::kMotionBlock, uint32_t(int32_t(motion)));
    GAME_CALL(8001178C);
    const uint8_t frames = u8(rdram, r + W::kFrameCount);
    for (uint32_t at : {r + W::kPoseFrame, r + W::kLastActive}) {
        complete(rdram, at, 0, 1);
        complete(rdram, at, 0xFF, frames);
    }
    complete(rdram, r + W::kBlock2DB, 0xFF, frames);
    complete(rdram, r + W::kBlock2D8, 0, 1);
    complete(rdram, r + W::kBlock2DC, 0, 1);
    complete(rdram, r + W::kReplayMark, 0, frames);
    put16(rdram, r + W::kFramesLeft, frames);
    put16(rdram, r + W::kFrame, 0);
    put32(rdram, mode_word_of(i), mode);
}

// The next start loads even the motion that runs.
GAME_FUNC(ovl_d, 80140BB4, 0xC) { put16(rdram, arg_of(ctx, 0) + W::kMotion, 0xFFFF); }

// Restarts a motion unconditionally.
GAME_FUNC(ovl_d, 80140CF8, 0x20) {
    put16(rdram, arg_of(ctx, 0) + W::kMotion, 0xFFFF);
    GAME_TAIL_CALL(80140BC0);
}

// Motion number of a move: a1 + 8278 + the motion base of the selected
// entry's source index.
GAME_FUNC(ovl_d, 80141E0C, 0x20) {
    const uint32_t r = arg_of(ctx, 0);
    const int32_t source = s16(rdram, r + W::kSelectedSource);
    ctx->r2 = S32(int32_t(arg_of(ctx, 1)) + 8278 + s16(rdram, kMotionBase + 2 * uint32_t(source)));
}

// ---- motion end ----------------------------------------------------------------------

// End of a motion: the posture code kept, the motion's turn added to the
// facing, posture flags, then the height class.
GAME_FUNC(ovl_d, 8014133C, 0x48) {
    Frame frame(ctx, 24);
    const uint32_t r = arg_of(ctx, 0);
    put8(rdram, r + W::kPosture, u8(rdram, r + W::kEndByte));
    put32(rdram, r + W::kFacing,
          uint32_t(angle_sum(rdram, ctx, s32(rdram, r + W::kFacing), s32(rdram, r + W::kMotionTurn))));
    args(ctx, r);
    GAME_CALL(801414A0);
    args(ctx, r);
    GAME_CALL(80141384);
}

// Posture flags of codes 18-47 (v0 = 1): +0x60 bit 0 = the code's bit 0,
// +0x5C bit 10 for codes 44 and 45. Other codes change nothing (v0 = 0).
GAME_FUNC(ovl_d, 801414A0, 0x74) {
    const uint32_t r = arg_of(ctx, 0);
    const uint8_t code = u8(rdram, r + W::kEndByte);
    if (!posture_in_range(code)) {
        ctx->r2 = 0;
        return;
    }
    put16(rdram, r + W::kFlagsC, uint16_t((u16(rdram, r + W::kFlagsC) & ~0x0001) | (code & 1)));
    const bool low = code == 44 || code == 45;
    put16(rdram, r + W::kFlagsA, uint16_t((u16(rdram, r + W::kFlagsA) & ~0x0400) | (low ? 0x0400 : 0)));
    ctx->r2 = 1;
}

// Height class: placement y 0.0 for class 2, 90.0 for 1, 3 and 7; then the
// class flags.
GAME_FUNC(ovl_d, 80141384, 0x78) {
    Frame frame(ctx, 24);
    const uint32_t r = arg_of(ctx, 0);
    switch (u8(rdram, r + W::kHeightClass)) {
    case 2: putf(rdram, r + W::kPosY, 0.0f); break;
    case 1:
    case 3:
    case 7: putf(rdram, r + W::kPosY, 90.0f); break;
    default: break;
    }
    args(ctx, r);
    GAME_CALL(801413FC);
}

// Height-class bits of +0x5C (0x0078): 0x08, 0x20, 0x10, 0x40 for classes
// 1, 2, 3, 7; other classes leave them.
GAME_FUNC(ovl_d, 801413FC, 0x94) {
    const uint32_t r = arg_of(ctx, 0);
    uint16_t bit;
    switch (u8(rdram, r + W::kHeightClass)) {
    case 1: bit = 0x08; break;
    case 2: bit = 0x20; break;
    case 3: bit = 0x10; break;
    case 7: bit = 0x40; break;
    default: return;
    }
    put16(rdram, r + W::kFlagsA, uint16_t((u16(rdram, r + W::kFlagsA) & ~0x0078) | bit));
}

// v0 = 1 when the posture code is 20-47.
GAME_FUNC(ovl_d, 80141490, 0x10) { ctx->r2 = uint8_t(u8(rdram, arg_of(ctx, 0) + W::kEndByte) - 20) < 28 ? 1 : 0; }

// Deferred-list test: v0 = 1 for a listed motion; *a1 (when a1 is not 0) =
// the facing after the motion's turn (listed) or the facing as it is.
GAME_FUNC(ovl_d, 80141514, 0x78) {
    Frame frame(ctx, 24);
    const uint32_t r = arg_of(ctx, 0), out = arg_of(ctx, 1);
    const int32_t facing = s32(rdram, r + W::kFacing);
    if (deferred(rdram, s16(rdram, r + W::kMotion))) {
        if (out != 0) put32(rdram, out, uint32_t(angle_sum(rdram, ctx, facing, s32(rdram, r + W::kMotionTurn))));
        ctx->r2 = 1;
        return;
    }
    if (out != 0) put32(rdram, out, uint32_t(facing));
    ctx->r2 = 0;
}

// A listed motion leaves its end to the handler (+0x5E bit 0); any other
// ends here, and posture codes 18-47 start their follow-up motion.
GAME_FUNC(ovl_d, 8014158C, 0x114) {
    Frame frame(ctx, 24);
    const uint32_t r = arg_of(ctx, 0);
    if (deferred(rdram, s16(rdram, r + W::kMotion))) {
        or16(rdram, r + W::kFlagsB, 0x0001);
        return;
    }
    end_motion(rdram, ctx, r);
    const uint8_t code = u8(rdram, r + W::kEndByte);
    if (posture_in_range(code)) start_motion(rdram, ctx, r, s16(rdram, kFollowUpMotions + 2 * uint32_t(code)), 1);
}

// v0 = 1 while the frame has not passed the motion's frame limit; 0 past
// it and for motions in neither range.
GAME_FUNC(ovl_d, 801416A0, 0x9C) {
    const uint32_t r = arg_of(ctx, 0);
    const int32_t motion = s16(rdram, r + W::kMotion);
    for (uint32_t range = kFrameLimits; range < kFrameLimits + 16; range += 8) {
        const int32_t first = s16(rdram, range), last = s16(rdram, range + 2);
        if (motion < first || motion > last) continue;
        const int8_t limit = s8(rdram, u32(rdram, range + 4) + uint32_t(motion - first));
        ctx->r2 = s16(rdram, r + W::kFrame) <= limit ? 1 : 0;
        return;
    }
    ctx->r2 = 0;
}

// ---- the effect flag word -------------------------------------------------------------

// At the motion's end (frames left 1 or less) applies the flag word a1
// between the block's wrestler and its opponent and ends the state; v0 = 1.
// While the motion runs nothing happens (v0 = 0).
GAME_FUNC(ovl_d, 801409B0, 0x204) {
    Frame frame(ctx, 32);
    const uint32_t block = arg_of(ctx, 0), f = arg_of(ctx, 1);
    const uint32_t r = u32(rdram, block + Block::kRecord), o = u32(rdram, block + Block::kOpponent);
    if (s16(rdram, r + W::kFramesLeft) > 1) {
        ctx->r2 = 0;
        return;
    }
    if (f & 0x40) {
        args(ctx, r, u8(rdram, kCommonEntries + (f & 0x3F)));
        GAME_CALL(800FA2D8);
        move_effect(rdram, ctx, r, o, r);
    }
    if (f & 0x2000) {
        const bool on_self = (f & 0x4000) != 0;
        const uint32_t mover = on_self ? o : r, other = on_self ? r : o;
        move_effect(rdram, ctx, mover, mover, other);
        if ((u16(rdram, r + W::kFlagsA) & 0x0040) == 0 && (entry_flags(rdram, mover) & 0x04000000) != 0) {
            args(ctx, other, 2);
            GAME_CALL(800FBC98);
        }
    }
    if (f & 0x400) {
        args(ctx, block);
        ctx->r2 = f & 0x80; // the resolution is entered with the flag word's bit 7 in v0
        GAME_CALL(800FA8B8);
        if (U32(ctx->r2) != 0) {
            ctx->r2 = 1;
            return;
        }
    }
    if (f & 0x80) {
        args(ctx, (f & 0x100) ? o : r, f & 0x3F);
        GAME_CALL(800FA338);
    }
    end_motion(rdram, ctx, r);
    args(ctx, r);
    GAME_CALL(800F9074);
    if ((f & 0x200) == 0) {
        const bool kept = (u16(rdram, r + W::kStateFlags) & 0x0200) != 0;
        set_state(rdram, ctx, r, 51);
        if (kept) or16(rdram, r + W::kStateFlags, 0x0200);
    } else {
        args(ctx, r);
        GAME_CALL(800FB3D4);
        if (f & 0x800) {
            args(ctx, (f & 0x1000) ? o : r, o, r, 2);
            GAME_CALL(80135B60);
        }
    }
    ctx->r2 = 1;
}

// ---- motions of a kind ----------------------------------------------------------------

// Motion number of kind a1 (0-7) for the block's wrestler, kind 0 toward the
// heading a2; 0 for other kinds.
GAME_FUNC(ovl_d, 8014173C, 0x320) {
    Frame frame(ctx, 32);
    const uint32_t block = arg_of(ctx, 0);
    const int32_t kind = int32_t(arg_of(ctx, 1)), heading = int32_t(arg_of(ctx, 2));
    const uint32_t r = u32(rdram, block + Block::kRecord), o = u32(rdram, block + Block::kOpponent);
    const uint32_t h = u32(rdram, param_row(rdram, r) + Param::kOptions);
    const int32_t c = class_of(h);
    const int32_t n = s8(rdram, r + W::kKindIndex);
    const uint16_t a = u16(rdram, r + W::kFlagsA), flags_c = u16(rdram, r + W::kFlagsC);
    const uint8_t object = u8(rdram, r + W::kObject);
    int32_t motion = 0;
    switch (kind) {
    case 0:
        args(ctx, r, o, uint32_t(heading));
        GAME_CALL(80141AD0);
        motion = int32_t(U32(ctx->r2));
        break;
    case 1:
    case 7:
        args(ctx, r, o, uint32_t(kind));
        GAME_CALL(80141C90);
        motion = int32_t(U32(ctx->r2));
        break;
    case 2:
    case 3: {
        const double limit = f64(rdram, kind == 2 ? kKind2Meter : kKind3Meter);
        const float d = meter_factor(rdram, ctx, r, n);
        if (double(d) < limit) {
            motion = (kind == 2 ? 6930 : 6940) + n;
        } else {
            motion = s16(rdram, (kind == 2 ? kKind2Motions : kKind3Motions) + 2 * uint32_t(c));
        }
        break;
    }
    case 4:
        if (a & 0x0010) {
            motion = (flags_c & 0x0004) ? 6867 : 6868;
        } else if (object & 1) {
            motion = (object & 2) ? 7815 : 7812;
        } else {
            motion = (h & 0x200) ? 6866 : 6865;
        }
        break;
    case 5:
        if (a & 0x0010) {
            motion = (flags_c & 0x0004) ? 6899 : 6900;
        } else if (object & 1) {
            motion = (object & 2) ? 7816 : 7813;
        } else if ((h & 0x200) && (u16(rdram, r + W::kFlags5A) & 0x0020)) {
            motion = 6895;
        } else {
            motion = s16(rdram, kKind5Motions + 2 * uint32_t(c));
        }
        break;
    case 6:
        if (a & 0x0010) {
            if (u8(rdram, kSetupByte) == 4 && s16(rdram, r + W::kSector) == 0 &&
                double(std::fabs(f32(rdram, r + W::kPosX))) < f64(rdram, kFarSideX)) {
                put16(rdram, r + W::kFlagsA, uint16_t((u16(rdram, r + W::kFlagsA) & ~0x0078) | 0x0040));
            }
        }
        if (u16(rdram, r + W::kFlagsA) & 0x0010) {
            motion = (flags_c & 0x0004) ? 6904 : 6905;
        } else if (object & 1) {
            motion = (object & 2) ? 7817 : 7814;
        } else {
            motion = (h & 0x200) ? 6903 : (h & 0x400) ? 6901 : 6902;
        }
        break;
    default: break;
    }
    ctx->r2 = S32(motion);
}

// Class 0-6 of the wrestler's parameter row.
GAME_FUNC(ovl_d, 80141A5C, 0x74) { ctx->r2 = S32(class_of_record(rdram, arg_of(ctx, 0))); }

// Kind 0: the base motion by carried object, meter and distance to the
// other wrestler, plus 0-3 for the heading a2 seen from the facing.
GAME_FUNC(ovl_d, 80141AD0, 0x1C0) {
    Frame frame(ctx, 32);
    const uint32_t r = arg_of(ctx, 0), o = arg_of(ctx, 1);
    const int32_t heading = int32_t(arg_of(ctx, 2));
    const uint8_t object = u8(rdram, r + W::kObject);
    int32_t base;
    if (object & 1) {
        base = (object & 2) ? 7786 : 7781;
    } else {
        const int32_t n = s8(rdram, r + W::kKindIndex);
        const int32_t c = class_of_record(rdram, r);
        if (double(meter_factor(rdram, ctx, r, n)) < f64(rdram, kKind0Meter)) {
            base = 6846 + 4 * n;
        } else {
            const float l = body_distance(rdram, ctx, r, o);
            const int16_t motion = s16(rdram, r + W::kMotion);
            if (double(l) < f64(rdram, kKind0Near)) {
                base = 6815 + 4 * c;
            } else if (double(l) > f64(rdram, kKind0Far) || (motion >= 6835 && motion <= 6838)) {
                base = 6835;
            } else {
                base = 6815 + 4 * c;
            }
        }
    }
    const int32_t d = angle_difference(rdram, ctx, s32(rdram, r + W::kFacing), heading);
    const int32_t ad = d < 0 ? -d : d;
    const int32_t offset = ad < 341 ? 0 : ad <= 1706 ? (d < 0 ? 1 : 3) : 2;
    ctx->r2 = S32(base + offset);
}

// Kinds 1 and 7: kind 7 is 6800 + class; kind 1 by carried object, meter
// and distance.
GAME_FUNC(ovl_d, 80141C90, 0x17C) {
    Frame frame(ctx, 32);
    const uint32_t r = arg_of(ctx, 0), o = arg_of(ctx, 1);
    const int32_t c = class_of_record(rdram, r);
    if (int32_t(arg_of(ctx, 2)) == 7) {
        ctx->r2 = S32(6800 + c);
        return;
    }
    const uint8_t object = u8(rdram, r + W::kObject);
    int32_t motion;
    if (object & 1) {
        motion = (object & 2) ? 7785 : 7780;
    } else {
        const int32_t n = s8(rdram, r + W::kKindIndex);
        if (double(meter_factor(rdram, ctx, r, n)) < f64(rdram, kKind1Meter)) {
            motion = 6809 + n;
        } else {
            const float l = body_distance(rdram, ctx, r, o);
            if (double(l) < f64(rdram, kKind1Near)) {
                motion = 6800 + c;
            } else if (double(l) > f64(rdram, kKind1Far) || s16(rdram, r + W::kMotion) == 6807) {
                motion = 6807;
            } else {
                motion = 6800 + c;
            }
        }
    }
    ctx->r2 = S32(motion);
}

// ---- the pose step -----------------------------------------------------------------------

// Advances and poses the four wrestlers: a motion that has run out is posed
// at its last frame, or restarted with its repeat flag; the pose builder sees
// frame 0 on the frame of a start.
GAME_FUNC(ovl_d, 80140D18, 0x1C0) {
    Frame frame(ctx, 32);
    for (int k = 0; k < kWrestlers; ++k) {
        const uint32_t r = record_of(k);
        if (s16(rdram, r + W::kSlot) == -1) continue;
        const uint32_t look_record = kLookAt + 12 * uint32_t(k);
        args(ctx, uint32_t(k), look_record);
        GAME_CALL(80140ED8);
        const uint32_t look = U32(ctx->r2) != 0 ? look_record : 0;
        if (s16(rdram, r + W::kFramesLeft) <= 0) {
            if (u8(rdram, r + W::kRepeat) == 0) {
                pose(rdram, ctx, frame.at(0), k, r, look);
                continue;
            }
            const int16_t motion = s16(rdram, r + W::kMotion);
            put16(rdram, r + W::kMotion, 0xFFFF);
            start_motion(rdram, ctx, r, motion, 0);
        }
        pose(rdram, ctx, frame.at(0), k, r, look);
        const int16_t left = s16(rdram, r + W::kFramesLeft);
        if (left > 0) {
            put16(rdram, r + W::kFrame, uint16_t(s16(rdram, r + W::kFrame) + 1));
            put16(rdram, r + W::kFramesLeft, uint16_t(left - 1));
        }
    }
}

// Look-at of wrestler a0 into the record a1 (pitch, yaw, a word): with
// +0x60 bit 8 the yaw and the pitch ease toward the opponent's point +0x108
// by bounded steps (v0 = 1); without it the record is zeroed (v0 = 0).
GAME_FUNC(ovl_d, 80140ED8, 0x148) {
    const uint32_t k = arg_of(ctx, 0), o = arg_of(ctx, 1);
    const uint32_t base =
        open_saved_frame(rdram, ctx, look_frame::kSize, look_frame::kS0, look_frame::kSaved, look_frame::kRa);
    const uint32_t r = record_of(int32_t(k));
    ctx->r16 = S32(r);
    ctx->r17 = S32(o);
    if ((u16(rdram, r + W::kFlagsC) & 0x0100) == 0) {
        put32(rdram, o, 0);
        put32(rdram, o + 4, 0);
        look_at_off_end(rdram, ctx);
        return;
    }
    const uint32_t t = record_of(s32(rdram, r + W::kOpponent));
    ctx->r18 = S32(t);
    const uint32_t offset = base + look_frame::kOffset;
    planar_offset(rdram, ctx, r + W::kLookPoint, t + W::kLookPoint, offset);
    const int32_t h = s32(rdram, offset + 12);
    const float target = float(f64(rdram, kYawFactor) * double(angle_difference(rdram, ctx, h, s32(rdram, r + W::kFacing))));
    float step = target;
    if (double(target) > f64(rdram, kYawStepHigh)) step = 8.0f;
    if (double(target) < f64(rdram, kYawStepLow)) step = -8.0f;
    float yaw = f32(rdram, o + 4) + step;
    putf(rdram, o + 4, yaw);
    ctx->f12.fl = yaw;
    GAME_CALL(8013F4B4);
    const float new_size = ctx->f0.fl;
    ctx->f12.fl = target;
    GAME_CALL(8013F4B4);
    if (new_size > ctx->f0.fl) yaw = target;
    if (double(yaw) > f64(rdram, kYawMax)) yaw = 67.5f;
    if (double(yaw) < f64(rdram, kYawMin)) yaw = -67.5f;
    look_at_rest(rdram, ctx, yaw);
}

// The look-at step from its yaw store (yaw in f0) on, on its parent's frame.
GAME_FUNC_IN(ovl_d, 80141020, 0x200) { look_at_rest(rdram, ctx, ctx->f0.fl); }

// The look-at step's ending with look-at off, on its parent's frame.
GAME_FUNC_IN(ovl_d, 80141220, 0x28) { look_at_off_end(rdram, ctx); }

// Copies the posed joints of the four objects into the records: joint j's
// position to body point j - 1, its second triple to entry j of the joint
// buffer. A joint buffer that does not lie in console RAM (a record never
// set up) is left out; its body points are still copied.
GAME_FUNC(ovl_d, 80141248, 0xF4) {
    for (int k = 0; k < kWrestlers; ++k) {
        const uint32_t r = record_of(k);
        const uint32_t buffer = u32(rdram, r + W::kJointBuffer);
        const bool buffer_ok = in_guest_ram(buffer, 20 * 16);
        for (uint32_t j = 1; j <= 19; ++j) {
            const uint32_t joint = kJointData + kJointDataSize * uint32_t(k) + kJointSize * j;
            for (uint32_t c = 0; c < 12; c += 4) {
                put32(rdram, r + W::kBody + 16 * (j - 1) + c, u32(rdram, joint + c));
                if (buffer_ok) put32(rdram, buffer + 16 * j + c, u32(rdram, joint + 24 + c));
            }
        }
    }
}

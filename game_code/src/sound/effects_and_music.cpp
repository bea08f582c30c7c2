// The resident engine's sound-effect front end: plain, table-driven,
// single-instance and positional effect starts with the handle table that
// remembers each sound's last voice; the held background sound; and the
// music request controller that fades, waits for and starts music.
#include <cmath>

#include "game_code/engine_sound.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"

GAME_DECL(80003944); // plain start with the driver's defaults
GAME_DECL(80003964); // start with levels, retrigger and the stack word's priority
GAME_DECL(800039F4); // 1 while a voice id still plays
GAME_DECL(80003A14); // start the music file
GAME_DECL(80003A64); // fade the current music
GAME_DECL(80003AE8); // start a music-bank piece
GAME_DECL(80003B9C); // 1 while the current music plays
GAME_DECL(80003C34); // music volume
GAME_DECL(80003E88); // ROM file load
GAME_DECL(80004494); // float absolute value
GAME_DECL(8000E560); // camera eye copy
GAME_DECL(8001743C); // rumble pattern start
GAME_DECL(8001D280); // spring start of the backdrop's centre node
GAME_DECL(80023D5C); // fade voices of classes
GAME_DECL(80023EA8); // fade voices of an id
GAME_DECL(80023FB4); // volume of the voices of an id
GAME_DECL(80024180); // effect-send floor of the voices of an id
GAME_DECL(80030A80); // square root
GAME_DECL(8003C2A8); // the fan edition's hook in front of the music body
GAME_DECL(80015EAC);

using namespace game_code::guest;
using namespace game_code::engine_sound;

namespace {

uint32_t s16_of(gpr r) { return uint32_t(int32_t(int16_t(U32(r)))); }

// A start through the level wrapper from a frame whose outgoing word at
// sp+16 carries the priority -1 (the bank entry's own).
uint32_t start_level(uint8_t* rdram, zarnet_context* ctx, uint32_t sound, uint32_t level) {
    put32(rdram, sp(ctx) + 16, 0xFFFFFFFFu);
    args(ctx, sound, level, 128, 0);
    GAME_CALL(80003964);
    return U32(ctx->r2);
}

bool still_plays(uint8_t* rdram, zarnet_context* ctx, uint32_t voice) {
    args(ctx, voice);
    GAME_CALL(800039F4);
    return U32(ctx->r2) == 1;
}

int16_t effect_sound(const uint8_t* rdram, int32_t code) { return s16(rdram, kEffectTable + 2 * uint32_t(code)); }

} // namespace

namespace game_code::engine_sound {

// Starts the held sound and forgets every remembered voice (the handle table
// is cleared only here). Shared with the rumble step.
void start_held_sound(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, kHeldSound);
    GAME_CALL(80003944);
    put32(rdram, kHeldVoice, U32(ctx->r2));
    for (uint32_t s = 0; s < kSoundCount; ++s) put32(rdram, handle(s), 0);
}

} // namespace game_code::engine_sound

// a0 sound number (ids 1025-1052 through the remap table): starts it; v0 =
// the voice id, 0 when the number is outside 0-226.
GAME_FUNC(main_1050, 80015DC0, 0x94) {
    uint32_t n = U32(ctx->r4);
    if ((n & 0xFFFF) - 1025 <= 1052 - 1025) n = uint32_t(int32_t(s16(rdram, kRemapTable + 2 * (n & 0xFFFF))));
    const int16_t sound = int16_t(n);
    if (sound < 0 || sound >= int16_t(kSoundCount)) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t frame = push_frame(ctx, 32);
    put32(rdram, frame + 0x1C, U32(ctx->r31));
    const uint32_t voice = start_level(rdram, ctx, uint32_t(sound), 128);
    args(ctx, voice, 0);
    GAME_CALL(80024180);
    ctx->r31 = S32(u32(rdram, frame + 0x1C));
    pop_frame(ctx, 32);
    ctx->r2 = S32(voice);
}

// a0 effect id 1-123 through the two effect tables; v0 = 1 when a sound
// started.
GAME_FUNC(main_1050, 80015D3C, 0x84) {
    const int32_t id = int16_t(U32(ctx->r4));
    int16_t sound = -1;
    if (id > 0 && id <= 76) {
        sound = effect_sound(rdram, id);
    } else if (id > 0 && uint32_t(id - 77) <= 46) {
        sound = s16(rdram, kEffectTable2 + 2 * uint32_t(id - 77));
    }
    if (sound < 0) {
        ctx->r2 = 0;
        return;
    }
    push_frame(ctx, 24);
    args(ctx, uint32_t(int32_t(sound)));
    GAME_CALL(80003944);
    pop_frame(ctx, 24);
    ctx->r2 = 1;
}

// a0 voice id: fades it over 2 updates when it still plays.
GAME_FUNC(main_1050, 80015E54, 0x38) {
    const uint32_t voice = U32(ctx->r4);
    push_frame(ctx, 24);
    args(ctx, voice);
    GAME_CALL(800039F4);
    if ((U32(ctx->r2) & 0xFFFF) != 0) {
        args(ctx, voice, 2);
        GAME_CALL(80023EA8);
    }
    pop_frame(ctx, 24);
}

// Fades every voice that plays a bank sound over 4 updates.
GAME_FUNC(main_1050, 80015E8C, 0x20) {
    push_frame(ctx, 24);
    args(ctx, 1, 4);
    GAME_CALL(80023D5C);
    pop_frame(ctx, 24);
}

// a0 effect code. Codes <= 0 keep the held sound running (v0 = its voice, or
// 0 when this call started it). Sound 45 is rate-limited (v0 = the hold-off
// counter while it runs) and its voices go round a ring of three; any other
// sound starts only when its last voice has stopped (v0 = 1 when it still
// plays, else the new voice). A negative table entry gives 45.
GAME_FUNC(main_1050, 80015EAC, 0x160) {
    const int32_t code = int16_t(U32(ctx->r4));
    const uint32_t frame = push_frame(ctx, 48);
    put32(rdram, frame + 0x28, U32(ctx->r31));
    uint32_t result;
    if (code <= 0) {
        result = u32(rdram, kHeldVoice);
        if (result == 0) game_code::engine_sound::start_held_sound(rdram, ctx);
    } else {
        const int16_t sound = effect_sound(rdram, code);
        if (sound < 0) {
            result = 45;
        } else if (uint32_t(sound) == kLimitedSound) {
            const int32_t hold = s32(rdram, kHoldOff);
            if (hold >= 0) {
                result = uint32_t(hold);
            } else {
                const uint32_t voice = start_level(rdram, ctx, kLimitedSound, 128);
                put32(rdram, kHoldOff, uint32_t(kHoldOffStart));
                const int32_t r = s16(rdram, kRingIndex);
                put32(rdram, kRing + 4 * uint32_t(r), voice);
                put16(rdram, kRingIndex, uint16_t((r + 1) % 3));
                result = uint32_t(3 * ((r + 1) / 3));
            }
        } else if (still_plays(rdram, ctx, u32(rdram, handle(uint32_t(sound))))) {
            result = 1;
        } else {
            result = start_level(rdram, ctx, uint32_t(sound), 128);
            put32(rdram, handle(uint32_t(sound)), result);
        }
    }
    ctx->r31 = S32(u32(rdram, frame + 0x28));
    pop_frame(ctx, 48);
    ctx->r2 = S32(result);
}

// Ends the held sound with a 30-update fade.
GAME_FUNC(main_1050, 8001600C, 0x30) {
    const uint32_t voice = u32(rdram, kHeldVoice);
    if (voice == 0) return;
    push_frame(ctx, 24);
    args(ctx, voice, 30);
    GAME_CALL(80023EA8);
    pop_frame(ctx, 24);
    put32(rdram, kHeldVoice, 0);
}

// a0 volume for the held sound's voices.
GAME_FUNC(main_1050, 8001603C, 0x30) {
    const uint32_t voice = u32(rdram, kHeldVoice);
    if (voice == 0) return;
    const uint32_t volume = s16_of(ctx->r4);
    push_frame(ctx, 24);
    args(ctx, voice, volume);
    GAME_CALL(80023FB4);
    pop_frame(ctx, 24);
}

// a0 object slot, a1 positional code: codes below 256 are sound numbers;
// codes from 256 name an effect that may rumble the slot owner's controller,
// is remapped for a slot outside the central area, and may start the
// backdrop's spring. The loudness falls with the horizontal distance from
// the camera eye; a negative level is passed on as it is.
GAME_FUNC(main_1050, 8001606C, 0x3A4) {
    const int32_t slot = int16_t(U32(ctx->r4));
    const int32_t code = int16_t(U32(ctx->r5));
    const uint32_t frame = push_frame(ctx, 88);
    put32(rdram, frame + 0x40, U32(ctx->r31));
    const uint32_t slot_off = kSlotStride * uint32_t(slot);
    int32_t sound = code;
    bool go = true;
    if (code >= 256) {
        int32_t e = code - 256;
        const uint8_t p = u8(rdram, kRumbleSelector + uint32_t(e));
        if (p != 0 && u8(rdram, kSlotRumbleEnable + uint32_t(slot)) != 0) {
            const int8_t port = int8_t(u32(rdram, kSlotPort + 4 * uint32_t(slot)) - 1);
            args(ctx, uint32_t(int32_t(port)), uint32_t(int32_t(s8(rdram, kRumbleCount + p))),
                 uint32_t(int32_t(s8(rdram, kRumbleOn + p))), uint32_t(int32_t(s8(rdram, kRumbleOff + p))));
            GAME_CALL(8001743C);
        }
        bool inside = double(f32(rdram, kSlotHeight + slot_off)) >= f64(rdram, kInsideHeight);
        if (!inside) {
            ctx->f12.fl = f32(rdram, kSlotX + slot_off);
            GAME_CALL(80004494);
            const float ax = ctx->f0.fl;
            ctx->f12.fl = f32(rdram, kSlotZ + slot_off);
            GAME_CALL(80004494);
            const float az = ctx->f0.fl;
            const double half = f64(rdram, kInsideHalfSize);
            inside = double(ax) < half && double(az) < half;
        }
        if (!inside) {
            if (e == 6 || e == 13) e = 0;
            else if (e >= 24 && e <= 27) e = 8;
            else if (e == 28 || e == 29) e = 9;
        } else if (e >= 24 && e <= 29) {
            args(ctx, uint32_t(e - 24));
            GAME_CALL(8001D280);
        }
        if (e >= 45 && e <= 63) {
            args(ctx, uint32_t(e));
            GAME_CALL(80015EAC);
            sound = effect_sound(rdram, 0);
        } else {
            sound = effect_sound(rdram, e);
            if ((e == 33 || e == 34) && still_plays(rdram, ctx, u32(rdram, handle(uint32_t(int16_t(sound)))))) {
                sound = -1;
            }
        }
    }
    if (int16_t(sound) < 0) go = false;
    if (go) {
        args(ctx, frame + 0x18, frame + 0x1C, frame + 0x20);
        GAME_CALL(8000E560);
        const float dx = f32(rdram, frame + 0x18) - f32(rdram, kSlotX + slot_off);
        const float dz = f32(rdram, frame + 0x20) + f32(rdram, kSlotZ + slot_off);
        putf(rdram, frame + 0x18, dx);
        putf(rdram, frame + 0x20, dz);
        ctx->f12.fl = dx * dx + dz * dz;
        GAME_CALL(80030A80);
        const double d = double(ctx->f0.fl);
        const double scaled = f64(rdram, kLevelScale) *
                              (f64(rdram, kLevelBase) - f64(rdram, kDistanceSlope) * (d - f64(rdram, kDistanceOffset)));
        int32_t level = int32_t(scaled) + 48;
        if (int16_t(level) >= 129) level = 128;
        const uint32_t lv = uint32_t(int32_t(int16_t(level)));
        const int32_t s = int16_t(sound);
        if (s < int32_t(kSoundCount)) {
            put32(rdram, handle(uint32_t(s)), start_level(rdram, ctx, uint32_t(s), lv));
            if (s == 33 && s8(rdram, kSlotValue + uint32_t(slot)) < 20) {
                put32(rdram, handle(217), start_level(rdram, ctx, 217, lv));
            }
            if (s == 35) put32(rdram, handle(215), start_level(rdram, ctx, 215, lv));
        }
    }
    ctx->r31 = S32(u32(rdram, frame + 0x40));
    pop_frame(ctx, 88);
}

// ---- music ----------------------------------------------------------------------------------

// The fan edition replaced this routine's first instructions with a jump to
// its hook, which records a value and comes back in the body below.
GAME_FUNC(main_1050, 800164FC, 0x8) { GAME_TAIL_CALL(8003C2A8); }

// a0 request number, a1 fade length, a2 enable byte; v0 the load-delay
// countdown. Ticks the load delay; a valid request that differs from the
// current one fades playing music first (marking the request as none, so the
// next calls re-issue the fade until it has stopped), then starts a bank
// piece at once or loads a file piece once the delay has run out. Ends by
// ticking the hold-off of the rate-limited effect.
GAME_FUNC(main_1050, 80016504, 0x1C8) {
    const int16_t countdown = int16_t(U32(ctx->r2));
    int32_t request = int32_t(U32(ctx->r4));
    int32_t fade = int32_t(U32(ctx->r5));
    const uint32_t enable = U32(ctx->r6);
    if (countdown >= 0) put16(rdram, kLoadDelay, uint16_t(countdown - 1));
    if ((uint32_t(request) & 0xFFFE) >= kRequests) return;
    const uint32_t frame = push_frame(ctx, 88);
    put32(rdram, frame + 0x54, U32(ctx->r31));
    if ((enable & 0xFF) == 0) request = 0;
    if (int16_t(fade) <= 1) fade = 2;
    const int16_t r = int16_t(request);
    if (r != s16(rdram, kMusicRequest)) {
        GAME_CALL(80003B9C);
        if ((U32(ctx->r2) & 0xFFFF) != 0) {
            put16(rdram, kMusicRequest, 0xFFFF);
            put16(rdram, kLoadDelay, uint16_t(kLoadDelayStart));
            args(ctx, uint32_t(fade));
            GAME_CALL(80003A64);
        } else {
            put16(rdram, kMusicRequest, uint16_t(r));
            const int16_t m = s16(rdram, kMusicTable1 + 2 * uint32_t(r));
            const int16_t level = s16(rdram, kMusicTable2 + 2 * uint32_t(r));
            if (m >= 0 && m <= kLastBankPiece) {
                put32(rdram, frame + 16, 0xFFFFFFFFu);
                args(ctx, uint32_t(int32_t(m)), uint32_t(int32_t(level)), 128, 0);
                GAME_CALL(80003AE8);
            } else if (m > kLastBankPiece) {
                if (s16(rdram, kLoadDelay) >= 0) {
                    put16(rdram, kMusicRequest, 0);
                } else {
                    put32(rdram, kMusicDestWord, kMusicBuffer);
                    args(ctx, frame + 0x28, uint32_t(uint16_t(m)), kMusicBuffer);
                    GAME_CALL(80003E88);
                    args(ctx, kMusicBuffer);
                    GAME_CALL(80003A14);
                    const int16_t volume =
                        level == -1 ? s16(rdram, kVolumeTable + 2 * uint32_t(u8(rdram, kVolumeIndex))) : level;
                    args(ctx, uint32_t(int32_t(volume)));
                    GAME_CALL(80003C34);
                }
            }
        }
    }
    const int32_t hold = s32(rdram, kHoldOff);
    if (hold >= 0) put32(rdram, kHoldOff, uint32_t(hold - 1));
    ctx->r31 = S32(u32(rdram, frame + 0x54));
    pop_frame(ctx, 88);
}

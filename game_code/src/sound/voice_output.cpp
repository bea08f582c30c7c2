// Voice output of the sound driver: the note start (wave choice and note
// pitch), the envelope, glide, vibrato, trill and pan sweep, and the pitch,
// volume, pan and effect send, each sent to the synthesizer voice only when
// it differs from the last value sent.
#include <cstring>

#include "sound_access.hpp"

GAME_DECL(80024DE4);
GAME_DECL(80024F3C);
GAME_DECL(800257E0);
GAME_DECL(8002A620); // synthesizer voice operations
GAME_DECL(8002A6C0);
GAME_DECL(8002A750);
GAME_DECL(8002A7E0);
GAME_DECL(8002A890);
GAME_DECL(8002A920);
GAME_DECL(80032080); // sine

using namespace game_code::sound;

namespace {

// Game data: the pitch scale, the largest pitch ratio, the exponential's
// coefficients.
constexpr uint32_t kPitchScale = 0x8004ACA0;
constexpr uint32_t kMaxRatio = 0x8004ACA8;
constexpr uint32_t kPositive[7] = {0x8004AD10, 0x8004ACF0, 0x8004ACF8, 0x8004AD00,
                                   0x8004AD08, 0x8004AD18, 0x8004AD20};
constexpr uint32_t kNegative[7] = {0x8004ACD8, 0x8004ACB8, 0x8004ACC0, 0x8004ACC8,
                                   0x8004ACD0, 0x8004ACE0, 0x8004ACE8};

uint32_t synth_voice(const uint8_t* rdram, uint32_t k) { return u32(rdram, kSynthVoices) + 28 * k; }

#define SYNTH(k, a1, a2, addr)                                                                               \
    do {                                                                                                     \
        args(ctx, synth_voice(rdram, k), a1, a2);                                                            \
        push_frame(ctx, 0x20);                                                                               \
        GAME_CALL(addr);                                                                                     \
        pop_frame(ctx, 0x20);                                                                                \
    } while (0)

bool due(const uint8_t* rdram, uint32_t v, uint32_t time) {
    return int32_t(u32(rdram, v + time) - u32(rdram, v + V::kClock)) < 0;
}

uint32_t ticks_since_start(const uint8_t* rdram, uint32_t v) {
    return (u32(rdram, v + V::kClock) - u32(rdram, v + V::kNoteStart)) >> 8;
}

} // namespace

// Note start with a new wave (s0 voice, s1 entry, s2 note, s3 k, s4 table):
// a note still sounding is first faded to 0 over one update, and the new
// wave then starts at the next update.
GAME_FUNC(main_1050, 80024D84, 0x60) {
    const uint32_t v = U32(ctx->r16), entry = U32(ctx->r17), k = U32(ctx->r19), table = U32(ctx->r20);
    put32(rdram, v + V::kWaitingWave, u32(rdram, u32(rdram, table + Table::kWaves) + 4 * entry));
    if (u8(rdram, v + V::kSounding) != 0 && u16(rdram, v + V::kSentVolume) != 0) {
        put16(rdram, v + V::kSentVolume, 0);
        SYNTH(k, 0, u32(rdram, kUsPerUpdate), 8002A7E0);
    } else {
        args(ctx, v, k);
        GAME_CALL(80024F3C);
    }
    GAME_TAIL_CALL(80024DE4);
}

// Legato note start: the note's pitch and the effect send only. Ends the
// note step: its saved registers come back and its frame is closed.
GAME_FUNC(main_1050, 80024DE4, 0x158) {
    const uint32_t v = U32(ctx->r16), entry = U32(ctx->r17), note = U32(ctx->r18), k = U32(ctx->r19);
    const uint32_t table = U32(ctx->r20);
    const int8_t transpose = int8_t((1 - u8(rdram, v + V::kTransposeOff)) * u8(rdram, v + V::kTranspose));
    const float pitch = f32(rdram, u32(rdram, table + Table::kPitches) + 4 * entry);
    putf(rdram, v + V::kNotePitch, (float(int32_t(note)) + pitch) + float(transpose));
    const uint8_t send = u8(rdram, v + V::kSend);
    if (send != u8(rdram, v + V::kSentSend)) {
        put8(rdram, v + V::kSentSend, send);
        const uint32_t floor = u8(rdram, v + V::kSendFloor);
        SYNTH(k, ((((128 - floor) * send) >> 7) + floor) & 0xFF, 0, 8002A620);
    }
    const uint32_t frame = sp(ctx);
    ctx->r31 = S32(u32(rdram, frame + StepFrame::kRa));
    for (uint32_t i = 0; i < StepFrame::kSaved; ++i) (&ctx->r16)[i] = S32(u32(rdram, frame + StepFrame::kS0 + 4 * i));
    pop_frame(ctx, StepFrame::kSize);
}

// Starts the waiting wave on the voice's synthesizer voice.
GAME_FUNC(main_1050, 80024F3C, 0x7C) {
    const uint32_t v = U32(ctx->r4), k = U32(ctx->r5);
    if (u8(rdram, v + V::kSounding) != 0) SYNTH(k, 0, 0, 8002A920);
    put8(rdram, v + V::kSounding, 1);
    SYNTH(k, u32(rdram, v + V::kWaitingWave), 0, 8002A890);
    put32(rdram, v + V::kWaitingWave, 0);
}

// Volume and pan of voice a0 (k = a1).
GAME_FUNC(main_1050, 80024FB8, 0x168) {
    const uint32_t v = U32(ctx->r4), k = U32(ctx->r5);
    const uint32_t product = uint32_t(int32_t(s16(rdram, v + V::kVolume))) * u8(rdram, v + V::kVelocity) *
                             u8(rdram, v + V::kLevel) * u8(rdram, v + V::kStreamVolume);
    uint32_t volume = product >> 13;
    if (volume >= 0x7FFF) volume = 0x7FFF;
    volume = (volume * u16(rdram, is_bank_voice(rdram, v) ? kBankVolume : kSequenceVolume)) >> 15;
    if (s32(rdram, v + V::kFade) != -1) {
        volume = zarnet_arith::div_u32(volume * u32(rdram, v + V::kFade), u32(rdram, v + V::kFadeLength));
    }
    if (volume != u16(rdram, v + V::kSentVolume)) {
        put16(rdram, v + V::kSentVolume, uint16_t(volume));
        SYNTH(k, volume, u32(rdram, kUsPerUpdate), 8002A7E0);
    }
    const uint32_t pan = uint32_t((int32_t(u8(rdram, v + V::kStreamPan)) * s16(rdram, v + V::kPan)) >> 7) & 0x7F;
    if (pan != u8(rdram, v + V::kSentPan)) {
        put8(rdram, v + V::kSentPan, uint8_t(pan));
        SYNTH(k, u32(rdram, kMonoSwitch) != 0 ? 64 : pan, 0, 8002A6C0);
    }
}

// Pitch of voice a0 (k = a1) with the offset a2 (single-precision bits),
// gliding from the previous note's pitch over the glide time.
GAME_FUNC(main_1050, 80025120, 0xC0) {
    const uint32_t v = U32(ctx->r4), k = U32(ctx->r5);
    float offset;
    const uint32_t bits = U32(ctx->r6);
    std::memcpy(&offset, &bits, 4);
    float g = f32(rdram, v + V::kNotePitch);
    if (const uint32_t glide = u8(rdram, v + V::kGlideTime); glide != 0) {
        const uint32_t ticks = u16(rdram, v + V::kTicks);
        if (glide < ticks) {
            putf(rdram, v + V::kGlideReached, g);
        } else {
            const float from = f32(rdram, v + V::kGlideFrom);
            g = from + (g - from) / float(int32_t(glide)) * float(int32_t(ticks));
            putf(rdram, v + V::kGlideReached, g);
        }
    }
    const float p = (offset + f32(rdram, v + V::kBend)) + g;
    const float sent = f32(rdram, v + V::kSentPitch);
    if (p == sent) return;
    putf(rdram, v + V::kSentPitch, p);
    ctx->f12.fl = float(f64(rdram, kPitchScale) * double(p));
    push_frame(ctx, 0x20);
    GAME_CALL(800257E0);
    pop_frame(ctx, 0x20);
    float ratio = ctx->f0.fl;
    if (double(ratio) > f64(rdram, kMaxRatio)) {
        ratio = 2.0f;
        put8(rdram, v + V::kVelocity, 0);
    }
    uint32_t out;
    std::memcpy(&out, &ratio, 4);
    SYNTH(k, out, 0, 8002A750);
}

// New envelope: the release time of the note and the attack from the start
// level.
GAME_FUNC(main_1050, 8002522C, 0x70) {
    const uint32_t v = U32(ctx->r4);
    uint32_t release;
    if (u16(rdram, v + V::kNoteLength) == 0x7FFF) {
        release = u32(rdram, v + V::kNoteStart) + 0x7FFFFFFF;
    } else if (const uint32_t gate = u16(rdram, v + V::kGate); gate != 0) {
        release = u32(rdram, v + V::kNoteStart) + 256 * gate;
    } else {
        release = u32(rdram, v + V::kNoteTime) - 256 * u16(rdram, v + V::kReleaseLead);
    }
    put32(rdram, v + V::kReleaseTime, release);
    put8(rdram, v + V::kPhase, 1);
    put8(rdram, v + V::kLevel, u8(rdram, v + V::kStartLevel));
    put8(rdram, v + V::kEnvelopeStep, u8(rdram, v + V::kStepLength));
}

// Envelope step: attack, decay and release follow the ticks since the note
// start (or since the release) in steps of +0xBF ticks.
GAME_FUNC(main_1050, 8002529C, 0x1DC) {
    const uint32_t v = U32(ctx->r4);
    uint8_t phase = u8(rdram, v + V::kPhase);
    if (due(rdram, v, V::kReleaseTime) && phase < 4) {
        phase = 4;
        put8(rdram, v + V::kPhase, 4);
        put8(rdram, v + V::kReleaseFrom, u8(rdram, v + V::kLevel));
        put8(rdram, v + V::kEnvelopeStep, 1);
    }
    put8(rdram, v + V::kEnvelopeStep, u8(rdram, v + V::kStepLength));
    const uint32_t factor = u32(rdram, v + V::kStepFactor);
    const uint32_t d = ticks_since_start(rdram, v);
    int32_t level;
    switch (phase) {
    case 1: {
        const uint32_t t = (d * factor) >> 10;
        if (t < u8(rdram, v + V::kAttackSteps)) {
            level = zarnet_arith::trunc_w_s(float(int32_t(t)) * f32(rdram, v + V::kAttack)) + u8(rdram, v + V::kStartLevel);
        } else {
            put8(rdram, v + V::kPhase, 2);
            level = u8(rdram, v + V::kAttackLevel);
        }
        break;
    }
    case 2: {
        const uint32_t t = ((d - u8(rdram, v + V::kAttackSteps)) * factor) >> 10;
        if (t < u8(rdram, v + V::kDecaySteps)) {
            level = zarnet_arith::trunc_w_s(float(int32_t(t)) * f32(rdram, v + V::kDecay)) + u8(rdram, v + V::kAttackLevel);
        } else {
            put8(rdram, v + V::kPhase, 3);
            level = u8(rdram, v + V::kSustainLevel);
        }
        break;
    }
    case 4: {
        const uint32_t since = (u32(rdram, v + V::kClock) - u32(rdram, v + V::kReleaseTime)) >> 8;
        const uint32_t t = (since * factor) >> 10;
        if (t < u8(rdram, v + V::kReleaseSteps)) {
            const uint8_t from = u8(rdram, v + V::kReleaseFrom);
            level = from - zarnet_arith::trunc_w_s(float(from) * (f32(rdram, v + V::kRelease) * float(int32_t(t))));
        } else {
            put8(rdram, v + V::kPhase, 5);
            level = 0;
        }
        break;
    }
    default: return;
    }
    put8(rdram, v + V::kLevel, uint8_t(level));
}

// Pan sweep restart at a note: a pan in the upper half starts falling.
GAME_FUNC(main_1050, 80025478, 0x1C) {
    const uint32_t v = U32(ctx->r4);
    put32(rdram, v + V::kSweepTime, u32(rdram, v + V::kNoteStart));
    put8(rdram, v + V::kSweepFraction, 0);
    put8(rdram, v + V::kSweepFalling, u8(rdram, v + V::kStreamPan) & 0x40);
}

// Pan sweep steps up to the voice clock: +0xD4 / 64 per tick, bouncing
// between 0 and 127.
GAME_FUNC(main_1050, 80025494, 0xB8) {
    const uint32_t v = U32(ctx->r4);
    do {
        put32(rdram, v + V::kSweepTime, u32(rdram, v + V::kSweepTime) + 256);
        const uint32_t f = uint32_t(u8(rdram, v + V::kSweepRate)) + u8(rdram, v + V::kSweepFraction);
        if (f < 64) {
            put8(rdram, v + V::kSweepFraction, uint8_t(f));
            continue;
        }
        put8(rdram, v + V::kSweepFraction, uint8_t(f & 0x3F));
        const uint8_t n = uint8_t(f >> 6);
        if (u8(rdram, v + V::kSweepFalling) != 0) {
            const uint8_t pan = uint8_t(u8(rdram, v + V::kStreamPan) - n);
            put8(rdram, v + V::kStreamPan, pan);
            if (int8_t(pan) <= 0) {
                put8(rdram, v + V::kStreamPan, 0);
                put8(rdram, v + V::kSweepFalling, 0);
            }
        } else {
            const uint8_t pan = uint8_t(u8(rdram, v + V::kStreamPan) + n);
            put8(rdram, v + V::kStreamPan, pan);
            if (int8_t(pan) < 0) {
                put8(rdram, v + V::kStreamPan, 127);
                put8(rdram, v + V::kSweepFalling, 1);
            }
        }
    } while (due(rdram, v, V::kSweepTime));
}

// Trill step; f0 = the trill offset in semitones.
GAME_FUNC(main_1050, 8002554C, 0x58) {
    const uint32_t v = U32(ctx->r4);
    const uint8_t left = uint8_t(u8(rdram, v + V::kTrillCountdown) - 1);
    put8(rdram, v + V::kTrillCountdown, left);
    if (left == 0) {
        if (u8(rdram, v + V::kTrillOffset) != 0) {
            put8(rdram, v + V::kTrillOffset, 0);
            put8(rdram, v + V::kTrillCountdown, u8(rdram, v + V::kTrillOff));
        } else {
            put8(rdram, v + V::kTrillOffset, u8(rdram, v + V::kTrillInterval));
            put8(rdram, v + V::kTrillCountdown, u8(rdram, v + V::kTrillOn));
        }
    }
    ctx->f0.fl = float(s8(rdram, v + V::kTrillOffset));
}

// Vibrato; f0 = the vibrato offset in semitones (0 during the delay).
GAME_FUNC(main_1050, 800255A4, 0x64) {
    const uint32_t v = U32(ctx->r4);
    const uint32_t delay = u8(rdram, v + V::kVibratoDelay), ticks = u16(rdram, v + V::kTicks);
    if (delay >= ticks) {
        ctx->f0.fl = 0.0f;
        return;
    }
    ctx->f12.fl = f32(rdram, v + V::kVibratoSpeed) * float(int32_t(ticks - delay));
    push_frame(ctx, 0x18);
    GAME_CALL(80032080);
    pop_frame(ctx, 0x18);
    const float value = f32(rdram, v + V::kVibratoDepth) * ctx->f0.fl;
    putf(rdram, v + V::kVibrato, value);
    ctx->f0.fl = value;
}

// e^x for the pitch ratio: a polynomial for x > 0, the reciprocal form for
// x < 0; powers in single precision, products and sums in double.
GAME_FUNC(main_1050, 800257E0, 0x194) {
    const float x = ctx->f12.fl;
    if (x == 0.0f) {
        ctx->f0.fl = 1.0f;
        return;
    }
    const float y = x > 0.0f ? x : -x;
    const uint32_t* c = x > 0.0f ? kPositive : kNegative;
    double sum = f64(rdram, c[0]);
    float power = 1.0f;
    for (int i = 1; i < 7; ++i) {
        power = i == 1 ? y : power * y;
        sum = sum + f64(rdram, c[i]) * double(power);
    }
    ctx->f0.fl = x > 0.0f ? float(sum) : float(f64(rdram, c[0]) / sum);
}

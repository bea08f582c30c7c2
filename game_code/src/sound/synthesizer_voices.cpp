// The synthesizer's per-voice chunk processing and its effect bus.
//
// Loader: a physical voice plays a wave record, compressed in 9-byte ADPCM
// frames of 16 samples in ROM. Each request fetches the bytes through the
// voice's sample DMA routine and emits commands that load the codebook, load
// the bytes into DMEM 0, set the loop state and decode, so the wanted samples
// lie contiguous in DMEM; loops are decoded across their end and joined with
// DMEM moves, and a wave that ends is padded with a clear.
//
// Events: a voice's queued parameter records apply at the 184-sample boundary
// nearest their time; around them the voice runs the resampler stage and the
// envelope mixer, whose ramps are re-initialised after every volume, pan or
// send change.
//
// Effect: the effect bus is summed to mono into a circular delay line in RAM;
// its sections read taps (one of them through a modulated resampler), mix
// feed-forward and feedback, low-pass filter and write back, and the sum of
// their outputs becomes both effect-bus channels.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "synth_access.hpp"

using namespace game_code::synth;

GAME_DECL(80028C18);
GAME_DECL(80028CBC);
GAME_DECL(80028EDC);
GAME_DECL(8002901C);
GAME_DECL(80029070);
GAME_DECL(800290C0);
GAME_DECL(800286A0);
GAME_DECL(800280E0);
GAME_DECL(800294B8);
GAME_DECL(80029644);
GAME_DECL(80029790);
GAME_DECL(80029E70);
GAME_DECL(8002A080);
GAME_DECL(8002A1A8);
GAME_DECL(8002A2C0);
GAME_DECL(8002ADA4);
GAME_DECL(8002AE1C);
GAME_DECL(8002C830);
GAME_DECL(8002F87C);
GAME_DECL(8002FB20);
GAME_DECL(8003C304);

// ---- sample loading -----------------------------------------------------------

// The loader's parameter entry: a0 physical voice, a1 operation, a2 value.
// 4 restarts decoding from the first sample (the loop count re-armed); 5
// selects the wave a2 (for ADPCM: length cut to whole frames, codebook size,
// loop and its decoder state).
GAME_FUNC(main_1050, 800294B8, 0x18C) {
    const uint32_t pv = U32(ctx->r4), value = U32(ctx->r6);
    switch (int32_t(U32(ctx->r5))) {
    case kReset: {
        wr32(rdram, pv + P::kFirstDecode, 1);
        wr32(rdram, pv + P::kNextSample, 0);
        wr32(rdram, pv + P::kFrameUsed, 0);
        const uint32_t wave = rd32(rdram, pv + P::kWave);
        if (wave == 0) return;
        wr32(rdram, pv + P::kDevice, rd32(rdram, wave + Wave::kDevice));
        const uint32_t loop = rd32(rdram, wave + Wave::kLoop);
        if (rd8(rdram, wave + Wave::kKind) <= 1 && loop != 0) {
            wr32(rdram, pv + P::kLoopCount, rd32(rdram, loop + Loop::kCount));
        }
        return;
    }
    case kSetWave: {
        const uint32_t wave = value;
        wr32(rdram, pv + P::kWave, wave);
        wr32(rdram, pv + P::kNextSample, 0);
        wr32(rdram, pv + P::kDevice, rd32(rdram, wave + Wave::kDevice));
        const uint8_t kind = rd8(rdram, wave + Wave::kKind);
        if (kind > 1) return;
        const uint32_t loop = rd32(rdram, wave + Wave::kLoop);
        if (kind == 0) {
            const int32_t length = rds32(rdram, wave + Wave::kLength);
            wr32(rdram, wave + Wave::kLength, uint32_t(length / 9 * 9));
            const uint32_t book = rd32(rdram, wave + Wave::kBook);
            wr32(rdram, pv + P::kBookBytes,
                 (rd32(rdram, book + Book::kOrder) * rd32(rdram, book + Book::kPredictors)) << 4);
        }
        if (loop != 0) {
            wr32(rdram, pv + P::kLoopStart, rd32(rdram, loop + Loop::kStart));
            wr32(rdram, pv + P::kLoopEnd, rd32(rdram, loop + Loop::kEnd));
            wr32(rdram, pv + P::kLoopCount, rd32(rdram, loop + Loop::kCount));
            if (kind == 0) {
                set_args(ctx, loop + Loop::kState, rd32(rdram, pv + P::kLoopState), 32);
                GAME_CALL(8002FB20);
            }
        } else {
            wr32(rdram, pv + P::kLoopCount, 0);
            wr32(rdram, pv + P::kLoopStart, 0);
            wr32(rdram, pv + P::kLoopEnd, 0);
        }
        return;
    }
    default: return;
    }
}

// The same entry, v0 = 0 (nothing calls it).
GAME_FUNC(main_1050, 8002994C, 0x24) {
    GAME_CALL(800294B8);
    ctx->r2 = 0;
}

namespace {

// Frame of the loader pull, shared by its continuation: 88 bytes, s0-s8 at
// +0x30 ... +0x50, ra at +0x54.
constexpr uint32_t kPullFrame = 0x58;
constexpr uint32_t kPullSaved = 0x30;

gpr& saved_register(zarnet_context* ctx, int i) { return i < 8 ? (&ctx->r16)[i] : ctx->r30; }

// Decodes one run through the decode routine; its three stack words go into
// the current frame.
uint32_t decode_run(uint8_t* rdram, zarnet_context* ctx, uint32_t cmd, uint32_t pv, int32_t samples, int32_t bytes,
                    int32_t out, uint32_t flags) {
    MEM_W(16, ctx->r29) = out;
    MEM_W(20, ctx->r29) = 0;
    MEM_W(24, ctx->r29) = int32_t(flags);
    set_args(ctx, cmd, pv, samples, bytes);
    GAME_CALL(80029644);
    return U32(ctx->r2);
}

} // namespace

// Loader pull: a0 physical voice, a1 address of the s16 DMEM output position,
// a2 samples wanted, a3 command address; v0 = the address after the last
// command. Nothing for 0 samples; otherwise it opens its frame and jumps into
// the fan edition's hook, which continues in the ADPCM pull below.
GAME_FUNC(main_1050, 80029070, 0x50) {
    if (U32(ctx->r6) == 0) {
        ctx->r2 = ctx->r7;
        return;
    }
    ctx->r29 = S32(U32(ctx->r29) - kPullFrame);
    for (int i = 0; i < 9; ++i) {
        MEM_W(kPullSaved + 4 * i, ctx->r29) = int32_t(U32(saved_register(ctx, i)));
    }
    MEM_W(kPullSaved + 0x24, ctx->r29) = int32_t(U32(ctx->r31));
    ctx->r16 = ctx->r4;  // s0 the voice
    ctx->r21 = ctx->r5;  // s5 the output-position address
    ctx->r20 = ctx->r6;  // s4 samples wanted
    ctx->r8 = ctx->r7;   // t0 the command address
    ctx->r30 = 0;        // s8
    GAME_TAIL_CALL(8003C304);
}

// The ADPCM pull proper, entered inside the loader pull's frame with s0 =
// the voice, s5 = the output-position address, s4 = samples wanted, t0 = the
// command address, v0 = the codebook size; returns to the loader pull's caller
// with v0 = the address after the last command.
GAME_FUNC(main_1050, 800290C0, 0x3F8) {
    const uint32_t pv = U32(ctx->r16), outp = U32(ctx->r21);
    const uint32_t book_bytes = U32(ctx->r2);
    int32_t n = int32_t(U32(ctx->r20));
    uint32_t cmd = U32(ctx->r8);
    const uint32_t wave = rd32(rdram, pv + P::kWave);
    auto field = [&](uint32_t o) { return rds32(rdram, pv + o); };
    auto set = [&](uint32_t o, int32_t v) { wr32(rdram, pv + o, uint32_t(v)); };
    auto out_position = [&] { return int32_t(rd16(rdram, outp)); };
    // After a run the output moves past the samples the decoder repeats from
    // its state (all 16 of them, or those of the frame already used).
    auto advance_output = [&] {
        const int32_t used = field(P::kFrameUsed);
        wr16(rdram, outp, uint32_t(out_position() + (used != 0 ? 2 * used : 32)));
    };

    cmd = emit(rdram, cmd, 0x0B000000 | (book_bytes & 0xFFFFFF),
               (rd32(rdram, wave + Wave::kBook) + Book::kTable) & 0x1FFFFFFF);

    const bool looping = uint32_t(n + field(P::kNextSample)) > uint32_t(field(P::kLoopEnd)) &&
                         field(P::kLoopCount) != 0;
    int32_t n_sam = looping ? field(P::kLoopEnd) - field(P::kNextSample) : n;
    const int32_t n_left = field(P::kFrameUsed) != 0 ? 16 - field(P::kFrameUsed) : 0;
    int32_t tsam = std::max(n_sam - n_left, 0);
    int32_t frames = (tsam + 15) >> 4;
    const int32_t bytes = 9 * frames;

    if (!looping) {
        const int32_t data_end = int32_t(rd32(rdram, wave + Wave::kDevice) + rd32(rdram, wave + Wave::kLength));
        const int32_t over = std::max(int32_t(uint32_t(field(P::kDevice)) + uint32_t(bytes) - uint32_t(data_end)), 0);
        const int32_t n_over = std::min(over / 9 * 16, frames * 16 + n_left);
        const bool decoded = (n_over & ~15) < n;
        if (decoded) {
            cmd = decode_run(rdram, ctx, cmd, pv, frames * 16 - n_over, bytes - over, out_position(),
                             uint32_t(field(P::kFirstDecode)));
            advance_output();
            set(P::kFrameUsed, (field(P::kFrameUsed) + n) & 0xF);
            set(P::kNextSample, field(P::kNextSample) + n);
        } else {
            set(P::kFrameUsed, 0);
        }
        set(P::kDevice, field(P::kDevice) + bytes);
        if (n_over != 0) {
            set(P::kFrameUsed, 0);
            const int32_t z = decoded ? (n_left + frames * 16 - n_over) * 2 : 0;
            cmd = emit(rdram, cmd, 0x02000000 | (uint32_t(z + out_position()) & 0xFFFFFF), uint32_t(n_over * 2));
        }
    } else {
        cmd = decode_run(rdram, ctx, cmd, pv, tsam, bytes, out_position(), uint32_t(field(P::kFirstDecode)));
        advance_output();
        const int32_t loop_start = field(P::kLoopStart);
        set(P::kFrameUsed, loop_start & 0xF);
        set(P::kNextSample, loop_start);
        set(P::kDevice, int32_t(rd32(rdram, wave + Wave::kDevice) + 9 * uint32_t(loop_start >> 4) + 9));
        int32_t previous = out_position();
        int32_t end = out_position() + 2 * n_sam;
        while (n_sam < n) {
            const int32_t op = (previous + 32 * frames + 48) & ~31;
            const int32_t count = field(P::kLoopCount);
            if (count != 0 && count != -1) set(P::kLoopCount, count - 1);
            n -= n_sam;
            n_sam = int32_t(std::min(uint32_t(n), uint32_t(field(P::kLoopEnd) - loop_start)));
            tsam = std::max(n_sam + field(P::kFrameUsed) - 16, 0);
            frames = (tsam + 15) >> 4;
            cmd = decode_run(rdram, ctx, cmd, pv, tsam, 9 * frames, op, uint32_t(field(P::kFirstDecode)) | 2);
            cmd = emit(rdram, cmd, 0x0A000000 | (uint32_t(op + 2 * field(P::kFrameUsed)) & 0xFFFFFF),
                       (uint32_t(end) << 16) | ((uint32_t(n_sam) & 0x7FFF) * 2));
            previous = end;
            end += 2 * n_sam;
        }
        set(P::kNextSample, field(P::kNextSample) + n);
        set(P::kFrameUsed, (field(P::kFrameUsed) + n) & 0xF);
        set(P::kDevice, field(P::kDevice) + 9 * frames);
    }

    for (int i = 0; i < 9; ++i) {
        saved_register(ctx, i) = S32(MEM_W(kPullSaved + 4 * i, ctx->r29));
    }
    ctx->r31 = S32(MEM_W(kPullSaved + 0x24, ctx->r29));
    ctx->r29 = S32(U32(ctx->r29) + kPullFrame);
    ctx->r2 = S32(cmd);
}

// Decodes one contiguous run: a0 command address, a1 physical voice, a2
// samples, a3 compressed bytes to load; stack words +16 DMEM output, +20 DMEM
// input, +24 decoder flags (bit 0 first decode, bit 1 from the loop state).
// v0 = the address after the last command.
GAME_FUNC(main_1050, 80029644, 0x14C) {
    uint32_t cmd = U32(ctx->r4);
    const uint32_t pv = U32(ctx->r5);
    const uint32_t samples = U32(ctx->r6);
    int32_t bytes = int32_t(U32(ctx->r7));
    const uint32_t out = uint32_t(MEM_W(16, ctx->r29));
    const uint32_t in = uint32_t(MEM_W(20, ctx->r29));
    const uint32_t flags = uint32_t(MEM_W(24, ctx->r29));
    GuestFrame frame(ctx, 0x28);
    uint32_t align = 0;
    if (bytes > 0) {
        set_args(ctx, rd32(rdram, pv + P::kDevice), bytes, rd32(rdram, pv + P::kDmaState));
        LOOKUP_FUNC(rd32(rdram, pv + P::kDma))(rdram, ctx);
        const uint32_t a = U32(ctx->r2);
        align = a & 7;
        bytes += int32_t(align);
        cmd = emit(rdram, cmd, 0x04000000 | ((((uint32_t(bytes) + 8) & ~7u) & 0xFFF) << 12) | (in & 0xFFF), a & ~7u);
    }
    if (flags & 2) {
        cmd = emit(rdram, cmd, 0x0F000000, rd32(rdram, pv + P::kLoopState) & 0x1FFFFFFF);
    }
    cmd = emit(rdram, cmd, 0x01000000 | (rd32(rdram, pv + P::kDecoderState) & 0xFFFFFF),
               (flags << 28) | ((samples << 17) & 0x0FFE0000) | (align << 12) | (out & 0xFFF));
    wr32(rdram, pv + P::kFirstDecode, 0);
    ctx->r2 = S32(cmd);
}

// ---- voice events, resampler and envelope mixer ---------------------------------

namespace {

// One run of the voice through the run routine; the command address goes in
// the stack word of the current frame.
uint32_t run_voice(uint8_t* rdram, zarnet_context* ctx, uint32_t pv, uint32_t m_at, uint32_t h_at, int32_t count,
                   uint32_t cmd) {
    MEM_W(16, ctx->r29) = int32_t(cmd);
    set_args(ctx, pv, m_at, h_at, count);
    GAME_CALL(80028CBC);
    return U32(ctx->r2);
}

void loader_entry(uint8_t* rdram, zarnet_context* ctx, uint32_t pv, int32_t op, uint32_t value) {
    set_args(ctx, pv, op, value);
    GAME_CALL(800294B8);
}

// (volume * gain) >> 15 of two signed 16-bit values.
inline int32_t scaled(int32_t volume, int32_t gain) { return (volume * gain) >> 15; }

} // namespace

// Bus handler without effect: a0 sample time, a1 command address. Clears the
// effect bus, then runs every source voice for the chunk.
GAME_FUNC(main_1050, 800280E0, 0xA0) {
    const uint32_t t = U32(ctx->r4);
    uint32_t cmd = emit(rdram, U32(ctx->r5), 0x020007C0, 0x2E0);
    const uint32_t bus = rd32(rdram, synth(rdram) + S::kEffectBus);
    for (int32_t i = 0; i < rds32(rdram, bus + EffectBus::kSourceCount); ++i) {
        set_args(ctx, rd32(rdram, rd32(rdram, bus + EffectBus::kSources) + 4 * uint32_t(i)), t, cmd);
        GAME_CALL(800286A0);
        cmd = U32(ctx->r2);
    }
    ctx->r2 = S32(cmd);
}

// One chunk of one voice: a0 physical voice, a1 sample time of the chunk, a2
// command address. Applies the queued records due by the chunk's nearest
// boundaries, with the voice's runs of 184 samples before or after them.
GAME_FUNC(main_1050, 800286A0, 0x578) {
    const uint32_t pv = U32(ctx->r4);
    int32_t t = int32_t(U32(ctx->r5));
    uint32_t cmd = U32(ctx->r6);
    GuestFrame frame(ctx, 0x30);
    const uint32_t m_at = frame.at(0x28), h_at = frame.at(0x2A);
    wr16(rdram, m_at, 0);
    wr16(rdram, h_at, 0);
    int32_t left = kChunk;
    auto field16 = [&](uint32_t o) { return int32_t(rd16(rdram, pv + o)); };
    auto run = [&](int32_t count) { cmd = run_voice(rdram, ctx, pv, m_at, h_at, count, cmd); };

    while (const uint32_t r = rd32(rdram, pv + P::kQueueHead)) {
        const int32_t due = rds32(rdram, r + R::kTime);
        const int32_t k = round_to_chunk(int32_t(uint32_t(due) - uint32_t(t)));
        if (k != 0) t = due;
        if (left < k) break;
        const uint32_t value = rd32(rdram, r + R::kValue);
        const int16_t type = rd16(rdram, r + R::kType);
        switch (type) {
        case kRelease:
            wr32(rdram, value + P::kDelay, 0);
            ctx->r4 = S32(value);
            GAME_CALL(8002AE1C);
            break;
        case kSetWave:
            run(k);
            loader_entry(rdram, ctx, pv, kSetWave, value);
            break;
        case kSetPitch:
            run(k);
            wr32(rdram, pv + P::kPitch, value);
            break;
        case kSetUnity:
            run(k);
            wr32(rdram, pv + P::kUnityPitch, 1);
            break;
        case kSetVolume:
        case kSetPan:
        case kSetSend: {
            run(k);
            if (rds32(rdram, pv + P::kRampPosition) < rds32(rdram, pv + P::kRampLength)) {
                // The volumes the ramps have reached.
                const uint32_t position = rd32(rdram, pv + P::kRampPosition);
                for (const auto& side : {std::array<uint32_t, 3>{P::kLeft, P::kLeftStep, P::kLeftStepFraction},
                                         std::array<uint32_t, 3>{P::kRight, P::kRightStep, P::kRightStepFraction}}) {
                    set_args(ctx, int32_t(field16(side[0])), position, int32_t(field16(side[1])),
                             rdu16(rdram, pv + side[2]));
                    GAME_CALL(8002901C);
                    wr16(rdram, pv + side[0], U32(ctx->r2));
                }
            } else {
                const int32_t pan = field16(P::kPan), volume = field16(P::kVolume);
                wr16(rdram, pv + P::kLeftTarget, uint32_t(scaled(volume, pan_gain(rdram, pan))));
                wr16(rdram, pv + P::kRightTarget, uint32_t(scaled(volume, pan_gain(rdram, 127 - pan))));
                wr32(rdram, pv + P::kRampPosition, rd32(rdram, pv + P::kRampLength));
                wr16(rdram, pv + P::kLeft, rdu16(rdram, pv + P::kLeftTarget));
                wr16(rdram, pv + P::kRight, rdu16(rdram, pv + P::kRightTarget));
            }
            if (field16(P::kLeft) == 0) wr16(rdram, pv + P::kLeft, 1);
            if (field16(P::kRight) == 0) wr16(rdram, pv + P::kRight, 1);
            if (type == kSetPan) {
                wr16(rdram, pv + P::kPan, value);
            } else if (type == kSetVolume) {
                const int32_t v = int32_t(value);
                wr32(rdram, pv + P::kRampPosition, 0);
                wr16(rdram, pv + P::kVolume, uint32_t((v * v) >> 15));
                wr32(rdram, pv + P::kRampLength, uint32_t(round_to_chunk(rds32(rdram, r + R::kRamp))));
            } else {
                wr16(rdram, pv + P::kDry, uint32_t(pan_gain(rdram, int32_t(value))));
                wr16(rdram, pv + P::kWet, uint32_t(pan_gain(rdram, 127 - int32_t(value))));
            }
            wr32(rdram, pv + P::kEnvFirst, 1);
            break;
        }
        case kStartNote: {
            if (rd16(rdram, r + R::kUnity) != 0) wr32(rdram, pv + P::kUnityPitch, 1);
            loader_entry(rdram, ctx, pv, kSetWave, rd32(rdram, r + R::kStartWave));
            wr32(rdram, pv + P::kPlaying, 1);
            wr32(rdram, pv + P::kEnvFirst, 1);
            wr32(rdram, pv + P::kRampPosition, 0);
            const int32_t ramp = rds32(rdram, r + R::kStartRamp);
            wr32(rdram, pv + P::kRampLength, uint32_t(round_to_chunk(ramp)));
            const int32_t v = rd16(rdram, r + R::kStartVolume);
            wr16(rdram, pv + P::kVolume, uint32_t((v * v) >> 15));
            wr16(rdram, pv + P::kPan, rd8(rdram, r + R::kStartPan));
            const int32_t send = rd8(rdram, r + R::kStartSend);
            wr16(rdram, pv + P::kDry, uint32_t(pan_gain(rdram, send)));
            wr16(rdram, pv + P::kWet, uint32_t(pan_gain(rdram, 127 - send)));
            if (ramp != 0) {
                wr16(rdram, pv + P::kLeft, 1);
                wr16(rdram, pv + P::kRight, 1);
            } else {
                const int32_t pan = field16(P::kPan), volume = field16(P::kVolume);
                wr16(rdram, pv + P::kLeft, uint32_t(scaled(volume, pan_gain(rdram, pan))));
                wr16(rdram, pv + P::kRight, uint32_t(scaled(volume, pan_gain(rdram, 127 - pan))));
            }
            wr32(rdram, pv + P::kPitch, value);
            break;
        }
        case kStartWave:
            if (rd16(rdram, r + R::kUnity) != 0) wr32(rdram, pv + P::kUnityPitch, 1);
            loader_entry(rdram, ctx, pv, kSetWave, value);
            wr32(rdram, pv + P::kPlaying, 1);
            break;
        case kStop:
            run(k);
            set_args(ctx, pv, kReset, value);
            GAME_CALL(80028C18);
            break;
        default:
            run(k);
            set_args(ctx, pv, int32_t(type), value);
            GAME_CALL(80028C18);
            break;
        }
        left -= k;
        wr16(rdram, h_at, uint32_t(rd16(rdram, h_at) + 2 * k));
        const uint32_t next = rd32(rdram, r + R::kNext);
        wr32(rdram, pv + P::kQueueHead, next);
        if (next == 0) wr32(rdram, pv + P::kQueueTail, 0);
        ctx->r4 = S32(r);
        GAME_CALL(8002ADA4);
    }
    run(left);
    if (rds32(rdram, pv + P::kRampLength) < rds32(rdram, pv + P::kRampPosition)) {
        wr32(rdram, pv + P::kRampPosition, rd32(rdram, pv + P::kRampLength));
    }
    ctx->r2 = S32(cmd);
}

namespace {

// The ramp step from `from` to `to` over the ramp length, through the ramp
// routine; the fraction goes to the halfword at `fraction_at`.
int32_t ramp_step(uint8_t* rdram, zarnet_context* ctx, int32_t from, int32_t to, int32_t count, uint32_t fraction_at) {
    ctx->f12.d = double(from);
    ctx->f14.d = double(to);
    MEM_W(16, ctx->r29) = count;
    MEM_W(20, ctx->r29) = int32_t(fraction_at);
    GAME_CALL(80028EDC);
    return int32_t(U32(ctx->r2));
}

} // namespace

// One run of the voice: a0 physical voice, a1 address of the s16 DMEM
// position m, a2 an unused halfword's address, a3 sample count, stack word
// +16 command address. Nothing for a count of 0 or a voice not playing; else
// the resampler stage, then (after a change: the ramps rebuilt and three
// set-volume commands) the envelope mixer.
GAME_FUNC(main_1050, 80028CBC, 0x220) {
    const uint32_t pv = U32(ctx->r4), m_at = U32(ctx->r5);
    const int32_t count = int32_t(U32(ctx->r7));
    uint32_t cmd = uint32_t(MEM_W(16, ctx->r29));
    if (count == 0 || rds32(rdram, pv + P::kPlaying) != 1) {
        ctx->r2 = S32(cmd);
        return;
    }
    GuestFrame frame(ctx, 0x30);
    set_args(ctx, pv, m_at, cmd);
    GAME_CALL(80029790);
    cmd = U32(ctx->r2);
    auto field16 = [&](uint32_t o) { return int32_t(rd16(rdram, pv + o)); };
    auto u16 = [&](uint32_t o) { return uint32_t(rdu16(rdram, pv + o)); };
    const uint32_t env = physical(rdram, ctx, rd32(rdram, pv + P::kEnvState));
    if (rd32(rdram, pv + P::kEnvFirst) != 0) {
        wr32(rdram, pv + P::kEnvFirst, 0);
        const int32_t pan = field16(P::kPan), volume = field16(P::kVolume);
        const int32_t length = rds32(rdram, pv + P::kRampLength);
        wr16(rdram, pv + P::kLeftTarget, uint32_t(scaled(pan_gain(rdram, pan), volume)));
        wr16(rdram, pv + P::kLeftStep,
             uint32_t(ramp_step(rdram, ctx, field16(P::kLeft), field16(P::kLeftTarget), length,
                                pv + P::kLeftStepFraction)));
        wr16(rdram, pv + P::kRightTarget, uint32_t(scaled(pan_gain(rdram, 127 - pan), volume)));
        wr16(rdram, pv + P::kRightStep,
             uint32_t(ramp_step(rdram, ctx, field16(P::kRight), field16(P::kRightTarget), length,
                                pv + P::kRightStepFraction)));
        cmd = emit(rdram, cmd, 0x09000000 | u16(P::kLeftTarget), (u16(P::kLeftStep) << 16) | u16(P::kLeftStepFraction));
        cmd = emit(rdram, cmd, 0x09060000 | u16(P::kLeft), (u16(P::kDry) << 16) | u16(P::kWet));
        cmd = emit(rdram, cmd, 0x09040000 | u16(P::kRightTarget),
                   (u16(P::kRightStep) << 16) | u16(P::kRightStepFraction));
        cmd = emit(rdram, cmd, 0x03010000 | u16(P::kRight), env);
    } else {
        cmd = emit(rdram, cmd, 0x03000000, env);
    }
    wr16(rdram, m_at, uint32_t(rd16(rdram, m_at) + kChunkBytes));
    wr32(rdram, pv + P::kRampPosition, rd32(rdram, pv + P::kRampPosition) + kChunk);
    ctx->r2 = S32(cmd);
}

// Resampler stage for one chunk: a0 physical voice, a1 address of the s16
// DMEM position m, a2 command address. Unity pitch moves 184 loaded samples
// to m; otherwise the pitch is quantised to 1/32768 (at most 0xFFFE/32768),
// the loader brings the input samples the pitch needs (the fraction carried
// between chunks) and one resample command follows.
GAME_FUNC(main_1050, 80029790, 0x1BC) {
    const uint32_t pv = U32(ctx->r4), m_at = U32(ctx->r5);
    uint32_t cmd = U32(ctx->r6);
    GuestFrame frame(ctx, 0x30);
    const uint32_t o_at = frame.at(0x2A);
    wr16(rdram, o_at, kChunkBytes);
    auto pull = [&](int32_t samples) {
        set_args(ctx, pv, o_at, samples, cmd);
        GAME_CALL(80029070);
        cmd = U32(ctx->r2);
    };
    if (rd32(rdram, pv + P::kUnityPitch) != 0) {
        pull(kChunk);
        const int32_t o = rd16(rdram, o_at);
        emit(rdram, cmd, 0x0A000000 | (uint32_t(o) & 0xFFFFFF),
             (uint32_t(rd16(rdram, m_at)) << 16) | uint32_t(kChunkBytes));
    } else {
        const float pitch = rdf(rdram, pv + P::kPitch);
        const int32_t p = double(pitch) > rdd(rdram, kPitchLimit) ? 0xFFFE : zarnet_arith::trunc_w_s(pitch * 32768.0f);
        const float ratio = float(p) * (1.0f / 32768.0f);
        const float x = 184.0f * ratio + rdf(rdram, pv + P::kCarry);
        const int32_t n = zarnet_arith::trunc_w_s(x);
        wrf(rdram, pv + P::kCarry, x - float(n));
        wrf(rdram, pv + P::kPitch, ratio);
        pull(n);
        const uint32_t state = physical(rdram, ctx, rd32(rdram, pv + P::kResamplerState));
        const uint32_t o = uint32_t(int32_t(rd16(rdram, o_at)));
        const uint32_t pitch_word = uint32_t(zarnet_arith::trunc_w_s(32768.0f * rdf(rdram, pv + P::kPitch))) & 0xFFFF;
        emit(rdram, cmd, 0x05000000 | (state & 0xFFFFFF),
             (rd32(rdram, pv + P::kResamplerFirst) << 30) | (pitch_word << 14) | ((o << 2) & 0x3FFC));
        wr32(rdram, pv + P::kResamplerFirst, 0);
    }
    ctx->r2 = S32(cmd + 8);
}

// Ramp step from f12 (start volume) to f14 (target volume), doubles, over the
// stack word +16 samples: v0 = the signed 16-bit integer part of the step per
// 8 samples, its fraction stored at the u16 whose address is stack word +20.
// A ramp of 0 samples jumps at once (the largest step up or down).
GAME_FUNC(main_1050, 80028EDC, 0x140) {
    double volume = ctx->f12.d, target = ctx->f14.d;
    const int32_t count = MEM_W(16, ctx->r29);
    const uint32_t fraction_at = uint32_t(MEM_W(20, ctx->r29));
    if (count == 0) {
        const bool up = target >= volume;
        wr16(rdram, fraction_at, up ? 0xFFFF : 0);
        ctx->r2 = S32(up ? 0x7FFF : -0x8000);
        return;
    }
    const double one = rdd(rdram, kRampOne);
    if (target < one) target = one;
    const double inverse = one / double(count);
    if (volume <= 0.0) volume = one;
    const double a = (target - volume) * inverse * rdd(rdram, kRampEight);
    const int32_t s = zarnet_arith::trunc_w_d(a);
    const double f = a - double(int16_t(s));
    const double g = one + f;
    const int32_t o = zarnet_arith::trunc_w_d(g);
    const double r = g - double(int16_t(o));
    const double scaled_fraction = r * rdd(rdram, kRampFractionScale);
    const double two31 = rdd(rdram, kRampTwo31);
    const uint32_t fraction = scaled_fraction >= two31
                                  ? uint32_t(zarnet_arith::trunc_w_d(scaled_fraction - two31)) | 0x80000000u
                                  : uint32_t(zarnet_arith::trunc_w_d(scaled_fraction));
    wr16(rdram, fraction_at, fraction);
    ctx->r2 = S32(int32_t(int16_t(s - 1 + o)));
}

// Volume now on a ramp: a0 start, a1 samples elapsed, a2 step integer part,
// a3 step fraction (16 bits); one step per 8 samples.
GAME_FUNC(main_1050, 8002901C, 0x54) {
    const int32_t start = int32_t(U32(ctx->r4));
    const int32_t k = int32_t(U32(ctx->r5)) >> 3;
    const int32_t step = int32_t(U32(ctx->r6));
    const uint32_t fraction = U32(ctx->r7) & 0xFFFF;
    if (k == 0) {
        ctx->r2 = S32(int32_t(int16_t(start)));
        return;
    }
    const int64_t fine = (int64_t(k) * int64_t(fraction)) >> 16;
    ctx->r2 = S32(int32_t(int16_t(uint32_t(start) + uint32_t(k) * uint32_t(step) + uint32_t(fine))));
}

// ---- effect bus ---------------------------------------------------------------

namespace {

uint32_t effect_record(const uint8_t* rdram) {
    return rd32(rdram, rd32(rdram, effect_synth(rdram) + S::kEffectBus) + EffectBus::kEffect);
}

// Moves `bytes` bytes between DMEM `buffer` and the delay line at `pos` with
// opcode `op` (load 0x04, save 0x06), in two transfers when the block passes
// the line's end; the second starts at the line's base, and the split point
// is rounded down to an even count on the DMEM side.
uint32_t line_transfer(uint8_t* rdram, zarnet_context* ctx, uint32_t op, uint32_t effect, uint32_t pos,
                       uint32_t buffer, uint32_t bytes, uint32_t cmd) {
    const uint32_t base = rd32(rdram, effect + Effect::kLineBase);
    const uint32_t span = 2 * rd32(rdram, effect + Effect::kLineLength);
    const uint32_t end = base + span;
    if (pos < base) pos += span;
    const uint32_t opcode = op << 24;
    if (end < pos + bytes) {
        const uint32_t n = end - pos;
        cmd = emit(rdram, cmd, opcode | ((n << 12) & 0xFFE000) | (buffer & 0xFFF), physical(rdram, ctx, pos));
        return emit(rdram, cmd, opcode | ((((pos + bytes - end) >> 1) << 13) & 0xFFE000) | ((buffer + (n & ~1u)) & 0xFFF),
                    physical(rdram, ctx, base));
    }
    return emit(rdram, cmd, opcode | ((bytes << 12) & 0xFFE000) | (buffer & 0xFFF), physical(rdram, ctx, pos));
}

uint32_t call_save(uint8_t* rdram, zarnet_context* ctx, uint32_t effect, uint32_t pos, uint32_t buffer, uint32_t cmd) {
    set_args(ctx, effect, pos, buffer, cmd);
    GAME_CALL(8002A1A8);
    return U32(ctx->r2);
}

uint32_t call_load(uint8_t* rdram, zarnet_context* ctx, uint32_t effect, uint32_t pos, uint32_t buffer, int32_t count,
                   uint32_t cmd) {
    MEM_W(16, ctx->r29) = int32_t(cmd);
    set_args(ctx, effect, pos, buffer, count);
    GAME_CALL(8002A080);
    return U32(ctx->r2);
}

inline uint32_t mix_word(int16_t gain) { return 0x0C000000 | uint16_t(gain); }

} // namespace

// Effect handler (the main bus handler when an effect is configured): a0
// sample time, a1 command address. Every voice is mixed, the effect bus is
// summed to mono into the delay line, then the sections run and their output
// becomes both effect-bus channels.
GAME_FUNC(main_1050, 80029970, 0x310) {
    GuestFrame frame(ctx, 0x30);
    GAME_CALL(800280E0);
    uint32_t cmd = U32(ctx->r2);
    const uint32_t effect = effect_record(rdram);
    cmd = emit(rdram, cmd, 0x0C00DA83, 0x07C007C0);
    cmd = emit(rdram, cmd, 0x0C005A82, 0x093007C0);
    cmd = call_save(rdram, ctx, effect, rd32(rdram, effect + Effect::kWritePos), 0x7C0, cmd);
    cmd = emit(rdram, cmd, 0x02000930, uint32_t(kChunkBytes));

    uint32_t a = 0, b = kChunkBytes, previous = 0;
    const uint32_t sections = rd32(rdram, effect + Effect::kSections);
    const uint32_t count = rd8(rdram, effect + Effect::kSectionCount);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t d = sections + i * Section::kSize;
        const uint32_t write = rd32(rdram, effect + Effect::kWritePos);
        const uint32_t in = write - 2 * rd32(rdram, d + Section::kInTap);
        const uint32_t out = write - 2 * rd32(rdram, d + Section::kOutTap);
        const bool modulated = rd32(rdram, d + Section::kResampler) != 0;
        const uint32_t low_pass = rd32(rdram, d + Section::kLowPass);
        if (in == previous) {
            std::swap(a, b);
        } else {
            cmd = call_load(rdram, ctx, effect, in, a, kChunk, cmd);
        }
        set_args(ctx, effect, d, b, cmd);
        GAME_CALL(80029E70);
        cmd = U32(ctx->r2);
        if (const int16_t gain = rd16(rdram, d + Section::kFeedForward)) {
            cmd = emit(rdram, cmd, mix_word(gain), (a << 16) | b);
            if (!modulated && low_pass == 0) cmd = call_save(rdram, ctx, effect, out, b, cmd);
        }
        if (const int16_t gain = rd16(rdram, d + Section::kFeedback)) {
            cmd = emit(rdram, cmd, mix_word(gain), (b << 16) | a);
            cmd = call_save(rdram, ctx, effect, in, a, cmd);
        }
        if (low_pass != 0) {
            set_args(ctx, low_pass, b, cmd);
            GAME_CALL(8002A2C0);
            cmd = U32(ctx->r2);
        }
        if (!modulated) cmd = call_save(rdram, ctx, effect, out, b, cmd);
        if (const int16_t gain = rd16(rdram, d + Section::kGain)) {
            cmd = emit(rdram, cmd, mix_word(gain), (b << 16) | 0x930);
        }
        previous = write + 2 * rd32(rdram, d + Section::kOutTap);
    }

    const uint32_t base = rd32(rdram, effect + Effect::kLineBase);
    const uint32_t span = 2 * rd32(rdram, effect + Effect::kLineLength);
    uint32_t write = rd32(rdram, effect + Effect::kWritePos) + kChunkBytes;
    if (write > base + span) write -= span;
    wr32(rdram, effect + Effect::kWritePos, write);
    emit(rdram, cmd, 0x0A000930, 0x07C00170);
    ctx->r2 = S32(cmd + 8);
}

// Saves 368 bytes of DMEM a2 into the delay line of effect a0 at position a1;
// a3 command address.
GAME_FUNC(main_1050, 8002A1A8, 0x118) {
    ctx->r2 = S32(line_transfer(rdram, ctx, 0x06, U32(ctx->r4), U32(ctx->r5), U32(ctx->r6), kChunkBytes, U32(ctx->r7)));
}

// Loads a3 samples of the delay line of effect a0 at position a1 into DMEM
// a2; stack word +16 command address.
GAME_FUNC(main_1050, 8002A080, 0x128) {
    const uint32_t cmd = uint32_t(MEM_W(16, ctx->r29));
    ctx->r2 = S32(line_transfer(rdram, ctx, 0x04, U32(ctx->r4), U32(ctx->r5), U32(ctx->r6), 2 * U32(ctx->r7), cmd));
}

// Loads the output tap of section a1 (effect a0) into DMEM a2, a3 command
// address. A modulated section reads around its tap through its resampler:
// the read position drifts by the modulation offset, the samples load at 0x2E0
// from an 8-byte aligned position and resample into the buffer.
GAME_FUNC(main_1050, 80029E70, 0x210) {
    const uint32_t effect = U32(ctx->r4), d = U32(ctx->r5), buffer = U32(ctx->r6);
    uint32_t cmd = U32(ctx->r7);
    GuestFrame frame(ctx, 0x30);
    const uint32_t write = rd32(rdram, effect + Effect::kWritePos);
    const uint32_t out_tap = rd32(rdram, d + Section::kOutTap);
    const uint32_t resampler = rd32(rdram, d + Section::kResampler);
    if (resampler == 0) {
        ctx->r2 = S32(call_load(rdram, ctx, effect, write - 2 * out_tap, buffer, kChunk, cmd));
        return;
    }
    const float len = float(int32_t(out_tap - rd32(rdram, d + Section::kInTap)));
    set_args(ctx, d, kChunk);
    GAME_CALL(8002F87C);
    const float offset = ctx->f0.fl;
    const int32_t v = zarnet_arith::trunc_w_s(offset / len * 32768.0f);
    const float ratio = float(rdd(rdram, kTapRatioOne) - double(v) * (1.0 / 32768.0));
    const float x = 184.0f * ratio + rdf(rdram, resampler + ModResampler::kCarry);
    const int32_t n = zarnet_arith::trunc_w_s(x);
    wrf(rdram, resampler + ModResampler::kCarry, x - float(n));
    const uint32_t p = write + 2 * (rd32(rdram, d + Section::kModOffset) - out_tap);
    const uint32_t a = (p >> 1) & 3;
    cmd = call_load(rdram, ctx, effect, p - 2 * a, 0x2E0, n + int32_t(a), cmd);
    const uint32_t state = physical(rdram, ctx, rd32(rdram, resampler + ModResampler::kState));
    const uint32_t pitch = uint32_t(zarnet_arith::trunc_w_s(ratio * 32768.0f)) & 0xFFFF;
    cmd = emit(rdram, cmd, 0x05000000 | (state & 0xFFFFFF),
               (rd32(rdram, resampler + ModResampler::kFirst) << 30) | (pitch << 14) | ((0x2E0 + 2 * a) << 2) |
                   ((buffer >> 8) & 3));
    wr32(rdram, resampler + ModResampler::kFirst, 0);
    wr32(rdram, d + Section::kModOffset, rd32(rdram, d + Section::kModOffset) + uint32_t(n - kChunk));
    ctx->r2 = S32(cmd);
}

// Low-pass filter of DMEM a1 with the record a0 (a2 command address): its
// 32 coefficient bytes as the table, then the pole filter.
GAME_FUNC(main_1050, 8002A2C0, 0xA0) {
    const uint32_t l = U32(ctx->r4), buffer = U32(ctx->r5);
    uint32_t cmd = U32(ctx->r6);
    cmd = emit(rdram, cmd, 0x0B000020, physical(rdram, ctx, l + LowPass::kCoefficients));
    const uint32_t state = physical(rdram, ctx, rd32(rdram, l + LowPass::kState));
    cmd = emit(rdram, cmd,
               0x0E000000 | ((rd32(rdram, l + LowPass::kFirst) & 0xFF) << 16) | rdu16(rdram, l + LowPass::kGain),
               (((buffer >> 8) & 0xFF) << 24) | (state & 0xFFFFFF));
    wr32(rdram, l + LowPass::kFirst, 0);
    ctx->r2 = S32(cmd);
}

// Modulation of section a0 over a1 samples: the phase advances (wrapping
// past its limit) and f0 = depth * (|phase| - centre), a triangle.
GAME_FUNC(main_1050, 8002F87C, 0x94) {
    const uint32_t d = U32(ctx->r4);
    const int32_t count = int32_t(U32(ctx->r5));
    float phase = rdf(rdram, d + Section::kPhase) + rdf(rdram, d + Section::kStep) * float(count);
    wrf(rdram, d + Section::kPhase, phase);
    if (double(phase) > rdd(rdram, kPhaseLimit)) {
        phase = float(double(phase) - rdd(rdram, kPhaseWrap));
        wrf(rdram, d + Section::kPhase, phase);
    }
    ctx->f0.fl = float(double(rdf(rdram, d + Section::kDepth)) * (double(std::fabs(phase)) - rdd(rdram, kPhaseCentre)));
}

// ---- parameter setters and the library's own effect set-up (nothing calls them) ----

namespace {

// Parameter setter of an effect: a0 effect record, a1 parameter number, a2
// address of the value. Numbers from 2 name section (n - 2) / 8, field
// (n - 2) % 8: taps (multiples of 8), gains, modulation rate and depth, the
// low-pass cut-off.
void set_effect_parameter(uint8_t* rdram, zarnet_context* ctx, int32_t rate, uint32_t depth_divisor,
                          uint32_t unsigned_bias) {
    const uint32_t effect = U32(ctx->r4);
    const int32_t number = int32_t(U32(ctx->r5));
    const int32_t value = rds32(rdram, U32(ctx->r6));
    ctx->r2 = 0;
    if (number < 2) return;
    const uint32_t n = uint32_t(number - 2);
    const uint32_t d = rd32(rdram, effect + Effect::kSections) + (n / 8) * Section::kSize;
    switch (n % 8) {
    case 0: wr32(rdram, d + Section::kInTap, uint32_t(value) & ~7u); break;
    case 1: wr32(rdram, d + Section::kOutTap, uint32_t(value) & ~7u); break;
    case 2: wr16(rdram, d + Section::kFeedback, uint32_t(value)); break;
    case 3: wr16(rdram, d + Section::kFeedForward, uint32_t(value)); break;
    case 4: wr16(rdram, d + Section::kGain, uint32_t(value)); break;
    case 5: wrf(rdram, d + Section::kStep, modulation_step(value, rate)); break;
    case 6: wrf(rdram, d + Section::kDepth, modulation_depth(rdram, d, value, depth_divisor, unsigned_bias)); break;
    case 7:
        if (const uint32_t l = rd32(rdram, d + Section::kLowPass)) {
            wr16(rdram, l + LowPass::kCutOff, uint32_t(value));
            ctx->r4 = S32(l);
            GAME_CALL(8002C830);
            ctx->r2 = 0;
        }
        break;
    }
}

} // namespace

GAME_FUNC(main_1050, 80029C80, 0x1F0) {
    set_effect_parameter(rdram, ctx, rds32(rdram, synth(rdram) + S::kRate), kSetterDepthDivisor, kSetterUnsignedBias);
}

// The same setter with the second library's output rate and doubles; the live
// set-up stores its address in the effect record.
GAME_FUNC(main_1050, 8002F0F8, 0x1F0) {
    set_effect_parameter(rdram, ctx, rds32(rdram, rd32(rdram, kAltSynthPtr) + 0x44), kAltSetterDepthDivisor,
                         kAltSetterUnsignedBias);
}

// The library's own effect set-up: a0 address of the word receiving the
// effect record, a1 configuration, a2 heap. The preset comes from the effect
// type; each section gets its own modulation resampler and low-pass record.
GAME_FUNC(main_1050, 80028180, 0x3EC) {
    const uint32_t slot = U32(ctx->r4), config = U32(ctx->r5), heap = U32(ctx->r6);
    GuestFrame frame(ctx, 0x30);
    const uint32_t effect = alloc(rdram, ctx, heap, 1, Effect::kSize);
    wr32(rdram, slot, effect);
    wr32(rdram, effect + Effect::kSetter, kEffectSetter);
    const uint8_t type = rd8(rdram, config + Config::kEffectType);
    const uint32_t preset = type == 6 ? rd32(rdram, config + Config::kPreset)
                            : type >= 1 && type <= 5 ? kLibraryPresets[type]
                                                     : kLibraryPresets[0];
    auto word = [&](uint32_t i) { return rd32(rdram, preset + 4 * i); };
    const uint32_t count = word(0) & 0xFF;
    const int32_t length = int32_t(word(1));
    const int32_t rate = rds32(rdram, config + Config::kRate);
    wr8(rdram, effect + Effect::kSectionCount, count);
    wr32(rdram, effect + Effect::kLineLength, uint32_t(length));
    const uint32_t sections = alloc(rdram, ctx, heap, int32_t(count), Section::kSize);
    wr32(rdram, effect + Effect::kSections, sections);
    const uint32_t line = alloc(rdram, ctx, heap, length, 2);
    for (int32_t i = 0; i < length; ++i) wr16(rdram, line + 2 * uint32_t(i), 0);
    wr32(rdram, effect + Effect::kLineBase, line);
    wr32(rdram, effect + Effect::kWritePos, line);
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t j = 2 + 8 * n;
        const uint32_t d = sections + n * Section::kSize;
        section_taps(rdram, d, preset + 4 * j);
        if (word(j + 5) != 0) {
            wrf(rdram, d + Section::kStep, modulation_step(int32_t(word(j + 5)), rate));
            wrf(rdram, d + Section::kPhase, 1.0f);
            wr32(rdram, d + Section::kModOffset, 0);
            wrf(rdram, d + Section::kDepth,
                modulation_depth(rdram, d, int32_t(word(j + 6)), kLibraryDepthDivisor, kLibraryUnsignedBias));
            const uint32_t resampler = alloc(rdram, ctx, heap, 1, 52);
            wr32(rdram, resampler + ModResampler::kState, alloc(rdram, ctx, heap, 1, 32));
            wr32(rdram, resampler + ModResampler::kCarry, 0);
            wr32(rdram, resampler + ModResampler::kFirst, 1);
            wr32(rdram, d + Section::kResampler, resampler);
        } else {
            wr32(rdram, d + Section::kResampler, 0);
        }
        if (word(j + 7) != 0) {
            const uint32_t l = alloc(rdram, ctx, heap, 1, 48);
            wr32(rdram, l + LowPass::kState, alloc(rdram, ctx, heap, 1, 8));
            wr16(rdram, l + LowPass::kCutOff, word(j + 7));
            ctx->r4 = S32(l);
            GAME_CALL(8002C830);
            wr32(rdram, d + Section::kLowPass, l);
        } else {
            wr32(rdram, d + Section::kLowPass, 0);
        }
    }
}

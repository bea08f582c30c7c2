// The synthesizer driver: its records and lists, the voice operations that
// queue timed parameter records, the audio frame builder the audio thread
// calls once per retrace, and the construction of the synthesizer and its
// effect unit from a configuration and the effect presets.
//
// Every change to a sounding voice is a parameter record stamped with a sample
// time (the parameter time, plus the physical voice's take-over delay); the
// voice's chunk processing applies it at the nearest 184-sample boundary. The
// frame builder calls the one player node back in sample time, then writes
// one chunk of audio commands per 184 output samples.
#include <atomic>
#include <cstdio>

#include "synth_access.hpp"
#include "velmoor/os_entry_points.hpp"

using namespace game_code::synth;

GAME_DECL(80026DB8);
GAME_DECL(80027028);
GAME_DECL(80027078);
GAME_DECL(800271C0);
GAME_DECL(800274B8);
GAME_DECL(800274FC);
GAME_DECL(80028180);
GAME_DECL(8002856C);
GAME_DECL(80028C18);
GAME_DECL(80028CA4);
GAME_DECL(800294B8);
GAME_DECL(8002A548);
GAME_DECL(8002A610);
GAME_DECL(8002A9A0);
GAME_DECL(8002AD78);
GAME_DECL(8002ADA4);
GAME_DECL(8002ADBC);
GAME_DECL(8002AE54);
GAME_DECL(8002AEA4);
GAME_DECL(8002AF00);
GAME_DECL(8002AF50);
GAME_DECL(8002AFA0);
GAME_DECL(8002C830);
GAME_DECL(8002F0E4);
GAME_DECL(8002FA3C);
GAME_DECL(8002FA5C);

namespace {

std::atomic<uint32_t> g_frame_notices{0};

// A frame-builder notice: a handful per run, never a flood.
template <typename... Args>
void frame_notice(const char* format, Args... args) {
    if (g_frame_notices.fetch_add(1) < 8) {
        std::fprintf(stderr, format, args...);
    }
}

void unlink(uint8_t* rdram, zarnet_context* ctx, uint32_t element) {
    ctx->r4 = S32(element);
    GAME_CALL(8002FA5C);
}

void insert_after(uint8_t* rdram, zarnet_context* ctx, uint32_t element, uint32_t link) {
    set_args(ctx, element, link);
    GAME_CALL(8002FA3C);
}

uint32_t take_record(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(8002AD78);
    return U32(ctx->r2);
}

void voice_operation(uint8_t* rdram, zarnet_context* ctx, uint32_t pv, int32_t op, uint32_t value) {
    set_args(ctx, pv, op, value);
    GAME_CALL(80028C18);
}

// The common frame of the voice operations: nothing without a physical voice
// or a free parameter record; else a record stamped with the parameter time
// plus the physical voice's delay, filled by `fill`, appended to its queue.
template <typename Fill>
void queue_event(uint8_t* rdram, zarnet_context* ctx, uint32_t voice, int16_t type, Fill fill) {
    const uint32_t pv = rd32(rdram, voice + Voice::kPhysical);
    if (pv == 0) return;
    const uint32_t r = take_record(rdram, ctx);
    if (r == 0) return;
    const uint32_t s = synth(rdram);
    wr32(rdram, r + R::kNext, 0);
    wr32(rdram, r + R::kTime, rd32(rdram, s + S::kParamTime) + rd32(rdram, pv + P::kDelay));
    wr16(rdram, r + R::kType, uint16_t(type));
    fill(r);
    voice_operation(rdram, ctx, pv, kAppend, r);
}

// Microseconds to samples: (f32) of (f32(us) * f32(rate)) / divisor + bias in
// double precision, truncated.
int32_t us_to_samples(const uint8_t* rdram, int32_t us, uint32_t divisor, uint32_t bias) {
    const float rate = float(rds32(rdram, synth(rdram) + S::kRate));
    const float product = float(us) * rate;
    const double samples = double(product) / rdd(rdram, divisor) + rdd(rdram, bias);
    return zarnet_arith::trunc_w_s(float(samples));
}

} // namespace

// ---- audio frame --------------------------------------------------------------

// Audio frame: a0 command list, a1 word receiving the command count, a2 output
// buffer (physical), a3 output sample frames; v0 = the address after the last
// command. The player node is served first, then one chunk per 184 samples.
// Only whole chunks are built: a chunk always writes 184 samples, so a length
// that is not a multiple would overrun the output buffer.
GAME_FUNC(main_1050, 8002AC10, 0x168) {
    const uint32_t list = U32(ctx->r4), count_at = U32(ctx->r5);
    uint32_t out = U32(ctx->r6);
    int32_t n = int32_t(U32(ctx->r7));
    const uint32_t s = synth(rdram);
    const uint32_t node = rd32(rdram, s + S::kNodes);
    if (node == 0) {
        wr32(rdram, count_at, 0);
        ctx->r2 = S32(list);
        return;
    }
    while (int32_t(rd32(rdram, node + Node::kNextTime) - rd32(rdram, s + S::kTime)) < n) {
        wr32(rdram, s + S::kParamTime, rd32(rdram, node + Node::kNextTime) & ~15u);
        ctx->r4 = S32(node);
        LOOKUP_FUNC(rd32(rdram, node + Node::kHandler))(rdram, ctx);
        ctx->r4 = ctx->r2;
        GAME_CALL(8002AE54);
        const int32_t period = int32_t(U32(ctx->r2));
        wr32(rdram, node + Node::kNextTime, rd32(rdram, node + Node::kNextTime) + uint32_t(period));
        if (period <= 0) {
            // The node would be called for ever within this frame.
            frame_notice("[gorm64vx] audio frame: player handler 0x%08X asked for a period of %d samples; "
                         "not called again this frame\n",
                         rd32(rdram, node + Node::kHandler), period);
            break;
        }
    }
    wr32(rdram, s + S::kParamTime, rd32(rdram, s + S::kParamTime) & ~15u);

    const int32_t chunk = rds32(rdram, s + S::kChunkSamples);
    if (chunk > 0 && n % chunk != 0) {
        frame_notice("[gorm64vx] audio frame: %d samples is not a whole number of %d-sample chunks; "
                     "building %d chunks\n",
                     n, chunk, n > 0 ? n / chunk : 0);
    }
    uint32_t cmd = list;
    while (chunk > 0 && n >= chunk) {
        wr32(rdram, s + S::kOutput, out);
        set_args(ctx, rd32(rdram, s + S::kTime), cmd);
        GAME_CALL(8002AF00);
        cmd = U32(ctx->r2);
        n -= chunk;
        out += 4 * uint32_t(chunk);
        wr32(rdram, s + S::kTime, rd32(rdram, s + S::kTime) + uint32_t(chunk));
    }
    wr32(rdram, count_at, (cmd - list) / 8);
    GAME_CALL(8002ADBC);
    ctx->r2 = S32(cmd);
}

// One chunk: a0 sample time, a1 command address. The main bus, then the
// interleave (its second word keeps whatever the list held) and the save of
// 184 stereo frames to the output address in the synthesizer record.
GAME_FUNC(main_1050, 8002AF00, 0x50) {
    GAME_CALL(8002AFA0);
    uint32_t cmd = U32(ctx->r2);
    wr32(rdram, cmd, 0x0D000000);
    cmd += 8;
    cmd = emit(rdram, cmd, 0x062E0000, rd32(rdram, synth(rdram) + S::kOutput));
    ctx->r2 = S32(cmd);
}

// Microseconds (a0) to samples (v0).
GAME_FUNC(main_1050, 8002AE54, 0x50) {
    ctx->r2 = S32(us_to_samples(rdram, int32_t(U32(ctx->r4)), kUsDivisor, kUsBias));
}

// Microseconds (a0) to samples rounded down to 16 (v0); v1 = before rounding.
GAME_FUNC(main_1050, 8002AEA4, 0x5C) {
    const int32_t samples = us_to_samples(rdram, int32_t(U32(ctx->r4)), kUsRoundedDivisor, kUsRoundedBias);
    ctx->r3 = S32(samples);
    ctx->r2 = S32(uint32_t(samples) & ~15u);
}

// ---- voice operations -------------------------------------------------------------

// Adds the player node a0 at the head of the node list, due now.
GAME_FUNC(main_1050, 8002A3E0, 0x50) {
    const uint32_t node = U32(ctx->r4);
    ctx->r4 = 1;
    osSetIntMask_zarnet(rdram, ctx);
    const gpr mask = ctx->r2;
    const uint32_t s = synth(rdram);
    wr32(rdram, node + Node::kNextTime, rd32(rdram, s + S::kTime));
    wr32(rdram, node + Node::kNext, rd32(rdram, s + S::kNodes));
    wr32(rdram, s + S::kNodes, node);
    ctx->r4 = mask;
    osSetIntMask_zarnet(rdram, ctx);
}

// Allocation: a0 synthesizer voice, a1 voice set-up record {s16 priority,
// s16 effect bus, byte unity}. v0 = 1 when the voice got a physical voice.
// A physical voice taken over from a lower-priority owner fades out over two
// chunks and stops, and everything queued for its new owner waits 552 samples.
GAME_FUNC(main_1050, 8002A430, 0x118) {
    const uint32_t voice = U32(ctx->r4), setup = U32(ctx->r5);
    GuestFrame frame(ctx, 0x28);
    const uint32_t slot = frame.at(0x20);
    const int16_t priority = rd16(rdram, setup);
    wr16(rdram, voice + Voice::kPriority, uint16_t(priority));
    wr16(rdram, voice + Voice::kUnity, rd8(rdram, setup + 4));
    wr16(rdram, voice + Voice::kBus, rdu16(rdram, setup + 2));
    wr32(rdram, voice + Voice::kUnused, 0);
    wr16(rdram, voice + Voice::kState, 0);
    wr32(rdram, voice + Voice::kPhysical, 0);

    wr32(rdram, slot, 0);
    set_args(ctx, slot, int32_t(priority));
    GAME_CALL(8002A548);
    const bool taken_over = U32(ctx->r2) != 0;
    const uint32_t pv = rd32(rdram, slot);
    if (pv == 0) {
        ctx->r2 = 0;
        return;
    }
    if (!taken_over) {
        wr32(rdram, pv + P::kDelay, 0);
    } else {
        wr32(rdram, pv + P::kDelay, kTakeOverDelay);
        wr32(rdram, rd32(rdram, pv + P::kOwner) + Voice::kPhysical, 0);
    }
    wr32(rdram, pv + P::kOwner, voice);
    wr32(rdram, voice + Voice::kPhysical, pv);
    if (taken_over) {
        const uint32_t now = rd32(rdram, synth(rdram) + S::kParamTime);
        if (const uint32_t r = take_record(rdram, ctx)) {
            wr32(rdram, r + R::kTime, now);
            wr16(rdram, r + R::kType, kSetVolume);
            wr32(rdram, r + R::kValue, 0);
            wr32(rdram, r + R::kRamp, 2 * kChunk);
            voice_operation(rdram, ctx, pv, kAppend, r);
        }
        if (const uint32_t r = take_record(rdram, ctx)) {
            wr32(rdram, r + R::kTime, now + kTakeOverDelay);
            wr16(rdram, r + R::kType, kStop);
            voice_operation(rdram, ctx, pv, kAppend, r);
        }
    }
    ctx->r2 = 1;
}

// Start the wave a1, with the voice's unity-pitch flag.
GAME_FUNC(main_1050, 8002A890, 0x90) {
    const uint32_t voice = U32(ctx->r4), wave = U32(ctx->r5);
    queue_event(rdram, ctx, voice, kStartWave, [&](uint32_t r) {
        wr32(rdram, r + R::kValue, wave);
        wr16(rdram, r + R::kUnity, rdu16(rdram, voice + Voice::kUnity));
    });
}

// Stop.
GAME_FUNC(main_1050, 8002A920, 0x80) {
    queue_event(rdram, ctx, U32(ctx->r4), kStop, [](uint32_t) {});
}

// Pitch ratio (a1, f32 bits).
GAME_FUNC(main_1050, 8002A750, 0x90) {
    const uint32_t ratio = U32(ctx->r5);
    queue_event(rdram, ctx, U32(ctx->r4), kSetPitch, [&](uint32_t r) { wr32(rdram, r + R::kValue, ratio); });
}

// Volume a1 (s16), ramped over a2 microseconds (in samples, rounded to 16).
GAME_FUNC(main_1050, 8002A7E0, 0xB0) {
    const int32_t volume = int16_t(U32(ctx->r5));
    const uint32_t us = U32(ctx->r6);
    queue_event(rdram, ctx, U32(ctx->r4), kSetVolume, [&](uint32_t r) {
        wr32(rdram, r + R::kValue, uint32_t(volume));
        ctx->r4 = S32(us);
        GAME_CALL(8002AEA4);
        wr32(rdram, r + R::kRamp, U32(ctx->r2));
    });
}

// Pan a1 (0-127).
GAME_FUNC(main_1050, 8002A6C0, 0x90) {
    const uint32_t pan = U32(ctx->r5) & 0xFF;
    queue_event(rdram, ctx, U32(ctx->r4), kSetPan, [&](uint32_t r) { wr32(rdram, r + R::kValue, pan); });
}

// Effect send a1: 127 when bit 7 is set, else the low seven bits.
GAME_FUNC(main_1050, 8002A620, 0xA0) {
    const uint32_t send = (U32(ctx->r5) & 0x80) ? 127 : U32(ctx->r5) & 0x7F;
    queue_event(rdram, ctx, U32(ctx->r4), kSetSend, [&](uint32_t r) { wr32(rdram, r + R::kValue, send); });
}

// Physical-voice parameter entry: a0 physical voice, a1 operation, a2 value;
// v0 = 0. 3 appends a record, 4 resets playback, 9 starts playing; the rest
// (and the reset's second half) go to the loader.
GAME_FUNC(main_1050, 80028C18, 0x8C) {
    const uint32_t pv = U32(ctx->r4), value = U32(ctx->r6);
    switch (int32_t(U32(ctx->r5))) {
    case kAppend: {
        const uint32_t tail = rd32(rdram, pv + P::kQueueTail);
        wr32(rdram, tail != 0 ? tail + R::kNext : pv + P::kQueueHead, value);
        wr32(rdram, pv + P::kQueueTail, value);
        ctx->r2 = 0;
        return;
    }
    case kReset:
        wr32(rdram, pv + P::kEnvFirst, 1);
        wr32(rdram, pv + P::kPlaying, 0);
        wr16(rdram, pv + P::kVolume, 1);
        wr32(rdram, pv + P::kRampLength, 0);
        wr32(rdram, pv + P::kResamplerFirst, 1);
        wr32(rdram, pv + P::kUnityPitch, 0);
        wr32(rdram, pv + P::kCarry, 0);
        break;
    case kStartPlaying:
        wr32(rdram, pv + P::kPlaying, 1);
        ctx->r2 = 0;
        return;
    default: break;
    }
    GAME_TAIL_CALL(80028CA4);
}

// Tail of the parameter entry: the loader's parameter entry with a0-a2, v0 = 0.
GAME_FUNC(main_1050, 80028CA4, 0x8) {
    GAME_CALL(800294B8);
    ctx->r2 = 0;
}

// Shared return of the parameter entry.
GAME_FUNC(main_1050, 80028CAC, 0x10) { ctx->r2 = 0; }

// ---- record pools and lists --------------------------------------------------------

// v0 = a free parameter record, unlinked (0 when none).
GAME_FUNC(main_1050, 8002AD78, 0x2C) {
    const uint32_t s = synth(rdram);
    const uint32_t r = rd32(rdram, s + S::kFreeParams);
    if (r != 0) {
        wr32(rdram, s + S::kFreeParams, rd32(rdram, r + R::kNext));
        wr32(rdram, r + R::kNext, 0);
    }
    ctx->r2 = S32(r);
}

// Returns the record a0 to the free list.
GAME_FUNC(main_1050, 8002ADA4, 0x18) {
    const uint32_t s = synth(rdram), r = U32(ctx->r4);
    wr32(rdram, r + R::kNext, rd32(rdram, s + S::kFreeParams));
    wr32(rdram, s + S::kFreeParams, r);
}

// Takes a physical voice into the word at a0 for priority a1: a released one,
// else a free one (v0 = 0); else the allocated voice of the lowest owner
// priority not above a1 and not being taken over, the last such in list
// order (v0 = 1); else nothing (v0 = 0).
GAME_FUNC(main_1050, 8002A548, 0xC8) {
    const uint32_t slot = U32(ctx->r4);
    int32_t bound = int32_t(U32(ctx->r5));
    const uint32_t s = synth(rdram);
    uint32_t taken = rd32(rdram, s + S::kReleased);
    if (taken == 0) taken = rd32(rdram, s + S::kFree);
    if (taken != 0) {
        unlink(rdram, ctx, taken);
        insert_after(rdram, ctx, taken, s + S::kAllocated);
        wr32(rdram, slot, taken);
        ctx->r2 = 0;
        return;
    }
    uint32_t choice = 0;
    for (uint32_t pv = rd32(rdram, s + S::kAllocated); pv != 0; pv = rd32(rdram, pv)) {
        const int32_t owner_priority = rd16(rdram, rd32(rdram, pv + P::kOwner) + Voice::kPriority);
        if (owner_priority <= bound && rd32(rdram, pv + P::kDelay) == 0) {
            choice = pv;
            bound = owner_priority;
        }
    }
    if (choice != 0) wr32(rdram, slot, choice);
    ctx->r2 = choice != 0 ? 1 : 0;
}

// Moves the physical voice a0 to the released list.
GAME_FUNC(main_1050, 8002AE1C, 0x38) {
    const uint32_t pv = U32(ctx->r4);
    unlink(rdram, ctx, pv);
    insert_after(rdram, ctx, pv, synth(rdram) + S::kReleased);
}

// Returns every released physical voice to the free list.
GAME_FUNC(main_1050, 8002ADBC, 0x60) {
    const uint32_t s = synth(rdram);
    while (const uint32_t pv = rd32(rdram, s + S::kReleased)) {
        unlink(rdram, ctx, pv);
        insert_after(rdram, ctx, pv, s + S::kFree);
    }
}

// Inserts the element a0 after the link a1.
GAME_FUNC(main_1050, 8002FA3C, 0x20) {
    const uint32_t e = U32(ctx->r4), link = U32(ctx->r5);
    const uint32_t next = rd32(rdram, link);
    wr32(rdram, e + 4, link);
    wr32(rdram, e, next);
    if (next != 0) wr32(rdram, next + 4, e);
    wr32(rdram, link, e);
}

// Unlinks the element a0; its own fields are left as they were.
GAME_FUNC(main_1050, 8002FA5C, 0x34) {
    const uint32_t e = U32(ctx->r4);
    const uint32_t next = rd32(rdram, e), previous = rd32(rdram, e + 4);
    if (next != 0) wr32(rdram, next + 4, previous);
    if (previous != 0) wr32(rdram, previous, next);
}

// Heap record a0 over a1 (rounded up to 16) for a2 bytes; v0 = the base.
GAME_FUNC(main_1050, 8002FA90, 0x40) {
    const uint32_t heap = U32(ctx->r4);
    const uint32_t base = (U32(ctx->r5) + 15) & ~15u;
    wr32(rdram, heap + Heap::kBase, base);
    wr32(rdram, heap + Heap::kNext, base);
    wr32(rdram, heap + Heap::kLength, U32(ctx->r6));
    wr32(rdram, heap + Heap::kCount, 0);
    ctx->r2 = S32(base);
}

// Allocation from heap a2 of a3 elements of [sp+16] bytes, rounded down to 16
// after adding 15; v0 = 0 when it would end beyond base + length. Nothing is
// ever freed.
GAME_FUNC(main_1050, 8002FAD0, 0x50) {
    const uint32_t heap = U32(ctx->r6);
    const uint32_t bytes = (U32(ctx->r7) * uint32_t(MEM_W(16, ctx->r29)) + 15) & ~15u;
    const uint32_t next = rd32(rdram, heap + Heap::kNext);
    if (rd32(rdram, heap + Heap::kBase) + rd32(rdram, heap + Heap::kLength) < next + bytes) {
        ctx->r2 = 0;
        return;
    }
    wr32(rdram, heap + Heap::kNext, next + bytes);
    ctx->r2 = S32(next);
}

// Copies a2 bytes from a0 to a1, forward, a byte at a time.
GAME_FUNC(main_1050, 8002FB20, 0x40) {
    const uint32_t from = U32(ctx->r4), to = U32(ctx->r5);
    const int32_t n = int32_t(U32(ctx->r6));
    for (int32_t i = 0; i < n; ++i) {
        wr8(rdram, to + uint32_t(i), rd8(rdram, from + uint32_t(i)));
    }
}

// ---- the library's own set-up and tear-down (nothing calls them) ---------------------

// a0 owner record, a1 configuration.
GAME_FUNC(main_1050, 8002A360, 0x44) {
    if (rd32(rdram, kSynthOwner) != 0) return;
    wr32(rdram, kSynthOwner, U32(ctx->r4));
    if (rd32(rdram, kSynthPtr) != 0) return;
    wr32(rdram, kSynthPtr, U32(ctx->r4));
    ctx->r4 = ctx->r5;
    GAME_CALL(8002A9A0);
}

GAME_FUNC(main_1050, 8002A3A4, 0x3C) {
    if (rd32(rdram, kSynthOwner) == 0) return;
    GAME_CALL(8002A610);
    wr32(rdram, kSynthOwner, 0);
    wr32(rdram, kSynthPtr, 0);
}

// Forgets the player nodes.
GAME_FUNC(main_1050, 8002A610, 0x10) { wr32(rdram, synth(rdram) + S::kNodes, 0); }

// Effect unit of the library's own set-up: a0 bus number (s16), a1
// configuration, a2 heap; v0 = the effect record in that slot.
GAME_FUNC(main_1050, 8002AF50, 0x50) {
    const int32_t bus = int16_t(U32(ctx->r4));
    const uint32_t slot = rd32(rdram, synth(rdram) + S::kEffectBus) + EffectBus::kSlots + 4 * uint32_t(bus);
    ctx->r4 = S32(slot);
    GAME_CALL(80028180);
    ctx->r2 = S32(rd32(rdram, slot));
}

// ---- construction -----------------------------------------------------------------

namespace {

int32_t call_largest(uint8_t* rdram, zarnet_context* ctx, bool lengths) {
    if (lengths) {
        GAME_CALL(800274FC);
    } else {
        GAME_CALL(800274B8);
    }
    return int32_t(U32(ctx->r2));
}

// Builds the synthesizer record at the address in 0x80048304 from the
// configuration `config`; `library_effect` chooses the library's own effect
// set-up over the game's.
void build_synth(uint8_t* rdram, zarnet_context* ctx, uint32_t config, bool library_effect) {
    GuestFrame frame(ctx, 0x30);
    const uint32_t s = synth(rdram);
    const uint32_t heap = rd32(rdram, config + Config::kHeap);
    const int32_t voices = rds32(rdram, config + Config::kVoices);
    wr32(rdram, s + S::kNodes, 0);
    wr32(rdram, s + S::kParamTime, 0);
    wr32(rdram, s + S::kTime, 0);
    wr32(rdram, s + S::kVoiceCount, uint32_t(voices));
    wr32(rdram, s + S::kChunkSamples, kChunk);
    wr32(rdram, s + S::kRate, rd32(rdram, config + Config::kRate));
    wr32(rdram, s + S::kBuilt, 1);
    wr32(rdram, s + S::kOutput, 0);
    wr32(rdram, s + S::kDmaMaker, rd32(rdram, config + Config::kDmaMaker));

    const uint32_t bus = alloc(rdram, ctx, heap, 1, 68);
    wr32(rdram, s + S::kEffectBus, bus);
    wr32(rdram, bus + EffectBus::kSourceCount, 0);
    wr32(rdram, bus + EffectBus::kCapacity, uint32_t(voices));
    wr32(rdram, bus + EffectBus::kSources, alloc(rdram, ctx, heap, voices, 4));
    const uint32_t main_bus = alloc(rdram, ctx, heap, 1, 20);
    wr32(rdram, s + S::kMainBus, main_bus);

    if (rd8(rdram, config + Config::kEffectType) != 0) {
        set_args(ctx, 0, config, heap);
        if (library_effect) {
            GAME_CALL(8002AF50);
        } else {
            GAME_CALL(80027028);
        }
        wr32(rdram, bus + EffectBus::kEffect, U32(ctx->r2));
        wr32(rdram, main_bus + MainBus::kHandler, kEffectBusHandler);
    } else {
        wr32(rdram, main_bus + MainBus::kHandler, kPlainBusHandler);
    }
    for (uint32_t o = S::kFree; o < S::kParamTime; o += 4) {
        wr32(rdram, s + o, 0);
    }

    const uint32_t pvs = alloc(rdram, ctx, heap, voices, P::kSize);
    for (int32_t i = 0; i < voices; ++i) {
        const uint32_t pv = pvs + uint32_t(i) * P::kSize;
        insert_after(rdram, ctx, pv, s + S::kFree);
        wr32(rdram, pv + P::kOwner, 0);
        set_args(ctx, pv, rd32(rdram, s + S::kDmaMaker), heap);
        GAME_CALL(8002856C);
        const uint32_t count = rd32(rdram, bus + EffectBus::kSourceCount);
        wr32(rdram, rd32(rdram, bus + EffectBus::kSources) + 4 * count, pv);
        wr32(rdram, bus + EffectBus::kSourceCount, count + 1);
    }

    const int32_t params = rds32(rdram, config + Config::kParams);
    const uint32_t records = alloc(rdram, ctx, heap, params, R::kSize);
    wr32(rdram, s + S::kFreeParams, 0);
    for (int32_t i = 0; i < params; ++i) {
        const uint32_t r = records + uint32_t(i) * R::kSize;
        wr32(rdram, r + R::kNext, rd32(rdram, s + S::kFreeParams));
        wr32(rdram, s + S::kFreeParams, r);
    }
    wr32(rdram, s + S::kHeap, heap);
}

} // namespace

// Effect defaults of the configuration a0: type 6 with the default preset.
GAME_FUNC(main_1050, 800274A0, 0x18) {
    const uint32_t config = U32(ctx->r4);
    wr8(rdram, config + Config::kEffectType, 6);
    wr32(rdram, config + Config::kPreset, kDefaultPreset);
    ctx->r2 = S32(kDefaultPreset);
}

// Builds the synthesizer from the configuration a0.
GAME_FUNC(main_1050, 80026DB8, 0x270) { build_synth(rdram, ctx, U32(ctx->r4), false); }

// The library's own build of the synthesizer (nothing calls it).
GAME_FUNC(main_1050, 8002A9A0, 0x270) { build_synth(rdram, ctx, U32(ctx->r4), true); }

// Creates the effect unit in slot a0 (s16) of the effect bus: a1
// configuration, a2 heap; v0 = the effect record.
GAME_FUNC(main_1050, 80027028, 0x50) {
    const int32_t index = int16_t(U32(ctx->r4));
    const uint32_t slot =
        rd32(rdram, synth(rdram) + S::kEffectBus) + EffectBus::kSlots + 4 * uint32_t(index);
    ctx->r4 = S32(slot);
    GAME_CALL(80027078);
    ctx->r2 = S32(rd32(rdram, slot));
}

// Allocates the effect record into the word at a0, the section array and the
// delay line sized for the largest preset, the one modulation resampler and
// the one low-pass record, then applies the configuration's (a1) preset;
// a2 heap.
GAME_FUNC(main_1050, 80027078, 0x148) {
    const uint32_t slot = U32(ctx->r4), config = U32(ctx->r5), heap = U32(ctx->r6);
    {
        GuestFrame frame(ctx, 0x28);
        const uint32_t effect = alloc(rdram, ctx, heap, 1, Effect::kSize);
        wr32(rdram, slot, effect);
        wr32(rdram, effect + Effect::kSetter, kAltEffectSetter);
        const int32_t sections = call_largest(rdram, ctx, false);
        wr32(rdram, kEffectSections, alloc(rdram, ctx, heap, sections, Section::kSize));
        const int32_t length = call_largest(rdram, ctx, true);
        wr32(rdram, kEffectLine, alloc(rdram, ctx, heap, length, 2));
        wr32(rdram, kModResampler, alloc(rdram, ctx, heap, 1, 52));
        wr32(rdram, kModState, alloc(rdram, ctx, heap, 1, 32));
        wr32(rdram, kLowPass, alloc(rdram, ctx, heap, 1, 48));
        wr32(rdram, kLowPassState, alloc(rdram, ctx, heap, 1, 8));
    }
    ctx->r4 = S32(rd32(rdram, config + Config::kPreset));
    GAME_CALL(800271C0);
}

namespace {

// The largest word `word` over the presets of the preset table (0 when none).
int32_t largest_preset_word(const uint8_t* rdram, uint32_t word) {
    int32_t largest = 0;
    for (uint32_t entry = kPresetTable; const uint32_t preset = rd32(rdram, entry); entry += 4) {
        const int32_t v = rds32(rdram, preset + 4 * word);
        if (v > largest) largest = v;
    }
    return largest;
}

} // namespace

// v0 = the largest section count over the presets.
GAME_FUNC(main_1050, 800274B8, 0x44) { ctx->r2 = S32(largest_preset_word(rdram, 0)); }

// v0 = the largest delay-line length over the presets.
GAME_FUNC(main_1050, 800274FC, 0x44) { ctx->r2 = S32(largest_preset_word(rdram, 1)); }

// Applies the preset a0 to the effect unit in slot 0: section count, line
// length (the line is cleared), and per section the taps, gains, the shared
// modulation resampler and the shared low-pass record.
GAME_FUNC(main_1050, 800271C0, 0x2E0) {
    const uint32_t preset = U32(ctx->r4);
    const uint32_t s = effect_synth(rdram);
    const uint32_t effect = rd32(rdram, rd32(rdram, s + S::kEffectBus) + EffectBus::kSlots);
    auto word = [&](uint32_t i) { return rd32(rdram, preset + 4 * i); };
    const uint32_t count = word(0) & 0xFF;
    const int32_t length = int32_t(word(1));
    wr8(rdram, effect + Effect::kSectionCount, count);
    wr32(rdram, effect + Effect::kLineLength, uint32_t(length));
    const uint32_t sections = rd32(rdram, kEffectSections);
    wr32(rdram, effect + Effect::kSections, sections);
    const uint32_t line = rd32(rdram, kEffectLine);
    wr32(rdram, effect + Effect::kLineBase, line);
    wr32(rdram, effect + Effect::kWritePos, line);
    // The console counts in 16 bits and never ends for lengths from 65536 up;
    // every preset it plays is shorter, and a wider counter clears the same.
    for (int32_t i = 0; i < length; ++i) {
        wr16(rdram, line + 2 * uint32_t(i), 0);
    }
    const int32_t rate = rds32(rdram, s + S::kRate);
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t j = 2 + 8 * n;
        const uint32_t d = sections + n * Section::kSize;
        section_taps(rdram, d, preset + 4 * j);
        if (word(j + 5) != 0) {
            wrf(rdram, d + Section::kStep, modulation_step(int32_t(word(j + 5)), rate));
            wrf(rdram, d + Section::kDepth,
                modulation_depth(rdram, d, int32_t(word(j + 6)), kDepthDivisor, kUnsignedBias));
            wr32(rdram, d + Section::kModOffset, 0);
            wrf(rdram, d + Section::kPhase, 1.0f);
            const uint32_t resampler = rd32(rdram, kModResampler);
            wr32(rdram, d + Section::kResampler, resampler);
            wr32(rdram, resampler + ModResampler::kState, rd32(rdram, kModState));
            wr32(rdram, resampler + ModResampler::kCarry, 0);
            wr32(rdram, resampler + ModResampler::kFirst, 1);
        } else {
            wr32(rdram, d + Section::kResampler, 0);
        }
        if (word(j + 7) != 0) {
            const uint32_t low_pass = rd32(rdram, kLowPass);
            wr32(rdram, d + Section::kLowPass, low_pass);
            wr32(rdram, low_pass + LowPass::kState, rd32(rdram, kLowPassState));
            wr16(rdram, low_pass + LowPass::kCutOff, word(j + 7));
            ctx->r4 = S32(low_pass);
            GAME_CALL(8002C830);
        } else {
            wr32(rdram, d + Section::kLowPass, 0);
        }
    }
}

// Selects preset a0 of the preset table at run time: v0 = 1 when a0 is not
// below the preset count (nothing changes), else 0 after applying it and
// pointing the effect record's source at the effect bus.
GAME_FUNC(main_1050, 80027540, 0x60) {
    const int32_t index = int32_t(U32(ctx->r4));
    if (index >= rds32(rdram, kPresetCount)) {
        ctx->r2 = 1;
        return;
    }
    ctx->r4 = S32(rd32(rdram, kPresetTable + 4 * uint32_t(index)));
    GAME_CALL(800271C0);
    const uint32_t bus = rd32(rdram, effect_synth(rdram) + S::kEffectBus);
    set_args(ctx, rd32(rdram, bus + EffectBus::kSlots), 1, bus);
    GAME_CALL(8002F0E4);
    ctx->r2 = 0;
}

// Low-pass coefficients of the record a0 from its cut-off: gain 0x4000 - h,
// coefficient 8 = h and 8 + m = K * (h / K)^(m + 1), with h = cut-off / 2.
GAME_FUNC(main_1050, 8002C830, 0xA4) {
    const uint32_t l = U32(ctx->r4);
    const int32_t h = rd16(rdram, l + LowPass::kCutOff) >> 1;
    wr32(rdram, l + LowPass::kFirst, 1);
    wr16(rdram, l + LowPass::kGain, uint32_t(0x4000 - h));
    for (uint32_t i = 0; i < 8; ++i) {
        wr16(rdram, l + LowPass::kCoefficients + 2 * i, 0);
    }
    wr16(rdram, l + LowPass::kCoefficients + 16, uint32_t(h));
    const double scale = rdd(rdram, kLowPassScale);
    const double a = double(h) / scale;
    double power = a;
    for (uint32_t m = 1; m < 8; ++m) {
        power = power * a;
        wr16(rdram, l + LowPass::kCoefficients + 16 + 2 * m, uint32_t(zarnet_arith::trunc_w_d(scale * power)));
    }
}

// Allocates and resets the physical voice a0's blocks from heap a2; its DMA
// routine comes from the maker a1.
GAME_FUNC(main_1050, 8002856C, 0x134) {
    const uint32_t pv = U32(ctx->r4), maker = U32(ctx->r5), heap = U32(ctx->r6);
    GuestFrame frame(ctx, 0x28);
    wr32(rdram, pv + P::kDecoderState, alloc(rdram, ctx, heap, 1, 32));
    wr32(rdram, pv + P::kLoopState, alloc(rdram, ctx, heap, 1, 32));
    ctx->r4 = S32(pv + P::kDmaState);
    LOOKUP_FUNC(maker)(rdram, ctx);
    wr32(rdram, pv + P::kDma, U32(ctx->r2));
    wr32(rdram, pv + P::kFrameUsed, 0);
    wr32(rdram, pv + P::kFirstDecode, 1);
    wr32(rdram, pv + P::kDevice, 0);
    wr32(rdram, pv + P::kResamplerState, alloc(rdram, ctx, heap, 1, 32));
    wr32(rdram, pv + P::kCarry, 0);
    wr32(rdram, pv + P::kResamplerFirst, 1);
    wr32(rdram, pv + P::kUnityPitch, 0);
    wrf(rdram, pv + P::kPitch, 1.0f);
    wr32(rdram, pv + P::kEnvState, alloc(rdram, ctx, heap, 1, 80));
    const struct {
        uint32_t offset, value;
    } halves[] = {{P::kPan, 0},  {P::kVolume, 1}, {P::kLeft, 1},       {P::kRight, 1},     {P::kDry, 0},
                  {P::kWet, 0},  {P::kLeftStepFraction, 0}, {P::kLeftStep, 1}, {P::kLeftTarget, 1}, {P::kRightTarget, 1}};
    for (const auto& h : halves) wr16(rdram, pv + h.offset, h.value);
    for (uint32_t o : {P::kRampPosition, P::kRampLength, P::kQueueHead, P::kQueueTail, P::kPlaying}) {
        wr32(rdram, pv + o, 0);
    }
    wr32(rdram, pv + P::kEnvFirst, 1);
}

// The main bus of a chunk: a0 sample time (passed on), a1 command address.
// Clears both main-bus channels, runs the bus handler, then mixes the effect
// bus into them at unity gain.
GAME_FUNC(main_1050, 8002AFA0, 0x340) {
    const uint32_t p = U32(ctx->r5);
    emit(rdram, p, 0x020004E0, 0x000002E0);
    ctx->r5 = S32(p + 8);
    const uint32_t main_bus = rd32(rdram, synth(rdram) + S::kMainBus);
    LOOKUP_FUNC(rd32(rdram, main_bus + MainBus::kHandler))(rdram, ctx);
    uint32_t q = U32(ctx->r2);
    q = emit(rdram, q, 0x0C007FFF, 0x07C004E0);
    q = emit(rdram, q, 0x0C007FFF, 0x09300650);
    ctx->r2 = S32(q);
}

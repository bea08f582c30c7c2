// The sound driver's voices and the operations the game calls: start-up,
// bank sounds and sequences started by play id, fades, counts and per-sound
// settings, the command queue the player drains at the start of every
// update, voice allocation and the driver's random numbers.
//
// Voices 0-3 are reserved for the master streams of sequences; voices 4 and
// up each drive one synthesizer voice. Starts, pauses and preset changes that
// must reach all voices of a play id in one update travel through the queue;
// everything else writes the voice records directly.
#include <cstring>

#include "game_code/audio_manager.hpp"
#include "game_code/boot_layout.hpp"
#include "game_code/synth.hpp"
#include "sound_access.hpp"

GAME_DECL(80023918);
GAME_DECL(80024208); // sound tables and banks
GAME_DECL(800243D0);
GAME_DECL(8002431C);
GAME_DECL(80024584);
GAME_DECL(80024668);
GAME_DECL(800245E8);
GAME_DECL(80025608); // volume and pitch streams
GAME_DECL(800256CC);
GAME_DECL(80025BA0);
GAME_DECL(80025CDC);
GAME_DECL(80025EDC);
GAME_DECL(80025F8C);
GAME_DECL(80026134);
GAME_DECL(800263A0);
GAME_DECL(80026DB8); // synthesizer construction
GAME_DECL(800274A0);
GAME_DECL(80027540);
GAME_DECL(80027A00); // audio manager
GAME_DECL(80027BB0);
GAME_DECL(80027E70);
GAME_DECL(80027EBC);
GAME_DECL(80027EEC);
GAME_DECL(8002A3E0); // synthesizer voices
GAME_DECL(8002A430);

using namespace game_code::sound;

namespace {

uint32_t alloc(uint8_t* rdram, zarnet_context* ctx, uint32_t size) {
    args(ctx, size);
    GAME_CALL(80027EBC);
    return U32(ctx->r2);
}

void reset_voice(uint8_t* rdram, zarnet_context* ctx, uint32_t v) {
    args(ctx, v);
    GAME_CALL(80025BA0);
}

int32_t choose_voice(uint8_t* rdram, zarnet_context* ctx, uint32_t sequence, int32_t track) {
    args(ctx, sequence, uint32_t(track));
    GAME_CALL(80025CDC);
    return int32_t(U32(ctx->r2));
}

// Posts a queue entry of `kind` for `value` from an entry built in the
// caller's frame; v0 of the post.
int32_t post(uint8_t* rdram, zarnet_context* ctx, QueueKind kind, uint32_t value) {
    const uint32_t entry = push_frame(ctx, 0x20) + 0x18;
    put32(rdram, entry + Entry::kKind, uint32_t(kind) << 24);
    put32(rdram, entry + Entry::kValue, value);
    args(ctx, entry);
    GAME_CALL(80024668);
    pop_frame(ctx, 0x20);
    return int32_t(U32(ctx->r2));
}

// The stream word of sound n of bank b, and its priority.
uint32_t sound_stream(const uint8_t* rdram, uint32_t b, uint32_t n) { return u32(rdram, b + Bank::kSounds + 8 * n); }
int32_t sound_priority(const uint8_t* rdram, uint32_t b, uint32_t n) {
    return s32(rdram, b + Bank::kSounds + 8 * n + 4);
}

// The fields a bank start writes on the reset voice v; v0 = its new play id.
uint32_t start_bank_sound(uint8_t* rdram, uint32_t v, uint32_t bank, uint32_t n, uint32_t volume, uint32_t pan,
                          int32_t priority) {
    put16(rdram, v + V::kSound, uint16_t(n));
    put32(rdram, v + V::kBank, bank);
    put16(rdram, v + V::kVolume, uint16_t(volume));
    put16(rdram, v + V::kPan, uint16_t(pan));
    put32(rdram, v + V::kPriority, uint32_t(priority));
    const uint32_t id = u32(rdram, kNextPlayId);
    put32(rdram, kNextPlayId, id + 1);
    put32(rdram, v + V::kPlayId, id);
    if (const uint32_t table = u32(rdram, bank + Bank::kTable)) put32(rdram, v + V::kTable, table);
    const uint32_t stream = sound_stream(rdram, bank, n);
    put32(rdram, v + V::kStreamStart, stream);
    put32(rdram, v + V::kPosition, stream);
    return id;
}

// A fade of voice v over `length` updates: a paused voice is unpaused and
// released at the next update whatever the length.
void fade_voice(uint8_t* rdram, uint32_t v, int32_t length) {
    const uint32_t flags = u32(rdram, v + V::kFlags);
    if (flags & kPaused) {
        put32(rdram, v + V::kFlags, flags & ~kPaused);
        put32(rdram, v + V::kFade, 0);
        put32(rdram, v + V::kFadeLength, 1);
    } else {
        put32(rdram, v + V::kFade, uint32_t(length));
        put32(rdram, v + V::kFadeLength, length == 0 ? 1u : uint32_t(length));
    }
}

bool fading(const uint8_t* rdram, uint32_t v) { return s32(rdram, v + V::kFade) != -1; }

// The first voice of the play id, in index order; 0 when none or id 0.
uint32_t first_voice_of(const uint8_t* rdram, uint32_t id) {
    if (id == 0) return 0;
    const int32_t n = voice_count(rdram);
    for (int32_t i = 0; i < n; ++i) {
        if (u32(rdram, voice(rdram, i) + V::kPlayId) == id) return voice(rdram, i);
    }
    return 0;
}

// The bank of the next bank start: the one-shot bank (consumed), else the
// default bank; 0 when neither is set.
uint32_t take_start_bank(uint8_t* rdram) {
    if (const uint32_t one_shot = u32(rdram, kOneShotBank)) {
        put32(rdram, kOneShotBank, 0);
        return one_shot;
    }
    return u32(rdram, kDefaultBank);
}

// func_80025F8C(bank, n, volume, pan, priority) with the priority in the
// stack word of a frame opened here; v0.
uint32_t start_on_chosen_voice(uint8_t* rdram, zarnet_context* ctx, uint32_t bank, uint32_t n, uint32_t volume,
                               uint32_t pan, int32_t priority) {
    const uint32_t frame = push_frame(ctx, 0x20);
    put32(rdram, frame + 16, uint32_t(priority));
    args(ctx, bank, n, volume, pan);
    GAME_CALL(80025F8C);
    pop_frame(ctx, 0x20);
    return U32(ctx->r2);
}

} // namespace

// ==== Start-up =====================================================================

// Start-up: a0 the configuration record; v0 = the audio heap space used.
// Builds the audio heap, the voice arrays and the queue, prepares the first
// sound table and bank, sets up the audio manager (which builds the
// synthesizer and starts the audio thread), registers the player node and
// gives every ordinary voice its synthesizer voice.
GAME_FUNC(main_1050, 80023690, 0x288) {
    const uint32_t c = U32(ctx->r4);
    const uint32_t frame = push_frame(ctx, 0x30);
    put32(rdram, game_code::audio::kAltCartHandle, u32(rdram, c + Config::kAltHandle));
    put32(rdram, game_code::audio::kFlags, u32(rdram, c + Config::kFlags));
    const int32_t count = s32(rdram, c + Config::kVoices) + kReservedVoices;
    put32(rdram, kVoiceCount, uint32_t(count));
    const int32_t ups = u32(rdram, game_code::boot::kTvType) == 0 ? 50 : 60;
    put32(rdram, kUpdatesPerSecond, uint32_t(ups));
    put32(rdram, kUsPerUpdate, uint32_t(1000000 / ups));

    args(ctx, u32(rdram, c + Config::kHeapBase), u32(rdram, c + Config::kHeapBytes));
    GAME_CALL(80027E70);
    args(ctx, u32(rdram, c + Config::kScheduler));
    GAME_CALL(80027A00);

    put32(rdram, kSynthVoices, alloc(rdram, ctx, uint32_t(count - kReservedVoices) * 28));
    const uint32_t voices = alloc(rdram, ctx, uint32_t(count) * V::kSize);
    put32(rdram, kVoices, voices);
    put32(rdram, kOrdinaryVoices, voices + kReservedVoices * V::kSize);

    args(ctx, u32(rdram, c + Config::kQueueEntries));
    GAME_CALL(80024584);

    put32(rdram, kStartTable, 0);
    put32(rdram, kCurrentTable, 0);
    const uint32_t table = u32(rdram, c + Config::kTable), rom = u32(rdram, c + Config::kSampleRom);
    if (table != 0 && rom != 0) {
        args(ctx, table, rom);
        GAME_CALL(80024208);
    }
    put32(rdram, kOneShotBank, 0);
    put32(rdram, kDefaultBank, 0);
    if (const uint32_t bank = u32(rdram, c + Config::kBank)) {
        args(ctx, bank);
        GAME_CALL(800243D0);
    }

    put32(rdram, kMarkerCallback, 0);
    put32(rdram, kLastPreset, 2);
    args(ctx, c, uint32_t(ups), 2);
    GAME_CALL(80027BB0);
    args(ctx, 3, 0x7FFF);
    GAME_CALL(80023918);

    put32(rdram, kNextPlayId, 1);
    put32(rdram, kRandomState, 0x12345678);
    put32(rdram, kPlayerNode + Node::kNext, 0);
    put32(rdram, kPlayerNode + Node::kSelf, kPlayerNode);
    put32(rdram, kPlayerNode + Node::kHandler, kPlayerUpdate);
    args(ctx, kPlayerNode);
    GAME_CALL(8002A3E0);

    const uint32_t setup = frame + 0x18;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = voice(rdram, i);
        put8(rdram, v + V::kSounding, 0);
        reset_voice(rdram, ctx, v);
        if (i >= kReservedVoices) {
            put16(rdram, setup + 0, u16(rdram, c + Config::kVoicePriority));
            put16(rdram, setup + 2, 0);
            put8(rdram, setup + 4, 0);
            args(ctx, u32(rdram, kSynthVoices) + 28 * uint32_t(i - kReservedVoices), setup);
            GAME_CALL(8002A430);
        }
    }
    GAME_CALL(80027EEC);
    pop_frame(ctx, 0x30);
}

// Global synthesizer set-up: a0 synthesizer record, a1 its configuration.
// Only the first call does anything; the synthesizer gets the game's effect
// defaults and is built.
GAME_FUNC(main_1050, 80026D50, 0x68) {
    namespace sy = game_code::synth;
    const uint32_t s = U32(ctx->r4), config = U32(ctx->r5);
    if (u32(rdram, sy::kSynthOwner) != 0) return;
    put32(rdram, sy::kSynthOwner, s);
    if (u32(rdram, sy::kSynthPtr) != 0) return;
    push_frame(ctx, 0x20);
    args(ctx, config);
    GAME_CALL(800274A0);
    put32(rdram, sy::kSynthPtr, s);
    put32(rdram, sy::kEffectSynthPtr, s);
    args(ctx, config);
    GAME_CALL(80026DB8);
    pop_frame(ctx, 0x20);
}

// Master volumes: a0 class mask, a1 the volume.
GAME_FUNC(main_1050, 80023918, 0x2C) {
    const uint32_t mask = U32(ctx->r4);
    const uint16_t volume = uint16_t(U32(ctx->r5));
    if (mask & 1) put16(rdram, kBankVolume, volume);
    if (mask & 2) put16(rdram, kSequenceVolume, volume);
}

// ==== Starts ===========================================================================

// Starts the sequence a0 paused and posts its resume; v0 = the play id.
GAME_FUNC(main_1050, 80023944, 0x30) {
    push_frame(ctx, 0x18);
    GAME_CALL(80026134);
    const uint32_t id = U32(ctx->r2);
    args(ctx, id);
    GAME_CALL(8002431C);
    pop_frame(ctx, 0x18);
    ctx->r2 = S32(id);
}

// Starts the sequence a0 at the marker a1: every stream of the play runs
// forward without sounding up to its marker command (byte 0xAB, then the
// marker id), whose value sets the voice clock back; then the resume is
// posted. v0 = the play id.
GAME_FUNC(main_1050, 80023974, 0x250) {
    const uint32_t s = U32(ctx->r4);
    const uint32_t marker = U32(ctx->r5) & 0xFF;
    push_frame(ctx, 0x30);
    GAME_CALL(80026134);
    const uint32_t id = U32(ctx->r2);
    const int32_t count = voice_count(rdram);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = voice(rdram, i);
        if (u32(rdram, v + V::kPlayId) != id || u32(rdram, v + V::kSequence) != s) continue;
        uint32_t p = u32(rdram, v + V::kPosition);
        while (p != 0) {
            const uint32_t b = u8(rdram, p);
            if (b >= 0x80) {
                if (b == kMarkerCommand && u8(rdram, p + 1) == marker) break;
                args(ctx, v, p + 1);
                LOOKUP_FUNC(u32(rdram, kCommandTable + 4 * (b - 0x80)))(rdram, ctx);
                p = U32(ctx->r2);
                continue;
            }
            ++p;
            uint32_t velocity;
            if (u8(rdram, v + V::kCarriesVelocity) != 0) {
                velocity = u8(rdram, p++);
                if (velocity & 0x80) {
                    velocity &= 0x7F;
                    put8(rdram, v + V::kStoredVelocity, uint8_t(velocity));
                    put8(rdram, v + V::kCarriesVelocity, 0);
                }
            } else {
                velocity = u8(rdram, v + V::kStoredVelocity);
            }
            uint32_t length = u16(rdram, v + V::kFixedLength);
            if (length == 0 || u8(rdram, v + V::kReadLength) != 0) {
                length = read_length(rdram, p);
                put8(rdram, v + V::kReadLength, 0);
            }
            put8(rdram, v + V::kVelocity, uint8_t(velocity));
            put16(rdram, v + V::kNoteLength, uint16_t(length));
            put32(rdram, v + V::kClock, u32(rdram, v + V::kClock) + length * 256);
        }
        put32(rdram, v + V::kNoteTime, u32(rdram, v + V::kClock));
        if (p != 0) {
            p += 2;
            const uint32_t back = read_length(rdram, p);
            put16(rdram, v + V::kTicks, 0);
            put16(rdram, v + V::kNoteLength, uint16_t(back));
            put32(rdram, v + V::kClock, u32(rdram, v + V::kClock) - back * 256);
        }
        put32(rdram, v + V::kPosition, p);
        put32(rdram, v + V::kNoteStart, u32(rdram, v + V::kClock));
        if (u32(rdram, v + V::kVolumeStream) != 0) {
            args(ctx, v);
            GAME_CALL(80025608);
        }
        if (u32(rdram, v + V::kPitchStream) != 0) {
            args(ctx, v);
            GAME_CALL(800256CC);
        }
    }
    args(ctx, id);
    GAME_CALL(8002431C);
    pop_frame(ctx, 0x30);
    ctx->r2 = S32(id);
}

// Starts sound a0 of the one-shot or default bank at volume 128, pan 128 and
// the bank's priority; v0 = the play id, or 0.
GAME_FUNC(main_1050, 80023BC4, 0x80) {
    const uint32_t n = U32(ctx->r4);
    const uint32_t bank = take_start_bank(rdram);
    if (bank == 0) {
        put32(rdram, kStartTable, 0);
        ctx->r2 = 0;
        return;
    }
    if (u32(rdram, kStartTable) == 0) put32(rdram, kStartTable, u32(rdram, bank + Bank::kTable));
    const uint32_t id = start_on_chosen_voice(rdram, ctx, bank, n, 128, 128, -1);
    put32(rdram, kStartTable, 0);
    ctx->r2 = S32(id);
}

// Starts sound a0 of the one-shot or default bank: a1 volume, a2 pan, a3
// restart flag, stack word 16 the priority (-1: the bank's). With the flag,
// a voice already playing that sound of that bank starts it again under a
// new play id. v0 = the play id, or 0.
GAME_FUNC(main_1050, 80023C44, 0x118) {
    const uint32_t n = U32(ctx->r4), volume = U32(ctx->r5), pan = U32(ctx->r6), restart = U32(ctx->r7);
    int32_t priority = s32(rdram, sp(ctx) + 16);
    const uint32_t bank = take_start_bank(rdram);
    if (bank == 0) {
        put32(rdram, kStartTable, 0);
        ctx->r2 = 0;
        return;
    }
    if (u32(rdram, kStartTable) == 0) put32(rdram, kStartTable, u32(rdram, bank + Bank::kTable));
    uint32_t playing = 0;
    if (restart != 0) {
        const int32_t count = voice_count(rdram);
        for (int32_t i = kReservedVoices; i < count && playing == 0; ++i) {
            const uint32_t v = voice(rdram, i);
            if (u16(rdram, v + V::kSound) == n && u32(rdram, v + V::kBank) == bank) playing = v;
        }
    }
    uint32_t id;
    if (playing != 0) {
        if (priority == -1) priority = sound_priority(rdram, bank, n);
        const uint32_t frame = push_frame(ctx, 0x20);
        put32(rdram, frame + 16, pan);
        put32(rdram, frame + 20, uint32_t(priority));
        args(ctx, playing, bank, n, volume);
        GAME_CALL(80025EDC);
        pop_frame(ctx, 0x20);
        id = U32(ctx->r2);
    } else {
        id = start_on_chosen_voice(rdram, ctx, bank, n, volume, pan, priority);
    }
    put32(rdram, kStartTable, 0);
    ctx->r2 = S32(id);
}

// Starts sound a1 of bank a0 on a chosen voice: a2 volume, a3 pan, stack
// word 16 the priority (-1: the bank's). A free ordinary voice is taken
// first, else the busy bank voice of the lowest priority if that lies
// strictly below the new sound's (the lowest index among equals); sequence
// voices are never taken. v0 = the play id, or 0 when nothing started.
GAME_FUNC(main_1050, 80025F8C, 0x1A8) {
    const uint32_t bank = U32(ctx->r4), n = U32(ctx->r5), volume = U32(ctx->r6), pan = U32(ctx->r7);
    int32_t priority = s32(rdram, sp(ctx) + 16);
    if (priority == -1) priority = sound_priority(rdram, bank, n);
    const int32_t count = voice_count(rdram);
    uint32_t taken = 0, candidate = 0;
    int32_t lowest = int32_t(uint32_t(priority) + 1);
    for (int32_t i = kReservedVoices; i < count; ++i) {
        const uint32_t v = voice(rdram, i);
        if (is_free(rdram, v)) {
            taken = v;
            break;
        }
        if (is_bank_voice(rdram, v) && s32(rdram, v + V::kPriority) < lowest) {
            lowest = s32(rdram, v + V::kPriority);
            candidate = v;
        }
    }
    if (taken == 0) {
        if (lowest >= priority) {
            ctx->r2 = 0;
            return;
        }
        taken = candidate;
    }
    push_frame(ctx, 0x20);
    reset_voice(rdram, ctx, taken);
    pop_frame(ctx, 0x20);
    ctx->r2 = S32(start_bank_sound(rdram, taken, bank, n, volume, pan, priority));
}

// Starts sound a2 of bank a1 on the voice a0 after resetting it: a3 volume,
// stack words 16 pan and 20 priority. v0 = the new play id.
GAME_FUNC(main_1050, 80025EDC, 0xB0) {
    const uint32_t v = U32(ctx->r4), bank = U32(ctx->r5), n = U32(ctx->r6), volume = U32(ctx->r7);
    const uint32_t pan = u32(rdram, sp(ctx) + 16);
    const int32_t priority = s32(rdram, sp(ctx) + 20);
    push_frame(ctx, 0x20);
    reset_voice(rdram, ctx, v);
    pop_frame(ctx, 0x20);
    ctx->r2 = S32(start_bank_sound(rdram, v, bank, n, volume, pan, priority));
}

// Starts the sequence a0 with every voice paused, preparing it on its first
// play; v0 = the play id. The queue's resume lets all tracks start in one
// update.
GAME_FUNC(main_1050, 80026134, 0x26C) {
    const uint32_t s = U32(ctx->r4);
    if (u32(rdram, s + Seq::kPrepared) == 0) {
        put32(rdram, s + Seq::kPrepared, 1);
        for (uint32_t word = Seq::kNoteStreams; word <= Seq::kMasterStream; word += 4) {
            if (const uint32_t offset = u32(rdram, s + word)) put32(rdram, s + word, offset + s);
        }
        const int32_t tracks = s32(rdram, s + Seq::kTracks);
        for (int32_t i = 0; i < tracks; ++i) {
            for (uint32_t array : {Seq::kNoteStreams, Seq::kVolumeStreams, Seq::kPitchStreams}) {
                const uint32_t at = u32(rdram, s + array) + 4 * uint32_t(i);
                if (const uint32_t offset = u32(rdram, at)) put32(rdram, at, offset + s);
            }
        }
    }
    const uint32_t id = u32(rdram, kNextPlayId);
    put32(rdram, kNextPlayId, id + 1);
    push_frame(ctx, 0x28);

    const uint32_t master = voice(rdram, choose_voice(rdram, ctx, s, -1));
    reset_voice(rdram, ctx, master);
    put8(rdram, master + V::kCarriesVelocity, 1);
    put32(rdram, master + V::kSequence, s);
    put32(rdram, master + V::kFlags, u32(rdram, master + V::kFlags) | kPaused | kMaster);
    put32(rdram, master + V::kPlayId, id);
    put32(rdram, master + V::kStreamStart, u32(rdram, s + Seq::kMasterStream));
    put32(rdram, master + V::kPosition, u32(rdram, s + Seq::kMasterStream));

    const int32_t tracks = s32(rdram, s + Seq::kTracks);
    for (int32_t i = 0; i < tracks; ++i) {
        const uint32_t stream = u32(rdram, u32(rdram, s + Seq::kNoteStreams) + 4 * uint32_t(i));
        if (stream == 0) continue;
        const uint32_t v = voice(rdram, choose_voice(rdram, ctx, s, i));
        reset_voice(rdram, ctx, v);
        put8(rdram, v + V::kCarriesVelocity, 1);
        put32(rdram, v + V::kSequence, s);
        put32(rdram, v + V::kFlags, u32(rdram, v + V::kFlags) | kPaused);
        const uint32_t volume = u32(rdram, u32(rdram, s + Seq::kVolumeStreams) + 4 * uint32_t(i));
        put32(rdram, v + V::kVolumeStart, volume);
        put32(rdram, v + V::kVolumeStream, volume);
        const uint32_t pitch = u32(rdram, u32(rdram, s + Seq::kPitchStreams) + 4 * uint32_t(i));
        put32(rdram, v + V::kPitchStart, pitch);
        put32(rdram, v + V::kPitchStream, pitch);
        put32(rdram, v + V::kPlayId, id);
        put32(rdram, v + V::kStreamStart, stream);
        put32(rdram, v + V::kPosition, stream);
    }
    pop_frame(ctx, 0x28);
    put32(rdram, kStartTable, 0);
    ctx->r2 = S32(id);
}

// Chooses a voice for a stream of the sequence a0: a1 the track, -1 for the
// master stream. v0 = the voice index, by the first rule that applies: a
// free reserved voice (master only); a free ordinary voice; the busy bank
// voice of the lowest priority (the highest index among equals); an ordinary
// voice of another sequence; the ordinary voice already playing this track;
// voice 4 + track mod the ordinary voice count.
GAME_FUNC(main_1050, 80025CDC, 0x1C8) {
    const uint32_t s = U32(ctx->r4);
    const int32_t track = int32_t(U32(ctx->r5));
    const int32_t count = voice_count(rdram);
    auto answer = [ctx](int32_t i) { ctx->r2 = S32(uint32_t(i)); };
    if (track == -1) {
        for (int32_t i = 0; i < kReservedVoices; ++i) {
            if (is_free(rdram, voice(rdram, i))) return answer(i);
        }
    }
    for (int32_t i = kReservedVoices; i < count; ++i) {
        if (is_free(rdram, voice(rdram, i))) return answer(i);
    }
    int32_t lowest_index = -1, lowest = 0;
    for (int32_t i = kReservedVoices; i < count; ++i) {
        const uint32_t v = voice(rdram, i);
        if (is_bank_voice(rdram, v) && (lowest_index < 0 || s32(rdram, v + V::kPriority) <= lowest)) {
            lowest = s32(rdram, v + V::kPriority);
            lowest_index = i;
        }
    }
    if (lowest_index >= 0) return answer(lowest_index);
    for (int32_t i = kReservedVoices; i < count; ++i) {
        if (u32(rdram, voice(rdram, i) + V::kSequence) != s) return answer(i);
    }
    if (track >= 0) {
        const uint32_t stream = u32(rdram, u32(rdram, s + Seq::kNoteStreams) + 4 * uint32_t(track));
        for (int32_t i = kReservedVoices; i < count; ++i) {
            if (u32(rdram, voice(rdram, i) + V::kStreamStart) == stream) return answer(i);
        }
    }
    // A configuration without ordinary voices divides by zero here; the
    // console's division leaves the track itself as the remainder.
    answer(kReservedVoices + zarnet_arith::rem_s32(track, count - kReservedVoices));
}

// Voice reset: a0 the voice. Everything but the sounding byte is cleared,
// then the reset values are written.
GAME_FUNC(main_1050, 80025BA0, 0x13C) {
    const uint32_t v = U32(ctx->r4);
    const uint8_t sounding = u8(rdram, v + V::kSounding);
    for (uint32_t o = 0; o < V::kSize; o += 4) put32(rdram, v + o, 0);
    put8(rdram, v + V::kSounding, sounding);
    const uint16_t tempo = uint16_t(0x6000 / s32(rdram, kUpdatesPerSecond));
    put32(rdram, v + V::kFade, 0xFFFFFFFF);
    putf(rdram, v + V::kSentPitch, 99.9f);
    putf(rdram, v + V::kAttack, 1.0f);
    putf(rdram, v + V::kDecay, 1.0f / 255.0f);
    putf(rdram, v + V::kRelease, 1.0f / 15.0f);
    putf(rdram, v + V::kBendRange, 0.03125f);
    const uint32_t start = u32(rdram, kStartTable);
    put32(rdram, v + V::kTable, start != 0 ? start : u32(rdram, kCurrentTable));
    put16(rdram, v + V::kTempoFactor, 128);
    put16(rdram, v + V::kNoteLength, 1);
    put16(rdram, v + V::kTempo, tempo);
    put16(rdram, v + V::kVolume, 128);
    put16(rdram, v + V::kSentVolume, 0xFFFF);
    put16(rdram, v + V::kVolumeWait, 1);
    put16(rdram, v + V::kPitchWait, 1);
    put16(rdram, v + V::kBaseTempo, tempo);
    put16(rdram, v + V::kPan, 128);
    put8(rdram, v + V::kStreamVolume, 127);
    put8(rdram, v + V::kStreamPan, 64);
    put8(rdram, v + V::kSentPan, 255);
    put8(rdram, v + V::kStepLength, 1);
    put8(rdram, v + V::kAttackLevel, 127);
    put8(rdram, v + V::kSustainLevel, 127);
    put8(rdram, v + V::kAttackSteps, 1);
    put8(rdram, v + V::kDecaySteps, 255);
    put8(rdram, v + V::kReleaseSteps, 15);
    put8(rdram, v + V::kSentSend, 255);
    put8(rdram, v + V::kStoredVelocity, 127);
}

// ==== Fades, counts and settings ===========================================================

// Fades every active voice of the classes a0 over a1 updates (0: at once).
GAME_FUNC(main_1050, 80023D5C, 0xCC) {
    const uint32_t mask = U32(ctx->r4);
    const int32_t length = int32_t(U32(ctx->r5));
    for_each_voice(rdram, [&](uint32_t v) {
        if (in_classes(rdram, v, mask) && !is_free(rdram, v) && !fading(rdram, v)) fade_voice(rdram, v, length);
    });
}

// v0 = the active voices of the classes a0.
GAME_FUNC(main_1050, 80023E28, 0x80) {
    const uint32_t mask = U32(ctx->r4);
    int32_t count = 0;
    for_each_voice(rdram, [&](uint32_t v) {
        if (in_classes(rdram, v, mask) && !is_free(rdram, v)) ++count;
    });
    ctx->r2 = S32(uint32_t(count));
}

// Fades the voices of play id a0 over a1 updates; v0 = the voices whose fade
// began (one already fading keeps its countdown and is not counted).
GAME_FUNC(main_1050, 80023EA8, 0xB4) {
    const uint32_t id = U32(ctx->r4);
    const int32_t length = int32_t(U32(ctx->r5));
    int32_t count = 0;
    if (id != 0) {
        for_each_voice(rdram, [&](uint32_t v) {
            if (u32(rdram, v + V::kPlayId) == id && !fading(rdram, v)) {
                fade_voice(rdram, v, length);
                ++count;
            }
        });
    }
    ctx->r2 = S32(uint32_t(count));
}

// v0 = the voices of play id a0 (0 for id 0).
GAME_FUNC(main_1050, 80023F5C, 0x58) {
    const uint32_t id = U32(ctx->r4);
    ctx->r2 = S32(uint32_t(id == 0 ? 0 : for_each_voice_of(rdram, id, [](uint32_t) {})));
}

// Sound volume a1 for the voices of play id a0; v0 = their count.
GAME_FUNC(main_1050, 80023FB4, 0x60) {
    const uint16_t volume = uint16_t(U32(ctx->r5));
    ctx->r2 = S32(uint32_t(for_each_voice_of(rdram, U32(ctx->r4), [&](uint32_t v) {
        put16(rdram, v + V::kVolume, volume);
    })));
}

// Sound pan a1 for the voices of play id a0 (sent again at the next update).
GAME_FUNC(main_1050, 80024014, 0x70) {
    const uint16_t pan = uint16_t(U32(ctx->r5));
    ctx->r2 = S32(uint32_t(for_each_voice_of(rdram, U32(ctx->r4), [&](uint32_t v) {
        put16(rdram, v + V::kPan, pan);
        put8(rdram, v + V::kSentPan, 255);
    })));
}

// Pitch offset a1 (f32 bits) for the voices of play id a0, added to their
// stream's offset.
GAME_FUNC(main_1050, 80024084, 0x70) {
    const float offset = game_code::bits_to_float(U32(ctx->r5));
    ctx->r2 = S32(uint32_t(for_each_voice_of(rdram, U32(ctx->r4), [&](uint32_t v) {
        putf(rdram, v + V::kPitchOffset, offset + f32(rdram, v + V::kStreamPitchOffset));
    })));
}

// Tempo factor a1 (clamped to 1..256, 128 = 1.0) for the voices of play id a0.
GAME_FUNC(main_1050, 800240F4, 0x8C) {
    int32_t factor = int32_t(U32(ctx->r5));
    factor = factor < 1 ? 1 : factor > 256 ? 256 : factor;
    ctx->r2 = S32(uint32_t(for_each_voice_of(rdram, U32(ctx->r4), [&](uint32_t v) {
        put16(rdram, v + V::kTempoFactor, uint16_t(factor));
        put16(rdram, v + V::kTempo, uint16_t((uint32_t(factor) * u16(rdram, v + V::kBaseTempo)) >> 7));
    })));
}

// Effect send floor a1 (clamped to 0..127) for the voices of play id a0.
GAME_FUNC(main_1050, 80024180, 0x88) {
    int32_t floor = int32_t(U32(ctx->r5));
    floor = floor < 0 ? 0 : floor > 127 ? 127 : floor;
    ctx->r2 = S32(uint32_t(for_each_voice_of(rdram, U32(ctx->r4), [&](uint32_t v) {
        put8(rdram, v + V::kSendFloor, uint8_t(floor));
        put8(rdram, v + V::kSentSend, 255);
    })));
}

// v0 = the sound table of the first voice of play id a0 (0: none).
GAME_FUNC(main_1050, 8002429C, 0x5C) {
    const uint32_t v = first_voice_of(rdram, U32(ctx->r4));
    ctx->r2 = S32(v != 0 ? u32(rdram, v + V::kTable) : 0);
}

// v0 = word +0x08 of the sequence record, else of the bank, of the first
// voice of play id a0 (0: none).
GAME_FUNC(main_1050, 8002449C, 0x64) {
    const uint32_t v = first_voice_of(rdram, U32(ctx->r4));
    uint32_t value = 0;
    if (v != 0) {
        const uint32_t s = u32(rdram, v + V::kSequence);
        value = s != 0 ? u32(rdram, s + Seq::kIdValue) : u32(rdram, u32(rdram, v + V::kBank) + Bank::kIdValue);
    }
    ctx->r2 = S32(value);
}

// v0 = the instrument map of the sequence record, else of the bank, of the
// first voice of play id a0 (0: none).
GAME_FUNC(main_1050, 80024500, 0x78) {
    const uint32_t v = first_voice_of(rdram, U32(ctx->r4));
    uint32_t value = 0;
    if (v != 0) {
        const uint32_t s = u32(rdram, v + V::kSequence);
        value = s != 0 ? u32(rdram, s + Seq::kInstruments) : u32(rdram, u32(rdram, v + V::kBank) + Bank::kInstruments);
    }
    ctx->r2 = S32(value);
}

// ==== The command queue ======================================================================

// Pause (a0 play id); v0 1 posted, 0 queue full.
GAME_FUNC(main_1050, 800242F8, 0x24) { ctx->r2 = S32(uint32_t(post(rdram, ctx, kPause, U32(ctx->r4)))); }

// Resume (a0 play id); v0 1 posted, 0 queue full.
GAME_FUNC(main_1050, 8002431C, 0x28) { ctx->r2 = S32(uint32_t(post(rdram, ctx, kResume, U32(ctx->r4)))); }

// Effect preset a0, kept as the last one posted; v0 1 posted, 0 queue full.
GAME_FUNC(main_1050, 80024344, 0x30) {
    put32(rdram, kLastPreset, U32(ctx->r4));
    ctx->r2 = S32(uint32_t(post(rdram, ctx, kPreset, U32(ctx->r4))));
}

// Sequence preset switch a0: non-zero lets the streams' preset command act
// (v0 = 1); 0 posts the last preset again and, once posted, turns it off
// (v0 = the post's result).
GAME_FUNC(main_1050, 80024374, 0x5C) {
    const uint32_t on = U32(ctx->r4);
    if (on != 0) {
        put32(rdram, kPresetSwitch, on);
        ctx->r2 = 1;
        return;
    }
    const int32_t posted = post(rdram, ctx, kPreset, u32(rdram, kLastPreset));
    if (posted != 0) put32(rdram, kPresetSwitch, 0);
    ctx->r2 = S32(uint32_t(posted));
}

// Queue set-up: a0 entries, clamped to 64..1024.
GAME_FUNC(main_1050, 80024584, 0x64) {
    int32_t size = int32_t(U32(ctx->r4));
    size = size < 64 ? 64 : size > 1024 ? 1024 : size;
    put32(rdram, kQueueSize, uint32_t(size));
    push_frame(ctx, 0x18);
    put32(rdram, kQueueBuffer, alloc(rdram, ctx, uint32_t(size) * Entry::kSize));
    pop_frame(ctx, 0x18);
    put32(rdram, kQueueRead, 0);
    put32(rdram, kQueueWrite, 0);
}

// Posts the 8-byte entry at a0; v0 = 1, or 0 when the queue is full (the
// entry is dropped).
GAME_FUNC(main_1050, 80024668, 0x98) {
    const uint32_t entry = U32(ctx->r4);
    const int32_t write = s32(rdram, kQueueWrite);
    const int32_t next = zarnet_arith::rem_s32(write + 1, s32(rdram, kQueueSize));
    if (next == s32(rdram, kQueueRead)) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t slot = u32(rdram, kQueueBuffer) + Entry::kSize * uint32_t(write);
    put32(rdram, slot, u32(rdram, entry));
    put32(rdram, slot + 4, u32(rdram, entry + 4));
    put32(rdram, kQueueWrite, uint32_t(next));
    ctx->r2 = 1;
}

// Carries out the queue entry at a0: pause or resume the voices of a play
// id, or select an effect preset; other kinds are ignored.
GAME_FUNC(main_1050, 800245E8, 0x80) {
    const uint32_t entry = U32(ctx->r4);
    const uint32_t value = u32(rdram, entry + Entry::kValue);
    push_frame(ctx, 0x18);
    switch (u8(rdram, entry + Entry::kKind)) {
    case kPause:
        args(ctx, value, 0xFFFFFFFE, 1);
        GAME_CALL(800263A0);
        break;
    case kResume:
        args(ctx, value, 0xFFFFFFFE, 0);
        GAME_CALL(800263A0);
        break;
    case kPreset:
        args(ctx, value);
        GAME_CALL(80027540);
        break;
    default: break;
    }
    pop_frame(ctx, 0x18);
}

// Flags of the voices of play id a0: and-mask a1, then or a2.
GAME_FUNC(main_1050, 800263A0, 0x54) {
    const uint32_t keep = U32(ctx->r5), set = U32(ctx->r6);
    for_each_voice_of(rdram, U32(ctx->r4), [&](uint32_t v) {
        put32(rdram, v + V::kFlags, (u32(rdram, v + V::kFlags) & keep) | set);
    });
}

// ==== Small accessors ============================================================================

GAME_FUNC(main_1050, 80024454, 0x8) { ctx->r2 = S32(u32(rdram, U32(ctx->r4) + Bank::kValue)); }
GAME_FUNC(main_1050, 8002445C, 0xC) { put32(rdram, kDefaultBank, U32(ctx->r4)); }
GAME_FUNC(main_1050, 80024468, 0xC) { put32(rdram, kOneShotBank, U32(ctx->r4)); }
GAME_FUNC(main_1050, 80024474, 0xC) { ctx->r2 = S32(u32(rdram, kDefaultBank)); }
GAME_FUNC(main_1050, 80024480, 0x8) { put32(rdram, U32(ctx->r4) + Bank::kTable, U32(ctx->r5)); }
GAME_FUNC(main_1050, 80024488, 0x8) { ctx->r2 = S32(u32(rdram, U32(ctx->r4) + Bank::kTable)); }
// Replaces the audio manager's routine table.
GAME_FUNC(main_1050, 80024490, 0xC) { put32(rdram, game_code::audio::kRoutineTable, U32(ctx->r4)); }
GAME_FUNC(main_1050, 80024578, 0xC) { put32(rdram, kMarkerCallback, U32(ctx->r4)); }
GAME_FUNC(main_1050, 800263F4, 0xC) { put32(rdram, kMonoSwitch, U32(ctx->r4)); }

// ==== Random numbers ===============================================================================

// v0 = a number between -r/2 and r/2 for the range a0: the state is rotated
// by 8 bits of 28, and the product r * state * 2^-32 is taken in single
// precision (kept in f0) and truncated.
GAME_FUNC(main_1050, 80025B0C, 0x94) {
    const int32_t range = int32_t(U32(ctx->r4));
    uint32_t x = u32(rdram, kRandomState);
    x = (x << 8) | ((x >> 20) & 0xFF);
    put32(rdram, kRandomState, x);
    float product = float(int32_t(x)) * (1.0f / 65536.0f);
    product = product * (1.0f / 65536.0f);
    product = product * float(range);
    ctx->f0.fl = product;
    ctx->r2 = S32(uint32_t(zarnet_arith::trunc_w_s(product)));
}

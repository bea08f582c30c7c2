// The sound driver's clock: the player update the synthesizer calls once per
// driver update, the note-stream step with its notes and rests, the volume
// and pitch streams, and the routines of the note-stream commands (reached
// through the game's 128-word command table).
#include <cstring>

#include "sound_access.hpp"

GAME_DECL(800235BC);
GAME_DECL(800245E8); // carry out a queue entry
GAME_DECL(800249F0);
GAME_DECL(80024F3C); // voice output
GAME_DECL(80025120);
GAME_DECL(8002522C);
GAME_DECL(8002529C);
GAME_DECL(80025478);
GAME_DECL(80025494);
GAME_DECL(8002554C);
GAME_DECL(800255A4);
GAME_DECL(80025608);
GAME_DECL(800256CC);
GAME_DECL(80025B0C); // random numbers
GAME_DECL(80025F8C); // bank start from a stream
GAME_DECL(80027540); // effect preset
GAME_DECL(8002A7E0);
GAME_DECL(8002A920);
GAME_DECL(80037134); // sound-cue recorder, then the note start
GAME_DECL(8003C3F8); // volume and pan (through the fan edition's hook)

using namespace game_code::sound;

namespace {

// Compared after any velocity byte is read, so a rest takes up the same stream bytes and the same
// time as a note. The note step also turns a note into this value when its program has no
// instrument.
constexpr uint32_t kRest = 96;
// Game data (doubles).
constexpr uint32_t kMapEnvelopeScale = 0x8004AC98;
// Subtracted from the 0 to 127 pitch-stream value, which makes the stored pitch value signed.
constexpr uint32_t kPitchStreamBase = 0x8004ACB0;
constexpr uint32_t kEnvelopeScale = 0x8004AD30;
constexpr uint32_t kVibratoDepthScale = 0x8004AD38;
constexpr uint32_t kVibratoSpeedScale = 0x8004AD40;
constexpr uint32_t kInvertedSpeedScale = 0x8004AD48;
constexpr uint32_t kInvertedDepthScale = 0x8004AD50;
constexpr uint32_t kPitchOffsetScale = 0x8004AD58;
constexpr uint32_t kBendScale = 0x8004AD60;

// True once the voice clock has passed the deadline; equal is not yet due. The signed difference
// keeps the answer right when the 32-bit clock wraps: deadline 0xFFFFFF00 against clock 0x100
// gives -0x200, so it is due.
bool due(const uint8_t* rdram, uint32_t v, uint32_t time) {
    return int32_t(u32(rdram, v + time) - u32(rdram, v + V::kClock)) < 0;
}

// The seven envelope values e0-e6 at `e` into voice v, with scale K.
void set_envelope(uint8_t* rdram, uint32_t v, uint32_t e, double k) {
    // A step length of 0 counts as 1, since the integer division 1024 / x below would otherwise
    // divide by zero. The quotient is truncated: a length of 3 gives 341.
    uint8_t x = u8(rdram, e);
    if (x == 0) x = 1;
    put8(rdram, v + V::kStepLength, x);
    put32(rdram, v + V::kStepFactor, 1024 / x);
    const uint8_t start = u8(rdram, e + 1), attack = u8(rdram, e + 2), peak = u8(rdram, e + 3);
    const uint8_t decay = u8(rdram, e + 4), sustain = u8(rdram, e + 5), release = u8(rdram, e + 6);
    put8(rdram, v + V::kStartLevel, start);
    put8(rdram, v + V::kAttackSteps, attack);
    put8(rdram, v + V::kAttackLevel, peak);
    // Level change per attack step, scaled by k: from 0 to 120 in 10 steps gives 12 * k. The
    // subtraction is done in int, so a falling segment comes out negative. Decay works the same
    // way from peak to sustain.
    putf(rdram, v + V::kAttack, float(double(float(int32_t(peak) - start)) * (k / attack)));
    put8(rdram, v + V::kDecaySteps, decay);
    put8(rdram, v + V::kSustainLevel, sustain);
    putf(rdram, v + V::kDecay, float(double(float(int32_t(sustain) - peak)) * (k / decay)));
    put8(rdram, v + V::kReleaseSteps, release);
    // Only k / release is kept, with no level in it: the level a release begins from is not known
    // until the note step records it in kReleaseFrom.
    putf(rdram, v + V::kRelease, float(k / release));
}

// The instrument map of voice v: its sequence record's, else its bank's.
uint32_t instrument_map(const uint8_t* rdram, uint32_t v) {
    // The sequence wins when both are set. A voice without a sequence must have a bank, because
    // the bank pointer is followed without a test.
    const uint32_t seq = u32(rdram, v + V::kSequence);
    return seq != 0 ? u32(rdram, seq + Seq::kInstruments) : u32(rdram, u32(rdram, v + V::kBank) + Bank::kInstruments);
}

// Leaves kPosition alone, and that field is what marks a voice as running. The fade clears it
// itself; the end command returns 0 and lets the note step clear it.
void stop_streams(uint8_t* rdram, uint32_t v) {
    put32(rdram, v + V::kPitchStream, 0);
    put32(rdram, v + V::kVolumeStream, 0);
    put32(rdram, v + V::kSequence, 0);
    put32(rdram, v + V::kBank, 0);
    put32(rdram, v + V::kPlayId, 0);
}

// Restores what the note step saved and closes its frame.
void leave_step(uint8_t* rdram, zarnet_context* ctx) {
    // Used only when the step ends without a note to start. The saved words have to be read before
    // pop_frame gives the frame back. Registers from r16 on are filled by index, so they must lie
    // one after another in the context.
    const uint32_t frame = sp(ctx);
    ctx->r31 = S32(u32(rdram, frame + StepFrame::kRa));
    for (uint32_t i = 0; i < StepFrame::kSaved; ++i) (&ctx->r16)[i] = S32(u32(rdram, frame + StepFrame::kS0 + 4 * i));
    pop_frame(ctx, StepFrame::kSize);
}

// Here k is the voice index less kReservedVoices, as the player update computes it, not the index
// itself; each synthesizer voice record takes 28 bytes.
uint32_t synth_voice(const uint8_t* rdram, uint32_t k) { return u32(rdram, kSynthVoices) + 28 * k; }

} // namespace

// ==== Player update =============================================================================

// Called by the synthesizer once per driver update: drains the command
// queue, then steps every running voice; v0 = microseconds to the next call.
GAME_FUNC(main_1050, 80024700, 0x2F0) {
    push_frame(ctx, 0x48);
    // Equal indices mean an empty ring. Both are read again on each pass, so an entry queued while
    // another is carried out is drained in this same call. The read index moves on only after the
    // entry has been handled, and wraps at kQueueSize: with size 64, 63 is followed by 0.
    while (u32(rdram, kQueueRead) != u32(rdram, kQueueWrite)) {
        const uint32_t read = u32(rdram, kQueueRead);
        args(ctx, u32(rdram, kQueueBuffer) + Entry::kSize * read);
        GAME_CALL(800245E8);
        put32(rdram, kQueueRead, zarnet_arith::rem_u32(read + 1, u32(rdram, kQueueSize)));
    }
    const int32_t n = voice_count(rdram);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t v = voice(rdram, i), k = uint32_t(i - kReservedVoices);
        // A paused voice is skipped before its clock moves. Its deadlines are all measured on that
        // clock, so it resumes exactly where it stopped.
        if (u32(rdram, v + V::kPosition) == 0 || (u32(rdram, v + V::kFlags) & kPaused)) continue;
        // Runs ahead of the note step, so a wave that a note leaves waiting in this update is
        // taken up in the next one. Until then the pitch and volume calls at the bottom of the
        // loop are held back.
        if (u32(rdram, v + V::kWaitingWave) != 0) {
            args(ctx, v, k);
            GAME_CALL(80024F3C);
        }
        // The clock counts 1/256 ticks. With a tempo of 128 a tick takes two updates, so a note of
        // 48 ticks (48 * 256 = 12288) lasts 96 updates.
        put32(rdram, v + V::kClock, u32(rdram, v + V::kClock) + u16(rdram, v + V::kTempo));
        // Length 0x7FFF holds the note without end: the note stream is no longer stepped, while
        // the volume and pitch streams, the fade and the envelope go on.
        if (u16(rdram, v + V::kNoteLength) != 0x7FFF) {
            bool ended = false;
            // Several short notes can fall within one update. Each step moves kNoteTime forward by
            // its note's length, so the loop catches up with the clock.
            while (due(rdram, v, V::kNoteTime)) {
                args(ctx, v, k);
                GAME_CALL(800249F0);
                // The end of the stream already silenced the voice inside the note step, so the
                // rest of this update is skipped for it.
                if (u32(rdram, v + V::kPosition) == 0) {
                    ended = true;
                    break;
                }
            }
            if (ended) continue;
        }
        // One call is enough however far the clock has moved, since the stream routines loop until
        // their own deadline is ahead.
        if (u32(rdram, v + V::kVolumeStream) != 0 && due(rdram, v, V::kVolumeTime)) {
            args(ctx, v);
            GAME_CALL(80025608);
        }
        if (u32(rdram, v + V::kPitchStream) != 0 && due(rdram, v, V::kPitchTime)) {
            args(ctx, v);
            GAME_CALL(800256CC);
        }
        // -1 means no fade. The count runs through 0 down to -1, so a value of 2 stops the voice
        // on the third update, and the field is then back at its idle value.
        if (s32(rdram, v + V::kFade) != -1) {
            const int32_t left = s32(rdram, v + V::kFade) - 1;
            put32(rdram, v + V::kFade, uint32_t(left));
            if (left == -1) {
                stop_streams(rdram, v);
                // With kPosition at 0 the following updates pass over this voice until something
                // starts it again. The sounding flag is cleared before the synthesizer call, so
                // the voice is released once.
                put32(rdram, v + V::kPosition, 0);
                put32(rdram, v + V::kWaitingWave, 0);
                if (u8(rdram, v + V::kSounding) != 0) {
                    put8(rdram, v + V::kSounding, 0);
                    args(ctx, synth_voice(rdram, k));
                    GAME_CALL(8002A920);
                }
                // Whole ticks since the note began, low 16 bits: clock 1000 and start 232 give 768
                // >> 8 = 3.
                put16(rdram, v + V::kTicks, uint16_t((u32(rdram, v + V::kClock) - u32(rdram, v + V::kNoteStart)) >> 8));
                continue;
            }
        }
        if (u8(rdram, v + V::kSounding) != 0) {
            if (u8(rdram, v + V::kPhase) != 0) {
                args(ctx, v);
                GAME_CALL(8002529C);
            }
            if (u8(rdram, v + V::kSweepRate) != 0 && due(rdram, v, V::kSweepTime)) {
                args(ctx, v);
                GAME_CALL(80025494);
            }
            // The pitch sent is a sum: the fixed offset, then what the vibrato and trill routines
            // return in f0. Envelope and sweep have run by now, so the output calls below see this
            // update's state.
            float pitch = f32(rdram, v + V::kPitchOffset);
            if (u8(rdram, v + V::kVibratoRate) != 0) {
                args(ctx, v);
                GAME_CALL(800255A4);
                pitch = pitch + ctx->f0.fl;
            }
            if (u8(rdram, v + V::kTrillOn) != 0) {
                args(ctx, v);
                GAME_CALL(8002554C);
                pitch = pitch + ctx->f0.fl;
            }
            if (u32(rdram, v + V::kWaitingWave) == 0) {
                uint32_t raw;
                // The argument registers take words, so the float travels as its bit pattern; a
                // conversion to integer would lose the fraction.
                std::memcpy(&raw, &pitch, 4);
                args(ctx, v, k, raw);
                GAME_CALL(80025120);
                args(ctx, v, k);
                GAME_CALL(8003C3F8);
            }
        }
        put16(rdram, v + V::kTicks, uint16_t((u32(rdram, v + V::kClock) - u32(rdram, v + V::kNoteStart)) >> 8));
    }
    pop_frame(ctx, 0x48);
    ctx->r2 = S32(u32(rdram, kUsPerUpdate));
}

// ==== Note stream ===============================================================================

// Steps voice a0 (k = a1) to its next note; a sounding note continues in the
// cue recorder and note start, which close this routine's frame.
GAME_FUNC(main_1050, 800249F0, 0x394) {
    const uint32_t v = U32(ctx->r4), k = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, StepFrame::kSize);
    put32(rdram, frame + StepFrame::kRa, U32(ctx->r31));
    // The caller's saved registers go to the frame because this routine later loads r16 to r20 for
    // the note start, which restores them from here. The StepFrame layout must therefore agree
    // with what that routine expects.
    for (uint32_t i = 0; i < StepFrame::kSaved; ++i) put32(rdram, frame + StepFrame::kS0 + 4 * i, U32((&ctx->r16)[i]));

    uint32_t p = u32(rdram, v + V::kPosition);
    // Bytes from 0x80 up are commands: 0x83 selects word 3 of the table. A routine returns the
    // address of the next byte, so loops and jumps need no special case. kPosition still holds the
    // old address while commands run.
    while (p != 0 && u8(rdram, p) >= 0x80) {
        const uint32_t routine = u32(rdram, kCommandTable + 4 * (u8(rdram, p) - 0x80u));
        args(ctx, v, p + 1);
        LOOKUP_FUNC(routine)(rdram, ctx);
        p = U32(ctx->r2);
        if (p == 0) put32(rdram, v + V::kPosition, 0);
    }
    if (p == 0) {
        // Reached when a command returned 0. Only a sounding voice has anything to stop in the
        // synthesizer; the flag is cleared so that this happens once.
        if (u8(rdram, v + V::kSounding) != 0) {
            put8(rdram, v + V::kSounding, 0);
            args(ctx, synth_voice(rdram, k), 0, u32(rdram, kUsPerUpdate));
            GAME_CALL(8002A7E0);
            args(ctx, synth_voice(rdram, k));
            GAME_CALL(8002A920);
        }
        leave_step(rdram, ctx);
        return;
    }

    put32(rdram, v + V::kPosition, p + 1);
    // The new note glides from where the last glide arrived; command 80026450 seeds that same
    // field with the current note's pitch.
    putf(rdram, v + V::kGlideFrom, f32(rdram, v + V::kGlideReached));
    uint32_t note = u8(rdram, p);
    if (u8(rdram, v + V::kCarriesVelocity) != 0) {
        put32(rdram, v + V::kPosition, p + 2);
        uint8_t velocity = u8(rdram, p + 1);
        // The top bit makes this velocity the stored one and ends the per-note velocity bytes:
        // 0xE4 stores 100, and later notes use 100 with no byte of their own. A rest can change
        // the stored velocity but not the current one.
        if (velocity & 0x80) {
            velocity &= 0x7F;
            put8(rdram, v + V::kStoredVelocity, velocity);
            put8(rdram, v + V::kCarriesVelocity, 0);
        }
        if (note != kRest) put8(rdram, v + V::kVelocity, velocity);
    } else {
        put8(rdram, v + V::kVelocity, u8(rdram, v + V::kStoredVelocity));
    }
    // A fixed length saves the length field in the stream. kReadLength asks for one explicit
    // length and is cleared on use, so the fixed length applies again from the next note.
    uint32_t length = u16(rdram, v + V::kFixedLength);
    if (length == 0 || u8(rdram, v + V::kReadLength) != 0) {
        put8(rdram, v + V::kReadLength, 0);
        uint32_t at = u32(rdram, v + V::kPosition);
        length = read_length(rdram, at);
        put32(rdram, v + V::kPosition, at);
    }
    put16(rdram, v + V::kNoteLength, uint16_t(length));
    // Start and end are reckoned from the previous deadline, not from the clock, so lateness does
    // not build up. If a note due at 6144 is stepped at clock 6200, it still starts at 6144, and
    // with 24 ticks it ends at 6144 + 6144 = 12288.
    put32(rdram, v + V::kNoteStart, u32(rdram, v + V::kNoteTime));
    put16(rdram, v + V::kTicks, 0);
    put8(rdram, v + V::kTrillOffset, 0);
    put8(rdram, v + V::kTrillCountdown, u8(rdram, v + V::kTrillOff));
    put32(rdram, v + V::kNoteTime, u32(rdram, v + V::kNoteTime) + length * 256);

    // Map entry 0xFFFF means that this sequence has no instrument for the program, so the note is
    // played as a rest and keeps its time. With a note map the test is left out, because the map
    // picks the program for each note.
    const uint32_t seq = u32(rdram, v + V::kSequence);
    if (seq != 0 && u32(rdram, v + V::kNoteMap) == 0 &&
        u16(rdram, u32(rdram, seq + Seq::kInstruments) + 2 * u16(rdram, v + V::kProgram)) == 0xFFFF) {
        note = kRest;
    }
    if (note == kRest) {
        // A rest releases the sounding note rather than cutting it: phase 4 starts from the level
        // reached so far. Phases above 3 are left alone, so a second rest does not restart a
        // release in progress.
        if (u8(rdram, v + V::kPhase) <= 3) {
            put8(rdram, v + V::kPhase, 4);
            put8(rdram, v + V::kEnvelopeStep, 1);
            put32(rdram, v + V::kReleaseTime, u32(rdram, v + V::kClock));
            put8(rdram, v + V::kReleaseFrom, u8(rdram, v + V::kLevel));
        }
        leave_step(rdram, ctx);
        return;
    }
    // Map records take 6 bytes: program at 0, envelope index at 2, pan at 4, note at 5. Note 10
    // uses map + 60, and envelope index 3 lies 21 bytes into the sequence's table. The envelopes
    // come through the sequence, so a voice with a note map must have one. The note itself is
    // replaced last, after it has served as the index.
    if (const uint32_t map = u32(rdram, v + V::kNoteMap); map != 0) {
        const uint32_t r = map + 6 * note;
        put16(rdram, v + V::kProgram, u16(rdram, r));
        put8(rdram, v + V::kStreamPan, u8(rdram, r + 4) >> 1);
        set_envelope(rdram, v, u32(rdram, seq + Seq::kEnvelopes) + 7 * u16(rdram, r + 2), f64(rdram, kMapEnvelopeScale));
        note = u8(rdram, r + 5);
    }
    // While kHold is set, by command 8002686C, this call is left out for each new note until
    // 8002687C clears it.
    if (u8(rdram, v + V::kHold) == 0) {
        args(ctx, v);
        GAME_CALL(8002522C);
    }
    if (u8(rdram, v + V::kSweepRate) != 0) {
        args(ctx, v);
        GAME_CALL(80025478);
    }
    // Has to follow the note map, which may just have changed the program.
    const uint32_t entry = u16(rdram, instrument_map(rdram, v) + 2 * u16(rdram, v + V::kProgram));
    // The note start takes its inputs in r16 to r20, not in argument registers. They are loaded
    // after the calls above, and the frame stays open for it, so leave_step must not run on this
    // path.
    ctx->r16 = S32(v);
    ctx->r17 = S32(entry);
    ctx->r18 = S32(note);
    ctx->r19 = S32(k);
    ctx->r20 = S32(u32(rdram, v + V::kTable));
    GAME_TAIL_CALL(80037134);
}

// ==== Volume and pitch streams ================================================================

namespace {

// Steps a value stream of voice v: position, time and wait fields; f(value).
template <typename F>
void step_values(uint8_t* rdram, uint32_t v, uint32_t position, uint32_t time, uint32_t wait, F f) {
    // Must be entered only when the stream is due, as the first pass is made without a test. Each
    // pass is one tick (256 clock units), and a wait of 1 means that the next value is read now.
    do {
        const uint16_t count = u16(rdram, v + wait);
        put16(rdram, v + wait, uint16_t(count - 1));
        put32(rdram, v + time, u32(rdram, v + time) + 256);
        if (count == 1) {
            uint32_t p = u32(rdram, v + position);
            const uint8_t b = u8(rdram, p++);
            uint16_t next = 1;
            // A plain byte lasts one tick. With the top bit set a length follows, and the value
            // lasts that length plus 2: 0xC0 with length 3 holds value 64 for 5 ticks. read_length
            // moves p past the length, so p is stored only afterwards.
            if (b & 0x80) next = uint16_t(read_length(rdram, p) + 2);
            put32(rdram, v + position, p);
            f(uint32_t(b & 0x7F));
            put16(rdram, v + wait, next);
        }
    } while (due(rdram, v, time));
}

} // namespace

GAME_FUNC(main_1050, 80025608, 0xC4) {
    const uint32_t v = U32(ctx->r4);
    step_values(rdram, v, V::kVolumeStream, V::kVolumeTime, V::kVolumeWait,
                [&](uint32_t value) { put8(rdram, v + V::kStreamVolume, uint8_t(value)); });
}

GAME_FUNC(main_1050, 800256CC, 0x114) {
    const uint32_t v = U32(ctx->r4);
    // The signed value is kept apart from the bend made from it, so that command 80026C44 and the
    // loop end can work the bend out again with another range or a restored value.
    step_values(rdram, v, V::kPitchStream, V::kPitchTime, V::kPitchWait, [&](uint32_t value) {
        const float raw = float(double(int32_t(value)) - f64(rdram, kPitchStreamBase));
        putf(rdram, v + V::kPitchValue, raw);
        putf(rdram, v + V::kBend, f32(rdram, v + V::kBendRange) * raw);
    });
}

// ==== Commands ==================================================================================
// a0 = voice, a1 = first operand byte; v0 = the next stream byte (0 ends).

#define COMMAND(addr, size) GAME_FUNC(main_1050, addr, size)
// Copies both registers at once, since any later args() or call overwrites them.
#define VOICE const uint32_t v = U32(ctx->r4), a = U32(ctx->r5)
#define NEXT(n) ctx->r2 = S32(a + (n))

COMMAND(80026400, 0x20) {
    VOICE;
    (void)a;
    // Silencing is left to the note step: the 0 returned here makes it clear kPosition and, as the
    // sounding flag is still set, stop the synthesizer voice.
    stop_streams(rdram, v);
    put32(rdram, v + V::kWaitingWave, 0);
    ctx->r2 = 0;
}
COMMAND(80026420, 0x30) {
    VOICE;
    uint32_t p = a;
    put16(rdram, v + V::kProgram, uint16_t(read_length(rdram, p)));
    ctx->r2 = S32(p);
}
COMMAND(80026450, 0x20) {
    VOICE;
    const uint8_t t = u8(rdram, a);
    put8(rdram, v + V::kGlideTime, t);
    // Makes the current pitch the starting point, so the first glide does not begin from a pitch
    // left by an earlier one.
    if (t != 0) putf(rdram, v + V::kGlideReached, f32(rdram, v + V::kNotePitch));
    NEXT(1);
}
COMMAND(80026470, 0xC) {
    VOICE;
    put8(rdram, v + V::kGlideTime, 0);
    NEXT(0);
}
COMMAND(8002647C, 0x128) {
    VOICE;
    set_envelope(rdram, v, a, f64(rdram, kEnvelopeScale));
    NEXT(7);
}
COMMAND(800265A4, 0xE4) {
    VOICE;
    // Operand 120 gives 24576 clock units a second, or 96 ticks. At 60 updates a second that is
    // 409 per update, with the fraction dropped.
    const uint32_t t = (uint32_t(u8(rdram, a)) * 24576 / 120) / u32(rdram, kUpdatesPerSecond);
    if (u32(rdram, v + V::kBank) != 0) {
        put16(rdram, v + V::kTempo, uint16_t(t));
    } else {
        const uint32_t seq = u32(rdram, v + V::kSequence);
        // A sequence's voices share one tempo, so the change reaches each voice with the same
        // sequence. kBaseTempo keeps the unscaled value; the factor is in 1/128, so 128 leaves the
        // tempo as it is and 64 halves it. The factor of the commanding voice is used for all of
        // them.
        for_each_voice(rdram, [&](uint32_t w) {
            if (u32(rdram, w + V::kSequence) != seq) return;
            put16(rdram, w + V::kBaseTempo, uint16_t(t));
            put16(rdram, w + V::kTempo, uint16_t((t * u16(rdram, v + V::kTempoFactor)) >> 7));
        });
    }
    NEXT(1);
}
COMMAND(80026688, 0x14) {
    VOICE;
    // Gate and release lead exclude each other: this command and 8002669C each clear the field the
    // other sets.
    put16(rdram, v + V::kGate, 0);
    put16(rdram, v + V::kReleaseLead, u8(rdram, a));
    NEXT(1);
}
COMMAND(8002669C, 0x24) {
    VOICE;
    put16(rdram, v + V::kReleaseLead, 0);
    // Built from single bytes, high byte first, because operands can lie at odd addresses: 0x01,
    // 0x2C gives 300.
    put16(rdram, v + V::kGate, uint16_t(u8(rdram, a) << 8 | u8(rdram, a + 1)));
    NEXT(2);
}
COMMAND(800266C0, 0x70) {
    VOICE;
    const uint8_t r = u8(rdram, a + 1);
    put8(rdram, v + V::kVibratoDelay, u8(rdram, a));
    put8(rdram, v + V::kVibratoRate, r);
    putf(rdram, v + V::kVibratoDepth, float(double(u8(rdram, a + 2)) / f64(rdram, kVibratoDepthScale)));
    // Speed is inverse to the rate. A rate of 0 gives an infinite speed in floating point, but the
    // player update makes no vibrato call at rate 0.
    putf(rdram, v + V::kVibratoSpeed, float(f64(rdram, kVibratoSpeedScale) / double(r)));
    NEXT(3);
}
COMMAND(80026730, 0x74) {
    VOICE;
    const uint8_t r = u8(rdram, a + 1);
    put8(rdram, v + V::kVibratoDelay, u8(rdram, a));
    put8(rdram, v + V::kVibratoRate, r);
    putf(rdram, v + V::kVibratoSpeed, float(f64(rdram, kInvertedSpeedScale) / double(r)));
    // Takes the same operands as 800266C0, but the depth is negative and both scales are separate
    // game data.
    putf(rdram, v + V::kVibratoDepth, float(-double(u8(rdram, a + 2)) / f64(rdram, kInvertedDepthScale)));
    NEXT(3);
}
COMMAND(800267A4, 0x10) {
    VOICE;
    put8(rdram, v + V::kVibratoRate, 0);
    put32(rdram, v + V::kVibrato, 0);
    NEXT(0);
}
COMMAND(800267B4, 0x30) {
    VOICE;
    uint32_t p = a;
    // A length of 0 puts the voice back to reading a length with each note, as 80026D44 does.
    put16(rdram, v + V::kFixedLength, uint16_t(read_length(rdram, p)));
    ctx->r2 = S32(p);
}
COMMAND(800267E4, 0x10) {
    VOICE;
    put8(rdram, v + V::kReadLength, 1);
    NEXT(0);
}
COMMAND(800267F4, 0x10) {
    VOICE;
    put8(rdram, v + V::kTranspose, u8(rdram, a));
    NEXT(1);
}
COMMAND(80026804, 0x10) {
    VOICE;
    put8(rdram, v + V::kTransposeOff, 1);
    NEXT(0);
}
COMMAND(80026814, 0x58) {
    VOICE;
    const float e = float(double(s8(rdram, a)) / f64(rdram, kPitchOffsetScale));
    // Replaces only the stream's own share of the offset. If the total is 1.5 with 0.5 from the
    // stream, a new value of 0.25 gives 1.25, and offsets from elsewhere survive.
    putf(rdram, v + V::kPitchOffset, (f32(rdram, v + V::kPitchOffset) - f32(rdram, v + V::kStreamPitchOffset)) + e);
    putf(rdram, v + V::kStreamPitchOffset, e);
    NEXT(1);
}
COMMAND(8002686C, 0x10) {
    VOICE;
    put8(rdram, v + V::kHold, 1);
    NEXT(0);
}
COMMAND(8002687C, 0xC) {
    VOICE;
    put8(rdram, v + V::kHold, 0);
    NEXT(0);
}
COMMAND(80026888, 0x10) {
    VOICE;
    put8(rdram, v + V::kLegato, 1);
    NEXT(0);
}
COMMAND(80026898, 0xC) {
    VOICE;
    put8(rdram, v + V::kLegato, 0);
    NEXT(0);
}
COMMAND(800268A4, 0x6C) {
    VOICE;
    // Pushes one loop level: the count, the address after it, and the state of the volume and
    // pitch streams, so that each pass replays them from the same point. The two stream deadlines
    // are not saved.
    const uint32_t d = u8(rdram, v + V::kLoopDepth);
    put8(rdram, v + V::kLoopCounts + d, u8(rdram, a));
    put32(rdram, v + V::kLoopPositions + 4 * d, a + 1);
    put32(rdram, v + V::kLoopVolumeStreams + 4 * d, u32(rdram, v + V::kVolumeStream));
    put32(rdram, v + V::kLoopPitchStreams + 4 * d, u32(rdram, v + V::kPitchStream));
    put8(rdram, v + V::kLoopVolumes + d, u8(rdram, v + V::kStreamVolume));
    put32(rdram, v + V::kLoopPitchValues + 4 * d, u32(rdram, v + V::kPitchValue));
    put16(rdram, v + V::kLoopVolumeWaits + 2 * d, u16(rdram, v + V::kVolumeWait));
    put16(rdram, v + V::kLoopPitchWaits + 2 * d, u16(rdram, v + V::kPitchWait));
    put8(rdram, v + V::kLoopDepth, uint8_t(d + 1));
    NEXT(1);
}
COMMAND(800235BC, 0xD4) {
    VOICE;
    uint32_t next = a;
    const uint8_t depth = u8(rdram, v + V::kLoopDepth);
    if (depth != 0) {
        const uint32_t i = depth - 1u;
        const uint8_t c = u8(rdram, v + V::kLoopCounts + i);
        bool repeat = true;
        // The count is the number of passes: 3 repeats twice, and the third end leaves the loop.
        // 255 repeats for ever. So does 0, which wraps to 255 on the first end. A loop end with no
        // open loop simply goes on with the next byte.
        if (c != 255) {
            put8(rdram, v + V::kLoopCounts + i, uint8_t(c - 1));
            if (uint8_t(c - 1) == 0) {
                put8(rdram, v + V::kLoopDepth, uint8_t(i));
                repeat = false;
            }
        }
        if (repeat) {
            put32(rdram, v + V::kVolumeStream, u32(rdram, v + V::kLoopVolumeStreams + 4 * i));
            put32(rdram, v + V::kPitchStream, u32(rdram, v + V::kLoopPitchStreams + 4 * i));
            put8(rdram, v + V::kStreamVolume, u8(rdram, v + V::kLoopVolumes + i));
            put32(rdram, v + V::kPitchValue, u32(rdram, v + V::kLoopPitchValues + 4 * i));
            put16(rdram, v + V::kVolumeWait, u16(rdram, v + V::kLoopVolumeWaits + 2 * i));
            put16(rdram, v + V::kPitchWait, u16(rdram, v + V::kLoopPitchWaits + 2 * i));
            // Uses the range in force before the reset to 0.03125 below, so the order of the two
            // matters.
            putf(rdram, v + V::kBend, f32(rdram, v + V::kPitchValue) * f32(rdram, v + V::kBendRange));
            next = u32(rdram, v + V::kLoopPositions + 4 * i);
        }
    }
    // Runs at each loop end, whether it repeats or not. The kSent fields get marker values in
    // place of what was last sent, and the stream pan goes back to 64.
    putf(rdram, v + V::kSentPitch, 99.9f);
    putf(rdram, v + V::kBendRange, 0.03125f);
    put16(rdram, v + V::kSentVolume, 0xFFFF);
    put8(rdram, v + V::kSentSend, 255);
    put8(rdram, v + V::kSentPan, 255);
    put8(rdram, v + V::kStreamPan, 64);
    ctx->r2 = S32(next);
}
COMMAND(800269F4, 0x54) {
    VOICE;
    auto be16 = [&](uint32_t at) { return uint32_t(u8(rdram, at) << 8 | u8(rdram, at + 1)); };
    // The three 16-bit operands are offsets from the starts of the note, volume and pitch streams,
    // so all three jump together. A wait of 1 makes both value streams read at their new place on
    // their next tick.
    put16(rdram, v + V::kVolumeWait, 1);
    put32(rdram, v + V::kVolumeStream, u32(rdram, v + V::kVolumeStart) + be16(a + 2));
    put16(rdram, v + V::kPitchWait, 1);
    put32(rdram, v + V::kPitchStream, u32(rdram, v + V::kPitchStart) + be16(a + 4));
    ctx->r2 = S32(u32(rdram, v + V::kStreamStart) + be16(a));
}
COMMAND(80026910, 0x28) {
    VOICE;
    put8(rdram, v + V::kTrillInterval, u8(rdram, a));
    put8(rdram, v + V::kTrillOn, u8(rdram, a + 1));
    put8(rdram, v + V::kTrillOff, u8(rdram, a + 2));
    NEXT(3);
}
COMMAND(80026938, 0xC) {
    VOICE;
    put8(rdram, v + V::kTrillOn, 0);
    NEXT(0);
}
COMMAND(80026944, 0x10) {
    VOICE;
    put8(rdram, v + V::kCarriesVelocity, 1);
    NEXT(0);
}
COMMAND(80026954, 0xC) {
    VOICE;
    put8(rdram, v + V::kCarriesVelocity, 0);
    NEXT(0);
}
COMMAND(80026960, 0x14) {
    VOICE;
    put8(rdram, v + V::kCarriesVelocity, 0);
    put8(rdram, v + V::kStoredVelocity, u8(rdram, a));
    NEXT(1);
}
COMMAND(80026974, 0x1C) {
    VOICE;
    put8(rdram, v + V::kSentPan, 255);
    // The operand covers 0 to 255 and is halved, so 128 becomes 64, the value the loop end resets
    // to. The 255 in kSentPan cannot equal a halved operand.
    put8(rdram, v + V::kStreamPan, u8(rdram, a) >> 1);
    NEXT(1);
}
// Steps over two operand bytes and changes nothing in the voice.
COMMAND(80026990, 0x8) { ctx->r2 = S32(U32(ctx->r5) + 2); }
COMMAND(80026998, 0x48) {
    VOICE;
    uint32_t p = a;
    const uint32_t e = read_length(rdram, p);
    // The operand counts 6-byte records from the start of the sequence's note maps, not whole
    // maps; the note step then adds 6 * note to this address.
    put32(rdram, v + V::kNoteMap, u32(rdram, u32(rdram, v + V::kSequence) + Seq::kNoteMaps) + 6 * e);
    ctx->r2 = S32(p);
}
COMMAND(800269E0, 0xC) {
    VOICE;
    put32(rdram, v + V::kNoteMap, 0);
    NEXT(0);
}
COMMAND(800269EC, 0x8) { ctx->r2 = S32(U32(ctx->r5) + 1); }
COMMAND(80026A64, 0x10) {
    VOICE;
    put8(rdram, v + V::kSend, u8(rdram, a));
    NEXT(1);
}

namespace {
// base + a random number in +-range/2, low 8 bits, into the voice byte.
void random_byte(uint8_t* rdram, zarnet_context* ctx, uint32_t field) {
    // Both are copied before the call, which replaces the registers. The sum keeps its low 8 bits,
    // so a negative random number works too: 64 plus 0xFFFFFFFD gives 61.
    const uint32_t v = U32(ctx->r4), a = U32(ctx->r5);
    args(ctx, u8(rdram, a));
    push_frame(ctx, 0x20);
    GAME_CALL(80025B0C);
    pop_frame(ctx, 0x20);
    put8(rdram, v + field, uint8_t(u8(rdram, a + 1) + U32(ctx->r2)));
    ctx->r2 = S32(a + 2);
}
} // namespace

COMMAND(80026A74, 0x50) { random_byte(rdram, ctx, V::kTranspose); }
COMMAND(80026AC4, 0x50) { random_byte(rdram, ctx, V::kStreamVolume); }
COMMAND(80026B14, 0x50) { random_byte(rdram, ctx, V::kStreamPan); }
COMMAND(80026B64, 0x10) {
    VOICE;
    put8(rdram, v + V::kStreamVolume, u8(rdram, a));
    NEXT(1);
}
// A bank sound started from the stream joins this voice's play id and table;
// the raised priority lets it take voices of the caller's priority.
COMMAND(80026B74, 0xD0) {
    VOICE;
    uint32_t p = a;
    const uint32_t n = read_length(rdram, p);
    // Raised only for the length of the call and lowered again afterwards, whether or not a sound
    // started.
    put32(rdram, v + V::kPriority, u32(rdram, v + V::kPriority) + 1);
    const uint32_t frame = push_frame(ctx, 0x28);
    // The fifth argument goes on the stack at offset 16, above the room the calling convention
    // keeps for the first four.
    put32(rdram, frame + 16, u32(rdram, v + V::kPriority));
    args(ctx, u32(rdram, v + V::kBank), n, uint32_t(int32_t(s16(rdram, v + V::kVolume))),
         uint32_t(int32_t(s16(rdram, v + V::kPan))));
    GAME_CALL(80025F8C);
    pop_frame(ctx, 0x28);
    const uint32_t id = U32(ctx->r2);
    put32(rdram, v + V::kPriority, u32(rdram, v + V::kPriority) - 1);
    // Id 0 means that no voice was started. Otherwise the new voices take over this voice's play
    // id, so whatever acts on that id reaches them as well.
    if (id != 0) {
        for_each_voice(rdram, [&](uint32_t w) {
            if (u32(rdram, w + V::kPlayId) != id) return;
            put32(rdram, w + V::kPlayId, u32(rdram, v + V::kPlayId));
            put32(rdram, w + V::kTable, u32(rdram, v + V::kTable));
        });
    }
    ctx->r2 = S32(p);
}
COMMAND(80026C44, 0x3C) {
    VOICE;
    putf(rdram, v + V::kBendRange, float(f64(rdram, kBendScale) * double(u8(rdram, a))));
    // Applies the new range to the pitch value already in force, without waiting for the next one
    // in the pitch stream.
    putf(rdram, v + V::kBend, f32(rdram, v + V::kPitchValue) * f32(rdram, v + V::kBendRange));
    NEXT(1);
}
COMMAND(80026C80, 0x10) {
    VOICE;
    put8(rdram, v + V::kSweepRate, u8(rdram, a));
    NEXT(1);
}
COMMAND(80026C90, 0x44) {
    VOICE;
    (void)v;
    // The operand byte is stepped over even when the switch is not 1, so the stream stays in step.
    if (u32(rdram, kPresetSwitch) == 1) {
        args(ctx, u8(rdram, a));
        push_frame(ctx, 0x18);
        GAME_CALL(80027540);
        pop_frame(ctx, 0x18);
    }
    ctx->r2 = S32(a + 1);
}
// A marker reaches the game's callback only from a running master voice.
COMMAND(80026CD4, 0x70) {
    VOICE;
    const uint8_t m = u8(rdram, a);
    uint32_t p = a + 1;
    // The length is read only to move p past it; its value is dropped.
    read_length(rdram, p);
    const uint32_t callback = u32(rdram, kMarkerCallback);
    // Both low flag bits are compared, so a voice with the other one set as well does not report
    // its marker.
    if ((u32(rdram, v + V::kFlags) & 3) == kMaster && callback != 0) {
        args(ctx, u32(rdram, v + V::kPlayId), m);
        push_frame(ctx, 0x20);
        LOOKUP_FUNC(callback)(rdram, ctx);
        pop_frame(ctx, 0x20);
    }
    ctx->r2 = S32(p);
}
COMMAND(80026D44, 0xC) {
    VOICE;
    put16(rdram, v + V::kFixedLength, 0);
    NEXT(0);
}

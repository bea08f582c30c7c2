// A voice's chunk: sample loading and ADPCM runs, parameter records applied at
// chunk boundaries, the resampler stage, the envelope mixer's ramps, and the
// effect bus's delay-line sections. Expected command words are worked out by
// hand from the command layouts.
#include "synth_fixture.hpp"

namespace {

using namespace synth_test;
namespace S = sy::S;
namespace P = sy::P;
namespace R = sy::R;

constexpr uint32_t kOutp = kSetup + 0x20; // the s16 DMEM output position
// Physical address of the codebook's entries, which begin 8 bytes in, after the order and
// predictor-count words: 0x80110088 becomes 0x00110088. The 0x0B commands below carry it, with
// 0x20 as the size of one predictor's 16 halfwords.
constexpr uint32_t kBookWord = 0x1FFFFFFF & (kBook + 8);

// ---- sample loading -------------------------------------------------------------

class SynthLoader : public SynthTest {
protected:
    uint32_t pv = 0;

    void SetUp() override {
        SynthTest::SetUp();
        // The base SetUp has to come first, because building the synthesizer uses the tables, heap
        // and DMA maker it installs. The physical voice can be looked up once the build has filled
        // in the effect bus's source list.
        build(1, 4);
        pv = physical_voice(0);
        hook_double();
    }
    // The loader pull for `samples` from DMEM 368.
    void pull(int32_t samples, int16_t from = 368) {
        // The position is both input and output: the loader reads where to decode and writes back
        // where the usable samples begin, so each pull sets it again.
        w16(kOutp, uint16_t(from));
        arg(0, pv), arg(1, kOutp), arg(2, uint32_t(samples)), arg(3, kList);
        ASSERT_TRUE(run(func_80029070));
    }
    // Expected ADPCM decode command. The first word holds the low 24 bits of the voice's
    // decoder-state address. In w1 the fields are flags (4 bits), output bytes (12), input bytes
    // to skip (4) and DMEM output (12), so 0x11400170 is flag 1, 320 bytes (160 samples), no skip,
    // output at 368.
    AudioCommand decode(uint32_t w1) const {
        return {0x01000000 | (w32(pv + P::kDecoderState) & 0xFFFFFF), w1};
    }
    AudioCommand set_loop() const { return {0x0F000000, phys(w32(pv + P::kLoopState))}; }
};

TEST_F(SynthLoader, ARequestOfNothingEmitsNothing) {
    adpcm_wave(10);
    select_wave(pv);
    pull(0);
    EXPECT_EQ(v0(), kList);
    // The list was filled with a pattern in SetUp, so an intact first word shows that nothing was
    // written, not merely that the returned end did not move.
    EXPECT_EQ(w32(kList), kListFill);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    // A zero request returns before the hook's address is reached, and the stack check above shows
    // that this early exit still pops its frame.
    EXPECT_TRUE(calls_to(0x8003C304).empty());
}

TEST_F(SynthLoader, AWaveEndingInsideARequestIsDecodedThenCleared) {
    adpcm_wave(10); // 160 samples in 90 bytes
    select_wave(pv);
    pull(184);
    // A request of 184 samples is rounded up to 12 frames, 192 samples, of which the wave has 10.
    // The decoder first repeats 16 samples at 368, so the 160 new ones fill 400 to 720 and the
    // clear starts at 720 (0x2D0).
    const std::vector<AudioCommand> first = {
        {0x0B000020, kBookWord},
        {0x04060000, phys(kSampleRam)}, // 90 bytes, loaded as 96
        decode(0x11400170),             // first decode, 160 samples into 368
        {0x020002D0, 64},               // the last 32 of 192 samples cleared
    };
    EXPECT_EQ(emitted(), first) << describe_audio_list(emitted());
    // 368 plus the 32 bytes of the decoder's repeated 16 samples, which the reader of the buffer
    // has to skip.
    EXPECT_EQ(w16(kOutp), 400u);
    // The position advances by the whole request, past the wave's 160 samples, and the device
    // address by 12 frames of 9 bytes, although the DMA was asked for just the 90 bytes that
    // exist.
    EXPECT_EQ(w32(pv + P::kNextSample), 184u);
    EXPECT_EQ(w32(pv + P::kFrameUsed), 0u);
    EXPECT_EQ(w32(pv + P::kDevice), kDevice + 108);
    ASSERT_EQ(calls_to(kDma).size(), 1u);
    EXPECT_EQ(calls_to(kDma)[0].a0, kDevice);
    EXPECT_EQ(calls_to(kDma)[0].a1, 90u);

    pull(184); // nothing left: only the clear
    // With no frame left there is no decode and so no repeat to step over: all 192 samples, 384
    // bytes, are cleared from 368 on.
    const std::vector<AudioCommand> second = {{0x0B000020, kBookWord}, {0x02000170, 384}};
    EXPECT_EQ(emitted(), second) << describe_audio_list(emitted());
    EXPECT_EQ(calls_to(kDma).size(), 1u);
    EXPECT_EQ(w32(pv + P::kDevice), kDevice + 216) << "the device address keeps advancing";
}

TEST_F(SynthLoader, AShortLoopIsDecodedAndJoinedSeveralTimesInOneRequest) {
    // All rows expect the same list. The request passes the loop end five times, so 10 drops to 5,
    // while 3 stops at 0 and the joins of that request still go on. A count of -1 loops without
    // being counted down.
    const struct {
        int32_t count, after;
    } rows[] = {{-1, -1}, {3, 0}, {10, 5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        adpcm_wave(20, 16, 48, row.count);
        select_wave(pv);
        pull(184);
        // The loop decodes start from the frame after the loop start's
        // (device + 18, physical +0x12: aligned down, 2 bytes skipped).
        const AudioCommand loop_load{0x04010000, phys(kSampleRam) + 0x10};
        // The 184 samples are 48 up to the loop end, four passes of 32, then 8 more. Each pass
        // loads one 9-byte frame, because the loop state already supplies the 16 samples of the
        // loop start's frame. It decodes to a 32-byte aligned place above the finished samples and
        // is then moved down to join them, for example 64 bytes from 0x220 to 0x1F0.
        const std::vector<AudioCommand> expected = {
            {0x0B000020, kBookWord},
            {0x04020000, phys(kSampleRam)}, // 27 bytes
            decode(0x10600170),             // samples 0 ... 47 at 368
            loop_load, set_loop(), decode(0x20202220), {0x0A000220, 0x01F00040},
            loop_load, set_loop(), decode(0x20202240), {0x0A000240, 0x02300040},
            loop_load, set_loop(), decode(0x20202280), {0x0A000280, 0x02700040},
            loop_load, set_loop(), decode(0x202022C0), {0x0A0002C0, 0x02B00040},
            set_loop(), decode(0x20000300), {0x0A000300, 0x02F00010}, // 8 samples from the loop state
        };
        EXPECT_EQ(emitted(), expected) << describe_audio_list(emitted());
        EXPECT_EQ(int32_t(w32(pv + P::kLoopCount)), row.after);
        // Loop start 16 plus the 8 samples taken in the last pass. Those 8 are half of a 16-sample
        // frame, which is what kFrameUsed records for the next pull.
        EXPECT_EQ(w32(pv + P::kNextSample), 24u);
        EXPECT_EQ(w32(pv + P::kFrameUsed), 8u);
        // The voice stands in the loop start's frame, number 1, whose samples come from the loop
        // state, so the next frame to fetch is number 2, at 2 x 9 bytes.
        EXPECT_EQ(w32(pv + P::kDevice), kDevice + 18);
        EXPECT_EQ(w16(kOutp), 400u);
        for (uint32_t i = 0; i < 32; i += 2) EXPECT_EQ(w16(w32(pv + P::kLoopState) + i), 0x100 + i);

        // From sample 24 another 184 samples pass the loop end at 48 again, so a loop command
        // (0x0F) appears exactly when the count left by the first pull is not 0.
        pull(184);
        bool loops = false;
        for (const auto& c : emitted()) loops |= c.opcode() == 0x0F;
        EXPECT_EQ(loops, row.after != 0) << "a count that reached 0 loops no more";
    }
}

TEST_F(SynthLoader, AnUnalignedDmaLoadsFromTheAlignedAddressBelowAndSkips) {
    for (const uint32_t skew : {0u, 1u, 5u, 7u}) {
        SCOPED_TRACE(skew);
        // The DMA fake reads the skew when it is called, so it has to be set before the pull.
        dma_skew = skew;
        adpcm_wave(20);
        select_wave(pv);
        pull(32); // two frames, 18 bytes
        // The length covers the skipped bytes as well and is rounded to 8: skews 0, 1 and 5 give
        // 24 bytes, while 7 gives (18 + 7 + 8) & ~7 = 32. The skip itself goes into the decode
        // command's 4-bit field.
        const uint32_t loaded = (18 + skew + 8) & ~7u;
        const std::vector<AudioCommand> expected = {
            {0x0B000020, kBookWord},
            {0x04000000 | (loaded << 12), phys(kSampleRam)},
            decode(0x10400170 | (skew << 12)),
        };
        EXPECT_EQ(emitted(), expected) << describe_audio_list(emitted());
    }
}

TEST_F(SynthLoader, TheContinuationEqualsARunOfTheWholeRoutine) {
    adpcm_wave(20, 16, 48, 3);
    // Recognisable values for the callee-saved registers s0 to s7 and s8, so that a register the
    // routine fails to restore shows up by its number.
    auto set_saved = [this] {
        for (int i = 0; i < 8; ++i) reg(16 + i, 0x1000 + i);
        reg(30, 0x1008);
    };

    select_wave(pv);
    w32(pv + P::kLoopCount, 3);
    set_saved();
    pull(184);
    const auto whole = emitted();
    const uint32_t whole_v0 = v0();
    const uint32_t whole_outp = w16(kOutp);
    std::vector<uint32_t> whole_voice;
    // Snapshot of the whole voice record, since the second run has to leave the same playback
    // state behind and not just the same commands.
    for (uint32_t o = 0; o < P::kSize; o += 4) whole_voice.push_back(w32(pv + o));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(reg(16 + i), 0x1000u + i) << "s" << i;
    EXPECT_EQ(reg(30), 0x1008u);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    EXPECT_EQ(U32(ctx.r31), kReturnAddress);

    // Wipes the first run's commands, which would otherwise let the comparison pass on leftovers
    // if the second run wrote too little.
    for (uint32_t a = kList; a < kList + 0x200; a += 4) w32(a, kListFill);
    select_wave(pv);
    // Both runs have to start from a count of 3, and the first one has taken it down to 0.
    w32(pv + P::kLoopCount, 3);
    reset_context();
    // Builds by hand the 0x58-byte frame the routine has open when the hook continues in the ADPCM
    // pull: s0 to s8 saved from 0x30 on and the return address at 0x54. The continuation restores
    // from these slots and pops a frame it did not push.
    const uint32_t sp = push_frame(0x58);
    for (int i = 0; i < 9; ++i) frame_word(0x30 + 4 * i, 0x1000 + i);
    frame_word(0x54, 0x80012340);
    w16(kOutp, 368);
    // Live registers at the point of continuation: s0 the voice, s4 the sample count, s5 the
    // address of the output position, t0 the list. v0 and v1 get the same values as hook_double
    // leaves in them.
    reg(16, pv), reg(20, 184), reg(21, kOutp), reg(8, kList), reg(30, 0);
    reg(2, w32(pv + P::kBookBytes)), reg(3, 0xFF0000);
    ASSERT_TRUE(run(func_800290C0));
    EXPECT_EQ(emitted(), whole) << describe_audio_list(emitted());
    EXPECT_EQ(v0(), whole_v0);
    EXPECT_EQ(w16(kOutp), whole_outp);
    for (uint32_t o = 0; o < P::kSize; o += 4) EXPECT_EQ(w32(pv + o), whole_voice[o / 4]) << "+" << o;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(reg(16 + i), 0x1000u + i) << "s" << i;
    EXPECT_EQ(reg(30), 0x1008u);
    // This return address was put in the frame alone, so finding it in ra proves that it was
    // reloaded from there.
    EXPECT_EQ(U32(ctx.r31), 0x80012340u);
    EXPECT_EQ(U32(ctx.r29), sp + 0x58);
}

// ---- voice events ----------------------------------------------------------------

class SynthEvents : public SynthTest {
protected:
    uint32_t pv = 0;

    void SetUp() override {
        SynthTest::SetUp();
        build(1, 6);
        pv = physical_voice(0);
        adpcm_wave(100);
    }
    // Resampler-stage fake: no commands, so a chunk shows only its mixer.
    void quiet_resampler() {
        // Returns its third argument, the list position, unchanged, which is how a stage reports
        // that it emitted nothing.
        fake(0x80029790, [](uint8_t*, zarnet_context* c) { c->r2 = c->r6; });
    }
    // Loader fake: no commands, output moved past the decoder's repeat.
    void quiet_loader() {
        fake(0x80029070, [this](uint8_t*, zarnet_context* c) {
            // Mimics the real loader's step over the decoder's 16 repeated samples (368 becomes
            // 400). The list pointer is this routine's fourth argument, hence r7 here against r6
            // in the resampler fake.
            w16(U32(c->r5), uint16_t(w16(U32(c->r5)) + 32));
            c->r2 = c->r7;
        });
    }
    void chunk(int32_t t) {
        arg(0, pv), arg(1, uint32_t(t)), arg(2, kList);
        ASSERT_TRUE(run(func_800286A0));
    }
    // Collects the 16-bit pitch field of each resample command, a ratio with 15 fraction bits:
    // 0x8000 is 1.0 and 0x4000 is 0.5. The order of the values tells whether a record took effect
    // before or after a run of samples.
    std::vector<uint32_t> resample_pitches() const {
        std::vector<uint32_t> out;
        for (const auto& c : emitted()) {
            if (c.opcode() == 0x05) out.push_back((c.w1 >> 14) & 0xFFFF);
        }
        return out;
    }
    AudioCommand env(uint32_t w0) const { return {w0, phys(w32(pv + P::kEnvState))}; }
};

TEST_F(SynthEvents, RecordsApplyAtTheNearestChunkBoundary) {
    const float half = 0.5f;
    // The outcomes follow trunc((due + 92) / 184): 0 applies the record before the chunk's 184
    // samples, 1 after them, and 2 leaves it queued. Truncation towards zero widens the first case
    // downwards, so -275 still gives trunc(-183 / 184) = 0.
    const struct {
        int32_t due; // relative to the chunk
        std::vector<uint32_t> pitches;
        bool queued;
    } rows[] = {
        {0, {0x4000}, false},    {91, {0x4000}, false},  {92, {0x8000}, false},   {275, {0x8000}, false},
        {276, {0x8000}, true},   {-92, {0x4000}, false}, {-93, {0x4000}, false},  {-275, {0x4000}, false},
        {-276, {0x8000, 0x4000}, false}, // trunc(-184 / 184): a run before, then two chunks' worth after
    };
    quiet_loader();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.due);
        // A voice that is not playing emits no resample command, and the pitch has to go back to
        // 1.0 because the previous row's record halved it.
        w32(pv + P::kPlaying, 1);
        f32(pv + P::kPitch, 1.0f);
        const uint32_t r = record(sy::kSetPitch, 1000 + row.due, game_code::float_to_bits(half));
        append(pv, r);
        chunk(1000);
        EXPECT_EQ(resample_pitches(), row.pitches) << describe_audio_list(emitted());
        EXPECT_EQ(w32(pv + P::kQueueHead) == r, row.queued);
        EXPECT_EQ(f32(pv + P::kPitch), row.queued ? 1.0f : 0.5f);
        if (row.queued) {
            // Detaches the waiting record by hand so that the next row starts with an empty queue.
            // The record does not go back to the free list, which the six built records can
            // afford.
            w32(pv + P::kQueueHead, 0), w32(pv + P::kQueueTail, 0);
        } else {
            // A freed record becomes the head of the free list, and emptying the queue has to
            // clear its tail as well as its head.
            EXPECT_EQ(w32(kSynth + S::kFreeParams), r) << "the record is freed";
            EXPECT_EQ(w32(pv + P::kQueueTail), 0u);
        }
    }
}

TEST_F(SynthEvents, AfterARecordAppliesBehindTheSamplesOnlyRecordsWithin92SamplesFollow) {
    quiet_resampler();
    // The first record, 100 samples into the chunk, applies behind the chunk's samples. The second
    // is then measured from the first: a gap of 91 rounds to no samples and applies at once, while
    // 92 rounds to a further 184 and waits. The final pan shows which of the two ran last.
    for (const int32_t gap : {50, 91, 92, 200}) {
        SCOPED_TRACE(gap);
        w16(pv + P::kPan, 0);
        append(pv, record(sy::kSetPan, 1100, 10));
        const uint32_t second = record(sy::kSetPan, 1100 + gap, 20);
        append(pv, second);
        chunk(1000);
        const bool follows = gap < 92;
        EXPECT_EQ(w16(pv + P::kPan), follows ? 20u : 10u);
        EXPECT_EQ(w32(pv + P::kQueueHead), follows ? 0u : second);
        w32(pv + P::kQueueHead, 0), w32(pv + P::kQueueTail, 0);
    }
}

TEST_F(SynthEvents, ShortRampsJumpAndZeroVolumesAreRaisedToOne) {
    // Pan 64: gains 16512 (left) and 16254 (right); 0x7FFF squared is 32766.
    const struct {
        const char* name;
        int16_t volume_before, left_before, right_before;
        int16_t type;
        uint32_t value;
        int32_t ramp;
        std::vector<AudioCommand> mixer; // env word 1 filled in below
    } rows[] = {
        {"up", 1, 0, 0, sy::kSetVolume, 0x7FFF, 91,
         {{0x0900407E, 0x7FFFFFFF}, {0x09060001, 0}, {0x09043F7D, 0x7FFFFFFF}, {0x03010001, 0}}},
        {"down", 32766, 16510, 16253, sy::kSetVolume, 0x100, 0,
         {{0x09000001, 0x80000000}, {0x0906407E, 0}, {0x09040000, 0x80000000}, {0x03013F7D, 0}}},
        {"send from silence", 0, 0, 0, sy::kSetSend, 30, 0,
         {{0x09000000, 0x80000000}, {0x09060001, (7740u << 16) | 25026}, {0x09040000, 0x80000000}, {0x03010001, 0}}},
    };
    quiet_resampler();
    // Taken by copy because the loop writes the envelope state's address, known only at run time,
    // into the row's last command.
    for (auto row : rows) {
        SCOPED_TRACE(row.name);
        w32(pv + P::kPlaying, 1);
        w16(pv + P::kPan, 64);
        w16(pv + P::kDry, 0), w16(pv + P::kWet, 0);
        w16(pv + P::kVolume, uint16_t(row.volume_before));
        w16(pv + P::kLeft, uint16_t(row.left_before));
        w16(pv + P::kRight, uint16_t(row.right_before));
        w32(pv + P::kRampPosition, 0), w32(pv + P::kRampLength, 0);
        const uint32_t r = record(row.type, 0, row.value);
        w32(r + R::kRamp, uint32_t(row.ramp));
        append(pv, r);
        chunk(0);
        for (auto& c : row.mixer) {
            if (c.opcode() == 0x03) c.w1 = phys(w32(pv + P::kEnvState));
        }
        EXPECT_EQ(emitted(), row.mixer) << describe_audio_list(emitted());
        // A ramp of 91 samples is under half of a 184-sample run and is dropped, so it behaves
        // like the row with no ramp.
        EXPECT_EQ(w32(pv + P::kRampLength), 0u);
        EXPECT_EQ(w32(pv + P::kEnvFirst), 0u);
    }
}

TEST_F(SynthEvents, RampStepsFollowTheSlopePerEightSamples) {
    const struct {
        double from, to;
        int32_t count;
        double slope; // per 8 samples
    } rows[] = {
        {1, 16383, 368, 16382.0 * 8 / 368},
        {16383, 1, 368, -16382.0 * 8 / 368},
        {100, 100, 184, 0},
        {0, 0, 184, 0},                     // both raised to 1
        {5000, 0, 184, (1.0 - 5000) * 8 / 184}, // the target raised to 1
    };
    const uint32_t fraction_at = kSetup + 0x40;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.from);
        SCOPED_TRACE(row.to);
        // The two doubles occupy the first 16 bytes of the argument area, so the count and the
        // pointer for the fraction follow on the stack at 16 and 20.
        ctx.f12.d = row.from;
        ctx.f14.d = row.to;
        stack_word(16, uint32_t(row.count));
        stack_word(20, fraction_at);
        ASSERT_TRUE(run(func_80028EDC));
        // The step is a signed whole part plus an unsigned fraction, so a falling ramp rounds its
        // whole part down: -356.13 is held as -357 and about 0.87. The tolerance is two units of
        // the fraction.
        const double step = int16_t(v0()) + w16(fraction_at) / 65536.0;
        EXPECT_NEAR(step, row.slope, 1.0 / 32768);
    }
}

TEST_F(SynthEvents, VolumeReachedOnARamp) {
    const struct {
        int32_t start, elapsed, step;
        uint32_t fraction;
        int16_t volume;
    } rows[] = {
        {100, 16, 3, 0x8000, 107},
        {100, 7, 3, 0x8000, 100},
        {1000, 64, -3, 0x4000, 978},
        {0, 800000, 0, 0xFFFF, -31074}, // (100000 * 0xFFFF) >> 16 without overflow, then 16 bits
    };
    for (const auto& row : rows) {
        arg(0, uint32_t(row.start)), arg(1, uint32_t(row.elapsed)), arg(2, uint32_t(row.step)), arg(3, row.fraction);
        ASSERT_TRUE(run(func_8002901C));
        EXPECT_EQ(int32_t(v0()), row.volume) << row.elapsed;
    }
}

TEST_F(SynthEvents, TheResamplerQuantisesThePitchAndCarriesTheFraction) {
    const struct {
        float pitch, carry;
        uint32_t wanted;
        float carry_after;
        uint32_t word;
        float stored;
    } rows[] = {
        {3.0f, 0.0f, 367, 0.98876953125f, 0xFFFE, 65534.0f / 32768}, // above the limit
        {1.0f, 0.25f, 184, 0.25f, 0x8000, 1.0f},
        {0.5f, 0.75f, 92, 0.75f, 0x4000, 0.5f},
        {1.00001f, 0.0f, 184, 0.0f, 0x8000, 1.0f},
    };
    std::vector<uint32_t> wanted;
    // Stands in for the loader: it records the samples requested and reports the input at 400, the
    // position expected in the command's low half.
    fake(0x80029070, [&](uint8_t*, zarnet_context* c) {
        wanted.push_back(U32(c->r6));
        w16(U32(c->r5), 400);
        c->r2 = c->r7;
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pitch);
        wanted.clear();
        w32(pv + P::kUnityPitch, 0);
        w32(pv + P::kResamplerFirst, 1);
        f32(pv + P::kPitch, row.pitch);
        f32(pv + P::kCarry, row.carry);
        w16(kOutp, 0);
        arg(0, pv), arg(1, kOutp), arg(2, kList);
        ASSERT_TRUE(run(func_80029790));
        ASSERT_EQ(wanted.size(), 1u);
        EXPECT_EQ(wanted[0], row.wanted);
        EXPECT_EQ(f32(pv + P::kCarry), row.carry_after);
        EXPECT_EQ(f32(pv + P::kPitch), row.stored);
        const uint32_t state = phys(w32(pv + P::kResamplerState));
        const std::vector<AudioCommand> expected = {{0x05000000 | state, (1u << 30) | (row.word << 14) | (400 << 2)}};
        EXPECT_EQ(emitted(), expected);
        EXPECT_EQ(w32(pv + P::kResamplerFirst), 0u);
    }

    // Unity pitch: 184 samples moved from the loader's output to m.
    wanted.clear();
    w32(pv + P::kUnityPitch, 1);
    w16(kOutp, 0x170);
    arg(0, pv), arg(1, kOutp), arg(2, kList);
    ASSERT_TRUE(run(func_80029790));
    EXPECT_EQ(wanted, std::vector<uint32_t>{184});
    // Destination 0x170 in the upper half, and 0x170 again as the length, the 368 bytes of 184
    // samples. No resample command is needed.
    EXPECT_EQ(emitted(), (std::vector<AudioCommand>{{0x0A000190, 0x01700170}}));
}

TEST_F(SynthEvents, AStartRecordSetsTheWholeVoice) {
    quiet_resampler();
    for (const int32_t ramp : {0, 300}) {
        SCOPED_TRACE(ramp);
        const uint32_t r = record(sy::kStartNote, 0, game_code::float_to_bits(1.5f));
        w16(r + R::kUnity, 1);
        w16(r + R::kStartVolume, 0x4000);
        w8(r + R::kStartPan, 100);
        w8(r + R::kStartSend, 20);
        w32(r + R::kStartRamp, uint32_t(ramp));
        w32(r + R::kStartWave, kWave);
        // Cleared so that the checks below can pass only if the record itself sets them.
        w32(pv + P::kUnityPitch, 0);
        w32(pv + P::kPlaying, 0);
        append(pv, r);
        chunk(0);
        EXPECT_EQ(w32(pv + P::kWave), kWave);
        EXPECT_EQ(w32(pv + P::kUnityPitch), 1u);
        EXPECT_EQ(w32(pv + P::kPlaying), 1u);
        EXPECT_EQ(f32(pv + P::kPitch), 1.5f);
        // 0x4000 squared >> 15. The voice keeps the squared volume, not the value given in the
        // record.
        EXPECT_EQ(w16(pv + P::kVolume), 8192u);
        EXPECT_EQ(w16(pv + P::kPan), 100u);
        EXPECT_EQ(w16(pv + P::kDry), uint16_t(pan_gain(20)));
        EXPECT_EQ(w16(pv + P::kWet), uint16_t(pan_gain(107)));
        // 300 samples round to two runs of 184, and one chunk has played the first of them.
        EXPECT_EQ(w32(pv + P::kRampLength), ramp ? 368u : 0u);
        EXPECT_EQ(w32(pv + P::kRampPosition), ramp ? 184u : 0u) << "one run, clamped to the length";
        // Current volumes: at once without a ramp (8192 x 25800, 8192 x 6966,
        // >> 15), from 1 with one.
        const auto mixer = emitted();
        ASSERT_EQ(mixer.size(), 4u);
        // In the ramp pass the voice still holds the volumes of the pass before, yet the ramp
        // begins at 1: a start record does not continue from the old level.
        EXPECT_EQ(mixer[1], (AudioCommand{0x09060000u | (ramp ? 1u : 6450u), (5160u << 16) | 27606u}));
        EXPECT_EQ(mixer[3].w0, 0x03010000u | (ramp ? 1u : 1741u));
    }
}

TEST_F(SynthEvents, ARunOfNothingOrOfASilentVoiceEmitsNothing) {
    const struct {
        uint32_t playing;
        int32_t count;
    } rows[] = {{0, 184}, {1, 0}, {2, 184}};
    for (const auto& row : rows) {
        w32(pv + P::kPlaying, row.playing);
        const uint32_t m_at = kSetup + 0x30;
        w16(m_at, 0);
        stack_word(16, kList);
        arg(0, pv), arg(1, m_at), arg(2, m_at + 2), arg(3, uint32_t(row.count));
        ASSERT_TRUE(run(func_80028CBC));
        EXPECT_EQ(v0(), kList) << row.playing << " " << row.count;
        EXPECT_EQ(w16(m_at), 0u);
    }
}

// ---- effect bus -------------------------------------------------------------------

class SynthEffect : public SynthTest {
protected:
    uint32_t fx = 0, base = 0;

    // The effect unit with `sections`, a 3000-sample line and the write
    // position `write_offset` bytes into it.
    void effect_unit(const std::vector<std::array<uint32_t, 8>>& sections, uint32_t write_offset = 4000) {
        // The preset and its table have to be in memory before the build reads them. The write
        // position is then moved well into the 6000-byte line so that taps behind it do not wrap
        // unless a test wants them to.
        preset(kPresets, 3000, sections);
        preset_table({kPresets}, 1);
        build(1, 2, 6, kPresets);
        fx = effect();
        base = w32(fx + sy::Effect::kLineBase);
        w32(fx + sy::Effect::kWritePos, base + write_offset);
        fake(0x800280E0, [](uint8_t*, zarnet_context* c) { c->r2 = c->r5; }); // the voices add nothing
    }
    void handler() {
        arg(0, 0), arg(1, kList);
        ASSERT_TRUE(run(func_80029970));
    }
};

TEST_F(SynthEffect, BlocksCrossingTheLineEndAreSplit) {
    effect_unit({});
    const uint32_t end = base + 6000;
    // A block is 368 bytes. At end - 100 the first command takes 100 and the second 268 from the
    // line's base, with the DMEM address moved on by the same 100 (0x7C0 to 0x824). A position 200
    // below the base wraps to end - 200.
    const struct {
        bool save;
        uint32_t pos, buffer;
        std::vector<AudioCommand> expected;
    } rows[] = {
        {true, end - 368, 0x7C0, {{0x061707C0, phys(end - 368)}}},
        {true, end - 100, 0x7C0, {{0x060647C0, phys(end - 100)}, {0x0610C824, phys(base)}}},
        {true, end - 101, 0x7C0, {{0x060647C0, phys(end - 101)}, {0x0610A824, phys(base)}}}, // even counts
        {true, base - 200, 0x7C0, {{0x060C87C0, phys(end - 200)}, {0x060A8888, phys(base)}}}, // below the base
        {false, end - 100, 0, {{0x04064000, phys(end - 100)}, {0x0410C064, phys(base)}}},
        {false, base, 0x170, {{0x04170170, phys(base)}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pos - base);
        // The save has a fixed length and takes the list as its fourth argument. The load takes a
        // sample count there, which pushes the list onto the stack.
        if (row.save) {
            arg(0, fx), arg(1, row.pos), arg(2, row.buffer), arg(3, kList);
            ASSERT_TRUE(run(func_8002A1A8));
        } else {
            stack_word(16, kList);
            arg(0, fx), arg(1, row.pos), arg(2, row.buffer), arg(3, 184);
            ASSERT_TRUE(run(func_8002A080));
        }
        EXPECT_EQ(emitted(), row.expected) << describe_audio_list(emitted());
    }
}

TEST_F(SynthEffect, ASectionWithoutGainsOnlyCopiesItsOutputTap) {
    effect_unit({{500, 1000, 0, 0, 0, 0, 0, 0}});
    const uint32_t w = base + 4000;
    handler();
    // Taps are given in samples, so 500 and 1000 lie 1000 and 2000 bytes behind the write
    // position. Zero gains leave out their mix commands, but B is still written back and the
    // cleared sum still replaces the wet input.
    const std::vector<AudioCommand> expected = {
        {0x0C00DA83, 0x07C007C0}, {0x0C005A82, 0x093007C0}, {0x061707C0, phys(w)}, {0x02000930, 368},
        {0x04170000, phys(w - 1000)}, // input tap into A
        {0x04170170, phys(w - 2000)}, // output tap into B
        {0x06170170, phys(w - 2000)}, // and back
        {0x0A000930, 0x07C00170},
    };
    EXPECT_EQ(emitted(), expected) << describe_audio_list(emitted());
    EXPECT_EQ(w32(fx + sy::Effect::kWritePos), w + 368);
}

TEST_F(SynthEffect, FeedbackFeedForwardFilterAndTheSharedTapPosition) {
    // The second section's input tap lies where the first's output tap
    // position plus twice its tap points: A and B swap instead of a load.
    effect_unit({{100, 300, 0x1000, 0x2000, 0x3000, 0, 0, 0x4000}, {uint32_t(-300), 50, 0, 0, 0x7FFF, 0, 0, 0}});
    const uint32_t w = base + 4000;
    const uint32_t low = w32(sy::kLowPass);
    handler();
    // The order matters: B receives the feed-forward first, so the feedback into A already
    // contains it. A is stored before the low-pass runs, so the filter affects the output tap and
    // the sum but not the fed-back signal.
    const std::vector<AudioCommand> expected = {
        {0x0C00DA83, 0x07C007C0}, {0x0C005A82, 0x093007C0}, {0x061707C0, phys(w)}, {0x02000930, 368},
        {0x04170000, phys(w - 200)},  // A = input tap
        {0x04170170, phys(w - 600)},  // B = output tap
        {0x0C002000, 0x00000170},     // feed-forward A into B
        {0x0C001000, 0x01700000},     // feedback B into A
        {0x06170000, phys(w - 200)},  // A back to the input tap
        {0x0B000020, phys(low + 8)},  // low-pass of B
        {0x0E012000, 0x01000000 | phys(w32(low + sy::LowPass::kState))},
        {0x06170170, phys(w - 600)},  // B back to the output tap
        {0x0C003000, 0x01700930},     // B into the sum
        {0x04170000, phys(w - 100)},  // second section: B is now DMEM 0
        {0x06170000, phys(w - 100)},
        {0x0C007FFF, 0x00000930},
        {0x0A000930, 0x07C00170},
    };
    EXPECT_EQ(emitted(), expected) << describe_audio_list(emitted());
    EXPECT_EQ(w32(low + sy::LowPass::kFirst), 0u);
}

TEST_F(SynthEffect, AModulatedTapReadsThroughItsResampler) {
    // The offset 4004 puts the output tap, 1000 bytes back, 4 bytes past an 8-byte boundary, which
    // forces the extra reach-back.
    effect_unit({{100, 500, 0, 0, 0, 1000, 50, 0}}, 4004);
    fake(0x8002F87C, [](uint8_t*, zarnet_context* c) { c->f0.fl = 10.0f; });
    const uint32_t d = w32(fx + sy::Effect::kSections);
    const uint32_t mod = w32(d + sy::Section::kResampler);
    const uint32_t w = base + 4004;
    arg(0, fx), arg(1, d), arg(2, 368), arg(3, kList);
    ASSERT_TRUE(run(func_80029E70));
    // Offset 10 of a 400-sample span: 819/32768 slower, 179 samples (carry
    // 0.401...) plus 2 to reach back to an 8-byte boundary.
    const std::vector<AudioCommand> expected = {
        {0x0416A2E0, phys(w - 1004)},
        {0x05000000 | phys(w32(mod + sy::ModResampler::kState)), (1u << 30) | (0x7CCDu << 14) | (0x2E4 << 2) | 1},
    };
    EXPECT_EQ(emitted(), expected) << describe_audio_list(emitted());
    // 179 samples consumed against 184 produced: the read point has slipped by 5, which the next
    // block has to take into account.
    EXPECT_EQ(int32_t(w32(d + sy::Section::kModOffset)), -5);
    EXPECT_EQ(f32(mod + sy::ModResampler::kCarry), 0.401123046875f);
    EXPECT_EQ(w32(mod + sy::ModResampler::kFirst), 0u);
    EXPECT_EQ(calls_to(0x8002F87C)[0].a1, 184u);
}

TEST_F(SynthEffect, TheModulationPhaseIsATriangle) {
    const struct {
        float phase, step, depth;
        float phase_after, offset;
    } rows[] = {
        {1.0f, 0.001f, 10.0f, 1.184f, 1.84f},
        {1.9f, 0.001f, 10.0f, -1.916f, 9.16f}, // wrapped
        {-1.5f, 0.01f, 2.0f, 0.34f, -1.32f},
    };
    // Plain memory used as a section record. The routine needs just the phase, step and depth set
    // here, so no synthesizer is built.
    const uint32_t d = kPresets;
    for (const auto& row : rows) {
        f32(d + sy::Section::kPhase, row.phase);
        f32(d + sy::Section::kStep, row.step);
        f32(d + sy::Section::kDepth, row.depth);
        arg(0, d), arg(1, 184);
        ASSERT_TRUE(run(func_8002F87C));
        EXPECT_NEAR(f32(d + sy::Section::kPhase), row.phase_after, 1e-5) << row.phase;
        EXPECT_NEAR(ctx.f0.fl, row.offset, 1e-4) << row.phase;
    }
}

} // namespace

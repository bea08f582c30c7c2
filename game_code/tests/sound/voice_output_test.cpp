// The sound driver's voice output over recording synthesizer-voice
// operations: volume and pan with their caches, the envelope phases, note
// starts (new wave, fade-over, legato), pitch with glide and the ratio
// limit, and the pan sweep, trill and vibrato.
#include <cmath>
#include <cstring>

#include "game_code/sound_driver.hpp"
#include "game_test_kit.hpp"

// Each test writes a voice's fields straight into guest memory, calls one driver function by
// address and then checks both the recorded synthesizer calls and the fields the function left
// behind. The fixture classes build on one another: the base sets up one initialised voice and the
// driver globals, and the derived ones add envelope timing, a wave table or the exponential's
// constants. Many steps within a test depend on the ones before, because the caches, phases and
// clocks of the voice carry over from call to call. The call log is cleared between steps so that
// a count covers only the latest action.
GAME_DECL(80024D84);
GAME_DECL(80024DE4);
GAME_DECL(80024FB8);
GAME_DECL(80025120);
GAME_DECL(8002522C);
GAME_DECL(8002529C);
GAME_DECL(80025478);
GAME_DECL(80025494);
GAME_DECL(8002554C);
GAME_DECL(800255A4);
GAME_DECL(80025BA0);

namespace {

using namespace game_test;
namespace sd = game_code::sound;
namespace V = game_code::sound::V;

constexpr uint32_t kVoice = 0x80240000;
constexpr uint32_t kSynth = 0x80250000;
constexpr uint32_t kTable = 0x80260000;
constexpr uint32_t kK = 2; // ordinary voice index
constexpr uint32_t kSend = 0x8002A620, kPanOp = 0x8002A6C0, kPitchOp = 0x8002A750, kVolumeOp = 0x8002A7E0;
constexpr uint32_t kStartOp = 0x8002A890, kStopOp = 0x8002A920;

// Copies the bytes with memcpy, because reading a float through an integer pointer would be
// undefined behaviour. The pitch calls need the raw bits, since their floats travel in integer
// argument registers.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
float from_bits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Base fixture: one voice at kVoice, initialised by the driver's own function, with the
// synthesizer operations replaced by recording fakes.
class VoiceOutputTest : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        for (uint32_t op : {kSend, kPanOp, kPitchOp, kVolumeOp, kStartOp, kStopOp}) fake(op);
        load_section(game_code::Section::main_1050);
        w32(sd::kSynthVoices, kSynth);
        w32(sd::kUsPerUpdate, 16666);
        w32(sd::kUpdatesPerSecond, 60);
        // The two masters differ on purpose: 0x4000 halves a volume while 0x7FFF leaves it almost
        // whole, so picking the wrong one for a voice shows in the result.
        w16(sd::kBankVolume, 0x4000);
        w16(sd::kSequenceVolume, 0x7FFF);
        w32(sd::kMonoSwitch, 0);
        // Gives the fields that a test does not set their starting values. The log is cleared
        // afterwards so that nothing the initialisation sends is counted by a test.
        call(func_80025BA0, {kVoice});
        calls.clear();
    }
    // The calls to synthesizer operation `op`, each checked to name this voice's synthesizer voice.
    std::vector<RecordedCall> sent(uint32_t op) const {
        auto out = calls_to(op);
        // Synthesizer voices lie 28 bytes apart, so index 2 must give kSynth + 56. A mismatch is
        // reported but the call stays in the result, so the counts are not affected.
        for (const auto& c : out) EXPECT_EQ(c.a0, kSynth + 28 * kK);
        return out;
    }
    void volume_and_pan() { call(func_80024FB8, {kVoice, kK}); }
};

TEST_F(VoiceOutputTest, VolumeIsTheProductOfFourFactorsScaledByMasterAndFade) {
    struct Case {
        uint16_t volume;
        uint8_t velocity, level, stream;
        uint32_t bank;
        int32_t fade;
        uint32_t fade_length, expected;
    };
    // Expected values include the rounding down at each stage. The clamped case, for example,
    // gives (0x7FFF x 0x7FFF) >> 15 = 32766, one below the clamp. A fade of -1 means no fade is
    // running; otherwise the volume is scaled by fade / length, as in 32004 x 3 / 4 = 24003.
    const Case cases[] = {
        {128, 127, 127, 127, 0, -1, 1, 32004},           // sequence voice, full master
        {200, 100, 127, 90, 0x80300000, -1, 1, 13952},   // bank voice: the bank master 0x4000
        {0x7FFF, 127, 127, 127, 0, -1, 1, 32766},       // clamped to 0x7FFF first
        {128, 127, 127, 127, 0, 3, 4, 24003},            // fading: 3 of 4 updates left
        {128, 127, 127, 127, 0, 0, 4, 0},                // the fade's last update
        {128, 127, 0, 127, 0, -1, 1, 0},                 // an envelope at level 0 is silent
    };
    for (const Case& c : cases) {
        calls.clear();
        w16(kVoice + V::kVolume, c.volume);
        w8(kVoice + V::kVelocity, c.velocity);
        w8(kVoice + V::kLevel, c.level);
        w8(kVoice + V::kStreamVolume, c.stream);
        w32(kVoice + V::kBank, c.bank);
        w32(kVoice + V::kFade, uint32_t(c.fade));
        w32(kVoice + V::kFadeLength, c.fade_length);
        // No expected volume equals 0xFFFF, so the first call has to send. Without this, a case
        // expecting 0 could match a cached 0 and send nothing.
        w16(kVoice + V::kSentVolume, 0xFFFF);
        volume_and_pan();
        const auto volume = sent(kVolumeOp);
        ASSERT_EQ(volume.size(), 1u) << c.expected;
        EXPECT_EQ(volume[0].a1, c.expected);
        EXPECT_EQ(volume[0].a2, 16666u) << "over one update";
        EXPECT_EQ(w16(kVoice + V::kSentVolume), c.expected);
        calls.clear();
        // Same inputs again: the cache now holds the value just sent, so the volume operation must
        // stay unused.
        volume_and_pan();
        EXPECT_TRUE(sent(kVolumeOp).empty()) << "an unchanged volume is not sent again";
    }
}

TEST_F(VoiceOutputTest, FadeOfLengthNFallsByAnNthEachUpdate) {
    // Only velocity and level are set here; volume and stream volume keep what the initialisation
    // gave them. The unfaded product is again 32004, so the steps are 8001 apart.
    w8(kVoice + V::kVelocity, 127);
    w8(kVoice + V::kLevel, 127);
    w32(kVoice + V::kFadeLength, 4);
    std::vector<uint32_t> volumes;
    // The countdown comes first, so a fade of length 4 is first heard with 3 left and reaches
    // silence at 0.
    for (int32_t left : {3, 2, 1, 0}) { // the player counts down before the volume
        w32(kVoice + V::kFade, uint32_t(left));
        calls.clear();
        volume_and_pan();
        volumes.push_back(sent(kVolumeOp).at(0).a1);
    }
    EXPECT_EQ(volumes, (std::vector<uint32_t>{24003, 16002, 8001, 0}));
}

TEST_F(VoiceOutputTest, PanIsCutToSevenBitsAndMonoSendsCentreWhileTheCacheKeepsThePan) {
    w8(kVoice + V::kStreamPan, 100);
    w16(kVoice + V::kPan, 200);
    volume_and_pan();
    ASSERT_EQ(sent(kPanOp).size(), 1u);
    EXPECT_EQ(sent(kPanOp)[0].a1, 28u) << "(100 x 200) >> 7 = 156, cut to 7 bits";

    // A pan cut to 7 bits can never be 255, so this forces a send even though the pan itself has
    // not changed.
    w8(kVoice + V::kSentPan, 255);
    w32(sd::kMonoSwitch, 1);
    calls.clear();
    volume_and_pan();
    ASSERT_EQ(sent(kPanOp).size(), 1u);
    EXPECT_EQ(sent(kPanOp)[0].a1, 64u);
    // The cache holds the computed pan, not the 64 that was sent. That is why switching mono off
    // below sends nothing until the pan itself changes.
    EXPECT_EQ(w8(kVoice + V::kSentPan), 28);

    w32(sd::kMonoSwitch, 0);
    calls.clear();
    volume_and_pan();
    EXPECT_TRUE(sent(kPanOp).empty()) << "mono off shows only when the pan next changes";
    // (64 x 200) >> 7 = 100, which differs from the cached 28 and so is sent.
    w8(kVoice + V::kStreamPan, 64);
    volume_and_pan();
    ASSERT_EQ(sent(kPanOp).size(), 1u);
    EXPECT_EQ(sent(kPanOp)[0].a1, 100u);
}

// ---- envelope ---------------------------------------------------------------------------------

class EnvelopeTest : public VoiceOutputTest {
protected:
    static constexpr uint32_t kStart = 0x10000;
    // The envelope step at `ticks` after the note start; the level.
    int step(uint32_t ticks) {
        // The extra 16 puts the clock slightly inside the tick, so a result must come from
        // rounding down to whole ticks. Tick 2, for example, is 0x10000 + 512 + 16 = 0x10210.
        w32(kVoice + V::kClock, kStart + 256 * ticks + 16);
        call(func_8002529C, {kVoice});
        return w8(kVoice + V::kLevel);
    }
    // Writes the note's start, end and length before calling the envelope start, which derives the
    // release time from them and sets the phase to 1. Envelope fields such as gate and lead must
    // be in place before this call.
    void note(uint32_t length_ticks) {
        w32(kVoice + V::kNoteStart, kStart);
        w32(kVoice + V::kNoteTime, kStart + 256 * length_ticks);
        w16(kVoice + V::kNoteLength, uint16_t(length_ticks));
        call(func_8002522C, {kVoice});
    }
};

TEST_F(EnvelopeTest, TheDefaultEnvelopeStaysSilent) {
    note(40);
    EXPECT_EQ(w8(kVoice + V::kPhase), 1);
    // Ticks up to 39 stay before the note's end at 40, so the silence comes from the default
    // attack and not from a release.
    for (uint32_t t : {0u, 1u, 5u, 30u, 39u}) EXPECT_EQ(step(t), 0) << t;
}

TEST_F(EnvelopeTest, PhasesWithAStepOfTwoTicksAndDecayCountingFromTheAttackLength) {
    // Step 2 ticks; attack 4 steps 0 -> 100; decay 4 steps to 60; release 3 steps.
    w8(kVoice + V::kStepLength, 2);
    // The factor is 1024 / step length, so (ticks x 512) >> 10 divides by 2 without a division.
    // Tick 7 gives step 3 and level 3 x 25 = 75.
    w32(kVoice + V::kStepFactor, 512);
    w8(kVoice + V::kStartLevel, 0);
    w8(kVoice + V::kAttackSteps, 4);
    w8(kVoice + V::kAttackLevel, 100);
    f32(kVoice + V::kAttack, 25.0f);
    w8(kVoice + V::kDecaySteps, 4);
    w8(kVoice + V::kSustainLevel, 60);
    f32(kVoice + V::kDecay, -10.0f);
    w8(kVoice + V::kReleaseSteps, 3);
    f32(kVoice + V::kRelease, 1.0f / 3.0f);
    w16(kVoice + V::kReleaseLead, 0);
    note(20);
    EXPECT_EQ(w32(kVoice + V::kReleaseTime), kStart + 256 * 20) << "released at the note's end";
    EXPECT_EQ(w8(kVoice + V::kEnvelopeStep), 2);
    struct Point {
        uint32_t ticks;
        int level, phase;
    };
    // The order matters, as each call continues from the phase the last one left. Tick 8 appears
    // twice: the first call finishes the attack at 100 and switches phase, the second already runs
    // the decay. The decay subtracts the attack's 4 steps, not its 8 ticks, so it begins at step 2
    // with 100 - 20 = 80. In the release, tick 22 is one step past tick 20: 60 x (1 - 1/3) = 40.
    const Point points[] = {
        {0, 0, 1},  {2, 25, 1}, {7, 75, 1}, {8, 100, 2}, // attack ends at step 4 = tick 8
        {8, 80, 2},                                       // decay t = ((8 - 4) * 512) >> 10 = 2
        {11, 70, 2}, {12, 60, 3}, {15, 60, 3},
        {20, 60, 4},                                      // the release time has passed
        {22, 40, 4}, {26, 0, 5}, {30, 0, 5},
    };
    for (const Point& p : points) {
        EXPECT_EQ(step(p.ticks), p.level) << p.ticks;
        EXPECT_EQ(w8(kVoice + V::kPhase), p.phase) << p.ticks;
    }
}

TEST_F(EnvelopeTest, ReleaseTimeFollowsHoldGateOrLead) {
    struct Case {
        uint16_t length, gate, lead;
        uint32_t release;
    };
    // The cases show the priority. A length of 0x7FFF holds the note whatever the gate says;
    // otherwise a nonzero gate counts from the start, here 3 ticks although a lead of 1 would give
    // 19; with gate 0 the lead is taken off the end, 20 - 5 = 15 ticks.
    for (const Case& c : {Case{0x7FFF, 3, 1, kStart + 0x7FFFFFFF}, Case{20, 3, 1, kStart + 256 * 3},
                          Case{20, 0, 5, kStart + 256 * 15}}) {
        w16(kVoice + V::kGate, c.gate);
        w16(kVoice + V::kReleaseLead, c.lead);
        // The held note keeps an ordinary end time of 20 ticks, so only the length field marks it
        // as held. The second call below recomputes the release time from that field.
        note(c.length == 0x7FFF ? 20 : c.length);
        w16(kVoice + V::kNoteLength, c.length);
        call(func_8002522C, {kVoice});
        EXPECT_EQ(w32(kVoice + V::kReleaseTime), c.release) << c.length << " " << c.gate;
    }
}

// ---- note starts and pitch -----------------------------------------------------------------------

class NoteStartTest : public VoiceOutputTest {
protected:
    static constexpr uint32_t kWaveA = 0x80270000, kWaveB = 0x80270100;
    void SetUp() override {
        VoiceOutputTest::SetUp();
        w32(kTable + sd::Table::kPitches, kTable + 0x100);
        w32(kTable + sd::Table::kWaves, kTable + 0x200);
        // Both arrays have 4-byte elements indexed by entry, so entry 3 has pitch offset 0.25 and
        // wave A, and entry 4 has -0.5 and wave B.
        f32(kTable + 0x100 + 4 * 3, 0.25f);
        w32(kTable + 0x200 + 4 * 3, kWaveA);
        f32(kTable + 0x100 + 4 * 4, -0.5f);
        w32(kTable + 0x200 + 4 * 4, kWaveB);
    }
    // Enters `func` as the note step does: its frame open with s0-s4 and ra saved.
    void enter(TranslatedFunc* func, uint32_t entry, uint32_t note) {
        reset_context();
        push_frame(sd::StepFrame::kSize);
        // Distinct markers stand in for the caller's s0-s4. The entered code must reload them from
        // the frame, so a missed or swapped register fails the check at the end.
        for (uint32_t i = 0; i < sd::StepFrame::kSaved; ++i) frame_word(int(sd::StepFrame::kS0 + 4 * i), 0x5000 + i);
        frame_word(int(sd::StepFrame::kRa), 0x80024900);
        reg(16, kVoice);
        reg(17, entry);
        reg(18, note);
        reg(19, kK);
        reg(20, kTable);
        // r2 carries the entry as a byte offset into the 4-byte arrays, which the entered code
        // expects to be ready.
        reg(2, entry * 4);
        run(func);
        EXPECT_EQ(U32(ctx.r29), kStackTop) << "the step's frame is closed";
        EXPECT_EQ(reg(31), 0x80024900u);
        for (uint32_t i = 0; i < sd::StepFrame::kSaved; ++i) EXPECT_EQ(reg(16 + int(i)), 0x5000 + i);
    }
};

TEST_F(NoteStartTest, ASilentVoiceStartsTheWaveAtOnce) {
    w8(kVoice + V::kSounding, 0);
    enter(func_80024D84, 3, 60);
    ASSERT_EQ(sent(kStartOp).size(), 1u);
    EXPECT_EQ(sent(kStartOp)[0].a1, kWaveA);
    EXPECT_TRUE(sent(kStopOp).empty());
    EXPECT_EQ(w32(kVoice + V::kWaitingWave), 0u);
    EXPECT_EQ(w8(kVoice + V::kSounding), 1);
    // Note 60 plus the table's offset 0.25.
    EXPECT_FLOAT_EQ(f32(kVoice + V::kNotePitch), 60.25f);
}

TEST_F(NoteStartTest, ASoundingNoteIsFadedOverOneUpdateAndTheNewWaveWaits) {
    w8(kVoice + V::kSounding, 1);
    w16(kVoice + V::kSentVolume, 9000);
    enter(func_80024D84, 4, 50);
    EXPECT_TRUE(sent(kStartOp).empty());
    ASSERT_EQ(sent(kVolumeOp).size(), 1u);
    EXPECT_EQ(sent(kVolumeOp)[0].a1, 0u);
    EXPECT_EQ(sent(kVolumeOp)[0].a2, 16666u);
    EXPECT_EQ(w16(kVoice + V::kSentVolume), 0);
    EXPECT_EQ(w32(kVoice + V::kWaitingWave), kWaveB);

    // Sounding but already at volume 0: the old wave is stopped and the new one starts.
    calls.clear();
    // This relies on the first half of the test: the sent volume is now 0 while the voice still
    // counts as sounding.
    enter(func_80024D84, 3, 50);
    ASSERT_EQ(sent(kStopOp).size(), 1u);
    ASSERT_EQ(sent(kStartOp).size(), 1u);
    EXPECT_EQ(sent(kStartOp)[0].a1, kWaveA);
}

TEST_F(NoteStartTest, LegatoChangesOnlyPitchAndSendsTheScaledEffectSend) {
    struct Case {
        uint8_t transpose, off;
        float pitch;
    };
    w8(kVoice + V::kSendFloor, 20);
    w8(kVoice + V::kSend, 40);
    w8(kVoice + V::kSounding, 1);
    // The transpose is a signed byte, so 0xFE is -2 and gives 57.5. With the off flag set it is
    // ignored, giving 59.5, and 5 gives 64.5.
    for (const Case& c : {Case{0xFE, 0, 60.0f - 0.5f - 2.0f}, Case{0xFE, 1, 60.0f - 0.5f}, Case{5, 0, 64.5f}}) {
        calls.clear();
        w8(kVoice + V::kTranspose, c.transpose);
        w8(kVoice + V::kTransposeOff, c.off);
        enter(func_80024DE4, 4, 60);
        EXPECT_FLOAT_EQ(f32(kVoice + V::kNotePitch), c.pitch);
        EXPECT_TRUE(sent(kStartOp).empty());
        EXPECT_TRUE(sent(kStopOp).empty());
        EXPECT_TRUE(sent(kVolumeOp).empty());
    }
    // The send went out once, on the first note: ((128 - 20) * 40 >> 7) + 20.
    w8(kVoice + V::kSentSend, 255);
    calls.clear();
    enter(func_80024DE4, 4, 60);
    ASSERT_EQ(sent(kSend).size(), 1u);
    EXPECT_EQ(sent(kSend)[0].a1, 53u);
    calls.clear();
    enter(func_80024DE4, 4, 60);
    EXPECT_TRUE(sent(kSend).empty());
}

// Writes the constants the pitch code reads from guest memory, then offers a helper that returns
// the frequency ratio sent for an offset.
class PitchTest : public VoiceOutputTest {
protected:
    void SetUp() override {
        VoiceOutputTest::SetUp();
        // Taylor coefficients of e^x, and the semitone scale ln 2 / 12.
        const double c[7] = {1.0, 1.0, 0.5, 1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720};
        // Each array lists addresses in order of power, x^0 to x^6, and these are not ascending in
        // memory. Terms up to x^6 give about 1.99998 for an octave, which is why the tests allow
        // an error of 2e-4.
        const uint32_t positive[7] = {0x8004AD10, 0x8004ACF0, 0x8004ACF8, 0x8004AD00, 0x8004AD08, 0x8004AD18, 0x8004AD20};
        const uint32_t negative[7] = {0x8004ACD8, 0x8004ACB8, 0x8004ACC0, 0x8004ACC8, 0x8004ACD0, 0x8004ACE0, 0x8004ACE8};
        for (int i = 0; i < 7; ++i) {
            f64(positive[i], c[i]);
            f64(negative[i], c[i]);
        }
        f64(0x8004ACA0, std::log(2.0) / 12.0);
        // The highest ratio allowed. It leaves room for the octave tests, and the limit test
        // lowers it.
        f64(0x8004ACA8, 4.0);
    }
    // The ratio sent for the offset, or NaN when none was.
    float pitch(float offset) {
        calls.clear();
        call(func_80025120, {kVoice, kK, bits(offset)});
        const auto out = sent(kPitchOp);
        // NaN equals nothing, so a test that expects a ratio also fails when no call was made.
        return out.empty() ? NAN : from_bits(out[0].a1);
    }
};

TEST_F(PitchTest, RatioFollowsSemitonesAndIsSentOnlyOnChange) {
    f32(kVoice + V::kNotePitch, 0.0f);
    EXPECT_EQ(pitch(0.0f), 1.0f);
    EXPECT_TRUE(std::isnan(pitch(0.0f))) << "unchanged";
    EXPECT_NEAR(pitch(12.0f), 2.0f, 2e-4);
    EXPECT_NEAR(pitch(-12.0f), 0.5f, 2e-4);
    f32(kVoice + V::kBend, 12.0f);
    // 12 - 12 = 0 semitones gives exactly 1. It is sent because the last ratio was about 0.5.
    EXPECT_EQ(pitch(-12.0f), 1.0f) << "the bend adds in";
}

TEST_F(PitchTest, ARatioAboveTheMaximumSendsTwoAndSilencesTheNote) {
    // 7.5 semitones is a ratio of about 1.54, just above this lowered limit. Velocity is a factor
    // of the volume, so setting it to 0 silences the note.
    f64(0x8004ACA8, 1.5);
    w8(kVoice + V::kVelocity, 100);
    f32(kVoice + V::kNotePitch, 0.0f);
    EXPECT_EQ(pitch(7.5f), 2.0f);
    EXPECT_EQ(w8(kVoice + V::kVelocity), 0);
}

TEST_F(PitchTest, GlideMovesFromThePreviousPitchOverTheGlideTime) {
    f32(kVoice + V::kGlideFrom, 0.0f);
    f32(kVoice + V::kNotePitch, 12.0f);
    w8(kVoice + V::kGlideTime, 4);
    w16(kVoice + V::kTicks, 2);
    // 2 of 4 ticks gives 0 + 12 x 2 / 4 = 6 semitones. At tick 5 the glide is over and the pitch
    // stays at the target instead of running past it.
    EXPECT_NEAR(pitch(0.0f), std::sqrt(2.0f), 2e-4) << "half way: 6 semitones";
    EXPECT_FLOAT_EQ(f32(kVoice + V::kGlideReached), 6.0f);
    w16(kVoice + V::kTicks, 5);
    EXPECT_NEAR(pitch(0.0f), 2.0f, 2e-4);
    EXPECT_FLOAT_EQ(f32(kVoice + V::kGlideReached), 12.0f);
}

// ---- modulation ------------------------------------------------------------------------------------

TEST_F(VoiceOutputTest, PanSweepBouncesBetweenTheEnds) {
    w32(kVoice + V::kNoteStart, 0x1000);
    w8(kVoice + V::kStreamPan, 100);
    call(func_80025478, {kVoice});
    EXPECT_NE(w8(kVoice + V::kSweepFalling), 0) << "a pan in the upper half falls first";
    w8(kVoice + V::kSweepRate, 96); // 1.5 per tick
    // The extra 1 puts the clock just past four ticks, so a fifth step is needed to reach it. The
    // rate is in 64ths: 5 x 96 = 480 = 7 x 64 + 32, which moves the pan by 7 and keeps 32 as the
    // fraction.
    w32(kVoice + V::kClock, 0x1000 + 4 * 256 + 1);
    call(func_80025494, {kVoice});
    EXPECT_EQ(w32(kVoice + V::kSweepTime), 0x1000u + 5 * 256) << "stepped up to the clock";
    EXPECT_EQ(w8(kVoice + V::kStreamPan), 100 - 7) << "five ticks of 1.5: 7, and a half kept";
    EXPECT_EQ(w8(kVoice + V::kSweepFraction), 32);

    struct Case {
        uint8_t pan, falling, rate;
        uint8_t pan_after, falling_after;
    };
    // At rate 128 the pan moves by 2: 1 would fall to -1 and stops at 0, 126 would rise to 128 and
    // stops at 127, and both turn round. The last case moves by 1 and keeps its direction.
    for (const Case& c : {Case{1, 1, 128, 0, 0}, Case{126, 0, 128, 127, 1}, Case{60, 0, 64, 61, 0}}) {
        w8(kVoice + V::kStreamPan, c.pan);
        w8(kVoice + V::kSweepFalling, c.falling);
        w8(kVoice + V::kSweepRate, c.rate);
        w8(kVoice + V::kSweepFraction, 0);
        // One unit behind the clock makes exactly one step due.
        w32(kVoice + V::kSweepTime, w32(kVoice + V::kClock) - 1);
        call(func_80025494, {kVoice});
        EXPECT_EQ(w8(kVoice + V::kStreamPan), c.pan_after) << int(c.pan);
        EXPECT_EQ(w8(kVoice + V::kSweepFalling), c.falling_after) << int(c.pan);
    }
}

TEST_F(VoiceOutputTest, TrillAlternatesOffAndOnPhases) {
    w8(kVoice + V::kTrillOn, 2);
    w8(kVoice + V::kTrillOff, 3);
    w8(kVoice + V::kTrillInterval, 0xFE);
    w8(kVoice + V::kTrillCountdown, 3); // as a note leaves it
    w8(kVoice + V::kTrillOffset, 0);
    std::vector<float> offsets;
    for (int i = 0; i < 8; ++i) {
        call(func_8002554C, {kVoice});
        offsets.push_back(ctx.f0.fl);
    }
    // The countdown drops before the offset is chosen, so the first off phase gives two zeros and
    // the third call already switches on. Later phases last their full 2 and 3 calls. The interval
    // 0xFE is signed, -2.
    EXPECT_EQ(offsets, (std::vector<float>{0, 0, -2, -2, 0, 0, 0, -2}));
}

TEST_F(VoiceOutputTest, VibratoWaitsForItsDelay) {
    // Replaces the sine with a halving, so the expected value is exact and can be compared without
    // a tolerance.
    fake(0x80032080, [](uint8_t*, zarnet_context* c) { c->f0.fl = c->f12.fl * 0.5f; });
    w8(kVoice + V::kVibratoDelay, 2);
    f32(kVoice + V::kVibratoSpeed, 0.25f);
    f32(kVoice + V::kVibratoDepth, 3.0f);
    f32(kVoice + V::kVibrato, 7.0f);
    // Ticks equal to the delay still count as waiting. The 7 written above shows that the stored
    // vibrato is left alone while the returned offset is 0.
    w16(kVoice + V::kTicks, 2);
    call(func_800255A4, {kVoice});
    EXPECT_EQ(ctx.f0.fl, 0.0f);
    EXPECT_EQ(f32(kVoice + V::kVibrato), 7.0f);
    // Four ticks past the delay: 0.25 x 4 = 1, halved to 0.5, times depth 3 = 1.5.
    w16(kVoice + V::kTicks, 6);
    call(func_800255A4, {kVoice});
    EXPECT_EQ(ctx.f0.fl, 1.5f) << "depth x sine(speed x (ticks - delay))";
    EXPECT_EQ(f32(kVoice + V::kVibrato), 1.5f);
}

} // namespace

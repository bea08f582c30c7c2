// The sound driver's note streams: command routines (operands to voice
// fields), the note step with notes, rests, velocities and lengths, loops and
// jumps, the tempo of a sequence's voices, markers, and the player update
// that steps several notes per update and skips the rest of a voice's update
// once its stream ends. Synthesizer-voice operations are recorded.
#include <cstring>

#include "game_code/sound_driver.hpp"
#include "game_test_kit.hpp"

GAME_DECL(80024700);
GAME_DECL(800249F0);
GAME_DECL(80025BA0);
GAME_DECL(800235BC);
GAME_DECL(80026420);
GAME_DECL(80026450);
GAME_DECL(8002647C);
GAME_DECL(800265A4);
GAME_DECL(80026688);
GAME_DECL(8002669C);
GAME_DECL(800267B4);
GAME_DECL(800267F4);
GAME_DECL(80026910);
GAME_DECL(80026960);
GAME_DECL(80026974);
GAME_DECL(80026A64);
GAME_DECL(80026B64);
GAME_DECL(80026C80);
GAME_DECL(80026CD4);
GAME_DECL(800269F4);
GAME_DECL(80026990);
GAME_DECL(800269EC);

namespace {

using namespace game_test;
namespace sd = game_code::sound;
namespace V = game_code::sound::V;

constexpr uint32_t kVoices = 0x80240000;
constexpr uint32_t kSynth = 0x80250000;
constexpr uint32_t kTable = 0x80260000;
constexpr uint32_t kBank = 0x80261000;
constexpr uint32_t kStream = 0x80262000;
constexpr uint32_t kSeq = 0x80263000;

// Command bytes of the test's command table.
enum : uint8_t { kEnd = 0x80, kLoopStart, kLoopEnd, kVelocityOn, kJump, kMarker = 0xAB };

class SequenceTest : public GameCodeTest {
protected:
    void SetUp() override {
        GameCodeTest::SetUp();
        for (uint32_t op : {0x8002A620u, 0x8002A6C0u, 0x8002A750u, 0x8002A7E0u, 0x8002A890u, 0x8002A920u}) fake(op);
        load_section(game_code::Section::main_1050);
        w32(sd::kVoiceCount, 6);
        w32(sd::kVoices, kVoices);
        w32(sd::kSynthVoices, kSynth);
        w32(sd::kUpdatesPerSecond, 60);
        w32(sd::kUsPerUpdate, 16666);
        w32(sd::kQueueRead, 0);
        w32(sd::kQueueWrite, 0);
        w32(sd::kQueueSize, 64);
        w32(sd::kMarkerCallback, 0);
        const std::pair<uint8_t, uint32_t> table[] = {
            {kEnd, 0x80026400}, {kLoopStart, 0x800268A4}, {kLoopEnd, 0x800235BC},
            {kVelocityOn, 0x80026944}, {kJump, 0x800269F4}, {kMarker, 0x80026CD4}};
        // The table is indexed by the command byte less 0x80, one word per entry: kMarker, 0xAB,
        // lands in entry 0x2B at offset 0xAC.
        for (const auto& [b, routine] : table) w32(sd::kCommandTable + 4 * (b - 0x80u), routine);
        // One table entry, instrument map {0}, bank sound 0.
        w32(kTable + sd::Table::kPitches, kTable + 0x100);
        w32(kTable + sd::Table::kWaves, kTable + 0x200);
        w32(kTable + 0x200, 0x80270000);
        w32(kBank + sd::Bank::kInstruments, kBank + 0x100);
        w16(kBank + 0x100, 0);
        for (int i = 0; i < 6; ++i) call(func_80025BA0, {voice(i)});
        calls.clear();
    }
    static uint32_t voice(int i) { return kVoices + uint32_t(i) * V::kSize; }
    // Voice i plays `bytes` from the bank, its next note due now.
    uint32_t play(int i, std::initializer_list<uint8_t> bytes, uint32_t at = kStream) {
        // play does not reset the voice. Tempo, phase, velocity mode and loop depth carry over
        // from an earlier play in the same test, so a loop over cases has to set what it depends
        // on.
        const uint32_t v = voice(i);
        uint32_t p = at;
        for (uint8_t b : bytes) w8(p++, b);
        w32(v + V::kPosition, at);
        w32(v + V::kStreamStart, at);
        w32(v + V::kBank, kBank);
        w32(v + V::kTable, kTable);
        w32(v + V::kPlayId, 7);
        return v;
    }
    void update() { call(func_80024700, {sd::kPlayerNode}); }
    // The second argument numbers the voice among the ordinary ones, which start at voice 4, so
    // voice 4 passes 0. A direct step reads one note whether or not it is due.
    void step(uint32_t v, int i) { call(func_800249F0, {v, uint32_t(i - 4)}); }
};

TEST_F(SequenceTest, CommandOperandsSetVoiceFields) {
    const uint32_t v = voice(4), a = 0x80264000;
    struct Case {
        TranslatedFunc* routine;
        std::vector<uint8_t> operands;
        uint32_t consumed, field, width, value;
    };
    // The rows run in order on one voice and build on each other: the last two expect the stream
    // volume 90 left by the 80026B64 row, which shows that they skip their operands without
    // touching it. In two-byte numbers the first byte's low seven bits form the high byte: 0x81,
    // 0x05 gives 1 * 256 + 5 = 0x105.
    const Case cases[] = {
        {func_80026420, {0x81, 0x05}, 2, V::kProgram, 2, 0x105},  // two-byte variable-length number
        {func_80026420, {0x33}, 1, V::kProgram, 2, 0x33},
        {func_80026450, {6}, 1, V::kGlideTime, 1, 6},
        {func_80026688, {9}, 1, V::kReleaseLead, 2, 9},
        {func_8002669C, {0x01, 0x02}, 2, V::kGate, 2, 0x102},
        {func_800267B4, {0x82, 0x00}, 2, V::kFixedLength, 2, 0x200},
        {func_800267F4, {0xF4}, 1, V::kTranspose, 1, 0xF4},
        {func_80026910, {3, 4, 5}, 3, V::kTrillOff, 1, 5},
        {func_80026960, {77}, 1, V::kStoredVelocity, 1, 77},
        {func_80026974, {101}, 1, V::kStreamPan, 1, 50},
        {func_80026A64, {40}, 1, V::kSend, 1, 40},
        {func_80026B64, {90}, 1, V::kStreamVolume, 1, 90},
        {func_80026C80, {16}, 1, V::kSweepRate, 1, 16},
        {func_80026990, {1, 2}, 2, V::kStreamVolume, 1, 90},
        {func_800269EC, {1}, 1, V::kStreamVolume, 1, 90},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.operands.size(); ++i) w8(a + uint32_t(i), c.operands[i]);
        EXPECT_EQ(uint32_t(call(c.routine, {v, a})), a + c.consumed) << std::hex << c.field;
        const uint32_t got = c.width == 1 ? w8(v + c.field) : w16(v + c.field);
        EXPECT_EQ(got, c.value) << std::hex << c.field;
    }
    // The pan operand 101 was stored halved, as 50. A halved byte is at most 127, so 255 can match
    // no stream pan.
    EXPECT_EQ(w8(v + V::kSentPan), 255) << "a pan command makes the pan go out again";
    EXPECT_EQ(w8(v + V::kTrillInterval), 3);
    EXPECT_EQ(w8(v + V::kTrillOn), 4);
    EXPECT_EQ(w8(v + V::kCarriesVelocity), 0);

    // Envelope: seven bytes, scale K from game data (1.0 here); step 0 counts as 1.
    f64(0x8004AD30, 1.0);
    // The levels run 10, 100, 50 with the times 4, 5 and 8 between them: attack (100 - 10) / 4 =
    // 22.5, decay (50 - 100) / 5 = -10, release 1 / 8 = 0.125.
    const uint8_t env[7] = {0, 10, 4, 100, 5, 50, 8};
    for (uint32_t i = 0; i < 7; ++i) w8(a + i, env[i]);
    EXPECT_EQ(uint32_t(call(func_8002647C, {v, a})), a + 7);
    EXPECT_EQ(w8(v + V::kStepLength), 1);
    EXPECT_EQ(w32(v + V::kStepFactor), 1024u);
    EXPECT_EQ(w8(v + V::kStartLevel), 10);
    EXPECT_EQ(f32(v + V::kAttack), 22.5f);
    EXPECT_EQ(f32(v + V::kDecay), -10.0f);
    EXPECT_EQ(f32(v + V::kRelease), 0.125f);
}

TEST_F(SequenceTest, SeveralNotesDueInOneUpdateAreAllStepped) {
    const uint32_t v = play(4, {60, 1, 62, 1, 64, 1});
    // 512 units are 2 * 256. The notes at 0 and 256 are stepped, and the third, due at 512, waits
    // for a later update; hence a position four bytes in, two bytes per note.
    w16(v + V::kTempo, 512); // two ticks an update
    update();
    EXPECT_EQ(w32(v + V::kPosition), kStream + 4);
    EXPECT_EQ(w32(v + V::kNoteTime), 512u);
    EXPECT_FLOAT_EQ(f32(v + V::kNotePitch), 62.0f);
    EXPECT_EQ(w32(v + V::kNoteStart), 256u) << "the second note started at the first one's end";
}

TEST_F(SequenceTest, AStreamEndingMidUpdateSkipsTheRestOfThatVoicesUpdate) {
    const uint32_t v = play(4, {60, 1, kEnd});
    w16(v + V::kTempo, 512);
    // A fade step would count this down, so a 5 afterwards shows that the update left the voice as
    // soon as its stream ended.
    w32(v + V::kFade, 5);
    w32(v + V::kFadeLength, 5);
    update();
    EXPECT_EQ(w32(v + V::kPosition), 0u);
    EXPECT_EQ(w32(v + V::kFade), 5u) << "no fade step";
    EXPECT_EQ(w16(v + V::kTicks), 0) << "left as the note set it: the update's tick count would give 2";
    EXPECT_EQ(w32(v + V::kPlayId), 0u);
    EXPECT_EQ(calls_to(0x8002A920).size(), 1u) << "the sounding note was stopped";
    EXPECT_EQ(calls_to(0x8002A7E0).back().a1, 0u);
}

TEST_F(SequenceTest, RestStartsTheReleaseOnlyBeforeIt) {
    for (uint8_t phase : {1, 2, 3, 4, 5}) {
        const uint32_t v = play(4, {96, 4});
        w8(v + V::kPhase, phase);
        // Level 90 and clock 0x4400 differ from the odd values 11 and 0x9999, so the checks can
        // tell a release that copies level and clock from a rest that leaves an earlier release
        // alone.
        w8(v + V::kLevel, 90);
        w8(v + V::kReleaseFrom, 11);
        w32(v + V::kClock, 0x4400);
        w32(v + V::kReleaseTime, 0x9999);
        step(v, 4);
        const bool releases = phase <= 3;
        EXPECT_EQ(w8(v + V::kPhase), releases ? 4 : phase) << int(phase);
        EXPECT_EQ(w8(v + V::kReleaseFrom), releases ? 90 : 11) << int(phase);
        EXPECT_EQ(w32(v + V::kReleaseTime), releases ? 0x4400u : 0x9999u) << int(phase);
        EXPECT_EQ(w16(v + V::kNoteLength), 4);
        EXPECT_TRUE(calls_to(0x8002A890).empty()) << "a rest starts no wave";
    }
}

TEST_F(SequenceTest, AVelocityWithBitSevenSwitchesToTheStoredVelocity) {
    // With velocity bytes on, the stream reads as 60 at 100 for 1, then 61 at 0x85 for 1. Bit 7
    // makes 0x85 & 0x7F = 5 the stored velocity and turns the bytes off, so 62 is followed
    // directly by its length.
    const uint32_t v = play(4, {kVelocityOn, 60, 100, 1, 61, 0x85, 1, 62, 1});
    step(v, 4);
    EXPECT_EQ(w8(v + V::kVelocity), 100);
    EXPECT_EQ(w8(v + V::kCarriesVelocity), 1);
    step(v, 4);
    EXPECT_EQ(w8(v + V::kVelocity), 5);
    EXPECT_EQ(w8(v + V::kStoredVelocity), 5);
    EXPECT_EQ(w8(v + V::kCarriesVelocity), 0);
    step(v, 4);
    EXPECT_EQ(w8(v + V::kVelocity), 5) << "62 is read without a velocity byte";
    EXPECT_FLOAT_EQ(f32(v + V::kNotePitch), 62.0f);
}

TEST_F(SequenceTest, LoopCountsGiveTheirPasses) {
    struct Case {
        uint8_t count;
        int passes; // -1: still looping after 300 notes
    };
    // Count 0 is decremented to 255, which then means endless.
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{0, -1}, Case{255, -1}}) {
        // The note sits at offset 2, the loop end at 4 and the rest at 5, so position +7 means the
        // loop has been left. For count 2 the steps stop at +4, +4 and +7, which counts two
        // passes.
        const uint32_t v = play(4, {kLoopStart, c.count, 60, 1, kLoopEnd, 96, 1, kEnd});
        // An endless case leaves its loop open, and play does not clear the depth; without this
        // the next case would start one level deeper.
        w8(v + V::kLoopDepth, 0);
        int notes = 0;
        while (notes < 300) {
            step(v, 4);
            if (w32(v + V::kPosition) == kStream + 7 || w32(v + V::kPosition) == 0) break;
            ++notes;
        }
        EXPECT_EQ(notes == 300 ? -1 : notes, c.passes) << int(c.count);
        if (c.passes > 0) EXPECT_EQ(w8(v + V::kLoopDepth), 0) << "the loop closed";
    }
}

TEST_F(SequenceTest, JumpWithoutStreamsPointsThemAtTheirOffsets) {
    const uint32_t v = voice(4);
    w32(v + V::kStreamStart, 0x80265000);
    w32(v + V::kVolumeStart, 0);
    w32(v + V::kPitchStart, 0);
    // These are three big-endian offsets: 0x0010 for the notes, 0x0100 for volume, 0x0020 for
    // pitch. Each is added to its stream's start, and with a start of 0 the bare offset is stored.
    const uint8_t ops[6] = {0x00, 0x10, 0x01, 0x00, 0x00, 0x20};
    for (uint32_t i = 0; i < 6; ++i) w8(0x80264000 + i, ops[i]);
    EXPECT_EQ(uint32_t(call(func_800269F4, {v, 0x80264000})), 0x80265010u);
    EXPECT_EQ(w32(v + V::kVolumeStream), 0x100u);
    EXPECT_EQ(w32(v + V::kPitchStream), 0x20u);
    EXPECT_EQ(w16(v + V::kVolumeWait), 1);
    EXPECT_EQ(w16(v + V::kPitchWait), 1);
}

TEST_F(SequenceTest, TempoIsSharedByEveryVoiceOfTheSequenceRecord) {
    for (int i : {4, 5}) {
        w32(voice(i) + V::kSequence, kSeq);
        w32(voice(i) + V::kBank, 0);
    }
    // Operand 120 gives base tempo 409. A factor of 128 would leave it as it is, so 64 halves it:
    // 409 * 64 / 128 = 204.5, cut to 204.
    w16(voice(4) + V::kTempoFactor, 64); // the calling voice's factor applies to all
    w32(voice(3) + V::kSequence, kSeq + 0x100);
    w16(voice(3) + V::kTempo, 1);
    w8(0x80264000, 120);
    call(func_800265A4, {voice(4), 0x80264000});
    for (int i : {4, 5}) {
        EXPECT_EQ(w16(voice(i) + V::kBaseTempo), 409) << i;
        EXPECT_EQ(w16(voice(i) + V::kTempo), 204) << i;
    }
    EXPECT_EQ(w16(voice(3) + V::kTempo), 1) << "another sequence keeps its tempo";

    // A bank voice changes only its own tempo, without factor or base.
    w32(voice(2) + V::kBank, kBank);
    // The odd 3 shows that the base is not written. 240 gives 819, not 2 * 409 = 818, because the
    // fraction is cut after the scaling and not before.
    w16(voice(2) + V::kBaseTempo, 3);
    w8(0x80264000, 240);
    call(func_800265A4, {voice(2), 0x80264000});
    EXPECT_EQ(w16(voice(2) + V::kTempo), 819);
    EXPECT_EQ(w16(voice(2) + V::kBaseTempo), 3);
    EXPECT_EQ(w16(voice(4) + V::kTempo), 204);
}

TEST_F(SequenceTest, MarkersReachTheCallbackOnlyFromARunningMasterVoice) {
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    fake(0x80280000, [&](uint8_t*, zarnet_context* c) { seen.emplace_back(U32(c->r4), U32(c->r5)); });
    w32(sd::kMarkerCallback, 0x80280000);
    const uint8_t ops[3] = {9, 0x81, 0x00};
    for (uint32_t i = 0; i < 3; ++i) w8(0x80264000 + i, ops[i]);
    struct Case {
        uint32_t flags;
        bool called;
    };
    // Bit 1 of the flags marks the master voice and bit 0 a pause, so 2 is a running master, 3 a
    // paused one and 0 neither. The operands are skipped in the three cases alike, or the stream
    // would lose its place.
    for (const Case& c : {Case{2, true}, Case{3, false}, Case{0, false}}) {
        seen.clear();
        w32(voice(0) + V::kFlags, c.flags);
        w32(voice(0) + V::kPlayId, 31);
        EXPECT_EQ(uint32_t(call(func_80026CD4, {voice(0), 0x80264000})), 0x80264003u) << "a two-byte value skipped";
        EXPECT_EQ(seen.size(), c.called ? 1u : 0u) << c.flags;
        if (c.called) EXPECT_EQ(seen[0], std::make_pair(31u, 9u));
    }
}

} // namespace

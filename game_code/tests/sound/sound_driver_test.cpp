// The sound driver's voices and game-facing operations: start-up, voice
// reset, bank starts and voice stealing, sequence starts and the voice
// choice for their streams, starts at a marker, fades, counts, per-sound
// settings and queries, the command queue and the driver's random numbers.
#include <cmath>

#include "game_code/synth.hpp"
#include "sound_fixture.hpp"

namespace {

using namespace sound_test;

constexpr uint32_t kBank = 0x80110000;
constexpr uint32_t kOtherBank = 0x80111000;
// The five-sequence test places records at steps of 0x1000 from here, up to 0x80124000, so this
// range must stay clear of the tables from 0x80130000 on.
constexpr uint32_t kSeq = 0x80120000;
constexpr uint32_t kTableA = 0x80130000;
constexpr uint32_t kTableB = 0x80131000;

// ---- start-up ----------------------------------------------------------------------------

TEST_F(DriverTest, StartUpBuildsVoicesQueueAndPlayerAndGivesEveryOrdinaryVoiceASynthesizerVoice) {
    struct Setup {
        uint32_t voice;
        int16_t priority, bus;
        uint8_t unity;
    };
    std::vector<Setup> setups;
    // The settings are copied out of guest memory during the call. A recorded pointer alone would
    // show whatever the memory holds once start-up has returned.
    fake(kSynthVoiceOps, [&](uint8_t*, zarnet_context* c) {
        setups.push_back({U32(c->r4), int16_t(w16(U32(c->r5))), int16_t(w16(U32(c->r5) + 2)), w8(U32(c->r5) + 4)});
    });
    // Nonzero leftovers give the later zero checks their meaning: start-up has to clear these
    // words itself, or a second start would go on with the first one's tables, banks and callback.
    for (uint32_t word : {sd::kStartTable, sd::kCurrentTable, sd::kOneShotBank, sd::kDefaultBank, sd::kMarkerCallback}) {
        w32(word, 0x80119000); // left from an earlier start
    }
    // Four ordinary voices are asked for; the four reserved ones come on top, which gives the
    // voice count of 8.
    start(4, 100);
    const uint32_t used = v0();
    EXPECT_EQ(w32(au::kAltCartHandle), kAltHandle);
    EXPECT_EQ(w32(sd::kVoiceCount), 8u);
    EXPECT_EQ(w32(sd::kUpdatesPerSecond), 60u);
    EXPECT_EQ(w32(sd::kUsPerUpdate), 16666u);
    EXPECT_EQ(w32(au::kHeap), kHeapBase) << "the audio heap over the configured region";
    EXPECT_EQ(w32(au::kScheduler), 0x8004BE00u);
    // The heap holds the synthesizer voices, the driver voices, then the queue. 4 * 28 = 112 bytes
    // come first; a driver voice takes 316 bytes, so the ordinary ones begin 4 * 316 = 1264
    // further on, after the reserved four.
    EXPECT_EQ(w32(sd::kSynthVoices), kHeapBase);
    EXPECT_EQ(w32(sd::kVoices), kHeapBase + 112);
    EXPECT_EQ(w32(sd::kOrdinaryVoices), kHeapBase + 112 + 1264);
    EXPECT_EQ(w32(sd::kQueueSize), 100u);
    EXPECT_EQ(w32(sd::kQueueBuffer), kHeapBase + 112 + 8 * 316);
    for (uint32_t word : {sd::kStartTable, sd::kCurrentTable, sd::kOneShotBank, sd::kDefaultBank, sd::kMarkerCallback}) {
        EXPECT_EQ(w32(word), 0u) << std::hex << word;
    }
    EXPECT_EQ(w32(sd::kLastPreset), 2u);
    const auto manager = calls_to(0x80027BB0);
    ASSERT_EQ(manager.size(), 1u);
    EXPECT_EQ(manager[0].a0, kConfig);
    EXPECT_EQ(manager[0].a1, 60u);
    EXPECT_EQ(manager[0].a2, 2u);
    EXPECT_EQ(w16(sd::kBankVolume), 0x7FFF);
    EXPECT_EQ(w16(sd::kSequenceVolume), 0x7FFF);
    EXPECT_EQ(w32(sd::kNextPlayId), 1u);
    EXPECT_EQ(w32(sd::kRandomState), 0x12345678u);
    EXPECT_EQ(w32(sd::kPlayerNode + 0), 0u);
    EXPECT_EQ(w32(sd::kPlayerNode + 4), sd::kPlayerNode);
    EXPECT_EQ(w32(sd::kPlayerNode + 8), sd::kPlayerUpdate);
    ASSERT_EQ(calls_to(0x8002A3E0).size(), 1u);
    EXPECT_EQ(calls_to(0x8002A3E0)[0].a0, sd::kPlayerNode);
    ASSERT_EQ(setups.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(setups[k].voice, kHeapBase + 28 * k);
        EXPECT_EQ(setups[k].priority, 0x33);
        EXPECT_EQ(setups[k].bus, 0);
        EXPECT_EQ(setups[k].unity, 0);
    }
    for (int i = 0; i < 8; ++i) {
        // 0xFFFFFFFF stands for no fade; 0 would mean a fade that has run out, which releases the
        // voice at its next update.
        EXPECT_EQ(w32(voice(i) + V::kFade), 0xFFFFFFFFu) << i;
        EXPECT_EQ(w16(voice(i) + V::kTempo), 409) << i;
    }
    EXPECT_EQ(used, heap_next() - kHeapBase) << "v0: the audio heap space used";
}

TEST_F(DriverTest, UpdatesPerSecondFollowTheTvType) {
    // The derived columns are cut to integers: 1000000 / 60 gives 16666. The tempo is a step per
    // update, so it grows as updates get rarer: about 409.6 * 60 / 50 = 491.5 gives 491.
    const struct {
        uint32_t tv, ups, us;
        uint16_t tempo;
    } rows[] = {{0, 50, 20000, 491}, {1, 60, 16666, 409}, {2, 60, 16666, 409}};
    for (const auto& r : rows) {
        w32(game_code::boot::kTvType, r.tv);
        start();
        EXPECT_EQ(w32(sd::kUpdatesPerSecond), r.ups) << r.tv;
        EXPECT_EQ(w32(sd::kUsPerUpdate), r.us) << r.tv;
        EXPECT_EQ(w16(voice(5) + V::kBaseTempo), r.tempo) << r.tv;
    }
}

TEST_F(DriverTest, TheStartUpPreparesTheConfiguredTableAndBank) {
    // An entry count of 0 lets the table be prepared without wave or pitch data behind it; its top
    // flag bit, tested below as a negative number, then marks it prepared.
    w32(kTableA + sd::Table::kCount, 0);
    bank(kBank, {{0x40, 5}});
    start(4, 64, kTableA, 0x00100000, kBank);
    EXPECT_EQ(w32(sd::kCurrentTable), kTableA);
    EXPECT_LT(int32_t(w32(kTableA + sd::Table::kFlags)), 0);
    EXPECT_EQ(w32(sd::kDefaultBank), kBank);
    EXPECT_EQ(w32(kBank + sd::Bank::kFlags), 1u);
    EXPECT_EQ(w32(voice(4) + V::kTable), kTableA) << "voices were reset with the current table";

    // This second start also has to drop table A and the bank of the first one, so both words
    // return to 0.
    start(4, 64, kTableB, 0, 0); // no ROM base: the table is not prepared
    EXPECT_EQ(w32(sd::kCurrentTable), 0u);
    EXPECT_EQ(w32(sd::kDefaultBank), 0u);
}

// ---- voice reset ---------------------------------------------------------------------------

TEST_F(DriverTest, AVoiceResetKeepsOnlyTheSoundingByteAndWritesTheResetValues) {
    start();
    const uint32_t v = voice(5);
    for (uint32_t o = 0; o < V::kSize; ++o) w8(v + o, 0xA5);
    // This guard byte just past the 0x13C bytes of the voice catches a reset that writes too far.
    w8(v + 0x13C, 0x77); // the next voice's first byte
    w32(sd::kStartTable, 0);
    w32(sd::kCurrentTable, kTableB);
    call(func_80025BA0, {v});
    EXPECT_EQ(w8(v + V::kSounding), 0xA5);
    EXPECT_EQ(w8(v + 0x13C), 0x77);
    // A word packs several smaller fields, so one compare covers neighbours. 0x0199 is the tempo
    // 409 in a halfword, and the A5 in the word at 0xC8 is the sounding byte that the reset skips.
    const std::vector<std::pair<uint32_t, uint32_t>> words = {
        {0x00, 0}, {0x04, 0}, {0x10, 0xFFFFFFFF}, {0x28, game_code::float_to_bits(99.9f)}, {0x44, 0},
        {0x58, game_code::float_to_bits(1.0f)}, {0x5C, game_code::float_to_bits(1.0f / 255)},
        {0x60, game_code::float_to_bits(1.0f / 15)}, {0x6C, game_code::float_to_bits(0.03125f)},
        {0x7C, kTableB}, {0x98, 0x0080'0001}, {0x9C, 0x0199'0080}, {0xA0, 0xFFFF'0001}, {0xA4, 0x0001'0000},
        {0xA8, 0x0199'0000}, {0xAC, 0}, {0xB0, 0x0080'0000}, {0xB4, 0}, {0xB8, 0}, {0xBC, 0x7F40FF01}, {0xC0, 0x007F7F00},
        {0xC4, 0x000001FF}, {0xC8, 0x0FA50000}, {0xCC, 0xFF000000}, {0xD0, 0x0000007F}, {0x138, 0}};
    for (const auto& [offset, value] : words) {
        EXPECT_EQ(w32(v + offset), value) << "word +0x" << std::hex << offset;
    }
    w32(sd::kStartTable, kTableA);
    call(func_80025BA0, {v});
    EXPECT_EQ(w32(v + V::kTable), kTableA) << "the start's table comes first";
}

// ---- bank starts ------------------------------------------------------------------------------

// Ordinary voices 4-7. A row gives each its state: 'f' free, 'q' a sequence
// voice, or a bank voice's priority.
TEST_F(DriverTest, ABankSoundTakesAFreeVoiceElseOnlyAStrictlyLowerPriority) {
    constexpr int kFree = -1000, kSequence = -2000;
    const struct {
        const char* name;
        int32_t voices[4];
        int32_t priority;
        int taken; // -1: nothing starts
    } rows[] = {
        {"the first free voice", {5, kFree, kFree, 2}, 9, 5},
        {"the lowest priority below", {5, 3, 3, 7}, 4, 5},
        {"a later and lower one", {5, 3, 1, 2}, 4, 6},
        {"equal priority is not enough", {5, 5, 6, 5}, 5, -1},
        {"sequence voices are never taken", {kSequence, kSequence, kSequence, kSequence}, 100, -1},
        {"the bank's own priority", {8, 8, 8, 6}, -1, 7}, // sound 1 has priority 7
        {"negative priorities", {-3, -8, -5, kSequence}, -4, 5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        start();
        bank(kBank, {{0x40, 3}, {0x50, 7}});
        call(func_800243D0, {kBank});
        for (int k = 0; k < 4; ++k) {
            if (r.voices[k] == kSequence) busy(4 + k, 0, 0, kSeq);
            else if (r.voices[k] != kFree) busy(4 + k, kOtherBank, r.voices[k]);
        }
        const uint32_t id = uint32_t(call(func_80025F8C, {kBank, 1, 100, 20}, {uint32_t(r.priority)}));
        if (r.taken < 0) {
            EXPECT_EQ(id, 0u);
            EXPECT_EQ(w32(sd::kNextPlayId), 1u);
            for (int k = 0; k < 4; ++k) EXPECT_NE(w32(voice(4 + k) + V::kBank), kBank);
            continue;
        }
        EXPECT_EQ(id, 1u);
        EXPECT_EQ(voices_of(1), std::vector<int>{r.taken});
        const uint32_t v = voice(r.taken);
        EXPECT_EQ(w16(v + V::kSound), 1);
        EXPECT_EQ(w32(v + V::kBank), kBank);
        EXPECT_EQ(w16(v + V::kVolume), 100);
        EXPECT_EQ(w16(v + V::kPan), 20);
        EXPECT_EQ(int32_t(w32(v + V::kPriority)), r.priority == -1 ? 7 : r.priority);
        EXPECT_EQ(w32(v + V::kPosition), kBank + 0x50);
        EXPECT_EQ(w32(v + V::kStreamStart), kBank + 0x50);
        EXPECT_EQ(w32(v + V::kFlags), 0u) << "plays from the next update";
        EXPECT_EQ(w32(v + V::kFade), 0xFFFFFFFFu) << "the voice was reset";
        EXPECT_EQ(w32(sd::kNextPlayId), 2u);
    }
}

TEST_F(DriverTest, ABankStartUsesTheOneShotBankOnceEvenWhenItFails) {
    start(1);
    bank(kBank, {{0x40, 3}});
    bank(kOtherBank, {{0x60, 9}});
    call(func_800243D0, {kBank});
    call(func_800243D0, {kOtherBank});
    EXPECT_EQ(w32(sd::kDefaultBank), kBank);
    // Priority 50 is out of reach for the one-shot bank's sound 0 with 9 as well as for the
    // default bank's with 3.
    busy(4, kBank, 50); // the only ordinary voice, out of reach
    call(func_80024468, {kOtherBank});
    // The start table is set too, since it has the same life of one start as the one-shot bank and
    // must go even when that start fails.
    w32(sd::kStartTable, kTableA);
    EXPECT_EQ(call(func_80023BC4, {0}), 0);
    EXPECT_EQ(w32(sd::kOneShotBank), 0u) << "consumed by the failed start";
    EXPECT_EQ(w32(sd::kStartTable), 0u);
    busy(4, kBank, 1);
    EXPECT_EQ(call(func_80023BC4, {0}), 1) << "the default bank's sound 0 (priority 3) takes it";
    EXPECT_EQ(w32(voice(4) + V::kBank), kBank);
    EXPECT_EQ(w16(voice(4) + V::kVolume), 128);
    EXPECT_EQ(w16(voice(4) + V::kPan), 128);
    EXPECT_EQ(w32(voice(4) + V::kPriority), 3u);

    // With the default bank gone and no one-shot bank left, the start has nowhere to look and
    // returns 0; the start table has to be cleared on this way out as well.
    call(func_8002445C, {0});
    w32(sd::kStartTable, kTableA);
    EXPECT_EQ(call(func_80023C44, {0, 1, 2, 0}, {0xFFFFFFFF}), 0) << "no bank at all";
    EXPECT_EQ(w32(sd::kStartTable), 0u);
}

// While a bank sound starts, the table in force is the one set before (or
// else the bank's); a voice's table is its bank's when the bank has one.
TEST_F(DriverTest, TheStartTableServesOneStart) {
    start();
    bank(kBank, {{0x40, 3}});
    call(func_800243D0, {kBank});
    w32(sd::kCurrentTable, kTableB);
    w32(kTableA + sd::Table::kFlags, 0x80000000);
    EXPECT_EQ(uint32_t(call(func_80024244, {kTableA})), kTableA);
    EXPECT_EQ(call(func_80023C44, {0, 90, 64, 0}, {0xFFFFFFFF}), 1);
    EXPECT_EQ(w32(voice(4) + V::kTable), kTableA);
    EXPECT_EQ(w32(sd::kStartTable), 0u);
    EXPECT_EQ(call(func_80023C44, {0, 90, 64, 0}, {0xFFFFFFFF}), 2);
    EXPECT_EQ(w32(voice(5) + V::kTable), kTableB) << "the bank has no table: the current one";
    call(func_80024480, {kBank, kTableA});
    EXPECT_EQ(uint32_t(call(func_80024488, {kBank})), kTableA);
    EXPECT_EQ(call(func_80023C44, {0, 90, 64, 0}, {0xFFFFFFFF}), 3);
    EXPECT_EQ(w32(voice(6) + V::kTable), kTableA) << "the bank's table";
}

TEST_F(DriverTest, TheRestartFlagStartsAPlayingSoundAgainOnItsVoiceUnderANewId) {
    start();
    bank(kBank, {{0x40, 3}, {0x50, 4}});
    call(func_800243D0, {kBank});
    // The fourth argument is the restart flag. Sound 1 lands on voice 4 and sound 0 on voice 5:
    // the second start has the flag too but finds no voice with its own sound, so it takes a new
    // one.
    EXPECT_EQ(call(func_80023C44, {1, 100, 30, 1}, {0xFFFFFFFF}), 1) << "nothing to restart: a new voice";
    EXPECT_EQ(call(func_80023C44, {0, 100, 30, 1}, {0xFFFFFFFF}), 2);
    const uint32_t v = voice(4);
    w8(v + V::kVelocity, 99);
    w32(v + V::kPosition, kBank + 0x47); // mid-stream
    EXPECT_EQ(call(func_80023C44, {1, 70, 40, 1}, {12}), 3);
    EXPECT_EQ(voices_of(3), std::vector<int>{4});
    EXPECT_TRUE(voices_of(1).empty());
    EXPECT_EQ(w8(v + V::kVelocity), 0) << "reset";
    EXPECT_EQ(w32(v + V::kPosition), kBank + 0x50);
    EXPECT_EQ(w16(v + V::kVolume), 70);
    EXPECT_EQ(w16(v + V::kPan), 40);
    EXPECT_EQ(w32(v + V::kPriority), 12u);
    EXPECT_EQ(call(func_80023C44, {1, 70, 40, 1}, {0xFFFFFFFF}), 4);
    EXPECT_EQ(w32(v + V::kPriority), 4u) << "-1 takes the bank's priority";
    EXPECT_EQ(call(func_80023C44, {1, 70, 40, 0}, {0xFFFFFFFF}), 5) << "without the flag: another voice";
    EXPECT_EQ(voices_of(5), std::vector<int>{6});

    // Sound 1 of another bank on voice 4: only the start bank's own counts.
    for (int k : {4, 6}) w32(voice(k) + V::kBank, kOtherBank);
    EXPECT_EQ(call(func_80023C44, {1, 70, 40, 1}, {0xFFFFFFFF}), 6);
    EXPECT_EQ(voices_of(6), std::vector<int>{7});
    EXPECT_EQ(voices_of(4), std::vector<int>{4}) << "the other bank's voice plays on";
}

// ---- sequences ----------------------------------------------------------------------------

TEST_F(DriverTest, ASequenceStartsPausedOnItsVoicesAndPostsItsResume) {
    start();
    // Track 1 has note offset 0 and gets no voice; tracks 0 and 2 therefore sit next to each other
    // on voices 4 and 5.
    sequence(kSeq, {0x100, 0, 0x120}, {0x140, 0, 0}, {0, 0, 0x160});
    EXPECT_EQ(call(func_80023944, {kSeq}), 1);
    EXPECT_EQ(voices_of(1), (std::vector<int>{0, 4, 5}));
    const uint32_t master = voice(0);
    // 3 is the master bit 2 plus the pause bit 1; the track voices carry the pause bit alone. The
    // play stays silent until the queued resume clears that bit on its voices, so the streams
    // begin together.
    EXPECT_EQ(w32(master + V::kFlags), 3u);
    EXPECT_EQ(w32(master + V::kSequence), kSeq);
    EXPECT_EQ(w32(master + V::kPosition), kSeq + 0x200);
    EXPECT_EQ(w32(master + V::kStreamStart), kSeq + 0x200);
    EXPECT_EQ(w8(master + V::kCarriesVelocity), 1);
    const uint32_t t0 = voice(4), t2 = voice(5);
    EXPECT_EQ(w32(t0 + V::kFlags), 1u);
    EXPECT_EQ(w32(t0 + V::kPosition), kSeq + 0x100);
    EXPECT_EQ(w32(t0 + V::kVolumeStream), kSeq + 0x140);
    EXPECT_EQ(w32(t0 + V::kVolumeStart), kSeq + 0x140);
    // A zero offset has to stay 0 and not become the record's own address, because 0 is how a
    // voice shows that it has no such stream.
    EXPECT_EQ(w32(t0 + V::kPitchStream), 0u);
    EXPECT_EQ(w32(t2 + V::kPosition), kSeq + 0x120);
    EXPECT_EQ(w32(t2 + V::kVolumeStream), 0u);
    EXPECT_EQ(w32(t2 + V::kPitchStream), kSeq + 0x160);
    EXPECT_EQ(w32(t2 + V::kPitchStart), kSeq + 0x160);
    EXPECT_EQ(w8(t2 + V::kCarriesVelocity), 1);
    // The resume waits in the queue.
    EXPECT_EQ(w32(sd::kQueueWrite), 1u);
    const uint32_t entry = w32(sd::kQueueBuffer);
    EXPECT_EQ(w8(entry), sd::kResume);
    EXPECT_EQ(w32(entry + 4), 1u);

    // The first play turned the record's offsets into addresses in place. Adding the base a second
    // time would send voice 6 far outside the record.
    EXPECT_EQ(call(func_80023944, {kSeq}), 2) << "a second play of the prepared record";
    EXPECT_EQ(voices_of(2), (std::vector<int>{1, 6, 7}));
    EXPECT_EQ(w32(voice(6) + V::kPosition), kSeq + 0x100) << "not relocated twice";
}

// Voices for streams of sequence S (index 0 its master voice): by the first
// rule that applies.
TEST_F(DriverTest, TheVoiceOfASequenceStreamFollowsTheRules) {
    constexpr uint32_t kS = kSeq, kOther = 0x80121000;
    struct State {
        char kind; // 'f' free, 'b' bank voice, 's' of S, 'o' of another sequence
        int32_t priority = 0;
        uint32_t stream = 0;
    };
    // Track -1 asks for the master's voice. Tracks pass over the reserved voices 0 to 3 even when
    // these are free, as row three shows. The last rule is track modulo 4, plus 4: track 5 gives 1
    // + 4 = 5, and -1 keeps its sign, giving -1 + 4 = 3.
    const struct {
        const char* name;
        std::vector<State> voices; // voices 0-7
        int32_t track;
        int32_t chosen;
    } rows[] = {
        {"master: a free reserved voice", {{'s'}, {'s'}, {'f'}, {'s'}, {'s'}, {'f'}, {'s'}, {'s'}}, -1, 2},
        {"master: a free ordinary voice", {{'s'}, {'o'}, {'s'}, {'o'}, {'s'}, {'s'}, {'f'}, {'f'}}, -1, 6},
        {"track: a free ordinary voice", {{'f'}, {'f'}, {'f'}, {'f'}, {'b', 3}, {'f'}, {'f'}, {'f'}}, 0, 5},
        {"the lowest bank voice, the last among equals",
         {{'s'}, {'s'}, {'s'}, {'s'}, {'b', 3}, {'b', 1}, {'b', 1}, {'s'}},
         1,
         6},
        {"bank voices before other sequences", {{'s'}, {'s'}, {'s'}, {'s'}, {'o'}, {'b', 9}, {'o'}, {'s'}}, 0, 5},
        {"another sequence's voice", {{'s'}, {'s'}, {'s'}, {'s'}, {'s'}, {'s'}, {'o'}, {'o'}}, 0, 6},
        {"the voice playing the same track",
         {{'s'}, {'s'}, {'s'}, {'s'}, {'s', 0, 0x100}, {'s', 0, 0x120}, {'s', 0, 0x140}, {'s', 0, 0x160}},
         2,
         6},
        {"track modulo the ordinary voices", {{'s'}, {'s'}, {'s'}, {'s'}, {'s'}, {'s'}, {'s'}, {'s'}}, 5, 5},
        {"the master lands on voice 3", {{'s'}, {'s'}, {'s'}, {'s'}, {'s'}, {'s'}, {'s'}, {'s'}}, -1, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        start();
        sequence(kS, {0x100, 0x120, 0x140, 0x160, 0x180, 0x1A0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0});
        // The choice is called directly, without the start that would prepare the record, so the
        // address list is built by hand: entry 2 is kS + 0x140, which the same-track row finds on
        // voice 6.
        w32(kS + sd::Seq::kNoteStreams, kS + 0x40); // as prepared
        for (int i = 0; i < 8; ++i) w32(kS + 0x40 + 4 * uint32_t(i), kS + 0x100 + 0x20 * uint32_t(i));
        for (int i = 0; i < 8; ++i) {
            const State& s = r.voices[size_t(i)];
            // A state without a stream gets an address outside the record that differs from voice
            // to voice, so it cannot match a track by accident.
            const uint32_t stream = s.stream != 0 ? kS + s.stream : 0x80400000 + 0x10 * uint32_t(i);
            if (s.kind == 'b') busy(i, kBank, s.priority, 0, stream);
            if (s.kind == 's') busy(i, 0, 0, kS, stream);
            if (s.kind == 'o') busy(i, 0, 0, kOther, stream);
        }
        EXPECT_EQ(call(func_80025CDC, {kS, uint32_t(r.track)}), r.chosen);
    }
}

// Four sequences fill the reserved voices and, with one track each, the four
// ordinary voices; the fifth takes ordinary voices of other sequences.
TEST_F(DriverTest, AFifthSequenceTakesOrdinaryVoicesFromTheOthers) {
    start();
    for (uint32_t k = 0; k < 5; ++k) {
        sequence(kSeq + 0x1000 * k, {0x100}, {0}, {0});
        // The fifth master finds no free voice and takes voice 4 from play id 1. Its track must
        // pass over voice 4, now the play's own, and takes voice 5 from play id 2, which leaves
        // those two plays with their masters alone.
        EXPECT_EQ(call(func_80023944, {kSeq + 0x1000 * k}), int32_t(k + 1));
    }
    for (uint32_t k = 0; k < 4; ++k) {
        const std::vector<int> expected = k == 0   ? std::vector<int>{0}
                                          : k == 1 ? std::vector<int>{1}
                                                   : std::vector<int>{int(k), int(4 + k)};
        EXPECT_EQ(voices_of(k + 1), expected) << "sequence " << k;
    }
    EXPECT_EQ(voices_of(5), (std::vector<int>{4, 5}));
    EXPECT_EQ(w32(voice(4) + V::kFlags), 3u) << "the fifth master";
    EXPECT_EQ(w32(voice(5) + V::kPosition), kSeq + 0x4000 + 0x100);
}

// No ordinary voice at all: the choice's division by zero gives the
// console's remainder instead of a trap.
TEST_F(DriverTest, WithoutOrdinaryVoicesTheLastRuleDividesWithoutATrap) {
    start(0);
    EXPECT_EQ(w32(sd::kVoiceCount), 4u);
    sequence(kSeq, {0x100, 0x120, 0x140}, {0, 0, 0}, {0, 0, 0});
    w32(kSeq + sd::Seq::kNoteStreams, kSeq + 0x40); // as prepared
    // The four voices belong to the sequence itself, so the earlier rules find nothing and the
    // division is reached. Its remainder is the dividend: -1 + 4 = 3 and 2 + 4 = 6.
    for (int i = 0; i < 4; ++i) busy(i, 0, 0, kSeq);
    EXPECT_EQ(call(func_80025CDC, {kSeq, 0xFFFFFFFF}), 3);
    EXPECT_EQ(call(func_80025CDC, {kSeq, 2}), 6);
}

// The streams of the play run forward without sounding to the marker; its
// value sets the voice clock back. A stream without the marker runs to its
// end.
TEST_F(DriverTest, AStartAtAMarkerRunsEveryStreamToIt) {
    constexpr uint32_t kSkip = 0x80600000, kEnd = 0x80600010, kMarker = 0x80600020;
    constexpr uint8_t kM = 7;
    start();
    // The whole table is filled before three entries get a routine. The index is the byte less
    // 0x80: 0x81 is entry 1, 0xAB entry 0x2B and 0xFF entry 0x7F.
    for (uint32_t b = 0; b < 128; ++b) w32(sd::kCommandTable + 4 * b, 0x80600100); // unused
    w32(sd::kCommandTable + 4 * 0x01, kSkip);   // 0x81 x: one operand
    w32(sd::kCommandTable + 4 * 0x7F, kEnd);    // 0xFF: end of stream
    w32(sd::kCommandTable + 4 * 0x2B, kMarker); // 0xAB m v: the marker command
    // A command routine gets the position after the command byte in r5 and returns the next one in
    // r2. Returning 0 ends the stream, and returning too little would make operands read as notes.
    fake(kSkip, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r5) + 1); });
    fake(kEnd, [](uint8_t*, zarnet_context* c) { c->r2 = 0; });
    fake(kMarker, [](uint8_t*, zarnet_context* c) { c->r2 = guest(U32(c->r5) + 2); });
    fake(0x80025608);
    fake(0x800256CC);
    const std::vector<uint8_t> master = {
        0x81, 0x99,            // a command
        60,   0x95, 0x10,      // note, velocity with bit 7 (stored: 0x15), length 16
        62,   0x81, 0x00,      // no velocity byte any more; a two-byte length: 0x100
        0xAB, 3,    1,         // another marker: carried out
        64,   4,               // length 4
        0xAB, kM,   0x80, 0x08 // the marker, value 8 (two bytes)
    };
    const std::vector<uint8_t> track = {62, 0x40, 9, 0xFF}; // no marker: runs to its end
    for (size_t i = 0; i < master.size(); ++i) w8(kSeq + 0x200 + uint32_t(i), master[i]);
    for (size_t i = 0; i < track.size(); ++i) w8(kSeq + 0x100 + uint32_t(i), track[i]);
    sequence(kSeq, {0x100}, {0x300}, {0});
    EXPECT_EQ(call(func_80023974, {kSeq, kM}), 1);

    const uint32_t m = voice(0);
    // Lengths count ticks and the clock counts 256 to the tick: 276 * 256. The marker's value 8
    // puts the clock back to tick 268, so 8 ticks remain before the note behind the marker.
    const uint32_t clock = (16 + 0x100 + 4) * 256;
    EXPECT_EQ(w32(m + V::kNoteTime), clock) << "the next note: where the marker stands";
    EXPECT_EQ(w32(m + V::kClock), clock - 8 * 256);
    EXPECT_EQ(w32(m + V::kNoteStart), clock - 8 * 256);
    EXPECT_EQ(w16(m + V::kNoteLength), 8);
    EXPECT_EQ(w16(m + V::kTicks), 0);
    EXPECT_EQ(w32(m + V::kPosition), kSeq + 0x200 + uint32_t(master.size()));
    // The first note's 0x95 has bit 7 set, so 0x95 & 0x7F = 0x15 is stored and the later notes
    // bring no velocity byte.
    EXPECT_EQ(w8(m + V::kStoredVelocity), 0x15);
    EXPECT_EQ(w8(m + V::kCarriesVelocity), 0);
    EXPECT_EQ(w8(m + V::kVelocity), 0x15);
    EXPECT_EQ(calls_to(kSkip).size(), 1u);
    EXPECT_EQ(calls_to(kMarker).size(), 1u);
    // The one recorded marker call has its operand at offset 9, the marker numbered 3. The marker
    // being looked for is handled by the run itself and does not reach the routine.
    EXPECT_EQ(calls_to(kMarker)[0].a1, kSeq + 0x200 + 9);

    const uint32_t t = voice(4);
    EXPECT_EQ(w32(t + V::kPosition), 0u) << "ran to its end";
    // The clock stands after the track's single note of 9 ticks. Its 0x40 is read as a velocity
    // because a started voice begins with velocity bytes on.
    EXPECT_EQ(w32(t + V::kClock), 9u * 256);
    EXPECT_EQ(w32(t + V::kNoteTime), 9u * 256);
    EXPECT_EQ(w8(t + V::kVelocity), 0x40);
    const auto volume = calls_to(0x80025608);
    ASSERT_EQ(volume.size(), 1u) << "only the track has a volume stream";
    EXPECT_EQ(volume[0].a0, t);
    EXPECT_TRUE(calls_to(0x800256CC).empty());
    EXPECT_EQ(w32(sd::kQueueWrite), 1u) << "one resume";
}

// With a fixed note length, the read-one-length flag makes exactly one note
// read its length from the stream.
TEST_F(DriverTest, AFixedLengthAppliesToEveryNoteButTheOneThatReadsItsLength) {
    start();
    // The stream reads as 60 at 5 for 0x20, 61 at 6, 62 at 7, then marker 1 with value 2. The
    // later notes have no length byte and take the fixed 3, so the marker stands at 32 + 3 + 3 =
    // 38 ticks and the clock at 36.
    const std::vector<uint8_t> master = {60, 5, 0x20, 61, 6, 62, 7, 0xAB, 1, 2};
    for (size_t i = 0; i < master.size(); ++i) w8(kSeq + 0x200 + uint32_t(i), master[i]);
    sequence(kSeq, {}, {}, {});
    const uint32_t m = voice(0);
    // The start resets the master voice, so fields set beforehand would be lost. The fake runs the
    // real reset and sets them right after; it compares r4 after that call and thus relies on the
    // reset leaving r4 alone.
    fake(0x80025BA0, [this, m](uint8_t* r, zarnet_context* c) {
        func_80025BA0(r, c);
        if (U32(c->r4) == m) {
            w16(m + V::kFixedLength, 3);
            w8(m + V::kReadLength, 1);
        }
    });
    EXPECT_EQ(call(func_80023974, {kSeq, 1}), 1);
    EXPECT_EQ(w32(m + V::kNoteTime), (0x20u + 3 + 3) * 256);
    EXPECT_EQ(w32(m + V::kClock), (0x20u + 3 + 3 - 2) * 256);
    EXPECT_EQ(w8(m + V::kReadLength), 0);
    EXPECT_EQ(w8(m + V::kVelocity), 7);
    EXPECT_EQ(w16(m + V::kNoteLength), 2);
}

// ---- fades, counts and settings -------------------------------------------------------------

TEST_F(DriverTest, FadesByClassAndById) {
    start();
    busy(0, 0, 0, kSeq, 0x80400000, 7);      // a sequence master
    busy(4, kBank, 1, 0, 0x80400000, 8);     // a bank voice
    busy(5, kBank, 1, 0, 0x80400000, 8);     // paused bank voice
    w32(voice(5) + V::kFlags, 1);
    busy(6, 0, 0, kSeq, 0x80400000, 7);      // fading already
    w32(voice(6) + V::kFade, 9);
    w32(voice(6) + V::kFadeLength, 20);
    busy(7, 0, 0, kSeq, 0, 7);               // a sequence voice whose stream has ended

    // Bit 0 of the mask selects bank voices and bit 1 sequence voices. A length of 0 is stored as
    // a countdown of 0 with length 1.
    call(func_80023D5C, {1, 0});
    EXPECT_EQ(w32(voice(4) + V::kFade), 0u) << "length 0: released at the next update";
    EXPECT_EQ(w32(voice(4) + V::kFadeLength), 1u);
    EXPECT_EQ(w32(voice(5) + V::kFlags), 0u) << "unpaused";
    EXPECT_EQ(w32(voice(5) + V::kFade), 0u);
    EXPECT_EQ(w32(voice(5) + V::kFadeLength), 1u);
    EXPECT_EQ(w32(voice(0) + V::kFade), 0xFFFFFFFFu) << "class 2 not selected";

    call(func_80023D5C, {2, 30});
    EXPECT_EQ(w32(voice(0) + V::kFade), 30u);
    EXPECT_EQ(w32(voice(0) + V::kFadeLength), 30u);
    EXPECT_EQ(w32(voice(6) + V::kFade), 9u) << "a second fade keeps the countdown";
    EXPECT_EQ(w32(voice(6) + V::kFadeLength), 20u);
    EXPECT_EQ(w32(voice(7) + V::kFade), 0xFFFFFFFFu) << "inactive voices are not faded by class";

    // Voice 0 has its fade taken back so that it can start one again; voice 6, still at 9, is left
    // out of the returned count.
    w32(voice(0) + V::kFade, 0xFFFFFFFF);
    EXPECT_EQ(call(func_80023EA8, {7, 12}), 2) << "voice 6 fades already; the ended voice 7 fades by id";
    EXPECT_EQ(w32(voice(0) + V::kFade), 12u);
    EXPECT_EQ(w32(voice(7) + V::kFade), 12u);
    EXPECT_EQ(w32(voice(6) + V::kFade), 9u);
    w32(voice(0) + V::kFlags, 3); // a paused master
    w32(voice(0) + V::kFade, 0xFFFFFFFF);
    EXPECT_EQ(call(func_80023EA8, {7, 50}), 1);
    EXPECT_EQ(w32(voice(0) + V::kFlags), 2u);
    EXPECT_EQ(w32(voice(0) + V::kFade), 0u) << "a paused voice is released whatever the length";
    // A voice whose stream has ended can carry play id 0, so id 0 has to be refused and not
    // matched against idle voices.
    EXPECT_EQ(call(func_80023EA8, {0, 5}), 0);
    EXPECT_EQ(call(func_80023EA8, {99, 5}), 0);
}

TEST_F(DriverTest, CountsByClassAndById) {
    start();
    busy(0, 0, 0, kSeq, 0x80400000, 7);
    busy(4, kBank, 1, 0, 0x80400000, 8);
    busy(5, kBank, 1, 0, 0x80400000, 9);
    busy(6, 0, 0, kSeq, 0x80400000, 7);
    busy(7, kBank, 0, 0, 0, 9); // ended: id kept, stream 0
    const struct {
        uint32_t mask;
        int32_t count;
    } classes[] = {{0, 0}, {1, 2}, {2, 2}, {3, 4}};
    // By class a voice counts while it has a stream, so voice 7 is left out of mask 1; by id it
    // counts as long as it keeps the id.
    for (const auto& c : classes) EXPECT_EQ(call(func_80023E28, {c.mask}), c.count) << c.mask;
    EXPECT_EQ(call(func_80023F5C, {7}), 2);
    EXPECT_EQ(call(func_80023F5C, {9}), 2) << "by id, active or not";
    EXPECT_EQ(call(func_80023F5C, {0}), 0);
    EXPECT_EQ(call(func_80023F5C, {5}), 0);
}

TEST_F(DriverTest, SettingsOfAPlayIdWriteItsVoicesAndClampTempoAndSendFloor) {
    start();
    busy(4, kBank, 1, 0, 0x80400000, 3);
    busy(6, kBank, 1, 0, 0x80400000, 3);
    busy(5, kBank, 1, 0, 0x80400000, 4);
    EXPECT_EQ(call(func_80023FB4, {3, 0x1234}), 2);
    EXPECT_EQ(w16(voice(4) + V::kVolume), 0x1234);
    EXPECT_EQ(w16(voice(6) + V::kVolume), 0x1234);
    EXPECT_EQ(w16(voice(5) + V::kVolume), 128);

    w8(voice(4) + V::kSentPan, 30);
    EXPECT_EQ(call(func_80024014, {3, 200}), 2);
    EXPECT_EQ(w16(voice(4) + V::kPan), 200);
    EXPECT_EQ(w8(voice(4) + V::kSentPan), 255);

    // The voice's own offset at 0x90 is added to the argument: 1.5 + 0.25 = 1.75. The float is
    // handed over as its bit pattern because the argument list takes integers.
    f32(voice(4) + 0x90, 0.25f);
    EXPECT_EQ(call(func_80024084, {3, game_code::float_to_bits(1.5f)}), 2);
    EXPECT_EQ(f32(voice(4) + V::kPitchOffset), 1.75f);
    EXPECT_EQ(f32(voice(6) + V::kPitchOffset), 1.5f);

    // The factor is held to 1 to 256 before use. The tempo is 409 * factor / 128, cut: 409 / 128 =
    // 3.2 gives 3, and 409 * 256 / 128 = 818. A factor of 0 would give tempo 0 and a clock that
    // stands still.
    const struct {
        int32_t asked;
        uint16_t factor, tempo;
    } tempos[] = {{0, 1, 3}, {-5, 1, 3}, {1, 1, 3}, {128, 128, 409}, {256, 256, 818}, {257, 256, 818}};
    for (const auto& t : tempos) {
        EXPECT_EQ(call(func_800240F4, {3, uint32_t(t.asked)}), 2);
        EXPECT_EQ(w16(voice(4) + V::kTempoFactor), t.factor) << t.asked;
        EXPECT_EQ(w16(voice(4) + V::kTempo), t.tempo) << t.asked;
    }
    const struct {
        int32_t asked;
        uint8_t floor;
    } floors[] = {{-1, 0}, {0, 0}, {127, 127}, {128, 127}, {1000, 127}};
    for (const auto& f : floors) {
        w8(voice(4) + V::kSentSend, 3);
        EXPECT_EQ(call(func_80024180, {3, uint32_t(f.asked)}), 2);
        EXPECT_EQ(w8(voice(4) + V::kSendFloor), f.floor) << f.asked;
        EXPECT_EQ(w8(voice(4) + V::kSentSend), 255);
    }
    EXPECT_EQ(call(func_80023FB4, {77, 1}), 0);
}

TEST_F(DriverTest, QueriesAnswerFromTheFirstVoiceOfAPlayId) {
    start();
    bank(kBank, {{0x40, 3}});
    call(func_800243D0, {kBank});
    sequence(kSeq, {0x100}, {0}, {0});
    call(func_80026134, {kSeq}); // id 1: voices 0 and 4
    busy(5, kBank, 1, 0, 0x80400000, 2);
    w32(voice(5) + V::kTable, kTableB);
    // Voice 4 shares id 1 but does not get table A, so the answer kTableA shows that the
    // lowest-numbered voice is asked.
    w32(voice(0) + V::kTable, kTableA);
    const struct {
        TranslatedFunc* f;
        uint32_t id, expected;
    } rows[] = {
        {func_8002429C, 1, kTableA},          {func_8002429C, 2, kTableB},
        {func_8002449C, 1, 0x5E900008},       {func_8002449C, 2, 0xBA4C0008},
        {func_80024500, 1, kSeq + 0x180},     {func_80024500, 2, kBank + 0x10},
        {func_8002429C, 0, 0},                {func_8002449C, 0, 0},
        {func_80024500, 0, 0},                {func_8002449C, 3, 0},
    };
    for (const auto& r : rows) EXPECT_EQ(uint32_t(call(r.f, {r.id})), r.expected) << "id " << r.id;
}

TEST_F(DriverTest, MasterVolumesAndSmallAccessors) {
    start();
    call(func_80023918, {1, 0x100});
    EXPECT_EQ(w16(sd::kBankVolume), 0x100);
    EXPECT_EQ(w16(sd::kSequenceVolume), 0x7FFF);
    call(func_80023918, {2, 0x10200});
    EXPECT_EQ(w16(sd::kSequenceVolume), 0x200);
    call(func_80023918, {0, 5});
    EXPECT_EQ(w16(sd::kBankVolume), 0x100);

    bank(kBank, {{0x40, 3}});
    EXPECT_EQ(uint32_t(call(func_80024454, {kBank})), 0xBA4C0004u);
    call(func_8002445C, {kBank});
    EXPECT_EQ(uint32_t(call(func_80024474, {})), kBank);
    call(func_80024468, {kOtherBank});
    EXPECT_EQ(w32(sd::kOneShotBank), kOtherBank);
    call(func_80024490, {0x80160000});
    EXPECT_EQ(w32(au::kRoutineTable), 0x80160000u);
    call(func_80024578, {0x80170000});
    EXPECT_EQ(w32(sd::kMarkerCallback), 0x80170000u);
    call(func_800263F4, {1});
    EXPECT_EQ(w32(sd::kMonoSwitch), 1u);
}

// ---- the command queue ------------------------------------------------------------------------

TEST_F(DriverTest, TheQueueSizeIsClampedTo64To1024) {
    const struct {
        int32_t asked, size;
    } rows[] = {{-5, 64}, {0, 64}, {63, 64}, {64, 64}, {500, 500}, {1024, 1024}, {1025, 1024}, {0x7FFFFFFF, 1024}};
    for (const auto& r : rows) {
        audio_heap();
        const uint32_t before = heap_next();
        // The size is compared as a signed number: -5 goes up to 64 and does not turn into a huge
        // unsigned size cut to 1024.
        call(func_80024584, {uint32_t(r.asked)});
        EXPECT_EQ(int32_t(w32(sd::kQueueSize)), r.size) << r.asked;
        EXPECT_EQ(heap_next() - before, uint32_t(r.size) * 8) << r.asked;
        EXPECT_EQ(w32(sd::kQueueBuffer), before);
        EXPECT_EQ(w32(sd::kQueueRead) | w32(sd::kQueueWrite), 0u);
    }
}

TEST_F(DriverTest, AFullQueueDropsThePostAndTheIndexesWrap) {
    start(4, 64);
    // 64 slots hold 63 posts. Equal indexes mean an empty queue, so a post that would let the
    // write index catch up with the read index is refused.
    for (uint32_t i = 0; i < 63; ++i) ASSERT_EQ(call(func_800242F8, {100 + i}), 1) << i;
    EXPECT_EQ(call(func_8002431C, {5}), 0) << "full";
    EXPECT_EQ(w32(sd::kQueueWrite), 63u);
    // Moving the read index stands in for ten entries carried out; the post then fills slot 63 and
    // the write index goes to 0.
    w32(sd::kQueueRead, 10);
    EXPECT_EQ(call(func_8002431C, {5}), 1);
    EXPECT_EQ(w32(sd::kQueueWrite), 0u) << "wrapped";
    const uint32_t slot = w32(sd::kQueueBuffer) + 63 * 8;
    EXPECT_EQ(w8(slot), sd::kResume);
    EXPECT_EQ(w32(slot + 4), 5u);
    EXPECT_EQ(call(func_80024344, {4}), 1);
    EXPECT_EQ(w32(sd::kLastPreset), 4u);
    EXPECT_EQ(w8(w32(sd::kQueueBuffer)), sd::kPreset);
    EXPECT_EQ(w32(w32(sd::kQueueBuffer) + 4), 4u);
}

TEST_F(DriverTest, ThePresetSwitchAndItsPostWithAFullQueue) {
    start(4, 64);
    EXPECT_EQ(call(func_80024374, {5}), 1);
    EXPECT_EQ(w32(sd::kPresetSwitch), 5u);
    EXPECT_EQ(w32(sd::kQueueWrite), 0u) << "nothing posted";
    // With read at 2 and write at 0, one post moves write to 1; a second would reach the read
    // index, so the last call finds the queue full.
    w32(sd::kQueueRead, 2); // room for one more post
    EXPECT_EQ(call(func_80024374, {0}), 1);
    EXPECT_EQ(w32(sd::kPresetSwitch), 0u);
    const uint32_t entry = w32(sd::kQueueBuffer);
    EXPECT_EQ(w8(entry), sd::kPreset);
    EXPECT_EQ(w32(entry + 4), 2u) << "the last preset posted";
    w32(sd::kPresetSwitch, 5);
    // Switching to 0 depends on the post: when it fails, the switch must keep its value, or it
    // would read 0 with no preset on its way.
    EXPECT_EQ(call(func_80024374, {0}), 0) << "full";
    EXPECT_EQ(w32(sd::kPresetSwitch), 5u) << "unchanged";
}

TEST_F(DriverTest, QueueEntriesPauseAndResumeAPlayIdOrSelectAPreset) {
    start();
    busy(4, kBank, 1, 0, 0x80400000, 6);
    busy(5, kBank, 1, 0, 0x80400000, 6);
    busy(6, kBank, 1, 0, 0x80400000, 7);
    // Flags 2 show that pause and resume change bit 0 alone: 2 goes to 3 and back to 2.
    w32(voice(5) + V::kFlags, 2);
    const uint32_t entry = 0x80140000;
    auto carry_out = [&](uint8_t kind, uint32_t value) {
        // The kind is the top byte of the first word; the filler below it shows that the other
        // three bytes are ignored.
        w32(entry, uint32_t(kind) << 24 | 0x00ABCDEF);
        w32(entry + 4, value);
        call(func_800245E8, {entry});
    };
    carry_out(sd::kPause, 6);
    EXPECT_EQ(w32(voice(4) + V::kFlags), 1u);
    EXPECT_EQ(w32(voice(5) + V::kFlags), 3u);
    EXPECT_EQ(w32(voice(6) + V::kFlags), 0u);
    carry_out(sd::kResume, 6);
    EXPECT_EQ(w32(voice(4) + V::kFlags), 0u);
    EXPECT_EQ(w32(voice(5) + V::kFlags), 2u);
    carry_out(sd::kPreset, 3);
    EXPECT_EQ(presets, std::vector<uint32_t>{3});
    // Kinds 3 and 0xFF must change neither flags nor preset. Value 6 is a play id in use, so a
    // stray pause would show on voice 4.
    carry_out(3, 6);
    carry_out(0xFF, 6);
    EXPECT_EQ(presets.size(), 1u);
    EXPECT_EQ(w32(voice(4) + V::kFlags), 0u);
}

// ---- random numbers -----------------------------------------------------------------------------

TEST_F(DriverTest, RandomNumbersRotateTheStateAndScaleItToTheRange) {
    start();
    // States from 0x12345678: 0x34567823, 0x56782345, 0x78234567, 0x23456782,
    // 0x45678234, 0x67823456, 0x82345678 (negative).
    const int32_t expected[] = {20, 33, 46, 13, 27, 40, -49};
    for (int32_t e : expected) EXPECT_EQ(call(func_80025B0C, {100}), e);
    EXPECT_EQ(w32(sd::kRandomState), 0x82345678u);
    EXPECT_NEAR(ctx.f0.fl, -49.139, 0.001) << "f0 keeps the product";
    EXPECT_EQ(call(func_80025B0C, {0}), 0);
    EXPECT_EQ(w32(sd::kRandomState), 0x34567823u) << "range 0 still advances the state";
    // The signed fraction lies between -0.5 and 0.5, so range 7 stays within -3.5 to 3.5, which is
    // cut to -3 to 3.
    for (int i = 0; i < 200; ++i) {
        const int32_t v = call(func_80025B0C, {7});
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
    }
}

// ---- the global synthesizer set-up -----------------------------------------------------------------

TEST_F(DriverTest, TheSynthesizerIsSetUpOnlyByTheFirstCall) {
    namespace sy = game_code::synth;
    fake(0x800274A0);
    fake(0x80026DB8);
    const uint32_t config = 0x80150000;
    call(func_80026D50, {0x800A3FD0, config});
    EXPECT_EQ(w32(sy::kSynthOwner), 0x800A3FD0u);
    EXPECT_EQ(w32(sy::kSynthPtr), 0x800A3FD0u);
    EXPECT_EQ(w32(sy::kEffectSynthPtr), 0x800A3FD0u);
    ASSERT_EQ(calls_to(0x800274A0).size(), 1u);
    EXPECT_EQ(calls_to(0x800274A0)[0].a0, config);
    ASSERT_EQ(calls_to(0x80026DB8).size(), 1u);
    EXPECT_EQ(calls_to(0x80026DB8)[0].a0, config);
    call(func_80026D50, {0x800A4000, config});
    EXPECT_EQ(w32(sy::kSynthOwner), 0x800A3FD0u);
    EXPECT_EQ(calls_to(0x80026DB8).size(), 1u);

    // Here the owner is gone but a synthesizer pointer remains. The two words are tested
    // separately: the new owner is recorded, while the pointer and the number of calls to 80026DB8
    // stay as they were.
    w32(sy::kSynthOwner, 0);
    w32(sy::kSynthPtr, 0x800B0000);
    call(func_80026D50, {0x800A4000, config});
    EXPECT_EQ(w32(sy::kSynthOwner), 0x800A4000u);
    EXPECT_EQ(w32(sy::kSynthPtr), 0x800B0000u) << "a synthesizer built already stays";
    EXPECT_EQ(calls_to(0x80026DB8).size(), 1u);
}

} // namespace

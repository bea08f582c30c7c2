// Sound tables, banks and sequence records: each is relocated in place the
// first time the driver is given it, and never again.
#include <array>

#include "sound_fixture.hpp"

namespace {

using namespace sound_test;

// kT is both the place the table is stored and the base added to its internal offsets, while kRom
// is the base for sample offsets alone. The two differ so that a field relocated by the wrong one
// shows: sample 0x1000 becomes 0x00101000, loop 0x200 becomes 0x80130200.
constexpr uint32_t kT = 0x80130000;
constexpr uint32_t kRom = 0x00100000;

// Adds snapshot(): a copy of `n` bytes at `a`, to show that a second
// preparation writes nothing.
template <typename Base>
class WithSnapshots : public Base {
protected:
    // The bytes are copied out of emulated memory, so later writes there cannot alter the result.
    // The fixture accessor needs this-> because Base is a template parameter and its members are
    // not found by a plain name.
    std::vector<uint8_t> snapshot(uint32_t a, uint32_t n) const {
        std::vector<uint8_t> out(n);
        for (uint32_t i = 0; i < n; ++i) out[i] = this->w8(a + i);
        return out;
    }
};

class SoundTables : public WithSnapshots<SoundTest> {
protected:
    // A stored table of four entries: entries 0 and 2 share one wave record;
    // wave 0x120 lies in the alternate range and has no loop; wave 0x140 is
    // of the other kind.
    void stored_table(uint32_t t, uint32_t flags = 5) {
        // Clearing 0x400 bytes first wipes what an earlier preparation left and covers the range
        // the tests snapshot. The default flags of 5 leave the top bit clear, which marks the
        // table as still holding offsets.
        for (uint32_t o = 0; o < 0x400; o += 4) w32(t + o, 0);
        w32(t + sd::Table::kFlags, flags);
        w32(t + sd::Table::kCount, 4);
        w32(t + sd::Table::kBaseNotes, 0x40);
        w32(t + sd::Table::kPitches, 0x50);
        w32(t + sd::Table::kWaves, 0x60);
        // The last note, 200, is -56 as a signed byte, so its expected pitch lies far below the
        // others. Read as unsigned it would give 152 semitones above 48 instead of 104 below.
        const uint8_t notes[4] = {48, 60, 36, 200};
        const uint32_t pitches[4] = {0x00123456, 0x32FFFFFF, 0xE7000001, 0x7F000000}; // fine tune in the top byte
        const uint32_t waves[4] = {0x100, 0x120, 0x100, 0x140};
        for (uint32_t i = 0; i < 4; ++i) {
            w8(t + 0x40 + i, notes[i]);
            w32(t + 0x50 + 4 * i, pitches[i]);
            w32(t + 0x60 + 4 * i, waves[i]);
        }
        wave(t + 0x100, 0x1000, 0, 0x200, 0x300);
        wave(t + 0x120, 0xFF000000, 0, 0, 0x310);
        wave(t + 0x140, 0x2000, 1, 0x220, 0x12345);
        // The divisor is a double read from emulated memory, so it has to be stored before a table
        // is prepared. With 64, a top byte of 0x32 gives 50 / 64 = 0.78125 semitone and 0xE7,
        // which is -25, gives -0.390625.
        f64(sd::kFineTuneDivisor, 64.0);
    }
    void wave(uint32_t w, uint32_t sample, uint8_t kind, uint32_t loop, uint32_t book) {
        w32(w + sd::Wave::kSample, sample);
        w8(w + sd::Wave::kKind, kind);
        // A clear prepared byte makes the record eligible for relocation. Without it a record left
        // over from an earlier preparation would be skipped with its new offsets still in place.
        w8(w + sd::Wave::kPrepared, 0);
        w32(w + sd::Wave::kLoop, loop);
        w32(w + sd::Wave::kBook, book);
    }
};

TEST_F(SoundTables, PreparingATableRelocatesItsArraysAndWavesOnceAndTurnsPitchesIntoSemitones) {
    stored_table(kT);
    call(func_80025974, {kT, kRom});
    // The prepared flag is the top bit, added to the stored flags: 5 becomes 0x80000005, so the
    // low bits must survive.
    EXPECT_EQ(w32(kT + sd::Table::kFlags), 0x80000005u);
    EXPECT_EQ(w32(kT + sd::Table::kBaseNotes), kT + 0x40);
    EXPECT_EQ(w32(kT + sd::Table::kPitches), kT + 0x50);
    EXPECT_EQ(w32(kT + sd::Table::kWaves), kT + 0x60);
    const uint32_t waves[4] = {0x100, 0x120, 0x100, 0x140};
    // fine / 64 + (base note - 48), the note taken as a signed byte.
    const float pitches[4] = {0.0f, 12.78125f, -12.390625f, 1.984375f - 104};
    // Entries 0 and 2 must both point at kT + 0x100. The pitches can be compared exactly, because
    // each expected value is a multiple of 1/64 and fits a float without rounding.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w32(kT + 0x60 + 4 * i), kT + waves[i]) << i;
        EXPECT_EQ(f32(kT + 0x50 + 4 * i), pitches[i]) << i;
    }

    const struct {
        const char* name;
        uint32_t wave, sample, loop, book;
    } rows[] = {
        {"shared by two entries: once", 0x100, kRom + 0x1000, kT + 0x200, kT + 0x300},
        {"alternate range: sample kept, the rest relocated", 0x120, 0xFF000000, 0, kT + 0x310},
        {"the other kind keeps +0x10", 0x140, kRom + 0x2000, kT + 0x220, 0x12345},
    };
    // Zero loops stay zero rather than becoming kT, as the row for 0x120 shows. The prepared byte
    // is set on each of the three records, including those where a field was left unrelocated.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t w = kT + r.wave;
        EXPECT_EQ(w32(w + sd::Wave::kSample), r.sample);
        EXPECT_EQ(w8(w + sd::Wave::kPrepared), 1);
        EXPECT_EQ(w32(w + sd::Wave::kLoop), r.loop);
        EXPECT_EQ(w32(w + sd::Wave::kBook), r.book);
    }

    // Taken after the first call, so a base added twice would show up in any array pointer, entry
    // or wave field. Pitches would differ too, since they are floats by now and no longer packed
    // integers.
    const auto prepared = snapshot(kT, 0x400);
    call(func_80025974, {kT, kRom});
    EXPECT_EQ(snapshot(kT, 0x400), prepared) << "a second preparation changes nothing";
}

// The prepared flag alone decides: a table that carries it is left as it is.
TEST_F(SoundTables, ATableMarkedPreparedIsNotTouched) {
    // The flag is set although the arrays still hold offsets such as 0x40. Any attempt to relocate
    // them would therefore change the snapshot.
    stored_table(kT, 0x80000000);
    const auto stored = snapshot(kT, 0x400);
    call(func_80025974, {kT, kRom});
    EXPECT_EQ(snapshot(kT, 0x400), stored);
}

// A wave record prepared through another table keeps its addresses.
TEST_F(SoundTables, AWaveRecordSharedWithAnotherTableIsRelocatedOnce) {
    constexpr uint32_t kOther = 0x80131000;
    stored_table(kT);
    call(func_80025974, {kT, kRom});
    // This table sits 0x1000 above kT, clear of its 0x400 bytes. Zeroing 0x70 bytes covers the
    // header and the one-entry arrays at 0x40, 0x50 and 0x60, and leaves the flags at 0 so that
    // the table counts as unprepared.
    for (uint32_t o = 0; o < 0x70; o += 4) w32(kOther + o, 0);
    w32(kOther + sd::Table::kCount, 1);
    w32(kOther + sd::Table::kBaseNotes, 0x40);
    w32(kOther + sd::Table::kPitches, 0x50);
    w32(kOther + sd::Table::kWaves, 0x60);
    w8(kOther + 0x40, 48);
    // The record lies below the table, so the offset is negative: 0x80130100 - 0x80131000 wraps to
    // 0xFFFFF100. Adding kOther wraps back to 0x80130100. A second relocation of the record would
    // give a sample address of 0x00201000.
    w32(kOther + 0x60, kT + 0x100 - kOther); // kT's first wave record
    call(func_80025974, {kOther, kRom});
    EXPECT_EQ(w32(kT + 0x100 + sd::Wave::kSample), kRom + 0x1000);
    EXPECT_EQ(w32(kT + 0x100 + sd::Wave::kLoop), kT + 0x200);
}

TEST_F(SoundTables, TheFirstTableGivenBecomesTheCurrentOne) {
    constexpr uint32_t kSecond = 0x80132000;
    stored_table(kT);
    stored_table(kSecond);
    // The current table must be empty beforehand, since the first call both tests for this and
    // returns the old value. A table given while one is current is prepared but does not replace
    // it.
    w32(sd::kCurrentTable, 0);
    EXPECT_EQ(call(func_80024208, {kT, kRom}), 0);
    EXPECT_EQ(w32(sd::kCurrentTable), kT);
    // Read as a signed word, a table is prepared exactly when its flags are negative, because the
    // flag is the sign bit.
    EXPECT_LT(int32_t(w32(kT + sd::Table::kFlags)), 0);
    EXPECT_EQ(uint32_t(call(func_80024208, {kSecond, kRom})), kT) << "v0: the current table before";
    EXPECT_EQ(w32(sd::kCurrentTable), kT);
    EXPECT_LT(int32_t(w32(kSecond + sd::Table::kFlags)), 0) << "prepared all the same";
    EXPECT_EQ(uint32_t(call(func_80024290, {})), kT);
}

// The start table and the current table take only prepared tables.
TEST_F(SoundTables, OnlyAPreparedTableCanBeSelected) {
    constexpr uint32_t kStored = 0x80132000, kPrepared = 0x80133000, kInUse = 0x80134000;
    // All bits but the top one are set, so a test for nonzero flags would wrongly accept this
    // table. The prepared one has the top bit alone.
    w32(kStored + sd::Table::kFlags, 0x7FFFFFFF);
    w32(kPrepared + sd::Table::kFlags, 0x80000000);
    const struct {
        uint32_t table, selected;
    } rows[] = {{0, kInUse}, {kStored, kInUse}, {kPrepared, kPrepared}};
    for (const auto& r : rows) {
        // Both words are reset for each row, so a rejected table is seen to leave the selection in
        // use and not the result of the row before. A null table is rejected in the same way as an
        // unprepared one.
        w32(sd::kStartTable, kInUse);
        w32(sd::kCurrentTable, kInUse);
        EXPECT_EQ(uint32_t(call(func_80024244, {r.table})), r.selected) << std::hex << r.table;
        EXPECT_EQ(w32(sd::kStartTable), r.selected);
        call(func_8002426C, {r.table});
        EXPECT_EQ(w32(sd::kCurrentTable), r.selected);
    }
}

// ---- banks and sequence records -------------------------------------------------------------

using SoundBanks = WithSnapshots<DriverTest>;

TEST_F(SoundBanks, PreparingABankRelocatesItsMapAndEveryStreamWordOnce) {
    constexpr uint32_t kB = 0x80110000;
    start();
    bank(kB, {{0x40, 3}, {0, -2}, {0x60, 9}}, 0x30);
    // The result must be exactly 1: bit 1 is dropped when the bank is marked prepared, unlike the
    // low flags of a table, which are kept.
    w32(kB + sd::Bank::kFlags, 2); // bit 0 clear: stored
    EXPECT_EQ(call(func_800243D0, {kB}), 0);
    EXPECT_EQ(w32(kB + sd::Bank::kFlags), 1u);
    EXPECT_EQ(w32(kB + sd::Bank::kTable), 0u) << "linked to a table only later";
    EXPECT_EQ(w32(kB + sd::Bank::kInstruments), kB + 0x30);
    // A zero stream word is an ordinary offset here and becomes kB itself. Sequence records treat
    // zero differently: there it means no stream and stays zero. The signed second word of each
    // pair is passed through, -2 included.
    const std::array<std::pair<uint32_t, int32_t>, 3> sounds = {{{kB + 0x40, 3}, {kB, -2}, {kB + 0x60, 9}}};
    for (uint32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(w32(kB + sd::Bank::kSounds + 8 * n), sounds[n].first) << "zero words too: " << n;
        EXPECT_EQ(int32_t(w32(kB + sd::Bank::kSounds + 8 * n + 4)), sounds[n].second) << n;
    }
    const auto prepared = snapshot(kB, 0x30);
    // The return value tells the two cases apart: 0 when the bank was prepared by this call, 1
    // when it already was.
    EXPECT_EQ(call(func_800243D0, {kB}), 1);
    EXPECT_EQ(snapshot(kB, 0x30), prepared);
}

// The first bank prepared while no default bank is set becomes the default,
// also when the game cleared it after start-up.
TEST_F(SoundBanks, ABankPreparedWithoutADefaultBecomesTheDefault) {
    constexpr uint32_t kFirst = 0x80110000, kSecond = 0x80111000, kThird = 0x80112000;
    start();
    for (uint32_t b : {kFirst, kSecond, kThird}) bank(b, {{0x40, 1}});
    call(func_800243D0, {kFirst});
    call(func_800243D0, {kSecond});
    EXPECT_EQ(w32(sd::kDefaultBank), kFirst);
    // Passing 0 clears the default. The next call repeats the second bank, which returns early as
    // already prepared, so the default stays empty until an unprepared bank, the third, arrives.
    call(func_8002445C, {0});
    call(func_800243D0, {kSecond});
    EXPECT_EQ(w32(sd::kDefaultBank), 0u) << "already prepared: not made the default";
    call(func_800243D0, {kThird});
    EXPECT_EQ(w32(sd::kDefaultBank), kThird);
}

TEST_F(SoundBanks, ASequenceRecordIsRelocatedAtItsFirstPlayAndItsZeroWordsStayZero) {
    constexpr uint32_t kS = 0x80120000;
    start();
    // The three lists are the note, volume and pitch stream offsets of three tracks. They are
    // stored as consecutive arrays of 12 bytes, at 0x40, 0x4C and 0x58, which is why the nine
    // words can be checked in one loop below.
    sequence(kS, {0x100, 0, 0x120}, {0x140, 0, 0}, {0, 0, 0x160});
    w32(kS + sd::Seq::kEnvelopes, 0);
    w32(kS + sd::Seq::kNoteMaps, 0x1C0);
    EXPECT_EQ(call(func_80026134, {kS}), 1);
    EXPECT_EQ(w32(kS + sd::Seq::kPrepared), 1u);
    const struct {
        uint32_t word, value;
    } header[] = {{sd::Seq::kTracks, 3},
                  {sd::Seq::kIdValue, 0x5E900008},
                  {sd::Seq::kNoteStreams, kS + 0x40},
                  {sd::Seq::kVolumeStreams, kS + 0x4C},
                  {sd::Seq::kPitchStreams, kS + 0x58},
                  {sd::Seq::kEnvelopes, 0},
                  {sd::Seq::kNoteMaps, kS + 0x1C0},
                  {sd::Seq::kInstruments, kS + 0x180},
                  {sd::Seq::kMasterStream, kS + 0x200}};
    for (const auto& h : header) EXPECT_EQ(w32(kS + h.word), h.value) << "+0x" << std::hex << h.word;
    const uint32_t tracks[9] = {kS + 0x100, 0, kS + 0x120, kS + 0x140, 0, 0, 0, 0, kS + 0x160};
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(w32(kS + 0x40 + 4 * i), tracks[i]) << i;
    EXPECT_EQ(voices_of(1), (std::vector<int>{0, 4, 5})) << "the track without a note stream gets no voice";

    // 0x64 is the end of the pitch array, 0x58 + 12, so the snapshot covers the header and the
    // nine stream words. The second play returns a new number, 2, but must not add kS to them
    // again.
    const auto prepared = snapshot(kS, 0x64);
    EXPECT_EQ(call(func_80026134, {kS}), 2);
    EXPECT_EQ(snapshot(kS, 0x64), prepared);
}

} // namespace

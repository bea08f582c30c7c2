// The game's file on a controller pak (open, probe, create, read and check,
// listing with note texts, delete, repair, the first-page service) and the
// save steps that move entries 115..130 and eight set records through it,
// on the in-memory pak file system of pak_fixture.hpp.
#include <gtest/gtest-spi.h>

#include "game_code/game_heap.hpp"
#include "pak_fixture.hpp"

// Each test arranges the fake pak, runs one or more translated functions and compares their status
// with the file's bytes, the block in memory and the library calls made. 800F53D8 opens a port,
// 800F5808 creates the file and 800F5990 reads and checks it. 800F5DDC builds a note list that the
// query and delete functions index, and 800F603C frees it. On top of these, 800FB7F0 and 800FB458
// save and load the entries, while 800FBC9C and 800FBBE8 do the same for the set records. Saving
// fills the block first and then writes it to the pak, so the block is current even when the write
// fails.
GAME_DECL(800F3F28);
GAME_DECL(800F51DC);
GAME_DECL(800F53D8);
GAME_DECL(800F5808);
GAME_DECL(800F5990);
GAME_DECL(800F5DDC);
GAME_DECL(800F603C);
GAME_DECL(800F606C);
GAME_DECL(800F60AC);
GAME_DECL(800F60E8);
GAME_DECL(800F60F4);
GAME_DECL(800F6100);
GAME_DECL(800F610C);
GAME_DECL(800F61BC);
GAME_DECL(800FB458);
GAME_DECL(800FB7F0);
GAME_DECL(800FBBE8);
GAME_DECL(800FBC9C);
GAME_DECL(800FC29C);
GAME_DECL(800FC348);

namespace {

using namespace pak_test;

// ---- opening -------------------------------------------------------------------------

TEST_F(PakSave, OpeningAPort) {
    struct Case {
        const char* what;
        uint8_t open_before;
        std::function<void(FakePak&)> arrange;
        int32_t status;
        uint8_t open_after;
        int inits, searches;
        uint32_t flags;
    };
    // A port that is already open skips init and goes straight to the search. Init result 11 leads
    // to a probe, which turns it into 0x40 if a rumble pak answers. Search result 2 causes one new
    // init and one more search, and a second 2 is returned as it is. A missing file (5) still
    // leaves the port open.
    const Case cases[] = {
        {"already open", 1, [](FakePak&) {}, 0, 1, 0, 1, 0},
        {"opened", 0xFF, [](FakePak&) {}, 0, 1, 1, 1, 0},
        {"no pak", 2, [](FakePak& p) { p.present[1] = false; }, 1, 2, 1, 0, 0},
        {"rumble pak", 2, [](FakePak& p) { p.rumble[1] = true; }, 0x40, 0xFF, 1, 0, 0},
        {"neither", 2, [](FakePak& p) { p.init_codes = {11}; }, 11, 0xFF, 1, 0, 0},
        {"file missing", 0xFF, [](FakePak& p) { p.files = {}; }, 5, 1, 1, 1, 0},
        {"pak changed", 1, [](FakePak& p) { p.search_codes = {2}; }, 0, 1, 1, 2, 1},
        {"changed again", 1, [](FakePak& p) { p.search_codes = {2, 2}; }, 2, 1, 1, 2, 1},
        {"changed, then gone", 1, [](FakePak& p) { p.search_codes = {2}; p.init_codes = {1}; }, 1, 0xFF, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pak = FakePak{};
        add_file(3, kCompany, kGameCode, kOurName, kOurExtension, kFileSize);
        c.arrange(pak);
        w8(kPakPort, c.open_before);
        // The flags start non-zero, so the expected 0 shows that each open clears them; only the
        // "changed" cases then end with 1.
        w32(kPakFlags, 0xFFFF);
        w32(kPakFile, 0xEE);
        calls.clear();
        EXPECT_EQ(status_call(func_800F53D8, {1}), c.status);
        EXPECT_EQ(w32(kStatusWord), uint32_t(c.status));
        EXPECT_EQ(w8(kPakPort), c.open_after);
        EXPECT_EQ(pak.inits, c.inits);
        EXPECT_EQ(pak.searches, c.searches);
        EXPECT_EQ(w32(kPakFlags), c.flags);
        // Slot 3 replaces the 0xEE stored before the call, so the slot number really comes from
        // the search.
        if (c.status == 0) EXPECT_EQ(w32(kPakFile), 3u);
        // Both functions run exactly once on every path, so a failing path that returned early
        // would show up here.
        EXPECT_EQ(calls_to(0x800049F4).size(), 1u);
        EXPECT_EQ(calls_to(0x80004A38).size(), 1u);
    }
}

TEST_F(PakSave, ProbingAPortLeavesTheOpenPort) {
    w8(kPakPort, 3);
    pak.rumble[2] = true;
    // Init gives 11 for this port and the probe then gives 0, which together are reported as 0x40.
    EXPECT_EQ(status_call(func_800FC29C, {2}), 0x40);
    EXPECT_EQ(status_call(func_800FC29C, {1}), 0);
    pak.present[0] = false;
    EXPECT_EQ(status_call(func_800FC29C, {0}), 1);
    // Port 3 stays the open one after three probes of other ports, and no file search was made.
    EXPECT_EQ(w8(kPakPort), 3);
    EXPECT_EQ(pak.searches, 0);
}

// ---- the file --------------------------------------------------------------------------

TEST_F(PakSave, CreatingTheFileWritesTheDefaultBlock) {
    // The filler makes sure that the zeros and check words below were written by the call and were
    // not there before.
    fill(block(), kFileSize, 0xEE);
    EXPECT_EQ(status_call(func_800F5808), 0);
    EXPECT_EQ(w8(kPakPort), 0);
    const auto& file = our_file();
    EXPECT_EQ(file, bytes(block(), kFileSize));
    EXPECT_EQ(calls_to(kLoadEntryFiles).size(), 1u);
    EXPECT_EQ(calls_to(kReleaseEntryFiles).size(), 1u);
    // Empty set records, zero tally counts, every check word right.
    EXPECT_EQ(bytes(block() + 0x1924, 864), std::vector<uint8_t>(864, 0));
    EXPECT_EQ(bytes(block() + 0x18F0, 48), std::vector<uint8_t>(48, 0));
    // The block holds 16 slots of 215 bytes from 0, 16 extended slots of 184 from 0xD70 and 48
    // tally bytes from 0x18F0, with their common check word at 0x1920. The set records follow from
    // 0x1924 to 0x1C84 and have a check word of their own, so either half can change without the
    // other.
    EXPECT_EQ(be32(block() + 0x1C84), reference_check_word(std::vector<uint8_t>(864, 0)));
    EXPECT_EQ(be32(block() + 0x1920), reference_check_word(bytes(block(), 0x1920)));
    EXPECT_TRUE(section_sealed(14));
    for (uint32_t i = 0; i < 16; ++i) {
        // A slot is 211 bytes of data and a 4-byte check word, and sixteen of them end at 3440,
        // which is 0xD70.
        EXPECT_EQ(be32(block() + 215 * i + 211), reference_check_word(bytes(block() + 215 * i, 211))) << i;
        const uint32_t ext = block() + 0xD70 + 184 * i;
        EXPECT_EQ(be32(ext + 180), reference_check_word(bytes(ext, 180))) << i;
    }

    // Loading gives entries 115.. the records of ids 0x0C01..
    w32(kTallyBuffer, kTallies);
    EXPECT_EQ(status_call(func_800FB458, {0}), 0);
    // The load replaces what SetUp put into these entries, so the defaults can only have come from
    // the file.
    for (uint32_t i : {0u, 7u, 15u}) EXPECT_EQ(entry_bytes(115 + i), default_entry(0xC01 + i)) << i;

    // A failing allocation, and no pak at all.
    pak.files = {};
    pak.allocate_code = 8;
    EXPECT_EQ(status_call(func_800F5808), 8);
    const int written = pak.writes;
    // With port 0 still open the function would go straight to the search, which does not look at
    // present; closing it forces the init that reports the missing pak.
    w8(kPakPort, 0xFF);
    pak.present[0] = false;
    EXPECT_EQ(status_call(func_800F5808), 1);
    EXPECT_EQ(pak.writes, written);
}

TEST_F(PakSave, ReadAndCheck) {
    ASSERT_EQ(status_call(func_800F5808), 0);
    auto& file = our_file();
    // A whole file: read, nothing written.
    for (uint32_t i = 0; i < 0x1920; ++i) file[i] = uint8_t(i * 13);
    reseal_file(file);
    const auto whole = file;
    const int written = pak.writes;
    EXPECT_EQ(call(func_800F5990, {}), 0);
    EXPECT_EQ(bytes(block(), kFileSize), whole);
    EXPECT_EQ(pak.writes, written);

    // A read that fails: its status, the file left whole, nothing rebuilt.
    pak.read_code = 4;
    fill(block(), kFileSize, 0);
    calls.clear();
    EXPECT_EQ(call(func_800F5990, {}), 4);
    EXPECT_EQ(file, whole);
    EXPECT_EQ(pak.writes, written);
    // No default records were asked for: a read error must not be taken for damage, or a good file
    // would be replaced by defaults.
    EXPECT_TRUE(calls_to(kSubRecord).empty());

    // A damaged file: rebuilt from defaults and written; the write's status.
    pak.read_code = 0;
    // One flipped bit makes the outer check word wrong, which is the sign of damage that leads to
    // a rebuild.
    file[100] ^= 1;
    pak.write_code = 4;
    EXPECT_EQ(call(func_800F5990, {}), 4);
    pak.write_code = 0;
    // The failed write left the damaged file as it was, so this call finds the damage again, and
    // this time the rebuilt block reaches the file.
    EXPECT_EQ(call(func_800F5990, {}), 0);
    EXPECT_NE(file, whole);
    EXPECT_EQ(file, bytes(block(), kFileSize));
    EXPECT_TRUE(section_sealed(14));
}

// ---- listing, deleting, repairing ---------------------------------------------------

TEST_F(PakSave, ListingNotesWithTheirTexts) {
    add_file(0, kCompany, kGameCode, kOurName, kOurExtension, 0x1D00);
    // The character after the zeros shows that all 16 positions are converted and that a zero does
    // not end the name.
    const Name other = {0x21, 0x22, 0x23, 0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2F};
    add_file(2, 0x1234, 0x41424344, other, {0, 9, 9, 9}, 0x200);
    // A stale count is planted so that the 2 below has to come from the listing.
    w32(kFileCount, 7);
    EXPECT_EQ(status_call(func_800F5DDC, {0}), 0);
    EXPECT_EQ(call(func_800F60E8, {}), 2);
    EXPECT_EQ(call(func_800F60F4, {}), 16);
    EXPECT_EQ(call(func_800F6100, {}), 0x5A00);
    // The list is an array of 80-byte records: the file's state comes first, and its text takes
    // the last 48 bytes from +32.
    const uint32_t list = w32(kNoteList);
    ASSERT_NE(list, 0u);

    auto expected_text = [](const Name& name, const Extension& ext) {
        std::vector<uint8_t> out;
        for (uint8_t c : name) out.insert(out.end(), {uint8_t(0x80 | (c >> 4)), c});
        // Only the extension's first byte decides: {0, 9, 9, 9} adds neither separator nor
        // characters. A full text takes 32 + 2 + 8 = 42 bytes and is padded with zeros to 48.
        if (ext[0] != 0) {
            out.insert(out.end(), {0xA1, 0x5D});
            for (uint8_t c : ext) out.insert(out.end(), {uint8_t(0x80 | (c >> 4)), c});
        }
        out.resize(48, 0);
        return out;
    };
    EXPECT_EQ(bytes(list, 10), (std::vector<uint8_t>{0, 0, 0x1D, 0, 0x4E, 0x51, 0x37, 0x4A, 0x34, 0x51}));
    EXPECT_EQ(bytes(list + 32, 48), expected_text(kOurName, kOurExtension));
    EXPECT_EQ(bytes(list + 80 + 32, 48), expected_text(other, {0, 9, 9, 9})) << "no separator without an extension";
    // Indexes count listed notes, not directory slots: note 1 is the file in slot 2, and index 2
    // is already past the end.
    EXPECT_EQ(uint32_t(call(func_800F606C, {1})), list + 80 + 32);
    EXPECT_EQ(uint32_t(call(func_800F606C, {2})), kNoNote);
    EXPECT_EQ(call(func_800F60AC, {1}), 0x200);
    EXPECT_EQ(call(func_800F60AC, {2}), 0);

    // A listing whose open says "no file of ours" still lists.
    call(func_800F603C, {});
    // The search now gives 5, which the listing does not treat as an error.
    pak.files[0].reset();
    EXPECT_EQ(status_call(func_800F5DDC, {0}), 0);
    EXPECT_EQ(call(func_800F60E8, {}), 1);

    // A port that cannot be opened lists nothing.
    w8(kPakPort, 0xFF);
    pak.present[3] = false;
    EXPECT_EQ(status_call(func_800F5DDC, {3}), 1);
    EXPECT_EQ(call(func_800F60E8, {}), 0);
}

TEST_F(PakSave, AKeptNoteListIsNeverOverrun) {
    add_file(5, 0x1111, 1, kOurName, {1, 0, 0, 0}, 0x100);
    EXPECT_EQ(status_call(func_800F5DDC, {0}), 0);
    const uint32_t list = w32(kNoteList);
    // These are the two records that would follow the single one, where a second listing of three
    // files would write if it ignored the list's size.
    const auto after = bytes(list + 80, 160);
    // Two more files, listed into the one-record list kept from before.
    add_file(1, 0x2222, 2, kOurName, {2, 0, 0, 0}, 0x100);
    add_file(9, 0x3333, 3, kOurName, {3, 0, 0, 0}, 0x100);
    EXPECT_EQ(status_call(func_800F5DDC, {0}), 0);
    EXPECT_EQ(w32(kNoteList), list);
    // The count reports the files on the pak, while the list still has room for one. Queries and
    // deletion must therefore respect the list's size as well: index 1 is below 3 and is refused
    // all the same.
    EXPECT_EQ(call(func_800F60E8, {}), 3);
    // Slot 1 comes first in directory order, so its file takes the only record and the file in
    // slot 5 drops out of the list.
    EXPECT_EQ(w16(list + 8), 0x2222);
    EXPECT_EQ(bytes(list + 80, 160), after);
    EXPECT_EQ(uint32_t(call(func_800F606C, {1})), kNoNote);
    EXPECT_EQ(call(func_800F60AC, {2}), 0);
    EXPECT_EQ(status_call(func_800F610C, {1}), -1);
    // Freed: no note can be looked at.
    const uint32_t in_use = w32(game_code::heap::kInUseCount);
    call(func_800F603C, {});
    // The second call finds no list and does nothing, which is why the heap's count falls by only
    // one.
    call(func_800F603C, {});
    EXPECT_EQ(w32(kNoteList), 0u);
    EXPECT_EQ(w32(game_code::heap::kInUseCount), in_use - 1);
    EXPECT_EQ(uint32_t(call(func_800F606C, {0})), kNoNote);
    EXPECT_EQ(call(func_800F60AC, {0}), 0);
}

TEST_F(PakSave, DeletingANote) {
    add_file(0, 0x1111, 1, kOurName, {1, 0, 0, 0}, 0x100);
    add_file(4, 0x2222, 2, kOurName, {2, 0, 0, 0}, 0x100);
    ASSERT_EQ(status_call(func_800F5DDC, {0}), 0);
    // With two notes listed, 2 is the first index past the end, and -1 arrives as 0xFFFFFFFF.
    for (int32_t i : {-1, 2, 100}) {
        calls.clear();
        EXPECT_EQ(status_call(func_800F610C, {uint32_t(i)}), -1) << i;
        EXPECT_TRUE(calls_to(kDelete).empty());
        // The refusal still runs the closing call, though nothing was asked of the pak.
        EXPECT_EQ(calls_to(0x80004A38).size(), 1u);
    }
    pak.delete_code = 4;
    EXPECT_EQ(status_call(func_800F610C, {1}), 4);
    EXPECT_TRUE(pak.files[4].has_value());
    pak.delete_code = 0;
    // Note 1 is the file in slot 4, found through the identity stored in the list, and slot 0 is
    // left alone.
    EXPECT_EQ(status_call(func_800F610C, {1}), 0);
    EXPECT_FALSE(pak.files[4].has_value());
    EXPECT_TRUE(pak.files[0].has_value());
}

TEST_F(PakSave, RepairForgetsTheOpenPort) {
    w8(kPakPort, 0);
    pak.repair_code = 10;
    EXPECT_EQ(status_call(func_800F61BC), 10);
    // The port is closed even though the repair failed with 10, so the next use starts with a new
    // init.
    EXPECT_EQ(w8(kPakPort), 0xFF);
    ASSERT_EQ(calls_to(kRepair).size(), 1u);
    EXPECT_EQ(calls_to(kRepair)[0].a0, kPakRecord);
}

TEST_F(PakSave, FirstPageServiceOnlyReads) {
    const uint32_t in_use = w32(game_code::heap::kInUseCount);
    ASSERT_TRUE(run(func_800F3F28));
    const auto reads = calls_to(kBlockRead);
    ASSERT_EQ(reads.size(), 8u);
    // Eight reads of 32 bytes fill one continuous buffer of 256 bytes, in block order and from
    // port 0. The fake for block writes fails the test when called, which covers the "only" in the
    // name.
    for (uint32_t b = 0; b < 8; ++b) {
        EXPECT_EQ(reads[b].a0, kControllerQueue);
        EXPECT_EQ(reads[b].a1, 0u);
        EXPECT_EQ(reads[b].a2, b);
        EXPECT_EQ(reads[b].a3, reads[0].a3 + 32 * b);
    }
    EXPECT_EQ(w32(game_code::heap::kInUseCount), in_use) << "the buffer is freed";
    EXPECT_EQ(w32(kPauseWord), 0u);
}

TEST_F(PakSave, TheUnusedThread) {
    std::vector<uint32_t> created, started;
    // Both thread functions are replaced, so no thread is started and only their arguments are
    // recorded. The fifth and sixth, stack pointer and priority, are on the caller's stack at sp +
    // 16 and sp + 20.
    fake_entry(osCreateThread_zarnet, [&](uint8_t* r, zarnet_context* c) {
        created = {U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7), zarnet_mem::read_u32(r, c->r29 + 16),
                   zarnet_mem::read_u32(r, c->r29 + 20)};
    });
    fake_entry(osStartThread_zarnet, [&](uint8_t*, zarnet_context* c) { started = {U32(c->r4)}; });
    call(func_800FC348, {});
    EXPECT_EQ(created, (std::vector<uint32_t>{0x80115F78, 0, 0x800FC3A0, 0, 0x80117130, 32}));
    EXPECT_EQ(started, (std::vector<uint32_t>{0x80115F78}));
    EXPECT_EQ(U32(ctx.r29), kStackTop);
}

// ---- the save steps -------------------------------------------------------------------

class PakSaveSteps : public PakSave {
protected:
    std::vector<std::vector<uint8_t>> saved;

    void SetUp() override {
        PakSave::SetUp();
        // The save steps work on an existing file, so it is created first; ASSERT stops the set-up
        // if that fails.
        ASSERT_EQ(status_call(func_800F5808), 0);
        w32(kTallyBuffer, kTallies);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t n = 115 + i;
            // Entry 115 + i gets the counts i, 2i and 3i, which differ between entries and between
            // fields.
            w16(tally(n), uint16_t(i));
            w16(tally(n) + 2, uint16_t(2 * i));
            w16(tally(n) + 4, uint16_t(3 * i));
        }
        w16(tally(115), 200);
        w16(tally(115) + 2, 5);
        w16(tally(115) + 4, 1);
        // 300 does not fit in one byte, so this entry shows what the save does with the overflow.
        w16(tally(116), 300);
        for (uint32_t n = 115; n <= 130; ++n) saved.push_back(entry_bytes(n));
    }
    // Other records and counts in memory, as a later visit would have.
    void scramble() {
        for (uint32_t n = 115; n <= 130; ++n) fill_entry_record(n, n * 3 + 1);
        // 160 bytes are the 16 tallies of 10 bytes, so each of their fields now reads 0x4444.
        fill(tally(115), 160, 0x44);
    }
};

TEST_F(PakSaveSteps, EntriesRoundTripThroughThePak) {
    EXPECT_EQ(status_call(func_800FB7F0, {0}), 0);
    EXPECT_EQ(w32(kStatusWord), 0u);
    EXPECT_EQ(our_file(), bytes(block(), kFileSize));
    EXPECT_EQ(be32(block() + 0x1920), reference_check_word(bytes(block(), 0x1920)));
    EXPECT_TRUE(section_sealed(14));
    // Each entry stores three counts of one byte, keeping the low eight bits: 300 becomes 300 -
    // 256 = 44.
    EXPECT_EQ(bytes(block() + 0x18F0, 6), (std::vector<uint8_t>{200, 5, 1, 44, 2, 3}));

    scramble();
    EXPECT_EQ(status_call(func_800FB458, {0}), 0);
    for (uint32_t n = 115; n <= 130; ++n) EXPECT_EQ(entry_bytes(n), saved[n - 115]) << n;
    // Only three counts are stored, and the load works out the last two fields. The fourth is the
    // sum, 200 + 5 + 1 = 206, and the fifth is the first count in thousandths of that sum, rounded
    // down: 200 * 1000 / 206 = 970.
    EXPECT_EQ(tally_of(115), (std::vector<uint16_t>{200, 5, 1, 206, 970}));
    // The derived fields use the shortened count: 44 + 2 + 3 = 49, and 44 * 1000 / 49 = 897.
    EXPECT_EQ(tally_of(116), (std::vector<uint16_t>{44, 2, 3, 49, 897}));
    EXPECT_EQ(tally_of(125), (std::vector<uint16_t>{10, 20, 30, 60, 166}));
}

TEST_F(PakSaveSteps, DamagedSlotsKeepTheirEntries) {
    ASSERT_EQ(status_call(func_800FB7F0, {0}), 0);
    auto& file = our_file();
    file[215 * 3 + 20] ^= 0x10;              // entry 118's slot
    file[0xD70 + 184 * 5 + 100] ^= 0x01;     // entry 120's extended slot
    // With the outer word right again the file is accepted as a whole, and only the two slots' own
    // check words are wrong.
    reseal_file(file);
    scramble();
    const auto kept118 = entry_bytes(118), kept120 = entry_bytes(120);
    const auto tally118 = tally_of(118);
    EXPECT_EQ(status_call(func_800FB458, {0}), 0);
    for (uint32_t n = 115; n <= 130; ++n) {
        SCOPED_TRACE(n);
        if (n == 118 || n == 120) continue;
        EXPECT_EQ(entry_bytes(n), saved[n - 115]);
    }
    EXPECT_EQ(entry_bytes(118), kept118);
    // Damage in the extended slot alone is enough to keep the whole entry, so a half-loaded
    // mixture cannot arise.
    EXPECT_EQ(entry_bytes(120), kept120);
    // The tally of a refused entry is left as well, although the damage was not in the stored
    // counts.
    EXPECT_EQ(tally_of(118), tally118);
    EXPECT_EQ(tally_of(119), (std::vector<uint16_t>{4, 8, 12, 24, 166}));
}

TEST_F(PakSaveSteps, WithoutAPakTheBlockIsStillBuilt) {
    // This is a copy, not a reference, so it can be compared with the file after the failed save.
    const auto file = our_file();
    w8(kPakPort, 0xFF);
    pak.present[0] = false;
    fill(block(), 0x1924, 0);
    EXPECT_EQ(status_call(func_800FB7F0, {0}), 1);
    EXPECT_EQ(w32(kStatusWord), 1u);
    EXPECT_EQ(our_file(), file) << "nothing written";
    EXPECT_EQ(be32(block() + 0x1920), reference_check_word(bytes(block(), 0x1920)));
    // The word is also compared with that of an all-zero block, because a block left as cleared
    // could otherwise look correctly sealed.
    EXPECT_NE(be32(block() + 0x1920), reference_check_word(std::vector<uint8_t>(0x1920, 0)));
    EXPECT_TRUE(section_sealed(14));

    scramble();
    const auto kept = entry_bytes(115);
    EXPECT_EQ(status_call(func_800FB458, {0}), 1);
    // The failed load stops before any entry is touched, although the block in memory holds valid
    // data from the save.
    EXPECT_EQ(entry_bytes(115), kept);

    // A pak whose write fails: its status, the block keeps the data.
    pak.present[0] = true;
    pak.write_code = 4;
    EXPECT_EQ(status_call(func_800FB7F0, {0}), 4);
    // After scramble the counts are 0x4444, whose low byte is 0x44; finding it here shows that the
    // block was refilled before the write failed.
    EXPECT_EQ(bytes(block() + 0x18F0, 3), (std::vector<uint8_t>{0x44, 0x44, 0x44}));
}

TEST_F(PakSaveSteps, TalliesAndEntriesThatDoNotExistAreLeftAlone) {
    // No tally buffer: the counts stay as the block has them.
    ASSERT_EQ(status_call(func_800FB7F0, {0}), 0);
    w32(kTallyBuffer, 0);
    fill(block() + 0x18F0, 48, 0x3C);
    EXPECT_EQ(status_call(func_800FB7F0, {0}), 0);
    // The save works on the block already in memory, so with no tallies to copy the old bytes
    // stay.
    EXPECT_EQ(bytes(block() + 0x18F0, 48), std::vector<uint8_t>(48, 0x3C));
    EXPECT_EQ(status_call(func_800FB458, {0}), 0);

    // Port 1 would reach entries 131..: no entry is moved, nothing written
    // past the 131 tallies.
    w32(kTallyBuffer, kTallies);
    // Indexes 0 to 130 make 131 tallies of 10 bytes, 1310 in all; the pattern after them would be
    // overwritten if entry 131 were handled.
    fill(kTallies + 1310, 200, 0x99);
    calls.clear();
    const auto slots = bytes(block(), 0x1920);
    // The status is still 0: the pak in port 1 opens and is written, only the entries are left
    // out.
    EXPECT_EQ(status_call(func_800FB7F0, {1}), 0);
    EXPECT_EQ(bytes(block(), 0x1920), slots);
    EXPECT_EQ(status_call(func_800FB458, {1}), 0);
    EXPECT_TRUE(calls_to(0x8000AD80).empty());
    EXPECT_EQ(bytes(kTallies + 1310, 200), std::vector<uint8_t>(200, 0x99));

    // A wild port whose 16 c wraps to 0 in 32 bits moves nothing either.
    scramble();
    w32(kTallyBuffer, kTallies);
    calls.clear();
    EXPECT_EQ(status_call(func_800FB7F0, {0x10000000}), 1);
    EXPECT_EQ(bytes(block(), 0x1920), slots);
    EXPECT_TRUE(calls_to(0x8000AD80).empty());
}

TEST_F(PakSaveSteps, SetRecordsThroughTheTrampolines) {
    // Set records 8..15 of the fan edition's table go to the pak.
    fill(kSetTable, 148 * 24, 0x5A);
    for (uint32_t r = 8; r < 16; ++r) {
        const uint32_t s = kSetTable + 148 * r;
        // Eight records take 1184 bytes in the table but only 864 in the block, so not every byte
        // is carried over. The bytes that the test does not set are zero, and the load has to
        // bring them back as zero.
        fill(s, 148, 0);
        put_text(s + 120, "SET " + std::to_string(r));
        for (uint32_t m = 0; m < 6; ++m) w16(s + 20 * m, uint16_t(r * 100 + m));
        w16(s + 144, uint16_t(r - 8));
    }
    const auto records = bytes(kSetTable + 148 * 8, 148 * 8);
    const auto entries = bytes(block(), 0x1924);
    // The context is set up by hand here so that the stack pointer and return address can be
    // checked after the call; both must come back unchanged.
    reset_context();
    arg(0, 0);
    ASSERT_TRUE(run(func_800FBC9C));
    EXPECT_EQ(v0(), 0u);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    EXPECT_EQ(U32(ctx.r31), kReturnAddress);
    EXPECT_EQ(bytes(block(), 0x1924), entries) << "entries and their check word untouched";
    EXPECT_EQ(be32(block() + 0x1C84), reference_check_word(bytes(block() + 0x1924, 864)));
    EXPECT_EQ(our_file(), bytes(block(), kFileSize));

    // Different contents are put in place, so the equality below can only come from the load.
    fill(kSetTable + 148 * 8, 148 * 8, 0xEE);
    reset_context();
    arg(0, 0);
    ASSERT_TRUE(run(func_800FBBE8));
    EXPECT_EQ(v0(), 0u);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    EXPECT_EQ(U32(ctx.r31), kReturnAddress);
    EXPECT_EQ(w32(kPauseWord), 0u);
    EXPECT_EQ(bytes(kSetTable + 148 * 8, 148 * 8), records);
    // The eight records on either side keep their pattern, so both ends of the copied range are
    // right.
    EXPECT_EQ(bytes(kSetTable, 148 * 8), std::vector<uint8_t>(148 * 8, 0x5A));
    EXPECT_EQ(bytes(kSetTable + 148 * 16, 148 * 8), std::vector<uint8_t>(148 * 8, 0x5A));

    // No pak: the status, and the table stays.
    w8(kPakPort, 0xFF);
    pak.present[0] = false;
    fill(kSetTable + 148 * 8, 148 * 8, 0xEE);
    reset_context();
    arg(0, 0);
    ASSERT_TRUE(run(func_800FBBE8));
    EXPECT_EQ(v0(), 1u);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    EXPECT_EQ(U32(ctx.r31), kReturnAddress);
    EXPECT_EQ(bytes(kSetTable + 148 * 8, 148 * 8), std::vector<uint8_t>(148 * 8, 0xEE));
}

} // namespace

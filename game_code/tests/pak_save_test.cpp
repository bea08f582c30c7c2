// The game's file on a controller pak (open, probe, create, read and check,
// listing with note texts, delete, repair, the first-page service) and the
// save steps that move entries 115..130 and eight set records through it.
// The pak file system is an in-memory fake at the console library's
// addresses: files by directory slot, scripted result codes, a rumble pak
// in chosen ports.
#include <gtest/gtest-spi.h>

#include <array>
#include <deque>
#include <optional>

#include "game_code/game_heap.hpp"
#include "save_fixture.hpp"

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

using namespace save_test;

constexpr uint32_t kPakRecord = 0x80115E60;
// Holds the number of the open port, or 0xFF when none is open.
constexpr uint32_t kPakPort = 0x8003ED4C;
constexpr uint32_t kPakFile = 0x80115ECC;
constexpr uint32_t kPakFlags = 0x80119294;
constexpr uint32_t kFileCount = 0x80115ED8;
constexpr uint32_t kNoteList = 0x80108CC8;
constexpr uint32_t kTallyBuffer = 0x80108CB8;
constexpr uint32_t kGameName = 0x80108A38;
constexpr uint32_t kExtension = 0x80108A48;
constexpr uint32_t kCharacterTable = 0x80108CCC;
constexpr uint32_t kSeparator = 0x80108ED0;
constexpr uint32_t kNoNote = 0x8010C2DC;
constexpr uint32_t kRelocatedBase = 0x80089038;
// The table starts 560 bytes below the address that SetUp stores at kRelocatedBase, so the two
// constants have to change together.
constexpr uint32_t kSetTable = 0x80388860 - 560;
constexpr uint16_t kCompany = 0x3451;
constexpr uint32_t kGameCode = 0x4E51374A;
// Layout of the 0x1D00 bytes as the tests check it: 16 entry slots of 215 bytes, 16 extended slots
// of 184 from 0xD70, 48 tally bytes from 0x18F0 and the check word over all of these at 0x1920.
// Then come 864 bytes of set records from 0x1924 with their word at 0x1C84, and the word over the
// whole file at 0x1CFC.
constexpr uint32_t kFileSize = 0x1D00;
constexpr uint32_t kTallies = 0x80310000;

// Addresses of the pak library's functions. install_pak() puts a fake behind each, so the game
// code above them runs unchanged against FakePak.
constexpr uint32_t kInit = 0x80035D00, kProbe = 0x800347D4, kSearch = 0x80035650, kAllocate = 0x80034A20,
                   kReadWrite = 0x80035070, kState = 0x800354B0, kDelete = 0x80034E50, kFree = 0x80035AF0,
                   kCount = 0x80035C00, kRepair = 0x80035FD0, kBlockRead = 0x80036D40, kBlockWrite = 0x80036F30;
constexpr uint32_t kLoadEntryFiles = 0x8000A858, kReleaseEntryFiles = 0x8000A8B4, kSubRecord = 0x8000B06C,
                   kEntryRecord = 0x8000B1A4;

using Name = std::array<uint8_t, 16>;
using Extension = std::array<uint8_t, 4>;

// A file is identified by company, code, name and extension together; find() compares all four.
struct PakFile {
    uint16_t company;
    uint32_t code;
    Name name;
    Extension extension;
    std::vector<uint8_t> data;
};

// The pak file system of the test: one pak per port that has one.
struct FakePak {
    std::array<bool, 4> present{true, true, true, true};
    std::array<bool, 4> rumble{};
    // Scripted results are used up one per call, after which the fake goes back to its normal
    // answer. This lets a test fail the first search and let the second succeed.
    std::deque<int32_t> init_codes, search_codes;
    // Unlike the queues above, these stay in force until the test sets them back to 0.
    int32_t read_code = 0, write_code = 0, allocate_code = 0, delete_code = 0, repair_code = 0;
    // One directory serves all four ports, so a file made through port 0 is also found through
    // port 1.
    std::array<std::optional<PakFile>, 16> files;
    uint32_t free_bytes = 0x5A00;
    int inits = 0, searches = 0, reads = 0, writes = 0;
};

const Name kOurName = {0x1A, 0x1B, 0x1C, 0x0F, 0x10, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Extension kOurExtension = {0x20, 0, 0, 0};

class PakSave : public SaveTest {
protected:
    FakePak pak;

    void SetUp() override {
        SaveTest::SetUp();
        for (uint32_t i = 115; i <= 130; ++i) fill_entry_record(i, i * 7);
        set_bytes(kGameName, std::vector<uint8_t>(kOurName.begin(), kOurName.end()));
        set_bytes(kExtension, std::vector<uint8_t>(kOurExtension.begin(), kOurExtension.end()));
        // Gives each character code its own byte pair that still shows the code: 0x21 becomes 0x82
        // 0x21. A wrong or shifted character in a converted text can then be traced.
        for (uint32_t c = 0; c < 256; ++c) {
            w8(kCharacterTable + 2 * c, uint8_t(0x80 | (c >> 4)));
            w8(kCharacterTable + 2 * c + 1, uint8_t(c));
        }
        set_bytes(kSeparator, {0xA1, 0x5D});
        // No port is open at the start, so the first call on a port has to initialise the pak.
        w8(kPakPort, 0xFF);
        w32(kRelocatedBase, 0x80388860);
        install_pak();
    }

    // ---- the fake file system ----

    uint32_t stack_arg(zarnet_context* c, uint32_t offset) const { return w32(U32(c->r29) + offset); }

    Name name_at(uint32_t at) const {
        Name n{};
        for (uint32_t i = 0; i < 16; ++i) n[i] = w8(at + i);
        return n;
    }
    Extension extension_at(uint32_t at) const {
        Extension e{};
        for (uint32_t i = 0; i < 4; ++i) e[i] = w8(at + i);
        return e;
    }
    // Returns the directory slot, or nothing if no file matches in all four parts.
    std::optional<uint32_t> find(uint16_t company, uint32_t code, const Name& name, const Extension& ext) const {
        for (uint32_t n = 0; n < 16; ++n) {
            const auto& f = pak.files[n];
            if (f && f->company == company && f->code == code && f->name == name && f->extension == ext) return n;
        }
        return std::nullopt;
    }

    void install_pak() {
        fake(kInit, [this](uint8_t*, zarnet_context* c) {
            ++pak.inits;
            EXPECT_EQ(U32(c->r5), kPakRecord);
            const uint32_t port = U32(c->r6);
            // Without a scripted code the answer is 0 for a pak, 1 for an empty or invalid port
            // and 11 for a rumble pak. The bound on port keeps a wild number from reading past the
            // arrays.
            int32_t code = port < 4 && pak.present[port] ? 0 : 1;
            if (port < 4 && pak.rumble[port]) code = 11;
            if (!pak.init_codes.empty()) {
                code = pak.init_codes.front();
                pak.init_codes.pop_front();
            }
            c->r2 = zarnet_sext32(uint32_t(code));
        });
        fake(kProbe, [this](uint8_t*, zarnet_context* c) {
            // The record is the caller's: the probe writes into it.
            const uint32_t record = U32(c->r5);
            // The record must lie in the caller's stack frame, at or above the stack pointer. The
            // probe fills its 104 bytes with junk, which would destroy the state of the open pak
            // if the shared record were passed.
            EXPECT_GE(record, U32(c->r29));
            for (uint32_t i = 0; i < 104; i += 4) w32(record + i, 0x0BADF00D);
            c->r2 = zarnet_sext32(pak.rumble[U32(c->r6)] ? 0 : 11);
        });
        fake(kSearch, [this](uint8_t*, zarnet_context* c) {
            ++pak.searches;
            const uint32_t out = stack_arg(c, 20);
            // A scripted code leaves the output word unwritten, so the caller must not take a file
            // number from a search that failed this way.
            if (!pak.search_codes.empty()) {
                c->r2 = zarnet_sext32(uint32_t(pak.search_codes.front()));
                pak.search_codes.pop_front();
                return;
            }
            const auto n = find(uint16_t(U32(c->r5)), U32(c->r6), name_at(U32(c->r7)), extension_at(stack_arg(c, 16)));
            w32(out, n ? *n : 0xFFFFFFFF);
            c->r2 = n ? 0 : 5;
        });
        fake(kAllocate, [this](uint8_t*, zarnet_context* c) {
            if (pak.allocate_code != 0) {
                c->r2 = pak.allocate_code;
                return;
            }
            // Takes the first free slot and reports its number, with the data zeroed. When all 16
            // are in use the loop falls through to code 8.
            for (uint32_t n = 0; n < 16; ++n) {
                if (pak.files[n]) continue;
                pak.files[n] = PakFile{uint16_t(U32(c->r5)), U32(c->r6), name_at(U32(c->r7)),
                                       extension_at(stack_arg(c, 16)), std::vector<uint8_t>(stack_arg(c, 20), 0)};
                w32(stack_arg(c, 24), n);
                c->r2 = 0;
                return;
            }
            c->r2 = 8;
        });
        fake(kReadWrite, [this](uint8_t*, zarnet_context* c) {
            const uint32_t n = U32(c->r5), mode = U32(c->r6), offset = U32(c->r7);
            const uint32_t size = stack_arg(c, 16), buffer = stack_arg(c, 20);
            const int32_t fail = mode == 0 ? pak.read_code : pak.write_code;
            // Attempts are counted before any check, so a test that compares these counters also
            // notices calls that failed.
            mode == 0 ? ++pak.reads : ++pak.writes;
            // A scripted failure takes precedence; otherwise a missing file or a range past its
            // end gives 5. Nothing is copied in either case, so a failed write leaves the file as
            // it was.
            if (fail != 0 || n >= 16 || !pak.files[n] || offset + size > pak.files[n]->data.size()) {
                c->r2 = zarnet_sext32(uint32_t(fail != 0 ? fail : 5));
                return;
            }
            auto& data = pak.files[n]->data;
            for (uint32_t i = 0; i < size; ++i) {
                if (mode == 0) {
                    w8(buffer + i, data[offset + i]);
                } else {
                    data[offset + i] = w8(buffer + i);
                }
            }
            c->r2 = 0;
        });
        fake(kState, [this](uint8_t*, zarnet_context* c) {
            const uint32_t n = U32(c->r5), out = U32(c->r6);
            if (n >= 16 || !pak.files[n]) {
                c->r2 = 5;
                return;
            }
            const PakFile& f = *pak.files[n];
            // The fields are packed: size at 0, code at 4, company at 8, extension at 10 and name
            // at 14. The listing test finds the first ten bytes in the same order at the start of
            // a note record.
            w32(out, uint32_t(f.data.size()));
            w32(out + 4, f.code);
            w16(out + 8, f.company);
            for (uint32_t i = 0; i < 4; ++i) w8(out + 10 + i, f.extension[i]);
            for (uint32_t i = 0; i < 16; ++i) w8(out + 14 + i, f.name[i]);
            c->r2 = 0;
        });
        fake(kDelete, [this](uint8_t*, zarnet_context* c) {
            const auto n = find(uint16_t(U32(c->r5)), U32(c->r6), name_at(U32(c->r7)), extension_at(stack_arg(c, 16)));
            // A scripted failure keeps the file, so a test can tell a reported deletion from a
            // real one.
            if (pak.delete_code == 0 && n) pak.files[*n].reset();
            c->r2 = pak.delete_code != 0 ? pak.delete_code : n ? 0 : 5;
        });
        fake(kFree, [this](uint8_t*, zarnet_context* c) {
            w32(U32(c->r5), pak.free_bytes);
            c->r2 = 0;
        });
        fake(kCount, [this](uint8_t*, zarnet_context* c) {
            uint32_t files = 0;
            for (const auto& f : pak.files) files += f ? 1 : 0;
            w32(U32(c->r5), 16);
            w32(U32(c->r6), files);
            c->r2 = 0;
        });
        fake(kRepair, [this](uint8_t*, zarnet_context* c) { c->r2 = pak.repair_code; });
        fake(kBlockRead, [this](uint8_t*, zarnet_context* c) {
            // The bytes number the page through: block b starts at 32 * b, so blocks 0 to 7 hold 0
            // to 255 without a repeat.
            for (uint32_t i = 0; i < 32; ++i) w8(U32(c->r7) + i, uint8_t(U32(c->r6) * 32 + i));
            c->r2 = 0;
        });
        fake(kBlockWrite, [](uint8_t*, zarnet_context*) { ADD_FAILURE() << "a pak block was written"; });
        fake(kLoadEntryFiles);
        fake(kReleaseEntryFiles);
        fake(kSubRecord, [this](uint8_t*, zarnet_context* c) {
            // Entry 0 serves as scratch space: the record is built there and copied out. A test
            // must not keep anything of its own in entry 0.
            fill_entry_record(0, default_seed(U32(c->r4)));
            for (uint32_t b = 0; b < 62; ++b) w8(U32(c->r6) + b, w8(secondary(0, U32(c->r5)) + b));
        });
        fake(kEntryRecord, [this](uint8_t*, zarnet_context* c) {
            fill_entry_record(0, default_seed(U32(c->r4)));
            for (uint32_t b = 0; b < 192; ++b) w8(U32(c->r5) + b, w8(entry_record(0) + b));
        });
    }

    // The defaults of id 0x0C01 + i are the fixture's records of seed i + 41.
    static uint32_t default_seed(uint32_t id) { return id - 0xC00 + 40; }
    std::vector<uint8_t> default_entry(uint32_t id) {
        fill_entry_record(0, default_seed(id));
        return entry_bytes(0);
    }

    void add_file(uint32_t n, uint16_t company, uint32_t code, const Name& name, const Extension& ext, uint32_t size) {
        pak.files[n] = PakFile{company, code, name, ext, std::vector<uint8_t>(size, 0)};
    }
    // The reference points into the file's slot. It is invalid once that file is deleted or
    // pak.files is assigned anew, so it must be fetched again after either.
    std::vector<uint8_t>& our_file() {
        const auto n = find(kCompany, kGameCode, kOurName, kOurExtension);
        EXPECT_TRUE(n.has_value());
        return pak.files[n.value_or(0)]->data;
    }
    uint32_t block() const { return image() + 0x8000; }

    // The pak's file with the block's check words right.
    void reseal_file(std::vector<uint8_t>& data) {
        // Only the last word, stored high byte first, is renewed. The words of the single slots
        // and the one at 0x1920 stay as they are, so a test can damage one slot and still get the
        // file past the check of the whole.
        const std::vector<uint8_t> region(data.begin(), data.begin() + 0x1CFC);
        const uint32_t sum = reference_check_word(region);
        for (uint32_t i = 0; i < 4; ++i) data[0x1CFC + i] = uint8_t(sum >> (24 - 8 * i));
    }

    // For functions that stop controller polling while they use the pak: whatever status they
    // return, the pause word must be 0 again.
    int32_t status_call(TranslatedFunc* f, std::initializer_list<uint32_t> a = {}) {
        const int32_t v = call(f, a);
        EXPECT_EQ(w32(kPauseWord), 0u) << "polling resumed";
        return v;
    }

    // Entry records and secondary records of indexes 115..130, as bytes.
    std::vector<uint8_t> entry_bytes(uint32_t index) const {
        // One entry is 192 bytes of record and four secondary records of 62, 440 bytes in all.
        auto out = bytes(entry_record(index), 192);
        for (uint32_t k = 0; k < 4; ++k) {
            const auto s = bytes(secondary(index, k), 62);
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    }
    uint32_t tally(uint32_t index) const { return kTallies + 10 * index; }
    std::vector<uint16_t> tally_of(uint32_t index) const {
        std::vector<uint16_t> out;
        for (uint32_t f = 0; f < 5; ++f) out.push_back(w16(tally(index) + 2 * f));
        return out;
    }
};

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
    // The third column is the port open before the call, the numbers after the status are the port
    // open after it and the expected inits and searches. An init code of 11 is settled by a probe:
    // 0x40 for a rumble pak, 11 if that fails too. Search code 2 means a changed pak, which is
    // initialised and searched once more; a second 2 is returned. A missing file gives 5 but
    // leaves the port open, while an absent pak leaves the earlier port number in place.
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
        // Flags and file number start as junk, so a right value afterwards was written by the
        // call.
        w32(kPakFlags, 0xFFFF);
        w32(kPakFile, 0xEE);
        calls.clear();
        EXPECT_EQ(status_call(func_800F53D8, {1}), c.status);
        EXPECT_EQ(w32(kStatusWord), uint32_t(c.status));
        EXPECT_EQ(w8(kPakPort), c.open_after);
        EXPECT_EQ(pak.inits, c.inits);
        EXPECT_EQ(pak.searches, c.searches);
        EXPECT_EQ(w32(kPakFlags), c.flags);
        if (c.status == 0) EXPECT_EQ(w32(kPakFile), 3u);
        // Both calls are made once in every case, also when the pak is absent or the search fails.
        EXPECT_EQ(calls_to(0x800049F4).size(), 1u);
        EXPECT_EQ(calls_to(0x80004A38).size(), 1u);
    }
}

TEST_F(PakSave, ProbingAPortLeavesTheOpenPort) {
    w8(kPakPort, 3);
    // A probe asks only what is in a port. It neither searches for the file nor makes that port
    // the open one, so port 3 stays open through all three results.
    pak.rumble[2] = true;
    EXPECT_EQ(status_call(func_800FC29C, {2}), 0x40);
    EXPECT_EQ(status_call(func_800FC29C, {1}), 0);
    pak.present[0] = false;
    EXPECT_EQ(status_call(func_800FC29C, {0}), 1);
    EXPECT_EQ(w8(kPakPort), 3);
    EXPECT_EQ(pak.searches, 0);
}

// ---- the file --------------------------------------------------------------------------

TEST_F(PakSave, CreatingTheFileWritesTheDefaultBlock) {
    // Junk in the block first: a byte the default block failed to set would show up as 0xEE.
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
    EXPECT_EQ(be32(block() + 0x1C84), reference_check_word(std::vector<uint8_t>(864, 0)));
    EXPECT_EQ(be32(block() + 0x1920), reference_check_word(bytes(block(), 0x1920)));
    EXPECT_TRUE(section_sealed(14));
    // A slot is 211 bytes and its check word, 215 together. Slot 15 ends at 16 * 215 = 3440 =
    // 0xD70, exactly where the extended slots of 180 + 4 bytes begin.
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(be32(block() + 215 * i + 211), reference_check_word(bytes(block() + 215 * i, 211))) << i;
        const uint32_t ext = block() + 0xD70 + 184 * i;
        EXPECT_EQ(be32(ext + 180), reference_check_word(bytes(ext, 180))) << i;
    }

    // Loading gives entries 115.. the records of ids 0x0C01..
    w32(kTallyBuffer, kTallies);
    EXPECT_EQ(status_call(func_800FB458, {0}), 0);
    for (uint32_t i : {0u, 7u, 15u}) EXPECT_EQ(entry_bytes(115 + i), default_entry(0xC01 + i)) << i;

    // A failing allocation, and no pak at all.
    pak.files = {};
    pak.allocate_code = 8;
    EXPECT_EQ(status_call(func_800F5808), 8);
    const int written = pak.writes;
    // The port is still open from the first call. Forgetting it forces a new initialisation, which
    // then finds no pak.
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
    // No default record was asked for, which shows that a failed read does not start a rebuild.
    // Otherwise a passing read error would cost the player a good file.
    EXPECT_TRUE(calls_to(kSubRecord).empty());

    // A damaged file: rebuilt from defaults and written; the write's status.
    pak.read_code = 0;
    // One flipped bit is enough, as the word at 0x1CFC no longer matches.
    file[100] ^= 1;
    pak.write_code = 4;
    // The rebuild runs but its write fails, so the file on the pak stays damaged. That is why the
    // next call finds the damage again and can write the defaults.
    EXPECT_EQ(call(func_800F5990, {}), 4);
    pak.write_code = 0;
    EXPECT_EQ(call(func_800F5990, {}), 0);
    EXPECT_NE(file, whole);
    EXPECT_EQ(file, bytes(block(), kFileSize));
    EXPECT_TRUE(section_sealed(14));
}

// ---- listing, deleting, repairing ---------------------------------------------------

TEST_F(PakSave, ListingNotesWithTheirTexts) {
    add_file(0, kCompany, kGameCode, kOurName, kOurExtension, 0x1D00);
    // The name has zeros in the middle and a last character, so a conversion that stopped at the
    // first zero would lose the end.
    const Name other = {0x21, 0x22, 0x23, 0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2F};
    add_file(2, 0x1234, 0x41424344, other, {0, 9, 9, 9}, 0x200);
    // A junk count that the listing has to replace with its own.
    w32(kFileCount, 7);
    EXPECT_EQ(status_call(func_800F5DDC, {0}), 0);
    EXPECT_EQ(call(func_800F60E8, {}), 2);
    EXPECT_EQ(call(func_800F60F4, {}), 16);
    EXPECT_EQ(call(func_800F6100, {}), 0x5A00);
    const uint32_t list = w32(kNoteList);
    ASSERT_NE(list, 0u);

    // 16 name characters make 32 bytes; the separator adds 2 and the extension 8. The text is
    // padded with zeros to 48. Only the first extension byte decides: {0, 9, 9, 9} counts as no
    // extension.
    auto expected_text = [](const Name& name, const Extension& ext) {
        std::vector<uint8_t> out;
        for (uint8_t c : name) out.insert(out.end(), {uint8_t(0x80 | (c >> 4)), c});
        if (ext[0] != 0) {
            out.insert(out.end(), {0xA1, 0x5D});
            for (uint8_t c : ext) out.insert(out.end(), {uint8_t(0x80 | (c >> 4)), c});
        }
        out.resize(48, 0);
        return out;
    };
    EXPECT_EQ(bytes(list, 10), (std::vector<uint8_t>{0, 0, 0x1D, 0, 0x4E, 0x51, 0x37, 0x4A, 0x34, 0x51}));
    EXPECT_EQ(bytes(list + 32, 48), expected_text(kOurName, kOurExtension));
    // Note records are 80 bytes with the text at +32. The second record comes from directory slot
    // 2: empty slots are skipped, so a note index is not a slot number.
    EXPECT_EQ(bytes(list + 80 + 32, 48), expected_text(other, {0, 9, 9, 9})) << "no separator without an extension";
    EXPECT_EQ(uint32_t(call(func_800F606C, {1})), list + 80 + 32);
    EXPECT_EQ(uint32_t(call(func_800F606C, {2})), kNoNote);
    EXPECT_EQ(call(func_800F60AC, {1}), 0x200);
    EXPECT_EQ(call(func_800F60AC, {2}), 0);

    // A listing whose open says "no file of ours" still lists.
    call(func_800F603C, {});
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
    // The 160 bytes behind the one-record list, where two more records would land if the second
    // listing wrote all three files.
    const auto after = bytes(list + 80, 160);
    // Two more files, listed into the one-record list kept from before.
    add_file(1, 0x2222, 2, kOurName, {2, 0, 0, 0}, 0x100);
    add_file(9, 0x3333, 3, kOurName, {3, 0, 0, 0}, 0x100);
    EXPECT_EQ(status_call(func_800F5DDC, {0}), 0);
    EXPECT_EQ(w32(kNoteList), list);
    EXPECT_EQ(call(func_800F60E8, {}), 3);
    // Slot 1 comes before slot 5 in the directory, so the single record now holds the file with
    // company 0x2222.
    EXPECT_EQ(w16(list + 8), 0x2222);
    EXPECT_EQ(bytes(list + 80, 160), after);
    // Index 1 is below the count of 3 but beyond the one record that was kept, so the count alone
    // is not the limit for looking at or deleting a note.
    EXPECT_EQ(uint32_t(call(func_800F606C, {1})), kNoNote);
    EXPECT_EQ(call(func_800F60AC, {2}), 0);
    EXPECT_EQ(status_call(func_800F610C, {1}), -1);
    // Freed: no note can be looked at.
    const uint32_t in_use = w32(game_code::heap::kInUseCount);
    call(func_800F603C, {});
    // The second call finds no list and must change nothing, so the number of heap blocks in use
    // falls by just one.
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
    // Below zero, exactly the number of notes, and far beyond it. The refusal still makes the
    // resume call checked below.
    for (int32_t i : {-1, 2, 100}) {
        calls.clear();
        EXPECT_EQ(status_call(func_800F610C, {uint32_t(i)}), -1) << i;
        EXPECT_TRUE(calls_to(kDelete).empty());
        EXPECT_EQ(calls_to(0x80004A38).size(), 1u);
    }
    pak.delete_code = 4;
    EXPECT_EQ(status_call(func_800F610C, {1}), 4);
    EXPECT_TRUE(pak.files[4].has_value());
    pak.delete_code = 0;
    // Note 1 is the second file found, in directory slot 4. Its stored company, code, name and
    // extension choose the file, so the one in slot 0 with the same name stays.
    EXPECT_EQ(status_call(func_800F610C, {1}), 0);
    EXPECT_FALSE(pak.files[4].has_value());
    EXPECT_TRUE(pak.files[0].has_value());
}

TEST_F(PakSave, RepairForgetsTheOpenPort) {
    w8(kPakPort, 0);
    pak.repair_code = 10;
    EXPECT_EQ(status_call(func_800F61BC), 10);
    // The port is forgotten even though the repair failed, so the next open initialises the pak
    // again instead of relying on its old state.
    EXPECT_EQ(w8(kPakPort), 0xFF);
    ASSERT_EQ(calls_to(kRepair).size(), 1u);
    EXPECT_EQ(calls_to(kRepair)[0].a0, kPakRecord);
}

TEST_F(PakSave, FirstPageServiceOnlyReads) {
    const uint32_t in_use = w32(game_code::heap::kInUseCount);
    ASSERT_TRUE(run(func_800F3F28));
    const auto reads = calls_to(kBlockRead);
    ASSERT_EQ(reads.size(), 8u);
    for (uint32_t b = 0; b < 8; ++b) {
        EXPECT_EQ(reads[b].a0, kControllerQueue);
        EXPECT_EQ(reads[b].a1, 0u);
        EXPECT_EQ(reads[b].a2, b);
        // The eight blocks of 32 bytes go one after the other into a single buffer of 256 bytes.
        // The fake for block writes fails the test if it is ever called.
        EXPECT_EQ(reads[b].a3, reads[0].a3 + 32 * b);
    }
    EXPECT_EQ(w32(game_code::heap::kInUseCount), in_use) << "the buffer is freed";
    EXPECT_EQ(w32(kPauseWord), 0u);
}

TEST_F(PakSave, TheUnusedThread) {
    std::vector<uint32_t> created, started;
    fake_entry(osCreateThread_zarnet, [&](uint8_t* r, zarnet_context* c) {
        // osCreateThread takes six arguments. The first four come in registers and the last two,
        // stack and priority, lie at 16 and 20 above the caller's stack pointer.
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
        // The file must exist before the steps run. It is created with default contents, so a test
        // that finds the real entries in it knows that they were saved.
        ASSERT_EQ(status_call(func_800F5808), 0);
        w32(kTallyBuffer, kTallies);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t n = 115 + i;
            w16(tally(n), uint16_t(i));
            w16(tally(n) + 2, uint16_t(2 * i));
            w16(tally(n) + 4, uint16_t(3 * i));
        }
        // 200 still fits the single byte a count has in the file; the 300 given to entry 116 does
        // not.
        w16(tally(115), 200);
        w16(tally(115) + 2, 5);
        w16(tally(115) + 4, 1);
        w16(tally(116), 300);
        for (uint32_t n = 115; n <= 130; ++n) saved.push_back(entry_bytes(n));
    }
    // Other records and counts in memory, as a later visit would have.
    void scramble() {
        // The seeds 3n + 1 never equal the 7n used in SetUp, so no entry can look restored by
        // chance.
        for (uint32_t n = 115; n <= 130; ++n) fill_entry_record(n, n * 3 + 1);
        fill(tally(115), 160, 0x44);
    }
};

TEST_F(PakSaveSteps, EntriesRoundTripThroughThePak) {
    EXPECT_EQ(status_call(func_800FB7F0, {0}), 0);
    EXPECT_EQ(w32(kStatusWord), 0u);
    EXPECT_EQ(our_file(), bytes(block(), kFileSize));
    EXPECT_EQ(be32(block() + 0x1920), reference_check_word(bytes(block(), 0x1920)));
    EXPECT_TRUE(section_sealed(14));
    // Three bytes per entry: 300 is stored as its low byte, 300 - 256 = 44.
    EXPECT_EQ(bytes(block() + 0x18F0, 6), (std::vector<uint8_t>{200, 5, 1, 44, 2, 3}));

    scramble();
    EXPECT_EQ(status_call(func_800FB458, {0}), 0);
    for (uint32_t n = 115; n <= 130; ++n) EXPECT_EQ(entry_bytes(n), saved[n - 115]) << n;
    // Loading restores the three counts and works out the last two fields: the total, and the
    // first count in thousandths of it, rounded down. Here 200 + 5 + 1 = 206 and 200 * 1000 / 206
    // = 970; for entry 116, 44 * 1000 / 49 = 897.
    EXPECT_EQ(tally_of(115), (std::vector<uint16_t>{200, 5, 1, 206, 970}));
    EXPECT_EQ(tally_of(116), (std::vector<uint16_t>{44, 2, 3, 49, 897}));
    EXPECT_EQ(tally_of(125), (std::vector<uint16_t>{10, 20, 30, 60, 166}));
}

TEST_F(PakSaveSteps, DamagedSlotsKeepTheirEntries) {
    ASSERT_EQ(status_call(func_800FB7F0, {0}), 0);
    auto& file = our_file();
    file[215 * 3 + 20] ^= 0x10;              // entry 118's slot
    file[0xD70 + 184 * 5 + 100] ^= 0x01;     // entry 120's extended slot
    // Now the file as a whole passes and only the two slot words are wrong. The word at 0x1920 is
    // stale as well, yet the other fourteen entries still load.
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
    // Only the extended slot of entry 120 was damaged, but its intact main slot is not taken
    // either: an entry is replaced as a whole or not at all.
    EXPECT_EQ(entry_bytes(120), kept120);
    EXPECT_EQ(tally_of(118), tally118);
    EXPECT_EQ(tally_of(119), (std::vector<uint16_t>{4, 8, 12, 24, 166}));
}

TEST_F(PakSaveSteps, WithoutAPakTheBlockIsStillBuilt) {
    const auto file = our_file();
    w8(kPakPort, 0xFF);
    pak.present[0] = false;
    // The block is cleared so that its contents afterwards can only come from this save, and the
    // check word below is compared with that of an all-zero block for the same reason.
    fill(block(), 0x1924, 0);
    EXPECT_EQ(status_call(func_800FB7F0, {0}), 1);
    EXPECT_EQ(w32(kStatusWord), 1u);
    EXPECT_EQ(our_file(), file) << "nothing written";
    EXPECT_EQ(be32(block() + 0x1920), reference_check_word(bytes(block(), 0x1920)));
    EXPECT_NE(be32(block() + 0x1920), reference_check_word(std::vector<uint8_t>(0x1920, 0)));
    EXPECT_TRUE(section_sealed(14));

    scramble();
    const auto kept = entry_bytes(115);
    EXPECT_EQ(status_call(func_800FB458, {0}), 1);
    EXPECT_EQ(entry_bytes(115), kept);

    // A pak whose write fails: its status, the block keeps the data.
    pak.present[0] = true;
    pak.write_code = 4;
    EXPECT_EQ(status_call(func_800FB7F0, {0}), 4);
    // The scrambled counts are 0x4444, stored as their low byte 0x44. The block was thus filled
    // before the write was tried, and the failed write did not undo it.
    EXPECT_EQ(bytes(block() + 0x18F0, 3), (std::vector<uint8_t>{0x44, 0x44, 0x44}));
}

TEST_F(PakSaveSteps, TalliesAndEntriesThatDoNotExistAreLeftAlone) {
    // No tally buffer: the counts stay as the block has them.
    ASSERT_EQ(status_call(func_800FB7F0, {0}), 0);
    w32(kTallyBuffer, 0);
    // A recognisable pattern in the 48 tally bytes, which the save must leave as it is when there
    // are no counts to copy.
    fill(block() + 0x18F0, 48, 0x3C);
    EXPECT_EQ(status_call(func_800FB7F0, {0}), 0);
    EXPECT_EQ(bytes(block() + 0x18F0, 48), std::vector<uint8_t>(48, 0x3C));
    EXPECT_EQ(status_call(func_800FB458, {0}), 0);

    // Port 1 would reach entries 131..: no entry is moved, nothing written
    // past the 131 tallies.
    w32(kTallyBuffer, kTallies);
    // 131 tallies of 10 bytes end at 1310. The marked bytes behind them would change if port 1
    // were taken to mean entries 131 to 146.
    fill(kTallies + 1310, 200, 0x99);
    calls.clear();
    const auto slots = bytes(block(), 0x1920);
    EXPECT_EQ(status_call(func_800FB7F0, {1}), 0);
    EXPECT_EQ(bytes(block(), 0x1920), slots);
    EXPECT_EQ(status_call(func_800FB458, {1}), 0);
    EXPECT_TRUE(calls_to(0x8000AD80).empty());
    EXPECT_EQ(bytes(kTallies + 1310, 200), std::vector<uint8_t>(200, 0x99));

    // A wild port whose 16 c wraps to 0 in 32 bits moves nothing either.
    scramble();
    w32(kTallyBuffer, kTallies);
    calls.clear();
    // 16 * 0x10000000 is 2^32, which leaves 0 in 32 bits and would select entries 115 to 130 just
    // like port 0. The port itself has to be checked, not the product. The status 1 is the fake's
    // answer for a port above 3.
    EXPECT_EQ(status_call(func_800FB7F0, {0x10000000}), 1);
    EXPECT_EQ(bytes(block(), 0x1920), slots);
    EXPECT_TRUE(calls_to(0x8000AD80).empty());
}

TEST_F(PakSaveSteps, SetRecordsThroughTheTrampolines) {
    // Set records 8..15 of the fan edition's table go to the pak.
    fill(kSetTable, 148 * 24, 0x5A);
    // The block has 864 / 8 = 108 bytes for a record of 148, so a record cannot be copied whole.
    // Only the fields filled here, six halfwords 20 bytes apart, the text at 120 and the halfword
    // at 144, hold data; the rest is zeroed so that the records can be compared byte for byte.
    for (uint32_t r = 8; r < 16; ++r) {
        const uint32_t s = kSetTable + 148 * r;
        fill(s, 148, 0);
        put_text(s + 120, "SET " + std::to_string(r));
        for (uint32_t m = 0; m < 6; ++m) w16(s + 20 * m, uint16_t(r * 100 + m));
        w16(s + 144, uint16_t(r - 8));
    }
    const auto records = bytes(kSetTable + 148 * 8, 148 * 8);
    const auto entries = bytes(block(), 0x1924);
    // The trampolines are entered directly with the argument in a register. Stack pointer and
    // return address are checked afterwards, since a trampoline that did not restore them would
    // send its caller astray.
    reset_context();
    arg(0, 0);
    ASSERT_TRUE(run(func_800FBC9C));
    EXPECT_EQ(v0(), 0u);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    EXPECT_EQ(U32(ctx.r31), kReturnAddress);
    EXPECT_EQ(bytes(block(), 0x1924), entries) << "entries and their check word untouched";
    EXPECT_EQ(be32(block() + 0x1C84), reference_check_word(bytes(block() + 0x1924, 864)));
    EXPECT_EQ(our_file(), bytes(block(), kFileSize));

    fill(kSetTable + 148 * 8, 148 * 8, 0xEE);
    reset_context();
    arg(0, 0);
    ASSERT_TRUE(run(func_800FBBE8));
    EXPECT_EQ(v0(), 0u);
    EXPECT_EQ(U32(ctx.r29), kStackTop);
    EXPECT_EQ(U32(ctx.r31), kReturnAddress);
    EXPECT_EQ(w32(kPauseWord), 0u);
    EXPECT_EQ(bytes(kSetTable + 148 * 8, 148 * 8), records);
    // Records 0 to 7 and 16 to 23 keep their filling, so the load writes exactly the eight records
    // in between.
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

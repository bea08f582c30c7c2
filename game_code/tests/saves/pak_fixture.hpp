// The controller-pak tests' fixture: an in-memory pak file system at the
// console library's addresses (files by directory slot, scripted result
// codes, rumble paks in chosen ports) over the save fixture.
#pragma once

#include <array>
#include <deque>
#include <optional>

#include "save_fixture.hpp"

namespace pak_test {

using namespace save_test;

// Calls to the pak library's addresses are redirected to lambdas that work on a FakePak held in
// the fixture. SetUp writes the file's identity, the character table and the entry records into
// game memory, closes the open port and then installs the lambdas. A test arranges the FakePak,
// runs a game function through status_call or call, and then compares status, memory, call counts
// and file bytes. The lambdas take their arguments from the registers and the caller's stack, as
// the MIPS convention passes them, and return a code in r2.
constexpr uint32_t kPakRecord = 0x80115E60;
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
// must change together.
constexpr uint32_t kSetTable = 0x80388860 - 560;
constexpr uint16_t kCompany = 0x3451;
constexpr uint32_t kGameCode = 0x4E51374A;
constexpr uint32_t kFileSize = 0x1D00;
constexpr uint32_t kTallies = 0x80310000;

constexpr uint32_t kInit = 0x80035D00, kProbe = 0x800347D4, kSearch = 0x80035650, kAllocate = 0x80034A20,
                   kReadWrite = 0x80035070, kState = 0x800354B0, kDelete = 0x80034E50, kFree = 0x80035AF0,
                   kCount = 0x80035C00, kRepair = 0x80035FD0, kBlockRead = 0x80036D40, kBlockWrite = 0x80036F30;
constexpr uint32_t kLoadEntryFiles = 0x8000A858, kReleaseEntryFiles = 0x8000A8B4, kSubRecord = 0x8000B06C,
                   kEntryRecord = 0x8000B1A4;

using Name = std::array<uint8_t, 16>;
using Extension = std::array<uint8_t, 4>;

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
    // Scripted results are used up one per call and override the simulated result; once a queue is
    // empty, the simulation answers again.
    std::deque<int32_t> init_codes, search_codes;
    // Unlike the queues, these codes stay in force until a test clears them; 0 lets the operation
    // go ahead.
    int32_t read_code = 0, write_code = 0, allocate_code = 0, delete_code = 0, repair_code = 0;
    // The index is the directory slot. All ports share this one set of files, because no file
    // operation below looks at the port.
    std::array<std::optional<PakFile>, 16> files;
    uint32_t free_bytes = 0x5A00;
    // These count attempts, including those that fail, so an unchanged count means that the call
    // was not even made.
    int inits = 0, searches = 0, reads = 0, writes = 0;
};

const Name kOurName = {0x1A, 0x1B, 0x1C, 0x0F, 0x10, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Extension kOurExtension = {0x20, 0, 0, 0};

class PakSave : public SaveTest {
protected:
    FakePak pak;

    void SetUp() override {
        SaveTest::SetUp();
        // Each entry gets its own seed, so a record that ends up at the wrong index shows in a
        // comparison.
        for (uint32_t i = 115; i <= 130; ++i) fill_entry_record(i, i * 7);
        set_bytes(kGameName, std::vector<uint8_t>(kOurName.begin(), kOurName.end()));
        set_bytes(kExtension, std::vector<uint8_t>(kOurExtension.begin(), kOurExtension.end()));
        // Each character becomes two bytes, 0x80 plus its high four bits and then the character
        // itself: 0x1A becomes 0x81, 0x1A.
        for (uint32_t c = 0; c < 256; ++c) {
            w8(kCharacterTable + 2 * c, uint8_t(0x80 | (c >> 4)));
            w8(kCharacterTable + 2 * c + 1, uint8_t(c));
        }
        set_bytes(kSeparator, {0xA1, 0x5D});
        // 0xFF means that no port is open, so the first open has to go through the init call.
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
    // All four parts must match. Two files that differ only in their extension are separate files,
    // and the lowest matching slot wins.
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
            // The later checks win: an empty port gives 1, a rumble pak gives 11 whether or not a
            // pak is present, and a scripted code replaces either.
            int32_t code = port < 4 && pak.present[port] ? 0 : 1;
            if (port < 4 && pak.rumble[port]) code = 11;
            if (!pak.init_codes.empty()) {
                code = pak.init_codes.front();
                pak.init_codes.pop_front();
            }
            // Results are sign-extended from 32 bits, the form in which a MIPS register holds a
            // 32-bit value, so a negative code stays negative.
            c->r2 = zarnet_sext32(uint32_t(code));
        });
        fake(kProbe, [this](uint8_t*, zarnet_context* c) {
            // The record is the caller's: the probe writes into it.
            const uint32_t record = U32(c->r5);
            // The record has to lie at or above the stack pointer, in stack memory of the caller.
            // Its 104 bytes are then overwritten, so code that relied on the old contents would
            // notice.
            EXPECT_GE(record, U32(c->r29));
            for (uint32_t i = 0; i < 104; i += 4) w32(record + i, 0x0BADF00D);
            c->r2 = zarnet_sext32(pak.rumble[U32(c->r6)] ? 0 : 11);
        });
        fake(kSearch, [this](uint8_t*, zarnet_context* c) {
            ++pak.searches;
            const uint32_t out = stack_arg(c, 20);
            // A scripted result returns before the output word is written, so the caller's slot
            // number keeps its old value.
            if (!pak.search_codes.empty()) {
                c->r2 = zarnet_sext32(uint32_t(pak.search_codes.front()));
                pak.search_codes.pop_front();
                return;
            }
            // The fifth argument, at sp + 16, is the extension's address; the sixth, at sp + 20,
            // says where the slot number goes.
            const auto n = find(uint16_t(U32(c->r5)), U32(c->r6), name_at(U32(c->r7)), extension_at(stack_arg(c, 16)));
            w32(out, n ? *n : 0xFFFFFFFF);
            c->r2 = n ? 0 : 5;
        });
        fake(kAllocate, [this](uint8_t*, zarnet_context* c) {
            if (pak.allocate_code != 0) {
                c->r2 = pak.allocate_code;
                return;
            }
            // The first empty slot is taken and filled with zeros to the requested size. Existing
            // files with the same identity are not looked for, free_bytes is not reduced, and
            // sixteen used slots give 8.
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
            // The count goes up before the failure checks, so a refused transfer is counted as
            // well.
            mode == 0 ? ++pak.reads : ++pak.writes;
            // A transfer may end exactly at the end of the file: in 0x1D00 bytes, offset 0x1CE0
            // with size 32 passes, and one byte more gives 5. A failed transfer moves no bytes at
            // all.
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
            // The state takes 30 bytes: size at +0, code at +4, company at +8, extension at +10
            // and name at +14. The listing tests find the first ten of them at the start of a
            // note's record.
            w32(out, uint32_t(f.data.size()));
            w32(out + 4, f.code);
            w16(out + 8, f.company);
            for (uint32_t i = 0; i < 4; ++i) w8(out + 10 + i, f.extension[i]);
            for (uint32_t i = 0; i < 16; ++i) w8(out + 14 + i, f.name[i]);
            c->r2 = 0;
        });
        fake(kDelete, [this](uint8_t*, zarnet_context* c) {
            const auto n = find(uint16_t(U32(c->r5)), U32(c->r6), name_at(U32(c->r7)), extension_at(stack_arg(c, 16)));
            // A scripted failure leaves the file in place, so a test can tell a reported error
            // from a deletion that happened.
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
            // The eight blocks of a 256-byte page hold the bytes 0 to 255, so each block has
            // different contents.
            for (uint32_t i = 0; i < 32; ++i) w8(U32(c->r7) + i, uint8_t(U32(c->r6) * 32 + i));
            c->r2 = 0;
        });
        fake(kBlockWrite, [](uint8_t*, zarnet_context*) { ADD_FAILURE() << "a pak block was written"; });
        fake(kLoadEntryFiles);
        fake(kReleaseEntryFiles);
        fake(kSubRecord, [this](uint8_t*, zarnet_context* c) {
            // Record 0 serves as scratch space: it is refilled from the id's seed and the wanted
            // part is copied out. Tests therefore must not keep anything in entry 0.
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
    // This overwrites record 0 as well, so entry_bytes(0) taken earlier no longer describes memory
    // afterwards.
    std::vector<uint8_t> default_entry(uint32_t id) {
        fill_entry_record(0, default_seed(id));
        return entry_bytes(0);
    }

    void add_file(uint32_t n, uint16_t company, uint32_t code, const Name& name, const Extension& ext, uint32_t size) {
        pak.files[n] = PakFile{company, code, name, ext, std::vector<uint8_t>(size, 0)};
    }
    // The reference points into the slot itself. It follows later writes to the file, but must not
    // be used once the slot is deleted or pak is replaced.
    std::vector<uint8_t>& our_file() {
        const auto n = find(kCompany, kGameCode, kOurName, kOurExtension);
        EXPECT_TRUE(n.has_value());
        return pak.files[n.value_or(0)]->data;
    }
    uint32_t block() const { return image() + 0x8000; }

    // The pak's file with the block's check words right.
    void reseal_file(std::vector<uint8_t>& data) {
        // Only the outer check word is renewed; it covers 0x1CFC bytes and is stored big-endian in
        // the last four. The check words inside the block stay as they are, so a test can damage a
        // single slot and still have the file accepted as a whole.
        const std::vector<uint8_t> region(data.begin(), data.begin() + 0x1CFC);
        const uint32_t sum = reference_check_word(region);
        for (uint32_t i = 0; i < 4; ++i) data[0x1CFC + i] = uint8_t(sum >> (24 - 8 * i));
    }

    int32_t status_call(TranslatedFunc* f, std::initializer_list<uint32_t> a = {}) {
        const int32_t v = call(f, a);
        // Failing calls are held to this too: the pause word has to be back at 0 whatever the
        // status.
        EXPECT_EQ(w32(kPauseWord), 0u) << "polling resumed";
        return v;
    }

    // Entry records and secondary records of indexes 115..130, as bytes.
    std::vector<uint8_t> entry_bytes(uint32_t index) const {
        // The result is 192 bytes of entry record followed by four secondary records of 62 bytes,
        // 440 in all.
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
        // A tally is five 16-bit fields, which gives the stride of 10 bytes.
        for (uint32_t f = 0; f < 5; ++f) out.push_back(w16(tally(index) + 2 * f));
        return out;
    }
};

} // namespace pak_test

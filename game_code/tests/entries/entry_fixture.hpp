// Fixture of the entry tests: a ROM entry table of 115 records written where
// the cartridge data lies, an entry string table, entry files 107 and 108
// and the entries' packed files on the fake cartridge, doubles of the
// front-end overlay's packers, and an independent most-significant-bit-first
// bit model for packed records.
//
// ROM entries: slot 0 has id 0; slots 1-98 ids 0x100 + k; slots 99-114 ids
// 0xC01-0xC10 (the sources of the extra entries). Record k stores index k at
// +2, and bytes +4 ... +9 = k + 1 ... k + 6, its packed files 2000 + k and
// 2200 + k, its first variant record 4k and first name string 2k.
// String n of the string table is "Sn".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game_code/entry_layout.hpp"
#include "game_code/game_heap.hpp"
#include "game_code/fan_edition.hpp"
#include "rom_files.hpp"

GAME_DECL(80000898);

namespace game_test {

using namespace game_code::entry;

// Bits most significant first, as the packed record writer lays them out.
class BitModel {
public:
    void put(uint64_t value, uint32_t n) {
        for (uint32_t i = n; i-- > 0;) bits_.push_back((value >> i) & 1);
    }
    uint64_t get(size_t at, uint32_t n) const {
        uint64_t v = 0;
        for (uint32_t i = 0; i < n; ++i) v = v << 1 | (at + i < bits_.size() ? bits_[at + i] : 0);
        return v;
    }
    size_t size() const { return bits_.size(); }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out((bits_.size() + 7) / 8);
        for (size_t i = 0; i < bits_.size(); ++i) out[i / 8] |= uint8_t(bits_[i] << (7 - i % 8));
        return out;
    }
    static BitModel of(const std::vector<uint8_t>& bytes, size_t bits) {
        BitModel m;
        for (size_t i = 0; i < bits; ++i) m.bits_.push_back((bytes[i / 8] >> (7 - i % 8)) & 1);
        return m;
    }

private:
    std::vector<bool> bits_;
};

class EntryTest : public CartridgeTest {
public:
    static constexpr uint32_t kRecords = 0x80500000;  // ROM entry records, 32 bytes apart
    static constexpr uint32_t kStrings = 0x80510000;  // the string table when placed by hand
    static constexpr uint32_t kScratch = 0x80520000;  // buffers of the tests
    static constexpr uint32_t kStringCount = 300;

protected:
    RomFiles files;

    static uint32_t id_of(uint32_t k) { return k == 0 ? 0 : k < 99 ? 0x100 + k : 0xC01 + (k - 99); }
    static uint32_t record_at(uint32_t k) { return kRecords + 32 * k; }

    void SetUp() override {
        CartridgeTest::SetUp();
        for (uint32_t k = 0; k < kRomEntries; ++k) {
            const uint32_t r = record_at(k);
            w32(kRomEntryTable + 4 * k, r);
            w16(r + RomEntry::kId, uint16_t(id_of(k)));
            w16(r + RomEntry::kMemberIndex, uint16_t(k));
            for (uint32_t b = 0; b < 6; ++b) w8(r + 4 + b, uint8_t(k + 1 + b));
            w16(r + RomEntry::kChoicesFile, uint16_t(2000 + k));
            w16(r + RomEntry::kProfileFile, uint16_t(2200 + k));
            w16(r + RomEntry::kFirstVariant, uint16_t(4 * k));
            w16(r + RomEntry::kFirstName, uint16_t(2 * k));
        }
    }

    static std::string string_of(uint32_t n) { return "S" + std::to_string(n); }

    // The entry string table: offsets (big-endian u16, from the table's
    // start), then the strings.
    static std::vector<uint8_t> string_table() {
        std::vector<uint8_t> out(2 * kStringCount);
        for (uint32_t n = 0; n < kStringCount; ++n) {
            const uint32_t offset = uint32_t(out.size());
            out[2 * n] = uint8_t(offset >> 8);
            out[2 * n + 1] = uint8_t(offset);
            for (char c : string_of(n)) out.push_back(uint8_t(c));
            out.push_back(0);
        }
        return out;
    }
    void place_string_table() {
        put_bytes(kStrings, string_table());
        w32(kStringTable, kStrings);
    }

    // Byte i of record n of entry file 107.
    static uint8_t variant_source_byte(uint32_t n, uint32_t i) { return uint8_t(3 * n + i + 1); }

    // Entry files 107 and 108, the packed files of every ROM entry (byte i of
    // file f is f + i) and the three template file pairs 2400-2405.
    void add_entry_files() {
        std::vector<uint8_t> sources;
        for (uint32_t n = 0; n < 4 * kRomEntries; ++n) {
            for (uint32_t i = 0; i < kVariantSourceSize; ++i) sources.push_back(variant_source_byte(n, i));
        }
        files.packed(kVariantFileNumber, sources);
        files.stored(kStringFileNumber, string_table());
        for (uint32_t k = 0; k < kRomEntries; ++k) {
            files.stored(2000 + k, filler(2000 + k, kPackedChoicesArea));
            files.stored(2200 + k, filler(2200 + k, kPackedProfileArea));
        }
        for (uint32_t k = 0; k < 3; ++k) {
            w16(kTemplateFiles + 4 * k, uint16_t(2400 + 2 * k));
            w16(kTemplateFiles + 4 * k + 2, uint16_t(2401 + 2 * k));
            files.stored(2400 + 2 * k, filler(2400 + 2 * k, kPackedChoicesArea));
            files.stored(2401 + 2 * k, filler(2401 + 2 * k, kPackedProfileArea));
        }
    }
    static std::vector<uint8_t> filler(uint32_t seed, uint32_t n) {
        std::vector<uint8_t> out(n);
        for (uint32_t i = 0; i < n; ++i) out[i] = uint8_t(seed + i);
        return out;
    }
    uint32_t heap_in_use() const { return w32(game_code::heap::kInUseCount); }

    // The game heap, with requests of chosen sizes failing.
    std::map<uint32_t, bool> failing_sizes;
    void serve_heap() {
        fake(0x80000898, [this](uint8_t* r, zarnet_context* c) {
            if (failing_sizes.count(U32(c->r4)) != 0 && failing_sizes[U32(c->r4)]) {
                c->r2 = 0;
                return;
            }
            func_80000898(r, c);
        });
    }
    // Entry files and packed files on the cartridge, the heap and the
    // group sources (17 empty groups named by strings 250-266).
    void serve_entry_data() {
        add_entry_files();
        load_rom_files(files);
        serve_heap();
        for (uint32_t g = 0; g < kGroups; ++g) {
            w32(kGroupSources + 8 * g, kScratch + 0xF00);
            w32(kGroupSources + 8 * g + 4, 250 + g);
        }
        w8(kScratch + 0xF00, 0);
    }

    // Doubles of the front end's packers that record what they were given.
    struct PackerCall {
        uint32_t routine, a0, a1, a2;
        std::vector<uint8_t> first, second; // the bytes at a0 and a1 on entry
    };
    std::vector<PackerCall> packer_calls;
    void fake_packers() {
        auto recorder = [this](uint32_t routine, uint32_t first_bytes, uint32_t second_bytes) {
            fake(routine, [this, routine, first_bytes, second_bytes](uint8_t*, zarnet_context* c) {
                PackerCall call{routine, U32(c->r4), U32(c->r5), U32(c->r6), {}, {}};
                call.first = bytes_at(call.a0, first_bytes);
                call.second = bytes_at(call.a1, second_bytes);
                packer_calls.push_back(call);
                c->r2 = 0;
            });
        };
        recorder(0x800FE490, 192, kPackedProfileArea);
        recorder(0x800FE33C, 100, 0);
        recorder(0x800FE188, 344, 0);
        recorder(0x800FDC40, kVariantSize, 0);
        recorder(0x800FE884, 0, 0);
    }
    std::vector<PackerCall> packer_calls_to(uint32_t routine) const {
        std::vector<PackerCall> out;
        for (const auto& c : packer_calls) {
            if (c.routine == routine) out.push_back(c);
        }
        return out;
    }

    void put_bytes(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) w8(at + uint32_t(i), bytes[i]);
    }
    void put_string(uint32_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) w8(at + uint32_t(i), uint8_t(s[i]));
        w8(at + uint32_t(s.size()), 0);
    }
    std::vector<uint8_t> bytes_at(uint32_t at, uint32_t n) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(w8(at + i));
        return out;
    }
    std::string read_string(uint32_t at, size_t limit = 64) const {
        std::string s;
        for (uint8_t b; s.size() < limit && (b = w8(at + uint32_t(s.size()))) != 0;) s.push_back(char(b));
        return s;
    }
    // Runs `func` with the whole 64-bit registers a0 and a1 as given; the
    // whole v0.
    int64_t call_wide(TranslatedFunc* func, gpr a0, gpr a1 = 0) {
        reset_context();
        ctx.r4 = a0;
        ctx.r5 = a1;
        EXPECT_TRUE(run(func));
        return int64_t(ctx.r2);
    }
};

} // namespace game_test

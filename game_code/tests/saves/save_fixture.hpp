// Fixture of the front-end overlay's save tests.
//
// The save routines run against the runtime's in-memory SRAM image: the real
// peripheral DMA and message queues (the console OS started over the test's
// memory), the real game heap, memory copy and clear. Every transfer is
// recorded on its way to the runtime. The neighbours that are not the save
// system's own are fakes with the behaviour their callers rely on:
// - controller polling pause and resume (recorded; the pause answers a
//   queue address);
// - the SRAM handle routine (a handle record of type 3, base 0xA8000000);
// - the bit-stream writer and reader, least significant bit first;
// - a text codec of 6 bits per character that fills its whole capacity of
//   3 bytes per 4 characters;
// - entry-record services over records the test fills: ids 0x1000 + index
//   for indexes 1..114, and ids 0xD00..0xDFF mapped to id - 0xC8E as the
//   boot services map them (indexes up to 369);
// - the string table (string n reads "S<n>") and the list-group builder.
// The overlay's data (section table, widths, field lists, built-in variant
// records, defaults) is synthetic, laid out as the image layout says.
#pragma once

#include <string>
#include <vector>

#include "game_code/game_functions.h"
#include "game_test_kit.hpp"
#include "zarnet/cartridge.hpp"
#include "zarnet/saves.hpp"

namespace game_test {
extern bool g_unlock_all_wrestlers;
} // namespace game_test

namespace save_test {

using namespace game_test;

// Guest places of the test.
constexpr uint32_t kImage = 0x80400000;
constexpr uint32_t kHandle = 0x8040A000;
constexpr uint32_t kEntryRecords = 0x80410000;   // 192 bytes per index 0..130
constexpr uint32_t kSecondaries = 0x80420000;    // 62 bytes per (index, k)
constexpr uint32_t kDefaultRecord = 0x8042A000;  // what the services give for other indexes
constexpr uint32_t kControllerQueue = 0x80057008;

// Globals of the save system.
constexpr uint32_t kImagePointer = 0x80108CC0;
constexpr uint32_t kImageRelease = 0x8003ED48;
constexpr uint32_t kPakBlockPointer = 0x80115ED0;
constexpr uint32_t kPauseWord = 0x80108CC4;
constexpr uint32_t kStatusWord = 0x80115EC8;
constexpr uint32_t kHandleWord = 0x80115EE0;
constexpr uint32_t kSectionTable = 0x801089C0;
constexpr uint32_t kCurrentVariant = 0x800A4A80;
constexpr uint32_t kAvailability = 0x800A440E;

// Neighbours.
constexpr uint32_t kPause = 0x800049F4;
constexpr uint32_t kResume = 0x80004A38;
constexpr uint32_t kBuildEntries = 0x8000B3E4;
constexpr uint32_t kLoadStrings = 0x8000A8EC;
constexpr uint32_t kReleaseStrings = 0x8000A940;
constexpr uint32_t kBuildGroups = 0x8000A564;

struct Region {
    uint16_t offset, transfer, checked;
};
// The save section table the tests use: the image layout's sections, the
// whole SRAM image as entry 11, the pak block as entry 14.
inline constexpr Region kSections[15] = {
    {0x0000, 0x6B50, 0x6B3E}, {0x6B50, 0x0380, 0x036E}, {0x6ED0, 0x0370, 0x0360}, {0x7240, 0x0150, 0x0140},
    {0x7390, 0x0340, 0x0336}, {0x76D0, 0x0160, 0x0157}, {0x7830, 0x0170, 0x0167}, {0x79A0, 0x0140, 0x0132},
    {0x7AE0, 0x0090, 0x0086}, {0x7B70, 0x0220, 0x020F}, {0x7D90, 0x0050, 0x0040}, {0x0000, 0x8000, 0x0000},
    {0, 0, 0},                {0, 0, 0},                {0x8000, 0x1D00, 0x1CFC},
};

// Bit widths of the packed entry record (stream order) the tests use.
inline constexpr uint8_t kEntryWidths[10] = {13, 8, 8, 8, 4, 4, 3, 3, 3, 2};

// Field lists of the four variants: {offset, width} pairs, a zero width ends.
inline const std::vector<uint8_t> kFieldList[4] = {
    {1, 3, 2, 5, 0, 0},
    {3, 8, 4, 8, 5, 4, 0, 0},
    {1, 2, 6, 6, 7, 7, 9, 3, 0, 0},
    {0, 0},
};
constexpr uint32_t kFieldListData = 0x80108F00;

struct Transfer {
    bool write;
    uint32_t sram, size, ram;
    bool operator==(const Transfer&) const = default;
};

inline void PrintTo(const Transfer& t, std::ostream* os) {
    char text[80];
    std::snprintf(text, sizeof text, "{%s sram 0x%X size 0x%X ram 0x%08X}", t.write ? "write" : "read", t.sram, t.size,
                  t.ram);
    *os << text;
}

// Check word as the save format defines it, worked out here on host bytes.
inline uint32_t reference_check_word(const std::vector<uint8_t>& bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); ++i) sum += uint32_t(i) + (uint32_t(bytes[i]) << (i & 15));
    return sum;
}

// 6-bit character codes of the fake text codec: NUL is 0.
inline uint32_t text_code(uint8_t c) { return c == 0 ? 0 : uint32_t(c - 0x1F) & 0x3F; }
inline uint8_t text_char(uint32_t code) { return code == 0 ? 0 : uint8_t(code + 0x1F); }

class SaveTest : public GameCodeTest {
protected:
    std::vector<Transfer> transfers;

    void SetUp() override {
        GameCodeTest::SetUp();
        start_console_os();
        load_section(game_code::Section::ovl_a);
        std::vector<uint8_t> zeros(zarnet::saves::sram_size, 0);
        zarnet::saves::sram_written(0, zeros);
        game_test::g_unlock_all_wrestlers = false;
        write_overlay_data();
        install_services();
        use_image(kImage);
        handle_record();
        w32(kHandleWord, kHandle);
        create_queue();
        fill_entry_records();
    }
    void TearDown() override {
        game_test::g_unlock_all_wrestlers = false;
        GameCodeTest::TearDown();
    }

    // ---- overlay data ----

    void write_overlay_data() {
        for (uint32_t n = 0; n < 15; ++n) set_section(n, kSections[n]);
        for (uint32_t i = 0; i < 10; ++i) w8(0x801089B4 + i, kEntryWidths[i]);
        uint32_t at = kFieldListData;
        for (uint32_t v = 0; v < 4; ++v) {
            w32(0x80108970 + 4 * v, at);
            for (uint8_t b : kFieldList[v]) w8(at++, b);
        }
        // Built-in variant records: record k byte b = k * 16 + b, byte 0 = k & 3.
        for (uint32_t k = 0; k < 23; ++k) {
            for (uint32_t b = 0; b < 20; ++b) w8(0x80108A5C + 20 * k + b, uint8_t(b == 0 ? k & 3 : k * 16 + b));
        }
        const uint8_t options[10] = {5, 1, 2, 1, 0, 1, 6, 3, 7, 1};
        for (uint32_t i = 0; i < 10; ++i) w8(0x80108C28 + i, options[i]);
        for (uint32_t i = 0; i < 8; ++i) w8(0x80108C34 + i, uint8_t(7 - i));
        for (uint32_t i = 0; i < 5; ++i) w16(0x80108C3C + 2 * i, uint16_t(200 + i));
        for (uint32_t g = 0; g < 8; ++g) w16(0x80108C48 + 2 * g, uint16_t(300 + 10 * g));
        // Pair table: T[i] = first record of member i's pairs with higher members.
        const int8_t pairs[8] = {-1, 5, 10, 14, 17, 19, 20, 20};
        for (uint32_t i = 0; i < 8; ++i) w8(0x80108ED4 + i, uint8_t(pairs[i]));
        const uint8_t list_widths[7] = {5, 5, 4, 4, 8, 6, 8};
        for (uint32_t i = 0; i < 7; ++i) w8(0x80108990 + i, list_widths[i]);
        const uint8_t matrix_widths[5] = {4, 4, 8, 6, 10};
        for (uint32_t i = 0; i < 5; ++i) w8(0x80108998 + i, matrix_widths[i]);
    }

    void set_section(uint32_t n, Region r) {
        w16(kSectionTable + 8 * n, r.offset);
        w16(kSectionTable + 8 * n + 2, r.transfer);
        w16(kSectionTable + 8 * n + 4, r.checked);
    }

    void set_field_list(uint32_t variant, const std::vector<uint8_t>& pairs) {
        const uint32_t at = kFieldListData + 0x40 + 0x20 * variant;
        w32(0x80108970 + 4 * variant, at);
        for (size_t i = 0; i < pairs.size(); ++i) w8(at + uint32_t(i), pairs[i]);
    }

    // ---- the image and SRAM ----

    void use_image(uint32_t at) {
        w32(kImagePointer, at);
        w32(kPakBlockPointer, at + 0x8000);
    }
    uint32_t image() const { return w32(kImagePointer); }

    void handle_record() {
        w8(kHandle + 4, 3);
        w32(kHandle + 0xC, 0xA8000000);
    }
    void create_queue() {
        reset_context();
        arg(0, 0x80115F08);
        arg(1, 0x80115F00);
        arg(2, 1);
        osCreateMesgQueue_zarnet(rdram, &ctx);
    }

    std::vector<uint8_t> sram(uint32_t offset = 0, uint32_t count = zarnet::saves::sram_size) const {
        std::vector<uint8_t> out(count);
        zarnet::saves::read_sram(offset, out);
        return out;
    }
    void set_sram(uint32_t offset, const std::vector<uint8_t>& bytes) { zarnet::saves::sram_written(offset, bytes); }

    std::vector<uint8_t> bytes(uint32_t at, uint32_t count) const {
        std::vector<uint8_t> out(count);
        for (uint32_t i = 0; i < count; ++i) out[i] = w8(at + i);
        return out;
    }
    void set_bytes(uint32_t at, const std::vector<uint8_t>& v) {
        for (size_t i = 0; i < v.size(); ++i) w8(at + uint32_t(i), v[i]);
    }
    void fill(uint32_t at, uint32_t count, uint8_t v) {
        for (uint32_t i = 0; i < count; ++i) w8(at + i, v);
    }
    uint32_t be32(uint32_t at) const {
        return uint32_t(w8(at)) << 24 | uint32_t(w8(at + 1)) << 16 | uint32_t(w8(at + 2)) << 8 | w8(at + 3);
    }

    // True when section n's stored check word matches its bytes.
    bool section_sealed(uint32_t n) const {
        const Region r = kSections[n];
        const uint32_t at = image() + r.offset;
        return reference_check_word(bytes(at, r.checked)) == be32(at + r.checked);
    }

    std::vector<Transfer> writes() const {
        std::vector<Transfer> out;
        for (const auto& t : transfers) {
            if (t.write) out.push_back(t);
        }
        return out;
    }

    // ---- texts ----

    void put_text(uint32_t at, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) w8(at + uint32_t(i), uint8_t(text[i]));
        w8(at + uint32_t(text.size()), 0);
    }
    std::string text_at(uint32_t at, uint32_t max = 64) const {
        std::string s;
        for (uint32_t i = 0; i < max && w8(at + i) != 0; ++i) s.push_back(char(w8(at + i)));
        return s;
    }

    // ---- entry records ----

    static uint32_t entry_record(uint32_t index) { return kEntryRecords + 192 * index; }
    static uint32_t secondary(uint32_t index, uint32_t k) { return kSecondaries + 62 * (4 * index + k); }

    // Record of index i: id 0x1000 + i and small fields that fit their
    // widths; bytes 12..191 and the secondary records from a seed.
    void fill_entry_record(uint32_t index, uint32_t seed) {
        const uint32_t r = entry_record(index);
        w16(r, uint16_t(0x1000 + index));
        w16(r + 2, uint16_t(seed & 0xFF));
        w8(r + 4, uint8_t((seed * 2) & 0x3E));
        w8(r + 5, uint8_t(seed * 3));
        w8(r + 6, uint8_t(seed & 7));
        w8(r + 7, uint8_t((seed + 1) & 7));
        w8(r + 8, uint8_t((seed + 2) & 7));
        w8(r + 9, uint8_t(seed & 3));
        w8(r + 10, uint8_t(seed & 0xF));
        w8(r + 11, uint8_t((seed + 5) & 0xF));
        for (uint32_t b = 12; b < 192; ++b) w8(r + b, uint8_t(seed * 31 + b * 7));
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t s = secondary(index, k);
            std::string first, second;
            for (uint32_t c = 0; c < 24; ++c) first.push_back(char('A' + (seed + k + c) % 26));
            for (uint32_t c = 0; c < 14; ++c) second.push_back(char('0' + (seed + k * 3 + c) % 10));
            put_text(s, first);
            put_text(s + 25, second);
            w8(s + 40, uint8_t(seed + 0x40 + k));
            for (uint32_t b = 41; b < 62; ++b) w8(s + b, uint8_t(seed * 5 + k * 17 + b));
        }
    }
    void fill_entry_records(uint32_t seed = 0) {
        for (uint32_t i = 1; i <= 114; ++i) fill_entry_record(i, i + seed);
    }

    // ---- fakes ----

    void install_services() {
        fake_entry(osEPiStartDma_zarnet, [this](uint8_t* r, zarnet_context* c) {
            const gpr req = zarnet_sext32(U32(c->r5));
            transfers.push_back({U32(c->r6) == 1, zarnet_mem::read_u32(r, req + 0xC),
                                 zarnet_mem::read_u32(r, req + 0x10), zarnet_mem::read_u32(r, req + 8)});
            osEPiStartDma_zarnet(r, c);
        });
        fake(kPause, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(kControllerQueue); });
        fake(kResume);
        fake(0x80000B4C, [](uint8_t*, zarnet_context* c) { c->r2 = zarnet_sext32(kHandle); });
        fake(0x80006F5C, [](uint8_t* r, zarnet_context* c) {
            const uint32_t width = U32(c->r5), buffer = U32(c->r6), position = U32(c->r7);
            const uint32_t p = zarnet_mem::read_u32(r, zarnet_sext32(position));
            const uint64_t value = width >= 32 ? U32(c->r4) : U32(c->r4) & ((1u << width) - 1);
            const uint64_t shifted = value << (p & 7);
            for (uint32_t i = 0; i < 4; ++i) {
                const uint8_t b = uint8_t(shifted >> (8 * i));
                if (b == 0) continue;
                const gpr at = zarnet_sext32(buffer + p / 8 + i);
                zarnet_mem::write_u8(r, at, uint8_t(zarnet_mem::read_u8(r, at) | b));
            }
            zarnet_mem::write_u32(r, zarnet_sext32(position), p + width);
        });
        fake(0x80007004, [](uint8_t* r, zarnet_context* c) {
            const uint32_t width = U32(c->r4), buffer = U32(c->r5), position = U32(c->r6);
            const uint32_t p = zarnet_mem::read_u32(r, zarnet_sext32(position));
            uint64_t word = 0;
            for (uint32_t i = 0; i < 4; ++i) {
                word |= uint64_t(zarnet_mem::read_u8(r, zarnet_sext32(buffer + p / 8 + i))) << (8 * i);
            }
            const uint64_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
            c->r2 = zarnet_sext32(uint32_t((word >> (p & 7)) & mask));
            zarnet_mem::write_u32(r, zarnet_sext32(position), p + width);
        });
        fake(0x8000721C, [](uint8_t* r, zarnet_context* c) {
            const uint32_t to = U32(c->r4), from = U32(c->r5), n = U32(c->r6);
            const uint32_t capacity = 3 * ((n + 2) / 4);
            std::vector<uint8_t> out(capacity, 0);
            bool ended = false;
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t ch = ended ? 0 : zarnet_mem::read_u8(r, zarnet_sext32(from + i));
                ended = ended || ch == 0;
                const uint32_t code = text_code(ch);
                for (uint32_t b = 0; b < 6; ++b) {
                    const uint32_t bit = 6 * i + b;
                    if (bit < 8 * capacity && (code >> b & 1)) out[bit / 8] |= uint8_t(1u << (bit % 8));
                }
            }
            for (uint32_t i = 0; i < capacity; ++i) zarnet_mem::write_u8(r, zarnet_sext32(to + i), out[i]);
        });
        fake(0x80007238, [](uint8_t* r, zarnet_context* c) {
            const uint32_t to = U32(c->r4), from = U32(c->r5), n = U32(c->r6);
            const uint32_t capacity = 3 * ((n + 2) / 4);
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t code = 0;
                for (uint32_t b = 0; b < 6; ++b) {
                    const uint32_t bit = 6 * i + b;
                    if (bit < 8 * capacity &&
                        (zarnet_mem::read_u8(r, zarnet_sext32(from + bit / 8)) >> (bit % 8) & 1)) {
                        code |= 1u << b;
                    }
                }
                zarnet_mem::write_u8(r, zarnet_sext32(to + i), text_char(code));
            }
            zarnet_mem::write_u8(r, zarnet_sext32(to + n), 0);
        });
        fake(0x8000A2B0, [](uint8_t*, zarnet_context* c) {
            const uint32_t id = U32(c->r4) & 0xFFFF;
            uint32_t index = 0;
            if (id >= 0xD00 && id <= 0xDFF) {
                index = id - 0xC8E;
            } else if (id > 0x1000 && id <= 0x1000 + 114) {
                index = id - 0x1000;
            }
            c->r2 = zarnet_sext32(index);
        });
        fake(0x8000A270, [](uint8_t*, zarnet_context* c) {
            const uint32_t index = U32(c->r4);
            c->r2 = zarnet_sext32(index >= 1 && index <= 114 ? 0x1000 + index : 0);
        });
        fake(0x8000AC4C, [](uint8_t*, zarnet_context* c) {
            const uint32_t index = U32(c->r4);
            c->r2 = zarnet_sext32(index >= 1 && index <= 130 ? secondary(index, U32(c->r5) & 3) : kDefaultRecord);
        });
        fake(0x8000AD80, [](uint8_t*, zarnet_context* c) {
            const uint32_t index = U32(c->r4);
            c->r2 = zarnet_sext32(index >= 1 && index <= 130 ? entry_record(index) : kDefaultRecord);
        });
        fake(0x8000ADEC, [](uint8_t*, zarnet_context* c) {
            const uint32_t id = U32(c->r4) & 0xFFFF;
            const uint32_t index = id > 0x1000 && id <= 0x1000 + 114 ? id - 0x1000 : 0;
            c->r2 = zarnet_sext32(index != 0 ? entry_record(index) : kDefaultRecord);
        });
        fake(kBuildEntries);
        fake(kLoadStrings);
        fake(kReleaseStrings);
        fake(0x8000A534, [this](uint8_t*, zarnet_context* c) {
            put_text(U32(c->r4), "S" + std::to_string(U32(c->r5)));
        });
        fake(kBuildGroups, [this](uint8_t*, zarnet_context*) {
            for (uint32_t g = 0; g < 17; ++g) {
                const uint32_t group = 0x800A4510 + 56 * g;
                for (uint32_t j = 0; j < 8; ++j) {
                    const uint32_t index = j < g % 9 ? 1 + (g * 8 + j) % 114 : 0;
                    w16(group + 4 * j, uint16_t(index != 0 ? 0x1000 + index : 0));
                    w16(group + 4 * j + 2, uint16_t(index));
                }
                w16(group + 32, uint16_t(g % 9));
                put_text(group + 34, "GROUP " + std::to_string(g));
            }
        });
    }
};

} // namespace save_test

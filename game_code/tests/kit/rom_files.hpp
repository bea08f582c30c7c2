// The game's numbered ROM files on a fake cartridge, for tests of code that
// loads them.
//
// - LzssStream: a packed file written item by item (literals and window
//   references), for exact streams; lzss_pack(): a packed file of any
//   contents (greedy longest matches), for round trips and file fixtures.
//   Packed form: big-endian u32 unpacked size, then groups of a flag byte
//   (least significant bit first, 1 = literal) and up to eight items; a
//   reference is p & 0xFF, (p >> 4 & 0xF0) | (length - 3), where window
//   position p names the output byte i with i = p + 18 (mod 4096), 1 to 4096
//   bytes back (bytes before the output's start read as 0).
// - RomFiles: files by number, stored or packed, laid out from the file area
//   0x152DF0 with the offset table (13,091 big-endian words, bit 0 = packed)
//   at 0x133B914, as the cartridge holds them; numbers without a file are
//   empty.
// - CartridgeTest: the fixture. serve_cartridge() puts the fake cartridge
//   behind the runtime's DMA entry with a cartridge handle in the test's
//   RDRAM (every transfer recorded in dma_reads); load_rom_files() places
//   the files and runs the game's own table load (func_80003CB0), after which
//   the game's look-up and load routines find them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "cartridge.hpp"
#include "game_code/boot_layout.hpp"
#include "game_test_kit.hpp"
#include "velmoor/os_entry_points.hpp"
#include "zarnet/cartridge.hpp"

GAME_DECL(80003CB0);

namespace game_test {

inline void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// Window position of the output byte at `index` (which may lie before the
// output's start).
inline uint32_t lzss_position(int64_t index) { return uint32_t((index - 18) & 0xFFF); }

class LzssStream {
public:
    LzssStream& literal(uint8_t b) {
        items_.push_back({true, b, 0});
        return *this;
    }
    // Window position 0-4095, length 3-18.
    LzssStream& reference(uint32_t position, uint32_t length) {
        items_.push_back({false, position & 0xFFF, length});
        return *this;
    }
    // The packed file declaring `size` unpacked bytes.
    std::vector<uint8_t> packed(uint32_t size) const {
        std::vector<uint8_t> out;
        put_be32(out, size);
        for (size_t group = 0; group < items_.size(); group += 8) {
            const size_t flag_at = out.size();
            out.push_back(0);
            for (size_t k = 0; k < 8 && group + k < items_.size(); ++k) {
                const Item& item = items_[group + k];
                if (item.literal) {
                    out[flag_at] |= uint8_t(1u << k);
                    out.push_back(uint8_t(item.value));
                } else {
                    out.push_back(uint8_t(item.value & 0xFF));
                    out.push_back(uint8_t(((item.value >> 4) & 0xF0) | (item.length - 3)));
                }
            }
        }
        return out;
    }

private:
    struct Item {
        bool literal;
        uint32_t value;
        uint32_t length;
    };
    std::vector<Item> items_;
};

// Packs `data`: at each byte the longest match of 3-18 bytes among the 4096
// positions before it (the nearest on ties), else a literal.
inline std::vector<uint8_t> lzss_pack(std::span<const uint8_t> data) {
    LzssStream stream;
    const int64_t n = int64_t(data.size());
    auto at = [&](int64_t i) -> uint8_t { return i < 0 ? 0 : data[size_t(i)]; };
    for (int64_t out = 0; out < n;) {
        int64_t best_from = 0;
        int64_t best_length = 0;
        for (int64_t from = out - 1; from >= out - 4096 && best_length < 18; --from) {
            int64_t length = 0;
            while (length < 18 && out + length < n && at(from + length) == data[size_t(out + length)]) ++length;
            if (length > best_length) {
                best_length = length;
                best_from = from;
            }
        }
        if (best_length >= 3) {
            stream.reference(lzss_position(best_from), uint32_t(best_length));
            out += best_length;
        } else {
            stream.literal(data[size_t(out)]);
            ++out;
        }
    }
    return stream.packed(uint32_t(n));
}

class RomFiles {
public:
    void stored(uint32_t number, std::vector<uint8_t> contents) { files_[number] = {std::move(contents), false}; }
    void packed(uint32_t number, const std::vector<uint8_t>& contents) { files_[number] = {lzss_pack(contents), true}; }
    // A packed file written by hand (size word and stream).
    void packed_raw(uint32_t number, std::vector<uint8_t> packed_file) {
        files_[number] = {std::move(packed_file), true};
    }

    // Cartridge offsets of a file's first byte and of the byte behind it.
    uint32_t start(uint32_t number) const { return game_code::boot::kFileArea + offset(number); }
    uint32_t end(uint32_t number) const { return game_code::boot::kFileArea + offset(number + 1); }

    // The offset table's entry for `number` (its start relative to the file
    // area, bit 0 set when packed).
    uint32_t entry(uint32_t number) const {
        auto it = files_.find(number);
        return offset(number) | (it != files_.end() && it->second.packed ? 1u : 0u);
    }

    void place(FakeCartridge& cartridge) const {
        std::vector<uint8_t> table;
        for (uint32_t n = 1; n <= game_code::boot::kLastFile + 1; ++n) put_be32(table, entry(n));
        cartridge.place(game_code::boot::kOffsetTableRom, std::move(table));
        std::vector<uint8_t> area(offset(game_code::boot::kLastFile + 1), 0);
        for (const auto& [n, file] : files_) std::copy(file.bytes.begin(), file.bytes.end(), area.begin() + offset(n));
        cartridge.place(game_code::boot::kFileArea, std::move(area));
    }

private:
    struct File {
        std::vector<uint8_t> bytes;
        bool packed;
    };
    // Files start 4-aligned, in number order.
    uint32_t offset(uint32_t number) const {
        uint32_t at = 0;
        for (const auto& [n, file] : files_) {
            if (n >= number) break;
            at += (uint32_t(file.bytes.size()) + 3) & ~3u;
        }
        return at;
    }
    std::map<uint32_t, File> files_;
};

class CartridgeTest : public GameCodeTest {
protected:
    // A cartridge handle (base 0xB0000000) above the test's stack.
    static constexpr uint32_t kHandle = 0x807FFF00;

    FakeCartridge cartridge;
    std::vector<CartridgeRead> dma_reads;

    void serve_cartridge() {
        if (served_) return;
        served_ = true;
        start_console_os();
        w32(kHandle + 0x0C, 0xB0000000);
        w32(game_code::boot::kCartHandle, kHandle);
        fake_entry(&osEPiStartDma_zarnet,
                   [this](uint8_t* r, zarnet_context* c) { serve_dma(cartridge, dma_reads, r, c); });
    }

    // Places the files and loads the game's ROM file table from them.
    void load_rom_files(const RomFiles& files) {
        files.place(cartridge);
        serve_cartridge();
        call(func_80003CB0, {});
        dma_reads.clear();
    }

private:
    bool served_ = false;
};

} // namespace game_test

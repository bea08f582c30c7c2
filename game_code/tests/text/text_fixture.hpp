// Fixture of the text tests: a synthetic character set written into guest
// memory as the text start-up would leave it (two-byte character table,
// one-byte glyph list, digit table, number suffixes), a small default font
// and large font whose glyphs are drawn as text art, entry texts served by a
// double of func_80009B10, and readers of four-bit images as text art.
//
// Characters: the one-byte list is " ABC$#%@DIW" (glyph n = list position
// n); the two-byte table holds 0x8140 + n for glyphs 0-10 and three further
// two-byte characters (glyphs 11-13: 0x889F, 0x88A0, 0x8A0A), then a zero.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game_code/text_layout.hpp"
#include "rom_files.hpp"

namespace game_test {

using namespace game_code::text;

class TextTest : public CartridgeTest {
public:
    static constexpr uint32_t kLargeBlock = 0x80300000; // the large font's records in tests
    static constexpr uint32_t kStrings = 0x80310000;    // strings written by tests
    static constexpr uint32_t kEntryTexts = 0x80318000;

protected:
    static constexpr const char* kList = " ABC$#%@DIW";

    // Two-byte code of glyph n.
    static uint16_t code(uint32_t n) {
        static const uint16_t extra[] = {0x889F, 0x88A0, 0x8A0A};
        return n <= 10 ? uint16_t(0x8140 + n) : extra[n - 11];
    }
    static constexpr uint32_t kGlyphs = 14;

    // Entry texts by (id, variant) for the func_80009B10 double.
    std::map<std::pair<uint32_t, uint32_t>, std::string> entry_texts;

    void SetUp() override {
        CartridgeTest::SetUp();
        install_characters();
        install_default_font();
        fake(0x80009B10, [this](uint8_t*, zarnet_context* c) {
            const auto it = entry_texts.find({U32(c->r4), U32(c->r5)});
            const std::string text = it == entry_texts.end() ? std::string() : it->second;
            put_string(kEntryTexts, text);
            c->r2 = zarnet_sext32(kEntryTexts);
        });
    }

    void put_bytes(uint32_t at, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) w8(at + uint32_t(i), bytes[i]);
    }
    // The string and its zero.
    void put_string(uint32_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) w8(at + uint32_t(i), uint8_t(s[i]));
        w8(at + uint32_t(s.size()), 0);
    }
    std::string read_string(uint32_t at, size_t limit = 256) const {
        std::string s;
        for (uint8_t b; s.size() < limit && (b = w8(at + uint32_t(s.size()))) != 0;) s.push_back(char(b));
        return s;
    }
    std::vector<uint8_t> bytes_at(uint32_t at, uint32_t n) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(w8(at + i));
        return out;
    }
    // A two-byte character as the two bytes of a string.
    static std::string two_byte(uint32_t glyph) {
        return {char(code(glyph) >> 8), char(code(glyph) & 0xFF)};
    }

    void install_characters() {
        for (uint32_t i = 0; i < kTwoByteArea; ++i) w8(kTwoByteTable + i, 0);
        for (uint32_t n = 0; n < kGlyphs; ++n) w16(kTwoByteTable + 2 * n, code(n));
        put_string(kOneByteGlyphs, kList);
        put_string(kDigits, "0123456789ABCDEF");
        w8(kSeparator, '.');
        const std::pair<uint32_t, const char*> suffixes[] = {
            {kSuffix040, ")"},  {kSuffix080, "s"},   {kSuffix0C0, "pts"}, {kSuffix8C0, "kg"},
            {kSuffix800, "cm"}, {kSuffix840, "lb"}, {kSuffix880, "!"},
        };
        for (const auto& [at, text] : suffixes) put_string(at, text);
    }

    // Default-font glyph n: extent byte (first column << 4 | last column) and
    // up to 13 rows of art, '#' = ink in that column.
    void default_glyph(uint32_t n, uint8_t extent, const std::vector<std::string>& rows) {
        default_record(kDefaultFont + kDefaultRecord * n, extent, rows);
    }
    void default_record(uint32_t record, uint8_t extent, const std::vector<std::string>& rows) {
        w8(record, 0);
        w8(record + 1, extent);
        for (uint32_t r = 0; r < kDefaultRows; ++r) {
            uint32_t bits = 0xFFFF;
            if (r < rows.size()) {
                for (size_t c = 0; c < rows[r].size() && c < 16; ++c) {
                    if (rows[r][c] == '#') bits &= ~(0x8000u >> c);
                }
            }
            w16(record + 2 + 2 * r, uint16_t(bits));
        }
    }
    // Large-font glyph n in the block at kLargeBlock: rows 1-21 from `rows`
    // (rows[0] is image row 1).
    void large_glyph(uint32_t n, uint8_t first, uint8_t last, const std::vector<std::string>& rows) {
        large_record(kLargeBlock + kLargeRecord * n, first, last, rows);
    }
    void large_record(uint32_t record, uint8_t first, uint8_t last, const std::vector<std::string>& rows) {
        w8(record, first);
        w8(record + 1, last);
        w8(record + 2, 0);
        for (uint32_t r = 0; r < kLargeRows; ++r) {
            uint32_t bits = 0xFFFFFF;
            if (r < rows.size()) {
                for (size_t c = 0; c < rows[r].size() && c < 24; ++c) {
                    if (rows[r][c] == '#') bits &= ~(0x800000u >> c);
                }
            }
            const uint32_t at = record + 3 + 3 * r;
            w8(at, uint8_t(bits >> 16));
            w8(at + 1, uint8_t(bits >> 8));
            w8(at + 2, uint8_t(bits));
        }
    }
    void use_large_font() { w32(kLargeFontWord, kLargeBlock); }

    // The default font of the tests:
    //   " " (glyph 0) empty, advance 4;   "A" extent 0x3A (columns 3-9, advance 8);
    //   "B" extent 0x05 (advance 6);      "C" extent 0x04 (advance 5);
    //   "$" 0x02 (3), "#" 0x03 (4), "%" 0x06 (7), "@" 0x01 (2);
    //   "D" a single ink pixel, extent 0x01 (2); "I" a full bar, extent 0x02 (3);
    //   "W" extent 0x0F (advance 16); glyphs 11-13 extents 0x09, 0x0B, 0x2A.
    void install_default_font() {
        default_glyph(0, 0x10, {});
        default_glyph(1, 0x3A, {"...##.....#", "...#.#", "...#..#"});
        default_glyph(2, 0x05, {"#####", "#"});
        default_glyph(3, 0x04, {"####", "#..#"});
        default_glyph(4, 0x02, {"##"});
        default_glyph(5, 0x03, {"###"});
        default_glyph(6, 0x06, {"######"});
        default_glyph(7, 0x01, {"#"});
        default_glyph(8, 0x01, {"#"});
        default_glyph(9, 0x02, std::vector<std::string>(13, "##"));
        default_glyph(10, 0x0F, {"###############"});
        default_glyph(11, 0x09, {"#########"});
        default_glyph(12, 0x0B, {"###########"});
        default_glyph(13, 0x2A, {"..########"});
        default_record(kDefaultFallback, 0x03, {"#.#"});
        large_record(kLargeFallback, 0, 4, {"#...#"});
    }

    // The pixels of a four-bit image as rows of hex digits, '.' for 0.
    std::vector<std::string> image_art(uint32_t image, uint32_t pitch, uint32_t height) const {
        std::vector<std::string> out;
        for (uint32_t y = 0; y < height; ++y) {
            std::string row;
            for (uint32_t x = 0; x < pitch; ++x) {
                const uint8_t b = w8(image + pitch * y / 2 + x / 2);
                const uint8_t p = (x & 1) == 0 ? b >> 4 : b & 15;
                row.push_back(p == 0 ? '.' : "0123456789ABCDEF"[p]);
            }
            out.push_back(row);
        }
        return out;
    }
    // Rows [0, rows) of the art, each cut to `columns`.
    static std::vector<std::string> crop(const std::vector<std::string>& art, size_t rows, size_t columns) {
        std::vector<std::string> out;
        for (size_t y = 0; y < rows && y < art.size(); ++y) out.push_back(art[y].substr(0, columns));
        return out;
    }
};

} // namespace game_test

// The UI's decoding of encoded images: samples wider than a byte in every
// format that has them, binary PGM and PPM of every depth and their damaged
// forms, GIF canvases larger than their frame, and the JPEG and HDR
// forms stb_image reads out of place or without end. Files are written here
// from the formats themselves or by stb_image_write.

#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "png_writer.hpp"
#include "zarnetui/image_decode.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// A binary PGM ('5') or PPM ('6') with `head` between the magic and the
// samples, which take two bytes each (high first) when `maxval` is above 255.
Bytes pnm(char kind, const std::string& head, unsigned maxval, const std::vector<uint16_t>& samples) {
    Bytes out = {'P', uint8_t(kind)};
    out.insert(out.end(), head.begin(), head.end());
    for (uint16_t s : samples) {
        if (maxval > 255) out.push_back(uint8_t(s >> 8));
        out.push_back(uint8_t(s));
    }
    return out;
}

Bytes pnm(char kind, unsigned width, unsigned height, unsigned maxval, const std::vector<uint16_t>& samples) {
    return pnm(kind, "\n" + std::to_string(width) + " " + std::to_string(height) + "\n" + std::to_string(maxval) + "\n",
               maxval, samples);
}

void put_be16(Bytes& out, unsigned v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void put_le16(Bytes& out, unsigned v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }

// An uncompressed 16-bit RGB PSD: channel planes of big-endian samples.
Bytes psd16(unsigned width, unsigned height, const std::vector<uint16_t>& rgb) {
    Bytes out = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    put_be16(out, 3);
    put_be16(out, 0), put_be16(out, height);
    put_be16(out, 0), put_be16(out, width);
    put_be16(out, 16);
    put_be16(out, 3);
    for (int section = 0; section < 3; section++) out.insert(out.end(), {0, 0, 0, 0});
    put_be16(out, 0);
    for (unsigned c = 0; c < 3; c++) {
        for (size_t i = c; i < rgb.size(); i += 3) put_be16(out, rgb[i]);
    }
    return out;
}

// A GIF whose canvas is `width` x `height` and whose one frame of one colour
// (palette entry 1, red) covers `frame_w` x `frame_h` at (x, y), its first
// `coded` pixels coded. The codes are 3 bits wide throughout: a clear code
// before every two pixels keeps the table from growing.
Bytes gif_with_frame(unsigned width, unsigned height, unsigned x, unsigned y, unsigned frame_w, unsigned frame_h,
                     unsigned coded = ~0u) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    put_le16(out, width), put_le16(out, height);
    out.insert(out.end(), {0x81, 0, 0});                          // a global table of 4 colours
    out.insert(out.end(), {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    out.push_back(0x2C);
    put_le16(out, x), put_le16(out, y), put_le16(out, frame_w), put_le16(out, frame_h);
    out.push_back(0);
    out.push_back(2);  // LZW minimum code size: clear 4, end 5
    Bytes packed;
    uint32_t bits = 0, count = 0;
    const auto code = [&](uint32_t c) {
        bits |= c << count;
        count += 3;
        while (count >= 8) {
            packed.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    for (unsigned i = 0; i < std::min(coded, frame_w * frame_h); i++) {
        if (i % 2 == 0) code(4);
        code(1);
    }
    code(5);
    if (count > 0) packed.push_back(uint8_t(bits));
    for (size_t at = 0; at < packed.size(); at += 255) {
        const size_t n = std::min<size_t>(255, packed.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), packed.begin() + std::ptrdiff_t(at), packed.begin() + std::ptrdiff_t(at + n));
    }
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}

void append(void* context, void* data, int size) {
    auto* bytes = static_cast<Bytes*>(context);
    bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// Run-length rows from 8 pixels wide on.
Bytes hdr(unsigned width, unsigned height, const std::vector<float>& rgb) {
    Bytes out;
    stbi_write_hdr_to_func(append, &out, int(width), int(height), 3, rgb.data());
    return out;
}

// A baseline JPEG with DC and AC tables 0 and 1, its scan naming tables 0
// for the first component and 1 for the others.
Bytes jpeg(unsigned side, int channels) {
    std::vector<uint8_t> pixels(size_t(side) * side * unsigned(channels));
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 7);
    Bytes out;
    stbi_write_jpg_to_func(append, &out, int(side), int(side), channels, pixels.data(), 90);
    return out;
}

size_t find_marker(const Bytes& file, uint8_t marker) {
    for (size_t i = 0; i + 1 < file.size(); i++) {
        if (file[i] == 0xFF && file[i + 1] == marker) return i;
    }
    ADD_FAILURE() << "no marker " << int(marker);
    return 0;
}

// A Huffman table segment for `table` (class << 4 | slot) of 8-bit codes
// but for `longer` of 9 bits.
Bytes huffman_segment(uint8_t table, unsigned eight_bit, unsigned longer) {
    Bytes out = {0xFF, 0xC4};
    put_be16(out, 2 + 17 + eight_bit + longer);
    out.push_back(table);
    for (unsigned length = 1; length <= 16; length++) {
        out.push_back(uint8_t(length == 8 ? eight_bit : length == 9 ? longer : 0));
    }
    for (unsigned i = 0; i < eight_bit + longer; i++) out.push_back(uint8_t(i));
    return out;
}

// An 8 x 8 progressive JPEG of three components whose coefficients are all
// zero: a DC scan of all three, then an AC scan of each. Tables DC 0 and
// AC 0 hold one 1-bit code each; the scans name `dc_scan_tables` and
// `ac_scan_tables`.
Bytes progressive_jpeg(uint8_t dc_scan_tables, uint8_t ac_scan_tables) {
    Bytes out = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    out.insert(out.end(), 64, 1);
    for (uint8_t table : {0x00, 0x10}) {
        out.insert(out.end(), {0xFF, 0xC4, 0, 20, table, 1});
        out.insert(out.end(), 16, 0);
    }
    out.insert(out.end(), {0xFF, 0xC2, 0, 17, 8, 0, 8, 0, 8, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
    out.insert(out.end(), {0xFF, 0xDA, 0, 12, 3, 1, dc_scan_tables, 2, dc_scan_tables, 3, dc_scan_tables, 0, 0, 0});
    out.push_back(0x1F);
    for (uint8_t component : {1, 2, 3}) {
        out.insert(out.end(), {0xFF, 0xDA, 0, 8, 1, component, ac_scan_tables, 1, 63, 0, 0x7F});
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

Bytes png16(unsigned width, unsigned height, const std::vector<uint16_t>& rgb) {
    zarnet_test::PngFile file;
    file.width = width;
    file.height = height;
    file.bit_depth = 16;
    file.colour_type = 2;
    file.image_data = zarnet_test::zlib_compress(zarnet_test::png_filtered_rows(file, rgb));
    return file.bytes();
}

struct KnownPixels {
    const char* name;
    Bytes file;
    uint32_t width, height;
    Bytes rgba;
};

void expect_known_pixels(const std::vector<KnownPixels>& cases) {
    for (const KnownPixels& c : cases) {
        SCOPED_TRACE(c.name);
        zarnetui::DecodedImage image;
        std::string error;
        ASSERT_TRUE(zarnetui::decode_image_file(c.file.data(), c.file.size(), image, error)) << error;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.rgba, c.rgba);
    }
}

// Samples of 16 bits (and HDR's floats) decode to their 8-bit values in every
// format that has them. PGM and PPM scale by their maximum value (a sample
// above it counts as the maximum); the others keep each sample's high byte.
TEST(UiImages, SamplesWiderThanAByteDecodeToKnownPixels) {
    const std::vector<uint16_t> wide = {0xFFFF, 0x8080, 0x0000, 0x1234, 0xABCD, 0x00FF};
    const std::vector<KnownPixels> cases = {
        {"16-bit PGM", pnm('5', 3, 2, 65535, {0x0000, 0x00FF, 0x0100, 0x7FFF, 0x8080, 0xFFFF}), 3, 2,
         {0, 0, 0, 255, 1, 1, 1, 255, 1, 1, 1, 255, 127, 127, 127, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
        {"16-bit PPM", pnm('6', 2, 1, 65535, wide), 2, 1, {255, 128, 0, 255, 18, 171, 1, 255}},
        {"10-bit PGM", pnm('5', 4, 1, 1023, {0, 1023, 512, 2000}), 4, 1,
         {0, 0, 0, 255, 255, 255, 255, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
        {"PPM of maximum 300, header with comments and odd spaces",
         pnm('6', " # made by hand\n1\t#  width\n 1\r\n300\n", 300, {300, 150, 0}), 1, 1, {255, 128, 0, 255}},
        {"16-bit PNG", png16(2, 1, wide), 2, 1, {255, 128, 0, 255, 18, 171, 0, 255}},
        {"16-bit PSD", psd16(2, 1, wide), 2, 1, {255, 128, 0, 255, 18, 171, 0, 255}},
        {"HDR", hdr(2, 1, {1.0f, 0.25f, 0.0f, 0.0f, 1.0f, 0.25f}), 2, 1, {255, 136, 0, 255, 0, 255, 136, 255}},
    };
    expect_known_pixels(cases);
}

// 8-bit PGM and PPM are scaled by their maximum as wider ones are (a sample
// above it counting as the maximum); at 255 the bytes stay as stb_image has
// always read them.
TEST(UiImages, EightBitPnmIsScaledByItsMaximum) {
    const std::vector<KnownPixels> cases = {
        {"PGM of maximum 100", pnm('5', 6, 1, 100, {0, 1, 50, 99, 100, 101}), 6, 1,
         {0, 0, 0, 255, 3, 3, 3, 255, 128, 128, 128, 255, 252, 252, 252, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"PPM of maximum 15", pnm('6', 2, 1, 15, {15, 7, 0, 1, 8, 200}), 2, 1, {255, 119, 0, 255, 17, 136, 255, 255}},
        {"PGM of maximum 1", pnm('5', 3, 1, 1, {0, 1, 2}), 3, 1,
         {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
    };
    expect_known_pixels(cases);

    std::mt19937 rng(7);
    for (const auto& [kind, head] :
         {std::tuple{'5', std::string("\n5 3\n255\n")}, std::tuple{'6', std::string(" 5 3 255 ")}}) {
        SCOPED_TRACE(std::string(1, kind) + head);
        std::vector<uint16_t> samples(15 * (kind == '6' ? 3 : 1));
        for (uint16_t& s : samples) s = uint16_t(rng() % 256);
        const Bytes file = pnm(kind, head, 255, samples);
        int w = 0, h = 0, n = 0;
        stbi_uc* expected = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
        ASSERT_NE(expected, nullptr) << stbi_failure_reason();
        const Bytes reference(expected, expected + size_t(w) * h * 4);
        stbi_image_free(expected);
        zarnetui::DecodedImage image;
        std::string error;
        ASSERT_TRUE(zarnetui::decode_image_file(file.data(), file.size(), image, error)) << error;
        EXPECT_EQ(image.width, 5u);
        EXPECT_EQ(image.height, 3u);
        EXPECT_EQ(image.rgba, reference);
    }
}

// 2800 x 2800 grey of 16 bits, white at the top to black at the bottom:
// 15.7 MB, within the thumbnail size, kept at 240 x 240.
TEST(UiImages, LargeSixteenBitPgmDecodesAndIsScaledDown) {
    constexpr unsigned side = 2800;
    const std::string head = "P5\n2800 2800\n65535\n";
    Bytes file(head.begin(), head.end());
    file.reserve(head.size() + size_t(side) * side * 2);
    for (unsigned y = 0; y < side; y++) {
        const unsigned v = 65535 - y * 65535u / (side - 1);
        for (unsigned x = 0; x < side; x++) file.insert(file.end(), {uint8_t(v >> 8), uint8_t(v)});
    }
    zarnetui::DecodedImage image;
    std::string error;
    ASSERT_TRUE(zarnetui::decode_image_file(file.data(), file.size(), image, error)) << error;
    ASSERT_EQ(image.width, 240u);
    ASSERT_EQ(image.height, 240u);
    int above = 256;
    for (uint32_t y = 0; y < 240; y++) {
        const uint8_t* row = image.rgba.data() + size_t(y) * 240 * 4;
        for (uint32_t x = 0; x < 240; x++) {
            ASSERT_EQ(Bytes(row + x * 4, row + x * 4 + 4), (Bytes{row[0], row[0], row[0], 255})) << x << "," << y;
        }
        EXPECT_LE(row[0], above) << y;
        above = row[0];
    }
    EXPECT_GE(image.rgba[0], 253);
    EXPECT_LE(image.rgba[size_t(239) * 240 * 4], 2);
}

TEST(UiImages, DamagedPnmIsRefused) {
    const Bytes full16 = pnm('5', 2, 2, 65535, {1, 2, 3, 4});
    const Bytes full8 = pnm('6', 2, 2, 255, std::vector<uint16_t>(12, 9));
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {Bytes(full16.begin(), full16.end() - 1),
         "the image data is not valid (it ends after 7 of the 8 bytes of samples its 2x2 header declares)"},
        {Bytes(full8.begin(), full8.end() - 1),
         "the image data is not valid (it ends after 11 of the 12 bytes of samples its 2x2 header declares)"},
        {pnm('5', "\n2 2\n65535", 65535, {}),
         "the image data is not valid (it ends after 0 of the 8 bytes of samples its 2x2 header declares)"},
        {pnm('5', 0, 3, 255, {}), "the image data is not valid (its header declares 0x3 pixels)"},
        {pnm('6', "\n\n", 255, {}), "the image data is not valid (its header declares 0x0 pixels)"},
        {pnm('5', 1, 1, 70000, {1}), "the image data is not valid (its maximum sample value is 70000, above 65535)"},
        {pnm('5', 5, 3, 0, std::vector<uint16_t>(15, 0)),
         "the image data is not valid (its maximum sample value is 0)"},
        {pnm('5', 5000, 1, 255, std::vector<uint16_t>(5000, 1)), "the image is 5000x1, larger than 4096 on a side"},
        // Digits past what 32 bits hold count as the most they hold.
        {pnm('5', "\n99999999999999999999 1\n255\n", 255, {1}),
         "the image is 4294967295x1, larger than 4096 on a side"},
        {pnm('5', "\n1 1\n99999999999999999999\n", 65535, {1}),
         "the image data is not valid (its maximum sample value is 4294967295, above 65535)"},
    };
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(std::string(file.begin(), file.begin() + std::ptrdiff_t(std::min<size_t>(file.size(), 40))));
        zarnetui::DecodedImage image;
        std::string error;
        EXPECT_FALSE(zarnetui::decode_image_file(file.data(), file.size(), image, error));
        EXPECT_EQ(error, reason);
        EXPECT_TRUE(image.rgba.empty());
    }
}

// An image trimmed without resetting its canvas: a 10 x 10 frame on a
// 600 x 450 canvas. The frame is drawn where it stands and the rest of the
// canvas is clear.
TEST(UiImages, GifCanvasLargerThanItsFrameLoadsWithTheRestClear) {
    const Bytes file = gif_with_frame(600, 450, 300, 150, 10, 10);
    zarnetui::DecodedImage image;
    std::string error;
    ASSERT_TRUE(zarnetui::decode_image_file(file.data(), file.size(), image, error)) << error;
    ASSERT_EQ(image.width, 240u);
    ASSERT_EQ(image.height, 180u);
    for (uint32_t y = 0; y < 180; y++) {
        for (uint32_t x = 0; x < 240; x++) {
            const bool frame = x >= 120 && x < 124 && y >= 60 && y < 64;
            const uint8_t* texel = image.rgba.data() + (size_t(y) * 240 + x) * 4;
            ASSERT_EQ(Bytes(texel, texel + 4), frame ? (Bytes{255, 0, 0, 255}) : (Bytes{0, 0, 0, 0})) << x << "," << y;
        }
    }
}

// stb_image allocates a GIF's whole canvas, so the canvas is what its bytes
// must hold (4,096 pixels a byte), however small the frame: the same frame
// loads on a canvas of as many pixels as its file allows, not on one row
// more, nor in the 41 bytes that declared 4096 x 4096 around one pixel. A
// first frame of no pixels is refused.
TEST(UiImages, GifCanvasIsBoundedByTheFileSBytes) {
    const size_t bytes = gif_with_frame(1, 1, 0, 0, 10, 10).size();
    ASSERT_LT(bytes, zarnetui::max_image_side);
    zarnetui::DecodedImage image;
    std::string error;
    const Bytes at_bound = gif_with_frame(4096, unsigned(bytes), 0, 0, 10, 10);
    ASSERT_EQ(at_bound.size(), bytes);
    EXPECT_TRUE(zarnetui::decode_image_file(at_bound.data(), at_bound.size(), image, error)) << error;

    const auto too_large = [](const Bytes& file, const std::string& size) {
        return "the image data is not valid (its " + std::to_string(file.size()) + " bytes cannot hold the " + size +
               " pixels its header declares)";
    };
    const Bytes one_row_more = gif_with_frame(4096, unsigned(bytes) + 1, 0, 0, 10, 10);
    const Bytes one_pixel = gif_with_frame(4096, 4096, 0, 0, 1, 1);
    const Bytes short_frame = gif_with_frame(4096, 4096, 96, 0, 4000, 4000, 2);
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {one_row_more, too_large(one_row_more, "4096x" + std::to_string(bytes + 1))},
        {one_pixel, too_large(one_pixel, "4096x4096")},
        {short_frame, too_large(short_frame, "4096x4096")},
        {gif_with_frame(16, 16, 0, 0, 0, 5), "the image data is not valid (its first frame is 0x5 pixels)"},
        {gif_with_frame(16, 16, 3, 3, 7, 0), "the image data is not valid (its first frame is 7x0 pixels)"},
    };
    EXPECT_EQ(one_pixel.size(), 41u);
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(reason);
        EXPECT_FALSE(zarnetui::decode_image_file(file.data(), file.size(), image, error));
        EXPECT_EQ(error, reason);
        EXPECT_TRUE(image.rgba.empty());
    }
}

// Forms in which stb_image reads or writes out of place, or never ends, each
// refused before it runs, each beside a file at the edge of what is accepted.
TEST(UiImages, FormsStbImageMisreadsAreRefusedBeforeItRuns) {
    const Bytes grey = jpeg(16, 1), colour = jpeg(16, 3);
    const auto with = [](Bytes file, size_t at, const Bytes& inserted) {
        file.insert(file.begin() + std::ptrdiff_t(at), inserted.begin(), inserted.end());
        return file;
    };
    // The scan's table selectors: component 2 names DC `dc`, AC `ac`.
    const auto second_component_names = [&](unsigned dc, unsigned ac) {
        Bytes file = colour;
        file[find_marker(file, 0xDA) + 8] = uint8_t(dc << 4 | ac);
        return file;
    };
    const std::vector<float> radiance(16 * 2 * 3, 0.5f);
    const Bytes rows = hdr(16, 2, radiance);
    const std::string zero_wide = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 0\n";
    // The same rows after a header that ends at a line starting with a 0 byte.
    const std::string size_line = "-Y 2 +X 16\n";
    const std::string odd_head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n" + std::string(1, '\0') + "ends\n" + size_line;
    Bytes odd_rows(odd_head.begin(), odd_head.end());
    odd_rows.insert(odd_rows.end(),
                    std::search(rows.begin(), rows.end(), size_line.begin(), size_line.end()) +
                        std::ptrdiff_t(size_line.size()),
                    rows.end());

    struct Case {
        const char* name;
        Bytes file;
        std::string error;  // empty: decodes
    };
    const std::vector<Case> cases = {
        {"Huffman table of 256 codes", with(grey, 2, huffman_segment(0x03, 255, 1)), ""},
        {"Huffman table of 257 codes", with(grey, 2, huffman_segment(0x03, 255, 2)),
         "the image data is not valid (a Huffman table of 257 codes, above 256)"},
        {"... after the frame header", with(grey, find_marker(grey, 0xDA), huffman_segment(0x12, 200, 100)),
         "the image data is not valid (a Huffman table of 300 codes, above 256)"},
        {"scan naming its own tables", second_component_names(1, 1), ""},
        {"scan naming DC table 2", second_component_names(2, 1),
         "the image data is not valid (a scan uses the DC Huffman table 2, not defined before it)"},
        {"scan naming AC table 3", second_component_names(1, 3),
         "the image data is not valid (a scan uses the AC Huffman table 3, not defined before it)"},
        {"... defined only after it", with(second_component_names(1, 3), find_marker(colour, 0xD9),
                                           huffman_segment(0x13, 2, 0)),
         "the image data is not valid (a scan uses the AC Huffman table 3, not defined before it)"},
        // A progressive DC scan reads no AC table, an AC scan no DC table.
        {"progressive scans naming tables they do not read", progressive_jpeg(0x01, 0x10), ""},
        {"progressive DC scan naming DC table 1", progressive_jpeg(0x11, 0x00),
         "the image data is not valid (a scan uses the DC Huffman table 1, not defined before it)"},
        {"progressive AC scan naming AC table 1", progressive_jpeg(0x00, 0x01),
         "the image data is not valid (a scan uses the AC Huffman table 1, not defined before it)"},
        {"run-length HDR", rows, ""},
        {"run-length HDR ending inside its last row", Bytes(rows.begin(), rows.end() - 3),
         "the image data is not valid (it ends inside row 2 of 2)"},
        {"... after a header line starting with a 0 byte", odd_rows, ""},
        {"... ending inside its last row", Bytes(odd_rows.begin(), odd_rows.end() - 3),
         "the image data is not valid (it ends inside row 2 of 2)"},
        {"HDR 0 pixels wide", Bytes(zero_wide.begin(), zero_wide.end()),
         "the image data is not valid (its header declares 0x2 pixels)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zarnetui::DecodedImage image;
        std::string error;
        const bool decoded = zarnetui::decode_image_file(c.file.data(), c.file.size(), image, error);
        if (c.error.empty()) {
            EXPECT_TRUE(decoded) << error;
            EXPECT_GT(image.width, 0u);
        } else {
            EXPECT_FALSE(decoded);
            EXPECT_EQ(error, c.error);
            EXPECT_TRUE(image.rgba.empty());
        }
    }
}

}  // namespace

// Image files of the formats other than PNG whose headers declare a size
// their data lacks, for tests and benchmarks of the decoders that must not
// allocate what a few bytes claim. Written from the formats themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarnet_test {

enum class HeaderOnlyFormat { Jpeg, Gif, Bmp, Tga };

// A file of `format` declaring `width` x `height` pixels over next to no
// data: a baseline grey JPEG whose scan holds one byte, a GIF whose image
// holds one LZW block of two bytes, an uncompressed 24-bit BMP and a
// run-length TGA with no pixels at all.
inline std::vector<std::uint8_t> image_header_without_data(HeaderOnlyFormat format, std::uint16_t width,
                                                           std::uint16_t height) {
    std::vector<std::uint8_t> f;
    const auto be16 = [&](unsigned v) { f.insert(f.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); };
    const auto le16 = [&](unsigned v) { f.insert(f.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    const auto le32 = [&](std::uint32_t v) {
        le16(v & 0xFFFF);
        le16(v >> 16);
    };
    switch (format) {
    case HeaderOnlyFormat::Jpeg:
        f = {0xFF, 0xD8};
        f.insert(f.end(), {0xFF, 0xDB}); // one quantisation table of ones
        be16(67);
        f.push_back(0);
        f.insert(f.end(), 64, 1);
        f.insert(f.end(), {0xFF, 0xC0}); // baseline frame, one component
        be16(11);
        f.push_back(8);
        be16(height);
        be16(width);
        f.insert(f.end(), {1, 1, 0x11, 0});
        for (std::uint8_t table : {0x00, 0x10}) { // DC and AC tables: one code of one bit, symbol 0
            f.insert(f.end(), {0xFF, 0xC4});
            be16(20);
            f.insert(f.end(), {table, 1});
            f.insert(f.end(), 15, 0);
            f.push_back(0);
        }
        f.insert(f.end(), {0xFF, 0xDA}); // the scan
        be16(8);
        f.insert(f.end(), {1, 1, 0x00, 0, 63, 0});
        f.push_back(0x00);
        f.insert(f.end(), {0xFF, 0xD9});
        break;
    case HeaderOnlyFormat::Gif:
        for (char c : std::string("GIF89a")) f.push_back(std::uint8_t(c));
        le16(width);
        le16(height);
        f.insert(f.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255}); // a global table of two colours
        f.push_back(0x2C);
        le16(0);
        le16(0);
        le16(width);
        le16(height);
        f.push_back(0);
        f.insert(f.end(), {2, 2, 0x4C, 0x01, 0, 0x3B});
        break;
    case HeaderOnlyFormat::Bmp:
        f = {'B', 'M'};
        le32(54 + std::uint32_t(width) * height * 3);
        le32(0);
        le32(54);
        le32(40);
        le32(width);
        le32(height);
        le16(1);
        le16(24);
        for (int i = 0; i < 6; i++) le32(0);
        break;
    case HeaderOnlyFormat::Tga:
        f = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        le16(width);
        le16(height);
        f.insert(f.end(), {32, 8});
        break;
    }
    return f;
}

} // namespace zarnet_test

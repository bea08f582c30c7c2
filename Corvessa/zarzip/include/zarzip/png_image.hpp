// Decoding PNG images from texture packs and mods, within what they declare.
//
// A PNG's header gives its size and pixel format, and so exactly how many
// bytes its compressed data must inflate to (every row of every pass with its
// filter byte). Inflating stops there: data that would go on past it, or that
// ends short of it, refuses the image, so a small file whose data expands to
// gigabytes costs no more than its declared pixels. Every standard form is
// read (grey, grey with alpha, RGB, RGBA, palette; 1 to 16 bits; Adam7
// interlacing; tRNS transparency) into 8-bit RGBA, as stb_image gives it:
// 16-bit samples keep their high byte, low-depth grey is scaled to 0-255. As
// there, chunk CRCs and the zlib stream's Adler-32 are not checked.
//
// Threads: the functions keep no state; any thread may call them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zarzip {

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bit_depth = 0;
    std::uint8_t colour_type = 0; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    std::uint8_t interlace = 0;   // 0 none, 1 Adam7
    std::uint8_t compression = 0;
    std::uint8_t filter = 0;
};

// Reads the signature and the IHDR chunk's fields without judging them
// (decode_png does); false with "the PNG header is not valid" otherwise.
bool read_png_header(std::span<const std::uint8_t> bytes, PngHeader& header, std::string& error);

// The bytes the header's image data must inflate to; 0 when the header
// describes no valid image.
std::uint64_t png_data_size(const PngHeader& header);

// Decodes the whole file to 8-bit RGBA rows of width x 4 bytes. Refused, with
// the reason in `error` ("the PNG ... "), before anything is allocated for
// the pixels: a header that is not valid, a side of zero or above `max_side`,
// damaged chunks, image data too short to inflate to png_data_size (deflate
// gives at most 1,032 bytes a byte); while decoding: data that inflates past
// or short of png_data_size. `pixels` is left empty on failure.
bool decode_png(std::span<const std::uint8_t> bytes, std::uint32_t max_side, std::vector<std::uint8_t>& pixels,
                PngHeader& header, std::string& error);

} // namespace zarzip

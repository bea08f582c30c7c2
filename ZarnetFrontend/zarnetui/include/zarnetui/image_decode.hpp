// The UI's own decoding of encoded images, used while the renderer offers
// none. It depends on the image readers only (no GPU headers), so the fuzz
// target builds it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zarnetui {

// Encoded images come from mods and the game entry and are shown only as
// thumbnails (120 dp, so 240 pixels on a 2160-line display): one larger than
// max_image_side on a side is refused from its header, and what is kept is
// scaled down (by area, alpha-weighted) to at most max_kept_side on a side.
// PNG goes through the bounded decoder texture packs use (its data inflated
// only as far as its header implies); binary PGM and PPM (8 and 16 bits)
// through a reader of our own; other formats stb_image reads (JPEG, BMP,
// TGA...) after the same size check and one that the file's bytes could hold
// that many pixels in the format's tightest coding (stb_image would allocate
// them and take missing data for zeros). For a GIF those are the pixels of
// its canvas, which stb_image allocates whole, however small its first frame
// (drawn where it stands, the rest left clear); a first frame of no pixels is
// refused. PGM and PPM samples are scaled by the file's maximum at every depth.
struct DecodedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // rows of width x 4 bytes
};
constexpr uint32_t max_image_side = 4096;
constexpr uint32_t max_kept_side = 240;
// False with the reason in `error` when the bytes are refused or no image.
bool decode_image_file(const void* bytes, size_t size, DecodedImage& image, std::string& error);
// Scales `image` down, keeping its shape, until no side exceeds `max_side`.
void fit_image_within(DecodedImage& image, uint32_t max_side);

}  // namespace zarnetui

// The UI's own decoding of encoded images: bounded, and scaled to the size
// thumbnails are drawn at.

#include "zarnetui/image_decode.hpp"

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "zarzip/png_image.hpp"

namespace zarnetui {

void fit_image_within(DecodedImage& image, uint32_t max_side) {
    const uint32_t width = image.width, height = image.height;
    if (max_side == 0 || (width <= max_side && height <= max_side) ||
        image.rgba.size() < size_t(width) * height * 4) {
        return;
    }
    const double scale = double(max_side) / double(std::max(width, height));
    const auto target = [&](uint32_t side) {
        return std::clamp<uint32_t>(uint32_t(std::lround(side * scale)), 1, max_side);
    };
    const uint32_t out_width = target(width), out_height = target(height);

    // Each output texel averages the source area it covers; colours are
    // weighted by alpha, so transparent texels do not darken their neighbours.
    struct Tap {
        uint32_t source;
        float weight;
    };
    std::vector<uint32_t> first_tap(out_width + 1);
    std::vector<float> span(out_width);
    std::vector<Tap> taps;
    const double step_x = double(width) / out_width, step_y = double(height) / out_height;
    for (uint32_t x = 0; x < out_width; x++) {
        first_tap[x] = uint32_t(taps.size());
        const double x0 = x * step_x, x1 = std::min(double(width), (x + 1) * step_x);
        span[x] = float(x1 - x0);
        for (uint32_t sx = uint32_t(x0); sx < width && sx < x1; sx++) {
            const double w = std::min(x1, sx + 1.0) - std::max(x0, double(sx));
            if (w > 0) taps.push_back({sx, float(w)});
        }
    }
    first_tap[out_width] = uint32_t(taps.size());

    std::vector<uint8_t> out(size_t(out_width) * out_height * 4);
    std::vector<float> sums(size_t(out_width) * 4);
    for (uint32_t y = 0; y < out_height; y++) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        const double y0 = y * step_y, y1 = std::min(double(height), (y + 1) * step_y);
        for (uint32_t sy = uint32_t(y0); sy < height && sy < y1; sy++) {
            const auto wy = float(std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
            if (wy <= 0) continue;
            const uint8_t* row = image.rgba.data() + size_t(sy) * width * 4;
            for (uint32_t x = 0; x < out_width; x++) {
                float* sum = &sums[size_t(x) * 4];
                for (uint32_t t = first_tap[x]; t < first_tap[x + 1]; t++) {
                    const uint8_t* texel = row + size_t(taps[t].source) * 4;
                    const float alpha = taps[t].weight * wy * texel[3];
                    sum[0] += alpha * texel[0];
                    sum[1] += alpha * texel[1];
                    sum[2] += alpha * texel[2];
                    sum[3] += alpha;
                }
            }
        }
        for (uint32_t x = 0; x < out_width; x++) {
            const float* sum = &sums[size_t(x) * 4];
            uint8_t* texel = &out[(size_t(y) * out_width + x) * 4];
            const float covered = span[x] * float(y1 - y0);
            for (int c = 0; c < 3; c++) {
                texel[c] = sum[3] > 0 ? uint8_t(std::clamp(std::lround(sum[c] / sum[3]), 0L, 255L)) : 0;
            }
            texel[3] = uint8_t(std::clamp(std::lround(sum[3] / covered), 0L, 255L));
        }
    }
    image.width = out_width;
    image.height = out_height;
    image.rgba = std::move(out);
}

namespace {

// Whether the file starts with `magic`.
bool starts_with(const uint8_t* data, size_t size, std::string_view magic) {
    return size >= magic.size() && std::memcmp(data, magic.data(), magic.size()) == 0;
}

std::string side_error(uint64_t width, uint64_t height) {
    return "the image is " + std::to_string(width) + "x" + std::to_string(height) + ", larger than " +
           std::to_string(max_image_side) + " on a side";
}

// A header that declares no pixels (stb_image returns an HDR one as an image
// of none).
std::string empty_error(int64_t width, int64_t height) {
    return "the image data is not valid (its header declares " + std::to_string(width) + "x" +
           std::to_string(height) + " pixels)";
}

// Binary PGM ('P5', grey) and PPM ('P6', RGB). The header is read by
// stb_image's rules (the same whitespace, comments and digits, the samples
// starting after the one character that ends the maximum value), so every
// file it read reads alike. stb_image itself is not used: it runs 16-bit
// samples through its 8-bit channel expansion (wrong values, and a read past
// its buffer), reads them in the wrong byte order, and leaves its buffer
// unset when the samples are short.
class PnmReader {
public:
    PnmReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool decode(DecodedImage& image, std::string& error) {
        const unsigned channels = data_[1] == '6' ? 3 : 1;
        pos_ = 2;
        char c = next();
        skip_space(c);
        const uint64_t width = number(c);
        skip_space(c);
        const uint64_t height = number(c);
        skip_space(c);
        const uint64_t maxval = number(c);
        if (maxval > 65535) {
            error = "the image data is not valid (its maximum sample value is " + std::to_string(maxval) +
                    ", above 65535)";
            return false;
        }
        if (width == 0 || height == 0) {
            error = empty_error(int64_t(width), int64_t(height));
            return false;
        }
        if (width > max_image_side || height > max_image_side) {
            error = side_error(width, height);
            return false;
        }
        if (maxval == 0) {
            error = "the image data is not valid (its maximum sample value is 0)";
            return false;
        }
        const unsigned sample_bytes = maxval > 255 ? 2 : 1;
        const uint64_t needed = width * height * channels * sample_bytes;
        if (size_ - pos_ < needed) {
            error = "the image data is not valid (it ends after " + std::to_string(size_ - pos_) + " of the " +
                    std::to_string(needed) + " bytes of samples its " + std::to_string(width) + "x" +
                    std::to_string(height) + " header declares)";
            return false;
        }
        const uint8_t* in = data_ + pos_;
        // Every depth is scaled by its maximum (255 keeps its bytes as they are).
        const auto sample = [&](size_t i) -> uint8_t {
            const unsigned raw = sample_bytes == 1 ? in[i] : (unsigned(in[2 * i]) << 8) | in[2 * i + 1];
            const uint64_t value = std::min<uint64_t>(raw, maxval);
            return uint8_t((value * 255 + maxval / 2) / maxval);
        };
        image.width = uint32_t(width);
        image.height = uint32_t(height);
        image.rgba.resize(size_t(width) * height * 4);
        for (size_t p = 0; p < size_t(width) * height; p++) {
            uint8_t* out = &image.rgba[p * 4];
            if (channels == 1) {
                out[0] = out[1] = out[2] = sample(p);
            } else {
                for (unsigned k = 0; k < 3; k++) out[k] = sample(p * 3 + k);
            }
            out[3] = 255;
        }
        return true;
    }

private:
    bool at_end() const { return pos_ >= size_; }
    // Past the end a read gives 0, as stb_image's does.
    char next() { return pos_ < size_ ? char(data_[pos_++]) : 0; }
    static bool is_space(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    void skip_space(char& c) {
        for (;;) {
            while (!at_end() && is_space(c)) c = next();
            if (at_end() || c != '#') break;
            while (!at_end() && c != '\n' && c != '\r') c = next();
        }
    }
    // Digits past what 32 bits hold count as the most they hold (stb_image's
    // int overflowed).
    uint64_t number(char& c) {
        uint64_t value = 0;
        while (!at_end() && c >= '0' && c <= '9') {
            value = std::min<uint64_t>(value * 10 + uint64_t(c - '0'), std::numeric_limits<uint32_t>::max());
            c = next();
        }
        return value;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

struct Area {
    uint64_t width, height;
};

// The size of a GIF's first frame (the one stb_image reads), found as
// stb_image walks the blocks before it; none when there is no frame inside
// the canvas (stb_image refuses the file then).
std::optional<Area> gif_first_frame(const uint8_t* data, size_t size, Area canvas) {
    size_t pos = 10;
    const auto get8 = [&]() -> unsigned { return pos < size ? data[pos++] : 0; };
    const auto get16 = [&]() -> unsigned {
        const unsigned low = get8();
        return low | (get8() << 8);
    };
    const auto skip = [&](size_t n) { pos = n < size - std::min(pos, size) ? pos + n : size; };
    const unsigned flags = get8();
    skip(2);
    if (flags & 0x80) skip(3 * (2u << (flags & 7)));
    while (pos < size) {
        const unsigned tag = get8();
        if (tag == 0x2C) {
            const uint64_t x = get16(), y = get16(), w = get16(), h = get16();
            if (x + w <= canvas.width && y + h <= canvas.height) return Area{w, h};
            break;
        }
        if (tag != 0x21) break;
        if (get8() == 0xF9) {
            const unsigned length = get8();
            skip(length);
            if (length != 4) continue;  // stb_image reads the next block right after it
        }
        for (unsigned length = get8(); length != 0; length = get8()) skip(length);
    }
    return std::nullopt;
}

// stb_image builds each JPEG Huffman table into arrays of 256 codes without
// checking that the table's counts fit (it writes past them for a sum above
// 256), and decodes a scan with whatever its tables' memory holds when the
// scan names a table never defined (indices from that memory read far past
// them). Both when it reads a header and when it decodes. So every table it
// could read is checked here first, and every scan's tables are to be defined
// before it: marker segments are walked by their lengths, as it walks them,
// and any marker inside scan data counts (it resumes after a scan at the
// first marker there, or fails). Reads past the end give 0, as its do.
bool jpeg_tables_sound(const uint8_t* data, size_t size, std::string& error) {
    size_t pos = 0;
    const auto get8 = [&]() -> unsigned { return pos < size ? data[pos++] : 0; };
    bool defined[2][4] = {};  // [DC, AC][slot]
    enum class Frame { none, sequential, progressive } frame = Frame::none;
    while (pos < size && data[pos] == 0xFF) pos++;
    pos++;  // the start-of-image marker
    while (pos < size) {
        if (data[pos++] != 0xFF) continue;
        while (pos < size && data[pos] == 0xFF) pos++;
        const unsigned marker = get8();
        if (marker == 0xD9) break;                                                            // end of image
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        const size_t start = pos;
        const unsigned length = get8() << 8 | get8();
        if (length < 2) break;
        if (marker == 0xC4) {
            for (long left = long(length) - 2; left > 0;) {
                const unsigned kind = get8();
                if ((kind >> 4) > 1 || (kind & 15) > 3) break;
                unsigned codes = 0;
                for (int i = 0; i < 16; i++) codes += get8();
                if (codes > 256) {
                    error = "the image data is not valid (a Huffman table of " + std::to_string(codes) +
                            " codes, above 256)";
                    return false;
                }
                defined[kind >> 4][kind & 15] = true;
                pos = std::min(size, pos + codes);
                left -= 17 + long(codes);
            }
        } else if (frame == Frame::none && (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)) {
            frame = marker == 0xC2 ? Frame::progressive : Frame::sequential;
        } else if (marker == 0xDA) {
            if (frame == Frame::none) break;  // refused by stb_image
            const unsigned components = std::min(get8(), 4u);
            unsigned selectors[4] = {};
            for (unsigned i = 0; i < components; i++) {
                get8();
                selectors[i] = get8();
            }
            const unsigned first = get8();
            get8();
            const unsigned refines = get8() >> 4;
            // Sequential scans decode with both tables; progressive ones
            // with the DC table in a first DC pass, the AC table in AC passes.
            const bool dc = frame == Frame::sequential || (first == 0 && refines == 0);
            const bool ac = frame == Frame::sequential || first != 0;
            for (unsigned i = 0; i < components; i++) {
                const unsigned dc_slot = selectors[i] >> 4, ac_slot = selectors[i] & 15;
                if (dc_slot > 3 || ac_slot > 3) break;  // refused by stb_image
                if ((dc && !defined[0][dc_slot]) || (ac && !defined[1][ac_slot])) {
                    error = std::string("the image data is not valid (a scan uses the ") +
                            (dc && !defined[0][dc_slot] ? "DC" : "AC") + " Huffman table " +
                            std::to_string(dc && !defined[0][dc_slot] ? dc_slot : ac_slot) +
                            ", not defined before it)";
                    return false;
                }
            }
        }
        pos = std::min(size, start + length);
    }
    return true;
}

// stb_image reads a run-length HDR row until it is full, and past the end of
// the data it reads zeros: empty copies, for ever. The rows are walked here as
// it walks them (its header lines, then each row's marker and the runs of each
// component); data that ends inside a row is refused.
bool hdr_rows_end_in_data(const uint8_t* data, size_t size, int width, int height, std::string& error) {
    if (width < 8 || width >= 32768) return true;  // rows of plain pixels: read in a bounded loop
    size_t pos = 0;
    const auto get8 = [&]() -> unsigned { return pos < size ? data[pos++] : 0; };
    // A header line; true when it is empty to stb_image, which reads it into a
    // C string (so a line that starts with a 0 byte is empty) and ends lines
    // of 1,023 bytes and more at their next newline.
    const auto line_is_empty = [&]() {
        unsigned c = get8();
        const bool empty = pos >= size || c == '\n' || c == 0;
        for (size_t length = 0; pos < size && c != '\n'; c = get8()) {
            if (++length == 1023) {
                while (pos < size && get8() != '\n') {
                }
                break;
            }
        }
        return empty;
    };
    line_is_empty();  // the identifier
    while (!line_is_empty()) {
    }
    line_is_empty();  // the size
    for (int row = 0; row < height; row++) {
        const unsigned c1 = get8(), c2 = get8(), high = get8();
        if (c1 != 2 || c2 != 2 || (high & 0x80)) return true;  // plain pixels from here on
        if (int(high << 8 | get8()) != width) return true;     // refused by stb_image
        for (int component = 0; component < 4; component++) {
            for (int filled = 0; filled < width;) {
                if (pos >= size) {
                    error = "the image data is not valid (it ends inside row " + std::to_string(row + 1) +
                            " of " + std::to_string(height) + ")";
                    return false;
                }
                unsigned count = get8();
                if (count > 128) {
                    get8();
                    count -= 128;
                } else {
                    pos = std::min(size, pos + count);
                }
                if (int(count) > width - filled) return true;  // refused by stb_image
                filled += int(count);
            }
        }
    }
    return true;
}

// The most pixels `size` bytes can hold in the format stb_image reads them
// as, from that format's tightest coding. stb_image allocates the whole
// image from the header and fills what the data lacks with zeros, so a few
// bytes declaring 4096 x 4096 would otherwise cost its pixels (and be
// accepted). Formats are told apart as stb_image does; a file with none of
// these starts can only be TGA to it.
uint64_t most_pixels_held(const uint8_t* data, size_t size) {
    const auto starts = [&](std::string_view magic) { return starts_with(data, size, magic); };
    uint64_t per_byte = 64;  // TGA and PSD: a run of 128 pixels in 2 bytes
    if (starts("\xFF\xD8")) {
        per_byte = 512;  // JPEG: each 8 x 8 block of the full-resolution component codes its DC in a bit at least
    } else if (starts("GIF")) {
        per_byte = 4096;  // LZW: a code of 12 bits names at most 4,096 pixels (the canvas counted)
    } else if (starts("BM")) {
        per_byte = 8;  // BMP, uncompressed: a bit a pixel at least
    } else if (starts("#?")) {
        per_byte = 16;  // HDR: a run of 127 pixels in 2 bytes for each of 4 components
    } else if (starts("\x53\x80\xF6\x34")) {
        per_byte = 16384;  // PIC: a run of 65,535 pixels in 4 bytes
    }
    return uint64_t(size) * per_byte;
}

bool decode_with_stb(const uint8_t* data, size_t size, DecodedImage& image, std::string& error) {
    const size_t after_fill = std::find_if(data, data + size, [](uint8_t b) { return b != 0xFF; }) - data;
    if (after_fill > 0 && after_fill < size && data[after_fill] == 0xD8 && !jpeg_tables_sound(data, size, error)) {
        return false;
    }
    int width = 0, height = 0, channels = 0;
    if (size == 0 || size > size_t(std::numeric_limits<int>::max()) ||
        !stbi_info_from_memory(data, int(size), &width, &height, &channels)) {
        error = "the file is not an image";
        return false;
    }
    if (width <= 0 || height <= 0) {
        error = empty_error(width, height);
        return false;
    }
    if (width > int(max_image_side) || height > int(max_image_side)) {
        error = side_error(width, height);
        return false;
    }
    const auto starts = [&](std::string_view magic) { return starts_with(data, size, magic); };
    if ((starts("#?RADIANCE\n") || starts("#?RGBE\n")) && !hdr_rows_end_in_data(data, size, width, height, error)) {
        return false;
    }
    // A GIF's canvas is bounded as if its data coded all of it: stb_image
    // allocates the whole canvas, however small the frame cut from it.
    if (uint64_t(width) * uint64_t(height) > most_pixels_held(data, size)) {
        error = "the image data is not valid (its " + std::to_string(size) + " bytes cannot hold the " +
                std::to_string(width) + "x" + std::to_string(height) + " pixels its header declares)";
        return false;
    }
    if (starts("GIF")) {
        const std::optional<Area> frame = gif_first_frame(data, size, {uint64_t(width), uint64_t(height)});
        if (frame && (frame->width == 0 || frame->height == 0)) {
            error = "the image data is not valid (its first frame is " + std::to_string(frame->width) + "x" +
                    std::to_string(frame->height) + " pixels)";
            return false;
        }
    }
    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        error = std::string("the image data is not valid (") + (reason ? reason : "unknown fault") + ")";
        return false;
    }
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.rgba.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    return true;
}

}  // namespace

bool decode_image_file(const void* bytes, size_t size, DecodedImage& image, std::string& error) {
    image = {};
    const auto* data = static_cast<const uint8_t*>(bytes);
    static constexpr uint8_t png_magic[4] = {0x89, 'P', 'N', 'G'};
    static constexpr uint8_t dds_magic[4] = {'D', 'D', 'S', ' '};
    bool decoded = false;
    if (size >= 4 && std::memcmp(data, png_magic, 4) == 0) {
        zarzip::PngHeader header;
        decoded = zarzip::decode_png({data, size}, max_image_side, image.rgba, header, error);
        image.width = header.width;
        image.height = header.height;
    } else if (size >= 4 && std::memcmp(data, dds_magic, 4) == 0) {
        error = "the UI does not show DDS images";
    } else if (size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6')) {
        decoded = PnmReader(data, size).decode(image, error);
    } else {
        decoded = decode_with_stb(data, size, image, error);
    }
    if (!decoded) {
        image = {};
        return false;
    }
    fit_image_within(image, max_kept_side);
    return true;
}

}  // namespace zarnetui

/*
 * Turns the bytes of a PNG file into 8-bit RGBA rows in a caller's vector. The header is read and
 * judged first, then one walk over the chunks gathers palette, transparency and the amount of
 * image data, and the size implied by the header is weighed against that amount before memory is
 * set aside for pixels. Decoding then pulls image data through a bounded inflater in batches of
 * rows, undoes each row's filter in place and spreads its pixels to their places in the output.
 * Size calculation and decoding share one list of passes and one row-size formula, so they must
 * stay in agreement. The later steps index tables and buffers without checks of their own, relying
 * on the header and chunk checks having run before them.
 */
#include "zarzip/png_image.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "bounded_inflate.hpp"

namespace zarzip {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Packs the four letters high byte first, as be32 reads them from the file, so types compare as
// plain integers: "IHDR" is 0x49484452. The array of five takes in the literal's final NUL.
constexpr std::uint32_t chunk_type(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}
constexpr std::uint32_t kIHDR = chunk_type("IHDR");
constexpr std::uint32_t kPLTE = chunk_type("PLTE");
constexpr std::uint32_t kTRNS = chunk_type("tRNS");
constexpr std::uint32_t kIDAT = chunk_type("IDAT");
constexpr std::uint32_t kIEND = chunk_type("IEND");

// Rows are inflated this many bytes at a time (at least one row).
constexpr std::size_t kBatchBytes = 64 * 1024;

// Each byte is widened before its shift; a byte of 0x80 or more shifted by 24 as a plain int would
// reach the sign bit.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

std::string size_text(const PngHeader& header) {
    return std::to_string(header.width) + "x" + std::to_string(header.height);
}

std::string chunk_name(std::uint32_t type) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // The type comes from the file, so bytes outside printable ASCII become '?' before they
        // reach an error text: 00 41 42 43 shows as "?ABC". The test holds whether char is signed
        // or not.
        const char c = char(type >> shift);
        name += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return "\"" + name + "\"";
}

// Samples per pixel; a palette image has one, its index. The 0 for other types must not reach the
// row arithmetic, which is why format_valid comes first.
unsigned channel_count(std::uint8_t colour_type) {
    switch (colour_type) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

bool depth_allowed(std::uint8_t colour_type, std::uint8_t depth) {
    switch (colour_type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

// Judges the format but not the sides. Decoding leans on it: after it passes, channel_count is not
// 0, depths below 8 occur only with grey or palette, and a palette index has at most 8 bits.
bool format_valid(const PngHeader& header) {
    return depth_allowed(header.colour_type, header.bit_depth) && header.compression == 0 && header.filter == 0 &&
           header.interlace <= 1;
}

// A reduced image within the full one: its pixel (x, y) belongs at (x0 + x * dx, y0 + y * dy), and
// width and height count its own pixels.
struct Pass {
    std::uint32_t x0, y0, dx, dy, width, height;
};

// The passes of the image; a pass of no rows or columns has no data.
std::array<Pass, 7> passes(const PngHeader& header, std::size_t& count) {
    std::array<Pass, 7> out{};
    // A plain image is one pass with steps of 1, so the callers need no separate path for it.
    if (header.interlace == 0) {
        out[0] = {0, 0, 1, 1, header.width, header.height};
        count = 1;
        return out;
    }
    static constexpr std::uint32_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr std::uint32_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    for (std::size_t i = 0; i < 7; i++) {
        // Rounds up the number of columns from x0 on, dx apart. For a 3x3 image the first pass has
        // (3 - 0 + 7) / 8 = 1 column, while the second starts at column 4 and has none. Testing
        // against x0 first keeps the unsigned subtraction from wrapping.
        const std::uint32_t w = header.width > x0[i] ? (header.width - x0[i] + dx[i] - 1) / dx[i] : 0;
        const std::uint32_t h = header.height > y0[i] ? (header.height - y0[i] + dy[i] - 1) / dy[i] : 0;
        out[i] = {x0[i], y0[i], dx[i], dy[i], w, h};
    }
    count = 7;
    return out;
}

// Bytes of a row without its filter byte, rounded up because a row starts on a whole byte: 10
// pixels of 1-bit grey take (10 + 7) / 8 = 2. Widening first keeps the product from overflowing
// for any 32-bit width.
std::uint64_t row_bytes(std::uint32_t width, const PngHeader& header) {
    return (std::uint64_t(width) * channel_count(header.colour_type) * header.bit_depth + 7) / 8;
}

struct Chunk {
    std::uint32_t type = 0;
    std::span<const std::uint8_t> data;
};

// The chunk at `pos` (length, type, data, CRC); false when it does not fit
// in the file.
bool chunk_at(std::span<const std::uint8_t> bytes, std::size_t pos, Chunk& chunk, std::size_t& next) {
    // 12 is the length, type and CRC fields around the data. Testing pos first keeps the
    // subtraction from wrapping, and the 12 bytes proved here let the length test below subtract
    // them too.
    if (pos > bytes.size() || bytes.size() - pos < 12) return false;
    const std::uint32_t length = be32(bytes.data() + pos);
    if (length > 0x7FFFFFFFu || length > bytes.size() - pos - 12) return false;
    chunk.type = be32(bytes.data() + pos + 4);
    chunk.data = bytes.subspan(pos + 8, length);
    // At least 12 past pos and at most the file's size, so a walk that follows it moves forward
    // and ends.
    next = pos + 12 + length;
    return true;
}

// What the chunks other than the image data say.
struct Extras {
    // All 256 colours are held whatever the palette's length, so an index of up to 8 bits can be
    // looked up without a range check.
    std::array<std::uint8_t, 256 * 4> palette{}; // RGBA; indices past the palette read opaque black
    std::size_t palette_size = 0;
    bool has_key = false;     // tRNS for grey or RGB: one colour is transparent
    // As stored, 16 bits a sample at every depth; to_rgba narrows them to suit the pixels. Grey
    // uses the first only.
    std::uint16_t key[3] = {};
    std::size_t first_data = 0;  // offset of the first IDAT chunk
    std::uint64_t data_bytes = 0; // the IDAT chunks' data, all told
};

// Walks from the first chunk to IEND and fills `extras`; nothing is inflated here. Success means
// that every chunk up to IEND fits in the file, that there is at least one IDAT chunk, and that a
// palette image has its palette.
bool scan_chunks(std::span<const std::uint8_t> bytes, const PngHeader& header, Extras& extras, std::string& error) {
    for (std::size_t i = 0; i < 256; i++) extras.palette[i * 4 + 3] = 255;
    const auto invalid = [&](const std::string& why) {
        error = "the PNG data is not valid (" + why + ")";
        return false;
    };
    bool seen_data = false;
    std::size_t pos = 8;
    while (true) {
        Chunk chunk;
        std::size_t next = 0;
        if (!chunk_at(bytes, pos, chunk, next)) {
            // A walk that stops exactly at the file's end lacks IEND; one that stops earlier met a
            // chunk cut short or a length that is too large.
            return invalid(pos >= bytes.size() ? "the file ends before its IEND chunk"
                                               : "the file ends inside a chunk");
        }
        const std::span<const std::uint8_t> data = chunk.data;
        switch (chunk.type) {
        case kIHDR:
            // read_png_header has already taken the fields of the chunk at offset 8, so that one
            // is passed over and a later one is refused.
            if (pos != 8) return invalid("a second IHDR chunk");
            break;
        case kPLTE:
            if (data.empty() || data.size() % 3 != 0 || data.size() > 256 * 3) return invalid("the palette is not valid");
            extras.palette_size = data.size() / 3;
            for (std::size_t i = 0; i < extras.palette_size; i++) {
                std::memcpy(&extras.palette[i * 4], &data[i * 3], 3);
                extras.palette[i * 4 + 3] = 255;
            }
            break;
        case kTRNS:
            if (seen_data) return invalid("transparency after the image data");
            if (header.colour_type == 3) {
                if (extras.palette_size == 0) return invalid("transparency before the palette");
                if (data.size() > extras.palette_size) return invalid("more transparency entries than colours");
                // Replaces alpha only. The list may be shorter than the palette: with 2 values for
                // 5 colours, the last 3 stay opaque.
                for (std::size_t i = 0; i < data.size(); i++) extras.palette[i * 4 + 3] = data[i];
            } else if (header.colour_type == 0 || header.colour_type == 2) {
                const std::size_t keys = header.colour_type == 0 ? 1 : 3;
                if (data.size() != keys * 2) return invalid("the transparency chunk has the wrong length");
                for (std::size_t k = 0; k < keys; k++) extras.key[k] = be16(&data[k * 2]);
                extras.has_key = true;
            } else {
                return invalid("transparency in an image with an alpha channel");
            }
            break;
        case kIDAT:
            // The offset of the chunk itself, not of its data, because ImageData starts there with
            // chunk_at.
            if (!seen_data) extras.first_data = pos;
            seen_data = true;
            // Counts the zlib wrapper as well as the deflate data, so a limit worked out from it
            // errs on the generous side.
            extras.data_bytes += data.size();
            break;
        case kIEND:
            if (!seen_data) return invalid("no image data");
            if (header.colour_type == 3 && extras.palette_size == 0) return invalid("no palette");
            return true;
        default:
            // Bit 5 of the first letter marks a chunk a reader may skip.
            if (((chunk.type >> 24) & 0x20) == 0) return invalid("unknown critical chunk " + chunk_name(chunk.type));
            break;
        }
        pos = next;
    }
}

// The IDAT chunks' data, piece by piece, up to IEND (the scan checked that
// every chunk until then fits).
class ImageData {
public:
    ImageData(std::span<const std::uint8_t> bytes, std::size_t first) : bytes_(bytes), pos_(first) {}

    std::span<const std::uint8_t> next() {
        // Hands over what take left of a chunk before reading on. If the first IDAT holds 10 bytes
        // and take used 2, this gives the other 8.
        if (!current_.empty()) return std::exchange(current_, {});
        while (true) {
            Chunk chunk;
            std::size_t next = 0;
            if (!chunk_at(bytes_, pos_, chunk, next) || chunk.type == kIEND) return {};
            pos_ = next;
            // Empty IDAT chunks are skipped because BoundedInflate reads an empty span as the end
            // of the input and does not ask again. Other chunk types in between are passed over.
            if (chunk.type == kIDAT && !chunk.data.empty()) return chunk.data;
        }
    }

    // The first `count` bytes of the data, wherever the chunks split them.
    bool take(std::uint8_t* out, std::size_t count) {
        while (count > 0) {
            // Reached with nothing left over, so next() goes on to the file's next IDAT chunk; two
            // bytes split over two chunks are joined this way.
            if (current_.empty()) current_ = next();
            if (current_.empty()) return false;
            const std::size_t n = std::min(count, current_.size());
            std::memcpy(out, current_.data(), n);
            current_ = current_.subspan(n);
            out += n;
            count -= n;
        }
        return true;
    }

private:
    // A view: the pieces handed out point into the file's bytes, which must outlive this object
    // and the inflater reading from it.
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_;
    std::span<const std::uint8_t> current_;
};

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c, with ties
// going to a, then b. For 10, 20 and 12 the estimate is 18, the distances are 8, 2 and 6, and the
// result is 20. It works in int since the estimate can fall below 0 or above 255.
std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes a row's filter in place; `above` is the previous row of the pass
// (zeros for its first).
bool unfilter(std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t n, std::size_t bpp) {
    // Sums wrap at 256, as the filters intend. The loops run upwards because row[i - bpp] must
    // already be restored; the first bpp bytes have no left neighbour, which counts as 0.
    switch (type) {
    case 0: return true;
    case 1:
        for (std::size_t i = bpp; i < n; i++) row[i] = std::uint8_t(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (std::size_t i = 0; i < n; i++) row[i] = std::uint8_t(row[i] + above[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < std::min(bpp, n); i++) row[i] = std::uint8_t(row[i] + (above[i] >> 1));
        // The sum is formed in int and keeps its ninth bit: 200 and 100 average to 150.
        for (std::size_t i = bpp; i < n; i++) row[i] = std::uint8_t(row[i] + ((row[i - bpp] + above[i]) >> 1));
        return true;
    case 4:
        // With left and upper left both 0, the Paeth choice always comes to the byte above, so it
        // is added directly.
        for (std::size_t i = 0; i < std::min(bpp, n); i++) row[i] = std::uint8_t(row[i] + above[i]);
        for (std::size_t i = bpp; i < n; i++) {
            row[i] = std::uint8_t(row[i] + paeth(row[i - bpp], above[i], above[i - bpp]));
        }
        return true;
    default: return false;
    }
}

// One unfiltered row of `count` pixels to RGBA, `step` bytes apart in `out`.
void to_rgba(const PngHeader& header, const Extras& extras, const std::uint8_t* in, std::uint32_t count,
             std::uint8_t* out, std::size_t step) {
    const std::uint8_t depth = header.bit_depth;
    const auto put = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        out[0] = r;
        out[1] = g;
        out[2] = b;
        out[3] = a;
        out += step;
    };
    if (depth < 8) {
        // Grey is scaled to 0-255, palette indices are not; a key is compared
        // in the scaled form, as stb_image does.
        const unsigned mask = (1u << depth) - 1;
        // Brings the largest sample to 255: 1 * 0xFF, 3 * 0x55 or 15 * 0x11.
        const std::uint8_t scale = depth == 1 ? 0xFF : depth == 2 ? 0x55 : 0x11;
        const auto key = std::uint8_t((extras.key[0] & 0xFF) * scale);
        for (std::uint32_t x = 0; x < count; x++) {
            const std::size_t bit = std::size_t(x) * depth;
            // Pixels fill a byte from its high bits down. At depth 2, pixel 5 starts at bit 10:
            // byte 1, shifted right by 8 - 2 - 2 = 4.
            const unsigned v = (in[bit / 8] >> (8 - depth - bit % 8)) & mask;
            if (header.colour_type == 3) {
                const std::uint8_t* p = &extras.palette[v * 4];
                put(p[0], p[1], p[2], p[3]);
            } else {
                const auto g = std::uint8_t(v * scale);
                put(g, g, g, extras.has_key && g == key ? 0 : 255);
            }
        }
        return;
    }
    if (depth == 16) {
        const unsigned channels = channel_count(header.colour_type);
        for (std::uint32_t x = 0; x < count; x++, in += channels * 2) {
            switch (header.colour_type) {
            // The key is compared on all 16 bits although only the high byte is kept. With key
            // 0x1234, a sample of 0x1235 stays opaque even though both come out as 0x12.
            case 0: put(in[0], in[0], in[0], extras.has_key && be16(in) == extras.key[0] ? 0 : 255); break;
            case 2: {
                const bool keyed = extras.has_key && be16(in) == extras.key[0] && be16(in + 2) == extras.key[1] &&
                                   be16(in + 4) == extras.key[2];
                put(in[0], in[2], in[4], keyed ? 0 : 255);
                break;
            }
            case 4: put(in[0], in[0], in[0], in[2]); break;
            default: put(in[0], in[2], in[4], in[6]); break;
            }
        }
        return;
    }
    const std::uint8_t key[3] = {std::uint8_t(extras.key[0]), std::uint8_t(extras.key[1]), std::uint8_t(extras.key[2])};
    switch (header.colour_type) {
    case 0:
        for (std::uint32_t x = 0; x < count; x++) put(in[x], in[x], in[x], extras.has_key && in[x] == key[0] ? 0 : 255);
        break;
    case 2:
        for (std::uint32_t x = 0; x < count; x++, in += 3) {
            const bool keyed = extras.has_key && in[0] == key[0] && in[1] == key[1] && in[2] == key[2];
            put(in[0], in[1], in[2], keyed ? 0 : 255);
        }
        break;
    case 3:
        for (std::uint32_t x = 0; x < count; x++) {
            const std::uint8_t* p = &extras.palette[in[x] * 4];
            put(p[0], p[1], p[2], p[3]);
        }
        break;
    case 4:
        for (std::uint32_t x = 0; x < count; x++, in += 2) put(in[0], in[0], in[0], in[1]);
        break;
    default:
        // A step of 4 means neighbouring pixels, so the row is already in its final form; it holds
        // for plain images and for the last Adam7 pass.
        if (step == 4) {
            std::memcpy(out, in, std::size_t(count) * 4);
        } else {
            for (std::uint32_t x = 0; x < count; x++, in += 4) put(in[0], in[1], in[2], in[3]);
        }
        break;
    }
}

// Needs a header that passed format_valid, `extras` from a successful scan, and `pixels` reserved
// (plain) or fully sized (interlaced). On failure `pixels` may hold some rows, which decode_png
// discards.
bool decode_passes(std::span<const std::uint8_t> bytes, const PngHeader& header, const Extras& extras,
                   std::vector<std::uint8_t>& pixels, std::string& error) {
    using detail::BoundedInflate;
    const std::uint64_t expected = png_data_size(header);
    const auto invalid = [&](const std::string& why) {
        error = "the PNG data is not valid (" + why + ")";
        return false;
    };
    const auto implied = [&] { return " bytes its " + size_text(header) + " header implies"; };

    ImageData source(bytes, extras.first_data);
    std::uint8_t zlib_header[2];
    if (!source.take(zlib_header, 2)) return invalid("it ends after 0 of the " + std::to_string(expected) + implied());
    const unsigned cmf = zlib_header[0], flg = zlib_header[1];
    // The inflater takes raw deflate, so the two zlib bytes are checked here: method 8, a window
    // of at most 32 KiB, a check value divisible by 31 and no preset dictionary. 0x78 0x9C passes,
    // as 0x789C is 30876 = 31 * 996.
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20) != 0) {
        return invalid("the image data has no valid zlib header");
    }
    BoundedInflate inflater;
    if (!inflater.started()) return invalid("inflate could not start");
    const auto failed = [&](BoundedInflate::Status status) {
        if (status == BoundedInflate::Status::Damaged) {
            return invalid(std::string("the image data is damaged: ") + inflater.message());
        }
        return invalid("it ends after " + std::to_string(inflater.produced()) + " of the " + std::to_string(expected) +
                       implied());
    };

    const unsigned channels = channel_count(header.colour_type);
    // The distance in bytes to the left neighbour that filters use: 6 for 16-bit RGB, and 1 where
    // pixels are smaller than a byte.
    const std::size_t bpp = std::max<std::size_t>(1, channels * header.bit_depth / 8);
    std::size_t pass_count = 0;
    const std::array<Pass, 7> all = passes(header, pass_count);
    std::vector<std::uint8_t> batch;
    std::vector<std::uint8_t> above;
    for (std::size_t p = 0; p < pass_count; p++) {
        const Pass& pass = all[p];
        // An empty pass has no filter bytes in the stream either, and skipping it gives the clamp
        // below a height of at least 1.
        if (pass.width == 0 || pass.height == 0) continue;
        const auto row = static_cast<std::size_t>(row_bytes(pass.width, header));
        const std::size_t stride = row + 1;
        // RGBA rows 1000 pixels wide have a stride of 4001, so 16 go in a batch; a stride above 64
        // KiB divides to 0 and is raised to 1 row.
        const std::size_t rows_per_batch = std::clamp<std::size_t>(kBatchBytes / stride, 1, pass.height);
        batch.resize(rows_per_batch * stride);
        // Filters start afresh in each pass, so its first row must see zeros and not the last row
        // of the pass before.
        above.assign(row, 0);
        for (std::uint32_t y = 0; y < pass.height;) {
            const std::size_t n = std::min<std::size_t>(rows_per_batch, pass.height - y);
            const BoundedInflate::Status status = inflater.fill(batch.data(), n * stride, source);
            if (status != BoundedInflate::Status::Done) return failed(status);
            if (header.interlace == 0) pixels.resize((std::size_t(y) + n) * header.width * 4); // within its capacity
            for (std::size_t r = 0; r < n; r++, y++) {
                std::uint8_t* line = batch.data() + r * stride;
                // Within a batch the previous row has already been unfiltered in place; the + 1
                // steps over its filter byte.
                const std::uint8_t* previous = r == 0 ? above.data() : line - stride + 1;
                if (!unfilter(line[0], line + 1, previous, row, bpp)) {
                    return invalid("unknown filter type " + std::to_string(line[0]));
                }
                // In the fourth Adam7 pass (x0 2, y0 0, steps of 4) of an image 8 wide, row 1
                // starts at (4 * 8 + 2) * 4 = byte 136, and its pixels lie 16 bytes apart.
                std::uint8_t* out =
                    pixels.data() + (std::size_t(pass.y0 + std::size_t(y) * pass.dy) * header.width + pass.x0) * 4;
                to_rgba(header, extras, line + 1, pass.width, out, std::size_t(pass.dx) * 4);
            }
            // The next fill overwrites the batch, yet its first row is filtered against this last
            // one, so a copy is kept.
            std::memcpy(above.data(), batch.data() + (n - 1) * stride + 1, row);
        }
    }
    // All rows are in by now; this asks whether the deflate stream ends here too. The Adler-32
    // behind it is left unread.
    switch (inflater.finish(source)) {
    case BoundedInflate::Status::Done: return true;
    case BoundedInflate::Status::Overrun:
        return invalid("it inflates past the " + std::to_string(expected) + implied());
    case BoundedInflate::Status::Damaged:
        return invalid(std::string("the image data is damaged: ") + inflater.message());
    // The input ran out with every pixel present but no end to the stream, which is refused all
    // the same.
    default: return invalid("the compressed image data stops before its end");
    }
}

} // namespace

bool read_png_header(std::span<const std::uint8_t> bytes, PngHeader& header, std::string& error) {
    // 33 bytes are the signature (8), the length and type (4 each), 13 bytes of fields and the CRC
    // (4), so the fixed offsets below lie inside the file. On failure `header` is left as it was.
    if (bytes.size() < 33 || std::memcmp(bytes.data(), kSignature, 8) != 0 || be32(bytes.data() + 8) != 13 ||
        be32(bytes.data() + 12) != kIHDR) {
        error = "the PNG header is not valid";
        return false;
    }
    const std::uint8_t* ihdr = bytes.data() + 16;
    header.width = be32(ihdr);
    header.height = be32(ihdr + 4);
    header.bit_depth = ihdr[8];
    header.colour_type = ihdr[9];
    header.compression = ihdr[10];
    header.filter = ihdr[11];
    header.interlace = ihdr[12];
    return true;
}

// Sums rows times stride over the passes, filter bytes included. A 3x3 RGBA image of 8 bits gives
// 3 * 13 = 39 plain, but 42 interlaced, since its pixels are spread over more rows.
std::uint64_t png_data_size(const PngHeader& header) {
    if (!format_valid(header)) return 0;
    std::size_t count = 0;
    const std::array<Pass, 7> all = passes(header, count);
    std::uint64_t total = 0;
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t p = 0; p < count; p++) {
        if (all[p].width == 0 || all[p].height == 0) continue;
        const std::uint64_t stride = row_bytes(all[p].width, header) + 1;
        // Dividing first tests for overflow without causing it. The largest 16-bit RGBA header has
        // a stride of about 2^35 and 2^32 rows, more than 64 bits hold, so the total saturates.
        if (stride > (most - total) / all[p].height) return most;
        total += stride * all[p].height;
    }
    return total;
}

bool decode_png(std::span<const std::uint8_t> bytes, std::uint32_t max_side, std::vector<std::uint8_t>& pixels,
                PngHeader& header, std::string& error) {
    // Done before any check, so the early returns below leave the vector empty.
    pixels.clear();
    if (!read_png_header(bytes, header, error)) return false;
    if (header.width == 0 || header.height == 0) {
        error = "the PNG image has a zero width or height (" + size_text(header) + ")";
        return false;
    }
    if (header.width > max_side || header.height > max_side) {
        error = "the PNG image is " + size_text(header) + ", larger than " + std::to_string(max_side) + " on a side";
        return false;
    }
    if (!format_valid(header)) {
        error = "the PNG header is not valid (bit depth " + std::to_string(header.bit_depth) + ", colour type " +
                std::to_string(header.colour_type) + ", compression " + std::to_string(header.compression) +
                ", filter " + std::to_string(header.filter) + ", interlace " + std::to_string(header.interlace) + ")";
        return false;
    }
    Extras extras;
    if (!scan_chunks(bytes, header, extras, error)) return false;
    // A header whose rows its compressed data could never hold is refused
    // before its pixels are allocated: a few bytes may declare 16384x16384.
    const std::uint64_t expected = png_data_size(header);
    // For 16384x16384 in 8-bit RGBA, 16384 * 65537 = 1,073,758,208 bytes are expected, while 100
    // compressed bytes can give at most 100 * 1032 + 1032 = 104,232, so such a file stops here.
    if (expected > detail::max_inflated_size(extras.data_bytes)) {
        error = "the PNG data is not valid (its " + std::to_string(extras.data_bytes) +
                " compressed bytes cannot inflate to the " + std::to_string(expected) + " bytes its " +
                size_text(header) + " header implies)";
        return false;
    }
    // Rows of a plain image come in order: its pixels take memory as rows
    // arrive, so data that ends early costs only what it gave. Interlaced
    // passes write all over the image.
    const std::size_t total = std::size_t(header.width) * header.height * 4;
    if (header.interlace == 0) {
        pixels.reserve(total);
    } else {
        pixels.resize(total);
    }
    if (!decode_passes(bytes, header, extras, pixels, error)) {
        pixels.clear();
        // clear() alone keeps the capacity, which may be that of the whole image; this asks for it
        // to be given back.
        pixels.shrink_to_fit();
        return false;
    }
    return true;
}

} // namespace zarzip

// A small PNG writer for tests and benchmarks: every colour type and bit
// depth, Adam7 interlacing, every row filter, palettes and transparency, and
// forged files (any header, any compressed stream, data split over many
// chunks). Streams that expand to gigabytes are built from one compressed
// piece repeated, so they cost milliseconds to make. Written from the PNG and
// zlib formats themselves, apart from the decoder.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zarnet_test {

inline void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

// A zlib stream (header, deflate data, Adler-32) of `data`.
inline std::vector<std::uint8_t> zlib_compress(const std::vector<std::uint8_t>& data, int level = 6) {
    uLongf size = compressBound(uLong(data.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), level) != Z_OK) {
        throw std::runtime_error("compress2");
    }
    out.resize(size);
    return out;
}

// A zlib stream of `piece` repeated `count` times: the piece is compressed
// after a full flush, which makes its compressed form the same every time,
// so the copy is repeated instead of compressing count x piece bytes.
inline std::vector<std::uint8_t> zlib_repeated(const std::vector<std::uint8_t>& piece, std::uint64_t count) {
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK) throw std::runtime_error("deflateInit");
    const auto run = [&](const std::vector<std::uint8_t>* input, int flush) {
        std::vector<std::uint8_t> out(deflateBound(&stream, uLong(input ? input->size() : 0)) + 64);
        stream.next_in = input ? const_cast<Bytef*>(input->data()) : nullptr;
        stream.avail_in = input ? uInt(input->size()) : 0;
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        const int status = deflate(&stream, flush);
        if (status != Z_OK && status != Z_STREAM_END) throw std::runtime_error("deflate");
        out.resize(out.size() - stream.avail_out);
        return out;
    };
    std::vector<std::uint8_t> first = run(&piece, Z_FULL_FLUSH);  // with the zlib header
    std::vector<std::uint8_t> again = run(&piece, Z_FULL_FLUSH);  // the same bytes from here on
    std::vector<std::uint8_t> tail = run(nullptr, Z_FINISH);     // last block and checksum
    deflateEnd(&stream);
    std::vector<std::uint8_t> out = first;
    out.reserve(first.size() + again.size() * (count - 1) + tail.size());
    for (std::uint64_t i = 1; i < count; i++) out.insert(out.end(), again.begin(), again.end());
    out.insert(out.end(), tail.begin(), tail.end() - 4);
    const uLong one = adler32(1, piece.data(), uInt(piece.size()));
    uLong adler = count > 0 ? one : 1;
    for (std::uint64_t i = 1; i < count; i++) adler = adler32_combine(adler, one, z_off_t(piece.size()));
    put_be32(out, std::uint32_t(adler));
    return out;
}

inline void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
    put_be32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, std::uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

struct PngFile {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint8_t bit_depth = 8;
    std::uint8_t colour_type = 6;
    std::uint8_t interlace = 0;
    std::vector<std::uint8_t> palette;      // PLTE data, when not empty
    std::vector<std::uint8_t> transparency; // tRNS data, when not empty
    std::vector<std::uint8_t> image_data;   // the zlib stream
    std::size_t data_chunk_size = 0;        // split the stream into IDAT chunks of this size (0: one chunk)
    bool text_between_data = false;         // a tEXt chunk between the IDAT chunks
    bool end_chunk = true;

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        std::vector<std::uint8_t> ihdr;
        put_be32(ihdr, width);
        put_be32(ihdr, height);
        ihdr.insert(ihdr.end(), {bit_depth, colour_type, 0, 0, interlace});
        put_chunk(out, "IHDR", ihdr);
        if (!palette.empty()) put_chunk(out, "PLTE", palette);
        if (!transparency.empty()) put_chunk(out, "tRNS", transparency);
        const std::size_t step = data_chunk_size == 0 ? std::max<std::size_t>(image_data.size(), 1) : data_chunk_size;
        for (std::size_t at = 0; at < image_data.size() || at == 0; at += step) {
            const std::size_t n = std::min(step, image_data.size() - at);
            put_chunk(out, "IDAT", {image_data.begin() + std::ptrdiff_t(at), image_data.begin() + std::ptrdiff_t(at + n)});
            if (text_between_data && at == 0) put_chunk(out, "tEXt", {'k', 0, 'v'});
            if (image_data.empty()) break;
        }
        if (end_chunk) put_chunk(out, "IEND", {});
        return out;
    }
};

inline unsigned png_channels(std::uint8_t colour_type) {
    return colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
}

// The filtered rows (filter byte first) of an image given as samples, row by
// row and channel by channel (each below 2^depth), pass by pass when
// interlaced; row r of pass p uses filter (r + p) % 5, so all five appear.
inline std::vector<std::uint8_t> png_filtered_rows(const PngFile& file, const std::vector<std::uint16_t>& samples) {
    const unsigned channels = png_channels(file.colour_type);
    const unsigned depth = file.bit_depth;
    const std::size_t bpp = std::max<std::size_t>(1, channels * depth / 8);
    struct Pass {
        std::uint32_t x0, y0, dx, dy;
    };
    const std::vector<Pass> passes = file.interlace
                                         ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                         : std::vector<Pass>{{0, 0, 1, 1}};
    std::vector<std::uint8_t> out;
    for (std::size_t p = 0; p < passes.size(); p++) {
        const Pass& pass = passes[p];
        const std::uint32_t w = file.width > pass.x0 ? (file.width - pass.x0 + pass.dx - 1) / pass.dx : 0;
        const std::uint32_t h = file.height > pass.y0 ? (file.height - pass.y0 + pass.dy - 1) / pass.dy : 0;
        if (w == 0 || h == 0) continue;
        const std::size_t row_bytes = (std::size_t(w) * channels * depth + 7) / 8;
        std::vector<std::uint8_t> above(row_bytes, 0);
        for (std::uint32_t r = 0; r < h; r++) {
            std::vector<std::uint8_t> raw(row_bytes, 0);
            std::size_t bit = 0;
            for (std::uint32_t i = 0; i < w; i++) {
                const std::size_t pixel = std::size_t(pass.y0 + r * pass.dy) * file.width + pass.x0 + i * pass.dx;
                for (unsigned c = 0; c < channels; c++, bit += depth) {
                    const std::uint16_t v = samples[pixel * channels + c];
                    if (depth == 16) {
                        raw[bit / 8] = std::uint8_t(v >> 8);
                        raw[bit / 8 + 1] = std::uint8_t(v);
                    } else {
                        raw[bit / 8] |= std::uint8_t(v << (8 - depth - bit % 8));
                    }
                }
            }
            const std::uint8_t filter = std::uint8_t((r + p) % 5);
            out.push_back(filter);
            for (std::size_t i = 0; i < row_bytes; i++) {
                const int a = i >= bpp ? raw[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
                int predictor = 0;
                switch (filter) {
                case 1: predictor = a; break;
                case 2: predictor = b; break;
                case 3: predictor = (a + b) >> 1; break;
                case 4: {
                    const int q = a + b - c, pa = std::abs(q - a), pb = std::abs(q - b), pc = std::abs(q - c);
                    predictor = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
                    break;
                }
                default: break;
                }
                out.push_back(std::uint8_t(raw[i] - predictor));
            }
            above = raw;
        }
    }
    return out;
}

// A PNG of one colour, of any size: each row is the same (filter 0), so the
// stream repeats one compressed row.
inline std::vector<std::uint8_t> png_of_one_colour(std::uint32_t width, std::uint32_t height, std::uint8_t r,
                                                   std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    std::vector<std::uint8_t> row = {0};
    row.reserve(1 + std::size_t(width) * 4);
    for (std::uint32_t x = 0; x < width; x++) row.insert(row.end(), {r, g, b, a});
    PngFile file;
    file.width = width;
    file.height = height;
    file.image_data = zlib_repeated(row, height);
    return file.bytes();
}

// A PNG whose header says `width` x `height` RGBA but whose data is `zeros`
// zero bytes: far more than the header implies when `zeros` is large.
inline std::vector<std::uint8_t> png_with_zero_stream(std::uint32_t width, std::uint32_t height, std::uint64_t zeros) {
    constexpr std::uint64_t piece = 1u << 20;
    PngFile file;
    file.width = width;
    file.height = height;
    file.image_data = zeros % piece == 0 ? zlib_repeated(std::vector<std::uint8_t>(piece, 0), zeros / piece)
                                         : zlib_compress(std::vector<std::uint8_t>(zeros, 0), 9);
    return file.bytes();
}

} // namespace zarnet_test

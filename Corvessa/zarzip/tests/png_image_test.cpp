// The bounded PNG decoder: every standard form decodes to the pixels
// stb_image gives for it, and images whose data inflates past or short of
// what the header implies, or whose chunks are damaged, are refused with a
// reason before they cost more than their declared pixels.
#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "png_writer.hpp"
#include "resource_probe.hpp"
#include "zarzip/png_image.hpp"

using namespace zarzip;
using zarnet_test::PngFile;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

struct Form {
    std::uint8_t colour_type;
    std::uint8_t bit_depth;
    bool interlace;
    bool transparency;
};

std::string form_name(const Form& f) {
    return "type" + std::to_string(f.colour_type) + "_depth" + std::to_string(f.bit_depth) +
           (f.interlace ? "_interlaced" : "") + (f.transparency ? "_trns" : "");
}

// An image of random samples in form `f`, its data split over small IDAT
// chunks with a tEXt chunk among them.
std::vector<std::uint8_t> random_png(const Form& f, std::uint32_t width, std::uint32_t height, unsigned seed) {
    std::mt19937 rng(seed);
    PngFile file;
    file.width = width;
    file.height = height;
    file.bit_depth = f.bit_depth;
    file.colour_type = f.colour_type;
    file.interlace = f.interlace ? 1 : 0;
    const unsigned channels = zarnet_test::png_channels(f.colour_type);
    const unsigned levels = 1u << f.bit_depth;
    // Few distinct values, so that a transparency key matches some pixels.
    const unsigned distinct = std::min(levels, 16u);
    std::vector<std::uint16_t> samples(std::size_t(width) * height * channels);
    for (std::uint16_t& s : samples) s = std::uint16_t((rng() % distinct) * ((levels - 1) / std::max(distinct - 1, 1u)));
    if (f.colour_type == 3) {
        const unsigned entries = std::min(levels, 256u);
        for (std::uint16_t& s : samples) s = std::uint16_t(rng() % entries);
        for (unsigned i = 0; i < entries * 3; i++) file.palette.push_back(std::uint8_t(rng()));
        if (f.transparency) {
            for (unsigned i = 0; i < (entries + 1) / 2; i++) file.transparency.push_back(std::uint8_t(rng()));
        }
    } else if (f.transparency) {
        for (unsigned c = 0; c < channels; c++) {
            file.transparency.push_back(std::uint8_t(samples[c] >> 8));
            file.transparency.push_back(std::uint8_t(samples[c]));
        }
    }
    file.image_data = zarnet_test::zlib_compress(zarnet_test::png_filtered_rows(file, samples));
    file.data_chunk_size = 7;
    file.text_between_data = true;
    return file.bytes();
}

std::vector<Form> all_forms() {
    std::vector<Form> forms;
    const std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> depths = {
        {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    for (const auto& [type, list] : depths) {
        for (std::uint8_t depth : list) {
            for (bool interlace : {false, true}) {
                forms.push_back({type, depth, interlace, false});
                if (type == 0 || type == 2 || type == 3) forms.push_back({type, depth, interlace, true});
            }
        }
    }
    return forms;
}

class PngForms : public ::testing::TestWithParam<Form> {};

TEST_P(PngForms, DecodeToTheSamePixelsAsStbImage) {
    // Odd sizes leave partial bytes at row ends and empty Adam7 passes.
    for (auto [width, height] : {std::pair{13u, 7u}, std::pair{1u, 1u}, std::pair{3u, 17u}, std::pair{37u, 29u}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::vector<std::uint8_t> png = random_png(GetParam(), width, height, width * 31 + height);
        int w = 0, h = 0, n = 0;
        stbi_uc* expected = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 4);
        ASSERT_NE(expected, nullptr) << stbi_failure_reason();
        std::vector<std::uint8_t> pixels;
        PngHeader header;
        std::string error;
        const bool decoded = decode_png(png, 4096, pixels, header, error);
        const std::vector<std::uint8_t> reference(expected, expected + std::size_t(w) * h * 4);
        stbi_image_free(expected);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(header.width, width);
        EXPECT_EQ(header.height, height);
        EXPECT_EQ(pixels, reference);
    }
}

INSTANTIATE_TEST_SUITE_P(Png, PngForms, ::testing::ValuesIn(all_forms()),
                         [](const auto& info) { return form_name(info.param); });

// A 4x4 RGBA image's data: 4 rows of a filter byte and 16 bytes, 68 in all.
std::vector<std::uint8_t> rows_4x4(std::size_t bytes) {
    std::vector<std::uint8_t> raw(bytes, 0);
    return raw;
}

PngFile file_4x4(std::vector<std::uint8_t> stream) {
    PngFile file;
    file.width = file.height = 4;
    file.image_data = std::move(stream);
    return file;
}

// A zlib stream flushed but never ended.
std::vector<std::uint8_t> unended_stream(const std::vector<std::uint8_t>& data) {
    z_stream stream{};
    deflateInit(&stream, 6);
    std::vector<std::uint8_t> out(deflateBound(&stream, uLong(data.size())) + 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = uInt(data.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_SYNC_FLUSH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

TEST(PngRefusal, DataPastOrShortOfTheHeaderAndDamagedFilesAreRefused) {
    EXPECT_EQ(png_data_size({4, 4, 8, 6}), 68u);
    EXPECT_EQ(png_data_size({9, 2, 1, 0}), 2u * 3);
    EXPECT_EQ(png_data_size({4, 4, 8, 6, 1}), 71u); // Adam7: 5 + 5 + 9 + 18 + 34

    const auto with = [](PngFile file, auto change) {
        change(file);
        return file.bytes();
    };
    const std::vector<std::uint8_t> good = file_4x4(zarnet_test::zlib_compress(rows_4x4(68))).bytes();
    std::vector<std::uint8_t> cut = good;
    cut.resize(cut.size() - 20); // inside IDAT
    std::vector<std::uint8_t> bad_filter = rows_4x4(68);
    bad_filter[17] = 5;
    std::vector<std::uint8_t> damaged = zarnet_test::zlib_compress(rows_4x4(68));
    damaged[2] = 0xFF; // a reserved block type
    std::vector<std::uint8_t> bad_zlib = zarnet_test::zlib_compress(rows_4x4(68));
    bad_zlib[0] = 0x79;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"zero stream far past a 4x4 header", zarnet_test::png_with_zero_stream(4, 4, 64 * kMiB),
         "the PNG data is not valid (it inflates past the 68 bytes its 4x4 header implies)"},
        {"one byte past", file_4x4(zarnet_test::zlib_compress(rows_4x4(69))).bytes(), "inflates past the 68 bytes"},
        {"short", file_4x4(zarnet_test::zlib_compress(rows_4x4(40))).bytes(),
         "it ends after 40 of the 68 bytes its 4x4 header implies"},
        {"no data", with(file_4x4({}), [](PngFile&) {}), "it ends after 0 of the 68 bytes"},
        {"stream never ends", file_4x4(unended_stream(rows_4x4(68))).bytes(), "stops before its end"},
        {"file cut inside the data", cut, "the file ends inside a chunk"},
        {"no IEND", with(file_4x4(zarnet_test::zlib_compress(rows_4x4(68))), [](PngFile& f) { f.end_chunk = false; }),
         "ends before its IEND chunk"},
        {"unknown filter", file_4x4(zarnet_test::zlib_compress(bad_filter)).bytes(), "unknown filter type 5"},
        {"damaged deflate", file_4x4(damaged).bytes(), "the image data is damaged"},
        {"no zlib header", file_4x4(bad_zlib).bytes(), "no valid zlib header"},
        {"palette image without a palette",
         with(file_4x4(zarnet_test::zlib_compress(rows_4x4(20))), [](PngFile& f) { f.colour_type = 3; }),
         "no palette"},
        {"key in an image with alpha",
         with(file_4x4(zarnet_test::zlib_compress(rows_4x4(68))), [](PngFile& f) { f.transparency = {0, 0}; }),
         "alpha channel"},
        {"bit depth 3", with(file_4x4({}), [](PngFile& f) { f.bit_depth = 3; }), "the PNG header is not valid"},
        {"zero height", with(file_4x4({}), [](PngFile& f) { f.height = 0; }), "zero width or height (4x0)"},
        {"16384 on a side", zarnet_test::png_of_one_colour(16384, 16384, 40, 160, 220),
         "the PNG image is 16384x16384, larger than 4096 on a side"},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a'}, "the PNG header is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> pixels = {1, 2, 3};
        PngHeader header;
        std::string error;
        zarnet_test::AllocProbe probe;
        EXPECT_FALSE(decode_png(c.file, 4096, pixels, header, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(pixels.empty());
        EXPECT_LT(probe.largest(), kMiB);
    }

    std::vector<std::uint8_t> pixels;
    PngHeader header;
    std::string error;
    ASSERT_TRUE(decode_png(good, 4096, pixels, header, error)) << error;
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(64, 0));
}

// Headers that declare far more than their data could inflate to: a 67-byte
// file may say 16384x16384, interlaced or not.
TEST(PngRefusal, AHeaderItsDataCannotHoldIsRefusedBeforeThePixelsAreAllocated) {
    struct Case {
        std::uint32_t side;
        std::uint8_t bit_depth;
        std::uint8_t colour_type;
        bool interlace;
        std::vector<std::uint8_t> stream;
    };
    const std::vector<std::uint8_t> tiny = zarnet_test::zlib_compress(std::vector<std::uint8_t>(2, 0)); // 10 bytes
    // A true 64x64 image's data: 16 KB of rows, far short of a 4096 header's.
    const std::vector<std::uint8_t> small = zarnet_test::zlib_compress(std::vector<std::uint8_t>(64 * (1 + 256), 0), 9);
    const std::vector<Case> cases = {
        {16384, 8, 6, true, tiny}, {16384, 8, 6, false, tiny}, {4096, 8, 6, true, tiny},
        {4096, 8, 6, false, tiny}, {4096, 1, 0, true, small},  {4096, 16, 6, true, small},
    };
    for (const Case& c : cases) {
        PngFile file;
        file.width = file.height = c.side;
        file.bit_depth = c.bit_depth;
        file.colour_type = c.colour_type;
        file.interlace = c.interlace ? 1 : 0;
        file.image_data = c.stream;
        const std::vector<std::uint8_t> png = file.bytes();
        SCOPED_TRACE(std::to_string(png.size()) + "-byte file of " + std::to_string(c.side) + " on a side, depth " +
                     std::to_string(c.bit_depth) + (c.interlace ? ", interlaced" : ""));
        std::vector<std::uint8_t> pixels;
        PngHeader header;
        std::string error;
        zarnet_test::AllocProbe probe;
        EXPECT_FALSE(decode_png(png, c.side, pixels, header, error));
        EXPECT_LT(probe.largest(), kMiB);
        const std::string reason = "the PNG data is not valid (its " + std::to_string(c.stream.size()) +
                                   " compressed bytes cannot inflate to the " +
                                   std::to_string(png_data_size(header)) + " bytes its " + std::to_string(c.side) +
                                   "x" + std::to_string(c.side) + " header implies)";
        EXPECT_EQ(error, reason);
        EXPECT_TRUE(pixels.empty());
    }
}

// The bound is deflate's own: an interlaced 4096x4096 image of zeros packs
// close to it and still decodes.
TEST(PngForms, AnInterlacedImageOfZerosAtDeflatesBestRatioDecodes) {
    PngFile file;
    file.width = file.height = 4096;
    file.interlace = 1;
    const PngHeader declared{4096, 4096, 8, 6, 1};
    file.image_data = zarnet_test::zlib_compress(std::vector<std::uint8_t>(png_data_size(declared), 0), 9);
    std::vector<std::uint8_t> pixels;
    PngHeader header;
    std::string error;
    ASSERT_TRUE(decode_png(file.bytes(), 4096, pixels, header, error)) << error;
    ASSERT_EQ(pixels.size(), std::size_t{4096} * 4096 * 4);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), std::ptrdiff_t(pixels.size()));
}

// The stream's Adler-32 is not checked (stb_image does not read it), so a
// file that lacks it decodes, whatever its size: its stream then ends at its
// last deflate byte, and rows a little past a batch of rows may still be
// owed when that byte has been read.
TEST(PngForms, AStreamWithoutItsChecksumDecodesAtEverySize) {
    std::size_t images = 0;
    for (int level : {1, 6, 9}) {
        // Grey rows of one byte: 2 bytes a row, so 64 KiB hold 32768 rows.
        for (std::uint32_t height = 32768 + 1; height <= 32768 + 200; height += 3) {
            for (bool counting : {false, true}) {
                std::vector<std::uint8_t> rows(std::size_t(height) * 2, 0);
                std::vector<std::uint8_t> expected(std::size_t(height) * 4, 255);
                for (std::size_t y = 0; y < height; y++) {
                    const auto grey = std::uint8_t(counting ? y / 64 : 0);
                    rows[y * 2 + 1] = grey;
                    std::fill_n(expected.begin() + std::ptrdiff_t(y * 4), 3, grey);
                }
                PngFile file;
                file.width = 1;
                file.height = height;
                file.colour_type = 0;
                file.image_data = zarnet_test::zlib_compress(rows, level);
                file.image_data.resize(file.image_data.size() - 4);
                SCOPED_TRACE(std::to_string(height) + " rows at level " + std::to_string(level) +
                             (counting ? ", counting" : ", zeros"));
                std::vector<std::uint8_t> pixels;
                PngHeader header;
                std::string error;
                ASSERT_TRUE(decode_png(file.bytes(), 65536, pixels, header, error)) << error;
                ASSERT_EQ(pixels, expected);
                images++;
            }
        }
    }
    RecordProperty("images", static_cast<int>(images));
}

} // namespace

// Texture-pack images on the CPU side: the staging layouts of PNG and DDS
// images, the DDS format table, and how damaged or oversized DDS, PNG and
// low-mip cache files are refused before anything is decoded or allocated;
// then, on a device without a GPU, the textures, staging bytes and copies
// their uploads record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "lumir/lumir_replacement_image.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir_recording_device.h"
#include "lumir_replacement_files.h"

using namespace Lumir;
using namespace LumirTest;
using orvane::RenderFormat;
using orvane::RenderTextureCopyType;

namespace {

// Builds the start of a PNG: the signature, the IHDR chunk's length of 13 and its name, then both
// sides. It lets a test declare any size without making the pixels for it.
std::vector<uint8_t> pngHeader(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t value : {width, height}) {
        // PNG numbers have their highest byte first: 32768 becomes 0, 0, 0x80, 0.
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(value >> shift));
    }
    // The rest is zero, including the bit depth and the checksum, so no decoder could accept it. A
    // refusal because of the size therefore has to come before the decoding.
    bytes.resize(64, 0);
    return bytes;
}

// Member order matters: the command list takes the address of the device's log, so the device must
// come first. The staging buffer is declared later and is thus destroyed before the device.
struct Recorder {
    lumir_test::RecordingDevice device;
    lumir_test::RecordingCommandList list{&device.log};
    std::unique_ptr<orvane::RenderBuffer> staging;
    std::string error;

    // The pointers lead into the log itself, so they should be used before anything more is
    // recorded.
    std::vector<const lumir_test::RecordedCall *> copies() const {
        std::vector<const lumir_test::RecordedCall *> found;
        for (const auto &call : device.log) {
            if (call.name == "copyTextureRegion") found.push_back(&call);
        }
        return found;
    }
    // Needs a staging buffer, so call it after an upload that succeeded. The cast relies on the
    // recording device making buffers of its own recording type.
    const std::vector<uint8_t> &stagingBytes() const {
        return static_cast<lumir_test::RecordingBuffer *>(staging.get())->bytes;
    }
};

// Callback for stb_image_write, which hands over the encoded PNG. It appends, so the result is
// right however many pieces the data comes in.
void collect(void *context, void *data, int size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

} // namespace

// The pairs hold a DXGI number and the expected RenderFormat number, with 0 for a format that is
// not supported: 28 gives 20, its neighbour 29 gives 0. Comparing numbers makes the test fail if
// the enum is renumbered. The last pair shows that a number far beyond the table also gives 0.
TEST(ReplacementImage, DXGIFormatTable) {
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {0, 0},   {1, 1},   {18, 18}, {19, 0},  {26, 0},  {27, 19}, {28, 20}, {29, 0},  {30, 21}, {32, 23},
        {33, 25}, {38, 30}, {39, 31}, {40, 32}, {41, 34}, {42, 35}, {43, 36}, {44, 0},  {47, 0},  {48, 37},
        {55, 44}, {64, 53}, {65, 0},  {69, 0},  {70, 54}, {71, 55}, {84, 68}, {85, 0},  {86, 0},  {87, 24},
        {88, 0},  {93, 0},  {94, 69}, {98, 73}, {99, 74}, {100, 0}, {0xFFFFFFFF, 0}};
    for (const auto &[dxgi, render] : cases) {
        EXPECT_EQ(uint32_t(toRenderFormat(dxgi)), render) << "DXGI " << dxgi;
    }
}

// Each row takes a multiple of 256 bytes in staging. A width of 65 needs 260 bytes, so the pitch
// is 512, three rows take 1536 and the row width in texels is 512 / 4 = 128. The last row is
// padded too.
TEST(ReplacementImage, RGBA32RowsStartEvery256Bytes) {
    struct Case {
        uint32_t width, height, pitch, size, rowWidth;
        bool oneBlock; // rows already 256 apart: one copy of the whole image
    };
    for (const Case &c : {Case{3, 2, 256, 512, 64, false}, Case{64, 3, 256, 768, 64, true},
                          Case{65, 3, 512, 1536, 128, false}}) {
        const ReplacementImageLayout layout = rgba32Layout(c.width, c.height, c.width * 4);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(layout.format, RenderFormat::R8G8B8A8_UNORM);
        ASSERT_EQ(layout.levels.size(), 1u);
        EXPECT_EQ(layout.levels[0].rowPitch, c.pitch);
        EXPECT_EQ(layout.size, c.size);
        EXPECT_EQ(layout.levels[0].rowWidth, c.rowWidth);
        // Rows can be copied in one go only when the file's row is as long as the staging row,
        // which holds for a width of 64: 64 * 4 = 256.
        EXPECT_EQ(layout.levels[0].sourceRowBytes == layout.levels[0].rowPitch, c.oneBlock);
    }
}

TEST(ReplacementImage, BC1LevelsAreLaidOutInBlocks) {
    // 5x5 BC1 with three levels: 2x2, 1x1 and 1x1 blocks of 8 bytes.
    const std::vector<uint8_t> file = ddsFile(71, 5, 5, 3, 32 + 8 + 8);
    DDSHeader header;
    std::string error;
    ASSERT_TRUE(decodeDDSHeader(file.data(), file.size(), header, error)) << error;
    ReplacementImageLayout layout;
    ASSERT_TRUE(ddsLayout(header, file.size(), ReplacementImageLimits(), layout, error)) << error;
    EXPECT_EQ(layout.format, RenderFormat::BC1_UNORM);
    // The texture is rounded up to whole 4x4 blocks, from 5 to 8, and the levels halve the rounded
    // side: 8, 4, 2. In the file the levels are 5, 2 and 1 texels wide.
    EXPECT_EQ(layout.width, 8u);
    EXPECT_EQ(layout.height, 8u);
    ASSERT_EQ(layout.levels.size(), 3u);
    // Staging levels start at multiples of 512: level 0 takes two rows of 256, level 1 ends at
    // 768, so level 2 starts at 1024. In the file the levels follow each other without gaps after
    // a header of 148 bytes: 148 + 32 = 180, then 188.
    const uint64_t offsets[] = {0, 512, 1024}, sources[] = {148, 180, 188};
    const uint32_t sides[] = {8, 4, 2}, rows[] = {2, 1, 1};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.levels[i].offset, offsets[i]);
        EXPECT_EQ(layout.levels[i].sourceOffset, sources[i]);
        EXPECT_EQ(layout.levels[i].rowPitch, 256u);
        EXPECT_EQ(layout.levels[i].sourceRowBytes, i == 0 ? 16u : 8u);
        EXPECT_EQ(layout.levels[i].rows, rows[i]);
        EXPECT_EQ(layout.levels[i].width, sides[i]);
        EXPECT_EQ(layout.levels[i].height, sides[i]);
        // The row width is given in texels: 256 bytes hold 32 blocks of 8 bytes, each 4 texels
        // wide, so 128.
        EXPECT_EQ(layout.levels[i].rowWidth, 128u);
    }
    EXPECT_EQ(layout.size, 1024u + 256u);

    // A level whose file rows are fewer than the rounded texture's reads only
    // the rows it has: 4x9 BC1, level 1 is 2x4 texels, one block row.
    const std::vector<uint8_t> tall = ddsFile(71, 4, 9, 2, 24 + 8);
    ASSERT_TRUE(decodeDDSHeader(tall.data(), tall.size(), header, error)) << error;
    ASSERT_TRUE(ddsLayout(header, tall.size(), ReplacementImageLimits(), layout, error)) << error;
    // Rounded to 4x12, the texture has 6 texels of height at level 1 and so two block rows, but
    // the file stores one of 8 bytes. Reading two would run past the end of the file.
    EXPECT_EQ(layout.levels[1].rows, 2u);
    EXPECT_EQ(layout.levels[1].sourceRows, 1u);
}

// Headers without the DX10 extension describe the format by a four-letter code or by bit masks.
// The last two cases differ only in where red and blue lie: red in the lowest byte gives 28, blue
// there gives 87.
TEST(ReplacementImage, LegacyHeadersGiveTheirFormats) {
    struct Case {
        const char *fourCC;
        uint32_t flags, bits, r, g, b, a, dxgi;
    };
    for (const Case &c : {Case{"DXT1", 0x4, 0, 0, 0, 0, 0, 71}, Case{"DXT5", 0x4, 0, 0, 0, 0, 0, 77},
                          Case{"ATI2", 0x4, 0, 0, 0, 0, 0, 83},
                          Case{"\0\0\0\0", 0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 28},
                          Case{"\0\0\0\0", 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 87}}) {
        std::vector<uint8_t> file = ddsFile(0, 4, 4, 1, 64);
        // Leaves 128 bytes of header and 64 of data. The writes below then replace the pixel
        // format fields: flags at 80, the code at 84, the bit count at 88 and the four masks from
        // 92 on.
        file.resize(128 + 64);
        put32(file, 80, c.flags);
        std::memcpy(file.data() + 84, c.fourCC, 4);
        put32(file, 88, c.bits);
        put32(file, 92, c.r);
        put32(file, 96, c.g);
        put32(file, 100, c.b);
        put32(file, 104, c.a);
        DDSHeader header;
        std::string error;
        ASSERT_TRUE(decodeDDSHeader(file.data(), file.size(), header, error)) << error;
        EXPECT_EQ(header.dxgiFormat, c.dxgi);
        // The pixel data must start at 128 here, and not at 148 as with the extension; otherwise
        // the first 20 bytes of the image would be skipped.
        EXPECT_EQ(header.headerSize, 128u);
    }
}

TEST(ReplacementImage, DamagedOrOversizedDDSFilesAreRefused) {
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        const char *reason;
    };
    std::vector<uint8_t> badMagic = ddsFile(28, 4, 4, 1, 64);
    badMagic[0] = 'X';
    std::vector<uint8_t> unknownFourCC = ddsFile(28, 4, 4, 1, 64);
    // Replacing the code also takes away the sign that an extension follows, so the file is judged
    // as a legacy one.
    std::memcpy(unknownFourCC.data() + 84, "XYZW", 4);
    std::vector<uint8_t> truncatedHeader = ddsFile(28, 4, 4, 1, 0);
    // At 140 bytes the basic header of 128 is complete, but the 20-byte extension is cut after 12.
    truncatedHeader.resize(140);
    ReplacementImageLimits limits;
    limits.maxBytes = 1u << 20;
    // Where two reasons apply, the expected text fixes which check comes first. The 16384x16384
    // image would need 1 GiB and is also over the budget of 1 MiB, but must be refused because the
    // file is too short. A 4x4 image has three levels (4, 2, 1), so four are too many.
    const std::vector<Case> cases = {
        {"truncated header", truncatedHeader, "truncated"},
        {"bad magic", badMagic, "not valid"},
        {"truncated last level", ddsFile(71, 5, 5, 3, 32 + 8 + 7), "mip level 2 needs"},
        {"truncated first level", ddsFile(28, 64, 64, 1, 64 * 64 * 4 - 1), "mip level 0 needs"},
        {"huge declared size", ddsFile(28, 16384, 16384, 1, 64), "mip level 0 needs"},
        {"over the pool budget", ddsFile(28, 1024, 1024, 1, size_t(1024) * 1024 * 4), "budget"},
        {"zero width", ddsFile(28, 0, 4, 1, 64), "zero width"},
        {"zero height", ddsFile(71, 4, 0, 1, 64), "zero width"},
        {"32768 wide", ddsFile(28, 32768, 1, 1, 32768 * 4), "largest texture"},
        {"unsupported format", ddsFile(29, 4, 4, 1, 64), "format 29 is not supported"},
        {"typeless BC7", ddsFile(97, 4, 4, 1, 64), "format 97 is not supported"},
        {"unknown legacy format", unknownFourCC, "unknown pixel format"},
        {"too many levels", ddsFile(28, 4, 4, 4, 4096), "4 mip levels"},
        {"cube map", ddsFile(28, 4, 4, 1, 6 * 64, 3, 0x4), "cube map"},
        {"volume", ddsFile(28, 4, 4, 1, 64, 4), "volume"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDSHeader header;
        ReplacementImageLayout layout;
        std::string error;
        // Either step may refuse, and the layout is tried only when the header was accepted, so
        // the error comes from the step that failed.
        const bool accepted = decodeDDSHeader(c.file.data(), c.file.size(), header, error) &&
                              ddsLayout(header, c.file.size(), limits, layout, error);
        EXPECT_FALSE(accepted);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(ReplacementImage, PNGIsCheckedFromItsHeaderAndDecoded) {
    // A real 3x2 image decodes to its pixels.
    const uint8_t pixels[3 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    std::vector<uint8_t> png;
    // The last argument is the length of a row in bytes, 3 texels of 4 bytes each.
    ASSERT_NE(stbi_write_png_to_func(collect, &png, 3, 2, 4, pixels, 12), 0);
    std::vector<uint8_t> decoded;
    uint32_t width = 0, height = 0;
    std::string error;
    ASSERT_TRUE(decodePNG(png.data(), png.size(), ReplacementImageLimits(), decoded, width, height, error)) << error;
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(decoded, std::vector<uint8_t>(pixels, pixels + sizeof(pixels)));

    // Headers alone decide the refusals: none of these has pixel data.
    ReplacementImageLimits limits;
    // A budget of 1 MiB: 1024x1024 at 4 bytes per texel needs 4 MiB and is refused, though each
    // side is within the limit.
    limits.maxBytes = 1u << 20;
    struct Case {
        std::vector<uint8_t> file;
        const char *reason;
    };
    std::vector<uint8_t> truncated = png;
    // Cuts off the closing chunk of 12 bytes and 8 bytes of the chunk before it. The header stays
    // whole, so unlike the other cases this one gets past the size checks and fails in the
    // decoding.
    truncated.resize(png.size() - 20);
    for (const Case &c : {Case{pngHeader(32768, 16), "largest texture"}, Case{pngHeader(16, 0), "zero width"},
                          Case{pngHeader(1024, 1024), "budget"}, Case{{0x89, 'P', 'N', 'G'}, "not valid"},
                          Case{truncated, "PNG data is not valid"}}) {
        EXPECT_FALSE(decodePNG(c.file.data(), c.file.size(), limits, decoded, width, height, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(ReplacementImage, LowMipCacheRecordsAreReadWithTheirLevels) {
    std::vector<uint8_t> file;
    // 8x8 RGBA8 with two levels, then 8x8 BC1 with one; the second path uses '\'.
    appendLowMip(file, "tex/a.png", 8, 8, 28, {{8 * 32, 32}, {4 * 16, 16}}, 0);
    // Each pair is a level's size in bytes and its row pitch. This record leaves out the version,
    // while the one before gives 0 for it; both must be accepted.
    appendLowMip(file, "tex\\b.dds", 8, 8, 71, {{2 * 16, 16}});
    std::vector<LowMipCacheRecord> records;
    std::string error;
    ASSERT_TRUE(readLowMipCache(file.data(), file.size(), ReplacementImageLimits(), records, error)) << error;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].path, "tex/a.png");
    // The memory size is the sum of the levels, 256 + 64 = 320, without the gaps between them.
    EXPECT_EQ(records[0].memorySize, 8u * 32 + 4 * 16);
    ASSERT_EQ(records[0].levels.size(), 2u);
    // Offsets count from the start of the file and are multiples of 512: level 0 ends at 768, so
    // level 1 starts at 1024 and ends at 1088, and the second record's level comes at 1536.
    EXPECT_EQ(records[0].levels[0].offset, 512u);
    EXPECT_EQ(records[0].levels[1].offset, 1024u);
    EXPECT_EQ(records[0].levels[1].width, 4u);
    // Rows in the cache keep the pitch they were stored with: 16 bytes are 4 texels, with no
    // rounding up to 256.
    EXPECT_EQ(records[0].levels[1].rowWidth, 4u);
    EXPECT_EQ(records[1].path, "tex/b.dds");
    EXPECT_EQ(records[1].format, RenderFormat::BC1_UNORM);
    EXPECT_EQ(records[1].levels[0].offset, 1536u);
    EXPECT_EQ(records[1].levels[0].rowWidth, 8u); // two blocks of four texels per row
    // A cache of no bytes is valid, even with a null pointer. It succeeds and empties the list, so
    // no records of the earlier read remain.
    EXPECT_TRUE(readLowMipCache(nullptr, 0, ReplacementImageLimits(), records, error));
    EXPECT_TRUE(records.empty());
}

TEST(ReplacementImage, DamagedLowMipCachesAreRefusedWhole) {
    std::vector<uint8_t> good;
    // A valid record that opens every file below. A reader that handed out records as it went
    // would have delivered this one before it met the damage.
    appendLowMip(good, "a.png", 4, 4, 28, {{64, 16}});
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        const char *reason;
    };
    // Copies the valid record and lets the case append its own, so the damage always lies in the
    // second record.
    auto withSecond = [&](auto append) {
        std::vector<uint8_t> file = good;
        append(file);
        return file;
    };
    std::vector<uint8_t> truncatedLevel = good;
    truncatedLevel.pop_back();
    std::vector<uint8_t> truncatedRecord = good;
    // Twenty bytes follow the valid record and start with the right magic number, so the refusal
    // has to come from the missing rest of the record and not from the magic.
    truncatedRecord.resize(good.size() + 20, 0);
    put32(truncatedRecord, good.size(), LowMipCacheMagic);
    // A 4x4 image of 4 bytes per texel needs a pitch of 16 and 64 bytes in all, so a size of 63
    // and a pitch of 8 are each just one fault. The row of 32768 texels has a matching pitch of
    // 131072, which leaves its width as the reason.
    const std::vector<Case> cases = {
        {"bad magic", withSecond([](auto &f) { appendLowMip(f, "b.png", 4, 4, 28, {{64, 16}}, 3, 0x12345678); }),
         "bad magic"},
        {"version 4", withSecond([](auto &f) { appendLowMip(f, "b.png", 4, 4, 28, {{64, 16}}, 4); }), "version 4"},
        {"truncated level", truncatedLevel, "past the end"},
        {"truncated record", truncatedRecord, "truncated"},
        {"path past the end", withSecond([](auto &f) {
             const size_t start = f.size();
             appendLowMip(f, "b.png", 4, 4, 28, {{64, 16}});
             // Overwrites the path's length in the second record with one that runs far past the
             // end of the file.
             put32(f, start + 24, 100000);
         }),
         "truncated"},
        {"duplicate path", withSecond([](auto &f) { appendLowMip(f, "a.png", 4, 4, 28, {{64, 16}}); }), "twice"},
        {"level smaller than its rows", withSecond([](auto &f) { appendLowMip(f, "b.png", 4, 4, 28, {{63, 16}}); }),
         "too small"},
        {"pitch below a row", withSecond([](auto &f) { appendLowMip(f, "b.png", 4, 4, 28, {{64, 8}}); }),
         "too small"},
        {"zero dimensions", withSecond([](auto &f) { appendLowMip(f, "b.png", 0, 4, 28, {{64, 16}}); }), "zero width"},
        {"32768 wide", withSecond([](auto &f) { appendLowMip(f, "b.png", 32768, 1, 28, {{131072, 131072}}); }),
         "largest texture"},
        {"unknown format", withSecond([](auto &f) { appendLowMip(f, "b.png", 4, 4, 29, {{64, 16}}); }),
         "unsupported format 29"},
        {"no levels", withSecond([](auto &f) { appendLowMip(f, "b.png", 4, 4, 28, {}); }), "0 mip levels"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list already holds an entry that must survive: on a refusal the output is left
        // untouched, neither emptied nor partly filled.
        std::vector<LowMipCacheRecord> records(1);
        records[0].path = "kept";
        std::string error;
        EXPECT_FALSE(readLowMipCache(c.file.data(), c.file.size(), ReplacementImageLimits(), records, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].path, "kept");
    }
}

TEST(ReplacementImage, RefusalMessageNamesPackFileAndReason) {
    EXPECT_EQ(replacementImageMessage("Sharp Rings", "tex/a.dds", "the DDS header is truncated"),
              "Texture pack \"Sharp Rings\": tex/a.dds: the DDS header is truncated");
}

TEST(ReplacementUpload, PNGRowsLandEvery256Bytes) {
    std::vector<uint8_t> pixels(3 * 2 * 4);
    // The values start at 1, so a zero in the staging buffer can only be padding.
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i + 1);
    std::vector<uint8_t> png;
    ASSERT_NE(stbi_write_png_to_func(collect, &png, 3, 2, 4, pixels.data(), 12), 0);
    Recorder r;
    std::unique_ptr<Texture> texture = TextureCache::loadTextureFromBytes(
        &r.device, &r.list, png, r.staging, nullptr, nullptr, ReplacementImageLimits(), r.error);
    ASSERT_NE(texture, nullptr) << r.error;
    EXPECT_EQ(texture->format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(texture->width, 3u);
    EXPECT_EQ(texture->height, 2u);
    EXPECT_EQ(texture->mipmaps, 1u);
    EXPECT_EQ(texture->memorySize, 512u);
    ASSERT_EQ(r.stagingBytes().size(), 512u);
    EXPECT_EQ(0, std::memcmp(r.stagingBytes().data(), pixels.data(), 12));
    // The second row of 12 bytes starts at 256 and not at 12. Byte 12 is zero, where tightly
    // packed rows would have the value 13.
    EXPECT_EQ(0, std::memcmp(r.stagingBytes().data() + 256, pixels.data() + 12, 12));
    EXPECT_EQ(r.stagingBytes()[12], 0);

    // The order counts: the texture must be in the COPY_DEST layout before the copy is recorded.
    // Nothing else is recorded for this upload.
    ASSERT_EQ(r.device.log.size(), 2u);
    EXPECT_EQ(r.device.log[0].name, "barriers");
    ASSERT_EQ(r.device.log[0].textureBarriers.size(), 1u);
    EXPECT_EQ(r.device.log[0].textureBarriers[0].layout, orvane::RenderTextureLayout::COPY_DEST);
    const auto &copy = *r.copies().at(0);
    EXPECT_EQ(copy.copyDst.texture, texture->texture.get());
    EXPECT_EQ(copy.copySrc.type, RenderTextureCopyType::PLACED_FOOTPRINT);
    EXPECT_EQ(copy.copySrc.placedFootprint.rowWidth, 64u);
    EXPECT_EQ(copy.copySrc.placedFootprint.width, 3u);
    EXPECT_EQ(copy.copySrc.placedFootprint.height, 2u);
}

// Follows the block layout through to the device: the texture is created with the rounded size of
// 8x8, and the memory counted for it is the 1280 bytes of the staging layout, not the 48 bytes of
// image data in the file.
TEST(ReplacementUpload, DDSLevelsAreCopiedFromTheirOffsets) {
    const std::vector<uint8_t> file = ddsFile(71, 5, 5, 3, 32 + 8 + 8);
    Recorder r;
    std::unique_ptr<Texture> texture = TextureCache::loadTextureFromBytes(
        &r.device, &r.list, file, r.staging, nullptr, nullptr, ReplacementImageLimits(), r.error);
    ASSERT_NE(texture, nullptr) << r.error;
    const orvane::RenderTextureDesc &desc = r.device.textures.at(0)->desc;
    EXPECT_EQ(desc.width, 8u);
    EXPECT_EQ(desc.height, 8u);
    EXPECT_EQ(desc.mipLevels, 3u);
    EXPECT_EQ(desc.format, RenderFormat::BC1_UNORM);
    EXPECT_EQ(texture->memorySize, 1280u);
    const std::vector<uint8_t> &staging = r.stagingBytes();
    ASSERT_EQ(staging.size(), 1280u);
    // Level 0: two block rows of 16 bytes, 256 apart; levels 1 and 2 one block each.
    EXPECT_EQ(0, std::memcmp(staging.data(), file.data() + 148, 16));
    // The second block row follows the first directly in the file, 148 + 16 = 164, but starts a
    // new row of 256 bytes in staging.
    EXPECT_EQ(0, std::memcmp(staging.data() + 256, file.data() + 164, 16));
    EXPECT_EQ(0, std::memcmp(staging.data() + 512, file.data() + 180, 8));
    EXPECT_EQ(0, std::memcmp(staging.data() + 1024, file.data() + 188, 8));
    const auto copies = r.copies();
    ASSERT_EQ(copies.size(), 3u);
    const uint64_t offsets[] = {0, 512, 1024};
    for (uint32_t i = 0; i < 3; i++) {
        // With a single 2D texture the subresource index is the mip level, so each level must go
        // to its own index from its own staging offset.
        EXPECT_EQ(copies[i]->copyDst.subresource.index, i);
        EXPECT_EQ(copies[i]->copySrc.placedFootprint.offset, offsets[i]);
        EXPECT_EQ(copies[i]->copySrc.placedFootprint.rowWidth, 128u);
    }
}

TEST(ReplacementUpload, RefusedFilesCreateNothing) {
    // A PNG header written by hand: width 0, 0, 0x80, 0 is 32768 and height is 16.
    std::vector<uint8_t> wide = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                 0, 0, 0x80, 0, 0, 0, 0, 16};
    wide.resize(64, 0);
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        const char *reason;
    };
    // The 40 bytes of the truncated DDS cover level 0 (32) and level 1 (8), so level 2 is the
    // first one missing. Three bytes are too few to recognise a PNG, even if they begin like one.
    for (const Case &c : {Case{"32768-wide PNG", wide, "the device allows (8192)"},
                          Case{"truncated DDS", ddsFile(71, 5, 5, 3, 40), "mip level 2"},
                          Case{"not an image", {'G', 'I', 'F', '8', '9'}, "not an image"},
                          Case{"three bytes", {0x89, 'P', 'N'}, "not an image"}}) {
        SCOPED_TRACE(c.name);
        Recorder r;
        // Must be set before the limits are asked for, as they take the largest side from the
        // device; the message then names 8192.
        r.device.capabilities.maxTextureSize = 8192;
        const ReplacementImageLimits limits = TextureCache::replacementImageLimits(&r.device, 0);
        EXPECT_EQ(TextureCache::loadTextureFromBytes(&r.device, &r.list, c.file, r.staging, nullptr, nullptr, limits,
                                                     r.error),
                  nullptr);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        // A refusal comes before any device work: no texture, no staging buffer and no recorded
        // command that would have to be undone.
        EXPECT_TRUE(r.device.textures.empty());
        EXPECT_TRUE(r.device.buffers.empty());
        EXPECT_TRUE(r.device.log.empty());
    }
}

TEST(ReplacementUpload, LowMipCacheSkipsKnownPathsAndKeepsOffsets) {
    std::vector<uint8_t> file;
    appendLowMip(file, "tex/a.png", 8, 8, 28, {{8 * 32, 32}, {4 * 16, 16}});
    appendLowMip(file, "tex/b.dds", 8, 8, 71, {{2 * 16, 16}});
    Recorder r;
    Texture known;
    // The first path already has a texture, so its record must be skipped. The byte count starts
    // at 10 to show that new textures are added to it and that it is not set anew.
    std::unordered_map<std::string, LowMipCacheTexture> textures = {{"tex/a.png", {&known, true}}};
    uint64_t lowMipBytes = 10;
    ASSERT_TRUE(TextureCache::setLowMipCache(&r.device, &r.list, file.data(), file.size(), r.staging, textures,
                                             lowMipBytes, ReplacementImageLimits(), r.error))
        << r.error;
    // The file is put into staging unchanged, so an offset in the file is also the offset of the
    // copy, 1536 for the new texture. The skipped record is part of the buffer too, but nothing is
    // copied from it.
    EXPECT_EQ(r.stagingBytes(), file);
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures["tex/a.png"].texture, &known);
    const LowMipCacheTexture added = textures["tex/b.dds"];
    EXPECT_FALSE(added.used);
    EXPECT_EQ(added.texture->format, RenderFormat::BC1_UNORM);
    // Only the new record counts: two block rows of 16 bytes. The 320 bytes of the skipped one are
    // left out.
    EXPECT_EQ(lowMipBytes, 10u + 32u);
    const auto copies = r.copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->copySrc.placedFootprint.offset, 1536u);
    EXPECT_EQ(copies[0]->copySrc.placedFootprint.rowWidth, 8u);
    // The map holds plain pointers, so the test takes over the texture that was made for it. The
    // known one lives on the stack and must not be deleted.
    std::unique_ptr<Texture> owned(added.texture);

    // A damaged second record: nothing is created and the map stays as it was.
    std::vector<uint8_t> damaged;
    // The first record is good and its path is new, so it would be uploaded if records were
    // handled one by one. All of them have to be checked before the first texture is created.
    appendLowMip(damaged, "tex/c.png", 4, 4, 28, {{64, 16}});
    appendLowMip(damaged, "tex/d.png", 4, 4, 28, {{64, 16}}, 3, 0x1234);
    Recorder bad;
    const auto before = textures;
    EXPECT_FALSE(TextureCache::setLowMipCache(&bad.device, &bad.list, damaged.data(), damaged.size(), bad.staging,
                                              textures, lowMipBytes, ReplacementImageLimits(), bad.error));
    EXPECT_NE(bad.error.find("bad magic"), std::string::npos) << bad.error;
    EXPECT_EQ(textures.size(), before.size());
    // Still 10 + 32 from the successful call; the failed one added nothing.
    EXPECT_EQ(lowMipBytes, 42u);
    EXPECT_TRUE(bad.device.textures.empty());
    EXPECT_TRUE(bad.device.log.empty());
}

/*
 * Validates replacement images held in memory and works out where each mip level lies in the
 * source bytes and in a padded destination. For DDS, decodeDDSHeader fills a header that ddsLayout
 * then turns into offsets, pitches and row counts for the levels. For PNG, decodePNG tests the
 * size in the header against the limits before inflating pixels, and rgba32Layout describes a
 * single level of four-byte texels. readLowMipCache walks a file of packed records and describes
 * their levels at the offsets where they are stored. The checks report failure by returning false
 * with a reason in error, and no state is kept between calls.
 */
#include "lumir/lumir_replacement_image.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "zarzip/png_image.hpp"

namespace Lumir {

using orvane::RenderFormat;
using orvane::RenderTextureDimension;

namespace {

// Builds the value byte by byte, so neither the pointer's alignment nor the host's byte order
// matters. The caller must already know that four bytes are readable.
uint32_t readLE32(const uint8_t *bytes) {
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// Puts the first character in the lowest byte, so the result compares directly with readLE32 of
// the same four file bytes: 'D','D','S',' ' gives 0x20534444. The casts to uint8_t stop a negative
// char from spreading its sign into the higher bytes.
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

// Works for any nonzero multiple, not just powers of two: 300 with 256 gives 512, while 0 and 256
// stay as they are. The 64-bit type leaves room for the addition when the value came from a 32-bit
// field.
uint64_t roundUp(uint64_t value, uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

uint64_t divideUp(uint64_t value, uint64_t divisor) { return (value + divisor - 1) / divisor; }

// Counts the halvings of the longer side down to 1: a 10x4 image has levels of 10, 5, 2 and 1, and
// bit_width(10) is 4. The result is at most 32, so a level index below it is a valid shift for a
// 32-bit size.
uint32_t maxLevelCount(uint32_t width, uint32_t height) { return uint32_t(std::bit_width(std::max(width, height))); }

std::string sizeText(uint32_t width, uint32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Typeless BC5, BC6H and BC7 have no block size of their own in the render
// interface, so their rows cannot be laid out.
bool layoutKnown(uint32_t dxgiFormat, RenderFormat format) {
    return format != RenderFormat::UNKNOWN && dxgiFormat != 82 && dxgiFormat != 94 && dxgiFormat != 97;
}

// A side exactly equal to the limit passes. The error text is written only on refusal.
bool checkDimensions(uint32_t width, uint32_t height, const ReplacementImageLimits &limits, std::string &error) {
    if (width == 0 || height == 0) {
        error = "the image has a zero width or height (" + sizeText(width, height) + ")";
        return false;
    }
    if (width > limits.maxDimension || height > limits.maxDimension) {
        error = "the image is " + sizeText(width, height) + " texels, larger than the largest texture the device allows (" +
                std::to_string(limits.maxDimension) + ")";
        return false;
    }
    return true;
}

bool checkBudget(uint64_t size, const ReplacementImageLimits &limits, std::string &error) {
    if (size > limits.maxBytes) {
        error = "the image needs " + std::to_string(size) + " bytes, more than the texture pool's budget of " +
                std::to_string(limits.maxBytes) + " bytes";
        return false;
    }
    return true;
}

// Formats of files without the extended header.
uint32_t legacyDXGIFormat(const uint8_t *pixelFormat) {
    constexpr uint32_t FOURCC = 0x4, RGB = 0x40, LUMINANCE = 0x20000;
    const uint32_t flags = readLE32(pixelFormat + 4);
    const uint32_t code = readLE32(pixelFormat + 8);
    const uint32_t bits = readLE32(pixelFormat + 12);
    const uint32_t r = readLE32(pixelFormat + 16), g = readLE32(pixelFormat + 20), b = readLE32(pixelFormat + 24),
                   a = readLE32(pixelFormat + 28);
    // A set four-character flag decides the result alone: an unknown code returns 0 without trying
    // the channel masks below.
    if (flags & FOURCC) {
        switch (code) {
        case fourCC('D', 'X', 'T', '1'): return 71;
        // DXT2 and DXT4 differ from DXT3 and DXT5 only in having premultiplied alpha. They share
        // the same numbers here, so that difference does not reach the caller.
        case fourCC('D', 'X', 'T', '2'):
        case fourCC('D', 'X', 'T', '3'): return 74;
        case fourCC('D', 'X', 'T', '4'):
        case fourCC('D', 'X', 'T', '5'): return 77;
        case fourCC('A', 'T', 'I', '1'):
        case fourCC('B', 'C', '4', 'U'): return 80;
        case fourCC('B', 'C', '4', 'S'): return 81;
        case fourCC('A', 'T', 'I', '2'):
        case fourCC('B', 'C', '5', 'U'): return 83;
        case fourCC('B', 'C', '5', 'S'): return 84;
        // Format numbers stored in place of a four-character code.
        case 36: return 11;
        case 110: return 13;
        case 111: return 54;
        case 112: return 34;
        case 113: return 10;
        case 114: return 41;
        case 115: return 16;
        case 116: return 2;
        default: return 0;
        }
    }
    // The masks must match exactly, alpha included. A 32-bit file with red in the low byte but an
    // alpha mask of 0 matches none of the three and returns 0.
    if ((flags & RGB) && bits == 32) {
        if (r == 0xFF && g == 0xFF00 && b == 0xFF0000 && a == 0xFF000000) return 28;
        if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF && a == 0xFF000000) return 87;
        if (r == 0xFFFF && g == 0xFFFF0000 && b == 0 && a == 0) return 35;
        return 0;
    }
    if (flags & LUMINANCE) {
        if (bits == 8 && r == 0xFF) return 61;
        if (bits == 16 && r == 0xFFFF) return 56;
        if (bits == 16 && r == 0xFF && a == 0xFF00) return 49;
    }
    return 0;
}

} // namespace

// Maps runs of DXGI numbers onto RenderFormat by a fixed offset per run: 28 becomes 20, 71 becomes
// 55 and 98 becomes 73. A number outside the runs, such as 29, leaves the value at 0. The offsets
// depend on the numeric order of RenderFormat, so inserting or moving an enumerator there means
// adjusting them here.
RenderFormat toRenderFormat(uint32_t dxgi) {
    uint32_t value = 0;
    if (dxgi >= 1 && dxgi <= 18) value = dxgi;
    else if (dxgi == 27 || dxgi == 28) value = dxgi - 8;
    else if (dxgi >= 30 && dxgi <= 32) value = dxgi - 9;
    else if (dxgi == 87) value = 24;
    else if (dxgi >= 33 && dxgi <= 38) value = dxgi - 8;
    else if (dxgi == 39) value = 31;
    else if (dxgi == 40) value = 32;
    else if (dxgi >= 41 && dxgi <= 43) value = dxgi - 7;
    else if (dxgi >= 48 && dxgi <= 64) value = dxgi - 11;
    else if (dxgi >= 70 && dxgi <= 84) value = dxgi - 16;
    else if (dxgi >= 94 && dxgi <= 99) value = dxgi - 25;
    return RenderFormat(value);
}

// Describes one uncompressed level whose source rows are rowPitch bytes long. For 100x50 texels
// with a rowPitch of 400, the destination pitch is 512, rowWidth is 128 texels and the total size
// is 25600 bytes.
ReplacementImageLayout rgba32Layout(uint32_t width, uint32_t height, uint32_t rowPitch) {
    ReplacementImageLayout layout;
    layout.format = RenderFormat::R8G8B8A8_UNORM;
    layout.width = width;
    layout.height = height;
    ReplacementImageLevel level;
    level.width = std::max(width, 1u);
    level.height = std::max(height, 1u);
    // The padded pitch must still fit 32 bits after rounding, so the size has to be checked before
    // this is called.
    level.rowPitch = uint32_t(roundUp(rowPitch, 256));
    level.rowWidth = level.rowPitch / 4;
    level.rows = height;
    // The source keeps its unpadded pitch, so a copy has to go row by row whenever the two pitches
    // differ.
    level.sourceRowBytes = rowPitch;
    level.sourceRows = height;
    layout.levels.push_back(level);
    layout.size = uint64_t(height) * level.rowPitch;
    return layout;
}

// Needs only the start of the file, 148 bytes at most. The header is reset once the magic and size
// field match and is then filled step by step, so after a later failure it may hold partial values
// and must not be used.
bool decodeDDSHeader(const uint8_t *bytes, size_t byteCount, DDSHeader &header, std::string &error) {
    constexpr size_t BaseSize = 4 + 124, ExtendedSize = BaseSize + 20;
    constexpr uint32_t DEPTH_FLAG = 0x800000, CUBE_CAPS = 0x200, VOLUME_CAPS = 0x200000, CUBE_MISC = 0x4;
    if (byteCount < BaseSize) {
        error = "the DDS header is truncated";
        return false;
    }
    if (readLE32(bytes) != fourCC('D', 'D', 'S', ' ') || readLE32(bytes + 4) != 124) {
        error = "the DDS header is not valid";
        return false;
    }
    header = DDSHeader();
    const uint32_t flags = readLE32(bytes + 8);
    header.height = readLE32(bytes + 12);
    header.width = readLE32(bytes + 16);
    // The depth field counts only when its flag is set, and a stored 0 becomes 1. The mip count
    // below gets the same treatment, so a file that stores 0 mips is read as having one level.
    header.depth = (flags & DEPTH_FLAG) ? std::max(readLE32(bytes + 24), 1u) : 1;
    header.mipCount = std::max(readLE32(bytes + 28), 1u);
    // Offsets count from the start of the file, with the four magic bytes included.
    const uint8_t *pixelFormat = bytes + 76;
    const uint32_t caps2 = readLE32(bytes + 112);
    // The DX10 code announces 20 more bytes after the base header. They supply the format,
    // dimension, cube flag and array size, and the pixel data then starts at 148 instead of 128.
    if ((readLE32(pixelFormat + 4) & 0x4) && readLE32(pixelFormat + 8) == fourCC('D', 'X', '1', '0')) {
        if (byteCount < ExtendedSize) {
            error = "the DDS header is truncated";
            return false;
        }
        header.dxgiFormat = readLE32(bytes + 128);
        switch (readLE32(bytes + 132)) {
        case 2: header.dimension = RenderTextureDimension::TEXTURE_1D; break;
        case 3: header.dimension = RenderTextureDimension::TEXTURE_2D; break;
        case 4: header.dimension = RenderTextureDimension::TEXTURE_3D; break;
        default: error = "the DDS file has an unknown texture type"; return false;
        }
        header.cubeMap = (readLE32(bytes + 136) & CUBE_MISC) != 0;
        header.arraySize = std::max(readLE32(bytes + 140), 1u);
        header.headerSize = ExtendedSize;
    } else {
        header.dxgiFormat = legacyDXGIFormat(pixelFormat);
        header.cubeMap = (caps2 & CUBE_CAPS) != 0;
        header.dimension = (caps2 & VOLUME_CAPS) ? RenderTextureDimension::TEXTURE_3D : RenderTextureDimension::TEXTURE_2D;
        header.headerSize = BaseSize;
    }
    // Covers both branches: a legacy format that matched nothing and an extended header that
    // stores 0.
    if (header.dxgiFormat == 0) {
        error = "the DDS file has an unknown pixel format";
        return false;
    }
    const RenderFormat format = toRenderFormat(header.dxgiFormat);
    // One width serves both axes, so blocks are treated as square.
    header.blockWidth = header.blockHeight = orvane::RenderFormatBlockWidth(format);
    header.bitsPerBlock = orvane::RenderFormatSize(format) * 8;
    return true;
}

// The header must come from a successful decodeDDSHeader, and byteCount is the size of the whole
// file, header included, because source offsets start at headerSize. The layout may be partly
// filled when this returns false.
bool ddsLayout(const DDSHeader &header, uint64_t byteCount, const ReplacementImageLimits &limits,
               ReplacementImageLayout &layout, std::string &error) {
    const RenderFormat format = toRenderFormat(header.dxgiFormat);
    // Comes before any block arithmetic, because the divisions below need a usable block width and
    // element size.
    if (!layoutKnown(header.dxgiFormat, format)) {
        error = "DDS format " + std::to_string(header.dxgiFormat) + " is not supported";
        return false;
    }
    if (header.cubeMap || header.dimension == RenderTextureDimension::TEXTURE_3D) {
        error = "cube map and volume DDS files are not supported";
        return false;
    }
    if (!checkDimensions(header.width, header.height, limits, error)) return false;
    // Besides refusing impossible files, this bounds the loop, so the shifts by i stay below 32.
    if (header.mipCount > maxLevelCount(header.width, header.height)) {
        error = "the DDS file declares " + std::to_string(header.mipCount) + " mip levels, more than a " +
                sizeText(header.width, header.height) + " image can have";
        return false;
    }
    const uint32_t blockWidth = header.blockWidth, blockHeight = header.blockHeight;
    const uint32_t elementSize = orvane::RenderFormatSize(format);
    layout = ReplacementImageLayout();
    layout.format = format;
    layout.dimension = header.dimension;
    // The texture size is rounded to whole blocks, while the source sizes below keep using the
    // header's own width and height.
    layout.width = uint32_t(roundUp(header.width, blockWidth));
    layout.height = uint32_t(roundUp(header.height, blockHeight));
    // Two positions advance separately: running is the end of the padded destination data, and
    // source is the position in the tightly packed file.
    uint64_t running = 0;
    uint64_t source = header.headerSize;
    for (uint32_t i = 0; i < header.mipCount; i++) {
        ReplacementImageLevel level;
        level.offset = roundUp(running, 512);
        // With a width of 10, 4-texel blocks and 8 bytes per block, level 0 has 3 blocks, 24
        // source bytes per row and a pitch of 256. The minimum of 1 covers small levels where the
        // shift reaches 0.
        const uint64_t blocksWide = std::max<uint64_t>(1, divideUp(header.width >> i, blockWidth));
        level.sourceRowBytes = uint32_t(divideUp(header.bitsPerBlock * blocksWide, 8));
        level.rowPitch = uint32_t(roundUp(level.sourceRowBytes, 256));
        // Rows count blocks down the level, so they divide by the block height.
        level.rows = uint32_t(std::max<uint64_t>(1, divideUp(layout.height >> i, blockHeight)));
        // A level whose height is not whole blocks holds fewer rows in the
        // file than the rounded texture; the rest stays zero.
        level.sourceRows = uint32_t(std::max<uint64_t>(1, divideUp(header.height >> i, blockHeight)));
        level.width = std::max(layout.width >> i, 1u);
        level.height = std::max(layout.height >> i, 1u);
        // The pitch expressed in texels, padding included: 256 bytes at 8 bytes per 4-texel block
        // gives 128.
        level.rowWidth = uint32_t(divideUp(level.rowPitch, elementSize)) * blockWidth;
        level.sourceOffset = source;
        source += uint64_t(level.sourceRowBytes) * level.sourceRows;
        // Tested on the end of each level, so a level that is accepted lies wholly inside the
        // file.
        if (source > byteCount) {
            error = "mip level " + std::to_string(i) + " needs the file's bytes up to " + std::to_string(source) +
                    " but the file has " + std::to_string(byteCount);
            return false;
        }
        // The unrounded end is kept, and the next pass aligns it. The total size therefore has no
        // padding after the last level.
        running = level.offset + uint64_t(level.rowPitch) * level.rows;
        layout.levels.push_back(level);
    }
    layout.size = running;
    return checkBudget(layout.size, limits, error);
}

bool readPNGSize(const uint8_t *bytes, size_t byteCount, uint32_t &width, uint32_t &height, std::string &error) {
    zarzip::PngHeader header;
    if (!zarzip::read_png_header({bytes, byteCount}, header, error)) return false;
    width = header.width;
    height = header.height;
    return true;
}

// Computes the same padded size that rgba32Layout produces for a row pitch of four bytes per
// texel, so an image can be refused before its pixels exist. Widening the width first keeps the
// multiplication from wrapping.
bool checkRGBA32Size(uint32_t width, uint32_t height, const ReplacementImageLimits &limits, std::string &error) {
    if (!checkDimensions(width, height, limits, error)) return false;
    return checkBudget(uint64_t(height) * roundUp(uint64_t(width) * 4, 256), limits, error);
}

// The width and height are set from the header even if the image is then refused, so they can be
// used in a message.
bool decodePNG(const uint8_t *bytes, size_t byteCount, const ReplacementImageLimits &limits,
               std::vector<uint8_t> &pixels, uint32_t &width, uint32_t &height, std::string &error) {
    if (!readPNGSize(bytes, byteCount, width, height, error)) return false;
    if (!checkRGBA32Size(width, height, limits, error)) return false;
    // Inflates no more than the header implies: data past it or short of it
    // refuses the image.
    zarzip::PngHeader header;
    return zarzip::decode_png({bytes, byteCount}, limits.maxDimension, pixels, header, error);
}

// Reads records back to back until the bytes run out. An empty input succeeds with no records, and
// one bad record refuses the whole file. The caller's records are replaced only at the end, so a
// failure leaves them untouched.
bool readLowMipCache(const uint8_t *bytes, size_t byteCount, const ReplacementImageLimits &limits,
                     std::vector<LowMipCacheRecord> &records, std::string &error) {
    constexpr uint64_t FixedSize = 28;
    std::vector<LowMipCacheRecord> read;
    std::unordered_set<std::string> paths;
    uint64_t position = 0;
    while (position < byteCount) {
        const std::string where = "record at offset " + std::to_string(position);
        // Subtracting is well defined because position is below byteCount here. Leftover bytes
        // after the last record also end up in this check or the magic check.
        if (byteCount - position < FixedSize) {
            error = "the " + where + " is truncated";
            return false;
        }
        const uint8_t *record = bytes + position;
        if (readLE32(record) != LowMipCacheMagic) {
            error = "the " + where + " has a bad magic";
            return false;
        }
        LowMipCacheRecord entry;
        entry.version = readLE32(record + 4);
        if (entry.version > LowMipCacheMaxVersion) {
            error = "the " + where + " has the unsupported version " + std::to_string(entry.version);
            return false;
        }
        entry.width = readLE32(record + 8);
        entry.height = readLE32(record + 12);
        entry.dxgiFormat = readLE32(record + 16);
        const uint32_t mipCount = readLE32(record + 20);
        const uint32_t pathLength = readLE32(record + 24);
        if (!checkDimensions(entry.width, entry.height, limits, error)) {
            error = "the " + where + ": " + error;
            return false;
        }
        entry.format = toRenderFormat(entry.dxgiFormat);
        if (!layoutKnown(entry.dxgiFormat, entry.format)) {
            error = "the " + where + " has the unsupported format " + std::to_string(entry.dxgiFormat);
            return false;
        }
        // Bounding the count first keeps the level tables small and the shifts by i below 32.
        if (mipCount == 0 || mipCount > maxLevelCount(entry.width, entry.height)) {
            error = "the " + where + " declares " + std::to_string(mipCount) + " mip levels for a " +
                    sizeText(entry.width, entry.height) + " image";
            return false;
        }
        // The fixed part is followed by all the level sizes, then all the row pitches, then the
        // path. With 3 levels, the sizes start at byte 28 of the record, the pitches at 40 and the
        // path at 52.
        const uint64_t pathOffset = position + FixedSize + 8ull * mipCount;
        // The tables lie before the path, so this one check also covers the table reads in the
        // level loop.
        if (pathOffset + pathLength > byteCount) {
            error = "the " + where + " is truncated";
            return false;
        }
        entry.path.assign(reinterpret_cast<const char *>(bytes + pathOffset), pathLength);
        // Done before the duplicate check, so "a\b" and "a/b" count as the same path. The
        // comparison remains case-sensitive.
        std::replace(entry.path.begin(), entry.path.end(), '\\', '/');
        if (!paths.insert(entry.path).second) {
            error = "the path \"" + entry.path + "\" appears twice";
            return false;
        }
        const uint32_t elementSize = orvane::RenderFormatSize(entry.format);
        const uint32_t blockWidth = orvane::RenderFormatBlockWidth(entry.format);
        uint64_t next = pathOffset + pathLength;
        for (uint32_t i = 0; i < mipCount; i++) {
            const uint32_t levelSize = readLE32(record + FixedSize + 4ull * i);
            ReplacementImageLevel level;
            level.rowPitch = readLE32(record + FixedSize + 4ull * (mipCount + i));
            // Alignment is relative to the start of the file, not the record: data ending at 1300
            // puts the next level at 1536. Source and destination offsets are equal because the
            // stored bytes already have the padded form.
            level.offset = roundUp(next, 512);
            level.sourceOffset = level.offset;
            level.width = std::max(entry.width >> i, 1u);
            level.height = std::max(entry.height >> i, 1u);
            const std::string levelText = "mip level " + std::to_string(i) + " of \"" + entry.path + "\"";
            if (level.offset + levelSize > byteCount) {
                error = levelText + " extends past the end of the file";
                return false;
            }
            // The copy reads whole rows at the stored pitch: the level must
            // hold every row it describes.
            level.rows = level.sourceRows = uint32_t(divideUp(level.height, blockWidth));
            level.sourceRowBytes = uint32_t(divideUp(level.width, blockWidth)) * elementSize;
            // The last row needs no padding. A 10x10 level with 4-byte texels and a pitch of 256
            // needs 256 * 9 + 40 = 2344 bytes.
            const uint64_t needed = uint64_t(level.rowPitch) * (level.rows - 1) + level.sourceRowBytes;
            if (level.rowPitch < level.sourceRowBytes || levelSize < needed) {
                error = levelText + " is too small for its rows";
                return false;
            }
            // Calculated in 64 bits so that the range test sees the full product before it is
            // narrowed.
            const uint64_t rowWidth = divideUp(level.rowPitch, elementSize) * blockWidth;
            if (rowWidth > UINT32_MAX) {
                error = levelText + " has an impossible row pitch";
                return false;
            }
            level.rowWidth = uint32_t(rowWidth);
            // Adds up the stored level sizes, without the alignment gaps between levels.
            entry.memorySize += levelSize;
            entry.levels.push_back(level);
            next = level.offset + levelSize;
        }
        read.push_back(std::move(entry));
        // The next record begins right after the last level's bytes, with no alignment. The
        // position always grows, because each record takes at least its fixed part.
        position = next;
    }
    records = std::move(read);
    return true;
}

// The reasons set above carry no final period, so they can end the line, as in: Texture pack "P":
// a.dds: the DDS header is truncated.
std::string replacementImageMessage(const std::string &pack, const std::string &file, const std::string &reason) {
    return "Texture pack \"" + pack + "\": " + file + ": " + reason;
}

} // namespace Lumir

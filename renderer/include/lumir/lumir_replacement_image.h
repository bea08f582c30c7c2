// Reading texture-pack images: PNG and DDS files and the packs' low-mip
// cache ("lumir-low-mip-cache.bin"). Everything here is CPU work on bytes:
// it checks a file against the device's limits from its header alone, lays
// its levels out the way the staging buffer holds them (rows 256 bytes
// apart, levels 512 bytes apart) and checks that every range it will copy
// lies inside the file. A refused image gets one reason and nothing is
// decoded or allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "orvane/render_interface_types.h"

namespace Lumir {

// The render format with the DXGI format's channel layout; UNKNOWN for a
// DXGI number without one.
orvane::RenderFormat toRenderFormat(uint32_t dxgiFormat);

// What the device and the replacement pool allow one image to take.
struct ReplacementImageLimits {
    uint32_t maxDimension = 16384;   // largest 2D texture side of the device
    uint64_t maxBytes = UINT64_MAX;  // staging bytes of one image (the pool budget)
};

// One level of the staging buffer and where its bytes come from.
struct ReplacementImageLevel {
    uint32_t width = 0;       // copy footprint in texels, at least 1
    uint32_t height = 0;
    uint64_t offset = 0;      // in the staging buffer (512-aligned)
    uint32_t rowPitch = 0;    // staging bytes between rows of texels or blocks
    uint32_t rowWidth = 0;    // the footprint's row width in texels
    uint32_t rows = 0;        // rows of texels or blocks the staging level holds
    uint64_t sourceOffset = 0;
    uint32_t sourceRowBytes = 0; // bytes of one source row
    uint32_t sourceRows = 0;     // rows the source level holds (never more than rows)
};

struct ReplacementImageLayout {
    orvane::RenderFormat format = orvane::RenderFormat::UNKNOWN;
    orvane::RenderTextureDimension dimension = orvane::RenderTextureDimension::TEXTURE_2D;
    uint32_t width = 0;  // rounded up to whole blocks
    uint32_t height = 0;
    std::vector<ReplacementImageLevel> levels;
    uint64_t size = 0;   // staging bytes, padding included; the pool counts this
};

// Rows of `rowPitch` bytes, each copied to a 256-aligned row.
ReplacementImageLayout rgba32Layout(uint32_t width, uint32_t height, uint32_t rowPitch);

struct DDSHeader {
    uint32_t dxgiFormat = 0;
    orvane::RenderTextureDimension dimension = orvane::RenderTextureDimension::TEXTURE_2D;
    bool cubeMap = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t mipCount = 1;
    uint32_t arraySize = 1;
    uint32_t bitsPerBlock = 0; // bits per texel for formats without blocks
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    uint32_t headerSize = 0;   // magic and headers; the level data follows
};

// Reads the "DDS " magic and headers (with or without the extended header).
bool decodeDDSHeader(const uint8_t *bytes, size_t byteCount, DDSHeader &header, std::string &error);
// The staging layout of a decoded header, refused when the device or pool
// cannot hold it or when a level's data would lie past `byteCount`.
bool ddsLayout(const DDSHeader &header, uint64_t byteCount, const ReplacementImageLimits &limits,
               ReplacementImageLayout &layout, std::string &error);

// Width and height from a PNG's signature and first chunk.
bool readPNGSize(const uint8_t *bytes, size_t byteCount, uint32_t &width, uint32_t &height, std::string &error);
// Refuses an RGBA8 image of this size before it is decoded.
bool checkRGBA32Size(uint32_t width, uint32_t height, const ReplacementImageLimits &limits, std::string &error);

// Decodes a PNG to RGBA8 rows of width x 4 bytes, after checking its header
// against the limits. Its data is inflated only as far as the header
// implies; data that goes on past that or ends short of it is refused.
bool decodePNG(const uint8_t *bytes, size_t byteCount, const ReplacementImageLimits &limits,
               std::vector<uint8_t> &pixels, uint32_t &width, uint32_t &height, std::string &error);

struct LowMipCacheRecord {
    uint32_t version = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t dxgiFormat = 0;
    orvane::RenderFormat format = orvane::RenderFormat::UNKNOWN;
    std::string path; // '\' read as '/'
    // offset is the level's offset in the file; rowPitch is the stored one.
    std::vector<ReplacementImageLevel> levels;
    uint64_t memorySize = 0; // the sum of the stored level sizes
};

constexpr uint32_t LowMipCacheMagic = 0x434D4F4C; // "LOMC"
constexpr uint32_t LowMipCacheMaxVersion = 3;

// Reads every record of a whole low-mip cache file. Any bad record (magic,
// version, truncation, a level past the end of the file or too small for its
// rows, an unknown format, a path twice) refuses the whole file.
bool readLowMipCache(const uint8_t *bytes, size_t byteCount, const ReplacementImageLimits &limits,
                     std::vector<LowMipCacheRecord> &records, std::string &error);

// "Texture pack "<pack>": <file>: <reason>".
std::string replacementImageMessage(const std::string &pack, const std::string &file, const std::string &reason);

} // namespace Lumir

// Guest-memory layout of textures: texture files, the shared texture list,
// image pair and image records, the grey mode with its factors, and the
// texel-centre constant of tiled images. Draw records, the tint flag and the
// texture list's head are in scene_layout.hpp. Console addresses.
#pragma once

#include <cstdint>

#include "game_code/scene_layout.hpp"

namespace game_code::texture {

// ---- texture files (an 8-byte header, then texel indices) --------------------

constexpr uint32_t kFileWidthLess1 = 0x00;
constexpr uint32_t kFileHeightLess1 = 0x01;
constexpr uint32_t kFileTexelSize = 0x02; // 1: 8-bit indices, else 4-bit
constexpr uint32_t kFileClampS = 0x04;
constexpr uint32_t kFileClampT = 0x05;
constexpr uint32_t kFileLogWidth = 0x06;
constexpr uint32_t kFileLogHeight = 0x07;
constexpr uint32_t kFileTexels = 0x08;

// Draw-record fields written by the material lists.
constexpr uint32_t kRecordWidth = 0x08;
constexpr uint32_t kRecordHeight = 0x0A;
constexpr uint32_t kRecordTexelCapacity = 0x0C;

// ---- texture list entries (12-byte heap blocks) -------------------------------

constexpr uint32_t kEntryNext = 0x00;
constexpr uint32_t kEntryFile = 0x04;
constexpr uint32_t kEntryNumber = 0x08;
constexpr uint32_t kEntryCount = 0x0A;
constexpr uint32_t kEntrySize = 12;

// Own and reusable buffers are at least this large.
constexpr uint32_t kTexelBufferMinimum = 2056;
constexpr uint32_t kPaletteBufferMinimum = 32;

// ---- image pair (8 bytes) and image records (20 bytes) ------------------------

constexpr uint32_t kPairTexels = 0x00;
constexpr uint32_t kPairPalette = 0x04;

constexpr uint32_t kImageWidth = 0x00;
constexpr uint32_t kImageHeight = 0x02;
constexpr uint32_t kImageFileSize = 0x04; // nonzero: in use
constexpr uint32_t kImageList = 0x08;     // 24 commands
constexpr uint32_t kImageTexels = 0x0C;
constexpr uint32_t kImagePalette = 0x10;
constexpr uint32_t kImageListCommands = 24;

// ---- grey mode -----------------------------------------------------------------

// 1: palettes loaded now are turned grey, and vertex colours by func_8000C40C.
constexpr uint32_t kGreyMode = 0x8003FDB0;
// Doubles of the cartridge image.
constexpr uint32_t kGreyGreen = 0x8004A9E0;
constexpr uint32_t kGreyUnsignedLimit = 0x8004A9E8; // products at or above it convert with bit 31 set
constexpr uint32_t kGreyBlue = 0x8004A9F0;
constexpr uint32_t kGreyScale = 0x8004A9F8;
constexpr uint32_t kVertexGreyGreen = 0x8004AA00;
constexpr uint32_t kVertexGreyBlue = 0x8004AA08;
constexpr uint32_t kVertexGreyScale = 0x8004AA10;

// The texel-centre offset of tiled-image rectangles (a double).
constexpr uint32_t kTexelCentre = 0x8004AA30;

// Light colours 0-3 back to these by func_8000E5FC.
constexpr uint8_t kPlainLight[4] = {128, 128, 128, 255};

} // namespace game_code::texture

// Guest-memory layout of the game's text: the two-byte character table, the
// one-byte glyph list, the fonts and icons, the colour bytes, the string
// cache and the text pool. Shared by the text routines and their tests.
// Console addresses; the contents are cartridge data.
#pragma once

#include <cstdint>

namespace game_code::text {

// ---- characters ----------------------------------------------------------------

// Two-byte character table: halfword n is the code (lead << 8 | second) of
// glyph n. ROM file 3, loaded into an area that is zeroed first, so the table
// ends at a zero halfword.
constexpr uint32_t kTwoByteTable = 0x8006E300;
constexpr uint32_t kTwoByteArea = 6656;
constexpr uint32_t kTwoByteEntries = kTwoByteArea / 2;
// The string routines search only the first 272 entries.
constexpr uint32_t kConvertedEntries = 272;
// The codec's index for a code the table does not hold (the area's last,
// always zero, halfword).
constexpr uint32_t kMissingIndex = 3327;

// One-byte glyph list: zero-terminated, byte n is drawn with glyph n.
constexpr uint32_t kOneByteGlyphs = 0x8003ED50;
// 16 digit characters; the separator written before a fractional digit.
constexpr uint32_t kDigits = 0x8003EF9C;
constexpr uint32_t kSeparator = 0x8003EFAC;

constexpr uint8_t kNewline = 0x0A;

// ---- fonts and icons ----------------------------------------------------------

constexpr uint32_t kDefaultFont = 0x80057E00; // 28-byte glyph records, ROM file 2
constexpr uint32_t kDefaultFallback = 0x8003EEB8;
constexpr uint32_t kDefaultRecord = 28;
constexpr uint32_t kDefaultRows = 13;
constexpr uint32_t kDefaultLineHeight = 14;

constexpr uint32_t kLargeFontWord = 0x8003EFB8; // heap block of 66-byte records (ROM file 1), or 0
constexpr uint32_t kLargeFallback = 0x8003EEF8;
constexpr uint32_t kLargeRecord = 66;
constexpr uint32_t kLargeRows = 21;
constexpr uint32_t kLargeLineHeight = 24;

constexpr uint32_t kIcons = 0x80057200; // 24 x 16 four-bit pixels each, ROM file 15
constexpr uint32_t kIconBytes = 192;
constexpr uint32_t kIconRowBytes = 12;
constexpr uint32_t kIconColumnsDrawn = 20;
constexpr uint32_t kIconRowsDrawn = 14;
constexpr uint32_t kIconAdvance = 20;

// ---- drawing state ----------------------------------------------------------

constexpr uint32_t kBaseColour = 0x8006FD00;
constexpr uint32_t kCurrentColour = 0x8006FD01;
constexpr uint32_t kOutlineColour = 0x8006FD02;
constexpr uint32_t kBorder = 0x8006FD04; // word

// Text flags.
constexpr uint32_t kSingleLine = 0x0001;
constexpr uint32_t kMirrored = 0x0002;
constexpr uint32_t kFixedAdvance = 0x0004;
constexpr uint32_t kSlant = 0x0008;
constexpr uint32_t kOutlineMode = 0x0030; // 0x10 graded, 0x20 outline, 0x30 thin
constexpr uint32_t kLargeFont = 0x8000;
constexpr uint32_t kDecoration = 0x08C0; // number decoration

// Participant slots named by the entry escape "%P?s".
constexpr uint32_t kParticipantIds = 0x800A0730;
constexpr uint32_t kParticipantVariants = 0x800A35B8;
constexpr uint32_t kChosenParticipant = 0x8003EFB4;

// ---- number suffixes, by decoration ---------------------------------------------

constexpr uint32_t kSuffix040 = 0x8004A9A8;
constexpr uint32_t kSuffix080 = 0x8004A9B0;
constexpr uint32_t kSuffix0C0 = 0x8004A9B4;
constexpr uint32_t kSuffix8C0 = 0x8004A9BC;
constexpr uint32_t kSuffix800 = 0x8004A9C0;
constexpr uint32_t kSuffix840 = 0x8004A9C8;
constexpr uint32_t kSuffix880 = 0x8004A9D0;

// ---- string cache ----------------------------------------------------------------

constexpr uint32_t kStringCacheWord = 0x8009B188;
constexpr uint32_t kCacheRecords = 40;
constexpr uint32_t kCacheRecord = 88;
constexpr uint32_t kCacheBytes = kCacheRecords * kCacheRecord; // 3,520
constexpr uint32_t kCacheFirstKey = 80;
constexpr uint32_t kCacheSecondKey = 84;
constexpr uint8_t kCacheUnfilled = 0xFF;

// ---- text objects and the pool ------------------------------------------------

constexpr uint32_t kPoolWord = 0x800928F8;
constexpr uint32_t kPoolObjects = 128;
constexpr uint32_t kObjectSize = 28;
constexpr uint32_t kPoolBytes = kPoolObjects * kObjectSize; // 3,584

constexpr uint32_t kObjectKey = 0x00; // string address, 0x40000000 | number, 0 free, -1 marked
constexpr uint32_t kObjectImage = 0x04;
constexpr uint32_t kObjectImageSize = 0x08;
constexpr uint32_t kObjectPitch = 0x0C; // u16 image width in pixels
constexpr uint32_t kObjectHeight = 0x0E;
constexpr uint32_t kObjectTextWidth = 0x10;
constexpr uint32_t kObjectFlags = 0x12;
constexpr uint32_t kObjectLength = 0x14;
constexpr uint32_t kObjectHash = 0x18;

constexpr uint32_t kNumberKey = 0x40000000;
constexpr uint32_t kNumberBits = 0x3FFFFF;
constexpr uint32_t kMarkedKey = 0xFFFFFFFF;

// Bytes of images built since the overlays last cleared the word.
constexpr uint32_t kBuildBudget = 0x8003EFB0;
constexpr int32_t kBudgetLimit = 32768;

// The 7-command block behind func_80009628's code.
constexpr uint32_t kFixedBlock = 0x80009650;
constexpr uint32_t kFixedBlockBytes = 56;

constexpr uint32_t kStartUpWord = 0x8009B180;

// ROM files of the text start-up.
constexpr uint32_t kLargeFontFile = 1;
constexpr uint32_t kDefaultFontFile = 2;
constexpr uint32_t kTableFile = 3;
constexpr uint32_t kIconFile = 15;

} // namespace game_code::text

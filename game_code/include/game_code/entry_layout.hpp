// Guest-memory layout of the roster's entries: entry ids and indexes, the ROM
// entry table and its small tables, the group table, the entry and variant
// record blocks with the two entry files, the entry cache, and the tables of
// the packed profile and choice-slot records. Shared by the entry routines
// and their tests. Console addresses; tables marked as cartridge data are
// read only.
#pragma once

#include <cstdint>

namespace game_code::entry {

// ---- ids and indexes --------------------------------------------------------------

// Indexes 1-114 are ROM entries, 115-130 the extra entries (ids 0xD01-0xD10).
constexpr uint32_t kRomEntries = 115; // slots 0-114 of the ROM entry table
constexpr uint32_t kFirstExtra = 115;
constexpr uint32_t kLastIndex = 130;
constexpr uint32_t kExtraEntries = 16;
constexpr uint32_t kExtraIdOffset = 0xC8E; // extra id = index + 0xC8E
constexpr uint32_t kClassMask = 0xF00;
constexpr uint32_t kExtraClass = 0xD00;
constexpr uint32_t kExtraSourceClass = 0xC00;
constexpr uint32_t kFirstExtraSource = 0xC01; // ROM entry the first extra entry is built from

// ROM entry table (cartridge data): 115 words, each the address of a ROM
// entry record.
constexpr uint32_t kRomEntryTable = 0x8003FAB0;
namespace RomEntry {
constexpr uint32_t kId = 0;             // u16
constexpr uint32_t kMemberIndex = 2;    // u16, the index a group member stores
constexpr uint32_t kRow = 4;            // byte -> entry record +10
constexpr uint32_t kProperty = 5;       // byte -> entry record +11
constexpr uint32_t kValue = 6;          // byte -> entry record u16 +0
constexpr uint32_t kSecondValue = 7;    // byte -> entry record u16 +2
constexpr uint32_t kLow = 8;            // byte -> entry record +4
constexpr uint32_t kHigh = 9;           // byte -> entry record +5
constexpr uint32_t kChoicesFile = 10;   // u16 ROM file of the packed choices
constexpr uint32_t kProfileFile = 12;   // u16 ROM file of the packed profile
constexpr uint32_t kFirstVariant = 14;  // u16 first record in entry file 107
constexpr uint32_t kFirstName = 16;     // u16 string number of the first name
} // namespace RomEntry

// Pair table {index, value} ended by an index byte of 0, and the index list
// ended by 0 (cartridge data).
constexpr uint32_t kPairTable = 0x8003FD44;
constexpr uint32_t kIndexList = 0x8003FD74;

// ---- group table ------------------------------------------------------------------

constexpr uint32_t kGroupTable = 0x800A4510;
constexpr uint32_t kGroups = 17;
constexpr uint32_t kGroupSize = 56;
constexpr uint32_t kGroupMembers = 8; // {u16 id, u16 index} each
constexpr uint32_t kGroupCount = 0x20;
constexpr uint32_t kGroupName = 0x22;
constexpr uint32_t kGroupNameCopy = 20; // bytes a name edit copies
// 17 records {u32 address of 8 index bytes, u32 string number} (cartridge data).
constexpr uint32_t kGroupSources = 0x8003FCBC;
constexpr uint32_t kMissingMemberId = 0x8003EFC0;    // u16 default
constexpr uint32_t kMissingMemberIndex = 0x8003EFC2; // u16 default

// ---- record blocks and entry files ------------------------------------------------

constexpr uint32_t kEntryBlock = 0x8003FD90;        // 115 entry records
constexpr uint32_t kVariantBlock = 0x8003FD8C;      // 460 variant records
constexpr uint32_t kExtraEntryBlock = 0x8003FD98;   // 16 entry records
constexpr uint32_t kExtraVariantBlock = 0x8003FD94; // 64 variant records
constexpr uint32_t kBlocksCreated = 0x8003FD88;
constexpr uint32_t kVariantFile = 0x8003FD9C; // loaded entry file 107
constexpr uint32_t kStringTable = 0x8003FDA0; // loaded entry file 108
constexpr uint32_t kVariantFileNumber = 107;
constexpr uint32_t kStringFileNumber = 108;
constexpr uint32_t kVariantSourceSize = 49; // a record of entry file 107

constexpr uint32_t kDefaultEntry = 0x8006FD50;
constexpr uint32_t kDefaultVariant = 0x8006FD10;
// Three {u16 packed-choices file, u16 packed-profile file} pairs (cartridge
// data) that the template record is built from.
constexpr uint32_t kTemplateFiles = 0x8003EFD8;

constexpr uint32_t kEntrySize = 192;
constexpr uint32_t kVariantSize = 62;
constexpr uint32_t kVariants = 4;
constexpr uint32_t kEntryBlockSize = kRomEntries * kEntrySize;                    // 22,080
constexpr uint32_t kVariantBlockSize = kRomEntries * kVariants * kVariantSize;    // 28,520
constexpr uint32_t kExtraEntryBlockSize = kExtraEntries * kEntrySize;             // 3,072
constexpr uint32_t kExtraVariantBlockSize = kExtraEntries * kVariants * kVariantSize; // 3,968

namespace Entry {
constexpr uint32_t kValue = 0;        // u16
constexpr uint32_t kSecondValue = 2;  // u16
constexpr uint32_t kLow = 4;
constexpr uint32_t kHigh = 5;
constexpr uint32_t kSmall = 6;        // 4 bytes
constexpr uint32_t kRow = 10;         // row of the 6-byte table
constexpr uint32_t kProperty = 11;
constexpr uint32_t kPackedForm = 12;  // 161 bytes
constexpr uint32_t kPackedFormSize = 161;
constexpr uint32_t kPackedValues = 173; // 19 bytes
constexpr uint32_t kPackedValuesSize = 19;
} // namespace Entry

namespace Variant {
constexpr uint32_t kFirstName = 0;   // 25 bytes, +24 always 0
constexpr uint32_t kFirstNameSize = 25;
constexpr uint32_t kSecondName = 25; // 15 bytes, +39 always 0
constexpr uint32_t kSecondNameSize = 15;
constexpr uint32_t kByte57 = 40;
constexpr uint32_t kData = 41; // 21 bytes
constexpr uint32_t kDataSize = 21;
} // namespace Variant

// Rows of 6 bytes whose first halfword is an entry property (cartridge data).
constexpr uint32_t kSixByteTable = 0x8002BBF0;

// ---- entry cache ----------------------------------------------------------------

constexpr uint32_t kCacheIds = 0x800B5CC0;      // 40 x u16
constexpr uint32_t kCacheVariants = 0x800A3FA0; // 40 bytes
constexpr uint32_t kCacheSlots = 0x800980D0;
constexpr uint32_t kCacheSlotCount = 40;
constexpr uint32_t kCacheSlotSize = 305;
namespace Cache {
constexpr uint32_t kTableValue = 0;
constexpr uint32_t kLow = 1;
constexpr uint32_t kHigh = 2;
constexpr uint32_t kScaled = 3;
constexpr uint32_t kChoices = 4;   // 200 bytes
constexpr uint32_t kProfile = 204; // 40 bytes
constexpr uint32_t kFirstName = 244;
constexpr uint32_t kSecondName = 269;
constexpr uint32_t kData = 284;
} // namespace Cache

// ---- packed profile records ------------------------------------------------------

// Writer and reader positions: halfword byte index and bit index.
constexpr uint32_t kWriterByte = 0x800571F0;
constexpr uint32_t kWriterBit = 0x800571F2;
constexpr uint32_t kReaderByte = 0x800571F4;
constexpr uint32_t kReaderBit = 0x800571F6;

constexpr uint32_t kProfileValues = 50;   // s16 each
constexpr uint32_t kProfileRecordSize = 100;
constexpr uint32_t kFieldRecordSize = 60;
constexpr uint32_t kPackedProfileArea = 40;
constexpr uint32_t kPackedProfileBytes = 29;
constexpr uint32_t kFlagWord = 48; // field record offset of the 32-bit flag word

// Packing tables, indexed by the value (cartridge data): flag words by value
// number, and the byte tables of values 12 and 11.
constexpr uint32_t kFlagsOfValue0 = 0x8003ECA0;
constexpr uint32_t kFlagsOfValue1 = 0x8003ECAC;
constexpr uint32_t kFlagsOfValue2 = 0x8003ECC0;
constexpr uint32_t kFlagsOfValue5 = 0x8003ECCC;
constexpr uint32_t kFlagsOfValue6 = 0x8003ECD4;
constexpr uint32_t kFlagsOfValue8 = 0x8003ECE4;
constexpr uint32_t kFlagsOfValue9 = 0x8003ECFC;
constexpr uint32_t kFlagsOfValue15 = 0x8003ED0C;
constexpr uint32_t kFlagsOfValue16 = 0x8003ED14;
constexpr uint32_t kFlagsOfValue35 = 0x8003ED1C;
constexpr uint32_t kBytesOfValue12 = 0x8003ECE0;
constexpr uint32_t kBytesOfValue11 = 0x8003EDDC;

// ---- choice slots ----------------------------------------------------------------

constexpr uint32_t kChoiceSlots = 292;
constexpr uint32_t kChoiceSlotSize = 6;
constexpr uint32_t kPackedChoicesArea = 200;
// Words: addresses of the three slot layouts (10-byte records {slot, c0-c3},
// ended by slot -1).
constexpr uint32_t kSlotLayouts = 0x8003D924;
constexpr uint32_t kLayouts = 3;
constexpr uint32_t kLayoutRecord = 10;
constexpr uint32_t kGroupWidths = 0x8003D930;  // s16 per group
constexpr uint32_t kGroupRanges = 0x8003DA3C;  // s16 lo(g) = [g], hi(g) = [g + 1]
constexpr uint32_t kGroupIdLists = 0x8003EA8C; // word per group -> s16 ids ended by -1
// Formats of the (empty) diagnostic reports of the packer.
constexpr uint32_t kReportLayout = 0x8004A6C0;
constexpr uint32_t kReportNoGroup = 0x8004A6E0;
constexpr uint32_t kReportNotListed = 0x8004A70C;

} // namespace game_code::entry

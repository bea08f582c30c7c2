// Fixed addresses of the fan edition's added code and data, shared by its
// routines and their tests.
//
// The far image is read into the game heap at the first boot and its code only
// works at kFarImage. Its base register B (kFarBase) and the work-area pointer
// W (kFarWorkArea, the word at kWorkAreaPointer) address everything in it; the
// hook address table holds 55 far addresses at kHookTable that patched game
// code jumps through; the trampoline block at kTrampolines is copied from the
// far image and reaches the relocated data tables.
#pragma once

#include <cstdint>

namespace game_code::fan {

constexpr uint32_t kFarImage = 0x80364B30;
constexpr uint32_t kFarImageSize = 152448;
constexpr uint32_t kFarImageRom = 0x02FA1704;
constexpr uint32_t kWorkAreaPointer = 0x800559F0;
constexpr uint32_t kFarWorkArea = kFarImage + 0x3FC0; // W
constexpr uint32_t kFarWorkAreaSize = 110400;
constexpr uint32_t kFarBase = kFarWorkArea - 0x7F00; // B

constexpr uint32_t kHookTable = 0x80088FE0;
constexpr uint32_t kHookTableWords = 55;
constexpr uint32_t hook_entry(uint32_t k) { return kHookTable + 4 * k; }
// Entry 22: the relocated table base that the register trampolines add to.
constexpr uint32_t kRelocatedBase = 0x80089038;

constexpr uint32_t kTrampolines = 0x8009FDD0;
constexpr uint32_t kTrampolineBytes = 800;
// The far image's copy of the block, which the start routine installs.
constexpr uint32_t kTrampolineSource = 0x80389870;

// Two colour tables of 60 words each, filled by the far entry.
constexpr uint32_t kColourTables = 0x800557C0;

} // namespace game_code::fan

// ---- the far image's second code area: shared data ----------------------------

namespace game_code::fan {

// Item records: 148 bytes per item id (0-7 and 16-30 are valid), the table by
// id (entry 21) and the 23 default records by item index (entry 30). Item
// index k is item id k for k < 8 and k + 8 otherwise.
constexpr uint32_t kItemTable = 0x80388630;
constexpr uint32_t kDefaultItems = 0x803878C0;
constexpr uint32_t kItemRecordSize = 148;
constexpr uint32_t kItemCount = 23;
constexpr uint32_t kItemRowSize = 20;
constexpr uint32_t kItemSecondEntryFlag = 0x8D; // record fields
constexpr uint32_t kItemResult = 0x8E;
constexpr uint32_t kItemRowCount = 0x90;
constexpr uint32_t kItemClassBytes = 0x80388610; // entry 40, one per item index
constexpr uint32_t kPageBlock = 0x80389820;      // entry 23, 80 bytes
constexpr uint32_t kPageLabelRows = 0x803874A0;  // entry 47, three 16-byte rows
constexpr uint32_t kFollowUpBlock = 0x803862F0;  // entry 19

// The item save block inside the cartridge save image (whose address is the
// word kSaveImagePointer).
constexpr uint32_t kSaveImagePointer = 0x80108CC0;
constexpr uint32_t kItemSaveBlockOffset = 0x6ED0;
constexpr uint32_t kItemSaveBlockSize = 864;
constexpr uint32_t kItemSaveMagic = 0x54433031;

constexpr bool valid_item_id(uint32_t id) { return id <= 30 && (id < 8 || id > 15); }
constexpr uint32_t item_id_of_index(uint32_t k) { return k < 8 ? k : k + 8; }

// The twelve extra attached object slots: their tables (entries 0-6).
constexpr uint32_t kExtraSlotCount = 12;
constexpr uint32_t kExtraSlotBytes = 0x80384BF0;   // 2 bytes: owner, owner's class byte
constexpr uint32_t kExtraSlotNodes = 0x80384C10;   // 220-byte scene nodes
constexpr uint32_t kExtraSlotDraws = 0x80385670;   // 36-byte draw records
constexpr uint32_t kExtraSlotResources = 0x80385820; // 16-byte resource records
constexpr uint32_t kExtraSlotImages = 0x803858E0;  // 20-byte image records
constexpr uint32_t kExtraSlotBuffers = 0x803859D0; // 16-byte buffer records
constexpr uint32_t kExtraSlotOwners = 0x80385A90;  // words, -1 = free

} // namespace game_code::fan

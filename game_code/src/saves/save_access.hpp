// The front-end overlay's save image and the services its save routines share.
//
// The save image is one 40,192-byte block of the game heap: its first
// 32,768 bytes mirror cartridge SRAM from SRAM offset 32 on (the first 32
// SRAM bytes hold the signature), the rest is the block the game keeps on a
// controller pak. The overlay's save section table (15 entries of four
// halfwords at 0x801089C0, cartridge data) gives each region's offset in the
// image, the bytes moved when it alone goes to SRAM, and the bytes its
// 32-bit check word covers; the check word sits big-endian, unaligned, right
// after them. Entries 0-10 are the eleven SRAM sections, 11 the whole SRAM
// image, 14 the pak block.
//
// Every write to SRAM pauses the game's controller polling around it: pause
// only when the polling-pause word is 0, always resume and clear it after.
#pragma once

#include <cstdint>

#include "game_code/game_functions.h"
#include "guest.hpp"
#include "velmoor/os_entry_points.hpp"

GAME_DECL(80000898); // game heap allocation
GAME_DECL(80000A00); // game heap free
GAME_DECL(800049F4); // pauses controller polling; v0 = the controller queue
GAME_DECL(80004A38); // resumes controller polling
GAME_DECL(80006F5C); // bit writer: a0 value, a1 width, a2 buffer, a3 position word
GAME_DECL(80007004); // bit reader: a0 width, a1 buffer, a2 position word
GAME_DECL(8000721C); // text packer: a0 destination, a1 text, a2 characters
GAME_DECL(80007238); // text unpacker: a0 text, a1 packed source, a2 characters
GAME_DECL(8000A270); // entry index -> entry id, 0 when none
GAME_DECL(8000A2B0); // entry id -> entry index, 0 when none
GAME_DECL(80030250); // data-cache invalidate
GAME_DECL(80030380); // data-cache write-back
GAME_DECL(80032220); // memory copy: a0 source, a1 destination, a2 bytes
GAME_DECL(80032540); // memory clear: a0 address, a1 bytes

namespace game_code::saves {

using namespace game_code::guest;

// ---- globals of the save system ------------------------------------------------

constexpr uint32_t kImagePointer = 0x80108CC0;
constexpr uint32_t kImageRelease = 0x8003ED48; // the copy the exit releases free
constexpr uint32_t kPakBlockPointer = 0x80115ED0;
constexpr uint32_t kPauseWord = 0x80108CC4;
constexpr uint32_t kStatusWord = 0x80115EC8;
constexpr uint32_t kHandleWord = 0x80115EE0;
constexpr uint32_t kRequest = 0x80115EE8;
constexpr uint32_t kQueue = 0x80115F08;
constexpr uint32_t kQueueSlot = 0x80115F00;
constexpr uint32_t kPakPort = 0x8003ED4C;
constexpr uint32_t kPakFile = 0x80115ECC;
constexpr uint32_t kNoteList = 0x80108CC8;

constexpr uint32_t kSectionTable = 0x801089C0;
constexpr uint32_t kWholeImageEntry = 11;
constexpr uint32_t kPakBlockEntry = 14;
constexpr uint32_t kSramSections = 11;

constexpr uint32_t kImageSize = 0x9D00;
constexpr uint32_t kSramImageSize = 0x8000;
constexpr uint32_t kPakBlockOffset = 0x8000;
constexpr uint32_t kSignatureSize = 32;
constexpr uint32_t kScratchSize = 256;

// ---- game globals the settings and defaults keep ----------------------------------

constexpr uint32_t kAvailability = 0x800A440E; // 9 bytes, number n is bit n & 7 of byte n >> 3
constexpr uint32_t kAvailabilityBytes = 9;
constexpr uint32_t kOptionBytes = 0x800A4051;  // 10 bytes
constexpr uint32_t kOctetRecords = 0x800A33C0; // 4 x 9 bytes
constexpr uint32_t kOctetRecordSize = 9;
constexpr uint32_t kShortTexts = 0x80115F20;   // 5 x 17 bytes
constexpr uint32_t kModeByte = 0x8003ED42;
constexpr uint32_t kListGroups = 0x800A4510;   // 17 x 56 bytes
constexpr uint32_t kCurrentVariant = 0x800A4A80;
constexpr uint32_t kGameState = 0x800A4160;
constexpr uint32_t kPairRecords = 0x800A3180;
constexpr uint32_t kEntrySlots = 0x800A4184;   // 12-byte entries: +0 entry id, +2 and +3 bytes
constexpr uint32_t kEntrySlotCount = 50;
constexpr uint32_t kEntrySlotSize = 12;
constexpr uint32_t kEntryCount = 0x800A4170;   // halfword
constexpr uint32_t kListItems = 0x800B5D20;    // 58-byte list items
constexpr uint32_t kListItemSize = 58;
constexpr uint32_t kTallyBuffer = 0x80108CB8;  // word: 131 entry tallies of 10 bytes, or 0

// ---- image offsets of the settings block (section 1) ------------------------------

constexpr uint32_t kVariantSlots = 0x6B50;
constexpr uint32_t kOctets = 0x6B60;
constexpr uint32_t kOptionBits = 0x6B6C;
constexpr uint32_t kOptionValue = 0x6B6F; // two bytes read as one 16-bit value
constexpr uint32_t kModeCopy = 0x6B71;
constexpr uint32_t kAvailabilityCopy = 0x6B72;
constexpr uint32_t kShortTextFields = 0x6B7B;
constexpr uint32_t kTextFields = 0x6BB7;
constexpr uint32_t kGroupFields = 0x6D37;
constexpr uint32_t kGroupFieldsEnd = 0x6EBE;

constexpr uint32_t kSettingsSection = 1;

// Bits of the option word at 0x6B6C: option byte, first bit, width.
struct OptionField {
    uint32_t byte;
    uint32_t shift;
    uint32_t width;
};
inline constexpr OptionField kOptionFields[] = {
    {0x800A4051, 0, 3},  {0x800A4053, 3, 2}, {0x800A4052, 5, 1},  {0x800A4054, 6, 1},
    {0x800A4055, 7, 1},  {0x800A4057, 8, 3}, {0x800A4056, 11, 1}, {0x800A4058, 12, 2},
    {0x800A4059, 14, 3}, {0x800A405A, 17, 1},
};

inline uint32_t image(const uint8_t* rdram) { return u32(rdram, kImagePointer); }

// ---- the section table --------------------------------------------------------------

struct SectionEntry {
    uint32_t offset;   // in the image
    uint32_t transfer; // bytes moved when the region alone goes to SRAM
    uint32_t checked;  // bytes the check word covers
};

inline SectionEntry section_entry(const uint8_t* rdram, uint32_t n) {
    const uint32_t e = kSectionTable + 8 * n;
    return {u16(rdram, e), u16(rdram, e + 2), u16(rdram, e + 4)};
}

// The table is cartridge data: a region whose checked bytes and check word
// would leave the image block is never read or written through.
inline bool region_inside(const SectionEntry& e) { return e.offset + e.checked + 4 <= kImageSize; }

// ---- check words ------------------------------------------------------------------------

// Sum of i + (b[i] << (i & 15)) over the region, wrapping; 0 for none.
inline uint32_t check_word(const uint8_t* rdram, uint32_t at, int32_t length) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < length; ++i) sum += uint32_t(i) + (uint32_t(u8(rdram, at + uint32_t(i))) << (i & 15));
    return sum;
}

inline uint32_t load_be32(const uint8_t* rdram, uint32_t at) {
    return uint32_t(u8(rdram, at)) << 24 | uint32_t(u8(rdram, at + 1)) << 16 | uint32_t(u8(rdram, at + 2)) << 8 |
           u8(rdram, at + 3);
}

inline void store_be32(uint8_t* rdram, uint32_t at, uint32_t v) {
    put8(rdram, at, uint8_t(v >> 24));
    put8(rdram, at + 1, uint8_t(v >> 16));
    put8(rdram, at + 2, uint8_t(v >> 8));
    put8(rdram, at + 3, uint8_t(v));
}

// Stores the check word of [at, at + length) right after it.
inline void seal(uint8_t* rdram, uint32_t at, int32_t length) {
    store_be32(rdram, at + uint32_t(length), check_word(rdram, at, length));
}

inline bool sealed(const uint8_t* rdram, uint32_t at, int32_t length) {
    return check_word(rdram, at, length) == load_be32(rdram, at + uint32_t(length));
}

// ---- neighbouring services --------------------------------------------------------------

// A heap block the routine writes at once; none ends the game.
uint32_t allocate_or_end(uint8_t* rdram, zarnet_context* ctx, uint32_t bytes, const char* routine);

inline void release(uint8_t* rdram, zarnet_context* ctx, uint32_t block) {
    args(ctx, block);
    GAME_CALL(80000A00);
}

inline void copy_bytes(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to, uint32_t count) {
    args(ctx, from, to, count);
    GAME_CALL(80032220);
}

inline void clear_bytes(uint8_t* rdram, zarnet_context* ctx, uint32_t at, uint32_t count) {
    args(ctx, at, count);
    GAME_CALL(80032540);
}

inline void put_bits(uint8_t* rdram, zarnet_context* ctx, uint32_t value, uint32_t width, uint32_t buffer,
                     uint32_t position) {
    args(ctx, value, width, buffer, position);
    GAME_CALL(80006F5C);
}

inline uint32_t get_bits(uint8_t* rdram, zarnet_context* ctx, uint32_t width, uint32_t buffer, uint32_t position) {
    args(ctx, width, buffer, position);
    GAME_CALL(80007004);
    return U32(ctx->r2);
}

// A bit-position word (0) in a guest frame of its own around `body`.
template <typename Body> void with_position(uint8_t* rdram, zarnet_context* ctx, Body body) {
    const uint32_t frame = push_frame(ctx, 32);
    const uint32_t position = frame + 16;
    put32(rdram, position, 0);
    body(position);
    pop_frame(ctx, 32);
}

inline void pack_text(uint8_t* rdram, zarnet_context* ctx, uint32_t to, uint32_t text, uint32_t characters) {
    args(ctx, to, text, characters);
    GAME_CALL(8000721C);
}

inline void unpack_text(uint8_t* rdram, zarnet_context* ctx, uint32_t text, uint32_t from, uint32_t characters) {
    args(ctx, text, from, characters);
    GAME_CALL(80007238);
}

inline uint32_t entry_index(uint8_t* rdram, zarnet_context* ctx, uint32_t id) {
    args(ctx, id);
    GAME_CALL(8000A2B0);
    return U32(ctx->r2);
}

inline uint32_t entry_id(uint8_t* rdram, zarnet_context* ctx, uint32_t index) {
    args(ctx, index);
    GAME_CALL(8000A270);
    return U32(ctx->r2);
}

// ---- entry slots ---------------------------------------------------------------------

// An entry's slot (section 0, or the pak block for the second 16 entries):
// bytes 0-6 the packed head of its entry record, then the four 51-byte
// sub-records of its secondary records at 7 + 51 k, each two texts packed
// (24 characters at +21, 14 at +39), 21 bytes copied to +0 and one byte at
// +50 (over the second text's last packed byte).
constexpr uint32_t kSlotSize = 215;
constexpr uint32_t kSlotChecked = 211;
constexpr uint32_t kExtendedSize = 184;
constexpr uint32_t kExtendedChecked = 180;

// One 62-byte secondary record into / out of the 51-byte sub-record `sub`.
void pack_sub_record(uint8_t* rdram, zarnet_context* ctx, uint32_t sub, uint32_t secondary);
void unpack_sub_record(uint8_t* rdram, zarnet_context* ctx, uint32_t sub, uint32_t secondary);

// The secondary records of entry `index` into / out of the slot.
void pack_sub_records(uint8_t* rdram, zarnet_context* ctx, uint32_t slot, uint32_t index);
void unpack_sub_records(uint8_t* rdram, zarnet_context* ctx, uint32_t slot, uint32_t index);

// ---- entry tallies ---------------------------------------------------------------------

// An entry tally (10 bytes): three u16 counts, their total and the first
// count's share c0 x 1000 / total (signed, 0 without a total).
inline void store_entry_tally(uint8_t* rdram, uint32_t to, uint32_t a, uint32_t b, uint32_t c) {
    const uint16_t total = uint16_t(a + b + c);
    put16(rdram, to, uint16_t(a));
    put16(rdram, to + 2, uint16_t(b));
    put16(rdram, to + 4, uint16_t(c));
    put16(rdram, to + 6, total);
    put16(rdram, to + 8, uint16_t(total != 0 ? int32_t(int16_t(a)) * 1000 / int32_t(int16_t(total)) : 0));
}

// ---- controller polling ---------------------------------------------------------------

// Pauses polling unless the polling-pause word already holds the queue.
void pause_polling(uint8_t* rdram, zarnet_context* ctx);
// Resumes polling and clears the polling-pause word.
void resume_polling(uint8_t* rdram, zarnet_context* ctx);

// ---- SRAM ------------------------------------------------------------------------------

// One transfer of `size` bytes between guest `ram` and SRAM offset `sram`
// (to SRAM when `write`), waited for.
void sram_transfer(uint8_t* rdram, zarnet_context* ctx, bool write, uint32_t ram, uint32_t sram, uint32_t size);

// The checked write of image bytes [offset, offset + count) with controller
// polling paused; the result lands in the save status word, which is
// returned.
uint32_t guarded_write(uint8_t* rdram, zarnet_context* ctx, uint32_t offset, uint32_t count);

// The same for the region of section table entry `n`.
inline uint32_t write_section(uint8_t* rdram, zarnet_context* ctx, uint32_t n) {
    const SectionEntry e = section_entry(rdram, n);
    return guarded_write(rdram, ctx, e.offset, e.transfer);
}

// Stores the check word of table entry `n`'s region in the image.
inline void seal_entry(uint8_t* rdram, uint32_t n) {
    const SectionEntry e = section_entry(rdram, n);
    if (region_inside(e)) seal(rdram, image(rdram) + e.offset, int32_t(e.checked));
}

// ---- variant records ---------------------------------------------------------------------

// Field list of variant `variant & 3`: {offset, width} byte pairs up to a
// zero width.
uint32_t variant_field_list(const uint8_t* rdram, uint32_t variant);

// The field of the pair at `pair` from the 20-byte record `source` into the
// 32 packed bits at `buffer`, at the bit position word `position`.
void write_variant_field(uint8_t* rdram, zarnet_context* ctx, uint32_t pair, uint32_t source, uint32_t buffer,
                         uint32_t position);

// ---- the option word of the settings block -------------------------------------------

// Option bytes, each masked to its width, into image bytes 0x6B6C..0x6B6E
// (least significant first).
inline void pack_options(uint8_t* rdram) {
    uint32_t v = 0;
    for (const OptionField& f : kOptionFields) v |= (u8(rdram, f.byte) & ((1u << f.width) - 1)) << f.shift;
    const uint32_t at = image(rdram) + kOptionBits;
    put8(rdram, at, uint8_t(v));
    put8(rdram, at + 1, uint8_t(v >> 8));
    put8(rdram, at + 2, uint8_t(v >> 16));
}

inline void unpack_options(uint8_t* rdram) {
    const uint32_t at = image(rdram) + kOptionBits;
    const uint32_t v = u8(rdram, at) | uint32_t(u8(rdram, at + 1)) << 8 | uint32_t(u8(rdram, at + 2)) << 16;
    for (const OptionField& f : kOptionFields) put8(rdram, f.byte, uint8_t((v >> f.shift) & ((1u << f.width) - 1)));
}

// The 17 list groups into image 0x6D37 + 23 g: the 20-character name in 15
// bytes, then the low byte of each member's entry index.
void pack_list_groups(uint8_t* rdram, zarnet_context* ctx);

} // namespace game_code::saves

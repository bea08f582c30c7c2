// Shorthands shared by the entry routines: the id-to-index lookup that
// several routines repeat inline, the record and variant accessor rules, the
// entry cache search, the scale conversion, string copies out of the entry
// string table, and the calls of the game heap, the ROM files and the memory
// routines they use.
#pragma once

#include <cstdint>

#include "engine/heap_calls.hpp"
#include "game_code/entry_layout.hpp"
#include "guest.hpp"

GAME_DECL(80003DC4); // ROM file description
GAME_DECL(80003E88); // ROM file load
GAME_DECL(80006C78); // string copy
GAME_DECL(80032220); // memory copy (source, destination, length)
GAME_DECL(80032540); // memory clear

namespace game_code::entry_access {

using namespace game_code::guest;
using namespace game_code::entry;
using namespace game_code::heap_calls;

inline uint32_t rom_record(const uint8_t* rdram, uint32_t index) { return u32(rdram, kRomEntryTable + 4 * index); }

// Entry index of an id. The id is compared against the whole register, so an
// id that arrives with bits above the low 16 finds no record; class 0xD00
// maps arithmetically with no range check.
inline uint32_t index_of_id(const uint8_t* rdram, gpr id) {
    if ((U32(id) & kClassMask) == kExtraClass) return U32(id) - kExtraIdOffset;
    for (uint32_t k = 0; k < kRomEntries; ++k) {
        if (gpr(u16(rdram, rom_record(rdram, k) + RomEntry::kId)) == id) return k;
    }
    return 0;
}

// The entry record of an index: the extra block for 115-130 when it exists,
// the main block for 1-114 when it exists, else the default record.
inline uint32_t entry_record(const uint8_t* rdram, uint64_t index) {
    if (index >= kFirstExtra && index <= kLastIndex) {
        const uint32_t block = u32(rdram, kExtraEntryBlock);
        if (block != 0) return block + kEntrySize * uint32_t(index - kFirstExtra);
    } else if (index >= 1 && index < kRomEntries) {
        const uint32_t block = u32(rdram, kEntryBlock);
        if (block != 0) return block + kEntrySize * uint32_t(index);
    }
    return kDefaultEntry;
}

// The variant record (variant & 3) of an index, by the same rules.
inline uint32_t variant_record(const uint8_t* rdram, uint64_t index, uint32_t variant) {
    variant &= 3;
    if (index >= kFirstExtra && index <= kLastIndex) {
        const uint32_t block = u32(rdram, kExtraVariantBlock);
        if (block != 0) return block + kVariantSize * (kVariants * uint32_t(index - kFirstExtra) + variant);
    } else if (index >= 1 && index < kRomEntries) {
        const uint32_t block = u32(rdram, kVariantBlock);
        if (block != 0) return block + kVariantSize * (kVariants * uint32_t(index) + variant);
    }
    return kDefaultVariant;
}

inline uint32_t cache_slot(uint32_t f) { return kCacheSlots + kCacheSlotSize * f; }

// The first cache slot whose id equals the whole register, else slot 0.
inline uint32_t cache_slot_of(const uint8_t* rdram, gpr id) {
    for (uint32_t f = 0; f < kCacheSlotCount; ++f) {
        if (gpr(u16(rdram, kCacheIds + 2 * f)) == id) return f;
    }
    return 0;
}

// The 0-255 scale of the values 170-210 (codes 251 and above stretch past
// it); both divisions truncate toward zero.
inline int32_t scaled(int32_t x) {
    int32_t y;
    if (x > 250) {
        y = 170 + (40 * (x - 251)) / 3;
    } else if (x >= 211) {
        y = 210;
    } else if (x < 170) {
        y = 170;
    } else {
        y = x;
    }
    return (255 * (y - 170)) / 40;
}

inline void copy_bytes(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to, uint32_t n) {
    args(ctx, from, to, n);
    GAME_CALL(80032220);
}

inline void clear_bytes(uint8_t* rdram, zarnet_context* ctx, uint32_t at, uint32_t n) {
    args(ctx, at, n);
    GAME_CALL(80032540);
}

// Copies string n of the entry string table to `to`. Without a loaded table
// (its load failed) nothing is copied, instead of reading through address 0.
inline void copy_entry_string(uint8_t* rdram, zarnet_context* ctx, uint32_t to, uint32_t n) {
    const uint32_t table = u32(rdram, kStringTable);
    if (table == 0) return;
    args(ctx, to, table + u16(rdram, table + 2 * n));
    GAME_CALL(80006C78);
}

// Both names of a variant record from the strings `first` and first + 1,
// each field cleared first and its last byte zero afterwards.
inline void write_names(uint8_t* rdram, zarnet_context* ctx, uint32_t variant, uint32_t first) {
    clear_bytes(rdram, ctx, variant + Variant::kFirstName, Variant::kFirstNameSize);
    copy_entry_string(rdram, ctx, variant + Variant::kFirstName, first);
    clear_bytes(rdram, ctx, variant + Variant::kSecondName, Variant::kSecondNameSize);
    copy_entry_string(rdram, ctx, variant + Variant::kSecondName, first + 1);
    put8(rdram, variant + Variant::kSecondName + Variant::kSecondNameSize - 1, 0);
    put8(rdram, variant + Variant::kFirstName + Variant::kFirstNameSize - 1, 0);
}

// Loads ROM file `number` into `to` through the 16-byte file record `record`.
inline void load_rom_file(uint8_t* rdram, zarnet_context* ctx, uint32_t record, uint32_t number, uint32_t to) {
    args(ctx, record, number, to);
    GAME_CALL(80003E88);
}

} // namespace game_code::entry_access

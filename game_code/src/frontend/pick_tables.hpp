// The front-end overlay's pick tables: the item tables loaded from ROM files
// 97, 98 and 631, the selection entry table and selection words, the choice
// list and the item name blocks, with the walks that several routines share.
//
// A selection entry (0..171) owns up to four groups of the item group table
// (bytes g0..g3 of its 4-byte entry); its item list is the concatenation of
// those groups' items, and a position counts through that concatenation.
// Each item number maps to one of 2,302 item records (8 bytes: three bytes
// and a flags word at +4) and, through the item id table, to a 16-bit id.
#pragma once

#include <cstdint>
#include <cstdio>

#include "game_code/game_functions.h"
#include "game_code/test_hooks.hpp"
#include "guest.hpp"

namespace game_code::pick {

using namespace game_code::guest;

// ---- heap blocks (words holding their addresses) ---------------------------------

constexpr uint32_t kGroupTableWord = 0x8010BDB8;   // ROM file 97
constexpr uint32_t kItemMapWord = 0x8010BDB4;      // ROM file 98: u16 record index per item
constexpr uint32_t kItemRecordsWord = 0x8010BDBC;  // 2,302 records of 8 bytes
constexpr uint32_t kSelectionWordsWord = 0x80119110;
constexpr uint32_t kSelectionEntriesWord = 0x801190C0;
constexpr uint32_t kFilterOutputWord = 0x80118E00;
constexpr uint32_t kChoicePositionsWord = 0x80119098;
constexpr uint32_t kChoiceItemsWord = 0x801192B4;
constexpr uint32_t kNameBlockWords = 0x8010BD9C;   // six words, files 99..104
constexpr uint32_t kLastNameBlockWord = 0x8010BDB0;

constexpr uint32_t kChoiceCount = 0x801190BC; // u16
constexpr uint32_t kChoiceCapacity = 9208;
constexpr uint32_t kFilterCapacity = 256;

constexpr uint32_t kItemRecords = 2302;
constexpr uint32_t kItemRecordSize = 8;
constexpr uint32_t kEntries = 172;
constexpr uint32_t kEntryTableSize = 4 * kEntries;
constexpr uint32_t kSelectionWordsSize = 2 * kEntries;

// ---- overlay data ---------------------------------------------------------------

constexpr uint32_t kSelectionDefaults = 0x80109F38; // 5 bytes per entry: g0..g3, width
constexpr uint32_t kFieldWidths = 0x80109010;       // 50 bytes
constexpr uint32_t kClassLists = 0x8010A294;        // three words, classes 0..2
constexpr uint32_t kClassPreferences = 0x80109604;  // one word per class
constexpr uint32_t kItemSlotMap = 0x80109C38;       // u16 per entry
constexpr uint32_t kItemIdTable = 0x8010A2A0;       // u16 per record index
constexpr uint32_t kItemSlots = 292;

// Selection word bits.
constexpr uint32_t kPositionBits = 0x0FFF;
constexpr uint32_t kStoredBit = 0x1000;
constexpr uint32_t kOptionA = 0x2000;
constexpr uint32_t kOptionB = 0x4000;
constexpr uint32_t kMark = 0x8000;

inline uint32_t group_table(const uint8_t* rdram) { return u32(rdram, kGroupTableWord); }
inline uint32_t entry_table(const uint8_t* rdram) { return u32(rdram, kSelectionEntriesWord); }
inline uint32_t selection_word_at(const uint8_t* rdram, uint32_t e) { return u32(rdram, kSelectionWordsWord) + 2 * e; }

// Group g's record {u16 first, u16 count} and its items.
inline uint32_t group_first(const uint8_t* rdram, uint32_t g) { return u16(rdram, group_table(rdram) + 2 + 4 * g); }
inline uint32_t group_count(const uint8_t* rdram, uint32_t g) { return u16(rdram, group_table(rdram) + 4 + 4 * g); }
inline uint32_t group_item(const uint8_t* rdram, uint32_t g, uint32_t k) {
    const uint32_t table = group_table(rdram);
    const uint32_t items = table + 2 + 4 * u16(rdram, table);
    return u16(rdram, items + 2 * (group_first(rdram, g) + k));
}
inline uint32_t entry_group(const uint8_t* rdram, uint32_t e, uint32_t k) { return u8(rdram, entry_table(rdram) + 4 * e + k); }

// The item at `position` of entry e's list; `found` false (item 0) beyond it.
inline uint32_t item_at(const uint8_t* rdram, uint32_t e, uint32_t position, bool* found = nullptr) {
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t g = entry_group(rdram, e, k);
        const uint32_t count = group_count(rdram, g);
        if (position < count) {
            if (found) *found = true;
            return group_item(rdram, g, position);
        }
        position -= count;
    }
    if (found) *found = false;
    return 0;
}

// Position of `item` in entry e's list: the first match, 0 when none.
inline uint32_t position_of(const uint8_t* rdram, uint32_t e, uint32_t item) {
    uint32_t before = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t g = entry_group(rdram, e, k);
        const uint32_t count = group_count(rdram, g);
        for (uint32_t i = 0; i < count; ++i) {
            if (group_item(rdram, g, i) == item) return before + i;
        }
        before += count;
    }
    return 0;
}

inline uint32_t record_index(const uint8_t* rdram, uint32_t item) { return u16(rdram, u32(rdram, kItemMapWord) + 2 * item); }
inline uint32_t item_record(const uint8_t* rdram, uint32_t index) {
    return u32(rdram, kItemRecordsWord) + kItemRecordSize * index;
}
inline uint32_t item_id(const uint8_t* rdram, uint32_t index) { return u16(rdram, kItemIdTable + 2 * index); }
inline uint32_t slot_of_entry(const uint8_t* rdram, uint32_t e) { return u16(rdram, kItemSlotMap + 2 * e); }

// ---- classes -------------------------------------------------------------------

// An entry class as the class lists know it: 0..2 a list, kAllEntries for
// entries 1..171; any other value counts as class 0.
constexpr uint32_t kAllEntries = 3;
inline uint32_t mapped_class(uint32_t value) { return value <= 3 ? value : 0; }

// Visits the entries of class c's list: its first byte always, then each
// following byte up to one that is 0; every walk also ends at a byte of
// 172 or more, which names no entry.
template <typename Visit> void for_class_entries(const uint8_t* rdram, uint32_t c, Visit visit) {
    if (c == kAllEntries) {
        for (uint32_t e = 1; e < kEntries; ++e) visit(e);
        return;
    }
    const uint32_t list = u32(rdram, kClassLists + 4 * c);
    for (uint32_t i = 0;; ++i) {
        const uint32_t e = u8(rdram, list + i);
        if (e >= kEntries || (i > 0 && e == 0)) return;
        visit(e);
    }
}

// ---- cartridge walks ----------------------------------------------------------------

// Counts one step of a terminator-only walk over the table at `table`; true
// when a test's cap stops it (production walks as the console does).
inline bool walk_stopped(uint32_t step, uint32_t table) {
    const uint32_t cap = table_walk_cap();
    if (cap == 0 || step < cap) return false;
    std::fprintf(stderr, "[gorm64vx] the walk over the table at 0x%08X passed %u records without its end\n", table,
                 cap);
    return true;
}

} // namespace game_code::pick

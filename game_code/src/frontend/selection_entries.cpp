// Front-end overlay (ovl_a), selection entries and item lists: the filtered
// entry lists, the choice list of an entry and the stored choice, item
// records, ids and names, attribute words, option flags and marks of the
// selection words, and the fade mover the pick screens use.
#include "game_code/game_functions.h"
#include "pick_tables.hpp"

using namespace game_code::pick;

GAME_DECL(800F4668); // availability test
GAME_DECL(800FDC7C);
GAME_DECL(800FF870);
GAME_DECL(800FF9F8);
GAME_DECL(800FFCD0);
GAME_DECL(80100204);

namespace {

constexpr uint32_t kFilterCount = 0x8011909C;
constexpr uint32_t kGroupList = 0x80118A80;
constexpr uint32_t kGroupListCount = 0x801190F4;
constexpr uint32_t kGroupRanges = 0x80109384; // {byte first list, byte count, 2 bytes}
constexpr uint32_t kEntryLists = 0x8010927C;  // {u16, u16 count, u32 byte list}
constexpr uint32_t kSlotSearchList = 0x80109224;
constexpr uint32_t kSlotSearchCount = 0x8010937E;
constexpr uint32_t kItemLockList = 0x8010971C;  // {u16 key, u16 record id}, id 0 ends
constexpr uint32_t kFirstItemEntries = 0x801093A0; // 34 entry numbers
constexpr uint32_t kFirstItemCount = 34;
constexpr uint32_t kMarkTable = 0x801093C4;        // 0-ended sub-lists, 255 ends
constexpr uint32_t kPartners = 0x80109470;         // {byte entry, byte partner}, entry 0 ends
constexpr uint32_t kAttributeWords = 0x80109480;
constexpr uint32_t kAttributeIndexes = 0x801094B4; // one byte per group 0..132
constexpr uint32_t kAttributeGroups = 133;
constexpr uint32_t kSubstitutions = 0x8010953C;    // {s16 key, s16 value}, negative key ends
constexpr uint32_t kSubstitutionLists = 0x801095E4;
constexpr uint32_t kOptionless = 0x801095B0;
constexpr uint32_t kOptionACount = 0x80119114;
constexpr uint32_t kOptionBCount = 0x80119115;
constexpr uint32_t kFadeLevel = 0x80118A94;
constexpr uint32_t kOptionLimit = 5;
constexpr uint32_t kListEnd = 255;
constexpr uint32_t kNoOptionFlags = 0x1E80;

// Entries 39..43 keep their records one further and their stored items two.
bool offset_entry(uint32_t e) { return e >= 39 && e <= 43; }

bool names_loaded(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(800FDC7C);
    return U32(ctx->r2) != 0;
}

bool available(uint8_t* rdram, zarnet_context* ctx, uint32_t key) {
    args(ctx, key);
    GAME_CALL(800F4668);
    return U32(ctx->r2) != 0;
}

uint32_t name_of_record(const uint8_t* rdram, uint32_t r) {
    const uint32_t block = u32(rdram, kNameBlockWords + 4 * (r / 512));
    return block + u16(rdram, block + 2 * (r % 512));
}

// True when byte list `list` (0-ended) holds e.
bool in_byte_list(const uint8_t* rdram, uint32_t list, uint32_t e) {
    for (uint32_t i = 0;; ++i) {
        const uint32_t b = u8(rdram, list + i);
        if (b == 0 || walk_stopped(i, list)) return false;
        if (b == e) return true;
    }
}

// Filters entry list n into the filter output: the entries that have items.
uint32_t filter_list(uint8_t* rdram, uint32_t n) {
    const uint32_t rec = kEntryLists + 8 * n;
    const uint32_t count = u16(rdram, rec + 2), list = u32(rdram, rec + 4);
    const uint32_t out = u32(rdram, kFilterOutputWord);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t e = u8(rdram, list + i);
        if (entry_group(rdram, e, 0) == 0) continue;
        if (kept < kFilterCapacity) put8(rdram, out + kept++, uint8_t(e));
    }
    put32(rdram, kFilterCount, kept);
    return kept;
}

uint32_t selected_item(uint8_t* rdram, zarnet_context* ctx, uint32_t e) {
    args(ctx, e, 0xFFFFFFFF);
    GAME_CALL(800FF9F8);
    return U32(ctx->r2);
}

uint32_t record_of(uint8_t* rdram, zarnet_context* ctx, uint32_t e, uint32_t position_or_item) {
    args(ctx, e, position_or_item);
    GAME_CALL(800FFCD0);
    return U32(ctx->r2);
}

// Where the sub-list of the exclusive-mark table that holds e starts (the
// last sub-list when e is in none).
uint32_t mark_sublist(const uint8_t* rdram, uint32_t e) {
    uint32_t start = 0, last_start = 0;
    for (uint32_t i = 0;; ++i) {
        const uint32_t b = u8(rdram, kMarkTable + i);
        if (b == kListEnd) return last_start;
        if (b == e) return start;
        if (b == 0) {
            last_start = i + 1;
            start = i + 1;
        }
        if (walk_stopped(i, kMarkTable)) return last_start;
    }
}

} // namespace

// v0 = the number of entries of entry list a0 that have items, written to
// the filter output.
GAME_FUNC(ovl_a, 800FF0F8, 0xAC) { ctx->r2 = S32(filter_list(rdram, U32(ctx->r4))); }

// Group range a0: each of its lists that keeps at least one entry adds its
// number b to the group list; v0 = their count.
GAME_FUNC(ovl_a, 800FF1A4, 0x138) {
    const uint32_t range = kGroupRanges + 4 * U32(ctx->r4);
    const uint32_t first = u8(rdram, range), lists = u8(rdram, range + 1);
    put32(rdram, kGroupListCount, 0);
    for (uint32_t b = 0; b < lists; ++b) {
        if (filter_list(rdram, first + b) == 0) continue;
        const uint32_t n = u32(rdram, kGroupListCount);
        put8(rdram, kGroupList + n, uint8_t(b));
        put32(rdram, kGroupListCount, n + 1);
    }
    ctx->r2 = S32(u32(rdram, kGroupListCount));
}

// v0 = the number of item lock records with key a0.
GAME_FUNC(ovl_a, 800FF2DC, 0x3C) {
    const uint32_t key = U32(ctx->r4) & 0xFFFF;
    uint32_t n = 0;
    for (uint32_t i = 0; u16(rdram, kItemLockList + 4 * i + 2) != 0 && !walk_stopped(i, kItemLockList); ++i) {
        if (u16(rdram, kItemLockList + 4 * i) == key) ++n;
    }
    ctx->r2 = S32(n);
}

// v0 = the name of the record that the a1-th item lock record with key a0
// names; 0 when there is none or the names are not loaded.
GAME_FUNC(ovl_a, 800FF318, 0xF4) {
    const uint32_t key = U32(ctx->r4) & 0xFFFF;
    const int32_t n = int32_t(U32(ctx->r5));
    ctx->r2 = 0;
    if (!names_loaded(rdram, ctx)) {
        ctx->r2 = 0;
        return;
    }
    ctx->r2 = 0;
    int32_t seen = 0;
    for (uint32_t i = 0;; ++i) {
        const uint32_t rec = kItemLockList + 4 * i;
        const uint32_t id = u16(rdram, rec + 2);
        if (id == 0 || walk_stopped(i, kItemLockList)) return;
        if (u16(rdram, rec) != key || seen++ != n) continue;
        for (uint32_t r = 0; r < kItemRecords; ++r) {
            if (item_id(rdram, r) == id) {
                ctx->r2 = S32(name_of_record(rdram, r));
                return;
            }
        }
        return;
    }
}

// Choice list of entry a0: position and item number of every item the
// player may choose (each group's first item only as the entry's very
// first item of a first-item entry; locked items left out); v0 = count.
GAME_FUNC(ovl_a, 800FF40C, 0x21C) {
    const uint32_t e = U32(ctx->r4);
    bool first_item = false;
    for (uint32_t i = 0; i < kFirstItemCount; ++i) first_item = first_item || u8(rdram, kFirstItemEntries + i) == e;
    const uint32_t positions = u32(rdram, kChoicePositionsWord), items = u32(rdram, kChoiceItemsWord);
    uint32_t count = 0, p = 0;
    put16(rdram, kChoiceCount, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t g = entry_group(rdram, e, k);
        for (uint32_t i = 0; i < group_count(rdram, g); ++i, ++p) {
            if (i == 0 && !(p == 0 && first_item)) continue;
            const uint32_t item = group_item(rdram, g, i);
            const uint32_t id = item_id(rdram, record_index(rdram, item));
            bool keep = true;
            for (uint32_t j = 0;; ++j) {
                const uint32_t rec = kItemLockList + 4 * j;
                if (u16(rdram, rec + 2) == 0 || walk_stopped(j, kItemLockList)) break;
                if (u16(rdram, rec + 2) == id) {
                    keep = available(rdram, ctx, u16(rdram, rec));
                    break;
                }
            }
            if (!keep || count >= kChoiceCapacity) continue;
            put16(rdram, positions + 2 * count, uint16_t(p));
            put16(rdram, items + 2 * count, uint16_t(offset_entry(e) ? item + 2 : item));
            ++count;
        }
    }
    put16(rdram, kChoiceCount, uint16_t(count));
    ctx->r2 = S32(count);
}

// v0 = a1 minus the index of the group of entry a0 that holds position
// a1; 0 beyond the entry's list.
GAME_FUNC(ovl_a, 800FF628, 0x7C) {
    const uint32_t e = U32(ctx->r4), position = U32(ctx->r5);
    uint32_t rest = position;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t count = group_count(rdram, entry_group(rdram, e, k));
        if (rest < count) {
            ctx->r2 = S32(position - k);
            return;
        }
        rest -= count;
    }
    ctx->r2 = 0;
}

// Stores choice a1 of the choice list into entry a0's selection word, and
// into its partners' (a chain stops where it returns to an entry it has
// already stored).
GAME_FUNC(ovl_a, 800FF6A4, 0x140) {
    uint32_t e = U32(ctx->r4);
    const uint32_t i = U32(ctx->r5);
    const uint32_t position = u16(rdram, u32(rdram, kChoicePositionsWord) + 2 * i);
    const uint32_t item = u16(rdram, u32(rdram, kChoiceItemsWord) + 2 * i);
    bool stored[kEntries] = {};
    for (;;) {
        const uint32_t rec = record_of(rdram, ctx, 0xFFFFFFFF, item);
        const uint32_t at = selection_word_at(rdram, e);
        uint32_t w = (u16(rdram, at) & kMark) | (position & kPositionBits);
        if ((u32(rdram, rec + 4) & kNoOptionFlags) == 0) {
            if (u8(rdram, rec + 2) != 0) w |= kOptionA;
            if (u8(rdram, rec + 1) != 0) w |= kOptionB;
        }
        put16(rdram, at, uint16_t(w | kStoredBit));
        if (e < kEntries) stored[e] = true;
        uint32_t partner = 0;
        for (uint32_t j = 0;; ++j) {
            const uint32_t b = u8(rdram, kPartners + 2 * j);
            if (b == 0 || walk_stopped(j, kPartners)) break;
            if (b == e) {
                partner = u8(rdram, kPartners + 2 * j + 1);
                break;
            }
        }
        if (partner == 0 || (partner < kEntries && stored[partner])) return;
        e = partner;
    }
}

// v0 = the address of an item record: a0 < 0 that of item a1, else that
// of entry a0's item at position a1 (item 0 beyond; entries 39..43 one
// record further).
GAME_FUNC(ovl_a, 800FFCD0, 0xDC) {
    const int32_t e = int32_t(U32(ctx->r4));
    const uint32_t a1 = U32(ctx->r5);
    uint32_t index;
    if (e < 0) {
        index = record_index(rdram, a1);
    } else {
        index = record_index(rdram, item_at(rdram, uint32_t(e), a1));
        if (offset_entry(uint32_t(e))) ++index;
    }
    ctx->r2 = S32(item_record(rdram, index));
}

// v0 = the index of the first choice-list position equal to a0; the index
// before the first greater one; the count when all are smaller.
GAME_FUNC(ovl_a, 800FF7E4, 0x54) {
    const uint32_t wanted = U32(ctx->r4);
    const uint32_t positions = u32(rdram, kChoicePositionsWord), count = u16(rdram, kChoiceCount);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t p = u16(rdram, positions + 2 * k);
        if (p == wanted) {
            ctx->r2 = S32(k);
            return;
        }
        if (int32_t(p) > int32_t(wanted)) {
            ctx->r2 = S32(k - 1);
            return;
        }
    }
    ctx->r2 = S32(count);
}

// v0 = string a1 of the NUL-separated strings from a0. No caller.
GAME_FUNC(ovl_a, 800FF838, 0x38) {
    uint32_t at = U32(ctx->r4);
    for (uint32_t n = U32(ctx->r5); n > 0; --n) {
        while (u8(rdram, at) != 0) ++at;
        ++at;
    }
    GAME_CALL(800FF870);
    ctx->r2 = S32(at);
}

// Empty routine.
GAME_FUNC(ovl_a, 800FF870, 0x8) {}

// v0 = byte a0 of the last name block's byte table; 0 for a negative a0
// or while the names are not loaded.
GAME_FUNC(ovl_a, 800FF878, 0x44) {
    const int32_t index = int32_t(U32(ctx->r4));
    if (!names_loaded(rdram, ctx) || index < 0) {
        ctx->r2 = 0;
        return;
    }
    ctx->r2 = S32(u8(rdram, u32(rdram, kLastNameBlockWord) + 0x200 + uint32_t(index)));
}

// v0 = a name: (entry, position), (negative, item), (n, negative) for the
// last block's name n; 0 for both negative or while the names load.
GAME_FUNC(ovl_a, 800FF8BC, 0x13C) {
    const int32_t a0 = int32_t(U32(ctx->r4)), a1 = int32_t(U32(ctx->r5));
    if (!names_loaded(rdram, ctx) || (a0 < 0 && a1 < 0)) {
        ctx->r2 = 0;
        return;
    }
    if (a1 < 0) {
        const uint32_t block = u32(rdram, kLastNameBlockWord);
        ctx->r2 = S32(block + u16(rdram, block + 2 * uint32_t(a0)));
        return;
    }
    const uint32_t item = a0 < 0 ? uint32_t(a1) : item_at(rdram, uint32_t(a0), uint32_t(a1));
    ctx->r2 = S32(name_of_record(rdram, record_index(rdram, item)));
}

// v0 = an item id: of item a1 (a0 < 0), of entry a0's item at position a1;
// with a1 < 0 the item number (not its id) of entry a0's stored choice.
GAME_FUNC(ovl_a, 800FF9F8, 0x164) {
    const int32_t a0 = int32_t(U32(ctx->r4)), a1 = int32_t(U32(ctx->r5));
    if (a0 < 0) {
        ctx->r2 = S32(item_id(rdram, record_index(rdram, uint32_t(a1))));
    } else if (a1 >= 0) {
        ctx->r2 = S32(item_id(rdram, record_index(rdram, item_at(rdram, uint32_t(a0), uint32_t(a1)))));
    } else {
        const uint32_t w = u16(rdram, selection_word_at(rdram, uint32_t(a0)));
        ctx->r2 = S32(item_at(rdram, uint32_t(a0), w & kPositionBits));
    }
}

// v0 = the attribute word of item a0: the item rounded down to tens,
// looked up in groups 0..132 (the last group that holds it wins); 0 for
// item 0 and for an item in no group.
GAME_FUNC(ovl_a, 800FFB5C, 0xD0) {
    const int32_t item = int32_t(U32(ctx->r4));
    if (item == 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t x = uint32_t(item / 10 * 10);
    int32_t index = -1;
    for (uint32_t g = 0; g < kAttributeGroups; ++g) {
        for (uint32_t k = 0; k < group_count(rdram, g); ++k) {
            if (group_item(rdram, g, k) == x) {
                index = u8(rdram, kAttributeIndexes + g);
                break;
            }
        }
    }
    ctx->r2 = index < 0 ? 0 : S32(u16(rdram, kAttributeWords + 2 * uint32_t(index)));
}

// v0 = the value of the first substitution pair with key a0 whose value is
// not in byte list a1; 0 when none.
GAME_FUNC(ovl_a, 800FFC2C, 0xA4) {
    const int32_t key = int32_t(int16_t(U32(ctx->r4)));
    const uint32_t list = u32(rdram, kSubstitutionLists + 4 * U32(ctx->r5));
    for (uint32_t i = 0;; ++i) {
        const uint32_t rec = kSubstitutions + 4 * i;
        const int32_t k = s16(rdram, rec);
        if (k < 0 || walk_stopped(i, kSubstitutions)) break;
        if (k != key) continue;
        const int32_t value = s16(rdram, rec + 2);
        if (!in_byte_list(rdram, list, uint32_t(value) & 0xFF) || (value & ~0xFF) != 0) {
            ctx->r2 = S32(uint32_t(value));
            return;
        }
    }
    ctx->r2 = 0;
}

// v0 = the item record flags word: of entry a0's item at position a1, or
// (a0 < 0) of item a1 when it has an id, else 0.
GAME_FUNC(ovl_a, 800FFDAC, 0x74) {
    const int32_t e = int32_t(U32(ctx->r4));
    const uint32_t a1 = U32(ctx->r5);
    if (e < 0) {
        args(ctx, 0xFFFFFFFF, a1);
        GAME_CALL(800FF9F8);
        ctx->r2 = U32(ctx->r2) == 0 ? 0 : S32(u32(rdram, item_record(rdram, record_index(rdram, a1)) + 4));
        return;
    }
    ctx->r2 = S32(u32(rdram, record_of(rdram, ctx, uint32_t(e), a1) + 4));
}

// v0 = the number of items of entry a0 (up to its first group byte 0); 0
// while the names are not loaded. No caller.
GAME_FUNC(ovl_a, 800FFE20, 0x80) {
    const uint32_t e = U32(ctx->r4);
    if (!names_loaded(rdram, ctx)) {
        ctx->r2 = 0;
        return;
    }
    uint32_t n = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t g = entry_group(rdram, e, k);
        if (g == 0) break;
        n += group_count(rdram, g);
    }
    ctx->r2 = S32(n);
}

// v0 for item slot a0 in list 32: 1 when entry 109 came at or before the
// first entry with that slot, 0 when not, -1 when no entry has it.
GAME_FUNC(ovl_a, 800FFEA0, 0x70) {
    const uint32_t slot = U32(ctx->r4) & 0xFFFF;
    const uint32_t count = u16(rdram, kSlotSearchCount);
    bool seen109 = false;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t e = u8(rdram, kSlotSearchList + k);
        seen109 = seen109 || e == 109;
        if (slot_of_entry(rdram, e) == slot) {
            ctx->r2 = seen109 ? 1 : 0;
            return;
        }
    }
    ctx->r2 = S32(0xFFFFFFFF);
}

// v0 = 0x6000 when entry a0 has a chosen item and is not option-less.
GAME_FUNC(ovl_a, 800FFF10, 0x68) {
    const uint32_t e = U32(ctx->r4);
    if (selected_item(rdram, ctx, e) == 0) {
        ctx->r2 = 0;
        return;
    }
    ctx->r2 = in_byte_list(rdram, kOptionless, e) ? 0 : S32(kOptionA | kOptionB);
}

// v0 = the option mask of entry a0: options A and B (unless option-less,
// without a chosen item or for an item whose record forbids them), and the
// mark when the entry is in the exclusive-mark table.
GAME_FUNC(ovl_a, 800FFF78, 0xF4) {
    const uint32_t e = U32(ctx->r4);
    uint32_t mask = 0;
    if (selected_item(rdram, ctx, e) != 0 && !in_byte_list(rdram, kOptionless, e)) mask = kOptionA | kOptionB;
    for (uint32_t i = 0;; ++i) {
        const uint32_t b = u8(rdram, kMarkTable + i);
        if (b == kListEnd || walk_stopped(i, kMarkTable)) break;
        if (b != 0 && b == e) {
            mask |= kMark;
            break;
        }
    }
    if (mask & (kOptionA | kOptionB)) {
        const uint32_t w = u16(rdram, selection_word_at(rdram, e));
        const uint32_t rec = record_of(rdram, ctx, e, w & kPositionBits);
        if (u32(rdram, rec + 4) & kNoOptionFlags) mask &= ~(kOptionA | kOptionB);
    }
    ctx->r2 = S32(mask);
}

// Toggles flag a1 (mark, option A or option B) of entry a0's selection
// word under the limits; v0 = -1 when the word changed, else 0.
GAME_FUNC(ovl_a, 8010006C, 0x198) {
    const uint32_t e = U32(ctx->r4), request = U32(ctx->r5);
    const uint32_t at = selection_word_at(rdram, e);
    const uint32_t before = u16(rdram, at);
    uint32_t w = before;
    if (request & kMark) {
        const uint32_t start = mark_sublist(rdram, e);
        if (u8(rdram, kMarkTable + start) != kListEnd) {
            if (w & kMark) {
                w &= ~kMark;
            } else {
                for (uint32_t i = start;; ++i) {
                    const uint32_t b = u8(rdram, kMarkTable + i);
                    if (b == 0 || b == kListEnd || walk_stopped(i - start, kMarkTable)) break;
                    const uint32_t other = selection_word_at(rdram, b);
                    put16(rdram, other, uint16_t(u16(rdram, other) & ~kMark));
                }
                w = (u16(rdram, at) & ~kMark) | kMark;
            }
        }
    } else if (request & kOptionA) {
        if (w & kOptionA) {
            w &= ~kOptionA;
        } else if (u8(rdram, kOptionACount) < kOptionLimit) {
            w |= kOptionA;
        }
    } else if (request & kOptionB) {
        if (w & kOptionB) {
            w &= ~kOptionB;
        } else if (u8(rdram, kOptionBCount) < kOptionLimit) {
            w |= kOptionB;
        }
    }
    put16(rdram, at, uint16_t(w));
    GAME_CALL(80100204);
    ctx->r2 = w != before ? S32(0xFFFFFFFF) : 0;
}

// Recounts options A and B over entries 1..171.
GAME_FUNC(ovl_a, 80100204, 0x7C) {
    uint32_t a = 0, b = 0;
    for (uint32_t e = 1; e < kEntries; ++e) {
        const uint32_t w = u16(rdram, selection_word_at(rdram, e));
        a += (w & kOptionA) != 0;
        b += (w & kOptionB) != 0;
    }
    put8(rdram, kOptionACount, uint8_t(a));
    put8(rdram, kOptionBCount, uint8_t(b));
}

// Moves the fade level toward a0 by a1, stopping at a0; v0 = 0 when it was
// there already, else -1.
GAME_FUNC(ovl_a, 80100280, 0x5C) {
    const int32_t target = int32_t(U32(ctx->r4)), step = int32_t(U32(ctx->r5));
    const int32_t level = s32(rdram, kFadeLevel);
    if (level == target) {
        ctx->r2 = 0;
        return;
    }
    int32_t next = target >= level ? level + step : level - step;
    if ((target >= level && next > target) || (target < level && next < target)) next = target;
    put32(rdram, kFadeLevel, uint32_t(next));
    ctx->r2 = S32(0xFFFFFFFF);
}

// Front-end overlay (ovl_a), the pick tables and the entry record: loading
// the item tables and the item name blocks, the two bit-packed blocks of
// the 192-byte entry record (block F at +12: the 172 selection words;
// block G at +173: the 50 entry fields) and the conversions between the
// entry record, the main segment's expanded form and an object slot's
// asset table.
#include "engine/heap_exhausted.hpp"
#include "game_code/game_functions.h"
#include "game_code/ovl_a_frames.hpp"
#include "pick_tables.hpp"
#include "saves/save_access.hpp"

using namespace game_code::pick;
namespace saves = game_code::saves;
namespace slot_assets = game_code::ovl_a_frames::slot_assets;

GAME_DECL(80003DC4); // ROM file description: a0 record, a1 file
GAME_DECL(80003E88); // ROM file load: a0 record, a1 file, a2 destination
GAME_DECL(80004CD0); // expanded form out: a0 slot records, a1 X, a2 fields, a3 Y
GAME_DECL(80004D0C); // expanded form in: a0 X, a1 slot records, a2 Y, a3 fields
GAME_DECL(8000ADEC); // a0 entry id: its entry record
GAME_DECL(8001C42C); // table builder of the resident engine
GAME_DECL(800F0C80); // resource cache lookup
GAME_DECL(800FE188);
GAME_DECL(800FE224);
GAME_DECL(800FE33C);
GAME_DECL(800FE3B4);
GAME_DECL(800FED04);
GAME_DECL(800FED0C);
GAME_DECL(800FED8C);
GAME_DECL(800FED94);
GAME_DECL(800FFDAC);

namespace {

constexpr uint32_t kPerItemBytes = 0x8010B49C;
constexpr uint32_t kBlockFSize = 161;
constexpr uint32_t kBlockGSize = 19;
constexpr uint32_t kBlockF = 12;
constexpr uint32_t kBlockG = 173;
constexpr uint32_t kFields = 50;
constexpr uint32_t kFieldsSize = 2 * kFields;
constexpr uint32_t kSlotRecordsSize = 6 * kItemSlots; // 1,752 bytes

uint32_t width_f(const uint8_t* rdram, uint32_t i) { return u8(rdram, kSelectionDefaults + 5 * i + 4); }
uint32_t width_g(const uint8_t* rdram, uint32_t j) { return u8(rdram, kFieldWidths + j); }

void clear(uint8_t* rdram, uint32_t at, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) put8(rdram, at + i, 0);
}

uint32_t cache_lookup(uint8_t* rdram, zarnet_context* ctx, uint32_t key) {
    args(ctx, key, 0);
    GAME_CALL(800F0C80);
    return U32(ctx->r2);
}

// A block the routine fills at once: none ends the game.
uint32_t allocate(uint8_t* rdram, zarnet_context* ctx, uint32_t bytes, const char* routine) {
    return saves::allocate_or_end(rdram, ctx, bytes, routine);
}

// ROM file `file` into a new block, its address stored at `word`.
uint32_t load_file(uint8_t* rdram, zarnet_context* ctx, uint32_t file, uint32_t description, const char* routine) {
    args(ctx, description, file);
    GAME_CALL(80003DC4);
    const uint32_t block = allocate(rdram, ctx, u32(rdram, description + 8), routine);
    args(ctx, description, file, block);
    GAME_CALL(80003E88);
    return block;
}

void call_with(uint8_t* rdram, zarnet_context* ctx, TranslatedFunc* f, uint32_t a0, uint32_t a1) {
    args(ctx, a0, a1);
    f(rdram, ctx);
}

void copy_default_groups(uint8_t* rdram, uint32_t to_table, uint32_t e) {
    for (uint32_t k = 0; k < 4; ++k) put8(rdram, to_table + 4 * e + k, u8(rdram, kSelectionDefaults + 5 * e + k));
}

// The selection entry table filled for class `value` (entries 142-145 only
// with `include`, which class 2 implies).
void fill_entries(uint8_t* rdram, uint32_t value, bool include) {
    const uint32_t c = mapped_class(value);
    const uint32_t table = entry_table(rdram);
    clear(rdram, table, kEntryTableSize);
    include = include || c == 2;
    for_class_entries(rdram, c, [&](uint32_t e) {
        if (e > 145 || e < 142 || include) copy_default_groups(rdram, table, e);
    });
}

// Entry fields converted between the record and the expanded form.
bool id_field(uint32_t j) { return j >= 31 && j <= 34; }
bool slot_field(uint32_t j) { return j == 40 || j == 43; }

// The selection entry whose item slot is `slot`: first the class's
// preference list in its order, then the lowest entry; 0 when none.
uint32_t entry_of_slot(const uint8_t* rdram, uint32_t class_value, uint32_t slot) {
    const uint32_t c = class_value <= 2 ? class_value : 0;
    const uint32_t list = u32(rdram, kClassPreferences + 4 * c);
    for (uint32_t i = 0;; ++i) {
        const uint32_t e = u8(rdram, list + i);
        if (e == 0 || e >= kEntries || walk_stopped(i, list)) break;
        if (slot_of_entry(rdram, e) == slot) return e;
    }
    for (uint32_t e = 0; e < kEntries; ++e) {
        if (slot_of_entry(rdram, e) == slot) return e;
    }
    return 0;
}

} // namespace

// ==== Item tables and name files ============================================================

// Screen set-up of the pick tables: files 97 and 98, the working blocks,
// and the item record table built from file 631's 32-byte records.
GAME_FUNC(ovl_a, 800FDD2C, 0x17C) {
    constexpr uint32_t kFrame = 40;
    const uint32_t frame = push_frame(ctx, kFrame);
    const uint32_t description = frame + 16;
    put32(rdram, kGroupTableWord, load_file(rdram, ctx, 97, description, __func__));
    put32(rdram, kItemMapWord, load_file(rdram, ctx, 98, description, __func__));
    const struct {
        uint32_t word, bytes;
    } blocks[] = {{kItemRecordsWord, kItemRecords * kItemRecordSize},
                  {kSelectionWordsWord, kSelectionWordsSize},
                  {kSelectionEntriesWord, kEntryTableSize},
                  {kFilterOutputWord, kFilterCapacity},
                  {kChoicePositionsWord, 2 * kChoiceCapacity},
                  {kChoiceItemsWord, 2 * kChoiceCapacity}};
    for (const auto& b : blocks) put32(rdram, b.word, allocate(rdram, ctx, b.bytes, __func__));
    const uint32_t source = load_file(rdram, ctx, 631, description, __func__);
    const uint32_t records = u32(rdram, kItemRecordsWord);
    for (uint32_t g = 0; g < kItemRecords; ++g) {
        const uint32_t from = source + 32 * g, to = records + kItemRecordSize * g;
        put8(rdram, to, u8(rdram, from + 6));
        put8(rdram, to + 1, u8(rdram, from + 9));
        put8(rdram, to + 2, u8(rdram, from + 10));
        put32(rdram, to + 4, u32(rdram, from + 28));
    }
    args(ctx, source);
    GAME_CALL(80000A00);
    pop_frame(ctx, kFrame);
}

// Name blocks: files 99..104 from the resource cache into their words;
// v0 = -1 when all six are loaded, else 0 at the first missing one (the
// later words keep their values).
GAME_FUNC(ovl_a, 800FDC7C, 0xB0) {
    for (uint32_t k = 0; k < 6; ++k) {
        const uint32_t r = cache_lookup(rdram, ctx, 99 + k);
        put32(rdram, kNameBlockWords + 4 * k, r);
        if (r == 0) {
            ctx->r2 = 0;
            return;
        }
    }
    ctx->r2 = S32(0xFFFFFFFF);
}

// v0 = the per-item byte of item a0's record (0 for a negative item).
GAME_FUNC(ovl_a, 800FDF20, 0x34) {
    const int32_t item = int32_t(U32(ctx->r4));
    ctx->r2 = item < 0 ? 0 : S32(u8(rdram, kPerItemBytes + record_index(rdram, uint32_t(item))));
}

// v0 = entry a0 (0..128) of ROM file 105, or 0 while it is not loaded.
GAME_FUNC(ovl_a, 800FDF54, 0x54) {
    const uint32_t n = U32(ctx->r4);
    if (n > 128) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t r = cache_lookup(rdram, ctx, 105);
    ctx->r2 = r == 0 ? 0 : S32(r + u16(rdram, r + 2 * n));
}

// Name copy: the resident engine's table builder from record a0 into
// a1 + 41, then a0's byte +57 to a1's byte +40.
GAME_FUNC(ovl_a, 800FDC40, 0x3C) {
    const uint32_t from = U32(ctx->r4), to = U32(ctx->r5);
    args(ctx, from, to + 41);
    GAME_CALL(8001C42C);
    put8(rdram, to + 40, u8(rdram, from + 57));
}

// ==== Packed fields of the entry record =======================================================

// Packs 172 selection words (a0) into block F (a1): each word's low w_i
// bits, then its three option bits.
GAME_FUNC(ovl_a, 800FE188, 0x9C) {
    const uint32_t words = U32(ctx->r4), block = U32(ctx->r5);
    clear(rdram, block, kBlockFSize);
    saves::with_position(rdram, ctx, [&](uint32_t p) {
        for (uint32_t i = 0; i < kEntries; ++i) {
            const uint32_t w = u16(rdram, words + 2 * i);
            saves::put_bits(rdram, ctx, w, width_f(rdram, i), block, p);
            saves::put_bits(rdram, ctx, w >> 13, 3, block, p);
        }
    });
}

// Unpacks block F (a1) into 172 selection words (a0).
GAME_FUNC(ovl_a, 800FE224, 0xA0) {
    const uint32_t words = U32(ctx->r4), block = U32(ctx->r5);
    saves::with_position(rdram, ctx, [&](uint32_t p) {
        for (uint32_t i = 0; i < kEntries; ++i) {
            const uint32_t x = saves::get_bits(rdram, ctx, width_f(rdram, i), block, p);
            const uint32_t f = saves::get_bits(rdram, ctx, 3, block, p);
            put16(rdram, words + 2 * i, uint16_t(x | f << 13));
        }
    });
}

// v0 = the position part of selection word a1 in block F (a0); 0 for a1
// outside 0..171.
GAME_FUNC(ovl_a, 800FE2C4, 0x78) {
    const uint32_t block = U32(ctx->r4), k = U32(ctx->r5);
    if (k >= kEntries) {
        ctx->r2 = 0;
        return;
    }
    uint32_t value = 0;
    saves::with_position(rdram, ctx, [&](uint32_t p) {
        uint32_t bit = 0;
        for (uint32_t i = 0; i < k; ++i) bit += width_f(rdram, i) + 3;
        put32(rdram, p, bit);
        value = saves::get_bits(rdram, ctx, width_f(rdram, k), block, p);
    });
    ctx->r2 = S32(value);
}

// Packs 50 entry fields (a0) into block G (a1).
GAME_FUNC(ovl_a, 800FE33C, 0x78) {
    const uint32_t fields = U32(ctx->r4), block = U32(ctx->r5);
    clear(rdram, block, kBlockGSize);
    saves::with_position(rdram, ctx, [&](uint32_t p) {
        for (uint32_t j = 0; j < kFields; ++j) {
            saves::put_bits(rdram, ctx, u16(rdram, fields + 2 * j), width_g(rdram, j), block, p);
        }
    });
}

// Unpacks block G (a1) into 50 entry fields (a0).
GAME_FUNC(ovl_a, 800FE3B4, 0x70) {
    const uint32_t fields = U32(ctx->r4), block = U32(ctx->r5);
    saves::with_position(rdram, ctx, [&](uint32_t p) {
        for (uint32_t j = 0; j < kFields; ++j) {
            put16(rdram, fields + 2 * j, uint16_t(saves::get_bits(rdram, ctx, width_g(rdram, j), block, p)));
        }
    });
}

// v0 = entry field a1 of block G (a0); 0 for a1 outside 0..49.
GAME_FUNC(ovl_a, 800FE424, 0x6C) {
    const uint32_t block = U32(ctx->r4), k = U32(ctx->r5);
    if (k >= kFields) {
        ctx->r2 = 0;
        return;
    }
    uint32_t value = 0;
    saves::with_position(rdram, ctx, [&](uint32_t p) {
        uint32_t bit = 0;
        for (uint32_t j = 0; j < k; ++j) bit += width_g(rdram, j);
        put32(rdram, p, bit);
        value = saves::get_bits(rdram, ctx, width_g(rdram, k), block, p);
    });
    ctx->r2 = S32(value);
}

// ==== Entry-record conversions ==================================================================

// Fills the selection entry table for class a0 (entries 142-145 with
// a1 = 1 or class 2).
GAME_FUNC(ovl_a, 800FDFA8, 0x120) { fill_entries(rdram, U32(ctx->r4), U32(ctx->r5) == 1); }

// Copies the selection words of class a2's entries from block F a0 to
// block F a1.
GAME_FUNC(ovl_a, 800FE0C8, 0xC0) {
    const uint32_t from = U32(ctx->r4), to = U32(ctx->r5), value = U32(ctx->r6);
    constexpr uint32_t kFrame = 0x2D0;
    const uint32_t frame = push_frame(ctx, kFrame);
    const uint32_t source = frame + 16, destination = source + kSelectionWordsSize;
    call_with(rdram, ctx, func_800FE224, source, from);
    call_with(rdram, ctx, func_800FE224, destination, to);
    // Class 3 and above copy entries 1..171.
    const uint32_t c = value < 3 ? value : kAllEntries;
    for_class_entries(rdram, c, [&](uint32_t e) { put16(rdram, destination + 2 * e, u16(rdram, source + 2 * e)); });
    call_with(rdram, ctx, func_800FE188, destination, to);
    pop_frame(ctx, kFrame);
}

// Entry record a0 from the expanded form: source record Y (a1, 40 bytes)
// and X (a2, 200 bytes). Block F keeps the selection words of entries
// outside the entry's class.
GAME_FUNC(ovl_a, 800FE490, 0x3F4) {
    const uint32_t record = U32(ctx->r4), y = U32(ctx->r5), x = U32(ctx->r6);
    constexpr uint32_t kFrame = 0x1E0;
    const uint32_t frame = push_frame(ctx, kFrame);
    const uint32_t g50 = frame + 16, s172 = g50 + kFieldsSize;
    const uint32_t a = allocate(rdram, ctx, kFieldsSize, __func__);
    const uint32_t b = allocate(rdram, ctx, kSlotRecordsSize, __func__);
    clear(rdram, a, kFieldsSize);
    clear(rdram, b, kSlotRecordsSize);
    args(ctx, x, b, y, a);
    GAME_CALL(80004D0C);

    for (uint32_t j = 0; j < kFields; ++j) {
        uint32_t v = u16(rdram, a + 2 * j);
        if (id_field(j)) {
            v = saves::entry_index(rdram, ctx, v);
        } else if (slot_field(j)) {
            v = entry_of_slot(rdram, u16(rdram, g50), v);
        }
        put16(rdram, g50 + 2 * j, uint16_t(v));
    }
    clear(rdram, record + kBlockG, kBlockGSize);
    call_with(rdram, ctx, func_800FE33C, g50, record + kBlockG);

    const uint32_t table = entry_table(rdram);
    clear(rdram, table, kEntryTableSize);
    for (uint32_t e = 1; e < kEntries; ++e) copy_default_groups(rdram, table, e);

    call_with(rdram, ctx, func_800FE224, s172, record + kBlockF);
    for_class_entries(rdram, mapped_class(u16(rdram, g50)), [&](uint32_t n) {
        const uint32_t slot = slot_of_entry(rdram, n);
        if (slot >= kItemSlots) return;
        const uint32_t rec = b + 6 * slot;
        uint32_t w = position_of(rdram, n, u16(rdram, rec));
        if (u8(rdram, rec + 2) != 0) w |= kOptionA;
        if (u8(rdram, rec + 3) != 0) w |= kOptionB;
        if (u8(rdram, rec + 4) != 0) w |= kMark;
        put16(rdram, s172 + 2 * n, uint16_t(w));
    });
    call_with(rdram, ctx, func_800FE188, s172, record + kBlockF);
    saves::release(rdram, ctx, a);
    saves::release(rdram, ctx, b);
    pop_frame(ctx, kFrame);
}

// The expanded form from block G (a0) and block F (a1): X written at
// a2 + 4, Y at a2 + 204.
GAME_FUNC(ovl_a, 800FE884, 0x3A8) {
    const uint32_t block_g = U32(ctx->r4), block_f = U32(ctx->r5), out = U32(ctx->r6);
    constexpr uint32_t kFrame = 0x1E0;
    const uint32_t frame = push_frame(ctx, kFrame);
    const uint32_t g50 = frame + 16, s172 = g50 + kFieldsSize;
    const uint32_t a = allocate(rdram, ctx, kFieldsSize, __func__);
    const uint32_t b = allocate(rdram, ctx, kSlotRecordsSize, __func__);
    call_with(rdram, ctx, func_800FE3B4, g50, block_g);
    for (uint32_t j = 0; j < kFields; ++j) {
        uint32_t v = u16(rdram, g50 + 2 * j);
        if (id_field(j)) {
            v = saves::entry_id(rdram, ctx, v);
        } else if (slot_field(j)) {
            v = slot_of_entry(rdram, v);
        }
        put16(rdram, a + 2 * j, uint16_t(v));
    }
    const uint32_t class_value = u16(rdram, g50);
    fill_entries(rdram, class_value, u16(rdram, g50 + 12) == 1);
    call_with(rdram, ctx, func_800FE224, s172, block_f);
    clear(rdram, b, kSlotRecordsSize);
    for_class_entries(rdram, mapped_class(class_value), [&](uint32_t n) {
        const uint32_t slot = slot_of_entry(rdram, n);
        if (slot >= kItemSlots) return;
        const uint32_t w = u16(rdram, s172 + 2 * n);
        const uint32_t rec = b + 6 * slot;
        put16(rdram, rec, uint16_t(item_at(rdram, n, w & kPositionBits)));
        put8(rdram, rec + 2, uint8_t(w >> 13 & 1));
        put8(rdram, rec + 3, uint8_t(w >> 14 & 1));
        put8(rdram, rec + 4, uint8_t(w >> 15 & 1));
    });
    args(ctx, b, out + 4, a, out + 204);
    GAME_CALL(80004CD0);
    saves::release(rdram, ctx, a);
    saves::release(rdram, ctx, b);
    pop_frame(ctx, kFrame);
}

// ---- object slot asset fields ----------------------------------------------------------
// func_800FEC2C and its continuations share one frame (ovl_a_frames.hpp):
// s0 = the object slot record R, s1 = the 344-byte work block T (entry
// fields, then selection words), s2 = the 688-byte copy S of the selection
// entry table, s3 = the flags word being built, frame word kClass = the
// entry's class.

namespace {

uint32_t field(const uint8_t* rdram, const zarnet_context* ctx, uint32_t j) { return u16(rdram, U32(ctx->r17) + 2 * j); }
void add_flags(zarnet_context* ctx, uint32_t bits) { ctx->r19 = S32(U32(ctx->r19) | bits); }

} // namespace

// Object slot record a0's asset fields (+0..+595) from the entry record of
// the entry id at +612: flags word, asset id table and the halves +588..+594.
GAME_FUNC(ovl_a, 800FEC2C, 0xD8) {
    const uint32_t frame = push_frame(ctx, slot_assets::kSize);
    put32(rdram, frame + slot_assets::kRa, U32(ctx->r31));
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, frame + slot_assets::kS0 + 4 * i, U32((&ctx->r16)[i]));
    const uint32_t r = U32(ctx->r4);
    ctx->r16 = S32(r);
    ctx->r17 = S32(allocate(rdram, ctx, kSelectionWordsSize, __func__));
    ctx->r18 = S32(allocate(rdram, ctx, kEntryTableSize, __func__));
    args(ctx, uint32_t(int32_t(s16(rdram, r + 612))));
    GAME_CALL(8000ADEC);
    const uint32_t entry = U32(ctx->r2);
    put32(rdram, frame + slot_assets::kEntry, entry);
    put32(rdram, r, 0);
    call_with(rdram, ctx, func_800FE3B4, U32(ctx->r17), entry + kBlockG);
    put32(rdram, frame + slot_assets::kClass, field(rdram, ctx, 0));
    ctx->r19 = 0;
    switch (field(rdram, ctx, 0)) {
    case 1: add_flags(ctx, 0x2); break;
    case 2: add_flags(ctx, 0x4); break;
    default: GAME_TAIL_CALL(800FED04);
    }
    GAME_TAIL_CALL(800FED0C);
}

// Class other than 1 and 2: flag 0x1, then the kind flags.
GAME_FUNC(ovl_a, 800FED04, 0x8) {
    add_flags(ctx, 0x1);
    GAME_TAIL_CALL(800FED0C);
}

// Flag bits from entry field 1.
GAME_FUNC(ovl_a, 800FED0C, 0x80) {
    switch (field(rdram, ctx, 1)) {
    case 1: add_flags(ctx, 0x20); break;
    case 2: add_flags(ctx, 0x10); break;
    case 3: add_flags(ctx, 0x80); break;
    case 4: add_flags(ctx, 0x200); break;
    default: GAME_TAIL_CALL(800FED8C);
    }
    GAME_TAIL_CALL(800FED94);
}

// Entry field 1 of no listed kind: flag 0x8.
GAME_FUNC(ovl_a, 800FED8C, 0x8) {
    add_flags(ctx, 0x8);
    GAME_TAIL_CALL(800FED94);
}

// The rest of the asset-field build, then the return through the frame.
GAME_FUNC(ovl_a, 800FED94, 0x364) {
    const uint32_t frame = sp(ctx);
    const uint32_t r = U32(ctx->r16), t = U32(ctx->r17), s = U32(ctx->r18);
    add_flags(ctx, field(rdram, ctx, 2) != 0 ? 0x800 : 0x400);
    static constexpr uint32_t kStyleFlags[] = {0, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000};
    const uint32_t style = field(rdram, ctx, 8);
    if (style >= 1 && style <= 5) add_flags(ctx, kStyleFlags[style]);
    put32(rdram, r, U32(ctx->r19));

    const uint32_t table = entry_table(rdram);
    for (uint32_t i = 0; i < kEntryTableSize; ++i) put8(rdram, s + i, u8(rdram, table + i));
    const uint32_t class_value = u32(rdram, frame + slot_assets::kClass);
    fill_entries(rdram, class_value, field(rdram, ctx, 6) == 1);
    call_with(rdram, ctx, func_800FE224, t, u32(rdram, frame + slot_assets::kEntry) + kBlockF);

    const uint32_t w122 = u16(rdram, t + 2 * 122), w123 = u16(rdram, t + 2 * 123), w124 = u16(rdram, t + 2 * 124);
    put16(rdram, r + 588, uint16_t(w122));
    put16(rdram, r + 590, uint16_t(w123));
    put16(rdram, r + 594, 0);
    put16(rdram, r + 592, uint16_t(w124));
    constexpr uint32_t kFlippedBit = 0x1000000;
    call_with(rdram, ctx, func_800FFDAC, 122, w122 & kPositionBits);
    if (U32(ctx->r2) & kFlippedBit) put16(rdram, r + 594, uint16_t(u16(rdram, r + 594) | 2));
    call_with(rdram, ctx, func_800FFDAC, 124, w124 & kPositionBits);
    if (U32(ctx->r2) & kFlippedBit) put16(rdram, r + 594, uint16_t(u16(rdram, r + 594) | 1));

    clear(rdram, r + 4, 584);
    for_class_entries(rdram, mapped_class(class_value), [&](uint32_t n) {
        const uint32_t slot = slot_of_entry(rdram, n);
        if (slot >= kItemSlots) return;
        const uint32_t item = item_at(rdram, n, u16(rdram, t + 2 * n) & kPositionBits);
        put16(rdram, r + 4 + 2 * slot, uint16_t(item_id(rdram, record_index(rdram, item))));
    });

    for (uint32_t i = 0; i < kEntryTableSize; ++i) put8(rdram, table + i, u8(rdram, s + i));
    saves::release(rdram, ctx, s);
    saves::release(rdram, ctx, t);
    for (uint32_t i = 0; i < 4; ++i) (&ctx->r16)[i] = S32(u32(rdram, frame + slot_assets::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, frame + slot_assets::kRa));
    pop_frame(ctx, slot_assets::kSize);
}

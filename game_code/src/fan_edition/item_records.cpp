// The fan edition's item records and their block in the cartridge save image
// (far image, section hack_far): pack and unpack, the two ovl_a save routines
// and the two ovl_a queries they replaced, and the clearing of a record.
//
// Item save block, 864 bytes: the magic word "TC01", halfwords 23 and 24
// (entry count and size), a weighted checksum, a zero word, 23 entries of 24
// bytes (a record's current row and its bytes +0x89..+0x8C) and 74 zero
// words. A damaged block is refused whole and the table keeps its contents;
// a block without the magic word is absent and the defaults are installed.
//
// The walks visit item indexes 0-22; the pointer into the table by item id
// skips the eight ids 8-15 after the eighth record. Fragments keep their
// working values in t0-t7 and a3.
#include "far_code.hpp"

GAME_DECL(8000A2B0); // entry index of an entry id

// Fragments entered before their definition.
GAME_DECL(803863F8); GAME_DECL(80386404); GAME_DECL(80386414); GAME_DECL(80386418);
GAME_DECL(80386434); GAME_DECL(8038643C); GAME_DECL(80386448); GAME_DECL(80386458);
GAME_DECL(80386460); GAME_DECL(8038646C); GAME_DECL(8038647C); GAME_DECL(8038648C);
GAME_DECL(803864A0); GAME_DECL(803864AC); GAME_DECL(803864B4); GAME_DECL(803864BC);
GAME_DECL(803864C8); GAME_DECL(803864D4); GAME_DECL(803864E8); GAME_DECL(803864EC);
GAME_DECL(803864F4); GAME_DECL(80386510); GAME_DECL(80386534); GAME_DECL(80386540);
GAME_DECL(80386550); GAME_DECL(80386554); GAME_DECL(80386588); GAME_DECL(803865C0);
GAME_DECL(803865C4); GAME_DECL(803865CC); GAME_DECL(803865FC); GAME_DECL(8038660C);
GAME_DECL(80386634); GAME_DECL(80386648); GAME_DECL(80386654); GAME_DECL(8038665C);
GAME_DECL(80386668); GAME_DECL(80386678); GAME_DECL(803866A8); GAME_DECL(803866B4);
GAME_DECL(803866C0); GAME_DECL(803866CC); GAME_DECL(803866D4); GAME_DECL(803866E0);
GAME_DECL(803866F0); GAME_DECL(803866F8); GAME_DECL(80386704); GAME_DECL(80386714);
GAME_DECL(80386724); GAME_DECL(80386738); GAME_DECL(80386744); GAME_DECL(8038674C);
GAME_DECL(80386754); GAME_DECL(80386760); GAME_DECL(8038676C); GAME_DECL(80386780);
GAME_DECL(8038678C); GAME_DECL(80386790); GAME_DECL(8038679C); GAME_DECL(803867BC);
GAME_DECL(803867CC); GAME_DECL(803867D0); GAME_DECL(803867D8); GAME_DECL(803867E0);
GAME_DECL(803867EC); GAME_DECL(80386814); GAME_DECL(80386858); GAME_DECL(8038685C);
GAME_DECL(80386864); GAME_DECL(80386870); GAME_DECL(8038687C); GAME_DECL(80386A98);
GAME_DECL(80386B44); GAME_DECL(80386B4C); GAME_DECL(80386B7C); GAME_DECL(80386B8C);
GAME_DECL(80386BEC); GAME_DECL(80386BF0); GAME_DECL(80386C1C); GAME_DECL(80386C40);
GAME_DECL(80386C4C); GAME_DECL(80386C50); GAME_DECL(80386C84); GAME_DECL(80386CA0);
GAME_DECL(80386CAC); GAME_DECL(80386CBC); GAME_DECL(80386CE0); GAME_DECL(80386CF8);

using namespace game_code::far;
using namespace game_code::fan;
using namespace game_code::guest;

namespace {

constexpr uint32_t kEntryBytes = 24;
constexpr uint32_t kEntries = 0x10;
constexpr uint32_t kPadWords = 0x238;
constexpr uint32_t kChecksummed = kItemCount * kEntryBytes; // 552
constexpr uint32_t kCountAndSize = 0x00170018;

bool zero_row(const uint8_t* rdram, uint32_t row) {
    for (uint32_t i = 0; i < kItemRowSize; ++i) {
        if (u8(rdram, row + i) != 0) return false;
    }
    return true;
}

// Steps of the row test that pack and unpack share: a row whose first entry
// index is set needs it below 128, a first value of at most 3 and bit 7 of
// byte 6 clear; with the record's second-entry flag a second index 1-127 and
// value of at most 3, without it both 0.
bool first_index_ok(const uint8_t* rdram, uint32_t row) { return u8(rdram, row + 2) < 128; }
bool first_value_ok(const uint8_t* rdram, uint32_t row) { return u8(rdram, row + 4) <= 3; }
bool byte6_ok(const uint8_t* rdram, uint32_t row) { return (u8(rdram, row + 6) & 0x80) == 0; }
bool no_second_ok(const uint8_t* rdram, uint32_t row) { return (u8(rdram, row + 3) | u8(rdram, row + 5)) == 0; }
bool second_index_ok(const uint8_t* rdram, uint32_t row) { return uint32_t(u8(rdram, row + 3)) - 1 < 127; }
bool second_value_ok(const uint8_t* rdram, uint32_t row) { return u8(rdram, row + 5) <= 3; }

void copy_row(uint8_t* rdram, uint32_t from, uint32_t to) {
    for (uint32_t i = 0; i < kItemRowSize; i += 4) put32(rdram, to + i, u32(rdram, from + i));
}

} // namespace

// ---- pack (entry 24): a0 = item record table, a1 = item save block ------------------
// t0 record, t1 item index, t2 row count, t3 row, a3 block entry; v0 = 1 packed,
// -1 refused with the block untouched.

GAME_FUNC(hack_far, 803863F0, 0x8) {
    set(ctx, T0, r(ctx, A0));
    set(ctx, T1, 0);
    GAME_TAIL_CALL(803863F8);
}

// Check loop: every record with rows must have a valid current row.
GAME_FUNC(hack_far, 803863F8, 0xC) {
    set(ctx, T2, u16(rdram, r(ctx, T0) + kItemRowCount));
    if (r(ctx, T2) == 0) {
        GAME_TAIL_CALL(8038648C);
    }
    GAME_TAIL_CALL(80386404);
}

GAME_FUNC(hack_far, 80386404, 0x10) {
    set(ctx, T3, current_row(r(ctx, T2)));
    GAME_TAIL_CALL(80386414);
}

GAME_FUNC(hack_far, 80386414, 0x4) {
    set(ctx, T3, r(ctx, T0) + kItemRowSize * r(ctx, T3));
    set(ctx, T4, u8(rdram, r(ctx, T3) + 2));
    if (r(ctx, T4) == 0) {
        GAME_TAIL_CALL(80386418);
    }
    GAME_TAIL_CALL(80386434);
}

GAME_FUNC(hack_far, 80386418, 0x1C) {
    if (!zero_row(rdram, r(ctx, T3))) {
        GAME_TAIL_CALL(803864B4);
    }
    GAME_TAIL_CALL(8038648C);
}

GAME_FUNC(hack_far, 80386434, 0x8) {
    if (!first_index_ok(rdram, r(ctx, T3))) {
        GAME_TAIL_CALL(803864B4);
    }
    GAME_TAIL_CALL(8038643C);
}

GAME_FUNC(hack_far, 8038643C, 0xC) {
    if (!first_value_ok(rdram, r(ctx, T3))) {
        GAME_TAIL_CALL(803864B4);
    }
    GAME_TAIL_CALL(80386448);
}

GAME_FUNC(hack_far, 80386448, 0x10) {
    if (!byte6_ok(rdram, r(ctx, T3))) {
        GAME_TAIL_CALL(803864B4);
    }
    GAME_TAIL_CALL(80386458);
}

GAME_FUNC(hack_far, 80386458, 0x8) {
    set(ctx, T5, u8(rdram, r(ctx, T0) + kItemSecondEntryFlag));
    if (r(ctx, T5) == 0) {
        GAME_TAIL_CALL(80386460);
    }
    GAME_TAIL_CALL(8038646C);
}

GAME_FUNC(hack_far, 80386460, 0xC) {
    if (!no_second_ok(rdram, r(ctx, T3))) {
        GAME_TAIL_CALL(803864B4);
    }
    GAME_TAIL_CALL(8038648C);
}

GAME_FUNC(hack_far, 8038646C, 0x10) {
    if (!second_index_ok(rdram, r(ctx, T3))) {
        GAME_TAIL_CALL(803864B4);
    }
    GAME_TAIL_CALL(8038647C);
}

GAME_FUNC(hack_far, 8038647C, 0x10) {
    if (!second_value_ok(rdram, r(ctx, T3))) {
        GAME_TAIL_CALL(803864B4);
    }
    GAME_TAIL_CALL(8038648C);
}

GAME_FUNC(hack_far, 8038648C, 0x14) {
    set(ctx, T0, r(ctx, T0) + kItemRecordSize);
    set(ctx, T1, r(ctx, T1) + 1);
    if (r(ctx, T1) == 8) {
        GAME_TAIL_CALL(803864A0);
    }
    GAME_TAIL_CALL(803864AC);
}

// Past the eight ids 8-15 that hold no item.
GAME_FUNC(hack_far, 803864A0, 0xC) {
    set(ctx, T0, r(ctx, T0) + 8 * kItemRecordSize);
    GAME_TAIL_CALL(803864AC);
}

GAME_FUNC(hack_far, 803864AC, 0x8) {
    if (r(ctx, T1) < kItemCount) {
        GAME_TAIL_CALL(803863F8);
    }
    GAME_TAIL_CALL(803864BC);
}

// Refused: nothing written.
GAME_FUNC(hack_far, 803864B4, 0x8) { set(ctx, V0, uint32_t(-1)); }

// All rows valid: the block is cleared and written whole.
GAME_FUNC(hack_far, 803864BC, 0xC) {
    set(ctx, T4, r(ctx, A1));
    set(ctx, T5, kItemSaveBlockSize / 4);
    GAME_TAIL_CALL(803864C8);
}

GAME_FUNC(hack_far, 803864C8, 0xC) {
    put32(rdram, r(ctx, T4), 0);
    set(ctx, T4, r(ctx, T4) + 4);
    set(ctx, T5, r(ctx, T5) - 1);
    if (r(ctx, T5) != 0) {
        GAME_TAIL_CALL(803864C8);
    }
    GAME_TAIL_CALL(803864D4);
}

GAME_FUNC(hack_far, 803864D4, 0x14) {
    const uint32_t block = r(ctx, A1);
    put32(rdram, block, kItemSaveMagic);
    put16(rdram, block + 4, uint16_t(kItemCount));
    put16(rdram, block + 6, uint16_t(kEntryBytes));
    GAME_TAIL_CALL(803864E8);
}

GAME_FUNC(hack_far, 803864E8, 0x4) {
    set(ctx, T0, r(ctx, A0));
    set(ctx, T1, 0);
    set(ctx, A3, r(ctx, A1) + kEntries);
    GAME_TAIL_CALL(803864EC);
}

// Copy loop: the current row (nothing for a record without rows) and the four
// bytes +0x89..+0x8C into each entry.
GAME_FUNC(hack_far, 803864EC, 0x8) {
    set(ctx, T2, u16(rdram, r(ctx, T0) + kItemRowCount));
    if (r(ctx, T2) == 0) {
        GAME_TAIL_CALL(80386540);
    }
    GAME_TAIL_CALL(803864F4);
}

GAME_FUNC(hack_far, 803864F4, 0x1C) {
    set(ctx, T3, current_row(r(ctx, T2)));
    GAME_TAIL_CALL(80386510);
}

GAME_FUNC(hack_far, 80386510, 0x24) {
    set(ctx, T3, r(ctx, T0) + kItemRowSize * r(ctx, T3));
    GAME_TAIL_CALL(80386534);
}

GAME_FUNC(hack_far, 80386534, 0xC) {
    copy_row(rdram, r(ctx, T3), r(ctx, A3));
    GAME_TAIL_CALL(80386540);
}

GAME_FUNC(hack_far, 80386540, 0x10) {
    for (uint32_t i = 0; i < 4; ++i) {
        put8(rdram, r(ctx, A3) + kItemRowSize + i, u8(rdram, r(ctx, T0) + 0x89 + i));
    }
    GAME_TAIL_CALL(80386550);
}

GAME_FUNC(hack_far, 80386550, 0x4) {
    set(ctx, T0, r(ctx, T0) + kItemRecordSize);
    set(ctx, A3, r(ctx, A3) + kEntryBytes);
    set(ctx, T1, r(ctx, T1) + 1);
    if (r(ctx, T1) == 8) {
        GAME_TAIL_CALL(80386554);
    }
    GAME_TAIL_CALL(80386588);
}

GAME_FUNC(hack_far, 80386554, 0x34) {
    set(ctx, T0, r(ctx, T0) + 8 * kItemRecordSize);
    GAME_TAIL_CALL(80386588);
}

GAME_FUNC(hack_far, 80386588, 0x38) {
    if (r(ctx, T1) < kItemCount) {
        GAME_TAIL_CALL(803864EC);
    }
    GAME_TAIL_CALL(803865C0);
}

// Checksum: the sum of i x (entry byte i - 1) for i = 1-552.
GAME_FUNC(hack_far, 803865C0, 0x4) {
    set(ctx, T4, r(ctx, A1) + kEntries);
    set(ctx, T5, 1);
    set(ctx, T6, 0);
    GAME_TAIL_CALL(803865C4);
}

GAME_FUNC(hack_far, 803865C4, 0x8) {
    set(ctx, T6, r(ctx, T6) + r(ctx, T5) * u8(rdram, r(ctx, T4)));
    GAME_TAIL_CALL(803865CC);
}

GAME_FUNC(hack_far, 803865CC, 0x30) {
    set(ctx, T4, r(ctx, T4) + 1);
    set(ctx, T5, r(ctx, T5) + 1);
    if (r(ctx, T5) <= kChecksummed) {
        GAME_TAIL_CALL(803865C4);
    }
    GAME_TAIL_CALL(803865FC);
}

GAME_FUNC(hack_far, 803865FC, 0x10) {
    put32(rdram, r(ctx, A1) + 8, r(ctx, T6));
    GAME_TAIL_CALL(8038660C);
}

GAME_FUNC(hack_far, 8038660C, 0x14) { set(ctx, V0, 1); }

// ---- unpack (entry 25): a0 = item save block, a1 = table, a2 = default records --------
// v0 = 1 loaded, 0 no block (defaults installed), -1 refused with the table
// untouched. t7 tells the default copy which way to go on (0: return 0, 1:
// load the entries).

GAME_FUNC(hack_far, 80386620, 0x14) {
    if (u32(rdram, r(ctx, A0)) != kItemSaveMagic) {
        set(ctx, T7, 0);
        GAME_TAIL_CALL(8038676C);
    }
    GAME_TAIL_CALL(80386634);
}

GAME_FUNC(hack_far, 80386634, 0x14) {
    if (u32(rdram, r(ctx, A0) + 4) != kCountAndSize) {
        GAME_TAIL_CALL(80386754);
    }
    GAME_TAIL_CALL(80386648);
}

GAME_FUNC(hack_far, 80386648, 0xC) {
    if (u32(rdram, r(ctx, A0) + 0xC) != 0) {
        GAME_TAIL_CALL(80386754);
    }
    GAME_TAIL_CALL(80386654);
}

GAME_FUNC(hack_far, 80386654, 0x8) {
    set(ctx, T4, r(ctx, A0) + kPadWords);
    set(ctx, T5, (kItemSaveBlockSize - kPadWords) / 4);
    GAME_TAIL_CALL(8038665C);
}

GAME_FUNC(hack_far, 8038665C, 0xC) {
    if (u32(rdram, r(ctx, T4)) != 0) {
        GAME_TAIL_CALL(80386754);
    }
    set(ctx, T4, r(ctx, T4) + 4);
    set(ctx, T5, r(ctx, T5) - 1);
    if (r(ctx, T5) != 0) {
        GAME_TAIL_CALL(8038665C);
    }
    GAME_TAIL_CALL(80386668);
}

GAME_FUNC(hack_far, 80386668, 0x10) {
    set(ctx, T4, r(ctx, A0) + kEntries);
    set(ctx, T5, 1);
    set(ctx, T6, 0);
    GAME_TAIL_CALL(80386678);
}

GAME_FUNC(hack_far, 80386678, 0x30) {
    set(ctx, T6, r(ctx, T6) + r(ctx, T5) * u8(rdram, r(ctx, T4)));
    GAME_TAIL_CALL(803866A8);
}

GAME_FUNC(hack_far, 803866A8, 0xC) {
    set(ctx, T4, r(ctx, T4) + 1);
    set(ctx, T5, r(ctx, T5) + 1);
    if (r(ctx, T5) <= kChecksummed) {
        GAME_TAIL_CALL(80386678);
    }
    GAME_TAIL_CALL(803866B4);
}

GAME_FUNC(hack_far, 803866B4, 0xC) {
    if (u32(rdram, r(ctx, A0) + 8) != r(ctx, T6)) {
        GAME_TAIL_CALL(80386754);
    }
    GAME_TAIL_CALL(803866C0);
}

// Every entry must hold a valid row, judged with the second-entry flag of the
// default record of its index.
GAME_FUNC(hack_far, 803866C0, 0xC) {
    set(ctx, T0, r(ctx, A2));
    set(ctx, A3, r(ctx, A0) + kEntries);
    set(ctx, T1, 0);
    GAME_TAIL_CALL(803866CC);
}

GAME_FUNC(hack_far, 803866CC, 0x8) {
    set(ctx, T4, u8(rdram, r(ctx, A3) + 2));
    if (r(ctx, T4) == 0) {
        GAME_TAIL_CALL(803866D4);
    }
    GAME_TAIL_CALL(803866E0);
}

GAME_FUNC(hack_far, 803866D4, 0xC) {
    if (!zero_row(rdram, r(ctx, A3))) {
        GAME_TAIL_CALL(80386754);
    }
    GAME_TAIL_CALL(80386744);
}

GAME_FUNC(hack_far, 803866E0, 0x10) {
    if (!first_index_ok(rdram, r(ctx, A3))) {
        GAME_TAIL_CALL(80386754);
    }
    GAME_TAIL_CALL(803866F0);
}

GAME_FUNC(hack_far, 803866F0, 0x8) {
    if (!first_value_ok(rdram, r(ctx, A3))) {
        GAME_TAIL_CALL(80386754);
    }
    GAME_TAIL_CALL(803866F8);
}

GAME_FUNC(hack_far, 803866F8, 0xC) {
    if (!byte6_ok(rdram, r(ctx, A3))) {
        GAME_TAIL_CALL(80386754);
    }
    GAME_TAIL_CALL(80386704);
}

GAME_FUNC(hack_far, 80386704, 0x10) {
    set(ctx, T5, u8(rdram, r(ctx, T0) + kItemSecondEntryFlag));
    if (r(ctx, T5) == 0) {
        GAME_TAIL_CALL(80386714);
    }
    GAME_TAIL_CALL(80386724);
}

GAME_FUNC(hack_far, 80386714, 0x10) {
    if (!no_second_ok(rdram, r(ctx, A3))) {
        GAME_TAIL_CALL(80386754);
    }
    GAME_TAIL_CALL(80386744);
}

GAME_FUNC(hack_far, 80386724, 0x14) {
    if (!second_index_ok(rdram, r(ctx, A3))) {
        GAME_TAIL_CALL(80386754);
    }
    GAME_TAIL_CALL(80386738);
}

GAME_FUNC(hack_far, 80386738, 0xC) {
    if (!second_value_ok(rdram, r(ctx, A3))) {
        GAME_TAIL_CALL(80386754);
    }
    GAME_TAIL_CALL(80386744);
}

GAME_FUNC(hack_far, 80386744, 0x8) {
    set(ctx, T0, r(ctx, T0) + kItemRecordSize);
    set(ctx, A3, r(ctx, A3) + kEntryBytes);
    set(ctx, T1, r(ctx, T1) + 1);
    GAME_TAIL_CALL(8038674C);
}

GAME_FUNC(hack_far, 8038674C, 0x8) {
    if (r(ctx, T1) < kItemCount) {
        GAME_TAIL_CALL(803866CC);
    }
    GAME_TAIL_CALL(80386760);
}

// Refused: nothing written.
GAME_FUNC(hack_far, 80386754, 0xC) { set(ctx, V0, uint32_t(-1)); }

GAME_FUNC(hack_far, 80386760, 0xC) {
    set(ctx, T7, 1);
    GAME_TAIL_CALL(8038676C);
}

// The 23 default records into the table (37 words each).
GAME_FUNC(hack_far, 8038676C, 0x14) {
    set(ctx, T0, r(ctx, A2));
    set(ctx, T2, r(ctx, A1));
    set(ctx, T1, 0);
    GAME_TAIL_CALL(80386780);
}

GAME_FUNC(hack_far, 80386780, 0xC) {
    for (uint32_t i = 0; i < kItemRecordSize; i += 4) put32(rdram, r(ctx, T2) + i, u32(rdram, r(ctx, T0) + i));
    GAME_TAIL_CALL(8038678C);
}

GAME_FUNC(hack_far, 8038678C, 0x4) {
    set(ctx, T0, r(ctx, T0) + kItemRecordSize);
    set(ctx, T2, r(ctx, T2) + kItemRecordSize);
    set(ctx, T1, r(ctx, T1) + 1);
    if (r(ctx, T1) == 8) {
        GAME_TAIL_CALL(80386790);
    }
    GAME_TAIL_CALL(8038679C);
}

GAME_FUNC(hack_far, 80386790, 0xC) {
    set(ctx, T2, r(ctx, T2) + 8 * kItemRecordSize);
    GAME_TAIL_CALL(8038679C);
}

GAME_FUNC(hack_far, 8038679C, 0x20) {
    if (r(ctx, T1) < kItemCount) {
        GAME_TAIL_CALL(80386780);
    }
    if (r(ctx, T7) == 0) {
        GAME_TAIL_CALL(803867BC);
    }
    GAME_TAIL_CALL(803867CC);
}

GAME_FUNC(hack_far, 803867BC, 0x10) { set(ctx, V0, 0); }

// Each entry becomes row 0 of its record, with the four bytes at +0x89 and a
// row count of 1 (0 for an empty row); rows 1-5 keep the defaults.
GAME_FUNC(hack_far, 803867CC, 0x4) {
    set(ctx, T0, r(ctx, A1));
    set(ctx, A3, r(ctx, A0) + kEntries);
    set(ctx, T1, 0);
    GAME_TAIL_CALL(803867D0);
}

GAME_FUNC(hack_far, 803867D0, 0x8) {
    copy_row(rdram, r(ctx, A3), r(ctx, T0));
    GAME_TAIL_CALL(803867D8);
}

GAME_FUNC(hack_far, 803867D8, 0x8) {
    for (uint32_t i = 0; i < 4; ++i) {
        put8(rdram, r(ctx, T0) + 0x89 + i, u8(rdram, r(ctx, A3) + kItemRowSize + i));
    }
    GAME_TAIL_CALL(803867E0);
}

GAME_FUNC(hack_far, 803867E0, 0xC) {
    if (u8(rdram, r(ctx, A3) + 2) != 0) {
        GAME_TAIL_CALL(803867EC);
    }
    GAME_TAIL_CALL(80386814);
}

GAME_FUNC(hack_far, 803867EC, 0x28) {
    put16(rdram, r(ctx, T0) + kItemRowCount, 1);
    GAME_TAIL_CALL(80386858);
}

GAME_FUNC(hack_far, 80386814, 0x44) {
    put16(rdram, r(ctx, T0) + kItemRowCount, 0);
    GAME_TAIL_CALL(80386858);
}

GAME_FUNC(hack_far, 80386858, 0x4) {
    set(ctx, T0, r(ctx, T0) + kItemRecordSize);
    set(ctx, A3, r(ctx, A3) + kEntryBytes);
    set(ctx, T1, r(ctx, T1) + 1);
    if (r(ctx, T1) == 8) {
        GAME_TAIL_CALL(8038685C);
    }
    GAME_TAIL_CALL(80386864);
}

GAME_FUNC(hack_far, 8038685C, 0x8) {
    set(ctx, T0, r(ctx, T0) + 8 * kItemRecordSize);
    GAME_TAIL_CALL(80386864);
}

GAME_FUNC(hack_far, 80386864, 0xC) {
    if (r(ctx, T1) < kItemCount) {
        GAME_TAIL_CALL(803867D0);
    }
    GAME_TAIL_CALL(80386870);
}

GAME_FUNC(hack_far, 80386870, 0xC) {
    set(ctx, V0, 1);
    GAME_TAIL_CALL(8038687C);
}

GAME_FUNC(hack_far, 8038687C, 0x14) {}

// ---- clear a record (entry 29, from ovl_c through a trampoline) ----------------------

// a0 = item record: rows and the bytes up to +0x77 and the word +0x90 (row
// count and status) become 0; v0 = 1.
GAME_FUNC(hack_far, 80386A80, 0x18) {
    set(ctx, T0, r(ctx, A0));
    set(ctx, T1, 30);
    GAME_TAIL_CALL(80386A98);
}

GAME_FUNC(hack_far, 80386A98, 0x18) {
    put32(rdram, r(ctx, T0), 0);
    set(ctx, T0, r(ctx, T0) + 4);
    set(ctx, T1, r(ctx, T1) - 1);
    if (r(ctx, T1) != 0) {
        GAME_TAIL_CALL(80386A98);
    }
    put32(rdram, r(ctx, A0) + kItemRowCount, 0);
    set(ctx, V0, 1);
}

// ---- ovl_a's save routines (entries 31 and 32) ---------------------------------------

// func_800F8110: the records from the item save block; the unpack result goes
// to the page block's save status. v0 = 0.
GAME_FUNC(hack_far, 80386AB0, 0x60) {
    const uint32_t frame = push_frame(ctx, 24);
    put32(rdram, frame + 0x10, r(ctx, RA));
    set(ctx, A0, u32(rdram, kSaveImagePointer) + kItemSaveBlockOffset);
    set(ctx, A1, hook_word(rdram, 21));
    set(ctx, A2, hook_word(rdram, 30));
    FAR_CALL_ENTRY(25);
    put32(rdram, hook_word(rdram, 23) + 4, r(ctx, V0));
    set(ctx, RA, u32(rdram, frame + 0x10));
    pop_frame(ctx, 24);
    set(ctx, V0, 0);
}

// func_800F8144: packs the records; a refusal ends the save with v0 = -1 and
// the save status -1, otherwise ovl_a's save goes on with this frame in place.
GAME_FUNC(hack_far, 80386B10, 0x34) {
    const uint32_t frame = push_frame(ctx, 24);
    put32(rdram, frame + 0x10, r(ctx, RA));
    set(ctx, A0, hook_word(rdram, 21));
    set(ctx, A1, u32(rdram, kSaveImagePointer) + kItemSaveBlockOffset);
    FAR_CALL_ENTRY(24);
    if (rs(ctx, V0) < 0) {
        GAME_TAIL_CALL(80386B44);
    }
    GAME_TAIL_CALL(80386B4C);
}

GAME_FUNC(hack_far, 80386B44, 0x8) {
    put32(rdram, hook_word(rdram, 23) + 4, r(ctx, V0));
    set(ctx, RA, u32(rdram, sp(ctx) + 0x10));
    pop_frame(ctx, 24);
    set(ctx, V0, uint32_t(-1));
}

GAME_FUNC(hack_far, 80386B4C, 0x24) { GAME_TAIL_LOOKUP(0x800F8164); }

// ---- ovl_a's queries (entries 33 and 34) --------------------------------------------

// func_800F7A14: a0 entry id, a1 value or -1, a2 item id. The item's result
// byte when its current row names the entry (with that value, unless -1) as
// its first entry, or as its second where the item has one; else -1.
GAME_FUNC(hack_far, 80386B70, 0xC) {
    if (r(ctx, A2) > 30) {
        GAME_TAIL_CALL(80386C84);
    }
    GAME_TAIL_CALL(80386B7C);
}

GAME_FUNC(hack_far, 80386B7C, 0x10) {
    if (!valid_item_id(r(ctx, A2))) {
        GAME_TAIL_CALL(80386C84);
    }
    GAME_TAIL_CALL(80386B8C);
}

// Frame 32: s0 = item id, s1 = value, ra.
GAME_FUNC(hack_far, 80386B8C, 0x60) {
    push_frame(ctx, 32);
    save_words(rdram, ctx, 0x10, {S0, S1, RA});
    set(ctx, S0, r(ctx, A2));
    set(ctx, S1, r(ctx, A1));
    GAME_CALL(8000A2B0);
    set(ctx, T0, r(ctx, V0));
    set(ctx, T1, hook_word(rdram, 21) + kItemRecordSize * r(ctx, S0));
    set(ctx, T2, u16(rdram, r(ctx, T1) + kItemRowCount));
    if (r(ctx, T2) == 0) {
        GAME_TAIL_CALL(80386C40);
    }
    GAME_TAIL_CALL(80386BEC);
}

GAME_FUNC(hack_far, 80386BEC, 0x4) {
    set(ctx, T3, r(ctx, T1) + kItemRowSize * current_row(r(ctx, T2)));
    GAME_TAIL_CALL(80386BF0);
}

GAME_FUNC(hack_far, 80386BF0, 0x2C) {
    const uint32_t row = r(ctx, T3);
    const int32_t value = rs(ctx, S1);
    if (u8(rdram, row + 2) == r(ctx, T0) && (value == -1 || uint32_t(value) == u8(rdram, row + 4))) {
        GAME_TAIL_CALL(80386C4C);
    }
    GAME_TAIL_CALL(80386C1C);
}

GAME_FUNC(hack_far, 80386C1C, 0x24) {
    const uint32_t row = r(ctx, T3);
    const int32_t value = rs(ctx, S1);
    if (u8(rdram, r(ctx, T1) + kItemSecondEntryFlag) != 0 && u8(rdram, row + 3) == r(ctx, T0) &&
        (value == -1 || uint32_t(value) == u8(rdram, row + 5))) {
        GAME_TAIL_CALL(80386C4C);
    }
    GAME_TAIL_CALL(80386C40);
}

GAME_FUNC(hack_far, 80386C40, 0xC) {
    set(ctx, V0, uint32_t(-1));
    GAME_TAIL_CALL(80386C50);
}

GAME_FUNC(hack_far, 80386C4C, 0x4) {
    set(ctx, V0, u8(rdram, r(ctx, T1) + kItemResult));
    GAME_TAIL_CALL(80386C50);
}

GAME_FUNC(hack_far, 80386C50, 0x34) {
    load_words(rdram, ctx, 0x10, {S0, S1, RA});
    pop_frame(ctx, 32);
}

GAME_FUNC(hack_far, 80386C84, 0xC) { set(ctx, V0, uint32_t(-1)); }

// func_800F7B88: a0 item id. Ids 8-10 answer from ovl_a's own bytes, the valid
// ids from their record's result byte, any other id -1.
GAME_FUNC(hack_far, 80386C90, 0x10) {
    if (r(ctx, A0) - 8 < 3) {
        GAME_TAIL_CALL(80386CA0);
    }
    GAME_TAIL_CALL(80386CAC);
}

GAME_FUNC(hack_far, 80386CA0, 0xC) { set(ctx, V0, u8(rdram, 0x80108CAC + r(ctx, A0))); }

GAME_FUNC(hack_far, 80386CAC, 0x10) {
    if (r(ctx, A0) > 30) {
        GAME_TAIL_CALL(80386CF8);
    }
    GAME_TAIL_CALL(80386CBC);
}

GAME_FUNC(hack_far, 80386CBC, 0x24) {
    if (!valid_item_id(r(ctx, A0))) {
        GAME_TAIL_CALL(80386CF8);
    }
    GAME_TAIL_CALL(80386CE0);
}

GAME_FUNC(hack_far, 80386CE0, 0x18) {
    set(ctx, V0, u8(rdram, hook_word(rdram, 21) + kItemRecordSize * r(ctx, A0) + kItemResult));
}

GAME_FUNC(hack_far, 80386CF8, 0x18) { set(ctx, V0, uint32_t(-1)); }

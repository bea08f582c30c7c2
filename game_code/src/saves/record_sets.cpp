// Front-end overlay (ovl_a), save records of the pre-match screens: record
// sets A and B (sections 7 and 8), the eight set records in their packed
// 108-byte form with the usage code and member lookup, and the list blocks
// of section 4 with their 25-byte packed list items.
//
// A record set holds a header byte (pair mode, two small values), a
// selection byte, a packed variant record, entry-slot triples (two entry
// indexes and three 2-bit values each) and a list part of pair records. A
// header byte of 0 means "no header": the unpackers then leave the four
// globals it carries alone.
#include "game_code/game_functions.h"
#include "save_access.hpp"

using namespace game_code::saves;

GAME_DECL(800F6220);
GAME_DECL(800F6334);
GAME_DECL(800F64B8);
GAME_DECL(800F6608);
GAME_DECL(800F7648);
GAME_DECL(800F76E4);
GAME_DECL(800F78F4);
GAME_DECL(800F8FC8);
GAME_DECL(800F9134);

namespace {

constexpr uint32_t kModeValue = 0x800A4059; // 3 bits in the header
constexpr uint32_t kSelection = 0x800A4AB0; // word; -1 is stored as 0
constexpr uint16_t kPairMode = 0x20;
constexpr uint16_t kSingleMode = 0x10;

// ---- record sets ------------------------------------------------------------------

struct RecordSet {
    uint32_t offset;   // in the image
    uint32_t length;
    uint32_t triples;
    uint32_t list_at;  // list part, from the set's first byte
    bool matrix;       // pair records of 12 members (else 16 records in list form)
    uint32_t section;
};
constexpr RecordSet kSetA{0x79A0, 306, 12, 42, true, 7};
constexpr RecordSet kSetB{0x7AE0, 134, 16, 54, false, 8};

uint32_t set_start(const uint8_t* rdram, const RecordSet& set) { return image(rdram) + set.offset; }

bool pair_mode(const uint8_t* rdram) { return (u16(rdram, kGameState) & kPairMode) != 0; }

uint32_t unpack_variant(uint8_t* rdram, zarnet_context* ctx, uint32_t packed, uint32_t record) {
    args(ctx, packed, record);
    GAME_CALL(800F76E4);
    return U32(ctx->r2);
}

// Header byte and selection byte into the game state; false (nothing
// changed) for an absent header.
bool unpack_header(uint8_t* rdram, const RecordSet& set) {
    const uint32_t at = set_start(rdram, set);
    const uint8_t h = u8(rdram, at);
    if (h == 0) return false;
    const uint16_t state = u16(rdram, kGameState) & 0xF80F;
    put16(rdram, kGameState, uint16_t(state | ((h & 1) != 0 ? kPairMode : kSingleMode)));
    put8(rdram, kModeValue, uint8_t((h >> 1) & 7));
    put16(rdram, kEntryCount, uint16_t((h >> 4) + 1));
    put32(rdram, kSelection, uint32_t(u8(rdram, at + 1)) - 1);
    return true;
}

// The set's variant record into the current one; pair mode needs variant 2
// and single mode cannot keep it, so those come from variant slots 2 and 0.
void unpack_set_variant(uint8_t* rdram, zarnet_context* ctx, const RecordSet& set) {
    unpack_variant(rdram, ctx, set_start(rdram, set) + 2, kCurrentVariant);
    const uint16_t state = u16(rdram, kGameState);
    const uint8_t variant = u8(rdram, kCurrentVariant);
    if ((state & kPairMode) != 0 && variant != 2) {
        unpack_variant(rdram, ctx, image(rdram) + kVariantSlots + 8, kCurrentVariant);
        put8(rdram, kCurrentVariant, 2);
    } else if ((state & kSingleMode) != 0 && variant == 2) {
        unpack_variant(rdram, ctx, image(rdram) + kVariantSlots, kCurrentVariant);
        put8(rdram, kCurrentVariant, 0);
    }
}

// Triple k names entry slot k, or slots 2k and 2k + 1 in pair mode.
struct SlotPair {
    uint32_t first, second;
};
SlotPair slots_of(const uint8_t* rdram, uint32_t k) {
    if (pair_mode(rdram)) {
        const uint32_t first = kEntrySlots + 2 * kEntrySlotSize * k;
        return {first, first + kEntrySlotSize};
    }
    const uint32_t slot = kEntrySlots + kEntrySlotSize * k;
    return {slot, slot};
}

void unpack_slots(uint8_t* rdram, zarnet_context* ctx, const RecordSet& set) {
    const uint32_t triples = set_start(rdram, set) + 6;
    for (uint32_t k = 0; k < set.triples; ++k) {
        const uint32_t t = triples + 3 * k;
        const SlotPair s = slots_of(rdram, k);
        const uint8_t bits = u8(rdram, t + 2);
        put16(rdram, s.first, uint16_t(entry_id(rdram, ctx, u8(rdram, t))));
        put8(rdram, s.first + 2, bits & 3);
        put16(rdram, s.second, uint16_t(entry_id(rdram, ctx, u8(rdram, t + 1))));
        put8(rdram, s.second + 2, (bits >> 2) & 3);
        put8(rdram, s.first + 3, (bits >> 4) & 3);
    }
}

void pack_slots(uint8_t* rdram, zarnet_context* ctx, const RecordSet& set) {
    const uint32_t triples = set_start(rdram, set) + 6;
    for (uint32_t k = 0; k < set.triples; ++k) {
        const uint32_t t = triples + 3 * k;
        const SlotPair s = slots_of(rdram, k);
        put8(rdram, t, uint8_t(entry_index(rdram, ctx, uint32_t(int32_t(s16(rdram, s.first))))));
        put8(rdram, t + 1, uint8_t(entry_index(rdram, ctx, uint32_t(int32_t(s16(rdram, s.second))))));
        put8(rdram, t + 2,
             uint8_t((u8(rdram, s.first + 2) & 3) | (u8(rdram, s.second + 2) & 3) << 2 |
                     (u8(rdram, s.first + 3) & 3) << 4));
    }
}

void unpack_list_part(uint8_t* rdram, zarnet_context* ctx, const RecordSet& set) {
    args(ctx, set_start(rdram, set) + set.list_at, set.matrix ? 12 : 16);
    if (set.matrix) {
        GAME_CALL(800F6608);
    } else {
        GAME_CALL(800F6334);
    }
}

void pack_list_part(uint8_t* rdram, zarnet_context* ctx, const RecordSet& set) {
    args(ctx, set_start(rdram, set) + set.list_at, set.matrix ? 12 : 16);
    if (set.matrix) {
        GAME_CALL(800F64B8);
    } else {
        GAME_CALL(800F6220);
    }
}

void pack_set_variant(uint8_t* rdram, zarnet_context* ctx, const RecordSet& set) {
    const uint32_t variant = pair_mode(rdram) ? 2 : u8(rdram, kCurrentVariant);
    args(ctx, set_start(rdram, set) + 2, kCurrentVariant, variant);
    GAME_CALL(800F7648);
}

void unpack_set(uint8_t* rdram, zarnet_context* ctx, const RecordSet& set) {
    unpack_header(rdram, set);
    if (set.matrix) unpack_set_variant(rdram, ctx, set);
    unpack_slots(rdram, ctx, set);
    unpack_list_part(rdram, ctx, set);
    if (!set.matrix) unpack_set_variant(rdram, ctx, set);
}

void pack_set(uint8_t* rdram, zarnet_context* ctx, const RecordSet& set) {
    const uint32_t at = set_start(rdram, set);
    clear_bytes(rdram, ctx, at, set.length);
    const uint32_t header = (pair_mode(rdram) ? 1u : 0u) | (u8(rdram, kModeValue) & 7u) << 1 |
                            ((uint32_t(u16(rdram, kEntryCount)) * 16 - 16) & 0xF0);
    put8(rdram, at, uint8_t(header));
    put8(rdram, at + 1, uint8_t(u32(rdram, kSelection) + 1));
    if (set.matrix) {
        pack_set_variant(rdram, ctx, set);
        pack_slots(rdram, ctx, set);
        pack_list_part(rdram, ctx, set);
    } else {
        pack_slots(rdram, ctx, set);
        pack_list_part(rdram, ctx, set);
        pack_set_variant(rdram, ctx, set);
    }
    write_section(rdram, ctx, set.section);
}

void clear_set(uint8_t* rdram, zarnet_context* ctx, const RecordSet& set) {
    clear_bytes(rdram, ctx, set_start(rdram, set), set.length);
    write_section(rdram, ctx, set.section);
}

// ---- set records ------------------------------------------------------------------

constexpr uint32_t kSetRecords = 8;
constexpr uint32_t kSetRecordSize = 148;
constexpr uint32_t kPackedSetSize = 108;
constexpr uint32_t kMembers = 6;
constexpr uint32_t kMemberSize = 20;
constexpr uint32_t kPackedMemberSize = 15;
constexpr uint32_t kMemberWidths = 0x801089AC; // widths of member bytes 2, 4, 3, 5, 6
constexpr uint32_t kMemberFields[] = {2, 4, 3, 5, 6};

constexpr uint32_t kListBlocks = 0x7390;
constexpr uint32_t kListBlockSize = 274;
constexpr uint16_t kUnusedBlock = 0x8000;

// The usage code of set record e from the image: selected by record set B,
// then A, then referenced by an item of a list block in use.
uint32_t usage_code(const uint8_t* rdram, int32_t e) {
    const uint32_t base = image(rdram);
    if (u8(rdram, base + kSetB.offset) != 0 && int32_t(u8(rdram, base + kSetB.offset + 1)) - 1 == e) return 2;
    if (u8(rdram, base + kSetA.offset) != 0 && int32_t(u8(rdram, base + kSetA.offset + 1)) - 1 == e) return 4;
    for (uint32_t b = 0; b < 3; ++b) {
        const uint32_t block = base + kListBlocks + kListBlockSize * b;
        if (u16(rdram, block) == kUnusedBlock) continue;
        for (uint32_t j = 0; j < 10; ++j) {
            const uint32_t item = block + 20 + 25 * j;
            if (u8(rdram, item) == 255 && u8(rdram, item + 1) == 0 && int32_t(u8(rdram, item + 2)) == e) {
                return 128 + 16 * b + j;
            }
        }
    }
    return 0;
}

void pack_set_record(uint8_t* rdram, zarnet_context* ctx, uint32_t s, uint32_t p) {
    pack_text(rdram, ctx, p + 90, s + 120, 16);
    put8(rdram, p + 102, uint8_t((u8(rdram, s + 141) != 0 ? 0x80 : 0) | (u16(rdram, s + 144) & 0x7F)));
    put8(rdram, p + 103, u8(rdram, s + 142));
    for (uint32_t i = 0; i < 3; ++i) put8(rdram, p + 104 + i, u8(rdram, s + 137 + i));
    for (uint32_t m = 0; m < kMembers; ++m) {
        const uint32_t q = s + kMemberSize * m, out = p + kPackedMemberSize * m;
        pack_text(rdram, ctx, out, q + 7, 12);
        const uint16_t value = u16(rdram, q);
        put8(rdram, out + 13, uint8_t(value));
        put8(rdram, out + 14, uint8_t(value >> 8));
        with_position(rdram, ctx, [&](uint32_t position) {
            for (uint32_t f = 0; f < 5; ++f) {
                put_bits(rdram, ctx, u8(rdram, q + kMemberFields[f]), u8(rdram, kMemberWidths + f), out + 9, position);
            }
        });
    }
}

void unpack_set_record(uint8_t* rdram, zarnet_context* ctx, uint32_t d, uint32_t p, uint32_t r, bool usage) {
    unpack_text(rdram, ctx, d + 120, p + 90, 16);
    const uint8_t flags = u8(rdram, p + 102);
    put16(rdram, d + 144, flags & 0x7F);
    put8(rdram, d + 141, flags >> 7);
    put8(rdram, d + 142, u8(rdram, p + 103));
    uint32_t code = 0;
    if (usage) {
        args(ctx, r);
        GAME_CALL(800F78F4);
        code = U32(ctx->r2);
    }
    put16(rdram, d + 146, uint16_t(code));
    for (uint32_t i = 0; i < 3; ++i) put8(rdram, d + 137 + i, u8(rdram, p + 104 + i));
    for (uint32_t m = 0; m < kMembers; ++m) {
        const uint32_t q = d + kMemberSize * m, in = p + kPackedMemberSize * m;
        unpack_text(rdram, ctx, q + 7, in, 12);
        put16(rdram, q, uint16_t(u8(rdram, in + 14) << 8 | u8(rdram, in + 13)));
        with_position(rdram, ctx, [&](uint32_t position) {
            for (uint32_t f = 0; f < 5; ++f) {
                put8(rdram, q + kMemberFields[f], uint8_t(get_bits(rdram, ctx, u8(rdram, kMemberWidths + f), in + 9,
                                                                   position)));
            }
        });
    }
}

// ---- list blocks ------------------------------------------------------------------

constexpr uint32_t kListItemsPerBlock = 10;
constexpr uint32_t kPackedItemSize = 25;
constexpr uint32_t kHeaderSize = 34;
constexpr uint32_t kGroupWidths = 0x80108980; // kind, (entry, byte) x 4, bytes 52-55, value
constexpr uint8_t kReference = 255;

uint32_t list_block(const uint8_t* rdram, uint32_t b) { return image(rdram) + kListBlocks + kListBlockSize * b; }
uint32_t list_item(uint32_t j) { return kListItems + kListItemSize * j; }

// The value at 56-57 is an entry id for kind 2 unless byte 55 is 5.
bool value_is_entry(uint8_t kind, uint8_t byte55) { return kind == 2 && byte55 != 5; }

// Variant number stored for an item: by kind, else its own.
uint32_t item_variant(const uint8_t* rdram, uint32_t item) {
    switch (u8(rdram, item + 30)) {
    case 2: return 3;
    case 1: return 2;
    case 3: return 0;
    default: return u8(rdram, item + 31);
    }
}

void pack_item(uint8_t* rdram, zarnet_context* ctx, uint32_t item, uint32_t out) {
    if (u8(rdram, item) == kReference) {
        put8(rdram, out, kReference);
        put8(rdram, out + 1, 0);
        put8(rdram, out + 2, u8(rdram, item + 1));
    } else {
        pack_text(rdram, ctx, out, item, 16);
    }
    args(ctx, out + 21, item + 31, item_variant(rdram, item));
    GAME_CALL(800F7648);
    args(ctx, out + 12, item);
    GAME_CALL(800F9134);
}

void unpack_item(uint8_t* rdram, zarnet_context* ctx, uint32_t item, uint32_t in) {
    if (u8(rdram, in) == kReference && u8(rdram, in + 1) == 0) {
        put8(rdram, item, kReference);
        put8(rdram, item + 1, u8(rdram, in + 2));
    } else {
        unpack_text(rdram, ctx, item, in, 16);
    }
    unpack_variant(rdram, ctx, in + 21, item + 31);
    args(ctx, in + 12, item);
    GAME_CALL(800F8FC8);
}

} // namespace

// ---- record sets A and B ---------------------------------------------------------------

// Header and selection of set A; v0 = -1 when the set has a header, else 0
// with nothing changed.
GAME_FUNC(ovl_a, 800F826C, 0x90) { ctx->r2 = unpack_header(rdram, kSetA) ? -1 : 0; }

// Set A's variant record into the current one, fixed up for the game
// state's pair mode. v0 = 0.
GAME_FUNC(ovl_a, 800F82FC, 0x12C) {
    unpack_set_variant(rdram, ctx, kSetA);
    ctx->r2 = 0;
}

// All of set A into the game state, the entry slots and the pair records.
GAME_FUNC(ovl_a, 800F8428, 0x184) {
    unpack_set(rdram, ctx, kSetA);
    ctx->r2 = 0;
}

// Packs set A and writes section 7. v0 = 0.
GAME_FUNC(ovl_a, 800F85AC, 0x25C) {
    pack_set(rdram, ctx, kSetA);
    ctx->r2 = 0;
}

// Clears set A and writes section 7. v0 = 0.
GAME_FUNC(ovl_a, 800F8808, 0x74) {
    clear_set(rdram, ctx, kSetA);
    ctx->r2 = 0;
}

GAME_FUNC(ovl_a, 800F887C, 0x90) { ctx->r2 = unpack_header(rdram, kSetB) ? -1 : 0; }

GAME_FUNC(ovl_a, 800F890C, 0x12C) {
    unpack_set_variant(rdram, ctx, kSetB);
    ctx->r2 = 0;
}

GAME_FUNC(ovl_a, 800F8A38, 0x188) {
    unpack_set(rdram, ctx, kSetB);
    ctx->r2 = 0;
}

GAME_FUNC(ovl_a, 800F8BC0, 0x25C) {
    pack_set(rdram, ctx, kSetB);
    ctx->r2 = 0;
}

GAME_FUNC(ovl_a, 800F8E1C, 0x74) {
    clear_set(rdram, ctx, kSetB);
    ctx->r2 = 0;
}

// ---- set records ---------------------------------------------------------------------

// Usage code of set record a0 (0..7).
GAME_FUNC(ovl_a, 800F78F4, 0xDC) { ctx->r2 = S32(usage_code(rdram, int32_t(U32(ctx->r4)))); }

// Member record of set record a0 for selector a1 (the record's own member
// selector when negative): 0 and 1 give member 0, 7 and up member 5.
GAME_FUNC(ovl_a, 800F79D0, 0x44) {
    const uint32_t record = U32(ctx->r4);
    int32_t selector = int32_t(U32(ctx->r5));
    if (selector < 0) selector = u16(rdram, record + 144);
    if (selector > 6) selector = 6;
    ctx->r2 = S32(record + (selector == 0 ? 0 : kMemberSize * uint32_t(selector - 1)));
}

// Eight packed set records at a1 into the set records at a0, with their
// usage codes when a2 is nonzero.
GAME_FUNC(ovl_a, 800F7D80, 0x1D4) {
    const uint32_t to = U32(ctx->r4), from = U32(ctx->r5);
    const bool usage = U32(ctx->r6) != 0;
    clear_bytes(rdram, ctx, to, kSetRecords * kSetRecordSize);
    for (uint32_t r = 0; r < kSetRecords; ++r) {
        unpack_set_record(rdram, ctx, to + kSetRecordSize * r, from + kPackedSetSize * r, r, usage);
    }
}

// Eight set records at a0 into their packed form at a1.
GAME_FUNC(ovl_a, 800F7F54, 0x1BC) {
    const uint32_t from = U32(ctx->r4), to = U32(ctx->r5);
    clear_bytes(rdram, ctx, to, kSetRecords * kPackedSetSize);
    for (uint32_t r = 0; r < kSetRecords; ++r) {
        pack_set_record(rdram, ctx, from + kSetRecordSize * r, to + kPackedSetSize * r);
    }
}

// ---- list blocks and list items -------------------------------------------------------

// The bit group of list item a1 at the 9 bytes a0 (cleared first).
GAME_FUNC(ovl_a, 800F9134, 0x178) {
    const uint32_t out = U32(ctx->r4), item = U32(ctx->r5);
    for (uint32_t i = 0; i < 9; ++i) put8(rdram, out + i, 0);
    with_position(rdram, ctx, [&](uint32_t position) {
        uint32_t w = kGroupWidths;
        auto put = [&](uint32_t value) { put_bits(rdram, ctx, value, u8(rdram, w++), out, position); };
        const uint8_t kind = u8(rdram, item + 30);
        put(kind);
        for (uint32_t k = 0; k < 4; ++k) {
            put(entry_index(rdram, ctx, uint32_t(int32_t(s16(rdram, item + 18 + 2 * k)))));
            put(u8(rdram, item + 26 + k));
        }
        for (uint32_t b = 52; b <= 55; ++b) put(u8(rdram, b + item));
        uint32_t value = u16(rdram, item + 56);
        if (value_is_entry(kind, u8(rdram, item + 55))) value = entry_index(rdram, ctx, value);
        put(value);
    });
}

// The 9-byte bit group at a0 into list item a1; other bytes stay.
GAME_FUNC(ovl_a, 800F8FC8, 0x16C) {
    const uint32_t in = U32(ctx->r4), item = U32(ctx->r5);
    with_position(rdram, ctx, [&](uint32_t position) {
        uint32_t w = kGroupWidths;
        auto get = [&]() { return get_bits(rdram, ctx, u8(rdram, w++), in, position); };
        const uint8_t kind = uint8_t(get());
        put8(rdram, item + 30, kind);
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t index = get();
            put16(rdram, item + 18 + 2 * k, uint16_t(entry_id(rdram, ctx, index)));
            put8(rdram, item + 26 + k, uint8_t(get()));
        }
        for (uint32_t b = 52; b <= 55; ++b) put8(rdram, item + b, uint8_t(get()));
        uint32_t value = get();
        if (value_is_entry(kind, u8(rdram, item + 55))) value = entry_id(rdram, ctx, value);
        put16(rdram, item + 56, uint16_t(value));
    });
}

// Header a1 and the ten list items into list block a0, then section 4
// written. v0 = 0.
GAME_FUNC(ovl_a, 800F92AC, 0x24C) {
    const uint32_t block = list_block(rdram, U32(ctx->r4)), header = U32(ctx->r5);
    clear_bytes(rdram, ctx, block, kListBlockSize);
    pack_text(rdram, ctx, block + 2, header, 24);
    const uint16_t count = u16(rdram, header + 28);
    put8(rdram, block + 270, uint8_t(count));
    put8(rdram, block + 271, uint8_t(count >> 8));
    put8(rdram, block + 272, u8(rdram, header + 30));
    put16(rdram, block, uint16_t(u8(rdram, header + 31) << 12 | (u16(rdram, header + 26) & 0xFFF)));
    for (uint32_t j = 0; j < kListItemsPerBlock; ++j) {
        pack_item(rdram, ctx, list_item(j), block + 20 + kPackedItemSize * j);
    }
    write_section(rdram, ctx, 4);
    ctx->r2 = 0;
}

// The name of list block a0 into the 26 bytes at a1.
GAME_FUNC(ovl_a, 800F94F8, 0x6C) {
    const uint32_t block = list_block(rdram, U32(ctx->r4)), to = U32(ctx->r5);
    clear_bytes(rdram, ctx, to, 26);
    unpack_text(rdram, ctx, to, block + 2, 24);
}

// List block a0 into header a1 and the ten list items, both cleared first.
GAME_FUNC(ovl_a, 800F9564, 0x1BC) {
    const uint32_t block = list_block(rdram, U32(ctx->r4)), header = U32(ctx->r5);
    clear_bytes(rdram, ctx, header, kHeaderSize);
    clear_bytes(rdram, ctx, kListItems, kListItemsPerBlock * kListItemSize);
    unpack_text(rdram, ctx, header, block + 2, 24);
    put16(rdram, header + 28, uint16_t(u8(rdram, block + 271) << 8 | u8(rdram, block + 270)));
    put8(rdram, header + 30, u8(rdram, block + 272));
    const uint16_t word = u16(rdram, block);
    put16(rdram, header + 26, word & 0xFFF);
    put8(rdram, header + 31, uint8_t(word >> 12));
    for (uint32_t j = 0; j < kListItemsPerBlock; ++j) {
        unpack_item(rdram, ctx, list_item(j), block + 20 + kPackedItemSize * j);
    }
}

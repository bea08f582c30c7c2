// Front-end overlay (ovl_a), save defaults and the entry slots of section 0:
// the defaults of every section, the slot-by-slot repair of section 0, the
// 7-byte packed entry record, one entry packed and written, every entry
// unpacked; default octet records and variant-record fetches; the
// availability test with the port's unlock option.
//
// Section 0 holds, for entry index k = 1..114, a 215-byte slot at
// 215 (k - 1): the packed entry record, four 51-byte sub-records (the
// entry's 62-byte secondary records: two texts packed, 21 bytes copied, one
// byte that overwrites the second text's last packed byte), and a check word
// over the first 211 bytes. Entries 99..114 also have a 184-byte extended
// slot at 0x5FBE + 184 (k - 99): bytes 12..191 of the entry record and a
// check word over them.
#include "game_code/game_functions.h"
#include "game_code/ovl_a_frames.hpp"
#include "save_access.hpp"

using namespace game_code::saves;
namespace pack_frame = game_code::ovl_a_frames::entry_pack;

extern "C" void gorm64vx_unlock_all_wrestlers(uint8_t* rdram, zarnet_context* ctx);

GAME_DECL(8000A534); // copies string a1 of the string table to a0
GAME_DECL(8000A564); // rebuilds the 17 list groups
GAME_DECL(8000A8EC); // loads the string table
GAME_DECL(8000A940); // releases the string table
GAME_DECL(8000AC4C); // a0 index, a1 k: secondary record k
GAME_DECL(8000AD80); // a0 index: the 192-byte entry record
GAME_DECL(8000ADEC); // a0 id: the 192-byte entry record
GAME_DECL(8003C350); // the fan edition's end of the entry-record packer
GAME_DECL(8003C380); // the fan edition's end of the entry-record unpacker
GAME_DECL(800F40F0);
GAME_DECL(800F4210);
GAME_DECL(800F44E8);
GAME_DECL(800F4520);
GAME_DECL(800F461C);
GAME_DECL(800F5000);
GAME_DECL(800F6B00);
GAME_DECL(800F6CBC);
GAME_DECL(800F6F04);
GAME_DECL(800F7648);
GAME_DECL(800F76E4);
GAME_DECL(800F8E90);

namespace {

constexpr uint32_t kEntries = 114;
constexpr uint32_t kFirstExtended = 99;
constexpr uint32_t kExtendedSlots = 0x5FBE;
constexpr uint32_t kSection0Tail = 0x6B20; // the end of the extended slots and section 0's check word

// Overlay data (cartridge).
constexpr uint32_t kEntryFieldWidths = 0x801089B4;
constexpr uint32_t kBuiltInVariants = 0x80108A5C;
constexpr uint32_t kBuiltInVariantCount = 23;
constexpr uint32_t kVariantSize = 20;
constexpr uint32_t kDefaultOptions = 0x80108C28;
constexpr uint32_t kDefaultOctet = 0x80108C34;
constexpr uint32_t kShortTextStrings = 0x80108C3C;
constexpr uint32_t kTextPairStrings = 0x80108C48;

constexpr uint32_t kWorkBlockSize = 0x210;
constexpr uint32_t kTextSize = 33;
constexpr uint32_t kShortTextSize = 17;
constexpr uint32_t kGroupSize = 56;
constexpr uint32_t kGroups = 17;
constexpr uint32_t kGroupField = 23;

// The first 12 bytes of an entry record in packed order: offset, halfword.
struct EntryField {
    uint32_t offset;
    bool halfword;
};
constexpr EntryField kEntryFields[] = {{0, true}, {2, true}, {4, false}, {5, false}, {10, false},
                                       {11, false}, {6, false}, {7, false}, {8, false}, {9, false}};

uint32_t entry_record(uint8_t* rdram, zarnet_context* ctx, uint32_t index) {
    args(ctx, index);
    GAME_CALL(8000AD80);
    return U32(ctx->r2);
}

void store_check_word(uint8_t* rdram, zarnet_context* ctx, uint32_t at, uint32_t length) {
    args(ctx, at + length, at, length);
    GAME_CALL(800F5000);
}

// Slot of entry `index` from the entry-record services, sealed.
void build_slot(uint8_t* rdram, zarnet_context* ctx, uint32_t slot, uint32_t index) {
    pack_sub_records(rdram, ctx, slot, index);
    const uint32_t record = entry_record(rdram, ctx, index);
    args(ctx, slot, record);
    GAME_CALL(800F4210);
    store_check_word(rdram, ctx, slot, kSlotChecked);
}

// Bytes 12..191 of the entry record, sealed.
void fill_extended(uint8_t* rdram, zarnet_context* ctx, uint32_t ext, uint32_t record) {
    copy_bytes(rdram, ctx, record + 12, ext, 161);
    copy_bytes(rdram, ctx, record + 173, ext + 161, 19);
    store_check_word(rdram, ctx, ext, kExtendedChecked);
}

uint32_t slot_of(const uint8_t* rdram, uint32_t index) { return image(rdram) + kSlotSize * (index - 1); }
uint32_t extended_of(const uint8_t* rdram, uint32_t index) {
    return image(rdram) + kExtendedSlots + kExtendedSize * (index - kFirstExtended);
}

void pack_variant(uint8_t* rdram, zarnet_context* ctx, uint32_t to, uint32_t from, uint32_t variant) {
    args(ctx, to, from, variant);
    GAME_CALL(800F7648);
}

uint32_t built_in_variant(uint32_t n) { return kBuiltInVariants + kVariantSize * n; }

void settings_defaults(uint8_t* rdram, zarnet_context* ctx, uint32_t work) {
    const uint32_t base = image(rdram);
    GAME_CALL(8000A8EC);
    put8(rdram, base + kModeCopy, 0);
    for (uint32_t i = 0; i < kAvailabilityBytes; ++i) put8(rdram, base + kAvailabilityCopy + i, 0);
    put8(rdram, base + kOptionValue, 60);
    put8(rdram, base + kOptionValue + 1, 100);
    for (uint32_t k = 0; k < 4; ++k) pack_variant(rdram, ctx, base + kVariantSlots + 4 * k, built_in_variant(k), k);
    copy_bytes(rdram, ctx, kDefaultOptions, kOptionBytes, 10);
    pack_options(rdram);
    for (uint32_t k = 0; k < 4; ++k) {
        args(ctx, k);
        GAME_CALL(800F461C);
        args(ctx, kOctetRecords + kOctetRecordSize * k, k);
        GAME_CALL(800F8E90);
    }
    clear_bytes(rdram, ctx, kShortTexts, 5 * kShortTextSize);
    for (uint32_t i = 0; i < 5; ++i) {
        args(ctx, kShortTexts + kShortTextSize * i, u16(rdram, kShortTextStrings + 2 * i));
        GAME_CALL(8000A534);
    }
    GAME_CALL(800F6B00);
    clear_bytes(rdram, ctx, work, kWorkBlockSize);
    for (uint32_t g = 0; g < 8; ++g) {
        for (uint32_t h = 0; h < 2; ++h) {
            args(ctx, work + kTextSize * (2 * g + h), u16(rdram, kTextPairStrings + 2 * g) + h);
            GAME_CALL(8000A534);
        }
    }
    args(ctx, work);
    GAME_CALL(800F6CBC);
    GAME_CALL(8000A564);
    GAME_CALL(800F6F04);
    GAME_CALL(8000A940);
}

// Clears [first, end) of the image.
void clear_image(uint8_t* rdram, zarnet_context* ctx, uint32_t first, uint32_t end) {
    clear_bytes(rdram, ctx, image(rdram) + first, end - first);
}

} // namespace

namespace game_code::saves {

namespace {

constexpr uint32_t kSubRecords = 4;
constexpr uint32_t kSubRecordSize = 51;

uint32_t secondary_record(uint8_t* rdram, zarnet_context* ctx, uint32_t index, uint32_t k) {
    args(ctx, index, k);
    GAME_CALL(8000AC4C);
    return U32(ctx->r2);
}

} // namespace

void pack_sub_record(uint8_t* rdram, zarnet_context* ctx, uint32_t sub, uint32_t secondary) {
    pack_text(rdram, ctx, sub + 21, secondary, 24);
    pack_text(rdram, ctx, sub + 39, secondary + 25, 14);
    copy_bytes(rdram, ctx, secondary + 41, sub, 21);
    put8(rdram, sub + 50, u8(rdram, secondary + 40));
}

void unpack_sub_record(uint8_t* rdram, zarnet_context* ctx, uint32_t sub, uint32_t secondary) {
    unpack_text(rdram, ctx, secondary, sub + 21, 24);
    unpack_text(rdram, ctx, secondary + 25, sub + 39, 14);
    copy_bytes(rdram, ctx, sub, secondary + 41, 21);
    put8(rdram, secondary + 40, u8(rdram, sub + 50));
}

void pack_sub_records(uint8_t* rdram, zarnet_context* ctx, uint32_t slot, uint32_t index) {
    for (uint32_t k = 0; k < kSubRecords; ++k) {
        pack_sub_record(rdram, ctx, slot + 7 + kSubRecordSize * k, secondary_record(rdram, ctx, index, k));
    }
}

void unpack_sub_records(uint8_t* rdram, zarnet_context* ctx, uint32_t slot, uint32_t index) {
    for (uint32_t k = 0; k < kSubRecords; ++k) {
        unpack_sub_record(rdram, ctx, slot + 7 + kSubRecordSize * k, secondary_record(rdram, ctx, index, k));
    }
}

void pack_list_groups(uint8_t* rdram, zarnet_context* ctx) {
    clear_image(rdram, ctx, kGroupFields, kGroupFieldsEnd);
    for (uint32_t g = 0; g < kGroups; ++g) {
        const uint32_t group = kListGroups + kGroupSize * g;
        const uint32_t field = image(rdram) + kGroupFields + kGroupField * g;
        pack_text(rdram, ctx, field, group + 34, 20);
        for (uint32_t j = 0; j < 8; ++j) put8(rdram, field + 15 + j, uint8_t(u16(rdram, group + 4 * j + 2)));
    }
}

} // namespace game_code::saves

// ---- the packed entry record ----------------------------------------------------------

// Packs the first 12 bytes of entry record a1 into the 7 bytes at a0; the
// fan edition's routine adds one bit and ends it through func_800F432C.
GAME_FUNC(ovl_a, 800F4210, 0x11C) {
    const uint32_t out = U32(ctx->r4), record = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, pack_frame::kSize);
    put32(rdram, frame + pack_frame::kS0, U32(ctx->r16));
    put32(rdram, frame + pack_frame::kS1, U32(ctx->r17));
    put32(rdram, frame + pack_frame::kRa, U32(ctx->r31));
    for (uint32_t i = 0; i < 7; ++i) put8(rdram, out + i, 0);
    put32(rdram, frame + pack_frame::kPosition, 0);
    for (uint32_t k = 0; k < 10; ++k) {
        const EntryField& f = kEntryFields[k];
        const uint32_t value = f.halfword ? u16(rdram, record + f.offset) : u8(rdram, record + f.offset);
        put_bits(rdram, ctx, value, u8(rdram, kEntryFieldWidths + k), out, frame + pack_frame::kPosition);
    }
    ctx->r16 = S32(out);
    ctx->r17 = S32(record);
    GAME_TAIL_CALL(8003C350);
}

// The packer's epilogue: s0 back, frame released.
GAME_FUNC(ovl_a, 800F432C, 0xC) {
    ctx->r16 = S32(u32(rdram, sp(ctx) + pack_frame::kS0));
    pop_frame(ctx, pack_frame::kSize);
}

// Unpacks the 7 bytes at a0 into the first 12 bytes of entry record a1; the
// fan edition's routine adds one bit and ends it through func_800F4204.
GAME_FUNC(ovl_a, 800F40F0, 0x114) {
    const uint32_t in = U32(ctx->r4), record = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, pack_frame::kSize);
    put32(rdram, frame + pack_frame::kS0, U32(ctx->r16));
    put32(rdram, frame + pack_frame::kS1, U32(ctx->r17));
    put32(rdram, frame + pack_frame::kRa, U32(ctx->r31));
    put32(rdram, frame + pack_frame::kPosition, 0);
    for (uint32_t k = 0; k < 10; ++k) {
        const EntryField& f = kEntryFields[k];
        const uint32_t width = u8(rdram, kEntryFieldWidths + k);
        const uint32_t value = get_bits(rdram, ctx, width, in, frame + pack_frame::kPosition);
        if (f.halfword) {
            put16(rdram, record + f.offset, uint16_t(value));
        } else {
            put8(rdram, record + f.offset, uint8_t(value));
        }
    }
    ctx->r16 = S32(in);
    ctx->r17 = S32(record);
    GAME_TAIL_CALL(8003C380);
}

// The unpacker's epilogue: s0 back, frame released.
GAME_FUNC(ovl_a, 800F4204, 0xC) {
    ctx->r16 = S32(u32(rdram, sp(ctx) + pack_frame::kS0));
    pop_frame(ctx, pack_frame::kSize);
}

// ---- section defaults and the slot repair ---------------------------------------------

// Section 0 slot by slot: only slots whose own check word fails are built
// again from the entry records.
GAME_FUNC(ovl_a, 800F4338, 0x1B0) {
    for (uint32_t k = 1; k <= kEntries; ++k) {
        const uint32_t slot = slot_of(rdram, k);
        if (!sealed(rdram, slot, kSlotChecked)) build_slot(rdram, ctx, slot, k);
    }
    for (uint32_t k = kFirstExtended; k <= kEntries; ++k) {
        const uint32_t ext = extended_of(rdram, k);
        if (!sealed(rdram, ext, kExtendedChecked)) fill_extended(rdram, ctx, ext, entry_record(rdram, ctx, k));
    }
}

// Rebuilds section a0 (0..10) from its defaults; the caller refreshes the
// check words.
GAME_FUNC(ovl_a, 800F46F0, 0x808) {
    const uint32_t section = U32(ctx->r4);
    const uint32_t work = allocate_or_end(rdram, ctx, kWorkBlockSize, __func__);
    const uint32_t base = image(rdram);
    switch (section) {
    case 0:
        for (uint32_t k = 1; k <= kEntries; ++k) build_slot(rdram, ctx, slot_of(rdram, k), k);
        for (uint32_t k = kFirstExtended; k <= kEntries; ++k) {
            fill_extended(rdram, ctx, extended_of(rdram, k), entry_record(rdram, ctx, k));
        }
        break;
    case 1: settings_defaults(rdram, ctx, work); break;
    case 2:
        put8(rdram, work, 0);
        put8(rdram, work + 1, 0);
        clear_image(rdram, ctx, 0x6ED0, 0x7230);
        for (uint32_t r = 0; r < 8; ++r) {
            const uint32_t record = base + 0x6ED0 + 108 * r;
            pack_text(rdram, ctx, record + 90, work, 16);
            for (uint32_t s = 0; s < 6; ++s) pack_text(rdram, ctx, record + 15 * s, work, 12);
        }
        break;
    case 3: clear_image(rdram, ctx, 0x7240, 0x7380); break;
    case 4:
        put8(rdram, work, 0);
        put8(rdram, work + 1, 0);
        clear_image(rdram, ctx, 0x7390, 0x76C6);
        for (uint32_t r = 0; r < 3; ++r) {
            const uint32_t block = base + 0x7390 + 274 * r;
            put16(rdram, block, 0x8000);
            put8(rdram, block + 272, 0xFF);
            pack_text(rdram, ctx, block + 2, work, 12);
        }
        break;
    case 5:
        clear_image(rdram, ctx, 0x76D0, 0x7827);
        pack_variant(rdram, ctx, base + 0x77D3, built_in_variant(0), 0);
        break;
    case 6:
        clear_image(rdram, ctx, 0x7830, 0x7997);
        pack_variant(rdram, ctx, base + 0x7943, built_in_variant(2), 2);
        break;
    case 7:
        clear_image(rdram, ctx, 0x79A0, 0x7AD2);
        copy_bytes(rdram, ctx, built_in_variant(2), kCurrentVariant, kVariantSize);
        pack_variant(rdram, ctx, base + 0x79A2, kCurrentVariant, 2);
        break;
    case 8:
        clear_image(rdram, ctx, 0x7AE0, 0x7B66);
        pack_variant(rdram, ctx, base + 0x7AE2, built_in_variant(2), 2);
        break;
    case 9: clear_image(rdram, ctx, 0x7B70, 0x7D7F); break;
    case 10: clear_image(rdram, ctx, 0x7D90, 0x7DD0); break;
    default: break;
    }
    release(rdram, ctx, work);
}

// The default octet record at a0: the 8 default values, then the byte 10.
GAME_FUNC(ovl_a, 800F44E8, 0x38) {
    const uint32_t to = U32(ctx->r4);
    for (uint32_t i = 0; i < 8; ++i) put8(rdram, to + i, u8(rdram, kDefaultOctet + i));
    put8(rdram, to + 8, 10);
}

// The same into octet record a0.
GAME_FUNC(ovl_a, 800F461C, 0x4C) {
    args(ctx, kOctetRecords + kOctetRecordSize * U32(ctx->r4));
    GAME_CALL(800F44E8);
}

// Variant record a0 into a1: built-in records below 23, else variant slot
// a0 - 23 of the settings block (its byte 0 then holds a0 - 23).
GAME_FUNC(ovl_a, 800F4520, 0x7C) {
    const int32_t n = int32_t(U32(ctx->r4));
    const uint32_t to = U32(ctx->r5);
    if (n < int32_t(kBuiltInVariantCount)) {
        copy_bytes(rdram, ctx, built_in_variant(uint32_t(n)), to, kVariantSize);
        return;
    }
    const uint32_t slot = uint32_t(n) - kBuiltInVariantCount;
    args(ctx, image(rdram) + kVariantSlots + 4 * slot, to);
    GAME_CALL(800F76E4);
    put8(rdram, to, uint8_t(slot));
}

// The same into the current variant record.
GAME_FUNC(ovl_a, 800F459C, 0x80) {
    args(ctx, U32(ctx->r4), kCurrentVariant);
    GAME_CALL(800F4520);
}

// The five short texts into the image (16 characters each).
GAME_FUNC(ovl_a, 800F6B00, 0x7C) {
    clear_image(rdram, ctx, kShortTextFields, kTextFields);
    for (uint32_t i = 0; i < 5; ++i) {
        pack_text(rdram, ctx, image(rdram) + kShortTextFields + 12 * i, kShortTexts + kShortTextSize * i, 16);
    }
}

// Sixteen 33-byte texts at a0 into the image (32 characters each).
GAME_FUNC(ovl_a, 800F6CBC, 0x64) {
    const uint32_t texts = U32(ctx->r4);
    for (uint32_t i = 0; i < 16; ++i) {
        pack_text(rdram, ctx, image(rdram) + kTextFields + 24 * i, texts + kTextSize * i, 32);
    }
}

// The list groups into the image, without the write.
GAME_FUNC(ovl_a, 800F6F04, 0x98) { pack_list_groups(rdram, ctx); }

// ---- availability ------------------------------------------------------------------------

// Number a0 is available: v0 = 1 for 0..20 while the port's unlock option is
// on, else the bit's weight in the availability table (0 above 68).
GAME_FUNC(ovl_a, 800F4668, 0x3C) {
    const uint32_t n = U32(ctx->r4);
    gorm64vx_unlock_all_wrestlers(rdram, ctx);
    if (U32(ctx->r2) != 0 && n < 21) {
        ctx->r2 = 1;
    } else if (n <= 68) {
        ctx->r2 = S32(u8(rdram, kAvailability + (n >> 3)) & (1u << (n & 7)));
    } else {
        ctx->r2 = 0;
    }
}

// Marks number a0 available; v0 = the bit's previous weight (0 above 68,
// nothing changed).
GAME_FUNC(ovl_a, 800F46A4, 0x4C) {
    const uint32_t n = U32(ctx->r4);
    if (n >= 69) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t at = kAvailability + (n >> 3);
    const uint8_t mask = uint8_t(1u << (n & 7));
    const uint8_t old = u8(rdram, at);
    put8(rdram, at, uint8_t(old | mask));
    ctx->r2 = S32(old & mask);
}

// ---- one entry, all entries ------------------------------------------------------------

// Packs entry id a0 into its slot (and extended slot), refreshes the check
// words and writes the aligned ranges around them and the end of section 0,
// each with polling paused. v0 = 0. An id without an index of 1..114 does
// nothing: the slot of a larger index would lie past section 0.
GAME_FUNC(ovl_a, 800F716C, 0x398) {
    const uint32_t id = U32(ctx->r4);
    args(ctx, id);
    GAME_CALL(8000A2B0);
    const uint32_t index = U32(ctx->r2);
    if (index == 0 || index > kEntries) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t base = image(rdram);
    const uint32_t slot = slot_of(rdram, index);
    pack_sub_records(rdram, ctx, slot, index);
    args(ctx, id);
    GAME_CALL(8000ADEC);
    const uint32_t record = U32(ctx->r2);
    args(ctx, slot, record);
    GAME_CALL(800F4210);
    store_check_word(rdram, ctx, slot, kSlotChecked);
    const bool extended = index >= kFirstExtended;
    if (extended) fill_extended(rdram, ctx, extended_of(rdram, index), record);
    for (uint32_t n = 0; n < kSramSections; ++n) {
        const SectionEntry e = section_entry(rdram, n);
        if (region_inside(e)) seal(rdram, base + e.offset, int32_t(e.checked));
    }
    const uint32_t slot_offset = slot - base;
    guarded_write(rdram, ctx, slot_offset & ~31u, ((slot_offset + 246) & ~31u) - (slot_offset & ~31u));
    if (extended) {
        const uint32_t ext_offset = extended_of(rdram, index) - base;
        guarded_write(rdram, ctx, ext_offset & ~31u, ((ext_offset + 215) & ~31u) - (ext_offset & ~31u));
    }
    guarded_write(rdram, ctx, kSection0Tail, 64);
    ctx->r2 = 0;
}

// Every entry's secondary records and entry record from its slots; the slot
// check words are not looked at.
GAME_FUNC(ovl_a, 800F7504, 0x144) {
    for (uint32_t index = 1; index <= kEntries; ++index) {
        const uint32_t slot = slot_of(rdram, index);
        unpack_sub_records(rdram, ctx, slot, index);
        const uint32_t record = entry_record(rdram, ctx, index);
        args(ctx, slot, record);
        GAME_CALL(800F40F0);
        if (index >= kFirstExtended) {
            const uint32_t ext = extended_of(rdram, index);
            copy_bytes(rdram, ctx, ext, record + 12, 161);
            copy_bytes(rdram, ctx, ext + 161, record + 173, 19);
        }
    }
}

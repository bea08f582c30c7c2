// Front-end overlay (ovl_a), the settings block and the small packed save
// records: pair records in list and matrix form, the settings block's
// repack and unpack (option word, mode byte, availability, octets, texts,
// list groups), variant records packed into 32 bits (variant slots of the
// settings block, the fan edition's set records), octets and the
// availability mask of the requirement table.
//
// A variant record is 20 bytes whose byte 0 (0..3) selects a field list of
// {offset, width} pairs (cartridge data); packed, it is the number in 2 bits
// and then each listed byte in its width. The lists are not trusted: a
// field past the record's 20 bytes keeps its place in the bits but is
// neither read nor written, and no bit lands past the 4-byte buffer.
#include "game_code/game_functions.h"
#include "game_code/ovl_a_frames.hpp"
#include "save_access.hpp"

using namespace game_code::saves;
namespace variant_frame = game_code::ovl_a_frames::variant_pack;
namespace fan_frame = game_code::ovl_a_frames::fan_variant;

GAME_DECL(8009FDD0); // trampoline: v1 = relocated table base - 423, then func_800F7C50
GAME_DECL(8009FDE4); // trampoline: v1 = relocated table base - 423, then func_800F7CF0
GAME_DECL(800F67F0);
GAME_DECL(800F6B00);
GAME_DECL(800F6C44);
GAME_DECL(800F6CBC);
GAME_DECL(800F6DD0);
GAME_DECL(800F7080);
GAME_DECL(800F7648);
GAME_DECL(800F76E4);
GAME_DECL(800F8F38);

namespace {

// Overlay data (cartridge).
constexpr uint32_t kPairTable = 0x80108ED4;       // signed byte per member
constexpr uint32_t kListWidths = 0x80108990;      // +6, +7, +0, +1, +2, +3, +4
constexpr uint32_t kMatrixWidths = 0x80108998;    // +0, +1, +2, +3, +4
constexpr uint32_t kFieldLists = 0x80108970;      // word per variant
constexpr uint32_t kRequirements = 0x80108C58;    // 23 entries of 4 bytes

constexpr uint32_t kVariantSize = 20;
constexpr uint32_t kPackedBits = 32;
constexpr uint32_t kSetRecordSize = 148;
constexpr uint32_t kTextSize = 33;
constexpr uint32_t kShortTextSize = 17;
constexpr uint32_t kGroupSize = 56;
constexpr uint32_t kGroups = 17;

// ---- pair records ---------------------------------------------------------------

int32_t pair_index(const uint8_t* rdram, int32_t a, int32_t b) {
    if (a == b) return -1;
    const int32_t low = a < b ? a : b, high = a < b ? b : a;
    return s8(rdram, kPairTable + uint32_t(low)) + high;
}

uint32_t pair_record(int32_t number) { return kPairRecords + 8 * uint32_t(number); }

// Offsets and widths of the list form, in stream order (the last a halfword).
constexpr uint32_t kListOffsets[] = {6, 7, 0, 1, 2, 3, 4};
constexpr uint32_t kMatrixOffsets[] = {0, 1, 2, 3, 4};

void pack_pair(uint8_t* rdram, zarnet_context* ctx, uint32_t record, uint32_t out, uint32_t position,
               const uint32_t* offsets, uint32_t fields, uint32_t widths) {
    put32(rdram, position, 0);
    for (uint32_t i = 0; i < fields; ++i) {
        const uint32_t value = offsets[i] == 4 ? u16(rdram, record + 4) : u8(rdram, record + offsets[i]);
        put_bits(rdram, ctx, value, u8(rdram, widths + i), out, position);
    }
}

void unpack_pair(uint8_t* rdram, zarnet_context* ctx, uint32_t record, uint32_t in, uint32_t position,
                 const uint32_t* offsets, uint32_t fields, uint32_t widths) {
    put32(rdram, position, 0);
    for (uint32_t i = 0; i < fields; ++i) {
        const uint32_t value = get_bits(rdram, ctx, u8(rdram, widths + i), in, position);
        if (offsets[i] == 4) {
            put16(rdram, record + 4, uint16_t(value));
        } else {
            put8(rdram, record + offsets[i], uint8_t(value));
        }
    }
}

uint32_t matrix_pairs(int32_t members) { return members < 2 ? 0 : uint32_t(members * (members - 1) / 2); }

// ---- variant fields ---------------------------------------------------------------

// Bits of a field of `width` at the current position that stay inside the
// 32 packed bits.
uint32_t bits_inside(const uint8_t* rdram, uint32_t position, uint32_t width) {
    const uint32_t p = u32(rdram, position);
    if (p >= kPackedBits) return 0;
    return width < kPackedBits - p ? width : kPackedBits - p;
}

void skip_bits(uint8_t* rdram, uint32_t position, uint32_t bits) {
    if (bits != 0) put32(rdram, position, u32(rdram, position) + bits);
}

void write_fields(uint8_t* rdram, zarnet_context* ctx, uint32_t list, uint32_t source, uint32_t buffer,
                  uint32_t position) {
    for (uint32_t pair = list; u8(rdram, pair + 1) != 0; pair += 2) {
        write_variant_field(rdram, ctx, pair, source, buffer, position);
    }
}

// Reads variant number and fields from `buffer` into `record`; the number.
uint32_t read_variant(uint8_t* rdram, zarnet_context* ctx, uint32_t buffer, uint32_t record, uint32_t position) {
    put32(rdram, position, 0);
    const uint32_t variant = get_bits(rdram, ctx, 2, buffer, position);
    put8(rdram, record, uint8_t(variant));
    for (uint32_t pair = variant_field_list(rdram, variant); u8(rdram, pair + 1) != 0; pair += 2) {
        const uint32_t offset = u8(rdram, pair), width = u8(rdram, pair + 1);
        const uint32_t bits = bits_inside(rdram, position, width);
        const uint32_t value = bits != 0 ? get_bits(rdram, ctx, bits, buffer, position) : 0;
        skip_bits(rdram, position, width - bits);
        if (offset < kVariantSize) put8(rdram, record + offset, uint8_t(value));
    }
    return variant;
}

void clear_packed(uint8_t* rdram, uint32_t buffer) {
    for (uint32_t i = 0; i < 4; ++i) put8(rdram, buffer + i, 0);
}

// The field loop of func_800F7648 from its registers (s0 pair, s1 source,
// s2 buffer, s3 position word), then its end.
void variant_loop(uint8_t* rdram, zarnet_context* ctx) {
    uint32_t pair = U32(ctx->r16);
    const uint32_t source = U32(ctx->r17), buffer = U32(ctx->r18), position = U32(ctx->r19);
    for (; u8(rdram, pair + 1) != 0; pair += 2) {
        write_variant_field(rdram, ctx, pair, source, buffer, position);
        ctx->r16 = S32(pair + 2);
    }
    const uint32_t frame = sp(ctx);
    for (uint32_t i = 0; i < 4; ++i) (&ctx->r16)[i] = S32(u32(rdram, frame + variant_frame::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, frame + variant_frame::kRa));
    pop_frame(ctx, variant_frame::kSize);
}

void save_fan_registers(uint8_t* rdram, zarnet_context* ctx, uint32_t frame) {
    for (uint32_t i = 0; i < 3; ++i) put32(rdram, frame + fan_frame::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, frame + fan_frame::kRa, U32(ctx->r31));
}

void restore_fan_registers(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t frame = sp(ctx);
    for (uint32_t i = 0; i < 3; ++i) (&ctx->r16)[i] = S32(u32(rdram, frame + fan_frame::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, frame + fan_frame::kRa));
    pop_frame(ctx, fan_frame::kSize);
}

void unpack_octet(uint8_t* rdram, uint32_t to, uint32_t k) {
    const uint32_t at = image(rdram) + kOctets + 3 * k;
    const uint32_t v = u8(rdram, at) | uint32_t(u8(rdram, at + 1)) << 8 | uint32_t(u8(rdram, at + 2)) << 16;
    for (uint32_t i = 0; i < 7; ++i) put8(rdram, to + i, uint8_t((v >> (3 * i)) & 7));
    put8(rdram, to + 7, uint8_t(v >> 21));
}

uint32_t short_text(uint32_t i) { return kShortTexts + kShortTextSize * i; }

} // namespace

namespace game_code::saves {

uint32_t variant_field_list(const uint8_t* rdram, uint32_t variant) {
    return u32(rdram, kFieldLists + 4 * (variant & 3));
}

void write_variant_field(uint8_t* rdram, zarnet_context* ctx, uint32_t pair, uint32_t source, uint32_t buffer,
                         uint32_t position) {
    const uint32_t offset = u8(rdram, pair), width = u8(rdram, pair + 1);
    const uint32_t bits = bits_inside(rdram, position, width);
    const uint32_t value = offset < kVariantSize ? u8(rdram, source + offset) : 0;
    if (bits != 0) put_bits(rdram, ctx, value, bits, buffer, position);
    skip_bits(rdram, position, width - bits);
}

} // namespace game_code::saves

// ---- pair records -------------------------------------------------------------------

// Record number of the pair of members a0 and a1; -1 when they are equal.
GAME_FUNC(ovl_a, 800F6474, 0x44) { ctx->r2 = S32(pair_index(rdram, int32_t(U32(ctx->r4)), int32_t(U32(ctx->r5)))); }

// Pair records 0..a1-1 in list form, 5 bytes each, to a0.
GAME_FUNC(ovl_a, 800F6220, 0x114) {
    const uint32_t out = U32(ctx->r4);
    const int32_t count = int32_t(U32(ctx->r5));
    const uint32_t frame = push_frame(ctx, 32);
    if (count > 0) clear_bytes(rdram, ctx, out, 5 * uint32_t(count));
    for (int32_t k = 0; k < count; ++k) {
        pack_pair(rdram, ctx, pair_record(k), out + 5 * uint32_t(k), frame + 16, kListOffsets, 7, kListWidths);
    }
    pop_frame(ctx, 32);
}

// a1 list-form records from a0 into pair records 0..a1-1; a member number
// of 31 reads as -1 (none).
GAME_FUNC(ovl_a, 800F6334, 0x140) {
    const uint32_t in = U32(ctx->r4);
    const int32_t count = int32_t(U32(ctx->r5));
    const uint32_t frame = push_frame(ctx, 32);
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t record = pair_record(k);
        unpack_pair(rdram, ctx, record, in + 5 * uint32_t(k), frame + 16, kListOffsets, 7, kListWidths);
        for (uint32_t m : {6u, 7u}) {
            if (u8(rdram, record + m) == 31) put8(rdram, record + m, 0xFF);
        }
    }
    pop_frame(ctx, 32);
}

// The records of every pair of members 0..a1-1 (i < j, i outer) in matrix
// form, 4 bytes each, to a0.
GAME_FUNC(ovl_a, 800F64B8, 0x150) {
    const uint32_t out = U32(ctx->r4);
    const int32_t members = int32_t(U32(ctx->r5));
    const uint32_t frame = push_frame(ctx, 32);
    if (const uint32_t pairs = matrix_pairs(members); pairs != 0) clear_bytes(rdram, ctx, out, 4 * pairs);
    uint32_t at = out;
    for (int32_t i = 0; i + 1 < members; ++i) {
        for (int32_t j = i + 1; j < members; ++j, at += 4) {
            pack_pair(rdram, ctx, pair_record(pair_index(rdram, i, j)), at, frame + 16, kMatrixOffsets, 5,
                      kMatrixWidths);
        }
    }
    pop_frame(ctx, 32);
}

// The same back from a0, with the member numbers filled in.
GAME_FUNC(ovl_a, 800F6608, 0x158) {
    const uint32_t in = U32(ctx->r4);
    const int32_t members = int32_t(U32(ctx->r5));
    const uint32_t frame = push_frame(ctx, 32);
    uint32_t at = in;
    for (int32_t i = 0; i + 1 < members; ++i) {
        for (int32_t j = i + 1; j < members; ++j, at += 4) {
            const uint32_t record = pair_record(pair_index(rdram, i, j));
            put8(rdram, record + 6, uint8_t(i));
            put8(rdram, record + 7, uint8_t(j));
            unpack_pair(rdram, ctx, record, at, frame + 16, kMatrixOffsets, 5, kMatrixWidths);
        }
    }
    pop_frame(ctx, 32);
}

// ---- the settings block -------------------------------------------------------------

// The 16-bit option value: image byte 0x6B70 high, 0x6B6F low.
GAME_FUNC(ovl_a, 800F6760, 0x1C) {
    const uint32_t at = image(rdram) + kOptionValue;
    ctx->r2 = S32(uint32_t(u8(rdram, at + 1)) << 8 | u8(rdram, at));
}

// Stores the 16-bit option value a0 and writes section 1. v0 = 0.
GAME_FUNC(ovl_a, 800F677C, 0x74) {
    const uint32_t value = U32(ctx->r4);
    const uint32_t at = image(rdram) + kOptionValue;
    put8(rdram, at, uint8_t(value));
    put8(rdram, at + 1, uint8_t(value >> 8));
    write_section(rdram, ctx, kSettingsSection);
    ctx->r2 = 0;
}

// Mode byte, availability bytes and option bytes into section 1, written.
// v0 = 0.
GAME_FUNC(ovl_a, 800F67F0, 0x180) {
    const uint32_t base = image(rdram);
    put8(rdram, base + kModeCopy, u8(rdram, kModeByte));
    for (uint32_t i = 0; i < kAvailabilityBytes; ++i) {
        put8(rdram, base + kAvailabilityCopy + i, u8(rdram, kAvailability + i));
    }
    pack_options(rdram);
    write_section(rdram, ctx, kSettingsSection);
    ctx->r2 = 0;
}

// Section 1 into the settings globals. Every number becomes available: the
// saved availability copy is not read back. v0 = 0.
GAME_FUNC(ovl_a, 800F6970, 0x16C) {
    put8(rdram, kModeByte, u8(rdram, image(rdram) + kModeCopy));
    for (uint32_t i = 0; i < kAvailabilityBytes; ++i) put8(rdram, kAvailability + i, 0xFF);
    unpack_options(rdram);
    for (uint32_t k = 0; k < 4; ++k) {
        args(ctx, kOctetRecords + kOctetRecordSize * k, k);
        GAME_CALL(800F8F38);
    }
    GAME_CALL(800F6C44);
    GAME_CALL(800F7080);
    ctx->r2 = 0;
}

// The five short texts from the image (16 characters each). v0 = 0.
GAME_FUNC(ovl_a, 800F6C44, 0x78) {
    clear_bytes(rdram, ctx, kShortTexts, 5 * kShortTextSize);
    for (uint32_t i = 0; i < 5; ++i) {
        unpack_text(rdram, ctx, short_text(i), image(rdram) + kShortTextFields + 12 * i, 16);
    }
    ctx->r2 = 0;
}

// Address of short text a0; any a0 above 4 gives text 1.
GAME_FUNC(ovl_a, 800F6ADC, 0x24) {
    int32_t i = int32_t(U32(ctx->r4));
    if (i > 4) i = 1;
    ctx->r2 = S32(short_text(uint32_t(i)));
}

// The short texts into the image, then section 1 written. v0 = 0.
GAME_FUNC(ovl_a, 800F6B7C, 0xC8) {
    GAME_CALL(800F6B00);
    write_section(rdram, ctx, kSettingsSection);
    ctx->r2 = 0;
}

// Sixteen texts of 33 bytes at a0 into the image, then section 1 written.
// v0 = 0.
GAME_FUNC(ovl_a, 800F6D20, 0xB0) {
    args(ctx, U32(ctx->r4));
    GAME_CALL(800F6CBC);
    write_section(rdram, ctx, kSettingsSection);
    ctx->r2 = 0;
}

// Text pair a1 (texts 2 a1 and 2 a1 + 1, 32 characters each) into the 66
// bytes at a0.
GAME_FUNC(ovl_a, 800F6DD0, 0x84) {
    const uint32_t to = U32(ctx->r4), pair = U32(ctx->r5);
    clear_bytes(rdram, ctx, to, 2 * kTextSize);
    for (uint32_t h = 0; h < 2; ++h) {
        unpack_text(rdram, ctx, to + kTextSize * h, image(rdram) + kTextFields + 24 * (2 * pair + h), 32);
    }
}

// All eight text pairs into a0 + 66 g. v0 = 0.
GAME_FUNC(ovl_a, 800F6E54, 0xB0) {
    const uint32_t to = U32(ctx->r4);
    for (uint32_t g = 0; g < 8; ++g) {
        args(ctx, to + 2 * kTextSize * g, g);
        GAME_CALL(800F6DD0);
    }
    ctx->r2 = 0;
}

// The list groups into the image, then section 1 written. v0 = 0.
GAME_FUNC(ovl_a, 800F6F9C, 0xE4) {
    pack_list_groups(rdram, ctx);
    write_section(rdram, ctx, kSettingsSection);
    ctx->r2 = 0;
}

// The list groups from the image: names, and each nonzero member byte as
// the member's entry index with its entry id. v0 = 0.
GAME_FUNC(ovl_a, 800F7080, 0xEC) {
    clear_bytes(rdram, ctx, kListGroups, kGroups * kGroupSize);
    for (uint32_t g = 0; g < kGroups; ++g) {
        const uint32_t group = kListGroups + kGroupSize * g;
        const uint32_t field = image(rdram) + kGroupFields + 23 * g;
        unpack_text(rdram, ctx, group + 34, field, 20);
        for (uint32_t j = 0; j < 8; ++j) {
            const uint8_t index = u8(rdram, field + 15 + j);
            if (index == 0) continue;
            put16(rdram, group + 4 * j + 2, index);
            args(ctx, index);
            GAME_CALL(8000A270);
            put16(rdram, group + 4 * j, uint16_t(U32(ctx->r2)));
            put16(rdram, group + 32, uint16_t(u16(rdram, group + 32) + 1));
        }
    }
    ctx->r2 = 0;
}

// ---- variant records -----------------------------------------------------------------

// Packs variant record a1 as variant a2 into the 4 bytes at a0.
GAME_FUNC(ovl_a, 800F7648, 0x58) {
    const uint32_t buffer = U32(ctx->r4), source = U32(ctx->r5), variant = U32(ctx->r6);
    const uint32_t frame = push_frame(ctx, variant_frame::kSize);
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, frame + variant_frame::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, frame + variant_frame::kRa, U32(ctx->r31));
    clear_packed(rdram, buffer);
    const uint32_t position = frame + variant_frame::kPosition;
    put32(rdram, position, 0);
    put_bits(rdram, ctx, variant, 2, buffer, position);
    ctx->r16 = S32(variant_field_list(rdram, variant));
    ctx->r17 = S32(source);
    ctx->r18 = S32(buffer);
    ctx->r19 = S32(position);
    variant_loop(rdram, ctx);
}

// One field of the loop above (the pair at s0), then the loop goes on.
GAME_FUNC(ovl_a, 800F76A0, 0x14) {
    write_variant_field(rdram, ctx, U32(ctx->r16), U32(ctx->r17), U32(ctx->r18), U32(ctx->r19));
    ctx->r16 = S32(U32(ctx->r16) + 2);
    variant_loop(rdram, ctx);
}

// The loop's test and the packer's end.
GAME_FUNC(ovl_a, 800F76B4, 0x30) { variant_loop(rdram, ctx); }

// Unpacks the 4 bytes at a0 into variant record a1; v0 = the variant number.
GAME_FUNC(ovl_a, 800F76E4, 0xA0) {
    const uint32_t buffer = U32(ctx->r4), record = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, 32);
    const uint32_t variant = read_variant(rdram, ctx, buffer, record, frame + 16);
    pop_frame(ctx, 32);
    ctx->r2 = S32(variant);
}

// Variant slot a0 of the settings block into the current variant record.
// v0 = 0.
GAME_FUNC(ovl_a, 800F7784, 0xB0) {
    args(ctx, image(rdram) + kVariantSlots + 4 * U32(ctx->r4), kCurrentVariant);
    GAME_CALL(800F76E4);
    ctx->r2 = 0;
}

// The current variant record into variant slot a0 as variant a0, then the
// settings block repacked and written. v0 = 0.
GAME_FUNC(ovl_a, 800F7834, 0xC0) {
    const uint32_t slot = U32(ctx->r4);
    args(ctx, image(rdram) + kVariantSlots + 4 * slot, kCurrentVariant, slot);
    GAME_CALL(800F7648);
    GAME_CALL(800F67F0);
    ctx->r2 = 0;
}

// Fan edition: the current variant record into set record a0 of the
// relocated table (variant 2 while game-state bit 0x20 is set).
GAME_FUNC(ovl_a, 800F7BF0, 0x60) {
    const uint32_t n = U32(ctx->r4);
    const uint32_t frame = push_frame(ctx, fan_frame::kSize);
    save_fan_registers(rdram, ctx, frame);
    const uint32_t variant = (u16(rdram, kGameState) & 0x20) != 0 ? 2 : u8(rdram, kCurrentVariant);
    ctx->r17 = S32(variant);
    ctx->r16 = S32(variant_field_list(rdram, variant));
    ctx->r2 = S32(kSetRecordSize * n);
    GAME_TAIL_CALL(8009FDD0);
}

// Its second half: v1 + v0 is the set record's packed variant record
// (s0 field list, s1 variant number).
GAME_FUNC(ovl_a, 800F7C50, 0x78) {
    const uint32_t buffer = U32(ctx->r3) + U32(ctx->r2);
    const uint32_t list = U32(ctx->r16), variant = U32(ctx->r17);
    ctx->r18 = S32(buffer);
    const uint32_t position = sp(ctx) + fan_frame::kPosition;
    clear_packed(rdram, buffer);
    put32(rdram, position, 0);
    put_bits(rdram, ctx, variant, 2, buffer, position);
    write_fields(rdram, ctx, list, kCurrentVariant, buffer, position);
    restore_fan_registers(rdram, ctx);
}

// Fan edition: set record a0's packed variant record into the current
// variant record.
GAME_FUNC(ovl_a, 800F7CC8, 0x28) {
    const uint32_t n = U32(ctx->r4);
    push_frame(ctx, fan_frame::kSize);
    ctx->r3 = S32(n);
    ctx->r4 = 2;
    ctx->r2 = S32(kSetRecordSize * n);
    GAME_TAIL_CALL(8009FDE4);
}

// Its second half, from the trampoline: v1 + v0 is the packed record.
GAME_FUNC(ovl_a, 800F7CF0, 0x90) {
    const uint32_t frame = sp(ctx);
    save_fan_registers(rdram, ctx, frame);
    const uint32_t buffer = U32(ctx->r3) + U32(ctx->r2);
    ctx->r18 = S32(buffer);
    read_variant(rdram, ctx, buffer, kCurrentVariant, frame + fan_frame::kPosition);
    restore_fan_registers(rdram, ctx);
}

// ---- octets and the availability mask -------------------------------------------------

// The eight 3-bit values at a0 into octet a1 of the settings block.
GAME_FUNC(ovl_a, 800F8E90, 0xA8) {
    const uint32_t from = U32(ctx->r4), k = U32(ctx->r5);
    uint32_t v = 0;
    for (uint32_t i = 0; i < 8; ++i) v |= (u8(rdram, from + i) & 7u) << (3 * i);
    const uint32_t at = image(rdram) + kOctets + 3 * k;
    put8(rdram, at, uint8_t(v));
    put8(rdram, at + 1, uint8_t(v >> 8));
    put8(rdram, at + 2, uint8_t(v >> 16));
}

// Octet a1 of the settings block into eight bytes at a0.
GAME_FUNC(ovl_a, 800F8F38, 0x90) { unpack_octet(rdram, U32(ctx->r4), U32(ctx->r5)); }

// Bit i set for each of the 23 requirement entries that is met: a negative
// requirement always, 0..62 when that number is available, 63 and up never.
GAME_FUNC(ovl_a, 800F7B0C, 0x7C) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 23; ++i) {
        const int32_t r = s8(rdram, kRequirements + 4 * i + 3);
        if (r < 0) {
            mask |= 1u << i;
        } else if (r <= 62 && (u8(rdram, kAvailability + uint32_t(r >> 3)) & (1u << (r & 7))) != 0) {
            mask |= 1u << i;
        }
    }
    ctx->r2 = S32(mask);
}

// Packed profile and choice-slot records: the most-significant-bit-first bit
// writer and reader, the 44-field packed profile with its conversion to and
// from the 50 values the front end edits, the block of 292 choice slots
// packed by slot layout and candidate groups, the two routines that pack or
// unpack both together, and the entry property of the 6-byte table.
//
// The layout selector of the choice slots comes from save files on disk.
// The packer has always replaced a selector above 2 by layout 0; the
// unpacker does the same, so a damaged save cannot point it at whatever
// follows the three-word layout table.
#include <algorithm>

#include "entry_access.hpp"

GAME_DECL(80009F44); // entry property of the 6-byte table
GAME_DECL(8000ADEC); // entry record of an id
GAME_DECL(800325E8); // diagnostic report (empty)
GAME_DECL(80004D60);
GAME_DECL(80004F64);
GAME_DECL(800051CC);
GAME_DECL(80005578);
GAME_DECL(8000593C);
GAME_DECL(8000632C);
GAME_DECL(80006608);

using namespace game_code::entry_access;

namespace {

// 64-bit shifts by a register count use its low six bits.
uint64_t shl64(uint64_t v, uint32_t n) { return v << (n & 63); }
uint64_t shr64(uint64_t v, uint32_t n) { return v >> (n & 63); }
uint64_t low_bits(uint64_t v, uint32_t n) { return n >= 64 ? v : v & ((uint64_t(1) << n) - 1); }

// The fields of the packed profile in record order: offset in the field
// record, width there in bytes, bits packed.
struct Field {
    uint8_t offset, size, bits;
};
constexpr Field kFields[] = {
    {0, 1, 3},   {1, 1, 4},   {2, 1, 3},   {3, 1, 4},   {4, 1, 4},   {5, 1, 3},   {6, 1, 3},   {7, 1, 3},
    {8, 1, 5},   {9, 1, 4},   {10, 1, 4},  {11, 1, 4},  {12, 1, 4},  {13, 1, 4},  {14, 1, 4},  {15, 1, 4},
    {16, 1, 4},  {17, 1, 4},  {18, 1, 4},  {19, 1, 4},  {20, 1, 3},  {21, 1, 5},  {22, 1, 3},  {23, 1, 3},
    {24, 1, 4},  {25, 1, 3},  {26, 1, 3},  {28, 2, 9},  {30, 1, 4},  {31, 1, 4},  {32, 2, 9},  {34, 1, 4},
    {35, 1, 3},  {36, 1, 3},  {37, 1, 4},  {38, 1, 4},  {39, 1, 3},  {40, 2, 12}, {42, 2, 12}, {44, 2, 12},
    {46, 2, 12}, {48, 4, 32}, {52, 4, 1},  {56, 2, 1},
};
static_assert(sizeof kFields / sizeof kFields[0] == 44);

// Field value as the packer passes it: sign-extended from its width.
int64_t field_value(const uint8_t* rdram, uint32_t record, const Field& f) {
    const uint32_t at = record + f.offset;
    return f.size == 1 ? s8(rdram, at) : f.size == 2 ? s16(rdram, at) : s32(rdram, at);
}

void store_field(uint8_t* rdram, uint32_t record, const Field& f, uint64_t v) {
    const uint32_t at = record + f.offset;
    if (f.size == 1) put8(rdram, at, uint8_t(v));
    else if (f.size == 2) put16(rdram, at, uint16_t(v));
    else put32(rdram, at, uint32_t(v));
}

// Value numbers copied straight from a byte (1) or halfword (2) field.
struct Plain {
    uint8_t value, offset, size;
};
constexpr Plain kPlain[] = {
    {4, 1, 1},   {7, 22, 1},  {10, 23, 1}, {13, 5, 1},  {17, 20, 1}, {18, 6, 1},  {19, 9, 1},  {20, 8, 1},
    {21, 10, 1}, {22, 11, 1}, {23, 12, 1}, {24, 13, 1}, {25, 14, 1}, {26, 15, 1}, {27, 16, 1}, {28, 17, 1},
    {29, 18, 1}, {30, 19, 1}, {31, 40, 2}, {32, 42, 2}, {33, 44, 2}, {34, 46, 2}, {36, 21, 1}, {37, 24, 1},
    {38, 25, 1}, {39, 26, 1}, {40, 28, 2}, {41, 30, 1}, {42, 31, 1}, {43, 32, 2}, {44, 34, 1}, {45, 35, 1},
    {46, 36, 1}, {47, 37, 1}, {48, 38, 1}, {49, 39, 1},
};

// Value numbers kept as flag bits: value k is paired with bits[k]; `none` is
// the value when no listed bit is set, and the packing table holds one flag
// word per value.
struct FlagValue {
    uint8_t value;
    uint8_t count;
    uint8_t bits[5];
    int8_t values[5];
    int8_t none;
    uint32_t table;
};
constexpr FlagValue kFlagValues[] = {
    {0, 3, {0, 1, 2}, {0, 1, 2}, 0, kFlagsOfValue0},
    {1, 5, {3, 5, 4, 7, 9}, {0, 1, 2, 3, 4}, 0, kFlagsOfValue1},
    {2, 3, {10, 11, 12}, {0, 1, 2}, 0, kFlagsOfValue2},
    {5, 1, {13}, {0}, 1, kFlagsOfValue5},
    {6, 1, {14}, {1}, 0, kFlagsOfValue6},
    {8, 5, {15, 16, 17, 18, 19}, {1, 2, 3, 4, 5}, 0, kFlagsOfValue8},
    {9, 3, {20, 21, 22}, {0, 1, 2}, 3, kFlagsOfValue9},
    {15, 2, {23, 24}, {0, 1}, 0, kFlagsOfValue15},
    {16, 2, {25, 26}, {0, 1}, 0, kFlagsOfValue16},
    {35, 1, {27}, {0}, 1, kFlagsOfValue35},
};

constexpr uint32_t kFlagBit28 = 1u << 28;

// Writes the low n bits of `value` through the packed record writer; the
// caller's frame has its stack words at sp+16 and sp+20. v0 of the writer.
uint32_t write_bits(uint8_t* rdram, zarnet_context* ctx, uint32_t buffer, uint64_t value, int32_t n, uint32_t mode = 1) {
    args(ctx, buffer, 0, uint32_t(value >> 32), uint32_t(value));
    put32(rdram, sp(ctx) + 16, uint32_t(n));
    put32(rdram, sp(ctx) + 20, mode);
    GAME_CALL(80004D60);
    return U32(ctx->r2);
}

uint64_t read_bits(uint8_t* rdram, zarnet_context* ctx, uint32_t buffer, int32_t n, uint32_t mode = 1) {
    args(ctx, buffer, uint32_t(n), mode);
    GAME_CALL(80004F64);
    return (uint64_t(U32(ctx->r2)) << 32) | U32(ctx->r3);
}

void report(uint8_t* rdram, zarnet_context* ctx, uint32_t format, uint32_t value) {
    args(ctx, format, value);
    GAME_CALL(800325E8);
}

// ---- choice-slot tables ----------------------------------------------------------

int32_t group_width(const uint8_t* rdram, int32_t g) { return s16(rdram, kGroupWidths + 2 * uint32_t(g)); }
uint32_t group_list(const uint8_t* rdram, int32_t g) { return u32(rdram, kGroupIdLists + 4 * uint32_t(g)); }
int32_t candidate(const uint8_t* rdram, uint32_t record, uint32_t i) { return s16(rdram, record + 2 + 2 * i); }

// The slot layout of a selector; selectors above 2 use layout 0.
uint32_t slot_layout(const uint8_t* rdram, uint32_t t) { return u32(rdram, kSlotLayouts + 4 * (t > 2 ? 0 : t)); }

} // namespace

// ==== Packed profile records ======================================================================

// Writer: a0 buffer, a2:a3 value, stack words +16 bit count n and +20 mode.
// Mode 0 resets the position (v0 = 0); otherwise the low n bits are ORed in,
// most significant first, and v0 = the bytes in use.
GAME_FUNC(main_1050, 80004D60, 0x204) {
    const uint32_t buffer = U32(ctx->r4);
    uint64_t value = (uint64_t(U32(ctx->r6)) << 32) | U32(ctx->r7);
    int32_t n = s32(rdram, sp(ctx) + 16);
    if (u32(rdram, sp(ctx) + 20) == 0) {
        put16(rdram, kWriterByte, 0);
        put16(rdram, kWriterBit, 0);
        ctx->r2 = 0;
        return;
    }
    uint32_t byte = u16(rdram, kWriterByte), bit = u16(rdram, kWriterBit);
    while (n > 0) {
        const uint32_t free = 8 - bit;
        const uint32_t at = buffer + byte;
        if (bit + uint32_t(n) <= 8) {
            put8(rdram, at, u8(rdram, at) | uint8_t(shl64(value, free - uint32_t(n))));
            bit += uint32_t(n);
            n = 0;
        } else {
            put8(rdram, at, u8(rdram, at) | uint8_t(shr64(value, uint32_t(n) - free)));
            bit += free;
            n -= int32_t(free);
            value = low_bits(value, uint32_t(n));
        }
        if (bit == 8) {
            bit = 0;
            ++byte;
        }
    }
    put16(rdram, kWriterByte, uint16_t(byte));
    put16(rdram, kWriterBit, uint16_t(bit));
    ctx->r2 = S32(byte + (bit != 0 ? 1 : 0));
}

// Reader: a0 buffer, a1 bit count n, a2 mode. Mode 0 resets the position;
// otherwise v0:v1 = the next n bits (0 for n <= 0).
GAME_FUNC(main_1050, 80004F64, 0x268) {
    const uint32_t buffer = U32(ctx->r4);
    int32_t n = int32_t(U32(ctx->r5));
    uint64_t result = 0;
    if (U32(ctx->r6) == 0) {
        put16(rdram, kReaderByte, 0);
        put16(rdram, kReaderBit, 0);
    } else {
        uint32_t byte = u16(rdram, kReaderByte), bit = u16(rdram, kReaderBit);
        while (n > 0) {
            const uint32_t free = 8 - bit;
            const uint8_t b = u8(rdram, buffer + byte);
            if (bit + uint32_t(n) > 8) {
                result = shl64(result, free) | (b & ((1u << free) - 1));
                n -= int32_t(free);
                bit = 0;
                ++byte;
            } else {
                const uint32_t k = uint32_t(n);
                result = shl64(result, k) | ((b >> (8 - bit - k)) & ((1u << k) - 1));
                bit += k;
                n = 0;
                if (bit == 8) {
                    bit = 0;
                    ++byte;
                }
            }
        }
        put16(rdram, kReaderByte, uint16_t(byte));
        put16(rdram, kReaderBit, uint16_t(bit));
    }
    ctx->r2 = S32(uint32_t(result >> 32));
    ctx->r3 = S32(uint32_t(result));
}

// a0 packed profile, a1 profile field record: the 44 fields, from a reset
// reader.
GAME_FUNC(main_1050, 800051CC, 0x3AC) {
    const uint32_t packed = U32(ctx->r4), record = U32(ctx->r5);
    read_bits(rdram, ctx, packed, 0, 0);
    for (const Field& f : kFields) store_field(rdram, record, f, read_bits(rdram, ctx, packed, f.bits));
}

// a0 packed profile, a1 profile record (50 values): unpacked through a field
// record in the frame and converted.
GAME_FUNC(main_1050, 80006608, 0x2DC) {
    const uint32_t packed = U32(ctx->r4), profile = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, 88);
    put32(rdram, frame + 80, U32(ctx->r31));
    const uint32_t fields = frame + 16;
    clear_bytes(rdram, ctx, profile, kProfileRecordSize);
    args(ctx, packed, fields);
    GAME_CALL(800051CC);

    const uint32_t flags = u32(rdram, fields + kFlagWord);
    auto value = [&](uint32_t n, int32_t v) { put16(rdram, profile + 2 * n, uint16_t(v)); };
    auto field = [&](uint32_t offset) { return int32_t(s8(rdram, fields + offset)); };
    for (const FlagValue& fv : kFlagValues) {
        int32_t v = fv.none;
        for (uint32_t i = 0; i < fv.count; ++i) {
            if (flags & (1u << fv.bits[i])) v = fv.values[i];
        }
        value(fv.value, v);
    }
    for (const Plain& p : kPlain) value(p.value, p.size == 1 ? field(p.offset) : s16(rdram, fields + p.offset));
    value(3, field(0) - 1);
    value(14, field(7) - 1);
    const int32_t f3 = field(3);
    value(11, f3 == 4 ? 1 : f3 == 6 ? 2 : 0);
    const int32_t f2 = field(2);
    value(12, f2 == 0 ? 3 : (f2 >= 1 && f2 <= 3) ? f2 - 1 : 0);

    ctx->r31 = S32(u32(rdram, frame + 80));
    pop_frame(ctx, 88);
}

// a0 profile record, a1 output area: the packed profile (40 bytes cleared,
// 29 used); v0 = 29.
GAME_FUNC(main_1050, 8000593C, 0x9F0) {
    const uint32_t profile = U32(ctx->r4), out = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, 104);
    put32(rdram, frame + 96, U32(ctx->r31));
    const uint32_t fields = frame + 32;
    clear_bytes(rdram, ctx, out, kPackedProfileArea);
    clear_bytes(rdram, ctx, fields, kFieldRecordSize);

    auto value = [&](uint32_t n) { return int32_t(s16(rdram, profile + 2 * n)); };
    for (const Plain& p : kPlain) {
        if (p.size == 1) put8(rdram, fields + p.offset, uint8_t(value(p.value)));
        else put16(rdram, fields + p.offset, uint16_t(value(p.value)));
    }
    put8(rdram, fields + 0, uint8_t(value(3) + 1));
    put8(rdram, fields + 7, uint8_t(value(14) + 1));
    put8(rdram, fields + 3, u8(rdram, kBytesOfValue11 + uint32_t(value(11))));
    put8(rdram, fields + 2, u8(rdram, kBytesOfValue12 + uint32_t(value(12))));
    uint32_t flags = 0;
    for (const FlagValue& fv : kFlagValues) flags |= u32(rdram, fv.table + 4 * uint32_t(value(fv.value)));

    put8(rdram, fields + 4, uint8_t(int32_t(s8(rdram, fields + 3)) / 2));
    if (u16(rdram, fields + 46) != 0) flags |= kFlagBit28;
    put32(rdram, fields + kFlagWord, flags);

    write_bits(rdram, ctx, out, 0, 0, 0);
    for (const Field& f : kFields) {
        write_bits(rdram, ctx, out, uint64_t(field_value(rdram, fields, f)), f.bits);
    }
    ctx->r31 = S32(u32(rdram, frame + 96));
    pop_frame(ctx, 104);
    ctx->r2 = S32(kPackedProfileBytes);
}

// a0 entry id: 90 for the 6-byte-table properties 32, 33 and 36, else the
// entry record's byte +11.
GAME_FUNC(main_1050, 80004BF8, 0xD8) {
    const uint32_t frame = push_frame(ctx, 24);
    put32(rdram, frame + 20, U32(ctx->r31));
    put32(rdram, frame + 24, U32(ctx->r4));
    GAME_CALL(80009F44);
    const int32_t property = int32_t(U32(ctx->r2));
    if (property == 32 || property == 33 || property == 36) {
        ctx->r2 = 90;
    } else {
        ctx->r4 = S32(u32(rdram, frame + 24));
        GAME_CALL(8000ADEC);
        ctx->r2 = S32(u8(rdram, U32(ctx->r2) + Entry::kProperty));
    }
    ctx->r31 = S32(u32(rdram, frame + 20));
    pop_frame(ctx, 24);
}

// ==== Choice slots ================================================================================

// a0 choice slot block, a1 200-byte output area, a2 profile record: the
// slots of the profile's layout packed; v0 = the bytes in use.
GAME_FUNC(main_1050, 80005578, 0x3C4) {
    const uint32_t block = U32(ctx->r4), out = U32(ctx->r5), profile = U32(ctx->r6);
    const uint32_t frame = push_frame(ctx, 48);
    put32(rdram, frame + 40, U32(ctx->r31));
    clear_bytes(rdram, ctx, out, kPackedChoicesArea);
    uint32_t t = u16(rdram, profile);
    if (t > 2) {
        report(rdram, ctx, kReportLayout, t);
        t = 0;
    }
    uint32_t used = write_bits(rdram, ctx, out, 0, 0, 0);
    for (uint32_t record = slot_layout(rdram, t); s16(rdram, record) != -1; record += kLayoutRecord) {
        const uint32_t slot = block + kChoiceSlotSize * uint32_t(int32_t(s16(rdram, record)));
        int32_t m = s16(rdram, slot);
        uint32_t k = 0;
        if (m != 0) {
            bool found = false;
            for (uint32_t i = 0; i < 4 && !found; ++i) {
                const int32_t g = candidate(rdram, record, i);
                const int32_t lo = s16(rdram, kGroupRanges + 2 * uint32_t(g));
                const int32_t hi = s16(rdram, kGroupRanges + 2 * uint32_t(g) + 2);
                if (lo <= m && m < hi) {
                    k = i;
                    found = true;
                }
            }
            if (!found) {
                report(rdram, ctx, kReportNoGroup, uint32_t(m));
                m = 0;
                k = 0;
            }
        }
        const uint32_t list = group_list(rdram, candidate(rdram, record, k));
        uint32_t index = 0;
        while (s16(rdram, list + 2 * index) != m && s16(rdram, list + 2 * index) != -1) ++index;
        if (s16(rdram, list + 2 * index) == -1) {
            report(rdram, ctx, kReportNotListed, uint32_t(m));
            index = 0;
        }
        const uint32_t f = (u8(rdram, slot + 2) != 0 ? 1u : 0u) | (u8(rdram, slot + 3) != 0 ? 2u : 0u) |
                           (u8(rdram, slot + 4) != 0 ? 4u : 0u);
        int32_t width = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            const int32_t g = candidate(rdram, record, i);
            if (g != 0) width = std::max(width, group_width(rdram, g));
        }
        const uint64_t packed = shl64((uint64_t(f) << 2) | k, uint32_t(width)) | index;
        used = write_bits(rdram, ctx, out, packed, width + 5);
    }
    ctx->r31 = S32(u32(rdram, frame + 40));
    pop_frame(ctx, 48);
    ctx->r2 = S32(used);
}

// a0 packed choices, a1 choice slot block, a2 profile record: the block
// cleared and filled from the profile's layout.
GAME_FUNC(main_1050, 8000632C, 0x2DC) {
    const uint32_t packed = U32(ctx->r4), block = U32(ctx->r5), profile = U32(ctx->r6);
    for (uint32_t n = 0; n < kChoiceSlots; ++n) {
        const uint32_t slot = block + kChoiceSlotSize * n;
        put16(rdram, slot, 0);
        put8(rdram, slot + 2, 0);
        put8(rdram, slot + 3, 0);
        put8(rdram, slot + 4, 0);
    }
    read_bits(rdram, ctx, packed, 0, 0);
    const uint32_t t = u16(rdram, profile);
    for (uint32_t record = slot_layout(rdram, t); s16(rdram, record) != -1; record += kLayoutRecord) {
        int32_t width = 0;
        for (uint32_t i = 0; i < 4; ++i) width = std::max(width, group_width(rdram, candidate(rdram, record, i)));
        const uint32_t w = uint32_t(width);
        const uint64_t x = read_bits(rdram, ctx, packed, width + 5);
        const uint32_t k = uint32_t(shr64(x, w) & 3);
        const int16_t index = int16_t(low_bits(x, w));
        const uint32_t slot = block + kChoiceSlotSize * uint32_t(int32_t(s16(rdram, record)));
        put16(rdram, slot, u16(rdram, group_list(rdram, candidate(rdram, record, k)) + 2 * uint32_t(int32_t(index))));
        const uint64_t f = shr64(x, w + 2);
        if (f & 1) put8(rdram, slot + 2, 1);
        if (f & 2) put8(rdram, slot + 3, 1);
        if (f & 4) put8(rdram, slot + 4, 1);
    }
}

// a0 choice slot block, a1 packed-choices area, a2 profile record, a3
// packed-profile area: both packed; v0 = 29.
GAME_FUNC(main_1050, 80004CD0, 0x3C) {
    const uint32_t profile = U32(ctx->r6), packed_profile = U32(ctx->r7);
    GAME_CALL(80005578);
    args(ctx, profile, packed_profile);
    GAME_CALL(8000593C);
}

// a0 packed choices, a1 choice slot block, a2 packed profile, a3 profile
// record: both unpacked, the profile first.
GAME_FUNC(main_1050, 80004D0C, 0x54) {
    const uint32_t packed = U32(ctx->r4), block = U32(ctx->r5), profile = U32(ctx->r7);
    args(ctx, U32(ctx->r6), profile);
    GAME_CALL(80006608);
    args(ctx, packed, block, profile);
    GAME_CALL(8000632C);
}

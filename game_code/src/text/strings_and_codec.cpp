// Two-byte text and the save system's bit packing: stepping through strings
// of one- and two-byte characters, copies, line counts, the fit test, the
// spacing escape, the string cache, conversions between two-byte codes and
// glyph numbers; the LSB-first bit stream writer and reader; and the text
// codec that packs printable runs as 7-bit codes and other characters as
// 12-bit indexes into the two-byte character table.
//
// The codec's inner routines end the whole codec when the bit budget runs
// out. On the console they return through the core's saved return address;
// here each one reports whether the codec goes on, and the core returns at
// once when it does not, leaving the registers as the exit left them.
#include "game_code/game_functions.h"
#include "text_access.hpp"

using namespace game_code::text_access;

// ==== Strings =====================================================================================

// a0 character address: v0 = its length (1 or 2), v1 = its first byte & 0xF0.
GAME_FUNC(main_1050, 80006C18, 0x4C) {
    const uint8_t b = u8(rdram, U32(ctx->r4));
    ctx->r3 = S32(b & 0xF0);
    ctx->r2 = S32(is_lead(b) ? 2 : 1);
}

// a0 string, a1 byte count n: v0 = the offset of the character that ends n
// bytes in (0 for n = 0). A count inside a two-byte character stops at that
// character instead of walking on past it.
GAME_FUNC(main_1050, 80006BEC, 0x2C) {
    const uint32_t start = U32(ctx->r4), n = U32(ctx->r5);
    uint32_t offset = 0;
    if (n != 0) {
        for (;;) {
            const uint32_t length = char_length(rdram, start + offset);
            if (offset + length >= n) break;
            offset += length;
        }
    }
    ctx->r2 = S32(offset);
}

// a0 string, a1 field size n: v0 = 1 when the string fits the field's width
// budget of 24 per four bytes (two-byte characters cost 12, one-byte ones 10,
// or 5 after another one-byte character, plus a gap of 2 after each one-byte
// character), else 0.
GAME_FUNC(main_1050, 80006B80, 0x6C) {
    uint32_t at = U32(ctx->r4);
    int32_t budget = int32_t(24u * ((U32(ctx->r5) + 2) >> 2));
    bool previous_one_byte = false, first = true;
    for (;;) {
        const uint8_t b = u8(rdram, at);
        if (b == 0) break;
        if (!first && previous_one_byte) budget -= 2;
        if (is_lead(b)) {
            budget -= 12;
            previous_one_byte = false;
            at += 2;
        } else {
            budget -= (!first && previous_one_byte) ? 5 : 10;
            previous_one_byte = true;
            at += 1;
        }
        first = false;
        if (budget < 0) {
            ctx->r2 = 0;
            return;
        }
    }
    ctx->r2 = 1;
}

// a0 value: a0 = value & 15, v0 = the address of that digit character.
GAME_FUNC(main_1050, 80006C64, 0x14) {
    const uint32_t d = U32(ctx->r4) & 15;
    ctx->r4 = S32(d);
    ctx->r2 = S32(kDigits + d);
}

namespace {

// Copies the zero-terminated string at `from` to `to`; the address of the
// copied zero.
uint32_t copy_string(uint8_t* rdram, uint32_t to, uint32_t from) {
    for (;;) {
        const uint8_t b = u8(rdram, from++);
        put8(rdram, to, b);
        if (b == 0) return to;
        ++to;
    }
}

} // namespace

// a0 destination, a1 source: copies the string with its zero; v0 = the
// address of the copied zero.
GAME_FUNC(main_1050, 80006C78, 0x24) { ctx->r2 = S32(copy_string(rdram, U32(ctx->r4), U32(ctx->r5))); }

// a0 destination string, a1 source: appends the source at the destination's
// zero; v0 = where the appended text begins. Nothing calls it.
GAME_FUNC(main_1050, 80006C9C, 0x38) {
    uint32_t to = U32(ctx->r4);
    while (u8(rdram, to) != 0) ++to;
    copy_string(rdram, to, U32(ctx->r5));
    ctx->r2 = S32(to);
}

// a0 string: v0 = the address after its first newline, or of its zero.
GAME_FUNC(main_1050, 80006CD4, 0x7C) {
    uint32_t at = U32(ctx->r4);
    for (;;) {
        const uint8_t b = u8(rdram, at);
        if (b == 0) break;
        if (b == kNewline) {
            ++at;
            break;
        }
        at += is_lead(b) ? 2 : 1;
    }
    ctx->r2 = S32(at);
}

// a0 string: v0 = 1 + the number of its newlines.
GAME_FUNC(main_1050, 80006D50, 0x78) {
    uint32_t at = U32(ctx->r4), lines = 1;
    for (uint8_t b; (b = u8(rdram, at)) != 0; at += is_lead(b) ? 2 : 1) {
        if (b == kNewline) ++lines;
    }
    ctx->r2 = S32(lines);
}

// a0 destination, a1 pixel count: "#" and a skip digit (0-9, A-Z for 10-35)
// for every 35 pixels or fewer, then a zero; v0 = the zero's address.
GAME_FUNC(main_1050, 80006DC8, 0x58) {
    uint32_t at = U32(ctx->r4);
    for (int32_t r = int32_t(U32(ctx->r5)); r > 0;) {
        const int32_t d = r < 35 ? r : 35;
        put8(rdram, at++, '#');
        put8(rdram, at++, uint8_t(d <= 9 ? '0' + d : 'A' + (d - 10)));
        r -= d;
    }
    put8(rdram, at, 0);
    ctx->r2 = S32(at);
}

// a0 first key, a1 second key: v0 = the string-cache record holding the pair,
// else a free record claimed for it (buffer cleared, byte 0 = 0xFF), else 0.
// Either key 0 gives 0.
GAME_FUNC(main_1050, 80006E20, 0xD4) {
    const uint32_t first = U32(ctx->r4), second = U32(ctx->r5);
    ctx->r2 = 0;
    if (first == 0 || second == 0) return;
    const uint32_t cache = u32(rdram, kStringCacheWord);
    for (uint32_t i = 0; i < kCacheRecords; ++i) {
        const uint32_t record = cache + kCacheRecord * i;
        if (u32(rdram, record + kCacheFirstKey) == first && u32(rdram, record + kCacheSecondKey) == second) {
            ctx->r2 = S32(record);
            return;
        }
    }
    for (uint32_t i = 0; i < kCacheRecords; ++i) {
        const uint32_t record = cache + kCacheRecord * i;
        if (u32(rdram, record + kCacheFirstKey) != 0) continue;
        put32(rdram, record + kCacheSecondKey, second);
        put32(rdram, record + kCacheFirstKey, first);
        for (uint32_t b = 0; b < kCacheFirstKey; ++b) put8(rdram, record + b, 0);
        put8(rdram, record, kCacheUnfilled);
        ctx->r2 = S32(record);
        return;
    }
}

// a0 address of a two-byte character: v0 = its table entry's address and
// v1 = 2 x its index, or v0 = 0 and v1 = -1. Nothing calls it.
GAME_FUNC(main_1050, 80006EF4, 0x68) {
    const uint32_t at = U32(ctx->r4);
    const int32_t n = find_two_byte(rdram, u8(rdram, at), u8(rdram, at + 1));
    ctx->r2 = n < 0 ? 0 : S32(kTwoByteTable + 2 * uint32_t(n));
    ctx->r3 = n < 0 ? S32(0xFFFFFFFF) : S32(2 * uint32_t(n));
}

// a0 two-byte code: v1 = 1 and v0 = its one-byte form when its glyph has a
// printable one, else v1 = 2 and v0 = the code.
GAME_FUNC(main_1050, 80009688, 0x58) {
    const uint32_t code = U32(ctx->r4) & 0xFFFF;
    ctx->r2 = S32(code);
    ctx->r3 = 2;
    for (int32_t b = int32_t(kConvertedEntries) - 1; b >= 0; --b) {
        if (table_entry(rdram, uint32_t(b)) != code) continue;
        const int8_t c = s8(rdram, kOneByteGlyphs + uint32_t(b));
        if (b > 0 && c < 33) return;
        ctx->r2 = S32(int32_t(c));
        ctx->r3 = 1;
        return;
    }
}

// ==== Bit streams =================================================================================

// a0 value, a1 bit count k, a2 buffer, a3 address of the position word: ORs
// the low k bits in at the position (least significant bit first); v0 and
// the word = position + k.
GAME_FUNC(main_1050, 80006F5C, 0xA8) {
    const uint32_t k = U32(ctx->r5), buffer = U32(ctx->r6), word = U32(ctx->r7);
    const int32_t p = s32(rdram, word);
    const uint32_t v = (U32(ctx->r4) & ~(0xFFFFFFFFu << (k & 31))) << (uint32_t(p) & 7);
    const uint32_t byte = buffer + uint32_t(p / 8);
    for (uint32_t j = 0; j < 4; ++j) {
        const uint8_t part = uint8_t(v >> (8 * j));
        if (part != 0) put8(rdram, byte + j, uint8_t(u8(rdram, byte + j) | part));
    }
    put32(rdram, word, uint32_t(p) + k);
    ctx->r2 = S32(uint32_t(p) + k);
}

// a0 bit count k, a1 buffer, a2 address of the position word: v0 = the k bits
// at the position; the word advances by k.
GAME_FUNC(main_1050, 80007004, 0x6C) {
    const uint32_t k = U32(ctx->r4), buffer = U32(ctx->r5), word = U32(ctx->r6);
    const int32_t p = s32(rdram, word);
    const uint32_t byte = buffer + uint32_t(p / 8);
    uint32_t w = 0;
    for (uint32_t j = 0; j < 4; ++j) w |= uint32_t(u8(rdram, byte + j)) << (8 * j);
    put32(rdram, word, uint32_t(p) + k);
    ctx->r2 = S32((w >> (uint32_t(p) & 7)) & ~(0xFFFFFFFFu << (k & 31)));
}

// ==== The text codec ==============================================================================

namespace {

// The codec's registers: t0 pending bits, t1 accumulator, a2 bit budget,
// a0 output, a1 input, t7 output end, t9 the core's return address, t8
// inside a run. The limits bound what the console left to the caller: the
// decoder never writes text past the field it was given (its zero lands at
// the field's end at the latest) and never reads the bit buffer past its
// capacity (the budget ends the codec before such bits are used).
struct Codec {
    uint32_t t0, t1;
    int32_t budget;
    uint32_t out, in, end, ret, in_run;
    // Output bytes at offsets from out_start of out_room or more are not
    // written; source bytes at offsets from in_start of in_room or more read
    // as zero.
    uint32_t out_start = 0, out_room = 0xFFFFFFFF;
    uint32_t in_start = 0, in_room = 0xFFFFFFFF;

    static Codec load(const zarnet_context* ctx) {
        return {U32(ctx->r8), U32(ctx->r9), int32_t(U32(ctx->r6)), U32(ctx->r4),
                U32(ctx->r5), U32(ctx->r15), U32(ctx->r25), U32(ctx->r24)};
    }
    void store(zarnet_context* ctx) const {
        ctx->r8 = S32(t0);
        ctx->r9 = S32(t1);
        ctx->r6 = S32(uint32_t(budget));
        ctx->r4 = S32(out);
        ctx->r5 = S32(in);
        ctx->r15 = S32(end);
        ctx->r25 = S32(ret);
        ctx->r24 = S32(in_run);
    }
};

void put_output(uint8_t* rdram, const Codec& c, uint32_t at, uint8_t b) {
    if (at - c.out_start < c.out_room) put8(rdram, at, b);
}

uint8_t source_byte(const uint8_t* rdram, const Codec& c, uint32_t at) {
    return at - c.in_start < c.in_room ? u8(rdram, at) : 0;
}

// The end of the codec: the caller gets control back with ra = t9.
void end_codec(zarnet_context* ctx, const Codec& c) {
    c.store(ctx);
    ctx->r31 = S32(c.ret);
}

// func_80007240: the pending bits, left-aligned in the accumulator's low
// byte, become one last byte unless the output is full.
void write_last_byte(uint8_t* rdram, zarnet_context* ctx, Codec& c) {
    c.t1 >>= (c.t0 & 31);
    if (c.out != c.end) put_output(rdram, c, c.out, uint8_t(c.t1));
    end_codec(ctx, c);
}

// static_1_800071D4: appends the low m bits of v, most significant first;
// false when the budget has run out (the item is dropped and the codec ends).
bool write_bits(uint8_t* rdram, zarnet_context* ctx, Codec& c, uint32_t v, uint32_t m) {
    ctx->r2 = S32(v);
    ctx->r3 = S32(m);
    c.budget -= int32_t(m);
    if (c.budget < 0) {
        c.t1 <<= 8;
        write_last_byte(rdram, ctx, c);
        return false;
    }
    c.t1 = (c.t1 << (m & 31)) | v;
    c.t0 += m;
    const uint32_t keep = c.t0 & 7;
    for (uint32_t i = c.t0 >> 3; i-- > 0;) put_output(rdram, c, c.out++, uint8_t(c.t1 >> (keep + 8 * i)));
    c.t0 = keep;
    return true;
}

// static_1_80007100: v = the next m bits; false when the budget has run out
// (a zero byte ends the text and the codec ends).
bool read_bits(uint8_t* rdram, zarnet_context* ctx, Codec& c, uint32_t m, uint32_t& v) {
    ctx->r3 = S32(m);
    c.budget -= int32_t(m);
    if (c.budget < 0) {
        const uint32_t offset = c.out - c.out_start;
        put8(rdram, c.out_start + (offset > c.out_room ? c.out_room : offset), 0);
        end_codec(ctx, c);
        return false;
    }
    if (c.t0 <= 16) {
        const uint32_t value = uint32_t(source_byte(rdram, c, c.in)) << 8 | source_byte(rdram, c, c.in + 1);
        c.t1 |= (value << 16) >> c.t0;
        c.in += 2;
        c.t0 += 16;
    }
    v = c.t1 >> ((32 - m) & 31);
    c.t1 <<= (m & 31);
    c.t0 -= m;
    ctx->r2 = S32(v);
    return true;
}

bool printable(uint8_t b) { return b >= 0x20 && b <= 0x7E; }

// Index of the code in the two-byte character table (searched up to its
// zero end), or the missing index.
uint32_t code_index(const uint8_t* rdram, uint32_t code) {
    for (uint32_t n = 0; n < kMissingIndex; ++n) {
        const uint16_t e = table_entry(rdram, n);
        if (e == 0) break;
        if (e == code) return n;
    }
    return kMissingIndex;
}

void encode(uint8_t* rdram, zarnet_context* ctx, Codec& c) {
    for (;;) {
        c.in_run = 0;
        if (printable(u8(rdram, c.in))) {
            for (uint8_t b; printable(b = u8(rdram, c.in)); ++c.in) {
                if (c.in_run == 0) {
                    if (!write_bits(rdram, ctx, c, 7, 3)) return;
                    c.in_run = 1;
                }
                if (!write_bits(rdram, ctx, c, b, 7)) return;
            }
            if (!write_bits(rdram, ctx, c, 0, 2)) return;
        }
        const uint32_t code = uint32_t(u8(rdram, c.in)) << 8 | u8(rdram, c.in + 1);
        if (!write_bits(rdram, ctx, c, code_index(rdram, code), 12)) return;
        c.in += 2;
    }
}

void decode(uint8_t* rdram, zarnet_context* ctx, Codec& c) {
    uint32_t v;
    if (!read_bits(rdram, ctx, c, 0, v)) return;
    for (;;) {
        if ((c.t1 >> 29) == 7) {
            if (!read_bits(rdram, ctx, c, 3, v)) return;
            while ((c.t1 >> 30) != 0) {
                if (!read_bits(rdram, ctx, c, 7, v)) return;
                put_output(rdram, c, c.out++, uint8_t(v));
            }
            if (!read_bits(rdram, ctx, c, 2, v)) return;
        }
        if (!read_bits(rdram, ctx, c, 12, v)) return;
        const uint16_t h = u16(rdram, kTwoByteTable + 2 * v);
        put_output(rdram, c, c.out, uint8_t(h >> 8));
        put_output(rdram, c, c.out + 1, uint8_t(h));
        c.out += 2;
    }
}

// The core over a0 output, a1 input, a2 capacity C in bytes, a3 mode (0
// decodes). `field` is the text size when an entry knows it.
void run_codec(uint8_t* rdram, zarnet_context* ctx, uint32_t field, bool field_known) {
    Codec c = Codec::load(ctx);
    const int32_t capacity = int32_t(U32(ctx->r6));
    const bool encoding = U32(ctx->r7) != 0;
    c.ret = U32(ctx->r31);
    c.end = c.out + uint32_t(capacity);
    c.budget = int32_t(8u * uint32_t(capacity));
    if (capacity <= 0) {
        end_codec(ctx, c);
        return;
    }
    c.t0 = 0;
    c.t1 = 0;
    if (encoding) {
        encode(rdram, ctx, c);
    } else {
        c.in_start = c.in;
        c.in_room = uint32_t(capacity);
        if (field_known) {
            c.out_start = c.out;
            c.out_room = field;
        }
        decode(rdram, ctx, c);
    }
}

// The entries: a0, a1, a2 text size n, a3 mode; the capacity is
// 3 x ((n + 2) / 4) bytes.
void codec_entry(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t n = U32(ctx->r6);
    ctx->r6 = S32(3 * ((n + 2) >> 2));
    run_codec(rdram, ctx, n, true);
}

} // namespace

// Codec core: a0 output, a1 input, a2 capacity C, a3 mode (0 decodes).
GAME_FUNC(main_1050, 80007070, 0x90) { run_codec(rdram, ctx, 0, false); }

// Codec reader: v1 bit count; v0 = the bits, or the codec ends.
GAME_STATIC_FUNC(main_1050, 1, 80007100, 0xD4) {
    Codec c = Codec::load(ctx);
    uint32_t v;
    if (read_bits(rdram, ctx, c, U32(ctx->r3), v)) c.store(ctx);
}

// Codec writer: v0 value, v1 bit count; appends them, or the codec ends.
GAME_STATIC_FUNC(main_1050, 1, 800071D4, 0x48) {
    Codec c = Codec::load(ctx);
    if (write_bits(rdram, ctx, c, U32(ctx->r2), U32(ctx->r3))) c.store(ctx);
}

// a0 bit buffer, a1 text, a2 text size: packs the text.
GAME_FUNC(main_1050, 8000721C, 0x4) {
    ctx->r7 = 1;
    codec_entry(rdram, ctx);
}

// a0, a1, a2 text size, a3 mode.
GAME_FUNC(main_1050, 80007220, 0x18) { codec_entry(rdram, ctx); }

// a0 text, a1 bit buffer, a2 text size: unpacks the text.
GAME_FUNC(main_1050, 80007238, 0x8) {
    ctx->r7 = 0;
    codec_entry(rdram, ctx);
}

// Writes the last partial byte and ends the codec.
GAME_FUNC(main_1050, 80007240, 0xC) {
    Codec c = Codec::load(ctx);
    write_last_byte(rdram, ctx, c);
}

// Ends the codec.
GAME_FUNC(main_1050, 8000724C, 0x8) { end_codec(ctx, Codec::load(ctx)); }

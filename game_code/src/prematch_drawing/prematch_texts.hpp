// Text writing shared by the pre-match overlay's label builders (ovl_c).
//
// Labels are NUL-terminated strings in the game's text encoding (a byte of
// 0x80-0x9F or 0xE0-0xFF starts a two-byte character) built piece after
// piece, each piece starting at the NUL the previous one left. Most of them
// live in the main segment's text slots: 80 text bytes followed by the
// slot's two keys. A piece written into a slot stops at the slot's 79th
// byte on a character boundary, so a long name can neither overwrite the
// keys (the label would never be found again and a slot would be taken
// every frame) nor the next slot; a label that fits is written byte for
// byte as the console writes it.
#pragma once

#include <cstdint>

#include "prematch_drawing.hpp"

GAME_DECL(80006C64); // the digit character of a value
GAME_DECL(80006E20); // the text slot of a key pair
GAME_DECL(80008424); // a number in decimal, v0 = its NUL

namespace game_code::prematch {

// Returned whenever no text slot can be had.
constexpr uint32_t kFallbackText = 0x8016ACA8;

constexpr uint32_t kNoLimit = 0xFFFFFFFF;

// Where the next byte of a text goes and the last address its NUL may take.
// `full` is set once a piece did not fit; nothing is appended after that.
struct TextOut {
    uint32_t at;
    uint32_t limit = kNoLimit;
    bool full = false;
};

inline bool two_byte_lead(uint8_t b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

// The writer for a text at `dest`: bounded by the text slot that holds
// `dest`, unbounded anywhere else (a caller's own buffer).
inline TextOut text_out(const uint8_t* rdram, uint32_t dest) {
    const uint32_t slots = u32(rdram, kTextSlots);
    const uint32_t offset = dest - slots;
    if (slots == 0 || offset >= kTextSlotCount * kTextSlotSize) return {dest};
    return {dest, slots + offset / kTextSlotSize * kTextSlotSize + kTextSlotText - 1};
}

// Marks the text as ended at its current position.
inline void finish(uint8_t* rdram, const TextOut& out) { put8(rdram, out.at, 0); }

// True when `bytes` more bytes fit before the NUL's last place; otherwise
// the text is full from here on.
inline bool fits(TextOut& out, uint32_t bytes) {
    if (out.full || (out.limit != kNoLimit && uint64_t(out.at) + bytes > out.limit)) {
        out.full = true;
        return false;
    }
    return true;
}

// Appends the NUL-terminated text at `src`.
inline void append_text(uint8_t* rdram, TextOut& out, uint32_t src) {
    for (;;) {
        const uint8_t b = u8(rdram, src);
        if (b == 0) break;
        const uint32_t length = two_byte_lead(b) && u8(rdram, src + 1) != 0 ? 2 : 1;
        if (!fits(out, length)) break;
        for (uint32_t i = 0; i < length; ++i) put8(rdram, out.at++, u8(rdram, src++));
    }
    finish(rdram, out);
}

// Appends one one-byte character.
inline void append_byte(uint8_t* rdram, TextOut& out, uint8_t b) {
    if (fits(out, 1)) put8(rdram, out.at++, b);
    finish(rdram, out);
}

// Appends the text of a text id.
inline void append_id(uint8_t* rdram, zarnet_context* ctx, TextOut& out, uint32_t id) {
    const uint32_t text = text_of(rdram, ctx, id);
    append_text(rdram, out, text);
}

// Appends `value` formatted by the main segment's number writer (format
// flags as it takes them), written first into a buffer just below the
// guest stack.
inline void append_number(uint8_t* rdram, zarnet_context* ctx, TextOut& out, int32_t value, uint32_t flags = 0) {
    constexpr uint32_t kScratch = 48; // the callee's argument words, then 32 bytes of text
    const uint32_t buffer = push_frame(ctx, kScratch) + 16;
    args(ctx, buffer, uint32_t(value), flags);
    GAME_CALL(80008424);
    pop_frame(ctx, kScratch);
    append_text(rdram, out, buffer);
}

// The digit character of x (x & 15 through the digit table).
inline uint8_t digit(uint8_t* rdram, zarnet_context* ctx, int32_t x) {
    args(ctx, uint32_t(x));
    GAME_CALL(80006C64);
    return u8(rdram, U32(ctx->r2));
}

// The text slot of a key pair; `fresh` when it is taken but not built yet
// (its first byte is 0xFF).
struct Slot {
    uint32_t at = 0;
    bool fresh = false;
};
inline Slot text_slot(uint8_t* rdram, zarnet_context* ctx, uint32_t key0, uint32_t key1) {
    args(ctx, key0, key1);
    GAME_CALL(80006E20);
    const uint32_t at = U32(ctx->r2);
    return {at, at != 0 && u8(rdram, at) == 0xFF};
}

// The cache pattern of the label builders: the slot of the key pair, built
// by `build(out)` the first time; `fallback` when no slot can be had.
template <typename Build>
uint32_t cached_label(uint8_t* rdram, zarnet_context* ctx, uint32_t key0, uint32_t key1, Build&& build,
                      uint32_t fallback = kFallbackText) {
    const Slot slot = text_slot(rdram, ctx, key0, key1);
    if (slot.at == 0) return fallback;
    if (slot.fresh) {
        TextOut out = text_out(rdram, slot.at);
        build(out);
    }
    return slot.at;
}

// The name record (24-byte texts at 0x800A342A) of the first or second
// name halfword: the index itself when 0x800A4170 holds 2, else through the
// byte map at 0x800A43EC.
inline uint32_t name_record(const uint8_t* rdram, bool second) {
    const int32_t h = s16(rdram, second ? 0x800A4176 : 0x800A4174);
    const int32_t r = s16(rdram, 0x800A4170) == 2 ? h : u8(rdram, 0x800A43EC + uint32_t(h));
    return 0x800A342A + 24 * uint32_t(r);
}

// "A" alone, or "A<before>B<after>" with the pieces at 0x80174C70 and
// 0x80174C74 when B is a text that is not empty, cached under (A, B); the
// fallback text when A is empty or no slot can be had.
inline uint32_t two_name_label(uint8_t* rdram, zarnet_context* ctx, uint32_t a, uint32_t b) {
    if (u8(rdram, a) == 0) return kFallbackText;
    return cached_label(rdram, ctx, a, b, [&](TextOut& out) {
        append_text(rdram, out, a);
        if (b != 0 && u8(rdram, b) != 0) {
            append_text(rdram, out, 0x80174C70);
            append_text(rdram, out, b);
            append_text(rdram, out, 0x80174C74);
        }
    });
}

// The text of a 16-bit code (func_80127678): codes of the short table
// (no bits but 0x01, 0x02, 0x80) straight from their text ids, the others
// written once into the slot (code | 0x10000, 23).
uint32_t code_text(uint8_t* rdram, zarnet_context* ctx, uint32_t code);

} // namespace game_code::prematch

// Pre-match overlay (ovl_c), label texts: short labels built once into the
// main segment's text slots (names between fixed texts, numbers with a
// bracketed second number, letters with numbers, labels chosen by a code),
// numbered labels and record lines with their cached forms, and the texts
// of 16-bit codes, whose record names the fan edition's trampolines fetch
// from its relocated record table.
//
// Every builder returns the label's address in v0. A label kept in a slot
// is composed the first time its key pair is asked for and returned
// unchanged afterwards, whatever the game state it read then; no slot free
// (or a zero key) gives the fallback text.
#include "game_code/ovl_c_frames.hpp"
#include "prematch_texts.hpp"

using namespace game_code::prematch;
namespace label_frame = game_code::ovl_c_frames::numbered_label;
namespace line_frame = game_code::ovl_c_frames::record_line;
namespace code_frame = game_code::ovl_c_frames::code_text;

GAME_DECL(80006DC8);                // spacing codes for a pixel advance
GAME_DECL(800086D0);                // the width of a text in pixels
GAME_DECL(80009B10);                // an entry's name text
GAME_DECL(8009FE34);                // trampolines to the record names
GAME_DECL(8009FE48);
GAME_DECL(8009FE5C);
GAME_DECL(800F94F8);                // an entry's unpacked name
GAME_DECL(800FDF54);                // entry n of the text table of resource 105
GAME_DECL_IN(8011BB50, ovl_c);      // the game-state mode
GAME_DECL(8012676C);
GAME_DECL(80126800);
GAME_DECL(80126C20);
GAME_DECL(80126C64);
GAME_DECL(80126D58);
GAME_DECL(801273C0);

namespace {

constexpr uint32_t kLargeText = 0x8016AF70;
constexpr uint32_t kFallbackOfPacked = 0x8016B1DC;
constexpr uint32_t kShortCodes = 0x8016AF84; // four text ids, by code & 3
constexpr uint32_t kNameBefore = 0x80174C70;
constexpr uint32_t kNameAfter = 0x80174C74;
constexpr uint32_t kParticipants = 0x800A0730;
constexpr uint32_t kCompanions = 0x800A35B8;
constexpr uint32_t kSideWord = 0x8003EFB4;
constexpr uint32_t kSlotNames = 0x80176400; // 34-byte slot records, name at +0
constexpr uint32_t kGameStateTwoSides = 0x20;

bool two_sides(const uint8_t* rdram) { return (u16(rdram, kGameState) & kGameStateTwoSides) != 0; }

uint32_t name_of(uint8_t* rdram, zarnet_context* ctx, uint32_t entry, uint32_t companion) {
    args(ctx, entry, companion);
    GAME_CALL(80009B10);
    return U32(ctx->r2);
}

// digit(m / 10) when that is not 0, then digit of the units of m.
void two_digits(uint8_t* rdram, zarnet_context* ctx, TextOut& out, int32_t m) {
    const int32_t tens = m / 10;
    if (tens != 0) append_byte(rdram, out, digit(rdram, ctx, tens));
    append_byte(rdram, out, digit(rdram, ctx, m - 10 * tens));
}

// Label words of the numbered label kinds 1-6.
constexpr uint32_t kLabelWords[6] = {0xF17E, 0xF180, 0xF17D, 0xF181, 0xF182, 0xF183};

// One field of a record line: where its value is, its cell width in
// pixels, its number format and the texts around it.
struct LineField {
    uint32_t offset;
    int32_t width;
    uint32_t flags;
    uint32_t before, after;
};
constexpr LineField kLineFields[5] = {
    {6, 30, 0, 0, 0xF1AB}, {0, 20, 0, 0, 0xF1AC}, {2, 20, 0, 0, 0xF1AD},
    {4, 20, 0, 0, 0xF1AE}, {8, 52, 0x80, 0xF1AF, 0},
};

// Spacing codes for an advance of n pixels: a pair per 35 pixels or less,
// then the NUL.
uint32_t spacing_bytes(int32_t n) { return 2 * uint32_t((n + 34) / 35) + 1; }

// The end of a code text and of its resume points: v0 = the NUL, s0 and
// ra back, the 24-byte frame released.
void end_code_text(uint8_t* rdram, zarnet_context* ctx, const TextOut& out) {
    finish(rdram, out);
    const uint32_t at = sp(ctx);
    ctx->r16 = S32(u32(rdram, at + code_frame::kS0));
    ctx->r31 = S32(u32(rdram, at + code_frame::kRa));
    pop_frame(ctx, code_frame::kSize);
    ctx->r2 = S32(out.at);
}

// Record i's name at v0 + a1 (the trampoline set v0), then the texts of the
// resume point.
TextOut record_name(uint8_t* rdram, zarnet_context* ctx) {
    TextOut out = text_out(rdram, U32(ctx->r4));
    append_text(rdram, out, U32(ctx->r2) + U32(ctx->r5));
    return out;
}

} // namespace

uint32_t game_code::prematch::code_text(uint8_t* rdram, zarnet_context* ctx, uint32_t code) {
    if ((code & ~0x83u) == 0) return text_of(rdram, ctx, u16(rdram, kShortCodes + 2 * (code & 3)));
    return cached_label(rdram, ctx, code | 0x10000, 23, [&](TextOut& out) {
        args(ctx, out.at, code);
        GAME_CALL(801273C0);
    });
}

// ==== Cached labels ================================================================

// a0 text A, a1 text B: "A" or "A (B)" with the pieces around B.
GAME_FUNC(ovl_c, 801265B0, 0xC0) { ctx->r2 = S32(two_name_label(rdram, ctx, U32(ctx->r4), U32(ctx->r5))); }

// a0 text A: the piece at 0x8016AF7C, then A; the fallback for an empty A.
GAME_FUNC(ovl_c, 80126670, 0x84) {
    const uint32_t a = U32(ctx->r4);
    if (u8(rdram, a) == 0) {
        ctx->r2 = S32(kFallbackText);
        return;
    }
    ctx->r2 = S32(cached_label(rdram, ctx, a, 6, [&](TextOut& out) {
        append_text(rdram, out, 0x8016AF7C);
        append_text(rdram, out, a);
    }));
}

// a0 text A: the piece at 0x8016AF74, then A.
GAME_FUNC(ovl_c, 801266F4, 0x78) {
    const uint32_t a = U32(ctx->r4);
    ctx->r2 = S32(cached_label(rdram, ctx, a, 28, [&](TextOut& out) {
        append_text(rdram, out, 0x8016AF74);
        append_text(rdram, out, a);
    }));
}

// a0 packed value v: v & 0x3F, then "(n)" with n = bits 12-17 when any of
// bits 10-14 is set. Its own fallback text.
GAME_FUNC(ovl_c, 80126B3C, 0xA8) {
    const uint32_t v = U32(ctx->r4);
    ctx->r2 = S32(cached_label(
        rdram, ctx, v, 7,
        [&](TextOut& out) {
            append_number(rdram, ctx, out, int32_t(v & 0x3F));
            if (v & 0x7C00) {
                append_byte(rdram, out, 0x28);
                append_number(rdram, ctx, out, int32_t((v >> 12) & 0x3F));
                append_byte(rdram, out, 0x29);
            }
        },
        kFallbackOfPacked));
}

// a0 = n: below 0xF0, entry n of the text table of resource 105 (or 0);
// else the text of id n + 0xF0C0. Not cached.
GAME_FUNC(ovl_c, 80126BE4, 0x3C) {
    const int32_t n = int32_t(U32(ctx->r4));
    if (n < 0xF0) {
        GAME_TAIL_CALL(800FDF54);
    }
    ctx->r2 = S32(text_of(rdram, ctx, uint32_t(n) + 0xF0C0));
}

// a0 = n (1-99): the piece at 0x80174C94 for 1, else the piece at
// 0x80174C98 and n; then the piece at 0x80174C9C. 100 and more share the
// fixed text at 0x8016AF70.
GAME_FUNC(ovl_c, 80126E68, 0xCC) {
    const int32_t n = int32_t(U32(ctx->r4));
    if (n == 0) {
        ctx->r2 = S32(kFallbackText);
        return;
    }
    if (n >= 100) {
        ctx->r2 = S32(kLargeText);
        return;
    }
    ctx->r2 = S32(cached_label(rdram, ctx, uint32_t(n) | 0x10000, 16, [&](TextOut& out) {
        if (n == 1) {
            append_text(rdram, out, 0x80174C94);
        } else {
            append_text(rdram, out, 0x80174C98);
            append_number(rdram, ctx, out, n);
        }
        append_text(rdram, out, 0x80174C9C);
    }));
}

// a0 = n: a capital letter for n / 256 (1 = A), then the number n & 0xFF
// when it is not 0.
GAME_FUNC(ovl_c, 80126F34, 0x9C) {
    const int32_t n = int32_t(U32(ctx->r4));
    if (n == 0) {
        ctx->r2 = S32(kFallbackText);
        return;
    }
    ctx->r2 = S32(cached_label(rdram, ctx, uint32_t(n) | 0x10000, 24, [&](TextOut& out) {
        const int32_t q = n / 256;
        if (q != 0) append_byte(rdram, out, uint8_t(q + 0x40));
        if (n & 0xFF) append_number(rdram, ctx, out, n & 0xFF);
        finish(rdram, out);
    }));
}

// a0 = k (1-44): the text of id 0xF1E1 + bits 4-7 of word k of the table at
// 0x80105A80. Not cached.
GAME_FUNC(ovl_c, 8012704C, 0x54) {
    const int32_t k = int32_t(U32(ctx->r4));
    if (k < 1 || k > 44) {
        ctx->r2 = S32(kFallbackText);
        return;
    }
    const uint32_t id = 0xF1E1 + ((u32(rdram, 0x80105A80 + 4 * uint32_t(k)) >> 4) & 0xF);
    ctx->r2 = S32(text_of(rdram, ctx, id));
}

// a0 = n: (n & 0xFF) + 1, then the piece at 0x80174CA0 for two sides (game
// state bit 0x20), else the one at 0x80174CAC.
GAME_FUNC(ovl_c, 801270A0, 0xA4) {
    const uint32_t n = U32(ctx->r4);
    ctx->r2 = S32(cached_label(rdram, ctx, n | 0x10000, 18, [&](TextOut& out) {
        append_number(rdram, ctx, out, int32_t((n & 0xFF) + 1));
        append_text(rdram, out, two_sides(rdram) ? 0x80174CA0 : 0x80174CAC);
    }));
}

// a0 = n: the text at 0x800A3410 and text 0xF1C1; for n 16-21 also the
// text 0xF1C7 + 2 (n - 16) and text 0xF1C5 when 0x800A4170 holds 2, else
// 0xF1C4.
GAME_FUNC(ovl_c, 80127144, 0x114) {
    const int32_t n = int32_t(U32(ctx->r4));
    ctx->r2 = S32(cached_label(rdram, ctx, uint32_t(n) | 0x10000, 19, [&](TextOut& out) {
        append_text(rdram, out, 0x800A3410);
        append_id(rdram, ctx, out, 0xF1C1);
        if (n >= 16 && n <= 21) {
            append_id(rdram, ctx, out, 0xF1C7 + 2 * uint32_t(n - 16));
            append_id(rdram, ctx, out, s16(rdram, 0x800A4170) == 2 ? 0xF1C5 : 0xF1C4);
        }
    }));
}

// a0 = n: text 0xF1D9 + (n & 3), then by n & 0xF0: 0x10 text 0xF1D8, 0x20
// text 0xF1D7, 0x30 text 0xF0FB.
GAME_FUNC(ovl_c, 80127258, 0xD4) {
    const uint32_t n = U32(ctx->r4);
    ctx->r2 = S32(cached_label(rdram, ctx, n | 0x10000, 27, [&](TextOut& out) {
        append_id(rdram, ctx, out, 0xF1D9 + (n & 3));
        switch (n & 0xF0) {
        case 0x10: append_id(rdram, ctx, out, 0xF1D8); break;
        case 0x20: append_id(rdram, ctx, out, 0xF1D7); break;
        case 0x30: append_id(rdram, ctx, out, 0xF0FB); break;
        default: break;
        }
    }));
}

// a0 = n: the piece at 0x80174C98, (n & 0xFF) + 1, the piece at 0x80174CD0.
GAME_FUNC(ovl_c, 8012732C, 0x94) {
    const uint32_t n = U32(ctx->r4);
    ctx->r2 = S32(cached_label(rdram, ctx, n | 0x10000, 22, [&](TextOut& out) {
        append_text(rdram, out, 0x80174C98);
        append_number(rdram, ctx, out, int32_t((n & 0xFF) + 1));
        append_text(rdram, out, 0x80174CD0);
    }));
}

// No arguments: "<...>" around the name of the current series, chosen by
// bit 0x10000 of the word 0x800A44D8; the fallback while resource 12 is not
// loaded.
GAME_FUNC(ovl_c, 801277AC, 0xFC) {
    if (cached_record(rdram, ctx, 12, 0) == 0) {
        ctx->r2 = S32(kFallbackText);
        return;
    }
    ctx->r2 = S32(cached_label(rdram, ctx, 0x10000, 21, [&](TextOut& out) {
        append_byte(rdram, out, 0x3C);
        if ((u32(rdram, 0x800A44D8) & 0x10000) == 0) {
            const int32_t b = s8(rdram, 0x8009C1C0);
            append_id(rdram, ctx, out, u16(rdram, 0x8016B108 + 2 * uint32_t(b)));
            append_id(rdram, ctx, out, 0xF633);
        } else {
            const int32_t b = s8(rdram, 0x800A1B91);
            append_id(rdram, ctx, out, u16(rdram, 0x8016B128 + 2 * uint32_t(b)));
            const int32_t c = s8(rdram, 0x8009FDC4);
            if (c != 0) append_id(rdram, ctx, out, u16(rdram, 0x8016B138 + 2 * uint32_t(c)));
        }
        append_byte(rdram, out, 0x3E);
    }));
}

// a0 = address of a two-byte character: that character alone.
GAME_FUNC(ovl_c, 801278A8, 0x78) {
    const uint32_t p = U32(ctx->r4);
    if (p == 0) {
        ctx->r2 = S32(kFallbackText);
        return;
    }
    const uint8_t first = u8(rdram, p), second = u8(rdram, p + 1);
    ctx->r2 = S32(cached_label(rdram, ctx, uint32_t(first) << 8 | second, 11, [&](TextOut& out) {
        put8(rdram, out.at, first);
        put8(rdram, out.at + 1, second);
        put8(rdram, out.at + 2, 0);
    }));
}

// a0 = n: the name of entry n (slot record n on screen 11) between the
// pieces at 0x80174CD8 and 0x80174CE0. Its 64-byte frame holds the
// unpacked name at sp+0x10.
GAME_FUNC(ovl_c, 80127920, 0xD8) {
    constexpr uint32_t kSize = 64, kName = 0x10, kRa = 0x3C;
    const uint32_t n = U32(ctx->r4);
    const uint32_t at = push_frame(ctx, kSize);
    put32(rdram, at + kRa, U32(ctx->r31));
    const uint32_t label = cached_label(rdram, ctx, n | 0x1000, 17, [&](TextOut& out) {
        append_text(rdram, out, 0x80174CD8);
        GAME_CALL_IN(8011BB50, ovl_c);
        uint32_t name = kSlotNames + 34 * n;
        if (U32(ctx->r2) != 11) {
            name = at + kName;
            args(ctx, n, name);
            GAME_CALL(800F94F8);
        }
        append_text(rdram, out, name);
        append_text(rdram, out, 0x80174CE0);
    });
    ctx->r31 = S32(u32(rdram, at + kRa));
    pop_frame(ctx, kSize);
    ctx->r2 = S32(label);
}

// a0 = address of two text ids (h0, h1): text h0 and the lookup's default
// text, the names of the side in 0x8003EFB4 ("A (B)" with two sides), then
// text h1.
GAME_FUNC(ovl_c, 80129ED4, 0x188) {
    const uint32_t ids = U32(ctx->r4);
    const uint32_t h0 = u16(rdram, ids), h1 = u16(rdram, ids + 2);
    const Slot slot = text_slot(rdram, ctx, (h0 + h1) << 16, 29);
    if (slot.at == 0) {
        ctx->r2 = S32(kFallbackText);
        return;
    }
    // The names are fetched before the slot is looked at.
    const uint32_t i = u32(rdram, kSideWord);
    const uint32_t first =
        name_of(rdram, ctx, u32(rdram, kParticipants + 4 * i), u32(rdram, kCompanions + 4 * i));
    const uint32_t second = two_sides(rdram) ? name_of(rdram, ctx, u32(rdram, kParticipants + 4 + 4 * i),
                                                       u32(rdram, kCompanions + 4 + 4 * i))
                                             : 0;
    if (slot.fresh) {
        TextOut out = text_out(rdram, slot.at);
        if (h0 != 0) {
            append_id(rdram, ctx, out, h0);
            // The console hands the address of a fixed text to the id copier,
            // which finds no id there and copies its default text.
            append_id(rdram, ctx, out, 0x80174D2C);
        }
        append_text(rdram, out, first);
        if (second != 0 && u8(rdram, second) != 0) {
            append_text(rdram, out, kNameBefore);
            append_text(rdram, out, second);
            append_text(rdram, out, kNameAfter);
        }
        if (h1 != 0) append_id(rdram, ctx, out, h1);
    }
    ctx->r2 = S32(slot.at);
}

// ==== Numbered labels and record lines ======================================================

// a0 destination, a1 label code c, a2 value v: the derived number n (v / 2
// with bit 0x10, v % 5 with 0x20, v & 0xFF as a fraction with 0x80, else
// v), then the label at the kind switch.
GAME_FUNC(ovl_c, 8012676C, 0x94) {
    const uint32_t dest = U32(ctx->r4), code = U32(ctx->r5);
    const int32_t v = int32_t(U32(ctx->r6));
    const uint32_t at = push_frame(ctx, label_frame::kSize);
    for (uint32_t i = 0; i < 5; ++i) put32(rdram, at + label_frame::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + label_frame::kRa, U32(ctx->r31));
    int32_t n = v;
    uint32_t form = 0;
    if (code & 0x10) {
        n = v / 2;
        form = label_frame::kHalving;
    } else if (code & 0x20) {
        n = v % 5;
    } else if (code & 0x80) {
        n = v & 0xFF;
        form = label_frame::kFraction;
    }
    ctx->r2 = S32(code & 0xF);
    ctx->r17 = S32(dest);
    ctx->r18 = S32(n);
    ctx->r19 = S32(v);
    ctx->r20 = S32(form);
    GAME_TAIL_CALL(80126800);
}

// The kind switch of the numbered label (registers in ovl_c_frames.hpp):
// kinds 1-6 a label word and "word m", kind 7 a name record alone, a
// fraction "m/d" (d = bits 8-15 of v) without the word; m = n + 1, at most
// two digits through the digit table. Kinds 0 and 8-15 write nothing.
GAME_FUNC(ovl_c, 80126800, 0x290) {
    const uint32_t kind = U32(ctx->r2), dest = U32(ctx->r17);
    const int32_t n = int32_t(U32(ctx->r18)), v = int32_t(U32(ctx->r19));
    uint32_t form = U32(ctx->r20);
    if (kind != 0 && kind <= 7) {
        uint32_t label = 0;
        if (kind == 7) {
            label = name_record(rdram, n != 0);
            form |= label_frame::kNoNumber;
        } else {
            label = text_of(rdram, ctx, kLabelWords[kind - 1]);
        }
        const int32_t m = n + 1;
        TextOut out = text_out(rdram, dest);
        if (form & label_frame::kFraction) {
            two_digits(rdram, ctx, out, m);
            append_byte(rdram, out, 0x2F);
            two_digits(rdram, ctx, out, (v >> 8) & 0xFF);
        } else {
            append_text(rdram, out, label);
            if ((form & label_frame::kNoNumber) == 0) {
                append_byte(rdram, out, 0x20);
                two_digits(rdram, ctx, out, m);
            }
            if (form & label_frame::kHalving) {
                append_byte(rdram, out, 0xA5);
                append_byte(rdram, out, digit(rdram, ctx, (v & 1) + 1));
            }
        }
    }
    const uint32_t at = sp(ctx);
    for (uint32_t i = 0; i < 5; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + label_frame::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, at + label_frame::kRa));
    pop_frame(ctx, label_frame::kSize);
}

// a0 label code, a1 value (both 16-bit): code 0 gives text 0xF17F for a
// value, else 0xF17E (not cached); any other code the numbered label, once
// per (code, value).
GAME_FUNC(ovl_c, 80126A90, 0xAC) {
    const uint32_t code = U32(ctx->r4) & 0xFFFF, v = U32(ctx->r5) & 0xFFFF;
    if (code == 0) {
        ctx->r2 = S32(text_of(rdram, ctx, v != 0 ? 0xF17F : 0xF17E));
        return;
    }
    ctx->r2 = S32(cached_label(rdram, ctx, code << 16 | v, 8, [&](TextOut& out) {
        args(ctx, out.at, code, v);
        GAME_CALL(8012676C);
    }));
}

// a0 destination, a1 record R (five halfwords), a2 flag: the record line,
// fields 1-3 (flag 0) or 0-4, each right-aligned in its cell with spacing
// codes; v0 = the final NUL. The loop runs through its test and body
// entries with the registers of ovl_c_frames.hpp.
GAME_FUNC(ovl_c, 80126C20, 0x44) {
    const uint32_t dest = U32(ctx->r4), record = U32(ctx->r5);
    const bool all = U32(ctx->r6) != 0;
    const uint32_t at = push_frame(ctx, line_frame::kSize);
    for (uint32_t i = 0; i < 6; ++i) put32(rdram, at + line_frame::kS0 + 4 * i, U32((&ctx->r16)[i]));
    put32(rdram, at + line_frame::kRa, U32(ctx->r31));
    ctx->r16 = S32(record);
    ctx->r18 = S32(dest);
    ctx->r19 = all ? 0 : 1;
    ctx->r20 = 0; // set once the line has reached the end of its text slot
    ctx->r21 = all ? 5 : 4;
    GAME_TAIL_CALL(80126D58);
}

// The loop test: the next field while s3 < s5, else v0 = the write
// position and the routine's end.
GAME_FUNC(ovl_c, 80126D58, 0x34) {
    if (int32_t(U32(ctx->r19)) < int32_t(U32(ctx->r21))) {
        ctx->r2 = 2;
        GAME_TAIL_CALL(80126C64);
    }
    const uint32_t at = sp(ctx);
    ctx->r2 = ctx->r18;
    for (uint32_t i = 0; i < 6; ++i) (&ctx->r16)[i] = S32(u32(rdram, at + line_frame::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, at + line_frame::kRa));
    pop_frame(ctx, line_frame::kSize);
}

// The loop body: field s3 of the record at s0, appended at s2.
GAME_FUNC(ovl_c, 80126C64, 0xF4) {
    const uint32_t i = U32(ctx->r19), record = U32(ctx->r16);
    const LineField& field = kLineFields[i];
    const uint32_t number = sp(ctx) + line_frame::kNumber;
    TextOut out = text_out(rdram, U32(ctx->r18));
    out.full = U32(ctx->r20) != 0;
    if (field.before != 0) append_id(rdram, ctx, out, field.before);
    args(ctx, number, uint32_t(int32_t(s16(rdram, record + field.offset))), field.flags);
    GAME_CALL(80008424);
    args(ctx, number, 0, 0x100);
    GAME_CALL(800086D0);
    const int32_t width = int32_t(U32(ctx->r2) & 0xFFFF);
    if (field.width > width && fits(out, spacing_bytes(field.width - width) - 1)) {
        args(ctx, out.at, uint32_t(field.width - width));
        GAME_CALL(80006DC8);
        out.at = U32(ctx->r2);
    }
    append_text(rdram, out, number);
    if (field.after != 0) append_id(rdram, ctx, out, field.after);
    ctx->r18 = S32(out.at);
    ctx->r19 = S32(i + 1);
    ctx->r20 = out.full ? 1 : 0;
    GAME_TAIL_CALL(80126D58);
}

// a0 record R, a1 flag: the record line, once per (flag, R+4, R+2, R+0);
// the two other fields are not part of the key.
GAME_FUNC(ovl_c, 80126D8C, 0xDC) {
    const uint32_t record = U32(ctx->r4), flag = U32(ctx->r5);
    const uint32_t key = (flag + 1) * 1000000u + uint32_t(int32_t(s16(rdram, record + 4))) * 10000u +
                         uint32_t(int32_t(s16(rdram, record + 2))) * 100u + uint32_t(int32_t(s16(rdram, record)));
    ctx->r2 = S32(cached_label(rdram, ctx, key, 14, [&](TextOut& out) {
        args(ctx, out.at, record, flag);
        GAME_CALL(80126C20);
    }));
}

// ==== Code texts ============================================================================

// a0 destination, a1 code c (kind c & 0xF00, member c & 0xFF): its text;
// v0 = the final NUL. A record name (kinds 0x100-0x600) continues through
// a trampoline of the fan edition, which fetches the names of its record
// table, to one of the resume points below, with v0 = b & 0x1F and
// a1 = 148 (b & 0x1F).
GAME_FUNC(ovl_c, 801273C0, 0x1C0) {
    const uint32_t dest = U32(ctx->r4), code = U32(ctx->r5);
    const uint32_t at = push_frame(ctx, code_frame::kSize);
    put32(rdram, at + code_frame::kS0, U32(ctx->r16));
    put32(rdram, at + code_frame::kRa, U32(ctx->r31));
    ctx->r16 = S32(code);
    const uint32_t kind = code & 0xF00, member = code & 0xFF;
    const bool name = kind == 0x400 || (kind >= 0x100 && kind <= 0x600 && member != 0xFF);
    if (name) {
        ctx->r2 = S32(member & 0x1F);
        ctx->r4 = S32(dest);
        ctx->r5 = S32((member & 0x1F) * 148);
        if (kind == 0x400) {
            GAME_TAIL_CALL(8009FE5C);
        }
        if (kind >= 0x500) {
            GAME_TAIL_CALL(8009FE34);
        }
        GAME_TAIL_CALL(8009FE48);
    }
    TextOut out = text_out(rdram, dest);
    switch (kind) {
    case 0x000:
        if (code & 0x08) {
            append_id(rdram, ctx, out, 0xF1DC + (code & 1));
            append_id(rdram, ctx, out, 0xF1F0);
        } else if (code & 0x40) {
            append_id(rdram, ctx, out, ((code & 0x70) == 0x40 ? 0xF1DF : 0xF1DC) + (code & 1));
        } else if (const uint32_t j = (code & 0x30) >> 4; j != 0) {
            append_id(rdram, ctx, out, 0xF1D9 + j - 1);
            append_id(rdram, ctx, out, 0xF0FB);
        }
        break;
    case 0x100:
    case 0x200:
    case 0x300:
        append_id(rdram, ctx, out, 0xF0D5);
        if (kind == 0x200) append_id(rdram, ctx, out, 0xF0FD);
        break;
    case 0x500:
    case 0x600:
        append_id(rdram, ctx, out, 0xF0D6);
        if (kind == 0x600) append_id(rdram, ctx, out, 0xF0FD);
        break;
    case 0x700:
        append_id(rdram, ctx, out, 0xF0FE);
        append_number(rdram, ctx, out, int32_t(member + 1));
        append_id(rdram, ctx, out, 0xF0FF);
        break;
    default: break;
    }
    end_code_text(rdram, ctx, out);
}

// Resume point of kinds 0x500 and 0x600: the name, text 0xF0D6 and for
// 0x600 text 0xF0FD.
GAME_FUNC(ovl_c, 80127580, 0x5C) {
    const uint32_t kind = U32(ctx->r16) & 0xF00;
    TextOut out = record_name(rdram, ctx);
    append_id(rdram, ctx, out, 0xF0D6);
    if (kind == 0x600) append_id(rdram, ctx, out, 0xF0FD);
    end_code_text(rdram, ctx, out);
}

// Resume point of kinds 0x100-0x300: the name, text 0xF0FC for 0x300 else
// 0xF0FB, and for 0x200 text 0xF0FD.
GAME_FUNC(ovl_c, 801275DC, 0x68) {
    const uint32_t kind = U32(ctx->r16) & 0xF00;
    TextOut out = record_name(rdram, ctx);
    append_id(rdram, ctx, out, kind == 0x300 ? 0xF0FC : 0xF0FB);
    if (kind == 0x200) append_id(rdram, ctx, out, 0xF0FD);
    end_code_text(rdram, ctx, out);
}

// Resume point of kind 0x400: the name and text 0xF0FB.
GAME_FUNC(ovl_c, 80127644, 0x34) {
    TextOut out = record_name(rdram, ctx);
    append_id(rdram, ctx, out, 0xF0FB);
    end_code_text(rdram, ctx, out);
}

// a0 code: the code's text, cached unless it is one of the short codes.
GAME_FUNC(ovl_c, 80127678, 0x98) { ctx->r2 = S32(code_text(rdram, ctx, U32(ctx->r4))); }

// a0 code: the text of code | 0x300, sharing its slots with func_80127678.
// No code calls it.
GAME_FUNC(ovl_c, 80127710, 0x9C) {
    const uint32_t code = U32(ctx->r4) | 0x300;
    ctx->r2 = S32(cached_label(rdram, ctx, code | 0x10000, 23, [&](TextOut& out) {
        args(ctx, out.at, code);
        GAME_CALL(801273C0);
    }));
}

// Pre-match overlay (ovl_c): the six-row text block. One shared block of
// six 64-byte rows holds the window a screen asks for: six rows of the
// character table (image resource 4), a grid of year numbers, or one of the
// fixed text lists. The block keeps the key of what it holds and is built
// again only when a request's key differs.
//
// Rows of a text list are bounded by their 64 bytes (63 and the NUL, never
// splitting a two-byte character), and the cut of list 4 only lands inside
// its row: the console copied without a bound and cut at any distance.
// Scans of the character table for its end stop at the end of guest memory
// when the table has no terminator.
#include "prematch_texts.hpp"

GAME_DECL(800086D0);
GAME_DECL(80006DC8);
GAME_DECL(801279F8);
GAME_DECL(80127A94);
GAME_DECL(80127B28);
GAME_DECL(80127D98);

using namespace game_code::prematch;

namespace {

constexpr uint32_t kBlock = 0x80175F08; // six rows of 64 bytes
constexpr uint32_t kRowBytes = 64;
constexpr uint32_t kRows = 6;
constexpr uint32_t kBlockKey = 0x8016B1E0;   // word: the key of the block's contents
constexpr uint32_t kTableWord = 0x80175F00;  // word: the character table last looked up
constexpr uint32_t kSectionCodes = 0x8016AC48;
constexpr uint32_t kFillCode = 0x8016ACA4;
constexpr uint32_t kRowPrefix = 0x8016B1E4; // six bytes
constexpr uint32_t kFillCharacter = 0x8016B1E6;
constexpr uint32_t kTextLists = 0x8016ABF4; // six text ids per list
constexpr uint32_t kEntryBytes = 32;
constexpr uint32_t kMemoryEnd = 0x80800000;
constexpr uint32_t kCharacterRows = 0x800, kNumberRows = 0x700;

// Image resource 4, noted in the table word.
uint32_t character_table(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t base = cached_record(rdram, ctx, 4, 0);
    put32(rdram, kTableWord, base);
    return base;
}

uint32_t section_code(int32_t j) { return kSectionCodes + 2 * uint32_t(j); }

bool same_code(const uint8_t* rdram, uint32_t a, uint32_t b) {
    return u8(rdram, a + 1) == u8(rdram, b + 1) && u8(rdram, a) == u8(rdram, b);
}

// The entry after `entry`, or 0 at the table's end (a first byte of 0) or
// at the end of guest memory.
uint32_t next_entry(const uint8_t* rdram, uint32_t entry) {
    const uint32_t next = entry + kEntryBytes;
    if (next >= kMemoryEnd - kEntryBytes || next < entry || u8(rdram, next) == 0) return 0;
    return next;
}

// The entry whose code is the fill code; the first entry when none is.
uint32_t fill_entry(const uint8_t* rdram, uint32_t base) {
    for (uint32_t f = base; f != 0; f = next_entry(rdram, f)) {
        if (same_code(rdram, f, kFillCode)) return f;
    }
    return base;
}

} // namespace

// a0 = k: the index of the character-table entry that starts section k,
// 0 when none does or there is no table.
GAME_FUNC(ovl_c, 801279F8, 0x9C) {
    const uint32_t code = section_code(int32_t(U32(ctx->r4)));
    const uint32_t base = character_table(rdram, ctx);
    ctx->r2 = 0;
    for (uint32_t e = base; e != 0; e = next_entry(rdram, e)) {
        if (same_code(rdram, e, code)) {
            ctx->r2 = S32((e - base) / kEntryBytes);
            return;
        }
    }
}

// a0 = m: how many sections, in list order, start among entries 0..m.
GAME_FUNC(ovl_c, 80127A94, 0x94) {
    const int32_t m = int32_t(U32(ctx->r4));
    const uint32_t base = character_table(rdram, ctx);
    int32_t j = 0;
    if (base != 0) {
        for (int32_t i = 0; i <= m; ++i) {
            const uint32_t e = base + kEntryBytes * uint32_t(i);
            if (e >= kMemoryEnd - kEntryBytes) break;
            if (same_code(rdram, e, section_code(j))) ++j;
        }
    }
    ctx->r2 = S32(j);
}

// a1 = n: character rows n .. n + 5, fifteen two-byte characters each
// after the row prefix, a section's code in the prefix of the row that
// starts it, the fill entry's row as copies of the fill character. 0
// without the table.
GAME_FUNC(ovl_c, 80127B28, 0x270) {
    const int32_t n = int32_t(U32(ctx->r5));
    const uint32_t base = character_table(rdram, ctx);
    if (base == 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t key = uint32_t(n) + kCharacterRows;
    ctx->r2 = S32(kBlock);
    if (key == u32(rdram, kBlockKey)) return;
    put32(rdram, kBlockKey, key);
    uint32_t e = base + kEntryBytes * uint32_t(n);
    const uint32_t f = fill_entry(rdram, base);
    args(ctx, uint32_t(n));
    GAME_CALL(80127A94);
    const int32_t v = int32_t(U32(ctx->r2));
    int32_t w = same_code(rdram, base + kEntryBytes * uint32_t(n), section_code(v - 1)) ? v - 1 : v;
    for (uint32_t r = 0; r < kRows; ++r) {
        const uint32_t row = kBlock + kRowBytes * r;
        for (uint32_t k = 0; k < 6; ++k) put8(rdram, row + k, u8(rdram, kRowPrefix + k));
        if (e != f && same_code(rdram, e, section_code(w))) {
            put8(rdram, row + 2, u8(rdram, section_code(w)));
            put8(rdram, row + 3, u8(rdram, section_code(w) + 1));
            ++w;
        }
        for (uint32_t c = 0; c < 15; ++c) {
            const uint32_t at = row + 6 + 2 * c;
            if (e == f) {
                put8(rdram, at, u8(rdram, kFillCharacter));
                put8(rdram, at + 1, u8(rdram, kFillCharacter + 1));
            } else {
                put8(rdram, at, u8(rdram, e));
                put8(rdram, at + 1, u8(rdram, e + 1));
                e += 2;
            }
        }
        put8(rdram, row + 36, 0);
        e += 2;
    }
    ctx->r2 = S32(kBlock);
}

// a1 = n: six rows of five years from 1950 + 5n, each right-aligned in 44
// pixels by spacing codes.
GAME_FUNC(ovl_c, 80127D98, 0xEC) {
    const int32_t n = int32_t(U32(ctx->r5));
    const uint32_t key = uint32_t(n) + kNumberRows;
    ctx->r2 = S32(kBlock);
    if (key == u32(rdram, kBlockKey)) return;
    put32(rdram, kBlockKey, key);
    constexpr uint32_t kSize = 80, kBuffer = 0x20;
    const uint32_t buffer = push_frame(ctx, kSize) + kBuffer;
    for (uint32_t r = 0; r < kRows; ++r) {
        uint32_t at = kBlock + kRowBytes * r;
        put8(rdram, at, 0);
        for (uint32_t c = 0; c < 5; ++c) {
            const int32_t year = 1950 + 5 * n + 5 * int32_t(r) + int32_t(c);
            args(ctx, buffer, uint32_t(year), 0);
            GAME_CALL(80008424);
            args(ctx, buffer, 0, 4);
            GAME_CALL(800086D0);
            const int32_t width = int32_t(U32(ctx->r2) & 0xFFFF);
            args(ctx, at, uint32_t(44 - width));
            GAME_CALL(80006DC8);
            at = U32(ctx->r2);
            for (uint32_t s = buffer; u8(rdram, s) != 0; ++s) put8(rdram, at++, u8(rdram, s));
            put8(rdram, at, 0);
        }
    }
    pop_frame(ctx, kSize);
    ctx->r2 = S32(kBlock);
}

// a0 = mode (low byte), a1 = n: character rows (bit 7), the number grid
// (0x40) or text list L (0x44 -> 3, 0x45 -> 4, 0x48 -> 6, 0x49 -> 5,
// otherwise mode & 15) for first row n. A text list stops at its first
// empty text and answers 0, leaving the rows built so far and the old key.
GAME_FUNC(ovl_c, 80127E84, 0x170) {
    const uint32_t mode = U32(ctx->r4) & 0xFF;
    const int32_t n = int32_t(U32(ctx->r5));
    if (mode & 0x80) {
        ctx->r4 = S32(mode & 0x7F);
        GAME_TAIL_CALL(80127B28);
    }
    if (mode == 0x40) {
        args(ctx, 0x40, uint32_t(n));
        GAME_TAIL_CALL(80127D98);
    }
    uint32_t list = mode & 0xF;
    switch (mode) {
    case 0x44: list = 3; break;
    case 0x45: list = 4; break;
    case 0x48: list = 6; break;
    case 0x49: list = 5; break;
    default: break;
    }
    const uint32_t key = uint32_t(n) + 256 * list;
    ctx->r2 = S32(kBlock);
    if (key == u32(rdram, kBlockKey)) return;
    for (uint32_t r = 0; r < kRows; ++r) {
        const uint32_t row = kBlock + kRowBytes * r;
        const uint32_t id = u16(rdram, kTextLists + 12 * list + 2 * r);
        if (id == 0) {
            put8(rdram, row, 0);
            continue;
        }
        const uint32_t text = text_of(rdram, ctx, id);
        if (u8(rdram, text) == 0) {
            ctx->r2 = 0;
            return;
        }
        TextOut out{row, row + kRowBytes - 1};
        append_text(rdram, out, text);
    }
    // List 4 ends row 2 at the column of entry n.
    const int64_t cut = 16 + 4 * int64_t(n);
    if (list == 4 && cut >= 0 && cut < int64_t(kRowBytes)) put8(rdram, kBlock + 2 * kRowBytes + uint32_t(cut), 0);
    put32(rdram, kBlockKey, key);
    ctx->r2 = S32(kBlock);
}

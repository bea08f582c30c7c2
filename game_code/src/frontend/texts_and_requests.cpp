// Front-end overlay (ovl_a), texts and requests: the text lookup by 16-bit
// id (the fan edition's routine answers first), texts copied, built and
// loaded by id, the number formats (time, date, eighths, five digits) with
// their cached forms kept in the main segment's text slots; the direction
// steps; and the fading draw requests with their fade levels.
#include "drawing.hpp"
#include "engine/heap_exhausted.hpp"
#include "game_code/game_functions.h"
#include "game_code/ovl_a_frames.hpp"
#include "guest.hpp"

using namespace game_code::guest;
using namespace game_code::drawing;
namespace lookup_frame = game_code::ovl_a_frames::text_lookup;

GAME_DECL(80000898); // game heap allocation
GAME_DECL(80006C78); // copies a string, v0 = its copied zero byte
GAME_DECL(80006E20); // text slot of a key pair
GAME_DECL(80008424); // writes a number in decimal, v0 = its zero byte
GAME_DECL(800A00A0); // trampoline through the hook word 0x800890A0
GAME_DECL(800E99B0);
GAME_DECL(800E9EE8);
GAME_DECL(800E9FE4);
GAME_DECL(800EA1B4);
GAME_DECL(800EA394);
GAME_DECL(800EA614);
GAME_DECL(800F0C80);
GAME_DECL(800F260C);

namespace {

// ---- texts -------------------------------------------------------------------------

constexpr uint32_t kIdTable = 0x80105090; // text addresses of ids 0xF0BF-0xF1F4
constexpr uint32_t kFirstTableId = 0xF0BF;
constexpr uint32_t kTableIds = 310;
constexpr uint32_t kRanges = 0x80105820; // {u16 first, u16 last, u16 ROM file} x 10
constexpr uint32_t kRangeCount = 10;
constexpr uint32_t kNoText = 0x80105568;
constexpr uint32_t kDateZero = 0x80105864;
constexpr uint32_t kEighthsNone = 0x80105870;
constexpr uint32_t kNumberZero = 0x8010587C;
constexpr uint32_t kDateSeparator = 0x8010C158;
constexpr uint32_t kNumberPrefix = 0x8010C15C;
constexpr uint32_t kNumberSuffix = 0x8010C160;

// Texts of the formats, by id.
constexpr uint32_t kAfterFirstField = 0xF1A7;
constexpr uint32_t kAfterWhole = 0xF1A8;
constexpr uint32_t kAfterSecondField = 0xF1A9;
constexpr uint32_t kAfterThirdField = 0xF1AA;

uint32_t text_of(uint8_t* rdram, zarnet_context* ctx, uint32_t id) {
    args(ctx, id);
    GAME_CALL(800E9EE8);
    return U32(ctx->r2);
}

// Appends the text at `text` at `at`; the end of the copy.
uint32_t append(uint8_t* rdram, zarnet_context* ctx, uint32_t at, uint32_t text) {
    args(ctx, at, text);
    GAME_CALL(80006C78);
    return U32(ctx->r2);
}

uint32_t append_id(uint8_t* rdram, zarnet_context* ctx, uint32_t at, uint32_t id) {
    return append(rdram, ctx, at, text_of(rdram, ctx, id));
}

uint32_t number(uint8_t* rdram, zarnet_context* ctx, uint32_t at, int32_t value) {
    args(ctx, at, uint32_t(value), 0);
    GAME_CALL(80008424);
    return U32(ctx->r2);
}

uint32_t character(uint8_t* rdram, uint32_t at, char c) {
    put8(rdram, at, uint8_t(c));
    put8(rdram, at + 1, 0);
    return at + 1;
}

// The text slot of a key pair, or 0 when every slot is taken.
uint32_t text_slot(uint8_t* rdram, zarnet_context* ctx, uint32_t key0, uint32_t key1) {
    args(ctx, key0, key1);
    GAME_CALL(80006E20);
    return U32(ctx->r2);
}

// A slot taken fresh starts with the byte 255: it still has to be filled.
bool fresh(const uint8_t* rdram, uint32_t slot) { return u8(rdram, slot) == 255; }

// ---- fading requests ---------------------------------------------------------------

constexpr uint32_t kDirections = 0x80105B48;
constexpr uint32_t kFadeTable = 0x80118AD8;    // word: 96 entries of 12 bytes
constexpr uint32_t kRequestTable = 0x801190F8; // word: 64 entries of 20 bytes
constexpr uint32_t kOneShotCounter = 0x80118A68;
constexpr uint32_t kFadeEntries = 96, kFadeEntrySize = 12;
constexpr uint32_t kRequestEntries = 64, kRequestEntrySize = 20;
constexpr uint32_t kRequestKeyTag = 0x10000000;

int32_t direction(const uint8_t* rdram, int32_t k) { return s32(rdram, kDirections + 4 * (uint32_t(k) & 15)); }

// The fade step of mode bits 0-2 for a base (32 gives the rise, 16 the fall).
int32_t fade_step(uint32_t mode, int32_t base) {
    switch (mode & 7) {
    case 1: return 255;
    case 2: return base / 2;
    case 3: return base;
    case 4: return 4 * base;
    default: return 2 * base;
    }
}

uint32_t request_entry(const uint8_t* rdram, uint32_t i) { return u32(rdram, kRequestTable) + kRequestEntrySize * i; }

// The first request entry holding `key` (and `data` unless by key alone).
uint32_t find_request(const uint8_t* rdram, uint32_t key, uint32_t data, bool by_key) {
    for (uint32_t i = 0; i < kRequestEntries; ++i) {
        const uint32_t e = request_entry(rdram, i);
        if (u32(rdram, e + 8) == key && (by_key || u32(rdram, e + 16) == data)) return e;
    }
    return 0;
}

// The first free request entry made `key`, `data`; 0 when the table is full.
uint32_t take_request(uint8_t* rdram, uint32_t key, uint32_t data) {
    for (uint32_t i = 0; i < kRequestEntries; ++i) {
        const uint32_t e = request_entry(rdram, i);
        if (u32(rdram, e + 8) != 0) continue;
        put32(rdram, e + 8, key);
        put32(rdram, e + 16, data);
        return e;
    }
    return 0;
}

} // namespace

// ==== Text lookup ======================================================================

// Text lookup: a0 = id; v0 = the address of its zero-terminated text. The
// fan edition's routine (hook word 0x800890A0) answers its own ids and
// enters 0x800E9EF0 for the others.
GAME_FUNC(ovl_a, 800E9EE8, 0x8) { GAME_TAIL_CALL(800A00A0); }

// The overlay's own lookup, a1 = id, entered with its 24-byte frame already
// reserved, which it releases: the direct table for ids 0xF0BF-0xF1F4, else
// the first range that holds the id (its ROM file begins with one u16
// offset per id). A file not loaded yet, or an id in no range, gives the
// text at 0x80105568.
GAME_FUNC(ovl_a, 800E9EF0, 0xC0) {
    const uint32_t at = sp(ctx);
    put32(rdram, at + lookup_frame::kRa, U32(ctx->r31));
    const uint32_t id = U32(ctx->r5);
    uint32_t text = kNoText;
    if (id - kFirstTableId < kTableIds) {
        text = u32(rdram, kIdTable + 4 * (id - kFirstTableId));
    } else {
        for (uint32_t i = 0; i < kRangeCount; ++i) {
            const uint32_t range = kRanges + 6 * i;
            const uint32_t first = u16(rdram, range), last = u16(rdram, range + 2);
            if (id < first || id > last) continue;
            args(ctx, u16(rdram, range + 4), 0);
            GAME_CALL(800F0C80);
            const uint32_t file = U32(ctx->r2);
            if (file != 0) text = file + u16(rdram, file + 2 * (id - first));
            break;
        }
    }
    ctx->r31 = S32(u32(rdram, at + lookup_frame::kRa));
    pop_frame(ctx, lookup_frame::kSize);
    ctx->r2 = S32(text);
}

// Text object of id a0 in style a1 (through the resource cache); 0 while it
// cannot be had.
GAME_FUNC(ovl_a, 800E9EB8, 0x30) {
    const uint32_t style = U32(ctx->r5);
    const uint32_t text = text_of(rdram, ctx, U32(ctx->r4));
    args(ctx, text, style);
    GAME_TAIL_CALL(800F0C80);
}

// Loads the image of text id a1 in style a2 into the list of cell a0.
GAME_FUNC(ovl_a, 800E9E64, 0x54) {
    const uint32_t cell = U32(ctx->r4), style = U32(ctx->r6);
    const uint32_t text = text_of(rdram, ctx, U32(ctx->r5));
    const uint32_t local = open_frame(rdram, ctx, cell);
    args(ctx, local, text, style);
    GAME_CALL(800F260C);
    close_frame(rdram, ctx, cell);
}

// Copies text id a1 to a0; v0 = the copied zero byte.
GAME_FUNC(ovl_a, 800E9FB0, 0x34) {
    const uint32_t buffer = U32(ctx->r4);
    ctx->r2 = S32(append_id(rdram, ctx, buffer, U32(ctx->r5)));
}

// ==== Number formats ====================================================================

// Time text of a1 sixtieths (taken unsigned) at a0: hundreds of seconds
// (only when there are any), seconds and sixtieths, each field after the
// first two digits wide; v0 = the end of the text.
GAME_FUNC(ovl_a, 800E9FE4, 0x138) {
    uint32_t at = U32(ctx->r4);
    const uint32_t n = U32(ctx->r5);
    const uint32_t first = n / 6000, second = n / 60 - 100 * first, third = n % 60;
    if (n >= 6000) {
        at = number(rdram, ctx, at, int32_t(first));
        at = append_id(rdram, ctx, at, kAfterFirstField);
    }
    if (second <= 9) at = character(rdram, at, '0');
    at = number(rdram, ctx, at, int32_t(second));
    at = append_id(rdram, ctx, at, kAfterSecondField);
    if (third <= 9) at = character(rdram, at, '0');
    at = number(rdram, ctx, at, int32_t(third));
    ctx->r2 = S32(append_id(rdram, ctx, at, kAfterThirdField));
}

// Cached time of the fields a0, a1, a2 (6000 a0 + 60 a1 + a2): v0 = its text
// slot, filled when taken fresh.
GAME_FUNC(ovl_a, 800EA11C, 0x98) {
    const uint32_t n = 6000 * U32(ctx->r4) + 60 * U32(ctx->r5) + U32(ctx->r6);
    const uint32_t slot = text_slot(rdram, ctx, n | 0x10000, 12);
    if (slot == 0) {
        ctx->r2 = S32(kNoText);
        return;
    }
    if (fresh(rdram, slot)) {
        args(ctx, slot, n);
        GAME_CALL(800E9FE4);
    }
    ctx->r2 = S32(slot);
}

// Date text of the packed date a1 (years since 1950 mod 100 from bit 9,
// month in bits 5-8, day in bits 0-4) at a0; a2 pads month and day to two
// places with a space. v0 = the end of the text.
GAME_FUNC(ovl_a, 800EA1B4, 0x150) {
    uint32_t at = U32(ctx->r4);
    const int32_t v = int32_t(U32(ctx->r5));
    const bool pad = U32(ctx->r6) != 0;
    at = number(rdram, ctx, at, v / 512 % 100 + 1950);
    at = append(rdram, ctx, at, kDateSeparator);
    const int32_t month = v / 32 - 16 * (v / 512);
    if (pad && month < 10) at = character(rdram, at, ' ');
    at = number(rdram, ctx, at, month);
    at = append(rdram, ctx, at, kDateSeparator);
    const int32_t day = v % 32;
    if (pad && day < 10) at = character(rdram, at, ' ');
    ctx->r2 = S32(number(rdram, ctx, at, day));
}

// Cached date of a0 (a1 pads): the fixed text 0x80105864 for 0.
GAME_FUNC(ovl_a, 800EA304, 0x90) {
    const uint32_t v = U32(ctx->r4), pad = U32(ctx->r5);
    if (v == 0) {
        ctx->r2 = S32(kDateZero);
        return;
    }
    const uint32_t slot = text_slot(rdram, ctx, v, pad != 0 ? 2 : 1);
    if (slot == 0) {
        ctx->r2 = S32(kNoText);
        return;
    }
    if (fresh(rdram, slot)) {
        args(ctx, slot, v & 0xFFFF, pad);
        GAME_CALL(800EA1B4);
    }
    ctx->r2 = S32(slot);
}

// Eighths text of a1 at a0: the whole part (padded with a space below 10
// when a2 is set), text 0xF1A8, the eighths as tenths in two digits, text
// 0xF1A9.
GAME_FUNC(ovl_a, 800EA394, 0x110) {
    uint32_t at = U32(ctx->r4);
    const int32_t v = int32_t(U32(ctx->r5));
    const bool pad = U32(ctx->r6) != 0;
    const int32_t whole = v / 8;
    if (pad && whole < 10) at = character(rdram, at, ' ');
    at = number(rdram, ctx, at, whole);
    at = append_id(rdram, ctx, at, kAfterWhole);
    const int32_t tenths = v % 8 * 10;
    if (tenths < 10) at = character(rdram, at, '0');
    at = number(rdram, ctx, at, tenths);
    ctx->r2 = S32(append_id(rdram, ctx, at, kAfterSecondField));
}

// Cached eighths of a0 (a1 pads): the fixed text 0x80105870 for 255.
GAME_FUNC(ovl_a, 800EA4A4, 0x170) {
    const uint32_t v = U32(ctx->r4), pad = U32(ctx->r5);
    if (v == 255) {
        ctx->r2 = S32(kEighthsNone);
        return;
    }
    const uint32_t slot = text_slot(rdram, ctx, v | 0x10000, 3);
    if (slot == 0) {
        ctx->r2 = S32(kNoText);
        return;
    }
    if (fresh(rdram, slot)) {
        args(ctx, slot, v, pad);
        GAME_CALL(800EA394);
    }
    ctx->r2 = S32(slot);
}

// Number text of a1 at a0 (a2: the prefix text first): five places without
// leading zeros, a comma after the hundreds once a digit is written, then
// the suffix text. 12345 reads "123,45"; 0 gives no digits.
GAME_FUNC(ovl_a, 800EA614, 0x130) {
    uint32_t at = U32(ctx->r4);
    int32_t n = int32_t(U32(ctx->r5));
    if (U32(ctx->r6) != 0) at = append(rdram, ctx, at, kNumberPrefix);
    bool started = false;
    int32_t place = 10000;
    for (int digit = 0; digit < 5; ++digit, place /= 10) {
        const int32_t q = n / place;
        n %= place;
        if (q != 0) started = true;
        if (started) at = character(rdram, at, char('0' + q));
        if (digit == 2 && started) at = character(rdram, at, ',');
    }
    ctx->r2 = S32(append(rdram, ctx, at, kNumberSuffix));
}

// Cached number of a0 (a1: prefix): the fixed text 0x8010587C for 0.
GAME_FUNC(ovl_a, 800EA744, 0x194) {
    const uint32_t n = U32(ctx->r4), prefix = U32(ctx->r5);
    if (n == 0) {
        ctx->r2 = S32(kNumberZero);
        return;
    }
    const uint32_t slot = text_slot(rdram, ctx, n | 0x40000, 15);
    if (slot == 0) {
        ctx->r2 = S32(kNoText);
        return;
    }
    if (fresh(rdram, slot)) {
        args(ctx, slot, n, prefix);
        GAME_CALL(800EA614);
    }
    ctx->r2 = S32(slot);
}

// ==== Direction steps ======================================================================

// Sets the corner offsets P (a1) and Q (a2) of direction a0 from the
// 16-entry direction table: P = (-T[d], T[d+13]), Q = (-T[d-4], T[d+9]).
GAME_FUNC(ovl_a, 800E7650, 0x80) {
    const int32_t d = int32_t(U32(ctx->r4));
    const uint32_t p = U32(ctx->r5), q = U32(ctx->r6);
    put32(rdram, p, uint32_t(-direction(rdram, d)));
    put32(rdram, p + 4, uint32_t(direction(rdram, d + 13)));
    put32(rdram, q, uint32_t(-direction(rdram, d - 4)));
    put32(rdram, q + 4, uint32_t(direction(rdram, d + 9)));
}

// Moves P (a1) and Q (a2) by the offsets of direction a0.
GAME_FUNC(ovl_a, 800E76D0, 0x98) {
    const int32_t d = int32_t(U32(ctx->r4));
    const uint32_t p = U32(ctx->r5), q = U32(ctx->r6);
    put32(rdram, p, uint32_t(s32(rdram, p) - direction(rdram, d)));
    put32(rdram, p + 4, uint32_t(s32(rdram, p + 4) + direction(rdram, d + 13)));
    put32(rdram, q, uint32_t(s32(rdram, q) - direction(rdram, d + 12)));
    put32(rdram, q + 4, uint32_t(s32(rdram, q + 4) + direction(rdram, d + 9)));
}

// ==== Fading draw requests ===================================================================

// Makes the fade table (96 x 12 bytes) and the request table (64 x 20
// bytes, each entry a one-record list of its own record at +8) in the game
// heap. Both are written at once, so a heap without room ends the game.
GAME_FUNC(ovl_a, 800E9878, 0xA8) {
    args(ctx, kFadeEntries * kFadeEntrySize);
    GAME_CALL(80000898);
    const uint32_t fades = U32(ctx->r2);
    if (fades == 0) GAME_HEAP_EXHAUSTED(kFadeEntries * kFadeEntrySize);
    put32(rdram, kFadeTable, fades);
    args(ctx, kRequestEntries * kRequestEntrySize);
    GAME_CALL(80000898);
    const uint32_t requests = U32(ctx->r2);
    if (requests == 0) GAME_HEAP_EXHAUSTED(kRequestEntries * kRequestEntrySize);
    put32(rdram, kRequestTable, requests);
    for (uint32_t i = 0; i < kFadeEntries; ++i) put32(rdram, fades + kFadeEntrySize * i, 0);
    for (uint32_t i = 0; i < kRequestEntries; ++i) {
        const uint32_t e = requests + kRequestEntrySize * i;
        put32(rdram, e, e + 8);
        put32(rdram, e + 4, 1);
        put32(rdram, e + 8, 0);
        put32(rdram, e + 16, 0);
    }
    for (uint32_t word : {0x80118EBCu, 0x80118EC0u, 0x80119174u, 0x80119268u}) put32(rdram, word, 0);
}

// The fade step of mode a0 (bits 0-2) for base a1: 255 for mode 1, base / 2
// for 2, base for 3, 4 base for 4, 2 base otherwise.
GAME_FUNC(ovl_a, 800E9950, 0x60) { ctx->r2 = S32(fade_step(U32(ctx->r4), int32_t(U32(ctx->r5)))); }

// Raises the fade level of request entry a0 under mode word a1 (an entry
// for the pair, else a new one at the rise of the mode) and marks it
// requested this frame: v0 = -1, or 0 when the fade table is full.
GAME_FUNC(ovl_a, 800E99B0, 0x160) {
    const uint32_t request = U32(ctx->r4), mode = U32(ctx->r5);
    const uint32_t fades = u32(rdram, kFadeTable);
    const int32_t rise = fade_step(mode & 7, 32);
    for (uint32_t i = 0; i < kFadeEntries; ++i) {
        const uint32_t f = fades + kFadeEntrySize * i;
        if (u32(rdram, f) != request || u16(rdram, f + 6) != mode) continue;
        put16(rdram, f + 6, uint16_t(mode));
        const int16_t level = int16_t(s16(rdram, f + 4) + rise);
        put16(rdram, f + 4, uint16_t(level > 255 ? 255 : level));
        put32(rdram, f + 8, 1);
        ctx->r2 = S32(0xFFFFFFFF);
        return;
    }
    for (uint32_t i = 0; i < kFadeEntries; ++i) {
        const uint32_t f = fades + kFadeEntrySize * i;
        if (u32(rdram, f) != 0) continue;
        put32(rdram, f, request);
        put16(rdram, f + 6, uint16_t(mode));
        put32(rdram, f + 8, 1);
        put16(rdram, f + 4, uint16_t(rise));
        ctx->r2 = S32(0xFFFFFFFF);
        return;
    }
    ctx->r2 = 0;
}

namespace {

// A request of key a0 (tagged with bit 28 up to 0x0FFFFFFF), values a1, a2,
// data word a3, mode word on the stack. Mode bit 15 matches by key alone
// and overwrites the data word.
void request(uint8_t* rdram, zarnet_context* ctx) {
    uint32_t key = U32(ctx->r4);
    if (key < kRequestKeyTag) key |= kRequestKeyTag;
    const uint32_t data = U32(ctx->r7), mode = uint32_t(stack_arg(rdram, ctx, 0));
    const bool by_key = mode & 0x8000;
    uint32_t e = find_request(rdram, key, data, by_key);
    if (e != 0) {
        if (by_key) put32(rdram, e + 16, data);
    } else {
        e = take_request(rdram, key, data);
        if (e == 0) {
            ctx->r2 = 0;
            return;
        }
    }
    put16(rdram, e + 12, uint16_t(U32(ctx->r5)));
    put16(rdram, e + 14, uint16_t(U32(ctx->r6)));
    args(ctx, e, mode);
    GAME_CALL(800E99B0);
}

} // namespace

// Fading request: v0 = -1 done, 0 when a table is full.
GAME_FUNC(ovl_a, 800E9B68, 0x10C) { request(rdram, ctx); }

// A second copy of the fading request.
GAME_FUNC(ovl_a, 800E9C74, 0x10C) { request(rdram, ctx); }

// One-shot request of id a0 (22 bits): its key carries the request counter
// 0x80118A68, which every request made moves on, so each call is new.
GAME_FUNC(ovl_a, 800E9D80, 0xDC) {
    const uint32_t key = 0xC0000000u | (u32(rdram, kOneShotCounter) & 0xFF) << 22 | (U32(ctx->r4) & 0x3FFFFF);
    const uint32_t data = U32(ctx->r7), mode = uint32_t(stack_arg(rdram, ctx, 0));
    uint32_t e = find_request(rdram, key, data, false);
    if (e == 0) e = take_request(rdram, key, data);
    if (e == 0) {
        ctx->r2 = 0;
        return;
    }
    put16(rdram, e + 12, uint16_t(U32(ctx->r5)));
    put16(rdram, e + 14, uint16_t(U32(ctx->r6)));
    put32(rdram, kOneShotCounter, u32(rdram, kOneShotCounter) + 1);
    args(ctx, e, mode);
    GAME_CALL(800E99B0);
}

// Releases fade entry a0: the records of its request entry whose keys carry
// a request tag are freed (key and data word cleared), then the fade entry.
GAME_FUNC(ovl_a, 800E9B10, 0x58) {
    const uint32_t fade = U32(ctx->r4);
    const uint32_t list = u32(rdram, fade);
    const uint32_t records = u32(rdram, list), count = u32(rdram, list + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = records + 12 * i;
        if (u32(rdram, record) < kRequestKeyTag) continue;
        put32(rdram, record, 0);
        put32(rdram, record + 8, 0);
    }
    put32(rdram, fade, 0);
    put16(rdram, fade + 4, 0);
}

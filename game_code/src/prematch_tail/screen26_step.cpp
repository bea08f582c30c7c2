// Screen 26's per-frame step (ovl_c) and the list scroll it shares with
// screen 27: colour slots and colour indices of the colour object, groups
// and scrolling of the value list, and the commit of a list position that
// has held for 7 frames.
#include <algorithm>
#include <bit>

#include "prematch_screen26.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::screen26;

GAME_DECL(800FD238);
GAME_DECL(800FD8F4);
GAME_DECL(801610C8);
GAME_DECL(80162318);
GAME_DECL(80162AC4);

namespace {

constexpr uint16_t kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100;
constexpr uint16_t kL = 0x0020, kR = 0x0010, kCUp = 0x0008, kCDown = 0x0004;
constexpr int32_t kSettleFrames = 7;

uint16_t pressed(const uint8_t* rdram) { return u16(rdram, st::kPressed); }

// The largest colour number of a class: 3, 7 or 11.
int32_t class_maximum(uint16_t cls) { return (cls & 0x40) ? 3 : (cls & 0x80) ? 7 : 11; }

// Colour object: moves between its slots, or changes the colour index of
// the selected slot (low nibble the colour, high nibble the row 0-2).
void colour_step(uint8_t* rdram, zarnet_context* ctx, uint32_t o) {
    const uint16_t cls = u16(rdram, o + of::kValue);
    const int32_t w = std::popcount(uint32_t(cls & 0x3F));
    const uint16_t b = pressed(rdram);
    const int32_t slot = s8(rdram, o + kCursor);
    if (w > 0 && (b & (kUp | kDown))) {
        int32_t next = (b & kUp) ? slot - 1 : slot + 1;
        if (next < 0) next = w - 1;
        else if (next >= w) next = 0;
        put8(rdram, o + kCursor, uint8_t(next));
        put32(rdram, st::kSoundCue, 1025);
        return;
    }
    const int32_t m = class_maximum(cls);
    const uint32_t at = o + kSlots + uint32_t(slot);
    const int32_t c = u8(rdram, at);
    const uint16_t frame = u16(rdram, st::kFrameInput);
    int32_t n = c;
    if (b & kLeft) n = (c & 0xF) != 0 ? c - 1 : m;
    else if (b & kRight) n = (c & 0xF) < m ? c + 1 : c & 0xF0;
    else if (!(cls & 0xC0) && (frame & kCUp)) n = c < 16 ? c + 32 : c - 16;
    else if (!(cls & 0xC0) && (frame & kCDown)) n = c >= 32 ? c - 32 : c + 16;
    if (n == c) return;
    put8(rdram, at, uint8_t(n));
    PM_CALL(801610C8, category_of(rdram, o), cls, o + kSlots);
    put32(rdram, st::kSoundCue, 1028);
}

// Value list: left/L and right/R step to the previous or next group that
// has values; the search visits each group of the category at most once,
// so a category whose groups are all empty leaves the list as it is.
void list_step(uint8_t* rdram, zarnet_context* ctx, uint32_t o) {
    const uint32_t k = category_of(rdram, o);
    const int32_t groups = row_byte(rdram, k, 4);
    const uint16_t b = pressed(rdram);
    if (groups >= 2 && (b & (kLeft | kRight | kL | kR))) {
        const bool back = b & (kLeft | kL);
        const int32_t start = s16(rdram, o + kGroup);
        int32_t v = start;
        uint32_t g = 0;
        bool found = false;
        for (int32_t step = 0; step < groups && !found; ++step) {
            v = back ? (v - 1 < 0 ? groups - 1 : v - 1) : (v + 1 >= groups ? 0 : v + 1);
            g = uint32_t(PM_CALL(800FD8F4, k, ~uint32_t(v)));
            found = (g & 0xFF) != 0;
        }
        if (!found || v == start) return;
        put32(rdram, st::kSoundCue, 1044);
        put16(rdram, o + kCount, uint16_t(g & 0xFF));
        show_position(rdram, o, int32_t((g >> 16) & 0xFF), int32_t(g & 0xFF));
        put16(rdram, o + kGroup, uint16_t(v));
        put16(rdram, obj(rdram, uint32_t(int32_t(s16(rdram, o + of::kValue)))) + kGroup, uint16_t(v));
        return;
    }
    if (PM_CALL(80162AC4, o, kPage) != 0) {
        put32(rdram, kDelay, 0);
        put32(rdram, st::kSoundCue, 1028);
    }
}

} // namespace

// List scroll of list object a0 with a page of a1 entries: the routine's
// start is replaced by the fan edition's, which sets the list's count by
// its kind and continues below.
GAME_FUNC(ovl_c, 80162AC4, 0x8) { GAME_TAIL_LOOKUP(0x80104D00); }

// The list scroll's body (v0 = first entry shown, v1 = cursor row): moves
// the cursor by the pressed direction, scrolling the list at the page's
// edges; v1 = the first entry shown, v0 = -1 when the position changed.
GAME_FUNC(ovl_c, 80162ACC, 0x104) {
    const uint32_t l = U32(ctx->r4);
    const int32_t page = int32_t(U32(ctx->r5));
    const int32_t old = int32_t(U32(ctx->r2)) + int32_t(U32(ctx->r3));
    const int32_t n = s16(rdram, l + kCount);
    const int32_t m = std::min(page, n) - 1;
    const int32_t c0 = s8(rdram, l + kCursor), f0 = s16(rdram, l + kFirst);
    int32_t c = c0, f = f0;
    const uint16_t b = pressed(rdram);
    if (b & kUp) c -= 1;
    else if (b & kDown) c = std::min(c + 1, n - 1);
    else if (b & kCUp) c -= page;
    else if (b & kCDown) c += page;
    if (c < 0) {
        f += c;
        c = 0;
    } else if (c > m) {
        f += c - m;
        c = m;
    }
    if (f < 0) f = 0;
    else if (f >= n - page) f = std::max(n - page, 0);
    if (f != f0) put16(rdram, l + kFirst, uint16_t(f));
    if (c != c0) put8(rdram, l + kCursor, uint8_t(c));
    ctx->r3 = S32(uint32_t(f));
    ctx->r2 = f + c != old ? S32(0xFFFFFFFF) : 0;
}

// Screen 26's per-frame step; v0 = -1.
GAME_FUNC(ovl_c, 80162BD0, 0x4CC) {
    const Saved frame = enter(rdram, ctx, 0x30);
    const int32_t f = focus(rdram);
    const uint32_t o = obj(rdram, uint32_t(f));
    const uint32_t entries = value_entries(rdram, ctx);
    const auto done = [&] {
        leave(rdram, ctx, frame);
        ctx->r2 = S32(0xFFFFFFFF);
    };
    if (f == int32_t(kColour)) {
        if (s16(rdram, o + of::kBounce) != 0) {
            PM_CALL(80162318, o);
            done();
            return;
        }
        colour_step(rdram, ctx, o);
    } else if (f == int32_t(kList)) {
        list_step(rdram, ctx, o);
    }
    if (s32(rdram, kDelay) < 0 && PM_CALL(800FD238, 0) == 0) {
        PM_CALL(80162318, obj(rdram, kColour));
        put32(rdram, kDelay, 0);
    }
    const uint32_t list = obj(rdram, kList);
    const int32_t q = int32_t(list_position(rdram, list)) + 256 * s16(rdram, list + kGroup);
    if (q != s32(rdram, kLastPosition)) {
        const int32_t d = s32(rdram, kDelay) + 1;
        put32(rdram, kDelay, uint32_t(d));
        if (d == kSettleFrames) {
            put32(rdram, kLastPosition, uint32_t(q));
            commit(rdram, entries);
            put32(rdram, kDelay, uint32_t(-1));
        }
    }
    done();
}

// The six-row item list of screen 11 (ovl_c): rows labelled from the
// front end's availability mask, a heading, a scroll bar, and the cursor
// and scroll moved by the direction and C buttons.
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(800F7B0C);
GAME_DECL(8015BAE8);

namespace {

constexpr uint32_t kScreen11 = 0x801773A8;
constexpr uint32_t kCursor = kScreen11 + 0x04;
constexpr uint32_t kScroll = kScreen11 + 0x0A;
// Holds a pointer to the object array, which row() reads again on each call. Objects 0-5 are the
// list rows, 6 the heading and 7 the scroll bar.
constexpr uint32_t kObjects = kScreen11 + 0x14;
constexpr uint32_t kTotal = 0x80176488;
constexpr uint32_t kItems = 23, kRows = 6;
constexpr int32_t kMoveSound = 0x404;

uint32_t row(const uint8_t* rdram, uint32_t k) { return u32(rdram, kObjects) + object::kSize * k; }
void show(uint8_t* rdram, uint32_t o) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) & ~0xFu)); }
void hide(uint8_t* rdram, uint32_t o) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) | 1)); }

// Bit i of the mask admits item i, except that item 21 is also left out while game state bit 0x20
// is set. Layout and total both go through this test, so scroll positions count admitted items,
// not item ids.
bool qualifies(const uint8_t* rdram, uint32_t mask, uint32_t i) {
    if (i == 21 && (u16(rdram, st::kGameState) & 0x20)) return false;
    return (mask >> i) & 1;
}

} // namespace

// Lays rows 0-5 out from scroll position a0; v0 = a1 = the total, a0 = 23.
GAME_FUNC(ovl_c, 8015BAE8, 0x178) {
    const int32_t s = int32_t(U32(ctx->r4));
    const auto f = enter(rdram, ctx, 0x20);
    const uint32_t mask = uint32_t(PM_CALL(800F7B0C));
    uint32_t start = 0;
    // Skips the first s admitted items. With items 0, 2 and 5 admitted and s = 1, start becomes 1
    // and row 0 shows item 2. If fewer than s are admitted, start stays 23 and all six rows end up
    // hidden.
    if (s > 0) {
        start = kItems;
        int32_t count = 0;
        for (uint32_t i = 0; i < kItems; ++i) {
            if (qualifies(rdram, mask, i) && ++count == s) {
                start = i + 1;
                break;
            }
        }
    }
    uint32_t k = 0;
    for (uint32_t i = start; i < kItems && k < kRows; ++i) {
        if (!qualifies(rdram, mask, i)) continue;
        show(rdram, row(rdram, k));
        put16(rdram, row(rdram, k) + of::kKind, uint16_t(0x7B00 + i));
        ++k;
    }
    for (; k < kRows; ++k) hide(rdram, row(rdram, k));
    // Counts over all 23 items, so the total does not depend on the scroll position.
    uint32_t total = 0;
    for (uint32_t i = 0; i < kItems; ++i) total += qualifies(rdram, mask, i) ? 1 : 0;
    leave(rdram, ctx, f);
    ctx->r2 = S32(total);
    ctx->r5 = S32(total);
    ctx->r4 = S32(kItems);
}

// Opens the list at its top.
GAME_FUNC(ovl_c, 8015BC60, 0x9C) {
    const auto f = enter(rdram, ctx, 0x18);
    put16(rdram, row(rdram, 6) + of::kKind, uint16_t(0x7800 + u32(rdram, st::kSelection)));
    put16(rdram, kScroll, 0);
    const int32_t total = PM_CALL(8015BAE8, 0);
    put32(rdram, kTotal, uint32_t(total));
    put16(rdram, kCursor, 0);
    const uint32_t bar = row(rdram, 7);
    if (total > int32_t(kRows)) {
        show(rdram, bar);
        put16(rdram, bar + of::kKind, uint16_t(0x0C00 + u16(rdram, kScroll)));
        // Total in the high byte, visible rows in the low one: 10 items give 0x0A06.
        put16(rdram, bar + of::kValue, uint16_t(total * 256 + 6));
    } else {
        hide(rdram, bar);
    }
    leave(rdram, ctx, f);
}

// Moves the cursor, scrolling at rows 0 and 5. A list shorter than six
// rows never scrolls: its upper bound is max(n - 6, 0).
GAME_FUNC(ovl_c, 8015BCFC, 0x1C0) {
    const auto f = enter(rdram, ctx, 0x18);
    const uint16_t b = u16(rdram, st::kPressed);
    const int32_t c = s16(rdram, kCursor);
    const int32_t s = u16(rdram, kScroll);
    const int32_t n = s32(rdram, kTotal);
    int32_t d = 0;
    // The first matching bit wins, so buttons pressed together do not add up. Steps are one row or
    // a page of six.
    if (b & 0x0800) d = -1;
    else if (b & 0x0008) d = -6;
    else if (b & 0x0400) d = 1;
    else if (b & 0x0004) d = 6;
    const int32_t moved = c + d;
    int32_t scroll = s;
    int32_t cursor = moved;
    // Whatever the step overshoots the window by goes into the scroll. From cursor 3, scroll 0 and
    // 10 items, a step of 6 gives moved = 9, so scroll = min(4, 4) and the cursor rests on row 5.
    if (moved < 0) {
        scroll = std::max(s + moved, 0);
        cursor = 0;
    } else if (moved > 5) {
        scroll = std::min(s + moved - 5, std::max(n - 6, 0));
        cursor = 5;
    }
    if (cursor != c) put32(rdram, st::kSoundCue, uint32_t(kMoveSound));
    put16(rdram, kCursor, uint16_t(cursor));
    // The rows are laid out again only when the scroll changed; at either end of the list nothing
    // moves and no sound is cued.
    if (scroll != s) {
        put16(rdram, kScroll, uint16_t(scroll));
        PM_CALL(8015BAE8, u16(rdram, kScroll));
        put32(rdram, st::kSoundCue, uint32_t(kMoveSound));
        put16(rdram, row(rdram, 7) + of::kKind, uint16_t(0x0C00 + u16(rdram, kScroll)));
    }
    leave(rdram, ctx, f);
    ctx->r2 = -1;
}

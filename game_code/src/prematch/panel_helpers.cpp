// Pre-match panel helpers (ovl_c): the game-state mode, the group step with
// the sideways swap of the two group pages, the strip and grid scrollers of
// panel 8, and the queue of return points.
#include "prematch_logic.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace pf = game_code::prematch::state::panel_field;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(80031C90);
GAME_DECL(8011BC24);
GAME_DECL(8014D0E0);

namespace {

constexpr uint32_t kPaging = 0x8017649C;      // word: the pages move sideways while nonzero
constexpr uint32_t kStripTargets = 0x8016A588; // s16 by strip index
constexpr uint32_t kPanel8Objects = 0x80177014;
constexpr uint32_t kGridBase = 0x801743D0;     // five doubles G0 ... G4
constexpr int32_t kGroups = 17;
constexpr int32_t kPageShift = 96;
constexpr int32_t kRow = 14, kVisibleRows = 8;

uint32_t panel8_object(const uint8_t* rdram, uint32_t k) { return u32(rdram, kPanel8Objects) + object::kSize * k; }
double grid_base(const uint8_t* rdram, uint32_t i) { return f64(rdram, kGridBase + 8 * i); }

// One axis of the grid: moves position P (speed S) to keep `cursor` inside
// the window rows cursor + f ... cursor + e.
void grid_axis(uint8_t* rdram, int32_t cursor, uint32_t position, uint32_t speed, int32_t f, int32_t e) {
    if (cursor < 0) return;
    const int32_t top = kRow * (cursor + f), bottom = kRow * (cursor + e);
    int16_t p = s16(rdram, position), s = s16(rdram, speed);
    bool stopped = true;
    if (p < top) {
        s = int16_t(s + 8);
        p = int16_t(p + s);
        if (p >= top) p = int16_t(top);
        else stopped = s == 0;
    } else if (p > bottom) {
        s = int16_t(s - 8);
        p = int16_t(p + s);
        if (p <= bottom) p = int16_t(bottom);
        else stopped = s == 0;
    }
    if (stopped) {
        s = 0;
        p = int16_t(p / kRow * kRow);
    }
    put16(rdram, position, uint16_t(p));
    put16(rdram, speed, uint16_t(s));
}

void clamp_axis(uint8_t* rdram, uint32_t position, uint32_t speed, int32_t most) {
    const int16_t p = s16(rdram, position);
    if (p < 0 || p > most) {
        put16(rdram, position, uint16_t(p < 0 ? 0 : most));
        put16(rdram, speed, 0);
    }
}

} // namespace

// v0 = the game mode (low four bits of the game state).
GAME_FUNC_IN(ovl_c, 8011BB50, 0x10) { ctx->r2 = S32(u16(rdram, st::kGameState) & 0xF); }

// a0 step d: the next group in d's direction that offers a pick; with
// d = +1 or -1 the two group pages start their swap and v0 = the page that
// becomes current. When no group offers a pick the group stays as it was
// (after one round of the 17 groups).
GAME_FUNC(ovl_c, 8011BE8C, 0x198) {
    const int32_t d = int32_t(U32(ctx->r4));
    const Saved fr = enter(rdram, ctx, 32);
    put32(rdram, fr.sp + 0x18, uint32_t(d));
    put16(rdram, st::kScrollSpeed0, 0);
    const int16_t old = s16(rdram, st::kCurrentGroup);
    int32_t g = old;
    bool found = false;
    for (int32_t n = 0; n < kGroups && !found; ++n) {
        g = d < 0 ? (g - 1 < 0 ? kGroups - 1 : g - 1) : (g + 1 >= kGroups ? 0 : g + 1);
        put16(rdram, st::kCurrentGroup, uint16_t(g));
        args(ctx, uint32_t(g));
        GAME_CALL(8014D0E0);
        found = U32(ctx->r2) != 0;
    }
    if (!found) put16(rdram, st::kCurrentGroup, uint16_t(old));
    put32(rdram, st::kGroupRecord, st::kGroupTable + st::kGroupSize * uint32_t(s16(rdram, st::kCurrentGroup)));
    uint32_t result = 0;
    if (d == 1 || d == -1) {
        const int32_t c = s16(rdram, st::kPanelId);
        const uint32_t other = c == 19 ? 20 : 19;
        put16(rdram, st::kScroll0, uint16_t(kPageShift * d));
        const uint32_t page = st::kPanels + uint32_t(int32_t(st::kPanelSize) * c);
        put16(rdram, page + pf::kLogic, uint16_t(kPageShift * d));
        put16(rdram, page + pf::kSlide, 0);
        put16(rdram, page + pf::kSlideStep, 0);
        for (uint32_t h : {pf::kLogic, pf::kSlide, pf::kSlideStep}) put16(rdram, st::panel(other) + h, 0);
        args(ctx, u32(rdram, kPaging));
        GAME_CALL(8011BC24);
        result = other;
    }
    leave(rdram, ctx, fr);
    ctx->r2 = S32(result);
}

// The page offset back to 0 (deceleration 6 per frame); both pages drawn
// while they move.
GAME_FUNC(ovl_c, 8011BDB8, 0xD4) {
    const Saved fr = enter(rdram, ctx, 24);
    int16_t p = s16(rdram, st::kScroll0), s = s16(rdram, st::kScrollSpeed0);
    if (p > 0) {
        s = int16_t(s - 6);
        p = int16_t(p + s);
        if (p <= 0) p = 0, s = 0;
    } else if (p < 0) {
        s = int16_t(s + 6);
        p = int16_t(p + s);
        if (p >= 0) p = 0, s = 0;
    }
    put16(rdram, st::kScroll0, uint16_t(p));
    put16(rdram, st::kScrollSpeed0, uint16_t(s));
    const uint16_t moving = s != 0 ? 1 : 0;
    put16(rdram, st::panel(19) + pf::kMoving, moving);
    put16(rdram, st::panel(20) + pf::kMoving, moving);
    args(ctx, u32(rdram, kPaging));
    GAME_CALL(8011BC24);
    leave(rdram, ctx, fr);
}

// a0 paging on: the matrices of the two group pages' nodes, each shifted
// sideways by its offset less the moving offset (or not at all).
GAME_FUNC(ovl_c, 8011BC24, 0x194) {
    const bool on = U32(ctx->r4) != 0;
    const Saved fr = enter(rdram, ctx, 48);
    for (const uint32_t page : {19u, 20u}) {
        const uint32_t r = st::panel(page);
        const float x = on ? float(s16(rdram, r + pf::kLogic) - s16(rdram, st::kScroll0)) : 0.0f;
        args(ctx, r + pf::kMatrix, game_code::float_to_bits(0.0f), game_code::float_to_bits(0.0f),
             game_code::float_to_bits(180.0f));
        stack_words(rdram, ctx,
                    {game_code::float_to_bits(1.0f), game_code::float_to_bits(x), game_code::float_to_bits(214.0f),
                     game_code::float_to_bits(-900.0f)});
        GAME_CALL(80031C90);
    }
    leave(rdram, ctx, fr);
}

// a0 strip index: one frame of the strip of panel 8 towards its target;
// v0 = -1 while it still moves.
GAME_FUNC(ovl_c, 8011C028, 0x194) {
    const int16_t t = s16(rdram, kStripTargets + 2 * U32(ctx->r4));
    int16_t p = s16(rdram, st::kScroll0);
    const int16_t before = s16(rdram, st::kScrollSpeed0);
    int16_t s = before;
    if (p < t) {
        s = int16_t(s + 8);
        p = int16_t(p + s);
        if (p >= t) p = t, s = 0;
    } else if (p > t) {
        s = int16_t(s - 8);
        p = int16_t(p + s);
        if (p <= t) p = t, s = 0;
    } else {
        s = 0;
    }
    put16(rdram, st::kScroll0, uint16_t(p));
    put16(rdram, st::kScrollSpeed0, uint16_t(s));
    if (before == 0 && s == 0) {
        ctx->r2 = 0;
        return;
    }
    putf(rdram, panel8_object(rdram, 0) + of::kX, float(p));
    putf(rdram, panel8_object(rdram, 0) + of::kY, 24.0f);
    const bool nine = s16(rdram, st::kEntrantCount) == 9;
    for (uint32_t k = 1; k <= 18; ++k) {
        const uint32_t o = panel8_object(rdram, k);
        float x = float(p + s16(rdram, u32(rdram, o + of::kTemplate)));
        if (nine && k >= 9 && k <= 16) x -= 120.0f;
        putf(rdram, o + of::kX, x);
    }
    ctx->r2 = S32(s != 0 ? -1 : 0);
}

// One frame of the grid of panel 8 following the row and column cursors;
// v0 = -1 while it still scrolls.
GAME_FUNC(ovl_c, 8011C1BC, 0x494) {
    const int32_t n = s16(rdram, st::kEntrantCount);
    if (n < 9) {
        ctx->r2 = 0;
        return;
    }
    const int32_t row = s16(rdram, st::kPairFirst), column = s16(rdram, st::kPairSecond);
    const bool deep = row > 15 && column > 15;
    const int32_t f = deep ? -16 : -5, e = deep ? -16 : -2;
    const int16_t row_before = s16(rdram, st::kScrollSpeed1), column_before = s16(rdram, st::kScrollSpeed0);
    grid_axis(rdram, row, st::kScroll1, st::kScrollSpeed1, f, e);
    grid_axis(rdram, column, st::kScroll0, st::kScrollSpeed0, f, e);
    const int32_t most = kRow * n - kRow * kVisibleRows;
    clamp_axis(rdram, st::kScroll1, st::kScrollSpeed1, most);
    clamp_axis(rdram, st::kScroll0, st::kScrollSpeed0, most);
    const int32_t rows = s16(rdram, st::kScroll1), columns = s16(rdram, st::kScroll0);
    const int16_t row_speed = s16(rdram, st::kScrollSpeed1), column_speed = s16(rdram, st::kScrollSpeed0);
    const int32_t q1 = rows / kRow, r1 = rows % kRow, q2 = columns / kRow, r2 = columns % kRow;
    put16(rdram, panel8_object(rdram, 19) + of::kKind, uint16_t(0x0C00 + q1));
    if (row_before == 0 && column_before == 0 && row_speed == 0 && column_speed == 0) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t o0 = panel8_object(rdram, 0), o17 = panel8_object(rdram, 17), o18 = panel8_object(rdram, 18);
    putf(rdram, o0 + of::kX, float(grid_base(rdram, 0) - r2));
    putf(rdram, o0 + of::kY, float(grid_base(rdram, 1) - r1));
    put16(rdram, o0 + of::kValue, uint16_t(q1 * 16 | q2));
    putf(rdram, o18 + of::kX, float(grid_base(rdram, 2) - columns));
    put16(rdram, o18 + of::kValue, uint16_t(q2 | (column_speed != 0 ? 0x8000 : 0)));
    putf(rdram, o17 + of::kY, float(grid_base(rdram, 3) - rows));
    put16(rdram, o17 + of::kValue, uint16_t(q1 | (row_speed != 0 ? 0x8000 : 0)));
    const int32_t first = row_speed == 0 ? q1 : q1 - 1, last = row_speed == 0 ? q1 + 7 : q1 + 8;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t o = panel8_object(rdram, uint32_t(1 + i));
        putf(rdram, o + of::kY, float(grid_base(rdram, 4) + kRow * i - rows));
        put16(rdram, o + of::kValue, i >= first && i <= last ? 0 : 1);
    }
    const bool moving = row_speed != 0 || column_speed != 0;
    if (moving) put16(rdram, o0 + of::kValue, uint16_t(u16(rdram, o0 + of::kValue) | 0x8000));
    ctx->r2 = S32(moving ? -1 : 0);
}

// ---- return points -----------------------------------------------------------------------

// a0 panel id, a1 selection: appends (a1 << 8) | a0; the count wraps to 0
// after the 64th entry. v0 = the entry.
GAME_FUNC(ovl_c, 8011E2BC, 0x68) {
    const int32_t entry = int32_t(U32(ctx->r5) << 8 | U32(ctx->r4));
    const int16_t count = s16(rdram, st::kQueueCount);
    const int32_t i = count > 0 ? count : 0;
    put16(rdram, st::kQueue + 2 * uint32_t(i), uint16_t(entry));
    put16(rdram, st::kQueueCount, uint16_t(i + 1 >= 64 ? 0 : i + 1));
    ctx->r2 = S32(entry);
}

// a0 distance d: the panel id of the entry d places before the newest, or
// -1 when the queue holds d entries or fewer.
GAME_FUNC(ovl_c, 8011E324, 0x30) {
    const int32_t m = s16(rdram, st::kQueueCount) - int32_t(U32(ctx->r4));
    ctx->r2 = S32(m <= 0 ? -1 : int32_t(u8(rdram, st::kQueue + 2 * uint32_t(m - 1) + 1)));
}

// Pre-match scene logic (ovl_c): the count panels. Panel 7: two values of
// 1..5, each rolled and confirmed by its controller, become the entrant
// counts of the game mode. Panel 6: four sides of equal size and a pool
// that each player moves entrants between.
#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

// Turns pad input on two panels into the counts that the following steps use. func_80143EB4 runs
// panel 7 until both values are confirmed, then func_80144020 stores them according to mode and
// state bits. With state bit 0x40 it goes on to func_80143A94, which splits the second count over
// four sides and lets func_80143748 lay out panel 6; func_80143924 then moves entrants, and
// func_80143A94 with a negative argument saves the sizes. The values being edited live in the
// panel objects, and v0 carries the next step.
GAME_DECL(80032540);
GAME_DECL(8011DA54);
GAME_DECL(8011E2BC);
GAME_DECL(80143748);
GAME_DECL(80143A94);
GAME_DECL(80144020);
GAME_DECL(80144420);
GAME_DECL(801449BC);
GAME_DECL_IN(8011BB50, ovl_c);

namespace {

constexpr uint32_t kSideSizes = 0x8009B0D0;
constexpr uint32_t kPanel31Objects = 0x80178C1C;
constexpr uint32_t kPreselected = 0x801764DC;
// The 416 bytes run up to 0x800A35AF and so take in the contender table at 0x800A3438 and the
// selection word at 0x800A35AC, both used by func_80144420.
constexpr uint32_t kContenderBlock = 0x800A3410, kContenderBytes = 416;
constexpr uint32_t kConfirmed = 0x74; // 0 off, 1 editing, 2 confirmed
constexpr uint16_t kA = 0x8000, kB = 0x4000, kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100;

uint32_t obj(const uint8_t* rdram, uint32_t panel, uint32_t i) { return object_at(rdram, st::panel(panel), i); }
uint32_t title(const uint8_t* rdram) { return u32(rdram, kPanel31Objects) + object::kSize * 9; }
uint16_t pad(const uint8_t* rdram, uint32_t c) { return u16(rdram, st::kControllerButtons + 2 * c); }
void flag(uint8_t* rdram, uint32_t o, uint16_t bit, bool on) {
    const uint16_t f = u16(rdram, o + of::kFlags);
    put16(rdram, o + of::kFlags, uint16_t(on ? f | bit : f & ~bit));
}
// Objects i and i + 2 belong together and carry the same state; writing one alone would split
// them.
void confirm_state(uint8_t* rdram, uint32_t i, uint16_t s) {
    put16(rdram, obj(rdram, 7, i) + kConfirmed, s);
    put16(rdram, obj(rdram, 7, i + 2) + kConfirmed, s);
}

} // namespace

// Panel 7's pads: v0 = -1 while inactive, 7, 0x200 to leave, or the counts'
// next step once both values are confirmed.
GAME_FUNC(ovl_c, 80143EB4, 0x16C) {
    const Saved fr = enter(rdram, ctx, 0x20);
    int32_t result = -1;
    if (u16(rdram, obj(rdram, 7, 0) + kConfirmed) != 0) {
        result = 7;
        // Value i listens to controller i + 1, so pads 1 and 2 are read and pad 0 is not.
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t o = obj(rdram, 7, i);
            const uint16_t b = pad(rdram, i + 1);
            const uint16_t state = u16(rdram, o + kConfirmed);
            if (b & kA) {
                confirm_state(rdram, i, 2);
                put32(rdram, st::kSoundCue, 0x402);
            } else if (b & kB) {
                // B goes back one stage: a confirmed value returns to editing, and a value already
                // in editing asks to leave. That value stays at 1, so the both-confirmed test
                // below cannot replace the 0x200.
                if (state == 1) result = 0x200;
                else confirm_state(rdram, i, 1);
                // A new step is accepted only while the object stands still, so holding a
                // direction does not pile up steps during a roll.
                put32(rdram, st::kSoundCue, 0x403);
            } else if (state == 1 && s16(rdram, o + of::kStepVelocity) == 0) {
                const int32_t home = s8(rdram, o + of::kRequested);
                int32_t v = home;
                if (b & kDown) --v;
                else if (b & kUp) ++v;
                if (v != home) {
                    put8(rdram, o + of::kRequested, uint8_t(v));
                    // The requested step may run one past the end while the arrival step wraps: up
                    // from 5 requests 6 and arrives at 1, down from 1 requests 0 and arrives at 5.
                    // func_80144020 reads the arrival step, which keeps its values within 1..5.
                    put8(rdram, o + of::kArrival, uint8_t(v < 1 ? 5 : v >= 6 ? 1 : v));
                    put32(rdram, st::kSoundCue, 0x404);
                }
            }
        }
        // The states are read again after both pads, so a confirmation made in this same call
        // counts at once.
        if (u16(rdram, obj(rdram, 7, 0) + kConfirmed) == 2 && u16(rdram, obj(rdram, 7, 1) + kConfirmed) == 2) {
            PM_CALL(8011E2BC, uint32_t(int32_t(s16(rdram, st::kPanelId))), 0);
            result = PM_CALL(80144020);
        }
    }
    leave(rdram, ctx, fr);
    ctx->r2 = result;
}

// The confirmed values as the game mode's counts; v0 = the next step.
GAME_FUNC(ovl_c, 80144020, 0x1B0) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const int32_t c0 = s8(rdram, obj(rdram, 7, 0) + of::kArrival);
    const int32_t c1 = s8(rdram, obj(rdram, 7, 1) + of::kArrival);
    const uint16_t gs = u16(rdram, st::kGameState);
    const uint32_t p = title(rdram);
    const uint32_t m = uint32_t(PM_CALL_IN(8011BB50, ovl_c));
    int32_t result = 19;
    if (gs & 0x40) {
        // Multiples of four, 4 to 20, let func_80143A94 divide the count into equal sides with no
        // remainder.
        put16(rdram, st::kSecondCount, uint16_t(c0 * 4));
        result = PM_CALL(80143A94, 0);
    } else if (m == 7) {
        put32(rdram, kPreselected, 0);
        put16(rdram, st::kSecondCount, uint16_t(c0 + 1));
        put16(rdram, st::kEntrantCount, uint16_t(c0 + 1));
        // The counts are stored first because func_80144420 sizes its work from them, and the
        // block call comes before it because the block contains the selection word it reads.
        PM_CALL(80032540, kContenderBlock, kContenderBytes);
        PM_CALL(80144420);
        result = PM_CALL(801449BC, 0);
    } else if (m == 6) {
        put16(rdram, st::kEntrantCount, uint16_t(c0));
        put16(rdram, st::kSecondCount, uint16_t(c1));
        // A 32-bit store, so the halfword after kPairFirst is cleared as well.
        put32(rdram, st::kPairFirst, 0);
        put32(rdram, st::kGroupEditMode, 0);
        put16(rdram, st::kPicksNeeded, uint16_t(c0 + c1));
        put16(rdram, p + of::kValue, 4);
    } else {
        put32(rdram, st::kPairFirst, 0);
        put16(rdram, st::kEntrantCount, uint16_t(c0 + 1));
        put16(rdram, p + of::kValue, (gs & 0x20) ? 7 : 6);
        const int32_t n = s16(rdram, st::kEntrantCount);
        // Bit 0x20 needs two picks per entrant: a value of 3 gives 4 entrants and 8 picks, or 4
        // picks without the bit.
        put16(rdram, st::kPicksNeeded, uint16_t((gs & 0x20) ? 2 * n : n));
        put32(rdram, st::kGroupEditMode, 0);
        flag(rdram, p, 2, false);
    }
    leave(rdram, ctx, fr);
    ctx->r2 = result;
}

// a0 >= 0 opens the side panel with equal sides, a0 < 0 closes it and keeps
// the sides the players left; v0 = 19 or 6.
GAME_FUNC(ovl_c, 80143A94, 0x108) {
    const Saved fr = enter(rdram, ctx, 0x20);
    put32(rdram, st::kGroupEditMode, 0);
    int32_t result = 19;
    if (int32_t(U32(ctx->r4)) < 0) {
        put16(rdram, title(rdram) + of::kValue, 2);
        for (uint32_t i = 0; i < 4; ++i) put8(rdram, kSideSizes + i, u8(rdram, obj(rdram, 6, i) + of::kRequested));
    } else {
        const int32_t n = s16(rdram, st::kSecondCount);
        // With n = 4 each side would hold one entrant, the least it may keep, so there is nothing
        // to move and the panel is skipped. State bit 0x200 skips it too.
        if (!(u16(rdram, st::kGameState) & 0x200) && n != 4) {
            put16(rdram, st::kPicksNeeded, uint16_t(n));
            for (uint32_t i = 0; i < 4; ++i) put8(rdram, kSideSizes + i, uint8_t(n / 4));
            result = PM_CALL(80143748, 0);
        } else {
            // One 32-bit store clears all four side bytes.
            put32(rdram, kSideSizes, 0);
            put16(rdram, st::kPicksNeeded, 4);
        }
    }
    leave(rdram, ctx, fr);
    ctx->r2 = result;
}

// The four side objects of panel 6: a0 = 0 to edit them, else to view
// them stacked; v0 = 6.
GAME_FUNC(ovl_c, 80143748, 0x1DC) {
    // kSideSizes must be filled before the call, since both layouts copy their sizes from it.
    const bool view = U32(ctx->r4) != 0;
    const int32_t n = s16(rdram, st::kSecondCount);
    int32_t y = 0, sum = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t o = obj(rdram, 6, i);
        const uint8_t size = u8(rdram, kSideSizes + i);
        put8(rdram, o + of::kRequested, size);
        if (view) {
            put16(rdram, o + of::kKind, uint16_t(0x6A01 + i));
            putf(rdram, o + of::kY, float(y - 42));
            flag(rdram, o, 8, true);
            // Height grows by 12 for each started row of five, plus a gap of 6. Sizes 3 and 7 take
            // 18 and 30, so the first three sides start at -42, -24 and 6.
            y += 12 * ((size + 4) / 5) + 6;
        } else {
            put16(rdram, o + of::kKind, uint16_t(0x6A81 + i));
            putf(rdram, o + of::kY, float(s16(rdram, u32(rdram, o + of::kTemplate) + 2)));
            flag(rdram, o, 8, false);
        }
        // Two numbers packed in one halfword: the high byte is n - 3, the size a side reaches when
        // the other three keep one each, and the low byte is the total of the sides before it. For
        // n = 12 and sides of 3 the values are 0x0900, 0x0903, 0x0906 and 0x0909.
        put16(rdram, o + of::kValue, uint16_t((n - 3) * 256 + sum));
        sum += s8(rdram, o + of::kRequested);
    }
    flag(rdram, obj(rdram, 6, 5), 4, false);
    const uint32_t r = st::panel(6);
    if (view) {
        flag(rdram, obj(rdram, 6, 4), 1, true);
        const uint32_t o6 = obj(rdram, 6, 6);
        putf(rdram, o6 + of::kX, float(-s16(rdram, u32(rdram, o6 + of::kTemplate))));
        put16(rdram, r + st::panel_field::kMoving, 1);
        // 5 lies outside the side numbers 0..3, so no side counts as the cursor's in
        // func_80143924.
        put16(rdram, r + st::panel_field::kHighlight, 5);
        put16(rdram, title(rdram) + of::kValue, 1);
        put16(rdram, title(rdram) + of::kKind, 0x82FF);
    } else {
        const uint32_t pool = obj(rdram, 6, 4);
        put16(rdram, pool + of::kKind, 0x6A80);
        put8(rdram, pool + of::kRequested, 0);
        put16(rdram, pool + of::kFlags, uint16_t(u16(rdram, pool + of::kFlags) & 0xFFF0));
        // The pool holds at most n - 4, with each side down to one entrant.
        put16(rdram, pool + of::kValue, uint16_t((n - 4) * 256));
        const uint32_t o5 = obj(rdram, 6, 5);
        putf(rdram, o5 + of::kX, float(s16(rdram, u32(rdram, o5 + of::kTemplate))));
        put16(rdram, r + st::panel_field::kMoving, 0);
        put16(rdram, r + st::panel_field::kHighlight, 0);
    }
    ctx->r2 = 6;
}

// Panel 6's pads: left gives one of the side's entrants to the pool (a
// side keeps at least one), right takes one from it; v0 = 6 when a side
// changed, else -1.
GAME_FUNC(ovl_c, 80143924, 0x170) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t r = st::panel(6);
    const int16_t cursor = s16(rdram, r + st::panel_field::kHighlight);
    const uint32_t pool_object = obj(rdram, 6, 4);
    int32_t pool = s8(rdram, pool_object + of::kRequested);
    int32_t result = -1;
    for (uint32_t i = 0; i < 4; ++i) {
        const int32_t c = PM_CALL(8011DA54, i);
        uint16_t b = 0;
        // A side with controller 0 has no pad of its own, and controller 1 is read directly only
        // while the cursor is on side 0. The side under the cursor also gets kPressed.
        if (c != 0 && !(c == 1 && cursor != 0)) b = pad(rdram, uint32_t(c));
        if (int32_t(i) == cursor) b |= u16(rdram, st::kPressed);
        const uint32_t o = obj(rdram, 6, i);
        const int32_t before = s8(rdram, o + of::kRequested);
        int32_t size = before;
        // Each move changes size and pool by one in opposite directions, so their total stays the
        // same. Sides are handled in order: an entrant given up by side 0 can be taken by side 1
        // in the same call, but one given up by side 1 reaches side 0 no sooner than the next.
        if (size >= 2 && (b & kLeft)) {
            --size;
            ++pool;
        } else if (pool != 0 && (b & kRight)) {
            ++size;
            --pool;
        }
        if (size != before) {
            put8(rdram, o + of::kRequested, uint8_t(size));
            result = 6;
            put32(rdram, st::kSoundCue, 0x404);
        }
    }
    // Compared after all four sides, so a give and a take that cancel out leave the pool object
    // untouched. Bit 4 of object 5 follows whether the pool holds anyone.
    if (pool != s8(rdram, pool_object + of::kRequested)) {
        put8(rdram, pool_object + of::kRequested, uint8_t(pool));
        flag(rdram, obj(rdram, 6, 5), 4, pool != 0);
    }
    leave(rdram, ctx, fr);
    ctx->r2 = result;
}

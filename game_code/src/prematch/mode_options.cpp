// Pre-match scene logic (ovl_c): the mode options of panel 4 and what
// their confirmation sets, the reset of the whole selection state, two
// small object routines, and the option lists of panel 3 with their
// dimming by the number of connected controllers.
#include "game_code/ovl_c_frames.hpp"
#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;
namespace olf = game_code::ovl_c_frames::option_list;

GAME_DECL(800FAB28);
GAME_DECL(8011AFF4);
GAME_DECL(8011F1A8);
GAME_DECL(801432E4);
GAME_DECL(801432EC);
GAME_DECL(801449BC);
GAME_DECL(80159678);
GAME_DECL(80166498);
GAME_DECL(80166C34);
GAME_DECL(8014D0E0);
GAME_DECL_IN(8011BB50, ovl_c);

namespace {

constexpr uint32_t kModeKinds = 0x801704E0;  // 4 bytes per option: kind, +0x5A value
constexpr uint32_t kMotionPresets = 0x80171094; // 2 bytes: offset, speed
constexpr uint32_t kContenders = 0x800A35AC;    // contender selection word
constexpr uint32_t kModeOptions = 5, kListOptions = 6;
constexpr uint32_t kDefaultList = 0x80170678;
constexpr uint32_t kGroups = 17;

uint32_t mode(uint8_t* rdram, zarnet_context* ctx) { return uint32_t(PM_CALL_IN(8011BB50, ovl_c)); }

void or_state(uint8_t* rdram, uint16_t bits) { put16(rdram, st::kGameState, uint16_t(u16(rdram, st::kGameState) | bits)); }

int16_t template_x(const uint8_t* rdram, uint32_t o) { return s16(rdram, u32(rdram, o + of::kTemplate)); }

void hide(uint8_t* rdram, uint32_t o) {
    put16(rdram, o + of::kKind, 0xFFFF);
    put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) | 1));
}

} // namespace

// a0 = object, a1 = motion preset, a2 = flag bits to set, a3 = to clear.
GAME_FUNC(ovl_c, 80142BF0, 0x4C) {
    const uint32_t o = U32(ctx->r4), i = U32(ctx->r5);
    const uint16_t flags = u16(rdram, o + of::kFlags);
    put16(rdram, o + of::kBounce, uint16_t(int16_t(s8(rdram, kMotionPresets + 2 * i))));
    put8(rdram, o + of::kBounceSpeed, u8(rdram, kMotionPresets + 2 * i + 1));
    put16(rdram, o + of::kFlags, uint16_t((flags | U32(ctx->r6)) & ~U32(ctx->r7)));
}

// The option objects of panel 4 from the mode's list; the cursor back to 0
// when it is past them, the rest hidden.
GAME_FUNC(ovl_c, 80142D48, 0x148) {
    const Saved fr = enter(rdram, ctx, 0x20);
    put16(rdram, st::kGameState, uint16_t(u16(rdram, st::kGameState) & 0xF80F));
    uint32_t list = 0x80170510;
    if (mode(rdram, ctx) == 7) list = 0x80170504;
    else if (mode(rdram, ctx) == 2) list = 0x801704FC;
    else if (mode(rdram, ctx) == 11) list = 0x80170508;
    const uint32_t r = st::panel(4);
    // The panel has five option objects; a longer list stops there.
    uint32_t c = 0;
    for (; c < kModeOptions; ++c) {
        const int8_t e = s8(rdram, list + c);
        if (e < 0) break;
        const uint32_t o = object_at(rdram, r, c);
        const uint32_t kind = kModeKinds + 4 * uint32_t(uint8_t(e));
        put16(rdram, o + of::kKind, u16(rdram, kind));
        put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) & 0xFFF0));
        put16(rdram, o + of::kTemplateWord, u16(rdram, kind + 2));
    }
    if (s16(rdram, r + st::panel_field::kHighlight) >= int32_t(c)) put16(rdram, r + st::panel_field::kHighlight, 0);
    for (uint32_t k = c; k < kModeOptions; ++k) {
        const uint32_t o = object_at(rdram, r, k);
        put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) | 1));
    }
    leave(rdram, ctx, fr);
}

// The confirmed mode option: v0 = the next step.
GAME_FUNC(ovl_c, 80142E90, 0x1AC) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t r = st::panel(4);
    const uint16_t kind = u16(rdram, object_at(rdram, r, uint32_t(int32_t(s16(rdram, r + st::panel_field::kHighlight)))) + of::kKind);
    int32_t result = 2;
    const uint32_t m = mode(rdram, ctx);
    if (m == 0) {
        PM_CALL(80166C34, uint32_t(int32_t(s16(rdram, st::kPanelId))));
        const int16_t q = s16(rdram, st::kQueueCount);
        if (q > 0) put16(rdram, st::kQueueCount, uint16_t(q - 1));
        result = 0x200;
    } else if (m == 7) {
        or_state(rdram, kind == 0x6B0 ? 0x10 : 0x20);
        PM_CALL(800FAB28, kind == 0x6B0 ? 0 : 1);
        if (u32(rdram, kContenders) != 0) {
            put32(rdram, kContenders, u32(rdram, kContenders) | 0x80);
            put16(rdram, st::kPairFirst, 0xFFFF);
            put16(rdram, st::kPairSecond, 0xFFFF);
            result = PM_CALL(801449BC, 0);
            PM_CALL(80166498, uint32_t(-1030));
        }
    } else {
        switch (kind) {
        case 0x60A: put16(rdram, st::kPicksNeeded, 2); or_state(rdram, 0x10); break;
        case 0x60B: put16(rdram, st::kPicksNeeded, 4); or_state(rdram, 0x20); break;
        case 0x60C:
            put16(rdram, st::kPicksNeeded, 4);
            or_state(rdram, 0x40);
            put16(rdram, st::kSecondCount, 4);
            break;
        case 0x60E: put16(rdram, st::kPicksNeeded, 3); or_state(rdram, 0x80); break;
        default:
            put16(rdram, st::kGameState, 0x16);
            put16(rdram, st::kEntrantCount, 5);
            put16(rdram, st::kSecondCount, 5);
            put16(rdram, st::kPairFirst, 0);
            put16(rdram, st::kPairSecond, 0);
            break;
        }
        if (mode(rdram, ctx) == 11) result = PM_CALL(80159678, uint32_t(-1));
    }
    leave(rdram, ctx, fr);
    ctx->r2 = result;
}

// The selection state back to its start: panels' current objects, group
// roster at the first group that offers a pick, empty picks and queue.
GAME_FUNC(ovl_c, 80142C3C, 0x10C) {
    const Saved fr = enter(rdram, ctx, 0x20);
    PM_CALL(8011AFF4);
    put16(rdram, st::kRosterCursor, 0);
    put16(rdram, st::kCurrentGroup, 0);
    // At most one look at each group; with none usable, group 0.
    uint32_t looked = 1;
    while (PM_CALL(8014D0E0, uint32_t(int32_t(s16(rdram, st::kCurrentGroup)))) == 0) {
        if (looked++ == kGroups) {
            put16(rdram, st::kCurrentGroup, 0);
            break;
        }
        put16(rdram, st::kCurrentGroup, uint16_t(s16(rdram, st::kCurrentGroup) + 1));
    }
    const int32_t g = s16(rdram, st::kCurrentGroup);
    put16(rdram, st::kPairSecond, 0);
    put16(rdram, st::kPairFirst, 0);
    put32(rdram, st::kRecordCount, 0);
    put32(rdram, st::kFieldSize, 0);
    put32(rdram, st::kGroupEditMode, 0);
    put32(rdram, st::kRulesWord, 0);
    put16(rdram, st::kQueueCount, 0);
    put32(rdram, st::kGroupRecord, st::kGroupTable + st::kGroupSize * uint32_t(g));
    for (uint32_t p : {19u, 20u}) {
        put16(rdram, object_at(rdram, st::panel(p), 8) + of::kValue, 0);
        put16(rdram, st::panel(p) + st::panel_field::kHighlight, 0);
    }
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t o = object_at(rdram, st::panel(1), k);
        put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) & 0xFFF0));
    }
    PM_CALL(80166C34, uint32_t(-1));
    leave(rdram, ctx, fr);
}

// a0, a1 = objects A and B, a2 = case: their home steps and step offsets.
GAME_FUNC(ovl_c, 801430CC, 0x8C) {
    const uint32_t a = U32(ctx->r4), b = U32(ctx->r5);
    switch (U32(ctx->r6)) {
    case 1:
        if (u8(rdram, a + of::kRequested) != 0) {
            put8(rdram, a + of::kRequested, 1);
            put8(rdram, b + of::kRequested, 0);
        } else {
            put8(rdram, b + of::kRequested, 1);
        }
        break;
    case 2: put8(rdram, a + of::kRequested, 1); put8(rdram, b + of::kRequested, 1); break;
    case 3: put8(rdram, a + of::kRequested, 2); put8(rdram, b + of::kRequested, 1); break;
    default: break;
    }
    for (uint32_t o : {a, b}) put16(rdram, o + of::kStepOffset, uint16_t(s8(rdram, o + of::kRequested) * 128));
}

// Panel a0's option objects dimmed by the controllers they need; the cursor
// moved off a dimmed or hidden one.
GAME_FUNC(ovl_c, 80143158, 0x108) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t b = U32(ctx->r4);
    const uint32_t r = st::panel(b);
    const uint32_t first = b == 3 ? 0 : 1, count = b == 3 ? 6 : 8;
    for (uint32_t k = first; k < first + count; ++k) dim_for_controllers(rdram, object_at(rdram, r, k));
    const int16_t c = s16(rdram, r + st::panel_field::kHighlight);
    if (u16(rdram, object_at(rdram, r, uint32_t(int32_t(c))) + of::kFlags) & 0xF)
        put16(rdram, r + st::panel_field::kHighlight, uint16_t(PM_CALL(8011F1A8, r, b == 3 ? 0x400 : 0x100)));
    leave(rdram, ctx, fr);
}

// Panel 3's option list by the option chosen on panel 4; v0 = 3. The fill
// itself is the entries' (they release this frame).
GAME_FUNC(ovl_c, 80143260, 0x84) {
    const uint32_t at = push_frame(ctx, olf::kSize);
    put32(rdram, at + olf::kRa, U32(ctx->r31));
    ctx->r4 = S32(object_at(rdram, st::panel(3), 0));
    switch (u16(rdram, st::kGameState) & 0xF0) {
    case 0x40: ctx->r3 = S32(0x8017068Cu); break;
    case 0x20: ctx->r3 = S32(0x80170684u); break;
    case 0x80: ctx->r3 = S32(0x8017067Cu); break;
    default: GAME_TAIL_CALL(801432E4); return;
    }
    GAME_TAIL_CALL(801432EC);
}

// The default list.
GAME_FUNC(ovl_c, 801432E4, 0x8) {
    ctx->r3 = S32(kDefaultList);
    GAME_TAIL_CALL(801432EC);
}

// The list fill: v1 = the list, a0 = panel 3's first object. Gaps (0x27)
// merge an option with the one before it.
GAME_FUNC(ovl_c, 801432EC, 0x1BC) {
    const uint32_t list = U32(ctx->r3), first = U32(ctx->r4);
    const auto obj = [first](uint32_t k) { return first + object::kSize * k; };
    // Six option objects; a longer list stops there.
    uint32_t n = 0;
    for (; n < kListOptions; ++n) {
        const int8_t e = s8(rdram, list + n);
        if (e < 0) break;
        const uint32_t o = obj(n);
        if (e == 0x27) {
            hide(rdram, o);
            // A gap in the first place has no option before it to centre.
            if (n > 0) putf(rdram, obj(n - 1) + of::kX, float((template_x(rdram, obj(n - 1)) + template_x(rdram, o)) / 2));
        } else {
            put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) & 0xFFF0));
            put16(rdram, o + of::kKind, uint16_t(0x700 + e));
            putf(rdram, o + of::kX, float(template_x(rdram, o)));
        }
    }
    for (uint32_t k = n; k < kListOptions; ++k) hide(rdram, obj(k));
    const uint32_t r = st::panel(3);
    put16(rdram, r + st::panel_field::kHighlight, 0);
    for (uint32_t k = 0; k < kListOptions; ++k) dim_for_controllers(rdram, obj(k));
    if (u16(rdram, object_at(rdram, r, 0) + of::kFlags) & 0xF)
        put16(rdram, r + st::panel_field::kHighlight, uint16_t(PM_CALL(8011F1A8, r, 0x400)));
    ctx->r31 = S32(u32(rdram, sp(ctx) + olf::kRa));
    pop_frame(ctx, olf::kSize);
    ctx->r2 = 3;
}

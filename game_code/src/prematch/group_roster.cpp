// Pre-match scene logic (ovl_c): the group roster panel. Items 0..7 show
// the members of the current group (and, while a group edit waits for the
// place to move into, the group's free places); object 8 labels the group
// and toggles to the list of all groups that offer a pick, shown in two
// columns with a row cursor of their own; object 11 is the extra item of
// browsing and any-variant picking.
#include "game_code/ovl_c_frames.hpp"
#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace pf = game_code::prematch::state::panel_field;
namespace of = game_code::prematch::state::object_field;
namespace grf = game_code::ovl_c_frames::group_roster;

GAME_DECL(8000A2FC);
GAME_DECL(8011D4E0);
GAME_DECL(8014D0E0);
GAME_DECL(8014D2C8);
GAME_DECL(8014D6EC);
GAME_DECL(8014D704);

namespace {

constexpr uint32_t kMembers = 8; // items 0..7
constexpr uint32_t kLabel = 8, kExtra = 11, kLastObject = 11;
constexpr uint32_t kGroups = 17;
constexpr uint32_t kGroupCount = 0x20;      // member count of a 56-byte group record
constexpr uint32_t kGroupList = 0x80178FD8; // halfword per listed group
constexpr uint32_t kMemberLook = 0x80171094, kListLook = 0x8017109A; // bounce byte, bounce speed byte
// Group list fields of the label.
constexpr uint32_t kFirstRows = 0x74, kSecondRows = 0x76, kSavedSelection = 0x78, kRow = 0x7A, kOpenedRow = 0x7C;

constexpr int32_t kBrowsing = 1, kAnyVariant = 128, kSecondPick = 130;

void and_flags(uint8_t* rdram, uint32_t o, uint16_t keep) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) & keep)); }
void or_flags(uint8_t* rdram, uint32_t o, uint16_t bits) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) | bits)); }
void or_kind(uint8_t* rdram, uint32_t o, uint32_t bits) { put16(rdram, o + of::kKind, uint16_t(u16(rdram, o + of::kKind) | bits)); }

// The label's bounce and flags for the member view or the group list.
void label_look(uint8_t* rdram, uint32_t label, uint32_t look) {
    put16(rdram, label + of::kBounce, uint16_t(int16_t(s8(rdram, look))));
    put16(rdram, label + of::kFlags, uint16_t((u16(rdram, label + of::kFlags) & 0xFF0F) | 0x10));
    put8(rdram, label + of::kBounceSpeed, u8(rdram, look + 1));
}

// Bit 0x2 (dimmed behind the group list) on every item but the label.
void dim_items(uint8_t* rdram, uint32_t r, bool dim) {
    for (uint32_t j = 0; j <= kLastObject; ++j) {
        if (j == kLabel) continue;
        const uint32_t o = object_at(rdram, r, j);
        if (dim) or_flags(rdram, o, 2);
        else and_flags(rdram, o, uint16_t(~2u));
    }
}

// The variant of the newest of the first four picks that holds `id`, 0 when
// none does.
uint32_t picked_variant(const uint8_t* rdram, uint32_t id) {
    for (int32_t e = 3; e >= 0; --e) {
        const uint32_t at = kRecordTable + 12 * uint32_t(e);
        if (u16(rdram, at) == uint16_t(id)) return u8(rdram, at + 2);
    }
    return 0;
}

} // namespace

// a0 = panel: the member items of the current group; in group-edit mode
// 130 the group's free places after them; the rest empty.
GAME_FUNC(ovl_c, 8014D2C8, 0x268) {
    const uint32_t r = st::panel(U32(ctx->r4));
    const Saved fr = enter(rdram, ctx, 0x30);
    const uint8_t alpha = u8(rdram, object_at(rdram, r, 0) + of::kAlpha);
    const uint32_t g = uint32_t(int32_t(s16(rdram, st::kCurrentGroup)));
    uint32_t n = 0;
    for (uint32_t i = 0; i < kMembers; ++i) {
        const uint32_t id = uint32_t(PM_CALL(8000A2FC, g, i));
        const uint32_t o = object_at(rdram, r, n);
        put16(rdram, o + of::kKind, uint16_t(0x3000 | ((i << 4) & 0xFF)));
        if (id == 0 || !selectable_entry(rdram, ctx, id)) continue;
        and_flags(rdram, o, 0xFFF0);
        const int32_t v = PM_CALL(8011D4E0, id);
        if (v < 0) {
            or_flags(rdram, o, 4);
            or_kind(rdram, o, picked_variant(rdram, id));
        } else {
            and_flags(rdram, o, uint16_t(~4u));
            or_kind(rdram, o, uint32_t(v));
        }
        put16(rdram, o + of::kDepthOffset, 0xFF);
        put16(rdram, o + of::kValue, uint16_t(id));
        ++n;
    }
    if (s32(rdram, st::kGroupEditMode) == kSecondPick) {
        const int32_t count = u16(rdram, u32(rdram, st::kGroupRecord) + kGroupCount);
        // The free places stop at the member items, whatever the count says.
        for (const int32_t end = int32_t(n) - count + int32_t(kMembers); int32_t(n) < end && n < kMembers; ++n) {
            const uint32_t o = object_at(rdram, r, n);
            and_flags(rdram, o, 0xFFF0);
            put16(rdram, o + of::kKind, 0x3000);
            put16(rdram, o + of::kValue, uint16_t(0x1000 + n));
            put8(rdram, o + of::kAlpha, alpha);
        }
    }
    for (; n < kMembers; ++n) {
        const uint32_t o = object_at(rdram, r, n);
        put16(rdram, o + of::kKind, 0x3000);
        put16(rdram, o + of::kValue, 0);
        put16(rdram, o + of::kFlags, uint16_t((u16(rdram, o + of::kFlags) & 0xFFFA) | 1));
    }
    leave(rdram, ctx, fr);
}

// a0 = item index, a1 = panel record: the nearest item that can be chosen,
// -1 when none.
GAME_FUNC(ovl_c, 8014D530, 0xB8) {
    ctx->r2 = S32(uint32_t(nearest_selectable(rdram, U32(ctx->r5), int32_t(U32(ctx->r4)))));
}

// a0 = panel: the roster's entry. The selection to restore, the member
// items, the label and extra item by group-edit mode; v0 = the variant of
// the selected member (through the tails).
GAME_FUNC(ovl_c, 8014D5E8, 0x104) {
    const uint32_t p = U32(ctx->r4);
    const uint32_t at = push_frame(ctx, grf::kSize);
    put32(rdram, at + grf::kS0, U32(ctx->r16));
    put32(rdram, at + grf::kRa, U32(ctx->r31));
    const uint32_t r = st::panel(p);
    ctx->r16 = S32(r);
    const int16_t restore = s16(rdram, st::kRosterCursor);
    put16(rdram, st::kNextVariant, 0);
    if (restore < 0 && s32(rdram, st::kGroupEditMode) == kAnyVariant) {
        put16(rdram, r + pf::kHighlight, uint16_t(kExtra));
        put16(rdram, st::kRosterCursor, 0);
    } else {
        put16(rdram, r + pf::kHighlight, uint16_t(restore));
    }
    PM_CALL(8014D2C8, p);
    const uint32_t objects = u32(rdram, r + pf::kObjects);
    ctx->r5 = S32(objects);
    const uint32_t label = objects + object::kSize * kLabel, extra = objects + object::kSize * kExtra;
    const int32_t mode = s32(rdram, st::kGroupEditMode);
    if (mode != kBrowsing && mode != kAnyVariant) GAME_TAIL_CALL(8014D6EC);
    if (mode == kBrowsing) and_flags(rdram, label, uint16_t(~8u));
    else or_flags(rdram, label, 8);
    and_flags(rdram, extra, 0xFFF0);
    put16(rdram, extra + of::kValue, mode == kBrowsing ? 0x4000 : 0x8000);
    put16(rdram, extra + of::kHomeX, 0);
    GAME_TAIL_CALL(8014D704);
}

// The entry's tail for any other mode (a1 = objects): label and extra item
// not choosable, then the selection repair.
GAME_FUNC(ovl_c, 8014D6EC, 0x18) {
    const uint32_t objects = U32(ctx->r5);
    or_flags(rdram, objects + object::kSize * kLabel, 8);
    or_flags(rdram, objects + object::kSize * kExtra, 9);
    GAME_TAIL_CALL(8014D704);
}

// The entry's last tail (s0 = panel record, a1 = objects): the selection on
// the nearest choosable item (the label when there is none), the label's
// group and entry, the variant halfword from a selected member; closes the
// entry's frame. v0 = the selected item's variant bits.
GAME_FUNC(ovl_c, 8014D704, 0x12C) {
    const uint32_t r = U32(ctx->r16), objects = U32(ctx->r5);
    int32_t s = nearest_selectable(rdram, r, s16(rdram, r + pf::kHighlight));
    if (s < 0) s = int32_t(kLabel);
    put16(rdram, r + pf::kHighlight, uint16_t(s));
    const uint32_t selected = objects + object::kSize * uint32_t(s);
    const uint32_t label = objects + object::kSize * kLabel;
    put16(rdram, label + of::kKind, uint16_t(0x3200 + s16(rdram, st::kCurrentGroup)));
    put16(rdram, label + of::kValue, u16(rdram, selected + of::kValue));
    const uint16_t kind = u16(rdram, selected + of::kKind);
    if ((kind & 0xFF00) == 0x3000) put16(rdram, st::kNextVariant, uint16_t(kind & 3));
    const uint32_t at = sp(ctx);
    ctx->r16 = S32(u32(rdram, at + grf::kS0));
    ctx->r31 = S32(u32(rdram, at + grf::kRa));
    pop_frame(ctx, grf::kSize);
    ctx->r2 = S32(uint32_t(kind & 3));
}

// a0 = panel: the label toggles between the member view and the group list.
GAME_FUNC(ovl_c, 8014D830, 0x440) {
    const uint32_t p = U32(ctx->r4), r = st::panel(p);
    const Saved fr = enter(rdram, ctx, 0x38);
    const uint32_t label = object_at(rdram, r, kLabel);
    const bool browsing = s32(rdram, st::kGroupEditMode) == kBrowsing;
    if ((u16(rdram, label + of::kKind) & 0x80) == 0) {
        if (!browsing) and_flags(rdram, label, uint16_t(~8u));
        or_kind(rdram, label, 0x80);
        label_look(rdram, label, kListLook);
        const uint32_t current = u16(rdram, label + of::kKind) & 0x1F;
        int32_t n = 0, row = 0;
        for (uint32_t g = 0; g < kGroups; ++g) {
            if (g == current) row = n;
            if (PM_CALL(8014D0E0, g) != 0) put16(rdram, kGroupList + 2 * uint32_t(n++), uint16_t(g));
        }
        put16(rdram, label + kFirstRows, uint16_t(n - n / 2));
        put16(rdram, label + kSecondRows, uint16_t(n / 2));
        put16(rdram, label + kRow, uint16_t(row));
        put16(rdram, label + kOpenedRow, uint16_t(row));
        put16(rdram, label + kSavedSelection, u16(rdram, r + pf::kHighlight));
        put16(rdram, r + pf::kHighlight, uint16_t(kLabel));
        dim_items(rdram, r, true);
        put32(rdram, st::kSoundCue, 0x418);
    } else {
        const int32_t g = s16(rdram, kGroupList + 2 * uint32_t(int32_t(s16(rdram, label + kRow))));
        put16(rdram, st::kCurrentGroup, uint16_t(g));
        put32(rdram, st::kGroupRecord, st::kGroupTable + st::kGroupSize * uint32_t(g));
        if (!browsing) or_flags(rdram, label, 8);
        put16(rdram, label + of::kKind, uint16_t(0x32C0 + g));
        label_look(rdram, label, kMemberLook);
        put16(rdram, r + pf::kHighlight, u16(rdram, label + kSavedSelection));
        PM_CALL(8014D2C8, p);
        dim_items(rdram, r, false);
        put16(rdram, r + pf::kHighlight, uint16_t(nearest_selectable(rdram, r, s16(rdram, r + pf::kHighlight))));
        put32(rdram, st::kSoundCue, 0x414);
    }
    leave(rdram, ctx, fr);
}

// a0 = panel: the group list's row cursor by the pad (up, down, across the
// two columns); v0 = a0 when the row changed, else -1.
GAME_FUNC(ovl_c, 8014DC70, 0xF4) {
    const uint32_t p = U32(ctx->r4);
    const uint32_t label = object_at(rdram, st::panel(p), kLabel);
    const int32_t a = s16(rdram, label + kFirstRows), b = s16(rdram, label + kSecondRows);
    const int32_t row = s16(rdram, label + kRow);
    const uint16_t pad = u16(rdram, st::kPressed);
    int32_t next = row;
    if (pad & 0x0800) next = row <= 0 ? a + b - 1 : row - 1;
    else if (pad & 0x0400) next = row + 1 >= a + b ? 0 : row + 1;
    else if (pad & 0x0300) next = row >= a ? row - a : row >= b ? a + b - 1 : row + a;
    if (pad & 0x0F00) put32(rdram, st::kSoundCue, 0x404);
    if (next == row) {
        ctx->r2 = S32(0xFFFFFFFFu);
        return;
    }
    put16(rdram, label + kRow, uint16_t(next));
    ctx->r2 = S32(p);
}

// Pre-match scene logic (ovl_c): the group edit on the group roster panel.
// The first pick names an entry of any group, the second a member of the
// current group or one of its free places; the two trade places in the
// group table, the table is saved, and the two picks leave the record
// table again. The mode word steps the dialogue: 1 browsing, 129 waiting
// for the first pick, 130 for the second, negated to step back.
#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace pf = game_code::prematch::state::panel_field;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(80009910);
GAME_DECL(8000A178);
GAME_DECL(8000A69C);
GAME_DECL(8000A710);
GAME_DECL(800F6F9C);
GAME_DECL(8014D2C8);
GAME_DECL(8014DD64);
GAME_DECL(80166C34);

namespace {

constexpr uint32_t kLabel = 8, kExtra = 11;
constexpr uint32_t kFreePlace = 7;      // where an entry moved into a free place goes
constexpr uint32_t kLargestId = 0xFFF;  // a free place's id is 0x1000 + item
constexpr uint32_t kNextMove = 1047, kEditEnds = 1048; // captions

void and_flags(uint8_t* rdram, uint32_t o, uint16_t keep) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) & keep)); }
void or_flags(uint8_t* rdram, uint32_t o, uint16_t bits) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) | bits)); }

// The two newest returns dropped with the two picks; never below 0.
void drop_two_returns(uint8_t* rdram) {
    const int16_t q = s16(rdram, st::kQueueCount);
    if (q == 1) put16(rdram, st::kQueueCount, 0);
    else if (q >= 2) put16(rdram, st::kQueueCount, uint16_t(q - 2));
}

} // namespace

// The exchange of the two newest picks: the first pick takes the second's
// place in the current group (place 7 for a free place), the second (or
// an empty place) takes the first's old place; both groups rebuilt, the
// table saved, the picks removed.
GAME_FUNC(ovl_c, 8014DD64, 0x128) {
    const Saved fr = enter(rdram, ctx, 0x28);
    const int32_t c = s32(rdram, st::kRecordCount);
    const int32_t a = s16(rdram, kRecordTable + 12 * uint32_t(c - 2));
    const int32_t b = s16(rdram, kRecordTable + 12 * uint32_t(c - 1));
    const uint32_t ga = uint32_t(PM_CALL(8000A178, uint32_t(a)));
    const uint32_t pa = uint32_t(PM_CALL(80009910, uint32_t(a))) & 0xFF;
    uint32_t pb = kFreePlace, left = 0;
    if (uint32_t(b) <= kLargestId) {
        pb = uint32_t(PM_CALL(80009910, uint32_t(b))) & 0xFF;
        left = uint32_t(b);
    }
    PM_CALL(8000A69C, ga, pa, left);
    PM_CALL(8000A69C, uint32_t(int32_t(s16(rdram, st::kCurrentGroup))), pb, uint32_t(a));
    PM_CALL(8000A710, ga);
    PM_CALL(8000A710, uint32_t(int32_t(s16(rdram, st::kCurrentGroup))));
    PM_CALL(800F6F9C);
    for (int32_t k = 1; k <= 2; ++k) {
        put32(rdram, st::kRecordCount, uint32_t(c - k));
        PM_CALL(8011D958, uint32_t(c - k), 0xFFFFFFFF, 0xFFFFFFFF);
    }
    leave(rdram, ctx, fr);
}

// a0 = the group roster panel: one step of the group edit by the mode
// word, then the member items refilled and the selection kept choosable.
GAME_FUNC(ovl_c, 8014DE8C, 0x268) {
    const uint32_t p = U32(ctx->r4), r = st::panel(p);
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t label = object_at(rdram, r, kLabel), extra = object_at(rdram, r, kExtra);
    switch (s32(rdram, st::kGroupEditMode)) {
    case 1:
        or_flags(rdram, label, 8);
        or_flags(rdram, extra, 9);
        put16(rdram, r + pf::kHighlight, 0);
        put32(rdram, st::kGroupEditMode, 129);
        break;
    case 129: put32(rdram, st::kGroupEditMode, 130); break;
    case 130:
        PM_CALL(8014DD64);
        PM_CALL(80166C34, kNextMove);
        drop_two_returns(rdram);
        put32(rdram, st::kGroupEditMode, 129);
        break;
    case -129:
        put8(rdram, extra + of::kAlpha, 0xFF);
        put16(rdram, extra + of::kValue, 0x4000);
        put16(rdram, extra + of::kHomeX, 0);
        and_flags(rdram, extra, 0xFFF0);
        and_flags(rdram, label, uint16_t(~8u));
        put16(rdram, r + pf::kHighlight, uint16_t(kExtra));
        PM_CALL(80166C34, kEditEnds);
        put32(rdram, st::kGroupEditMode, 1);
        break;
    case -130:
        put32(rdram, st::kGroupEditMode, 129);
        PM_CALL(80166C34, kNextMove);
        break;
    default: break;
    }
    PM_CALL(8014D2C8, p);
    put16(rdram, r + pf::kHighlight, uint16_t(nearest_selectable(rdram, r, s16(rdram, r + pf::kHighlight))));
    leave(rdram, ctx, fr);
}

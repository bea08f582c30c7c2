// Pre-match scene logic (ovl_c): the match-kind screen (panel 18). Its
// object 0 is the header, objects 1..8 the menu items and objects 9..12 the
// four slot markers, one per participant slot, which each driving
// controller confirms or withdraws before the match kind is chosen.
#include "prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(8011F1A8);
GAME_DECL(8014ACDC);

namespace {

constexpr uint32_t kPanel = 18;
constexpr uint32_t kPanel31Objects = 0x80178C1C;
constexpr uint32_t kMarkerWait = 0x801190C8;      // + 4j: 1 while marker j waits
constexpr uint32_t kControllerRecords = 0x8009B14A; // + 12n: buttons of controller n
constexpr uint32_t kPositions = 0x80170B3C;       // 16 x (x, y) halfwords; x = -1 none
constexpr uint32_t kPresets = 0x8016F898;         // 6-byte rows: controllers needed, -, slots 0..3
constexpr uint32_t kFirstMarker = 9, kMarkers = 4, kItems = 8;
constexpr uint16_t kGone = 0xFFFF;

uint32_t obj(const uint8_t* rdram, uint32_t j) { return object_at(rdram, st::panel(kPanel), j); }

void or_flags(uint8_t* rdram, uint32_t o, uint16_t bits) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) | bits)); }
void and_flags(uint8_t* rdram, uint32_t o, uint16_t mask) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) & mask)); }

int16_t template_x(const uint8_t* rdram, uint32_t o) { return s16(rdram, u32(rdram, o + of::kTemplate)); }

// The item list for the game state and what the menu shows.
uint32_t item_list(const uint8_t* rdram) {
    const uint16_t gs = u16(rdram, st::kGameState);
    const auto controller = [rdram](uint32_t j) { return s32(rdram, st::kControllers + 4 * j); };
    if ((gs & 0x1000) && s16(rdram, st::kEntrantCount) == 2) return (gs & 0x20) ? 0x80170714 : 0x8017070C;
    const uint32_t m = gs & 0xF;
    if (m == 11) {
        switch (gs & 0xF0) {
        case 0x40: return 0x80170700;
        case 0x20: return 0x801706F4;
        case 0x80: return 0x801706EC;
        default: return 0x801706E0;
        }
    }
    if (m != 4 && m != 5) return (gs & 0x20) ? 0x8017069C : 0x80170694;
    if (gs & 0x10) return 0x801706A4;
    switch (u16(rdram, obj(rdram, 1) + of::kValue)) {
    case 3: return controller(2) == controller(3) ? 0x801706B8 : 0x801706C0;
    case 4: return 0x801706AC;
    default:
        if (controller(3) == 0) return 0x801706D0;
        return controller(1) != 0 ? 0x801706D8 : 0x801706C8;
    }
}

} // namespace

// a0 != 0 hides every marker; 0 lays them out by the game state, each shown
// marker waiting for its controller.
GAME_FUNC(ovl_c, 8014ACDC, 0x134) {
    int32_t k = -1;
    if (U32(ctx->r4) == 0) {
        const uint16_t gs = u16(rdram, st::kGameState);
        k = (gs & 0x10) ? 0 : (gs & 0x80) ? 4 : (gs & 0x40) ? 12 : 8;
    }
    for (uint32_t j = 0; j < kMarkers; ++j) {
        const uint32_t o = obj(rdram, kFirstMarker + j);
        const int32_t c = s32(rdram, st::kControllers + 4 * j);
        const uint32_t pos = kPositions + 4 * uint32_t(k + int32_t(j));
        if (k >= 0 && s16(rdram, pos) != -1 && c > 0) {
            and_flags(rdram, o, 0xFFF0);
            putf(rdram, o + of::kX, float(s16(rdram, pos)));
            putf(rdram, o + of::kY, float(s16(rdram, pos + 2)));
            put16(rdram, o + of::kKind, uint16_t(0x2400 + c));
            put32(rdram, kMarkerWait + 4 * j, 1);
        } else {
            or_flags(rdram, o, 1);
            put32(rdram, kMarkerWait + 4 * j, 0);
            put16(rdram, o + of::kKind, 0x2400);
        }
    }
}

// One frame of the markers: v0 = -1 once every marker is confirmed, 0x200
// when a waiting marker's controller pressed B, 0x12 otherwise.
GAME_FUNC(ovl_c, 8014AE10, 0x14C) {
    const Saved fr = enter(rdram, ctx, 0x28);
    int32_t count = 0, result = -1;
    for (uint32_t j = 0; j < kMarkers; ++j) {
        const uint32_t o = obj(rdram, kFirstMarker + j);
        const uint32_t n = u16(rdram, o + of::kKind) & 0xF;
        if (n == 0) continue;
        const uint16_t b = u16(rdram, kControllerRecords + 12 * n);
        const uint32_t wait = kMarkerWait + 4 * j;
        if (u32(rdram, wait) != 0) {
            ++count;
            if ((b & 0x8000) || (u8(rdram, st::kFrameInput) & 0x10)) {
                put32(rdram, wait, 0);
                or_flags(rdram, o, 2);
                put32(rdram, st::kSoundCue, 0x418);
            } else if (b & 0x4000) {
                result = 0x200;
            }
        } else if (b & 0x4000) {
            put32(rdram, wait, 1);
            and_flags(rdram, o, uint16_t(~2u));
            put32(rdram, st::kSoundCue, 0x403);
            count += 16;
        }
    }
    const uint32_t header = obj(rdram, 0);
    if (count == 0) {
        put16(rdram, header + of::kKind, 0x2100);
    } else {
        put16(rdram, header + of::kKind, 0x2101);
        // A withdrawn marker sends every marker back to waiting.
        if (count >= 16) PM_CALL(8014ACDC, 0);
        result = result == 0x200 ? 0x200 : 0x12;
    }
    leave(rdram, ctx, fr);
    ctx->r2 = result;
}

// The slot controller words from preset row a0 & 0xFF, then the markers.
GAME_FUNC(ovl_c, 8014AF5C, 0x60) {
    const Saved fr = enter(rdram, ctx, 0x18);
    const uint32_t row = kPresets + 6 * (U32(ctx->r4) & 0xFF);
    for (uint32_t j = 0; j < kMarkers; ++j) put32(rdram, st::kControllers + 4 * j, u8(rdram, row + 2 + j));
    PM_CALL(8014ACDC, 0);
    leave(rdram, ctx, fr);
}

// The menu for the game state: on selection 0 the markers alone, otherwise
// the items of the state's list, dimmed where their preset row needs more
// controllers than are connected. a0 != 0 also marks panel 31's object 9.
GAME_FUNC(ovl_c, 8014AFBC, 0x404) {
    const Saved fr = enter(rdram, ctx, 0x20);
    const uint32_t a0 = U32(ctx->r4);
    const uint32_t r = st::panel(kPanel);
    put16(rdram, obj(rdram, 0) + of::kKind, 0x2101);
    if (s16(rdram, r + st::panel_field::kHighlight) == 0) {
        PM_CALL(8014ACDC, 0);
        for (uint32_t i = 1; i <= kItems; ++i) or_flags(rdram, obj(rdram, i), 1);
    } else {
        PM_CALL(8014ACDC, 1);
        const uint32_t list = item_list(rdram);
        uint32_t i = 1;
        // The list fills items 1..8 only: a longer one would run into the
        // markers that follow them.
        for (; i <= kItems; ++i) {
            const int8_t e = s8(rdram, list + i - 1);
            if (e < 0) break;
            const uint32_t o = obj(rdram, i);
            if (e != 0x27) {
                and_flags(rdram, o, 0xFFF0);
                put16(rdram, o + of::kKind, uint16_t(0x700 + e));
                putf(rdram, o + of::kX, float(template_x(rdram, o)));
            } else {
                put16(rdram, o + of::kKind, kGone);
                or_flags(rdram, o, 1);
                const uint32_t prev = obj(rdram, i - 1);
                putf(rdram, prev + of::kX, float((template_x(rdram, prev) + template_x(rdram, o)) / 2));
            }
        }
        for (; i <= kItems; ++i) {
            put16(rdram, obj(rdram, i) + of::kKind, kGone);
            or_flags(rdram, obj(rdram, i), 1);
        }
        for (i = 1; i <= kItems; ++i) dim_for_controllers(rdram, obj(rdram, i));
        const int16_t sel = s16(rdram, r + st::panel_field::kHighlight);
        if (u16(rdram, obj(rdram, uint32_t(int32_t(sel))) + of::kFlags) & 0xF)
            put16(rdram, r + st::panel_field::kHighlight, uint16_t(PM_CALL(8011F1A8, r, 0x100)));
    }
    if (a0 != 0) {
        or_flags(rdram, u32(rdram, kPanel31Objects) + object::kSize * 9, 2);
        put16(rdram, r + st::panel_field::kMoving, 0);
    }
    leave(rdram, ctx, fr);
}

// The top of the planner's action tree: the action handler, the dispatcher
// that decides whether the wrestler may choose at all this frame and runs
// the action routines by selection bit, and its fallback to states 81/82.
#include "planner_access.hpp"

using namespace game_code::planner;

GAME_DECL(800FCD10);
GAME_DECL(8010DDB8);
GAME_DECL(801040D0);
GAME_DECL(8013FB14);
// The action routines.
GAME_DECL(800FD3DC);
GAME_DECL(800FEAA0);
GAME_DECL(800FF168);
GAME_DECL(800FF798);
GAME_DECL(8010057C);
GAME_DECL(80100BD0);
GAME_DECL(80101110);
GAME_DECL(80101334);
GAME_DECL(80101A68);
GAME_DECL(80101CAC);
GAME_DECL(8010232C);
GAME_DECL(80102970);
GAME_DECL(80102DCC);
GAME_DECL(8010325C);

namespace {

constexpr uint32_t kFallbackReach = 0x80156308; // doubles
constexpr uint32_t kFallbackDepth = 0x80156310;
constexpr uint32_t kSelfZ = kSelfPosition + 8;

// A wrestler other than the self one in use with +0x6A bit 1 and +0x73
// bit 1 set.
bool other_side_present(const uint8_t* rdram) {
    const uint32_t s = self(rdram);
    for (int32_t k = 0; k < 4; ++k) {
        const uint32_t r = record_of(k);
        if (r == s || s16(rdram, r + W::kSlot) == -1) continue;
        if ((u8(rdram, r + W::kControl) & 0x02) && (u8(rdram, r + W::kSwitch) & 0x02)) return true;
    }
    return false;
}

bool within(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to, float limit) {
    args(ctx, from, to, game_code::float_to_bits(limit), 0);
    GAME_CALL(8013FB14);
    return U32(ctx->r2) == 1;
}

bool is_noted(int32_t s) {
    switch (s) {
    case 21: case 22: case 23: case 48: case 74: case 76: case 78:
    case 89: case 91: case 99: case 101: case 103: case 105: case 108: return true;
    default: return false;
    }
}

// The countdown of noted self states: a change into a noted state lowers
// it; running out marks bit 2 and reloads it with 0-7.
void note_state(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t c = current(rdram);
    const int32_t s = s16(rdram, self(rdram) + W::kState);
    if (!is_noted(s)) {
        put16(rdram, c + C::kNotedState, uint16_t(s));
        return;
    }
    if ((u8(rdram, c + C::kFlags) & 0x04) || s == s16(rdram, c + C::kNotedState)) return;
    put16(rdram, c + C::kNotedState, uint16_t(s));
    const int16_t left = int16_t(s16(rdram, c + C::kCountdown) - 1);
    put16(rdram, c + C::kCountdown, uint16_t(left));
    if (left < 0) {
        or8(rdram, c + C::kFlags, 0x04);
        put16(rdram, c + C::kCountdown, uint16_t(zarnet_arith::rem_s32(draw(rdram, ctx), 8)));
    }
}

#define ROUTINE(addr) [](uint8_t* rdram, zarnet_context* ctx) { GAME_CALL(addr); }
using Routine = void (*)(uint8_t*, zarnet_context*);
struct RoutineRow {
    uint16_t bit;
    Routine routine;
    bool setup_four; // runs only when the match setup byte is 4
};
// In the order the dispatcher tests them; the 0x0400 routine runs last,
// apart from the table.
const RoutineRow kRoutines[] = {
    {0x0001, ROUTINE(800FD3DC), false}, {0x0002, ROUTINE(800FD3DC), false}, {0x0004, ROUTINE(800FEAA0), false},
    {0x0040, ROUTINE(800FF168), false}, {0x0010, ROUTINE(800FF798), false}, {0x0100, ROUTINE(8010057C), false},
    {0x0200, ROUTINE(8010057C), false}, {0x0020, ROUTINE(80100BD0), false}, {0x0008, ROUTINE(80101334), true},
    {0x0080, ROUTINE(80101A68), true},  {0x0800, ROUTINE(80101CAC), true},  {0x1000, ROUTINE(8010232C), true},
    {0x2000, ROUTINE(80102970), true},  {0x4000, ROUTINE(80102DCC), true},  {0x8000, ROUTINE(8010325C), true},
};
#undef ROUTINE

} // namespace

// The action handler: the dispatcher alone.
GAME_FUNC(ovl_d, 8010DF38, 0x1C) {
    Frame frame(ctx, 24);
    GAME_CALL(800FCD10);
}

// The action dispatcher.
GAME_FUNC(ovl_d, 800FCD10, 0x6CC) {
    Frame frame(ctx, 0x20);
    const uint32_t c = current(rdram), s = self(rdram);
    const int32_t i = index_of(rdram, s);
    const bool side_one = other_side_present(rdram);

    if ((u8(rdram, s + W::kControl) & 0x01) && !side_one) {
        note_state(rdram, ctx);
        const uint8_t f = u8(rdram, c + C::kFlags);
        if (f & 0x08) {
            // Stay in the action tree while the found wrestler is close and
            // both share a height-class flag.
            const bool close = within(rdram, ctx, kSelfPosition, kOpponentPosition, 300.0f);
            if (!close || (u16(rdram, s + W::kFlagsA) & u16(rdram, opponent(rdram) + W::kFlagsA) & 0x78) == 0) {
                and8(rdram, c + C::kFlags, uint8_t(~0x0C));
                return;
            }
        } else if (f & 0x04) {
            const int32_t k1 = ~i & 1, k2 = k1 | 2;
            for (int32_t k : {k1, k2}) {
                const uint32_t r = record_of(k);
                if (s32(rdram, r + W::kOpponent) != i || !within(rdram, ctx, kSelfPosition, r + W::kBody, 120.0f)) {
                    continue;
                }
                if (s32(rdram, s + W::kOpponent) == k) {
                    or8(rdram, c + C::kFlags, 0x08);
                } else {
                    GAME_CALL(801040D0);
                }
                return;
            }
            GAME_CALL(8010DDB8);
            return;
        } else {
            GAME_CALL(8010DDB8);
            return;
        }
    }

    if ((u8(rdram, s + W::kControl) & 0x02) && !(u8(rdram, s + W::kSwitch) & 0x02) && !side_one) {
        GAME_CALL(8010DDB8);
        return;
    }
    const int32_t code = s32(rdram, c + C::kSelfCode);
    if (code != 1 && code != 48) {
        const int32_t state = s16(rdram, s + W::kState);
        if ((state == 3 || state == 4) && s16(rdram, c + C::kDownFrames) >= 151) put16(rdram, c + C::kPressed, 0x0F00);
        return;
    }
    const bool has_entry = s16(rdram, c + C::kOpponentValue) <= 29 && s16(rdram, c + C::kOpponentMeter) <= 49 &&
                           s32(rdram, kEntryNumbers + 4 * uint32_t(i)) != 0;
    put8(rdram, kEntryFlags + uint32_t(i), has_entry ? 1 : 0);

    bool table = true;
    if (s16(rdram, s + W::kState) == 138) {
        if (u8(rdram, s + W::kPartnerCopy) & 0x02) {
            put16(rdram, c + C::kPressed, 0x0010);
            return;
        }
        table = false;
    }
    if (table) {
        const bool setup_four = u8(rdram, kSetupByte) == 4;
        for (const RoutineRow& row : kRoutines) {
            // Each routine may change the selection bits of the next test.
            if ((selection(rdram) & row.bit) && (setup_four || !row.setup_four)) row.routine(rdram, ctx);
        }
    }
    if (selection(rdram) & 0x0400) GAME_CALL(80101110);
}

// The fallback: from state 1, take back the opponent from the partner when
// far enough, or switch to 81/82 by the self position.
GAME_FUNC(ovl_d, 8010DDB8, 0x180) {
    Frame frame(ctx, 24);
    const uint32_t c = current(rdram), s = self(rdram);
    if (s16(rdram, s + W::kState) != 1) return;
    if ((u8(rdram, s + W::kControl) & 0x01) && s32(rdram, s + W::kOpponent) != s32(rdram, s + W::kPartner) &&
        double(f32(rdram, c + C::kDistance)) > f64(rdram, kFallbackReach)) {
        put32(rdram, s + W::kOpponent, u32(rdram, s + W::kPartner));
        return;
    }
    if (!(u16(rdram, s + W::kFlagsA) & 0x20)) return;
    if (double(f32(rdram, kSelfZ)) >= f64(rdram, kFallbackDepth)) return switch_to(rdram, ctx, 81);
    const bool last = index_of(rdram, s) == 2, low_sector = s16(rdram, c + C::kSelfSector) < 2;
    if (last == low_sector) switch_to(rdram, ctx, 82);
}

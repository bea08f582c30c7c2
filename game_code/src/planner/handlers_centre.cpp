// Planner-state handlers XI: the centre-point handlers (the self wrestler
// measured and steered against the point x = 0, z = 0, or walked to a
// point beside the partner's opponent) with their mid-routine entries, and
// the handlers keyed by the planner state or by a per-wrestler table value.
#include "planner_handlers.hpp"

using namespace game_code::planner;

GAME_DECL(801040D0);
GAME_DECL(80113764);
GAME_DECL(8011F3F8);
GAME_DECL_IN(80120F84, ovl_d);
GAME_DECL_IN(80120F90, ovl_d);

namespace {

// Points and words shared by all four wrestlers.
constexpr uint32_t kCentre = 0x8015DA48;     // x, z at +8
constexpr uint32_t kBesidePoint = 0x8015DA60; // x, z at +8
constexpr uint32_t kTurnSense = 0x8015DA70;
constexpr uint32_t kResumeStep = 0x8015DA74;
constexpr uint32_t kReach = 0x8015DA44; // f32

constexpr uint32_t kKeys = 0x801533B4;       // eight rows: s16 entry number, s16 key
constexpr uint32_t kStateRows = 0x8015339C;  // four rows: s16 state, s16 k, u16 buttons
constexpr uint32_t kAxisButtons = 0x80153C58;
constexpr uint32_t kFarButtons = 0x80153C68;
constexpr uint32_t kLookups = 0x8016D0B0;    // s16
constexpr uint32_t kWrestlerRows = 0x80090880; // 1096 bytes per wrestler
constexpr uint32_t kWrestlerRowSize = 1096;

// The centre turn frame (48 bytes: the centre point at +0x10, s0/s1 at
// +0x20/+0x24, ra +0x28) that the mid-routine entries leave through.
namespace centre_frame {
constexpr uint32_t kSize = 48;
constexpr uint32_t kPoint = 0x10;
constexpr uint32_t kS0 = 0x20;
constexpr int kSaved = 2;
constexpr uint32_t kRa = 0x28;
} // namespace centre_frame

void close_centre_frame(uint8_t* rdram, zarnet_context* ctx) {
    close_saved_frame(rdram, ctx, centre_frame::kSize, centre_frame::kS0, centre_frame::kSaved, centre_frame::kRa);
}

// The end of the centre turn's step 0 (v0 = the step chosen).
void store_step(uint8_t* rdram, zarnet_context* ctx) {
    set_step(rdram, int32_t(U32(ctx->r2)));
    close_centre_frame(rdram, ctx);
}
// The end of its step 4 (v0 = the side chosen).
void hold_side(uint8_t* rdram, zarnet_context* ctx) {
    const uint16_t v = uint16_t(sector_button(rdram, int32_t(U32(ctx->r2))) | 4);
    keep(rdram, v);
    hold(rdram, v);
    next_step(rdram);
    close_centre_frame(rdram, ctx);
}

// The halfword the per-wrestler row's index at `field` names.
int32_t lookup(const uint8_t* rdram, uint32_t field) {
    const int32_t k = s16(rdram, kWrestlerRows + field + kWrestlerRowSize * uint32_t(own_index(rdram)));
    return s16(rdram, kLookups + 2 * uint32_t(k));
}

// The entry number keyed by `key` in the key table; -1 when none is.
int32_t keyed_entry(const uint8_t* rdram, int32_t key) {
    for (uint32_t i = 0; i < 8; ++i) {
        if (s16(rdram, kKeys + 4 * i + 2) == key) return s16(rdram, kKeys + 4 * i);
    }
    return -1;
}

float centre_distance(uint8_t* rdram, zarnet_context* ctx, uint32_t from) {
    putf(rdram, kCentre, 0.0f);
    putf(rdram, kCentre + 8, 0.0f);
    return planar_offset(rdram, ctx, from, kCentre, 0);
}
uint16_t toward_centre(uint8_t* rdram, zarnet_context* ctx, uint32_t from) {
    putf(rdram, kCentre, 0.0f);
    putf(rdram, kCentre + 8, 0.0f);
    return uint16_t(2 | direction_button(rdram, direction_between(rdram, ctx, from, kCentre)));
}

bool pairing_allowed(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(8011F3F8);
    return U32(ctx->r2) != 0;
}

// The chance of leaving for the centre (step 0, item 8).
int32_t centre_chance(const uint8_t* rdram, int32_t m) {
    if (context_half(rdram, C::kOpponentExtra) < 31) return 0;
    if (m == 8) return has_entry_number(rdram) ? 300 : 150;
    const int32_t e = keyed_entry(rdram, m);
    if (e == -1 || !(flags_of_entry(rdram, e) & 0x1E00)) return 0;
    if (has_entry_number(rdram)) return e == entry_number(rdram) ? 1000 : 150;
    return s8(rdram, kB30) == 1 || s8(rdram, kB31) == 1 ? 200 : 50;
}

} // namespace

// ---- centre-point handlers -----------------------------------------------------------------------

// v0 = 1 when the match lets the self side pair up beside the opponent:
// flag bit 9 set, option bit 6 clear, the opponent in the quadrant its
// index bit 1 names, and both partners flagged 0x10.
GAME_FUNC(ovl_d, 8011F3F8, 0xA8) {
    const uint32_t o = opponent(rdram);
    const int32_t wanted = (s16(rdram, o + W::kIndex) & 0x02) ? 0 : 2;
    const bool yes = option(rdram, 0x200) && !rule(rdram, 0x40) &&
                     context_half(rdram, C::kOpponentQuadrant) == wanted &&
                     (u16(rdram, partner(rdram) + W::kFlagsA) & 0x10) &&
                     (u16(rdram, u32(rdram, kOpponentsPartner) + W::kFlagsA) & 0x10);
    ctx->r2 = yes ? 1 : 0;
}

// Decides whether the remembered state gives way to a move toward the
// centre; then C Left with the direction from the opponent to the centre
// until the opponent is near it, else back to the remembered state.
GAME_FUNC(ovl_d, 8011EEE4, 0x514) {
    Frame frame(ctx, 56);
    const int32_t t = self_code(rdram);
    switch (step_of(rdram)) {
    case 0: {
        if (!(selection(rdram) & 1)) return go_back(rdram);
        const float a = centre_distance(rdram, ctx, kSelfPosition);
        const float b = centre_distance(rdram, ctx, kOpponentPosition);
        const int32_t m = context_half(rdram, C::kParameter);
        if (m == 8 && pairing_allowed(rdram, ctx)) return next_step(rdram);
        const int32_t e = keyed_entry(rdram, m);
        if (e != -1 && (flags_of_entry(rdram, e) & 0x200) &&
            (pairing_allowed(rdram, ctx) || above(rdram, b, 0x80156AE0))) {
            return next_step(rdram);
        }
        if (below(rdram, b, 0x80156AE8) || a > b) return go_back(rdram);
        if (m == 92 && lookup(rdram, 8) == 3322) return next_step(rdram);
        if (!(selection(rdram) & 1) || !rule(rdram, 0x2) || s32(rdram, current(rdram) + C::kLevel) < 2) {
            return go_back(rdram);
        }
        if (chance(rdram, ctx, centre_chance(rdram, m))) return next_step(rdram);
        return go_back(rdram);
    }
    case 1:
        if (t != 1) return go_back(rdram);
        hold(rdram, toward_centre(rdram, ctx, kOpponentPosition));
        next_step(rdram);
        return;
    case 2:
        if (t != 62) return go_back(rdram);
        if (below(rdram, centre_distance(rdram, ctx, kOpponentPosition), 0x80156AF0)) return next_step(rdram);
        hold(rdram, toward_centre(rdram, ctx, kOpponentPosition));
        return;
    case 3:
        if (t != 52 && t != 62) go_back(rdram);
        return;
    default: return;
    }
}

// Walks to a point beside the partner's opponent, presses the C buttons
// there, then C Up with the side button while the tag test allows it.
GAME_FUNC(ovl_d, 801203C4, 0x414) {
    Frame frame(ctx, 24);
    const int32_t h = self_half(rdram, W::kSector);
    const int32_t t = self_code(rdram);
    switch (step_of(rdram)) {
    case 0: {
        hold(rdram, uint16_t(u16(rdram, 0x801533D4 + 2 * uint32_t(h)) | 4));
        keep(rdram, u16(rdram, kAxisButtons + 2 * uint32_t(h)));
        const uint32_t r = u32(rdram, kPartnersOpponent);
        const double rx = double(f32(rdram, r + W::kBody)), rz = double(f32(rdram, r + W::kBody + 8));
        switch (h) {
        case 0:
            putf(rdram, kBesidePoint + 8, 265.0f);
            putf(rdram, kBesidePoint, float(rx - f64(rdram, 0x80156B78)));
            break;
        case 1:
            putf(rdram, kBesidePoint, 265.0f);
            putf(rdram, kBesidePoint + 8, float(rz - f64(rdram, 0x80156B80)));
            break;
        case 2:
            putf(rdram, kBesidePoint + 8, -265.0f);
            putf(rdram, kBesidePoint, float(f64(rdram, 0x80156B88) + rx));
            break;
        case 3:
            putf(rdram, kBesidePoint, -265.0f);
            putf(rdram, kBesidePoint + 8, float(f64(rdram, 0x80156B90) + rz));
            break;
        default: break;
        }
        next_step(rdram);
        return;
    }
    case 1:
        if (t != 2) return go_to(rdram, 0);
        if (f64(rdram, 0x80156B98) > double(planar_offset(rdram, ctx, kSelfPosition, kBesidePoint, 0))) {
            press(rdram, 0x0F00);
        }
        set_timer(rdram, 100);
        next_step(rdram);
        return;
    case 2:
        switch (t) {
        case 2:
            if (f64(rdram, 0x80156BA0) > double(planar_offset(rdram, ctx, kSelfPosition, kBesidePoint, 0))) {
                press(rdram, 0x0F00);
            }
            return;
        case 53: set_step(rdram, 3); return;
        case 1:
            if (count_down(rdram) < 0) return go_to(rdram, 0);
            args(ctx, uint32_t(own_index(rdram)));
            GAME_CALL(80149450);
            if (U32(ctx->r2) != 0) {
                press(rdram, 8);
                hold(rdram, u16(rdram, kAxisButtons + 2 * uint32_t(h)));
            }
            return;
        default: go_to(rdram, 0); return;
        }
    case 3:
        switch (t) {
        case 53: return;
        case 1:
            if (u8(rdram, opponent(rdram) + W::kControl) & 0x08) {
                GAME_CALL(801040D0);
                return;
            }
            go_to(rdram, f64(rdram, 0x80156BA8) < double(perceived_distance(rdram)) ? 78 : 0);
            return;
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}

// While the self wrestler is in wrestler state 84: turns it by the centre
// (the turn button when it faces straight away, an eight-way direction
// for ten frames when it faces neither its quadrant's nor its side's
// angle), holds its facing out to a distance, then C Down with a chosen
// side and the press in code 13.
GAME_FUNC(ovl_d, 80120C38, 0x3A0) {
    const uint32_t base = open_saved_frame(rdram, ctx, centre_frame::kSize, centre_frame::kS0, centre_frame::kSaved,
                                           centre_frame::kRa);
    const uint32_t centre = base + centre_frame::kPoint;
    putf(rdram, centre, 0.0f);
    putf(rdram, centre + 8, 0.0f);
    const uint32_t s = self(rdram);
    const int32_t s1 = eight_way_of(rdram, ctx, s32(rdram, s + W::kFacing));
    const int32_t s0 = direction_between(rdram, ctx, centre, kSelfPosition);
    const float d = planar_offset(rdram, ctx, centre, kSelfPosition, 0);
    ctx->r16 = S32(uint32_t(s0));
    ctx->r17 = S32(uint32_t(s1));
    if (self_state(rdram) != 84) {
        go_to(rdram, 0);
        return close_centre_frame(rdram, ctx);
    }
    switch (step_of(rdram)) {
    case 0:
        if (f64(rdram, 0x80156BF8) > double(d) || s0 == s1) {
            ctx->r2 = 2;
        } else {
            put32(rdram, kTurnSense, uint32_t(~s0 & 1));
            ctx->r2 = 1;
        }
        return store_step(rdram, ctx);
    case 1: {
        if (f64(rdram, 0x80156C00) > double(d) || s0 == s1) {
            next_step(rdram);
            break;
        }
        if ((s0 ^ s1) == 4) {
            const uint32_t table = s32(rdram, kTurnSense) != 0 ? 0x801533EC : 0x801533DC;
            hold(rdram, u16(rdram, table + 2 * uint32_t(s0)));
            break;
        }
        if (context_half(rdram, C::kSelfSector) != context_half(rdram, C::kOpponentSector) &&
            context_half(rdram, C::kSelfQuadrant) != context_half(rdram, C::kOpponentQuadrant)) {
            next_step(rdram);
            break;
        }
        const int32_t facing = s32(rdram, s + W::kFacing);
        const int32_t q = context_half(rdram, C::kSelfQuadrant), e = context_half(rdram, C::kSelfSector);
        if (angle_apart(rdram, ctx, s32(rdram, 0x80153C30 + 4 * uint32_t(q)), facing) >= 512 &&
            angle_apart(rdram, ctx, s32(rdram, Tables::kSideHeadings + 4 * uint32_t(e)), facing) >= 512) {
            put32(rdram, kResumeStep, 1);
            set_timer(rdram, 10);
            const uint16_t v = direction_button(rdram, direction_between(rdram, ctx, kSelfPosition, centre));
            keep(rdram, v);
            hold(rdram, v);
            set_step(rdram, 6);
            break;
        }
        next_step(rdram);
        break;
    }
    case 2:
        keep(rdram, direction_button(rdram, s1));
        next_step(rdram);
        break;
    case 3:
        if (self_half(rdram, W::kPhase) < 31) {
            next_step(rdram);
        } else if (f64(rdram, 0x80156C08) > double(planar_offset(rdram, ctx, centre, kSelfPosition, 0))) {
            hold(rdram, kept(rdram));
        } else {
            next_step(rdram);
        }
        break;
    case 4:
        GAME_CALL(80113764);
        return hold_side(rdram, ctx);
    case 5:
        if (self_code(rdram) == 13) {
            press(rdram, kept(rdram));
            hold(rdram, kept(rdram));
        } else {
            go_to(rdram, 0);
        }
        break;
    case 6:
        hold(rdram, kept(rdram));
        if (count_down(rdram) < 0) set_step(rdram, s32(rdram, kResumeStep));
        break;
    default: break;
    }
    close_centre_frame(rdram, ctx);
}

// Mid-routine entries of 80120C38 on its frame: the step store that ends
// step 0 (v0 = the step) and the rest of step 4 after the side choice
// (v0 = the side).
GAME_FUNC_IN(ovl_d, 80120F84, 0x54) { store_step(rdram, ctx); }
GAME_FUNC_IN(ovl_d, 80120F90, 0x48) { hold_side(rdram, ctx); }

// ---- state-keyed handlers ------------------------------------------------------------------------------

// States 107-110 against an opponent in code 15: the opening press by
// the opponent's +0x60 bit, the follow of codes 58/52/1, waiting state 23
// on the opponent's bit 0x200 alone, then a turn against its facing.
GAME_FUNC(ovl_d, 8011D4E4, 0x4CC) {
    Frame frame(ctx, 24);
    const int32_t st = state_of(rdram), t = self_code(rdram);
    const uint32_t o = opponent(rdram);
    switch (step_of(rdram)) {
    case 0: {
        set_timer(rdram, 0);
        remember(rdram, 0);
        if (opponent_code(rdram) != 15) return go_to(rdram, 0);
        const bool bit = (u16(rdram, o + W::kFlagsC) & 1) != 0;
        bool open;
        if (st == 108 || st == 110) {
            open = !bit;
        } else if (st == 107 || st == 109) {
            open = bit;
        } else {
            open = false;
        }
        if (!open) return set_step(rdram, 3);
        hold(rdram, 2);
        next_step(rdram);
        return;
    }
    case 1:
        if (t == 58) return next_step(rdram);
        return go_to(rdram, 0);
    case 2:
        if (t == 52 || t == 58) return;
        if (t == 1) return next_step(rdram);
        return go_to(rdram, 0);
    case 3: {
        const uint16_t f = u16(rdram, o + W::kFlagsA);
        if (!(f & 0x200)) return go_to(rdram, 0);
        if (f & 0x400) return next_step(rdram);
        go_to_remembering(rdram, 23);
        return;
    }
    case 4: {
        if ((u32(rdram, o + W::kFlagsA) & 0x06000000) != 0x06000000) return go_to(rdram, 0);
        if (u32(rdram, self(rdram) + W::kWordA4) != 0) {
            set_timer(rdram, timer_of(rdram) + 1);
            if (timer_of(rdram) >= 16) {
                hold(rdram, 0x8000);
                next_step(rdram);
                return;
            }
        }
        const int32_t facing = s32(rdram, o + W::kFacing);
        const int32_t a = angle_apart(rdram, ctx, s32(rdram, current(rdram) + C::kHeading), facing);
        if (st == 107 || st == 110) {
            if (a < 739) {
                hold(rdram, 0x8000);
                next_step(rdram);
            } else if (a >= 1764) {
                hold(rdram, 4);
                set_step(rdram, 6);
            } else {
                hold(rdram, direction_button(rdram, (eight_way_of(rdram, ctx, facing) ^ 4) & 0xFFFF));
            }
        } else if (st == 108 || st == 109) {
            if (a >= 1309) {
                hold(rdram, 0x8000);
                next_step(rdram);
            } else if (a < 284) {
                hold(rdram, 4);
                set_step(rdram, 6);
            } else {
                hold(rdram, direction_button(rdram, eight_way_of(rdram, ctx, facing)));
            }
        }
        return;
    }
    case 5:
        if (t != 62) go_to(rdram, 0);
        return;
    case 6:
        if (t == 1 || t == 2) return hold(rdram, 4);
        if (t == 47) return next_step(rdram);
        return go_to(rdram, 0);
    case 7:
        if (t == 2 || t == 47) return;
        if (t == 1) return set_step(rdram, 4);
        return go_to(rdram, 0);
    default: return;
    }
}

// States 118-122: C Down (with the side toward the opponent in 120-122),
// then R on a close opponent in code 8 or 11, or the state's buttons
// within its reach.
GAME_FUNC(ovl_d, 8011EBA4, 0x340) {
    Frame frame(ctx, 24);
    const int32_t st = state_of(rdram), t = self_code(rdram);
    switch (step_of(rdram)) {
    case 0:
        if (st == 122) {
            putf(rdram, kReach, 160.0f);
            keep(rdram, 0x8000);
        } else {
            for (uint32_t i = 0; i < 4; ++i) {
                const uint32_t row = kStateRows + 6 * i;
                if (s16(rdram, row) != st) continue;
                keep(rdram, u16(rdram, row + 4));
                putf(rdram, kReach, f32(rdram, slot_block(rdram) + 8 * uint32_t(int32_t(s16(rdram, row + 2)))));
                break;
            }
        }
        if (st == 118 || st == 119) {
            hold(rdram, 4);
            set_step(rdram, 3);
        } else if (st >= 120 && st <= 122) {
            if (self_state(rdram) == 3) return set_step(rdram, 3);
            const int32_t side = direction_between(rdram, ctx, kSelfPosition, kOpponentPosition) / 2;
            hold(rdram, uint16_t(u16(rdram, kAxisButtons + 2 * uint32_t(side)) | 4));
            set_step(rdram, 1);
        }
        return;
    case 1:
        if (t == 2) return;
        if (t == 4) return set_step(rdram, 2);
        return go_to(rdram, 0);
    case 2:
        if (t == 2) return set_step(rdram, 3);
        if (t == 4) return;
        return go_to(rdram, 0);
    case 3:
        switch (t) {
        case 2: {
            if (self_half(rdram, W::kSubState) != 2) return;
            const int32_t k = opponent_code(rdram);
            if (f64(rdram, 0x80156AD0) > double(perceived_distance(rdram)) && chance(rdram, ctx, skill_of(rdram)) &&
                (k == 8 || k == 11)) {
                return hold(rdram, 0x20);
            }
            if (f64(rdram, 0x80156AD8) + double(f32(rdram, kReach)) > double(distance_of(rdram))) {
                hold(rdram, kept(rdram));
            }
            return;
        }
        case 5:
        case 8:
        case 11: return;
        case 4: go_to(rdram, 132); return;
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}

// In code 13 with the self byte +0x53 bit 7: L in state 124, C Up in any
// other, pressed and held.
GAME_FUNC(ovl_d, 8011F4A0, 0x98) {
    if (self_code(rdram) == 13 && (u8(rdram, self(rdram) + 0x53) & 0x80)) {
        const uint16_t b = state_of(rdram) == 124 ? 0x20 : 0x08;
        press(rdram, b);
        hold(rdram, b);
        return;
    }
    go_to(rdram, 0);
}

// For twelve listed values of the self wrestler's table lookup: C Down
// with the far side's button by the room toward the opposite point, then
// an upward push in code 2.
GAME_FUNC(ovl_d, 8011F538, 0x254) {
    switch (step_of(rdram)) {
    case 0: {
        if ((u8(rdram, self(rdram) + W::kMeterFlags) & 0x02) || s8(rdram, kB39) == 2) return go_to(rdram, 0);
        const int32_t h = lookup(rdram, 0);
        if (!is_one_of(h, {4498, 4499, 4500, 4502, 4648, 4651, 4652, 4654, 4655, 4808, 4809, 4810})) {
            return go_to(rdram, 0);
        }
        const int32_t q = context_half(rdram, C::kOpponentQuadrant);
        press(rdram, 4);
        const float f = f32(rdram, current(rdram) + C::kPointDistances + 4 * uint32_t(q ^ 2));
        const int32_t side = above(rdram, f, 0x80156AF8) ? q : q ^ 1;
        hold(rdram, uint16_t(u16(rdram, kFarButtons + 2 * uint32_t(side)) | 4));
        next_step(rdram);
        return;
    }
    case 1:
        switch (self_code(rdram)) {
        case 4: go_to(rdram, 132); return;
        case 48: return;
        case 2: stick_y(rdram, 80); return;
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}

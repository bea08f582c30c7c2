// Planner-state handlers X: the side-room press handlers (the room between
// a wrestler and a side of the ring rectangle times the press of that
// side's button) and the side-button handlers that steer by a side's
// direction button and replace it with an axis button where a mask word
// blocks it.
#include "planner_handlers.hpp"

using namespace game_code::planner;

GAME_DECL(80107498);
GAME_DECL(801075B4);
GAME_DECL(8011C824);

namespace {

// Side and count words that the side-room tests leave for later steps
// (one for all four wrestlers).
constexpr uint32_t kEdgeSide = 0x8015DA30;
constexpr uint32_t kEdgeCount = 0x8015DA34;
constexpr uint32_t kRoomSide = 0x8015DA38;
constexpr uint32_t kRoomCount = 0x8015DA3C;
constexpr uint32_t kBehindButton = 0x8015DA58; // u16
constexpr uint32_t kRoomQuadrant = 0x8015DA5C;
constexpr uint32_t kAxisButtons = 0x80153C58;

bool side_test(uint8_t* rdram, zarnet_context* ctx, uint32_t out, bool edge) {
    args(ctx, out);
    if (edge) {
        GAME_CALL(801075B4);
    } else {
        GAME_CALL(80107498);
    }
    return U32(ctx->r2) != 0;
}

// The per-frame step the match measures for record r.
float frame_step(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    args(ctx, r, 0, 2);
    GAME_CALL(80142D40);
    return ctx->f0.fl;
}

int32_t side_toward_opponent(uint8_t* rdram, zarnet_context* ctx) {
    return direction_between(rdram, ctx, kSelfPosition, kOpponentPosition) / 2;
}

uint32_t mask_of(const uint8_t* rdram, uint32_t r) { return u32(rdram, r + W::kWordA4); }

// The axis button toward the opponent along the side's axis (odd sides
// along z).
uint16_t axis_toward(const uint8_t* rdram, int32_t side, uint16_t z_more, uint16_t z_less, uint16_t x_more,
                     uint16_t x_less) {
    if (side & 1) return self_z(rdram) > opponent_z(rdram) ? z_more : z_less;
    return self_x(rdram) > opponent_x(rdram) ? x_more : x_less;
}

// The match stopping the wrestlers: option bit 0x10000 with the opponent
// in state 49.
bool stopped(const uint8_t* rdram) { return rule(rdram, 0x10000) && opponent_state(rdram) == 49; }

} // namespace

// ---- side-room press handlers ------------------------------------------------------------------

// An opponent in code 16 or 20 near a side with a count to spare: C Down
// with the side's button, then A in code 2.
GAME_FUNC(ovl_d, 8011C324, 0x328) {
    Frame frame(ctx, 24);
    const int32_t k = opponent_code(rdram);
    const int32_t count = s32(rdram, kEdgeCount);
    const uint16_t side_button = sector_button(rdram, s32(rdram, kEdgeSide));
    switch (step_of(rdram)) {
    case 0:
        if (!side_test(rdram, ctx, kEdgeSide, true)) return go_to(rdram, 0);
        if (k == 16) {
            if (s32(rdram, kEdgeCount) < context_half(rdram, C::kOpponentExtra)) return set_step(rdram, 2);
            return go_to(rdram, 0);
        }
        if (k == 20) return set_step(rdram, s32(rdram, kEdgeCount) < opponent_half(rdram, W::kFramesLeft) ? 1 : 2);
        return go_to(rdram, 0);
    case 1: {
        if (k == 16) return set_step(rdram, 2);
        if (k != 20) return go_to(rdram, 0);
        // A side button outside the four directions measures 0.0.
        float d = 0.0f;
        if (side_button == 0x0100 || side_button == 0x0200) {
            d = absolute_float(rdram, ctx, self_z(rdram) - opponent_z(rdram));
        } else if (side_button == 0x0400 || side_button == 0x0800) {
            d = absolute_float(rdram, ctx, self_x(rdram) - opponent_x(rdram));
        }
        if (above(rdram, d, 0x80156A08)) return go_to(rdram, 0);
        if (count >= opponent_half(rdram, W::kFramesLeft)) next_step(rdram);
        return;
    }
    case 2:
        if (k == 16 || k == 20) {
            set_step(rdram, 3);
            hold(rdram, uint16_t(side_button | 4));
            return;
        }
        return go_to(rdram, 0);
    case 3:
        switch (self_code(rdram)) {
        case 4: go_to(rdram, 132); return;
        case 27: return;
        case 2: press(rdram, 0x8000); return;
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}

// Waits the frames the room toward a side allows against an opponent in
// code 3, then C Down with the side's button and A or the C buttons.
GAME_FUNC(ovl_d, 8011C64C, 0x1D8) {
    Frame frame(ctx, 24);
    switch (step_of(rdram)) {
    case 0:
        if (!side_test(rdram, ctx, kRoomSide, false)) return go_to(rdram, 0);
        args(ctx, u32(rdram, kRoomCount));
        GAME_CALL(8011C824);
        set_timer(rdram, int32_t(U32(ctx->r2)));
        next_step(rdram);
        return;
    case 1:
        if (opponent_code(rdram) != 3) return go_to(rdram, 0);
        if (timer_of(rdram) <= 0) {
            set_step(rdram, 2);
            hold(rdram, uint16_t(sector_button(rdram, s32(rdram, kRoomSide)) | 4));
        } else {
            count_down(rdram);
        }
        return;
    case 2:
        switch (self_code(rdram)) {
        case 4: go_to(rdram, 132); return;
        case 27: return;
        case 2: press(rdram, opponent_code(rdram) == 3 ? 0x8000 : 0x0F00); return;
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}

// v0 = frames to wait: the opponent's travel time to the side it faces
// from the self wrestler plus a fixed lead, less the block's count and a0.
GAME_FUNC(ovl_d, 8011C824, 0x180) {
    const int32_t n = int32_t(U32(ctx->r4));
    Frame frame(ctx, 32);
    const uint32_t block = slot_block(rdram);
    const int32_t base = s16(rdram, block + 0x6C) + n;
    const int32_t k = side_toward_opponent(rdram, ctx);
    const float room = room_to_side(rdram, k, opponent_x(rdram), opponent_z(rdram), 0x80156A10, 0x80156A18);
    const float v = frame_step(rdram, ctx, opponent(rdram));
    const double b = (double(room) - f64(rdram, 0x80156A20)) / double(v);
    const float t = float(f64(rdram, 0x80156A28) + double(f32(rdram, block + 0x68)));
    const float e = float(f64(rdram, 0x80156A30) - double(t));
    const float q = e / v;
    const int32_t lead = zarnet_arith::trunc_w_s(float(int32_t(uint32_t(zarnet_arith::trunc_w_d(b)) + 18u)) + q);
    // Wrapping as the console's subtraction does.
    ctx->r2 = S32(uint32_t(lead) - uint32_t(base));
}

// R (and the side behind the self wrestler) against an opponent facing
// away, or the kept side button in opponent codes 2 and 3; state 18 after
// code 63.
GAME_FUNC(ovl_d, 8011F78C, 0x394) {
    Frame frame(ctx, 32);
    switch (step_of(rdram)) {
    case 0: {
        const int32_t o = side_toward_opponent(rdram, ctx) ^ 2;
        const float room = room_to_side(rdram, o, self_x(rdram), self_z(rdram), 0x80156B00, 0x80156B08);
        put16(rdram, kBehindButton, sector_button(rdram, o));
        if ((context_flags(rdram) & 0x40) && below(rdram, room, 0x80156B10) && chance(rdram, ctx, 700)) {
            keep(rdram, u16(rdram, kBehindButton));
        } else {
            keep(rdram, 0);
        }
        next_step(rdram);
        return;
    }
    case 1: {
        if (self_code(rdram) != 1) return go_to(rdram, 0);
        const int32_t a =
            angle_apart(rdram, ctx, s32(rdram, self(rdram) + W::kFacing), s32(rdram, opponent(rdram) + W::kFacing));
        if (a > 1024 && f64(rdram, 0x80156B18) > double(perceived_distance(rdram))) {
            hold(rdram, 0x20);
            const uint32_t f = u32(rdram, parameters(rdram) + 0x30);
            const uint16_t behind = u16(rdram, kBehindButton);
            if (f & 0x100000) hold(rdram, uint16_t(behind | 0x20));
            if ((f & 0x400000) && chance(rdram, ctx, 500)) hold_also(rdram, behind);
            next_step(rdram);
            return;
        }
        const int32_t k = opponent_code(rdram);
        if (k != 2 && k != 3) return go_to(rdram, 0);
        if (!(mask_of(rdram, self(rdram)) & kept(rdram))) hold(rdram, kept(rdram));
        return;
    }
    case 2:
        if (self_code(rdram) == 63) return set_step(rdram, 3);
        return go_to(rdram, 0);
    case 3: {
        const int32_t t = self_code(rdram);
        if (t != 52 && t != 63) go_to(rdram, 18);
        return;
    }
    default: return;
    }
}

// In code 13 the kept buttons; in code 29 against an opponent in code 21
// or 24, a wait timed by the room toward its quadrant's side, then C Down
// with that side's button and the follow-ups of codes 2 and 4.
GAME_FUNC(ovl_d, 8011FEDC, 0x4E8) {
    Frame frame(ctx, 32);
    const int32_t t = self_code(rdram), k = opponent_code(rdram);
    switch (step_of(rdram)) {
    case 0:
        if (!(selection(rdram) & 1)) return go_to(rdram, 0);
        if (t == 13) {
            press(rdram, kept(rdram));
            hold(rdram, kept(rdram));
            return;
        }
        if (t == 29) return next_step(rdram);
        return go_to(rdram, 0);
    case 1: {
        if (k == 30 || k == 32) return;
        if (k != 21 && k != 24) return go_to(rdram, 0);
        const int32_t q = context_half(rdram, C::kOpponentQuadrant);
        const float to_point = f32(rdram, current(rdram) + C::kPointDistances + 4 * uint32_t(q));
        const int32_t base = zarnet_arith::trunc_w_d(f64(rdram, 0x80156B58) * double(to_point));
        put32(rdram, kRoomQuadrant, uint32_t(q));
        const float v = frame_step(rdram, ctx, self(rdram));
        // A quadrant outside 0-3 has no room: 0.0.
        const float room = room_to_side(rdram, q, self_x(rdram), self_z(rdram), 0x80156B60, 0x80156B68);
        next_step(rdram);
        set_timer(rdram, int32_t(uint32_t(base) - uint32_t(zarnet_arith::trunc_w_s((room + room) / v + 18.0f))));
        return;
    }
    case 2:
        if (count_down(rdram) <= 0) {
            next_step(rdram);
            hold(rdram, uint16_t(sector_button(rdram, s32(rdram, kRoomQuadrant)) | 4));
        }
        return;
    case 3:
        if (t == 2) return;
        if (t == 4) return next_step(rdram);
        return go_to(rdram, 0);
    case 4:
        if (t == 2) return next_step(rdram);
        if (t == 4) return;
        return go_to(rdram, 0);
    case 5:
        switch (t) {
        case 4: go_to(rdram, 132); return;
        case 5:
        case 11: return;
        case 2: {
            if (self_half(rdram, W::kSubState) != 2) return;
            if (f64(rdram, 0x80156B70) > double(perceived_distance(rdram)) && chance(rdram, ctx, skill_of(rdram)) &&
                (opponent_code(rdram) == 8 || opponent_code(rdram) == 11)) {
                return hold(rdram, 0x20);
            }
            if (!(u16(rdram, opponent(rdram) + W::kFlagsA) & 0x03)) return hold(rdram, 0x8000);
            if (!chance(rdram, ctx, skill_of(rdram))) return go_to(rdram, 132);
            const int32_t r = draw(rdram, ctx);
            if (r < 200) return hold(rdram, 0x10);
            if (r < 600) return hold(rdram, 0x20);
            return go_to(rdram, 132);
        }
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}

// ---- side-button handlers ----------------------------------------------------------------------------

// The opponent's side button against an opponent in code 15 (C Down in
// reach when it points at the opponent), then A once facing the self
// side's angle within 340 (or after 16 blocked frames).
GAME_FUNC(ovl_d, 8011C9A4, 0x3E0) {
    Frame frame(ctx, 40);
    const int32_t t = self_code(rdram);
    const uint32_t s = self(rdram);
    switch (step_of(rdram)) {
    case 0: {
        set_timer(rdram, 0);
        const uint16_t v = sector_button(rdram, context_half(rdram, C::kOpponentSector));
        keep(rdram, v);
        hold(rdram, v);
        set_step(rdram, 1);
        return;
    }
    case 1:
        if (opponent_code(rdram) != 15) return go_to(rdram, 0);
        if (t == 47) return hold(rdram, kept(rdram));
        if (t != 1) return go_to(rdram, 0);
        if (mask_of(rdram, s) != 0) {
            if (mask_of(rdram, s) & kept(rdram)) return set_step(rdram, 2);
            return go_to(rdram, 0);
        }
        if (distance_of(rdram) < f32(rdram, current(rdram) + C::kReach) &&
            direction_button(rdram, direction_between(rdram, ctx, kSelfPosition, kOpponentPosition)) == kept(rdram)) {
            press(rdram, 4);
            hold(rdram, uint16_t(kept(rdram) | 4));
            return;
        }
        hold(rdram, kept(rdram));
        return;
    case 2: {
        if (t == 28) return set_step(rdram, 3);
        if (t != 1 || opponent_code(rdram) != 15 || stopped(rdram)) return go_to(rdram, 0);
        const int32_t e = context_half(rdram, C::kSelfSector);
        const int32_t h = heading_of(rdram, ctx, kSelfPosition, kOpponentPosition, frame.at(16));
        const int32_t a = angle_apart(rdram, ctx, h, s32(rdram, Tables::kSideHeadings + 4 * uint32_t(e)));
        if (a > 340 && mask_of(rdram, s) != 0) set_timer(rdram, timer_of(rdram) + 1);
        if (a <= 340 || (mask_of(rdram, s) != 0 && timer_of(rdram) >= 16)) {
            press(rdram, 0x8000);
            hold(rdram, sector_button(rdram, e));
            return;
        }
        hold(rdram, axis_toward(rdram, e, 0x400, 0x800, 0x200, 0x100));
        return;
    }
    case 3:
        if (t != 28) go_to(rdram, 0);
        return;
    default: return;
    }
}

// The button of the opponent's quadrant point with C Down until the self
// wrestler reaches the point, then the plain button and A where the mask
// word takes it.
GAME_FUNC(ovl_d, 8011CD84, 0x2E0) {
    Frame frame(ctx, 40);
    const int32_t q = context_half(rdram, C::kOpponentQuadrant);
    const int32_t t = self_code(rdram);
    switch (step_of(rdram)) {
    case 0: {
        const uint16_t v = uint16_t(point_button(rdram, q) | 4);
        keep(rdram, v);
        hold(rdram, v);
        set_step(rdram, 1);
        return;
    }
    case 1:
        if (opponent_code(rdram) != 15) return go_to(rdram, 0);
        switch (t) {
        case 2: return;
        case 4: go_to(rdram, 132); return;
        case 47: hold(rdram, kept(rdram)); return;
        case 1: {
            const uint32_t point = frame.at(16);
            reference_point(rdram, q, point);
            if (below(rdram, planar_offset(rdram, ctx, point, kSelfPosition, 0), 0x80156A38)) return next_step(rdram);
            hold(rdram, kept(rdram));
            return;
        }
        default: go_to(rdram, 0); return;
        }
    case 2: {
        if (t == 28) return set_step(rdram, 3);
        if (t != 1 || opponent_code(rdram) != 15 || stopped(rdram)) return go_to(rdram, 0);
        const uint16_t v = point_button(rdram, q);
        hold(rdram, v);
        if (mask_of(rdram, self(rdram)) & v) press(rdram, 0x8000);
        return;
    }
    default: return;
    }
}

// C Up with a D-pad side by the quadrant beyond a line on z, in code 1;
// back to it after code 55 by the parameter block's table chance.
GAME_FUNC(ovl_d, 8011DBB0, 0x244) {
    open_saved_frame(rdram, ctx, 24, 0x10, 1, 0x14);
    const int32_t t = self_code(rdram);
    switch (step_of(rdram)) {
    case 0:
        keep(rdram, sector_button(rdram, context_half(rdram, C::kSelfSector)));
        set_step(rdram, 1);
        break;
    case 1: {
        if (t == 55) {
            set_step(rdram, 2);
            break;
        }
        const int32_t k = opponent_code(rdram);
        if (t != 1 || k == 26 || k == 27 ||
            ((u16(rdram, opponent(rdram) + W::kFlagsA) & 0x60) &&
             f64(rdram, 0x80156A78) > double(perceived_distance(rdram)))) {
            go_to(rdram, 0);
            break;
        }
        if (f64(rdram, 0x80156A80) < double(self_z(rdram))) {
            const int32_t quadrant = context_half(rdram, C::kSelfQuadrant);
            if (quadrant == 0 || quadrant == 1) {
                keep(rdram, 0x100);
            } else if (quadrant == 2 || quadrant == 3) {
                keep(rdram, 0x200);
            }
        }
        press(rdram, 8);
        hold(rdram, kept(rdram));
        break;
    }
    case 2:
        if (t == 55) break;
        if (t != 1 || (u8(rdram, self(rdram) + W::kObject) & 0x01)) {
            go_to(rdram, 0);
            break;
        }
        if (chance(rdram, ctx,
                   s16(rdram, 0x80153378 + 2 * uint32_t(int32_t(s8(rdram, parameters(rdram) + 0x06)))))) {
            set_step(rdram, 1);
        } else {
            go_to(rdram, 0);
        }
        break;
    default: break;
    }
    close_saved_frame(rdram, ctx, 24, 0x10, 1, 0x14);
}

// The self side's button in code 13 (with an axis button toward the
// opponent where its mask takes the side), C Right and the button once
// the self mask takes it.
GAME_FUNC(ovl_d, 8011DDF4, 0x250) {
    const int32_t i = context_half(rdram, C::kSelfSector);
    const int32_t t = self_code(rdram);
    switch (step_of(rdram)) {
    case 0:
        keep(rdram, sector_button(rdram, i));
        set_step(rdram, 1);
        return;
    case 1:
        if (t != 13) return go_to(rdram, 0);
        if (mask_of(rdram, self(rdram)) & kept(rdram)) return set_step(rdram, 2);
        if (!(mask_of(rdram, opponent(rdram)) & kept(rdram))) return hold(rdram, kept(rdram));
        if (i >= 0 && i <= 3) {
            keep(rdram, uint16_t(sector_button(rdram, i) | axis_toward(rdram, i, 0x800, 0x400, 0x100, 0x200)));
        }
        return;
    case 2:
        if (t == 13) {
            press(rdram, 4);
            hold(rdram, sector_button(rdram, i));
            return;
        }
        if (t != 29) go_to(rdram, 0);
        return;
    default: return;
    }
}

// The direction toward the centre in code 13 (an axis button where the
// opponent's mask is set), then a walk inside four limits and C Right with
// the side's axis button.
GAME_FUNC(ovl_d, 8011E044, 0x394) {
    Frame frame(ctx, 40);
    const int32_t i = context_half(rdram, C::kSelfSector);
    const int32_t t = self_code(rdram);
    const uint16_t table = u16(rdram, kAxisButtons + 2 * uint32_t(i));
    switch (step_of(rdram)) {
    case 0: {
        const uint32_t origin = frame.at(16);
        putf(rdram, origin, 0.0f);
        putf(rdram, origin + 8, 0.0f);
        keep(rdram, direction_button(rdram, direction_between(rdram, ctx, kSelfPosition, origin)));
        next_step(rdram);
        return;
    }
    case 1:
        if (t != 13) return go_to(rdram, 0);
        if (mask_of(rdram, self(rdram)) != 0) return set_step(rdram, 2);
        if (mask_of(rdram, opponent(rdram)) != 0 && i >= 0 && i <= 3) {
            keep(rdram, uint16_t(table | axis_toward(rdram, i, 0x800, 0x400, 0x100, 0x200)));
        }
        hold(rdram, kept(rdram));
        return;
    case 2:
        if (t != 13) return go_to(rdram, 0);
        if (i == 1 || i == 3) {
            if (f64(rdram, 0x80156A98) < double(self_z(rdram))) return hold(rdram, 0x400);
            if (below(rdram, self_z(rdram), 0x80156AA0)) return hold(rdram, 0x800);
            return next_step(rdram);
        }
        if (i == 0 || i == 2) {
            if (f64(rdram, 0x80156A88) < double(self_x(rdram))) return hold(rdram, 0x200);
            if (below(rdram, self_x(rdram), 0x80156A90)) return hold(rdram, 0x100);
            return next_step(rdram);
        }
        return;
    case 3:
        if (t == 13) {
            press(rdram, 4);
            hold(rdram, table);
            return;
        }
        if (t != 29) go_to(rdram, 0);
        return;
    default: return;
    }
}

// A random D-pad direction along the self side's axis for 0, 4, 8 or 12
// frames of code 1.
GAME_FUNC(ovl_d, 8011E3D8, 0x168) {
    Frame frame(ctx, 24);
    switch (step_of(rdram)) {
    case 0: {
        const int32_t i = context_half(rdram, C::kSelfSector);
        if (i == 1 || i == 3) {
            keep(rdram, chance(rdram, ctx, 500) ? 0x800 : 0x400);
        } else if (i == 0 || i == 2) {
            keep(rdram, chance(rdram, ctx, 500) ? 0x100 : 0x200);
        }
        set_timer(rdram, draw(rdram, ctx) & 0x0C);
        hold(rdram, kept(rdram));
        next_step(rdram);
        return;
    }
    case 1:
        if (self_code(rdram) == 1 && count_down(rdram) > 0) return hold(rdram, kept(rdram));
        go_to(rdram, 0);
        return;
    default: return;
    }
}

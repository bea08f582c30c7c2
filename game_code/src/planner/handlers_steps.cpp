// Planner-state handlers II: the short step machines, the facing-dependent
// handlers with their ready test, and the waiting handler with its exit
// chooser.
#include "planner_handlers.hpp"

using namespace game_code::planner;

GAME_DECL(80107498);
GAME_DECL(80111E88);
GAME_DECL(8011113C);

namespace {

namespace D = HandlerData;

// Presses the button of the eight-way direction to the opponent while the
// distance exceeds the opponent's reach; answers whether it pressed.
bool approach(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t c = current(rdram);
    if (!(distance_of(rdram) > f32(rdram, c + C::kReach))) return false;
    hold(rdram, direction_button(rdram, direction_between(rdram, ctx, kSelfPosition, kOpponentPosition)));
    return true;
}

// Gives up to state 0 with no state left to return to.
void give_up(uint8_t* rdram) {
    remember(rdram, 0);
    go_to(rdram, 0);
}

// The distance of the self position from a side of the ring rectangle by
// the direction code of the opponent as seen from it; the exit chooser
// takes the opposite side for the same code.
float room_by_direction(uint8_t* rdram, zarnet_context* ctx, bool mirrored, uint32_t far, uint32_t near) {
    const int32_t q = direction_between(rdram, ctx, kSelfPosition, kOpponentPosition) / 2;
    return room_to_side(rdram, mirrored ? q ^ 2 : q, self_x(rdram), self_z(rdram), far, near);
}

// Facing of the opponent seen from the self wrestler: |heading - facing|.
int32_t facing_apart(uint8_t* rdram, zarnet_context* ctx, int32_t heading) {
    return angle_apart(rdram, ctx, heading, s32(rdram, opponent(rdram) + W::kFacing));
}

} // namespace

// ---- short step machines -----------------------------------------------------------------------

// Presses A, then decides on a close opponent: 56, 24/53 or 0.
GAME_FUNC(ovl_d, 8010DF54, 0x1B4) {
    switch (step_of(rdram)) {
    case 0:
        hold(rdram, 0x8000);
        set_step(rdram, 1);
        return;
    case 1:
        switch (self_code(rdram)) {
        case 11: return;
        case 1:
            if (below(rdram, perceived_distance(rdram), 0x80156318) && chance(rdram, ctx, skill_of(rdram))) {
                switch (opponent_code(rdram)) {
                case 8: go_to(rdram, 56); return;
                case 11: go_to(rdram, chance(rdram, ctx, 750) ? 24 : 53); return;
                default: go_to(rdram, 0); return;
                }
            }
            go_to(rdram, 0);
            return;
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}

// Holds R for a drawn 0, 4, 8 or 12 frames more.
GAME_FUNC(ovl_d, 8010F68C, 0xB4) {
    switch (step_of(rdram)) {
    case 0:
        hold(rdram, 16);
        set_timer(rdram, draw(rdram, ctx) & 12);
        set_step(rdram, 1);
        return;
    case 1:
        hold(rdram, 16);
        if (count_down(rdram) < 0) go_to(rdram, 0);
        return;
    default: return;
    }
}

// While the opponent's code is 15: approach, then (by the state) press C
// Left and wait through codes 58 and 52, then L.
GAME_FUNC(ovl_d, 8010F740, 0x298) {
    if (opponent_code(rdram) != 15) {
        go_to(rdram, 0);
        return;
    }
    switch (step_of(rdram)) {
    case 0:
        remember(rdram, 0);
        if (!approach(rdram, ctx)) next_step(rdram);
        return;
    case 1: {
        const bool facing = u16(rdram, opponent(rdram) + W::kFlagsC) & 0x01;
        switch (state_of(rdram)) {
        case 10:
        case 11:
            if (facing == (state_of(rdram) == 10)) {
                hold(rdram, 2);
                set_step(rdram, 2);
            } else {
                set_step(rdram, 4);
            }
            return;
        case 8:
            if ((selection(rdram) & 0x01) || rule(rdram, 0x100)) {
                set_step(rdram, 4);
            } else {
                go_to(rdram, 0);
            }
            return;
        default: set_step(rdram, 4); return;
        }
    }
    case 2:
        if (self_code(rdram) == 58) {
            next_step(rdram);
        } else {
            go_to(rdram, 0);
        }
        return;
    case 3:
        switch (self_code(rdram)) {
        case 52:
        case 58: return;
        case 1: next_step(rdram); return;
        default: go_to(rdram, 0); return;
        }
    case 4:
        hold(rdram, 32);
        go_to(rdram, 0);
        return;
    default: return;
    }
}

// Against an opponent in code 3 turned away: counted A presses (or stick up)
// by the state and distance.
GAME_FUNC(ovl_d, 801114F4, 0x2A0) {
    const uint32_t s = self(rdram);
    switch (step_of(rdram)) {
    case 0:
        if (opponent_code(rdram) != 3) go_to(rdram, 0);
        if (angle_apart(rdram, ctx, s32(rdram, s + W::kFacing), s32(rdram, opponent(rdram) + W::kFacing)) > 1792) {
            next_step(rdram);
        }
        return;
    case 1:
        switch (state_of(rdram)) {
        case 20:
            if (below(rdram, perceived_distance(rdram), 0x801564C0)) {
                set_timer(rdram, 15);
                next_step(rdram);
            }
            break;
        case 19:
        case 21:
            if (below(rdram, perceived_distance(rdram), 0x801564C8)) {
                set_timer(rdram, 3);
                next_step(rdram);
            }
            break;
        default: break;
        }
        if (opponent_code(rdram) != 3) go_to(rdram, 0);
        return;
    case 2:
        if (count_down(rdram) > 0) {
            if (state_of(rdram) == 21 && (u8(rdram, s + W::kMeterFlags) & 0x04)) {
                stick_y(rdram, 80);
            } else {
                hold(rdram, 0x8000);
            }
        }
        switch (self_code(rdram)) {
        case 1: return;
        case 11: next_step(rdram); return;
        default: go_to(rdram, 0); return;
        }
    case 3:
        if (self_code(rdram) != 11) {
            go_to(rdram, 0);
        } else if (count_down(rdram) > 0) {
            hold(rdram, 0x8000);
        }
        return;
    default: return;
    }
}

// While the opponent's code is 15: approach, press R, hold it while the
// self wrestler is early in state 59.
GAME_FUNC(ovl_d, 80111794, 0x130) {
    switch (step_of(rdram)) {
    case 0:
        if (opponent_code(rdram) != 15) {
            go_to(rdram, 0);
        } else if (!approach(rdram, ctx)) {
            set_step(rdram, 1);
        }
        return;
    case 1:
        hold(rdram, 16);
        set_step(rdram, 2);
        return;
    case 2: {
        const uint32_t s = self(rdram);
        if (s16(rdram, s + W::kState) != 59) {
            go_to(rdram, 0);
        } else if (s16(rdram, s + W::kSubState) <= 3) {
            hold(rdram, 16);
        }
        return;
    }
    default: return;
    }
}

// Presses R and returns to the remembered state once code 59 is over.
GAME_FUNC(ovl_d, 801118C4, 0xE0) {
    switch (step_of(rdram)) {
    case 0:
        hold(rdram, 16);
        set_step(rdram, 1);
        return;
    case 1:
        if (self_code(rdram) == 59) {
            set_step(rdram, 2);
        } else {
            give_up(rdram);
        }
        return;
    case 2:
        if (self_code(rdram) != 59) go_back(rdram);
        return;
    default: return;
    }
}

// Presses L, then on a close opponent in code 11: 24 by chance, else 52
// or 53.
GAME_FUNC(ovl_d, 801119A4, 0x1D0) {
    switch (step_of(rdram)) {
    case 0:
        hold(rdram, 32);
        set_step(rdram, 1);
        return;
    case 1:
        switch (self_code(rdram)) {
        case 14: return;
        case 1:
            if (below(rdram, perceived_distance(rdram), 0x801564D0) && chance(rdram, ctx, skill_of(rdram)) &&
                opponent_code(rdram) == 11) {
                const int32_t p = (selection(rdram) & 0x8401) ? 500 : 1000;
                if (chance(rdram, ctx, p)) {
                    go_to(rdram, 24);
                } else {
                    go_to(rdram, p == 1000 ? 53 : 52);
                }
                return;
            }
            go_to(rdram, 0);
            return;
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}

// Presses B against an opponent in code 15 and returns to the remembered
// state once code 9 is over.
GAME_FUNC(ovl_d, 80111B74, 0x10C) {
    switch (step_of(rdram)) {
    case 0:
        if (opponent_code(rdram) == 15) {
            hold(rdram, 0x4000);
            set_step(rdram, 1);
        } else {
            give_up(rdram);
        }
        return;
    case 1:
        if (self_code(rdram) == 9) {
            set_step(rdram, 2);
        } else {
            give_up(rdram);
        }
        return;
    case 2:
        if (self_code(rdram) != 9) go_back(rdram);
        return;
    default: return;
    }
}

// ---- facing-dependent handlers ---------------------------------------------------------------------

// By the opponent's code and facing, hands over to 111 or 105 (remembering
// this state) or presses A and follows the self wrestler's state.
GAME_FUNC(ovl_d, 8010E108, 0x3E8) {
    Frame frame(ctx, 40);
    const uint32_t s = self(rdram), p = parameters(rdram);
    switch (step_of(rdram)) {
    case 0:
        switch (opponent_code(rdram)) {
        case 16: {
            const uint32_t o = opponent(rdram);
            const int32_t a = facing_apart(rdram, ctx, heading_of(rdram, ctx, s + W::kBody, o + W::kBody, frame.at(0x18)));
            const uint8_t meter = u8(rdram, s + W::kMeterFlags);
            if ((selection(rdram) & 0x8401) && (meter & 0x04)) {
                if (a >= 1024) {
                    next_step(rdram);
                    return;
                }
                const bool hands_over = (meter & 0x08) ? (u32(rdram, p + 0x38) & 0xC0000) == 0x40000
                                                       : (u16(rdram, p + 0x38) & 3) == 1;
                if (hands_over) {
                    go_to_remembering(rdram, 111);
                    return;
                }
            }
            if ((selection(rdram) & 0x10) && a < 1024) {
                go_to(rdram, 0);
            } else {
                next_step(rdram);
            }
            return;
        }
        case 21:
            if (u8(rdram, s + W::kMeterFlags) & 0x04) {
                const uint32_t m = u32(rdram, p + 0x38) & 0x1800000;
                const bool facing = u16(rdram, opponent(rdram) + W::kFlagsC) & 0x01;
                if (m == (facing ? 0x800000u : 0x1000000u)) {
                    go_to_remembering(rdram, 105);
                } else {
                    next_step(rdram);
                }
            } else if (!has_entry_number(rdram) && chance(rdram, ctx, 150)) {
                go_to_remembering(rdram, 105);
            } else {
                next_step(rdram);
            }
            return;
        default: next_step(rdram); return;
        }
    case 1:
        remember(rdram, 0);
        hold(rdram, 0x8000);
        set_step(rdram, 2);
        return;
    case 2:
        switch (s16(rdram, s + W::kState)) {
        case 83: hold(rdram, 0x8000); return;
        case 1:
            // The next state's handler starts at its step 1.
            go_to(rdram, 1);
            set_step(rdram, 1);
            return;
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}

// State 26 hands over to 22 when the ready test answers; otherwise presses
// A (A with B at a low opponent meter) and R once a count allows it.
GAME_FUNC(ovl_d, 80111C80, 0x208) {
    const uint32_t s = self(rdram);
    switch (step_of(rdram)) {
    case 0:
        if (state_of(rdram) == 26) {
            GAME_CALL(80111E88);
            if (U32(ctx->r2) == 1) {
                go_to(rdram, 22);
                return;
            }
        }
        next_step(rdram);
        return;
    case 1:
        switch (self_code(rdram)) {
        case 1: {
            const bool both = state_of(rdram) == 26 && context_half(rdram, C::kOpponentMeter) <= 9 &&
                              (u8(rdram, s + W::kMeterFlags) & 0x04);
            hold(rdram, both ? 0xC000 : 0x8000);
            return;
        }
        case 62: set_step(rdram, 2); return;
        default: go_to(rdram, 0); return;
        }
    case 2:
        if (self_code(rdram) != 62) {
            go_to(rdram, 0);
        } else if ((u16(rdram, s + W::kFlagsA) & 0x20) && !rule(rdram, 0x100) && u8(rdram, D::kModeByte) != 0 &&
                   s32(rdram, D::kMatchCount) <= 2) {
            press(rdram, 16);
        }
        return;
    default: return;
    }
}

// v0 = 1 when the opponent is ready for the entry of its facing code: the
// entry flagged with bit 9, or its source entry being 3322.
GAME_FUNC(ovl_d, 80111E88, 0x158) {
    const uint32_t o = opponent(rdram);
    const uint16_t flags = u16(rdram, o + W::kFlagsA);
    if (!(flags & 0x200)) {
        ctx->r2 = 0;
        return;
    }
    const int32_t b = (flags & 0x400) ? 4 : 0;
    const bool away = facing_apart(rdram, ctx, s32(rdram, current(rdram) + C::kHeading)) >= 1024;
    const int32_t k = (u16(rdram, o + W::kFlagsC) & 0x01) ? b | (away ? 1 : 3) : b | (away ? 2 : 0);
    const int32_t l = s16(rdram, 0x80153188 + 2 * uint32_t(k));
    if (flags_of_entry(rdram, l) & 0x200) {
        ctx->r2 = 1;
        return;
    }
    const int32_t m = s16(rdram, kSourceIndexes + kIndexTableSize * uint32_t(own_index(rdram)) + 2 * uint32_t(l));
    ctx->r2 = u16(rdram, D::kSourceBase + 2 * uint32_t(m)) == 3322 ? 1 : 0;
}

// ---- waiting handler and its exit chooser ---------------------------------------------------------------

// Waits for codes 1 and 3, then by chances 127 or 101, or leaves through
// the exit chooser once the opponent's bit 5 of +0x5A is set.
GAME_FUNC(ovl_d, 80110CF4, 0x448) {
    Frame frame(ctx, 32);
    const uint32_t s = self(rdram), p = parameters(rdram), c = current(rdram);
    switch (step_of(rdram)) {
    case 0:
        switch (self_code(rdram)) {
        case 1:
            switch (opponent_code(rdram)) {
            case 3: set_step(rdram, 1); return;
            case 30: return;
            default: go_to(rdram, 0); return;
            }
        case 29: return;
        default: go_to(rdram, 0); return;
        }
    case 1: break;
    default: return;
    }
    if (u16(rdram, s + W::kFlagsA) & 0x20) {
        go_to(rdram, 0);
        return;
    }
    const uint8_t cflags = u8(rdram, c + C::kFlags);
    if (selection(rdram) & 0x01) {
        if ((option(rdram, 0x100) || (cflags & 0x40)) && (u32(rdram, p + Param::kOptions) & 0x700000)) {
            args(ctx, 127, 5);
            GAME_CALL(800FCC2C);
            if ((U32(ctx->r2) & 0xFF) == 0 &&
                above(rdram, room_by_direction(rdram, ctx, false, 0x80156480, 0x80156488), 0x80156490) &&
                s32(rdram, c + C::kLevel) >= 2) {
                const int32_t chance_of = (cflags & 0x40) ? 450 : (s8(rdram, p + 0x18) == 2 ? 450 : 150);
                if (chance(rdram, ctx, chance_of)) {
                    go_to(rdram, 127);
                    return;
                }
            }
        }
        if (u32(rdram, p + Param::kPermissions) & 0x80000) {
            args(ctx, 0);
            GAME_CALL(80107498);
            if (U32(ctx->r2) & 0xFF) {
                int32_t chance_of;
                if (has_entry_number(rdram) && entry_number(rdram) == 278) {
                    chance_of = 1000;
                } else {
                    chance_of = entry_flagged(rdram, group_of(rdram), 278) ? 400 : 200;
                }
                if (chance(rdram, ctx, chance_of)) {
                    go_to(rdram, 101);
                    return;
                }
            }
        }
    }
    const uint32_t o = opponent(rdram);
    const uint16_t opponent_flags = u16(rdram, o + W::kFlags5A);
    if (!(opponent_flags & 0x20)) return;
    bool go = selection(rdram) & 0x01;
    if ((selection(rdram) & 0x8000) && angle_apart(rdram, ctx, s32(rdram, o + W::kFacing), 2048) < 113) go = true;
    if (!go) {
        go_to(rdram, 0);
        return;
    }
    args(ctx, (opponent_flags & 0x40) ? 1 : 0);
    GAME_CALL(8011113C);
    go_to(rdram, int32_t(U32(ctx->r2)));
}

// v0 = the exit state from list a0 (0 or 1): 21 for some meter cases, the
// entry of the wrestler's entry number, 118/119, a flagged entry or a
// random one of the first 3, 5, 7 or 8 by the room around the wrestler.
GAME_FUNC(ovl_d, 8011113C, 0x3B8) {
    Frame frame(ctx, 72);
    const uint32_t s = self(rdram), p = parameters(rdram);
    const uint32_t list = arg_of(ctx, 0) == 0 ? 0x80153148u : 0x80153168u;
    const bool numbered = has_entry_number(rdram);
    auto result = [&](int32_t v) { ctx->r2 = S32(uint32_t(int32_t(int16_t(v)))); };
    auto entry_of = [&](int32_t k) { return int32_t(s16(rdram, list + 4 * uint32_t(k))); };
    auto state_at = [&](int32_t k) { return int32_t(s16(rdram, list + 4 * uint32_t(k) + 2)); };

    if (u8(rdram, s + W::kMeterFlags) & 0x04) {
        if ((numbered && entry_number(rdram) == 102) || (!numbered && (u32(rdram, p + 0x38) & 0x100000))) {
            result(21);
            return;
        }
    }
    int32_t n;
    bool f = false;
    if (!(selection(rdram) & 0x01)) {
        n = above(rdram, self_z(rdram), 0x801564B8) ? 5 : 3;
    } else {
        const float r = room_by_direction(rdram, ctx, true, 0x80156498, 0x801564A0);
        if (u32(rdram, p + Param::kPermissions) & 0x1800000) {
            f = below(rdram, r, 0x801564A8);
            n = f ? 8 : 3;
        } else {
            n = below(rdram, r, 0x801564B0) ? 7 : 3;
        }
    }
    if (numbered) {
        const int32_t e = entry_number(rdram);
        for (int32_t k = 0; k < n; ++k) {
            if (entry_of(k) == e) {
                result(state_at(k));
                return;
            }
        }
    }
    if (f && (context_flags(rdram) & 0x40) && chance(rdram, ctx, 850)) {
        result(chance(rdram, ctx, 500) ? 118 : 119);
        return;
    }
    if (chance(rdram, ctx, 400)) {
        const uint32_t candidates = frame.at(0x10);
        int32_t count = 0;
        for (int32_t k = 0; k < n; ++k) {
            if (entry_flagged(rdram, group_of(rdram), entry_of(k))) {
                put16(rdram, candidates + 2 * uint32_t(count++), uint16_t(state_at(k)));
            }
        }
        if (count > 0) {
            result(s16(rdram, candidates + 2 * uint32_t(zarnet_arith::rem_s32(draw(rdram, ctx), count))));
            return;
        }
    }
    result(state_at(zarnet_arith::rem_s32(draw(rdram, ctx), n)));
}

// Planner-state handlers I: the input-entry picker and its two handlers, the
// closing test in its two forms and the handlers that end with it, and the
// two edge-positioning handlers.
#include "planner_handlers.hpp"

using namespace game_code::planner;

GAME_DECL(8010F3CC);
GAME_DECL(8010FFE0);

namespace {

namespace D = HandlerData;

// First entry and count of the eight input-entry groups.
struct InputGroup {
    uint32_t first;
    int32_t count;
};
constexpr InputGroup kInputGroups[8] = {
    {0x80153088, 4}, {0x801530A8, 3}, {0x801530C0, 2}, {0x801530D0, 4},
    {0x801530F0, 2}, {0x80153100, 2}, {0x80153110, 2}, {0x80153120, 1},
};

// The count of a slot of the wrestler's slot record; slot -1 (no slot)
// counts as more than any real count, so it never wins the lowest count.
int32_t slot_count(const uint8_t* rdram, int32_t slot) {
    if (slot < 0) return 0x8000;
    return s16(rdram, slot_block(rdram) + 8 * uint32_t(slot) + 4);
}
// The distance value of a slot; 0.0 for no slot.
float slot_reach(const uint8_t* rdram, int32_t slot) {
    if (slot < 0) return 0.0f;
    return f32(rdram, slot_block(rdram) + 8 * uint32_t(slot));
}

int32_t pick_input(uint8_t* rdram, zarnet_context* ctx, int32_t mode, int32_t group, uint32_t slot_out) {
    args(ctx, uint32_t(mode), uint32_t(group), slot_out);
    GAME_CALL(8010F3CC);
    return int32_t(U32(ctx->r2));
}

bool close_range_code(int32_t k48) { return k48 == 8 || k48 == 11; }

// Chance with the skill, then a draw: 16 below 200, 32 below 600, else 132.
void press_or_give_up(uint8_t* rdram, zarnet_context* ctx) {
    if (!chance(rdram, ctx, skill_of(rdram))) {
        go_to(rdram, 132);
        return;
    }
    const int32_t r = draw(rdram, ctx);
    if (r < 200) {
        hold(rdram, 16);
    } else if (r < 600) {
        hold(rdram, 32);
    } else {
        go_to(rdram, 132);
    }
}

// The first test of both closing forms: a close opponent in code 8 or 11
// and a passed skill chance.
bool close_enough(uint8_t* rdram, zarnet_context* ctx, uint32_t near) {
    return below(rdram, perceived_distance(rdram), near) && chance(rdram, ctx, skill_of(rdram)) &&
           close_range_code(opponent_code(rdram));
}

// Closing test A: by the self code, a press when the opponent comes close,
// state 132 or 0 otherwise.
void closing_a(uint8_t* rdram, zarnet_context* ctx, uint32_t near, uint32_t reach) {
    switch (self_code(rdram)) {
    case 4: go_to(rdram, 132); return;
    case 5:
    case 11: return;
    case 2: break;
    default: go_to(rdram, 0); return;
    }
    if (s16(rdram, self(rdram) + W::kSubState) != 2) return;
    if (close_enough(rdram, ctx, near)) {
        hold(rdram, 32);
        return;
    }
    if (!below(rdram, distance_of(rdram), reach)) return;
    if (!(u16(rdram, opponent(rdram) + W::kFlagsA) & 0x03) && opponent_code(rdram) != 15) {
        hold(rdram, 0x8000);
        return;
    }
    press_or_give_up(rdram, ctx);
}

// Closing test B: as A, with the reach taken from the float `g` plus a
// double and the kept value pressed unless the opponent has bit 0 or 2.
void closing_b(uint8_t* rdram, zarnet_context* ctx, uint32_t near, uint32_t reach, float g, bool release) {
    switch (self_code(rdram)) {
    case 4: go_to(rdram, 132); return;
    case 5:
    case 8: return;
    case 2: break;
    default: go_to(rdram, 0); return;
    }
    if (s16(rdram, self(rdram) + W::kSubState) != 2) return;
    if (close_enough(rdram, ctx, near)) {
        if (release && (u8(rdram, self(rdram) + W::kObject) & 0x01)) {
            press(rdram, 0x0F00);
        } else {
            hold(rdram, 32);
        }
        return;
    }
    if (!(double(g) + f64(rdram, reach) > double(distance_of(rdram)))) return;
    if (u16(rdram, opponent(rdram) + W::kFlagsA) & 0x05) {
        press_or_give_up(rdram, ctx);
    } else {
        hold(rdram, kept(rdram));
    }
}

// ---- edge positioning ------------------------------------------------------------------------

struct EdgeData {
    uint32_t sector;            // scratch word of the sector
    uint32_t far, near, limit;  // room of the opponent toward its sector
    uint32_t selectors, a, b;   // s32 selector, u16 buttons by sector
    uint32_t far2, near2, limit2;
    uint32_t line;              // the line-up limit of step 3
};
constexpr EdgeData kEdge = {Scratch::kEdgeSector, 0x80156350, 0x80156358, 0x80156360, 0x80153078, 0x80153068,
                            0x80153070, 0x80156368, 0x80156370, 0x80156378, 0x80156380};
constexpr EdgeData kLine = {Scratch::kLineSector, 0x80156438, 0x80156440, 0x80156448, 0x80153138, 0x80153128,
                            0x80153130, 0x80156450, 0x80156458, 0x80156460, 0x80156468};

// Step 0 of both: measure the room in the opponent's sector and choose
// between counted presses of a sector button and lining up.
void edge_measure(uint8_t* rdram, zarnet_context* ctx, const Frame& frame, const EdgeData& e) {
    const int32_t u = quarter_of(rdram, ctx, heading_of(rdram, ctx, kOpponentPosition, kSelfPosition, frame.at(0x18)));
    put32(rdram, e.sector, uint32_t(u));
    const float x = opponent_x(rdram), z = opponent_z(rdram);
    if (above(rdram, room_to_side(rdram, u, x, z, e.far, e.near), e.limit)) {
        set_timer(rdram, 0);
        set_step(rdram, 2);
        return;
    }
    set_timer(rdram, 15);
    const int32_t s = s32(rdram, e.selectors + 4 * uint32_t(u));
    const bool wide = above(rdram, room_to_side(rdram, s, x, z, e.far2, e.near2), e.limit2);
    keep(rdram, u16(rdram, (wide ? e.a : e.b) + 2 * uint32_t(u)));
    if (u32(rdram, self(rdram) + W::kWordA4) & kept(rdram)) {
        set_timer(rdram, 45);
        keep(rdram, u16(rdram, e.a + 2 * uint32_t(u ^ 2)));
    }
    set_step(rdram, 1);
}

// Steps 1-3 of both while the self code is 1; answers whether step 3 found
// the line reached (the caller's own ending follows).
bool edge_steps(uint8_t* rdram, const EdgeData& e, int32_t step, zarnet_context* ctx) {
    if (self_code(rdram) != 1) {
        go_to(rdram, 0);
        return false;
    }
    const int32_t u = s32(rdram, e.sector);
    const bool along_x = (u & 1) == 0;
    if (step == 1) {
        if (count_down(rdram) > 0) {
            hold(rdram, kept(rdram));
        } else {
            set_step(rdram, 0);
        }
        return false;
    }
    if (step == 2) {
        if (along_x) {
            keep(rdram, self_x(rdram) > opponent_x(rdram) ? 0x200 : 0x100);
        } else {
            keep(rdram, self_z(rdram) > opponent_z(rdram) ? 0x400 : 0x800);
        }
        next_step(rdram);
        return false;
    }
    const float d = along_x ? absolute_float(rdram, ctx, self_x(rdram) - opponent_x(rdram))
                            : absolute_float(rdram, ctx, self_z(rdram) - opponent_z(rdram));
    if (!below(rdram, d, e.line)) {
        hold(rdram, kept(rdram));
        return false;
    }
    return true;
}

// The two waits: `hold_code` waits, `go_code` moves on, anything else ends.
void wait_between(uint8_t* rdram, int32_t hold_code, int32_t go_code) {
    const int32_t t = self_code(rdram);
    if (t == hold_code) return;
    if (t == go_code) {
        next_step(rdram);
        return;
    }
    go_to(rdram, 0);
}

} // namespace

// ---- the input-entry picker and its handlers ----------------------------------------------------

// v0 = the value of an entry of input group a1: the entry of the wrestler's
// entry number, an entry-group flagged one (a0 bit 0) or a random one; with
// a0 bit 1 the entry whose slot count is lowest instead (ties by chance).
// The entry's slot goes to the word at a2 when a2 is not 0.
GAME_FUNC(ovl_d, 8010F3CC, 0x2C0) {
    Frame frame(ctx, 64);
    const int32_t mode = int32_t(arg_of(ctx, 0));
    const InputGroup& g = kInputGroups[arg_of(ctx, 1) & 7];
    const uint32_t slot_out = arg_of(ctx, 2);
    auto entry = [&](int32_t k) { return g.first + 8 * uint32_t(k); };
    auto slot = [&](int32_t k) { return int32_t(s8(rdram, entry(k) + 6)); };

    int32_t best = -1;
    bool picked = true;
    if (has_entry_number(rdram)) {
        const int32_t e = entry_number(rdram);
        for (int32_t k = 0; k < g.count && best < 0; ++k) {
            if (s32(rdram, entry(k)) == e) best = k;
        }
    } else if (mode & 1) {
        if (chance(rdram, ctx, 300)) {
            for (int32_t k = 0; k < g.count && best < 0; ++k) {
                if (entry_flagged(rdram, group_of(rdram), s32(rdram, entry(k)))) best = k;
            }
        }
    } else {
        picked = false;
        best = 0;
    }
    if (picked && best < 0) best = zarnet_arith::rem_s32(draw(rdram, ctx), g.count);

    if (mode & 2) {
        best = 0;
        for (int32_t k = 1; k < g.count; ++k) {
            if (slot(k) == -1) continue;
            const int32_t n = slot_count(rdram, slot(k));
            if (n < slot_count(rdram, slot(best))) best = k;
            if (n == slot_count(rdram, slot(best)) && chance(rdram, ctx, 500)) best = k;
        }
    }
    if (slot_out != 0) put32(rdram, slot_out, uint32_t(slot(best)));
    ctx->r2 = S32(uint32_t(u16(rdram, entry(best) + 4)));
}

// Presses a picked input value (or B), then waits on the self code with a
// few follow-up decisions.
GAME_FUNC(ovl_d, 8010F0A8, 0x324) {
    const uint32_t s = self(rdram);
    switch (step_of(rdram)) {
    case 0:
        if ((selection(rdram) & 0x7BFE) || (u8(rdram, s + W::kObject) & 0x01)) {
            hold(rdram, 0x4000);
        } else {
            int32_t group = 0;
            if (opponent_code(rdram) == 21) group = (u8(rdram, opponent(rdram) + W::kByte6D) & 0x08) ? 5 : 4;
            hold(rdram, uint16_t(pick_input(rdram, ctx, 1, group, 0)));
        }
        next_step(rdram);
        return;
    case 1:
        // Either way the step-2 block follows in this call.
        if (self_code(rdram) == 8) {
            set_step(rdram, 2);
        } else {
            go_to(rdram, 0);
        }
        break;
    case 2: break;
    default: return;
    }
    if (self_code(rdram) != 1) return;
    const int32_t k48 = opponent_code(rdram);
    if ((k48 == 17 || k48 == 18) && (selection(rdram) & 0x8403) &&
        above(rdram, perceived_distance(rdram), 0x80156398) && chance(rdram, ctx, skill_of(rdram))) {
        flagged_choice(rdram, ctx);
        return;
    }
    if (!below(rdram, perceived_distance(rdram), 0x801563A0)) {
        go_to(rdram, 0);
        return;
    }
    if (chance(rdram, ctx, skill_of(rdram)) && chance(rdram, ctx, 250)) {
        set_step(rdram, 0);
        return;
    }
    if ((u8(rdram, self(rdram) + W::kObject) & 0x01) || !chance(rdram, ctx, skill_of(rdram))) {
        go_to(rdram, 0);
        return;
    }
    switch (k48) {
    case 8: hold(rdram, 16); go_to(rdram, 0); return;
    case 1:
    case 14: go_to(rdram, 1); return;
    case 11:
        hold(rdram, chance(rdram, ctx, 500) ? 0x8000 : 32);
        go_to(rdram, 0);
        return;
    default: go_to(rdram, 0); return;
    }
}

// Presses B, then keeps a picked value (group 1) pressed while the self
// code is 8.
GAME_FUNC(ovl_d, 8010F9D8, 0x220) {
    const uint32_t s = self(rdram);
    switch (step_of(rdram)) {
    case 0:
        hold(rdram, 0x4000);
        set_step(rdram, 1);
        return;
    case 1: {
        if (self_code(rdram) != 8) {
            go_to(rdram, 0);
            return;
        }
        const bool numbered = has_entry_number(rdram);
        if (selection(rdram) & 0x200) {
            keep(rdram, 0x4000);
        } else if (!numbered && (u8(rdram, s + W::kObject) & 0x01)) {
            keep(rdram, 0x4000);
        } else {
            const int32_t mode = numbered ? 1 : ((context_flags(rdram) & 0x02) ? 2 : 1);
            keep(rdram, uint16_t(pick_input(rdram, ctx, mode, 1, 0)));
        }
        hold(rdram, kept(rdram));
        next_step(rdram);
        return;
    }
    case 2:
        switch (self_code(rdram)) {
        case 1: {
            const int32_t k48 = opponent_code(rdram);
            if (k48 == 17 || k48 == 18) {
                if (above(rdram, perceived_distance(rdram), 0x801563E0) && chance(rdram, ctx, 500)) {
                    flagged_choice(rdram, ctx);
                }
            } else {
                go_to(rdram, 0);
            }
            return;
        }
        case 8:
            if (s16(rdram, s + W::kState) == 34) hold(rdram, kept(rdram));
            return;
        default: go_to(rdram, 0); return;
        }
    default: return;
    }
}

// ---- handlers that end with the closing test -------------------------------------------------------

// Presses C Down while the opponent is in reach, then closing test A.
GAME_FUNC(ovl_d, 8010E4F0, 0x2B8) {
    switch (step_of(rdram)) {
    case 0:
        if (opponent_code(rdram) != 15 && (selection(rdram) & 0x8401)) {
            hold(rdram, 4);
            set_step(rdram, 1);
        } else {
            go_to(rdram, 0);
        }
        return;
    case 1: closing_a(rdram, ctx, 0x80156320, 0x80156328); return;
    default: return;
    }
}

// v0 = an eight-way code for the heading to the opponent: 2k when it is
// within 170 of angle word k, 2k + 1 when within 170 of the heading to
// reference point k, else -1.
GAME_FUNC(ovl_d, 8010FFE0, 0xF8) {
    Frame frame(ctx, 64);
    const int32_t h = s32(rdram, current(rdram) + C::kHeading);
    for (int32_t k = 0; k < 4; ++k) {
        if (angle_apart(rdram, ctx, s32(rdram, 0x80153C10 + 4 * uint32_t(k)), h) < 170) {
            ctx->r2 = S32(uint32_t(2 * k));
            return;
        }
    }
    const uint32_t point = frame.at(0x10), out = frame.at(0x20);
    for (int32_t k = 0; k < 4; ++k) {
        reference_point(rdram, k, point);
        if (angle_apart(rdram, ctx, heading_of(rdram, ctx, kSelfPosition, point, out), h) < 170) {
            ctx->r2 = S32(uint32_t(2 * k + 1));
            return;
        }
    }
    ctx->r2 = S32(0xFFFFFFFFu);
}

// Picks a value toward the heading's direction code (B in some cases), then
// closing test B with the reach of the picked slot.
GAME_FUNC(ovl_d, 8010FBF8, 0x3E8) {
    Frame frame(ctx, 32);
    const uint32_t s = self(rdram);
    switch (step_of(rdram)) {
    case 0: {
        hold(rdram, 4);
        const bool numbered = has_entry_number(rdram);
        float g;
        if (selection(rdram) & 0x200) {
            keep(rdram, 0x4000);
            g = 175.0f;
        } else if (!numbered && (u8(rdram, s + W::kObject) & 0x01)) {
            keep(rdram, 0x4000);
            g = slot_reach(rdram, 14);
        } else {
            GAME_CALL(8010FFE0);
            const int32_t r = int32_t(U32(ctx->r2));
            const int32_t mode = (numbered || (context_flags(rdram) & 0x01)) ? 1 : 2;
            const uint32_t slot_word = frame.at(0x18);
            keep(rdram, uint16_t(pick_input(rdram, ctx, mode, r == -1 ? 2 : 3, slot_word)));
            const int32_t slot = s32(rdram, slot_word);
            if (r != -1 && (slot == 5 || slot == 6)) {
                hold(rdram, uint16_t(u16(rdram, current(rdram) + C::kHeld) | direction_button(rdram, r)));
            }
            g = slot_reach(rdram, slot);
        }
        putf(rdram, Scratch::kAimReach, g);
        next_step(rdram);
        return;
    }
    case 1:
        closing_b(rdram, ctx, 0x801563E8, 0x801563F0, f32(rdram, Scratch::kAimReach), true);
        return;
    default: return;
    }
}

// Keeps a direction away from the opponent (turned aside near the ring's
// middle line), presses it while far, then closing test B.
GAME_FUNC(ovl_d, 801100D8, 0x40C) {
    Frame frame(ctx, 48);
    switch (step_of(rdram)) {
    case 0: {
        int32_t d = direction_between(rdram, ctx, kOpponentPosition, kSelfPosition);
        const uint32_t origin = frame.at(0x18);
        putf(rdram, origin, 0.0f);
        putf(rdram, origin + 8, 0.0f);
        if (above(rdram, planar_offset(rdram, ctx, origin, kSelfPosition, 0), 0x801563F8)) {
            const int32_t d2 = direction_between(rdram, ctx, origin, kSelfPosition);
            if (angle_apart(rdram, ctx, direction_angle(rdram, d2), direction_angle(rdram, d)) < 768) {
                d = chance(rdram, ctx, 500) ? (d + 2) & 7 : (d + 6) & 7;
            }
        }
        keep(rdram, direction_button(rdram, d));
        set_step(rdram, 1);
        return;
    }
    case 1:
        if (self_code(rdram) != 1) {
            go_to(rdram, 0);
        } else if (below(rdram, distance_of(rdram), 0x80156400)) {
            hold(rdram, kept(rdram));
        } else {
            if (state_of(rdram) == 14) {
                keep(rdram, 0x4000);
                putf(rdram, Scratch::kSideReach, slot_reach(rdram, 3));
            } else {
                keep(rdram, 0xC000);
                putf(rdram, Scratch::kSideReach, slot_reach(rdram, 4));
            }
            hold(rdram, 4);
            set_step(rdram, 2);
        }
        return;
    case 2:
        closing_b(rdram, ctx, 0x80156408, 0x80156410, f32(rdram, Scratch::kSideReach), false);
        return;
    default: return;
    }
}

// ---- edge positioning -------------------------------------------------------------------------------

// Moves along the ring edge by the room in the opponent's sector, lines up
// on one axis, checks the facing its state expects, waits, then closing
// test A.
GAME_FUNC(ovl_d, 8010E7A8, 0x900) {
    Frame frame(ctx, 80);
    const int32_t step = step_of(rdram);
    switch (step) {
    case 0:
        if (!(u32(rdram, parameters(rdram) + Param::kPermissions) & 0x1800000) || opponent_code(rdram) == 15) {
            go_to(rdram, 0);
            return;
        }
        edge_measure(rdram, ctx, frame, kEdge);
        return;
    case 1:
    case 2:
    case 3:
        if (edge_steps(rdram, kEdge, step, ctx)) next_step(rdram);
        return;
    case 4: {
        if (opponent_code(rdram) == 15) {
            go_to(rdram, 0);
            return;
        }
        remember(rdram, 0);
        const uint32_t s = self(rdram), o = opponent(rdram);
        const int32_t h = heading_of(rdram, ctx, s + W::kBody, o + W::kBody, frame.at(0x18));
        const int32_t expected = angle_apart(rdram, ctx, h, s32(rdram, o + W::kFacing)) >= 1024 ? 4 : 5;
        if (state_of(rdram) == expected) {
            next_step(rdram);
            hold(rdram, uint16_t(sector_button(rdram, s32(rdram, kEdge.sector)) | 4));
        } else {
            go_to_remembering(rdram, 111);
        }
        return;
    }
    case 5: wait_between(rdram, 2, 4); return;
    case 6: wait_between(rdram, 4, 2); return;
    case 7: closing_a(rdram, ctx, 0x80156388, 0x80156390); return;
    default: return;
    }
}

// As 8010E7A8 without its checks and facing step; the line reached, it
// presses the sector button and keeps a value and reach for closing test
// B.
GAME_FUNC(ovl_d, 801104E4, 0x810) {
    Frame frame(ctx, 64);
    const int32_t step = step_of(rdram);
    switch (step) {
    case 0: edge_measure(rdram, ctx, frame, kLine); return;
    case 1:
    case 2:
    case 3:
        if (edge_steps(rdram, kLine, step, ctx)) {
            hold(rdram, uint16_t(sector_button(rdram, s32(rdram, kLine.sector)) | 4));
            float g;
            if (state_of(rdram) == 16) {
                keep(rdram, 0x4000);
                g = slot_reach(rdram, 5);
            } else {
                keep(rdram, 0xC000);
                g = slot_reach(rdram, 6);
            }
            putf(rdram, Scratch::kLineReach, g);
            next_step(rdram);
        }
        return;
    case 4: wait_between(rdram, 2, 4); return;
    case 5: wait_between(rdram, 4, 2); return;
    case 6: closing_b(rdram, ctx, 0x80156470, 0x80156478, f32(rdram, Scratch::kLineReach), false); return;
    default: return;
    }
}

// Planner-state handlers IV: the handlers that press values of entry lists
// and of the weighted button list, and the skill-scaled press handlers with
// their factor.
#include "planner_handlers.hpp"

using namespace game_code::planner;

GAME_DECL(8010CF88);
GAME_DECL(8010CFD0);
GAME_DECL(80113284);
GAME_DECL(80114A44);
GAME_DECL(8011ACB8);

namespace {

// The five-entry list of 80113F50 and the table its state-90 test reads.
constexpr uint32_t kFallbackList = 0x801532AC;
constexpr uint32_t kGoLimits = 0x801532D4;

float skill_factor(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, current(rdram));
    GAME_CALL(8011ACB8);
    return ctx->f0.fl;
}

// The bonus of a level-5/6 wrestler against a tiring opponent.
bool bonus(const uint8_t* rdram) {
    const int32_t level = s32(rdram, current(rdram) + C::kLevel);
    return (level == 5 || level == 6) && (u8(rdram, opponent(rdram) + W::kControl) & 0x04) &&
           context_half(rdram, C::kOpponentValue) - context_half(rdram, C::kSelfValue) >= 41;
}

// The first of `n` 4-byte list entries whose entry number is `e` (-1: none).
int32_t entry_in_list(const uint8_t* rdram, uint32_t list, int32_t n, int32_t e) {
    for (int32_t k = 0; k < n; ++k) {
        if (s16(rdram, list + 4 * uint32_t(k)) == e) return k;
    }
    return -1;
}
// The first whose entry number is flagged in the entry group (-1: none).
int32_t flagged_in_list(const uint8_t* rdram, uint32_t list, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
        if (flags_of_entry(rdram, s16(rdram, list + 4 * uint32_t(k))) & 0x8000) return k;
    }
    return -1;
}

} // namespace

// ---- entry-list press handlers ------------------------------------------------------------------

// v0 = the number of entries of the press list for the self wrestler's
// situation and flag word; the list's address goes to the word at a0.
GAME_FUNC(ovl_d, 80113284, 0xFC) {
    const uint32_t f = u32(rdram, self(rdram) + W::kFlags50);
    uint32_t list;
    int32_t n;
    if (self_code(rdram) == 37) {
        list = 0x801531B0, n = 4;
    } else if (f & 0x100) {
        n = 2;
        if (f & 0x80) {
            list = (f & 0x04) ? 0x8015325C : 0x80153254;
        } else {
            list = (f & 0x04) ? 0x8015324C : 0x80153244;
        }
    } else if (f & 0x80) {
        list = (f & 0x04) ? 0x80153234 : 0x801531E0, n = 4;
    } else if (!(f & 0x10000004)) {
        list = 0x801531C0, n = 8;
    } else if (u32(rdram, parameters(rdram) + Param::kOptions) & 0x06) {
        list = 0x80153210, n = 9;
    } else {
        list = 0x801531F0, n = 8;
    }
    put32(rdram, arg_of(ctx, 0), list);
    ctx->r2 = S32(uint32_t(n));
}

// Picks a value of the press list (the entry number's, a flagged one or a
// random one) and presses it every frame while the self code lasts.
GAME_FUNC(ovl_d, 80112FF0, 0x294) {
    Frame frame(ctx, 56);
    switch (step_of(rdram)) {
    case 0: {
        const uint32_t word = frame.at(0x18);
        args(ctx, word);
        GAME_CALL(80113284);
        const int32_t n = int32_t(U32(ctx->r2));
        const uint32_t list = u32(rdram, word);
        int32_t next;
        switch (self_code(rdram)) {
        case 13: next = 1; break;
        case 37: next = 2; break;
        default: go_to(rdram, 0); return;
        }
        int32_t k = -1;
        if (has_entry_number(rdram)) {
            k = entry_in_list(rdram, list, n, entry_number(rdram));
        } else if (chance(rdram, ctx, 300)) {
            k = flagged_in_list(rdram, list, n);
        }
        if (k < 0) k = zarnet_arith::rem_s32(draw(rdram, ctx), n);
        keep(rdram, u16(rdram, list + 4 * uint32_t(k) + 2));
        set_step(rdram, next);
        return;
    }
    case 1:
        switch (self_code(rdram)) {
        case 13:
            hold(rdram, kept(rdram));
            press(rdram, kept(rdram));
            return;
        case 37: go_to(rdram, 30); return;
        default: go_to(rdram, 0); return;
        }
    case 2:
        if (self_code(rdram) == 37) {
            hold(rdram, kept(rdram));
            press(rdram, kept(rdram));
        } else {
            go_to(rdram, 0);
        }
        return;
    default: return;
    }
}

// After a few frames of code 37: a go press by the state-90 table or the
// opponent's state, state 29, or B with a value of the five-entry list.
GAME_FUNC(ovl_d, 80113F50, 0x42C) {
    Frame frame(ctx, 32);
    switch (step_of(rdram)) {
    case 0:
        set_timer(rdram, (draw(rdram, ctx) & 3) + 3);
        set_step(rdram, 1);
        return;
    case 1: break;
    default: return;
    }
    if (self_code(rdram) != 37) {
        go_to(rdram, 0);
        return;
    }
    if (count_down(rdram) >= 0) return;
    args(ctx, uint32_t(own_index(rdram)));
    GAME_CALL(8010CF88);
    const int32_t v = int32_t(U32(ctx->r2));
    bool go;
    if (u32(rdram, self(rdram) + W::kFlags50) & 0x01) {
        go = draw(rdram, ctx) < s16(rdram, kGoLimits - 2 * uint32_t(v));
    } else {
        args(ctx, uint32_t(index_of(rdram, opponent(rdram))));
        GAME_CALL(8010CFD0);
        const int32_t w = int32_t(U32(ctx->r2));
        const int32_t skill = skill_of(rdram);
        const int32_t p = w == 2 ? skill / 2 : (w > 2 ? skill : 0);
        if (chance(rdram, ctx, p)) {
            go_to(rdram, 29);
            return;
        }
        go = false;
    }
    if (go) {
        if (has_entry_number(rdram)) {
            const int32_t e = entry_number(rdram);
            if (e == 72) {
                press(rdram, 0xC000);
            } else if (e == 70) {
                stick_y(rdram, 80);
            } else {
                go_to(rdram, 29);
            }
        } else if (context_half(rdram, C::kOpponentMeter) < 10 && chance(rdram, ctx, 100)) {
            press(rdram, 0xC000);
        } else if (u16(rdram, parameters(rdram) + Param::kExtraBits) & 0x01) {
            stick_y(rdram, 80);
        } else {
            go_to(rdram, 29);
        }
        return;
    }
    press(rdram, 0x4000);
    // Chosen entries are pressed only when they allow it at this count; a
    // random one unless it forbids it.
    auto allowed = [&](int32_t k) { return (flags_of_entry(rdram, s16(rdram, kFallbackList + 4 * uint32_t(k))) & 0x80000) != 0; };
    auto value = [&](int32_t k) { return u16(rdram, kFallbackList + 4 * uint32_t(k) + 2); };
    if (has_entry_number(rdram) && chance(rdram, ctx, 150)) {
        const int32_t k = entry_in_list(rdram, kFallbackList, 5, entry_number(rdram));
        if (k >= 0) {
            if (allowed(k) && v < 3) hold(rdram, value(k));
            return;
        }
    }
    if (chance(rdram, ctx, 150)) {
        const int32_t k = flagged_in_list(rdram, kFallbackList, 5);
        if (k >= 0) {
            if (allowed(k) && v < 3) hold(rdram, value(k));
            return;
        }
    }
    const int32_t k = zarnet_arith::rem_s32(draw(rdram, ctx), 5);
    if (!(allowed(k) && v >= 3)) hold(rdram, value(k));
}

// Holds a value drawn from the weighted button list every frame of code 38.
GAME_FUNC(ovl_d, 8011437C, 0xD0) {
    Frame frame(ctx, 24);
    if (self_code(rdram) != 38) {
        go_to(rdram, 0);
        return;
    }
    hold(rdram, button_list_pick(rdram, draw(rdram, ctx)));
}

// ---- skill-scaled press handlers ------------------------------------------------------------------

// f0 = the skill factor of the context at a0 by its perceived value, with
// a step for the current context's perceived meter; v0 = that step.
GAME_FUNC(ovl_d, 8011ACB8, 0x98) {
    const int32_t e = s16(rdram, arg_of(ctx, 0) + C::kSelfValue);
    const float base = e > 128 ? 0.55f : (e < 65 ? 0.75f : 0.65f);
    const int32_t n = context_half(rdram, C::kSelfMeter) / 100 - 8;
    ctx->f0.fl = float(f64(rdram, 0x80156940) * double(n) + double(base));
    ctx->r2 = S32(uint32_t(n));
}

// A skill-scaled press of A or B, then states 120/121 or 0 by the self code.
GAME_FUNC(ovl_d, 801145F8, 0x160) {
    Frame frame(ctx, 24);
    const float f = skill_factor(rdram, ctx);
    if (chance(rdram, ctx, skill_chance(rdram, f)) && chance(rdram, ctx, 900)) {
        press(rdram, chance(rdram, ctx, 500) ? 0x4000 : 0x8000);
    }
    const int32_t t = self_code(rdram);
    if (t == 3) return;
    if (t == 2 && (u16(rdram, self(rdram) + W::kFlagsA) & 0x08)) {
        go_to(rdram, chance(rdram, ctx, 500) ? 120 : 121);
        return;
    }
    go_to(rdram, 0);
}

// A press of A, B, L and C Right by a table factor scaled by the perceived
// value and the level; state 0 unless the self code is 6.
GAME_FUNC(ovl_d, 8011444C, 0x1AC) {
    Frame frame(ctx, 24);
    float f = f32(rdram, 0x801532E8 + 4 * uint32_t(s8(rdram, kB36)));
    const int32_t e = context_half(rdram, C::kSelfValue);
    const bool low_level = s32(rdram, current(rdram) + C::kLevel) < 3;
    if (e <= 127) {
        const uint32_t d = e <= 64 ? (low_level ? 0x80156540 : 0x80156548) : (low_level ? 0x80156530 : 0x80156538);
        f = float(double(f) * f64(rdram, d));
    }
    if (bonus(rdram)) f = float(double(f) * f64(rdram, 0x80156550));
    f = f * f32(rdram, 0x801532D4 + 4 * uint32_t(s8(rdram, kB37)));
    if (chance(rdram, ctx, skill_chance(rdram, f))) press(rdram, 0xC030);
    if (self_code(rdram) != 6) go_to(rdram, 0);
}

// In state 76, holds a direction toward the opponent while its +0xA4 has
// the self sector's bit (with the counted second press where the match
// asks for it); a skill-scaled press in codes 7, 15, 21, 43 and 45.
GAME_FUNC(ovl_d, 80114758, 0x2EC) {
    Frame frame(ctx, 24);
    const uint32_t s = self(rdram);
    const bool state76 = s16(rdram, s + W::kState) == 76;
    const int32_t k = context_half(rdram, C::kSelfSector);
    switch (step_of(rdram)) {
    case 0:
        if (state76) {
            if (k == 1 || k == 3) {
                keep(rdram, self_z(rdram) > opponent_z(rdram) ? 0x800 : 0x400);
            } else if (k == 0 || k == 2) {
                keep(rdram, self_x(rdram) > opponent_x(rdram) ? 0x100 : 0x200);
            }
        }
        set_step(rdram, 1);
        return;
    case 1: break;
    default: return;
    }
    if (!is_one_of(self_code(rdram), {7, 15, 21, 43, 45})) {
        go_to(rdram, 0);
        return;
    }
    if (state76) {
        if (u32(rdram, opponent(rdram) + W::kWordA4) & sector_button(rdram, k)) hold(rdram, kept(rdram));
        const int8_t b = s8(rdram, 0x800A4048);
        if (rule(rdram, 0x10000) && u8(rdram, 0x800B5D15) != 0 && b >= 1 && b <= 3) {
            args(ctx, uint32_t(int32_t(b)));
            GAME_CALL(80114A44);
            return;
        }
    }
    const float f = skill_factor(rdram, ctx);
    const int32_t p = bonus(rdram) ? 1000 : skill_chance(rdram, f);
    if (chance(rdram, ctx, p)) press(rdram, rule(rdram, 0x10000) ? 0xC03F : 0xC030);
}

// A skill-scaled press, replaced by the four C buttons when the counted
// press n of the self record leaves room and a perceived distance allows
// it. v0 = 15.
GAME_FUNC(ovl_d, 80114A44, 0x1B0) {
    Frame frame(ctx, 24);
    const int32_t n = int32_t(arg_of(ctx, 0));
    const uint32_t s = self(rdram), o = opponent(rdram), c = current(rdram);
    const float f = skill_factor(rdram, ctx);
    const int32_t p = bonus(rdram) ? 1000 : skill_chance(rdram, f);
    if (chance(rdram, ctx, p)) press(rdram, 0xC020);
    const int32_t d = s32(rdram, s + W::kCounter) - n - 1;
    const int32_t t = d > 0 ? d : 0;
    int32_t q = 0;
    if ((u32(rdram, s + W::kWordA4) & 0xF00) && d > 0) {
        if (rule(rdram, 0x08)) {
            q = 1000;
        } else {
            const int32_t a = s8(rdram, parameters(rdram) + 0x16);
            const int32_t b = s8(rdram, u32(rdram, o + W::kParamRow) + 0x16);
            const uint32_t row = 0x801532F4 + 8 * uint32_t(3 * a + b);
            const float v = float(t + s32(rdram, row));
            const uint32_t entry = u32(rdram, o + W::kEntry);
            for (uint32_t j = 0; j < 5; ++j) {
                if (s8(rdram, entry + 0x12 + j) > 0 && v > f32(rdram, c + C::kSelfFactors + 4 * j)) {
                    q = s32(rdram, row + 4);
                    break;
                }
            }
        }
    }
    if (chance(rdram, ctx, q)) press(rdram, 0x000F);
    ctx->r2 = 15;
}

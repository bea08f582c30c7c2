// The closing chooser that ends the first action routine (near or far by
// the perceived distance, then by the opponent's situation; a closing list
// when nothing more specific applies) and its close-range choice, a chance
// from the skill scaled through a chain of factors, with the meter test.
#include "game_code/ovl_d_frames.hpp"
#include "planner_access.hpp"

using namespace game_code::planner;
namespace closing_frame = game_code::ovl_d_frames::closing_chooser;
namespace range_frame = game_code::ovl_d_frames::close_range;

GAME_DECL(800FE418);
GAME_DECL(800FE798);
GAME_DECL(80105B5C);
GAME_DECL(80105DD0);
GAME_DECL(8010619C);
GAME_DECL(80106284);
GAME_DECL(8010638C);
GAME_DECL(801077C4);
GAME_DECL(801079EC);
GAME_DECL(80109084);
GAME_DECL(8010DC20);
GAME_DECL_IN(800FDC40, ovl_d);
GAME_DECL_IN(800FE188, ovl_d);
GAME_DECL_IN(800FE424, ovl_d);
GAME_DECL_IN(800FE490, ovl_d);

namespace {

// Overlay data of the closing chooser.
constexpr uint32_t kNearLimit = 0x801550A8;                     // double
constexpr uint32_t kNearScale[2] = {0x80155110, 0x80155118};    // doubles: plain, opponent flags 0x44
constexpr uint32_t kFarScale[2] = {0x80155180, 0x80155188};
constexpr uint32_t kClosingChances = 0x8015270C;                // s16 by b37
constexpr uint32_t kFailedList = 0x801526AC;
constexpr uint32_t kPlainList = 0x801526D0;
constexpr uint32_t kRuleList = 0x801526E8;
constexpr uint32_t kMeterList = 0x80152700;

// Overlay data of the close-range choice.
constexpr uint32_t kFactors[2] = {0x80152764, 0x80152778};      // f32 by b37: rule bit 16 clear, set
constexpr uint32_t kSecondChances[2] = {0x8015274C, 0x80152758};// s16 by b34
constexpr uint32_t kSkillScale = 0x80155198;
constexpr uint32_t kMeterTwoScale = 0x801551A0;
constexpr uint32_t kMeterOneScale = 0x801551A8;
constexpr uint32_t kPairedScale = 0x801551B0;
constexpr uint32_t kFlagScale[2] = {0x801551B8, 0x801551C0};    // b38 = 2, 3
constexpr uint32_t kTurnedScale = 0x801551C8;
constexpr uint32_t kMeterScale = 0x801551D0;
constexpr uint32_t kTablesPage = 0x80150000;

int32_t skill_of(const uint8_t* rdram) { return s32(rdram, current(rdram) + C::kSkill); }
bool skill(uint8_t* rdram, zarnet_context* ctx) { return chance(rdram, ctx, skill_of(rdram)); }
bool rule_16(const uint8_t* rdram) { return rule(rdram, 0x10000); }

void pick_list(uint8_t* rdram, zarnet_context* ctx, uint32_t list) {
    args(ctx, list);
    GAME_CALL(8010D4B8);
}

// The return through the chooser's frame.
void leave_closing(uint8_t* rdram, zarnet_context* ctx) {
    ctx->r31 = S32(u32(rdram, sp(ctx) + closing_frame::kRa));
    pop_frame(ctx, closing_frame::kSize);
}

// The closing list by the self record's meter flags in v0.
void closing_list(uint8_t* rdram, zarnet_context* ctx, uint32_t v0) {
    pick_list(rdram, ctx, (v0 & 0x06) ? kMeterList : rule_16(rdram) ? kRuleList : kPlainList);
}

// Three chances to approach, else the closing list.
void closing_choice(uint8_t* rdram, zarnet_context* ctx) {
    if (skill(rdram, ctx) && chance(rdram, ctx, s16(rdram, kClosingChances + 2 * uint32_t(u8(rdram, kB37)))) &&
        chance(rdram, ctx, 100)) {
        args(ctx, 1);
        GAME_CALL(800FE854);
        return;
    }
    ctx->r2 = S32(uint32_t(u8(rdram, self(rdram) + W::kMeterFlags)));
    closing_list(rdram, ctx, U32(ctx->r2));
}

// The quick-reaction condition.
bool quick(const uint8_t* rdram) {
    if (!(u8(rdram, self(rdram) + W::kObject) & 0x01)) return false;
    const uint8_t b38 = u8(rdram, kB38);
    return b38 == 3 || (b38 == 2 && (selection(rdram) & 0x0400));
}

// The chance of the situation choosers of codes 8 and 11.
int32_t chooser_chance(const uint8_t* rdram, int32_t code, const uint32_t (&scale)[2]) {
    const int32_t skill_value = skill_of(rdram);
    if (code != 11) return skill_value;
    const bool flagged = (u32(rdram, opponent(rdram) + W::kFlags50) & 0x44) != 0;
    return zarnet_arith::trunc_w_d(double(skill_value) * f64(rdram, scale[flagged ? 1 : 0]));
}

// The situation chooser of codes 8 (80105DD0) and 11 (80105B5C) when its
// chance passes; false when it failed.
bool code_chooser(uint8_t* rdram, zarnet_context* ctx, int32_t code, const uint32_t (&scale)[2]) {
    if (!chance(rdram, ctx, chooser_chance(rdram, code, scale))) return false;
    if (code == 11) {
        GAME_CALL(80105B5C);
    } else {
        GAME_CALL(80105DD0);
    }
    return true;
}

// The two short-range choosers and the reach chooser, by the opponent's
// code; false for other codes.
bool range_chooser(uint8_t* rdram, zarnet_context* ctx, int32_t code) {
    switch (code) {
    case 17: GAME_CALL(8010619C); return true;
    case 18: GAME_CALL(80106284); return true;
    case 25: GAME_CALL(8010638C); return true;
    default: return false;
    }
}

void near(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t c = current(rdram), s = self(rdram), o = opponent(rdram);
    const int32_t code = opponent_code(rdram);
    const bool o_marked = (u16(rdram, o + W::kFlagsA) & 0x01) != 0;
    if (quick(rdram)) {
        if (o_marked) return switch_to(rdram, ctx, 35);
        if (!skill(rdram, ctx)) return switch_to(rdram, ctx, skill(rdram, ctx) ? 51 : 35);
        if (code == 15) {
            return switch_to(rdram, ctx, f32(rdram, c + C::kDistance) > f32(rdram, c + C::kReach) ? 58 : 25);
        }
        return switch_to(rdram, ctx, chance(rdram, ctx, 700) ? 12 : 6);
    }
    switch (code) {
    case 2: return;
    case 8:
    case 11:
        if (code_chooser(rdram, ctx, code, kNearScale)) return;
        if (skill(rdram, ctx)) return pick_list(rdram, ctx, kFailedList);
        return switch_to(rdram, ctx, 51);
    case 15: GAME_CALL(801079EC); return;
    case 16:
    case 19:
    case 20:
    case 23:
    case 24: GAME_CALL(80109084); return;
    default:
        if (range_chooser(rdram, ctx, code)) return;
        break;
    }
    if ((u32(rdram, parameters(rdram) + Param::kOptions) & 0x04) && (selection(rdram) & 0x0001) &&
        (u8(rdram, s + W::kMeterFlags) & 0x02)) {
        return switch_to(rdram, ctx, 60);
    }
    if (selection(rdram) & 0x0002) return pick_list(rdram, ctx, kRuleList);
    if (!o_marked) {
        GAME_CALL(800FE418);
        return;
    }
    switch_to(rdram, ctx, rule_16(rdram) ? 55 : 35);
}

void far(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t s = self(rdram), o = opponent(rdram);
    const int32_t code = opponent_code(rdram);
    if (u16(rdram, o + W::kFlagsA) & 0x01) {
        if (skill(rdram, ctx)) return switch_to(rdram, ctx, rule_16(rdram) ? 55 : 58);
        return switch_to(rdram, ctx, 35);
    }
    if (quick(rdram)) {
        if (code == 15) return switch_to(rdram, ctx, 58);
        if (skill(rdram, ctx)) return switch_to(rdram, ctx, 13);
        return pick_list(rdram, ctx, kPlainList);
    }
    if (!skill(rdram, ctx)) return closing_choice(rdram, ctx);
    switch (code) {
    case 2: return;
    case 8:
    case 11:
        if (code_chooser(rdram, ctx, code, kFarScale)) return;
        break;
    case 15:
    case 16:
    case 20:
        if (u8(rdram, s + W::kMeterFlags) & 0x02) return switch_to(rdram, ctx, 60);
        if (u16(rdram, s + W::kFlagsA) & 0x08) {
            GAME_CALL(801077C4);
            if (U32(ctx->r2) != 0) return;
        }
        switch_to(rdram, ctx, 58);
        return closing_choice(rdram, ctx);
    case 19:
    case 23:
    case 24:
        range_chooser(rdram, ctx, 17);
        return;
    default:
        if (range_chooser(rdram, ctx, code)) return;
        break;
    }
    if (selection(rdram) & 0x0002) return pick_list(rdram, ctx, kRuleList);
    if (!(u32(rdram, parameters(rdram) + Param::kOptions) & 0x04)) return closing_choice(rdram, ctx);
    if ((selection(rdram) & 0x0001) && (u8(rdram, s + W::kMeterFlags) & 0x02)) {
        switch_to(rdram, ctx, 60);
        return closing_choice(rdram, ctx);
    }
    if (chance(rdram, ctx, 450)) return switch_to(rdram, ctx, 7);
    closing_choice(rdram, ctx);
}

// ---- the close-range choice ---------------------------------------------------------------

int32_t scaled(const uint8_t* rdram, int32_t p, uint32_t factor) {
    return zarnet_arith::trunc_w_d(double(p) * f64(rdram, factor));
}

// The choice from the first double scaling on (f0 = the single product of
// the table factor and the skill), returning through the frame.
void close_range_from_scaling(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t c = current(rdram), s = self(rdram), o = opponent(rdram);
    int32_t p = zarnet_arith::trunc_w_d(double(ctx->f0.fl) * f64(rdram, kSkillScale));
    const uint8_t meter = u8(rdram, s + W::kMeterFlags);
    if (meter & 0x04) p = scaled(rdram, p, kMeterTwoScale);
    if (meter & 0x02) p = scaled(rdram, p, kMeterOneScale);
    const uint16_t h = selection(rdram);
    if ((h & 0x0002) && (u8(rdram, c + C::kFlags) & 0x40)) p = scaled(rdram, p, kPairedScale);
    if (u16(rdram, s + W::kFlagsA) & 0x20) {
        const uint8_t b38 = u8(rdram, kB38);
        if (b38 == 2) p = scaled(rdram, p, kFlagScale[0]);
        if (b38 == 3) p = scaled(rdram, p, kFlagScale[1]);
    }
    args(ctx, s, o);
    GAME_CALL(8010DC20);
    if (U32(ctx->r2) == 0) p = scaled(rdram, p, kTurnedScale);
    int32_t q = s16(rdram, kSecondChances[rule_16(rdram) ? 1 : 0] + 2 * uint32_t(u8(rdram, kB34)));
    if (h & 0x0002) q += 50;
    if (u8(rdram, o + W::kFlags72) & 0x03) p = 100, q = 1000;
    const auto meter_test = [&] {
        GAME_CALL(800FE798);
        return U32(ctx->r2) == 1;
    };
    if ((u32(rdram, c + C::kFlags) & 0x40000002u) == 0x40000002u) {
        if (chance(rdram, ctx, p)) {
            if (!chance(rdram, ctx, q)) {
                switch_to(rdram, ctx, 1);
            } else {
                switch_to(rdram, ctx, meter_test() ? 6 : 12);
            }
        }
    } else if (chance(rdram, ctx, p)) {
        if (chance(rdram, ctx, q)) {
            switch_to(rdram, ctx, meter_test() ? 6 : 12);
        } else {
            switch_to(rdram, ctx, meter_test() ? 1 : 2);
        }
    } else if (meter & 0x06) {
        switch_to(rdram, ctx, chance(rdram, ctx, p) ? 58 : 49);
    } else {
        switch_to(rdram, ctx, chance(rdram, ctx, skill_of(rdram)) ? 51 : 35);
    }
    close_saved_frame(rdram, ctx, range_frame::kSize, range_frame::kS0, range_frame::kSaved, range_frame::kRa);
}

// From the table choice on (v0 = the match option word).
void close_range_from_table(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t table = kFactors[(U32(ctx->r2) & 0x10000) ? 1 : 0];
    const float factor = f32(rdram, table + 4 * uint32_t(u8(rdram, kB37)));
    ctx->f0.fl = factor * float(skill_of(rdram));
    ctx->r1 = S32(kTablesPage);
    close_range_from_scaling(rdram, ctx);
}

} // namespace

// The closing chooser: near or far by the perceived distance against one
// limit (equal counts as far), then by the opponent's situation code; it
// ends with a state, a list or one of the situation choosers.
GAME_FUNC(ovl_d, 800FDB50, 0x68C) {
    push_frame(ctx, closing_frame::kSize);
    put32(rdram, sp(ctx) + closing_frame::kRa, U32(ctx->r31));
    if (f64(rdram, kNearLimit) > double(f32(rdram, current(rdram) + C::kPerceivedDistance))) {
        near(rdram, ctx);
    } else {
        far(rdram, ctx);
    }
    leave_closing(rdram, ctx);
}

// The chooser's switch to state 12, on its frame.
GAME_FUNC_IN(ovl_d, 800FDC40, 0x59C) {
    switch_to(rdram, ctx, 12);
    leave_closing(rdram, ctx);
}

// The chooser's closing list (v0 = the self record's meter flags), on its
// frame.
GAME_FUNC_IN(ovl_d, 800FE188, 0x54) {
    closing_list(rdram, ctx, U32(ctx->r2));
    leave_closing(rdram, ctx);
}

// The close-range choice: a chance p from the skill through the factor
// chain and a chance q by b34 choose among states 1, 2, 6, 12, 35, 49, 51
// and 58; the opponent paired fixes them at 100 and 1000.
GAME_FUNC(ovl_d, 800FE418, 0x380) {
    open_saved_frame(rdram, ctx, range_frame::kSize, range_frame::kS0, range_frame::kSaved, range_frame::kRa);
    ctx->r2 = S32(u32(rdram, kRuleWord));
    close_range_from_table(rdram, ctx);
}

GAME_FUNC_IN(ovl_d, 800FE424, 0x374) { close_range_from_table(rdram, ctx); }

GAME_FUNC_IN(ovl_d, 800FE490, 0x308) { close_range_from_scaling(rdram, ctx); }

// v0 = 1 when a chance from the perceived opponent value passes: the value
// held to 100-250 (50-125 with the rule bit 16), scaled to per mille.
GAME_FUNC(ovl_d, 800FE798, 0xBC) {
    Frame frame(ctx, 24);
    int32_t e = s16(rdram, current(rdram) + C::kOpponentValue);
    const bool low = rule_16(rdram);
    const int32_t top = low ? 125 : 250, bottom = low ? 50 : 100;
    e = e >= top ? top : e <= bottom ? bottom : e;
    const float part = float(e) * 0.004f;
    const float v = float(f64(rdram, kMeterScale) * double(part)) * 10.0f;
    ctx->r2 = chance(rdram, ctx, zarnet_arith::trunc_w_s(v)) ? 1 : 0;
}

// Choosers that close the first action routine: two short-range ones and a
// reach one by the perceived distance, and the situation chooser of the
// planner's own wrestler (the reaction test, chances of states 59/126 and
// 65, the entry-number branch, state 104 by the kinds, then the branch
// picker).
#include "planner_access.hpp"

using namespace game_code::planner;

GAME_DECL(80107CC4);
GAME_DECL(80107D70);
GAME_DECL(80108118);
GAME_DECL(80108478);

namespace {

int32_t by_byte(const uint8_t* rdram, uint32_t table, uint32_t byte) {
    return s16(rdram, table + 2 * uint32_t(u8(rdram, byte)));
}

double perceived(const uint8_t* rdram) { return double(f32(rdram, current(rdram) + C::kPerceivedDistance)); }

void pick_list(uint8_t* rdram, zarnet_context* ctx, uint32_t list) {
    args(ctx, list);
    GAME_CALL(8010D4B8);
}

void approach(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, 1);
    GAME_CALL(800FE854);
}

bool skill(uint8_t* rdram, zarnet_context* ctx) {
    return chance(rdram, ctx, s32(rdram, current(rdram) + C::kSkill));
}

bool meter_1(const uint8_t* rdram) { return (u8(rdram, self(rdram) + W::kMeterFlags) & 0x02) != 0; }

// The far part both short-range choosers share: beyond the far limit the
// skill chance runs the approach choice, else state 58.
bool far_part(uint8_t* rdram, zarnet_context* ctx, const Tables::RangeChooser& t) {
    if (!(perceived(rdram) > f64(rdram, t.far))) return false;
    if (skill(rdram, ctx)) {
        approach(rdram, ctx);
    } else {
        switch_to(rdram, ctx, 58);
    }
    return true;
}

void pick_by_b34(uint8_t* rdram, zarnet_context* ctx, const Tables::RangeChooser& t) {
    const bool first = chance(rdram, ctx, 10 * by_byte(rdram, t.chances, kB34));
    pick_list(rdram, ctx, first ? t.first : t.second);
}

} // namespace

// Short-range chooser: state 60 with meter bit 1, the far part, then a
// list below the near limit or state 58.
GAME_FUNC(ovl_d, 8010619C, 0xE8) {
    Frame frame(ctx, 24);
    const Tables::RangeChooser& t = Tables::kRangeChoosers[0];
    if (meter_1(rdram)) return switch_to(rdram, ctx, 60);
    if (far_part(rdram, ctx, t)) return;
    if (f64(rdram, t.near) > perceived(rdram)) return pick_by_b34(rdram, ctx, t);
    switch_to(rdram, ctx, 58);
}

// Short-range chooser gated by the skill chance (state 58 when it fails):
// the far part, state 58 beyond the near limit, else a list.
GAME_FUNC(ovl_d, 80106284, 0x108) {
    Frame frame(ctx, 24);
    const Tables::RangeChooser& t = Tables::kRangeChoosers[1];
    if (meter_1(rdram)) return switch_to(rdram, ctx, 60);
    if (!skill(rdram, ctx)) return switch_to(rdram, ctx, 58);
    if (far_part(rdram, ctx, t)) return;
    if (perceived(rdram) > f64(rdram, t.near)) return switch_to(rdram, ctx, 58);
    pick_by_b34(rdram, ctx, t);
}

// Reach chooser: a list by the rule bit 16, then, after the skill chance,
// lists or state 55 by the reach limit and the parameter option bit 2. A
// failed skill chance leaves the state as it is.
GAME_FUNC(ovl_d, 8010638C, 0x124) {
    Frame frame(ctx, 24);
    if (meter_1(rdram)) return switch_to(rdram, ctx, 60);
    if (rule(rdram, 0x10000) && skill(rdram, ctx)) return pick_list(rdram, ctx, Tables::kReachLists[0]);
    if (!skill(rdram, ctx)) return;
    const bool bit_2 = (u32(rdram, parameters(rdram) + Param::kOptions) & 0x04) != 0;
    if (perceived(rdram) > f64(rdram, Tables::kReachLimit)) {
        return pick_list(rdram, ctx, bit_2 ? Tables::kReachLists[1] : Tables::kReachLists[2]);
    }
    if (bit_2) return switch_to(rdram, ctx, 55);
    pick_list(rdram, ctx, Tables::kReachLists[3]);
}

GAME_FUNC(ovl_d, 801079EC, 0x2D8) {
    Frame frame(ctx, 24);
    const uint32_t c = current(rdram), s = self(rdram), o = opponent(rdram);
    const int32_t i = index_of(rdram, s);
    if (u16(rdram, s + W::kFlagsD) & 0x04) {
        args(ctx, s);
        GAME_CALL(80108478);
        if (U32(ctx->r2) == 1) return;
    }
    const bool entry_flag = u8(rdram, kEntryFlags + uint32_t(i)) != 0;
    const bool meter_2 = (u8(rdram, s + W::kMeterFlags) & 0x04) != 0;
    const int32_t opponent_state = s16(rdram, o + W::kState);
    if (!meter_2 && (s16(rdram, c + C::kOpponentExtra) > 60 || opponent_state == 49)) {
        int32_t v = by_byte(rdram, Tables::kChanceOf59, kB39);
        if (entry_flag) v = int16_t(v / 2);
        if (chance(rdram, ctx, v)) {
            const bool rise = option(rdram, 0x100) && (u16(rdram, c + C::kSelection) & 0x0001) && chance(rdram, ctx, 50);
            switch_to(rdram, ctx, rise ? 126 : 59);
            return;
        }
    }
    if (opponent_state == 49 && !meter_2 && chance(rdram, ctx, by_byte(rdram, Tables::kChanceOf65, kB37))) {
        switch_to(rdram, ctx, 65);
        return;
    }
    const uint16_t selection = u16(rdram, c + C::kSelection);
    if ((selection & 0x0001) && entry_flag) {
        GAME_CALL(80107D70);
        if (U32(ctx->r2) != 0) return;
    }
    const int32_t e = s32(rdram, kEntryNumbers + 4 * uint32_t(i));
    if ((selection & 0x8401) && meter_2 && !(u8(rdram, s + W::kRecoveryFlags) & 0x04) &&
        (u16(rdram, parameters(rdram) + Param::kExtraBits) & 0x0C) && e != 71 && e != 82 &&
        s16(rdram, c + C::kSelfValue) <= 29 && s16(rdram, c + C::kOpponentValue) < 30) {
        GAME_CALL(80107CC4);
        if (chance(rdram, ctx, int32_t(U32(ctx->r2)))) {
            switch_to(rdram, ctx, 104);
            return;
        }
    }
    if (u8(rdram, s + W::kMeterFlags) & 0x02) {
        switch_to(rdram, ctx, 60);
        return;
    }
    GAME_CALL(80108118);
}

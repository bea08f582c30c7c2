// Choosers of the first action routine and its closing chooser: the two
// situation choosers for an opponent that targets the self wrestler (codes
// 11 and 8), the entry-property chooser by the property bits and the
// distance, and the far-range decision before the entry check.
#include "planner_access.hpp"

using namespace game_code::planner;

GAME_DECL(801077C4);

namespace {

// Overlay data of the situation choosers.
constexpr uint32_t kChanceFactors = 0x80152A98; // s16 by b36
constexpr uint32_t kSkillFactors = 0x80152A84;  // f32 by b37
constexpr uint32_t kOpenChances = 0x80152AEC;   // s16 by b35: chances of state 57
constexpr uint32_t kPlainChances = 0x80152AF4;
constexpr uint32_t kGuardFactors = 0x80152AD8;  // f32 by b37
namespace Eleven {
constexpr uint32_t kClose = 0x80155728, kFar = 0x80155730, kMiddle = 0x80155738, kSkill = 0x80155740;
constexpr uint32_t kApproachList = 0x801529D0, kMiddlePlain = 0x801529F0, kMiddleList = 0x80152A1C;
constexpr uint32_t kNearPlain = 0x80152A48, kNearList = 0x80152A5C, kGapList = 0x80152A70;
} // namespace Eleven
namespace Eight {
constexpr uint32_t kHigh = 0x80155748, kLow = 0x80155750, kFar = 0x80155758, kSkill = 0x80155760;
constexpr uint32_t kTurned = 0x80155768;
constexpr uint32_t kPlainList = 0x80152AA0, kChanceList = 0x80152AB8;
} // namespace Eight

// Overlay data of the entry-property chooser.
namespace Property {
constexpr uint32_t kChanceOf49 = 0x80152BEC;  // s16 by b37
constexpr uint32_t kChanceOf59 = 0x80152C04;  // s16 by b39
constexpr uint32_t kExtraLimits = 0x80152BE0; // s16 by b37
constexpr uint32_t kChanceOf12 = 0x80152BF8;  // s16 by b34
constexpr uint32_t kListNear = 0x80152B8C, kListParam = 0x80152B98, kListLow = 0x80152BB0;
constexpr uint32_t kListFar = 0x80152BBC, kListFarPlain = 0x80152BC8;
constexpr uint32_t kDoubles = 0x80155798; // ten limits, 8 bytes apart
} // namespace Property

// Overlay data of the far-range decision.
namespace Far {
constexpr uint32_t kChanceOf59 = 0x80152C38; // s16 by b39
constexpr uint32_t kChanceOf50 = 0x80152C30; // s16 by the block byte +0x15 / 3
constexpr uint32_t kList = 0x80152C1C;
constexpr uint32_t kBeyond = 0x80155800, kFar = 0x80155808, kFarther = 0x80155810;
constexpr uint32_t kMatchWord = 0x80175AAC;
constexpr uint32_t kBlockByte = 0x15; // s8 of the parameter block
} // namespace Far

// The parameter block's word at +0x38 (its extra-bit halfword is the high half).
constexpr uint32_t kParamWord38 = 0x38;

int32_t table16(const uint8_t* rdram, uint32_t table, uint32_t byte) {
    return s16(rdram, table + 2 * uint32_t(u8(rdram, byte)));
}
float table_float(const uint8_t* rdram, uint32_t table, uint32_t byte) {
    return f32(rdram, table + 4 * uint32_t(u8(rdram, byte)));
}

int32_t skill_of(const uint8_t* rdram) { return s32(rdram, current(rdram) + C::kSkill); }
bool skill(uint8_t* rdram, zarnet_context* ctx) { return chance(rdram, ctx, skill_of(rdram)); }
double perceived(const uint8_t* rdram) { return double(f32(rdram, current(rdram) + C::kPerceivedDistance)); }
double distance(const uint8_t* rdram) { return double(f32(rdram, current(rdram) + C::kDistance)); }
int32_t context16(const uint8_t* rdram, uint32_t field) { return s16(rdram, current(rdram) + field); }

void pick_list(uint8_t* rdram, zarnet_context* ctx, uint32_t list) {
    args(ctx, list);
    GAME_CALL(8010D4B8);
}
void approach(uint8_t* rdram, zarnet_context* ctx, int32_t mode) {
    args(ctx, uint32_t(mode));
    GAME_CALL(800FE854);
}

bool targets_self(const uint8_t* rdram) {
    return index_of(rdram, self(rdram)) == s32(rdram, opponent(rdram) + W::kOpponent);
}

bool param_bit_2(const uint8_t* rdram) { return (u32(rdram, parameters(rdram) + Param::kOptions) & 0x04) != 0; }

// A higher level facing a guarding opponent that is well ahead of it.
bool guard_gap(const uint8_t* rdram) {
    const int32_t level = s32(rdram, current(rdram) + C::kLevel);
    return (level == 5 || level == 6) && (u8(rdram, opponent(rdram) + W::kControl) & 0x04) &&
           context16(rdram, C::kOpponentValue) - context16(rdram, C::kSelfValue) >= 41;
}

// (skill + perceived self meter) scaled by the double, then by the float.
int32_t skill_value(const uint8_t* rdram, uint32_t scale, uint32_t factors) {
    const int32_t sum = skill_of(rdram) + context16(rdram, C::kSelfMeter);
    return zarnet_arith::trunc_w_d(double(sum) * f64(rdram, scale) * double(table_float(rdram, factors, kB37)));
}

double property_limit(const uint8_t* rdram, int k) { return f64(rdram, Property::kDoubles + 8 * uint32_t(k)); }

// The entry-property steps under the entry-number flag; true when it chose.
bool by_properties(uint8_t* rdram, zarnet_context* ctx, uint16_t fl, double d) {
    const uint32_t s = self(rdram), o = opponent(rdram);
    const bool meter_2 = (u8(rdram, s + W::kMeterFlags) & 0x04) != 0;
    if (fl & 0x2000) {
        if ((u8(rdram, o + W::kByte6D) & 0x08) || !(!(fl & 0x08) || meter_2)) return false;
        if (fl & 0x0400) {
            switch_to(rdram, ctx, 61);
            return true;
        }
        if (!(fl & 0x0100)) return false;
        int32_t next;
        if (d > property_limit(rdram, 0)) {
            next = 50;
        } else if (d > property_limit(rdram, 1)) {
            next = 58;
        } else if (((fl >> 4) & 1) != (u16(rdram, o + W::kFlagsC) & 1)) {
            next = 105;
        } else {
            next = (fl & 0x4000) ? 2 : 1;
        }
        switch_to(rdram, ctx, next);
        return true;
    }
    if ((fl & 0x08) && !meter_2) return false;
    switch_to(rdram, ctx, d > property_limit(rdram, 2) ? 50 : d > property_limit(rdram, 3) ? 58 : 23);
    return true;
}

} // namespace

// The chooser for an opponent in situation 11 that targets the self
// wrestler: states 52/24 for a flagged opponent close by, else lists by the
// perceived distance with chances from the parameter tables.
GAME_FUNC(ovl_d, 80105B5C, 0x274) {
    Frame frame(ctx, 32);
    const uint32_t o = opponent(rdram);
    const int32_t factor = table16(rdram, kChanceFactors, kB36);
    int32_t v = zarnet_arith::trunc_w_s(float(factor) * table_float(rdram, kSkillFactors, kB37));
    if (!targets_self(rdram)) return;
    const double d = perceived(rdram);
    if ((u32(rdram, o + W::kFlags50) & 0x40) && skill(rdram, ctx) && d < f64(rdram, Eleven::kClose)) {
        return switch_to(rdram, ctx, chance(rdram, ctx, v) ? 52 : 24);
    }
    if (d > f64(rdram, Eleven::kFar)) {
        if (chance(rdram, ctx, 300)) return approach(rdram, ctx, 2);
        return pick_list(rdram, ctx, Eleven::kApproachList);
    }
    if (d > f64(rdram, Eleven::kMiddle)) {
        return pick_list(rdram, ctx, chance(rdram, ctx, v) ? Eleven::kMiddleList : Eleven::kMiddlePlain);
    }
    v = skill_value(rdram, Eleven::kSkill, kSkillFactors);
    if (guard_gap(rdram)) return pick_list(rdram, ctx, Eleven::kGapList);
    pick_list(rdram, ctx, chance(rdram, ctx, v * factor) ? Eleven::kNearList : Eleven::kNearPlain);
}

// The chooser for an opponent in situation 8 that targets the self
// wrestler: states 57/56 by the open chances, lists far off, state 35 for a
// large value lead.
GAME_FUNC(ovl_d, 80105DD0, 0x3CC) {
    Frame frame(ctx, 32);
    const uint32_t o = opponent(rdram);
    if (!targets_self(rdram)) return;
    const int16_t o_state = s16(rdram, o + W::kState);
    const int32_t open = table16(rdram, kOpenChances, kB35);
    if (o_state == 7) {
        const double scale = f64(rdram, context16(rdram, C::kOpponentValue) < 100 ? Eight::kLow : Eight::kHigh);
        return switch_to(rdram, ctx, chance(rdram, ctx, zarnet_arith::trunc_w_d(scale * double(open))) ? 57 : 56);
    }
    if (perceived(rdram) > f64(rdram, Eight::kFar)) {
        const uint32_t t = param_bit_2(rdram) ? kOpenChances : kPlainChances;
        const float product = float(table16(rdram, t, kB35)) * table_float(rdram, kGuardFactors, kB37);
        const int32_t a = zarnet_arith::trunc_w_s(product);
        if (chance(rdram, ctx, a)) return pick_list(rdram, ctx, Eight::kChanceList);
        if (chance(rdram, ctx, 200)) return approach(rdram, ctx, 2);
        return pick_list(rdram, ctx, Eight::kPlainList);
    }
    if (s32(rdram, current(rdram) + C::kLevel) != 6 &&
        context16(rdram, C::kSelfValue) - context16(rdram, C::kOpponentValue) >= 101 && chance(rdram, ctx, 600)) {
        return switch_to(rdram, ctx, 35);
    }
    int32_t a = skill_value(rdram, Eight::kSkill, kGuardFactors);
    if (o_state == 35 || o_state == 38) a = zarnet_arith::trunc_w_d(f64(rdram, Eight::kSkill) * double(a));
    if (o_state == 39) a = zarnet_arith::trunc_w_d(f64(rdram, Eight::kTurned) * double(a));
    if (guard_gap(rdram)) a = 1000;
    if (!chance(rdram, ctx, a)) return;
    const bool open_table = param_bit_2(rdram) || (u8(rdram, o + W::kObject) & 0x01);
    const int32_t open_chance = table16(rdram, open_table ? kOpenChances : kPlainChances, kB35);
    switch_to(rdram, ctx, chance(rdram, ctx, open_chance) ? 57 : 56);
}

// The entry-property chooser: with the entry-number flag the property bits
// and the distance choose first; then the quick reaction, situation 31 and
// the meter flags pick states or lists.
GAME_FUNC(ovl_d, 801064B0, 0x554) {
    Frame frame(ctx, 24);
    const uint32_t c = current(rdram), s = self(rdram), o = opponent(rdram);
    const double d = distance(rdram);
    const uint8_t meter = u8(rdram, s + W::kMeterFlags);
    if (opponent_code(rdram) == 21 && (meter & 0x02)) return switch_to(rdram, ctx, 60);
    if (u8(rdram, kEntryFlags + uint32_t(index_of(rdram, s))) != 0 &&
        by_properties(rdram, ctx, u16(rdram, c + C::kProperties), d)) {
        return;
    }
    if ((u8(rdram, s + W::kObject) & 0x01) && u8(rdram, kB38) == 3) {
        if (d > property_limit(rdram, 4)) {
            if (skill(rdram, ctx)) return pick_list(rdram, ctx, Property::kListFar);
            return switch_to(rdram, ctx, 49);
        }
        if (d < property_limit(rdram, 5)) return pick_list(rdram, ctx, Property::kListNear);
        return switch_to(rdram, ctx, 49);
    }
    if (opponent_code(rdram) == 31) {
        if (chance(rdram, ctx, table16(rdram, Property::kChanceOf49, kB37))) return switch_to(rdram, ctx, 49);
        return pick_list(rdram, ctx, Property::kListFar);
    }
    const bool o_bit = (u8(rdram, o + W::kByte6D) & 0x08) != 0;
    if (!(meter & 0x04) || o_bit) {
        const int32_t extra = context16(rdram, C::kOpponentExtra);
        if (extra >= 91 && context16(rdram, C::kOpponentValue) < 40 &&
            chance(rdram, ctx, table16(rdram, Property::kChanceOf59, kB39))) {
            return switch_to(rdram, ctx, 59);
        }
        if (d > property_limit(rdram, 8)) {
            return pick_list(rdram, ctx, skill(rdram, ctx) ? Property::kListFar : Property::kListFarPlain);
        }
        if (d > property_limit(rdram, 9)) return switch_to(rdram, ctx, 58);
        const int32_t limit = table16(rdram, Property::kExtraLimits, kB37);
        if (o_bit) {
            if (limit < extra) return switch_to(rdram, ctx, 12);
            return pick_list(rdram, ctx, Property::kListNear);
        }
        if (param_bit_2(rdram)) return pick_list(rdram, ctx, Property::kListParam);
        const bool pass = chance(rdram, ctx, table16(rdram, Property::kChanceOf12, kB34));
        if (limit >= extra) return pick_list(rdram, ctx, pass ? Property::kListNear : Property::kListLow);
        return switch_to(rdram, ctx, pass ? 12 : 2);
    }
    if (d > property_limit(rdram, 6)) return switch_to(rdram, ctx, 50);
    if (d > property_limit(rdram, 7)) return switch_to(rdram, ctx, 58);
    if ((u32(rdram, parameters(rdram) + kParamWord38) & 0x1800000) || !chance(rdram, ctx, 300)) {
        if (param_bit_2(rdram)) return pick_list(rdram, ctx, Property::kListParam);
        return switch_to(rdram, ctx, 2);
    }
    switch_to(rdram, ctx, 23);
}

// v0 = 0 only when the opponent is not beyond the first far limit; else it
// acts: state 60, 59, 50 or 58, the approach choice, the entry check, 51 or
// a list.
GAME_FUNC(ovl_d, 80106D68, 0x3E0) {
    Frame frame(ctx, 24);
    const uint32_t s = self(rdram), o = opponent(rdram);
    const double p = perceived(rdram);
    ctx->r2 = 0;
    if (!(p > f64(rdram, Far::kBeyond))) return;
    const auto acted = [&] { ctx->r2 = 1; };
    const uint16_t h = selection(rdram);
    const uint8_t meter = u8(rdram, s + W::kMeterFlags);
    const int32_t q = zarnet_arith::div_s32(int32_t(s8(rdram, parameters(rdram) + Far::kBlockByte)), 3);
    const int32_t t = s16(rdram, Far::kChanceOf50 + 2 * uint32_t(q));
    if (param_bit_2(rdram) && (h & 0x0001) && (meter & 0x02)) {
        switch_to(rdram, ctx, 60);
        return acted();
    }
    if (p > f64(rdram, Far::kFar) && chance(rdram, ctx, table16(rdram, Far::kChanceOf59, kB39))) {
        switch_to(rdram, ctx, 59);
        return acted();
    }
    const int32_t code = opponent_code(rdram);
    if (code == 15 || code == 16 || code == 20 || (meter & 0x06)) {
        switch_to(rdram, ctx, chance(rdram, ctx, t) ? 50 : 58);
        return acted();
    }
    const uint32_t partner_of_o = u32(rdram, kOpponentsPartner);
    if (s32(rdram, Far::kMatchWord) > 0 && option(rdram, 0x200) && !rule(rdram, 0x40) && (h & 0x0001) &&
        (u16(rdram, partner_of_o + W::kFlagsA) & 0x10) && (u8(rdram, s + W::kControl) & 0x08) &&
        (u8(rdram, o + W::kControl) & 0x08) &&
        s16(rdram, current(rdram) + C::kOpponentQuadrant) == (~int32_t(index_of(rdram, o)) & 2) &&
        skill(rdram, ctx) && chance(rdram, ctx, t + 450)) {
        if (chance(rdram, ctx, 750)) {
            approach(rdram, ctx, 1);
        } else {
            switch_to(rdram, ctx, 50);
        }
        return acted();
    }
    GAME_CALL(801077C4);
    if (U32(ctx->r2) != 0) return acted();
    if (u8(rdram, o + W::kMeterFlags) & 0x04) {
        switch_to(rdram, ctx, 51);
        return acted();
    }
    if (!rule(rdram, 0x10000) && p > f64(rdram, Far::kFarther) && (h & 0x0001) &&
        chance(rdram, ctx, zarnet_arith::div_s32(t, 5))) {
        switch_to(rdram, ctx, 50);
        return acted();
    }
    pick_list(rdram, ctx, Far::kList);
    acted();
}

// The situation chooser that closes the first action routine for the
// planner's own wrestler: the reaction test, chances of states 59/126 and
// 65, the entry-number branch, state 104 by the kinds, then the branch
// picker.
#include "planner_access.hpp"

using namespace game_code::planner;

GAME_DECL(80107CC4);
GAME_DECL(80107D70);
GAME_DECL(80108118);
GAME_DECL(80108478);

namespace {

int32_t by_byte(const uint8_t* rdram, uint32_t table, uint32_t byte) {
    // The byte is a column number into a table of signed 16-bit chances, so byte 3 reads offset 6.
    return s16(rdram, table + 2 * uint32_t(u8(rdram, byte)));
}

} // namespace

GAME_FUNC(ovl_d, 801079EC, 0x2D8) {
    Frame frame(ctx, 24);
    const uint32_t c = current(rdram), s = self(rdram), o = opponent(rdram);
    const int32_t i = index_of(rdram, s);
    if (u16(rdram, s + W::kFlagsD) & 0x04) {
        args(ctx, s);
        GAME_CALL(80108478);
        // A result of 1 means that the reaction test has settled the matter; with another result
        // the choice goes on.
        if (U32(ctx->r2) == 1) return;
    }
    const bool entry_flag = u8(rdram, kEntryFlags + uint32_t(i)) != 0;
    const bool meter_2 = (u8(rdram, s + W::kMeterFlags) & 0x04) != 0;
    const int32_t opponent_state = s16(rdram, o + W::kState);
    if (!meter_2 && (s16(rdram, c + C::kOpponentExtra) > 60 || opponent_state == 49)) {
        int32_t v = by_byte(rdram, Tables::kChanceOf59, kB39);
        if (entry_flag) v = int16_t(v / 2);
        if (chance(rdram, ctx, v)) {
            // The even chance is drawn only if the option and the selection bit both hold, so the
            // order of the terms matters.
            const bool rise = option(rdram, 0x100) && (u16(rdram, c + C::kSelection) & 0x0001) && chance(rdram, ctx, 50);
            switch_to(rdram, ctx, rise ? 126 : 59);
            return;
        }
    }
    // Also reached when the draw for 59 or 126 failed, so an opponent in state 49 gets a second
    // draw, now for 65.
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
    // Both values have to be below 30, and entries 71 and 82 are ruled out. The chance itself then
    // comes from 80107CC4.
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
    // The fallback, run only when none of the choices above has returned.
    GAME_CALL(80108118);
}

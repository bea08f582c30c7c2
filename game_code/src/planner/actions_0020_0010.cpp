// Action routine of selection bit 0x0020: states 6, 36, 42, 66 or 70 by
// the wrestlers' side numbers (+0x82), the perceived distance, a table
// chance and the self wrestler's planner-state history. Then the routine of
// bit 0x0010 with its own order of pre-checks, its ability step and
// closing scan; the partner branch it (and the 0x1000 routine) take with
// context mark 5; and the close-range choice for the opponent's situations
// 26 and 27 that most routines hand over to.
#include "planner_actions.hpp"

using namespace game_code::planner;

GAME_DECL(8010ABE4);

namespace {

constexpr uint32_t kSideChances = 0x80152924; // s16 by b38
constexpr uint32_t kNear = 0x801552E8;        // double

// Last resort of the near path: 66 at 150 per mille, otherwise the routine ends with no state
// chosen.
void tail_a(uint8_t* rdram, zarnet_context* ctx) {
    if (chance(rdram, ctx, 150)) switch_to(rdram, ctx, 66);
}
// A 42 or 43 in the history rules out 36 here and leaves only the draw in tail_a; without either
// of them 36 is certain.
void tail_b(uint8_t* rdram, zarnet_context* ctx) {
    if (in_history(rdram, 42, 43)) return tail_a(rdram, ctx);
    switch_to(rdram, ctx, 36);
}
// Reverses the order of tail_b: the draw for 66 comes first whatever the history holds, and a 42
// or 43 there then ends the routine with no switch.
void tail_c(uint8_t* rdram, zarnet_context* ctx) {
    if (chance(rdram, ctx, 150)) return switch_to(rdram, ctx, 66);
    if (in_history(rdram, 42, 43)) return;
    switch_to(rdram, ctx, 36);
}

} // namespace

// The sectors split the choice first, then the perceived distance. Each of the three resulting
// paths tries 42 through the same lambda at most once and differs in its fallback: 36 or nothing
// for different sectors, tail_c when far, tail_a or tail_b when near.
GAME_FUNC(ovl_d, 80100BD0, 0x540) {
    Frame frame(ctx, 24);
    const uint32_t s = self(rdram), o = opponent(rdram), c = current(rdram);
    const bool bit_3 = (u8(rdram, s + W::kControl) & 0x08) != 0;
    // This test stands before the shared pre-check, so with rule 0x400 and the control bit set the
    // pre-check does not run at all.
    if (rule(rdram, 0x400) && bit_3) return switch_to(rdram, ctx, 36);
    if (prechecked(rdram, ctx)) return;
    const int32_t p = by_byte(rdram, kSideChances, kB38);
    // The table chance is drawn before the history is looked at.
    const auto chance_without_36_37 = [&] {
        // Swapping the two operands would skip the draw whenever 36 or 37 is in the history.
        return chance(rdram, ctx, p) && !in_history(rdram, 36, 37);
    };
    if (s16(rdram, s + W::kSector) != s16(rdram, o + W::kSector)) {
        if (chance_without_36_37()) return switch_to(rdram, ctx, 42);
        if (bit_3) switch_to(rdram, ctx, 36);
        return;
    }
    // Written as a negated less-than, so a distance equal to the limit, or a NaN, takes the far
    // path.
    if (!(double(f32(rdram, c + C::kPerceivedDistance)) < f64(rdram, kNear))) {
        if (chance_without_36_37()) return switch_to(rdram, ctx, 42);
        return tail_c(rdram, ctx);
    }
    if (chance(rdram, ctx, 300)) return switch_to(rdram, ctx, 6);
    if ((u16(rdram, s + W::kFlagsA) & 0x10) && (u8(rdram, c + C::kFlags) & 0x20)) {
        GAME_CALL(8010ABE4);
        if (answered(ctx)) return switch_to(rdram, ctx, 70);
    }
    // Of 1000 entries to the near path that do not end in 70, about 300 took 6 above, 490 go to
    // tail_a from here, where some 74 end in 66, and 210 reach the table chance.
    if (!chance(rdram, ctx, 300)) return tail_a(rdram, ctx);
    // A failed draw and a 36 or 37 in the history both lead to tail_b, which can still choose 36;
    // the history test bars only 42.
    if (!chance_without_36_37()) return tail_b(rdram, ctx);
    switch_to(rdram, ctx, 42);
}

// ---- bit 0x0010, its partner branch and the close-range choice ----------------------

GAME_DECL(800F9D88);
GAME_DECL(800FF798);
GAME_DECL(801000FC);
GAME_DECL(801035DC);
GAME_DECL(80103B98);
GAME_DECL(80104148);
GAME_DECL(801042A4);
GAME_DECL(80104B3C);
GAME_DECL(801052C0);
GAME_DECL(80105338);
GAME_DECL(80106A04);
GAME_DECL(80106B9C);
GAME_DECL(8010ABE4);
GAME_DECL(80149450);

namespace {

constexpr uint32_t kChanceOf59 = 0x80152860;      // s16 by b39
constexpr uint32_t kListChance = 0x80152854;      // s16 by b37
constexpr uint32_t kBranch59 = 0x80152874;        // s16 by b39
constexpr uint32_t kChance7By36 = 0x8015287C;     // s16 by b36
constexpr uint32_t kChance7By35 = 0x80152884;     // s16 by b35
constexpr uint32_t kChance6 = 0x8015288C;         // s16 by b37
constexpr uint32_t kChance1 = 0x80152898;         // s16 by b34
constexpr uint32_t kClose59 = 0x80152C0C;         // s16 by b39
constexpr uint32_t kClose57 = 0x80152C14;         // s16 by b35
constexpr uint32_t kNearList = 0x80152820;
constexpr uint32_t kOtherList = 0x80152834;
constexpr uint32_t kBranchList = 0x80152868;
constexpr uint32_t kNoScan = 0x30; // parameter block word: bit 2

bool did(zarnet_context* ctx) { return answered(ctx); }
double perceived(const uint8_t* rdram) { return double(f32(rdram, current(rdram) + C::kPerceivedDistance)); }
bool flagged(const uint8_t* rdram) { return (u8(rdram, self(rdram) + W::kControl) & 0x08) != 0; }
// Only 2 and 3 pass; a higher value fails just as a lower one does.
bool late_b38(const uint8_t* rdram) { return s8(rdram, kB38) == 2 || s8(rdram, kB38) == 3; }
// Callers take true as the end of the routine and make no switch of their own after it.
bool position_75(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(80105338);
    return answered_one(ctx);
}

// The ability step on parameter value `bits` with try bit t and state bit
// u; true when it ended the routine.
bool ability_step(uint8_t* rdram, zarnet_context* ctx, uint32_t bits, uint32_t t, uint32_t u) {
    const bool try_bit = (bits & t) != 0, state_bit = (bits & u) != 0;
    // With both bits set, one even draw decides between 77 and the attempt through 80105338. If
    // that attempt fails, the step reports false and does not fall back on 77.
    if (try_bit && state_bit) {
        if (!chance(rdram, ctx, 500)) {
            switch_to(rdram, ctx, 77);
            return true;
        }
        return position_75(rdram, ctx);
    }
    // At most one of the two bits is set from here on. With t = 0x40 and u = 0x40000, a value of
    // 0x40 depends on 80105338 alone, while 0x40000 gives 77 without a draw.
    if (try_bit && position_75(rdram, ctx)) return true;
    if (state_bit) {
        switch_to(rdram, ctx, 77);
        return true;
    }
    return false;
}

// The closing steps: 42 late in the parameter byte, 36 for a flagged self
// wrestler and again when a wrestler of the other side is in the match.
void closing_steps(uint8_t* rdram, zarnet_context* ctx) {
    if (skill_passes(rdram, ctx) && late_b38(rdram) && chance(rdram, ctx, 500) && !in_history(rdram, 36, 37)) {
        return switch_to(rdram, ctx, 42);
    }
    // There is no return here: under option 0x100 the scan below still runs and may request 36 a
    // second time.
    if (flagged(rdram)) switch_to(rdram, ctx, 36);
    if (!option(rdram, 0x100)) return;
    // The scan stops at the first match, so several matching wrestlers still cause a single
    // switch. A slot of -1 excludes a record before its flag bytes are read.
    for (int32_t k = 0; k < 4; ++k) {
        const uint32_t r = record_of(k);
        if (s16(rdram, r + W::kSlot) != -1 && (u8(rdram, r + W::kControl) & 0x02) && (u8(rdram, r + W::kSwitch) & 0x02)) {
            return switch_to(rdram, ctx, 36);
        }
    }
}

} // namespace

// Bit 0x0010.
GAME_FUNC(ovl_d, 800FF798, 0x964) {
    Frame frame(ctx, 0x28);
    if (rule(rdram, 0x400) && flagged(rdram)) return switch_to(rdram, ctx, 36);
    // The pre-checks run in a fixed order and the first one that decides ends the routine, so the
    // order sets their priority.
    GAME_CALL(801035DC);
    if (did(ctx)) return;
    GAME_CALL(80103B98);
    if (did(ctx)) return;
    if (opponent_code(rdram) == 43) {
        GAME_CALL(80106A04);
        if (answered_one(ctx)) return;
    }
    // A yes from 80104148 only opens the way to 801042A4; it takes the second answer to end the
    // routine.
    GAME_CALL(80104148);
    if (did(ctx)) {
        GAME_CALL(801042A4);
        if (did(ctx)) return;
    }
    if (option(rdram, 0x10000)) {
        GAME_CALL(80104B3C);
        if (did(ctx)) return;
    }
    const uint32_t s = self(rdram), o = opponent(rdram), c = current(rdram);
    // With this mark 801000FC takes over entirely: the cases by code, the ability steps and the
    // closing steps are skipped even if it chooses nothing.
    if (u8(rdram, c + C::kFlags) & 0x20) {
        GAME_CALL(801000FC);
        return;
    }
    GAME_CALL(801052C0);
    // Read at once, before another call can leave its own result in r2. A true r raises the base
    // chance p: 800 instead of 300 for codes 15, 16 and 20, and twice the value in the default
    // case.
    const bool r = U32(ctx->r2) == 1;
    const int32_t k = opponent_code(rdram);
    // For codes 2, 8, 11, 17 and 18 p stays 0 when their own case does not return, so the later
    // draws with p run at 0 per mille.
    int32_t p = 0;
    switch (k) {
    case 2:
    case 8:
    case 11:
        // Holds only while the opponent's stored opponent index is the self wrestler. Otherwise,
        // or when the skill test fails, control goes on to the shared steps after the switch.
        if (index_of(rdram, s) == s32(rdram, o + W::kOpponent) && skill_passes(rdram, ctx)) {
            return switch_to(rdram, ctx, chance(rdram, ctx, 450) ? 36 : 7);
        }
        break;
    case 15:
    case 16:
    case 20:
        // Set before the try at 59 because the ability steps need it whenever 59 is not chosen.
        p = r ? 800 : 300;
        if (skill_passes(rdram, ctx) && s16(rdram, c + C::kOpponentExtra) >= 61 &&
            chance(rdram, ctx, by_byte(rdram, kChanceOf59, kB39)) && !(u8(rdram, s + W::kMeterFlags) & 0x04)) {
            return switch_to(rdram, ctx, 59);
        }
        break;
    case 17:
    case 18:
        if (skill_passes(rdram, ctx) && perceived(rdram) < f64(rdram, 0x80155298)) {
            return pick_from_list(rdram, ctx, kNearList);
        }
        break;
    case 26:
    case 27: GAME_CALL(80106B9C); return;
    default:
        if (late_b38(rdram) && chance(rdram, ctx, 200) && !in_history(rdram, 36, 37)) return switch_to(rdram, ctx, 42);
        // Above this distance 59 is tried first, and p is half as large again as nearer by: 600 or
        // 300 against 400 or 200.
        if (perceived(rdram) > f64(rdram, 0x801552A0)) {
            if (chance(rdram, ctx, by_byte(rdram, kChanceOf59, kB39)) && !in_newest(rdram, 59, 5)) {
                return switch_to(rdram, ctx, 59);
            }
            p = r ? 600 : 300;
        } else {
            p = r ? 400 : 200;
        }
        break;
    }
    // A failure leaves out the ability steps and the lists. closing_steps makes a skill test of
    // its own, so 42 remains possible there.
    if (!skill_passes(rdram, ctx)) return closing_steps(rdram, ctx);
    const bool q = (u8(rdram, s + W::kMeterFlags) & 0x04) != 0;
    const uint32_t b = parameters(rdram);
    const uint16_t extra = u16(rdram, b + Param::kExtraBits);
    const uint32_t abilities = u32(rdram, b + Param::kPermissions);
    // Code 15 uses its own pair of permission bits, and every path in this block returns, so it
    // does not reach the list choice below.
    if (k == 15) {
        if (q) {
            // Only the attempt through 80105338 is made here, with no 77 as alternative. If it
            // fails, an unflagged self wrestler goes on to a new skill test and a new draw with p.
            if (chance(rdram, ctx, p) && (extra & 0x1000) && position_75(rdram, ctx)) return;
            if (flagged(rdram)) return switch_to(rdram, ctx, 36);
        }
        if (skill_passes(rdram, ctx) && chance(rdram, ctx, p) && ability_step(rdram, ctx, abilities, 0x40, 0x40000)) {
            return;
        }
        if (flagged(rdram)) return switch_to(rdram, ctx, 36);
        return closing_steps(rdram, ctx);
    }
    if (q) {
        // With the meter bit set, the extra word is tried before the permissions word. An extra
        // value of 0x2800 contains both bits, so ability_step then draws evenly between 77 and
        // 80105338.
        if (chance(rdram, ctx, p) && ability_step(rdram, ctx, extra, 0x800, 0x2000)) return;
        if (k == 16 && (extra & 0x400)) return switch_to(rdram, ctx, 2);
        // Code 16 is left out, so with extra bit 0x400 clear it goes on to the permissions step
        // even when the self wrestler is flagged.
        if (k != 16 && flagged(rdram)) return switch_to(rdram, ctx, 36);
    }
    if (skill_passes(rdram, ctx) && chance(rdram, ctx, p) && ability_step(rdram, ctx, abilities, 0x20, 0x20000)) return;
    if (perceived(rdram) < f64(rdram, 0x801552A8) && chance(rdram, ctx, by_byte(rdram, kListChance, kB37))) {
        // The meter sets the split between the lists: a value of 35 gives 350 per mille for
        // kNearList and leaves 650 for kOtherList.
        const bool near = chance(rdram, ctx, 10 * s16(rdram, c + C::kSelfMeter));
        return pick_from_list(rdram, ctx, near ? kNearList : kOtherList);
    }
    closing_steps(rdram, ctx);
}

// The branch of context mark 5.
GAME_FUNC(ovl_d, 801000FC, 0x47C) {
    Frame frame(ctx, 0x40);
    const uint32_t s = self(rdram), o = opponent(rdram), c = current(rdram);
    // With control bit 0x08 on the opponent, the flags and the body used in the next block are
    // those of his partner instead.
    const uint32_t t = (u8(rdram, o + W::kControl) & 0x08) ? u32(rdram, kOpponentsPartner) : o;
    const int32_t i = index_of(rdram, s);
    const uint16_t own = u16(rdram, s + W::kFlagsA);
    args(ctx, uint32_t(i));
    GAME_CALL(80149450);
    // A yes from 80149450 ends the routine on every path of this block, even where no flag matches
    // and no state is chosen.
    if (answered(ctx)) {
        const uint16_t tf = u16(rdram, t + W::kFlagsA);
        if (tf & 0x08) {
            if (own & 0x10) switch_to(rdram, ctx, 36);
            if (own & 0x40) switch_to(rdram, ctx, 39);
            return;
        }
        if (!(tf & 0x20)) return;
        args(ctx, t + W::kBody);
        GAME_CALL(800F9D88);
        // The number returned for the body of t is compared with the self sector: equal gives 42,
        // different gives 36.
        return switch_to(rdram, ctx, int32_t(U32(ctx->r2)) == s16(rdram, c + C::kSelfSector) ? 42 : 36);
    }
    // Among the record indexes 0 to 3, the mask 2 selects 2 and 3.
    if ((i & 2) && (own & 0x40) && double(f32(rdram, kSelfPosition + 8)) > f64(rdram, 0x801552B0)) {
        return switch_to(rdram, ctx, 134);
    }
    if (skill_passes(rdram, ctx)) {
        // Scratch space in this routine's frame, handed to 8013F880 and read back at +12. Each
        // pass of the loop reuses it, so the value must be consumed before the next record is
        // measured.
        const uint32_t area = frame.at(0x18);
        for (int32_t k = 0; k < 4; ++k) {
            const uint32_t w = record_of(k);
            if (w == s || s16(rdram, w + W::kState) != 3) continue;
            args(ctx, w + W::kBody, kSelfPosition, area);
            GAME_CALL(8013F880);
            if (!(double(ctx->f0.fl) < f64(rdram, 0x801552B8))) continue;
            args(ctx, u32(rdram, area + 12), u32(rdram, w + W::kFacing));
            GAME_CALL(8013F67C);
            if (absolute(rdram, ctx, int32_t(U32(ctx->r2))) >= 284) continue;
            // A failed draw moves on to the next record. If the partner and one other wrestler
            // both get this far, 7 follows with 1 - 0.6 * 0.2, or 88 percent.
            if (chance(rdram, ctx, w == partner(rdram) ? 400 : 800)) return switch_to(rdram, ctx, 7);
        }
    }
    GAME_CALL(8010ABE4);
    if (answered(ctx)) return switch_to(rdram, ctx, 70);
    const int32_t code = opponent_code(rdram);
    // These three codes skip the distance test. The block ends the routine in any case, with 59 or
    // with the list.
    if (code == 15 || code == 16 || code == 20 || perceived(rdram) > f64(rdram, 0x801552C0)) {
        if (chance(rdram, ctx, by_byte(rdram, kBranch59, kB39))) return switch_to(rdram, ctx, 59);
        return pick_from_list(rdram, ctx, kBranchList);
    }
    // A distance that passes neither this limit nor the one above ends the routine with no switch.
    if (!(perceived(rdram) < f64(rdram, 0x801552C8)) || !skill_passes(rdram, ctx)) return;
    // Code 8 takes its chance by b35 and code 11 by b36. A failed draw does not end the routine
    // but leads on to the choice between 6 and 1.
    if (i == s32(rdram, o + W::kOpponent) &&
        ((code == 8 && chance(rdram, ctx, by_byte(rdram, kChance7By35, kB35))) ||
         (code == 11 && chance(rdram, ctx, by_byte(rdram, kChance7By36, kB36))))) {
        return switch_to(rdram, ctx, 7);
    }
    const uint16_t of = u16(rdram, o + W::kFlagsA);
    if ((of & 0x01) || !(double(f32(rdram, c + C::kDistance)) < f64(rdram, 0x801552D0)) ||
        !chance(rdram, ctx, by_byte(rdram, kChance6, kB37))) {
        return;
    }
    // The draw settles on 6 or 1 before the matching flag is checked. With `of` at 0x04 and a
    // passed draw the routine ends with no switch rather than trying 1.
    if (chance(rdram, ctx, by_byte(rdram, kChance1, kB34))) {
        if (!(of & 0x04)) switch_to(rdram, ctx, 6);
    } else if (!(of & 0x02)) {
        switch_to(rdram, ctx, 1);
    }
}

// The close-range choice: one of 55, 57, 59, 65-68 or 96 when the opponent
// is after the self wrestler.
GAME_FUNC(ovl_d, 80106B9C, 0x1CC) {
    Frame frame(ctx, 0x20);
    const uint32_t s = self(rdram), o = opponent(rdram), c = current(rdram);
    // With the opponent after someone else no state is chosen, and the callers return right after
    // this routine, so nothing else is tried for that code.
    if (index_of(rdram, s) != s32(rdram, o + W::kOpponent)) return;
    if (!skill_passes(rdram, ctx)) return switch_to(rdram, ctx, 65);
    if (perceived(rdram) > f64(rdram, 0x801557F0)) {
        return switch_to(rdram, ctx, chance(rdram, ctx, by_byte(rdram, kClose59, kB39)) ? 59 : 65);
    }
    const int32_t o_state = s16(rdram, o + W::kState);
    // The mask covers bits 0x01, 0x02 and 0x08, so flags of 0x04 alone still give a true f. It is
    // used only at the end, once 66, 55, 67 and 68 have had their turn.
    const bool f = o_state == 10 && !(u8(rdram, o + W::kFlags76) & 0x0B);
    const uint16_t w = u16(rdram, s + W::kFlagsA);
    if (w & 0x10) return switch_to(rdram, ctx, 66);
    // This is a fresh skill test, separate from the one near the top, and both outcomes end the
    // routine.
    if (u8(rdram, s + W::kControl) & 0x01) return switch_to(rdram, ctx, skill_passes(rdram, ctx) ? 55 : 96);
    if (o_state == 10 && (w & 0x08) && !(u32(rdram, parameters(rdram) + kNoScan) & 0x04)) {
        const int32_t q = s16(rdram, o + W::kSavedSector);
        // The saved sector indexes 4-byte floats, so sector 2 reads the one at kPointDistances +
        // 8. If the distance is not below the limit, 68 can still follow from the sub-state.
        if (double(f32(rdram, c + C::kPointDistances + 4 * uint32_t(q))) < f64(rdram, 0x801557F8)) {
            return switch_to(rdram, ctx, 67);
        }
        if (s16(rdram, o + W::kSubState) == 3) return switch_to(rdram, ctx, 68);
    }
    // A true f gives 96 without the table draw, which puts 57 out of reach.
    if (f) return switch_to(rdram, ctx, 96);
    switch_to(rdram, ctx, chance(rdram, ctx, by_byte(rdram, kClose57, kB35)) ? 57 : 96);
}

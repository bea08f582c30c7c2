// The pre-check chain that every action routine asks first: five checks
// that look at the other wrestlers in the match (a third wrestler close by,
// wrestlers in states 137/139, the opponent's partner, the self wrestler's
// partner and the opponent) and either leave the routine free to decide or
// settle the frame themselves.
#include "game_code/ovl_d_frames.hpp"
#include "planner_access.hpp"

using namespace game_code::planner;
namespace check_frame = game_code::ovl_d_frames::partner_check;

// The chain 8010355C stands above the routines it calls, so those need a declaration before their
// definitions further down.
GAME_DECL(801035DC);
GAME_DECL(80103B98);
GAME_DECL(801040D0);
GAME_DECL(80104148);
GAME_DECL(801042A4);
GAME_DECL(80104A84);
GAME_DECL(80104B3C);
GAME_DECL(80104E74);
GAME_DECL(8010DC20);

namespace {

// Distance limits of the checks (doubles of the overlay's data).
constexpr uint32_t kNearOthers = 0x80155540;
// These are addresses, not distances: each limit is read with f64 at the moment it is compared.
// Neighbours in this run lie 8 bytes apart, the size of one double.
constexpr uint32_t kOpponentMarked = 0x80155548;
constexpr uint32_t kCandidateNear = 0x80155550;
constexpr uint32_t kCandidateClose = 0x80155558;
constexpr uint32_t kCandidateFar = 0x80155560;
constexpr uint32_t kPartnerNear = 0x80155568;
constexpr uint32_t kOpponentNear = 0x80155570;
constexpr uint32_t kPartnerNearSecond = 0x80155578;
constexpr uint32_t kOpponentNearSecond = 0x80155580;
constexpr uint32_t kPartnerChanceNear = 0x80155588;
constexpr uint32_t kPartnerChanceFar = 0x80155590;
constexpr uint32_t kHeadingNear = 0x80155598;
constexpr uint32_t kApproachFar = 0x801555A0;
constexpr uint32_t kOpponentClose = 0x801555A8;
constexpr uint32_t kPartnersOpponentNear = 0x801555B0;
constexpr uint32_t kSideDepth = 0x801555B8;
constexpr uint32_t kTargetDepth = 0x801555C0;
constexpr uint32_t kPressFar = 0x801555C8;
constexpr uint32_t kOpponentFar = 0x80155678;

// Frame of the partner check, with the 16-byte offset record at 0x10.
constexpr uint32_t kPartnerFrame = 40;
// The record takes 16 bytes from 0x10, so it ends at 32 and fits the 40-byte frame. heading_gap
// reads its field at +0x0C, which is frame offset 0x1C. Moving the record or shrinking the frame
// has to keep that room.
constexpr uint32_t kOffsetRecord = 0x10;

// The record base is read from memory on each call, and k is not range-checked. Callers pass 0 to
// 3 or the self index with its low bit flipped.
uint32_t slot_record(const uint8_t* rdram, uint32_t k) { return u32(rdram, kRecordBase) + kRecordSize * k; }
// A slot number of -1 marks an unused record. The loops over the four records skip such entries,
// whose other fields then take no part in a decision.
bool in_use(const uint8_t* rdram, uint32_t r) { return s16(rdram, r + W::kSlot) != -1; }
uint16_t flags_a(const uint8_t* rdram, uint32_t r) { return u16(rdram, r + W::kFlagsA); }
uint8_t control(const uint8_t* rdram, uint32_t r) { return u8(rdram, r + W::kControl); }
// True only when both low bits are clear. The partner check later tests bit 0 on its own, so past
// a failed pair_free a clear bit 0 means that bit 1 is set.
bool pair_free(const uint8_t* rdram, uint32_t r) { return (u8(rdram, r + W::kPartnerCopy) & 0x03) == 0; }
int16_t state_of_record(const uint8_t* rdram, uint32_t r) { return s16(rdram, r + W::kState); }
uint32_t opponents_partner(const uint8_t* rdram) { return u32(rdram, kOpponentsPartner); }

// The stored floats are widened to double because the limits are doubles; narrowing the limit
// instead could change a comparison at the boundary.
double perceived(const uint8_t* rdram) { return double(f32(rdram, current(rdram) + C::kPerceivedDistance)); }
double distance(const uint8_t* rdram) { return double(f32(rdram, current(rdram) + C::kDistance)); }

// The planar distance from the self position to record r.
double distance_to(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    // The last argument is 0 where partner_graded_higher passes its offset record: only the
    // returned distance is wanted here.
    return double(planar_offset(rdram, ctx, kSelfPosition, r + W::kBody, 0));
}

// A handled check: the planned press of a few self states, then 1.
void handled(uint8_t* rdram, zarnet_context* ctx) {
    // The answer is written after the call, so whatever the routine leaves in r2 cannot reach the
    // caller of the check.
    GAME_CALL(801040D0);
    ctx->r2 = 1;
}

bool facing_answer(uint8_t* rdram, zarnet_context* ctx, uint32_t a, uint32_t b) {
    args(ctx, a, b);
    GAME_CALL(8010DC20);
    return U32(ctx->r2) != 0;
}

// Callers act on results 1 to 4 only; any other value leaves the routine free to decide.
int32_t grade(uint8_t* rdram, zarnet_context* ctx, uint32_t mask, int32_t quadrant, int32_t direction) {
    args(ctx, mask, uint32_t(quadrant), uint32_t(direction));
    GAME_CALL(80104E74);
    return int32_t(U32(ctx->r2));
}

// The state the self wrestler takes from where record x stands (direction
// z); 0 when x's flags give none.
int32_t side_state(const uint8_t* rdram, uint32_t x, int32_t z) {
    const uint32_t s = self(rdram);
    // The flags are tested in a fixed order and the first match wins, so a record with both 0x08
    // and 0x20 is answered by the 0x08 line. That line also comes before the rule test and works
    // without the rule.
    const uint16_t w = flags_a(rdram, s), xf = flags_a(rdram, x);
    if (xf & 0x08) return (w & 0x20) ? 37 : (w & 0x40) ? 39 : 36;
    if (!rule(rdram, 0x100)) return 0;
    if (xf & 0x20) {
        if (w & 0x08) return 43;
        if (w & 0x40) return z == 0 ? 45 : 39;
        if (!(w & 0x10)) return 37;
        // Flipping bit 1 of the direction pairs 0 with 2 and 1 with 3. With z = 2, a self sector
        // of 0 gives 2 ^ 2 = 0, a match, so 36; a self sector of 2 gives 42.
        return (z ^ 2) == s16(rdram, s + W::kSector) ? 36 : 42;
    }
    if (!(xf & 0x40)) return 0;
    if (w & 0x08) return 44;
    if (w & 0x20) return s16(rdram, current(rdram) + C::kSelfSector) == 0 ? 41 : 37;
    return s16(rdram, s + W::kSector) == 0 ? 133 : 36;
}

// Switches to `state` and answers 1; 0 answers 0 with no switch.
void switch_answer(uint8_t* rdram, zarnet_context* ctx, int32_t state) {
    // State 0 means "no choice" here, which is how a 0 from side_state turns into an unsettled
    // frame instead of a switch.
    if (state == 0) {
        ctx->r2 = 0;
        return;
    }
    switch_to(rdram, ctx, state);
    ctx->r2 = 1;
}

// The heading from the self wrestler along the offset record against the
// heading toward the opponent, as an absolute angle.
int32_t heading_gap(uint8_t* rdram, zarnet_context* ctx, uint32_t record) {
    // The record must have been filled by planar_offset just before, since its heading at +0x0C is
    // read without any check. Both callers in partner_graded_higher compare the result with 512.
    const int32_t d = angle_difference(rdram, ctx, s32(rdram, record + 0x0C), s32(rdram, current(rdram) + C::kHeading));
    return absolute(rdram, ctx, d);
}

// ---- the first check, by the match flag word's bit 8 ----------------------------------

bool first_with_pairs(const uint8_t* rdram) {
    const uint32_t s = self(rdram), o = opponent(rdram);
    if ((control(rdram, s) & 0x08) && !(control(rdram, o) & 0x08) && !(flags_a(rdram, o) & 0x08)) return true;
    if (control(rdram, s) & 0x01) {
        // Flipping the low bit pairs slot 0 with 1 and 2 with 3. The neighbour counts only if its
        // record is in use, carries both 0x02 bits, is not the self wrestler's current opponent,
        // and the self record is pair-free.
        const int32_t paired = s16(rdram, s + W::kIndex) ^ 1;
        const uint32_t r = slot_record(rdram, uint32_t(paired));
        if (in_use(rdram, r) && (control(rdram, r) & 0x02) && (u8(rdram, r + W::kSwitch) & 0x02) &&
            s32(rdram, s + W::kOpponent) != paired && pair_free(rdram, s)) {
            return true;
        }
    }
    // The last way to settle needs the self control bit 0x02, an opponent without control bit
    // 0x08, and one of three opponent codes.
    if (!(control(rdram, s) & 0x02) || (control(rdram, o) & 0x08)) return false;
    const int32_t code = opponent_code(rdram);
    return code == 15 || code == 16 || code == 20;
}

bool first_without_pairs(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t c = current(rdram), s = self(rdram), o = opponent(rdram);
    const int32_t si = index_of(rdram, s), oi = index_of(rdram, o);
    // With this bit set on the self record the loop decides alone: another wrestler with the same
    // bit, or one nearer than the limit, settles the frame. Otherwise the answer is false and none
    // of the later tests run.
    if (u16(rdram, s + W::kFlags68) & 0x01) {
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t r = slot_record(rdram, k);
            if (!in_use(rdram, r) || index_of(rdram, r) == si || index_of(rdram, r) == oi) continue;
            if (u16(rdram, r + W::kFlags68) & 0x01) return true;
            if (distance_to(rdram, ctx, r) < f64(rdram, kNearOthers)) return true;
        }
        return false;
    }
    // A marked opponent settles the frame at once unless the self wrestler has flag 0x20; then the
    // perceived distance must also exceed the limit.
    if ((u16(rdram, o + W::kFlags68) & 0x01) &&
        (!(flags_a(rdram, s) & 0x20) || perceived(rdram) > f64(rdram, kOpponentMarked))) {
        return true;
    }
    // The first record found in state 137 or 139 decides and the loop ends there. It settles the
    // frame only if it is neither self, opponent nor partner; later records in those states are
    // not looked at.
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t r = slot_record(rdram, k);
        if (!in_use(rdram, r)) continue;
        const int16_t st = state_of_record(rdram, r);
        if (st != 137 && st != 139) continue;
        const int32_t ri = index_of(rdram, r);
        return !(ri == si || ri == oi || ri == index_of(rdram, partner(rdram)));
    }
    const uint32_t f = u32(rdram, kOptionWord);
    // From here on the check runs only with bit 10 or bit 16 of the option word, and the state 167
    // test needs bit 10 itself.
    if (!(f & 0x10400)) return false;
    if ((f & 0x400) && (state_of_record(rdram, o) == 167 || (u8(rdram, o + W::kSwitch) & 0x01))) return true;
    if (u8(rdram, c + C::kFlags) & 0x40) {
        if (u16(rdram, c + C::kSelection) & 0x0002) return false;
        if (flags_a(rdram, o) & 0x20) return true;
    }
    int32_t p = 0;
    const int32_t code = opponent_code(rdram);
    // The loop stops at the first slot that yields a nonzero chance, so slot order, not distance,
    // picks the candidate.
    for (uint32_t k = 0; k < 4 && p == 0; ++k) {
        const uint32_t r = slot_record(rdram, k);
        if (!in_use(rdram, r) || index_of(rdram, r) == si || index_of(rdram, r) == oi) continue;
        if (u8(rdram, r + W::kFlags72) & 0x03) continue;
        if (state_of_record(rdram, r) != 167 && !(u8(rdram, r + W::kSwitch) & 0x01) &&
            distance_to(rdram, ctx, r) < f64(rdram, kCandidateNear)) {
            // A candidate gives 1000 when facing_answer is zero, 800 when it has the self wrestler
            // as opponent, and 400 otherwise. The three opponent codes halve this, so 800 becomes
            // 400. The closer test below can still replace the halved value with 1000.
            p = !facing_answer(rdram, ctx, s, r) ? 1000 : s32(rdram, r + W::kOpponent) == si ? 800 : 400;
            if (code == 15 || code == 16 || code == 20) p /= 2;
        }
        if (distance_to(rdram, ctx, r) < f64(rdram, kCandidateClose) && (u8(rdram, c + C::kFlags) & 0x40) &&
            (flags_a(rdram, s) & 0x08) && (flags_a(rdram, r) & 0x10)) {
            p = 1000;
        }
    }
    // The distance is tested first, so chance is not called at all when the opponent is perceived
    // within the limit. With no candidate p is still 0.
    return perceived(rdram) > f64(rdram, kCandidateFar) && chance(rdram, ctx, p);
}

// ---- the second check: the opponent's partner ------------------------------------------

enum class Answer { kHandled, kNone, kOn };

// For the caller, kHandled settles the frame, kNone ends the check with 0, and kOn passes to the
// next test. This route gives kOn only when the opponent has control bit 0x08; without it, the
// answer is always one of the other two.
Answer second_first_route(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t s = self(rdram), o = opponent(rdram), p2 = opponents_partner(rdram);
    const int16_t side = s16(rdram, s + W::kSector);
    if (control(rdram, o) & 0x08) {
        if ((flags_a(rdram, o) & 0x08) && pair_free(rdram, s) && (flags_a(rdram, p2) & 0x10) &&
            s16(rdram, p2 + W::kSector) == side && distance_to(rdram, ctx, p2) < f64(rdram, kPartnerNear)) {
            return Answer::kHandled;
        }
        return Answer::kOn;
    }
    // All four conditions are needed to leave the routine free. An opponent in another sector, for
    // instance, gives kHandled even when near.
    const bool keep = (flags_a(rdram, o) & 0x10) && s16(rdram, o + W::kSector) == side &&
                      perceived(rdram) < f64(rdram, kOpponentNear) && pair_free(rdram, s);
    return keep ? Answer::kNone : Answer::kHandled;
}

// Same shape as the first route, but either bit of 0x50 is accepted and a second pair of limits
// applies. It also differs when the self wrestler is not pair-free.
Answer second_second_route(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t s = self(rdram), o = opponent(rdram), p2 = opponents_partner(rdram);
    const int16_t side = s16(rdram, s + W::kSector);
    if (control(rdram, o) & 0x08) {
        if ((flags_a(rdram, o) & 0x08) && pair_free(rdram, s) && (flags_a(rdram, p2) & 0x50) &&
            s16(rdram, p2 + W::kSector) == side && distance_to(rdram, ctx, p2) < f64(rdram, kPartnerNearSecond)) {
            return Answer::kHandled;
        }
        return Answer::kOn;
    }
    const bool m = (flags_a(rdram, o) & 0x50) && s16(rdram, o + W::kSector) == side &&
                   perceived(rdram) < f64(rdram, kOpponentNearSecond);
    // For a self wrestler that is not pair-free, m is ignored and only the partner's flag 0x40
    // matters: set, it passes on to the common tail; clear, it settles the frame.
    if (pair_free(rdram, s)) return m ? Answer::kNone : Answer::kHandled;
    return (flags_a(rdram, partner(rdram)) & 0x40) ? Answer::kOn : Answer::kHandled;
}

Answer second_common_tail(const uint8_t* rdram) {
    const uint32_t s = self(rdram), o = opponent(rdram), p2 = opponents_partner(rdram);
    // The tail has an opinion only for a self wrestler with flag 0x08; everyone else goes on to
    // the chance part.
    if (!(flags_a(rdram, s) & 0x08)) return Answer::kOn;
    const uint16_t w = flags_a(rdram, o), p2f = flags_a(rdram, p2);
    const bool o_paired = (control(rdram, o) & 0x08) != 0;
    if (!(control(rdram, s) & 0x08)) {
        if (!(o_paired && (w & 0x20))) return Answer::kOn;
        return (p2f & 0x48) ? Answer::kHandled : Answer::kOn;
    }
    // With opponent flag 0x20, only one combination frees the routine: the opponent's partner also
    // has 0x20 and the opponent has control bit 0x08. Any other mix settles the frame.
    if (w & 0x20) return (!(p2f & 0x20) || !o_paired) ? Answer::kHandled : Answer::kNone;
    if (o_paired) return Answer::kOn;
    if (w & 0x08) return (p2f & 0x48) ? Answer::kHandled : Answer::kOn;
    return (p2f & 0x20) ? Answer::kNone : Answer::kHandled;
}

bool second_chance_part(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t s = self(rdram), p2 = opponents_partner(rdram);
    // This chance is taken before the flag tests, so it is called on every entry. Moving it below
    // them would change how often chance runs.
    if (!chance(rdram, ctx, s32(rdram, current(rdram) + C::kSkill))) return false;
    if (!pair_free(rdram, s) || !(flags_a(rdram, s) & 0x08) || (flags_a(rdram, p2) & 0x20)) return false;
    int32_t p = 0;
    if (distance_to(rdram, ctx, p2) < f64(rdram, kPartnerChanceNear)) {
        // The value is 700 when facing_answer is zero, 500 if the opponent's partner has the self
        // wrestler as opponent, else 250. Beyond the near limit p stays 0.
        p = !facing_answer(rdram, ctx, s, p2) ? 700 : s32(rdram, p2 + W::kOpponent) == index_of(rdram, s) ? 500 : 250;
    }
    return perceived(rdram) > f64(rdram, kPartnerChanceFar) && chance(rdram, ctx, p);
}

// ---- the partner check ------------------------------------------------------------------

// The partner stands graded 1: the side states, or a press.
void partner_graded_one(uint8_t* rdram, zarnet_context* ctx, int32_t z) {
    const uint32_t c = current(rdram), s = self(rdram), o = opponent(rdram), pa = partner(rdram);
    // Both values must be at least 64 to end here: 64 and 70 return 0, while 63 and 70 go on.
    if (s16(rdram, pa + W::kValue) >= 64 && s16(rdram, u32(rdram, kPartnersOpponent) + W::kValue) >= 64) {
        ctx->r2 = 0;
        return;
    }
    const bool bit_5 = (u8(rdram, c + C::kFlags) & 0x20) != 0;
    const auto gate = [&] {
        args(ctx, uint32_t(index_of(rdram, s)));
        GAME_CALL(80149450);
        return U32(ctx->r2) != 0;
    };
    // With flag bit 5 set, a zero gate opens this block, and the second gate call further down
    // needs a nonzero answer to go on. Without the bit, gate is never called.
    if (bit_5 && !gate()) {
        GAME_CALL(80104A84);
        if (U32(ctx->r2) != 0) {
            // The state 131 test looks at the opponent's partner instead of the opponent when the
            // opponent has control bit 0x08.
            const uint32_t t = (control(rdram, o) & 0x08) ? opponents_partner(rdram) : o;
            const auto crossed = [&](uint32_t r) {
                // True when index and sector differ in bit 1: index 1 with sector 2 gives 3 & 2 =
                // 2, true; index 2 with sector 2 gives 0, false.
                return ((index_of(rdram, r) ^ s16(rdram, r + W::kSector)) & 2) != 0;
            };
            if ((flags_a(rdram, s) & 0x50) && double(f32(rdram, kSelfPosition + 8)) < f64(rdram, kSideDepth) &&
                crossed(s) && (flags_a(rdram, t) & 0x50) &&
                double(f32(rdram, t + W::kBody + 8)) < f64(rdram, kTargetDepth) && crossed(t)) {
                return switch_answer(rdram, ctx, 131);
            }
        }
    }
    if (pair_free(rdram, s)) {
        ctx->r2 = 0;
        return;
    }
    if (bit_5 && !gate()) {
        ctx->r2 = 0;
        return;
    }
    const bool o_free = (u8(rdram, o + W::kFlags72) & 0x03) == 0;
    if (u8(rdram, s + W::kPartnerCopy) & 0x01) {
        if (o_free) {
            if (u16(rdram, c + C::kSelection) & 0x8001) {
                if (distance(rdram) > f64(rdram, kPressFar)) {
                    args(ctx, 1);
                    GAME_CALL(800FE854);
                    ctx->r2 = 1;
                    return;
                }
                return switch_answer(rdram, ctx, chance(rdram, ctx, 500) ? 6 : 1);
            }
        } else if ((flags_a(rdram, s) & flags_a(rdram, opponents_partner(rdram))) & 0x48) {
            // The two flag words are combined first, so both wrestlers must share the same bit:
            // 0x08 against 0x40 gives 0 and does not settle here.
            return handled(rdram, ctx);
        }
    }
    // Only a paired opponent reaches side_state, whose 0 still leaves the frame unsettled.
    if (o_free) return handled(rdram, ctx);
    switch_answer(rdram, ctx, side_state(rdram, pa, z));
}

// The partner stands graded 2-4.
void partner_graded_higher(uint8_t* rdram, zarnet_context* ctx, const Frame& frame, int32_t e, int32_t z) {
    const uint32_t c = current(rdram), s = self(rdram), o = opponent(rdram), pa = partner(rdram);
    const uint32_t area = frame.at(kOffsetRecord);
    if (pair_free(rdram, s)) {
        ctx->r2 = 0;
        return;
    }
    if (!(u8(rdram, s + W::kPartnerCopy) & 0x01)) {
        if (!(u8(rdram, o + W::kFlags72) & 0x01)) return handled(rdram, ctx);
        if (e == 4) return switch_answer(rdram, ctx, 50);
        // The negated comparison counts a distance equal to the limit as close.
        if (!(distance(rdram) > f64(rdram, kOpponentClose))) return switch_answer(rdram, ctx, 6);
        // This call both measures the distance and fills the record that heading_gap reads two
        // lines on, so it must stay ahead of it.
        const double d = double(planar_offset(rdram, ctx, kSelfPosition, opponents_partner(rdram) + W::kBody, area));
        if (!(d < f64(rdram, kPartnersOpponentNear))) return switch_answer(rdram, ctx, 78);
        return switch_answer(rdram, ctx, heading_gap(rdram, ctx, area) < 512 ? 6 : 78);
    }
    const int16_t pa_state = state_of_record(rdram, pa);
    if (pa_state == 136 || pa_state == 138) {
        ctx->r2 = 0;
        return;
    }
    if (u8(rdram, o + W::kFlags72) & 0x02) {
        if (e == 4) return switch_answer(rdram, ctx, 50);
        return handled(rdram, ctx);
    }
    const uint16_t h = u16(rdram, c + C::kSelection);
    // Grade 4 joins grade 3 only when the self sector equals the partner's direction; the
    // remaining grade 4 cases take state 50 below. After that only grade 2 is left.
    if (e == 3 || (e == 4 && s16(rdram, c + C::kSelfSector) == z)) {
        if (!(h & 0x0400)) return switch_answer(rdram, ctx, chance(rdram, ctx, 500) ? 49 : 51);
        if (distance(rdram) > f64(rdram, kApproachFar)) {
            args(ctx, 1);
            GAME_CALL(800FE854);
            ctx->r2 = 1;
            return;
        }
        return switch_answer(rdram, ctx, chance(rdram, ctx, 500) ? 6 : 1);
    }
    if (e == 4) return switch_answer(rdram, ctx, 50);
    // Any one bit of 0x8401 is enough. Bit 0x2000 needs two more facts: an opponent sector of 0,
    // and a partner whose coordinate at +8 is greater than the self wrestler's.
    const bool heading_test =
        (h & 0x8401) || ((h & 0x2000) && s16(rdram, o + W::kSector) == 0 &&
                         double(f32(rdram, pa + W::kBody + 8)) > double(f32(rdram, kSelfPosition + 8)));
    if (!heading_test) return switch_answer(rdram, ctx, chance(rdram, ctx, 650) ? 49 : 51);
    if (!(distance(rdram) > f64(rdram, kHeadingNear))) {
        return switch_answer(rdram, ctx, chance(rdram, ctx, 500) ? 6 : 1);
    }
    // The returned distance is dropped; the call is made to fill the offset record for
    // heading_gap.
    planar_offset(rdram, ctx, s + W::kBody, pa + W::kBody, area);
    if (heading_gap(rdram, ctx, area) < 512) return switch_answer(rdram, ctx, 51);
    args(ctx, 1);
    GAME_CALL(800FE854);
    ctx->r2 = 1;
}

// The opponent check's shared switch (its return address as the console's).
void opponent_check_switch(uint8_t* rdram, zarnet_context* ctx, int32_t state) {
    // This overwrites r31, so the caller must already have stored its own return address, as
    // 80104B3C does on entry.
    ctx->r31 = S32(check_frame::kSwitchReturn);
    switch_to(rdram, ctx, state);
}

} // namespace

// v0 = 1 when one of the five checks settled the frame: the interference
// check, the opponent's-partner check, the partner check where it applies,
// and the opponent check under the match flag word's bit 16.
GAME_FUNC(ovl_d, 8010355C, 0x80) {
    Frame frame(ctx, 24);
    const auto asked = [&](auto call) {
        call();
        return U32(ctx->r2) != 0;
    };
    // The checks run in order and stop at the first that answers 1, since each may already have
    // switched a state or pressed. Reordering them would change which one wins.
    if (asked([&] { GAME_CALL(801035DC); }) || asked([&] { GAME_CALL(80103B98); })) {
        ctx->r2 = 1;
        return;
    }
    // The first call only says whether the partner check applies; its 1 alone does not settle the
    // frame.
    if (asked([&] { GAME_CALL(80104148); }) && asked([&] { GAME_CALL(801042A4); })) {
        ctx->r2 = 1;
        return;
    }
    if (option(rdram, 0x10000) && asked([&] { GAME_CALL(80104B3C); })) {
        ctx->r2 = 1;
        return;
    }
    ctx->r2 = 0;
}

// v0 = 1 (handled) when a third wrestler interferes: paired slots under the
// match flag word's bit 8; otherwise wrestlers close by, in states 137/139,
// or a chance by the nearest candidate's facing.
GAME_FUNC(ovl_d, 801035DC, 0x5BC) {
    Frame frame(ctx, 32);
    const bool settled =
        option(rdram, 0x100) ? first_with_pairs(rdram) : first_without_pairs(rdram, ctx);
    if (settled) return handled(rdram, ctx);
    ctx->r2 = 0;
}

// v0 = 1 (handled) when the opponent's partner or the pairing of the sides
// rules the frame; only with the match flag word's bit 9.
GAME_FUNC(ovl_d, 80103B98, 0x538) {
    Frame frame(ctx, 32);
    const uint32_t s = self(rdram), o = opponent(rdram);
    ctx->r2 = 0;
    if (!option(rdram, 0x200)) return;
    const int16_t o_state = state_of_record(rdram, o);
    if (o_state == 137 || o_state == 139) return;
    // With this rule on, both routes and the common tail are skipped and only the chance part can
    // settle the frame.
    if (!rule(rdram, 0x40)) {
        Answer a = Answer::kOn;
        if ((flags_a(rdram, s) & 0x10) && !(control(rdram, s) & 0x08)) a = second_first_route(rdram, ctx);
        // The index test admits slots 2 and 3 only. A kOn from the first route can still enter
        // here if the self wrestler has both flags.
        if (a == Answer::kOn && (flags_a(rdram, s) & 0x40) && (index_of(rdram, s) & 2) &&
            !(control(rdram, s) & 0x08)) {
            a = second_second_route(rdram, ctx);
        }
        if (a == Answer::kOn) a = second_common_tail(rdram);
        if (a == Answer::kHandled) return handled(rdram, ctx);
        if (a == Answer::kNone) {
            ctx->r2 = 0;
            return;
        }
    }
    if (second_chance_part(rdram, ctx)) return handled(rdram, ctx);
    ctx->r2 = 0;
}

// v0 = 1 when the partner check applies: by the match flag word's bits 9
// and 8, the self record's pairing flags and a wrestler ready to pair.
GAME_FUNC(ovl_d, 80104148, 0x15C) {
    const uint32_t s = self(rdram);
    const int32_t si = index_of(rdram, s);
    const auto someone_ready = [&] {
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t r = slot_record(rdram, k);
            if (index_of(rdram, r) == si || !in_use(rdram, r)) continue;
            if ((control(rdram, r) & 0x02) && (u8(rdram, r + W::kSwitch) & 0x02)) return true;
        }
        return false;
    };
    ctx->r2 = 0;
    if (option(rdram, 0x200) && (rule(rdram, 0x40) || !(control(rdram, s) & 0x08))) {
        ctx->r2 = 1;
        return;
    }
    if (!option(rdram, 0x100)) return;
    // Control bit 0x01 depends on another record being ready, whereas bit 0x02 below also accepts
    // the self record's own switch bit.
    if ((control(rdram, s) & 0x01) && someone_ready()) {
        ctx->r2 = 1;
        return;
    }
    if (!(control(rdram, s) & 0x02)) return;
    if (u8(rdram, s + W::kSwitch) & 0x02) {
        ctx->r2 = 1;
        return;
    }
    ctx->r2 = someone_ready() ? 1 : 0;
}

// v0 = 1 when the self wrestler's next state or press was chosen from where
// its partner stands (graded by the partner's flags, quadrant and direction).
GAME_FUNC(ovl_d, 801042A4, 0x898) {
    Frame frame(ctx, kPartnerFrame);
    const uint32_t pa = partner(rdram);
    const int32_t q = quadrant_of(rdram, ctx, pa);
    const int32_t z = sector_of(rdram, ctx, pa + W::kBody);
    // The partner's quadrant and direction are worked out afresh for the grade, and the direction
    // z is passed on because the later choices compare sectors with it.
    const int32_t e = grade(rdram, ctx, u16(rdram, pa + W::kFlagsA), q, z);
    if (e == 1) return partner_graded_one(rdram, ctx, z);
    if (e >= 2 && e <= 4) return partner_graded_higher(rdram, ctx, frame, e, z);
    ctx->r2 = 0;
}

// v0 = 1 when the self wrestler's next state or press was chosen from where
// the opponent stands, while the opponent is paired (+0x72 bits 0-1). With
// no third wrestler in the match only the opponent's value can pass the
// value test.
GAME_FUNC(ovl_d, 80104B3C, 0x1C4) {
    push_frame(ctx, check_frame::kSize);
    put32(rdram, sp(ctx) + check_frame::kRa, U32(ctx->r31));
    // Each exit goes through this lambda. The return address is read back before the frame is
    // popped, because its slot is addressed from the current stack pointer.
    const auto leave = [&](uint32_t v0) {
        ctx->r31 = S32(u32(rdram, sp(ctx) + check_frame::kRa));
        pop_frame(ctx, check_frame::kSize);
        ctx->r2 = v0;
    };
    const uint32_t c = current(rdram), s = self(rdram), o = opponent(rdram);
    const uint8_t paired = u8(rdram, o + W::kFlags72) & 0x03;
    if (paired == 0) return leave(0);
    const int32_t si = index_of(rdram, s), oi = index_of(rdram, o);
    bool third_low = false;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t r = slot_record(rdram, k);
        if (!in_use(rdram, r) || index_of(rdram, r) == si || index_of(rdram, r) == oi) continue;
        // Only the first in-use record that is neither self nor opponent is tested. An opponent
        // value of 70 with a third value of 63 passes; 70 with 64 returns 0.
        third_low = s16(rdram, r + W::kValue) < 64;
        break;
    }
    if (!(s16(rdram, o + W::kValue) < 64 || third_low)) return leave(0);
    if (paired & 0x02) {
        const int16_t st = state_of_record(rdram, o);
        if (st == 137 || st == 139) return leave(0);
        GAME_CALL(801040D0);
        return leave(1);
    }
    // Unlike the partner check, this one takes the opponent's direction and quadrant as already
    // stored in the current planner record.
    const int32_t z = s16(rdram, c + C::kOpponentSector);
    const int32_t e = grade(rdram, ctx, u16(rdram, o + W::kFlagsA), s16(rdram, c + C::kOpponentQuadrant), z);
    int32_t next = 0;
    switch (e) {
    case 1: next = side_state(rdram, o, z); break;
    case 2:
    case 3: next = distance(rdram) > f64(rdram, kOpponentFar) ? 78 : 6; break;
    case 4: next = 50; break;
    default: break;
    }
    // Zero comes from a grade outside 1 to 4 or from side_state finding no match; either way
    // nothing is switched.
    if (next == 0) return leave(0);
    opponent_check_switch(rdram, ctx, next);
    leave(1);
}

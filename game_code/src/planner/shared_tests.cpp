// Tests and queries that the planner's action routines and handlers share:
// the planned press of a few wrestler states, the partner grade and partner
// entry test with two endings of the partner pre-check, the side-room tests,
// the partner and side tests, the flagged-entry state choice, the opponent-
// entry reaction test and the shared position and parameter tests.
#include "game_code/ovl_d_frames.hpp"
#include "planner_access.hpp"

using namespace game_code::planner;
namespace check_frame = game_code::ovl_d_frames::partner_check;
namespace choice_frame = game_code::ovl_d_frames::flagged_choice;

GAME_DECL(80142D40);
GAME_DECL_IN(80104D00, ovl_d);
GAME_DECL_IN(80104D40, ovl_d);
GAME_DECL_IN(800FE884, ovl_d);

namespace {

bool is_one_of(int32_t v, std::initializer_list<int32_t> set) {
    for (int32_t s : set) {
        if (v == s) return true;
    }
    return false;
}

uint32_t group_of(const uint8_t* rdram) { return u32(rdram, current(rdram) + C::kGroup); }
uint32_t block_of(const uint8_t* rdram) { return u32(rdram, current(rdram) + C::kBlock); }

// The planner's range value of the self record (its mode 2), a divisor of
// the side-room counts.
float range_value(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, self(rdram), 0, 2);
    GAME_CALL(80142D40);
    return ctx->f0.fl;
}

// The side of the ring rectangle beyond the opponent, as seen from the self
// position, and the distance to it.
struct Side {
    int32_t side;
    float distance;
};
Side side_toward_opponent(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, kSelfPosition, kOpponentPosition);
    GAME_CALL(8013F5B0);
    const int32_t side = (int32_t(U32(ctx->r2)) / 2) ^ 2;
    args(ctx, uint32_t(side), kSelfPosition);
    GAME_CALL(8010DB94);
    return {side, ctx->f0.fl};
}

// Distance from the opponent's position to reference point q, through a
// point on the stack.
float distance_to_reference(uint8_t* rdram, zarnet_context* ctx, int32_t q) {
    Frame frame(ctx, 40);
    const uint32_t point = frame.at(0x18);
    reference_point(rdram, q, point);
    return planar_offset(rdram, ctx, kOpponentPosition, point, 0);
}

// The choice between states 13 and 3 after the self record's test.
void flagged_choice(uint8_t* rdram, zarnet_context* ctx, uint32_t s, int32_t mode) {
    if ((u8(rdram, s + W::kObject) & 0x01) || !(u32(rdram, parameters(rdram) + Param::kPermissions) & 0x1800000)) {
        switch_to(rdram, ctx, 13);
        return;
    }
    const uint32_t g = group_of(rdram);
    bool any = false;
    for (uint32_t k = 0; k < 4 && !any; ++k) any = entry_flagged(rdram, g, s16(rdram, Tables::kFlaggedEntries + 2 * k));
    const bool flagged = entry_flagged(rdram, g, s16(rdram, Tables::kFlaggedEntries + 8)) ||
                         entry_flagged(rdram, g, s16(rdram, Tables::kFlaggedEntries + 10));
    int32_t p;
    if (flagged) {
        p = any ? 500 : 200;
    } else {
        p = any ? 800 : s16(rdram, Tables::kFlaggedChances + 2 * uint32_t(u8(rdram, kB34)));
    }
    if (chance(rdram, ctx, p)) {
        if (mode & 0x02) {
            switch_marked(rdram, ctx, 13);
        } else {
            switch_to(rdram, ctx, 13);
        }
    } else {
        switch_to(rdram, ctx, 3);
    }
}

// The partner pre-check's shared switch and its return of 1.
void partner_check_switch(uint8_t* rdram, zarnet_context* ctx, int32_t state) {
    ctx->r31 = S32(check_frame::kSwitchReturn);
    switch_to(rdram, ctx, state);
    ctx->r31 = S32(u32(rdram, sp(ctx) + check_frame::kRa));
    pop_frame(ctx, check_frame::kSize);
    ctx->r2 = 1;
}

} // namespace

// ---- queries ------------------------------------------------------------------------------------

// Plans a press of C Right (1) when the self wrestler is in state 1, in 10
// with +0x76 bit 1, or in 82 at phase 2; other planned presses are replaced.
GAME_FUNC(ovl_d, 801040D0, 0x78) {
    const uint32_t s = self(rdram);
    const int16_t state = s16(rdram, s + W::kState);
    if (state == 1 || (state == 10 && (u8(rdram, s + W::kFlags76) & 0x02)) ||
        (state == 82 && s16(rdram, s + W::kSubState) == 2)) {
        put16(rdram, current(rdram) + C::kPressed, 1);
    }
}

// v0 = a grade 0-4 of the self flags a0 (a mask of +0x5C), the quadrant a1
// and the direction a2 against the self quadrant and direction.
GAME_FUNC(ovl_d, 80104E74, 0x108) {
    const uint32_t mask = arg_of(ctx, 0);
    const int32_t quadrant = int32_t(arg_of(ctx, 1)), direction = int32_t(arg_of(ctx, 2));
    const uint32_t c = current(rdram);
    const uint32_t t = u16(rdram, self(rdram) + W::kFlagsA) & mask;
    const int32_t own_direction = s16(rdram, c + C::kSelfSector);
    const bool same_quadrant = s16(rdram, c + C::kSelfQuadrant) == quadrant;
    const bool setup_four_front = u8(rdram, kSetupByte) == 4 && own_direction == 0;
    int32_t grade;
    if (t & 0x48) {
        grade = 2;
    } else if (rule(rdram, 0x100)) {
        if (!(t & 0x20)) {
            grade = 1;
        } else if (own_direction != direction) {
            grade = same_quadrant ? 4 : 1;
        } else if (setup_four_front) {
            grade = same_quadrant ? 3 : 1;
        } else {
            grade = 3;
        }
    } else if (mask & 0x08) {
        grade = 1;
    } else if (!(t & 0x20)) {
        grade = 0;
    } else if (own_direction == direction && !setup_four_front) {
        grade = 1;
    } else {
        grade = same_quadrant ? 1 : 0;
    }
    ctx->r2 = S32(uint32_t(grade));
}

// v0 = 1 when the partner (+0x5C bit 3) is in state 69, or in 88, 102, 104
// (73 at phase 5) with a selected entry whose flags have bit 9 or 10.
GAME_FUNC(ovl_d, 80104A84, 0xB8) {
    const uint32_t p = partner(rdram);
    ctx->r2 = 0;
    if (!(u16(rdram, p + W::kFlagsA) & 0x08)) return;
    const int16_t state = s16(rdram, p + W::kState);
    if (state == 69) {
        ctx->r2 = 1;
        return;
    }
    if (state == 73 && s16(rdram, p + W::kSubState) != 5) return;
    if (state == 73 || state == 88 || state == 102 || state == 104) {
        const int32_t n = s16(rdram, p + W::kSelected);
        const uint32_t g = kMoveTables + kMoveTableSize * uint32_t(s16(rdram, p + W::kIndex));
        ctx->r2 = (entry_flags(rdram, g, n) >> 8) & 0x06 ? 1 : 0;
    }
}

// The partner pre-check's ending that switches to state 6 and answers 1.
GAME_FUNC_IN(ovl_d, 80104D00, 0x174) { partner_check_switch(rdram, ctx, 6); }

// The partner pre-check's ending that switches by v1 (the self flags): 37
// for bit 5, 39 for bit 6, else 36; answers 1.
GAME_FUNC_IN(ovl_d, 80104D40, 0x134) {
    const uint32_t v1 = U32(ctx->r3);
    partner_check_switch(rdram, ctx, (v1 & 0x20) ? 37 : (v1 & 0x40) ? 39 : 36);
}

// ---- side-room tests -----------------------------------------------------------------------------

// v0 = 1 when the room between the self position and the side beyond the
// opponent lies between the limits; the side and the room count (a signed
// byte) go to the record at a0 when it is not 0.
GAME_FUNC(ovl_d, 80107498, 0x11C) {
    Frame frame(ctx, 32);
    const uint32_t out = arg_of(ctx, 0);
    const float a = range_value(rdram, ctx);
    const float limit = float(f64(rdram, Tables::kRoomMargin) + 7.0 * double(a));
    const Side side = side_toward_opponent(rdram, ctx);
    if (!(side.distance > limit && f64(rdram, Tables::kRoomLimit) > double(side.distance))) {
        ctx->r2 = 0;
        return;
    }
    if (out != 0) {
        put32(rdram, out, uint32_t(side.side));
        const int32_t count =
            zarnet_arith::trunc_w_d((double(side.distance) - f64(rdram, Tables::kRoomMargin)) / double(a));
        put32(rdram, out + 4, uint32_t(int32_t(int8_t(count))));
    }
    ctx->r2 = 1;
}

// As 80107498 with its own margin and no upper limit, and the opponent seen
// from the edge point of that side within 226 of the side's heading and
// within reach; the count is a full word.
GAME_FUNC(ovl_d, 801075B4, 0x210) {
    Frame frame(ctx, 88);
    const uint32_t out = arg_of(ctx, 0);
    const float a = range_value(rdram, ctx);
    const float limit = float(f64(rdram, Tables::kEdgeMargin) + 7.0 * double(a));
    const Side side = side_toward_opponent(rdram, ctx);
    ctx->r2 = 0;
    if (!(side.distance > limit)) return;
    const uint32_t edge = frame.at(0x10), result = frame.at(0x20);
    const float x = f32(rdram, kSelfPosition), z = f32(rdram, kSelfPosition + 8);
    static constexpr float kEdges[4][2] = {{0, 230.0f}, {230.0f, 0}, {0, -230.0f}, {-230.0f, 0}};
    putf(rdram, edge, (side.side & 1) ? kEdges[side.side][0] : x);
    putf(rdram, edge + 8, (side.side & 1) ? z : kEdges[side.side][1]);
    const float length = planar_offset(rdram, ctx, edge, kOpponentPosition, result);
    const int32_t gap = angle_difference(rdram, ctx, s32(rdram, result + 0x0C),
                                         s32(rdram, Tables::kSideHeadings + 4 * uint32_t(side.side)));
    if (absolute(rdram, ctx, gap) > 226) {
        ctx->r2 = 0;
        return;
    }
    if (!(f64(rdram, Tables::kEdgeReach) + double(f32(rdram, block_of(rdram) + 0x68)) > double(length))) {
        ctx->r2 = 0;
        return;
    }
    if (out != 0) {
        put32(rdram, out, uint32_t(side.side));
        put32(rdram, out + 4,
              uint32_t(zarnet_arith::trunc_w_d((double(side.distance) - f64(rdram, Tables::kEdgeBase)) / double(a))));
    }
    ctx->r2 = 1;
}

// v0 = 1 when it switched to state 100: selection bit 0, room at the side,
// and parameter bit 19 with either the opponent in code 20 and a passed
// skill chance or the perceived extra value above the b37 limit.
GAME_FUNC(ovl_d, 801054EC, 0xE0) {
    Frame frame(ctx, 24);
    const uint32_t c = current(rdram);
    ctx->r2 = 0;
    if (!(u16(rdram, c + C::kSelection) & 0x0001)) return;
    args(ctx, 0);
    GAME_CALL(801075B4);
    if ((U32(ctx->r2) & 0xFF) == 0) {
        ctx->r2 = 0;
        return;
    }
    const auto permitted = [&] { return (u32(rdram, parameters(rdram) + Param::kPermissions) & 0x80000) != 0; };
    if (opponent_code(rdram) == 20 && chance(rdram, ctx, s32(rdram, c + C::kSkill)) && permitted()) {
        switch_to(rdram, ctx, 100);
        ctx->r2 = 1;
        return;
    }
    if (s16(rdram, c + C::kOpponentExtra) > s16(rdram, Tables::kExtraLimits + 2 * uint32_t(u8(rdram, kB37))) &&
        permitted()) {
        switch_to(rdram, ctx, 100);
        ctx->r2 = 1;
        return;
    }
    ctx->r2 = 0;
}

// ---- partner and side tests -----------------------------------------------------------------------

// v0 = 1 to act with the partner: the record a0 and the partner allow it,
// a chance of 300 passed by heading gap or partner position, the meter is
// low, no passed chance of 500 in codes 15, 16, 20, and the partner's
// quadrant lies on the other side of its index.
GAME_FUNC(ovl_d, 8010AA38, 0x1AC) {
    Frame frame(ctx, 32);
    const uint32_t x = arg_of(ctx, 0), s = self(rdram), t = partner(rdram), c = current(rdram);
    ctx->r2 = 0;
    if (!(u16(rdram, x + W::kFlagsA) & 0x08) || !(u8(rdram, x + W::kControl) & 0x08) ||
        !(u8(rdram, kOptionWord + 2) & 0x02) || (u8(rdram, kRuleWord + 3) & 0x40) ||
        !(u8(rdram, t + W::kPartnerMode) & 0x18)) {
        return;
    }
    int32_t act = 0;
    const int32_t d = absolute(rdram, ctx, s16(rdram, s + 0x96) - s16(rdram, x + W::kValue));
    if (d >= 51) {
        act = chance(rdram, ctx, 300) ? 1 : 0;
    } else if (s16(rdram, s + W::kActiveFrames) >= 2701 && s16(rdram, t + W::kSlot) != -1 &&
               (u16(rdram, t + W::kFlagsA) & 0x50) &&
               double(f32(rdram, t + W::kBody + 8)) < f64(rdram, Tables::kPartnerDepth)) {
        act = chance(rdram, ctx, 300) ? 1 : 0;
    }
    if (s16(rdram, c + C::kSelfMeter) > 89) {
        ctx->r2 = 0;
        return;
    }
    if (is_one_of(s32(rdram, c + C::kOpponentCode), {15, 16, 20}) && chance(rdram, ctx, 500)) {
        ctx->r2 = 0;
        return;
    }
    const int32_t q = quadrant_of(rdram, ctx, t);
    ctx->r2 = ((q & 2) != (s16(rdram, t + W::kIndex) & 2)) ? S32(uint32_t(act)) : 0;
}

// v0 = 1 when the self quadrant differs from the target quadrant of its
// side number (+0x82: 0-1 for the wrestlers with index bit 1, 2-3 for the
// others); 0 whenever the partner gate answers.
GAME_FUNC(ovl_d, 8010ABE4, 0xAC) {
    Frame frame(ctx, 24);
    const uint32_t s = self(rdram);
    args(ctx, uint32_t(index_of(rdram, s)));
    GAME_CALL(80149450);
    if (U32(ctx->r2) != 0) {
        ctx->r2 = 0;
        return;
    }
    const int32_t e = s16(rdram, s + W::kSector), high = index_of(rdram, s) & 2;
    int32_t target;
    if (e == 0 || e == 1) {
        if (!high) {
            ctx->r2 = 0;
            return;
        }
        target = 0;
    } else if (e == 2 || e == 3) {
        if (high) {
            ctx->r2 = 0;
            return;
        }
        target = 2;
    } else {
        ctx->r2 = 0;
        return;
    }
    ctx->r2 = s16(rdram, current(rdram) + C::kSelfQuadrant) != target ? 1 : 0;
}

// ---- flagged-entry state choice ----------------------------------------------------------------------

// Switches to state 13 (marked with bit 1 for mode a0 bit 1) or 3 by a
// chance from the flags of six fixed entries; straight to 13 when the
// selection bits, the self record or the parameters rule it out.
GAME_FUNC(ovl_d, 800FE854, 0x190) {
    const int32_t mode = int32_t(arg_of(ctx, 0));
    push_frame(ctx, choice_frame::kSize);
    put32(rdram, sp(ctx) + choice_frame::kRa, U32(ctx->r31));
    put32(rdram, sp(ctx) + choice_frame::kMode, uint32_t(mode));
    if (!(selection(rdram) & 0x8401)) {
        switch_to(rdram, ctx, 13);
    } else {
        flagged_choice(rdram, ctx, self(rdram), mode);
    }
    ctx->r31 = S32(u32(rdram, sp(ctx) + choice_frame::kRa));
    pop_frame(ctx, choice_frame::kSize);
}

// The choice from the self record's test on (v1 = the self record), on the
// parent's frame.
GAME_FUNC_IN(ovl_d, 800FE884, 0x160) {
    flagged_choice(rdram, ctx, U32(ctx->r3), int32_t(u32(rdram, sp(ctx) + choice_frame::kMode)));
    ctx->r31 = S32(u32(rdram, sp(ctx) + choice_frame::kRa));
    pop_frame(ctx, choice_frame::kSize);
}

// ---- opponent-entry reaction test ----------------------------------------------------------------------

// v0 = 1 when it switched: to 27 when the opponent-entry chance passes, else
// to 123 with parameter 8; the way there is gated by the selection bits,
// options, both records' flags, the perceived values and chances.
GAME_FUNC(ovl_d, 80108478, 0x35C) {
    Frame frame(ctx, 32);
    const uint32_t c = current(rdram), s = self(rdram), o = opponent(rdram);
    ctx->r2 = 0;
    const uint16_t h = u16(rdram, c + C::kSelection);
    if (!(h & 0x8401) || !((h & 0x0001) || rule(rdram, 0x100))) return;
    if (!rule(rdram, 0x20) || !(u8(rdram, s + W::kControl) & 0x08) || !(u8(rdram, o + W::kControl) & 0x08) ||
        s16(rdram, c + C::kOpponentMeter) >= 81) {
        return;
    }
    const uint16_t f = u16(rdram, s + W::kFlagsD);
    const int32_t n = s16(rdram, c + C::kOpponentValue);
    const bool straight = (n < 30 && (f & 0x02)) || (f & 0x04) || s32(rdram, c + C::kState) == 129;
    if (!straight) {
        if (n >= 40) return;
        const bool rated = u8(rdram, kRatingByte) == 1;
        const int32_t w = s32(rdram, kMatchWord);
        if (!chance(rdram, ctx, (rated ? 200 : 100) * w)) {
            ctx->r2 = 0;
            return;
        }
        float p = float(s16(rdram, c + C::kOpponentExtra));
        if (rule(rdram, 0x80000)) p = float(f64(rdram, Tables::kReactionScale) * double(p));
        const int32_t size = s16(rdram, o + W::kChangeSize);
        if (!(double(p) > f64(rdram, Tables::kReactionLimit) || size > 29 || s16(rdram, o + W::kState) == 49)) {
            ctx->r2 = 0;
            return;
        }
        int32_t a = 2 * (rated ? 25 : 15) * w + 20 * size;
        if (f & 0x01) a = zarnet_arith::trunc_w_d(f64(rdram, Tables::kReactionSoft) * double(a));
        if (u8(rdram, kEntryFlags + uint32_t(index_of(rdram, s))) != 0 && (f & 0x02)) {
            a = zarnet_arith::trunc_w_d(f64(rdram, Tables::kReactionFlagged) * double(a));
        }
        if (!chance(rdram, ctx, a)) {
            ctx->r2 = 0;
            return;
        }
    }
    GAME_CALL(801087D4);
    if (U32(ctx->r2) != 0) {
        switch_to(rdram, ctx, 27);
    } else {
        switch_with(rdram, ctx, 123, 8);
    }
    ctx->r2 = 1;
}

// v0 = 1 when the chance for the opponent's entry passes: the entry of the
// table by the opponent's flags and how far it faces from the self
// heading must have flag bit 9; chance 1000 when flagged, else 500.
GAME_FUNC(ovl_d, 801087D4, 0x124) {
    Frame frame(ctx, 24);
    const uint32_t c = current(rdram), o = opponent(rdram);
    ctx->r2 = 0;
    const uint8_t flags = u8(rdram, o + W::kFlagsA);
    if (!(flags & 0x02)) return;
    const int32_t d = absolute(rdram, ctx, angle_difference(rdram, ctx, s32(rdram, c + C::kHeading),
                                                            s32(rdram, o + W::kFacing)));
    int32_t k = (flags & 0x04) ? 4 : 0;
    if (u8(rdram, o + W::kFlagsC + 1) & 0x01) {
        k += d <= 1023 ? 3 : 1;
    } else {
        k += d >= 1024 ? 2 : 0;
    }
    const int32_t e = s16(rdram, Tables::kReactionEntries + 2 * uint32_t(k));
    const uint32_t w = entry_flags(rdram, group_of(rdram), e);
    if (!(w & 0x200)) {
        ctx->r2 = 0;
        return;
    }
    ctx->r2 = chance(rdram, ctx, (w & 0x8000) ? 1000 : 500) ? 1 : 0;
}

// ---- shared position and parameter tests ------------------------------------------------------------

// v0 = 1 when it switched: to 77 by a chance of 500 (selection bit 0,
// parameter bit 22), or to 76 when the opponent stands near the reference
// point of its quadrant and its flags and the parameters allow it.
GAME_FUNC(ovl_d, 80106A04, 0x198) {
    Frame frame(ctx, 24);
    const uint32_t c = current(rdram), o = opponent(rdram);
    const auto permits = [&](uint32_t bits) {
        return (u32(rdram, parameters(rdram) + Param::kPermissions) & bits) != 0;
    };
    ctx->r2 = 0;
    if ((u16(rdram, c + C::kSelection) & 0x0001) && !rule(rdram, 0x400) && permits(0x400000) &&
        chance(rdram, ctx, 500)) {
        switch_to(rdram, ctx, 77);
        ctx->r2 = 1;
        return;
    }
    const float d = distance_to_reference(rdram, ctx, s16(rdram, c + C::kOpponentQuadrant));
    if (!(double(f32(rdram, block_of(rdram) + 0x58)) + f64(rdram, Tables::kCornerReach) > double(d))) {
        ctx->r2 = 0;
        return;
    }
    const uint16_t of = u16(rdram, o + W::kFlagsA);
    if ((of & 0x48) && permits(0x100000)) {
        switch_to(rdram, ctx, 76);
        ctx->r2 = 1;
        return;
    }
    if ((of & 0x20) && (!option(rdram, 0x400) || !rule(rdram, 0x404)) && permits(0x200000)) {
        switch_to(rdram, ctx, 76);
        ctx->r2 = 1;
        return;
    }
    ctx->r2 = 0;
}

// v0 = 1 when the parameter byte chosen by the opponent's code (15 or
// other) and its perceived value (below 100 or not) is 2; a0 = the context.
GAME_FUNC(ovl_d, 801052C0, 0x78) {
    const uint32_t c = current(rdram);
    const bool low = s16(rdram, c + C::kOpponentValue) < 100;
    const uint32_t byte = opponent_code(rdram) == 15 ? (low ? kB31 : kB30) : (low ? kB26 : kB25);
    ctx->r4 = S32(c);
    ctx->r2 = u8(rdram, byte) == 2 ? 1 : 0;
}

// v0 = 1 when it switched to state 75: the opponent near the reference point
// of its quadrant, not too deep, no partner in an odd state 69-77, and a
// perceived extra value of 61 or a passed chance of 100. A self record with
// +0x5C bit 5 or 6 switches to state 0 and still answers 0.
GAME_FUNC(ovl_d, 80105338, 0x1B4) {
    Frame frame(ctx, 24);
    const uint32_t c = current(rdram), s = self(rdram), o = opponent(rdram);
    ctx->r2 = 0;
    if (u16(rdram, s + W::kFlagsA) & 0x60) {
        switch_to(rdram, ctx, 0);
        ctx->r2 = 0;
        return;
    }
    if ((u8(rdram, s + W::kControl) & 0x08) && (u16(rdram, o + W::kFlagsA) & 0x20) && u8(rdram, kModeByte) != 0 &&
        s32(rdram, kCount) < 4) {
        return;
    }
    if (double(f32(rdram, kOpponentPosition + 8)) > f64(rdram, Tables::kCornerDepth)) return;
    if (option(rdram, 0x200) && is_one_of(s16(rdram, partner(rdram) + W::kState), {69, 71, 73, 75, 77})) return;
    const float d = distance_to_reference(rdram, ctx, s16(rdram, c + C::kOpponentQuadrant));
    if (!(double(f32(rdram, block_of(rdram) + 0x58)) + f64(rdram, Tables::kCornerNear) > double(d))) {
        ctx->r2 = 0;
        return;
    }
    if (s16(rdram, c + C::kOpponentExtra) < 61 && !chance(rdram, ctx, 100)) {
        ctx->r2 = 0;
        return;
    }
    switch_to(rdram, ctx, 75);
    ctx->r2 = 1;
}

// Routines the wrestler state handlers and the action planner share: the hold
// duration of nine kinds, the hit of a move (damage, condition, parts, the
// hit-history ring, meters) with its registered tail, and the per-mille
// chance test of twenty-one kinds.
#include <algorithm>

#include "game_code/ovl_d_frames.hpp"
#include "match_flow/match_flow.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;
namespace hit_frame = game_code::ovl_d_frames::hit;
using zarnet_arith::trunc_w_d;

// Each routine reads its arguments from the emulated registers and the records they address in
// rdram, and leaves its answer in r2. Duration evaluates one formula per kind and floors it at
// zero. The hit computes damage, parks its values in r17 to r23 and tail-calls 80125880, which
// works on the same open stack frame and closes it, so the two must agree on registers and frame
// layout. Chance turns a kind into a per-mille number, clamps it and then draws. Duration reads
// the ring of hits and damage that the hit's tail fills.
GAME_DECL(8013067C);
GAME_DECL(80130968);
GAME_DECL_IN(80125880, ovl_d);

namespace {

constexpr uint8_t kModeFlag = 0x04; // +0x6F bit 2: the mode every kind tests

bool mode_flag(const uint8_t* rdram, uint32_t r) { return (u8(rdram, r + W::kMeterFlags) & kModeFlag) != 0; }
int32_t h16(const uint8_t* rdram, uint32_t r, uint32_t o) { return s16(rdram, r + o); }
uint32_t profile(const uint8_t* rdram, uint32_t r) { return u32(rdram, r + W::kParamRow); }
int32_t pbyte(const uint8_t* rdram, uint32_t r, uint32_t o) { return s8(rdram, profile(rdram, r) + o); }

// The effective condition value (the cap while the meter states hold it).
int32_t effective(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    // The call goes through the emulated registers, so a caller must have read its own arguments
    // and any pending r2 first.
    args(ctx, r);
    GAME_CALL(8013070C);
    return int32_t(U32(ctx->r2));
}

// The first row whose threshold the key reaches. The tables end in a row
// every key reaches; a table without one stops at the row limit, on the last
// row read. Returns that row's address.
template <typename Reaches>
uint32_t threshold_row(const uint8_t* rdram, uint32_t table, uint32_t row_size, int limit, Reaches reaches) {
    uint32_t row = table;
    for (int i = 0; i < limit; ++i, row += row_size) {
        if (reaches(int32_t(s16(rdram, row)))) return row;
    }
    // The loop has already stepped past the last row, so one step back gives the row last read;
    // limit must be at least 1.
    return row - row_size;
}
// Descending thresholds: the first not above the key.
int32_t t4(const uint8_t* rdram, uint32_t table, int32_t key, int limit = Shared::kRowLimit) {
    // Rows are two 16-bit values, threshold then result. With rows (90, 10), (50, 20), (0, 30),
    // key 60 fails the first, meets the second and yields 20.
    return s16(rdram, threshold_row(rdram, table, 4, limit, [key](int32_t t) { return t <= key; }) + 2);
}
float t8_float(const uint8_t* rdram, uint32_t table, int32_t key) {
    // The same search over 8-byte rows, with the 16-bit threshold at +0 and a float result at +4.
    return f32(rdram, threshold_row(rdram, table, 8, Shared::kRowLimit, [key](int32_t t) { return t <= key; }) + 4);
}
int32_t t8(const uint8_t* rdram, uint32_t table, int32_t key) {
    return zarnet_arith::trunc_w_s(t8_float(rdram, table, key));
}

// The sums of the hit-history ring: (hits, damage).
std::pair<int32_t, int32_t> ring_sums(const uint8_t* rdram, uint32_t r) {
    const uint32_t ring = u32(rdram, r + kRing);
    int32_t c = 0, s = 0;
    // Sums every slot whatever the current ring index, since only the totals matter. Each slot is
    // a byte pair, hits then damage.
    for (uint32_t i = 0; i < uint32_t(kRingSlots); ++i) {
        c += u8(rdram, ring + 2 * i);
        s += u8(rdram, ring + 2 * i + 1);
    }
    return {c, s};
}

int32_t hold_by_change(const uint8_t* rdram, uint32_t a, uint32_t b) {
    const int32_t change = h16(rdram, a, W::kChangeSize);
    // Here the search runs the other way: the first threshold at or above the change wins, so the
    // table must ascend.
    const uint32_t row = threshold_row(rdram, Shared::kHoldByChange, 4, Shared::kRowLimit,
                                       [change](int32_t t) { return t >= change; });
    const int32_t meter = h16(rdram, a, W::kMeter);
    const int32_t t0 = s16(rdram, row + 2) + h16(rdram, b, W::kMeter) / 5 + 95;
    const int32_t t1 = 2 * h16(rdram, a, 0x36);
    // A's own meter and value shorten the hold, while B's meter in t0 lengthens it.
    const int32_t t2 = meter / 3 + h16(rdram, a, W::kValue) / 2;
    const auto [c, s] = ring_sums(rdram, a);
    // An empty ring has no hits to divide by, so its average counts as 0.
    const int32_t average = c != 0 ? zarnet_arith::div_s32(s, c) : 0;
    // Only average damage above 15 adds time: 4 hits totalling 100 average 25 and add 10, while an
    // average of 12 adds nothing.
    const int32_t t3 = std::max(average - 15, 0);
    int32_t x = t0 + t1 - t2 + t3;
    if (mode_word(rdram) & 0x80000) {
        // With this rule bit the hold is doubled before the limit is tested. At meter 95, an x of
        // 100 becomes 200 and then 175; without the bit it becomes 87. At meter 80 neither limit
        // applies and the results are 200 and 100.
        x = trunc_w_d(2.0 * x);
        if (x >= 180 && meter >= 90) x = 175;
    } else if (x >= 90 && meter >= 90) {
        x = 87;
    }
    return x;
}

} // namespace

// ---- duration ----------------------------------------------------------------------------

// a0 = record A, a1 = record B (kinds 0, 1, 3, 5, 6), a2 = kind 0-8 -> v0 frames, never negative.
GAME_FUNC(ovl_d, 80125B08, 0x548) {
    Frame frame(ctx, 24);
    const uint32_t a = arg_of(ctx, 0), b = arg_of(ctx, 1);
    const int32_t kind = int32_t(arg_of(ctx, 2));
    const int32_t value = h16(rdram, a, W::kValue), meter = h16(rdram, a, W::kMeter);
    // Shared by kinds 2, 4 and 7. Value 100 and meter 60 give 25 + 30 = 55, so kind 2 yields 45,
    // kind 4 yields 125 and kind 7 yields 180, or 360 with its flag.
    const int32_t y = value / 4 + meter / 2;
    const bool flag = mode_flag(rdram, a);
    // B is read only for the kinds that take one; for the others a1 need not hold a record
    // address.
    const int32_t b_meter = kind == 0 || kind == 1 || kind == 3 || kind == 5 || kind == 6 ? h16(rdram, b, W::kMeter) : 0;
    int32_t x = 0;
    switch (kind) {
    case 0: {
        if (flag) break;
        int32_t n = h16(rdram, a, 0x86);
        // Taking 2 from n lengthens the hold by 160. With change 20, value 100, meter 60 and n 1,
        // x is 240 - 80 - 80 = 80; with this bit n is -1 and x is 240.
        if (u16(rdram, b + W::kFlagsD) & 0x4) n -= 2;
        x = (3 * h16(rdram, a, W::kChangeSize) + 180) - (value + meter) / 2 - 80 * n;
        const uint16_t flags = u16(rdram, a + W::kFlagsA);
        if ((u32(rdram, kOptionWord) & 0x200) && (flags & 0x20)) x = trunc_w_d(x * f64(rdram, Shared::kHoldRuleScale));
        // Both scales can apply to the same hold, each truncating its own result, so swapping them
        // could change the last frame.
        if (flags & 0x10) x = trunc_w_d(x * f64(rdram, Shared::kHoldFlagScale));
        break;
    }
    case 1: x = hold_by_change(rdram, a, b); break;
    case 2: x = flag ? 0 : 100 - y; break;
    // The mode gives this kind a fixed 60 where most others give 0. Otherwise B meter 80, value
    // 100 and meter 60 give (340 - 115) / 2 = 112.
    case 3: x = flag ? 60 : ((300 + b_meter / 2) - (value + meter / 4)) / 2; break;
    case 4:
        // Leaving the switch here keeps x at 0, both in the mode and while an enabled second count
        // is below 6.
        if (flag || (u8(rdram, kSecondCountSetting) != 0 && s32(rdram, kSecondCount) < 6)) break;
        x = 180 - y;
        break;
    case 5: x = flag ? 0 : ((200 + b_meter / 2) - (value + meter / 4)) / 2; break;
    case 6: x = flag ? 0 : ((300 + b_meter / 2) - (value + meter / 4)) / 2; break;
    case 7:
        if (flag) break;
        x = (u32(rdram, a + W::kFlags50) & 0x4) ? 800 - 8 * y : 400 - 4 * y;
        break;
    // This kind ignores the mode flag. Value 100, meter 60 and a fall count of 2 give 52 + 20 + 10
    // = 82.
    case 8: x = (256 - value) / 3 + (100 - meter) / 2 + 5 * s32(rdram, a + kFallCount); break;
    default: break;
    }
    // Strong records can drive the formulas below zero, which becomes 0; an unknown kind also
    // gives 0.
    ctx->r2 = S32(uint32_t(std::max(x, 0)));
}

// ---- hit ---------------------------------------------------------------------------------

// a0 = move owner P (its move entry), a1 = giver Q, a2 = receiver R -> v0 damage total.
GAME_FUNC(ovl_d, 801256C4, 0x444) {
    const uint32_t p = arg_of(ctx, 0), q = arg_of(ctx, 1), r = arg_of(ctx, 2);
    const uint32_t base = open_saved_frame(rdram, ctx, hit_frame::kSize, hit_frame::kS0, hit_frame::kSaved, hit_frame::kRa);
    // f20 is stored separately from the general registers and must be saved before the factor
    // overwrites it below; the tail reloads it from this slot.
    putd(rdram, base + hit_frame::kF20, ctx->f20.d);

    const uint32_t e = u32(rdram, p + W::kEntry);
    const int32_t power = s8(rdram, e + 0x06);
    // g selects the giver's attack byte and h the receiver's matching defence byte; the tail uses
    // h again as the index of the struck part.
    const int32_t g = s8(rdram, e + 0x0B), h = s8(rdram, e + 0x0C);
    const float f = meter_factor(rdram, ctx, q, g);
    ctx->f20.d = f;
    int32_t t0 = trunc_w_d(f64(rdram, Shared::kHitScale) * ((f64(rdram, Shared::kHitAdd) + double(f)) * power));
    // Giver byte 7 against receiver byte 4 at power 25 gives 3 * 25 / 10 = 7.
    int32_t t1 = ((pbyte(rdram, q, 0x0A + uint32_t(g)) - pbyte(rdram, r, 0x0F + uint32_t(h))) * power) / 10;
    // The other two terms vanish with zero power because they multiply by it; this one needs the
    // explicit test.
    int32_t t2 = power != 0 ? (h16(rdram, q, W::kMeter) - h16(rdram, r, W::kMeter)) / 10 : 0;
    // Each term is floored separately, so a giver behind in one comparison loses only that term
    // and not damage from the others.
    int32_t total = std::max(t0, 0) + std::max(t1, 0) + std::max(t2, 0);
    if (mode_flag(rdram, q)) total = trunc_w_d(total * f64(rdram, Shared::kHitModeScale));

    const int32_t state = h16(rdram, r, W::kState);
    int32_t mode = state == 72 || state == 76 || state == 78 ? 1 : 0;
    // The move's own flag overrides the mode chosen from the receiver's state. Only mode 0 hits
    // enter the ring later.
    if (u32(rdram, e + Entry::kFlags) & 0x08000000) mode = 2;

    // These registers are the tail's inputs and must keep their values across the call to
    // 80130730.
    ctx->r16 = S32(p);
    ctx->r17 = S32(q);
    ctx->r18 = S32(r);
    ctx->r19 = S32(uint32_t(mode));
    ctx->r20 = S32(uint32_t(total));
    ctx->r21 = S32(uint32_t(power));
    ctx->r22 = S32(uint32_t(h));
    ctx->r23 = S32(e);
    // The total is passed negated, as a reduction.
    args(ctx, r, uint32_t(-total), uint32_t(mode));
    GAME_CALL(80130730);
    // The frame stays open on purpose: the tail restores from it and sets the return value.
    GAME_TAIL_CALL_IN(80125880, ovl_d);
}

// The hit's tail on its frame and registers: the ring, the cap, the parts,
// the weakest part, both meters and the hit marks; the frame's return.
GAME_FUNC_IN(ovl_d, 80125880, 0x288) {
    const uint32_t q = U32(ctx->r17), r = U32(ctx->r18), e = U32(ctx->r23);
    const int32_t mode = int32_t(U32(ctx->r19)), total = int32_t(U32(ctx->r20));
    const int32_t power = int32_t(U32(ctx->r21)), h = int32_t(U32(ctx->r22));

    if (mode == 0 && total != 0) {
        const uint32_t cell = u32(rdram, r + kRing) + 2 * u32(rdram, r + kRingIndex);
        put8(rdram, cell, uint8_t(u8(rdram, cell) + 1));
        // Both counters are single bytes and wrap modulo 256.
        put8(rdram, cell + 1, uint8_t(u8(rdram, cell + 1) + uint32_t(total)));
    }

    int32_t u = total / 4;
    // A hit with power lowers the ceiling by at least 1: total 22 takes 5, total 3 takes 1, and
    // zero power with zero total takes nothing.
    if (u <= 0) u = power != 0 ? 1 : 0;
    int16_t cap = int16_t(h16(rdram, r, W::kCeiling) - u);
    // 64 is the lowest ceiling a hit can leave.
    if (cap < 65) cap = 64;
    put16(rdram, r + W::kCeiling, uint16_t(cap));

    const bool state76 = h16(rdram, r, W::kState) == 76;
    for (uint32_t i = 0; i < 5; ++i) {
        float d = float(s8(rdram, e + 0x12 + i));
        // The extra damage, from a table of three floats per giver type, goes only to parts the
        // move already harms. The call below is still made for all five parts.
        if (state76 && d != 0.0f) {
            d += f32(rdram, Shared::kTypeDamage + 12 * uint32_t(pbyte(rdram, q, 0x16)) + 4 * uint32_t(pbyte(rdram, r, 0x16)));
        }
        args(ctx, r, i, game_code::float_to_bits(-d));
        GAME_CALL(8013067C);
    }

    if (h != 4) {
        // Starting from 50 means a part is recorded only at 50 or less and no higher than the
        // other three; ties go to the struck part. For 40, 60, 55, 70, a hit on part 0 is recorded
        // and one on part 2 is not.
        float least = 50.0f;
        for (uint32_t i = 0; i < 4; ++i) least = std::min(least, f32(rdram, r + W::kFactors + 4 * i));
        if (f32(rdram, r + W::kFactors + 4 * uint32_t(h)) <= least) put8(rdram, r + W::kKindIndex, uint8_t(h));
    }

    int32_t a = s8(rdram, e + 0x07);
    if (h16(rdram, q, W::kState) != 76 && h16(rdram, q, W::kValue) < 49) a += 3;
    if (u8(rdram, q + W::kRecoveryFlags) & 0x2) {
        // The giver's change is floored at 0 here, whereas the receiver's below may go negative.
        a = std::max(0, a + s8(rdram, Shared::kMeterBonus + uint32_t(pbyte(rdram, q, 0x05))));
    }
    args(ctx, q, uint32_t(a));
    GAME_CALL(80130968);

    int32_t b = s8(rdram, e + 0x08);
    if (u8(rdram, r + W::kRecoveryFlags) & 0x2) b += s8(rdram, Shared::kMeterBonus + uint32_t(pbyte(rdram, r, 0x05)));
    args(ctx, r, uint32_t(b));
    GAME_CALL(80130968);

    args(ctx, r, 3);
    GAME_CALL(801309F4);
    or8(rdram, q + W::kMeterFlags, 0x10);
    or8(rdram, r + W::kMeterFlags, 0x10);

    const uint32_t base = sp(ctx);
    // f20 has to be reloaded while the frame is still open. The total is returned from a local,
    // since closing the frame hands r20 back to the caller.
    ctx->f20.d = f64(rdram, base + hit_frame::kF20);
    close_saved_frame(rdram, ctx, hit_frame::kSize, hit_frame::kS0, hit_frame::kSaved, hit_frame::kRa);
    ctx->r2 = S32(uint32_t(total));
}

// ---- chance ------------------------------------------------------------------------------

namespace {

// c / d for the kinds with a divisor: a zero divisor gives an infinite
// quotient, which converts to the most negative integer (no chance).
int32_t scaled(const uint8_t* rdram, uint32_t scale, uint32_t numerator, double divisor) {
    return trunc_w_d(f64(rdram, scale) * (f64(rdram, numerator) / divisor));
}

int32_t chance_of(uint8_t* rdram, zarnet_context* ctx, uint32_t x, uint32_t y, int32_t kind, int32_t hx, bool& no_draw) {
    const int32_t meter = h16(rdram, x, W::kMeter);
    const bool flag = mode_flag(rdram, x);
    auto move = [&](uint32_t o) { return int32_t(s8(rdram, u32(rdram, x + W::kEntry) + o)); };
    switch (kind) {
    case 0: return t4(rdram, Shared::kChance0, meter);
    case 1: {
        // This option replaces the kind's own table with the kind 10 formula.
        if (u32(rdram, profile(rdram, x) + Param::kOptions) & 0x1000) return chance_of(rdram, ctx, x, y, 10, hx, no_draw);
        int32_t v = t4(rdram, Shared::kChance1, meter);
        // Bytes are compared in groups of three: 8 against 5 gives 2 - 1 and doubles, while 5
        // against 3 gives 1 - 1 and does not.
        if (pbyte(rdram, x, 0x15) / 3 - pbyte(rdram, y, 0x15) / 3 > 0) v *= 2;
        if (u32(rdram, y + W::kFlags50) & 0x4) {
            // Stacks with the doubling above, so 150 can reach 1200, which the caller clamps to
            // 1000.
            if (hx > 191) v *= 4;
            else if (hx >= 128) v *= 2;
        }
        return v;
    }
    case 2:
        // no_draw makes the caller answer 0 without drawing, unlike a plain chance of 0, which
        // still goes through the draw.
        if (flag) return no_draw = true, 0;
        return t8(rdram, Shared::kChance2, hx);
    case 3: return t4(rdram, Shared::kChance3, meter);
    case 4: {
        const int32_t d = 15 - move(0x09) - pbyte(rdram, y, 0x02) - meter / 30;
        return scaled(rdram, Shared::kChanceDA8, Shared::kChanceD88, double(d));
    }
    case 5: return 125;
    case 6: {
        int32_t c = 0;
        // The effective value is fetched only when the rule bit is clear; a value of 24 or less
        // then opens the table.
        if ((mode_word(rdram) & 0x10000) || effective(rdram, ctx, y) <= 24) {
            c = zarnet_arith::trunc_w_s(f32(rdram, Shared::kChance6 + 4 * uint32_t(move(0x0A))));
        }
        if ((u32(rdram, profile(rdram, x) + Param::kOptions) & 0x4) && flag) c = 250;
        return c;
    }
    case 7: {
        // The first fall adds nothing to the divisor and each later one adds 6, so a count of 3
        // adds 12.
        const int32_t d = s8(rdram, Shared::kChance7 + uint32_t(pbyte(rdram, x, 0x07))) + 6 * (s32(rdram, x + kFallCount) - 1);
        return scaled(rdram, Shared::kChanceDB8, Shared::kChanceD90, double(float(d)));
    }
    case 8: return meter >= 90 ? 0 : t8(rdram, Shared::kChance8, hx);
    case 9: {
        if (flag) return no_draw = true, 0;
        // The integer division counts whole tens before the float division: meter 47 gives 5.
        const float q = float((100 - meter) / 10) / t8_float(rdram, Shared::kChance9, hx);
        return trunc_w_d(f64(rdram, Shared::kChanceD98) * double(q));
    }
    case 10: {
        const int32_t d = h16(rdram, y, W::kMeter) - meter;
        // Y ahead by 30 gives 500, and a lead of 80 or more ends at 0 after the clamp; a level or
        // trailing Y leaves 800.
        return d >= 0 ? 800 - 10 * d : 800;
    }
    case 11: return scaled(rdram, Shared::kChanceDA8, Shared::kChanceDA0, double(4 - pbyte(rdram, x, 0x06)));
    case 12: {
        if (flag) return 1000;
        const int32_t d = pbyte(rdram, y, 0x15) / 3 - pbyte(rdram, x, 0x15) / 3;
        // Group 0 is for a negative difference, and 0, 1, 2 map to groups 1, 2, 3. Each group is
        // 20 bytes, five 4-byte rows, so the limit of 5 keeps the search inside its group.
        const int32_t group = d >= 0 ? d + 1 : 0;
        return t4(rdram, Shared::kChance12 + 20 * uint32_t(group), effective(rdram, ctx, y), 5);
    }
    case 13: return t4(rdram, Shared::kChance13, meter);
    case 14: return scaled(rdram, Shared::kChanceDB8, Shared::kChanceDB0, double(float(meter / 10 + hx / 10 + 1)));
    case 15: return t4(rdram, Shared::kChance15, h16(rdram, x, W::kPress));
    case 16: return 700;
    case 17: return 500;
    case 18: return 600;
    case 19:
    case 20: return 100 * s8(rdram, x + 0x79);
    default: return 0;
    }
}

} // namespace

// a0 = record X, a1 = record Y, a2 = kind 0-20 -> v0 = 1 when the drawn chance passes.
GAME_FUNC(ovl_d, 80126050, 0x7D0) {
    const uint32_t x = arg_of(ctx, 0), y = arg_of(ctx, 1);
    const int32_t kind = int32_t(arg_of(ctx, 2));
    Frame frame(ctx, 40);
    // Computed for every kind before the switch, after the arguments are safely in locals because
    // the call reuses their registers.
    const int32_t hx = effective(rdram, ctx, x);
    bool no_draw = false;
    // The formulas may run below 0 or above 1000, so the range is enforced here once for all
    // kinds.
    const int32_t c = std::clamp(chance_of(rdram, ctx, x, y, kind, hx, no_draw), 0, 1000);
    if (no_draw) {
        ctx->r2 = 0;
        return;
    }
    ctx->r2 = chance(rdram, ctx, c) ? 1 : 0;
}

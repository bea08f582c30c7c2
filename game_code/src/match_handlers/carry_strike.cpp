// Carry and strike state handlers of the match overlay: the carrier takes
// its opponent to a side of the arena (the side choice and the step of
// both), the carried wrestler follows or reverses; the strike whose
// defender may arm a counter that the attacker answers on one exact frame;
// a move path and the next motion of the selected entry.
#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;
using game_code::float_to_bits;

// Moves two wrestlers through a carry with one handler for each of them, and also runs a strike
// and two shorter moves. The carry handlers talk through one bit word in the carrier's record:
// either side can report there that the arena side is reached, and the carried one reads from it
// when to reverse or to begin its last motion. The carrier chooses a side once, then both records
// are moved by the same vector until they arrive. The strike pair works in a similar way through a
// counter byte in both records. Several first sub-states fall through, so their follow-up work
// starts in the same call.
GAME_DECL(800F9494);
GAME_DECL(8013C46C);
GAME_DECL(8013D3C4);
GAME_DECL(8013D6B4);
GAME_DECL(8013E200);
GAME_DECL(8013EB40);
GAME_DECL(8013EBB4);
GAME_DECL(8013EC74);
GAME_DECL(80140CF8);
GAME_DECL(80142D40);
GAME_DECL(80142F20);
GAME_DECL(80143B00);
GAME_DECL(80145840);
GAME_DECL(80146C28);

namespace {

// The angle at +0x0C is absolute while the carrier turns in sub-states 0 and 1, and relative to
// the carrier's heading from sub-state 2 on.
constexpr uint32_t kCarryWork = 0x8015DC70; // 16 bytes by wrestler: x, +4, distance, angle
constexpr uint32_t kSideAngles = 0x80153C10, kNearAngles = 0x80153C30; // s32 by side code
constexpr uint32_t kSideMasks = 0x80153C50;                             // u16 by side code
constexpr uint32_t kEntryFollow = 0x800A1BA0;                           // 548 bytes by group
constexpr uint32_t kEntryFollowSize = 548;
// Bits of a carry, read from the carrier's record by both handlers: 0x01 side reached, 0x02 last
// motion of the carrier begun, 0x08 reversed, 0x40 turning and confinement left out.
constexpr uint32_t kBits = W::kProgress;
// In a carry only 0x02 in the carried wrestler's byte brings the reversal. In the strike 0x02 or
// 0x04 in the defender's byte arms the counter, and 0x01 in the attacker's byte says that it was
// answered.
constexpr uint32_t kCounterBits = W::kResult;
constexpr uint32_t kNoFinalConfine = W::kThrowKind; // u8 1: the final confinement is skipped
constexpr uint32_t kCounterFrame = W::kBlock2D8;    // u8

// The wrestler of the block is r and its opponent is p, so the carrier is r in one handler and p
// in the other.
struct Carry : StateHandler {
    uint32_t p;
    int32_t idx;

    Carry(uint8_t* rd, zarnet_context* c)
        : StateHandler(rd, c), p(u32(rd, block + Block::kOpponent)), idx(s32(rd, block + Block::kIndex)) {}

    uint16_t bits(uint32_t rec) const { return u16(rdram, rec + kBits); }
    // Bits are only added here, so a raised bit waits for the other wrestler's handler whichever
    // of the two runs first.
    void set_bits(uint32_t rec, uint16_t b) const { or16(rdram, rec + kBits, b); }
    int32_t motion_of(uint32_t rec, int32_t n) const { return move_motion(rdram, ctx, rec, n); }
    int16_t motion_number(uint32_t rec) const { return s16(rdram, rec + W::kMotion); }
    int32_t heading(uint32_t rec) const { return s32(rdram, rec + W::kFacing); }
    void restart(uint32_t rec, int32_t m, int32_t mode) const {
        args(ctx, rec, uint32_t(m), uint32_t(mode));
        GAME_CALL(80140CF8);
    }
    // The area confinement of `first` carrying `second`; v0 = its side flags.
    int32_t confine_pair(uint32_t first, uint32_t second, float divisor, uint32_t points) const {
        // The fifth argument is passed on the stack at +16, above the room kept for the four
        // register arguments, so the frame must stay open until the call is done.
        Frame frame(ctx, 24);
        put32(rdram, sp(ctx) + 16, points);
        args(ctx, first, second, 0, float_to_bits(divisor));
        GAME_CALL(8013EB40);
        return int32_t(U32(ctx->r2));
    }
    void confine_by_rule(uint32_t first, uint32_t second) const {
        args(ctx, first, second, 0, 0);
        GAME_CALL(8013EC74);
    }
    void confine_strike(uint32_t first, uint32_t second) const {
        Frame frame(ctx, 24);
        put32(rdram, sp(ctx) + 16, 0x300);
        put32(rdram, sp(ctx) + 20, 0xFFFFE);
        args(ctx, first, second, 0, float_to_bits(4.0f));
        GAME_CALL(8013EBB4);
    }
    void prepare_path(uint32_t rec, uint32_t other) const {
        args(ctx, rec, other, 0);
        GAME_CALL(80145840);
    }
    bool path_step(uint32_t rec) const {
        args(ctx, rec, 0);
        GAME_CALL(80146C28);
        return U32(ctx->r2) != 0;
    }
    int32_t toward_point(uint32_t rec, int32_t side) const {
        args(ctx, rec, uint32_t(side));
        GAME_CALL(80142F20);
        return int32_t(U32(ctx->r2));
    }
    // The other wrestler placed at `distance` from `from` along `heading`.
    void place_at(uint32_t from, uint32_t placed, float distance, int32_t along) const {
        Frame frame(ctx, 40);
        const uint32_t vector = frame.at(0x18);
        putf(rdram, vector, 0.0f);
        putf(rdram, vector + 8, distance);
        rotate_point(rdram, ctx, from + W::kPosX, vector, along, placed + W::kPosX);
    }
    void carry_step() const {
        args(ctx, r, p);
        GAME_CALL(8013D6B4);
    }
    // The call yields a side code, and the point has arrived when that code equals the side saved
    // in rec itself. For the carried wrestler this relies on the copy that 8013D3C4 stores in its
    // record.
    bool near_point(uint32_t rec, uint32_t point) const {
        args(ctx, rec, point, 1);
        GAME_CALL(8013E200);
        return int32_t(U32(ctx->r2)) == s16(rdram, rec + W::kSavedSector);
    }
    void select_common(uint32_t rec, int32_t e) const {
        args(ctx, rec, uint32_t(e));
        GAME_CALL(800FA2D8);
    }
    void plain_state(uint32_t rec, int32_t s) const {
        args(ctx, rec, uint32_t(s));
        GAME_CALL(800F8EE0);
    }
    bool final_confine(uint32_t carrier, uint32_t rec) const {
        return u8(rdram, rec + kNoFinalConfine) != 1 && !(bits(carrier) & 0x40);
    }
};

// Whether wrestler k keeps its side of the arena occupied.
bool occupying(const uint8_t* rdram, uint32_t k) {
    // State 24 is enough alone. Otherwise flag 0x0008 and bit 0x08 of the second word are both
    // needed, with either state 12 or the two bits 0x0800 and 0x20.
    const int16_t state = s16(rdram, k + W::kState);
    const uint16_t a = u16(rdram, k + W::kFlagsA), f = u16(rdram, k + W::kFlags5A);
    if (state == 24) return true;
    if (!(a & 0x0008)) return false;
    return (state == 12 && (f & 0x08)) || ((a & 0x0800) && (f & 0x20) && (f & 0x08));
}

void carrier(const Carry& h) {
    uint8_t* rdram = h.rdram;
    zarnet_context* ctx = h.ctx;
    const uint32_t r = h.r, p = h.p;
    const uint32_t work = kCarryWork + 16 * uint32_t(h.idx);
    // Read before any new entry is selected, so the flags of the entry chosen in sub-state 1 first
    // count in the next call.
    const uint32_t e = entry_flags(rdram, r);
    or16(rdram, r + W::kFlagsA, 0x0001);
    or16(rdram, r + W::kFlagsC, 0x2000);
    switch (h.sub()) {
    case 0: {
        // The motion starts before the side is chosen, because 8013D3C4 tests the motion number
        // and the turn below is spread over the countdown.
        h.motion(h.motion_of(r, 0), 2);
        putf(rdram, work, 0.0f);
        putf(rdram, work + 8, planar_offset(rdram, ctx, r + W::kPosX, p + W::kPosX, 0));
        args(ctx, r, p);
        GAME_CALL(8013D3C4);
        put32(rdram, work + 0x0C, U32(ctx->r2));
        // A motion of length 0 turns in one frame.
        int32_t length = h.countdown();
        if (length == 0) length = 1;
        // Whole-number division drops the remainder: a difference of 1000 over 30 frames gives 33
        // a frame, 990 in all.
        put32(rdram, r + W::kTurn, uint32_t(angle_difference(rdram, ctx, s32(rdram, work + 0x0C), h.heading(r)) / length));
        h.set_sub(1);
        [[fallthrough]];
    }
    case 1:
        if (!(h.bits(r) & 0x40)) {
            h.confine_pair(r, p, 1.0f, 2);
            put32(rdram, r + W::kFacing, uint32_t(angle_sum(rdram, ctx, h.heading(r), s32(rdram, r + W::kTurn))));
            // 2048 is half a turn, so the carried wrestler faces the carrier. Placing it again at
            // the distance measured in sub-state 0 makes the pair turn as one body.
            put32(rdram, p + W::kFacing, uint32_t(h.heading(r) + 2048));
            h.place_at(r, p, f32(rdram, work + 8), h.heading(r));
        }
        // The reversal needs the exact frame, not a later one. The carrier then plays motion 1 of
        // the opponent's entry, and bit 0x08 tells the carried handler to take the other half.
        if (s16(rdram, r + W::kFrame) == int32_t(u8(rdram, r + kCounterFrame)) && (u8(rdram, p + kCounterBits) & 0x02)) {
            h.motion(h.motion_of(p, 1), 1);
            h.plain_state(r, 89);
            h.set_bits(r, 0x08);
            put32(rdram, r + W::kHolder, u32(rdram, h.block + Block::kOpponentIndex));
        } else if (!h.running()) {
            move_effect(rdram, ctx, r, r, p);
            const int32_t group = s8(rdram, r + W::kSelectedSlot);
            const int32_t entry = s16(rdram, r + W::kSelected);
            // One byte per entry, in rows of 548 by group: group 2, entry 5 reads offset 1101. A
            // byte of 3 there selects entry 295 of the same group.
            const uint8_t follow = u8(rdram, kEntryFollow + kEntryFollowSize * uint32_t(group) + uint32_t(entry));
            select_entry(rdram, ctx, r, group, 292 + follow);
            h.motion(h.motion_of(r, 0), 3);
            h.set_sub(2);
        }
        break;
    case 2:
        // Distance and angle are measured anew, since the turn and its confinement may have moved
        // the pair. Storing the angle relative to the heading lets sub-state 3 keep the grip while
        // the carrier steers.
        putf(rdram, work + 8, planar_offset(rdram, ctx, r + W::kPosX, p + W::kPosX, 0));
        putf(rdram, work, 0.0f);
        putf(rdram, work + 4, 0.0f);
        put32(rdram, work + 0x0C, uint32_t(angle_difference(rdram, ctx, heading_between(rdram, ctx, r + W::kPosX, p + W::kPosX), h.heading(r))));
        h.carry_step();
        h.set_sub(3);
        break;
    case 3: {
        if (!h.running()) h.restart(r, h.motion_of(r, 0), 0);
        if ((e & 0x1000) && !(h.bits(r) & 0x40)) {
            // With flag 0x20000 the carrier aims half a turn away from its goal and so travels
            // backwards. The heading changes by at most 22 a call, so a full half turn would take
            // 94 calls.
            const int32_t aim = h.toward_point(r, s16(rdram, r + W::kSavedSector)) + ((e & 0x20000) ? 2048 : 0);
            args(ctx, r, uint32_t(aim), 22, 0);
            GAME_CALL(800F9494);
            put32(rdram, p + W::kFacing, uint32_t(h.heading(r) + 2048));
            h.place_at(r, p, f32(rdram, work + 8), h.heading(r) + s32(rdram, work + 0x0C));
        }
        h.carry_step();
        // The mask keeps the index within the four sides, even for a negative code: -1 becomes 3.
        const uint16_t side_mask = u16(rdram, kSideMasks + 2 * (uint32_t(int32_t(s16(rdram, r + W::kSavedSector))) & 3));
        if (!(e & 0x1000)) {
            if (uint32_t(h.confine_pair(r, p, 1.0f, 2)) & side_mask) h.set_bits(r, 0x01);
        } else {
            // Flag 0x40000 hands this test to the carried handler, which checks a joint of its own
            // wrestler and raises the same bit in the carrier's record.
            if (!(e & 0x40000) && h.near_point(r, r + W::kBody)) h.set_bits(r, 0x01);
            if (!(h.bits(r) & 0x40)) h.confine_pair(r, p, 1.0f, 2);
        }
        if (h.bits(r) & 0x01) {
            // The carried handler waits for 0x02 and not for 0x01, so its last motion can't begin
            // before the carrier's.
            h.set_bits(r, 0x02);
            h.motion(h.motion_of(r, 2), 3);
            h.set_sub(4);
        }
        break;
    }
    case 4:
        if (h.final_confine(r, r)) h.confine_by_rule(r, p);
        h.ended(0);
        break;
    default: break;
    }
}

void carried(const Carry& h) {
    uint8_t* rdram = h.rdram;
    zarnet_context* ctx = h.ctx;
    // The move belongs to the opponent here: entry, flags, bits and motions are read from g, while
    // x is the wrestler being driven.
    const uint32_t x = h.r, g = h.p;
    const uint32_t entry = u32(rdram, g + W::kEntry);
    const uint32_t e = entry_flags(rdram, g);
    or16(rdram, x + W::kFlagsA, 0x0001);
    or16(rdram, x + W::kFlagsC, 0x2000);
    switch (h.sub()) {
    case 0:
        // Motions 1 and 3 of the carrier's entry are for the carried wrestler, 0 and 2 for the
        // carrier.
        h.motion(h.motion_of(g, 1), 2);
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        if (!(h.bits(g) & 0x40)) h.confine_pair(x, g, 1.0f, 2);
        // Answers the carrier's reversal: x now plays motion 0 of its own entry and enters state
        // 88, while the former carrier is in state 89 with motion 1 of that entry.
        if (h.bits(g) & 0x08) {
            args(ctx, x);
            GAME_CALL(800F9074);
            or16(rdram, x + W::kFlagsB, 0x0004);
            put32(rdram, x + W::kHeld1, u32(rdram, h.block + Block::kOpponentIndex));
            h.motion(h.motion_of(x, 0), 1);
            h.plain_state(x, 88);
        } else if (!h.running()) {
            h.restart(x, h.motion_of(g, 1), 3);
            h.set_sub(2);
        }
        break;
    case 2: {
        if (!h.running()) h.restart(x, h.motion_of(g, 1), 0);
        const uint16_t side_mask = u16(rdram, kSideMasks + 2 * (uint32_t(int32_t(s16(rdram, g + W::kSavedSector))) & 3));
        if (e & 0x1000) {
            if ((e & 0x40000) && h.near_point(x, x + W::joint(u8(rdram, entry + 0x10)))) h.set_bits(g, 0x01);
            if (!(h.bits(g) & 0x40)) h.confine_pair(x, g, 1.0f, 2);
        } else {
            const uint32_t v = uint32_t(h.confine_pair(x, g, 1.0f, 2));
            // Arrival by confinement: the flags returned for the pair must include the chosen
            // side, so touching another side doesn't end the carry.
            if ((v & 0xFFFF) && (e & 0x40000) && (v & side_mask)) h.set_bits(g, 0x01);
        }
        if (h.bits(g) & 0x02) {
            h.motion(h.motion_of(g, 3), 3);
            h.set_sub(3);
        }
        break;
    }
    case 3:
        if (h.final_confine(g, x)) h.confine_by_rule(x, g);
        h.ended(0x7A00);
        break;
    default: break;
    }
}

} // namespace

GAME_FUNC(ovl_d, 8013CA9C, 0x600) { carrier(Carry(rdram, ctx)); }

GAME_FUNC(ovl_d, 8013D09C, 0x328) { carried(Carry(rdram, ctx)); }

// The side the carrier a0 takes the carried wrestler a1 to, kept in both
// records' +0x84; v0 = the angle to carry along.
GAME_FUNC(ovl_d, 8013D3C4, 0x2F0) {
    const uint32_t r = arg_of(ctx, 0), p = arg_of(ctx, 1);
    const uint32_t e = entry_flags(rdram, r);
    auto store = [&](int32_t side) {
        put16(rdram, r + W::kSavedSector, uint16_t(side));
        put16(rdram, p + W::kSavedSector, uint16_t(side));
    };
    auto toward = [&](int32_t side) {
        args(ctx, r, uint32_t(side));
        GAME_CALL(80142F20);
        return int32_t(U32(ctx->r2));
    };
    if (!(e & 0x1000)) {
        Frame frame(ctx, 40);
        args(ctx, r + W::kPosX, u32(rdram, r + W::kFacing), frame.at(0x18));
        GAME_CALL(80143B00);
        const int32_t s = int32_t(U32(ctx->r2));
        // Only the carrier's record gets the side on this path. With flag 0x20000 the opposite
        // side is saved but the angle still comes from s: for s = 1 side 3 is saved and the angle
        // of side 1 returned.
        put16(rdram, r + W::kSavedSector, uint16_t((e & 0x20000) ? ((s & 3) ^ 2) : s));
        ctx->r2 = S32(u32(rdram, kSideAngles + 4 * uint32_t(s & 3)));
        return;
    }
    if (s16(rdram, r + W::kMotion) == 0x30C0) {
        // This motion takes the side before the current sector, wrapping from 0 to 3, and bit 0x40
        // keeps both handlers from turning or confining the pair during it.
        or16(rdram, r + kBits, 0x40);
        const int32_t side = (s16(rdram, r + W::kSector) - 1) & 3;
        store(side);
        ctx->r2 = S32(uint32_t(toward(side)));
        return;
    }
    bool occupied[4] = {false, false, false, false};
    // Sides held by the other wrestlers in use are marked; the pair itself must not block its own
    // choice.
    for (int32_t k = 0; k < kWrestlers; ++k) {
        const uint32_t w = record_of(k);
        if (w == r || w == p || !in_use(rdram, k)) continue;
        if (occupying(rdram, w)) occupied[uint32_t(int32_t(s16(rdram, w + W::kSavedSector))) & 3] = true;
    }
    // The nearest side code by angle; a later code wins a tie.
    int32_t best = 2048, side = 0;
    const int32_t facing = s32(rdram, r + W::kFacing);
    for (int32_t s = 0; s < 4; ++s) {
        const int32_t d = angle_difference(rdram, ctx, s32(rdram, kNearAngles + 4 * uint32_t(s)), facing);
        const int32_t a = d < 0 ? -d : d;
        if (a <= best) best = a, side = s;
    }
    // Exchanges 0 with 2 and 1 with 3, since a backwards carry goes to the side behind the
    // carrier.
    if (e & 0x20000) side ^= 2;
    // The opposite side is the last resort and is taken without a test. For side 3 the order is 3,
    // 0, 2 and then 1.
    int32_t chosen = (side + 2) & 3;
    for (int32_t offset : {0, 1, -1}) {
        if (!occupied[(side + offset) & 3]) {
            chosen = (side + offset) & 3;
            break;
        }
    }
    store(chosen);
    ctx->r2 = S32(uint32_t(toward(chosen) + ((e & 0x20000) ? 2048 : 0)));
}

// One carry step: both wrestlers moved by the carrier's speed toward its side.
GAME_FUNC(ovl_d, 8013D6B4, 0xB0) {
    const uint32_t r = arg_of(ctx, 0), p = arg_of(ctx, 1);
    const uint32_t e = entry_flags(rdram, r);
    Frame frame(ctx, 48);
    const uint32_t speeds = frame.at(0x18), vector = frame.at(0x28);
    args(ctx, r, speeds, (e & 0x10000) ? 2 : 0);
    GAME_CALL(80142D40);
    const float speed = ctx->f0.fl;
    const int32_t side = s16(rdram, r + W::kSavedSector);
    int32_t angle;
    // No half turn is added for flag 0x20000 here: the step follows the way to the side, while
    // only the facing is reversed.
    if (e & 0x1000) {
        args(ctx, r, uint32_t(side));
        GAME_CALL(80142F20);
        angle = int32_t(U32(ctx->r2));
    } else {
        angle = s32(rdram, kSideAngles + 4 * (uint32_t(side) & 3));
    }
    polar(rdram, ctx, angle, speed, vector);
    // The same vector goes to both records, which keeps their spacing.
    move_xz(rdram, ctx, r, vector);
    move_xz(rdram, ctx, p, vector);
}

// The next motion of the selected entry.
GAME_FUNC(ovl_d, 8013D764, 0x11C) {
    const Carry h(rdram, ctx);
    h.confine_by_rule(h.r, h.p);
    switch (h.sub()) {
    case 0: {
        const bool entry_104 = s16(rdram, h.r + W::kSelected) == 104;
        const bool flag = (u32(rdram, h.r + W::kFlags50) & 0x80) != 0;
        // Entry 104 with the flag, or another entry without it, skips three motions ahead; the two
        // mixed cases go to the next one.
        const int32_t k = (entry_104 == flag) ? 3 : 1;
        const uint32_t entry = u32(rdram, h.r + W::kEntry);
        if (s16(rdram, entry + 4) != 0) {
            // The value is written into the entry and not into the wrestler's record, and a zero
            // there is left alone.
            if (entry_104 && flag) put16(rdram, entry + 4, 73);
            if (!entry_104 && !flag) put16(rdram, entry + 4, 30);
        }
        args(ctx, h.r);
        GAME_CALL(800F955C);
        h.motion(h.motion_number(h.r) + k, 2);
        h.set_sub(1);
        break;
    }
    case 1: h.ended(0x480); break;
    default: break;
    }
}

// A move path toward the opponent with the opponent's next motion.
GAME_FUNC(ovl_d, 8013D880, 0xD4) {
    const Carry h(rdram, ctx);
    h.confine_by_rule(h.r, h.p);
    switch (h.sub()) {
    case 0:
        h.prepare_path(h.r, h.p);
        // The opponent's number is read once, so its own motion must have started by then.
        h.motion(h.motion_number(h.p) + 1, 2);
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        if (h.path_step(h.r)) h.set_sub(2);
        break;
    case 2: h.ended(0x7A00); break;
    default: break;
    }
}

// The attacker of a strike with a counter window.
GAME_FUNC(ovl_d, 8013DE6C, 0x174) {
    const Carry h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        h.prepare_path(h.r, h.p);
        h.motion(0x1B4D, 2);
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        if (!h.path_step(h.r)) break;
        // Each strike owns four motions in a row: 0x2048 attacker, 0x2049 defender, 0x204A
        // defender countered, 0x204B attacker's reply; the other set starts at 0x204C.
        if (u16(rdram, h.r + W::kFlagsA) & 0x0008) {
            h.motion(0x2048, 3);
            h.select_common(h.r, 88);
        } else {
            h.motion(0x204C, 3);
            h.select_common(h.r, 90);
        }
        h.set_sub(2);
        break;
    case 2: {
        h.confine_strike(h.r, h.p);
        // The reply is played once: the attacker's own bit 0x01 marks it.
        const uint8_t theirs = u8(rdram, h.p + kCounterBits), mine = u8(rdram, h.r + kCounterBits);
        if (!(theirs & 0x01) && !(mine & 0x01) && s16(rdram, h.r + W::kFrame) == int32_t(u8(rdram, h.r + kCounterFrame)) &&
            (theirs & 0x06)) {
            or8(rdram, h.r + kCounterBits, 0x01);
            h.motion(h.motion_number(h.r) + 3, 1);
        }
        h.ended(0x2480);
        break;
    }
    default: break;
    }
}

// The defender of that strike, which may arm a counter while it runs.
GAME_FUNC(ovl_d, 8013DFE0, 0x220) {
    const Carry h(rdram, ctx);
    const uint32_t x = h.r, g = h.p;
    switch (h.sub()) {
    case 0:
        // Cleared at the start, so a counter left from an earlier move can't be answered.
        put8(rdram, x + kCounterBits, 0);
        h.prepare_path(x, g);
        h.motion(0x1B4E, 2);
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        // Called before the path step, so the buttons of the last approach frame still count;
        // after the approach they are no longer passed on.
        args(ctx, x, g, u16(rdram, h.block + Block::kPressed));
        GAME_CALL(8013C46C);
        if (!h.path_step(x)) break;
        // Depends on the attacker having already changed to its strike motion, since the number is
        // taken from its record at this moment.
        h.motion(h.motion_number(g) + 1, 3);
        h.set_sub(2);
        break;
    case 2:
        h.confine_strike(x, g);
        if (u8(rdram, g + kCounterBits) & 0x01) {
            h.motion(h.motion_number(x) + 1, 1);
            args(ctx, x, 1);
            GAME_CALL(800FA338);
            h.select_common(x, s16(rdram, g + W::kSelected) + 1);
            pair_set(rdram, ctx, x, 175, g, 176);
            // Written after pair_set, so both wrestlers enter their new states at sub-state 2
            // whatever that call stored.
            put16(rdram, x + W::kSubState, 2);
            put16(rdram, g + W::kSubState, 2);
        }
        h.ended(0x1A00);
        break;
    default: break;
    }
}

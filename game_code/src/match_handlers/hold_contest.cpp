// Hold contest handlers of the match overlay: the holder and the held
// wrestler play the two sides of a hold decided by their input, talking
// through the holder's hold bits (+0x2BA); while nothing is decided the
// holder carries both wrestlers with the pad.
#include "handler_access.hpp"

using namespace game_code::match;
using game_code::float_to_bits;
using namespace game_code::match::flow;

GAME_DECL(8013E434);
GAME_DECL(8013EB40);
GAME_DECL(8013EBB4);
GAME_DECL(8013EC74);
GAME_DECL(80125B08);
GAME_DECL(80144214);
GAME_DECL(80138B5C);

namespace {

// Written in the holder's sub 0 and read back through held(), so held() gives the right record
// only once that sub has run.
constexpr uint32_t kHeldIndex = 0x8015DC20; // s32 by holder index: the wrestler it holds
constexpr uint32_t kDiagonalFactor = 0x801577E0; // double
constexpr uint32_t kEscape = W::kPress;          // s16 the held wrestler's escape counter
constexpr uint32_t kProtection = W::kFlags72;
constexpr int32_t kTurnStep = 0x22;

uint16_t hold_bits(const uint8_t* rdram, uint32_t record) { return u16(rdram, record + W::kProgress); }
// Bits are only added here. The holder's sub 1 clears 0x10 and 0x04, while 0x01, 0x02 and 0x08
// stay up through both handlers.
void set_hold_bits(uint8_t* rdram, uint32_t record, uint16_t bits) { or16(rdram, record + W::kProgress, bits); }

struct Hold : StateHandler {
    uint32_t p;
    int32_t idx;

    // The opponent's record address is read once per call, so p stays the same for the whole pass
    // even if the block changes under it.
    Hold(uint8_t* rd, zarnet_context* c)
        : StateHandler(rd, c), p(u32(rd, block + Block::kOpponent)), idx(s32(rd, block + Block::kIndex)) {}

    uint32_t held() const { return record_of(s32(rdram, kHeldIndex + 4 * uint32_t(idx))); }
    uint16_t pressed() const { return u16(rdram, block + Block::kPressed); }
    // Kept inside the area with `other` carried along.
    void confine_carrying(uint32_t other) const {
        // The first four arguments go in registers; the fifth and sixth belong at sp+16 and sp+20,
        // which makes 24 bytes of stack.
        Frame frame(ctx, 24);
        put32(rdram, sp(ctx) + 16, 0);
        put32(rdram, sp(ctx) + 20, 0xFFFFE);
        args(ctx, r, other, 0, float_to_bits(4.0f));
        GAME_CALL(8013EBB4);
    }
    void confine_by_rule(uint32_t other) const {
        args(ctx, r, other, 0, 0);
        GAME_CALL(8013EC74);
    }
    void confine_point() const {
        args(ctx, r, float_to_bits(2.0f), 0, 2);
        GAME_CALL(8013EAF8);
    }
};

} // namespace

// The holder.
GAME_FUNC(ovl_d, 801385A0, 0x338) {
    const Hold h(rdram, ctx);
    // Both handlers number their subs alike: 1 lead-in, 2 undecided, 3 to 5 the outcomes of bits
    // 0x01, 0x10 and 0x04, 6 the hold without a contest. The fixed motions come in pairs, the held
    // one's number being one higher, as 0x1F0D and 0x1F0E.
    switch (h.sub()) {
    case 0:
        put32(rdram, kHeldIndex + 4 * uint32_t(h.idx), u32(rdram, h.block + Block::kOpponentIndex));
        if (rule_applies(rdram, ctx, h.r, h.p, 0xC)) {
            h.set_sub(1);
            h.motion(0x1F09, 3);
        } else {
            h.set_sub(6);
            // The held side tests this bit once, in its own sub 0, so it must be up by then;
            // otherwise that side enters the contest alone.
            set_hold_bits(rdram, h.r, 0x08);
            h.motion(0x1F17, 3);
        }
        break;
    case 1:
        h.confine_carrying(h.p);
        if (h.running()) break;
        h.motion(0x1F0B, 1);
        h.set_sub(2);
        // Drops 0x10 and 0x04 left from before the contest, so they can't decide its first pass. A
        // 0x01 or 0x02 already raised still counts.
        and16(rdram, h.r + W::kProgress, uint16_t(~0x14));
        break;
    case 2: {
        or8(rdram, h.r + kProtection, 0x05);
        // The call below is made only when neither the bit nor the button has settled it.
        bool holds = (hold_bits(rdram, h.r) & 0x01) || (h.pressed() & 0x10);
        if (!holds) {
            args(ctx, h.r);
            GAME_CALL(800FB8A8);
            holds = U32(ctx->r2) != 0;
        }
        const uint16_t bits = hold_bits(rdram, h.r);
        if (holds) {
            // Raised even when the button decided, because the held side learns the outcome from
            // this bit alone. Both sides test 0x01, 0x10, 0x04, 0x02 in that order, so with 0x06
            // up both take 0x04.
            set_hold_bits(rdram, h.r, 0x01);
            h.motion(0x1F0D, 1);
            h.set_sub(3);
        } else if (bits & 0x10) {
            // Must be a sum: 0x1F13 already contains bit 0x02, so an OR would never reach 0x1F15.
            // The flag gives 0x1F13 or 0x1F15.
            h.motion(0x1F13 + (u16(rdram, h.r + W::kFlagsC) & 0x02), 1);
            h.set_sub(4);
        } else if (bits & 0x04) {
            h.motion(0x1F0F, 1);
            h.set_sub(5);
        } else if (bits & 0x02) {
            // The sub stays 2 here; the held side's branch for the same bit passes both wrestlers
            // on through pair_set.
            h.motion(move_motion(rdram, ctx, h.p, 1), 1);
        } else {
            args(ctx, h.r, h.held(), u16(rdram, h.block + Block::kHeld));
            GAME_CALL(80138B5C);
        }
        break;
    }
    case 3:
        h.confine_by_rule(h.p);
        h.ended(0);
        break;
    case 4:
        h.confine_point();
        h.ended(0);
        break;
    case 5: {
        h.confine_by_rule(h.held());
        if (h.countdown() == 1) {
            const uint32_t a = u32(rdram, h.block + Block::kHolder);
            move_effect(rdram, ctx, a, a, h.r);
        }
        h.ended(0x200);
        break;
    }
    case 6:
        h.confine_by_rule(h.p);
        h.ended(0x258);
        break;
    default: break;
    }
}

// The held wrestler; its opponent is the holder.
GAME_FUNC(ovl_d, 801388D8, 0x284) {
    const Hold h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        if (hold_bits(rdram, h.p) & 0x08) {
            h.motion(0x1F18, 3);
            h.set_sub(6);
        } else {
            h.motion(0x1F0A, 3);
            h.set_sub(1);
        }
        break;
    case 1:
        if (h.running()) break;
        h.motion(0x1F0C, 1);
        args(ctx, h.r, h.p, 6);
        GAME_CALL(80125B08);
        put16(rdram, h.r + kEscape, uint16_t(U32(ctx->r2)));
        args(ctx, h.r, 0, 0);
        GAME_CALL_IN(80144020, ovl_d);
        h.set_sub(2);
        break;
    case 2: {
        or8(rdram, h.r + kProtection, 0x06);
        h.confine_carrying(h.p);
        // The bits live in the holder's record, so this side reads and raises them through h.p,
        // not in its own.
        const uint16_t bits = hold_bits(rdram, h.p);
        if (bits & 0x01) {
            h.motion(0x1F0E, 1);
            h.set_sub(3);
        } else if (bits & 0x10) {
            // The OR works as a sum here, since 0x1F14 has bit 0x02 clear: 0x1F14 or 0x1F16,
            // matching the holder's 0x1F13 or 0x1F15.
            h.motion(0x1F14 | (u16(rdram, h.r + W::kFlagsC) & 0x02), 1);
            h.set_sub(4);
            put32(rdram, h.r + W::kOpponent, u32(rdram, h.r + W::kRelated));
        } else if (bits & 0x04) {
            h.motion(0x1F10, 1);
            h.set_sub(5);
        } else if (bits & 0x02) {
            h.motion(move_motion(rdram, ctx, h.r, 0), 1);
            pair_set(rdram, ctx, h.r, 0x68, h.p, 0x69);
        } else {
            args(ctx, h.r, h.pressed(), 1);
            GAME_CALL(80144214);
            // Zero leaves the contest open. Otherwise a nonzero kInput only restarts the counter,
            // and the control bit settles it for the holder with 0x01 or for this side with 0x02.
            // A raised bit is acted on in the next pass.
            if (U32(ctx->r2) == 0) break;
            if (s32(rdram, h.block + Block::kInput) != 0) {
                put16(rdram, h.r + kEscape, 0);
            } else if (u8(rdram, h.r + W::kControl) & 0x01) {
                set_hold_bits(rdram, h.p, 0x01);
            } else {
                set_hold_bits(rdram, h.p, 0x02);
                // Picked in the same step as the bit, because both sides then look up their motion
                // through this wrestler's move.
                select_entry(rdram, ctx, h.r, h.idx, 0xA8);
            }
        }
        break;
    }
    case 3: case 5: case 6:
        h.confine_by_rule(h.p);
        h.ended(0);
        break;
    case 4:
        h.confine_point();
        h.ended(0x7A00);
        break;
    default: break;
    }
}

// The holder a0 carries the held wrestler a1 with the pad input a2: moved by
// the direction bits (diagonals scaled), kept off and inside, the held one
// moved by what the holder really moved, both turned by the turn bits.
GAME_FUNC(ovl_d, 80138B5C, 0x1D4) {
    const uint32_t holder = arg_of(ctx, 0), held = arg_of(ctx, 1), input = arg_of(ctx, 2);
    // Kept from before any movement, to measure afterwards how far the holder really got.
    const float x0 = f32(rdram, holder + W::kPosX), z0 = f32(rdram, holder + W::kPosZ);
    Frame frame(ctx, 48);
    const uint32_t offset = frame.at(0x18);
    if (input & 0x0F00) {
        float dx = 0.0f, dz = 0.0f;
        args(ctx, holder, 0, 3);
        GAME_CALL(80142D40);
        const float f = ctx->f0.fl;
        // With opposite bits together the later test wins: 0x800 and 0x400 give -f.
        if (input & 0x800) dz = f;
        if (input & 0x100) dx = f;
        if (input & 0x400) dz = -f;
        if (input & 0x200) dx = -f;
        args(ctx, input);
        GAME_CALL(80144340);
        // An even pad code is a diagonal, where both parts are set and the step would be longer
        // than a straight one.
        if (!(U32(ctx->r2) & 1)) {
            const double factor = f64(rdram, kDiagonalFactor);
            dx = float(double(dx) * factor);
            dz = float(double(dz) * factor);
        }
        putf(rdram, offset, dx);
        putf(rdram, offset + 8, dz);
        move_xz(rdram, ctx, holder, offset);
    }
    // Runs without a direction too. Both placements must come before the difference is taken: if
    // the holder steps 3.0 in x and is pushed back 1.0, the held one moves 2.0 and the gap between
    // them is kept.
    args(ctx, holder, uint32_t(int32_t(s16(rdram, held + W::kIndex))), float_to_bits(4.0f));
    GAME_CALL(8013E434);
    args(ctx, holder, float_to_bits(1.0f), 0, 2);
    GAME_CALL(8013EAF8);
    putf(rdram, offset, f32(rdram, holder + W::kPosX) - x0);
    putf(rdram, offset + 8, f32(rdram, holder + W::kPosZ) - z0);
    move_xz(rdram, ctx, held, offset);
    // The fifth argument at sp+16 lies below the offset vector at 0x18, so the two don't overlap.
    put32(rdram, sp(ctx) + 16, 2);
    args(ctx, held, holder, 0, float_to_bits(1.0f));
    GAME_CALL(8013EB40);
    // Both turn bits together cancel to 0. The same step goes to both wrestlers, so their facings
    // keep their difference.
    const int32_t t = ((input & 0x8000) ? kTurnStep : 0) - ((input & 0x4000) ? kTurnStep : 0);
    for (uint32_t w : {holder, held}) put32(rdram, w + W::kFacing, uint32_t(angle_sum(rdram, ctx, s32(rdram, w + W::kFacing), t)));
}

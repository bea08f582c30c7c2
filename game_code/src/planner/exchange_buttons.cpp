// The button exchange: its leader opens timed windows in which a top
// button, the stick or a chain press picks the follow-up, and a pattern of
// four different kinds finishes it; the receiver mirrors the leader's
// motions and answers through flags in the leader's record.
#include <bit>

#include "exchange_access.hpp"

using namespace game_code::match;
namespace T = game_code::planner::Tables;

GAME_DECL(800EF834);
GAME_DECL(8010C78C);
GAME_DECL(80148360);
GAME_DECL(800118C0);
GAME_DECL(8013F580);
GAME_DECL(80144304);

namespace {

// Flags of +0x2BA in this exchange.
constexpr uint16_t kInWindow = 0x0001, kChain = 0x0002, kPress = 0x0004, kTop = 0x0008, kReady = 0x0010;
// The bits live mainly in the leader's record, where both handlers set and clear them; the
// receiver's own record carries just copies of kAnswered and kCountered. The literals 0x2C and
// 0x04E0 further down are built from these values, so renumbering a flag means changing them too.
constexpr uint16_t kAnswered = 0x0020, kCountered = 0x0040, kLastRound = 0x0080, kMark = 0x0100, kStick = 0x0200;
constexpr uint16_t kPattern = 0x0400, kChanged = 0x0800, kContact = 0x1000;

// Motion numbers by the variant (the other's +0x60 bit 0).
int32_t by_variant(bool set, int32_t clear_value, int32_t set_value) { return set ? set_value : clear_value; }

void cue(uint8_t* rdram, zarnet_context* ctx) { GAME_CALL(800EF834); }

} // namespace

// The leader of the button exchange.
GAME_FUNC(ovl_d, 8010BC00, 0x6DC) {
    const Exchange h(rdram, ctx);
    const uint32_t S = h.r, O = h.o;
    const int32_t i = h.own_index();
    h.place();
    const bool v = (u16(rdram, O + W::kFlagsC) & 0x1) != 0;
    switch (h.sub()) {
    case 0:
        put16(rdram, S + X::kCount, 0);
        put16(rdram, S + X::kRounds, 0);
        put16(rdram, S + X::kKinds, 0);
        put16(rdram, O + X::kTries, 0);
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        or8(rdram, S + W::kFlags72, 0x01);
        // kInWindow goes up on the first pass through sub-state 2, so the opening start uses mode
        // 1 and later returns to the window use mode 6. The receiver picks its mode by the same
        // flag.
        h.start(by_variant(v, 7967, 8002), (h.flags(S) & kInWindow) ? 6 : 1);
        put16(rdram, S + W::kPhase, (u8(rdram, S + W::kMeterFlags) & 0x0C) ? 90 : 60);
        h.set_sub(2);
        break;
    case 2: {
        h.set_flags(S, kInWindow);
        if (h.exits()) break;
        h.add(S, W::kPhase, -1);
        // The counter drops before the test, so a window of 60 lasts 60 calls (59 down to 0) and
        // the 61st closes it.
        if (h.count(S, W::kPhase) < 0) {
            h.set_sub(7);
            // 0x2C is kPress, kTop and kAnswered together: an expired window looks to the receiver
            // like a top-button press it has already answered, so it takes the winning side
            // without passing answers().
            h.set_flags(S, 0x2C);
            break;
        }
        const uint32_t rules = u32(rdram, kRuleWord);
        if ((h.flags(S) & kContact) && (rules & 0x2) && (u16(rdram, S + W::kFlagsA) & 0x0008)) {
            h.set_flags(S, kChain);
            if (rules & 0x10000) {
                args(ctx, O, 0);
                GAME_CALL(800FBC98);
                if (u8(rdram, flow::kKeepsMode2) == 4) cue(rdram, ctx);
            } else if ((u8(rdram, S + W::kControl) & 0x08) && (u8(rdram, O + W::kControl) & 0x08)) {
                cue(rdram, ctx);
            }
        }
        // The chain is tested before any top-button press is read, so it wins when both come in
        // the same call. kChain may already be up from the rule test above, without a press.
        if ((h.pressed() & 0x0010) || (h.flags(S) & kChain)) {
            h.set_flags(S, kChain);
            h.start(by_variant(v, 7969, 8004), 6);
            h.set_sub(3);
            break;
        }
        args(ctx, h.block);
        GAME_CALL(8010C78C);
        if (h.flags(S) & kPress) {
            if (h.flags(S) & kTop) {
                // No motion starts yet. The receiver first has to see kTop and decide, because
                // sub-state 7 picks its motion by kAnswered and may need the entry the receiver
                // selects.
                h.set_sub(7);
                break;
            }
            const int32_t kind = s8(rdram, S + X::kKind);
            // Motions go in pairs, the leader's and then the receiver's, hence the step of two.
            // With the variant clear, kind 3 gives 7971 + 6 = 7977 with common entry 48, and the
            // receiver plays 7978.
            h.start(by_variant(v, 7971, 8006) + 2 * kind, 6);
            h.select_common(by_variant(v, 45, 54) + kind);
            h.tally(0);
            h.set_sub(4);
        } else if (h.stick_pushed()) {
            h.set_flags(S, kStick);
            ctx->f12.fl = float(s32(rdram, h.block + Block::kStickX));
            ctx->f14.fl = float(s32(rdram, h.block + Block::kStickY));
            GAME_CALL(8013F6E0);
            args(ctx, U32(ctx->r2));
            GAME_CALL(8013F580);
            const int32_t direction = int32_t(U32(ctx->r2));
            put8(rdram, S + X::kKind, uint8_t(direction));
            h.start(by_variant(v, 7991, 8022) + direction, 6);
            put8(rdram, S + X::kKind, uint8_t(direction + 1));
            h.select_common(53);
            h.set_sub(4);
        }
        break;
    }
    case 3:
    case 9: h.end_with(0); break;
    case 4: {
        if (h.exits()) break;
        // kMark is up only while the frame equals the pose frame, and it is the receiver's only
        // moment to answer a follow-up.
        if (s16(rdram, S + W::kFrame) == int32_t(u8(rdram, S + W::kPoseFrame))) h.set_flags(S, kMark);
        else h.clear_flags(S, kMark);
        // Past the last active frame a new press is already accepted. It stays latched in kPress,
        // so the next window acts on it at its first pass through the press test.
        if (s16(rdram, S + W::kFrame) > int32_t(u8(rdram, S + W::kLastActive))) {
            args(ctx, h.block);
            GAME_CALL(8010C78C);
        }
        if (h.countdown() != 1) break;
        move_effect(rdram, ctx, S, S, O);
        const uint16_t f = h.flags(S);
        // The receiver set these flags at the mark. A plain answer plays 7981 and a counter 7983
        // (variant clear); the counter is copied to the receiver's record, where its sub-state 4
        // looks for it. Either one breaks the run of rounds and collected kinds.
        if (f & (kAnswered | kCountered)) {
            h.clear_flags(S, kStick);
            int32_t motion = by_variant(v, 7981, 8014), entry = by_variant(v, 50, 59);
            if (f & kCountered) {
                motion += 2, entry += 1;
                h.set_flags(O, kCountered);
            }
            h.start(motion, 6);
            h.select_common(entry);
            put16(rdram, S + X::kRounds, 0);
            put16(rdram, S + X::kKinds, 0);
            h.set_sub(5);
            break;
        }
        // An unanswered stick follow-up goes straight back to the window and adds nothing to the
        // follow-ups, kinds or rounds.
        if (f & kStick) {
            h.clear_flags(S, kStick | kCountered | kAnswered);
            h.set_sub(1);
            break;
        }
        h.add(S, X::kCount, 1);
        // One bit per kind, so repeats add nothing. Kinds 0, 1 and 3 give binary 1011; kind 2 then
        // makes 1111, and four set bits open the way to the finishing pattern.
        const uint32_t c = (1u << (u8(rdram, S + X::kKind) & 31)) | u16(rdram, S + X::kKinds);
        if (c != 0) {
            put16(rdram, S + X::kKinds, uint16_t(c));
            const uint32_t rules = u32(rdram, kRuleWord);
            // The order matters: chance() is not called until four kinds are collected and the
            // factor is within the limit.
            if (std::popcount(c) >= 4 && double(f32(rdram, O + W::kFactors)) <= f64(rdram, T::kPatternLimit) &&
                chance(rdram, ctx, 500) && (rules & 0x10) && (u8(rdram, S + W::kControl) & 0x08) &&
                (u8(rdram, O + W::kControl) & 0x08) && ((rules & 0x100) || (u16(rdram, S + W::kFlagsA) & 0x0008))) {
                h.set_flags(S, kPattern);
                h.start(by_variant(v, 7987, 8018), 6);
                h.set_sub(9);
                break;
            }
        } else {
            put16(rdram, S + X::kKinds, 0);
        }
        h.add(S, X::kRounds, 1);
        if (h.count(S, X::kRounds) >= 10 && !v) {
            h.set_flags(S, kLastRound);
            h.start(7985, 6);
            put16(rdram, S + X::kKinds, 0);
            h.set_sub(6);
        } else {
            h.set_sub(1);
        }
        break;
    }
    case 5:
        if (!(h.flags(S) & kCountered) && h.exits()) break;
        if (h.countdown() == 1) {
            move_effect(rdram, ctx, S, O, S);
            // After a plain answer both flags must go down before the next window, or the next
            // follow-up would count as answered at once. A counter ends the exchange instead.
            if (!(h.flags(S) & kCountered)) {
                h.clear_flags(S, kCountered | kAnswered);
                h.set_sub(1);
            } else {
                h.end_with(512);
            }
        }
        break;
    case 6:
        or8(rdram, S + W::kFlags72, 0x01);
        if (!h.running()) {
            h.clear_flags(S, kLastRound);
            end_motion(rdram, ctx, S);
            h.start(8002, 1);
            h.select_common(52);
            move_effect(rdram, ctx, S, S, O);
            h.set_sub(1);
        }
        break;
    case 7:
        // Unanswered, the leader plays variant 0 of its own entry and the receiver follows with
        // the next motion number. Answered, the roles swap: the receiver's entry decides, and the
        // leader plays variant 1 of it.
        if (!(h.flags(S) & kAnswered)) {
            h.select(i, v ? 254 : 252);
            h.start(h.entry_motion(S, 0), 6);
        } else {
            h.start(h.entry_motion(O, 1), 6);
        }
        h.set_sub(8);
        break;
    case 8: h.end_with((h.flags(S) & kAnswered) ? 512 : 9344); break;
    case 10: h.end_with(512); break;
    default: break;
    }
}

// The exit of the button exchange when the ready flag is up: in state 96
// the wrestler's own flag, otherwise the other's. The +0x72 marks are set
// either way.
GAME_FUNC(ovl_d, 8010C808, 0xD0) {
    const Exchange h(rdram, ctx);
    const uint32_t S = h.r, O = h.o;
    ctx->r2 = 0;
    const bool own = h.state_of(S) == 96;
    or8(rdram, S + W::kFlags72, own ? 0x05 : 0x06);
    if (!(h.flags(own ? S : O) & kReady)) return;
    h.start(own ? by_variant((u16(rdram, O + W::kFlagsC) & 0x1) != 0, 7989, 8004) : h.after_other(), 6);
    // The sub-state has already changed when this answers 1, so a caller has to leave its own step
    // at once or it would overwrite the exit.
    h.set_sub(own ? 10 : 2);
    ctx->r2 = 1;
}

// A press of a top button (0x4000 or above) once per window: the kind is the
// direction held plus 1 (0 for none); 0x8000 marks the top button.
GAME_FUNC(ovl_d, 8010C78C, 0x7C) {
    const Exchange h(rdram, ctx);
    const uint16_t pressed = h.pressed();
    // kPress works as a latch: further presses are ignored until the receiver clears it, which
    // keeps the kind stable while the receiver reacts.
    if ((h.flags(h.r) & kPress) || pressed < 0x4000) return;
    h.set_flags(h.r, kPress);
    args(ctx, h.held());
    GAME_CALL(80144304);
    put8(rdram, h.r + X::kKind, uint8_t(int32_t(U32(ctx->r2)) + 1));
    if (pressed & 0x8000) h.set_flags(h.r, kTop);
}

// The receiver of the button exchange.
GAME_FUNC(ovl_d, 8010C2DC, 0x4B0) {
    const Exchange h(rdram, ctx);
    const uint32_t S = h.r, O = h.o;
    const int32_t i = h.own_index();
    if (h.pressed() & 0xC03F) {
        args(ctx, S, O, h.held());
        GAME_CALL(80148360);
    }
    const uint32_t placed = h.place();
    put32(rdram, S + W::kWordA4, placed);
    if (placed != 0 && (!(u8(rdram, game_code::planner::kContactOption) & 0x01) || (h.pressed() & 0x000F))) h.set_flags(O, kContact);
    const uint16_t stick_flag = u16(rdram, h.block + Block::kInput + 2);
    const bool own_variant = (u16(rdram, S + W::kFlagsC) & 0x1) != 0;
    switch (h.sub()) {
    case 0:
        or8(rdram, S + W::kFlags72, 0x02);
        h.start(h.after_other(), (h.flags(O) & kInWindow) ? 6 : 1);
        h.set_sub(1);
        break;
    case 1: {
        if (h.exits()) break;
        // The tests below use this copy, so kTop and kPress are judged as they stood before the
        // clearing.
        const uint16_t f = h.flags(O);
        if (f & kChain) {
            h.start(h.after_other(), 6);
            h.set_sub(2);
        } else if (f & kPress) {
            h.clear_flags(O, kChain | kPress);
            if (f & kTop) {
                // kAnswered can already be up here when the window ran out; answers() is still
                // asked first.
                if (h.answers() || (h.flags(O) & kAnswered)) {
                    h.tally(1);
                    h.set_flags(O, kAnswered);
                    h.select(i, own_variant ? 255 : 253);
                }
                h.set_sub(6);
            } else {
                h.start(h.after_other(), 6);
                h.set_sub(3);
            }
        } else if (f & kStick) {
            // The leader's stick motions are consecutive numbers by direction, not pairs, so its
            // motion plus 1 would be wrong here and one fixed motion serves every direction.
            h.start(own_variant ? 8026 : 7995, 6);
            h.clear_flags(O, kChanged);
            h.set_sub(3);
            // Sub-state 3 compares the stick flag with this value on each call. A difference
            // raises kChanged, which at the mark turns the stick follow-up into a counter.
            put16(rdram, S + X::kKinds, stick_flag);
        }
        break;
    }
    case 2:
        if (!h.running()) {
            or16(rdram, S + W::kFlagsC, 0x10);
            set_state(rdram, ctx, S, 51);
        }
        break;
    case 3: {
        if (h.exits()) break;
        if (u16(rdram, S + X::kKinds) != stick_flag) h.set_flags(O, kChanged);
        put16(rdram, S + X::kKinds, stick_flag);
        const uint16_t f = h.flags(O);
        if (f & kMark) {
            if (f & kStick) {
                if (f & kChanged) {
                    h.tally(0);
                    h.tally(1);
                    h.set_flags(O, kAnswered | kCountered);
                }
            } else if (h.answers()) {
                h.tally(0);
                h.tally(1);
                h.set_flags(O, kAnswered);
                h.add(S, X::kTries, 1);
            }
        }
        if (h.countdown() == 1) {
            const uint16_t g = h.flags(O);
            // 0x04E0 covers kAnswered, kCountered, kLastRound and kPattern. The leader must have
            // started its new motion by now, since the receiver takes that number plus 1. With
            // none of them set, both go back to the window.
            if (g & 0x04E0) {
                h.start(h.after_other(), 6);
                h.set_sub((g & kLastRound) ? 5 : (g & kPattern) ? 8 : 4);
            } else {
                h.set_sub(0);
            }
        }
        break;
    }
    case 4:
        if (h.flags(S) & kCountered) {
            h.end_with(0);
        } else {
            if (h.exits()) break;
            if (h.countdown() == 1) h.set_sub(0);
        }
        break;
    case 5:
        or8(rdram, S + W::kFlags72, 0x02);
        if (!h.running()) {
            end_motion(rdram, ctx, S);
            // Relies on the leader having restarted at 8002 already, which makes this 8003.
            h.start(h.after_other(), 1);
            h.set_sub(0);
        }
        break;
    case 6:
        if (!(h.flags(O) & kAnswered)) {
            h.start(h.after_other(), 6);
        } else {
            h.set_flags(S, kAnswered);
            h.start(h.entry_motion(S, 0), 6);
        }
        h.set_sub(7);
        break;
    case 7: h.end_with(((h.flags(S) | h.flags(O)) & kAnswered) ? 9344 : 512); break;
    case 8: {
        args(ctx, uint32_t(s16(rdram, O + W::kMotion)));
        GAME_CALL(800118C0);
        const uint32_t p = U32(ctx->r2);
        const int32_t mark = s16(rdram, S + W::kFrame);
        // The leader's motion has up to eight byte pairs of frame and code; frame 0 marks an
        // unused pair. Code 2 on the current frame raises the bit, and the end of the motion
        // raises it in any case.
        for (uint32_t k = 0; k < 8; ++k) {
            const uint8_t at = u8(rdram, p + 2 * k);
            if (at != 0 && at == mark && u8(rdram, p + 2 * k + 1) == 2) or16(rdram, S + W::kFlags68, 0x20);
        }
        if (h.end_with(512) != 0) or16(rdram, S + W::kFlags68, 0x20);
        break;
    }
    default: break;
    }
}

// Whether the receiver answers: against a top button with a chance that
// grows as the leader's follow-ups outnumber the answers already given
// (divisor at least 1); otherwise when the buttons held match the leader's
// kind, the chance only marking a counter.
GAME_FUNC(ovl_d, 8010C8D8, 0x12C) {
    const Exchange h(rdram, ctx);
    const uint32_t S = h.r, O = h.o;
    ctx->r2 = 0;
    if (u8(rdram, S + W::kControl) & 0x01) return;
    if (h.flags(O) & kTop) {
        int32_t n = h.count(O, X::kCount) - h.count(S, X::kTries) + 8;
        // Five follow-ups and two answers give 5 - 2 + 8 = 11. Anything below 2 becomes 1, which
        // keeps the divisor from reaching zero or going negative. With positive table values, a
        // larger divisor lowers the chance.
        if (n < 2) n = 1;
        const double p = f64(rdram, T::kTopChanceScale) * (f64(rdram, T::kTopChanceBase) / double(n));
        ctx->r2 = chance(rdram, ctx, zarnet_arith::trunc_w_d(p)) ? 1 : 0;
        return;
    }
    const int32_t kind = s8(rdram, O + X::kKind);
    // The four direction bits must match the mask exactly, so an extra direction held fails as
    // well.
    if ((h.held() & 0x0F00) != u16(rdram, T::kReplyMasks + 2 * uint32_t(kind))) return;
    if (u16(rdram, S + W::kFlagsC) & 0x1) h.set_flags(O, kCountered);
    const int32_t tries = h.count(S, X::kTries);
    // The table is read at 0, 1 or 2; from the third answer on, the last entry applies. The result
    // affects only the counter flag, as the answer itself already stands.
    if (chance(rdram, ctx, s16(rdram, T::kAnswerChances + 2 * uint32_t(tries < 2 ? tries : 2)))) h.set_flags(O, kCountered);
    ctx->r2 = 1;
}

// Hit and fall reaction handlers of the match overlay: the reaction chosen
// by the posture code in which the last motion ended (its next state one
// frame later, while the motion plays on), repeated hits that may open a
// chance by the amount taken so far, a struck wrestler's contact window that
// can catch a wrestler coming at it, landings, short recoveries and the
// motions that copy the opponent's.

#include "pair_handlers.hpp"

using namespace game_code::match;

GAME_DECL(80014594);
GAME_DECL(80015DC0);
GAME_DECL(8014158C);
GAME_DECL(8014F9D8);
GAME_DECL(801242A4);
GAME_DECL(801509CC);

namespace {

// Rows of four bytes: s16 limit, s16 per-mille chance. The cartridge's
// table ends in a limit no amount passes; the scan stops at kChanceRows.
constexpr uint32_t kChanceRows = 0x80152408;
constexpr int kChanceRowLimit = 32;

constexpr uint32_t kHitCount = W::kByte7A; // s8
constexpr uint32_t kHitAmount = W::kHalf80; // s16
constexpr uint32_t kWindowFirst = W::kPoseFrame, kWindowLast = W::kLastActive; // u8 frame marks
constexpr uint32_t kEndings = 0x34, kWord32 = 0x32;
constexpr uint32_t kDownFrames = 0x88;

struct Reaction : PairHandler {
    using PairHandler::PairHandler;

    uint16_t flags() const { return f16(r, W::kFlagsA); }
    int8_t posture() const { return s8(rdram, r + W::kPosture); }
    void state_at(int32_t s, int32_t sub) const {
        state(s);
        set_sub(sub);
    }
    void turn_to_edge() const {
        args(ctx, r);
        GAME_CALL(8014F9D8);
    }
    // The press countdown of the wrestler R acts on (+0x14) raised by R's
    // motion length, unless that wrestler blocks it. A link outside the four
    // records raises nothing.
    void raise_press_of_target() const {
        const int32_t i = s32(rdram, r + W::kActsOn);
        if (i < 0 || i >= kWrestlers) return;
        const uint32_t z = record_of(i);
        if (f16(z, W::kStateFlags) & 0x2) return;
        put16(rdram, z + W::kPress, uint16_t(s16(rdram, z + W::kPress) + u8(rdram, r + W::kFrameCount)));
    }
};

// The chance of the first row whose limit reaches `amount`; none when no
// row within the limit does.
std::optional<int32_t> hit_chance(const uint8_t* rdram, int32_t amount) {
    for (uint32_t i = 0; i < uint32_t(kChanceRowLimit); ++i) {
        if (s16(rdram, kChanceRows + 4 * i) >= amount) return s16(rdram, kChanceRows + 4 * i + 2);
    }
    return std::nullopt;
}

// Sub-state 0 of func_800F597C: the reaction motion of posture code c (not
// 3, which leaves at once).
int32_t posture_motion(const Reaction& h, uint8_t c) {
    switch (c) {
    case 0:
    case 1:
        if (u8(h.rdram, h.r + W::kObject) & 0x1) return h.reaction(1);
        if (!(h.flags() & 0x10)) return 7826;
        h.turn_to_edge();
        return 6808;
    case 2: return 7570;
    case 4:
        if (!(h.flags() & 0x10)) return 7826;
        h.turn_to_edge();
        return 7865;
    case 9: return 7387;
    case 12:
        h.set_bits(h.o, W::kFlagsD, 0x0200);
        return h.reaction(5);
    default:
        if (c >= 20 && c <= 47) {
            put16(h.rdram, h.r + W::kFlagsC, uint16_t((h.f16(h.r, W::kFlagsC) & ~1) | (c & 1)));
            return follow_up_motion(h.rdram, int8_t(c));
        }
        return 7826;
    }
}

// Sub-state 1 of func_800F597C: the next state of the posture code.
void posture_state(const Reaction& h) {
    const int8_t c = h.posture();
    const bool flag10 = (h.f16(h.r, W::kFlagsC) & 0x10) != 0;
    switch (c) {
    case 0:
    case 1:
        if (h.f16(h.r, W::kStateFlags) & 0x200) {
            h.motion(7871, 3);
            h.state_at(83, 5);
        } else {
            h.state(1);
        }
        break;
    case 2:
        if (flag10) {
            h.state(82);
            put16(h.rdram, h.r + W::kPhase, 60);
        } else {
            h.state(81);
        }
        h.set_sub(2);
        break;
    case 3: h.state(54); break;
    case 4: h.state(53); break;
    case 9:
        h.state_at(10, 3);
        put16(h.rdram, h.r + W::kPhase, 0);
        put16(h.rdram, h.r + kDownFrames, 0);
        break;
    case 12: h.state(169); break;
    default: h.state(c >= 20 && c <= 47 ? (flag10 ? 82 : 81) : 1); break;
    }
    h.clear_bits(h.r, W::kFlagsC, 0x0010);
}

} // namespace

// Struck with a contact window: a wrestler at state 3, sub-state 2 that R
// touches within the window is sent to state 30, held by R.
GAME_FUNC(ovl_d, 800F4F2C, 0x1B4) {
    const Reaction h(rdram, ctx);
    h.clear_bits(h.r, W::kStateFlags, 0x0001);
    if (h.sub() == 0) {
        const uint32_t hits = hit_flags(rdram, h.r);
        const uint32_t l = (hits & 0x400000) ? (h.held() & 0x0F00u) : (hits & 0x100000);
        h.motion(l != 0 ? 7122 : 7121, 3);
        h.set_sub(1);
        return;
    }
    if (h.sub() != 1 && h.sub() != 2) return;
    const int32_t c = s16(rdram, h.r + W::kFrame);
    if (h.sub() == 1 && c >= int32_t(u8(rdram, h.r + kWindowFirst)) && c <= int32_t(u8(rdram, h.r + kWindowLast))) {
        h.set_bits(h.r, W::kStateFlags, 0x0001);
        const int32_t i = h.touched();
        if (i != -1) {
            const uint32_t y = record_of(i);
            if (s16(rdram, y + W::kState) != 4 && u32(rdram, y + W::kState) == 0x00030002u) {
                const uint32_t holder = uint32_t(int32_t(s16(rdram, h.r + W::kIndex)));
                put32(rdram, y + W::kOpponent, holder);
                put32(rdram, y + W::kHolder, holder);
                set_state(rdram, ctx, y, 30);
                h.next();
            }
        }
    }
    if (c > int32_t(u8(rdram, h.r + kWindowLast))) h.keep(4.0f);
    h.confine(2.0f, 0xFFFFE);
    h.ended(0);
}

// A blow taken standing: motion 7124, entry 43's effect on R, then state 3
// at sub-state 2.
GAME_FUNC(ovl_d, 800F50E0, 0x118) {
    const Reaction h(rdram, ctx);
    if (h.sub() == 0) {
        args(ctx, h.r);
        GAME_CALL(801509CC);
        h.motion(7124, 2);
        h.set_bits(h.r, W::kFlags5A, 0x01A0);
        args(ctx, h.r, 43);
        GAME_CALL(800FA2D8);
        move_effect(rdram, ctx, h.r, h.o, h.r);
        h.next();
    }
    if (h.sub() != 1) return;
    args(ctx, h.block, 1);
    GAME_CALL(801242A4);
    if (h.countdown() > 0) return;
    h.clear_bits(h.r, W::kFlags5A, 0x0100);
    if (s16(rdram, h.r + kEndings) > 0) {
        h.clear_bits(h.r, W::kFlags5A, 0x0080);
    } else {
        put16(rdram, h.r + kWord32, 0);
    }
    put16(rdram, h.r + kEndings, uint16_t(s16(rdram, h.r + kEndings) + 1));
    h.state_at(3, 2);
    and8(rdram, h.r + W::kResult, uint8_t(~0x02));
}

// A fall to the mat: the landing motion by +0x66, the landing sound and the
// posture follow-up.
GAME_FUNC(ovl_d, 800F57EC, 0x190) {
    const Reaction h(rdram, ctx);
    h.confine(2.0f, 0xFFFFE);
    const uint16_t how = h.f16(h.r, 0x66);
    if (h.sub() == 0) {
        h.set_bits(h.r, W::kFlagsA, 0x0001);
        or8(rdram, h.r + W::kRecoveryFlags, 0x02);
        args(ctx, uint32_t(int32_t(s16(rdram, h.r + W::kIndex))));
        GAME_CALL(80014594);
        if (how & 0x4) {
            h.motion(7917, 3);
            h.set_sub(2);
        } else if (how & 0x8) {
            h.follow_up(1);
            h.next();
        } else {
            h.motion((h.f16(h.r, W::kFlagsC) & 0x2) ? 7917 : 7916, 3);
            h.set_sub(2);
        }
    } else if (h.sub() == 1) {
        h.motion(7918 + h.side(), 6);
        h.next();
    } else if (h.sub() == 2) {
        if (how & 0x100) {
            if (s16(rdram, h.r + W::kFrame) == int32_t(u8(rdram, h.r + W::kFrameCount)) - 2) {
                args(ctx, 1);
                GAME_CALL(80015DC0);
            }
            if (h.countdown() == 1) h.set_bits(h.r, W::kFlags68, 0x00C0);
        }
        h.ended(0x200);
    }
}

// The reaction by posture code, and one frame later the state that follows
// it.
GAME_FUNC(ovl_d, 800F597C, 0x2B8) {
    const Reaction h(rdram, ctx);
    h.set_bits(h.r, W::kFlagsA, 0x0001);
    if (h.sub() == 0) {
        const uint8_t c = u8(rdram, h.r + W::kEndByte);
        put8(rdram, h.r + W::kPosture, c);
        if (c == 3) return h.state(54);
        const int32_t m = posture_motion(h, c);
        h.motion(m, (h.flags() & 0x10) ? 0 : 1);
        h.next();
    } else if (h.sub() == 1) {
        posture_state(h);
    }
}

// A thrown wrestler's tumble: reaction 3, entry 3's effect on itself, then
// reaction 2 into state 79.
GAME_FUNC(ovl_d, 800F6850, 0x15C) {
    const Reaction h(rdram, ctx);
    auto leave = [&] {
        h.motion(h.reaction(2), 3);
        h.state_at(79, 1);
        put16(rdram, h.r + W::kPhase, 100);
    };
    switch (h.sub()) {
    case 0:
    case 2:
        h.motion(h.reaction(3), 1);
        h.next();
        break;
    case 1:
        h.confine(1.0f, 2);
        if (h.countdown() <= 0) {
            args(ctx, h.r, 3);
            GAME_CALL(800FA2D8);
            move_effect(rdram, ctx, h.r, h.r, h.r);
            leave();
        }
        break;
    case 3:
        h.confine(1.0f, 2);
        if (h.countdown() <= 0) leave();
        break;
    default: break;
    }
}

// Repeated hits: the amount taken adds up, a chance row by it may open a
// counter while the opponent is in state 106; each hit's end goes to state
// 52 at sub-state 1 and costs 15 of the press countdown.
GAME_FUNC(ovl_d, 800F71E4, 0x288) {
    const Reaction h(rdram, ctx);
    h.set_bits(h.r, W::kFlagsA, 0x0201);
    const uint32_t x = h.linked(Block::kHolder);
    if (h.sub() == 0) {
        move_effect(rdram, ctx, x, x, h.r);
        put16(rdram, h.r + kHitAmount, uint16_t(s16(rdram, h.r + kHitAmount) + int32_t(U32(ctx->r2))));
        put8(rdram, h.r + kHitCount, uint8_t(s8(rdram, h.r + kHitCount) + 1));
        args(ctx, h.r);
        GAME_CALL(8014158C);
        h.set_sub(1);
    } else if (h.sub() == 1) {
        const bool guarded = (h.flags() & 0x400) != 0;
        if (guarded && s16(rdram, h.o + W::kState) == 106 && s8(rdram, h.r + kHitCount) <= 4) {
            const std::optional<int32_t> c = hit_chance(rdram, s16(rdram, h.r + kHitAmount));
            if (c && chance(rdram, ctx, *c)) h.set_bits(h.r, W::kStateFlags, 0x0001);
        }
        const bool opened = (h.f16(h.r, W::kStateFlags) & 0x1) != 0;
        if (!opened) {
            put16(rdram, h.r + kHitAmount, 0);
            put8(rdram, h.r + kHitCount, 0);
        }
        int32_t m = 0;
        if (guarded) {
            const bool side = h.side() != 0;
            const int32_t base = opened ? (side ? 7642 : 7617) : (side ? 7628 : 7603);
            const int32_t a = std::abs(angle_difference(rdram, ctx, s32(rdram, h.r + W::kFacing),
                                                        s32(rdram, h.block + Block::kHeading)));
            m = base + (a >= 1025 ? 1 : 0);
        } else {
            m = h.side() ? 8164 : 8163;
        }
        h.motion(m, 6);
        args(ctx, h.r);
        GAME_CALL(801414A0);
        h.set_sub(2);
    } else if (h.sub() == 2) {
        h.confine(4.0f, 0xFFFFE);
        if (h.countdown() <= 0) {
            end_motion(rdram, ctx, h.r);
            h.state_at(52, 1);
            put16(rdram, h.r + W::kPress, uint16_t(s16(rdram, h.r + W::kPress) - 15));
            args(ctx, x, x, h.r, 1);
            GAME_CALL(80135B60);
        }
    }
}

// A short recovery: motion 6969.
GAME_FUNC(ovl_d, 800F7AA0, 0x8C) {
    const Reaction h(rdram, ctx);
    h.set_bits(h.r, W::kFlagsA, 0x0001);
    if (h.sub() == 0) {
        h.motion(6969, 3);
        h.next();
    } else if (h.sub() == 1) {
        h.confine(1.0f, 0xFFFFE);
        h.ended(0);
    }
}

// Reaction 6959-6961 by the hit flags' low bits, counting its frames.
GAME_FUNC(ovl_d, 800F7EDC, 0xC8) {
    const Reaction h(rdram, ctx);
    h.confine(1.0f, 2);
    if (h.sub() == 0) {
        const uint32_t hits = hit_flags(rdram, h.r);
        std::optional<int32_t> m;
        if (hits & 0x4) {
            m = 6961;
        } else if (hits & 0x3) {
            m = (hits & 0x2) ? 6960 : 6959;
        }
        h.motion_if(m, 3);
        put16(rdram, h.r + W::kPhase, 0);
        h.next();
    } else if (h.sub() == 1) {
        put16(rdram, h.r + W::kPhase, uint16_t(s16(rdram, h.r + W::kPhase) + 1));
        h.ended(0);
    }
}

// Reaction 6963, or 6965/6967 against an opponent whose hit flags and move
// flags both hold bit 2.
GAME_FUNC(ovl_d, 800F7FA4, 0xC0) {
    const Reaction h(rdram, ctx);
    h.confine(1.0f, 2);
    if (h.sub() == 0) {
        int32_t m = 6963;
        if ((hit_flags(rdram, h.o) & 0x4) && (u32(rdram, h.o + W::kFlags50) & 0x4)) {
            m = (hit_flags(rdram, h.r) & 0x4) ? 6967 : 6965;
        }
        h.motion(m, 3);
        h.next();
    } else if (h.sub() == 1) {
        h.ended(0);
    }
}

// The opponent's motion + 1.
GAME_FUNC(ovl_d, 800F8064, 0x84) {
    const Reaction h(rdram, ctx);
    h.confine(1.0f, 2);
    if (h.sub() == 0) {
        h.motion(s16(rdram, h.o + W::kMotion) + 1, 3);
        h.next();
    } else if (h.sub() == 1) {
        h.ended(0x200);
    }
}

// Motion 7191 facing +0x288; the wrestler R acts on gets R's motion length
// on its press countdown. Contact kept at 4.0, or 8.0 from frame 14 against
// a wrestler with +0x5C bit 9.
GAME_FUNC(ovl_d, 800F88BC, 0x164) {
    const Reaction h(rdram, ctx);
    h.confine(1.0f, 2);
    if (h.sub() == 0) {
        h.motion(7191, 3);
        h.raise_press_of_target();
        put32(rdram, h.r + W::kFacing, u32(rdram, h.r + W::kTurn));
        h.next();
    }
    if (h.sub() == 1) {
        const int32_t i = h.touched();
        if (i != -1) {
            if (h.f16(record_of(i), W::kFlagsA) & 0x200) {
                if (s16(rdram, h.r + W::kFrame) >= 14) h.keep(8.0f);
            } else {
                h.keep(4.0f);
            }
        }
        h.ended(0);
    }
}

// Motion 7192 with the same raise; at its end reaction 5 into state 3 at
// sub-state 2 while C down is held, else reaction 6 pushed out at 12.0.
GAME_FUNC(ovl_d, 800F8A20, 0x224) {
    const Reaction h(rdram, ctx);
    h.set_bits(h.r, W::kFlagsA, 0x0800);
    h.confine(1.0f, 2);
    if (h.sub() == 0) {
        h.motion(7192, 3);
        h.raise_press_of_target();
        h.next();
    } else if (h.sub() == 1) {
        const int32_t i = h.touched();
        if (i != -1 && !(h.f16(record_of(i), W::kFlagsA) & 0x200)) h.keep(4.0f);
        if (h.countdown() <= 0) {
            end_motion(rdram, ctx, h.r);
            if (h.held() & 0x4) {
                h.motion(h.reaction(5), 3);
                h.state_at(3, 2);
                and8(rdram, h.r + W::kResult, uint8_t(~0x02));
            } else {
                h.motion(h.reaction(6), 1);
                h.next();
            }
        }
    } else if (h.sub() == 2) {
        h.keep(12.0f);
        h.confine(1.0f, 2);
        h.ended(0);
    }
}

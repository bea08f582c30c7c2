// Paired exchange, approach and turn handlers of the match overlay. In the
// timed exchange the acting side glides into place and commits to one of
// three entries by a button or by a meter chance within a countdown; the
// answering side, holding the matching button, turns it around into the
// pair states 114/115. Progress travels in +0x2BA: 0x2 chosen, 0x4 countdown
// out, 0x8 answered, 0x10 chosen by the chance. The approach walks ten
// frames to a point beside the opponent before the move; the turn pair hands
// the opponent a target facing in +0x288 and turns both. Registered entries
// inside these handlers run the rest of their parent on its frame.

#include "game_code/ovl_d_frames.hpp"
#include "pair_handlers.hpp"

using namespace game_code::match;
namespace step_frame = game_code::ovl_d_frames::pair_step;

GAME_DECL(8013DBE8);
GAME_DECL(8013DDAC);
GAME_DECL(80130968);
GAME_DECL(800F7CF4);
GAME_DECL_IN(800F7B88, ovl_d);
GAME_DECL_IN(800F7C50, ovl_d);
GAME_DECL_IN(800F7CF0, ovl_d);
GAME_DECL_IN(800F8164, ovl_d);

namespace {

constexpr uint32_t kCountdown = W::kPhase;
constexpr uint32_t kSavedPlacement = 0x28C; // copy of +0xA8..+0xB7

namespace Progress {
constexpr uint16_t kChosen = 0x0002;
constexpr uint16_t kRanOut = 0x0004;
constexpr uint16_t kAnswered = 0x0008;
constexpr uint16_t kByChance = 0x0010;
} // namespace Progress

void close_step_frame(uint8_t* rdram, zarnet_context* ctx) {
    close_saved_frame(rdram, ctx, step_frame::kSize, step_frame::kS0, step_frame::kSaved, step_frame::kRa);
}

uint16_t progress(const uint8_t* rdram, uint32_t rec) { return u16(rdram, rec + W::kProgress); }

// ---- timed exchange, acting side ------------------------------------------------------

void exchange_glide(const PairHandler& h) {
    if (!h.glide()) return;
    if (h.meter_chance()) {
        h.set_bits(h.r, W::kProgress, Progress::kByChance);
    } else {
        put16(h.rdram, h.r + kCountdown, (u8(h.rdram, h.o + W::kMeterFlags) & 0x4) ? 30 : 90);
    }
    h.set_sub(2);
}

// From the motion start after the glide set-up: motion 6970, then the glide.
void exchange_start(const PairHandler& h) {
    h.motion(6970, 2);
    h.next();
    exchange_glide(h);
}

// The choice by the pressed buttons, with the progress bits `bits`.
void exchange_pressed(const PairHandler& h, uint16_t bits) {
    put16(h.rdram, h.r + W::kProgress, bits);
    h.select_own((h.pressed() & 0x8000) ? 183 : 184);
    h.next();
}

void exchange_choice(const PairHandler& h) {
    if (progress(h.rdram, h.r) & Progress::kByChance) {
        h.set_bits(h.r, W::kProgress, Progress::kChosen);
        h.select_own(185);
        h.set_sub(3);
    } else if (h.pressed() & 0xC000) {
        exchange_pressed(h, uint16_t(progress(h.rdram, h.r) | Progress::kChosen));
    } else {
        const int16_t left = int16_t(s16(h.rdram, h.r + kCountdown) - 1);
        put16(h.rdram, h.r + kCountdown, uint16_t(left));
        if (left < 0) h.set_bits(h.r, W::kProgress, Progress::kRanOut);
    }
}

// ---- ten-frame approach ----------------------------------------------------------------

// Motion offset of the approach: bit 7 of the move flags for 0x4000, bit 15
// for 0x3000; none otherwise.
std::optional<int32_t> approach_offset(uint32_t f) {
    if (f & 0x4000) return int32_t((f >> 7) & 1);
    if (f & 0x3000) return int32_t((f >> 15) & 1);
    return std::nullopt;
}

void approach_frame(const PairHandler& h) {
    uint8_t* rdram = h.rdram;
    zarnet_context* ctx = h.ctx;
    args(h.ctx, h.block);
    GAME_CALL(8013DDAC);
    if (U32(h.ctx->r2) != 0) h.set_sub(2);
}

// Sub-state 0 of func_800F80E8 after the approach set-up, then sub-state 1.
void approach_choice(const PairHandler& h, uint32_t f) {
    const std::optional<int32_t> k = approach_offset(f);
    const int32_t entry = (f & 0x4000) ? 165 : (f & 0x2000) ? 164 : (f & 0x1000) ? 163 : 0;
    if (entry != 0) {
        h.select(h.own_slot(), entry);
        h.motion(h.move_of(h.r, *k), 2);
    }
    h.tally(0);
    h.set_sub(1);
    approach_frame(h);
}

// Sub-state 2: the move against O and the third wrestler; true when the
// motion has ended.
bool approach_move(const PairHandler& h) {
    h.against(h.o, h.linked(Block::kRelated));
    return h.ended(0);
}

void approach_setup(const PairHandler& h) {
    uint8_t* rdram = h.rdram;
    zarnet_context* ctx = h.ctx;
    args(h.ctx, h.block);
    GAME_CALL(8013DBE8);
}

} // namespace

// Timed exchange, acting side.
GAME_FUNC(ovl_d, 800F7B2C, 0x1C8) {
    const PairHandler h(rdram, ctx);
    h.against(h.o);
    switch (h.sub()) {
    case 0:
        h.glide_to(h.o);
        exchange_start(h);
        break;
    case 1: exchange_glide(h); break;
    case 2: exchange_choice(h); break;
    case 3:
        h.motion(h.move_of(h.r, 0), 2);
        h.set_sub(4);
        break;
    case 4: h.ended(0x2480); break;
    default: break;
    }
}

// func_800F7B2C after its glide set-up, on its frame: s0 = the block.
GAME_FUNC_IN(ovl_d, 800F7B88, 0x16C) {
    exchange_start(PairHandler(rdram, ctx, U32(ctx->r16)));
    close_step_frame(rdram, ctx);
}

// func_800F7B2C's choice by a pressed button, on its frame: a0 = the
// record, v0 = its new progress bits, s0 = the block.
GAME_FUNC_IN(ovl_d, 800F7C50, 0xA4) {
    const uint16_t bits = uint16_t(U32(ctx->r2));
    PairHandler h(rdram, ctx, U32(ctx->r16));
    h.r = U32(ctx->r4);
    exchange_pressed(h, bits);
    close_step_frame(rdram, ctx);
}

// func_800F7B2C's frame released, then the whole of func_800F7CF4.
GAME_FUNC_IN(ovl_d, 800F7CF0, 0x4) {
    close_step_frame(rdram, ctx);
    GAME_TAIL_CALL(800F7CF4);
}

// Timed exchange, answering side.
GAME_FUNC(ovl_d, 800F7CF4, 0x1E8) {
    const PairHandler h(rdram, ctx);
    h.against(h.o);
    switch (h.sub()) {
    case 0:
        h.glide_to(h.o);
        h.motion(6971, 2);
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        if (h.glide()) h.set_sub(2);
        break;
    case 2: {
        const uint16_t theirs = progress(rdram, h.o);
        if (theirs & Progress::kChosen) {
            const uint16_t buttons = h.held() & 0xC000;
            const int16_t chosen = s16(rdram, h.o + W::kSelected);
            if (!(theirs & Progress::kByChance) &&
                ((buttons == 0x8000 && chosen == 183) || (buttons == 0x4000 && chosen == 184))) {
                h.set_bits(h.r, W::kProgress, Progress::kAnswered);
            }
            if (!(progress(rdram, h.r) & Progress::kAnswered)) {
                h.set_sub(3);
                return;
            }
        }
        if ((theirs & Progress::kRanOut) || (progress(rdram, h.r) & Progress::kAnswered)) {
            h.select_own(182);
            pair_set(rdram, ctx, h.r, 114, h.o, 115);
            h.set_sub(3);
            put16(rdram, h.o + W::kSubState, 3);
        }
        break;
    }
    case 3:
        h.motion(h.move_of(h.o, 1), 2);
        h.set_sub(4);
        break;
    case 4: h.ended(0x1A00); break;
    default: break;
    }
}

// Ten-frame approach, then R's own entry 163-165 by the move flags.
GAME_FUNC(ovl_d, 800F80E8, 0x158) {
    const PairHandler h(rdram, ctx);
    h.set_bits(h.r, W::kFlagsC, 0x2000);
    if (h.sub() == 0) {
        approach_setup(h);
        approach_choice(h, u32(rdram, h.r + W::kFlags50));
    } else if (h.sub() == 1) {
        approach_frame(h);
    } else if (h.sub() == 2) {
        approach_move(h);
    }
}

// func_800F80E8 after the approach set-up, on its frame: v1 = the move
// flags, s0 = the block.
GAME_FUNC_IN(ovl_d, 800F8164, 0xDC) {
    approach_choice(PairHandler(rdram, ctx, U32(ctx->r16)), U32(ctx->r3));
    close_step_frame(rdram, ctx);
}

// Ten-frame approach with the third wrestler's move; its meter amount goes
// to R when the motion ends.
GAME_FUNC(ovl_d, 800F8240, 0x138) {
    const PairHandler h(rdram, ctx);
    h.set_bits(h.r, W::kFlagsC, 0x2000);
    if (h.sub() == 0) {
        approach_setup(h);
        const std::optional<int32_t> k = approach_offset(u32(rdram, h.r + W::kFlags50));
        if (k) h.motion(h.move_of(h.linked(Block::kRelated), *k), 2);
        h.tally(0);
        h.set_sub(1);
        approach_frame(h);
    } else if (h.sub() == 1) {
        approach_frame(h);
    } else if (h.sub() == 2 && approach_move(h)) {
        const uint32_t third = h.linked(Block::kRelated);
        args(ctx, h.r, uint32_t(int32_t(s8(rdram, u32(rdram, third + W::kEntry) + 0x07))));
        GAME_CALL(80130968);
    }
}

// R moved by its body point's offset and placed between the holder and the
// third wrestler, its placement kept in +0x28C.
GAME_FUNC(ovl_d, 800F8378, 0xE0) {
    const PairHandler h(rdram, ctx);
    h.set_bits(h.r, W::kFlagsC, 0x2000);
    const uint32_t holder = h.linked(Block::kHolder);
    if (h.sub() == 0) {
        h.motion(h.move_of(holder, 2), 0);
        Frame frame(ctx, 40);
        const uint32_t v = frame.at(0x18);
        args(ctx, h.r + W::kPosX, h.r + W::kBody, v);
        GAME_CALL(8013F6AC);
        move_xz(rdram, ctx, h.r, v);
        for (uint32_t i = 0; i < 16; i += 4) put32(rdram, h.r + kSavedPlacement + i, u32(rdram, h.r + W::kPosX + i));
        h.set_sub(1);
    } else if (h.sub() == 1) {
        h.against(holder, h.linked(Block::kRelated));
        h.ended(0x7A00);
    }
}

// Turn pair, turning side: O gets the facing to take in +0x288 (away from R
// when it faces within a quarter of R), R turns toward O in six steps.
GAME_FUNC(ovl_d, 800F863C, 0x150) {
    const PairHandler h(rdram, ctx);
    h.against(h.o);
    if (h.sub() == 0) {
        const int32_t heading = s32(rdram, h.block + Block::kHeading);
        int32_t t = heading;
        if (std::abs(angle_difference(rdram, ctx, t, s32(rdram, h.o + W::kFacing))) < 1024) {
            t = angle_sum(rdram, ctx, t, 2048);
        }
        put32(rdram, h.o + W::kTurn, uint32_t(t));
        const int32_t d = angle_difference(rdram, ctx, s32(rdram, h.o + W::kTurn), s32(rdram, h.o + W::kFacing));
        h.motion(d < 0 ? 7867 : 7868, 3);
        put32(rdram, h.r + W::kTurn, uint32_t(angle_difference(rdram, ctx, heading, s32(rdram, h.r + W::kFacing)) / 6));
        put16(rdram, h.r + W::kPhase, 0);
        h.set_sub(1);
    }
    if (h.sub() == 1) {
        const int16_t n = int16_t(s16(rdram, h.r + W::kPhase) + 1);
        put16(rdram, h.r + W::kPhase, uint16_t(n));
        if (n < 7) {
            put32(rdram, h.r + W::kFacing,
                  uint32_t(angle_sum(rdram, ctx, s32(rdram, h.r + W::kFacing), s32(rdram, h.r + W::kTurn))));
        }
        h.ended(0);
    }
}

// Turn pair, turned side: toward the handed facing in 21 steps, then state
// 53 (motion 7863) or 1.
GAME_FUNC(ovl_d, 800F878C, 0x130) {
    const PairHandler h(rdram, ctx);
    h.against(h.o);
    if (h.sub() == 0) {
        put16(rdram, h.r + W::kPhase, 0);
        put32(rdram, h.r + W::kTurn,
              uint32_t(angle_difference(rdram, ctx, s32(rdram, h.r + W::kTurn), s32(rdram, h.r + W::kFacing)) / 20));
        h.set_sub(1);
    }
    if (h.sub() == 1) {
        put32(rdram, h.r + W::kFacing,
              uint32_t(angle_sum(rdram, ctx, s32(rdram, h.r + W::kFacing), s32(rdram, h.r + W::kTurn))));
        if (s16(rdram, h.r + W::kMotion) == 7864 && h.countdown() <= 0) h.motion(h.reaction(1), 2);
        const int16_t n = int16_t(s16(rdram, h.r + W::kPhase) + 1);
        put16(rdram, h.r + W::kPhase, uint16_t(n));
        if (n >= 21) h.state(s16(rdram, h.r + W::kMotion) == 7863 ? 53 : 1);
    }
}

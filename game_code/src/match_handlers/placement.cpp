// Opponent-relative placement of the match overlay: a spot in front of,
// behind or beside the opponent and a heading relative to its own, reached
// in ten steps and then set exactly.
#include "match/match_calls.hpp"

using namespace game_code::match;
using game_code::float_to_bits;

GAME_DECL(800F9538);
GAME_DECL(8013EBF4);

namespace {

// The placement fields of the placed wrestler; on the opponent the same
// fields hold its saved position (x, y, z) and heading.
constexpr uint32_t kOffset = 0x28C; // x across, z (at +8) along the opponent's facing
constexpr uint32_t kFinalHeading = 0x298;
constexpr uint32_t kSteps = 0x88; // s16
constexpr int32_t kStepCount = 10;

struct Placement {
    float x, z;
    int32_t turn;
};

} // namespace

// Set-up: the offset and final heading by the status bits, the per-frame
// offset and turn over ten steps, the position moved onto body point 1.
GAME_FUNC(ovl_d, 8013DBE8, 0x1C4) {
    const uint32_t block = arg_of(ctx, 0);
    const uint32_t r = u32(rdram, block + Block::kRecord), p = u32(rdram, block + Block::kOpponent);
    const uint32_t w = u32(rdram, r + W::kFlags50);
    // A status word without a placement bit writes no offset and turns by 0.
    int32_t turn = 0;
    auto choose = [&](const Placement& row) {
        putf(rdram, r + kOffset, row.x);
        putf(rdram, r + kOffset + 8, row.z);
        turn = row.turn;
    };
    if (w & 0x1000) choose((w & 0x8000) ? Placement{-50.0f, 80.0f, 1707} : Placement{50.0f, 80.0f, 2389});
    if (w & 0x2000) choose((w & 0x8000) ? Placement{50.0f, -80.0f, -341} : Placement{-50.0f, -80.0f, 341});
    if (w & 0x4000) choose((w & 0x80) ? Placement{0.0f, -80.0f, 0} : Placement{0.0f, 80.0f, 2048});
    const int32_t p_heading = s32(rdram, p + W::kFacing);
    put32(rdram, r + kFinalHeading, uint32_t(angle_sum(rdram, ctx, p_heading, turn)));
    Frame frame(ctx, 56);
    const uint32_t target = frame.at(0x18), shift = frame.at(0x28);
    putf(rdram, target + 4, 0.0f);
    rotate_point(rdram, ctx, p + W::kBody, r + kOffset, p_heading, target);
    args(ctx, r, target, kStepCount);
    GAME_CALL(800F9538);
    args(ctx, r + W::kPosX, r + W::kBody, shift);
    GAME_CALL(8013F6AC);
    move_xz(rdram, ctx, r, shift);
    const int32_t d = angle_difference(rdram, ctx, s32(rdram, r + kFinalHeading), s32(rdram, r + W::kFacing));
    put32(rdram, r + W::kTurn, uint32_t(d / kStepCount));
    put16(rdram, r + kSteps, 0);
}

// One step: moved, turned and confined while fewer than ten were made
// (v0 = 0); then the final heading and the spot at the opponent's saved
// point turned by its heading now (v0 = 1).
GAME_FUNC(ovl_d, 8013DDAC, 0xC0) {
    const uint32_t block = arg_of(ctx, 0);
    const uint32_t r = u32(rdram, block + Block::kRecord), p = u32(rdram, block + Block::kOpponent);
    if (s16(rdram, r + kSteps) < kStepCount) {
        move_xz(rdram, ctx, r, r + W::kStepX);
        put32(rdram, r + W::kFacing, uint32_t(angle_sum(rdram, ctx, s32(rdram, r + W::kFacing), s32(rdram, r + W::kTurn))));
        Frame frame(ctx, 32);
        put32(rdram, sp(ctx) + 16, p + kOffset);
        put32(rdram, sp(ctx) + 20, 0xFFFFE);
        args(ctx, r, r, u32(rdram, block + Block::kRelated), float_to_bits(4.0f));
        GAME_CALL(8013EBF4);
        put16(rdram, r + kSteps, uint16_t(s16(rdram, r + kSteps) + 1));
        ctx->r2 = 0;
        return;
    }
    put32(rdram, r + W::kFacing, u32(rdram, r + kFinalHeading));
    rotate_point(rdram, ctx, p + kOffset, r + kOffset, s32(rdram, p + W::kFacing), r + W::kPosX);
    ctx->r2 = 1;
}

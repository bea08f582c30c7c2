// Shared by the paired wrestler state handlers of the match overlay (holds,
// exchanges, approaches and turns, hit and fall reactions, down counts): the
// stepped wrestler R and the record O that the block names as its opponent,
// and the calls these handlers make on them.
#pragma once

#include <optional>

#include "handler_access.hpp"

GAME_DECL(8013591C);
GAME_DECL(8013E35C);
GAME_DECL(8013EC74);
GAME_DECL(8013EBB4);
GAME_DECL(80145840);
GAME_DECL(80146C28);

namespace game_code::match {

constexpr uint32_t kFollowUpMotions = 0x801542D8; // s16 per posture code (a signed byte)

// The motion that follows a motion ended in posture code `c`.
inline int32_t follow_up_motion(const uint8_t* rdram, int8_t c) {
    return s16(rdram, kFollowUpMotions + 2 * uint32_t(int32_t(c)));
}
// The hit flags of a record: word +0x30 of its parameter row.
inline uint32_t hit_flags(const uint8_t* rdram, uint32_t rec) { return u32(rdram, param_row(rdram, rec) + Param::kOptions); }

struct PairHandler : StateHandler {
    uint32_t o;

    PairHandler(uint8_t* rd, zarnet_context* c) : PairHandler(rd, c, U32(c->r4)) {}
    PairHandler(uint8_t* rd, zarnet_context* c, uint32_t b)
        : StateHandler(rd, c, b), o(u32(rd, b + Block::kOpponent)) {}

    uint16_t held() const { return u16(rdram, block + Block::kHeld); }
    uint16_t pressed() const { return u16(rdram, block + Block::kPressed); }
    uint32_t linked(uint32_t field) const { return u32(rdram, block + field); }
    int32_t own_slot() const { return s32(rdram, block + Block::kIndex); }
    uint16_t f16(uint32_t rec, uint32_t field) const { return u16(rdram, rec + field); }
    void set_bits(uint32_t rec, uint32_t field, uint16_t bits) const { or16(rdram, rec + field, bits); }
    void clear_bits(uint32_t rec, uint32_t field, uint16_t bits) const { and16(rdram, rec + field, uint16_t(~bits)); }

    // Placed against `second` (and `third`) by the area rule of the state.
    void against(uint32_t second, uint32_t third = 0) const {
        args(ctx, r, second, third, 0);
        GAME_CALL(8013EC74);
    }
    // Confinement step of `step` units with the result mask; the placement
    // result word.
    uint32_t confine(float step, uint32_t mask) const {
        args(ctx, r, float_to_bits(step), 0, mask);
        GAME_CALL(8013EAF8);
        return U32(ctx->r2);
    }
    void keep(float margin) const { contact_placement(rdram, ctx, r, margin); }
    // Placement against O along the motion block's rows.
    void along_block(float margin, uint32_t sides) const {
        Frame frame(ctx, 24);
        put32(rdram, frame.at(16), sides);
        put32(rdram, frame.at(20), 0xFFFFE);
        args(ctx, r, o, 0, float_to_bits(margin));
        GAME_CALL(8013EBB4);
    }
    void select(int32_t slot, int32_t entry) const { select_entry(rdram, ctx, r, slot, entry); }
    void select_own(int32_t entry) const { select(s16(rdram, r + W::kIndex), entry); }
    // The move motion of `rec`'s selected entry (offset + its motion base).
    int32_t move_of(uint32_t rec, int32_t offset) const { return move_motion(rdram, ctx, rec, offset); }
    int32_t reaction(int32_t kind) const { return motion_of_kind(rdram, ctx, block, kind, 0); }
    // Starts `m` when the handler's data defines one; else the running motion
    // goes on.
    void motion_if(std::optional<int32_t> m, int32_t mode) const {
        if (m) motion(*m, mode);
    }
    // Left/right variant: bit 0 of +0x60.
    int32_t side() const { return u16(rdram, r + W::kFlagsC) & 1; }
    void follow_up(int32_t mode) const { motion(follow_up_motion(rdram, s8(rdram, r + W::kPosture)), mode); }
    void glide_to(uint32_t partner) const {
        args(ctx, r, partner, 0);
        GAME_CALL(80145840);
    }
    // One glide frame; true once the glide is complete.
    bool glide() const {
        args(ctx, r, 0);
        GAME_CALL(80146C28);
        return U32(ctx->r2) != 0;
    }
    void tally(int32_t k) const {
        args(ctx, r, uint32_t(k));
        GAME_CALL(800FA338);
    }
    bool meter_chance() const {
        args(ctx, r);
        GAME_CALL(8013591C);
        return U32(ctx->r2) != 0;
    }
    // The wrestler that R would overlap where it stands, -1 none.
    int32_t touched() const {
        args(ctx, r, 0, uint32_t(-1));
        GAME_CALL(8013E35C);
        return int32_t(U32(ctx->r2));
    }
};

} // namespace game_code::match

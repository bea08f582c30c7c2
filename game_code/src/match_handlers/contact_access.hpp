// Shared by the contact, side-walk and hold handlers of the match overlay:
// the side mask of the direction code, the contact keeping and confinement
// calls, and +0x5C changes made for the length of one call.
#pragma once

#include "handler_access.hpp"

GAME_DECL(8013E460);
GAME_DECL(8013E4C0);
GAME_DECL(80133A34);
GAME_DECL(80133A6C);
GAME_DECL(801509CC);
GAME_DECL(80145840);
GAME_DECL(80146C28);
GAME_DECL(8013070C);

namespace game_code::match {

constexpr uint16_t kGroupMask = 0x78;

struct ContactHandler : StateHandler {
    using StateHandler::StateHandler;

    uint16_t flags() const { return u16(rdram, r + W::kFlagsA); }
    void set_flags(uint16_t v) const { put16(rdram, r + W::kFlagsA, v); }
    void set_group(uint16_t group) const { set_flags(uint16_t((flags() & ~kGroupMask) | group)); }
    uint16_t hold() const { return u16(rdram, r + W::kStateFlags); }
    void set_hold(uint16_t bits) const { or16(rdram, r + W::kStateFlags, bits); }
    // The parameter row's class bits.
    uint32_t class_bits() const { return u32(rdram, param_row(rdram, r) + Param::kOptions); }
    int16_t direction() const { return s16(rdram, r + W::kSavedSector); }
    void set_direction(int32_t d) const { put16(rdram, r + W::kSavedSector, uint16_t(d)); }
    // Side mask by bit 0 of the direction code.
    uint32_t sides() const { return (u16(rdram, r + W::kSavedSector) & 1) ? 0xC00u : 0x300u; }

    int32_t confine(float step, uint32_t side_mask, uint32_t points) const {
        args(ctx, r, float_to_bits(step), side_mask, points);
        GAME_CALL(8013EAF8);
        return int32_t(U32(ctx->r2));
    }
    // The confinement with +0x5C as `during` for that call only.
    void confine_with(uint16_t during, float step, uint32_t side_mask, uint32_t points) const {
        const uint16_t before = flags();
        set_flags(during);
        confine(step, side_mask, points);
        set_flags(before);
    }
    void keep_contact(uint32_t side_mask, float step) const {
        args(ctx, r, side_mask, float_to_bits(step));
        GAME_CALL(8013E460);
    }
    void contact(float step) const {
        args(ctx, r, float_to_bits(step));
        GAME_CALL(8013E4C0);
    }
    bool flag_test() const {
        args(ctx, r);
        GAME_CALL(80133A34);
        return U32(ctx->r2) != 0;
    }
    bool partner_test() const {
        args(ctx, r);
        GAME_CALL(80133A6C);
        return U32(ctx->r2) != 0;
    }
    void update_effect() const {
        args(ctx, r);
        GAME_CALL(801509CC);
    }
    void prepare_path(uint32_t toward) const {
        args(ctx, r, toward, 0);
        GAME_CALL(80145840);
    }
    // One step along the path; true once it has ended.
    bool path_step() const {
        args(ctx, r, 0);
        GAME_CALL(80146C28);
        return U32(ctx->r2) != 0;
    }
    int32_t value() const {
        args(ctx, r);
        GAME_CALL(8013070C);
        return int32_t(U32(ctx->r2));
    }
    int32_t kind_motion(int32_t kind, int32_t heading) const { return motion_of_kind(rdram, ctx, block, kind, heading); }
    int16_t current_motion() const { return s16(rdram, r + W::kMotion); }
    bool pad(uint16_t bits) const { return (u16(rdram, block + Block::kHeld) & bits) != 0; }
};

} // namespace game_code::match

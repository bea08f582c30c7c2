// Contact-keeping handlers of the match overlay: the wrestler is brought into
// position along a prepared path or by turning to a stored heading over six
// frames, a motion is chosen from its flags and class bits, and its body is
// then held against its opponent until the motion hands over.
#include "contact_access.hpp"
#include "game_code/ovl_d_frames.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;

GAME_DECL(8013397C);

namespace {

constexpr uint32_t kTurnFrames = 0x88; // s16 frames of the six-frame turn
constexpr int32_t kTurnSteps = 6;

struct Keeping : ContactHandler {
    using ContactHandler::ContactHandler;

    void keep(float step) const {
        args(ctx, block, game_code::float_to_bits(step));
        GAME_CALL(8013397C);
    }
    bool path_ready() const { return (u16(rdram, r + W::kFlags5A) & 0x4000) != 0; }
    // The contact motion by class bits `c` when the wrestler is already in
    // place.
    int32_t placed_motion(uint32_t c) const {
        if (c & 0x10000) return 0x1D37;
        if (c & 0x80000) return 0x1D3A;
        if (!(c & 0x68000) || value() < 128) return 0x1D35;
        if (c & 0x40000) return 0x1D39;
        return (c & 0x20000) ? 0x1D38 : 0x1D36;
    }
    void approach_step() const;
    int32_t turn_motion() const;
};

void Keeping::approach_step() const {
    or16(rdram, r + W::kFlagsA, 0x0001);
    if (!path_step()) return;
    const uint32_t c = class_bits();
    if (hold() & 0x01) {
        motion(0x200D, 2);
        set_sub(3);
    } else if (flags() & 0x40) {
        set_group(0x08);
        motion((c & 0x68000) ? 0x2014 : (c & 0x10000) ? 0x2016 : (c & 0x80000) ? 0x2018 : 0x2012, 2);
        set_sub(3);
    } else if ((u8(rdram, r + W::kObject) & 1) && partner_test()) {
        motion(0x1E82, 2);
        set_sub(3);
    } else {
        motion((c & 0x80000) ? 0x1D3F : 0x1D32, 2);
        set_sub(2);
    }
}

// The motion of the six-frame turn by the flags, with their change.
int32_t Keeping::turn_motion() const {
    const uint32_t c = class_bits();
    const uint16_t f = flags();
    if (f & 0x08) {
        if (hold() & 0x04) {
            set_group(0x40);
            return (c & 0x68000) ? 0x201B : (c & 0x10000) ? 0x201D : (c & 0x80000) ? 0x201F : 0x2019;
        }
        set_flags(uint16_t((f & ~0x08) | 0x30));
        return 0x1B00;
    }
    if (f & 0x20) {
        if (hold() & 0x01) {
            set_group(0x40);
            return 0x200F;
        }
        set_flags(uint16_t((f & ~0x20) | 0x18));
        return 0x1B01;
    }
    if (hold() & 0x08) {
        set_group(0x08);
        return (c & 0x68000) ? 0x201C : (c & 0x10000) ? 0x201E : (c & 0x80000) ? 0x2020 : 0x201A;
    }
    set_group(0x20);
    return 0x2010;
}

} // namespace

// Keeps the body against the opponent, then inside its area with step a1:
// with +0x5C bit 6 at body point 1 only, otherwise at every point with bit 3
// set for that call.
GAME_FUNC(ovl_d, 8013397C, 0xB8) {
    const ContactHandler h(rdram, ctx);
    const float step = game_code::bits_to_float(U32(ctx->r5));
    const uint32_t side_mask = h.sides();
    h.keep_contact(side_mask, 4.0f);
    if (h.flags() & 0x40) {
        h.confine(step, side_mask, 2);
    } else {
        h.confine_with(uint16_t(h.flags() | 0x08), step, side_mask, 0xFFFFE);
    }
}

GAME_FUNC(ovl_d, 80132428, 0x398) {
    const Keeping h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        if (h.flags() & 0x10) {
            h.set_group(0x08);
            h.motion(h.placed_motion(h.class_bits()), 2);
            h.set_sub(3);
            break;
        }
        if (!(h.flags() & 0x40)) h.set_group((h.hold() & 0x01) ? 0x40 : 0x10);
        if (!h.partner_test()) h.update_effect();
        h.motion(h.kind_motion(1, 0), 0);
        h.prepare_path(0);
        h.set_sub(1);
        [[fallthrough]];
    case 1: h.approach_step(); break;
    case 2: {
        h.keep(6.0f);
        if (h.running()) break;
        int32_t k = 1;
        if (h.pad(0x0008) && h.partner_test()) {
            h.set_flags(uint16_t((h.flags() & ~0x18) | 0x08));
            k = (u16(rdram, param_row(rdram, h.r) + Param::kOptions) & 1) ? -1 : 2;
        }
        h.motion(h.current_motion() + k, 0);
        h.set_sub(3);
        break;
    }
    case 3:
        h.keep(6.0f);
        h.ended(0);
        break;
    default: break;
    }
}

namespace keeping_frame = game_code::ovl_d_frames::keeping;

// The motion choice by class bits of an already placed wrestler: v0 = its
// parameter row, s1 = the block.
GAME_FUNC_IN(ovl_d, 801324AC, 0x314) {
    const Keeping h(rdram, ctx, U32(ctx->r17));
    h.motion(h.placed_motion(u32(rdram, U32(ctx->r2) + Param::kOptions)), 2);
    h.set_sub(3);
    close_saved_frame(rdram, ctx, keeping_frame::kSize, keeping_frame::kS0, keeping_frame::kSaved, keeping_frame::kRa);
}

GAME_FUNC(ovl_d, 801333C4, 0x470) {
    const Keeping h(rdram, ctx);
    const bool ready = h.path_ready();
    switch (h.sub()) {
    case 0:
        if (ready && (h.flags() & 0x08)) {
            h.prepare_path(0);
            h.set_flags(uint16_t((h.flags() & ~0x18) | 0x10));
            h.motion(0x1B03, 2);
            h.set_sub(1);
            break;
        }
        if (ready && (h.flags() & 0x20)) {
            h.prepare_path(0);
            h.set_flags(uint16_t((h.flags() & ~0x20) | 0x10));
            h.motion(0x1B05, 3);
        } else {
            const int32_t target = s32(rdram, h.r + W::kTurn);
            put32(rdram, h.r + W::kTurn, uint32_t(angle_difference(rdram, ctx, target, s32(rdram, h.r + W::kFacing)) / kTurnSteps));
            put16(rdram, h.r + kTurnFrames, 0);
            h.motion(h.turn_motion(), 3);
        }
        h.set_sub(1);
        [[fallthrough]];
    case 1:
        or16(rdram, h.r + W::kFlagsA, 0x0001);
        if (ready) {
            if (h.path_step()) h.set_sub(2);
            break;
        }
        put32(rdram, h.r + W::kFacing, uint32_t(angle_sum(rdram, ctx, s32(rdram, h.r + W::kFacing), s32(rdram, h.r + W::kTurn))));
        put16(rdram, h.r + kTurnFrames, uint16_t(s16(rdram, h.r + kTurnFrames) + 1));
        if (s16(rdram, h.r + kTurnFrames) == kTurnSteps) h.set_sub(h.hold() == 0 ? 2 : 3);
        break;
    case 2:
        h.keep(2.0f);
        h.ended(0);
        break;
    case 3:
        h.keep_contact(h.sides(), 4.0f);
        h.confine(4.0f, h.sides(), 2);
        h.ended(0);
        break;
    default: break;
    }
}

// The approach-and-contact handler of the match overlay: a path toward the
// opponent, a contact motion chosen on arrival from the wrestler's class
// bits, its value and the other wrestlers' situation, then the two bodies
// kept together until the motion hands over. Also the two tests that other
// handlers share: the control-flag test and the partner-condition test.
#include <cmath>

#include "contact_access.hpp"
#include "game_code/ovl_d_frames.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;

GAME_DECL(8014951C);

namespace {

// Limits of |x| for the motions near the ring's centre (doubles).
constexpr uint32_t kCentreStart = 0x80157348, kCentreArrival = 0x80157350;

struct Approach : ContactHandler {
    using ContactHandler::ContactHandler;

    bool near_centre(uint32_t limit) const {
        return direction() == 0 && u8(rdram, kSetupByte) == 4 &&
               std::fabs(double(f32(rdram, r + W::kPosX))) < f64(rdram, limit);
    }
    bool flag68() const { return (u16(rdram, r + W::kFlags68) & 1) != 0; }
    bool controlled() const { return (u8(rdram, r + W::kControl) & 0x03) != 0; }

    void dispatch(int32_t step) const;
    void begin() const;
    void arrive() const;
    void contact_confine(uint32_t side_mask, uint16_t saved, uint16_t during) const;
    void advance() const;
    void hold_contact() const;
};

void Approach::dispatch(int32_t step) const {
    switch (step) {
    case 0:
        if (flags() & 0x10) {
            motion(0x1D3B, 2);
            set_direction(s16(rdram, r + W::kSector));
            set_sub(4);
            return;
        }
        begin();
        [[fallthrough]];
    case 1: arrive(); break;
    case 2: {
        const uint16_t saved = flags();
        contact_confine(sides(), saved, uint16_t(((saved | 0x100) & ~kGroupMask) | 0x08));
        break;
    }
    case 3: hold_contact(); break;
    case 4:
        keep_contact(sides(), 4.0f);
        confine_with(uint16_t((flags() & ~kGroupMask) | 0x20), 4.0f, sides(), 2);
        ended(0);
        break;
    default: break;
    }
}

void Approach::begin() const {
    if (flag68() || flag_test() || (!partner_test() && controlled())) {
        set_hold(0x01);
    } else if (near_centre(kCentreStart)) {
        set_hold(0x04);
    } else {
        update_effect();
    }
    motion(kind_motion(1, 0), 2);
    prepare_path(u32(rdram, block + Block::kOpponent));
    set_sub(1);
}

void Approach::arrive() const {
    or16(rdram, r + W::kFlagsA, 0x0001);
    if (!path_step()) return;
    const uint32_t c = class_bits();
    if (flags() & 0x40) {
        motion(0x200E, 2);
        set_sub(4);
    } else if (near_centre(kCentreArrival) || (hold() & 0x04)) {
        set_group(0x40);
        motion((c & 0x68000) ? 0x2013 : (c & 0x10000) ? 0x2015 : (c & 0x80000) ? 0x2017 : 0x2011, 2);
        set_sub(3);
    } else if ((u8(rdram, r + W::kObject) & 1) && (hold() & 0x01)) {
        motion(0x1E83, 2);
        set_hold(0x02);
        set_sub(3);
    } else {
        int32_t m;
        if (c & 0x10000) {
            m = 0x1D2E;
        } else if (c & 0x80000) {
            m = 0x1D3C;
        } else if (value() < 128) {
            m = 0x1D28;
        } else {
            m = (c & 0x38000) ? 0x1D2B : 0x1D28;
        }
        motion(m, 2);
        set_sub(2);
    }
}

// The body kept in its area with +0x5C as `during`, then the saved value
// back with bit 8; then the advance once the motion ends.
void Approach::contact_confine(uint32_t side_mask, uint16_t saved, uint16_t during) const {
    set_flags(during);
    confine(8.0f, side_mask, 0xFFFFE);
    set_flags(uint16_t(saved | 0x100));
    advance();
}

void Approach::advance() const {
    if (running()) return;
    int32_t k;
    if (flag68()) {
        k = 2;
    } else if (flag_test() && pad(0x0008)) {
        k = 2;
    } else if (partner_test()) {
        k = 1;
    } else {
        k = controlled() ? 2 : 1;
    }
    set_sub(sub() + k);
    motion(current_motion() + k, 0);
}

void Approach::hold_contact() const {
    keep_contact(sides(), 4.0f);
    if (flags() & 0x40) {
        confine(8.0f, sides(), 2);
    } else {
        confine_with(uint16_t((flags() & ~kGroupMask) | 0x08), 4.0f, sides(), 2);
    }
    if ((hold() & 0x02) && s16(rdram, r + W::kFrame) >= 33) set_sub(4);
    ended(0);
}

namespace approach_frame = game_code::ovl_d_frames::approach;

void leave_handler(uint8_t* rdram, zarnet_context* ctx) {
    ctx->f20.d = f64(rdram, sp(ctx) + approach_frame::kF20);
    close_saved_frame(rdram, ctx, approach_frame::kSize, approach_frame::kS0, approach_frame::kSaved, approach_frame::kRa);
}

// Whether a wrestler of the match counts for the partner-condition test.
bool counts(const uint8_t* rdram, int32_t k) {
    if (!in_use(rdram, k)) return false;
    const uint32_t w = record_of(k);
    const uint8_t control = u8(rdram, w + W::kControl);
    if (control & 0x08) return (u16(rdram, w + W::kFlagsA) & 0x20) != 0;
    return (control & 0x02) && (u8(rdram, w + W::kSwitch) & 0x02);
}

} // namespace

GAME_FUNC(ovl_d, 80131E54, 0x5D4) {
    const Approach h(rdram, ctx);
    or16(rdram, h.r + W::kFlagsA, 0x0100);
    h.dispatch(h.sub());
}

// The handler from its start with v1 = the record, s1 = the block.
GAME_FUNC_IN(ovl_d, 80131E74, 0x5B4) {
    const Approach h(rdram, ctx, U32(ctx->r17));
    or16(rdram, U32(ctx->r3) + W::kFlagsA, 0x0100);
    h.dispatch(h.sub());
    leave_handler(rdram, ctx);
}

// The sub-state dispatch with v1 = the sub-state, s1 = the block.
GAME_FUNC_IN(ovl_d, 80131E88, 0x5A0) {
    const Approach h(rdram, ctx, U32(ctx->r17));
    h.dispatch(int32_t(U32(ctx->r3)));
    leave_handler(rdram, ctx);
}

// Sub-state 2's confinement with v0 = bit 0 of the direction code, v1 = the
// record, s1 = the block.
GAME_FUNC_IN(ovl_d, 801321C8, 0x260) {
    const Approach h(rdram, ctx, U32(ctx->r17));
    const uint16_t saved = h.flags();
    h.contact_confine(U32(ctx->r2) != 0 ? 0xC00u : 0x300u, saved, uint16_t(((saved | 0x100) & ~kGroupMask) | 0x08));
    leave_handler(rdram, ctx);
}

// Its call with v0 = the new +0x5C, s0 = the side mask, s2 = the saved
// +0x5C, s1 = the block.
GAME_FUNC_IN(ovl_d, 801321DC, 0x24C) {
    const Approach h(rdram, ctx, U32(ctx->r17));
    h.contact_confine(U32(ctx->r16), uint16_t(U32(ctx->r18)), uint16_t(U32(ctx->r2)));
    leave_handler(rdram, ctx);
}

// 1 when the wrestler's control flags or +0x68 say so, else when the match
// rules allow neither of the bits 0x004 and 0x400.
GAME_FUNC(ovl_d, 80133A34, 0x38) {
    const uint32_t r = U32(ctx->r4);
    const bool flagged = (u8(rdram, r + W::kControl) & 0x03) || (u16(rdram, r + W::kFlags68) & 1);
    ctx->r2 = (flagged || !(mode_word(rdram) & 0x404)) ? 1 : 0;
}

// The partner-condition test by the match options: the wrestler's own flags,
// then the others of the match, then the partner routine.
GAME_FUNC(ovl_d, 80133A6C, 0x194) {
    const uint32_t r = U32(ctx->r4);
    const uint32_t options = option_word(rdram);
    const uint8_t control = u8(rdram, r + W::kControl);
    if (options & 0x10400) {
        ctx->r2 = (control & 0x08) ? 1 : 0;
        return;
    }
    if (options & 0x100) {
        int32_t n = 0;
        for (int32_t k = 0; k < kWrestlers; ++k) n += counts(rdram, k) ? 1 : 0;
        const bool partner_bits = (u8(rdram, r + W::kPartnerCopy) & 0x03) != 0;
        const bool switched = (u8(rdram, r + W::kSwitch) & 0x02) != 0;
        if (((control & 0x01) && (n > 0 || partner_bits)) || ((control & 0x02) && (switched || n > 0 || partner_bits)) ||
            (control & 0x08)) {
            ctx->r2 = 1;
            return;
        }
    }
    if (!(options & 0x200)) {
        ctx->r2 = 0;
        return;
    }
    if ((control & 0x08) || ((u16(rdram, r + W::kFlagsA) & 0x20) && s16(rdram, r + W::kState) != 3)) {
        ctx->r2 = 1;
        return;
    }
    args(ctx, r);
    GAME_CALL(8014951C);
    ctx->r2 = U32(ctx->r2) != 0 ? 1 : 0;
}

// Paired hold handlers of the match overlay: two wrestlers joined in a hold,
// each stepped by its own handler. The acting side plays its move and, at the
// frame mark of its motion block, may switch to the partner's motion + 1,
// which it signals in byte +0x71; it marks the motion's last frame on the
// partner in +0x62 bit 10. The other side follows the signal into a joint
// state. Also the motions chosen by the variant bits of a tag move, the
// entry chosen by the variant bits, and the glides that carry a pair.

#include "game_code/ovl_d_frames.hpp"
#include "pair_handlers.hpp"

using namespace game_code::match;
namespace variant_frame = game_code::ovl_d_frames::variant_hold;

GAME_DECL(800F92F8);
GAME_DECL(800FB1F4);
GAME_DECL(80150D3C);
GAME_DECL(80151148);
GAME_DECL(80151308);
GAME_DECL_IN(800F7A14, ovl_d);

namespace {

constexpr uint32_t kFacings4 = 0x80153C40;   // s32 by sector
constexpr uint32_t kSwitchMark = W::kBlock2D8; // u8 frame of the switch to the partner's motion + 1
constexpr uint32_t kStepMark = 0x2DD;          // u8 first frame of the long placement step
constexpr uint32_t kVariant = W::kTag;         // u32 variant bits
constexpr uint32_t kByte79 = 0x79;

struct Hold : PairHandler {
    using PairHandler::PairHandler;

    // The hold follow-up of a move with entry flags 0x1800: true once it has
    // set the pair states.
    bool followed_up() const {
        args(ctx, block);
        GAME_CALL(800FB1F4);
        return U32(ctx->r2) != 0;
    }

    // Placement by the move flag word `f` and sector `s`: none, along the
    // motion block (the short step before the block's mark with the height
    // bits forced to the lowest class), or by the state's area rule.
    void hold_placement(uint32_t f, int32_t s) const {
        if (f & 0x100) return;
        if (!(f & 0x600)) return against(o);
        const uint16_t a = f16(r, W::kFlagsA);
        switch (u8(rdram, r + W::kHeightClass)) {
        case 1: put16(rdram, r + W::kFlagsA, uint16_t((a & ~0x78) | 0x08)); break;
        case 3: put16(rdram, r + W::kFlagsA, uint16_t((a & ~0x78) | 0x10)); break;
        case 2: put16(rdram, r + W::kFlagsA, uint16_t((a & ~0x78) | 0x20)); break;
        default: break;
        }
        const uint32_t sides = (s & 1) ? 0xC00u : 0x300u;
        if (int32_t(s16(rdram, r + W::kFrame)) < int32_t(u8(rdram, r + kStepMark))) {
            const uint16_t saved = f16(r, W::kFlagsA);
            put16(rdram, r + W::kFlagsA, uint16_t((saved & ~0x78) | 0x08));
            along_block(4.0f, sides);
            put16(rdram, r + W::kFlagsA, saved);
        } else {
            along_block(6.0f, sides);
        }
    }

    // At the switch mark, when the partner allows it and has not switched
    // itself: R plays the partner's motion + 1 and says so. True if it did.
    bool switch_to_partner() const {
        const uint8_t theirs = u8(rdram, o + W::kResult);
        if ((theirs & 0x1) || s16(rdram, r + W::kFrame) != int16_t(u8(rdram, r + kSwitchMark)) || !(theirs & 0x2)) {
            return false;
        }
        or8(rdram, r + W::kResult, 0x01);
        motion(move_of(o, 1), 1);
        return true;
    }

    // The acting side's motion end: the last-frame mark on the partner, the
    // effect slot, the end effects.
    void acting_tail() const {
        if (countdown() == 1 && (entry_flags(rdram, r) & 0x80000)) set_bits(o, W::kFlagsD, 0x0400);
        args(ctx, r, o, 0);
        GAME_CALL(80151148);
        args(ctx, r, o);
        GAME_CALL(80151308);
        ended(0x2480);
    }

    // The held side's motion end: the follow-up state of its posture, and
    // the hold's effect on the acting side unless it marked the last frame.
    void held_end() const {
        end_motion(rdram, ctx, r);
        args(ctx, r);
        GAME_CALL(800FB3D4);
        if (!(f16(r, W::kFlagsD) & 0x0400)) {
            args(ctx, o, o, r, 2);
            GAME_CALL(80135B60);
        }
        clear_bits(r, W::kFlagsD, 0x0400);
    }

    void effect_slot_link() const {
        args(ctx, r, o);
        GAME_CALL(80150D3C);
    }
    void to_body_point() const {
        args(ctx, r);
        GAME_CALL(800F955C);
    }
};

// The variant of base motion b by the variant bits w; none when no variant
// bit is set.
std::optional<int32_t> variant(int32_t b, uint32_t w) {
    if (w & 0x10000) return b + 12;
    if (w & 0x48000) return b + 8;
    if (w & 0x4000) return b + 4;
    if (w & 0x22000) return b;
    return std::nullopt;
}

// Sub-state 1 of func_800F7950 with the partner's variant bits `w`.
void variant_hold_wait(const Hold& h, uint32_t w) {
    if (h.countdown() <= 0) {
        h.motion_if(variant(7794, w), 0);
        h.set_sub(2);
    }
}

// Entry of func_800F746C: the partner's table by the highest of variant bits
// 1-9, else R's own by bit 0 (a drawn coin) or the meter chance.
std::pair<int32_t, int32_t> hold_entry(const Hold& h) {
    const uint32_t w = u32(h.rdram, h.r + kVariant);
    if (w & 0x3FE) {
        int bit = 9;
        while (!(w & (1u << bit))) --bit;
        return {s32(h.rdram, h.block + Block::kOpponentIndex), 187 + 2 * (bit - 1)};
    }
    const int32_t slot = h.own_slot();
    if (w & 0x1) return {slot, 183 + draw(h.rdram, h.ctx) % 2};
    return {slot, h.meter_chance() ? 181 : 180};
}

} // namespace

// The acting side of a hold: placement by its own move flags, the switch to
// the partner's motion + 1 at the mark, the last-frame mark, the effect slot.
GAME_FUNC(ovl_d, 800F69AC, 0x248) {
    const Hold h(rdram, ctx);
    if (h.followed_up()) return;
    h.hold_placement(u32(rdram, h.r + W::kFlags50), s16(rdram, h.r + W::kSavedSector));
    if (h.switch_to_partner()) return;
    h.acting_tail();
}

// The held side: placement by the acting side's move flags; follows its
// switch into the pair states 88/89, else ends with its motion.
GAME_FUNC(ovl_d, 800F6BF4, 0x254) {
    const Hold h(rdram, ctx);
    h.hold_placement(u32(rdram, h.o + W::kFlags50), s16(rdram, h.o + W::kSavedSector));
    if (u8(rdram, h.o + W::kResult) & 0x1) {
        h.motion(h.move_of(h.r, 0), 1);
        put32(rdram, h.r + W::kFlags50, u32(rdram, h.o + W::kFlags50));
        h.tally(1);
        pair_set(rdram, ctx, h.r, 88, h.o, 89);
        return;
    }
    if (h.countdown() > 0) return;
    args(ctx, h.r, 0, 2);
    GAME_CALL(80125B08);
    put16(rdram, h.r + W::kPress, uint16_t(U32(ctx->r2)));
    put8(rdram, h.r + kByte79, 0);
    h.held_end();
}

// The next entry of R's own table played against O.
GAME_FUNC(ovl_d, 800F6E48, 0x9C) {
    const Hold h(rdram, ctx);
    h.against(h.o);
    if (h.sub() == 0) {
        h.select(h.own_slot(), s16(rdram, h.r + W::kSelected) + 1);
        h.motion(h.move_of(h.r, 0), 3);
        h.next();
    } else if (h.sub() == 1) {
        h.ended(0x2480);
    }
}

// O's motion + 1 played along a glide.
GAME_FUNC(ovl_d, 800F6EE4, 0xA8) {
    const Hold h(rdram, ctx);
    h.against(h.o);
    if (h.sub() == 0) {
        h.motion(h.move_of(h.o, 1), 2);
        h.glide_to(h.o);
        h.next();
    }
    if (h.sub() == 1) {
        h.glide();
        h.ended(0x1A00);
    }
}

// The switch at the mark without leaving the frame's end effects.
GAME_FUNC(ovl_d, 800F6F8C, 0xA4) {
    const Hold h(rdram, ctx);
    if (h.followed_up()) return;
    h.against(h.o);
    h.switch_to_partner();
    h.ended(0x2480);
}

// Follows the acting side's switch into the pair states 102/103.
GAME_FUNC(ovl_d, 800F7030, 0x90) {
    const Hold h(rdram, ctx);
    h.against(h.o);
    if (u8(rdram, h.o + W::kResult) & 0x1) {
        h.motion(h.move_of(h.r, 0), 1);
        h.tally(1);
        pair_set(rdram, ctx, h.r, 102, h.o, 103);
    }
    h.ended(0x1A00);
}

// The acting side's motion end alone.
GAME_FUNC(ovl_d, 800F70C0, 0x9C) {
    const Hold h(rdram, ctx);
    if (h.followed_up()) return;
    h.against(h.o);
    h.acting_tail();
}

// The held side's end on its motion's last frame.
GAME_FUNC(ovl_d, 800F715C, 0x88) {
    const Hold h(rdram, ctx);
    h.against(h.o);
    if (h.countdown() == 1) h.held_end();
}

// A hold entry chosen by the variant bits, played from the body point.
GAME_FUNC(ovl_d, 800F746C, 0x1F0) {
    const Hold h(rdram, ctx);
    if (h.sub() == 0) {
        const auto [slot, entry] = hold_entry(h);
        h.select(slot, entry);
        h.to_body_point();
        h.motion(h.move_of(h.r, 0), 2);
        h.next();
    } else if (h.sub() == 1) {
        if (entry_flags(rdram, h.r) & 0x1000000) {
            h.keep(4.0f);
            h.confine(4.0f, 0xFFFFE);
        } else {
            args(ctx, h.block, 110, 3, 2);
            GAME_CALL(8013E56C);
            h.against(h.o);
        }
        h.ended(0x2480);
    }
}

// O's entry answered: along a glide with O's motion + 1, or (entry flag
// 0x1000000) placed on its own from sub-state 2 at once.
GAME_FUNC(ovl_d, 800F765C, 0x164) {
    const Hold h(rdram, ctx);
    if (h.sub() == 0) {
        put16(rdram, h.r + W::kSelected, u16(rdram, h.o + W::kSelected));
        if (entry_flags(rdram, h.o) & 0x1000000) {
            args(ctx, h.r, 2);
            GAME_CALL(800F92F8);
            return;
        }
        h.motion(h.move_of(h.o, 1), 2);
        h.glide_to(h.o);
        h.next();
    }
    if (h.sub() == 1) {
        h.glide();
        h.against(h.o);
        h.ended(s16(rdram, h.r + W::kSelected) == s16(rdram, h.o + W::kSelected) ? 0x1A00 : 0x200);
    } else if (h.sub() == 2) {
        h.set_bits(h.r, W::kFlagsC, 0x6000);
        h.keep(4.0f);
        h.confine(4.0f, 0xFFFFE);
        h.ended(0x200);
    }
}

// Variant motions 7793/7795 of R's tag move along a glide; R takes the
// effect slot when the glide ends.
GAME_FUNC(ovl_d, 800F77C0, 0x190) {
    const Hold h(rdram, ctx);
    const uint32_t w = u32(rdram, h.r + kVariant);
    h.against(h.o);
    if (h.sub() == 0) {
        h.motion_if(variant(7793, w), 2);
        h.glide_to(h.o);
        h.tally(1);
        h.set_sub(1);
    }
    if (h.sub() == 1) {
        h.glide();
        if (h.countdown() <= 0) {
            h.effect_slot_link();
            h.motion_if(variant(7795, w), 0);
            h.set_sub(2);
        }
    } else if (h.sub() == 2) {
        h.ended(0x48);
    }
}

// Variant motions 7792/7794 of O's tag move, from R's body point.
GAME_FUNC(ovl_d, 800F7950, 0x150) {
    const Hold h(rdram, ctx);
    const uint32_t w = u32(rdram, h.o + kVariant);
    h.against(h.o);
    if (h.sub() == 0) {
        h.to_body_point();
        h.motion_if(variant(7792, w), 2);
        h.set_sub(1);
    } else if (h.sub() == 1) {
        variant_hold_wait(h, w);
    } else if (h.sub() == 2) {
        h.ended(0x200);
    }
}

// Sub-state 1 of func_800F7950 on its frame: a0 = the record, a1 = the
// opponent's variant bits, s1 = the block.
GAME_FUNC_IN(ovl_d, 800F7A14, 0x8C) {
    const uint32_t w = U32(ctx->r5);
    Hold h(rdram, ctx, U32(ctx->r17));
    h.r = U32(ctx->r4);
    variant_hold_wait(h, w);
    close_saved_frame(rdram, ctx, variant_frame::kSize, variant_frame::kS0, variant_frame::kSaved, variant_frame::kRa);
}

// A glide of R alone with entry 141 or 142 by how far O faces from its
// sector's facing.
GAME_FUNC(ovl_d, 800F8458, 0x108) {
    const Hold h(rdram, ctx);
    if (h.sub() == 0) {
        const int16_t sector = s16(rdram, h.o + W::kSavedSector);
        put16(rdram, h.r + W::kSavedSector, uint16_t(sector));
        const int32_t a = std::abs(angle_difference(rdram, ctx, s32(rdram, h.o + W::kFacing),
                                                    s32(rdram, kFacings4 + 4 * uint32_t(int32_t(sector)))));
        int32_t entry = 141;
        if (a >= 1024) {
            put32(rdram, h.r + W::kFlags50, u32(rdram, h.r + W::kFlags50) | 0x80);
            entry = 142;
        }
        h.select(h.own_slot(), entry);
        h.motion(h.move_of(h.r, 0), 2);
        h.tally(0);
        h.glide_to(0);
        h.next();
    }
    if (h.sub() == 1) {
        h.glide();
        h.ended(0x2400);
    }
}

// O's motion + 1, along a glide unless O's move flags hold 0x8000000.
GAME_FUNC(ovl_d, 800F8560, 0xDC) {
    const Hold h(rdram, ctx);
    const bool still = (u32(rdram, h.o + W::kFlags50) & 0x8000000) != 0;
    if (h.sub() == 0) {
        if (still) {
            h.motion(h.move_of(h.o, 1), 3);
        } else {
            h.motion(h.move_of(h.o, 1), 2);
            h.glide_to(h.o);
        }
        h.next();
    } else if (h.sub() == 1) {
        if (!still) h.glide();
        h.ended(0x1A00);
    }
}

// Support routines the attack handlers share (the meter chance, the facing
// flags toward another wrestler, confinement by state and motion frame) and
// the hit reaction: the reaction motion picked on the first call from what
// the hit left in the record, then the wrestler kept in its area until the
// motion ends.
#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;

GAME_DECL(8013591C);
GAME_DECL(801359AC);
GAME_DECL(80135E90);
GAME_DECL(80137F50);
GAME_DECL(80138504);
GAME_DECL(800F9598);
GAME_DECL(80133834);

namespace {

constexpr uint32_t kMeterRows = 0x80153B70; // s16 upper meter limit, s16 per-mille chance; limit -1 ends
// The table is ROM data; a walk that meets no end row stops here.
constexpr uint32_t kMeterRowsMax = 64;
constexpr uint32_t kSideHeadings = 0x80153C20; // s32 by side 0-3
constexpr uint32_t kLateFraction = 0x80157790; // double: share of the motion's length

// Record fields used only here.
constexpr uint32_t kHitFlags = 0x48, kReaction = 0x4C;
constexpr uint32_t kMoveClass = 0x11, kMoveExtra = 0x17; // bytes of the move entry

void confine(uint8_t* rdram, zarnet_context* ctx, uint32_t r, float divisor, uint32_t points) {
    args(ctx, r, game_code::float_to_bits(divisor), 0, points);
    GAME_CALL(8013EAF8);
}

// The per-state confinement: divisor and point mask, or nothing (false).
bool confinement_of(int32_t state, bool zone20, bool late, float& divisor, uint32_t& points) {
    divisor = 2.0f;
    points = 0xE;
    if (zone20) {
        if (!(state == 8 || state == 0x26 || state == 0x27)) points = 0xFFFFE;
        return true;
    }
    switch (state) {
    case 7: case 0x23: case 0x24: case 0x25: case 0x28: case 0x29: case 0x2A: case 0x6A: case 0x6B:
        if (late) divisor = 4.0f, points = 0xFFFFE;
        return true;
    case 8: case 0x22: case 0x26: case 0x27: case 0x2B: case 0x2C: return true;
    case 0x1A: return late;
    default: return false;
    }
}

// The reaction motion of a hit class, 0 for none.
int32_t class_motion(uint8_t hit_class) {
    static constexpr int32_t kMotions[6] = {0x1E9E, 0x1EA0, 0x1EA2, 0x1EA4, 0x1EC6, 0x1EA6};
    return hit_class < 6 ? kMotions[hit_class] : 0;
}

bool special_group_move(int16_t m) {
    switch (m) {
    case 0x57: case 0x100: case 0x101: case 0x107: case 0x10C: case 0x10F: case 0x110: case 0x111: case 0x113:
    case 0x116: case 0x117: case 0x118: case 0x119: return true;
    default: return false;
    }
}

struct Reaction : StateHandler {
    uint32_t a; // the wrestler whose hit this is

    Reaction(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), a(u32(rd, block + Block::kHolder)) {}

    uint32_t w() const { return u32(rdram, r + kReaction); }
    void add(uint32_t bits) const { put32(rdram, r + kReaction, w() | bits); }
    uint32_t move_entry() const { return u32(rdram, a + W::kEntry); }
    // Starts `s` (0: none) and goes on to sub-state 1. A reaction that no
    // rule gave a motion starts none, rather than a number that is no motion.
    void play(int32_t s, int32_t mode) const {
        if (s != 0) motion(s, mode);
        set_sub(1);
    }
    void first() const;
    void special_group() const;
    void follow() const;
};

void Reaction::special_group() const {
    const int16_t move = s16(rdram, a + W::kSelected);
    const bool bit40 = (u32(rdram, move_entry() + Entry::kFlags) & 0x40) != 0;
    int32_t s = 0;
    if (special_group_move(move)) {
        add(0x20000 | (bit40 ? 0x200000 : 0x100000));
        s = bit40 ? 0x1EF1 : 0x1EC0;
    } else if (move == 0x109 || move == 0x10A) {
        s = 0x1EF1;
        add(0x220000);
    } else if (move == 0x105 || move == 0x106 || move == 0x108 || move == 0x10D || move == 0x112) {
        add(0x190000);
        state(0x38);
        return;
    }
    if ((u16(rdram, r + W::kFlagsA) & 0x08) && chance(rdram, ctx, 100)) {
        add(0x190000);
        state(0x38);
        return;
    }
    play(s != 0 && (w() & 0x800000) ? s + 1 : s, 3);
}

void Reaction::first() const {
    const uint32_t fallback = U32(ctx->r5);
    if (!(w() & 0x80000)) move_effect(rdram, ctx, a, a, r);
    if (u32(rdram, r + kHitFlags) & 0x800) {
        special_group();
        return;
    }
    int32_t s = 0;
    if ((w() & 0x40000) && u8(rdram, move_entry() + kMoveClass) < 6) s = class_motion(u8(rdram, move_entry() + kMoveClass));
    if (w() & 0x20040) {
        // Without a class bit the choice hands back its fallback, which here
        // is no motion number.
        if (w() & 0x700000) {
            args(ctx, r, (w() & 0x80000) ? fallback : a);
            GAME_CALL(80138504);
            s = int32_t(U32(ctx->r2));
        } else {
            s = 0;
        }
    }
    const uint8_t extra = u8(rdram, move_entry() + kMoveExtra);
    if (w() & 0x8000) s = 0x1ED5 + 2 * int32_t(extra);
    if (w() & 0x80) s = 0x1EF3 + int32_t(extra);
    if (w() & 0x20) s = 0x1C60;
    if (w() & 0x04) {
        s = 0x1C60;
        if (w() & 0x08) put32(rdram, r + kReaction, w() ^ 0x800000);
    }
    if (w() & 0x10) s = rule_applies(rdram, ctx, r, 0, 0x13) ? 0x1C60 : 0x1C5E;
    if (w() & 0x01) s = rule_applies(rdram, ctx, r, 0, 0x14) ? 0x1C8D : 0x1C8C;
    if (w() & 0x102) s = (w() & 0x100) ? 0x1EF4 : 0x1C8D;

    if (w() & 0x200) {
        put32(rdram, r + W::kFacing, u32(rdram, kSideHeadings + 4 * uint32_t(int32_t(s16(rdram, r + W::kSector)))));
        args(ctx, r, r + W::kPosX);
        GAME_CALL(800F9598);
        play(0x1FE5, 2);
    } else if (w() & 0x1C00) {
        state(0x79);
    } else {
        if (s != 0 && !(w() & 0x201C3) && (w() & 0x800000)) s += 1;
        play(s, (w() & 0x13) ? 2 : 3);
    }
}

void Reaction::follow() const {
    const int16_t frame = s16(rdram, r + W::kFrame);
    if (motion_end_in_contact_range(rdram, ctx, r)) {
        const int32_t late = zarnet_arith::trunc_w_d(f64(rdram, kLateFraction) * double(u8(rdram, r + W::kFrameCount)));
        if (frame >= late) or16(rdram, r + W::kFlagsC, 0x2000);
    }
    switch (s16(rdram, r + W::kMotion)) {
    case 0x1C8C: or8(rdram, r + W::kByte6D, 0x08); break;
    case 0x1C5E: case 0x1C5F: or8(rdram, r + W::kByte6D, 0x01); break;
    case 0x1EC6: case 0x1EC7: case 0x1ED7: case 0x1ED8: or16(rdram, r + W::kFlagsD, 0x20); break;
    default: break;
    }
    if (!(w() & 0x13)) {
        contact_placement(rdram, ctx, r, 4.0f);
        if (!(w() & 0x13)) {
            args(ctx, r, game_code::float_to_bits(2.0f), 0, 0xFFFFE);
            GAME_CALL(8013EAF8);
            const bool pushed = U32(ctx->r2) != 0;
            if (pushed && (u16(rdram, r + W::kFlagsA) & 0x48) && (w() & 0x281C0) && s16(rdram, r + W::kFrame) < 5) {
                args(ctx, r);
                GAME_CALL(80133834);
                if (U32(ctx->r2) != 0) {
                    state(0x79);
                    return;
                }
            }
        }
    }
    ended(0x200);
}

} // namespace

// v0 = 1 when the per-mille chance of the row that wrestler a0's meter falls
// in succeeds; a meter past every row draws nothing and gives 0.
GAME_FUNC(ovl_d, 8013591C, 0x90) {
    const uint32_t r = arg_of(ctx, 0);
    int32_t m = s16(rdram, r + W::kMeter);
    if (m == 100 && !(u8(rdram, r + W::kMeterFlags) & 0x04)) m = 99;
    for (uint32_t k = 0; k < kMeterRowsMax; ++k) {
        const uint32_t row = kMeterRows + 4 * k;
        const int16_t limit = s16(rdram, row);
        if (limit == -1) break;
        if (limit >= m) {
            args(ctx, uint32_t(int32_t(s16(rdram, row + 2))));
            GAME_CALL(801408D8);
            return;
        }
    }
    ctx->r2 = 0;
}

// Bits 0x02 (a1 within a quarter turn ahead) and 0x04 (a1 to the left) of
// a0's +0x60.
GAME_FUNC(ovl_d, 801359AC, 0x88) {
    const uint32_t r = arg_of(ctx, 0), o = arg_of(ctx, 1);
    and16(rdram, r + W::kFlagsC, uint16_t(~0x06));
    Frame frame(ctx, 40);
    const int32_t h = heading_of_vector(rdram, ctx, r + W::kBody, o + W::kBody, frame.at(0x18));
    const int32_t d = angle_difference(rdram, ctx, s32(rdram, r + W::kFacing), h);
    if ((d < 0 ? -d : d) < 0x400) or16(rdram, r + W::kFlagsC, 0x02);
    if (d < 0) or16(rdram, r + W::kFlagsC, 0x04);
}

// Keeps wrestler a0 in its area, more loosely once an attack's active frames
// are over.
GAME_FUNC(ovl_d, 80135E90, 0xE0) {
    const uint32_t r = arg_of(ctx, 0);
    const bool late = s16(rdram, r + W::kFrame) > int32_t(u8(rdram, r + W::kLastActive));
    float divisor;
    uint32_t points;
    if (!confinement_of(s16(rdram, r + W::kState), (u16(rdram, r + W::kFlagsA) & 0x20) != 0, late, divisor, points)) return;
    confine(rdram, ctx, r, divisor, points);
}

// The reaction to a hit: its motion on the first call, then the area and the
// motion's end.
GAME_FUNC(ovl_d, 80137F50, 0x5B4) {
    const Reaction h(rdram, ctx);
    switch (h.sub()) {
    case 0: h.first(); break;
    case 1: h.follow(); break;
    default: break;
    }
}

// The reaction motion of record a0 by its hit-class bits, a1 when none is
// set; eight numbers on for a value of 99 or less. a1 is left holding it.
GAME_FUNC(ovl_d, 80138504, 0x9C) {
    const uint32_t r = arg_of(ctx, 0), w = u32(rdram, r + kReaction);
    int32_t m = int32_t(arg_of(ctx, 1));
    if (!(w & 0x800000)) {
        if (w & 0x200000) m = 0x1EC2;
        if (w & 0x400000) m = 0x1EC4;
        if (w & 0x100000) m = 0x1EC0;
    } else {
        if (w & 0x100000) m = 0x1EC1;
        if (w & 0x200000) m = 0x1EC3;
        if (w & 0x400000) m = 0x1EC5;
    }
    if (s16(rdram, r + W::kValue) <= 99) m += 8;
    ctx->r5 = S32(m);
    ctx->r2 = S32(m);
}

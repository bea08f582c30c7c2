// Paired glide handlers of the match overlay: the first frame starts the
// stepped wrestler's motion and plans a six-frame glide into place against
// the opponent (or a ring edge) with a turn to a target facing; the glide
// runs; then the wrestler is kept placed against the opponent until its
// motion ends.
#include "handler_access.hpp"

using namespace game_code::match;

// Two sides glide into a joint placement, and each handler runs the same machine: glide_in starts
// the move, steps it and lets the handler act only from sub-state 2. The start picks a motion, a
// target point and a target facing, and leaves a step, a turn and a zeroed counter in the record
// for the step function to use up. One side, in state 143 or 158, leads. Its partner reads the
// leader's status word, target and motion, so the leader's start has to run first.
GAME_DECL(800F9538);
GAME_DECL(800F955C);
GAME_DECL(8013EBB4);
GAME_DECL(8013EC74);
GAME_DECL(80144B60);
GAME_DECL(80145098);

namespace {

constexpr uint32_t kFacings2 = 0x80153C20; // s32 by sector
constexpr uint32_t kGlideFrames = 0x88;    // s16 six-frame counter
constexpr uint32_t kTarget = 0xA0;         // s32 target facing

struct Glide : StateHandler {
    uint32_t o;

    Glide(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), o(u32(rd, block + Block::kOpponent)) {}

    // The sector indexes the table unmasked, unlike in edge, so it has to be a valid table index.
    int32_t facing2(uint32_t w) const { return s32(rdram, kFacings2 + 4 * uint32_t(int32_t(s16(rdram, w + W::kSector)))); }
    uint32_t flags50(uint32_t w) const { return u32(rdram, w + W::kFlags50); }
    void copy_point(uint32_t to, uint32_t from) const {
        for (uint32_t i = 0; i < 16; i += 4) put32(rdram, to + i, u32(rdram, from + i));
    }
    // T's coordinate set to d on the side of sector s.
    void edge(uint32_t t, int32_t s, float d) const {
        // Only one coordinate is written, so the caller fills the point first. With sector 2 and d
        // = 345, z becomes -345 and x stays as copied.
        switch (s & 3) {
        case 0: putf(rdram, t + 8, d); break;
        case 1: putf(rdram, t, d); break;
        case 2: putf(rdram, t + 8, -d); break;
        default: putf(rdram, t, -d); break;
        }
    }
    // T = base point + (x, z) turned by `heading`.
    void turned(uint32_t t, uint32_t base, float x, float z, int32_t heading, uint32_t scratch) const {
        putf(rdram, scratch, x);
        putf(rdram, scratch + 4, 0.0f);
        putf(rdram, scratch + 8, z);
        copy_point(t, base);
        rotate_point(rdram, ctx, base, scratch, heading, t);
    }
    int32_t plus_half_turn(int32_t a) const { return angle_sum(rdram, ctx, a, 2048); }
    void set_target(int32_t a) const { put32(rdram, r + kTarget, uint32_t(a)); }
    bool step() const {
        args(ctx, block);
        GAME_CALL(80145098);
        return U32(ctx->r2) != 0;
    }
    void start() const {
        args(ctx, block);
        GAME_CALL(80144B60);
    }
};

} // namespace

// The shared start: motion, target facing, six-frame glide step and turn.
GAME_FUNC(ovl_d, 80144B60, 0x538) {
    const Glide g(rdram, ctx);
    const uint32_t r = g.r, o = g.o;
    Frame frame(ctx, 64);
    const uint32_t t = frame.at(0x18), scratch = frame.at(0x28);
    int32_t m = 0;
    bool glide = true;
    const int16_t st = s16(rdram, r + W::kState);
    // The leader tests its own status word and the opponent's zone bit 0x40. The later branches
    // test the same two words from the partner's side, which keeps both sides on matching cases.
    if (st == 143 || st == 158) {
        if (!(g.flags50(r) & 0x20000)) {
            if (!(u16(rdram, o + W::kFlagsA) & 0x40)) {
                g.copy_point(t, o + W::kBody);
                g.edge(t, s16(rdram, r + W::kSector), 345.0f);
                g.set_target(g.facing2(r));
                m = (g.flags50(r) & 0x80) ? 8172 : 8170;
            } else if (!(g.flags50(r) & 0x4000000)) {
                // The target is the wrestler's own position, so this case turns without
                // travelling.
                g.copy_point(t, r + W::kBody);
                g.set_target(s32(rdram, g.block + Block::kHeading));
                if (g.flags50(r) & 0x80) {
                    m = 8262;
                } else {
                    m = 8260;
                    // This bit on the partner's record makes the partner add a half turn to its
                    // target facing. The 8262 case leaves it unset.
                    or16(rdram, o + W::kStateFlags, 0x2);
                }
            } else {
                g.turned(t, o + W::kBody, 0.0f, -90.0f, s32(rdram, r + W::kFacing), scratch);
                g.set_target(g.plus_half_turn(s32(rdram, o + W::kFacing)));
                m = 8258;
                or16(rdram, o + W::kStateFlags, 0x4);
            }
        } else {
            float z = -50.0f;
            if (!(g.flags50(r) & 0x4000000)) {
                z = -77.0f;
                // The entry is selected before move_motion is asked for its motion, and the
                // partner later takes motion 1 of the same entry.
                select_entry(rdram, ctx, r, s16(rdram, r + W::kIndex), 154);
                m = move_motion(rdram, ctx, r, 0);
            } else {
                m = 6972;
            }
            // The facing has to be stored first, because the next line reads it back as the
            // heading of the offset.
            g.set_target(g.facing2(o));
            g.turned(t, o + W::kBody, 0.0f, z, s32(rdram, r + kTarget), scratch);
        }
    } else if (g.flags50(o) & 0x20000) {
        // The six glide steps still run in this case and add these two fields, so leftover values
        // would make the wrestler drift.
        putf(rdram, r + W::kStepX, 0.0f);
        putf(rdram, r + W::kStepZ, 0.0f);
        g.set_target(g.facing2(r));
        if (!(g.flags50(o) & 0x4000000)) {
            args(ctx, r);
            GAME_CALL(800F955C);
            start_motion(rdram, ctx, r, move_motion(rdram, ctx, o, 1), 2);
        } else {
            start_motion(rdram, ctx, r, 6973, 6);
        }
        // The point t is not filled in this branch, so the step calculation below has to be
        // skipped.
        glide = false;
    } else if (!(u16(rdram, r + W::kFlagsA) & 0x40)) {
        g.copy_point(t, r + W::kBody);
        g.edge(t, s16(rdram, o + W::kSector), 190.0f);
        if (g.flags50(o) & 0x80) {
            or16(rdram, r + W::kStateFlags, 0x1);
            g.set_target(g.facing2(o));
            m = 8173;
        } else {
            g.set_target(g.plus_half_turn(g.facing2(o)));
            m = 8171;
        }
    } else {
        if (!(g.flags50(o) & 0x4000000)) {
            // This reads the leader's target facing, which is valid only after the leader's own
            // start.
            g.turned(t, o + W::kBody, 0.0f, 125.0f, s32(rdram, o + kTarget), scratch);
            const int32_t of = s32(rdram, o + W::kFacing);
            g.set_target((u16(rdram, r + W::kStateFlags) & 0x2) ? g.plus_half_turn(of) : of);
        } else {
            g.copy_point(t, r + W::kBody);
            g.set_target(s32(rdram, r + W::kFacing));
        }
        // Motions are paired as n and n + 1: a leader on 8260 gives 8261 here, which end_flags
        // then recognises.
        m = s16(rdram, o + W::kMotion) + 1;
    }
    if (glide) {
        // The 6 here, the divisor of the turn and the limit in the step function have to agree, or
        // the glide stops short of its target or overshoots it.
        args(ctx, r, t, 6);
        GAME_CALL(800F9538);
        start_motion(rdram, ctx, r, m, 3);
    }
    const int32_t d = difference(s32(rdram, r + kTarget), s32(rdram, r + W::kFacing));
    // The division drops the remainder: d = 100 gives 16 per frame, 96 after six frames, and the
    // final snap supplies the missing 4.
    put32(rdram, r + W::kTurn, uint32_t(d / 6));
    put16(rdram, r + kGlideFrames, 0);
}

// One frame of the six-frame glide; v0 = 1 (facing snapped to the target)
// once six steps are done.
GAME_FUNC(ovl_d, 80145098, 0x78) {
    const uint32_t r = u32(rdram, U32(ctx->r4) + Block::kRecord);
    const int16_t n = s16(rdram, r + kGlideFrames);
    // Counts 0 to 5 move the wrestler. The seventh call moves nothing and reports completion, and
    // so would further calls, since the counter is not reset here.
    if (n < 6) {
        move_xz(rdram, ctx, r, r + W::kStepX);
        put32(rdram, r + W::kFacing,
              uint32_t(angle_sum(rdram, ctx, s32(rdram, r + W::kFacing), s32(rdram, r + W::kTurn))));
        put16(rdram, r + kGlideFrames, uint16_t(n + 1));
        ctx->r2 = 0;
        return;
    }
    put32(rdram, r + W::kFacing, u32(rdram, r + kTarget));
    ctx->r2 = 1;
}

namespace {

// The first two sub-states every glide handler shares; true once in
// sub-state 2.
bool glide_in(const Glide& g, bool rewrite) {
    // Sub-state 0 runs on into sub-state 1, so the first step happens in the starting call. Calls
    // one to six move, the seventh sets sub-state 2 but still returns false, and the eighth is the
    // first to return true.
    if (g.sub() == 0) {
        g.start();
        g.set_sub(1);
    }
    if (g.sub() == 1) {
        if (g.step()) {
            if (rewrite && (u16(g.rdram, g.r + W::kStateFlags) & 0x6)) {
                // Clears bits 0x78 and sets 0x20, leaving the others alone: 0x0140 becomes 0x0120.
                put16(g.rdram, g.r + W::kFlagsA, uint16_t((u16(g.rdram, g.r + W::kFlagsA) & 0xFF87) | 0x20));
            }
            g.set_sub(2);
        }
        return false;
    }
    return g.sub() == 2;
}

// The end-of-motion flags of the glide pairs by the motion running.
uint32_t end_flags(int16_t motion) {
    // The listed motions are the odd, partner-side ones. Anything else, including a motion taken
    // from a move entry, ends with 0x200.
    switch (motion) {
    case 8173: case 8263: return 0x251;
    case 6973: return 0x24F;
    case 8171: case 8261: return 0x250;
    case 8259: return 0x259;
    default: return 0x200;
    }
}

void confine_pair(const Glide& g, float step, uint32_t sides, uint32_t points) {
    uint8_t* rdram = g.rdram;
    zarnet_context* ctx = g.ctx;
    Frame frame(ctx, 24);
    // The fifth and sixth arguments go on the stack at +16 and +20, so the frame has to stay open
    // until the call returns.
    put32(rdram, frame.at(16), sides);
    put32(rdram, frame.at(20), points);
    args(ctx, g.r, g.o, 0, game_code::float_to_bits(step));
    GAME_CALL(8013EBB4);
}
void keep_pair(const Glide& g, uint32_t sides) {
    uint8_t* rdram = g.rdram;
    zarnet_context* ctx = g.ctx;
    args(ctx, g.r, g.o, 0, sides);
    GAME_CALL(8013EC74);
}

} // namespace

GAME_FUNC(ovl_d, 80144710, 0xE4) {
    const Glide g(rdram, ctx);
    if (!glide_in(g, false)) return;
    // The leader's start wrote these bits on the opponent's record, so they are read from there.
    // The next handler reads them from its own record.
    if (u16(rdram, g.o + W::kStateFlags) & 0x6) {
        confine_pair(g, 4.0f, 0, 2);
    } else {
        keep_pair(g, 0);
    }
    g.ended(0);
}

// The fullest glide pair: the zone rewritten after the glide, the
// placement by the pairing flags and the end flags by the motion.
GAME_FUNC(ovl_d, 801447F4, 0x21C) {
    const Glide g(rdram, ctx);
    const uint16_t zone = u16(rdram, g.r + W::kFlagsA);
    // Set before glide_in, so the bit is present during the glide too. The zone rewrite keeps it.
    or16(rdram, g.r + W::kFlagsA, 0x100);
    if (!glide_in(g, true)) return;
    const uint16_t pairing = u16(rdram, g.r + W::kStateFlags);
    if ((pairing & 0x6) == 0) {
        uint32_t sides = 0;
        // A side mask is passed only when neither bit 0x1 nor zone bit 0x40 is set: an opponent in
        // sector 1 gives 0xC00, one in sector 2 gives 0x300.
        if (!(pairing & 0x1) && !(zone & 0x40)) sides = (s16(rdram, g.o + W::kSector) & 1) ? 0xC00 : 0x300;
        keep_pair(g, sides);
    } else {
        // With pairing bit 0x4 the side mask is dropped late in the motion: frame 16 still passes
        // 0xC00, frame 17 passes 0.
        const bool late = (pairing & 0x4) && s16(rdram, g.r + W::kFrame) > 16;
        confine_pair(g, 6.0f, late ? 0 : 0xC00, 0xFFFFE);
    }
    g.ended(end_flags(s16(rdram, g.r + W::kMotion)));
}

GAME_FUNC(ovl_d, 80144A10, 0xA0) {
    const Glide g(rdram, ctx);
    if (glide_in(g, false)) g.ended(0x2080);
}

GAME_FUNC(ovl_d, 80144AB0, 0xB0) {
    const Glide g(rdram, ctx);
    // Applied on each call, the glide included, as in the handler above.
    or16(rdram, g.r + W::kFlagsA, 0x100);
    if (glide_in(g, false)) g.ended(0x200);
}

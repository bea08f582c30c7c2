// Grapple move choice of the match overlay: the move out of a hold picked
// from the pad and the grappler's status word, the counter check after a
// move is chosen and the grabbed wrestler arming its counter.
#include "handler_access.hpp"

using namespace game_code::match;
using game_code::float_to_bits;
using namespace game_code::match::flow;

GAME_DECL(8013C360);
GAME_DECL(800FB940);

namespace {

constexpr uint32_t kPadMoves = 0x80153BB0;     // s16: two groups of eight
constexpr uint32_t kVariantMoves = 0x80153BD0; // s16: two groups of four
constexpr uint32_t kFrontMoves = 0x80153BE0;   // s16: eight
constexpr uint32_t kCounterBits = W::kResult;  // u8

constexpr uint16_t kA = 0x8000, kB = 0x4000;

uint32_t row_bits(const uint8_t* rdram, uint32_t r) { return u32(rdram, param_row(rdram, r) + Param::kOptions); }
int32_t index_of(const uint8_t* rdram, uint32_t r) { return s16(rdram, r + W::kIndex); }

// The move choice's results.
constexpr uint32_t kSelected = 0, kPaired = 1, kNone = 2, kCountered = 3, kLetGo = 4;

struct Choice {
    uint8_t* rdram;
    zarnet_context* ctx;
    uint32_t block, r, p;
    int32_t group;

    uint32_t w() const { return u32(rdram, r + W::kFlags50); }
    void select(int32_t e) const { select_entry(rdram, ctx, r, group, e); }
    void select_in(int32_t g, int32_t e) const { select_entry(rdram, ctx, r, g, e); }
    uint32_t pair(int32_t a, int32_t b) const {
        pair_set(rdram, ctx, r, a, p, b);
        return kPaired;
    }
    uint32_t counter() const {
        args(ctx, r, p);
        GAME_CALL(8013C360);
        return U32(ctx->r2) != 0 ? kCountered : kSelected;
    }
    bool allowed(uint32_t with, int32_t e) const {
        args(ctx, r, with, uint32_t(e));
        GAME_CALL(800FB940);
        return U32(ctx->r2) != 0;
    }
    bool other_flag() const { return (u8(rdram, p + W::kControl) & 1) != 0; }
    int32_t related_group() const { return s32(rdram, block + Block::kOpponentIndex); }
    // The outcome by the rules in order.
    uint32_t choose() const;
};

uint32_t Choice::choose() const {
    const uint16_t h = u16(rdram, block + Block::kRow0C);
    const bool a = (h & kA) != 0, b = (h & kB) != 0;
    const uint32_t rw = row_bits(rdram, r);
    uint32_t s = w();
    const bool variant = (s & 0x80) != 0;
    if (rw & 4) {
        if (variant) {
            select(73);
            return counter();
        }
    } else if (variant) {
        if (h & 0x0008) return pair(138, 139);
        if (h & 0x0020) return pair(136, 137);
    }
    if (s & 0x600) {
        if (s & 0x400000) {
            const int32_t e = (s & 0x200) ? 147 : 151;
            if (allowed(0, e)) {
                select(e);
                return kSelected;
            }
        }
        if (a || b) {
            select(146 - ((s & 4) ? 0 : 1) + ((s & 0x200) ? 0 : 4));
            if (counter() == kCountered) return kCountered;
            if ((entry_flags(rdram, r) & 0x1800) && (u16(rdram, r + W::kFlagsA) & 0x0010)) return pair(98, 99);
            return kSelected;
        }
        if (h & 0x0004) return (s & 0x200) ? pair(17, 18) : pair(19, 20);
    }
    if ((s & 0x100) && (s & 0x400000)) {
        const int32_t e = variant ? 138 : 128;
        if (allowed(p, e)) {
            select(e);
            return kSelected;
        }
    }
    if (s & 0x100) {
        if ((s & 4) && (s & 3) && a && b && !other_flag()) {
            select_in(related_group(), variant ? 139 : 129);
            return kSelected;
        }
        if (h & 0x0020) return pair(65, 66);
        if (a || b) {
            select(s16(rdram, kFrontMoves + (s & 4) + (variant ? 8 : 0) + (a ? 0 : 2)));
            return counter();
        }
    }
    if ((h & 0x0004) && !(s & 0x680)) return pair(11, 12);
    if (s & 0x10000000) {
        s |= 4;
        put32(rdram, r + W::kFlags50, s);
    }
    if (!(s & 0x800)) return kNone;
    if (s & 0x400000) {
        if (s & 2) {
            const int32_t e = variant ? 82 : 71;
            if (allowed(p, e)) {
                select(e);
                return kSelected;
            }
        }
        const int32_t e = variant ? 81 : 70;
        if (allowed(p, e)) {
            select(e);
            return kSelected;
        }
    }
    if ((s & 3) && a && b && (s & 4) && !other_flag()) {
        select_in(related_group(), variant ? 83 : 72);
        return kSelected;
    }
    if (b && !variant && (((rw & 2) && (s & 4)) || (s & 0x10000000))) return pair(90, 91);
    if (!variant && (h & 0x0020)) return kLetGo;
    if (!a && !b) return kNone;
    const uint16_t pad = u16(rdram, block + Block::kHeld);
    int32_t e;
    if (!variant) {
        const uint32_t k = (pad & 0x0800) ? 2 : (pad & 0x0400) ? 3 : (pad & 0x0300) ? 1 : 0;
        e = s16(rdram, kPadMoves + ((s & 4) ? 16 : 0) + (a ? 0 : 8) + 2 * k);
    } else {
        e = s16(rdram, kVariantMoves + ((s & 4) ? 8 : 0) + (a ? 0 : 4) + ((pad & 0x0F00) ? 2 : 0));
    }
    select(e);
    if ((row_bits(rdram, p) & 0x1000) && !(entry_flags(rdram, r) & 0x2000)) select(variant ? 161 : 159);
    return counter();
}

} // namespace

// The move out of a hold: v0 = 0 a move selected, 1 both wrestlers put into
// a pair of states, 2 nothing, 3 the grabbed wrestler counters, 4 let go.
GAME_FUNC(ovl_d, 8013BD88, 0x5D8) {
    const uint32_t block = arg_of(ctx, 0);
    const Choice c{rdram, ctx, block, u32(rdram, block + Block::kRecord), u32(rdram, block + Block::kOpponent),
                   s32(rdram, block + Block::kIndex)};
    ctx->r2 = S32(c.choose());
}

// After a move is chosen: v0 = 1 when the grabbed wrestler a1, its counter
// armed, counters the move of the grappler a0.
GAME_FUNC(ovl_d, 8013C360, 0x10C) {
    const uint32_t r = arg_of(ctx, 0), p = arg_of(ctx, 1);
    if (!(u8(rdram, p + kCounterBits) & 0x04) || !(entry_flags(rdram, r) & 1)) {
        ctx->r2 = 0;
        return;
    }
    const uint32_t w = u32(rdram, r + W::kFlags50);
    if ((w & 0x800) && (w & 0x80)) {
        int32_t e = 84;
        if (row_bits(rdram, p) & 0x1000) {
            e = 162;
        } else if (w & 4) {
            e = 85;
            put32(rdram, p + W::kFlags50, 4);
        }
        select_entry(rdram, ctx, p, index_of(rdram, p), e);
        args(ctx, p, 1);
        GAME_CALL(800FA338);
        ctx->r2 = 1;
        return;
    }
    if (w & 0x900) {
        or8(rdram, p + kCounterBits, 0x02);
        args(ctx, r, p, 0);
        GAME_CALL(800FA230);
        select_entry(rdram, ctx, p, index_of(rdram, r), int32_t(U32(ctx->r2)));
        ctx->r2 = 0;
        return;
    }
    // A status word without the side bits has no counter entry.
    if (!(w & 0x600)) {
        ctx->r2 = 0;
        return;
    }
    select_entry(rdram, ctx, p, index_of(rdram, p), (w & 0x400) ? 152 : 148);
    args(ctx, p, 1);
    GAME_CALL(800FA338);
    ctx->r2 = 1;
}

// The grabbed wrestler a0 arms its counter against the grappler a1 with
// the pad bits a2, once per hold.
GAME_FUNC(ovl_d, 8013C46C, 0xBC) {
    const uint32_t x = arg_of(ctx, 0), r = arg_of(ctx, 1), pad = arg_of(ctx, 2);
    const bool x_boost = (u8(rdram, x + W::kMeterFlags) & 0x0C) != 0;
    const bool r_boost = (u8(rdram, r + W::kMeterFlags) & 0x0C) != 0;
    if ((!x_boost && r_boost) || (u8(rdram, x + kCounterBits) & 0x08)) return;
    const bool special = (row_bits(rdram, x) & 0x1000) != 0;
    if (!special && !(pad & 0xC030)) return;
    if (rule_applies(rdram, ctx, x, r, 1) && !((u8(rdram, x + W::kControl) & 1) && !special)) {
        or8(rdram, x + kCounterBits, 0x04);
    }
    or8(rdram, x + kCounterBits, 0x08);
}

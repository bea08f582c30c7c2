// Transition checks of the match overlay: the small tests a wrestler in a
// common state runs each frame to leave it (buttons pressed or held, its own
// and its opponent's flag bits, reach, a pad direction held long enough in a
// direction the placement reports). Each returns 1 once it has set a new
// state, else 0; the common handlers stop at the first 1. Also the checks'
// helpers: the push counter, the blocking-direction and free-direction
// tests, the grab test, the turn-away choice and the two move choosers.
#include <cmath>

#include "handler_access.hpp"

using namespace game_code::match;

GAME_DECL(800F937C);
GAME_DECL(800F9CA4);
GAME_DECL(800FB940);
GAME_DECL(8013E200);
GAME_DECL(8013E35C);
GAME_DECL(8013F4B4);
GAME_DECL(80133A34);
GAME_DECL(80133A6C);
GAME_DECL(80141514);
GAME_DECL(80144304);
GAME_DECL(801489AC);
GAME_DECL(80148BD4);
GAME_DECL(8014967C);
GAME_DECL(8014A9FC);
GAME_DECL(8014C050);
GAME_DECL(8014E100);
GAME_DECL(8014EF0C);
GAME_DECL(8014F0B8);
GAME_DECL(8014F914);
GAME_DECL(801509CC);

namespace {

// Overlay tables (cartridge data).
constexpr uint32_t kSideMasks50 = 0x80153C50;   // u16 by sector or direction code
constexpr uint32_t kSideMasks58 = 0x80153C58;   // u16 by sector or direction code
constexpr uint32_t kPadHeadings = 0x80153C6C;   // s32 by 8-way pad code 1-8
constexpr uint32_t kPadCodeMasks = 0x80153C8E;  // u16 by 8-way pad code 0-8
constexpr uint32_t kDirectionBits = 0x801547D0; // u16 pad direction bits by direction code
constexpr uint32_t kSectorMasks = 0x801547D8;   // u16 by sector

// Limits (doubles), named by the low halfword of their address.
constexpr uint32_t limit(uint32_t low) { return 0x80150000u + low; }

constexpr uint16_t kDirections = 0x0F00;
constexpr uint32_t kPushCounter = 0x300; // s32 frames pushed in a row

bool share(uint8_t* rdram, uint32_t a, uint32_t b, uint16_t bits) {
    return (u16(rdram, a + W::kFlagsA) & u16(rdram, b + W::kFlagsA) & bits) != 0;
}

struct Check : game_code::match::StateHandler {
    uint32_t opp;

    Check(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), opp(u32(rd, block + Block::kOpponent)) {}
    // A helper given its records directly.
    Check(uint8_t* rd, zarnet_context* c, uint32_t rr, uint32_t o) : StateHandler(rd, c, kBlock), opp(o) { r = rr; }

    uint16_t held() const { return u16(rdram, block + Block::kHeld); }
    uint16_t pressed() const { return u16(rdram, block + Block::kPressed); }
    float distance() const { return f32(rdram, block + Block::kDistance); }
    uint16_t flags(uint32_t w) const { return u16(rdram, w + W::kFlagsA); }
    uint16_t mine() const { return flags(r); }
    uint16_t theirs() const { return flags(opp); }
    bool shared(uint16_t bits) const { return share(rdram, r, opp, bits); }
    int16_t sector() const { return s16(rdram, r + W::kSector); }
    int16_t direction() const { return s16(rdram, r + W::kSavedSector); }
    void set_direction(int32_t d) const { put16(rdram, r + W::kSavedSector, uint16_t(d)); }
    uint32_t permissions() const { return u32(rdram, param_row(rdram, r) + Param::kPermissions); }
    uint32_t options() const { return u32(rdram, param_row(rdram, r) + Param::kOptions); }
    int16_t state_of(uint32_t w) const { return s16(rdram, w + W::kState); }
    uint16_t mask(uint32_t table, int32_t k) const { return u16(rdram, table + 2 * uint32_t(k)); }
    double lim(uint32_t low) const { return f64(rdram, limit(low)); }
    bool setup4() const { return u8(rdram, kSetupByte) == 4; }

    void effect() const {
        args(ctx, r);
        GAME_CALL(801509CC);
    }
    void pair(int32_t a, int32_t b) const { pair_set(rdram, ctx, r, a, opp, b); }
    void set_bit4(bool on) const {
        const uint16_t c = u16(rdram, r + W::kFlagsC);
        put16(rdram, r + W::kFlagsC, on ? uint16_t(c | 0x4) : uint16_t(c & ~0x4));
    }
    // |x| of the placement through the overlay's absolute value.
    double abs_x() const {
        ctx->f12.fl = f32(rdram, r + W::kPosX);
        GAME_CALL(8013F4B4);
        return double(ctx->f0.fl);
    }
    int32_t pad_direction(uint32_t bits) const {
        args(ctx, r, bits);
        GAME_CALL(800F9CA4);
        return int32_t(U32(ctx->r2));
    }
    bool call1(TranslatedFunc* f, uint32_t vram, uint32_t a0) const;
    bool gate() const;
    bool may_take() const;    // func_80133A34
    bool may_partner() const; // func_80133A6C
    bool free_direction() const;
    bool exchange() const;    // func_80148BD4 with the block
    int32_t chooser_c050() const;
    int32_t chooser_a9fc() const;
    bool rule(int32_t entry) const {
        args(ctx, r, opp, uint32_t(entry));
        GAME_CALL(800FB940);
        return U32(ctx->r2) != 0;
    }
    // Body contact with the opponent within `reach`; the heading to it in
    // *heading.
    bool contact(float reach, int32_t mode, int32_t* heading) const {
        Frame frame(ctx, 32);
        put32(rdram, frame.at(16), uint32_t(mode));
        args(ctx, r, opp, game_code::float_to_bits(reach), frame.at(24));
        GAME_CALL(800F937C);
        const bool hit = U32(ctx->r2) != 0;
        *heading = s32(rdram, frame.at(24));
        return hit;
    }
    int32_t diff(int32_t a, int32_t b) const {
        const int32_t d = angle_difference(rdram, ctx, a, b);
        return d < 0 ? -d : d;
    }
    int32_t side_code(uint32_t bits) const {
        args(ctx, r, bits);
        GAME_CALL(80142EE0);
        return int32_t(U32(ctx->r2));
    }
};

bool Check::gate() const {
    args(ctx, r);
    GAME_CALL(80148610);
    return U32(ctx->r2) != 0;
}
bool Check::may_take() const {
    args(ctx, r);
    GAME_CALL(80133A34);
    return U32(ctx->r2) != 0;
}
bool Check::may_partner() const {
    args(ctx, r);
    GAME_CALL(80133A6C);
    return U32(ctx->r2) != 0;
}
bool Check::free_direction() const {
    args(ctx, r);
    GAME_CALL(8014F914);
    return U32(ctx->r2) != 0;
}
bool Check::exchange() const {
    args(ctx, block);
    GAME_CALL(80148BD4);
    return U32(ctx->r2) != 0;
}
int32_t Check::chooser_c050() const {
    args(ctx, r, opp);
    GAME_CALL(8014C050);
    return int32_t(U32(ctx->r2));
}
int32_t Check::chooser_a9fc() const {
    args(ctx, r, opp);
    GAME_CALL(8014A9FC);
    return int32_t(U32(ctx->r2));
}

void ret(zarnet_context* ctx, int32_t v) { ctx->r2 = S32(v); }

// ---- the route split of the move choosers ----------------------------------------

// The flag of opp's move entry: its own when it leads (+0x72 bit 0), else
// that of its opponent's.
bool entry_flag(uint8_t* rdram, uint32_t opp) {
    const uint32_t owner = (u8(rdram, opp + W::kFlags72) & 1) ? opp : record_of(s32(rdram, opp + W::kOpponent));
    return (u32(rdram, u32(rdram, owner + W::kEntry) + Entry::kFlags) & 0x800000) != 0;
}

// Route 2 (the 274 side) or route 1 (the 273 side).
bool second_route(uint8_t* rdram, uint32_t opp) {
    if ((u8(rdram, opp + W::kFlags72) & 3) == 0) return (u16(rdram, opp + W::kFlagsA) & 0x200) != 0;
    switch (s16(rdram, opp + W::kState)) {
    case 71: case 72: case 96: case 97: return true;
    case 75: case 76: case 77: case 78: return !entry_flag(rdram, opp);
    default: return false;
    }
}

} // namespace

// The step off the middle of the ring's near side (state 171) in match
// setup 4; +0x60 bit 0x4 names the side.
GAME_FUNC(ovl_d, 8014E4A0, 0x60) {
    const Check c(rdram, ctx);
    if (!(c.mine() & 0x10) || !c.setup4() || c.sector() != 0 || !(c.abs_x() < c.lim(0x8618))) return ret(ctx, 0);
    c.set_bit4(double(f32(rdram, c.r + W::kPosX)) < 0.0);
    c.state(171);
    ret(ctx, 1);
}

// ---- group 1: a1 = the low half of the placement result --------------------------------

// The grab and throw check, enabled by a press of A: five sub-checks in turn.
GAME_FUNC(ovl_d, 8014DC30, 0x2D8) {
    const Check c(rdram, ctx);
    const uint16_t low = uint16_t(U32(ctx->r5));
    if (!(c.pressed() & 0x8000)) return ret(ctx, 0);
    const uint16_t me = c.mine(), them = c.theirs();
    if (!(u32(rdram, kRuleWord) & 0x404)) {
        if ((me & 0x8) && (them & 0x20)) {
            const int32_t d = c.pad_direction(low);
            c.set_direction(d);
            if (!(c.setup4() && (d & 0xFFFF) == 0 && c.abs_x() <= c.lim(0x8600))) {
                c.state(123);
                c.effect();
                return ret(ctx, 1);
            }
        }
        if ((me & 0x10) && (them & 0x20) && (c.permissions() & 0x8000) &&
            (c.held() & c.mask(kSideMasks50, c.sector())) != 0 &&
            !(c.setup4() && c.sector() == 0 && c.abs_x() <= c.lim(0x8608))) {
            c.state(126);
            return ret(ctx, 1);
        }
    }
    if ((me & 0x50) && (them & 0x8) && (low & c.mask(kSideMasks58, c.sector())) != 0 && c.gate()) {
        const int32_t v = c.chooser_c050();
        put16(rdram, c.r + W::kSelected, uint16_t(v));
        if (v != 0) {
            c.state(128);
            c.effect();
            if (c.mine() & 0x40) or16(rdram, c.r + W::kStateFlags, 0x1);
            return ret(ctx, 1);
        }
    }
    if ((c.mine() & 0x8) && (c.theirs() & 0x40) && (low & 0x800) && !(c.abs_x() >= c.lim(0x8610))) {
        const int32_t v = c.chooser_c050();
        put16(rdram, c.r + W::kSelected, uint16_t(v));
        if (v != 0) {
            c.state(128);
            c.effect();
            or16(rdram, c.r + W::kStateFlags, 0x2);
            return ret(ctx, 1);
        }
    }
    if (!c.shared(0x48) || !(c.theirs() & 0x200) || !(c.permissions() & 0x2000)) return ret(ctx, 0);
    if (!(c.held() & kDirections)) return ret(ctx, 0);
    args(ctx, c.held());
    GAME_CALL(801443C8);
    if (int32_t(U32(ctx->r2)) != -1) return ret(ctx, 0);
    c.effect();
    c.set_direction(c.pad_direction(low));
    c.state(124);
    ret(ctx, 1);
}

// The push counter: a pad direction pushing against the opponent for nine
// frames in a row moves the wrestler to state 2. a2: 0 resets, 1 counts.
GAME_FUNC(ovl_d, 8014DF78, 0x188) {
    const Check c(rdram, ctx);
    const uint16_t low = uint16_t(U32(ctx->r5));
    const uint32_t mode = U32(ctx->r6);
    const uint32_t counter = c.r + kPushCounter;
    if (mode == 0) {
        put32(rdram, counter, 0);
        return ret(ctx, 0);
    }
    if (mode != 1) return ret(ctx, 0);
    int32_t s = 0;
    bool holds = (c.mine() & 0x10) != 0;
    if (holds) holds = (s = c.side_code(low)) != 0;
    if (holds) holds = (c.held() & low) != 0;
    if (holds) {
        args(ctx, c.r, low);
        GAME_CALL(8014E100);
        holds = U32(ctx->r2) != 0;
    }
    if (!holds) {
        put32(rdram, counter, 0);
        return ret(ctx, 0);
    }
    const int32_t n = s32(rdram, counter) + 1;
    put32(rdram, counter, uint32_t(n));
    if (n <= 8) return ret(ctx, 0);
    const int32_t direction = s == 2 ? c.sector() : ((c.sector() - 1) & 3);
    c.set_bit4(s == 1);
    c.set_direction(direction);
    c.state(2);
    ret(ctx, 1);
}

// Whether the pad bits a1 leave the wrestler free to push: the blocking
// direction of its slot side and sector must not be among them.
GAME_FUNC(ovl_d, 8014E100, 0x98) {
    const uint32_t r = U32(ctx->r4);
    const uint16_t low = uint16_t(U32(ctx->r5));
    args(ctx, r);
    GAME_CALL(80148610);
    if (U32(ctx->r2) != 0) return ret(ctx, 1);
    const bool side = (u16(rdram, r + W::kIndex) & 0x2) != 0;
    const int16_t sector = s16(rdram, r + W::kSector);
    uint16_t blocking = 0;
    if (side && sector == 0) blocking = 0x200;
    else if (side && sector == 1) blocking = 0x400;
    else if (!side && sector == 2) blocking = 0x100;
    else if (!side && sector == 3) blocking = 0x800;
    if (blocking == 0) return ret(ctx, 1);
    ret(ctx, (low & blocking) ? 0 : 1);
}

// Moves toward the fixed points, enabled by bit 0x8 or 0x10 of +0x5C. The
// tests after the fixed-point code run only when that code was asked for.
GAME_FUNC(ovl_d, 8014EABC, 0x298) {
    const Check c(rdram, ctx);
    const uint16_t low = uint16_t(U32(ctx->r5));
    auto dir_bits = [&](int32_t k) { return c.mask(kDirectionBits, k); };
    if (c.mine() & 0x8) {
        args(ctx, c.r, 0, 1);
        GAME_CALL(8013E200);
        const int32_t k = int32_t(U32(ctx->r2));
        c.set_direction(k);
        if (k != -1) {
            if ((c.pressed() & 0x4) && (c.held() & kDirections) == dir_bits(k) && c.free_direction()) {
                const int32_t v = c.chooser_a9fc();
                if (v != 0) {
                    put16(rdram, c.r + W::kSelected, uint16_t(v));
                    c.state(10);
                    return ret(ctx, 1);
                }
            }
            if ((c.pressed() & 0x8000) && (c.held() & kDirections) == dir_bits(c.direction()) &&
                (c.theirs() & 0x0208) == 0x0208 && (c.permissions() & 0x4000) && c.free_direction()) {
                c.effect();
                c.state(125);
                return ret(ctx, 1);
            }
            if (s32(rdram, c.block + Block::kInput) != 0 && (c.held() & kDirections) == dir_bits(c.direction()) &&
                c.free_direction() && !(u8(rdram, c.r + W::kControl) & 1)) {
                c.effect();
                c.state(28);
                return ret(ctx, 1);
            }
        }
    }
    if ((c.mine() & 0x10) && (c.pressed() & 0x4)) {
        const int32_t v = c.chooser_a9fc();
        if (v != 0 && (c.held() & low & c.mask(kSectorMasks, c.sector())) != 0) {
            c.set_bit4(false);
            int32_t direction = c.sector();
            if (c.side_code(low) == 1) {
                direction = (c.sector() - 1) & 3;
                c.set_bit4(true);
            }
            c.set_direction(direction);
            if (!c.free_direction()) return ret(ctx, 0);
            put16(rdram, c.r + W::kSelected, uint16_t(v));
            c.state(10);
            return ret(ctx, 1);
        }
    }
    ret(ctx, 0);
}

// Steps toward a side (states 119 and 120) or hands over to the partner
// exchange, enabled by C up with a pad direction.
GAME_FUNC(ovl_d, 8014E198, 0x308) {
    const Check c(rdram, ctx);
    const uint16_t low = uint16_t(U32(ctx->r5));
    const bool c_up = (c.pressed() & 0x8) != 0;
    // The partner hook: 1 when the check is to return 1 at once.
    auto partner_hook = [&]() {
        if (!(u32(rdram, kOptionWord) & 0x200)) return false;
        if (c.exchange()) return true;
        if (!c.may_partner()) {
            args(ctx, c.r);
            GAME_CALL(801489AC);
            return U32(ctx->r2) != 0;
        }
        args(ctx, c.r);
        GAME_CALL(8014967C);
        return false;
    };
    if ((c.mine() & 0x8) && c_up) {
        const uint16_t m = low & c.held();
        args(ctx, low);
        GAME_CALL(80144340);
        const int32_t code = int32_t(U32(ctx->r2));
        if (m & c.mask(kPadCodeMasks, code)) {
            args(ctx, m);
            GAME_CALL(80144304);
            c.set_direction(int32_t(U32(ctx->r2)));
            if (c.exchange()) return ret(ctx, 1);
            c.state(119);
            return ret(ctx, 1);
        }
    }
    if (c.mine() & 0x10) {
        c.set_direction(sector_of(rdram, ctx, c.r + W::kBody));
        if (c_up) {
            if (low & c.held() & c.mask(kSideMasks58, c.direction())) {
                if (partner_hook()) return ret(ctx, 1);
                if (c.may_partner()) {
                    c.state(120);
                    return ret(ctx, 1);
                }
            }
            if ((low & c.held() & c.mask(kSideMasks50, c.direction())) && c.may_take()) {
                c.set_direction(c.pad_direction(low));
                c.state(119);
                return ret(ctx, 1);
            }
        }
    }
    if ((c.mine() & 0x20) && c_up) {
        c.set_direction(sector_of(rdram, ctx, c.r + W::kBody));
        if ((low & c.held() & c.mask(kSideMasks58, c.direction())) && c.may_partner()) {
            c.state(120);
            return ret(ctx, 1);
        }
    }
    if ((c.mine() & 0x40) && c_up && (low & c.held() & 0x400) && (low & 0x1)) {
        c.set_direction(2);
        if (partner_hook()) return ret(ctx, 1);
        if (!c.may_partner()) return ret(ctx, 0);
        c.state(120);
        return ret(ctx, 1);
    }
    ret(ctx, 0);
}

// ---- group 2: a1 = the high half of the placement result ----------------------------------

// Leaves along the rope line (state 170) unless a wrestler of the same zone
// stands beyond the limit on that side.
GAME_FUNC(ovl_d, 8014E570, 0x158) {
    const Check c(rdram, ctx);
    const uint16_t high = uint16_t(U32(ctx->r5));
    if (!(c.mine() & 0x40) || !(high & c.held()) || !(high & 0x4)) return ret(ctx, 0);
    for (int i = 0; i < kWrestlers; ++i) {
        const uint32_t w = record_of(i);
        if (s16(rdram, w + W::kSlot) == -1 || !(c.flags(w) & 0x10) || s16(rdram, w + W::kSector) != 0) continue;
        const double x = double(f32(rdram, w + W::kPosX));
        if (!(high & 0x100) ? x < c.lim(0x8628) : x > c.lim(0x8620)) return ret(ctx, 0);
    }
    c.set_bit4((high & 0x100) != 0);
    c.state(170);
    c.effect();
    ret(ctx, 1);
}

GAME_FUNC(ovl_d, 8014E6C8, 0xBC) {
    const Check c(rdram, ctx);
    const uint16_t high = uint16_t(U32(ctx->r5));
    if (!(c.mine() & 0x40) || !(c.pressed() & 0x8) || !(c.held() & high & 0x300)) return ret(ctx, 0);
    if (!(double(f32(rdram, c.r + W::kPosZ)) < c.lim(0x8630)) || !c.may_take()) return ret(ctx, 0);
    c.set_direction((c.held() & 0x100) ? 1 : 3);
    c.state(119);
    ret(ctx, 1);
}

GAME_FUNC(ovl_d, 8014E784, 0x98) {
    const Check c(rdram, ctx);
    const uint16_t high = uint16_t(U32(ctx->r5));
    if (!(c.mine() & 0x20) || !(c.pressed() & 0x8)) return ret(ctx, 0);
    if ((high & 0x202) != 0x202 && (high & 0x108) != 0x108) return ret(ctx, 0);
    c.set_direction((high & 0x8) ? 1 : 3);
    c.state(120);
    or16(rdram, c.r + W::kStateFlags, 0x1);
    ret(ctx, 1);
}

GAME_FUNC(ovl_d, 8014E81C, 0x12C) {
    const Check c(rdram, ctx);
    const uint16_t high = uint16_t(U32(ctx->r5));
    if (!(c.mine() & 0x40) || !(c.theirs() & 0x20) || !(c.pressed() & 0x8000) || !(c.held() & high & 0x300))
        return ret(ctx, 0);
    if (!(double(f32(rdram, c.r + W::kPosZ)) < c.lim(0x8638))) return ret(ctx, 0);
    const float ox = f32(rdram, c.opp + W::kPosX);
    const bool toward = ((c.held() & 0x100) && double(ox) > 0.0) || ((c.held() & 0x200) && double(ox) < 0.0);
    if (!toward || !c.may_take()) return ret(ctx, 0);
    c.set_direction((c.held() & 0x100) ? 1 : 3);
    c.state(174);
    ret(ctx, 1);
}

// ---- group 3: the block alone ---------------------------------------------------------

// C down: a turn toward another wrestler of the zone within reach of the
// held direction (state 160), else state 3.
GAME_FUNC(ovl_d, 8014E948, 0x174) {
    const Check c(rdram, ctx);
    if (!(c.held() & 0x4)) return ret(ctx, 0);
    Frame frame(ctx, 48);
    args(ctx, c.held());
    GAME_CALL(80144340);
    const int32_t code = int32_t(U32(ctx->r2));
    const int32_t turn = code == 0 ? s32(rdram, c.r + W::kFacing) : s32(rdram, kPadHeadings + 4 * uint32_t(code));
    put32(rdram, c.r + W::kTurn, uint32_t(turn));
    polar(rdram, ctx, turn, 5.0f, frame.at(0x10));
    for (int i = 0; i < kWrestlers; ++i) {
        const uint32_t w = record_of(i);
        if (i == s16(rdram, c.r + W::kIndex) || i == s32(rdram, c.r + W::kActsOn)) continue;
        if (!share(rdram, c.r, w, 0x68) || !(c.flags(w) & 0x200)) continue;
        args(ctx, c.r, c.r + W::kStepX, uint32_t(-1));
        GAME_CALL(8013E35C);
        if (int32_t(U32(ctx->r2)) != s16(rdram, w + W::kIndex)) continue;
        planar_offset(rdram, ctx, c.r + W::kBody, w + W::kBody, frame.at(0x20));
        const int32_t heading = s32(rdram, frame.at(0x2C));
        if (c.diff(heading, s32(rdram, c.r + W::kTurn)) >= 910) continue;
        put32(rdram, c.r + W::kActsOn, uint32_t(int32_t(s16(rdram, w + W::kIndex))));
        c.state(160);
        c.effect();
        return ret(ctx, 1);
    }
    c.state(3);
    ret(ctx, 1);
}

// R: the ladder of pairs by the opponent's state and reach; state 79 last.
GAME_FUNC(ovl_d, 8014F1F0, 0x1BC) {
    const Check c(rdram, ctx);
    if (!(c.held() & 0x10)) return ret(ctx, 0);
    const uint8_t opp6d = u8(rdram, c.opp + W::kByte6D);
    int32_t heading = 0;
    if (c.mine() & 0x10) {
        c.state(9);
    } else if ((c.theirs() & 0x200) && !(c.theirs() & 0x1) && c.shared(0x68) && c.contact(100.0f, 0, &heading)) {
        c.effect();
        c.pair(59, 60);
    } else if ((opp6d & 3) == 1 && c.shared(0x8) && double(c.distance()) < c.lim(0x8640)) {
        c.effect();
        c.pair(61, 62);
    } else if ((opp6d & 8) && c.shared(0x8) && double(c.distance()) < c.lim(0x8648)) {
        c.effect();
        c.pair(67, 68);
    } else {
        c.effect();
        c.state(79);
    }
    ret(ctx, 1);
}

// A: the grab (pair 73/74), or a turn-away state, or state 83.
GAME_FUNC(ovl_d, 8014EFE4, 0xD4) {
    const Check c(rdram, ctx);
    and16(rdram, c.r + W::kFlagsC, uint16_t(~0x80));
    args(ctx, c.r, c.opp, c.held());
    GAME_CALL(8014F0B8);
    if (U32(ctx->r2) != 0) {
        c.effect();
        return ret(ctx, 1);
    }
    if (!(c.held() & 0x8000)) return ret(ctx, 0);
    if (c.state_of(c.r) == 27) or16(rdram, c.r + W::kFlagsC, 0x80);
    if ((c.mine() & 0x10) && (c.options() & 0x4)) {
        args(ctx, c.block);
        GAME_CALL(8014EF0C);
        return ret(ctx, 1);
    }
    c.state(83);
    ret(ctx, 1);
}

// The turn-away state by the held direction or the opponent's zone.
GAME_FUNC(ovl_d, 8014EF0C, 0xD8) {
    const Check c(rdram, ctx);
    const uint16_t held = c.held(), them = c.theirs();
    if (held & c.mask(kSideMasks58, c.sector())) {
        c.state(31);
    } else if (held & c.mask(kSideMasks50, c.sector())) {
        c.state(32);
    } else if (them & 0x8) {
        c.state(31);
    } else if (them & 0x20) {
        c.state(32);
    } else if (them & 0x50) {
        const int32_t d = angle_difference(rdram, ctx, s32(rdram, c.r + W::kFacing), s32(rdram, c.block + Block::kHeading));
        c.set_bit4(d <= 0);
        c.state(33);
    }
}

// The grab test: A (or a direction with C left) in contact with an opponent
// that may be grabbed.
GAME_FUNC(ovl_d, 8014F0B8, 0x134) {
    const uint32_t r = U32(ctx->r4), opp = U32(ctx->r5);
    const uint16_t held = uint16_t(U32(ctx->r6));
    const Check a(rdram, ctx, r, opp);
    if (!((held & 0x8000) || ((held & kDirections) && (held & 0x2)))) return ret(ctx, 0);
    if ((a.theirs() & 0x201) != 0x200 || !a.shared(0x68)) return ret(ctx, 0);
    int32_t heading = 0;
    if (!a.contact(100.0f, 0, &heading)) return ret(ctx, 0);
    uint16_t v = held;
    if (u8(rdram, r + W::kControl) & 1) {
        if (!(held & 0x2)) return ret(ctx, 0);
        v = held & 0x7FFF;
    }
    and16(rdram, r + W::kFlagsC, uint16_t(~0x8));
    pair_set(rdram, ctx, r, 73, opp, 74);
    uint8_t panel = (v & 0x8000) ? 0 : 0x20;
    if ((v & 0xC000) == 0xC000 && (u8(rdram, r + W::kMeterFlags) & 0x4)) panel |= 0x10;
    put8(rdram, r + W::kPanel, panel);
    ret(ctx, 1);
}

// B: a strike by the opponent's position and zone (states 40, 106, 41) or a
// turn-away, else state 34.
GAME_FUNC(ovl_d, 8014ED54, 0x1B8) {
    const Check c(rdram, ctx);
    and16(rdram, c.r + W::kFlagsC, uint16_t(~0x80));
    if (!(c.held() & 0x4000)) return ret(ctx, 0);
    if (!(c.mine() & 0x68)) {
        if (!(c.mine() & 0x10)) return ret(ctx, 0);
        args(ctx, c.block);
        GAME_CALL(8014EF0C);
        return ret(ctx, 1);
    }
    if (c.shared(0x68)) {
        int32_t heading = 0;
        if ((c.theirs() & 0x200) && c.contact(100.0f, 0, &heading)) {
            args(ctx, c.opp, 0);
            GAME_CALL(80141514);
            if (c.diff(s32(rdram, c.r + W::kFacing), heading) <= 340) {
                c.state((u8(rdram, c.r + W::kObject) & 1) ? 40 : 106);
                return ret(ctx, 1);
            }
        }
        if ((u8(rdram, c.opp + W::kFlags72) & 0x11) == 0x01 && c.contact(120.0f, 1, &heading) &&
            c.diff(s32(rdram, c.r + W::kFacing), heading) < 512) {
            c.state(41);
            return ret(ctx, 1);
        }
    }
    if (c.state_of(c.r) == 27) or16(rdram, c.r + W::kFlagsC, 0x80);
    c.state(34);
    ret(ctx, 1);
}

// L: the ladder of holds and pairs by the opponent's state, zone and reach.
GAME_FUNC(ovl_d, 8014F3AC, 0x31C) {
    const Check c(rdram, ctx);
    if (!(c.held() & 0x20)) return ret(ctx, 0);
    const uint8_t opp6d = u8(rdram, c.opp + W::kByte6D);
    const uint32_t row = param_row(rdram, c.r);
    if ((u8(rdram, row + Param::kOptions + 2) & 0x70) && c.shared(0x8) && (c.theirs() & 0x800) &&
        (u16(rdram, c.opp + W::kFlags5A) & 0x20)) {
        const int32_t d = c.diff(s32(rdram, c.opp + W::kFacing), s32(rdram, c.block + Block::kHeading));
        if (d < 113 || d >= 1936) {
            c.effect();
            c.state(29);
            return ret(ctx, 1);
        }
    }
    if (c.state_of(c.opp) == 53 && c.shared(0x68) && double(c.distance()) < c.lim(0x8650)) {
        c.effect();
        c.pair(153, 154);
        return ret(ctx, 1);
    }
    int32_t heading = 0;
    if (((u32(rdram, kRuleWord) & 0x100) || (c.mine() & 0x8)) && !(u8(rdram, c.r + W::kControl) & 3) &&
        c.shared(0x68) && (c.theirs() & 0x201) == 0x200 && c.contact(100.0f, 0, &heading)) {
        and16(rdram, c.r + W::kFlagsC, uint16_t(~0x8));
        c.effect();
        if (c.options() & 0x4000) c.pair(94, 95);
        else c.pair(69, 70);
        return ret(ctx, 1);
    }
    if ((opp6d & 3) == 1 && c.shared(0x8) && double(c.distance()) < c.lim(0x8658)) {
        c.effect();
        c.pair(63, 64);
        return ret(ctx, 1);
    }
    if ((opp6d & 8) && c.shared(0x8) && double(c.distance()) < c.lim(0x8660)) {
        c.effect();
        c.pair(67, 68);
        return ret(ctx, 1);
    }
    if ((c.mine() & 0x68) && !(u8(rdram, c.r + W::kControl) & 1)) {
        c.effect();
        c.state(116);
        return ret(ctx, 1);
    }
    if (c.mine() & 0x10) {
        c.state(9);
        return ret(ctx, 1);
    }
    ret(ctx, 0);
}

// C left: the pairs of a wrestler in the opponent's zone.
GAME_FUNC(ovl_d, 8014F6C8, 0x158) {
    const Check c(rdram, ctx);
    if (!(c.held() & 0x2) || !c.shared(0x68)) return ret(ctx, 0);
    const uint8_t opp6d = u8(rdram, c.opp + W::kByte6D);
    int32_t heading = 0;
    if ((c.theirs() & 0x201) == 0x200 && c.contact(100.0f, 0, &heading)) {
        c.effect();
        c.pair(57, 58);
    } else if (c.state_of(c.opp) == 53 && double(c.distance()) < c.lim(0x8668)) {
        c.effect();
        c.pair(153, 154);
    } else if ((opp6d & 3) == 1 && double(c.distance()) < c.lim(0x8670)) {
        c.effect();
        c.pair(63, 64);
    } else {
        return ret(ctx, 0);
    }
    ret(ctx, 1);
}

// The input byte: a special move (state 83 at its third step) where the
// rules allow it, else state 27.
GAME_FUNC(ovl_d, 8014F820, 0x8C) {
    const Check c(rdram, ctx);
    if (s32(rdram, c.block + Block::kInput) == 0) return ret(ctx, 0);
    c.effect();
    if (c.rule(102)) {
        c.state(83);
        put16(rdram, c.r + W::kSubState, 3);
        put32(rdram, c.r + W::kFlags50, 0x00400000);
    } else {
        c.state(27);
    }
    ret(ctx, 1);
}

// C up: the partner exchange.
GAME_FUNC(ovl_d, 8014F8AC, 0x38) {
    const Check c(rdram, ctx);
    ret(ctx, (c.pressed() & 0x8) && c.exchange() ? 1 : 0);
}

// Whether no wrestler in use (the asking one included) already moves in the
// same direction code.
GAME_FUNC(ovl_d, 8014F914, 0xC4) {
    const uint32_t r = U32(ctx->r4);
    const int16_t direction = s16(rdram, r + W::kSavedSector);
    for (int i = 0; i < kWrestlers; ++i) {
        const uint32_t w = record_of(i);
        if (s16(rdram, w + W::kSlot) == -1 || s16(rdram, w + W::kSavedSector) != direction) continue;
        const int16_t st = s16(rdram, w + W::kState);
        if (st == 10 || st == 28 || st == 125 || (st == 24 && s16(rdram, w + W::kSubState) < 5) ||
            (u8(rdram, w + W::kByte6D) & 0x8)) {
            return ret(ctx, 0);
        }
    }
    ret(ctx, 1);
}

// ---- move choosers ----------------------------------------------------------------------

// The throw entry (273, 274, 275 or 281) against opp, or 0 without the
// permission bit.
GAME_FUNC(ovl_d, 8014C050, 0x164) {
    const uint32_t r = U32(ctx->r4), opp = U32(ctx->r5);
    const uint32_t permissions = u32(rdram, param_row(rdram, r) + Param::kPermissions);
    int32_t entry = 273;
    uint32_t bit = 0x20000;
    if ((u8(rdram, opp + W::kFlags72) & 3) == 0) {
        args(ctx, r, opp, 275);
        GAME_CALL(800FB940);
        if (U32(ctx->r2) != 0) return ret(ctx, 275);
        if (u16(rdram, opp + W::kFlagsA) & 0x200) entry = 274, bit = 0x40000;
    } else {
        const int16_t st = s16(rdram, opp + W::kState);
        if (st == 139) {
            if (s16(rdram, opp + W::kSubState) <= 2 && (u16(rdram, opp + W::kFlagsA) & 0x48)) entry = 281, bit = 0x400000;
        } else if (second_route(rdram, opp)) {
            entry = 274, bit = 0x40000;
        }
    }
    ret(ctx, (permissions & bit) ? entry : 0);
}

// The grapple entry (256-264, 279, 280) against opp, or 0.
GAME_FUNC(ovl_d, 8014A9FC, 0x2B0) {
    const uint32_t r = U32(ctx->r4), opp = U32(ctx->r5);
    const uint32_t p = u32(rdram, param_row(rdram, r) + Param::kPermissions);
    const uint16_t them = u16(rdram, opp + W::kFlagsA);
    auto rule = [&](int32_t entry) {
        args(ctx, r, opp, uint32_t(entry));
        GAME_CALL(800FB940);
        return U32(ctx->r2) != 0;
    };
    if (s16(rdram, opp + W::kState) == 139 && s16(rdram, opp + W::kSubState) < 3) {
        const uint32_t bit = (them & 0x20) ? 0x200000 : 0x100000;
        if (p & bit) return ret(ctx, bit == 0x200000 ? 280 : 279);
    }
    if ((them & 0x10) && (p & 0x80)) return ret(ctx, 263);
    if (them & 0x40) {
        args(ctx, r);
        GAME_CALL(80148610);
        const int16_t d = s16(rdram, r + W::kSavedSector);
        if (U32(ctx->r2) == 0 && (d == 1 || d == 2)) return ret(ctx, 263);
    }
    if (them & 0x48) {
        if (!second_route(rdram, opp)) {
            if (rule(257)) return ret(ctx, 257);
            if (p & 0x20) return ret(ctx, 256);
        } else {
            if (rule(262)) return ret(ctx, 262);
            if (p & 0x40) return ret(ctx, 261);
        }
    }
    if (them & 0x20) {
        if (!second_route(rdram, opp)) {
            if (p & 0x80) return ret(ctx, 263);
        } else if (p & 0x100) {
            return ret(ctx, 264);
        }
    }
    ret(ctx, 0);
}

// Wrestler state setters with the pair links they make and break, and the
// questions the state handlers ask about where the others are: distance and
// heading, body contact, turning toward a heading, the ring edge of a
// sector, the nearby and contact lists, the direction of a pad input, the
// reaction check and the target switch.
#include "match_access.hpp"

using namespace game_code::match;

namespace {

uint32_t arg(const zarnet_context* ctx, int n) { return U32((&ctx->r4)[n]); }

void call_setter(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t state) {
    args(ctx, r, uint32_t(state));
    GAME_CALL(800F8F88);
}

void remove_links(uint8_t* rdram, zarnet_context* ctx, uint32_t r) {
    args(ctx, r);
    GAME_CALL(800F9260);
}

void or16(uint8_t* rdram, uint32_t at, uint16_t bits) { put16(rdram, at, uint16_t(u16(rdram, at) | bits)); }

// The default body circle (radius 33.0) of a wrestler without an ellipse of
// its own: heading +0xB4, centre and the word after it from +0xC8.
void default_circle(uint8_t* rdram, uint32_t r, uint32_t shape) {
    putf(rdram, shape + Ellipse::kHalfWidth, 33.0f);
    put32(rdram, shape + Ellipse::kUnused, 0);
    putf(rdram, shape + Ellipse::kHalfLength, 33.0f);
    put32(rdram, shape + Ellipse::kHeading, u32(rdram, r + W::kFacing));
    for (uint32_t i = 0; i < 16; i += 4) put32(rdram, shape + Ellipse::kCentre + i, u32(rdram, r + W::kBody + i));
}

bool has_own_ellipse(const uint8_t* rdram, uint32_t r) {
    return (u16(rdram, r + W::kFlagsA) & 0x0200) != 0 || (u16(rdram, r + W::kFlagsC) & 0x2000) != 0;
}

void build_shape(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t shape) {
    if (has_own_ellipse(rdram, r)) {
        body_ellipse(rdram, ctx, r, shape);
    } else {
        default_circle(rdram, r, shape);
    }
}

// Exchange sort by the f32 at `distance` of `n` entries of `size` bytes,
// nearest first; whole entries move.
void sort_by_distance(uint8_t* rdram, uint32_t list, uint32_t size, uint32_t distance, int n) {
    for (int j = 0; j < n - 1; ++j) {
        for (int k = j + 1; k < n; ++k) {
            const uint32_t ej = list + size * uint32_t(j), ek = list + size * uint32_t(k);
            if (f32(rdram, ej + distance) > f32(rdram, ek + distance)) {
                for (uint32_t i = 0; i < size; i += 4) {
                    const uint32_t t = u32(rdram, ej + i);
                    put32(rdram, ej + i, u32(rdram, ek + i));
                    put32(rdram, ek + i, t);
                }
            }
        }
    }
}

} // namespace

// ---- state setters -------------------------------------------------------------------

// Plain set: a0 record, a1 state; the re-step request is cleared.
GAME_FUNC(ovl_d, 800F8EE0, 0x54) { state_reset(rdram, arg(ctx, 0), int32_t(arg(ctx, 1)), false); }

// Set with the re-step request: the new state's handler runs this frame.
GAME_FUNC(ovl_d, 800F8F34, 0x54) { state_reset(rdram, arg(ctx, 0), int32_t(arg(ctx, 1)), true); }

// Plain set, then unlink.
GAME_FUNC(ovl_d, 800F8F88, 0x68) {
    Frame frame(ctx, 24);
    const uint32_t r = arg(ctx, 0);
    args(ctx, r, arg(ctx, 1));
    GAME_CALL(800F8EE0);
    args(ctx, r);
    GAME_CALL(800F9074);
}

// Plain set, unlink, then the re-step request.
GAME_FUNC(ovl_d, 800F8FF0, 0x84) {
    Frame frame(ctx, 24);
    const uint32_t r = arg(ctx, 0);
    args(ctx, r, arg(ctx, 1));
    GAME_CALL(800F8EE0);
    args(ctx, r);
    GAME_CALL(800F9074);
    or16(rdram, r + W::kFlagsB, 0x0001);
}

// Unlink: both held-wrestler slots empty, bit 2 of +0x5E cleared.
GAME_FUNC(ovl_d, 800F9074, 0x1C) {
    const uint32_t r = arg(ctx, 0);
    put32(rdram, r + W::kHeld1, 0xFFFFFFFFu);
    put32(rdram, r + W::kHeld2, 0xFFFFFFFFu);
    put16(rdram, r + W::kFlagsB, uint16_t(u16(rdram, r + W::kFlagsB) & ~0x0004));
}

// Pair set that also marks both wrestlers as a linked pair.
GAME_FUNC(ovl_d, 800F9090, 0x60) {
    Frame frame(ctx, 32);
    const uint32_t a = arg(ctx, 0), b = arg(ctx, 2);
    GAME_CALL(800F9138);
    for (uint32_t r : {a, b}) {
        or16(rdram, r + W::kFlagsA, 0x0001);
        or16(rdram, r + W::kFlagsB, 0x0002);
    }
}

// Pair set with the re-step request for both.
GAME_FUNC(ovl_d, 800F90F0, 0x48) {
    Frame frame(ctx, 32);
    const uint32_t a = arg(ctx, 0), b = arg(ctx, 2);
    GAME_CALL(800F9138);
    or16(rdram, a + W::kFlagsB, 0x0001);
    or16(rdram, b + W::kFlagsB, 0x0001);
}

// Pair set: A (a0) to state a1 holds B (a2) in state a3.
GAME_FUNC(ovl_d, 800F9138, 0x128) {
    Frame frame(ctx, 32);
    const uint32_t a = arg(ctx, 0), b = arg(ctx, 2);
    const int32_t a_state = int32_t(arg(ctx, 1)), b_state = int32_t(arg(ctx, 3));
    call_setter(rdram, ctx, a, a_state);
    call_setter(rdram, ctx, b, b_state);
    remove_links(rdram, ctx, a);
    remove_links(rdram, ctx, b);
    const int32_t a_index = s16(rdram, a + W::kIndex), b_index = s16(rdram, b + W::kIndex);
    or16(rdram, a + W::kFlagsB, 0x0004);
    put32(rdram, a + W::kHolder, 0xFFFFFFFFu);
    put32(rdram, a + W::kHeld1, uint32_t(b_index));
    put32(rdram, a + W::kOpponent, uint32_t(b_index));
    put32(rdram, b + W::kOpponent, uint32_t(a_index));
    put32(rdram, b + W::kHolder, uint32_t(a_index));
}

// Removes a0's index from every record's held-wrestler slots.
GAME_FUNC(ovl_d, 800F9260, 0x98) {
    const int32_t id = s16(rdram, arg(ctx, 0) + W::kIndex);
    for (int k = 0; k < kWrestlers; ++k) {
        const uint32_t w = record_of(k);
        if (s16(rdram, w + W::kSlot) == -1) continue;
        if (s32(rdram, w + W::kHeld1) == id) put32(rdram, w + W::kHeld1, 0xFFFFFFFFu);
        if (s32(rdram, w + W::kHeld2) == id) put32(rdram, w + W::kHeld2, 0xFFFFFFFFu);
        if (s32(rdram, w + W::kHeld1) == -1 && s32(rdram, w + W::kHeld2) == -1) {
            put16(rdram, w + W::kFlagsB, uint16_t(u16(rdram, w + W::kFlagsB) & ~0x0004));
        }
    }
}

// Sub-state a1 (or the next one for -1), with the re-step request.
GAME_FUNC(ovl_d, 800F92F8, 0x28) {
    const uint32_t r = arg(ctx, 0);
    const int32_t sub = int32_t(arg(ctx, 1));
    put16(rdram, r + W::kSubState, sub == -1 ? uint16_t(u16(rdram, r + W::kSubState) + 1) : uint16_t(sub));
    or16(rdram, r + W::kFlagsB, 0x0001);
}

// ---- contact and heading tests ---------------------------------------------------------

// Angle (to *a2) and distance (to *a3) from A's body point to B's.
GAME_FUNC(ovl_d, 800F9320, 0x5C) {
    Frame frame(ctx, 40);
    const uint32_t a = arg(ctx, 0), b = arg(ctx, 1), angle_at = arg(ctx, 2), distance_at = arg(ctx, 3);
    const uint32_t record = frame.at(0x18);
    planar_offset(rdram, ctx, a + W::kBody, b + W::kBody, record);
    if (angle_at != 0) put32(rdram, angle_at, u32(rdram, record + 12));
    if (distance_at != 0) put32(rdram, distance_at, u32(rdram, record + 4));
}

// Contact of A's body point with B's body within a2 (float bits); *a3 = the
// angle to B's centre; stack +16 mode 1 always takes B's own ellipse.
GAME_FUNC(ovl_d, 800F937C, 0x118) {
    const uint32_t a = arg(ctx, 0), b = arg(ctx, 1), angle_at = arg(ctx, 3);
    const float reach = game_code::bits_to_float(arg(ctx, 2));
    const int32_t mode = int32_t(stack_arg(rdram, ctx, 16));
    Frame frame(ctx, 88);
    const uint32_t shape = frame.at(0x18), record = frame.at(0x38);
    if (has_own_ellipse(rdram, b) || mode == 1) {
        body_ellipse(rdram, ctx, b, shape);
    } else {
        default_circle(rdram, b, shape);
    }
    const float rim = rim_distance(rdram, ctx, shape, a + W::kBody);
    const float d = planar_offset(rdram, ctx, a + W::kBody, shape + Ellipse::kCentre, record);
    if (angle_at != 0) put32(rdram, angle_at, u32(rdram, record + 12));
    ctx->r2 = rim + reach > d ? 1 : 0;
}

// Turns the facing toward a1 by at most a2 per call; on reaching it ORs a3
// into +0x60 and returns 1.
GAME_FUNC(ovl_d, 800F9494, 0xA4) {
    Frame frame(ctx, 32);
    const uint32_t r = arg(ctx, 0), bits = arg(ctx, 3);
    const int32_t target = int32_t(arg(ctx, 1)), limit = int32_t(arg(ctx, 2));
    const int32_t d = angle_difference(rdram, ctx, target, s32(rdram, r + W::kFacing));
    if ((d < 0 ? -d : d) < limit) {
        put32(rdram, r + W::kFacing, uint32_t(target));
        or16(rdram, r + W::kFlagsC, uint16_t(bits));
        ctx->r2 = 1;
        return;
    }
    const int32_t turned = angle_sum(rdram, ctx, s32(rdram, r + W::kFacing), d >= 0 ? limit : -limit);
    put32(rdram, r + W::kFacing, uint32_t(turned));
    ctx->r2 = 0;
}

// The per-frame step from the body point to the point a1 over a2 frames.
GAME_FUNC(ovl_d, 800F9538, 0x24) {
    Frame frame(ctx, 24);
    const uint32_t r = arg(ctx, 0);
    args(ctx, r + W::kBody, arg(ctx, 1), arg(ctx, 2), r + W::kStepX);
    GAME_CALL(8013F830);
}

// Moves the wrestler so that its placement point lands on its body point.
GAME_FUNC(ovl_d, 800F955C, 0x3C) {
    Frame frame(ctx, 40);
    const uint32_t r = arg(ctx, 0);
    const uint32_t local = frame.at(0x18);
    args(ctx, r + W::kPosX, r + W::kBody, local);
    GAME_CALL(8013F6AC);
    move_xz(rdram, ctx, r, local);
}

// The body point with one coordinate on the ring edge (265.0) of the
// wrestler's sector, into a1.
GAME_FUNC(ovl_d, 800F9598, 0xB4) {
    const uint32_t r = arg(ctx, 0), out = arg(ctx, 1);
    put32(rdram, out, u32(rdram, r + W::kBody));
    put32(rdram, out + 8, u32(rdram, r + W::kBody + 8));
    switch (s16(rdram, r + W::kSector)) {
    case 0: putf(rdram, out + 8, 265.0f); break;
    case 1: putf(rdram, out, 265.0f); break;
    case 2: putf(rdram, out + 8, -265.0f); break;
    case 3: putf(rdram, out, -265.0f); break;
    default: break;
    }
}

// Side code 0-3 of the angle a1 seen from the wrestler's facing.
GAME_FUNC(ovl_d, 800F964C, 0x84) {
    Frame frame(ctx, 24);
    const uint32_t r = arg(ctx, 0);
    const int32_t d = angle_difference(rdram, ctx, s32(rdram, r + W::kFacing), int32_t(arg(ctx, 1)));
    const int32_t ad = d < 0 ? -d : d;
    int32_t code = ad > 1536 ? 2 : ad < 512 ? 0 : d < 0 ? 1 : 3;
    if ((u16(rdram, r + W::kFlagsC) & 0x0001) != 0) code ^= 2;
    ctx->r2 = S32(code);
}

// The other wrestlers in use (with a bit of mask a3 in +0x5E when a3 is not
// 0), nearest to the point a1 first, into the 48-byte list a2.
GAME_FUNC(ovl_d, 800F96D0, 0x1F4) {
    const uint32_t r = arg(ctx, 0), point = arg(ctx, 1), list = arg(ctx, 2), mask = arg(ctx, 3);
    Frame frame(ctx, 64);
    const uint32_t record = frame.at(0x18);
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, list + 12 * i, 0xFFFFFFFFu);
    const int32_t own = s16(rdram, r + W::kIndex);
    int n = 0;
    for (int i = 0; i < kWrestlers; ++i) {
        const uint32_t w = record_of(i);
        if (s16(rdram, w + W::kSlot) == -1 || i == own) continue;
        if (mask != 0 && (u16(rdram, w + W::kFlagsB) & mask) == 0) continue;
        if ((u16(rdram, w + W::kFlagsC) & 0x0040) != 0) continue;
        const uint32_t e = list + 12 * uint32_t(n++);
        const float d = planar_offset(rdram, ctx, point, w + W::kBody, record);
        put32(rdram, e, uint32_t(i));
        put32(rdram, e + 4, u32(rdram, record + 12));
        putf(rdram, e + 8, d);
    }
    sort_by_distance(rdram, list, 12, 8, n);
}

// The contact block a1 of the wrestler a0: its own shape and, nearest first,
// the shapes of the other wrestlers it can touch.
GAME_FUNC(ovl_d, 800F98C4, 0x3E0) {
    const uint32_t r = arg(ctx, 0), block = arg(ctx, 1);
    Frame frame(ctx, 64);
    const uint32_t record = frame.at(0x18);
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, block + Contact::kEntrySize * i, 0xFFFFFFFFu);
    build_shape(rdram, ctx, r, block + Contact::kOwnShape);
    const uint16_t a = u16(rdram, r + W::kFlagsA);
    const int16_t own = s16(rdram, r + W::kIndex);
    int n = 0;
    for (int i = 0; i < kWrestlers; ++i) {
        const uint32_t w = record_of(i);
        if (s16(rdram, w + W::kSlot) == -1 || s16(rdram, w + W::kIndex) == own) continue;
        const uint16_t b = u16(rdram, w + W::kFlagsA);
        const bool touch = (a & b & 0x78) != 0 || ((a | b) & 0x100) != 0 || ((a & 0x10) != 0 && (b & 0x40) != 0) ||
                           ((a & 0x40) != 0 && (b & 0x10) != 0);
        if (!touch || (u16(rdram, w + W::kFlagsC) & 0x0040) != 0) continue;
        const uint32_t e = block + Contact::kEntrySize * uint32_t(n++);
        build_shape(rdram, ctx, w, e + Contact::kShape);
        const float d = planar_offset(rdram, ctx, block + Contact::kOwnCentre, e + Contact::kShape + Ellipse::kCentre,
                                      record);
        put32(rdram, e + Contact::kHeading, u32(rdram, record + 12));
        putf(rdram, e + Contact::kDistance, d);
        put32(rdram, e + Contact::kIndex, uint32_t(i));
    }
    sort_by_distance(rdram, block, Contact::kEntrySize, Contact::kDistance, n);
}

// Direction code 0-3 named by the pad direction bits a1, seen from the
// wrestler's facing for a diagonal. Anything but the four directions and
// four diagonals gives the wrestler's own sector (a valid index for the
// facing tables its callers read).
GAME_FUNC(ovl_d, 800F9CA4, 0xE4) {
    Frame frame(ctx, 24);
    const uint32_t r = arg(ctx, 0);
    const uint32_t bits = arg(ctx, 1) & 0xFFFF;
    args(ctx, bits);
    GAME_CALL(801443C8);
    const int32_t h = int32_t(U32(ctx->r2));
    if (h == -1) {
        switch (bits) {
        case 0x100: ctx->r2 = 1; break;
        case 0x200: ctx->r2 = 3; break;
        case 0x400: ctx->r2 = 2; break;
        case 0x800: ctx->r2 = 0; break;
        default: ctx->r2 = S32(int32_t(s16(rdram, r + W::kSector))); break;
        }
        return;
    }
    const int32_t facing = s32(rdram, Data::kFacingTable + 4 * (uint32_t(h) & 3));
    const int32_t d = angle_difference(rdram, ctx, facing, s32(rdram, r + W::kFacing));
    ctx->r2 = S32(d >= -512 && d <= 1536 ? h : (h + 1) & 3);
}

// Sector 0-3 of the point a0 seen from the origin; v1 = the dividend.
GAME_FUNC(ovl_d, 800F9D88, 0x38) {
    Frame frame(ctx, 24);
    const uint32_t p = arg(ctx, 0);
    ctx->f12.fl = f32(rdram, p);
    ctx->f14.fl = f32(rdram, p + 8);
    GAME_CALL(8013F6E0);
    const int32_t dividend = int32_t(U32(ctx->r2) + 4608u);
    ctx->r3 = S32(dividend);
    ctx->r2 = S32((dividend / 1024) & 3);
}

// Reaction of B (a1) to A (a0) by their height classes; a B that may stagger
// does so at a 300 per mille chance (state 52, sub-state 4, v0 = 4).
GAME_FUNC(ovl_d, 800F9DC0, 0xBC) {
    Frame frame(ctx, 24);
    const uint32_t b = arg(ctx, 1);
    const uint16_t ah = u16(rdram, arg(ctx, 0) + W::kFlagsA), bh = u16(rdram, b + W::kFlagsA);
    if ((ah & bh & 0x28) == 0) {
        ctx->r2 = bh & 0x0001;
        return;
    }
    if ((bh & 0x0001) != 0) {
        ctx->r2 = bh & 0x0200;
        return;
    }
    uint32_t result = bh & 0x0400;
    if ((bh & 0x0600) == 0x0200 && chance(rdram, ctx, 300)) {
        state_reset(rdram, b, 52, true);
        put16(rdram, b + W::kSubState, 4);
        result = 4;
    }
    ctx->r2 = result;
}

// One frame of a step motion (7105-7108) along the saved sector +0x84; any
// other motion or sector does not move. Frames past the six-entry table use
// its last entry.
GAME_FUNC(ovl_d, 800F9E7C, 0x1D0) {
    Frame frame(ctx, 40);
    const uint32_t r = arg(ctx, 0);
    const int16_t motion = s16(rdram, r + W::kMotion);
    uint32_t table;
    if (motion == 7105 || motion == 7107) {
        table = Data::kStepTableA;
    } else if (motion == 7106 || motion == 7108) {
        table = Data::kStepTableB;
    } else {
        return;
    }
    uint32_t index = uint32_t(int32_t(s16(rdram, r + W::kFrame)));
    if (index >= 6) index = 5;
    const float v = f32(rdram, table + 4 * index);
    float x, z;
    switch (s16(rdram, r + W::kSavedSector)) {
    case 0: x = 0.0f, z = v; break;
    case 1: x = v, z = 0.0f; break;
    case 2: x = 0.0f, z = -v; break;
    case 3: x = -v, z = 0.0f; break;
    default: return;
    }
    const uint32_t offset = frame.at(0x18);
    putf(rdram, offset, x);
    putf(rdram, offset + 4, 0.0f);
    putf(rdram, offset + 8, z);
    move_xz(rdram, ctx, r, offset);
}

// With a1 bit 0: the nearest other wrestler that is neither the partner nor
// the current opponent becomes the opponent (v0 = 1); v0 = 0 otherwise.
GAME_FUNC(ovl_d, 800FA04C, 0xB8) {
    const uint32_t r = arg(ctx, 0);
    if ((arg(ctx, 1) & 1) == 0) {
        ctx->r2 = 0;
        return;
    }
    Frame frame(ctx, 80);
    const uint32_t list = frame.at(0x18);
    args(ctx, r, r + W::kBody, list, 0);
    GAME_CALL(800F96D0);
    for (uint32_t link : {W::kPartner, W::kOpponent}) {
        const int32_t index = s32(rdram, r + link);
        for (uint32_t i = 0; i < 4; ++i) {
            if (s32(rdram, list + 12 * i) == index) put32(rdram, list + 12 * i, 0xFFFFFFFFu);
        }
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const int32_t index = s32(rdram, list + 12 * i);
        if (index == -1) continue;
        put32(rdram, r + W::kOpponent, uint32_t(index));
        args(ctx, uint32_t(int32_t(int8_t(s16(rdram, r + W::kIndex)))), uint32_t(int32_t(int8_t(index))));
        GAME_CALL(800EF3B4);
        ctx->r2 = 1;
        return;
    }
    ctx->r2 = 0;
}

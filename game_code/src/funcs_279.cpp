// The running attack of the match overlay: the run handler reading the
// decision byte, the start that fits the opponent's position with its two
// special starts, and the search for a wrestler in the way during the
// active frames, whose contact goes to the outcome routine.
#include <cmath>

#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;
using game_code::float_to_bits;

GAME_DECL(800F92F8);
GAME_DECL(800F9494);
GAME_DECL(800F9598);
GAME_DECL(80134850);
GAME_DECL(801391B0);
GAME_DECL(80139380);
GAME_DECL(8013949C);
GAME_DECL(801395BC);
GAME_DECL(80139AD4);
GAME_DECL(8013FB14);
GAME_DECL(8013FCBC);
GAME_DECL(80142F64);
GAME_DECL(80143EB0);
GAME_DECL(80143ED8);
GAME_DECL(801509CC);

namespace {

constexpr uint32_t kDecision = 0x6E;
// Both ends count as active: first 10 and last 14 give five frames of search.
constexpr uint32_t kFirstActive = 0x2D0, kLastActive = 0x2D1;
constexpr uint32_t kRadii = 0x801758E0; // 25 f32 per wrestler
constexpr uint32_t kRadiiRowSize = 100;
// Doubles of the starts and the search.
constexpr uint32_t kBoxLow = 0x80157818, kBoxHigh = 0x80157820, kLaneLow = 0x80157828, kLaneHigh = 0x80157830;
constexpr uint32_t kSideReach = 0x80157838, kFrontReach = 0x80157840;
constexpr uint32_t kReachFactor = 0x80157848, kBodyFactor = 0x80157850;

uint32_t point(uint32_t r, int32_t k) { return r + W::joint(k); }
float radius(const uint8_t* rdram, uint32_t r, int32_t k) {
    // A row is 25 floats, or 100 bytes: wrestler 2 and joint 3 read byte 200 + 12 = 212.
    return f32(rdram, kRadii + kRadiiRowSize * uint32_t(int32_t(s16(rdram, r + W::kIndex))) + 4 * uint32_t(k));
}
bool within(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to, float limit, uint32_t record = 0) {
    args(ctx, from, to, float_to_bits(limit), record);
    GAME_CALL(8013FB14);
    return U32(ctx->r2) == 1;
}
int32_t abs_difference(uint8_t* rdram, zarnet_context* ctx, int32_t a, int32_t b) {
    const int32_t d = angle_difference(rdram, ctx, a, b);
    return d < 0 ? -d : d;
}

// Built anew for each call. What lasts between calls is in the record, above all the status word,
// whose bits 0x08, 0x20 and 0x40 stop the turning in step 4 and choose the hit test in 801395BC.
struct Run : StateHandler {
    uint32_t p;
    int32_t idx;

    Run(uint8_t* rd, zarnet_context* c)
        : StateHandler(rd, c), p(u32(rd, block + Block::kOpponent)), idx(s32(rd, block + Block::kIndex)) {}

    uint32_t status() const { return u32(rdram, r + W::kFlags50); }
    void set_status(uint32_t w) const { put32(rdram, r + W::kFlags50, w); }
    uint16_t zone() const { return u16(rdram, r + W::kFlagsA); }
    uint16_t zone_p() const { return u16(rdram, p + W::kFlagsA); }
    bool row_bit() const { return (u32(rdram, param_row(rdram, r) + Param::kOptions) & 4) != 0; }
    int32_t to_opponent() const { return s32(rdram, block + Block::kHeading); }
    double distance() const { return double(f32(rdram, block + Block::kDistance)); }
    int32_t facing_off() const { return abs_difference(rdram, ctx, to_opponent(), s32(rdram, r + W::kFacing)); }
    void turn_to_opponent(int32_t limit, uint32_t flags) const {
        args(ctx, r, uint32_t(to_opponent()), uint32_t(limit), flags);
        GAME_CALL(800F9494);
    }
    void confine(float step, uint32_t points) const {
        args(ctx, r, float_to_bits(step), 0, points);
        GAME_CALL(8013EAF8);
    }
    uint32_t meter_bits(uint32_t low, uint32_t high) const {
        const uint8_t m = u8(rdram, r + W::kMeterFlags);
        // With both meter bits set the two values are merged: 0x05 and 0x06 give 0x07.
        return ((m & 0x04) ? low : 0) | ((m & 0x08) ? high : 0);
    }
    void step() const;
};

void Run::step() const {
    switch (sub()) {
    case 0:
        args(ctx, uint32_t(idx));
        GAME_CALL(80143EB0);
        set_sub(1);
        [[fallthrough]];
    case 1:
        // Writes the whole word, so bits left by an earlier run are cleared before the new one.
        set_status(meter_bits(0x01, 0x02) | (row_bit() ? 0x10000000u : 0));
        set_sub(2);
        [[fallthrough]];
    case 2: {
        const bool knocked = (u16(rdram, r + W::kFlagsC) & 0x80) != 0;
        if (knocked) {
            // Remembers that the wrestler was in zone 0x10 at some point of the knock, for use
            // when the motion ends.
            if (zone() & 0x10) or16(rdram, r + W::kFlagsC, 0x800);
            contact_placement(rdram, ctx, r, 4.0f);
            confine(4.0f, 0xFFFFE);
            if (!running()) {
                and16(rdram, r + W::kFlagsC, uint16_t(~0x80));
                if (u16(rdram, r + W::kFlagsC) & 0x800) {
                    args(ctx, r, r + W::kPosX);
                    GAME_CALL(800F9598);
                    motion(0x1ABB, 2);
                    return;
                }
            }
        }
        // Uses the value read at the top of the step, so the pass that clears flag 0x80 still
        // counts as knocked.
        if (!(knocked && (u16(rdram, r + W::kFlagsD) & 0x80))) {
            args(ctx, block, u16(rdram, block + Block::kHeld), 0, u32(rdram, block + Block::kDistance));
            GAME_CALL(80142F64);
            if (!(zone() & 0x10)) turn_to_opponent(0x155, 0x200);
        }
        args(ctx, uint32_t(idx), r + kDecision);
        GAME_CALL(80143ED8);
        const uint8_t d = u8(rdram, r + kDecision);
        // The run goes on until one of the low two bits is set. Bit 0x08 is looked at only after
        // that and does nothing alone.
        if (!(d & 0x03)) return;
        if (d & 0x08) {
            state(0x22);
            set_sub(1);
            return;
        }
        // Status bit 0x04 later picks the alternative start: one motion id higher for the plain
        // run, or another entry against an opponent on the ground.
        if (d & 0x01) set_status(status() | 0x04);
        args(ctx, r, uint32_t(-1));
        GAME_CALL(800F92F8);
        break;
    }
    case 3:
        args(ctx, r);
        GAME_CALL(801509CC);
        args(ctx, block);
        GAME_CALL(801391B0);
        set_sub(4);
        break;
    case 4: {
        const int16_t frame = s16(rdram, r + W::kFrame);
        const int32_t last = u8(rdram, r + kLastActive);
        // The runner can correct its aim only up to the last active frame, and not at all after
        // one of the special starts.
        if (!(status() & 0x68) && frame <= last) turn_to_opponent(0x22, 0);
        args(ctx, r);
        GAME_CALL(801395BC);
        const int32_t t = int32_t(U32(ctx->r2));
        // Index 0 is a valid wrestler, so only a negative result means no contact.
        if (t >= 0) {
            args(ctx, r, record_of(t));
            GAME_CALL(80139AD4);
            // With 1 the outcome routine has taken over, and placing or ending the motion here
            // would work against it.
            if (U32(ctx->r2) == 1) return;
        }
        if (!(zone() & 0x10)) {
            contact_placement(rdram, ctx, r, 2.0f);
            if (s16(rdram, r + W::kMotion) != 0x1B4A) confine(1.0f, 2);
        }
        // Step 5 keeps placing and confining but no longer searches, so a 0x40 start cannot hit
        // after its active frames.
        if ((status() & 0x40) && s16(rdram, r + W::kFrame) > last) set_sub(5);
        ended(0);
        break;
    }
    case 5:
        contact_placement(rdram, ctx, r, 2.0f);
        confine(1.0f, 2);
        ended(0);
        break;
    case 7: {
        // Steps 7 and 8 set status and motion themselves and go straight to 4, since step 3 would
        // choose a start of its own.
        uint32_t w = 0x810 | meter_bits(0x05, 0x06);
        if (row_bit()) {
            w |= 0x10000000;
            motion(0x1B46, 3);
        } else {
            motion(0x1B40, 3);
        }
        set_status(w);
        set_sub(4);
        break;
    }
    case 8: {
        args(ctx, r, p);
        GAME_CALL(8013FCBC);
        const int32_t move = (U32(ctx->r2) & 0x08) ? 0x69 : 0x68;
        select_entry(rdram, ctx, r, idx, move);
        motion(move_motion(rdram, ctx, r, 0), 3);
        // Bit 0x40 makes the search use the joints named by the entry selected just above.
        set_status(0x840);
        set_sub(4);
        break;
    }
    default: break;
    }
}

} // namespace

GAME_FUNC(ovl_d, 80138D30, 0x480) { Run(rdram, ctx).step(); }

// The start of the run: by the zones, a special start against an opponent
// lying on the ground, the two special starts, or the run of the status.
GAME_FUNC(ovl_d, 801391B0, 0x1D0) {
    const Run h(rdram, ctx);
    uint32_t w = h.status();
    if (h.zone() & 0x10) {
        h.set_status(w | 0x20);
        args(ctx, h.r, h.r + W::kPosX);
        GAME_CALL(800F9598);
        h.motion((w & 0x04) ? 0x1B4C : 0x1B4B, 2);
        return;
    }
    const uint16_t p5a = u16(rdram, h.p + W::kFlags5A);
    if (!h.row_bit() && (h.zone_p() & 0x800) && (h.zone() & h.zone_p() & 0x68) && (p5a & 0x220)) {
        w |= 0x08;
        // Stored before the motion starts, because the search reads bit 0x08 to use its wider test
        // at joint 1.
        h.set_status(w);
        const bool flipped = (p5a & 0x40) != 0;
        // Bit 0x400000 overrides the rest. Otherwise status 0x04 with a flipped opponent gives
        // 0x62, and neither of them gives 0x56.
        const int32_t e = (w & 0x400000) ? 0x66 : (w & 0x04) ? (flipped ? 0x62 : 0x5A) : (flipped ? 0x5E : 0x56);
        select_entry(rdram, ctx, h.r, h.idx, e);
        h.motion(move_motion(rdram, ctx, h.r, 0), 3);
        return;
    }
    args(ctx, h.block);
    GAME_CALL(80139380);
    if (U32(ctx->r2) == 1) {
        h.motion(0x1B4A, 3);
        return;
    }
    args(ctx, h.block);
    GAME_CALL(8013949C);
    // That routine has already set its motion, while 80139380 only answers and leaves the motion
    // to this code.
    if (U32(ctx->r2) == 1) return;
    // The additions keep the two families apart: 0x1B3E reaches at most 0x1B43, and 0x1B44 at most
    // 0x1B49.
    int32_t m = h.row_bit() ? 0x1B44 : 0x1B3E;
    if (w & 0x03) m += 4;
    if (w & 0x04) m += 1;
    h.motion(m, 3);
}

// v0 = 1 when the runner faces its opponent inside the box or lane that
// its zone asks for.
GAME_FUNC(ovl_d, 80139380, 0x11C) {
    const Run h(rdram, ctx);
    auto between = [&](float v, uint32_t low, uint32_t high) {
        // Both limits are excluded, and the float is widened so that the comparison is made in
        // doubles.
        return double(v) > f64(rdram, low) && double(v) < f64(rdram, high);
    };
    const float x = f32(rdram, h.r + W::kPosX), z = f32(rdram, h.r + W::kPosZ);
    bool yes = false;
    if ((h.zone() & 0x20) && h.facing_off() <= 0x1FF) {
        // The box uses one pair of limits for x and z alike; the lane limits x only and leaves z
        // free.
        yes = ((h.zone_p() & 0x08) && between(x, kBoxLow, kBoxHigh) && between(z, kBoxLow, kBoxHigh)) ||
              ((h.zone_p() & 0x40) && between(x, kLaneLow, kLaneHigh));
    }
    ctx->r2 = yes ? 1 : 0;
}

// v0 = 1 when a runner with the row bit starts its short run at a close
// opponent it faces.
GAME_FUNC(ovl_d, 8013949C, 0x120) {
    const Run h(rdram, ctx);
    ctx->r2 = 0;
    if (!h.row_bit()) return;
    const int32_t a = h.facing_off();
    bool close = false;
    // The first way needs both in the same sector with the zones 0x20 and 0x10; the second needs a
    // shared zone 0x08 and the opponent's bit in +0x6D. Each has its own reach.
    if ((h.zone() & 0x20) && (h.zone_p() & 0x10) && s16(rdram, h.r + W::kSector) == s16(rdram, h.p + W::kSector) &&
        h.distance() < f64(rdram, kSideReach)) {
        close = true;
    } else if ((u8(rdram, h.p + W::kByte6D) & 0x08) && (h.zone() & h.zone_p() & 0x08) && h.distance() < f64(rdram, kFrontReach)) {
        close = true;
    }
    if (close && a < 0x200) {
        h.motion(0x1B3E, 3);
        ctx->r2 = 1;
    }
}

// The index of the wrestler in the runner a0's way, or -1.
GAME_FUNC(ovl_d, 801395BC, 0x518) {
    const uint32_t r = arg_of(ctx, 0);
    const int16_t frame_now = s16(rdram, r + W::kFrame);
    if (frame_now < u8(rdram, r + kFirstActive) || frame_now > u8(rdram, r + kLastActive)) {
        ctx->r2 = -1;
        return;
    }
    Frame frame(ctx, 72);
    const uint32_t list = frame.at(0x18), record = frame.at(0x28), q = frame.at(0x38);
    args(ctx, r, 0, list);
    GAME_CALL(80134850);
    const uint32_t w = u32(rdram, r + W::kFlags50);
    const uint16_t zone = u16(rdram, r + W::kFlagsA);
    const int32_t heading = s32(rdram, r + W::kFacing);
    const uint32_t entry = u32(rdram, r + W::kEntry);
    for (uint32_t k = 0; k < 4; ++k) {
        const int32_t i = s32(rdram, list + 4 * k);
        // The list holds up to four indices, and -1 ends it early.
        if (i == -1) break;
        const uint32_t c = record_of(i);
        bool hit = false;
        if (w & 0x08) {
            // The distance test has to come first, as it is given the record whose angle at +0x0C
            // is read next.
            hit = within(rdram, ctx, point(r, 1), point(c, 1), 90.0f, record) &&
                  abs_difference(rdram, ctx, heading, s32(rdram, record + 0x0C)) <= 0xE2;
        } else if (w & 0x40) {
            // Tries the three joints named by the entry and stops at the first that touches; the
            // limit is the sum of both radii.
            for (uint32_t n = 0; n < 3 && !hit; ++n) {
                const int32_t id = u8(rdram, entry + Entry::kJoint + n);
                hit = within(rdram, ctx, point(r, id), point(c, 1), radius(rdram, c, 1) + radius(rdram, r, id));
            }
        } else if ((zone & 0x20) && (u16(rdram, c + W::kFlagsA) & 0x48)) {
            hit = within(rdram, ctx, point(r, 17), point(c, 1), 45.0f) || within(rdram, ctx, point(r, 19), point(c, 1), 45.0f);
        } else if (w & 0x20) {
            hit = within(rdram, ctx, point(r, 17), point(c, 1), 35.0f) || within(rdram, ctx, point(r, 18), point(c, 1), 35.0f);
        } else {
            const float reach = float(f64(rdram, kReachFactor) * double(planar_offset(rdram, ctx, point(r, 17), point(r, 9), 0)));
            putf(rdram, record, 0.0f);
            // Sets the test point back by its own reach, so that its edge ends at joint 9's
            // distance: with 50 to the joint and a reach of 10 the centre lies at 40.
            putf(rdram, record + 8, planar_offset(rdram, ctx, point(r, 1), point(r, 9), 0) - reach);
            rotate_point(rdram, ctx, point(r, 1), record, heading, q);
            hit = within(rdram, ctx, q, point(c, 3), reach + radius(rdram, c, 3)) ||
                  within(rdram, ctx, q, point(c, 1), float(f64(rdram, kBodyFactor) * double(radius(rdram, c, 1))) + reach);
        }
        if (hit) {
            // The first hit in list order wins, even if a later wrestler is closer.
            ctx->r2 = S32(uint32_t(i));
            return;
        }
    }
    ctx->r2 = -1;
}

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

// Byte offsets into a wrestler record. The decision byte is filled through its address by the
// routine step 2 calls, and the two frame bytes bound the active window, both ends included.
constexpr uint32_t kDecision = 0x6E;
constexpr uint32_t kFirstActive = 0x2D0, kLastActive = 0x2D1;
// A row is 25 floats of 4 bytes, 100 in all. Wrestler 2, joint 3 is read at 0x801758E0 + 200 + 12
// = 0x801759B4, and a joint number of 25 or more would land in the next wrestler's row.
constexpr uint32_t kRadii = 0x801758E0; // 25 f32 per wrestler
constexpr uint32_t kRadiiRowSize = 100;
// Doubles of the starts and the search.
constexpr uint32_t kBoxLow = 0x80157818, kBoxHigh = 0x80157820, kLaneLow = 0x80157828, kLaneHigh = 0x80157830;
constexpr uint32_t kSideReach = 0x80157838, kFrontReach = 0x80157840;
constexpr uint32_t kReachFactor = 0x80157848, kBodyFactor = 0x80157850;

uint32_t point(uint32_t r, int32_t k) { return r + W::joint(k); }
float radius(const uint8_t* rdram, uint32_t r, int32_t k) {
    return f32(rdram, kRadii + kRadiiRowSize * uint32_t(int32_t(s16(rdram, r + W::kIndex))) + 4 * uint32_t(k));
}
// The limit travels as raw float bits because the arguments are integer registers. `record` is an
// optional buffer: the one caller that passes it reads a heading back from offset 0x0C, the others
// leave it 0.
bool within(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to, float limit, uint32_t record = 0) {
    args(ctx, from, to, float_to_bits(limit), record);
    GAME_CALL(8013FB14);
    return U32(ctx->r2) == 1;
}
int32_t abs_difference(uint8_t* rdram, zarnet_context* ctx, int32_t a, int32_t b) {
    const int32_t d = angle_difference(rdram, ctx, a, b);
    return d < 0 ? -d : d;
}

// The opponent's address and the index are read once, at construction. Status, zones and facing
// are read from the record on each use, so a change made by a called routine is seen by the next
// test.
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
    // Size of the angle between the stored heading to the opponent and the runner's facing, so 0
    // means it looks straight at the opponent and left or right makes no difference.
    int32_t facing_off() const { return abs_difference(rdram, ctx, to_opponent(), s32(rdram, r + W::kFacing)); }
    void turn_to_opponent(int32_t limit, uint32_t flags) const {
        args(ctx, r, uint32_t(to_opponent()), uint32_t(limit), flags);
        GAME_CALL(800F9494);
    }
    // `points` is a bit mask: 0xFFFFE has bits 1 to 19 set, 2 has bit 1 alone. The step goes over
    // as float bits.
    void confine(float step, uint32_t points) const {
        args(ctx, r, float_to_bits(step), 0, points);
        GAME_CALL(8013EAF8);
    }
    // Maps two meter bits to whatever status bits the caller wants, and both may apply. With meter
    // 0x0C step 1 gets 0x01 | 0x02 = 0x03, while step 7 gets 0x05 | 0x06 = 0x07.
    uint32_t meter_bits(uint32_t low, uint32_t high) const {
        const uint8_t m = u8(rdram, r + W::kMeterFlags);
        return ((m & 0x04) ? low : 0) | ((m & 0x08) ? high : 0);
    }
    void step() const;
};

// Steps 0, 1 and 2 run in a single call the first time, then step 2 repeats until a decision
// arrives. Step 3 picks the start and hands over to 4, the active run. Steps 7 and 8 set their own
// status and motion and join at 4 without the start routine; 5 is reached from 4 alone.
void Run::step() const {
    switch (sub()) {
    case 0:
        args(ctx, uint32_t(idx));
        GAME_CALL(80143EB0);
        set_sub(1);
        [[fallthrough]];
    case 1:
        // The whole status word is replaced, so bits of an earlier run are dropped here. Meter
        // 0x0C with the row bit gives 0x10000003.
        set_status(meter_bits(0x01, 0x02) | (row_bit() ? 0x10000000u : 0));
        set_sub(2);
        [[fallthrough]];
    case 2: {
        // Taken once for the call. The bit may be cleared a few lines down when the motion ends,
        // but the test before the movement call still uses this older value.
        const bool knocked = (u16(rdram, r + W::kFlagsC) & 0x80) != 0;
        if (knocked) {
            // Latches that zone 0x10 was entered at some point of the motion, since the zone may
            // have changed by the time the motion ends and the latch is tested.
            if (zone() & 0x10) or16(rdram, r + W::kFlagsC, 0x800);
            contact_placement(rdram, ctx, r, 4.0f);
            confine(4.0f, 0xFFFFE);
            if (!running()) {
                and16(rdram, r + W::kFlagsC, uint16_t(~0x80));
                // With the latch set, the call ends here with motion 0x1ABB begun, before the
                // decision is asked for; the sub-state stays at 2.
                if (u16(rdram, r + W::kFlagsC) & 0x800) {
                    args(ctx, r, r + W::kPosX);
                    GAME_CALL(800F9598);
                    motion(0x1ABB, 2);
                    return;
                }
            }
        }
        // Both bits are needed to skip moving and turning. The decision below is still read in
        // that case.
        if (!(knocked && (u16(rdram, r + W::kFlagsD) & 0x80))) {
            args(ctx, block, u16(rdram, block + Block::kHeld), 0, u32(rdram, block + Block::kDistance));
            GAME_CALL(80142F64);
            if (!(zone() & 0x10)) turn_to_opponent(0x155, 0x200);
        }
        // The routine gets the address of the byte, so the byte must be read after the call and
        // not before.
        args(ctx, uint32_t(idx), r + kDecision);
        GAME_CALL(80143ED8);
        const uint8_t d = u8(rdram, r + kDecision);
        // Neither low bit set means no decision yet, and step 2 runs again next time. This comes
        // before the 0x08 test, so 0x08 by itself does nothing while 0x09 or 0x0A leads to state
        // 0x22.
        if (!(d & 0x03)) return;
        if (d & 0x08) {
            state(0x22);
            set_sub(1);
            return;
        }
        // Has to be in the status before the start routine runs, because that routine uses bit
        // 0x04 to choose the motion or the table entry.
        if (d & 0x01) set_status(status() | 0x04);
        args(ctx, r, uint32_t(-1));
        GAME_CALL(800F92F8);
        break;
    }
    case 3:
        args(ctx, r);
        GAME_CALL(801509CC);
        // The start builds its own handler from the context, so the block must be put back in the
        // first argument after the call that took the record.
        args(ctx, block);
        GAME_CALL(801391B0);
        set_sub(4);
        break;
    case 4: {
        const int16_t frame = s16(rdram, r + W::kFrame);
        const int32_t last = u8(rdram, r + kLastActive);
        // 0x68 covers 0x08, 0x20 and 0x40, so those runs keep the direction they set off in. The
        // others may still steer up to the last active frame, with a limit of 34 per call against
        // 341 in step 2.
        if (!(status() & 0x68) && frame <= last) turn_to_opponent(0x22, 0);
        args(ctx, r);
        GAME_CALL(801395BC);
        // Read as signed so that the search's -1 fails the test below instead of becoming a huge
        // index.
        const int32_t t = int32_t(U32(ctx->r2));
        if (t >= 0) {
            args(ctx, r, record_of(t));
            GAME_CALL(80139AD4);
            // A 1 means the runner has been put into a paired state. Going on would apply the
            // run's placement and end test to that new state.
            if (U32(ctx->r2) == 1) return;
        }
        if (!(zone() & 0x10)) {
            contact_placement(rdram, ctx, r, 2.0f);
            // Motion 0x1B4A is the one begun when the box or lane test succeeds; it is left out of
            // the confinement but still gets the contact placement.
            if (s16(rdram, r + W::kMotion) != 0x1B4A) confine(1.0f, 2);
        }
        // Only the run prepared by step 8 carries 0x40. Once past its window it moves to step 5,
        // which has no contact search and no zone test. The frame is read again because the calls
        // above may have changed it.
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
        // Each meter value includes 0x04, so either meter bit brings it along. Meter 0x04 with the
        // row bit ends as 0x10000815.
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
        // Bit 0x40 makes the contact search test the three joints named by the move entry, and
        // later sends the run through step 5.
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
    // Tested ahead of the rest, so zone 0x10 wins whatever the opponent is doing. Bit 0x20 stops
    // the steering in step 4 and can select the search's 35-unit test.
    if (h.zone() & 0x10) {
        h.set_status(w | 0x20);
        args(ctx, h.r, h.r + W::kPosX);
        GAME_CALL(800F9598);
        h.motion((w & 0x04) ? 0x1B4C : 0x1B4B, 2);
        return;
    }
    const uint16_t p5a = u16(rdram, h.p + W::kFlags5A);
    // The two zones must share at least one of 0x08, 0x20 and 0x40: runner 0x08 with opponent
    // 0x808 passes, runner 0x20 with the same opponent does not.
    if (!h.row_bit() && (h.zone_p() & 0x800) && (h.zone() & h.zone_p() & 0x68) && (p5a & 0x220)) {
        w |= 0x08;
        h.set_status(w);
        const bool flipped = (p5a & 0x40) != 0;
        // Bit 0x400000 overrides the other two choices. Otherwise the entry is 0x56, plus 4 for
        // status 0x04, plus 8 when flipped, so both together give 0x62.
        const int32_t e = (w & 0x400000) ? 0x66 : (w & 0x04) ? (flipped ? 0x62 : 0x5A) : (flipped ? 0x5E : 0x56);
        select_entry(rdram, ctx, h.r, h.idx, e);
        h.motion(move_motion(rdram, ctx, h.r, 0), 3);
        return;
    }
    args(ctx, h.block);
    GAME_CALL(80139380);
    if (U32(ctx->r2) == 1) {
        // This test only answers yes or no, so the motion is begun here. The next routine begins
        // its own motion before returning 1, which is why its branch just returns.
        h.motion(0x1B4A, 3);
        return;
    }
    args(ctx, h.block);
    GAME_CALL(8013949C);
    if (U32(ctx->r2) == 1) return;
    // Base, plus 4 if either meter bit is set, plus 1 for 0x04. Status 0x05 gives 0x1B43 without
    // the row bit and 0x1B49 with it.
    int32_t m = h.row_bit() ? 0x1B44 : 0x1B3E;
    if (w & 0x03) m += 4;
    if (w & 0x04) m += 1;
    h.motion(m, 3);
}

// v0 = 1 when the runner faces its opponent inside the box or lane that
// its zone asks for.
GAME_FUNC(ovl_d, 80139380, 0x11C) {
    const Run h(rdram, ctx);
    // Both ends are exclusive, so a position exactly on a bound fails. The float is widened
    // because the bounds are stored as doubles.
    auto between = [&](float v, uint32_t low, uint32_t high) {
        return double(v) > f64(rdram, low) && double(v) < f64(rdram, high);
    };
    const float x = f32(rdram, h.r + W::kPosX), z = f32(rdram, h.r + W::kPosZ);
    bool yes = false;
    // The position tested is the runner's own, while the opponent's zone picks the shape: 0x08
    // asks for a square with the same bounds on x and z, 0x40 bounds x alone.
    if ((h.zone() & 0x20) && h.facing_off() <= 0x1FF) {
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
    // Two separate ways to be close, each with its own reach. The first needs the same sector and
    // zones 0x20 against 0x10; if any part of it fails, the second, with both in zone 0x08, is
    // still tried.
    if ((h.zone() & 0x20) && (h.zone_p() & 0x10) && s16(rdram, h.r + W::kSector) == s16(rdram, h.p + W::kSector) &&
        h.distance() < f64(rdram, kSideReach)) {
        close = true;
    } else if ((u8(rdram, h.p + W::kByte6D) & 0x08) && (h.zone() & h.zone_p() & 0x08) && h.distance() < f64(rdram, kFrontReach)) {
        close = true;
    }
    // 511 passes and 512 does not, the same cut as the box and lane test. The motion is the one a
    // runner without the row bit gets when no other status bit applies.
    if (close && a < 0x200) {
        h.motion(0x1B3E, 3);
        ctx->r2 = 1;
    }
}

// The index of the wrestler in the runner a0's way, or -1.
GAME_FUNC(ovl_d, 801395BC, 0x518) {
    const uint32_t r = arg_of(ctx, 0);
    const int16_t frame_now = s16(rdram, r + W::kFrame);
    // Outside the window the search costs nothing and finds no one. With first 8 and last 12,
    // frames 8 to 12 are searched.
    if (frame_now < u8(rdram, r + kFirstActive) || frame_now > u8(rdram, r + kLastActive)) {
        ctx->r2 = -1;
        return;
    }
    Frame frame(ctx, 72);
    // The three buffers fill the 72-byte frame exactly: four indices from 0x18, 16 bytes from 0x28
    // and 16 from 0x38 up to 0x48. Enlarging one means moving the next and growing the frame.
    const uint32_t list = frame.at(0x18), record = frame.at(0x28), q = frame.at(0x38);
    args(ctx, r, 0, list);
    GAME_CALL(80134850);
    const uint32_t w = u32(rdram, r + W::kFlags50);
    const uint16_t zone = u16(rdram, r + W::kFlagsA);
    const int32_t heading = s32(rdram, r + W::kFacing);
    const uint32_t entry = u32(rdram, r + W::kEntry);
    for (uint32_t k = 0; k < 4; ++k) {
        const int32_t i = s32(rdram, list + 4 * k);
        // The list ends at -1 or after four entries, whichever comes first.
        if (i == -1) break;
        const uint32_t c = record_of(i);
        bool hit = false;
        // The branches are a priority order and exactly one test is used per candidate. This one
        // also wants the heading left at record + 0x0C within 226 of the runner's facing; the
        // heading is read only after the distance test has succeeded.
        if (w & 0x08) {
            hit = within(rdram, ctx, point(r, 1), point(c, 1), 90.0f, record) &&
                  abs_difference(rdram, ctx, heading, s32(rdram, record + 0x0C)) <= 0xE2;
        } else if (w & 0x40) {
            // Any one of the entry's three joints is enough. The limit is the sum of both radii,
            // so the two joints count as touching spheres.
            for (uint32_t n = 0; n < 3 && !hit; ++n) {
                const int32_t id = u8(rdram, entry + Entry::kJoint + n);
                hit = within(rdram, ctx, point(r, id), point(c, 1), radius(rdram, c, 1) + radius(rdram, r, id));
            }
        } else if ((zone & 0x20) && (u16(rdram, c + W::kFlagsA) & 0x48)) {
            hit = within(rdram, ctx, point(r, 17), point(c, 1), 45.0f) || within(rdram, ctx, point(r, 19), point(c, 1), 45.0f);
        } else if (w & 0x20) {
            hit = within(rdram, ctx, point(r, 17), point(c, 1), 35.0f) || within(rdram, ctx, point(r, 18), point(c, 1), 35.0f);
        } else {
            // Builds a ball ahead of joint 1 whose front edge lies as far out as joint 9. If
            // joints 1 and 9 are 60 apart and the reach is 20, the centre goes 40 ahead along the
            // facing and the edge is at 60.
            const float reach = float(f64(rdram, kReachFactor) * double(planar_offset(rdram, ctx, point(r, 17), point(r, 9), 0)));
            putf(rdram, record, 0.0f);
            putf(rdram, record + 8, planar_offset(rdram, ctx, point(r, 1), point(r, 9), 0) - reach);
            rotate_point(rdram, ctx, point(r, 1), record, heading, q);
            // Joint 3 counts with its full radius, joint 1 with its radius scaled by the body
            // factor. The reach is added in both.
            hit = within(rdram, ctx, q, point(c, 3), reach + radius(rdram, c, 3)) ||
                  within(rdram, ctx, q, point(c, 1), float(f64(rdram, kBodyFactor) * double(radius(rdram, c, 1))) + reach);
        }
        // The first candidate in list order that is touched wins, not the nearest one.
        if (hit) {
            ctx->r2 = S32(uint32_t(i));
            return;
        }
    }
    ctx->r2 = -1;
}

// ---- contact outcomes ------------------------------------------------------------------

GAME_DECL(80130968);
GAME_DECL(80144414);
GAME_DECL(8013A198);
GAME_DECL(8013A584);
GAME_DECL(8013A690);

namespace {

// The runner R meeting the other wrestler T.
struct RunContact {
    uint8_t* rdram;
    zarnet_context* ctx;
    uint32_t r, t;

    // Read afresh on each use, so bits added during the outcome, such as 0x80, are seen by the
    // later tests.
    uint32_t s() const { return u32(rdram, r + W::kFlags50); }
    void set_s(uint32_t v) const { put32(rdram, r + W::kFlags50, v); }
    void add_s(uint32_t bits) const { set_s(s() | bits); }
    bool row_bit(uint32_t rec) const { return (u32(rdram, param_row(rdram, rec) + Param::kOptions) & 4) != 0; }
    uint16_t zone(uint32_t rec) const { return u16(rdram, rec + W::kFlagsA); }
    int16_t st(uint32_t rec) const { return s16(rdram, rec + W::kState); }
    int16_t sub(uint32_t rec) const { return s16(rdram, rec + W::kSubState); }
    bool flagged(uint32_t rec) const { return (u8(rdram, rec + W::kControl) & 1) != 0; }
    int32_t index(uint32_t rec) const { return s16(rdram, rec + W::kIndex); }
    void pair(uint32_t a, int32_t sa, uint32_t b, int32_t sb) const { pair_set(rdram, ctx, a, sa, b, sb); }
    void force(uint32_t rec, int32_t state) const {
        args(ctx, rec, uint32_t(state));
        GAME_CALL(800F8F88);
    }
    bool counter_input(int32_t which) const {
        args(ctx, t, 0, 0, uint32_t(which));
        GAME_CALL(80144414);
        return U32(ctx->r2) != 0;
    }
    // The 1 is fixed because each path through the connecting routine ends in a pair of states.
    uint32_t connect() const {
        args(ctx, r, t);
        GAME_CALL(8013A198);
        return 1;
    }
    uint32_t connect_late() const {
        // Must be set before connecting: the connecting routine refuses the 0x5C/0x5D pair when it
        // sees this bit.
        add_s(0x200000);
        return connect();
    }
    // Both fields hold the runner's index, not its address.
    void link_to_runner() const {
        put32(rdram, t + W::kOpponent, uint32_t(index(r)));
        put32(rdram, t + W::kHolder, uint32_t(index(r)));
    }
    uint32_t outcome() const;
    uint32_t from_step_8() const;
};

// The cases are tried in order and the first that fits decides. A result of 0 does not mean
// nothing happened: the 0x75/0x76 and 0x43/0x44 pairs are set and still return 0, so step 4
// finishes its frame.
uint32_t RunContact::outcome() const {
    args(ctx, r, t);
    GAME_CALL(8013FCBC);
    if (U32(ctx->r2) & 0x08) add_s(0x80);
    // Done ahead of both refusals below, so it takes effect even if the contact is then turned
    // down.
    if (st(t) == 0x1B) {
        args(ctx, t, uint32_t(-10));
        GAME_CALL(80130968);
    }
    if (zone(t) & 0x200) return 0;
    const uint8_t protection = u8(rdram, t + W::kFlags72);
    // Bit 0x10 lifts the protection of the low two bits: 0x01 refuses the contact, 0x11 lets it
    // through.
    if ((protection & 0x03) && !(protection & 0x10)) return 0;
    args(ctx, t);
    GAME_CALL(801509CC);
    const bool f = row_bit(r);
    const uint8_t t76 = u8(rdram, t + W::kFlags76);
    // The 32-bit read checks two halfwords at once, state 0x97 with 3 in the halfword after it.
    // States 130 to 134 are 0x82 to 0x86.
    if ((t76 & 0x0F) || u32(rdram, t + W::kState) == 0x00970003u || (!(zone(t) & 0x01) && st(t) >= 130 && st(t) <= 134)) {
        if (!(zone(r) & 0x08) || (s() & 0x40) || f) return 0;
        set_s((t76 & 0x02) ? 0x8000000u : 0);
        pair(r, 0x91, t, 0x92);
        return 1;
    }
    if (!f && (s() & 0x08)) {
        if (s() & 0x80) return 0;
        pair(r, 0x64, t, 0x65);
        return 1;
    }
    if (!flagged(t) && !(s() & 0x80)) {
        if (st(t) == 0x74 && (zone(r) & zone(t) & 0x68)) {
            // The allowed phase is 2, or 4 for a row-bit runner with status 0x04. At phase 3 only
            // the latter is countered, with the other wrestler taking the first role. Past the
            // limit the contact is dropped.
            const int32_t limit = ((s() & 0x04) && f) ? 4 : 2;
            if (limit >= s16(rdram, t + W::kPhase)) pair(t, 0x75, r, 0x76);
            return 0;
        }
        if (st(t) != 0x74 && st(t) != 0x55 && counter_input(3)) {
            pair(t, 0x75, r, 0x76);
            return 0;
        }
    }
    if (!flagged(t) && !(s() & 0xC0) && (zone(r) & zone(t) & 0x68)) {
        if (st(t) == 0x53 && sub(t) == 4 && s16(rdram, t + W::kFrame) < 3) return connect_late();
        // The input routine is asked before the state is looked at, so it also runs for a wrestler
        // in state 0x55.
        if (counter_input(4) && st(t) != 0x55) return connect_late();
    }
    // 0x55 is the state the ordinary connection leaves the other wrestler in, so this runner is
    // meeting someone already caught. It can go on towards the three-wrestler move.
    if (st(t) == 0x55) {
        if (s() & 0x200000) return 0;
    } else {
        if ((zone(t) & 0x01) || st(t) == 0x8A) return 0;
        if (st(t) == 0x37) {
            if ((zone(r) & zone(t) & 0x08) && !(s() & 0x40) && (u8(rdram, t + W::kByte6D) & 0x08)) pair(r, 0x43, t, 0x44);
            return 0;
        }
    }
    return from_step_8();
}

uint32_t RunContact::from_step_8() const {
    const bool f = row_bit(r);
    if ((zone(r) & 0x20) && (zone(t) & 0x10) && st(t) != 0x55 && !(s() & 0x40)) return connect();
    const uint32_t pr = param_row(rdram, r), pt = param_row(rdram, t);
    // Both wrestlers are running at each other. The other's frame may be up to two before its
    // window: with first 8 and last 12, frames 6 to 12 count. The subtraction is signed, so a
    // first frame of 0 gives -2 and does not wrap.
    const bool clash = !flagged(r) && !flagged(t) && !f && !row_bit(t) && (u32(rdram, pr + Param::kPermissions) & 0x10) &&
                       (u32(rdram, pt + Param::kPermissions) & 0x10) && !(s() & 0x40) &&
                       !(u8(rdram, r + W::kRecoveryFlags) & 0x08) && !(u8(rdram, t + W::kRecoveryFlags) & 0x08) &&
                       s16(rdram, r + W::kValue) >= 151 && s16(rdram, t + W::kValue) >= 151 && st(t) == 0x53 && sub(t) == 4 &&
                       (zone(r) & zone(t) & 0x48) && !(s() & 0x88) && !(u32(rdram, t + W::kFlags50) & 0x08) &&
                       s16(rdram, t + W::kFrame) >= int32_t(u8(rdram, t + kFirstActive)) - 2 &&
                       s16(rdram, t + W::kFrame) <= int32_t(u8(rdram, t + kLastActive));
    if (clash) {
        // The connecting routine turns this bit into the 0x56/0x57 pair unless a zone case there
        // comes first. The recovery bit keeps this runner from a second clash while it is set.
        add_s(0x80000);
        or8(rdram, r + W::kRecoveryFlags, 0x08);
        return connect();
    }
    if (!flagged(r) && !(s() & 0x40) && !f) {
        args(ctx, r, t);
        GAME_CALL(8013A584);
        if (U32(ctx->r2) == 1) return 1;
    }
    if (f) {
        if (st(t) == 0x55) return 0;
        if ((zone(r) & 0x08) && (zone(t) & 0x10)) {
            force(t, 0x79);
            put32(rdram, t + W::kFlags4C, (s() & 0x04) ? 0x80800u : 0x80400u);
            link_to_runner();
            return 0;
        }
        if (((zone(r) & 0x08) && (zone(t) & 0x40)) || ((zone(r) & 0x40) && (zone(t) & 0x08))) {
            // Written into the shared move entry, as every use of it sees it.
            put8(rdram, u32(rdram, r + W::kEntry) + 0x11, (s() & 0x04) ? 3 : 2);
            put32(rdram, t + W::kFlags4C, 0xC0000u | ((s() & 0x80) ? 0x800000u : 0));
            put32(rdram, t + 0x48, 0);
            link_to_runner();
            force(t, 0x30);
            return 0;
        }
    }
    if (st(t) == 0x55) return 0;
    if (!(s() & 0x40)) return connect();
    // Left is masked with 0x68 and right with 0x78, so a runner in zone 0x10 can match nothing
    // here. Otherwise the two must have the same bits among 0x08, 0x20 and 0x40.
    if ((u8(rdram, t + W::kByte6D) & 0x01) || (zone(t) & 0x10) || ((zone(t) & 0x68) != (zone(r) & 0x78))) return 0;
    return connect();
}

} // namespace

// What the runner a0's contact with a1 becomes; v0 = 1 when it replaces the
// runner's own steps.
GAME_FUNC(ovl_d, 80139AD4, 0x6C4) {
    const RunContact c{rdram, ctx, arg_of(ctx, 0), arg_of(ctx, 1)};
    ctx->r2 = S32(c.outcome());
}

// The pair of states of a run that connects.
GAME_FUNC(ovl_d, 8013A198, 0x3EC) {
    const uint32_t r = arg_of(ctx, 0), t = arg_of(ctx, 1);
    const RunContact c{rdram, ctx, r, t};
    const uint16_t z = c.zone(r);
    const bool f = c.row_bit(r);
    uint32_t s = c.s();
    // The status is edited in a local copy, and this writes it back before the states are set. A
    // path that set the states directly would lose its bits.
    auto pair = [&](int32_t a, int32_t b) {
        c.set_s(s);
        c.pair(r, a, t, b);
    };
    // Replaces the other wrestler's whole status word with the runner's bits, most callers
    // dropping 0x04.
    auto other_status = [&](uint32_t v) { put32(rdram, t + W::kFlags50, v); };
    if (!f) {
        const uint8_t t6d = u8(rdram, t + W::kByte6D);
        if ((z & 0x10) && (t6d & 0x06) && !(u16(rdram, t + W::kFlagsC) & 0x01)) {
            pair(0x88, 0x89);
            other_status(s & ~0x04u);
            return;
        }
        if ((z & 0x10) && !(t6d & 0x06)) {
            if (s & 0x80) {
                pair(0x88, 0x89);
                other_status(s & ~0x04u);
                return;
            }
        } else if ((s & 0x80) && (((z & 0x08) && (c.zone(t) & 0x40)) || ((z & 0x40) && (c.zone(t) & 0x08)))) {
            pair(0x88, 0x89);
            other_status(s & ~0x04u);
            or16(rdram, r + W::kStateFlags, 0x10);
            return;
        }
    }
    if ((z & 0x08) && (c.zone(t) & 0x40)) return pair(0xAF, 0xB0);
    if (z & 0x40) {
        if (c.zone(t) & 0x08) return pair(0xAF, 0xB0);
        // Moves the other wrestler into the runner's zone: 0x0011 becomes 0x0041. The zone 0x10
        // tests below then no longer apply to it.
        if (c.zone(t) & 0x10) put16(rdram, t + W::kFlagsA, uint16_t((c.zone(t) & ~0x78) | 0x40));
    }
    if (z & 0x20) {
        if (c.zone(t) & 0x10) {
            s |= 0x20000;
            pair(0x9E, 0x9F);
            other_status(s);
            return;
        }
        if (c.zone(t) & 0x48) {
            s |= 0x40000;
            pair(0x8F, 0x90);
            other_status(s);
            return;
        }
    }
    if (!f) {
        if (!c.flagged(r) && (s & 0x80000)) return pair(0x56, 0x57);
        if (z & 0x10) s |= 0x400;
        if (c.zone(t) & 0x10) s |= 0x200;
        if (!(s & 0x400) && (u8(rdram, t + W::kByte6D) & 0x06)) {
            s |= 0x100;
            put16(rdram, r + W::kSavedSector, u16(rdram, t + W::kSavedSector));
        }
    }
    // 0x80708 is 0x80000, 0x400, 0x200, 0x100 and 0x08 together. With none of them 0x800 is set,
    // and the ordinary pair copies it to the other wrestler, where the three-wrestler move asks
    // for it.
    if (s & 0x80708) {
        s &= ~0x800u;
    } else {
        s |= 0x800;
        if (s & 0x40) return pair(0xA2, 0xA3);
    }
    if ((s & 0x100) && (s & 0x40)) return pair(0xA4, 0xA5);
    if (f && (s & 0x04) && !(s & 0x200000)) return pair(0x5C, 0x5D);
    pair(0x54, 0x55);
    other_status(s & ~0x04u);
}

// A three-wrestler move with the other wrestler's opponent; v0 = 1 when
// started.
GAME_FUNC(ovl_d, 8013A584, 0x10C) {
    const uint32_t r = arg_of(ctx, 0), t = arg_of(ctx, 1);
    const RunContact c{rdram, ctx, r, t};
    const uint32_t u = record_of(s32(rdram, t + W::kOpponent));
    ctx->r2 = 0;
    // All three must share one zone bit, and the caught wrestler must be in state 0x55 with phase
    // 10 or less.
    if (!(c.zone(u) & c.zone(r) & c.zone(t) & 0x68) || c.row_bit(u) || c.row_bit(r) || c.st(t) != 0x55 ||
        !(u32(rdram, t + W::kFlags50) & 0x800) || s16(rdram, t + W::kPhase) >= 11) {
        return;
    }
    const bool u_mark = (u32(rdram, u + W::kFlags50) & 0x80) != 0, r_mark = (c.s() & 0x80) != 0;
    // Neither marked gives 0x1000, both give 0x2000, and exactly one of them gives 0x4000.
    const uint32_t flags = !u_mark ? (r_mark ? 0x4000u : 0x1000u) : (r_mark ? 0x2000u : 0x4000u);
    args(ctx, u, r, t, flags);
    GAME_CALL(8013A690);
    ctx->r2 = 1;
}

// Links U (a0), the runner R (a1) and T (a2) into the three-wrestler move
// with the flag word a3.
GAME_FUNC(ovl_d, 8013A690, 0x17C) {
    const uint32_t u = arg_of(ctx, 0), r = arg_of(ctx, 1), t = arg_of(ctx, 2), flags = arg_of(ctx, 3);
    const RunContact c{rdram, ctx, r, t};
    const int32_t d = angle_difference(rdram, ctx, s32(rdram, u + W::kFacing), s32(rdram, r + W::kFacing));
    auto add = [&](uint32_t rec, uint32_t bits) { put32(rdram, rec + W::kFlags50, u32(rdram, rec + W::kFlags50) | bits); };
    // The two always receive opposite side bits, and a difference of 0 falls on the same side as a
    // positive one.
    add(u, d >= 0 ? 0x10000 : 0x8000);
    add(r, d >= 0 ? 0x8000 : 0x10000);
    c.force(u, 0x8C);
    c.force(r, 0x8D);
    c.force(t, 0x8E);
    for (uint32_t rec : {u, r, t}) or16(rdram, rec + W::kFlagsA, 0x0001);
    or16(rdram, u + W::kFlagsB, 0x0006);
    or16(rdram, r + W::kFlagsB, 0x0002);
    or16(rdram, t + W::kFlagsB, 0x0002);
    // Takes the runner's 0x04 now, because the runner's word is rebuilt below without it.
    add(u, (u32(rdram, r + W::kFlags50) & 0x04) | flags);
    const uint32_t iu = uint32_t(c.index(u)), ir = uint32_t(c.index(r)), it = uint32_t(c.index(t));
    put32(rdram, u + W::kHeld1, ir);
    put32(rdram, u + W::kHeld2, it);
    put32(rdram, u + W::kOpponent, it);
    put32(rdram, u + W::kRelated, ir);
    put32(rdram, r + W::kOpponent, it);
    put32(rdram, r + W::kRelated, iu);
    // Keeps only the runner's 0x10000, 0x8000 and 0x80, and takes the move bits from U, so it must
    // follow the line that gave U its flags. U with 0x4000 and the runner with 0x8080 give 0xC080.
    put32(rdram, r + W::kFlags50, (u32(rdram, u + W::kFlags50) & 0x7000) | (u32(rdram, r + W::kFlags50) & 0x18080));
    put32(rdram, t + W::kOpponent, iu);
    put32(rdram, t + W::kHolder, iu);
    put32(rdram, t + W::kRelated, ir);
}

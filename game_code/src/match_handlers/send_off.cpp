// Send-off handler of the match overlay: a wrestler holding its partner
// sends it off in one of eight directions, chosen from the pad or from its
// own back. The direction test decides whether the partner is linked into a
// follow-up pair, moved jointly for fifteen frames toward a target point,
// or turned and carried along until the motion ends.
#include <cmath>

#include "handler_access.hpp"

using namespace game_code::match;
using namespace game_code::match::flow;

GAME_DECL(8013EB40);
GAME_DECL(8013EBB4);
GAME_DECL(8013F4A0);
GAME_DECL(8013F830);
GAME_DECL(80142F20);
GAME_DECL(80144340);
GAME_DECL(8012F734);
GAME_DECL(8012E9C0);

namespace {

// A quarter is the direction halved, so directions 4 and 5 are both quarter 2. Direction 5 reads
// its odd heading at 0x80153C48 and its plain heading at 0x80153C84.
constexpr uint32_t kEvenHeadings = 0x80153C20;     // s32 by quarter
constexpr uint32_t kOddHeadings = 0x80153C40;      // s32 by quarter, odd directions
constexpr uint32_t kDirectionHeadings = 0x80153C70; // s32 by direction 0-7
// Kept in memory between frames because the handler object is built anew on each call. Slot 3 is
// at 0x8015DBEC.
constexpr uint32_t kKeptDistance = 0x8015DBE0;     // f32 per slot
// Used for the step vector, the turn per frame and the phase counter, which must agree or the pair
// would stop short of the target or turn too far.
constexpr int32_t kJointSteps = 15;

double limit(const uint8_t* rdram, uint32_t address) { return f64(rdram, address); }

struct SendOff : StateHandler {
    uint32_t p;

    SendOff(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), p(u32(rd, block + Block::kOpponent)) {}

    uint32_t flags(uint32_t record) const { return u32(rdram, record + W::kFlags50); }
    bool own_flag(uint32_t bits) const { return (flags(r) & bits) != 0; }
    uint32_t profile_flags(uint32_t record) const { return u32(rdram, param_row(rdram, record) + Param::kOptions); }
    int32_t heading(uint32_t record) const { return s32(rdram, record + W::kFacing); }
    void set_heading(uint32_t record, int32_t h) const { put32(rdram, record + W::kFacing, uint32_t(h)); }
    int32_t turn() const { return s32(rdram, r + W::kTurn); }
    uint32_t kept_at() const { return kKeptDistance + 4 * u32(rdram, block + Block::kIndex); }
    float kept() const { return f32(rdram, kept_at()); }
    void keep_distance() const { putf(rdram, kept_at(), planar_offset(rdram, ctx, r + W::kPosX, p + W::kPosX, 0)); }
    // The partner's progress word doubles as the channel through which the direction test reports
    // which kind of target it found.
    uint16_t signals() const { return u16(rdram, p + W::kProgress); }
    int32_t direction_heading(int32_t d) const { return s32(rdram, kDirectionHeadings + 4 * uint32_t(d)); }

    // Absolute wrapped difference of two angles.
    int32_t far(int32_t a, int32_t b) const {
        const int32_t d = angle_difference(rdram, ctx, a, b);
        args(ctx, uint32_t(d));
        GAME_CALL(8013F4A0);
        return int32_t(U32(ctx->r2));
    }
    int32_t toward_quarter(uint32_t record, int32_t q) const {
        args(ctx, record, uint32_t(q));
        GAME_CALL(80142F20);
        return int32_t(U32(ctx->r2));
    }
    // `record`'s position: `origin`'s plus (0, distance) turned by `h`.
    void place_from(uint32_t record, uint32_t origin, int32_t h) const {
        Frame frame(ctx, 32);
        const uint32_t offset = frame.at(0x10);
        putf(rdram, offset, 0.0f), putf(rdram, offset + 4, 0.0f), putf(rdram, offset + 8, kept());
        rotate_point(rdram, ctx, origin + W::kPosX, offset, h, record + W::kPosX);
    }
    void carry() const {
        if (own_flag(0x100)) return;
        Frame frame(ctx, 24);
        // The first four arguments go in registers with 16 bytes reserved for them, so the fifth
        // belongs at offset 16 of the frame; the routine below adds a sixth at 20.
        put32(rdram, frame.at(16), 2);
        args(ctx, r, p, 0, game_code::float_to_bits(1.0f));
        GAME_CALL(8013EB40);
    }
    void hold_against(float margin, uint32_t sides, uint32_t mask) const {
        Frame frame(ctx, 24);
        put32(rdram, frame.at(16), sides);
        put32(rdram, frame.at(20), mask);
        args(ctx, r, p, 0, game_code::float_to_bits(margin));
        GAME_CALL(8013EBB4);
    }
    void place_against_partner() const {
        args(ctx, r, p);
        GAME_CALL(8012F734);
    }
    // Of the directions first, first + 2, ..., the one whose heading is
    // nearest to `back` (the first strictly nearer wins).
    template <class HeadingOf>
    int32_t nearest(int32_t first, int32_t back, HeadingOf heading_of) const {
        // 2048 is half a turn, so the first direction stands unless some heading is nearer than
        // that. Starting at 1, the loop visits 1, 3, 5 and 7.
        int32_t best = 2048, pick = first;
        for (int32_t k = first; k < 8; k += 2) {
            const int32_t d = far(heading_of(k), back);
            if (d < best) best = d, pick = k;
        }
        return pick;
    }
    int32_t choose_direction() const {
        const int32_t back = heading(r) + 2048;
        const int32_t even = nearest(0, back, [this](int32_t k) { return direction_heading(k); });
        // Computed on both paths: the turn-away replacement below needs it
        // also when the direction comes from the partner's quarter.
        const int32_t odd = nearest(1, back, [this](int32_t k) { return toward_quarter(r, k / 2); });
        int32_t d;
        if (own_flag(0x100)) {
            // Gives the odd direction in the quarter opposite the partner's saved one: quarters 0,
            // 1, 2 and 3 become directions 5, 7, 1 and 3.
            d = ((2 * s16(rdram, p + W::kSavedSector)) & 6) ^ 5;
        } else {
            args(ctx, u16(rdram, block + Block::kRow0A));
            GAME_CALL(80144340);
            const int32_t pad = int32_t(U32(ctx->r2));
            // The pad result is one higher than the direction, with 0 for no input, so 3 means
            // direction 2. Without input the wrestler's own back decides.
            d = pad != 0 ? pad - 1 : even;
        }
        // A direction within 768 of the way the wrestler faces is replaced by the one nearest its
        // back. Odd stays odd and even stays even.
        if (far(direction_heading(d), heading(r)) < 768) d = (d & 1) ? odd : even;
        return d;
    }
    void send() const {
        and8(rdram, r + W::kResult, uint8_t(~0x4));
        and16(rdram, r + W::kFlagsC, uint16_t(~0x2));
        and16(rdram, p + W::kFlagsC, uint16_t(~0x2));
        uint32_t f = flags(r);
        // Each wrestler lacking option 0x2000 gets its own bit. The partner's bit is taken off
        // again when status bit 0 is set and the partner's meter bit 4 is not.
        if (!(profile_flags(r) & 0x2000)) f |= 0x01000000;
        if (!(profile_flags(p) & 0x2000)) f |= 0x02000000;
        if ((f & 1) && !(u8(rdram, p + W::kMeterFlags) & 4)) f &= ~0x02000000u;
        // Stored before the direction is chosen and tested, because both read these bits back from
        // the record.
        put32(rdram, r + W::kFlags50, f);
        put16(rdram, p + W::kFlags5A, (f & 4) ? 0x62 : 0x22);
        keep_distance();
        // Begun before the turn is worked out, since the turn per frame is divided by the motion's
        // length.
        motion((f & 0x100) ? 7203 : 7193, 2);
        const int32_t d = choose_direction();
        args(ctx, block, uint32_t(d));
        GAME_CALL(8012E9C0);
        if (U32(ctx->r2) == 1) {
            const uint16_t s = signals();
            // The signals fall into three groups: 0x141 links states 13 and 14, 0x282 links 15 and
            // 16, and what remains, 0x4 and 0x8, goes to the joint move in step 4.
            if (s & 0x141) {
                pair_set(rdram, ctx, r, 13, p, 14);
                if (s & 0x40) or16(rdram, r + W::kStateFlags, 0x1);
                else if (s & 0x100) or16(rdram, r + W::kStateFlags, 0x8);
            } else if (s & 0x282) {
                pair_set(rdram, ctx, r, 15, p, 16);
                if (s & 0x80) or16(rdram, r + W::kStateFlags, 0x2);
                else if (s & 0x200) or16(rdram, r + W::kStateFlags, 0x10);
            } else {
                set_sub(4);
            }
            return;
        }
        if (own_flag(0x02000000)) {
            motion(own_flag(0x100) ? 7205 : 7201, 2);
            set_sub(7);
            return;
        }
        // Here the fixed turn is not computed. Partner bit 0x8 replaces 0x2 and tells step 1 to
        // aim again on each frame.
        if ((d & 1) && (u16(rdram, r + W::kFlagsA) & 0x8)) {
            put16(rdram, p + W::kFlags5A, uint16_t((u16(rdram, p + W::kFlags5A) | 0x8) & ~0x2));
        } else {
            // The length byte of a motion that carries no data may be 0.
            const int32_t length = u8(rdram, r + W::kFrameCount);
            const int32_t step = angle_difference(rdram, ctx, direction_heading(d), heading(r) + 2048);
            // Whole-number division: 1024 over 20 frames gives 51 a frame, 1020 in all, leaving 4
            // units unturned.
            put32(rdram, r + W::kTurn, uint32_t(step / (length != 0 ? length : 1)));
        }
        // Step 1 takes this quarter as the one to aim the partner at.
        put16(rdram, p + W::kSavedSector, uint16_t(d / 2));
        next();
    }
    void turn_and_carry() const {
        // With 0x01000000 set neither wrestler is turned; the pair is only carried until the
        // motion ends.
        if (!own_flag(0x01000000)) {
            if (u16(rdram, p + W::kFlags5A) & 0x8) {
                const int32_t toward = toward_quarter(p, s16(rdram, p + W::kSavedSector));
                // Divides what is left of the angle by the frames left, so rounding errors are
                // made up on the way: 600 with 10 frames left is 60. A countdown of 0 counts as 1
                // and closes the whole rest at once.
                const int32_t n = countdown() != 0 ? countdown() : 1;
                put32(rdram, r + W::kTurn, uint32_t(angle_difference(rdram, ctx, toward, heading(p)) / n));
            }
            set_heading(r, heading(r) + turn());
            set_heading(p, heading(p) + turn());
            // Comes after both turns, because the wrestler is set at the kept distance along the
            // partner's new heading.
            place_from(r, p, heading(p));
        }
        if (!running()) {
            if (own_flag(0x100)) place_against_partner();
            // This exit leaves the sub-state as it is and skips the carry for this frame.
            if (u8(rdram, p + W::kResult) & 0x4) {
                motion(7198, 0);
                return;
            }
            motion(own_flag(0x01000000) ? 7199 : 7195, 0);
            set_sub(2);
        }
        carry();
    }
    void after_reversal() const {
        if (running()) {
            carry();
            return;
        }
        args(ctx, r, 4);
        GAME_CALL(800FA2D8);
        move_effect(rdram, ctx, r, r, p);
        // Both are turned by half a turn before being placed against each other again.
        set_heading(r, heading(r) + 2048);
        set_heading(p, heading(p) + 2048);
        place_against_partner();
        if (flags(p) & 0x01000000) {
            motion(7199, 0);
            args(ctx, r, 5);
            GAME_CALL(800FA2D8);
        } else {
            motion(7195, 0);
        }
        set_sub(2);
        carry();
    }
    void joint_move() const {
        // The count starts at 15, so values 14 down to 0 give exactly 15 moves. After that it goes
        // on below zero, and only the hold and the end test still run.
        const int16_t left = int16_t(s16(rdram, r + W::kPhase) - 1);
        put16(rdram, r + W::kPhase, uint16_t(left));
        if (left >= 0) {
            // The order matters: the wrestler moves and turns first, then the partner is faced
            // back at it and placed at the kept distance from its new position.
            move_xz(rdram, ctx, r, r + W::kStepX);
            set_heading(r, heading(r) + turn());
            set_heading(p, heading(r) + 2048);
            place_from(p, r, heading(r));
        }
        // Signal 0x8 comes from the side test alone. Quarters 1 and 3, the x directions, use 0xC00
        // and quarters 0 and 2 use 0x300.
        if (signals() & 0x8) hold_against(2.0f, (s16(rdram, r + W::kSavedSector) & 1) ? 0xC00 : 0x300, 0xFFFFE);
        ended(0x80);
    }
};

// The direction test's target: where the joint move goes, the partner's
// signal, the heading to turn to and the motion (0: none).
struct Target {
    float x, z;
    uint16_t signal = 0;
    int32_t heading = 0;
    int32_t motion = 0;
};

struct DirectionTest {
    uint8_t* rdram;
    const SendOff& h;
    int32_t d, q;
    double x, z, px, pz;

    int32_t even_heading() const { return s32(rdram, kEvenHeadings + 4 * uint32_t(q)); }
    int32_t odd_heading() const { return s32(rdram, kOddHeadings + 4 * uint32_t(q)); }
    // A difference equal to the bound already counts as too far.
    bool far_from(int32_t heading, int32_t bound) const { return h.far(heading, h.heading(h.r)) >= bound; }
    bool setup4() const { return u8(rdram, kSetupByte) == 4; }
    bool rule_400() const { return (u32(rdram, kRuleWord) & 0x400) != 0; }
    double D(uint32_t a) const { return limit(rdram, a); }

    bool edge(Target& t) const {
        if ((d & 1) == 0) {
            // Quarters 0, 1, 2 and 3 stand for +z, +x, -z and -x. The body must be past the bound
            // on that side, and only that coordinate gets a target.
            if (far_from(even_heading(), 1536)) return false;
            switch (q) {
            case 0: if (!(pz > D(0x80157110))) return false; t.z = 190.0f; break;
            case 1: if (!(px > D(0x80157118))) return false; t.x = 190.0f; break;
            case 2: if (!(pz < D(0x80157120))) return false; t.z = -190.0f; break;
            default: if (!(px < D(0x80157128))) return false; t.x = -190.0f; break;
            }
            // Tested before the rule word, so this signal is given even when rule 0x400 turns off
            // the plain edge signal.
            if (setup4() && q == 0 && std::fabs(x) < D(0x80157130)) {
                t.signal = 0x40, t.heading = s32(rdram, kEvenHeadings);
                return true;
            }
            if (rule_400()) return false;
            t.signal = 0x1, t.heading = even_heading();
            return true;
        }
        // Diagonals allow half the angle of the straight directions and need the body past two
        // bounds at once. They do not look at rule 0x400.
        if (far_from(odd_heading(), 768)) return false;
        switch (q) {
        case 0: if (!(px > D(0x801570E0) && pz > D(0x801570E0))) return false; t.x = 190.0f, t.z = 190.0f; break;
        case 1: if (!(px > D(0x801570E8) && pz < D(0x801570F0))) return false; t.x = 190.0f, t.z = -190.0f; break;
        case 2: if (!(px < D(0x801570F8) && pz < D(0x801570F8))) return false; t.x = -190.0f, t.z = -190.0f; break;
        default: if (!(px < D(0x80157100) && pz > D(0x80157108))) return false; t.x = -190.0f, t.z = 190.0f; break;
        }
        t.signal = 0x4, t.heading = odd_heading(), t.motion = 7211;
        return true;
    }
    bool side(Target& t) const {
        if (d & 1) return false;
        if (far_from(even_heading(), 1536)) return false;
        t.heading = even_heading();
        // Quarters 1 and 3 alone have a case here; the others, and an x outside the band, go on to
        // the boxes below.
        if (setup4() && z > D(0x80157138)) {
            if (q == 1 && D(0x80157140) < x && x < D(0x80157148)) {
                t.x = -180.0f, t.signal = 0x2;
                return true;
            }
            if (q == 3 && D(0x80157158) < x && x < D(0x80157150)) {
                t.x = 180.0f, t.signal = 0x2;
                return true;
            }
        }
        // Each box bounds both body coordinates, ends excluded, while the target changes just the
        // coordinate along the quarter's own axis.
        bool hit = false;
        switch (q) {
        case 0: hit = D(0x80157160) < pz && pz < D(0x80157168) && D(0x80157170) < px && px < D(0x80157178); if (hit) t.z = -320.0f; break;
        case 1: hit = D(0x80157180) < px && px < D(0x80157188) && D(0x80157190) < pz && pz < D(0x80157198); if (hit) t.x = -320.0f; break;
        case 2: hit = D(0x801571A8) < pz && pz < D(0x801571A0) && D(0x801571B0) < px && px < D(0x801571B8); if (hit) t.z = 320.0f; break;
        default: hit = D(0x801571C8) < px && px < D(0x801571C0) && D(0x801571D0) < pz && pz < D(0x801571D8); if (hit) t.x = 320.0f; break;
        }
        if (hit) {
            t.signal = 0x2;
            return true;
        }
        // Tried when no box matched. Up to this depth all four quarters have a target 488 out;
        // beyond it only 1 and 3 do, at 100, and quarters 0 and 2 fail.
        if (pz <= D(0x801571E0)) {
            switch (q) {
            case 0: hit = pz > D(0x801571F8) && (px < D(0x80157200) || px > D(0x80157208)); if (hit) t.z = 488.0f; break;
            case 1: hit = px > D(0x80157210); if (hit) t.x = 488.0f; break;
            case 2: hit = pz < D(0x80157218); if (hit) t.z = -488.0f; break;
            default: hit = px < D(0x80157220); if (hit) t.x = -488.0f; break;
            }
        } else if (q == 1) {
            hit = px > D(0x801571E8);
            if (hit) t.x = 100.0f;
        } else if (q == 3) {
            hit = px < D(0x801571F0);
            if (hit) t.x = -100.0f;
        }
        if (!hit) return false;
        t.signal = 0x8, t.motion = 7211;
        return true;
    }
    // Quarter 0 has no case. Quarter 2 gives signal 0x80, which leads to states 15 and 16;
    // quarters 1 and 3 give 0x100, which leads to 13 and 14.
    bool corner(Target& t) const {
        if (z >= D(0x80157228) || far_from(even_heading(), 1536)) return false;
        switch (q) {
        case 2: if (!(z < D(0x80157240))) return false; t.z = 270.0f, t.signal = 0x80; break;
        case 1: if (!(x > D(0x80157230))) return false; t.x = 100.0f, t.signal = 0x100; break;
        case 3: if (!(x < D(0x80157238))) return false; t.x = -100.0f, t.signal = 0x100; break;
        default: return false;
        }
        // The signal is given, then taken back under the rule (the partner
        // sees the bit cleared, not left untouched).
        if (q != 2 && rule_400()) {
            or16(rdram, h.p + W::kProgress, t.signal);
            and16(rdram, h.p + W::kProgress, uint16_t(~0x100));
            return false;
        }
        t.heading = even_heading();
        return true;
    }
};

} // namespace

// The send-off: direction and test, the turn and carry, the reversal's end,
// the joint move and the short carried variant.
GAME_FUNC(ovl_d, 8012DDA0, 0x8F4) {
    const SendOff h(rdram, ctx);
    switch (h.sub()) {
    case 0: h.send(); break;
    case 1: h.turn_and_carry(); break;
    case 2:
        h.carry();
        h.ended(0);
        break;
    case 3: h.after_reversal(); break;
    case 4:
        // Measured once on entry to the joint move, then step 5 begins in the same call and uses
        // that distance on each of its frames.
        h.keep_distance();
        h.set_sub(5);
        [[fallthrough]];
    case 5: h.joint_move(); break;
    case 7:
        h.hold_against(1.0f, 0, 2);
        h.ended(0x49);
        break;
    default: break;
    }
}

// The direction test: a1 = direction 0-7; v0 = 1 with the joint move toward
// the target prepared and the partner signalled.
GAME_FUNC(ovl_d, 8012E9C0, 0x900) {
    const SendOff h(rdram, ctx);
    const int32_t d = int32_t(U32(ctx->r5));
    const uint32_t r = h.r, p = h.p;
    ctx->r2 = 0;
    const uint32_t own = h.flags(r);
    // Without status bit 0x4 no target is looked for, and the sender goes on with the ordinary
    // turn and carry or step 7.
    if (!(own & 0x4)) return;
    if ((h.profile_flags(p) & 0x4) && (own & 0x02000000)) return;
    const DirectionTest test{rdram,
                             h,
                             d,
                             d / 2,
                             f32(rdram, r + W::kPosX),
                             f32(rdram, r + W::kPosZ),
                             f32(rdram, r + W::kBody),
                             f32(rdram, r + W::kBody + 8)};
    Target t{f32(rdram, r + W::kPosX), f32(rdram, r + W::kPosZ)};
    const uint16_t location = u16(rdram, r + W::kFlagsA);
    bool found;
    // The zone picks one test and there is no second try: a wrestler in zone 0x8 that fails the
    // edge test is not given the side test.
    if (location & 0x8) found = test.edge(t);
    else if (location & 0x20) found = test.side(t);
    else if ((location & 0x40) && !(d & 1)) found = test.corner(t);
    else found = false;
    if (!found) {
        // Written again because the angle checks inside the tests return their results through the
        // same register.
        ctx->r2 = 0;
        return;
    }
    // Added to whatever bits are already there, and the sender reads the whole word when it
    // chooses what follows.
    or16(rdram, p + W::kProgress, t.signal);
    {
        Frame frame(ctx, 32);
        const uint32_t target = frame.at(0x10);
        putf(rdram, target, t.x), putf(rdram, target + 4, 0.0f), putf(rdram, target + 8, t.z);
        args(ctx, r + W::kPosX, target, uint32_t(kJointSteps), r + W::kStepX);
        GAME_CALL(8013F830);
    }
    put16(rdram, r + W::kSavedSector, uint16_t(test.q));
    put16(rdram, p + W::kSavedSector, uint16_t(test.q));
    // The division drops the remainder: 1000 over 15 frames is 66 a frame, 990 in all.
    put32(rdram, r + W::kTurn, uint32_t(angle_difference(rdram, ctx, t.heading, h.heading(r)) / kJointSteps));
    put16(rdram, r + W::kPhase, uint16_t(kJointSteps));
    // Only a path that named a motion starts one.
    if (t.motion != 0 && (u16(rdram, p + W::kProgress) & 0xC)) h.motion(t.motion, 2);
    ctx->r2 = 1;
}

// Wrestler state handlers of the match overlay that move a wrestler in step
// with its opponent: motions numbered after the opponent's, the pair moved
// and held together, and a pad direction that picks where the pair goes,
// checked against the arena's edge lines and against third wrestlers there.
#include <cstdlib>

#include "handler_access.hpp"

using namespace game_code::match;

GAME_DECL(80142BE0);
GAME_DECL(8013EBB4);
GAME_DECL(8013E35C);
GAME_DECL(80145840);
GAME_DECL(80146C28);
GAME_DECL(80144304);
GAME_DECL(80142D40);
GAME_DECL(8013F930);
GAME_DECL(8013000C);
GAME_DECL(8013026C);
GAME_DECL(80130488);
GAME_DECL(801305B4);

namespace {

constexpr uint32_t kKeptDistance = 0x8015DBF0; // f32 per wrestler
constexpr uint32_t kSavedInput = 0x8015DC00;   // u16 per wrestler
constexpr uint32_t kMasksA = 0x801538F0;       // u16 direction bits by direction code
constexpr uint32_t kMasksB = 0x801538F8;
constexpr uint32_t kHeadings = 0x80153C10;     // s32 heading by pad direction code
// Edge lines (doubles): for third wrestlers, upper and lower; for the
// wrestler itself, lower x, lower z, upper for both.
constexpr uint32_t kThirdUpper = 0x80157278;
constexpr uint32_t kThirdLower = 0x80157280;
constexpr uint32_t kOwnLowerX = 0x80157288;
constexpr uint32_t kOwnLowerZ = 0x80157290;
constexpr uint32_t kOwnUpper = 0x80157298;

constexpr uint16_t kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100;
constexpr uint16_t kGroup = 0x78;

struct Paired : StateHandler {
    uint32_t p;

    Paired(uint8_t* rd, zarnet_context* c) : StateHandler(rd, c), p(u32(rd, block + Block::kOpponent)) {}

    int32_t index() const { return s32(rdram, block + Block::kIndex); }
    int16_t state_number() const { return s16(rdram, r + W::kState); }
    uint16_t holds(uint32_t record) const { return u16(rdram, record + W::kStateFlags); }
    uint16_t progress(uint32_t record) const { return u16(rdram, record + W::kProgress); }
    int32_t after_opponent() const { return s16(rdram, p + W::kMotion) + 1; }
    int32_t running_motion() const { return s16(rdram, r + W::kMotion); }
    void set_group(uint16_t value) const {
        put16(rdram, r + W::kFlagsA, uint16_t((u16(rdram, r + W::kFlagsA) & ~kGroup) | value));
    }
    void turn(int32_t by) const {
        put32(rdram, r + W::kFacing, uint32_t(angle_sum(rdram, ctx, s32(rdram, r + W::kFacing), by)));
    }
    // Confines the pair's bodies with the side mask of the direction code.
    void confine_pair(float step) const {
        Frame frame(ctx, 24);
        put32(rdram, frame.at(16), (u16(rdram, r + W::kSavedSector) & 1) ? 0xC00u : 0x300u);
        put32(rdram, frame.at(20), 0xFFFFE);
        args(ctx, r, p, 0, game_code::float_to_bits(step));
        GAME_CALL(8013EBB4);
    }
};

uint16_t mask_a(const uint8_t* rdram, int32_t d) { return u16(rdram, kMasksA + 2 * uint32_t(d)); }
uint16_t mask_b(const uint8_t* rdram, int32_t d) { return u16(rdram, kMasksB + 2 * uint32_t(d)); }

uint32_t third_wrestlers(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t p) {
    args(ctx, r, p);
    GAME_CALL(8013026C);
    return U32(ctx->r2);
}
bool third_in_front(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t p) {
    args(ctx, r, p);
    GAME_CALL(801305B4);
    return U32(ctx->r2) == 1;
}

double body_x(const uint8_t* rdram, uint32_t r) { return double(f32(rdram, r + W::kBody)); }
double body_z(const uint8_t* rdram, uint32_t r) { return double(f32(rdram, r + W::kBody + 8)); }

} // namespace

// Moves the pair along the wrestler's glide, the opponent kept facing it at
// the distance they had when the state began.
GAME_FUNC(ovl_d, 8012F7C4, 0x1BC) {
    const Paired h(rdram, ctx);
    const uint32_t kept = kKeptDistance + 4 * uint32_t(h.index());
    switch (h.sub()) {
    case 0: {
        putf(rdram, kept, planar_offset(rdram, ctx, h.r + W::kPosX, h.p + W::kPosX, 0));
        const uint16_t holds = h.holds(h.r);
        int32_t motion;
        if (h.state_number() == 13) motion = (holds & 1) ? 0x2025 : (holds & 8) ? 0x2021 : 0x1C27;
        else motion = (holds & 2) ? 0x2027 : (holds & 0x10) ? 0x2023 : 0x1C29;
        h.motion(motion, 2);
        h.next();
        [[fallthrough]];
    }
    case 1: {
        const int16_t left = int16_t(s16(rdram, h.r + W::kPhase) - 1);
        put16(rdram, h.r + W::kPhase, uint16_t(left));
        if (left >= 0) {
            move_xz(rdram, ctx, h.r, h.r + W::kStepX);
            h.turn(s32(rdram, h.r + W::kTurn));
            const int32_t facing = s32(rdram, h.r + W::kFacing);
            put32(rdram, h.p + W::kFacing, uint32_t(angle_sum(rdram, ctx, facing, 2048)));
            Frame frame(ctx, 40);
            const uint32_t offset = frame.at(0x18);
            putf(rdram, offset, 0.0f);
            putf(rdram, offset + 8, f32(rdram, kept));
            rotate_point(rdram, ctx, h.r + W::kPosX, offset, facing, h.p + W::kPosX);
        }
        h.confine_pair(4.0f);
        h.ended(0);
        break;
    }
    default: break;
    }
}

// Runs the motion after the opponent's, in the side group its holds give.
GAME_FUNC(ovl_d, 8012F980, 0x1C4) {
    const Paired h(rdram, ctx);
    const bool state14 = h.state_number() == 14;
    switch (h.sub()) {
    case 0:
        if (state14) {
            if (h.holds(h.p) & 1) h.set_group(0x40);
            else or16(rdram, h.r + W::kStateFlags, 0x4);
        } else {
            h.set_group((h.holds(h.p) & 0x10) ? 0x40 : 0x08);
        }
        h.motion(h.after_opponent(), 2);
        h.next();
        break;
    case 1: {
        or16(rdram, h.r + W::kFlagsA, 0x100);
        const bool lifted = (h.holds(h.r) & 4) != 0;
        if (lifted && s16(rdram, h.r + W::kFrame) >= 35) h.set_group(0x20);
        h.confine_pair(lifted ? 8.0f : 4.0f);
        h.ended(state14 ? 0xA53 : 0xA54);
        break;
    }
    default: break;
    }
}

// A sequence the opponent leads: each motion follows the opponent's, the
// turn side and the outcome come from the opponent's handler bits.
GAME_FUNC(ovl_d, 8012FE74, 0x198) {
    const Paired h(rdram, ctx);
    switch (h.sub()) {
    case 0:
        h.motion(h.after_opponent(), 3);
        h.next();
        break;
    case 1:
        if (h.running()) break;
        h.turn((h.progress(h.p) & 1) ? -1024 : 1024);
        h.motion(h.after_opponent(), 1);
        h.next();
        break;
    case 2:
        if (h.progress(h.p) & 2) {
            h.motion(h.after_opponent(), 3);
            h.set_sub(3);
        } else if (h.progress(h.p) & 4) {
            h.motion(h.after_opponent(), 3);
            h.set_sub(4);
        } else if (third_in_front(rdram, ctx, h.r, h.p)) {
            or16(rdram, h.p + W::kProgress, 0x4);
        }
        break;
    case 3: {
        const bool state18 = h.state_number() == 18;
        if (state18) {
            or16(rdram, h.r + W::kFlagsA, 0x0001);
            or16(rdram, h.r + W::kFlagsC, 0x0020);
        }
        h.ended(state18 ? 0xA56 : 0xA57);
        break;
    }
    case 4: h.ended(0); break;
    default: break;
    }
}

// Moves the pair the way the pad points, unless an edge line or a third
// wrestler stands there.
GAME_FUNC(ovl_d, 8012FB44, 0x330) {
    const Paired h(rdram, ctx);
    const uint32_t saved = kSavedInput + 2 * uint32_t(h.index());
    switch (h.sub()) {
    case 0: {
        const bool state17 = h.state_number() == 17;
        put16(rdram, h.r + W::kSavedSector, u16(rdram, (state17 ? h.p : h.r) + W::kSector));
        put16(rdram, saved, u16(rdram, h.block + Block::kRow0A));
        args(ctx, h.r, h.p, saved);
        GAME_CALL(8013000C);
        if (U32(ctx->r2) == 1) or16(rdram, h.r + W::kProgress, 0x1);
        const int32_t base = state17 ? 0x1C32 : 0x1C42;
        h.motion(base + ((h.progress(h.r) & 1) ? 8 : 0), 2);
        args(ctx, h.r, h.p, u16(rdram, saved));
        GAME_CALL(80145840);
        h.next();
        break;
    }
    case 1: {
        args(ctx, h.r, h.p);
        GAME_CALL(80146C28);
        if (h.running()) break;
        h.turn((h.progress(h.r) & 1) ? 1024 : -1024);
        h.motion(h.running_motion() + 2, 1);
        args(ctx, u16(rdram, saved));
        GAME_CALL(80144304);
        // No direction (-1) reads the word before the table, as the game does.
        const int32_t d = int32_t(U32(ctx->r2));
        args(ctx, h.r, 0, 5);
        GAME_CALL(80142D40);
        const float speed = ctx->f0.fl;
        polar(rdram, ctx, s32(rdram, kHeadings + uint32_t(4 * d)), speed, h.r + W::kStepX);
        h.next();
        break;
    }
    case 2: {
        move_xz(rdram, ctx, h.r, h.r + W::kStepX);
        move_xz(rdram, ctx, h.p, h.r + W::kStepX);
        args(ctx, h.r, h.p, u16(rdram, saved));
        GAME_CALL(80130488);
        const int32_t edge = int32_t(U32(ctx->r2));
        if (edge == 1) or16(rdram, h.r + W::kProgress, 0x2);
        else if (edge == 2) or16(rdram, h.r + W::kProgress, 0x4);
        if (third_in_front(rdram, ctx, h.r, h.p)) or16(rdram, h.r + W::kProgress, 0x4);
        if (h.progress(h.r) & 2) {
            const bool free = (u8(rdram, h.p + W::kResult) & 4) == 0 &&
                              (u32(rdram, param_row(rdram, h.p) + Param::kOptions) & 0x2004) != 4;
            if (free) {
                h.motion(h.running_motion() + 2, 3);
                h.set_sub(3);
                break;
            }
            put16(rdram, h.r + W::kProgress, uint16_t((h.progress(h.r) & ~0x6) | 0x4));
        }
        if (h.progress(h.r) & 4) {
            h.motion(h.running_motion() + 4, 3);
            h.set_sub(4);
        }
        break;
    }
    case 3: h.ended(0x80); break;
    case 4: h.ended(0x200); break;
    default: break;
    }
}

// Keeps only the pad directions along the direction code's two axes, falls
// back to one away from a third wrestler or toward the arena's centre, then
// settles on one of the two masks; v0 = 1 when it is not the preferred one.
GAME_FUNC(ovl_d, 8013000C, 0x260) {
    const uint32_t r = arg_of(ctx, 0), p = arg_of(ctx, 1), at = arg_of(ctx, 2);
    const int32_t d = s16(rdram, r + W::kSavedSector);
    const uint16_t a = mask_a(rdram, d), b = mask_b(rdram, d), both = uint16_t(a | b);
    uint16_t input = uint16_t(u16(rdram, at) & both);
    if ((input & 0x0F00) == 0) {
        const uint32_t found = third_wrestlers(rdram, ctx, r, p);
        if (found != 0 && found != both) {
            input = (found & a) ? b : a;
        } else {
            const float x = f32(rdram, r + W::kPosX), z = f32(rdram, r + W::kPosZ);
            switch (d) {
            case 0: input = x < 0.0f ? kLeft : kRight; break;
            case 1: input = z > 0.0f ? kUp : kDown; break;
            case 2: input = x > 0.0f ? kRight : kLeft; break;
            case 3: input = z < 0.0f ? kDown : kUp; break;
            default: break;
            }
        }
    }
    const bool state17 = s16(rdram, r + W::kState) == 17;
    const uint16_t preferred = state17 ? a : b, other = state17 ? b : a;
    const bool keeps = (input & preferred) != 0;
    put16(rdram, at, keeps ? preferred : other);
    ctx->r2 = keeps ? 0 : 1;
}

// Direction bits toward every third wrestler in use, at a side group, that
// stands beyond the edge line on the wrestler's side.
GAME_FUNC(ovl_d, 8013026C, 0x21C) {
    const uint32_t r = arg_of(ctx, 0), p = arg_of(ctx, 1);
    const int32_t d = s16(rdram, r + W::kSavedSector);
    const double x = body_x(rdram, r), z = body_z(rdram, r);
    const double upper = f64(rdram, kThirdUpper), lower = f64(rdram, kThirdLower);
    uint32_t bits = 0;
    for (int32_t k = 0; k < kWrestlers; ++k) {
        const uint32_t o = record_of(k);
        if (k == s16(rdram, r + W::kIndex) || k == s16(rdram, p + W::kIndex)) continue;
        if (s16(rdram, o + W::kSlot) == -1 || (u16(rdram, o + W::kFlagsA) & 0x18) == 0) continue;
        const double kx = body_x(rdram, o), kz = body_z(rdram, o);
        switch (d) {
        case 0: if (kz > upper) bits |= kx < x ? kLeft : kRight; break;
        case 1: if (kx > upper) bits |= z < kz ? kUp : kDown; break;
        case 2: if (kz < lower) bits |= kx > x ? kRight : kLeft; break;
        case 3: if (kx < lower) bits |= kz < z ? kDown : kUp; break;
        default: break;
        }
    }
    ctx->r2 = S32(bits);
}

// 1 when the input a2 points past the edge line of the wrestler's side, 2
// when a third wrestler stands that way as well; 0 otherwise.
GAME_FUNC(ovl_d, 80130488, 0x12C) {
    const uint32_t r = arg_of(ctx, 0), p = arg_of(ctx, 1), input = arg_of(ctx, 2);
    const int32_t d = s16(rdram, r + W::kSavedSector);
    const double x = body_x(rdram, r), z = body_z(rdram, r);
    const double upper = f64(rdram, kOwnUpper);
    bool past = false;
    if (d == 0 || d == 2) {
        past = ((input & kLeft) && x < f64(rdram, kOwnLowerX)) || ((input & kRight) && x > upper);
    } else if (d == 1 || d == 3) {
        past = ((input & kDown) && z < f64(rdram, kOwnLowerZ)) || ((input & kUp) && z > upper);
    }
    if (!past) {
        ctx->r2 = 0;
        return;
    }
    ctx->r2 = (third_wrestlers(rdram, ctx, r, p) & input) != 0 ? 2 : 1;
}

// 1 when a wrestler other than a1 touches the wrestler within a quarter
// turn of its heading.
GAME_FUNC(ovl_d, 801305B4, 0x9C) {
    const uint32_t r = arg_of(ctx, 0), left_out = arg_of(ctx, 1);
    args(ctx, r, 0, uint32_t(int32_t(s16(rdram, left_out + W::kIndex))));
    GAME_CALL(8013E35C);
    const int32_t found = int32_t(U32(ctx->r2));
    if (found == -1) {
        ctx->r2 = 0;
        return;
    }
    const int32_t heading = heading_between(rdram, ctx, r + W::kBody, record_of(found) + W::kBody);
    ctx->r2 = std::abs(difference(heading, s32(rdram, r + W::kFacing))) < 1024 ? 1 : 0;
}

// The ribbon effect's launch (hack_match) of up to ten ribbons at a
// participant, one function per branch target. Each ribbon flies from far
// out in front of the participant, seen from the arena's centre, in an arc
// over it to a spot behind it; its random draws come from the work block's
// generator in a fixed order, so a scripted seed gives one set of ribbons.
// Registers keep the roles listed in game_code/ribbon.hpp; the launch's
// 72-byte frame stays open until func_801BC280 closes it.
#include <algorithm>

#include "game_code/game_functions.h"
#include "game_code/ribbon.hpp"
#include "guest.hpp"
#include "ribbon_access.hpp"

using namespace game_code::guest;
using namespace game_code::ribbon;

GAME_DECL(801BBB48);
GAME_DECL(801BC2AC);
GAME_DECL(801BC2E0);
GAME_DECL(801BC3D0);

GAME_DECL(801BBDC4);
GAME_DECL(801BBDE8);
GAME_DECL(801BBE0C);
GAME_DECL(801BBE48);
GAME_DECL(801BBE58);
GAME_DECL(801BBE7C);
GAME_DECL(801BBE80);
GAME_DECL(801BBEA0);
GAME_DECL(801BBEF0);
GAME_DECL(801BBEF4);
GAME_DECL(801BBF78);
GAME_DECL(801BC034);
GAME_DECL(801BC038);
GAME_DECL(801BC044);
GAME_DECL(801BC048);
GAME_DECL(801BC05C);
GAME_DECL(801BC060);
GAME_DECL(801BC06C);
GAME_DECL(801BC078);
GAME_DECL(801BC0A4);
GAME_DECL(801BC0A8);
GAME_DECL(801BC0CC);
GAME_DECL(801BC0D0);
GAME_DECL(801BC0DC);
GAME_DECL(801BC0E0);
GAME_DECL(801BC0EC);
GAME_DECL(801BC0F4);
GAME_DECL(801BC0F8);
GAME_DECL(801BC104);
GAME_DECL(801BC118);
GAME_DECL(801BC124);
GAME_DECL(801BC180);
GAME_DECL(801BC198);
GAME_DECL(801BC19C);
GAME_DECL(801BC1B0);
GAME_DECL(801BC1D0);
GAME_DECL(801BC264);
GAME_DECL(801BC280);

namespace {

constexpr int32_t kMaxRibbons = 40, kMaxSeparate = 20, kPerLaunch = 10, kMaxNodes = 553;
constexpr int32_t kInnerSquare = 225, kOuterSquare = 330;

// Participant record: position floats.
constexpr uint32_t kPosX = 0x254, kPosY = 0x258, kPosZ = 0x25C;
// The main segment's matrix elements that give a direction when the
// participant stands at the centre.
constexpr uint32_t kFallbackX = 0x80056F80, kFallbackZ = 0x80056FA0;

constexpr FrameLayout kFrame{launch_frame::kSize, launch_frame::kS0, launch_frame::kSaved, launch_frame::kS8,
                             launch_frame::kRa};

// While a ribbon is made, three of its record's later fields hold the draws
// the rest of the ribbon is built from.
constexpr uint32_t kAhead = rec::kNear, kLine = rec::kColourB, kOffset = rec::kFar;

uint32_t ribbon(const zarnet_context* ctx) { return U32(ctx->r30); }
int32_t field(const uint8_t* rdram, const zarnet_context* ctx, uint32_t at) { return s32(rdram, ribbon(ctx) + at); }
void set(uint8_t* rdram, const zarnet_context* ctx, uint32_t at, int32_t v) { put32(rdram, ribbon(ctx) + at, uint32_t(v)); }

int32_t random_below(uint8_t* rdram, zarnet_context* ctx, int32_t n) {
    ctx->r4 = S32(n);
    GAME_CALL(801BC2AC);
    return sr(ctx->r2);
}
int32_t fixed(uint8_t* rdram, zarnet_context* ctx, uint32_t bits, uint32_t fraction) {
    ctx->r4 = S32(bits);
    ctx->r5 = S32(fraction);
    GAME_CALL(801BC2E0);
    return sr(ctx->r2);
}
int32_t isqrt(uint8_t* rdram, zarnet_context* ctx, int32_t x, int32_t z) {
    ctx->r4 = S32(mul(x, x) + mul(z, z));
    GAME_CALL(801BC3D0);
    return sr(ctx->r2);
}
void register_object(uint8_t* rdram, zarnet_context* ctx, uint32_t object) {
    ctx->r4 = S32(object);
    GAME_CALL(801BBB48);
}

} // namespace

// Launches up to ten ribbons at the participant record a0: at most 40 in
// all, 20 while every ribbon is an engine object of its own, none once the
// node table holds 553 entries. From the third launch on the ribbons are
// drawn as one combined object and every second ribbon is dropped. s0/s1/s2
// = the participant's x/y/z (x mirrored), s6 = the buffer.
GAME_FUNC(hack_match, 801BBCFC, 0xC8) {
    const uint32_t record = U32(ctx->r4);
    open_frame(rdram, ctx, kFrame);
    // The engine objects live in the claimed buffer: without one there is
    // nothing to launch into (the frame step launches only with a buffer).
    ctx->r22 = S32(u32(rdram, o(ctx) + kBuffer));
    if (U32(ctx->r22) == 0) GAME_TAIL_CALL(801BC280);
    ctx->r16 = S32(0u - uint32_t(fixed(rdram, ctx, u32(rdram, record + kPosX), 0)));
    ctx->r17 = S32(fixed(rdram, ctx, u32(rdram, record + kPosY), 0));
    ctx->r18 = S32(fixed(rdram, ctx, u32(rdram, record + kPosZ), 0));
    put32(rdram, o(ctx) + kTargetX, U32(ctx->r16));
    put32(rdram, o(ctx) + kTargetZ, U32(ctx->r18));
    GAME_TAIL_CALL(801BBDC4);
}

// The direction s3/s4: towards the participant, or the fallback near the
// centre.
GAME_FUNC(hack_match, 801BBDC4, 0x24) {
    ctx->r19 = ctx->r16;
    ctx->r20 = ctx->r18;
    if (magnitude(sr(ctx->r16)) + magnitude(sr(ctx->r18)) < 40) GAME_TAIL_CALL(801BBDE8);
    GAME_TAIL_CALL(801BBE0C);
}

GAME_FUNC(hack_match, 801BBDE8, 0x24) {
    ctx->r19 = S32(fixed(rdram, ctx, u32(rdram, kFallbackX), 10));
    ctx->r20 = S32(fixed(rdram, ctx, u32(rdram, kFallbackZ), 10));
    GAME_TAIL_CALL(801BBE0C);
}

// v0 = the direction's length; none, no launch.
GAME_FUNC(hack_match, 801BBE0C, 0x3C) {
    ctx->r2 = S32(isqrt(rdram, ctx, sr(ctx->r19), sr(ctx->r20)));
    if (U32(ctx->r2) == 0) GAME_TAIL_CALL(801BC280);
    GAME_TAIL_CALL(801BBE48);
}

// The direction to 14 fraction bits.
GAME_FUNC(hack_match, 801BBE48, 0x10) {
    const int32_t length = sr(ctx->r2);
    ctx->r19 = S32(shl(sr(ctx->r19), 14) / length);
    ctx->r20 = S32(shl(sr(ctx->r20), 14) / length);
    GAME_TAIL_CALL(801BBE58);
}

// Counts the launch; from the third on, combined drawing. s5 = 0 ribbons
// made so far.
GAME_FUNC(hack_match, 801BBE58, 0x24) {
    const int32_t launches = s32(rdram, o(ctx) + kLaunches);
    put32(rdram, o(ctx) + kLaunches, uint32_t(launches + 1));
    ctx->r21 = 0;
    if (launches < 2) GAME_TAIL_CALL(801BBF78);
    GAME_TAIL_CALL(801BBE7C);
}

GAME_FUNC(hack_match, 801BBE7C, 0x4) {
    if (u32(rdram, o(ctx) + kCombined) != 0) GAME_TAIL_CALL(801BBEF0);
    GAME_TAIL_CALL(801BBE80);
}

// The switch: the separate objects retired from object t0 on.
GAME_FUNC(hack_match, 801BBE80, 0x20) {
    put32(rdram, o(ctx) + kCombined, 1);
    ctx->r8 = 0;
    GAME_TAIL_CALL(801BBEA0);
}

// Objects t0 .. 4 × count - 1 retired, then the combined object registered.
GAME_FUNC(hack_match, 801BBEA0, 0x50) {
    const int32_t objects = 4 * s32(rdram, o(ctx) + kCount);
    for (int32_t j = sr(ctx->r8); j < objects; ++j) put32(rdram, U32(ctx->r22) + kObjectSize * uint32_t(j), 2);
    register_object(rdram, ctx, U32(ctx->r22) + kCombinedObject);
    GAME_TAIL_CALL(801BBEF0);
}

GAME_FUNC(hack_match, 801BBEF0, 0x4) {
    ctx->r8 = 1;
    GAME_TAIL_CALL(801BBEF4);
}

// Every second ribbon from t0 on is dropped.
GAME_FUNC(hack_match, 801BBEF4, 0x84) {
    const int32_t count = std::min(s32(rdram, o(ctx) + kCount), kMaxRibbons);
    for (int32_t i = sr(ctx->r8); i < count; i += 2) put8(rdram, o(ctx) + kHidden + uint32_t(i), 1);
    GAME_TAIL_CALL(801BBF78);
}

// Ribbon s5 of this launch, while the limits allow, in record s8: the
// distance ahead, the line and the width drawn. v0 = the width, to the
// right of the line for an even ribbon.
GAME_FUNC(hack_match, 801BBF78, 0xBC) {
    const int32_t count = s32(rdram, o(ctx) + kCount);
    const bool combined = u32(rdram, o(ctx) + kCombined) != 0;
    if (sr(ctx->r21) >= kPerLaunch || count >= kMaxRibbons || (!combined && count >= kMaxSeparate) ||
        u16(rdram, kNodeCount) >= kMaxNodes)
        GAME_TAIL_CALL(801BC280);
    ctx->r30 = S32(o(ctx) + kRibbons + kRibbonSize * uint32_t(count));
    set(rdram, ctx, kAhead, 650 + random_below(rdram, ctx, 350));
    set(rdram, ctx, kLine, random_below(rdram, ctx, 800) - 400);
    ctx->r2 = S32(15 + random_below(rdram, ctx, 46));
    if (U32(ctx->r21) & 1) GAME_TAIL_CALL(801BC034);
    GAME_TAIL_CALL(801BC038);
}

GAME_FUNC(hack_match, 801BC034, 0x4) {
    ctx->r2 = S32(0u - U32(ctx->r2));
    GAME_TAIL_CALL(801BC038);
}

// The offset v0 kept; v1 = the start's distance across the direction.
GAME_FUNC(hack_match, 801BC038, 0xC) {
    set(rdram, ctx, kOffset, sr(ctx->r2));
    ctx->r3 = S32(field(rdram, ctx, kLine) + sr(ctx->r2));
    GAME_TAIL_CALL(801BC044);
}

// The start: ahead along the direction, v1 across it.
GAME_FUNC(hack_match, 801BC044, 0x4) {
    const int32_t ahead = field(rdram, ctx, kAhead), across = sr(ctx->r3);
    set(rdram, ctx, rec::kStart, sr(ctx->r16) + (mul(ahead, sr(ctx->r19)) >> 14) - (mul(across, sr(ctx->r20)) >> 14));
    GAME_TAIL_CALL(801BC048);
}

GAME_FUNC(hack_match, 801BC048, 0x14) {
    const int32_t ahead = field(rdram, ctx, kAhead), across = sr(ctx->r3);
    set(rdram, ctx, rec::kStart + 8, sr(ctx->r18) + (mul(ahead, sr(ctx->r20)) >> 14) + (mul(across, sr(ctx->r19)) >> 14));
    GAME_TAIL_CALL(801BC05C);
}

GAME_FUNC(hack_match, 801BC05C, 0x4) {
    set(rdram, ctx, rec::kStart + 4, 150 + random_below(rdram, ctx, 300));
    GAME_TAIL_CALL(801BC060);
}

// t3 = how far behind the participant it lands.
GAME_FUNC(hack_match, 801BC060, 0xC) {
    ctx->r11 = S32(120 + random_below(rdram, ctx, 100));
    GAME_TAIL_CALL(801BC06C);
}

// t4 = the landing's distance across the direction, on the line through
// the participant continued.
GAME_FUNC(hack_match, 801BC06C, 0xC) {
    ctx->r12 = S32(field(rdram, ctx, kOffset) - mul(sr(ctx->r11), field(rdram, ctx, kLine)) / field(rdram, ctx, kAhead));
    GAME_TAIL_CALL(801BC078);
}

GAME_FUNC(hack_match, 801BC078, 0x2C) {
    const int32_t behind = sr(ctx->r11), side = sr(ctx->r12), dx = sr(ctx->r19), dz = sr(ctx->r20);
    set(rdram, ctx, rec::kEnd, sr(ctx->r16) - (mul(dx, behind) >> 14) - (mul(side, dz) >> 14));
    set(rdram, ctx, rec::kEnd + 4, sr(ctx->r17) + 1);
    set(rdram, ctx, rec::kEnd + 8, sr(ctx->r18) - (mul(dz, behind) >> 14) + (mul(side, dx) >> 14));
    GAME_TAIL_CALL(801BC0A4);
}

// t5 = the phase at which the path passes the participant.
GAME_FUNC(hack_match, 801BC0A4, 0x4) {
    const int32_t ahead = field(rdram, ctx, kAhead);
    ctx->r13 = S32(shl(ahead, 8) / (sr(ctx->r11) + ahead));
    GAME_TAIL_CALL(801BC0A8);
}

// The arc clears the participant by 240 units there: t6 = the arc's shape
// at that phase, v1 = the clearance wanted.
GAME_FUNC(hack_match, 801BC0A8, 0x24) {
    const int32_t pass = sr(ctx->r13), sy = field(rdram, ctx, rec::kStart + 4);
    ctx->r14 = S32(mul(pass, 256 - pass) >> 6);
    const int32_t y_pass = sy + (mul(field(rdram, ctx, rec::kEndY) - sy, pass) >> 8);
    ctx->r3 = S32(sr(ctx->r17) - y_pass + 240);
    if (sr(ctx->r3) <= 0) GAME_TAIL_CALL(801BC0CC);
    GAME_TAIL_CALL(801BC0D0);
}

GAME_FUNC(hack_match, 801BC0CC, 0x4) {
    ctx->r2 = 5120;
    GAME_TAIL_CALL(801BC0DC);
}

GAME_FUNC(hack_match, 801BC0D0, 0xC) {
    ctx->r2 = S32(shl(sr(ctx->r3), 8));
    GAME_TAIL_CALL(801BC0DC);
}

// v0 = the arc height, per the shape t6 when it is not 0, at most 700.
GAME_FUNC(hack_match, 801BC0DC, 0x4) {
    if (U32(ctx->r14) == 0) GAME_TAIL_CALL(801BC0EC);
    GAME_TAIL_CALL(801BC0E0);
}

GAME_FUNC(hack_match, 801BC0E0, 0xC) {
    ctx->r2 = S32(sr(ctx->r2) / sr(ctx->r14));
    GAME_TAIL_CALL(801BC0EC);
}

GAME_FUNC(hack_match, 801BC0EC, 0x8) {
    if (sr(ctx->r2) > 700) GAME_TAIL_CALL(801BC0F4);
    GAME_TAIL_CALL(801BC0F8);
}

GAME_FUNC(hack_match, 801BC0F4, 0x4) {
    ctx->r2 = 700;
    GAME_TAIL_CALL(801BC0F8);
}

// The arc kept; t7 = the square whose crossing phase is sought first.
GAME_FUNC(hack_match, 801BC0F8, 0xC) {
    set(rdram, ctx, rec::kArc, sr(ctx->r2));
    ctx->r15 = kInnerSquare;
    GAME_TAIL_CALL(801BC104);
}

// Bisection of the phase where the path enters the square of half-side
// t7: t8/t9 = the phase range, t6 = halvings left.
GAME_FUNC(hack_match, 801BC104, 0x14) {
    ctx->r24 = 0;
    ctx->r25 = 256;
    ctx->r14 = 8;
    GAME_TAIL_CALL(801BC118);
}

GAME_FUNC(hack_match, 801BC118, 0xC) {
    if (U32(ctx->r14) == 0) GAME_TAIL_CALL(801BC180);
    GAME_TAIL_CALL(801BC124);
}

// Outside the square at the middle phase moves the low end up, inside the
// high end down.
GAME_FUNC(hack_match, 801BC124, 0x5C) {
    const int32_t t = (sr(ctx->r24) + sr(ctx->r25)) >> 1;
    const int32_t sx = field(rdram, ctx, rec::kStart), sz = field(rdram, ctx, rec::kStart + 8);
    const int32_t x = sx + (mul(field(rdram, ctx, rec::kEnd) - sx, t) >> 8);
    const int32_t z = sz + (mul(field(rdram, ctx, rec::kEnd + 8) - sz, t) >> 8);
    if (std::max(magnitude(x), magnitude(z)) > sr(ctx->r15)) ctx->r24 = S32(t);
    else ctx->r25 = S32(t);
    ctx->r14 = S32(U32(ctx->r14) - 1);
    GAME_TAIL_CALL(801BC118);
}

// The high end is the crossing phase: the inner square's, then the outer
// one's.
GAME_FUNC(hack_match, 801BC180, 0x18) {
    if (sr(ctx->r15) == kInnerSquare) {
        set(rdram, ctx, rec::kNear, sr(ctx->r25));
        ctx->r15 = kOuterSquare;
        GAME_TAIL_CALL(801BC104);
    }
    set(rdram, ctx, rec::kFar, sr(ctx->r25));
    GAME_TAIL_CALL(801BC198);
}

GAME_FUNC(hack_match, 801BC198, 0x4) {
    set(rdram, ctx, rec::kArc, field(rdram, ctx, rec::kArc) + random_below(rdram, ctx, 80));
    GAME_TAIL_CALL(801BC19C);
}

GAME_FUNC(hack_match, 801BC19C, 0x14) {
    set(rdram, ctx, rec::kFlight, 36 + random_below(rdram, ctx, 24));
    GAME_TAIL_CALL(801BC1B0);
}

GAME_FUNC(hack_match, 801BC1B0, 0x20) {
    set(rdram, ctx, rec::kDelay, random_below(rdram, ctx, 40));
    set(rdram, ctx, rec::kCounter, 0);
    GAME_TAIL_CALL(801BC1D0);
}

// Half a width of 5 across the flight, and the colours: one from the
// table, the second three quarters of it, opaque.
GAME_FUNC(hack_match, 801BC1D0, 0x94) {
    const int32_t fx = field(rdram, ctx, rec::kEnd) - field(rdram, ctx, rec::kStart);
    const int32_t fz = field(rdram, ctx, rec::kEnd + 8) - field(rdram, ctx, rec::kStart + 8);
    const int32_t length = std::max(isqrt(rdram, ctx, fx, fz), 1);
    set(rdram, ctx, rec::kWidthX, -(mul(5, fz) / length));
    set(rdram, ctx, rec::kWidthZ, mul(5, fx) / length);
    const uint32_t c = u32(rdram, o(ctx) + kColours + 4 * uint32_t(random_below(rdram, ctx, 8)));
    set(rdram, ctx, rec::kColourA, int32_t(c));
    set(rdram, ctx, rec::kColourB, int32_t(((c >> 1) & 0x7F7F7F00) + ((c >> 2) & 0x3F3F3F00) + 255));
    GAME_TAIL_CALL(801BC264);
}

// Separately drawn ribbons get their four engine objects; the next ribbon.
GAME_FUNC(hack_match, 801BC264, 0x1C) {
    const uint32_t count = u32(rdram, o(ctx) + kCount);
    if (u32(rdram, o(ctx) + kCombined) == 0) {
        const uint32_t objects = U32(ctx->r22) + 4 * kObjectSize * count;
        for (uint32_t j = 0; j < 4; ++j) register_object(rdram, ctx, objects + kObjectSize * j);
    }
    put32(rdram, o(ctx) + kCount, count + 1);
    ctx->r21 = S32(U32(ctx->r21) + 1);
    GAME_TAIL_CALL(801BBF78);
}

GAME_FUNC(hack_match, 801BC280, 0x2C) { close_frame(rdram, ctx, kFrame); }

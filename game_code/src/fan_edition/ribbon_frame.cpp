// The ribbon effect's frame step (hack_match), one function per branch
// target: the frame guard, the set-up on first use, the launch triggers, the
// view terms and alternating frame lists, each ribbon's 17 points with arc,
// floor and settling, its vertices, and its parts as lists of their own or
// appended to the frame list. Registers keep the roles listed in
// game_code/ribbon.hpp across the fragments; the frame step's 96-byte frame
// stays open until func_801BB9FC or func_801BBA2C closes it.
#include <algorithm>

#include "game_code/game_functions.h"
#include "game_code/ribbon.hpp"
#include "guest.hpp"
#include "ribbon_access.hpp"

using namespace game_code::guest;
using namespace game_code::ribbon;

GAME_DECL(801BBB9C);
GAME_DECL(801BBCFC);
GAME_DECL(801BC2E0);
GAME_DECL(801BC34C);
GAME_DECL(801BBA5C);

GAME_DECL(801BB3F8);
GAME_DECL(801BB400);
GAME_DECL(801BB414);
GAME_DECL(801BB420);
GAME_DECL(801BB424);
GAME_DECL(801BB44C);
GAME_DECL(801BB478);
GAME_DECL(801BB488);
GAME_DECL(801BB4D8);
GAME_DECL(801BB4E0);
GAME_DECL(801BB500);
GAME_DECL(801BB510);
GAME_DECL(801BB53C);
GAME_DECL(801BB54C);
GAME_DECL(801BB554);
GAME_DECL(801BB564);
GAME_DECL(801BB56C);
GAME_DECL(801BB588);
GAME_DECL(801BB58C);
GAME_DECL(801BB5B0);
GAME_DECL(801BB5B4);
GAME_DECL(801BB5E0);
GAME_DECL(801BB640);
GAME_DECL(801BB644);
GAME_DECL(801BB654);
GAME_DECL(801BB6D0);
GAME_DECL(801BB708);
GAME_DECL(801BB70C);
GAME_DECL(801BB71C);
GAME_DECL(801BB728);
GAME_DECL(801BB73C);
GAME_DECL(801BB750);
GAME_DECL(801BB754);
GAME_DECL(801BB774);
GAME_DECL(801BB778);
GAME_DECL(801BB7FC);
GAME_DECL(801BB808);
GAME_DECL(801BB920);
GAME_DECL(801BB928);
GAME_DECL(801BB9A8);
GAME_DECL(801BB9AC);
GAME_DECL(801BB9B8);
GAME_DECL(801BB9FC);
GAME_DECL(801BBA2C);

namespace {

constexpr int32_t kLaunchMode = -11, kLaunchState = 226;
constexpr uint32_t kParticipantSize = 788, kMaxRibbons = 40, kPointCount = 17, kCounterStop = 30000;
constexpr uint32_t kObjectList = 0x34, kObjectX = 0x0C;
constexpr uint32_t kDl = 0xDE000000, kEndDl = 0xDF000000, kVtx = 0x0100A014;

uint32_t physical(uint32_t a) { return a - 0x80000000u; }
uint32_t ribbon(const zarnet_context* ctx) { return U32(ctx->r17); }
int32_t field(const uint8_t* rdram, const zarnet_context* ctx, uint32_t at) { return s32(rdram, ribbon(ctx) + at); }

int32_t fixed(uint8_t* rdram, zarnet_context* ctx, uint32_t bits, uint32_t fraction) {
    ctx->r4 = S32(bits);
    ctx->r5 = S32(fraction);
    GAME_CALL(801BC2E0);
    return int32_t(U32(ctx->r2));
}

// The position floats of an engine object, through the effect's own
// integer-to-float routine.
void put_position(uint8_t* rdram, zarnet_context* ctx, uint32_t object, const int32_t (&p)[3]) {
    for (uint32_t n = 0; n < 3; ++n) {
        ctx->r4 = S32(p[n]);
        GAME_CALL(801BC34C);
        put32(rdram, object + kObjectX + 4 * n, U32(ctx->r2));
    }
}

constexpr FrameLayout kFrame{frame::kSize, frame::kS0, frame::kSaved, frame::kS8, frame::kRa};

void leave(uint8_t* rdram, zarnet_context* ctx) { close_frame(rdram, ctx, kFrame); }

} // namespace

// One frame of the ribbon effect for the work block a0; a repeated call in
// the same game frame does nothing.
GAME_FUNC(hack_match, 801BB3A0, 0x58) {
    const uint32_t block = U32(ctx->r4);
    open_frame(rdram, ctx, kFrame);
    ctx->r23 = S32(block);
    const uint32_t word = u32(rdram, kFrameWord);
    if (word == u32(rdram, block + kLastFrame)) GAME_TAIL_CALL(801BBA2C);
    put32(rdram, block + kLastFrame, word);
    if (u32(rdram, block + kMarker) != kMarkerWord) GAME_TAIL_CALL(801BB3F8);
    GAME_TAIL_CALL(801BB400);
}

// The block's set-up on first use.
GAME_FUNC(hack_match, 801BB3F8, 0x8) {
    GAME_CALL(801BBB9C);
    GAME_TAIL_CALL(801BB400);
}

// Launches only while the front end's mode word is -11 ...
GAME_FUNC(hack_match, 801BB400, 0x14) {
    if (s32(rdram, kModeWord) != kLaunchMode) GAME_TAIL_CALL(801BB488);
    GAME_TAIL_CALL(801BB414);
}

// ... and a buffer is claimed.
GAME_FUNC(hack_match, 801BB414, 0xC) {
    if (u32(rdram, o(ctx) + kBuffer) == 0) GAME_TAIL_CALL(801BB488);
    GAME_TAIL_CALL(801BB420);
}

GAME_FUNC(hack_match, 801BB420, 0x4) {
    ctx->r16 = 0;
    GAME_TAIL_CALL(801BB424);
}

// Participant record s0 into s1; a record without an entry is skipped.
GAME_FUNC(hack_match, 801BB424, 0x28) {
    const uint32_t record = u32(rdram, kParticipants) + kParticipantSize * U32(ctx->r16);
    ctx->r17 = S32(record);
    if (u16(rdram, record + 0x264) == 0xFFFF) GAME_TAIL_CALL(801BB478);
    GAME_TAIL_CALL(801BB44C);
}

// State 226 launches ribbons at the record once.
GAME_FUNC(hack_match, 801BB44C, 0x2C) {
    const uint32_t launched = o(ctx) + kLaunched + U32(ctx->r16);
    if (s16(rdram, U32(ctx->r17) + 0x2FC) == kLaunchState && u8(rdram, launched) == 0) {
        put8(rdram, launched, 1);
        ctx->r4 = ctx->r17;
        GAME_CALL(801BBCFC);
    }
    GAME_TAIL_CALL(801BB478);
}

GAME_FUNC(hack_match, 801BB478, 0x10) {
    ctx->r16 = S32(U32(ctx->r16) + 1);
    if (U32(ctx->r16) < 4) GAME_TAIL_CALL(801BB424);
    GAME_TAIL_CALL(801BB488);
}

// View terms, the buffer (s4, s5, s6) and the toggle. Without a claimed
// buffer nothing is drawn.
GAME_FUNC(hack_match, 801BB488, 0x50) {
    const uint32_t block = o(ctx);
    put32(rdram, block + kViewX, uint32_t(fixed(rdram, ctx, u32(rdram, kMatrix + 0x0C), 10)));
    put32(rdram, block + kViewZ, uint32_t(fixed(rdram, ctx, u32(rdram, kMatrix + 0x2C), 10)));
    const uint32_t a = u32(rdram, block + kBuffer);
    ctx->r20 = S32(a);
    if (a == 0) GAME_TAIL_CALL(801BBA2C);
    ctx->r21 = S32(a + kVertexArea);
    ctx->r22 = S32(a + kFrameListA);
    const uint32_t toggle = u32(rdram, block + kToggle);
    put32(rdram, block + kToggle, toggle == 0 ? 1 : 0);
    if (toggle == 0) GAME_TAIL_CALL(801BB4D8);
    GAME_TAIL_CALL(801BB4E0);
}

GAME_FUNC(hack_match, 801BB4D8, 0x8) {
    ctx->r22 = S32(U32(ctx->r22) + kFrameListSize);
    GAME_TAIL_CALL(801BB4E0);
}

// The frame list s6 opens with the set-up list; ribbon 0 next.
GAME_FUNC(hack_match, 801BB4E0, 0x20) {
    const uint32_t list = U32(ctx->r22);
    put32(rdram, list, kDl);
    put32(rdram, list + 4, physical(o(ctx) + kSetUpList));
    ctx->r19 = S32(list + 8);
    ctx->r16 = 0;
    GAME_TAIL_CALL(801BB500);
}

GAME_FUNC(hack_match, 801BB500, 0x10) {
    if (U32(ctx->r16) >= std::min(u32(rdram, o(ctx) + kCount), kMaxRibbons)) GAME_TAIL_CALL(801BB9B8);
    GAME_TAIL_CALL(801BB510);
}

// Ribbon s0: its record (s1) and vertices (s2); a hidden one is skipped.
GAME_FUNC(hack_match, 801BB510, 0x2C) {
    const uint32_t i = U32(ctx->r16);
    ctx->r17 = S32(o(ctx) + kRibbons + kRibbonSize * i);
    ctx->r18 = S32(U32(ctx->r21) + kRibbonVertices * i);
    if (u8(rdram, o(ctx) + kHidden + i) != 0) GAME_TAIL_CALL(801BB9AC);
    GAME_TAIL_CALL(801BB53C);
}

// v0 = the counter, advanced unless it stopped.
GAME_FUNC(hack_match, 801BB53C, 0x10) {
    ctx->r2 = S32(field(rdram, ctx, rec::kCounter));
    if (U32(ctx->r2) == kCounterStop) GAME_TAIL_CALL(801BB554);
    GAME_TAIL_CALL(801BB54C);
}

GAME_FUNC(hack_match, 801BB54C, 0x8) {
    ctx->r2 = S32(U32(ctx->r2) + 1);
    put32(rdram, ribbon(ctx) + rec::kCounter, U32(ctx->r2));
    GAME_TAIL_CALL(801BB554);
}

// t3 = elapsed frames; a ribbon still waiting is skipped.
GAME_FUNC(hack_match, 801BB554, 0x10) {
    ctx->r11 = S32(sr(ctx->r2) - field(rdram, ctx, rec::kDelay));
    if (sr(ctx->r11) < 0) GAME_TAIL_CALL(801BB564);
    GAME_TAIL_CALL(801BB56C);
}

GAME_FUNC(hack_match, 801BB564, 0x8) { GAME_TAIL_CALL(801BB9AC); }

// t4 = the head phase, elapsed × 256 / flight time. A flight time of 0
// would divide by zero: such a ribbon is at its end.
GAME_FUNC(hack_match, 801BB56C, 0x1C) {
    const int32_t flight = field(rdram, ctx, rec::kFlight);
    if (flight <= 0) GAME_TAIL_CALL(801BB588);
    ctx->r12 = S32(mul(sr(ctx->r11), 256) / flight);
    if (sr(ctx->r12) > 256) GAME_TAIL_CALL(801BB588);
    GAME_TAIL_CALL(801BB58C);
}

GAME_FUNC(hack_match, 801BB588, 0x4) {
    ctx->r12 = 256;
    GAME_TAIL_CALL(801BB58C);
}

// v1 = frames since landing; the settle factor t7 follows from it.
GAME_FUNC(hack_match, 801BB58C, 0x24) {
    const int32_t over = sr(ctx->r11) - field(rdram, ctx, rec::kFlight);
    ctx->r3 = S32(over);
    if (over < 1) GAME_TAIL_CALL(801BB5B0);
    if (over < 71) GAME_TAIL_CALL(801BB5B4);
    ctx->r15 = 256;
    GAME_TAIL_CALL(801BB5E0);
}

GAME_FUNC(hack_match, 801BB5B0, 0x4) {
    ctx->r15 = 0;
    GAME_TAIL_CALL(801BB5E0);
}

GAME_FUNC(hack_match, 801BB5B4, 0x2C) {
    const int32_t a = 256 - (mul(sr(ctx->r3), 118) >> 5);
    ctx->r15 = S32(256 - (mul(a, a) >> 8));
    GAME_TAIL_CALL(801BB5E0);
}

// Side test: the point where the path enters the 225-unit square, against
// the view terms. v0 = its phase, or the 330-unit one (func_801BB640).
GAME_FUNC(hack_match, 801BB5E0, 0x60) {
    const int32_t near = field(rdram, ctx, rec::kNear);
    const int32_t sx = field(rdram, ctx, rec::kStart), sz = field(rdram, ctx, rec::kStart + 8);
    const int32_t ex = field(rdram, ctx, rec::kEnd), ez = field(rdram, ctx, rec::kEnd + 8);
    const int32_t xm = sx + (mul(ex - sx, near) >> 8), zm = sz + (mul(ez - sz, near) >> 8);
    const int32_t side = mul(xm, s32(rdram, o(ctx) + kViewX)) + mul(zm, s32(rdram, o(ctx) + kViewZ));
    ctx->r2 = S32(near);
    if (side < 1) GAME_TAIL_CALL(801BB640);
    GAME_TAIL_CALL(801BB644);
}

GAME_FUNC(hack_match, 801BB640, 0x4) {
    ctx->r2 = S32(field(rdram, ctx, rec::kFar));
    GAME_TAIL_CALL(801BB644);
}

// t5 = the tail phase from the crossing phase v0; t9 = arc height; point 0.
GAME_FUNC(hack_match, 801BB644, 0x10) {
    ctx->r13 = S32(mul(sr(ctx->r2), sr(ctx->r15)) >> 8);
    ctx->r25 = S32(field(rdram, ctx, rec::kArc));
    ctx->r24 = 0;
    GAME_TAIL_CALL(801BB654);
}

// Point t8: its phase t6 and the straight line's a1/a2/a3.
GAME_FUNC(hack_match, 801BB654, 0x7C) {
    const int32_t head = sr(ctx->r12), tail = sr(ctx->r13);
    const int32_t f = tail + (mul(head - tail, sr(ctx->r24)) >> 4);
    ctx->r14 = S32(f);
    gpr* out = &ctx->r5;
    for (uint32_t n = 0; n < 3; ++n) {
        const int32_t s = field(rdram, ctx, rec::kStart + 4 * n), e = field(rdram, ctx, rec::kEnd + 4 * n);
        out[n] = S32(s + (mul(e - s, f) >> 8));
    }
    GAME_TAIL_CALL(801BB6D0);
}

// The arc lifts y.
GAME_FUNC(hack_match, 801BB6D0, 0x38) {
    const int32_t f = sr(ctx->r14);
    const int32_t lift = mul(mul(f, 256 - f) >> 6, sr(ctx->r25)) >> 8;
    ctx->r6 = S32(sr(ctx->r6) + lift);
    GAME_TAIL_CALL(801BB708);
}

// v0 = max(|x|, |z|).
GAME_FUNC(hack_match, 801BB708, 0x4) {
    ctx->r2 = S32(magnitude(sr(ctx->r5)));
    GAME_TAIL_CALL(801BB70C);
}

GAME_FUNC(hack_match, 801BB70C, 0x10) {
    const int32_t z = magnitude(sr(ctx->r7));
    if (z > sr(ctx->r2)) ctx->r2 = S32(z);
    GAME_TAIL_CALL(801BB71C);
}

// v1 = the floor at distance v0: the raised square, its slope, level 2.
GAME_FUNC(hack_match, 801BB71C, 0xC) {
    if (sr(ctx->r2) < 230) GAME_TAIL_CALL(801BB750);
    GAME_TAIL_CALL(801BB728);
}

GAME_FUNC(hack_match, 801BB728, 0x14) {
    if (sr(ctx->r2) < 330) GAME_TAIL_CALL(801BB73C);
    ctx->r3 = 2;
    GAME_TAIL_CALL(801BB754);
}

GAME_FUNC(hack_match, 801BB73C, 0x14) {
    const int32_t ey = field(rdram, ctx, rec::kEndY);
    ctx->r3 = S32(ey - mul(ey - 2, sr(ctx->r2) - 230) / 100);
    GAME_TAIL_CALL(801BB754);
}

GAME_FUNC(hack_match, 801BB750, 0x4) {
    ctx->r3 = S32(field(rdram, ctx, rec::kEndY));
    GAME_TAIL_CALL(801BB754);
}

// y settles toward the floor v1 and never lies below it.
GAME_FUNC(hack_match, 801BB754, 0x20) {
    const int32_t floor = sr(ctx->r3), y = sr(ctx->r6);
    ctx->r6 = S32(y + (mul(floor - y, sr(ctx->r15)) >> 8));
    if (sr(ctx->r6) < floor) GAME_TAIL_CALL(801BB774);
    GAME_TAIL_CALL(801BB778);
}

GAME_FUNC(hack_match, 801BB774, 0x4) {
    ctx->r6 = ctx->r3;
    GAME_TAIL_CALL(801BB778);
}

// Point t8 and its two vertices, half a width to either side.
GAME_FUNC(hack_match, 801BB778, 0x84) {
    const uint32_t j = U32(ctx->r24);
    const int32_t x = sr(ctx->r5), y = sr(ctx->r6), z = sr(ctx->r7);
    const uint32_t p = o(ctx) + kPoints + 12 * j;
    put32(rdram, p, uint32_t(x));
    put32(rdram, p + 4, uint32_t(y));
    put32(rdram, p + 8, uint32_t(z));
    const int32_t wx = field(rdram, ctx, rec::kWidthX), wz = field(rdram, ctx, rec::kWidthZ);
    const int32_t xs[2] = {x + wx, x - wx}, zs[2] = {z + wz, z - wz};
    const uint32_t v = U32(ctx->r18) + 32 * j;
    for (uint32_t n = 0; n < 2; ++n) {
        put16(rdram, v + 16 * n, uint16_t(xs[n]));
        put16(rdram, v + 16 * n + 2, uint16_t(y));
        put16(rdram, v + 16 * n + 4, uint16_t(zs[n]));
        put16(rdram, v + 16 * n + 6, 0);
        put32(rdram, v + 16 * n + 8, 0);
        put32(rdram, v + 16 * n + 12, u32(rdram, ribbon(ctx) + rec::kColourA + 4 * n));
    }
    ctx->r24 = S32(j + 1);
    if (j + 1 < kPointCount) GAME_TAIL_CALL(801BB654);
    GAME_TAIL_CALL(801BB7FC);
}

// The four parts from part 0: separate lists or the frame list.
GAME_FUNC(hack_match, 801BB7FC, 0xC) {
    ctx->r24 = 0;
    if (u32(rdram, o(ctx) + kCombined) != 0) GAME_TAIL_CALL(801BB928);
    GAME_TAIL_CALL(801BB808);
}

// Part t8 as its own list on engine object 4 × s0 + t8, placed at point
// 4 × t8 + 2.
GAME_FUNC(hack_match, 801BB808, 0x118) {
    const uint32_t p = U32(ctx->r24), k = 4 * U32(ctx->r16) + p, a = U32(ctx->r20);
    const uint32_t list = a + kPartLists + kPartList * k, object = a + kObjectSize * k;
    put32(rdram, object + kObjectList, list);
    const uint32_t point = o(ctx) + kPoints + 12 * (4 * p + 2);
    put_position(rdram, ctx, object, {s32(rdram, point), s32(rdram, point + 4), s32(rdram, point + 8)});
    put32(rdram, list, kDl);
    put32(rdram, list + 4, physical(o(ctx) + kSetUpList));
    put32(rdram, list + 8, kVtx);
    put32(rdram, list + 12, physical(U32(ctx->r18) + 128 * p));
    for (uint32_t w = 0; w < 8; ++w) put32(rdram, list + 16 + 4 * w, u32(rdram, o(ctx) + kPartTemplate + 4 * w));
    put32(rdram, list + 48, kEndDl);
    put32(rdram, list + 52, 0);
    ctx->r24 = S32(p + 1);
    if (p + 1 < 4) GAME_TAIL_CALL(801BB808);
    GAME_TAIL_CALL(801BB920);
}

GAME_FUNC(hack_match, 801BB920, 0x8) { GAME_TAIL_CALL(801BB9AC); }

// Part t8 appended to the frame list at s3.
GAME_FUNC(hack_match, 801BB928, 0x80) {
    const uint32_t p = U32(ctx->r24), at = U32(ctx->r19);
    put32(rdram, at, kVtx);
    put32(rdram, at + 4, physical(U32(ctx->r18) + 128 * p));
    for (uint32_t w = 0; w < 8; ++w) put32(rdram, at + 8 + 4 * w, u32(rdram, o(ctx) + kPartTemplate + 4 * w));
    ctx->r19 = S32(at + 40);
    ctx->r24 = S32(p + 1);
    if (p + 1 < 4) GAME_TAIL_CALL(801BB928);
    GAME_TAIL_CALL(801BB9A8);
}

GAME_FUNC(hack_match, 801BB9A8, 0x4) { GAME_TAIL_CALL(801BB9AC); }

GAME_FUNC(hack_match, 801BB9AC, 0xC) {
    ctx->r16 = S32(U32(ctx->r16) + 1);
    GAME_TAIL_CALL(801BB500);
}

// The frame list's end. In combined mode the combined object draws it, at
// the centre when (0, y, 0) is in view (y = ribbon 0's end height), else at
// the last launch target: the view test returns to func_801BB9F4.
GAME_FUNC(hack_match, 801BB9B8, 0x3C) {
    const uint32_t at = U32(ctx->r19);
    put32(rdram, at, kEndDl);
    put32(rdram, at + 4, 0);
    if (u32(rdram, o(ctx) + kCombined) == 0) GAME_TAIL_CALL(801BBA2C);
    put32(rdram, U32(ctx->r20) + kCombinedObject + kObjectList, U32(ctx->r22));
    ctx->r16 = 0;
    ctx->r17 = S32(u32(rdram, o(ctx) + kRibbons + rec::kEndY));
    ctx->r18 = 0;
    ctx->r31 = S32(kAfterViewTest);
    GAME_TAIL_CALL(801BBA5C);
}

// v0 = 1 when the point (s0, s1, s2) is in view; out of view the target's
// x and z take its place.
GAME_FUNC(hack_match, 801BB9F4, 0x8) {
    if (U32(ctx->r2) == 0) {
        ctx->r16 = S32(u32(rdram, o(ctx) + kTargetX));
        ctx->r18 = S32(u32(rdram, o(ctx) + kTargetZ));
    }
    GAME_TAIL_CALL(801BB9FC);
}

// The combined object at (s0, s1, s2); the frame step returns.
GAME_FUNC(hack_match, 801BB9FC, 0x30) {
    put_position(rdram, ctx, U32(ctx->r20) + kCombinedObject,
                 {sr(ctx->r16), sr(ctx->r17), sr(ctx->r18)});
    leave(rdram, ctx);
}

GAME_FUNC(hack_match, 801BBA2C, 0x30) { leave(rdram, ctx); }

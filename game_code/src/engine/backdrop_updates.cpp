// Per-frame updates of the resident backdrop scene: the vertical spring of
// set A's centre node, set B's side choice with its timed blink, the fade of
// set C's twelve nodes toward the camera, the show/hide switches; and the
// small seams where the scene code hands control to the fan edition's far
// code.
#include <cmath>

#include "fan_edition/far_code.hpp"
#include "game_code/game_functions.h"
#include "game_code/scene_variants.hpp"
#include "guest.hpp"

GAME_DECL(80002568); // node tree update
GAME_DECL(80004228); // two-argument arc tangent
GAME_DECL(8000E560); // camera eye copy
GAME_DECL(8000E588); // camera target copy
GAME_DECL(80010CD4); // matrix translation row
GAME_DECL(80020554); // strand nodes shown or hidden
GAME_DECL(80030A90); // alignment matrix

using namespace game_code::guest;
using namespace game_code::scene_variants;
using game_code::bits_to_float;
using game_code::float_to_bits;

namespace {

void set_hidden(uint8_t* rdram, uint32_t node, bool hidden) {
    const uint8_t f = u8(rdram, node + kNodeFlags);
    put8(rdram, node + kNodeFlags, hidden ? uint8_t(f | kHidden) : uint8_t(f & ~kHidden));
}

bool shown(const uint8_t* rdram, uint32_t node) { return s8(rdram, node + kNodeFlags) >= 0; }

void update_tree(uint8_t* rdram, zarnet_context* ctx, uint32_t node) {
    args(ctx, node);
    GAME_CALL(80002568);
}

void translate(uint8_t* rdram, zarnet_context* ctx, uint32_t node, float y) {
    args(ctx, node + kNodeMatrix, 0, float_to_bits(y), 0);
    GAME_CALL(80010CD4);
}

} // namespace

// a0 amplitude choice (a0 / 2): starts the spring of set A's centre node.
GAME_FUNC(main_1050, 8001D280, 0x68) {
    const float a = f32(rdram, kAmplitudes + 4 * ((U32(ctx->r4) >> 1) & 0x7FFF));
    const float current = float(double(a) * f64(rdram, kStartFactor));
    putf(rdram, kSpringTarget, a);
    putf(rdram, kSpringCurrent, current);
    putf(rdram, kSpringVelocity, float(double(a - current) * f64(rdram, kStartVelocity)));
}

// Empty; nothing calls it.
GAME_FUNC(main_1050, 8001D2E8, 0x8) {}

// One spring step of set A's centre node, then the far code's per-frame work,
// which ends this routine (its 32-byte frame stays open for it).
GAME_FUNC(main_1050, 8001D2F0, 0x118) {
    const uint32_t frame = push_frame(ctx, 32);
    put32(rdram, frame + 0x10, U32(ctx->r16));
    put32(rdram, frame + 0x14, U32(ctx->r31));
    put32(rdram, frame + 0x18, ctx->f20.u32l);
    float target = f32(rdram, kSpringTarget), current = f32(rdram, kSpringCurrent);
    float velocity = f32(rdram, kSpringVelocity);
    const double close = f64(rdram, kCloseness);
    if (double(std::fabs(target - current)) > close) {
        current += velocity;
    } else {
        target = float(-f64(rdram, kReversal) * double(target));
        if (double(std::fabs(target)) < close) {
            target = current = velocity = 0.0f;
        } else {
            velocity = float(double(target - current) * f64(rdram, kVelocityFactor));
        }
    }
    putf(rdram, kSpringTarget, target);
    putf(rdram, kSpringCurrent, current);
    putf(rdram, kSpringVelocity, velocity);
    translate(rdram, ctx, node_a(0), current);
    update_tree(rdram, ctx, node_a(0));
    GAME_TAIL_LOOKUP(game_code::far::w_address(rdram, 0x1BA68));
}

// Set B per frame: the side lists (blinking between the two group sets for
// 180 retraces after a blink start), and, while the set is shown outside
// variant 4, the one or two corner nodes that face the camera.
GAME_FUNC(main_1050, 8001DF48, 0xB0) {
    const uint32_t frame = push_frame(ctx, 48);
    put32(rdram, frame + 0x24, U32(ctx->r31));
    uint32_t lists = kListsB2, single = kSingleB2;
    if (s16(rdram, kBlinkFlag) != 0) {
        const uint32_t d = u32(rdram, kRetraceCount) - u32(rdram, kBlinkStart);
        if (d >= kBlinkFrames) {
            put16(rdram, kBlinkFlag, 0);
        } else if (((d * 171) & 0x800) == 0) {
            lists = kListsB1;
            single = kSingleB1;
        }
    }
    for (uint32_t k = 0; k < 4; ++k) put32(rdram, node_b(1 + k) + kNodeList, u32(rdram, lists + 4 * k));
    for (uint32_t k = 5; k <= 8; ++k) put32(rdram, node_b(k) + kNodeList, u32(rdram, single));
    if (shown(rdram, node_b(0)) && s16(rdram, kVariant) != 4) {
        args(ctx, frame + 0x18, frame + 0x1C, frame + 0x20);
        GAME_CALL(8000E560);
        const float x = f32(rdram, frame + 0x18), z = f32(rdram, frame + 0x20);
        for (uint32_t k = 5; k <= 8; ++k) set_hidden(rdram, node_b(k), true);
        if (double(std::fabs(x)) >= f64(rdram, kEyeLimitX)) set_hidden(rdram, node_b(x >= 0.0f ? 7 : 5), false);
        if (double(std::fabs(z)) >= f64(rdram, kEyeLimitZ)) set_hidden(rdram, node_b(z >= 0.0f ? 6 : 8), false);
    }
    update_tree(rdram, ctx, node_b(0));
    ctx->r31 = S32(u32(rdram, frame + 0x24));
    pop_frame(ctx, 48);
}

// Set C per frame: hidden unless the camera looks down at the scene from
// within a range of directions; then the shared list's primitive alpha fades
// with the angle and each node turns to face the camera at its height.
GAME_FUNC(main_1050, 8001E93C, 0x1A8) {
    const uint32_t frame = push_frame(ctx, 88);
    put32(rdram, frame + 0x3C, U32(ctx->r31));
    auto hide_all = [&] {
        for (uint32_t k = 0; k < 12; ++k) set_hidden(rdram, node_c(k), true);
    };
    auto done = [&] {
        ctx->r31 = S32(u32(rdram, frame + 0x3C));
        pop_frame(ctx, 88);
    };
    if (s16(rdram, kVariant) == 2) {
        if (u32(rdram, kPresenceC) != 0) hide_all();
        return done();
    }
    const uint32_t eye = frame + 0x40, target = frame + 0x4C;
    args(ctx, eye, eye + 4, eye + 8);
    GAME_CALL(8000E560);
    args(ctx, target, target + 4, target + 8);
    GAME_CALL(8000E588);
    const float ex = f32(rdram, eye), ey = f32(rdram, eye + 4), ez = f32(rdram, eye + 8);
    const float tx = f32(rdram, target), ty = f32(rdram, target + 4), tz = f32(rdram, target + 8);
    if (ty <= ey) {
        hide_all();
        return done();
    }
    ctx->f12.fl = ex - tx;
    ctx->f14.fl = ez - tz;
    GAME_CALL(80004228);
    const float a1 = ctx->f0.fl;
    ctx->f12.fl = ex;
    ctx->f14.fl = ez;
    GAME_CALL(80004228);
    const float a2 = ctx->f0.fl;
    const double r = f64(rdram, kFadeRange) - double(std::fabs(a1 - a2));
    if (r < 0.0) {
        hide_all();
        return done();
    }
    const float s = float(r * f64(rdram, kFadeScale));
    const float q = s * s;
    const double scaled = double(q) * f64(rdram, kFadeAlpha);
    const double bound = f64(rdram, kUnsignedBound);
    const uint32_t value =
        scaled >= bound ? uint32_t(int32_t(scaled - bound)) | 0x80000000u : uint32_t(int32_t(scaled));
    if (q <= 0.0f) {
        hide_all();
        return done();
    }
    put32(rdram, kSharedListC, 0xFA000000);
    put32(rdram, kSharedListC + 4, value & 0xFF);
    for (uint32_t k = 0; k < 12; ++k) {
        const uint32_t node = node_c(k);
        const float height = f32(rdram, kHeightsC + 4 * k);
        put8(rdram, node + kNodeFlags, 5);
        putf(rdram, sp(ctx) + 16, -ez);
        args(ctx, node + kNodeMatrix, 0, float_to_bits(-ex), float_to_bits(height - ey));
        GAME_CALL(80030A90);
        translate(rdram, ctx, node, height);
        update_tree(rdram, ctx, node);
    }
    done();
}

// a0 (low 16 bits) non-zero shows set B and the first nodes of set A, else
// hides them; the strand nodes follow.
GAME_FUNC(main_1050, 8001E5E4, 0x104) {
    const bool show = (U32(ctx->r4) & 0xFFFF) != 0;
    for (uint32_t k = 0; k < 9; ++k) set_hidden(rdram, node_b(k), !show);
    const int32_t n = s16(rdram, kCountA);
    for (int32_t k = 0; k < n; ++k) set_hidden(rdram, node_a(uint32_t(k)), !show);
    push_frame(ctx, 24);
    GAME_CALL(80020554);
    pop_frame(ctx, 24);
}

// v0 = 1 while set B's first node is shown.
GAME_FUNC(main_1050, 8001E6E8, 0x14) { ctx->r2 = shown(rdram, node_b(0)) ? 1 : 0; }

// v0 = the current variant's entry of the per-variant value table.
GAME_FUNC(main_1050, 8001E6FC, 0x1C) {
    ctx->r2 = S32(uint32_t(int32_t(s16(rdram, kVariantValues + 2 * uint32_t(s16(rdram, kVariant))))));
}

// ---- seams to the far code ---------------------------------------------------------------

// Reached by a tail call from the first front-end scene (record in s2): v0 =
// the sound for the record's kind byte, then back into that scene after its
// jump.
GAME_FUNC(main_1050, 8001DFF8, 0x50) {
    const uint8_t kind = u8(rdram, U32(ctx->r18) + 0x2E4);
    uint32_t v0 = 226;
    if (kind == 20) v0 = 12899;
    else if (kind == 23 || kind == 24) v0 = 12825;
    ctx->r2 = S32(v0);
    GAME_TAIL_LOOKUP(0x80123778);
}

// Empty; nothing calls it.
GAME_FUNC(main_1050, 80022448, 0x8) {}

// The attach routine lives in the far code: straight through its hook word.
GAME_FUNC(main_1050, 80022450, 0x8) { GAME_TAIL_LOOKUP(u32(rdram, 0x80089018)); }

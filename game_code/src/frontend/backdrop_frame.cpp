// Front-end overlay (ovl_a), the backdrop in motion: the effect objects
// (emitter, ageing and drawing, the spinning quads), and the frame build
// with model switching, moving parts, the animation track and the colour
// excess, plus the billboard and draw-layer passes of the engine step.
#include "backdrop.hpp"
#include "console/trig.hpp"
#include "drawing.hpp"
#include "game_code/game_functions.h"
#include "guest.hpp"

using namespace game_code::guest;
using namespace game_code::backdrop;
using game_code::bits_to_float;
using game_code::call_trig;
using game_code::float_to_bits;
using game_code::drawing::kPrimColor;

GAME_DECL(80000A00);  // heap free
GAME_DECL(80002568);  // far-code service
GAME_DECL(80032050);  // random number
GAME_DECL(800EB030);  // flash
GAME_DECL(800EB7E8);
GAME_DECL(800EBA58);
GAME_DECL(800EBB5C);
GAME_DECL(800EE63C);
GAME_DECL(800EF0EC);
GAME_DECL(800EF234);
GAME_DECL(800EF774);
GAME_DECL(800EFB88);
GAME_DECL(800F3894);  // camera position and angles

namespace {

// Double constants of the overlay's data.
constexpr uint32_t kDegreesToRadians = 0x8010C170;
constexpr uint32_t kQuadRadius = 0x8010C178;
constexpr uint32_t kAlphaRise = 0x8010C180;  // below: ramp up
constexpr uint32_t kAlphaBase = 0x8010C188;
constexpr uint32_t kAlphaFall = 0x8010C190;  // above: ramp down
constexpr uint32_t kAlphaTop = 0x8010C198;
constexpr uint32_t kAlphaSlope = 0x8010C1A0;
constexpr uint32_t kSpinFactor = 0x8010C1A8;
constexpr uint32_t kScaleGrowth = 0x8010C1B0;
constexpr uint32_t kScaleBase = 0x8010C1B8;
constexpr uint32_t kBillboardSize = 0x8010C1C0;
constexpr uint32_t kSpreadFactor = 0x8010C230;
constexpr uint32_t kArcFactor3 = 0x8010C238;
constexpr uint32_t kArcFactor = 0x8010C240;
constexpr uint32_t kStartLevel = 0x8010C248;
constexpr uint32_t kFadeOut = 0x8010C250;
constexpr uint32_t kFadeIn = 0x8010C258;
constexpr uint32_t kLevelCeiling = 0x8010C260;
constexpr uint32_t kModelSpin = 0x8010C268;

constexpr uint32_t kFlashBytes = 1480; // the flash's veil, when it draws
constexpr int kPreRunSteps = 300;

double constant(const uint8_t* rdram, uint32_t a) { return f64(rdram, a); }

// Every object entry hidden and free.
void free_objects(uint8_t* rdram) {
    for (uint32_t k = 0; k < kObjects; ++k) {
        const uint32_t e = object(rdram, k);
        hide(rdram, e);
        put16(rdram, e + obj::kAge, 0xFFFF);
        put16(rdram, e + obj::kRise, 0);
        put16(rdram, e + obj::kAgeStep, 0);
        putf(rdram, e + obj::kScale, 0.0f);
    }
}

// The effects run ahead without drawing, so a new model's pool is in use
// when it is first drawn.
void pre_run(uint8_t* rdram, zarnet_context* ctx) {
    for (int i = 0; i < kPreRunSteps; ++i) {
        args(ctx, uint32_t(i));
        GAME_CALL(800EF774);
        args(ctx, 0, 0, 1);
        GAME_CALL(800EBB5C);
    }
}

// A model switch's load of the requested model r (the shown id is -1).
void load_requested(uint8_t* rdram, zarnet_context* ctx, int32_t r) {
    free_objects(rdram);
    for (uint32_t word = kTextureBlocks; word <= kMainFile; word += 4) {
        if (u32(rdram, word) == 0) continue;
        args(ctx, u32(rdram, word));
        GAME_CALL(80000A00);
        put32(rdram, word, 0);
    }
    put32(rdram, kBillboardCount, 0);
    put32(rdram, kTrackPosition, 0);
    put32(rdram, kTrackTicks, 0);
    if (r < 0) {
        put32(rdram, kLoadedModel, uint32_t(r));
        return;
    }
    args(ctx, uint32_t(r));
    GAME_CALL(800EE63C);
    if (U32(ctx->r2) == 0) return; // tried again next frame
    put32(rdram, kLoadedModel, uint32_t(r));
    put32(rdram, kShownModel, uint32_t(r));
    if (s32(rdram, kEffectsMode) != 0) pre_run(rdram, ctx);
    const int32_t mode = s32(rdram, kTransitionMode);
    if (mode < 0) {
        putf(rdram, kLevel, 1.0f);
    } else if (mode > 0) {
        putf(rdram, kLevel, float(constant(rdram, kStartLevel) * mode));
    }
}

// Model switching: fade the shown model in, cut it (nonzero mode) or let it
// leave, and load the requested one once nothing is shown (in the frame the
// leaving level reaches 0, not in the frame of a cut).
void switch_models(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t requested = s32(rdram, kRequestedModel);
    int32_t shown = s32(rdram, kShownModel);
    const int32_t mode = s32(rdram, kTransitionMode);
    float level = f32(rdram, kLevel);
    if (requested == shown) {
        if (requested >= 0 && mode == 0) {
            level = float(double(level) + constant(rdram, kFadeIn));
            if (double(level) > constant(rdram, kLevelCeiling)) level = 1.0f;
            putf(rdram, kLevel, level);
        }
        return;
    }
    if (shown != -1 && mode != 0) {
        putf(rdram, kLevel, 0.0f);
        put32(rdram, kShownModel, 0xFFFFFFFF);
        return;
    }
    if (shown >= 0) {
        put32(rdram, kShownModel, uint32_t(-2));
        return;
    }
    if (shown != -1) {
        level = float(double(level) - constant(rdram, kFadeOut));
        if (level < 0.0f) {
            level = 0.0f;
            shown = -1;
            put32(rdram, kShownModel, 0xFFFFFFFF);
        }
        putf(rdram, kLevel, level);
    }
    if (shown == -1) load_requested(rdram, ctx, requested);
}

// The animation track's step: a tick, and at the entry's duration the next
// entry (or the one a jump entry names).
void step_track(uint8_t* rdram) {
    const uint32_t track = u32(rdram, kTrack);
    if (track == 0) return;
    const int32_t ticks = s32(rdram, kTrackTicks) + 1;
    put32(rdram, kTrackTicks, uint32_t(ticks));
    const uint32_t position = u32(rdram, kTrackPosition);
    const uint32_t entry = track + 2 * position;
    // At or past the duration, so a duration of 0 cannot hold the track.
    if (ticks < int32_t(u16(rdram, entry + 2) & 0xFFF)) return;
    put32(rdram, kTrackTicks, 0);
    const uint32_t next = entry + 4;
    put32(rdram, kTrackPosition, s16(rdram, next) < 0 ? 2 * uint32_t(u16(rdram, next + 2)) : position + 2);
}

// The colour excess: two thirds of what the channels hold above 128.
void colour_excess(uint8_t* rdram) {
    int32_t sum = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const int32_t c = s16(rdram, kColour + 2 * i);
        if (c > 128) sum += c - 128;
    }
    int16_t excess = int16_t(sum);
    if (excess != 0) excess = int16_t(2 * excess / 3);
    put16(rdram, kColourExcess, uint16_t(excess));
}

} // namespace

// ==== Effects ====================================================================================

// Frees all 64 objects and, with effects on, runs them 300 steps ahead (the
// first scene resets the pool with it).
GAME_FUNC(ovl_a, 800EB9C4, 0x94) {
    free_objects(rdram);
    if (s32(rdram, kEffectsMode) != 0) pre_run(rdram, ctx);
}

// Effects step for frame counter a0: every interval frames (a third of it in
// mode 2, at least 1) one random draw places a new object around the model
// header's origin, in the first free entry.
GAME_FUNC(ovl_a, 800EF774, 0x414) {
    const uint32_t header = u32(rdram, kModelHeader);
    const int32_t interval = s16(rdram, header + 0x10);
    if (interval == 0) return;
    const int32_t mode = s32(rdram, kEffectsMode);
    int32_t divisor = interval;
    if (mode == 2) {
        divisor = interval / 3;
        if (divisor < 1) divisor = 1;
    }
    if (zarnet_arith::rem_s32(int32_t(U32(ctx->r4)), divisor) != 0) return;
    push_frame(ctx, 0x18);
    GAME_CALL(80032050);
    const int32_t r = int32_t(U32(ctx->r2));
    const float spread = float(s16(rdram, header + 0x12));
    const int32_t ox = s16(rdram, header + 0x14), oy = s16(rdram, header + 0x16), oz = s16(rdram, header + 0x18);
    int32_t x, z, direction;
    if (mode == 2) {
        const int32_t q = zarnet_arith::rem_s32(r, 511);
        const double dx = double(float(q - 256) * spread) * constant(rdram, kSpreadFactor);
        x = zarnet_arith::trunc_w_d(dx + ox);
        z = zarnet_arith::trunc_w_d(0.0 + oz);
        direction = 1280 - q;
    } else {
        const int32_t q = zarnet_arith::rem_s32(r, 1023);
        const int32_t a = q + 512;
        const int32_t k = (a / 8) & 0xFF;
        const float phi = float(constant(rdram, mode == 3 ? kArcFactor3 : kArcFactor) * k);
        const float sine = call_trig(rdram, ctx, true, phi), cosine = call_trig(rdram, ctx, false, phi);
        float dx, dz;
        if (mode == 3) {
            dz = spread * sine;
            dx = spread * cosine * 0.5f;
        } else {
            dx = spread * sine;
            dz = spread * cosine * 2.0f * 0.33333334f;
        }
        x = zarnet_arith::trunc_w_s(dx + float(ox));
        z = zarnet_arith::trunc_w_s(dz + float(oz));
        direction = a;
    }
    pop_frame(ctx, 0x18);
    for (uint32_t k = 0; k < kObjects; ++k) {
        const uint32_t e = object(rdram, k);
        if (s16(rdram, e + obj::kAge) >= 0) continue;
        const bool two = mode == 2;
        put16(rdram, e + obj::kX, uint16_t(x));
        put16(rdram, e + obj::kZ, uint16_t(z));
        put16(rdram, e + obj::kDirection, uint16_t(direction));
        put16(rdram, e + obj::kAge, 0);
        put16(rdram, e + obj::kLife, 800);
        putf(rdram, e + obj::kScale, 0.0f);
        put16(rdram, e + obj::kHeight6, uint16_t((two ? oy - 256 : oy) * 6));
        put16(rdram, e + obj::kAgeStep, two ? 10 : 5);
        put16(rdram, e + obj::kRise, two ? 0 : 80);
        put16(rdram, e + obj::kSize, two ? 96 : 48);
        put16(rdram, e + obj::kSizeFactor, two ? 224 : 256);
        return;
    }
}

// Effects drawing for toggle a0 (a2 = 1: age and move only): the two
// spinning quads, then every object ages by its step; a living one rises or
// falls, grows, keeps above its size unless it has no floor, and when drawn
// gets its colour, its list and its position (along its direction by its
// age); one that reaches its life is freed.
GAME_FUNC(ovl_a, 800EBB5C, 0x410) {
    const uint32_t toggle = U32(ctx->r4);
    const bool draw = U32(ctx->r6) == 0;
    const uint32_t counter = u32(rdram, kEffectsCounter) + 1;
    put32(rdram, kEffectsCounter, counter);
    const float theta = float(double(int32_t((counter & 1023) * 360)) * constant(rdram, kSpinFactor));
    args(ctx, kForwardQuads + 64 * toggle, uint32_t(zarnet_arith::trunc_w_s(theta)));
    GAME_CALL(800EB7E8);
    args(ctx, kBackwardQuads + 64 * toggle, uint32_t(zarnet_arith::trunc_w_s(-theta)));
    GAME_CALL(800EB7E8);

    const uint32_t frame = push_frame(ctx, 0x50);
    const uint32_t turn = frame + 0x10; // a 4x4 matrix
    for (uint32_t k = 0; k < kObjects; ++k) {
        const uint32_t e = object(rdram, k);
        int32_t age = s16(rdram, e + obj::kAge);
        if (age < 0) continue;
        age = int16_t(age + s16(rdram, e + obj::kAgeStep));
        put16(rdram, e + obj::kAge, uint16_t(age));
        const int32_t life = s16(rdram, e + obj::kLife);
        if (age >= life) {
            put16(rdram, e + obj::kAge, 0xFFFF);
            putf(rdram, e + obj::kScale, 0.0f);
            continue;
        }
        const double f = constant(rdram, kScaleGrowth) * age / life;
        const int32_t rise = int16_t(s16(rdram, e + obj::kRise) - 1);
        put16(rdram, e + obj::kRise, uint16_t(rise));
        int32_t height6 = int16_t(s16(rdram, e + obj::kHeight6) + rise / 2);
        put16(rdram, e + obj::kHeight6, uint16_t(height6));
        const float scale = float(constant(rdram, kScaleBase) + f);
        putf(rdram, e + obj::kScale, scale);
        const int32_t size = s16(rdram, e + obj::kSize);
        const float size_now = scale * float(size);
        const int32_t direction = s16(rdram, e + obj::kDirection);
        if ((direction & 1) == 0 && float(height6) < size_now) {
            height6 = int16_t(zarnet_arith::trunc_w_s(size_now));
            put16(rdram, e + obj::kHeight6, uint16_t(height6));
        }
        if (!draw) continue;
        const uint32_t list = e + obj::kList + 64 * toggle;
        args(ctx, list + 8, e);
        GAME_CALL(800EBA58);
        put32(rdram, e + 0x10, list);
        const int32_t d = zarnet_arith::div_s32(age * size, life);
        const float bx = float(s16(rdram, e + obj::kX)), by = float(height6 / 6), bz = float(s16(rdram, e + obj::kZ));
        std::array<float, 3> p{bx, by, bz};
        if (direction != 0x800) {
            const float pitch = float(zarnet_arith::div_s32(direction * 360, 2048));
            position_matrix(rdram, ctx, turn, 0.0f, pitch, 0.0f, 1.0f, bx, by, bz);
            p = transform(rdram, ctx, turn, 0.0f, 0.0f, float(4 * d));
        }
        position_matrix(rdram, ctx, e + 0x1C, 0.0f, 0.0f, 0.0f, 1.0f, p[0], p[1], p[2]);
    }
    pop_frame(ctx, 0x50);
}

// Spinning quad: the four vertices at a0 (x and y only, in the order 0, 1,
// 3, 2) on a square of the quad radius turned by a1 degrees.
GAME_FUNC(ovl_a, 800EB7E8, 0x1DC) {
    const uint32_t vertices = U32(ctx->r4);
    const int32_t angle = int32_t(U32(ctx->r5));
    const double k = constant(rdram, kDegreesToRadians), radius = constant(rdram, kQuadRadius);
    constexpr uint32_t kOrder[4] = {0, 1, 3, 2};
    push_frame(ctx, 0x18);
    for (uint32_t j = 0; j < 4; ++j) {
        const float a = float(double(angle + 90 * int32_t(j)) * k);
        const float s = call_trig(rdram, ctx, true, a), c = call_trig(rdram, ctx, false, a);
        const uint32_t v = vertices + 16 * kOrder[j];
        put16(rdram, v, uint16_t(zarnet_arith::trunc_w_s(float(radius * s))));
        put16(rdram, v + 2, uint16_t(zarnet_arith::trunc_w_s(float(radius * c))));
    }
    pop_frame(ctx, 0x18);
}

// Object colour command at a0 for entry a1: white where the backdrop colour
// brightens, else the channel lifted by 128; the alpha ramps up with the
// object's scale, holds at 196, and ramps down.
GAME_FUNC(ovl_a, 800EBA58, 0x104) {
    const uint32_t at = U32(ctx->r4), e = U32(ctx->r5);
    uint32_t rgb = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const int32_t c = s16(rdram, kColour + 2 * i);
        rgb |= uint32_t(c > 127 ? 255 : c + 128) << (24 - 8 * i);
    }
    const double s = f32(rdram, e + obj::kScale);
    const double slope = 2 * constant(rdram, kAlphaSlope);
    uint32_t alpha = 196;
    if (s < constant(rdram, kAlphaRise)) {
        alpha = uint32_t(zarnet_arith::trunc_w_d(slope * (s - constant(rdram, kAlphaBase)))) & 0xFF;
    } else if (s > constant(rdram, kAlphaFall)) {
        alpha = uint32_t(zarnet_arith::trunc_w_d(
                    slope * (constant(rdram, kAlphaTop) - (s - constant(rdram, kAlphaFall))))) &
                0xFF;
    }
    put32(rdram, at, kPrimColor);
    put32(rdram, at + 4, rgb | alpha);
}

// ==== Frame build ==================================================================================

// Backdrop frame build (a0 model node, a1 stage node, a2 frame counter):
// moving parts, model switching, the part lists, the stage and model
// matrices, the effects, the list of draw node 0 (the flash and the model's
// list, or the empty one) in this frame's half, the track, the colour
// excess; the next frame takes the other half.
GAME_FUNC(ovl_a, 800EFCE8, 0x6B8) {
    const uint32_t model = U32(ctx->r4), stage = U32(ctx->r5), counter = U32(ctx->r6);
    const uint32_t toggle = u32(rdram, kToggle);
    put32(rdram, kWritePointer, u32(rdram, kFrameBlock) + kHalfBytes * toggle);
    if (s32(rdram, kShownModel) >= 0) {
        args(ctx, u32(rdram, kPhase));
        GAME_CALL(800EFB88);
    }
    const uint32_t spin = s32(rdram, kLoadedModel) <= 4 ? counter : 0;
    switch_models(rdram, ctx);
    const int32_t shown = s32(rdram, kShownModel);
    if (shown >= 0) {
        args(ctx, u32(rdram, kIntensity), counter);
        GAME_CALL(800EF234);
    }
    const int32_t loaded = s32(rdram, kLoadedModel);
    if (loaded >= 0) {
        if (loaded <= 4) {
            position_matrix(rdram, ctx, stage + 0x1C, -7.5f, 0.0f, 0.0f, 0.3f, -260.4f, -169.5f, 924.3f);
        } else {
            position_matrix(rdram, ctx, stage + 0x1C, 0.0f, 0.0f, 0.0f, 0.3f, 0.0f, 0.0f, 0.0f);
        }
        const float scale = f32(rdram, kLevel) * float(s16(rdram, u32(rdram, kModelHeader) + 0x1A)) * (1.0f / 2048.0f);
        const float pitch =
            float(double(f32(rdram, kModelAngles + 4)) + constant(rdram, kModelSpin) * double(int32_t(spin)));
        position_matrix(rdram, ctx, model + 0x1C, f32(rdram, kModelAngles), pitch, f32(rdram, kModelAngles + 8), scale,
                        f32(rdram, kModelPosition), f32(rdram, kModelPosition + 4), f32(rdram, kModelPosition + 8));
        if (s32(rdram, kEffectsMode) != 0) {
            args(ctx, counter);
            GAME_CALL(800EF774);
        }
    }
    args(ctx, toggle, uint32_t(zarnet_arith::div_s32(s32(rdram, kIntensity), 2) + 128), 0);
    GAME_CALL(800EBB5C);

    const uint32_t list = shown == -1 ? kEmptyModelList : kNodeList;
    ListCell out{rdram, kWritePointer};
    put32(rdram, kDrawNodes + 0x10, out.start());
    if (out.room(kFlashBytes)) {
        args(ctx, kWritePointer, 255, kColour);
        GAME_CALL(800EB030);
    } else {
        note_dropped();
    }
    out.call(list);
    out.close();
    put32(rdram, kDrawNodes + kNodeSize + 0x10, list);
    put32(rdram, kDrawNodes + 2 * kNodeSize + 0x10, list);

    step_track(rdram);
    colour_excess(rdram);
    put32(rdram, kToggle, toggle ^ 1);
}

// Moving parts for phase word a0: the swinging parts of the word's group
// turn by the group's amplitude scaled by the phase (counted back down in
// the reverse half); those of other groups rest.
GAME_FUNC(ovl_a, 800EFB88, 0x160) {
    const uint32_t w = U32(ctx->r4);
    if (item(rdram, 0).count(rdram) == 0) return;
    int32_t p = int32_t(w & 0x3F);
    if (w & 0x40) p = 64 - p;
    const uint32_t group = (w >> 7) & 3;
    const int32_t amplitude = s16(rdram, kAmplitudes + 2 * group);
    const uint32_t n = item_count(rdram);
    for (uint32_t k = 0; k < n; ++k) {
        const Item d = item(rdram, k);
        const uint16_t flags = d.flags(rdram);
        if ((flags & kSwinging) == 0) continue;
        const int32_t c = (flags & 0xF) == group ? zarnet_arith::div_s32(amplitude * p, 64) : 0;
        const int32_t pitch = d.pitch(rdram) != 0 ? c + d.pitch(rdram) : -c;
        position_matrix(rdram, ctx, part(rdram, k) + 0x1C, 0.0f, float(pitch), 0.0f, 1.0f, float(d.x(rdram)),
                        float(d.y(rdram)), float(d.z(rdram)));
    }
}

// Billboard pass of the engine step: the object entries' hierarchy update,
// then every living object and every billboard turned to face the camera at
// the position its world matrix gives, sized by the appearance level.
GAME_FUNC(ovl_a, 800EBF6C, 0x184) {
    const uint32_t frame = push_frame(ctx, 0x40);
    const uint32_t view = frame + 0x20; // x, y, z, angles 1-3
    args(ctx, u32(rdram, kObjectBlock));
    GAME_CALL(80002568);
    args(ctx, view, view + 4, view + 8, view + 12);
    put32(rdram, frame + 16, view + 16);
    put32(rdram, frame + 20, view + 20);
    GAME_CALL(800F3894);
    const float a1 = f32(rdram, view + 12), a2 = f32(rdram, view + 16), a3 = f32(rdram, view + 20);
    const double size = 0.5 * constant(rdram, kBillboardSize);
    const float level = f32(rdram, kLevel);
    for (uint32_t k = 0; k < kObjects; ++k) {
        const uint32_t e = object(rdram, k);
        if (s16(rdram, e + obj::kAge) <= 0) {
            hide(rdram, e);
            continue;
        }
        show(rdram, e);
        const auto p = transform(rdram, ctx, e + 0x5C, 0.0f, 0.0f, 0.0f);
        const float scale =
            float(double(f32(rdram, e + obj::kScale)) * size * s16(rdram, e + obj::kSizeFactor) * level);
        position_matrix(rdram, ctx, e + 0x5C, a1, a2, a3, scale, p[0], p[1], p[2]);
    }
    ctx->f12.fl = a1;
    ctx->f14.fl = a2;
    ctx->r6 = S32(float_to_bits(a3));
    GAME_CALL(800EF0EC);
    pop_frame(ctx, 0x40);
}

// Billboards facing the camera (angles f12, f14, a2): each record in use
// whose billboard is on and not disabled this pass gets its part's world
// matrix turned by the angles at the appearance level.
GAME_FUNC(ovl_a, 800EF0EC, 0x148) {
    const float a1 = ctx->f12.fl, a2 = ctx->f14.fl, a3 = bits_to_float(U32(ctx->r6));
    const float level = f32(rdram, kLevel);
    const uint32_t n = billboard_count(rdram);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = record(i);
        if (s16(rdram, u32(rdram, r) + 4) < 0 || u16(rdram, r + 0x0E) != 0) continue;
        const uint32_t node = u32(rdram, r + 4);
        const auto p = transform(rdram, ctx, node + 0x5C, 0.0f, 0.0f, 0.0f);
        position_matrix(rdram, ctx, node + 0x5C, a1, a2, a3, level, p[0], p[1], p[2]);
    }
}

// Draw-layer pass (a0 reference depth: the mean depth of the present object
// slots, 0x7FFFFFFF with none): with no model every part is hidden on the
// node list; model 7 lays its parts in front of or behind the slots (group
// parts of another group hidden); other models use layers 6 and 0, or the
// far flag for a negative depth. Visible objects go behind or in front too.
GAME_FUNC(ovl_a, 800F0548, 0x1C8) {
    const int32_t reference = int32_t(U32(ctx->r4));
    const int32_t shown = s32(rdram, kShownModel);
    if (shown == -1) {
        for (uint32_t k = 0; k < kParts; ++k) {
            put32(rdram, part(rdram, k) + 0x10, kNodeList);
            hide(rdram, part(rdram, k));
        }
    } else {
        const uint32_t n = item_count(rdram);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t p = part(rdram, k);
            const uint16_t flags = item(rdram, k).flags(rdram);
            if (shown == 7) {
                put8(rdram, p + 0x18, reference > depth(rdram, p) ? 4 : 3);
                if ((flags & kGroupOnly) && int32_t(flags & 0xF) != s32(rdram, kPhase)) hide(rdram, p);
            } else if (reference < 0) {
                put8(rdram, p + 0x18, (flags & kFarPart) ? 0 : 6);
            } else {
                put8(rdram, p + 0x18, reference > depth(rdram, p) ? 6 : 0);
            }
        }
    }
    for (uint32_t k = 0; k < kObjects; ++k) {
        const uint32_t e = object(rdram, k);
        if (hidden(rdram, e)) continue;
        put8(rdram, e + 0x18, reference <= depth(rdram, e) ? 0 : shown > 6 ? 5 : 6);
    }
}

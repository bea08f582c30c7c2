// Pre-match scene objects each frame (ovl_c): the animation step (fade,
// bounce, home interpolation, step motion) that fills the object's
// transform, the draw step that opens and closes the object's list around
// the draw dispatcher, the dispatcher over the kinds' draw routines, and the
// full-screen picture of kind 0x0B.
#include "prematch_drawing/prematch_drawing.hpp"
#include "prematch_logic.hpp"

using namespace game_code::prematch;
using game_code::prematch::logic::enter;
using game_code::prematch::logic::leave;
using game_code::prematch::logic::Saved;
namespace st = game_code::prematch::state;
namespace of = game_code::prematch::state::object_field;
namespace nf = game_code::prematch::state::node_field;

GAME_DECL(800F1ED8);
GAME_DECL(800F2C58);
GAME_DECL(80031C90);
GAME_DECL(8011A32C);
GAME_DECL(801197D8);
GAME_DECL(8012CB84);
GAME_DECL(80134E94);
// The draw routines of the kind table.
GAME_DECL(801351EC);
GAME_DECL(8013EC84);
GAME_DECL(8012E8DC);
GAME_DECL(8012EF90);
GAME_DECL(80142848);
GAME_DECL(8012E280);
GAME_DECL(80136B90);
GAME_DECL(80138288);
GAME_DECL(80137E64);
GAME_DECL(80136540);
GAME_DECL(80137174);
GAME_DECL(8013772C);
GAME_DECL(8012FB1C);
GAME_DECL(8012FBE4);
GAME_DECL(8012D93C);
GAME_DECL(80132B24);
GAME_DECL(8012F51C);
GAME_DECL(80132B68);
GAME_DECL(80132C78);
GAME_DECL(8013A278);
GAME_DECL(8013B540);
GAME_DECL(8013B9B4);
GAME_DECL(8013BE18);
GAME_DECL(8013D0CC);
GAME_DECL(8013DBA8);
GAME_DECL(80135694);
GAME_DECL(801344E8);
GAME_DECL(80135CFC);
GAME_DECL(80138D28);
GAME_DECL(80138ED0);
GAME_DECL(8013FE10);
GAME_DECL(801414E4);
GAME_DECL(8013F368);
GAME_DECL(80142654);
GAME_DECL(80142544);
GAME_DECL(80130128);
GAME_DECL(801308E8);
GAME_DECL(80130BF4);
GAME_DECL(801318C0);
GAME_DECL(80131030);
GAME_DECL(801318FC);
GAME_DECL(80132308);
GAME_DECL(80132D9C);
GAME_DECL(8013394C);
GAME_DECL(8012E500);
GAME_DECL(8013DEC8);
GAME_DECL(8013242C);
GAME_DECL(801325C0);

namespace {

// Doubles of the overlay's data that shape the animation.
constexpr uint32_t kC0 = 0x801742A0, kC1 = 0x801742A8, kC2 = 0x80174370, kC3 = 0x80174378, kC4 = 0x80174380,
                   kC5 = 0x80174388, kC6 = 0x80174390, kC7 = 0x80174398, kC8 = 0x801743A0, kC9 = 0x801743A8,
                   kC10 = 0x801743B0;

// The object transform: position, three angles, scale.
namespace xf {
constexpr uint32_t kX = 0x00, kY = 0x04, kZ = 0x08, kA = 0x0C, kB = 0x10, kC = 0x14, kScale = 0x18;
}

int32_t motion_scaled(uint32_t m, int32_t v) {
    if (m == 1 || m == 5) return v * 128;
    if (m == 2 || m == 6) return v;
    return v * 64;
}

int32_t trunc(double v) { return zarnet_arith::trunc_w_d(v); }

struct Transform {
    uint8_t* rdram;
    uint32_t at;
    float get(uint32_t field) const { return f32(rdram, at + field); }
    void set(uint32_t field, float v) const { putf(rdram, at + field, v); }
    void add(uint32_t field, double v) const { set(field, float(double(get(field)) + v)); }
};

// The bounce value and speed of object o for this frame (linked objects
// follow their link). `old` is the value before the step.
void bounce(uint8_t* rdram, uint32_t o, int16_t old) {
    const uint32_t linked = u32(rdram, o + of::kLinked);
    uint16_t flags = u16(rdram, o + of::kFlags);
    if (linked != 0 && (u16(rdram, linked + of::kFlags) & 0x10)) {
        put16(rdram, o + of::kBounce, u16(rdram, linked + of::kBounce));
        return;
    }
    if ((flags & 0x10) == 0) return;
    int16_t b;
    int8_t speed = s8(rdram, o + of::kBounceSpeed);
    if (flags & 0x80) {
        b = int16_t(old + speed);
        if (b < 0) {
            speed = int8_t(speed + 8);
            if (b < -20) b = -20, speed = 0;
        } else if (old >= 0) {
            speed = int8_t(speed - 1);
        } else {
            b = 0, speed = 0;
        }
    } else {
        b = int16_t(old < 0 ? old + speed : old - speed);
        if ((old > 0 && b > 0) || (old < 0 && b < 0)) {
            const int32_t size = b < 0 ? -b : b;
            if (size > 127) speed = 2;
            else if (size >= 64) speed = int8_t(speed + 1);
            else speed = int8_t(speed - 1);
        } else {
            b = 0, speed = 0;
        }
    }
    put16(rdram, o + of::kBounce, uint16_t(b));
    put8(rdram, o + of::kBounceSpeed, uint8_t(speed));
    if (b == 0 && speed == 0) put16(rdram, o + of::kFlags, uint16_t(flags & ~0x10));
}

// Moves the transform towards the object's home by the bounce value; at
// rest the object arrives there (or switches off).
void home(uint8_t* rdram, uint32_t o, const Transform& X, int16_t old) {
    const uint32_t t = u32(rdram, o + of::kTemplate);
    const uint8_t type = u8(rdram, t + 0x0F);
    const bool kept = (type & 0x20) != 0;
    const int32_t hx = kept ? s16(rdram, o + of::kHomeX) : s16(rdram, t);
    const int32_t hy = kept ? s16(rdram, o + of::kHomeY) : s16(rdram, t + 2);
    const int32_t s = int32_t(u16(rdram, t + 4)) - s16(rdram, o + of::kSize);
    const int32_t m = s16(rdram, o + of::kBounce);
    int32_t n = 0;
    if (m > 0 || old > 0) {
        n = m;
        if (!kept) X.add(xf::kScale, f64(rdram, kC4) * double(s * m));
    } else if (m < 0 || old < 0) {
        n = m + 127;
        X.add(xf::kScale, f64(rdram, kC5) * double(n * s));
        if (kept) {
            const int8_t speed = s8(rdram, o + of::kBounceSpeed);
            if (speed != 0) X.add(xf::kScale, double(X.get(xf::kScale)) * f64(rdram, kC6) * double(speed - 6));
            X.add(xf::kC, f64(rdram, kC7) * double(m));
        }
    }
    const float x = f32(rdram, o + of::kX), y = f32(rdram, o + of::kY);
    X.set(xf::kX, X.get(xf::kX) + (float(hx) - x) * float(n) * 0.007874016f);
    X.set(xf::kY, X.get(xf::kY) + (float(hy) - y) * float(n) * 0.007874016f);
    if (m != 0) return;
    uint16_t flags = u16(rdram, o + of::kFlags);
    if (flags & 0x40) {
        flags = uint16_t(flags & ~0x40);
        putf(rdram, o + of::kX, float(hx));
        putf(rdram, o + of::kY, float(hy));
        put16(rdram, o + of::kSize, u16(rdram, t + 4));
        if ((type & 0x10) && u16(rdram, o + of::kValue) == 2) put16(rdram, o + of::kValue, 0);
        const uint16_t kind = u16(rdram, o + of::kKind);
        if ((kind & 0xFF40) == 0x3240) put16(rdram, o + of::kKind, uint16_t(kind & 0x321F));
    }
    if (flags & 0x20) {
        flags = uint16_t((flags & ~0x21) | 0x01);
        put8(rdram, o + of::kAlpha, 0);
    }
    put16(rdram, o + of::kFlags, flags);
}

// The step motion towards the requested step; L and H are the scaled
// requested and arrival steps from the start of the frame.
void step_motion(uint8_t* rdram, uint32_t o, uint8_t type, int32_t L, int32_t H, uint8_t target) {
    const int16_t v = s16(rdram, o + of::kStepVelocity);
    const int8_t requested = s8(rdram, o + of::kRequested), current = s8(rdram, o + of::kStep);
    if (v != 0) {
        const int16_t offset = int16_t(s16(rdram, o + of::kStepOffset) + v);
        put16(rdram, o + of::kStepOffset, uint16_t(offset));
        const int16_t d = (type & 0x0B) == 1 ? 3 : 2;
        put16(rdram, o + of::kStepVelocity, uint16_t(int16_t(v < 0 ? v - d : v + d)));
        if ((v < 0 && offset < L) || (v > 0 && offset > L)) {
            put16(rdram, o + of::kStepOffset, uint16_t(H));
            put16(rdram, o + of::kStepVelocity, 0);
            const uint8_t arrival = u8(rdram, o + of::kArrival);
            put8(rdram, o + of::kStep, arrival);
            put8(rdram, o + of::kRequested, arrival);
            if (o == u32(rdram, st::kPanel18First)) put8(rdram, o + of::kAlpha, target);
        }
    } else if (current != requested) {
        put16(rdram, o + of::kStepVelocity, uint16_t(current < requested ? 1 : -1));
        const uint16_t flags = u16(rdram, o + of::kFlags);
        const int32_t lo = (flags >> 8) & 15, hi = (flags >> 12) & 15;
        int32_t next = requested;
        if (lo == hi) next = requested;
        else if (lo < requested) next = hi;
        else if (hi > requested) next = lo;
        put8(rdram, o + of::kArrival, uint8_t(next));
    }
}

// The angles that the step offset turns (by motion type).
void motion_output(uint8_t* rdram, uint32_t o, uint32_t m, uint8_t type, const Transform& X) {
    const int16_t offset = s16(rdram, o + of::kStepOffset);
    const uint8_t count = u8(rdram, o + of::kStepOffset + 1);
    if (m == 1) {
        if (type & 0x40) X.set(xf::kY, X.get(xf::kY) + float(offset));
        if (type & 0x80) X.set(xf::kX, X.get(xf::kX) + float(offset));
        return;
    }
    int32_t k;
    int32_t sign = 1;
    if (m == 5) {
        k = trunc(f64(rdram, kC8) * double(count * 180));
        sign = -1;
    } else if (m == 3 || m == 8) {
        k = trunc(f64(rdram, kC9) * double((offset & 0x7F) * 360));
    } else {
        k = trunc(f64(rdram, kC10) * double(count * 180));
    }
    if (type & 0x40) X.set(xf::kA, X.get(xf::kA) + float(sign * k));
    if (type & 0x80) X.set(xf::kB, X.get(xf::kB) + float(sign * k));
}

// ---- the dispatcher's table ----------------------------------------------------------

struct Kind {
    uint8_t high;
    uint32_t vram;
    TranslatedFunc* draw;
    bool style_list; // the style's list is called after the routine
};
constexpr Kind kKinds[] = {
    {0x06, 0x801351EC, func_801351EC, false}, {0x07, 0x8013EC84, func_8013EC84, true},
    {0x08, 0x8012E8DC, func_8012E8DC, true},  {0x09, 0x8012EF90, func_8012EF90, true},
    {0x0B, 0x80142848, func_80142848, true},  {0x0C, 0x8012E280, func_8012E280, true},
    {0x10, 0x80136B90, func_80136B90, true},  {0x11, 0x80138288, func_80138288, true},
    {0x12, 0x80137E64, func_80137E64, true},  {0x13, 0x80136540, func_80136540, true},
    {0x14, 0x80137174, func_80137174, true},  {0x15, 0x8013772C, func_8013772C, true},
    {0x21, 0x8012FB1C, func_8012FB1C, true},  {0x24, 0x8012FBE4, func_8012FBE4, true},
    {0x30, 0x8012D93C, func_8012D93C, true},  {0x31, 0x80132B24, func_80132B24, true},
    {0x32, 0x8012F51C, func_8012F51C, true},  {0x33, 0x80132B68, func_80132B68, true},
    {0x34, 0x80132C78, func_80132C78, true},  {0x51, 0x8013A278, func_8013A278, true},
    {0x54, 0x8013B540, func_8013B540, true},  {0x55, 0x8013B9B4, func_8013B9B4, true},
    {0x57, 0x8013BE18, func_8013BE18, true},  {0x58, 0x8013D0CC, func_8013D0CC, true},
    {0x59, 0x8013D0CC, func_8013D0CC, true},  {0x5A, 0x8013D0CC, func_8013D0CC, true},
    {0x5B, 0x8013D0CC, func_8013D0CC, true},  {0x5C, 0x8013DBA8, func_8013DBA8, false},
    {0x62, 0x80135694, func_80135694, false}, {0x64, 0x801344E8, func_801344E8, true},
    {0x65, 0x80135CFC, func_80135CFC, false}, {0x66, 0x80138D28, func_80138D28, true},
    {0x67, 0x80138ED0, func_80138ED0, true},  {0x68, 0x8013FE10, func_8013FE10, true},
    {0x69, 0x801414E4, func_801414E4, true},  {0x6C, 0x801414E4, func_801414E4, true},
    {0x6A, 0x8013F368, func_8013F368, true},  {0x6B, 0x80142654, func_80142654, true},
    {0x6D, 0x80142544, func_80142544, true},  {0x73, 0x80130128, func_80130128, true},
    {0x74, 0x801308E8, func_801308E8, true},  {0x75, 0x80130BF4, func_80130BF4, true},
    {0x78, 0x801318C0, func_801318C0, true},  {0x79, 0x80131030, func_80131030, true},
    {0x7A, 0x801318FC, func_801318FC, true},  {0x7B, 0x80132308, func_80132308, true},
    {0x7C, 0x80132D9C, func_80132D9C, true},  {0x7D, 0x8013394C, func_8013394C, true},
    {0x81, 0x8012E500, func_8012E500, true},  {0x82, 0x8013DEC8, func_8013DEC8, true},
    {0x83, 0x8013242C, func_8013242C, true},  {0x84, 0x801325C0, func_801325C0, true},
};

const Kind* kind_of(uint32_t high) {
    for (const Kind& k : kKinds) {
        if (k.high == high) return &k;
    }
    return nullptr;
}

constexpr uint32_t kImages = 0x8016A5A0; // u16 resource number by kind
constexpr uint32_t kTexts = 0x8012E8C0;  // two u16 text arguments by kind (0xF000 ... 0xF0BE)
constexpr uint32_t kFirstUntabledText = 0xF0BF;

// The closing commands of an object's list (G_ENDDL, G_DL) go into the
// frame's closing reserve, which the room check keeps free for them.
void closing(uint8_t* rdram, uint32_t cell, uint32_t w0, uint32_t w1) { Out{rdram, cell}.raw(w0, w1); }

// ---- the full-screen picture -----------------------------------------------------------

constexpr uint32_t kPictureScale = 0x801752D8; // double
constexpr uint32_t kPicture = 21;
constexpr uint32_t kPictureRows = 11, kPictureColumns = 6;
constexpr uint32_t kPictureSetUp = 8, kPictureCommands = kPictureSetUp + kPictureRows + 50 + 1;

} // namespace

// a0 object, a1 value: the value scaled by the object's motion type.
GAME_FUNC(ovl_c, 8011A32C, 0x4C) {
    const uint32_t t = u32(rdram, U32(ctx->r4) + of::kTemplate);
    ctx->r2 = S32(motion_scaled(u8(rdram, t + 0x0F) & 15, int32_t(U32(ctx->r5))));
}

// Animation step: a0 object, a1 this frame's object flags, a2 the transform
// to fill, a3 the object scale (float bits); stack: the panel record, and
// the object index plus twice the panel index.
GAME_FUNC(ovl_c, 8011A378, 0xC7C) {
    const uint32_t o = U32(ctx->r4), f = U32(ctx->r5);
    const Transform X{rdram, U32(ctx->r6)};
    const float scale = game_code::bits_to_float(U32(ctx->r7));
    const uint32_t panel = u32(rdram, sp(ctx) + 16), q = u32(rdram, sp(ctx) + 20);
    const uint32_t t = u32(rdram, o + of::kTemplate);
    const uint8_t type = u8(rdram, t + 0x0F);
    const uint32_t m = type & 15;
    const int32_t L = motion_scaled(m, s8(rdram, o + of::kRequested));
    const int32_t H = motion_scaled(m, s8(rdram, o + of::kArrival));

    const int16_t slide = s16(rdram, panel + st::panel_field::kSlide);
    X.set(xf::kX, f32(rdram, o + of::kX));
    X.set(xf::kY, float(double(f32(rdram, o + of::kY)) - f64(rdram, kC0)));
    X.set(xf::kZ, float(int16_t(s16(rdram, panel + st::panel_field::kSlideTarget) - slide)));
    for (uint32_t a : {xf::kA, xf::kB, xf::kC}) X.set(a, 0.0f);
    X.set(xf::kScale, float(f64(rdram, kC1) * double(s16(rdram, o + of::kSize))));
    if (slide != 0 && (f & 0x21) == 0) X.set(xf::kC, float((slide * (int32_t(q & 3) * 2 - 3)) / 2));

    uint16_t flags = u16(rdram, o + of::kFlags);
    if (flags & 0x01) {
        put8(rdram, o + of::kAlpha, 0);
        return;
    }

    // Fade towards T with a step that grows by V each frame.
    uint8_t target = 0;
    int32_t speed = 4;
    if (flags & 0x02) target = 0;
    else if ((flags & 0x04) && (f & 0x01)) target = 128;
    else if (f & 0x11) target = 255, speed = 2;
    uint8_t alpha = u8(rdram, o + of::kAlpha);
    if (alpha != target) {
        const int8_t e = int8_t(u8(rdram, o + of::kFadeTimer) + speed);
        put8(rdram, o + of::kFadeTimer, uint8_t(e));
        const double n = target > alpha ? alpha + f64(rdram, kC2) * e : alpha - f64(rdram, kC3) * e;
        if (target > alpha ? n > target : n < target) {
            alpha = target;
            put8(rdram, o + of::kFadeTimer, 0);
        } else {
            alpha = uint8_t(trunc(n));
        }
        put8(rdram, o + of::kAlpha, alpha);
    }

    // Shade and depth offset (the highlight counter of a selected object).
    put8(rdram, o + of::kShade, 128);
    const uint32_t linked = u32(rdram, o + of::kLinked);
    if (linked != 0) {
        put16(rdram, o + of::kDepthOffset, u16(rdram, linked + of::kDepthOffset));
    } else if ((u16(rdram, o + of::kKind) >> 8) == 0x81) {
        put8(rdram, o + of::kShade, 0);
    } else if (f & 0x10) {
        put16(rdram, o + of::kDepthOffset, 0);
        put8(rdram, o + of::kShade, 0);
    } else if (alpha == 255 && (f & 0x0A)) {
        put16(rdram, o + of::kDepthOffset, uint16_t((u16(rdram, o + of::kDepthOffset) + 1) & 0xFF));
        put8(rdram, o + of::kShade, 0);
    } else {
        put16(rdram, o + of::kDepthOffset, 0);
    }

    if (alpha == 0) {
        if (m != 0) {
            const uint8_t arrival = u8(rdram, o + of::kArrival);
            put8(rdram, o + of::kStep, arrival);
            put8(rdram, o + of::kRequested, arrival);
        }
        put16(rdram, o + of::kStepOffset, uint16_t(L));
        put16(rdram, o + of::kStepVelocity, 0);
        put8(rdram, o + of::kBounceSpeed, 0);
        put16(rdram, o + of::kBounce, 0);
        return;
    }

    if ((u16(rdram, t + 0x14) & 0x200) == 0) {
        const int16_t old = s16(rdram, o + of::kBounce);
        bounce(rdram, o, old);
        flags = u16(rdram, o + of::kFlags);
        if (flags & 0x80) {
            const int16_t b = s16(rdram, o + of::kBounce);
            X.set(xf::kC, X.get(xf::kC) + float(b));
            if (b == 0 && u8(rdram, o + of::kBounceSpeed) == 0) put16(rdram, o + of::kFlags, uint16_t(flags & ~0x80));
        } else {
            home(rdram, o, X, old);
        }
    }
    if (m != 0) step_motion(rdram, o, type, L, H, target);
    X.set(xf::kScale, X.get(xf::kScale) * scale);
    motion_output(rdram, o, m, type, X);
}

// Draw step: a0 object, a1 its transform, a2 panel index (unused), a3 the
// object flags. Shows the object's node with its matrix and depth and
// writes the object's list: five set-up commands, the kind's drawing, G_ENDDL.
GAME_FUNC(ovl_c, 8011A084, 0x2A8) {
    const uint32_t o = U32(ctx->r4), x = U32(ctx->r5), f = U32(ctx->r7);
    const uint32_t node = u32(rdram, o + of::kNode);
    if (node == 0) return;
    const uint8_t alpha = u8(rdram, o + of::kAlpha);
    const Out out{rdram, kListCell};
    // A frame without room for the set-up leaves the object hidden.
    if (alpha == 0 || !out.room(5 * 8)) {
        put8(rdram, node + nf::kType, u8(rdram, node + nf::kType) | 0x80);
        put32(rdram, node + nf::kList, st::kHiddenList);
        return;
    }
    const Saved fr = enter(rdram, ctx, 48);
    put32(rdram, fr.sp + 0x28, o);
    put32(rdram, node + nf::kList, out.at());
    put8(rdram, node + nf::kType, u8(rdram, node + nf::kType) & 0x7F);
    const float s = f32(rdram, x + xf::kScale);
    args(ctx, node + nf::kMatrix, u32(rdram, x + xf::kA), u32(rdram, x + xf::kB), u32(rdram, x + xf::kC));
    // The console adds the scale to each coordinate of the translation.
    stack_words(rdram, ctx,
                {game_code::float_to_bits(s), game_code::float_to_bits(f32(rdram, x + xf::kX) + s),
                 game_code::float_to_bits(f32(rdram, x + xf::kY) + s),
                 game_code::float_to_bits(f32(rdram, x + xf::kZ) + s)});
    GAME_CALL(80031C90);
    double depth = double(s16(rdram, o + of::kDepth) * 1024);
    if (f & 0x02) depth -= 2048.0;
    putf(rdram, u32(rdram, node + nf::kSlot) + nf::kSlotDepth, float(depth));
    Out list{rdram, kListCell};
    const bool opaque = alpha == 255 && (u16(rdram, u32(rdram, o + of::kTemplate) + 0x14) & 0x800) == 0;
    list.raw(kPipeSync, 0);
    list.raw(0xE200001C, opaque ? 0x0F0A4000 : 0x00504240);
    list.raw(0xE2001E01, 0);
    list.raw(kEnvColor, 0x000000FF);
    list.raw(kPrimColor, alpha);
    args(ctx, kListCell, o, o);
    GAME_CALL(801197D8);
    closing(rdram, kListCell, kEndDl, 0);
    leave(rdram, ctx, fr);
}

// Draw dispatcher: a0 the list cell, a1 the object, a2 the object again.
// The kind's high byte chooses the draw routine; kinds outside the table
// draw the kind's image. The routine works on a copy of the cell, which
// goes back into *a0 at the end.
GAME_FUNC(ovl_c, 801197D8, 0x4D8) {
    const uint32_t cell = U32(ctx->r4), o = U32(ctx->r5), passed = U32(ctx->r6);
    const uint32_t style = u32(rdram, o + of::kStyle);
    // An object without a style entry has nothing to draw with.
    if (style == 0) return;
    const Frame fr = open_frame(rdram, ctx, cell, 0x30);
    const uint32_t local = fr.cell();
    const uint32_t kind = u16(rdram, o + of::kKind), high = kind >> 8;
    bool style_list = true;
    if (high >= 0xF0 && high <= 0xF3) {
        const bool tabled = kind < kFirstUntabledText;
        args(ctx, local, o, u32(rdram, style + 4), tabled ? u16(rdram, kTexts + 4 * kind) : kind);
        stack_words(rdram, ctx,
                    {tabled ? u16(rdram, kTexts + 4 * kind + 2) : 0u,
                     uint32_t(int32_t(s16(rdram, o + of::kDepthOffset)))});
        GAME_CALL(80134E94);
        style_list = false;
    } else if (high == 0xFF) {
        closing(rdram, local, kEndDl, 0);
    } else if (const Kind* k = kind_of(high)) {
        uint32_t a2 = kind & 0xFF;
        if (high == 0x08) a2 = u16(rdram, o + of::kValue);
        if (high == 0x7C) a2 = passed;
        args(ctx, local, o, a2, passed);
        GAME_CALL_TO_(k->vram, k->draw);
        if (high == 0x06) closing(rdram, local, kEndDl, 0);
        style_list = k->style_list;
    } else {
        const uint32_t image = load_image(rdram, ctx, local, u16(rdram, kImages + 2 * kind));
        args(ctx, local, o, u32(rdram, style + 4), image);
        stack_words(rdram, ctx, {0});
        GAME_CALL(8012CB84);
    }
    if (style_list && u32(rdram, style) != 0) closing(rdram, local, kDl, u32(rdram, style) ^ 0x80000000);
    close_frame(rdram, ctx, fr, cell);
}

// Kind 0x0B: the 320 x 240 picture of resource 21 as a mesh of 5 x 10
// quads, each loading only its own texels (and a one-texel margin). The
// whole mesh or nothing: a frame without room for it gets G_ENDDL alone.
GAME_FUNC(ovl_c, 80142848, 0x3A8) {
    const uint32_t cell = U32(ctx->r4);
    const Frame fr = open_frame(rdram, ctx, cell);
    const uint32_t local = fr.cell();
    Out out{rdram, local};
    const uint32_t header = CALL_RESULT(800F1ED8, kPicture, fr.x(), fr.x() + 4);
    const uint32_t mesh_bytes = 8 * (kPictureCommands - 1) + 50 * kTileLoadBytes;
    if (header != 0 && out.room(mesh_bytes, kPictureRows * kPictureColumns)) {
        const uint32_t image = u32(rdram, fr.x()), palette = u32(rdram, fr.x() + 4);
        out.raw(kCombineTexture0, kCombineTexture1);
        out.raw(0xE2001E01, 0);
        out.raw(0xFD100000, palette ^ 0x80000000);
        out.raw(0xE8000000, 0);
        out.raw(0xF5000100, 0x07000000);
        out.raw(0xE6000000, 0);
        out.raw(0xF0000000, 0x073FC000);
        out.raw(kPipeSync, 0);
        const double scale = f64(rdram, kPictureScale);
        constexpr int32_t kColumnX[kPictureColumns] = {-160, -96, -32, 32, 96, 160};
        for (uint32_t r = 0; r < kPictureRows; ++r) {
            const int32_t a = int32_t(3 * r);
            const uint32_t v = pool(rdram);
            out.raw(r % 2 == 0 ? 0x0100600C : 0x01006018, vertex_address(rdram, ctx, v));
            const int32_t y = trunc(double(8 * a - 104) * scale);
            for (uint32_t k = 0; k < kPictureColumns; ++k) {
                const uint32_t at = pool(rdram);
                position(rdram, at, trunc(double(kColumnX[k]) * scale), y);
                texel(rdram, at, int32_t(0x800 * k), a * 256);
                advance_pool(rdram, 1);
            }
            if (r == 0) continue;
            for (uint32_t k = 0; k < 5; ++k) {
                const int32_t row = int32_t(24 * r), column = int32_t(64 * k);
                args(ctx, local, image, 1, 320);
                stack_words(rdram, ctx,
                            {240, uint32_t(std::max(column - 1, 0)), uint32_t(std::max(row - 25, 0)),
                             uint32_t(std::min(column + 65, 319)), uint32_t(std::min(row + 1, 239))});
                GAME_CALL(800F2C58);
                const auto q = r % 2 == 1 ? quad_words(k, k + 1, k + 7, k + 6) : quad_words(k + 6, k + 7, k + 1, k);
                out.raw(q.first, q.second);
            }
        }
    }
    closing(rdram, local, kEndDl, 0);
    close_frame(rdram, ctx, fr, cell);
}

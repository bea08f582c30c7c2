// The match camera: the update with its request scan and roll (one body over
// the fan edition's hooks), the group camera, the pair camera with its shots
// and swing, and the focus camera with its sub-shots and orbit. Angle wraps
// turn at most four times and then reduce by the remainder, so a huge or
// non-finite angle cannot hold the frame.
#include <algorithm>
#include <cmath>

#include "game_code/ovl_d_frames.hpp"
#include "presentation.hpp"

using namespace game_code::presentation;
namespace update_frame = game_code::ovl_d_frames::camera_update;
namespace group_frame = game_code::ovl_d_frames::group_camera;
namespace pair_frame = game_code::ovl_d_frames::pair_camera;
namespace focus_frame = game_code::ovl_d_frames::focus_camera;

GAME_DECL(800F2030);
GAME_DECL(800F20B8);
GAME_DECL(800F2974);
GAME_DECL(800F37D0);
GAME_DECL_IN(800F0774, ovl_d);
GAME_DECL_IN(800F10FC, ovl_d);
GAME_DECL_IN(800F1160, ovl_d);
GAME_DECL_IN(800F1170, ovl_d);
GAME_DECL_IN(800F3594, ovl_d);

namespace {

// Set to 0 when the request word was 0xFFFF and to 1 otherwise. With 0 the mode dispatch runs no
// camera and merely sends the roll target to 0.
constexpr uint32_t kRequestPresent = 0x801520FC;
// Tells a focus shot's first frame from the later ones. The pair and group paths clear it, so the
// next focus request gets the first-frame bit 0x40 again.
constexpr uint32_t kFocusRunning = 0x8015D790;
constexpr uint32_t kPositions = 0x8015D7B0; // 20 bytes each: -x, y, z
constexpr uint32_t kRollTarget = 0x8015D908;
constexpr uint32_t kRoll = 0x8015D90C;
// Shared by the group and pair cameras, so a change between them eases on from the zoom the other
// left.
constexpr uint32_t kZoom = 0x8015D910;
constexpr uint32_t kCurrent = 0x8015D914; // eye x, y, z, target x, y, z
// Kept between frames. The cameras skip writing it when the wanted move is small, and the easing
// then goes on toward the older values.
constexpr uint32_t kDesired = 0x8015D92C;
constexpr uint32_t kCopy = 0x8015D948;
constexpr uint32_t kView = 0x8015D8E4;
constexpr uint32_t kSlotData = 0x8009D630; // 2480 bytes per slot
constexpr uint32_t kSlotStride = 2480;

double d(const uint8_t* rdram, uint32_t a) { return f64(rdram, a); }

struct Pos {
    float x, y, z;
};
// The index is masked, so -1 reads slot 3 and 4 reads slot 0 instead of memory outside the table.
// The z here has the opposite sign to the camera's z, which is why the cameras negate it when they
// build a centre.
Pos position(const uint8_t* rdram, int32_t i) {
    const uint32_t at = kPositions + 20 * uint32_t(i & 3);
    return {f32(rdram, at), f32(rdram, at + 4), f32(rdram, at + 8)};
}
// The slot float tested for +-0 (on the floor) and its heading.
float slot_float(const uint8_t* rdram, int32_t i) { return f32(rdram, kSlotData + kSlotStride * uint32_t(i & 3)); }
// Unlike position, an index outside 0 to 3 gives a heading of 0 and not that of a masked slot.
float slot_heading(const uint8_t* rdram, int32_t i) {
    return (i >= 0 && i < 4) ? f32(rdram, 0x8009D698 + kSlotStride * uint32_t(i)) : 0.0f;
}

// Overwrites f12 and f14 in the context, so a value handed over in those registers must be read
// before this is called. A result other than exactly 1 counts as outside.
bool inside(uint8_t* rdram, zarnet_context* ctx, float x, float z) {
    ctx->f12.fl = x;
    ctx->f14.fl = z;
    GAME_CALL(80014C70);
    return U32(ctx->r2) == 1;
}

int32_t draw(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(80032050);
    return int32_t(U32(ctx->r2));
}

float hypot2(uint8_t* rdram, zarnet_context* ctx, float a, float b) { return game_sqrt(rdram, ctx, a * a + b * b); }

// An angle brought into one period: the period subtracted while above it and
// `add` added while negative, four turns at most, then by the remainder. A
// non-finite angle (or period) gives 0.
float wrap(float h, double period, double add) {
    // With a period of 360 for both numbers, 800 becomes 440 and then 80, and -30 becomes 330. A
    // value equal to the period stays as it is, since the test is for strictly greater.
    if (!std::isfinite(h) || !std::isfinite(period) || !std::isfinite(add)) return 0.0f;
    int turns = 0;
    while (double(h) > period && turns++ < 4) h = float(double(h) - period);
    // Reached with a value still too large after four turns: 2000 with period 360 is down to 560
    // here and the remainder gives 200. The test for a positive period keeps fmod from dividing by
    // zero.
    if (double(h) > period && period > 0) h = float(std::fmod(double(h), period));
    // The negative side gets its own four turns.
    turns = 0;
    while (h < 0.0f && turns++ < 4) h = float(double(h) + add);
    // fmod keeps the sign of its first operand, so adding `add` lifts the result above zero: -2000
    // with 360 is at -560 after four turns, the remainder is -200 and the result 160.
    if (h < 0.0f && add > 0) h = float(std::fmod(double(h), add) + add);
    return std::isfinite(h) ? h : 0.0f;
}

// Current toward desired, component by component.
void ease(uint8_t* rdram, const uint32_t factors[6]) {
    // Components 0 to 2 are the eye and 3 to 5 the target, and the factor addresses must come in
    // the same order.
    for (uint32_t k = 0; k < 6; ++k) {
        const double f = d(rdram, factors[k]);
        const float cur = f32(rdram, kCurrent + 4 * k), want = f32(rdram, kDesired + 4 * k);
        const double step = f * (double(cur) - double(want));
        // The factor is also the threshold: for a positive factor, a step below it means the gap
        // is under one unit, and the value lands on the desired one. With factor 0.1, 100 toward
        // 50 goes to 95, while 50.5 goes straight to 50. A NaN in the current value fails the
        // comparison too and is replaced by the desired value.
        putf(rdram, kCurrent + 4 * k, std::fabs(step) >= f ? float(double(cur) - step) : want);
    }
}
// Copies the raw words, so the two cameras are bit for bit equal afterwards and the next easing
// step has no gap to close.
void cut(uint8_t* rdram) {
    for (uint32_t k = 0; k < 6; ++k) put32(rdram, kCurrent + 4 * k, u32(rdram, kDesired + 4 * k));
}

// The current camera into the copy and the view (z components negated).
void output(uint8_t* rdram, uint32_t from = 0) {
    // A `from` above 0 leaves the earlier components of both the copy and the view untouched, for
    // the entries that come in partway through the output step.
    for (uint32_t k = from; k < 6; ++k) {
        const float v = f32(rdram, kCurrent + 4 * k);
        putf(rdram, kCopy + 4 * k, v);
        putf(rdram, kView + 4 * k, (k == 2 || k == 5) ? -v : v);
    }
}

void set_desired(uint8_t* rdram, uint32_t k, float v) { putf(rdram, kDesired + 4 * k, v); }

// The result is a bit mask. Bits 0 to 3 are tested by wrestler index, and the group camera also
// reads bits 6 to 9.
int32_t selectable(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(801284C8);
    return int32_t(U32(ctx->r2));
}

// Callers check the range of the result before they use it as a shift count in the selectable
// mask.
int32_t opponent_of(uint8_t* rdram, zarnet_context* ctx, int32_t w) {
    args(ctx, uint32_t(w));
    GAME_CALL(800FB740);
    return int32_t(U32(ctx->r2));
}

} // namespace

// ---- the camera update ---------------------------------------------------------------

namespace {

// The address is taken from the current stack pointer, so this holds only while the update's frame
// is on top. The cameras receive the address as an argument before they push frames of their own.
uint32_t list_at(const zarnet_context* ctx) { return sp(ctx) + update_frame::kList; }
int32_t list_count(const uint8_t* rdram, const zarnet_context* ctx) {
    return s32(rdram, sp(ctx) + update_frame::kCount);
}

// The pair camera, or a focus request's focus camera, over the frame's list.
void pair_or_focus(uint8_t* rdram, zarnet_context* ctx) {
    const uint16_t request = u16(rdram, kCameraRequest);
    // Masking with 0x3C drops the two lowest code bits, so codes 0 to 19 go to the pair camera. A
    // focus needs code 20 or more and a wrestler number in bits 8 to 10: 0x0114 is a focus on
    // wrestler 0, while 0x0014 names nobody and falls to the pair camera.
    if ((request & 0x3C) < 20 || (request & 0x700) == 0) {
        args(ctx, uint32_t(int32_t(int16_t(request))), list_at(ctx));
        GAME_CALL(800F11A4);
        putf(rdram, kRollTarget, 0.0f);
        put16(rdram, kFocusRunning, 0);
        return;
    }
    // Must come before the flag is set below. The request is then read from memory again so that
    // the camera sees the added bit.
    if (s16(rdram, kFocusRunning) == 0) put16(rdram, kCameraRequest, uint16_t(request | 0x40));
    args(ctx, uint32_t(int32_t(s16(rdram, kCameraRequest))), list_at(ctx));
    GAME_CALL(800F270C);
    // Clearing the request lets the next update's scan fill it again, as the scan writes only into
    // a zero request. The pair path above leaves the request standing.
    put16(rdram, kCameraRequest, 0);
    put16(rdram, kFocusRunning, 1);
}

// The common tail: the roll eased toward its target, the frame closed.
void roll_and_return(uint8_t* rdram, zarnet_context* ctx) {
    const float roll = f32(rdram, kRoll), target = f32(rdram, kRollTarget);
    // The factor serves as both the easing rate and the size below which the roll becomes exactly
    // 0. With 0.1 and target 0, a roll of 1 goes to 0.9 and so on, and is set to 0 once it falls
    // under 0.1. A non-finite roll is also reset here.
    if (roll != target) {
        const double factor = d(rdram, 0x801548F0);
        float next = float(double(roll) + factor * (double(target) - double(roll)));
        if (!std::isfinite(next) || double(std::fabs(next)) < factor) next = 0.0f;
        putf(rdram, kRoll, next);
    }
    // Both registers are reloaded through the frame before it is popped. The opening at 800F0528
    // stores the return address but not s5, so the s5 slot must be filled before control gets
    // here.
    const uint32_t frame = sp(ctx);
    ctx->r21 = S32(u32(rdram, frame + update_frame::kS5));
    ctx->r31 = S32(u32(rdram, frame + update_frame::kRa));
    pop_frame(ctx, update_frame::kSize);
}

} // namespace

// a0 screen code: opens the update's frame with a1 = the request and goes on
// in the fan edition's hook, which comes back at 0x800F053C.
GAME_FUNC(ovl_d, 800F0528, 0x14) {
    // This frame stays open across the tail call and is popped by roll_and_return, so a path that
    // continues from here has to end there.
    const uint32_t frame = push_frame(ctx, update_frame::kSize);
    put32(rdram, frame + update_frame::kRa, U32(ctx->r31));
    ctx->r5 = S32(u16(rdram, kCameraRequest));
    GAME_TAIL_CALL(8003B130);
}

// The body: request, positions, list, request scan, mode dispatch. s5 = the
// screen code; the hook left the single-port flag at sp+0x1C.
GAME_FUNC_IN(ovl_d, 800F053C, 0x238) {
    // Uses the frame already open and pushes none.
    const uint32_t frame = sp(ctx);
    const uint16_t request = u16(rdram, kCameraRequest);
    // Stays true for a request of 0xFFFF, so the dispatch below still zeroes the roll target. It
    // turns false when no wrestler could be listed, and then the roll target is left alone.
    bool dispatch = true;
    // 0xFFFF suspends the cameras for one update: the word is reset to 0 here, which the next
    // update takes as an ordinary empty request.
    if (request == 0xFFFF) {
        put16(rdram, kCameraRequest, 0);
        put16(rdram, kRequestPresent, 0);
        put32(rdram, frame + update_frame::kCount, 0);
    } else {
        put16(rdram, kRequestPresent, 1);
        if ((request & 0x3F) == 0x21) {
            // The high byte holds the wrestler number plus one: 0x0221 gives index 1 and reads the
            // halfword at 0x800A44D2.
            const int32_t index = int8_t(uint8_t(request >> 8)) - 1;
            args(ctx, uint32_t(index), uint32_t(int32_t(s16(rdram, 0x800A44D0 + 2 * uint32_t(index)))));
            GAME_CALL(800E8948);
        }
        for (uint32_t i = 0; i < 4; ++i) {
            // The list starts as 0, 1, 2, 3 even for absent wrestlers. When fewer than two are
            // kept below, the second entry read by the pair camera is thus still a valid index.
            put16(rdram, frame + update_frame::kList + 2 * i, uint16_t(i));
            // An absent wrestler keeps the position from an earlier update, since its entry is not
            // rewritten.
            if (s16(rdram, kPresent + 2 * i) < 0) continue;
            const uint32_t slot = 0x8009D6F0 + kSlotStride * i, at = kPositions + 20 * i;
            putf(rdram, at, -f32(rdram, slot));
            put32(rdram, at + 4, u32(rdram, slot + 4));
            put32(rdram, at + 8, u32(rdram, slot + 8));
        }
        const int32_t m = selectable(rdram, ctx);
        int32_t count = 4;
        // Option bit 0x200 keeps the full list with a count of 4, which leads to the router below.
        // Otherwise the list is packed in place: with 1 and 3 present and selectable it becomes 1,
        // 3, 2, 3 with a count of 2.
        if ((u32(rdram, kOptionWord) & 0x200) == 0) {
            count = 0;
            for (int32_t i = 0; i < 4; ++i) {
                if (s16(rdram, kPresent + 2 * uint32_t(i)) >= 0 && (m >> i) & 1) {
                    put16(rdram, frame + update_frame::kList + 2 * uint32_t(count++), uint16_t(i));
                }
            }
        }
        // The count goes into the frame because the dispatch, and the entries that continue after
        // the router, read it there and not from this local.
        put32(rdram, frame + update_frame::kCount, uint32_t(count));
        if (count == 0) dispatch = false;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t w = s16(rdram, frame + update_frame::kList + 2 * uint32_t(k));
            if (((m >> (w & 31)) & 1) == 0) continue;
            const int32_t t = opponent_of(rdram, ctx, w);
            // The range test must precede the shift, as an opponent index outside 0 to 3 has no
            // bit in the mask.
            if (t < 0 || t > 3 || ((m >> t) & 1) == 0) continue;
            args(ctx, uint32_t(w));
            GAME_CALL(8003B198);
            const int32_t v = int16_t(U32(ctx->r2));
            // The first wrestler with a usable value wins, because its request makes the word
            // nonzero for the others. Values 8 to 11 are passed over. For wrestler 1 and value 1
            // the request is 0x0200 | 20 = 0x0214, the lowest focus code, and the dispatch below
            // acts on it in this same update.
            if (u16(rdram, kCameraRequest) == 0 && v != 0 && (v < 8 || v > 11)) {
                put16(rdram, kCameraRequest, uint16_t(((w + 1) << 8) | (v + 19)));
            }
            args(ctx, uint32_t(w));
            GAME_CALL(80128580);
            // Runs whether or not this wrestler set the request, so the byte is refreshed for each
            // wrestler that passed the tests above.
            put8(rdram, 0x8009D5C8 + uint32_t(w & 3), uint8_t(U32(ctx->r2)));
        }
    }
    // A nonzero screen code skips the cameras, but the roll is still eased and the frame closed.
    if (dispatch && (U32(ctx->r21) & 0xFFFF) == 0) {
        if (s16(rdram, kRequestPresent) == 0) {
            putf(rdram, kRollTarget, 0.0f);
        } else if (list_count(rdram, ctx) > 2) {
            // The router gets the request code in r2. This path leaves without the common tail;
            // the entries 800F07B4 and 800F07C8 go on with the same frame and run the tail
            // themselves.
            ctx->r2 = S32(u16(rdram, kCameraRequest) & 0x3F);
            GAME_TAIL_CALL(8003B200);
        } else {
            pair_or_focus(rdram, ctx);
        }
    }
    roll_and_return(rdram, ctx);
}

// The mode dispatch on the update's frame (the list and its count there).
GAME_FUNC_IN(ovl_d, 800F0774, 0x40) {
    // Here the stored count takes the place of the body's dispatch flag, so an empty list leaves
    // even the roll target as it was.
    if (list_count(rdram, ctx) > 0 && (U32(ctx->r21) & 0xFFFF) == 0) {
        if (s16(rdram, kRequestPresent) == 0) {
            putf(rdram, kRollTarget, 0.0f);
        } else if (list_count(rdram, ctx) > 2) {
            ctx->r2 = S32(u16(rdram, kCameraRequest) & 0x3F);
            GAME_TAIL_CALL(8003B200);
        } else {
            pair_or_focus(rdram, ctx);
        }
    }
    roll_and_return(rdram, ctx);
}

// The group camera, then the request cleared.
GAME_FUNC_IN(ovl_d, 800F07B4, 0x14) {
    // Runs on the update's open frame. Clearing the focus flag makes a later focus request start
    // as a new shot.
    GAME_CALL(800F08E8);
    put16(rdram, kCameraRequest, 0);
    putf(rdram, kRollTarget, 0.0f);
    put16(rdram, kFocusRunning, 0);
    roll_and_return(rdram, ctx);
}

// The pair or focus camera over the list the router may have replaced.
GAME_FUNC_IN(ovl_d, 800F07C8, 0x120) {
    pair_or_focus(rdram, ctx);
    roll_and_return(rdram, ctx);
}

// ---- group camera -------------------------------------------------------------------

namespace {

constexpr uint32_t kGroupFactors[6] = {0x80154958, 0x80154960, 0x80154968, 0x80154970, 0x80154978, 0x80154980};

void close_group(uint8_t* rdram, zarnet_context* ctx) {
    ctx->r31 = S32(u32(rdram, sp(ctx) + group_frame::kRa));
    pop_frame(ctx, group_frame::kSize);
}

// The output step's stores from component `from` on, with the current
// camera handed in f0, f2, f4, f6, f8, f10.
void group_output_from(uint8_t* rdram, zarnet_context* ctx, uint32_t from) {
    // The registers are copied out before anything else runs. The whole current camera is stored,
    // whatever `from` is; the copy and the view are written from that component on.
    const float values[6] = {ctx->f0.fl, ctx->f2.fl, ctx->f4.fl, ctx->f6.fl, ctx->f8.fl, ctx->f10.fl};
    for (uint32_t k = 0; k < 6; ++k) putf(rdram, kCurrent + 4 * k, values[k]);
    output(rdram, from);
    close_group(rdram, ctx);
}

} // namespace

// Frames the bounding box of the chosen wrestlers. With none chosen the
// camera only eases toward where it was going.
GAME_FUNC(ovl_d, 800F08E8, 0x814) {
    const uint32_t frame = push_frame(ctx, group_frame::kSize);
    put32(rdram, frame + group_frame::kRa, U32(ctx->r31));
    const int32_t m = selectable(rdram, ctx);
    // With option bit 0x400 the mask's low bits choose the wrestlers directly. Otherwise bits 6 to
    // 9 are inverted and moved down, so a set bit excludes its wrestler: a mask of 0x0040 gives
    // 0xE, which leaves out wrestler 0 and admits 1 to 3.
    const int32_t s = (u32(rdram, kOptionWord) & 0x400) ? m : int32_t(((uint32_t(m) & 0xFFFF) ^ 0x3C0) >> 6);
    int32_t n = 0;
    float min_x = 0, max_x = 0, min_z = 0, max_z = 0, sum_y = 0;
    bool chosen[4] = {};
    for (int32_t i = 0; i < 4; ++i) {
        if (s16(rdram, kPresent + 2 * uint32_t(i)) < 0 || ((s >> i) & 1) == 0) continue;
        chosen[i] = true;
        const Pos p = position(rdram, i);
        // The first wrestler seeds the box. Starting from the zeros would pull the origin into it.
        if (n == 0) {
            min_x = max_x = p.x, min_z = max_z = p.z;
        } else {
            min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
            min_z = std::min(min_z, p.z), max_z = std::max(max_z, p.z);
        }
        sum_y += p.y;
        ++n;
    }
    if (n > 0) {
        float cx = float(double(max_x + min_x) * d(rdram, 0x801548F8));
        // Negated to go from the positions' z to the camera's z.
        float cz = float(-(double(max_z + min_z) * d(rdram, 0x801548F8)));
        float cy = sum_y / float(n);
        float size = float(d(rdram, 0x80154908) *
                           std::max(d(rdram, 0x80154900) * std::fabs(double(max_x - min_x)), double(std::fabs(max_z - min_z))));
        // A group this wide with its centre this far along z gets a fixed framing of the origin
        // instead. The size is replaced as well, so the zoom eases toward 14.
        if (size >= d(rdram, 0x80154910) && cz >= d(rdram, 0x80154918)) cy = 150.0f, cx = 0.0f, cz = 0.0f, size = 14.0f;
        float zoom = f32(rdram, kZoom);
        // Moves a fraction of the gap per frame and is stored for the next one.
        zoom = float(double(zoom) - d(rdram, 0x80154920) * double(zoom - size));
        putf(rdram, kZoom, zoom);
        // The zoom drives both height and distance: at zoom 5 the eye is at height 500 and 900
        // beyond the centre in z.
        float ex = cx, ey = 300.0f + 40.0f * zoom, ez = cz + 400.0f + 100.0f * zoom;
        bool lift = false;
        // Looks for a chosen wrestler on the floor whose z has reached the limit for that index.
        // The search ends at the first one found, whether or not the inner test then succeeds.
        for (int32_t i = 0; i < 4 && !lift; ++i) {
            if (!chosen[i] || slot_float(rdram, i) != 0.0f) continue;
            if (position(rdram, i).z >= d(rdram, 0x80154928 + 8 * uint32_t(i))) {
                // Goes over all four positions, chosen or not. The view is lifted when one of them
                // lies at or below the low z limit, so the group is stretched across the depth of
                // the picture.
                for (int32_t j = 0; j < 4; ++j) {
                    if (position(rdram, j).z <= d(rdram, 0x80154948)) lift = true;
                }
                break;
            }
        }
        if (lift) {
            cz = float(d(rdram, 0x80154950) * double(cz + 50.0f));
            ey += 200.0f, ez -= 200.0f;
        }
        const float eye_gap = hypot2(rdram, ctx, f32(rdram, kCurrent) - ex, f32(rdram, kCurrent + 8) - ez);
        const float target_gap = hypot2(rdram, ctx, f32(rdram, kCurrent + 12) - cx, f32(rdram, kCurrent + 20) - cz);
        // Dead zone measured on the ground plane from the current camera. With an eye gap of 79
        // and a target gap of 39 the old desired values stay, which keeps small movements from
        // shaking the picture.
        if (eye_gap >= 80.0f || target_gap >= 40.0f) {
            set_desired(rdram, 0, ex), set_desired(rdram, 1, ey), set_desired(rdram, 2, ez);
            set_desired(rdram, 3, cx), set_desired(rdram, 5, cz);
        }
        const float ty = cy - 10.0f * zoom;
        // The target height has its own dead zone, so it can change while the horizontal part
        // holds still, and the other way round.
        if (std::fabs(f32(rdram, kCurrent + 16) - ty) >= 40.0f) set_desired(rdram, 4, ty);
    }
    // Outside the test for chosen wrestlers, so an ongoing move still finishes when there are
    // none.
    ease(rdram, kGroupFactors);
    output(rdram);
    close_group(rdram, ctx);
}

// Later points of the output step: the stores from the copy, from the view
// eye, from the view target on (values in f0-f10).
GAME_FUNC_IN(ovl_d, 800F10FC, 0x64) { group_output_from(rdram, ctx, 0); }
GAME_FUNC_IN(ovl_d, 800F1160, 0x10) { group_output_from(rdram, ctx, 2); }
GAME_FUNC_IN(ovl_d, 800F1170, 0x34) { group_output_from(rdram, ctx, 3); }

// ---- pair camera ---------------------------------------------------------------------

namespace {

// Written both by the shot choice and by the last stage of the pair camera, which can turn 0 into
// 19. The next frame starts from whatever was stored.
constexpr uint32_t kShot = 0x80152100;
constexpr uint32_t kLastRandomShot = 0x801520FE;
// Nonzero while a shot is being held. The automatic choice draws a new shot only when this is 0.
constexpr uint32_t kShotActive = 0x80152102;
constexpr uint32_t kShotFrames = 0x8015D792;
// Set when shot 13 is chosen and reused while it lasts, so its direction does not follow the
// wrestlers.
constexpr uint32_t kShotAngle = 0x8015D794;
constexpr uint32_t kPairFactors[6] = {0x80154AA8, 0x80154AB0, 0x80154AB8, 0x80154AC0, 0x80154AC8, 0x80154AD0};

// The pair camera runs as three functions joined by tail calls. Its frame carries the centre, the
// eye and the heading between them, since C++ locals end with each function.
float frame_f(const uint8_t* rdram, const zarnet_context* ctx, uint32_t off) { return f32(rdram, sp(ctx) + off); }
void frame_put(uint8_t* rdram, const zarnet_context* ctx, uint32_t off, float v) { putf(rdram, sp(ctx) + off, v); }

int32_t random_shot(uint8_t* rdram, zarnet_context* ctx) {
    int32_t shot;
    do {
        // Draws again until the shot differs from the last random one, so no random shot comes
        // twice running. A draw of 13 leaves remainder 3 and gives shot 10.
        shot = 7 + zarnet_arith::rem_s32(draw(rdram, ctx), 5);
    } while (shot == s16(rdram, kLastRandomShot));
    put16(rdram, kLastRandomShot, uint16_t(shot));
    return shot;
}

} // namespace

// a0 request (cut bit 0x80), a1 the list: measures the pair, picks the shot
// and its eye, then goes on with the viewing direction.
GAME_FUNC(ovl_d, 800F11A4, 0xE8C) {
    const uint32_t request = U32(ctx->r4), list = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, pair_frame::kSize);
    put32(rdram, frame + pair_frame::kRa, U32(ctx->r31));
    put16(rdram, frame + pair_frame::kRequest, uint16_t(request));
    // The list is read through the passed address, which lies in the update's frame below the one
    // just pushed. The mask keeps both indices within 0 to 3.
    const int32_t a = s16(rdram, list) & 3, b = s16(rdram, list + 2) & 3;
    const Pos pa = position(rdram, a), pb = position(rdram, b);
    const float dx = float(double(std::fabs(pa.x - pb.x)) * d(rdram, 0x80154988));
    const float dy = std::fabs(pa.y - pb.y), dz = std::fabs(pa.z - pb.z);
    const float spread = std::max({dx, dz, dy});
    const float size = float(double(spread) * d(rdram, 0x80154990));
    const double h = d(rdram, 0x80154998);
    float cx = float(double(pa.x + pb.x) * h), cy = float(double(pa.y + pb.y) * h), cz = float(-(double(pa.z + pb.z) * h));
    float zoom_target;
    // The order of the tests matters. A close pair gets a fixed zoom, larger when the heights
    // differ much. Next, a centre with low z gets a zoom in proportion to the size, whatever that
    // is. The remaining sizes go in steps of 8, 16 and 21, and the last two draw the centre toward
    // the origin or put it there.
    if (size < d(rdram, 0x801549A0)) {
        zoom_target = dy >= d(rdram, 0x801549A8) ? 4.0f : 2.0f;
    } else if (cz < d(rdram, 0x801549B0)) {
        zoom_target = float(double(size) * d(rdram, 0x801549C8));
    } else if (size < d(rdram, 0x801549B8)) {
        zoom_target = 8.0f;
    } else if (size < d(rdram, 0x801549C0)) {
        zoom_target = 16.0f, cx = float(double(cx) * h), cz = float(double(cz) * h);
    } else {
        zoom_target = 21.0f, cx = 0.0f, cz = 0.0f;
    }
    const bool cut_bit = (request & 0x80) != 0;
    float zoom = f32(rdram, kZoom);
    // A cut takes the new zoom at once, because easing would leave the picture still zooming after
    // the jump.
    zoom = cut_bit ? zoom_target : float(double(zoom) - d(rdram, 0x801549D0) * double(zoom - zoom_target));
    putf(rdram, kZoom, zoom);
    const float pair_distance = hypot2(rdram, ctx, dx, dz);
    const bool outside = !inside(rdram, ctx, pa.x, pa.z) || !inside(rdram, ctx, pb.x, pb.z);

    const int32_t code = int32_t(request & 0x3F);
    int32_t shot = s16(rdram, kShot);
    // Code 0 leaves the choice to the camera. Another code names the shot itself.
    if (code == 0) {
        const int32_t m = selectable(rdram, ctx);
        int32_t v = 0;
        for (int32_t w : {a, b}) {
            const int32_t t = opponent_of(rdram, ctx, w);
            if (t >= 0 && t < 32 && ((m >> t) & 1)) {
                args(ctx, uint32_t(w));
                GAME_CALL(8001170C);
                // The two results are combined with OR, so 8 from one wrestler and 1 from the
                // other give 9 and take the branch for 9 below.
                v |= int32_t(U32(ctx->r2));
            }
        }
        if (v == 0) {
            put16(rdram, kShotActive, 0);
            // A running shot is held until the combined value drops to 0; just the frame count
            // moves on.
            shot = 0;
        } else if (s16(rdram, kShotActive) != 0) {
            put16(rdram, kShotFrames, uint16_t(s16(rdram, kShotFrames) + 1));
        } else {
            put16(rdram, kShotActive, 1);
            put16(rdram, kShotFrames, 0);
            if (v < 9) {
                shot = random_shot(rdram, ctx);
                if (v == 8) {
                    args(ctx, uint32_t(a));
                    GAME_CALL(800FB68C);
                    const bool a_marked = (U32(ctx->r2) & 0x10) != 0;
                    args(ctx, uint32_t(b));
                    GAME_CALL(800FB68C);
                    const bool b_marked = (U32(ctx->r2) & 0x10) != 0;
                    // With neither wrestler marked the active flag is dropped again, so the choice
                    // is repeated on the next frame.
                    if (!a_marked && !b_marked) {
                        put16(rdram, kShotActive, 0);
                        shot = 0;
                    } else {
                        // Shot 10 becomes 13, the same distance seen from a stored angle. The
                        // angle is taken from the marked wrestler's side of the pair.
                        if (shot == 10) shot = 13;
                        const float x_difference = a_marked ? pa.x - pb.x : pb.x - pa.x;
                        putf(rdram, kShotAngle, game_atan2(rdram, ctx, x_difference, -dz));
                    }
                } else if (double(pair_distance) > d(rdram, 0x801549D8)) {
                    // For a pair this far apart the plain view is used, yet the active flag stays
                    // set, so no shot is drawn for the rest of this run.
                    shot = 0;
                }
            } else if (v == 9) {
                shot = 15 + zarnet_arith::rem_s32(draw(rdram, ctx), 4);
            } else {
                shot = 0;
            }
        }
    } else if (s16(rdram, kShotActive) == 0 || code != shot) {
        // A changed code, or one that comes while no shot is active, restarts the frame count.
        put16(rdram, kShotFrames, 0);
        shot = code;
        put16(rdram, kShotActive, 1);
    } else {
        put16(rdram, kShotFrames, uint16_t(s16(rdram, kShotFrames) + 1));
    }
    // Shot 12 gives way to a random one on the frame its count reaches 42.
    if (shot == 12 && s16(rdram, kShotFrames) > 41) {
        shot = random_shot(rdram, ctx);
        put16(rdram, kShotFrames, 0);
    }
    // Stored before the eye is worked out, because the last stage reads the shot from memory.
    put16(rdram, kShot, uint16_t(shot));

    float ex, ey, ez;
    const float zoom_y = 300.0f + 40.0f * zoom;
    switch (shot) {
    case 1: ex = cx - 380, ey = 300, ez = cz + 380; break;
    case 2: ex = cx - 600, ey = 500, ez = cz + 600; break;
    case 3: ex = cx - 700, ey = 800, ez = cz + 700; break;
    // In several shots a wrestler outside raises the eye, here from 130 to 400.
    case 4: ex = cx - 100, ey = outside ? 400 : 130, ez = cz + 300; break;
    case 5:
        cx = 0, cy = 200, cz = 0;
        ex = -500, ey = 500, ez = -500;
        // The current camera is set along with the shot, so the viewing angle measured below
        // already matches and there is no swing or easing into this view.
        for (uint32_t k = 0; k < 6; ++k) {
            const float now[6] = {-500, 500, -500, 0, 200, 0};
            putf(rdram, kCurrent + 4 * k, now[k]);
        }
        break;
    case 6: ex = 250, ey = 350, ez = 250; break;
    case 7: ex = cx + 100, ey = cy + 300, ez = cz + 200; break;
    case 8: ex = cx + 400, ey = outside ? 300 : 200, ez = cz; break;
    case 9: ex = cx - 400, ey = outside ? 300 : 150, ez = cz + 100; break;
    case 10: ex = cx, ey = outside ? 400 : 130, ez = cz + 300; break;
    case 11: ex = cx, ey = outside ? 400 : 700 - cy, ez = cz + 100; break;
    case 12:
        ex = cx + 10, ey = 400, ez = cz + 100;
        // A high centre inside moves the eye low and closer: at a centre height of 150 the eye is
        // at height 30 and 150 beyond the centre.
        if (!outside && cy > 120) ey = 180 - cy, ez = cz + 300 - cy;
        break;
    case 13: {
        const float angle = f32(rdram, kShotAngle);
        // The eye stands on a circle of radius 300 around the centre at the stored angle.
        ex = cx + 300.0f * game_sin(rdram, ctx, angle);
        ey = outside ? 400 : 130;
        ez = cz - 300.0f * game_cos(rdram, ctx, angle);
        break;
    }
    case 14: {
        // Ignores the pair and looks at wrestler 1 from close by: for position (0, 10, 100) the
        // target is (0, 10, -70) and the eye (0, 40, -50).
        const Pos p1 = position(rdram, 1);
        cx = p1.x, cy = p1.y, cz = 30 - p1.z;
        ex = p1.x, ey = 50 - p1.y, ez = 50 - p1.z;
        break;
    }
    case 15:
        if (cy >= 230) {
            ex = cx + 200, ey = 120, ez = cz + 200;
        } else {
            ex = cx, ey = 400, ez = cz + 400;
        }
        break;
    case 16: ex = cx, ey = cy + 400, ez = cz + 200; break;
    case 17:
        // Picks a fixed spot from the centre's signs: the left or right side for a negative z,
        // otherwise the front.
        if (cz < 0) {
            ex = cx < 0 ? -430 : 430, ez = 0;
        } else {
            ex = 0, ez = 430;
        }
        ey = 150;
        break;
    case 18:
        if (cy < 230) {
            ex = cx < 0 ? -480 : 480, ey = 120, ez = cz + 150;
        } else {
            ex = cx < 0 ? -430 : 430, ey = 600, ez = cz < 0 ? -430 : 430;
        }
        break;
    // Serves shots 0 and 19 and codes without a case of their own.
    default: {
        if (!inside(rdram, ctx, cx, cz)) {
            cx = float(double(cx) * d(rdram, 0x80154A28));
            cz = float(double(cz) * d(rdram, 0x80154A28));
        }
        ex = cx, ey = zoom_y, ez = cz + 350.0f + 80.0f * zoom;
        const bool a_edge = slot_float(rdram, a) == 0.0f && pa.z >= d(rdram, 0x80154A30);
        const bool b_edge = slot_float(rdram, b) == 0.0f && pb.z >= d(rdram, 0x80154A38);
        const double low = d(rdram, 0x80154A40);
        // The same lift as in the group camera, with the low limit tested on these two wrestlers
        // alone.
        if ((a_edge || b_edge) && (pa.z <= low || pb.z <= low)) {
            cz = float(d(rdram, 0x80154A48) * double(cz + 50.0f));
            ey += 200.0f, ez -= 200.0f;
        }
        break;
    }
    }
    // The frame holds the centre first and the eye second, the reverse of the current and desired
    // cameras. The last stage swaps them back.
    const float values[6] = {cx, cy, cz, ex, ey, ez};
    for (uint32_t k = 0; k < 6; ++k) frame_put(rdram, ctx, pair_frame::kCentre + 4 * k, values[k]);
    // The angle runs from target to eye with x as the first argument, which is why a sine gives x
    // and a cosine gives z when the eye is rebuilt.
    ctx->f2.fl = game_atan2(rdram, ctx, f32(rdram, kCurrent) - f32(rdram, kCurrent + 12),
                            f32(rdram, kCurrent + 8) - f32(rdram, kCurrent + 20));
    ctx->f4.d = d(rdram, 0x80154A50);
    GAME_TAIL_CALL_STATIC(10, 800F2034);
}

// The first wrap's loop head: f2 = the double in f0.
GAME_FUNC(ovl_d, 800F2030, 0x4) {
    // Enters the first wrap from the double in f0. The period in f4 must already be loaded.
    ctx->f2.fl = float(ctx->f0.d);
    GAME_TAIL_CALL_STATIC(10, 800F2034);
}

// f2 the current viewing angle, f4 its period: the angle brought into the
// period, then the shot's direction.
GAME_STATIC_FUNC(ovl_d, 10, 800F2034, 0x84) {
    // Saved in the frame because the next stage needs both this angle and the shot's, while the
    // registers are reused in between.
    frame_put(rdram, ctx, pair_frame::kHeading, wrap(ctx->f2.fl, ctx->f4.d, d(rdram, 0x80154A58)));
    const float cx = frame_f(rdram, ctx, pair_frame::kCentre), cz = frame_f(rdram, ctx, pair_frame::kCentre + 8);
    const float ex = frame_f(rdram, ctx, pair_frame::kCentre + 12), ez = frame_f(rdram, ctx, pair_frame::kCentre + 20);
    ctx->f12.fl = game_atan2(rdram, ctx, ex - cx, ez - cz);
    ctx->f2.d = d(rdram, 0x80154A60);
    GAME_TAIL_CALL_STATIC(10, 800F20BC);
}

GAME_FUNC(ovl_d, 800F20B8, 0x4) {
    // The matching entry for the second wrap; it expects the period in f2 and the frame of
    // 800F11A4 still open.
    ctx->f12.fl = float(ctx->f0.d);
    GAME_TAIL_CALL_STATIC(10, 800F20BC);
}

// f12 the shot's direction, f2 its period: the swing around the centre, the
// desired camera, easing or the cut, and the view.
GAME_STATIC_FUNC(ovl_d, 10, 800F20BC, 0x640) {
    const float g = wrap(ctx->f12.fl, ctx->f2.d, d(rdram, 0x80154A68));
    const float heading = frame_f(rdram, ctx, pair_frame::kHeading);
    const uint16_t request = u16(rdram, sp(ctx) + pair_frame::kRequest);
    float cx = frame_f(rdram, ctx, pair_frame::kCentre), cy = frame_f(rdram, ctx, pair_frame::kCentre + 4);
    float cz = frame_f(rdram, ctx, pair_frame::kCentre + 8);
    float ex = frame_f(rdram, ctx, pair_frame::kCentre + 12), ey = frame_f(rdram, ctx, pair_frame::kCentre + 16);
    float ez = frame_f(rdram, ctx, pair_frame::kCentre + 20);
    double delta = double(heading) - double(g);
    // Takes the difference the short way round, so that two angles on either side of the wrap
    // point are not treated as nearly a full turn apart.
    if (delta > d(rdram, 0x80154A70)) {
        delta -= d(rdram, 0x80154A78);
    } else if (delta < d(rdram, 0x80154A80)) {
        delta += d(rdram, 0x80154A88);
    }
    int32_t shot = s16(rdram, kShot);
    if (std::fabs(delta) <= d(rdram, 0x80154A90)) {
        // Once the view has come round, shot 0 is stored as 19. Both use the same eye, but 19 is
        // not below 4 and so skips the dead zone further down.
        if (heading != 0.0f && shot == 0) put16(rdram, kShot, uint16_t(shot = 19));
    } else {
        // The eye is put on a circle between the shot's direction and the current one. With g = 1,
        // a difference of 0.5 and a factor of 0.9 it lands at 1.45, a tenth of the way from the
        // current angle. Keeping the radius stops the camera from cutting through the pair.
        const float swung = float(double(g) + d(rdram, 0x80154A98) * delta);
        const float radius = hypot2(rdram, ctx, ex - cx, ez - cz);
        ex = cx + radius * game_sin(rdram, ctx, swung);
        ez = cz + radius * game_cos(rdram, ctx, swung);
    }
    bool update = true;
    // Shots 0 to 3 hold still for moves under 80 units. The distance mixes the eye's x and z with
    // the target's height, so a rising pair can also release it.
    if (shot < 4) {
        const float gx = f32(rdram, kCurrent) - ex, gy = f32(rdram, kCurrent + 16) - cy, gz = f32(rdram, kCurrent + 8) - ez;
        update = game_sqrt(rdram, ctx, gx * gx + gy * gy + gz * gz) >= 80.0f;
    }
    if (update) {
        const float values[6] = {ex, ey, ez, cx, cy, cz};
        for (uint32_t k = 0; k < 6; ++k) set_desired(rdram, k, values[k]);
    }
    // Comes after the dead zone, so the target height for a high pair is refreshed even on a frame
    // where the rest was held.
    if (cy >= 250.0f) set_desired(rdram, 4, float(double(cy) * d(rdram, 0x80154AA0)));
    if (request & 0x80) {
        cut(rdram);
    } else {
        ease(rdram, kPairFactors);
    }
    output(rdram);
    // Closes the frame that 800F11A4 opened two stages earlier.
    ctx->r31 = S32(u32(rdram, sp(ctx) + pair_frame::kRa));
    pop_frame(ctx, pair_frame::kSize);
}

GAME_FUNC(ovl_d, 800F26FC, 0x8) {}

// ---- focus camera ---------------------------------------------------------------------

namespace {

constexpr uint32_t kLastFocus = 0x80152128;
// Holds the sub-shot in use, which can differ from the requested code because codes 26 and 30 draw
// one.
constexpr uint32_t kSubShot = 0x8015212A;
constexpr uint32_t kHeightFlag = 0x8015212C;
// Runs 0 to 3 and round again, one step for each new shot other than 31 and 32.
constexpr uint32_t kCycle = 0x8015212E;
constexpr uint32_t kOrbit = 0x8015D798;
constexpr uint32_t kFocusFactors[6] = {0x80154C38, 0x80154C40, 0x80154C48, 0x80154C50, 0x80154C58, 0x80154C60};

// Shared ending of the focus camera. It needs the frame of 800F270C on top, since the return
// address comes from there.
void close_focus(uint8_t* rdram, zarnet_context* ctx) {
    output(rdram);
    ctx->r31 = S32(u32(rdram, sp(ctx) + focus_frame::kRa));
    pop_frame(ctx, focus_frame::kSize);
}

} // namespace

// a0 request (focus code, first-frame bit 0x40, cut bit 0x80, wrestler + 1 in
// the high byte), a1 the list: the focus point and the viewing direction.
GAME_FUNC(ovl_d, 800F270C, 0x268) {
    const uint32_t request = U32(ctx->r4), list = U32(ctx->r5);
    const uint32_t frame = push_frame(ctx, focus_frame::kSize);
    put32(rdram, frame + focus_frame::kRa, U32(ctx->r31));
    put16(rdram, frame + focus_frame::kRequest, uint16_t(request));
    put32(rdram, frame + focus_frame::kList, list);
    // A zero high byte gives -1, no wrestler, and the focus point then starts at the origin.
    const int32_t k = int8_t(uint8_t(request >> 8)) - 1;
    const int32_t c = int32_t(request & 0x3F);
    float fx = 0, fy = 0, fz = 0;
    if (k >= 0 && k < 4) {
        const Pos p = position(rdram, k);
        fx = p.x, fy = p.y, fz = -p.z;
    }
    if (c < 32 && s16(rdram, kDisplayLock) == 0) {
        const Pos pa = position(rdram, s16(rdram, list)), pb = position(rdram, s16(rdram, list + 2));
        // Mixes the wrestler's point with the pair's sum by a weight that follows their distance.
        // It is capped, so 500 apart weighs the same as 200.
        const float distance = std::min(200.0f, hypot2(rdram, ctx, pa.x - pb.x, pa.z - pb.z));
        const double w = d(rdram, 0x80154AD8) * double(distance);
        const double keep = d(rdram, 0x80154AE0) - w, mix = d(rdram, 0x80154AE8) * w;
        fx = float(double(fx) * keep + double(pa.x + pb.x) * mix);
        fy = float(double(fy) * keep + double(pa.y + pb.y) * mix);
        fz = float(double(fz) * keep + double(-(pa.z + pb.z)) * mix);
    }
    putf(rdram, frame + focus_frame::kFocus, fx);
    putf(rdram, frame + focus_frame::kFocus + 4, fy);
    putf(rdram, frame + focus_frame::kFocus + 8, fz);
    ctx->f12.fl = game_atan2(rdram, ctx, f32(rdram, kCurrent) - f32(rdram, kCurrent + 12),
                             f32(rdram, kCurrent + 8) - f32(rdram, kCurrent + 20));
    ctx->f2.d = d(rdram, 0x80154AF0);
    GAME_TAIL_CALL_STATIC(10, 800F2978);
}

GAME_FUNC(ovl_d, 800F2974, 0x4) {
    ctx->f12.fl = float(ctx->f0.d);
    GAME_TAIL_CALL_STATIC(10, 800F2978);
}

// f12 the current viewing angle, f2 its period: the sub-shot, the orbit and
// the eye, then easing or the cut.
GAME_STATIC_FUNC(ovl_d, 10, 800F2978, 0xC1C) {
    // Read out of f12 first, because the inside test further down overwrites that register.
    const float heading_now = wrap(ctx->f12.fl, ctx->f2.d, d(rdram, 0x80154AF8));
    const uint32_t frame = sp(ctx);
    const uint16_t request = u16(rdram, frame + focus_frame::kRequest);
    const uint32_t list = u32(rdram, frame + focus_frame::kList);
    const int32_t k = int8_t(uint8_t(request >> 8)) - 1;
    const int32_t c = int32_t(request & 0x3F);
    const bool cut_bit = (request & 0x80) != 0;
    float fx = f32(rdram, frame + focus_frame::kFocus), fy = f32(rdram, frame + focus_frame::kFocus + 4);
    float fz = f32(rdram, frame + focus_frame::kFocus + 8);
    const int32_t a = s16(rdram, list), b = s16(rdram, list + 2);
    const Pos pa = position(rdram, a), pb = position(rdram, b);
    const float hk = slot_heading(rdram, k);
    const bool known = k >= 0 && k < 4;
    // Orbit and sub-shot carry over from the previous frame unless a new shot starts below.
    float orbit = f32(rdram, kOrbit);
    int32_t sub = s16(rdram, kSubShot);

    // The first-frame bit matters when the same code is asked for again after another camera ran;
    // the code alone would look unchanged.
    if (c != s16(rdram, kLastFocus) || (request & 0x40)) {
        put16(rdram, kLastFocus, uint16_t(c));
        sub = c;
        const int32_t r = draw(rdram, ctx);
        // A draw of 9 leaves remainder 3 and gives sub-shot 23. The next line then turns 20 or 23
        // into 26 when its own draw divides by 5.
        if (c == 26 || c == 30) sub = 20 + zarnet_arith::rem_s32(r, 6);
        if ((sub == 20 || sub == 23) && zarnet_arith::rem_s32(draw(rdram, ctx), 5) == 0) sub = 26;
        if (sub == 31 || sub == 32) {
            // The circling shots start at the present viewing angle, so they set off without a
            // jump.
            orbit = heading_now;
            const bool high = std::fabs(pa.y - pb.y) > 100.0f && known && inside(rdram, ctx, position(rdram, k).x, position(rdram, k).z);
            put16(rdram, kHeightFlag, high ? 1 : 0);
        } else {
            const int32_t cycle = s16(rdram, kCycle) & 3;
            // The byte counts quarter turns, taken relative to the wrestler's heading: 1 with a
            // heading of 30 gives 60 before the scaling.
            const int32_t bearing = u8(rdram, 0x80152124 + uint32_t(cycle));
            orbit = wrap(float(d(rdram, 0x80154B00) * double(90.0f * float(bearing) - hk)), d(rdram, 0x80154B08),
                         d(rdram, 0x80154B10));
            put16(rdram, kCycle, uint16_t((cycle + 1) & 3));
            if (s16(rdram, kDisplayLock) == 0 && u8(rdram, 0x800A44A0) == 0) {
                // The roll target is set just once, when the shot starts. The focus path does not
                // reset it, so the tilt holds until another camera runs.
                put32(rdram, kRollTarget, u32(rdram, 0x80152114 + 4 * uint32_t(zarnet_arith::rem_s32(r, 3) & 3)));
            }
        }
        put16(rdram, kSubShot, uint16_t(sub));
    }

    // The two table bases lie 36 bytes apart, so the distance of sub-shot 38 would be the eye
    // height of 20. Sub-shots 20 to 37 stay clear of this.
    float distance = float(s16(rdram, 0x80152048 + 2 * uint32_t(sub & 0x3F)));
    float eye_y = float(s16(rdram, 0x8015206C + 2 * uint32_t(sub & 0x3F)));
    // Without the option bit the tables are indexed one lower, so wrestler 0 gives -1, which
    // i_known rejects.
    const int32_t i = (u32(rdram, kOptionWord) & 0x400) ? k : k - 1;
    const bool i_known = i >= 0 && i < 4;
    // Kept as a lambda so that the call is made just for sub-shots 33 and 36.
    auto scene_kind = [&]() {
        GAME_CALL(8001E6FC);
        return int32_t(U32(ctx->r2));
    };
    switch (sub) {
    case 22:
    case 25:
        // Raises an eye that is nearly level with the focus: with a margin of 20, eye 100 and
        // focus 95, the eye goes to 120.
        if (std::fabs(double(eye_y - fy)) < d(rdram, 0x80154B58)) eye_y = float(double(eye_y) + d(rdram, 0x80154B58));
        break;
    case 31:
    case 32:
        if (sub == 31 && s16(rdram, kHeightFlag) != 0) distance -= 200.0f, eye_y = 100.0f, fy += 50.0f;
        // Adds a fixed step per frame to the stored orbit, which makes the camera circle. With the
        // height flag set, sub-shot 31 also aims 70 higher in total.
        orbit = wrap(float(double(orbit) + d(rdram, 0x80154B60)), d(rdram, 0x80154B68), d(rdram, 0x80154B70));
        fy += 20.0f;
        break;
    case 33:
        if (scene_kind() == 4) {
            // Sub-shots 33 to 35 work the orbit out from the wrestler's heading on every frame, so
            // the camera turns along with the wrestler.
            orbit = wrap(float(d(rdram, 0x80154B98) * double(-hk)), d(rdram, 0x80154BA0), d(rdram, 0x80154BA8));
        } else {
            const float angle = i_known ? f32(rdram, 0x801520B8 + 4 * uint32_t(i)) : 0.0f;
            orbit = wrap(float(d(rdram, 0x80154BB0) * double(angle - hk)), d(rdram, 0x80154BB8), d(rdram, 0x80154BC0));
            if (i_known) fx += float(s16(rdram, 0x801520C8 + 2 * uint32_t(i)));
        }
        fy += 20.0f;
        if (known) eye_y += slot_float(rdram, k);
        break;
    case 34:
        orbit = wrap(float(d(rdram, 0x80154B80) * (d(rdram, 0x80154B78) - double(hk))), d(rdram, 0x80154B88),
                     d(rdram, 0x80154B90));
        fy += 40.0f;
        break;
    case 35:
        orbit = wrap(float(d(rdram, 0x80154BC8) * double(-hk)), d(rdram, 0x80154BD0), d(rdram, 0x80154BD8));
        break;
    case 36:
        if (scene_kind() == 4) {
            // Sub-shot 36 looks at a fixed place instead of the wrestler, either this point or one
            // from the tables.
            fx = 0.0f, fz = -1250.0f, orbit = 0.0f;
        } else if (i_known) {
            orbit = float(d(rdram, 0x80154BE0) * double(f32(rdram, 0x801520D0 + 4 * uint32_t(i))));
            fx = float(s16(rdram, 0x801520E0 + 2 * uint32_t(i)));
            fz = float(s16(rdram, 0x801520E8 + 2 * uint32_t(i)));
        }
        fy = 200.0f;
        break;
    default: break;
    }
    putf(rdram, kOrbit, orbit);

    ctx->r18 = S32(c);
    GAME_CALL(8003B000);
    float heading = 0.0f;
    // A result of 4 leaves the heading at 0, so the eye stands straight beyond the focus along z
    // and the orbit is not used.
    if (int32_t(U32(ctx->r2)) != 4) {
        if (cut_bit) {
            heading = orbit;
        } else {
            // Turns part of the way to the orbit per frame, along the shorter side as in the pair
            // camera.
            double delta = double(orbit) - double(heading_now);
            if (delta > d(rdram, 0x80154BE8)) {
                delta -= d(rdram, 0x80154BF0);
            } else if (delta < d(rdram, 0x80154BF8)) {
                delta += d(rdram, 0x80154C00);
            }
            heading = float(double(heading_now) + d(rdram, 0x80154C08) * delta);
        }
        if (c < 32) {
            if ((!inside(rdram, ctx, pa.x, pa.z) || !inside(rdram, ctx, pb.x, pb.z)) && eye_y < d(rdram, 0x80154C10)) {
                eye_y = float(double(eye_y) + d(rdram, 0x80154C18));
            }
            if ((slot_float(rdram, a) == 0.0f && pa.z >= d(rdram, 0x80154C20)) ||
                (slot_float(rdram, b) == 0.0f && pb.z >= d(rdram, 0x80154C28))) {
                // Replaces the eased heading outright. The cycle was already advanced when the
                // shot began, so this is the entry after the one used for its bearing.
                heading = f32(rdram, 0x80152104 + 4 * uint32_t(s16(rdram, kCycle) & 3));
            }
        } else if (sub != 33 && sub != 36) {
            if (known && slot_float(rdram, k) == 0.0f && position(rdram, k).z >= d(rdram, 0x80154C30)) heading = 0.0f;
            if (u32(rdram, kOptionWord) & 0x20000) heading = 0.0f;
        }
    }
    // Keeps a non-finite angle out of the desired camera, from which easing would carry it into
    // the current one.
    if (!std::isfinite(heading)) heading = 0.0f;
    // At heading 0 and distance 300 the eye is at the focus x and 300 beyond its z.
    const float values[6] = {fx + distance * game_sin(rdram, ctx, heading), eye_y,
                             fz + distance * game_cos(rdram, ctx, heading), fx, fy, fz};
    for (uint32_t n = 0; n < 6; ++n) set_desired(rdram, n, values[n]);
    if (cut_bit) {
        cut(rdram);
    } else {
        ease(rdram, kFocusFactors);
    }
    close_focus(rdram, ctx);
}

// The easing step with the desired camera in place, and the output.
GAME_FUNC_IN(ovl_d, 800F3594, 0x23C) {
    // Comes in with the focus camera's frame still open and leaves the desired camera as it finds
    // it.
    ease(rdram, kFocusFactors);
    close_focus(rdram, ctx);
}

// The cut: the current camera becomes the desired one, and the output.
GAME_FUNC(ovl_d, 800F37D0, 0x104) {
    // Also needs the open focus frame, whose return address close_focus restores.
    cut(rdram);
    close_focus(rdram, ctx);
}

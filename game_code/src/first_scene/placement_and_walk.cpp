// First front-end scene (ovl_b): where a figure stands before the figure
// record handler animates it: a start place, a walk along a path of
// points, or the scripted entrance sequence driven by the figure's
// entrance phase word. The main segment's stubs func_80037184 (walker) and
// func_800317C0 (entrance) enter these routines in the middle, so their
// state lives in registers and the guest frames of ovl_b_frames.hpp.
#include <array>

#include "first_scene_access.hpp"
#include "game_code/ovl_b_frames.hpp"

using namespace game_code::first_scene;
namespace wf = game_code::ovl_b_frames::walker;
namespace ef = game_code::ovl_b_frames::entrance;

GAME_DECL(80030A80);
GAME_DECL(800317C0);
GAME_DECL(80031C90);
GAME_DECL(800345E0);
GAME_DECL(80037184);
GAME_DECL(800F0A90);
GAME_DECL(800F3424);
GAME_DECL(800FC478);
GAME_DECL(800FC72C);
GAME_DECL(80122B20);
GAME_DECL(80122DD8);
GAME_DECL(80123134);
GAME_DECL(8012325C);
GAME_DECL(80123468);
GAME_DECL(8012354C);
GAME_DECL(80123660);

namespace {

// Factor that turns a 12-bit heading (4096 to the full circle) into the angle the walking step
// gives func_80031C90.
constexpr uint32_t kHeadingScale = 0x8012C000; // double
constexpr uint32_t kOne = 0x3F800000;
constexpr int32_t kCarried = 6899; // the motion of a figure carried in

namespace rec {
// Bit 0x400 of this word marks a figure that phases 9-11 bring in by the carried route instead of
// the plain entrance.
constexpr uint32_t kFlagsWord = 0x000;
constexpr uint32_t kX = 0x254;
constexpr uint32_t kY = 0x258;
constexpr uint32_t kZ = 0x25C;
constexpr uint32_t kHeading = 0x260;
// Compared with kLength as signed 16-bit values: a motion counts as over once its frame reaches or
// passes the length, depending on the routine that asks.
constexpr uint32_t kMotionFrame = 0x2F4;
constexpr uint32_t kLength = 0x2F8;
constexpr uint32_t kWantedKind = 0x2FC;
constexpr uint32_t kMotionMode = 0x2FE;
constexpr uint32_t kState = 0x304;
} // namespace rec

// The walker's callee-saved registers s0-s6.
std::array<gpr*, 7> saved(zarnet_context* ctx) {
    return {&ctx->r16, &ctx->r17, &ctx->r18, &ctx->r19, &ctx->r20, &ctx->r21, &ctx->r22};
}

int32_t mode(const uint8_t* rdram) { return s32(rdram, kFigureMode); }
int32_t wanted(const uint8_t* rdram, uint32_t r) { return s16(rdram, r + rec::kWantedKind); }
// The kind is stored as 16 bits and read back signed by wanted(), so -5 goes in as 0xFFFB and
// compares equal to -5 again.
void want(uint8_t* rdram, uint32_t r, int32_t kind) { put16(rdram, r + rec::kWantedKind, uint16_t(kind)); }
void motion_mode(uint8_t* rdram, uint32_t r, uint16_t m) { put16(rdram, r + rec::kMotionMode, m); }
int32_t heading(const uint8_t* rdram, uint32_t r) { return s32(rdram, r + rec::kHeading); }
void set_heading(uint8_t* rdram, uint32_t r, int32_t h) { put32(rdram, r + rec::kHeading, uint32_t(h)); }

// Turns heading `from` toward `to` by `step` (12-bit angles): the way whose
// difference has bit 0x800 set is the positive one; the step that would
// pass the target takes it.
int32_t turn(int32_t from, int32_t to, int32_t step) {
    // Example across zero: from 0xFE0 to 0x010 by 64, the difference 0xFD0 has bit 0x800, so the
    // way is up; 0x30 is left, less than the step, and the result is 0x010. From 0 to 0x100 the
    // same step gives 0x040. Opposite headings turn upward.
    if (from == to) return from;
    const bool up = ((from - to) & 0x800) != 0;
    const int32_t left = up ? ((to - from) & 0xFFF) : ((from - to) & 0xFFF);
    if (left <= step) return to;
    return (from + (up ? step : -step)) & 0xFFF;
}

// Reads path point `p` into the walker's target: x, y, z, heading as
// floats and the wait value.
void load_target(uint8_t* rdram, uint32_t at, uint32_t p) {
    // Points are 8 bytes: x, z, then flags. Flags 0x0493 give y -400, heading word 0x480 and wait
    // 3 * 4 = 12. The heading word keeps bit 0x80, which is no part of the angle: the walking step
    // reads it as an order to turn on the spot at the point.
    const uint32_t flags = u16(rdram, p + 4);
    putf(rdram, at + wf::kTarget, float(s16(rdram, p)));
    putf(rdram, at + wf::kTarget + 4, (flags & 0x10) ? -400.0f : 0.0f);
    putf(rdram, at + wf::kTarget + 8, float(s16(rdram, p + 2)));
    putf(rdram, at + wf::kTarget + 12, float(flags & 0xFC0));
    put32(rdram, at + wf::kWait, (flags & 0xF) * 4);
}

void height_from_ground(uint8_t* rdram, zarnet_context* ctx) {
    // Relies on the walker's registers: s0 = figure number, s1 = its record, s2 = figure mode.
    // Outside mode -10 the height stays as the walk left it.
    if (int32_t(U32(ctx->r18)) != -10) return;
    args(ctx, U32(ctx->r17) + rec::kX, u32(rdram, kPathWords + 4 * U32(ctx->r16)));
    GAME_CALL(800FC478);
}

// The entrance step goes on at `func_800317C0` only for the carried-in
// motion (the stub's other branch belongs to main-segment hooks that hold
// an address in s0, where the step holds 4 x n); any other motion returns
// with the record as the step left it.
void entrance_stub(uint8_t* rdram, zarnet_context* ctx);

} // namespace

// a0 = n: places figure n for the scene's figure mode.
GAME_FUNC(ovl_b, 80123168, 0xF4) {
    const uint32_t n = U32(ctx->r4);
    // A negative model word marks an empty figure slot, so its record stays untouched.
    if (s32(rdram, kModelWords + 4 * n) < 0) return;
    const int32_t m = mode(rdram);
    // Mode -13 also needs a motion word, and mode -11 places the figure just while its entrance
    // phase is below 3. Modes -10 and -4 hand over to the path walker, which finds n still in a0.
    switch (m) {
    case -13:
        if (s32(rdram, kMotionWords + 4 * n) < 0) return;
        break;
    case -11:
        if (s32(rdram, kEntrancePhases + 4 * n) >= 3) return;
        break;
    case -10:
    case -4: GAME_TAIL_CALL(80122B20);
    case -9:
    case -8:
    case -5:
    case -3: break;
    default: return;
    }
    const uint32_t r = figure_record(rdram, n);
    const uint32_t place = kPlaceTable + 8 * u32(rdram, kStartPlaces + 4 * n);
    const int32_t x = s16(rdram, place), z = s16(rdram, place + 2);
    put32(rdram, r + rec::kHeading, u16(rdram, place + 4));
    putf(rdram, r + rec::kX, float(x));
    putf(rdram, r + rec::kZ, float(z));
    putf(rdram, r + rec::kY, 0.0f);
    // Mode -3 keeps y at 0 throughout. In the other modes a place strictly inside the square of
    // +-300 is raised to 90: x = 299, z = 0 stands at 90, x = 300 at 0.
    if (m == -3) return;
    if (x > -300 && x < 300 && z > -300 && z < 300) putf(rdram, r + rec::kY, 90.0f);
}

// a0 = n: walks figure n along its path; v0 = the distance moved.
GAME_FUNC(ovl_b, 80122B20, 0x2B8) {
    const uint32_t n = U32(ctx->r4);
    const uint32_t at = push_frame(ctx, wf::kSize);
    // The caller's s0-s6 must be stored before the lines below load them with the walker's state;
    // the epilogue func_80123134 reads them back from the same frame words.
    for (uint32_t i = 0; i < 7; ++i) put32(rdram, at + wf::kS0 + 4 * i, U32(*saved(ctx)[i]));
    put32(rdram, at + wf::kRa, U32(ctx->r31));
    const uint32_t r = figure_record(rdram, n);
    ctx->r16 = S32(n);
    ctx->r17 = S32(r);
    ctx->r18 = S32(mode(rdram));
    ctx->r22 = 0;
    ctx->r2 = 0;
    // A negative path word means no path: the figure stays where it is and the result is the 0
    // just put in v0.
    const int32_t u = s32(rdram, kPathWords + 4 * n);
    if (u < 0) {
        GAME_TAIL_CALL(80123134);
    }
    // Distance per call: 12 while the carried-in motion runs, else 4.
    ctx->r21 = wanted(rdram, r) == kCarried ? 12 : 4;
    const uint32_t step_word = kPathSteps + 4 * n;
    ctx->r20 = S32(step_word);
    // The low byte of the path word picks the path. Higher bits are flags, such as 0x100 and
    // 0x2000, which the entrance step tests.
    const uint32_t points = u32(rdram, kPathTable + 4 * (uint32_t(u) & 0xFF));
    ctx->r19 = S32(points);
    const uint32_t w = u32(rdram, step_word);
    load_target(rdram, at, points + 8 * w);
    // Step 0 means the figure has not been put on the path yet. Any later step goes through the
    // stub with the phase in v1, and the target just loaded stays in the frame for the walking
    // step.
    if (w != 0) {
        const int32_t p = s32(rdram, kEntrancePhases + 4 * n);
        ctx->r2 = S32(p + 3);
        ctx->r3 = S32(p);
        GAME_TAIL_CALL(80037184);
    }
    // The start: the figure stands on the first point, facing the second.
    const float x = f32(rdram, at + wf::kTarget), z = f32(rdram, at + wf::kTarget + 8);
    putf(rdram, r + rec::kX, x);
    putf(rdram, r + rec::kZ, z);
    putf(rdram, r + rec::kY, f32(rdram, at + wf::kTarget + 4));
    set_heading(rdram, r, int32_t(f32(rdram, at + wf::kTarget + 12)) & 0xF00);
    put32(rdram, step_word, 1);
    load_target(rdram, at, points + 8);
    args(ctx, uint32_t(int32_t(f32(rdram, at + wf::kTarget) - x)), uint32_t(int32_t(f32(rdram, at + wf::kTarget + 8) - z)));
    GAME_CALL(800F0A90);
    // A negative result gives no direction, and the first point's own heading then stands.
    if (int32_t(U32(ctx->r2)) >= 0) set_heading(rdram, U32(ctx->r17), int32_t(U32(ctx->r2)));
    height_from_ground(rdram, ctx);
    ctx->r2 = 0;
    GAME_TAIL_CALL(80123134);
}

// The walking step, entered with v0 = (phase < wait value), v1 = phase.
GAME_FUNC(ovl_b, 80122DD8, 0x35C) {
    const uint32_t at = sp(ctx);
    const uint32_t n = U32(ctx->r16), r = U32(ctx->r17);
    const int32_t m = int32_t(U32(ctx->r18));
    const int32_t p = int32_t(U32(ctx->r3));
    const int32_t wait = s32(rdram, at + wf::kWait);
    const int32_t speed = int32_t(U32(ctx->r21));
    ctx->r22 = 0;
    // Standing still at a point: with wait 12, phases 9 to 11 skip the whole move, while phase 8
    // or 12 walks. The entrance step has to raise the phase to 12 before the figure goes on.
    if (!(U32(ctx->r2) != 0 && p >= wait - 3)) {
        int32_t dx = int32_t(f32(rdram, at + wf::kTarget) - f32(rdram, r + rec::kX));
        int32_t dy = int32_t(f32(rdram, at + wf::kTarget + 4) - f32(rdram, r + rec::kY));
        int32_t dz = int32_t(f32(rdram, at + wf::kTarget + 8) - f32(rdram, r + rec::kZ));
        args(ctx, uint32_t(dx), uint32_t(dz));
        GAME_CALL(800F0A90);
        const int32_t h = int32_t(U32(ctx->r2));
        bool arrived = false, move = true;
        int32_t angle;
        // In mode -4 a height difference is worked off by at most 4 per call, and meanwhile the
        // figure keeps its heading instead of turning to the target.
        if (m == -4 && dy != 0) {
            dy = dy < -4 ? -4 : (dy > 4 ? 4 : dy);
            angle = heading(rdram, r);
        } else if (h < 0) {
            arrived = true;
            move = false;
            angle = 0;
        } else {
            // At most 64 units per call, so a quarter turn of 1024 takes 16 calls while the figure
            // goes on walking.
            const int32_t turned = turn(heading(rdram, r), h, 64);
            set_heading(rdram, r, turned);
            angle = (turned + h) / 2;
        }
        int32_t step = 0;
        if (move) {
            ctx->f12.fl = float(dx * dx + dz * dz);
            GAME_CALL(80030A80);
            const float d = ctx->f0.fl;
            // The last stride is cut to the distance left so the figure doesn't overshoot. With
            // speed 4 and 2.5 left it moves 2.5, arrives and returns 2; with exactly 4 left it
            // moves 4 and arrives on a later call.
            if (d < float(speed)) arrived = true;
            const float stride = d < float(speed) ? d : float(speed);
            const float a = float(double(angle) * f64(rdram, kHeadingScale));
            args(ctx, at + wf::kMatrix, 0, game_code::float_to_bits(a), 0);
            stack_words(rdram, ctx, {kOne, u32(rdram, r + rec::kX), u32(rdram, r + rec::kY), u32(rdram, r + rec::kZ)});
            GAME_CALL(80031C90);
            args(ctx, at + wf::kMatrix, 0, game_code::float_to_bits(float(dy)), game_code::float_to_bits(stride));
            stack_words(rdram, ctx, {r + rec::kX, r + rec::kY, r + rec::kZ});
            GAME_CALL(800345E0);
            step = int32_t(stride);
            ctx->r22 = S32(step);
        }
        if (arrived) {
            const int32_t target = int32_t(f32(rdram, at + wf::kTarget + 12));
            // The point asks for a final heading: arrival is held back until the figure has turned
            // there, 128 units per call. A carried figure first changes to motion 8032, or 8031
            // for an odd n.
            if (target & 0x80) {
                if (wanted(rdram, r) == kCarried) want(rdram, r, 8032 - int32_t(n & 1));
                const int32_t turned = turn(heading(rdram, r), target & 0x0F00, 128);
                set_heading(rdram, r, turned);
                arrived = turned == (target & 0x0F00);
            }
        }
        if (arrived) {
            const uint32_t phase_word = kEntrancePhases + 4 * n;
            const int32_t phase = s32(rdram, phase_word);
            // Arrival works with the entrance step. With wait 4 and phase 0 it writes phase 1,
            // which func_80123468 raises to 4; the next arrival then finds the phase at the wait
            // value and moves on to the next point.
            if (phase >= wait) {
                const uint32_t step_word = U32(ctx->r20);
                put32(rdram, step_word, u32(rdram, step_word) + 1);
            } else if (phase < wait - 3) {
                put32(rdram, phase_word, uint32_t(wait - 3));
            }
        }
    }
    height_from_ground(rdram, ctx);
    // The distance must reach v0 before the epilogue, which restores the caller's s6 and leaves v0
    // alone.
    ctx->r2 = ctx->r22;
    GAME_TAIL_CALL(80123134);
}

// The walker's epilogue; v0 is its result.
GAME_FUNC(ovl_b, 80123134, 0x34) {
    const uint32_t at = sp(ctx);
    for (uint32_t i = 0; i < 7; ++i) *saved(ctx)[i] = S32(u32(rdram, at + wf::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, at + wf::kRa));
    pop_frame(ctx, wf::kSize);
}

// v1 = the entrance phase, t0 = the wait value.
GAME_FUNC(ovl_b, 80123428, 0x20) {
    const int32_t p = int32_t(U32(ctx->r3));
    // In phase 11 the entrance step moves a flagged figure itself, so the walking step is left out
    // and the distance is 0.
    if (p == 11 && (u32(rdram, U32(ctx->r17) + rec::kFlagsWord) & 0x400)) {
        ctx->r2 = 0;
        GAME_TAIL_CALL(80123134);
    }
    ctx->r2 = p < int32_t(U32(ctx->r8)) ? 1 : 0;
    GAME_TAIL_CALL(80122DD8);
}

// a0 = n, a1 = R: figure n's entrance step.
GAME_FUNC(ovl_b, 80123448, 0x20) {
    const uint32_t at = push_frame(ctx, ef::kSize);
    put32(rdram, at + ef::kS0, U32(ctx->r16));
    put32(rdram, at + ef::kS0 + 4, U32(ctx->r17));
    put32(rdram, at + ef::kRa, U32(ctx->r31));
    // From here on s0 holds 4 * n, not n as in the walker, and s1 the record; the later steps
    // divide s0 by 4 again. Motion mode 2 is the default that some of them replace with 0 or 9.
    ctx->r16 = S32(4 * U32(ctx->r4));
    ctx->r17 = ctx->r5;
    motion_mode(rdram, U32(ctx->r5), 2);
    GAME_TAIL_CALL(8012325C);
}

// Phases 9-11 of a figure carried in from outside the ring.
GAME_FUNC(ovl_b, 8012325C, 0x1CC) {
    const uint32_t n = U32(ctx->r16) / 4, r = U32(ctx->r17);
    const uint32_t phase_word = kEntrancePhases + 4 * n;
    const int32_t p = s32(rdram, phase_word);
    const bool carried = (u32(rdram, r + rec::kFlagsWord) & 0x400) != 0;
    // Figure 0 takes the plain phase step when its partner, figure 1, is the flagged one.
    const bool partner_carried = n == 0 && s32(rdram, kPartnerFlag) >= 1 &&
                                 (u32(rdram, figure_record(rdram, 1) + rec::kFlagsWord) & 0x400) != 0;
    if (!carried || partner_carried || p < 9 || p > 11) {
        GAME_TAIL_CALL(80123468);
    }
    if (p == 9) {
        // The carried route needs path bit 0x2000 set and 0x100 clear. It skips phase 10 and
        // starts with a quarter turn at height 90.
        if ((u32(rdram, kPathWords + 4 * n) & 0x2100) != 0x2000) {
            GAME_TAIL_CALL(80123468);
        }
        put32(rdram, phase_word, 11);
        set_heading(rdram, r, heading(rdram, r) + 1024);
        putf(rdram, r + rec::kY, 90.0f);
        want(rdram, r, kCarried);
        return entrance_stub(rdram, ctx);
    }
    const int32_t k = wanted(rdram, r);
    if (k == kCarried) {
        const int32_t i = heading(rdram, r);
        // Heading bit 0x400 picks the axis to move along; the other coordinate is pinned to the
        // edge. Heading 0 keeps x at 264 and adds 4 to z, heading 0x400 keeps z at -264 and adds 4
        // to x. At +-178 the figure turns back a quarter and leaves the carried motion.
        const uint32_t a = (i & 0x400) ? rec::kZ : rec::kX, b = (i & 0x400) ? rec::kX : rec::kZ;
        putf(rdram, r + a, ((i + 0x400) & 0x800) ? -264.0f : 264.0f);
        const float moved = f32(rdram, r + b) + ((i & 0x800) ? -4.0f : 4.0f);
        putf(rdram, r + b, moved);
        if (moved >= 178.0f || moved <= -178.0f) {
            set_heading(rdram, r, i - 1024);
            want(rdram, r, 7394);
        }
        return entrance_stub(rdram, ctx);
    }
    // Later motions change once the current one has run out: 7394 leads to 233, then 7381, then
    // phase 12 with kind -5. The other chain goes from 7474 to 7475 and then to the carried
    // motion.
    if (s16(rdram, r + rec::kLength) < s16(rdram, r + rec::kMotionFrame)) {
        if (k == 233) {
            want(rdram, r, 7381);
            motion_mode(rdram, r, 9);
            GAME_TAIL_CALL(80123660);
        }
        if (k == 7394) {
            // Adding 3584 equals turning back 512 on the 4096 circle, an eighth of a turn.
            set_heading(rdram, r, heading(rdram, r) + 3584);
            want(rdram, r, 233);
            motion_mode(rdram, r, 9);
            GAME_TAIL_CALL(80123660);
        }
        if (k == 7474) {
            put32(rdram, phase_word, 11);
            want(rdram, r, 7475);
        } else {
            // The position is taken over from the figure's walk record before the next motion
            // starts, with the height set back to 90.
            const uint32_t walk = kWalkRecords + kWalkRecordSize * n;
            putf(rdram, r + rec::kX, f32(rdram, walk + 0x54));
            putf(rdram, r + rec::kZ, f32(rdram, walk + 0x5C));
            putf(rdram, r + rec::kY, 90.0f);
            if (k == 7381) {
                put32(rdram, phase_word, 12);
                want(rdram, r, -5);
            } else {
                set_heading(rdram, r, heading(rdram, r) + 1024);
                want(rdram, r, kCarried);
            }
        }
    }
    return entrance_stub(rdram, ctx);
}

// The entrance phase step.
GAME_FUNC(ovl_b, 80123468, 0xE4) {
    const uint32_t n = U32(ctx->r16) / 4, r = U32(ctx->r17);
    const uint32_t phase_word = kEntrancePhases + 4 * n;
    const int32_t p = s32(rdram, phase_word);
    switch (p) {
    case 1:
    // Phase 1 becomes 4 and 5 becomes 8, the wait values at which the walker leaves its point.
    case 5: put32(rdram, phase_word, uint32_t(p + 3)); break;
    case 9: {
        const uint32_t path_word = kPathWords + 4 * n;
        const uint32_t h = u32(rdram, path_word);
        // Path bit 0x100 is tested first and wins over 0x2000: it ends the entrance at phase 15.
        // Bit 0x2000 goes straight to phase 11; with neither, motion 7474 plays through phase 10
        // first.
        if (h & 0x100) {
            want(rdram, r, -5);
            put32(rdram, path_word, h | 0xC00);
            put32(rdram, phase_word, 15);
        } else if (h & 0x2000) {
            want(rdram, r, 8210);
            put32(rdram, phase_word, 11);
        } else {
            want(rdram, r, 7474);
            put32(rdram, phase_word, 10);
        }
        break;
    }
    case 10:
        if (s16(rdram, r + rec::kLength) < s16(rdram, r + rec::kMotionFrame)) {
            motion_mode(rdram, r, 0);
            want(rdram, r, 7476);
            put32(rdram, phase_word, 11);
        }
        break;
    case 11: GAME_TAIL_CALL(8012354C);
    case 13:
    case 14:
    case 15: want(rdram, r, -5); break;
    default: want(rdram, r, (n & 1) ? 8031 : 8032); break;
    }
    GAME_TAIL_CALL(80123660);
}

// Phase 11: the figure climbs in, walks to the middle and takes its place.
GAME_FUNC(ovl_b, 8012354C, 0x114) {
    const uint32_t n = U32(ctx->r16) / 4, r = U32(ctx->r17);
    const int32_t k = wanted(rdram, r);
    // Motion 8032 is the walk to the middle. Another kind must finish first: 227 then ends the
    // phase, and the rest lead into 8032.
    if (k != 8032) {
        if (s16(rdram, r + rec::kMotionFrame) >= s16(rdram, r + rec::kLength)) {
            const uint32_t s = u32(rdram, r + rec::kState) == 4 ? 1 : 0;
            args(ctx, n, r + rec::kX, s);
            GAME_CALL(800FC72C);
            const uint32_t n2 = U32(ctx->r16) / 4, r2 = U32(ctx->r17);
            if (k != 227) {
                args(ctx, 2);
                GAME_CALL(800F3424);
                want(rdram, U32(ctx->r17), 8032);
                motion_mode(rdram, U32(ctx->r17), 0);
            } else {
                put32(rdram, kEntrancePhases + 4 * n2, 13);
                // The new path word is built from two table bytes, flags above and path number
                // below. Step 1 rather than 0 keeps the walker from setting the figure back on the
                // path's first point.
                put32(rdram, kPathWords + 4 * n2,
                      uint32_t(u8(rdram, 0x801190CA + 4 * n2)) << 8 | u8(rdram, 0x801190D3 + 4 * n2));
                put32(rdram, kPathSteps + 4 * n2, 1);
                want(rdram, r2, -5);
                motion_mode(rdram, r2, 0);
            }
        }
        GAME_TAIL_CALL(80123660);
    }
    motion_mode(rdram, r, 0);
    const uint32_t c = (heading(rdram, r) & 0x400) ? rec::kX : rec::kZ;
    const float v = f32(rdram, r + c);
    // Moves 2 per call toward the band inside +-128: with heading 0x800 and z = 130 it goes to
    // 128, then 126, and the call after that starts motion 227.
    if (v < 128.0f && v > -128.0f) {
        want(rdram, r, 227);
        motion_mode(rdram, r, 2);
    } else {
        putf(rdram, r + c, v + ((heading(rdram, r) & 0x800) ? -2.0f : 2.0f));
    }
    GAME_TAIL_CALL(80123660);
}

// The entrance step's epilogue.
GAME_FUNC(ovl_b, 80123660, 0x14) {
    const uint32_t at = sp(ctx);
    ctx->r16 = S32(u32(rdram, at + ef::kS0));
    ctx->r17 = S32(u32(rdram, at + ef::kS0 + 4));
    ctx->r31 = S32(u32(rdram, at + ef::kRa));
    pop_frame(ctx, ef::kSize);
}

namespace {
void entrance_stub(uint8_t* rdram, zarnet_context* ctx) {
    // The kind is read again here, so a change the step has just made decides the way: entering
    // the carried motion reaches the stub in the same call, leaving it does not.
    if (wanted(rdram, U32(ctx->r17)) == kCarried) {
        GAME_TAIL_CALL(800317C0);
    }
    GAME_TAIL_CALL(80123660);
}
} // namespace

// Pre-match scene (ovl_c): the figure record handler that ovl_a's figure
// driver calls for each of the four figures every frame: placement by the
// scene's figure mode (circles, the two-figure stands, the place table
// around the scene origin), the record's load, the motion kind of the mode
// and the start of a new motion. Mode -12 runs a paired motion sequence
// whose second half the fan edition's far code enters with its frame.
#include <array>
#include <cstdio>

#include "first_scene/first_scene_access.hpp"
#include "game_code/ovl_c_frames.hpp"

using namespace game_code::first_scene;
namespace pf = game_code::ovl_c_frames::pair_sequence;

// Positions a pre-match figure for the current figure mode, drives its load, picks the motion it
// should show and starts that motion once the load is done. Control enters at 8012C458 with a
// figure number; it calls 8012BD88 for the position and, in mode -12, 8012BA7C, which jumps into
// 8012BC00 with its stack frame still open. Motion choices go into the figure record as a wanted
// kind, and the end of 8012C458 turns a changed kind into a restart. The place table, the sequence
// word and the per-figure counters in game memory carry the state from one frame to the next.
GAME_DECL(80011690);
GAME_DECL(800116AC);
GAME_DECL(800123FC);
GAME_DECL(8001C37C);
GAME_DECL(80021D94);
GAME_DECL(80030A80);
GAME_DECL(80031C90);
GAME_DECL(80032050);
GAME_DECL(800345E0);
GAME_DECL(800FC72C);
GAME_DECL(800FC7EC);
GAME_DECL(800FCCAC);
GAME_DECL(800FCE68);
GAME_DECL(8012B690);
GAME_DECL(8012B830);
GAME_DECL(8012BA7C);
GAME_DECL(8012BC00);
GAME_DECL(8012BD88);

namespace {

constexpr uint32_t kStateBytes = 0x80108FD0;
constexpr uint32_t kFigureBlocks = 0x80118F90;
constexpr uint32_t kPreviousMode = 0x80108FFC;
constexpr uint32_t kChosen = 0x801181B8;
constexpr uint32_t kDistance = 0x80118AB0; // V, 0-128; its top byte's bit 0 also read
constexpr uint32_t kTurnInput = 0x8011928A;     // signed byte
constexpr uint32_t kDistanceInput = 0x8011928B; // signed byte
constexpr uint32_t kSequence = 0x801193D8;      // low four bits: step m
constexpr uint32_t kShownStep = 0x801760E0;
constexpr uint32_t kBaseKinds = 0x80118A70; // two words
constexpr uint32_t kPlaces = 0x80118DC0;    // 16-byte entries
constexpr uint32_t kOrigin = 0x80118DF0;    // x, y, z halfwords
constexpr uint32_t kHeadingOffset = 0x801181A0;
constexpr uint32_t kStands = 0x8016B2A0;
constexpr uint32_t kStandKinds = 0x8016B2E8;
// Mode -15 reads 120 bytes past this address and each lower mode 8 bytes further on, so mode -17
// reads at +136. The lookup therefore needs the raw mode, not the one limited to -15.
constexpr uint32_t kCircles = 0x8016B284; // entry at kCircles - 8 x mode
constexpr uint32_t kStandIndex = 0x801190D8;
constexpr uint32_t kSaveFactor = 0x80174FD0;
constexpr uint32_t kInputFactor = 0x80175010;
constexpr uint32_t kCircleFactor = 0x80175018;
constexpr uint32_t kOne = 0x3F800000;
constexpr float kMaxStride = 30.0f;
// Bounds the loader calls of a single frame, so a load that never finishes cannot hang the
// program.
constexpr int kLoadRounds = 4096;

namespace rec {
constexpr uint32_t kBits = 0x252;
// x, y and z must stay three consecutive floats: the placement code passes or indexes from the
// address of x and reaches the others at +4 and +8.
constexpr uint32_t kX = 0x254;
constexpr uint32_t kY = 0x258;
constexpr uint32_t kZ = 0x25C;
constexpr uint32_t kHeading = 0x260;
constexpr uint32_t kLoadedModel = 0x266;
constexpr uint32_t kWantedModel = 0x268;
constexpr uint32_t kFlags = 0x26A;
constexpr uint32_t kDisplay = 0x26E;
constexpr uint32_t kStateIndex = 0x2E7;
constexpr uint32_t kKind = 0x2F0;
constexpr uint32_t kAsset = 0x2F2;
constexpr uint32_t kFrame = 0x2F4;
constexpr uint32_t kRequested = 0x2F6;
constexpr uint32_t kLength = 0x2F8;
constexpr uint32_t kLoading = 0x2FA;
constexpr uint32_t kWantedKind = 0x2FC;
constexpr uint32_t kMode = 0x2FE;
constexpr uint32_t kPrevious = 0x300;
// The value 128 marks a figure whose motion still has to be started. Modes -12 and -2 test its bit
// 0x80 before they advance a motion.
constexpr uint32_t kState = 0x304;
constexpr uint32_t kStarted = 0x308;
} // namespace rec

bool g_prematch_load_reported = false;

// The sequence's callee-saved registers s0-s3.
std::array<gpr*, 4> saved(zarnet_context* ctx) { return {&ctx->r16, &ctx->r17, &ctx->r18, &ctx->r19}; }

int32_t mode(const uint8_t* rdram) { return s32(rdram, kFigureMode); }
uint32_t counter(uint32_t k) { return kEntrancePhases + 4 * k; }
uint32_t place(uint32_t k) { return kPlaces + 16 * k; }
// True at the last frame and beyond it. The paired sequence tells the two apart: at frame ==
// length it saves or restores places, and past the length it switches the motion.
bool ended(const uint8_t* rdram, uint32_t r) { return s16(rdram, r + rec::kFrame) >= s16(rdram, r + rec::kLength); }
// Only notes the wish. The restart follows near the end of 8012C458, where a wanted kind that
// differs from the current one puts the frame back to 0.
void want(uint8_t* rdram, uint32_t r, int32_t kind) { put16(rdram, r + rec::kWantedKind, uint16_t(kind)); }
uint32_t fbits(float v) { return game_code::float_to_bits(v); }

// Turns `from` toward `to` by at most `step` along the shorter way
// (12-bit angles).
int32_t turn(int32_t from, int32_t to, int32_t step) {
    from &= 0xFFF;
    to &= 0xFFF;
    if (from == to) return from;
    // Bit 0x800 of the difference says that going up is the shorter way; exactly half a turn also
    // goes up. From 0xF00 to 0x100 the difference is 0xE00, so the way is up with 0x200 left, and
    // a step of 128 gives 0xF80.
    const bool up = ((from - to) & 0x800) != 0;
    const int32_t left = up ? ((to - from) & 0xFFF) : ((from - to) & 0xFFF);
    if (left <= step) return to;
    return (from + (up ? step : -step)) & 0xFFF;
}

// The transform of `angle` about the vertical axis at (x, y, z) applied
// to the offset (a, b, c); the result lands at out, out + 4, out + 8.
void rotate_into(uint8_t* rdram, zarnet_context* ctx, const Frame& f, float angle, uint32_t x, uint32_t y,
                 uint32_t z, float a, float b, float c, uint32_t out) {
    // The matrix fills +0x40 to +0x7F of the caller's frame, so the caller must have opened a
    // matrix frame. Callers that want a temporary result use +0x30 to +0x3B just below it.
    const uint32_t matrix = f.sp + 0x40;
    args(ctx, matrix, 0, fbits(angle), 0);
    stack_words(rdram, ctx, {kOne, x, y, z});
    GAME_CALL(80031C90);
    args(ctx, matrix, fbits(a), fbits(b), fbits(c));
    stack_words(rdram, ctx, {out, out + 4, out + 8});
    GAME_CALL(800345E0);
}

// A frame with room for a 4x4 matrix at +0x40.
constexpr uint32_t kMatrixFrame = 0x90;
Frame open_matrix_frame(uint8_t* rdram, zarnet_context* ctx) {
    const Frame f{push_frame(ctx, kMatrixFrame)};
    // The return address sits in the frame's top word and is read back from there on closing, so
    // the stack pointer must be the same at both ends.
    put32(rdram, f.sp + kMatrixFrame - 4, U32(ctx->r31));
    return f;
}
void close_matrix_frame(uint8_t* rdram, zarnet_context* ctx, const Frame& f) {
    ctx->r31 = S32(u32(rdram, f.sp + kMatrixFrame - 4));
    pop_frame(ctx, kMatrixFrame);
}

} // namespace

// a0 = k, a1 = flags: places figure k from its place-table entry around
// the scene origin when the low four flag bits are clear.
GAME_FUNC(ovl_c, 8012B690, 0x1A0) {
    const uint32_t k = U32(ctx->r4);
    // Mode -12 passes the sequence word as the flags, whose low four bits are the step. The figure
    // is thus put back on its place during step 0 only and is left alone in later steps. The test
    // comes before the frame is opened, so nothing has to be closed.
    if (U32(ctx->r5) & 0xF) return;
    const Frame f = open_matrix_frame(rdram, ctx);
    const uint32_t r = figure_record(rdram, k), e = place(k);
    // -512 in 12-bit angles is an eighth of a turn, the counterpart of the 45 degrees used for the
    // position. It is stored because the saving of a place needs the same offset to undo the
    // rotation.
    put32(rdram, kHeadingOffset, uint32_t(-512));
    rotate_into(rdram, ctx, f, 45.0f, fbits(float(s16(rdram, kOrigin))), fbits(float(s16(rdram, kOrigin + 2))),
                fbits(float(s16(rdram, kOrigin + 4))), float(s16(rdram, e)), float(s16(rdram, e + 2)),
                float(s16(rdram, e + 4)), r + rec::kX);
    put32(rdram, r + rec::kHeading, uint32_t(-512 + s16(rdram, e + 6)));
    close_matrix_frame(rdram, ctx, f);
}

// a0 = k, a1 = save: keeps figure k's walking position and heading in its
// place-table entry (save != 0), or restores the entry from its copy.
GAME_FUNC(ovl_c, 8012B830, 0x24C) {
    const uint32_t k = U32(ctx->r4);
    const uint32_t e = place(k);
    if (U32(ctx->r5) == 0) {
        // An entry is 16 bytes: four working halfwords (x, y, z, heading) followed by their
        // untouched copy. Restoring brings all four back.
        for (uint32_t i = 0; i < 4; ++i) put16(rdram, e + 2 * i, u16(rdram, e + 8 + 2 * i));
        return;
    }
    const Frame f = open_matrix_frame(rdram, ctx);
    const uint32_t r = figure_record(rdram, k), walk = kWalkRecords + kWalkRecordSize * k;
    const float angle = float(f64(rdram, kSaveFactor) * (-360.0 * double(s32(rdram, kHeadingOffset) + 1024)));
    const uint32_t out = f.sp + 0x30;
    // The walking position is taken relative to the scene origin and turned back into place-table
    // axes. Only x and z are stored, truncated toward zero; the entry's y stays as it was.
    rotate_into(rdram, ctx, f, angle, 0, 0, 0, f32(rdram, walk + 0x54) - float(s16(rdram, kOrigin)), 0.0f,
                f32(rdram, walk + 0x5C) - float(s16(rdram, kOrigin + 4)), out);
    put16(rdram, e, uint16_t(int32_t(f32(rdram, out))));
    put16(rdram, e + 4, uint16_t(int32_t(f32(rdram, out + 8))));
    args(ctx, u16(rdram, r + rec::kAsset));
    GAME_CALL(800116AC);
    // 11.377778 is 4096 / 360, so the called routine's result is taken as degrees: 90 would add
    // 1024. The sum starts from the copy's heading, not the working one, so repeated saves do not
    // pile up.
    put16(rdram, e + 6, uint16_t(int32_t(float(s16(rdram, e + 0xE)) + 11.377778f * ctx->f0.fl)));
    close_matrix_frame(rdram, ctx, f);
}

// a0 = k: the paired motion sequence of mode -12 (first half).
GAME_FUNC(ovl_c, 8012BA7C, 0x184) {
    const uint32_t at = push_frame(ctx, pf::kSize);
    // The frame opened here is closed by 8012BC00, not by this function. Both halves must agree on
    // the offsets, and s0 and s1 are filled only after their old values are stored.
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, at + pf::kS0 + 4 * i, U32(*saved(ctx)[i]));
    put32(rdram, at + pf::kRa, U32(ctx->r31));
    const uint32_t k = U32(ctx->r4), r = figure_record(rdram, k);
    ctx->r16 = S32(k);
    ctx->r17 = S32(r);
    uint32_t m = u32(rdram, kSequence) & 0xF;
    int32_t kind = s16(rdram, r + rec::kWantedKind);
    const int32_t w = s32(rdram, counter(k));
    // A counter of -2 or less asks for a restart: the place entry is restored, and step, frame and
    // counter go back to 0.
    if (w <= -2) {
        args(ctx, k, 0);
        GAME_CALL(8012B830);
        m = 0;
        put16(rdram, r + rec::kFrame, 0);
        put32(rdram, counter(k), 0);
    } else if (k != 0) {
        const uint32_t r0 = figure_record(rdram, 0);
        // A partner that has run ahead of figure 0 is pulled back to figure 0's frame, unless its
        // own motion has already ended.
        if (s16(rdram, r + rec::kFrame) < s16(rdram, r + rec::kLength) &&
            s16(rdram, r + rec::kFrame) > s16(rdram, r0 + rec::kFrame)) {
            put16(rdram, r + rec::kFrame, u16(rdram, r0 + rec::kFrame));
        }
        // A partner whose motion is shorter than figure 0's saves its place on the last frame,
        // then takes kind -9 one frame later. The counter of -1 makes the second half keep that
        // kind, until figure 0 sets the counters again.
        if (ended(rdram, r) && w == 0 && s16(rdram, r + rec::kLength) < s16(rdram, r0 + rec::kLength)) {
            if (s16(rdram, r + rec::kFrame) == s16(rdram, r + rec::kLength)) {
                args(ctx, k, 1);
                GAME_CALL(8012B830);
            } else {
                put32(rdram, r + rec::kHeading, u32(rdram, kHeadingOffset) + uint32_t(int32_t(s16(rdram, place(k) + 6))));
                kind = -9;
                put32(rdram, counter(k), uint32_t(-1));
            }
        }
    } else {
        put32(rdram, kShownStep, m);
        if (ended(rdram, r)) {
            uint32_t u;
            // The next step: with the bit set, 0 and 1 alternate; with a second base kind the
            // order is 0, 1, 2, 0; otherwise the step repeats.
            if (u8(rdram, kDistance) & 1) u = m ^ 1;
            else if (u32(rdram, kBaseKinds + 4) != 0) u = m < 2 ? m + 1 : 0;
            else u = m;
            if (s16(rdram, r + rec::kFrame) == s16(rdram, r + rec::kLength)) {
                if (u == 0) {
                    args(ctx, 0, 0);
                    GAME_CALL(8012B830);
                    args(ctx, 0, 0);
                    GAME_CALL(8012B690);
                }
                // On the last frame the counters are set to 1, which makes the second half wait
                // one call before it chooses a kind. The step itself changes only after the frame
                // has passed the length.
                for (uint32_t i = 0; i < 3; ++i) put32(rdram, counter(i), 1);
            } else {
                put32(rdram, kSequence, (u32(rdram, kSequence) & 0xFF0) + u);
                m = u;
            }
        }
    }
    ctx->r18 = S32(m);
    ctx->r19 = S32(kind);
    GAME_TAIL_CALL(8012BC00);
}

// The second half, from the step-counter test on: s0 = k, s1 = record,
// s2 = step m, s3 = the motion kind so far.
GAME_FUNC(ovl_c, 8012BC00, 0x188) {
    const uint32_t k = U32(ctx->r16), r = U32(ctx->r17), m = U32(ctx->r18);
    int32_t kind = int32_t(U32(ctx->r19));
    const int32_t w = s32(rdram, counter(k));
    // A positive counter only counts down and leaves the kind alone, 0 chooses the kind for the
    // step, and a negative one keeps the kind handed over in s3.
    if (w > 0) {
        put32(rdram, counter(k), uint32_t(w - 1));
        if (m == 0 || (m == 2 && u32(rdram, kBaseKinds + 4) != 0)) {
            args(ctx, k, 0);
            GAME_CALL(8012B830);
        }
    } else if (w == 0) {
        if (m == 0) kind = s32(rdram, kBaseKinds) + int32_t(k);
        else if (u8(rdram, kDistance) & 1) kind = s32(rdram, kBaseKinds) + 1;
        else kind = s32(rdram, kBaseKinds + 4) + int32_t(k) + 2 * (int32_t(m) - 1);
    }
    const uint32_t rr = U32(ctx->r17);
    if (kind == s16(rdram, rr + rec::kWantedKind)) {
        // With an unchanged kind the frame is requested only when it differs from the last one
        // asked for, so a standing frame causes no second request.
        if (u16(rdram, rr + rec::kFrame) != u16(rdram, rr + rec::kRequested)) {
            put16(rdram, rr + rec::kRequested, u16(rdram, rr + rec::kFrame));
            args(ctx, U32(ctx->r16), u16(rdram, rr + rec::kAsset), uint32_t(int32_t(s16(rdram, rr + rec::kFrame))));
            GAME_CALL(800123FC);
        }
    } else {
        want(rdram, rr, kind);
        put16(rdram, rr + rec::kMode, U32(ctx->r18) != 0 ? 1 : 0);
    }
    (void)r;
    const uint32_t at = sp(ctx);
    for (uint32_t i = 0; i < 4; ++i) *saved(ctx)[i] = S32(u32(rdram, at + pf::kS0 + 4 * i));
    ctx->r31 = S32(u32(rdram, at + pf::kRa));
    pop_frame(ctx, pf::kSize);
}

// a0 = k: places figure k for the scene's figure mode.
GAME_FUNC(ovl_c, 8012BD88, 0x6D0) {
    const uint32_t k = U32(ctx->r4);
    const uint32_t r = figure_record(rdram, k);
    const int32_t w = mode(rdram), previous = s32(rdram, kPreviousMode);
    const int32_t chosen = s32(rdram, kChosen);
    // Start values are set only on a change of mode, otherwise the player's turning and distance
    // would be lost on each call. A change from one circle mode to another keeps the heading and
    // resets only the distance.
    if (w != -1 && w != previous) {
        if (w == -14) {
            put32(rdram, r + rec::kHeading, k != 0 ? 0x700 : 0x900);
            put32(rdram, kDistance, 0);
        } else if (w < -14) {
            if (previous >= -14) put32(rdram, r + rec::kHeading, 0x900);
            put32(rdram, kDistance, 0);
        } else if (w == -2 && int32_t(k) == chosen) {
            put32(rdram, r + rec::kHeading, 0x900);
            put32(rdram, kDistance, 47);
        }
    }
    // This test comes after the start values, so a figure without a model still gets its heading
    // for the new mode.
    if (s32(rdram, kModelWords + 4 * k) < 0) return;
    const int32_t m = w < -15 ? -15 : w;
    if (m == -12) {
        args(ctx, k, u32(rdram, kSequence));
        GAME_TAIL_CALL(8012B690);
    }
    if (m == -7) {
        const uint32_t e = kStands + 8 * (u32(rdram, kStandIndex) + k);
        putf(rdram, r + rec::kX, float(s16(rdram, e)));
        putf(rdram, r + rec::kY, float(s16(rdram, e + 2)));
        putf(rdram, r + rec::kZ, float(s16(rdram, e + 4)));
        put32(rdram, r + rec::kHeading, uint32_t(int32_t(s16(rdram, e + 6))));
        return;
    }
    if (m != -15 && m != -14 && m != -2) return;

    const Frame f = open_matrix_frame(rdram, ctx);
    int32_t heading = s32(rdram, r + rec::kHeading);
    if (int32_t(k) == chosen) {
        const int32_t t = s8(rdram, kTurnInput), d = s8(rdram, kDistanceInput);
        // Inputs from -4 to 4 are ignored, which keeps a stick at rest from drifting the figure.
        if (t < -4 || t > 4) heading -= t;
        if (d < -4 || d > 4) {
            int32_t v = int32_t(double(s32(rdram, kDistance)) - f64(rdram, kInputFactor) * double(d));
            v = v < 0 ? 0 : (v > 128 ? 128 : v);
            put32(rdram, kDistance, uint32_t(v));
        }
    }
    const int32_t v = s32(rdram, kDistance);
    const uint32_t target = f.sp + 0x30;
    if (m == -15) {
        const uint32_t c = kCircles - 8 * uint32_t(w);
        const float angle = float(f64(rdram, kCircleFactor) * 360.0 * double(heading));
        // The heading also serves as the angle on the circle and the entry's fourth halfword as
        // the radius, so turning the figure moves it around the entry's centre.
        rotate_into(rdram, ctx, f, angle, fbits(float(s16(rdram, c))), fbits(float(s16(rdram, c + 2))),
                    fbits(float(s16(rdram, c + 4))), float(s16(rdram, c + 6)), 0.0f, 0.0f, target);
    } else if (m == -14) {
        // The distance blends between two stands in integer steps, each quotient truncated toward
        // zero. At 47, 22 * 47 / 128 is 8, so the two figures stand at x = 49 and x = -49; at 128
        // they stand at 35 and -35.
        putf(rdram, target, float(k != 0 ? 22 * v / 128 - 57 : -22 * v / 128 + 57));
        putf(rdram, target + 4, float(-24 * v / 128 + 97));
        putf(rdram, target + 8, float(-144 * v / 128 - 56));
    } else if (int32_t(k) == chosen) {
        // At distance 0 the chosen figure stands at (108, 96, -708) and at 128 at (45, 64, -1051).
        // The start value 47 gives (85, 85, -833).
        putf(rdram, target, float(-63 * v / 128 + 108));
        putf(rdram, target + 4, float(-32 * v / 128 + 96));
        putf(rdram, target + 8, float(-343 * v / 128 - 708));
    } else {
        putf(rdram, target, 48.0f);
        putf(rdram, target + 4, 80.0f);
        putf(rdram, target + 8, -512.0f);
        heading = 0x900;
    }
    const uint32_t rr = figure_record(rdram, k);
    // While the record is loading the figure jumps straight to its target; afterwards it glides
    // there.
    if (s16(rdram, rr + rec::kLoading) != 0) {
        for (uint32_t i = 0; i < 3; ++i) putf(rdram, rr + rec::kX + 4 * i, f32(rdram, target + 4 * i));
        put32(rdram, rr + rec::kHeading, uint32_t(heading));
    } else {
        float d[3];
        for (uint32_t i = 0; i < 3; ++i) d[i] = f32(rdram, target + 4 * i) - f32(rdram, rr + rec::kX + 4 * i);
        ctx->f12.fl = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        GAME_CALL(80030A80);
        const float dist = ctx->f0.fl;
        const uint32_t r2 = figure_record(rdram, k);
        for (uint32_t i = 0; i < 3; ++i) {
            const float to = f32(rdram, target + 4 * i);
            // A target within 30 units is taken exactly, which also keeps a distance of 0 out of
            // the division. From 120 units away each axis covers a quarter of its difference.
            putf(rdram, r2 + rec::kX + 4 * i,
                 dist <= kMaxStride ? to : f32(rdram, r2 + rec::kX + 4 * i) + d[i] * (kMaxStride / dist));
        }
        put32(rdram, r2 + rec::kHeading, uint32_t(turn(s32(rdram, r2 + rec::kHeading), heading, 128)));
    }
    close_matrix_frame(rdram, ctx, f);
}

// a0 = k, a1 = wanted model, a2 = display flags: figure k's handler.
GAME_FUNC(ovl_c, 8012C458, 0x3E4) {
    const Frame fr = open_frame(rdram, ctx);
    const uint32_t k = U32(ctx->r4);
    // The arguments are kept in the frame because the calls below reuse the argument registers.
    put32(rdram, fr.scratch(0), k);
    put32(rdram, fr.scratch(1), U32(ctx->r5));
    put32(rdram, fr.sp + 0x18, U32(ctx->r6));
    args(ctx, k);
    GAME_CALL(8012BD88);
    const uint32_t r = figure_record(rdram, k);
    const int32_t model = s32(rdram, fr.scratch(1));
    put16(rdram, r + rec::kWantedModel, uint16_t(model));
    put16(rdram, r + rec::kDisplay, uint16_t(u32(rdram, fr.sp + 0x18)));
    if (u32(rdram, kWaitForLoads) != 0) {
        int rounds = 0;
        do {
            // The lock is cleared before each loader call of the waiting loop, and the loop runs
            // at least once.
            put32(rdram, kRefreshLock, 0);
            args(ctx, k);
            GAME_CALL(800FCE68);
            ++rounds;
        } while (s16(rdram, r + rec::kLoading) != 0 && rounds < kLoadRounds);
        if (rounds == kLoadRounds && !g_prematch_load_reported) {
            g_prematch_load_reported = true;
            std::fprintf(stderr, "[gorm64vx] Figure %u of the pre-match scene is still loading; the frame goes on\n", k);
        }
    } else {
        args(ctx, k);
        GAME_CALL(800FCE68);
    }
    const int32_t w = mode(rdram);
    if (w < -14) {
        put32(rdram, counter(k), 0);
        put32(rdram, kSequence, 0);
        int32_t e = 7791;
        if (w == -20) {
            const int32_t b = s8(rdram, r + rec::kStateIndex);
            const int32_t v = s8(rdram, kStateBytes + uint32_t(b));
            e = v == -1 ? 7791 : (v == 5 || v == 6) ? 7780 : 7785;
        }
        want(rdram, r, e);
        put16(rdram, r + rec::kMode, 0);
        // Setting the frame to 0 on each call holds the motion at its start. Mode -14 below uses
        // the same kind without this and lets it run.
        put16(rdram, r + rec::kFrame, 0);
    } else if (w == -14) {
        put32(rdram, counter(k), 0);
        put32(rdram, kSequence, 0);
        want(rdram, r, 7791);
        put16(rdram, r + rec::kMode, 0);
    } else if (w == -12) {
        if ((u32(rdram, r + rec::kState) & 0x80) == 0) {
            args(ctx, k);
            GAME_CALL(8012BA7C);
        }
    } else if (w == -7) {
        put16(rdram, r + rec::kMode, 0);
        want(rdram, r, s16(rdram, kStandKinds + 2 * (u32(rdram, kStandIndex) + k)));
        const uint32_t g = u32(rdram, kPathWords + 4 * k);
        // Path word 0, or one with bit 1 set, holds the stand's motion on its first frame.
        if (g == 0 || (g & 2)) put16(rdram, r + rec::kFrame, 0);
    } else if (w == -2) {
        put16(rdram, r + rec::kMode, 2);
        const uint32_t c = u32(rdram, kChosen);
        if ((u16(rdram, r + rec::kFlags) >> 8) & 0x1F) {
            want(rdram, r, -5);
        } else if (k != c) {
            want(rdram, r, -1);
        } else if (s16(rdram, r + rec::kLoading) != 0 || (u32(rdram, r + rec::kState) & 0x80)) {
            put32(rdram, counter(c), 0);
            want(rdram, r, -1);
        } else if (ended(rdram, r)) {
            if (s16(rdram, r + rec::kWantedKind) == 226 && (u16(rdram, r + rec::kBits) & 1)) {
                put16(rdram, r + rec::kMode, 0);
                want(rdram, r, -8);
            } else {
                // Calls that find the motion ended are counted. The eighth picks one of four
                // special kinds; the next end makes the count 9, which returns to 0 and brings
                // kind -1 back.
                int32_t count = s32(rdram, counter(c)) + 1;
                if (count == 8) {
                    put32(rdram, counter(c), uint32_t(count));
                    GAME_CALL(80032050);
                    const int32_t m = int32_t(U32(ctx->r2)) % 4;
                    // The remainder can be negative for a negative random word; such values fall
                    // to 226 together with remainder 3.
                    want(rdram, r, m == 0 ? 227 : m == 1 ? 228 : m == 2 ? 229 : 226);
                } else {
                    if (count >= 9) count = 0;
                    put32(rdram, counter(c), uint32_t(count));
                    if (s16(rdram, r + rec::kWantedKind) != -1) {
                        args(ctx, c, figure_record(rdram, c) + rec::kX, 0);
                        GAME_CALL(800FC72C);
                        want(rdram, r, -1);
                    }
                }
            }
        }
    }
    if (s16(rdram, r + rec::kWantedKind) != s16(rdram, r + rec::kKind)) {
        put16(rdram, r + rec::kKind, u16(rdram, r + rec::kWantedKind));
        put16(rdram, r + rec::kFrame, 0);
        put16(rdram, r + rec::kPrevious, u16(rdram, r + rec::kAsset));
    }
    // Without a wanted or a loaded model the state returns to 128, so the motion is started afresh
    // once both exist.
    if (model < 0 || s16(rdram, r + rec::kLoadedModel) < 0) {
        put32(rdram, r + rec::kState, 128);
        return close_frame(rdram, ctx, fr);
    }
    if (s16(rdram, r + rec::kLoading) == 0) {
        if (u32(rdram, r + rec::kState) == 128) {
            args(ctx, k, kFigureBlocks + 64 * k);
            GAME_CALL(8001C37C);
            args(ctx, k, ((u16(rdram, r + rec::kFlags) >> 8) & 0x1F) - 1);
            ctx->r31 = S32(0x8012C458); // not one of the first scene's call sites the fan edition tests
            GAME_CALL(800FCCAC);
            args(ctx, r, uint32_t(int32_t(s16(rdram, r + rec::kKind))));
            GAME_CALL(800FC7EC);
            const uint32_t id = v0(ctx) & 0xFFFF;
            put16(rdram, r + rec::kAsset, uint16_t(id));
            args(ctx, id);
            GAME_CALL(80011690);
            put16(rdram, r + rec::kLength, uint16_t(v0(ctx)));
            // A partner in mode -12 joins at figure 0's current frame, so that a late load does
            // not leave the pair out of step. The requested frame gets the same value, which saves
            // a second request for it.
            const uint32_t f0 = (mode(rdram) == -12 && k != 0) ? u16(rdram, figure_record(rdram, 0) + rec::kFrame) : 0;
            put16(rdram, r + rec::kFrame, uint16_t(f0));
            put16(rdram, r + rec::kRequested, uint16_t(f0));
            args(ctx, k, id, uint32_t(int32_t(int16_t(f0))));
            GAME_CALL(800123FC);
            put32(rdram, r + rec::kStarted, 1);
        }
        put32(rdram, r + rec::kState, (w == -8 || w == -10) ? 4 : 0);
    } else if (u32(rdram, r + rec::kState) == 128) {
        return close_frame(rdram, ctx, fr);
    }
    const uint32_t j = u16(rdram, r + rec::kFlags);
    const uint32_t s = (j >> 3) & 0x1F;
    // Field value 31 means the state is looked up in the table; other values are stored one too
    // high, so 5 gives state 4 and 0 gives -1.
    const int32_t state =
        s == 31 ? s8(rdram, kStateBytes + uint32_t(int32_t(s8(rdram, r + rec::kStateIndex)))) : int32_t(s) - 1;
    args(ctx, k, k, uint32_t(state), 0);
    GAME_CALL(80021D94);
    close_frame(rdram, ctx, fr);
}

// First front-end scene (ovl_b): the figure record handler that ovl_a's
// figure driver calls for each figure it drives, with the entries that the
// scene's logic, the main segment's stubs and the fan edition's far code use
// in the middle of it; the start places of the remaining figures and the
// refresh of a record's entry values.
//
// The handler keeps its state in registers and its guest frame, as the
// entries expect: s0 = the word the mode's case works on, s1 = display
// flags, s2 = the record, s3 = the figure number, s4 = the wanted model.
#include <cstdio>

#include "fan_edition/far_code.hpp"
#include "first_scene_access.hpp"
#include "game_code/ovl_b_frames.hpp"

using namespace game_code::first_scene;
namespace hf = game_code::ovl_b_frames::figure_handler;
namespace sp_frame = game_code::ovl_b_frames::start_places;

GAME_DECL(80009D50);
GAME_DECL(8000ACB4);
GAME_DECL(80011690);
GAME_DECL(800123FC);
GAME_DECL(8001C37C);
GAME_DECL(8001DFF8);
GAME_DECL(80021D94);
GAME_DECL(800FC72C);
GAME_DECL(800FC7EC);
GAME_DECL(800FCCAC);
GAME_DECL(800FCE68);
GAME_DECL(800FDC04);
GAME_DECL(8011DA10);
GAME_DECL(8011E424);
GAME_DECL(801215E0);
GAME_DECL(80123168);
GAME_DECL(80123448);
GAME_DECL(80123680);
GAME_DECL(801236A4);
GAME_DECL(80123724);
GAME_DECL(8012375C);
GAME_DECL(80123824);
GAME_DECL(801239D8);
GAME_DECL(80123A60);
GAME_DECL(80123B00);
GAME_DECL(80123C98);
GAME_DECL(80123E24);

namespace {

constexpr uint32_t kStateBytes = 0x80108FD0; // signed bytes
constexpr uint32_t kFigureBlocks = 0x80118F90; // 64 bytes per figure
constexpr uint32_t kVoiceCue = 0x80047B50;
constexpr uint32_t kVoiceCueOn = 0x80047B4E;
constexpr uint32_t kVoiceClock = 0x8009C198;
constexpr uint32_t kFarRoutine = 0x33C0; // below the far-code work area
constexpr uint32_t kNewMotion = 128;
// Rounds of the record update within one frame before the frame goes on
// without the load.
constexpr int kLoadRounds = 4096;

namespace rec {
constexpr uint32_t kBits = 0x252;
constexpr uint32_t kPosition = 0x254;
constexpr uint32_t kZ = 0x25C;
constexpr uint32_t kHeading = 0x260;
constexpr uint32_t kEntryId = 0x264;
constexpr uint32_t kLoadedModel = 0x266;
constexpr uint32_t kWantedModel = 0x268;
constexpr uint32_t kFlags = 0x26A;
constexpr uint32_t kVariant = 0x26C;
constexpr uint32_t kDisplay = 0x26E;
constexpr uint32_t kAppearance = 0x2AE;
constexpr uint32_t kByte = 0x2E4;
constexpr uint32_t kStateIndex = 0x2E7;
constexpr uint32_t kEntryValue = 0x2EE;
constexpr uint32_t kMotionKind = 0x2F0;
constexpr uint32_t kAsset = 0x2F2;
constexpr uint32_t kMotionFrame = 0x2F4;
constexpr uint32_t kRequestedFrame = 0x2F6;
constexpr uint32_t kLength = 0x2F8;
constexpr uint32_t kLoading = 0x2FA;
constexpr uint32_t kWantedKind = 0x2FC;
constexpr uint32_t kMotionMode = 0x2FE;
constexpr uint32_t kPreviousAsset = 0x300;
constexpr uint32_t kState = 0x304;
constexpr uint32_t kStarted = 0x308;
} // namespace rec

bool g_handler_load_reported = false;

uint32_t n_of(const zarnet_context* ctx) { return U32(ctx->r19); }
uint32_t r_of(const zarnet_context* ctx) { return U32(ctx->r18); }
int32_t mode(const uint8_t* rdram) { return s32(rdram, kFigureMode); }
void want(uint8_t* rdram, uint32_t r, int32_t kind) { put16(rdram, r + rec::kWantedKind, uint16_t(kind)); }
void motion_mode(uint8_t* rdram, uint32_t r, uint16_t m) { put16(rdram, r + rec::kMotionMode, m); }
bool motion_ended(const uint8_t* rdram, uint32_t r) {
    return s16(rdram, r + rec::kMotionFrame) >= s16(rdram, r + rec::kLength);
}

// Lets figure k's record load within the frame: the record update runs
// until the loading counter is 0, for a bounded number of rounds.
void settle(uint8_t* rdram, zarnet_context* ctx, uint32_t k, uint32_t r) {
    int rounds = 0;
    do {
        put32(rdram, kRefreshLock, 0);
        args(ctx, k);
        GAME_CALL(800FCE68);
        ++rounds;
    } while (s16(rdram, r + rec::kLoading) != 0 && rounds < kLoadRounds);
    if (rounds == kLoadRounds && !g_handler_load_reported) {
        g_handler_load_reported = true;
        std::fprintf(stderr, "[gorm64vx] Figure %u of the front-end scene is still loading; the frame goes on\n", k);
    }
}

// Snaps figure n to its walking position and holds the place.
void snap(uint8_t* rdram, zarnet_context* ctx, uint32_t n, uint32_t r) {
    args(ctx, n, r + rec::kPosition, 0);
    GAME_CALL(800FC72C);
}

// Step 7: the block loader runs as the handler's last call, then the
// handler's registers and frame are restored.
void handler_end(uint8_t* rdram, zarnet_context* ctx) {
    GAME_CALL(8011E424);
    const uint32_t at = sp(ctx);
    ctx->r16 = S32(u32(rdram, at + hf::kS0));
    ctx->r17 = S32(u32(rdram, at + hf::kS0 + 4));
    ctx->r18 = S32(u32(rdram, at + hf::kS0 + 8));
    ctx->r19 = S32(u32(rdram, at + hf::kS0 + 12));
    ctx->r20 = S32(u32(rdram, at + hf::kS0 + 16));
    ctx->r31 = S32(u32(rdram, at + hf::kRa));
    pop_frame(ctx, hf::kSize);
}

// Step 6.3: the motion state from the record's flags.
void motion_state(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t r = r_of(ctx), n = n_of(ctx);
    const uint32_t j = u16(rdram, r + rec::kFlags);
    const int32_t s = (j & 0xF8) == 0xF8 ? s8(rdram, kStateBytes + uint32_t(int32_t(s8(rdram, r + rec::kStateIndex))))
                                         : int32_t((j >> 3) & 0x1F) - 1;
    args(ctx, n, n, uint32_t(s), 0);
    GAME_CALL(80021D94);
    handler_end(rdram, ctx);
}

// Step 6.2, then 6.3.
void settled_state(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t m = mode(rdram);
    put32(rdram, r_of(ctx) + rec::kState, (m == -4 || m == -3) ? 0 : 4);
    motion_state(rdram, ctx);
}

// Steps 4-7: the motion change, then loading and the motion start.
void motion_step(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t r = r_of(ctx), n = n_of(ctx);
    const int16_t wanted = s16(rdram, r + rec::kWantedKind);
    if (wanted != s16(rdram, r + rec::kMotionKind)) {
        put16(rdram, r + rec::kMotionKind, uint16_t(wanted));
        put16(rdram, r + rec::kMotionFrame, 0);
        put16(rdram, r + rec::kPreviousAsset, u16(rdram, r + rec::kAsset));
    }
    if (int32_t(U32(ctx->r20)) < 0 || s16(rdram, r + rec::kLoadedModel) < 0) {
        put32(rdram, r + rec::kState, kNewMotion);
        return handler_end(rdram, ctx);
    }
    const bool fresh = u32(rdram, r + rec::kState) == kNewMotion;
    if (s16(rdram, r + rec::kLoading) != 0) {
        if (fresh) return handler_end(rdram, ctx);
        return motion_state(rdram, ctx);
    }
    if (!fresh) return settled_state(rdram, ctx);
    args(ctx, n, kFigureBlocks + 64 * n);
    GAME_CALL(8001C37C);
    args(ctx, n, ((u16(rdram, r_of(ctx) + rec::kFlags) >> 8) & 0x1F) - 1);
    ctx->r31 = S32(0x80123B00); // the fan edition's routine behind the call tests it
    GAME_CALL(800FCCAC);
    GAME_TAIL_CALL(80123B00);
}

} // namespace

// a0 = n, a1 = wanted model, a2 = display flags: figure n's handler.
GAME_FUNC(ovl_b, 80123674, 0xC) {
    const uint32_t at = push_frame(ctx, hf::kSize);
    put32(rdram, at + hf::kS0, U32(ctx->r16));
    put32(rdram, at + hf::kS0 + 4, U32(ctx->r17));
    put32(rdram, at + hf::kS0 + 8, U32(ctx->r18));
    put32(rdram, at + hf::kS0 + 12, U32(ctx->r19));
    put32(rdram, at + hf::kS0 + 16, U32(ctx->r20));
    put32(rdram, at + hf::kRa, U32(ctx->r31));
    ctx->r19 = ctx->r4;
    GAME_TAIL_CALL(80123680);
}

GAME_FUNC(ovl_b, 80123680, 0x24) {
    ctx->r20 = ctx->r5;
    ctx->r17 = ctx->r6;
    ctx->r16 = S32(49 * U32(ctx->r19));
    GAME_TAIL_CALL(801236A4);
}

// Steps 1-3: placement, the wanted model and display flags, the load, and
// the figure mode's case.
GAME_FUNC(ovl_b, 801236A4, 0x80) {
    const uint32_t n = n_of(ctx);
    ctx->r18 = S32(figure_record(rdram, n));
    args(ctx, n);
    GAME_CALL(80123168);
    uint32_t r = r_of(ctx);
    put16(rdram, r + rec::kWantedModel, uint16_t(U32(ctx->r20)));
    put16(rdram, r + rec::kDisplay, uint16_t(U32(ctx->r17)));
    settle(rdram, ctx, n, r);
    r = r_of(ctx);
    const int32_t m = mode(rdram);
    switch (m) {
    case -13: {
        const uint32_t w = kMotionWords + 4 * n;
        ctx->r16 = S32(w);
        motion_mode(rdram, r, 2);
        const int32_t word = s32(rdram, w);
        if (word == -2) {
            // The entry motion runs until it ends; then the figure stands
            // where its walk left it.
            if (motion_ended(rdram, r)) {
                snap(rdram, ctx, n, r);
                want(rdram, r, -9);
                motion_mode(rdram, r, 0);
                put32(rdram, w, uint32_t(-3));
            }
        } else if (word == -1) {
            want(rdram, r, 226);
            put32(rdram, w, uint32_t(-2));
        } else if (word == 0 || word == -3) {
            want(rdram, r, -5);
        } else {
            want(rdram, r, int16_t(word));
        }
        break;
    }
    case -11: {
        const uint32_t w = kEntrancePhases + 4 * n;
        ctx->r16 = S32(w);
        motion_mode(rdram, r, 2);
        switch (s32(rdram, w)) {
        case 4:
            want(rdram, r, 226);
            put32(rdram, w, 5);
            break;
        case 5:
            if (!motion_ended(rdram, r)) break;
            if ((u16(rdram, r + rec::kBits) & 1) == 0) {
                snap(rdram, ctx, n, r);
                want(rdram, r, 225);
                motion_mode(rdram, r, 0);
                put32(rdram, w, 7);
            } else {
                motion_mode(rdram, r, 0);
                want(rdram, r, -8);
                put32(rdram, w, 6);
            }
            break;
        case 6:
            if (!motion_ended(rdram, r)) break;
            snap(rdram, ctx, n, r);
            want(rdram, r, -9);
            motion_mode(rdram, r, 0);
            put32(rdram, w, 7);
            break;
        case -10: want(rdram, r, -5); break;
        default: want(rdram, r, 225); break;
        }
        break;
    }
    case -10: GAME_TAIL_CALL(8011DA10);
    case -4: GAME_TAIL_CALL(80123724);
    case -3: GAME_TAIL_CALL(801215E0);
    case -9:
    case -8:
    case -5: GAME_TAIL_CALL(80123A60);
    default: break;
    }
    return motion_step(rdram, ctx);
}

// The figure mode -4 case: the figure waits for the phase the scene names.
GAME_FUNC(ovl_b, 80123724, 0x38) {
    const uint32_t n = n_of(ctx), r = r_of(ctx);
    const uint32_t w = kEntrancePhases + 4 * n;
    ctx->r16 = S32(w);
    motion_mode(rdram, r, 2);
    const int32_t p = s32(rdram, w);
    switch (p) {
    case 3:
    case 4:
    case 8:
        if (p == s32(rdram, kAwaitedPhase)) want(rdram, r, (n & 1) ? 8031 : 8032);
        break;
    case 6: GAME_TAIL_CALL(8012375C);
    case 0:
    case 1:
    case 2:
    case 7: want(rdram, r, -5); break;
    default: break;
    }
    return motion_step(rdram, ctx);
}

// Phase 6 of mode -4: the fan edition's routine below its work area takes
// over with the handler's registers.
GAME_FUNC(ovl_b, 8012375C, 0x14) {
    ctx->r25 = S32(u32(rdram, kFarWork) - kFarRoutine);
    GAME_TAIL_LOOKUP(U32(ctx->r25));
}

GAME_FUNC(ovl_b, 80123770, 0x8) {
    ctx->r3 = 5;
    GAME_TAIL_CALL(8001DFF8);
}

// v0 = the motion kind the main segment chose for the record.
GAME_FUNC(ovl_b, 80123778, 0xAC) {
    const uint32_t r = r_of(ctx);
    const int32_t kind = int16_t(U32(ctx->r2));
    if (kind == s16(rdram, r + rec::kWantedKind)) {
        if (motion_ended(rdram, r)) {
            snap(rdram, ctx, n_of(ctx), r);
            motion_mode(rdram, r, 0);
            want(rdram, r, -9);
            const uint32_t w = U32(ctx->r16);
            put32(rdram, w, u32(rdram, w) + 1);
        }
    } else {
        want(rdram, r, kind);
        put32(rdram, kVoiceCue, u32(rdram, kVoiceClock));
        put16(rdram, kVoiceCueOn, 1);
    }
    return motion_step(rdram, ctx);
}

GAME_FUNC(ovl_b, 80123824, 0xD4) {
    args(ctx, n_of(ctx), r_of(ctx));
    GAME_CALL(80123448);
    return motion_step(rdram, ctx);
}

GAME_FUNC(ovl_b, 801238F8, 0xE0) {
    const uint32_t n = n_of(ctx);
    const int32_t other = s32(rdram, kEntrancePhases + 4 * (n ^ 1));
    if (s32(rdram, kPartnerFlag) >= 1 && (other == -3 || other == 0)) {
        want(rdram, r_of(ctx), -5);
        return motion_step(rdram, ctx);
    }
    put32(rdram, U32(ctx->r16), uint32_t(-1));
    GAME_TAIL_CALL(80123824);
}

// v0 = the wanted motion kind.
GAME_FUNC(ovl_b, 801239D8, 0x3C) {
    want(rdram, r_of(ctx), int16_t(U32(ctx->r2)));
    return motion_step(rdram, ctx);
}

// t2 = how far the figure moves along z.
GAME_FUNC(ovl_b, 80123A14, 0x4C) {
    const uint32_t r = r_of(ctx);
    putf(rdram, r + rec::kZ, f32(rdram, r + rec::kZ) + float(int32_t(U32(ctx->r10))));
    ctx->r2 = 8032;
    GAME_TAIL_CALL(801239D8);
}

// Figure modes -9, -8 and -5: the motion the figure's motion word names.
GAME_FUNC(ovl_b, 80123A60, 0xA0) {
    const uint32_t n = n_of(ctx), r = r_of(ctx);
    motion_mode(rdram, r, 2);
    want(rdram, r, int16_t(u32(rdram, kMotionWords + 4 * n)));
    return motion_step(rdram, ctx);
}

// Step 6 from the asset lookup on: the motion starts.
GAME_FUNC(ovl_b, 80123B00, 0x110) {
    const uint32_t n = n_of(ctx), r = r_of(ctx);
    args(ctx, r, uint32_t(int32_t(s16(rdram, r + rec::kMotionKind))));
    GAME_CALL(800FC7EC);
    const uint32_t a = v0(ctx) & 0xFFFF;
    put16(rdram, r + rec::kAsset, uint16_t(a));
    args(ctx, a);
    GAME_CALL(80011690);
    put16(rdram, r + rec::kLength, uint16_t(v0(ctx)));
    const uint32_t f = (mode(rdram) == -12 && n != 0) ? u16(rdram, figure_record(rdram, 0) + rec::kMotionFrame) : 0;
    put16(rdram, r + rec::kMotionFrame, uint16_t(f));
    put16(rdram, r + rec::kRequestedFrame, uint16_t(f));
    args(ctx, n, a, uint32_t(int32_t(int16_t(f))));
    GAME_CALL(800123FC);
    put32(rdram, r_of(ctx) + rec::kStarted, 1);
    return settled_state(rdram, ctx);
}

// a0 = c: places figures c ... 3 at their start places.
GAME_FUNC(ovl_b, 80123C10, 0x88) {
    const uint32_t at = push_frame(ctx, sp_frame::kSize);
    put32(rdram, at + sp_frame::kS0, U32(ctx->r16));
    put32(rdram, at + sp_frame::kS0 + 4, U32(ctx->r17));
    put32(rdram, at + sp_frame::kRa, U32(ctx->r31));
    ctx->r16 = ctx->r4;
    GAME_TAIL_CALL(80123C98);
}

// The start-place loop for figure k = s0.
GAME_FUNC(ovl_b, 80123C98, 0x18C) {
    const uint32_t k = U32(ctx->r16);
    if (k >= 4) {
        const uint32_t at = sp(ctx);
        ctx->r16 = S32(u32(rdram, at + sp_frame::kS0));
        ctx->r17 = S32(u32(rdram, at + sp_frame::kS0 + 4));
        ctx->r31 = S32(u32(rdram, at + sp_frame::kRa));
        pop_frame(ctx, sp_frame::kSize);
        return;
    }
    uint32_t r = figure_record(rdram, k);
    ctx->r17 = S32(r);
    const int32_t w = s32(rdram, kPlacedModels + 4 * k);
    if (w < 0) {
        put32(rdram, r + rec::kState, kNewMotion);
        ctx->r16 = S32(k + 1);
        GAME_TAIL_CALL(80123C98);
    }
    put16(rdram, r + rec::kWantedModel, uint16_t(w));
    put16(rdram, r + rec::kMotionKind, uint16_t(-5));
    put16(rdram, r + rec::kDisplay, uint16_t(u32(rdram, kMotionWords + 4 * k)));
    const uint32_t place = kPlaceTable + 8 * u32(rdram, kStartPlaces + 4 * k);
    const int32_t x = s16(rdram, place), z = s16(rdram, place + 2);
    putf(rdram, r + rec::kPosition, float(x));
    putf(rdram, r + rec::kZ, float(z));
    put32(rdram, r + rec::kHeading, u16(rdram, place + 4));
    putf(rdram, r + rec::kPosition + 4, (x > -300 && x < 300 && z > -300 && z < 300) ? 90.0f : 0.0f);
    settle(rdram, ctx, k, r);
    r = U32(ctx->r17);
    if (s16(rdram, r + rec::kLoadedModel) < 0) {
        put32(rdram, r + rec::kState, kNewMotion);
    } else if (s16(rdram, r + rec::kLoading) == 0) {
        if (u32(rdram, r + rec::kState) == kNewMotion) {
            put16(rdram, r + rec::kMotionFrame, 0);
            args(ctx, k, k, uint32_t(-1), 0);
            GAME_CALL(80021D94);
            args(ctx, U32(ctx->r16), ((u16(rdram, U32(ctx->r17) + rec::kFlags) >> 8) & 0x1F) - 1);
            ctx->r31 = S32(0x80123E24); // the fan edition's routine behind the call tests it
            GAME_CALL(800FCCAC);
            GAME_TAIL_CALL(80123E24);
        }
        put32(rdram, r + rec::kState, 4);
    }
    ctx->r16 = S32(k + 1);
    GAME_TAIL_CALL(80123C98);
}

// After the call of func_800FCCAC for record s1: the motion has started.
GAME_FUNC(ovl_b, 80123E24, 0x5C) {
    const uint32_t r = U32(ctx->r17);
    put32(rdram, r + rec::kStarted, 1);
    put32(rdram, r + rec::kState, 4);
    ctx->r16 = S32(U32(ctx->r16) + 1);
    GAME_TAIL_CALL(80123C98);
}

// a0 = R: the record's entry values.
GAME_FUNC(ovl_b, 80123E80, 0x58) {
    const Frame fr = open_frame(rdram, ctx);
    const uint32_t r = U32(ctx->r4);
    put32(rdram, fr.scratch(0), r);
    args(ctx, uint32_t(int32_t(s16(rdram, r + rec::kEntryId))), uint32_t(int32_t(s16(rdram, r + rec::kVariant))));
    GAME_CALL(8000ACB4);
    args(ctx, v0(ctx), u32(rdram, fr.scratch(0)) + rec::kAppearance);
    GAME_CALL(800FDC04);
    const uint32_t r2 = u32(rdram, fr.scratch(0));
    args(ctx, uint32_t(int32_t(s16(rdram, r2 + rec::kEntryId))));
    GAME_CALL(80009D50);
    put16(rdram, r2 + rec::kEntryValue, uint16_t(v0(ctx)));
    if ((u16(rdram, r2 + rec::kFlags) & 4) == 0) put8(rdram, r2 + rec::kByte, 0);
    close_frame(rdram, ctx, fr);
}

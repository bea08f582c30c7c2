// First front-end scene (ovl_b): the view aiming and the figure words of the
// pages. The states and the page entry do not draw; they fill the words that
// ovl_a's figure driver hands to the figure record handler and steer the
// view through its transition player and aiming call.
#include <algorithm>

#include "front_end_pages.hpp"
#include "game_code/ovl_b_frames.hpp"

using namespace game_code::first_scene;
using namespace game_code::first_scene::pages;
namespace aim = game_code::ovl_b_frames::aim;
namespace kc = game_code::ovl_b_frames::kind_c_steps;

GAME_DECL(8000A014);
GAME_DECL(8000A270);
GAME_DECL(80031C90);
GAME_DECL(800345E0);
GAME_DECL(800F3800);
GAME_DECL(800F3894);
GAME_DECL(800F3980);
GAME_DECL(800FC670);
GAME_DECL(800FC94C);
GAME_DECL(8011D220);
GAME_DECL(8011D980);
GAME_DECL(8011DA70);
GAME_DECL(8011DAA8);
GAME_DECL(8011DBF0);
GAME_DECL(8012375C);
GAME_DECL(80123824);
GAME_DECL(801238F8);

namespace {

constexpr uint32_t kAimCounterLimit = 256;
constexpr uint32_t kPathXTable = 0x8012B199;      // + 3 x match setup byte
constexpr uint32_t kPartnerPaths0 = 0x8012B1AC, kPartnerPaths1 = 0x8012B1AE;
constexpr uint32_t kSoloPaths0 = 0x8012B1A8, kOpponentPaths1 = 0x8012B1AA;
constexpr uint32_t kMarkedPaths = 16;
constexpr uint32_t kMark = 0x2000;

uint32_t path_word(const uint8_t* rdram, uint32_t i) { return u32(rdram, kPathWords + 4 * i); }
void put_path(uint8_t* rdram, uint32_t i, uint32_t v) { put32(rdram, kPathWords + 4 * i, v); }

void aim_at(uint8_t* rdram, zarnet_context* ctx, uint32_t m) {
    args(ctx, m);
    GAME_CALL(8011D220);
}

uint32_t path_x(const uint8_t* rdram) { return u8(rdram, kPathXTable + 3 * match_setup(rdram)); }

// Paths 1 and 3 of a page without a partner, and the marks of the marked
// path set.
void solo_tail(uint8_t* rdram, uint32_t i, int32_t partner) {
    if (partner < 0) {
        put_path(rdram, 3, 0x919);
        put_path(rdram, 1, u8(rdram, kOpponentPaths1 + i) | 0x900);
    } else {
        put_path(rdram, 3, uint32_t(-1));
        put_path(rdram, 1, uint32_t(-1));
    }
}
void marks(uint8_t* rdram) {
    if (path_x(rdram) != kMarkedPaths) return;
    put_path(rdram, 0, path_word(rdram, 0) + kMark);
    put_path(rdram, 1, path_word(rdram, 1) | kMark);
}

void set_all_phases(uint8_t* rdram, int32_t v) {
    put_phase(rdram, 0, v);
    put_phase(rdram, 1, v);
}

} // namespace

// a0 = m: 255 aims at the point 500 ahead of the view; otherwise at figure
// m & 3, or midway to figure (m >> 4) & 3 when m & 0x30 is set.
GAME_FUNC(ovl_b, 8011D220, 0x2B8) {
    const uint32_t m = U32(ctx->r4);
    const uint32_t at = push_frame(ctx, aim::kSize);
    put32(rdram, at + aim::kRa, U32(ctx->r31));
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;
    if (m == 255) {
        const uint32_t v = at + aim::kView, a = at + aim::kAim;
        args(ctx, v, v + 4, v + 8, v + 12);
        stack_words(rdram, ctx, {v + 16, v + 20});
        GAME_CALL(800F3894);
        args(ctx, at + aim::kMatrix, u32(rdram, v), u32(rdram, v + 4), u32(rdram, v + 8));
        stack_words(rdram, ctx, {game_code::float_to_bits(1.0f), u32(rdram, v + 12), u32(rdram, v + 16), u32(rdram, v + 20)});
        GAME_CALL(80031C90);
        args(ctx, at + aim::kMatrix, 0, 0, game_code::float_to_bits(500.0f));
        stack_words(rdram, ctx, {a, a + 4, a + 8});
        GAME_CALL(800345E0);
        p0 = f32(rdram, a);
        p1 = f32(rdram, a + 4);
        p2 = f32(rdram, a + 8);
    } else {
        const uint32_t b1 = at + aim::kMatrix, b2 = at + aim::kPoint2;
        args(ctx, m & 3, b1);
        GAME_CALL(800FC670);
        if (m & 0x30) {
            args(ctx, (m >> 4) & 3, b2);
            GAME_CALL(800FC670);
            p0 = -(f32(rdram, b1) + f32(rdram, b2)) / 2.0f;
            p1 = (f32(rdram, b1 + 4) + f32(rdram, b2 + 4)) / 2.0f;
            p2 = (f32(rdram, b1 + 8) + f32(rdram, b2 + 8)) / 2.0f;
        } else {
            p0 = -f32(rdram, b1);
            p1 = f32(rdram, b1 + 4);
            p2 = f32(rdram, b1 + 8);
        }
    }
    if (p1 < 0.0f) p1 = 0.0f;
    putf(rdram, kAimPoint, p0);
    putf(rdram, kAimPoint + 4, p1);
    putf(rdram, kAimPoint + 8, p2);
    ctx->f12.fl = p0;
    ctx->f14.fl = p1;
    ctx->r6 = S32(game_code::float_to_bits(p2));
    ctx->r7 = S32(m & 1);
    GAME_CALL(800F3980);
    const uint32_t count = u32(rdram, kAimCounter);
    if (int32_t(count) < int32_t(kAimCounterLimit)) put32(rdram, kAimCounter, count + 1);
    ctx->r31 = S32(u32(rdram, at + aim::kRa));
    pop_frame(ctx, aim::kSize);
}

// a0 = style bits: figures 0 and 1 of the kind C and D pages, the aim and
// the page step.
GAME_FUNC(ovl_b, 8011D4D8, 0x210) {
    const uint32_t b = U32(ctx->r4);
    const Frame fr = open_frame(rdram, ctx);
    const uint32_t k = current_slot(rdram);
    const uint32_t j = ((game_state(rdram) & 0x20) == 0 && (b & 1) == 0) ? k + 2 : k + 1;
    const int32_t partner = partner_flag(rdram);
    if (partner > 0) {
        put_figure(rdram, 0, participant(rdram, k), b | costume(rdram, k) | (companion(rdram, k) & 3));
        put_figure(rdram, 1, participant(rdram, j), costume(rdram, k) | b | (companion(rdram, j) & 3));
        if ((path_word(rdram, 1) & 0x100) == 0) {
            aim_at(rdram, ctx, 16);
            put32(rdram, kAwaitedPhase, uint32_t(std::max(entrance_phase(rdram, 0), entrance_phase(rdram, 1))));
        } else {
            aim_at(rdram, ctx, 0);
            put32(rdram, kAwaitedPhase, uint32_t(entrance_phase(rdram, 0)));
        }
    } else {
        put_figure(rdram, 0, participant(rdram, k), (b & ~3u) | (companion(rdram, k) & 3) | costume(rdram, k));
        if (partner < 0) put_figure(rdram, 1, participant(rdram, j), b | (companion(rdram, j) & 3));
        aim_at(rdram, ctx, 0);
        put32(rdram, kAwaitedPhase, uint32_t(entrance_phase(rdram, 0)));
    }
    page_lighting(rdram, ctx);
    close_frame(rdram, ctx, fr);
}

// a0 = reset flag: the figures of the introduction, one per presented slot,
// and in the two-player mode the partners standing by.
GAME_FUNC(ovl_b, 8011D6E8, 0x20C) {
    const bool reset = U32(ctx->r4) != 0;
    const Frame fr = open_frame(rdram, ctx);
    const int32_t slots = s32(rdram, kAwaitedPhase);
    for (int32_t s = 0; s < slots; ++s) {
        const uint32_t i = uint32_t(s);
        if (reset) put_phase(rdram, i, -3);
        const int32_t u = entrance_phase(rdram, i);
        args(ctx, u < -2 ? i : i + 12);
        GAME_CALL(8011DA70);
        put32(rdram, kStartPlaces + 4 * i, v0(ctx));
        put32(rdram, kMotionWords + 4 * i, 226);
        put_figure(rdram, i, participant(rdram, i), costume(rdram, i) | 0xF8 | (companion(rdram, i) & 3));
    }
    if (game_state(rdram) & 0x10) {
        for (uint32_t i = 0; i < 2; ++i) {
            args(ctx, i);
            GAME_CALL(8011DBF0);
            if (v0(ctx) == 0) continue;
            args(ctx, i + 2);
            GAME_CALL(8011DA70);
            put32(rdram, kStartPlaces + 4 * (i + 2), v0(ctx));
            put_phase(rdram, i + 2, -10);
            put_figure(rdram, i + 2, participant(rdram, i + 2), companion(rdram, i + 2) & 3);
            put32(rdram, kMotionWords + 4 * (i + 2), uint32_t(-5));
        }
    }
    page_lighting(rdram, ctx);
    close_frame(rdram, ctx, fr);
}

// The kind-C page's sub-steps by the page step.
GAME_FUNC(ovl_b, 8011D8F4, 0x8C) {
    const uint32_t at = push_frame(ctx, kc::kSize);
    put32(rdram, at + kc::kRa, U32(ctx->r31));
    const int32_t frames = s32(rdram, kStateFrames);
    switch (s32(rdram, kAwaitedPhase)) {
    case 0:
        if (frames >= 224) put32(rdram, kStateFrames, 64);
        break;
    case 1: set_all_phases(rdram, 4); break;
    case 4:
        if (frames >= 240) put32(rdram, kStateFrames, 240);
        break;
    case 5:
        set_all_phases(rdram, s32(rdram, kPageStyle) == 5 ? 6 : 8);
        args(ctx, 4, 13);
        GAME_CALL(800F3800);
        GAME_TAIL_CALL(8011D980);
    case 6: put32(rdram, kStateFrames, 256); break;
    case 7:
        if (entrance_phase(rdram, 0) >= 7 && (partner_flag(rdram) <= 0 || entrance_phase(rdram, 1) >= 7)) {
            put32(rdram, kPathSteps, u32(rdram, kPathSteps) + 1);
            put32(rdram, kPathSteps + 4, u32(rdram, kPathSteps + 4) + 1);
            set_all_phases(rdram, 8);
            put32(rdram, kStateFrames, 256);
        }
        break;
    case 8:
        if (frames < 256) put32(rdram, kStateFrames, 256);
        break;
    default: break;
    }
    ctx->r31 = S32(u32(rdram, at + kc::kRa));
    pop_frame(ctx, kc::kSize);
}

// The end of sub-step 5 on func_8011D8F4's frame.
GAME_FUNC(ovl_b, 8011D980, 0x1C) {
    put32(rdram, kStateFrames, 256);
    ctx->r2 = 256;
    ctx->r31 = S32(u32(rdram, sp(ctx) + kc::kRa));
    pop_frame(ctx, kc::kSize);
}

// The figure record handler's dispatch for the fan edition's far code: t0
// names the case, s0 the case's word.
GAME_FUNC(ovl_b, 8011DA24, 0x4C) {
    const int32_t t0 = int32_t(U32(ctx->r8));
    if (t0 == -2) GAME_TAIL_CALL(801238F8);
    if (t0 == -3) GAME_TAIL_CALL(8012375C);
    const uint32_t setup = match_setup(rdram);
    if (t0 == 0 && setup != 4 && s32(rdram, kFlashLevel) == 0) {
        put32(rdram, U32(ctx->r16), uint32_t(-3));
        GAME_TAIL_CALL(8012375C);
    }
    ctx->r5 = S32(setup);
    GAME_TAIL_CALL(80123824);
}

// a0 = n: the start place of slot n's figure for the game mode.
GAME_FUNC(ovl_b, 8011DA70, 0x2C) {
    const uint32_t n = U32(ctx->r4), state = game_state(rdram);
    ctx->r2 = S32((state & 0x20) ? n + 8 : (state & 0x10) ? n : n + 4);
}

GAME_FUNC(ovl_b, 8011DA9C, 0xC) {
    const Frame fr = open_frame(rdram, ctx);
    ctx->r5 = S32(game_state(rdram) & 0x10);
    GAME_CALL(8011DAA8);
    ctx->r2 = 0;
    close_frame(rdram, ctx, fr);
}

// a1 = whole-slot flag: the path words of figures 0-3 from the match
// setup's path tables; v0 = path word 0.
GAME_FUNC(ovl_b, 8011DAA8, 0xB8) {
    int32_t a = int32_t(current_slot(rdram));
    if (U32(ctx->r5) == 0) a /= 2;
    const uint32_t i = uint32_t(a) + path_x(rdram);
    const int32_t partner = partner_flag(rdram);
    if (partner > 0) {
        put_path(rdram, 0, u8(rdram, kPartnerPaths0 + i));
        put_path(rdram, 2, 26);
        put_path(rdram, 3, 27);
        put_path(rdram, 1, u8(rdram, kPartnerPaths1 + i));
    } else {
        put_path(rdram, 0, u8(rdram, kSoloPaths0 + i));
        put_path(rdram, 2, 24);
        solo_tail(rdram, i, partner);
    }
    marks(rdram);
    ctx->r2 = S32(path_word(rdram, 0));
}

// The partner-less tail of func_8011DAA8: a0 = the table index, a2 = the
// partner flag; v0 = path word 1.
GAME_FUNC(ovl_b, 8011DB60, 0x48) {
    solo_tail(rdram, U32(ctx->r4), int32_t(U32(ctx->r6)));
    marks(rdram);
    ctx->r2 = S32(path_word(rdram, 1));
}

// a0 = slot i: -1 when slot i + 2 holds slot i's partner, else 0.
GAME_FUNC(ovl_b, 8011DBF0, 0x54) {
    const uint32_t i = U32(ctx->r4);
    const Frame fr = open_frame(rdram, ctx);
    args(ctx, participant(rdram, i), 34);
    GAME_CALL(8000A014);
    args(ctx, v0(ctx));
    GAME_CALL(8000A270);
    ctx->r2 = S32(v0(ctx) == participant(rdram, i + 2) ? -1 : 0);
    close_frame(rdram, ctx, fr);
}

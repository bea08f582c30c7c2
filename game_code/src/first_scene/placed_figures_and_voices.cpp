// First front-end scene (ovl_b): the placed figures beside a page's main
// figures, the costume words, the record display's step, the kind-D view
// choice and the introduction's voice sequence.
#include "front_end_pages.hpp"
#include "game_code/ovl_b_frames.hpp"

using namespace game_code::first_scene;
using namespace game_code::first_scene::pages;
namespace pf = game_code::ovl_b_frames::placed_figures;
namespace rs = game_code::ovl_b_frames::record_step;

GAME_DECL(8000A014);
GAME_DECL(8000A270);
GAME_DECL(80015DC0);
GAME_DECL(800169C8);
GAME_DECL(800E9B68);
GAME_DECL(800E9E5C);
GAME_DECL(800F3594);
GAME_DECL(800F3800);
GAME_DECL(800F7A14);
GAME_DECL(800F7B88);
GAME_DECL(8011D220);
GAME_DECL(8011DA70);

namespace {

constexpr uint32_t kRecordText2 = kRecordText + 0x21;
constexpr uint32_t kVoiceBits = 0x800A44D8;
constexpr uint32_t kNoVoice = 179;
constexpr int32_t kVoiceSteps = 5;
constexpr int32_t kCostumeLimit = 23;

void put_placed(uint8_t* rdram, uint32_t i, uint32_t model, uint32_t motion, uint32_t place) {
    put32(rdram, kPlacedModels + 4 * i, model);
    put32(rdram, kMotionWords + 4 * i, motion);
    put32(rdram, kStartPlaces + 4 * i, place);
}

uint32_t dressed(const uint8_t* rdram, uint32_t k) { return companion(rdram, k) | costume(rdram, k) | 0xF8; }

// Slot i + 2 stands beside slot i when it holds slot i's partner.
void partner_pair(uint8_t* rdram, zarnet_context* ctx, uint32_t i) {
    const uint32_t second = i + 2;
    args(ctx, participant(rdram, i), 34);
    GAME_CALL(8000A014);
    args(ctx, v0(ctx));
    GAME_CALL(8000A270);
    if (v0(ctx) != participant(rdram, second)) return;
    put_placed(rdram, second, participant(rdram, second), companion(rdram, second) | costume(rdram, second), second);
}

// func_8011DE70 from its mode test on, s0 = n; closes its frame.
void placed_by_mode(uint8_t* rdram, zarnet_context* ctx, uint32_t m) {
    const int32_t n = int32_t(U32(ctx->r16));
    if (m == 0x10) {
        if (n < 0) {
            partner_pair(rdram, ctx, 0);
            partner_pair(rdram, ctx, 1);
        } else if (n > 0) {
            put_placed(rdram, 2, participant(rdram, 1), dressed(rdram, 1), 1);
            partner_pair(rdram, ctx, 1);
        }
    } else if (m == 0x20) {
        if (n > 0) {
            put_placed(rdram, 2, participant(rdram, 2), dressed(rdram, 2), 10);
            put_placed(rdram, 3, participant(rdram, 3), dressed(rdram, 3), 11);
        }
    } else {
        for (int32_t p = 0; p < n; ++p) {
            ctx->r17 = S32(p);
            const uint32_t k = u8(rdram, slot_order(rdram, uint32_t(p)));
            args(ctx, k);
            GAME_CALL(8011DA70);
            put_placed(rdram, 3 - uint32_t(p), participant(rdram, k), dressed(rdram, k), v0(ctx));
        }
    }
    const uint32_t at = sp(ctx);
    ctx->r16 = S32(u32(rdram, at + pf::kS0));
    ctx->r17 = S32(u32(rdram, at + pf::kS0 + 4));
    ctx->r31 = S32(u32(rdram, at + pf::kRa));
    pop_frame(ctx, pf::kSize);
}

// func_8011E5D8 from the figure words on, for slot k; closes its frame.
void record_step_from(uint8_t* rdram, zarnet_context* ctx, uint32_t k) {
    put32(rdram, kModelWords, participant(rdram, k));
    put32(rdram, kMotionWords, 8049);
    put32(rdram, kDisplayWords, costume(rdram, k) | (companion(rdram, k) & 3) | 0x18);
    const int32_t t = s32(rdram, kStateFrames);
    uint32_t text = 0;
    if (t >= 128 && u8(rdram, kRecordText2) != 0) {
        text = kRecordText2;
        if (s32(rdram, kViewStep) == 1) {
            args(ctx, 48);
            GAME_CALL(80015DC0);
            put32(rdram, kViewStep, 0);
        }
    } else if (t >= 16) {
        text = kRecordText;
        if (s32(rdram, kViewStep) == 0) {
            args(ctx, 47);
            GAME_CALL(80015DC0);
            put32(rdram, kViewStep, 1);
        }
    }
    if (text != 0) {
        args(ctx, text, 240, 180, 0x8030);
        stack_words(rdram, ctx, {0x800});
        GAME_CALL(800E9B68);
    }
    ctx->r31 = S32(u32(rdram, sp(ctx) + rs::kRa));
    pop_frame(ctx, rs::kSize);
}

// The costume of a participant from its saved choice: l > 20 is the plain
// costume.
uint32_t costume_of(int32_t l) { return uint32_t((l > 20 ? 0 : l) * 256 + 256); }

} // namespace

// a0 = n: the placed figures of a page (n < 0: partners only; n > 0: the
// first n slots of the slot order).
GAME_FUNC(ovl_b, 8011DE70, 0x24) {
    const uint32_t at = push_frame(ctx, pf::kSize);
    put32(rdram, at + pf::kS0, U32(ctx->r16));
    put32(rdram, at + pf::kS0 + 4, U32(ctx->r17));
    put32(rdram, at + pf::kRa, U32(ctx->r31));
    ctx->r16 = ctx->r4;
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, kPlacedModels + 4 * i, uint32_t(-1));
    placed_by_mode(rdram, ctx, game_state(rdram) & 0xF0);
}

// On func_8011DE70's frame (s0 = n): placed model words 0 and 1 = v1, then
// its mode test with the mode bits from v0.
GAME_FUNC(ovl_b, 8011DE94, 0xF8) {
    put32(rdram, kPlacedModels, U32(ctx->r3));
    put32(rdram, kPlacedModels + 4, U32(ctx->r3));
    placed_by_mode(rdram, ctx, U32(ctx->r2) & 0xF0);
}

// The last placed figure on func_8011DE70's frame: a0 = its model, v1 | v0
// its motion word, a1 the game-mode bits that choose its start place.
GAME_FUNC(ovl_b, 8011DF8C, 0x40) {
    const uint32_t bits = U32(ctx->r5);
    const uint32_t place = (bits & 0x20) ? 11 : ((((bits >> 4) | 6) + 1) & 4) | 3;
    put_placed(rdram, 3, U32(ctx->r4), U32(ctx->r3) | U32(ctx->r2), place);
    const uint32_t at = sp(ctx);
    ctx->r16 = S32(u32(rdram, at + pf::kS0));
    ctx->r17 = S32(u32(rdram, at + pf::kS0 + 4));
    ctx->r31 = S32(u32(rdram, at + pf::kRa));
    pop_frame(ctx, pf::kSize);
}

// The costume words of the slots: the special participants' fixed
// costumes, a mode's forced costume, or each participant's first saved one.
GAME_FUNC(ovl_b, 8011E27C, 0x260) {
    const Frame fr = open_frame(rdram, ctx);
    for (uint32_t i = 1; i < 4; ++i) put32(rdram, kCostumes + 4 * i, 0);
    const uint32_t state = game_state(rdram);
    if (state & 0x2000) {
        const uint32_t p = participant(rdram, 0);
        put32(rdram, kCostumes, p == 524 ? 1280 : p == 525 ? 3328 : p == 1797 ? 2560 : 0);
    } else {
        put32(rdram, kCostumes, 0);
        const int32_t c = s32(rdram, kCostumeChoice);
        if (c >= 8 && c <= 10) {
            const uint32_t forced = (uint32_t(c) | 0x10) << 8;
            put32(rdram, kCostumes, forced);
            if (c > 8) put32(rdram, kCostumes + 4, forced);
        } else if ((state & 0x1000) == 0) {
            const uint32_t slots = (state & 0x10) ? 2 : (state & 0x80) ? 3 : 4;
            for (uint32_t i = 0; i < slots; ++i) {
                for (int32_t g = -1; g <= 30 && int32_t(participant(rdram, i)) > 0; ++g) {
                    args(ctx, participant(rdram, i), uint32_t(-1), uint32_t(g < 0 ? c : g));
                    GAME_CALL(800F7A14);
                    const int32_t l = int32_t(v0(ctx));
                    if (l < kCostumeLimit) {
                        put32(rdram, kCostumes + 4 * i, costume_of(l));
                        break;
                    }
                }
            }
        }
    }
    close_frame(rdram, ctx, fr);
}

// The costume words of the current slot (and its partner's slot). Without
// a current slot there is nothing to dress: the stores would land in the
// word before the table.
GAME_FUNC(ovl_b, 8011E4DC, 0xFC) {
    const Frame fr = open_frame(rdram, ctx);
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, kCostumes + 4 * i, 0);
    const int32_t k = int32_t(current_slot(rdram));
    if ((game_state(rdram) & 0x2000) == 0 && k >= 0) {
        const int32_t c = s32(rdram, kCostumeChoice);
        const uint32_t at = kCostumes + 4 * uint32_t(k);
        if (c >= 8 && c <= 10) {
            const uint32_t forced = (uint32_t(c) | 0x10) << 8;
            put32(rdram, at, forced);
            if (c >= 9) put32(rdram, at + 4, forced);
        } else if (uint32_t(c) < uint32_t(kCostumeLimit)) {
            args(ctx, uint32_t(c));
            GAME_CALL(800F7B88);
            const uint32_t value = (v0(ctx) * 256 + 256) & 0x1F00;
            put32(rdram, at, value);
            if (game_state(rdram) & 0x20) put32(rdram, at + 4, value);
        }
    }
    close_frame(rdram, ctx, fr);
}

// The record display's step: figure 0 shows the slot's participant and the
// saved record's two texts take turns, each with its sound.
GAME_FUNC(ovl_b, 8011E5D8, 0x54) {
    const uint32_t at = push_frame(ctx, rs::kSize);
    put32(rdram, at + rs::kRa, U32(ctx->r31));
    flash_countdown(rdram);
    args(ctx, 0);
    GAME_CALL(8011D220);
    record_step_from(rdram, ctx, current_slot(rdram));
}

// func_8011E5D8 on its frame from the figure words on, for slot v0.
GAME_FUNC(ovl_b, 8011E62C, 0x10C) { record_step_from(rdram, ctx, U32(ctx->r2)); }

// The kind-D page's view by the page step; a view starts only when the
// choice changes.
GAME_FUNC(ovl_b, 8011EE98, 0x178) {
    const Frame fr = open_frame(rdram, ctx);
    const int32_t b = s32(rdram, kAwaitedPhase);
    const uint32_t e = u32(rdram, kPathWords);
    args(ctx, uint32_t(b), 32, 60);
    GAME_CALL(800E9E5C);
    int32_t view = 0, player = 0, a1 = -1;
    if (b > 11) {
        view = 12, player = 1, a1 = 22;
    } else if (b >= 9) {
        view = 9, a1 = 19;
    } else if (b >= 4) {
        view = 4;
        if (e == 4 || e == 5 || e == 14 || e == 16) a1 = 18;
    } else {
        view = 3;
        a1 = (e == 5 || e == 16) ? 16 : (e == 4 || e == 14) ? 15 : 17;
    }
    if (s32(rdram, kKindDView) != view) {
        put32(rdram, kKindDView, uint32_t(view));
        if (a1 >= 0) {
            args(ctx, 0, uint32_t(a1));
            if (player == 1) {
                GAME_CALL(800F3594);
            } else {
                GAME_CALL(800F3800);
            }
        }
    }
    close_frame(rdram, ctx, fr);
}

// The introduction's voice sequence, one voice per call once the last has
// ended: v0 = 0 after the fifth, else -1.
GAME_FUNC(ovl_b, 8011F010, 0x154) {
    const Frame fr = open_frame(rdram, ctx);
    args(ctx, uint32_t(-1));
    GAME_CALL(800169C8);
    if (int16_t(v0(ctx)) >= 0) {
        ctx->r2 = S32(-1);
        return close_frame(rdram, ctx, fr);
    }
    const int32_t step = s32(rdram, kPhase);
    const bool bit = (u32(rdram, kVoiceBits) & 0x10000) != 0;
    uint32_t voice = kNoVoice;
    switch (step) {
    case 0: voice = u8(rdram, 0x8012B1F8 + u8(rdram, 0x800A33B9)); break;
    case 1: voice = u8(rdram, 0x8012B208 + u8(rdram, 0x800A33B8)); break;
    case 2:
        voice = bit ? u8(rdram, 0x8012B220 + uint32_t(int32_t(s8(rdram, 0x800A1B91))))
                    : u8(rdram, 0x8012B210 + uint32_t(int32_t(s8(rdram, 0x8009C1C0))));
        break;
    case 3: voice = bit ? u8(rdram, 0x8012B22C + uint32_t(int32_t(s8(rdram, 0x8009FDC4)))) : 115; break;
    default: break;
    }
    put32(rdram, kPhase, uint32_t(step + 1));
    if (voice != kNoVoice) {
        args(ctx, voice);
        GAME_CALL(800169C8);
    }
    ctx->r2 = S32(step + 1 < kVoiceSteps ? -1 : 0);
    close_frame(rdram, ctx, fr);
}

// First front-end scene (ovl_b): entering an attract page. The search finds
// the first page from the requested state on that applies to the game mode
// and slot, the page's globals are reset and the page is prepared by its
// kind; the kind-B pages continue through the main segment, which sets the
// page style and comes back in func_8011EB80 on this routine's frame.
#include "front_end_pages.hpp"
#include "game_code/ovl_b_frames.hpp"

using namespace game_code::first_scene;
using namespace game_code::first_scene::pages;
namespace pe = game_code::ovl_b_frames::page_entry;

GAME_DECL(8000A014);
GAME_DECL(8000A270);
GAME_DECL(80009F44);
GAME_DECL(80015014);
GAME_DECL(80015E54);
GAME_DECL(800164FC);
GAME_DECL(8001E5E4);
GAME_DECL(80032050);
GAME_DECL(800EB9C4);
GAME_DECL(800EF588);
GAME_DECL(800F04D8);
GAME_DECL(800F3568);
GAME_DECL(800F3594);
GAME_DECL(800F3800);
GAME_DECL(800F6DD0);
GAME_DECL(8011D220);
GAME_DECL(8011DA9C);
GAME_DECL(8011DC44);
GAME_DECL(8011DE70);

namespace {

constexpr int32_t kLastAttract = 21;
constexpr int32_t kIntroduction = 22;
constexpr uint32_t kSlotControllers = 0x800A24B0;
constexpr uint32_t kOptionBits = 0x800980A1; // bit 1: no kind-D pages
constexpr uint32_t kPageFlag = 0x8010886C;
constexpr uint32_t kSlotCode = 0x801190E8;
constexpr uint32_t kMusicLengths = 0x8002BBF0; // 6-byte entries
constexpr uint32_t kMusicLengthEntries = 93;
constexpr int32_t kUnknownLength = 2280;
constexpr uint32_t kPlainStyle = 7;
constexpr uint32_t kViews = 5;

enum Kind : int32_t { kA, kB, kC, kD, kE };

uint32_t setup_byte(const uint8_t* rdram, uint32_t field) { return u8(rdram, kSetupTable + field + 3 * match_setup(rdram)); }

// The page's own register values on the frame: s0 = the state, s1 = the
// slot, s2 = the saved record of kind E.
int32_t state_of(const zarnet_context* ctx) { return int32_t(U32(ctx->r16)); }

bool page_applies(uint8_t* rdram, zarnet_context* ctx, int32_t s, uint32_t k) {
    const Kind kind = Kind((s - 2) % 5);
    const uint32_t state = game_state(rdram);
    if (kind == kE) {
        args(ctx, k);
        GAME_CALL(8011DC44);
        ctx->r18 = ctx->r2;
        if (int32_t(v0(ctx)) < 0) return false;
    }
    if (kind == kD && (u8(rdram, kOptionBits) & 2)) return false;
    if (kind == kC && setup_byte(rdram, 0) == 0) return false;
    if ((state & 0x20) && kind != kE && (k & 1)) return false;
    if (s >= 12 && (state & 0x10)) return false;
    if (s >= 17 && (state & 0x80)) return false;
    return true;
}

void reset_page(uint8_t* rdram) {
    for (uint32_t i = 0; i < 4; ++i) put32(rdram, kPlacedModels + 4 * i, uint32_t(-1));
    put32(rdram, kBandOverlay, 0);
    put32(rdram, kFlashSpeed, 0);
    put32(rdram, kFlashLevel, 0);
    put32(rdram, kPageFlag, 0);
    put32(rdram, kSlotCode, 0);
    put_phase(rdram, 0, 0);
    put_phase(rdram, 1, 0);
    put32(rdram, kPathSteps, 0);
    put32(rdram, kPathSteps + 4, 0);
    put32(rdram, kAwaitedPhase, 0);
}

void place(uint8_t* rdram, zarnet_context* ctx, uint32_t n) {
    args(ctx, n);
    GAME_CALL(8011DE70);
}

// The page's music stops when a new record starts.
void forget_music(uint8_t* rdram, zarnet_context* ctx) {
    const int32_t last = s32(rdram, kLastMusic);
    if (last < 0) return;
    args(ctx, uint32_t(last));
    GAME_CALL(80015E54);
    put32(rdram, kLastMusic, uint32_t(-1));
}

// v0 = v, and back to the caller.
void leave(uint8_t* rdram, zarnet_context* ctx, int32_t v) {
    const uint32_t at = sp(ctx);
    ctx->r2 = S32(v);
    ctx->r16 = S32(u32(rdram, at + pe::kS0));
    ctx->r17 = S32(u32(rdram, at + pe::kS0 + 4));
    ctx->r18 = S32(u32(rdram, at + pe::kS0 + 8));
    ctx->r31 = S32(u32(rdram, at + pe::kRa));
    pop_frame(ctx, pe::kSize);
}

// All kinds: the figures' lighting, the view aimed ahead; v0 = the state.
void page_end(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, u32(rdram, kPageStyle) == kPlainStyle ? 1 : 0);
    GAME_CALL(8001E5E4);
    GAME_CALL(800EB9C4);
    args(ctx, 255);
    GAME_CALL(8011D220);
    leave(rdram, ctx, state_of(ctx));
}

// The page length of a kind-B page: the participant's music in seconds.
int32_t music_length(const uint8_t* rdram, int32_t music) {
    for (uint32_t i = 0; i < kMusicLengthEntries; ++i) {
        const uint32_t e = kMusicLengths + 6 * i;
        if (s16(rdram, e) == music) return 60 * int32_t(u16(rdram, e + 4));
    }
    return kUnknownLength;
}

} // namespace

// a0 = the requested state: v0 = the state entered (a later page, or the
// introduction when none applies).
GAME_FUNC(ovl_b, 8011E738, 0x448) {
    const uint32_t at = push_frame(ctx, pe::kSize);
    put32(rdram, at + pe::kS0, U32(ctx->r16));
    put32(rdram, at + pe::kS0 + 4, U32(ctx->r17));
    put32(rdram, at + pe::kS0 + 8, U32(ctx->r18));
    put32(rdram, at + pe::kRa, U32(ctx->r31));
    int32_t s = int32_t(U32(ctx->r4));
    uint32_t k = 0;
    for (; s <= kLastAttract; ++s) {
        k = u8(rdram, slot_order(rdram, uint32_t((s - 2) / 5)));
        put32(rdram, kCurrentSlot, k);
        if (page_applies(rdram, ctx, s, k)) break;
    }
    ctx->r16 = S32(s);
    ctx->r17 = S32(k);
    reset_page(rdram);
    if (s > kLastAttract || s32(rdram, kSlotControllers + 4 * k) < 0) return leave(rdram, ctx, kIntroduction);
    const uint32_t state = game_state(rdram);
    int32_t partner = 0;
    if ((state & 0x20) && (k & 1) == 0) {
        partner = 1;
    } else if (state & 0x10) {
        args(ctx, participant(rdram, k), 34);
        GAME_CALL(8000A014);
        args(ctx, v0(ctx));
        GAME_CALL(8000A270);
        partner = v0(ctx) == participant(rdram, k + 2) ? -1 : 0;
    }
    put32(rdram, kPartnerFlag, uint32_t(partner));
    args(ctx, uint32_t(-1));
    GAME_CALL(800EF588);
    GAME_CALL(800F3568);
    const uint32_t g = uint32_t((s - 2) / 5);
    switch (Kind((s - 2) % 5)) {
    case kA:
        put32(rdram, kPageStyle, kPlainStyle);
        args(ctx, uint32_t(-1), 0);
        GAME_CALL(800F04D8);
        args(ctx, 0, 0, 0);
        GAME_CALL(800164FC);
        args(ctx, 1, setup_byte(rdram, 2));
        GAME_CALL(800F3594);
        put32(rdram, kAimCounter, 0);
        place(rdram, ctx, g);
        forget_music(rdram, ctx);
        put32(rdram, kStateClock, 0);
        break;
    case kB: GAME_TAIL_CALL(80015014);
    case kC: {
        put32(rdram, kPageStyle, setup_byte(rdram, 0));
        flash_on(rdram);
        put32(rdram, kPageFlag, 1);
        args(ctx, 0, 0);
        GAME_CALL(800F04D8);
        put32(rdram, kPathWords, partner > 0 ? 2 : 0);
        put32(rdram, kPathWords + 4, partner > 0 ? 3 : partner < 0 ? 1 : uint32_t(-1));
        // A view not used yet by this run of pages; with all five used (no
        // run of pages gets there) the draw is taken as it is.
        const uint32_t used = u32(rdram, kUsedViews);
        uint32_t d = 0;
        do {
            GAME_CALL(80032050);
            d = uint32_t(int32_t(v0(ctx)) % int32_t(kViews)) % kViews;
        } while ((used & (1u << d)) && (used & 0x1F) != 0x1F);
        put32(rdram, kUsedViews, used | (1u << d));
        args(ctx, 1, d + 4);
        GAME_CALL(800F3594);
        put32(rdram, kAimCounter, 0);
        break;
    }
    case kD:
        put32(rdram, kPageStyle, kPlainStyle);
        flash_on(rdram);
        args(ctx, 4, 14);
        GAME_CALL(800F3594);
        put32(rdram, kAimCounter, 256);
        GAME_CALL(8011DA9C);
        put32(rdram, kKindDView, 0);
        place(rdram, ctx, g);
        break;
    case kE: {
        const uint32_t r = U32(ctx->r18);
        put32(rdram, kPageStyle, kPlainStyle);
        place(rdram, ctx, 0);
        args(ctx, kRecordText, r);
        GAME_CALL(800F6DD0);
        args(ctx, 37, 19);
        GAME_CALL(800F3800);
        put32(rdram, kAimCounter, 256);
        put32(rdram, kBandOverlay, 255);
        put32(rdram, kStartPlaces, 24);
        put32(rdram, kPageLength, r - 1);
        put32(rdram, kViewStep, 0);
        break;
    }
    }
    page_end(rdram, ctx);
}

// The kind-B page after the main segment set the page style, on
// func_8011E738's frame (s0 = the state, s1 = the slot).
GAME_FUNC(ovl_b, 8011EB80, 0x104) {
    flash_on(rdram);
    args(ctx, uint32_t(-1), 0);
    GAME_CALL(800F04D8);
    put32(rdram, kViewStep, 0);
    args(ctx, 3, 14);
    GAME_CALL(800F3594);
    const int32_t partner = partner_flag(rdram);
    if (partner > 0) {
        put32(rdram, kStartPlaces, 30);
        put32(rdram, kStartPlaces + 4, 31);
    } else {
        put32(rdram, kStartPlaces, 28);
        if (partner < 0) put32(rdram, kStartPlaces + 4, 29);
    }
    args(ctx, participant(rdram, U32(ctx->r17)));
    GAME_CALL(80009F44);
    put32(rdram, kPageLength, uint32_t(music_length(rdram, int32_t(v0(ctx)))));
    page_end(rdram, ctx);
}

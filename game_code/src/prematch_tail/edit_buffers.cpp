// Entry edit buffers of the pre-match tail (ovl_c): the six heap buffers
// of an entry edit with screen 24's layout, the text buffer alone, the
// tear-down, the variant step, and the entry-class answer of the screens.
//
// The set-up stays on the current screen when the heap cannot give all six
// buffers (it frees what it got and clears the six words), and it takes the
// row's variant byte modulo 4, the number of variants a buffer holds.
#include "engine/heap_calls.hpp"
#include "prematch/prematch_calls.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::logic;
using game_code::heap_calls::heap_allocate;
using game_code::heap_calls::heap_free;
namespace of = game_code::prematch::state::object_field;

GAME_DECL(8000A524);
GAME_DECL(800F6E54);
GAME_DECL(800FD1D8);
GAME_DECL(800FDC04);
GAME_DECL(8011A2E0);
GAME_DECL(8015F594);
GAME_DECL(80161564);

namespace {

constexpr uint32_t kVariants = 0x8011926C, kEdited = 0x80118EB4, kUnpacked = 0x80176630;
constexpr uint32_t kDerived = 0x8017905C, kColour = 0x80178FD0, kTexts = 0x80118CCC;
constexpr uint32_t kBuffers[] = {kVariants, kEdited, kUnpacked, kDerived, kColour, kTexts};
constexpr uint32_t kSizes[] = {248, 192, 100, 344, 62, 528};
constexpr uint32_t kTextTable = 0x80119398;
constexpr uint32_t kSelectedVariant = 0x80119170;
constexpr uint32_t kEntryRows = 0x800A4180;
constexpr uint32_t kEntryIndex = 0x8017838A;
constexpr uint32_t kScreen24Focus = 0x80178384, kScreen24Objects = 0x80178394;
constexpr uint32_t kLayerArray = 0x80178C1C;
constexpr uint32_t kCommitFlag = 0x801764C4, kOtherFlag = 0x801764A4;
constexpr uint32_t kVariantSize = 62;

void copy_bytes(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) put8(rdram, to + i, u8(rdram, from + i));
}

void set_texts(uint8_t* rdram, uint32_t buffer) {
    for (uint32_t i = 0; i < 16; ++i) put32(rdram, kTextTable + 4 * i, buffer + 33 * i);
}

// The selected variant's colour field into record 0's 62-byte field.
void install_selected(uint8_t* rdram, zarnet_context* ctx) {
    PM_CALL(800FDC04, u32(rdram, kSelectedVariant), u32(rdram, kColour));
    const uint32_t field = uint32_t(PM_CALL(800FD1D8, 0));
    copy_bytes(rdram, field, u32(rdram, kColour), kVariantSize);
}

} // namespace

// v0 = -1 in the restricted scene mode, else the current entry's class answer.
GAME_FUNC(ovl_c, 8015F544, 0x50) {
    if (s32(rdram, st::kGroupEditMode) == 4) {
        ctx->r2 = -1;
        return;
    }
    const auto f = enter(rdram, ctx, 0x18);
    const uint32_t id = u16(rdram, kEntryRows + 4 + 12 * uint32_t(int32_t(s16(rdram, kEntryIndex))));
    const int32_t v = PM_CALL(8000A524, id);
    leave(rdram, ctx, f);
    ctx->r2 = v;
}

// Steps the shown variant by a0 (mod 4) and installs it.
GAME_FUNC(ovl_c, 8015F9CC, 0x7C) {
    const auto f = enter(rdram, ctx, 0x18);
    const uint32_t o = u32(rdram, kLayerArray) + object::kSize * 10;
    const uint32_t n = (u16(rdram, o + of::kKind) + U32(ctx->r4)) & 3;
    put16(rdram, o + of::kKind, uint16_t(0x8400 + n));
    put32(rdram, kSelectedVariant, u32(rdram, kVariants) + kVariantSize * n);
    install_selected(rdram, ctx);
    leave(rdram, ctx, f);
}

// The text buffer alone, with its sixteen texts unpacked.
GAME_FUNC(ovl_c, 8015FAF0, 0x80) {
    const auto f = enter(rdram, ctx, 0x18);
    const uint32_t buffer = heap_allocate(rdram, ctx, 528);
    put32(rdram, kTexts, buffer);
    if (buffer != 0) {
        set_texts(rdram, buffer);
        PM_CALL(800F6E54, buffer);
    }
    leave(rdram, ctx, f);
}

// Frees the six buffers in order, clearing each word.
GAME_FUNC(ovl_c, 8015FE50, 0x90) {
    const auto f = enter(rdram, ctx, 0x18);
    for (uint32_t w : kBuffers) {
        heap_free(rdram, ctx, u32(rdram, w));
        put32(rdram, w, 0);
    }
    leave(rdram, ctx, f);
}

// Opens the edit of entry row a0: buffers, parts loaded, screen 24 laid
// out; v0 = 24, or the current screen when the heap is short.
GAME_FUNC(ovl_c, 8015FB70, 0x2E0) {
    const uint32_t k = U32(ctx->r4);
    const auto f = enter(rdram, ctx, 0x28);
    bool complete = true;
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t b = heap_allocate(rdram, ctx, kSizes[i]);
        put32(rdram, kBuffers[i], b);
        complete = complete && b != 0;
    }
    if (!complete) {
        for (uint32_t w : kBuffers) {
            if (const uint32_t b = u32(rdram, w); b != 0) heap_free(rdram, ctx, b);
            put32(rdram, w, 0);
        }
        const int32_t stay = s16(rdram, st::kPanelId);
        leave(rdram, ctx, f);
        ctx->r2 = stay;
        return;
    }
    set_texts(rdram, u32(rdram, kTexts));
    PM_CALL(800F6E54, u32(rdram, kTexts));
    const uint32_t row = kEntryRows + 12 * k;
    const uint32_t id = u16(rdram, row + 4);
    put32(rdram, kSelectedVariant, u32(rdram, kVariants) + kVariantSize * (u8(rdram, row + 6) & 3u));
    PM_CALL(8015F594, id, uint32_t(-1), uint32_t(-1), 0x84);
    PM_CALL(8015F594, id, uint32_t(-1), uint32_t(-1), 0x1F);
    GAME_CALL(80161564);
    put16(rdram, kEntryIndex, uint16_t(k));

    const uint32_t array = u32(rdram, kScreen24Objects);
    auto obj = [array](uint32_t j) { return array + object::kSize * j; };
    auto home_x = [rdram](uint32_t o) { return int32_t(s16(rdram, u32(rdram, o + of::kTemplate))); };
    auto show = [rdram](uint32_t o) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) & ~0xFu)); };
    auto hide = [rdram](uint32_t o) { put16(rdram, o + of::kFlags, uint16_t(u16(rdram, o + of::kFlags) | 1)); };
    for (uint32_t j = 0; j < 9; ++j) {
        show(obj(j));
        PM_CALL(8011A2E0, obj(j), 0);
        putf(rdram, obj(j) + of::kY, float(s16(rdram, u32(rdram, obj(j) + of::kTemplate) + 2)));
    }
    for (uint32_t j = 9; j < 14; ++j) hide(obj(j));
    put16(rdram, obj(7) + of::kValue, 0);
    if (s32(rdram, st::kGroupEditMode) == 4) {
        hide(obj(5));
        hide(obj(6));
        put16(rdram, obj(7) + of::kKind, 0x634);
        hide(obj(8));
        putf(rdram, obj(7) + of::kX, float((home_x(obj(7)) + home_x(obj(8))) / 2));
        put16(rdram, kScreen24Focus, 7);
    } else {
        put16(rdram, obj(7) + of::kKind, 0x637);
        show(obj(8));
        putf(rdram, obj(7) + of::kX, float(home_x(obj(7))));
        put16(rdram, kScreen24Focus, 0);
    }
    put32(rdram, kCommitFlag, 0);
    put32(rdram, kOtherFlag, 0);
    leave(rdram, ctx, f);
    ctx->r2 = 24;
}

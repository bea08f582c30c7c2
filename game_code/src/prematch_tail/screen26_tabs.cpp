// Screen 26's tabs (ovl_c): opening a tab lays its categories out on
// objects 0-7, closing it folds them back into the tab; and the copy of
// one category's value and colours into another.
#include "prematch_screen26.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::screen26;

GAME_DECL(8000A524);
GAME_DECL(800FD8F4);
GAME_DECL(801610C8);
GAME_DECL(80161264);
GAME_DECL(8011A2E0);

namespace {

constexpr uint32_t kEntryIds = 0x800A4184, kEntrySize = 12;
constexpr uint32_t kEntryIndex = 0x8017838A; // s16
constexpr uint32_t kFirstTab = 11, kTabs = 3, kCategorySlots = 8;
constexpr uint16_t kNoCategory = 0xFFFF;
constexpr uint16_t kOpenLabel = 1588, kClosedLabel = 1591;
constexpr float kTabRaised = -48.0f;

// Both ends of the range are inclusive. A range may span at most eight categories, since open_tab
// gives each one its own object from 0 to 7.
struct Tab {
    uint32_t index, first, last; // object index, category range
};

// -1 in the restricted layout, else the class test of the current entry
// (1 unless its class is 0xC00).
int32_t class_test(uint8_t* rdram, zarnet_context* ctx) {
    // The callers test just the sign of the result, so -1 is what selects the restricted path when
    // a tab opens or closes.
    if (s32(rdram, st::kGroupEditMode) == 4) return -1;
    const uint32_t id = u16(rdram, kEntryIds + kEntrySize * uint32_t(int32_t(s16(rdram, kEntryIndex))));
    return PM_CALL(8000A524, id);
}

void open_tab(uint8_t* rdram, zarnet_context* ctx, const Tab& tab, int32_t c) {
    const uint32_t t = obj(rdram, tab.index);
    const float y = float(home_y(rdram, t));
    put16(rdram, obj(rdram, kLabel) + of::kValue, 1);
    uint32_t j = 0;
    for (uint32_t k = tab.first; k <= tab.last; ++k, ++j) {
        const uint32_t o = obj(rdram, j);
        transition(rdram, o, 5, kPairMode5);
        // The low byte carries the category, so category 20 gives 0x5514. Code that searches these
        // objects by category relies on it.
        put16(rdram, o + of::kKind, uint16_t(0x5500 + k));
        putf(rdram, o + of::kY, y);
        const int32_t value = committed(rdram, k);
        put16(rdram, o + of::kValue, uint16_t(value));
        const uint32_t g = uint32_t(PM_CALL(800FD8F4, k, uint32_t(value)));
        put16(rdram, o + kGroup, uint16_t((g >> 8) & 0xFF));
        put8(rdram, o + of::kAlpha, 255);
        // The low four flags are cleared before flag 8 is decided below; the other order would
        // wipe it out again.
        set_flags(rdram, o, 0, 0xF);
        PM_CALL(8011A2E0, o, 0);
        if (c < 0) set_flags(rdram, o, 8);
        else set_flags(rdram, o, 0, 8);
    }
    // Unused objects come after the used ones, which lets a search stop at the first 0xFFFF kind.
    // Categories 0 to 5 fill objects 0 to 5, leaving 6 and 7 to be marked here.
    for (; j < kCategorySlots; ++j) {
        const uint32_t o = obj(rdram, j);
        put16(rdram, o + of::kKind, kNoCategory);
        set_flags(rdram, o, 1);
    }
    for (uint32_t i = kFirstTab; i < kFirstTab + kTabs; ++i) {
        const uint32_t o = obj(rdram, i);
        if (i != tab.index) {
            set_flags(rdram, o, 2);
            continue;
        }
        putf(rdram, o + of::kY, kTabRaised);
        transition(rdram, o, 1, kPairMode1, 0xFF1F);
        PM_CALL(8011A2E0, o, uint32_t(-4));
        set_flags(rdram, o, 8);
    }
    // The restricted layout puts the focus on the label object and leaves the label pair as it
    // was, which is why close_tab returns early in the same case.
    if (c < 0) {
        set_focus(rdram, kLabel);
        return;
    }
    const uint32_t label = obj(rdram, kLabel), pair = obj(rdram, kLabelPair);
    put16(rdram, label + of::kKind, kOpenLabel);
    transition(rdram, label, 1, kPairMode1);
    set_flags(rdram, pair, 2);
    transition(rdram, pair, 1, kPairMode1, 0xFF1F);
    // Both labels move to the midpoint of their home positions: homes of 100 and 160 put them at
    // 130.
    const float x = float((home_x(rdram, label) + home_x(rdram, pair)) / 2);
    putf(rdram, label + of::kX, x);
    putf(rdram, pair + of::kX, x);
    set_focus(rdram, 0);
}

void close_tab(uint8_t* rdram, zarnet_context* ctx, const Tab& tab, int32_t c) {
    const uint32_t t = obj(rdram, tab.index);
    put16(rdram, obj(rdram, kLabel) + of::kValue, 0);
    for (uint32_t i = kFirstTab; i < kFirstTab + kTabs; ++i) {
        const uint32_t o = obj(rdram, i);
        if (i != tab.index) {
            set_flags(rdram, o, 0, 2);
            continue;
        }
        transition(rdram, o, 5, kPairMode5, 0xFF07);
        set_focus(rdram, i);
    }
    const float y = float(home_y(rdram, t));
    // Folds just the objects that open_tab gave a category: the range 13 to 19 covers objects 0 to
    // 6.
    for (uint32_t j = 0; j <= tab.last - tab.first; ++j) {
        const uint32_t o = obj(rdram, j);
        transition(rdram, o, 3, kPairMode1, 0xFF3F);
        putf(rdram, o + of::kY, y);
        PM_CALL(8011A2E0, o, 0);
    }
    if (c < 0) return;
    const uint32_t label = obj(rdram, kLabel);
    put16(rdram, label + of::kKind, kClosedLabel);
    transition(rdram, label, 5, kPairMode5);
    transition(rdram, obj(rdram, kLabelPair), 5, kPairMode5, 0xFF0D);
}

} // namespace

// Opens (a0 = 1065, 1066, 1067) or closes (the negated code) a tab of
// screen 26.
GAME_FUNC(ovl_c, 80161B88, 0x59C) {
    const int32_t code = int32_t(U32(ctx->r4));
    const Saved frame = enter(rdram, ctx, 0x38);
    Tab tab{};
    switch (code < 0 ? -code : code) {
    case 1065: {
        // Object 11 stands for two category ranges, chosen by its kRequested byte. The byte is
        // read again on closing, so it must still hold the value it had on opening for the same
        // objects to be folded.
        const bool second = u8(rdram, obj(rdram, 11) + of::kRequested) == 1;
        tab = second ? Tab{11, 20, 24} : Tab{11, 13, 19};
        if (code > 0) PM_CALL(80161264, second ? 1 : 0);
        break;
    }
    case 1066: tab = {12, 0, 5}; break;
    case 1067: tab = {13, 6, 12}; break;
    default:
        // The frame taken by enter has to be given back on this path too, before an unknown code
        // returns.
        leave(rdram, ctx, frame);
        return;
    }
    const int32_t c = class_test(rdram, ctx);
    if (code > 0) open_tab(rdram, ctx, tab, c);
    else close_tab(rdram, ctx, tab, c);
    leave(rdram, ctx, frame);
}

// Copies category a1's value and colours into category a0 (both laid out
// on the objects still in play).
GAME_FUNC(ovl_c, 80162124, 0x128) {
    const uint32_t a = U32(ctx->r4), b = U32(ctx->r5);
    const Saved frame = enter(rdram, ctx, 0x20);
    uint32_t oa = 0, ob = 0;
    for (uint32_t j = 0; j <= 8; ++j) {
        const uint32_t o = obj(rdram, j);
        // The first object with any of the low four flags set ends the search. If either category
        // hasn't been found by then, nothing is copied.
        if (flags(rdram, o) & 0xF) break;
        if (category_of(rdram, o) == (a & 0xFF)) oa = o;
        if (category_of(rdram, o) == (b & 0xFF)) ob = o;
    }
    if (oa != 0 && ob != 0) {
        put16(rdram, oa + of::kValue, u16(rdram, ob + of::kValue));
        put8(rdram, kCommitted + a, u8(rdram, kCommitted + b));
        put8(rdram, kIndices + 2 * a, u8(rdram, kIndices + 2 * b));
        put8(rdram, kIndices + 2 * a + 1, u8(rdram, kIndices + 2 * b + 1));
        const uint32_t entries = value_entries(rdram, ctx);
        // The value entry is updated along with the committed byte so that the two agree; row byte
        // 8 selects the 3-byte entry.
        put8(rdram, entries + 3 * row_byte(rdram, a, 8), u8(rdram, kCommitted + a));
        // Mask 3 selects slots 0 and 1, matching the two colour-index bytes just copied. For
        // category 13 those are bytes 26 and 27 of the index array.
        PM_CALL(801610C8, a, 3, kIndices + 2 * a);
    }
    leave(rdram, ctx, frame);
}

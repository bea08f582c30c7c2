// Screen 26's value list and colour object (ovl_c): opening the list of a
// category, taking its entry into the colour object, closing the colour
// object, committing the entry under the cursor, and closing the list with
// or without its choice.
#include "prematch_screen26.hpp"

using namespace game_code::prematch;
using namespace game_code::prematch::screen26;

GAME_DECL(800FD26C);
GAME_DECL(800FD680);
GAME_DECL(800FD8F4);
GAME_DECL(801610C8);
GAME_DECL(80161464);
GAME_DECL(80162318);
GAME_DECL(8011A2E0);

namespace {

constexpr uint32_t kFrame = 0x30;
constexpr uint16_t kNoCategory = 0xFFFF;

void open_list(uint8_t* rdram, zarnet_context* ctx, uint32_t k) {
    const uint32_t f = uint32_t(int32_t(focus(rdram)));
    const uint32_t s = obj(rdram, f), list = obj(rdram, kList), colour = obj(rdram, kColour);
    put16(rdram, list + of::kFlags, flags(rdram, s));
    put16(rdram, list + of::kKind, uint16_t(0x5700 + k));
    put8(rdram, list + of::kAlpha, 255);
    put16(rdram, list + of::kValue, uint16_t(f));

    const uint32_t g = uint32_t(PM_CALL(800FD8F4, k, uint32_t(int32_t(s16(rdram, s + of::kValue)))));
    const uint16_t count = uint16_t(g & 0xFF), group = uint16_t((g >> 8) & 0xFF);
    put16(rdram, list + kOpenCount, count);
    put16(rdram, list + kCount, count);
    put16(rdram, s + kGroup, group);
    put16(rdram, list + kOpenGroup, group);
    put16(rdram, list + kGroup, group);
    show_position(rdram, list, int32_t((g >> 16) & 0xFF), count);

    place_at(rdram, list, s);
    transition(rdram, list, 5, kPairMode5);
    put16(rdram, s + of::kValue, uint16_t(u16(rdram, s + of::kValue) | 0x8000));
    place_home(rdram, s, list);
    transition(rdram, s, 1, kPairMode1);

    for (uint32_t j = 0; j < 8; ++j) {
        const uint32_t o = obj(rdram, j);
        if (category_of(rdram, o) == k) continue;
        set_flags(rdram, o, 2);
        PM_CALL(8011A2E0, o, 1);
    }
    PM_CALL(8011A2E0, layer_marker(rdram), uint32_t(-1));
    set_focus(rdram, kList);

    put8(rdram, colour + of::kAlpha, 255);
    put16(rdram, colour + of::kValue, 0x200);
    set_flags(rdram, colour, 0, 0xF);
    put16(rdram, colour + of::kKind, uint16_t(0x5400 + k));
    PM_CALL(80162318, colour);
    set_flags(rdram, obj(rdram, kLabel), 2);
    place(rdram, colour, float(home_x(rdram, colour)), f32(rdram, list + of::kY));
    transition(rdram, colour, 5, kPairMode5);
    put32(rdram, st::kSoundCue, 1048);
}

// The list's entry becomes the category's value; the focus goes to the
// colour object.
void take_entry(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t list = obj(rdram, kList), colour = obj(rdram, kColour);
    const uint32_t s = obj(rdram, uint32_t(int32_t(s16(rdram, list + of::kValue))));
    place_at(rdram, list, s);
    transition(rdram, list, 3, kPairMode1);
    put16(rdram, s + of::kValue, entry_under_cursor(rdram, list));
    commit(rdram, value_entries(rdram, ctx));
    put8(rdram, colour + kCursor, 0);
    put16(rdram, colour + of::kValue, uint16_t(u16(rdram, colour + of::kValue) & 0xFCFF));
    PM_CALL(80162318, colour);
    transition(rdram, colour, 5, kPairMode5);
    set_focus(rdram, kColour);
}

void close_colour(uint8_t* rdram, zarnet_context* ctx) {
    const uint32_t list = obj(rdram, kList), colour = obj(rdram, kColour);
    transition(rdram, list, 1, kPairMode5, 0xFF00);
    put8(rdram, list + of::kAlpha, 255);
    const uint32_t s = obj(rdram, uint32_t(int32_t(s16(rdram, list + of::kValue))));
    const uint32_t k = category_of(rdram, list);
    put16(rdram, s + of::kValue, uint16_t(int32_t(committed(rdram, k)) | 0x8000));
    commit(rdram, value_entries(rdram, ctx));
    put16(rdram, colour + of::kValue, 0x100);
    PM_CALL(80162318, colour);
    PM_CALL(801610C8, category_of(rdram, colour), u16(rdram, colour + of::kValue), colour + kSlots);
    transition(rdram, colour, 1, kPairMode1);
}

// Categories whose committed value is no longer one of their values go
// back to 0, with the laid-out object of that category; true when any did.
bool reset_out_of_range(uint8_t* rdram, zarnet_context* ctx) {
    bool reset = false;
    for (uint32_t k = 0; k < kCategoryCount; ++k) {
        if (committed(rdram, k) < PM_CALL(800FD680, k)) continue;
        put8(rdram, kCommitted + k, 0);
        reset = true;
        for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t o = obj(rdram, j);
            const uint16_t kind = u16(rdram, o + of::kKind);
            if (kind == kNoCategory) break;
            if ((kind & 0xFF) != k) continue;
            put16(rdram, o + kGroup, 0);
            put16(rdram, o + kCount, 0);
            put16(rdram, o + of::kValue, 0);
            break;
        }
    }
    return reset;
}

// The colour object's slots go back into the colour-index bytes of its
// category.
void store_slots(uint8_t* rdram, uint32_t colour) {
    const uint32_t k = category_of(rdram, colour);
    if (row_byte(rdram, k, 7) == 0) return;
    const uint32_t base = uint32_t(int32_t(kIndices) + int8_t(row_byte(rdram, k, 6)));
    const uint16_t mask = u16(rdram, colour + of::kValue);
    uint32_t n = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        if (mask & (1u << i)) put8(rdram, base + i, u8(rdram, colour + kSlots + n++));
    }
}

// Categories that share one colour keep it the same.
void mirror(uint8_t* rdram, uint32_t k) {
    const auto copy = [rdram](uint32_t to, uint32_t from) { put8(rdram, to, u8(rdram, from)); };
    switch (k) {
    case 13: copy(0x80119140, 0x8011915A); break;
    case 0: copy(0x8011915A, 0x80119140); break;
    case 15: copy(0x80119160, 0x8011915E); break;
    case 16: copy(0x8011915E, 0x80119160); break;
    default: break;
    }
}

} // namespace

// a0 = category: opens its value list; -1 takes the list's entry and goes
// to the colour object; -2 closes the colour object.
GAME_FUNC(ovl_c, 801624E8, 0x53C) {
    const int32_t a0 = int32_t(U32(ctx->r4));
    const Saved frame = enter(rdram, ctx, kFrame);
    if (a0 >= 0) open_list(rdram, ctx, uint32_t(a0));
    else if (a0 == -1) take_entry(rdram, ctx);
    else if (a0 == -2) close_colour(rdram, ctx);
    leave(rdram, ctx, frame);
}

// Commits the list's entry under the cursor and refreshes the colour
// object; v0 = the record's change test.
GAME_FUNC(ovl_c, 80162A24, 0xA0) {
    const Saved frame = enter(rdram, ctx, 0x18);
    commit(rdram, value_entries(rdram, ctx));
    PM_CALL(80162318, obj(rdram, kColour));
    PM_CALL(800FD26C, 0);
    leave(rdram, ctx, frame);
}

// Closes the value list: a0 nonzero takes the entry under the cursor as the
// category's value, 0 restores the value it had.
GAME_FUNC(ovl_c, 8016309C, 0x458) {
    const bool confirm = U32(ctx->r4) != 0;
    const Saved frame = enter(rdram, ctx, kFrame);
    const uint32_t list = obj(rdram, kList), colour = obj(rdram, kColour);
    const uint32_t opener = u8(rdram, list + of::kValue + 1);
    const uint32_t s = obj(rdram, opener);
    const uint32_t k = category_of(rdram, list);
    put16(rdram, s + of::kValue, u8(rdram, s + of::kValue + 1));
    bool reset = false;
    if (confirm) {
        const uint8_t v = entry_under_cursor(rdram, list);
        put16(rdram, s + of::kValue, v);
        put8(rdram, kCommitted + k, v);
        put16(rdram, list + kOpenCount, u16(rdram, list + kCount));
        put16(rdram, list + kOpenGroup, u16(rdram, list + kGroup));
        reset = reset_out_of_range(rdram, ctx);
    } else {
        set_flags(rdram, list, 2);
        const uint32_t entries = value_entries(rdram, ctx);
        put8(rdram, entries + 3 * row_byte(rdram, k, 8), u8(rdram, kCommitted + k));
        put16(rdram, s + kCount, u16(rdram, list + kOpenCount));
        put16(rdram, s + kGroup, u16(rdram, list + kOpenGroup));
    }
    place_home(rdram, list, s);
    transition(rdram, list, 3, kPairMode1);
    transition(rdram, s, 5, kPairMode5);

    store_slots(rdram, colour);
    const uint16_t cv = u16(rdram, colour + of::kValue);
    if ((cv & 0x300) == 0x100) put16(rdram, colour + of::kValue, uint16_t((cv & 0xFCFF) | 0x200));
    place(rdram, colour, float(home_x(rdram, colour)), float(home_y(rdram, s)));
    transition(rdram, colour, 3, kPairMode1);

    for (uint32_t j = 0; j < 8; ++j) {
        if (j == opener) continue;
        const uint32_t o = obj(rdram, j);
        set_flags(rdram, o, 0, 2);
        PM_CALL(8011A2E0, o, 0);
    }
    set_flags(rdram, obj(rdram, kLabel), 0, 2);
    PM_CALL(8011A2E0, layer_marker(rdram), 0);
    mirror(rdram, k);
    if (reset) PM_CALL(80161464, 0);
    leave(rdram, ctx, frame);
}

// Screen 26 of the pre-match tail (category and colour editor): its record,
// objects, category rows and the words its routines share.
#pragma once

#include "prematch_tail.hpp"

GAME_DECL(800FD1D8);

namespace game_code::prematch::screen26 {

using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

constexpr uint32_t kFocus = 0x801785F4; // s16
constexpr uint32_t kObjects = 0x80178604;
constexpr uint32_t kLayerObjects = 0x80178C1C; // screen 31: object 16 is the shared layer's marker
constexpr uint32_t kCategories = 0x8016F6F4, kCategorySize = 10, kCategoryCount = 26;
constexpr uint32_t kCommitted = 0x80118CB0; // s8 per category
constexpr uint32_t kValueList = 0x80118EC8;
constexpr uint32_t kIndices = 0x80119140;
constexpr uint32_t kDelay = 0x8017108C, kLastPosition = 0x80171090; // s32
constexpr uint32_t kPairMode1 = 0x80171094, kPairMode5 = 0x8017109A;
constexpr uint32_t kList = 9, kColour = 10, kLabel = 14, kLabelPair = 15;
constexpr uint32_t kPage = 8;

// Objects' fields as this screen uses them.
constexpr uint32_t kCursor = of::kRequested;           // s8: list cursor row, colour slot
constexpr uint32_t kFirst = 0x74, kCount = 0x76, kGroup = 0x78;
constexpr uint32_t kOpenCount = 0x7A, kOpenGroup = 0x7C;
constexpr uint32_t kSlots = 0x74;                      // colour-index bytes of the colour object

inline uint32_t obj(const uint8_t* rdram, uint32_t k) { return u32(rdram, kObjects) + object::kSize * k; }
inline uint32_t layer_marker(const uint8_t* rdram) { return u32(rdram, kLayerObjects) + object::kSize * 16; }
inline int16_t focus(const uint8_t* rdram) { return s16(rdram, kFocus); }
inline void set_focus(uint8_t* rdram, uint32_t f) { put16(rdram, kFocus, uint16_t(f)); }

using tail::flags;
using tail::home_x;
using tail::home_y;
using tail::place;
using tail::place_home;
using tail::set_flags;
using tail::transition;

inline uint32_t category_of(const uint8_t* rdram, uint32_t o) { return u8(rdram, o + of::kKind + 1); }

inline void place_at(uint8_t* rdram, uint32_t o, uint32_t from) {
    place(rdram, o, f32(rdram, from + of::kX), f32(rdram, from + of::kY));
}

inline uint8_t row_byte(const uint8_t* rdram, uint32_t k, uint32_t n) {
    return u8(rdram, kCategories + kCategorySize * k + n);
}
inline int8_t committed(const uint8_t* rdram, uint32_t k) { return s8(rdram, kCommitted + k); }

// The list entry under the cursor of the value list o.
inline uint32_t list_position(const uint8_t* rdram, uint32_t o) {
    return uint32_t(int32_t(s16(rdram, o + kFirst)) + s8(rdram, o + kCursor));
}
inline uint8_t entry_under_cursor(const uint8_t* rdram, uint32_t o) {
    return u8(rdram, kValueList + list_position(rdram, o));
}

// Position p of a list of `count` entries shown with a page of 8: the
// first entry shown and the cursor row.
inline void show_position(uint8_t* rdram, uint32_t o, int32_t p, int32_t count) {
    int32_t first = 0, cursor = p;
    if (p > 7 && p > count - int32_t(kPage)) {
        first = count - int32_t(kPage);
        cursor = p - count + int32_t(kPage);
    } else if (p > 7) {
        first = p;
        cursor = 0;
    }
    put16(rdram, o + kFirst, uint16_t(first));
    put8(rdram, o + kCursor, uint8_t(cursor));
}

// The value entry of the list's category takes the entry under its cursor.
inline void commit(uint8_t* rdram, uint32_t entries) {
    const uint32_t list = obj(rdram, kList);
    const uint32_t k = category_of(rdram, list);
    put8(rdram, entries + 3 * row_byte(rdram, k, 8), entry_under_cursor(rdram, list));
}
inline uint32_t value_entries(uint8_t* rdram, zarnet_context* ctx) { return uint32_t(PM_CALL(800FD1D8, 0)); }

} // namespace game_code::prematch::screen26

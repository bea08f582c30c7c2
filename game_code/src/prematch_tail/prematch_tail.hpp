// Scene-object helpers that the pre-match tail's screens share: state
// bits, home positions from the layout entry, transitions, and the label
// pair that a screen centres when its second label stays out of play.
#pragma once

#include "prematch/prematch_calls.hpp"

namespace game_code::prematch::tail {

using namespace game_code::prematch::logic;
namespace object_fields = game_code::prematch::state::object_field;

inline uint16_t flags(const uint8_t* rdram, uint32_t o) { return u16(rdram, o + object_fields::kFlags); }
inline void set_flags(uint8_t* rdram, uint32_t o, uint32_t set, uint32_t clear = 0) {
    put16(rdram, o + object_fields::kFlags, uint16_t((flags(rdram, o) & ~clear) | set));
}

inline uint32_t layout_of(const uint8_t* rdram, uint32_t o) { return u32(rdram, o + object_fields::kTemplate); }
inline int16_t home_x(const uint8_t* rdram, uint32_t o) { return s16(rdram, layout_of(rdram, o)); }
inline int16_t home_y(const uint8_t* rdram, uint32_t o) { return s16(rdram, layout_of(rdram, o) + 2); }

inline void place(uint8_t* rdram, uint32_t o, float x, float y) {
    putf(rdram, o + object_fields::kX, x);
    putf(rdram, o + object_fields::kY, y);
}
// o at the home position of `from`.
inline void place_home(uint8_t* rdram, uint32_t o, uint32_t from) {
    place(rdram, o, float(home_x(rdram, from)), float(home_y(rdram, from)));
}

// Starts transition `mode` with the byte pair at `pair` on o; `keep` masks
// the flags first.
inline void transition(uint8_t* rdram, uint32_t o, uint32_t mode, uint32_t pair, uint32_t keep = 0xFF0F) {
    put16(rdram, o + object_fields::kBounce, uint16_t(int16_t(s8(rdram, pair))));
    put16(rdram, o + object_fields::kFlags, uint16_t((flags(rdram, o) & keep) | (mode << 4)));
    put8(rdram, o + object_fields::kBounceSpeed, u8(rdram, pair + 1));
}

// Label `first` alone, halfway between both labels' homes (the second out
// of play), or the two side by side at their homes.
inline void place_labels(uint8_t* rdram, uint32_t first, uint32_t second, bool alone) {
    if (alone) {
        put16(rdram, first + object_fields::kKind, 1588);
        set_flags(rdram, second, 1);
        putf(rdram, first + object_fields::kX, float((home_x(rdram, first) + home_x(rdram, second)) / 2));
    } else {
        put16(rdram, first + object_fields::kKind, 1591);
        set_flags(rdram, second, 0, 0xF);
        putf(rdram, first + object_fields::kX, float(home_x(rdram, first)));
    }
}

} // namespace game_code::prematch::tail

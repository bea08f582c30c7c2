// Screen 10 of the pre-match tail: its record, objects and grid words,
// shared by its set-up, its command routine and the grid routines.
#pragma once

#include "prematch/prematch_calls.hpp"

namespace game_code::prematch::screen10 {

using namespace game_code::prematch::logic;
namespace of = game_code::prematch::state::object_field;

constexpr uint32_t kScreen10 = 0x80177270;
constexpr uint32_t kFocus = kScreen10 + 0x04; // s16
constexpr uint32_t kMode = kScreen10 + 0x0A;  // u16: low four bits the mode, bit 0 entry grids
constexpr uint32_t kObjects = kScreen10 + 0x14;
constexpr uint16_t kColumn0Changed = 0x40, kColumn1Changed = 0x20;

// The grid cursor: column, row, held column and picked cell (-1 none).
constexpr uint32_t kColumn = 0x80176568, kRow = 0x8017656C, kHeld = 0x80176570, kPicked = 0x80176574;
constexpr uint32_t kPakResult = 0x800A3FCC;
constexpr uint32_t kEntryRecords = 0x80108CB8; // word: 10-byte records by list value
constexpr uint32_t kItemRecordSize = 148;

inline uint32_t object_of(const uint8_t* rdram, uint32_t k) { return u32(rdram, kObjects) + object::kSize * k; }
inline uint16_t flags(const uint8_t* rdram, uint32_t o) { return u16(rdram, o + of::kFlags); }
inline void set_flags(uint8_t* rdram, uint32_t o, uint32_t set, uint32_t clear = 0) {
    put16(rdram, o + of::kFlags, uint16_t((flags(rdram, o) & ~clear) | set));
}
inline uint32_t layout_of(const uint8_t* rdram, uint32_t o) { return u32(rdram, o + of::kTemplate); }
inline int16_t layout_y(const uint8_t* rdram, uint32_t o) { return s16(rdram, layout_of(rdram, o) + 2); }

inline bool entry_grid(const uint8_t* rdram) { return u16(rdram, kMode) & 1; }
inline void mark_changed(uint8_t* rdram, bool column0) {
    put16(rdram, kMode, uint16_t(u16(rdram, kMode) | (column0 ? kColumn0Changed : kColumn1Changed)));
}

// Starts transition `mode` with the pair at `pair` on object o.
inline void start_transition(uint8_t* rdram, uint32_t o, uint32_t mode, uint32_t pair) {
    put16(rdram, o + of::kBounce, uint16_t(int16_t(s8(rdram, pair))));
    set_flags(rdram, o, mode << 4, 0xF0);
    put8(rdram, o + of::kBounceSpeed, u8(rdram, pair + 1));
}
constexpr uint32_t kPairMode1 = 0x80171094, kPairMode5 = 0x8017109A;

} // namespace game_code::prematch::screen10

// The match-list screen's state as its confirm handler and list window move
// it: mode, focus and sound words, the slot header fields they read, the
// three-row window around a selection, and the guard on the slot byte.
#pragma once

#include "prematch_match_list.hpp"

namespace game_code::prematch::match_list {

constexpr uint32_t kHeaderInUse = 0x00, kHeaderWord = 0x1C, kHeaderByte = 0x1E;
constexpr uint32_t kRecordMarker = 0x00; // 0xFF: the record carries a selection index
constexpr uint32_t kListBytes = kRecordSize * uint32_t(kListRecords);
constexpr uint32_t kFirstSlotObject = 7;

inline uint32_t list_object(const uint8_t* rdram) { return screen_object(rdram, kListObject); }
inline uint16_t mode(const uint8_t* rdram) { return u16(rdram, kMode); }
inline void set_mode(uint8_t* rdram, uint16_t m) { put16(rdram, kMode, m); }
inline void set_focus(uint8_t* rdram, int32_t k) { put16(rdram, kFocus, uint16_t(k)); }
inline void cue(uint8_t* rdram, int32_t sound) { put32(rdram, st::kSoundCue, uint32_t(sound)); }

// The home y of object o, from its layout entry.
inline float home_y(const uint8_t* rdram, uint32_t o) { return float(s16(rdram, u32(rdram, o + of::kTemplate) + 2)); }

// The window around selection `sel` of a list whose last row is `last`: the
// selection in the middle row except at the two ends of the list.
inline void place_window(uint8_t* rdram, int32_t sel, int32_t last) {
    const uint32_t list = list_object(rdram);
    uint8_t row = 2;
    uint16_t kind = uint16_t(kListKind - 2 + sel);
    if (sel < 2) {
        row = uint8_t(sel);
        kind = kListKind;
    } else if (sel < last) {
        row = 1;
        kind = uint16_t(kListKind - 1 + sel);
    }
    put8(rdram, list + kWindowRow, row);
    put16(rdram, list + of::kKind, kind);
}

// The slot byte names a header only for 0-2; any other value would put the
// header stores and the save write on other data, so those are skipped.
inline bool slot_writable(int32_t s) {
    static bool said = false;
    if (slot_valid(s)) return true;
    report_skip(said, "a slot header write for a slot byte outside the save slots", s);
    return false;
}

} // namespace game_code::prematch::match_list

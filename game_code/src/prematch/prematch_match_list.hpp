// The match-list screen of the pre-match scene (panel 12 of ovl_c): its words
// by address, the save slots' headers, the ten match records, and the
// operations its routines share (the two motion styles, a button row, the
// booking of a match outcome into a record).
#pragma once

#include <cstdio>

#include "prematch_calls.hpp"

GAME_DECL(8011C8CC);

namespace game_code::prematch::match_list {

using namespace game_code::prematch::logic;
namespace of = st::object_field;

// Panel 12's record: the object array word, the focused object (0 slot row,
// 4 list, 7-9 a slot, 10 button row) and the screen's mode (0 slot choice,
// 1 list after a slot action, 2 an open slot).
constexpr uint32_t kObjectArray = 0x801774F4;
constexpr uint32_t kFocus = 0x801774E4; // s16
constexpr uint32_t kMode = 0x801774EA;  // u16

constexpr uint32_t kSelectionByte = 0x800A1B90; // s8: list row, 0xFF none
constexpr uint32_t kSlotByte = 0x800A4AB4;      // s8: save slot 0..2
constexpr int32_t kSlots = 3;

// Slot headers: +0x00 in use, +0x1A progress, +0x1C and +0x1E stored values,
// +0x1F type (row of the threshold table).
constexpr uint32_t kHeaders = 0x80176400, kHeaderSize = 34;
constexpr uint32_t kHeaderProgress = 0x1A, kHeaderType = 0x1F;
// 12-byte rows: +0 initial progress, +2..+8 thresholds, +0x0A maximum.
constexpr uint32_t kThresholds = 0x80170A58, kThresholdSize = 12;

// Match records: +0x00 0xFF when +0x01 holds a selection index, +0x12..+0x18
// participant ids, +0x1A..+0x1D their flag bytes, +0x1E type, +0x1F a copy of
// the set-up's 20 option bytes, +0x34 result block (+0x37 result code,
// +0x38 finish kind).
constexpr uint32_t kRecords = 0x800B5D20, kRecordSize = 58;
constexpr int32_t kListRecords = 10;
constexpr uint32_t kRecordIds = 0x12, kRecordFlags = 0x1A, kRecordType = 0x1E, kRecordOptions = 0x1F;
constexpr uint32_t kRecordResult = 0x34, kRecordCode = 0x37, kRecordFinish = 0x38;

// The list object's fields: row of the selection in the three-row window,
// kind 0x6900 + the window's first row, index of the last selectable row.
constexpr uint32_t kListObject = 4;
constexpr uint32_t kWindowRow = 0x4C, kWindowStart = 0x61, kLastRow = 0x62;
constexpr uint16_t kListKind = 0x6900;

// Button rows: three kinds per row, one for each of objects 10-12.
constexpr uint32_t kButtonRows = 0x80170524;

// Motion presets of the two styles: motion offset (signed byte), then step.
constexpr uint32_t kStyleA = 0x80171094, kStyleB = 0x8017109A;
// Style entries 19 (match-list slots) and 21 (schedule slots).
constexpr uint32_t kSlotStyle = st::kStyles + 12 * 19, kScheduleSlotStyle = st::kStyles + 12 * 21;

// Elimination records' place words (+0x18 of each 28-byte record).
constexpr uint32_t kPlaceWords = 0x8009FCF8, kPlaceStride = 28;
constexpr int32_t kRosterPlaces = 40;

inline uint32_t screen_object(const uint8_t* rdram, uint32_t k) { return u32(rdram, kObjectArray) + object::kSize * k; }

inline void set_flags(uint8_t* rdram, uint32_t o, uint32_t set, uint32_t clear = 0) {
    put16(rdram, o + of::kFlags, uint16_t((u16(rdram, o + of::kFlags) & ~clear) | set));
}

// Motion style t from a preset pair: offset, step and flag bits 4-7.
inline void style(uint8_t* rdram, uint32_t o, uint32_t preset, uint32_t t) {
    put16(rdram, o + of::kBounce, uint16_t(int16_t(s8(rdram, preset))));
    put8(rdram, o + of::kBounceSpeed, u8(rdram, preset + 1));
    set_flags(rdram, o, (t & 0xF) << 4, 0xF0);
}

// Button row n: the code is kept whole (its high bits are read elsewhere);
// row n & 0x7F gives the three buttons their kinds, a 0 kind greys one out.
inline void apply_button_row(uint8_t* rdram, uint16_t n) {
    put16(rdram, st::kButtonRow, n);
    const uint32_t row = kButtonRows + 6 * uint32_t(n & 0x7F);
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t o = screen_object(rdram, 10 + k);
        const uint16_t kind = u16(rdram, row + 2 * k);
        if (kind == 0) {
            set_flags(rdram, o, 2);
        } else {
            set_flags(rdram, o, 0, 0xF);
            put16(rdram, o + of::kKind, kind);
        }
    }
}

inline int32_t slot(const uint8_t* rdram) { return s8(rdram, kSlotByte); }
inline bool slot_valid(int32_t s) { return s >= 0 && s < kSlots; }
inline uint32_t header(int32_t s) { return kHeaders + kHeaderSize * uint32_t(s); }

inline int32_t selection(const uint8_t* rdram) { return s8(rdram, kSelectionByte); }
inline bool record_valid(int32_t r) { return r >= 0 && r < kListRecords; }
inline uint32_t record(int32_t r) { return kRecords + kRecordSize * uint32_t(r); }

// Says once per run that a write outside its table was skipped.
inline void report_skip(bool& done, const char* what, int32_t value) {
    if (done) return;
    done = true;
    std::fprintf(stderr, "[gorm64vx] The match list skipped %s (%d)\n", what, value);
}

// Books outcome e into record R: the result block from the newest result,
// and for a 25-place event the winner's roster id and variant + 1 in place
// of the finish kind and code. The place word is used only for a winner
// 1-4 that names one of the 40 roster places.
inline void book_outcome(uint8_t* rdram, zarnet_context* ctx, uint32_t r, int32_t e) {
    call_routine(rdram, ctx, func_8011C8CC, 0x8011C8CCu, r + kRecordResult, uint32_t(e));
    if (e == 5 || u8(rdram, r + kRecordType) != 2) return;
    static bool reported = false;
    if (e < 1 || e > 4) {
        report_skip(reported, "a winner's place for an outcome without a winner slot", e);
        return;
    }
    const int32_t w = s32(rdram, kPlaceWords + kPlaceStride * uint32_t(e - 1));
    if (w < 0 || w >= kRosterPlaces) {
        report_skip(reported, "a winner's place outside the roster", w);
        return;
    }
    put16(rdram, r + kRecordFinish, u16(rdram, st::kRosterIds + 2 * uint32_t(w)));
    put8(rdram, r + kRecordCode, uint8_t(u8(rdram, st::kRosterVariants + uint32_t(w)) + 1));
}

} // namespace game_code::prematch::match_list

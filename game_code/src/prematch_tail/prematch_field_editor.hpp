// The field editor's state (screen 23 of the pre-match tail): its words,
// its scene objects and the working text, shared by the lookups, pickers,
// set-up, step and commit.
#pragma once

#include "prematch/prematch_calls.hpp"

GAME_DECL(8015BF78);

namespace game_code::prematch::field_editor {

using namespace game_code::prematch::logic;

constexpr uint32_t kScreen23 = 0x80178248;
constexpr uint32_t kFocusRow = kScreen23 + 0x04;  // s16: the side-menu row with the focus, 8 the grid
constexpr uint32_t kEditMode = kScreen23 + 0x0A;  // u16
constexpr uint32_t kObjects = kScreen23 + 0x14;   // word: the object array
constexpr uint32_t kTextMode = 0, kDateMode = 1, kNumberMode = 2;

constexpr uint32_t kColumns = 0x801764B8, kRows = 0x801764BC;
constexpr uint32_t kCursorColumn = 0x80176568, kCursorRow = 0x8017656C;
constexpr uint32_t kFieldId = 0x80176570;
constexpr uint32_t kPart = 0x80176574; // text cursor, or the part of a date or number
constexpr uint32_t kSideMenu = 15;
constexpr uint32_t kYear = 0x80178FC0, kMonth = 0x80178FC4, kDay = 0x80178FC8, kPacked = 0x80178FCC;
constexpr uint32_t kWhole = kYear, kTenths = kMonth;
constexpr uint32_t kOriginal = 0x801189E0, kWorking = 0x80118A02, kTextSize = 34;
constexpr uint32_t kMaxCapacity = kTextSize - 1;
constexpr uint32_t kCommitFlag = 0x801764C4;
constexpr uint32_t kRowOrdinal = 0x801764D8, kRowCounter = 0x801764DC;
constexpr uint32_t kStaging = 0x80179120; // the item row being built
constexpr uint32_t kDescriptors = 0x80170994;

inline uint32_t object_of(const uint8_t* rdram, uint32_t k) { return guest::u32(rdram, kObjects) + object::kSize * k; }
inline uint32_t grid(const uint8_t* rdram) { return object_of(rdram, 8); }

inline void to_side_menu(uint8_t* rdram) {
    guest::put32(rdram, kCursorColumn, kSideMenu);
    guest::put32(rdram, kCursorRow, 5);
}

// The field's capacity as far as the working text can hold it.
inline uint32_t capacity(uint8_t* rdram, zarnet_context* ctx) {
    return std::min(uint32_t(PM_CALL(8015BF78, guest::u32(rdram, kFieldId))), kMaxCapacity);
}

// Copies a text with its zero byte, at most n bytes.
inline void copy_text(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t c = guest::u8(rdram, from + i);
        guest::put8(rdram, to + i, c);
        if (c == 0) break;
    }
}

} // namespace game_code::prematch::field_editor

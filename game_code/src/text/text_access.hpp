// Shorthands shared by the text routines: the character rule, the searches
// of the two-byte character table and the one-byte glyph list, and the
// digit value of escape characters.
#pragma once

#include <cstdint>

#include "game_code/text_layout.hpp"
#include "guest.hpp"

namespace game_code::text_access {

using namespace game_code::guest;
using namespace game_code::text;

// A lead byte of 0x80-0x9F or 0xE0-0xFF starts a two-byte character.
inline bool is_lead(uint8_t b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }
inline uint32_t char_length(const uint8_t* rdram, uint32_t at) { return is_lead(u8(rdram, at)) ? 2 : 1; }

inline uint16_t table_entry(const uint8_t* rdram, uint32_t index) { return u16(rdram, kTwoByteTable + 2 * index); }

// Index of the two-byte character (lead, second) in the table, or -1: each
// entry is compared second byte first, and a mismatch followed by an entry
// whose lead byte is 0 ends the search. The search stays inside the table's
// area.
inline int32_t find_two_byte(const uint8_t* rdram, uint8_t lead, uint8_t second) {
    for (uint32_t n = 0; n < kTwoByteEntries; ++n) {
        const uint16_t e = table_entry(rdram, n);
        if ((e & 0xFF) == second && (e >> 8) == lead) return int32_t(n);
        if (n + 1 >= kTwoByteEntries || (table_entry(rdram, n + 1) >> 8) == 0) return -1;
    }
    return -1;
}

// Position of the one-byte character `ch` in the glyph list, or -1: position
// 0 is always compared, the list ends at a zero byte after it.
inline int32_t find_one_byte(const uint8_t* rdram, uint8_t ch) {
    for (uint32_t n = 0;; ++n) {
        if (u8(rdram, kOneByteGlyphs + n) == ch) return int32_t(n);
        if (u8(rdram, kOneByteGlyphs + n + 1) == 0) return -1;
    }
}

// Digit value of an escape character: "0"-"9" 0-9, letters 10-35 in either
// case, anything else 0.
inline uint32_t digit_value(uint8_t ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 10u;
    if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 10u;
    return 0;
}

// The participant slot that the entry escape's slot character names: "0"
// the slot chosen by the pre-match code, otherwise (s + 3) & 3 ("1"-"4" give
// 0-3).
inline uint32_t participant_slot(const uint8_t* rdram, uint8_t s) {
    return s == '0' ? u32(rdram, kChosenParticipant) : (uint32_t(s) + 3) & 3;
}

} // namespace game_code::text_access

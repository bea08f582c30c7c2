// The card of a schedule step: the card row table that gives each of the
// ten match records its pick rule, and the words the card routines share
// with the match start.
#pragma once

#include "prematch_match_list.hpp"
#include "schedule_lists.hpp"

namespace game_code::prematch::card {

using namespace game_code::prematch::match_list;
using namespace game_code::prematch::schedule;

// Card rows: ten signed halfwords each; a negative one leaves its record
// empty. Bits 0-3 choose the record's type byte, bits 8-10 its rule byte.
constexpr uint32_t kCardRows = 0x801702E0;
constexpr uint32_t kCardRow = 0x8009C1D5; // the current card's row offset (row * 10)

// The 25-place event's status byte.
constexpr uint32_t kEventStatus = 0x8009C1D8;

inline int16_t card_rule(const uint8_t* rdram, int32_t at) { return s16(rdram, kCardRows + 2 * uint32_t(at)); }

inline uint8_t record_type(const uint8_t* rdram, int32_t i) { return u8(rdram, record(i) + kRecordType); }

// Match class: 1 teams, 2 the 25-place event.
inline uint32_t match_class(uint8_t type) { return type & 3u; }

} // namespace game_code::prematch::card

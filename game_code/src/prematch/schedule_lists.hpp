// The schedule's ranking and team lists in the settings block, and the used
// bitsets that keep an entry from being drawn twice into the same card.
#pragma once

#include "prematch_calls.hpp"

namespace game_code::prematch::schedule {

using namespace game_code::prematch::logic;

constexpr uint32_t kPlayerEntry = 0x8009C1C8, kSecondEntry = 0x8009C1CA;
constexpr uint32_t kLastWinner = 0x8009C1CC, kLastLoser = 0x8009C1CE;
constexpr uint32_t kPlayerVariant = 0x8009C1D0, kSecondVariant = 0x8009C1D1;
constexpr uint32_t kStep = 0x8009C1D2;
constexpr uint32_t kStatus = 0x8009C1D6; // five status bytes
constexpr uint32_t kRanking = 0x8009C1DB; // 40 entry indexes, 0 = empty place
constexpr uint32_t kTeams = 0x8009C2F4;   // 18 teams of two entry indexes
constexpr uint32_t kOwnTeamShare = 0x8009C38E;
constexpr uint32_t kHolders = 0x8009C39C, kHolderSeconds = 0x8009C39E;
constexpr int32_t kPlaces = 40, kTeamCount = 18, kTeamBytes = 2 * kTeamCount;

constexpr uint32_t kScheduleTable = 0x80105A80; // a word per schedule step
constexpr uint32_t kGroupRows = 0x801702B8;     // 16 rows: count, start
constexpr uint32_t kRankingDivisions = 0x8017021C, kTeamDivisions = 0x80170278;

// Bitset A marks team-list bytes, bitset B ranking places: byte i is bit
// i & 15 of the word at base + 4 (i >> 4).
constexpr uint32_t kUsedTeamBytes = 0x80178FC0, kUsedPlaces = 0x801764B8;

inline bool marked(const uint8_t* rdram, uint32_t set, int32_t i) {
    return (u32(rdram, set + 4 * uint32_t(i >> 4)) >> (i & 15)) & 1;
}

inline void set_mark(uint8_t* rdram, uint32_t set, int32_t i) {
    const uint32_t at = set + 4 * uint32_t(i >> 4);
    put32(rdram, at, u32(rdram, at) | 1u << (i & 15));
}

// Whether entry index v already sits on the card: a marked team-list byte
// or a marked ranking place holds it.
inline bool used(const uint8_t* rdram, uint32_t v) {
    for (int32_t i = 0; i < kTeamBytes; ++i) {
        if (marked(rdram, kUsedTeamBytes, i) && u8(rdram, kTeams + uint32_t(i)) == v) return true;
    }
    for (int32_t i = 0; i < kPlaces; ++i) {
        if (marked(rdram, kUsedPlaces, i) && u8(rdram, kRanking + uint32_t(i)) == v) return true;
    }
    return false;
}

// Marks the first team-list byte and the first ranking place holding x.
inline void mark(uint8_t* rdram, uint32_t x) {
    for (int32_t i = 0; i < kTeamBytes; ++i) {
        if (u8(rdram, kTeams + uint32_t(i)) == x) {
            set_mark(rdram, kUsedTeamBytes, i);
            break;
        }
    }
    for (int32_t i = 0; i < kPlaces; ++i) {
        if (u8(rdram, kRanking + uint32_t(i)) == x) {
            set_mark(rdram, kUsedPlaces, i);
            break;
        }
    }
}

// Pick rules: bits 4-7 name the draw group row, bit 7 draws teams.
inline uint32_t group_row(uint32_t rule) { return (rule >> 4) & 0xF; }
inline bool team_rule(uint32_t rule) { return (rule & 0x80) != 0; }

} // namespace game_code::prematch::schedule

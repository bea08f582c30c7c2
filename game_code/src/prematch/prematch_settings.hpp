// The schedule's words of the pre-match scene logic (ovl_c): the 482-byte
// settings block that the save keeps (player entry, schedule step, status
// bytes, lists, standings, holder slots). The card of the schedule is the
// match-list screen's ten match records (prematch_match_list.hpp).
#pragma once

#include <cstdint>
#include <cstdio>

namespace game_code::prematch::settings {

constexpr uint32_t kBlock = 0x8009C1C8, kBlockSize = 482;
constexpr uint32_t kPlayerId = 0x8009C1C8, kSecondId = 0x8009C1CA; // u16; 0 = no schedule
constexpr uint32_t kWinnerId = 0x8009C1CC, kLoserId = 0x8009C1CE;   // of the last league or bracket
constexpr uint32_t kPlayerVariant = 0x8009C1D0, kSecondVariant = 0x8009C1D1;
constexpr uint32_t kStep = 0x8009C1D2, kStepBefore = 0x8009C1D3;
constexpr uint32_t kCardReady = 0x8009C1D4, kCardRow = 0x8009C1D5;
constexpr uint32_t kStatus = 0x8009C1D6; // five special-event status bytes; 5 = the player won
constexpr uint32_t kSingles = 0x8009C204, kTeamRows = 0x8009C318; // 6-byte standings rows
constexpr uint32_t kOwnSingles = 0x8009C384, kOwnTeam = 0x8009C38A;
constexpr uint32_t kGains = 0x8009C396, kKeeps = 0x8009C397;     // + 2 slot
constexpr uint32_t kHolderFirst = 0x8009C39C, kHolderSecond = 0x8009C39E; // + slot

constexpr uint32_t kSchedule = 0x80105A80; // a word per step
constexpr uint32_t kLastStep = 44;

// One line on standard error the first time saved data asks for something
// the schedule cannot do.
inline void report_once(bool& done, const char* what, int32_t value) {
    if (done) return;
    done = true;
    std::fprintf(stderr, "[gorm64vx] The pre-match schedule %s (%d)\n", what, value);
}

} // namespace game_code::prematch::settings

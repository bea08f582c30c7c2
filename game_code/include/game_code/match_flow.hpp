// The match flow's globals, overlay tables and record fields by console
// address: the entry and main routine, participants and rules, the flow's
// state, the overlay's cartridge tables, and the wrestler-record fields the
// flow adds. Translated code and tests both name them from here.
#pragma once

#include <cstdint>

#include "game_code/match.hpp"

namespace game_code::match::flow {

// ---- the entry and main routine --------------------------------------------------
constexpr uint32_t kRestart = 0x80158740;      // s32: run the main routine again
constexpr uint32_t kResultWord = 0x8009D5DC;   // u32
constexpr uint32_t kDefaultTrack = 0x8009D5E8; // u8
constexpr uint32_t kOpening = 0x8016C014;      // s16: the scene's opening runs
constexpr uint32_t kDisplayLock = 0x8016C010;  // s16
constexpr uint32_t kSceneTrack = 0x8015D960;   // s16
constexpr uint32_t kSceneId = 0x8015D962;      // s16
constexpr uint32_t kFadeLevel = 0x8015D802;    // s16, 0..255
constexpr uint32_t kCover = 0x8015D808;        // scene node of the cover rectangle
constexpr uint32_t kCoverSlot = 0x8015D81C;    // its word +0x14: the draw slot
constexpr uint32_t kPads = 0x8009B150;         // 12-byte pad record per port
constexpr uint32_t kPadSize = 12;
constexpr uint32_t kPadHeld = 0x04, kPadPressed = 0x06, kPadStickX = 0x0A, kPadStickY = 0x0B;
// The return address of the frame loop's music call, which the fan edition's
// hook in front of the music selector tests.
constexpr uint32_t kMusicCallReturn = 0x800E6F2C;
constexpr uint32_t kMainRoutine = 0x800E6B20;

// ---- participants and rules ---------------------------------------------------------
constexpr uint32_t kParticipants = 0x800A0730;   // u32 per slot
constexpr uint32_t kParticipantIds = 0x80175124; // s16 per slot, -1 empty
constexpr uint32_t kPadSources = 0x800A24B0;     // u32 per slot
constexpr uint32_t kPadNumbers = 0x80175B58;     // s32 per slot
constexpr uint32_t kRunLengths = 0x8009B0D0;     // u8 per participant
constexpr uint32_t kRatings = 0x8009B0C0;        // s16 per slot
constexpr uint32_t kTimeLimit = 0x8009C1C0;      // u8
constexpr uint32_t kRoundTime = 0x800A1B91;      // u8
constexpr uint32_t kRoundCount = 0x8009FDC4;     // u8
constexpr uint32_t kSecondCountSetting = 0x800A4050; // u8
constexpr uint32_t kSlowCountSetting = 0x800A4053;   // u8, 3: the slow three-count
constexpr uint32_t kKeepsMode2 = 0x800A4048;     // u8
constexpr uint32_t kKeepsMode1 = 0x800A2430;     // u8
constexpr uint32_t kCounterOn = 0x800B5D15;      // s8
constexpr uint32_t kDataRecords = 0x800980D4;    // 305-byte wrestler data records
constexpr uint32_t kDataRecordSize = 305;
constexpr uint32_t kPackedPart = 200;            // offset of the bit-packed part

// ---- the match flow's state ------------------------------------------------------------
constexpr uint32_t kPhase = 0x8015DBA0;
constexpr uint32_t kStartCounter = 0x8015DB90;
constexpr uint32_t kPhaseCounter = 0x8015DB94;
constexpr uint32_t kPresented = 0x8015DB98;
constexpr uint32_t kRotation = 0x8015DB9C;
constexpr uint32_t kCountValue = 0x8015DBA4;
constexpr uint32_t kCounted = 0x8015DBA8;
constexpr uint32_t kMargin = 0x8015DBAC;
constexpr uint32_t kNoCarry = 0x8015DBB0;
constexpr uint32_t kQueueCount = 0x8015DBB4;
constexpr uint32_t kQueueNext = 0x8015DBB8;
constexpr uint32_t kSecondClock = 0x8015DBBC;
constexpr uint32_t kRunByte = 0x80175790;
constexpr uint32_t kEndByte = match::kStateByte; // u8: the match end byte
constexpr uint32_t kFirstWinner = 0x80174EF8;
constexpr uint32_t kRound = 0x80174EFC;
constexpr uint32_t kMatchClock = 0x80175AAC;   // minutes, seconds, frames
constexpr uint32_t kElapsedClock = 0x8016C138;
constexpr uint32_t kCountClocks = 0x80175A78;  // 12 bytes per wrestler
constexpr uint32_t kSecondCount = 0x80175120;
constexpr uint32_t kResultCount = 0x800A33E4;  // u16
constexpr uint32_t kLateMatch = match::kEntryBits; // u16
constexpr uint32_t kPresentation = match::kCameraRequest; // u16 presentation code
constexpr uint32_t kCarryOver = 0x800980A8;    // 8 bytes per participant
constexpr uint32_t kStateHistory = 0x80175798; // 16 s16 per wrestler
constexpr uint32_t kPadDriven = 0x8009B0CC;    // u8 per wrestler
constexpr uint32_t kTallies = 0x8009FCE0;      // 28 bytes per wrestler
constexpr uint32_t kTallySize = 28;
constexpr uint32_t kActionContexts = 0x8016C1E0; // 152 bytes per wrestler
constexpr uint32_t kActionContextSize = 152;
constexpr uint32_t kRings = 0x8015DA90;        // 60 bytes per wrestler
constexpr uint32_t kJointBuffers = 0x80175150; // 400 bytes per wrestler
constexpr uint32_t kScores = match::kTallies; // u16 per wrestler
constexpr uint32_t kResultTable = 0x800A3148;  // 12-byte entries
constexpr uint32_t kSummary = 0x8009C1A0;
constexpr uint32_t kEntrantIds = 0x800B5CC0;   // u16 per queued entrant
constexpr uint32_t kEntrantRatings = 0x800A44A8; // u8 per queued entrant
constexpr uint32_t kQueuedEntrants = 0x8003ED44; // s32
constexpr uint32_t kMoveLists = 0x8003D924;    // three list addresses

// ---- overlay data (cartridge tables and constants) -------------------------------------
constexpr uint32_t kPresentationCodes = 0x80153760; // u32 per wrestler
constexpr uint32_t kTimeLimits = 0x80153770;        // s8 minutes by the setting
constexpr uint32_t kSecondCountStarts = 0x80153780; // s8 by the setting
constexpr uint32_t kRoundTimes = 0x80153784;        // s8 minutes by the setting
constexpr uint32_t kLastRounds = 0x80153790;        // s8 by the setting
constexpr uint32_t kMarkMasks = 0x8015379C;         // u32 per slot
constexpr uint32_t kWinnerBits = 0x801537AC;        // u16 per slot
constexpr uint32_t kLoserBits = 0x801537B4;         // u16 per slot
constexpr uint32_t kRoundPositions = 0x801537BC;    // x, z per wrestler
constexpr uint32_t kCountSounds = 0x801537DA;       // s16 per count step
constexpr uint32_t kCounterStarts = 0x801537E4;     // s16 by the counter byte
constexpr uint32_t kPlannerMasks = 0x801537F0;      // u32 per slot
constexpr uint32_t kPairPositions = 0x80153800;     // x, z per slot (option 0x100)
constexpr uint32_t kLoneSlotPosition = 0x80153808;  // slot 2 without slot 3 (option 0x200)
constexpr uint32_t kQueuePositions = 0x80153820;    // options 0x10400
constexpr uint32_t kSidePositions = 0x80153840;     // option 0x200, rule bit 0x40
constexpr uint32_t kEvenPositions = 0x80153860;     // option 0x200
constexpr uint32_t kOddPositions = 0x80153880;
constexpr uint32_t kSecondOfPairPositions = 0x801538A0;
constexpr uint32_t kPartnerBytes = 0x801538C0;      // s8 per slot
constexpr uint32_t kRecoveryBits = 0x801538C4;      // u32 per wrestler
constexpr uint32_t kQuarterHeadings = 0x80153C20;   // s32 by quarter
constexpr uint32_t kWeakPartLimit = 0x80157040;     // double
constexpr uint32_t kMarginFactor = 0x80157048;      // double
constexpr uint32_t kDrawnTimeFactor = 0x80157050;   // double

// ---- bits --------------------------------------------------------------------------------
constexpr uint32_t kLeaveLoop = 0x80; // end byte: fade out and leave the match loop

// ---- records ---------------------------------------------------------------------------------
constexpr uint32_t kCarryOverSize = 8;
constexpr uint32_t kOut = 0x64;      // u16 copy of +0x68 before an event bit is taken
constexpr uint32_t kDataIndex = 0x7D; // u8 index of the wrestler data record in use
constexpr uint32_t kDataEnd = 0x7E;   // u8 one past the run's last record
constexpr uint32_t kTurnToward = 0x60;
constexpr uint32_t kEntrant = 0x90;   // s16 id of the entrant to bring in
constexpr uint32_t kFinisher = 0x8E;  // s16 finishing move shown for a loser
constexpr uint32_t kRing = 0x2F8;
constexpr uint32_t kRingIndex = 0x2F4;
constexpr uint32_t kFallCount = 0x310;
constexpr uint32_t kWindowFirst = 0x2D6, kWindowLast = 0x2D7, kLastFrame = 0x2DC;
constexpr int32_t kRingSlots = 30;

// ---- shared wrestler routines: overlay tables and constants -----------------------------
// Threshold tables are rows {s16 threshold, s16 value} (4 bytes) or
// {s16 threshold, 2 unread bytes, f32 value} (8 bytes).
namespace Shared {
constexpr uint32_t kMeterBonus = 0x801535C0;     // s8 by profile byte +0x05
constexpr uint32_t kTypeDamage = 0x801535C4;     // f32 [giver type][receiver type], 12-byte rows
constexpr uint32_t kHoldByChange = 0x801535E8;   // 4-byte rows, ascending (duration kind 1)
constexpr uint32_t kChance0 = 0x801535F8;        // 4-byte rows, descending
constexpr uint32_t kChance1 = 0x80153610;
constexpr uint32_t kChance3 = 0x80153650;
constexpr uint32_t kChance13 = 0x80153714;
constexpr uint32_t kChance15 = 0x80153728;
constexpr uint32_t kChance2 = 0x80153628;        // 8-byte rows, descending
constexpr uint32_t kChance8 = 0x80153668;
constexpr uint32_t kChance9 = 0x80153688;
constexpr uint32_t kChance6 = 0x80153694;        // f32 by move byte +0x0A
constexpr uint32_t kChance7 = 0x801536AC;        // s8 by profile byte +0x07
constexpr uint32_t kChance12 = 0x801536B0;       // groups of five 4-byte rows
constexpr uint32_t kHitAdd = 0x80156EE0;         // f64 damage formula
constexpr uint32_t kHitScale = 0x80156EE8;
constexpr uint32_t kHitModeScale = 0x80156EF0;
constexpr uint32_t kHoldRuleScale = 0x80156F20;  // f64 factors of duration kind 0
constexpr uint32_t kHoldFlagScale = 0x80156F28;
constexpr uint32_t kChanceD88 = 0x80156F88, kChanceD90 = 0x80156F90, kChanceD98 = 0x80156F98,
                   kChanceDA0 = 0x80156FA0, kChanceDA8 = 0x80156FA8, kChanceDB0 = 0x80156FB0,
                   kChanceDB8 = 0x80156FB8;
constexpr int kRowLimit = 64; // a threshold walk stops here, at the last row read
} // namespace Shared

constexpr uint32_t carry_over(int32_t i) { return kCarryOver + kCarryOverSize * uint32_t(i); }
constexpr uint32_t tally(int32_t i) { return kTallies + kTallySize * uint32_t(i); }
constexpr uint32_t count_clock(int32_t i) { return kCountClocks + 12 * uint32_t(i); }
constexpr uint32_t pad(int32_t port) { return kPads + kPadSize * uint32_t(port); }

} // namespace game_code::match::flow

// The match overlay's action planner: the per-wrestler action contexts, the
// planner globals that its entry points at the wrestler being planned, the
// histories, clocks and lists it keeps, and the overlay data it reads.
// Shared by the translated routines and their tests.
#pragma once

#include <cstdint>

#include "game_code/match_flow.hpp"

namespace game_code::planner {

// ---- action contexts ---------------------------------------------------------------
constexpr uint32_t kContexts = match::flow::kActionContexts; // 152 bytes per wrestler
constexpr uint32_t kContextSize = match::flow::kActionContextSize;
constexpr uint32_t context_of(int32_t i) { return kContexts + kContextSize * uint32_t(i); }

// Fields of the action context.
namespace C {
constexpr uint32_t kState = 0x00;            // s32 planner state: index into the handler table
constexpr uint32_t kStep = 0x04;             // s32 handler step, cleared by every switch
constexpr uint32_t kScratch = 0x08;          // s32 cleared by every switch
constexpr uint32_t kHeld = 0x0C;             // u16 planned buttons held
constexpr uint32_t kPressed = 0x0E;          // u16 planned buttons newly pressed
constexpr uint32_t kKeptButtons = 0x10;      // u16 handler scratch
constexpr uint32_t kStickX = 0x12;           // s8 planned stick
constexpr uint32_t kStickY = 0x13;
constexpr uint32_t kKeptStick = 0x14;        // u8 handler scratch
constexpr uint32_t kTimer = 0x18;            // s32 handler scratch
constexpr uint32_t kLevel = 0x1C;            // s32 (levels 3 and 4 kept as 5 and 6)
constexpr uint32_t kSkill = 0x20;            // s32 per mille
constexpr uint32_t kSelfCode = 0x24;         // s32 situation code of the self record
constexpr uint32_t kSelfFactors = 0x28;      // 5 f32, perceived
constexpr uint32_t kSelfValue = 0x3C;        // s16 perceived +0x26
constexpr uint32_t kSelfMeter = 0x3E;        // s16 perceived +0x2A
constexpr uint32_t kSelfQuadrant = 0x40;     // s16
constexpr uint32_t kSelfSector = 0x42;       // s16 four-way direction from the origin
constexpr uint32_t kNotedState = 0x44;       // s16
constexpr uint32_t kOpponentCode = 0x48;     // s32
constexpr uint32_t kOpponentValue = 0x4C;    // s16 perceived +0x26
constexpr uint32_t kOpponentMeter = 0x4E;    // s16 perceived +0x2A
constexpr uint32_t kOpponentExtra = 0x50;    // s16 perceived value by the opponent's state
constexpr uint32_t kOpponentQuadrant = 0x52; // s16
constexpr uint32_t kOpponentSector = 0x54;   // s16
constexpr uint32_t kOpponentState = 0x56;    // s16 the opponent's state at the last switch
constexpr uint32_t kFlagFrames = 0x58;       // s32
constexpr uint32_t kDownFrames = 0x5C;       // s16 frames in wrestler state 4 (or 3)
constexpr uint32_t kCountdown = 0x5E;        // s16 the dispatcher's countdown
constexpr uint32_t kPerceivedDistance = 0x60;// f32
constexpr uint32_t kOffsetX = 0x64;          // f32 self to opponent
constexpr uint32_t kDistance = 0x68;         // f32
constexpr uint32_t kOffsetZ = 0x6C;          // f32
constexpr uint32_t kHeading = 0x70;          // s32
constexpr uint32_t kPointDistances = 0x74;   // 4 f32, to the reference points
constexpr uint32_t kReach = 0x84;            // f32 the opponent's body radius plus a margin
constexpr uint32_t kFlags = 0x88;            // u8 bits 0-1 switch marks, 4-6 rebuilt each call
constexpr uint32_t kSelection = 0x8A;        // u16 selection bits
constexpr uint32_t kProperties = 0x8C;       // u16 entry property bits
constexpr uint32_t kParameter = 0x8E;        // s16 parameter of the state
constexpr uint32_t kGroup = 0x90;            // u32 address of the wrestler's entry group
constexpr uint32_t kBlock = 0x94;            // u32 address of the wrestler's 120-byte block
} // namespace C

// ---- planner globals (valid from the entry's start to the next wrestler's call) ------
constexpr uint32_t kCurrent = 0x8016D0A0;         // u32 the current action context
constexpr uint32_t kSelf = 0x80175A70;            // u32 self record
constexpr uint32_t kRecordBase = 0x80175A74;      // u32 always the first record
constexpr uint32_t kOpponent = 0x8016C144;        // u32 opponent record
constexpr uint32_t kPartner = 0x80175AA8;         // u32 partner record (self without one)
constexpr uint32_t kPartnersOpponent = 0x801758D4;// u32
constexpr uint32_t kOpponentsPartner = 0x801758D8;// u32
constexpr uint32_t kSelfPosition = 0x8016C190;    // x, y, z and a word of the self record
constexpr uint32_t kOpponentPosition = 0x80175B40;// the same of the opponent record

// Parameter bytes copied from the self wrestler's parameter block each call;
// named by the decimal offset of the block byte they copy.
constexpr uint32_t kB25 = 0x8016C148;
constexpr uint32_t kB26 = 0x8016C050;
constexpr uint32_t kB30 = 0x80174EF0;
constexpr uint32_t kB31 = 0x8016D0A4;
constexpr uint32_t kB34 = 0x8016C440;
constexpr uint32_t kB35 = 0x80175140;
constexpr uint32_t kB36 = 0x80175B69;
constexpr uint32_t kB37 = 0x80175AB8;
constexpr uint32_t kB38 = 0x80175B68;
constexpr uint32_t kB39 = 0x80175B52;
struct ParameterByte {
    uint32_t global;
    uint32_t block_offset;
};
constexpr ParameterByte kParameterBytes[10] = {
    {kB25, 0x19}, {kB26, 0x1A}, {kB30, 0x1E}, {kB31, 0x1F}, {kB34, 0x22},
    {kB35, 0x23}, {kB36, 0x24}, {kB37, 0x25}, {kB38, 0x26}, {kB39, 0x27},
};

// ---- histories, clock, stall watch --------------------------------------------------
constexpr uint32_t kStateHistory = 0x8015252C;    // 10 s16 per wrestler, newest first
constexpr uint32_t kStateHistoryRow = 20;
constexpr int kStateHistoryLength = 10;
constexpr uint32_t kWrestlerHistory = match::flow::kStateHistory; // 16 s16 per wrestler
constexpr uint32_t kWrestlerHistoryRow = 32;
constexpr int kWrestlerHistoryLength = 16;
constexpr uint32_t kClock = 0x80152520;           // 3 bytes per wrestler
constexpr uint32_t kStallState = 0x80152684;      // s16 per wrestler
constexpr uint32_t kStallCount = 0x8015268C;      // s16 per wrestler

// ---- match globals the planner reads ----------------------------------------------
constexpr uint32_t kModeByte = match::flow::kSecondCountSetting; // u8 match mode byte
constexpr uint32_t kCount = match::flow::kSecondCount;            // s32 match countdown
constexpr uint32_t kMatchWord = match::flow::kMatchClock;          // s32 read by the entry reaction test
constexpr uint32_t kRatingByte = 0x8009C1C0;                       // u8
constexpr uint32_t kEntryNumbers = 0x80175130;                     // s32 per wrestler
constexpr uint32_t kEntryFlags = 0x801758D0;                       // u8 per wrestler
constexpr uint32_t kBlocks = 0x80174F40;                           // 120 bytes per wrestler
constexpr uint32_t kBlockSize = 120;

// ---- candidate lists ----------------------------------------------------------------
// Entries of 4 bytes: s16 entry number, u8 flag (bit 0: the entry is flagged).
constexpr uint32_t kCountRows = 0x8016C020; // six s16 counts per wrestler, 12 bytes apart
constexpr uint32_t kCountRowSize = 12;
constexpr int kLists = 6;
struct CandidateList {
    uint32_t entries;  // list of wrestler i at entries + stride i
    uint32_t stride;
    int capacity;
    uint32_t source;   // 8-byte rows: u32 mask, s32 entry number
};
constexpr CandidateList kCandidateLists[kLists] = {
    {0x80175850, 32, 8, 0x80153400}, {0x80175AC0, 32, 8, 0x80153440}, {0x8016C150, 16, 4, 0x80153480},
    {0x80175818, 12, 3, 0x801534A0}, {0x80174F00, 16, 4, 0x801534B8}, {0x8016C1A0, 16, 4, 0x801534D8},
};
constexpr uint32_t list_of(int list, int32_t i) {
    return kCandidateLists[list].entries + kCandidateLists[list].stride * uint32_t(i);
}
constexpr uint32_t count_of(int list, int32_t i) { return kCountRows + kCountRowSize * uint32_t(i) + 2 * uint32_t(list); }

// ---- overlay data (cartridge tables and constants; tests seed them) -------------------
namespace Tables {
constexpr uint32_t kHandlers = 0x80152E20; // u32 handler address per planner state
constexpr int kStates = 136;
constexpr uint32_t kButtonList = 0x80153040; // 8-byte value list of 5 entries
constexpr int kButtonListLength = 5;
constexpr uint32_t kReferencePoints = 0x80153BF0; // four (x, z) f32 pairs
constexpr uint32_t kRoomLists[2] = {0x80152658, 0x8015266C}; // state lists: b39 = 2, else
constexpr uint32_t kReachMargin = 0x80154E50;     // double
constexpr uint32_t kNoiseK = 0x801562F0;          // doubles of the noise
constexpr uint32_t kNoiseC2 = 0x801562F8;
constexpr uint32_t kNoiseC3 = 0x80156300;
constexpr uint32_t kSideFar = 0x801562E0;         // doubles: the sides z = D0, x = D0
constexpr uint32_t kSideNear = 0x801562E8;        // and z = -D1, x = -D1

// Candidate lists and entry properties.
constexpr uint32_t kEntryChecks = 0x80152CE8;     // 17 rows: s32 entry, u32 mask, s32 selector
constexpr int kEntryCheckRows = 17;
constexpr uint32_t kProperties = 0x80152DB4;      // 27 u16
// Choosers at the end of the first action routine: for each of the two
// short-range ones, the far and near limits (doubles), the chance table by
// b34 and the two state lists; then the third one's limit and four lists.
struct RangeChooser {
    uint32_t far, near, chances, first, second;
};
constexpr RangeChooser kRangeChoosers[2] = {
    {0x80155770, 0x80155778, 0x80152B14, 0x80152AFC, 0x80152B08},
    {0x80155780, 0x80155788, 0x80152B38, 0x80152B20, 0x80152B2C},
};
constexpr uint32_t kReachLimit = 0x80155790;
constexpr uint32_t kReachLists[4] = {0x80152B44, 0x80152B58, 0x80152B64, 0x80152B78};
constexpr uint32_t kChanceOf59 = 0x80152C9C;     // s16 by b39, of the situation chooser
constexpr uint32_t kChanceOf65 = 0x80152C90;     // s16 by b37
constexpr uint32_t kListParameters = 0x80152CB4; // rows: s16 entry number, s16 parameter of state 123
constexpr uint32_t kPositionWide = 0x80155718;    // doubles of the position test
constexpr uint32_t kPositionDeep = 0x80155720;

// Queries and tests.
constexpr uint32_t kRoomMargin = 0x80155828;      // side-room doubles
constexpr uint32_t kRoomLimit = 0x80155830;
constexpr uint32_t kEdgeMargin = 0x80155838;
constexpr uint32_t kEdgeReach = 0x80155840;
constexpr uint32_t kEdgeBase = 0x80155848;
constexpr uint32_t kSideHeadings = 0x80153C20;    // s32 per side
constexpr uint32_t kExtraLimits = 0x801529C4;     // s16 by b37
constexpr uint32_t kPartnerDepth = 0x80155E40;    // double
constexpr uint32_t kFlaggedEntries = 0x8015278C;  // six s16 entry numbers
constexpr uint32_t kFlaggedChances = 0x80152798;  // s16 by b34
constexpr uint32_t kReactionScale = 0x80155948;   // doubles of the entry reaction test
constexpr uint32_t kReactionLimit = 0x80155950;
constexpr uint32_t kReactionSoft = 0x80155958;
constexpr uint32_t kReactionFlagged = 0x80155960;
constexpr uint32_t kReactionEntries = 0x80152CA4; // 8 s16 entry numbers
constexpr uint32_t kCornerReach = 0x801557E8;     // doubles of the position tests
constexpr uint32_t kCornerDepth = 0x80155690;
constexpr uint32_t kCornerNear = 0x801556C0;

// Exchange handlers (wrestler state handlers).
constexpr uint32_t kReplyMasks = 0x80152DF0;     // u16 by follow-up kind 0-4: the buttons that answer it
constexpr uint32_t kSideMotions = 0x80152DFC;    // u16 motion by side code 0-3
constexpr uint32_t kAnswerChances = 0x80152E04;  // u16 per mille by min(answers, 2)
constexpr uint32_t kReplyChances = 0x80152E0C;   // u16 per mille by min(tries, 5)
constexpr uint32_t kPatternLimit = 0x80155F28;   // double: the other's factor at most this
constexpr uint32_t kTopChanceBase = 0x80155F58;  // doubles: chance = scale x (base / n)
constexpr uint32_t kTopChanceScale = 0x80155F60;
} // namespace Tables

// Motions of the entries 284, 285 and 286 (variant 0, then 1) of the wrestler
// that leads an exchange; its receiver reads them by the leader's index.
constexpr uint32_t kExchangeMotions = 0x8015D9D0; // s16 [6 rows][4 wrestlers]
constexpr uint32_t exchange_motion_at(int row, int32_t i) { return kExchangeMotions + 8 * uint32_t(row) + 2 * uint32_t(i); }
constexpr uint32_t kContactOption = 0x800A44D9;   // u8 (bit 16 of the rule word), bit 0: contact needs a button 0x000F

} // namespace game_code::planner

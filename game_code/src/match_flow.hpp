// Shared by the match flow of the match overlay (the entry and main routine,
// participant set-up, the per-frame update, the wrestler loop, record set-up
// and line-up, clocks and counts, end events, results and the drawn result):
// the globals and overlay tables it reads and writes, by console address, and
// the calls it makes with their arguments and results.
#pragma once

#include "match_calls.hpp"

// Main segment: frame wait, pads, rumble, sounds, music, 2D records, ids.
GAME_DECL(80003390);
GAME_DECL(80004628);
GAME_DECL(800049E8);
GAME_DECL(80004BB4);
GAME_DECL(80009F44);
GAME_DECL(8000FCC8);
GAME_DECL(800140CC);
GAME_DECL(8001600C);
GAME_DECL(8001606C);
GAME_DECL(800164FC);
GAME_DECL(80017EF4);
GAME_DECL(80018158);
GAME_DECL(80023D5C);

// Presentation of the match: pause menu, scene, on-screen driver, cues.
GAME_DECL(800E7D20);
GAME_DECL(800E7FFC);
GAME_DECL(800E8078);
GAME_DECL(800E8AA4);
GAME_DECL(800EE37C);
GAME_DECL(800EE774);
GAME_DECL(800EE7E8);
GAME_DECL(800EEE7C);
GAME_DECL(800EEF44);
GAME_DECL(800EF294);
GAME_DECL(800EF698);
GAME_DECL(800EF898);
GAME_DECL(800EFC10);
GAME_DECL(800F0054);
GAME_DECL(800F032C);

// Match helpers, the state step and the action planner.
GAME_DECL(800F3A00);
GAME_DECL(800F9494);
GAME_DECL(800FA2FC);
GAME_DECL(800FA3BC);
GAME_DECL(800FBFA0);
GAME_DECL(800FC1D4);
GAME_DECL(801306C0);
GAME_DECL(8013070C);
GAME_DECL(801308E0);
GAME_DECL(80130D70);
GAME_DECL(8013F4A0);
GAME_DECL(80140808);
GAME_DECL(80140D18);
GAME_DECL(80141248);
GAME_DECL(80141E2C);
GAME_DECL(80141E40);
GAME_DECL(80142340);
GAME_DECL(8014261C);
GAME_DECL(80142BA0);
GAME_DECL(80143D30);
GAME_DECL(80143E38);
GAME_DECL(80149770);
GAME_DECL(801497C0);
GAME_DECL(8014CFC0);
GAME_DECL(80150580);
GAME_DECL(80150738);
GAME_DECL(80150B6C);

// The match flow itself (called across its files).
GAME_DECL(800F38D4);
GAME_DECL(800F3978);
GAME_DECL(800F051C);
GAME_DECL(800E8A08);
GAME_DECL(800E6B20);
GAME_DECL(801275C0);
GAME_DECL(801278FC);
GAME_DECL(80127AA0);
GAME_DECL(80128A8C);
GAME_DECL(8012875C);
GAME_DECL(80128AD8);
GAME_DECL(80128CD4);
GAME_DECL(8012901C);
GAME_DECL(80129428);
GAME_DECL(801295E0);
GAME_DECL(80125510);
GAME_DECL(80125568);
GAME_DECL(80129C74);
GAME_DECL(80129F5C);
GAME_DECL(8012A798);
GAME_DECL_IN(8012A7C0, ovl_d);
GAME_DECL_IN(8012A818, ovl_d);
GAME_DECL_IN(8012A840, ovl_d);
GAME_DECL(8012A86C);
GAME_DECL(8012AC30);
GAME_DECL(8012B1F8);
GAME_DECL(8012B8C8);
GAME_DECL(8012C008);
GAME_DECL(8012C1CC);
GAME_DECL(8012C1D4);
GAME_DECL(8012C36C);
GAME_DECL(8012C75C);
GAME_DECL(8012C9AC);
GAME_DECL(8012CB50);
GAME_DECL(8012CC14);
GAME_DECL(8012CC2C);
GAME_DECL(8012D024);
GAME_DECL(8012D118);
GAME_DECL(8012D3B4);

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
constexpr uint32_t kProfileRows = 0x8009C3B0;    // 60 bytes per slot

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
constexpr uint32_t kEndByte = 0x80175791;
constexpr uint32_t kFirstWinner = 0x80174EF8;
constexpr uint32_t kRound = 0x80174EFC;
constexpr uint32_t kMatchClock = 0x80175AAC;   // minutes, seconds, frames
constexpr uint32_t kElapsedClock = 0x8016C138;
constexpr uint32_t kCountClocks = 0x80175A78;  // 12 bytes per wrestler
constexpr uint32_t kSecondCount = 0x80175120;
constexpr uint32_t kResultCount = 0x800A33E4;  // u16
constexpr uint32_t kLateMatch = 0x80175848;    // u16
constexpr uint32_t kPresentation = 0x8016C012; // u16
constexpr uint32_t kCarryOver = 0x800980A8;    // 8 bytes per participant
constexpr uint32_t kStateHistory = 0x80175798; // 16 s16 per wrestler
constexpr uint32_t kPadDriven = 0x8009B0CC;    // u8 per wrestler
constexpr uint32_t kTallies = 0x8009FCE0;      // 28 bytes per wrestler
constexpr uint32_t kTallySize = 28;
constexpr uint32_t kActionContexts = 0x8016C1E0; // 152 bytes per wrestler
constexpr uint32_t kActionContextSize = 152;
constexpr uint32_t kRings = 0x8015DA90;        // 60 bytes per wrestler
constexpr uint32_t kJointBuffers = 0x80175150; // 400 bytes per wrestler
constexpr uint32_t kScores = 0x8009C1A8;       // u16 per wrestler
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

inline uint32_t carry_over(int32_t i) { return kCarryOver + kCarryOverSize * uint32_t(i); }
inline uint32_t tally(int32_t i) { return kTallies + kTallySize * uint32_t(i); }
inline uint32_t count_clock(int32_t i) { return kCountClocks + 12 * uint32_t(i); }
inline uint32_t pad(int32_t port) { return kPads + kPadSize * uint32_t(port); }
inline int16_t participant(const uint8_t* rdram, int32_t i) { return s16(rdram, kParticipantIds + 2 * uint32_t(i)); }
inline bool in_use(const uint8_t* rdram, int32_t i) { return s16(rdram, record_of(i) + W::kSlot) != -1; }
inline uint32_t option_word(const uint8_t* rdram) { return u32(rdram, kOptionWord); }
inline uint32_t mode_word(const uint8_t* rdram) { return u32(rdram, kRuleWord); }
inline uint8_t end_byte(const uint8_t* rdram) { return u8(rdram, kEndByte); }
inline void set_end_bits(uint8_t* rdram, uint8_t bits) { put8(rdram, kEndByte, uint8_t(u8(rdram, kEndByte) | bits)); }

// ---- calls -------------------------------------------------------------------------------

inline int32_t result_of(const zarnet_context* ctx) { return int32_t(U32(ctx->r2)); }

inline void reset_clock(uint8_t* rdram, zarnet_context* ctx, uint32_t clock) {
    args(ctx, clock, 0, 0);
    GAME_CALL(801497C0);
}
// Advances a three-word clock; true in the frame its seconds advance.
inline bool advance_clock(uint8_t* rdram, zarnet_context* ctx, uint32_t clock, int32_t frames_per_second) {
    args(ctx, clock, uint32_t(frames_per_second));
    GAME_CALL(80149770);
    return U32(ctx->r2) != 0;
}
inline void wrestler_loop(uint8_t* rdram, zarnet_context* ctx, int32_t mode) {
    args(ctx, uint32_t(mode));
    GAME_CALL(8012A86C);
}
inline int32_t fade_out(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, 255, 255, 255);
    GAME_CALL(800F38D4);
    return result_of(ctx);
}
inline int32_t fade_in(uint8_t* rdram, zarnet_context* ctx) {
    args(ctx, 255, 255, 255);
    GAME_CALL(800F3978);
    return result_of(ctx);
}
inline void cue(uint8_t* rdram, zarnet_context* ctx, int32_t which, int32_t value) {
    args(ctx, uint32_t(which), uint32_t(value));
    GAME_CALL(800EF698);
}
inline void show_clock(uint8_t* rdram, zarnet_context* ctx, uint32_t clock) {
    args(ctx, uint32_t(int32_t(s16(rdram, clock + 6))), uint32_t(int32_t(s16(rdram, clock + 2))));
    GAME_CALL(800EE37C);
}
inline void sound_effect(uint8_t* rdram, zarnet_context* ctx, int32_t id) {
    args(ctx, uint32_t(id));
    GAME_CALL(80015DC0);
}
inline void placed_sound(uint8_t* rdram, zarnet_context* ctx, int32_t i, int32_t id) {
    args(ctx, uint32_t(i), uint32_t(id));
    GAME_CALL(8001606C);
}
inline int32_t decide(uint8_t* rdram, zarnet_context* ctx, uint32_t code) {
    args(ctx, code);
    GAME_CALL(801295E0);
    return result_of(ctx);
}
// Records a result: winning list (2 words), losing list (3 words).
inline void record_result(uint8_t* rdram, zarnet_context* ctx, uint32_t winners, uint32_t losers, uint32_t code,
                          uint32_t tallies) {
    args(ctx, winners, losers, code, tallies);
    GAME_CALL(8012B1F8);
}
inline void init_record(uint8_t* rdram, zarnet_context* ctx, int32_t i, int32_t slot, int32_t mode) {
    args(ctx, uint32_t(i), uint32_t(slot), uint32_t(mode));
    GAME_CALL(80129C74);
}
inline int32_t heap_alloc(uint8_t* rdram, zarnet_context* ctx, uint32_t size) {
    args(ctx, size);
    GAME_CALL(80000898);
    return result_of(ctx);
}
inline void heap_free(uint8_t* rdram, zarnet_context* ctx, uint32_t block) {
    args(ctx, block);
    GAME_CALL(80000A00);
}
// Heading of the planar vector from the point at `from` to the one at `to`
// (the vector record goes to the 16 bytes at `vector`).
inline int32_t heading_of_vector(uint8_t* rdram, zarnet_context* ctx, uint32_t from, uint32_t to, uint32_t vector) {
    planar_offset(rdram, ctx, from, to, vector);
    return s32(rdram, vector + 0x0C);
}

// Unsigned 32-bit value of a float by truncation, as the console's
// conversion sequence gives it: values of 2^31 and more lose 2^31 before the
// conversion and get bit 31 back.
inline uint32_t float_to_u32(float f) {
    if (f >= 2147483648.0f) return uint32_t(zarnet_arith::trunc_w_s(f - 2147483648.0f)) | 0x80000000u;
    return uint32_t(zarnet_arith::trunc_w_s(f));
}

} // namespace game_code::match::flow

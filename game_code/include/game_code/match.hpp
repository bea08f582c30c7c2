// The match overlay's records in guest memory: the four wrestler records, the
// current-wrestler block, the wrestler input rows, the shared match globals
// and the overlay data (cartridge constants and tables) that the helper layer
// reads. Shared by the translated routines and their tests. Offsets are bytes
// from a record's start; widths are the console's loads and stores.
#pragma once

#include <cstdint>

namespace game_code::match {

// ---- wrestler records ---------------------------------------------------------
constexpr uint32_t kRecords = 0x8016C450; // record k at kRecords + kRecordSize * k
constexpr uint32_t kRecordSize = 788;
constexpr int kWrestlers = 4;
// The address a link of -1 resolves to: 788 bytes before record 0.
constexpr uint32_t kNoRecord = 0x8016C13C;

constexpr uint32_t record_of(int32_t index) { return kRecords + kRecordSize * uint32_t(index); }

// Fields of the wrestler record.
namespace W {
constexpr uint32_t kIndex = 0x00;          // s16 own index 0-3
constexpr uint32_t kHolder = 0x04;         // s32 index of the holder or last hitter
constexpr uint32_t kRelated = 0x08;        // s32
constexpr uint32_t kOpponent = 0x0C;       // s32 opponent index
constexpr uint32_t kPartner = 0x10;        // s32 partner index (own index: no partner)
constexpr uint32_t kActsOn = 0x14;         // s32
constexpr uint32_t kSlot = 0x18;           // s16; -1 = record not in use
constexpr uint32_t kFramesLeft = 0x1A;     // s16 frames left of the running motion
constexpr uint32_t kFrame = 0x1C;          // s16 current frame of the running motion
constexpr uint32_t kMotion = 0x1E;         // s16 motion number
constexpr uint32_t kState = 0x20;          // s16
constexpr uint32_t kSubState = 0x22;       // s16
constexpr uint32_t kStateFrames = 0x24;    // u16
constexpr uint32_t kValue = 0x26;          // s16
constexpr uint32_t kCeiling = 0x28;        // s16 ceiling of the value
constexpr uint32_t kMeter = 0x2A;          // s16 0-100
constexpr uint32_t kMeterCountdown = 0x2C; // s16
constexpr uint32_t kPhase = 0x2E;          // s16
constexpr uint32_t kPress = 0x30;          // s16
constexpr uint32_t kChangeSize = 0x3A;     // s16 size of the last value change
constexpr uint32_t kChangeCountdown = 0x3C;// s16
constexpr uint32_t kRecovery = 0x44;       // s16 recovery frame counter
constexpr uint32_t kStateFlags = 0x58;     // u16, zeroed by every setter
constexpr uint32_t kFlags5A = 0x5A;        // u16
constexpr uint32_t kFlagsA = 0x5C;         // u16 per-frame and height-class flags
constexpr uint32_t kFlagsB = 0x5E;         // u16 bit 0 re-step, bit 1 pair, bit 2 holds, bit 4 set
constexpr uint32_t kFlagsC = 0x60;         // u16 facing and contact flags
constexpr uint32_t kFlagsD = 0x62;         // u16
constexpr uint32_t kFlags68 = 0x68;        // u16
constexpr uint32_t kExcluded = 0x69;       // u8 bit 0: left out of the partner scans
constexpr uint32_t kControl = 0x6A;        // u8 control flags
constexpr uint32_t kPanel = 0x6C;          // u8 panel flags
constexpr uint32_t kMeterFlags = 0x6F;     // u8 meter states
constexpr uint32_t kSwitch = 0x73;         // u8
constexpr uint32_t kPartnerMode = 0x74;    // u8
constexpr uint32_t kRecoveryFlags = 0x75;  // u8
constexpr uint32_t kFlags76 = 0x76;        // u8
constexpr uint32_t kSector = 0x82;         // s16 sector 0-3 of the placement
constexpr uint32_t kSavedSector = 0x84;    // s16
constexpr uint32_t kEntrySlot = 0x90;      // s16 slot value handed to the wrestler brought in
constexpr uint32_t kActiveFrames = 0x94;   // u16
constexpr uint32_t kPosX = 0xA8;           // f32 placement x, y, z
constexpr uint32_t kPosY = 0xAC;
constexpr uint32_t kPosZ = 0xB0;
constexpr uint32_t kFacing = 0xB4;         // s32 angle
constexpr uint32_t kBody = 0xC8;           // body point (joint 1): x, y, z, then a word
constexpr uint32_t kJointBuffer = 0x248;   // u32 address of the 20-entry joint buffer
constexpr uint32_t kStepX = 0x27C;         // f32 per-frame step x, y, z
constexpr uint32_t kStepZ = 0x284;
constexpr uint32_t kTurn = 0x288;          // s32
constexpr uint32_t kFactors = 0x2A4;       // 5 f32
constexpr uint32_t kPartnerCopy = 0x2B8;   // u8 copy of the partner's +0x72
constexpr uint32_t kProgress = 0x2BA;      // u16
constexpr uint32_t kHeld1 = 0x2BC;         // s32 held-wrestler slots, -1 empty
constexpr uint32_t kHeld2 = 0x2C0;
constexpr uint32_t kParamRow = 0x2C4;      // u32 address of the 60-byte parameter row
constexpr uint32_t kMotionBlock = 0x2C8;
constexpr uint32_t kEndByte = 0x2CF;       // u8 posture code at motion end
constexpr uint32_t kLastActive = 0x2D1;    // u8 last active frame
constexpr uint32_t kFollowLimit = 0x2D9;   // u8 (the motion block's byte +0x11)
constexpr uint32_t kPartnerFrames = 0x308; // s32
constexpr uint32_t kFlags4C = 0x4C;        // u32
constexpr uint32_t kFlags50 = 0x50;        // u32 move flags of the paired states
constexpr uint32_t kTag = 0x54;            // u32 tag value of a tag move
constexpr uint32_t kByte6D = 0x6D;         // u8
constexpr uint32_t kObject = 0x70;         // u8 bit 0 holds an effect slot, bit 1 its kind is below 5
constexpr uint32_t kResult = 0x71;         // u8 resolution result (2: turned around)
constexpr uint32_t kFlags72 = 0x72;        // u8
constexpr uint32_t kPosture = 0x77;        // u8 copy of the posture code at motion end
constexpr uint32_t kTimerByte = 0x78;      // u8
constexpr uint32_t kByte7A = 0x7A;         // u8
constexpr uint32_t kKindIndex = 0x7C;      // s8 index n of the motions of a kind
constexpr uint32_t kHalf80 = 0x80;         // s16
constexpr uint32_t kHoldSource = 0x8E;     // s16 source index of the hold move received
constexpr uint32_t kWordA4 = 0xA4;         // u32
constexpr uint32_t kLookPoint = 0x108;     // body point 4 (y at +0x10C), where look-at aims
constexpr uint32_t kPathP0 = 0x24C;        // three control points of a curved path (x +0, z +8)
constexpr uint32_t kPathP1 = 0x25C;
constexpr uint32_t kPathP2 = 0x26C;
constexpr uint32_t kPathT = 0x29C;         // f32 path parameter
constexpr uint32_t kPathStep = 0x2A0;      // f32 path step
constexpr uint32_t kReach = 0x290;         // f32 distance read by the glide of state 91
// The motion block (+0x2C8 to +0x2E2), filled when a motion starts.
constexpr uint32_t kMotionTurn = 0x2C8;    // s32 turn added to the facing at motion end
constexpr uint32_t kFrameCount = 0x2CC;    // u8
constexpr uint32_t kRepeat = 0x2CD;        // u8
constexpr uint32_t kHeightClass = 0x2CE;   // u8
constexpr uint32_t kPoseFrame = 0x2D0;     // u8 frame a measurement poses to
constexpr uint32_t kThrowKind = 0x2D4;     // u8 object the motion throws, 0 none
constexpr uint32_t kThrowFrame = 0x2D5;    // u8 frame it is thrown at
constexpr uint32_t kBlock2D8 = 0x2D8;      // u8
constexpr uint32_t kBlock2DB = 0x2DB;      // u8
constexpr uint32_t kBlock2DC = 0x2DC;      // u8
constexpr uint32_t kReplayMark = 0x2E2;    // u8 frame + 15 is the replay trigger's moment
// The selected move entry.
constexpr uint32_t kSelectedSlot = 0x2E4;  // s8 slot whose table holds it
constexpr uint32_t kSelected = 0x2E8;      // s16 entry number
constexpr uint32_t kSelectedSource = 0x2EA;// s16 source index (motion base index)
constexpr uint32_t kSelectedRecord = 0x2EC;// s16 record index
constexpr uint32_t kEntry = 0x2F0;         // u32 address of the 32-byte move entry
constexpr uint32_t kEffectSlot = 0x2FC;    // s32 held effect slot
constexpr uint32_t kCounter = 0x30C;       // s32

// Joint j (1-19) at +0xB8 + 16 j; joint 1 is the body point.
constexpr uint32_t joint(int j) { return 0xB8 + 16 * uint32_t(j); }
} // namespace W

// Fields of the 60-byte parameter row.
namespace Param {
constexpr uint32_t kSizeClass = 0x00;    // u8 1-3
constexpr uint32_t kFollowRow = 0x01;    // s8 row of the follow-up offset table
constexpr uint32_t kRecovery = 0x03;     // s8 recovery amount
constexpr uint32_t kSlowRecovery = 0x04; // s8 recovery amount with the slow bit
constexpr uint32_t kCarryKind = 0x08;    // u8 kind number of a carried object
constexpr uint32_t kThrowKind = 0x09;    // u8
constexpr uint32_t kFactor = 0x14;       // s8 index of the measurement factor
constexpr uint32_t kEntryA = 0x1C;       // s16 entry numbers
constexpr uint32_t kEntryB = 0x20;
constexpr uint32_t kOptions = 0x30;      // u32 option bits
constexpr uint32_t kPermissions = 0x34;  // u32
constexpr uint32_t kExtraBits = 0x38;    // u16
constexpr uint32_t kSize = 60;
} // namespace Param

// Fields of a 32-byte move entry.
namespace Entry {
constexpr uint32_t kValue = 0x02;     // s16
constexpr uint32_t kCode = 0x04;      // s16 resolution code
constexpr uint32_t kByte09 = 0x09;
constexpr uint32_t kByte0A = 0x0A;
constexpr uint32_t kJoint = 0x0D;     // s8 joint of the striking point
constexpr uint32_t kSide = 0x17;      // s8
constexpr uint32_t kFlags = 0x1C;     // u32
constexpr uint32_t kCompanion = 0x1E; // u8 (the flag word's second byte) bits 1-4
constexpr uint32_t kSize = 32;
} // namespace Entry

// ---- current-wrestler block -----------------------------------------------------
constexpr uint32_t kBlock = 0x8015D970;
namespace Block {
constexpr uint32_t kIndex = 0x00;
constexpr uint32_t kOpponentIndex = 0x04;
constexpr uint32_t kPartnerIndex = 0x08;
constexpr uint32_t kHolderIndex = 0x0C;
constexpr uint32_t kRelatedIndex = 0x10;
constexpr uint32_t kInput = 0x14;   // s32
constexpr uint32_t kStickX = 0x18;  // s32
constexpr uint32_t kStickY = 0x1C;  // s32
constexpr uint32_t kHeld = 0x20;    // u16
constexpr uint32_t kPressed = 0x22; // u16
constexpr uint32_t kRow0A = 0x24;   // u16 copies of the input row's +0x0A, +0x0C, +0x0E
constexpr uint32_t kRow0C = 0x26;
constexpr uint32_t kRow0E = 0x28;
constexpr uint32_t kDistance = 0x30; // f32 to the opponent
constexpr uint32_t kHeading = 0x38;  // s32 to the opponent
constexpr uint32_t kRecord = 0x3C;   // u32 record addresses
constexpr uint32_t kOpponent = 0x40;
constexpr uint32_t kPartner = 0x44;
constexpr uint32_t kHolder = 0x48;
constexpr uint32_t kRelated = 0x4C;
constexpr uint32_t kSize = 0x50;
} // namespace Block

// ---- wrestler input rows ----------------------------------------------------------
// One 56-byte row per wrestler: ten u16 of held buttons (entry 0 the newest),
// ten u16 of pressed buttons, then the current input at +0x28.
constexpr uint32_t kInputRows = 0x8016C058;
constexpr uint32_t kInputRowSize = 56;
namespace Row {
constexpr uint32_t kHeldHistory = 0x00;
constexpr uint32_t kPressedHistory = 0x14;
constexpr uint32_t kCurrent = 0x28;
constexpr uint32_t kHeld = 0x28;     // u16
constexpr uint32_t kPressed = 0x2A;  // u16
constexpr uint32_t kStickX = 0x2C;   // s16
constexpr uint32_t kStickY = 0x2E;   // s16
constexpr uint32_t kInput = 0x30;    // s8
constexpr uint32_t kHeldOrPrevious = 0x32;
constexpr uint32_t kPressedOrPrevious = 0x34;
constexpr uint32_t kPreviousHeld = 0x36;
} // namespace Row

// ---- shared match globals -----------------------------------------------------------
constexpr uint32_t kOptionWord = 0x800980A0;  // u32
constexpr uint32_t kRuleWord = 0x800A44D8;    // u32
constexpr uint32_t kSetupByte = 0x800B5D14;   // u8
constexpr uint32_t kOptionByte = 0x800B62CA;  // s8 index of the partner-mode limits
constexpr uint32_t kStateByte = 0x80175791;   // u8
constexpr uint32_t kEntryBits = 0x80175848;   // u16 entry request bits
constexpr uint32_t kFlagWord = 0x80174EF4;    // u32
constexpr uint32_t kParamRows = 0x8009C3B0;   // 60-byte parameter row per wrestler

// ---- motions, poses and the state step ---------------------------------------------
constexpr uint32_t kMotionMirror = 0x8015DD00;  // s16 per wrestler: the motion after a start
constexpr uint32_t kMotionModes = 0x8015DD38;   // s32 per wrestler: mode word of the last start
constexpr uint32_t kMotionBase = 0x8016D0B0;    // s16 by source index
constexpr uint32_t kLookAt = 0x8015DD08;        // 12 bytes per wrestler: pitch, yaw, a word
constexpr uint32_t kJointData = 0x8009D674;     // 2480 bytes per object, 124 per joint
constexpr uint32_t kJointDataSize = 2480;
constexpr uint32_t kJointSize = 124;
constexpr uint32_t kMotionSounds = 0x8009B184;  // s16: 0 while frames are posed for measuring
constexpr uint32_t kHandlers = 0x80152130;      // handler address per state
constexpr uint32_t kWrestlerMasks = 0x801543BC; // u32 per wrestler, ORed into the flag word
constexpr uint32_t kCameraRequest = 0x8016C012; // u16
constexpr uint32_t kTimerWords = 0x8015DC10;    // s32 per slot

// ---- move tables (kept between matches, 548 entries per slot) -----------------------------
constexpr int kMoveEntries = 548;
constexpr uint32_t kMoveTables = 0x800A4AC0;    // 32-byte entries, 17536 bytes per slot
constexpr uint32_t kMoveTableSize = 17536;
constexpr uint32_t kCommonMoves = 0x800A24C0;   // 32-byte entries
constexpr uint32_t kSourceIndexes = 0x800906B0; // s16, 1096 bytes per slot
constexpr uint32_t kRecordIndexes = 0x8009C4A0; // s16, 1096 bytes per slot
constexpr uint32_t kIndexTableSize = 1096;
constexpr uint32_t kCompanions = 0x800A1BA0;    // u8, 548 bytes per slot
constexpr uint32_t kFollowUps = 0x800917D0;     // rows of 720 bytes, four 2-bit values a byte
constexpr uint32_t kTallies = 0x8009C1A8;       // three tables of four u16, 8 bytes apart

// ---- effect slots and the replay --------------------------------------------------------------
constexpr uint32_t kEffectSlots = 0x8016BF10;   // four 64-byte slots
constexpr uint32_t kEffectSlotSize = 64;
constexpr uint32_t kEffectTable = 0x800A4910;   // the main segment's 92-byte entries
constexpr uint32_t kEffectEntrySize = 92;
constexpr uint32_t kReplay = 0x8016BE50;        // replay state words (Replay::)
constexpr uint32_t kWrestlerRings = 0x8015DD50; // 600 entries of 12 bytes, 7200 bytes per wrestler
constexpr uint32_t kRingSize = 7200;
constexpr uint32_t kEffectRing = 0x80164DD0;    // 600 blocks of 48 bytes
constexpr int kReplayEntries = 600;
constexpr int32_t kEndlessPasses = 9999;
namespace Replay {
constexpr uint32_t kSubject = 0x8016BE50;
constexpr uint32_t kSecond = 0x8016BE54;
constexpr uint32_t kRecording = 0x8016BE58;
constexpr uint32_t kPasses = 0x8016BE5C;
constexpr uint32_t kStartOffset = 0x8016BE60;
constexpr uint32_t kStart = 0x8016BE64;
constexpr uint32_t kPlayback = 0x8016BE68;
constexpr uint32_t kEnd = 0x8016BE6C;
constexpr uint32_t kCamera = 0x8016BE70;
constexpr uint32_t kStepsPerEntry = 0x8016BE74;
constexpr uint32_t kStepCounter = 0x8016BE78;
constexpr uint32_t kAutoReplays = 0x800A4054;   // u8, non-zero: automatic replays on
constexpr uint32_t kCameraValues = 0x801543CC;  // s16 per wrestler
constexpr uint32_t kPlaybackMasks = 0x801543D4; // u32 per wrestler
} // namespace Replay

// ---- the match random pool --------------------------------------------------------------
constexpr uint32_t kMainSeed = 0x80048670;    // the main segment's generator word
constexpr uint32_t kPoolState = 0x8015DCB0;   // u32
constexpr uint32_t kPoolIncrement = 0x8015DCB4;
constexpr uint32_t kPool = 0x8015DCB8;        // 32 s16 slots
constexpr int kPoolSlots = 32;

// ---- overlay data (cartridge constants and tables; tests seed them) ------------------------
namespace Data {
// Angle factors: radians to angle units after an arc tangent, angle units to
// radians before a sine or cosine.
constexpr uint32_t kAngleToFloat = 0x80157930;    // func_8013F524
constexpr uint32_t kFloatToInt = 0x80157938;      // func_8013F544
constexpr uint32_t kAtanAngle = 0x80157940;       // func_8013F6E0
constexpr uint32_t kPolarAngle = 0x80157948;      // func_8013F73C
constexpr uint32_t kPolarTrig = 0x80157950;       // func_8013F7B8
constexpr uint32_t kOffsetXZ = 0x80157958;        // func_8013F880
constexpr uint32_t kHeadingXZ = 0x80157960;       // func_8013F930
constexpr uint32_t kOffsetXY = 0x80157968;        // func_8013F9B4
constexpr uint32_t kOffsetYZ = 0x80157970;        // func_8013FA64
constexpr uint32_t kLimitXZ = 0x80157978;         // func_8013FB14
constexpr uint32_t kLimitXY = 0x80157980;         // func_8013FBE8
constexpr uint32_t kFacingCode = 0x80157988;      // func_8013FCBC
constexpr uint32_t kRotate = 0x80157990;          // func_8013FE30
constexpr uint32_t kRimTrig = 0x80157998;         // func_8013FEF0
constexpr uint32_t kRimOne = 0x801579A0;          // func_8013FEF0's K
constexpr uint32_t kEllipseHeading = 0x801579A8;  // func_801400F8
constexpr uint32_t kEllipseLength = 0x801579B0;   // half-length per summed length
constexpr uint32_t kEllipseMinimum = 0x801579B8;  // below it the half-length is 29.7
constexpr uint32_t kEllipseBase = 0x801579C0;     // base point share
constexpr uint32_t kEllipseTrig = 0x801579C8;

// Area confinement.
constexpr uint32_t kAreaTable = 0x80154200;       // 16 rows: z max, x max, z min, x min
constexpr uint32_t kAreaSideMasks = 0x801541E4;   // word per row 3-6 at + 4 row
constexpr uint32_t kAreaRules = 0x80153E30;       // 20-byte rows ended by key -1
constexpr uint32_t kBoxLow = 0x80157910;          // doubles
constexpr uint32_t kBoxHigh = 0x80157918;
constexpr uint32_t kExtentFactor = 0x80157920;
constexpr uint32_t kArea13Threshold = 0x80157928;

// Contact separation.
constexpr uint32_t kExtraReach = 0x80157900;      // double
constexpr uint32_t kNoOverlap = 0x80157908;       // double
constexpr uint32_t kContactDivisors = 0x80153CA0; // f32 per row
constexpr uint32_t kContactStates = 0x80153CC8;   // u16 per state
constexpr uint32_t kFixedPoints = 0x80153BF0;     // four x/z f32 pairs

// Partner gates.
constexpr uint32_t kSideSectors = 0x80154500;     // s8 pairs: indexes 0-1, then 2-3
constexpr uint32_t kPartnerLimits = 0x80154504;   // s16 by the option byte
constexpr uint32_t kSideZLimit = 0x80157ED0;      // double

// Record accessors.
constexpr uint32_t kEntryOnEmpty = 0x80153900;    // u16 per index 0-1
constexpr uint32_t kEntryAfterEmpty = 0x80153904; // u16 per index 0-1
constexpr uint32_t kEntryBringIn = 0x80153910;    // u16 per index parity

// Heading tests.
constexpr uint32_t kStepTableA = 0x80152420;      // six f32, motions 7105/7107
constexpr uint32_t kStepTableB = 0x80152438;      // six f32, motions 7106/7108
constexpr uint32_t kFacingTable = 0x80153C10;     // s32 per diagonal
} // namespace Data

// The 176-byte contact block: four 44-byte entries, the own shape at +0x90.
namespace Contact {
constexpr uint32_t kEntrySize = 44;
constexpr uint32_t kIndex = 0x00;   // s32, -1 empty
constexpr uint32_t kHeading = 0x04; // s32
constexpr uint32_t kDistance = 0x08;// f32
constexpr uint32_t kShape = 0x0C;   // 32-byte shape; centre at +0x1C
constexpr uint32_t kOwnShape = 0x90;
constexpr uint32_t kOwnCentre = 0xA0;
constexpr uint32_t kSize = 176;
} // namespace Contact

// The body ellipse (28 bytes, followed by one word in a shape).
namespace Ellipse {
constexpr uint32_t kHalfWidth = 0x00;
constexpr uint32_t kUnused = 0x04;
constexpr uint32_t kHalfLength = 0x08;
constexpr uint32_t kHeading = 0x0C;
constexpr uint32_t kCentre = 0x10; // x, y, z
constexpr uint32_t kSize = 32;
} // namespace Ellipse

} // namespace game_code::match

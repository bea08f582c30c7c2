// Words of the first front-end scene (ovl_b) that its routines, the
// front-end overlay and their tests share: the scene's display-list buffer,
// the screen sequencer's globals and data, the figure slots and the panel
// nodes, and the room check that keeps every frame inside its half.
//
// The scene's display lists live in one 64 KiB game-heap block used as two
// 32 KiB halves; each frame step writes the other half. The console code
// never tests the end of a half; counts from cartridge data could go past
// it, so every append of the scene's layers asks list_room() first.
#pragma once

#include <cstdint>

namespace game_code::first_scene {

// ---- the frame's display list ----------------------------------------------------
constexpr uint32_t kListBuffer = 0x8012C0D0; // word: the 64 KiB block, 0 when not allocated
constexpr uint32_t kListCursor = 0x8012C0D4; // word: the display-list cell of the layers
constexpr uint32_t kHalfIndex = 0x8012C0D8;  // word: 0 or 1
constexpr uint32_t kHalfBytes = 0x8000;
constexpr uint32_t kBufferBytes = 0x10000;
// Bytes at the end of a half that only the closing commands of the node
// lists (G_DL, G_ENDDL) may use.
constexpr uint32_t kClosingReserve = 64;

// ---- flow words -------------------------------------------------------------
constexpr uint32_t kStateNumber = 0x800A33B4;  // word: front-end state number
constexpr uint32_t kStateFrames = 0x8009B0C8;  // word
constexpr uint32_t kFrameCounter = 0x800A4162; // halfword
constexpr uint32_t kFadeLevel = 0x80118A94;    // word, -255..255
constexpr uint32_t kFlashInset = 0x801041B0;   // word
constexpr uint32_t kFlashLevel = 0x801041B4;   // word
constexpr uint32_t kEntryFlags = 0x8003ED3C;   // word
constexpr uint32_t kExitCode = 0x8003ED30;     // word
constexpr uint32_t kFirstStep = 0x8003ED41;    // byte
constexpr uint32_t kPowerOns = 0x8003ED42;     // byte
constexpr uint32_t kHeldButtons = 0x80119284;  // halfword
constexpr uint32_t kPressedButtons = 0x80119286; // halfword
constexpr uint32_t kControllers = 0x801041AC;  // word
constexpr uint32_t kResetType = 0x8000030C;    // word: 0 on a cold start
constexpr uint32_t kRootNode = 0x80118BC0;

// ---- scene nodes ------------------------------------------------------------
constexpr uint32_t kNode1 = 0x8012C188, kNode2 = 0x8012C268, kNode3 = 0x8012C348;
constexpr uint32_t kPanelNodes = 0x8012C518; // four panel nodes of 236 bytes
constexpr uint32_t kPanelNodeSize = 236;
namespace node {
constexpr uint32_t kParent = 0x00;
constexpr uint32_t kNext = 0x08;
constexpr uint32_t kWord0C = 0x0C;
constexpr uint32_t kList = 0x10;
constexpr uint32_t kSlot = 0x14;
constexpr uint32_t kKind = 0x18;   // byte; bit 7 hides the node
constexpr uint32_t kMatrix = 0x1C;
constexpr uint32_t kSlotDepth = 0x24; // float in the render slot
// Panel node fields after the scene node.
constexpr uint32_t kDescriptor = 0xDC;
constexpr uint32_t kX = 0xE0;
constexpr uint32_t kY = 0xE2;
constexpr uint32_t kScale = 0xE4;
constexpr uint32_t kAlpha = 0xE6;
constexpr uint32_t kMode = 0xE8;
constexpr uint32_t kFrame = 0xEA;
} // namespace node

// ---- the screen sequencer ------------------------------------------------------
constexpr uint32_t kScreenTable = 0x80125A58; // 28-byte rows
constexpr uint32_t kRowSize = 28;
constexpr uint32_t kPanelSets = 0x80125928;   // 32-byte panel sets
constexpr uint32_t kSettings = 0x80125A38;    // 8-byte setting entries
constexpr uint32_t kCaptionLists = 0x8012AA9C; // word by action code
// End of the section's cartridge data (its globals follow): terminator
// scans over that data stop here.
constexpr uint32_t kDataEnd = 0x8012C0D0;
// The data that follows the screen table (the tile resource entries).
constexpr uint32_t kScreenTableEnd = 0x80127858;

constexpr uint32_t kRequested = 0x8012C0E0;
constexpr uint32_t kEntered = 0x8012C0E4;
constexpr uint32_t kPreloaded = 0x8012C0E8;
constexpr uint32_t kSetting = 0x8012C0EC;
constexpr uint32_t kCleared0 = 0x8012C0F0, kCleared1 = 0x8012C0F4;
constexpr uint32_t kMusicState = 0x8012C0F8;
constexpr uint32_t kMusicVariant = 0x8012C0FC;
constexpr uint32_t kSoundMode = 0x8012C174;
constexpr uint32_t kOneShot = 0x8012C500;
constexpr uint32_t kPastTitle = 0x8012C504;
constexpr uint32_t kEndTime = 0x8012C510;
constexpr uint32_t kPanelFrame = 0x8012C8C8;
constexpr uint32_t kClock = 0x8012C8D0;
constexpr uint32_t kActionStart = 0x8012C8D8;
constexpr uint32_t kSequencerFade = 0x8012C8DC;
constexpr uint32_t kPanelSet = 0x8012C8E0;
constexpr uint32_t kStartTime = 0x8012C8E8;
constexpr uint32_t kPanelSetStepped = 0x8012C8F4;
constexpr uint32_t kSharedPalette = 0x8012C8FC;
constexpr uint32_t kScreenFrames = 0x8012C900;
constexpr uint32_t kFadeStep = 0x8012C910;
constexpr uint32_t kThresholdWord = 0x8012C918;
constexpr uint32_t kCurrentRow = 0x8012C924;
constexpr uint32_t kClockRate = 0x80119128;
constexpr uint32_t kBandOverlay = 0x80119268;
constexpr uint32_t kPageStyle = 0x80119178;
constexpr uint32_t kFigureMode = 0x80118AA0;
constexpr uint32_t kFigureDriverMode = 0x80118AAC;
constexpr uint32_t kOptionWord = 0x800980A0;

// Screen row fields.
namespace row {
constexpr uint32_t kAction = 0x00;
constexpr uint32_t kParam = 0x01;
constexpr uint32_t kFlags = 0x02;
constexpr uint32_t kDuration = 0x04;
constexpr uint32_t kView = 0x06;
constexpr uint32_t kPanelSet = 0x08;
constexpr uint32_t kSetting = 0x0A;
constexpr uint32_t kSlots = 0x0C;
} // namespace row

// ---- figures ------------------------------------------------------------------
constexpr uint32_t kFigureRecords = 0x80118EA4; // word: four 788-byte records
constexpr uint32_t kFigureRecordSize = 788;
constexpr uint32_t kFigureSlots = 0x8012C100;   // four 28-byte slots
constexpr uint32_t kFigureSlotSize = 28;
constexpr uint32_t kWaitForLoads = 0x80108FE4;  // word: load figures within the frame
constexpr uint32_t kRefreshLock = 0x80108FF8;
constexpr uint32_t kKeyframeSize = 20;

// Per-figure words of ovl_a (word at base + 4n) that the figure record
// handler reads and the front-end states write.
constexpr uint32_t kModelWords = 0x80119118;
constexpr uint32_t kDisplayWords = 0x801192A0;
constexpr uint32_t kPlacedModels = 0x801190A0;
constexpr uint32_t kMotionWords = 0x801181A8;
constexpr uint32_t kEntrancePhases = 0x80119270;
constexpr uint32_t kStartPlaces = 0x80119388;
constexpr uint32_t kPathWords = 0x801190C8;
constexpr uint32_t kPathSteps = 0x80118A70;
constexpr uint32_t kPartnerFlag = 0x80118F8C;
constexpr uint32_t kAwaitedPhase = 0x801193D8;
constexpr uint32_t kFarWork = 0x800559F0;     // word: the fan edition's far-code work area
constexpr uint32_t kPlaceTable = 0x8012B908;  // 8-byte start places: x, z, heading
constexpr uint32_t kPathTable = 0x8012B898;   // words: arrays of 8-byte path points
constexpr uint32_t kWalkRecords = 0x8009D69C; // 2480-byte records: +0x54 x, +0x5C z
constexpr uint32_t kWalkRecordSize = 2480;

// ---- front-end states and pages ------------------------------------------------
constexpr uint32_t kGameState = 0x800A4160;    // halfword: game-mode bits
constexpr uint32_t kMatchSetup = 0x800B5D14;   // byte
constexpr uint32_t kPhase = 0x8009D5D0;        // word: state phase bits
constexpr uint32_t kNextState = 0x800A3FCC;    // word
constexpr uint32_t kAnnounceMode = 0x800A4020; // word
constexpr uint32_t kAnnounceQueue = 0x800A3F90; // bytes ended by 0xFF
constexpr uint32_t kCurrentSlot = 0x8012C458;
constexpr uint32_t kSoundRequest = 0x8012C440;
constexpr uint32_t kFlashSpeed = 0x8012C48C;
constexpr uint32_t kScreenMode = 0x801181C0;
constexpr uint32_t kStateClock = 0x8012C448;
constexpr uint32_t kPageLength = 0x801190D8;
constexpr uint32_t kViewStep = 0x8012C460;     // also the record text toggle
constexpr uint32_t kUsedViews = 0x8012C44C;
constexpr uint32_t kAimCounter = 0x80118EB0;
constexpr uint32_t kAimPoint = 0x8012C478;     // three floats
constexpr uint32_t kKindDView = 0x8012C45C;
constexpr uint32_t kRecordText = 0x8012C490;   // 66 bytes: text 1, text 2 at +0x21
constexpr uint32_t kParticipants = 0x800A0730; // + 4k
constexpr uint32_t kCompanions = 0x800A35B8;   // + 4k
constexpr uint32_t kCostumes = 0x8012C468;     // + 4k, 0x100 steps
constexpr uint32_t kCostumeChoice = 0x800A4AB0;
constexpr uint32_t kSlotOrder = 0x8012B184;    // bytes
constexpr uint32_t kSetupTable = 0x8012B198;   // three bytes per match setup value
constexpr uint32_t kVoiceTable = 0x8012B238;   // bytes, 0xB3 = none
constexpr uint32_t kAnnouncer = 0x800A4053;    // byte: 1 = voice calls on
constexpr uint32_t kMusicWord = 0x8012C444;
constexpr uint32_t kLastMusic = 0x8012B354;
constexpr uint32_t kEndHalfword = 0x8003ED36;

// True when `bytes` more bytes of commands fit at `at` before the closing
// reserve of the current half. A position outside the scene's buffer is
// not limited. Once something did not fit, the rest of the frame's appends
// are refused too (until begin_frame), and the first full frame of the run
// is reported once on standard error.
bool list_room(const uint8_t* rdram, uint32_t at, uint32_t bytes);

// A new frame's half: forgets a full frame.
void begin_frame();

// Forgets a full frame and the report (tests).
void reset_list_room();

} // namespace game_code::first_scene

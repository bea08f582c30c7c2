// Words of the pre-match scene logic (ovl_c) that several of its routines,
// the front-end overlay, the scene's drawing, the tail and the match overlay
// share. The logic keeps no state of its own between routines: everything
// below is console memory at a fixed address, named here by its address.
// The frame's display-list and vertex words and the scene object fields the
// drawing reads are in game_code/prematch.hpp.
#pragma once

#include <cstdint>

namespace game_code::prematch::state {

// ---- front-end flow words ---------------------------------------------------------
constexpr uint32_t kFadeCounter = 0x8003ED30;  // s32: 0 running; 1..1054 fade out; 2110 end; <0 end codes
constexpr uint32_t kPanelId = 0x8003ED34;      // s16: current panel 0..33
constexpr uint32_t kReturnPanel = 0x8003ED36;  // u16
constexpr uint32_t kReturnObject = 0x8003ED38; // u16
constexpr uint32_t kFlowCode = 0x8003ED3C;     // word: read by the game-flow thread when the scene ends
constexpr uint32_t kAlternation = 0x8003ED40;  // byte
constexpr uint32_t kFieldSize = 0x8003ED44;    // word: entrants of the coming event

constexpr uint32_t kFlowRequest = 0x800A33B4;  // word: nonzero hands frames to the flow routine
constexpr uint32_t kRequestFrames = 0x8009B0C8;
constexpr uint32_t kRequestArg1 = 0x800A4020;
constexpr uint32_t kRequestArg2 = 0x8009D5D0;
constexpr uint32_t kRequestArg3 = 0x800A3FCC; // s32

// ---- the game-state halfword and its block -----------------------------------------
constexpr uint32_t kGameState = 0x800A4160;      // u16: bits 0-3 mode, 4-7 category, ...
constexpr uint32_t kLogicFrames = 0x800A4162;    // s16
constexpr uint32_t kPicksNeeded = 0x800A4164;    // s16
constexpr uint32_t kRosterCursor = 0x800A4166;   // s16
constexpr uint32_t kCurrentGroup = 0x800A4168;   // s16: 0..16
constexpr uint32_t kNextVariant = 0x800A416A;    // s16: 0..3, -1 none free
constexpr uint32_t kEntrantCount = 0x800A4170;   // s16
constexpr uint32_t kSecondCount = 0x800A4172;    // s16
constexpr uint32_t kPairFirst = 0x800A4174;      // s16
constexpr uint32_t kPairSecond = 0x800A4176;     // s16
constexpr uint32_t kScroll0 = 0x800A4178;        // s16 positions ...
constexpr uint32_t kScroll1 = 0x800A417A;
constexpr uint32_t kScrollSpeed0 = 0x800A417C;   // ... and their speeds
constexpr uint32_t kScrollSpeed1 = 0x800A417E;
constexpr uint32_t kGroupRecord = 0x800A4180;    // word: 0x800A4510 + 56 * current group (not a record-table entry)
constexpr uint32_t kGroupTable = 0x800A4510;     // 17 groups of 56 bytes
constexpr uint32_t kGroupSize = 56;

// ---- participant slots and roster -------------------------------------------------------
constexpr uint32_t kParticipants = 0x800A0730;   // + 4j: entry id, -1 empty
constexpr uint32_t kCompanions = 0x800A35B8;     // + 4j: variant
constexpr uint32_t kControllers = 0x800A24B0;    // + 4j
constexpr uint32_t kSlotSettings = 0x800980A8;   // + 8j
constexpr uint32_t kSlotLevels = 0x8009B0C0;     // + 2j
constexpr uint32_t kRosterIds = 0x800B5CC0;      // + 2i, i < 40
constexpr uint32_t kRosterVariants = 0x800A3FA0; // + i
constexpr uint32_t kRosterRecords = 0x800980D0;  // + 305i
constexpr uint32_t kRosterLevels = 0x800A44A8;   // + i
constexpr uint32_t kMatchSetup = 0x800B5D14;     // byte

// ---- scene-wide words of the panel logic ------------------------------------------------
constexpr uint32_t kSoundCue = 0x80179118;       // s32, -1 none
constexpr uint32_t kPanelChange = 0x80178FB0;    // u16
constexpr uint32_t kExitSelector = 0x801763F0;   // s32: also the panel-0 timer
constexpr uint32_t kMatchResult = 0x80176638;    // s32
constexpr uint32_t kResultWord = 0x8009D5DC;
constexpr uint32_t kRulesWord = 0x800980A0;
constexpr uint32_t kSelection = 0x800A4AB0;      // s32, -1 none
constexpr uint32_t kGroupEditMode = 0x80179060;  // s32; bit 0x80 any variant
constexpr uint32_t kButtonRow = 0x80179064;      // u16
constexpr uint32_t kRecordCount = 0x800B62E8;    // s32
constexpr uint32_t kPickStage = 0x8017911C;
constexpr uint32_t kInputPort = 0x801181C0;
constexpr uint32_t kFadeLevel = 0x80118A94;      // s32: 0 clear .. 255 faded
constexpr uint32_t kPublication = 0x80118AA0;    // s32
constexpr uint32_t kQueueCount = 0x80176628;     // s16
constexpr uint32_t kQueue = 0x801764E8;          // 64 halfwords
constexpr uint32_t kQueueSaved = 0x80176474;

// ---- front-end input words ----------------------------------------------------------------
constexpr uint32_t kInputBits = 0x80119284;
constexpr uint32_t kFrameInput = 0x80119286;
constexpr uint32_t kPressed = 0x80119288;
constexpr uint32_t kControllerButtons = 0x8011928A; // + 2c, c = 1..4
constexpr uint32_t kConnected = 0x801041AC;

// ---- the scene (buffers, graph, panels) ------------------------------------------------------
constexpr uint32_t kObjectPool = 0x80175EE0;  // word: 384 scene objects
constexpr uint32_t kNodePool = 0x80175EE4;    // word: 96 pool nodes
constexpr uint32_t kObjectsUsed = 0x80175EF8; // u16
constexpr uint32_t kObjectScale = 0x80175EFC; // float
constexpr uint32_t kCurrentPanel = 0x801764A0;
constexpr uint32_t kPulsePhase = 0x801764C8;  // s8
constexpr uint32_t kPulse = 0x80176480;       // u8
constexpr uint32_t kListBytes = 0x12000, kPoolBytes = 0xA000, kObjectBytes = 0xCC00, kNodeBytes = 0x6F00;
constexpr uint32_t kMaxObjects = 384;
constexpr uint32_t kPoolNodes = 96;
constexpr uint32_t kNodeSize = 296;
constexpr uint32_t kNodeQuad = 0xE0;   // four 16-byte vertices
constexpr uint32_t kNodeOwner = 0x120; // the object using the node, 0 free

constexpr uint32_t kRootNode = 0x80118BC0;
constexpr uint32_t kFirstFixedNode = 0x80118CE0;
constexpr uint32_t kHiddenList = 0x80105818; // node list word of a hidden node
constexpr uint32_t kNodeVertexWord = 0x801057A8;

constexpr uint32_t kPanels = 0x80176640; // 34 records of 312 bytes
constexpr uint32_t kPanelCount = 34;
constexpr uint32_t kPanelSize = 312;
constexpr uint32_t kDescriptors = 0x8016DFC0; // 8 bytes per panel
constexpr uint32_t kStyles = 0x8016C1A8;      // 12 bytes per style
constexpr uint32_t kTemplateSize = 22;
constexpr uint32_t kPanel18First = 0x80177C44; // word: panel 18's first object

constexpr uint32_t panel(uint32_t i) { return kPanels + kPanelSize * i; }

namespace panel_field {
constexpr uint32_t kDescriptor = 0x00;
constexpr uint32_t kHighlight = 0x04; // s16
constexpr uint32_t kCurrent = 0x06;   // s16
constexpr uint32_t kMoving = 0x0A;    // s16 (panels 19, 20)
constexpr uint32_t kLogic = 0x0C;
constexpr uint32_t kSlide = 0x0E;     // s16: 0 in place, 136 out
constexpr uint32_t kSlideTarget = 0x10;
constexpr uint32_t kSlideStep = 0x12;
constexpr uint32_t kObjects = 0x14;   // word: first object
constexpr uint32_t kNode = 0x58;      // the panel's own node
constexpr uint32_t kFirstChild = 0x5C;
constexpr uint32_t kNextSibling = 0x60;
constexpr uint32_t kMatrix = 0x74;
constexpr uint32_t kAttached = 0x134;
} // namespace panel_field

// Scene object fields the logic uses beyond those of game_code/prematch.hpp.
namespace object_field {
constexpr uint32_t kX = 0x40, kY = 0x44; // floats
constexpr uint32_t kBounce = 0x48;       // s16
constexpr uint32_t kFlags = 0x4A;        // u16
constexpr uint32_t kRequested = 0x4C, kStep = 0x4D, kArrival = 0x4E, kBounceSpeed = 0x4F; // s8
constexpr uint32_t kStepOffset = 0x50, kStepVelocity = 0x52; // s16
constexpr uint32_t kDepthOffset = 0x54;  // s16
constexpr uint32_t kAlpha = 0x56, kShade = 0x57, kUnused58 = 0x58, kFadeTimer = 0x59;
constexpr uint32_t kTemplateWord = 0x5A, kSize = 0x5C, kDepth = 0x5E, kKind = 0x60, kValue = 0x62;
constexpr uint32_t kTemplate = 0x64, kStyle = 0x68, kNode = 0x6C, kLinked = 0x70;
constexpr uint32_t kHomeX = 0x74, kHomeY = 0x76;
} // namespace object_field

// Node fields (the boot segment's scene node).
namespace node_field {
constexpr uint32_t kParent = 0x00, kFirstChild = 0x04, kNext = 0x08, kVertices = 0x0C, kList = 0x10;
constexpr uint32_t kSlot = 0x14, kType = 0x18, kMatrix = 0x1C;
constexpr uint32_t kSlotDepth = 0x24; // float in the render slot
} // namespace node_field

} // namespace game_code::prematch::state

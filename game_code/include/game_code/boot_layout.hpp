// Guest-memory layout of the boot sequence, the frame scheduler, the frame
// thread, ROM reading with the numbered ROM files, and the controller service
// (shared by those routines and their tests). Console addresses.
#pragma once

#include <cstdint>

namespace game_code::boot {

// ---- boot -------------------------------------------------------------------

// The boot segment's uninitialised data, zeroed by the entry point.
constexpr uint32_t kBssStart = 0x8004B2A0;
constexpr uint32_t kBssEnd = 0x800B62F0;
constexpr uint32_t kGameMainStack = 0x8009C190;
constexpr uint32_t kGameMain = 0x80000460;
// Written by the runtime before the entry point: 0 PAL, 1 NTSC, 2 MPAL.
constexpr uint32_t kTvType = 0x80000300;

constexpr uint32_t kBootThread = 0x8004B2A0;
constexpr uint32_t kBootStack = 0x8004BC50;
constexpr uint32_t kPiMessages = 0x8004BC50;
constexpr uint32_t kPiQueue = 0x8004BD50;
constexpr uint32_t kCartHandle = 0x8004BD68; // the cartridge handle every ROM read uses
constexpr uint32_t kBootRoutineFlag = 0x8003C8B4; // 1 until the boot routine's first call
constexpr uint32_t kSegmentOneBlock = 0x800B62EC; // 160-byte block, segment 1 of every frame chunk
constexpr uint32_t kSegmentOneRom = 0x4BEA0;
constexpr uint32_t kSegmentOneSize = 160;
constexpr uint32_t kViModeCopy = 0x800559A0;
constexpr uint32_t kViModeNtsc = 0x80049870;
constexpr uint32_t kViModeMpal = 0x800498C0;
constexpr uint32_t kViModePal = 0x80049910;
constexpr uint32_t kViModeSize = 80;

// The fan edition's far-code block: allocated fourth on the fresh heap, so it
// lands at 0x80364B30; the work-area pointer is the block + 0x3FC0.
constexpr uint32_t kWorkAreaPointer = 0x800559F0;
constexpr uint32_t kFarBlockSize = 0x25380;
constexpr uint32_t kWorkAreaOffset = 0x3FC0;
// The instruction pair of the ROM file table load whose immediates give the
// offset table's ROM address; the far block lies a fixed distance after it.
constexpr uint32_t kTableAddressHigh = 0x80003CDA;
constexpr uint32_t kTableAddressLow = 0x80003CDE;
constexpr uint32_t kFarBlockDistance = 0x1C65DF0;

// Counts of the scene pool, the slot table and the draw list.
constexpr uint32_t kSlotsHandedOut = 0x80056360;
constexpr uint32_t kSlotTableCount = 0x80056362;
constexpr uint32_t kDrawListCount = 0x80056364;

// The boot routine's 48-byte frame, which the far code keeps and its
// continuation releases: s0-s3 and ra.
constexpr uint32_t kBootFrameSize = 48;
constexpr uint32_t kBootFrameS0 = 0x1C;
constexpr uint32_t kBootFrameRa = 0x2C;

// ---- game flow thread -------------------------------------------------------------

constexpr uint32_t kFlowThread = 0x80089C80;
constexpr uint32_t kFlowThreadStack = 0x8008DE30;
constexpr uint32_t kFlowThreadEntry = 0x800230A8;
constexpr int32_t kFlowThreadId = 6;
constexpr int32_t kFlowThreadPriority = 8;
// Overlay segment descriptors (nine words: rom start and end, ram start,
// text, data and bss ranges): front-end framework, first front-end scene,
// pre-match scene, match.
constexpr uint32_t kDescriptors[4] = {0x80047CC0, 0x80047CE4, 0x80047D08, 0x80047D2C};
constexpr uint32_t kDescriptorWords = 9;
// The flow keeps each descriptor's address + 16 in s3, s2, s1, s0.
constexpr uint32_t kDescriptorBias = 16;
constexpr uint32_t kFlowFlags = 0x8003ED3C; // bit 0: framework only; bit 1: back to the front end
constexpr uint32_t kFlowAfterMatch = 0x80089020;    // hook address table words the flow jumps through
constexpr uint32_t kFlowAfterFrontEnd = 0x80089024;
// The flow's 64-byte frame, kept for the life of the thread.
constexpr uint32_t kFlowFrameSize = 64;
constexpr uint32_t kFlowFrameS0 = 0x28; // s0-s3, then ra at 0x38
constexpr uint32_t kFlowFrameRa = 0x38;

// ---- frame scheduler ----------------------------------------------------------

constexpr uint32_t kScheduler = 0x8004BE00;
constexpr uint32_t kSchedulerStack = 0x8004E090;
// Scheduler record fields.
constexpr uint32_t kRetraceRecord = 0x00;   // u16 type 1
constexpr uint32_t kPreNmiRecord = 0x20;    // u16 type 4
constexpr uint32_t kInterruptQueue = 0x40;  // 8 messages from +0x58
constexpr uint32_t kInterruptMessages = 0x58;
constexpr uint32_t kEventThread = 0xB0;
constexpr uint32_t kClientList = 0x260;
constexpr uint32_t kRetraceCounter = 0x27C;

constexpr uint32_t kSchedulerAddress = 0x80052550;
constexpr uint32_t kRunningGraphics = 0x80052540;
constexpr uint32_t kRunningAudio = 0x80052544;
constexpr uint32_t kWaitingGraphics = 0x80052548;
constexpr uint32_t kResetState = 0x80052554; // u16: 1 pre-NMI seen, bit 0x2 reset done
constexpr uint32_t kResetDelay = 0x80052556; // u16
constexpr uint32_t kFirstSwap = 0x8003C8A0;  // non-zero until the first swap unblanks
constexpr uint32_t kViModeTable = 0x800486F0; // 80-byte VI mode records by mode number

constexpr uint32_t kGraphicsQueue = 0x800520C8;
constexpr uint32_t kAudioQueue = 0x80052090;
constexpr uint32_t kSpQueue = 0x80052100;
constexpr uint32_t kDpQueue = 0x80052138;
constexpr uint32_t kGraphicsClientQueue = 0x800521A8;
constexpr uint32_t kWakeUpQueue = 0x80052170;
constexpr uint32_t kAudioTaskThread = 0x800521E0;
constexpr uint32_t kAudioTaskStack = 0x80050090;
constexpr uint32_t kGraphicsTaskThread = 0x80052390;
constexpr uint32_t kGraphicsTaskStack = 0x80052090;

// Interrupt and event messages.
constexpr uint32_t kRetraceMessage = 666;
constexpr uint32_t kSpMessage = 667;
constexpr uint32_t kDpMessage = 668;
constexpr uint32_t kPreNmiMessage = 669;

// Scheduler task record: the console task at +0x10.
constexpr uint32_t kTaskFlags = 0x08;
constexpr uint32_t kTaskFramebuffer = 0x0C;
constexpr uint32_t kTaskConsoleTask = 0x10;
constexpr uint32_t kTaskReplyQueue = 0x50;
constexpr uint32_t kTaskReplyMessage = 0x54;
constexpr uint32_t kTaskSwap = 0x40;

// Client message types (first halfword of the record a client receives).
constexpr uint16_t kClientRetrace = 1;
constexpr uint16_t kClientChunkDone = 2;
constexpr uint16_t kClientPreNmi = 4;

// ---- frame thread --------------------------------------------------------------

constexpr uint32_t kFramebuffer0 = 0x8038F800;
constexpr uint32_t kFramebuffer1 = 0x803C7C00;
constexpr uint32_t kFramebufferWords = 57600;

constexpr uint32_t kFrameThread = 0x80053570;
constexpr uint32_t kFrameThreadStack = 0x80055720;
constexpr uint32_t kFrameClient = 0x80055720;     // client record
constexpr uint32_t kFrameClientQueue = 0x80055728; // 16 messages from 0x80055740
constexpr uint32_t kFrameClientMessages = 0x80055740;
constexpr uint32_t kRequestQueue = 0x80055780;
constexpr uint32_t kRequestMessages = 0x80055798;
constexpr uint32_t kReplyQueue = 0x800557A0;
constexpr uint32_t kReplyMessages = 0x800557B8;
constexpr uint32_t kPendingRequest = 0x800557BC;
constexpr uint32_t kResetPending = 0x8003C8B2; // u16, read by the controller service
constexpr uint32_t kRecordIndex = 0x8003C8B0;  // u16: frame record of the next frame chunk
constexpr uint32_t kFrameRecords = 0x80052560; // two words
constexpr uint32_t kGradientColours = 0x800557C0; // 60 + 60 words

// View record.
constexpr uint32_t kViewFramebuffer = 0x0;
constexpr uint32_t kViewPerspective = 0x4; // u16
constexpr uint32_t kViewGradient = 0x6;    // byte
constexpr uint32_t kViewFirstBand = 0x7;   // byte

// Frame record: the display-list area, then the scheduler task.
constexpr uint32_t kFrameRecordSize = 11320;
constexpr uint32_t kDisplayListArea = 11200;
constexpr uint32_t kRecordTask = 0x2BC0;
constexpr uint32_t kRecordReplyQueue = 0x2C10;
constexpr uint32_t kRecordReplyMessage = 0x2C14;
constexpr uint32_t kRecordMessageType = 0x2C18;
constexpr uint32_t kChunkInner = 3;
constexpr uint32_t kChunkLast = 0x63;

// Microcode and buffers named by every frame chunk's task.
constexpr uint32_t kBootMicrocode = 0x80039620;
constexpr uint32_t kMicrocodeText[2] = {0x8003A350, 0x8003B6F0};
constexpr uint32_t kMicrocodeData[2] = {0x80049DE0, 0x8004A200};
constexpr uint32_t kMatrixStack = 0x80052570;
constexpr uint32_t kYieldBuffer = 0x80052970;

// Scene slots and the draw list (kept by the scene code).
constexpr uint32_t kDrawList = 0x800565C0;
constexpr uint32_t kPrimitiveColours = 0x80056F38;
constexpr uint32_t kEnvironmentColours = 0x80056F58;
constexpr uint32_t kSlotKind = 0x00;
constexpr uint32_t kSlotNode = 0x04;
constexpr uint32_t kSlotNext = 0x08;
constexpr uint32_t kSlotVertexCount = 0x2C; // s16, low byte used
constexpr uint32_t kSlotFirstVertex = 0x2E;
constexpr uint32_t kSlotVertices = 0x30;
constexpr uint32_t kSlotDisplayList = 0x34;
constexpr uint32_t kSlotMatrices = 0x38; // two 64-byte fixed-point matrices
constexpr uint32_t kNodeSkipColours = 0x19;
constexpr uint32_t kNodeColourSlot = 0x1A;
// The far code's slot material step: entered at the work-area pointer minus this.
constexpr uint32_t kSlotMaterialOffset = 0x35C0;

// ---- ROM reading -----------------------------------------------------------------

constexpr uint32_t kDmaRequest = 0x8004BD70;
constexpr uint32_t kDmaPiece = 256;
constexpr uint32_t kOverlayEntry = 0x800E6AF0;
constexpr uint32_t kSramHandle = 0x8004BD88;
constexpr uint32_t kSramBase = 0xA8000000;

// ---- ROM files ---------------------------------------------------------------------

constexpr uint32_t kFileArea = 0x152DF0;
constexpr uint32_t kOffsetTableRom = 0x133B914;
constexpr uint32_t kLastFile = 13090;
constexpr uint32_t kOffsetTableBytes = 4 * (kLastFile + 1);
constexpr uint32_t kSizeTableBytes = 4 * kLastFile;
constexpr uint32_t kOffsetTable = 0x80056FE0; // address of the heap copy
constexpr uint32_t kSizeTable = 0x80056FE4;
// The fan edition's redirect of a few file numbers to an area of its own.
constexpr uint32_t kRedirectMode = 0x800B5D14;
constexpr uint32_t kRedirectScreen = 0x80118AA0; // the redirect applies while this holds -3
constexpr uint32_t kRedirectArea = 0x80003F48;   // offset from the offset table's ROM address
constexpr uint32_t kRedirectStarts = 0x80003F4C; // 12 halfwords, 4-byte units

// ---- controller service ---------------------------------------------------------------

constexpr uint32_t kServiceQueue = 0x80057008;
constexpr uint32_t kServiceMessage = 0x80057020;
constexpr uint32_t kStatusRecords = 0x80057028;
constexpr uint32_t kRumblePaks = 0x80057038; // 104-byte pak records per port
constexpr uint32_t kPadRecords = 0x80056FF0;
constexpr uint32_t kPortRecords = 0x8009B150; // 12 bytes per port
constexpr uint32_t kPresentPorts = 0x800571D8;
constexpr uint32_t kRequestedPorts = 0x800571D9;
constexpr uint32_t kPaused = 0x800571DA;
constexpr uint32_t kMotorsReady = 0x800571DB;
constexpr uint32_t kRumbleRequests = 0x800571DC;
constexpr uint32_t kReprobeFlags = 0x800571E0;
constexpr uint32_t kMotorCounters = 0x800571E4;
constexpr uint32_t kProbeCursor = 0x8003C8D0;

} // namespace game_code::boot

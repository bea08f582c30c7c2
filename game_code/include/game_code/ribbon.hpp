// The fan edition's ribbon effect (section hack_match): its work block, the
// claimed buffer, and the register contract its fragments share.
//
// Every branch target of the effect's routines is a function of its own at
// its address; fragments pass their working values in registers. Throughout:
// s7 = the work block O. In the frame step: s0 = participant or ribbon index,
// s1 = participant record or ribbon record, s2 = the ribbon's vertices,
// s3 = the frame list's write pointer, s4 = the buffer A, s5 = the vertex
// area, s6 = the frame list, t3 = elapsed frames, t4 = head phase, t5 = tail
// phase, t6 = the point's phase, t7 = settle factor, t8 = point or part
// index, t9 = arc height, a1/a2/a3 = the point's x/y/z, v0/v1 = the step's
// own values (see each fragment). In the launch: s0/s1/s2 = the
// participant's x/y/z, s3/s4 = the direction (14 fraction bits), s5 = the
// ribbon of this launch, s6 = the buffer A, s8 = the ribbon record, t0 =
// where a loop over objects or ribbons resumes, t3 = how far behind the
// participant the ribbon lands, t4 = its landing across the direction, t5 =
// the phase passing the participant, t6 = the arc's shape there and then
// the halvings left, t7 = the square's half-side, t8/t9 = the phase range.
#pragma once

#include <cstdint>

namespace game_code::ribbon {

// Work block O.
constexpr uint32_t kPartTemplate = 0x1084, kSetUpTemplate = 0x10A4, kColours = 0x10D4;
constexpr uint32_t kMarker = 0x1400, kSeed = 0x1404, kLastFrame = 0x1408, kToggle = 0x140C, kCount = 0x1410;
constexpr uint32_t kLaunched = 0x1414, kViewX = 0x1418, kViewZ = 0x141C, kBuffer = 0x1420;
constexpr uint32_t kTargetX = 0x1428, kTargetZ = 0x142C, kCombined = 0x1430, kLaunches = 0x1434;
constexpr uint32_t kPoints = 0x1440, kHidden = 0x1510, kTransform = 0x1580, kSetUpList = 0x1680;
constexpr uint32_t kEmptyList = 0x16C0, kRibbons = 0x1700, kRibbonSize = 64, kBlockEnd = 0x1700 + 40 * 64;
constexpr uint32_t kMarkerWord = 0x58554C54;

// Ribbon record.
namespace rec {
constexpr uint32_t kStart = 0x00, kEnd = 0x0C, kEndY = 0x10, kArc = 0x18, kFlight = 0x1C, kDelay = 0x20;
constexpr uint32_t kCounter = 0x24, kWidthX = 0x28, kWidthZ = 0x2C, kColourA = 0x30, kColourB = 0x34;
constexpr uint32_t kFar = 0x38, kNear = 0x3C;
} // namespace rec

// Claimed buffer A.
constexpr uint32_t kObjectSize = 184, kCombinedObject = 0x3980, kVertexArea = 0x3A38, kPartLists = 0x8F38;
constexpr uint32_t kFrameListA = 0xA0B8, kFrameListB = 0xB9C8, kBufferSize = 61056;
constexpr uint32_t kRibbonVertices = 544, kPartList = 56, kFrameListSize = 0x1910;

// Globals the effect reads.
constexpr uint32_t kFrameWord = 0x8009C198, kModeWord = 0x80118AA0, kParticipants = 0x80118EA4;
constexpr uint32_t kMatrix = 0x80056F78, kNodeTable = 0x80055A00, kNodeCount = 0x80056362;

// The frame step's 96-byte frame: s0-s7 at +0x34..+0x50, s8 at +0x54, ra at
// +0x58. Every fragment of the step from func_801BB3F8 on runs inside it and
// the returning ones (func_801BB9FC, func_801BBA2C) restore the registers
// and release it.
namespace frame {
constexpr uint32_t kSize = 0x60, kS0 = 0x34, kS8 = 0x54, kRa = 0x58;
constexpr int kSaved = 8;
} // namespace frame

// The launch's 72-byte frame: s0-s6 at +0x24..+0x3C, s8 at +0x40, ra at
// +0x44; func_801BC280 restores the registers and releases it.
namespace launch_frame {
constexpr uint32_t kSize = 0x48, kS0 = 0x24, kS8 = 0x40, kRa = 0x44;
constexpr int kSaved = 7;
} // namespace launch_frame

// Where the frame step continues after the view test.
constexpr uint32_t kAfterViewTest = 0x801BB9F4;

} // namespace game_code::ribbon

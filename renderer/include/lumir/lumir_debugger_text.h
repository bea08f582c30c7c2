// What the debugger's views print about a workload, as plain lines: the
// console's names for formats, sizes and modes, the VI registers decoded,
// a call's other-mode words, geometry mode and colours, and the blender
// summary. The views in the developer tools draw these lines as they are;
// building them here keeps every table testable without a UI.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumir/lumir_common.h"
#include "lumir/lumir_draw_call.h"
#include "lumir/lumir_interop.h"

namespace Lumir {

struct TransformGroup;
struct VI;

struct DebuggerLine {
    uint32_t indent = 0; // levels below the section the line belongs to
    std::string text;
    bool operator==(const DebuggerLine &) const = default;
};
using DebuggerLines = std::vector<DebuggerLine>;

// The console's names; values without one read "Unknown (n)".
std::string colorFormatName(uint32_t fmt);     // G_IM_FMT_*
std::string pixelSizeName(uint32_t siz);       // G_IM_SIZ_*
std::string clampModeName(uint32_t mode);      // G_TX_WRAP, G_TX_MIRROR, G_TX_CLAMP and both
const char *viTypeName(uint32_t type);         // status bits 0-1
const char *viAntiAliasingName(uint32_t mode); // status bits 8-9
// The blender's four inputs of cycle `cycle` (0 or 1) in the other mode's
// low word, in the order P, A, M, B.
struct BlenderInputs {
    uint32_t p = 0, a = 0, m = 0, b = 0;
};
BlenderInputs blenderInputs(uint32_t otherModeL, uint32_t cycle);
const char *blenderColorInputName(uint32_t input); // P and M
const char *blenderAlphaInputName(uint32_t input); // A
const char *blenderOneMinusName(uint32_t input);   // B

// The VI registers, field by field.
DebuggerLines viLines(const VI &vi);
// The other mode's low word bit by bit, then the blender summary.
DebuggerLines otherModeLowLines(const interop::OtherMode &mode);
// How the renderer's blender emulation takes the call's blender setting:
// cycles the cycle type uses and the ones it computes, whether the plain
// GPU blend serves, the approximation otherwise, and each cycle's inputs.
DebuggerLines blenderSummaryLines(const interop::OtherMode &mode);
DebuggerLines otherModeHighLines(uint32_t otherModeH);
// The geometry-mode word with the call's cull and smooth-shading masks.
DebuggerLines geometryModeLines(const DrawCall &call);
// The call's constant colours, conversion constants, key and scissor. The
// fill colour is read as 32-bit RGBA when the colour image has 32-bit
// pixels (size 3), else from its low 16 bits as 5-5-5-1.
DebuggerLines callColorLines(const DrawCall &call, uint8_t colorImageSiz);
// "0x%08X (POS n ROT n ...)": a transform group's id and switches.
std::string transformGroupText(const TransformGroup &group);

// The area a viewport with clip ratios (left, top, right, bottom) lets
// through, in quarter pixels.
FixedRect viewportRect(const interop::RSPViewport &viewport, const int16_t clipRatios[4]);

} // namespace Lumir

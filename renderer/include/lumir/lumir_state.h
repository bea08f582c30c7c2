// The renderer state every command handler receives: guest memory, the RSP
// and RDP models, the display-list return stack and the bookkeeping of the
// list being processed. Draw-call assembly and the end of frame join it as
// they land. Graphics thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lumir/lumir_common.h"
#include "lumir/lumir_gbi.h"
#include "lumir/lumir_rdp.h"
#include "lumir/lumir_rsp.h"

namespace Lumir {

class Interpreter;

struct State {
    // Deepest nesting of display-list calls; the console's microcode nests
    // far less, so a deeper chain is a runaway list.
    static constexpr size_t MaxReturnDepth = 256;

    uint8_t *rdram = nullptr;
    size_t rdramSize = 0;
    Interpreter *interpreter = nullptr;
    uint32_t rdpHalf1 = 0;
    uint32_t rdpHalf2 = 0;
    std::unique_ptr<RSP> rsp;
    std::unique_ptr<RDP> rdp;
    std::vector<DisplayList *> returnAddressStack;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    ProfilingTimer displayListTimer{120};
    bool extendedRDRAM = false;
    bool returnDepthReported = false;

    // `rdram` is the host view of guest memory, `rdramSize` bytes.
    State(uint8_t *rdram, size_t rdramSize);

    void reset();
    // Host pointer of a guest offset; no masking.
    uint8_t *fromRDRAM(uint32_t offset) const { return rdram + offset; }
    // True when [offset, offset + bytes) lies inside guest memory.
    bool rdramRangeValid(uint64_t offset, uint64_t bytes) const {
        return offset <= rdramSize && bytes <= rdramSize - offset;
    }

    // Pushes a return address; false (and nothing pushed) when the stack is
    // at MaxReturnDepth.
    bool pushReturnAddress(DisplayList *command);
    // The most recent return address, or null when the stack is empty.
    DisplayList *popReturnAddress();

    void enableExtendedGBI(uint8_t opcode);
    void disableExtendedGBI();
    void setExtendedRDRAM(bool enabled) { extendedRDRAM = enabled; }

    // Draw-call assembly and the per-list RAM check arrive with the draw
    // path; until then there is no pending draw call and nothing to check.
    void flush() {}
    void checkRDRAM() {}
};

} // namespace Lumir

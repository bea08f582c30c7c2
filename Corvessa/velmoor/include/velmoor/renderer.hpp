// What the renderer reads from the OS layer: the VI register words and the
// MI/DP register words, all kept current by the OS layer.
#pragma once

#include <cstdint>

#include "velmoor/vi.hpp"

namespace velmoor::renderer {

// The 14 consecutive VI words (velmoor::vi_register order), updated every VI
// tick. The block lives for the whole process; the renderer may keep
// pointers into it.
const uint32_t* get_vi_regs();

// The MI and DP command register words whose addresses the renderer gets.
struct RcpRegisters {
    uint32_t MI_INTR_REG = 0;
    uint32_t DPC_START_REG = 0;
    uint32_t DPC_END_REG = 0;
    uint32_t DPC_CURRENT_REG = 0;
    uint32_t DPC_STATUS_REG = 0;
    uint32_t DPC_CLOCK_REG = 0;
    uint32_t DPC_BUFBUSY_REG = 0;
    uint32_t DPC_PIPEBUSY_REG = 0;
    uint32_t DPC_TMEM_REG = 0;
};

// The process-wide register words (stable address).
RcpRegisters* get_rcp_regs();

} // namespace velmoor::renderer

#pragma once
// Jump-table analysis: one pass of a small register (and stack-spill) tracker
// over a function finds each `jr` that dispatches through a table of code
// addresses, where the table lies and how many entries it has, so the
// translator can turn the `jr` into a switch over labels.

#include <cstdint>
#include <optional>
#include <vector>

#include "N64Zarnet/context.hpp"
#include "N64Zarnet/mips_decoder.hpp"
#include "N64Zarnet/refusal.hpp"

namespace N64Zarnet {

struct JumpTable {
    uint32_t vram = 0;        // console address of the table
    uint32_t addend_reg = 0;  // register holding the scaled index
    uint32_t rom = 0;         // offset of the table in the code image
    uint32_t lw_vram = 0;     // the lw that loads the entry
    uint32_t addu_vram = 0;   // the addu that adds the index
    uint32_t jr_vram = 0;
    uint16_t section_index = 0;
    std::optional<uint32_t> got_offset;  // tables reached through the GOT
    std::vector<uint32_t> entries;       // jump targets in table order
};

struct FunctionStats {
    std::vector<JumpTable> jump_tables;  // sorted by vram after a successful analysis
};

// False with the reason and its address in `refusal` (a stack offset it
// cannot follow, a table whose first entry lies outside the function, an
// entry inside the function that is not a multiple of 4). A table's entries
// run from its address to the next table's or to the first word that is not
// an address inside the function; the refusal's function index is left alone.
bool analyze_function(const Context& context, const Function& func,
                      const std::vector<mips::Instruction>& instructions, FunctionStats& stats, Refusal& refusal);

}  // namespace N64Zarnet

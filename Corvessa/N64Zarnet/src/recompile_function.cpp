#include <set>

#include <fmt/format.h>

#include "N64Zarnet/cgenerator.hpp"
#include "N64Zarnet/recompiler.hpp"

namespace N64Zarnet {
namespace {

uint32_t byteswap32(uint32_t w) { return __builtin_bswap32(w); }

bool recompile_function_impl(const Generator& generator, const Context& context, size_t function_index,
                             std::ostream& output, std::span<std::vector<uint32_t>> static_funcs_out,
                             bool tag_reference_relocs) {
    const Function& func = context.functions[function_index];
    generator.emit_function_start(func.name, function_index);
    if (context.trace_entry) output << "    TRACE_ENTRY()\n";
    if (func.stubbed) {
        generator.emit_function_end();
        return true;
    }
    if (auto it = func.inserted_text.find(-1); it != func.inserted_text.end())
        output << fmt::format("    {}\n", it->second);

    std::vector<mips::Instruction> instructions;
    instructions.reserve(func.words.size());
    std::set<uint32_t> branch_labels;
    uint32_t address = func.vram;
    for (uint32_t word : func.words) {
        const mips::Instruction& instr = instructions.emplace_back(byteswap32(word), address);
        if (instr.isBranch() || instr.getUniqueId() == mips::InstrId::j)
            branch_labels.insert(instr.getBranchVramGeneric());
        address += 4;
    }

    FunctionStats stats;
    if (!analyze_function(context, func, instructions, stats)) {
        fmt::print(stderr, "Failed to analyze {}\n", func.name);
        output.clear();
        return false;
    }
    std::unordered_set<uint32_t> jtbl_lw_instructions;
    for (const JumpTable& table : stats.jump_tables) {
        jtbl_lw_instructions.insert(table.lw_vram);
        branch_labels.insert(table.entries.begin(), table.entries.end());
    }
    generator.emit_function_locals(stats);

    static const std::vector<Reloc> no_relocs;
    const std::vector<Reloc>& relocs =
        func.section_index < context.sections.size() ? context.sections[func.section_index].relocs : no_relocs;
    uint32_t vram = func.vram;
    size_t reloc_index = 0;
    bool needs_link_branch = false;
    bool in_likely_delay_slot = false;
    unsigned num_link_branches = 0;
    unsigned num_likely_branches = 0;
    auto next_label = branch_labels.begin();

    for (size_t i = 0; i < instructions.size(); ++i) {
        const bool had_link_branch = needs_link_branch;
        bool is_branch_likely = false;

        // Before any label here, so a branch to the delay slot still lands on it.
        if (in_likely_delay_slot) generator.emit_goto(fmt::format("skip_{}", num_likely_branches));
        if (next_label != branch_labels.end() && *next_label <= vram) {
            generator.emit_label(fmt::format("L_{:08X}", *next_label));
            ++next_label;
        }
        while (reloc_index + 1 < relocs.size() && relocs[reloc_index].address < vram) ++reloc_index;

        if (!process_instruction(generator, context, func, function_index, stats, jtbl_lw_instructions, i,
                                 instructions, output, false, needs_link_branch, int(num_link_branches), reloc_index,
                                 needs_link_branch, is_branch_likely, tag_reference_relocs, static_funcs_out)) {
            fmt::print(stderr, "Error in recompiling {}, clearing output file\n", func.name);
            output.clear();
            return false;
        }
        if (had_link_branch) ++num_link_branches;
        if (in_likely_delay_slot) {
            output << "    ";
            generator.emit_label(fmt::format("skip_{}", num_likely_branches));
            ++num_likely_branches;
        }
        in_likely_delay_slot = is_branch_likely;
        vram += 4;
    }

    generator.emit_function_end();
    return true;
}

}  // namespace

bool recompile_function_custom(const Generator& generator, const Context& context, size_t function_index,
                               std::ostream& output, std::span<std::vector<uint32_t>> static_funcs_out,
                               bool tag_reference_relocs) {
    return recompile_function_impl(generator, context, function_index, output, static_funcs_out,
                                   tag_reference_relocs);
}

bool recompile_function(const Context& context, size_t function_index, std::ostream& output,
                        std::span<std::vector<uint32_t>> static_funcs_out, bool tag_reference_relocs) {
    const CGenerator generator{output};
    return recompile_function_impl(generator, context, function_index, output, static_funcs_out,
                                   tag_reference_relocs);
}

}  // namespace N64Zarnet

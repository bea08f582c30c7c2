/*
 * Turns one function's words into generated code by way of a Generator, or refuses the function
 * with a reason. A first pass decodes the words and marks branch targets, the analysis then finds
 * jump tables whose entries become further labels, and only after that does a second pass emit
 * each instruction through process_instruction. That order matters because a label must be known
 * before its instruction is emitted, also for backward branches. Between instructions the second
 * pass carries the relocation position and the counters that pair each goto with its label.
 */
#include <fmt/format.h>

#include "N64Zarnet/cgenerator.hpp"
#include "N64Zarnet/recompiler.hpp"

namespace N64Zarnet {
namespace {

// Words are stored in the console's big-endian byte order, while the decoder wants the value: jr
// $ra, bytes 03 E0 00 08, reads as 0x0800E003 on a little-endian host and swaps to 0x03E00008.
uint32_t byteswap32(uint32_t w) { return __builtin_bswap32(w); }

// An instruction with a delay slot.
bool is_transfer(const mips::Instruction& instr) {
    const mips::InstrId id = instr.getUniqueId();
    return instr.isBranch() || instr.isJump() || id == mips::InstrId::jr || id == mips::InstrId::jalr;
}

// function_index must be valid, as it is not checked. With a null refusal_out the reason goes to
// stderr instead of to the caller.
bool recompile_function_impl(const Generator& generator, const Context& context, size_t function_index,
                             std::ostream& output, std::span<std::vector<uint32_t>> static_funcs_out,
                             bool tag_reference_relocs, Refusal* refusal_out) {
    const Function& func = context.functions[function_index];
    Refusal refusal;
    refusal.function_index = function_index;
    auto refuse = [&]() {
        if (refusal_out) {
            *refusal_out = std::move(refusal);
        } else {
            fmt::print(stderr, "Refused {}\n", describe_refusal(context, refusal));
        }
        output.clear();
        return false;
    };

    const bool text = generator.wants_text();
    generator.emit_function_start(func.name, function_index);
    if (text && context.trace_entry) output << "    TRACE_ENTRY()\n";
    // A stubbed function gets an empty body; its words are not even decoded, so they cannot cause
    // a refusal.
    if (func.stubbed) {
        generator.emit_function_end();
        return true;
    }
    if (auto it = func.inserted_text.find(-1); text && it != func.inserted_text.end())
        output << fmt::format("    {}\n", it->second);

    // Labels by instruction index: every target inside the function is an
    // aligned instruction address, so each label is placed before its own
    // instruction. Targets outside the function are never labels: the
    // translator makes them tail calls or refuses them.
    const size_t count = func.words.size();
    const uint64_t func_end = uint64_t(func.vram) + uint64_t(count) * 4;
    // Gives SIZE_MAX for an address outside the function or not on a 4-byte boundary. With the
    // function at 0x80001000, 0x8000100C gives 3.
    auto index_of = [&](uint32_t address) -> size_t {
        return address >= func.vram && address < func_end && address % 4 == 0 ? (address - func.vram) / 4 : SIZE_MAX;
    };
    std::vector<mips::Instruction> instructions;
    instructions.reserve(count);
    std::vector<bool> label_at(count, false);
    uint32_t address = func.vram;
    bool after_transfer = false;
    for (uint32_t word : func.words) {
        const mips::Instruction& instr = instructions.emplace_back(byteswap32(word), address);
        const bool transfer = is_transfer(instr);
        // The console leaves a transfer in a delay slot undefined; translated,
        // each would hold a copy of the next.
        if (transfer && after_transfer) {
            // There is a previous instruction at this point, because after_transfer starts out
            // false and is set only by one.
            const mips::Instruction& before = instructions[instructions.size() - 2];
            refusal.reason = fmt::format("transfer ({}) in the delay slot of the {} at 0x{:08X}",
                                         instr.getOpcodeName(), before.getOpcodeName(), before.getVram());
            refusal.address = address;
            return refuse();
        }
        after_transfer = transfer;
        // Calls by jal are left out because they do not become a goto, and register jumps have no
        // encoded target; theirs come from the jump tables below.
        if (transfer && (instr.isBranch() || instr.getUniqueId() == mips::InstrId::j)) {
            if (const size_t at = index_of(instr.getBranchVramGeneric()); at != SIZE_MAX) label_at[at] = true;
        }
        address += 4;
    }

    FunctionStats stats;
    if (!analyze_function(context, func, instructions, stats, refusal)) return refuse();
    // The index stores pointers into stats.jump_tables, so stats must outlive it and its table
    // list must not change while instructions are emitted.
    JumpTableIndex tables;
    for (const JumpTable& table : stats.jump_tables) {
        tables.lw.insert(table.lw_vram);
        tables.addu.emplace(table.addu_vram, &table);
        tables.jr.emplace(table.jr_vram, &table);
        for (uint32_t entry : table.entries) {
            // The analysis keeps entries inside the function and aligned.
            const size_t at = index_of(entry);
            if (at == SIZE_MAX) {
                refusal.reason = fmt::format("jump-table entry 0x{:08X} of the jr at 0x{:08X} lies outside the function",
                                             entry, table.jr_vram);
                refusal.address = table.vram;
                return refuse();
            }
            label_at[at] = true;
        }
    }
    // Has to wait for the analysis, since the locals depend on its statistics, and has to precede
    // the first instruction that uses them.
    generator.emit_function_locals(stats);

    // Static so that the reference below has an empty list to bind to when the function has no
    // valid section.
    static const std::vector<Reloc> no_relocs;
    const std::vector<Reloc>& relocs =
        func.section_index < context.sections.size() ? context.sections[func.section_index].relocs : no_relocs;
    uint32_t vram = func.vram;
    size_t reloc_index = 0;
    bool needs_link_branch = false;
    bool in_likely_delay_slot = false;
    unsigned num_link_branches = 0;
    unsigned num_likely_branches = 0;

    for (size_t i = 0; i < count; ++i) {
        // Saved because process_instruction overwrites needs_link_branch with the state of the
        // current instruction.
        const bool had_link_branch = needs_link_branch;
        bool is_branch_likely = false;

        // Before the label here, so a branch to the delay slot still lands on it.
        if (in_likely_delay_slot) generator.emit_goto(fmt::format("skip_{}", num_likely_branches));
        // Precedes the instruction, so a jump to this address also executes it.
        if (label_at[i]) generator.emit_label(fmt::format("L_{:08X}", vram));
        while (reloc_index + 1 < relocs.size() && relocs[reloc_index].address < vram) ++reloc_index;

        if (!process_instruction(generator, context, func, function_index, tables, i, instructions, output, false,
                                 needs_link_branch, int(num_link_branches), reloc_index, needs_link_branch,
                                 is_branch_likely, tag_reference_relocs, static_funcs_out, refusal)) {
            return refuse();
        }
        // Advances only after the label is out, so goto and label share a number. A jal at index 4
        // emits a goto to after_0, index 5 emits its instruction and then after_0, and the next
        // call uses after_1.
        if (had_link_branch) ++num_link_branches;
        // Closes the skip opened above for an untaken likely branch: goto skip_0, the slot's label
        // and instruction, then skip_0. The counter moves on afterwards so the next pair gets a
        // new name.
        if (in_likely_delay_slot) {
            if (text) output << "    ";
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

std::string describe_refusal(const Context& context, const Refusal& refusal) {
    // An index outside the function list leaves only the bare reason, without a name or address.
    if (refusal.function_index >= context.functions.size()) return refusal.reason;
    const Function& func = context.functions[refusal.function_index];
    // An unnamed function is identified by its start address, for example 0x80001000.
    const std::string name = func.name.empty() ? fmt::format("0x{:08X}", func.vram) : func.name;
    return fmt::format("function {}: {} (at 0x{:08X})", name, refusal.reason, refusal.address);
}

// Lets the caller supply the generator, which need not produce text; output receives the direct
// writes made when it does.
bool recompile_function_custom(const Generator& generator, const Context& context, size_t function_index,
                               std::ostream& output, std::span<std::vector<uint32_t>> static_funcs_out,
                               bool tag_reference_relocs, Refusal* refusal) {
    return recompile_function_impl(generator, context, function_index, output, static_funcs_out,
                                   tag_reference_relocs, refusal);
}

bool recompile_function(const Context& context, size_t function_index, std::ostream& output,
                        std::span<std::vector<uint32_t>> static_funcs_out, bool tag_reference_relocs,
                        Refusal* refusal) {
    // The generator and the translation write to the same stream, so indents and inserted text
    // land between the generated statements in the right order.
    const CGenerator generator{output};
    return recompile_function_impl(generator, context, function_index, output, static_funcs_out,
                                   tag_reference_relocs, refusal);
}

}  // namespace N64Zarnet

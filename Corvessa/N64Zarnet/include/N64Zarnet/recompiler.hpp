#pragma once
// Translation of MIPS functions through the generator interface.
//
// The driver (recompile_function_*) decodes a function, collects the labels
// that branches, jumps and jump tables reach, runs the jump-table analysis and
// hands the instructions in address order to process_instruction, which turns
// each into generator calls. A branch, jump or call emits its own copy of the
// delay-slot instruction before the transfer; the driver then emits the
// delay slot again in place, where it serves the fall-through path and any
// branch to it. Likely branches skip that in-place copy through "skip_N"
// labels, calls resume after it through "after_N" labels.
//
// A function the translator cannot translate is refused before the generator
// sees its end: the driver and the translator fill a Refusal (the reason and
// the console address it concerns) and print nothing about it, unless the
// caller passes no Refusal, in which case the driver prints one line on
// standard error. Notes about tail calls go to standard output.
//
// Every label is an address inside the function (branches and jumps out of
// it are tail calls or refusals) and is placed before the instruction at that
// address. A transfer (branch, jump, call, jr, jalr) in the delay slot of
// another is refused before any instruction is translated, so a delay slot
// is never more than one plain instruction and translation stays linear in
// the function's size. Besides generator calls, the translator writes
// indentation, blank lines and a Context's inserted text to the caller's
// text stream.

#include <cstdint>
#include <ostream>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "N64Zarnet/analysis.hpp"
#include "N64Zarnet/context.hpp"
#include "N64Zarnet/generator.hpp"
#include "N64Zarnet/mips_decoder.hpp"
#include "N64Zarnet/refusal.hpp"

namespace N64Zarnet {

// Configures the decoder once before any translation: no beqz, bnez, move,
// not or bal forms, so the operation tables see the base instructions.
void live_recompiler_init();

// The jump tables of one function by the addresses of their lw, addu and jr
// (the first table in list order where two share one).
struct JumpTableIndex {
    std::unordered_set<uint32_t> lw;
    std::unordered_map<uint32_t, const JumpTable*> addu;
    std::unordered_map<uint32_t, const JumpTable*> jr;
};

enum class JalResolutionResult { NoMatch, Match, CreateStatic, Ambiguous };

// Resolves a direct call target against the Context's functions.
JalResolutionResult resolve_jal(const Context& context, size_t cur_section_index, uint32_t target,
                                size_t& matched_function_index);

// False with `refusal` filled when the instruction cannot be translated.
bool process_instruction(const Generator& generator, const Context& context, const Function& func,
                         size_t function_index, const JumpTableIndex& tables, size_t instr_index,
                         const std::vector<mips::Instruction>& instructions, std::ostream& output, bool indent,
                         bool emit_link_branch, int link_branch_index, size_t reloc_index, bool& needs_link_branch,
                         bool& is_branch_likely, bool tag_reference_relocs,
                         std::span<std::vector<uint32_t>> static_funcs_out, Refusal& refusal);

// Translates function `function_index` through `generator`. `static_funcs_out`
// holds one list per section index; called static functions of the function's
// section are appended there (an address is dropped when the span has no list
// for the section). True when the generator received the whole function;
// false when it was refused (see above for `refusal`).
bool recompile_function_custom(const Generator& generator, const Context& context, size_t function_index,
                               std::ostream& output, std::span<std::vector<uint32_t>> static_funcs_out,
                               bool tag_reference_relocs, Refusal* refusal = nullptr);

// Translates into C text on `output` (the form of the ahead-of-time code).
bool recompile_function(const Context& context, size_t function_index, std::ostream& output,
                        std::span<std::vector<uint32_t>> static_funcs_out, bool tag_reference_relocs,
                        Refusal* refusal = nullptr);

}  // namespace N64Zarnet

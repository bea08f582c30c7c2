/*
 * Translates MIPS instructions one at a time into calls on a Generator and works out which
 * function a call address means. process_instruction reads the instruction's relocation, fills an
 * InstructionContext with its operand fields, then offers the instruction to a switch and to the
 * operation tables; one that nothing claims is refused. For a transfer it calls itself on the next
 * instruction, so the delay slot is emitted ahead of the jump. Calls by address pass through
 * resolve_jal, whose verdict selects a direct, static or looked-up call. The caller goes through a
 * function in address order and carries the link-branch state from one instruction to the next.
 */
#include <cstdio>
#include <optional>

#include <fmt/format.h>
#include <fmt/ostream.h>

#include "N64Zarnet/operations.hpp"
#include "N64Zarnet/recompiler.hpp"

namespace N64Zarnet {

using mips::InstrId;

// Must run before instructions are decoded, because process_instruction picks its handler by
// decoded id. With these pseudo forms off, an instruction is handled under its real opcode. The b
// form is not in the list and has its own case beside j.
void live_recompiler_init() {
    using mips::Pseudo;
    for (Pseudo p : {Pseudo::beqz, Pseudo::bnez, Pseudo::move, Pseudo::not_, Pseudo::bal})
        mips::set_pseudo_enabled(p, false);
}

// Writes matched_function_index only when it returns Match; with the other results the caller's
// value is untouched. A function in the current section beats the rest. Without one, the target
// has to be the start of exactly one usable function in a section that does not relocate.
JalResolutionResult resolve_jal(const Context& context, size_t cur_section_index, uint32_t target,
                                size_t& matched_function_index) {
    // Reporting Ambiguous makes the caller emit a runtime lookup, so this setting bypasses the
    // search below altogether.
    if (context.lookup_all_calls) return JalResolutionResult::Ambiguous;

    bool in_current_section = false;
    if (cur_section_index < context.sections.size()) {
        const Section& cur = context.sections[cur_section_index];
        // The end is computed in 64 bits, since a section reaching the top of the address space
        // would wrap: 0xFFFFF000 plus 0x1000 is 0x100000000, not 0. The end itself is outside.
        in_current_section = cur.vram <= target && uint64_t(target) < uint64_t(cur.vram) + cur.size;
    }

    // Reused by every call on this thread.
    thread_local std::vector<size_t> candidates;
    candidates.clear();
    bool exact_match = false;
    if (auto it = context.functions_at_vram.find(target); it != context.functions_at_vram.end()) {
        for (uint64_t index : it->second) {
            if (index >= context.functions.size()) continue;
            const Function& candidate = context.functions[index];
            // An entry without words has no body to call, so it is passed over unless the top byte
            // of its address is 0x8F: one at 0x80001000 is dropped, one at 0x8F001000 stays a
            // candidate.
            if (candidate.words.empty() && (candidate.vram >> 24) != 0x8F) continue;
            if (candidate.section_index == cur_section_index) {
                // Replaces whatever other sections contributed so far, so a match in the current
                // section is the sole candidate and sits at index 0, wherever it stood in the
                // list.
                candidates.assign(1, index);
                exact_match = true;
                break;
            }
            if (candidate.section_index < context.sections.size() &&
                !context.sections[candidate.section_index].relocatable)
                candidates.push_back(index);
        }
    }

    // Inside the current section, functions of other sections at the same address do not count,
    // even if some were collected. The target is either a known function here or code that still
    // needs a static function of its own.
    if (in_current_section) {
        if (exact_match) {
            matched_function_index = candidates[0];
            return JalResolutionResult::Match;
        }
        return JalResolutionResult::CreateStatic;
    }
    // From here the target lies outside the current section's range, so the number of candidates
    // decides: none is NoMatch, one is Match, and two sections overlapping at that address give
    // Ambiguous.
    if (candidates.empty()) return JalResolutionResult::NoMatch;
    if (candidates.size() == 1) {
        matched_function_index = candidates[0];
        return JalResolutionResult::Match;
    }
    return JalResolutionResult::Ambiguous;
}

namespace {

// Relies on the Operand enumerators for floating-point registers coming in groups of three,
// ordered fd, fs, ft, with each group starting at a multiple of 3. A value of 7 gives 7 % 3 = 1
// and so fs. Adding or reordering enumerators ahead of them breaks this, and callers must pass
// float operands only.
int float_register(Operand op, const InstructionContext& ictx) {
    switch (static_cast<int>(op) % 3) {
        case 0: return ictx.fd;
        case 1: return ictx.fs;
        default: return ictx.ft;
    }
}

// These take two source registers and no destination field, so they go to emit_muldiv from the
// default branch of the main switch.
bool is_muldiv(InstrId id) {
    switch (id) {
        case InstrId::mult: case InstrId::multu: case InstrId::dmult: case InstrId::dmultu:
        case InstrId::div: case InstrId::divu: case InstrId::ddiv: case InstrId::ddivu:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Each false return has the reason and address stored in refusal, and output may already hold part
// of the instruction by then. emit_link_branch asks for the after_ label that an earlier call
// jumps to, while needs_link_branch tells the caller that this instruction needs one. tables must
// match func, and reloc_index must already have been advanced to this address.
bool process_instruction(const Generator& generator, const Context& context, const Function& func,
                         size_t function_index, const JumpTableIndex& tables, size_t instr_index,
                         const std::vector<mips::Instruction>& instructions, std::ostream& output, bool indent,
                         bool emit_link_branch, int link_branch_index, size_t reloc_index, bool& needs_link_branch,
                         bool& is_branch_likely, bool tag_reference_relocs,
                         std::span<std::vector<uint32_t>> static_funcs_out, Refusal& refusal) {
    // Reset first because most instructions set neither flag. The caller may pass one variable for
    // both emit_link_branch and needs_link_branch; this works because the former is a copy taken
    // before the reset.
    needs_link_branch = false;
    is_branch_likely = false;

    const mips::Instruction& instr = instructions[instr_index];
    const uint32_t vram = instr.getVram();
    InstrId id = instr.getUniqueId();
    // Kept in 64 bits so that a function ending at the top of the address space does not get an
    // end of 0, which would make inside() reject its own addresses.
    const uint64_t func_end = uint64_t(func.vram) + uint64_t(func.words.size()) * 4;
    // Computed for every instruction but meaningful only for branches and jumps; the other cases
    // do not read it.
    const uint32_t target = instr.getBranchVramGeneric();
    auto inside = [&](uint32_t address) { return address >= func.vram && address < func_end; };
    const bool text = generator.wants_text();
    auto print_indent = [&]() {
        if (text) output << "    ";
    };
    // Returns false so that callers can write "return refuse(...)". The address is that of the
    // instruction being processed, so a refusal raised within a delay slot names the slot and not
    // the branch.
    auto refuse = [&](std::string reason) {
        refusal.reason = std::move(reason);
        refusal.address = vram;
        return false;
    };
    // Comes before anything is emitted, so the generator knows which address the following calls
    // belong to.
    generator.note_address(vram);

    // Keys are instruction indices within the function. An instruction in a delay slot is
    // processed once inside its transfer and once in its own place, so text attached to it is
    // written with both copies.
    if (auto it = func.inserted_text.find(static_cast<int32_t>(instr_index));
        text && it != func.inserted_text.end()) {
        output << fmt::format("    {}\n", it->second);
        if (indent) print_indent();
    }

    print_indent();
    if (generator.wants_comments()) {
        std::string text;
        if (instr.isBranch() || id == InstrId::j)
            text = instr.disassemble(0, fmt::format("L_{:08X}", target));
        else if (id == InstrId::jal)
            text = instr.disassemble(0, fmt::format("0x{:08X}", target));
        else
            text = instr.disassemble(0);
        generator.emit_comment(fmt::format("0x{:08X}: {}", vram, text));
    }

    // The table's entry load becomes an address computation for the switch.
    if (!tables.lw.empty() && tables.lw.count(vram)) id = InstrId::addiu;

    // Relocation state.
    bool has_reloc = false;
    uint16_t reloc_section = 0;
    uint8_t reloc_type = 0;
    uint32_t reloc_target_section_offset = 0;
    std::optional<uint64_t> reloc_reference_symbol;
    const Section* section =
        func.section_index < context.sections.size() ? &context.sections[func.section_index] : nullptr;
    const std::vector<Reloc> no_relocs;
    const std::vector<Reloc>& relocs = section ? section->relocs : no_relocs;
    // Only an exact address match applies the relocation; otherwise the defaults of type 0 and
    // section 0 stand and the operands are used as encoded.
    if (reloc_index < relocs.size() && relocs[reloc_index].address == vram) {
        const Reloc& reloc = relocs[reloc_index];
        has_reloc = true;
        reloc_section = reloc.target_section;
        bool remap = true;
        // For a relocation within this program, type and offset are recorded only if the target
        // section can move. A fixed target keeps type 0, since its encoded address is already
        // final, yet has_reloc and the section stay set and still steer call resolution.
        if (!reloc.is_reference) {
            if (reloc_section == ABSOLUTE_SECTION) {
                remap = false;
            } else if (reloc_section < context.sections.size() && context.sections[reloc_section].relocatable) {
                reloc_type = reloc.type;
                reloc_target_section_offset = reloc.target_offset;
            }
        } else {
            reloc_type = reloc.type;
            reloc_target_section_offset = reloc.target_offset;
            const bool half = reloc.type == R_MIPS_HI16 || reloc.type == R_MIPS_LO16;
            if (half || reloc.type == R_MIPS_26) {
                // Only the two halves and the 26-bit call type carry a symbol. Other reference
                // types keep their type and offset but leave this empty.
                reloc_reference_symbol = reloc.symbol_index;
                // Halves of an address in a base section that never moves stay as encoded.
                const bool fixed_base =
                    reloc_section == ABSOLUTE_SECTION || reloc_section >= context.ref_sections.size() ||
                    !context.ref_sections[reloc_section].relocatable;
                if (half && reloc_section != IMPORT_SECTION && reloc_section != EVENT_SECTION &&
                    !context.ref_sections_relocatable && fixed_base) {
                    // Clearing both together matters: a leftover type would still have the
                    // generator relocate the operand, and a leftover symbol would still tag it as
                    // a reference.
                    reloc_reference_symbol.reset();
                    reloc_type = 0;
                }
            }
        }
        // Done last, because the checks above index context.sections and context.ref_sections by
        // the section number as stored in the relocation. From here on reloc_section is the
        // remapped number.
        if (remap) {
            if (auto it = context.section_remap.find(reloc_section); it != context.section_remap.end())
                reloc_section = it->second;
        }
    }

    InstructionContext ictx;
    ictx.rd = instr.GetO32_rd();
    ictx.rs = instr.GetO32_rs();
    ictx.rt = instr.GetO32_rt();
    ictx.sa = instr.Get_sa();
    ictx.fd = instr.GetO32_fd();
    ictx.fs = instr.GetO32_fs();
    ictx.ft = instr.GetO32_ft();
    ictx.cop1_cs = instr.Get_cop1cs();
    ictx.imm16 = instr.Get_immediate();
    // Tagging needs a symbol that survived the checks above, so a half that was put back to its
    // encoded value is not tagged even when tagging is requested.
    ictx.reloc_tag_as_reference = tag_reference_relocs && reloc_reference_symbol.has_value();
    ictx.reloc_type = reloc_type;
    ictx.reloc_section_index = reloc_section;
    ictx.reloc_target_section_offset = reloc_target_section_offset;

    if (indent) print_indent();

    // Emits the following instruction as part of this transfer. At the end of the function there
    // is no slot, which counts as success with nothing emitted. The slot's own copy still appears
    // later in the normal sequence, for paths that reach it by falling through or by a branch to
    // it.
    auto process_delay_slot = [&](bool delay_indent) -> bool {
        if (instr_index + 1 >= instructions.size()) return true;
        // The slot has its own relocation, so the index steps on if the current entry belongs to
        // an earlier address. With entries at 0x80001000 and 0x80001004 and a jal at the first,
        // the slot gets the second; if the current entry is already the slot's, it stays.
        size_t next_reloc = reloc_index;
        if (reloc_index + 1 < relocs.size() && relocs[reloc_index].address < vram + 4) ++next_reloc;
        // The driver refuses transfers in delay slots, so this never nests deeper.
        bool discarded_link = false, discarded_likely = false;
        // emit_link_branch is false here, because the after_ label belongs behind the slot's own
        // copy; emitting it here as well would define the label twice.
        const bool ok = process_instruction(generator, context, func, function_index, tables, instr_index + 1,
                                            instructions, output, delay_indent, false, link_branch_index, next_reloc,
                                            discarded_link, discarded_likely, tag_reference_relocs, static_funcs_out,
                                            refusal);
        // The nested call moved the generator to the slot's address; what follows belongs to the
        // transfer again.
        generator.note_address(vram);
        return ok;
    };
    // After a call returns, control must skip the slot's own copy, which comes next in the output,
    // or the slot would run twice. The matching label is emitted by the next instruction, which
    // receives the same link_branch_index.
    auto print_link_branch = [&]() {
        if (needs_link_branch) {
            print_indent();
            generator.emit_goto(fmt::format("after_{}", link_branch_index));
        }
    };
    // The slot goes first because the processor executes it before the callee's first instruction.
    auto print_func_call_by_register = [&](int reg) -> bool {
        if (!process_delay_slot(false)) return false;
        print_indent();
        generator.emit_function_call_by_register(reg);
        print_link_branch();
        return true;
    };
    // Used for jal, for linking branches and for jumps out of the function. A tail call sets no
    // link branch, and its callers emit a return right after it.
    auto print_func_call_by_address = [&](uint32_t call_target, bool tail_call, bool call_indent) -> bool {
        // Events are not functions, so this comes before any address lookup; the relocation's
        // symbol index serves as the event number.
        if (has_reloc && reloc_section == EVENT_SECTION) {
            needs_link_branch = !tail_call;
            if (call_indent) print_indent();
            if (!process_delay_slot(false)) return false;
            print_indent();
            generator.emit_trigger_event(static_cast<uint32_t>(reloc_reference_symbol.value_or(0)));
            print_link_branch();
            return true;
        }

        // The kind is settled before the delay slot is emitted, so an unresolvable target is
        // refused before any part of the call is written. The call itself is emitted after the
        // slot.
        enum class CallKind { Direct, Named, Lookup, Reference } kind = CallKind::Direct;
        size_t matched = 0;
        std::string static_name;
        if (!reloc_reference_symbol) {
            // A relocation names the section the target lives in, which takes precedence over the
            // caller's own. A function in section 1 whose jal is relocated against section 3 is
            // resolved in section 3; numbers from 0xFFDC up are not used as an index and fall back
            // to the caller's section.
            const size_t cur_section =
                (has_reloc && reloc_section < 0xFFDC) ? size_t(reloc_section) : size_t(func.section_index);
            switch (resolve_jal(context, cur_section, call_target, matched)) {
                case JalResolutionResult::NoMatch:
                    return refuse(fmt::format("call of 0x{:08X}, where no function starts", call_target));
                case JalResolutionResult::Match:
                    kind = CallKind::Direct;
                    break;
                // The name is built from section index and address, so repeated calls to one
                // target agree on it: section 5 and 0x80001234 give static_5_80001234. The address
                // is appended for each such call, so the list can hold duplicates.
                case JalResolutionResult::CreateStatic:
                    kind = CallKind::Named;
                    static_name = fmt::format("static_{}_{:08X}", func.section_index, call_target);
                    // The live path passes no lists; the address is then dropped.
                    if (func.section_index < static_funcs_out.size())
                        static_funcs_out[func.section_index].push_back(call_target);
                    break;
                case JalResolutionResult::Ambiguous:
                    kind = CallKind::Lookup;
                    // With lookup_all_calls set, every resolved call comes back Ambiguous by
                    // choice, so the message would say nothing.
                    if (!context.lookup_all_calls)
                        fmt::print(stderr,
                                   "[Info] Ambiguous jal target 0x{:08X} in function {}, falling back to function "
                                   "lookup\n",
                                   call_target, func.name);
                    break;
            }
        } else {
            kind = CallKind::Reference;
            // A symbol is also kept for the HI16 and LO16 halves, but those describe an immediate
            // and cannot supply a call target.
            if (reloc_type != R_MIPS_26) {
                return refuse(fmt::format("relocation of type {} on a call", int(reloc_type)));
            }
            if (!context.skip_addend_check) {
                const uint64_t symbol = *reloc_reference_symbol;
                std::optional<uint32_t> symbol_offset;
                if (reloc_section == IMPORT_SECTION) {
                    if (symbol < context.import_symbols.size())
                        symbol_offset = context.import_symbols[symbol].section_offset;
                } else if (symbol < context.ref_symbols.size()) {
                    symbol_offset = context.ref_symbols[symbol].section_offset;
                }
                // The relocation must point at the symbol's own start. A symbol at offset 0x100
                // with a relocation offset of 0x108 means a call 8 bytes into the function, which
                // a call by symbol cannot express. An index outside the symbol list leaves the
                // optional empty, which compares unequal and is refused too.
                if (symbol_offset != reloc_target_section_offset) {
                    return refuse("call with an R_MIPS_26 addend");
                }
            }
        }

        needs_link_branch = !tail_call;
        if (call_indent) print_indent();
        if (!process_delay_slot(false)) return false;
        print_indent();
        switch (kind) {
            case CallKind::Reference:
                generator.emit_function_call_reference_symbol(context, reloc_section, *reloc_reference_symbol,
                                                              reloc_target_section_offset);
                break;
            case CallKind::Lookup: generator.emit_function_call_lookup(call_target); break;
            case CallKind::Named: generator.emit_named_function_call(static_name); break;
            case CallKind::Direct: generator.emit_function_call(context, matched); break;
        }
        print_link_branch();
        return true;
    };
    // Runs between emit_branch_condition and emit_branch_close, so all it emits belongs to the
    // taken path.
    auto print_branch = [&](uint32_t branch_target) -> bool {
        if (!inside(branch_target)) {
            // A branch that leaves the function for the start of another acts as a conditional
            // tail call. The return has to stay within the condition, as the untaken path
            // continues in this function.
            if (context.functions_at_vram.count(branch_target)) {
                fmt::print("Tail call in {} to 0x{:08X}\n", func.name, branch_target);
                if (!print_func_call_by_address(branch_target, true, true)) return false;
                print_indent();
                generator.emit_return(context, function_index);
                return true;
            }
            // Its label would lie outside the function.
            return refuse(fmt::format("branch to 0x{:08X}, outside the function where no function starts",
                                      branch_target));
        }
        // This copy of the slot runs only when the branch is taken. The untaken path falls out of
        // the condition and meets the slot's own copy next.
        if (!process_delay_slot(true)) return false;
        print_indent();
        print_indent();
        generator.emit_goto(fmt::format("L_{:08X}", branch_target));
        if (needs_link_branch) {
            print_indent();
            print_indent();
            generator.emit_goto(fmt::format("after_{}", link_branch_index));
        }
        return true;
    };

    // Set by whichever handler takes the instruction. The switch and the tables below are tried in
    // turn, so a case may do extra work and leave the claim to a table, as add and addu do.
    bool claimed = false;
    switch (id) {
        case InstrId::add:
        case InstrId::addu:
            if (tables.addu.empty()) break;
            // At a jump table's address addition, the addend register is declared for the later
            // switch. It must precede the addition itself, emitted from the tables below, which
            // may overwrite that register.
            if (auto it = tables.addu.find(vram); it != tables.addu.end()) {
                print_indent();
                generator.emit_jtbl_addend_declaration(*it->second, int(it->second->addend_reg));
            }
            break;
        case InstrId::j:
        case InstrId::b:
            claimed = true;
            // A jump to itself lies inside the function, so it is tested first; as an ordinary
            // goto it would spin with no chance for the generator to pause.
            if (target == vram) {
                print_indent();
                generator.emit_pause_self();
            } else if (!inside(target)) {
                if (!context.functions_at_vram.count(target)) {
                    return refuse(fmt::format("jump to 0x{:08X}, outside the function where no function starts",
                                              target));
                }
                fmt::print("[Info] Tail call in {} to 0x{:08X}\n", func.name, target);
                if (!print_func_call_by_address(target, true, false)) return false;
                print_indent();
                generator.emit_return(context, function_index);
            } else if (process_delay_slot(false)) {
                print_indent();
                generator.emit_goto(fmt::format("L_{:08X}", target));
                print_link_branch();
            }
            break;
        case InstrId::jal:
            if (!print_func_call_by_address(target, false, false)) return false;
            claimed = true;
            break;
        case InstrId::jr:
            claimed = true;
            // Register 31 is $ra, so this is a function return. Any other register is either a
            // jump table found by the analysis or a tail call through a pointer.
            if (ictx.rs == 31) {
                if (process_delay_slot(false)) {
                    print_indent();
                    generator.emit_return(context, function_index);
                    print_link_branch();
                }
            } else {
                const auto found = tables.jr.find(vram);
                const JumpTable* table = found == tables.jr.end() ? nullptr : found->second;
                if (!table) {
                    fmt::print("[Info] Indirect tail call in {}\n", func.name);
                    if (print_func_call_by_register(ictx.rs)) {
                        print_indent();
                        generator.emit_return(context, function_index);
                    }
                } else {
                    if (!process_delay_slot(false)) return false;
                    print_indent();
                    generator.emit_switch(context, *table, ictx.rs);
                    // Each table position becomes a case number: entry 2 holding 0x80001040
                    // becomes case 2 with a goto to L_80001040. The caller must have placed a
                    // label at each entry. An index outside the table ends in emit_switch_error.
                    for (size_t i = 0; i < table->entries.size(); ++i) {
                        print_indent();
                        print_indent();
                        generator.emit_case(int(i), fmt::format("L_{:08X}", table->entries[i]));
                    }
                    print_indent();
                    print_indent();
                    generator.emit_switch_error(vram, table->vram);
                    print_indent();
                    generator.emit_switch_close();
                }
            }
            break;
        case InstrId::jalr:
            // The emitted call takes only the register holding the target, so a link value meant
            // for another register would be lost.
            if (ictx.rd != 31) return refuse(fmt::format("jalr that links through ${} instead of $ra", ictx.rd));
            claimed = true;
            // Set by hand because this path does not use print_func_call_by_address. Without it
            // print_link_branch would emit nothing and the slot would run again after the call.
            needs_link_branch = true;
            if (process_delay_slot(false)) {
                print_indent();
                generator.emit_function_call_by_register(ictx.rs);
                print_link_branch();
            }
            break;
        // The function returns straight after the system call, so the instructions behind it are
        // reached only through a label.
        case InstrId::syscall:
            print_indent();
            generator.emit_syscall(vram);
            print_indent();
            generator.emit_return(context, function_index);
            claimed = true;
            break;
        case InstrId::break_:
            print_indent();
            generator.emit_do_break(vram);
            claimed = true;
            break;
        case InstrId::nop:
            // Ends the line that the indent or comment began; a generator without text has nothing
            // to do for a nop.
            if (text) output << "\n";
            claimed = true;
            break;
        case InstrId::mfc0:
        case InstrId::mtc0: {
            const bool read = id == InstrId::mfc0;
            if (instr.Get_cop0d() != 12) {
                return refuse(fmt::format("{} of coprocessor-0 register {} (only Status, 12, is supported)",
                                          read ? "mfc0" : "mtc0", instr.Get_cop0d()));
            }
            print_indent();
            read ? generator.emit_cop0_status_read(ictx.rt) : generator.emit_cop0_status_write(ictx.rt);
            claimed = true;
            break;
        }
        case InstrId::cfc1:
        case InstrId::ctc1: {
            const bool read = id == InstrId::cfc1;
            if (ictx.cop1_cs != 31) {
                return refuse(fmt::format("{} of floating-point control register {} (only 31 is supported)",
                                          read ? "cfc1" : "ctc1", ictx.cop1_cs));
            }
            print_indent();
            read ? generator.emit_cop1_cs_read(ictx.rt) : generator.emit_cop1_cs_write(ictx.rt);
            claimed = true;
            break;
        }
        default:
            // The ids sit in a helper, so they are picked up here and not as eight more cases.
            if (is_muldiv(id)) {
                print_indent();
                generator.emit_muldiv(id, ictx.rs, ictx.rt);
                claimed = true;
            }
            break;
    }

    // Looks up id and not the decoded instruction, so a jump table's entry load is found as addiu
    // here.
    if (auto it = binary_ops.find(id); it != binary_ops.end()) {
        const BinaryOp& op = it->second;
        print_indent();
        // The output register is checked along with the inputs, and before the operation, so a bad
        // register is caught before it is read or written.
        if (op.check_fr) {
            for (Operand operand : {op.output, op.operands.operands[0], op.operands.operands[1]})
                if (is_float_operand(operand)) generator.emit_check_fr(float_register(operand, ictx));
        }
        // Only inputs are tested, as the result does not exist yet. The line break then puts the
        // operation on a line of its own in text output.
        if (op.check_nan) {
            for (Operand operand : op.operands.operands)
                if (is_single_or_double_operand(operand))
                    generator.emit_check_nan(float_register(operand, ictx), is_double_operand(operand));
            if (text) output << "\n    ";
        }
        generator.process_binary_op(op, ictx);
        claimed = true;
    }
    if (auto it = unary_ops.find(id); it != unary_ops.end()) {
        const UnaryOp& op = it->second;
        print_indent();
        if (op.check_fr) {
            for (Operand operand : {op.output, op.input})
                if (is_float_operand(operand)) generator.emit_check_fr(float_register(operand, ictx));
        }
        if (op.check_nan) {
            if (is_single_or_double_operand(op.input))
                generator.emit_check_nan(float_register(op.input, ictx), is_double_operand(op.input));
            if (text) output << "\n    ";
        }
        generator.process_unary_op(op, ictx);
        claimed = true;
    }
    if (auto it = conditional_branch_ops.find(id); it != conditional_branch_ops.end()) {
        const ConditionalBranchOp& op = it->second;
        print_indent();
        generator.emit_branch_condition(op, ictx);
        print_indent();
        // A linking branch is a call made under the condition and needs the link goto; a plain
        // branch is a goto or a tail call. Either way the condition is closed only after the whole
        // body has been emitted.
        const bool ok = op.link ? print_func_call_by_address(target, false, false) : print_branch(target);
        if (!ok) return false;
        print_indent();
        generator.emit_branch_close();
        // A likely branch cancels its delay slot when not taken. That is arranged by the caller,
        // which puts a skip around the slot's own copy.
        is_branch_likely = op.likely;
        claimed = true;
    }
    if (auto it = store_ops.find(id); it != store_ops.end()) {
        const StoreOp& op = it->second;
        print_indent();
        // Of the stores, only SDC1 gets the register check, since it moves a full 64-bit
        // floating-point value.
        if (op.type == StoreOpType::SDC1 && is_float_operand(op.value_input))
            generator.emit_check_fr(float_register(op.value_input, ictx));
        generator.process_store_op(op, ictx);
        claimed = true;
    }

    if (!claimed) {
        // Separates a word that is no instruction, often a sign of data inside a function, from a
        // valid instruction without a handler.
        if (!instr.isValid()) return refuse(fmt::format("undecodable instruction 0x{:08X}", instr.getRaw()));
        return refuse(fmt::format("unsupported instruction {}", instr.getOpcodeName()));
    }
    // Placed behind the instruction and not ahead of it: this is the delay slot of the previous
    // call, and the goto must land past it.
    if (emit_link_branch) {
        print_indent();
        generator.emit_label(fmt::format("after_{}", link_branch_index));
    }
    return true;
}

}  // namespace N64Zarnet

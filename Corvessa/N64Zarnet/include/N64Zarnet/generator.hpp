#pragma once
// The code-generator interface the translator drives. One translated function
// is emit_function_start, its body, emit_function_end; labels are local to a
// function and a goto may precede its label; conditional blocks do not nest.
// Operations are const: a backend keeps its emission state in mutable members.
// Backends are used through their concrete type (no virtual destructor).

#include <cstdint>
#include <string>

#include "N64Zarnet/analysis.hpp"
#include "N64Zarnet/context.hpp"
#include "N64Zarnet/mips_decoder.hpp"
#include "N64Zarnet/operations.hpp"

namespace N64Zarnet {

class Generator {
public:
    virtual void process_binary_op(const BinaryOp& op, const InstructionContext& ctx) const = 0;
    virtual void process_unary_op(const UnaryOp& op, const InstructionContext& ctx) const = 0;
    virtual void process_store_op(const StoreOp& op, const InstructionContext& ctx) const = 0;
    virtual void emit_function_start(const std::string& function_name, size_t func_index) const = 0;
    virtual void emit_function_end() const = 0;
    virtual void emit_function_call_lookup(uint32_t addr) const = 0;
    virtual void emit_function_call_by_register(int reg) const = 0;
    virtual void emit_function_call_reference_symbol(const Context& context, uint16_t section_index,
                                                     size_t symbol_index, uint32_t target_section_offset) const = 0;
    virtual void emit_function_call(const Context& context, size_t function_index) const = 0;
    virtual void emit_named_function_call(const std::string& function_name) const = 0;
    virtual void emit_goto(const std::string& target) const = 0;
    virtual void emit_label(const std::string& label_name) const = 0;
    virtual void emit_jtbl_addend_declaration(const JumpTable& jtbl, int reg) const = 0;
    virtual void emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) const = 0;
    virtual void emit_branch_close() const = 0;
    virtual void emit_switch(const Context& context, const JumpTable& jtbl, int reg) const = 0;
    virtual void emit_case(int case_index, const std::string& target_label) const = 0;
    virtual void emit_switch_error(uint32_t instr_vram, uint32_t jtbl_vram) const = 0;
    virtual void emit_switch_close() const = 0;
    virtual void emit_return(const Context& context, size_t func_index) const = 0;
    virtual void emit_check_fr(int fpr) const = 0;
    virtual void emit_check_nan(int fpr, bool is_double) const = 0;
    virtual void emit_cop0_status_read(int reg) const = 0;
    virtual void emit_cop0_status_write(int reg) const = 0;
    virtual void emit_cop1_cs_read(int reg) const = 0;
    virtual void emit_cop1_cs_write(int reg) const = 0;
    virtual void emit_muldiv(mips::InstrId instr_id, int reg1, int reg2) const = 0;
    virtual void emit_syscall(uint32_t instr_vram) const = 0;
    virtual void emit_do_break(uint32_t instr_vram) const = 0;
    virtual void emit_pause_self() const = 0;
    virtual void emit_trigger_event(uint32_t event_index) const = 0;
    virtual void emit_comment(const std::string& comment) const = 0;

    // Once per translated function, after emit_function_start and before the
    // first instruction, with the function's analysis: what the body needs
    // declared where every jump of the function can see it (the C form
    // declares the jump tables' addends here). Nothing by default.
    virtual void emit_function_locals(const FunctionStats& stats) const { (void)stats; }

    // Before the calls of each instruction (and again after a delay-slot copy
    // inside a transfer's calls): the console address the following calls
    // translate, for a backend that reports where it could not go on.
    virtual void note_address(uint32_t vram) const { (void)vram; }

    // Whether emit_comment keeps its text: a backend that drops comments
    // spares the translator disassembling every instruction for them.
    virtual bool wants_comments() const { return true; }

    // Whether the translator's own text on the caller's stream (indentation,
    // blank lines, inserted text) is used: a backend whose caller throws it
    // away spares the translator writing it.
    virtual bool wants_text() const { return true; }
};

}  // namespace N64Zarnet

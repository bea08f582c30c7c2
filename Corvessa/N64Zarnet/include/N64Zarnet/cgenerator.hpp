#pragma once
// C-text backend: prints each generator operation as a fragment of C++ source,
// the form of the ahead-of-time translated game code. The text relies on the
// definitions of zarnet.h (gpr, MEM_*, LOOKUP_FUNC, zarnet_arith) and on a
// header of the translated code for the remaining macros (ZARNET_FUNC, S32,
// ADD32, LD/SD, do_lwl…, CVT_*/TRUNC_*, DMULT…, RELOC_*, CHECK_FR, NAN_CHECK).
//
// Deliberate differences from a literal printing of every operation: a
// 32-bit division guards a zero divisor through zarnet_arith (the console's
// result, no host trap); an operation whose output is general register 0
// prints nothing (its result is discarded, and "0 = …" would not compile);
// register 0 read as a source prints as "(gpr)0", so it compares unsigned and
// shifts as 64 bits like every other register; and a jump table's addend is
// declared at the top of the function (emit_function_locals) and only
// assigned at the table's addu, so gotos may cross that point.

#include <ostream>

#include "N64Zarnet/generator.hpp"

namespace N64Zarnet {

class CGenerator final : public Generator {
public:
    explicit CGenerator(std::ostream& output) : output_(output) {}

    void process_binary_op(const BinaryOp& op, const InstructionContext& ctx) const override;
    void process_unary_op(const UnaryOp& op, const InstructionContext& ctx) const override;
    void process_store_op(const StoreOp& op, const InstructionContext& ctx) const override;
    void emit_function_start(const std::string& function_name, size_t func_index) const override;
    void emit_function_end() const override;
    void emit_function_call_lookup(uint32_t addr) const override;
    void emit_function_call_by_register(int reg) const override;
    void emit_function_call_reference_symbol(const Context& context, uint16_t section_index, size_t symbol_index,
                                             uint32_t target_section_offset) const override;
    void emit_function_call(const Context& context, size_t function_index) const override;
    void emit_named_function_call(const std::string& function_name) const override;
    void emit_goto(const std::string& target) const override;
    void emit_label(const std::string& label_name) const override;
    void emit_jtbl_addend_declaration(const JumpTable& jtbl, int reg) const override;
    void emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) const override;
    void emit_branch_close() const override;
    void emit_switch(const Context& context, const JumpTable& jtbl, int reg) const override;
    void emit_case(int case_index, const std::string& target_label) const override;
    void emit_switch_error(uint32_t instr_vram, uint32_t jtbl_vram) const override;
    void emit_switch_close() const override;
    void emit_return(const Context& context, size_t func_index) const override;
    void emit_check_fr(int fpr) const override;
    void emit_check_nan(int fpr, bool is_double) const override;
    void emit_cop0_status_read(int reg) const override;
    void emit_cop0_status_write(int reg) const override;
    void emit_cop1_cs_read(int reg) const override;
    void emit_cop1_cs_write(int reg) const override;
    void emit_muldiv(mips::InstrId instr_id, int reg1, int reg2) const override;
    void emit_syscall(uint32_t instr_vram) const override;
    void emit_do_break(uint32_t instr_vram) const override;
    void emit_pause_self() const override;
    void emit_trigger_event(uint32_t event_index) const override;
    void emit_comment(const std::string& comment) const override;
    void emit_function_locals(const FunctionStats& stats) const override;

private:
    std::ostream& output_;
};

}  // namespace N64Zarnet

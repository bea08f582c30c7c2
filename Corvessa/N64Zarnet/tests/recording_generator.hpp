/*
 * Stands in for a code-emitting generator and turns the translator's calls into text lines, kept
 * in call order. A test passes it to a translation and then compares the recorded lines with the
 * expected sequence. Operations and branch conditions also keep their instruction context, and
 * comment texts go to a list of their own. Nothing here clears the lists, so reusing one object
 * appends to the earlier record.
 */
#pragma once
// A generator that records each call as a short line, for comparing the
// translator's call sequence with what is expected.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "N64Zarnet/generator.hpp"

namespace n64zarnet_test {

// The overrides are const, as the base interface demands, so the lists they append to have to be
// mutable.
class RecordingGenerator final : public N64Zarnet::Generator {
public:
    mutable std::vector<std::string> calls;
    mutable std::vector<std::string> comments;  // full comment texts, in order
    // Indexes here don't line up with calls, since only four hooks add a context. After a binary
    // op, a goto and a unary op, contexts[1] belongs to calls[2].
    mutable std::vector<N64Zarnet::InstructionContext> contexts;  // of every op / branch condition

    void process_binary_op(const N64Zarnet::BinaryOp& op, const N64Zarnet::InstructionContext& ctx) const override {
        // The line holds the enum's number, so expected text should be built from the enumerator;
        // reordering the enum would break a literal. Operands aren't in the line and must be
        // checked through contexts.
        add(fmt::format("binary {}", int(op.type)));
        contexts.push_back(ctx);
    }
    void process_unary_op(const N64Zarnet::UnaryOp& op, const N64Zarnet::InstructionContext& ctx) const override {
        add(fmt::format("unary {}", int(op.operation)));
        contexts.push_back(ctx);
    }
    void process_store_op(const N64Zarnet::StoreOp& op, const N64Zarnet::InstructionContext& ctx) const override {
        add(fmt::format("store {}", int(op.type)));
        contexts.push_back(ctx);
    }
    void emit_function_start(const std::string& name, size_t index) const override {
        add(fmt::format("start {} {}", name, index));
    }
    void emit_function_end() const override { add("end"); }
    // Addresses are padded to eight upper-case hex digits, so 0x400 is recorded as 0x00000400;
    // indexes and registers are decimal.
    void emit_function_call_lookup(uint32_t addr) const override { add(fmt::format("lookup 0x{:08X}", addr)); }
    void emit_function_call_by_register(int reg) const override { add(fmt::format("call_reg {}", reg)); }
    void emit_function_call_reference_symbol(const N64Zarnet::Context&, uint16_t section, size_t symbol,
                                             uint32_t offset) const override {
        // All three numbers are decimal, the offset included: an offset of 0x10 appears as 16.
        add(fmt::format("call_ref {} {} {}", section, symbol, offset));
    }
    void emit_function_call(const N64Zarnet::Context&, size_t index) const override {
        add(fmt::format("call {}", index));
    }
    void emit_named_function_call(const std::string& name) const override { add("call_named " + name); }
    void emit_goto(const std::string& target) const override { add("goto " + target); }
    void emit_label(const std::string& name) const override { add("label " + name); }
    void emit_jtbl_addend_declaration(const N64Zarnet::JumpTable&, int reg) const override {
        // Only the register is recorded, so two tables using the same register give equal lines
        // here; the switch line tells them apart by address.
        add(fmt::format("jtbl_addend {}", reg));
    }
    void emit_branch_condition(const N64Zarnet::ConditionalBranchOp& op,
                               const N64Zarnet::InstructionContext& ctx) const override {
        // Only the comparison is recorded; the link and likely flags of the operation don't show
        // in the line.
        add(fmt::format("branch {}", int(op.comparison)));
        contexts.push_back(ctx);
    }
    void emit_branch_close() const override { add("close"); }
    void emit_switch(const N64Zarnet::Context&, const N64Zarnet::JumpTable& table, int reg) const override {
        // The table's entries aren't listed here; they show up as the case lines that follow from
        // emit_case.
        add(fmt::format("switch 0x{:08X} {}", table.vram, reg));
    }
    void emit_case(int index, const std::string& label) const override { add(fmt::format("case {} {}", index, label)); }
    void emit_switch_error(uint32_t instr, uint32_t table) const override {
        add(fmt::format("switch_error 0x{:08X} 0x{:08X}", instr, table));
    }
    void emit_switch_close() const override { add("switch_close"); }
    // The function index is dropped, so the line reads the same for every function.
    void emit_return(const N64Zarnet::Context&, size_t) const override { add("return"); }
    void emit_check_fr(int fpr) const override { add(fmt::format("check_fr {}", fpr)); }
    void emit_check_nan(int fpr, bool is_double) const override {
        add(fmt::format("check_nan {} {}", fpr, is_double ? "d" : "s"));
    }
    void emit_cop0_status_read(int reg) const override { add(fmt::format("cop0_read {}", reg)); }
    void emit_cop0_status_write(int reg) const override { add(fmt::format("cop0_write {}", reg)); }
    void emit_cop1_cs_read(int reg) const override { add(fmt::format("cop1_cs_read {}", reg)); }
    void emit_cop1_cs_write(int reg) const override { add(fmt::format("cop1_cs_write {}", reg)); }
    void emit_muldiv(N64Zarnet::mips::InstrId id, int rs, int rt) const override {
        // Multiplies and divides share this hook, so the mnemonic is what tells them apart.
        add(fmt::format("muldiv {} {} {}", N64Zarnet::mips::instr_name(id), rs, rt));
    }
    void emit_syscall(uint32_t vram) const override { add(fmt::format("syscall 0x{:08X}", vram)); }
    void emit_do_break(uint32_t vram) const override { add(fmt::format("break 0x{:08X}", vram)); }
    void emit_pause_self() const override { add("pause"); }
    void emit_trigger_event(uint32_t index) const override { add(fmt::format("trigger {}", index)); }
    void emit_comment(const std::string& text) const override {
        // A bare marker keeps the comment's place in the sequence, so expected sequences don't
        // depend on its wording. The nth marker in calls matches the nth entry of comments.
        add("comment");
        comments.push_back(text);
    }

private:
    void add(std::string line) const { calls.push_back(std::move(line)); }
};

}  // namespace n64zarnet_test

#include "N64Zarnet/live_generator.hpp"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "N64Zarnet/live_operations.hpp"
#include "velmoor/error_handling.hpp"

namespace N64Zarnet {

using native::Cond;
using native::Jump;
using native::Label;
using native::Move;
using native::Op2;
using native::Reg;
using native::Ret;
using native::Width;
using NOp = native::Operand;

namespace {

constexpr int64_t kKseg0 = -0x80000000LL;  // S0 - kKseg0 = rdram + 0x80000000

const void* host(auto* fn) { return reinterpret_cast<const void*>(fn); }

// Where calls lead until the mod system binds them.
void unbound_import_call(uint8_t*, zarnet_context*) {
    std::fprintf(stderr, "Live-translated code called an import that was never bound\n");
    velmoor::error_handling::terminate_process(1);
}
void unbound_reference_call(uint8_t*, zarnet_context*) {
    std::fprintf(stderr, "Live-translated code called a base function that was never bound\n");
    velmoor::error_handling::terminate_process(1);
}
// The mod system supplies no syscall handler: live-translated code has no use for one.
void unhandled_syscall(uint8_t*, zarnet_context*, int32_t vram) {
    std::fprintf(stderr, "Live-translated code executed a syscall at 0x%08X\n", static_cast<uint32_t>(vram));
    velmoor::error_handling::terminate_process(1);
}

}  // namespace

struct LiveGeneratorContext {
    struct InnerCall {
        size_t function_index;
        Jump jump;
    };
    struct PendingDispatch {
        std::vector<std::string> labels;
        native::Table table;
    };
    struct SwitchErrorJump {
        uint32_t instr_vram;
        uint32_t jtbl_vram;
        Jump jump;
        std::string function_name;
    };

    std::string function_name;
    std::map<std::string, Label> labels;
    std::map<std::string, std::vector<Jump>> pending_gotos;
    std::vector<Label> function_labels;  // by function index; invalid until started
    std::vector<InnerCall> inner_calls;
    std::vector<PendingDispatch> pending_dispatches;
    std::vector<std::pair<ReferenceJumpDetails, native::Slot>> reference_calls;
    std::unordered_multimap<size_t, native::Slot> import_calls;
    std::vector<SwitchErrorJump> switch_error_jumps;
    std::optional<Jump> open_branch;
};

// ---- output ---------------------------------------------------------------------------

void LiveGeneratorOutput::set_reference_symbol_jump(size_t i, TranslatedFunc* func) {
    if (i < reference_symbol_jumps.size() && code) code->set_slot(reference_symbol_jumps[i].second, host(func));
}

void LiveGeneratorOutput::populate_import_symbol_jumps(size_t import_index, TranslatedFunc* func) {
    if (!code) return;
    auto [begin, end] = import_symbol_jumps.equal_range(import_index);
    for (auto it = begin; it != end; ++it) code->set_slot(it->second, host(func));
}

// ---- generator ---------------------------------------------------------------------------

LiveGenerator::LiveGenerator(size_t num_funcs, const LiveGeneratorInputs& inputs)
    : compiler_(std::make_unique<native::Emitter>()),
      inputs_(inputs),
      context_(std::make_unique<LiveGeneratorContext>()) {
    context_->function_labels.resize(num_funcs);
}

LiveGenerator::~LiveGenerator() = default;

void LiveGenerator::enable_listing() const {
    if (compiler_) compiler_->enable_listing();
}

std::string LiveGenerator::listing() const { return compiler_ ? compiler_->listing() : std::string(); }

void LiveGenerator::load_rdram(Reg dst) const { compiler_->op2(Op2::Add, Width::W64, dst, Reg::S0, NOp::imm(kKseg0)); }

// A runtime entry the unit cannot work without; a missing one fails the unit.
void LiveGenerator::call_runtime(const void* entry) const {
    if (entry == nullptr) {
        errored_ = true;
        return;
    }
    compiler_->call_host(entry, Ret::None);
}

void LiveGenerator::run_hook(size_t slot) const {
    load_rdram(Reg::R0);
    compiler_->mov(Move::M64, Reg::R1, Reg::S1);
    compiler_->mov(Move::M64, Reg::R2, NOp::imm(static_cast<int64_t>(slot)));
    call_runtime(host(inputs_.run_hook));
}

void LiveGenerator::process_binary_op(const BinaryOp& op, const InstructionContext& ctx) const {
    LiveOperations(*compiler_, {inputs_.reference_section_addresses, inputs_.local_section_addresses}, errored_)
        .binary(op, ctx);
}

void LiveGenerator::process_unary_op(const UnaryOp& op, const InstructionContext& ctx) const {
    LiveOperations(*compiler_, {inputs_.reference_section_addresses, inputs_.local_section_addresses}, errored_)
        .unary(op, ctx);
}

void LiveGenerator::process_store_op(const StoreOp& op, const InstructionContext& ctx) const {
    LiveOperations(*compiler_, {inputs_.reference_section_addresses, inputs_.local_section_addresses}, errored_)
        .store(op, ctx);
}

void LiveGenerator::emit_muldiv(mips::InstrId instr_id, int reg1, int reg2) const {
    LiveOperations(*compiler_, {}, errored_).muldiv(instr_id, reg1, reg2);
}

void LiveGenerator::emit_function_start(const std::string& function_name, size_t func_index) const {
    context_->function_name = function_name;
    const Label entry = compiler_->label();
    if (func_index >= context_->function_labels.size()) {
        errored_ = true;
        return;
    }
    context_->function_labels[func_index] = entry;
    compiler_->enter(native::Args::InSaved);
    compiler_->op2(Op2::Sub, Width::W64, Reg::S0, Reg::S0, NOp::imm(kKseg0));
    // hi, lo and the compare flag start at 0, as in the C form.
    for (Reg r : {Reg::S2, Reg::S3, Reg::S4}) compiler_->mov(Move::M64, r, NOp::imm(0));
    if (auto it = inputs_.entry_func_hooks.find(func_index); it != inputs_.entry_func_hooks.end()) run_hook(it->second);
}

void LiveGenerator::emit_function_end() const {
    auto& c = *context_;
    if (!c.pending_gotos.empty()) errored_ = true;
    for (const auto& dispatch : c.pending_dispatches) {
        for (size_t i = 0; i < dispatch.labels.size(); ++i) {
            auto it = c.labels.find(dispatch.labels[i]);
            if (it == c.labels.end()) {
                errored_ = true;
                break;
            }
            compiler_->set_table_entry(dispatch.table, i, it->second);
        }
    }
    c.pending_dispatches.clear();
    c.labels.clear();
    c.pending_gotos.clear();
    if (c.open_branch) errored_ = true;
    c.open_branch.reset();
}

void LiveGenerator::emit_label(const std::string& label_name) const {
    const Label label = compiler_->label();
    auto& c = *context_;
    if (auto it = c.pending_gotos.find(label_name); it != c.pending_gotos.end()) {
        for (Jump j : it->second) compiler_->set_label(j, label);
        c.pending_gotos.erase(it);
    }
    c.labels.emplace(label_name, label);  // a repeated name keeps its first label
}

void LiveGenerator::emit_goto(const std::string& target) const {
    const Jump jump = compiler_->jump();
    auto& c = *context_;
    if (auto it = c.labels.find(target); it != c.labels.end()) {
        compiler_->set_label(jump, it->second);
    } else {
        c.pending_gotos[target].push_back(jump);
    }
}

void LiveGenerator::emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) const {
    auto& c = *context_;
    if (c.open_branch) {
        errored_ = true;
        return;
    }
    const UnaryOpType conv0 = op.operands.operand_operations[0];
    const UnaryOpType conv1 = op.operands.operand_operations[1];
    const auto low_half = [](Operand k) { return k == Operand::FdU32L || k == Operand::FsU32L || k == Operand::FtU32L; };
    if ((conv0 != UnaryOpType::None && conv0 != UnaryOpType::ToS64) || conv1 != UnaryOpType::None ||
        low_half(op.operands.operands[0]) || low_half(op.operands.operands[1]) || ctx.reloc_type != 0) {
        errored_ = true;
        return;
    }
    const bool is_signed = conv0 == UnaryOpType::ToS64;
    // The jump skips the block, so it is taken when the condition is false.
    Cond skip;
    switch (op.comparison) {
        case BinaryOpType::Equal: skip = Cond::Ne; break;
        case BinaryOpType::NotEqual: skip = Cond::Eq; break;
        case BinaryOpType::Less: skip = is_signed ? Cond::GeS : Cond::GeU; break;
        case BinaryOpType::LessEq: skip = is_signed ? Cond::GtS : Cond::GtU; break;
        case BinaryOpType::Greater: skip = is_signed ? Cond::LeS : Cond::LeU; break;
        case BinaryOpType::GreaterEq: skip = is_signed ? Cond::LtS : Cond::LtU; break;
        default: errored_ = true; return;
    }
    LiveOperations ops(*compiler_, {}, errored_);
    const NOp a = ops.int_operand(op.operands.operands[0], ctx, Reg::R2);
    const NOp b = ops.int_operand(op.operands.operands[1], ctx, Reg::R3);
    c.open_branch = compiler_->cmp_jump(skip, Width::W64, a, b);
}

void LiveGenerator::emit_branch_close() const {
    auto& c = *context_;
    if (!c.open_branch) {
        errored_ = true;
        return;
    }
    compiler_->set_label(*c.open_branch, compiler_->label());
    c.open_branch.reset();
}

// ---- calls ------------------------------------------------------------------------------------

void LiveGenerator::emit_function_call_lookup(uint32_t addr) const {
    if (inputs_.get_function == nullptr) {
        errored_ = true;
        return;
    }
    compiler_->mov(Move::M64, Reg::R0, NOp::imm(static_cast<int32_t>(addr)));
    compiler_->call_host(host(inputs_.get_function), Ret::Int);
    compiler_->mov(Move::M64, Reg::R3, Reg::R0);
    load_rdram(Reg::R0);
    compiler_->mov(Move::M64, Reg::R1, Reg::S1);
    compiler_->icall(Reg::R3, Ret::None);
}

void LiveGenerator::emit_function_call_by_register(int reg) const {
    if (inputs_.get_function == nullptr) {
        errored_ = true;
        return;
    }
    const NOp slot = reg == 0 ? NOp::imm(0) : NOp::mem(Reg::S1, static_cast<int32_t>(offsetof(zarnet_context, r0)) + reg * 8);
    compiler_->mov(Move::S32, Reg::R0, slot);
    compiler_->call_host(host(inputs_.get_function), Ret::Int);
    compiler_->mov(Move::M64, Reg::R3, Reg::R0);
    load_rdram(Reg::R0);
    compiler_->mov(Move::M64, Reg::R1, Reg::S1);
    compiler_->icall(Reg::R3, Ret::None);
}

void LiveGenerator::emit_function_call(const Context&, size_t function_index) const {
    load_rdram(Reg::R0);
    compiler_->mov(Move::M64, Reg::R1, Reg::S1);
    context_->inner_calls.push_back({function_index, compiler_->call()});
}

void LiveGenerator::emit_function_call_reference_symbol(const Context&, uint16_t section_index, size_t symbol_index,
                                                        uint32_t target_section_offset) const {
    load_rdram(Reg::R0);
    compiler_->mov(Move::M64, Reg::R1, Reg::S1);
    if (section_index == IMPORT_SECTION) {
        const native::Slot slot = compiler_->new_slot(host(&unbound_import_call));
        compiler_->call_slot(slot, Ret::None);
        context_->import_calls.emplace(symbol_index, slot);
    } else {
        const native::Slot slot = compiler_->new_slot(host(&unbound_reference_call));
        compiler_->call_slot(slot, Ret::None);
        context_->reference_calls.push_back({{section_index, target_section_offset}, slot});
    }
}

void LiveGenerator::emit_named_function_call(const std::string&) const { errored_ = true; }

void LiveGenerator::emit_return(const Context&, size_t func_index) const {
    if (auto it = inputs_.return_func_hooks.find(func_index); it != inputs_.return_func_hooks.end()) {
        run_hook(it->second);
    }
    compiler_->ret();
}

// ---- jump tables ---------------------------------------------------------------------------------

void LiveGenerator::emit_switch(const Context& context, const JumpTable& jtbl, int reg) const {
    auto& c = *context_;
    LiveGeneratorContext::PendingDispatch dispatch;
    for (uint32_t entry : jtbl.entries) dispatch.labels.push_back(fmt::format("L_{:08X}", entry));
    dispatch.table = compiler_->new_table(jtbl.entries.size());

    // R0 = the console address of the selected entry, then its byte offset in the table.
    const NOp slot = reg == 0 ? NOp::imm(0) : NOp::mem(Reg::S1, static_cast<int32_t>(offsetof(zarnet_context, r0)) + reg * 8);
    compiler_->mov(Move::M64, Reg::R0, slot);
    if (jtbl.section_index >= context.sections.size()) {
        errored_ = true;
        return;
    }
    const Section& section = context.sections[jtbl.section_index];
    if (section.relocatable) {
        size_t index = jtbl.section_index;
        if (!inputs_.original_section_indices.empty()) {
            if (index >= inputs_.original_section_indices.size()) {
                errored_ = true;
                return;
            }
            index = static_cast<uint16_t>(inputs_.original_section_indices[index]);
        }
        if (inputs_.local_section_addresses == nullptr) {
            errored_ = true;
            return;
        }
        compiler_->mov(Move::S32, Reg::R1, NOp::abs(inputs_.local_section_addresses + index));
        if (jtbl.vram != section.vram) {
            compiler_->op2(Op2::Add, Width::W64, Reg::R1, Reg::R1, NOp::imm(static_cast<uint32_t>(jtbl.vram - section.vram)));
        }
        compiler_->op2(Op2::Sub, Width::W64, Reg::R0, Reg::R0, Reg::R1);
    } else {
        compiler_->op2(Op2::Sub, Width::W64, Reg::R0, Reg::R0, NOp::imm(static_cast<int32_t>(jtbl.vram)));
    }
    const Jump out_of_range =
        compiler_->cmp_jump(Cond::GeU, Width::W64, Reg::R0, NOp::imm(static_cast<int64_t>(jtbl.entries.size()) * 4));
    c.switch_error_jumps.push_back({jtbl.jr_vram, jtbl.vram, out_of_range, c.function_name});
    // 4-byte console entries become 8-byte native addresses.
    compiler_->op2(Op2::Add, Width::W64, Reg::R0, Reg::R0, Reg::R0);
    compiler_->load_table_address(Reg::R1, dispatch.table);
    compiler_->ijump(NOp::mem(Reg::R1, Reg::R0));
    c.pending_dispatches.push_back(std::move(dispatch));
}

// The whole dispatch is in emit_switch; these exist for the C form.
void LiveGenerator::emit_jtbl_addend_declaration(const JumpTable&, int) const {}
void LiveGenerator::emit_case(int, const std::string&) const {}
void LiveGenerator::emit_switch_error(uint32_t, uint32_t) const {}
void LiveGenerator::emit_switch_close() const {}
void LiveGenerator::emit_check_fr(int) const {}
void LiveGenerator::emit_check_nan(int, bool) const {}
void LiveGenerator::emit_comment(const std::string&) const {}

// ---- runtime services -----------------------------------------------------------------------------

void LiveGenerator::emit_cop0_status_read(int reg) const {
    if (reg == 0) return;
    compiler_->mov(Move::M64, Reg::R0, Reg::S1);
    if (inputs_.cop0_status_read == nullptr) {
        errored_ = true;
        return;
    }
    compiler_->call_host(host(inputs_.cop0_status_read), Ret::Int);
    compiler_->mov(Move::M64, NOp::mem(Reg::S1, static_cast<int32_t>(offsetof(zarnet_context, r0)) + reg * 8), Reg::R0);
}

void LiveGenerator::emit_cop0_status_write(int reg) const {
    compiler_->mov(Move::M64, Reg::R0, Reg::S1);
    compiler_->mov(Move::M64, Reg::R1,
                   reg == 0 ? NOp::imm(0) : NOp::mem(Reg::S1, static_cast<int32_t>(offsetof(zarnet_context, r0)) + reg * 8));
    call_runtime(host(inputs_.cop0_status_write));
}

void LiveGenerator::emit_cop1_cs_read(int reg) const {
    if (reg == 0) return;
    compiler_->call_host(host(&get_cop1_cs), Ret::Int);
    compiler_->mov(Move::S32, NOp::mem(Reg::S1, static_cast<int32_t>(offsetof(zarnet_context, r0)) + reg * 8), Reg::R0);
}

void LiveGenerator::emit_cop1_cs_write(int reg) const {
    compiler_->mov(Move::M64, Reg::R0,
                   reg == 0 ? NOp::imm(0) : NOp::mem(Reg::S1, static_cast<int32_t>(offsetof(zarnet_context, r0)) + reg * 8));
    compiler_->call_host(host(&set_cop1_cs), Ret::None);
}

void LiveGenerator::emit_syscall(uint32_t instr_vram) const {
    load_rdram(Reg::R0);
    compiler_->mov(Move::M64, Reg::R1, Reg::S1);
    compiler_->mov(Move::M64, Reg::R2, NOp::imm(static_cast<int32_t>(instr_vram)));
    compiler_->call_host(inputs_.syscall_handler ? host(inputs_.syscall_handler) : host(&unhandled_syscall), Ret::None);
}

void LiveGenerator::emit_do_break(uint32_t instr_vram) const {
    compiler_->mov(Move::M64, Reg::R0, NOp::imm(static_cast<int64_t>(instr_vram)));
    call_runtime(host(inputs_.do_break));
}

void LiveGenerator::emit_pause_self() const {
    load_rdram(Reg::R0);
    call_runtime(host(inputs_.pause_self));
}

void LiveGenerator::emit_trigger_event(uint32_t event_index) const {
    load_rdram(Reg::R0);
    compiler_->mov(Move::M64, Reg::R1, Reg::S1);
    compiler_->mov(Move::M64, Reg::R2, NOp::imm(static_cast<int64_t>(uint32_t(event_index + inputs_.base_event_index))));
    call_runtime(host(inputs_.trigger_event));
}

// ---- finish ------------------------------------------------------------------------------------------

LiveGeneratorOutput LiveGenerator::finish() {
    LiveGeneratorOutput out;
    if (errored_ || finished_) return out;
    finished_ = true;
    auto& c = *context_;
    for (const auto& call : c.inner_calls) {
        if (call.function_index >= c.function_labels.size() || !c.function_labels[call.function_index].valid()) {
            return out;
        }
        compiler_->set_label(call.jump, c.function_labels[call.function_index]);
    }
    if (!c.switch_error_jumps.empty()) {
        if (inputs_.switch_error == nullptr) return out;
        std::vector<Jump> to_return;
        for (const auto& error : c.switch_error_jumps) {
            compiler_->set_label(error.jump, compiler_->label());
            auto name = std::make_unique<char[]>(error.function_name.size() + 1);
            std::memcpy(name.get(), error.function_name.c_str(), error.function_name.size() + 1);
            compiler_->mov(Move::M64, Reg::R0, NOp::imm(static_cast<int64_t>(reinterpret_cast<uintptr_t>(name.get()))));
            compiler_->mov(Move::M64, Reg::R1, NOp::imm(static_cast<int64_t>(error.instr_vram)));
            compiler_->mov(Move::M64, Reg::R2, NOp::imm(static_cast<int64_t>(error.jtbl_vram)));
            compiler_->call_host(host(inputs_.switch_error), Ret::None);
            to_return.push_back(compiler_->jump());
            out.string_literals.push_back(std::move(name));
        }
        // The entry never returns; should it, the function returns plainly.
        const Label done = compiler_->label();
        compiler_->ret();
        for (Jump j : to_return) compiler_->set_label(j, done);
        c.switch_error_jumps.clear();
    }

    std::unique_ptr<native::CodeBlock> block = compiler_->generate();
    if (!block) {
        out.string_literals.clear();
        return out;
    }
    out.code_size = block->code_size();
    out.functions.resize(c.function_labels.size(), nullptr);
    for (size_t i = 0; i < c.function_labels.size(); ++i) {
        if (c.function_labels[i].valid()) out.functions[i] = block->entry<TranslatedFunc>(c.function_labels[i]);
    }
    out.reference_symbol_jumps = std::move(c.reference_calls);
    out.import_symbol_jumps = std::move(c.import_calls);
    out.code = std::move(block);
    // The emitter stays until destruction, so a stray call after finish()
    // lands in a block that is never generated instead of a null emitter.
    errored_ = false;
    out.good = true;
    return out;
}

// ---- shims ---------------------------------------------------------------------------------------------

ShimFunction::ShimFunction(void (*function)(uint8_t*, zarnet_context*, uint64_t), uint64_t value) {
    native::Emitter e;
    const Label entry = e.label();
    e.enter(native::Args::InScratch);
    e.mov(Move::M64, Reg::R2, NOp::imm(static_cast<int64_t>(value)));
    e.tail_call_host(host(function));
    code = e.generate();
    if (code) func = code->entry<TranslatedFunc>(entry);
}

ShimFunction::~ShimFunction() {
    func = nullptr;
    code.reset();
}

}  // namespace N64Zarnet

#pragma once
// The native backend of the generator interface: the functions of one unit of
// MIPS code (a mod's code, or the base functions a ROM patch changed) become
// one block of x86-64 code while mods load.
//
// Lifecycle: construct with the function count and the runtime's entry points;
// translate every function through it (each bracketed by emit_function_start
// and emit_function_end, never interleaved); call finish() once (a second
// call gives an output that is not good); keep the
// returned output for as long as its functions may run. The output owns the
// code, the name strings the code hands to the dispatch-error entry, and the
// writable pointer slots of calls that are bound later: calls into the base
// program and to imports go through those slots, which the mod system fills
// (set_reference_symbol_jump, populate_import_symbol_jumps) before the code
// runs. Until then a slot leads to a stub that reports the unbound call and
// ends the program.
//
// Generated functions keep hi, lo and the float compare flag as locals,
// cleared at entry (see live_operations.hpp for the frame). The section
// address tables and the runtime entry points are embedded by address: they
// must stay in place while the code may run.
//
// Guest registers in host registers: the operations of one function are
// collected until emit_function_end and emitted then. The guest values used
// most in the function (loop bodies weigh more) get cache registers for the
// whole function: loaded at entry, written back (those the function may
// change) before every call, return, hook, system call, break, dispatch error
// and other operation that needs the context, and loaded again after it. The
// context seen at every such boundary is the one the uncached code shows;
// between them it may be stale. Float registers are cached likewise; an
// operation that reaches one through an integer view has it written back
// around it. Word moves, loads and stores of odd float registers test the FR
// mode (a frame flag kept from entry and after every call out): with FR
// clear they work on the upper half of the slot below in its cache
// register, otherwise they take a path placed after the function.
//
// Failures: the backend prints nothing. Anything it cannot express (a call by
// name, a branch opened twice or closed unopened, an unsupported branch or
// operation form, a goto or dispatch entry whose label the function never
// defines, a direct call of a function that was never started, a missing
// runtime entry) makes finish() return an output whose `good` is false and
// whose `refusal` tells the first such thing: the function, the console
// address the translator last named (note_address) and the reason.
//
// A dispatch through a jump table leaves through the dispatch-error entry
// when the jump register's address is not one of the table's entries: before
// the table, past its end, or between two entries.
//
// One thread uses a generator, its output and a shim at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "N64Zarnet/generator.hpp"
#include "N64Zarnet/live_operations.hpp"
#include "N64Zarnet/native_emitter.hpp"
#include "N64Zarnet/refusal.hpp"
#include "zarnet.h"

namespace N64Zarnet {

struct LiveGeneratorInputs {
    uint32_t base_event_index = 0;
    void (*cop0_status_write)(zarnet_context* ctx, gpr value) = nullptr;
    gpr (*cop0_status_read)(zarnet_context* ctx) = nullptr;
    void (*switch_error)(const char* func, uint32_t vram, uint32_t jtbl) = nullptr;  // never returns
    void (*do_break)(uint32_t vram) = nullptr;                                          // never returns
    TranslatedFunc* (*get_function)(int32_t vram) = nullptr;
    // Optional: without it a syscall reports itself and ends the program.
    void (*syscall_handler)(uint8_t* rdram, zarnet_context* ctx, int32_t instruction_vram) = nullptr;
    void (*pause_self)(uint8_t* rdram) = nullptr;
    void (*trigger_event)(uint8_t* rdram, zarnet_context* ctx, uint32_t event_index) = nullptr;
    const int32_t* reference_section_addresses = nullptr;
    const int32_t* local_section_addresses = nullptr;
    void (*run_hook)(uint8_t* rdram, zarnet_context* ctx, size_t hook_slot) = nullptr;
    std::unordered_map<size_t, size_t> entry_func_hooks;   // function index -> hook slot
    std::unordered_map<size_t, size_t> return_func_hooks;  // function index -> hook slot
    // When not empty: section index of the unit -> the base section it stands for.
    std::vector<size_t> original_section_indices;
};

struct ReferenceJumpDetails {
    uint16_t section = 0;
    uint32_t section_offset = 0;
};

class LiveGeneratorOutput {
public:
    LiveGeneratorOutput() = default;
    LiveGeneratorOutput(LiveGeneratorOutput&&) = default;
    LiveGeneratorOutput& operator=(LiveGeneratorOutput&&) = default;

    size_t num_reference_symbol_jumps() const { return reference_symbol_jumps.size(); }
    ReferenceJumpDetails get_reference_symbol_jump_details(size_t i) const { return reference_symbol_jumps[i].first; }
    void set_reference_symbol_jump(size_t i, TranslatedFunc* func);
    // Binds every call to import `import_index`.
    void populate_import_symbol_jumps(size_t import_index, TranslatedFunc* func);

    bool good = false;
    Refusal refusal;  // why, when not good
    std::vector<std::unique_ptr<char[]>> string_literals;
    std::unique_ptr<native::CodeBlock> code;  // jump tables live inside it, read-only
    size_t code_size = 0;
    std::vector<TranslatedFunc*> functions;  // by function index; null when never started
    std::vector<std::pair<ReferenceJumpDetails, native::Slot>> reference_symbol_jumps;
    std::unordered_multimap<size_t, native::Slot> import_symbol_jumps;
    // Calls are rebound through data slots, never by writing code, so there is
    // no second view of the code block.
    size_t executable_offset = 0;
};

struct LiveGeneratorContext;
struct OpKey;

class LiveGenerator final : public Generator {
public:
    LiveGenerator(size_t num_funcs, const LiveGeneratorInputs& inputs);
    ~LiveGenerator();
    LiveGenerator(const LiveGenerator&) = delete;
    LiveGenerator& operator=(const LiveGenerator&) = delete;

    LiveGeneratorOutput finish();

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
    void note_address(uint32_t vram) const override { address_ = vram; }
    bool wants_comments() const override { return false; }
    bool wants_text() const override { return false; }

    // Keeps a text listing of the code from here on (for traces and test failures).
    void enable_listing() const;
    std::string listing() const;

    struct Access;

private:
    // Fails the unit; the first reason is kept, with the current function and address.
    void refuse(std::string reason) const;
    void call_runtime(const void* entry) const;
    void load_rdram(native::Reg dst) const;
    void run_hook(size_t slot) const;
    LiveOperations operations() const;
    template <typename Emit>
    void record(const Access& access, Emit&& emit) const;
    void emit_recorded_function() const;
    void emit_recorded(size_t index) const;
    size_t mtc1_partner(size_t index) const;
    void branch_jump(const ConditionalBranchOp& op, const InstructionContext& ctx, bool when,
                     native::Label target) const;
    native::Label label_named(const std::string& name) const;
    void set_key(const OpKey& key) const;
    void choose_cached_values() const;
    void write_back(bool floats_too) const;
    void reload(bool floats_too) const;

    mutable std::unique_ptr<native::Emitter> compiler_;
    LiveGeneratorInputs inputs_;
    mutable std::unique_ptr<LiveGeneratorContext> context_;
    mutable bool errored_ = false;
    mutable uint32_t address_ = 0;
    mutable Refusal refusal_;
    bool finished_ = false;
};

// The mod loader's translation of one unit: every function of `context` in
// index order through one LiveGenerator made with `inputs` (each with a fresh
// text stream, no static-function lists and reference relocations tagged),
// stopping at the first refused function, then finish(). The output is good
// only when every function was translated and finished; otherwise its
// `refusal` says why. Running out of memory refuses the unit ("ran out of
// memory") instead of ending the program.
LiveGeneratorOutput recompile_unit_live(const Context& context, const LiveGeneratorInputs& inputs);

namespace detail {
// Test seam: called before each function recompile_unit_live translates
// (null: nothing), so a test can make translation run out of memory.
void set_unit_translation_hook(void (*hook)(size_t function_index));
}  // namespace detail

// A generated forwarding function: called as a TranslatedFunc, it calls
// `function` with the same rdram and context and the fixed `value`.
class ShimFunction {
public:
    ShimFunction(void (*function)(uint8_t* rdram, zarnet_context* ctx, uint64_t value), uint64_t value);
    ~ShimFunction();
    ShimFunction(const ShimFunction&) = delete;
    ShimFunction& operator=(const ShimFunction&) = delete;

    std::unique_ptr<native::CodeBlock> code;
    TranslatedFunc* func = nullptr;
};

}  // namespace N64Zarnet

// The native backend as a whole: generated functions run on a zarnet_context
// with guest memory and a recording fake of the runtime's entry points.
#include "N64Zarnet/live_generator.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cfenv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "N64Zarnet/live_operations.hpp"
#include "N64Zarnet/recompiler.hpp"
#include "context_builder.hpp"
#include "hand_made_program.hpp"
#include "mips_interpreter.hpp"
#include "pseudo_config.hpp"
#include "velmoor/guest_memory.hpp"
#include "child_process.hpp"
#include "guest_context_test.hpp"
#include "three_way_support.hpp"

namespace {

using namespace N64Zarnet;
using namespace n64zarnet_test;
using namespace n64zarnet_test::reg;
using mips::InstrId;

// The runtime as generated code sees it, recording every entry it reaches.
struct FakeRuntime {
    // The runtime entries are plain function pointers with no object behind them, so what they
    // record has to be static. SetUp clears both members, otherwise one test's calls would show up
    // in the next test's expected log.
    static inline std::vector<std::string> log;
    // Keyed by the signed form of a guest address, as lookup receives it: 0x80400000 is stored
    // under int32_t(0x80400000u), a negative number. Tests fill it after finish(), once the native
    // addresses exist.
    static inline std::map<int32_t, TranslatedFunc*> functions;

    // Keeps the low 32 bits only and leaves the float register layout alone. The test that needs
    // an FR change to move the odd registers installs its own function instead.
    static void status_write(zarnet_context* ctx, gpr value) {
        log.push_back(fmt::format("status_write {:x}", value));
        ctx->status_reg = uint32_t(value);
    }
    static gpr status_read(zarnet_context* ctx) {
        log.push_back("status_read");
        return ctx->status_reg;
    }
    static TranslatedFunc* lookup(int32_t vram) {
        log.push_back(fmt::format("lookup {:08X}", uint32_t(vram)));
        auto it = functions.find(vram);
        return it == functions.end() ? nullptr : it->second;
    }
    // The suffix appears only when the guest memory pointer arrives as null, so an expected entry
    // without it also checks that the generated code passed rdram through.
    static void syscall(uint8_t* rdram, zarnet_context*, int32_t vram) {
        log.push_back(fmt::format("syscall {:08X}{}", uint32_t(vram), rdram ? "" : " no rdram"));
    }
    static void break_(uint32_t vram) { log.push_back(fmt::format("break {:08X}", vram)); }
    static void pause(uint8_t*) { log.push_back("pause"); }
    static void event(uint8_t*, zarnet_context*, uint32_t index) { log.push_back(fmt::format("event {}", index)); }
    // Logging v0 shows when the hook ran: the value tells whether the function body had already
    // written its result.
    static void hook(uint8_t*, zarnet_context* ctx, size_t slot) {
        log.push_back(fmt::format("hook {} v0={}", slot, ctx->r2));
    }
    // Adds to v0 instead of setting it, so two calls leave 200 more than before and a lost or
    // doubled call changes the sum.
    static void import_a(uint8_t*, zarnet_context* ctx) {
        log.push_back("import_a");
        ctx->r2 += 100;
    }
    static void base_b(uint8_t*, zarnet_context* ctx) {
        log.push_back("base_b");
        ctx->r3 = ctx->r4 * 2;
    }
    static void shim_target(uint8_t*, zarnet_context* ctx, uint64_t value) {
        log.push_back(fmt::format("shim {:x} a0={}", value, ctx->r4));
    }
};

// Fills inputs_ with FakeRuntime's entries before each test. A test that needs something else,
// such as hooks, another status write or no syscall handler, changes inputs_ before it constructs
// the LiveGenerator that takes them.
class LiveGeneratorTest : public n64zarnet_test::GuestContextTest {
protected:
    void SetUp() override {
        GuestContextTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be checked here before going on.
        if (HasFatalFailure()) return;
        FakeRuntime::log.clear();
        FakeRuntime::functions.clear();
        // Event numbers in a unit count from this base: emit_trigger_event(2) must reach the
        // runtime as event 42.
        inputs_.base_event_index = 40;
        inputs_.cop0_status_write = &FakeRuntime::status_write;
        inputs_.cop0_status_read = &FakeRuntime::status_read;
        // The one entry here that is not a FakeRuntime recorder. It prints its message and exits
        // with status 1, so tests that reach it run the generated code in a child process.
        inputs_.switch_error = &::switch_error;
        inputs_.do_break = &FakeRuntime::break_;
        inputs_.get_function = &FakeRuntime::lookup;
        inputs_.syscall_handler = &FakeRuntime::syscall;
        inputs_.pause_self = &FakeRuntime::pause;
        inputs_.trigger_event = &FakeRuntime::event;
        // inputs_ holds pointers to the fixture's arrays, so an address a test writes into
        // local_sections_ later is seen through the same pointer. The arrays must outlive the code
        // that uses them.
        inputs_.reference_section_addresses = reference_sections_;
        inputs_.local_section_addresses = local_sections_;
        inputs_.run_hook = &FakeRuntime::hook;
    }

    static const BinaryOp& bin(InstrId id) { return binary_ops.at(id); }
    // Builds a register-form operand set as if decoded from rd, rs, rt; the other fields keep
    // their defaults, so no relocation is set. Branches use rs and rt and pass 0 for rd.
    static InstructionContext rc(int rd, int rs, int rt) {
        InstructionContext c;
        c.rd = rd, c.rs = rs, c.rt = rt;
        return c;
    }
    // The immediate is stored as its raw 16 bits, so -1 becomes 0xFFFF; the operation itself
    // decides whether to sign-extend it, as addiu does.
    static InstructionContext ic(int rt, int rs, int16_t imm) {
        InstructionContext c;
        c.rt = rt, c.rs = rs, c.imm16 = uint16_t(imm);
        return c;
    }
    // rt = imm
    static void li(const LiveGenerator& g, int rt, int16_t imm) { g.process_binary_op(bin(InstrId::addiu), ic(rt, 0, imm)); }

    // The ASSERTs leave only this helper, not the calling test, so a bad unit is reported without
    // calling a null pointer while the test's later checks still run.
    void run(const LiveGeneratorOutput& out, size_t index) {
        ASSERT_TRUE(out.good);
        ASSERT_NE(out.functions.at(index), nullptr);
        out.functions[index](rdram_, &ctx_);
    }

    int32_t reference_sections_[4] = {};
    int32_t local_sections_[4] = {};
    LiveGeneratorInputs inputs_;
    Context context_;
};

// v0 = a0 + (a0 - 1) + ... + 1 with a backward loop label and a forward exit.
TEST_F(LiveGeneratorTest, GotosReachLabelsDefinedBeforeAndAfterThem) {
    // The first argument is the number of function slots in the unit; emit_function_start then
    // names the slot it fills.
    LiveGenerator g(1, inputs_);
    g.emit_function_start("sum", 0);
    li(g, v0, 0);
    g.emit_label("L_80000004");
    // What follows up to emit_branch_close runs only when the condition holds, so this exits the
    // loop once a0 <= 0. With a0 = 10 the body adds 10, 9, ... 1 and v0 ends at 55; with -3 the
    // exit is taken at once and v0 stays 0.
    g.emit_branch_condition(conditional_branch_ops.at(InstrId::blez), rc(0, a0, 0));
    g.emit_goto("L_80000020");
    g.emit_branch_close();
    g.process_binary_op(bin(InstrId::addu), rc(v0, v0, a0));
    g.process_binary_op(bin(InstrId::addiu), ic(a0, a0, -1));
    g.emit_goto("L_80000004");
    g.emit_label("L_80000020");
    g.emit_return(context_, 0);
    g.emit_function_end();
    LiveGeneratorOutput out = g.finish();
    ctx_.r4 = 10;
    run(out, 0);
    EXPECT_EQ(ctx_.r2, 55u);
    ctx_.r4 = (uint64_t)-3;  // blez is signed
    run(out, 0);
    EXPECT_EQ(ctx_.r2, 0u);
}

TEST_F(LiveGeneratorTest, WhatTheBackendCannotExpressFailsTheUnit) {
    // A table with one target, 0x80000020, for which the case below places neither a case nor a
    // label, so the dispatch has an entry that leads nowhere.
    JumpTable table;
    table.vram = 0x80000100;
    table.jr_vram = 0x80000010;
    table.entries = {0x80000020};
    context_.sections.resize(1);
    // Each says which function, the address the translator last named and why.
    const struct {
        const char* what;
        std::function<void(const LiveGenerator&)> body;
        std::string reason;
    } cases[] = {
        {"a goto whose label never comes", [](const LiveGenerator& g) { g.emit_goto("L_80000040"); },
         "jump to L_80000040, which the function never places"},
        {"a call by name", [](const LiveGenerator& g) { g.emit_named_function_call("static_0_80000100"); },
         "call of static_0_80000100, a function the unit does not have"},
        {"a branch opened twice",
         [](const LiveGenerator& g) {
             // The second condition comes before the first block is closed. Blocks do not nest, so
             // this is refused even though a close follows.
             g.emit_branch_condition(conditional_branch_ops.at(InstrId::beq), rc(0, 1, 2));
             g.emit_branch_condition(conditional_branch_ops.at(InstrId::beq), rc(0, 1, 2));
             g.emit_branch_close();
         },
         "a branch inside the block of another branch"},
        {"a close without a branch", [](const LiveGenerator& g) { g.emit_branch_close(); },
         "a branch block closed that was never opened"},
        {"a relocated branch",
         [](const LiveGenerator& g) {
             InstructionContext c = rc(0, 1, 2);
             c.reloc_type = R_MIPS_LO16;
             g.emit_branch_condition(conditional_branch_ops.at(InstrId::beq), c);
             g.emit_branch_close();
         },
         "a branch form the native code cannot express"},
        {"a dispatch entry that is never defined",
         [&](const LiveGenerator& g) { g.emit_switch(context_, table, a0); },
         "jump-table entry L_80000020, which the function never places"},
        {"a direct call of a function never started",
         [&](const LiveGenerator& g) { g.emit_function_call(context_, 1); },
         "call of function 1, which was never translated"},
        {"an unsupported operation form",
         [](const LiveGenerator& g) {
             g.process_unary_op({UnaryOpType::Mask5, Operand::Rt, Operand::Rs, false, false}, rc(0, 1, 2));
         },
         "an operation form the native code cannot express"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two slots, of which only slot 0 is started. Slot 1 is therefore a valid index with no
        // code, which the direct-call case needs.
        LiveGenerator g(2, inputs_);
        g.emit_function_start("f", 0);
        // The faulty step sits between two noted addresses. A goto without a label is found out
        // only in finish(), after 0x80000014 was noted, yet the refusal must give 0x80000010, the
        // address in force when the goto was emitted.
        g.note_address(0x80000010);
        c.body(g);
        g.note_address(0x80000014);
        g.emit_return(context_, 0);
        g.emit_function_end();
        const LiveGeneratorOutput out = g.finish();
        EXPECT_FALSE(out.good);
        EXPECT_EQ(out.refusal.function_index, 0u);
        EXPECT_EQ(out.refusal.address, 0x80000010u);
        EXPECT_EQ(out.refusal.reason, c.reason);
    }

    // A runtime entry the code needs but the inputs lack fails the unit
    // instead of calling address 0.
    LiveGeneratorInputs lacking = inputs_;
    // Only the copy loses its entry, so the generators built from inputs_ below are unaffected.
    lacking.pause_self = nullptr;
    LiveGenerator no_pause(1, lacking);
    no_pause.emit_function_start("f", 0);
    no_pause.emit_pause_self();
    no_pause.emit_return(context_, 0);
    no_pause.emit_function_end();
    const LiveGeneratorOutput paused = no_pause.finish();
    EXPECT_FALSE(paused.good);
    EXPECT_EQ(paused.refusal.reason, "an operation whose runtime entry the unit was not given");

    // A label defined only in another function does not bind the goto.
    LiveGenerator cross(2, inputs_);
    cross.emit_function_start("f", 0);
    cross.emit_goto("L_80000040");
    cross.emit_return(context_, 0);
    cross.emit_function_end();
    cross.emit_function_start("g", 1);
    // The same label name in function g must not satisfy the goto in f. Names are local to a
    // function, so two functions may also use equal names, as the jump-table test does.
    cross.emit_label("L_80000040");
    cross.emit_return(context_, 1);
    cross.emit_function_end();
    EXPECT_FALSE(cross.finish().good);

    // A function never started is a null entry, and harmless while nobody calls it.
    LiveGenerator sparse(3, inputs_);
    sparse.emit_function_start("f", 0);
    sparse.emit_return(context_, 0);
    sparse.emit_function_end();
    LiveGeneratorOutput out = sparse.finish();
    EXPECT_TRUE(out.good);
    EXPECT_FALSE(sparse.finish().good);  // finish() belongs to one unit
    // Slots 1 and 2 were not started, but the list still has one entry per slot, so function
    // indices keep their meaning. The size is asserted because the next lines index into it.
    ASSERT_EQ(out.functions.size(), 3u);
    EXPECT_NE(out.functions[0], nullptr);
    EXPECT_EQ(out.functions[1], nullptr);
}

// One function per section kind: the jump register holds the console address
// of the selected entry; a section that moves is found through the table of
// load addresses.
TEST_F(LiveGeneratorTest, JumpTablesDispatchAndReportOutOfRangeEntries) {
    context_.sections.resize(2);
    context_.sections[0].vram = 0x80100000;
    context_.sections[1].vram = 0x80200000;
    context_.sections[1].relocatable = true;
    local_sections_[1] = int32_t(0x80340000u);  // where the relocatable section was loaded
    LiveGenerator g(2, inputs_);
    for (size_t f = 0; f < 2; ++f) {
        JumpTable table;
        table.section_index = uint16_t(f);
        table.vram = f == 0 ? 0x80100200 : 0x80200300;
        // Gives 0x80100100 for the fixed function and 0x80200200 for the moved one, the jump
        // addresses the error message must print further down.
        table.jr_vram = table.vram - 0x100;
        // Both functions use the same three targets; their labels do not clash because each
        // function has its own.
        table.entries = {0x80000010, 0x80000020, 0x80000030};
        g.emit_function_start(f == 0 ? "fixed" : "moved", f);
        // t6 is expected to hold the address of the selected table entry, not the word loaded from
        // it. The code finds the target from the distance between that address and the table's
        // start.
        g.emit_switch(context_, table, t6);
        for (size_t i = 0; i < table.entries.size(); ++i) g.emit_case(int(i), fmt::format("L_{:08X}", table.entries[i]));
        g.emit_switch_error(table.jr_vram, table.vram);
        g.emit_switch_close();
        // Labels are placed in reverse order, so a dispatch that took targets by position instead
        // of by label would return the wrong number. Results are 0 to 2 for the fixed function and
        // 10 to 12 for the moved one.
        for (int i = 2; i >= 0; --i) {
            g.emit_label(fmt::format("L_{:08X}", table.entries[i]));
            li(g, v0, int16_t(10 * f + i));
            g.emit_return(context_, f);
        }
        g.emit_function_end();
    }
    LiveGeneratorOutput out = g.finish();
    ASSERT_TRUE(out.good);
    // The moved section is linked at 0x80200000 with its table 0x300 bytes in, and loaded at
    // 0x80340000, so at run time the table lies at 0x80340300.
    const uint32_t runtime_table[2] = {0x80100200, 0x80340000 + 0x300};
    for (size_t f = 0; f < 2; ++f) {
        for (int i = 0; i < 3; ++i) {
            // r14 is t6, the jump register. Addresses in registers are sign-extended to 64 bits,
            // so entry 2 of the fixed table is 0xFFFFFFFF80100208.
            ctx_.r14 = zarnet_sext32(runtime_table[f] + 4 * i);
            run(out, f);
            EXPECT_EQ(ctx_.r2, 10 * f + i) << "function " << f << " entry " << i;
        }
    }
    // Past the end, before the start, and between two entries (which would
    // jump through half of one native entry).
    const char* const names[2] = {"fixed", "moved"};
    const uint32_t jr[2] = {0x80100100, 0x80200200}, tables[2] = {0x80100200, 0x80200300};
    for (size_t f = 0; f < 2; ++f) {
        // Three entries take 12 bytes, so 12 is the first offset past the end and -4 the one
        // before the start. 2 and 9 lie inside the table but are not multiples of four.
        for (int64_t offset : {12, -4, 2, 9}) {
            ctx_.r14 = zarnet_sext32(uint32_t(runtime_table[f] + offset));
            // The error path ends the process, so it runs in a child whose exit status and output
            // can be checked while the test goes on.
            auto result = zarnet_test::run_in_child([&] { out.functions[f](rdram_, &ctx_); });
            EXPECT_TRUE(result.exited);
            EXPECT_EQ(result.exit_status, 1);
            // The message names link-time addresses: the moved function reports its table at
            // 0x80200300, although r14 was computed from 0x80340300.
            EXPECT_EQ(result.out, fmt::format("Switch-case out of bounds in {} at 0x{:08X} for jump table at 0x{:08X}\n",
                                              names[f], jr[f], tables[f]))
                << names[f] << " at byte offset " << offset;
        }
    }
}

TEST_F(LiveGeneratorTest, HooksRunAtEntryAndBeforeEveryReturn) {
    // Maps a function index to the slot number handed to run_hook. Set before the generator is
    // built, since the hook calls become part of the generated function.
    inputs_.entry_func_hooks[0] = 7;
    inputs_.return_func_hooks[0] = 9;
    LiveGenerator g(1, inputs_);
    g.emit_function_start("hooked", 0);
    li(g, v0, 1);
    // This block has its own return, so the function has two exits and the return hook must be
    // present at both.
    g.emit_branch_condition(conditional_branch_ops.at(InstrId::beq), rc(0, a0, 0));
    li(g, v0, 2);
    g.emit_return(context_, 0);
    g.emit_branch_close();
    li(g, v0, 3);
    g.emit_return(context_, 0);
    g.emit_function_end();
    LiveGeneratorOutput out = g.finish();
    ctx_.r2 = 0;
    // The first call takes the branch: entry hook with v0 = 0, return hook with v0 = 2. r2 is not
    // reset before the second call, so its entry hook sees 2, and with a0 = 1 the other exit
    // reports 3.
    ctx_.r4 = 0;
    run(out, 0);
    ctx_.r4 = 1;
    run(out, 0);
    EXPECT_EQ(FakeRuntime::log,
              (std::vector<std::string>{"hook 7 v0=0", "hook 9 v0=2", "hook 7 v0=2", "hook 9 v0=3"}));
}

// Calls inside the unit are direct; calls to imports and base functions go
// through slots that are bound after generation and before the first call.
TEST_F(LiveGeneratorTest, CallsReachInnerFunctionsImportsAndBoundBaseFunctions) {
    LiveGenerator g(2, inputs_);
    g.emit_function_start("caller", 0);
    g.emit_function_call(context_, 1);  // defined after the call
    // The same import is called twice and each call gets its own slot under key 3, which is why
    // the count below is 2 and not 1.
    g.emit_function_call_reference_symbol(context_, IMPORT_SECTION, 3, 0);
    g.emit_function_call_reference_symbol(context_, IMPORT_SECTION, 3, 0);
    // A symbol in section 2 at offset 0x40. The slot's details carry that section and offset,
    // which is what a loader needs to find the function; imports are not counted among these
    // jumps.
    g.emit_function_call_reference_symbol(context_, 2, 17, 0x40);
    g.emit_return(context_, 0);
    g.emit_function_end();
    g.emit_function_start("callee", 1);
    g.process_binary_op(bin(InstrId::addiu), ic(v0, v0, 1));
    g.emit_return(context_, 1);
    g.emit_function_end();
    LiveGeneratorOutput out = g.finish();
    ASSERT_TRUE(out.good);
    ASSERT_EQ(out.num_reference_symbol_jumps(), 1u);
    EXPECT_EQ(out.get_reference_symbol_jump_details(0).section, 2);
    EXPECT_EQ(out.get_reference_symbol_jump_details(0).section_offset, 0x40u);
    EXPECT_EQ(out.import_symbol_jumps.count(3), 2u);
    EXPECT_EQ(out.executable_offset, 0u);

    // Unbound, the first import call reports itself and ends the program.
    auto unbound = zarnet_test::run_in_child([&] { out.functions[0](rdram_, &ctx_); });
    EXPECT_TRUE(unbound.exited);
    EXPECT_EQ(unbound.exit_status, 1);
    EXPECT_NE(unbound.err.find("import that was never bound"), std::string::npos) << unbound.err;

    // One call by import index must bind both slots of import 3; if either stayed unbound, the run
    // below would end the program.
    out.populate_import_symbol_jumps(3, &FakeRuntime::import_a);
    out.set_reference_symbol_jump(0, &FakeRuntime::base_b);
    // The inner callee makes v0 1, the two import calls add 200 for 201, and base_b sets v1 to 21
    // * 2 = 42. The direct call to the callee leaves no trace in the log, so only v0 shows it.
    ctx_.r2 = 0;
    ctx_.r4 = 21;
    run(out, 0);
    EXPECT_EQ(ctx_.r2, 201u);
    EXPECT_EQ(ctx_.r3, 42u);
    EXPECT_EQ(FakeRuntime::log, (std::vector<std::string>{"import_a", "import_a", "base_b"}));
}

TEST_F(LiveGeneratorTest, RuntimeServicesReachTheirEntries) {
    LiveGenerator g(2, inputs_);
    g.emit_function_start("services", 0);
    g.emit_cop0_status_write(a0);
    g.emit_cop0_status_read(v0);
    g.emit_cop0_status_read(0);  // nothing for $zero
    g.emit_cop1_cs_write(a1);
    // Read back before the later write of $zero, so v1 must show the 2 taken from a1.
    g.emit_cop1_cs_read(v1);
    g.emit_syscall(0x80001234);
    g.emit_do_break(0x80001238);
    g.emit_pause_self();
    g.emit_trigger_event(2);
    // Two ways to reach a function by address: a constant known when generating, and a register
    // read at run time. Both addresses map to the same target, which adds 1 to t0, so t0 must end
    // at 2.
    g.emit_function_call_lookup(0x80400000);
    g.emit_function_call_by_register(t9);
    // Writes $zero, which puts the host's rounding mode back to nearest; without it the mode set
    // from a1 would stay in force for the code that runs after this function.
    g.emit_cop1_cs_write(0);
    g.emit_return(context_, 0);
    g.emit_function_end();
    g.emit_function_start("target", 1);
    g.process_binary_op(bin(InstrId::addiu), ic(t0, t0, 1));
    g.emit_return(context_, 1);
    g.emit_function_end();
    LiveGeneratorOutput out = g.finish();
    ASSERT_TRUE(out.good);
    // Bound after finish(), since the generated function asks the runtime for the address only
    // when the call runs.
    FakeRuntime::functions[int32_t(0x80400000u)] = out.functions[1];
    FakeRuntime::functions[int32_t(0x80400100u)] = out.functions[1];
    ctx_.r4 = 0x24000001;
    ctx_.r5 = 2;  // round up
    ctx_.r25 = zarnet_sext32(0x80400100u);
    ctx_.r8 = 0;
    run(out, 0);
    EXPECT_EQ(ctx_.r2, 0x24000001u);
    EXPECT_EQ(ctx_.r3, 2u);
    EXPECT_EQ(ctx_.r8, 2u);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);  // the last write set mode 0
    EXPECT_EQ(FakeRuntime::log, (std::vector<std::string>{"status_write 24000001", "status_read", "syscall 80001234",
                                                          "break 80001238", "pause", "event 42", "lookup 80400000",
                                                          "lookup 80400100"}));

    // Without a syscall handler the syscall reports itself and ends the program.
    inputs_.syscall_handler = nullptr;
    LiveGenerator bare(1, inputs_);
    bare.emit_function_start("bare", 0);
    bare.emit_syscall(0x80005678);
    bare.emit_return(context_, 0);
    bare.emit_function_end();
    LiveGeneratorOutput bare_out = bare.finish();
    // Unlike a missing pause_self, a missing syscall handler does not fail the unit; the error
    // comes only when the syscall is executed.
    ASSERT_TRUE(bare_out.good);
    auto result = zarnet_test::run_in_child([&] { bare_out.functions[0](rdram_, &ctx_); });
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("syscall at 0x80005678"), std::string::npos) << result.err;
}

// A status write that sets FR moves the odd registers: word moves before and
// after it land in different places, in a loop so that the slot below is cached.
TEST_F(LiveGeneratorTest, OddRegisterWordsFollowAnFrChangeByACallOut) {
    // A lambda without captures, so it converts to the plain function pointer the inputs expect.
    // Unlike FakeRuntime::status_write it also applies the FR bit, which changes where the odd
    // registers live while the function is running.
    inputs_.cop0_status_write = [](zarnet_context* ctx, gpr value) {
        ctx->status_reg = uint32_t(value);
        zarnet_set_fr_mode(ctx, (value & ZARNET_STATUS_FR) != 0);
    };
    const UnaryOp& mtc1 = unary_ops.at(InstrId::mtc1);
    const UnaryOp& mfc1 = unary_ops.at(InstrId::mfc1);
    const BinaryOp& add_d = binary_ops.at(InstrId::add_d);
    InstructionContext to_f1, f2_twice;
    to_f1.fs = 1;
    to_f1.rt = a0;
    f2_twice.fd = 2, f2_twice.fs = 2, f2_twice.ft = 2;
    LiveGenerator g(1, inputs_);
    g.emit_function_start("modes", 0);
    g.emit_label("loop");
    g.process_unary_op(mtc1, to_f1);     // f1 = a0
    g.process_binary_op(add_d, f2_twice);  // uses f0..f2 as doubles: they are cached
    InstructionContext from_f1 = to_f1;
    from_f1.rt = v0;
    g.process_unary_op(mfc1, from_f1);  // v0 = f1
    // The call-out may change both the register file and its layout, so cached float values must
    // be in the context before it and must not be taken from the cache after it.
    g.emit_cop0_status_write(a1);
    InstructionContext f0_twice;
    f0_twice.fd = 0, f0_twice.fs = 0, f0_twice.ft = 0;
    g.process_binary_op(add_d, f0_twice);
    g.process_binary_op(bin(InstrId::addiu), ic(t0, t0, -1));
    // t0 starts at 2, so the loop runs twice, once with each layout.
    g.emit_branch_condition(conditional_branch_ops.at(InstrId::bgtz), ic(0, t0, 0));
    g.emit_goto("loop");
    g.emit_branch_close();
    g.emit_return(context_, 0);
    g.emit_function_end();
    LiveGeneratorOutput out = g.finish();
    ASSERT_TRUE(out.good);

    // Round 1 with FR clear: f1 is the upper word of f0; the status write sets FR.
    // Round 2 with FR set: f1 is its own slot's low word.
    zarnet_set_fr_mode(&ctx_, false);
    ctx_.r4 = 0x40000000;  // f0 becomes 2.0
    ctx_.r5 = ZARNET_STATUS_FR;
    ctx_.r8 = 2;
    ctx_.f0.u64 = 0;
    // An easily seen pattern: a word write to f1 with FR set must replace only the low half,
    // 22222222, and keep the upper 11111111.
    ctx_.f1.u64 = 0x1111111122222222ull;
    ctx_.f2.u64 = 0x3FF0000000000000ull;
    // Round 1 writes f0's upper word, making it 2.0, and doubles it to 4.0 after the status write.
    // Round 2 writes f1's own low word and doubles f0 to 8.0. f2 goes from 1.0 to 2.0 to 4.0.
    run(out, 0);
    EXPECT_EQ(ctx_.f0.u64, 0x4020000000000000ull);  // 2.0 from the first word, doubled in each round
    EXPECT_EQ(ctx_.f1.u64, 0x1111111140000000ull);  // written once FR was set
    EXPECT_EQ(ctx_.r2, 0x40000000u);
    EXPECT_EQ(ctx_.f2.u64, 0x4010000000000000ull);  // 1.0 doubled twice
}

TEST_F(LiveGeneratorTest, ShimPassesItsFixedValue) {
    // The shim has the ordinary two-argument signature and adds the fixed value as a third
    // argument. The value needs 40 bits, so cutting it to 32 would show in the log.
    ShimFunction shim(&FakeRuntime::shim_target, 0xABCDEF0123ull);
    ASSERT_NE(shim.func, nullptr);
    ctx_.r4 = 5;
    shim.func(rdram_, &ctx_);
    EXPECT_EQ(FakeRuntime::log, (std::vector<std::string>{"shim abcdef0123 a0=5"}));
}

// ---- translated functions against the reference interpreter and the C form -----------------

constexpr uint32_t kData = 0x80004000;

using Unit = HandMadeProgram;

// Starting point for one run: patterned memory with the program's image at kCode, then registers
// filled from a pattern, then the arguments. Later steps overwrite earlier ones, so their order
// matters.
State initial_state(const Unit& unit, std::array<uint64_t, 4> args, uint64_t seed, bool fr = false) {
    State s;
    s.memory.resize(kMemory);
    // Neighbouring bytes differ by 7 modulo 256, so a load from the wrong byte or in the wrong
    // byte order gives a different value. The seed shifts the whole pattern from run to run.
    for (size_t i = 0; i < kMemory; ++i) s.memory[i] = uint8_t(i * 7 + 3 + seed);
    const auto& image = unit.b.ctx.code_image;
    for (size_t i = 0; i + 4 <= image.size(); i += 4) {
        uint32_t be;
        std::memcpy(&be, image.data() + i, 4);
        // The image holds big-endian words; they are swapped to host order and written through the
        // guest memory accessor, which applies the layout that guest loads expect. Jump tables are
        // read from here too.
        zarnet_mem::write_u32(s.memory.data(), zarnet_sext32(kCode + uint32_t(i)), __builtin_bswap32(be));
    }
    zarnet_init_context(&s.ctx);
    // Starts at 1 because $zero must stay 0. Most values have upper halves that are not the sign
    // extension of the lower, such as 0x5555555555555555 for r5, so an operation that uses the
    // wrong width shows up.
    for (int r = 1; r < 32; ++r) zarnet_gpr_slots(&s.ctx)[r] = 0x1111111111111111ull * uint64_t(r % 15) + seed;
    // Doubles a little above 1.0, with a different value and a different low word for each
    // register: f1 is 1 + 1/256 plus one unit in the last place.
    for (int f = 0; f < 32; ++f) zarnet_fpr_slots(&s.ctx)[f].u64 = 0x3FF0000000000000ull + (uint64_t(f) << 44) + uint64_t(f);
    // Slots 4 to 7 are a0 to a3; this must come after the pattern fill, which would otherwise
    // overwrite the arguments.
    for (int i = 0; i < 4; ++i) zarnet_gpr_slots(&s.ctx)[4 + i] = args[i];
    // gp is the base of the random programs' loads and stores, and sp gives functions that save
    // registers a stack away from that data.
    s.ctx.r28 = zarnet_sext32(kData);
    s.ctx.r29 = zarnet_sext32(0x80008000u);
    zarnet_set_fr_mode(&s.ctx, fr);
    return s;
}

TEST_F(LiveGeneratorTest, TranslatedFunctionsAgreeWithTheReferenceInterpreter) {
    Unit unit = build_hand_made_program();
    LiveGeneratorOutput out = translate(unit, inputs_);
    ASSERT_TRUE(out.good);
    // Calls through a register, such as the jalr in f_calls, go through the lookup entry, so every
    // function's console address must be known there before anything runs.
    for (size_t i = 0; i < unit.b.ctx.functions.size(); ++i) {
        FakeRuntime::functions[int32_t(unit.b.ctx.functions[i].vram)] = out.functions[i];
    }
    // The most negative 32-bit value, sign-extended. Paired with ~0ull, which is -1, it makes the
    // signed division whose quotient does not fit in 32 bits; the run with a1 = 0 covers division
    // by zero.
    const uint64_t kMin32 = 0xFFFFFFFF80000000ull;
    const std::vector<std::pair<std::string, std::array<uint64_t, 4>>> runs = {
        {"f_arith", {1, 2, 3, 4}},
        {"f_arith", {kMin32, ~0ull, 0x7FFFFFFF, 31}},
        {"f_arith", {0x123456789ABCDEF0ull, 0x0FEDCBA987654321ull, 0x8000000000000000ull, 0x21}},
        {"f_muldiv", {7, 3, 100, 0}},
        {"f_muldiv", {kMin32, ~0ull, 0x7FFFFFFF, 0}},
        {"f_muldiv", {5, 0, 0xFFFFFFFFFFFFFFF0ull, 0}},
        {"f_loops", {5, 0, 0, 0}},
        {"f_loops", {1, 1, 1, ~0ull}},
        {"f_loops", {0, 9, 0, 1}},
        {"f_calls", {1, 2, 3, 4}},
        {"f_calls", {10, 20, ~0ull, 4}},
        {"f_jump_table", {0, 0, 0, 0}},
        {"f_jump_table", {2, 0, 0, 0}},
        {"f_jump_table", {3, 0, 0, 0}},
        {"f_jump_table", {100, 0, 0, 0}},
        {"f_switch_loop", {1, 7, 0, 0}},
        {"f_switch_loop", {23, 7, 0, 0}},
        {"f_switch_delay_slot", {1, 0, 0, 0}},
        {"f_switch_delay_slot", {9, 0, 0, 0}},
        {"f_zero_register", {5, 0, 0, 3}},
        {"f_long_loop", {7, 3, 5, zarnet_sext32(kData)}},
        {"f_long_loop", {30, 0xFFFFFFFF80000000ull, 50, zarnet_sext32(kData)}},
        {"f_live_across_calls", {5, 0, 0, 0}},
        {"f_float_loop", {3, 9, 0, zarnet_sext32(kData)}},
        {"f_float", {7, 2, 0, zarnet_sext32(kData)}},
        {"f_float", {uint64_t(-3), 5, 0, zarnet_sext32(kData)}},
        {"f_float", {1, 0, 0, zarnet_sext32(kData)}},
        {"f_delay_slot_writes", {3, 9, 0, 0}},
        {"f_delay_slot_writes", {0, 1, 4, 0}},
        {"f_double_words", {0, 0x40080000, 3, 0x3F800000}},
        {"f_float_moves", {0xC0490FDB, 1, 0, 0}},
        {"f_float_moves", {0x7FC00001, 5, 0, 0}},
        {"f_float_moves", {0x80000000, 3, 0, 0}},
        {"f_double_loop", {3, 6, 0, zarnet_sext32(kData)}},
        {"f_double_loop", {-40ull, 1, 0, zarnet_sext32(kData)}},
    };
    for (const auto& [name, args] : runs) {
        const size_t index = unit.b.ctx.functions_at_vram.at(unit.address.at(name)).front();
        // The float functions run with FR clear and set.
        const bool floats = name.rfind("f_float", 0) == 0 || name.rfind("f_double", 0) == 0;
        for (bool fr : {false, true}) {
            // Functions without float code run once, with FR clear; the float ones run in both
            // layouts, since an odd register names a different word in each.
            if (fr && !floats) continue;
            // Both runs start from the same state and have their own memory, so whatever one run
            // writes cannot reach the other before the comparison.
            State native = initial_state(unit, args, 0, fr);
            State reference = native;
            out.functions[index](native.memory.data(), &native.ctx);
            {
                // The inner block confines the configuration object and the interpreter to the
                // reference run; both are destroyed before the states are compared.
                PseudoConfig config(true);
                Interpreter interpreter(unit.b.ctx, reference.memory.data());
                interpreter.call(unit.address.at(name), reference.ctx);
            }
            expect_same(native, reference, fmt::format("{} with a0..a3 = {:x} {:x} {:x} {:x}, FR {}", name, args[0],
                                                       args[1], args[2], args[3], int(fr)));
        }
    }
}

// Straight-line code from a seeded generator: every integer operation,
// multiply/divide and load/store form that the three implementations share,
// on edge-heavy register values. The reference interpreter, the C text
// (compiled by the host compiler) and the native code must leave the same
// registers and the same guest memory.
class RandomProgram {
public:
    explicit RandomProgram(uint32_t seed) : rng_(seed) {}

    // count is the number of picks, not of instructions: a multiply or divide pick emits three and
    // the lwr pick two. The jr and its empty delay slot end the function.
    void body(Asm& a, int count) {
        for (int i = 0; i < count; ++i) one(a);
        a.jr(ra);
        a.nop();
    }

private:
    int pick(std::initializer_list<int> from) { return *(from.begin() + rng_() % from.size()); }
    // About one write in sixteen goes to $zero and must have no effect. gp and ra are left out on
    // purpose-relevant grounds: changing gp would send loads and stores to arbitrary addresses,
    // and changing ra would break the return.
    int dst() { return rng_() % 16 == 0 ? zero : pick({v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, s0, s1, s2, s3}); }
    int src() { return rng_() % 10 == 0 ? zero : pick({v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, s0, s1, s2, s3}); }
    // Six fixed values around the limits of a signed 16-bit field and one random value. A random
    // one such as 0xFFFF stands for the raw bits, which addiu reads as -1 and ori as 65535.
    int imm() { return pick({0, 1, -1, 0x7FFF, -0x8000, 0x1234, int(rng_() & 0xFFFF)}); }
    int sa() { return pick({0, 1, 15, 31, int(rng_() % 32)}); }
    // align must be a power of two for the mask to work: with 8, 0x1FF becomes 0x1F8. Every access
    // stays within 512 bytes of gp, so loads often meet earlier stores. With 1, the unaligned
    // forms get all byte positions.
    int offset(int align) { return int(rng_() % 0x200) & ~(align - 1); }

    void one(Asm& a) {
        // Cases 0 to 42 are written out and 43 falls to the default, a move through addu that also
        // sign-extends the low word. A new case needs a larger modulus here, or it cannot be
        // picked.
        switch (rng_() % 44) {
            case 0: a.addu(dst(), src(), src()); break;
            case 1: a.subu(dst(), src(), src()); break;
            case 2: a.and_(dst(), src(), src()); break;
            case 3: a.or_(dst(), src(), src()); break;
            case 4: a.xor_(dst(), src(), src()); break;
            case 5: a.nor(dst(), src(), src()); break;
            case 6: a.slt(dst(), src(), src()); break;
            case 7: a.sltu(dst(), src(), src()); break;
            case 8: a.daddu(dst(), src(), src()); break;
            case 9: a.dsubu(dst(), src(), src()); break;
            case 10: a.sll(dst(), src(), sa()); break;
            case 11: a.srl(dst(), src(), sa()); break;
            case 12: a.sra(dst(), src(), sa()); break;
            case 13: a.sllv(dst(), src(), src()); break;
            case 14: a.srlv(dst(), src(), src()); break;
            case 15: a.srav(dst(), src(), src()); break;
            case 16: a.dsll32(dst(), src(), sa()); break;
            case 17: a.dsra32(dst(), src(), sa()); break;
            case 18: a.dsrl(dst(), src(), sa()); break;
            case 19: a.addiu(dst(), src(), imm()); break;
            case 20: a.daddiu(dst(), src(), imm()); break;
            case 21: a.slti(dst(), src(), imm()); break;
            case 22: a.sltiu(dst(), src(), imm()); break;
            case 23: a.andi(dst(), src(), imm()); break;
            case 24: a.ori(dst(), src(), imm()); break;
            case 25: a.xori(dst(), src(), imm()); break;
            case 26: a.lui(dst(), imm()); break;
            case 27: {
                switch (rng_() % 6) {
                    case 0: a.mult(src(), src()); break;
                    case 1: a.multu(src(), src()); break;
                    case 2: a.div(src(), src()); break;
                    case 3: a.divu(src(), src()); break;
                    case 4: a.dmultu(src(), src()); break;
                    default: a.ddiv(src(), src()); break;
                }
                // Both halves are read straight away, so each result lands in registers that are
                // compared. If the same register is drawn twice, only HI survives.
                a.mflo(dst());
                a.mfhi(dst());
                break;
            }
            case 28: a.lw(dst(), offset(4), gp); break;
            case 29: a.lwu(dst(), offset(4), gp); break;
            case 30: a.lh(dst(), offset(2), gp); break;
            case 31: a.lhu(dst(), offset(2), gp); break;
            case 32: a.lb(dst(), offset(1), gp); break;
            case 33: a.lbu(dst(), offset(1), gp); break;
            case 34: a.ld(dst(), offset(8), gp); break;
            case 35: a.sw(src(), offset(4), gp); break;
            case 36: a.sh(src(), offset(2), gp); break;
            case 37: a.sb(src(), offset(1), gp); break;
            case 38: a.sd(src(), offset(8), gp); break;
            case 39: a.lwl(dst(), offset(1), gp); break;
            case 40: {
                // A partial lwr keeps the register's upper word in the native
                // form; from a sign-extended register all forms agree.
                const int r = dst();
                // A shift by 0 sign-extends the low word: 0x1234567880000000 becomes
                // 0xFFFFFFFF80000000.
                a.sll(r, r, 0);
                a.lwr(r, offset(1), gp);
                break;
            }
            case 41: a.swl(src(), offset(1), gp); break;
            case 42: a.swr(src(), offset(1), gp); break;
            default: a.addu(dst(), src(), zero); break;
        }
    }

    // Every choice comes from this one sequence, so adding, removing or reordering a draw changes
    // the program that a given seed stands for.
    std::mt19937 rng_;
};

TEST_F(LiveGeneratorTest, RandomStraightLineCodeAgreesAcrossInterpreterCTextAndNative) {
    // A fixed seed keeps the build reproducible; ZARNET_RANDOM_SEED picks another.
    const char* seed_text = std::getenv("ZARNET_RANDOM_SEED");
    // Base 0 accepts decimal, 0x-prefixed and octal text; text that is no number gives seed 0. The
    // seed in use is printed with a failure, so the run can be repeated.
    const uint32_t seed = seed_text ? uint32_t(std::strtoul(seed_text, nullptr, 0)) : 0x5EED0001u;
    SCOPED_TRACE(testing::Message() << "program seed " << std::hex << seed);
    Unit unit;
    constexpr int kFunctions = 24;
    for (int f = 0; f < kFunctions; ++f) {
        // Function f uses seed + f, so two runs whose seeds differ by less than 24 share some of
        // their programs.
        RandomProgram program(seed + uint32_t(f));
        unit.add(fmt::format("random_{}", f), [&](Asm& a) { program.body(a, 48); });
    }
    LiveGeneratorOutput out = translate(unit, inputs_);
    ASSERT_TRUE(out.good);

    // The C text of the whole unit is compiled once, before the loop; a text that is empty or does
    // not compile stops the test here, as there would be nothing to compare.
    const std::string text = c_text(unit);
    ASSERT_FALSE(text.empty());
    CompiledText compiled(text);
    ASSERT_TRUE(compiled.error().empty()) << compiled.error();

    std::mt19937_64 values(seed);
    const uint64_t edges[] = {0, 1, ~0ull, 0x7FFFFFFF, 0xFFFFFFFF80000000ull, 0x8000000000000000ull,
                              0x00000000FFFFFFFFull, 0x7FFFFFFFFFFFFFFFull};
    for (int f = 0; f < kFunctions; ++f) {
        const std::string name = fmt::format("random_{}", f);
        for (int run = 0; run < 4; ++run) {
            // The run number is the memory seed, so the four runs of a function load different
            // bytes. The zero arguments do not matter, because a0 to a3 are set again below.
            State start = initial_state(unit, {0, 0, 0, 0}, uint64_t(run));
            for (int r : {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, s0, s1, s2, s3}) {
                const uint64_t v = values();
                // A third of the values are edge cases, a third are sign-extended 32-bit values
                // and a third use all 64 bits. The remainders by 3 and by 8 are independent, so
                // all eight edges can come up.
                zarnet_gpr_slots(&start.ctx)[r] = v % 3 == 0 ? edges[v % 8] : v % 3 == 1 ? zarnet_sext32(uint32_t(v >> 7)) : v;
            }
            // Stops at the first disagreement, so a single fault does not fill the output with up
            // to 96 reports.
            if (!expect_three_ways_agree(unit, out, compiled, name, start, fmt::format("{} run {}", name, run))) return;
        }
    }
}

// Labels land on their own instruction whatever else the function aims at:
// a tail jump to an earlier function beside a loop back to the function's
// first instruction (the earlier address once pushed that label one
// instruction down, so the loop skipped its first instruction), two
// branches to one target, and a jump table whose entries repeat and include
// the function's start. Interpreter, C text and native code must agree.
TEST_F(LiveGeneratorTest, LabelsLandOnTheirInstructionsInAllThreeForms) {
    Unit unit;
    // Taken before add(), which moves next past the function; this is the address the tail jump
    // below needs.
    const uint32_t earlier = unit.next;
    unit.add("earlier", [](Asm& a) {
        a.jr(ra);
        a.addu(v1, v0, a1);
    });
    unit.add("f_tail_loop", [earlier](Asm& a) {
        a.label("start");
        a.addiu(v0, v0, 1);
        a.addiu(a0, a0, -1);
        // The target is the function's own first instruction, and the tail jump below aims at an
        // earlier address: two targets that must not disturb each other.
        a.bgtz(a0, "start");
        a.nop();
        // A jump without a link: earlier's jr $ra returns to the caller of f_tail_loop, and v1
        // becomes v0 + a1 on the way.
        a.j_addr(earlier);
        a.nop();
    });
    // Delay slots run whether or not the branch is taken, so the three paths give different sums:
    // 1001 when a0 is 0, 1011 when only the second branch is taken, and 1111 when neither is.
    unit.add("f_two_branches", [](Asm& a) {
        a.beq(a0, zero, "target");
        a.addiu(v0, v0, 1);
        a.bne(a1, zero, "target");
        a.addiu(v0, v0, 10);
        a.addiu(v0, v0, 100);
        a.label("target");
        a.addiu(v0, v0, 1000);
        a.jr(ra);
        a.nop();
    });
    // next is where the following function will start, so its code must fit in 0x80 bytes, 32
    // instructions. If it grew past that, the padding loop would add nothing and the entries would
    // no longer lie at this address.
    const uint32_t table = unit.next + 0x80;
    unit.add("f_table_repeats", [table](Asm& a) {
        a.label("start");
        a.addiu(a1, a1, 1);  // rounds
        a.addiu(a0, a0, 1);
        // Two table entries lead back to the start, so this count ends the loop: when a1 reaches 6
        // the branch leaves before the dispatch.
        a.slti(t2, a1, 6);
        a.beq(t2, zero, "out");
        a.andi(t3, a0, 3);  // delay slot
        a.sll(t3, t3, 2);
        // lw sign-extends its 16-bit offset. Adding 0x8000 first raises the upper half by one when
        // the low half is 0x8000 or more, which cancels the negative offset.
        a.lui(at, (table + 0x8000) >> 16);
        a.addu(at, at, t3);
        a.lw(t3, int16_t(table & 0xFFFF), at);
        a.jr(t3);
        a.nop();
        a.label("case_b");
        a.addiu(v0, v0, 5);
        a.b("start");
        a.addiu(v1, v1, 1);
        a.label("out");
        a.or_(t3, zero, zero);  // the jump register holds a table address in translated code
        a.jr(ra);
        a.nop();
        a.end_code();
        while (a.here() < table) a.nop();
        // The index is a0 & 3, so the fifth entry is not selected. Starting from zeros, the rounds
        // use entries 1, 2, 3, 0, 1; case_b runs three times, leaving v0 = 15 and v1 = 3.
        for (const char* entry : {"start", "case_b", "start", "case_b", "case_b"}) a.word_label(entry);
    });
    LiveGeneratorOutput out = translate(unit, inputs_);
    ASSERT_TRUE(out.good);
    const std::string text = c_text(unit);
    ASSERT_FALSE(text.empty());
    CompiledText compiled(text);
    ASSERT_TRUE(compiled.error().empty()) << compiled.error();

    const std::vector<std::pair<std::string, std::array<uint64_t, 4>>> runs = {
        {"f_tail_loop", {1, 5, 0, 0}},     {"f_tail_loop", {6, 5, 0, 0}},     {"f_two_branches", {0, 0, 0, 0}},
        {"f_two_branches", {1, 1, 0, 0}},  {"f_two_branches", {1, 0, 0, 0}},  {"f_table_repeats", {0, 0, 0, 0}},
        {"f_table_repeats", {1, 0, 0, 0}}, {"f_table_repeats", {2, 3, 0, 0}},
    };
    for (const auto& [name, args] : runs) {
        State start = initial_state(unit, args, 0);
        // initial_state fills v0 and v1 with a pattern; clearing them makes the results plain sums
        // that can be worked out by hand.
        zarnet_gpr_slots(&start.ctx)[v0] = 0;
        zarnet_gpr_slots(&start.ctx)[v1] = 0;
        expect_three_ways_agree(unit, out, compiled, name, start,
                                fmt::format("{} with a0..a3 = {:x} {:x} {:x} {:x}", name, args[0], args[1], args[2], args[3]));
    }
    // The loop ran a0 times: v1 = a0 + a1 from the earlier function.
    State check = initial_state(unit, {6, 5, 0, 0}, 0);
    zarnet_gpr_slots(&check.ctx)[v0] = 0;
    // Agreement alone would not show an error common to all three forms, so the native result is
    // also checked against fixed numbers. Six rounds give v0 = 6 and v1 = 6 + 5 = 11; a loop that
    // skipped its first instruction would leave 1 and 6.
    out.functions[unit.b.ctx.functions_at_vram.at(unit.address.at("f_tail_loop")).front()](check.memory.data(),
                                                                                           &check.ctx);
    EXPECT_EQ(check.ctx.r2, 6u);
    EXPECT_EQ(check.ctx.r3, 11u);
}

}  // namespace

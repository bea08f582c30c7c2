/*
 * Checks how MIPS functions are translated by recording the calls the translator makes on its code
 * generator. A test assembles a few words with Asm, places them in the sections of a
 * ContextBuilder and hands the context and a function index to translate, which runs the
 * translator with a RecordingGenerator and returns calls, text, console output and refusal as one
 * Translation. Function indices follow the order of the b.function calls, so the order of set-up
 * is part of the expected strings. The long-chain test also drives the C text output and
 * LiveGenerator, on a thread with a small stack.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <sstream>

#include <fmt/format.h>

#include "N64Zarnet/live_generator.hpp"
#include "N64Zarnet/recompiler.hpp"
#include "context_builder.hpp"
#include "mips_asm.hpp"
#include "pseudo_config.hpp"
#include "recording_generator.hpp"

namespace {

using namespace n64zarnet_test;
using namespace n64zarnet_test::reg;
using N64Zarnet::Context;
using Calls = std::vector<std::string>;

// Holds copies of everything one run produced, so a test can inspect it after the generator and
// the stream are gone. The member order matters: translate fills the struct by position.
struct Translation {
    bool ok;
    // One string per recorded generator call, in call order, with its operands after the name:
    // "call 1" calls the function at index 1, and "goto after_0" jumps to a label made by the
    // translator.
    Calls calls;
    std::vector<std::string> comments;
    std::string text;  // what the translator wrote to its stream
    std::string out;   // standard output
    std::string err;   // standard error
    // Instruction contexts in the order in which operations were recorded. The relocation tests
    // read from them which relocation, if any, reached an operation.
    std::vector<N64Zarnet::InstructionContext> contexts;
    N64Zarnet::Refusal refusal;  // when not ok
};

// With `print_refusal` the translator gets no Refusal and prints it.
Translation translate(const Context& ctx, size_t index, std::span<std::vector<uint32_t>> statics = {},
                      bool print_refusal = false) {
    // No call takes this object as an argument; it is declared here so that it is alive while the
    // translator runs.
    PseudoConfig config(true);
    RecordingGenerator gen;
    std::ostringstream text;
    N64Zarnet::Refusal refusal;
    // Both streams are captured because the translator reports tail calls on standard output and
    // ambiguous targets or printed refusals on standard error. GoogleTest allows one capturer per
    // stream at a time, so each capture has to be ended below before translate can be called
    // again.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok =
        N64Zarnet::recompile_function_custom(gen, ctx, index, text, statics, true, print_refusal ? nullptr : &refusal);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // The values go in by position, in the order of the members of Translation. When the refusal
    // was printed instead of returned, the last one is still the default-constructed Refusal.
    return {ok, gen.calls, gen.comments, text.str(), out, err, gen.contexts, refusal};
}

// Calls without the comments, which every instruction starts with.
Calls without_comments(const Calls& calls) {
    // A nop is recorded as nothing but its comment, so it vanishes from the filtered list.
    // Expected lists built this way therefore show no entry for nop delay slots.
    Calls out;
    for (const auto& c : calls)
        if (c != "comment") out.push_back(c);
    return out;
}

constexpr int kAdd32 = int(N64Zarnet::BinaryOpType::Add32);
// The recorded form of an addiu, built from the enum so that the expected lists survive a
// renumbering of BinaryOpType. Counting its occurrences shows how often a delay slot was emitted.
const std::string kAdd = "binary " + std::to_string(kAdd32);

// Follows one function through the translator with nothing filtered out. A delay slot is emitted
// twice: once as a copy at its branch or call, and once in place, where fall-through or a jump to
// its own address can reach it.
TEST(FunctionTranslation, ExampleCallSequence) {
    ContextBuilder b;
    const uint16_t s0 = b.section(0x80001000, 0x18);
    const uint16_t s1 = b.section(0x80002000, 0x8);
    Asm f(0x80001000);
    f.beq(a0, a1, "target");
    f.addiu(a0, a0, 1);
    f.jal(0x80002000);
    // The label sits on the delay slot of the jal, so the nop at 0x8000100C is also a branch
    // target. The call path has run its copy already and must jump over the one in place, hence
    // "goto after_0" before the label and "label after_0" behind the nop.
    f.label("target");
    f.nop();
    f.jr(ra);
    f.nop();
    Asm callee(0x80002000);
    callee.jr(ra);
    callee.nop();
    // Adding the caller first gives it index 0 and the callee index 1, which is where "start
    // caller 0" and "call 1" come from.
    b.function(s0, f, "caller");
    b.function(s1, callee, "callee");

    const Translation t = translate(b.ctx, 0);
    ASSERT_TRUE(t.ok) << t.err;
    const Calls expected = {
        "start caller 0",
        // 0 beq
        "comment", "branch 22", "comment", kAdd, "goto L_8000100C", "close",
        // 1 addiu
        "comment", kAdd,
        // 2 jal
        "comment", "comment", "call 1", "goto after_0",
        // 3 nop
        "label L_8000100C", "comment", "label after_0",
        // 4 jr
        "comment", "comment", "return",
        // 5 nop
        "comment",
        "end",
    };
    EXPECT_EQ(t.calls, expected);
    EXPECT_EQ(t.comments[0], "0x80001000: beq         $a0, $a1, L_8000100C");
    // Index 3, not 2, because the addiu has two comments: one for the copy inside the taken branch
    // and one for the instruction in place.
    EXPECT_EQ(t.comments[3], "0x80001008: jal         0x80002000");
    EXPECT_EQ(t.out, "");
    EXPECT_EQ(t.err, "");
}

TEST(FunctionTranslation, StubbedAndEmptyFunctions) {
    ContextBuilder b;
    const uint16_t s = b.section(0x80001000, 0x10);
    Asm f(0x80001000);
    f.word(0xFFFFFFFF);  // never decoded
    b.function(s, f, "stub");
    b.ctx.functions[0].stubbed = true;
    // No word is assembled, so the function has no instructions. It must still be opened and
    // closed in the output.
    Asm empty(0x80001008);
    b.function(s, empty, "empty");
    b.ctx.trace_entry = true;

    const Translation stub = translate(b.ctx, 0);
    EXPECT_TRUE(stub.ok);
    EXPECT_EQ(stub.calls, (Calls{"start stub 0", "end"}));
    // The trace line is written straight to the stream and not through the generator, so it shows
    // in the text but not in the calls. A stubbed function gets it too.
    EXPECT_EQ(stub.text, "    TRACE_ENTRY()\n");
    const Translation none = translate(b.ctx, 1);
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.calls, (Calls{"start empty 1", "end"}));
}

TEST(FunctionTranslation, LabelPlacement) {
    // A tail jump to an earlier function and a loop back to the first
    // instruction: the function's own label opens instruction 0 and the
    // earlier function's address is no label at all.
    ContextBuilder b;
    const uint16_t s = b.section(0x80000F00, 0x200);
    Asm earlier(0x80000F00);
    earlier.jr(ra);
    earlier.nop();
    // Added first so that it has index 0, which makes the tail jump show up as "call 0" followed
    // by "return".
    b.function(s, earlier, "earlier");
    Asm f(0x80001000);
    f.label("start");
    f.addiu(a0, a0, -1);
    f.bne(a0, zero, "start");
    f.nop();
    f.j_addr(0x80000F00);
    f.nop();
    b.function(s, f, "f");
    const Translation t = translate(b.ctx, 1);
    ASSERT_TRUE(t.ok) << t.refusal.reason;
    EXPECT_EQ(without_comments(t.calls),
              (Calls{"start f 1", "label L_80001000", kAdd, "branch 23", "goto L_80001000", "close", "call 0",
                     "return", "end"}));
    EXPECT_EQ(t.out, "[Info] Tail call in f to 0x80000F00\n");

    // Branches out of the function to where no function starts: past its
    // end, before its start.
    for (const uint32_t word : {0x14800004u, 0x1080FFF0u}) {  // bne $a0, $zero, 0x80001014 / beq ..., 0x80000FC4
        SCOPED_TRACE(word);
        ContextBuilder out;
        Asm h(0x80001000);
        // The low half of each word is a signed count of words from the delay slot at 0x80001004.
        // 0x0004 gives 0x80001004 + 0x10 = 0x80001014, beyond the end of h at 0x80001010. 0xFFF0
        // is -16 words and gives 0x80001004 - 0x40 = 0x80000FC4, inside the section but in no
        // function.
        h.word(word);
        h.nop();
        h.jr(ra);
        h.nop();
        out.function(out.section(0x80000F00, 0x200), h, "h");
        const Translation u = translate(out.ctx, 0);
        EXPECT_FALSE(u.ok);
        EXPECT_EQ(u.refusal.reason, fmt::format("branch to 0x{:08X}, outside the function where no function starts",
                                                word == 0x14800004u ? 0x80001014u : 0x80000FC4u));
        EXPECT_EQ(u.refusal.address, 0x80001000u);
        // An address outside the function must not get a label even when the branch to it is
        // refused, since no instruction of this function could carry it.
        EXPECT_EQ(std::count(u.calls.begin(), u.calls.end(), "label L_80000FC4"), 0);
    }
}

// The delay slot of a likely branch runs only when the branch is taken. The taken block therefore
// holds a copy, and the path that falls through has to jump over the instruction in place.
TEST(FunctionTranslation, LikelyBranchesSkipTheInPlaceDelaySlot) {
    ContextBuilder b;
    const uint16_t s = b.section(0x80001000, 0x100);
    Asm f(0x80001000);
    f.label("top");
    f.beql(a0, zero, "top");  // 0
    f.addiu(v0, v0, 1);       // 1: its delay slot
    f.bnel(a1, zero, "slot");  // 2: a likely branch to its own delay slot
    // This address is reached in two ways: falling through from the bnel must skip the addiu,
    // while a jump to the label must run it. Placing "goto skip_1" before "label L_8000100C"
    // serves both; the other order would skip the addiu for jumps as well.
    f.label("slot");
    f.addiu(v1, v1, 2);       // 3
    f.jr(ra);                 // 4
    f.nop();                  // 5
    // Nothing follows this branch, so there is no delay slot to copy into the block and none to
    // skip.
    f.bnel(a2, zero, "top");  // 6: likely branch as the last instruction
    b.function(s, f, "f");
    const Translation t = translate(b.ctx, 0);
    ASSERT_TRUE(t.ok) << t.refusal.reason;
    const Calls calls = without_comments(t.calls);
    const Calls expected = {
        "start f 0",
        "label L_80001000",
        // 0 beql: block with a copy of the addiu
        "branch 22", kAdd, "goto L_80001000", "close",
        // 1 addiu in place, skipped when 0 is not taken
        "goto skip_0", kAdd, "label skip_0",
        // 2 bnel
        "branch 23", kAdd, "goto L_8000100C", "close",
        // 3 its slot: the skip goto comes before the slot's label
        "goto skip_1", "label L_8000100C", kAdd, "label skip_1",
        // 4 jr and 5 its nop
        "return",
        // 6 bnel as the last instruction: no skip goto or label
        "branch 23", "goto L_80001000", "close",
        "end",
    };
    EXPECT_EQ(calls, expected);
}

TEST(FunctionTranslation, FailureStopsWithoutFunctionEnd) {
    ContextBuilder b;
    const uint16_t s = b.section(0x80001000, 0x100);
    Asm f(0x80001000);
    // Nine instructions that translate put the failing one at 0x80001000 + 9 * 4 = 0x80001024, the
    // address the refusal must name.
    for (int i = 0; i < 9; ++i) f.addiu(v0, v0, i);
    f.r(0x0A, v0, a0, a1);  // movz
    f.jr(ra);
    f.nop();
    b.function(s, f, "broken");
    const Translation t = translate(b.ctx, 0);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(std::count(t.calls.begin(), t.calls.end(), kAdd), 9);
    // The missing "end" is the point: output made before a refusal stays as it is and the function
    // is left open, so a caller has to look at the result and not at the output.
    EXPECT_EQ(t.calls.back(), "comment");  // the tenth instruction's comment, then nothing
    EXPECT_EQ(t.refusal.reason, "unsupported instruction movz");
    EXPECT_EQ(t.refusal.address, 0x80001024u);
    EXPECT_EQ(t.refusal.function_index, 0u);
    EXPECT_EQ(t.err, "");
}

TEST(FunctionTranslation, RefusalsWithoutARefusalArePrintedInOneLine) {
    ContextBuilder b;
    const uint16_t s = b.section(0x80001000, 0x100);
    Asm f(0x80001000);
    f.addiu(v0, v0, 1);
    f.r(0x0A, v0, a0, a1);  // movz
    b.function(s, f, "broken");
    Asm g(0x80001040);
    g.word(0x03E10008);  // jr $ra with a register in a reserved field
    b.function(s, g, "");
    // The empty statics argument is there only to reach print_refusal. The message goes to
    // standard error and ends in a single newline, and it carries the same reason and address that
    // a Refusal would.
    const Translation named = translate(b.ctx, 0, {}, true);
    EXPECT_FALSE(named.ok);
    EXPECT_EQ(named.err, "Refused function broken: unsupported instruction movz (at 0x80001004)\n");
    // Without a name the function is named by its address.
    const Translation unnamed = translate(b.ctx, 1, {}, true);
    EXPECT_EQ(unnamed.err, "Refused function 0x80001040: undecodable instruction 0x03E10008 (at 0x80001040)\n");
}

// One instruction (or a short sequence) translated alone; the rule tables.
struct RuleCase {
    const char* what;
    std::function<void(Asm&)> code;
    // Compared only when the case is expected to succeed; a refused case leaves whatever was
    // recorded before the refusal unchecked.
    Calls calls;  // without comments
    std::string out;
    std::string reason;  // of the refusal
    // Last and true by default, so a row that should translate can leave it out and a refused row
    // ends in false.
    bool ok = true;
};

TEST(InstructionTranslation, RuleTable) {
    // Fills the calls column of refused rows, where it is not compared.
    const Calls no_calls;
    // Rows that build a branch from a raw word count the offset from the delay slot: (0x80002000 -
    // 0x80001004) >> 2 is 0x3FF, which reaches the callee at index 1, and 0x80005000 gives 0xFFF,
    // which lies in neither section. Console output is compared exactly, so the differing prefixes
    // of the tail call messages are part of the expectation. Registers appear by number in the
    // calls, such as 25 for t9.
    const RuleCase cases[] = {
        {"j to itself pauses", [](Asm& a) { a.j("self"); a.nop(); },
         {"start f 0", "label L_80001000", "pause", "end"}, "", ""},
        {"syscall ends the function", [](Asm& a) { a.syscall(); },
         {"start f 0", "syscall 0x80001000", "return", "end"}, "", ""},
        {"break", [](Asm& a) { a.break_(); }, {"start f 0", "break 0x80001000", "end"}, "", ""},
        {"mtc0 status", [](Asm& a) { a.mtc0(t0, 12); }, {"start f 0", "cop0_write 8", "end"}, "", ""},
        {"mfc0 other register", [](Asm& a) { a.mfc0(t0, 9); }, no_calls, "",
         "mfc0 of coprocessor-0 register 9 (only Status, 12, is supported)", false},
        {"mtc0 other register", [](Asm& a) { a.mtc0(t0, 13); }, no_calls, "",
         "mtc0 of coprocessor-0 register 13 (only Status, 12, is supported)", false},
        {"cfc1 31", [](Asm& a) { a.cfc1(v0, 31); }, {"start f 0", "cop1_cs_read 2", "end"}, "", ""},
        {"cfc1 other register", [](Asm& a) { a.cfc1(v0, 30); }, no_calls, "",
         "cfc1 of floating-point control register 30 (only 31 is supported)", false},
        {"ctc1 other register", [](Asm& a) { a.ctc1(v0, 0); }, no_calls, "",
         "ctc1 of floating-point control register 0 (only 31 is supported)", false},
        {"jalr with a link register other than ra", [](Asm& a) { a.jalr(t9, a1); a.nop(); }, no_calls, "",
         "jalr that links through $5 instead of $ra", false},
        {"jalr", [](Asm& a) { a.jalr(t9); a.addiu(a0, a0, 1); },
         {"start f 0", kAdd, "call_reg 25", "goto after_0", kAdd, "label after_0", "end"}, "", ""},
        {"mult", [](Asm& a) { a.mult(a0, a1); }, {"start f 0", "muldiv mult 4 5", "end"}, "", ""},
        {"ddiv", [](Asm& a) { a.ddiv(a2, a3); }, {"start f 0", "muldiv ddiv 6 7", "end"}, "", ""},
        {"jr through another register without a table", [](Asm& a) { a.jr(t9); a.nop(); },
         {"start f 0", "call_reg 25", "return", "end"}, "[Info] Indirect tail call in f\n", ""},
        {"j out of the function to nothing", [](Asm& a) { a.j_addr(0x80005000); a.nop(); }, no_calls, "",
         "jump to 0x80005000, outside the function where no function starts", false},
        {"conditional branch out of the function to nothing",
         [](Asm& a) { a.word(0x10800000 | ((0x80005000 - 0x80001004) >> 2)); a.nop(); }, no_calls, "",
         "branch to 0x80005000, outside the function where no function starts", false},
        {"j out of the function to a function", [](Asm& a) { a.j_addr(0x80002000); a.nop(); },
         {"start f 0", "call 1", "return", "end"}, "[Info] Tail call in f to 0x80002000\n", ""},
        {"conditional branch to another function",
         [](Asm& a) { a.word(0x10800000 | ((0x80002000 - 0x80001004) >> 2)); a.nop(); },
         {"start f 0", "branch 22", "call 1", "return", "close", "end"}, "Tail call in f to 0x80002000\n", ""},
        {"jal with no function", [](Asm& a) { a.jal(0x80005000); a.nop(); }, no_calls, "",
         "call of 0x80005000, where no function starts", false},
        {"jal into the own section where no function starts", [](Asm& a) { a.jal(0x80001040); a.nop(); },
         {"start f 0", "call_named static_0_80001040", "goto after_0", "label after_0", "end"}, "", ""},
        {"bgezal calls and resumes after its delay slot",
         [](Asm& a) { a.word(0x04910000 | ((0x80002000 - 0x80001004) >> 2)); a.addiu(a0, a0, 1); },
         {"start f 0", "branch 27", kAdd, "call 1", "goto after_0", "close", kAdd, "label after_0", "end"}, "",
         ""},
        {"jal whose delay slot is a branch",
         [](Asm& a) { a.jal(0x80002000); a.label("x"); a.beq(a0, zero, "x"); a.nop(); }, no_calls, "",
         "transfer (beq) in the delay slot of the jal at 0x80001000", false},
        {"unsupported instruction", [](Asm& a) { a.word(0x0000000F); }, no_calls, "",
         "unsupported instruction sync", false},
        {"undecodable instruction", [](Asm& a) { a.word(0x7C000000); }, no_calls, "",
         "undecodable instruction 0x7C000000", false},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        ContextBuilder b;
        // The section reaches to 0x80001100, well past the few words of f. That leaves 0x80001040
        // inside the caller's own section with no function starting there, as the static call row
        // needs.
        const uint16_t s0 = b.section(0x80001000, 0x100);
        const uint16_t s1 = b.section(0x80002000, 0x8);
        Asm f(0x80001000);
        // Defined for every row, but a label is recorded only when something jumps to it, as in
        // the first row.
        f.label("self");
        c.code(f);
        Asm callee(0x80002000);
        callee.jr(ra);
        callee.nop();
        b.function(s0, f, "f");
        b.function(s1, callee, "callee");
        // One list per section. A call into the caller's own section where no function starts is
        // given a generated name, and its target address is added to the list of that section.
        std::vector<std::vector<uint32_t>> statics(2);
        const Translation t = translate(b.ctx, 0, statics);
        EXPECT_EQ(t.ok, c.ok);
        EXPECT_EQ(t.out, c.out);
        EXPECT_EQ(t.err, "");
        EXPECT_EQ(t.refusal.reason, c.reason);
        if (c.ok) EXPECT_EQ(without_comments(t.calls), c.calls);
        // rfind with position 0 tests for a prefix. It picks out the one row whose target,
        // 0x80001040, must be reported under section 0.
        if (std::string(c.what).rfind("jal into the own section", 0) == 0)
            EXPECT_EQ(statics[0], (std::vector<uint32_t>{0x80001040}));
    }
}

TEST(InstructionTranslation, NopWritesABlankLine) {
    ContextBuilder b;
    Asm f(0x80001000);
    f.nop();
    b.function(b.section(0x80001000, 4), f, "f");
    const Translation t = translate(b.ctx, 0);
    EXPECT_EQ(t.calls, (Calls{"start f 0", "comment", "end"}));
    // The indentation is written before the instruction is handled, so a nop leaves four spaces
    // and a newline.
    EXPECT_EQ(t.text, "    \n");
}

TEST(InstructionTranslation, CallTargetResolution) {
    // Two non-relocatable sections both holding a function at the same address.
    auto build = [](bool two_candidates, bool lookup_all) {
        ContextBuilder b;
        const uint16_t s0 = b.section(0x80001000, 0x10, true);
        Asm f(0x80001000);
        f.jal(0x80400000);
        f.nop();
        b.function(s0, f, "f");
        // With one candidate the target is known and called by index. With two at the same address
        // the translator cannot choose, so it falls back to a lookup at run time and says so.
        for (int i = 0; i < (two_candidates ? 2 : 1); ++i) {
            const uint16_t s = b.section(0x80400000, 8);
            Asm g(0x80400000);
            g.jr(ra);
            g.nop();
            b.function(s, g, "g" + std::to_string(i));
        }
        b.ctx.lookup_all_calls = lookup_all;
        return translate(b.ctx, 0);
    };
    const Translation one = build(false, false);
    // Entry 0 is the start of the function; the delay slot nop leaves only a comment, which is
    // filtered out, so entry 1 is the call itself.
    EXPECT_EQ(without_comments(one.calls)[1], "call 1");
    const Translation two = build(true, false);
    EXPECT_EQ(without_comments(two.calls)[1], "lookup 0x80400000");
    EXPECT_EQ(two.err, "[Info] Ambiguous jal target 0x80400000 in function f, falling back to function lookup\n");
    const Translation all = build(false, true);
    // lookup_all_calls forces the lookup even for a target with a single candidate. Nothing is
    // ambiguous then, so no message is expected.
    EXPECT_EQ(without_comments(all.calls)[1], "lookup 0x80400000");
    EXPECT_EQ(all.err, "");
}

TEST(InstructionTranslation, RelocationsOfCallsAndImmediates) {
    ContextBuilder b;
    const uint16_t s0 = b.section(0x80001000, 0x20, true);
    Asm f(0x80001000);
    f.jal(0);                // event trigger
    f.nop();
    f.jal(0);                // import call
    f.nop();
    f.lui(a0, 0x8000);       // HI16 reference to a fixed base section: dropped
    f.addiu(a0, a0, 0x10);   // LO16 into the own relocatable section
    f.jr(ra);
    f.nop();
    b.function(s0, f, "f");
    b.ctx.add_dependency("*");
    b.ctx.add_import_symbol("imported", 0);
    // ev0 exists only so that the relocation can name index 1. "trigger 1" then shows that the
    // symbol index is used and not a default of 0.
    b.ctx.add_event_symbol("ev0");
    b.ctx.add_event_symbol("ev1");
    // Base section 0 is marked as not relocatable. The immediate encoded in the lui is already
    // final for it, so its HI16 relocation is dropped.
    b.ctx.ref_sections = {{0x1000, false}};
    // Entries run in ascending address order, matching the instructions. Entry 1 belongs to the
    // import call and is the one the later checks change.
    b.ctx.sections[0].relocs = {
        {0x80001000, 0, 1, N64Zarnet::EVENT_SECTION, N64Zarnet::R_MIPS_26, true},
        {0x80001008, 0, 0, N64Zarnet::IMPORT_SECTION, N64Zarnet::R_MIPS_26, true},
        {0x80001010, 0x40, 0, 0, N64Zarnet::R_MIPS_HI16, true},
        {0x80001014, 0x18, 0, 0, N64Zarnet::R_MIPS_LO16, false},
    };
    const Translation t = translate(b.ctx, 0);
    ASSERT_TRUE(t.ok) << t.err;
    const Calls calls = without_comments(t.calls);
    EXPECT_EQ(calls[1], "trigger 1");
    EXPECT_EQ(calls[2], "goto after_0");
    // Entries 2 and 3 are the jump over the first delay slot and its label, so the second call is
    // entry 4.
    EXPECT_EQ(calls[4], "call_ref 65533 0 0");
    // lui and addiu: the contexts of the unary and binary ops
    ASSERT_GE(t.contexts.size(), 2u);
    // Counted from the end, so the calls at the start of the function do not matter: the jr and
    // nop after the addiu record no operation.
    const auto& lui = t.contexts[t.contexts.size() - 2];
    EXPECT_EQ(lui.reloc_type, 0);
    EXPECT_FALSE(lui.reloc_tag_as_reference);
    const auto& addiu = t.contexts.back();
    EXPECT_EQ(addiu.reloc_type, N64Zarnet::R_MIPS_LO16);
    EXPECT_EQ(addiu.reloc_section_index, 0u);
    EXPECT_EQ(addiu.reloc_target_section_offset, 0x18u);

    // With every base section relocatable the HI16 reference stays, tagged.
    b.ctx.ref_sections_relocatable = true;
    const Translation r = translate(b.ctx, 0);
    const auto& tagged = r.contexts[r.contexts.size() - 2];
    EXPECT_EQ(tagged.reloc_type, N64Zarnet::R_MIPS_HI16);
    EXPECT_TRUE(tagged.reloc_tag_as_reference);
    EXPECT_EQ(tagged.reloc_target_section_offset, 0x40u);

    // The addend check compares the symbol's offset with the relocation's.
    b.ctx.skip_addend_check = false;
    b.ctx.sections[0].relocs[1].target_offset = 8;
    const Translation addend = translate(b.ctx, 0);
    EXPECT_FALSE(addend.ok);
    EXPECT_EQ(addend.refusal.reason, "call with an R_MIPS_26 addend");
    EXPECT_EQ(addend.refusal.address, 0x80001008u);
    // The offset is put back first, so that the relocation type is the only thing left to refuse.
    // HI16 has the number 5 in the MIPS ABI, hence the text of the message.
    b.ctx.sections[0].relocs[1].target_offset = 0;
    b.ctx.sections[0].relocs[1].type = N64Zarnet::R_MIPS_HI16;
    const Translation type = translate(b.ctx, 0);
    EXPECT_EQ(type.refusal.reason, "relocation of type 5 on a call");
}

// The register checks cover the destination and the sources, while the NaN checks cover the
// sources alone and carry the format, s or d. The store has a register check but no NaN check, and
// mtc1 has neither.
TEST(InstructionTranslation, FloatChecksComeBeforeTheOperation) {
    ContextBuilder b;
    Asm f(0x80001000);
    f.div_s(2, 4, 6);
    f.sqrt_d(8, 10);
    f.sdc1(12, 0, sp);
    f.mtc1(a0, 3);
    b.function(b.section(0x80001000, 0x10), f, "f");
    const Translation t = translate(b.ctx, 0);
    ASSERT_TRUE(t.ok) << t.err;
    const Calls expected = {"start f 0",
                            "check_fr 2", "check_fr 4", "check_fr 6", "check_nan 4 s", "check_nan 6 s",
                            "binary " + std::to_string(int(N64Zarnet::BinaryOpType::DivFloat)),
                            "check_fr 8", "check_fr 10", "check_nan 10 d",
                            "unary " + std::to_string(int(N64Zarnet::UnaryOpType::SqrtDouble)),
                            "check_fr 12", "store " + std::to_string(int(N64Zarnet::StoreOpType::SDC1)),
                            "unary 0", "end"};
    EXPECT_EQ(without_comments(t.calls), expected);
}

TEST(InstructionTranslation, DelaySlotFailures) {
    // jr $ra, j inside the function and jalr leave their transfer out and fail
    // only when the driver reaches the delay slot in place; a call fails at once.
    struct Case {
        const char* what;
        std::function<void(Asm&)> transfer;
        Calls calls;
        // The delay slot address, not that of the transfer. It is 0x80001008 for the j, whose row
        // has a nop in front, and 0x80001004 for the others.
        uint32_t at;  // the movz
    };
    const Case cases[] = {
        {"jr ra", [](Asm& a) { a.jr(ra); }, {"start f 0"}, 0x80001004},
        {"j inside", [](Asm& a) { a.nop(); a.j("top"); }, {"start f 0", "label L_80001000"}, 0x80001008},
        {"jalr", [](Asm& a) { a.jalr(t9); }, {"start f 0"}, 0x80001004},
        {"jal", [](Asm& a) { a.jal(0x80002000); }, {"start f 0"}, 0x80001004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContextBuilder b;
        Asm f(0x80001000);
        f.label("top");
        c.transfer(f);
        f.r(0x0A, v0, a0, a1);  // movz in the delay slot
        b.function(b.section(0x80001000, 0x10), f, "f");
        Asm callee(0x80002000);
        callee.jr(ra);
        callee.nop();
        b.function(b.section(0x80002000, 8), callee, "callee");
        const Translation t = translate(b.ctx, 0);
        EXPECT_FALSE(t.ok);
        // No goto, return or call may appear here, whichever way the failure is found. The label
        // in the j row comes from the jump back to the first instruction.
        EXPECT_EQ(without_comments(t.calls), c.calls);
        EXPECT_EQ(t.refusal.reason, "unsupported instruction movz");
        EXPECT_EQ(t.refusal.address, c.at);
        EXPECT_EQ(t.err, "");
    }
}

// Runs `body` on a thread with a 512 KiB stack: translation that recursed
// once per instruction of a chain would overflow it.
void on_small_stack(const std::function<void()>& body) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
    pthread_t thread;
    // pthread_create takes a plain function pointer, so the lambda captures nothing and receives
    // the function object through its void pointer. The const removed for that passage is restored
    // in the cast.
    auto run = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(FunctionTranslation, TransfersInDelaySlotsAreRefusedBeforeAnythingIsTranslated) {
    // Chains of transfers, each in the delay slot of the one before: once
    // they overflowed the stack (9,000 jal, 20,000 beq) or took seconds and
    // gigabytes (3,000 words) translating the rest of the chain at every step.
    struct Chain {
        const char* what;
        size_t length;
        // Appends one link of the chain. It may look at the current address to choose which
        // transfer to emit.
        std::function<void(Asm&)> one;
        std::string reason;
    };
    const Chain chains[] = {
        {"jal", 9000, [](Asm& a) { a.jal(0x80400000); }, "transfer (jal) in the delay slot of the jal at 0x80001000"},
        {"beq", 20000, [](Asm& a) { a.beq(a0, a1, "top"); },
         "transfer (beq) in the delay slot of the beq at 0x80001000"},
        {"mixed", 3000,
         [](Asm& a) {
             // Chooses by word address. 0x80001000 / 4 leaves remainder 0 and gives bnel, and the
             // next word leaves 1 and gives jr, so the first pair is a jr in the delay slot of a
             // bnel, as the reason below says.
             switch ((a.here() / 4) % 4) {
                 case 0: a.bnel(a0, zero, "top"); break;
                 case 1: a.jr(t9); break;
                 case 2: a.jalr(t9); break;
                 default: a.j("top"); break;
             }
         },
         "transfer (jr) in the delay slot of the bnel at 0x80001000"},
    };
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.what);
        ContextBuilder b;
        Asm f(0x80001000);
        f.label("top");
        // Every link branches back to the first word. The farthest beq needs an offset of -20,000
        // words, which still fits the signed 16-bit field.
        for (size_t i = 0; i < c.length; ++i) c.one(f);
        b.function(b.section(0x80001000, uint32_t(c.length * 4)), f, "chain");
        Asm callee(0x80400000);
        callee.jr(ra);
        callee.nop();
        b.function(b.section(0x80400000, 8), callee, "callee");

        Translation recorded;
        // Both start as true so that the checks for false cannot pass unless the translator has
        // set them.
        bool c_text = true, native = true;
        N64Zarnet::Refusal c_refusal, native_refusal;
        on_small_stack([&] {
            recorded = translate(b.ctx, 0);
            // The configuration made inside translate ended when that call returned, so the two
            // runs below need their own.
            PseudoConfig config(true);
            std::ostringstream text;
            c_text = N64Zarnet::recompile_function(b.ctx, 0, text, {}, false, &c_refusal);
            N64Zarnet::LiveGenerator live(b.ctx.functions.size(), {});
            native = N64Zarnet::recompile_function_custom(live, b.ctx, 0, text, {}, false, &native_refusal);
        });
        EXPECT_FALSE(recorded.ok);
        // The refusal comes right after the function is opened, before even a label or an
        // instruction comment. This proves that delay slots are checked ahead of the translation
        // and not during it.
        EXPECT_EQ(recorded.calls, (Calls{"start chain 0"}));
        EXPECT_EQ(recorded.refusal.reason, c.reason);
        EXPECT_EQ(recorded.refusal.address, 0x80001004u);
        EXPECT_FALSE(c_text);
        EXPECT_EQ(c_refusal.reason, c.reason);
        EXPECT_FALSE(native);
        EXPECT_EQ(native_refusal.reason, c.reason);
    }
}

TEST(FunctionTranslation, RelocationCursorAndInsertedText) {
    ContextBuilder b;
    const uint16_t s = b.section(0x80000F00, 0x200, true);
    Asm f(0x80001000);
    f.lui(a0, 0x8000);
    f.addiu(a0, a0, 0x10);
    f.lw(a1, 0x20, a0);
    b.function(s, f, "f");
    // The key is an instruction index: -1 puts the text at the top of the function, and 1 puts it
    // before the second instruction. Each text is indented and ends in a newline.
    b.ctx.functions[0].inserted_text = {{-1, "int inserted = 0;"}, {1, "/* before addiu */"}};
    // Reduces a run to one relocation type per operation: lui, addiu and lw, in that order. 0
    // means that no relocation was applied.
    auto reloc_types = [&](const Translation& t) {
        std::vector<int> types;
        for (const auto& c : t.contexts) types.push_back(c.reloc_type);
        return types;
    };

    const Translation none = translate(b.ctx, 0);
    EXPECT_EQ(reloc_types(none), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(none.text.rfind("    int inserted = 0;\n", 0), 0u);
    EXPECT_NE(none.text.find("    /* before addiu */\n"), std::string::npos);

    // Relocations only before the function: the cursor rests on the last one.
    b.ctx.sections[s].relocs = {{0x80000F00, 0x10, 0, 0, N64Zarnet::R_MIPS_HI16, false},
                                {0x80000F04, 0x10, 0, 0, N64Zarnet::R_MIPS_LO16, false}};
    EXPECT_EQ(reloc_types(translate(b.ctx, 0)), (std::vector<int>{0, 0, 0}));

    // Earlier relocations are walked past; the one at the addiu matches.
    b.ctx.sections[s].relocs.push_back({0x80001004, 0x30, 0, 0, N64Zarnet::R_MIPS_LO16, false});
    const Translation matched = translate(b.ctx, 0);
    EXPECT_EQ(reloc_types(matched), (std::vector<int>{0, N64Zarnet::R_MIPS_LO16, 0}));
    EXPECT_EQ(matched.contexts[1].reloc_target_section_offset, 0x30u);

    // A relocation into a section that does not move keeps the encoded immediate.
    b.ctx.sections[s].relocatable = false;
    EXPECT_EQ(reloc_types(translate(b.ctx, 0)), (std::vector<int>{0, 0, 0}));
}

}  // namespace

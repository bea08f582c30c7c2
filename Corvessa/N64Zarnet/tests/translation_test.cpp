#include <gtest/gtest.h>

#include <sstream>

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

struct Translation {
    bool ok;
    Calls calls;
    std::vector<std::string> comments;
    std::string text;  // what the translator wrote to its stream
    std::string out;   // standard output
    std::string err;   // standard error
    std::vector<N64Zarnet::InstructionContext> contexts;
};

Translation translate(const Context& ctx, size_t index, std::span<std::vector<uint32_t>> statics = {}) {
    PseudoConfig config(true);
    RecordingGenerator gen;
    std::ostringstream text;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok = N64Zarnet::recompile_function_custom(gen, ctx, index, text, statics, true);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {ok, gen.calls, gen.comments, text.str(), out, err, gen.contexts};
}

// Calls without the comments, which every instruction starts with.
Calls without_comments(const Calls& calls) {
    Calls out;
    for (const auto& c : calls)
        if (c != "comment") out.push_back(c);
    return out;
}

constexpr int kAdd32 = int(N64Zarnet::BinaryOpType::Add32);
const std::string kAdd = "binary " + std::to_string(kAdd32);

TEST(FunctionTranslation, ExampleCallSequence) {
    ContextBuilder b;
    const uint16_t s0 = b.section(0x80001000, 0x18);
    const uint16_t s1 = b.section(0x80002000, 0x8);
    Asm f(0x80001000);
    f.beq(a0, a1, "target");
    f.addiu(a0, a0, 1);
    f.jal(0x80002000);
    f.label("target");
    f.nop();
    f.jr(ra);
    f.nop();
    Asm callee(0x80002000);
    callee.jr(ra);
    callee.nop();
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
    Asm empty(0x80001008);
    b.function(s, empty, "empty");
    b.ctx.trace_entry = true;

    const Translation stub = translate(b.ctx, 0);
    EXPECT_TRUE(stub.ok);
    EXPECT_EQ(stub.calls, (Calls{"start stub 0", "end"}));
    EXPECT_EQ(stub.text, "    TRACE_ENTRY()\n");
    const Translation none = translate(b.ctx, 1);
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.calls, (Calls{"start empty 1", "end"}));
}

TEST(FunctionTranslation, LabelPlacement) {
    ContextBuilder b;
    const uint16_t s = b.section(0x80000F00, 0x200);
    // Branches to the first address and to the address just past the end.
    Asm f(0x80001000);
    f.label("start");
    f.bne(a0, zero, "start");
    f.nop();
    f.bne(a1, zero, "end");
    f.nop();
    f.jr(ra);
    f.nop();
    f.label("end");
    b.function(s, f, "f");
    const Translation t = translate(b.ctx, 0);
    ASSERT_TRUE(t.ok) << t.err;
    const Calls calls = without_comments(t.calls);
    EXPECT_EQ(calls[1], "label L_80001000");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "label L_80001018"), 0);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "goto L_80001018"), calls.end());
    EXPECT_EQ(t.err, "[Warn] Function f is branching outside of the function (to 0x80001018)\n");

    // Two targets below the start: one label per instruction, ascending.
    ContextBuilder below;
    Asm h(0x80001000);
    h.word(0x1080FFF0);  // beq $a0, $zero, 0x80000FC4
    h.nop();
    h.word(0x1080FFE0);  // beq $a0, $zero, 0x80000F8C
    h.nop();
    h.jr(ra);
    h.nop();
    below.function(below.section(0x80000F00, 0x200), h, "h");
    const Translation u = translate(below.ctx, 0);
    ASSERT_TRUE(u.ok) << u.err;
    const Calls expected_start = {"start h 0", "label L_80000F8C", "comment", "branch 22"};
    EXPECT_EQ(Calls(u.calls.begin(), u.calls.begin() + 4), expected_start);
    const auto second = std::find(u.calls.begin(), u.calls.end(), "label L_80000FC4");
    ASSERT_NE(second, u.calls.end());
    // It opens instruction 1, the in-place delay slot.
    EXPECT_EQ(*(second + 1), "comment");
    EXPECT_EQ(u.comments[std::count(u.calls.begin(), second, "comment")].substr(0, 10), "0x80001004");
}

TEST(FunctionTranslation, LikelyBranchesSkipTheInPlaceDelaySlot) {
    ContextBuilder b;
    const uint16_t s = b.section(0x80001000, 0x100);
    Asm f(0x80001000);
    f.label("top");
    f.beql(a0, zero, "top");  // 0
    f.bnel(a1, zero, "top");  // 1: delay slot of 0, itself likely
    f.addiu(v0, v0, 1);       // 2
    f.jr(ra);                 // 3
    f.bnel(a2, zero, "top");  // 4: likely branch as the last instruction
    b.function(s, f, "f");
    const Translation t = translate(b.ctx, 0);
    ASSERT_TRUE(t.ok) << t.err;
    const Calls calls = without_comments(t.calls);
    const Calls expected = {
        "start f 0",
        "label L_80001000",
        // 0 beql: block with a copy of the bnel (its own nested delay slot: the addiu)
        "branch 22", "branch 23", kAdd, "goto L_80001000", "close", "goto L_80001000", "close",
        // 1 bnel in place, skipped when 0 is not taken
        "goto skip_0", "branch 23", kAdd, "goto L_80001000", "close", "label skip_0",
        // 2 addiu, skipped when 1 is not taken
        "goto skip_1", kAdd, "label skip_1",
        // 3 jr with the last bnel as its delay slot (no delay slot of its own)
        "branch 23", "goto L_80001000", "close", "return",
        // 4 bnel as the last instruction: no skip goto or label
        "branch 23", "goto L_80001000", "close",
        "end",
    };
    EXPECT_EQ(calls, expected);
}

TEST(FunctionTranslation, FailureStopsWithoutFunctionEnd) {
    ContextBuilder b;
    const uint16_t s = b.section(0x80001000, 0x100);
    Asm f(0x80001000);
    for (int i = 0; i < 9; ++i) f.addiu(v0, v0, i);
    f.r(0x0A, v0, a0, a1);  // movz
    f.jr(ra);
    f.nop();
    b.function(s, f, "broken");
    const Translation t = translate(b.ctx, 0);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(std::count(t.calls.begin(), t.calls.end(), kAdd), 9);
    EXPECT_EQ(t.calls.back(), "comment");  // the tenth instruction's comment, then nothing
    EXPECT_EQ(t.err, "Unhandled instruction: movz\nError in recompiling broken, clearing output file\n");
}

// One instruction (or a short sequence) translated alone; the rule tables.
struct RuleCase {
    const char* what;
    std::function<void(Asm&)> code;
    Calls calls;  // without comments
    std::string out;
    std::string err;
    bool ok = true;
};

TEST(InstructionTranslation, RuleTable) {
    const Calls no_calls;
    const RuleCase cases[] = {
        {"j to itself pauses", [](Asm& a) { a.j("self"); a.nop(); },
         {"start f 0", "label L_80001000", "pause", "end"}, "", ""},
        {"syscall ends the function", [](Asm& a) { a.syscall(); },
         {"start f 0", "syscall 0x80001000", "return", "end"}, "", ""},
        {"break", [](Asm& a) { a.break_(); }, {"start f 0", "break 0x80001000", "end"}, "", ""},
        {"mtc0 status", [](Asm& a) { a.mtc0(t0, 12); }, {"start f 0", "cop0_write 8", "end"}, "", ""},
        {"mfc0 other register", [](Asm& a) { a.mfc0(t0, 9); }, no_calls, "",
         "Unhandled cop0 register in mfc0: 9\nError in recompiling f, clearing output file\n", false},
        {"mtc0 other register", [](Asm& a) { a.mtc0(t0, 13); }, no_calls, "",
         "Unhandled cop0 register in mtc0: 13\nError in recompiling f, clearing output file\n", false},
        {"cfc1 31", [](Asm& a) { a.cfc1(v0, 31); }, {"start f 0", "cop1_cs_read 2", "end"}, "", ""},
        {"cfc1 other register", [](Asm& a) { a.cfc1(v0, 30); }, no_calls, "",
         "Invalid FP control register for cfc1: 30\nError in recompiling f, clearing output file\n", false},
        {"ctc1 other register", [](Asm& a) { a.ctc1(v0, 0); }, no_calls, "",
         "Invalid FP control register for ctc1: 0\nError in recompiling f, clearing output file\n", false},
        {"jalr with a link register other than ra", [](Asm& a) { a.jalr(t9, a1); a.nop(); }, no_calls, "",
         "Invalid return address reg for jalr: f5\nError in recompiling f, clearing output file\n", false},
        {"jalr", [](Asm& a) { a.jalr(t9); a.addiu(a0, a0, 1); },
         {"start f 0", kAdd, "call_reg 25", "goto after_0", kAdd, "label after_0", "end"}, "", ""},
        {"mult", [](Asm& a) { a.mult(a0, a1); }, {"start f 0", "muldiv mult 4 5", "end"}, "", ""},
        {"ddiv", [](Asm& a) { a.ddiv(a2, a3); }, {"start f 0", "muldiv ddiv 6 7", "end"}, "", ""},
        {"jr through another register without a table", [](Asm& a) { a.jr(t9); a.nop(); },
         {"start f 0", "call_reg 25", "return", "end"}, "[Info] Indirect tail call in f\n", ""},
        {"j out of the function to nothing", [](Asm& a) { a.j_addr(0x80005000); a.nop(); }, no_calls, "",
         "Unhandled branch in f at 0x80001000 to 0x80005000\nError in recompiling f, clearing output file\n",
         false},
        {"j out of the function to a function", [](Asm& a) { a.j_addr(0x80002000); a.nop(); },
         {"start f 0", "call 1", "return", "end"}, "[Info] Tail call in f to 0x80002000\n", ""},
        {"conditional branch to another function",
         [](Asm& a) { a.word(0x10800000 | ((0x80002000 - 0x80001004) >> 2)); a.nop(); },
         {"start f 0", "branch 22", "call 1", "return", "close", "end"}, "Tail call in f to 0x80002000\n", ""},
        {"jal with no function", [](Asm& a) { a.jal(0x80005000); a.nop(); }, no_calls, "",
         "No function found for jal target: 0x80005000\nError in recompiling f, clearing output file\n", false},
        {"jal into the own section where no function starts", [](Asm& a) { a.jal(0x80001040); a.nop(); },
         {"start f 0", "call_named static_0_80001040", "goto after_0", "label after_0", "end"}, "", ""},
        {"bgezal calls and resumes after its delay slot",
         [](Asm& a) { a.word(0x04910000 | ((0x80002000 - 0x80001004) >> 2)); a.addiu(a0, a0, 1); },
         {"start f 0", "branch 27", kAdd, "call 1", "goto after_0", "close", kAdd, "label after_0", "end"}, "",
         ""},
        {"jal whose delay slot is a branch",
         [](Asm& a) { a.jal(0x80002000); a.label("x"); a.beq(a0, zero, "x"); a.nop(); },
         {"start f 0", "branch 22", "goto L_80001004", "close", "call 1", "goto after_0", "label L_80001004",
          "branch 22", "goto L_80001004", "close", "label after_0", "end"},
         "", ""},
        {"unhandled instruction", [](Asm& a) { a.word(0x0000000F); }, no_calls, "",
         "Unhandled instruction: sync\nError in recompiling f, clearing output file\n", false},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        ContextBuilder b;
        const uint16_t s0 = b.section(0x80001000, 0x100);
        const uint16_t s1 = b.section(0x80002000, 0x8);
        Asm f(0x80001000);
        f.label("self");
        c.code(f);
        Asm callee(0x80002000);
        callee.jr(ra);
        callee.nop();
        b.function(s0, f, "f");
        b.function(s1, callee, "callee");
        std::vector<std::vector<uint32_t>> statics(2);
        const Translation t = translate(b.ctx, 0, statics);
        EXPECT_EQ(t.ok, c.ok);
        EXPECT_EQ(t.out, c.out);
        EXPECT_EQ(t.err, c.err);
        if (c.ok) EXPECT_EQ(without_comments(t.calls), c.calls);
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
    EXPECT_EQ(without_comments(one.calls)[1], "call 1");
    const Translation two = build(true, false);
    EXPECT_EQ(without_comments(two.calls)[1], "lookup 0x80400000");
    EXPECT_EQ(two.err, "[Info] Ambiguous jal target 0x80400000 in function f, falling back to function lookup\n");
    const Translation all = build(false, true);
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
    b.ctx.add_event_symbol("ev0");
    b.ctx.add_event_symbol("ev1");
    b.ctx.ref_sections = {{0x1000, false}};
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
    EXPECT_EQ(calls[4], "call_ref 65533 0 0");
    // lui and addiu: the contexts of the unary and binary ops
    ASSERT_GE(t.contexts.size(), 2u);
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
    EXPECT_EQ(addend.err, "Function f uses a MIPS_R_26 addend, which is not supported yet\n"
                          "Error in recompiling f, clearing output file\n");
    b.ctx.sections[0].relocs[1].target_offset = 0;
    b.ctx.sections[0].relocs[1].type = N64Zarnet::R_MIPS_HI16;
    const Translation type = translate(b.ctx, 0);
    EXPECT_EQ(type.err, "Unsupported reloc type 5 on jal instruction in f\n"
                        "Error in recompiling f, clearing output file\n");
}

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
        std::string err;
    };
    const std::string movz = "Unhandled instruction: movz\n";
    const std::string error = "Error in recompiling f, clearing output file\n";
    const Case cases[] = {
        {"jr ra", [](Asm& a) { a.jr(ra); }, {"start f 0"}, movz + movz + error},
        {"j inside", [](Asm& a) { a.nop(); a.j("top"); }, {"start f 0", "label L_80001000"}, movz + movz + error},
        {"jalr", [](Asm& a) { a.jalr(t9); }, {"start f 0"}, movz + movz + error},
        {"jal", [](Asm& a) { a.jal(0x80002000); }, {"start f 0"}, movz + error},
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
        EXPECT_EQ(without_comments(t.calls), c.calls);
        EXPECT_EQ(t.err, c.err);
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
    b.ctx.functions[0].inserted_text = {{-1, "int inserted = 0;"}, {1, "/* before addiu */"}};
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

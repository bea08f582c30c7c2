#include "N64Zarnet/analysis.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "N64Zarnet/recompiler.hpp"
#include "context_builder.hpp"
#include "pseudo_config.hpp"
#include "recording_generator.hpp"

namespace {

using namespace n64zarnet_test;
using namespace n64zarnet_test::reg;

struct Analysis {
    bool ok;
    N64Zarnet::FunctionStats stats;
    N64Zarnet::Refusal refusal;
    std::string out, err;  // the analysis prints nothing
};

Analysis analyze(const N64Zarnet::Context& ctx, size_t index) {
    PseudoConfig config(true);
    const N64Zarnet::Function& func = ctx.functions[index];
    std::vector<N64Zarnet::mips::Instruction> instructions;
    for (size_t i = 0; i < func.words.size(); ++i)
        instructions.emplace_back(__builtin_bswap32(func.words[i]), func.vram + uint32_t(4 * i));
    Analysis a;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    a.ok = N64Zarnet::analyze_function(ctx, func, instructions, a.stats, a.refusal);
    a.out = testing::internal::GetCapturedStdout();
    a.err = testing::internal::GetCapturedStderr();
    return a;
}

constexpr uint32_t kFunc = 0x80001000;
constexpr uint32_t kTable = 0x80001100;  // the table lives after the code, at code offset 0x100

// A switch over three cases. `address_form` chooses how the table address is
// built: 0 = lui + lw offset, 1 = lui + addiu + lw 0, 2 = lui + addiu + lw with
// a non-zero offset (no table), 3 = two addiu (no table), 4 = spilled to the
// stack across a call at `spill_offset`.
ContextBuilder switch_function(int address_form, int spill_offset = 16, int entries_in_table = 3,
                               uint32_t last_word = 0x12345678) {
    ContextBuilder b;
    const uint16_t s = b.section(kFunc, 0x200);
    Asm a(kFunc);
    a.sll(t6, a0, 2);                          // 0
    a.lui(at, 0x8000);                         // 1
    if (address_form == 1 || address_form == 2) a.addiu(at, at, 0x1100);
    if (address_form == 3) {
        a.addiu(at, at, 0x1000);
        a.addiu(at, at, 0x100);
    }
    if (address_form == 4) {
        a.sw(at, spill_offset, sp);
        a.jal(0x80003000);
        a.nop();
        a.lw(at, spill_offset, sp);
    }
    a.label("addu");
    a.addu(at, at, t6);
    a.label("lw");
    a.lw(t6, address_form == 0 || address_form == 4 ? 0x1100 : (address_form == 2 ? 4 : 0), at);
    a.label("jr");
    a.jr(t6);
    a.nop();
    for (int i = 0; i < 3; ++i) {
        a.label("case" + std::to_string(i));
        a.addiu(v0, zero, i);
        a.jr(ra);
        a.nop();
    }
    const size_t code_words = a.size();
    while (a.here() < kTable) a.nop();
    for (int i = 0; i < entries_in_table; ++i) a.word_label("case" + std::to_string(i));
    a.word(last_word);  // by default not a code address: ends the table
    b.function(s, a, "sw", code_words);
    return b;
}

TEST(JumpTableAnalysis, AbsoluteTableShapes) {
    struct Case {
        const char* what;
        int form;
        bool table;
    };
    const Case cases[] = {
        {"lui and lw offset", 0, true},
        {"lui, addiu and lw 0", 1, true},
        {"lui, addiu and a non-zero lw offset", 2, false},
        {"two addiu in a row", 3, false},
        {"spilled to 16(sp) across a call", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ContextBuilder b = switch_function(c.form);
        const Analysis a = analyze(b.ctx, 0);
        ASSERT_TRUE(a.ok) << a.refusal.reason;
        if (!c.table) {
            EXPECT_TRUE(a.stats.jump_tables.empty());
            continue;
        }
        ASSERT_EQ(a.stats.jump_tables.size(), 1u);
        const N64Zarnet::JumpTable& t = a.stats.jump_tables[0];
        const uint32_t jr = b.ctx.functions[0].vram + 4 * uint32_t(b.ctx.functions[0].words.size() - 11);
        EXPECT_EQ(t.vram, kTable);
        EXPECT_EQ(t.addend_reg, uint32_t(t6));
        EXPECT_EQ(t.jr_vram, jr);
        EXPECT_EQ(t.lw_vram, jr - 4);
        EXPECT_EQ(t.addu_vram, jr - 8);
        EXPECT_EQ(t.rom, 0x100u);
        EXPECT_EQ(t.entries, (std::vector<uint32_t>{jr + 8, jr + 20, jr + 32}));
        EXPECT_FALSE(t.got_offset.has_value());
    }
}

TEST(JumpTableAnalysis, StackOffsetsItCannotFollow) {
    struct Case {
        int offset;
        std::string reason;
    };
    const Case cases[] = {
        {18, "sw to $sp at stack offset 18, which is not a multiple of 4"},
        {-8, "sw to $sp at the negative stack offset -8"},
    };
    for (const Case& c : cases) {
        const Analysis a = analyze(switch_function(4, c.offset).ctx, 0);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.refusal.reason, c.reason);
        EXPECT_EQ(a.refusal.address, kFunc + 8);  // the sw
        EXPECT_EQ(a.out + a.err, "");
    }
    ContextBuilder b;
    Asm f(kFunc);
    f.lw(a0, -4, sp);
    b.function(b.section(kFunc, 4), f, "f");
    EXPECT_EQ(analyze(b.ctx, 0).refusal.reason, "lw from $sp at the negative stack offset -4");
}

TEST(JumpTableAnalysis, TableSizeAndFailures) {
    // A table whose first word is no code address of the function.
    const Analysis empty = analyze(switch_function(0, 16, 0).ctx, 0);
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.refusal.reason, "jump-table entry 0x12345678 of the jr at 0x80001010 lies outside the function");
    EXPECT_EQ(empty.refusal.address, kTable);
    EXPECT_EQ(empty.out + empty.err, "");

    // An entry inside the function between two instructions refuses it (its
    // label would push the next one down); a word outside after valid
    // entries only ends the table.
    const Analysis unaligned = analyze(switch_function(0, 16, 3, kFunc + 0x1A).ctx, 0);
    EXPECT_FALSE(unaligned.ok);
    EXPECT_EQ(unaligned.refusal.reason,
              "jump-table entry 0x8000101A of the jr at 0x80001010 is not a multiple of 4");
    EXPECT_EQ(unaligned.refusal.address, kTable + 12);

    // Two tables: the first ends where the second starts.
    ContextBuilder b = switch_function(0);
    N64Zarnet::Function& f = b.ctx.functions[0];
    // A second dispatch appended to the function, with its table at kTable + 8.
    std::vector<uint32_t> extra = {
        __builtin_bswap32(0x3C018000),                 // lui $at, 0x8000
        __builtin_bswap32(0x002E0821),                 // addu $at, $at, $t6
        __builtin_bswap32(0x8C2E1108),                 // lw $t6, 0x1108($at)
        __builtin_bswap32(0x01C00008),                 // jr $t6
        0,
    };
    ASSERT_LT(f.words.size(), 0x100 / 4 - extra.size());
    f.words.insert(f.words.end(), extra.begin(), extra.end());
    const Analysis two = analyze(b.ctx, 0);
    ASSERT_TRUE(two.ok) << two.refusal.reason;
    ASSERT_EQ(two.stats.jump_tables.size(), 2u);
    EXPECT_EQ(two.stats.jump_tables[0].vram, kTable);
    EXPECT_EQ(two.stats.jump_tables[0].entries.size(), 2u);
    EXPECT_EQ(two.stats.jump_tables[1].vram, kTable + 8);
    EXPECT_EQ(two.stats.jump_tables[1].entries.size(), 1u);
}

TEST(JumpTableAnalysis, JrThroughRaAndGotShapesWithoutGotMakeNoTable) {
    ContextBuilder b;
    Asm f(kFunc);
    f.lui(ra, 0x8000);
    f.addu(ra, ra, t6);
    f.lw(ra, 0x1100, ra);
    f.jr(ra);
    f.nop();
    f.lw(t7, 0x10, gp);  // GOT-shaped without a GOT
    f.addu(t7, t7, t6);
    f.lw(t7, 0, t7);
    f.addu(t7, t7, gp);
    f.jr(t7);
    f.nop();
    b.function(b.section(kFunc, 0x40), f, "f");
    const Analysis a = analyze(b.ctx, 0);
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(a.stats.jump_tables.empty());
}

TEST(JumpTableAnalysis, GotTablesAreRebased) {
    ContextBuilder b;
    const uint16_t s = b.section(kFunc, 0x200);
    b.ctx.sections[s].got_vram = 0x80001180;
    Asm a(kFunc);
    a.sll(t6, a0, 2);
    a.lw(at, 0x8, gp);    // GOT entry 2 holds the table's offset from the section
    a.addu(at, at, t6);
    a.lw(t6, 0x0, at);
    a.addu(t6, t6, gp);
    a.jr(t6);
    a.nop();
    a.label("case0");
    a.jr(ra);
    a.nop();
    const size_t code_words = a.size();
    while (a.here() < kTable) a.nop();
    // Table entries are GOT-relative: target - got_vram.
    a.word(0x8000101C - 0x80001180);
    a.word(0);
    while (a.here() < 0x80001188) a.nop();
    a.word(0x100);  // GOT word 2: the table at section vram + 0x100
    b.function(s, a, "f", code_words);
    const Analysis r = analyze(b.ctx, 0);
    ASSERT_TRUE(r.ok) << r.refusal.reason;
    ASSERT_EQ(r.stats.jump_tables.size(), 1u);
    const auto& t = r.stats.jump_tables[0];
    EXPECT_EQ(t.vram, kTable);
    EXPECT_EQ(t.got_offset, 8u);
    EXPECT_EQ(t.entries, (std::vector<uint32_t>{0x8000101C}));
}

TEST(JumpTableTranslation, SwitchOverLabelsAndLwAsAddress) {
    const ContextBuilder b = switch_function(0);
    n64zarnet_test::PseudoConfig config(true);
    RecordingGenerator gen;
    std::ostringstream text;
    ASSERT_TRUE(N64Zarnet::recompile_function_custom(gen, b.ctx, 0, text, {}, true));
    std::vector<std::string> calls;
    for (const auto& c : gen.calls)
        if (c != "comment") calls.push_back(c);
    const std::string add = "binary " + std::to_string(int(N64Zarnet::BinaryOpType::Add32));
    const std::vector<std::string> expected = {
        "start sw 0",
        "binary " + std::to_string(int(N64Zarnet::BinaryOpType::Sll32)),
        "unary " + std::to_string(int(N64Zarnet::UnaryOpType::Lui)),
        "jtbl_addend 14", add,  // addu
        add,                    // the table lw as addiu
        "switch 0x80001100 14", "case 0 L_80001018", "case 1 L_80001024", "case 2 L_80001030",
        "switch_error 0x80001010 0x80001100", "switch_close",
        "label L_80001018", add, "return", "label L_80001024", add, "return", "label L_80001030", add, "return",
        "end",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(gen.comments[3], "0x8000100C: lw          $t6, 0x1100($at)");
}

}  // namespace

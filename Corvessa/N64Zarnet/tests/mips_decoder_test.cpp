/*
 * Checks the MIPS decoder against hand-worked words: instruction ids, raw bit fields, branch and
 * jump targets, pseudo forms, written registers, disassembly text and the name table. Decoding
 * depends on a configuration, so a test whose result it can change creates a PseudoConfig before
 * its first Instruction; true selects the recompiler's set-up, false the decoder's initial one.
 * The larger tests keep encoded words and expected results in tables and build an Instruction from
 * each word in a loop, so a new case there is one more row.
 */
#include "N64Zarnet/mips_decoder.hpp"

#include <gtest/gtest.h>

#include <set>

#include "pseudo_config.hpp"

namespace {

using N64Zarnet::mips::InstrId;
using N64Zarnet::mips::Instruction;
using n64zarnet_test::PseudoConfig;

// One row of kCases: an encoded word, the address it is decoded at, and what the getters must
// return. The address matters because branch targets are relative to it and jump targets take
// their top bits from the address after it.
struct DecodeCase {
    uint32_t word;
    uint32_t vram;
    InstrId id;
    // These are plain bit slices, expected even where the instruction has no such operand. addiu
    // 0x27BDFFE8 expects rd 31 and sa 31, because bits 15..11 and 10..6 of its immediate 0xFFE8
    // are all ones.
    int rs, rt, rd, sa;  // raw fields the getters must return
    uint16_t imm;
    bool branch;
    // A taken branch lands at vram + 4 + 4 * offset. For bne 0x1485FFFE at 0x80001008 the offset
    // is -2, which gives 0x80001008 + 4 - 8 = 0x80001004. Zero marks a row whose target is not
    // compared.
    uint32_t target;  // getBranchVramGeneric()
};

// Words as the recompiler sees them (pseudo forms beqz/bnez/move/not/bal off).
const DecodeCase kCases[] = {
    {0x00000000, 0x80000000, InstrId::nop, 0, 0, 0, 0, 0x0000, false, 0},
    {0x27BDFFE8, 0x80000000, InstrId::addiu, 29, 29, 31, 31, 0xFFE8, false, 0},
    {0x3C048040, 0x80000000, InstrId::lui, 0, 4, 16, 1, 0x8040, false, 0},
    // b to itself (offset -1) and bne backwards by two words
    {0x1000FFFF, 0x80001000, InstrId::b, 0, 0, 31, 31, 0xFFFF, true, 0x80001000},
    {0x1485FFFE, 0x80001008, InstrId::bne, 4, 5, 31, 31, 0xFFFE, true, 0x80001004},
    // beq/bne against zero stay the base form
    {0x10800003, 0x80000000, InstrId::beq, 4, 0, 0, 0, 0x0003, true, 0x80000010},
    {0x14A00001, 0x80000000, InstrId::bne, 5, 0, 0, 0, 0x0001, true, 0x80000008},
    // the largest backward offset
    {0x04018000, 0x80020000, InstrId::bgez, 0, 1, 16, 0, 0x8000, true, 0x80000004},
    {0x04110005, 0x80000100, InstrId::bgezal, 0, 17, 0, 0, 0x0005, true, 0x80000118},
    {0x5440FFFD, 0x80000010, InstrId::bnel, 2, 0, 31, 31, 0xFFFD, true, 0x80000008},
    {0x4501FFFF, 0x80000040, InstrId::bc1t, 8, 1, 31, 31, 0xFFFF, true, 0x80000040},
    {0x4503000A, 0x80000040, InstrId::bc1tl, 8, 3, 0, 0, 0x000A, true, 0x8000006C},
    // j/jal take the 256 MiB region of the delay slot: at the region's last word
    // the delay slot is already in the next region
    {0x0BFFFFFF, 0x8FFFFFF8, InstrId::j, 31, 31, 31, 31, 0xFFFF, false, 0x8FFFFFFC},
    {0x0BFFFFFF, 0x8FFFFFFC, InstrId::j, 31, 31, 31, 31, 0xFFFF, false, 0x9FFFFFFC},
    {0x0C100400, 0x80000000, InstrId::jal, 0, 16, 0, 16, 0x0400, false, 0x80401000},
    {0x03E00008, 0x80000000, InstrId::jr, 31, 0, 0, 0, 0x0008, false, 0},
    {0x0320F809, 0x80000000, InstrId::jalr, 25, 0, 31, 0, 0xF809, false, 0},
    {0x8FBF0014, 0x80000000, InstrId::lw, 29, 31, 0, 0, 0x0014, false, 0},
    {0xAFA40010, 0x80000000, InstrId::sw, 29, 4, 0, 0, 0x0010, false, 0},
    {0x00041023, 0x80000000, InstrId::negu, 0, 4, 2, 0, 0x1023, false, 0},
    {0x00A01025, 0x80000000, InstrId::or_, 5, 0, 2, 0, 0x1025, false, 0},
    {0x00A01027, 0x80000000, InstrId::nor, 5, 0, 2, 0, 0x1027, false, 0},
    {0x00051022, 0x80000000, InstrId::sub, 0, 5, 2, 0, 0x1022, false, 0},
    {0x00021FFF, 0x80000000, InstrId::dsra32, 0, 2, 3, 31, 0x1FFF, false, 0},
    {0x0085001A, 0x80000000, InstrId::div, 4, 5, 0, 0, 0x001A, false, 0},
    {0x40846000, 0x80000000, InstrId::mtc0, 4, 4, 12, 0, 0x6000, false, 0},
    {0x4442F800, 0x80000000, InstrId::cfc1, 2, 2, 31, 0, 0xF800, false, 0},
    {0x46062100, 0x80000000, InstrId::add_s, 16, 6, 4, 4, 0x2100, false, 0},
    {0x462E603C, 0x80000000, InstrId::c_lt_d, 17, 14, 12, 0, 0x603C, false, 0},
    {0x46802020, 0x80000000, InstrId::cvt_s_w, 20, 0, 4, 0, 0x2020, false, 0},
    {0x46A01021, 0x80000000, InstrId::cvt_d_l, 21, 0, 2, 0, 0x1021, false, 0},
    {0x42000018, 0x80000000, InstrId::eret, 16, 0, 0, 0, 0x0018, false, 0},
    {0x4600600D, 0x80000000, InstrId::trunc_w_s, 16, 0, 12, 0, 0x600D, false, 0},
    {0x46206009, 0x80000000, InstrId::trunc_l_d, 17, 0, 12, 0, 0x6009, false, 0},
    // not instructions of MIPS III: reserved SPECIAL funct, COP3, opcode 59,
    // cvt.s of a single, COP1 rs 3, unused REGIMM and COP0 CO functions
    {0x0000000E, 0x80000000, InstrId::invalid, 0, 0, 0, 0, 0x000E, false, 0},
    {0x4C000000, 0x80000000, InstrId::invalid, 0, 0, 0, 0, 0x0000, false, 0},
    {0xEC000000, 0x80000000, InstrId::invalid, 0, 0, 0, 0, 0x0000, false, 0},
    {0x46000020, 0x80000000, InstrId::invalid, 16, 0, 0, 0, 0x0020, false, 0},
    {0x44600000, 0x80000000, InstrId::invalid, 3, 0, 0, 0, 0x0000, false, 0},
    {0x04040000, 0x80000000, InstrId::invalid, 0, 4, 0, 0, 0x0000, false, 0},
    {0x42000010, 0x80000000, InstrId::invalid, 16, 0, 0, 0, 0x0010, false, 0},
};

TEST(MipsDecoder, DecodesIdFieldsAndTargets) {
    PseudoConfig config(true);
    for (const DecodeCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word << " at 0x" << c.vram);
        const Instruction instr(c.word, c.vram);
        EXPECT_EQ(instr.getUniqueId(), c.id) << instr.getOpcodeName();
        EXPECT_EQ(instr.getVram(), c.vram);
        EXPECT_EQ(instr.GetO32_rs(), c.rs);
        EXPECT_EQ(instr.GetO32_rt(), c.rt);
        EXPECT_EQ(instr.GetO32_rd(), c.rd);
        EXPECT_EQ(instr.Get_sa(), c.sa);
        EXPECT_EQ(instr.Get_immediate(), c.imm);
        // j and jal rows expect false here, since their target is not pc-relative, yet they still
        // carry a target for the next check.
        EXPECT_EQ(instr.isBranch(), c.branch);
        if (c.target != 0) EXPECT_EQ(instr.getBranchVramGeneric(), c.target);
        // Validity follows from the expected id, so the table needs no column for it.
        EXPECT_EQ(instr.isValid(), c.id != InstrId::invalid);
    }
}

// The three register numbers of the add.s word all differ, so a getter that reads a neighbouring
// field cannot pass by accident.
TEST(MipsDecoder, FloatAndControlFieldsAliasTheRegisterFields) {
    // add.s $f4, $f8, $f6 with fd in sa, fs in rd, ft in rt
    const Instruction add_s(0x46064100, 0);
    EXPECT_EQ(add_s.GetO32_fd(), 4);
    EXPECT_EQ(add_s.GetO32_fs(), 8);
    EXPECT_EQ(add_s.GetO32_ft(), 6);
    // Both coprocessor register numbers sit in bits 15..11: 0xF800 >> 11 is 31 here and 0x6000 >>
    // 11 is 12 below.
    EXPECT_EQ(Instruction(0x44C2F800, 0).Get_cop1cs(), 31);  // ctc1 $v0, $31
    EXPECT_EQ(Instruction(0x40026000, 0).Get_cop0d(), 12);   // mfc0 $v0, $12
}

// One word with its expected id under each of the two configurations. Equal ids mean the
// configuration must not affect that word.
struct PseudoCase {
    uint32_t word;
    InstrId all_on;      // the decoder's initial configuration
    InstrId recompiler;  // after the recompiler's set-up
};

// nop, b and negu keep their names in both set-ups, while beqz, bnez, move, not and bal fall back
// to their base form in the recompiler's. move is one id for three encodings, so switching it off
// must give back or, addu or daddu according to the word.
TEST(MipsDecoder, PseudoFormsFollowTheConfiguration) {
    const PseudoCase cases[] = {
        {0x00000000, InstrId::nop, InstrId::nop},
        {0x00000040, InstrId::sll, InstrId::sll},        // sll $zero, $zero, 1 is not nop
        {0x10000003, InstrId::b, InstrId::b},
        {0x00041023, InstrId::negu, InstrId::negu},
        {0x00851023, InstrId::subu, InstrId::subu},
        {0x10800003, InstrId::beqz, InstrId::beq},
        {0x14800003, InstrId::bnez, InstrId::bne},
        {0x00A01025, InstrId::move, InstrId::or_},
        {0x00A01021, InstrId::move, InstrId::addu},
        {0x00A0102D, InstrId::move, InstrId::daddu},
        {0x00A01027, InstrId::not_, InstrId::nor},
        {0x04110003, InstrId::bal, InstrId::bgezal},
        {0x04910003, InstrId::bgezal, InstrId::bgezal},  // bgezal $a0 is no bal
    };
    for (bool recompiler : {false, true}) {
        // The configuration is scoped to one pass of the loop, so the first is destroyed before
        // the second is created. Each Instruction is built while it is in force.
        PseudoConfig config(recompiler);
        for (const PseudoCase& c : cases) {
            const Instruction instr(c.word, 0x80000000);
            EXPECT_EQ(instr.getUniqueId(), recompiler ? c.recompiler : c.all_on)
                << std::hex << c.word << " decoded as " << instr.getOpcodeName();
        }
    }
}

// Only writes to general registers count. An instruction that puts its result in hi/lo, memory or
// a float register expects false for both, even when its rt field names a register, as in mtc1,
// where rt is the source.
TEST(MipsDecoder, ModifiedRegisterFields) {
    PseudoConfig config(true);
    struct Case {
        uint32_t word;
        // Expected results of modifiesRd() and modifiesRt(). No row sets both, as each of these
        // words writes at most one general register.
        bool rd, rt;
    };
    const Case cases[] = {
        {0x00851021, true, false},   // addu
        {0x0320F809, true, false},   // jalr
        {0x00001010, true, false},   // mfhi
        {0x8FBF0014, false, true},   // lw
        {0x3C048040, false, true},   // lui
        {0x44026000, false, true},   // mfc1
        {0xE0A40000, false, true},   // sc writes its success flag
        {0xAFA40010, false, false},  // sw
        {0x44826000, false, false},  // mtc1
        {0xC7A40010, false, false},  // lwc1 writes a float register
        {0x00850018, false, false},  // mult
        {0x03E00008, false, false},  // jr
    };
    for (const Case& c : cases) {
        const Instruction instr(c.word, 0);
        EXPECT_EQ(instr.modifiesRd(), c.rd) << instr.getOpcodeName();
        EXPECT_EQ(instr.modifiesRt(), c.rt) << instr.getOpcodeName();
    }
}

// Mnemonics are padded so that operands start at column 12, and an instruction without operands
// has no trailing spaces. These are exact string comparisons, so a change in spacing fails them.
TEST(MipsDecoder, DisassemblyText) {
    PseudoConfig config(true);
    // The immediate is printed as signed hexadecimal: 0xFFE8 is -24, hence -0x18.
    EXPECT_EQ(Instruction(0x27BDFFE8, 0).disassemble(0), "addiu       $sp, $sp, -0x18");
    EXPECT_EQ(Instruction(0x8FBF0014, 0).disassemble(0), "lw          $ra, 0x14($sp)");
    EXPECT_EQ(Instruction(0x00000000, 0).disassemble(0), "nop");
    EXPECT_EQ(Instruction(0x03E00008, 0).disassemble(0), "jr          $ra");
    // Shift amounts are printed in decimal, unlike immediates. The field, bits 10..6 of 0x1FFF, is
    // 31; the 32 that dsra32 adds is not included.
    EXPECT_EQ(Instruction(0x00021FFF, 0).disassemble(0), "dsra32      $v1, $v0, 31");
    EXPECT_EQ(Instruction(0x46062100, 0).disassemble(0), "add.s       $f4, $f4, $f6");
    EXPECT_EQ(Instruction(0x1485FFFE, 0x80001008).disassemble(0), "bne         $a0, $a1, 0x80001004");
    // The second argument replaces the printed target, so a label can stand where the address
    // would be.
    EXPECT_EQ(Instruction(0x1485FFFE, 0x80001008).disassemble(0, "L_80001004"),
              "bne         $a0, $a1, L_80001004");
    // The first argument widens the gap after the mnemonic: with 2 the operand starts at column 14
    // instead of 12.
    EXPECT_EQ(Instruction(0x0C100400, 0x80000000).disassemble(2, "0x80401000"), "jal           0x80401000");
    // A word that does not decode is printed as data, with all eight hexadecimal digits.
    EXPECT_EQ(Instruction(0x0000000E, 0).disassemble(0), ".word 0x0000000E");
}

// The set holds views and does not copy the text, so the strings behind instr_name() must outlive
// it.
TEST(MipsDecoder, NamesAreUniqueAndNamedInstructionsExist) {
    std::set<std::string_view> names;
    // insert().second is false for a name already present, so a duplicate fails on its second
    // appearance and the message shows which name it is.
    for (size_t i = 0; i < N64Zarnet::mips::kInstrIdCount; ++i)
        EXPECT_TRUE(names.insert(N64Zarnet::mips::instr_name(InstrId(i))).second)
            << N64Zarnet::mips::instr_name(InstrId(i));
    // A few the translator refuses by name must still be told apart.
    for (std::string_view name : {"movz", "movn", "sync", "cache", "pref", "ll", "sc", "lld", "scd", "teq",
                                  "tnei", "lwc2", "sdc2", "mfc2", "ctc2", "dmfc0", "cfc0", "bc0tl", "tlbwr",
                                  "eret", "round.l.s", "floor.l.d"})
        EXPECT_TRUE(names.count(name)) << name;
}

}  // namespace

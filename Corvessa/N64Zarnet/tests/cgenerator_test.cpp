/*
 * Checks the exact C text that CGenerator writes, at three levels: the table operation of one
 * encoded instruction, direct calls to the emit methods, and whole functions run through
 * recompile_function. At the first level a raw word is decoded twice, once into operand fields and
 * once into an instruction id, and the id picks the operation from the tables. The generator
 * writes to the stream given to its constructor, and the tests read that stream back as a string.
 * Spacing and newlines therefore count as much as the expressions do.
 */
#include "N64Zarnet/cgenerator.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "N64Zarnet/recompiler.hpp"
#include "context_builder.hpp"
#include "pseudo_config.hpp"

namespace {

using namespace N64Zarnet;
using namespace n64zarnet_test::reg;
using I = mips::InstrId;

// Copies the fields without looking at the instruction's format, so some hold bits that mean
// something else there. For 0x27BDFFF0 (addiu $sp, $sp, -16), rs and rt are both 29 and imm16 is
// 0xFFF0, while rd comes out as 31 from the top bits of the immediate. Relocation members keep
// their defaults.
InstructionContext fields(uint32_t word) {
    const mips::Instruction instr(word, 0x80001000);
    InstructionContext c;
    c.rd = instr.GetO32_rd();
    c.rs = instr.GetO32_rs();
    c.rt = instr.GetO32_rt();
    c.sa = instr.Get_sa();
    c.fd = instr.GetO32_fd();
    c.fs = instr.GetO32_fs();
    c.ft = instr.GetO32_ft();
    c.imm16 = instr.Get_immediate();
    return c;
}

// The C text of one instruction's table operation.
std::string text_of(uint32_t word, InstructionContext ictx) {
    n64zarnet_test::PseudoConfig config(true);
    std::ostringstream out;
    const CGenerator gen(out);
    const I id = mips::Instruction(word, 0x80001000).getUniqueId();
    // The lookups are independent, not an else chain. An id found in no table leaves the stream
    // empty, which no row of OperationTexts expects, since even a dropped write prints a newline.
    if (auto it = binary_ops.find(id); it != binary_ops.end()) gen.process_binary_op(it->second, ictx);
    if (auto it = unary_ops.find(id); it != unary_ops.end()) gen.process_unary_op(it->second, ictx);
    if (auto it = store_ops.find(id); it != store_ops.end()) gen.process_store_op(it->second, ictx);
    // Branches give just the opening line of the if; the caller has to write the body and the
    // closing brace.
    if (auto it = conditional_branch_ops.find(id); it != conditional_branch_ops.end())
        gen.emit_branch_condition(it->second, ictx);
    return out.str();
}
// The two-argument form exists so that a test can alter the decoded context, for example with a
// relocation, while the word still selects the operation.
std::string text_of(uint32_t word) { return text_of(word, fields(word)); }

// Immediates print according to how the instruction extends them: 0xFFFF is -0X1 for sltiu but
// stays 0XFFFF for the zero-extending ori. Signed operations wrap registers in SIGNED, so slt and
// sltiu differ in the text.
TEST(CGenerator, OperationTexts) {
    struct Case {
        // The encoding as a plain integer with the opcode in the top six bits, not the
        // byte-swapped form that Function::words holds.
        uint32_t word;
        const char* text;
    };
    // Loads print MEM_W(base, offset) and stores MEM_W(offset, base). An odd float register is
    // reached through f_odd, so $f3 becomes f_odd[(3 - 1) * 2], while the even $f2 uses its own
    // member. The lwl row also passes the old value of its target, because the load replaces just
    // part of it.
    const Case cases[] = {
        {0x45010000, "if (c1cs) {\n"},                                         // bc1t
        {0x45000000, "if (!c1cs) {\n"},                                        // bc1f
        {0x10800000, "if (ctx->r4 == (gpr)0) {\n"},                           // beq $a0, $zero
        {0x04800000, "if (SIGNED(ctx->r4) < 0) {\n"},                          // bltz $a0
        {0x0085102A, "ctx->r2 = SIGNED(ctx->r4) < SIGNED(ctx->r5) ? 1 : 0;\n"},  // slt
        {0x2C82FFFF, "ctx->r2 = ctx->r4 < -0X1 ? 1 : 0;\n"},                   // sltiu $v0, $a0, -1
        {0x27BDFFF0, "ctx->r29 = ADD32(ctx->r29, -0X10);\n"},                  // addiu $sp, $sp, -16
        {0x00041023, "ctx->r2 = SUB32((gpr)0, ctx->r4);\n"},                  // negu
        {0x00851027, "ctx->r2 = ~(ctx->r4 | ctx->r5);\n"},                     // nor
        {0x000410C2, "ctx->r2 = S32(U32(ctx->r4) >> 3);\n"},                   // srl $v0, $a0, 3
        {0x000410C3, "ctx->r2 = S32(SIGNED(ctx->r4) >> 3);\n"},                // sra
        {0x00A41007, "ctx->r2 = S32(SIGNED(ctx->r4) >> (ctx->r5 & 31));\n"},    // srav
        {0x0004107C, "ctx->r2 = ctx->r4 << (1 + 32);\n"},                      // dsll32 $v0, $a0, 1
        {0x3C011234, "ctx->r1 = S32(0X1234 << 16);\n"},                        // lui
        {0x3482FFFF, "ctx->r2 = ctx->r4 | 0XFFFF;\n"},                         // ori
        {0x8FBF0014, "ctx->r31 = MEM_W(ctx->r29, 0X14);\n"},                   // lw
        {0x93A2FFFF, "ctx->r2 = MEM_BU(ctx->r29, -0X1);\n"},                   // lbu
        {0x88A40001, "ctx->r4 = do_lwl(rdram, ctx->r4, ctx->r5, 0X1);\n"},      // lwl $a0, 1($a1)
        {0xD7A20010, "ctx->f2.u64 = LD(ctx->r29, 0X10);\n"},                   // ldc1 $f2, 16($sp)
        {0xC7A30010, "ctx->f_odd[(3 - 1) * 2] = MEM_W(ctx->r29, 0X10);\n"},    // lwc1 $f3
        {0x44021800, "ctx->r2 = (int32_t)ctx->f_odd[(3 - 1) * 2];\n"},         // mfc1 $v0, $f3
        {0x44021000, "ctx->r2 = (int32_t)ctx->f2.u32l;\n"},                    // mfc1 $v0, $f2
        {0x46062100, "ctx->f4.fl = ctx->f4.fl + ctx->f6.fl;\n"},               // add.s
        {0x46262103, "ctx->f4.d = DIV_D(ctx->f4.d, ctx->f6.d);\n"},            // div.d
        {0x4606203C, "c1cs = ctx->f4.fl < ctx->f6.fl;\n"},                     // c.lt.s
        {0x46002007, "ctx->f0.fl = -ctx->f4.fl;\n"},                           // neg.s
        {0x4600210D, "ctx->f4.u32l = TRUNC_W_S(ctx->f4.fl);\n"},               // trunc.w.s
        {0x4620210E, "ctx->f4.u32l = S32(ceil(ctx->f4.d));\n"},                // ceil.w.d
        {0x46802120, "ctx->f4.fl = CVT_S_W(ctx->f4.u32l);\n"},                 // cvt.s.w
        {0xAFBF0014, "MEM_W(0X14, ctx->r29) = ctx->r31;\n"},                   // sw
        {0xFFA4FFF8, "SD(ctx->r4, -0X8, ctx->r29);\n"},                        // sd
        {0xA8A40003, "do_swl(rdram, 0X3, ctx->r5, ctx->r4);\n"},               // swl
        {0xE7A30010, "MEM_W(0X10, ctx->r29) = ctx->f_odd[(3 - 1) * 2];\n"},    // swc1 $f3
        {0x00850025, "\n"},  // or $zero, $a0, $a1: a write to register 0 prints nothing
    };
    // EXPECT lets the loop go on after a mismatch, and the word in hex tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(text_of(c.word), c.text) << std::hex << c.word;
}

// With a relocation set, the immediate from the word gives way to a macro that names a section and
// an offset. The reference flag changes nothing but the macro's prefix.
TEST(CGenerator, RelocatedImmediates) {
    InstructionContext lui = fields(0x3C010000);  // lui $at, 0
    lui.reloc_type = R_MIPS_HI16;
    lui.reloc_section_index = 3;
    lui.reloc_target_section_offset = 0x120;
    EXPECT_EQ(text_of(0x3C010000, lui), "ctx->r1 = S32(RELOC_HI16(3, 0X120) << 16);\n");
    lui.reloc_tag_as_reference = true;
    EXPECT_EQ(text_of(0x3C010000, lui), "ctx->r1 = S32(REF_RELOC_HI16(3, 0X120) << 16);\n");

    InstructionContext lw = fields(0x8C240000);  // lw $a0, 0($at)
    lw.reloc_type = R_MIPS_LO16;
    lw.reloc_section_index = 3;
    lw.reloc_target_section_offset = 0x124;
    // The (int16_t) cast is needed because lw sign-extends its offset: a low half of 0x8124 has to
    // add -0x7EDC, not 0x8124.
    EXPECT_EQ(text_of(0x8C240000, lw), "ctx->r4 = MEM_W(ctx->r1, (int16_t)RELOC_LO16(3, 0X124));\n");

    // R_MIPS_26 relocates the target field of a jump, which an immediate operand does not have, so
    // a throw is expected. Its numeric value is the 4 in the message.
    lw.reloc_type = R_MIPS_26;
    try {
        text_of(0x8C240000, lw);
        FAIL() << "no error for a jump relocation on an immediate";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unexpected reloc type 4\n");
    }
    std::ostringstream out;
    const CGenerator gen(out);
    try {
        // The operand and fields belong to an ordinary sw, so the operation type alone causes the
        // throw.
        gen.process_store_op(StoreOp{static_cast<StoreOpType>(42), Operand::Rt}, fields(0xAFBF0014));
        FAIL() << "no error for an unknown store";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unhandled store op");
    }
}

// One generator and one stream serve the whole test, so the checks depend on order: text not taken
// would show up in the next comparison, and trace_entry stays set once switched on.
TEST(CGenerator, ControlTexts) {
    std::ostringstream out;
    const CGenerator gen(out);
    Context ctx;
    // Returns what was written since the previous call and empties the stream.
    auto take = [&]() {
        std::string s = out.str();
        out.str("");
        return s;
    };
    gen.emit_do_break(0x80001000);
    // The break address prints in decimal (0x80001000 is 2147487744), unlike the hex addresses of
    // switch_error and the syscall handler.
    EXPECT_EQ(take(), "do_break(2147487744);\n");
    gen.emit_return(ctx, 0);
    EXPECT_EQ(take(), "return;\n");
    ctx.trace_entry = true;
    gen.emit_return(ctx, 0);
    // TRACE_RETURN() is printed without a semicolon, so the macro must expand to a complete
    // statement or to nothing.
    EXPECT_EQ(take(), "TRACE_RETURN()\n    return;\n");
    // The product is formed in 64 bits and then split: 0x10000 times 0x10000 gives lo = 0 and hi =
    // 1.
    gen.emit_muldiv(I::mult, 4, 5);
    EXPECT_EQ(take(), "result = S64(S32(ctx->r4)) * S64(S32(ctx->r5)); lo = S32(result >> 0); hi = S32(result >> 32);\n");
    // Register 0 as divisor prints as (gpr)0. The division goes through helper functions because a
    // plain C division by zero, or of INT32_MIN by -1, is undefined.
    gen.emit_muldiv(I::div, 4, 0);
    EXPECT_EQ(take(), "lo = S32(zarnet_arith::div_s32(S32(ctx->r4), S32((gpr)0))); "
                      "hi = S32(zarnet_arith::rem_s32(S32(ctx->r4), S32((gpr)0)));\n");
    gen.emit_muldiv(I::ddivu, 4, 5);
    EXPECT_EQ(take(), "DDIVU(U64(ctx->r4), U64(ctx->r5), &lo, &hi);\n");
    // An id that is neither a multiply nor a divide writes nothing and does not throw, unlike the
    // unknown store type.
    gen.emit_muldiv(I::addu, 4, 5);
    EXPECT_EQ(take(), "");
    JumpTable table;
    table.jr_vram = 0x80001010;
    // The addend is saved before the switch because the table load may overwrite its register, as
    // when $t6 is both index and load target. It is a byte offset into a table of words, hence the
    // shift: an addend of 8 selects case 2.
    gen.emit_jtbl_addend_declaration(table, 14);
    gen.emit_switch(ctx, table, 14);
    gen.emit_case(0, "L_80001018");
    gen.emit_switch_error(0x80001010, 0x80001100);
    gen.emit_switch_close();
    EXPECT_EQ(take(), "jr_addend_80001010 = ctx->r14;\nswitch (jr_addend_80001010 >> 2) {\n"
                      "case 0: goto L_80001018; break;\n"
                      "default: switch_error(__func__, 0x80001010, 0x80001100);\n}\n");
    // The addends are declared once at the top of the function.
    FunctionStats stats;
    stats.jump_tables = {table, table};
    // The variable name is built from the jr address, so two tables need different addresses to
    // avoid declaring one name twice.
    stats.jump_tables[1].jr_vram = 0x80001200;
    gen.emit_function_locals(stats);
    EXPECT_EQ(take(), "    gpr jr_addend_80001010 = 0;\n    gpr jr_addend_80001200 = 0;\n");
    gen.emit_check_fr(3);
    gen.emit_check_nan(4, true);
    gen.emit_check_nan(6, false);
    // The flag picks the double or the single member. NAN_CHECK ends in a space, not a newline, so
    // whatever is emitted next lands on the same line.
    EXPECT_EQ(take(), "CHECK_FR(ctx, 3);\n    NAN_CHECK(ctx->f4.d); NAN_CHECK(ctx->f6.fl); ");
    gen.emit_cop0_status_write(4);
    gen.emit_cop0_status_read(2);
    gen.emit_cop1_cs_read(2);
    gen.emit_cop1_cs_write(0);
    EXPECT_EQ(take(), "cop0_status_write(ctx, ctx->r4);ctx->r2 = cop0_status_read(ctx);\n"
                      "ctx->r2 = get_cop1_cs();\nset_cop1_cs((gpr)0);\n");
    // Reads into register 0 are dropped: the text could not assign to it.
    gen.emit_cop0_status_read(0);
    gen.emit_cop1_cs_read(0);
    EXPECT_EQ(take(), "\n\n");
    ctx.add_dependency("*");
    // The second argument is a dependency index, so the dependency has to be added first. The call
    // below then finds this name as symbol 0 of IMPORT_SECTION.
    ctx.add_import_symbol("imported_func", 0);
    ctx.add_event_symbol("an_event");
    gen.emit_function_call_reference_symbol(ctx, IMPORT_SECTION, 0, 0);
    gen.emit_function_call_lookup(0x80400000);
    gen.emit_function_call_by_register(25);
    gen.emit_trigger_event(3);
    gen.emit_syscall(0x80001000);
    gen.emit_pause_self();
    EXPECT_EQ(take(), "imported_func(rdram, ctx);\nLOOKUP_FUNC(0x80400000)(rdram, ctx);\n"
                      "LOOKUP_FUNC(ctx->r25)(rdram, ctx);\n"
                      "zarnet_trigger_event(rdram, ctx, base_event_index + 3);\n"
                      "zarnet_syscall_handler(rdram, ctx, 0x80001000);\npause_self(rdram);\n");
}

// The branch target is itself the delay slot of the jal, which forces that slot to be printed
// twice. After the call, goto after_0 jumps over the labelled copy; without it the slot would run
// a second time.
TEST(CGenerator, WholeFunctions) {
    using n64zarnet_test::Asm;
    n64zarnet_test::ContextBuilder b;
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
    // A stubbed function can still be called by name, but its own instructions are left out, so
    // the second output has the locals and an empty body.
    b.ctx.functions[1].stubbed = true;

    n64zarnet_test::PseudoConfig config(true);
    std::ostringstream out;
    ASSERT_TRUE(recompile_function(b.ctx, 0, out, {}, false));
    // The beq condition is tested before its delay slot, because the addiu changes $a0, one of the
    // compared registers; the slot is therefore copied into both paths. The semicolon before the
    // last brace gives a label at the very end a statement to attach to.
    EXPECT_EQ(out.str(),
              "ZARNET_FUNC void caller(uint8_t* rdram, zarnet_context* ctx) {\n"
              "    uint64_t hi = 0, lo = 0, result = 0;\n"
              "    int c1cs = 0;\n"
              "    // 0x80001000: beq         $a0, $a1, L_8000100C\n"
              "    if (ctx->r4 == ctx->r5) {\n"
              "        // 0x80001004: addiu       $a0, $a0, 0x1\n"
              "        ctx->r4 = ADD32(ctx->r4, 0X1);\n"
              "            goto L_8000100C;\n"
              "    }\n"
              "    // 0x80001004: addiu       $a0, $a0, 0x1\n"
              "    ctx->r4 = ADD32(ctx->r4, 0X1);\n"
              "    // 0x80001008: jal         0x80002000\n"
              "    // 0x8000100C: nop\n"
              "\n"
              "    callee(rdram, ctx);\n"
              "        goto after_0;\n"
              "L_8000100C:\n"
              "    // 0x8000100C: nop\n"
              "\n"
              "    after_0:\n"
              "    // 0x80001010: jr          $ra\n"
              "    // 0x80001014: nop\n"
              "\n"
              "    return;\n"
              "    // 0x80001014: nop\n"
              "\n"
              ";}\n");
    std::ostringstream stub;
    ASSERT_TRUE(recompile_function(b.ctx, 1, stub, {}, false));
    EXPECT_EQ(stub.str(),
              "ZARNET_FUNC void callee(uint8_t* rdram, zarnet_context* ctx) {\n"
              "    uint64_t hi = 0, lo = 0, result = 0;\n"
              "    int c1cs = 0;\n;}\n");
}

}  // namespace

// Hand-made MIPS functions shared by the execution tests of the C text and
// of the native backend: arithmetic, multiply/divide with the console's edge
// cases, loads and stores (including the unaligned forms), delay slots and
// likely branches, calls, jump tables (one dispatching inside a loop) and
// float operations (moves, negation and a double loop among them), and reads
// of $zero in forms the C text once got wrong. Each lands in
// one section at kCode; `address` maps a function's name to its address.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "context_builder.hpp"
#include "mips_asm.hpp"

namespace n64zarnet_test {

constexpr uint32_t kCode = 0x80100000;

struct HandMadeProgram {
    ContextBuilder b;
    std::map<std::string, uint32_t> address;
    uint32_t next = kCode;
    uint16_t section = 0;

    HandMadeProgram() { section = b.section(kCode, 0x40000); }

    // Assembles `body` at the next free address; returns the function's index.
    size_t add(const std::string& name, const std::function<void(Asm&)>& body) {
        Asm a(next);
        body(a);
        const size_t index = b.function(section, a, name, a.code_end());
        address[name] = next;
        next += uint32_t(a.size() * 4 + 0x40);
        return index;
    }
};

inline HandMadeProgram build_hand_made_program() {
    using namespace reg;
    HandMadeProgram p;
    p.add("callee", [](Asm& a) {
        a.jr(ra);
        a.addu(v0, a0, a1);
    });
    constexpr uint32_t callee = kCode;
    p.add("f_arith", [](Asm& a) {
        a.addu(v0, a0, a1);
        a.subu(v1, a0, a1);
        a.and_(t0, a0, a1);
        a.or_(t1, a0, a2);
        a.xor_(t2, a1, a2);
        a.nor(t3, a0, a3);
        a.slt(t4, a0, a1);
        a.sltu(t5, a0, a1);
        a.sll(t6, a0, 7);
        a.srl(t7, a1, 5);
        a.sra(s0, a2, 3);
        a.sllv(s1, a0, a3);
        a.srlv(s2, a1, a3);
        a.srav(s3, a2, a3);
        a.dsll32(s4, a0, 3);
        a.dsra32(s5, a1, 1);
        a.dsrl(s6, a2, 4);
        a.daddu(s7, a0, a1);
        a.dsubu(t8, a0, a2);
        a.addiu(t9, a0, -1);
        a.slti(at, a1, -5);
        a.sltiu(k0, a2, -1);
        a.andi(k1, a3, 0xF0F0);
        a.ori(gp, a0, 0x8001);
        a.xori(fp, a1, 0xFFFF);
        a.lui(a0, 0x8765);
        a.jr(ra);
        a.addiu(a1, a1, 3);  // delay slot
    });
    p.add("f_muldiv", [](Asm& a) {
        a.mult(a0, a1);
        a.mflo(v0);
        a.mfhi(v1);
        a.multu(a0, a1);
        a.mflo(t0);
        a.mfhi(t1);
        a.div(a0, a1);
        a.mflo(t2);
        a.mfhi(t3);
        a.divu(a2, a1);
        a.mflo(t4);
        a.mfhi(t5);
        a.dmultu(a0, a2);
        a.mflo(t6);
        a.mfhi(t7);
        a.ddiv(a2, a1);
        a.mflo(s0);
        a.mfhi(s1);
        a.jr(ra);
        a.nop();
    });
    p.add("f_memory", [](Asm& a) {
        a.sw(a0, 0, a3);
        a.sh(a1, 6, a3);
        a.sb(a2, 9, a3);
        a.lw(v0, 4, a3);
        a.lh(v1, 6, a3);
        a.lhu(t0, 6, a3);
        a.lb(t1, 9, a3);
        a.lbu(t2, 9, a3);
        a.lwu(t3, 0, a3);
        a.sd(a1, 16, a3);
        a.ld(t4, 16, a3);
        a.lwl(t5, 1, a3);
        a.lwr(t5, 4, a3);
        a.lwl(t6, 18, a3);
        a.lwr(t6, 21, a3);
        a.lwr(t7, 27, a3);  // the full word
        a.swl(a0, 33, a3);
        a.swr(a0, 38, a3);
        a.swl(a1, 40, a3);  // the full word
        a.swr(a2, 47, a3);
        a.lw(s0, 32, a3);
        a.lw(s1, 36, a3);
        a.lw(s2, 44, a3);
        a.jr(ra);
        a.nop();
    });
    p.add("f_loops", [](Asm& a) {
        a.or_(v0, zero, zero);
        a.or_(v1, zero, zero);
        a.label("loop");
        a.addiu(a0, a0, -1);
        a.bgtz(a0, "loop");
        a.addu(v0, v0, a0);  // runs on every iteration
        a.beql(a1, zero, "l1");
        a.addiu(v1, v1, 100);  // only when taken
        a.addiu(v1, v1, 1);
        a.label("l1");
        a.bnel(a2, zero, "l2");
        a.addiu(v1, v1, 1000);
        a.addiu(v1, v1, 7);
        a.label("l2");
        a.bltzl(a3, "l3");
        a.addiu(t0, zero, 5);
        a.addiu(t0, t0, 9);
        a.label("l3");
        a.jr(ra);
        a.nop();
    });
    p.add("f_calls", [](Asm& a) {
        a.addiu(sp, sp, -24);
        a.jal(callee);
        a.addiu(a1, zero, 5);  // argument set in the delay slot
        a.or_(s0, v0, zero);
        a.lui(t9, callee >> 16);
        a.ori(t9, t9, callee & 0xFFFF);
        a.jalr(t9);
        a.addiu(a0, s0, 1);
        a.or_(s1, v0, zero);
        a.word(0x04D10000 | (uint32_t(int32_t(callee - (a.here() + 4)) >> 2) & 0xFFFF));  // bgezal $a2, callee
        a.addiu(a1, zero, 7);
        a.addiu(sp, sp, 24);
        a.jr(ra);
        a.nop();
    });
    const uint32_t switch_at = p.next;
    const uint32_t table = switch_at + 0x80;
    p.add(
        "f_jump_table",
        [table](Asm& a) {
            // The bounds check follows the table's addu here; f_switch_loop
            // has the compiler's usual order, the check first.
            a.sll(t6, a0, 2);
            a.lui(at, (table + 0x8000) >> 16);
            a.addu(at, at, t6);
            a.sltiu(t7, a0, 4);
            a.beq(t7, zero, "default");
            a.nop();
            a.lw(t6, int16_t(table & 0xFFFF), at);
            a.jr(t6);
            a.nop();
            a.label("case0");
            a.b("end");
            a.addiu(v0, zero, 10);
            a.label("case1");
            a.b("end");
            a.addiu(v0, zero, 11);
            a.label("case2");
            a.addiu(v0, zero, 12);
            a.label("case3");
            a.addiu(v0, v0, 13);
            a.b("end");
            a.nop();
            a.label("default");
            a.addiu(v0, zero, -1);
            a.label("end");
            a.or_(t6, zero, zero);  // the jump register holds a table address in translated code
            a.jr(ra);
            a.nop();
            a.end_code();
            while (a.here() < table) a.nop();
            for (int i = 0; i < 4; ++i) a.word_label("case" + std::to_string(i));
        });
    // The C form prints $zero as a value of the register's type: compared with
    // a negative immediate unsigned, shifted by 32 or more.
    p.add("f_zero_register", [](Asm& a) {
        a.sltiu(v0, zero, -1);
        a.sltiu(v1, zero, 0);
        a.slti(t0, zero, -1);
        a.sltu(t1, zero, a0);
        a.dsll32(t2, zero, 31);
        a.dsra32(t3, zero, 4);
        a.dsrl32(t4, zero, 0);
        a.sll(t5, zero, 31);
        a.srav(t6, zero, a3);
        a.nor(t7, zero, zero);
        a.subu(s0, zero, a0);
        a.jr(ra);
        a.nop();
    });
    // A dispatch inside a loop, in the order a compiler leaves it: the bounds
    // check branches before the table's addu, so the C form's jump over the
    // addend's assignment must still compile.
    const uint32_t loop_switch_at = p.next;
    const uint32_t loop_table = loop_switch_at + 0xD0;
    p.add("f_switch_loop", [loop_table](Asm& a) {
        a.or_(v0, zero, zero);
        a.or_(t0, zero, zero);
        a.label("loop");
        a.andi(t1, t0, 7);
        a.sltiu(t2, t1, 5);
        a.beq(t2, zero, "default");
        a.sll(t3, t1, 2);  // delay slot: runs on both paths
        a.lui(at, (loop_table + 0x8000) >> 16);
        a.addu(at, at, t3);
        a.lw(t3, int16_t(loop_table & 0xFFFF), at);
        a.jr(t3);
        a.nop();
        a.label("case0");
        a.b("next");
        a.addiu(v0, v0, 1);
        a.label("case1");
        a.b("next");
        a.addiu(v0, v0, 10);
        a.label("case2");
        a.b("next");
        a.sll(v0, v0, 1);
        a.label("case3");
        a.b("next");
        a.xor_(v0, v0, t0);
        a.label("case4");  // leaves the loop once the sum passes a2
        a.addu(v0, v0, a1);
        a.slt(t4, a2, v0);
        a.bne(t4, zero, "out");
        a.nop();
        a.b("next");
        a.nop();
        a.label("default");
        a.addiu(v0, v0, -3);
        a.label("next");
        a.addiu(t0, t0, 1);
        a.bne(t0, a0, "loop");
        a.nop();
        a.label("out");
        a.or_(t3, zero, zero);  // the jump register holds a table address in translated code
        a.jr(ra);
        a.nop();
        a.end_code();
        while (a.here() < loop_table) a.nop();
        for (int i = 0; i < 5; ++i) a.word_label("case" + std::to_string(i));
    });
    // The table's addu in the delay slot of the bounds check: it runs inside
    // the branch's block and again in its own place.
    const uint32_t delay_switch_at = p.next;
    const uint32_t delay_table = delay_switch_at + 0x60;
    p.add("f_switch_delay_slot", [delay_table](Asm& a) {
        a.sll(t3, a0, 2);
        a.lui(at, (delay_table + 0x8000) >> 16);
        a.sltiu(t2, a0, 3);
        a.beq(t2, zero, "default");
        a.addu(at, at, t3);
        a.lw(t3, int16_t(delay_table & 0xFFFF), at);
        a.jr(t3);
        a.nop();
        a.label("case0");
        a.b("end");
        a.addiu(v0, zero, 20);
        a.label("case1");
        a.b("end");
        a.addiu(v0, zero, 21);
        a.label("case2");
        a.b("end");
        a.addiu(v0, zero, 22);
        a.label("default");
        a.addiu(v0, zero, -2);
        a.label("end");
        a.or_(t3, zero, zero);
        a.jr(ra);
        a.nop();
        a.end_code();
        while (a.here() < delay_table) a.nop();
        for (int i = 0; i < 3; ++i) a.word_label("case" + std::to_string(i));
    });
    // Nested loops over many values: 32-bit results carried around back edges
    // and read whole by 64-bit operations, compares and stores.
    p.add("f_long_loop", [](Asm& a) {
        a.or_(v0, zero, zero);
        a.or_(v1, zero, zero);
        a.or_(t0, zero, zero);
        a.label("outer");
        a.or_(t1, zero, zero);
        a.label("inner");
        a.addu(t2, t0, t1);
        a.sll(t3, t2, 3);
        a.subu(t3, t3, a1);
        a.daddu(v0, v0, t3);
        a.xor_(v1, v1, t2);
        a.dsll32(t4, t3, 0);
        a.dsra32(t4, t4, 0);
        a.daddu(v1, v1, t4);
        a.srl(t7, t3, 1);
        a.sw(t7, 0, a3);
        a.addiu(t1, t1, 1);
        a.slt(t5, t1, a2);
        a.bne(t5, zero, "inner");
        a.addu(t6, t2, t1);  // delay slot: a 32-bit result carried out of the loop
        a.addiu(t0, t0, 1);
        a.bne(t0, a0, "outer");
        a.sltu(t8, t6, a1);
        a.sd(v0, 8, a3);
        a.ld(t9, 8, a3);
        a.jr(ra);
        a.subu(s0, t6, t8);
    });
    // Values live across calls: the callee reads registers set before the
    // call and changes others that are read after it.
    const uint32_t clobber = p.next;
    p.add("callee_clobber", [](Asm& a) {
        a.addu(v0, a0, s0);
        a.addiu(t0, t0, 7);
        a.xor_(t1, s1, a1);
        a.jr(ra);
        a.subu(a1, zero, a1);
    });
    p.add("f_live_across_calls", [clobber](Asm& a) {
        a.addiu(sp, sp, -32);
        a.sw(ra, 28, sp);
        a.or_(s0, zero, zero);
        a.addiu(s1, a0, 0);
        a.label("loop");
        a.addu(t0, s0, s1);
        a.or_(a0, s1, zero);
        a.jal(clobber);
        a.addu(a1, t0, s0);  // argument in the delay slot
        a.addu(s0, s0, v0);
        a.addu(s2, t0, t1);  // both changed by the callee
        a.addu(s2, s2, a1);
        a.addiu(s1, s1, -1);
        a.bgtz(s1, "loop");
        a.nop();
        a.lw(ra, 28, sp);
        a.jr(ra);
        a.addiu(sp, sp, 32);
    });
    // Float registers in a loop as singles and doubles, a word moved in and
    // out, and an odd single (reached through the FR-mode pointer; the
    // reference interpreter models the FR = 1 layout) beside a cached even one.
    p.add("f_float_loop", [](Asm& a) {
        a.lui(t1, 0x3FC0);  // 1.5f
        a.sw(t1, 0, a3);
        a.mtc1(zero, 2);
        a.mtc1(a0, 4);
        a.cvt_s_w(4, 4);
        a.or_(t0, a1, zero);
        a.label("loop");
        a.lwc1(6, 0, a3);
        a.mul_s(6, 6, 4);
        a.add_s(2, 2, 6);
        a.swc1(2, 4, a3);
        a.lwc1(7, 4, a3);  // odd single
        a.cvt_d_s(8, 2);
        a.add_d(10, 10, 8);
        a.addiu(t0, t0, -1);
        a.bgtz(t0, "loop");
        a.sdc1(10, 16, a3);
        a.mfc1(v0, 2);
        a.mfc1(v1, 7);
        a.jr(ra);
        a.nop();
    });
    p.add("f_float", [](Asm& a) {
        a.mtc1(a0, 2);
        a.cvt_s_w(4, 2);
        a.mtc1(a1, 6);
        a.cvt_s_w(8, 6);
        a.add_s(10, 4, 8);
        a.div_s(12, 4, 8);
        a.c_lt_s(4, 8);
        a.bc1t("less");
        a.neg_s(14, 10);
        a.b("join");
        a.addiu(v0, zero, 1);
        a.label("less");
        a.addiu(v0, zero, 2);
        a.label("join");
        a.trunc_w_s(16, 12);
        a.mfc1(v1, 16);
        a.cvt_d_s(18, 10);
        a.mul_d(20, 18, 18);
        a.sqrt_d(22, 20);
        a.sdc1(22, 0, a3);
        a.ldc1(24, 0, a3);
        a.swc1(10, 8, a3);
        a.lwc1(26, 8, a3);
        a.jr(ra);
        a.nop();
    });
    // Float moves, negation and absolute value, read back as words, in a loop
    // so that the values sit in cache registers.
    p.add("f_float_moves", [](Asm& a) {
        a.or_(t0, a1, zero);
        a.label("loop");
        a.mtc1(a0, 2);
        a.mov_s(4, 2);
        a.neg_s(6, 4);
        a.abs_s(8, 6);
        a.mfc1(v0, 6);
        a.mfc1(v1, 8);
        a.addiu(t0, t0, -1);
        a.bgtz(t0, "loop");
        a.addu(a0, a0, v1);  // delay slot: new bits for the next round
        a.jr(ra);
        a.nop();
    });
    // Delay slots that change what their branch compares (the branch sees the
    // old value), beside an empty slot and a likely branch whose slot repeats
    // the instruction after it.
    p.add("f_delay_slot_writes", [](Asm& a) {
        a.or_(v0, zero, zero);
        a.or_(t0, zero, zero);
        a.label("loop");
        a.addu(v0, v0, t0);
        a.bne(t0, a0, "loop");
        a.addiu(t0, t0, 1);
        a.or_(t1, zero, zero);
        a.label("second");
        a.addiu(t1, t1, 2);
        a.slt(t2, t1, a1);
        a.bne(t2, zero, "second");
        a.nop();
        a.beql(a2, zero, "out");
        a.addiu(v1, v1, 5);
        a.addiu(v1, v1, 5);
        a.label("out");
        a.jr(ra);
        a.nop();
    });
    // Doubles built from word pairs and read back by words, as code for FR
    // clear does: f3 is f2's upper word then, its own register with FR set.
    p.add("f_double_words", [](Asm& a) {
        a.or_(t0, a2, zero);
        a.label("loop");
        a.mtc1(a0, 2);
        a.mtc1(a3, 8);  // between the two words
        a.mtc1(a1, 3);
        a.add_d(4, 2, 2);
        a.add_d(6, 4, 2);
        a.mfc1(v0, 5);
        a.mfc1(v1, 7);
        a.addiu(a0, a0, 1);
        a.addiu(t0, t0, -1);
        a.bgtz(t0, "loop");
        a.nop();
        a.jr(ra);
        a.nop();
    });
    // A double-precision loop that keeps the previous value with mov.d.
    p.add("f_double_loop", [](Asm& a) {
        a.mtc1(a0, 0);
        a.cvt_d_w(2, 0);
        a.lui(t1, 0x3FE8);  // 0.75
        a.dsll32(t1, t1, 0);
        a.dmtc1(t1, 4);
        a.dmtc1(zero, 6);
        a.or_(t0, a1, zero);
        a.label("loop");
        a.mov_d(8, 2);
        a.mul_d(2, 2, 4);
        a.add_d(6, 6, 8);
        a.sub_d(10, 8, 2);
        a.addiu(t0, t0, -1);
        a.bgtz(t0, "loop");
        a.mov_d(12, 6);  // delay slot
        a.sdc1(12, 0, a3);
        a.sdc1(10, 8, a3);
        a.neg_d(14, 12);
        a.dmfc1(v0, 14);
        a.jr(ra);
        a.mfc1(v1, 8);
    });
    return p;
}

}  // namespace n64zarnet_test

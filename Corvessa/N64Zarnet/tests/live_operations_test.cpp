/*
 * Checks the native code that LiveOperations emits for single guest instructions, mostly by
 * generating it, running it on a guest context and comparing registers, memory and flags with
 * expected values. A test describes an instruction with a small register-form helper, passes it
 * through the operation tables into a freshly built unit, sets guest registers and runs the unit.
 * Expected values come from reference functions in plain C++, or from tables worked out by hand.
 * The last tests also cover operand forms and relocations that must be refused, where only the
 * failure flag is examined and nothing runs.
 */
#include "N64Zarnet/live_operations.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "N64Zarnet/context.hpp"
#include "velmoor/guest_memory.hpp"
#include "zarnet.h"
#include "guest_context_test.hpp"

namespace {

using namespace N64Zarnet;
using mips::InstrId;
using native::Reg;
using NOp = native::Operand;

// Runs operation records the way the native backend emits them, on a frame
// set up as its function entry does, with nothing cached. hi, lo and the
// compare flag live in the frame; the harness loads them from the context's
// hi/lo slots and a flag variable before the body and stores them back after
// it.
class LiveOperationsTest : public n64zarnet_test::GuestContextTest {
protected:
    void SetUp() override {
        GuestContextTest::SetUp();
        // A fatal failure inside the base SetUp returns only from that function, so it has to be
        // tested for here before going on.
        if (HasFatalFailure()) return;
        // The flag is static and would otherwise carry its value from one test into the next.
        flag_ = 0;
    }

    struct Unit {
        // Owns the generated code that fn points into, so the Unit has to outlive each call. In
        // run(build(...)) the temporary lives until the full expression ends, which is long
        // enough.
        std::unique_ptr<native::CodeBlock> block;
        TranslatedFunc* fn = nullptr;
        bool failed = false;
        std::string listing;
    };

    // Wraps the body in an entry and exit sequence of its own, generates the code and returns it
    // with its listing. A body that is refused still yields a Unit; the refusal shows up only in
    // failed, which run checks.
    template <typename Body>
    Unit build(Body body) {
        native::Emitter e;
        // Has to precede the first emitted instruction for the listing to cover the whole
        // function, since that text is what failure messages print.
        e.enable_listing();
        Unit u;
        // The operations report a refusal through this reference, so u.failed may change at any
        // point while the body runs.
        LiveOperations ops(e, {reference_sections_, local_sections_}, u.failed);
        native::Label entry = e.label();
        e.enter(native::Args::InSaved);
        // Subtracting -0x80000000 adds 0x80000000 to the memory base. Guest addresses are
        // sign-extended, so 0x80000100 is -0x7FFFFF00 as a 64-bit number, and base plus address
        // then lands on byte 0x100 of guest memory without any masking.
        e.op2(native::Op2::Sub, native::Width::W64, Reg::S0, Reg::S0, NOp::imm(-0x80000000LL));
        const NOp hi = LiveOperations::home(RegisterCache::kHi), lo = LiveOperations::home(RegisterCache::kLo),
                  flag = LiveOperations::home(RegisterCache::kCop1cs);
        e.mov(native::Move::M64, hi, NOp::mem(Reg::S1, offsetof(zarnet_context, hi)));
        e.mov(native::Move::M64, lo, NOp::mem(Reg::S1, offsetof(zarnet_context, lo)));
        // The flag moves as a full 64-bit value and its absolute address is built into the code,
        // which is why flag_ is a 64-bit static and not a bool in the fixture.
        e.mov(native::Move::M64, flag, NOp::abs(&flag_));
        body(ops);
        // The body works on the frame copies only, so without these three stores a test would see
        // the old hi, lo and flag values.
        e.mov(native::Move::M64, NOp::mem(Reg::S1, offsetof(zarnet_context, hi)), hi);
        e.mov(native::Move::M64, NOp::mem(Reg::S1, offsetof(zarnet_context, lo)), lo);
        e.mov(native::Move::M64, NOp::abs(&flag_), flag);
        e.ret();
        u.block = e.generate();
        u.listing = e.listing();
        // Not fatal, so the function goes on and returns a Unit whose fn is still null; run then
        // stops on that.
        EXPECT_TRUE(u.block) << e.error();
        if (u.block) u.fn = u.block->entry<TranslatedFunc>(entry);
        return u;
    }

    // One instruction through its operation record, as the translator passes it.
    static void emit(LiveOperations& ops, InstrId id, const InstructionContext& c) {
        // The tables are searched in turn, and an id found in none of them falls through to
        // muldiv, which sets the failure flag for an id it does not know.
        if (auto it = binary_ops.find(id); it != binary_ops.end()) return ops.binary(it->second, c);
        if (auto it = unary_ops.find(id); it != unary_ops.end()) return ops.unary(it->second, c);
        if (auto it = store_ops.find(id); it != store_ops.end()) return ops.store(it->second, c);
        ops.muldiv(id, c.rs, c.rt);
    }

    Unit one(InstrId id, const InstructionContext& c) {
        return build([&](LiveOperations& ops) { emit(ops, id, c); });
    }

    // The ASSERT macros return from this function only. After such a failure the calling test
    // carries on with whatever the registers held before.
    void run(const Unit& u) {
        ASSERT_FALSE(u.failed) << u.listing;
        ASSERT_NE(u.fn, nullptr);
        u.fn(rdram_, &ctx_);
    }

    // Arguments follow assembler order for the three-register form: rtype(3, 1, 2) is rd = 3, rs =
    // 1, rt = 2. Shifts by a constant leave rs at 0 and give the amount in sa.
    static InstructionContext rtype(int rd, int rs, int rt, int sa = 0) {
        InstructionContext c;
        c.rd = rd, c.rs = rs, c.rt = rt, c.sa = sa;
        return c;
    }
    // itype(1, 4, 8) describes register 1 with base register 4 and offset 8.
    static InstructionContext itype(int rt, int rs, uint16_t imm) {
        InstructionContext c;
        c.rt = rt, c.rs = rs, c.imm16 = imm;
        // Float loads and stores name their data register ft, so setting both fields lets the same
        // helper describe lw and lwc1.
        c.ft = rt;
        return c;
    }
    static InstructionContext ftype(int fd, int fs, int ft = 0) {
        InstructionContext c;
        c.fd = fd, c.fs = fs, c.ft = ft;
        return c;
    }

    ::gpr& r(int n) { return zarnet_gpr_slots(&ctx_)[n]; }
    ::fpr& f(int n) { return zarnet_fpr_slots(&ctx_)[n]; }

    static inline int64_t flag_ = 0;
    // Section base addresses indexed by a relocation's section index. Generated code reads them
    // through the pointers given to LiveOperations, so they must stay alive while a unit can run.
    int32_t reference_sections_[4] = {};
    int32_t local_sections_[4] = {};
};

// Drops the upper half and copies bit 31 into it, as 32-bit results are held in 64-bit registers:
// 0x80000000 becomes 0xFFFFFFFF80000000.
uint64_t sx32(uint64_t v) { return (uint64_t)(int64_t)(int32_t)(uint32_t)v; }

// Amounts around 32 and 64 show whether shift counts are masked, and values such as
// 0x0000000180000001, which are not sign-extended words, show whether 32-bit operations ignore or
// use the upper half.
const uint64_t kValues[] = {0, 1, 5, 31, 32, 33, 63, 64, 0x7FFF, 0x8000, 0x7FFFFFFF, 0xFFFFFFFF80000000ull,
                            0x00000000FFFFFFFFull, 0x0000000180000001ull, 0x123456789ABCDEF0ull,
                            0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull};

// ---- integer operations against the architecture's definitions ----------------------------

struct ThreeRegCase {
    InstrId id;
    // Takes rs first even for the variable shifts, where rs is the amount and rt the value being
    // shifted.
    uint64_t (*ref)(uint64_t rs, uint64_t rt);
};

// srav shifts the whole 64-bit value before cutting it to a word, so bits of the upper half move
// in. 0x00000000FFFFFFFF shifted by 1 gives 0x7FFFFFFF, while a purely 32-bit arithmetic shift
// would give all ones.
const ThreeRegCase kThreeReg[] = {
    {InstrId::addu, [](uint64_t s, uint64_t t) { return sx32(s + t); }},
    {InstrId::subu, [](uint64_t s, uint64_t t) { return sx32(s - t); }},
    {InstrId::daddu, [](uint64_t s, uint64_t t) { return s + t; }},
    {InstrId::dsubu, [](uint64_t s, uint64_t t) { return s - t; }},
    {InstrId::and_, [](uint64_t s, uint64_t t) { return s & t; }},
    {InstrId::or_, [](uint64_t s, uint64_t t) { return s | t; }},
    {InstrId::xor_, [](uint64_t s, uint64_t t) { return s ^ t; }},
    {InstrId::nor, [](uint64_t s, uint64_t t) { return ~(s | t); }},
    {InstrId::slt, [](uint64_t s, uint64_t t) { return uint64_t((int64_t)s < (int64_t)t); }},
    {InstrId::sltu, [](uint64_t s, uint64_t t) { return uint64_t(s < t); }},
    // variable shifts: rd = rt shifted by rs
    {InstrId::sllv, [](uint64_t s, uint64_t t) { return sx32((uint32_t)t << (s & 31)); }},
    {InstrId::srlv, [](uint64_t s, uint64_t t) { return sx32((uint32_t)t >> (s & 31)); }},
    {InstrId::srav, [](uint64_t s, uint64_t t) { return sx32((uint64_t)((int64_t)t >> (s & 31))); }},
    {InstrId::dsllv, [](uint64_t s, uint64_t t) { return t << (s & 63); }},
    {InstrId::dsrlv, [](uint64_t s, uint64_t t) { return t >> (s & 63); }},
    {InstrId::dsrav, [](uint64_t s, uint64_t t) { return (uint64_t)((int64_t)t >> (s & 63)); }},
};

TEST_F(LiveOperationsTest, ThreeRegisterOperationsMatchTheArchitecture) {
    for (const ThreeRegCase& c : kThreeReg) {
        // Code is generated once per instruction and then run for 18 x 18 input pairs. The outputs
        // go to registers 3 and 4, so neither run disturbs the inputs in 1 and 2.
        Unit u = one(c.id, rtype(3, 1, 2));
        Unit zero_in = one(c.id, rtype(4, 0, 2));  // register 0 reads as 0
        for (uint64_t s : kValues) {
            for (uint64_t t : kValues) {
                r(1) = s;
                r(2) = t;
                run(u);
                ASSERT_EQ(r(3), c.ref(s, t)) << mips::instr_name(c.id) << std::hex << " rs=" << s << " rt=" << t;
                run(zero_in);
                ASSERT_EQ(r(4), c.ref(0, t)) << mips::instr_name(c.id) << " with rs = $zero";
            }
        }
    }
}

struct ImmCase {
    InstrId id;
    uint64_t (*ref)(uint64_t v, uint16_t imm);  // v = rs, or rt for shifts (imm = sa)
    // Selects how the instruction is encoded, with the amount in sa and the value in rt, and
    // limits the amounts tried.
    bool shift;
};

// The arithmetic and compare forms sign-extend the immediate, while andi, ori and xori zero-extend
// it. sltiu sign-extends first and then compares unsigned: 0xFFFF turns into the largest 64-bit
// value, so everything but that value itself is less. The dsll32 group adds 32, so sa = 4 shifts
// by 36.
const ImmCase kImm[] = {
    {InstrId::addiu, [](uint64_t s, uint16_t i) { return sx32(s + (uint64_t)(int16_t)i); }, false},
    {InstrId::daddiu, [](uint64_t s, uint16_t i) { return s + (uint64_t)(int64_t)(int16_t)i; }, false},
    {InstrId::andi, [](uint64_t s, uint16_t i) { return s & i; }, false},
    {InstrId::ori, [](uint64_t s, uint16_t i) { return s | i; }, false},
    {InstrId::xori, [](uint64_t s, uint16_t i) { return s ^ i; }, false},
    {InstrId::slti, [](uint64_t s, uint16_t i) { return uint64_t((int64_t)s < (int64_t)(int16_t)i); }, false},
    {InstrId::sltiu, [](uint64_t s, uint16_t i) { return uint64_t(s < (uint64_t)(int64_t)(int16_t)i); }, false},
    {InstrId::sll, [](uint64_t t, uint16_t sa) { return sx32((uint32_t)t << sa); }, true},
    {InstrId::srl, [](uint64_t t, uint16_t sa) { return sx32((uint32_t)t >> sa); }, true},
    {InstrId::sra, [](uint64_t t, uint16_t sa) { return sx32((uint64_t)((int64_t)t >> sa)); }, true},
    {InstrId::dsll, [](uint64_t t, uint16_t sa) { return t << sa; }, true},
    {InstrId::dsrl, [](uint64_t t, uint16_t sa) { return t >> sa; }, true},
    {InstrId::dsra, [](uint64_t t, uint16_t sa) { return (uint64_t)((int64_t)t >> sa); }, true},
    {InstrId::dsll32, [](uint64_t t, uint16_t sa) { return t << (sa + 32); }, true},
    {InstrId::dsrl32, [](uint64_t t, uint16_t sa) { return t >> (sa + 32); }, true},
    {InstrId::dsra32, [](uint64_t t, uint16_t sa) { return (uint64_t)((int64_t)t >> (sa + 32)); }, true},
};

TEST_F(LiveOperationsTest, ImmediateAndShiftOperationsMatchTheArchitecture) {
    for (const ImmCase& c : kImm) {
        const uint16_t imms[] = {0, 1, 4, 31, 0x7FFF, 0x8000, 0xFFFF};
        for (uint16_t imm : imms) {
            // A shift amount is a five-bit field, so only 0, 1, 4 and 31 of the list apply to
            // shifts.
            if (c.shift && imm > 31) continue;
            // Either form reads register 1 and writes register 3, which lets the loop below serve
            // both.
            Unit u = one(c.id, c.shift ? rtype(3, 0, 1, imm) : itype(3, 1, imm));
            for (uint64_t v : kValues) {
                r(1) = v;
                run(u);
                ASSERT_EQ(r(3), c.ref(v, imm)) << mips::instr_name(c.id) << std::hex << " v=" << v << " imm=" << imm;
            }
        }
    }
}

TEST_F(LiveOperationsTest, EdgeValuesOfShiftsComparesMultipliesAndDivides) {
    // sll of 0x40000000 by 1, srl of -1 by 4, variable amount 33 (1 in 32-bit forms, 33 in 64-bit ones)
    r(1) = 0x40000000;
    r(2) = ~0ull;
    r(5) = 33;
    r(6) = 1;
    run(build([&](LiveOperations& ops) {
        emit(ops, InstrId::sll, rtype(3, 0, 1, 1));
        emit(ops, InstrId::srl, rtype(4, 0, 2, 4));
        emit(ops, InstrId::sllv, rtype(7, 5, 6));
        emit(ops, InstrId::dsllv, rtype(8, 5, 6));
        // slt treats -1 as less than 0, sltu as the largest value
        emit(ops, InstrId::slt, rtype(9, 2, 0));
        // Register 2 is all ones, so the unsigned compare with 1 gives 0, whereas slt above sees
        // the same bits as -1 and gives 1.
        emit(ops, InstrId::sltu, rtype(10, 2, 6));
    }));
    EXPECT_EQ(r(3), 0xFFFFFFFF80000000ull);
    EXPECT_EQ(r(4), 0x000000000FFFFFFFull);
    EXPECT_EQ(r(7), 2u);
    EXPECT_EQ(r(8), 1ull << 33);
    EXPECT_EQ(r(9), 1u);
    EXPECT_EQ(r(10), 0u);

    struct MulDiv {
        InstrId id;
        // a goes in rs and b in rt. For a division hi expects the remainder and lo the quotient;
        // for a multiplication they expect the upper and lower halves of the product.
        uint64_t a, b, hi, lo;
    };
    // Division by zero has a defined result: hi keeps the dividend, and lo is all ones, or 1 when
    // a signed dividend is negative. The smallest integer divided by -1 wraps to itself with
    // remainder 0. An x86 divide instruction would trap on both. Word forms sign-extend each half:
    // multu of 0xFFFFFFFF by itself is 0xFFFFFFFE00000001, so hi becomes 0xFFFFFFFFFFFFFFFE and lo
    // 1.
    const MulDiv cases[] = {
        {InstrId::div, 7, 0, 7, ~0ull},
        {InstrId::div, (uint64_t)-7, 0, (uint64_t)-7, 1},
        {InstrId::div, 0xFFFFFFFF80000000ull, ~0ull, 0, 0xFFFFFFFF80000000ull},
        {InstrId::div, (uint64_t)-7, 2, (uint64_t)-1, (uint64_t)-3},
        {InstrId::divu, 7, 0, 7, ~0ull},
        {InstrId::divu, 0xFFFFFFFFull, 2, 1, 0x7FFFFFFF},
        {InstrId::ddiv, 0x8000000000000000ull, ~0ull, 0, 0x8000000000000000ull},
        {InstrId::ddiv, (uint64_t)-7, 0, (uint64_t)-7, 1},
        {InstrId::ddivu, 7, 0, 7, ~0ull},
        {InstrId::ddivu, ~0ull, 16, 15, 0x0FFFFFFFFFFFFFFFull},
        {InstrId::multu, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFEull, 1},
        {InstrId::mult, 0xFFFFFFFF, 0xFFFFFFFF, 0, 1},
        {InstrId::mult, 0x7FFFFFFF, 0x7FFFFFFF, 0x3FFFFFFF, 1},
        {InstrId::dmult, ~0ull, 2, ~0ull, (uint64_t)-2},
        {InstrId::dmultu, ~0ull, 2, 1, (uint64_t)-2},
    };
    for (const MulDiv& c : cases) {
        Unit u = one(c.id, rtype(0, 1, 2));
        r(1) = c.a;
        r(2) = c.b;
        run(u);
        EXPECT_EQ(ctx_.hi, c.hi) << mips::instr_name(c.id) << std::hex << " " << c.a << ", " << c.b;
        EXPECT_EQ(ctx_.lo, c.lo) << mips::instr_name(c.id) << std::hex << " " << c.a << ", " << c.b;
    }
    // mfhi / mflo / mthi / mtlo move between GPRs and the hi/lo registers
    r(1) = 5;
    r(2) = 6;
    // Writing and reading back within one unit means the values pass through the frame copies of
    // hi and lo, not through the context.
    run(build([&](LiveOperations& ops) {
        emit(ops, InstrId::mthi, rtype(0, 1, 0));
        emit(ops, InstrId::mtlo, rtype(0, 2, 0));
        emit(ops, InstrId::mfhi, rtype(3, 0, 0));
        emit(ops, InstrId::mflo, rtype(4, 0, 0));
    }));
    EXPECT_EQ(r(3), 5u);
    EXPECT_EQ(r(4), 6u);
}

TEST_F(LiveOperationsTest, AnOutputOfRegisterZeroEmitsNothing) {
    // Uses a bare emitter without the harness entry and exit, so that anything in the listing can
    // only come from the operations. For lw this means that the memory access is dropped along
    // with the register write.
    native::Emitter e;
    bool failed = false;
    LiveOperations ops(e, {}, failed);
    e.enable_listing();
    emit(ops, InstrId::addu, rtype(0, 1, 2));
    emit(ops, InstrId::lw, itype(0, 1, 4));
    emit(ops, InstrId::lui, itype(0, 0, 1));
    EXPECT_EQ(e.listing(), "");
    EXPECT_FALSE(failed);
}

// ---- loads and stores --------------------------------------------------------------------

TEST_F(LiveOperationsTest, AlignedLoadsAndStoresUseTheGuestByteOrder) {
    const gpr base = zarnet_sext32(0x80000100u);
    // Each byte has its top bit set, so sign and zero extension give different results, and its
    // value tells which offset it came from.
    for (uint32_t i = 0; i < 16; ++i) zarnet_mem::write_u8(rdram_, base + i, 0x80 + i);
    r(4) = base;
    run(build([&](LiveOperations& ops) {
        emit(ops, InstrId::lb, itype(1, 4, 0));
        emit(ops, InstrId::lbu, itype(2, 4, 1));
        emit(ops, InstrId::lh, itype(3, 4, 2));
        emit(ops, InstrId::lhu, itype(5, 4, 2));
        emit(ops, InstrId::lw, itype(6, 4, 4));
        emit(ops, InstrId::lwu, itype(7, 4, 4));
        emit(ops, InstrId::ld, itype(8, 4, 8));
    }));
    EXPECT_EQ(r(1), 0xFFFFFFFFFFFFFF80ull);
    EXPECT_EQ(r(2), 0x81u);
    EXPECT_EQ(r(3), 0xFFFFFFFFFFFF8283ull);
    EXPECT_EQ(r(5), 0x8283u);
    EXPECT_EQ(r(6), 0xFFFFFFFF84858687ull);
    EXPECT_EQ(r(7), 0x84858687ull);
    EXPECT_EQ(r(8), 0x88898A8B8C8D8E8Full);

    // lb at 0x80000000 reads host byte 3; lh at 0x80000002 reads host bytes 0-1
    rdram_[0] = 0x11;
    rdram_[1] = 0x22;
    rdram_[3] = 0x7F;
    r(4) = zarnet_sext32(0x80000000u);
    run(build([&](LiveOperations& ops) {
        emit(ops, InstrId::lb, itype(1, 4, 0));
        emit(ops, InstrId::lh, itype(2, 4, 2));
    }));
    EXPECT_EQ(r(1), 0x7Fu);
    EXPECT_EQ(r(2), 0x2211u);

    // The check above left register 4 at 0x80000000, so the base has to be set again.
    r(4) = base;
    r(5) = 0x1122334455667788ull;
    run(build([&](LiveOperations& ops) {
        emit(ops, InstrId::sb, itype(5, 4, 0x21));
        emit(ops, InstrId::sh, itype(5, 4, 0x22));
        emit(ops, InstrId::sw, itype(5, 4, 0x24));
        emit(ops, InstrId::sd, itype(5, 4, 0x28));
        emit(ops, InstrId::sw, itype(0, 4, 0x30));  // $zero stores 0
    }));
    EXPECT_EQ(zarnet_mem::read_u8(rdram_, base + 0x21), 0x88);
    EXPECT_EQ(zarnet_mem::read_u16(rdram_, base + 0x22), 0x7788);
    EXPECT_EQ(zarnet_mem::read_u32(rdram_, base + 0x24), 0x55667788u);
    EXPECT_EQ(zarnet_mem::read_u64(rdram_, base + 0x28), 0x1122334455667788ull);
    EXPECT_EQ(zarnet_mem::read_u32(rdram_, base + 0x30), 0u);
}

// Byte-level definitions of the unaligned forms on the console's big-endian
// view: the reference the word-level code must agree with.
uint8_t guest_byte(const uint8_t* rdram, gpr a) { return zarnet_mem::read_u8(rdram, a); }

// Starts from the old register value and replaces one byte at a time. The left forms fill the
// register from its top with the bytes from a up to the end of the aligned unit; the right forms
// fill it from the bottom with the bytes from a down to the start of the unit.
uint64_t ref_load(InstrId id, const uint8_t* m, gpr a, uint64_t old) {
    const bool wide = id == InstrId::ldl || id == InstrId::ldr;
    const int w = wide ? 8 : 4;
    // Offset of the address within its aligned word or doubleword; the mask works because w is a
    // power of two.
    const int k = (int)(a & (w - 1));
    uint64_t v = wide ? old : (uint32_t)old;
    if (id == InstrId::lwl || id == InstrId::ldl) {
        // For lwl with k = 1 this copies three bytes, to shifts 24, 16 and 8, and leaves the
        // lowest byte of the old value in place.
        for (int i = 0; i < w - k; ++i) {
            const int shift = 8 * (w - 1 - i);
            v = (v & ~(0xFFull << shift)) | ((uint64_t)guest_byte(m, a + i) << shift);
        }
    } else {
        for (int i = 0; i <= k; ++i) {
            const int shift = 8 * i;
            v = (v & ~(0xFFull << shift)) | ((uint64_t)guest_byte(m, a - i) << shift);
        }
    }
    // Must come before the k == 3 test, which is meant for lwr; an ldr with k = 3 still merges
    // with the old value.
    if (wide) return v;
    // lwl always, lwr when it loads the whole word: sign-extended; a partial lwr keeps the upper word
    if (id == InstrId::lwl || k == 3) return sx32(v);
    // For lwr with k = 1 only the two lowest bytes are new, and the six above them are the old
    // ones.
    return (old & 0xFFFFFFFF00000000ull) | (uint32_t)v;
}

// The inverse of ref_load: the left forms write the register's top bytes from a upwards, the right
// forms its low bytes from a downwards. With w = 4 the top byte is bits 31 to 24, so the upper
// half of the register is not used.
void ref_store(InstrId id, uint8_t* m, gpr a, uint64_t value) {
    const bool wide = id == InstrId::sdl || id == InstrId::sdr;
    const int w = wide ? 8 : 4;
    const int k = (int)(a & (w - 1));
    if (id == InstrId::swl || id == InstrId::sdl) {
        for (int i = 0; i < w - k; ++i) zarnet_mem::write_u8(m, a + i, (uint8_t)(value >> (8 * (w - 1 - i))));
    } else {
        for (int i = 0; i <= k; ++i) zarnet_mem::write_u8(m, a - i, (uint8_t)(value >> (8 * i)));
    }
}

TEST_F(LiveOperationsTest, UnalignedLoadsAndStoresMatchTheByteLevelDefinition) {
    const gpr base = zarnet_sext32(0x80000200u);
    for (InstrId id : {InstrId::lwl, InstrId::lwr, InstrId::ldl, InstrId::ldr}) {
        Unit u = one(id, itype(2, 4, 3));  // offset 3 exercises the address addition
        // Eight offsets cover a whole doubleword; for the word forms they go through two
        // neighbouring words, with k = 5 being offset 1 of the second.
        for (int k = 0; k < 8; ++k) {
            for (int i = 0; i < 32; ++i) zarnet_mem::write_u8(rdram_, base + i, 0xA0 + i);
            // Taking off 3 cancels the instruction's offset, so the effective address is base + 8
            // + k, with filled bytes on both sides of the unit.
            r(4) = base + 8 + k - 3;
            // One value has bit 31 set and the other has it clear, and their upper halves differ
            // too, so a wrongly kept or wrongly extended upper half is noticed.
            for (uint64_t old : {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull}) {
                // The destination is also an input, and the previous run has overwritten it.
                r(2) = old;
                run(u);
                EXPECT_EQ(r(2), ref_load(id, rdram_, base + 8 + k, old))
                    << mips::instr_name(id) << " k=" << k << std::hex << " old=" << old << "\n" << u.listing;
            }
        }
    }
    for (InstrId id : {InstrId::swl, InstrId::swr, InstrId::sdl, InstrId::sdr}) {
        Unit u = one(id, itype(5, 4, 3));
        for (int k = 0; k < 8; ++k) {
            for (int i = 0; i < 32; ++i) zarnet_mem::write_u8(rdram_, base + i, 0xA0 + i);
            r(4) = base + 8 + k - 3;
            r(5) = 0x1122334455667788ull;
            run(u);
            // the reference writes a second copy of the same bytes
            for (int i = 0; i < 32; ++i) zarnet_mem::write_u8(rdram_, base + 0x1000 + i, 0xA0 + i);
            // The copy lies 0x1000 further on, a multiple of 8, so the address has the same offset
            // k in its unit.
            ref_store(id, rdram_, base + 0x1000 + 8 + k, r(5));
            // Comparing all 32 bytes also catches a store that touches bytes outside its aligned
            // unit.
            for (int i = 0; i < 32; ++i) {
                ASSERT_EQ(guest_byte(rdram_, base + i), guest_byte(rdram_, base + 0x1000 + i))
                    << mips::instr_name(id) << " k=" << k << " byte " << i;
            }
        }
    }
    // lwl with k = 1 replaces the upper three bytes of the low word and keeps its lowest byte;
    // lwr with k = 3 replaces the whole register with the sign-extended word.
    zarnet_mem::write_u32(rdram_, base, 0x8899AABBu);
    r(4) = base;
    r(2) = 0x11223344556677CCull;
    r(3) = 0x1122334455667788ull;
    run(build([&](LiveOperations& ops) {
        emit(ops, InstrId::lwl, itype(2, 4, 1));
        emit(ops, InstrId::lwr, itype(3, 4, 3));
    }));
    // Bit 31 of the merged word 0x99AABBCC is set, so the old upper half 0x11223344 is replaced by
    // ones.
    EXPECT_EQ(r(2), 0xFFFFFFFF99AABBCCull);
    EXPECT_EQ(r(3), 0xFFFFFFFF8899AABBull);
}

// ---- floating point -----------------------------------------------------------------------

TEST_F(LiveOperationsTest, FloatArithmeticAndComparesSetTheFlag) {
    f(2).fl = 1.5f;
    f(4).fl = -0.25f;
    f(6).d = 1e300;
    f(8).d = -3.0;
    run(build([&](LiveOperations& ops) {
        emit(ops, InstrId::add_s, ftype(10, 2, 4));
        emit(ops, InstrId::mul_d, ftype(12, 6, 8));
        emit(ops, InstrId::div_s, ftype(14, 2, 4));
        emit(ops, InstrId::sub_d, ftype(16, 6, 8));
        emit(ops, InstrId::neg_s, ftype(18, 2));
        emit(ops, InstrId::abs_d, ftype(20, 8));
        emit(ops, InstrId::sqrt_s, ftype(22, 2));
        emit(ops, InstrId::sqrt_d, ftype(24, 6));
        // -0.25 is less than 1.5, so the flag goes from the 0 given by SetUp to 1.
        emit(ops, InstrId::c_lt_s, ftype(0, 4, 2));
    }));
    EXPECT_EQ(f(10).fl, 1.25f);
    EXPECT_EQ(f(12).d, -3e300);
    EXPECT_EQ(f(14).fl, -6.0f);
    EXPECT_EQ(f(16).d, 1e300 + 3.0);
    EXPECT_EQ(f(18).fl, -1.5f);
    EXPECT_EQ(f(20).d, 3.0);
    EXPECT_EQ(f(22).fl, std::sqrt(1.5f));
    EXPECT_EQ(f(24).d, std::sqrt(1e300));
    EXPECT_EQ(flag_, 1);

    struct Cmp {
        InstrId id;
        double a, b;
        int64_t want;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A comparison with NaN is false for eq and lt alike, even NaN with itself, and c_f_s gives 0
    // for equal inputs because its condition is constantly false.
    const Cmp cmps[] = {{InstrId::c_eq_s, 1, 1, 1},  {InstrId::c_eq_s, 1, 2, 0},  {InstrId::c_le_s, 2, 2, 1},
                        {InstrId::c_lt_s, 2, 2, 0},  {InstrId::c_lt_d, -1, 0, 1}, {InstrId::c_le_d, 1, 0, 0},
                        {InstrId::c_eq_d, nan, nan, 0}, {InstrId::c_lt_s, nan, 1, 0}, {InstrId::c_f_s, 1, 1, 0}};
    for (const Cmp& c : cmps) {
        Unit u = one(c.id, ftype(0, 2, 4));
        f(2).fl = (float)c.a;
        f(4).fl = (float)c.b;
        // fl and d share the slot's storage, so the doubles must be written after the floats. A
        // new double compare in the table also has to be named here, or it would read a float's
        // bits.
        if (c.id == InstrId::c_lt_d || c.id == InstrId::c_le_d || c.id == InstrId::c_eq_d) {
            f(2).d = c.a;
            f(4).d = c.b;
        }
        // 7 is neither possible result, so a compare that leaves the flag alone fails, as does one
        // that sets only part of the 64-bit value.
        flag_ = 7;
        run(u);
        EXPECT_EQ(flag_, c.want) << mips::instr_name(c.id) << " " << c.a << ", " << c.b;
    }
}

// Odd single registers live where the FR mode puts them; only that word changes.
TEST_F(LiveOperationsTest, OddFloatRegistersFollowTheModePointer) {
    const gpr base = zarnet_sext32(0x80000400u);
    zarnet_mem::write_u32(rdram_, base, 0x3FC00000u);  // 1.5f
    r(4) = base;
    r(5) = 0x40200000u;  // 2.5f
    for (bool fr : {false, true}) {
        zarnet_set_fr_mode(&ctx_, fr);
        // A known pattern in each slot makes a stray write to a neighbouring register visible.
        for (int i = 0; i < 8; ++i) f(i).u64 = 0x5A5A5A5A5A5A5A5Aull;
        run(build([&](LiveOperations& ops) {
            emit(ops, InstrId::lwc1, itype(3, 4, 0));         // f3 = [r4]
            // mtc1 and mfc1 combine rt with fs, which none of the helpers fill together.
            emit(ops, InstrId::mtc1, [] { InstructionContext c; c.rt = 5; c.fs = 5; return c; }());
            emit(ops, InstrId::mfc1, [] { InstructionContext c; c.rt = 6; c.fs = 3; return c; }());
            emit(ops, InstrId::swc1, itype(5, 4, 8));         // [r4 + 8] = f5
            emit(ops, InstrId::cvt_w_s, ftype(7, 0));
        }));
        const uint32_t* odd = ctx_.f_odd;
        // f_odd counts 32-bit words and slots are 8 bytes, so f3 gives index 4, two slots past the
        // pointer. The mode sets where the pointer starts: from slot 1 this reaches slot 3, from
        // the upper half of slot 0 it reaches the upper half of slot 2.
        EXPECT_EQ(odd[(3 - 1) * 2], 0x3FC00000u) << "fr=" << fr;
        EXPECT_EQ(odd[(5 - 1) * 2], 0x40200000u) << "fr=" << fr;
        EXPECT_EQ(r(6), 0x3FC00000u);
        EXPECT_EQ(zarnet_mem::read_u32(rdram_, base + 8), 0x40200000u);
        EXPECT_EQ(zarnet_mem::read_u32(rdram_, base + 12), 0u);  // a word store is 4 bytes
        if (fr) {
            // whole slots: the neighbours' words are untouched
            EXPECT_EQ(f(3).u32h, 0x5A5A5A5Au);
            EXPECT_EQ(f(2).u64, 0x5A5A5A5A5A5A5A5Aull);
            EXPECT_EQ(f(4).u64, 0x5A5A5A5A5A5A5A5Aull);
        } else {
            // the upper half of the even slot below; its lower half is another register
            EXPECT_EQ(f(2).u32l, 0x5A5A5A5Au);
            EXPECT_EQ(f(3).u64, 0x5A5A5A5A5A5A5A5Aull);
        }
    }
}

TEST_F(LiveOperationsTest, ConversionsRoundAsTheConsoleDoes) {
    // Host helpers first: the table of rounding edge cases.
    std::fesetround(FE_TONEAREST);
    // The round helpers take halves away from zero, so 2.5 gives 3 and -2.5 gives -3, while cvt in
    // nearest mode takes them to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(do_round_w_s(2.5f), 3);
    EXPECT_EQ(do_round_w_s(-2.5f), -3);
    EXPECT_EQ(do_ceil_w_s(2.1f), 3);
    EXPECT_EQ(do_floor_w_d(-2.1), -3);
    EXPECT_EQ(do_cvt_w_s(2.5f), 2);
    EXPECT_EQ(do_cvt_w_s(3.5f), 4);
    // Inputs without a representable result give fixed values that depend on the helper: NaN is 0
    // through do_cvt_w_d but INT64_MIN through do_floor_l_s, and 3e9, which is above INT32_MAX,
    // gives INT32_MIN through do_ceil_w_d.
    EXPECT_EQ(do_cvt_w_d(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(do_cvt_l_d(1e30), INT64_MIN);
    EXPECT_EQ(do_ceil_w_d(3e9), INT32_MIN);
    EXPECT_EQ(do_floor_l_s(std::numeric_limits<float>::quiet_NaN()), INT64_MIN);

    // The control/status register's rounding field drives cvt.
    for (uint32_t mode : {0u, 1u, 2u, 3u}) {
        // The extra high bit must not come back: only the two-bit rounding field is expected to
        // survive the write.
        set_cop1_cs(mode | 0x01000000u);
        EXPECT_EQ(get_cop1_cs(), (int32_t)mode);
    }
    // Mode 3 rounds towards minus infinity. The -2.5 case tells it apart from nearest mode, which
    // would give -2 where -3 is expected.
    set_cop1_cs(3);
    EXPECT_EQ(do_cvt_w_s(2.5f), 2);
    EXPECT_EQ(do_cvt_l_d(-2.5), -3);
    // Returns to rounding to nearest, the mode assumed for the cvt rows of the table below.
    set_cop1_cs(0);

    // Generated code: each conversion record into even and odd outputs.
    struct Conv {
        InstrId id;
        double in;
        int64_t want;
    };
    const Conv convs[] = {
        {InstrId::cvt_w_s, 2.5, 2},      {InstrId::cvt_w_d, -3.5, -4},    {InstrId::round_w_s, 2.5, 3},
        {InstrId::round_w_d, -2.5, -3},  {InstrId::ceil_w_s, 2.1, 3},     {InstrId::floor_w_d, -2.1, -3},
        {InstrId::trunc_w_s, -2.9, -2},  {InstrId::trunc_w_d, 3e9, INT32_MIN}, {InstrId::cvt_l_d, 1e12 + 0.5, 1000000000000},
        {InstrId::cvt_l_d, -1e300, INT64_MIN},
    };
    for (const Conv& c : convs) {
        // Decides whether the input is written as a float or a double, so a new row with a
        // single-precision source has to be added to this list.
        const bool single = c.id == InstrId::cvt_w_s || c.id == InstrId::round_w_s || c.id == InstrId::ceil_w_s ||
                            c.id == InstrId::trunc_w_s;
        const bool word = c.id != InstrId::cvt_l_d;
        for (int out : {4, 5}) {
            // The 64-bit result fills a whole slot, so it is tried in the even register only.
            if (!word && out == 5) continue;
            Unit u = one(c.id, ftype(out, 2));
            // Clears the whole slot first, because a float input writes only half of it.
            f(2).u64 = 0;
            single ? void(f(2).fl = (float)c.in) : void(f(2).d = c.in);
            for (int i = 4; i <= 6; ++i) f(i).u64 = 0x5A5A5A5A5A5A5A5Aull;
            run(u);
            if (!word) {
                EXPECT_EQ((int64_t)f(out).u64, c.want) << mips::instr_name(c.id);
            } else {
                // An even register keeps its word in the low half of its own slot; an odd one has
                // to be looked up through the mode pointer.
                const uint32_t got = out % 2 == 0 ? f(out).u32l : ctx_.f_odd[(out - 1) * 2];
                EXPECT_EQ(got, (uint32_t)c.want) << mips::instr_name(c.id) << " into f" << out;
                EXPECT_EQ(f(6).u64, 0x5A5A5A5A5A5A5A5Aull);
            }
        }
    }

    f(2).u32l = (uint32_t)-7;
    f(3).u64 = (uint64_t)-9;
    f(8).fl = 0.75f;
    run(build([&](LiveOperations& ops) {
        emit(ops, InstrId::cvt_s_w, ftype(10, 2));
        emit(ops, InstrId::cvt_d_w, ftype(12, 2));
        emit(ops, InstrId::cvt_d_l, ftype(14, 3));
        emit(ops, InstrId::cvt_d_s, ftype(16, 8));
        // Reads f16, written by the conversion just before it, so this also checks that a result
        // is visible to the next operation in the unit.
        emit(ops, InstrId::cvt_s_d, ftype(18, 16));
    }));
    EXPECT_EQ(f(10).fl, -7.0f);
    EXPECT_EQ(f(12).d, -7.0);
    EXPECT_EQ(f(14).d, -9.0);
    EXPECT_EQ(f(16).d, 0.75);
    EXPECT_EQ(f(18).fl, 0.75f);
}

// ---- relocations and refused forms ------------------------------------------------------------

// lui/addiu/lw/sw with HI16 and LO16 relocations read the section tables at
// run time, so the code follows a section that moves after generation.
TEST_F(LiveOperationsTest, RelocatedImmediatesFollowTheSectionTables) {
    InstructionContext hi = itype(2, 0, 0);
    hi.reloc_type = R_MIPS_HI16;
    hi.reloc_section_index = 1;
    // The offset is chosen so that the low half needs a carry. 0x80001000 + 0x8010 is 0x80009010;
    // its low half 0x9010 counts as -0x6FF0 when added, so lui has to supply 0x8001, not 0x8000.
    hi.reloc_target_section_offset = 0x8010;
    InstructionContext lo = itype(3, 2, 0);
    lo.reloc_type = R_MIPS_LO16;
    lo.reloc_section_index = 1;
    lo.reloc_target_section_offset = 0x8010;
    // Same address as the addiu but with register 4 as output, so the computed address in register
    // 3 can be checked as well as the loaded word.
    InstructionContext load = lo;
    load.rt = 4;
    InstructionContext ref_store = itype(5, 6, 0);
    ref_store.reloc_type = R_MIPS_LO16;
    // Makes the section index refer to the reference table and not the local one. Only the low
    // half is relocated here: 0x80000500 + 0x20 gives 0x0520, added to the upper half in register
    // 6.
    ref_store.reloc_tag_as_reference = true;
    ref_store.reloc_section_index = 2;
    ref_store.reloc_target_section_offset = 0x20;
    Unit u = build([&](LiveOperations& ops) {
        emit(ops, InstrId::lui, hi);
        emit(ops, InstrId::addiu, lo);
        emit(ops, InstrId::lw, load);
        emit(ops, InstrId::sw, ref_store);
    });
    for (uint32_t section : {0x80001000u, 0x80203000u}) {
        local_sections_[1] = (int32_t)section;
        reference_sections_[2] = (int32_t)0x80000500u;
        const gpr target = zarnet_sext32(section + 0x8010);
        // The stored word depends on the section, so a load from the previous section's address
        // would return a different value.
        zarnet_mem::write_u32(rdram_, target, section ^ 0xFFFF);
        r(5) = 0xCAFEF00D;
        r(6) = zarnet_sext32(0x80000000u);  // the upper half, as a lui would have set it
        run(u);
        EXPECT_EQ(r(3), target) << std::hex << section;
        EXPECT_EQ(r(4), sx32(section ^ 0xFFFF));
        EXPECT_EQ(zarnet_mem::read_u32(rdram_, zarnet_sext32(0x80000520u)), 0xCAFEF00Du);
    }
}

TEST_F(LiveOperationsTest, FormsTheBackendCannotExpressFailTheUnit) {
    struct Refused {
        const char* what;
        void (*emit)(LiveOperations&);
    };
    const auto ctx = [](uint8_t reloc) {
        InstructionContext c;
        // Register 1 is used throughout because an output of register 0 emits nothing, which could
        // hide a refusal.
        c.rd = c.rs = c.rt = 1;
        c.reloc_type = reloc;
        return c;
    };
    static const Refused refused[] = {
        {"high-half float kind", [](LiveOperations& o) { o.unary({UnaryOpType::None, Operand::Rt, Operand::FsU32H, false, false}, {1, 1, 1}); }},
        {"True", [](LiveOperations& o) { o.binary({BinaryOpType::True, Operand::Rd, {{UnaryOpType::None, UnaryOpType::None}, {Operand::Rs, Operand::Rt}}, false, false}, {1, 1, 1}); }},
        {"low-half input to a binary op", [](LiveOperations& o) { o.binary({BinaryOpType::Add32, Operand::Rd, {{UnaryOpType::None, UnaryOpType::None}, {Operand::FsU32L, Operand::Rt}}, false, false}, {1, 1, 1}); }},
        {"low-half output of a non-LW op", [](LiveOperations& o) { o.binary({BinaryOpType::LH, Operand::FtU32L, {{UnaryOpType::None, UnaryOpType::None}, {Operand::Rs, Operand::ImmS16}}, false, false}, {1, 1, 1}); }},
        {"ToS32 on operand 1", [](LiveOperations& o) { o.binary({BinaryOpType::Add64, Operand::Rd, {{UnaryOpType::None, UnaryOpType::ToS32}, {Operand::Rs, Operand::Rt}}, false, false}, {1, 1, 1}); }},
        {"Mask5 on operand 0", [](LiveOperations& o) { o.binary({BinaryOpType::Sll64, Operand::Rd, {{UnaryOpType::Mask5, UnaryOpType::None}, {Operand::Rs, Operand::Rt}}, false, false}, {1, 1, 1}); }},
        {"low-half on both sides of a unary op", [](LiveOperations& o) { o.unary({UnaryOpType::None, Operand::FdU32L, Operand::FsU32L, false, false}, {1, 1, 1}); }},
        {"unary ToU64", [](LiveOperations& o) { o.unary({UnaryOpType::ToU64, Operand::Rt, Operand::Rs, false, false}, {1, 1, 1}); }},
        {"Lui of a register", [](LiveOperations& o) { o.unary({UnaryOpType::Lui, Operand::Rt, Operand::Rs, false, false}, {1, 1, 1}); }},
        {"unknown muldiv id", [](LiveOperations& o) { o.muldiv(InstrId::addu, 1, 2); }},
    };
    for (const Refused& r : refused) {
        native::Emitter e;
        // Every case gets its own flag and emitter; a flag left true by an earlier case would make
        // the later ones pass unchecked.
        bool failed = false;
        LiveOperations ops(e, {reference_sections_, local_sections_}, failed);
        r.emit(ops);
        EXPECT_TRUE(failed) << r.what;
    }
    // Relocations other than HI16 on lui and LO16 on additions, loads and stores.
    const struct {
        InstrId id;
        uint8_t reloc;
        // Whether the pair is expected to be accepted; the test below wants the failure flag to be
        // the exact opposite.
        bool ok;
    } relocs[] = {
        {InstrId::lui, R_MIPS_HI16, true},   {InstrId::lui, R_MIPS_LO16, false},  {InstrId::addiu, R_MIPS_LO16, true},
        {InstrId::addiu, R_MIPS_HI16, false}, {InstrId::ori, R_MIPS_LO16, false},  {InstrId::lw, R_MIPS_LO16, true},
        {InstrId::lw, R_MIPS_26, false},      {InstrId::sb, R_MIPS_LO16, true},    {InstrId::sb, R_MIPS_HI16, false},
        {InstrId::addu, R_MIPS_LO16, false},
    };
    for (const auto& c : relocs) {
        native::Emitter e;
        bool failed = false;
        LiveOperations ops(e, {reference_sections_, local_sections_}, failed);
        emit(ops, c.id, ctx(c.reloc));
        // Checks acceptance only. The accepted forms are not generated or run here.
        EXPECT_EQ(failed, !c.ok) << mips::instr_name(c.id) << " reloc " << int(c.reloc);
    }
}

}  // namespace

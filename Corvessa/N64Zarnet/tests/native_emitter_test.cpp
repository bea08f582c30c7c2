/*
 * Emits small machine-code functions with N64Zarnet's native emitter, runs them against the
 * fixture's guest memory and register context, and compares what they leave there with the same
 * operation written in C++ or done by the zarnet helpers. Many tests hand a body to build, which
 * wraps it in a prologue and a return, and call the result through run; inputs go into context
 * slots beforehand and results are read from slots afterwards. Tests that need several entries,
 * call slots, address tables or a refused block drive an Emitter by hand. In both cases code can
 * be entered only after generate has returned a block, and an emitter in error returns null with a
 * message in error().
 */
#include "N64Zarnet/native_emitter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "velmoor/guest_memory.hpp"
#include "zarnet.h"
#include "guest_context_test.hpp"

namespace {

using namespace N64Zarnet::native;

// Generated functions here have the translated-function shape: they take
// (rdram, context), keep rdram + 0x80000000 in S0 and the context in S1, and
// reach guest memory at S0 + console address as the native backend does.
class NativeEmitterTest : public n64zarnet_test::GuestContextTest {
protected:
    // Keeps the code block together with the entry taken from it, because fn is only usable while
    // the block that holds its code exists. When generation fails, block and fn both stay null and
    // listing still has the text for the failure message.
    struct Built {
        std::unique_ptr<CodeBlock> block;
        TranslatedFunc* fn = nullptr;
        std::string listing;
        void operator()(uint8_t* rdram, zarnet_context* ctx) const { fn(rdram, ctx); }
    };

    // The body is emitted between the prologue and the return, so it has to leave S0 and S1 as it
    // found them and let control fall out of its end, unless it returns by itself.
    template <typename Body>
    static Built build(Body body) {
        Emitter e;
        e.enable_listing();
        Label entry = e.label();
        e.enter(Args::InSaved);
        // Subtracting -0x80000000 adds 0x80000000, and the negative constant fits a sign-extended
        // 32-bit immediate where the positive one would not. Console addresses are sign-extended,
        // so S0 + 0xFFFFFFFF80000100 wraps round to rdram + 0x100.
        e.op2(Op2::Sub, Width::W64, Reg::S0, Reg::S0, Operand::imm(-0x80000000LL));
        body(e);
        e.ret();
        Built b;
        b.block = e.generate();
        b.listing = e.listing();
        // An EXPECT is used because ASSERT macros need a function that returns void. Execution
        // therefore continues after a failure, and the next line must check the block before
        // asking it for an entry.
        EXPECT_TRUE(b.block) << e.error() << "\n" << b.listing;
        if (b.block) b.fn = b.block->entry<TranslatedFunc>(entry);
        return b;
    }

    // Stops before calling a null entry. The ASSERT returns from run alone, so the calling test
    // still goes on to its own expectations.
    void run(const Built& b) {
        ASSERT_NE(b.fn, nullptr);
        b(rdram_, &ctx_);
    }

    // Integer register n is the 8-byte slot at n * 8 from the context pointer, so greg(5) is the
    // memory at S1 + 40.
    static Operand greg(int n) { return Operand::mem(Reg::S1, n * 8); }
    // The float slots follow the 32 integer slots: freg(2) is at S1 + (32 + 2) * 8 = S1 + 272.
    static Operand freg(int n) { return Operand::mem(Reg::S1, (32 + n) * 8); }
    ::gpr& r(int n) { return zarnet_gpr_slots(&ctx_)[n]; }
    ::fpr& f(int n) { return zarnet_fpr_slots(&ctx_)[n]; }

};

// Operands picked for the places where widths and signs part: shift counts on both sides of 32 and
// up to 63, the signed and unsigned limits of 32 and 64 bits, and 0x100000000, whose low word is
// zero although the whole value is not.
const uint64_t kEdges[] = {0,
                           1,
                           2,
                           7,
                           31,
                           32,
                           33,
                           63,
                           0x7FFFFFFFull,
                           0x80000000ull,
                           0xFFFFFFFFull,
                           0x100000000ull,
                           0x123456789ABCDEF0ull,
                           0x7FFFFFFFFFFFFFFFull,
                           0x8000000000000000ull,
                           0xFFFFFFFF80000000ull,
                           0xFFFFFFFFFFFFFFFEull,
                           0xFFFFFFFFFFFFFFFFull};

// Gives a 32-bit result the form it has in a 64-bit guest register: the upper input bits are
// dropped and bit 31 is copied upward, so 0x80000000 becomes 0xFFFFFFFF80000000.
uint64_t sext32(uint64_t v) { return (uint64_t)(int64_t)(int32_t)(uint32_t)v; }

// ---- control flow --------------------------------------------------------------

TEST_F(NativeEmitterTest, ForwardAndBackwardJumpsReachTheirLabels) {
    // r2 = sum of 1..r4, skipping the sum entirely when r5 != 0.
    auto fn = build([](Emitter& e) {
        // Cleared before the skip test, so that the skipping path also leaves a defined result
        // instead of the sum from an earlier run.
        e.mov(Move::M64, greg(2), Operand::imm(0));
        // A forward jump: its target does not exist yet, so the returned Jump is kept and given
        // its label at the end.
        Jump skip = e.cmp_jump(Cond::Ne, Width::W64, greg(5), Operand::imm(0));
        e.mov(Move::M64, Reg::R0, greg(4));
        Label loop = e.label();
        Jump done = e.cmp_jump(Cond::Eq, Width::W64, Reg::R0, Operand::imm(0));
        e.op2(Op2::Add, Width::W64, greg(2), greg(2), Reg::R0);
        e.op2(Op2::Sub, Width::W64, Reg::R0, Reg::R0, Operand::imm(1));
        // The backward case, where the label already exists and the new jump can be tied to it at
        // once.
        e.set_label(e.jump(), loop);
        Label end = e.label();
        e.set_label(done, end);
        e.set_label(skip, end);
    });
    // The loop adds 10 + 9 + ... + 1 = 55. This first run relies on r5 being zero at the start of
    // the test.
    r(4) = 10;
    run(fn);
    EXPECT_EQ(r(2), 55u) << fn.listing;
    // A nonzero r5 takes the skip jump, so only the clearing of r2 is executed and 55 turns into 0
    // although r4 is still 10.
    r(5) = 1;
    run(fn);
    EXPECT_EQ(r(2), 0u);
}

// Three ways of leaving control flow incomplete or ambiguous, each with its own emitter so that
// one error cannot stand in for another. The checks look for a piece of the message, which ties
// each refusal to its intended cause.
TEST_F(NativeEmitterTest, AJumpOrTableEntryWithoutTargetFailsGeneration) {
    Emitter e;
    e.enter(Args::InSaved);
    // The returned Jump is dropped, so nothing can ever give this jump a target.
    e.jump();
    e.ret();
    EXPECT_EQ(e.generate(), nullptr);
    EXPECT_NE(e.error().find("no target"), std::string::npos) << e.error();

    Emitter table;
    table.enter(Args::InSaved);
    Table t = table.new_table(2);
    // Only entry 0 of the two is filled; the empty entry 1 is enough to fail the whole block.
    table.set_table_entry(t, 0, table.label());
    table.ret();
    EXPECT_EQ(table.generate(), nullptr);
    EXPECT_NE(table.error().find("table entry"), std::string::npos) << table.error();

    Emitter twice;
    twice.enter(Args::InSaved);
    Label l = twice.label();
    Jump j = twice.jump();
    twice.set_label(j, l);
    // The second attachment is refused even though it names the same label as the first.
    twice.set_label(j, l);
    twice.ret();
    EXPECT_EQ(twice.generate(), nullptr);
    EXPECT_NE(twice.error().find("second target"), std::string::npos) << twice.error();
}

// Labels made first and placed later: a backward jump, a forward compare
// and jump, and a call of an entry placed after the call.
TEST_F(NativeEmitterTest, LabelsPlacedLaterAreReachedByJumpsAndCalls) {
    // Built by hand because the block has two entries, the outer function and the helper. S0 holds
    // plain rdram here, without the 0x80000000 offset that build adds, which is fine as guest
    // memory is not touched.
    Emitter e;
    e.enable_listing();
    const Label entry = e.label();
    const Label helper = e.new_label();
    const Label done = e.new_label();
    e.enter(Args::InSaved);
    // r2 = r4 + (r4 - 1) + ... + 1, then the helper doubles it
    e.mov(Move::M64, greg(2), Operand::imm(0));
    e.mov(Move::M64, Reg::C0, greg(4));
    const Label loop = e.label();
    e.cmp_jump_to(Cond::Eq, Width::W64, Reg::C0, Operand::imm(0), done);
    e.op2(Op2::Add, Width::W64, greg(2), greg(2), Reg::C0);
    e.op2(Op2::Sub, Width::W64, Reg::C0, Reg::C0, Operand::imm(1));
    e.jump_to(loop);
    e.bind(done);
    // The helper is entered with its arguments in scratch registers and finds the context in R1,
    // so it must be put there before the call. R0 is left unset because the helper does not read
    // it.
    e.mov(Move::M64, Reg::R1, Reg::S1);
    e.call_to(helper);
    e.ret();
    e.bind(helper);
    // With InScratch the arguments stay in R0 and R1, so the helper reaches r2 through R1 rather
    // than S1.
    e.enter(Args::InScratch);
    e.op2(Op2::Add, Width::W64, Operand::mem(Reg::R1, 2 * 8), Operand::mem(Reg::R1, 2 * 8), Operand::mem(Reg::R1, 2 * 8));
    e.ret();
    EXPECT_TRUE(e.is_bound(helper));
    auto block = e.generate();
    ASSERT_TRUE(block) << e.error();
    // The loop leaves 55 in r2 and the helper adds it to itself, giving 110. A result of 55 would
    // mean the call did not reach the helper.
    r(4) = 10;
    block->entry<TranslatedFunc>(entry)(rdram_, &ctx_);
    EXPECT_EQ(r(2), 110u) << e.listing();

    Emitter never;
    never.enter(Args::InSaved);
    // The label is created but never bound, so the jump has nowhere to go and generation must
    // fail.
    never.jump_to(never.new_label());
    never.ret();
    EXPECT_EQ(never.generate(), nullptr);

    Emitter twice;
    const Label l = twice.new_label();
    twice.bind(l);
    // Placing a label twice is recorded as an error immediately: the message is checked without
    // calling generate.
    twice.bind(l);
    EXPECT_NE(twice.error().find("placed twice"), std::string::npos) << twice.error();
}

// Every cache register keeps a value through operations that read and write
// it as operand, destination or both; C0–C3 also keep theirs across a call.
TEST_F(NativeEmitterTest, CacheRegistersWorkAsOperandsAndTheCalleeSavedOnesSurviveCalls) {
    struct Host {
        // Each argument passed below has a bit of its own, 1 ^ 2 ^ 4 = 7, so a lost argument
        // changes the result.
        static uint64_t clobber(uint64_t a, uint64_t b, uint64_t c) { return a ^ b ^ c; }
    };
    // Pairs each cache register with its successor, the last one wrapping round to the first, so
    // that each register serves once as c and once as d.
    for (int i = 0; i < kCacheRegs; ++i) {
        const Reg c = cache_reg(i), d = cache_reg((i + 1) % kCacheRegs);
        auto fn = build([&](Emitter& e) {
            e.mov(Move::M64, c, greg(1));
            e.mov(Move::M64, d, greg(2));
            // From here until the mask is cleared the emitter treats both registers as occupied.
            // An operation that named a register sharing their host register would be refused, so
            // the body uses only c, d and context slots.
            e.set_live_cache(1u << i | 1u << ((i + 1) % kCacheRegs), 0);
            e.op2(Op2::Sub, Width::S32, d, c, d);  // the destination is also the second operand
            // A 32-bit operation into a register clears its upper half, which is why the expected
            // value is the low word of a << 3 with zeros above it.
            e.op2(Op2::Shl, Width::W32, c, c, Operand::imm(3));
            e.op2(Op2::Xor, Width::W64, c, c, d);
            e.cmp_set(Cond::LtS, Width::W64, greg(5), d, c);
            // The high word goes to the first destination and the low word to the second, both
            // sign-extended to 64 bits.
            e.mul32(true, greg(6), greg(7), c, d);
            e.mov(Move::M64, greg(3), c);
            e.mov(Move::M64, greg(4), d);
            e.set_live_cache(0, 0);
        });
        SCOPED_TRACE(i);
        // The three inputs cover garbage above bit 31, a negative word and a small positive
        // number, so an operation that looked at the wrong width would show.
        for (uint64_t a : {0x123456789ull, 0xFFFFFFFF80000001ull, 7ull}) {
            r(1) = a;
            r(2) = 0x40000005;
            run(fn);
            // For a = 0x123456789 the subtraction gives 0xFFFFFFFFE3456784 and the shift
            // 0x1A2B3C48. Their XOR is 0xFFFFFFFFF96E5BCC, which is the larger of the two as a
            // signed number, so r5 becomes 1.
            const uint64_t sub = sext32(uint32_t(a) - 0x40000005u);
            const uint64_t shl = uint32_t(a << 3);
            const uint64_t x = shl ^ sub;
            EXPECT_EQ(r(4), sub) << fn.listing;
            EXPECT_EQ(r(3), x);
            EXPECT_EQ(r(5), int64_t(sub) < int64_t(x) ? 1u : 0u);
            const int64_t product = int64_t(int32_t(x)) * int64_t(int32_t(sub));
            EXPECT_EQ(r(6), uint64_t(product >> 32));
            EXPECT_EQ(r(7), sext32(uint32_t(product)));
        }
    }
    // Only C0 to C3 are loaded, since the other cache registers are not preserved by a call.
    // Distinct values 100 to 103 also reveal registers that were exchanged rather than lost.
    auto across = build([](Emitter& e) {
        for (int i = 0; i < 4; ++i) e.mov(Move::M64, cache_reg(i), Operand::imm(100 + i));
        e.set_live_cache(0xF, 0);
        e.mov(Move::M64, Reg::R0, Operand::imm(1));
        e.mov(Move::M64, Reg::R1, Operand::imm(2));
        e.mov(Move::M64, Reg::R2, Operand::imm(4));
        e.call_host(reinterpret_cast<const void*>(&Host::clobber), Ret::Int);
        // The result has to be taken from R0 before anything else is emitted that could use that
        // register.
        e.mov(Move::M64, greg(8), Reg::R0);
        for (int i = 0; i < 4; ++i) e.mov(Move::M64, greg(10 + i), cache_reg(i));
        e.set_live_cache(0, 0);
    });
    run(across);
    EXPECT_EQ(r(8), 7u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r(10 + i), 100u + i) << i;
}

// A cached value shares its host register with a scratch or saved register
// or lives in one that calls change: naming that register, or calling out,
// while the value is live is refused instead of corrupting it.
TEST_F(NativeEmitterTest, ScratchUseOrCallsOverLiveCachedValuesFailTheBlock) {
    struct Host {
        static int64_t identity(int64_t v) { return v; }
    };
    const void* host = reinterpret_cast<const void*>(&Host::identity);
    // Each row marks some cache registers as live, emits one operation and says whether the block
    // must be refused. Rows that must succeed sit beside the failing ones, so a check that refused
    // too much would be caught as well.
    const struct {
        const char* what;
        uint32_t live, live_floats;
        std::function<void(Emitter&)> body;
        bool fails;
    } cases[] = {
        {"R0 while C9 (its host register) is live", 1u << 9, 0, [](Emitter& e) { e.mov(Move::M64, Reg::R0, Operand::imm(1)); }, true},
        {"R2 as a base while C7 is live", 1u << 7, 0,
         [](Emitter& e) { e.mov(Move::M64, greg(1), Operand::mem(Reg::R2, 0)); }, true},
        {"S2 while C0 is live", 1u, 0, [](Emitter& e) { e.mov(Move::M64, Reg::S2, Operand::imm(1)); }, true},
        {"R0 while only C0–C3 are live", 0xF, 0, [](Emitter& e) { e.mov(Move::M64, Reg::R0, Operand::imm(1)); }, false},
        {"a call while C4 is live", 1u << 4, 0, [host](Emitter& e) { e.call_host(host, Ret::Int); }, true},
        {"a call while a float cache register is live", 0, 1, [host](Emitter& e) { e.call_host(host, Ret::Int); }, true},
        {"a call while only C0–C3 are live", 0xF, 0, [host](Emitter& e) { e.call_host(host, Ret::Int); }, false},
    };
    // The blocks are only generated and never entered, so a body may use registers that hold
    // nothing meaningful, such as R2 as a base address.
    for (const auto& c : cases) {
        Emitter e;
        e.enter(Args::InSaved);
        e.set_live_cache(c.live, c.live_floats);
        c.body(e);
        // The mask is cleared before the return, which leaves the body as the only code emitted
        // while values are live.
        e.set_live_cache(0, 0);
        e.ret();
        const bool generated = e.generate() != nullptr;
        EXPECT_EQ(generated, !c.fails) << c.what << ": " << e.error();
    }
}

// Word products, doublewords stored with their halves exchanged, and words
// moved between integer and float registers (a loose float register takes a
// single's whole register, a merging one keeps its upper bytes).
TEST_F(NativeEmitterTest, WordProductsSwappedStoresAndFloatWordMovesOfEitherHalf) {
    // The signed product uses memory operands and destinations, the unsigned one registers, so
    // both forms are covered by one function.
    auto products = build([](Emitter& e) {
        e.mul32(true, greg(3), greg(4), greg(1), greg(2));
        e.mov(Move::M64, Reg::C1, greg(1));
        e.mul32(false, Reg::C2, Reg::C3, Reg::C1, greg(2));
        e.mov(Move::M64, greg(5), Reg::C2);
        e.mov(Move::M64, greg(6), Reg::C3);
    });
    for (uint64_t a : kEdges) {
        for (uint64_t b : kEdges) {
            r(1) = a;
            r(2) = b;
            run(products);
            // Only the low words take part, whatever the upper halves hold. For 0xFFFFFFFF times
            // itself the signed product is 1, giving high 0 and low 1, while the unsigned one is
            // 0xFFFFFFFE00000001.
            const int64_t sp = int64_t(int32_t(a)) * int64_t(int32_t(b));
            const uint64_t up = uint64_t(uint32_t(a)) * uint32_t(b);
            ASSERT_EQ(r(3), uint64_t(sp >> 32)) << std::hex << a << " * " << b;
            ASSERT_EQ(r(4), sext32(uint32_t(sp)));
            // Even the unsigned product delivers sign-extended halves: a high word of 0xFFFFFFFE
            // is stored as 0xFFFFFFFFFFFFFFFE.
            ASSERT_EQ(r(5), sext32(uint32_t(up >> 32))) << std::hex << a << " *u " << b;
            ASSERT_EQ(r(6), sext32(uint32_t(up)));
        }
    }

    auto moves = build([](Emitter& e) {
        // The final true asks for exchanged halves, so 0x1122334455667788 is stored as
        // 0x5566778811223344.
        e.store(Bytes::B8, greg(3), greg(1), true);
        // Loads all eight bytes, so that the upper word 0x01234567 is there to be kept or lost by
        // the 32-bit moves that follow.
        e.fop1(FOp1::Mov, FWidth::F64, FReg::FC0, freg(0));
        e.fop1(FOp1::Mov, FWidth::F64, FReg::FC1, freg(0));
        e.set_loose_float_cache(2);  // FC1
        e.fmov_from_int(FWidth::F32, FReg::FC0, greg(2));
        e.fmov_from_int(FWidth::F32, FReg::FC1, greg(2));
        // Adds -1.0f to itself, giving -2.0f or 0xC0000000. FC0 is not loose, so the addition may
        // replace only its low word.
        e.fop2(FOp2::Add, FWidth::F32, FReg::FC0, FReg::FC0, FReg::FC0);
        e.fop1(FOp1::Mov, FWidth::F64, freg(1), FReg::FC0);
        // The move kind decides how the word is widened: S32 turns 0xC0000000 into
        // 0xFFFFFFFFC0000000, while U32 on the next line leaves 0xBF800000 with zeros above.
        e.fmov_to_int(Move::S32, greg(4), FReg::FC0);
        e.fmov_to_int(Move::U32, greg(5), FReg::FC1);
        e.fmov_to_int(Move::M64, greg(6), FReg::FC0);
        // FC1 is observed only through its low four bytes, since a loose register makes no promise
        // about its upper ones. The 0xAA pattern in f2 shows that no more than those four bytes
        // are stored.
        e.store_float(Bytes::B4, freg(2), FReg::FC1);
        e.store_float(Bytes::B8, freg(3), FReg::FC0, true);
        e.set_loose_float_cache(0);
    });
    r(1) = 0x1122334455667788ull;
    r(2) = 0xBF800000;  // -1.0f
    f(0).u64 = 0x0123456789ABCDEFull;
    f(2).u64 = 0xAAAAAAAAAAAAAAAAull;
    run(moves);
    EXPECT_EQ(r(3), 0x5566778811223344ull) << moves.listing;
    EXPECT_EQ(f(1).u64, 0x01234567C0000000ull);  // -2.0f merged under the kept upper word
    EXPECT_EQ(r(4), 0xFFFFFFFFC0000000ull);
    EXPECT_EQ(r(5), 0xBF800000ull);
    EXPECT_EQ(r(6), 0x01234567C0000000ull);
    EXPECT_EQ(f(2).u64, 0xAAAAAAAABF800000ull);  // four bytes stored
    EXPECT_EQ(f(3).u64, 0xC000000001234567ull);

    // The second word of a register: the odd half of a double with FR clear.
    auto high_words = build([](Emitter& e) {
        e.fop1(FOp1::Mov, FWidth::F64, FReg::FC2, freg(0));
        e.fop1(FOp1::Mov, FWidth::F64, FReg::FC3, freg(1));
        // The upper word 0x87654321 has bit 31 set and so arrives sign-extended. The same
        // operation on FC3 gives 0x7FF00001 with zeros above, which covers the positive case and a
        // register destination.
        e.fword_high_to_int(greg(1), FReg::FC2);
        e.fword_high_to_int(Reg::C4, FReg::FC3);
        e.mov(Move::M64, greg(2), Reg::C4);
        // Puts the upper word of FC3 into the low word of FR1, from where a four-byte store can
        // write it.
        e.fword_high_to_float(FReg::FR1, FReg::FC3);
        e.store_float(Bytes::B4, freg(4), FReg::FR1);
        e.fword_high_from_int(FReg::FC2, greg(3));
        e.fword_high_from_float(FReg::FC3, freg(5));
        e.fop1(FOp1::Mov, FWidth::F64, freg(2), FReg::FC2);
        e.fop1(FOp1::Mov, FWidth::F64, freg(3), FReg::FC3);
    });
    f(0).u64 = 0x8765432112345678ull;
    // As a double this is a signalling NaN. A move that went through arithmetic or a conversion
    // would set its quiet bit, so the exact bits come back only if they are copied untouched.
    f(1).u64 = 0x7FF0000100000002ull;
    f(4).u64 = 0xAAAAAAAAAAAAAAAAull;
    f(5).u64 = 0xBBBBBBBB3F800000ull;
    // The 0x55555555 half must not appear in any result, because only the low word of the integer
    // operand is used.
    r(3) = 0x55555555C0000000ull;
    run(high_words);
    EXPECT_EQ(r(1), 0xFFFFFFFF87654321ull) << high_words.listing;
    EXPECT_EQ(r(2), 0x000000007FF00001ull);
    EXPECT_EQ(f(4).u64, 0xAAAAAAAA7FF00001ull);
    EXPECT_EQ(f(2).u64, 0xC000000012345678ull);  // low word kept, upper from the integer's low word
    EXPECT_EQ(f(3).u64, 0x3F80000000000002ull);  // upper from the float operand's low 4 bytes
}

// Three functions in one block: wrapper calls outer, which was emitted before it, and outer calls
// inner, which was emitted after it. Both kinds of binding and the preservation of S2 are checked
// by a single sum.
TEST_F(NativeEmitterTest, DirectCallsBindToEntriesDefinedLater) {
    Emitter e;
    Label outer = e.label();
    e.enter(Args::InSaved);
    e.mov(Move::M64, greg(2), Operand::imm(1));
    // The callee's prologue takes its arguments from R0 and R1, so they are loaded again from the
    // saved registers before the call.
    e.mov(Move::M64, Reg::R0, Reg::S0);
    e.mov(Move::M64, Reg::R1, Reg::S1);
    Jump call = e.call();
    // hi/lo/compare state kept in S2-S4 survives the call.
    e.op2(Op2::Add, Width::W64, greg(2), greg(2), Reg::S2);
    e.ret();

    Label inner = e.label();
    e.enter(Args::InSaved);
    // Overwrites S2 on purpose. The prologue and return of this function have to give the caller's
    // value back.
    e.mov(Move::M64, Reg::S2, Operand::imm(100));
    e.op2(Op2::Add, Width::W64, greg(2), greg(2), Operand::imm(10));
    e.ret();
    // The call was emitted before inner had a label, so its target is attached only now.
    e.set_label(call, inner);

    // S2 is set by the caller before the call in a third function.
    Label wrapper = e.label();
    e.enter(Args::InSaved);
    e.mov(Move::M64, Reg::S2, Operand::imm(1000));
    e.mov(Move::M64, Reg::R0, Reg::S0);
    e.mov(Move::M64, Reg::R1, Reg::S1);
    e.set_label(e.call(), outer);
    e.ret();

    auto block = e.generate();
    ASSERT_TRUE(block) << e.error();
    block->entry<TranslatedFunc>(wrapper)(rdram_, &ctx_);
    // 1 from outer, 10 from inner and the wrapper's 1000 make 1011. If inner's own S2 leaked out,
    // the sum would be 1 + 10 + 100 = 111.
    EXPECT_EQ(r(2), 1011u);
}

// ---- loads and stores ------------------------------------------------------------

// A console load of each width: address in r4, result in r2. The byte and
// halfword forms XOR the address as translated code does.
struct LoadCase {
    const char* name;
    Move move;
    // Guest memory is kept as 32-bit words in host order, so byte k of a big-endian word is at
    // host byte k ^ 3 and a halfword at its offset ^ 2. Words need no change.
    uint64_t xor_mask;
    // The reference value, read by the zarnet_mem helpers and already extended to 64 bits as the
    // load should leave it.
    uint64_t (*expect)(const uint8_t*, gpr);
};

const LoadCase kLoads[] = {
    {"lb", Move::S8, 3, [](const uint8_t* m, gpr a) { return (uint64_t)(int64_t)zarnet_mem::read_s8(m, a); }},
    {"lbu", Move::U8, 3, [](const uint8_t* m, gpr a) { return (uint64_t)zarnet_mem::read_u8(m, a); }},
    {"lh", Move::S16, 2, [](const uint8_t* m, gpr a) { return (uint64_t)(int64_t)zarnet_mem::read_s16(m, a); }},
    {"lhu", Move::U16, 2, [](const uint8_t* m, gpr a) { return (uint64_t)zarnet_mem::read_u16(m, a); }},
    {"lw", Move::S32, 0, [](const uint8_t* m, gpr a) { return (uint64_t)(int64_t)zarnet_mem::read_s32(m, a); }},
    {"lwu", Move::U32, 0, [](const uint8_t* m, gpr a) { return (uint64_t)zarnet_mem::read_u32(m, a); }},
};

TEST_F(NativeEmitterTest, LoadsOfEveryWidthFollowTheGuestByteOrder) {
    // The bytes 0xF0 to 0xFF all have their top bit set, so signed and unsigned loads differ at
    // each address: lb at +0 gives 0xFFFFFFFFFFFFFFF0 and lbu gives 0xF0.
    for (uint32_t i = 0; i < 16; ++i) zarnet_mem::write_u8(rdram_, zarnet_sext32(0x80000100u + i), 0xF0 + i);
    for (const LoadCase& c : kLoads) {
        auto fn = build([&](Emitter& e) {
            // The XOR is applied to the console address before S0 is added, since it is that
            // address whose low bits select the byte within a word.
            e.op2(Op2::Xor, Width::W64, Reg::R0, greg(4), Operand::imm((int64_t)c.xor_mask));
            e.mov(c.move, greg(2), Operand::mem(Reg::S0, Reg::R0));
        });
        // Steps by the access size, which keeps each address aligned; the XOR masks hold for
        // aligned halfwords only.
        const int step = c.move == Move::S8 || c.move == Move::U8 ? 1 : c.move == Move::S16 || c.move == Move::U16 ? 2 : 4;
        for (uint32_t off = 0; off < 16; off += step) {
            r(4) = zarnet_sext32(0x80000100u + off);
            // A stale value that no load here produces, so that an access which failed to write r2
            // would not pass on the previous result.
            r(2) = 0xDEAD;
            run(fn);
            EXPECT_EQ(r(2), c.expect(rdram_, r(4))) << c.name << " at +" << off;
        }
    }
    // lb at 0x80000000 reads host byte 3; lh at 0x80000002 reads host bytes 0-1.
    rdram_[0] = 0x11;
    rdram_[1] = 0x22;
    rdram_[3] = 0x80;
    auto lb = build([](Emitter& e) {
        // 0x80000000 ^ 3 selects host byte 3, where 0x80 is sign-extended. Below it, 0x80000002 ^
        // 2 selects host bytes 0 and 1, and 0x11, 0x22 in little-endian order read as 0x2211.
        e.op2(Op2::Xor, Width::W64, Reg::R0, greg(4), Operand::imm(3));
        e.mov(Move::S8, greg(2), Operand::mem(Reg::S0, Reg::R0));
        e.op2(Op2::Xor, Width::W64, Reg::R0, greg(5), Operand::imm(2));
        e.mov(Move::U16, greg(3), Operand::mem(Reg::S0, Reg::R0));
    });
    r(4) = zarnet_sext32(0x80000000u);
    r(5) = zarnet_sext32(0x80000002u);
    run(lb);
    EXPECT_EQ(r(2), 0xFFFFFFFFFFFFFF80ull);
    EXPECT_EQ(r(3), 0x2211u);
}

TEST_F(NativeEmitterTest, StoresOfEveryWidthFollowTheGuestByteOrder) {
    auto bytes = build([](Emitter& e) {
        // sb r5, 0(r4); sh r6, 0(r7)
        e.op2(Op2::Xor, Width::W64, Reg::R0, greg(4), Operand::imm(3));
        // Only the low byte of r5 may be stored, 0xEF out of 0x1234567890ABCDEF.
        e.store(Bytes::B1, Operand::mem(Reg::S0, Reg::R0), greg(5));
        e.op2(Op2::Xor, Width::W64, Reg::R0, greg(7), Operand::imm(2));
        e.store(Bytes::B2, Operand::mem(Reg::S0, Reg::R0), greg(6));
    });
    const gpr base = zarnet_sext32(0x80000200u);
    for (int k = 0; k < 4; ++k) {
        // Refills the area on each pass, so that a byte changed outside the intended one no longer
        // reads as 0xCC.
        std::memset(rdram_ + 0x200, 0xCC, 32);
        r(4) = base + k;
        r(5) = 0x1234567890ABCDEFull;
        r(6) = 0xFFFF8001u;
        // k & 2 runs through 0, 0, 2, 2, so the halfword address stays aligned while the byte
        // address visits all four positions. The expectation with ~k & 2 then checks the other
        // halfword of the same word.
        r(7) = base + 8 + (k & 2);
        run(bytes);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(zarnet_mem::read_u8(rdram_, base + i), i == k ? 0xEF : 0xCC) << k << " byte " << i;
        }
        EXPECT_EQ(zarnet_mem::read_u16(rdram_, base + 8 + (k & 2)), 0x8001) << k;
        EXPECT_EQ(zarnet_mem::read_u16(rdram_, base + 8 + (~k & 2)), 0xCCCC) << k;
    }

    auto words = build([](Emitter& e) {
        // sw r7, 8(r4); sd r8, 16(r4); ld r9, 16(r4)
        e.mov(Move::M64, Reg::R0, greg(4));
        e.store(Bytes::B4, Operand::mem(Reg::S0, Reg::R0, 0, 8), greg(7));
        // A guest doubleword has its high word at the lower address, while a host store puts the
        // low word there. Rotating by 32 exchanges them: 0x0102030405060708 is stored as
        // 0x0506070801020304, and the load further down rotates back.
        e.op2(Op2::Rotl, Width::W64, Reg::R1, greg(8), Operand::imm(32));
        e.mov(Move::M64, Operand::mem(Reg::S0, Reg::R0, 0, 16), Reg::R1);
        e.mov(Move::M64, Reg::R1, Operand::mem(Reg::S0, Reg::R0, 0, 16));
        e.op2(Op2::Rotl, Width::W64, greg(9), Reg::R1, Operand::imm(32));
    });
    std::memset(rdram_ + 0x200, 0xCC, 32);
    r(4) = base;
    r(7) = 0xAABBCCDDEEFF0011ull;
    r(8) = 0x0102030405060708ull;
    run(words);
    EXPECT_EQ(zarnet_mem::read_u32(rdram_, base + 8), 0xEEFF0011u);
    EXPECT_EQ(zarnet_mem::read_u32(rdram_, base + 12), 0xCCCCCCCCu);
    EXPECT_EQ(zarnet_mem::read_u64(rdram_, base + 16), 0x0102030405060708ull);
    EXPECT_EQ(r(9), 0x0102030405060708ull);
}

TEST_F(NativeEmitterTest, MovesExtendFromRegistersImmediatesAndFixedAddresses) {
    // Static, because the emitted code contains the addresses of the elements and the lambda can
    // then name the array without capturing it.
    static int32_t table[3] = {0x10, -0x20, 0x7FFF0000};
    auto fn = build([](Emitter& e) {
        e.mov(Move::M64, Reg::R3, Operand::imm(0x1234567887654321LL));
        // register and immediate sources extended into registers
        e.mov(Move::S8, Reg::S2, Reg::R3);
        e.mov(Move::M64, greg(1), Reg::S2);
        e.mov(Move::U16, Reg::R0, Reg::R3);
        e.mov(Move::M64, greg(2), Reg::R0);
        e.mov(Move::S32, Reg::R0, Reg::R3);
        e.mov(Move::M64, greg(3), Reg::R0);
        // The width is applied to the immediate too: -1 moved as U32 gives 0x00000000FFFFFFFF, not
        // all ones.
        e.mov(Move::U32, Reg::R1, Operand::imm(-1));
        e.mov(Move::M64, greg(4), Reg::R1);
        // Bits above the move's width are dropped first: 0x18000 becomes 0x8000, which extends to
        // 0xFFFFFFFFFFFF8000.
        e.mov(Move::S16, Reg::R2, Operand::imm(0x18000));
        e.mov(Move::M64, greg(5), Reg::R2);
        // narrow stores from a register and an immediate
        e.store(Bytes::B2, greg(10), Reg::R3);
        // Writes 0xFE to the second byte of slot 11, so just one byte pair of the 0xAA pattern
        // changes, to 0xFEAA at the low end.
        e.store(Bytes::B1, Operand::mem(Reg::S1, 11 * 8 + 1), Operand::imm(-2));
        // Reads -0x20 from a fixed address and stores it extended, so the slot gets
        // 0xFFFFFFFFFFFFFFE0.
        e.mov(Move::S32, greg(6), Operand::abs(&table[1]));
        e.store(Bytes::B4, greg(7), Reg::R3);  // upper half of the slot kept
        e.store(Bytes::B4, Operand::abs(&table[2]), Operand::imm(5));
        e.mov(Move::M64, greg(8), Operand::imm(-2));
    });
    r(7) = 0xFFFFFFFF00000000ull;
    r(10) = 0xAAAAAAAAAAAAAAAAull;
    r(11) = 0xAAAAAAAAAAAAAAAAull;
    run(fn);
    EXPECT_EQ(r(10), 0xAAAAAAAAAAAA4321ull);
    EXPECT_EQ(r(11), 0xAAAAAAAAAAAAFEAAull);
    EXPECT_EQ(r(1), 0x21u);
    EXPECT_EQ(r(2), 0x4321u);
    EXPECT_EQ(r(3), 0xFFFFFFFF87654321ull);
    EXPECT_EQ(r(4), 0xFFFFFFFFu);
    EXPECT_EQ(r(5), 0xFFFFFFFFFFFF8000ull);
    EXPECT_EQ(r(6), 0xFFFFFFFFFFFFFFE0ull);
    EXPECT_EQ(r(7), 0xFFFFFFFF87654321ull);
    EXPECT_EQ(table[2], 5);
    EXPECT_EQ(r(8), ~1ull);
}

// ---- integer arithmetic ------------------------------------------------------------

struct Op2Case {
    const char* name;
    Op2 op;
    Width width;
    // The expected content of a full 64-bit register after the operation: S32 results are
    // sign-extended, W32 results have a zero upper half.
    uint64_t (*expect)(uint64_t, uint64_t);
};

// A count of zero is handled apart because the other branch would shift by 64, which C++ leaves
// undefined.
uint64_t rotl64(uint64_t v, unsigned s) { return s == 0 ? v : (v << s) | (v >> (64 - s)); }
uint32_t rotl32(uint32_t v, unsigned s) { return s == 0 ? v : (v << s) | (v >> (32 - s)); }

// Counts are reduced to 63 or 31 in the expectations, so shifting a word by 32 must leave it as it
// was. The rotate right is expressed as a rotate left by 64 minus the count, and the last & 63
// maps a count of 0 to 0 rather than 64.
const Op2Case kOp2Cases[] = {
    {"add64", Op2::Add, Width::W64, [](uint64_t a, uint64_t b) { return a + b; }},
    {"sub64", Op2::Sub, Width::W64, [](uint64_t a, uint64_t b) { return a - b; }},
    {"mul64", Op2::Mul, Width::W64, [](uint64_t a, uint64_t b) { return a * b; }},
    {"and", Op2::And, Width::W64, [](uint64_t a, uint64_t b) { return a & b; }},
    {"or", Op2::Or, Width::W64, [](uint64_t a, uint64_t b) { return a | b; }},
    {"xor", Op2::Xor, Width::W64, [](uint64_t a, uint64_t b) { return a ^ b; }},
    {"shl64", Op2::Shl, Width::W64, [](uint64_t a, uint64_t b) { return a << (b & 63); }},
    {"lshr64", Op2::LShr, Width::W64, [](uint64_t a, uint64_t b) { return a >> (b & 63); }},
    {"ashr64", Op2::AShr, Width::W64, [](uint64_t a, uint64_t b) { return (uint64_t)((int64_t)a >> (b & 63)); }},
    {"rotl64", Op2::Rotl, Width::W64, [](uint64_t a, uint64_t b) { return rotl64(a, b & 63); }},
    {"rotr64", Op2::Rotr, Width::W64, [](uint64_t a, uint64_t b) { return rotl64(a, (64 - (b & 63)) & 63); }},
    {"add32s", Op2::Add, Width::S32, [](uint64_t a, uint64_t b) { return sext32(a + b); }},
    {"sub32s", Op2::Sub, Width::S32, [](uint64_t a, uint64_t b) { return sext32(a - b); }},
    {"mul32s", Op2::Mul, Width::S32, [](uint64_t a, uint64_t b) { return sext32((uint32_t)a * (uint32_t)b); }},
    {"shl32s", Op2::Shl, Width::S32, [](uint64_t a, uint64_t b) { return sext32((uint32_t)a << (b & 31)); }},
    {"lshr32s", Op2::LShr, Width::S32, [](uint64_t a, uint64_t b) { return sext32((uint32_t)a >> (b & 31)); }},
    {"ashr32s", Op2::AShr, Width::S32,
     [](uint64_t a, uint64_t b) { return sext32((uint32_t)((int32_t)(uint32_t)a >> (b & 31))); }},
    {"rotl32", Op2::Rotl, Width::W32, [](uint64_t a, uint64_t b) { return (uint64_t)rotl32((uint32_t)a, b & 31); }},
    {"add32", Op2::Add, Width::W32, [](uint64_t a, uint64_t b) { return (uint64_t)(uint32_t)(a + b); }},
};

// Every operation over every pair of edge values, with the second operand
// from memory, from a register and as an immediate (wide ones included).
TEST_F(NativeEmitterTest, IntegerOperationsMatchTheirDefinitionOnEdgeValues) {
    for (const Op2Case& c : kOp2Cases) {
        // The first form reads its second operand from memory, the other from R1. They also end in
        // different registers, R2 and S4.
        auto from_memory = build([&](Emitter& e) {
            e.op2(c.op, c.width, Reg::R2, greg(1), greg(2));
            e.mov(Move::M64, greg(3), Reg::R2);
            e.mov(Move::M64, Reg::R1, greg(2));
            e.op2(c.op, c.width, Reg::S4, greg(1), Reg::R1);
            e.mov(Move::M64, greg(4), Reg::S4);
        });
        for (uint64_t a : kEdges) {
            for (uint64_t b : kEdges) {
                r(1) = a;
                r(2) = b;
                run(from_memory);
                const uint64_t want = c.expect(a, b);
                ASSERT_EQ(r(3), want) << c.name << " a=" << std::hex << a << " b=" << b << "\n" << from_memory.listing;
                ASSERT_EQ(r(4), want) << c.name << " (register) a=" << std::hex << a << " b=" << b;
            }
        }
        for (uint64_t b : kEdges) {
            // The immediate is part of the code, so each value of b needs a function of its own.
            auto with_imm = build([&](Emitter& e) { e.op2(c.op, c.width, greg(3), greg(1), Operand::imm((int64_t)b)); });
            for (uint64_t a : kEdges) {
                r(1) = a;
                // For W32 the upper half of this pattern has to survive, because such a result
                // writes four bytes to memory. The other widths must replace all eight.
                r(3) = 0x5555555555555555ull;
                run(with_imm);
                // A 32-bit operation sees only the immediate's low word.
                const uint64_t want = c.width == Width::W32 ? 0x5555555500000000ull | c.expect(a, b) : c.expect(a, b);
                ASSERT_EQ(r(3), want) << c.name << " imm a=" << std::hex << a << " b=" << b;
            }
        }
        // Two constants fold at emission time, into memory and into a register.
        for (uint64_t a : kEdges) {
            auto folded = build([&](Emitter& e) {
                // One function computes all values of b for a given a and leaves them in slots 1
                // to 18. The list of edge values can grow only as far as slot 31, since the float
                // registers begin at 32.
                for (size_t i = 0; i < std::size(kEdges); ++i) {
                    e.op2(c.op, c.width, Reg::R1, Operand::imm((int64_t)a), Operand::imm((int64_t)kEdges[i]));
                    e.mov(Move::M64, greg(int(i) + 1), Reg::R1);
                }
            });
            run(folded);
            for (size_t i = 0; i < std::size(kEdges); ++i) {
                ASSERT_EQ(r(int(i) + 1), c.expect(a, kEdges[i])) << c.name << " folded a=" << std::hex << a << " b=" << kEdges[i];
            }
        }
    }
}

TEST_F(NativeEmitterTest, ThirtyTwoBitResultsIntoMemoryWriteFourBytes) {
    auto fn = build([](Emitter& e) { e.op2(Op2::Add, Width::W32, greg(3), greg(1), greg(2)); });
    // 0xFFFFFFFF + 2 carries out of the low word, leaving 1; neither the carry nor a zero
    // extension may reach the 0xAAAAAAAA half.
    r(1) = 0xFFFFFFFFu;
    r(2) = 2;
    r(3) = 0xAAAAAAAA00000000ull;
    run(fn);
    EXPECT_EQ(r(3), 0xAAAAAAAA00000001ull);
}

// The reference for comparisons on 64-bit values. A caller testing a 32-bit comparison first has
// to widen both operands in the way that suits the condition's signedness.
bool holds(Cond c, uint64_t a, uint64_t b) {
    switch (c) {
        case Cond::Eq: return a == b;
        case Cond::Ne: return a != b;
        case Cond::LtS: return (int64_t)a < (int64_t)b;
        case Cond::LeS: return (int64_t)a <= (int64_t)b;
        case Cond::GtS: return (int64_t)a > (int64_t)b;
        case Cond::GeS: return (int64_t)a >= (int64_t)b;
        case Cond::LtU: return a < b;
        case Cond::LeU: return a <= b;
        case Cond::GtU: return a > b;
        case Cond::GeU: return a >= b;
    }
    return false;
}

TEST_F(NativeEmitterTest, ComparisonsSetAndBranchOnEveryCondition) {
    const Cond conds[] = {Cond::Eq, Cond::Ne, Cond::LtS, Cond::LeS, Cond::GtS,
                          Cond::GeS, Cond::LtU, Cond::LeU, Cond::GtU, Cond::GeU};
    for (Cond c : conds) {
        for (Width w : {Width::W64, Width::W32}) {
            auto fn = build([&](Emitter& e) {
                e.cmp_set(c, w, greg(3), greg(1), greg(2));
                e.mov(Move::M64, greg(4), Operand::imm(0));
                // The jump passes over the store of 7 when the condition holds. So r4 ends as 0
                // for a taken jump and 7 for one that fell through.
                Jump not_taken = e.cmp_jump(c, w, greg(1), greg(2));
                e.mov(Move::M64, greg(4), Operand::imm(7));
                e.set_label(not_taken, e.label());
            });
            for (uint64_t a : kEdges) {
                for (uint64_t b : kEdges) {
                    r(1) = a;
                    r(2) = b;
                    run(fn);
                    const bool is_signed = c == Cond::LtS || c == Cond::LeS || c == Cond::GtS || c == Cond::GeS;
                    // With 0x80000000 and 1, the 32-bit signed less-than holds because the first
                    // operand is negative, while the unsigned one does not. Equality gives the
                    // same answer with either extension, so it shares the unsigned branch.
                    const bool want = w == Width::W64 ? holds(c, a, b)
                                      : is_signed     ? holds(c, sext32(a), sext32(b))
                                                      : holds(c, (uint32_t)a, (uint32_t)b);
                    ASSERT_EQ(r(3), want ? 1u : 0u) << int(c) << " w" << int(w) << std::hex << " a=" << a << " b=" << b;
                    ASSERT_EQ(r(4), want ? 0u : 7u) << int(c) << " jump w" << int(w) << std::hex << " a=" << a << " b=" << b;
                }
            }
        }
    }
}

// ---- multiply and divide -------------------------------------------------------------

TEST_F(NativeEmitterTest, WideMultiplyGivesAll128Bits) {
    auto fn = build([](Emitter& e) {
        e.mul_wide(true, greg(3), greg(4), greg(1), greg(2));
        e.mov(Move::M64, Reg::R2, greg(2));  // operands and results in the register that x86 division uses
        // R2 is both the second operand and the destination of the high half, so it has to be read
        // before the result replaces it.
        e.mul_wide(false, Reg::R2, greg(6), greg(1), Reg::R2);
        e.mov(Move::M64, greg(5), Reg::R2);
    });
    for (uint64_t a : kEdges) {
        for (uint64_t b : kEdges) {
            r(1) = a;
            r(2) = b;
            run(fn);
            // The high half goes to the first destination. For all ones times all ones the signed
            // product is 1, so high is 0, while the unsigned high half is 0xFFFFFFFFFFFFFFFE; the
            // low half is 1 in both.
            const __int128 sp = (__int128)(int64_t)a * (int64_t)b;
            const unsigned __int128 up = (unsigned __int128)a * b;
            ASSERT_EQ(r(3), (uint64_t)((unsigned __int128)sp >> 64)) << std::hex << a << " * " << b;
            ASSERT_EQ(r(4), (uint64_t)sp);
            ASSERT_EQ(r(5), (uint64_t)(up >> 64)) << std::hex << a << " *u " << b;
            ASSERT_EQ(r(6), (uint64_t)up);
        }
    }
}

// Quotient and remainder agree with the helpers that translated C code uses,
// including a zero divisor and the most negative value divided by -1.
TEST_F(NativeEmitterTest, DivisionGivesTheConsoleResultsForZeroAndOverflow) {
    // On x86 the divide instruction faults on a zero divisor and on a quotient that does not fit.
    // The edge values include both cases, so the emitted code has to settle them without executing
    // that division.
    for (Div kind : {Div::S32, Div::U32, Div::S64, Div::U64}) {
        auto fn = build([&](Emitter& e) {
            e.divmod(kind, greg(3), greg(4), greg(1), greg(2));
            // again with operands and quotient in R2
            e.mov(Move::M64, Reg::R2, greg(2));
            e.mov(Move::M64, Reg::R3, greg(1));
            // The divisor's register also receives the quotient, which must not be written before
            // the remainder has been worked out.
            e.divmod(kind, Reg::R2, greg(6), Reg::R3, Reg::R2);
            e.mov(Move::M64, greg(5), Reg::R2);
        });
        for (uint64_t a : kEdges) {
            for (uint64_t b : kEdges) {
                r(1) = a;
                r(2) = b;
                run(fn);
                uint64_t q = 0, rem = 0;
                switch (kind) {
                    case Div::S32:
                        q = (uint64_t)(int64_t)zarnet_arith::div_s32((int32_t)a, (int32_t)b);
                        rem = (uint64_t)(int64_t)zarnet_arith::rem_s32((int32_t)a, (int32_t)b);
                        break;
                    case Div::U32:
                        // Unsigned 32-bit results are sign-extended as well: 0xFFFFFFFF / 1 is
                        // expected as 0xFFFFFFFFFFFFFFFF. For both 32-bit kinds, 0x100000000
                        // counts as a zero divisor.
                        q = sext32(zarnet_arith::div_u32((uint32_t)a, (uint32_t)b));
                        rem = sext32(zarnet_arith::rem_u32((uint32_t)a, (uint32_t)b));
                        break;
                    case Div::S64:
                        q = (uint64_t)zarnet_arith::div_s64((int64_t)a, (int64_t)b);
                        rem = (uint64_t)zarnet_arith::rem_s64((int64_t)a, (int64_t)b);
                        break;
                    case Div::U64:
                        q = zarnet_arith::div_u64(a, b);
                        rem = zarnet_arith::rem_u64(a, b);
                        break;
                }
                ASSERT_EQ(r(3), q) << "kind " << int(kind) << std::hex << " " << a << " / " << b;
                ASSERT_EQ(r(4), rem) << "kind " << int(kind) << std::hex << " " << a << " % " << b;
                ASSERT_EQ(r(5), q) << "kind " << int(kind) << " (registers)";
                ASSERT_EQ(r(6), rem) << "kind " << int(kind) << " (registers)";
            }
        }
    }
    // The console's answers spelled out.
    auto div = build([](Emitter& e) { e.divmod(Div::S32, greg(3), greg(4), greg(1), greg(2)); });
    // Division by zero leaves the dividend as the remainder. The quotient is 1 for a negative
    // dividend and -1 for one that is zero or positive.
    r(1) = (uint64_t)-7;
    r(2) = 0;
    run(div);
    EXPECT_EQ((int64_t)r(3), 1);
    EXPECT_EQ((int64_t)r(4), -7);
    r(1) = 7;
    run(div);
    EXPECT_EQ((int64_t)r(3), -1);
    EXPECT_EQ((int64_t)r(4), 7);
}

// ---- floating point ------------------------------------------------------------------

const float kFloats[] = {0.0f, -0.0f, 1.0f, -1.5f, 2.5f, 3.0e9f, -3.0e9f, 1e-40f,
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
// 3e9 exceeds a signed 32-bit integer but fits in 64 bits, 1e19 exceeds both, and 1e-310 is a
// subnormal double too small for a single.
const double kDoubles[] = {0.0, -0.0, 1.0, -1.5, 2.5, 3.0e9, -3.0e9, 1e19, -1e19, 1e-310,
                           std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};

template <typename T>
uint64_t bits_of(T v) {
    // Starts at zero so that a float fills only the low four bytes on a little-endian host: 1.0f
    // gives 0x3F800000, ready to be combined with an expected upper half.
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof v);
    return b;
}

TEST_F(NativeEmitterTest, FloatArithmeticMatchesTheHostOnSinglesAndDoubles) {
    auto fn = build([](Emitter& e) {
        e.fop2(FOp2::Add, FWidth::F32, freg(4), freg(0), freg(2));
        e.fop1(FOp1::Mov, FWidth::F32, FReg::FR1, freg(0));
        // The register form: FR0 receives the difference while the left operand comes from FR1
        // instead of a slot.
        e.fop2(FOp2::Sub, FWidth::F32, FReg::FR0, FReg::FR1, freg(2));
        e.fop1(FOp1::Mov, FWidth::F32, freg(5), FReg::FR0);
        e.fop2(FOp2::Mul, FWidth::F32, freg(6), freg(0), freg(2));
        e.fop2(FOp2::Div, FWidth::F32, freg(7), freg(0), freg(2));
        e.fop1(FOp1::Neg, FWidth::F32, freg(8), freg(0));
        e.fop1(FOp1::Abs, FWidth::F32, freg(9), freg(0));
        e.fop2(FOp2::Add, FWidth::F64, freg(14), freg(10), freg(12));
        e.fop2(FOp2::Sub, FWidth::F64, freg(15), freg(10), freg(12));
        e.fop2(FOp2::Mul, FWidth::F64, freg(16), freg(10), freg(12));
        e.fop2(FOp2::Div, FWidth::F64, freg(17), freg(10), freg(12));
        e.fop1(FOp1::Neg, FWidth::F64, freg(18), freg(10));
        e.fop1(FOp1::Abs, FWidth::F64, freg(19), freg(10));
    });
    for (float a : kFloats) {
        for (float b : kFloats) {
            for (int i = 4; i <= 9; ++i) f(i).u64 = 0x5555555500000000ull;  // upper halves must stay
            f(0).fl = a;
            f(2).fl = b;
            // Scaling by 3 and 1/7 gives the doubles values of their own, many of which a single
            // could not hold exactly.
            f(10).d = (double)a * 3;
            f(12).d = (double)b / 7;
            run(fn);
            const double da = f(10).d, db = f(12).d;
            // Results are compared as bits, because NaN is unequal to itself and 0.0 equals -0.0,
            // so comparing values would reject right results and accept wrong signs.
            EXPECT_EQ(f(4).u64, 0x5555555500000000ull | bits_of(a + b)) << a << " + " << b;
            EXPECT_EQ(f(5).u64, 0x5555555500000000ull | bits_of(a - b)) << a << " - " << b;
            EXPECT_EQ(f(6).u64, 0x5555555500000000ull | bits_of(a * b)) << a << " * " << b;
            EXPECT_EQ(f(7).u64, 0x5555555500000000ull | bits_of(a / b)) << a << " / " << b;
            EXPECT_EQ(f(8).u32l, bits_of(-a));
            EXPECT_EQ(f(9).u32l, bits_of(std::fabs(a)));
            EXPECT_EQ(f(14).u64, bits_of(da + db));
            EXPECT_EQ(f(15).u64, bits_of(da - db));
            EXPECT_EQ(f(16).u64, bits_of(da * db));
            EXPECT_EQ(f(17).u64, bits_of(da / db));
            EXPECT_EQ(f(18).u64, bits_of(-da));
            EXPECT_EQ(f(19).u64, bits_of(std::fabs(da)));
        }
    }
}

TEST_F(NativeEmitterTest, FloatComparisonsAreFalseOnNaN) {
    // x86 float compares report an unordered pair with the same flags as equal and below. Testing
    // those flags alone would make NaN == x true, so each condition has to exclude the unordered
    // case.
    auto fn = build([](Emitter& e) {
        e.fcmp_set(FCond::Eq, FWidth::F32, greg(1), freg(0), freg(2));
        e.fcmp_set(FCond::Lt, FWidth::F32, greg(2), freg(0), freg(2));
        e.fcmp_set(FCond::Le, FWidth::F32, greg(3), freg(0), freg(2));
        e.fcmp_set(FCond::Eq, FWidth::F64, greg(4), freg(4), freg(6));
        e.fcmp_set(FCond::Lt, FWidth::F64, greg(5), freg(4), freg(6));
        e.fcmp_set(FCond::Le, FWidth::F64, greg(6), freg(4), freg(6));
    });
    for (float a : kFloats) {
        for (float b : kFloats) {
            f(0).fl = a;
            f(2).fl = b;
            // Widening a float to a double is exact, so the double comparisons must give the same
            // answers as the single ones.
            f(4).d = a;
            f(6).d = b;
            run(fn);
            EXPECT_EQ(r(1), uint64_t(a == b)) << a << " == " << b;
            EXPECT_EQ(r(2), uint64_t(a < b)) << a << " < " << b;
            EXPECT_EQ(r(3), uint64_t(a <= b)) << a << " <= " << b;
            EXPECT_EQ(r(4), uint64_t(a == b));
            EXPECT_EQ(r(5), uint64_t(a < b));
            EXPECT_EQ(r(6), uint64_t(a <= b));
        }
    }
}

TEST_F(NativeEmitterTest, ConversionsTruncateAndGiveTheMostNegativeValueOutOfRange) {
    auto singles = build([](Emitter& e) {
        // The first argument chooses the integer size. 3e9 gives the most negative value,
        // 0x80000000, as a 32-bit result but 3000000000 as a 64-bit one.
        e.trunc_to_int(false, freg(1), FWidth::F32, freg(0));
        e.trunc_to_int(true, freg(2), FWidth::F32, freg(0));
        e.fconv(FWidth::F64, freg(3), freg(0));
        e.conv_from_int(FWidth::F32, freg(4), false, greg(1));
        e.conv_from_int(FWidth::F32, freg(5), true, greg(1));
        e.conv_from_int(FWidth::F64, freg(6), false, greg(1));
        e.conv_from_int(FWidth::F64, freg(7), true, greg(1));
    });
    for (float v : kFloats) {
        f(0).fl = v;
        // A 32-bit result written to a float slot must leave this upper half alone.
        f(1).u64 = 0x7777777700000000ull;
        // Casting NaN, infinity or a float beyond the integer range is undefined in C++, so those
        // inputs use a fixed integer instead. Its low word 0x23456789 differs from the whole,
        // which tells the 32-bit and 64-bit conversions apart.
        r(1) = (uint64_t)(int64_t)(v == v && std::fabs(v) < 1e18f ? (int64_t)v : 0x123456789);
        run(singles);
        EXPECT_EQ(f(1).u64, 0x7777777700000000ull | (uint32_t)zarnet_arith::trunc_w_s(v)) << v;
        EXPECT_EQ((int64_t)f(2).u64, zarnet_arith::trunc_l_s(v)) << v;
        EXPECT_EQ(f(3).u64, bits_of((double)v)) << v;
        EXPECT_EQ(f(4).u32l, bits_of((float)(int32_t)r(1)));
        EXPECT_EQ(f(5).u32l, bits_of((float)(int64_t)r(1)));
        EXPECT_EQ(f(6).u64, bits_of((double)(int32_t)r(1)));
        EXPECT_EQ(f(7).u64, bits_of((double)(int64_t)r(1)));
    }
    auto doubles = build([](Emitter& e) {
        // Writes only the low four bytes of r1, so the move below has to extend them before the
        // slot can be compared as a 64-bit value.
        e.trunc_to_int(false, greg(1), FWidth::F64, freg(0));
        e.mov(Move::S32, greg(1), greg(1));  // memory to memory: extended to 64 bits
        e.trunc_to_int(true, greg(2), FWidth::F64, freg(0));
        e.fconv(FWidth::F32, freg(3), freg(0));
    });
    for (double v : kDoubles) {
        f(0).d = v;
        run(doubles);
        EXPECT_EQ((int64_t)r(1), zarnet_arith::trunc_w_d(v)) << v;
        EXPECT_EQ((int64_t)r(2), zarnet_arith::trunc_l_d(v)) << v;
        EXPECT_EQ(f(3).u32l, bits_of((float)v)) << v;
    }
}

// ---- calls, slots and tables ------------------------------------------------------------

struct HostCalls {
    // Shared by all tests in the process; a test that counts entries has to clear it first.
    static inline std::vector<std::string> log;
    static uint64_t three(uint8_t* rdram, zarnet_context* ctx, uint64_t value) {
        // The frame pointer of a callee is 16-byte aligned only when the caller kept the ABI's alignment.
        const bool aligned = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) % 16 == 0;
        log.push_back("three " + std::to_string(value) + (ctx && rdram ? " ok" : " null") + (aligned ? "" : " misaligned"));
        return value * 2;
    }
    // lround rounds halves away from zero, so 2.5 gives 3 and the result is 30; a float argument
    // that did not arrive would give another number.
    static int64_t to_int(float v) { return (int64_t)std::lround(v) * 10; }
    static float half(float v) { return v / 2; }
    // This and second have the translated-function shape and differ only in the number they leave
    // in r2, which tells a test which of them was reached.
    static void first(uint8_t*, zarnet_context* ctx) { ctx->r2 = 1; }
    static void second(uint8_t*, zarnet_context* ctx) { ctx->r2 = 2; }
    static void shim_target(uint8_t* rdram, zarnet_context* ctx, uint64_t value) {
        ctx->r3 = value;
        ctx->r4 = rdram ? 1 : 0;
    }
};

TEST_F(NativeEmitterTest, HostCallsPassIntegerAndFloatArgumentsAndResults) {
    HostCalls::log.clear();
    auto fn = build([](Emitter& e) {
        // Takes off the offset that build put into S0, because the host function expects the real
        // rdram pointer.
        e.op2(Op2::Add, Width::W64, Reg::R0, Reg::S0, Operand::imm(-0x80000000LL));
        e.mov(Move::M64, Reg::R1, Reg::S1);
        e.mov(Move::M64, Reg::R2, greg(4));
        e.call_host(reinterpret_cast<const void*>(&HostCalls::three), Ret::Int);
        e.mov(Move::M64, greg(6), Reg::R0);
        e.fop1(FOp1::Mov, FWidth::F32, FReg::FR0, freg(0));
        e.call_host(reinterpret_cast<const void*>(&HostCalls::to_int), Ret::Int);
        e.mov(Move::M64, greg(3), Reg::R0);
        // The argument is loaded again since the previous call was free to change the float
        // registers. FR0 carries both the first float argument and a float result.
        e.fop1(FOp1::Mov, FWidth::F32, FReg::FR0, freg(0));
        e.call_host(reinterpret_cast<const void*>(&HostCalls::half), Ret::Float);
        e.fop1(FOp1::Mov, FWidth::F32, freg(2), FReg::FR0);
        // an indirect call through a register
        e.mov(Move::M64, Reg::R3, Operand::imm((int64_t)reinterpret_cast<uintptr_t>(&HostCalls::second)));
        // The target already sits in R3, so the two arguments can be loaded into R0 and R1 without
        // disturbing it.
        e.op2(Op2::Add, Width::W64, Reg::R0, Reg::S0, Operand::imm(-0x80000000LL));
        e.mov(Move::M64, Reg::R1, Reg::S1);
        e.icall(Reg::R3, Ret::None);
        e.mov(Move::M64, greg(5), greg(2));
    });
    r(4) = 21;
    f(0).fl = 2.5f;
    run(fn);
    ASSERT_EQ(HostCalls::log.size(), 1u);
    // The log line ends in ok only for non-null pointers and gains a misaligned suffix if the
    // stack was not aligned at the call.
    EXPECT_EQ(HostCalls::log[0], "three 21 ok");
    EXPECT_EQ(r(6), 42u);
    EXPECT_EQ(r(3), 30u);
    EXPECT_EQ(f(2).fl, 1.25f);
    EXPECT_EQ(r(5), 2u);
}

// Looks up the Linux memory map of this process and returns the read, write and execute letters of
// the mapping that contains p, without the fourth, sharing letter. An address in no mapping gives
// a question mark.
std::string protection_of(const void* p) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms;
        in >> range >> perms;
        const auto dash = range.find('-');
        const uintptr_t lo = std::stoull(range.substr(0, dash), nullptr, 16);
        const uintptr_t hi = std::stoull(range.substr(dash + 1), nullptr, 16);
        // The end address of a mapping is exclusive, so an address on a boundary belongs to the
        // following one.
        if (a >= lo && a < hi) return perms.substr(0, 3);
    }
    return "?";
}

// Calls that are bound after generation go through writable pointer slots;
// the code itself is never writable.
TEST_F(NativeEmitterTest, SlotCallsAreRedirectedWithoutWritableCode) {
    Emitter e;
    Label entry = e.label();
    e.enter(Args::InSaved);
    // The slot starts out pointing at first, so the code can be called before anything has been
    // redirected.
    Slot slot = e.new_slot(reinterpret_cast<const void*>(&HostCalls::first));
    e.mov(Move::M64, Reg::R0, Reg::S0);
    e.mov(Move::M64, Reg::R1, Reg::S1);
    e.call_slot(slot, Ret::None);
    e.ret();
    auto block = e.generate();
    ASSERT_TRUE(block) << e.error();
    auto* fn = block->entry<TranslatedFunc>(entry);
    fn(rdram_, &ctx_);
    EXPECT_EQ(r(2), 1u);
    // Replaces only the pointer that the call reads. The same fn called again reaches second
    // without any new code being generated.
    block->set_slot(slot, reinterpret_cast<const void*>(&HostCalls::second));
    EXPECT_EQ(block->slot(slot), reinterpret_cast<const void*>(&HostCalls::second));
    fn(rdram_, &ctx_);
    EXPECT_EQ(r(2), 2u);
    EXPECT_EQ(protection_of(block->code()), "r-x");
    // Page protection applies to whole pages, so the writable part that starts right after the
    // code cannot share a page with it.
    EXPECT_EQ(protection_of(reinterpret_cast<const uint8_t*>(block->code()) + block->code_size()), "rw-");
}

TEST_F(NativeEmitterTest, TailCallPassesAFixedThirdArgument) {
    Emitter e;
    Label entry = e.label();
    // The first two arguments stay in R0 and R1, where the target expects them, so only the third
    // has to be loaded.
    e.enter(Args::InScratch);
    e.mov(Move::M64, Reg::R2, Operand::imm(0x1122334455667788LL));
    // No return is emitted after this: the target takes over the frame and returns straight to the
    // C++ caller.
    e.tail_call_host(reinterpret_cast<const void*>(&HostCalls::shim_target));
    auto block = e.generate();
    ASSERT_TRUE(block) << e.error();
    block->entry<TranslatedFunc>(entry)(rdram_, &ctx_);
    EXPECT_EQ(r(3), 0x1122334455667788ull);
    EXPECT_EQ(r(4), 1u);
}

// An address table and an indirect jump: the shape of a jump-table dispatch
// with its bounds check.
TEST_F(NativeEmitterTest, TableDispatchReachesEachEntryAndRejectsOutOfRange) {
    // Static because member functions of a local struct cannot use the test's automatic variables.
    // The counter is set back to zero below so that a repeated run in the same process starts
    // afresh.
    static int out_of_range_calls = 0;
    static int64_t out_of_range_offset = 0;
    struct Stub {
        static void report(int64_t offset) {
            ++out_of_range_calls;
            out_of_range_offset = offset;
        }
    };
    out_of_range_calls = 0;
    Emitter e;
    e.enable_listing();
    Label entry = e.label();
    e.enter(Args::InSaved);
    e.mov(Move::M64, Reg::R0, greg(4));
    // One unsigned comparison rejects both ends: an index of -1 is seen as 0xFFFFFFFFFFFFFFFF,
    // which is also at least 3.
    Jump bad = e.cmp_jump(Cond::GeU, Width::W64, Reg::R0, Operand::imm(3));
    std::vector<Jump> placeholders;
    std::vector<Label> cases;
    // the dispatch is emitted after the cases exist, so jump over them first
    Jump to_dispatch = e.jump();
    for (int i = 0; i < 3; ++i) {
        cases.push_back(e.label());
        e.mov(Move::M64, greg(2), Operand::imm(100 + i));
        // Each case returns on its own, so control cannot run on into the next one.
        e.ret();
    }
    Label dispatch = e.label();
    e.set_label(to_dispatch, dispatch);
    Table table = e.new_table(cases.size());
    e.load_table_address(Reg::R1, table);
    // The index is scaled by 1 << 3 = 8, the size of an address, so index 2 jumps through the
    // pointer 16 bytes into the table.
    e.ijump(Operand::mem(Reg::R1, Reg::R0, 3));
    Label error = e.label();
    e.set_label(bad, error);
    // R0 still holds the rejected index and is also the first argument register, so it reaches
    // report without another move.
    e.call_host(reinterpret_cast<const void*>(&Stub::report), Ret::None);
    e.ret();
    // entries are given after the dispatch that reads them
    for (size_t i = 0; i < cases.size(); ++i) e.set_table_entry(table, i, cases[i]);
    auto block = e.generate();
    ASSERT_TRUE(block) << e.error();
    auto* fn = block->entry<TranslatedFunc>(entry);
    for (int i = 0; i < 3; ++i) {
        r(4) = i;
        fn(rdram_, &ctx_);
        EXPECT_EQ(r(2), 100u + i) << e.listing();
    }
    // With r2 cleared, a case that ran in spite of the bounds check would show as 100 or more at
    // the end.
    r(2) = 0;
    for (int64_t index : {3ll, -1ll}) {
        r(4) = (uint64_t)index;
        fn(rdram_, &ctx_);
        EXPECT_EQ(out_of_range_offset, index);
    }
    EXPECT_EQ(out_of_range_calls, 2);
    EXPECT_EQ(r(2), 0u);
}

}  // namespace

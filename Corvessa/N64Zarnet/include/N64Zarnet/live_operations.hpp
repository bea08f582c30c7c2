#pragma once
// Data operations of the native backend: how the operation records of the
// operation tables (binary, unary, store, multiply/divide) become native code
// on a translated function's frame.
//
// Frame of every generated function (set up by the backend's function entry):
//   S0 = rdram + 0x80000000, so the guest byte at console address A (held
//        sign-extended) is at S0 + A;
//   S1 = the context; GPR n is its nth 64-bit slot, FPR n the nth slot of
//        the float file, odd single registers are reached through f_odd;
//   hi, lo and the float compare flag live in the frame's locals ([SP + 0],
//        [SP + 8], [SP + 16]), never in the context: translated functions
//        keep them as locals.
// A `RegisterCache` says which of these values sit in cache registers
// instead (C0–C9 for the integer ones, FC0–FC11 for float registers, each
// holding the register's whole 64-bit slot); operands then name the cache
// register. Loads, stores and moves to and from GPRs work on the word or
// doubleword view of a cached float register directly; other operations that
// reach a float register through an integer kind (U32L, U64) need it in
// memory, and the backend writes it back around them; the word of an odd
// register lives in its own slot or in the upper half of the even one below
// (as the FR mode says), so both go home around it. T0 and FR1 are scratch
// within one operation; R0–R3 and FR0 are scratch only in operations that run
// with nothing cached (unaligned loads and stores, host calls). Every 32-bit
// result written to a GPR is sign-extended.
//
// An operation whose output is GPR 0 emits nothing; an input GPR 0 reads as
// 0. A form the backend cannot express sets the failure flag and emits
// nothing further; the unit then fails as a whole.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "N64Zarnet/mips_decoder.hpp"
#include "N64Zarnet/native_emitter.hpp"
#include "N64Zarnet/operations.hpp"

namespace N64Zarnet {

// Section address tables that relocated immediates are computed from at run
// time: signed 32-bit console load addresses by section index. Both must stay
// in place for as long as the code may run (only their contents change).
struct RelocationTables {
    const int32_t* reference = nullptr;  // the base program's sections
    const int32_t* local = nullptr;      // the sections of the unit being translated
};

// Where guest values live while a function runs: the index of the cache
// register holding each, or -1 for its home in the context or the frame.
struct RegisterCache {
    static constexpr int kHi = 32, kLo = 33, kCop1cs = 34, kValues = 35;
    std::array<int8_t, kValues> gpr;  // GPR 1–31, then hi, lo and the compare flag
    std::array<int8_t, 32> fpr;       // FPR slots
    // FPRs the function only uses as singles (bit n): their cache register
    // holds the low word alone; the slot's upper word stays at home.
    uint32_t narrow = 0;
    // Cached FPRs (bit n) whose register may differ from home.
    uint32_t dirty_floats = 0;
    // The frame's mode flag (kFrameOddMode) is up to date.
    bool odd_mode_in_frame = false;
    // Cached GPRs (bit n) whose register holds a 32-bit result not yet
    // sign-extended: the upper word is zero. Readers of the whole value
    // extend it first; readers of the low word take it as it is.
    uint64_t pending = 0;
    RegisterCache() { clear(); }
    void clear() {
        gpr.fill(-1);
        fpr.fill(-1);
        narrow = 0;
        dirty_floats = 0;
        odd_mode_in_frame = false;
        pending = 0;
    }
};

// Frame offsets of hi, lo and the compare flag, and of the flag that is set
// while the odd-register pointer is not the FR-clear one (functions that move
// words of odd registers keep it from entry and after every call out).
inline constexpr int32_t kFrameHi = 0, kFrameLo = 8, kFrameCop1cs = 16, kFrameOddMode = 24;

class LiveOperations {
public:
    // `deferred`, when given, collects code for rare paths that the caller
    // emits later, out of the way of the common one (each entry binds its own
    // label and jumps back).
    LiveOperations(native::Emitter& emitter, RelocationTables tables, bool& failed,
                   RegisterCache* cache = nullptr, std::vector<std::function<void()>>* deferred = nullptr)
        : e_(emitter), tables_(tables), failed_(failed), cache_(cache), deferred_(deferred) {}

    void binary(const BinaryOp& op, const InstructionContext& ctx);
    void unary(const UnaryOp& op, const InstructionContext& ctx);
    void store(const StoreOp& op, const InstructionContext& ctx);
    // MULT, MULTU, DMULT, DMULTU, DIV, DIVU, DDIV, DDIVU into hi (S3) and lo (S4).
    void muldiv(mips::InstrId id, int rs, int rt);

    // dst = the run-time address of the instruction's relocation target.
    void load_relocated_address(native::Reg dst, const InstructionContext& ctx);

    // The integer value of an operand kind (register slot, immediate, hi/lo,
    // compare flag or zero). The low-half word of an odd float register is
    // reached through the odd-register pointer, which T0 then holds. Fails
    // (and returns the constant 0) for the high-half kinds.
    native::Operand int_operand(Operand kind, const InstructionContext& ctx);
    // The same for an operation that reads only the low 32 bits of a GPR.
    native::Operand low_word_operand(Operand kind, const InstructionContext& ctx);
    // The same for an operation's output, which it writes whole.
    native::Operand output_operand(Operand kind, const InstructionContext& ctx);
    // Sign-extends every pending 32-bit result (before labels, jumps and
    // anything that reads registers as a whole outside these operations).
    void settle();
    // Sets the frame's mode flag from the odd-register pointer.
    void note_odd_mode();
    // mtc1 of GPR `low` to even FPR n and of GPR `high` to n + 1, with FR
    // clear (the frame's flag) a whole double into n's cache register;
    // otherwise `apart` emits the two moves one by one.
    void mtc1_pair(int n, int low, int high, const std::function<void()>& apart);
    // A float operand: its cache register or its slot.
    native::FOperand float_operand(Operand kind, const InstructionContext& ctx);
    // The home of GPR n (n ≥ 1), of hi, lo or the compare flag (RegisterCache
    // numbering), or of FPR n in memory.
    static native::Operand home(int value);
    static native::Operand fpr_home(int fpr);

private:
    void fail() { failed_ = true; }
    native::Operand guest_address(const native::Operand& a, const native::Operand& b, int64_t flip);
    void aligned_load(BinaryOpType type, Operand output, const InstructionContext& ctx, const native::Operand& a,
                      const native::Operand& b);
    void unaligned_load(BinaryOpType type, const native::Operand& out);
    void unaligned_store(StoreOpType type, const native::Operand& value);

    // Where the word of odd FPR n is for one access: `fast` runs in the FR-clear
    // layout with the upper half of the slot below (its cache register when
    // that holds the whole slot, else memory); `slow` (given the emitter, run
    // possibly later) runs in any other layout with the word in memory
    // through the mode pointer in T0, both slots home.
    struct OddWord {
        bool in_register;
        native::FReg reg;
        native::Operand memory;
    };
    template <typename Fast, typename Slow>
    void odd_word(int n, bool writes, Fast&& fast, Slow&& slow);
    native::Operand value(int n);  // GPR n or hi/lo/flag: cache register (extended) or home
    native::Operand low_word(int n) const;  // the same without extending a pending result
    // The cache register of an even word or a doubleword view of a float register, or -1.
    int cached_fpr(Operand kind, const InstructionContext& ctx) const;

    native::Emitter& e_;
    RelocationTables tables_;
    bool& failed_;
    RegisterCache* cache_;
    std::vector<std::function<void()>>* deferred_;
};

// ---- run-time helpers that generated code calls -------------------------------

// The float control/status register's rounding-mode field (0 nearest, 1 toward
// zero, 2 up, 3 down) read from and written to the host's rounding mode.
int32_t get_cop1_cs();
void set_cop1_cs(uint32_t value);

// Float-to-integer conversions. The word forms return the 32-bit result in
// the low word. The current-mode forms give 0x8000000000000000 (so 0 for a
// word) for NaN and out of range; round follows lround (ties away from zero);
// ceil and floor give the most negative integer of the width.
int64_t do_cvt_w_s(float v);
int64_t do_cvt_w_d(double v);
int64_t do_cvt_l_s(float v);
int64_t do_cvt_l_d(double v);
int64_t do_round_w_s(float v);
int64_t do_round_w_d(double v);
int64_t do_round_l_s(float v);
int64_t do_round_l_d(double v);
int64_t do_ceil_w_s(float v);
int64_t do_ceil_w_d(double v);
int64_t do_ceil_l_s(float v);
int64_t do_ceil_l_d(double v);
int64_t do_floor_w_s(float v);
int64_t do_floor_w_d(double v);
int64_t do_floor_l_s(float v);
int64_t do_floor_l_d(double v);

}  // namespace N64Zarnet

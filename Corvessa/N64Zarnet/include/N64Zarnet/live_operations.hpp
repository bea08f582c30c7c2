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
//   S2 = the float compare flag, S3 = hi, S4 = lo (never stored in the
//        context: translated functions keep them as locals).
// R0–R3 and FR0 are scratch within one operation. Every 32-bit result written
// to a GPR is sign-extended into its slot.
//
// An operation whose output is GPR 0 emits nothing; an input GPR 0 reads as
// 0. A form the backend cannot express sets the failure flag and emits
// nothing further; the unit then fails as a whole.

#include <cstdint>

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

class LiveOperations {
public:
    LiveOperations(native::Emitter& emitter, RelocationTables tables, bool& failed)
        : e_(emitter), tables_(tables), failed_(failed) {}

    void binary(const BinaryOp& op, const InstructionContext& ctx);
    void unary(const UnaryOp& op, const InstructionContext& ctx);
    void store(const StoreOp& op, const InstructionContext& ctx);
    // MULT, MULTU, DMULT, DMULTU, DIV, DIVU, DDIV, DDIVU into hi (S3) and lo (S4).
    void muldiv(mips::InstrId id, int rs, int rt);

    // dst = the run-time address of the instruction's relocation target.
    void load_relocated_address(native::Reg dst, const InstructionContext& ctx);

    // The integer value of an operand kind (register slot, immediate, hi/lo,
    // compare flag or zero); `pointer` receives the odd-register pointer when
    // the kind is a low-half float word of an odd register. Fails (and returns
    // the constant 0) for the high-half kinds.
    native::Operand int_operand(Operand kind, const InstructionContext& ctx, native::Reg pointer);
    // A float operand in memory: the register's slot.
    native::Operand float_operand(Operand kind, const InstructionContext& ctx);

private:
    void fail() { failed_ = true; }
    void aligned_load(BinaryOpType type);
    void unaligned_load(BinaryOpType type, const native::Operand& out);
    void unaligned_store(StoreOpType type, const native::Operand& value);

    native::Emitter& e_;
    RelocationTables tables_;
    bool& failed_;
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

/*
 * Turns single MIPS operations into host code: arithmetic, loads, conversions, stores, and
 * multiply and divide each take an operation with its decoded fields and emit the steps that carry
 * it out. Operands are first resolved to a place, either a host register, while the register cache
 * maps the guest register, or a slot in the context or stack frame. The cache also records 32-bit
 * results whose upper half is still to be sign-extended, which happens when a later operand needs
 * all 64 bits. Scratch registers, T0 above all, are shared between steps, so emission order
 * matters. Unhandled forms end in fail(), and the plain functions at the end do conversions for
 * emitted code to call and map the host rounding mode.
 */
#include "N64Zarnet/live_operations.hpp"

#include <cfenv>
#include <cmath>
#include <cstddef>

#include "N64Zarnet/context.hpp"
#include "zarnet.h"

namespace N64Zarnet {

using native::Bytes;
using native::Cond;
using native::Div;
using native::FCond;
using native::FOp1;
using native::FOp2;
using native::FWidth;
using native::Move;
using native::Op2;
using native::Reg;
using native::Width;
using NOp = native::Operand;

namespace {

// Byte offsets into zarnet_context, used as displacements from S1. Emitted code therefore relies
// on S1 holding the context's address throughout.
constexpr int32_t kGprBase = static_cast<int32_t>(offsetof(zarnet_context, r0));
constexpr int32_t kFprBase = static_cast<int32_t>(offsetof(zarnet_context, f0));
constexpr int32_t kOddPointer = static_cast<int32_t>(offsetof(zarnet_context, f_odd));

bool is_gpr(Operand k) { return k == Operand::Rd || k == Operand::Rs || k == Operand::Rt; }
bool is_low_half(Operand k) { return k == Operand::FdU32L || k == Operand::FsU32L || k == Operand::FtU32L; }
bool is_high_half(Operand k) { return k == Operand::FdU32H || k == Operand::FsU32H || k == Operand::FtU32H; }
bool is_immediate(Operand k) { return k == Operand::ImmU16 || k == Operand::ImmS16; }

// Anything other than Rd or Rs falls through to rt, so callers check is_gpr() first or have
// already matched one of the three kinds.
int gpr_number(Operand k, const InstructionContext& c) {
    return k == Operand::Rd ? c.rd : k == Operand::Rs ? c.rs : c.rt;
}

// Relies on the enumerators from Fd onward coming in groups of three, ordered fd, fs, ft. A kind
// four places after Fd gives 4 % 3 = 1 and so selects fs. Inserting a single enumerator among them
// would shift the mapping of those behind it.
int fpr_number(Operand k, const InstructionContext& c) {
    switch ((static_cast<int>(k) - static_cast<int>(Operand::Fd)) % 3) {
        case 0: return c.fd;
        case 1: return c.fs;
        default: return c.ft;
    }
}

// An output of GPR 0 suppresses the whole operation.
bool writes_zero_register(Operand k, const InstructionContext& c) { return is_gpr(k) && gpr_number(k, c) == 0; }

// A range test on the enumerators: the loads have to stay contiguous in the enum, with LD first
// and LWR last.
bool is_load(BinaryOpType t) { return t >= BinaryOpType::LD && t <= BinaryOpType::LWR; }

bool is_u64(Operand k) { return k == Operand::FdU64 || k == Operand::FsU64 || k == Operand::FtU64; }

}  // namespace

// ---- operands --------------------------------------------------------------------

NOp LiveOperations::home(int n) {
    // Three special registers have numbers of their own and live in the stack frame at SP. The
    // general registers are 8-byte slots in the context, so register 4 is at kGprBase + 32.
    switch (n) {
        case RegisterCache::kHi: return NOp::mem(Reg::SP, kFrameHi);
        case RegisterCache::kLo: return NOp::mem(Reg::SP, kFrameLo);
        case RegisterCache::kCop1cs: return NOp::mem(Reg::SP, kFrameCop1cs);
        default: return NOp::mem(Reg::S1, kGprBase + n * 8);
    }
}

// Slots are 8 bytes apart, so register 5 is at kFprBase + 40. The mask keeps the number inside the
// 32 slots.
NOp LiveOperations::fpr_home(int fpr) { return NOp::mem(Reg::S1, kFprBase + (fpr & 31) * 8); }

// Gives the cache register that holds the operand, or -1 if it has to be reached another way. An
// odd word view yields -1 even when that register is cached, because its 32 bits may really be the
// upper half of the even register below; odd_word() sorts that out.
int LiveOperations::cached_fpr(Operand kind, const InstructionContext& c) const {
    if (!cache_ || !(is_low_half(kind) || is_u64(kind))) return -1;
    const int n = fpr_number(kind, c) & 31;
    if (is_low_half(kind) && (n & 1)) return -1;
    return cache_->fpr[size_t(n)];
}

// Finds the register without paying a pending extension, so the upper 32 bits of the returned
// place may be meaningless. Use it for readers of the low word and for places about to be
// overwritten. Register 0 becomes the constant zero and so can't serve as a destination.
NOp LiveOperations::low_word(int n) const {
    if (n == 0) return NOp::imm(0);
    if (cache_ && cache_->gpr[size_t(n)] >= 0) return native::cache_reg(cache_->gpr[size_t(n)]);
    return home(n);
}

// Gives a place whose 64 bits are all valid. The extension is emitted in place, and the pending
// bit is cleared at emission time, so the emitted extension must lie on every path that leads to
// later readers. Calling this inside one arm of an emitted branch would leave the other arm
// unextended.
NOp LiveOperations::value(int n) {
    const NOp v = low_word(n);
    if (cache_ && (cache_->pending >> n & 1)) {
        e_.mov(Move::S32, v, v);
        cache_->pending &= ~(uint64_t(1) << n);
    }
    return v;
}

// Pays all owed extensions of the general registers at once and stops early when the mask runs
// empty. Pending bits are set for general register results, so registers 1 to 31 cover them.
void LiveOperations::settle() {
    if (!cache_) return;
    for (int n = 1; n < 32 && cache_->pending; ++n) {
        if (cache_->pending >> n & 1) value(n);
    }
}

NOp LiveOperations::output_operand(Operand kind, const InstructionContext& c) {
    // Written whole: a pending result in the register needs no extending first.
    if (kind == Operand::Rd || kind == Operand::Rs || kind == Operand::Rt) return low_word(gpr_number(kind, c) & 31);
    return int_operand(kind, c);
}

// For readers that look at no more than 32 bits. Kinds other than general registers go through
// int_operand(), with its failures and its use of T0.
NOp LiveOperations::low_word_operand(Operand kind, const InstructionContext& c) {
    if (kind == Operand::Rd || kind == Operand::Rs || kind == Operand::Rt) return low_word(gpr_number(kind, c) & 31);
    return int_operand(kind, c);
}

// Resolves an operand to an integer place with all its bits valid. It may emit code: an extension
// through value(), or a pointer load into T0 for an odd float word. An operand based on T0 stays
// valid just until T0 is written again.
NOp LiveOperations::int_operand(Operand kind, const InstructionContext& c) {
    switch (kind) {
        case Operand::Rd:
        case Operand::Rs:
        case Operand::Rt: return value(gpr_number(kind, c) & 31);
        case Operand::FdU32L:
        case Operand::FsU32L:
        case Operand::FtU32L:
        case Operand::FdU64:
        case Operand::FsU64:
        case Operand::FtU64: {
            const int n = fpr_number(kind, c) & 31;
            // Integer views of a float register work on its slot; the backend
            // writes a cached register back around them.
            if (cache_ && cache_->fpr[size_t(n)] >= 0) {
                // The zero returned after fail() is a placeholder that lets the caller run on to
                // its end.
                fail();
                return NOp::imm(0);
            }
            // A 64-bit view or an even word starts at the register's own slot in either mode, so
            // it needs no look at f_odd.
            if (is_u64(kind) || n % 2 == 0) return fpr_home(n);
            // Odd single registers move with the FR mode: reach them through f_odd.
            e_.mov(Move::M64, Reg::T0, NOp::mem(Reg::S1, kOddPointer));
            // Odd words are spaced 8 bytes apart from where f_odd points, starting with register
            // 1. Register 3 is at (3 - 1) * 2 * 4 = 16 bytes.
            return NOp::mem(Reg::T0, (n - 1) * 2 * 4);
        }
        case Operand::ImmU16: return NOp::imm(c.imm16);
        case Operand::ImmS16: return NOp::imm(static_cast<int16_t>(c.imm16));
        case Operand::Sa: return NOp::imm(c.sa);
        // Covers the doubleword shifts by 32 to 63: a shift field of 5 means a count of 37.
        case Operand::Sa32: return NOp::imm(c.sa + 32);
        case Operand::Cop1cs: return value(RegisterCache::kCop1cs);
        case Operand::Hi: return value(RegisterCache::kHi);
        case Operand::Lo: return value(RegisterCache::kLo);
        case Operand::Zero: return NOp::imm(0);
        case Operand::FdU32H:
        case Operand::FsU32H:
        case Operand::FtU32H: fail(); return NOp::imm(0);
        default: {
            // Single and double kinds are float operands; only their uncached slot has an integer view.
            const native::FOperand f = float_operand(kind, c);
            if (f.is_reg()) {
                fail();
                return NOp::imm(0);
            }
            return f.memory();
        }
    }
}

// Resolves to the cache register, or to the register's own slot in the context. Unlike
// int_operand() it emits no code and leaves T0 alone.
native::FOperand LiveOperations::float_operand(Operand kind, const InstructionContext& c) {
    // Must come before fpr_number(), whose arithmetic means nothing for integer kinds. The slot of
    // register 0 is a placeholder after the failure.
    if (!is_float_operand(kind) || is_high_half(kind)) {
        fail();
        return fpr_home(0);
    }
    const int n = fpr_number(kind, c) & 31;
    if (cache_ && cache_->fpr[size_t(n)] >= 0) return native::float_cache_reg(cache_->fpr[size_t(n)]);
    return fpr_home(n);
}

// Writes two general registers into the word pair n and n + 1. With FR clear the pair is one
// 64-bit host register and is built in one step; in the other mode `apart` emits the separate
// moves. Register n has to be cached, and the frame flag has to have been set by code from
// note_odd_mode().
void LiveOperations::mtc1_pair(int n, int low, int high, const std::function<void()>& apart) {
    const native::Label other = e_.new_label(), done = e_.new_label();
    e_.cmp_jump_to(Cond::Ne, Width::W64, NOp::mem(Reg::SP, kFrameOddMode), NOp::imm(0), other);
    // low_word() rather than value(): an extension emitted here would run on this arm alone, while
    // the pending bit would be cleared for both.
    e_.fmov_from_int_pair(native::float_cache_reg(cache_->fpr[size_t(n)]), low_word(low), low_word(high));
    e_.jump_to(done);
    e_.bind(other);
    apart();
    e_.bind(done);
}

// Stores zero in the frame when f_odd points at the upper half of register 0's slot, and nonzero
// otherwise. odd_word() and mtc1_pair() test this flag instead of working it out again. It is a
// snapshot, so it has to be taken afresh once f_odd changes. Overwrites T0.
void LiveOperations::note_odd_mode() {
    e_.op2(Op2::Sub, Width::W64, Reg::T0, NOp::mem(Reg::S1, kOddPointer), Reg::S1);
    e_.cmp_set(Cond::Ne, Width::W64, NOp::mem(Reg::SP, kFrameOddMode), Reg::T0, NOp::imm(kFprBase + 4));
}

namespace {

// A cached FPR to (when it may differ) or from its home, as `cache` holds it.
void float_home_move(native::Emitter& e, const RegisterCache& cache, int f, bool to_home) {
    // Does nothing for a register the cache doesn't hold, nor on the way home when the dirty bit
    // is clear and the slot already agrees.
    const int r = cache.fpr[size_t(f)];
    if (r < 0 || (to_home && !(cache.dirty_floats >> f & 1))) return;
    // A narrow register moves 32 bits, so writing it home leaves the upper half of the slot as it
    // is. That half can be the current value of the odd register above.
    const FWidth w = (cache.narrow >> f & 1) ? FWidth::F32 : FWidth::F64;
    to_home ? e.fop1(FOp1::Mov, w, LiveOperations::fpr_home(f), native::float_cache_reg(r))
            : e.fop1(FOp1::Mov, w, native::float_cache_reg(r), LiveOperations::fpr_home(f));
}

}  // namespace

// Emits access to the word of odd register n for both register layouts, chosen when the code runs.
// `fast` emits the FR-clear form at once, where the word is the upper half of register n - 1.
// `slow` gets a memory operand reached through f_odd and may be called after the caller has
// returned, so it must capture by value. Set `writes` when the word is changed. T0 may be
// overwritten before either form runs, so no caller may keep a value there.
template <typename Fast, typename Slow>
void LiveOperations::odd_word(int n, bool writes, Fast&& fast, Slow&& slow) {
    // FR clear: the mode pointer is the upper half of f0's slot.
    const native::Label other = e_.new_label(), done = e_.new_label();
    // With the frame flag the test needs no scratch register. Without it the pointer's distance
    // from S1 is worked out in T0.
    if (cache_ && cache_->odd_mode_in_frame) {
        e_.cmp_jump_to(Cond::Ne, Width::W64, NOp::mem(Reg::SP, kFrameOddMode), NOp::imm(0), other);
    } else {
        e_.op2(Op2::Sub, Width::W64, Reg::T0, NOp::mem(Reg::S1, kOddPointer), Reg::S1);
        e_.cmp_jump_to(Cond::Ne, Width::W64, Reg::T0, NOp::imm(kFprBase + 4), other);
    }
    // The upper half is in the host register just when register n - 1 is cached whole. If it is
    // uncached or narrow, memory holds that half: for n = 5 it is at kFprBase + 4 * 8 + 4, the
    // second word of register 4's slot.
    const int below = n - 1;
    const int r = cache_ ? cache_->fpr[size_t(below)] : -1;
    if (r >= 0 && !(cache_->narrow >> below & 1)) {
        fast(OddWord{true, native::float_cache_reg(r), NOp::imm(0)});
    } else {
        fast(OddWord{false, native::FReg::FR0, NOp::mem(Reg::S1, kFprBase + below * 8 + 4)});
    }
    // The slow form may be emitted after the cache has moved on to other mappings. It needs the
    // mapping that holds at the branch, hence a copy rather than a pointer.
    RegisterCache state;
    if (cache_) state = *cache_;
    auto other_layout = [&e = e_, state, n, writes, other, done, slow = std::forward<Slow>(slow)] {
        // Rebuilds the sets of occupied cache registers from the copied state, as one bit per host
        // register, and hands them to the emitter before anything in this arm is emitted.
        uint32_t live = 0, live_floats = 0;
        for (int8_t g : state.gpr) live |= g >= 0 ? 1u << g : 0;
        for (int8_t f : state.fpr) live_floats |= f >= 0 ? 1u << f : 0;
        e.set_live_cache(live, live_floats);
        e.bind(other);
        // The slow access goes through memory and may land in the slot of n - 1 or of n, so
        // changed host copies of both must be home before it.
        float_home_move(e, state, n - 1, true);
        float_home_move(e, state, n, true);
        e.mov(Move::M64, Reg::T0, NOp::mem(Reg::S1, kOddPointer));
        slow(e, NOp::mem(Reg::T0, (n - 1) * 2 * 4));
        // After a write the host copies may be stale, so both are reloaded. They keep their
        // registers and widths, so both arms meet at `done` with the same cache layout.
        if (writes) {
            float_home_move(e, state, n - 1, false);
            float_home_move(e, state, n, false);
        }
        e.jump_to(done);
    };
    // Deferred arms are emitted later, out of line, and the FR-clear path then runs straight
    // through. With no list to defer to, the arm is emitted here and the fast path jumps over it.
    if (deferred_) {
        deferred_->push_back(std::move(other_layout));
    } else {
        const native::Label after = e_.new_label();
        e_.jump_to(after);
        other_layout();
        e_.bind(after);
    }
    e_.bind(done);
}

// Emits code that forms a section's address plus the target offset in dst. The table entry is read
// when the emitted code runs, so later changes to the table take effect. The table's own address
// is built into the code and must stay valid as long as that code is used.
void LiveOperations::load_relocated_address(Reg dst, const InstructionContext& c) {
    const int32_t* table = c.reloc_tag_as_reference ? tables_.reference : tables_.local;
    if (table == nullptr) return fail();
    e_.mov(Move::S32, dst, NOp::abs(table + c.reloc_section_index));
    if (c.reloc_target_section_offset != 0) {
        e_.op2(Op2::Add, Width::W64, dst, dst, NOp::imm(static_cast<int64_t>(c.reloc_target_section_offset)));
    }
}

// ---- binary operations -------------------------------------------------------------

void LiveOperations::binary(const BinaryOp& op, const InstructionContext& c) {
    // Checks the form first, then takes float operations, loads and integer operations in that
    // order. Inputs are resolved before the output, so that a register used as both has its owed
    // extension paid before it is overwritten.
    const BinaryOpType type = op.type;
    const Operand k0 = op.operands.operands[0];
    const Operand k1 = op.operands.operands[1];
    const UnaryOpType conv0 = op.operands.operand_operations[0];
    const UnaryOpType conv1 = op.operands.operand_operations[1];

    // Tested ahead of the other checks: an operation aimed at register 0 emits nothing, not even
    // the memory access of a load, and can't fail.
    if (writes_zero_register(op.output, c)) return;
    if (is_low_half(k0) || is_low_half(k1) || is_high_half(k0) || is_high_half(k1) || is_high_half(op.output)) {
        return fail();
    }
    if (is_low_half(op.output) && type != BinaryOpType::LW) return fail();
    // Of the conversions accepted for the first input, just ToS64 matters later, where it picks
    // signed comparisons.
    if (conv0 != UnaryOpType::None && conv0 != UnaryOpType::ToU32 && conv0 != UnaryOpType::ToS64 &&
        conv0 != UnaryOpType::ToU64) {
        return fail();
    }
    // Accepted conversions of the second input are not looked at again. Apart from Sra32, which
    // masks its count itself, shift counts go to op2() as they are, so Mask5 and Mask6 depend on
    // how op2() treats a count for its width.
    if (conv1 != UnaryOpType::None && conv1 != UnaryOpType::ToS64 && conv1 != UnaryOpType::ToU64 &&
        conv1 != UnaryOpType::Mask5 && conv1 != UnaryOpType::Mask6) {
        return fail();
    }
    if (type == BinaryOpType::True) return fail();
    // A relocation is accepted just where an immediate is added to a register: the two additions
    // and the loads. Elsewhere there is no low half for it to replace.
    const bool relocated = c.reloc_type != 0;
    if (relocated && (c.reloc_type != R_MIPS_LO16 || !is_immediate(k1) ||
                      !(type == BinaryOpType::Add32 || type == BinaryOpType::Add64 || is_load(type)))) {
        return fail();
    }

    // Float arithmetic and comparisons read and write the slots directly.
    const auto fop = [&](FOp2 f, FWidth w) {
        e_.fop2(f, w, float_operand(op.output, c), float_operand(k0, c), float_operand(k1, c));
    };
    const auto fcmp = [&](FCond f, FWidth w) {
        const NOp out = output_operand(op.output, c);
        e_.fcmp_set(f, w, out, float_operand(k0, c), float_operand(k1, c));
    };
    switch (type) {
        case BinaryOpType::AddFloat: return fop(FOp2::Add, FWidth::F32);
        case BinaryOpType::SubFloat: return fop(FOp2::Sub, FWidth::F32);
        case BinaryOpType::MulFloat: return fop(FOp2::Mul, FWidth::F32);
        case BinaryOpType::DivFloat: return fop(FOp2::Div, FWidth::F32);
        case BinaryOpType::AddDouble: return fop(FOp2::Add, FWidth::F64);
        case BinaryOpType::SubDouble: return fop(FOp2::Sub, FWidth::F64);
        case BinaryOpType::MulDouble: return fop(FOp2::Mul, FWidth::F64);
        case BinaryOpType::DivDouble: return fop(FOp2::Div, FWidth::F64);
        case BinaryOpType::EqualFloat: return fcmp(FCond::Eq, FWidth::F32);
        case BinaryOpType::LessFloat: return fcmp(FCond::Lt, FWidth::F32);
        case BinaryOpType::LessEqFloat: return fcmp(FCond::Le, FWidth::F32);
        case BinaryOpType::EqualDouble: return fcmp(FCond::Eq, FWidth::F64);
        case BinaryOpType::LessDouble: return fcmp(FCond::Lt, FWidth::F64);
        case BinaryOpType::LessEqDouble: return fcmp(FCond::Le, FWidth::F64);
        default: break;
    }

    // Handled before the inputs are resolved, since they aren't read and resolving them could emit
    // code or fail.
    if (type == BinaryOpType::False) return e_.mov(Move::M64, output_operand(op.output, c), NOp::imm(0));
    // 32-bit arithmetic reads only the low words of its operands and leaves
    // a cached result unextended until something reads all of it.
    const bool word_op = type == BinaryOpType::Add32 || type == BinaryOpType::Sub32 || type == BinaryOpType::Sll32 ||
                         type == BinaryOpType::Srl32;
    const NOp a = word_op ? low_word_operand(k0, c) : int_operand(k0, c);
    NOp b = word_op ? low_word_operand(k1, c) : int_operand(k1, c);
    if (relocated) {
        // The immediate becomes the low half of the relocated address.
        load_relocated_address(Reg::T0, c);
        e_.mov(Move::S16, Reg::T0, Reg::T0);
        b = Reg::T0;
    }
    if (is_load(type)) {
        // The unaligned forms keep part of the old register, so the destination is fetched with
        // int_operand(), which pays an owed extension. output_operand() would hand over a stale
        // upper half to be merged.
        if (type == BinaryOpType::LDL || type == BinaryOpType::LDR || type == BinaryOpType::LWL ||
            type == BinaryOpType::LWR) {
            e_.op2(Op2::Add, Width::W64, Reg::R0, a, b);
            return unaligned_load(type, int_operand(op.output, c));
        }
        return aligned_load(type, op.output, c, a, b);
    }

    const NOp out = output_operand(op.output, c);
    const bool is_signed = conv0 == UnaryOpType::ToS64;
    // (Two constants fold to the extended value at once.)
    if (word_op && out.kind() == NOp::Kind::Register && cache_ &&
        !(a.kind() == NOp::Kind::Immediate && b.kind() == NOp::Kind::Immediate)) {
        const Op2 o = type == BinaryOpType::Add32   ? Op2::Add
                      : type == BinaryOpType::Sub32 ? Op2::Sub
                      : type == BinaryOpType::Sll32 ? Op2::Shl
                                                    : Op2::LShr;
        e_.op2(o, Width::W32, out, a, b);
        // A logical right shift by at least 1 clears bit 31: zero- and
        // sign-extension are then the same.
        const bool whole = type == BinaryOpType::Srl32 && b.kind() == NOp::Kind::Immediate && (b.value() & 31) != 0;
        const uint64_t bit = uint64_t(1) << (gpr_number(op.output, c) & 31);
        // Clearing the bit also cancels an extension owed for an earlier result, which this write
        // has replaced.
        whole ? cache_->pending &= ~bit : cache_->pending |= bit;
        return;
    }
    switch (type) {
        case BinaryOpType::Add32: return e_.op2(Op2::Add, Width::S32, out, a, b);
        case BinaryOpType::Sub32: return e_.op2(Op2::Sub, Width::S32, out, a, b);
        case BinaryOpType::Add64: return e_.op2(Op2::Add, Width::W64, out, a, b);
        case BinaryOpType::Sub64: return e_.op2(Op2::Sub, Width::W64, out, a, b);
        case BinaryOpType::And: return e_.op2(Op2::And, Width::W64, out, a, b);
        case BinaryOpType::Or: return e_.op2(Op2::Or, Width::W64, out, a, b);
        case BinaryOpType::Xor: return e_.op2(Op2::Xor, Width::W64, out, a, b);
        case BinaryOpType::Nor:
            // The intermediate value stays in T0, so out is written once, at the end, and may be
            // the same register as a or b.
            e_.op2(Op2::Or, Width::W64, Reg::T0, a, b);
            return e_.op2(Op2::Xor, Width::W64, out, Reg::T0, NOp::imm(-1));
        case BinaryOpType::Sll32: return e_.op2(Op2::Shl, Width::S32, out, a, b);
        case BinaryOpType::Srl32: return e_.op2(Op2::LShr, Width::S32, out, a, b);
        case BinaryOpType::Sra32:
            // All 64 bits shift, so bits of the upper word can enter the result.
            if (b.kind() == NOp::Kind::Immediate) {
                // With 1 in the upper word and 0 in the lower, a shift by 4 gives 0x10000000 in
                // the low word. For a properly sign-extended input the result is the usual 32-bit
                // arithmetic shift.
                e_.op2(Op2::AShr, Width::W64, Reg::T0, a, NOp::imm(b.value() & 31));
            } else {
                // The shift is 64 bits wide, so counts of 32 to 63 would be carried out in full if
                // the count weren't cut to 5 bits here.
                e_.op2(Op2::And, Width::W64, Reg::T0, b, NOp::imm(31));
                e_.op2(Op2::AShr, Width::W64, Reg::T0, a, Reg::T0);
            }
            return e_.mov(Move::S32, out, Reg::T0);
        case BinaryOpType::Sll64: return e_.op2(Op2::Shl, Width::W64, out, a, b);
        case BinaryOpType::Srl64: return e_.op2(Op2::LShr, Width::W64, out, a, b);
        case BinaryOpType::Sra64: return e_.op2(Op2::AShr, Width::W64, out, a, b);
        case BinaryOpType::Equal: return e_.cmp_set(Cond::Eq, Width::W64, out, a, b);
        case BinaryOpType::NotEqual: return e_.cmp_set(Cond::Ne, Width::W64, out, a, b);
        case BinaryOpType::Less: return e_.cmp_set(is_signed ? Cond::LtS : Cond::LtU, Width::W64, out, a, b);
        case BinaryOpType::LessEq: return e_.cmp_set(is_signed ? Cond::LeS : Cond::LeU, Width::W64, out, a, b);
        case BinaryOpType::Greater: return e_.cmp_set(is_signed ? Cond::GtS : Cond::GtU, Width::W64, out, a, b);
        case BinaryOpType::GreaterEq: return e_.cmp_set(is_signed ? Cond::GeS : Cond::GeU, Width::W64, out, a, b);
        case BinaryOpType::False: return e_.mov(Move::M64, out, NOp::imm(0));
        default: return fail();
    }
}

// The guest memory operand at a + b; halfwords and bytes sit at the address
// XOR 2 or 3. A register base with a constant offset needs no arithmetic.
NOp LiveOperations::guest_address(const NOp& a, const NOp& b, int64_t flip) {
    // The whole base register enters the address, so callers pass one whose extension is already
    // paid. A flip rules out the short form, because the XOR has to act on the finished sum: base
    // 1 plus offset 1 is 2, and 2 XOR 3 is 1.
    if (flip == 0 && a.kind() == NOp::Kind::Register && b.kind() == NOp::Kind::Immediate) {
        return NOp::mem(Reg::S0, a.reg(), 0, static_cast<int32_t>(b.value()));
    }
    // From here on the returned operand depends on T0. It has to be used before anything else
    // writes that register.
    e_.op2(Op2::Add, Width::W64, Reg::T0, a, b);
    if (flip != 0) e_.op2(Op2::Xor, Width::W64, Reg::T0, Reg::T0, NOp::imm(flip));
    return NOp::mem(Reg::S0, Reg::T0);
}

// The address is formed first, then the destination decides the rest: a cached float register, a
// word in a float slot, or an integer place. T0 can be part of the address, so it may be
// overwritten only by or after the step that reads memory.
void LiveOperations::aligned_load(BinaryOpType type, Operand output, const InstructionContext& c, const NOp& a,
                                  const NOp& b) {
    // Memory is kept as host-order words, so on a little-endian host the guest's first byte of a
    // word sits at offset 3 and its first halfword at offset 2. Guest byte 0 gives 0 XOR 3 = 3,
    // and guest halfword 2 gives 2 XOR 2 = 0.
    const int64_t flip = (type == BinaryOpType::LH || type == BinaryOpType::LHU) ? 2
                         : (type == BinaryOpType::LB || type == BinaryOpType::LBU) ? 3
                                                                                   : 0;
    const NOp m = guest_address(a, b, flip);
    if (const int f = cached_fpr(output, c); f >= 0) {
        // A word loaded into a float register changes only its 32 bits.
        if (is_low_half(output) && type == BinaryOpType::LW) {
            return e_.fop1(native::FOp1::Mov, FWidth::F32, native::float_cache_reg(f), m);
        }
        // The halves have to be exchanged as for an integer LD, which is done in T0 before the
        // value moves to the float register. Loading T0 from an address based on T0 is fine, as
        // the address isn't needed again.
        if (is_u64(output) && type == BinaryOpType::LD) {
            e_.mov(Move::M64, Reg::T0, m);
            e_.op2(Op2::Rotl, Width::W64, Reg::T0, Reg::T0, NOp::imm(32));
            return e_.fmov_from_int(FWidth::F64, native::float_cache_reg(f), Reg::T0);
        }
        return fail();
    }
    if (is_low_half(output)) {
        if (type != BinaryOpType::LW) return fail();
        const int n = fpr_number(output, c) & 31;
        // Four bytes are written, so the upper half of the slot, which can belong to the odd
        // register above, keeps its value.
        if (!(n & 1)) return e_.store(Bytes::B4, fpr_home(n), m);
        // A word loaded into a float register changes only that register's
        // 32 bits. The address may use T0, which finding the odd register
        // takes next: the word waits in FR1.
        e_.fop1(FOp1::Mov, FWidth::F32, native::FReg::FR1, m);
        return odd_word(
            n, true,
            [&](const OddWord& w) {
                w.in_register ? e_.fword_high_from_float(w.reg, native::FReg::FR1)
                              : e_.fop1(FOp1::Mov, FWidth::F32, w.memory, native::FReg::FR1);
            },
            [](native::Emitter& e, const NOp& word) { e.fop1(FOp1::Mov, FWidth::F32, word, native::FReg::FR1); });
    }
    const NOp out = output_operand(output, c);
    switch (type) {
        case BinaryOpType::LD:
            // Guest memory holds host-order words: the word at the address is the upper half.
            e_.mov(Move::M64, out, m);
            // The doubleword 0x0011223344556677 is read as 0x4455667700112233; rotating by 32 puts
            // the halves in order.
            return e_.op2(Op2::Rotl, Width::W64, out, out, NOp::imm(32));
        case BinaryOpType::LW: return e_.mov(Move::S32, out, m);
        case BinaryOpType::LWU: return e_.mov(Move::U32, out, m);
        case BinaryOpType::LH: return e_.mov(Move::S16, out, m);
        case BinaryOpType::LHU: return e_.mov(Move::U16, out, m);
        case BinaryOpType::LB: return e_.mov(Move::S8, out, m);
        case BinaryOpType::LBU: return e_.mov(Move::U8, out, m);
        default: return fail();
    }
}

// R0 holds the address. Merges the loaded part of the aligned unit into the
// output register and keeps the rest of the register.
void LiveOperations::unaligned_load(BinaryOpType type, const NOp& out) {
    // Works for all four forms by shifting the loaded unit into position and merging it under a
    // mask. Take the word 0xAABBCCDD, the register 0x11223344 and an address whose low two bits
    // are 1. LWL shifts left by 8 under mask 0xFFFFFF00 and gives 0xBBCCDD44. LWR shifts right by
    // 16 under mask 0x0000FFFF and gives 0x1122AABB. R0 to R3 are overwritten, so out must be none
    // of them.
    const bool left = type == BinaryOpType::LWL || type == BinaryOpType::LDL;
    const bool wide = type == BinaryOpType::LDL || type == BinaryOpType::LDR;
    const int64_t m = wide ? 7 : 3;
    e_.op2(Op2::And, Width::W64, Reg::R2, Reg::R0, NOp::imm(m));
    e_.op2(Op2::And, Width::W64, Reg::R0, Reg::R0, NOp::imm(~m));
    if (wide) {
        e_.mov(Move::M64, Reg::R1, NOp::mem(Reg::S0, Reg::R0));
        e_.op2(Op2::Rotl, Width::W64, Reg::R1, Reg::R1, NOp::imm(32));
    } else {
        e_.mov(Move::S32, Reg::R1, NOp::mem(Reg::S0, Reg::R0));
    }
    // s = 8k (left) or 8(m - k) (right)
    if (!left) e_.op2(Op2::Sub, Width::W64, Reg::R2, NOp::imm(m), Reg::R2);
    // Turns the byte count into bits, giving 0 to 24 for words and 0 to 56 for doublewords, so a
    // shift never reaches the full width.
    e_.op2(Op2::Shl, Width::W64, Reg::R2, Reg::R2, NOp::imm(3));
    if (wide) {
        e_.op2(left ? Op2::Shl : Op2::LShr, Width::W64, Reg::R3, NOp::imm(-1), Reg::R2);
    } else {
        // The word mask is sign-extended. For LWL, bit 31 of the mask is set, so the upper 32 bits
        // of the result come from the loaded word. For LWR that holds just with a shift of 0; with
        // a larger shift the register keeps its upper half.
        e_.op2(left ? Op2::Shl : Op2::LShr, Width::S32, Reg::R3, NOp::imm(0xFFFFFFFF), Reg::R2);
    }
    e_.op2(left ? Op2::Shl : Op2::LShr, Width::W64, Reg::R1, Reg::R1, Reg::R2);
    // The 64-bit left shift pushed bits of the word above bit 31. They are replaced by copies of
    // the new bit 31 before the merge.
    if (type == BinaryOpType::LWL) e_.mov(Move::S32, Reg::R1, Reg::R1);
    e_.op2(Op2::And, Width::W64, Reg::R1, Reg::R1, Reg::R3);
    // The inverted mask selects what stays of the old register. out is read here and written in
    // the next step but one, after all scratch values are ready.
    e_.op2(Op2::Xor, Width::W64, Reg::R3, Reg::R3, NOp::imm(-1));
    e_.op2(Op2::And, Width::W64, Reg::R3, Reg::R3, out);
    e_.op2(Op2::Or, Width::W64, out, Reg::R3, Reg::R1);
}

// ---- unary operations ----------------------------------------------------------------

void LiveOperations::unary(const UnaryOp& op, const InstructionContext& c) {
    // Special cases are tried before the general switch: relocated lui, words of odd float
    // registers, then cached float registers. The order matters, since the switch resolves integer
    // views with int_operand(), which fails for a float register held in the cache.
    const Operand in = op.input;
    if (writes_zero_register(op.output, c)) return;
    // Word moves from one float register straight to another are not handled by this path; mov.s
    // and mov.d use the single and double kinds instead.
    if (is_low_half(op.output) && is_low_half(in)) return fail();
    if (is_high_half(op.output) || is_high_half(in)) return fail();
    if (c.reloc_type != 0) {
        if (c.reloc_type != R_MIPS_HI16 || op.operation != UnaryOpType::Lui || in != Operand::ImmU16) return fail();
        // The upper part that the matching low half completes: A - sext(A & 0xFFFF),
        // which is A + 0x8000 with the low 16 bits cleared.
        load_relocated_address(Reg::T0, c);
        // For the address 0x80128F00, adding 0x8000 gives 0x80130F00, and clearing the low bits
        // gives 0x80130000. The low half 0x8F00 counts as -0x7100, and the two add up to
        // 0x80128F00 again.
        e_.op2(Op2::Add, Width::W64, Reg::T0, Reg::T0, NOp::imm(0x8000));
        return e_.op2(Op2::And, Width::W64, output_operand(op.output, c), Reg::T0, NOp::imm(~int64_t(0xFFFF)));
    }

    // Conversions that the host library performs: value in FR0, result in R0.
    const auto host_conversion = [&](const void* fn, FWidth from, bool word) {
        e_.fop1(FOp1::Mov, from, native::FReg::FR0, float_operand(in, c));
        e_.call_host(fn, native::Ret::Int);
        // The odd-register pointer is loaded after the call, which clobbers scratch registers.
        const NOp out = output_operand(op.output, c);
        // A word result is stored as 4 bytes so that the other half of the float slot survives.
        word ? e_.store(Bytes::B4, out, Reg::R0) : e_.mov(Move::M64, out, Reg::R0);
    };
    const auto fn = [](auto* f) { return reinterpret_cast<const void*>(f); };

    // Words of odd registers moved to and from GPRs.
    if (is_low_half(op.output) && (fpr_number(op.output, c) & 1) && op.operation == UnaryOpType::None &&
        is_gpr(in)) {
        // Resolved outside the lambdas so that both layouts use the same place. The slow lambda
        // copies it because it may be run after this method has returned.
        const NOp src = low_word_operand(in, c);
        return odd_word(
            fpr_number(op.output, c) & 31, true,
            [&](const OddWord& w) {
                w.in_register ? e_.fword_high_from_int(w.reg, src) : e_.store(Bytes::B4, w.memory, src);
            },
            [src](native::Emitter& e, const NOp& word) { e.store(Bytes::B4, word, src); });
    }
    if (is_low_half(in) && (fpr_number(in, c) & 1) && op.operation == UnaryOpType::ToInt32 && is_gpr(op.output)) {
        const NOp out = output_operand(op.output, c);
        return odd_word(
            fpr_number(in, c) & 31, false,
            [&](const OddWord& w) {
                w.in_register ? e_.fword_high_to_int(out, w.reg) : e_.mov(Move::S32, out, w.memory);
            },
            // (Both forms leave the value sign-extended.)
            [out](native::Emitter& e, const NOp& word) { e.mov(Move::S32, out, word); });
    }
    // Moves between a GPR and the word or doubleword view of a cached float register.
    // A word moved in reads only the GPR's low word; a word moved out into a
    // cache register is left unextended until something reads all of it.
    if (const int f = cached_fpr(op.output, c); f >= 0 && op.operation == UnaryOpType::None) {
        const bool wide = is_u64(op.output);
        return e_.fmov_from_int(wide ? FWidth::F64 : FWidth::F32, native::float_cache_reg(f),
                                wide ? int_operand(in, c) : low_word_operand(in, c));
    }
    if (const int f = cached_fpr(in, c); f >= 0 && (op.operation == UnaryOpType::None || op.operation == UnaryOpType::ToInt32)) {
        const Move kind = is_u64(in) ? Move::M64 : Move::S32;
        // A 64-bit view is moved whole or not at all; taking just its low word by this route isn't
        // supported.
        if (kind == Move::M64 && op.operation != UnaryOpType::None) return fail();
        const NOp out = output_operand(op.output, c);
        // The U32 move leaves the upper half without sign copies, so the register is marked as
        // owing an extension. An output in memory can't carry that mark and takes the
        // sign-extending move below.
        if (kind == Move::S32 && out.kind() == NOp::Kind::Register && is_gpr(op.output) && cache_) {
            e_.fmov_to_int(Move::U32, out, native::float_cache_reg(f));
            cache_->pending |= uint64_t(1) << (gpr_number(op.output, c) & 31);
            return;
        }
        return e_.fmov_to_int(kind, out, native::float_cache_reg(f));
    }
    switch (op.operation) {
        case UnaryOpType::None: {
            // mov.s and mov.d: a single changes only the low word of its slot.
            if (is_single_or_double_operand(op.output) && is_single_or_double_operand(in)) {
                return e_.fop1(FOp1::Mov, is_double_operand(op.output) ? FWidth::F64 : FWidth::F32,
                               float_operand(op.output, c), float_operand(in, c));
            }
            const NOp src = int_operand(in, c);
            const NOp out = output_operand(op.output, c);
            // An output word in a float slot is 4 bytes wide. A 64-bit move would overwrite the
            // upper half, which can be another register's value.
            return is_low_half(op.output) ? e_.store(Bytes::B4, out, src) : e_.mov(Move::M64, out, src);
        }
        case UnaryOpType::ToS32:
        case UnaryOpType::ToInt32: {
            const NOp src = int_operand(in, c);
            const NOp out = output_operand(op.output, c);
            return is_low_half(op.output) ? e_.store(Bytes::B4, out, src) : e_.mov(Move::S32, out, src);
        }
        case UnaryOpType::Lui:
            if (in != Operand::ImmU16 && in != Operand::ImmS16) return fail();
            // The shift is done unsigned and the result read as a signed word, so 0x8000 becomes
            // 0xFFFFFFFF80000000, sign-extended as a 32-bit result has to be.
            return e_.mov(Move::M64, output_operand(op.output, c),
                          NOp::imm(static_cast<int32_t>(static_cast<uint32_t>(c.imm16) << 16)));
        case UnaryOpType::NegateFloat:
            return e_.fop1(FOp1::Neg, FWidth::F32, float_operand(op.output, c), float_operand(in, c));
        case UnaryOpType::NegateDouble:
            return e_.fop1(FOp1::Neg, FWidth::F64, float_operand(op.output, c), float_operand(in, c));
        case UnaryOpType::AbsFloat:
            return e_.fop1(FOp1::Abs, FWidth::F32, float_operand(op.output, c), float_operand(in, c));
        case UnaryOpType::AbsDouble:
            return e_.fop1(FOp1::Abs, FWidth::F64, float_operand(op.output, c), float_operand(in, c));
        case UnaryOpType::SqrtFloat:
        case UnaryOpType::SqrtDouble: {
            const bool single = op.operation == UnaryOpType::SqrtFloat;
            const FWidth w = single ? FWidth::F32 : FWidth::F64;
            e_.fop1(FOp1::Mov, w, native::FReg::FR0, float_operand(in, c));
            // Typed pointers pick one function out of the possible overloads of the name, which
            // the generic fn() couldn't do by itself.
            float (*sqrt_s)(float) = ::sqrtf;
            double (*sqrt_d)(double) = ::sqrt;
            e_.call_host(single ? fn(sqrt_s) : fn(sqrt_d), native::Ret::Float);
            return e_.fop1(FOp1::Mov, w, float_operand(op.output, c), native::FReg::FR0);
        }
        case UnaryOpType::ConvertSFromW:
            return e_.conv_from_int(FWidth::F32, float_operand(op.output, c), false, int_operand(in, c));
        case UnaryOpType::ConvertDFromW:
            return e_.conv_from_int(FWidth::F64, float_operand(op.output, c), false, int_operand(in, c));
        case UnaryOpType::ConvertSFromL:
            return e_.conv_from_int(FWidth::F32, float_operand(op.output, c), true, int_operand(in, c));
        case UnaryOpType::ConvertDFromL:
            return e_.conv_from_int(FWidth::F64, float_operand(op.output, c), true, int_operand(in, c));
        case UnaryOpType::ConvertDFromS: return e_.fconv(FWidth::F64, float_operand(op.output, c), float_operand(in, c));
        case UnaryOpType::ConvertSFromD: return e_.fconv(FWidth::F32, float_operand(op.output, c), float_operand(in, c));
        case UnaryOpType::TruncateWFromS:
            return e_.trunc_to_int(false, output_operand(op.output, c), FWidth::F32, float_operand(in, c));
        case UnaryOpType::TruncateWFromD:
            return e_.trunc_to_int(false, output_operand(op.output, c), FWidth::F64, float_operand(in, c));
        case UnaryOpType::TruncateLFromS:
            return e_.trunc_to_int(true, output_operand(op.output, c), FWidth::F32, float_operand(in, c));
        case UnaryOpType::TruncateLFromD:
            return e_.trunc_to_int(true, output_operand(op.output, c), FWidth::F64, float_operand(in, c));
        // The cvt forms follow the rounding mode in force when the code runs, so they call a
        // helper that reads it, whereas the truncations above are emitted inline. The last
        // argument marks word results, which are stored as 4 bytes.
        case UnaryOpType::ConvertWFromS: return host_conversion(fn(&do_cvt_w_s), FWidth::F32, true);
        case UnaryOpType::ConvertWFromD: return host_conversion(fn(&do_cvt_w_d), FWidth::F64, true);
        case UnaryOpType::ConvertLFromS: return host_conversion(fn(&do_cvt_l_s), FWidth::F32, false);
        case UnaryOpType::ConvertLFromD: return host_conversion(fn(&do_cvt_l_d), FWidth::F64, false);
        case UnaryOpType::RoundWFromS: return host_conversion(fn(&do_round_w_s), FWidth::F32, true);
        case UnaryOpType::RoundWFromD: return host_conversion(fn(&do_round_w_d), FWidth::F64, true);
        case UnaryOpType::RoundLFromS: return host_conversion(fn(&do_round_l_s), FWidth::F32, false);
        case UnaryOpType::RoundLFromD: return host_conversion(fn(&do_round_l_d), FWidth::F64, false);
        case UnaryOpType::CeilWFromS: return host_conversion(fn(&do_ceil_w_s), FWidth::F32, true);
        case UnaryOpType::CeilWFromD: return host_conversion(fn(&do_ceil_w_d), FWidth::F64, true);
        case UnaryOpType::CeilLFromS: return host_conversion(fn(&do_ceil_l_s), FWidth::F32, false);
        case UnaryOpType::CeilLFromD: return host_conversion(fn(&do_ceil_l_d), FWidth::F64, false);
        case UnaryOpType::FloorWFromS: return host_conversion(fn(&do_floor_w_s), FWidth::F32, true);
        case UnaryOpType::FloorWFromD: return host_conversion(fn(&do_floor_w_d), FWidth::F64, true);
        case UnaryOpType::FloorLFromS: return host_conversion(fn(&do_floor_l_s), FWidth::F32, false);
        case UnaryOpType::FloorLFromD: return host_conversion(fn(&do_floor_l_d), FWidth::F64, false);
        default: return fail();  // ToU32, ToS64, ToU64, Mask5, Mask6 are operand conversions only
    }
}

// ---- stores --------------------------------------------------------------------------

void LiveOperations::store(const StoreOp& op, const InstructionContext& c) {
    // Emission follows the needs of T0: first the word of an odd float register, then the
    // relocated offset, then the address. By the time the address is formed, the value must be
    // somewhere that doesn't depend on T0.
    if (is_high_half(op.value_input)) return fail();
    if (c.reloc_type != 0 && c.reloc_type != R_MIPS_LO16) return fail();
    // The word of an odd float register goes to FR1 first: finding it and
    // the address both need T0.
    const bool odd = is_low_half(op.value_input) && (fpr_number(op.value_input, c) & 1);
    if (odd) {
        odd_word(
            fpr_number(op.value_input, c) & 31, false,
            [&](const OddWord& w) {
                w.in_register ? e_.fword_high_to_float(native::FReg::FR1, w.reg)
                              : e_.fop1(FOp1::Mov, FWidth::F32, native::FReg::FR1, w.memory);
            },
            [](native::Emitter& e, const NOp& word) { e.fop1(FOp1::Mov, FWidth::F32, native::FReg::FR1, word); });
    }
    NOp offset = NOp::imm(static_cast<int16_t>(c.imm16));
    // T0 receives the sign-extended low half of the address and stays occupied until
    // guest_address() or the unaligned path has added it to the base.
    if (c.reloc_type == R_MIPS_LO16) {
        load_relocated_address(Reg::T0, c);
        e_.mov(Move::S16, Reg::T0, Reg::T0);
        offset = Reg::T0;
    }
    // The full 64 bits of the base enter the address, so an owed extension is paid here. With
    // register 0 as base this is the constant zero.
    const NOp base = value(c.rs & 31);
    if (odd) {
        if (op.type != StoreOpType::SWC1 && op.type != StoreOpType::SW) return fail();
        return e_.store_float(Bytes::B4, guest_address(base, offset, 0), native::FReg::FR1);
    }
    if (const int f = cached_fpr(op.value_input, c); f >= 0) {
        const native::FReg source = native::float_cache_reg(f);
        if (op.type == StoreOpType::SWC1 || op.type == StoreOpType::SW) {
            return e_.store_float(Bytes::B4, guest_address(base, offset, 0), source);
        }
        if (op.type == StoreOpType::SDC1 || op.type == StoreOpType::SD) {
            // The 8-byte stores of this method pass true as their last argument. unaligned_store()
            // exchanges the halves itself and leaves the argument out.
            return e_.store_float(Bytes::B8, guest_address(base, offset, 0), source, true);
        }
        return fail();
    }
    // The address and the value are arguments of one call, and C++ doesn't fix which is worked out
    // first. That does no harm as long as resolving the value leaves T0 alone; the odd float
    // words, which would need T0, have been dealt with above.
    switch (op.type) {
        case StoreOpType::SD:
        case StoreOpType::SDC1:
            return e_.store(Bytes::B8, guest_address(base, offset, 0), int_operand(op.value_input, c), true);
        case StoreOpType::SW:
        case StoreOpType::SWC1:
            return e_.store(Bytes::B4, guest_address(base, offset, 0), low_word_operand(op.value_input, c));
        case StoreOpType::SH:
            return e_.store(Bytes::B2, guest_address(base, offset, 2), low_word_operand(op.value_input, c));
        case StoreOpType::SB:
            return e_.store(Bytes::B1, guest_address(base, offset, 3), low_word_operand(op.value_input, c));
        default: {
            // Whatever isn't listed above is taken as an unaligned form. R0 and R3 are where
            // unaligned_store() expects the address and the value. The value is resolved in full,
            // because the doubleword forms also store bytes of the upper half.
            e_.op2(Op2::Add, Width::W64, Reg::R0, base, offset);
            e_.mov(Move::M64, Reg::R3, int_operand(op.value_input, c));
            return unaligned_store(op.type, Reg::R3);
        }
    }
}

// R0 holds the address, `value` (R3) the register's value. Read-modify-write of
// the aligned unit.
void LiveOperations::unaligned_store(StoreOpType type, const NOp& value) {
    // Mirrors unaligned_load() with the shifts reversed. Take the memory word 0xAABBCCDD, the
    // register 0x11223344 and an address whose low two bits are 1. SWL shifts right by 8 under
    // mask 0x00FFFFFF and writes 0xAA112233. SWR shifts left by 16 under mask 0xFFFF0000 and
    // writes 0x3344CCDD.
    const bool left = type == StoreOpType::SWL || type == StoreOpType::SDL;
    const bool wide = type == StoreOpType::SDL || type == StoreOpType::SDR;
    const int64_t m = wide ? 7 : 3;
    e_.op2(Op2::And, Width::W64, Reg::R2, Reg::R0, NOp::imm(m));
    e_.op2(Op2::And, Width::W64, Reg::R0, Reg::R0, NOp::imm(~m));
    const NOp at = NOp::mem(Reg::S0, Reg::R0);
    if (wide) {
        e_.mov(Move::M64, Reg::R1, at);
        e_.op2(Op2::Rotl, Width::W64, Reg::R1, Reg::R1, NOp::imm(32));
    } else {
        e_.mov(Move::S32, Reg::R1, at);
    }
    if (!left) e_.op2(Op2::Sub, Width::W64, Reg::R2, NOp::imm(m), Reg::R2);
    e_.op2(Op2::Shl, Width::W64, Reg::R2, Reg::R2, NOp::imm(3));
    // part = value >> s (left) or << s (right); then the mask of the bytes it covers
    e_.op2(left ? Op2::LShr : Op2::Shl, Width::W64, Reg::R3, value, Reg::R2);
    if (wide) {
        e_.op2(left ? Op2::LShr : Op2::Shl, Width::W64, Reg::R2, NOp::imm(-1), Reg::R2);
    } else {
        // For SWL the 64-bit shift also brings bits of the upper word down below bit 32. The
        // 32-bit mask removes them, so they don't reach memory.
        e_.op2(left ? Op2::LShr : Op2::Shl, Width::W32, Reg::R2, NOp::imm(0xFFFFFFFF), Reg::R2);
    }
    e_.op2(Op2::And, Width::W64, Reg::R3, Reg::R3, Reg::R2);
    e_.op2(Op2::Xor, Width::W64, Reg::R2, Reg::R2, NOp::imm(-1));
    e_.op2(Op2::And, Width::W64, Reg::R1, Reg::R1, Reg::R2);
    e_.op2(Op2::Or, Width::W64, Reg::R1, Reg::R1, Reg::R3);
    if (wide) {
        // Puts the halves back in memory order, undoing the rotation after the load.
        e_.op2(Op2::Rotl, Width::W64, Reg::R1, Reg::R1, NOp::imm(32));
        e_.store(Bytes::B8, at, Reg::R1);
    } else {
        e_.store(Bytes::B4, at, Reg::R1);
    }
}

// ---- multiply and divide ---------------------------------------------------------------

void LiveOperations::muldiv(mips::InstrId id, int rs, int rt) {
    // The word forms read the low words alone.
    const bool words = id == mips::InstrId::mult || id == mips::InstrId::multu || id == mips::InstrId::div ||
                       id == mips::InstrId::divu;
    // Word forms can skip an owed extension, while the doubleword forms need valid upper halves
    // and pay it through value(). Register 0 arrives as a constant zero, also as a divisor; no
    // test for zero is emitted here, so that case is left to divmod().
    const NOp a = words ? low_word(rs & 31) : value(rs & 31);
    const NOp b = words ? low_word(rt & 31) : value(rt & 31);
    const NOp hi = value(RegisterCache::kHi);
    const NOp lo = value(RegisterCache::kLo);
    switch (id) {
        // The multiplications take hi before lo, the divisions below lo before hi: MIPS puts the
        // quotient in LO and the remainder in HI.
        case mips::InstrId::mult: return e_.mul32(true, hi, lo, a, b);
        case mips::InstrId::multu: return e_.mul32(false, hi, lo, a, b);
        case mips::InstrId::dmult: return e_.mul_wide(true, hi, lo, a, b);
        case mips::InstrId::dmultu: return e_.mul_wide(false, hi, lo, a, b);
        case mips::InstrId::div: return e_.divmod(Div::S32, lo, hi, a, b);
        case mips::InstrId::divu: return e_.divmod(Div::U32, lo, hi, a, b);
        case mips::InstrId::ddiv: return e_.divmod(Div::S64, lo, hi, a, b);
        case mips::InstrId::ddivu: return e_.divmod(Div::U64, lo, hi, a, b);
        default: return fail();
    }
}

// ---- run-time helpers ---------------------------------------------------------------------

int32_t get_cop1_cs() {
    // Maps the host's rounding mode to the MIPS two-bit code: 0 nearest, 1 toward zero, 2 up, 3
    // down. A mode that isn't recognised reads as nearest, and no other control bits are reported.
    switch (std::fegetround()) {
        case FE_TOWARDZERO: return 1;
        case FE_UPWARD: return 2;
        case FE_DOWNWARD: return 3;
        default: return 0;
    }
}

void set_cop1_cs(uint32_t value) {
    // The table is the inverse of the switch in get_cop1_cs(), and the two must stay in step. Bits
    // above the lowest two are ignored, so 6 selects the same mode as 2, upward. The mode applies
    // to the calling thread, including host arithmetic done there afterwards.
    static const int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    std::fesetround(modes[value & 3]);
}

namespace {
// The host's invalid-conversion answer for NaN and out-of-range values.
int64_t rint_to_i64(double v) {
    // Written as a negated range test so that NaN, which fails both comparisons, is caught as
    // well. The upper bound is exclusive because 2^63 is a valid double but one too large for
    // int64_t.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
    return std::llrint(v);
}
// Keeps the low 32 bits and sign-extends them, without clamping: 3000000000 becomes -1294967296.
int64_t word(int64_t v) { return static_cast<int32_t>(v); }
}  // namespace

// These four round by the current host mode: 2.5 gives 2 in the nearest mode and 3 in the upward
// mode. A float widens to double exactly, so the shared helper adds no second rounding. The
// results are 64-bit, as host_conversion() takes them from R0.
int64_t do_cvt_w_s(float v) { return word(rint_to_i64(v)); }
int64_t do_cvt_w_d(double v) { return word(rint_to_i64(v)); }
int64_t do_cvt_l_s(float v) { return rint_to_i64(v); }
int64_t do_cvt_l_d(double v) { return rint_to_i64(v); }
int64_t do_round_w_s(float v) { return word(std::lroundf(v)); }
int64_t do_round_w_d(double v) { return word(std::lround(v)); }
int64_t do_round_l_s(float v) { return std::llroundf(v); }
int64_t do_round_l_d(double v) { return std::llround(v); }
// std::ceil and std::floor already give a whole number, so the truncation just changes the type:
// -1.5 becomes -1 with ceil and -2 with floor, whatever the host rounding mode. NaN and
// out-of-range values are left to the zarnet_arith functions.
int64_t do_ceil_w_s(float v) { return zarnet_arith::trunc_w_s(std::ceil(v)); }
int64_t do_ceil_w_d(double v) { return zarnet_arith::trunc_w_d(std::ceil(v)); }
int64_t do_ceil_l_s(float v) { return zarnet_arith::trunc_l_s(std::ceil(v)); }
int64_t do_ceil_l_d(double v) { return zarnet_arith::trunc_l_d(std::ceil(v)); }
int64_t do_floor_w_s(float v) { return zarnet_arith::trunc_w_s(std::floor(v)); }
int64_t do_floor_w_d(double v) { return zarnet_arith::trunc_w_d(std::floor(v)); }
int64_t do_floor_l_s(float v) { return zarnet_arith::trunc_l_s(std::floor(v)); }
int64_t do_floor_l_d(double v) { return zarnet_arith::trunc_l_d(std::floor(v)); }

}  // namespace N64Zarnet

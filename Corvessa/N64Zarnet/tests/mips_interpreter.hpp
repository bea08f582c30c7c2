/*
 * Runs guest code by stepping through decoded words: the constructor copies the functions' words
 * into a map by address, and call() loops over fetch, decode and dispatch until `jr $ra`. Control
 * transfers are handled in call() itself, with condition() deciding branches and delay() running
 * the slot after them; the rest goes to execute(). Registers live in the caller's zarnet_context
 * and memory in the caller's rdram buffer, so both keep their state between calls. Unmodelled
 * instructions, addresses without code and runaway loops throw std::runtime_error.
 */
#pragma once
// Reference MIPS interpreter for the tests: executes a Context's functions on a
// zarnet_context and guest memory, one instruction at a time, with the
// architecture's delay slots. Calls follow the translated-code convention: a
// call runs the callee to its `jr $ra` and comes back; ra is not written.
// hi, lo and the FP condition flag are local to each call, as in translated
// functions. Only the instructions the execution tests use are implemented;
// every floating-point form of the operation tables is among them. ctc1 sets
// the host's rounding mode, which the float arithmetic then follows.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "N64Zarnet/context.hpp"
#include "N64Zarnet/mips_decoder.hpp"
#include "zarnet.h"

namespace n64zarnet_test {

// Code and data are separate here: instructions come from the map filled at construction, so a
// guest store into rdram never changes what is executed. The rdram buffer is borrowed and must
// outlive the object.
class Interpreter {
public:
    // Function words are stored in big-endian order, so each is byte-swapped once here and the
    // decoder gets host-order values. Word i of a function lands at vram + 4 * i; where two
    // functions cover the same address, the later one in the list wins.
    Interpreter(const N64Zarnet::Context& context, uint8_t* rdram) : rdram_(rdram) {
        for (const auto& f : context.functions)
            for (size_t i = 0; i < f.words.size(); ++i)
                code_[f.vram + uint32_t(4 * i)] = __builtin_bswap32(f.words[i]);
    }

    // Runs one guest function to its return. Guest calls recurse into this method, so each
    // activation has its own Frame, pc and step budget, while the register context is shared by
    // all of them.
    void call(uint32_t address, zarnet_context& c) {
        // Bounds guest recursion so that a runaway call chain throws before it exhausts the host's
        // stack. The matching decrement is at `jr $ra`.
        if (++depth_ > 64) throw std::runtime_error("call depth");
        Frame frame;
        uint32_t pc = address;
        // The budget counts loop passes of this activation alone. A delay slot runs within the
        // pass of its branch or jump, and a callee counts its own.
        for (int steps = 0; steps < 100000; ++steps) {
            const N64Zarnet::mips::Instruction in(fetch(pc), pc);
            using I = N64Zarnet::mips::InstrId;
            const I id = in.getUniqueId();
            // Computed for every instruction but used only by branches, j and jal.
            const uint32_t target = in.getBranchVramGeneric();
            if (in.isBranch()) {
                // The condition must be read before the delay slot runs, because the slot may
                // overwrite a compared register. With `bne $a0, $zero` followed by an addiu on
                // $a0, the branch has to see the old $a0.
                const bool taken = condition(in, c, frame);
                // Branch-likely forms cancel their delay slot when not taken, whereas ordinary
                // branches run it either way. A new likely form must be added to this list or its
                // slot would run on the fall-through path too.
                const bool likely = id == I::beql || id == I::bnel || id == I::blezl || id == I::bgtzl ||
                                    id == I::bltzl || id == I::bgezl || id == I::bltzall || id == I::bgezall ||
                                    id == I::bc1fl || id == I::bc1tl;
                // The and-link branches act as calls when taken: the target runs to its own
                // return, then execution resumes after the delay slot at pc + 8.
                const bool link = id == I::bltzal || id == I::bgezal || id == I::bltzall || id == I::bgezall;
                if (taken || !likely) delay(pc, c, frame);
                if (taken && link) {
                    call(target, c);
                    pc += 8;
                } else {
                    pc = taken ? target : pc + 8;
                }
                continue;
            }
            switch (id) {
                case I::j: delay(pc, c, frame); pc = target; continue;
                // The slot runs before the callee because it often sets up an argument. Execution
                // resumes at pc + 8, since pc + 4 was that slot.
                case I::jal: delay(pc, c, frame); call(target, c); pc += 8; continue;
                case I::jr: {
                    // The register is read before the delay slot, which may change it; the jump
                    // must go to the old value.
                    const uint32_t dest = uint32_t(reg(c, in.GetO32_rs()));
                    delay(pc, c, frame);
                    // A return is recognised by the register number, not by its value, because ra
                    // is never written by calls. jr through another register is a jump within the
                    // same Frame, as a jump table needs.
                    if (in.GetO32_rs() == 31) {
                        --depth_;
                        return;
                    }
                    pc = dest;
                    continue;
                }
                case I::jalr: {
                    // As with jr, the destination is taken before the slot can alter the register.
                    const uint32_t dest = uint32_t(reg(c, in.GetO32_rs()));
                    delay(pc, c, frame);
                    call(dest, c);
                    pc += 8;
                    continue;
                }
                default: execute(in, c, frame); pc += 4; continue;
            }
        }
        // Reached only when the step budget runs out, since the regular way out is the return at
        // `jr $ra`.
        throw std::runtime_error("step limit");
    }

private:
    // State that does not survive a call. A callee starts with zeros and a clear flag, and the
    // caller finds its own values unchanged afterwards.
    struct Frame {
        uint64_t hi = 0, lo = 0;
        bool c1cs = false;
    };

    // Throws instead of returning a default, so running off the end of a function or jumping to an
    // unknown address stops the test at once.
    uint32_t fetch(uint32_t pc) const {
        auto it = code_.find(pc);
        if (it == code_.end()) throw std::runtime_error("no code at " + std::to_string(pc));
        return it->second;
    }
    // Register 0 reads as zero whatever its slot holds. The const_cast is there because the slot
    // accessor takes a non-const pointer; the slot is only read.
    static uint64_t reg(const zarnet_context& c, int r) { return r == 0 ? 0 : zarnet_gpr_slots(const_cast<zarnet_context*>(&c))[r]; }
    // Writes to register 0 are dropped here, so execute() needs no special case for it.
    static void set(zarnet_context& c, int r, uint64_t v) {
        if (r != 0) zarnet_gpr_slots(&c)[r] = v;
    }
    // Word results are kept sign-extended in 64-bit registers: 0x80000000 becomes
    // 0xFFFFFFFF80000000. Branches and slt compare all 64 bits, so a zero-extended word would
    // compare wrongly.
    static uint64_t sext32(uint32_t v) { return uint64_t(int64_t(int32_t(v))); }
    static fpr& f(zarnet_context& c, int r) { return zarnet_fpr_slots(&c)[r]; }

    // The word view of FPR n: an odd register lives where the FR-mode pointer says.
    static uint32_t& word(zarnet_context& c, int n) { return n & 1 ? c.f_odd[(n - 1) * 2] : f(c, n).u32l; }

    // The control register's rounding-mode field is the host's rounding mode.
    static int rounding_mode() {
        // The inverse of the table in set_rounding_mode(); the two must stay in step, or cfc1
        // would not read back what ctc1 wrote.
        switch (std::fegetround()) {
            case FE_TOWARDZERO: return 1;
            case FE_UPWARD: return 2;
            case FE_DOWNWARD: return 3;
            default: return 0;
        }
    }
    // Only the low two bits are used and the rest of the control word is ignored. The mode belongs
    // to the host thread, not the context, so it stays set after call() returns.
    static void set_rounding_mode(uint32_t field) {
        static const int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
        std::fesetround(modes[field & 3]);
    }
    // cvt.w and cvt.l: the current rounding mode into 64 bits; NaN and values
    // outside the 64-bit range give its most negative value (so a word of 0).
    static int64_t in_mode(double v) {
        // The negated test also catches NaN, for which both comparisons are false. It has to come
        // before the cast, because converting an out-of-range double to an integer is undefined in
        // C++.
        if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return INT64_MIN;
        // nearbyint follows the host's rounding mode: 2.5 gives 2 under to-nearest and 3 under
        // upward.
        return int64_t(std::nearbyint(v));
    }
    // Toward zero into a word; NaN and out of range give 0x80000000.
    static uint32_t truncated(double v) {
        // The upper bound is exclusive, so 2147483647.9 still passes and truncates to 2147483647.
        // NaN fails both comparisons and takes the early return.
        if (!(v >= -2147483648.0 && v < 2147483648.0)) return 0x80000000u;
        return uint32_t(int32_t(v));
    }

    // c.cond.fmt as the operation tables define each condition: no condition
    // holds on an unordered pair, and f, un, sf and ngle never hold.
    bool compare(const N64Zarnet::mips::Instruction& in, zarnet_context& c, Frame& frame) {
        const uint32_t w = in.getRaw();
        const uint32_t format = (w >> 21) & 31, funct = w & 63;
        if ((w >> 26) != 17 || (format != 16 && format != 17) || funct < 48) return false;
        const int fs = in.GetO32_fs(), ft = in.GetO32_ft();
        // Singles are widened to double, which is exact, so one set of comparisons serves both
        // formats.
        const double a = format == 16 ? double(f(c, fs).fl) : f(c, fs).d;
        const double b = format == 16 ? double(f(c, ft).fl) : f(c, ft).d;
        // The low three bits of the condition: f/un, eq/ueq, olt/ult, ole/ule (and their signalling twins).
        switch ((funct - 48) & 7) {
            case 2: case 3: frame.c1cs = a == b; break;
            case 4: case 5: frame.c1cs = a < b; break;
            case 6: case 7: frame.c1cs = a <= b; break;
            default: frame.c1cs = false; break;
        }
        return true;
    }

    // Runs the instruction after pc in the same Frame. A branch or jump there is refused, because
    // execute() has no means of changing the pc.
    void delay(uint32_t pc, zarnet_context& c, Frame& frame) {
        const N64Zarnet::mips::Instruction in(fetch(pc + 4), pc + 4);
        if (in.isBranch() || in.isJump()) throw std::runtime_error("control transfer in a delay slot");
        execute(in, c, frame);
    }

    // Only reads state, so it can run before the delay slot. The sign tests use rs as a signed
    // 64-bit value, and beq and bne compare all 64 bits.
    bool condition(const N64Zarnet::mips::Instruction& in, zarnet_context& c, const Frame& frame) {
        using I = N64Zarnet::mips::InstrId;
        const int64_t rs = int64_t(reg(c, in.GetO32_rs()));
        const uint64_t rt = reg(c, in.GetO32_rt());
        switch (in.getUniqueId()) {
            case I::b: return true;
            case I::beq: case I::beql: return uint64_t(rs) == rt;
            case I::bne: case I::bnel: return uint64_t(rs) != rt;
            case I::blez: case I::blezl: return rs <= 0;
            case I::bgtz: case I::bgtzl: return rs > 0;
            case I::bltz: case I::bltzl: case I::bltzal: case I::bltzall: return rs < 0;
            case I::bgez: case I::bgezl: case I::bgezal: case I::bgezall: return rs >= 0;
            case I::bc1t: case I::bc1tl: return frame.c1cs;
            case I::bc1f: case I::bc1fl: return !frame.c1cs;
            default: throw std::runtime_error("branch not modelled");
        }
    }

    // Unaligned word access, byte by byte in big-endian order.
    uint64_t lwl(gpr addr, uint64_t old) {
        const uint32_t k = addr & 3;
        uint32_t v = uint32_t(old);
        for (uint32_t j = k; j < 4; ++j) {
            const uint32_t shift = 24 - 8 * (j - k);
            v = (v & ~(0xFFu << shift)) | uint32_t(zarnet_mem::read_u8(rdram_, (addr & ~gpr(3)) + j)) << shift;
        }
        return sext32(v);
    }
    // The counterpart of lwl: bytes from the start of the aligned word up to addr go to the low
    // end. With addr & 3 equal to 1, bytes 0 and 1 go to bits 15..0 and the upper half stays. An
    // lwl at A and an lwr at A + 3 load an unaligned word.
    uint64_t lwr(gpr addr, uint64_t old) {
        const uint32_t k = addr & 3;
        uint32_t v = uint32_t(old);
        for (uint32_t j = 0; j <= k; ++j) {
            const uint32_t shift = 8 * (k - j);
            v = (v & ~(0xFFu << shift)) | uint32_t(zarnet_mem::read_u8(rdram_, (addr & ~gpr(3)) + j)) << shift;
        }
        return sext32(v);
    }
    // Stores the top bytes of v from addr to the end of the aligned word, with the same byte
    // mapping as lwl. An aligned address writes all four bytes.
    void swl(gpr addr, uint32_t v) {
        const uint32_t k = addr & 3;
        for (uint32_t j = k; j < 4; ++j)
            zarnet_mem::write_u8(rdram_, (addr & ~gpr(3)) + j, uint8_t(v >> (24 - 8 * (j - k))));
    }
    // Stores the low bytes of v from the start of the aligned word up to addr. An aligned address
    // writes only the lowest byte, at that address.
    void swr(gpr addr, uint32_t v) {
        const uint32_t k = addr & 3;
        for (uint32_t j = 0; j <= k; ++j) zarnet_mem::write_u8(rdram_, (addr & ~gpr(3)) + j, uint8_t(v >> (8 * (k - j))));
    }

    // Handles what does not change the pc. A control transfer reaching it ends in the default case
    // and throws.
    void execute(const N64Zarnet::mips::Instruction& in, zarnet_context& c, Frame& frame) {
        using I = N64Zarnet::mips::InstrId;
        const int rd = in.GetO32_rd(), rs_n = in.GetO32_rs(), rt_n = in.GetO32_rt(), sa = in.Get_sa();
        // Both sources are copied before the switch, so an instruction whose destination is also a
        // source, such as addiu $sp, $sp, -24, uses the old value.
        const uint64_t rs = reg(c, rs_n), rt = reg(c, rt_n);
        // The sign-extended form serves arithmetic and addresses, the zero-extended one below
        // serves andi, ori, xori and lui. For 0xFFE8 they are -24 and 65512.
        const uint64_t simm = uint64_t(int64_t(int16_t(in.Get_immediate())));
        const uint64_t uimm = in.Get_immediate();
        const gpr addr = rs + simm;
        const int fd = in.GetO32_fd(), fs = in.GetO32_fs(), ft = in.GetO32_ft();
        switch (in.getUniqueId()) {
            case I::nop: break;
            // The sum is cut to 32 bits before sign extension, so 0x7FFFFFFF + 1 gives
            // 0xFFFFFFFF80000000. add shares the case and so does not trap on overflow.
            case I::addu: case I::add: set(c, rd, sext32(uint32_t(rs + rt))); break;
            case I::subu: case I::sub: case I::negu: set(c, rd, sext32(uint32_t(rs - rt))); break;
            case I::daddu: set(c, rd, rs + rt); break;
            case I::dsubu: set(c, rd, rs - rt); break;
            case I::and_: set(c, rd, rs & rt); break;
            case I::or_: set(c, rd, rs | rt); break;
            case I::xor_: set(c, rd, rs ^ rt); break;
            case I::nor: set(c, rd, ~(rs | rt)); break;
            case I::slt: set(c, rd, int64_t(rs) < int64_t(rt)); break;
            case I::sltu: set(c, rd, rs < rt); break;
            case I::sll: set(c, rd, sext32(uint32_t(rt) << sa)); break;
            case I::srl: set(c, rd, sext32(uint32_t(rt) >> sa)); break;
            // The shift works on the full 64-bit register before the result is cut to a word. For
            // a properly sign-extended input this equals a 32-bit arithmetic shift.
            case I::sra: set(c, rd, sext32(uint32_t(int64_t(rt) >> sa))); break;
            case I::sllv: set(c, rd, sext32(uint32_t(rt) << (rs & 31))); break;
            case I::srlv: set(c, rd, sext32(uint32_t(rt) >> (rs & 31))); break;
            case I::srav: set(c, rd, sext32(uint32_t(int64_t(rt) >> (rs & 31)))); break;
            // The 32 forms encode shifts of 32 to 63 in a five-bit field, so the count stays below
            // 64 and the C++ shift is defined.
            case I::dsll32: set(c, rd, rt << (sa + 32)); break;
            case I::dsra32: set(c, rd, uint64_t(int64_t(rt) >> (sa + 32))); break;
            case I::dsrl: set(c, rd, rt >> sa); break;
            case I::dsrl32: set(c, rd, rt >> (sa + 32)); break;
            case I::addiu: case I::addi: set(c, rt_n, sext32(uint32_t(rs + simm))); break;
            case I::daddiu: set(c, rt_n, rs + simm); break;
            case I::slti: set(c, rt_n, int64_t(rs) < int64_t(simm)); break;
            // The immediate is sign-extended and then compared as unsigned: 0xFFFF stands for 2^64
            // - 1, which is above every rs but that value itself.
            case I::sltiu: set(c, rt_n, rs < simm); break;
            case I::andi: set(c, rt_n, rs & uimm); break;
            case I::ori: set(c, rt_n, rs | uimm); break;
            case I::xori: set(c, rt_n, rs ^ uimm); break;
            case I::lui: set(c, rt_n, sext32(uint32_t(uimm << 16))); break;
            case I::mfhi: set(c, rd, frame.hi); break;
            case I::mflo: set(c, rd, frame.lo); break;
            case I::mult: {
                // Both operands are cut to signed words and widened first, so the product cannot
                // overflow. For -1 * 2 lo holds -2 and hi holds -1, the sign-extended upper half.
                const int64_t r = int64_t(int32_t(rs)) * int64_t(int32_t(rt));
                frame.lo = sext32(uint32_t(r));
                frame.hi = sext32(uint32_t(uint64_t(r) >> 32));
                break;
            }
            case I::multu: {
                const uint64_t r = uint64_t(uint32_t(rs)) * uint32_t(rt);
                frame.lo = sext32(uint32_t(r));
                frame.hi = sext32(uint32_t(r >> 32));
                break;
            }
            case I::div: {
                const int32_t a = int32_t(rs), b = int32_t(rt);
                // Division by zero must not reach the C++ operators, where it is undefined. lo
                // becomes -1 for a dividend of zero or more and 1 for a negative one, and hi keeps
                // the dividend.
                if (b == 0) {
                    frame.lo = a >= 0 ? ~0ull : 1;
                    frame.hi = sext32(uint32_t(a));
                } else if (a == INT32_MIN && b == -1) {
                    frame.lo = sext32(uint32_t(INT32_MIN));
                    frame.hi = 0;
                } else {
                    // C++ truncates toward zero and gives the remainder the dividend's sign: -7 /
                    // 2 leaves -3 in lo and -1 in hi.
                    frame.lo = sext32(uint32_t(a / b));
                    frame.hi = sext32(uint32_t(a % b));
                }
                break;
            }
            case I::divu: {
                const uint32_t a = uint32_t(rs), b = uint32_t(rt);
                // The results are unsigned words but are still stored sign-extended, so a quotient
                // of 0x80000000 has its upper half set.
                frame.lo = b == 0 ? ~0ull : sext32(a / b);
                frame.hi = sext32(b == 0 ? a : a % b);
                break;
            }
            case I::dmultu: {
                // Needs a 128-bit product because hi receives its upper 64 bits.
                const unsigned __int128 r = (unsigned __int128)rs * rt;
                frame.lo = uint64_t(r);
                frame.hi = uint64_t(r >> 64);
                break;
            }
            case I::ddiv: {
                const int64_t a = int64_t(rs), b = int64_t(rt);
                if (b == 0) {
                    frame.lo = a >= 0 ? ~0ull : 1;
                    frame.hi = uint64_t(a);
                } else if (a == INT64_MIN && b == -1) {
                    frame.lo = uint64_t(INT64_MIN);
                    frame.hi = 0;
                } else {
                    frame.lo = uint64_t(a / b);
                    frame.hi = uint64_t(a % b);
                }
                break;
            }
            case I::lw: set(c, rt_n, sext32(zarnet_mem::read_u32(rdram_, addr))); break;
            case I::lwu: set(c, rt_n, zarnet_mem::read_u32(rdram_, addr)); break;
            case I::lh: set(c, rt_n, uint64_t(int64_t(zarnet_mem::read_s16(rdram_, addr)))); break;
            case I::lhu: set(c, rt_n, zarnet_mem::read_u16(rdram_, addr)); break;
            case I::lb: set(c, rt_n, uint64_t(int64_t(zarnet_mem::read_s8(rdram_, addr)))); break;
            case I::lbu: set(c, rt_n, zarnet_mem::read_u8(rdram_, addr)); break;
            case I::ld: set(c, rt_n, zarnet_mem::read_u64(rdram_, addr)); break;
            // The old rt is passed in because part of it survives the load, which is what lets an
            // lwl/lwr pair build up one register.
            case I::lwl: set(c, rt_n, lwl(addr, rt)); break;
            case I::lwr: set(c, rt_n, lwr(addr, rt)); break;
            case I::sw: zarnet_mem::write_u32(rdram_, addr, uint32_t(rt)); break;
            case I::sh: zarnet_mem::write_u16(rdram_, addr, uint16_t(rt)); break;
            case I::sb: zarnet_mem::write_u8(rdram_, addr, uint8_t(rt)); break;
            case I::sd: zarnet_mem::write_u64(rdram_, addr, rt); break;
            case I::swl: swl(addr, uint32_t(rt)); break;
            case I::swr: swr(addr, uint32_t(rt)); break;
            // Floating point, as the operation tables describe each form: word
            // views of odd registers go through the FR-mode pointer, single and
            // double views use the register's own slot.
            case I::mtc1: word(c, fs) = uint32_t(rt); break;
            case I::mfc1: set(c, rt_n, sext32(word(c, fs))); break;
            case I::dmtc1: f(c, fs).u64 = rt; break;
            case I::dmfc1: set(c, rt_n, f(c, fs).u64); break;
            // Reports only the rounding mode, so the condition flag in the Frame is not visible
            // through this register.
            case I::cfc1: set(c, rt_n, uint64_t(rounding_mode())); break;
            case I::ctc1: set_rounding_mode(uint32_t(rt)); break;
            case I::lwc1: word(c, ft) = zarnet_mem::read_u32(rdram_, addr); break;
            case I::swc1: zarnet_mem::write_u32(rdram_, addr, word(c, ft)); break;
            case I::ldc1: f(c, ft).u64 = zarnet_mem::read_u64(rdram_, addr); break;
            case I::sdc1: zarnet_mem::write_u64(rdram_, addr, f(c, ft).u64); break;
            // A single result changes the slot's low word alone.
            case I::mov_s: f(c, fd).u32l = f(c, fs).u32l; break;
            case I::mov_d: f(c, fd).u64 = f(c, fs).u64; break;
            // Sign changes work on the bits instead of using float arithmetic, so NaN payloads and
            // zeros keep their remaining bits.
            case I::neg_s: f(c, fd).u32l = f(c, fs).u32l ^ 0x80000000u; break;
            case I::neg_d: f(c, fd).u64 = f(c, fs).u64 ^ 0x8000000000000000ull; break;
            case I::abs_s: f(c, fd).u32l = f(c, fs).u32l & 0x7FFFFFFFu; break;
            case I::abs_d: f(c, fd).u64 = f(c, fs).u64 & 0x7FFFFFFFFFFFFFFFull; break;
            case I::sqrt_s: f(c, fd).fl = std::sqrt(f(c, fs).fl); break;
            case I::sqrt_d: f(c, fd).d = std::sqrt(f(c, fs).d); break;
            case I::add_s: f(c, fd).fl = f(c, fs).fl + f(c, ft).fl; break;
            case I::sub_s: f(c, fd).fl = f(c, fs).fl - f(c, ft).fl; break;
            case I::mul_s: f(c, fd).fl = f(c, fs).fl * f(c, ft).fl; break;
            case I::div_s: f(c, fd).fl = f(c, fs).fl / f(c, ft).fl; break;
            case I::add_d: f(c, fd).d = f(c, fs).d + f(c, ft).d; break;
            case I::sub_d: f(c, fd).d = f(c, fs).d - f(c, ft).d; break;
            case I::mul_d: f(c, fd).d = f(c, fs).d * f(c, ft).d; break;
            case I::div_d: f(c, fd).d = f(c, fs).d / f(c, ft).d; break;
            // The integer source is a word view, so an odd fs goes through f_odd, whereas the
            // float result goes to the register's own slot.
            case I::cvt_s_w: f(c, fd).fl = float(int32_t(word(c, fs))); break;
            case I::cvt_d_w: f(c, fd).d = double(int32_t(word(c, fs))); break;
            case I::cvt_s_l: f(c, fd).fl = float(int64_t(f(c, fs).u64)); break;
            case I::cvt_d_l: f(c, fd).d = double(int64_t(f(c, fs).u64)); break;
            case I::cvt_d_s: f(c, fd).d = double(f(c, fs).fl); break;
            case I::cvt_s_d: f(c, fd).fl = float(f(c, fs).d); break;
            // The result is computed in 64 bits and only its low word is stored, so the range
            // limit is that of in_mode(), not of a 32-bit integer.
            case I::cvt_w_s: word(c, fd) = uint32_t(in_mode(f(c, fs).fl)); break;
            case I::cvt_w_d: word(c, fd) = uint32_t(in_mode(f(c, fs).d)); break;
            case I::cvt_l_s: f(c, fd).u64 = uint64_t(in_mode(f(c, fs).fl)); break;
            case I::cvt_l_d: f(c, fd).u64 = uint64_t(in_mode(f(c, fs).d)); break;
            case I::trunc_w_s: word(c, fd) = truncated(f(c, fs).fl); break;
            case I::trunc_w_d: word(c, fd) = truncated(f(c, fs).d); break;
            case I::round_w_s: word(c, fd) = uint32_t(std::lround(f(c, fs).fl)); break;
            case I::round_w_d: word(c, fd) = uint32_t(std::lround(f(c, fs).d)); break;
            // Rounding comes before the range check in truncated(), which then only converts a
            // whole number. For -1.5 ceil gives -1, stored as 0xFFFFFFFF, and floor below gives
            // -2, stored as 0xFFFFFFFE.
            case I::ceil_w_s: word(c, fd) = truncated(std::ceil(f(c, fs).fl)); break;
            case I::ceil_w_d: word(c, fd) = truncated(std::ceil(f(c, fs).d)); break;
            case I::floor_w_s: word(c, fd) = truncated(std::floor(f(c, fs).fl)); break;
            case I::floor_w_d: word(c, fd) = truncated(std::floor(f(c, fs).d)); break;
            default:
                // compare() both tests for a compare instruction and carries it out, so a true
                // result means the work is done.
                if (compare(in, c, frame)) break;
                throw std::runtime_error("instruction not modelled: " + std::string(in.getOpcodeName()));
        }
    }

    uint8_t* rdram_;
    // Instruction words in host order, keyed by guest address.
    std::map<uint32_t, uint32_t> code_;
    // Number of activations of call() in progress.
    int depth_ = 0;
};

}  // namespace n64zarnet_test

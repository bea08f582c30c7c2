#pragma once
// MIPS III decoder (the console CPU's instruction set, as the VR4300 runs it).
//
// One table row per instruction gives its identifier, mnemonic, encoding slot,
// operand layout and flags; the decoder indexes per-opcode-group arrays built
// from those rows at compile time. Words are host-order values of the
// big-endian instruction words. Register fields are returned raw for every
// instruction, whether or not the instruction uses them.
//
// Fields that MIPS III requires to be zero (shift amounts of three-register
// operations, unused registers of moves and of the HI/LO instructions, the low
// bits of coprocessor moves) must be zero, else the word is invalid.
//
// Pseudo forms: nop, b, negu, beqz, bnez, move, not and bal are reported as
// their own identifiers while enabled (all are enabled at start); the
// recompiler switches off beqz, bnez, move, not and bal once at start-up so
// that the operation tables see the base instructions.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace N64Zarnet::mips {

// Where an instruction lives in the encoding space.
enum class Slot : uint8_t {
    Primary,  // bits 31..26
    Special,  // primary 0, funct
    Regimm,   // primary 1, rt
    Cop0Rs,   // primary 16, rs
    Cop0Bc,   // primary 16, rs 8, rt
    Cop0Co,   // primary 16, rs 16..31, funct
    Cop1Rs,   // primary 17, rs
    Cop1Bc,   // primary 17, rs 8, rt
    Cop1S,    // primary 17, rs 16 (single), funct
    Cop1D,    // primary 17, rs 17 (double), funct
    Cop1W,    // primary 17, rs 20 (word), funct
    Cop1L,    // primary 17, rs 21 (long), funct
    Cop2Rs,   // primary 18, rs
    Cop2Bc,   // primary 18, rs 8, rt
    Pseudo,   // decoded from a base instruction while its pseudo form is enabled
};

// Operand layouts, in the order the disassembly shows them.
enum class Layout : uint8_t {
    None,       //
    RdRsRt,     // add rd, rs, rt
    RdRtRs,     // sllv rd, rt, rs
    RdRtSa,     // sll rd, rt, sa
    RsRt,       // mult rs, rt
    Trap,       // teq rs, rt (bits 15..6 are a code)
    Rs,         // jr rs / mthi rs
    Rd,         // mfhi rd
    RdRs,       // move rd, rs / not rd, rs
    RdRt,       // negu rd, rt
    Jalr,       // jalr rs (rd 31) or jalr rd, rs
    Code,       // syscall / break with a code field
    RtRsImm,    // addiu rt, rs, simm
    RtRsUimm,   // ori rt, rs, uimm
    RtUimm,     // lui rt, uimm
    RsImm,      // teqi rs, simm
    RtMem,      // lw rt, simm(rs)
    FtMem,      // lwc1 ft, simm(rs)
    CopRtMem,   // lwc2 cop-reg, simm(rs)
    OpMem,      // cache op, simm(rs)
    RsRtBranch, // beq rs, rt, target
    RsBranch,   // blez rs, target
    Branch,     // b target / bc1f target
    Jump,       // j target
    RtCop0,     // mfc0 rt, cop0-reg
    RtFs,       // mfc1 rt, fs
    RtCop1Cs,   // cfc1 rt, fp-control-reg
    RtCop2,     // mfc2 rt, cop2-reg
    FdFsFt,     // add.s fd, fs, ft
    FdFs,       // mov.s fd, fs
    FsFt,       // c.eq.s fs, ft
};

enum Flag : uint8_t {
    kBranch = 1 << 0,   // PC-relative branch (conditional or not, likely and linking forms)
    kJump = 1 << 1,     // j / jal region jump
    kModRd = 1 << 2,    // writes general register rd
    kModRt = 1 << 3,    // writes general register rt
};

// X(identifier, mnemonic, slot, index in slot, layout, flags)
#define N64ZARNET_MIPS_INSTRUCTIONS(X)                                               \
    X(invalid, "INVALID", Pseudo, 0, None, 0)                                      \
    /* primary */                                                                  \
    X(j, "j", Primary, 2, Jump, kJump)                                             \
    X(jal, "jal", Primary, 3, Jump, kJump)                                         \
    X(beq, "beq", Primary, 4, RsRtBranch, kBranch)                                 \
    X(bne, "bne", Primary, 5, RsRtBranch, kBranch)                                 \
    X(blez, "blez", Primary, 6, RsBranch, kBranch)                                 \
    X(bgtz, "bgtz", Primary, 7, RsBranch, kBranch)                                 \
    X(addi, "addi", Primary, 8, RtRsImm, kModRt)                                   \
    X(addiu, "addiu", Primary, 9, RtRsImm, kModRt)                                 \
    X(slti, "slti", Primary, 10, RtRsImm, kModRt)                                  \
    X(sltiu, "sltiu", Primary, 11, RtRsImm, kModRt)                                \
    X(andi, "andi", Primary, 12, RtRsUimm, kModRt)                                 \
    X(ori, "ori", Primary, 13, RtRsUimm, kModRt)                                   \
    X(xori, "xori", Primary, 14, RtRsUimm, kModRt)                                 \
    X(lui, "lui", Primary, 15, RtUimm, kModRt)                                     \
    X(beql, "beql", Primary, 20, RsRtBranch, kBranch)                              \
    X(bnel, "bnel", Primary, 21, RsRtBranch, kBranch)                              \
    X(blezl, "blezl", Primary, 22, RsBranch, kBranch)                              \
    X(bgtzl, "bgtzl", Primary, 23, RsBranch, kBranch)                              \
    X(daddi, "daddi", Primary, 24, RtRsImm, kModRt)                                \
    X(daddiu, "daddiu", Primary, 25, RtRsImm, kModRt)                              \
    X(ldl, "ldl", Primary, 26, RtMem, kModRt)                                      \
    X(ldr, "ldr", Primary, 27, RtMem, kModRt)                                      \
    X(lb, "lb", Primary, 32, RtMem, kModRt)                                        \
    X(lh, "lh", Primary, 33, RtMem, kModRt)                                        \
    X(lwl, "lwl", Primary, 34, RtMem, kModRt)                                      \
    X(lw, "lw", Primary, 35, RtMem, kModRt)                                        \
    X(lbu, "lbu", Primary, 36, RtMem, kModRt)                                      \
    X(lhu, "lhu", Primary, 37, RtMem, kModRt)                                      \
    X(lwr, "lwr", Primary, 38, RtMem, kModRt)                                      \
    X(lwu, "lwu", Primary, 39, RtMem, kModRt)                                      \
    X(sb, "sb", Primary, 40, RtMem, 0)                                             \
    X(sh, "sh", Primary, 41, RtMem, 0)                                             \
    X(swl, "swl", Primary, 42, RtMem, 0)                                           \
    X(sw, "sw", Primary, 43, RtMem, 0)                                             \
    X(sdl, "sdl", Primary, 44, RtMem, 0)                                           \
    X(sdr, "sdr", Primary, 45, RtMem, 0)                                           \
    X(swr, "swr", Primary, 46, RtMem, 0)                                           \
    X(cache, "cache", Primary, 47, OpMem, 0)                                       \
    X(ll, "ll", Primary, 48, RtMem, kModRt)                                        \
    X(lwc1, "lwc1", Primary, 49, FtMem, 0)                                         \
    X(lwc2, "lwc2", Primary, 50, CopRtMem, 0)                                      \
    X(pref, "pref", Primary, 51, OpMem, 0)                                         \
    X(lld, "lld", Primary, 52, RtMem, kModRt)                                      \
    X(ldc1, "ldc1", Primary, 53, FtMem, 0)                                         \
    X(ldc2, "ldc2", Primary, 54, CopRtMem, 0)                                      \
    X(ld, "ld", Primary, 55, RtMem, kModRt)                                        \
    X(sc, "sc", Primary, 56, RtMem, kModRt)                                        \
    X(swc1, "swc1", Primary, 57, FtMem, 0)                                         \
    X(swc2, "swc2", Primary, 58, CopRtMem, 0)                                      \
    X(scd, "scd", Primary, 60, RtMem, kModRt)                                      \
    X(sdc1, "sdc1", Primary, 61, FtMem, 0)                                         \
    X(sdc2, "sdc2", Primary, 62, CopRtMem, 0)                                      \
    X(sd, "sd", Primary, 63, RtMem, 0)                                             \
    /* SPECIAL */                                                                  \
    X(sll, "sll", Special, 0, RdRtSa, kModRd)                                      \
    X(srl, "srl", Special, 2, RdRtSa, kModRd)                                      \
    X(sra, "sra", Special, 3, RdRtSa, kModRd)                                      \
    X(sllv, "sllv", Special, 4, RdRtRs, kModRd)                                    \
    X(srlv, "srlv", Special, 6, RdRtRs, kModRd)                                    \
    X(srav, "srav", Special, 7, RdRtRs, kModRd)                                    \
    X(jr, "jr", Special, 8, Rs, 0)                                                 \
    X(jalr, "jalr", Special, 9, Jalr, kModRd)                                      \
    X(movz, "movz", Special, 10, RdRsRt, kModRd)                                   \
    X(movn, "movn", Special, 11, RdRsRt, kModRd)                                   \
    X(syscall, "syscall", Special, 12, Code, 0)                                    \
    X(break_, "break", Special, 13, Code, 0)                                       \
    X(sync, "sync", Special, 15, None, 0)                                          \
    X(mfhi, "mfhi", Special, 16, Rd, kModRd)                                       \
    X(mthi, "mthi", Special, 17, Rs, 0)                                            \
    X(mflo, "mflo", Special, 18, Rd, kModRd)                                       \
    X(mtlo, "mtlo", Special, 19, Rs, 0)                                            \
    X(dsllv, "dsllv", Special, 20, RdRtRs, kModRd)                                 \
    X(dsrlv, "dsrlv", Special, 22, RdRtRs, kModRd)                                 \
    X(dsrav, "dsrav", Special, 23, RdRtRs, kModRd)                                 \
    X(mult, "mult", Special, 24, RsRt, 0)                                          \
    X(multu, "multu", Special, 25, RsRt, 0)                                        \
    X(div, "div", Special, 26, RsRt, 0)                                            \
    X(divu, "divu", Special, 27, RsRt, 0)                                          \
    X(dmult, "dmult", Special, 28, RsRt, 0)                                        \
    X(dmultu, "dmultu", Special, 29, RsRt, 0)                                      \
    X(ddiv, "ddiv", Special, 30, RsRt, 0)                                          \
    X(ddivu, "ddivu", Special, 31, RsRt, 0)                                        \
    X(add, "add", Special, 32, RdRsRt, kModRd)                                     \
    X(addu, "addu", Special, 33, RdRsRt, kModRd)                                   \
    X(sub, "sub", Special, 34, RdRsRt, kModRd)                                     \
    X(subu, "subu", Special, 35, RdRsRt, kModRd)                                   \
    X(and_, "and", Special, 36, RdRsRt, kModRd)                                    \
    X(or_, "or", Special, 37, RdRsRt, kModRd)                                      \
    X(xor_, "xor", Special, 38, RdRsRt, kModRd)                                    \
    X(nor, "nor", Special, 39, RdRsRt, kModRd)                                     \
    X(slt, "slt", Special, 42, RdRsRt, kModRd)                                     \
    X(sltu, "sltu", Special, 43, RdRsRt, kModRd)                                   \
    X(dadd, "dadd", Special, 44, RdRsRt, kModRd)                                   \
    X(daddu, "daddu", Special, 45, RdRsRt, kModRd)                                 \
    X(dsub, "dsub", Special, 46, RdRsRt, kModRd)                                   \
    X(dsubu, "dsubu", Special, 47, RdRsRt, kModRd)                                 \
    X(tge, "tge", Special, 48, Trap, 0)                                            \
    X(tgeu, "tgeu", Special, 49, Trap, 0)                                          \
    X(tlt, "tlt", Special, 50, Trap, 0)                                            \
    X(tltu, "tltu", Special, 51, Trap, 0)                                          \
    X(teq, "teq", Special, 52, Trap, 0)                                            \
    X(tne, "tne", Special, 54, Trap, 0)                                            \
    X(dsll, "dsll", Special, 56, RdRtSa, kModRd)                                   \
    X(dsrl, "dsrl", Special, 58, RdRtSa, kModRd)                                   \
    X(dsra, "dsra", Special, 59, RdRtSa, kModRd)                                   \
    X(dsll32, "dsll32", Special, 60, RdRtSa, kModRd)                               \
    X(dsrl32, "dsrl32", Special, 62, RdRtSa, kModRd)                               \
    X(dsra32, "dsra32", Special, 63, RdRtSa, kModRd)                               \
    /* REGIMM */                                                                   \
    X(bltz, "bltz", Regimm, 0, RsBranch, kBranch)                                  \
    X(bgez, "bgez", Regimm, 1, RsBranch, kBranch)                                  \
    X(bltzl, "bltzl", Regimm, 2, RsBranch, kBranch)                                \
    X(bgezl, "bgezl", Regimm, 3, RsBranch, kBranch)                                \
    X(tgei, "tgei", Regimm, 8, RsImm, 0)                                           \
    X(tgeiu, "tgeiu", Regimm, 9, RsImm, 0)                                         \
    X(tlti, "tlti", Regimm, 10, RsImm, 0)                                          \
    X(tltiu, "tltiu", Regimm, 11, RsImm, 0)                                        \
    X(teqi, "teqi", Regimm, 12, RsImm, 0)                                          \
    X(tnei, "tnei", Regimm, 14, RsImm, 0)                                          \
    X(bltzal, "bltzal", Regimm, 16, RsBranch, kBranch)                             \
    X(bgezal, "bgezal", Regimm, 17, RsBranch, kBranch)                             \
    X(bltzall, "bltzall", Regimm, 18, RsBranch, kBranch)                           \
    X(bgezall, "bgezall", Regimm, 19, RsBranch, kBranch)                           \
    /* COP0 */                                                                     \
    X(mfc0, "mfc0", Cop0Rs, 0, RtCop0, kModRt)                                     \
    X(dmfc0, "dmfc0", Cop0Rs, 1, RtCop0, kModRt)                                   \
    X(cfc0, "cfc0", Cop0Rs, 2, RtCop0, kModRt)                                     \
    X(mtc0, "mtc0", Cop0Rs, 4, RtCop0, 0)                                          \
    X(dmtc0, "dmtc0", Cop0Rs, 5, RtCop0, 0)                                        \
    X(ctc0, "ctc0", Cop0Rs, 6, RtCop0, 0)                                          \
    X(bc0f, "bc0f", Cop0Bc, 0, Branch, kBranch)                                    \
    X(bc0t, "bc0t", Cop0Bc, 1, Branch, kBranch)                                    \
    X(bc0fl, "bc0fl", Cop0Bc, 2, Branch, kBranch)                                  \
    X(bc0tl, "bc0tl", Cop0Bc, 3, Branch, kBranch)                                  \
    X(tlbr, "tlbr", Cop0Co, 1, None, 0)                                            \
    X(tlbwi, "tlbwi", Cop0Co, 2, None, 0)                                          \
    X(tlbwr, "tlbwr", Cop0Co, 6, None, 0)                                          \
    X(tlbp, "tlbp", Cop0Co, 8, None, 0)                                            \
    X(eret, "eret", Cop0Co, 24, None, 0)                                           \
    /* COP1 moves and branches */                                                  \
    X(mfc1, "mfc1", Cop1Rs, 0, RtFs, kModRt)                                       \
    X(dmfc1, "dmfc1", Cop1Rs, 1, RtFs, kModRt)                                     \
    X(cfc1, "cfc1", Cop1Rs, 2, RtCop1Cs, kModRt)                                   \
    X(mtc1, "mtc1", Cop1Rs, 4, RtFs, 0)                                            \
    X(dmtc1, "dmtc1", Cop1Rs, 5, RtFs, 0)                                          \
    X(ctc1, "ctc1", Cop1Rs, 6, RtCop1Cs, 0)                                        \
    X(bc1f, "bc1f", Cop1Bc, 0, Branch, kBranch)                                    \
    X(bc1t, "bc1t", Cop1Bc, 1, Branch, kBranch)                                    \
    X(bc1fl, "bc1fl", Cop1Bc, 2, Branch, kBranch)                                  \
    X(bc1tl, "bc1tl", Cop1Bc, 3, Branch, kBranch)                                  \
    /* COP1 single */                                                              \
    X(add_s, "add.s", Cop1S, 0, FdFsFt, 0)                                         \
    X(sub_s, "sub.s", Cop1S, 1, FdFsFt, 0)                                         \
    X(mul_s, "mul.s", Cop1S, 2, FdFsFt, 0)                                         \
    X(div_s, "div.s", Cop1S, 3, FdFsFt, 0)                                         \
    X(sqrt_s, "sqrt.s", Cop1S, 4, FdFs, 0)                                         \
    X(abs_s, "abs.s", Cop1S, 5, FdFs, 0)                                           \
    X(mov_s, "mov.s", Cop1S, 6, FdFs, 0)                                           \
    X(neg_s, "neg.s", Cop1S, 7, FdFs, 0)                                           \
    X(round_l_s, "round.l.s", Cop1S, 8, FdFs, 0)                                   \
    X(trunc_l_s, "trunc.l.s", Cop1S, 9, FdFs, 0)                                   \
    X(ceil_l_s, "ceil.l.s", Cop1S, 10, FdFs, 0)                                    \
    X(floor_l_s, "floor.l.s", Cop1S, 11, FdFs, 0)                                  \
    X(round_w_s, "round.w.s", Cop1S, 12, FdFs, 0)                                  \
    X(trunc_w_s, "trunc.w.s", Cop1S, 13, FdFs, 0)                                  \
    X(ceil_w_s, "ceil.w.s", Cop1S, 14, FdFs, 0)                                    \
    X(floor_w_s, "floor.w.s", Cop1S, 15, FdFs, 0)                                  \
    X(cvt_d_s, "cvt.d.s", Cop1S, 33, FdFs, 0)                                      \
    X(cvt_w_s, "cvt.w.s", Cop1S, 36, FdFs, 0)                                      \
    X(cvt_l_s, "cvt.l.s", Cop1S, 37, FdFs, 0)                                      \
    X(c_f_s, "c.f.s", Cop1S, 48, FsFt, 0)                                          \
    X(c_un_s, "c.un.s", Cop1S, 49, FsFt, 0)                                        \
    X(c_eq_s, "c.eq.s", Cop1S, 50, FsFt, 0)                                        \
    X(c_ueq_s, "c.ueq.s", Cop1S, 51, FsFt, 0)                                      \
    X(c_olt_s, "c.olt.s", Cop1S, 52, FsFt, 0)                                      \
    X(c_ult_s, "c.ult.s", Cop1S, 53, FsFt, 0)                                      \
    X(c_ole_s, "c.ole.s", Cop1S, 54, FsFt, 0)                                      \
    X(c_ule_s, "c.ule.s", Cop1S, 55, FsFt, 0)                                      \
    X(c_sf_s, "c.sf.s", Cop1S, 56, FsFt, 0)                                        \
    X(c_ngle_s, "c.ngle.s", Cop1S, 57, FsFt, 0)                                    \
    X(c_seq_s, "c.seq.s", Cop1S, 58, FsFt, 0)                                      \
    X(c_ngl_s, "c.ngl.s", Cop1S, 59, FsFt, 0)                                      \
    X(c_lt_s, "c.lt.s", Cop1S, 60, FsFt, 0)                                        \
    X(c_nge_s, "c.nge.s", Cop1S, 61, FsFt, 0)                                      \
    X(c_le_s, "c.le.s", Cop1S, 62, FsFt, 0)                                        \
    X(c_ngt_s, "c.ngt.s", Cop1S, 63, FsFt, 0)                                      \
    /* COP1 double */                                                              \
    X(add_d, "add.d", Cop1D, 0, FdFsFt, 0)                                         \
    X(sub_d, "sub.d", Cop1D, 1, FdFsFt, 0)                                         \
    X(mul_d, "mul.d", Cop1D, 2, FdFsFt, 0)                                         \
    X(div_d, "div.d", Cop1D, 3, FdFsFt, 0)                                         \
    X(sqrt_d, "sqrt.d", Cop1D, 4, FdFs, 0)                                         \
    X(abs_d, "abs.d", Cop1D, 5, FdFs, 0)                                           \
    X(mov_d, "mov.d", Cop1D, 6, FdFs, 0)                                           \
    X(neg_d, "neg.d", Cop1D, 7, FdFs, 0)                                           \
    X(round_l_d, "round.l.d", Cop1D, 8, FdFs, 0)                                   \
    X(trunc_l_d, "trunc.l.d", Cop1D, 9, FdFs, 0)                                   \
    X(ceil_l_d, "ceil.l.d", Cop1D, 10, FdFs, 0)                                    \
    X(floor_l_d, "floor.l.d", Cop1D, 11, FdFs, 0)                                  \
    X(round_w_d, "round.w.d", Cop1D, 12, FdFs, 0)                                  \
    X(trunc_w_d, "trunc.w.d", Cop1D, 13, FdFs, 0)                                  \
    X(ceil_w_d, "ceil.w.d", Cop1D, 14, FdFs, 0)                                    \
    X(floor_w_d, "floor.w.d", Cop1D, 15, FdFs, 0)                                  \
    X(cvt_s_d, "cvt.s.d", Cop1D, 32, FdFs, 0)                                      \
    X(cvt_w_d, "cvt.w.d", Cop1D, 36, FdFs, 0)                                      \
    X(cvt_l_d, "cvt.l.d", Cop1D, 37, FdFs, 0)                                      \
    X(c_f_d, "c.f.d", Cop1D, 48, FsFt, 0)                                          \
    X(c_un_d, "c.un.d", Cop1D, 49, FsFt, 0)                                        \
    X(c_eq_d, "c.eq.d", Cop1D, 50, FsFt, 0)                                        \
    X(c_ueq_d, "c.ueq.d", Cop1D, 51, FsFt, 0)                                      \
    X(c_olt_d, "c.olt.d", Cop1D, 52, FsFt, 0)                                      \
    X(c_ult_d, "c.ult.d", Cop1D, 53, FsFt, 0)                                      \
    X(c_ole_d, "c.ole.d", Cop1D, 54, FsFt, 0)                                      \
    X(c_ule_d, "c.ule.d", Cop1D, 55, FsFt, 0)                                      \
    X(c_df_d, "c.df.d", Cop1D, 56, FsFt, 0)                                        \
    X(c_ngle_d, "c.ngle.d", Cop1D, 57, FsFt, 0)                                    \
    X(c_deq_d, "c.deq.d", Cop1D, 58, FsFt, 0)                                      \
    X(c_ngl_d, "c.ngl.d", Cop1D, 59, FsFt, 0)                                      \
    X(c_lt_d, "c.lt.d", Cop1D, 60, FsFt, 0)                                        \
    X(c_nge_d, "c.nge.d", Cop1D, 61, FsFt, 0)                                      \
    X(c_le_d, "c.le.d", Cop1D, 62, FsFt, 0)                                        \
    X(c_ngt_d, "c.ngt.d", Cop1D, 63, FsFt, 0)                                      \
    /* COP1 word and long */                                                       \
    X(cvt_s_w, "cvt.s.w", Cop1W, 32, FdFs, 0)                                      \
    X(cvt_d_w, "cvt.d.w", Cop1W, 33, FdFs, 0)                                      \
    X(cvt_s_l, "cvt.s.l", Cop1L, 32, FdFs, 0)                                      \
    X(cvt_d_l, "cvt.d.l", Cop1L, 33, FdFs, 0)                                      \
    /* COP2 */                                                                     \
    X(mfc2, "mfc2", Cop2Rs, 0, RtCop2, kModRt)                                     \
    X(dmfc2, "dmfc2", Cop2Rs, 1, RtCop2, kModRt)                                   \
    X(cfc2, "cfc2", Cop2Rs, 2, RtCop2, kModRt)                                     \
    X(mtc2, "mtc2", Cop2Rs, 4, RtCop2, 0)                                          \
    X(dmtc2, "dmtc2", Cop2Rs, 5, RtCop2, 0)                                        \
    X(ctc2, "ctc2", Cop2Rs, 6, RtCop2, 0)                                          \
    X(bc2f, "bc2f", Cop2Bc, 0, Branch, kBranch)                                    \
    X(bc2t, "bc2t", Cop2Bc, 1, Branch, kBranch)                                    \
    X(bc2fl, "bc2fl", Cop2Bc, 2, Branch, kBranch)                                  \
    X(bc2tl, "bc2tl", Cop2Bc, 3, Branch, kBranch)                                  \
    /* pseudo forms */                                                             \
    X(nop, "nop", Pseudo, 0, None, 0)                                              \
    X(b, "b", Pseudo, 0, Branch, kBranch)                                          \
    X(negu, "negu", Pseudo, 0, RdRt, kModRd)                                       \
    X(beqz, "beqz", Pseudo, 0, RsBranch, kBranch)                                  \
    X(bnez, "bnez", Pseudo, 0, RsBranch, kBranch)                                  \
    X(move, "move", Pseudo, 0, RdRs, kModRd)                                       \
    X(not_, "not", Pseudo, 0, RdRs, kModRd)                                        \
    X(bal, "bal", Pseudo, 0, Branch, kBranch)

enum class InstrId : uint16_t {
#define N64ZARNET_MIPS_ENUM(id, name, slot, index, layout, flags) id,
    N64ZARNET_MIPS_INSTRUCTIONS(N64ZARNET_MIPS_ENUM)
#undef N64ZARNET_MIPS_ENUM
    count
};

inline constexpr size_t kInstrIdCount = static_cast<size_t>(InstrId::count);

// Mnemonic of an identifier ("INVALID" for InstrId::invalid).
std::string_view instr_name(InstrId id);

// Pseudo forms the decoder may report. Global; set before decoding starts
// (decoding reads it without synchronisation beyond relaxed atomics).
enum class Pseudo : uint8_t { nop, b, negu, beqz, bnez, move, not_, bal, count };
void set_pseudo_enabled(Pseudo form, bool enabled);
bool pseudo_enabled(Pseudo form);

// One operand of the disassembly, in display order.
enum class OperandKind : uint8_t {
    Gpr,        // general register (value: number)
    Fpr,        // floating-point register
    CopReg,     // coprocessor 0/2 register or FP control register (number)
    Imm,        // immediate (value: sign- or zero-extended as the layout shows it)
    MemBase,    // base register of a memory operand; the Imm before it is the offset
    Target,     // branch or jump target (value: console address)
};
struct Operand {
    OperandKind kind;
    int64_t value;
};

class Instruction {
public:
    Instruction(uint32_t word, uint32_t vram);

    uint32_t getRaw() const { return word_; }
    uint32_t getVram() const { return vram_; }
    InstrId getUniqueId() const { return id_; }
    bool isValid() const { return id_ != InstrId::invalid; }
    // PC-relative branches, likely and linking forms included (not j/jal/jr/jalr).
    bool isBranch() const;
    // j and jal.
    bool isJump() const;
    // Branch: vram + 4 + sign-extended offset × 4. j/jal: the 256 MiB region of
    // the delay slot (vram + 4) with the 26-bit index × 4. 0 for anything else.
    uint32_t getBranchVramGeneric() const;

    int GetO32_rs() const { return (word_ >> 21) & 31; }
    int GetO32_rt() const { return (word_ >> 16) & 31; }
    int GetO32_rd() const { return (word_ >> 11) & 31; }
    int Get_sa() const { return (word_ >> 6) & 31; }
    int GetO32_fs() const { return (word_ >> 11) & 31; }
    int GetO32_ft() const { return (word_ >> 16) & 31; }
    int GetO32_fd() const { return (word_ >> 6) & 31; }
    int Get_cop1cs() const { return (word_ >> 11) & 31; }
    int Get_cop0d() const { return (word_ >> 11) & 31; }
    uint16_t Get_immediate() const { return static_cast<uint16_t>(word_ & 0xFFFF); }
    uint32_t Get_instr_index() const { return word_ & 0x03FFFFFF; }

    // Whether the instruction writes the general register named by its rd / rt field.
    bool modifiesRd() const;
    bool modifiesRt() const;

    std::string_view getOpcodeName() const { return instr_name(id_); }
    Layout layout() const;

    // Operands in display order (at most 4).
    std::span<const Operand> operands() const { return {operands_, operand_count_}; }

    // Text form "mnemonic operands"; the mnemonic is padded to 11 + extra_ljust
    // columns. The override replaces the branch or jump target's text.
    std::string disassemble(int extra_ljust) const;
    std::string disassemble(int extra_ljust, std::string_view immediate_override) const;

private:
    uint32_t word_;
    uint32_t vram_;
    InstrId id_;
    uint8_t operand_count_ = 0;
    Operand operands_[4]{};
};

}  // namespace N64Zarnet::mips

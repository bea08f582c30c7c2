#pragma once
// Operation model: most MIPS instructions are described by a small record
// (operands, conversions, operation) that a generator turns into code. Four
// constant tables map a decoder identifier to such a record; they are built
// during static initialisation and only read afterwards (safe from any thread).

#include <cstdint>
#include <unordered_map>

#include "N64Zarnet/mips_decoder.hpp"

namespace N64Zarnet {

// Floating-point kinds are 3..17; for them value % 3 picks fd (0), fs (1) or ft (2).
enum class Operand {
    Rd, Rs, Rt,
    Fd, Fs, Ft,                    // single
    FdDouble, FsDouble, FtDouble,  // double
    FdU32L, FsU32L, FtU32L,        // 32-bit word (odd registers through the FR-mode pointer)
    FdU32H, FsU32H, FtU32H,        // high word; unused and unsupported by the generators
    FdU64, FsU64, FtU64,           // 64 bits as an integer
    ImmU16, ImmS16,                // immediate, zero- / sign-extended (or the relocated half)
    Sa, Sa32,                      // shift amount, shift amount + 32
    Cop1cs,                        // floating-point condition flag
    Hi, Lo,
    Zero,
};

inline constexpr bool is_float_operand(Operand op) {
    return op >= Operand::Fd && op <= Operand::FtU64;
}
inline constexpr bool is_single_or_double_operand(Operand op) {
    return op >= Operand::Fd && op <= Operand::FtDouble;
}
inline constexpr bool is_double_operand(Operand op) {
    return op >= Operand::FdDouble && op <= Operand::FtDouble;
}

enum class UnaryOpType {
    None,
    ToS32, ToU32, ToS64, ToU64,
    Lui,
    Mask5, Mask6,
    ToInt32,
    NegateFloat, NegateDouble,
    AbsFloat, AbsDouble,
    SqrtFloat, SqrtDouble,
    ConvertSFromW, ConvertWFromS, ConvertDFromW, ConvertWFromD, ConvertDFromS, ConvertSFromD,
    ConvertDFromL, ConvertLFromD, ConvertSFromL, ConvertLFromS,
    TruncateWFromS, TruncateWFromD, TruncateLFromS, TruncateLFromD,
    RoundWFromS, RoundWFromD, RoundLFromS, RoundLFromD,
    CeilWFromS, CeilWFromD, CeilLFromS, CeilLFromD,
    FloorWFromS, FloorWFromD, FloorLFromS, FloorLFromD,
};

enum class BinaryOpType {
    Add32, Sub32, Add64, Sub64,
    AddFloat, AddDouble, SubFloat, SubDouble, MulFloat, MulDouble, DivFloat, DivDouble,
    And, Or, Nor, Xor,
    Sll32, Sll64, Srl32, Srl64, Sra32, Sra64,
    Equal, NotEqual, Less, LessEq, Greater, GreaterEq,
    EqualFloat, LessFloat, LessEqFloat,
    EqualDouble, LessDouble, LessEqDouble,
    LD, LW, LWU, LH, LHU, LB, LBU, LDL, LDR, LWL, LWR,
    True, False,
};

enum class StoreOpType { SD, SDL, SDR, SW, SWL, SWR, SH, SB, SDC1, SWC1 };

struct BinaryOperands {
    UnaryOpType operand_operations[2];
    Operand operands[2];
};

struct BinaryOp {
    BinaryOpType type;
    Operand output;
    BinaryOperands operands;
    bool check_fr;
    bool check_nan;
};

struct UnaryOp {
    UnaryOpType operation;
    Operand output;
    Operand input;
    bool check_fr;
    bool check_nan;
};

struct ConditionalBranchOp {
    BinaryOpType comparison;
    BinaryOperands operands;
    bool link;    // the taken branch calls its target and returns after the delay slot
    bool likely;  // the delay slot runs only when the branch is taken
};

struct StoreOp {
    StoreOpType type;
    Operand value_input;
};

// The decoded fields of one instruction as a generator receives them.
struct InstructionContext {
    int rd = 0, rs = 0, rt = 0;
    int sa = 0;
    int fd = 0, fs = 0, ft = 0;
    int cop1_cs = 0;
    uint16_t imm16 = 0;  // exactly as encoded
    bool reloc_tag_as_reference = false;
    uint8_t reloc_type = 0;  // 0 none, 4 R_MIPS_26, 5 R_MIPS_HI16, 6 R_MIPS_LO16
    uint32_t reloc_section_index = 0;
    uint32_t reloc_target_section_offset = 0;
};

struct InstrIdHash {
    size_t operator()(mips::InstrId id) const noexcept { return static_cast<size_t>(id); }
};

extern const std::unordered_map<mips::InstrId, UnaryOp, InstrIdHash> unary_ops;
extern const std::unordered_map<mips::InstrId, BinaryOp, InstrIdHash> binary_ops;
extern const std::unordered_map<mips::InstrId, ConditionalBranchOp, InstrIdHash> conditional_branch_ops;
extern const std::unordered_map<mips::InstrId, StoreOp, InstrIdHash> store_ops;

}  // namespace N64Zarnet

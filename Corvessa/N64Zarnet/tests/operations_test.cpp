/*
 * Checks the instruction tables that drive translation: unary, binary, conditional-branch and
 * store operations, each looked up by decoded instruction id. The tests go from outside in: first
 * the table sizes, then ids that must miss in all four tables, then selected rows field by field.
 * The last test fixes the numeric layout of the float operand kinds, because other code does
 * arithmetic on those values. The tests only read the shared tables, so they can run in any order.
 */
#include "N64Zarnet/operations.hpp"

#include <gtest/gtest.h>

namespace {

using namespace N64Zarnet;
using I = mips::InstrId;
using O = Operand;
using U = UnaryOpType;
using B = BinaryOpType;

// Adding or removing a row changes a size, so the matching number here has to change with it.
TEST(OperationTables, HoldEveryRowOnce) {
    EXPECT_EQ(unary_ops.size(), 35u);
    EXPECT_EQ(binary_ops.size(), 92u);
    EXPECT_EQ(conditional_branch_ops.size(), 20u);
    EXPECT_EQ(store_ops.size(), 10u);
}

TEST(OperationTables, RefusedInstructionsHaveNoRow) {
    for (I id : {I::movz, I::movn, I::trunc_l_s, I::round_l_d, I::sync, I::ll, I::sc, I::cache, I::teq, I::beqz,
                 I::move, I::bal, I::j, I::jr}) {
        SCOPED_TRACE(mips::instr_name(id));
        EXPECT_FALSE(unary_ops.count(id));
        EXPECT_FALSE(binary_ops.count(id));
        EXPECT_FALSE(conditional_branch_ops.count(id));
        EXPECT_FALSE(store_ops.count(id));
    }
}

// Expected contents of one binary row. conv0 belongs to op0 and conv1 to op1, matching the shared
// index of operand_operations and operands.
struct BinaryRow {
    I id;
    B type;
    O output;
    U conv0, conv1;
    O op0, op1;
    bool check_fr, check_nan;
};

TEST(OperationTables, BinaryRowsThatCarrySemantics) {
    // The shift rows differ in where the amount comes from. srav masks rs to five bits, so 33
    // shifts by 1; dsll32 adds 32 to its field, so 4 shifts by 36.
    const BinaryRow rows[] = {
        // negu reads register 0 as rs
        {I::negu, B::Sub32, O::Rd, U::None, U::None, O::Rs, O::Rt, false, false},
        // sltiu: unsigned rs against the sign-extended immediate
        {I::sltiu, B::Less, O::Rt, U::ToU64, U::None, O::Rs, O::ImmS16, false, false},
        // srl shifts the zero-extended word, sra the signed 64-bit value
        {I::srl, B::Srl32, O::Rd, U::ToU32, U::None, O::Rt, O::Sa, false, false},
        {I::srav, B::Sra32, O::Rd, U::ToS64, U::Mask5, O::Rt, O::Rs, false, false},
        {I::dsll32, B::Sll64, O::Rd, U::None, U::None, O::Rt, O::Sa32, false, false},
        {I::ldc1, B::LD, O::FtU64, U::None, U::None, O::Rs, O::ImmS16, true, false},
        {I::lwc1, B::LW, O::FtU32L, U::None, U::None, O::Rs, O::ImmS16, false, false},
        // unordered compares are plain compares; c.un is always false
        {I::c_un_s, B::False, O::Cop1cs, U::None, U::None, O::Fs, O::Ft, true, false},
        {I::c_ueq_d, B::EqualDouble, O::Cop1cs, U::None, U::None, O::FsDouble, O::FtDouble, true, false},
        {I::c_deq_d, B::EqualDouble, O::Cop1cs, U::None, U::None, O::FsDouble, O::FtDouble, true, false},
        {I::c_nge_s, B::LessFloat, O::Cop1cs, U::None, U::None, O::Fs, O::Ft, true, false},
        {I::div_d, B::DivDouble, O::FdDouble, U::None, U::None, O::FsDouble, O::FtDouble, true, true},
        {I::addi, B::Add32, O::Rt, U::None, U::None, O::Rs, O::ImmS16, false, false},
        {I::ori, B::Or, O::Rt, U::None, U::None, O::Rs, O::ImmU16, false, false},
    };
    for (const BinaryRow& r : rows) {
        SCOPED_TRACE(mips::instr_name(r.id));
        // at() throws for a missing id, so a lost row ends the test and the rows after it go
        // unchecked.
        const BinaryOp& op = binary_ops.at(r.id);
        EXPECT_EQ(op.type, r.type);
        EXPECT_EQ(op.output, r.output);
        EXPECT_EQ(op.operands.operand_operations[0], r.conv0);
        EXPECT_EQ(op.operands.operand_operations[1], r.conv1);
        EXPECT_EQ(op.operands.operands[0], r.op0);
        EXPECT_EQ(op.operands.operands[1], r.op1);
        EXPECT_EQ(op.check_fr, r.check_fr);
        EXPECT_EQ(op.check_nan, r.check_nan);
    }
}

TEST(OperationTables, UnaryBranchAndStoreRows) {
    // mfc1 takes the raw low word, not a converted float; as a signed 32-bit value 0x80000000 is
    // negative.
    const UnaryOp& mfc1 = unary_ops.at(I::mfc1);
    EXPECT_EQ(mfc1.operation, U::ToInt32);
    EXPECT_EQ(mfc1.output, O::Rt);
    EXPECT_EQ(mfc1.input, O::FsU32L);
    const UnaryOp& cvt = unary_ops.at(I::cvt_l_s);
    EXPECT_EQ(cvt.operation, U::ConvertLFromS);
    EXPECT_TRUE(cvt.check_fr && cvt.check_nan);
    EXPECT_FALSE(unary_ops.at(I::trunc_w_d).check_nan);

    const ConditionalBranchOp& bgezall = conditional_branch_ops.at(I::bgezall);
    EXPECT_EQ(bgezall.comparison, B::GreaterEq);
    // The signed view decides the branch for negative values: all ones is -1 and not taken, but
    // read as unsigned it would pass the test against zero.
    EXPECT_EQ(bgezall.operands.operand_operations[0], U::ToS64);
    EXPECT_EQ(bgezall.operands.operands[1], O::Zero);
    EXPECT_TRUE(bgezall.link && bgezall.likely);
    const ConditionalBranchOp& bc1t = conditional_branch_ops.at(I::bc1t);
    EXPECT_EQ(bc1t.comparison, B::NotEqual);
    EXPECT_EQ(bc1t.operands.operands[0], O::Cop1cs);
    EXPECT_FALSE(bc1t.link || bc1t.likely);

    EXPECT_EQ(store_ops.at(I::sdc1).type, StoreOpType::SDC1);
    // Float stores take the raw bit views, so the stored pattern is the register's own and no
    // numeric conversion comes between.
    EXPECT_EQ(store_ops.at(I::sdc1).value_input, O::FtU64);
    EXPECT_EQ(store_ops.at(I::swc1).value_input, O::FtU32L);
    EXPECT_EQ(store_ops.at(I::swr).type, StoreOpType::SWR);
}

// Kinds must stay in fd, fs, ft order. Inserting one enumerator ahead of them would turn a
// remainder of 0 into 1, and an fd operand would be taken for fs.
TEST(OperationTables, FloatOperandKindsNameTheirRegisterByRemainder) {
    // The translator's FR and NaN checks pick fd/fs/ft from value % 3.
    for (O op : {O::Fd, O::FdDouble, O::FdU32L, O::FdU64}) EXPECT_EQ(int(op) % 3, 0);
    for (O op : {O::Fs, O::FsDouble, O::FsU32L, O::FsU64}) EXPECT_EQ(int(op) % 3, 1);
    for (O op : {O::Ft, O::FtDouble, O::FtU32L, O::FtU64}) EXPECT_EQ(int(op) % 3, 2);
    EXPECT_TRUE(is_float_operand(O::FtU64));
    EXPECT_FALSE(is_float_operand(O::ImmU16));
    EXPECT_TRUE(is_single_or_double_operand(O::FtDouble));
    // Raw-bit views such as FdU32L fail this narrower test although they name a float register.
    EXPECT_FALSE(is_single_or_double_operand(O::FdU32L));
}

}  // namespace

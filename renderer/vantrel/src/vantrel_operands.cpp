/*
 * Answers questions about SPIR-V opcodes from switch tables that hold no state, so any thread may
 * call in. The layout table matters most: the optimizer walks it through forEachIdOperand both to
 * check that operands are resolved and to count down the uses of deleted instructions. A wrong row
 * there can delete a result still in use or keep a dead one. An opcode added to the supported list
 * also needs a layout row if it carries ids, because the fallback visits none.
 */
#include "vantrel_operands.h"

namespace vantrel::detail {

// This is an allow-list, so an opcode it does not name is unsupported. Of the specialisation
// constants only OpSpecConstant is listed; the boolean, composite and operation forms are not.
bool isSupportedOpcode(uint32_t opcode) {
    switch (opcode) {
    case SpvOpUndef: case SpvOpSource: case SpvOpName: case SpvOpMemberName: case SpvOpExtension:
    case SpvOpExtInstImport: case SpvOpExtInst: case SpvOpMemoryModel: case SpvOpEntryPoint:
    case SpvOpExecutionMode: case SpvOpCapability: case SpvOpTypeVoid: case SpvOpTypeBool: case SpvOpTypeInt:
    case SpvOpTypeFloat: case SpvOpTypeVector: case SpvOpTypeMatrix: case SpvOpTypeImage: case SpvOpTypeSampler:
    case SpvOpTypeSampledImage: case SpvOpTypeArray: case SpvOpTypeRuntimeArray: case SpvOpTypeStruct:
    case SpvOpTypePointer: case SpvOpTypeFunction: case SpvOpConstantTrue: case SpvOpConstantFalse:
    case SpvOpConstant: case SpvOpConstantComposite: case SpvOpConstantNull: case SpvOpSpecConstant:
    case SpvOpFunction: case SpvOpFunctionParameter: case SpvOpFunctionEnd: case SpvOpFunctionCall:
    case SpvOpVariable: case SpvOpLoad: case SpvOpStore: case SpvOpAccessChain: case SpvOpDecorate:
    case SpvOpMemberDecorate: case SpvOpVectorShuffle: case SpvOpCompositeConstruct: case SpvOpCompositeExtract:
    case SpvOpCompositeInsert: case SpvOpCopyObject: case SpvOpTranspose: case SpvOpSampledImage:
    case SpvOpImageSampleImplicitLod: case SpvOpImageSampleExplicitLod: case SpvOpImageSampleDrefImplicitLod:
    case SpvOpImageSampleDrefExplicitLod: case SpvOpImageSampleProjImplicitLod:
    case SpvOpImageSampleProjExplicitLod: case SpvOpImageSampleProjDrefImplicitLod:
    case SpvOpImageSampleProjDrefExplicitLod: case SpvOpImageFetch: case SpvOpImageGather:
    case SpvOpImageDrefGather: case SpvOpImageRead: case SpvOpImageWrite: case SpvOpImage:
    case SpvOpImageQuerySizeLod: case SpvOpImageQueryLevels: case SpvOpConvertFToU: case SpvOpConvertFToS:
    case SpvOpConvertSToF: case SpvOpConvertUToF: case SpvOpBitcast: case SpvOpSNegate: case SpvOpFNegate:
    case SpvOpIAdd: case SpvOpFAdd: case SpvOpISub: case SpvOpFSub: case SpvOpIMul: case SpvOpFMul:
    case SpvOpUDiv: case SpvOpSDiv: case SpvOpFDiv: case SpvOpUMod: case SpvOpSRem: case SpvOpSMod:
    case SpvOpFRem: case SpvOpFMod: case SpvOpVectorTimesScalar: case SpvOpMatrixTimesScalar:
    case SpvOpVectorTimesMatrix: case SpvOpMatrixTimesVector: case SpvOpMatrixTimesMatrix: case SpvOpOuterProduct:
    case SpvOpDot: case SpvOpIAddCarry: case SpvOpISubBorrow: case SpvOpUMulExtended: case SpvOpSMulExtended:
    case SpvOpAny: case SpvOpAll: case SpvOpLogicalEqual: case SpvOpLogicalNotEqual: case SpvOpLogicalOr:
    case SpvOpLogicalAnd: case SpvOpLogicalNot: case SpvOpSelect: case SpvOpIEqual: case SpvOpINotEqual:
    case SpvOpUGreaterThan: case SpvOpSGreaterThan: case SpvOpUGreaterThanEqual: case SpvOpSGreaterThanEqual:
    case SpvOpULessThan: case SpvOpSLessThan: case SpvOpULessThanEqual: case SpvOpSLessThanEqual:
    case SpvOpFOrdEqual: case SpvOpFUnordEqual: case SpvOpFOrdNotEqual: case SpvOpFUnordNotEqual:
    case SpvOpFOrdLessThan: case SpvOpFUnordLessThan: case SpvOpFOrdGreaterThan: case SpvOpFUnordGreaterThan:
    case SpvOpFOrdLessThanEqual: case SpvOpFUnordLessThanEqual: case SpvOpFOrdGreaterThanEqual:
    case SpvOpFUnordGreaterThanEqual: case SpvOpShiftRightLogical: case SpvOpShiftRightArithmetic:
    case SpvOpShiftLeftLogical: case SpvOpBitwiseOr: case SpvOpBitwiseXor: case SpvOpBitwiseAnd: case SpvOpNot:
    case SpvOpBitFieldInsert: case SpvOpBitFieldSExtract: case SpvOpBitFieldUExtract: case SpvOpBitReverse:
    case SpvOpBitCount: case SpvOpDPdx: case SpvOpDPdy: case SpvOpFwidth: case SpvOpPhi: case SpvOpLoopMerge:
    case SpvOpSelectionMerge: case SpvOpLabel: case SpvOpBranch: case SpvOpBranchConditional: case SpvOpSwitch:
    case SpvOpKill: case SpvOpReturn: case SpvOpReturnValue: case SpvOpUnreachable: case SpvOpCopyLogical:
        return true;
    default:
        return false;
    }
}

// The optimizer scans forward from a label and stops at the first opcode named here. The list
// covers each terminator isSupportedOpcode accepts; one left out would let block deletion run on
// into the next block.
bool isBlockTerminator(uint32_t opcode) {
    switch (opcode) {
    case SpvOpBranch: case SpvOpBranchConditional: case SpvOpSwitch: case SpvOpKill: case SpvOpReturn:
    case SpvOpReturnValue: case SpvOpUnreachable:
        return true;
    default:
        return false;
    }
}

// Counts include the first word. OpBranchConditional needs 4: the opcode word, the condition and
// two labels.
uint32_t minimumWordCount(uint32_t opcode) {
    switch (opcode) {
    case SpvOpBranch: case SpvOpReturnValue: return 2;
    case SpvOpSelectionMerge: case SpvOpSwitch: case SpvOpStore: case SpvOpDecorate: case SpvOpExecutionMode:
        return 3;
    // OpConstant and OpTypeInt are here because folding reads a constant's value from word 3 and
    // an integer type's width from word 2.
    case SpvOpBranchConditional: case SpvOpLoopMerge: case SpvOpMemberDecorate: case SpvOpEntryPoint:
    case SpvOpConstant: case SpvOpSpecConstant: case SpvOpTypeInt:
        return 4;
    default: break;
    }
    bool hasResult = false, hasResultType = false;
    resultAndType(opcode, &hasResult, &hasResultType);
    // A result type sits in word 1 and pushes the result id to word 2, hence 3 words; a lone
    // result id needs 2. OpIAdd therefore gets 3, not the 5 it really takes, and readers of its
    // operands must check the length themselves.
    return hasResultType ? 3 : hasResult ? 2 : 1;
}

// The braces give first, count, stride, skip and skipString. Rows starting at word 3 step over the
// result type and result id, so neither is visited as an operand.
OperandLayout operandLayout(uint32_t opcode) {
    switch (opcode) {
    // Only the target, condition, selector or returned value in word 1 is an id here. The labels
    // of the two branches are left to forEachLabelOperand.
    case SpvOpExecutionMode: case SpvOpDecorate: case SpvOpMemberDecorate: case SpvOpBranchConditional:
    case SpvOpSwitch: case SpvOpReturnValue:
        return {1, 1};
    case SpvOpStore: return {1, 2};
    // Image, coordinate and texel are words 1 to 3. Operand number 3, in word 4, is the literal
    // image-operands mask; the ids after it are visited again.
    case SpvOpImageWrite: return {1, AllOperands, 1, 3};
    // Word 2 is the function and the name starts at word 3. For "main" the string takes 5 bytes
    // with its nul, so 2 words, and the interface ids begin at word 5.
    case SpvOpEntryPoint: return {2, AllOperands, 1, 1, true};
    case SpvOpTypeVector: case SpvOpTypeImage: case SpvOpTypeSampledImage: case SpvOpTypeRuntimeArray:
        return {2, 1};
    // The array length is the id of a constant, not a literal, so it counts as a use of that
    // constant.
    case SpvOpTypeArray: return {2, 2};
    case SpvOpTypeStruct: case SpvOpTypeFunction: return {2, AllOperands};
    // Word 3 is the instruction set and word 4 the literal instruction number, so the arguments
    // start at word 5.
    case SpvOpExtInst: return {3, AllOperands, 1, 1};
    case SpvOpTypePointer: case SpvOpLoad: case SpvOpCompositeExtract: case SpvOpCopyObject: case SpvOpTranspose:
    case SpvOpImage: case SpvOpImageQueryLevels: case SpvOpConvertFToU: case SpvOpConvertFToS:
    case SpvOpConvertSToF: case SpvOpConvertUToF: case SpvOpBitcast: case SpvOpSNegate: case SpvOpFNegate:
    case SpvOpAny: case SpvOpAll: case SpvOpLogicalNot: case SpvOpNot: case SpvOpBitReverse: case SpvOpBitCount:
    case SpvOpDPdx: case SpvOpDPdy: case SpvOpFwidth: case SpvOpCopyLogical:
        return {3, 1};
    // Shuffles and inserts carry literal indices after their two ids. The count of 2 stops before
    // them; otherwise an index would be taken for an id.
    case SpvOpVectorShuffle: case SpvOpCompositeInsert: case SpvOpSampledImage: case SpvOpImageQuerySizeLod:
    case SpvOpLogicalEqual: case SpvOpLogicalNotEqual: case SpvOpLogicalOr: case SpvOpLogicalAnd:
    case SpvOpShiftRightLogical: case SpvOpShiftRightArithmetic: case SpvOpShiftLeftLogical: case SpvOpBitwiseOr:
    case SpvOpBitwiseXor: case SpvOpBitwiseAnd:
        return {3, 2};
    case SpvOpSelect: case SpvOpBitFieldSExtract: case SpvOpBitFieldUExtract: return {3, 3};
    case SpvOpBitFieldInsert: return {3, 4};
    case SpvOpImageSampleImplicitLod: case SpvOpImageSampleExplicitLod: case SpvOpImageSampleProjImplicitLod:
    case SpvOpImageSampleProjExplicitLod: case SpvOpImageFetch: case SpvOpImageRead:
        return {3, AllOperands, 1, 2};
    case SpvOpImageSampleDrefImplicitLod: case SpvOpImageSampleDrefExplicitLod:
    case SpvOpImageSampleProjDrefImplicitLod: case SpvOpImageSampleProjDrefExplicitLod: case SpvOpImageGather:
    case SpvOpImageDrefGather:
        return {3, AllOperands, 1, 3};
    case SpvOpConstantComposite: case SpvOpFunctionCall: case SpvOpAccessChain: case SpvOpCompositeConstruct:
        return {3, AllOperands};
    // A stride of 2 visits the values in words 3, 5, 7 and so on, and passes over the parent
    // labels between them.
    case SpvOpPhi: return {3, AllOperands, 2};
    // Word 3 is a literal in both. Word 4 is the function type, or a variable's optional
    // initializer, which is simply not visited when the instruction ends before it.
    case SpvOpFunction: case SpvOpVariable: return {4, 1};
    default: break;
    }
    // Two-operand arithmetic, products and extended multiplies; comparisons.
    if ((opcode >= SpvOpIAdd && opcode <= SpvOpSMulExtended) ||
        (opcode >= SpvOpIEqual && opcode <= SpvOpFUnordGreaterThanEqual)) {
        // The ranges rely on consecutive opcode numbers in the SPIR-V header.
        return {3, 2};
    }
    // An empty layout has a count of 0, so no operand is visited. Labels, plain constants and
    // function parameters end up here.
    return {};
}

} // namespace vantrel::detail

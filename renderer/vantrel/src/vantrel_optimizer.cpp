/*
 * Specialises a module by copying its words into the output, editing them in place and closing the
 * gaps at the end. Instructions are found by the word offsets recorded at parse time, so a
 * deletion only overwrites words with a marker and nothing may move before the final loop of run.
 * Constants are patched first, then instructions are evaluated in the Shader's order so that
 * operands are resolved before their users. A constant condition folds its terminator, which
 * lowers label in-degrees; blocks that reach zero are deleted, and the ids they used lower the
 * out-degrees of other results in turn.
 */
#include "vantrel/vantrel_optimizer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vantrel_operands.h"

namespace vantrel {

using namespace detail;

namespace {

// Working lists of one thread, cleared (never freed) between runs.
struct ThreadStorage {
    // Branches and merges that still name each label. Refilled from the Shader at the start of a
    // run, then counted down.
    std::vector<uint32_t> instructionInDegrees;
    // Users each result still has. A result whose count reaches zero is deleted, unless it is a
    // function.
    std::vector<uint32_t> instructionOutDegrees;
    std::vector<Resolution> resolutions;
    // The terminator, phi and label code each hand a stack of their own to
    // optimizerReduceResultDegrees, so none of them clears ids another is still collecting.
    std::vector<uint32_t> terminatorResultStack;
    std::vector<uint32_t> phiResultStack;
    std::vector<uint32_t> labelStack;
    std::vector<uint32_t> labelResultStack;
};

// The storage is built on a thread's first call and lives until that thread ends.
ThreadStorage &threadStorage() {
    thread_local ThreadStorage storage;
    return storage;
}

// The upper half of an instruction's first word is its length in words, the lower half its opcode.
// A branch is 2 words, so this is 0x000200F9.
constexpr uint32_t BranchWord = (2u << 16) | SpvOpBranch;
// Three words hold the opcode, the selector and the default label, so this is a switch without
// cases.
constexpr uint32_t SwitchWord = (3u << 16) | SpvOpSwitch;

// The pointer is good for editing until run starts closing gaps; after that the recorded offsets
// no longer match the output.
uint32_t *wordsOf(const OptimizerContext &context, uint32_t instructionIndex) {
    return context.optimizedData + context.shader->instructions[instructionIndex].wordIndex;
}

// The first word decides alone. A shortened instruction has marker words at its tail but still
// counts as present.
bool isDeleted(const uint32_t *words) { return words[0] == DeletedWord; }

void markDeleted(uint32_t *begin, uint32_t *end) { std::fill(begin, end, DeletedWord); }

// The length comes from the first word, so the instruction must not be deleted already: the marker
// would read as a length of 65535 words and the fill would run far past the instruction.
void deleteInstruction(uint32_t *words) { markDeleted(words, words + wordCountOf(words[0])); }

// The instruction that defines `id`, or None.
uint32_t definitionOf(const OptimizerContext &context, uint32_t id) {
    const std::vector<Result> &results = context.shader->results;
    return id < results.size() ? results[id].instructionIndex : None;
}

// Each id on the stack stands for one lost use, so an id may be there several times. If a
// comparison's only user was a folded branch, its count drops from 1 to 0, it is deleted, and its
// two operands go on the stack in turn. The explicit stack replaces recursion, so long chains do
// not deepen the call stack.
void optimizerReduceResultDegrees(OptimizerContext &context, std::vector<uint32_t> &resultStack) {
    std::vector<uint32_t> &outDegrees = *context.instructionOutDegrees;
    while (!resultStack.empty()) {
        const uint32_t id = resultStack.back();
        resultStack.pop_back();
        const uint32_t index = definitionOf(context, id);
        if (index == None) continue;
        uint32_t *words = wordsOf(context, index);
        // The zero test keeps the unsigned count from wrapping round to a huge number.
        if (isDeleted(words) || outDegrees[index] == 0) continue;
        if (--outDegrees[index] != 0) continue;
        // A function that loses its last caller keeps its body, and so its
        // OpFunction: deleting that alone would leave the body orphaned.
        if (opcodeOf(words[0]) == SpvOpFunction) continue;
        // The operands must be read before the deletion, which overwrites them.
        forEachIdOperand(words, wordCountOf(words[0]), [&](uint32_t position) { resultStack.push_back(words[position]); });
        deleteInstruction(words);
    }
}

// Takes away one incoming edge of a label. Merge instructions count as edges too, so a merge block
// with no branch left to it stays until the merge naming it is gone as well.
void optimizerReduceLabelDegree(uint32_t labelId, OptimizerContext &context) {
    ThreadStorage &storage = threadStorage();
    std::vector<uint32_t> &labelStack = storage.labelStack;
    std::vector<uint32_t> &resultStack = storage.labelResultStack;
    std::vector<uint32_t> &inDegrees = *context.instructionInDegrees;
    const uint32_t instructionCount = uint32_t(context.shader->instructions.size());
    // The label stack needs no clearing, because the loop below drains it on each call.
    labelStack.push_back(labelId);
    resultStack.clear();
    while (!labelStack.empty()) {
        const uint32_t id = labelStack.back();
        labelStack.pop_back();
        const uint32_t labelIndex = definitionOf(context, id);
        if (labelIndex == None) continue;
        const uint32_t *labelWords = wordsOf(context, labelIndex);
        if (isDeleted(labelWords) || opcodeOf(labelWords[0]) != SpvOpLabel) continue;
        if (inDegrees[labelIndex] == 0 || --inDegrees[labelIndex] != 0) continue;

        // No predecessor is left: the whole block goes.
        for (uint32_t index = labelIndex; index < instructionCount; index++) {
            uint32_t *words = wordsOf(context, index);
            // Instructions inside the block may already have gone when their last user did; their
            // words can no longer be read.
            if (isDeleted(words)) continue;
            const uint32_t opcode = opcodeOf(words[0]);
            const uint32_t wordCount = wordCountOf(words[0]);
            if (isMergeOrBranch(opcode)) {
                // The block's own merges and branches stop naming their labels, so the deletion
                // can spread. Dropping a header that merges to M and branches to T and F takes one
                // edge from each of the three.
                forEachLabelOperand(words, wordCount, [&](uint32_t position) { labelStack.push_back(words[position]); });
            }
            forEachIdOperand(words, wordCount, [&](uint32_t position) { resultStack.push_back(words[position]); });
            deleteInstruction(words);
            // The opcode was saved before the deletion, so the end of the block can still be
            // recognised here.
            if (isBlockTerminator(opcode)) break;
        }
    }
    // Uses are only counted down after the last block has fallen. Ids defined inside the deleted
    // blocks are skipped there because their words are already marked.
    optimizerReduceResultDegrees(context, resultStack);
}

// Whether the block labelled `parentId` still exists and its terminator
// branches to `blockId`.
bool parentBranchesTo(const OptimizerContext &context, uint32_t parentId, uint32_t blockId) {
    const uint32_t parentIndex = definitionOf(context, parentId);
    if (parentIndex == None || isDeleted(wordsOf(context, parentIndex))) return false;
    const uint32_t instructionCount = uint32_t(context.shader->instructions.size());
    for (uint32_t index = parentIndex; index < instructionCount; index++) {
        const uint32_t *words = wordsOf(context, index);
        // A conditional folded together with its merge leaves its OpBranch in the merge's place
        // and marker words where the old terminator began. Skipping those is safe for the scan,
        // since the new branch comes first.
        if (isDeleted(words)) continue;
        const uint32_t opcode = opcodeOf(words[0]);
        if (!isBlockTerminator(opcode)) continue;
        bool names = false;
        if (isMergeOrBranch(opcode)) {
            forEachLabelOperand(words, wordCountOf(words[0]), [&](uint32_t position) {
                names = names || words[position] == blockId;
            });
        }
        // Merge instructions are not terminators, so being named only as a merge block does not
        // make the block a successor. A return or kill names no label and gives false.
        return names;
    }
    return false;
}

// Drops the value and parent pairs whose parent no longer branches to the phi's block. Running it
// again is harmless: pairs that were kept have given up no use, and dropped ones are no longer
// within the instruction's length.
bool optimizerCompactPhi(uint32_t phiInstructionIndex, OptimizerContext &context) {
    uint32_t blockId = None;
    // The test comes before the decrement, so the scan starts at the instruction before the phi
    // and can reach index 0 without wrapping.
    for (uint32_t index = phiInstructionIndex; index-- > 0;) {
        const uint32_t *words = wordsOf(context, index);
        if (!isDeleted(words) && opcodeOf(words[0]) == SpvOpLabel) {
            if (words[1] != DeletedWord) blockId = words[1];
            break;
        }
    }
    if (blockId == None) {
        std::fprintf(stderr, "Unable to find a label before OpPhi.\n");
        return false;
    }

    std::vector<uint32_t> &resultStack = threadStorage().phiResultStack;
    resultStack.clear();
    uint32_t *words = wordsOf(context, phiInstructionIndex);
    const uint32_t wordCount = wordCountOf(words[0]);
    uint32_t kept = 0;
    for (uint32_t position = 3; position + 1 < wordCount; position += 2) {
        const uint32_t value = words[position];
        const uint32_t parent = words[position + 1];
        if (parentBranchesTo(context, parent, blockId)) {
            // Pairs are packed towards the front of the same words. The write position never
            // passes the read position, and both words of the pair were read first.
            words[3 + 2 * kept] = value;
            words[4 + 2 * kept] = parent;
            kept++;
        } else {
            resultStack.push_back(value);
        }
    }
    const uint32_t keptWordCount = 3 + 2 * kept;
    words[0] = (keptWordCount << 16) | SpvOpPhi;
    // With three pairs the phi has 9 words. If one is dropped, the new length is 7 and words 7 and
    // 8 are marked.
    markDeleted(words + keptWordCount, words + wordCount);
    optimizerReduceResultDegrees(context, resultStack);
    return true;
}

// Needs a condition already resolved as Constant. The condition's id and value are read up front
// because the words holding the id are overwritten below.
void optimizerEvaluateTerminator(uint32_t instructionIndex, OptimizerContext &context) {
    uint32_t *words = wordsOf(context, instructionIndex);
    const uint32_t opcode = opcodeOf(words[0]);
    const uint32_t wordCount = wordCountOf(words[0]);
    const uint32_t condition = words[1];
    const uint32_t c = (*context.resolutions)[condition].value;

    if (opcode == SpvOpBranchConditional) {
        const uint32_t taken = c != 0 ? words[2] : words[3];
        // Only the label not taken loses an edge. The taken one keeps its count, since the new
        // branch still names it.
        optimizerReduceLabelDegree(c != 0 ? words[3] : words[2], context);
        uint32_t *start = words;
        if (instructionIndex > 0) {
            uint32_t *previous = wordsOf(context, instructionIndex - 1);
            // SPIR-V allows a selection merge only before a conditional branch or a switch, so it
            // has to go with the condition. An OpLoopMerge may stand before a plain branch and is
            // left alone.
            if (!isDeleted(previous) && opcodeOf(previous[0]) == SpvOpSelectionMerge) {
                optimizerReduceLabelDegree(previous[1], context);
                start = previous;
            }
        }
        start[0] = BranchWord;
        start[1] = taken;
        // With a merge the two instructions span 3 + 4 = 7 words: 2 become the branch and 5 are
        // marked. Without one, 2 of the 4 are marked.
        markDeleted(start + 2, words + wordCount);
    } else {
        uint32_t target = None;
        for (uint32_t position = 3; position + 1 < wordCount; position += 2) {
            // The first matching case wins, and each other case gives up its edge. One-word
            // literals are enough because only 32-bit integers and booleans resolve as Constant.
            if (words[position] == c && target == None) {
                target = words[position + 1];
            } else {
                optimizerReduceLabelDegree(words[position + 1], context);
            }
        }
        // When a case matched, the default label loses its edge; otherwise it becomes the target
        // and keeps it.
        if (target != None) {
            optimizerReduceLabelDegree(words[2], context);
        } else {
            target = words[2];
        }
        const Shader &shader = *context.shader;
        // Keeping a switch, now with only a default, leaves the OpSelectionMerge in front of it
        // valid, which a plain branch would not.
        words[0] = SwitchWord;
        words[1] = shader.defaultSwitchOpConstantInt;
        words[2] = target;
        markDeleted(words + 3, words + wordCount);
        // The selector constant may have lost every user before this switch
        // folded; its words are still the module's own, so bring it back.
        const uint32_t selector = definitionOf(context, shader.defaultSwitchOpConstantInt);
        uint32_t *selectorWords = wordsOf(context, selector);
        if (isDeleted(selectorWords)) {
            const uint32_t *original = shader.spirvWords + shader.instructions[selector].wordIndex;
            std::copy(original, original + wordCountOf(original[0]), selectorWords);
        }
        (*context.instructionOutDegrees)[selector]++;
    }

    // The old condition is released last. If it is itself the shared selector, the use added above
    // keeps its count from reaching zero.
    std::vector<uint32_t> &resultStack = threadStorage().terminatorResultStack;
    resultStack.clear();
    resultStack.push_back(condition);
    optimizerReduceResultDegrees(context, resultStack);
}

Resolution constant(uint32_t value) { return {ResolutionType::Constant, value}; }
constexpr Resolution Variable{ResolutionType::Variable, 0};

// Id operands an opcode of the folding table takes; 0 for other opcodes.
uint32_t foldedOperandCount(uint32_t opcode) {
    switch (opcode) {
    case SpvOpBitcast: case SpvOpLogicalNot: case SpvOpNot: return 1;
    case SpvOpIAdd: case SpvOpISub: case SpvOpIMul: case SpvOpUDiv: case SpvOpSDiv: case SpvOpLogicalEqual:
    case SpvOpLogicalNotEqual: case SpvOpLogicalOr: case SpvOpLogicalAnd: case SpvOpIEqual: case SpvOpINotEqual:
    case SpvOpUGreaterThan: case SpvOpUGreaterThanEqual: case SpvOpULessThan: case SpvOpULessThanEqual:
    case SpvOpSGreaterThan: case SpvOpSGreaterThanEqual: case SpvOpSLessThan: case SpvOpSLessThanEqual:
    case SpvOpShiftRightLogical: case SpvOpShiftRightArithmetic: case SpvOpShiftLeftLogical: case SpvOpBitwiseOr:
    case SpvOpBitwiseXor: case SpvOpBitwiseAnd:
        return 2;
    case SpvOpSelect: return 3;
    // A count of 0 makes fold answer Variable, which covers float arithmetic, loads and calls.
    default: return 0;
    }
}

// The folding table, for an instruction whose id operands are all Constant.
Resolution fold(const OptimizerContext &context, const uint32_t *words) {
    const std::vector<Resolution> &resolutions = *context.resolutions;
    const uint32_t opcode = opcodeOf(words[0]);
    switch (opcode) {
    case SpvOpConstantTrue: return constant(1);
    case SpvOpConstantFalse: return constant(0);
    case SpvOpConstant: {
        // Patched constants are OpConstant by now, so they fold with their new value. An
        // OpSpecConstant that was given none is not in the table and stays Variable, so its
        // default is not folded in.
        const uint32_t type = definitionOf(context, words[1]);
        const uint32_t *typeWords = type != None ? wordsOf(context, type) : nullptr;
        // Floats and integers of other widths stay Variable, because a Resolution holds a single
        // 32-bit word.
        if (typeWords != nullptr && opcodeOf(typeWords[0]) == SpvOpTypeInt && typeWords[2] == 32) {
            return constant(words[3]);
        }
        return Variable;
    }
    default: break;
    }

    const uint32_t operands = foldedOperandCount(opcode);
    // The first operand is in word 3, so a two-operand instruction must have at least 5 words
    // before word 4 is read.
    if (operands == 0 || wordCountOf(words[0]) < 3 + operands) return Variable;
    const uint32_t a = resolutions[words[3]].value;
    const uint32_t b = operands >= 2 ? resolutions[words[4]].value : 0;
    const int32_t sa = int32_t(a), sb = int32_t(b);
    switch (opcode) {
    case SpvOpBitcast: return constant(a);
    case SpvOpLogicalNot: return constant(a == 0);
    case SpvOpNot: return constant(~a);
    // Unsigned arithmetic wraps, which keeps the low 32 bits as SPIR-V requires: 0xFFFFFFFF + 1
    // gives 0. The same bits are right for signed operands.
    case SpvOpIAdd: return constant(a + b);
    case SpvOpISub: return constant(a - b);
    case SpvOpIMul: return constant(a * b);
    // Division by zero and INT_MIN / -1 have no defined result: not folded.
    case SpvOpUDiv: return b == 0 ? Variable : constant(a / b);
    // Signed division truncates towards zero, so -7 / 2 gives -3, kept as 0xFFFFFFFD.
    case SpvOpSDiv: return b == 0 || (sa == INT32_MIN && sb == -1) ? Variable : constant(uint32_t(sa / sb));
    case SpvOpLogicalEqual: return constant((a != 0) == (b != 0));
    case SpvOpLogicalNotEqual: return constant((a != 0) != (b != 0));
    case SpvOpLogicalOr: return constant(a != 0 || b != 0);
    case SpvOpLogicalAnd: return constant(a != 0 && b != 0);
    case SpvOpIEqual: return constant(a == b);
    case SpvOpINotEqual: return constant(a != b);
    case SpvOpUGreaterThan: return constant(a > b);
    case SpvOpUGreaterThanEqual: return constant(a >= b);
    case SpvOpULessThan: return constant(a < b);
    case SpvOpULessThanEqual: return constant(a <= b);
    case SpvOpSGreaterThan: return constant(sa > sb);
    case SpvOpSGreaterThanEqual: return constant(sa >= sb);
    case SpvOpSLessThan: return constant(sa < sb);
    case SpvOpSLessThanEqual: return constant(sa <= sb);
    // The mask keeps the C++ shift defined for counts of 32 and above; a count of 33 shifts by 1.
    // SPIR-V leaves the result of such shifts undefined.
    case SpvOpShiftRightLogical: return constant(a >> (b & 31));
    case SpvOpShiftRightArithmetic: return constant(uint32_t(sa >> (b & 31)));
    case SpvOpShiftLeftLogical: return constant(a << (b & 31));
    case SpvOpBitwiseOr: return constant(a | b);
    case SpvOpBitwiseXor: return constant(a ^ b);
    case SpvOpBitwiseAnd: return constant(a & b);
    // Word 3 is the condition, word 4 the value for true and word 5 the value for false.
    case SpvOpSelect: return resolutions[words[a != 0 ? 4 : 5]];
    default: return Variable;
    }
}

// Evaluates one instruction of the evaluation order; false on failure.
bool evaluate(uint32_t index, OptimizerContext &context) {
    std::vector<Resolution> &resolutions = *context.resolutions;
    uint32_t *words = wordsOf(context, index);
    const uint32_t opcode = opcodeOf(words[0]);
    bool hasResult = false, hasResultType = false;
    resultAndType(opcode, &hasResult, &hasResultType);
    if (!hasResult) {
        // Among instructions without a result, only these two can change. With a condition that is
        // not Constant they stay as they are.
        if ((opcode == SpvOpBranchConditional || opcode == SpvOpSwitch) &&
            resolutions[words[1]].type == ResolutionType::Constant) {
            optimizerEvaluateTerminator(index, context);
        }
        return true;
    }
    const uint32_t id = words[hasResultType ? 2 : 1];

    if (opcode == SpvOpPhi) {
        // Compacting first means that values arriving from deleted blocks no longer count when the
        // phi is resolved.
        if (!optimizerCompactPhi(index, context)) return false;
        const uint32_t wordCount = wordCountOf(words[0]);
        bool variable = false;
        for (uint32_t position = 3; position < wordCount; position += 2) {
            variable = variable || resolutions[words[position]].type == ResolutionType::Variable;
        }
        // Five words means one pair is left, and the phi then takes that value's resolution. With
        // two pairs it is Variable even if both hold the same constant. A value not yet solved,
        // such as one from a loop's back edge, is no error here.
        resolutions[id] = !variable && wordCount == 5 ? resolutions[words[3]] : Variable;
        return true;
    }

    bool variable = false;
    uint32_t unsolved = None;
    forEachIdOperand(words, wordCountOf(words[0]), [&](uint32_t position) {
        // Returning only leaves this one visit, so the flags make the remaining visits do nothing.
        // The first operand that is Variable or Unsolved decides the outcome.
        if (variable || unsolved != None) return;
        const ResolutionType type = resolutions[words[position]].type;
        if (type == ResolutionType::Unsolved) unsolved = words[position];
        variable = type == ResolutionType::Variable;
    });
    // An unsolved operand means the evaluation order placed a user before the result it needs, so
    // the run cannot go on.
    if (unsolved != None) {
        std::fprintf(stderr, "Error in resolution of the operations. Operand %u was not solved.\n", unsolved);
        return false;
    }
    resolutions[id] = variable ? Variable : fold(context, words);
    return true;
}

} // namespace

bool Optimizer::run(const Shader &shader, const SpecConstant *specConstants, uint32_t specConstantCount,
                    std::vector<uint8_t> &optimizedData, Options options) {
    // Five words is the length of the SPIR-V header.
    if (shader.spirvWords == nullptr || shader.spirvWordCount < 5) {
        std::fprintf(stderr, "Optimization error. The shader holds no parsed module.\n");
        return false;
    }
    ThreadStorage &storage = threadStorage();
    // Each id starts as Unsolved, so nothing resolved by an earlier run on this thread carries
    // over.
    storage.resolutions.assign(shader.results.size(), Resolution{});
    storage.instructionInDegrees.assign(shader.instructionInDegrees.begin(), shader.instructionInDegrees.end());
    storage.instructionOutDegrees.assign(shader.instructionOutDegrees.begin(), shader.instructionOutDegrees.end());
    optimizedData.resize(shader.spirvWordCount * 4);
    std::memcpy(optimizedData.data(), shader.spirvWords, shader.spirvWordCount * 4);

    OptimizerContext context;
    context.shader = &shader;
    context.instructionInDegrees = &storage.instructionInDegrees;
    context.instructionOutDegrees = &storage.instructionOutDegrees;
    context.resolutions = &storage.resolutions;
    // Taken only after the resize above, which may move the buffer.
    context.optimizedData = reinterpret_cast<uint32_t *>(optimizedData.data());
    context.options = options;

    for (uint32_t i = 0; i < specConstantCount; i++) {
        const SpecConstant &specConstant = specConstants[i];
        if (specConstant.specId >= shader.specializations.size()) continue;
        const Specialization &specialization = shader.specializations[specConstant.specId];
        if (specialization.constantInstructionIndex == None) continue;
        uint32_t *words = wordsOf(context, specialization.constantInstructionIndex);
        const uint32_t opcode = opcodeOf(words[0]);
        const uint32_t wordCount = wordCountOf(words[0]);
        // Listing one SpecId twice fails here, because the first entry has already turned the
        // instruction into an OpConstant.
        if (opcode != SpvOpSpecConstant) {
            std::fprintf(stderr, "Optimization error. Can't patch opCode %u.\n", opcode);
            return false;
        }
        if (wordCount < 4) {
            std::fprintf(stderr, "Optimization error. Specialization constant has less words than expected.\n");
            return false;
        }
        // The first three words are the opcode, type and id, and the rest is the value. A 32-bit
        // constant of 4 words takes one value word, a 64-bit one of 5 words takes two.
        if (specConstant.values.size() != wordCount - 3) {
            std::fprintf(stderr,
                         "Optimization error. Value count for specialization constant %u differs from the expected "
                         "size.\n",
                         specConstant.specId);
            return false;
        }
        // The length stays the same, so only the opcode and the value words change.
        words[0] = (wordCount << 16) | SpvOpConstant;
        std::copy(specConstant.values.begin(), specConstant.values.end(), words + 3);
        uint32_t *decoration = wordsOf(context, specialization.decorationInstructionIndex);
        if (!isDeleted(decoration)) deleteInstruction(decoration);
    }

    if (options.removeDeadCode) {
        for (const uint32_t index : shader.instructionOrder) {
            // Folding an earlier instruction may have deleted this one, and its words would then
            // give a meaningless opcode.
            if (isDeleted(wordsOf(context, index))) continue;
            if (!evaluate(index, context)) return false;
        }
        for (const Decoration &decoration : shader.decorations) {
            uint32_t *words = wordsOf(context, decoration.instructionIndex);
            // Deleting a decoration erases its target word too, so this one test recognises the
            // SpecId decorations removed above.
            if (words[1] == DeletedWord) continue;
            const uint32_t target = definitionOf(context, words[1]);
            if (target != None && isDeleted(wordsOf(context, target))) deleteInstruction(words);
        }
    }

    // A phi may have been evaluated before a later fold removed one of its parents, as with a
    // loop's back edge, so the phis that remain are compacted once more.
    for (const Phi &phi : shader.phis) {
        if (isDeleted(wordsOf(context, phi.instructionIndex))) continue;
        if (!optimizerCompactPhi(phi.instructionIndex, context)) return false;
    }

    uint32_t *data = context.optimizedData;
    // Writing starts behind the header, which stays where it was copied.
    size_t write = 5;
    for (const Instruction &instruction : shader.instructions) {
        const uint32_t *words = data + instruction.wordIndex;
        if (isDeleted(words)) continue;
        const uint32_t opcode = opcodeOf(words[0]);
        const uint32_t wordCount = wordCountOf(words[0]);
        if (wordCount == 0) continue;
        if (options.removeDeadCode &&
            (opcode == SpvOpSource || opcode == SpvOpName || opcode == SpvOpMemberName)) {
            continue;
        }
        // Source and destination can overlap, hence memmove. Instructions are taken in module
        // order and none has grown, so the write position never overtakes the words still to be
        // read.
        std::memmove(data + write, words, size_t(wordCount) * 4);
        write += wordCount;
    }
    // The write position counts words, so the final size in bytes is four times that.
    optimizedData.resize(write * 4);
    return true;
}

} // namespace vantrel

// What the parser and the optimizer know about each opcode: whether it is
// supported, where its id and label operands are, and its name.
#pragma once

#include <cstdint>
#include <cstring>

#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.h>

#include "vantrel/vantrel_shader.h"

namespace vantrel::detail {

inline uint32_t opcodeOf(uint32_t firstWord) { return firstWord & 0xFFFFu; }
inline uint32_t wordCountOf(uint32_t firstWord) { return firstWord >> 16; }

inline void resultAndType(uint32_t opcode, bool *hasResult, bool *hasResultType) {
    SpvHasResultAndType(static_cast<SpvOp>(opcode), hasResult, hasResultType);
}

bool isSupportedOpcode(uint32_t opcode);
bool isBlockTerminator(uint32_t opcode);
// Fewest words an instruction of `opcode` must have for the fixed positions
// the parser and optimizer read; 1 when nothing beyond the first word is read.
uint32_t minimumWordCount(uint32_t opcode);
// The grammar's name of `opcode`, or null when the grammar has none.
const char *opcodeName(uint32_t opcode);

// Where an opcode's id operands are: `count` operands from word `first`,
// `stride` words apart, with operand number `skip` a literal to step over
// (one word, or a nul-terminated string when `skipString`).
struct OperandLayout {
    uint32_t first = 0;
    uint32_t count = 0; // AllOperands: up to the end of the instruction
    uint32_t stride = 1;
    uint32_t skip = None;
    bool skipString = false;
};
inline constexpr uint32_t AllOperands = 0xFFFFFFFFu;

OperandLayout operandLayout(uint32_t opcode);

// Words taken by the nul-terminated string at word `position` (at least 1).
inline uint32_t stringWordCount(const uint32_t *words, uint32_t position, uint32_t wordCount) {
    if (position >= wordCount) return 1;
    const size_t bytes = size_t(wordCount - position) * 4;
    const size_t length = strnlen(reinterpret_cast<const char *>(words + position), bytes);
    return uint32_t((length + 4) / 4);
}

// Calls `visit(position)` for every id operand of the instruction whose words
// start at `words` and number `wordCount`.
template <typename Visit> void forEachIdOperand(const uint32_t *words, uint32_t wordCount, Visit &&visit) {
    const OperandLayout layout = operandLayout(opcodeOf(words[0]));
    uint32_t position = layout.first;
    for (uint32_t k = 0; k < layout.count; k++) {
        if (k == layout.skip) {
            position += layout.skipString ? stringWordCount(words, position, wordCount) : 1;
            continue;
        }
        if (position >= wordCount) break;
        visit(position);
        position += layout.stride;
    }
}

// Calls `visit(position)` for every label a merge or branch instruction names.
template <typename Visit> void forEachLabelOperand(const uint32_t *words, uint32_t wordCount, Visit &&visit) {
    const auto at = [&](uint32_t position) {
        if (position < wordCount) visit(position);
    };
    switch (opcodeOf(words[0])) {
    case SpvOpLoopMerge: at(1), at(2); break;
    case SpvOpSelectionMerge:
    case SpvOpBranch: at(1); break;
    case SpvOpBranchConditional: at(2), at(3); break;
    case SpvOpSwitch:
        at(2);
        for (uint32_t position = 4; position < wordCount; position += 2) visit(position);
        break;
    default: break;
    }
}

inline bool isMergeOrBranch(uint32_t opcode) {
    return opcode == SpvOpLoopMerge || opcode == SpvOpSelectionMerge || opcode == SpvOpBranch ||
           opcode == SpvOpBranchConditional || opcode == SpvOpSwitch;
}

} // namespace vantrel::detail

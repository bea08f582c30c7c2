/*
 * Turns a SPIR-V word stream into a dependency graph and a processing order. A first pass checks
 * the header, splits the stream into instructions and notes which one defines each result id. A
 * second pass resolves ids through that table and links instructions with edges kept in one shared
 * node pool, and the sort then ranks them by depth. The stages must run in this order, since each
 * reads what the one before filled in, and the first failure prints to stderr and stops the chain.
 * The words themselves stay in the caller's buffer.
 */
#include "vantrel/vantrel_shader.h"

#include <algorithm>
#include <cstdio>

#include "vantrel_operands.h"

namespace vantrel {

using namespace detail;

namespace {

constexpr uint32_t SpirvMagic = 0x07230203;
constexpr uint32_t HeaderWords = 5;

// The opcode's name for messages, also for opcodes the grammar lacks.
struct OpcodeText {
    // snprintf cuts longer names to 31 characters plus the terminator. A temporary OpcodeText may
    // be passed straight to fprintf, because it lives until the end of the full expression.
    char text[32];
    explicit OpcodeText(uint32_t opcode) {
        const char *name = opcodeName(opcode);
        if (name != nullptr) {
            std::snprintf(text, sizeof text, "%s", name);
        } else {
            std::snprintf(text, sizeof text, "Opcode %u", opcode);
        }
    }
};

} // namespace

// A constructor returns no status, so a failed stage shows only on stderr and in the tables it
// left unfilled; instructionOrder is still empty then.
Shader::Shader(const void *data, size_t size) {
    if (parseWords(data, size) && process()) sort();
}

bool Shader::parse(const void *data, size_t size) {
    clear();
    return parseWords(data, size) && process() && sort();
}

void Shader::clear() {
    spirvWords = nullptr;
    spirvWordCount = 0;
    instructions.clear();
    instructionInDegrees.clear();
    instructionOutDegrees.clear();
    instructionOrder.clear();
    results.clear();
    specializations.clear();
    decorations.clear();
    phis.clear();
    listNodes.clear();
    // process takes an integer constant only while this is None, so an id left from an earlier
    // module would be kept and name the wrong constant in the next one.
    defaultSwitchOpConstantInt = None;
}

// Nodes refer to each other by index, not by pointer, because push_back may move the whole pool.
uint32_t Shader::addToList(uint32_t instructionIndex, uint32_t nextListIndex) {
    listNodes.push_back({instructionIndex, nextListIndex});
    return uint32_t(listNodes.size() - 1);
}

// Puts the new edge at the head of the list: edges to 4 and then 7 are walked as 7, 4. Duplicates
// stay, so an instruction that uses one id twice counts twice in its in-degree, and sort takes
// both off again.
void Shader::addEdge(uint32_t from, uint32_t to) {
    instructions[from].adjacentListIndex = addToList(to, instructions[from].adjacentListIndex);
}

bool Shader::parseWords(const void *data, size_t size) {
    // Only the pointer is stored, so the caller's buffer must outlive every use of the module and
    // be aligned for uint32_t. The division drops one to three trailing bytes.
    spirvWords = static_cast<const uint32_t *>(data);
    spirvWordCount = size / 4;
    if (size < HeaderWords * 4) {
        std::fprintf(stderr, "Not enough words in SPIR-V.\n");
        return false;
    }
    if (spirvWords[0] != SpirvMagic) {
        std::fprintf(stderr, "Invalid SPIR-V Magic Number on header.\n");
        return false;
    }
    // The version word holds major and minor in descending bytes, 1.3 being 0x00010300, so a plain
    // integer comparison orders versions correctly.
    if (spirvWords[1] > MaxSpirvVersion) {
        std::fprintf(stderr, "SPIR-V Version is too new for the library. Max version for the library is 0x%X.\n",
                     MaxSpirvVersion);
        return false;
    }
    const uint32_t bound = spirvWords[3];
    if (bound > MaxIdBound) {
        std::fprintf(stderr, "SPIR-V Parsing error. ID bound %u is above the supported 0x%X.\n", bound, MaxIdBound);
        return false;
    }
    // An instruction takes at least one word and an edge at least one
    // operand word, so the word count bounds both lists too.
    const size_t expected = std::min<size_t>(bound, spirvWordCount);
    instructions.reserve(expected);
    listNodes.reserve(expected);
    results.assign(bound, Result{});

    size_t position = HeaderWords;
    while (position < spirvWordCount) {
        const uint32_t opcode = opcodeOf(spirvWords[position]);
        // The first word packs the count above the opcode: 0x0004002B is opcode 43 with four
        // words, the first word included.
        const uint32_t wordCount = wordCountOf(spirvWords[position]);
        // A count of 0 would never advance; a long one would read past the end.
        if (wordCount == 0) {
            std::fprintf(stderr, "SPIR-V Parsing error. Instruction at word %zu has a word count of 0.\n", position);
            return false;
        }
        // Comparing with the words left avoids an overflowing sum, and the loop condition keeps
        // the subtraction from wrapping. At word 18 of 20, a count of 4 exceeds the 2 left.
        if (wordCount > spirvWordCount - position) {
            std::fprintf(stderr,
                         "SPIR-V Parsing error. Instruction at word %zu has %u words, past the end of the module.\n",
                         position, wordCount);
            return false;
        }
        bool hasResult = false, hasResultType = false;
        resultAndType(opcode, &hasResult, &hasResultType);
        const uint32_t index = uint32_t(instructions.size());
        if (hasResult) {
            if (wordCount < (hasResultType ? 3u : 2u)) {
                std::fprintf(stderr, "SPIR-V Parsing error. Instruction at word %zu (%s) has too few words.\n",
                             position, OpcodeText(opcode).text);
                return false;
            }
            const uint32_t id = spirvWords[position + (hasResultType ? 2 : 1)];
            if (id >= bound) {
                std::fprintf(stderr, "SPIR-V Parsing error. Invalid Result ID: %u.\n", id);
                return false;
            }
            results[id].instructionIndex = index;
        }
        if (opcode == SpvOpDecorate || opcode == SpvOpMemberDecorate) {
            decorations.push_back({index});
        } else if (opcode == SpvOpPhi) {
            phis.push_back({index});
        }
        instructions.push_back({uint32_t(position), None});
        position += wordCount;
    }
    return true;
}

// Needs the complete results table, because branches and phis may name ids that are defined
// further down. Edges run from a definition to its user, from a merge or branch to its target
// labels, and from a parent label to the phi that lists it.
bool Shader::process() {
    bool hasSwitch = false;
    // The defining instruction of `id`, or None after printing `invalid` or
    // the undefined-result message.
    const auto definition = [&](uint32_t id, const char *invalid) -> uint32_t {
        if (id >= results.size()) {
            std::fprintf(stderr, invalid, id);
            return None;
        }
        if (results[id].instructionIndex == None) {
            std::fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", id);
            return None;
        }
        return results[id].instructionIndex;
    };
    // The OpLabel that `id` names, or None after printing `invalid`.
    const auto label = [&](uint32_t id, const char *invalid) -> uint32_t {
        if (id < results.size() && results[id].instructionIndex != None) {
            const uint32_t index = results[id].instructionIndex;
            if (opcodeOf(spirvWords[instructions[index].wordIndex]) == SpvOpLabel) return index;
        }
        std::fprintf(stderr, invalid, id);
        return None;
    };

    for (uint32_t i = 0; i < instructions.size(); i++) {
        const uint32_t *words = spirvWords + instructions[i].wordIndex;
        const uint32_t opcode = opcodeOf(words[0]);
        const uint32_t wordCount = wordCountOf(words[0]);
        if (!isSupportedOpcode(opcode)) {
            std::fprintf(stderr, "%s is not supported yet.\n", OpcodeText(opcode).text);
            return false;
        }
        // The count is tested before words[2] is read, as the minimum length has not been checked
        // yet. A SpecId decoration needs a fourth word for its number, and a phi has three words
        // plus pairs, so an even count means half a pair.
        const bool specId = opcode == SpvOpDecorate && wordCount >= 3 && words[2] == SpvDecorationSpecId;
        if (wordCount < minimumWordCount(opcode) || (specId && wordCount < 4) ||
            (opcode == SpvOpPhi && wordCount % 2 == 0)) {
            std::fprintf(stderr, "SPIR-V Parsing error. Instruction %u (%s) has too few words.\n", i,
                         OpcodeText(opcode).text);
            return false;
        }

        bool hasResult = false, hasResultType = false;
        resultAndType(opcode, &hasResult, &hasResultType);
        if (hasResultType) {
            const uint32_t type = definition(words[1], "SPIR-V Parsing error. Invalid Type ID: %u.\n");
            if (type == None) return false;
            addEdge(type, i);
            // The first integer constant in module order wins. Its result id, words[2], later
            // stands in as the selector of folded switches.
            if (opcode == SpvOpConstant && defaultSwitchOpConstantInt == None &&
                opcodeOf(spirvWords[instructions[type].wordIndex]) == SpvOpTypeInt) {
                defaultSwitchOpConstantInt = words[2];
            }
        }

        bool valid = true;
        forEachIdOperand(words, wordCount, [&](uint32_t position) {
            // The callback has no way to end the walk, so after one bad operand the rest are
            // skipped and a single message is printed.
            if (!valid) return;
            const uint32_t operand = definition(words[position], "SPIR-V Parsing error. Invalid Operand ID: %u.\n");
            if (operand == None) {
                valid = false;
                return;
            }
            addEdge(operand, i);
        });
        if (!valid) return false;

        if (isMergeOrBranch(opcode)) {
            forEachLabelOperand(words, wordCount, [&](uint32_t position) {
                if (!valid) return;
                const uint32_t target = label(words[position], "SPIR-V Parsing error. Invalid Operand ID: %u.\n");
                if (target == None) {
                    valid = false;
                    return;
                }
                addEdge(i, target);
            });
            if (!valid) return false;
            hasSwitch = hasSwitch || opcode == SpvOpSwitch;
        }

        if (opcode == SpvOpPhi) {
            // Values sit at 3, 5 and so on, with their parent labels at 4, 6 and so on.
            for (uint32_t position = 4; position < wordCount; position += 2) {
                const uint32_t parent = label(words[position], "SPIR-V Parsing error. Invalid Parent ID: %u.\n");
                if (parent == None) return false;
                addEdge(parent, i);
            }
        }

        if (specId) {
            const uint32_t target = definition(words[1], "SPIR-V Parsing error. Invalid Operand ID: %u.\n");
            if (target == None) return false;
            const uint32_t id = words[3];
            if (id > MaxSpecId) {
                std::fprintf(stderr, "SPIR-V Parsing error. SpecId %u is above the supported %u.\n", id, MaxSpecId);
                return false;
            }
            // The table is indexed by SpecId, so a first id of 7 grows it to eight entries and
            // leaves 0 to 6 without a decoration. The MaxSpecId check above bounds that growth.
            if (specializations.size() <= id) specializations.resize(size_t(id) + 1);
            // Only one decoration could be removed and one constant patched:
            // the other would be left behind, making the output invalid.
            if (specializations[id].decorationInstructionIndex != None) {
                std::fprintf(stderr, "SPIR-V Parsing error. SpecId %u is declared twice.\n", id);
                return false;
            }
            specializations[id] = {target, i};
        }
    }

    if (hasSwitch && defaultSwitchOpConstantInt == None) {
        std::fprintf(stderr, "Unable to find an OpConstantInt to use as replacement for switches. Adding this "
                             "instruction automatically is not supported yet.\n");
        return false;
    }
    return true;
}

bool Shader::sort() {
    const size_t count = instructions.size();
    instructionInDegrees.assign(count, 0);
    instructionOutDegrees.assign(count, 0);
    for (uint32_t i = 0; i < count; i++) {
        for (uint32_t node = instructions[i].adjacentListIndex; node != None; node = listNodes[node].nextListIndex) {
            instructionInDegrees[listNodes[node].instructionIndex]++;
            instructionOutDegrees[i]++;
        }
    }

    // Kahn's sort with a stack; levels follow the longest path from a root.
    std::vector<uint32_t> remaining(instructionInDegrees);
    std::vector<uint32_t> stack, sequence, levels(count, 0);
    sequence.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        if (remaining[i] == 0) stack.push_back(i);
    }
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        sequence.push_back(i);
        for (uint32_t node = instructions[i].adjacentListIndex; node != None; node = listNodes[node].nextListIndex) {
            const uint32_t next = listNodes[node].instructionIndex;
            if (--remaining[next] == 0) stack.push_back(next);
        }
    }
    // An instruction on a cycle, or behind one, never gets down to 0 and so is missing from the
    // sequence.
    if (sequence.size() < count) {
        std::fprintf(stderr, "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph "
                             "(possibly from loop operations).\n");
        return false;
    }
    // The sequence puts each instruction after all its predecessors, so levels[i] is final when it
    // is read here. A node reached both directly from a root and through a chain of three edges
    // gets level 3, not 1.
    for (const uint32_t i : sequence) {
        for (uint32_t node = instructions[i].adjacentListIndex; node != None; node = listNodes[node].nextListIndex) {
            uint32_t &level = levels[listNodes[node].instructionIndex];
            level = std::max(level, levels[i] + 1);
        }
    }
    std::vector<InstructionSort> order(count);
    for (uint32_t i = 0; i < count; i++) order[i] = {i, levels[i]};
    // std::sort is not stable, so the order within one level rests on the comparison
    // InstructionSort defines.
    std::sort(order.begin(), order.end());
    instructionOrder.resize(count);
    for (uint32_t i = 0; i < count; i++) instructionOrder[i] = order[i].instructionIndex;
    return true;
}

} // namespace vantrel

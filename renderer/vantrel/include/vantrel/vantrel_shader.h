// A SPIR-V module parsed once for respecialisation.
//
// `Shader` indexes the caller's words (it never copies them): every
// instruction, which instruction defines each id, the SpecId decorations, the
// decorations and phis, and a graph whose edges run from each result to its
// users, from each branch or merge to the labels it names, and from each
// phi's parent labels to the phi. `sort` orders the instructions by their
// depth in that graph, which is the order the optimizer evaluates them in.
//
// Problems are reported as one line on standard error and a false result;
// nothing is thrown. After a successful parse the Shader is read-only and may
// be shared by any number of threads running the optimizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

inline constexpr uint32_t None = 0xFFFFFFFFu;
// A word holding this value has been deleted by the optimizer.
inline constexpr uint32_t DeletedWord = 0xFFFFFFFFu;
// The newest SPIR-V version the library reads (1.6).
inline constexpr uint32_t MaxSpirvVersion = 0x10600;
// Modules whose id bound is above this are refused: the result table holds
// one entry per id.
inline constexpr uint32_t MaxIdBound = 0x3FFFFF;
// SpecIds index a table; larger ones are refused.
inline constexpr uint32_t MaxSpecId = 0xFFFF;

struct Instruction {
    uint32_t wordIndex = None;          // first word in `spirvWords`
    uint32_t adjacentListIndex = None;  // head of the outgoing edges in `listNodes`
};

struct Result {
    uint32_t instructionIndex = None;   // the defining instruction
};

struct Specialization {
    uint32_t constantInstructionIndex = None;   // the constant the SpecId names
    uint32_t decorationInstructionIndex = None; // the SpecId OpDecorate
};

struct Decoration {
    uint32_t instructionIndex = None;
};

struct Phi {
    uint32_t instructionIndex = None;
};

struct ListNode {
    uint32_t instructionIndex = None;   // the other end of the edge
    uint32_t nextListIndex = None;
};

struct InstructionSort {
    uint32_t instructionIndex = None;
    uint32_t instructionLevel = 0;
    bool operator<(const InstructionSort &other) const {
        return instructionLevel != other.instructionLevel ? instructionLevel < other.instructionLevel
                                                          : instructionIndex < other.instructionIndex;
    }
};

struct Shader {
    const uint32_t *spirvWords = nullptr; // not owned; must outlive the Shader unchanged
    size_t spirvWordCount = 0;
    std::vector<Instruction> instructions;       // after the 5-word header, in module order
    std::vector<uint32_t> instructionInDegrees;
    std::vector<uint32_t> instructionOutDegrees;
    std::vector<uint32_t> instructionOrder;      // evaluation order (by level, then index)
    std::vector<Result> results;                 // one per id below the bound
    std::vector<Specialization> specializations; // indexed by SpecId
    std::vector<Decoration> decorations;         // OpDecorate and OpMemberDecorate
    std::vector<Phi> phis;
    std::vector<ListNode> listNodes;
    // The first OpConstant of an integer type: the selector of folded switches.
    uint32_t defaultSwitchOpConstantInt = None;

    Shader() = default;
    // Parses; the outcome is not returned (use `parse` when it matters).
    Shader(const void *data, size_t size);

    // clear, parseWords, process, sort; true only when all succeed.
    bool parse(const void *data, size_t size);
    // Forgets the module, keeping the capacity of every list.
    void clear();
    // Appends a node and returns its index.
    uint32_t addToList(uint32_t instructionIndex, uint32_t nextListIndex);

    bool parseWords(const void *data, size_t size);
    bool process();
    bool sort();

private:
    void addEdge(uint32_t from, uint32_t to);
};

} // namespace vantrel

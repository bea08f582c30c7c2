// Test fixtures for the respecialiser: modules written as SPIR-V assembly
// text (assembled in process by the SPIR-V tools' library, the code behind
// spirv-as), outputs checked by that library's validator (spirv-val's code)
// and read back instruction by instruction.
//
// Every id defined in a fixture as "%name = ..." gets an OpName, so tests
// find ids by name (`id("name")`) even after the optimizer strips the names.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.h>
#include <spirv-tools/libspirv.hpp>

#include "vantrel/vantrel_optimizer.h"
#include "vantrel/vantrel_shader.h"

namespace vantrel_test {

// Assembles `text`; fails the test (and returns nothing) on an assembly error.
inline std::vector<uint32_t> assemble(const std::string &text) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    std::string messages;
    tools.SetMessageConsumer([&](spv_message_level_t, const char *, const spv_position_t &position, const char *text) {
        messages += "line " + std::to_string(position.line) + ": " + text + "\n";
    });
    std::vector<uint32_t> words;
    if (!tools.Assemble(text, &words)) {
        ADD_FAILURE() << "fixture does not assemble:\n" << messages << text;
        words.clear();
    }
    return words;
}

// Empty when `words` is a valid Vulkan 1.0 module, else the validator's text.
inline std::string validate(const uint32_t *words, size_t wordCount) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    std::string messages;
    tools.SetMessageConsumer([&](spv_message_level_t, const char *, const spv_position_t &, const char *text) {
        messages += std::string(text) + "\n";
    });
    if (tools.Validate(words, wordCount)) return {};
    return messages.empty() ? std::string("invalid module\n") : messages;
}

inline std::string disassemble(const uint32_t *words, size_t wordCount) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    std::string text;
    tools.Disassemble(words, wordCount, &text, SPV_BINARY_TO_TEXT_OPTION_NO_HEADER);
    return text;
}

inline std::vector<uint32_t> toWords(const std::vector<uint8_t> &bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// One decoded instruction: its opcode and the words after the first.
struct Inst {
    uint32_t opcode = 0;
    std::vector<uint32_t> operands;
};

inline std::vector<Inst> decode(const std::vector<uint32_t> &words) {
    std::vector<Inst> instructions;
    for (size_t position = 5; position < words.size();) {
        const uint32_t count = words[position] >> 16;
        if (count == 0 || position + count > words.size()) {
            ADD_FAILURE() << "output is not a sequence of whole instructions at word " << position;
            break;
        }
        Inst inst{words[position] & 0xFFFF, {}};
        inst.operands.assign(words.begin() + position + 1, words.begin() + position + count);
        instructions.push_back(inst);
        position += count;
    }
    return instructions;
}

// A module written as assembly. `header` holds the capability, memory model,
// entry point and execution mode lines; `body` the rest (decorations first).
class Module {
public:
    Module(const std::string &header, const std::string &body) {
        std::string names;
        std::set<std::string> seen;
        const std::regex definition(R"(%([A-Za-z_][A-Za-z0-9_]*)\s*=)");
        const std::string both = header + body;
        for (auto it = std::sregex_iterator(both.begin(), both.end(), definition); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[1];
            if (seen.insert(name).second) names += "OpName %" + name + " \"" + name + "\"\n";
        }
        text = header + names + body;
        words = assemble(text);
        readNames();
    }

    // The id the fixture called `name`; fails the test when there is none.
    uint32_t id(const std::string &name) const {
        const auto found = ids.find(name);
        if (found == ids.end()) {
            ADD_FAILURE() << "no id called " << name;
            return 0;
        }
        return found->second;
    }

    bool parse(vantrel::Shader &shader) const { return shader.parse(words.data(), words.size() * 4); }

    std::string text;
    std::vector<uint32_t> words;

private:
    void readNames() {
        for (size_t position = 5; position < words.size();) {
            const uint32_t count = words[position] >> 16;
            if (count == 0) break;
            if ((words[position] & 0xFFFF) == SpvOpName && count >= 3) {
                ids[reinterpret_cast<const char *>(&words[position + 2])] = words[position + 1];
            }
            position += count;
        }
    }
    std::map<std::string, uint32_t> ids;
};

// Spec constants for ids 0, 1, 2, ... with one word each.
inline std::vector<vantrel::SpecConstant> specConstants(std::initializer_list<uint32_t> values) {
    std::vector<vantrel::SpecConstant> constants;
    uint32_t specId = 0;
    for (const uint32_t value : values) constants.push_back({specId++, {value}});
    return constants;
}

// The result of one run: the output words and its decoded instructions.
struct Output {
    bool ok = false;
    std::string errors; // standard error of the run
    std::vector<uint32_t> words;
    std::vector<Inst> instructions;

    // The instruction that defines `id`, or null.
    const Inst *definition(uint32_t id) const {
        for (const Inst &inst : instructions) {
            bool hasResult = false, hasResultType = false;
            SpvHasResultAndType(static_cast<SpvOp>(inst.opcode), &hasResult, &hasResultType);
            const size_t at = hasResultType ? 1 : 0;
            if (hasResult && inst.operands.size() > at && inst.operands[at] == id) return &inst;
        }
        return nullptr;
    }
    bool defines(uint32_t id) const { return definition(id) != nullptr; }
    size_t count(uint32_t opcode) const {
        size_t n = 0;
        for (const Inst &inst : instructions) n += inst.opcode == opcode;
        return n;
    }
    // The first instruction with `opcode`, or null.
    const Inst *first(uint32_t opcode) const {
        for (const Inst &inst : instructions) {
            if (inst.opcode == opcode) return &inst;
        }
        return nullptr;
    }
};

// Runs the optimizer on a parsed shader, capturing its standard error. A
// successful output must be a valid module.
inline Output run(const vantrel::Shader &shader, const std::vector<vantrel::SpecConstant> &constants,
                  bool removeDeadCode = true) {
    Output output;
    std::vector<uint8_t> bytes;
    testing::internal::CaptureStderr();
    output.ok = vantrel::Optimizer::run(shader, constants.data(), uint32_t(constants.size()), bytes,
                                        vantrel::Options{removeDeadCode});
    output.errors = testing::internal::GetCapturedStderr();
    if (!output.ok) return output;
    output.words = toWords(bytes);
    output.instructions = decode(output.words);
    const std::string invalid = validate(output.words.data(), output.words.size());
    EXPECT_EQ(invalid, "") << disassemble(output.words.data(), output.words.size());
    return output;
}

} // namespace vantrel_test

// Parsing modules into a Shader: every refused module gets its one line on
// standard error, accepted ones get the instruction graph the optimizer
// relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "vantrel_modules.h"

namespace {

using vantrel::Shader;
using namespace vantrel_test;

// Parses into a Shader local to the call, so nothing carries over between cases, and returns the
// text written to standard error while parse ran. The result of parse goes out through ok. The
// size is in bytes and is passed on unchanged, which lets a caller cut a module in the middle of a
// word.
std::string parseErrors(const std::vector<uint32_t> &words, size_t bytes, bool *ok) {
    Shader shader;
    // Capture has to start before parse and end after it. GoogleTest allows one stderr capture at
    // a time, and GetCapturedStderr closes this one, so the next call can open its own.
    testing::internal::CaptureStderr();
    *ok = shader.parse(words.data(), bytes);
    return testing::internal::GetCapturedStderr();
}

// A module with a selection on a specialised constant.
Module selectionModule() {
    // %c0 is an integer OpConstant, so parsing has a switch selector to pick. %merge is named
    // three times, by the OpSelectionMerge and by both OpBranch instructions; the graph test
    // counts on that.
    return fragment("OpDecorate %sc SpecId 0\n", "%c0 = OpConstant %uint 0\n%sc = OpSpecConstant %uint 0\n", R"(
%cond = OpIEqual %bool %sc %c0
OpSelectionMerge %merge None
OpBranchConditional %cond %a %b
%a = OpLabel
OpStore %out %f1
OpBranch %merge
%b = OpLabel
OpStore %out %f2
OpBranch %merge
%merge = OpLabel
OpReturn)");
}

// The format must hold exactly one unsigned conversion, since value is the only argument. snprintf
// cuts a line longer than 255 characters instead of overrunning the buffer.
std::string text(const char *format, uint32_t value) {
    char line[256];
    std::snprintf(line, sizeof line, format, value);
    return line;
}

TEST(VantrelParse, RefusedModulesNameTheirFault) {
    const Module selection = selectionModule();
    const std::vector<uint32_t> &good = selection.words;
    // Overwriting the final one-word instruction damages the module without moving any other word.
    // The word count messages report this word position.
    const uint32_t last = uint32_t(good.size() - 1); // OpFunctionEnd, one word
    // The message about too few words numbers instructions, not words, so it needs this second
    // position for the same OpFunctionEnd.
    const uint32_t lastIndex = uint32_t(decode(good).size() - 1);

    const Module specTrue = fragment("", "%t = OpSpecConstantTrue %bool\n", "OpReturn");
    // The module's one integer value is an OpSpecConstant, which does not qualify as the selector,
    // and its OpSwitch makes a selector necessary.
    const Module noIntConstant = fragment("OpDecorate %sc SpecId 0\n", "%sc = OpSpecConstant %uint 0\n", R"(
OpSelectionMerge %merge None
OpSwitch %sc %merge 1 %one
%one = OpLabel
OpBranch %merge
%merge = OpLabel
OpReturn)");
    // %nowhere has a name and a use, but no instruction defines it as a result.
    const Module undefined = fragment("", "%c1 = OpConstant %uint 1\n", R"(
OpName %nowhere "nowhere"
%x = OpIAdd %uint %c1 %nowhere
OpReturn)");
    // OpPhi operands come in pairs of value and parent label. The first %c1 is a proper value; the
    // second stands where a label belongs.
    const Module phiOfConstant = fragment("", "%c1 = OpConstant %uint 1\n", R"(
OpBranch %next
%next = OpLabel
%p = OpPhi %uint %c1 %c1
OpReturn)");
    // The loop's exit depends on a phi of its header: a cycle in the graph.
    const Module loop = fragment("", "%c0 = OpConstant %uint 0\n%c1 = OpConstant %uint 1\n%c4 = OpConstant %uint 4\n",
                                 R"(
OpBranch %header
%header = OpLabel
%i = OpPhi %uint %c0 %entry %next %body
%more = OpULessThan %bool %i %c4
OpLoopMerge %exit %body None
OpBranchConditional %more %body %exit
%body = OpLabel
%next = OpIAdd %uint %i %c1
OpBranch %header
%exit = OpLabel
OpReturn)");

    const Module twice = fragment("OpDecorate %sa SpecId 3\nOpDecorate %sb SpecId 3\n",
                                  "%sa = OpSpecConstant %uint 0\n%sb = OpSpecConstant %uint 1\n", "OpReturn");

    struct Case {
        const char *name;
        std::vector<uint32_t> words;
        size_t bytes; // 0: all of them
        std::string expected;
    };
    // Each change works on its own copy of the good module, so a refusal comes from that one edit
    // and cases cannot affect each other.
    const auto with = [&](std::function<void(std::vector<uint32_t> &)> change) {
        std::vector<uint32_t> words = good;
        change(words);
        return words;
    };
    // An instruction's first word holds its word count in the high 16 bits and its opcode in the
    // low 16: (2u << 16) | 0x0038 is an OpFunctionEnd claiming two words where one remains. Word 3
    // is the id bound, which ids must stay below, so a bound equal to %fn's id already refuses
    // %fn. Several cases sit one step past a limit: 19 bytes against the 20-byte header, 0x10601
    // against 0x10600, 0x400000 against 0x3FFFFF.
    const Case cases[] = {
        {"19 bytes", good, 19, "Not enough words in SPIR-V.\n"},
        {"bad magic", with([](auto &w) { w[0] = 0x03022307; }), 0, "Invalid SPIR-V Magic Number on header.\n"},
        {"version 0x10601", with([](auto &w) { w[1] = 0x10601; }), 0,
         "SPIR-V Version is too new for the library. Max version for the library is 0x10600.\n"},
        {"unsupported opcode", specTrue.words, 0, "OpSpecConstantTrue is not supported yet.\n"},
        {"opcode the grammar lacks", with([&](auto &w) { w[last] = (1u << 16) | 0x7FFF; }), 0,
         "Opcode 32767 is not supported yet.\n"},
        {"word count 0", with([&](auto &w) { w[last] = 0x0038; }), 0,
         text("SPIR-V Parsing error. Instruction at word %u has a word count of 0.\n", last)},
        {"word count past the end", with([&](auto &w) { w[last] = (2u << 16) | 0x0038; }), 0,
         text("SPIR-V Parsing error. Instruction at word %u has 2 words, past the end of the module.\n", last)},
        {"result id not below the bound", with([&](auto &w) { w[3] = selection.id("fn"); }), 0,
         text("SPIR-V Parsing error. Invalid Result ID: %u.\n", selection.id("fn"))},
        {"id bound above the limit", with([](auto &w) { w[3] = 0x400000; }), 0,
         "SPIR-V Parsing error. ID bound 4194304 is above the supported 0x3FFFFF.\n"},
        {"undefined operand", undefined.words, 0,
         text("SPIR-V Parsing error. Result %u is not valid.\n", undefined.id("nowhere"))},
        {"phi parent that is no label", phiOfConstant.words, 0,
         text("SPIR-V Parsing error. Invalid Parent ID: %u.\n", phiOfConstant.id("c1"))},
        {"instruction too short", with([&](auto &w) { w[last] = (1u << 16) | 249; }), 0,
         text("SPIR-V Parsing error. Instruction %u (OpBranch) has too few words.\n", lastIndex)},
        {"duplicate SpecId", twice.words, 0, "SPIR-V Parsing error. SpecId 3 is declared twice.\n"},
        {"switch without an integer constant", noIntConstant.words, 0,
         "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction automatically "
         "is not supported yet.\n"},
        {"loop-carried phi", loop.words, 0,
         "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly from loop "
         "operations).\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = true;
        // A size of 0 selects the whole module, converted from words to bytes.
        const std::string errors = parseErrors(c.words, c.bytes != 0 ? c.bytes : c.words.size() * 4, &ok);
        EXPECT_FALSE(ok);
        // The whole captured text is compared, so a second message or a missing newline fails too.
        EXPECT_EQ(errors, c.expected);
    }
}

TEST(VantrelParse, HeaderOnlyAndNewestVersionParse) {
    // Five words make the smallest module accepted: magic, newest version, generator, id bound and
    // schema. A bound of 1 leaves no usable id, as ids start at 1.
    const std::vector<uint32_t> header = {0x07230203, 0x10600, 0, 1, 0};
    bool ok = false;
    EXPECT_EQ(parseErrors(header, 20, &ok), "");
    EXPECT_TRUE(ok);
    // parseErrors discards its Shader, so a second one is built here to inspect the tables.
    Shader shader(header.data(), 20);
    EXPECT_TRUE(shader.instructions.empty());
    EXPECT_TRUE(shader.instructionOrder.empty());
    // Having no integer constant is accepted as long as no OpSwitch needs one.
    EXPECT_EQ(shader.defaultSwitchOpConstantInt, vantrel::None);
}

TEST(VantrelParse, SwitchTakesTheFirstIntegerConstantOfAnyWidth) {
    const Module module(R"(OpCapability Shader
OpCapability Int64
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main"
OpExecutionMode %main OriginUpperLeft
)",
                        R"(OpDecorate %sc SpecId 0
%void = OpTypeVoid
%fn = OpTypeFunction %void
%float = OpTypeFloat 32
%uint = OpTypeInt 32 0
%ulong = OpTypeInt 64 0
%fhalf = OpConstant %float 0.5
%wide = OpConstant %ulong 7
%narrow = OpConstant %uint 3
%sc = OpSpecConstant %uint 0
%main = OpFunction %void None %fn
%entry = OpLabel
OpSelectionMerge %merge None
OpSwitch %sc %merge 1 %one
%one = OpLabel
OpBranch %merge
%merge = OpLabel
OpReturn
OpFunctionEnd
)");
    Shader shader;
    ASSERT_TRUE(module.parse(shader));
    // %fhalf comes first but is a float; %wide precedes %narrow, so the 64-bit constant wins over
    // the 32-bit one.
    EXPECT_EQ(shader.defaultSwitchOpConstantInt, module.id("wide"));
    // Stops the test on an empty table, before entry 0 is read.
    ASSERT_GT(shader.specializations.size(), 0u);
    EXPECT_NE(shader.specializations[0].constantInstructionIndex, vantrel::None);
}

TEST(VantrelParse, ParsingAgainEqualsAFreshParse) {
    const Module first = selectionModule();
    // No integer constant: the first module's switch selector must not stay.
    const Module second = fragment("", "", R"(
%x = OpFAdd %float %f1 %f2
OpReturn)");
    Shader reused;
    ASSERT_TRUE(first.parse(reused));
    // The first parse leaves a specialisation, its decoration, a larger graph and a selector
    // behind; the second has to clear all of them.
    ASSERT_TRUE(second.parse(reused));
    Shader fresh;
    ASSERT_TRUE(second.parse(fresh));
    EXPECT_EQ(reused.spirvWordCount, fresh.spirvWordCount);
    EXPECT_EQ(reused.instructions.size(), fresh.instructions.size());
    // A failed size check above does not end the test, so the shorter length keeps the indexing
    // within both vectors.
    for (size_t i = 0; i < std::min(reused.instructions.size(), fresh.instructions.size()); i++) {
        EXPECT_EQ(reused.instructions[i].wordIndex, fresh.instructions[i].wordIndex);
        EXPECT_EQ(reused.instructions[i].adjacentListIndex, fresh.instructions[i].adjacentListIndex);
    }
    EXPECT_EQ(reused.instructionInDegrees, fresh.instructionInDegrees);
    EXPECT_EQ(reused.instructionOutDegrees, fresh.instructionOutDegrees);
    EXPECT_EQ(reused.instructionOrder, fresh.instructionOrder);
    // These tables are compared by size, which reveals entries left over from the first module.
    EXPECT_EQ(reused.results.size(), fresh.results.size());
    EXPECT_EQ(reused.specializations.size(), fresh.specializations.size());
    EXPECT_EQ(reused.decorations.size(), fresh.decorations.size());
    EXPECT_EQ(reused.phis.size(), fresh.phis.size());
    EXPECT_EQ(reused.listNodes.size(), fresh.listNodes.size());
    EXPECT_EQ(reused.defaultSwitchOpConstantInt, fresh.defaultSwitchOpConstantInt);
    // Confirms that the second module really has no selector; otherwise the equality above could
    // hold without showing a reset.
    EXPECT_EQ(fresh.defaultSwitchOpConstantInt, vantrel::None);
}

TEST(VantrelParse, GraphDegreesAndEvaluationOrder) {
    const Module module = selectionModule();
    Shader shader;
    ASSERT_TRUE(module.parse(shader));
    // Goes from name to id to the index of the defining instruction, which is how the degree
    // arrays are addressed.
    const auto index = [&](const std::string &name) { return shader.results[module.id(name)].instructionIndex; };
    // An instruction absent from the order gets the order's size, so it ranks after everything
    // present.
    const auto position = [&](uint32_t instruction) {
        return std::find(shader.instructionOrder.begin(), shader.instructionOrder.end(), instruction) -
               shader.instructionOrder.begin();
    };
    // A label's in-degree counts the branches and merges naming it.
    EXPECT_EQ(shader.instructionInDegrees[index("merge")], 3u);
    // Only the OpBranchConditional names %a.
    EXPECT_EQ(shader.instructionInDegrees[index("a")], 1u);
    // A result's out-degree counts its uses: the comparison and the SpecId decoration.
    EXPECT_EQ(shader.instructionOutDegrees[index("sc")], 2u);
    EXPECT_EQ(shader.instructionOutDegrees[index("cond")], 1u);
    // Definitions come before their users; independent roots keep module order.
    EXPECT_LT(position(index("sc")), position(index("cond")));
    EXPECT_LT(position(index("c0")), position(index("cond")));
    // These three types take no id operands, so nothing but module order ranks them.
    EXPECT_LT(position(index("void")), position(index("bool")));
    EXPECT_LT(position(index("bool")), position(index("uint")));
    EXPECT_EQ(shader.specializations.size(), 1u);
    EXPECT_EQ(shader.specializations[0].constantInstructionIndex, index("sc"));
    EXPECT_EQ(shader.defaultSwitchOpConstantInt, module.id("c0"));
}

} // namespace

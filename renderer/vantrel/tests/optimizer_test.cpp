// Specialising fixture modules: patched constants, folded results and
// branches, deleted blocks and results, compacted phis. Every output that a
// run accepts must pass the validator and keep the input's header.
#include <gtest/gtest.h>

#include "vantrel_modules.h"

namespace {

using vantrel::Shader;
using namespace vantrel_test;

// With %sc at 0 the comparison is true and control goes to %a; with any other value it goes to %b.
// The two blocks store different constants, so neither can pass for the other. Ids such as %bool,
// %out and %f1 must come from the text that fragment puts around this.
const std::string SelectionCode = R"(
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
OpReturn)";

// The declared default of %sc is 0, so a run that patches in 1 takes the opposite branch from the
// one the default would take.
Module selectionModule() {
    return fragment("OpDecorate %sc SpecId 0\n", "%c0 = OpConstant %uint 0\n%sc = OpSpecConstant %uint 0\n",
                    SelectionCode);
}

// Parses `module` and runs it; the header of the output must be the input's.
Output specialise(const Module &module, const std::vector<vantrel::SpecConstant> &constants,
                  bool removeDeadCode = true) {
    Shader shader;
    // Has to be EXPECT_TRUE: the fatal ASSERT macros return without a value and do not compile in
    // a function that returns one.
    EXPECT_TRUE(module.parse(shader));
    Output output = run(shader, constants, removeDeadCode);
    // A refused run skips the header comparison, since it promises no words to compare; callers
    // check output.ok themselves.
    if (output.ok) {
        EXPECT_EQ(std::vector<uint32_t>(output.words.begin(), output.words.begin() + 5),
                  std::vector<uint32_t>(module.words.begin(), module.words.begin() + 5))
            << "the header, id bound included, is copied unchanged";
    }
    return output;
}

// Builds a module from a header and instructions, so that an expected result can be compared word
// for word. The count in the upper half includes the opcode word, hence the + 1: OpConstant with
// three operands gives 4 << 16 | 43, or 0x0004002B.
std::vector<uint32_t> encode(const std::vector<uint32_t> &header, const std::vector<Inst> &instructions) {
    std::vector<uint32_t> words = header;
    for (const Inst &inst : instructions) {
        words.push_back(uint32_t(inst.operands.size() + 1) << 16 | inst.opcode);
        words.insert(words.end(), inst.operands.begin(), inst.operands.end());
    }
    return words;
}

TEST(VantrelOptimizer, WithoutDeadCodeRemovalOnlyThePatchChanges) {
    const Module module = selectionModule();
    const Output output = specialise(module, specConstants({1}), false);
    ASSERT_TRUE(output.ok) << output.errors;
    // Expected: the constant becomes OpConstant 1, its SpecId decoration goes.
    std::vector<Inst> expected;
    // Each instruction is copied, so the edits below touch just the expected list. Both opcodes
    // keep what matters in fixed places: a decoration has its kind in operands[1], while a
    // constant has its type, result id and value in operands 0, 1 and 2.
    for (Inst inst : decode(module.words)) {
        // Testing the decoration kind as well keeps the output variable's Location, which must
        // survive.
        if (inst.opcode == SpvOpDecorate && inst.operands[1] == SpvDecorationSpecId) continue;
        if (inst.opcode == SpvOpSpecConstant && inst.operands[1] == module.id("sc")) {
            inst.opcode = SpvOpConstant;
            inst.operands[2] = 1;
        }
        expected.push_back(inst);
    }
    EXPECT_EQ(output.words, encode({module.words.begin(), module.words.begin() + 5}, expected));
    // Debug names survive here; they are stripped only when dead-code removal is on.
    EXPECT_GT(output.count(SpvOpName), 0u);
}

TEST(VantrelOptimizer, SpecIdsWithoutValuesStayVariable) {
    // The first run switches removal off, so that ignoring an unknown SpecId can be checked as an
    // exact copy. The second leaves it on: had the default of 0 been used for folding, the
    // condition would be true and %b would be gone, so finding both blocks shows that an unset
    // constant counts as unknown.
    const Module module = selectionModule();
    // SpecId 7 is not declared: ignored, nothing changes.
    const Output undeclared = specialise(module, {{7, {5}}}, false);
    ASSERT_TRUE(undeclared.ok) << undeclared.errors;
    EXPECT_EQ(undeclared.words, module.words);
    // SpecId 0 without a value: still an OpSpecConstant, the branch stays.
    const Output unset = specialise(module, {});
    ASSERT_TRUE(unset.ok) << unset.errors;
    EXPECT_EQ(unset.count(SpvOpSpecConstant), 1u);
    EXPECT_EQ(unset.count(SpvOpBranchConditional), 1u);
    EXPECT_TRUE(unset.defines(module.id("a")));
    EXPECT_TRUE(unset.defines(module.id("b")));
    EXPECT_EQ(unset.count(SpvOpName), 0u) << "names are stripped with dead-code removal";
}

TEST(VantrelOptimizer, ConstantSelectionBranchesStraightToTheTakenBlock) {
    const Module module = selectionModule();
    // For 0, %cond is 0 == 0 and %a is taken; for 1 it is false and %b is taken. Running both
    // values shows that the choice follows the patched value and not the order of the targets.
    for (const uint32_t value : {0u, 1u}) {
        SCOPED_TRACE(value);
        const Output output = specialise(module, specConstants({value}));
        ASSERT_TRUE(output.ok) << output.errors;
        const uint32_t taken = module.id(value == 0 ? "a" : "b");
        const uint32_t other = module.id(value == 0 ? "b" : "a");
        const Inst *branch = output.first(SpvOpBranch);
        ASSERT_NE(branch, nullptr);
        EXPECT_EQ(branch->operands, std::vector<uint32_t>{taken}) << "the entry block's branch comes first";
        // SPIR-V allows a selection merge only right before a conditional branch or a switch, so
        // it has to go once the branch is unconditional.
        EXPECT_EQ(output.count(SpvOpSelectionMerge), 0u);
        EXPECT_EQ(output.count(SpvOpBranchConditional), 0u);
        // The comparison lost its last user when the branch folded, so it is removed together with
        // its result id.
        EXPECT_EQ(output.count(SpvOpIEqual), 0u);
        EXPECT_FALSE(output.defines(module.id("cond")));
        EXPECT_FALSE(output.defines(other));
        EXPECT_TRUE(output.defines(taken));
        EXPECT_TRUE(output.defines(module.id("merge")));
        EXPECT_EQ(output.count(SpvOpSpecConstant), 0u);
        EXPECT_EQ(output.count(SpvOpDecorate), 1u) << "only the output's location stays";
    }
}

TEST(VantrelOptimizer, SwitchesFoldToOneTarget) {
    const Module module = fragment("OpDecorate %sc SpecId 0\n", "%c0 = OpConstant %uint 0\n%sc = OpSpecConstant %uint 0\n",
                                   R"(
OpSelectionMerge %merge None
OpSwitch %sc %dflt 1 %one 2 %two
%one = OpLabel
OpStore %out %f1
OpBranch %merge
%two = OpLabel
OpStore %out %f2
OpBranch %merge
%dflt = OpLabel
OpStore %out %f0
OpBranch %merge
%merge = OpLabel
OpReturn)");
    // 1 and 2 match a case literal each, while 9 matches none and must reach the default block.
    const struct {
        uint32_t value;
        const char *target;
    } cases[] = {{1, "one"}, {2, "two"}, {9, "dflt"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const Output output = specialise(module, specConstants({c.value}));
        ASSERT_TRUE(output.ok) << output.errors;
        const Inst *folded = output.first(SpvOpSwitch);
        // Fatal, because the next check dereferences the pointer.
        ASSERT_NE(folded, nullptr);
        // A switch without case pairs goes to its default whatever the selector holds, so any
        // integer constant will do as selector. Keeping a switch also keeps the selection merge in
        // front of it legal.
        EXPECT_EQ(folded->operands, (std::vector<uint32_t>{module.id("c0"), module.id(c.target)}))
            << "three words: the first integer constant as selector, the target as default";
        EXPECT_EQ(output.count(SpvOpSelectionMerge), 1u) << "a selection merge before a switch stays";
        for (const char *block : {"one", "two", "dflt"}) {
            // Compares two booleans, so one line demands that the target block exists and that the
            // other two are gone.
            EXPECT_EQ(output.defines(module.id(block)), std::string(block) == c.target) << block;
        }
        EXPECT_TRUE(output.defines(module.id("merge")));
    }
}

TEST(VantrelOptimizer, ThreeWordSwitchesStayValid) {
    // A switch with no cases, on a specialised selector and on the selector
    // constant itself (a switch already folded once): the constant must not
    // lose its last use while the switch is rewritten onto it.
    for (const char *selector : {"sc", "c0"}) {
        SCOPED_TRACE(selector);
        const Module module = fragment("OpDecorate %sc SpecId 0\n",
                                       "%c0 = OpConstant %uint 0\n%sc = OpSpecConstant %uint 0\n",
                                       std::string("OpSelectionMerge %merge None\nOpSwitch %") + selector + R"( %dflt
%dflt = OpLabel
OpStore %out %f1
OpBranch %merge
%merge = OpLabel
OpReturn)");
        const Output output = specialise(module, specConstants({4}));
        ASSERT_TRUE(output.ok) << output.errors;
        const Inst *folded = output.first(SpvOpSwitch);
        ASSERT_NE(folded, nullptr);
        EXPECT_EQ(folded->operands, (std::vector<uint32_t>{module.id("c0"), module.id("dflt")}));
        EXPECT_TRUE(output.defines(module.id("c0")));
    }
}

TEST(VantrelOptimizer, PhisDropEntriesOfDeletedBlocksAndFold) {
    // Value 1 makes %cond false, which deletes %a and leaves the phi with %c2 from %b; 2 == 2 then
    // selects %yes. Value 0 keeps %a instead, the phi becomes %c1, and 1 == 2 selects %no. The
    // second branch can therefore fold only if the phi is resolved after the first one has removed
    // a block.
    const Module module = fragment("OpDecorate %sc SpecId 0\n",
                                   "%c0 = OpConstant %uint 0\n%c1 = OpConstant %uint 1\n%c2 = OpConstant %uint 2\n"
                                   "%sc = OpSpecConstant %uint 0\n",
                                   R"(
%cond = OpIEqual %bool %sc %c0
OpSelectionMerge %merge None
OpBranchConditional %cond %a %b
%a = OpLabel
OpBranch %merge
%b = OpLabel
OpBranch %merge
%merge = OpLabel
%p = OpPhi %uint %c1 %a %c2 %b
%pc = OpIEqual %bool %p %c2
OpSelectionMerge %m2 None
OpBranchConditional %pc %yes %no
%yes = OpLabel
OpStore %out %f1
OpBranch %m2
%no = OpLabel
OpStore %out %f2
OpBranch %m2
%m2 = OpLabel
OpReturn)");
    // Without dead-code removal the phi keeps both entries.
    const Output kept = specialise(module, specConstants({1}), false);
    ASSERT_TRUE(kept.ok) << kept.errors;
    const Inst *both = kept.definition(module.id("p"));
    ASSERT_NE(both, nullptr);
    // Six operands are the type, the result id and two pairs of value and parent.
    EXPECT_EQ(both->operands.size(), 6u);

    const struct {
        uint32_t value;
        const char *branch;
    } cases[] = {{1, "yes"}, {0, "no"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const Output output = specialise(module, specConstants({c.value}));
        ASSERT_TRUE(output.ok) << output.errors;
        const Inst *phi = output.definition(module.id("p"));
        // The phi resolves to its one value and so folds the second branch;
        // with no user left it goes too.
        EXPECT_EQ(phi, nullptr);
        EXPECT_TRUE(output.defines(module.id(c.branch)));
        // Both branches are decided by now, so just one of the two later blocks may remain, and no
        // conditional branch.
        EXPECT_FALSE(output.defines(module.id(std::string(c.branch) == "yes" ? "no" : "yes")));
        EXPECT_EQ(output.count(SpvOpBranchConditional), 0u);
    }

    // The compacted phi itself, kept alive by a store of its value.
    const Module stored = fragment("OpDecorate %sc SpecId 0\n",
                                   "%c0 = OpConstant %uint 0\n%c1 = OpConstant %uint 1\n%c2 = OpConstant %uint 2\n"
                                   "%sc = OpSpecConstant %uint 0\n",
                                   R"(
%cond = OpIEqual %bool %sc %c0
OpSelectionMerge %merge None
OpBranchConditional %cond %a %b
%a = OpLabel
OpBranch %merge
%b = OpLabel
OpBranch %merge
%merge = OpLabel
%p = OpPhi %uint %c1 %a %c2 %b
%pf = OpConvertUToF %float %p
OpStore %out %pf
OpReturn)");
    // Value 1 keeps the second pair, the case in which an entry has to move. With 0 the surviving
    // pair would already be in first place and the test would show nothing about the move.
    const Output compacted = specialise(stored, specConstants({1}));
    ASSERT_TRUE(compacted.ok) << compacted.errors;
    const Inst *phi = compacted.definition(stored.id("p"));
    ASSERT_NE(phi, nullptr);
    // One pair is left after the type and result id, which makes four operands. An entry still
    // naming %a would refer to a deleted label.
    EXPECT_EQ(phi->operands, (std::vector<uint32_t>{stored.id("uint"), stored.id("p"), stored.id("c2"), stored.id("b")}))
        << "the kept entry moves down into the first pair";
    EXPECT_FALSE(compacted.defines(stored.id("a")));
}

// One row of the folding table: `operation` defines %r (a uint) or %cond (a
// bool) from the spec constants %a, %b and %want (SpecIds 0, 1, 2).
struct FoldCase {
    const char *operation;
    // Rows that define %cond do not read want and leave it at 0; b is likewise 0 where the
    // operation takes one input.
    uint32_t a, b, want;
    // Names the blocks expected to survive: Yes and No keep just the block of that name, NotFolded
    // keeps both because the branch stays conditional.
    enum Outcome { Yes, No, NotFolded } outcome;
};

TEST(VantrelOptimizer, FoldingTable) {
    // Written as raw 32-bit patterns, since the spec constants are unsigned and the opcode decides
    // whether their bits are read as signed.
    constexpr uint32_t IntMin = 0x80000000u, MinusOne = 0xFFFFFFFFu;
    // The inputs are chosen for their edges. 0xFFFFFFFF + 2 wraps to 1, 0x10000 * 0x10001 keeps
    // its low 32 bits, 0x10000, and -7 / 2 truncates to -3. A shift by 33 acts as a shift by 1.
    // Division by zero and IntMin / -1 have no usable result and must be left to run time. The row
    // 2 + 2 against 5 makes sure that a wrong value really ends in %no.
    const FoldCase cases[] = {
        {"%r = OpIAdd %uint %a %b", MinusOne, 2, 1, FoldCase::Yes},
        {"%r = OpISub %uint %a %b", 1, 2, MinusOne, FoldCase::Yes},
        {"%r = OpIMul %uint %a %b", 0x10000, 0x10001, 0x10000, FoldCase::Yes},
        {"%r = OpUDiv %uint %a %b", 7, 2, 3, FoldCase::Yes},
        {"%r = OpUDiv %uint %a %b", 7, 0, 0, FoldCase::NotFolded},
        {"%r = OpSDiv %uint %a %b", uint32_t(-7), 2, uint32_t(-3), FoldCase::Yes},
        {"%r = OpSDiv %uint %a %b", 7, 0, 0, FoldCase::NotFolded},
        {"%r = OpSDiv %uint %a %b", IntMin, MinusOne, IntMin, FoldCase::NotFolded},
        {"%r = OpUMod %uint %a %b", 7, 0, 0, FoldCase::NotFolded},
        {"%r = OpSRem %uint %a %b", 7, 0, 0, FoldCase::NotFolded},
        {"%r = OpShiftLeftLogical %uint %a %b", 1, 33, 2, FoldCase::Yes},
        {"%r = OpShiftRightLogical %uint %a %b", IntMin, 31, 1, FoldCase::Yes},
        {"%r = OpShiftRightArithmetic %uint %a %b", IntMin, 31, MinusOne, FoldCase::Yes},
        {"%r = OpBitwiseAnd %uint %a %b", 0xF0F0, 0xFF00, 0xF000, FoldCase::Yes},
        {"%r = OpBitwiseOr %uint %a %b", 0xF0F0, 0xFF00, 0xFFF0, FoldCase::Yes},
        {"%r = OpBitwiseXor %uint %a %b", 0xF0F0, 0xFF00, 0x0FF0, FoldCase::Yes},
        {"%r = OpNot %uint %a", 0x0000FFFF, 0, 0xFFFF0000, FoldCase::Yes},
        {"%r = OpBitcast %int %a", 5, 0, 5, FoldCase::Yes},
        {"%r = OpIAdd %uint %a %b", 2, 2, 5, FoldCase::No},
        {"%s = OpULessThan %bool %a %b\n%r = OpSelect %uint %s %a %b", 3, 5, 3, FoldCase::Yes},
        {"%s = OpULessThan %bool %a %b\n%r = OpSelect %uint %s %a %b", 5, 3, 3, FoldCase::Yes},
        {"%cond = OpULessThan %bool %a %b", MinusOne, 1, 0, FoldCase::No},
        {"%cond = OpSLessThan %bool %a %b", MinusOne, 1, 0, FoldCase::Yes},
        {"%cond = OpUGreaterThanEqual %bool %a %b", 4, 4, 0, FoldCase::Yes},
        {"%cond = OpSGreaterThan %bool %a %b", 1, MinusOne, 0, FoldCase::Yes},
        {"%cond = OpULessThanEqual %bool %a %b", 5, 4, 0, FoldCase::No},
        {"%cond = OpINotEqual %bool %a %b", 4, 4, 0, FoldCase::No},
        {"%x = OpINotEqual %bool %a %zero\n%y = OpINotEqual %bool %b %zero\n%cond = OpLogicalAnd %bool %x %y", 1, 0, 0,
         FoldCase::No},
        {"%x = OpINotEqual %bool %a %zero\n%y = OpINotEqual %bool %b %zero\n%cond = OpLogicalOr %bool %x %y", 1, 0, 0,
         FoldCase::Yes},
        {"%x = OpINotEqual %bool %a %zero\n%y = OpINotEqual %bool %b %zero\n%cond = OpLogicalEqual %bool %x %y", 3, 9,
         0, FoldCase::Yes},
        {"%x = OpINotEqual %bool %a %zero\n%cond = OpLogicalNot %bool %x", 0, 0, 0, FoldCase::Yes},
        {"%cond = OpLogicalNotEqual %bool %true %false", 0, 0, 0, FoldCase::Yes},
        // A float constant never folds, nor does anything computed from it.
        {"%r = OpBitcast %uint %f1", 0, 0, 0x3F800000, FoldCase::NotFolded},
    };
    for (const FoldCase &c : cases) {
        SCOPED_TRACE(c.operation);
        // Several rows share the same operation text, so the operands are traced too; otherwise a
        // failure could not be matched to its row.
        SCOPED_TRACE(testing::Message() << "a " << c.a << ", b " << c.b << ", want " << c.want);
        const std::string operation = c.operation;
        // Rows that define %cond feed the branch directly. The others define %r and get an extra
        // comparison with %want, so a folded value becomes visible as the block that survives.
        const bool boolean = operation.find("%cond =") != std::string::npos;
        // All three spec constants are declared for every row, used or not, so one list of values
        // fits the whole table. %zero, %true and %false serve the logical rows, which need
        // booleans to work on.
        const Module module = fragment(
            "OpDecorate %a SpecId 0\nOpDecorate %b SpecId 1\nOpDecorate %want SpecId 2\n",
            "%zero = OpConstant %uint 0\n%true = OpConstantTrue %bool\n%false = OpConstantFalse %bool\n"
            "%a = OpSpecConstant %uint 0\n%b = OpSpecConstant %uint 0\n%want = OpSpecConstant %uint 0\n",
            operation + (boolean ? "" : "\n%cond = OpIEqual %bool %r %want") + R"(
OpSelectionMerge %merge None
OpBranchConditional %cond %yes %no
%yes = OpLabel
OpStore %out %f1
OpBranch %merge
%no = OpLabel
OpStore %out %f2
OpBranch %merge
%merge = OpLabel
OpReturn)");
        const Output output = specialise(module, specConstants({c.a, c.b, c.want}));
        ASSERT_TRUE(output.ok) << output.errors;
        // NotFolded differs from both No and Yes, so these two lines then demand both blocks. For
        // Yes the first demands %yes and the second demands that %no is gone.
        EXPECT_EQ(output.defines(module.id("yes")), c.outcome != FoldCase::No);
        EXPECT_EQ(output.defines(module.id("no")), c.outcome != FoldCase::Yes);
    }
}

TEST(VantrelOptimizer, WideIntegerConstantsNeverFold) {
    // Written out in full because 64-bit integers need the Int64 capability and a type of their
    // own. The condition compares %w1 with itself, which is plainly true, so a conditional branch
    // left in the output shows that the constant was not evaluated.
    const Module module(R"(OpCapability Shader
OpCapability Int64
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main" %out
OpExecutionMode %main OriginUpperLeft
)",
                        R"(OpDecorate %out Location 0
%void = OpTypeVoid
%fn = OpTypeFunction %void
%bool = OpTypeBool
%ulong = OpTypeInt 64 0
%float = OpTypeFloat 32
%ptr = OpTypePointer Output %float
%out = OpVariable %ptr Output
%f1 = OpConstant %float 1
%w1 = OpConstant %ulong 1
%main = OpFunction %void None %fn
%entry = OpLabel
%cond = OpIEqual %bool %w1 %w1
OpSelectionMerge %merge None
OpBranchConditional %cond %yes %merge
%yes = OpLabel
OpStore %out %f1
OpBranch %merge
%merge = OpLabel
OpReturn
OpFunctionEnd
)");
    const Output output = specialise(module, {});
    ASSERT_TRUE(output.ok) << output.errors;
    // This count is the actual proof: %yes would be defined after folding as well, since it is the
    // taken side.
    EXPECT_EQ(output.count(SpvOpBranchConditional), 1u);
    EXPECT_TRUE(output.defines(module.id("yes")));
}

TEST(VantrelOptimizer, RefusedRunsNameTheirFault) {
    // The first row fails on its second entry: by then the first has turned the OpSpecConstant
    // into an OpConstant, which is opcode 43. The other two give two values and none to a constant
    // that takes exactly one word.
    const Module module = selectionModule();
    const struct {
        const char *name;
        std::vector<vantrel::SpecConstant> constants;
        std::string expected;
    } cases[] = {
        {"same SpecId twice", {{0, {1}}, {0, {2}}}, "Optimization error. Can't patch opCode 43.\n"},
        {"two values for a 32-bit constant", {{0, {1, 2}}},
         "Optimization error. Value count for specialization constant 0 differs from the expected size.\n"},
        {"no value", {{0, {}}},
         "Optimization error. Value count for specialization constant 0 differs from the expected size.\n"},
    };
    // One parsed Shader serves all the rows, so the later ones run on an object that has already
    // been through a refused run.
    Shader shader;
    ASSERT_TRUE(module.parse(shader));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Output output = run(shader, c.constants);
        EXPECT_FALSE(output.ok);
        // An exact match also rules out any second message after the first fault.
        EXPECT_EQ(output.errors, c.expected);
    }
    // A Shader that holds no module (never parsed, or cleared after a
    // failed parse) is refused instead of giving a headerless output.
    Shader empty;
    const Output none = run(empty, specConstants({1}));
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.errors, "Optimization error. The shader holds no parsed module.\n");
}

TEST(VantrelOptimizer, RemovalsKeepTheModuleValid) {
    // The switch's selector constant (the first integer constant) loses its
    // only users in a block deleted before the switch folds; it must still be
    // defined in the output.
    const Module selector = fragment(
        "OpDecorate %sc SpecId 0\nOpDecorate %sw SpecId 1\n",
        "%c7 = OpConstant %uint 7\n%c1 = OpConstant %uint 1\n%sc = OpSpecConstant %uint 0\n"
        "%sw = OpSpecConstant %uint 0\n",
        R"(
%cond = OpIEqual %bool %sc %c1
OpSelectionMerge %m1 None
OpBranchConditional %cond %a %m1
%a = OpLabel
%t = OpIAdd %uint %c7 %c7
%tf = OpConvertUToF %float %t
OpStore %out %tf
OpBranch %m1
%m1 = OpLabel
%s1 = OpIAdd %uint %sw %c1
%s2 = OpIAdd %uint %s1 %c1
OpSelectionMerge %m2 None
OpSwitch %s2 %d 3 %three
%three = OpLabel
OpStore %out %f1
OpBranch %m2
%d = OpLabel
OpStore %out %f2
OpBranch %m2
%m2 = OpLabel
OpReturn)");
    const Output folded = specialise(selector, specConstants({0, 1}));
    ASSERT_TRUE(folded.ok) << folded.errors;
    EXPECT_FALSE(folded.defines(selector.id("t")));
    // Without this definition the rewritten switch would name an id that does not exist, and the
    // module would be invalid.
    EXPECT_TRUE(folded.defines(selector.id("c7")));
    ASSERT_NE(folded.first(SpvOpSwitch), nullptr);
    EXPECT_EQ(folded.first(SpvOpSwitch)->operands,
              (std::vector<uint32_t>{selector.id("c7"), selector.id("three")}));

    // A function called only from a deleted block keeps its body whole, and a
    // decoration of a deleted result goes with it.
    const Module call = fragment("OpDecorate %sc SpecId 0\nOpDecorate %u RelaxedPrecision\n",
                                 "%c1 = OpConstant %uint 1\n%sc = OpSpecConstant %uint 0\n", R"(
%cond = OpIEqual %bool %sc %c1
OpSelectionMerge %m1 None
OpBranchConditional %cond %a %m1
%a = OpLabel
%t = OpFunctionCall %void %helper
%u = OpIAdd %uint %c1 %c1
OpBranch %m1
%m1 = OpLabel
OpReturn
OpFunctionEnd
%helper = OpFunction %void None %fn
%hl = OpLabel
OpStore %out %f2
OpReturn)");
    const Output removed = specialise(call, specConstants({0}));
    ASSERT_TRUE(removed.ok) << removed.errors;
    EXPECT_FALSE(removed.defines(call.id("t")));
    EXPECT_FALSE(removed.defines(call.id("u")));
    // Losing its last call does not remove a function: dropping parts of its body would leave it
    // malformed, so it stays complete.
    EXPECT_TRUE(removed.defines(call.id("helper")));
    // The SpecId decoration goes with the patch and RelaxedPrecision goes with %u; left in place,
    // it would decorate an id that is no longer defined.
    EXPECT_EQ(removed.count(SpvOpDecorate), 1u) << "only the output's location stays";
}

} // namespace

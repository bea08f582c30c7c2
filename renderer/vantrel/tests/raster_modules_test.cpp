// The six embedded raster modules through the respecialiser: they parse, any
// description gives a valid module with no specialisation constant left but
// the texture arrays' length, and
// threads sharing one parsed module get the outputs a single thread gets.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "lumir_shaders/embedded_programs.h"
#include "vantrel_fixture.h"

namespace {

using namespace vantrel_test;

const char *const RasterModules[] = {"RasterVSSpecConstant",     "RasterVSSpecConstantFlat",
                                     "RasterPSSpecConstant",     "RasterPSSpecConstantMS",
                                     "RasterPSSpecConstantFlat", "RasterPSSpecConstantFlatMS"};

bool parseModule(const char *name, vantrel::Shader &shader) {
    const lumir_shaders::EmbeddedProgram *program = lumir_shaders::findEmbeddedProgram(name);
    if (program == nullptr) {
        ADD_FAILURE() << name << " is not embedded";
        return false;
    }
    testing::internal::CaptureStderr();
    const bool ok = shader.parse(program->spirv, program->spirvSize);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ok) << name << ": " << errors;
    return ok;
}

// Five random words: other mode low and high, combiner low and high, flags.
std::vector<vantrel::SpecConstant> randomDescription(std::mt19937 &random) {
    const uint32_t words[5] = {uint32_t(random()), uint32_t(random()), uint32_t(random()), uint32_t(random()),
                               uint32_t(random())};
    return specConstants({words[0], words[1], words[2], words[3], words[4]});
}

// One test per module, so the thousand descriptions of each run side by side.
class VantrelRasterModule : public testing::TestWithParam<const char *> {};

TEST_P(VantrelRasterModule, RandomDescriptionsGiveValidModulesWithoutSpecConstants) {
    const char *const module = GetParam();
    vantrel::Shader shader;
    ASSERT_TRUE(parseModule(module, shader));
    std::mt19937 random(0x7A57E1);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 1000; i++) {
        const std::vector<vantrel::SpecConstant> constants = randomDescription(random);
        const bool ok =
            vantrel::Optimizer::run(shader, constants.data(), uint32_t(constants.size()), bytes, vantrel::Options{true});
        ASSERT_TRUE(ok) << module << ", description " << i;
        const std::vector<uint32_t> words = toWords(bytes);
        const std::string invalid = validate(words.data(), words.size());
        ASSERT_EQ(invalid, "") << module << ", description " << i << "\n" << disassemble(words.data(), words.size());
        // Only the texture arrays' length (SpecId 5) is left for pipeline
        // creation.
        const std::vector<Inst> instructions = decode(words);
        uint32_t arrayLength = 0;
        for (const Inst &inst : instructions) {
            if (inst.opcode == SpvOpDecorate && inst.operands[1] == SpvDecorationSpecId) {
                ASSERT_EQ(inst.operands[2], 5u) << module << ", description " << i;
                arrayLength = inst.operands[0];
            }
        }
        for (const Inst &inst : instructions) {
            if (inst.opcode == SpvOpSpecConstant) {
                ASSERT_EQ(inst.operands[1], arrayLength) << module << ", description " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Embedded, VantrelRasterModule, testing::ValuesIn(RasterModules),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

TEST(VantrelRasterModules, EightThreadsShareOneParsedModule) {
    vantrel::Shader shader;
    ASSERT_TRUE(parseModule("RasterPSSpecConstant", shader));
    std::mt19937 random(0xC0FFEE);
    constexpr int Descriptions = 64;
    std::vector<std::vector<vantrel::SpecConstant>> descriptions;
    std::vector<std::vector<uint8_t>> expected(Descriptions);
    for (int i = 0; i < Descriptions; i++) {
        descriptions.push_back(randomDescription(random));
        ASSERT_TRUE(vantrel::Optimizer::run(shader, descriptions[i].data(), 5, expected[i], vantrel::Options{true}));
    }

    constexpr int Threads = 8;
    std::vector<std::vector<std::vector<uint8_t>>> outputs(Threads, std::vector<std::vector<uint8_t>>(Descriptions));
    std::vector<int> failures(Threads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; t++) {
        threads.emplace_back([&, t] {
            // Each thread walks the descriptions from its own start, so
            // different descriptions run at the same moment.
            for (int k = 0; k < Descriptions; k++) {
                const int i = (k + t * 7) % Descriptions;
                if (!vantrel::Optimizer::run(shader, descriptions[i].data(), 5, outputs[t][i], vantrel::Options{true})) {
                    failures[t]++;
                }
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < Threads; t++) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        for (int i = 0; i < Descriptions; i++) EXPECT_EQ(outputs[t][i], expected[i]) << "thread " << t << ", " << i;
    }
}

} // namespace

// Shaders, descriptor sets, pipeline layouts and compute work on Vulkan.
#include <gtest/gtest.h>

#include <thread>

#include "ScaleCS_spirv.h"
#include "vulkan_test_fixture.h"

namespace orvane::testing {
namespace {

// Gives every buffer 4000 bytes. It is not a multiple of the 64-wide thread group, so a full run
// launches 16 groups, or 1024 invocations, 24 more than there are elements.
constexpr uint32_t ElementCount = 1000;

// ScaleCS: out[first + i] = in[first + i] × factor + addend[first + i].
struct ScaleParams {
    // The three fields are packed at byte offsets 0, 4 and 8. The push-constant range spans all 12
    // bytes, and the split update in run() addresses factor by its offset, so the order matters.
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t factor = 0;
};

// SetUp builds one pipeline layout and fills the two input buffers; a test then makes a pipeline
// with createPipeline(), passes it to run() and checks the returned values with expectScaled().
// The inputs are only read, so a test may call run() repeatedly.
class VulkanComputeTest : public VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so this check is
        // what stops the code below from using a device that was not set up.
        if (HasFatalFailure()) return;
        setBuilder.begin();
        // The argument is the binding number; the returned value is the descriptor index that
        // run() later passes to setBuffer().
        inputIndex = setBuilder.addStructuredBuffer(0);
        outputIndex = setBuilder.addReadWriteStructuredBuffer(1);
        addendIndex = setBuilder.addFormattedBuffer(2);
        setBuilder.end();
        layoutBuilder.begin();
        layoutBuilder.addPushConstant(0, 0, sizeof(ScaleParams), RenderShaderStageFlag::COMPUTE);
        layoutBuilder.addDescriptorSet(setBuilder);
        layoutBuilder.end();
        layout = layoutBuilder.create(device.get());
        ASSERT_NE(layout, nullptr);

        for (uint32_t i = 0; i < ElementCount; i++) {
            // Inputs run 1, 4, 7 and so on, and addends cycle through 0 to 6, so reading a
            // neighbouring element changes the result. Element 100 holds 301 and 2; with factor 3
            // it must become 905.
            inputValues.push_back(i * 3 + 1);
            addendValues.push_back(i % 7);
        }
        input = uploadBuffer(inputValues.data(), ElementCount * 4, RenderBufferFlag::STORAGE);
        addend = uploadBuffer(addendValues.data(), ElementCount * 4, RenderBufferFlag::FORMATTED);
        addendView = addend->createBufferFormattedView(RenderFormat::R32_UINT);
        ASSERT_NE(addendView, nullptr);
    }

    void TearDown() override {
        // The view goes before the buffer it was made from, and everything goes before the base
        // TearDown, because Vulkan objects must be destroyed before their device.
        addendView.reset();
        addend.reset();
        input.reset();
        layout.reset();
        VulkanTest::TearDown();
    }

    // Reports failure by returning null, since gtest's ASSERT macros work only in functions
    // returning void. It reads device and layout and changes no member, which lets several threads
    // call it at once.
    std::unique_ptr<RenderPipeline> createPipeline() {
        auto shader = device->createShader(ScaleCSSPIRV, sizeof(ScaleCSSPIRV), "main", RenderShaderFormat::SPIRV);
        if (shader == nullptr) return nullptr;
        RenderComputePipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.computeShader = shader.get();
        // The group size of 64 is also assumed by the group count that run() computes.
        desc.threadGroupSizeX = 64;
        desc.threadGroupSizeY = desc.threadGroupSizeZ = 1;
        return device->createComputePipeline(desc);  // the shader may go once the pipeline exists
    }

    // Runs ScaleCS over [first, first + count) and returns the whole output buffer.
    std::vector<uint32_t> run(const RenderPipeline* pipeline, const ScaleParams& params, bool splitPushConstants) {
        // The output, readback buffer and set are new on each call, so no result carries over. As
        // locals they also outlive executeAndWait(), which the recorded commands need.
        auto output = device->createBuffer(RenderBufferDesc::DefaultBuffer(ElementCount * 4, RenderBufferFlag::UNORDERED_ACCESS));
        auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(ElementCount * 4));
        auto set = setBuilder.create(device.get());
        set->setBuffer(inputIndex, input.get(), ElementCount * 4);
        set->setBuffer(outputIndex, output.get());
        set->setBuffer(addendIndex, addend.get(), 0, nullptr, addendView.get());

        // Prefilling the whole output makes a write outside the requested range visible, as
        // untouched elements must still hold this value.
        std::vector<uint32_t> sentinel(ElementCount, 0xDEADBEEF);
        auto sentinelUpload = uploadBuffer(sentinel.data(), ElementCount * 4);
        commandList->begin();
        commandList->copyBuffer(output.get(), sentinelUpload.get());
        // Orders the sentinel copy before the dispatch; without it the copy could overwrite what
        // the shader wrote.
        bufferBarrier(output.get(), RenderBarrierStage::COMPUTE, RenderBufferAccess::READ | RenderBufferAccess::WRITE);
        commandList->setPipeline(pipeline);
        commandList->setComputePipelineLayout(layout.get());
        commandList->setComputeDescriptorSet(set.get(), 0);
        if (splitPushConstants) {
            // The whole range with a wrong factor, then only the factor at byte offset 8.
            ScaleParams wrong = params;
            // If the second push had no effect, element 100 would come out as 301 × 1000 + 2 =
            // 301002 instead of 905.
            wrong.factor = 1000;
            commandList->setComputePushConstants(0, &wrong);
            // If the offset were ignored, these four bytes would replace first instead of factor,
            // and the wrong range would be written.
            commandList->setComputePushConstants(0, &params.factor, offsetof(ScaleParams, factor), 4);
        } else {
            commandList->setComputePushConstants(0, &params);
        }
        // Rounds up to whole groups: 1000 elements take 16, 500 take 8, 200 take 4 and 64 take
        // exactly 1.
        commandList->dispatch((params.count + 63) / 64, 1, 1);
        bufferBarrier(output.get());
        commandList->copyBuffer(readback.get(), output.get());
        executeAndWait();
        const auto* values = static_cast<const uint32_t*>(readback->map());
        // The values are copied out here because the mapped readback buffer is destroyed when the
        // function returns.
        return std::vector<uint32_t>(values, values + ElementCount);
    }

    // The ASSERT inside stops at the first mismatch but returns only from this helper; the calling
    // test is marked failed and carries on.
    void expectScaled(const std::vector<uint32_t>& result, const ScaleParams& params) {
        for (uint32_t i = 0; i < ElementCount; i++) {
            const bool inside = i >= params.first && i < params.first + params.count;
            const uint32_t expected = inside ? inputValues[i] * params.factor + addendValues[i] : 0xDEADBEEF;
            ASSERT_EQ(result[i], expected) << "element " << i;
        }
    }

    // Both builders stay as members because run() creates a set from setBuilder on each call and
    // one test creates a second layout from layoutBuilder.
    RenderDescriptorSetBuilder setBuilder;
    RenderPipelineLayoutBuilder layoutBuilder;
    uint32_t inputIndex = 0, outputIndex = 0, addendIndex = 0;
    std::unique_ptr<RenderPipelineLayout> layout;
    std::vector<uint32_t> inputValues, addendValues;
    std::unique_ptr<RenderBuffer> input, addend;
    std::unique_ptr<RenderBufferFormattedView> addendView;
};

TEST_F(VulkanComputeTest, DoublesAStructuredBuffer) {
    auto pipeline = createPipeline();
    ASSERT_NE(pipeline, nullptr);
    // Covers the full range, so no sentinel may survive. Element 5, for example, becomes 16 × 2 +
    // 5 = 37.
    const ScaleParams params = {0, ElementCount, 2};
    expectScaled(run(pipeline.get(), params, false), params);
}

TEST_F(VulkanComputeTest, PushConstantOffsetIsHonoured) {
    auto pipeline = createPipeline();
    ASSERT_NE(pipeline, nullptr);
    // Elements 100 to 599 are scaled; those on both sides must keep the sentinel.
    const ScaleParams params = {100, 500, 3};
    expectScaled(run(pipeline.get(), params, true), params);
}

TEST_F(VulkanComputeTest, PipelinesCreatedFromFourThreadsAtOnceAllWork) {
    std::unique_ptr<RenderPipeline> pipelines[4];
    std::vector<std::thread> threads;
    for (auto& pipeline : pipelines) {
        // The captured reference names the array element itself, so each thread writes its own
        // slot and needs no lock.
        threads.emplace_back([&] { pipeline = createPipeline(); });
    }
    // Every thread is joined before a slot is read. The runs below are sequential because they
    // share one command list.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (uint32_t i = 0; i < 4; i++) {
        ASSERT_NE(pipelines[i], nullptr) << "pipeline " << i;
        // Each pipeline gets its own range and factor: the last one covers 30 to 229 with factor
        // 5.
        const ScaleParams params = {i * 10, 200, i + 2};
        expectScaled(run(pipelines[i].get(), params, false), params);
    }
}

TEST_F(VulkanComputeTest, EqualLayoutDescriptionsAreInterchangeable) {
    auto pipeline = createPipeline();
    ASSERT_NE(pipeline, nullptr);
    // Bound with a second layout object made from the same description.
    auto twin = layoutBuilder.create(device.get());
    // run() binds whatever layout holds, so it now uses the second object, while twin keeps alive
    // the one the pipeline was created with.
    std::swap(layout, twin);
    const ScaleParams params = {0, 64, 5};
    expectScaled(run(pipeline.get(), params, false), params);
}

TEST_F(VulkanTest, ShadersInOtherFormatsOrBrokenAreRefused) {
    EXPECT_EQ(device->createShader(ScaleCSSPIRV, sizeof(ScaleCSSPIRV), "main", RenderShaderFormat::METAL), nullptr);
    EXPECT_EQ(device->createShader(nullptr, 0, "main", RenderShaderFormat::SPIRV), nullptr);
    // SPIR-V is a stream of 32-bit words, so a size of 6 bytes cannot be a whole module.
    EXPECT_EQ(device->createShader(ScaleCSSPIRV, 6, "main", RenderShaderFormat::SPIRV), nullptr);
}

TEST_F(VulkanTest, DescriptorSetsHoldEveryRangeKindAndABoundlessLastRange) {
    RenderSamplerDesc samplerDesc;
    auto sampler = device->createSampler(samplerDesc);
    const RenderSampler* samplers[] = {sampler.get()};
    RenderDescriptorSetBuilder builder;
    builder.begin();
    const uint32_t constant = builder.addConstantBuffer(0);
    builder.addFormattedBuffer(1);
    builder.addReadWriteFormattedBuffer(2);
    builder.addTexture(3, 2);
    const uint32_t storageTexture = builder.addReadWriteTexture(4);
    const uint32_t freeSampler = builder.addSampler(5);
    const uint32_t fixedSampler = builder.addImmutableSampler(6, samplers);
    builder.addStructuredBuffer(7);
    builder.addReadWriteStructuredBuffer(8);
    const uint32_t accelerationStructure = builder.addAccelerationStructure(9);
    const uint32_t textures = builder.addTexture(10);
    // Makes the range added last the boundless one, with 8192 as its upper bound; the device's
    // limits may lower it.
    builder.end(true, 8192);
    auto set = builder.create(device.get());
    ASSERT_NE(set, nullptr);

    auto* vulkanSet = static_cast<VulkanDescriptorSet*>(set.get());
    const VulkanDescriptorSetLayout::Binding* boundless = vulkanSet->setLayout->find(textures);
    ASSERT_NE(boundless, nullptr);
    const auto& limits = device->physicalDeviceProperties.limits;
    // The tightest of the three limits decides. A limit of 1000 gives (1000 − 35) / 2 = 482
    // descriptors; from 16419 upwards the full 8192 fit.
    const uint32_t limit = std::min({limits.maxPerStageDescriptorSampledImages, limits.maxDescriptorSetSampledImages,
                                     limits.maxPerStageResources});
    EXPECT_EQ(boundless->count, std::min(8192u, (limit - 3 - 32) / 2))
        << "half the device's budget left after the other textures and a reserve, so a layout can hold two";
    EXPECT_GT(boundless->count, 0u);

    // A layout binding the boundless set twice stays within the device's limits.
    RenderPipelineLayoutBuilder twice;
    twice.begin();
    twice.addDescriptorSet(builder);
    twice.addDescriptorSet(builder);
    twice.end();
    EXPECT_NE(twice.create(device.get()), nullptr);
    // Indices within the range are consecutive, so the one just past its last descriptor must
    // belong to no binding.
    EXPECT_EQ(vulkanSet->setLayout->find(textures + boundless->count), nullptr);

    auto constants = device->createBuffer(RenderBufferDesc::UploadBuffer(256, RenderBufferFlag::CONSTANT));
    set->setBuffer(constant, constants.get(), 256);
    auto storage = device->createTexture(
        RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R32_FLOAT, RenderTextureFlag::UNORDERED_ACCESS));
    ASSERT_NE(storage, nullptr);
    set->setTexture(storageTexture, storage.get(), RenderTextureLayout::GENERAL);
    // Writes the last valid element of the boundless range, the counterpart of the write one past
    // it below.
    set->setTexture(textures + boundless->count - 1, storage.get(), RenderTextureLayout::GENERAL);
    set->setSampler(freeSampler, sampler.get());
    set->setSampler(fixedSampler, sampler.get());             // refused with a message: immutable
    set->setAccelerationStructure(accelerationStructure, nullptr);  // unsupported: a message, nothing else
    set->setTexture(textures + boundless->count, storage.get(), RenderTextureLayout::GENERAL);  // past the end
}

TEST_F(VulkanTest, AccelerationStructuresReportUnsupportedAndDoNothing) {
    ASSERT_FALSE(device->getCapabilities().raytracing);
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(1024, RenderBufferFlag::ACCELERATION_STRUCTURE));
    RenderAccelerationStructureDesc desc;
    desc.type = RenderAccelerationStructureType::BOTTOM_LEVEL;
    desc.buffer = buffer->at(0);
    desc.size = 1024;
    EXPECT_EQ(device->createAccelerationStructure(desc), nullptr);
    RenderBottomLevelASBuildInfo bottom;
    // A non-zero start value shows that the call really clears the field.
    bottom.scratchSize = 99;
    device->setBottomLevelASBuildInfo(bottom, nullptr, 0, true, false);
    EXPECT_EQ(bottom.scratchSize, 0u);
    EXPECT_EQ(bottom.accelerationStructureSize, 0u);
    RenderTopLevelASBuildInfo top;
    device->setTopLevelASBuildInfo(top, nullptr, 0, true, false);
    EXPECT_TRUE(top.instancesBufferData.empty());
    commandList->begin();
    // The build commands get null structures, and the list must still record, submit and finish
    // with them in it.
    commandList->buildBottomLevelAS(nullptr, buffer->at(0), bottom);
    commandList->buildTopLevelAS(nullptr, buffer->at(0), buffer->at(0), top);
    executeAndWait();
}

} // namespace
} // namespace orvane::testing

/*
 * Prepares raster pipelines that differ only in depth compare, depth write and coverage add, and
 * three post-blend pipelines that share their layout and vertex shader. The constructor loads the
 * shaders, builds the layout, splits the work into one list per thread and starts the threads,
 * then makes the post-blend pipelines itself. Thread 0 attempts pipeline 0 while the other threads
 * wait for that attempt to end. waitForPipelineCreation joins the threads and has to run before
 * the results are read, since most slots are written without a lock.
 */
#include "lumir/lumir_raster_shader_uber.h"

#include <algorithm>
#include <cstdio>

#include "lumir/lumir_descriptor_sets.h"
#include "lumir/lumir_shader_library.h"
#include "lumir_shaders/embedded_programs.h"

namespace Lumir {

namespace {

// Returns null after a message on stderr when no program has this name. The post-blend loop in the
// constructor tests for that and leaves the pipeline in question empty.
std::unique_ptr<orvane::RenderShader> embeddedShader(orvane::RenderDevice *device, const char *name) {
    const lumir_shaders::EmbeddedProgram *program = lumir_shaders::findEmbeddedProgram(name);
    if (program == nullptr) {
        std::fprintf(stderr, "Raster ubershader: the program %s is not embedded\n", name);
        return nullptr;
    }
    return device->createShader(program->spirv, program->spirvSize, program->entryPoint,
                                orvane::RenderShaderFormat::SPIRV);
}

} // namespace

// Deals the indices out in turn, so with three lists the first gets 0, 3, 6 and so on. The clamp
// turns a thread count of 0 into one list. Index 0 always lands at the front of list 0, and
// threadCreatePipelines depends on this: the other threads wait for thread 0 to reach it.
std::vector<std::vector<uint32_t>> RasterShaderUber::creationLists(uint32_t threadCount) {
    const uint32_t lists = std::clamp(threadCount, 1u, MaxThreads);
    std::vector<std::vector<uint32_t>> result(lists);
    for (uint32_t i = 0; i < PipelineCount; i++) result[i % lists].push_back(i);
    return result;
}

// In the initialiser the name factory means the parameter, not the member. An empty one is
// replaced by RasterShader::createPipeline, so the threads can call the member without testing it.
RasterShaderUber::RasterShaderUber(orvane::RenderDevice *device, orvane::RenderShaderFormat shaderFormat,
                                   const orvane::RenderMultisampling &multisampling,
                                   const ShaderLibrary *shaderLibrary, uint32_t threadCount, PipelineFactory factory)
    : factory(factory ? std::move(factory) : PipelineFactory(&RasterShader::createPipeline)) {
    // Only SPIR-V programs are carried on this platform; any other format
    // leaves every pipeline empty (draws then have nothing to use).
    if (shaderFormat != orvane::RenderShaderFormat::SPIRV) {
        // No thread has been started on this path, so waitForPipelineCreation can return at once.
        pipelinesCreated = true;
        return;
    }

    vertexShader = embeddedShader(device, "RasterVSDynamic");
    pixelShader = embeddedShader(device, multisampling.sampleCount >= 2 ? "RasterPSDynamicMS" : "RasterPSDynamic");

    // These three sets are locals used only for their descriptions, which is enough to build the
    // layout; they are gone when the constructor ends.
    const FramebufferRendererDescriptorCommonSet common(shaderLibrary->samplerLibrary, device->getCapabilities().raytracing,
                                                        nullptr);
    const FramebufferRendererDescriptorTextureSet textures(nullptr);
    const FramebufferRendererDescriptorFramebufferSet framebuffer(nullptr);
    orvane::RenderPipelineLayoutBuilder builder;
    builder.begin();
    builder.addPushConstant(0, 0, 16, orvane::RenderShaderStageFlag::VERTEX | orvane::RenderShaderStageFlag::PIXEL);
    builder.addDescriptorSet(common.description());
    builder.addDescriptorSet(textures.description());
    // The texture description is added twice on purpose: the layout has four sets, and the second
    // and third have the same shape.
    builder.addDescriptorSet(textures.description());
    builder.addDescriptorSet(framebuffer.description());
    builder.end();
    pipelineLayout = builder.create(device);

    const std::vector<std::vector<uint32_t>> lists = creationLists(threadCount);
    pipelineCreationLists.resize(lists.size());
    for (size_t list = 0; list < lists.size(); list++) {
        for (uint32_t i : lists[list]) {
            PipelineCreation creation;
            creation.device = device;
            // The creation entries borrow raw pointers to the layout and the shaders, so those
            // objects must live until the threads are joined.
            creation.pipelineLayout = pipelineLayout.get();
            creation.vertexShader = vertexShader.get();
            creation.pixelShader = pixelShader.get();
            creation.alphaBlend = true;
            creation.culling = false;
            creation.depthClamp = true;
            // The low three bits of the index pick the variant: i = 5 is binary 101, which gives
            // zCmp and cvgAdd on and zUpd off. The thread later works out the slot from these
            // flags through pipelineStateIndex, so both mappings have to agree.
            creation.zCmp = (i & 1) != 0;
            creation.zUpd = (i & 2) != 0;
            creation.cvgAdd = (i & 4) != 0;
            creation.usesHDR = shaderLibrary->usesHDR;
            creation.multisampling = multisampling;
            creation.specConstants = {RasterShader::textureArraySpecConstant(device)};
            pipelineCreationLists[list].push_back(creation);
        }
    }
    // The threads start only after the last list is filled, because they read
    // pipelineCreationLists without a lock. They also capture this, so the object must not go away
    // before they are joined.
    for (uint32_t list = 0; list < uint32_t(lists.size()); list++) {
        pipelineThreads.emplace_back([this, list] { threadCreatePipelines(list); });
    }

    // The post-blend pipelines are made here while the threads work. They
    // add to (or take from) the colour and keep the destination's alpha.
    const struct {
        std::unique_ptr<orvane::RenderPipeline> *pipeline;
        const char *program;
        orvane::RenderBlendOperation operation;
    } postBlends[] = {{&postBlendAdd, "PostBlendDitherNoiseAddPS", orvane::RenderBlendOperation::ADD},
                      {&postBlendSub, "PostBlendDitherNoiseSubPS", orvane::RenderBlendOperation::REV_SUBTRACT},
                      {&postBlendSubNegative, "PostBlendDitherNoiseSubNegativePS",
                       orvane::RenderBlendOperation::REV_SUBTRACT}};
    for (const auto &postBlend : postBlends) {
        // The pixel shader lives for one round of the loop, long enough to create its pipeline.
        // The vertex shader is shared with the threads and is released later, in
        // waitForPipelineCreation.
        const std::unique_ptr<orvane::RenderShader> shader = embeddedShader(device, postBlend.program);
        if (shader == nullptr || vertexShader == nullptr) continue;
        orvane::RenderGraphicsPipelineDesc desc;
        RasterShader::describeRasterInputs(desc);
        desc.pipelineLayout = pipelineLayout.get();
        desc.vertexShader = vertexShader.get();
        desc.pixelShader = shader.get();
        desc.primitiveTopology = orvane::RenderPrimitiveTopology::TRIANGLE_LIST;
        desc.cullMode = orvane::RenderCullMode::NONE;
        desc.frontCounterClockwise = false;
        desc.depthClipEnabled = false;
        desc.depthEnabled = false;
        desc.depthWriteEnabled = false;
        desc.depthTargetFormat = depthBufferFormat();
        desc.renderTargetCount = 1;
        desc.renderTargetFormat[0] = colorBufferFormat(shaderLibrary->usesHDR);
        orvane::RenderBlendDesc &blend = desc.renderTargetBlend[0];
        blend.blendEnabled = true;
        blend.srcBlend = orvane::RenderBlend::ONE;
        blend.dstBlend = orvane::RenderBlend::ONE;
        // With both factors ONE, ADD gives destination plus source and REV_SUBTRACT gives
        // destination minus source: 0.50 in the target and 0.02 from the shader leave 0.48.
        blend.blendOp = postBlend.operation;
        blend.srcBlendAlpha = orvane::RenderBlend::ZERO;
        blend.dstBlendAlpha = orvane::RenderBlend::ONE;
        blend.blendOpAlpha = orvane::RenderBlendOperation::ADD;
        desc.multisampling = multisampling;
        *postBlend.pipeline = device->createGraphicsPipeline(desc);
    }
}

// Joining comes first because running threads still write to the pipelines array and use the
// layout. The layout is released last, after the pipelines built from it.
RasterShaderUber::~RasterShaderUber() {
    waitForPipelineCreation();
    for (auto &pipeline : pipelines) pipeline.reset();
    postBlendAdd.reset();
    postBlendSub.reset();
    postBlendSubNegative.reset();
    pipelineLayout.reset();
}

void RasterShaderUber::threadCreatePipelines(uint32_t threadIndex) {
    // Every thread but the first starts once pipeline 0 has been attempted
    // (waiting for it to exist would hang every other thread when its
    // creation fails).
    if (threadIndex != 0) {
        std::unique_lock lock(pipelinesMutex);
        pipelinesCondition.wait(lock, [this] { return firstPipelineAttempted; });
    }
    for (const PipelineCreation &creation : pipelineCreationLists[threadIndex]) {
        const uint32_t index = pipelineStateIndex(creation.zCmp, creation.zUpd, creation.cvgAdd);
        if (index == 0) {
            {
                // The flag changes under the mutex that the waiting threads use for their test, so
                // none of them can miss the wake-up. It is set whatever the factory returned.
                std::lock_guard lock(pipelinesMutex);
                pipelines[0] = factory(creation);
                firstPipelineAttempted = true;
            }
            pipelinesCondition.notify_all();
        } else {
            // No lock is needed here: an index belongs to exactly one list, so two threads never
            // write the same slot.
            pipelines[index] = factory(creation);
        }
    }
}

// Safe to call repeatedly, as later calls return at the first test. The shaders are released only
// after the joins, since the threads use them through raw pointers; the layout is kept for
// drawing.
void RasterShaderUber::waitForPipelineCreation() {
    if (pipelinesCreated) return;
    for (std::thread &thread : pipelineThreads) thread.join();
    pipelineThreads.clear();
    pipelineCreationLists.clear();
    vertexShader.reset();
    pixelShader.reset();
    pipelinesCreated = true;
}

} // namespace Lumir

// The ubershader: raster pipelines that read each draw's render parameters
// from the `DynamicRenderParams` buffer instead of specialisation constants,
// so one pair of programs serves every description while its specialised
// pipeline is still being compiled (or when only ubershaders are wanted).
//
// Only the state a program cannot change by itself gets pipelines of its
// own: depth test, depth write and coverage-add alpha, eight combinations
// built on up to eight background threads. Pipeline 0 is built first; the
// other threads start once it exists. Three post-blend pipelines add or
// subtract dither noise after blending. The raster pipeline layout lives
// here and is shared by every specialised pipeline.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lumir/lumir_raster_shader.h"
#include "orvane/render_interface.h"

namespace Lumir {

class ShaderLibrary;

class RasterShaderUber {
public:
    static constexpr uint32_t PipelineCount = 8;
    static constexpr uint32_t MaxThreads = 8;
    // Builds one pipeline; `RasterShader::createPipeline` unless a test
    // watches the creation.
    using PipelineFactory = std::function<std::unique_ptr<orvane::RenderPipeline>(const PipelineCreation &)>;

    std::array<std::unique_ptr<orvane::RenderPipeline>, PipelineCount> pipelines; // zCmp + 2 zUpd + 4 cvgAdd
    std::unique_ptr<orvane::RenderPipeline> postBlendAdd, postBlendSub, postBlendSubNegative;
    std::unique_ptr<orvane::RenderPipelineLayout> pipelineLayout;

    // Returns before the eight pipelines exist. `threadCount` 0 counts as 1.
    RasterShaderUber(orvane::RenderDevice *device, orvane::RenderShaderFormat shaderFormat,
                     const orvane::RenderMultisampling &multisampling, const ShaderLibrary *shaderLibrary,
                     uint32_t threadCount, PipelineFactory factory = nullptr);
    ~RasterShaderUber();
    RasterShaderUber(const RasterShaderUber &) = delete;
    RasterShaderUber &operator=(const RasterShaderUber &) = delete;

    // Blocks until all eight pipelines exist; at once when that was done.
    // One caller at a time.
    void waitForPipelineCreation();
    static uint32_t pipelineStateIndex(bool zCmp, bool zUpd, bool cvgAdd) {
        return uint32_t(zCmp) + 2 * uint32_t(zUpd) + 4 * uint32_t(cvgAdd);
    }
    // Borrowed; valid only after `waitForPipelineCreation`.
    orvane::RenderPipeline *getPipeline(bool zCmp, bool zUpd, bool cvgAdd) const {
        return pipelines[pipelineStateIndex(zCmp, zUpd, cvgAdd)].get();
    }
    // The pipeline indexes each creation thread builds, in order: index i
    // goes to list i mod min(threadCount, 8).
    static std::vector<std::vector<uint32_t>> creationLists(uint32_t threadCount);

private:
    void threadCreatePipelines(uint32_t threadIndex);

    PipelineFactory factory;
    std::vector<std::vector<PipelineCreation>> pipelineCreationLists;
    std::vector<std::thread> pipelineThreads;
    std::unique_ptr<orvane::RenderShader> vertexShader, pixelShader;
    std::mutex pipelinesMutex;
    std::condition_variable pipelinesCondition;
    bool firstPipelineAttempted = false; // guarded by pipelinesMutex
    bool pipelinesCreated = false;
};

} // namespace Lumir

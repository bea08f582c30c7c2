// The GPU vertex passes of a workload. `RSPProcessor` turns the recorded
// vertices into screen positions, texture coordinates and colours, then
// applies the display lists' screen-space modifications; `VertexProcessor`
// produces world positions, normals and velocities.
//
// `process` works out the vertices added since the last call (from the
// output buffers' fill counters, which it advances) and rewrites the
// processor's descriptor sets; `recordCommandList` records the dispatches
// later, after the draw buffers' copies. Because the sets are rewritten in
// place, the dispatches of one `process` call must have run on the GPU
// before the same processor's next `process` call.
#pragma once

#include <cstdint>
#include <memory>

#include "lumir/lumir_descriptor_sets.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

class RenderWorker;
class ShaderLibrary;

// The push-constant block of the per-vertex programs.
struct VertexPassConstants {
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    float prevFrameWeight = 0.0f;
    float curFrameWeight = 0.0f;
};
static_assert(sizeof(VertexPassConstants) == 16);

class RSPProcessor {
public:
    struct ProcessParams {
        RenderWorker *worker = nullptr;
        const DrawData *drawData = nullptr;
        const DrawBuffers *drawBuffers = nullptr;
        OutputBuffers *outputBuffers = nullptr;
        float prevFrameWeight = 1.0f;
        float curFrameWeight = 1.0f;
    };

    explicit RSPProcessor(orvane::RenderDevice *device);
    void process(const ProcessParams &params);
    void recordCommandList(RenderWorker *worker, const ShaderLibrary *library, const OutputBuffers *output);

    const VertexPassConstants &processConstants() const { return constants; }
    uint32_t modifyPairCount() const { return modifyCount; }

private:
    VertexPassConstants constants;
    uint32_t modifyCount = 0;
    std::unique_ptr<RSPProcessDescriptorSet> processSet;
    std::unique_ptr<RSPModifyDescriptorSet> modifySet;
};

class VertexProcessor {
public:
    struct ProcessParams {
        RenderWorker *worker = nullptr;
        const DrawData *drawData = nullptr;
        const DrawBuffers *drawBuffers = nullptr;
        OutputBuffers *outputBuffers = nullptr;
        float curFrameWeight = 1.0f;
        float prevFrameWeight = 1.0f;
    };

    explicit VertexProcessor(orvane::RenderDevice *device);
    void process(const ProcessParams &params);
    void recordCommandList(RenderWorker *worker, const ShaderLibrary *library, const OutputBuffers *output);

    const VertexPassConstants &processConstants() const { return constants; }

private:
    VertexPassConstants constants;
    std::unique_ptr<RSPWorldDescriptorSet> worldSet;
};

} // namespace Lumir

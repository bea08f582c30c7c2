/*
 * Runs the compute passes that turn uploaded vertex data into screen-space and world-space
 * buffers. Each processor works in two steps: process() picks the vertex range, advances the fill
 * counters and writes the descriptors, then recordCommandList() records the dispatches and
 * barriers from the constants kept in the object. The fill counters in the output buffers make the
 * work incremental, so only vertices added since the last call are handled. The two steps must
 * therefore be paired, with no second process() in between.
 */
#include "lumir/lumir_vertex_processors.h"

#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"

namespace Lumir {

namespace RenderBufferAccess = orvane::RenderBufferAccess;
using orvane::RenderBufferBarrier;
namespace Stage = orvane::RenderBarrierStage;

namespace {

constexpr uint32_t GroupSize = 64;

// Rounds up so a partial group still runs: 64 threads need 1 group, 65 need (65 + 63) / 64 = 2,
// and 0 need none. The shaders' thread group size has to agree with GroupSize.
uint32_t groupCount(uint32_t threads) { return (threads + GroupSize - 1) / GroupSize; }

// A pair's formatted view `viewIndex`; a pair without it is bound with no view.
void bindFormatted(orvane::RenderDescriptorSet *set, uint32_t index, const BufferPair &pair, size_t viewIndex = 0) {
    // With no buffer the descriptor is not written, so the slot keeps whatever it held before.
    if (pair.gpuBuffer == nullptr) return;
    const orvane::RenderBufferFormattedView *view =
        viewIndex < pair.formattedViews.size() ? pair.formattedViews[viewIndex].get() : nullptr;
    set->setBuffer(index, pair.gpuBuffer.get(), 0, nullptr, view);
}

void bindStructured(orvane::RenderDescriptorSet *set, uint32_t index, const orvane::RenderBuffer *buffer,
                    uint32_t stride) {
    if (buffer == nullptr) return;
    const orvane::RenderBufferStructuredView view{stride, 0};
    set->setBuffer(index, buffer, 0, &view);
}

// The vertices added since the outputs' last fill: (start, count).
VertexPassConstants newVertices(const DrawData &data, const ComputedBuffer &positions) {
    VertexPassConstants out;
    const uint32_t total = uint32_t(data.worldIndices.size());
    // fillCounter is in bytes at 16 per position. With 1600 bytes filled and 150 world indices,
    // the range starts at 100 and covers 50 vertices.
    out.vertexStart = uint32_t(positions.fillCounter / 16);
    // The comparison keeps the unsigned subtraction from wrapping to a huge count when nothing was
    // added.
    out.vertexCount = total > out.vertexStart ? total - out.vertexStart : 0;
    return out;
}

void outputBarriers(orvane::RenderCommandList *list, orvane::RenderBarrierStages stage,
                    std::initializer_list<const ComputedBuffer *> buffers, orvane::RenderBufferAccessBits access) {
    // Room for three barriers, the most that the callers in use pass; a longer list needs a larger
    // array.
    RenderBufferBarrier barriers[3];
    uint32_t count = 0;
    for (const ComputedBuffer *buffer : buffers) {
        if (buffer->buffer != nullptr) barriers[count++] = {buffer->buffer.get(), access};
    }
    if (count > 0) list->barriers(stage, barriers, count, nullptr, 0);
}

// No size is passed for the constants, so they must point to data matching the push constant range
// of the entry's layout.
void dispatchEntry(orvane::RenderCommandList *list, const ShaderLibrary::Entry &entry, const void *constants,
                   orvane::RenderDescriptorSet *set, uint32_t threads) {
    list->setPipeline(entry.pipeline.get());
    list->setComputePipelineLayout(entry.pipelineLayout.get());
    list->setComputePushConstants(0, constants);
    list->setComputeDescriptorSet(set, 0);
    list->dispatch(groupCount(threads), 1, 1);
}

} // namespace

RSPProcessor::RSPProcessor(orvane::RenderDevice *device)
    : processSet(std::make_unique<RSPProcessDescriptorSet>(device)),
      modifySet(std::make_unique<RSPModifyDescriptorSet>(device)) {}

void RSPProcessor::process(const ProcessParams &params) {
    const DrawData &data = *params.drawData;
    const DrawBuffers &draw = *params.drawBuffers;
    OutputBuffers &output = *params.outputBuffers;
    constants = newVertices(data, output.screenPosBuffer);
    constants.prevFrameWeight = params.prevFrameWeight;
    constants.curFrameWeight = params.curFrameWeight;
    // The counters move by each buffer's own stride: 50 new vertices add 800, 400 and 800 bytes.
    // This has to follow newVertices(), which reads the old position counter. They advance before
    // any GPU work is recorded, so calling process() again with the same data would yield a count
    // of zero.
    output.screenPosBuffer.fillCounter += uint64_t(constants.vertexCount) * 16;
    output.screenTcBuffer.fillCounter += uint64_t(constants.vertexCount) * 8;
    output.screenColBuffer.fillCounter += uint64_t(constants.vertexCount) * 16;

    orvane::RenderDescriptorSet *set = processSet->get();
    const RSPProcessDescriptorSet &s = *processSet;
    bindFormatted(set, s.srcPos, draw.posBuffer);
    bindFormatted(set, s.srcVel, draw.velBuffer);
    bindFormatted(set, s.srcTc, draw.tcBuffer);
    bindFormatted(set, s.srcTcVel, draw.tcVelBuffer);
    // Colours and normals share one buffer and differ only in the formatted view, index 0 or 1.
    bindFormatted(set, s.srcCol, draw.colBuffer, 0);
    bindFormatted(set, s.srcNorm, draw.colBuffer, 1);
    bindFormatted(set, s.srcViewProjIndices, draw.vertexViewportIndicesBuffer);
    bindFormatted(set, s.srcWorldIndices, draw.worldIndicesBuffer);
    bindFormatted(set, s.srcFogIndices, draw.fogIndicesBuffer);
    bindFormatted(set, s.srcLightIndices, draw.lightIndicesBuffer);
    bindFormatted(set, s.srcLightCounts, draw.lightCountsBuffer);
    bindFormatted(set, s.srcLookAtIndices, draw.lookAtIndicesBuffer);
    // The strides are element sizes in bytes and must match both the uploaded data and the
    // shader's structures.
    bindStructured(set, s.rspViewportVector, draw.viewportsBuffer.gpuBuffer.get(), 24);
    bindStructured(set, s.rspFogVector, draw.fogsBuffer.gpuBuffer.get(), 8);
    bindStructured(set, s.rspLightVector, draw.lightsBuffer.gpuBuffer.get(), 48);
    bindStructured(set, s.rspLookAtVector, draw.lookAtsBuffer.gpuBuffer.get(), 24);
    bindStructured(set, s.viewProjTransforms, draw.viewProjTransformsBuffer.gpuBuffer.get(), 64);
    bindStructured(set, s.worldTransforms, draw.worldTransformsBuffer.gpuBuffer.get(), 64);
    bindStructured(set, s.dstPos, output.screenPosBuffer.buffer.get(), 16);
    bindStructured(set, s.dstTc, output.screenTcBuffer.buffer.get(), 8);
    bindStructured(set, s.dstCol, output.screenColBuffer.buffer.get(), 16);

    // Each modification takes two 32-bit words, so 6 words give 24 / 8 = 3 entries and an odd
    // trailing word is dropped. The mask keeps the count within 31 bits.
    modifyCount = uint32_t((data.modifyWords.size() * sizeof(uint32_t) / 8) & 0x7FFFFFFFu);
    // The aspect-adjusted list is used only when it is flagged as changed and its buffer exists.
    // The count comes from modifyWords either way, so both lists must have the same number of
    // entries.
    const bool adjusted = data.modifyWordsAspectChanged && draw.modifyWordsAspectBuffer.gpuBuffer != nullptr;
    bindFormatted(modifySet->get(), modifySet->srcModifyPos,
                  adjusted ? draw.modifyWordsAspectBuffer : draw.modifyWordsBuffer);
    bindStructured(modifySet->get(), modifySet->screenPos, output.screenPosBuffer.buffer.get(), 16);
}

void RSPProcessor::recordCommandList(RenderWorker *worker, const ShaderLibrary *library, const OutputBuffers *output) {
    orvane::RenderCommandList *list = worker->commandList.get();
    if (constants.vertexCount > 0) {
        const auto outputs = {&output->screenPosBuffer, &output->screenTcBuffer, &output->screenColBuffer};
        outputBarriers(list, Stage::COMPUTE, outputs, RenderBufferAccess::WRITE);
        dispatchEntry(list, library->rspProcess, &constants, processSet->get(), constants.vertexCount);
        outputBarriers(list, Stage::GRAPHICS, outputs, RenderBufferAccess::READ);
    }
    // Independent of the vertex count, since modifications may apply when no vertex is new. It
    // must follow the pass above, which writes the same position buffer and would overwrite the
    // modified entries.
    if (modifyCount > 0) {
        // Returns the positions to compute write access after the graphics read barrier above, and
        // makes this pass wait for earlier writes.
        outputBarriers(list, Stage::COMPUTE, {&output->screenPosBuffer}, RenderBufferAccess::WRITE);
        dispatchEntry(list, library->rspModify, &modifyCount, modifySet->get(), modifyCount);
        outputBarriers(list, Stage::GRAPHICS, {&output->screenPosBuffer}, RenderBufferAccess::READ);
    }
}

VertexProcessor::VertexProcessor(orvane::RenderDevice *device)
    : worldSet(std::make_unique<RSPWorldDescriptorSet>(device)) {}

// Follows the same scheme as RSPProcessor::process() but measures progress by worldPosBuffer, so
// the world and screen outputs can be filled to different points.
void VertexProcessor::process(const ProcessParams &params) {
    const DrawData &data = *params.drawData;
    const DrawBuffers &draw = *params.drawBuffers;
    OutputBuffers &output = *params.outputBuffers;
    constants = newVertices(data, output.worldPosBuffer);
    constants.prevFrameWeight = params.prevFrameWeight;
    constants.curFrameWeight = params.curFrameWeight;
    // The three world outputs share a 16-byte stride, so one byte count advances them all.
    const uint64_t bytes = uint64_t(constants.vertexCount) * 16;
    output.worldPosBuffer.fillCounter += bytes;
    output.worldNormBuffer.fillCounter += bytes;
    output.worldVelBuffer.fillCounter += bytes;

    orvane::RenderDescriptorSet *set = worldSet->get();
    const RSPWorldDescriptorSet &s = *worldSet;
    bindFormatted(set, s.srcPos, draw.posBuffer);
    bindFormatted(set, s.srcVel, draw.velBuffer);
    bindFormatted(set, s.srcNorm, draw.colBuffer, 1);
    bindFormatted(set, s.srcIndices, draw.worldIndicesBuffer);
    bindStructured(set, s.worldMats, draw.worldTransformsBuffer.gpuBuffer.get(), 64);
    bindStructured(set, s.invTWorldMats, draw.invTWorldTransformsBuffer.gpuBuffer.get(), 64);
    bindStructured(set, s.prevWorldMats, draw.prevWorldTransformsBuffer.gpuBuffer.get(), 64);
    bindStructured(set, s.dstPos, output.worldPosBuffer.buffer.get(), 16);
    bindStructured(set, s.dstNorm, output.worldNormBuffer.buffer.get(), 16);
    bindStructured(set, s.dstVel, output.worldVelBuffer.buffer.get(), 16);
}

void VertexProcessor::recordCommandList(RenderWorker *worker, const ShaderLibrary *library,
                                        const OutputBuffers *output) {
    // With no new vertices the earlier contents remain valid, so neither barriers nor a dispatch
    // are recorded.
    if (constants.vertexCount == 0) return;
    orvane::RenderCommandList *list = worker->commandList.get();
    const auto outputs = {&output->worldPosBuffer, &output->worldNormBuffer, &output->worldVelBuffer};
    outputBarriers(list, Stage::COMPUTE, outputs, RenderBufferAccess::WRITE);
    dispatchEntry(list, library->rspWorld, &constants, worldSet->get(), constants.vertexCount);
    // The world outputs' readers are later compute passes.
    outputBarriers(list, Stage::COMPUTE, outputs, RenderBufferAccess::READ);
}

} // namespace Lumir

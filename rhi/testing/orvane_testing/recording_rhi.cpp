/*
 * Turns rendering calls into data that a test can inspect, without any GPU work. A command list
 * appends one RecordedCall per command, in call order, and names() and find() read that log back.
 * Executing lists on a queue copies their logs into submissions, so the copies outlast a later
 * begin(), which clears the list. The device creates the objects, gives ownership to the caller
 * and keeps raw pointers to its queues, graphics pipelines, buffers and textures. Object pointers
 * in the logs are not owned either, so whoever follows them must keep the objects alive.
 */
#include "orvane_testing/recording_rhi.h"

#include <cstring>

namespace orvane_testing {

using namespace orvane;

namespace {
// These types add no state to their interfaces; they exist so that the create methods can return a
// non-null object.
struct NullView : RenderBufferFormattedView {};
struct NullTextureView : RenderTextureView {};
struct NullShader : RenderShader {};
struct NullSampler : RenderSampler {};
struct NullLayout : RenderPipelineLayout {};
struct NullFence : RenderCommandFence {};
struct NullSemaphore : RenderCommandSemaphore {};
}  // namespace

std::unique_ptr<RenderBufferFormattedView> RecordingBuffer::createBufferFormattedView(RenderFormat) {
    return std::make_unique<NullView>();
}

std::unique_ptr<RenderTextureView> RecordingTexture::createTextureView(const RenderTextureViewDesc&) {
    return std::make_unique<NullTextureView>();
}

// Remembers which texture is bound at each index; layout and view are dropped. Setting index 3 on
// an empty set grows it to 4 entries, with 0 to 2 null.
void RecordingDescriptorSet::setTexture(uint32_t index, const RenderTexture* texture, RenderTextureLayout,
                                        const RenderTextureView*) {
    if (textures.size() <= index) textures.resize(index + 1);
    textures[index] = texture;
}

// ---- command lists ------------------------------------------------------------

RecordedCall& RecordingCommandList::add(const char* name, const void* object) {
    RecordedCall& call = calls.emplace_back();
    call.name = name;
    call.object = object;
    return call;
}

// Starts the log afresh, which also invalidates pointers obtained from find(). The begin call
// itself is logged as the first entry.
void RecordingCommandList::begin() {
    calls.clear();
    add("begin");
}
void RecordingCommandList::end() { add("end"); }

// Texture barriers are copied in full, so the caller's array may go away; of the buffer barriers
// only the count is kept, in values[0].
void RecordingCommandList::barriers(RenderBarrierStages stages, const RenderBufferBarrier*, uint32_t buffer_count,
                                    const RenderTextureBarrier* texture_barriers, uint32_t texture_count) {
    RecordedCall& call = add("barriers");
    call.stages = stages;
    call.texture_barriers.assign(texture_barriers, texture_barriers + texture_count);
    call.values[0] = buffer_count;
}

void RecordingCommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    RecordedCall& call = add("dispatch");
    call.values[0] = x, call.values[1] = y, call.values[2] = z;
}

void RecordingCommandList::drawInstanced(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex,
                                         uint32_t first_instance) {
    RecordedCall& call = add("drawInstanced");
    call.values[0] = vertex_count, call.values[1] = instance_count, call.values[2] = first_vertex,
    call.values[3] = first_instance;
}

// The values follow the parameter order. A negative base_vertex wraps when stored: -1 becomes
// 4294967295, and casting back to int32_t restores it.
void RecordingCommandList::drawIndexedInstanced(uint32_t index_count, uint32_t instance_count, uint32_t first_index,
                                                int32_t base_vertex, uint32_t first_instance) {
    RecordedCall& call = add("drawIndexedInstanced");
    call.values[0] = index_count, call.values[1] = instance_count, call.values[2] = first_index,
    call.values[3] = uint32_t(base_vertex), call.values[4] = first_instance;
}

void RecordingCommandList::setPipeline(const RenderPipeline* pipeline) { add("setPipeline", pipeline); }
void RecordingCommandList::setComputePipelineLayout(const RenderPipelineLayout* layout) {
    add("setComputePipelineLayout", layout);
}
// Keeps the range, offset and size but not the bytes, unlike the graphics variant.
void RecordingCommandList::setComputePushConstants(uint32_t range, const void*, uint32_t offset, uint32_t size) {
    RecordedCall& call = add("setComputePushConstants");
    call.values[0] = range, call.values[1] = offset, call.values[2] = size;
}
void RecordingCommandList::setComputeDescriptorSet(RenderDescriptorSet* set, uint32_t index) {
    add("setComputeDescriptorSet", set).values[0] = index;
}
void RecordingCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* layout) {
    add("setGraphicsPipelineLayout", layout);
}

void RecordingCommandList::setGraphicsPushConstants(uint32_t range, const void* data, uint32_t offset, uint32_t size) {
    RecordedCall& call = add("setGraphicsPushConstants");
    call.values[0] = range, call.values[1] = offset, call.values[2] = size;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Copies the bytes, since the caller's memory need not outlive this call. data must be
    // readable for size bytes and is stored from its start; offset is only recorded.
    call.data.assign(bytes, bytes + size);
}

void RecordingCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* set, uint32_t index) {
    add("setGraphicsDescriptorSet", set).values[0] = index;
}

// The view is dereferenced without a check, so it must not be null. The offset is narrowed to 32
// bits.
void RecordingCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    RecordedCall& call = add("setIndexBuffer", view->buffer.ref);
    call.values[0] = uint32_t(view->buffer.offset), call.values[1] = view->size, call.values[2] = uint32_t(view->format);
}

// Only the first view and slot are detailed: values[2] to values[4] hold its offset, size and
// stride, while values[1] tells how many were bound. With a count of 0 the object is null and
// those three are left untouched.
void RecordingCommandList::setVertexBuffers(uint32_t first_slot, const RenderVertexBufferView* views, uint32_t count,
                                            const RenderInputSlot* slots) {
    RecordedCall& call = add("setVertexBuffers", count > 0 ? views[0].buffer.ref : nullptr);
    call.values[0] = first_slot, call.values[1] = count;
    if (count > 0) call.values[2] = uint32_t(views[0].buffer.offset), call.values[3] = views[0].size;
    if (count > 0 && slots != nullptr) call.values[4] = slots[0].stride;
}

// Logs the count but only the first viewport; setScissors does the same for rectangles.
void RecordingCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    RecordedCall& call = add("setViewports");
    call.values[0] = count;
    if (count > 0) call.viewport = viewports[0];
}

void RecordingCommandList::setScissors(const RenderRect* rects, uint32_t count) {
    RecordedCall& call = add("setScissors");
    call.values[0] = count;
    if (count > 0) call.rect = rects[0];
}

void RecordingCommandList::setFramebuffer(const RenderFramebuffer* framebuffer) { add("setFramebuffer", framebuffer); }

// The rectangles are reduced to their count in values[1]; 0 there means that none were given.
void RecordingCommandList::clearColor(uint32_t attachment, RenderColor color, const RenderRect*, uint32_t count) {
    RecordedCall& call = add("clearColor");
    call.values[0] = attachment, call.values[1] = count;
    call.color = color;
}

// None of the arguments are kept, so a test can see that a clear happened but not its depth or
// stencil value.
void RecordingCommandList::clearDepthStencil(bool, bool, float, uint32_t, const RenderRect*, uint32_t) {
    add("clearDepthStencil");
}

// In the copy and resolve calls, object is the destination and source the origin. The size keeps
// its low 32 bits: 4 GiB + 16 is logged as 16.
void RecordingCommandList::copyBufferRegion(RenderBufferReference dst, RenderBufferReference src, uint64_t size) {
    RecordedCall& call = add("copyBufferRegion", dst.ref);
    call.source = src.ref;
    call.values[0] = uint32_t(size);
}

void RecordingCommandList::copyTextureRegion(const RenderTextureCopyLocation& dst, const RenderTextureCopyLocation& src,
                                             uint32_t x, uint32_t y, uint32_t z, const RenderBox*) {
    // Either side may be a texture or a buffer, and the texture wins when set. An upload thus logs
    // the texture as object and the buffer as source. The cast gives both branches a common
    // pointer type.
    RecordedCall& call = add("copyTextureRegion", dst.texture != nullptr ? static_cast<const void*>(dst.texture) : dst.buffer);
    call.source = src.texture != nullptr ? static_cast<const void*>(src.texture) : src.buffer;
    // The full locations are kept too, for details that the bare pointers cannot show. The source
    // box is dropped.
    call.destination = dst;
    call.source_location = src;
    call.values[0] = x, call.values[1] = y, call.values[2] = z;
}

void RecordingCommandList::copyBuffer(const RenderBuffer* dst, const RenderBuffer* src) {
    add("copyBuffer", dst).source = src;
}
void RecordingCommandList::copyTexture(const RenderTexture* dst, const RenderTexture* src) {
    add("copyTexture", dst).source = src;
}
void RecordingCommandList::resolveTexture(const RenderTexture* dst, const RenderTexture* src) {
    add("resolveTexture", dst).source = src;
}
// Logs the two textures only; position, rectangle and resolve mode are dropped.
void RecordingCommandList::resolveTextureRegion(const RenderTexture* dst, uint32_t, uint32_t, const RenderTexture* src,
                                                const RenderRect*, RenderResolveMode) {
    add("resolveTextureRegion", dst).source = src;
}
void RecordingCommandList::discardTexture(const RenderTexture* texture) { add("discardTexture", texture); }
// For queries, only the pool is kept, not the indices.
void RecordingCommandList::resetQueryPool(const RenderQueryPool* pool, uint32_t, uint32_t) { add("resetQueryPool", pool); }
void RecordingCommandList::writeTimestamp(const RenderQueryPool* pool, uint32_t) { add("writeTimestamp", pool); }
// Both acceleration structure builds log the structure alone, without buffers or build info.
void RecordingCommandList::buildBottomLevelAS(const RenderAccelerationStructure* as, RenderBufferReference,
                                              const RenderBottomLevelASBuildInfo&) {
    add("buildBottomLevelAS", as);
}
void RecordingCommandList::buildTopLevelAS(const RenderAccelerationStructure* as, RenderBufferReference,
                                           RenderBufferReference, const RenderTopLevelASBuildInfo&) {
    add("buildTopLevelAS", as);
}

// The command names in recorded order, handy for comparing a whole sequence: begin(), dispatch()
// and end() give "begin", "dispatch", "end".
std::vector<std::string> RecordingCommandList::names() const {
    std::vector<std::string> out;
    for (const RecordedCall& call : calls) out.push_back(call.name);
    return out;
}

// Matches the whole name, so "copyTexture" does not find "copyTextureRegion". The pointers refer
// into calls and stay good only until the list records again, restarts or is destroyed.
std::vector<const RecordedCall*> RecordingCommandList::find(const std::string& name) const {
    std::vector<const RecordedCall*> out;
    for (const RecordedCall& call : calls) {
        if (call.name == name) out.push_back(&call);
    }
    return out;
}

// ---- queues and the device ----------------------------------------------------

void RecordingQueue::executeCommandLists(const RenderCommandList** lists, uint32_t count, RenderCommandSemaphore**,
                                         uint32_t, RenderCommandSemaphore**, uint32_t, RenderCommandFence*) {
    for (uint32_t i = 0; i < count; i++) {
        // Adds one entry per list, in submission order. The cast is unchecked, so the lists must
        // be RecordingCommandList objects. Semaphores and the fence are ignored.
        submissions.push_back(static_cast<const RecordingCommandList*>(lists[i])->calls);
    }
}

std::unique_ptr<RenderCommandQueue> RecordingDevice::createCommandQueue(RenderCommandListType type) {
    auto queue = std::make_unique<RecordingQueue>(type);
    // The raw pointer is taken before ownership moves to the caller, and the entry is not removed
    // here when the queue dies.
    queues.push_back(queue.get());
    return queue;
}

std::unique_ptr<RenderDescriptorSet> RecordingDevice::createDescriptorSet(const RenderDescriptorSetDesc&) {
    return std::make_unique<RecordingDescriptorSet>();
}

std::unique_ptr<RenderShader> RecordingDevice::createShader(const void*, uint64_t, const char*, RenderShaderFormat) {
    return std::make_unique<NullShader>();
}

std::unique_ptr<RenderSampler> RecordingDevice::createSampler(const RenderSamplerDesc&) {
    return std::make_unique<NullSampler>();
}

// A compute pipeline carries an empty graphics description and is not added to pipelines, which
// this class fills from createGraphicsPipeline.
std::unique_ptr<RenderPipeline> RecordingDevice::createComputePipeline(const RenderComputePipelineDesc&) {
    return std::make_unique<RecordingPipeline>(RenderGraphicsPipelineDesc{});
}

std::unique_ptr<RenderPipeline> RecordingDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    auto pipeline = std::make_unique<RecordingPipeline>(desc);
    pipelines.push_back(pipeline.get());
    return pipeline;
}

std::unique_ptr<RenderPipelineLayout> RecordingDevice::createPipelineLayout(const RenderPipelineLayoutDesc&) {
    return std::make_unique<NullLayout>();
}

std::unique_ptr<RenderCommandFence> RecordingDevice::createCommandFence() { return std::make_unique<NullFence>(); }

std::unique_ptr<RenderCommandSemaphore> RecordingDevice::createCommandSemaphore() {
    return std::make_unique<NullSemaphore>();
}

// The size comes from the first colour attachment, or from the depth attachment when there are no
// colour ones. Without an attachment it is 0 x 0.
std::unique_ptr<RenderFramebuffer> RecordingDevice::createFramebuffer(const RenderFramebufferDesc& desc) {
    const RenderTexture* attachment = desc.colorAttachmentsCount > 0 ? desc.colorAttachments[0] : desc.depthAttachment;
    const uint32_t width = attachment != nullptr ? attachment->getDesc().width : 0;
    const uint32_t height = attachment != nullptr ? attachment->getDesc().height : 0;
    return std::make_unique<RecordingFramebuffer>(width, height, attachment);
}

std::unique_ptr<RenderBuffer> RecordingDevice::createBuffer(const RenderBufferDesc& desc) {
    // The buffer receives the address of live_buffers, a member shared by the buffers of this
    // device; textures get live_textures likewise.
    auto buffer = std::make_unique<RecordingBuffer>(desc, &live_buffers);
    buffers.push_back(buffer.get());
    return buffer;
}

std::unique_ptr<RenderTexture> RecordingDevice::createTexture(const RenderTextureDesc& desc) {
    // Lets a test exercise the caller's handling of a failed allocation. Nothing is added to
    // textures in that case.
    if (fail_textures) return nullptr;
    auto texture = std::make_unique<RecordingTexture>(desc, &live_textures);
    textures.push_back(texture.get());
    return texture;
}

}  // namespace orvane_testing

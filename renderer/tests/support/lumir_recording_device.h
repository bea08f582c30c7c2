// A render device without a GPU that records what is asked of it: buffers
// live in host memory (map works on every heap), textures keep their
// description and name, descriptor sets what is bound at each index, command
// lists keep a log of the calls that the draw path's recording code makes,
// and buffer creation can be made to fail. For order-of-calls tests; GPU behaviour is tested on
// the Vulkan backend.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orvane/render_interface.h"

namespace lumir_test {

// Stands in for a GPU by turning the calls of a frame into data a test can inspect. A
// RecordingDevice owns one log; the queues it creates, and the command lists those create, append
// RecordedCall entries to it through a plain pointer, so the device must outlive them and stay at
// its address. Entries appear in the order the calls are made, and executing a list adds its own
// entry without replaying anything. Resources keep their creation arguments or bindings in public
// members, while the device keeps copies or raw pointers to what it handed out. One record type
// serves for all calls, so the name decides which fields carry meaning and the rest keep their
// defaults.
struct RecordedCall {
    RecordedCall() = default;
    explicit RecordedCall(std::string name) : name(std::move(name)) {}
    std::string name;
    // Barrier stages for "barriers"; for "execute" it holds the number of wait and signal
    // semaphores added together.
    uint32_t stages = 0;
    std::vector<orvane::RenderBufferBarrier> bufferBarriers;
    // Destination of a buffer copy or scratch buffer of a structure build. For "execute" it holds
    // the fence's address under a buffer type, which is fit for comparing but not for
    // dereferencing.
    const orvane::RenderBuffer *dst = nullptr;
    const orvane::RenderBuffer *src = nullptr;
    // The size is in bytes for copyBufferRegion, but is the texture barrier count for "barriers"
    // and the command list count for "execute".
    uint64_t dstOffset = 0, srcOffset = 0, size = 0;
    std::vector<orvane::RenderTextureBarrier> textureBarriers;
    // Kept as an untyped address for identity checks; the log does not keep the object alive.
    const void *object = nullptr;        // pipeline, layout, descriptor set or query pool bound or used
    uint32_t index = 0;                  // set index, timestamp index
    std::array<uint32_t, 4> counts{};    // dispatch groups; draw vertex and instance counts
    std::vector<uint8_t> data;           // push constants
    orvane::RenderRect rect;             // scissor; a clear's first rectangle (counts[0] of them)
    std::array<float, 4> clearValue{};   // colour, or depth in [0]
    orvane::RenderViewport viewport;
    orvane::RenderTextureCopyLocation copyDst, copySrc; // texture region copies
};


// Logs keep their first 262144 calls: enough for any test, while a fuzzed
// frame of tens of thousands of draws stays within the fuzzer's allocation cap.
inline constexpr size_t MaxRecordedCalls = size_t(1) << 18;
// The entries of the lists and queues all go through here, so the cap holds for the whole log.
// Once it is full, later calls are dropped silently and the log stays an exact prefix of what was
// called. There is no lock, so recording from several threads needs outside ordering.
inline void logCall(std::vector<RecordedCall> &log, const RecordedCall &call) {
    if (log.size() < MaxRecordedCalls) log.push_back(call);
}

class RecordingBuffer : public orvane::RenderBuffer {
public:
    // The storage is zero-filled and takes its full size here, which keeps mapped pointers valid
    // for the buffer's life as long as a test does not resize the bytes.
    explicit RecordingBuffer(const orvane::RenderBufferDesc &desc) : desc(desc), bytes(desc.size) {}
    // Returns the start of the storage whatever range is asked for, so callers add their own
    // offsets. Mapping twice gives the same pointer, and data written stays after unmap.
    void *map(uint32_t, const orvane::RenderRange *) override { return bytes.data(); }
    void unmap(uint32_t, const orvane::RenderRange *written) override {
        // A null range leaves no entry, so the list counts only the unmaps that named what they
        // wrote.
        if (written != nullptr) writtenRanges.push_back(*written);
    }
    // Defined further down because its body needs the complete RecordingView type.
    std::unique_ptr<orvane::RenderBufferFormattedView> createBufferFormattedView(orvane::RenderFormat format) override;

    orvane::RenderBufferDesc desc;
    std::vector<uint8_t> bytes;
    std::vector<orvane::RenderRange> writtenRanges;
    std::vector<orvane::RenderFormat> viewFormats;
};

// Holds just the format and no link to its buffer, so destroying the buffer first leaves nothing
// dangling inside the view.
struct RecordingView : orvane::RenderBufferFormattedView {
    orvane::RenderFormat format;
    explicit RecordingView(orvane::RenderFormat format) : format(format) {}
};

inline std::unique_ptr<orvane::RenderBufferFormattedView> RecordingBuffer::createBufferFormattedView(
    orvane::RenderFormat format) {
    // Noted on the buffer as well as in the view, so a test can still see which formats were
    // requested after the views are gone.
    viewFormats.push_back(format);
    return std::make_unique<RecordingView>(format);
}

// Each override either fills a record with the arguments worth checking or, through add, logs
// little more than its name. No state is checked: a draw without a pipeline, or a call outside
// begin and end, is logged like any other.
class RecordingCommandList : public orvane::RenderCommandList {
public:
    explicit RecordingCommandList(std::vector<RecordedCall> *log) : log(log) {}
    void begin() override { add("begin"); }
    void end() override { add("end"); }
    void barriers(orvane::RenderBarrierStages stages, const orvane::RenderBufferBarrier *buffers, uint32_t bufferCount,
                  const orvane::RenderTextureBarrier *textures, uint32_t textureCount) override {
        RecordedCall call{"barriers"};
        call.stages = stages;
        // The barriers are copied because the arrays belong to the caller and may be gone when the
        // test reads the log. With a count of zero the pointer is not read.
        if (bufferCount > 0) call.bufferBarriers.assign(buffers, buffers + bufferCount);
        if (textureCount > 0) call.textureBarriers.assign(textures, textures + textureCount);
        call.size = textureCount;
        logCall(*log, call);
    }
    void dispatch(uint32_t x, uint32_t y, uint32_t z) override {
        RecordedCall call{"dispatch"};
        call.counts = {x, y, z, 0};
        logCall(*log, call);
    }
    void drawInstanced(uint32_t vertices, uint32_t instances, uint32_t, uint32_t) override {
        RecordedCall call{"drawInstanced"};
        // Only the first two arguments are kept, so draws that differ just in the last two look
        // alike in the log. A draw of 3 vertices and 2 instances gives counts 3, 2, 0, 0.
        call.counts = {vertices, instances, 0, 0};
        logCall(*log, call);
    }
    void drawIndexedInstanced(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override { add("drawIndexedInstanced"); }
    void setPipeline(const orvane::RenderPipeline *pipeline) override { add("setPipeline", pipeline); }
    void setComputePipelineLayout(const orvane::RenderPipelineLayout *layout) override {
        add("setComputePipelineLayout", layout);
    }
    // Logs the name alone; unlike the graphics version below, it leaves the record's data empty.
    void setComputePushConstants(uint32_t, const void *, uint32_t, uint32_t) override { add("setComputePushConstants"); }
    void setComputeDescriptorSet(orvane::RenderDescriptorSet *set, uint32_t index) override {
        add("setComputeDescriptorSet", set, index);
    }
    void setGraphicsPipelineLayout(const orvane::RenderPipelineLayout *layout) override {
        add("setGraphicsPipelineLayout", layout);
    }
    void setGraphicsPushConstants(uint32_t, const void *data, uint32_t, uint32_t size) override {
        RecordedCall call{"setGraphicsPushConstants"};
        // The bytes are copied at the time of the call, so a caller that reuses one struct for
        // several draws still leaves a separate value in each record. The guard lets a zero size
        // come with a null pointer.
        call.data.resize(size);
        if (size > 0) std::memcpy(call.data.data(), data, size);
        logCall(*log, call);
    }
    void setGraphicsDescriptorSet(orvane::RenderDescriptorSet *set, uint32_t index) override {
        add("setGraphicsDescriptorSet", set, index);
    }
    void setIndexBuffer(const orvane::RenderIndexBufferView *) override { add("setIndexBuffer"); }
    void setVertexBuffers(uint32_t, const orvane::RenderVertexBufferView *, uint32_t,
                          const orvane::RenderInputSlot *) override {
        add("setVertexBuffers");
    }
    void setViewports(const orvane::RenderViewport *viewports, uint32_t) override {
        RecordedCall call{"setViewports"};
        // Only the first viewport is kept and it is read without looking at the count, so callers
        // must pass at least one.
        call.viewport = viewports[0];
        logCall(*log, call);
    }
    void setScissors(const orvane::RenderRect *rects, uint32_t) override {
        RecordedCall call{"setScissors"};
        // As with viewports, the first rectangle is read unconditionally and any others are not
        // recorded.
        call.rect = rects[0];
        logCall(*log, call);
    }
    void setFramebuffer(const orvane::RenderFramebuffer *) override { add("setFramebuffer"); }
    void clearColor(uint32_t, orvane::RenderColor color, const orvane::RenderRect *rects, uint32_t count) override {
        RecordedCall call{"clearColor"};
        call.clearValue = {color.r, color.g, color.b, color.a};
        // Does the logging too, so adding a logCall here would record the clear twice.
        recordClearRects(call, rects, count);
    }
    void clearDepthStencil(bool, bool, float depth, uint32_t, const orvane::RenderRect *rects,
                           uint32_t count) override {
        RecordedCall call{"clearDepthStencil"};
        // Depth shares the array used for colours; the other three elements stay 0. The two flags
        // and the integer argument are not recorded.
        call.clearValue[0] = depth;
        recordClearRects(call, rects, count);
    }
    void copyBufferRegion(orvane::RenderBufferReference dst, orvane::RenderBufferReference src,
                          uint64_t size) override {
        RecordedCall call{"copyBufferRegion"};
        // Offsets are kept apart from the buffer pointers, so a test can tell two copies within
        // the same pair of buffers from each other. No bytes move: the destination's host memory
        // is unchanged by this call.
        call.dst = dst.ref;
        call.src = src.ref;
        call.dstOffset = dst.offset;
        call.srcOffset = src.offset;
        call.size = size;
        logCall(*log, call);
    }
    void copyTextureRegion(const orvane::RenderTextureCopyLocation &dst, const orvane::RenderTextureCopyLocation &src,
                           uint32_t, uint32_t, uint32_t, const orvane::RenderBox *) override {
        RecordedCall call{"copyTextureRegion"};
        // The locations are stored by value, but whatever resources they point to still belong to
        // the caller. The three integers and the box are left out of the record.
        call.copyDst = dst;
        call.copySrc = src;
        logCall(*log, call);
    }
    // Whole-resource copies log their name only, so dst and src stay null here, unlike in
    // copyBufferRegion.
    void copyBuffer(const orvane::RenderBuffer *, const orvane::RenderBuffer *) override { add("copyBuffer"); }
    void copyTexture(const orvane::RenderTexture *, const orvane::RenderTexture *) override { add("copyTexture"); }
    void resolveTexture(const orvane::RenderTexture *, const orvane::RenderTexture *) override { add("resolveTexture"); }
    void resolveTextureRegion(const orvane::RenderTexture *, uint32_t, uint32_t, const orvane::RenderTexture *,
                              const orvane::RenderRect *, orvane::RenderResolveMode) override {
        add("resolveTextureRegion");
    }
    void discardTexture(const orvane::RenderTexture *) override { add("discardTexture"); }
    void resetQueryPool(const orvane::RenderQueryPool *pool, uint32_t, uint32_t) override { add("resetQueryPool", pool); }
    // Records which pool and index were used but writes no value into the pool; its results change
    // only when a test sets them.
    void writeTimestamp(const orvane::RenderQueryPool *pool, uint32_t index) override {
        add("writeTimestamp", pool, index);
    }
    // Builds log the scratch (dst) and, for the top level, the instance (src) references.
    void buildBottomLevelAS(const orvane::RenderAccelerationStructure *, orvane::RenderBufferReference scratch,
                            const orvane::RenderBottomLevelASBuildInfo &) override {
        // The src field stays null for this build, as the bottom level has no instance buffer.
        RecordedCall call{"buildBottomLevelAS"};
        call.dst = scratch.ref;
        call.dstOffset = scratch.offset;
        logCall(*log, call);
    }
    void buildTopLevelAS(const orvane::RenderAccelerationStructure *, orvane::RenderBufferReference scratch,
                         orvane::RenderBufferReference instances, const orvane::RenderTopLevelASBuildInfo &) override {
        RecordedCall call{"buildTopLevelAS"};
        call.dst = scratch.ref;
        call.dstOffset = scratch.offset;
        // Only the instance buffer itself is kept; srcOffset stays 0 whatever offset the reference
        // carries.
        call.src = instances.ref;
        logCall(*log, call);
    }

private:
    // Stores the rectangle count and the first rectangle, then logs the call. Three rectangles
    // give counts[0] = 3 and rect equal to the first; with none, rect keeps its default and the
    // pointer is not read.
    void recordClearRects(RecordedCall &call, const orvane::RenderRect *rects, uint32_t count) {
        call.counts[0] = count;
        if (count > 0) call.rect = rects[0];
        logCall(*log, call);
    }
    // The short path for calls where a name, one object and one index are enough. The object is
    // given as a plain address, so any interface type can be passed without a cast.
    void add(const char *name, const void *object = nullptr, uint32_t index = 0) {
        RecordedCall call{name};
        call.object = object;
        call.index = index;
        logCall(*log, call);
    }
    // Not owned: this is the device's log, passed on by the queue, so lists from one device
    // interleave their entries in it.
    std::vector<RecordedCall> *log;
};

struct RecordingFence : orvane::RenderCommandFence {};

// Keeps a copy of its description and no pointer back to the texture it was created from.
struct RecordingTextureView : orvane::RenderTextureView {
    orvane::RenderTextureViewDesc desc;
};

class RecordingTexture : public orvane::RenderTexture {
public:
    // Only the description is stored; no pixel memory is allocated, so even a huge texture costs
    // next to nothing.
    explicit RecordingTexture(const orvane::RenderTextureDesc &desc) : desc(desc) {}
    std::unique_ptr<orvane::RenderTextureView> createTextureView(const orvane::RenderTextureViewDesc &viewDesc) override {
        auto view = std::make_unique<RecordingTextureView>();
        view->desc = viewDesc;
        return view;
    }
    void setName(const std::string &value) override { name = value; }
    const orvane::RenderTextureDesc &getDesc() const override { return desc; }

    orvane::RenderTextureDesc desc;
    std::string name;
};

// What was bound at each descriptor index, last binding wins.
class RecordingDescriptorSet : public orvane::RenderDescriptorSet {
public:
    // One slot has room for every kind of resource, and each setter overwrites only its own
    // fields. Binding a buffer and then a texture at the same index therefore leaves both visible.
    struct Binding {
        const orvane::RenderBuffer *buffer = nullptr;
        uint64_t size = 0;   // 0: the whole buffer
        uint32_t stride = 0; // structured views only
        const orvane::RenderTexture *texture = nullptr;
        orvane::RenderTextureLayout layout = orvane::RenderTextureLayout::UNKNOWN;
        const orvane::RenderAccelerationStructure *structure = nullptr;
    };
    void setBuffer(uint32_t index, const orvane::RenderBuffer *buffer, uint64_t size,
                   const orvane::RenderBufferStructuredView *structured, const orvane::RenderBufferFormattedView *) override {
        at(index).buffer = buffer;
        at(index).size = size;
        // Written on every call, so rebinding a slot without a structured view clears the stride
        // left by an earlier one. The formatted view argument is not recorded.
        at(index).stride = structured != nullptr ? structured->structureByteStride : 0;
    }
    void setTexture(uint32_t index, const orvane::RenderTexture *texture, orvane::RenderTextureLayout layout,
                    const orvane::RenderTextureView *) override {
        at(index).texture = texture;
        at(index).layout = layout;
    }
    // Samplers leave no trace and do not grow the bindings, so a test cannot learn from this set
    // whether one was bound.
    void setSampler(uint32_t, const orvane::RenderSampler *) override {}
    void setAccelerationStructure(uint32_t index, const orvane::RenderAccelerationStructure *structure) override {
        at(index).structure = structure;
    }
    // Grows the list on demand, so the set needs no description of its layout. A first binding at
    // index 5 makes six entries, with 0 to 4 empty. Reading an unbound index through this method
    // also grows the list and returns an empty entry. A returned reference is good only until a
    // higher index makes the vector grow.
    Binding &at(uint32_t index) {
        if (bindings.size() <= index) bindings.resize(index + 1);
        return bindings[index];
    }

    std::vector<Binding> bindings;
};

struct RecordingFramebuffer : orvane::RenderFramebuffer {
    // Attachments are held as plain pointers in attachment order; the framebuffer does not keep
    // the textures alive.
    std::vector<const orvane::RenderTexture *> colors;
    const orvane::RenderTexture *depth = nullptr;
    bool depthReadOnly = false;
    // The size is fixed at zero and not taken from the attachments, so code that derives a
    // viewport or scissor from it gets an empty one.
    uint32_t getWidth() const override { return 0; }
    uint32_t getHeight() const override { return 0; }
};

struct RecordingShader : orvane::RenderShader {
    // The caller's pointer and not a copy of the program, so a test can recognise a shader by
    // comparing it with the address of the array it came from. Reading the bytes requires that the
    // array still exists.
    const void *data = nullptr;
    uint64_t size = 0;
    std::string entryPoint;
    orvane::RenderShaderFormat format = orvane::RenderShaderFormat::UNKNOWN;
};

struct RecordingPipeline : orvane::RenderPipeline {
    // Set only by createGraphicsPipeline; when false, computeDesc is the description that was
    // filled in.
    bool graphics = false;
    const void *pixelProgram = nullptr; // bytes the pixel or compute shader was made from
    // A plain copy of the structure, so pointers inside it still lead to the caller's data and may
    // be stale once creation has returned.
    orvane::RenderGraphicsPipelineDesc graphicsDesc;
    orvane::RenderComputePipelineDesc computeDesc;
    std::vector<orvane::RenderSpecConstant> specConstants; // copied: the description's list is the caller's
};

struct RecordingLayout : orvane::RenderPipelineLayout {
    std::vector<orvane::RenderPushConstantRange> pushConstants;
    // Descriptor sets are only counted; their descriptions are not kept.
    uint32_t setCount = 0;
};

struct RecordingSampler : orvane::RenderSampler {
    orvane::RenderSamplerDesc desc;
};

// Timestamps the test sets; queryResults counts its reads.
class RecordingQueryPool : public orvane::RenderQueryPool {
public:
    explicit RecordingQueryPool(uint32_t count) : results(count, 0) {}
    // Leaves the values alone, so a test puts timestamps into results beforehand and the code
    // under test sees them even without this call. The counter shows whether it asked.
    void queryResults() override { reads++; }
    // Points straight into the vector, so resizing results invalidates it.
    const uint64_t *getResults() const override { return results.data(); }
    uint32_t getCount() const override { return uint32_t(results.size()); }

    std::vector<uint64_t> results;
    uint32_t reads = 0;
};

// Hands the device's log on to each list it creates and adds its own "execute" and "wait" entries,
// which lets a test check recording, submission and waiting as one sequence.
class RecordingQueue : public orvane::RenderCommandQueue {
public:
    explicit RecordingQueue(std::vector<RecordedCall> *log) : log(log) {}
    std::unique_ptr<orvane::RenderCommandList> createCommandList() override {
        return std::make_unique<RecordingCommandList>(log);
    }
    std::unique_ptr<orvane::RenderSwapChain> createSwapChain(const orvane::RenderSwapChainDesc &) override {
        // There is no presentation here, so code that asks for a swap chain must cope with null.
        return nullptr;
    }
    void executeCommandLists(const orvane::RenderCommandList **, uint32_t count, orvane::RenderCommandSemaphore **,
                             uint32_t waitCount, orvane::RenderCommandSemaphore **, uint32_t signalCount,
                             orvane::RenderCommandFence *fence) override {
        RecordedCall call{"execute"};
        // The lists themselves are not recorded, only how many there were. Their commands already
        // stand earlier in the log, from when they were recorded.
        call.size = count;
        call.stages = waitCount + signalCount;
        // Reuses the buffer pointer field to carry the fence's identity. Compare it with a fence
        // address cast the same way, and do not use it as a buffer; it is null when no fence was
        // given.
        call.dst = reinterpret_cast<const orvane::RenderBuffer *>(fence);
        logCall(*log, call);
    }
    // Returns at once, as no work is ever pending. The entry does not say which fence was waited
    // for.
    void waitForCommandFence(orvane::RenderCommandFence *) override { logCall(*log, RecordedCall{"wait"}); }

private:
    std::vector<RecordedCall> *log;
};

// Creation methods store what they were asked for and return a recording object. Creations do not
// go into the log, so their order relative to commands cannot be read from it.
class RecordingDevice : public orvane::RenderDevice {
public:
    std::vector<RecordedCall> log;
    // Failed creations add nothing, so the size is the number of buffers actually handed out. The
    // pointers do not own; check that a buffer is still alive before following one.
    std::vector<RecordingBuffer *> buffers; // every buffer created, in order (may be destroyed since)
    // Copies, because a shader object may be destroyed as soon as its pipeline exists; the program
    // bytes are still only pointed to.
    std::vector<RecordingShader> shaders;   // copies of every shader created, in order
    std::vector<RecordingTexture *> textures; // every texture created, in order (may be destroyed since)
    // Buffer creations left before createBuffer starts returning null; -1: never.
    int buffersBeforeFailure = -1;
    uint32_t framebuffersCreated = 0;
    orvane::RenderDeviceCapabilities capabilities;

    std::unique_ptr<orvane::RenderCommandQueue> createCommandQueue(orvane::RenderCommandListType) override {
        return std::make_unique<RecordingQueue>(&log);
    }
    std::unique_ptr<orvane::RenderDescriptorSet> createDescriptorSet(const orvane::RenderDescriptorSetDesc &) override {
        return std::make_unique<RecordingDescriptorSet>();
    }
    std::unique_ptr<orvane::RenderShader> createShader(const void *data, uint64_t size, const char *entryPoint,
                                                       orvane::RenderShaderFormat format) override {
        auto shader = std::make_unique<RecordingShader>();
        shader->data = data;
        shader->size = size;
        shader->entryPoint = entryPoint;
        shader->format = format;
        // Must come after the fields are set, since the list receives a copy and later changes to
        // the shader would not reach it.
        shaders.push_back(*shader);
        return shader;
    }
    std::unique_ptr<orvane::RenderSampler> createSampler(const orvane::RenderSamplerDesc &desc) override {
        auto sampler = std::make_unique<RecordingSampler>();
        sampler->desc = desc;
        return sampler;
    }
    std::unique_ptr<orvane::RenderPipeline> createComputePipeline(const orvane::RenderComputePipelineDesc &desc) override {
        auto pipeline = std::make_unique<RecordingPipeline>();
        pipeline->computeDesc = desc;
        // The cast relies on the shader having been made by createShader above. Reading the
        // program address now means the pipeline stays identifiable after the shader is destroyed;
        // without a shader it is null.
        pipeline->pixelProgram = desc.computeShader ? static_cast<const RecordingShader *>(desc.computeShader)->data : nullptr;
        return pipeline;
    }
    std::unique_ptr<orvane::RenderPipeline> createGraphicsPipeline(const orvane::RenderGraphicsPipelineDesc &desc) override {
        auto pipeline = std::make_unique<RecordingPipeline>();
        pipeline->graphics = true;
        pipeline->graphicsDesc = desc;
        // Copies the constants while the caller's array is still valid; the pointer inside
        // graphicsDesc gives no such guarantee later.
        pipeline->specConstants.assign(desc.specConstants, desc.specConstants + desc.specConstantsCount);
        pipeline->pixelProgram = desc.pixelShader ? static_cast<const RecordingShader *>(desc.pixelShader)->data : nullptr;
        return pipeline;
    }
    std::unique_ptr<orvane::RenderPipelineLayout> createPipelineLayout(const orvane::RenderPipelineLayoutDesc &desc) override {
        auto layout = std::make_unique<RecordingLayout>();
        layout->pushConstants.assign(desc.pushConstantRanges, desc.pushConstantRanges + desc.pushConstantRangesCount);
        layout->setCount = desc.descriptorSetDescsCount;
        return layout;
    }
    std::unique_ptr<orvane::RenderCommandFence> createCommandFence() override {
        return std::make_unique<RecordingFence>();
    }
    // Semaphores and pools are not modelled. Callers get null, and createBuffer is the one
    // creation here whose success can vary.
    std::unique_ptr<orvane::RenderCommandSemaphore> createCommandSemaphore() override { return nullptr; }
    std::unique_ptr<orvane::RenderFramebuffer> createFramebuffer(const orvane::RenderFramebufferDesc &desc) override {
        auto framebuffer = std::make_unique<RecordingFramebuffer>();
        framebuffer->colors.assign(desc.colorAttachments, desc.colorAttachments + desc.colorAttachmentsCount);
        framebuffer->depth = desc.depthAttachment;
        framebuffer->depthReadOnly = desc.depthAttachmentReadOnly;
        framebuffersCreated++;
        return framebuffer;
    }
    std::unique_ptr<orvane::RenderBuffer> createBuffer(const orvane::RenderBufferDesc &desc) override {
        // The zero test comes before the countdown, so a value of 2 gives two buffers and then
        // null on every later call until the test changes it. Negative values skip both lines and
        // never run out.
        if (buffersBeforeFailure == 0) return nullptr;
        if (buffersBeforeFailure > 0) buffersBeforeFailure--;
        auto buffer = std::make_unique<RecordingBuffer>(desc);
        buffers.push_back(buffer.get());
        return buffer;
    }
    std::unique_ptr<orvane::RenderTexture> createTexture(const orvane::RenderTextureDesc &desc) override {
        auto texture = std::make_unique<RecordingTexture>(desc);
        textures.push_back(texture.get());
        return texture;
    }
    std::unique_ptr<orvane::RenderPool> createPool(const orvane::RenderPoolDesc &) override { return nullptr; }
    std::vector<RecordingQueryPool *> queryPools; // every pool created, in order
    std::unique_ptr<orvane::RenderQueryPool> createQueryPool(uint32_t count) override {
        auto pool = std::make_unique<RecordingQueryPool>(count);
        queryPools.push_back(pool.get());
        return pool;
    }
    std::unique_ptr<orvane::RenderAccelerationStructure> createAccelerationStructure(
        const orvane::RenderAccelerationStructureDesc &desc) override {
        structures.push_back(desc);
        // The returned object is a bare base instance that carries nothing, so the entry in
        // structures is the only record of the request.
        return std::make_unique<orvane::RenderAccelerationStructure>();
    }
    // Build records sized from these per-mesh and per-instance byte counts;
    // the top level's instance data is 64 bytes an instance.
    uint64_t blasBytesPerMesh = 1000, blasScratchPerMesh = 300;
    uint64_t tlasBytesPerInstance = 100, tlasScratchPerInstance = 50;
    std::vector<orvane::RenderAccelerationStructureDesc> structures; // every structure created, in order
    std::vector<orvane::RenderBottomLevelASMesh> lastMeshes;
    std::vector<orvane::RenderTopLevelASInstance> lastInstances;
    void setBottomLevelASBuildInfo(orvane::RenderBottomLevelASBuildInfo &info, const orvane::RenderBottomLevelASMesh *meshes,
                                   uint32_t count, bool, bool) override {
        // Replaces the meshes of the previous call, so only the latest build can be inspected. The
        // elements are copied, but anything they point to is not.
        lastMeshes.assign(meshes, meshes + count);
        info.meshCount = count;
        // The per-mesh size is 64 bits wide, so the product is computed in 64 bits and does not
        // wrap for large counts.
        info.accelerationStructureSize = count * blasBytesPerMesh;
        info.scratchSize = count * blasScratchPerMesh;
    }
    void setTopLevelASBuildInfo(orvane::RenderTopLevelASBuildInfo &info, const orvane::RenderTopLevelASInstance *instances,
                                uint32_t count, bool, bool) override {
        lastInstances.assign(instances, instances + count);
        info.instanceCount = count;
        info.accelerationStructureSize = count * tlasBytesPerInstance;
        info.scratchSize = count * tlasScratchPerInstance;
        // Fills the instance data with the low byte of the count, which makes an upload
        // recognisable: four instances give 256 bytes of value 4. A count of 256 would fill it
        // with zeros. Widening before the multiplication keeps the size from wrapping at 32 bits.
        info.instancesBufferData.assign(size_t(count) * 64, uint8_t(count));
    }
    const orvane::RenderDeviceCapabilities &getCapabilities() const override { return capabilities; }
    const orvane::RenderDeviceDescription &getDescription() const override { return description; }
    uint32_t getSampleCountsSupported(orvane::RenderFormat) const override { return 1; }

    // Names of the logged calls, in order.
    std::vector<std::string> callNames() const {
        std::vector<std::string> names;
        for (const RecordedCall &call : log) names.push_back(call.name);
        return names;
    }

private:
    orvane::RenderDeviceDescription description;
};

// Entry point for code that starts from an interface instead of a device. It records nothing
// itself.
class RecordingInterface : public orvane::RenderInterface {
public:
    orvane::RenderInterfaceCapabilities capabilities{orvane::RenderShaderFormat::SPIRV};
    // Empty unless a test fills it; createDevice does not consult it.
    std::vector<std::string> names;
    std::unique_ptr<orvane::RenderDevice> createDevice(const std::string &) override {
        // Any name is accepted, and each call gives a new device with its own empty log, so calls
        // on two devices are never mixed.
        return std::make_unique<RecordingDevice>();
    }
    const orvane::RenderInterfaceCapabilities &getCapabilities() const override { return capabilities; }
    const std::vector<std::string> &getDeviceNames() const override { return names; }
};

} // namespace lumir_test

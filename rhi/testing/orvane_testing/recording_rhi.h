// A render interface without a GPU that records what is asked of it, for
// tests of the order and arguments of GPU work where the Vulkan backend on
// lavapipe cannot go (8-sample targets, failing factories). Buffers live in
// host memory (map works on every heap); every command list keeps a log of
// its calls; queues record their submissions and complete them at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvane/render_interface.h"

namespace orvane_testing {

// The fields of all kinds of call sit side by side in one type, so a test first picks a record by
// `name` and then reads the fields that call has. Fields with an initialiser read as zero or null
// when a call leaves them alone. The pointers are identities to compare with; they own nothing,
// and the object behind one may already be destroyed.
struct RecordedCall {
    std::string name;
    orvane::RenderBarrierStages stages = 0;
    std::vector<orvane::RenderTextureBarrier> texture_barriers;
    // The object the call names (pipeline, layout, framebuffer, descriptor
    // set, destination texture or buffer) and a second one (source).
    const void* object = nullptr;
    const void* source = nullptr;
    // Five is what the widest draw needs: drawIndexedInstanced has index count, instance count,
    // first index, base vertex and first instance. The base vertex is signed, so -1 held here
    // reads back as 0xFFFFFFFF.
    uint32_t values[5] = {};  // counts, indices and sizes in argument order
    // Held by value, so the bytes stay readable after the caller's constants have changed or gone
    // out of scope.
    std::vector<uint8_t> data;  // push-constant bytes
    orvane::RenderTextureCopyLocation destination, source_location;
    orvane::RenderRect rect;
    orvane::RenderViewport viewport;
    orvane::RenderColor color;
};

// A buffer whose storage is a plain byte vector. The counter behind `live` is not owned and must
// outlive the buffer, because the destructor still writes to it.
class RecordingBuffer : public orvane::RenderBuffer {
public:
    // `bytes` gets desc.size elements, each zero, so a new buffer reads as zeros until something
    // writes to it.
    RecordingBuffer(const orvane::RenderBufferDesc& desc, int* live) : desc(desc), bytes(desc.size), live(live) {
        ++*live;
    }
    ~RecordingBuffer() override { --*live; }
    // Subresource and range are ignored: the pointer is to byte 0 of the whole buffer, and mapping
    // twice gives the same address. It stays valid as long as `bytes` is not resized. With a size
    // of zero, data() may be null.
    void* map(uint32_t, const orvane::RenderRange*) override {
        mapped++;
        return bytes.data();
    }
    // Nothing is released or checked here. A count above zero shows a map left open, one below
    // zero an unmap too many.
    void unmap(uint32_t, const orvane::RenderRange*) override { mapped--; }
    std::unique_ptr<orvane::RenderBufferFormattedView> createBufferFormattedView(orvane::RenderFormat) override;

    orvane::RenderBufferDesc desc;
    std::vector<uint8_t> bytes;
    int mapped = 0;  // maps minus unmaps
    int* live;
};

// Keeps the description, the name and the live count but no texels, so a test can check which
// texture was used and how, not what it contains. As with the buffer, the counter must outlive the
// object.
class RecordingTexture : public orvane::RenderTexture {
public:
    RecordingTexture(const orvane::RenderTextureDesc& desc, int* live) : desc(desc), live(live) { ++*live; }
    ~RecordingTexture() override { --*live; }
    std::unique_ptr<orvane::RenderTextureView> createTextureView(const orvane::RenderTextureViewDesc&) override;
    void setName(const std::string& new_name) override { name = new_name; }
    const orvane::RenderTextureDesc& getDesc() const override { return desc; }

    orvane::RenderTextureDesc desc;
    std::string name;
    int* live;
};

class RecordingPipeline : public orvane::RenderPipeline {
public:
    // The description is copied into the object, so a test can look up the state a pipeline was
    // created with after the caller's own description is gone.
    explicit RecordingPipeline(const orvane::RenderGraphicsPipelineDesc& desc) : desc(desc) {}
    orvane::RenderGraphicsPipelineDesc desc;
};

// Only texture bindings leave a trace. Buffers, samplers and acceleration structures are accepted
// and dropped, so a test cannot learn from this class whether they were set.
class RecordingDescriptorSet : public orvane::RenderDescriptorSet {
public:
    void setBuffer(uint32_t, const orvane::RenderBuffer*, uint64_t, const orvane::RenderBufferStructuredView*,
                   const orvane::RenderBufferFormattedView*) override {}
    void setTexture(uint32_t index, const orvane::RenderTexture* texture, orvane::RenderTextureLayout layout,
                    const orvane::RenderTextureView*) override;
    void setSampler(uint32_t, const orvane::RenderSampler*) override {}
    void setAccelerationStructure(uint32_t, const orvane::RenderAccelerationStructure*) override {}

    // Not owned: an entry says which texture was bound last at that index, and must not be
    // dereferenced once that texture is destroyed.
    std::vector<const orvane::RenderTexture*> textures;  // by descriptor index
};

// Size and attachment are given by whoever creates it and are not checked against each other. The
// attachment is not owned, and there is room for one only.
class RecordingFramebuffer : public orvane::RenderFramebuffer {
public:
    RecordingFramebuffer(uint32_t width, uint32_t height, const orvane::RenderTexture* attachment)
        : width(width), height(height), attachment(attachment) {}
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    uint32_t width, height;
    const orvane::RenderTexture* attachment;
};

// Turns each call into a RecordedCall in `calls` instead of doing the work, so a copy or resolve
// recorded here has to be judged by its record, not by the contents of its destination.
class RecordingCommandList : public orvane::RenderCommandList {
public:
    void begin() override;
    void end() override;
    void barriers(orvane::RenderBarrierStages stages, const orvane::RenderBufferBarrier* buffer_barriers,
                  uint32_t buffer_count, const orvane::RenderTextureBarrier* texture_barriers,
                  uint32_t texture_count) override;
    void dispatch(uint32_t x, uint32_t y, uint32_t z) override;
    void drawInstanced(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex,
                       uint32_t first_instance) override;
    void drawIndexedInstanced(uint32_t index_count, uint32_t instance_count, uint32_t first_index, int32_t base_vertex,
                              uint32_t first_instance) override;
    void setPipeline(const orvane::RenderPipeline* pipeline) override;
    void setComputePipelineLayout(const orvane::RenderPipelineLayout* layout) override;
    void setComputePushConstants(uint32_t range, const void* data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(orvane::RenderDescriptorSet* set, uint32_t index) override;
    void setGraphicsPipelineLayout(const orvane::RenderPipelineLayout* layout) override;
    void setGraphicsPushConstants(uint32_t range, const void* data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(orvane::RenderDescriptorSet* set, uint32_t index) override;
    void setIndexBuffer(const orvane::RenderIndexBufferView* view) override;
    void setVertexBuffers(uint32_t first_slot, const orvane::RenderVertexBufferView* views, uint32_t count,
                          const orvane::RenderInputSlot* slots) override;
    void setViewports(const orvane::RenderViewport* viewports, uint32_t count) override;
    void setScissors(const orvane::RenderRect* rects, uint32_t count) override;
    void setFramebuffer(const orvane::RenderFramebuffer* framebuffer) override;
    void clearColor(uint32_t attachment, orvane::RenderColor color, const orvane::RenderRect* rects,
                    uint32_t count) override;
    void clearDepthStencil(bool, bool, float, uint32_t, const orvane::RenderRect*, uint32_t) override;
    void copyBufferRegion(orvane::RenderBufferReference dst, orvane::RenderBufferReference src, uint64_t size) override;
    void copyTextureRegion(const orvane::RenderTextureCopyLocation& dst, const orvane::RenderTextureCopyLocation& src,
                           uint32_t x, uint32_t y, uint32_t z, const orvane::RenderBox* box) override;
    void copyBuffer(const orvane::RenderBuffer* dst, const orvane::RenderBuffer* src) override;
    void copyTexture(const orvane::RenderTexture* dst, const orvane::RenderTexture* src) override;
    void resolveTexture(const orvane::RenderTexture* dst, const orvane::RenderTexture* src) override;
    void resolveTextureRegion(const orvane::RenderTexture* dst, uint32_t, uint32_t, const orvane::RenderTexture* src,
                              const orvane::RenderRect*, orvane::RenderResolveMode) override;
    void discardTexture(const orvane::RenderTexture* texture) override;
    void resetQueryPool(const orvane::RenderQueryPool*, uint32_t, uint32_t) override;
    void writeTimestamp(const orvane::RenderQueryPool*, uint32_t) override;
    void buildBottomLevelAS(const orvane::RenderAccelerationStructure*, orvane::RenderBufferReference,
                            const orvane::RenderBottomLevelASBuildInfo&) override;
    void buildTopLevelAS(const orvane::RenderAccelerationStructure*, orvane::RenderBufferReference,
                         orvane::RenderBufferReference, const orvane::RenderTopLevelASBuildInfo&) override;

    // Names of the calls in order ("begin", "barriers", "drawIndexedInstanced"...).
    std::vector<std::string> names() const;
    // The calls named `name`, in order.
    std::vector<const RecordedCall*> find(const std::string& name) const;

    // The pointers that find() returns refer to the records themselves, so recording another call
    // can move the vector's storage and leave them dangling. Finish recording first, then search.
    std::vector<RecordedCall> calls;

private:
    // Returns the record so that the calling method can fill in the fields its own call has. Use
    // the reference before the next add(), which may reallocate the log. `object` stays null for
    // calls that name nothing, such as begin.
    RecordedCall& add(const char* name, const void* object = nullptr);
};

// Stands in for a GPU queue without any thread or delay. What a test reads afterwards is
// `submissions` and `waits`.
class RecordingQueue : public orvane::RenderCommandQueue {
public:
    explicit RecordingQueue(orvane::RenderCommandListType type) : type(type) {}
    // The list has no link back to this queue, so it can be recorded and read on its own and
    // reaches `submissions` only when it is executed.
    std::unique_ptr<orvane::RenderCommandList> createCommandList() override {
        return std::make_unique<RecordingCommandList>();
    }
    // There is no window to present to, so a caller must be able to handle a null swap chain.
    std::unique_ptr<orvane::RenderSwapChain> createSwapChain(const orvane::RenderSwapChainDesc&) override {
        return nullptr;
    }
    // The log of each list is kept in `submissions` by value. A list that is recorded again later
    // therefore leaves the entry of its earlier submission as it was.
    void executeCommandLists(const orvane::RenderCommandList** lists, uint32_t count, orvane::RenderCommandSemaphore**,
                             uint32_t, orvane::RenderCommandSemaphore**, uint32_t,
                             orvane::RenderCommandFence*) override;
    // Returns at once, since submitted work counts as complete; the counter is there to show that
    // the code under test did wait.
    void waitForCommandFence(orvane::RenderCommandFence*) override { waits++; }

    orvane::RenderCommandListType type;
    // Each submitted list with the calls it held then.
    std::vector<std::vector<RecordedCall>> submissions;
    int waits = 0;
};

// Serves a test in two ways. The public settings (sample counts, failing textures, capabilities)
// are changed before the code under test runs, and the lists of created objects and the live
// counts are read afterwards.
class RecordingDevice : public orvane::RenderDevice {
public:
    std::unique_ptr<orvane::RenderCommandQueue> createCommandQueue(orvane::RenderCommandListType type) override;
    std::unique_ptr<orvane::RenderDescriptorSet> createDescriptorSet(const orvane::RenderDescriptorSetDesc&) override;
    std::unique_ptr<orvane::RenderShader> createShader(const void*, uint64_t, const char*,
                                                       orvane::RenderShaderFormat) override;
    std::unique_ptr<orvane::RenderSampler> createSampler(const orvane::RenderSamplerDesc& desc) override;
    std::unique_ptr<orvane::RenderPipeline> createComputePipeline(const orvane::RenderComputePipelineDesc&) override;
    std::unique_ptr<orvane::RenderPipeline> createGraphicsPipeline(const orvane::RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<orvane::RenderPipelineLayout> createPipelineLayout(const orvane::RenderPipelineLayoutDesc&) override;
    std::unique_ptr<orvane::RenderCommandFence> createCommandFence() override;
    std::unique_ptr<orvane::RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<orvane::RenderFramebuffer> createFramebuffer(const orvane::RenderFramebufferDesc& desc) override;
    std::unique_ptr<orvane::RenderBuffer> createBuffer(const orvane::RenderBufferDesc& desc) override;
    std::unique_ptr<orvane::RenderTexture> createTexture(const orvane::RenderTextureDesc& desc) override;
    // Pools, query pools and acceleration structures come back null, so code that runs on this
    // device has to check for them before use.
    std::unique_ptr<orvane::RenderPool> createPool(const orvane::RenderPoolDesc&) override { return nullptr; }
    std::unique_ptr<orvane::RenderQueryPool> createQueryPool(uint32_t) override { return nullptr; }
    std::unique_ptr<orvane::RenderAccelerationStructure> createAccelerationStructure(
        const orvane::RenderAccelerationStructureDesc&) override {
        return nullptr;
    }
    // Leaves the info passed in untouched, so its sizes are whatever the caller had in it.
    void setBottomLevelASBuildInfo(orvane::RenderBottomLevelASBuildInfo&, const orvane::RenderBottomLevelASMesh*,
                                   uint32_t, bool, bool) override {}
    void setTopLevelASBuildInfo(orvane::RenderTopLevelASBuildInfo&, const orvane::RenderTopLevelASInstance*, uint32_t,
                                bool, bool) override {}
    // Returned by reference to a public member: a test that changes `capabilities` later also
    // changes what a holder of the reference sees.
    const orvane::RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const orvane::RenderDeviceDescription& getDescription() const override { return description; }
    // The format is ignored, so one mask answers for all formats, including ones a real device
    // would refuse.
    uint32_t getSampleCountsSupported(orvane::RenderFormat) const override { return sample_counts; }

    // Bit n: 2^n samples (1 = one sample only; 1 | 8 adds 8 samples).
    uint32_t sample_counts = 1;
    // Texture creations fail while this is set.
    bool fail_textures = false;
    orvane::RenderDeviceCapabilities capabilities;
    orvane::RenderDeviceDescription description{"recording device"};
    // Everything created, in order (not owned; entries dangle once destroyed).
    std::vector<RecordingTexture*> textures;
    std::vector<RecordingBuffer*> buffers;
    std::vector<RecordingQueue*> queues;
    std::vector<RecordingPipeline*> pipelines;
    // Created minus destroyed. A count that is back at zero shows that the code under test
    // released what it made, which the pointer lists above cannot tell.
    int live_textures = 0;
    int live_buffers = 0;
};

// Answers SPIR-V as its shader format; createDevice hands out a RecordingDevice.
class RecordingInterface : public orvane::RenderInterface {
public:
    RecordingInterface() { capabilities.shaderFormat = orvane::RenderShaderFormat::SPIRV; }
    // The requested name is ignored and each call makes a new device, so two devices share neither
    // settings nor logs.
    std::unique_ptr<orvane::RenderDevice> createDevice(const std::string&) override {
        return std::make_unique<RecordingDevice>();
    }
    const orvane::RenderInterfaceCapabilities& getCapabilities() const override { return capabilities; }
    const std::vector<std::string>& getDeviceNames() const override { return names; }

    orvane::RenderInterfaceCapabilities capabilities;
    // The same text as the name in RecordingDevice's description, so that a device can be matched
    // with its entry in this list.
    std::vector<std::string> names{"recording device"};
};

}  // namespace orvane_testing

// The render hardware interface: twenty abstract GPU object types.
//
// Every object is created through a factory operation (of the interface, the
// device, a queue, a buffer, a texture or a pool) and owned uniquely by the
// caller, which must destroy it before the device (and the device before the
// interface). Objects keep the device, not the object that made them: a view
// may be destroyed after its buffer or texture (though not used), a buffer
// after its pool and a swap chain after its queue. Factories
// that can fail for reasons a caller may handle (a missing device, an
// unsupported format, a broken shader) return null with a message on standard
// error; running out of GPU memory ends the process with a message instead,
// since no caller can continue without its buffers.
//
// Threads: device factories may be called from several threads at once; a
// command list is recorded by one thread at a time; queues serialise their own
// submissions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "orvane/render_interface_types.h"

namespace orvane {

class RenderDevice;
class RenderDescriptorSet;
class RenderPipeline;
class RenderFramebuffer;
class RenderQueryPool;
class RenderCommandFence;
class RenderCommandSemaphore;
class RenderCommandList;
class RenderSwapChain;
class RenderPool;
class RenderBufferFormattedView;

class RenderBufferFormattedView {
public:
    virtual ~RenderBufferFormattedView() = default;
};

class RenderBuffer {
public:
    virtual ~RenderBuffer() = default;
    // CPU pointer to the start of an upload or read-back buffer (null for the
    // default heap). `readRange` null: the whole buffer may be read.
    virtual void* map(uint32_t subresource = 0, const RenderRange* readRange = nullptr) = 0;
    virtual void unmap(uint32_t subresource = 0, const RenderRange* writtenRange = nullptr) = 0;
    virtual std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) = 0;
    RenderBufferReference at(uint64_t offset) const { return RenderBufferReference(this, offset); }
};

class RenderTextureView {
public:
    virtual ~RenderTextureView() = default;
};

class RenderTexture {
public:
    virtual ~RenderTexture() = default;
    virtual std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) = 0;
    virtual void setName(const std::string& name) = 0;
    virtual const RenderTextureDesc& getDesc() const = 0;
};

class RenderSampler {
public:
    virtual ~RenderSampler() = default;
};

class RenderShader {
public:
    virtual ~RenderShader() = default;
};

class RenderPipeline {
public:
    virtual ~RenderPipeline() = default;
};

class RenderPipelineLayout {
public:
    virtual ~RenderPipelineLayout() = default;
};

class RenderAccelerationStructure {
public:
    virtual ~RenderAccelerationStructure() = default;
};

class RenderDescriptorSet {
public:
    virtual ~RenderDescriptorSet() = default;
    // `size` 0 binds the whole buffer (from the structured view's first element).
    virtual void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize = 0,
                           const RenderBufferStructuredView* bufferStructuredView = nullptr,
                           const RenderBufferFormattedView* bufferFormattedView = nullptr) = 0;
    // `textureView` null binds the texture's whole-resource view.
    virtual void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                            const RenderTextureView* textureView = nullptr) = 0;
    virtual void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) = 0;
    virtual void setAccelerationStructure(uint32_t descriptorIndex,
                                          const RenderAccelerationStructure* accelerationStructure) = 0;
};

class RenderFramebuffer {
public:
    virtual ~RenderFramebuffer() = default;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
};

class RenderQueryPool {
public:
    virtual ~RenderQueryPool() = default;
    // Waits for and reads back every query of the pool.
    virtual void queryResults() = 0;
    // Timestamps in nanoseconds, one per query, as of the last queryResults().
    virtual const uint64_t* getResults() const = 0;
    virtual uint32_t getCount() const = 0;
};

class RenderCommandFence {
public:
    virtual ~RenderCommandFence() = default;
};

class RenderCommandSemaphore {
public:
    virtual ~RenderCommandSemaphore() = default;
};

class RenderPool {
public:
    virtual ~RenderPool() = default;
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
};

class RenderCommandList {
public:
    virtual ~RenderCommandList() = default;
    // Opens recording and empties the list.
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                          uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                          uint32_t textureBarriersCount) = 0;
    virtual void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) = 0;
    virtual void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                               uint32_t startInstanceLocation) = 0;
    virtual void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startIndexLocation, int32_t baseVertexLocation,
                                      uint32_t startInstanceLocation) = 0;
    virtual void setPipeline(const RenderPipeline* pipeline) = 0;
    virtual void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    // `byteSize` 0 writes the whole range; `byteOffset` is relative to the range.
    virtual void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t byteOffset = 0,
                                         uint32_t byteSize = 0) = 0;
    virtual void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) = 0;
    virtual void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t byteOffset = 0,
                                          uint32_t byteSize = 0) = 0;
    virtual void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) = 0;
    virtual void setIndexBuffer(const RenderIndexBufferView* view) = 0;
    virtual void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                  const RenderInputSlot* inputSlots) = 0;
    virtual void setViewports(const RenderViewport* viewports, uint32_t count) = 0;
    virtual void setScissors(const RenderRect* scissorRects, uint32_t count) = 0;
    // Binds the target of the following draws and clears.
    virtual void setFramebuffer(const RenderFramebuffer* framebuffer) = 0;
    // No rectangles: the whole attachment.
    virtual void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects = nullptr,
                            uint32_t clearRectsCount = 0) = 0;
    virtual void clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                   const RenderRect* clearRects = nullptr, uint32_t clearRectsCount = 0) = 0;
    virtual void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) = 0;
    // No box: the whole source subresource (or the whole footprint).
    virtual void copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                   const RenderTextureCopyLocation& srcLocation, uint32_t dstX = 0, uint32_t dstY = 0,
                                   uint32_t dstZ = 0, const RenderBox* srcBox = nullptr) = 0;
    virtual void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) = 0;
    virtual void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) = 0;
    // Source in the resolve-source layout, destination in the resolve-destination layout.
    virtual void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) = 0;
    virtual void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                      const RenderTexture* srcTexture, const RenderRect* srcRect = nullptr,
                                      RenderResolveMode resolveMode = RenderResolveMode::AVERAGE) = 0;
    // The texture's contents become undefined; its layout is kept.
    virtual void discardTexture(const RenderTexture* texture) = 0;
    virtual void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) = 0;
    virtual void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) = 0;
    virtual void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                    RenderBufferReference scratchBuffer,
                                    const RenderBottomLevelASBuildInfo& buildInfo) = 0;
    virtual void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                 RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                 const RenderTopLevelASBuildInfo& buildInfo) = 0;
};

class RenderSwapChain {
public:
    virtual ~RenderSwapChain() = default;
    virtual bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount) = 0;
    virtual void wait() = 0;
    virtual bool resize() = 0;
    virtual bool needsResize() const = 0;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    virtual RenderTexture* getTexture(uint32_t textureIndex) = 0;
    virtual uint32_t getTextureCount() const = 0;
    virtual bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) = 0;
    virtual RenderWindow getWindow() const = 0;
    virtual bool isEmpty() const = 0;
    virtual uint32_t getRefreshRate() const = 0;  // hertz, 0 when unknown
    virtual bool isVsyncEnabled() const = 0;
    virtual RenderSwapChainColorSpace getColorSpace() const = 0;
};

class RenderCommandQueue {
public:
    virtual ~RenderCommandQueue() = default;
    virtual std::unique_ptr<RenderCommandList> createCommandList() = 0;
    virtual std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) = 0;
    // Submits the lists in order and returns at once; `signalFence` (optional)
    // completes when all of them have executed.
    virtual void executeCommandLists(const RenderCommandList** commandLists, uint32_t commandListCount,
                                     RenderCommandSemaphore** waitSemaphores = nullptr, uint32_t waitSemaphoreCount = 0,
                                     RenderCommandSemaphore** signalSemaphores = nullptr,
                                     uint32_t signalSemaphoreCount = 0, RenderCommandFence* signalFence = nullptr) = 0;
    // Blocks until the fence's last submission has completed.
    virtual void waitForCommandFence(RenderCommandFence* fence) = 0;
};

class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    virtual std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) = 0;
    virtual std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) = 0;
    // Null for a shader format the backend does not consume or an invalid module.
    virtual std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                                       RenderShaderFormat format) = 0;
    virtual std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) = 0;
    virtual std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) = 0;
    virtual std::unique_ptr<RenderCommandFence> createCommandFence() = 0;
    virtual std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() = 0;
    virtual std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) = 0;
    // Never null: out of memory ends the process with a message.
    virtual std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) = 0;
    // Null (with a message) for format 0 or a format/usage the device lacks.
    virtual std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) = 0;
    virtual std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) = 0;
    virtual std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) = 0;
    // Null (with a message) on devices without acceleration structures.
    virtual std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc) = 0;
    virtual void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo,
                                           const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                           bool preferFastBuild, bool preferFastTrace) = 0;
    virtual void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo,
                                        const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                        bool preferFastBuild, bool preferFastTrace) = 0;
    virtual const RenderDeviceCapabilities& getCapabilities() const = 0;
    virtual const RenderDeviceDescription& getDescription() const = 0;
    // Bit n set when 2^n samples are supported for textures of `format`.
    virtual uint32_t getSampleCountsSupported(RenderFormat format) const = 0;
};

class RenderInterface {
public:
    virtual ~RenderInterface() = default;
    // `preferredDeviceName` empty: the best device. Null when none fits.
    virtual std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName = {}) = 0;
    virtual const RenderInterfaceCapabilities& getCapabilities() const = 0;
    // Names of the devices createDevice can choose from.
    virtual const std::vector<std::string>& getDeviceNames() const = 0;
};

// Null when the backend cannot start (no loader, no usable device), with a
// message on standard error. The Metal backend exists only on macOS builds.
std::unique_ptr<RenderInterface> CreateVulkanInterface();

// Builds a RenderDescriptorSetDesc range by range. Each added range returns
// the descriptor index of its first element; an array range of n elements
// takes n consecutive indexes. Sampler lists given for immutable samplers are
// copied (the samplers themselves must outlive the sets made from the
// description). The description points into the builder: it stays valid
// while the builder lives and is not changed.
class RenderDescriptorSetBuilder {
public:
    void begin() { *this = {}; }

    uint32_t addConstantBuffer(uint32_t binding, uint32_t count = 1) { return addRange(RenderDescriptorRangeType::CONSTANT_BUFFER, binding, count); }
    uint32_t addFormattedBuffer(uint32_t binding, uint32_t count = 1) { return addRange(RenderDescriptorRangeType::FORMATTED_BUFFER, binding, count); }
    uint32_t addReadWriteFormattedBuffer(uint32_t binding, uint32_t count = 1) { return addRange(RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER, binding, count); }
    uint32_t addTexture(uint32_t binding, uint32_t count = 1) { return addRange(RenderDescriptorRangeType::TEXTURE, binding, count); }
    uint32_t addReadWriteTexture(uint32_t binding, uint32_t count = 1) { return addRange(RenderDescriptorRangeType::READ_WRITE_TEXTURE, binding, count); }
    uint32_t addSampler(uint32_t binding, uint32_t count = 1) { return addRange(RenderDescriptorRangeType::SAMPLER, binding, count); }
    uint32_t addStructuredBuffer(uint32_t binding, uint32_t count = 1) { return addRange(RenderDescriptorRangeType::STRUCTURED_BUFFER, binding, count); }
    uint32_t addReadWriteStructuredBuffer(uint32_t binding, uint32_t count = 1) { return addRange(RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, binding, count); }
    uint32_t addAccelerationStructure(uint32_t binding, uint32_t count = 1) { return addRange(RenderDescriptorRangeType::ACCELERATION_STRUCTURE, binding, count); }

    // A sampler range whose `count` samplers are fixed in the set's layout.
    uint32_t addImmutableSampler(uint32_t binding, const RenderSampler* const* samplers, uint32_t count = 1) {
        uint32_t index = addRange(RenderDescriptorRangeType::SAMPLER, binding, count);
        samplerLists_.back().assign(samplers, samplers + count);
        return index;
    }

    uint32_t addRange(RenderDescriptorRangeType type, uint32_t binding, uint32_t count) {
        RenderDescriptorRange range;
        range.type = type;
        range.binding = binding;
        range.count = count;
        ranges_.push_back(range);
        samplerLists_.emplace_back();
        uint32_t first = indexCount_;
        indexCount_ += count;
        return first;
    }

    // Closes the description; a boundless last range has room for up to
    // `boundlessRangeSize` descriptors (trimmed to the device's limits).
    void end(bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0) {
        lastRangeIsBoundless_ = lastRangeIsBoundless;
        boundlessRangeSize_ = boundlessRangeSize;
    }

    std::unique_ptr<RenderDescriptorSet> create(RenderDevice* device) const {
        return device->createDescriptorSet(getDescriptorSetDesc());
    }

    RenderDescriptorSetDesc getDescriptorSetDesc() const {
        for (size_t i = 0; i < ranges_.size(); i++) {
            ranges_[i].immutableSampler = samplerLists_[i].empty() ? nullptr : samplerLists_[i].data();
        }
        RenderDescriptorSetDesc desc;
        desc.descriptorRanges = ranges_.data();
        desc.descriptorRangesCount = static_cast<uint32_t>(ranges_.size());
        desc.lastRangeIsBoundless = lastRangeIsBoundless_;
        desc.boundlessRangeSize = boundlessRangeSize_;
        return desc;
    }

    uint32_t getDescriptorCount() const { return indexCount_; }

private:
    mutable std::vector<RenderDescriptorRange> ranges_;
    std::vector<std::vector<const RenderSampler*>> samplerLists_;
    uint32_t indexCount_ = 0;
    bool lastRangeIsBoundless_ = false;
    uint32_t boundlessRangeSize_ = 0;
};

// Builds a RenderPipelineLayoutDesc: push-constant ranges and the descriptor
// sets in set order. Set descriptions are copied with their ranges and
// immutable-sampler lists.
class RenderPipelineLayoutBuilder {
public:
    void begin() { *this = {}; }

    void addPushConstant(uint32_t binding, uint32_t set, uint32_t size, RenderShaderStageFlags stageFlags,
                         uint32_t offset = 0) {
        pushConstantRanges_.push_back({binding, set, offset, size, stageFlags});
    }

    void addDescriptorSet(const RenderDescriptorSetDesc& setDesc) {
        RenderDescriptorSetBuilder copy;
        for (uint32_t i = 0; i < setDesc.descriptorRangesCount; i++) {
            const RenderDescriptorRange& range = setDesc.descriptorRanges[i];
            if (range.immutableSampler != nullptr) {
                copy.addImmutableSampler(range.binding, range.immutableSampler, range.count);
            } else {
                copy.addRange(range.type, range.binding, range.count);
            }
        }
        copy.end(setDesc.lastRangeIsBoundless, setDesc.boundlessRangeSize);
        sets_.push_back(std::move(copy));
    }

    void addDescriptorSet(const RenderDescriptorSetBuilder& builder) { addDescriptorSet(builder.getDescriptorSetDesc()); }

    void end() {}

    std::unique_ptr<RenderPipelineLayout> create(RenderDevice* device) const {
        return device->createPipelineLayout(getPipelineLayoutDesc());
    }

    RenderPipelineLayoutDesc getPipelineLayoutDesc() const {
        setDescs_.clear();
        for (const RenderDescriptorSetBuilder& set : sets_) {
            setDescs_.push_back(set.getDescriptorSetDesc());
        }
        RenderPipelineLayoutDesc desc;
        desc.pushConstantRanges = pushConstantRanges_.data();
        desc.pushConstantRangesCount = static_cast<uint32_t>(pushConstantRanges_.size());
        desc.descriptorSetDescs = setDescs_.data();
        desc.descriptorSetDescsCount = static_cast<uint32_t>(setDescs_.size());
        return desc;
    }

private:
    std::vector<RenderPushConstantRange> pushConstantRanges_;
    std::vector<RenderDescriptorSetBuilder> sets_;
    mutable std::vector<RenderDescriptorSetDesc> setDescs_;
};

} // namespace orvane

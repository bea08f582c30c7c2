// The Vulkan backend of the render hardware interface.
//
// Vulkan is loaded at run time through volk, so the program starts (and
// reports the GPU as unavailable) on machines without a loader. The classes
// are public for the few users that need native handles (the CRT filter and
// the inspector); everyone else uses the abstract interfaces.
//
// Design notes:
// - Queues: a device has at most one VkQueue per queue family, shared by every
//   RenderCommandQueue of that family; submissions to it are serialised by a
//   mutex, so devices with a single queue (the software rasteriser) work with
//   any number of workers.
// - Fences are timeline semaphores: each submission that signals a fence
//   raises its value, and a wait waits for the last value raised. A fence can
//   therefore be reused without resets.
// - Texture layouts are tracked per texture at record time: a barrier names
//   only the new layout, the backend supplies the old one. Lists must be
//   executed in the order they were recorded for this to hold.
// - Render passes are begun lazily at the first draw or clear after
//   setFramebuffer and ended before any barrier, copy, resolve, dispatch or
//   query command, and at end().
#pragma once

#include <volk.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvane/present_pacer.h"
#include "orvane/render_interface.h"
#include "orvane/vulkan/gpu_memory_allocator.h"

namespace orvane {

struct VulkanInterface;
struct VulkanDevice;
struct VulkanCommandQueue;
struct VulkanFramebuffer;
struct VulkanPipelineLayout;

enum class VulkanMessageSeverity { VERBOSE, INFO, WARNING, ERROR };

struct VulkanInterfaceOptions {
    // Enables the Khronos validation layer (creation fails when it is absent).
    bool validation = false;
    // Receives every validation and debug message when set; otherwise
    // warnings and errors go to standard error.
    std::function<void(VulkanMessageSeverity, const char* message)> messageCallback;
};

std::unique_ptr<RenderInterface> CreateVulkanInterface(const VulkanInterfaceOptions& options);

VkFormat toVk(RenderFormat format);

struct VulkanBuffer : RenderBuffer {
    VkBuffer vk = VK_NULL_HANDLE;
    GpuAllocation allocation;
    RenderBufferDesc desc;
    VulkanDevice* device = nullptr;

    VulkanBuffer(VulkanDevice* device, GpuMemoryPool* pool, const RenderBufferDesc& desc);
    ~VulkanBuffer() override;
    void* map(uint32_t subresource, const RenderRange* readRange) override;
    void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
};

// Views keep the device, not the resource they view, so they may be
// released after it.
struct VulkanBufferFormattedView : RenderBufferFormattedView {
    VkBufferView vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    ~VulkanBufferFormattedView() override;
};

struct VulkanTexture : RenderTexture {
    VkImage vk = VK_NULL_HANDLE;
    VkImageView imageView = VK_NULL_HANDLE;  // the whole resource
    VkFormat imageFormat = VK_FORMAT_UNDEFINED;
    VkImageAspectFlags aspect = 0;
    RenderTextureDesc desc;
    RenderTextureLayout textureLayout = RenderTextureLayout::UNKNOWN;
    VkImageLayout vkLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    GpuAllocation allocation;
    VulkanDevice* device = nullptr;
    bool ownsImage = true;
    std::string name;

    VulkanTexture(VulkanDevice* device) : device(device) {}
    ~VulkanTexture() override;
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;
    const RenderTextureDesc& getDesc() const override { return desc; }
};

struct VulkanTextureView : RenderTextureView {
    VkImageView vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    ~VulkanTextureView() override;
};

struct VulkanSampler : RenderSampler {
    VkSampler vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    ~VulkanSampler() override;
};

struct VulkanShader : RenderShader {
    VkShaderModule vk = VK_NULL_HANDLE;
    std::string entryPointName;
    VulkanDevice* device = nullptr;

    ~VulkanShader() override;
};

// One Vulkan descriptor binding per range; descriptor indexes map to
// (binding, array element).
struct VulkanDescriptorSetLayout {
    struct Binding {
        uint32_t binding = 0;
        uint32_t count = 0;
        RenderDescriptorRangeType rangeType = RenderDescriptorRangeType::UNKNOWN;
        VkDescriptorType type = VK_DESCRIPTOR_TYPE_MAX_ENUM;
        bool immutableSamplers = false;
        uint32_t firstIndex = 0;  // descriptor index of element 0
    };

    VkDescriptorSetLayout vk = VK_NULL_HANDLE;
    std::vector<Binding> bindings;  // in range order
    VulkanDevice* device = nullptr;

    VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSetLayout();
    // The binding a descriptor index falls in, or null past the end.
    const Binding* find(uint32_t descriptorIndex) const;
};

struct VulkanDescriptorSet : RenderDescriptorSet {
    VkDescriptorSet vk = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    std::unique_ptr<VulkanDescriptorSetLayout> setLayout;
    VulkanDevice* device = nullptr;

    VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSet() override;
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView,
                   const RenderBufferFormattedView* bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure* accelerationStructure) override;

    // A pool with room for exactly one set holding `typeCounts`; prints
    // "vkCreateDescriptorPool failed with error code 0x%X.\n" and returns a
    // null handle on failure.
    static VkDescriptorPool createDescriptorPool(VkDevice device,
                                                 const std::unordered_map<VkDescriptorType, uint32_t>& typeCounts,
                                                 bool updateAfterBind);

private:
    const VulkanDescriptorSetLayout::Binding* checkedBinding(uint32_t descriptorIndex, const char* operation) const;
};

struct VulkanPipelineLayout : RenderPipelineLayout {
    VkPipelineLayout vk = VK_NULL_HANDLE;
    std::vector<VkPushConstantRange> pushConstantRanges;
    std::vector<std::unique_ptr<VulkanDescriptorSetLayout>> descriptorSetLayouts;
    VulkanDevice* device = nullptr;

    VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc);
    ~VulkanPipelineLayout() override;
};

struct VulkanPipeline : RenderPipeline {
    enum class Type { COMPUTE, GRAPHICS };
    VkPipeline vk = VK_NULL_HANDLE;
    Type type = Type::COMPUTE;
    VulkanDevice* device = nullptr;

    ~VulkanPipeline() override;
};

struct VulkanComputePipeline : VulkanPipeline {};

struct VulkanGraphicsPipeline : VulkanPipeline {
    VkRenderPass renderPass = VK_NULL_HANDLE;  // the pass the pipeline was made against

    ~VulkanGraphicsPipeline() override;

    // A render pass with one subpass: colour attachments of the given formats
    // and sample count, loaded and stored, in the colour-attachment layout
    // before and after; a depth attachment when `depthFormat` is not
    // VK_FORMAT_UNDEFINED. Prints "vkCreateRenderPass failed with error code
    // 0x%X.\n" and returns a null handle on failure.
    static VkRenderPass createRenderPass(VkDevice device, const VkFormat* colorFormats, uint32_t colorFormatCount,
                                         VkFormat depthFormat, VkSampleCountFlagBits sampleCount);
};

struct VulkanFramebuffer : RenderFramebuffer {
    VkFramebuffer vk = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    std::vector<VkImageView> attachmentViews;  // owned: one mip, full aspect
    std::vector<const VulkanTexture*> colorAttachments;
    const VulkanTexture* depthAttachment = nullptr;
    bool depthAttachmentReadOnly = false;
    uint32_t width = 0;
    uint32_t height = 0;
    VulkanDevice* device = nullptr;

    ~VulkanFramebuffer() override;
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
};

struct VulkanQueryPool : RenderQueryPool {
    VkQueryPool vk = VK_NULL_HANDLE;
    std::vector<uint64_t> results;
    VulkanDevice* device = nullptr;

    ~VulkanQueryPool() override;
    void queryResults() override;
    const uint64_t* getResults() const override { return results.data(); }
    uint32_t getCount() const override { return static_cast<uint32_t>(results.size()); }
};

struct VulkanCommandFence : RenderCommandFence {
    VkSemaphore vk = VK_NULL_HANDLE;  // timeline
    std::atomic<uint64_t> lastValue{0};
    VulkanDevice* device = nullptr;

    ~VulkanCommandFence() override;
};

struct VulkanCommandSemaphore : RenderCommandSemaphore {
    VkSemaphore vk = VK_NULL_HANDLE;  // binary
    VulkanDevice* device = nullptr;

    ~VulkanCommandSemaphore() override;
};

struct VulkanPool : RenderPool {
    std::unique_ptr<GpuMemoryPool> memoryPool;
    VulkanDevice* device = nullptr;

    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
};

struct VulkanCommandList : RenderCommandList {
    VkCommandBuffer vk = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    RenderCommandListType type = RenderCommandListType::UNKNOWN;
    const VulkanFramebuffer* targetFramebuffer = nullptr;
    bool renderPassActive = false;
    // Remembered so a bind of the same layout is skipped; a caller that binds
    // layouts behind the list's back clears them.
    const VulkanPipelineLayout* activeComputePipelineLayout = nullptr;
    const VulkanPipelineLayout* activeGraphicsPipelineLayout = nullptr;
    const VulkanGraphicsPipeline* activeGraphicsPipeline = nullptr;

    VulkanCommandList(VulkanCommandQueue* queue);
    ~VulkanCommandList() override;
    void begin() override;
    void end() override;
    void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
    void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t byteOffset, uint32_t byteSize) override;
    void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t byteOffset, uint32_t byteSize) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const RenderIndexBufferView* view) override;
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                          const RenderInputSlot* inputSlots) override;
    void setViewports(const RenderViewport* viewports, uint32_t count) override;
    void setScissors(const RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer* framebuffer) override;
    void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                           const RenderRect* clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) override;
    void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) override;
    void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture* srcTexture, const RenderRect* srcRect,
                              RenderResolveMode resolveMode) override;
    void discardTexture(const RenderTexture* texture) override;
    void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) override;
    void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) override;
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                            RenderBufferReference scratchBuffer,
                            const RenderBottomLevelASBuildInfo& buildInfo) override;
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                         RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                         const RenderTopLevelASBuildInfo& buildInfo) override;

    // Ends the render pass the list has open, if any.
    void endActiveRenderPass();
    // Begins the target framebuffer's render pass unless one is open or no
    // framebuffer is set; for recorders that draw with native commands.
    void checkActiveRenderPass();

private:
    void setDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* layout,
                          RenderDescriptorSet* descriptorSet, uint32_t setIndex);
    void setPushConstants(const VulkanPipelineLayout* layout, uint32_t rangeIndex, const void* data,
                          uint32_t byteOffset, uint32_t byteSize);
    void clearAttachment(const VkClearAttachment& attachment, const RenderRect* clearRects, uint32_t clearRectsCount);
};

// A device queue shared by every RenderCommandQueue of its family.
struct VulkanQueue {
    VkQueue vk = VK_NULL_HANDLE;
    uint32_t familyIndex = 0;
    std::mutex mutex;
};

struct VulkanCommandQueue : RenderCommandQueue {
    VulkanQueue* queue = nullptr;
    uint32_t familyIndex = 0;
    RenderCommandListType type = RenderCommandListType::UNKNOWN;
    VulkanDevice* device = nullptr;

    std::unique_ptr<RenderCommandList> createCommandList() override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) override;
    void executeCommandLists(const RenderCommandList** commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore** signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence) override;
    void waitForCommandFence(RenderCommandFence* fence) override;
};

// A swap chain over an SDL window (created with SDL_WINDOW_VULKAN). It is
// recreated by resize() at the window's drawable size; while the window is
// minimised or hidden it holds no images (isEmpty), so nothing is drawn for
// it. Presentation is FIFO (vsync), and never faster than the display's
// refresh rate (60 Hz when unknown) where FIFO does not wait (`pacer`).
// The chain presents on the device's queue, so it may outlive the command
// queue it was made on.
struct VulkanSwapChain : RenderSwapChain {
    VulkanCommandQueue* commandQueue = nullptr;  // the maker; valid only while it lives
    VulkanQueue* queue = nullptr;                 // owned by the device
    uint32_t familyIndex = 0;
    VulkanDevice* device = nullptr;
    RenderSwapChainDesc desc;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapChain = VK_NULL_HANDLE;
    VkSurfaceFormatKHR surfaceFormat = {};
    RenderSwapChainColorSpace colorSpace = RenderSwapChainColorSpace::STANDARD;
    std::vector<std::unique_ptr<VulkanTexture>> textures;
    uint32_t width = 0;
    uint32_t height = 0;
    bool valid = false;      // surface and format usable
    bool outOfDate = false;  // the driver asked for a new chain
    PresentPacer pacer;      // present thread only

    VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc);
    ~VulkanSwapChain() override;
    bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount) override;
    void wait() override;
    bool resize() override;
    bool needsResize() const override;
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    RenderTexture* getTexture(uint32_t textureIndex) override {
        return textureIndex < textures.size() ? textures[textureIndex].get() : nullptr;
    }
    uint32_t getTextureCount() const override { return static_cast<uint32_t>(textures.size()); }
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    RenderWindow getWindow() const override { return desc.renderWindow; }
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;
    bool isVsyncEnabled() const override { return true; }
    RenderSwapChainColorSpace getColorSpace() const override { return colorSpace; }

private:
    void releaseChain(VkSwapchainKHR keep);
    // The drawable size, 0 x 0 while the window is minimised or hidden.
    void drawableSize(uint32_t* width, uint32_t* height) const;
    bool windowShown() const;
};

struct VulkanDevice : RenderDevice {
    VkDevice vk = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VulkanInterface* renderInterface = nullptr;
    VkPhysicalDeviceProperties physicalDeviceProperties = {};
    VkPhysicalDeviceFeatures enabledFeatures = {};
    std::unique_ptr<GpuMemoryAllocator> allocator;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    // Queue family per list type (index = RenderCommandListType value).
    uint32_t queueFamilyIndices[4] = {};
    std::vector<std::unique_ptr<VulkanQueue>> queues;  // one per family in use
    std::vector<uint32_t> usedQueueFamilies;  // resources are shared among these
    bool hostQueryReset = false;

    VulkanDevice(VulkanInterface* renderInterface, VkPhysicalDevice physicalDevice);
    ~VulkanDevice() override;
    bool isValid() const { return vk != VK_NULL_HANDLE; }

    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) override;
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc) override;
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                   uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    const RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const RenderDeviceDescription& getDescription() const override { return description; }
    uint32_t getSampleCountsSupported(RenderFormat format) const override;

    // Descriptors a boundless range of `type` may hold on this device, given
    // `otherCount` descriptors of the same class elsewhere in the set: half of
    // the per-stage budget left after them and a reserve of 16, so that a
    // layout can bind the set twice beside a few other descriptors.
    uint32_t boundlessRangeLimit(RenderDescriptorRangeType type, uint32_t otherCount) const;
    // Names an object for debuggers when the debug-utils extension is present.
    void setObjectName(VkObjectType type, uint64_t handle, const char* name) const;

private:
    friend struct VulkanBuffer;
    friend struct VulkanTexture;
    void probeCapabilities();
};

struct VulkanInterface : RenderInterface {
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT debugMessenger = VK_NULL_HANDLE;
    bool debugUtils = false;
    bool surfaces = false;  // VK_KHR_surface and the platform's surface extensions
    VulkanInterfaceOptions options;
    RenderInterfaceCapabilities capabilities;
    std::vector<VkPhysicalDevice> physicalDevices;
    std::vector<std::string> deviceNames;

    ~VulkanInterface() override;
    std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) override;
    const RenderInterfaceCapabilities& getCapabilities() const override { return capabilities; }
    const std::vector<std::string>& getDeviceNames() const override { return deviceNames; }
};

} // namespace orvane

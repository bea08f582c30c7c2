// The host of the renderer's developer overlay.
//
// The inspector owns the Dear ImGui context, takes the overlay's input from
// SDL events and, on Vulkan, draws the overlay with Dear ImGui's Vulkan
// backend. Tool windows are built between newFrame and endFrame (display-list
// thread); draw records the last finished frame into a command list that is
// recording into the swap-chain framebuffer (present thread); handleSdlEvent
// takes events from the event thread. At most one inspector exists at a time.
//
// Locks: callers hold the present queue's inspector mutex around every use;
// inside, the frame mutex is held from newFrame to endFrame and during draw,
// so draw never sees a half-built frame. Events touch only the input mirror
// and never wait for a frame.
//
// When the GPU side cannot be set up (another graphics API, no Vulkan
// objects, a failed render pass or descriptor pool) frames still run and
// nothing is drawn.
#pragma once

#include <SDL.h>
#include <volk.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "lumir/lumir_user_configuration.h"

namespace orvane {
class RenderDevice;
class RenderSwapChain;
class RenderCommandList;
struct VulkanQueue;
} // namespace orvane

namespace Lumir {

class InspectorInput;

// The inspector's own Vulkan objects.
struct VulkanContext {
    VkDevice device = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;

    VulkanContext() = default;
    VulkanContext(const VulkanContext &) = delete;
    VulkanContext &operator=(const VulkanContext &) = delete;
    // Destroys the render pass, then the pool, each when set.
    ~VulkanContext();
};

class Inspector {
public:
    Inspector(orvane::RenderDevice *device, const orvane::RenderSwapChain *swapChain,
              UserConfiguration::GraphicsAPI graphicsAPI, SDL_Window *window);
    ~Inspector();
    Inspector(const Inspector &) = delete;
    Inspector &operator=(const Inspector &) = delete;

    // Makes `path` Dear ImGui's layout file: read at the first frame, written
    // while the overlay runs and when it is destroyed.
    void setIniPath(const std::filesystem::path &path);

    void newFrame();
    void endFrame();
    // Records the last finished frame into the list; nothing before the first
    // endFrame, without the GPU backend, or when the list has no framebuffer.
    void draw(orvane::RenderCommandList *commandList);
    // Feeds one event to the overlay; true when the overlay takes it (mouse
    // events while it wants the mouse, key events while it wants the
    // keyboard), so that the caller does not pass it on.
    bool handleSdlEvent(SDL_Event *event);

    // Whether frames are drawn on the GPU.
    bool gpuBackendActive() const { return backendActive_; }
    // Vertex and index buffers the backend keeps, one set per frame in flight.
    uint32_t framesInFlight() const { return imageCount_; }

private:
    void initVulkan();

    orvane::RenderDevice *device_;
    const orvane::RenderSwapChain *swapChain_;
    UserConfiguration::GraphicsAPI graphicsAPI_;
    SDL_Window *window_;
    std::unique_ptr<VulkanContext> vulkanContext_;
    std::mutex frameMutex_;

    std::unique_ptr<InspectorInput> input_;
    bool backendActive_ = false;
    uint32_t imageCount_ = 0;
    orvane::VulkanQueue *queue_ = nullptr; // the queue the overlay's lists run on
};

// The Vulkan backend's error callback: prints failed results.
void checkVulkanResult(VkResult result);

} // namespace Lumir

// Swap chains over SDL windows: the surface comes from SDL_Vulkan_CreateSurface.
#include <SDL.h>
#include <SDL_vulkan.h>

#include "orvane/sdl_window.h"
#include "vulkan_internal.h"

namespace orvane {

using namespace vk_internal;

namespace {

// Anything other than EXTENDED_SCRGB falls to the standard sRGB space.
VkColorSpaceKHR toVkColorSpace(RenderSwapChainColorSpace colorSpace) {
    return colorSpace == RenderSwapChainColorSpace::EXTENDED_SCRGB ? VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT
                                                                    : VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
}

} // namespace

// The constructor reports failure through valid, which stays unset on each early return;
// createSwapChain turns that into a null result. A surface created before a later check fails
// stays in the member, and the destructor destroys it.
VulkanSwapChain::VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc)
    : commandQueue(commandQueue),
      queue(commandQueue->queue),
      familyIndex(commandQueue->familyIndex),
      device(commandQueue->device),
      desc(desc) {
    auto* sdlWindow = static_cast<SDL_Window*>(desc.renderWindow.window);
    if (sdlWindow == nullptr || !device->renderInterface->surfaces) {
        ORVANE_VK_LOG("createSwapChain: %s.\n", sdlWindow == nullptr ? "no window was given"
                                                                    : "the Vulkan loader offers no window surfaces");
        return;
    }
    if (desc.format != RenderFormat::B8G8R8A8_UNORM && desc.format != RenderFormat::R16G16B16A16_FLOAT) {
        ORVANE_VK_LOG("createSwapChain: format %u cannot be presented.\n", static_cast<uint32_t>(desc.format));
        return;
    }
    if (!SDL_Vulkan_CreateSurface(sdlWindow, device->renderInterface->instance, &surface)) {
        ORVANE_VK_LOG("createSwapChain: SDL could not create a window surface: %s\n", SDL_GetError());
        surface = VK_NULL_HANDLE;
        return;
    }
    // Present support belongs to a pair of queue family and surface, so it can be asked only once
    // the surface exists.
    VkBool32 presentSupported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(device->physicalDevice, familyIndex, surface, &presentSupported);
    if (!presentSupported) {
        ORVANE_VK_LOG("createSwapChain: the queue cannot present to this window.\n");
        return;
    }

    // The format, in the requested colour space when the surface offers it,
    // else in the standard one.
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &count, formats.data());
    const VkFormat wanted = orvane::toVk(desc.format);
    bool found = false;
    // The order of the two spaces is the order of preference, and the found flag keeps the first
    // match. If EXTENDED_SCRGB is requested with R16G16B16A16_FLOAT and the surface pairs that
    // format only with the nonlinear space, the first pass finds nothing and the second takes the
    // pair. A standard request just searches the same space twice.
    for (VkColorSpaceKHR space : {toVkColorSpace(desc.colorSpace), VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}) {
        for (const VkSurfaceFormatKHR& format : formats) {
            if (!found && format.format == wanted && format.colorSpace == space) {
                surfaceFormat = format;
                found = true;
            }
        }
    }
    if (!found) {
        ORVANE_VK_LOG("createSwapChain: the window does not offer format %u.\n", static_cast<uint32_t>(desc.format));
        return;
    }
    // Reports the space actually obtained, which may differ from desc.colorSpace after the
    // fallback above.
    colorSpace = surfaceFormat.colorSpace == VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT
                     ? RenderSwapChainColorSpace::EXTENDED_SCRGB
                     : RenderSwapChainColorSpace::STANDARD;
    // Must precede resize(), which refuses to run while valid is false. The result of resize() is
    // ignored: a window that is hidden now still gives a valid object, with no chain until a later
    // resize.
    valid = true;
    resize();
}

VulkanSwapChain::~VulkanSwapChain() {
    // Vulkan requires the chain to be gone before its surface. Passing the null handle means no
    // chain is kept.
    releaseChain(VK_NULL_HANDLE);
    if (surface != VK_NULL_HANDLE) {
        vkDestroySurfaceKHR(device->renderInterface->instance, surface, nullptr);
    }
}

// Drops the textures and forgets the current chain. When keep is the current handle the chain
// itself survives, and the caller must destroy it, as resize() does after offering it as
// oldSwapchain.
void VulkanSwapChain::releaseChain(VkSwapchainKHR keep) {
    if (swapChain == VK_NULL_HANDLE) {
        return;
    }
    {
        // Presentation may still read the images.
        std::lock_guard lock(queue->mutex);
        // Vulkan wants access to a queue serialised by the host, for waiting as well as for
        // submitting, hence the shared mutex.
        vkQueueWaitIdle(queue->vk);
    }
    // The texture wrappers refer to images owned by the chain, so they go first.
    textures.clear();
    if (swapChain != keep) {
        vkDestroySwapchainKHR(device->vk, swapChain, nullptr);
    }
    swapChain = VK_NULL_HANDLE;
}

bool VulkanSwapChain::windowShown() const {
    // An X11 window keeps its size while it is minimised (unmapped), and its
    // surface still reports it: only the window's flags tell.
    const Uint32 flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(desc.renderWindow.window));
    return (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

// Gives 0 x 0 for a minimised or hidden window, the same size resize() stores in that case, so
// needsResize() sees no difference until the window returns.
void VulkanSwapChain::drawableSize(uint32_t* w, uint32_t* h) const {
    int dw = 0;
    int dh = 0;
    if (windowShown()) {
        SDL_Vulkan_GetDrawableSize(static_cast<SDL_Window*>(desc.renderWindow.window), &dw, &dh);
    }
    *w = static_cast<uint32_t>(std::max(dw, 0));
    *h = static_cast<uint32_t>(std::max(dh, 0));
}

// Rebuilds the chain and its textures for the current window size. Returns false when there is no
// chain to draw to. Textures obtained earlier are destroyed once the release below is reached, so
// callers must not hold on to them.
bool VulkanSwapChain::resize() {
    if (!valid) {
        return false;
    }
    VkSurfaceCapabilitiesKHR caps = {};
    // Queried before anything is released, so a failure here leaves the existing chain and
    // textures in place.
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &caps) != VK_SUCCESS) {
        return false;
    }
    uint32_t w = caps.currentExtent.width;
    uint32_t h = caps.currentExtent.height;
    if (!windowShown()) {
        w = 0;
        h = 0;
    } else if (w == 0xFFFFFFFFu) {
        // An extent of 0xFFFFFFFF means the surface takes its size from the chain, so the window's
        // drawable size is used, clamped to the allowed range: 5000 wide with a maximum of 4096
        // becomes 4096.
        drawableSize(&w, &h);
        w = std::clamp(w, caps.minImageExtent.width, caps.maxImageExtent.width);
        h = std::clamp(h, caps.minImageExtent.height, caps.maxImageExtent.height);
    }
    VkSwapchainKHR old = swapChain;
    // Waits for the queue and clears the textures but keeps the old handle alive for oldSwapchain
    // below. From here on, each path must destroy old.
    releaseChain(old);
    outOfDate = false;
    width = w;
    height = h;
    if (w == 0 || h == 0) {
        // Minimised or hidden: nothing to present to until the window comes back.
        if (old != VK_NULL_HANDLE) {
            vkDestroySwapchainKHR(device->vk, old, nullptr);
        }
        return false;
    }

    // The surface's limits override the requested count, and a maximum of 0 means no upper limit.
    // A request for 2 with a minimum of 3 gives 3; a request for 5 with a maximum of 3 gives 3.
    uint32_t imageCount = std::max(desc.textureCount, caps.minImageCount);
    if (caps.maxImageCount != 0) {
        imageCount = std::min(imageCount, caps.maxImageCount);
    }
    VkSwapchainCreateInfoKHR info = {VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = surface;
    info.minImageCount = imageCount;
    info.imageFormat = surfaceFormat.format;
    info.imageColorSpace = surfaceFormat.colorSpace;
    info.imageExtent = {w, h};
    info.imageArrayLayers = 1;
    // These two usages are requested outright; the read-back bit below is masked by the supported
    // flags, so it is simply left out where the surface lacks it.
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // Presented images may be read back (the renderer's luminance diagnostics).
    info.imageUsage |= caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = (caps.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0
                            ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                            : caps.currentTransform;
    // Without opaque support, x & -x isolates the lowest supported bit, since exactly one mode
    // must be given: 0b0110 yields 0b0010.
    info.compositeAlpha = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0
                              ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                              : static_cast<VkCompositeAlphaFlagBitsKHR>(caps.supportedCompositeAlpha &
                                                                         -caps.supportedCompositeAlpha);
    info.presentMode = VK_PRESENT_MODE_FIFO_KHR; // always available: vsync
    info.clipped = VK_TRUE;
    info.oldSwapchain = old;
    VkResult result = vkCreateSwapchainKHR(device->vk, &info, nullptr, &swapChain);
    // Creation retires the old chain even when it fails, but retiring does not free it.
    if (old != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(device->vk, old, nullptr);
    }
    if (result != VK_SUCCESS) {
        ORVANE_VK_LOG("vkCreateSwapchainKHR failed with error code 0x%X.\n", static_cast<uint32_t>(result));
        swapChain = VK_NULL_HANDLE;
        return false;
    }

    // The driver may create more images than minImageCount, so the real count is read back.
    uint32_t count = 0;
    vkGetSwapchainImagesKHR(device->vk, swapChain, &count, nullptr);
    std::vector<VkImage> images(count);
    vkGetSwapchainImagesKHR(device->vk, swapChain, &count, images.data());
    for (VkImage image : images) {
        auto texture = std::make_unique<VulkanTexture>(device);
        texture->vk = image;
        // The image is destroyed with the chain, never by its wrapper.
        texture->ownsImage = false;
        texture->imageFormat = surfaceFormat.format;
        texture->aspect = VK_IMAGE_ASPECT_COLOR_BIT;
        texture->desc = RenderTextureDesc::Texture2D(w, h, 1, desc.format, RenderTextureFlag::RENDER_TARGET);
        VkImageViewCreateInfo viewInfo = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        viewInfo.image = image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = surfaceFormat.format;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        if (vkCreateImageView(device->vk, &viewInfo, nullptr, &texture->imageView) != VK_SUCCESS) {
            texture->imageView = VK_NULL_HANDLE;
        }
        textures.push_back(std::move(texture));
    }
    return true;
}

// Waits without a time limit for an image. On success signalSemaphore will be signalled once the
// image may be written, and textureIndex selects the entry in textures.
bool VulkanSwapChain::acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) {
    if (swapChain == VK_NULL_HANDLE) {
        return false;
    }
    VkSemaphore semaphore = signalSemaphore != nullptr ? static_cast<VulkanCommandSemaphore*>(signalSemaphore)->vk
                                                       : VK_NULL_HANDLE;
    VkResult result = vkAcquireNextImageKHR(device->vk, swapChain, UINT64_MAX, semaphore, VK_NULL_HANDLE, textureIndex);
    // A suboptimal result still hands over an image and signals the semaphore, so the frame must
    // go on as a success.
    if (result == VK_SUBOPTIMAL_KHR) {
        outOfDate = true; // usable this time; resize before the next frame
        return true;
    }
    if (result != VK_SUCCESS) {
        outOfDate = true;
        return false;
    }
    return true;
}

// Queues the image for display after the given semaphores. True means it was accepted, including
// the suboptimal case, which also asks for a resize.
bool VulkanSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                              uint32_t waitSemaphoreCount) {
    if (swapChain == VK_NULL_HANDLE || textureIndex >= textures.size()) {
        return false;
    }
    std::vector<VkSemaphore> waits(waitSemaphoreCount);
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        waits[i] = static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk;
    }
    VkPresentInfoKHR info = {VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = waitSemaphoreCount;
    info.pWaitSemaphores = waits.data();
    info.swapchainCount = 1;
    info.pSwapchains = &swapChain;
    info.pImageIndices = &textureIndex;
    // Called before the lock is taken, so time spent here does not hold up other users of the
    // queue.
    pacer.pace(getRefreshRate());
    VkResult result;
    {
        std::lock_guard lock(queue->mutex);
        result = vkQueuePresentKHR(queue->vk, &info);
    }
    if (result == VK_SUBOPTIMAL_KHR || result == VK_ERROR_OUT_OF_DATE_KHR) {
        outOfDate = true;
    }
    return result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR;
}

void VulkanSwapChain::wait() {
    // Present wait is not driven: presentation is paced by FIFO mode alone.
}

// Polled between frames: true after a stale result from acquire or present, or when the drawable
// size differs from the one stored by resize().
bool VulkanSwapChain::needsResize() const {
    if (!valid) {
        return false;
    }
    if (outOfDate) {
        return true;
    }
    uint32_t w = 0;
    uint32_t h = 0;
    drawableSize(&w, &h);
    return w != width || h != height;
}

// The handle is tested as well as the size, because a failed creation leaves width and height set
// with no chain.
bool VulkanSwapChain::isEmpty() const { return swapChain == VK_NULL_HANDLE || width == 0 || height == 0; }

uint32_t VulkanSwapChain::getRefreshRate() const {
    return SdlWindow(static_cast<SDL_Window*>(desc.renderWindow.window)).getRefreshRate();
}

// Null means the window, format or surface was unusable. A minimised window is no failure: the
// object is returned and isEmpty() is true until a resize succeeds.
std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(const RenderSwapChainDesc& desc) {
    auto swapChain = std::make_unique<VulkanSwapChain>(this, desc);
    if (!swapChain->valid) {
        return nullptr;
    }
    return swapChain;
}

} // namespace orvane

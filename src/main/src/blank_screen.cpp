/*
 * Shows a black picture, with the UI drawn over it, in a window through a swap chain. The
 * constructor builds the interface, device, queue and swap chain in that order and stops at the
 * first failure, leaving the reason in setup_result; without a swap chain, update_screen does
 * nothing. Each update waits for its own frame to finish on the GPU, which is why a single command
 * list, fence and acquire semaphore are enough.
 */
#include "qrv/blank_screen.hpp"

#include <cstdio>
#include <exception>

#include "lumir/lumir_render_hooks.h"

namespace qrv {

using velmoor::renderer::SetupResult;

// Takes over the interface passed in, or creates the Vulkan one when it is null. Success leaves
// setup_result untouched.
BlankScreenContext::BlankScreenContext(velmoor::renderer::WindowHandle window,
                                       std::unique_ptr<orvane::RenderInterface> render_interface)
    : interface_(render_interface != nullptr ? std::move(render_interface) : orvane::CreateVulkanInterface()) {
    chosen_api = velmoor::renderer::GraphicsApi::Vulkan;
    if (interface_ == nullptr) {
        setup_result = SetupResult::GraphicsApiNotFound;
        return;
    }
    device_ = interface_->createDevice();
    if (device_ == nullptr) {
        setup_result = SetupResult::GraphicsDeviceNotFound;
        return;
    }
    queue_ = device_->createCommandQueue(orvane::RenderCommandListType::DIRECT);
    list_ = queue_->createCommandList();
    fence_ = device_->createCommandFence();
    acquired_ = device_->createCommandSemaphore();

    orvane::RenderSwapChainDesc desc;
    desc.renderWindow.window = window.window;
    desc.format = orvane::RenderFormat::B8G8R8A8_UNORM;
    desc.textureCount = velmoor::renderer::get_graphics_config().ds_option == 1 ? 3 : 2;
    desc.colorSpace = orvane::RenderSwapChainColorSpace::STANDARD;
    swap_chain_ = queue_->createSwapChain(desc);
    if (swap_chain_ == nullptr) {
        setup_result = SetupResult::GraphicsApiFailure;
        return;
    }
    prepare_images();
    // Runs last because the UI needs a working device. An exception here is not fatal:
    // overlay_ready_ stays false, the screen stays plain black, and the draw and deinit hooks are
    // not called.
    if (Lumir::RenderHookInit init = Lumir::GetRenderHooks().init) {
        try {
            init(interface_.get(), device_.get());
            overlay_ready_ = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[gorm64vx] The UI could not start: %s\n", e.what());
        }
    }
}

BlankScreenContext::~BlankScreenContext() { shutdown(); }

// Needs a swap chain. Framebuffers are only given empty slots here and are created when their
// image first comes up. Semaphores are kept and only added to, so going from three images to two
// leaves one spare.
void BlankScreenContext::prepare_images() {
    framebuffers_.clear();
    framebuffers_.resize(swap_chain_->getTextureCount());
    while (drawn_.size() < swap_chain_->getTextureCount()) {
        drawn_.push_back(device_->createCommandSemaphore());
    }
}

void BlankScreenContext::update_screen() {
    if (swap_chain_ == nullptr) {
        return;
    }
    if (swap_chain_->needsResize()) {
        // Framebuffers refer to the old images, so they go before the resize; the image count may
        // differ after it, so the slots are sized again.
        framebuffers_.clear();
        swap_chain_->resize();
        prepare_images();
    }
    if (swap_chain_->isEmpty()) {
        return; // minimised
    }
    uint32_t index = 0;
    if (!swap_chain_->acquireTexture(acquired_.get(), &index)) {
        return; // out of date: recreated at the next update
    }
    orvane::RenderTexture* texture = swap_chain_->getTexture(index);
    if (framebuffers_[index] == nullptr) {
        const orvane::RenderTexture* attachments[] = {texture};
        orvane::RenderFramebufferDesc fb;
        fb.colorAttachments = attachments;
        fb.colorAttachmentsCount = 1;
        framebuffers_[index] = device_->createFramebuffer(fb);
    }
    // The image must be in the colour-write layout for the clear and the UI, and in the present
    // layout before it is shown, so the two barriers enclose all drawing.
    list_->begin();
    orvane::RenderTextureBarrier to_target{texture, orvane::RenderTextureLayout::COLOR_WRITE};
    list_->barriers(orvane::RenderBarrierStage::GRAPHICS, nullptr, 0, &to_target, 1);
    list_->setFramebuffer(framebuffers_[index].get());
    list_->clearColor(0, orvane::RenderColor{0.0f, 0.0f, 0.0f, 1.0f}, nullptr, 0);
    if (Lumir::RenderHookDraw draw = Lumir::GetRenderHooks().draw; draw != nullptr && overlay_ready_) {
        draw(list_.get(), framebuffers_[index].get());
    }
    orvane::RenderTextureBarrier to_present{texture, orvane::RenderTextureLayout::PRESENT};
    list_->barriers(orvane::RenderBarrierStage::NONE, nullptr, 0, &to_present, 1);
    list_->end();

    // Drawing waits until the image is acquired, and presenting waits for the semaphore of that
    // same image.
    const orvane::RenderCommandList* lists[] = {list_.get()};
    orvane::RenderCommandSemaphore* waits[] = {acquired_.get()};
    orvane::RenderCommandSemaphore* signals[] = {drawn_[index].get()};
    queue_->executeCommandLists(lists, 1, waits, 1, signals, 1, fence_.get());
    swap_chain_->present(index, signals, 1);
    // One frame in flight: the list and the acquire semaphore are free again.
    queue_->waitForCommandFence(fence_.get());
    presented_.fetch_add(1);
}

// Also called by the destructor; clearing overlay_ready_ keeps deinit from running twice. The UI
// is shut down while the device still exists, and the framebuffers go before the swap chain whose
// images they use.
void BlankScreenContext::shutdown() {
    if (queue_ != nullptr && fence_ != nullptr) {
        queue_->waitForCommandFence(fence_.get());
    }
    if (overlay_ready_) {
        overlay_ready_ = false;
        if (Lumir::RenderHookDeinit deinit = Lumir::GetRenderHooks().deinit) {
            deinit();
        }
    }
    framebuffers_.clear();
    swap_chain_.reset();
}

// Zero means that there is no swap chain to ask.
uint32_t BlankScreenContext::get_display_framerate() const {
    return swap_chain_ != nullptr ? swap_chain_->getRefreshRate() : 0;
}

} // namespace qrv

// The render context the port hands to the graphics thread until the
// display-list renderer joins: it opens the window's Vulkan swap chain and
// presents a black frame on every screen update, so the window is live
// (resizable, closable) and the runtime's frame pacing is exercised.
// Graphics tasks are accepted and not drawn. The overlay's render hooks
// (Lumir::SetRenderHooks: the UI) run as the renderer runs them: init once
// the device exists, draw over every presented frame, deinit at shutdown.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "orvane/render_interface.h"
#include "velmoor/renderer.hpp"

namespace qrv {

class BlankScreenContext : public velmoor::renderer::RendererContext {
public:
    // Uses the Vulkan interface (or `render_interface` when given).
    explicit BlankScreenContext(velmoor::renderer::WindowHandle window,
                                std::unique_ptr<orvane::RenderInterface> render_interface = nullptr);
    ~BlankScreenContext() override;

    bool valid() override { return swap_chain_ != nullptr; }
    bool update_config(const velmoor::renderer::GraphicsConfig&, const velmoor::renderer::GraphicsConfig&) override {
        return false;
    }
    void enable_instant_present() override {}
    void send_dl(const velmoor::OSTask*) override {}
    void send_dummy_workload(uint32_t) override {}
    // Presents one black frame, recreating the swap chain first when the
    // window's size changed.
    void update_screen() override;
    void shutdown() override;
    uint32_t get_display_framerate() const override;
    float get_resolution_scale() const override { return 1.0f; }

    uint64_t presented_frames() const { return presented_.load(); }
    orvane::RenderSwapChain* swap_chain() { return swap_chain_.get(); }

private:
    // Framebuffers are made at first use; one present semaphore per image.
    void prepare_images();

    std::unique_ptr<orvane::RenderInterface> interface_;
    std::unique_ptr<orvane::RenderDevice> device_;
    std::unique_ptr<orvane::RenderCommandQueue> queue_;
    std::unique_ptr<orvane::RenderCommandList> list_;
    std::unique_ptr<orvane::RenderCommandFence> fence_;
    std::unique_ptr<orvane::RenderCommandSemaphore> acquired_;
    std::vector<std::unique_ptr<orvane::RenderCommandSemaphore>> drawn_; // one per swap-chain image
    std::vector<std::unique_ptr<orvane::RenderFramebuffer>> framebuffers_;
    std::unique_ptr<orvane::RenderSwapChain> swap_chain_;
    std::atomic<uint64_t> presented_{0};
    bool overlay_ready_ = false;
};

} // namespace qrv

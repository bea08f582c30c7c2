// The present queue's GPU half on a swap chain: the present worker, the
// swap-chain images with their framebuffers and semaphores, the render
// targets the pictures come from, the VI renderer, the CRT filter and the
// UI's draw hook. Used by the present thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lumir/lumir_crt_filter_settings.h"
#include "lumir/lumir_framebuffer.h"
#include "lumir/lumir_present_queue.h"
#include "lumir/lumir_render_settings.h"
#include "lumir/lumir_vi_renderer.h"
#include "orvane/render_interface.h"

namespace Lumir {

class RenderTargetManager;
class RenderWorker;
class ShaderLibrary;
class FramebufferManager;

class SwapChainPresentOutput final : public PresentQueue::Output {
public:
    struct External {
        orvane::RenderInterface *renderInterface = nullptr;
        orvane::RenderDevice *device = nullptr;
        orvane::RenderSwapChain *swapChain = nullptr;
        RenderWorker *worker = nullptr; // the present worker
        const ShaderLibrary *shaderLibrary = nullptr;
        RenderTargetManager *renderTargets = nullptr; // shared with the render thread
        FramebufferManager *framebuffers = nullptr;
        PresentSlots *shared = nullptr;
        // The window's refresh rate in hertz (0 unknown); the swap chain's when not given.
        std::function<uint32_t()> windowRefreshRate;
        // Entry `index` of the generated targets of interpolation slot `list`.
        std::function<bool(uint32_t list, uint32_t index, RenderTarget *&target)> interpolationTargets;
        // Draws the developer overlay over the frame, after the UI's hook.
        std::function<void(orvane::RenderCommandList *list)> overlayDraw;
        // Where the swap chain's size (after every resize, the resized flag
        // set) and the display's refresh rate are published; null: nowhere.
        RenderSettings *settings = nullptr;
    };

    explicit SwapChainPresentOutput(const External &external);
    ~SwapChainPresentOutput() override;

    bool upkeep(bool valid) override;
    bool isEmpty() override;
    uint32_t refreshRate() override;
    void performOperations(const std::vector<FramebufferOperation> &operations,
                           FramebufferChangePool &changePool) override;
    RenderTarget *target(uint32_t address, uint32_t width, uint8_t siz) override;
    void copyLastWrite(Framebuffer &framebuffer, RenderTarget *target) override;
    RenderTarget *scratch(const VI &vi, const std::vector<uint8_t> &ramCopy) override;
    bool interpolationTarget(uint32_t list, uint32_t index, RenderTarget *&target) override;
    bool drawFrame(const PresentQueue::FrameDraw &draw) override;
    bool present() override;
    bool beamActive() override { return crtFilter.beamActive(); }
    void beamPresent(bool &valid) override;
    void finish() override;

    // The swap chain was resized since the last call.
    bool sizeChanged() const { return sizeChanged_; }

private:
    void createSemaphores();
    // The swap chain's size into the shared settings, flagged when it changed.
    void publish();
    // Acquires the next swap-chain image and its framebuffer; false when
    // none could be acquired.
    bool acquire(orvane::RenderTexture *&image, orvane::RenderFramebuffer *&framebuffer);
    // Ends and submits the list after the acquired image is available; its
    // present waits for the list.
    void submit(orvane::RenderCommandList *list);

    External ext;
    VIRenderer viRenderer;
    CrtFilter crtFilter;
    std::unique_ptr<orvane::RenderCommandSemaphore> acquireSemaphore;
    std::vector<std::unique_ptr<orvane::RenderCommandSemaphore>> releaseSemaphores;
    std::vector<std::unique_ptr<orvane::RenderFramebuffer>> swapFramebuffers;
    Framebuffer scratchFramebuffer;
    FramebufferChangePool scratchChangePool;
    std::unique_ptr<orvane::RenderBuffer> readbackBuffer;
    uint32_t readbackWidth = 0, readbackHeight = 0;
    uint32_t acquiredIndex = 0;
    bool sizeChanged_ = false;
};

} // namespace Lumir

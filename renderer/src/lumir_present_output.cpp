/*
 * Draws the frames chosen by the present queue into swap chain images and presents them through a
 * single render worker. A frame passes through acquire(), command recording, submit() and
 * present(), tied together by acquiredIndex, which acquire() sets and the later steps use to pick
 * the image and its release semaphore. submit() blocks until the worker is done, which is why one
 * command list and one acquire semaphore serve frame after frame. upkeep() comes before drawing:
 * it rebuilds the chain when the last present failed or the window changed, then drops the cached
 * framebuffers and tells the host the new size. The remaining methods look up, fill or copy the
 * render targets that the queue shows.
 */
#include "lumir/lumir_present_output.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_hdr_output.h"
#include "lumir/lumir_render_hooks.h"
#include "lumir/lumir_render_target.h"
#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"

namespace Lumir {

namespace {

using orvane::RenderTextureLayout;

void textureBarrier(orvane::RenderCommandList *list, const orvane::RenderTexture *texture, RenderTextureLayout layout,
                    orvane::RenderBarrierStages stages) {
    const orvane::RenderTextureBarrier barrier{texture, layout};
    list->barriers(stages, nullptr, 0, &barrier, 1);
}

} // namespace

// The CRT filter needs a shader format at construction; without a render interface to ask, SPIRV
// is assumed. The device and the swap chain must already exist, since the semaphores are made from
// them here.
SwapChainPresentOutput::SwapChainPresentOutput(const External &external)
    : ext(external),
      crtFilter(nullptr, external.device,
                external.renderInterface != nullptr ? external.renderInterface->getCapabilities().shaderFormat
                                                    : orvane::RenderShaderFormat::SPIRV) {
    acquireSemaphore = ext.device->createCommandSemaphore();
    createSemaphores();
}

// Members such as the semaphores, framebuffers and readback buffer go away right after this body,
// so the worker must be done with them first.
SwapChainPresentOutput::~SwapChainPresentOutput() { ext.worker->wait(); }

void SwapChainPresentOutput::finish() {
    // Acquiring one more image and waiting on it leaves every presented
    // image's semaphore consumed, so the semaphores can be destroyed.
    orvane::RenderSwapChain *swapChain = ext.swapChain;
    // With no image acquired there is no semaphore to consume, so waiting for the worker is
    // enough.
    if (swapChain->isEmpty() || swapChain->needsResize() ||
        !swapChain->acquireTexture(acquireSemaphore.get(), &acquiredIndex)) {
        ext.worker->wait();
        return;
    }
    orvane::RenderCommandList *list = ext.worker->commandList.get();
    list->begin();
    // The list holds only this transition; it is submitted for the sake of its wait on the acquire
    // semaphore.
    textureBarrier(list, swapChain->getTexture(acquiredIndex), RenderTextureLayout::COLOR_WRITE,
                   orvane::RenderBarrierStage::GRAPHICS);
    list->end();
    const orvane::RenderCommandList *lists[] = {list};
    orvane::RenderCommandSemaphore *waits[] = {acquireSemaphore.get()};
    // No semaphore is signalled, because no present() follows that would wait on one.
    ext.worker->commandQueue->executeCommandLists(lists, 1, waits, 1, nullptr, 0, ext.worker->commandFence.get());
    ext.worker->wait();
    swapChain->wait();
}

// Keeps at least one release semaphore per swap chain image, indexed by image. The list only
// grows: if a resize goes from 3 images to 2, the third semaphore stays and is used again should
// the count return to 3.
void SwapChainPresentOutput::createSemaphores() {
    while (releaseSemaphores.size() < ext.swapChain->getTextureCount()) {
        releaseSemaphores.push_back(ext.device->createCommandSemaphore());
    }
}

// Takes the result of the last present or draw and returns whether the chain can be drawn to now.
// A valid chain that needs no resize returns early; otherwise the chain is resized, and a failed
// resize returns false so that the caller tries again on its next pass.
bool SwapChainPresentOutput::upkeep(bool valid) {
    // The display's rate is kept current for the host (the window may have
    // moved to another screen).
    if (ext.settings != nullptr) refreshRate();
    if (valid && !ext.swapChain->needsResize()) return true;
    // A minimised or hidden window has an empty chain of no size: nothing to
    // do until the window comes back and asks for a resize.
    orvane::RenderSwapChain *chain = ext.swapChain;
    if (!valid && chain->isEmpty() && chain->getWidth() == 0 && chain->getHeight() == 0 && !chain->needsResize())
        return false;
    // Nothing may still use the old images.
    ext.worker->commandList->begin();
    // An empty list is submitted and waited for, so the worker is idle before resize() replaces
    // the images.
    ext.worker->commandList->end();
    ext.worker->execute();
    ext.worker->wait();
    const bool resized = ext.swapChain->resize();
    // The cached framebuffers point at the old images, so they go even when the resize fails;
    // acquire() makes them again on demand.
    swapFramebuffers.clear();
    if (resized) {
        sizeChanged_ = true;
        createSemaphores();
        publish();
    }
    return resized;
}

bool SwapChainPresentOutput::isEmpty() { return ext.swapChain->isEmpty(); }

// The host's callback takes precedence over the swap chain's own figure, and the result is also
// stored for the host under the settings lock. Both upkeep() and drawFrame() come through here, so
// the stored rate follows the window between resizes.
uint32_t SwapChainPresentOutput::refreshRate() {
    const uint32_t rate = ext.windowRefreshRate ? ext.windowRefreshRate() : ext.swapChain->getRefreshRate();
    if (ext.settings != nullptr) {
        std::lock_guard lock(ext.settings->mutex);
        ext.settings->displayRate = rate;
    }
    return rate;
}

void SwapChainPresentOutput::publish() {
    if (ext.settings == nullptr) return;
    const uint2 size{ext.swapChain->getWidth(), ext.swapChain->getHeight()};
    std::lock_guard lock(ext.settings->mutex);
    // The resized flag is raised only for a real change of size, so rebuilding the chain at
    // 1280x720 when it already was 1280x720 does not alert the host. The flag is not cleared here.
    if (size.x != ext.settings->swapChainSize.x || size.y != ext.settings->swapChainSize.y) {
        ext.settings->swapChainSize = size;
        ext.settings->swapChainResized = true;
    }
}

// Runs the framebuffer operations on this output's worker at a scale of 1.0. The queue calls it
// with the framebuffer lock and then the target lock held, because the operations draw into shared
// render targets.
void SwapChainPresentOutput::performOperations(const std::vector<FramebufferOperation> &operations,
                                               FramebufferChangePool &changePool) {
    if (ext.framebuffers == nullptr || ext.renderTargets == nullptr) return;
    RenderWorkerExecution execution(ext.worker);
    ext.framebuffers->performOperations(ext.worker, &changePool, nullptr, ext.shaderLibrary, nullptr, operations,
                                        *ext.renderTargets, float2{1.0f, 1.0f}, 0, 0, nullptr);
}

RenderTarget *SwapChainPresentOutput::target(uint32_t address, uint32_t width, uint8_t siz) {
    if (ext.renderTargets == nullptr) return nullptr;
    // A generated frame's target stands in for a key only inside the render
    // thread's draw; what is shown here is always the real target.
    return ext.renderTargets->get(RenderTargetKey{address, width, siz, Framebuffer::Color}, true);
}

// Brings a colour target up to date when the framebuffer was last written as another type, such as
// depth. The source has the same address, width and pixel size but the key of the last write type,
// and only the last written rectangle is copied. The destination comes from target() or a
// generated list, and renderTargets must be set.
void SwapChainPresentOutput::copyLastWrite(Framebuffer &framebuffer, RenderTarget *destination) {
    RenderTarget *source = ext.renderTargets->get(
        RenderTargetKey{framebuffer.addressStart, framebuffer.width, framebuffer.siz, framebuffer.lastWriteType}, true);
    if (source == nullptr || source->isEmpty()) return;
    const FixedRect &r = framebuffer.lastWriteRect;
    RenderWorkerExecution execution(ext.worker);
    destination->copyFromTarget(ext.worker, source, uint32_t(r.left(false)), uint32_t(r.top(false)),
                                uint32_t(r.width(false, true)), uint32_t(r.height(false, true)), ext.shaderLibrary);
}

// Makes a picture straight from the RAM copy for a VI address that has no known framebuffer. The
// target is looked up by the VI's address, width and pixel size, so the caller holds the
// framebuffer and target locks. A VI of zero width or height returns null, which is shown as
// black.
RenderTarget *SwapChainPresentOutput::scratch(const VI &vi, const std::vector<uint8_t> &ramCopy) {
    const uint2 size = vi.fbSize();
    scratchFramebuffer.addressStart = vi.fbAddress();
    scratchFramebuffer.width = size.x;
    scratchFramebuffer.height = size.y;
    scratchFramebuffer.siz = vi.fbSiz();
    if (ext.renderTargets == nullptr || size.x == 0 || size.y == 0) return nullptr;
    RenderTarget *t = ext.renderTargets->get(
        RenderTargetKey{scratchFramebuffer.addressStart, size.x, scratchFramebuffer.siz, Framebuffer::Color}, true);
    // The RAM copy holds one value per native pixel, so any scale or downsampling left on this
    // target from earlier use is undone before it is resized.
    t->resolutionScale = float2{1.0f, 1.0f};
    t->downsampleMultiplier = 1;
    scratchFramebuffer.nativeTarget.resetBufferHistory();
    RenderWorkerExecution execution(ext.worker);
    t->resize(ext.worker, size.x, size.y);
    // Cleared before the upload, so an empty RAM copy gives a blank picture and not the target's
    // earlier contents.
    t->clearColorTarget(ext.worker);
    if (!ramCopy.empty()) {
        FramebufferChange *change = scratchFramebuffer.readChangeFromBytes(
            ext.worker, scratchChangePool, Framebuffer::Color, 0, {ramCopy.data(), ramCopy.size()}, 0, size.y,
            ext.shaderLibrary);
        if (change != nullptr) t->copyFromChanges(ext.worker, *change, size.x, size.y, 0, ext.shaderLibrary);
    }
    scratchChangePool.reset();
    return t;
}

// Without a callback, each list and index counts as out of range and the target is left as it was.
bool SwapChainPresentOutput::interpolationTarget(uint32_t list, uint32_t index, RenderTarget *&target) {
    return ext.interpolationTargets ? ext.interpolationTargets(list, index, target) : false;
}

// Takes the next image and returns it with a framebuffer wrapping it. False means there is nothing
// to draw on, and the callers then treat the chain as invalid so that upkeep() looks at it again.
bool SwapChainPresentOutput::acquire(orvane::RenderTexture *&image, orvane::RenderFramebuffer *&framebuffer) {
    orvane::RenderSwapChain *swapChain = ext.swapChain;
    if (!swapChain->acquireTexture(acquireSemaphore.get(), &acquiredIndex)) return false;
    image = swapChain->getTexture(acquiredIndex);
    // A changed image count makes the cached indices meaningless, so the whole cache is dropped
    // and refilled one image at a time as each is first acquired.
    if (swapFramebuffers.size() != swapChain->getTextureCount()) {
        swapFramebuffers.clear();
        swapFramebuffers.resize(swapChain->getTextureCount());
    }
    if (swapFramebuffers[acquiredIndex] == nullptr) {
        const orvane::RenderTexture *attachments[] = {image};
        orvane::RenderFramebufferDesc desc;
        desc.colorAttachments = attachments;
        desc.colorAttachmentsCount = 1;
        swapFramebuffers[acquiredIndex] = ext.device->createFramebuffer(desc);
    }
    framebuffer = swapFramebuffers[acquiredIndex].get();
    return true;
}

// Records and submits one frame but does not present it, so that the queue can wait for the right
// moment before calling present(). It returns false only when no image could be acquired.
bool SwapChainPresentOutput::drawFrame(const PresentQueue::FrameDraw &draw) {
    orvane::RenderSwapChain *swapChain = ext.swapChain;
    orvane::RenderTexture *image = nullptr;
    orvane::RenderFramebuffer *framebuffer = nullptr;
    if (!acquire(image, framebuffer)) return false;
    orvane::RenderCommandList *list = ext.worker->commandList.get();

    list->begin();
    // The picture: the target resolved, or box-filtered down by its factor.
    orvane::RenderTexture *texture = nullptr;
    VIRenderer::RenderParams params;
    params.device = ext.device;
    params.commandList = list;
    params.swapChain = swapChain;
    params.shaderLibrary = ext.shaderLibrary;
    params.filtering = draw.configuration.filtering;
    params.vi = &draw.entry->vi;
    params.removeBlackBorders = draw.configuration.removeBlackBorders;
    // A null or empty source leaves the texture null: the frame is then cleared to black, and the
    // hook and overlay still draw on it.
    if (RenderTarget *source = draw.source; source != nullptr && !source->isEmpty()) {
        params.resolutionScale = source->resolutionScale;
        // Raised to at least 1 because it serves as a divisor below: a 1280 pixel wide target with
        // a multiplier of 2 gives a texture width of 640.
        params.downsample = std::max(source->downsampleMultiplier, 1u);
        if (source->downsampleMultiplier < 2) {
            source->resolveTarget(ext.worker, ext.shaderLibrary);
            texture = source->getResolvedTexture();
            params.textureWidth = source->width;
            params.textureHeight = source->height;
        } else {
            source->downsampleTarget(ext.worker, ext.shaderLibrary);
            texture = source->downsampledTexture.get();
            params.textureWidth = source->width / params.downsample;
            params.textureHeight = source->height / params.downsample;
        }
    }
    textureBarrier(list, image, RenderTextureLayout::COLOR_WRITE, orvane::RenderBarrierStage::GRAPHICS);
    if (texture != nullptr) {
        textureBarrier(list, texture, RenderTextureLayout::SHADER_READ, orvane::RenderBarrierStage::GRAPHICS);
    }
    list->setFramebuffer(framebuffer);
    list->clearColor(0, orvane::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    if (texture != nullptr) {
        params.texture = texture;
        // The conditions are set before each render, since the display rate, vsync and
        // interpolation can change between frames. A target rate of 0 is passed when the frame is
        // not interpolated.
        crtFilter.setDisplayConditions(refreshRate(), swapChain->isVsyncEnabled(), draw.interpolating,
                                       draw.interpolating ? draw.configuration.targetRate : 0);
        // When the CRT filter declines the frame, the plain VI renderer draws it instead.
        if (!crtFilter.render(viRenderer, {list, image, framebuffer, &params})) viRenderer.render(params);
    }
    // The hook and the overlay come after the picture so they lie on top, and before the readback
    // copy so that captures include them.
    if (RenderHookDraw hook = GetRenderHookDraw(); hook != nullptr) hook(list, framebuffer);
    if (ext.overlayDraw) ext.overlayDraw(list);

    if (draw.readback != nullptr) {
        const uint32_t w = swapChain->getWidth(), h = swapChain->getHeight();
        // Buffer rows are rounded up to a multiple of 64 pixels: a width of 1000 becomes 1024,
        // while 1280 stays 1280. The same rounding must be used when the rows are read back below.
        const uint32_t rowWidth = (w + 63) / 64 * 64;
        if (readbackBuffer == nullptr || readbackWidth != w || readbackHeight != h) {
            // Sized for 8 bytes per pixel, the larger of the two formats read below, so a switch
            // between them at the same size needs no new buffer.
            readbackBuffer = ext.device->createBuffer(orvane::RenderBufferDesc::ReadbackBuffer(uint64_t(rowWidth) * h * 8));
            readbackWidth = w;
            readbackHeight = h;
        }
        textureBarrier(list, image, RenderTextureLayout::COPY_SOURCE, orvane::RenderBarrierStage::COPY);
        list->copyTextureRegion(orvane::RenderTextureCopyLocation::PlacedFootprint(
                                    readbackBuffer.get(), image->getDesc().format, w, h, 1, rowWidth),
                                orvane::RenderTextureCopyLocation::Subresource(image, 0));
    }
    textureBarrier(list, image, RenderTextureLayout::PRESENT, orvane::RenderBarrierStage::NONE);
    // submit() returns only after the worker has finished, so the buffer mapped below already
    // holds the copied image.
    submit(list);

    if (draw.readback != nullptr) {
        const uint32_t w = readbackWidth, h = readbackHeight;
        const uint32_t rowWidth = (w + 63) / 64 * 64;
        const bool half = image->getDesc().format == orvane::RenderFormat::R16G16B16A16_FLOAT;
        const uint32_t pixelBytes = half ? 8 : 4;
        PresentReadback &out = *draw.readback;
        out.width = w;
        out.height = h;
        out.halfFloat = half;
        out.bytes.resize(size_t(w) * h * pixelBytes);
        const auto *mapped = static_cast<const uint8_t *>(readbackBuffer->map());
        for (uint32_t y = 0; y < h; y++) {
            // Drops the row padding: at width 1000 and 4 bytes per pixel, rows lie 4096 bytes
            // apart in the buffer but only 4000 bytes of each are kept.
            std::memcpy(out.bytes.data() + size_t(y) * w * pixelBytes, mapped + size_t(y) * rowWidth * pixelBytes,
                        size_t(w) * pixelBytes);
        }
        readbackBuffer->unmap();
    }
    return true;
}

// Waits for the acquired image before running and signals that image's release semaphore, which
// present() then waits on. The wait on the worker at the end is what lets the next frame reuse the
// command list and the acquire semaphore.
void SwapChainPresentOutput::submit(orvane::RenderCommandList *list) {
    list->end();
    const orvane::RenderCommandList *lists[] = {list};
    orvane::RenderCommandSemaphore *waits[] = {acquireSemaphore.get()};
    orvane::RenderCommandSemaphore *signals[] = {releaseSemaphores[acquiredIndex].get()};
    ext.worker->commandQueue->executeCommandLists(lists, 1, waits, 1, signals, 1, ext.worker->commandFence.get());
    ext.worker->wait();
}

// Does a complete refresh by itself, from upkeep() to present(), while the queue has no new entry.
// The flag goes in as the last known state of the chain and comes out as the state after this
// refresh.
void SwapChainPresentOutput::beamPresent(bool &valid) {
    valid = upkeep(valid);
    orvane::RenderTexture *image = nullptr;
    orvane::RenderFramebuffer *framebuffer = nullptr;
    if (!valid || isEmpty() || !acquire(image, framebuffer)) {
        // Nothing to show on: do not spin while the window is away.
        valid = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
    }
    orvane::RenderCommandList *list = ext.worker->commandList.get();
    list->begin();
    textureBarrier(list, image, RenderTextureLayout::COLOR_WRITE, orvane::RenderBarrierStage::GRAPHICS);
    list->setFramebuffer(framebuffer);
    // One refresh of the CRT picture; black when no frame of this size is ready.
    if (!crtFilter.renderBeamSubframe(list, image, framebuffer, ext.swapChain->getWidth(), ext.swapChain->getHeight()))
        list->clearColor(0, orvane::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    if (RenderHookDraw hook = GetRenderHookDraw(); hook != nullptr) hook(list, framebuffer);
    textureBarrier(list, image, RenderTextureLayout::PRESENT, orvane::RenderBarrierStage::NONE);
    submit(list);
    valid = present();
}

// Must follow submit() for the same acquired image, since it waits on the semaphore signalled
// there. A false result makes the next upkeep() rebuild the chain.
bool SwapChainPresentOutput::present() {
    orvane::RenderCommandSemaphore *waits[] = {releaseSemaphores[acquiredIndex].get()};
    return ext.swapChain->present(acquiredIndex, waits, 1);
}

} // namespace Lumir

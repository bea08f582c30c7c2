/*
 * Draws one displayed frame by running each workload of the current game frame through geometry
 * processing, target sizing, draw setup and command recording, then waiting for the GPU. draw runs
 * the per-frame processors and hands each workload to drawWorkload, which walks the framebuffer
 * pairs in three passes and calls preparePair in each, so sizes and keys agree between them.
 * Images for generated frames live in three lists chosen by run serial, under their own mutex.
 * Locks are taken in the order render, framebuffer, target, and the target lock is held until the
 * GPU has finished.
 */
#include "lumir/lumir_frame_drawer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "lumir/lumir_buffer_uploader.h"
#include "lumir/lumir_displayed_frame.h"
#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_raster_shader_cache.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir/lumir_workload_queue.h"

namespace Lumir {

namespace {

using orvane::RenderTextureLayout;

// The whole-pixel area of a quarter-pixel rectangle: left and top rounded
// down, right and bottom up, inside width x height.
bool pixelArea(const FixedRect &rect, uint32_t width, uint32_t height, uint32_t &x, uint32_t &y, uint32_t &w,
               uint32_t &h) {
    // On false the outputs are left untouched. A rectangle from 1.25 to 2.25 pixels covers pixels
    // 1 and 2, so x is 1 and w is 2.
    if (rect.isEmpty()) return false;
    const int32_t left = std::max(rect.left(false), 0), top = std::max(rect.top(false), 0);
    const int32_t right = std::min(rect.right(true), int32_t(width));
    const int32_t bottom = std::min(rect.bottom(true), int32_t(height));
    if (right <= left || bottom <= top) return false;
    x = uint32_t(left);
    y = uint32_t(top);
    w = uint32_t(right - left);
    h = uint32_t(bottom - top);
    return true;
}

// Copies the other kind's last write of `fb` into `target`, when the source
// target holds anything.
void copyLastWrite(RenderWorker *worker, RenderTargetManager &targets, Framebuffer &fb, RenderTarget *target,
                   const ShaderLibrary *library) {
    // Depth targets are keyed with size code 2, as in preparePair, whatever size the framebuffer
    // has as a colour image.
    const uint32_t siz = fb.lastWriteType == Framebuffer::Depth ? 2u : fb.siz;
    RenderTarget *source = targets.get({fb.addressStart, fb.width, siz, fb.lastWriteType}, false);
    uint32_t x, y, w, h;
    if (!source->isEmpty() && pixelArea(fb.lastWriteRect, std::min(source->width, target->width),
                                        std::min(source->height, target->height), x, y, w, h)) {
        target->copyFromTarget(worker, source, x, y, w, h, library);
    }
    // The record goes even when nothing could be copied, so a stale write is not carried into
    // later pairs.
    fb.discardLastWrite();
}

// Rows of `fb` not yet in `target` come from the pair's RDRAM snapshot.
bool loadRows(RenderWorker *worker, Framebuffer &fb, RenderTarget *target, const Workload &w,
              FramebufferChangePool &pool, Framebuffer::Type type, uint8_t fmt, uint32_t pairIndex,
              const ShaderLibrary *library) {
    bool changed = false;
    // With loadedHeight 200 and height 240, the 40 rows from row 200 on are read.
    if (fb.height > fb.loadedHeight) {
        const uint32_t rows = fb.height - fb.loadedHeight;
        FramebufferChange *change =
            fb.readChangeFromStorage(worker, w.fbStorage, pool, type, fmt, pairIndex, fb.loadedHeight, rows, library);
        if (change != nullptr) {
            target->copyFromChanges(worker, *change, fb.width, rows, fb.loadedHeight, library);
            changed = true;
        }
        // Advances even without a snapshot, so the same rows are not asked for again. The return
        // value tells the caller whether pixels really arrived, which decides whether a new target
        // needs clearing.
        fb.loadedHeight = fb.height;
    }
    return changed;
}

// Notes what was written last, so a later use as the other kind knows which area to copy. The
// rectangle is scaled because copyLastWrite works in target pixels; a null one adds no area but
// still updates type, format and time.
void mergeWrite(Framebuffer &fb, const FixedRect &rect, float2 scale, Framebuffer::Type type, uint8_t fmt,
                uint64_t timestamp) {
    if (!rect.isNull()) fb.lastWriteRect.merge(rect.scaled(scale.x, scale.y));
    fb.lastWriteType = type;
    fb.lastWriteFmt = fmt;
    fb.lastWriteTimestamp = timestamp;
}

double steadyMilliseconds() {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return double(micros.count()) / 1000.0;
}

} // namespace

// The variables are read once, on first use, and just their presence counts, not their value.
const FrameDrawer::Switches &FrameDrawer::Switches::get() {
    static const Switches switches{std::getenv("QRV_GPU_LOG") != nullptr, std::getenv("QRV_PRESENT_LOG") != nullptr,
                                   std::getenv("QRV_PRESENT_LUM") != nullptr};
    return switches;
}

// Keeps two tallies: one over single workloads, reported every 300, and one over frames, where
// consecutive workloads with the same present ID are summed. A frame closes when a different ID
// arrives. IDs 7, 7, 8 with 10, 12 and 9 ms close a frame of 22 ms with two workloads and open one
// at 9 ms.
GpuTimeLog::Line GpuTimeLog::add(uint64_t presentId, double gpuMs) {
    Line line;
    workloadSum += gpuMs;
    workloadMax = std::max(workloadMax, gpuMs);
    if (++workloadCount == 300) {
        line.workloads = true;
        line.workloadAverage = workloadSum / 300.0;
        line.workloadMax = workloadMax;
        workloadSum = workloadMax = 0;
        workloadCount = 0;
    }
    if (frameOpen && presentId == framePresentId) {
        frameTime += gpuMs;
        frameWorkloads++;
        return line;
    }
    // Reached when the ID differs or no frame is open yet. The very first workload has no frame to
    // close and goes straight to opening one.
    if (frameOpen) {
        maxWorkloads = std::max(maxWorkloads, frameWorkloads);
        if (frameTime > 33.3) framesOver33++;
        frameSum += frameTime;
        frameMax = std::max(frameMax, frameTime);
        // The averages cover closed frames, so this line comes out with the first workload of the
        // frame after the 150th.
        if (++frames == 150) {
            line.frames = true;
            line.frameAverage = frameSum / 150.0;
            line.frameMax = frameMax;
            line.framesOver33 = framesOver33;
            line.maxWorkloadsPerFrame = maxWorkloads;
            frames = framesOver33 = maxWorkloads = 0;
            frameSum = frameMax = 0;
        }
    }
    frameOpen = true;
    framePresentId = presentId;
    frameTime = gpuMs;
    frameWorkloads = 1;
    return line;
}

FrameDrawer::FrameDrawer(const External &e) : ext(e) {
    rspProcessor = std::make_unique<RSPProcessor>(ext.device);
    vertexProcessor = std::make_unique<VertexProcessor>(ext.device);
    renderer = std::make_unique<FramebufferRenderer>(ext.worker, true, ext.graphicsAPI, ext.shaderLibrary,
                                                     ext.raytracerFactory);
    framebufferCache = std::make_unique<RenderFramebufferManager>(ext.device);
    // Two timestamps, one at the start and one at the end of each workload's command list.
    queryPool = ext.device->createQueryPool(2);
    projectionProcessor.setup(ext.worker);
    transformProcessor.setup(ext.worker);
    tileProcessor.setup(ext.worker);
    lookAtProcessor.setup(ext.worker);
}

FrameDrawer::~FrameDrawer() {
    // Framebuffers name the targets; both go before the renderer's objects.
    framebufferCache.reset();
    dummyDepth.reset();
    destroyGeneratedTargets();
}

// The cached framebuffers and the dummy depth target were made for the old sample count. Both are
// built again on demand in drawWorkload.
void FrameDrawer::updateMultisampling() {
    framebufferCache->destroyAll();
    dummyDepth.reset();
    renderer->updateMultisampling();
}

void FrameDrawer::destroyGeneratedTargets() {
    std::lock_guard lock(generatedMutex_);
    for (auto &list : generated) {
        for (auto &target : list) {
            // The destructor has already released the cache when it calls this, hence the check.
            // Elsewhere, framebuffers naming the target must go before the target itself.
            if (framebufferCache != nullptr) framebufferCache->destroyAllWithRenderTarget(target.get());
        }
        list.clear();
    }
}

// A generated image is made in one of two ways. Without multisampling it takes the real target's
// place while drawing; with it, the real target is drawn as usual and resolved into the generated
// one after the target pair. With 4 samples and target pair 2, resolve is true for pair 2 alone.
FrameDrawer::GeneratedRoute FrameDrawer::generatedRoute(uint32_t sampleCount, bool generated, int32_t pairIndex,
                                                        int32_t targetPairIndex) {
    GeneratedRoute route;
    if (!generated) return route;
    route.override = sampleCount < 2;
    route.resolve = sampleCount >= 2 && targetPairIndex >= 0 && pairIndex == targetPairIndex;
    return route;
}

bool FrameDrawer::targetNeedsDraws() {
    static const bool variable = std::getenv("QRV_HFR_TARGETDRAWS") != nullptr;
    return variable || qrvInterpolationProfile().targetDraws;
}

// Walks the pairs from last to first and chooses the latest candidate whose framebuffer is marked
// interpolated. The candidate list, when given, collects the colour address of each candidate,
// whether or not it could be chosen.
bool FrameDrawer::chooseTarget(const Workload &w, const FramebufferManager &framebuffers, bool requireDraws,
                               std::vector<uint32_t> *candidates, uint32_t &address, int32_t &pairIndex) {
    if (candidates != nullptr) candidates->clear();
    bool chosen = false;
    const uint32_t pairs = std::min<uint32_t>(w.fbPairCount, uint32_t(w.fbPairs.size()));
    for (uint32_t i = pairs; i-- > 0;) {
        const FramebufferPair &pair = w.fbPairs[i];
        const uint32_t colour = pair.colorImage.address;
        if (pair.drawRect.isEmpty()) continue;
        bool seen = false;
        // Only the last drawn pair of each colour address is considered. With pairs drawing to A,
        // B, A, index 2 stands for A, index 1 for B, and index 0 is passed over. A later pair
        // hides the earlier one even if it is no candidate itself.
        for (uint32_t j = i + 1; j < pairs && !seen; j++) {
            seen = !w.fbPairs[j].drawRect.isEmpty() && w.fbPairs[j].colorImage.address == colour;
        }
        if (seen) continue;
        const bool candidate = pair.earlyPresentCandidate();
        if (candidate && candidates != nullptr) candidates->push_back(colour);
        // The loop goes on after a choice so that the candidate list is complete.
        if (!candidate || chosen) continue;
        if (requireDraws && (pair.gameCallCount == 0 || pair.fillOnly)) continue;
        const Framebuffer *fb = framebuffers.find(colour);
        if (fb != nullptr && fb->interpolated) {
            address = colour;
            pairIndex = int32_t(i);
            chosen = true;
        }
    }
    return chosen;
}

void FrameDrawer::destroyTargets() {
    // The present thread takes the framebuffer lock before the target lock;
    // so does this. The target lock waits for a draw of the present thread
    // that still shows one of the targets, however long it takes.
    std::unique_lock<std::mutex> fbLock, targetLock;
    if (ext.framebufferMutex != nullptr) fbLock = std::unique_lock(*ext.framebufferMutex);
    if (ext.targetMutex != nullptr) targetLock = std::unique_lock(*ext.targetMutex);
    // The cached framebuffers refer to the targets, so they are dropped first.
    framebufferCache->destroyAll();
    ext.targetManager->destroyAll();
    ext.framebufferManager->destroyAllTileCopies();
    destroyGeneratedTargets();
}

// Looks a generated target up without creating it; false leaves `target` unset by this call. The
// pointer stays owned by the list and is valid until destroyGeneratedTargets clears it.
bool FrameDrawer::interpolationTarget(uint32_t list, uint32_t index, RenderTarget *&target) {
    std::lock_guard lock(generatedMutex_);
    const auto &targets = generated[list % 3];
    if (index >= targets.size()) return false;
    target = targets[index].get();
    return true;
}

// Run serial 7 uses list 1, the same modulo as interpolationTarget. Missing entries up to `index`
// are created; an existing one keeps the address it was made with. Growing the list moves the
// owning pointers, not the targets, so pointers handed out earlier stay valid.
RenderTarget *FrameDrawer::generatedTarget(uint64_t runSerial, uint32_t index, uint32_t address) {
    std::lock_guard lock(generatedMutex_);
    auto &list = generated[runSerial % 3];
    while (list.size() <= index) {
        // Generated frames are drawn single-sampled whatever the targets use.
        list.push_back(std::make_unique<RenderTarget>(address, Framebuffer::Color, orvane::RenderMultisampling{},
                                                      ext.targetManager->usesHDR));
    }
    return list[index].get();
}

void FrameDrawer::traceColorLookup(const FramebufferPair &pair, uint32_t pairIndex, uint32_t fbHeight,
                                   const RenderTarget *target) {
    const FrameDrawer::Switches &switches = FrameDrawer::Switches::get();
    if (switches.presentLog) {
        static std::atomic<int32_t> lookups{0};
        const int32_t before = lookups.fetch_add(1);
        // Logs lookups 1, 61, 121 and so on.
        if (before % 60 == 0) {
            std::fprintf(stderr, "[qrv][render-target#%d] addr=0x%X w=%d siz=%d ptr=%p\n", before + 1,
                         pair.colorImage.address, int(pair.colorImage.width), int(pair.colorImage.siz),
                         static_cast<const void *>(target));
        }
    }
    if (switches.presentLum) {
        static std::FILE *file = nullptr;
        if (file == nullptr) file = std::fopen("qrv_render_log.csv", "w");
        if (file != nullptr) {
            std::fprintf(file, "%.1f,0x%X,%d,%d\n", steadyMilliseconds(), pair.colorImage.address, int(pairIndex),
                         int(fbHeight));
            // The file stays open for the life of the process, so each line is flushed to reach it
            // even after an abrupt exit.
            std::fflush(file);
        }
    }
}

// Works out the framebuffers, targets, key, scale and size of one pair. Every pass of drawWorkload
// calls it again, because the targets may have been resized in between. On false, `out` holds a
// valid scale at most, and its other fields may still belong to an earlier pair.
bool FrameDrawer::preparePair(const Workload &w, uint32_t index, const WorkloadConfiguration &config,
                              FramebufferManager &fbManager, RenderTargetManager &targets,
                              RenderTarget *overrideTarget, uint32_t overrideId, PreparedPair &out) {
    const FramebufferPair &pair = w.fbPairs[index];
    out.scale = config.resolutionScale;
    if (pair.drawRect.isEmpty()) return false;
    out.colorFb = out.depthFb = nullptr;
    out.fbWidth = pair.colorImage.width;
    // The height comes from the bottom of the drawn area, while the width is that of the colour
    // image.
    out.fbHeight = uint32_t(std::max(pair.drawRect.bottom(true), 0));

    const DisplayedFrameRules::TallImage tall =
        DisplayedFrameRules::tallImage(out.fbHeight, w.viFbSize.y, out.scale, config.downsampleMultiplier);
    out.scale = tall.scale;
    out.downsampleMultiplier = tall.downsampleMultiplier;

    const bool depthOnly = (pair.flags & 1) != 0;
    if (pair.depthRead || pair.depthWrite || depthOnly) {
        // In a depth-only pair the colour image address is the depth buffer, so there is no colour
        // framebuffer or target at all.
        const uint32_t address = depthOnly ? pair.colorImage.address : pair.depthImage.address;
        out.depthFb = fbManager.get(address, 2, out.fbWidth, out.fbHeight);
        out.depthFb->usedAsDepth = true;
    }
    out.fbKey = RenderFramebufferKey{};
    out.colorTarget = nullptr;
    if (!depthOnly) {
        out.colorFb = fbManager.get(pair.colorImage.address, pair.colorImage.siz, out.fbWidth, out.fbHeight);
        out.fbKey.colorTargetKey = {out.colorFb->addressStart, out.colorFb->width, out.colorFb->siz,
                                    Framebuffer::Color};
        out.colorTarget = targets.get(out.fbKey.colorTargetKey, false);
        traceColorLookup(pair, index, out.fbHeight, out.colorTarget);
        // The generated target shares the real target's colour key. The override ID keeps their
        // framebuffers apart in the cache, which would otherwise hand back one made for the other
        // texture.
        if (overrideTarget != nullptr && out.colorTarget == overrideTarget) out.fbKey.overrideId = overrideId;
    }
    out.scale = RenderTarget::computeFixedResolutionScale(pair.colorImage.width, out.scale);
    RenderTarget::computeScaledSize(out.fbWidth, out.fbHeight, out.scale, out.targetWidth, out.targetHeight,
                                    out.misalignmentX);
    out.resizeWidth = out.targetWidth;
    out.resizeHeight = out.targetHeight;
    out.depthTarget = nullptr;
    if (out.depthFb != nullptr) {
        out.fbKey.depthTargetKey = {out.depthFb->addressStart, out.depthFb->width, out.depthFb->siz,
                                    Framebuffer::Depth};
        out.depthTarget = targets.get(out.fbKey.depthTargetKey, false);
        out.depthTarget->resolutionScale = out.scale;
        // The requested size is the largest of the wanted size and both present targets, so colour
        // and depth end up equal and neither is asked to shrink. If 640x480 is wanted and the
        // depth target is 640x512, both are resized to 640x512.
        out.resizeWidth = std::max(out.resizeWidth, out.depthTarget->width);
        out.resizeHeight = std::max(out.resizeHeight, out.depthTarget->height);
    }
    if (out.colorTarget != nullptr) {
        out.resizeWidth = std::max(out.resizeWidth, out.colorTarget->width);
        out.resizeHeight = std::max(out.resizeHeight, out.colorTarget->height);
    }
    // The colour target carries the scale and alignment values; in a depth-only pair the depth
    // target does.
    RenderTarget *drawn = out.colorTarget != nullptr ? out.colorTarget : out.depthTarget;
    if (drawn != nullptr) {
        drawn->resolutionScale = out.scale;
        drawn->downsampleMultiplier = out.downsampleMultiplier;
        drawn->misalignmentX = out.misalignmentX;
        // The rest of one scaled pixel: scale 4 with misalignment 1 gives 3. Without misalignment
        // it stays 0 rather than a whole pixel.
        drawn->inverseMisalignmentX =
            out.misalignmentX != 0 ? uint32_t(std::lround(out.scale.y)) - out.misalignmentX : 0;
    }
    return true;
}

// Draws all workloads of one displayed frame. The render mutex is held throughout, so two frames
// are not drawn at once when one is supplied.
void FrameDrawer::draw(WorkloadQueue &queue, const WorkloadRenderer::DrawRequest &request) {
    std::unique_lock<std::mutex> renderLock;
    if (ext.renderMutex != nullptr) renderLock = std::unique_lock(*ext.renderMutex);
    renderFrameTimer.reset();
    renderFrameTimer.start();
    const WorkloadConfiguration &config = request.config != nullptr ? *request.config : defaultConfig;
    GameFrame &cur = *request.current;
    const GameFrame &prev = *request.previous;
    const DisplayedFrame &frame = request.frame;
    const uint32_t samples = ext.targetManager->multisampling.sampleCount;
    const Workload &requested = queue.workload(request.slot);

    RenderTarget *overrideTarget = nullptr;
    // Null for a frame that draws to the real target. Both a generated index and a known target
    // are needed.
    if (frame.generatedTarget >= 0 && request.haveTarget) {
        overrideTarget = generatedTarget(requested.runSerial, uint32_t(frame.generatedTarget), request.targetAddress);
    }
    RenderTargetKey targetKey;
    if (request.haveTarget) targetKey = request.targetKey;

    // Per-frame processors, each uploaded on its own uploader.
    FrameProcessParams params;
    params.worker = ext.worker;
    params.workloadQueue = &queue;
    params.curFrame = &cur;
    params.prevFrame = &prev;
    params.curFrameWeight = frame.curWeight;
    params.prevFrameWeight = frame.prevWeight;
    // Projections also have to be processed for a changed aspect ratio or the debugger camera,
    // even without a matched previous frame. Transforms need the match, since they blend the two
    // frames.
    const bool projectionRan =
        std::fabs(config.aspectRatioScale - 1.0f) > 0.000001f || prev.matched || cur.isDebuggerCameraEnabled(queue);
    if (projectionRan) {
        ProjectionProcessor::ProcessParams projection;
        static_cast<FrameProcessParams &>(projection) = params;
        projection.aspectRatioScale = config.aspectRatioScale;
        projectionProcessor.process(projection);
        projectionProcessor.upload(projection);
    }
    const bool transformRan = prev.matched;
    if (transformRan) {
        transformProcessor.process(params);
        transformProcessor.upload(params);
    }
    if (request.tilesMatched) {
        tileProcessor.process(params);
        tileProcessor.upload(params);
    }
    if (request.lookAtsMatched) {
        lookAtProcessor.process(params);
        lookAtProcessor.upload(params);
    }

    {
        // Held just for the reset. drawWorkload takes the same mutex again for each workload, so
        // it must be free by then.
        std::unique_lock<std::mutex> fbLock;
        if (ext.framebufferMutex != nullptr) fbLock = std::unique_lock(*ext.framebufferMutex);
        ext.framebufferManager->resetTracking();
    }
    // The override is this draw's alone: a view of the shared manager that no
    // other thread sees.
    const bool override = generatedRoute(samples, overrideTarget != nullptr, -1, -1).override && !targetKey.isEmpty();
    std::optional<RenderTargetManager> view;
    if (override) view.emplace(*ext.targetManager, targetKey, overrideTarget);
    RenderTargetManager &targets = view ? *view : *ext.targetManager;

    bool first = true;
    for (uint32_t slot : cur.workloads) {
        // The first workload alone waits for the per-frame uploads and primes the generated
        // targets; later ones in this frame share the result.
        drawWorkload(queue, request, queue.workload(slot), targets, first, overrideTarget, frame.overrideId,
                     projectionRan, transformRan, request.tilesMatched, request.lookAtsMatched);
        first = false;
    }

    renderer->advanceFrame(false);
    renderFrameTimer.end();
    renderFrameTimer.log();
    renderFrameTimer.reset();
    counts.frames++;
}

// Copies the real target's present image into each generated target this frame asks for. Records
// into the worker's command list, which must already be open.
void FrameDrawer::prime(const WorkloadRenderer::DrawRequest &request, const Workload &w) {
    RenderTarget *real = ext.targetManager->get(request.targetKey, true);
    if (real->isEmpty()) return;
    orvane::RenderCommandList *list = ext.worker->commandList.get();
    for (uint32_t i = 0; i < request.frame.primeTargets; i++) {
        RenderTarget *t = generatedTarget(w.runSerial, i, request.targetKey.address);
        if (t == real) continue;
        t->resize(ext.worker, real->width, real->height);
        const orvane::RenderTextureBarrier barriers[2] = {{real->texture.get(), RenderTextureLayout::COPY_SOURCE},
                                                          {t->texture.get(), RenderTextureLayout::COPY_DEST}};
        list->barriers(orvane::RenderBarrierStage::COPY, nullptr, 0, barriers, 2);
        orvane::RenderBox box;
        // The copy is limited to the area both textures have, since resize need not leave them the
        // same size.
        box.right = int32_t(std::min(real->width, t->width));
        box.bottom = int32_t(std::min(real->height, t->height));
        box.back = 1;
        list->copyTextureRegion(orvane::RenderTextureCopyLocation::Subresource(t->texture.get()),
                                orvane::RenderTextureCopyLocation::Subresource(real->texture.get()), 0, 0, 0, &box);
        counts.primed++;
    }
}

// Processes and draws one workload from start to finish. The target pass settles all sizes, the
// draw pass describes the draws to the renderer, and the record pass writes the commands. The
// order matters, because a resize after the draw pass would leave framebuffers with replaced
// textures.
void FrameDrawer::drawWorkload(WorkloadQueue &queue, const WorkloadRenderer::DrawRequest &request, Workload &w,
                               RenderTargetManager &targets, bool firstWorkload, RenderTarget *overrideTarget,
                               uint32_t overrideId, bool projectionRan, bool transformRan, bool tileRan,
                               bool lookAtRan) {
    RenderWorker *worker = ext.worker;
    const ShaderLibrary *library = ext.shaderLibrary;
    const WorkloadConfiguration &config = request.config != nullptr ? *request.config : defaultConfig;
    const DisplayedFrame &frame = request.frame;
    FramebufferManager &fbManager = *ext.framebufferManager;
    const auto prepare = [&](uint32_t index, PreparedPair &out) {
        return preparePair(w, index, config, fbManager, targets, overrideTarget, overrideId, out);
    };
    const uint32_t samples = targets.multisampling.sampleCount;
    renderer->setDeveloperMode(config.developerMode);

    w.resetRSPOutputBuffers();
    rspProcessor->process(
        {worker, &w.drawData, &w.drawBuffers, &w.outputBuffers, frame.prevWeight, frame.curWeight});
    // World-space output is needed to match against a previous frame or to trace rays; otherwise
    // the pass is skipped here and left out of recordSetup below.
    const bool worldPass = request.previous->matched || renderer->raytracingActive();
    if (worldPass) {
        w.resetWorldOutputBuffers();
        vertexProcessor->process(
            {worker, &w.drawData, &w.drawBuffers, &w.outputBuffers, frame.curWeight, frame.prevWeight});
    }

    resizedTargets.clear();
    colorDepthTargets.clear();
    frameUploaders.clear();
    const uint32_t pairCount = std::min<uint32_t>(w.fbPairCount, uint32_t(w.fbPairs.size()));
    const uint32_t pairLimit = DisplayedFrameRules::pairLimit(w.debuggerRenderer.framebufferIndex, pairCount);

    std::unique_lock<std::mutex> fbLock, targetLock;
    if (ext.framebufferMutex != nullptr) fbLock = std::unique_lock(*ext.framebufferMutex);
    // From the first change of a target until the GPU has finished with the
    // workload: the present thread neither records against a target this
    // workload's commands still change nor sees it change under its draw.
    if (ext.targetMutex != nullptr) targetLock = std::unique_lock(*ext.targetMutex);
    // The last workload's GPU work has finished: copies idle since long enough go.
    fbManager.nextTileCopyFrame();

    // Target pass: every drawn pair's targets grown to its size.
    PreparedPair p;
    for (uint32_t i = 0; i < pairLimit; i++) {
        const FramebufferPair &pair = w.fbPairs[i];
        const bool accepted = prepare(i, p);
        if (accepted) {
            if (p.colorFb != nullptr) p.colorFb->nativeTarget.resetBufferHistory();
            if (p.depthFb != nullptr) p.depthFb->nativeTarget.resetBufferHistory();
            // True means the texture was made anew and its pixels are gone. Setting loadedHeight
            // to 0 makes the record pass read all rows from memory again.
            if (p.colorTarget != nullptr && p.colorTarget->resize(worker, p.resizeWidth, p.resizeHeight)) {
                resizedTargets.insert(p.colorTarget);
                p.colorFb->loadedHeight = 0;
            }
            if (p.depthFb != nullptr) {
                if (p.colorTarget != nullptr) colorDepthTargets.emplace_back(p.colorTarget, p.depthTarget);
                if (p.depthTarget->resize(worker, p.resizeWidth, p.resizeHeight)) {
                    resizedTargets.insert(p.depthTarget);
                    p.depthFb->loadedHeight = 0;
                }
            } else {
                // Pairs without a depth image still get a depth attachment. One shared dummy
                // serves them all, made on first use and resized with the pairs.
                if (dummyDepth == nullptr) {
                    dummyDepth = std::make_unique<RenderTarget>(0, Framebuffer::Depth, targets.multisampling,
                                                                targets.usesHDR);
                    dummyDepth->setupDepth(worker, p.resizeWidth, p.resizeHeight);
                }
                if (dummyDepth->resize(worker, p.resizeWidth, p.resizeHeight)) resizedTargets.insert(dummyDepth.get());
                if (p.colorTarget != nullptr) colorDepthTargets.emplace_back(p.colorTarget, dummyDepth.get());
            }
        }
        const float2 scale = accepted ? p.scale : config.resolutionScale;
        // Operations run for skipped pairs too, with the configured scale because such a pair has
        // none of its own.
        fbManager.setupOperations(worker, pair.startOperations, scale, targets, &resizedTargets);
        fbManager.setupOperations(worker, pair.endOperations, scale, targets, &resizedTargets);
    }
    // A colour target may have grown in a later pair after its depth partner was sized. If pair 0
    // left both at 640x480 and pair 3 took the colour target to 640x512, the depth target is
    // brought up here.
    for (auto &[color, depth] : colorDepthTargets) {
        if (depth->resize(worker, color->width, color->height)) resizedTargets.insert(depth);
    }
    // Must come before the draw pass asks the cache for framebuffers, as cached ones still refer
    // to the replaced textures.
    for (RenderTarget *target : resizedTargets) framebufferCache->destroyAllWithRenderTarget(target);

    const uint32_t callLimit = DisplayedFrameRules::callLimit(w.debuggerRenderer.drawCallIndex, w.drawCallCount);
    // Matched by decrementLock at the end, after the GPU has finished with the textures.
    if (ext.textureCache != nullptr) ext.textureCache->incrementLock();
    renderer->updateTextureCache(ext.textureCache);
    for (uint32_t i = 0; i < pairLimit; i++) fbManager.performDiscards(w.fbPairs[i].discards);
    w.fbChangePool.reset();
    fbManager.resetOperations();
    FramebufferRaytracer *lighting = renderer->lightingAddOn();
    if (lighting != nullptr) lighting->beginWorkload(w.presentId, frame.curWeight);
    renderer->resetFramebuffers(worker, ubershadersVisible.load(), w.ditherNoiseStrength, targets.multisampling);

    // Draw pass.
    uint32_t callsSoFar = 0;
    for (uint32_t i = 0; i < pairLimit; i++) {
        const FramebufferPair &pair = w.fbPairs[i];
        if (prepare(i, p)) {
            // A pair without a depth target uses the dummy, which the target pass has made by now.
            RenderTarget *depth = p.depthTarget != nullptr ? p.depthTarget : dummyDepth.get();
            FramebufferRenderer::DrawParams draw;
            draw.worker = worker;
            draw.storage = framebufferCache->get(p.fbKey, p.colorTarget, depth);
            draw.workload = &w;
            draw.framebufferPairIndex = i;
            draw.fbWidth = p.fbWidth;
            draw.fbHeight = p.fbHeight;
            draw.targetWidth = p.targetWidth;
            draw.targetHeight = p.targetHeight;
            draw.rasterShaderCache = ext.shaderCache;
            draw.resolutionScale = p.scale;
            draw.aspectRatioSource = config.aspectRatioSource;
            draw.aspectRatioTarget = config.aspectRatioTarget;
            draw.extAspectPercentage = config.extAspectPercentage;
            draw.horizontalMisalignment = float(p.misalignmentX);
            draw.ubershadersOnly = ubershadersOnly.load();
            draw.postBlendNoise = config.postBlendNoise;
            draw.postBlendNoiseNegative = config.postBlendNoiseNegative;
            // Stops at the debugger's call limit. With limit 10, 7 calls so far and 5 in this
            // pair, 3 are drawn. The first test also keeps the unsigned subtraction from wrapping
            // once the limit is passed.
            draw.maxCalls = callsSoFar >= callLimit ? 0 : std::min(pair.gameCallCount, callLimit - callsSoFar);
            renderer->addFramebuffer(draw);
        }
        // Calls of skipped pairs count as well, so the limit refers to call numbers within the
        // whole workload.
        callsSoFar += pair.gameCallCount;
    }

    // GPU tiles, made per displayed frame.
    DrawData &data = w.drawData;
    if (!data.gpuTiles.empty()) {
        // Covers the entries both arrays have, since their lengths may differ.
        const uint32_t count = uint32_t(std::min(data.gpuTiles.size(), data.callTiles.size()));
        renderer->createGPUTiles(data.callTiles.data(), count, data.gpuTiles.data(), &fbManager, ext.textureCache,
                                 w.submissionFrame);
        const BufferUploader::Upload tiles{data.gpuTiles.data(), 0, data.gpuTiles.size(), sizeof(interop::GPUTile),
                                           orvane::RenderBufferFlag::STORAGE, {}, &w.drawBuffers.gpuTilesBuffer};
        ext.tileUploader->submit(worker, &tiles, 1);
        frameUploaders.push_back(ext.tileUploader);
    }
    if (firstWorkload) {
        if (request.matchUploaderUsed && ext.matchUploader != nullptr) frameUploaders.push_back(ext.matchUploader);
        if (projectionRan) frameUploaders.push_back(projectionProcessor.uploader());
        if (transformRan) frameUploaders.push_back(transformProcessor.uploader());
        if (tileRan) frameUploaders.push_back(tileProcessor.uploader());
        if (lookAtRan) frameUploaders.push_back(lookAtProcessor.uploader());
    }

    // Held to the end of the function, so it also covers the submission, the wait and the extra
    // command list in traceTriangles.
    std::lock_guard workerLock(queue.workerMutex());
    orvane::RenderCommandList *list = worker->commandList.get();
    list->begin();
    list->resetQueryPool(queryPool.get(), 0, 2);
    list->writeTimestamp(queryPool.get(), 0);
    renderer->endFramebuffers(worker, &w.drawBuffers, &w.outputBuffers, false);
    // The uploads were started earlier and run on their own, so they are waited for before the
    // setup that relies on them is recorded.
    for (BufferUploader *uploader : frameUploaders) uploader->wait();
    RSPProcessor *rsp = rspProcessor.get();
    VertexProcessor *world = worldPass ? vertexProcessor.get() : nullptr;
    OutputBuffers *outputs = &w.outputBuffers;
    renderer->recordSetup(
        worker, frameUploaders,
        [rsp, world, library, outputs](RenderWorker *wk) {
            rsp->recordCommandList(wk, library, outputs);
            if (world != nullptr) world->recordCommandList(wk, library, outputs);
        },
        outputs, false);
    // Generated targets start from the image the real target held before
    // this displayed frame.
    if (firstWorkload && request.frame.primeTargets != 0 && overrideTarget == nullptr && samples < 2 &&
        request.haveTarget) {
        prime(request, w);
    }

    // Record pass.
    uint32_t recordIndex = 0;
    for (uint32_t i = 0; i < pairLimit; i++) {
        const FramebufferPair &pair = w.fbPairs[i];
        const bool accepted = prepare(i, p);
        const float2 scale = accepted ? p.scale : config.resolutionScale;
        fbManager.recordOperations(worker, &w.fbChangePool, &w.fbStorage, library, ext.textureCache,
                                   pair.startOperations, targets, scale, i, w.submissionFrame);
        if (accepted) {
            if (p.colorFb != nullptr) {
                Framebuffer &fb = *p.colorFb;
                // When the image changed in memory, what the GPU drew is out of date: the record
                // is dropped, the target cleared and all rows read again. Otherwise a last write
                // as depth is first copied over, so the target holds it before new rows are added.
                if (pair.colorImage.changed) {
                    fb.discardLastWrite();
                } else if (fb.isLastWriteDifferent(Framebuffer::Color)) {
                    copyLastWrite(worker, targets, fb, p.colorTarget, library);
                }
                if (pair.colorImage.changed) {
                    p.colorTarget->clearColorTarget(worker);
                    fb.loadedHeight = 0;
                }
                const bool fresh = resizedTargets.count(p.colorTarget) != 0 && !pair.colorImage.changed;
                // loadRows stands first in the condition so that it runs for every pair, not just
                // those with a new target.
                if (!loadRows(worker, fb, p.colorTarget, w, w.fbChangePool, Framebuffer::Color, pair.colorImage.fmt,
                              i, library) &&
                    fresh) {
                    // A target made anew holds no pixels yet; without a
                    // snapshot of its memory it starts opaque black.
                    p.colorTarget->clearColorTarget(worker);
                }
            }
            bool depthChanged = false, depthWasColor = false;
            if (p.depthFb != nullptr) {
                Framebuffer &fb = *p.depthFb;
                // Has to be read before the record is discarded or copied below; it later decides
                // whether the depth write is noted.
                depthWasColor = fb.lastWriteType == Framebuffer::Color;
                // A depth-only pair describes its depth buffer through the colour image, so that
                // flag applies.
                const bool invalidated = p.colorFb != nullptr ? pair.depthImage.changed : pair.colorImage.changed;
                if (invalidated) {
                    fb.discardLastWrite();
                    p.depthTarget->clearDepthTarget(worker);
                    fb.loadedHeight = 0;
                } else if (fb.isLastWriteDifferent(Framebuffer::Depth)) {
                    copyLastWrite(worker, targets, fb, p.depthTarget, library);
                }
                depthChanged = loadRows(worker, fb, p.depthTarget, w, w.fbChangePool, Framebuffer::Depth,
                                        DepthImageFormat, i, library);
                // Clears a new depth target that received no rows. After an invalidation it has
                // been cleared already.
                if (!depthChanged && !invalidated && resizedTargets.count(p.depthTarget) != 0) {
                    p.depthTarget->clearDepthTarget(worker);
                }
            }
            renderer->recordFramebuffer(worker, recordIndex);
            orvane::RenderTextureBarrier barriers[2];
            uint32_t count = 0;
            // Makes the finished targets readable by shaders, for the resolve below and for later
            // operations that sample them. Either target may be absent.
            for (RenderTarget *t : {p.colorTarget, p.depthTarget}) {
                if (t != nullptr) barriers[count++] = {t->texture.get(), RenderTextureLayout::SHADER_READ};
            }
            if (count != 0) list->barriers(orvane::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, count);
            // With multisampling, the generated image is taken right after the target pair, before
            // a later pair can draw over the real target.
            if (generatedRoute(samples, overrideTarget != nullptr, int32_t(i), request.targetPairIndex).resolve &&
                p.colorTarget != nullptr) {
                overrideTarget->resize(worker, p.colorTarget->width, p.colorTarget->height);
                overrideTarget->resolveFromTarget(worker, p.colorTarget, library);
            }
            // Colour and depth of one pair share a timestamp, so neither counts as newer than the
            // other.
            const uint64_t timestamp = fbManager.nextWriteTimestamp();
            if (p.colorFb != nullptr) {
                mergeWrite(*p.colorFb, pair.drawRect, p.scale, Framebuffer::Color, pair.colorImage.fmt, timestamp);
                // Depth is noted only when its contents changed: rows were loaded, a colour write
                // was taken over, or the pair writes depth. A pair that merely tests against depth
                // leaves the earlier record in place.
                if (p.depthFb != nullptr && (depthChanged || depthWasColor || pair.depthWrite)) {
                    mergeWrite(*p.depthFb, pair.drawDepthRect, p.scale, Framebuffer::Depth, DepthImageFormat,
                               timestamp);
                }
            } else if (p.depthFb != nullptr) {
                mergeWrite(*p.depthFb, pair.drawRect, p.scale, Framebuffer::Depth, DepthImageFormat, timestamp);
            }
            recordIndex++;
        }
        fbManager.recordOperations(worker, &w.fbChangePool, &w.fbStorage, library, ext.textureCache,
                                   pair.endOperations, targets, scale, i, w.submissionFrame);
    }
    // Tracking is complete, so other threads may use the framebuffer manager while the GPU works.
    // The targets stay locked until worker->wait returns.
    fbLock = {};

    list->writeTimestamp(queryPool.get(), 1);
    list->end();
    // All upload data has to be in place before the GPU starts reading it.
    renderer->waitForUploaders();
    worker->execute();
    worker->wait();
    targetLock = {};
    counts.submissions++;
    traceTriangles(w);

    // The results can be read because the wait above has returned. They are in nanoseconds: a
    // difference of 4,000,000 is 4 ms.
    queryPool->queryResults();
    const uint64_t *stamps = queryPool->getResults();
    const double gpuMs = double(stamps[1] - stamps[0]) / 1000000.0;
    counts.lastGpuMs = gpuMs;
    gpuFrameTimer.log(gpuMs);
    if (lighting != nullptr) lighting->collectTimings();
    if (FrameDrawer::Switches::get().gpuLog) {
        const GpuTimeLog::Line line = gpuLog.add(w.presentId, gpuMs);
        if (line.workloads) {
            std::fprintf(stderr, "[qrv gpu] workload GPU time avg=%.3f ms max=%.3f ms (300 workloads)\n",
                         line.workloadAverage, line.workloadMax);
        }
        if (line.frames) {
            std::fprintf(stderr,
                         "[qrv gpu] frame GPU time avg=%.3f ms max=%.3f ms, over 33.3 ms: %u, workloads/frame max %u "
                         "(150 frames)\n",
                         line.frameAverage, line.frameMax, line.framesOver33, line.maxWorkloadsPerFrame);
        }
    }
    if (ext.textureCache != nullptr) ext.textureCache->decrementLock();
}

void FrameDrawer::traceTriangles(const Workload &w) {
    // The first few workloads of the process with raw triangles compare the
    // GPU's copy of their first two positions with the CPU's.
    static std::atomic<int32_t> traced{0};
    const std::vector<float> &cpu = w.drawData.triPosFloats;
    const orvane::RenderBuffer *gpu = w.drawBuffers.triPosBuffer.gpuBuffer.get();
    // Needs 8 floats on the CPU and 64 bytes on the GPU, the amounts read below. The counter is
    // only loaded here, so workloads without enough data do not use up one of the three traces.
    if (traced.load() >= 3 || cpu.size() < 8 || gpu == nullptr || w.drawBuffers.triPosBuffer.allocatedSize < 64) return;
    const int32_t number = ++traced;
    // The increment hands out each number once. If threads pass the first test together, those
    // with a number above 3 stop here.
    if (number > 3) return;
    std::unique_ptr<orvane::RenderBuffer> readback =
        ext.device->createBuffer(orvane::RenderBufferDesc::ReadbackBuffer(64));
    if (readback == nullptr) return;
    orvane::RenderCommandList *list = ext.worker->commandList.get();
    // Reuses the worker's command list, which is free because drawWorkload has ended it, submitted
    // it and waited.
    list->begin();
    const orvane::RenderBufferBarrier barrier{gpu, orvane::RenderBufferAccess::READ};
    list->barriers(orvane::RenderBarrierStage::COPY, &barrier, 1, nullptr, 0);
    list->copyBufferRegion(readback->at(0), gpu->at(0), 64);
    list->end();
    ext.worker->execute();
    ext.worker->wait();
    // Room for the 64 copied bytes, of which the first eight floats are printed. They stay zero if
    // mapping fails.
    float g[16] = {};
    if (const void *mapped = readback->map()) {
        std::memcpy(g, mapped, sizeof(g));
        readback->unmap();
    }
    std::fprintf(stderr,
                 "[qrv][gpuverts#%d] GPU=(%.2f,%.2f,%.2f,%.2f)(%.2f,%.2f,%.2f,%.2f) "
                 "CPU=(%.2f,%.2f,%.2f,%.2f)(%.2f,%.2f,%.2f,%.2f)\n",
                 number, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], cpu[0], cpu[1], cpu[2], cpu[3], cpu[4],
                 cpu[5], cpu[6], cpu[7]);
}

// Submits a single compute group and waits for it. The counter goes up after the GPU has finished,
// so a thread woken by it knows the dispatch is complete. Without an idle pipeline nothing is
// submitted and nobody is woken.
void FrameDrawer::idleDispatch() {
    const ShaderLibrary::Entry &idle = ext.shaderLibrary->idle;
    if (idle.pipeline == nullptr) return;
    orvane::RenderCommandList *list = ext.worker->commandList.get();
    list->begin();
    list->setPipeline(idle.pipeline.get());
    list->setComputePipelineLayout(idle.pipelineLayout.get());
    list->dispatch(1, 1, 1);
    list->end();
    ext.worker->execute();
    ext.worker->wait();
    idleCount++;
    idleCount.notify_all();
}

} // namespace Lumir

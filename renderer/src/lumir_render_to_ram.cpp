// Drawing a frame's pairs at its end and writing them back into RDRAM, in
// batches cut before any pair that samples what an earlier one drew, and
// the multisampling rebuild.
#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lumir/lumir_buffer_uploader.h"
#include "lumir/lumir_framebuffer_renderer.h"
#include "lumir/lumir_guest_memory.h"
#include "lumir/lumir_raster_shader.h"
#include "lumir/lumir_render_framebuffer_manager.h"
#include "lumir/lumir_render_target.h"
#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_state.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir/lumir_vertex_processors.h"

namespace Lumir {

namespace {

// A quarter-pixel rectangle as whole pixels inside width x height.
bool pixelArea(const FixedRect &rect, uint32_t width, uint32_t height, uint32_t &x, uint32_t &y, uint32_t &w,
               uint32_t &h) {
    // The area is clamped to the image: left -3 and right 10 in a width of 8 give x 0 and w 8.
    // When nothing is left the outputs stay unwritten, so a caller must test the result first.
    const int32_t left = std::max(rect.left(false), 0), top = std::max(rect.top(false), 0);
    const int32_t right = std::min(rect.right(true), int32_t(width)), bottom = std::min(rect.bottom(true), int32_t(height));
    if (rect.isEmpty() || right <= left || bottom <= top) return false;
    x = uint32_t(left);
    y = uint32_t(top);
    w = uint32_t(right - left);
    h = uint32_t(bottom - top);
    return true;
}

// One render-to-RAM pass over the pairs of a workload.
struct RenderToRAMPass {
    State &state;
    Workload &w;
    RenderWorker *worker;
    const ShaderLibrary *library;
    RenderTargetManager &targets;
    // The four per-pair vectors are sized by prepareTargets() and indexed by pair number. Where
    // accepted is 0 the target pointers are null.
    std::vector<State::PairFramebuffers> selected;
    std::vector<uint8_t> accepted;
    std::vector<RenderTarget *> colorTargets, depthTargets;
    // Targets whose size changed and whose render framebuffers have not been dropped yet. The
    // container belongs to the caller and outlives the pass.
    std::unordered_set<RenderTarget *> &resizedTargets;
    std::vector<std::pair<RenderTarget *, RenderTarget *>> &colorDepthPairs;
    // Open from startBatch() until renderAndWriteBack() resets it.
    std::optional<RenderWorkerExecution> execution;
    // Position of the next framebuffer to record in the batch. It matches the order of
    // addFramebuffer() calls because both loops skip the same rejected pairs.
    uint32_t framebufferCounter = 0;
    // Entries of gpuTiles before this index are already built.
    uint32_t gpuTilesMade = 0;
    bool firstBatchRendered = false;

    RenderToRAMPass(State &state, Workload &w, std::unordered_set<RenderTarget *> &resized,
                    std::vector<std::pair<RenderTarget *, RenderTarget *>> &pairs)
        : state(state), w(w), worker(state.external.framebufferGraphicsWorker), library(state.external.shaderLibrary),
          targets(*state.external.renderTargetManager), resizedTargets(resized), colorDepthPairs(pairs) {}

    void growDepthTargetsAndDropFramebuffers() {
        // A color target can grow after its depth partner was sized. If a pair uses color A with a
        // 320x240 depth and a later pair grows A to 640x480 with another depth, the first depth is
        // raised to 640x480 here.
        for (auto &[color, depth] : colorDepthPairs) {
            if (depth->resize(worker, std::max(depth->width, color->width), std::max(depth->height, color->height))) {
                resizedTargets.insert(depth);
            }
        }
        // Render framebuffers are built over particular targets, so those over a resized one are
        // dropped before renderAndWriteBack() asks for them again.
        for (RenderTarget *target : resizedTargets) {
            state.external.renderFramebufferManager->destroyAllWithRenderTarget(target);
        }
        resizedTargets.clear();
    }

    // Targets of every drawn pair, grown (never shrunk) to its rows.
    void prepareTargets() {
        // Both containers still hold the previous call's pointers, which may be stale by now.
        resizedTargets.clear();
        colorDepthPairs.clear();
        selected.assign(w.fbPairCount, State::PairFramebuffers{});
        accepted.assign(w.fbPairCount, 0);
        colorTargets.assign(w.fbPairCount, nullptr);
        depthTargets.assign(w.fbPairCount, nullptr);
        for (uint32_t p = 0; p < w.fbPairCount; p++) {
            State::PairFramebuffers &f = selected[p];
            // A rejected pair keeps accepted at 0 and is not drawn or written back, but its start
            // and end operations still run.
            if (!state.selectPairFramebuffers(w, p, f)) continue;
            accepted[p] = 1;
            const FramebufferPair &pair = w.fbPairs[p];
            RenderTarget *color =
                targets.get({pair.colorImage.address, f.color->width, pair.colorImage.siz, Framebuffer::Color}, false);
            // Taking the larger of the present and the wanted size means a target only grows: one
            // of 320x480 asked for 320x240 stays as it is.
            const uint32_t width = std::max(color->width, f.color->width);
            const uint32_t height = std::max(color->height, f.colorHeight);
            f.color->nativeTarget.resetBufferHistory();
            if (color->resize(worker, width, height)) {
                resizedTargets.insert(color);
                // The loaded rows no longer count after a resize, so refreshTarget() reads the
                // image from RDRAM again from row 0.
                f.color->loadedHeight = 0;
            }
            RenderTarget *depth = nullptr;
            if (f.depth != nullptr) {
                f.depth->nativeTarget.resetBufferHistory();
                depth = targets.get({pair.depthImage.address, f.depth->width, 2, Framebuffer::Depth}, false);
                if (depth->resize(worker, std::max(depth->width, width), std::max(depth->height, height))) {
                    resizedTargets.insert(depth);
                    f.depth->loadedHeight = 0;
                }
            } else {
                // A pair without a depth image still needs a depth target, so such pairs share one
                // dummy that grows to the largest of them. It is not held by the target manager,
                // which is why updateMultisampling() has to reset it separately.
                if (state.dummyDepthTarget == nullptr) {
                    state.dummyDepthTarget =
                        std::make_unique<RenderTarget>(0, Framebuffer::Depth, targets.multisampling, targets.usesHDR);
                }
                depth = state.dummyDepthTarget.get();
                if (depth->resize(worker, std::max(depth->width, width), std::max(depth->height, height))) {
                    resizedTargets.insert(depth);
                }
            }
            colorDepthPairs.emplace_back(color, depth);
            colorTargets[p] = color;
            depthTargets[p] = depth;
        }
        // Runs after the loop, when the color targets have reached the sizes the pairs ask for.
        growDepthTargetsAndDropFramebuffers();
    }

    void startBatch() {
        // The pool and the renderer's framebuffers are reused from batch to batch. This relies on
        // the previous batch having been submitted and waited for, which renderAndWriteBack() does
        // before it returns.
        state.framebufferManager.changePool.reset();
        execution.emplace(worker);
        state.framebufferManager.resetOperations();
        state.external.framebufferRenderer->resetFramebuffers(worker, false, w.ditherNoiseStrength,
                                                              targets.multisampling);
        framebufferCounter = 0;
    }

    // Brings one framebuffer's target up to date before a pair draws into
    // it: the other kind's last write is copied over, or RDRAM is loaded.
    // True when RDRAM was loaded.
    bool refreshTarget(Framebuffer &fb, RenderTarget *target, Framebuffer::Type type, uint8_t fmt, bool changed,
                       uint32_t address, uint8_t siz) {
        bool copied = false;
        // For a changed image the earlier contents are not carried over: the last write is
        // dropped, the target cleared and loadedHeight set to 0, so the whole image is read from
        // RDRAM.
        if (changed) {
            fb.discardLastWrite();
        } else if (fb.isLastWriteDifferent(type)) {
            const Framebuffer::Type other = type == Framebuffer::Color ? Framebuffer::Depth : Framebuffer::Color;
            // Depth targets are keyed with siz 2 here as in prepareTargets(). With another value
            // get() would create a new empty target instead of finding the one that was drawn.
            RenderTarget *source = targets.get({address, fb.width, other == Framebuffer::Depth ? 2u : siz, other}, false);
            uint32_t x, y, width, height;
            // The source may have just been created by get() and be empty. The copy is bounded by
            // the smaller of the two targets, so a 640 wide write copied into a 320 wide target
            // gives at most 320 columns.
            if (!source->isEmpty() && pixelArea(fb.lastWriteRect, std::min(source->width, target->width),
                                                std::min(source->height, target->height), x, y, width, height)) {
                target->copyFromTarget(worker, source, x, y, width, height, library);
                copied = true;
            }
            fb.discardLastWrite();
        }
        // With no rows loaded and nothing copied, the target holds nothing usable and is cleared.
        // A successful copy skips the clear, which would wipe it.
        if ((!copied && fb.loadedHeight == 0) || changed) {
            if (type == Framebuffer::Color) {
                target->clearColorTarget(worker);
            } else {
                target->clearDepthTarget(worker);
            }
            fb.loadedHeight = 0;
        }
        bool loaded = false;
        if (fb.loadedHeight < fb.height) {
            const uint32_t rowBytes = fb.imageRowBytes(fb.width);
            // Only rows not loaded yet are read. With 640 bytes a row, loadedHeight 200 and height
            // 240, reading starts 128000 bytes into the image and covers 40 rows. The 64-bit sum
            // keeps a tall image from wrapping around.
            const uint64_t start = uint64_t(fb.addressStart) + uint64_t(rowBytes) * fb.loadedHeight;
            const uint32_t rows = fb.height - fb.loadedHeight;
            // Rows past the end of guest memory read as zero bytes. Only the
            // rows that begin inside it are read; the others are cleared to
            // what zero bytes decode to, so an image declared far past the
            // end costs no upload of zeros.
            const uint32_t inside = rowsStartingInside(start, rowBytes, rows, state.rdramSize);
            if (inside > 0) {
                FramebufferChange *change =
                    fb.readChangeFromBytes(worker, state.framebufferManager.changePool, type, fmt,
                                           {state.rdram, state.rdramSize}, start, inside, library);
                // Without a change nothing is copied, yet the rows count as loaded below, so they
                // are not tried again for the next pair.
                if (change != nullptr) {
                    target->copyFromChanges(worker, *change, fb.width, inside, fb.loadedHeight, library);
                }
            }
            // If 40 rows remain and 25 of them begin inside guest memory, the last 15 are cleared,
            // starting at loadedHeight + 25.
            target->clearRowsAsZeroBytes(worker, fb.width, rows - inside, fb.loadedHeight + inside);
            fb.loadedHeight = fb.height;
            loaded = true;
        }
        return loaded;
    }

    // Draws the pairs in [s, e) and writes them back into RDRAM.
    void renderAndWriteBack(uint32_t s, uint32_t e) {
        FramebufferManager &manager = state.framebufferManager;
        FramebufferRenderer &renderer = *state.external.framebufferRenderer;
        TextureCache &cache = *state.external.textureCache;
        // The targets are sized in the framebuffers' own pixels, hence a scale of 1 on both axes.
        const float2 unit{1.0f, 1.0f};
        // Setup can resize targets, so it runs for the whole batch, rejected pairs included,
        // before any render framebuffer is fetched. Fetching first would leave framebuffers over
        // targets that have since changed.
        for (uint32_t p = s; p < e; p++) {
            manager.setupOperations(worker, w.fbPairs[p].startOperations, unit, targets, &resizedTargets);
            manager.setupOperations(worker, w.fbPairs[p].endOperations, unit, targets, &resizedTargets);
        }
        if (!resizedTargets.empty()) growDepthTargetsAndDropFramebuffers();
        const EmulatorConfiguration &emulator = state.emulatorConfig();
        for (uint32_t p = s; p < e; p++) {
            if (!accepted[p]) continue;
            const FramebufferPair &pair = w.fbPairs[p];
            RenderTarget *color = colorTargets[p];
            RenderTarget *depth = depthTargets[p];
            RenderFramebufferKey key;
            key.colorTargetKey = {pair.colorImage.address, selected[p].color->width, pair.colorImage.siz,
                                  Framebuffer::Color};
            // With the dummy target the depth key keeps its default value; selected[p].depth is
            // null in that case and must not be read.
            if (depth != state.dummyDepthTarget.get()) {
                key.depthTargetKey = {pair.depthImage.address, selected[p].depth->width, 2, Framebuffer::Depth};
            }
            FramebufferRenderer::DrawParams params;
            params.worker = worker;
            params.storage = state.external.renderFramebufferManager->get(key, color, depth);
            params.workload = &w;
            params.framebufferPairIndex = p;
            params.fbWidth = pair.colorImage.width;
            params.fbHeight = selected[p].colorHeight;
            params.targetWidth = color->width;
            params.targetHeight = color->height;
            params.rasterShaderCache = state.external.rasterShaderCache;
            params.resolutionScale = unit;
            params.postBlendNoise = emulator.dither.postBlendNoise;
            params.postBlendNoiseNegative = emulator.dither.postBlendNoiseNegative;
            renderer.addFramebuffer(params);
        }

        cache.waitForGPUUploads();
        renderer.updateTextureCache(&cache);
        DrawData &data = w.drawData;
        // Only tiles added since the last batch are built: with gpuTilesMade at 100 and the cursor
        // at 160, entries 100 to 159. gpuTiles must already be long enough, as the results are
        // written straight into its storage.
        const uint32_t tileEnd = std::min<uint32_t>(tileCursor, uint32_t(data.callTiles.size()));
        if (tileEnd > gpuTilesMade) {
            renderer.createGPUTiles(data.callTiles.data() + gpuTilesMade, tileEnd - gpuTilesMade,
                                    data.gpuTiles.data() + gpuTilesMade, &manager, &cache, w.submissionFrame);
            gpuTilesMade = tileEnd;
        }
        // Every batch sends all GPU tiles made so far: a grown buffer keeps
        // only what its upload sends.
        const BufferUploader::Upload tiles{data.gpuTiles.data(), 0, gpuTilesMade, sizeof(interop::GPUTile),
                                           orvane::RenderBufferFlag::STORAGE, {}, &w.drawBuffers.gpuTilesBuffer};
        BufferUploader *tileUploader = state.external.tilesUploader;
        tileUploader->submit(worker, &tiles, 1);
        std::vector<BufferUploader *> uploaders;
        std::function<void(RenderWorker *)> vertexPasses;
        // Draw data, transforms and vertex processing cover the whole workload, so they go with
        // the first batch alone. Later batches leave vertexPasses empty and draw from the same
        // output buffers.
        if (!firstBatchRendered) {
            uploaders = {state.external.drawDataUploader, state.external.transformsUploader};
            RSPProcessor *processor = state.external.rspProcessor;
            const ShaderLibrary *lib = library;
            OutputBuffers *outputs = &w.outputBuffers;
            vertexPasses = [processor, lib, outputs](RenderWorker *wk) { processor->recordCommandList(wk, lib, outputs); };
        }
        uploaders.push_back(tileUploader);
        for (BufferUploader *uploader : uploaders) uploader->wait();
        renderer.endFramebuffers(worker, &w.drawBuffers, &w.outputBuffers, false);
        renderer.recordSetup(worker, uploaders, vertexPasses, &w.outputBuffers, false);

        for (uint32_t p = s; p < e; p++) {
            FramebufferPair &pair = w.fbPairs[p];
            // The order within a pair matters: start operations, refresh of the targets, drawing,
            // conversion to native rows, end operations. End operations therefore see what the
            // pair drew, and start operations see what came before it.
            manager.recordOperations(worker, &w.fbChangePool, &w.fbStorage, library, &cache, pair.startOperations,
                                     targets, unit, p, w.submissionFrame);
            if (accepted[p]) {
                State::PairFramebuffers &f = selected[p];
                refreshTarget(*f.color, colorTargets[p], Framebuffer::Color, pair.colorImage.fmt,
                              pair.colorImage.changed, pair.colorImage.address, pair.colorImage.siz);
                bool depthLoaded = false;
                bool depthWasColor = false;
                if (f.depth != nullptr) {
                    // Taken before refreshTarget(), which may discard the last write this is read
                    // from.
                    depthWasColor = f.depth->lastWriteType == Framebuffer::Color;
                    depthLoaded = refreshTarget(*f.depth, depthTargets[p], Framebuffer::Depth, DepthImageFormat,
                                                pair.depthImage.changed, pair.depthImage.address, 2);
                }
                renderer.recordFramebuffer(worker, framebufferCounter++);
                manager.nextWriteTimestamp();
                f.color->lastWriteRect.merge(pair.drawColorRect);
                f.color->lastWriteType = Framebuffer::Color;
                // Depth is marked as written even by a pair that only tests it, when its target
                // was just loaded from RDRAM or the image was last drawn as color. From then on
                // the depth target is the one holding the contents.
                if (f.depth != nullptr && (pair.depthWrite || depthLoaded || depthWasColor)) {
                    f.depth->lastWriteRect.merge(pair.drawDepthRect);
                    f.depth->lastWriteType = Framebuffer::Depth;
                }
                // The end row is cut to the framebuffer's height. The write-back after the batch
                // uses the same width and rows, and the two must stay equal, since it reads what
                // is converted here.
                f.color->copyRenderTargetToNative(worker, colorTargets[p], f.colorRowWidth, f.colorRows[0],
                                                  std::min(f.color->height, f.colorRows[1]), pair.colorImage.fmt,
                                                  state.tileCopyCounter++, library);
                if (f.depth != nullptr && f.depthRowWidth != 0) {
                    f.depth->copyRenderTargetToNative(worker, depthTargets[p], f.depthRowWidth, f.depthRows[0],
                                                      std::min(f.depth->height, f.depthRows[1]), DepthImageFormat,
                                                      state.tileCopyCounter++, library);
                }
            }
            manager.recordOperations(worker, &w.fbChangePool, &w.fbStorage, library, &cache, pair.endOperations,
                                     targets, unit, p, w.submissionFrame);
        }
        renderer.waitForUploaders();
        execution.reset(); // ends, submits and waits
        firstBatchRendered = true;

        // The GPU has finished by now, so the converted rows can be read. Pairs are written back
        // in order, so where two images overlap in guest memory the later pair's bytes remain.
        for (uint32_t p = s; p < e; p++) {
            if (!accepted[p]) continue;
            const State::PairFramebuffers &f = selected[p];
            writeBack(*f.color, f.colorRowWidth, f.colorRows[0], std::min(f.color->height, f.colorRows[1]));
            if (f.depth != nullptr && f.depthRowWidth != 0) {
                writeBack(*f.depth, f.depthRowWidth, f.depthRows[0], std::min(f.depth->height, f.depthRows[1]));
            }
        }
        // The GPU is done with the batch and every write-back is taken: the
        // next batch records into the same buffers again.
        for (uint32_t p = s; p < e; p++) {
            if (!accepted[p]) continue;
            selected[p].color->nativeTarget.resetBufferHistory();
            if (selected[p].depth != nullptr) selected[p].depth->nativeTarget.resetBufferHistory();
        }
    }

    // What a pair may add to its batch's buffers: each of its images
    // uploaded and written back once.
    uint64_t pairBufferBytes(uint32_t p) const {
        // Rejected pairs add nothing. For an accepted one with 640 byte rows and 240 rows in both
        // color and depth, the sum is 2 * (153600 + 153600) = 614400 bytes.
        if (!accepted[p]) return 0;
        const auto imageBytes = [](const Framebuffer *fb) {
            return fb == nullptr ? 0 : uint64_t(fb->imageRowBytes(fb->width)) * fb->height;
        };
        return 2 * (imageBytes(selected[p].color) + imageBytes(selected[p].depth));
    }

    // Guest memory takes the bytes that lie inside it; every conversion is
    // taken, so the next write-back of this framebuffer reads its own.
    void writeBack(Framebuffer &fb, uint32_t rowWidth, uint32_t rowStart, uint32_t rowEnd) {
        fb.copyNativeToRAM(state.rdram, state.rdramSize, rowWidth, rowStart, rowEnd);
    }

    // End of the call tiles that the batch about to be drawn may use; renderPairsToRAM() sets it
    // before each renderAndWriteBack().
    uint32_t tileCursor = 0;
};

} // namespace

void State::renderPairsToRAM(Workload &w, uint32_t &loadCursor, uint32_t &tileCursor) {
    // Static to keep their capacity between calls, and per thread so that concurrent calls do not
    // share them.
    static thread_local std::vector<std::pair<RenderTarget *, RenderTarget *>> colorDepthPairs;
    static thread_local std::unordered_set<RenderTarget *> resizedTargets;
    RenderToRAMPass pass(*this, w, resizedTargets, colorDepthPairs);
    // Tiles before the caller's cursor are taken as already built. They are still uploaded with
    // each batch, so their gpuTiles entries must be filled in.
    pass.gpuTilesMade = tileCursor;
    pass.tileCursor = tileCursor;
    pass.prepareTargets();
    external.textureCache->incrementLock();
    pass.startBatch();
    const bool copyWithGPU = emulatorConfig().framebuffer.copyWithGPU;
    uint32_t s = 0;
    uint64_t batchBytes = 0;
    for (uint32_t p = 0; p < w.fbPairCount; p++) {
        FramebufferPair &pair = w.fbPairs[p];
        bool flushBefore;
        // Nothing in this workload precedes pair 0, so without GPU copies its flag is cleared,
        // while the later pairs are forced to sync and each gets a batch of its own. With GPU
        // copies a set flag on pair 0 flushes the empty batch [0, 0), which still submits the
        // uploads and vertex passes.
        if (p == 0) {
            if (!copyWithGPU) pair.needsSync = false;
            flushBefore = copyWithGPU && pair.needsSync;
        } else {
            if (!copyWithGPU) pair.needsSync = true;
            flushBefore = pair.needsSync;
        }
        const uint64_t pairBytes = pass.pairBufferBytes(p);
        // Buffer use also cuts a batch: if the limit were 100, two pairs of 60 would be split. The
        // p > s test lets a single pair above the limit through as its own batch instead of
        // flushing an empty one.
        if (p > s && batchBytes + pairBytes > renderToRAMBatchBytes) flushBefore = true;
        if (flushBefore) {
            // At this point the cursor covers tiles of the pairs before p only.
            pass.tileCursor = tileCursor;
            pass.renderAndWriteBack(s, p);
            s = p;
            batchBytes = 0;
            pass.startBatch();
        }
        batchBytes += pairBytes;
        // Comes after the flush, so that this pair's tiles are synced when earlier drawing they
        // sample is already back in RDRAM.
        fullSyncFramebufferPairTiles(w, pair, loadCursor, tileCursor);
    }
    pass.tileCursor = tileCursor;
    // Draws what remains. With no pairs at all this still closes the command list opened by
    // startBatch().
    pass.renderAndWriteBack(s, w.fbPairCount);
}

void State::updateMultisampling() {
    const UserConfiguration defaults;
    const UserConfiguration &user = external.userConfig != nullptr ? *external.userConfig : defaults;
    const bool locations = external.device != nullptr && external.device->getCapabilities().sampleLocations;
    const orvane::RenderMultisampling multisampling =
        RasterShader::generateMultisamplingPattern(user.msaaSampleCount(), locations);
    // Framebuffers go before the targets they are built over. The targets must go too, because
    // each takes its sample pattern at construction; get() makes new ones with the pattern set
    // below.
    if (external.renderFramebufferManager != nullptr) external.renderFramebufferManager->destroyAll();
    if (external.renderTargetManager != nullptr) {
        external.renderTargetManager->destroyAll();
        external.renderTargetManager->setMultisampling(multisampling);
    }
    dummyDepthTarget.reset();
    if (external.framebufferRenderer != nullptr) external.framebufferRenderer->updateMultisampling();
    // Read from the manager, so without one the flag is set for a single sample.
    const uint32_t samples =
        external.renderTargetManager != nullptr ? external.renderTargetManager->multisampling.sampleCount : 1;
    // Stores the base 2 logarithm of the sample count, so 8 samples give 3. Any other count leaves
    // the flag as it was.
    switch (samples) {
    case 1: renderFlagSampleCount = 0; break;
    case 2: renderFlagSampleCount = 1; break;
    case 4: renderFlagSampleCount = 2; break;
    case 8: renderFlagSampleCount = 3; break;
    default: break;
    }
}

} // namespace Lumir

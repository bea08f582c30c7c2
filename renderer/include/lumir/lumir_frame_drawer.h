// The render thread's GPU drawer: draws one displayed frame of a game frame.
//
// Per displayed frame it runs the per-frame processors that interpolate
// between the previous and the current game frame, then for every workload
// of the current game frame: the GPU vertex passes, the preparation of each
// framebuffer pair's render targets (sizes, scales, depth targets, copies
// between targets that share memory, rows loaded from the workload's RDRAM
// snapshots), the framebuffer renderer's set-up and recording, and one
// submission it waits for, bracketed by two GPU timestamps. A generated
// frame is drawn into a target of its own: for the frame's duration the
// interpolation target's key is overridden by it in the draw's own view of
// the target manager, which no other thread sees.
//
// The drawer keeps the three lists of generated targets (by run serial
// mod 3) that the present side shows from. Targets change only under the
// present side's target lock (`External::targetMutex`), held from the
// first change of a workload's targets until the GPU has finished it, so a
// target the present thread draws from under that lock stays alive and
// unchanged until its draw ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lumir/lumir_frame_processors.h"
#include "lumir/lumir_framebuffer_renderer.h"
#include "lumir/lumir_render_framebuffer_manager.h"
#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_vertex_processors.h"
#include "lumir/lumir_workload_configuration.h"
#include "lumir/lumir_workload_renderer.h"

namespace Lumir {

class FramebufferManager;
class RasterShaderCache;
class ShaderLibrary;
class TextureCache;

// Sums of the GPU time of workloads and of whole presents, printed every
// 300 workloads and every 150 presents ("QRV_GPU_LOG").
class GpuTimeLog {
public:
    struct Line {
        bool workloads = false; // a workload line was due
        bool frames = false;    // a frame line was due
        double workloadAverage = 0, workloadMax = 0;
        double frameAverage = 0, frameMax = 0;
        uint32_t framesOver33 = 0, maxWorkloadsPerFrame = 0;
    };
    // Adds one workload's GPU time; what is due to be printed comes back.
    Line add(uint64_t presentId, double gpuMs);

private:
    double workloadSum = 0, workloadMax = 0;
    uint32_t workloadCount = 0;
    bool frameOpen = false;
    uint64_t framePresentId = 0;
    double frameTime = 0;
    uint32_t frameWorkloads = 0;
    uint32_t frames = 0, framesOver33 = 0, maxWorkloads = 0;
    double frameSum = 0, frameMax = 0;
};

class FrameDrawer final : public WorkloadRenderer::Drawer {
public:
    struct External {
        orvane::RenderDevice *device = nullptr;
        // "Workload Graphics": every GPU job of the render and idle threads.
        RenderWorker *worker = nullptr;
        const ShaderLibrary *shaderLibrary = nullptr;
        RasterShaderCache *shaderCache = nullptr;
        TextureCache *textureCache = nullptr;
        BufferUploader *tileUploader = nullptr;
        // Game-frame matching's uploader; waited for when matching used it.
        BufferUploader *matchUploader = nullptr;
        // Shared with the frame state and the present side.
        FramebufferManager *framebufferManager = nullptr;
        RenderTargetManager *targetManager = nullptr;
        // Held for each displayed frame; the present side takes it around a
        // present. Null: none.
        std::mutex *renderMutex = nullptr;
        // Held while the shared framebuffer records are read and written,
        // inside the render mutex: whoever takes both must take them in
        // that order. Null: none.
        std::mutex *framebufferMutex = nullptr;
        // The present side's target lock, taken after the framebuffer lock:
        // held while targets (generated ones included) are resized, written
        // or destroyed and until the GPU has finished with them. Null: none.
        std::mutex *targetMutex = nullptr;
        UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;
        FramebufferRenderer::RaytracerFactory raytracerFactory;
    };

    // What pair preparation decided for one framebuffer pair.
    struct PreparedPair {
        float2 scale{1.0f, 1.0f};
        uint32_t downsampleMultiplier = 1;
        Framebuffer *colorFb = nullptr;
        Framebuffer *depthFb = nullptr;
        uint32_t fbWidth = 0, fbHeight = 0;
        uint32_t targetWidth = 0, targetHeight = 0, misalignmentX = 0;
        uint32_t resizeWidth = 0, resizeHeight = 0;
        RenderFramebufferKey fbKey;
        RenderTarget *colorTarget = nullptr;
        RenderTarget *depthTarget = nullptr;
    };

    // Counts for tests and benchmarks.
    struct Counters {
        uint64_t frames = 0;      // displayed frames drawn
        uint64_t submissions = 0; // workload submissions waited for
        uint64_t primed = 0;      // generated targets primed
        double lastGpuMs = 0;
    };
    // Idle dispatches run so far (the idle thread's).
    uint64_t idleDispatches() const { return idleCount.load(); }
    // Blocks until the count differs from `seen`.
    void waitIdleDispatchAfter(uint64_t seen) const { idleCount.wait(seen); }

    // Diagnostics switches, read once (set means on).
    struct Switches {
        bool gpuLog = false;     // "QRV_GPU_LOG": GPU times per 300 workloads and 150 presents
        bool presentLog = false; // "QRV_PRESENT_LOG": every 60th colour-target look-up
        bool presentLum = false; // "QRV_PRESENT_LUM": every look-up into "qrv_render_log.csv"
        static const Switches &get();
    };

    explicit FrameDrawer(const External &ext);
    ~FrameDrawer() override;
    FrameDrawer(const FrameDrawer &) = delete;
    FrameDrawer &operator=(const FrameDrawer &) = delete;

    void draw(WorkloadQueue &queue, const WorkloadRenderer::DrawRequest &request) override;
    // One 1x1x1 dispatch of the idle program, waited for; the caller holds
    // the worker mutex.
    void idleDispatch() override;

    // Drops cached GPU framebuffers and the dummy depth target and rebuilds
    // the renderer's multisampled objects; only while nothing draws.
    void updateMultisampling();
    // Destroys every generated target; only while nothing draws or presents.
    void destroyGeneratedTargets();
    // After a swap-chain resize or a request to rebuild targets, on the
    // render thread between workloads: with the framebuffer lock and the
    // target lock held (the latter waits for a present that still draws
    // from a target), drops every cached framebuffer, render target, tile
    // copy and generated target.
    void destroyTargets();

    // Generated target `index` of the run with this serial, created for the
    // interpolation target at `address` on first need.
    RenderTarget *generatedTarget(uint64_t runSerial, uint32_t index, uint32_t address);
    // The generated targets of run-serial slot 0-2; lock `generatedMutex()`
    // around the call and the use (and the target lock around any draw).
    const std::vector<std::unique_ptr<RenderTarget>> &generatedTargets(uint32_t serialSlot) const {
        return generated[serialSlot % 3];
    }
    std::mutex &generatedMutex() { return generatedMutex_; }
    // The present side's view of them: entry `index` of list `list` (run
    // serial mod 3); false past the list's end. The entry stays valid while
    // the caller holds the target lock.
    bool interpolationTarget(uint32_t list, uint32_t index, RenderTarget *&target);

    // Pair preparation of pair `index` of `workload` (false: not drawn): the
    // pair's scale, framebuffer records, sizes, key and targets, created in
    // the two managers as needed. No GPU object is made.
    static bool preparePair(const Workload &workload, uint32_t index, const WorkloadConfiguration &config,
                            FramebufferManager &framebuffers, RenderTargetManager &targets,
                            RenderTarget *overrideTarget, uint32_t overrideId, PreparedPair &out);

    // The interpolation target of a workload: walking its pairs from the
    // last, each colour address once, the first early-present candidate
    // whose framebuffer the present side shows interpolated (with
    // `requireDraws`, one with draw calls that are not all fill
    // rectangles). `candidates`, when given, receives the candidates'
    // addresses in that order. The caller holds the framebuffer lock.
    static bool chooseTarget(const Workload &workload, const FramebufferManager &framebuffers, bool requireDraws,
                             std::vector<uint32_t> *candidates, uint32_t &address, int32_t &pairIndex);
    // How a generated frame reaches its target: single-sampled targets are
    // overridden for the whole frame; with multisampling the pair that made
    // the interpolation target is drawn into its own target and resolved
    // into the generated one.
    struct GeneratedRoute {
        bool override = false;
        bool resolve = false;
    };
    static GeneratedRoute generatedRoute(uint32_t sampleCount, bool generated, int32_t pairIndex,
                                         int32_t targetPairIndex);
    // Whether a chosen target must have drawn ("QRV_HFR_TARGETDRAWS" or the
    // interpolation profile's switch).
    static bool targetNeedsDraws();

    std::atomic<bool> ubershadersOnly{false};
    std::atomic<bool> ubershadersVisible{false};

    FramebufferRenderer &framebufferRenderer() { return *renderer; }
    // Wall time of the last 120 displayed frames in milliseconds, recording
    // and the waits for the GPU included.
    const ProfilingTimer &frameTimes() const { return renderFrameTimer; }
    // GPU time of the last 120 workload submissions in milliseconds.
    const ProfilingTimer &gpuTimes() const { return gpuFrameTimer; }
    const Counters &counters() const { return counts; }
    RenderTarget *dummyDepthTarget() const { return dummyDepth.get(); }

private:
    // `targets`: the shared manager, or the generated frame's view of it.
    void drawWorkload(WorkloadQueue &queue, const WorkloadRenderer::DrawRequest &request, Workload &w,
                      RenderTargetManager &targets, bool firstWorkload, RenderTarget *overrideTarget,
                      uint32_t overrideId, bool projectionRan, bool transformRan, bool tileRan, bool lookAtRan);
    void prime(const WorkloadRenderer::DrawRequest &request, const Workload &w);
    void traceTriangles(const Workload &w);
    static void traceColorLookup(const FramebufferPair &pair, uint32_t pairIndex, uint32_t fbHeight,
                                 const RenderTarget *target);

    External ext;
    std::unique_ptr<FramebufferRenderer> renderer;
    std::unique_ptr<RenderFramebufferManager> framebufferCache;
    std::unique_ptr<RSPProcessor> rspProcessor;
    std::unique_ptr<VertexProcessor> vertexProcessor;
    ProjectionProcessor projectionProcessor;
    TransformProcessor transformProcessor;
    TileProcessor tileProcessor;
    LookAtProcessor lookAtProcessor;
    std::unique_ptr<RenderTarget> dummyDepth;
    std::unique_ptr<orvane::RenderQueryPool> queryPool;
    WorkloadConfiguration defaultConfig;

    mutable std::mutex generatedMutex_;
    std::vector<std::unique_ptr<RenderTarget>> generated[3];

    // Scratch of one workload, kept across frames.
    std::unordered_set<RenderTarget *> resizedTargets;
    std::vector<std::pair<RenderTarget *, RenderTarget *>> colorDepthTargets;
    std::vector<BufferUploader *> frameUploaders;

    ProfilingTimer renderFrameTimer{120};
    ProfilingTimer gpuFrameTimer{120};
    GpuTimeLog gpuLog;
    Counters counts;
    std::atomic<uint64_t> idleCount{0};
};

} // namespace Lumir

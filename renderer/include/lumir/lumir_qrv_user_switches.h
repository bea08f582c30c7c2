// The ray-traced lighting add-on: the user's ray-tracing and 2D-texture-edge
// switches (process-wide atomics the settings menu sets from start-up on and
// the renderer reads each frame), and the add-on instance the workload
// queue's framebuffer renderer owns: its frame hooks, the light-preset file
// with hot reload and a safe save, and the preset in force.
//
// No ray-tracing backend runs on this platform, and no trace, filter or
// composite programs ship, so an instance never traces: it still tracks
// frames, loads presets and serves the Lighting editor. Once a device can
// trace and the programs are supplied, it captures the scene, builds the
// acceleration structures and records the trace and composite passes.
#pragma once

#include <array>
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lumir/lumir_qrv_scene.h"
#include "lumir/lumir_qrv_trace.h"
#include "lumir/qrv_logic_raytrace.h"
#include "lumir/qrv_logic_light_presets.h"
#include "orvane/render_interface.h"

namespace Lumir {

class RenderWorker;
struct RenderTarget;

// Reads one environment variable; nullopt when it is not set.
using QrvEnvReader = std::function<std::optional<std::string>(const char *name)>;

struct QrvRoomSettings {
    bool enabled = false;
    float maxExtent = 3000.0f;
    uint32_t count = 3; // generated lights, 1..8
    float height = 0.85f;
};

// An axis-aligned box; the empty box has its minimum above its maximum.
struct QrvBox {
    std::array<float, 3> min{FLT_MAX, FLT_MAX, FLT_MAX};
    std::array<float, 3> max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
};

class QrvRaytracer {
public:
    // Quality 0 Performance .. 3 Ultra; higher values become 3.
    static void setUserSettings(bool enabled, uint32_t quality);
    static bool userEnabled();
    static uint32_t userQuality();
    // No ray-tracing backend runs on this platform: the switch is stored and
    // reported unsupported.
    static bool supported() { return false; }
    // "QRV_RT" fixes the answer for the process when set; else the user's switch.
    static bool active();
    // The editor's override (0 off, positive on) wins; else whether
    // "QRV_RT_SPLIT" is set at all.
    static bool splitScreen();
    static void setSplitScreenOverride(int32_t value);
    // Each "QRV_RT*" switch is read once through this reader. Replacing it
    // forgets every value read so far; tests use it instead of a process per
    // value. An empty reader restores the process environment.
    static void setEnvReader(QrvEnvReader reader);
    static std::optional<std::string> envValue(const char *name);

    // Read-once before the first load; the not-found and forced markers follow.
    static constexpr int64_t NeverLoaded = std::numeric_limits<int64_t>::min();
    static constexpr int64_t NotFound = NeverLoaded + 1;
    static constexpr int64_t ForcedReload = NeverLoaded + 2;

    QrvRaytracer(orvane::RenderDevice *device, orvane::RenderShaderFormat shaderFormat);
    QrvRaytracer(const QrvRaytracer &) = delete;
    QrvRaytracer &operator=(const QrvRaytracer &) = delete;

    // Frame hooks of the render thread.
    void beginWorkload(uint64_t workloadId, float weight);
    void reset();
    bool wantsScene() const;
    bool replacesBlobShadows() const;
    // After the frame's command lists completed: folds the frame's GPU
    // timestamps into averages printed every 300 traced workloads. Only with
    // "QRV_GPU_LOG", which creates the timestamp pool.
    void collectTimings();
    // Once per new workload: the texture window and venue selection, the
    // preset hot-reload cadence and the room fallback.
    void finishPresent();
    // Hashes seen in at least 54 of the last 60 workloads with their largest
    // triangle count, most triangles first. The caller holds presetMutex.
    std::vector<std::pair<uint64_t, uint32_t>> stableTextures() const;
    // Adds a venue matched by the stable textures no venue lists yet; the
    // new index, or -1 with the reason in statusText.
    int32_t newVenueFromScene(const std::string &name);

    // Light-preset file.
    void loadPresets(bool force);
    void applyPresetFile();
    void updateRoomPreset();
    const QrvLogic::LightPreset &activePreset() const;
    QrvLogic::LightPreset activePresetCopy() const;
    void presetOrigin(const QrvLogic::LightPreset &preset, float *out3) const;
    bool savePresets();
    // Marks the file for a forced reload and reloads it (the editor's button).
    void reloadPresets();

    // Scene capture, render thread, only while wantsScene(): the geometry of
    // one framebuffer pair, then the acceleration structures built from it
    // in the frame's set-up command list. `positions` holds three floats per
    // vertex at a 16-byte stride, `indices` 32-bit indices; each size is the
    // byte size the buffer before it is bound with.
    void beginScene(const QrvScene::Matrix &view, const QrvScene::Matrix &projection,
                    const orvane::RenderViewport &viewport, const orvane::RenderBuffer *positions,
                    uint64_t positionsSize, const orvane::RenderBuffer *second, uint64_t secondSize,
                    const orvane::RenderBuffer *indices, uint64_t indicesSize, const orvane::RenderBuffer *alphaA,
                    const orvane::RenderBuffer *alphaB, const orvane::RenderBuffer *alphaC);
    // Nine floats: three world-space positions. Wrestlers stay out of the world box.
    void extendBounds(const float *triangle, bool character);
    // Meshes whose index offset cannot be described in their word are left
    // out (false); their textures still count for venue tracking.
    bool addMesh(uint32_t firstIndex, uint32_t triangleCount, uint32_t vertexCount, bool forceNonOpaque, bool character,
                 bool secondaryFlag, bool alphaTested, uint32_t tileIndex, bool tileFlag, uint64_t textureHash);
    uint32_t chooseSlot() const;
    void recordBuild(RenderWorker *worker);

    // The programs of the passes and their layouts and sets, one set of each
    // kind per frame in flight. Trace set 0: the add-on's resources; set 1:
    // the renderer's frame set. Filter set 0 and composite set 0 likewise the
    // add-on's. The composite pipeline is made here from the two shaders.
    struct TracePrograms {
        std::unique_ptr<orvane::RenderPipeline> trace, filter;
        std::unique_ptr<orvane::RenderPipelineLayout> traceLayout, filterLayout, compositeLayout;
        std::unique_ptr<orvane::RenderShader> compositeVertex, compositePixel;
        std::array<std::unique_ptr<orvane::RenderDescriptorSet>, 3> traceSets, filterSets, compositeSets;
    };
    // None are supplied on this platform; without them the passes record nothing.
    void setTracePrograms(std::unique_ptr<TracePrograms> supplied) { programs = std::move(supplied); }

    // After the raster scene of the pair whose scene was captured: the trace
    // over the part of `target` (the pair's colour target) that can receive
    // light, at a reduced resolution, into the current slot's textures; the
    // filter in the two lighting views. `frameSet` is bound as set 1.
    void recordTrace(RenderWorker *worker, RenderTarget *target, orvane::RenderDescriptorSet *frameSet);
    // With the pair's framebuffer bound: one triangle blending the traced
    // light over the traced rectangle.
    void recordComposite(RenderWorker *worker);

    struct Slot {
        std::unique_ptr<orvane::RenderBuffer> blasBuffer;
        uint64_t blasSize = 0;
        std::unique_ptr<orvane::RenderAccelerationStructure> blas;
        bool valid = false;
        uint64_t builtFrame = 0;
        uint64_t builtWorkload = 0;
        uint32_t meshCount = 0;
        QrvScene::Box bounds;
        bool historyValid = false;
        // Trace textures made for `textureSize`: two ping-pong histories and the output.
        std::array<std::unique_ptr<orvane::RenderTexture>, 2> history;
        uint32_t historyIndex = 0;
        std::unique_ptr<orvane::RenderTexture> output;
        QrvScene::Size textureSize;
        QrvScene::Matrix previousViewProj{};
        static constexpr uint64_t NoTrace = ~uint64_t(0);
        uint64_t lastTrace = NoTrace; // workload id of the last trace
        QrvScene::Matrix traceViewProj{};
        QrvScene::TraceRect traceRect;
        uint32_t traceMeshes = 0;
        uint64_t signature = 0;
        bool darkened = false;
        uint32_t framesSinceTrace = 0;
    };
    static constexpr uint32_t SlotCount = 8;
    // Upload buffers rewritten every build have one copy per frame that may
    // still be in flight; replaced GPU buffers live that long too.
    static constexpr uint32_t FramesInFlight = 3;

    // The scene of the current frame, for the trace and the tests.
    QrvScene::Matrix sceneViewProj{};
    orvane::RenderViewport sceneViewport;
    QrvScene::Rect litRect, sceneRect;
    bool fullScreenTrace = false;
    float receiverRadius = 0.0f, lightX = 0.0f, lightZ = 0.0f;
    QrvScene::Box sceneBounds;
    std::vector<orvane::RenderBottomLevelASMesh> meshes;
    std::vector<uint32_t> meshWords, materialWords;
    std::array<Slot, SlotCount> slots;
    uint32_t currentSlot = 0;
    std::vector<orvane::RenderTopLevelASInstance> instances;
    orvane::RenderBottomLevelASBuildInfo blasInfo;
    orvane::RenderTopLevelASBuildInfo tlasInfo;
    bool sceneWasBuilt() const { return sceneBuilt; }
    bool sceneWasBegun() const { return sceneBegun; }

    // The trace of the current frame, for the composite and the tests.
    float traceScale = 0.0f;
    QrvScene::Size traceSize;
    uint32_t targetWidth = 0, targetHeight = 0;
    QrvScene::TraceRect tracedRect;
    bool tracedEmpty = true;
    std::array<std::unique_ptr<orvane::RenderTexture>, 2> sharedTextures; // four floats; one half float
    QrvTrace::Tuning tuning;
    QrvTrace::Rig rig;
    QrvLogic::MissDarkening missDarkening;

    struct TimingRecord {
        uint32_t flags = 0; // bit n: timestamp n written
        uint32_t meshes = 0, alphaTested = 0, triangles = 0;
        uint64_t tracedPixels = 0;
        bool fullScreen = false;
        uint32_t traceLines = 0;
    };
    TimingRecord timing;
    struct TraceCounters {
        uint32_t reusedTraces = 0, generatedReused = 0;
        std::array<uint32_t, 4> tracedBecause{}; // no previous trace, other pass, darkening, stale
    };
    TraceCounters traceCounters;
    // Running sums of collectTimings, in milliseconds and counts.
    struct TimingSums {
        uint32_t workloads = 0;
        double build = 0, trace = 0, resolve = 0, composite = 0, span = 0, maxSpan = 0;
        uint64_t meshes = 0, alphaTested = 0, triangles = 0, tracedPixels = 0, fullScreen = 0;
    };
    TimingSums timingSums;
    static constexpr uint32_t TimingPeriod = 300;
    static constexpr uint32_t TimestampCount = 7;
    const orvane::RenderBuffer *parameterBuffer() const { return parameterBuffers[buildCopy].get(); }
    const orvane::RenderBuffer *blueNoiseBuffer() const { return blueNoise.get(); }
    orvane::RenderQueryPool *timestampPool() const { return timestamps.get(); }
    const orvane::RenderPipeline *compositePipeline() const { return composite.get(); }
    const orvane::RenderAccelerationStructure *topLevel() const { return tlas.get(); }

    // Test seam: lets the capture, build and passes run on a device without
    // ray tracing; the first call makes what a supported add-on makes at
    // construction.
    void forceSupported(bool on);

    // Counters and state, for the editor and the tests.
    bool isSupported() const { return supportedFlag; }
    uint32_t debugMode() const { return debugModeValue; }
    // The editor's "Debug view" choice, until the next load of the file.
    void setDebugMode(uint32_t mode) { debugModeValue = mode; }
    bool generated() const { return generatedFrame; }
    uint64_t frameCounter() const { return frames; }
    uint64_t workloadCounter() const { return workloads; }
    uint32_t repeatCount() const { return repeats; }
    uint32_t presentCount() const { return presents; }

    // Preset state, guarded by presetMutex (recursive: the editor and the
    // loader call back into applyPresetFile while holding it).
    mutable std::recursive_mutex presetMutex;
    QrvLogic::LightPresetFile parsed; // what the editor edits
    QrvLogic::LightPreset runtimeDefault;
    QrvRoomSettings runtimeRoom;
    QrvLogic::LightPreset runtimeRoomPreset;
    std::vector<QrvLogic::LightPreset> runtimeVenues;
    int32_t activeVenue = -1;
    bool roomActive = false;
    QrvLogic::VenueSelector venueSelector;
    std::string presetPath;
    int64_t presetFileTime = NeverLoaded;
    int32_t editorSelection = -2; // -2 detected, -1 "default", else a venue
    bool dirty = false;
    std::string statusText;
    std::array<char, 64> newVenueName{}; // the editor's name field
    QrvBox lastWorldBounds;
    bool lastWorldBoundsValid = false;

    // Venue tracking. frameTextures (hash -> triangles) and worldBounds are
    // filled by the scene capture of the current workload.
    static constexpr size_t WindowFrames = 60;
    static constexpr uint32_t StableFrames = 54;
    std::unordered_map<uint64_t, uint32_t> frameTextures;
    QrvBox worldBounds;
    std::deque<std::vector<uint64_t>> recentFrames;
    std::unordered_map<uint64_t, uint32_t> windowCounts;
    std::unordered_map<uint64_t, uint32_t> windowMaxTris;
    // Seconds on a steady clock; empty: the process's steady clock. Also
    // times glow flicker and the ambient-occlusion cycle of the trace.
    std::function<double()> clock;

private:
    std::string venueName(int32_t index) const;

    struct GrowingBuffer {
        std::unique_ptr<orvane::RenderBuffer> buffer;
        uint64_t size = 0;
    };
    // Grows `target` to hold `required` bytes; the buffer it replaces is kept
    // until no frame in flight can read it. False when creation failed.
    bool grow(GrowingBuffer &target, uint64_t required, bool halfAgain, orvane::RenderHeapType heap,
              orvane::RenderBufferFlags flags);
    bool upload(GrowingBuffer &target, const void *data, uint64_t bytes, bool halfAgain, orvane::RenderBufferFlags flags);
    void retire(std::unique_ptr<orvane::RenderBuffer> buffer);
    void retire(std::unique_ptr<orvane::RenderAccelerationStructure> structure);
    void retire(std::unique_ptr<orvane::RenderTexture> texture);
    void retire(std::unique_ptr<orvane::RenderPipeline> pipeline);
    void createSupportedResources();
    void stamp(orvane::RenderCommandList *list, uint32_t index);
    std::unique_ptr<orvane::RenderTexture> traceTexture(QrvScene::Size size, orvane::RenderFormat format);
    bool prepareTextures(RenderTarget *target, Slot &slot);
    void prepareComposite(RenderTarget *target);
    void bindTraceSet(orvane::RenderDescriptorSet *set, const Slot &slot);
    void uploadParams(const Slot &slot, bool aoOff);
    void recordFilter(orvane::RenderCommandList *list, Slot &slot, const std::array<uint32_t, 3> &groups);
    void logTrace(RenderTarget *target, bool darkened);
    double now() const;
    void releaseRetired();

    const orvane::RenderBuffer *scenePositions = nullptr, *sceneSecond = nullptr, *sceneIndices = nullptr;
    const orvane::RenderBuffer *sceneAlphaA = nullptr, *sceneAlphaB = nullptr, *sceneAlphaC = nullptr;
    uint64_t scenePositionsSize = 0, sceneSecondSize = 0, sceneIndicesSize = 0;
    GrowingBuffer tlasBuffer, scratchBuffer;
    std::unique_ptr<orvane::RenderAccelerationStructure> tlas;
    std::array<GrowingBuffer, FramesInFlight> instanceBuffers, meshWordBuffers, materialWordBuffers;
    struct Retired {
        uint64_t frame = 0;
        std::unique_ptr<orvane::RenderBuffer> buffer;
        std::unique_ptr<orvane::RenderAccelerationStructure> structure;
        std::unique_ptr<orvane::RenderTexture> texture;
        std::unique_ptr<orvane::RenderPipeline> pipeline;
    };
    std::deque<Retired> retired;
    uint32_t buildCounter = 0;
    size_t buildCopy = 0; // the per-frame copy the current frame uses
    uint32_t lastBuildTriangles = 0;

    std::unique_ptr<TracePrograms> programs;
    std::array<std::unique_ptr<orvane::RenderBuffer>, FramesInFlight> parameterBuffers;
    std::unique_ptr<orvane::RenderBuffer> blueNoise;
    std::unique_ptr<orvane::RenderQueryPool> timestamps;
    std::unique_ptr<orvane::RenderPipeline> composite;
    struct CompositeKey {
        orvane::RenderFormat format = orvane::RenderFormat::UNKNOWN;
        uint32_t samples = 0, debugMode = 0;
        bool operator==(const CompositeKey &) const = default;
    };
    CompositeKey compositeKey;
    float texturesScale = 0.0f; // the scale the shared textures were made at
    uint32_t traceCounter = 0, darknessPasses = 0;
    std::optional<double> firstTrace;

    orvane::RenderDevice *device = nullptr;
    orvane::RenderShaderFormat shaderFormat = orvane::RenderShaderFormat::UNKNOWN;
    bool supportedFlag = false;
    std::atomic<uint32_t> debugModeValue{2}; // "Shadows (normal)"; the editor sets it
    uint32_t envMode = 2;
    bool sceneKept = false;
    bool sceneBegun = false;
    bool sceneBuilt = false;

    bool generatedFrame = false;
    uint64_t frames = 0;
    uint64_t workloads = 0;
    uint32_t repeats = 0;
    uint64_t lastWorkloadId = ~uint64_t(0);
    uint32_t presents = 0;
};

struct QrvTextureEdges {
    // True: 2D textures get smoothed texel edges from the next framebuffer reset.
    static std::atomic<bool> flag;
};

} // namespace Lumir

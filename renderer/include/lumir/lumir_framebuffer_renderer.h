// The framebuffer renderer: turns the framebuffer pairs of one workload into
// GPU work for one displayed frame.
//
// Per frame the caller copies the texture cache's slots (`updateTextureCache`),
// starts the frame (`resetFramebuffers`), builds the GPU tiles, adds every
// pair (`addFramebuffer`: one record per pair with its descriptor sets, one
// `InstanceDrawCall` and one `interop::RenderIndices` per draw call, raster
// scenes in drawing order, viewports and scissors converted to the render
// target with aspect-ratio widening and HUD placement), ends the frame
// (`endFramebuffers`: uploads and descriptor updates), records the set-up
// (`recordSetup`) and then each pair (`recordFramebuffer`). Binds are
// recorded only when they change: vertex and index buffers by instance
// type, scissors and pipelines by value. Consecutive rectangle or raw
// triangle calls that need no state change between them are drawn as one
// run (`drawRun`), the vertex program finding each vertex's call.
//
// Texture slots live in two arrays of the device's capacity: decoded and
// replacement images at set 1, raw TMEM images at set 2; a slot that holds
// nothing of a kind binds a dummy of that kind, so every descriptor is valid
// on devices without partially bound arrays. Slots past the capacity are
// drawn with the dummy slot (the last one).
//
// Ray-traced lighting is asked for only when the device reports
// acceleration structures; otherwise the renderer holds no ray tracer and
// every ray-tracing step is skipped.
//
// Everything runs on one thread (the workload thread), except
// `updateTextureCache`, which takes the texture cache's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lumir/lumir_buffer_uploader.h"
#include "lumir/lumir_descriptor_sets.h"
#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_render_framebuffer_manager.h"
#include "lumir/lumir_shader_description.h"
#include "lumir/lumir_user_configuration.h"
#include "lumir/lumir_workload.h"
#include "lumir/qrv_logic.h"

namespace Lumir {

class RasterShaderCache;
class RenderWorker;
class ShaderLibrary;
class TextureCache;
struct Texture;

namespace interop {
// One per call; the vertex program places the call's positions with its
// screen scale and offset.
struct RenderIndices {
    uint32_t instanceIndex = 0;
    uint32_t faceIndicesStart = 0;
    uint32_t rdpTileIndex = 0;
    uint32_t rdpTileCount = 0;
    uint32_t highlightColor = 0;
    float2 screenScale{};
    float2 screenOffset{};
};
static_assert(sizeof(RenderIndices) == 36);

struct FrameParams {
    uint32_t frameCount = 0;
    uint32_t viewUbershaders = 0;
    float ditherNoiseStrength = 1.0f;
    uint32_t qrvSmooth2DEdges = 0;
};
static_assert(sizeof(FrameParams) == 16);

struct FramebufferParams {
    float2 resolution;
    float2 resolutionScale;
    float horizontalMisalignment = 0.0f;
};
static_assert(sizeof(FramebufferParams) == 20);

// The push block of a raster draw: one call (`verticesPerCall` 0), or a run
// of calls from `renderIndex` on with consecutive render indices, each
// drawing `verticesPerCall` vertices in order from `firstVertex`. With
// `FlagLinearShade` (raw triangles, whose vertices are the rasteriser's
// own) the shade steps straight across the screen as the console's
// coefficients do; only the texture coordinates follow the vertices' w.
struct RasterParams {
    enum Flags : uint32_t { FlagLinearShade = 1 };
    uint32_t renderIndex = 0;
    uint32_t firstVertex = 0;
    uint32_t verticesPerCall = 0;
    uint32_t flags = 0;
};
static_assert(sizeof(RasterParams) == 16);

struct RSPVertexTestZCB {
    float2 resolutionScale;
    uint32_t vertexIndex = 0;
    uint32_t srcIndexStart = 0;
    uint32_t dstIndexStart = 0;
    uint32_t indexCount = 0;
};
static_assert(sizeof(RSPVertexTestZCB) == 24);
} // namespace interop

// What the ray-traced lighting add-on offers the framebuffer renderer. The
// add-on itself lives with the developer tools' lighting. A renderer asked
// for ray tracing always holds one; on a device that cannot trace, the
// add-on takes no scene and records nothing, but still sees every workload.
class FramebufferRaytracer {
public:
    struct SceneView {
        float4x4 view, projection;
        orvane::RenderViewport viewport;
    };
    struct Mesh {
        uint32_t faceIndicesStart = 0, triangleCount = 0, vertexCount = 0, tileIndex = 0;
        uint64_t textureHash = 0;
        bool culled = false, scaled = false, lit = false, alphaTested = false, opaque = false;
    };

    virtual ~FramebufferRaytracer() = default;
    // Render thread, once per workload of a displayed frame, before the
    // renderer's framebuffers are reset.
    virtual void beginWorkload(uint64_t presentId, float weight) = 0;
    // Render thread, after the workload's GPU work has finished.
    virtual void collectTimings() = 0;
    virtual bool active() const = 0;
    virtual void reset() = 0;
    virtual bool wantsScene() const = 0;
    virtual bool replacesBlobShadows() const = 0;
    virtual bool splitScreen() const = 0;
    virtual void beginScene(const SceneView &view, const Workload &workload) = 0;
    virtual void extendBounds(const float3 &worldPosition) = 0;
    virtual void addMesh(const Mesh &mesh) = 0;
    virtual void recordBuild(RenderWorker *worker) = 0;
    virtual void recordTrace(RenderWorker *worker, RenderTarget *colorTarget,
                             FramebufferRendererDescriptorTextureSet *textureSet) = 0;
    virtual void recordComposite(RenderWorker *worker, RenderTarget *colorTarget) = 0;
};

// One draw call as the recording reads it.
struct InstanceDrawCall {
    enum Type : uint32_t { Empty = 0, RSPTriangles = 2, RawTriangles = 3, Rectangle = 4, Clear = 5, VertexTestZ = 6 };
    enum Flags : uint8_t { FlagTestZIndices = 1, FlagPostBlendNoise = 2, FlagPostBlendNegative = 4 };

    uint32_t type = Empty;
    ShaderDescription shaderDescription;        // draws
    orvane::RenderRect clearRect;               // clears
    orvane::RenderColor clearColor;             // clears; depth in r without a colour target
    // A fill whose pixels differ by column (the bytes of an 8-bit image, the
    // halves of a 16-bit one): `clearPhaseCount` colours, each with its
    // columns, from `clearPhaseStart` of the renderer's phases; 0: one clear.
    uint32_t clearPhaseStart = 0;
    uint32_t clearPhaseCount = 0;
    interop::RSPVertexTestZCB vertexTestZ;      // vertex test Z
    const orvane::RenderPipeline *pipeline = nullptr;
    float2 screenScale;
    float2 screenOffset;
    orvane::RenderRect scissor;
    uint32_t start = 0;
    uint32_t triangleCount = 0;
    uint8_t flags = 0;
};

using RasterScene = std::vector<uint32_t>;

class FramebufferRenderer {
public:
    using RaytracerFactory =
        std::function<std::unique_ptr<FramebufferRaytracer>(RenderWorker *worker, uint32_t shaderFormat)>;

    struct DrawParams {
        RenderWorker *worker = nullptr;
        RenderFramebufferStorage *storage = nullptr;
        Workload *workload = nullptr;
        uint32_t framebufferPairIndex = 0;
        uint32_t fbWidth = 0;
        uint32_t fbHeight = 0; // 0: unknown
        uint32_t targetWidth = 0;
        uint32_t targetHeight = 0;
        RasterShaderCache *rasterShaderCache = nullptr;
        float2 resolutionScale{1.0f, 1.0f};
        float aspectRatioSource = 4.0f / 3.0f;
        float aspectRatioTarget = 4.0f / 3.0f;
        float extAspectPercentage = 0.0f;
        float horizontalMisalignment = 0.0f;
        bool ubershadersOnly = false;
        bool postBlendNoise = false;
        bool postBlendNoiseNegative = false;
        uint32_t maxCalls = UINT32_MAX;
    };

    struct Framebuffer {
        std::unique_ptr<orvane::RenderBuffer> paramsBuffer;
        std::unique_ptr<FramebufferRendererDescriptorFramebufferSet> depthReadSet;
        std::unique_ptr<FramebufferRendererDescriptorFramebufferSet> depthWriteSet;
        std::set<RenderTarget *> sampledTargets;
        RenderFramebufferStorage *storage = nullptr;
        std::vector<RasterScene> scenes;
        std::vector<uint32_t> sceneOrder;
        int32_t traceAfterScene = -1;
        orvane::RenderViewport viewport;
    };

    // Recording counts, for tests and benchmarks.
    struct Counters {
        uint32_t draws = 0;      // calls drawn
        uint32_t drawCommands = 0; // draws recorded: a run of merged calls is one
        uint32_t skippedEmptyScissor = 0;
        uint32_t nullPipelines = 0;
        uint32_t uberFallbacks = 0;
    };

    // `rtEnabled` asks for ray-traced lighting: the add-on is made through
    // `raytracerFactory`, on any device.
    FramebufferRenderer(RenderWorker *worker, bool rtEnabled, UserConfiguration::GraphicsAPI api,
                        const ShaderLibrary *library, RaytracerFactory raytracerFactory = {});
    ~FramebufferRenderer();
    FramebufferRenderer(const FramebufferRenderer &) = delete;
    FramebufferRenderer &operator=(const FramebufferRenderer &) = delete;

    void resetFramebuffers(RenderWorker *worker, bool viewUbershaders, float ditherNoiseStrength,
                           const orvane::RenderMultisampling &multisampling);
    void updateTextureCache(TextureCache *cache);
    void createGPUTiles(const DrawCallTile *tiles, uint32_t count, interop::GPUTile *out,
                        const FramebufferManager *manager, TextureCache *cache, uint64_t submissionFrame);
    void addFramebuffer(const DrawParams &params);
    void endFramebuffers(RenderWorker *worker, const DrawBuffers *draw, const OutputBuffers *output, bool unused);
    // `vertexPasses`, when given, records the frame's GPU vertex passes.
    void recordSetup(RenderWorker *worker, const std::vector<BufferUploader *> &uploaders,
                     const std::function<void(RenderWorker *)> &vertexPasses, const OutputBuffers *output, bool unused);
    void recordFramebuffer(RenderWorker *worker, uint32_t framebufferIndex);
    void waitForUploaders();
    void advanceFrame(bool unused);
    void updateMultisampling();

    // The texture-edge setting of the graphics options; the environment
    // variable "QRV_SMOOTH_2D", when set, wins over it.
    void setSmooth2DEdges(bool value) { smooth2DEdgesSetting = value; }
    // In developer mode, frames with more live textures than the device's
    // arrays hold say so.
    void setDeveloperMode(bool value) { developerMode = value; }
    bool isDeveloperMode() const { return developerMode; }
    // Off: every call is a draw of its own (the same pixels, more draws).
    void setMergeDraws(bool value) { mergeDraws = value; }

    bool raytracingActive() const { return raytracer != nullptr && raytracer->active(); }
    // The lighting add-on this renderer owns, or null.
    FramebufferRaytracer *lightingAddOn() const { return raytracer.get(); }
    uint32_t framebufferCount() const { return framebufferCountInFrame; }
    const Framebuffer &framebuffer(uint32_t index) const { return framebuffers[index]; }
    const std::vector<InstanceDrawCall> &instanceList() const { return instances; }
    const std::vector<interop::RenderIndices> &renderIndexList() const { return renderIndices; }
    const interop::FrameParams &frameParameters() const { return frameParams; }
    const Counters &counters() const { return counts; }
    // Slots of each texture array on this device; the last is the dummy slot.
    uint32_t textureCapacity() const { return textureSlotCapacity; }

    // Viewport and scissor conversions from the console's quarter pixels to
    // render-target pixels (origins: 12-bit fractions of fbWidth, 0x800 and
    // above meaning none).
    static orvane::RenderViewport convertViewportRect(const FixedRect &rect, float2 resolutionScale, uint32_t fbWidth,
                                                      float aspect, float ext, float misalignment,
                                                      uint16_t leftOrigin, uint16_t rightOrigin);
    static orvane::RenderRect convertFixedRect(const FixedRect &rect, float2 resolutionScale, uint32_t fbWidth,
                                               float aspect, float ext, int32_t misalignment, uint16_t leftOrigin,
                                               uint16_t rightOrigin);
    // QRV_SMOOTH_2D's text when set (null when unset) against the setting.
    static uint32_t smooth2DEdges(const char *variable, bool setting);
    // How many calls from `scene[position]` on one draw covers. A call
    // joins the one before it when both are rectangles, or both raw
    // triangles, with consecutive render indices and vertex ranges, the
    // first call's vertex count, pipeline and scissor, the same depth access
    // (decal, depth update) and no post-blend noise: nothing is recorded
    // between them, and their triangles reach the target in the same order.
    static uint32_t drawRun(const std::vector<InstanceDrawCall> &instances, const RasterScene &scene,
                            size_t position);

private:
    struct ExtraTextureBinding {
        const orvane::RenderTexture *texture = nullptr;
        uint32_t index = 0;
        const orvane::RenderTextureView *view = nullptr;
    };

    uint32_t getTextureIndex(const FramebufferManager::TileCopy &copy);
    uint32_t getTextureIndex(RenderTarget *target);
    uint32_t nextTextureIndex();
    void createDummies(RenderWorker *worker, const orvane::RenderMultisampling &multisampling);
    void updateShaderDescriptorSet(const DrawBuffers *draw);
    void updateRSPVertexTestZSet(const OutputBuffers *output, const DrawBuffers *draw);
    void bindSlot(uint32_t slot);
    void setupFramebufferRecord(Framebuffer &record, const DrawParams &params);
    void buildHudAnchors(const DrawParams &params, float aspectFactor, std::vector<uint8_t> &anchors);
    void bindRasterState(RenderWorker *worker, Framebuffer &record, bool depthRead);
    void submitDepthAccess(RenderWorker *worker, Framebuffer &record, bool wantRead, bool &currentRead);
    void submitRasterScene(RenderWorker *worker, Framebuffer &record, const RasterScene &scene, bool &depthRead);

    RenderWorker *worker = nullptr;
    const ShaderLibrary *shaderLibrary = nullptr;
    orvane::RenderDevice *device = nullptr;
    std::unique_ptr<BufferUploader> uploader;
    std::unique_ptr<FramebufferRaytracer> raytracer;

    // Copies of the texture cache's slots.
    std::vector<uint32_t> textureVersions;
    std::vector<Texture *> textures;
    std::vector<Texture *> replacementTextures;
    std::vector<uint32_t> freeTextureIndices;
    uint32_t textureCount = 0;
    uint32_t textureCacheGeneration = 0;
    bool useReplacements = true;
    std::vector<ExtraTextureBinding> extraTextureBindings;
    std::vector<orvane::RenderTextureBarrier> extraTextureBarriers;

    std::vector<InstanceDrawCall> instances;
    std::vector<interop::RenderIndices> renderIndices;
    // Colours of the column-patterned fills and their columns' rectangles.
    struct ClearPhase {
        orvane::RenderColor color;
        uint32_t rectStart = 0;
        uint32_t rectCount = 0;
    };
    std::vector<ClearPhase> clearPhases;
    std::vector<orvane::RenderRect> clearRects;
    orvane::RenderInputSlot inputSlots[3];
    orvane::RenderVertexBufferView rspVertexViews[3];
    orvane::RenderVertexBufferView triVertexViews[3];
    orvane::RenderIndexBufferView faceIndexView;
    const orvane::RenderBuffer *testZIndexBuffer = nullptr;
    orvane::RenderIndexBufferView testZIndexView;
    BufferPair renderIndicesBuffers;
    BufferPair frameParamsBuffers;
    const orvane::RenderPipelineLayout *uberLayout = nullptr;
    const orvane::RenderPipeline *postBlendAdd = nullptr;
    const orvane::RenderPipeline *postBlendSub = nullptr;
    const orvane::RenderPipeline *postBlendSubNegative = nullptr;
    std::unique_ptr<FramebufferRendererDescriptorCommonSet> commonSet;
    std::unique_ptr<FramebufferRendererDescriptorTextureSet> textureSet; // set 1: 2D images
    std::unique_ptr<FramebufferRendererDescriptorTextureSet> tmemSet;    // set 2: raw TMEM images
    std::unique_ptr<orvane::RenderTexture> colorDummy, depthDummy, textureDummy, tmemDummy;
    // Bound where a workload has no buffer yet (nothing of that kind drawn).
    std::unique_ptr<orvane::RenderBuffer> emptyBuffer;
    std::unique_ptr<orvane::RenderTextureView> colorDummyView, depthDummyView;
    bool colorDummyReady = false;
    bool depthDummyReady = false;
    bool slotDummiesReady = false;
    std::vector<uint32_t> boundTextureVersions;
    uint32_t boundGeneration = 0;
    bool boundUseReplacements = true;
    bool overflowReported = false;
    std::unique_ptr<RSPVertexTestZDescriptorSet> vertexTestZSet;
    interop::FrameParams frameParams;
    std::vector<Framebuffer> framebuffers;
    uint32_t framebufferCountInFrame = 0;
    std::vector<BufferUploader *> setupUploaders;
    uint32_t textureSlotCapacity = 0;
    bool smooth2DEdgesSetting = false;
    bool developerMode = false;
    bool mergeDraws = true;
    bool multisampled = false;
    Counters counts;
    bool trace = false;
    // Per-scene caches of the recording.
    uint32_t lastInstanceType = UINT32_MAX;
    int32_t lastIndexChoice = -1;
    const orvane::RenderPipeline *lastPipeline = nullptr;
    orvane::RenderRect lastScissor{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    uint32_t rasterStateBinds = 0;
    uint32_t drawCallTraces = 0;
    // Output indices of the vertex-test-Z groups so far in the frame.
    uint32_t testZOutputStart = 0;
};

} // namespace Lumir

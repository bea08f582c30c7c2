// The framebuffer renderer without a GPU: viewport and scissor conversion
// tables, the render framebuffer cache, and pairs built by hand and recorded
// on the recording device (HUD placement, vertex-test-Z groups, skipped
// draws, binds made only on change, the ray tracer's presence, the texture
// slots' limit and evicted textures leaving their slots), and which calls
// one draw covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumir/lumir_framebuffer_renderer.h"
#include "lumir/lumir_qrv_framebuffer_raytracer.h"
#include "lumir/lumir_raster_shader_cache.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir_recording_device.h"

namespace {

using Lumir::FixedRect;
using Lumir::FramebufferRenderer;
using Lumir::InstanceDrawCall;
using Lumir::Projection;
using Lumir::RenderTarget;
using Lumir::float2;
using lumir_test::RecordingDevice;

// An edge with this origin follows neither side of the screen and pivots on the middle. Origins
// that do follow a side count across the width from 0 at the left edge to 0x400 at the right, so
// 0x100 is a quarter of the way and 0x800 lies outside that range.
constexpr uint16_t None = 0x800;

// Quarter-pixel edges are rounded up to whole pixels, squeezed towards their pivot by the aspect
// factor and only then scaled. The result holds a position and a size, so the width is the
// difference of two converted edges and changes when either edge has an origin.
TEST(FramebufferRendererConversions, ViewportRectangles) {
    // (10, 5)-(100, 50) in pixels; fbWidth 320 pivots on 160.
    const FixedRect rect(40, 20, 400, 200);
    // In "widened about the centre" the left edge is (10 - 160) * 0.75 + 160 = 47.5, times 2 is
    // 95; the right edge is (100 - 160) * 0.75 + 160 = 115, times 2 is 230, hence the width 135.
    // In "half-followed origins" the right edge lies halfway between that 115 and (100 - 320) *
    // 0.75 + 320 = 155, so 135 * 2 = 270 = 74 + 196.
    const struct {
        const char *name;
        FixedRect rect;
        float2 scale;
        float aspect, ext, misalignment;
        uint16_t left, right;
        orvane::RenderViewport expected;
    } rows[] = {
        {"plain", rect, {2, 2}, 1.0f, 0.0f, 0.0f, None, None, {20, 10, 180, 90}},
        {"widened about the centre", rect, {2, 2}, 0.75f, 0.0f, 0.0f, None, None, {95, 10, 135, 90}},
        // Edges at pixels 3 and 9 (rounded up from quarter pixels) scale to
        // 4.5 and 13.5, which round away from zero.
        {"rounding", FixedRect(10, 4, 34, 20), {1.5f, 1.5f}, 1.0f, 0.0f, 0.0f, None, None, {5, 2, 9, 6}},
        // A left origin pivots on the left edge, snaps to whole output
        // pixels and takes the misalignment off.
        {"left origin", rect, {2, 2}, 0.75f, 1.0f, 3.0f, 0, None, {11, 10, 219, 90}},
        // Half-followed origins: left at a quarter of the width, right at
        // the right edge (0x400).
        {"half-followed origins", rect, {2, 2}, 0.75f, 0.5f, 0.0f, 0x100, 0x400, {74, 10, 196, 90}},
    };
    for (const auto &row : rows) {
        const orvane::RenderViewport v = FramebufferRenderer::convertViewportRect(
            row.rect, row.scale, 320, row.aspect, row.ext, row.misalignment, row.left, row.right);
        EXPECT_FLOAT_EQ(v.x, row.expected.x) << row.name;
        EXPECT_FLOAT_EQ(v.y, row.expected.y) << row.name;
        EXPECT_FLOAT_EQ(v.width, row.expected.width) << row.name;
        EXPECT_FLOAT_EQ(v.height, row.expected.height) << row.name;
        // The depth range does not depend on the rectangle, so it has no column in the table.
        EXPECT_EQ(v.minDepth, 0.0f);
        EXPECT_EQ(v.maxDepth, 1.0f);
    }
}

// Unlike the viewport, a scissor comes back as four integer edges. It rounds outwards
// horizontally, so a partly covered column of output pixels stays inside it.
TEST(FramebufferRendererConversions, ScissorRectangles) {
    const FixedRect rect(40, 20, 400, 200);
    // In "widening out" the edges 2.5 and 8.5 become 3 and 9, scale to 4.5 and 13.5 and land on 4
    // and 14. In "odd width" the right edge is (321 - 160) * 0.5 + 160 = 240.5, so 241. In "right
    // origin at the edge" the left edge still pivots on the middle, (85 * 3 = 255), while the
    // right one is (100 - 320) * 0.5 + 320 = 210, times 3 is 630, less the misalignment of 1 is
    // 629.
    const struct {
        const char *name;
        FixedRect rect;
        uint32_t fbWidth;
        float2 scale;
        float aspect, ext;
        int32_t misalignment;
        uint16_t left, right;
        orvane::RenderRect expected;
    } rows[] = {
        {"null", FixedRect(), 320, {2, 2}, 1.0f, 0.0f, 0, None, None, {0, 0, 0, 0}},
        {"plain", rect, 320, {2, 2}, 1.0f, 0.0f, 0, None, None, {20, 10, 200, 100}},
        // Left floors, right ceils; top and bottom round to nearest.
        {"widening out", FixedRect(10, 4, 34, 20), 320, {1.5f, 1.5f}, 1.0f, 0.0f, 0, None, None, {4, 2, 14, 8}},
        // Odd widths pivot on the integer half (160, not 160.5).
        {"odd width", FixedRect(0, 0, 1284, 960), 321, {1, 1}, 0.5f, 0.0f, 0, None, None, {80, 0, 241, 240}},
        {"left origin", rect, 320, {2, 2}, 0.75f, 1.0f, 3, 0, None, {11, 10, 230, 100}},
        {"right origin at the edge", rect, 320, {3, 3}, 0.5f, 1.0f, 1, None, 0x400, {255, 15, 629, 150}},
    };
    // The first row is a default-constructed rectangle, the null one. It has to give zeros on all
    // four sides, an empty scissor, instead of going through the rounding and pivoting of a real
    // rectangle.
    for (const auto &row : rows) {
        const orvane::RenderRect r = FramebufferRenderer::convertFixedRect(row.rect, row.scale, row.fbWidth, row.aspect,
                                                                           row.ext, row.misalignment, row.left,
                                                                           row.right);
        EXPECT_EQ(r.left, row.expected.left) << row.name;
        EXPECT_EQ(r.top, row.expected.top) << row.name;
        EXPECT_EQ(r.right, row.expected.right) << row.name;
        EXPECT_EQ(r.bottom, row.expected.bottom) << row.name;
    }
}

// A null first argument stands for a variable that is not set, and only then does the setting
// decide. A value that is present decides alone: "0" gives 0 even with the setting on.
TEST(FramebufferRendererSettings, TheEnvironmentVariableWinsOverTheTextureEdgeSetting) {
    EXPECT_EQ(FramebufferRenderer::smooth2DEdges(nullptr, false), 0u);
    EXPECT_EQ(FramebufferRenderer::smooth2DEdges(nullptr, true), 1u);
    EXPECT_EQ(FramebufferRenderer::smooth2DEdges("1", false), 1u);
    EXPECT_EQ(FramebufferRenderer::smooth2DEdges("0", true), 0u);
    EXPECT_EQ(FramebufferRenderer::smooth2DEdges("", true), 0u);
}

// drawRun tells how many scene positions, counted from the given one, a single draw can cover.
// Each row lists calls and the run lengths expected when the scene is walked from start to end, so
// the lengths in a row add up to the number of positions in its scene.
TEST(FramebufferRendererDrawRuns, CallsJoinOnlyWhereNothingIsRecordedBetweenThem) {
    enum Kind { Rect, Raw, Indexed, Clear };
    // The defaults describe a plain two-triangle rectangle, and the constants below spell out
    // fields only up to the last one that differs. They are initialised by position, so moving a
    // field here changes what they mean.
    struct Call {
        Kind kind = Rect;
        int pipeline = 0;
        int scissor = 0;
        uint32_t triangles = 2;
        uint32_t gap = 0; // vertices skipped before the call
        uint32_t otherModeL = 0;
        uint8_t flags = 0;
    };
    const Call R{}, T{Raw, 0, 0, 1}, S1{Rect, 0, 1}, P1{Rect, 1}, Gap{Rect, 0, 0, 2, 6}, Four{Rect, 0, 0, 4};
    // These differ from R only in the depth bits of the other mode's low word. What splits a run
    // is a change in how depth is accessed: R followed by Zcmp stays one run of 2, while the step
    // to Decal and the step to Zupd each start a new one.
    const Call Zcmp{Rect, 0, 0, 2, 0, 0x10}, Decal{Rect, 0, 0, 2, 0, 0xC00}, Zupd{Rect, 0, 0, 2, 0, 0x20};
    const Call Noise{Rect, 0, 0, 2, 0, 0, InstanceDrawCall::FlagPostBlendNoise};
    const Call Negative{Rect, 0, 0, 2, 0, 0, InstanceDrawCall::FlagPostBlendNoise | InstanceDrawCall::FlagPostBlendNegative};
    const Call Raw2{Raw}, Tri{Indexed}, Fill{Clear}, Empty{Rect, 0, 0, 0};
    const struct {
        const char *name;
        std::vector<Call> calls;
        std::vector<uint32_t> scene; // empty: every call in order
        std::vector<uint32_t> runs;
    } rows[] = {
        {"rectangles in a row", {R, R, R, R}, {}, {4}},
        {"raw triangles of one triangle each", {T, T, T}, {}, {3}},
        {"a pipeline change", {R, R, P1, P1}, {}, {2, 2}},
        {"a scissor change", {R, S1, S1}, {}, {1, 2}},
        {"vertices skipped", {R, R, Gap, R}, {}, {2, 2}},
        {"another vertex count", {R, Four, Four}, {}, {1, 2}},
        {"rectangles then raw triangles", {R, R, Raw2, Raw2}, {}, {2, 2}},
        {"indexed triangles", {Tri, Tri}, {}, {1, 1}},
        {"post-blend noise", {R, Noise, Negative, R, R}, {}, {1, 1, 1, 2}},
        {"depth access: decal and depth update split, a compare alone does not", {R, Zcmp, Decal, Decal, Zupd, Zupd},
         {}, {2, 2, 2}},
        {"a fill between", {R, Fill, R}, {}, {1, 1, 1}},
        {"render indices apart in the scene", {R, R, R, R}, {0, 2, 3}, {1, 2}},
        {"calls without triangles", {Empty, Empty}, {}, {1, 1}},
    };
    // Only the two distinct addresses matter, to tell one pipeline from another. They point at
    // plain integers, so drawRun may compare them but must not look behind them.
    const int pipelines[2] = {};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<InstanceDrawCall> instances;
        uint32_t next = 0;
        for (const Call &c : row.calls) {
            InstanceDrawCall &instance = instances.emplace_back();
            // Indexed by Kind, so the order here has to match the enum's.
            const InstanceDrawCall::Type types[] = {InstanceDrawCall::Rectangle, InstanceDrawCall::RawTriangles,
                                                    InstanceDrawCall::RSPTriangles, InstanceDrawCall::Clear};
            instance.type = types[c.kind];
            instance.pipeline = reinterpret_cast<const orvane::RenderPipeline *>(&pipelines[c.pipeline]);
            instance.scissor = c.scissor == 0 ? orvane::RenderRect{0, 0, 320, 240} : orvane::RenderRect{0, 0, 160, 240};
            instance.triangleCount = c.triangles;
            // Vertices lie back to back at three per triangle, and a call can join the one before
            // it only if it starts where that one ended. In "vertices skipped" the starts are 0,
            // 6, 18 (12 plus the gap of 6) and 24: the third call begins a new run and the fourth,
            // which touches it, joins.
            instance.start = next + c.gap;
            next = instance.start + 3 * c.triangles;
            instance.shaderDescription.otherMode.L = c.otherModeL;
            instance.flags = c.flags;
        }
        // The scene holds indices into the instances and may leave some out. With {0, 2, 3}, call
        // 0 ends at vertex 6 and call 2 starts at 12, so the first run is 1; calls 2 and 3 meet at
        // vertex 18 and make a run of 2.
        Lumir::RasterScene scene = row.scene;
        if (scene.empty()) {
            scene.resize(instances.size());
            std::iota(scene.begin(), scene.end(), 0u);
        }
        std::vector<uint32_t> runs;
        for (size_t position = 0; position < scene.size();) {
            // A run has to be at least 1, also for a call without triangles. A zero would leave
            // the position where it is and this loop would not end.
            const uint32_t run = FramebufferRenderer::drawRun(instances, scene, position);
            runs.push_back(run);
            position += run;
        }
        EXPECT_EQ(runs, row.runs);
    }
}

// A target with a size but no textures, as the recording device needs.
struct SizedTarget : RenderTarget {
    SizedTarget(uint32_t address, Lumir::Framebuffer::Type type, uint32_t w, uint32_t h)
        : RenderTarget(address, type, {}, false) {
        width = w;
        height = h;
    }
};

// Pointers and counters are read together here: an equal pointer shows that the same storage came
// back for a key, and framebuffersCreated shows whether it was built anew. A rebuild in place
// keeps the pointer and raises the count.
TEST(RenderFramebufferCache, BuildsOnceRebuildsStaleStoragesAndDropsThoseOfATarget) {
    RecordingDevice device;
    Lumir::RenderFramebufferManager manager(&device);
    RenderTarget color(0x100, Lumir::Framebuffer::Color, {}, false);
    RenderTarget depth(0x200, Lumir::Framebuffer::Depth, {}, false);
    RenderTarget other(0x300, Lumir::Framebuffer::Color, {}, false);
    // Assigning the textures directly leaves textureRevision alone, so a storage goes stale only
    // where the test raises the revision or passes another target.
    for (RenderTarget *target : {&color, &depth, &other}) {
        target->texture = device.createTexture(orvane::RenderTextureDesc::Texture2D(8, 8, 1, orvane::RenderFormat::R8G8B8A8_UNORM));
    }
    Lumir::RenderFramebufferKey colorOnly;
    colorOnly.colorTargetKey = {0x100, 320, 2, Lumir::Framebuffer::Color};
    Lumir::RenderFramebufferKey depthOnly;
    depthOnly.depthTargetKey = {0x200, 320, 2, Lumir::Framebuffer::Depth};
    Lumir::RenderFramebufferKey both = colorOnly;
    both.depthTargetKey = depthOnly.depthTargetKey;
    // Equal to `both` except for the override id. It is fetched with another colour target below,
    // so if the two keys shared an entry, each lookup would find the other's target and rebuild
    // the storage.
    Lumir::RenderFramebufferKey overridden = both;
    overridden.overrideId = 1;

    Lumir::RenderFramebufferStorage *a = manager.get(colorOnly, &color, nullptr);
    EXPECT_EQ(device.framebuffersCreated, 1u);
    EXPECT_EQ(a->depthReadFramebuffer, nullptr) << "no depth: no depth-read framebuffer";
    // The count goes from 1 to 3 because a depth target costs two framebuffers, one that can write
    // depth and one that binds it read-only. The colour-only storage above needed just one.
    Lumir::RenderFramebufferStorage *d = manager.get(depthOnly, nullptr, &depth);
    EXPECT_EQ(device.framebuffersCreated, 3u);
    const auto *written = static_cast<const lumir_test::RecordingFramebuffer *>(d->framebuffer.get());
    const auto *readOnly = static_cast<const lumir_test::RecordingFramebuffer *>(d->depthReadFramebuffer.get());
    ASSERT_NE(readOnly, nullptr);
    EXPECT_TRUE(written->colors.empty());
    EXPECT_FALSE(written->depthReadOnly);
    EXPECT_TRUE(readOnly->depthReadOnly);
    Lumir::RenderFramebufferStorage *b = manager.get(both, &color, &depth);
    EXPECT_NE(manager.get(overridden, &other, &depth), b) << "an override id is an entry of its own";
    EXPECT_EQ(manager.get(colorOnly, &color, nullptr), a);
    const uint32_t built = device.framebuffersCreated;
    EXPECT_EQ(manager.get(both, &color, &depth), b);
    EXPECT_EQ(device.framebuffersCreated, built) << "unchanged targets reuse the storage";

    // A re-created texture makes the storage stale: rebuilt in place, with
    // the process-wide hit number while it is below the logged count.
    const uint32_t before = Lumir::RenderFramebufferManager::staleRebuildCount();
    color.textureRevision++;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(manager.get(both, &color, &depth), b);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(device.framebuffersCreated, built + 2);
    // The storage remembers the revision it was built from. If the rebuild did not store the new
    // one, the next lookup with unchanged targets would find it stale again.
    EXPECT_EQ(b->colorTargetRevision, color.textureRevision);
    // The hit counter belongs to the process, not to this manager, so rebuilds in tests that ran
    // earlier may already have used up the logged ones. The message is expected only while some
    // are left.
    if (before < Lumir::RenderFramebufferManager::LoggedStaleRebuilds) {
        EXPECT_EQ(log, "[qrv][fbcache] STALE framebuffer storage detected - rebuilding (hit #" +
                           std::to_string(before + 1) + ")\n");
    }
    // Past the logged count every rebuild is silent.
    ::testing::internal::CaptureStderr();
    // One rebuild more than the limit, so the counter ends past it whatever it stood at before the
    // test.
    for (uint32_t i = 0; i < Lumir::RenderFramebufferManager::LoggedStaleRebuilds + 1; i++) {
        color.textureRevision++;
        manager.get(both, &color, &depth);
    }
    const std::string more = ::testing::internal::GetCapturedStderr();
    // With a limit of 20 and a counter that started at 0, the rebuild above was hit 1. The loop
    // then makes hits 2 to 22, of which 2 to 20 are printed: 20 - 1 = 19 lines. The min keeps the
    // unsigned subtraction from wrapping when the counter was already past the limit.
    const uint32_t logged = Lumir::RenderFramebufferManager::LoggedStaleRebuilds - std::min(before + 1, 20u);
    EXPECT_EQ(size_t(std::count(more.begin(), more.end(), '\n')), logged);
    EXPECT_EQ(more.find("hit #21"), std::string::npos);
    // Other targets for the same key rebuild it too.
    EXPECT_EQ(manager.get(colorOnly, &other, nullptr), a);
    // `other` still has the revision `color` had when this storage was built, so the revision
    // alone would not show the change. The target itself has to be compared as well.
    EXPECT_EQ(a->colorTarget, &other);

    // Dropping a target drops every storage built on it, as colour or depth.
    EXPECT_EQ(manager.storageCount(), 4u);
    // Of the four storages (colour only, depth only, both, and the override) the last three are
    // built on `depth`, which leaves one.
    manager.destroyAllWithRenderTarget(&depth);
    EXPECT_EQ(manager.storageCount(), 1u);
    EXPECT_EQ(manager.get(colorOnly, &other, nullptr), a) << "the others stay";
    manager.destroyAll();
    EXPECT_EQ(manager.storageCount(), 0u);
}

// One hand-built workload and a renderer on the recording device.
class FramebufferRendererRecording : public ::testing::Test {
protected:
    // The texture count is set before a test can make its renderer, because the renderer's texture
    // capacity follows from it. The workload has to be begun before pairs are added to it.
    void SetUp() override {
        device.capabilities.boundlessTextureCount = 8;
        worker = std::make_unique<Lumir::RenderWorker>(&device, "Workload Graphics",
                                                       orvane::RenderCommandListType::DIRECT);
        library.setupCommonShaders(&renderInterface, &device);
        workload.begin(1);
    }
    // The renderer goes first, then the shader cache that its draw parameters pointed to, both
    // while the device and the worker still exist.
    void TearDown() override {
        renderer.reset();
        cache.reset();
    }

    // The factory runs while the renderer is being constructed, and only if ray tracing is asked
    // for, so a test sets the device's capabilities before calling this. On a second call the new
    // renderer is built before the old one is destroyed.
    void makeRenderer(bool rtEnabled = false, FramebufferRenderer::RaytracerFactory factory = {}) {
        renderer = std::make_unique<FramebufferRenderer>(worker.get(), rtEnabled,
                                                         Lumir::UserConfiguration::GraphicsAPI::Vulkan, &library,
                                                         std::move(factory));
    }
    // The draws below use ubershaders only, so the uber shader's pipelines must exist before
    // anything is recorded. The wait at the end sees to that. Tests that check only instances, or
    // record only clears, do without this cache.
    void makeShaderCache() {
        cache = std::make_unique<Lumir::RasterShaderCache>(1, 1);
        cache->setup(&device, orvane::RenderShaderFormat::SPIRV, &library, {});
        cache->getGPUShaderUber()->waitForPipelineCreation();
    }

    // The two addresses match those of `color` and `depth` below. The draw rectangle is in quarter
    // pixels, so the whole 320x240 screen is 1280 by 960.
    Lumir::FramebufferPair &addPair() {
        workload.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
        Lumir::FramebufferPair &pair = workload.fbPairs[workload.currentFramebufferPairIndex()];
        pair.drawRect = FixedRect(0, 0, 320 * 4, 240 * 4);
        return pair;
    }
    // Appends a call to a new projection of `type` unless the last one has it.
    Lumir::GameCall &addCall(Lumir::FramebufferPair &pair, Projection::Type type, uint32_t transformIndex = 0) {
        // Neighbouring calls of one type share a projection and a change of type opens the next
        // one, so rectangle, triangle, rectangle gives three projections. The order in which a
        // test adds its calls therefore decides how the pair is divided.
        if (!pair.inProjection(transformIndex, type)) pair.changeProjection(transformIndex, type);
        Lumir::GameCall call;
        // The index runs on through the workload's projections, because it comes from the
        // workload's own count and not from the projection's.
        call.callDesc.callIndex = workload.drawCallCount++;
        call.callDesc.triangleCount = 2;
        call.callDesc.scissor = FixedRect(0, 0, 320 * 4, 240 * 4);
        pair.addGameCall(call);
        // The pair stores a copy of the local call, so the reference handed back is to the stored
        // one. Tests fill in further fields through it, and do so before they add the next call.
        Projection &projection = pair.projections[pair.projectionCount - 1];
        return projection.gameCalls[projection.gameCallCount - 1];
    }
    // A rectangle call at (x0, y0)-(x1, y1) pixels.
    Lumir::GameCall &addRect(Lumir::FramebufferPair &pair, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        Lumir::GameCall &call = addCall(pair, Projection::Rectangle);
        call.callDesc.rect = FixedRect(x0 * 4, y0 * 4, x1 * 4, y1 * 4);
        return call;
    }
    // A full-screen 320x240 viewport at index 0.
    void addViewport() {
        // Both triples hold (160, 120), the centre and the half extents, so x runs from 160 - 160
        // = 0 to 160 + 160 = 320 and y from 0 to 240. With no origin on either side the viewport
        // pivots on the middle.
        Lumir::DrawData &data = workload.drawData;
        data.viewports.assign(1, {{160, 120, 511}, {160, 120, 511}});
        data.viewportClipRatios = {1, 1, -1, -1};
        data.viewportOrigins = {None};
    }

    // The targets reach the renderer through `storage`, so a test points it at its colour and
    // depth targets before drawing. The shader cache is null in tests that did not make one. The
    // output size follows from the scale: 320 * 1.5 gives a width of 480.
    FramebufferRenderer::DrawParams params(float2 scale, float aspectTarget, float ext) {
        FramebufferRenderer::DrawParams p;
        p.worker = worker.get();
        p.storage = &storage;
        p.workload = &workload;
        p.framebufferPairIndex = workload.currentFramebufferPairIndex();
        p.fbWidth = 320;
        p.fbHeight = 240;
        p.resolutionScale = scale;
        p.targetWidth = uint32_t(320 * scale.x);
        p.targetHeight = uint32_t(240 * scale.y);
        p.aspectRatioTarget = aspectTarget;
        p.extAspectPercentage = ext;
        p.rasterShaderCache = cache.get();
        p.ubershadersOnly = true;
        return p;
    }
    // Starts over on each call: the renderer is reset and the pairs are added again in index
    // order. The instance list then describes the latest call only, which lets a test draw the
    // same workload again with another scale, target or fill colour.
    void drawAll(float2 scale = {1, 1}, float aspectTarget = 4.0f / 3.0f, float ext = 0.0f) {
        renderer->resetFramebuffers(worker.get(), false, 1.0f, {});
        for (uint32_t p = 0; p < workload.fbPairCount; p++) {
            FramebufferRenderer::DrawParams drawParams = params(scale, aspectTarget, ext);
            drawParams.framebufferPairIndex = p;
            renderer->addFramebuffer(drawParams);
        }
    }
    // Records the frame and returns the names of the calls of its pairs.
    std::vector<std::string> record() {
        // Needs a drawAll before it. The frame is closed first, then the setup is recorded, and
        // only then the pairs, one by one in the order they were added.
        renderer->endFramebuffers(worker.get(), &workload.drawBuffers, &workload.outputBuffers, false);
        renderer->recordSetup(worker.get(), {}, {}, &workload.outputBuffers, false);
        // Drops what the setup recorded, so the names and counts the tests check come from the
        // pairs alone. The log keeps the pairs' calls afterwards for tests that look at arguments.
        device.log.clear();
        for (uint32_t p = 0; p < renderer->framebufferCount(); p++) renderer->recordFramebuffer(worker.get(), p);
        // Both places that call endFramebuffers wait here before the test touches the workload or
        // its buffers again.
        renderer->waitForUploaders();
        return device.callNames();
    }
    static size_t count(const std::vector<std::string> &names, const char *name) {
        return size_t(std::count(names.begin(), names.end(), name));
    }

    lumir_test::RecordingInterface renderInterface;
    // Members are destroyed in reverse order of declaration, so the device outlives the worker,
    // the shader cache, the storage and the renderer. Keep it above them.
    RecordingDevice device;
    std::unique_ptr<Lumir::RenderWorker> worker;
    Lumir::ShaderLibrary library{false, false};
    std::unique_ptr<Lumir::RasterShaderCache> cache;
    Lumir::Workload workload;
    SizedTarget color{0x100000, Lumir::Framebuffer::Color, 320, 240};
    SizedTarget depth{0x200000, Lumir::Framebuffer::Depth, 320, 240};
    // Filled by hand instead of through a framebuffer manager. A null colour target in it is a
    // case of its own, used for fills that clear depth.
    Lumir::RenderFramebufferStorage storage;
    std::unique_ptr<FramebufferRenderer> renderer;
};

// The instances come out in the order of the calls: 0 is the scene, 1 the 2D element, 2 the right
// rectangle and 3 the spanning one. Placement shows up as a shift in screenOffset, so nothing has
// to be recorded.
TEST_F(FramebufferRendererRecording, HudElementsAfterTheSceneHugTheEdgesOfAWideScreen) {
    addViewport();
    Lumir::DrawData &data = workload.drawData;
    // Vertices 0-2 are 3D (w 2); 3-5 are a 2D element at the left (w 1).
    for (int v = 0; v < 6; v++) data.clipPositions.push_back({0, 0, 0, v < 3 ? 2.0f : 1.0f});
    data.screenPositions = {{100, 100, 0}, {200, 100, 0}, {150, 200, 0}, {10, 10, 0}, {40, 10, 0}, {10, 30, 0}};
    data.faceIndices = {0, 1, 2, 3, 4, 5};
    data.worldIndices.assign(6, 0);
    storage.colorTarget = &color;
    storage.depthTarget = &depth;
    Lumir::FramebufferPair &pair = addPair();
    // `face` is the first index of a one-triangle call, so the calls use vertices 0 to 2 and 3 to
    // 5. Both sit in the same perspective projection; what sets the 2D element apart is the w of 1
    // on its vertices.
    for (uint32_t face : {0u, 3u}) {
        Lumir::GameCall &call = addCall(pair, Projection::Perspective);
        call.callDesc.triangleCount = 1;
        call.faceIndicesStart = face;
    }
    addRect(pair, 280, 10, 310, 30);  // right
    addRect(pair, 0, 200, 320, 240);  // spans the screen: no HUD element

    // Instance offsets x of: the 2D call, the right rectangle.
    const auto offsets = [&] {
        const std::vector<InstanceDrawCall> &instances = renderer->instanceList();
        return std::pair<float, float>{instances[1].screenOffset.x, instances[2].screenOffset.x};
    };
    makeRenderer();
    // 4:3 output: no placement. The right rectangle sits at 280..310.
    drawAll({1, 1}, 4.0f / 3.0f, 1.0f);
    auto [left43, right43] = offsets();
    // Half an output pixel: the range from -1 to 1 spans 320 pixels, so one pixel is 2/320 and
    // half of it is 1/320. At a width of 480 the same term becomes 1/480.
    EXPECT_FLOAT_EQ(left43, 1.0f / 320);
    EXPECT_FLOAT_EQ(right43, (295.0f - 160) / 160 + 1.0f / 320);

    // 2:1 output (scale 1.5 x 1): the scene widens, the 2D element moves
    // left by the widening and the rectangle pivots on the right edge.
    drawAll({1.5f, 1}, 2.0f, 1.0f);
    // The right rectangle keeps its distance to the edge: 320 - 310 = 10 pixels on the 4:3 output
    // and 480 - 470 = 10 on the wide one.
    auto [leftWide, rightWide] = offsets();
    // 4:3 divided by 2:1 is 2/3. Squeezed by that about the middle, the left edge of the 2D layer
    // would lie at -2/3; the shift by a further 1/3 puts it at -1, the edge of the wide output.
    const float aspectFactor = 1.0f / 1.5f;
    EXPECT_FLOAT_EQ(leftWide, 1.0f / 480 - (1 - aspectFactor));
    // ((x - 320) * 2/3 + 320) * 1.5 for x = 280 and 310: 440 and 470.
    EXPECT_FLOAT_EQ(rightWide, (455.0f - 240) / 240 + 1.0f / 480);
    EXPECT_FLOAT_EQ(renderer->instanceList()[3].screenOffset.x, 1.0f / 480) << "the spanning rectangle stays";
}

// Mode 1 opens a group, mode 2 closes it, and the draws with mode 0 in between belong to it. The
// opening call becomes an instance that names the group's source indices, output position and
// index count, and the group's draws then start in the output instead of the face indices.
TEST_F(FramebufferRendererRecording, VertexTestZGroupsCountTheIndicesOfTheirDraws) {
    addViewport();
    workload.drawData.faceIndices.assign(64, 0);
    workload.drawData.worldIndices.assign(4, 0);
    storage.colorTarget = &color;
    storage.depthTarget = &depth;
    Lumir::FramebufferPair &pair = addPair();
    // The first group takes the indices 3 to 17, 6 for one draw and 9 for the next, and puts them
    // at 0 to 14. The second takes 27 to 38 and puts them at 15 to 26. The draw at 21 lies between
    // the groups and stays out of both.
    const struct {
        uint8_t mode;
        uint32_t triangles, faceStart;
    } calls[] = {{1, 1, 0}, {0, 2, 3}, {0, 3, 9}, {2, 1, 18}, {0, 1, 21}, {1, 1, 24}, {0, 4, 27}};
    for (const auto &c : calls) {
        Lumir::GameCall &call = addCall(pair, Projection::Perspective);
        call.callDesc.vertexTestZMode = c.mode;
        call.callDesc.vertexTestZIndex = 7;
        call.callDesc.triangleCount = c.triangles;
        call.faceIndicesStart = c.faceStart;
    }
    makeRenderer();
    drawAll({2, 2});
    const std::vector<InstanceDrawCall> &instances = renderer->instanceList();
    ASSERT_EQ(instances.size(), 7u);
    EXPECT_EQ(instances[0].type, InstanceDrawCall::VertexTestZ);
    EXPECT_EQ(instances[0].vertexTestZ.vertexIndex, 7u);
    EXPECT_EQ(instances[0].vertexTestZ.srcIndexStart, 3u);
    EXPECT_EQ(instances[0].vertexTestZ.dstIndexStart, 0u);
    EXPECT_EQ(instances[0].vertexTestZ.indexCount, 15u) << "3 x (2 + 3) triangles";
    EXPECT_EQ(instances[0].vertexTestZ.resolutionScale.x, 2.0f);
    EXPECT_EQ(instances[1].start, 0u);
    // Past the 3 x 2 indices of the draw before it in the group.
    EXPECT_EQ(instances[2].start, 6u);
    EXPECT_EQ(instances[1].flags & InstanceDrawCall::FlagTestZIndices, InstanceDrawCall::FlagTestZIndices);
    EXPECT_EQ(instances[3].type, InstanceDrawCall::Empty) << "the group's end";
    EXPECT_EQ(instances[4].start, 21u) << "outside a group: the face indices";
    EXPECT_EQ(instances[4].flags, 0u);
    EXPECT_EQ(instances[5].vertexTestZ.dstIndexStart, 15u) << "output indices run on across groups";
    EXPECT_EQ(instances[5].vertexTestZ.indexCount, 12u) << "a group open at the end of the pair";
    EXPECT_EQ(instances[6].start, 15u);
    EXPECT_EQ(renderer->renderIndexList().size(), 7u);
    // The render index keeps the draw's place in the face indices, 9, although the instance's own
    // start has moved to 6 in the output.
    EXPECT_EQ(renderer->renderIndexList()[2].faceIndicesStart, 9u);
}

// Each fill becomes a Clear instance instead of a drawn rectangle. Which target it clears follows
// from the storage at the time of drawAll, so the second half of the test draws again after taking
// the colour target away.
TEST_F(FramebufferRendererRecording, FillsClearWholeTargetsOrRectanglesAndDepthWithoutColour) {
    storage.colorTarget = &color;
    storage.depthTarget = &depth;
    Lumir::FramebufferPair &pair = addPair();
    for (auto [x1, y1] : {std::pair{319, 239}, std::pair{99, 49}}) {
        // 319 * 4 is 1276 and with the two low bits set 1279, a quarter pixel short of 320, so the
        // first fill covers the whole target. For 99 the edge is 399, which rounds up to the
        // exclusive right edge of 100 checked below.
        Lumir::GameCall &fill = addRect(pair, 0, 0, x1, y1);
        fill.callDesc.rect.lrx |= 3; // fill mode covers the lower-right pixel
        fill.callDesc.rect.lry |= 3;
        fill.callDesc.otherMode.H = 3u << 20;
        fill.callDesc.fillColor = 0xF801F801u;
    }
    makeRenderer();
    drawAll();
    const std::vector<InstanceDrawCall> &instances = renderer->instanceList();
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances[0].type, InstanceDrawCall::Clear);
    EXPECT_EQ(instances[0].clearColor.r, 1.0f);
    EXPECT_EQ(instances[0].clearColor.g, 0.0f);
    EXPECT_EQ(instances[0].clearColor.a, 1.0f);
    EXPECT_EQ(instances[1].clearRect.right, 100);
    EXPECT_EQ(instances[1].clearRect.bottom, 50);
    // The fill that covers only part of the target is a clear as well, limited by its rectangle.
    // No shader cache was made for this test, as clears bind no pipeline.
    std::vector<std::string> names = record();
    EXPECT_EQ(count(names, "clearColor"), 2u);

    // The same pair without a colour target clears depth to the fill's
    // low half read as a 16-bit depth.
    storage.colorTarget = nullptr;
    // Only the first fill gets a new value, and only its instance is checked for it; the second
    // still counts as a depth clear.
    workload.fbPairs[0].projections[0].gameCalls[0].callDesc.fillColor = 0x40004000u;
    drawAll();
    // A depth clear carries its value in the red channel of the clear colour.
    EXPECT_FLOAT_EQ(renderer->instanceList()[0].clearColor.r, Lumir::ColorConverter::D16::toF(0x4000));
    names = record();
    EXPECT_EQ(count(names, "clearDepthStencil"), 2u);
    EXPECT_EQ(count(names, "clearColor"), 0u);
    EXPECT_EQ(count(names, "setGraphicsPipelineLayout"), 0u) << "no raster state without a colour target";
}

// Of the seven calls, six reach the command list. State that the previous draw left in place is
// expected to stay bound, so the number of bind calls tells how often something really changed.
TEST_F(FramebufferRendererRecording, BindsOnlyWhatChangesAndSkipsEmptyScissors) {
    makeShaderCache();
    // The raw vertices as the draw-data upload leaves them.
    workload.drawData.triPosFloats.assign(4 * 6 * 7, 0.0f);
    workload.drawBuffers.triPosBuffer.gpuBuffer =
        device.createBuffer(orvane::RenderBufferDesc::DefaultBuffer(4 * 4 * 6 * 7, orvane::RenderBufferFlag::VERTEX));
    storage.colorTarget = &color;
    storage.depthTarget = &depth;
    Lumir::FramebufferPair &pair = addPair();
    // `empty` has both its left and right edge at 40, so it has no width and its call must be
    // skipped.
    const FixedRect s1(0, 0, 160 * 4, 240 * 4), s2(160 * 4, 0, 320 * 4, 240 * 4), empty(40, 40, 40, 80);
    // Scissors go s1 for calls 0 and 1, s2 for 2 to 4 and s1 again for 6. The skipped call 5
    // leaves no scissor or pipeline behind, so its place in the middle adds to neither count. The
    // other mode changes at calls 2 and 6, which with the first bind makes three pipelines.
    const struct {
        Projection::Type type;
        FixedRect scissor;
        uint32_t otherModeL;
    } calls[] = {
        {Projection::Rectangle, s1, 0},    {Projection::Rectangle, s1, 0},
        {Projection::Rectangle, s2, 0x10}, {Projection::Rectangle, s2, 0x10},
        {Projection::Triangle, s2, 0x10},  {Projection::Triangle, empty, 0},
        {Projection::Rectangle, s1, 0},
    };
    for (const auto &c : calls) {
        Lumir::GameCall &call = addCall(pair, c.type);
        call.callDesc.rect = FixedRect(40, 40, 400, 400);
        call.callDesc.scissor = c.scissor;
        call.callDesc.otherMode.L = c.otherModeL;
    }
    makeRenderer();
    drawAll();
    const std::vector<std::string> names = record();
    EXPECT_EQ(count(names, "drawInstanced"), 6u);
    EXPECT_EQ(renderer->counters().skippedEmptyScissor, 1u);
    EXPECT_EQ(count(names, "setVertexBuffers"), 1u) << "rectangles and raw triangles share their buffers";
    EXPECT_EQ(count(names, "setIndexBuffer"), 1u);
    EXPECT_EQ(count(names, "setScissors"), 3u) << "s1, s2, s1";
    EXPECT_EQ(count(names, "setPipeline"), 3u) << "no depth, depth compare, no depth";
    EXPECT_EQ(count(names, "setGraphicsPushConstants"), 6u);
    std::vector<uint32_t> pushFlags;
    for (const lumir_test::RecordedCall &call : device.log) {
        // The flags are the last of four 32-bit words, bytes 12 to 15. Pushes of another size hold
        // no such word and are passed over. The recorded data is plain bytes, so the word is
        // copied out instead of read through a cast pointer.
        if (call.name != "setGraphicsPushConstants" || call.data.size() != 16) continue;
        uint32_t flags = 0;
        std::memcpy(&flags, call.data.data() + 12, 4);
        pushFlags.push_back(flags);
    }
    EXPECT_EQ(pushFlags, (std::vector<uint32_t>{0, 0, 0, 0, 1, 0}))
        << "only the raw triangles' draw takes the shade straight across the screen";
    EXPECT_EQ(count(names, "setGraphicsPipelineLayout"), 1u);
    EXPECT_EQ(count(names, "setGraphicsDescriptorSet"), 4u);
    EXPECT_EQ(count(names, "setViewports"), 1u);
    EXPECT_EQ(count(names, "setFramebuffer"), 1u);
}

// A ray tracer that records what the renderer asks of it.
struct FakeRaytracer : Lumir::FramebufferRaytracer {
    // Not owned. The test body reads the list to check the order and clears it between rounds.
    std::vector<std::string> *calls;
    explicit FakeRaytracer(std::vector<std::string> *calls) : calls(calls) {}
    void beginWorkload(uint64_t, float) override { calls->push_back("beginWorkload"); }
    void collectTimings() override { calls->push_back("collectTimings"); }
    // Together with wantsScene this makes the renderer hand over the scene, whatever the device
    // can do.
    bool active() const override { return true; }
    void reset() override { calls->push_back("reset"); }
    bool wantsScene() const override { return true; }
    bool replacesBlobShadows() const override { return false; }
    bool splitScreen() const override { return false; }
    void beginScene(const SceneView &, const Lumir::Workload &) override { calls->push_back("beginScene"); }
    // Leaves no entry in the list, so the order expected in the test does not show it.
    void extendBounds(const Lumir::float3 &) override {}
    void addMesh(const Mesh &) override { calls->push_back("addMesh"); }
    void recordBuild(Lumir::RenderWorker *) override { calls->push_back("build"); }
    void recordTrace(Lumir::RenderWorker *, RenderTarget *, Lumir::FramebufferRendererDescriptorTextureSet *) override {
        calls->push_back("trace");
    }
    void recordComposite(Lumir::RenderWorker *, RenderTarget *) override { calls->push_back("composite"); }
};

TEST_F(FramebufferRendererRecording, TheAddOnIsMadeWheneverRayTracingIsAskedForOnAnyDevice) {
    addViewport();
    workload.drawData.faceIndices.assign(12, 0);
    workload.drawData.worldIndices.assign(3, 0);
    storage.colorTarget = &color;
    storage.depthTarget = &depth;
    Lumir::FramebufferPair &pair = addPair();
    addCall(pair, Projection::Perspective);
    addCall(pair, Projection::Perspective);
    addRect(pair, 0, 0, 10, 10);

    std::vector<std::string> calls;
    uint32_t made = 0;
    // Runs inside makeRenderer, which is why `made` can be checked right after it.
    const auto factory = [&](Lumir::RenderWorker *, uint32_t format) {
        made++;
        EXPECT_EQ(format, 2u) << "SPIR-V";
        return std::make_unique<FakeRaytracer>(&calls);
    };

    // Not asked for: none is made and the pair is one raster scene.
    makeRenderer(false, factory);
    drawAll();
    EXPECT_EQ(made, 0u);
    EXPECT_EQ(renderer->lightingAddOn(), nullptr);
    EXPECT_FALSE(renderer->raytracingActive());
    EXPECT_EQ(renderer->framebuffer(0).traceAfterScene, -1);
    EXPECT_EQ(renderer->framebuffer(0).scenes.size(), 1u) << "one scene for the whole pair";

    // Asked for, with or without acceleration structures: the add-on is made
    // and decides itself whether it takes the scene (this one always does).
    // The perspective projection feeds it, and it is traced after the first
    // raster scene.
    for (const bool accelerationStructures : {false, true}) {
        SCOPED_TRACE(accelerationStructures ? "acceleration structures" : "none");
        // Set before makeRenderer, since the add-on is made during construction.
        device.capabilities.raytracing = accelerationStructures;
        calls.clear();
        made = 0;
        ::testing::internal::CaptureStderr();
        makeRenderer(true, factory);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the add-on says itself what it can do";
        EXPECT_EQ(made, 1u);
        EXPECT_NE(renderer->lightingAddOn(), nullptr);
        EXPECT_TRUE(renderer->raytracingActive());
        drawAll();
        // The trace follows scene 0, which holds the perspective calls. The rectangle ends up in
        // scene 1, so the pair is split in two only when something is traced in between.
        EXPECT_EQ(renderer->framebuffer(0).traceAfterScene, 0);
        EXPECT_EQ(renderer->framebuffer(0).scenes.size(), 2u);
        record();
        // Two meshes for three calls: the rectangle is not handed to the ray tracer. Building,
        // tracing and compositing follow in that order, because each works on the result of the
        // one before.
        EXPECT_EQ(calls, (std::vector<std::string>{"reset", "beginScene", "addMesh", "addMesh", "build", "trace",
                                                   "composite"}));
    }
}

// An add-on that exists and one that takes the scene are two different things. raytracingActive is
// true as soon as it was made; traceAfterScene leaves -1 only when it can also trace.
TEST_F(FramebufferRendererRecording, TheLightingAddOnTakesTheSceneOnlyOnceItCanTrace) {
    // The reader and the user settings are static and hold for the whole process. They are set
    // before the add-on is made and put back at the end, so that later tests do not inherit them.
    // Apart from the one file path, each variable reads as not set.
    Lumir::QrvRaytracer::setEnvReader([](const char *name) -> std::optional<std::string> {
        if (std::string(name) == "QRV_RT_LIGHTS_FILE") return std::string("/nonexistent/rt_lights.json");
        return std::nullopt;
    });
    Lumir::QrvRaytracer::setUserSettings(true, 1);
    addViewport();
    workload.drawData.faceIndices.assign(12, 0);
    workload.drawData.worldIndices.assign(3, 0);
    storage.colorTarget = &color;
    Lumir::FramebufferPair &pair = addPair();
    addCall(pair, Projection::Perspective);
    addCall(pair, Projection::Perspective);

    // A device without acceleration structures, as on this platform.
    device.capabilities.raytracing = false;
    ::testing::internal::CaptureStderr();
    makeRenderer(true, Lumir::qrvRaytracerFactory());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("-> UNSUPPORTED"), std::string::npos) << log;
    Lumir::QrvRaytracer *lighting = Lumir::qrvLighting(renderer->lightingAddOn());
    ASSERT_NE(lighting, nullptr);
    EXPECT_TRUE(renderer->raytracingActive());
    drawAll();
    EXPECT_EQ(renderer->framebuffer(0).traceAfterScene, -1) << "an add-on that cannot trace takes no scene";

    // Support is switched on in the existing add-on, and a new workload is begun by hand because
    // the fixture's drawAll does not do it. The next drawAll then hands the scene over, with one
    // mesh for each perspective call.
    lighting->forceSupported(true);
    lighting->beginWorkload(1, 1.0f);
    drawAll();
    EXPECT_EQ(renderer->framebuffer(0).traceAfterScene, 0);
    EXPECT_TRUE(lighting->sceneWasBegun());
    EXPECT_EQ(lighting->meshes.size(), 2u);
    // Destroys the add-on too, so `lighting` is not to be used from here on. This comes before the
    // static settings are put back, so the add-on sees the same ones for its whole life.
    renderer.reset();
    Lumir::QrvRaytracer::setEnvReader({});
    Lumir::QrvRaytracer::setUserSettings(false, 1);
}

// The last of the eight slots is kept as the dummy, which leaves 0 to 6 for textures. Tiles whose
// slot lies beyond must still get an index inside the array.
TEST_F(FramebufferRendererRecording, SlotsPastTheTextureArraysDrawWithTheDummySlot) {
    // Twelve textures in a cache without a GPU; the arrays hold eight slots.
    Lumir::TextureCache textures(nullptr, nullptr, nullptr);
    std::vector<Lumir::DrawCallTile> tiles(12);
    for (uint32_t i = 0; i < 12; i++) {
        textures.queueGPUUploadTMEM(1000 + i, 1, nullptr, 0, 4, 4, 0, {}, false);
        tiles[i].valid = true;
        tiles[i].tmemHashOrID = 1000 + i;
    }
    textures.waitForGPUUploads();
    storage.colorTarget = &color;
    addRect(addPair(), 0, 0, 10, 10);
    makeRenderer();
    renderer->setDeveloperMode(true);
    ASSERT_EQ(renderer->textureCapacity(), 8u);
    renderer->updateTextureCache(&textures);
    drawAll();
    std::vector<Lumir::interop::GPUTile> gpuTiles(12);
    renderer->createGPUTiles(tiles.data(), 12, gpuTiles.data(), nullptr, &textures, 1);
    for (uint32_t i = 0; i < 12; i++) {
        uint32_t slot = 0;
        // Asks the cache which slot it gave the texture. Slots 0 to 6 have to come through
        // unchanged and 7 to 11 all become 7.
        textures.useTexture(1000 + i, 1, slot);
        EXPECT_EQ(gpuTiles[i].textureIndex, std::min(slot, 7u)) << "tile " << i;
    }
    ::testing::internal::CaptureStderr();
    // The slot use was counted when the tiles were made; the message comes out while the frame is
    // ended. The second round, with nothing changed, must not print it again.
    for (int frame = 0; frame < 2; frame++) {
        renderer->endFramebuffers(worker.get(), &workload.drawBuffers, &workload.outputBuffers, false);
        renderer->waitForUploaders();
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("uses 12 texture slots but the GPU's texture arrays hold 7"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "said once while it lasts";
}

// Descriptor sets may still name a texture after the cache has evicted it. The test follows one
// slot from frame to frame to see that it is rebound before the texture behind it is deleted.
TEST_F(FramebufferRendererRecording, AnEvictedTextureLeavesItsSlotBeforeItIsDeleted) {
    // Two textures with GPU images in a cache without an upload GPU.
    Lumir::TextureCache textures(nullptr, nullptr, nullptr);
    // Addresses to compare with, not owners: the cache's map owns the textures once they are
    // added.
    std::vector<const orvane::RenderTexture *> images, raws;
    {
        // The map is filled directly instead of through an upload, so its mutex has to be taken
        // here.
        std::lock_guard lock(textures.textureMapMutex);
        for (uint64_t hash : {1, 2}) {
            auto texture = std::make_unique<Lumir::Texture>();
            texture->width = texture->height = 4;
            texture->texture = device.createTexture(orvane::RenderTextureDesc::Texture2D(4, 4, 1,
                                                    orvane::RenderFormat::R8G8B8A8_UNORM));
            texture->tmem = device.createTexture(orvane::RenderTextureDesc::Texture2D(64, 1, 1,
                                                 orvane::RenderFormat::R8_UINT));
            images.push_back(texture->texture.get());
            raws.push_back(texture->tmem.get());
            textures.textureMap.add(hash, 1, std::move(texture));
        }
    }
    makeShaderCache();
    storage.colorTarget = &color;
    addRect(addPair(), 0, 0, 10, 10);
    makeRenderer();
    // Index of the first texture of the array within a set's bindings. The texture in slot n is
    // therefore found at `first` + n.
    const uint32_t first = Lumir::FramebufferRendererDescriptorTextureSet(&device).gTextures;
    // What slot `slot` of sets 1 (images) and 2 (raw TMEM) name in the frame
    // drawn as the display path draws one: inside the cache's lock.
    const auto frame = [&](uint32_t slot) {
        // While the lock is held, evicted textures are kept. The slots are brought up to date
        // inside it, before the pair is recorded, and the bindings are read before it is given
        // back.
        textures.incrementLock();
        renderer->updateTextureCache(&textures);
        drawAll();
        record();
        std::pair<const orvane::RenderTexture *, const orvane::RenderTexture *> named{};
        for (const lumir_test::RecordedCall &call : device.log) {
            if (call.name != "setGraphicsDescriptorSet" || (call.index != 1 && call.index != 2)) continue;
            const auto *set = static_cast<const lumir_test::RecordingDescriptorSet *>(
                static_cast<const orvane::RenderDescriptorSet *>(call.object));
            // A set with fewer bindings has nothing at this slot. If a set is bound more than
            // once, the last one in the log counts.
            if (first + slot < set->bindings.size()) {
                (call.index == 1 ? named.first : named.second) = set->bindings[first + slot].texture;
            }
        }
        textures.decrementLock();
        return named;
    };
    EXPECT_EQ(frame(0), std::make_pair(images[0], raws[0]));
    EXPECT_EQ(frame(1), std::make_pair(images[1], raws[1]));

    // Hash 2 stays in use; hash 1 goes idle and is evicted, its texture kept
    // until the lock next returns to zero, at the end of the next frame.
    uint32_t slot = 0;
    // Marks hash 2 as used at 100, so of the two only hash 1 is old enough to be evicted at that
    // point.
    ASSERT_TRUE(textures.useTexture(2, 100, slot));
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(textures.evict(100, evicted));
    ASSERT_EQ(evicted, std::vector<uint64_t>{1});
    const auto emptySlot = frame(0);
    EXPECT_NE(emptySlot.first, images[0]) << "the next frame binds something else in the evicted slot";
    EXPECT_NE(emptySlot.second, raws[0]);
    EXPECT_NE(emptySlot.first, nullptr);
    EXPECT_NE(emptySlot.second, nullptr);
    EXPECT_TRUE(textures.textureMap.evictedTextures.empty()) << "deleted once that frame ended";
    // The filler stays the same in later frames, after the evicted texture is gone.
    EXPECT_EQ(frame(0), emptySlot);
    // Eviction does not move the others up: hash 2 keeps slot 1 although slot 0 is now free.
    EXPECT_EQ(frame(1), std::make_pair(images[1], raws[1]));
}

} // namespace

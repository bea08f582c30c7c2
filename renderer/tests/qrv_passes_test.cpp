// The lighting add-on's trace and composite passes on the recording device,
// with the add-on forced to count as supported and stand-in programs: the
// traced area and its scale, the bindings the trace programs read, the
// reuse paths, the filter of the lighting views, the composite's scissor
// and blending, and the GPU timing averages. Also the tuning values and the
// light rig the passes hand over.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "lumir/lumir_qrv_trace.h"
#include "lumir/lumir_qrv_user_switches.h"
#include "lumir/lumir_render_target.h"
#include "lumir/lumir_render_worker.h"
#include "lumir_recording_device.h"

namespace {

using Lumir::QrvRaytracer;
using lumir_test::RecordedCall;
using lumir_test::RecordingBuffer;
using lumir_test::RecordingDescriptorSet;
using orvane::RenderTextureLayout;
using Env = std::map<std::string, std::string>;

// Used as both matrices of the scene, so a corner's coordinates already are screen coordinates
// from -1 to 1: x = -0.5 lands at (1 - 0.5) / 2 * 1920 = 480.
const Lumir::QrvScene::Matrix Identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
using Triangle = std::array<float, 9>;
// On screen from (480, 270) to (1440, 810) of 1920 x 1080, near the default light.
const Triangle Middle{-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.5f, 0};

// The returned function keeps its own copy of the map, so it may outlive the caller's `env`, as
// the reader set in `start` does. A name that is not in the map gives nullopt, not an empty
// string, which is how a test says "not set".
Lumir::QrvTrace::EnvLookup lookup(const Env &env) {
    return [env](const char *name) -> std::optional<std::string> {
        const auto found = env.find(name);
        if (found == env.end()) return std::nullopt;
        return found->second;
    };
}

// Fixture that drives one QrvRaytracer over a recording device. `start` sets it up, `frame` runs a
// whole frame and leaves just the passes' calls in `device.log`, and the helpers below read that
// log and the buffers.
class QrvPasses : public ::testing::Test {
protected:
    void SetUp() override { start({}); }
    // The environment reader, user settings and split-screen override are static, so they outlive
    // `rt`. Without putting them back, a test that changes them would change the tests that run
    // after it in the same process.
    void TearDown() override {
        QrvRaytracer::setEnvReader({});
        QrvRaytracer::setUserSettings(false, 1);
        QrvRaytracer::setSplitScreenOverride(-1);
    }

    // SetUp has already run this once with no variables; a test that needs some calls it again.
    // The second call replaces `rt` and its counters, but `device` stays the same and keeps what
    // it recorded.
    void start(Env env) {
        // `emplace` leaves an entry the test supplied alone. Otherwise the path names no file, so
        // the lights do not depend on the machine running the test.
        env.emplace("QRV_RT_LIGHTS_FILE", "/nonexistent/rt_lights.json");
        // Reader and settings come before the construction because the raytracer acts on them
        // early: with QRV_GPU_LOG set, the timing test finds a query pool on the device as soon as
        // `start` returns.
        QrvRaytracer::setEnvReader(lookup(env));
        QrvRaytracer::setUserSettings(true, 1);
        ::testing::internal::CaptureStderr();
        rt = std::make_unique<QrvRaytracer>(&device, orvane::RenderShaderFormat::SPIRV);
        ::testing::internal::GetCapturedStderr();
        rt->forceSupported(true);
        // Time stands still unless a test changes `seconds`, so results cannot depend on how fast
        // the test runs.
        rt->clock = [this] { return seconds; };
        auto programs = std::make_unique<QrvRaytracer::TracePrograms>();
        programs->trace = device.createComputePipeline({});
        programs->filter = device.createComputePipeline({});
        programs->traceLayout = device.createPipelineLayout({});
        programs->filterLayout = device.createPipelineLayout({});
        programs->compositeLayout = device.createPipelineLayout({});
        for (size_t i = 0; i < 3; i++) {
            programs->traceSets[i] = device.createDescriptorSet({});
            programs->filterSets[i] = device.createDescriptorSet({});
            programs->compositeSets[i] = device.createDescriptorSet({});
        }
        // The raw pointers are taken before `programs` is moved into the raytracer, which owns the
        // objects from then on. They serve for comparing with recorded calls and stay valid as
        // long as `rt` keeps these programs.
        tracePipeline = programs->trace.get();
        filterPipeline = programs->filter.get();
        compositeSets = {programs->compositeSets[0].get(), programs->compositeSets[1].get(),
                         programs->compositeSets[2].get()};
        rt->setTracePrograms(std::move(programs));
        // Set on every start, so a size changed by a test does not survive a restart. The trace
        // size and all expected rectangles follow from these two numbers.
        target.width = 1920;
        target.height = 1080;
        target.format = orvane::RenderFormat::R8G8B8A8_UNORM;
    }

    // One frame: the scene of `triangles` (one mesh each) built, then traced
    // and composited; the log holds the passes only.
    void frame(uint64_t workload, float weight, const std::vector<Triangle> &triangles, bool build = true) {
        // Weight 1 stands for a real frame, a smaller one for a generated frame, which may reuse
        // an earlier trace. The workload number tells frames apart; passing the same one twice
        // means the same workload again.
        rt->beginWorkload(workload, weight);
        rt->reset();
        // A fatal assertion in a helper returns from the helper alone. The test goes on, and its
        // checks then see the log of the frame before.
        ASSERT_TRUE(rt->wantsScene());
        rt->beginScene(Identity, Identity, viewport, &positions, 1600, nullptr, 0, &indices, 1200, nullptr, nullptr,
                       nullptr);
        for (size_t i = 0; i < triangles.size(); i++) {
            // The corners go into the bounds and nowhere else; `positions` and `indices` are never
            // filled. The bounds alone therefore decide the traced area, while `addMesh` gives
            // each mesh its own three indices: 0, 3, 6 and so on.
            rt->extendBounds(triangles[i].data(), false);
            rt->addMesh(uint32_t(i * 3), 1, 3, false, false, false, false, 0, false, 0);
        }
        if (build) rt->recordBuild(&worker);
        // Drops what the build recorded, so positions in the log count from the first call of the
        // trace pass.
        device.log.clear();
        passes();
    }
    // Kept apart from `frame` so that a test can run the passes twice within one workload, without
    // a new scene or a new build.
    void passes() {
        rt->recordTrace(&worker, &target, &frameSet);
        rt->recordComposite(&worker);
    }
    // The pointers refer to entries of `device.log` and are good only until it is cleared or
    // grows. Read them before the next `frame` or `passes`.
    std::vector<const RecordedCall *> calls(const std::string &name) const {
        std::vector<const RecordedCall *> found;
        for (const auto &call : device.log)
            if (call.name == name) found.push_back(&call);
        return found;
    }
    // Reads back the parameters as the trace pass last wrote them, so flags are checked as the
    // programs would see them.
    Lumir::QrvTrace::Params params() const {
        Lumir::QrvTrace::Params p{};
        const auto *buffer = static_cast<const RecordingBuffer *>(rt->parameterBuffer());
        std::memcpy(&p, buffer->bytes.data(), sizeof(p));
        return p;
    }
    // The first match wins. The trace is recorded before the filter, so index 0 gives the trace's
    // set. The caller's own frame set is passed over, and null means that nothing was bound there.
    const RecordingDescriptorSet *boundComputeSet(uint32_t index) const {
        for (const auto &call : device.log) {
            if (call.name == "setComputeDescriptorSet" && call.index == index && call.object != &frameSet)
                return static_cast<const RecordingDescriptorSet *>(call.object);
        }
        return nullptr;
    }
    // One set for each of three frames in turn, picked by the frame counter. Ask after the passes
    // have run and before the next frame moves the counter.
    const RecordingDescriptorSet *compositeSet() const {
        return static_cast<const RecordingDescriptorSet *>(compositeSets[rt->frameCounter() % 3]);
    }

    double seconds = 100.0;
    // Members are destroyed in reverse order, so the device, declared before the worker and the
    // raytracer that hold its address, goes after both. Keep it above them.
    lumir_test::RecordingDevice device;
    Lumir::RenderWorker worker{&device, "test", orvane::RenderCommandListType::DIRECT};
    std::unique_ptr<QrvRaytracer> rt;
    Lumir::RenderTarget target{0, Lumir::Framebuffer::Color, orvane::RenderMultisampling{}, false};
    RecordingDescriptorSet frameSet;
    orvane::RenderViewport viewport{0, 0, 1920, 1080, 0, 1};
    RecordingBuffer positions{{1600, orvane::RenderHeapType::DEFAULT, 0}};
    RecordingBuffer indices{{1200, orvane::RenderHeapType::DEFAULT, 0}};
    const orvane::RenderPipeline *tracePipeline = nullptr, *filterPipeline = nullptr;
    std::array<orvane::RenderDescriptorSet *, 3> compositeSets{};
};

TEST_F(QrvPasses, TraceRecordsItsBindingsDispatchAndFilter) {
    frame(1, 1.0f, {Middle});
    // Quality 1 at 1080 lines: half scale.
    EXPECT_EQ(rt->traceSize, (Lumir::QrvScene::Size{960, 540}));
    // The two shared textures, then the slot's output and its two histories, all of which turn up
    // in the bindings below.
    ASSERT_EQ(device.textures.size(), 5u);
    EXPECT_EQ(device.textures[0]->desc.format, orvane::RenderFormat(2));
    EXPECT_EQ(device.textures[1]->desc.format, orvane::RenderFormat(43));
    for (size_t i = 2; i < 5; i++) EXPECT_EQ(device.textures[i]->desc.format, orvane::RenderFormat(10));
    for (const auto *texture : device.textures) EXPECT_EQ(texture->desc.width, 960u);

    // The lit rectangle (240, 135)-(720, 405) in trace pixels, widened by 4.
    EXPECT_EQ(rt->tracedRect, (Lumir::QrvScene::TraceRect{236, 131, 724, 409}));
    const std::vector<std::string> expected{
        "barriers",         "setPipeline", "setComputePipelineLayout", "setComputeDescriptorSet",
        "setComputeDescriptorSet", "dispatch", // trace
        "barriers",         "setPipeline", "setComputePipelineLayout", "setComputeDescriptorSet",
        "dispatch",                            // filter
        "barriers",                            // output to shader-read
        "setPipeline",      "setGraphicsPipelineLayout", "setGraphicsPushConstants", "setGraphicsDescriptorSet",
        "setViewports",     "setScissors",     "drawInstanced"};
    EXPECT_EQ(device.callNames(), expected);
    const auto dispatches = calls("dispatch");
    // The traced rectangle is 724 - 236 = 488 wide and 409 - 131 = 278 high. In groups of 8 that
    // is 61 across and 34.75 down, rounded up to 35 so that the last lines are covered. The filter
    // runs over the same area as the trace.
    for (const auto *dispatch : dispatches) EXPECT_EQ(dispatch->counts, (std::array<uint32_t, 4>{61, 35, 1, 0}));
    // The log positions used from here on follow the list above: 0 to 5 are the trace, 6 to 10 the
    // filter, 11 the barrier before the composite. A call added to a pass shifts all that come
    // after it.
    EXPECT_EQ(device.log[1].object, tracePipeline);
    EXPECT_EQ(device.log[4].object, &frameSet);
    EXPECT_EQ(device.log[4].index, 1u);
    EXPECT_EQ(device.log[7].object, filterPipeline);

    const auto &slot = rt->slots[rt->currentSlot];
    const orvane::RenderTexture *shared0 = rt->sharedTextures[0].get();
    const orvane::RenderTexture *shared1 = rt->sharedTextures[1].get();
    ASSERT_EQ(device.log[0].textureBarriers.size(), 3u);
    EXPECT_EQ(device.log[0].stages, orvane::RenderBarrierStage::COMPUTE);
    for (const auto &barrier : device.log[0].textureBarriers) EXPECT_EQ(barrier.layout, RenderTextureLayout::GENERAL);
    EXPECT_EQ(device.log[11].textureBarriers.at(0).texture, slot.output.get());
    // The composite reads the output as a texture, so the layout changes from GENERAL, in which
    // the trace wrote it, before the draw.
    EXPECT_EQ(device.log[11].textureBarriers.at(0).layout, RenderTextureLayout::SHADER_READ);

    const RecordingDescriptorSet *set = boundComputeSet(0);
    ASSERT_NE(set, nullptr);
    ASSERT_GE(set->bindings.size(), 14u);
    const auto &b = set->bindings;
    EXPECT_EQ(b[0].buffer, rt->parameterBuffer());
    EXPECT_EQ(b[0].size, 1024u);
    EXPECT_EQ(b[1].structure, rt->topLevel());
    EXPECT_EQ(b[2].buffer, &positions);
    // Sizes of the geometry bindings are the ones given to `beginScene`, 1600 and 1200 bytes.
    EXPECT_EQ(b[2].size, 1600u);
    EXPECT_EQ(b[2].stride, 16u);
    EXPECT_EQ(b[3].buffer, &indices);
    EXPECT_EQ(b[3].size, 1200u);
    EXPECT_EQ(b[3].stride, 4u);
    EXPECT_EQ(b[4].stride, 4u);
    EXPECT_GE(b[4].size, 4u);
    EXPECT_EQ(b[5].texture, slot.output.get());
    EXPECT_EQ(b[5].layout, RenderTextureLayout::GENERAL);
    EXPECT_EQ(b[6].texture, shared0);
    // Without alpha buffers the material words stand in, bound whole.
    const orvane::RenderBuffer *material = b[10].buffer;
    ASSERT_NE(material, nullptr);
    const std::array<uint32_t, 3> alphaStrides{64, 52, 8};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(b[7 + i].buffer, material);
        EXPECT_EQ(b[7 + i].size, 0u);
        EXPECT_EQ(b[7 + i].stride, alphaStrides[i]);
    }
    EXPECT_EQ(b[11].buffer, &positions) << "no second buffer: the positions again";
    EXPECT_EQ(b[11].stride, 16u);
    EXPECT_EQ(b[12].buffer, rt->blueNoiseBuffer());
    EXPECT_EQ(b[12].size, 16384u);
    EXPECT_EQ(b[13].texture, shared1);

    // The filter read the history it then flipped from, and wrote the other.
    const auto *filterSet = static_cast<const RecordingDescriptorSet *>(device.log[9].object);
    EXPECT_EQ(filterSet->bindings.at(2).texture, slot.history[0].get());
    EXPECT_EQ(filterSet->bindings.at(2).layout, RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(filterSet->bindings.at(3).texture, slot.history[1].get());
    EXPECT_EQ(filterSet->bindings.at(3).layout, RenderTextureLayout::GENERAL);
    EXPECT_EQ(filterSet->bindings.at(4).texture, slot.output.get());
    // The index started at 0. After the flip it names the texture just written, so the next
    // frame's filter reads this frame's result.
    EXPECT_EQ(slot.historyIndex, 1u);
    EXPECT_TRUE(slot.historyValid);
    EXPECT_EQ(compositeSet()->bindings.at(0).texture, slot.output.get());
    EXPECT_EQ(compositeSet()->bindings.at(0).layout, RenderTextureLayout::SHADER_READ);

    // Outside the two lighting views there is no filter.
    rt->setDebugMode(0);
    frame(2, 1.0f, {Middle});
    // One dispatch is the trace alone; with the filter there would be two.
    EXPECT_EQ(calls("dispatch").size(), 1u);
}

TEST_F(QrvPasses, CompositeScissorSplitAndBlending) {
    frame(1, 1.0f, {Middle});
    const auto scissors = calls("setScissors");
    ASSERT_EQ(scissors.size(), 1u);
    // Doubled to target pixels, the traced rectangle is (472, 262)-(1448, 818). The scissor is 2
    // target pixels, one trace pixel, smaller on each side: the lit rectangle widened by 6. What
    // is drawn thus stays inside what was traced.
    EXPECT_EQ(scissors[0]->rect.left, 474);
    EXPECT_EQ(scissors[0]->rect.top, 264);
    EXPECT_EQ(scissors[0]->rect.right, 1446);
    EXPECT_EQ(scissors[0]->rect.bottom, 816);
    const auto viewports = calls("setViewports");
    EXPECT_EQ(viewports.at(0)->viewport.width, 1920.0f);
    EXPECT_EQ(viewports.at(0)->viewport.height, 1080.0f);
    const auto push = calls("setGraphicsPushConstants");
    ASSERT_EQ(push.at(0)->data.size(), 16u);
    float constants[4];
    std::memcpy(constants, push[0]->data.data(), 16);
    // Four floats: the trace's scale in x and y, 960 / 1920 and 540 / 1080, then the trace size in
    // pixels.
    EXPECT_EQ(constants[0], 0.5f);
    EXPECT_EQ(constants[1], 0.5f);
    EXPECT_EQ(constants[2], 960.0f);
    EXPECT_EQ(constants[3], 540.0f);
    EXPECT_EQ(calls("drawInstanced").at(0)->counts, (std::array<uint32_t, 4>{3, 1, 0, 0}));

    const auto *pipeline = static_cast<const lumir_test::RecordingPipeline *>(rt->compositePipeline());
    const orvane::RenderBlendDesc &lighting = pipeline->graphicsDesc.renderTargetBlend[0];
    // With these factors added up, the result is 2 * source * target. A lighting value of 0.5
    // leaves the picture as it is, and 0.75 turns 0.6 into 0.9. So the pass can brighten as well
    // as darken, which a plain multiply could not.
    EXPECT_EQ(lighting.srcBlend, orvane::RenderBlend::DEST_COLOR);
    EXPECT_EQ(lighting.dstBlend, orvane::RenderBlend::SRC_COLOR);
    EXPECT_EQ(lighting.dstBlendAlpha, orvane::RenderBlend::ONE);
    // Red, green and blue only; the target's alpha is left as the game drew it.
    EXPECT_EQ(lighting.renderTargetWriteMask, 0x7u);
    EXPECT_EQ(pipeline->graphicsDesc.renderTargetFormat[0], orvane::RenderFormat::R8G8B8A8_UNORM);

    // Split view: the left edge moves to the middle; a rectangle left of it draws nothing.
    QrvRaytracer::setSplitScreenOverride(1);
    rt->setDebugMode(3);
    frame(2, 1.0f, {Middle});
    // Without the split the edge would be at 474; half of 1920 is further right and wins.
    EXPECT_EQ(calls("setScissors").at(0)->rect.left, 960);
    const auto *plain = static_cast<const lumir_test::RecordingPipeline *>(rt->compositePipeline());
    EXPECT_NE(plain, pipeline) << "a new key makes a new pipeline";
    // This view replaces the picture by its alpha instead of scaling it, so it cannot share the
    // lighting pipeline.
    EXPECT_EQ(plain->graphicsDesc.renderTargetBlend[0].srcBlend, orvane::RenderBlend::SRC_ALPHA);
    EXPECT_EQ(plain->graphicsDesc.renderTargetBlend[0].dstBlend, orvane::RenderBlend::INV_SRC_ALPHA);
    // Covers x from 96 to 384 on the target. Even when widened it ends well left of 960, so the
    // scissor is empty and the draw is skipped. The trace itself does not know about the split and
    // still runs.
    const Triangle left{-0.9f, -0.5f, 0, -0.6f, -0.5f, 0, -0.9f, 0.5f, 0};
    frame(3, 1.0f, {left});
    EXPECT_EQ(calls("dispatch").size(), 1u) << "traced";
    EXPECT_TRUE(calls("drawInstanced").empty()) << "but nothing to show on the right half";
}

TEST_F(QrvPasses, NothingWithinTheReceiverRadiusTracesNothing) {
    // Far along z: on screen, but beyond the 750-unit radius of the light,
    // and no outside darkness to draw there.
    const Triangle far{-0.5f, -0.5f, 5000, 0.5f, -0.5f, 5000, 0, 0.5f, 5000};
    frame(1, 1.0f, {far});
    EXPECT_TRUE(rt->tracedEmpty);
    // Not even a barrier is recorded, and no composite either: an empty area skips both passes.
    EXPECT_TRUE(device.log.empty());

    // Nothing built: nothing traced.
    frame(2, 1.0f, {Middle}, false);
    EXPECT_TRUE(device.log.empty());
}

TEST_F(QrvPasses, GeneratedFramesReuseATraceForTwoFrames) {
    // Its top is lower than that of Middle, so adding it leaves the bounds unchanged. The traced
    // area stays the same and the pass differs by its meshes alone.
    const Triangle other{-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.4f, 0};
    struct Step {
        uint64_t workload;
        float weight;
        size_t meshes;
        bool traced;
        // These counters and `generatedReused` add up over all steps, since `rt` lives through the
        // whole loop. A row thus holds totals: step 5 raises the stale count to 1, and later rows
        // keep that 1.
        std::array<uint32_t, 4> because; // none, other pass, darkening, stale
        uint32_t generatedReused;
    } steps[] = {
        {1, 0.5f, 1, true, {1, 0, 0, 0}, 0},  // generated, nothing to reuse
        {2, 0.5f, 1, false, {1, 0, 0, 0}, 1},
        {3, 0.5f, 1, false, {1, 0, 0, 0}, 2},
        {4, 0.5f, 1, false, {1, 0, 0, 0}, 3},
        {5, 0.5f, 1, true, {1, 0, 0, 1}, 3},  // three frames since the trace: stale
        {6, 0.5f, 2, true, {1, 1, 0, 1}, 3},  // another pass signature
        {7, 1.0f, 2, true, {1, 1, 0, 1}, 3},  // a real frame always traces
        // The same workload again: its pass does not darken again, so it
        // would trace, but the trace of this workload with this camera stands.
        {7, 0.5f, 2, false, {1, 1, 1, 1}, 3},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.workload);
        std::vector<Triangle> triangles{Middle};
        if (step.meshes == 2) triangles.push_back(other);
        frame(step.workload, step.weight, triangles);
        EXPECT_EQ(!calls("dispatch").empty(), step.traced);
        EXPECT_EQ(rt->traceCounters.tracedBecause, step.because);
        EXPECT_EQ(rt->traceCounters.generatedReused, step.generatedReused);
        EXPECT_EQ(calls("drawInstanced").size(), 1u) << "the kept trace is still composited";
        // A reused trace needs the binding too: the composite sets rotate, so this frame's set
        // must be pointed at the kept output.
        EXPECT_EQ(compositeSet()->bindings.at(0).texture, rt->slots[rt->currentSlot].output.get());
    }
}

TEST_F(QrvPasses, SameCameraTwiceInAWorkloadReusesTheTrace) {
    for (const bool noReuse : {false, true}) {
        SCOPED_TRACE(noReuse);
        Env env;
        if (noReuse) env["QRV_RT_NO_REUSE"] = "1";
        start(env);
        frame(1, 1.0f, {Middle});
        device.log.clear();
        // Second run in the same workload with the same camera. With reuse nothing is dispatched
        // and the kept trace is composited once more; without it, trace and filter both run again,
        // hence 2.
        passes();
        EXPECT_EQ(calls("dispatch").size(), noReuse ? 2u : 0u);
        EXPECT_EQ(rt->traceCounters.reusedTraces, noReuse ? 0u : 1u);
        EXPECT_EQ(calls("drawInstanced").size(), 1u);
    }
}

TEST_F(QrvPasses, HistoryIsDroppedWhenTheAddOnWasSwitchedOff) {
    frame(1, 1.0f, {Middle});
    frame(2, 1.0f, {Middle});
    EXPECT_NE(params().flags & Lumir::QrvTrace::Params::HistoryValid, 0u) << "the first trace's filter made history";
    QrvRaytracer::setUserSettings(false, 1);
    // The reset has to run while the setting is off, as this is the only call in which the
    // raytracer can see the gap. Old history would otherwise blend into a picture that has moved
    // on.
    rt->reset();
    QrvRaytracer::setUserSettings(true, 1);
    frame(3, 1.0f, {Middle});
    EXPECT_EQ(params().flags & Lumir::QrvTrace::Params::HistoryValid, 0u);

    // A new target size makes the slot's textures again and forgets its history.
    target.height = 720;
    frame(4, 1.0f, {Middle});
    EXPECT_EQ(rt->traceSize, (Lumir::QrvScene::Size{960, 360}));
    EXPECT_EQ(rt->slots[rt->currentSlot].output->getDesc().height, 360u);
    EXPECT_EQ(params().flags & Lumir::QrvTrace::Params::HistoryValid, 0u);
}

TEST_F(QrvPasses, TimingsAverageTheFrameTimestamps) {
    start({{"QRV_GPU_LOG", "1"}});
    // The raytracer made by SetUp had no QRV_GPU_LOG and created no pool on this same device, so
    // the one pool belongs to the new instance.
    ASSERT_EQ(device.queryPools.size(), 1u);
    // Nanoseconds. Build is 3 - 1 = 2 ms, trace 8 - 4 = 4 ms, composite 10.5 - 10 = 0.5 ms, and
    // the span from build start to composite end 10.5 - 1 = 9.5 ms. Each collected frame reads
    // these same values.
    device.queryPools[0]->results = {1000000, 3000000, 4000000, 8000000, 9000000, 10000000, 10500000};
    // Without a composite the composite and span times count as 0.
    const Triangle far{-0.5f, -0.5f, 5000, 0.5f, -0.5f, 5000, 0, 0.5f, 5000};
    frame(1, 1.0f, {far});
    rt->collectTimings();
    EXPECT_DOUBLE_EQ(rt->timingSums.build, 2.0);
    EXPECT_DOUBLE_EQ(rt->timingSums.trace, 0.0);
    EXPECT_DOUBLE_EQ(rt->timingSums.span, 0.0);
    rt->collectTimings();
    EXPECT_EQ(rt->timingSums.workloads, 1u) << "no new timestamps: nothing counted";

    std::vector<uint32_t> stamps;
    frame(2, 1.0f, {Middle, Middle});
    for (const auto *call : calls("writeTimestamp")) stamps.push_back(call->index);
    // Stamps 0 and 1 belong to the build, whose calls `frame` cleared from the log.
    EXPECT_EQ(stamps, (std::vector<uint32_t>{2, 3, 4, 5, 6}));
    EXPECT_EQ(rt->timing.tracedPixels, 488u * 278u);
    EXPECT_EQ(rt->timing.traceLines, 540u);
    rt->collectTimings();
    for (uint64_t workload = 3; workload <= 300; workload++) {
        frame(workload, 1.0f, {Middle, Middle});
        // The last collection is held back: it is the 300th workload, the one that prints the
        // line, and it must happen while stderr is captured.
        if (workload < 300) rt->collectTimings();
    }
    ::testing::internal::CaptureStderr();
    rt->collectTimings();
    const std::string line = ::testing::internal::GetCapturedStderr();
    // The first of the 300 workloads had no trace, so its times count as 0: trace 4 * 299 / 300 =
    // 3.987, span 9.5 * 299 / 300 = 9.468, while build stays 2. Whole numbers are cut off, not
    // rounded: 135664 * 299 / 300 = 135211.8 gives 135211, and 1 mesh once with 2 meshes 299 times
    // gives 1.
    EXPECT_NE(line.find("[qrv rt gpu] per traced workload avg: build=2.000 trace=3.987 resolve=0.997 "
                        "composite=0.498 ms, build->composite span=9.468 (max 9.500) ms; 1 meshes (0 alpha-tested), "
                        "1 tris, 135211 trace px of 540 lines, 0 full-screen"),
              std::string::npos)
        << line;
    EXPECT_EQ(rt->timingSums.workloads, 0u) << "sums start again";
}

TEST(QrvTraceTuning, OverridesAndTheirLimits) {
    Lumir::QrvLogic::LightPreset preset;
    preset.fills = 6;
    preset.outsideDarkness = 0.3f;
    const std::array<float, 3> origin{10, 20, 30};
    const Lumir::QrvTrace::Tuning plain = Lumir::QrvTrace::readTuning(preset, 1, origin, lookup({}));
    // The key light hangs 460 above the origin: 20 + 460 = 480.
    EXPECT_EQ(plain.key, (std::array<float, 3>{10, 480, 30}));
    EXPECT_EQ(plain.fills, 4u) << "a preset's 5 to 7 fills trace as 4";
    EXPECT_FALSE(plain.generatedRig);
    EXPECT_EQ(plain.samples, 2u);
    EXPECT_EQ(plain.aoSamples, 2u);
    EXPECT_FLOAT_EQ(plain.aoRadius, 45.0f);
    EXPECT_FLOAT_EQ(plain.darkness, 0.3f);
    // The same 4 trace pixels by which the pass tests see the lit rectangle widened.
    EXPECT_EQ(Lumir::QrvTrace::traceMargin(plain), 4u);
    EXPECT_EQ(Lumir::QrvTrace::readTuning(preset, 0, origin, lookup({})).samples, 1u) << "level 0 has no samples";

    struct Case {
        const char *name, *value;
        // Returns double so that one table can hold integer, unsigned and float fields; the
        // comparison goes back to float because the limits are float values.
        std::function<double(const Lumir::QrvTrace::Tuning &)> field;
        double expected;
    } cases[] = {
        {"QRV_RT_LIGHTS", "9", [](const auto &t) { return t.fills; }, 4},
        {"QRV_RT_LIGHTS", "-1", [](const auto &t) { return t.fills; }, 4},
        {"QRV_RT_LIGHTS", "2", [](const auto &t) { return t.fills; }, 2},
        {"QRV_RT_SAMPLES", "0", [](const auto &t) { return t.samples; }, 1},
        {"QRV_RT_SAMPLES", "-5", [](const auto &t) { return t.samples; }, 1},
        {"QRV_RT_SAMPLES", "6", [](const auto &t) { return t.samples; }, 6},
        {"QRV_RT_AO_SAMPLES", "-2", [](const auto &t) { return t.aoSamples; }, 0},
        {"QRV_RT_FILTER_RADIUS", "9", [](const auto &t) { return t.filterRadius; }, 4},
        {"QRV_RT_AO_FILTER_RADIUS", "0", [](const auto &t) { return t.aoFilterRadius; }, 1},
        {"QRV_RT_SHADOW_ALPHA", "0", [](const auto &t) { return t.shadowAlpha; }, 0.01f},
        {"QRV_RT_DARKNESS", "2", [](const auto &t) { return t.darkness; }, 1},
        {"QRV_RT_DARKNESS_EDGE", "-3", [](const auto &t) { return t.darknessEdge; }, 0},
        {"QRV_RT_SHEEN_SHININESS", "0", [](const auto &t) { return t.sheenShininess; }, 1},
        {"QRV_RT_TERMINATOR_FADE", "-1", [](const auto &t) { return t.terminatorFade; }, 0},
        {"QRV_RT_FALLOFF", "-1", [](const auto &t) { return t.falloff; }, 0},
        {"QRV_RT_NOISE", "0", [](const auto &t) { return t.noise; }, 0},
        {"QRV_RT_AO_SPLIT", "0.5", [](const auto &t) { return t.aoSplit; }, 1},
        {"QRV_RT_LIGHT_Y", "77", [](const auto &t) { return t.key[1]; }, 77},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const auto tuning = Lumir::QrvTrace::readTuning(preset, 1, origin, lookup({{c.name, c.value}}));
        EXPECT_FLOAT_EQ(float(c.field(tuning)), float(c.expected));
    }
    // Giving a number of lights also asks for the generated rig, which makes `buildRig` pass over
    // the preset's explicit lights.
    EXPECT_TRUE(Lumir::QrvTrace::readTuning(preset, 1, origin, lookup({{"QRV_RT_LIGHTS", "2"}})).generatedRig);
    EXPECT_EQ(Lumir::QrvTrace::traceMargin(
                  Lumir::QrvTrace::readTuning(preset, 1, origin, lookup({{"QRV_RT_SHADOW_FILTER_RADIUS", "4"}}))),
              5u);
}

TEST(QrvTraceRig, ExplicitAndGeneratedLights) {
    Lumir::QrvLogic::LightPreset preset;
    preset.keyWeight = 0.4f;
    preset.fills = 2;
    preset.spread = 100;
    const std::array<float, 3> origin{1000, 0, 0};
    auto tuning = Lumir::QrvTrace::readTuning(preset, 1, origin, lookup({}));

    Lumir::QrvTrace::Rig rig = Lumir::QrvTrace::buildRig(preset, tuning, origin, 0, 0);
    // The key sits at the origin, 460 up, with its weight of 0.4. The two fills share the
    // remaining 0.6 equally and stand `spread` to either side and `spread` back: 1000 - 100 and
    // 1000 + 100 in x, -100 in z.
    const std::array<float, 4> generated[] = {{1000, 460, 0, 0.4f}, {900, 460, -100, 0.3f}, {1100, 460, -100, 0.3f}};
    ASSERT_EQ(rig.lights.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        for (size_t k = 0; k < 4; k++) EXPECT_FLOAT_EQ(rig.lights[i].position[k], generated[i][k]) << i << "," << k;
    }
    tuning.fills = 0;
    rig = Lumir::QrvTrace::buildRig(preset, tuning, origin, 0, 0);
    ASSERT_EQ(rig.lights.size(), 1u);
    EXPECT_EQ(rig.lights[0].position[3], 1.0f) << "the key alone carries all the light";

    struct Case {
        std::vector<float> weights;
        std::vector<float> expected;
    } cases[] = {
        {{2, 2}, {0.5f, 0.5f}},
        {{0, 0}, {0, 0}},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, std::vector<float>(8, 0.1f)}, // eight of ten, shares of all ten
    };
    for (const Case &c : cases) {
        preset.lights.clear();
        for (float w : c.weights) preset.lights.push_back({0, 100, 0, w});
        // Called after each change to the preset's lists and before the rig is built from them.
        // Tuning is then read afresh, which also undoes the `fills = 0` set by hand above.
        Lumir::QrvLogic::syncColorLists(preset);
        tuning = Lumir::QrvTrace::readTuning(preset, 1, origin, lookup({}));
        rig = Lumir::QrvTrace::buildRig(preset, tuning, origin, 0, 0);
        ASSERT_EQ(rig.lights.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); i++) {
            EXPECT_FLOAT_EQ(rig.lights[i].position[3], c.expected[i]);
            EXPECT_EQ(rig.lights[i].position[0], 1000.0f) << "explicit lights sit at the origin";
        }
    }
    tuning = Lumir::QrvTrace::readTuning(preset, 1, origin, lookup({{"QRV_RT_LIGHTS", "1"}}));
    rig = Lumir::QrvTrace::buildRig(preset, tuning, origin, 0, 0);
    // The preset still holds the ten lights of the last case; the rig has the key and one fill
    // instead.
    EXPECT_EQ(rig.lights.size(), 2u) << "QRV_RT_LIGHTS brings back the generated rig";

    preset.glows.assign(6, {5, 6, 7, 2.0f, 0.5f});
    preset.litAreas = {{1, 2, 300, 50}, {3, 4, 200, 20}};
    Lumir::QrvLogic::syncColorLists(preset);
    // Glows and lit areas come through although `tuning` still asks for the generated rig. Six
    // glows are cut to four, and positions are offsets from the origin, so x = 5 becomes 1005. The
    // last argument is handed on as the floor height.
    rig = Lumir::QrvTrace::buildRig(preset, tuning, origin, 0, -12);
    ASSERT_EQ(rig.glows.size(), 4u);
    EXPECT_EQ(rig.glows[0].position, (std::array<float, 4>{1005, 6, 7, 1}))
        << "range at least 1";
    EXPECT_FLOAT_EQ(rig.glows[0].intensity, 2.0f) << "no flicker set";
    ASSERT_EQ(rig.litAreas.size(), 2u);
    EXPECT_EQ(rig.litAreas[0], (std::array<float, 4>{1001, 2, 300, 50}));
    EXPECT_EQ(rig.floorY, -12.0f);
}

} // namespace

// The ubershader's pipelines and creation threads, the background raster
// shader cache and the combiner input decoders, on a recording device (no
// GPU): the cache's shaders come from a test factory that can hold a
// compilation open, so every wait is for an event, never for time.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "lumir/lumir_raster_shader_cache.h"
#include "lumir/lumir_raster_shader_uber.h"
#include "lumir/lumir_shader_library.h"
#include "lumir_recording_device.h"
#include "lumir_shaders/embedded_programs.h"

namespace {

using Lumir::PipelineCreation;
using Lumir::RasterShader;
using Lumir::RasterShaderCache;
using Lumir::RasterShaderUber;
using Lumir::ShaderDescription;
using lumir_test::RecordingPipeline;

// Each raw value is placed alone in its field and decoded, so a wrong shift, mask or table entry
// shows up as one named input, cycle and value.
TEST(CombinerInputs, DecodeEveryRawValueOfEveryInput) {
    using namespace Lumir::interop;
    // Places `raw` in the field of (input, cycle) of a colour or alpha input.
    struct Field {
        bool high; // in L, the command's first word
        // Distance of the field's lowest bit from bit 0 of the chosen word.
        uint32_t shift;
    };
    // Rows are the inputs and columns the two cycles. The fields of one input may sit in different
    // words, as the first alpha input does: L at 12, then H at 21.
    const Field colour[4][2] = {{{true, 20}, {true, 5}}, {{false, 28}, {false, 24}}, {{true, 15}, {true, 0}},
                                {{false, 15}, {false, 6}}};
    const Field alpha[4][2] = {{{true, 12}, {false, 21}}, {{false, 12}, {false, 3}}, {{true, 9}, {false, 18}},
                               {{false, 9}, {false, 0}}};
    // The position in a list is the raw value and the entry is the decoded one. The list lengths
    // follow the field widths: 16 entries for four bits, 32 for five and 8 for three.
    const std::vector<uint32_t> colourExpected[4] = {
        {0, 1, 2, 3, 4, 5, 19, 16, 20, 20, 20, 20, 20, 20, 20, 20},
        {0, 1, 2, 3, 4, 5, 6, 17, 20, 20, 20, 20, 20, 20, 20, 20},
        {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 20, 20, 20, 20, 20, 20, 20, 20,
         20, 20, 20, 20, 20, 20, 20, 20},
        {0, 1, 2, 3, 4, 5, 19, 20}};
    // The third alpha input differs from the others at raw 0 and raw 6, which give 6 and 7 instead
    // of 0 and 8.
    const std::vector<uint32_t> alphaExpected[4] = {
        {0, 1, 2, 3, 4, 5, 8, 9}, {0, 1, 2, 3, 4, 5, 8, 9}, {6, 1, 2, 3, 4, 5, 7, 9}, {0, 1, 2, 3, 4, 5, 8, 9}};
    for (uint32_t input = 0; input < 4; input++) {
        for (uint32_t cycle = 0; cycle < 2; cycle++) {
            for (uint32_t raw = 0; raw < colourExpected[input].size(); raw++) {
                const Field f = colour[input][cycle];
                // A new combiner for each value keeps the bits of the previous one out of the
                // result.
                ColorCombiner cc;
                (f.high ? cc.L : cc.H) = raw << f.shift;
                EXPECT_EQ(cc.decodeColorInput(input, cycle), colourExpected[input][raw])
                    << "colour input " << input << " cycle " << cycle << " raw " << raw;
            }
            for (uint32_t raw = 0; raw < 8; raw++) {
                const Field f = alpha[input][cycle];
                ColorCombiner cc;
                (f.high ? cc.L : cc.H) = raw << f.shift;
                EXPECT_EQ(cc.decodeAlphaInput(input, cycle), alphaExpected[input][raw])
                    << "alpha input " << input << " cycle " << cycle << " raw " << raw;
            }
        }
    }
    // The two cycles' fields are apart: a combiner of TEXEL0 first and SHADE
    // second reads each in its own cycle; inputs past D read zero.
    ColorCombiner cc;
    // Raw 1 goes into the first input's first-cycle field at bit 20 and raw 4 into its
    // second-cycle field at bit 5, both in L.
    cc.L = (1u << 20) | (4u << 5);
    EXPECT_EQ(cc.decodeColorInput(0, 0), C_TEXEL0);
    EXPECT_EQ(cc.decodeColorInput(0, 1), C_SHADE);
    EXPECT_EQ(cc.decodeColorInput(4, 0), C_ZERO);
    EXPECT_EQ(cc.decodeAlphaInput(4, 0), A_ZERO);
}

// Pipeline i goes to list i modulo the list count, so 3 threads give {0, 3, 6}, {1, 4, 7} and {2,
// 5}. The list count stops at 8, the number of pipelines, so 20 threads get no empty lists.
TEST(RasterShaderUberThreads, CreationListsPerThreadCount) {
    const struct {
        uint32_t threads;
        std::vector<std::vector<uint32_t>> lists;
    } cases[] = {
        {1, {{0, 1, 2, 3, 4, 5, 6, 7}}},
        {3, {{0, 3, 6}, {1, 4, 7}, {2, 5}}},
        {8, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}},
        {20, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RasterShaderUber::creationLists(c.threads), c.lists) << c.threads << " threads";
    }
}

// Records the order in which the ubershader's pipelines are made.
struct CreationLog {
    // Guards order, because the factory runs on several creation threads at once.
    std::mutex mutex;
    std::vector<uint32_t> order;
    // The returned function keeps a pointer to this log, so the log must outlive the ubershader
    // that calls it. The tests declare the log first for that reason.
    RasterShaderUber::PipelineFactory factory(bool failFirst = false) {
        return [this, failFirst](const PipelineCreation &creation) -> std::unique_ptr<orvane::RenderPipeline> {
            const uint32_t index = RasterShaderUber::pipelineStateIndex(creation.zCmp, creation.zUpd, creation.cvgAdd);
            {
                // The lock covers the log entry but not the creation below, so pipelines can still
                // be made in parallel. The order is therefore that of starts, not of completions.
                std::lock_guard lock(mutex);
                order.push_back(index);
            }
            // The entry is logged before the failure, so a failed pipeline still counts as an
            // attempt.
            if (failFirst && index == 0) return nullptr;
            return RasterShader::createPipeline(creation);
        };
    }
};

class RasterShaderUberTest : public ::testing::Test {
protected:
    lumir_test::RecordingInterface renderInterface;
    lumir_test::RecordingDevice device;
    // Members are destroyed in reverse order, so the library goes before the device and interface
    // it was set up with.
    Lumir::ShaderLibrary library{false, false};
    void SetUp() override { library.setupCommonShaders(&renderInterface, &device); }
};

TEST_F(RasterShaderUberTest, PipelineZeroComesFirstAndEachListKeepsItsOrder) {
    for (uint32_t threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        CreationLog log;
        RasterShaderUber uber(&device, orvane::RenderShaderFormat::SPIRV, {}, &library, threads, log.factory());
        // The log is read without its mutex further down, which holds only because no creation is
        // running after this wait.
        uber.waitForPipelineCreation();
        uber.waitForPipelineCreation(); // a second wait returns at once
        // This has to stop the test on a mismatch, since front() on an empty vector is undefined.
        ASSERT_EQ(log.order.size(), 8u);
        EXPECT_EQ(log.order.front(), 0u);
        for (const std::vector<uint32_t> &list : RasterShaderUber::creationLists(threads)) {
            std::vector<uint32_t> seen;
            // The log is filtered down to one list's indices. Threads may interleave in any way,
            // but within a list the order must match exactly, with nothing missing or repeated.
            for (uint32_t index : log.order) {
                if (std::find(list.begin(), list.end(), index) != list.end()) seen.push_back(index);
            }
            EXPECT_EQ(seen, list);
        }
        for (uint32_t i = 0; i < 8; i++) EXPECT_NE(uber.pipelines[i], nullptr) << i;
    }
}

TEST_F(RasterShaderUberTest, AFailedFirstPipelineDoesNotHoldTheOtherThreads) {
    CreationLog log;
    // The other three threads wait for pipeline 0 to be attempted, not for it to succeed. If a
    // null result did not let them go on, the wait below would never return.
    RasterShaderUber uber(&device, orvane::RenderShaderFormat::SPIRV, {}, &library, 4, log.factory(true));
    uber.waitForPipelineCreation();
    EXPECT_EQ(log.order.size(), 8u);
    EXPECT_EQ(uber.getPipeline(false, false, false), nullptr);
    EXPECT_NE(uber.getPipeline(true, true, true), nullptr);
}

TEST_F(RasterShaderUberTest, PipelineStateFollowsTheIndexAndPostBlendKeepsAlpha) {
    orvane::RenderMultisampling multisampling;
    RasterShaderUber uber(&device, orvane::RenderShaderFormat::SPIRV, multisampling, &library, 2);
    uber.waitForPipelineCreation();
    // The index is a bit set: zCmp adds 1, zUpd adds 2 and cvgAdd adds 4, so true, false, true
    // gives 5.
    EXPECT_EQ(RasterShaderUber::pipelineStateIndex(true, false, true), 5u);
    EXPECT_EQ(uber.getPipeline(true, false, true), uber.pipelines[5].get());
    for (uint32_t i = 0; i < 8; i++) {
        // The cast relies on the recording device having made the pipeline; the null check after
        // it covers a creation that failed.
        const auto *pipeline = static_cast<const RecordingPipeline *>(uber.pipelines[i].get());
        ASSERT_NE(pipeline, nullptr);
        const orvane::RenderGraphicsPipelineDesc &desc = pipeline->graphicsDesc;
        EXPECT_EQ(desc.depthFunction == orvane::RenderComparisonFunction::LESS, (i & 1) != 0) << i;
        EXPECT_EQ(desc.depthWriteEnabled, (i & 2) != 0) << i;
        // With coverage adding on, the alpha already in the target is kept at full weight and the
        // new alpha is added to it.
        EXPECT_EQ(desc.renderTargetBlend[0].dstBlendAlpha == orvane::RenderBlend::ONE, (i & 4) != 0) << i;
        EXPECT_EQ(desc.renderTargetBlend[0].srcBlend, orvane::RenderBlend::ONE) << i;
        // The target is weighed by one minus the alpha of the shader's second output. The
        // ubershader has this factor in all eight variants, as its state index has no bit for
        // blending.
        EXPECT_EQ(desc.renderTargetBlend[0].dstBlend, orvane::RenderBlend::INV_SRC1_ALPHA) << i;
        EXPECT_EQ(desc.cullMode, orvane::RenderCullMode::NONE);
        EXPECT_FALSE(desc.depthClipEnabled);
        EXPECT_EQ(desc.pipelineLayout, uber.pipelineLayout.get());
    }
    const struct {
        const orvane::RenderPipeline *pipeline;
        const char *program;
        orvane::RenderBlendOperation operation;
    } postBlends[] = {{uber.postBlendAdd.get(), "PostBlendDitherNoiseAddPS", orvane::RenderBlendOperation::ADD},
                      {uber.postBlendSub.get(), "PostBlendDitherNoiseSubPS", orvane::RenderBlendOperation::REV_SUBTRACT},
                      {uber.postBlendSubNegative.get(), "PostBlendDitherNoiseSubNegativePS",
                       orvane::RenderBlendOperation::REV_SUBTRACT}};
    for (const auto &p : postBlends) {
        SCOPED_TRACE(p.program);
        const auto *pipeline = static_cast<const RecordingPipeline *>(p.pipeline);
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(pipeline->pixelProgram, lumir_shaders::findEmbeddedProgram(p.program)->spirv);
        const orvane::RenderBlendDesc &blend = pipeline->graphicsDesc.renderTargetBlend[0];
        // REV_SUBTRACT computes target minus source, so the subtracting passes take their noise
        // away from the colour already there.
        EXPECT_EQ(blend.blendOp, p.operation);
        EXPECT_EQ(blend.srcBlend, orvane::RenderBlend::ONE);
        EXPECT_EQ(blend.dstBlend, orvane::RenderBlend::ONE);
        // Source alpha counts zero and target alpha counts one, so the pass changes colour and
        // leaves the stored alpha as it was.
        EXPECT_EQ(blend.srcBlendAlpha, orvane::RenderBlend::ZERO);
        EXPECT_EQ(blend.dstBlendAlpha, orvane::RenderBlend::ONE);
        EXPECT_FALSE(pipeline->graphicsDesc.depthEnabled);
    }
}

TEST_F(RasterShaderUberTest, AnotherShaderFormatLeavesEveryPipelineEmpty) {
    RasterShaderUber uber(&device, orvane::RenderShaderFormat::DXIL, {}, &library, 3);
    // The wait must return here too, although no pipeline results from the creation threads.
    uber.waitForPipelineCreation();
    EXPECT_EQ(uber.getPipeline(true, false, true), nullptr);
    for (const auto &pipeline : uber.pipelines) EXPECT_EQ(pipeline, nullptr);
    EXPECT_EQ(uber.postBlendAdd, nullptr);
    EXPECT_EQ(uber.postBlendSub, nullptr);
    EXPECT_EQ(uber.postBlendSubNegative, nullptr);
}

// Different n give different descriptions, and n can be read back from colorCombiner.L, which is
// how the tests below tell shaders apart.
ShaderDescription describe(uint32_t n) {
    ShaderDescription description;
    description.colorCombiner = {n, ~n};
    description.otherMode = {n * 7u, 0};
    description.flags = n;
    return description;
}

// A shader factory whose compilations can be held open: each compilation
// announces itself and, while holding is on, waits until released.
struct HeldFactory {
    // Guards the four members that follow. Tests read compiled without it only after the cache has
    // been waited for.
    std::mutex mutex;
    // Serves both directions, compilations starting and compilations being released, so every
    // change uses notify_all: waking a single waiter might pick one whose condition has not
    // changed.
    std::condition_variable changed;
    // Filled when a compilation starts, not when it ends.
    std::vector<ShaderDescription> compiled;
    bool holding = false;
    // While holding is on, the first this many compilations, counted by start, may finish.
    uint32_t released = 0;

    RasterShaderCache::ShaderFactory factory() {
        return [this](const ShaderDescription &description) {
            std::unique_lock lock(mutex);
            compiled.push_back(description);
            changed.notify_all();
            // The position counts from 1 and is taken under the lock. With released at 1, the
            // first compilation passes and the second keeps waiting.
            const size_t mine = compiled.size();
            // Waiting gives up the mutex, so other compilations can announce themselves and the
            // test can change the release state meanwhile.
            changed.wait(lock, [&] { return !holding || released >= mine; });
            return std::make_unique<RasterShader>(nullptr, description, nullptr, orvane::RenderShaderFormat::UNKNOWN,
                                                  orvane::RenderMultisampling{}, nullptr);
        };
    }
    // Returning means that many compilations have begun; their shaders may not be in the cache
    // yet. Callers follow it with waitForAll when they need the results.
    void waitForCompilations(size_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return compiled.size() >= count; });
    }
    void releaseAll() {
        std::lock_guard lock(mutex);
        // Clearing the flag lets through the compilations waiting now and also later ones, which
        // would otherwise need released raised for each.
        holding = false;
        changed.notify_all();
    }
};

// The compilation counts are half the hardware threads, rounded down, and the ubershader counts
// are the hardware threads less two: 8 gives 4 and 6. Both stay at 1 or more, so a machine with
// one or two threads still compiles.
TEST(RasterShaderCacheTest, ApplicationThreadCounts) {
    const struct {
        uint32_t hardware, compilation, uber;
    } cases[] = {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 2, 2}, {8, 4, 6}, {16, 8, 14}};
    for (const auto &c : cases) {
        EXPECT_EQ(RasterShaderCache::compilationThreadCount(c.hardware), c.compilation) << c.hardware;
        EXPECT_EQ(RasterShaderCache::uberThreadCount(c.hardware), c.uber) << c.hardware;
    }
}

TEST(RasterShaderCacheTest, DuplicatesCompileOnceAndDestroyAllForgetsSubmissions) {
    HeldFactory held;
    RasterShaderCache cache(3, 1);
    // The factory points into held, which is declared before the cache and so is destroyed after
    // it.
    cache.setShaderFactory(held.factory());
    cache.waitForAll(); // just after construction: returns once every thread waits
    for (uint32_t n : {1u, 2u, 1u, 3u, 2u, 1u}) cache.submit(describe(n));
    // All three must have started before waitForAll is called, because that call drops whatever is
    // still queued.
    held.waitForCompilations(3);
    cache.waitForAll();
    EXPECT_EQ(held.compiled.size(), 3u);
    EXPECT_EQ(cache.shaderCount(), 3u);
    for (uint32_t n : {1u, 2u, 3u}) {
        const RasterShader *shader = cache.getGPUShader(describe(n));
        ASSERT_NE(shader, nullptr) << n;
        EXPECT_EQ(shader->description.colorCombiner.L, n);
    }
    EXPECT_EQ(cache.getGPUShader(describe(4)), nullptr);

    cache.destroyAll();
    EXPECT_EQ(cache.shaderCount(), 0u);
    EXPECT_EQ(cache.getGPUShader(describe(1)), nullptr);
    // The same description compiles a second time once destroyAll has cleared the record. The log
    // is not cleared with it, so this is compilation number 4.
    cache.submit(describe(1));
    held.waitForCompilations(4);
    cache.waitForAll();
    EXPECT_EQ(cache.shaderCount(), 1u);
    EXPECT_NE(cache.getGPUShader(describe(1)), nullptr);
}

TEST(RasterShaderCacheTest, OneThreadCompilesInOrderAndWaitForAllDiscardsTheQueue) {
    HeldFactory held;
    // Set before the cache exists, so the first compilation is sure to be held.
    held.holding = true;
    RasterShaderCache cache(1, 1);
    cache.setShaderFactory(held.factory());
    for (uint32_t n = 1; n <= 4; n++) cache.submit(describe(n));
    held.waitForCompilations(1); // the thread holds description 1; 2-4 wait in the queue
    {
        std::lock_guard lock(held.mutex);
        // Lets the first compilation finish and no other; the single thread then takes description
        // 2 and is held at position 2.
        held.released = 1;
        held.changed.notify_all();
    }
    held.waitForCompilations(2); // description 2 is taken and held
    // waitForAll empties the queue, then waits for description 2, which is
    // released only once the queue is seen empty.
    std::thread releaser([&] {
        while (cache.queuedCount() != 0) std::this_thread::yield();
        // The only compilation thread is held, so nothing but waitForAll can empty the queue of 3
        // and 4. Releasing before that point would let the thread take description 3, and the
        // count of two would no longer be certain.
        held.releaseAll();
    });
    cache.waitForAll();
    // Joined before held is read, as the helper thread still uses both held and the cache.
    releaser.join();
    ASSERT_EQ(held.compiled.size(), 2u); // 3 and 4 were discarded
    EXPECT_EQ(held.compiled[0].colorCombiner.L, 1u);
    EXPECT_EQ(held.compiled[1].colorCombiner.L, 2u);
    EXPECT_EQ(cache.shaderCount(), 2u);

    // Discarded descriptions stay submitted until destroyAll.
    cache.submit(describe(3));
    // Description 3 is still on record as submitted, so submitting it again queues nothing, and 5
    // becomes the third compilation.
    cache.submit(describe(5));
    held.waitForCompilations(3);
    cache.waitForAll();
    ASSERT_EQ(held.compiled.size(), 3u);
    EXPECT_EQ(held.compiled[2].colorCombiner.L, 5u);
    cache.destroyAll();
    // After destroyAll the same description is accepted again and becomes the fourth compilation.
    cache.submit(describe(3));
    held.waitForCompilations(4);
    cache.waitForAll();
    EXPECT_EQ(held.compiled[3].colorCombiner.L, 3u);
}

TEST(RasterShaderCacheTest, CollidingHashesKeepTheirOwnShaders) {
    HeldFactory held;
    RasterShaderCache cache(2, 1);
    cache.setShaderFactory(held.factory());
    // Every description now lands on one hash, so the cache has to compare the whole descriptions.
    // Going by hash alone would drop the second as a duplicate or return the wrong shader. The
    // function is set before the first submission so that all entries use it.
    cache.setHashFunction([](const ShaderDescription &) { return uint64_t(42); });
    cache.submit(describe(1));
    cache.submit(describe(2));
    held.waitForCompilations(2);
    cache.waitForAll();
    EXPECT_EQ(cache.shaderCount(), 2u);
    for (uint32_t n : {1u, 2u}) {
        const RasterShader *shader = cache.getGPUShader(describe(n));
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->description.colorCombiner.L, n);
    }
}

TEST(RasterShaderCacheTest, SetupBuildsTheUbershaderWhoseLayoutShadersUse) {
    lumir_test::RecordingInterface renderInterface;
    lumir_test::RecordingDevice device;
    Lumir::ShaderLibrary library(false, false);
    // The common shaders are set up first, as the ubershader is built from this library.
    library.setupCommonShaders(&renderInterface, &device);
    RasterShaderCache cache(2, 3);
    cache.setup(&device, orvane::RenderShaderFormat::SPIRV, &library, {});
    ASSERT_NE(cache.getGPUShaderUber(), nullptr);
    cache.getGPUShaderUber()->waitForPipelineCreation();
    EXPECT_NE(cache.getGPUShaderUber()->getPipeline(false, false, false), nullptr);
    // The test polls shaderCount instead of calling waitForAll, which would discard the
    // description if no thread had taken it yet.
    cache.submit(describe(8));
    while (cache.shaderCount() == 0) std::this_thread::yield();
    const RasterShader *shader = cache.getGPUShader(describe(8));
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(shader->pipeline, nullptr);
    // Both pointers must be the same object: a compiled shader borrows the ubershader's layout
    // instead of making an equal one.
    EXPECT_EQ(static_cast<const RecordingPipeline *>(shader->pipeline.get())->graphicsDesc.pipelineLayout,
              cache.getGPUShaderUber()->pipelineLayout.get());
}

} // namespace

// CPU time of one frame of the framebuffer renderer: 2,000 draw calls in 4
// framebuffer pairs (rectangles and raw triangles whose scissors and depth
// modes change every few draws) built with `addFramebuffer` and recorded
// with `recordFramebuffer` on a device that only logs calls. Reports draws
// per second and the bind calls (pipelines, scissors, buffers, sets,
// layouts, viewports) per draw.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lumir/lumir_framebuffer_renderer.h"
#include "lumir/lumir_raster_shader_cache.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir_recording_device.h"

using namespace Lumir;

namespace {

// The constructor builds the workload once and run() only adds and records it, so every frame
// draws the same calls. Members stand in dependency order: the worker takes the address of the
// device above it, and the renderer, declared last, is destroyed first.
struct RendererFrame {
    static constexpr uint32_t Pairs = 4;
    static constexpr uint32_t CallsPerPair = 500;

    lumir_test::RecordingInterface renderInterface;
    lumir_test::RecordingDevice device;
    RenderWorker worker{&device, "Workload Graphics", orvane::RenderCommandListType::DIRECT};
    ShaderLibrary library{false, false};
    RasterShaderCache cache{1, 1};
    Workload workload;
    RenderTarget color{0x100000, Framebuffer::Color, {}, false};
    RenderTarget depth{0x200000, Framebuffer::Depth, {}, false};
    RenderFramebufferStorage storage;
    std::unique_ptr<FramebufferRenderer> renderer;

    RendererFrame() {
        library.setupCommonShaders(&renderInterface, &device);
        cache.setup(&device, orvane::RenderShaderFormat::SPIRV, &library, {});
        // Waiting here keeps the creation of the ubershader pipelines out of the timed frames,
        // which ask for ubershaders only.
        cache.getGPUShaderUber()->waitForPipelineCreation();
        color.width = depth.width = 320;
        color.height = depth.height = 240;
        storage.colorTarget = &color;
        storage.depthTarget = &depth;
        renderer = std::make_unique<FramebufferRenderer>(&worker, false, UserConfiguration::GraphicsAPI::Vulkan,
                                                         &library);
        workload.begin(1);
        // Each call has two triangles of its own, six vertices of four floats: 4 x 6 x 2,000 =
        // 48,000 floats, or 192,000 bytes in the vertex buffer.
        workload.drawData.triPosFloats.assign(4 * 6 * Pairs * CallsPerPair, 0.0f);
        workload.drawBuffers.triPosBuffer.gpuBuffer = device.createBuffer(orvane::RenderBufferDesc::DefaultBuffer(
            workload.drawData.triPosFloats.size() * 4, orvane::RenderBufferFlag::VERTEX));
        for (uint32_t p = 0; p < Pairs; p++) {
            // Colour images start 0x40000 bytes apart, from 0x100000 to 0x1C0000. A 320x240 16-bit
            // image takes 0x25800 bytes, so they overlap neither each other nor the depth image
            // that the four pairs share.
            workload.addFramebufferPair(0x100000 + p * 0x40000, 0, 2, 320, 0x200000);
            FramebufferPair &pair = workload.fbPairs[p];
            // Rectangles are in quarter pixels, so 1280 x 960 covers the 320 x 240 image.
            pair.drawRect = FixedRect(0, 0, 1280, 960);
            for (uint32_t i = 0; i < CallsPerPair; i++) {
                // Runs of 25 rectangles, then 25 raw triangles.
                const Projection::Type type = (i / 25) % 2 == 0 ? Projection::Rectangle : Projection::Triangle;
                if (!pair.inProjection(0, type)) pair.changeProjection(0, type);
                GameCall call;
                DrawCall &d = call.callDesc;
                d.callIndex = workload.drawCallCount++;
                d.triangleCount = 2;
                const int32_t x = int32_t(i % 40) * 32, y = int32_t(i % 30) * 32;
                d.rect = FixedRect(x, y, x + 64, y + 64);
                // A new scissor every 8 draws, a new depth mode every 5.
                const int32_t band = int32_t(i / 8 % 4);
                // Each scissor is one of four columns 80 pixels wide. With the depth mode changing
                // every 5 draws, a new state starts at each multiple of 5 or 8 (0, 5, 8, 10, 15,
                // 16...), giving 150 runs of equal state in a pair's 500 draws. Changing either
                // period shifts the reported binds per draw.
                d.scissor = FixedRect(band * 320, 0, band * 320 + 320, 960);
                d.otherMode.L = (i / 5) % 2 == 0 ? 0 : 0x30;
                // Index of the call's first vertex, counted across pairs: call 0 of pair 1 starts
                // at 6 x 500 = 3000. It has to stay within the vertices allotted above.
                call.rectIndexStart = 6 * (p * CallsPerPair + i);
                pair.addGameCall(call);
            }
        }
    }

    // One frame; returns the draws recorded.
    uint32_t run() {
        // All pairs are added before endFramebuffers and recordSetup, and only then recorded,
        // under the same indices 0 to 3.
        renderer->resetFramebuffers(&worker, false, 1.0f, {});
        for (uint32_t p = 0; p < Pairs; p++) {
            FramebufferRenderer::DrawParams params;
            params.worker = &worker;
            params.storage = &storage;
            params.workload = &workload;
            params.framebufferPairIndex = p;
            params.fbWidth = 320;
            params.fbHeight = 240;
            params.targetWidth = 320;
            params.targetHeight = 240;
            params.rasterShaderCache = &cache;
            params.ubershadersOnly = true;
            renderer->addFramebuffer(params);
        }
        renderer->endFramebuffers(&worker, &workload.drawBuffers, &workload.outputBuffers, false);
        renderer->recordSetup(&worker, {}, {}, &workload.outputBuffers, false);
        // Read before and after recording, so that draws counted in earlier frames are not
        // returned again.
        const uint32_t before = renderer->counters().draws;
        for (uint32_t p = 0; p < Pairs; p++) renderer->recordFramebuffer(&worker, p);
        renderer->waitForUploaders();
        renderer->advanceFrame(false);
        return renderer->counters().draws - before;
    }
};

void BM_FramebufferRendererFrame(benchmark::State &state) {
    RendererFrame frame;
    frame.run();
    uint64_t draws = 0, binds = 0;
    for (auto _ : state) {
        // Drops the calls of the warm-up or the previous frame, so that the scan below counts one
        // frame's binds once.
        frame.device.log.clear();
        draws += frame.run();
        state.PauseTiming();
        for (const lumir_test::RecordedCall &call : frame.device.log) {
            const std::string &n = call.name;
            // Each comparison adds 0 or 1. The timer is paused because comparing strings over the
            // whole log would otherwise count as renderer time.
            binds += n == "setPipeline" || n == "setScissors" || n == "setVertexBuffers" || n == "setIndexBuffer" ||
                     n == "setGraphicsDescriptorSet" || n == "setGraphicsPipelineLayout" || n == "setViewports";
        }
        state.ResumeTiming();
    }
    state.counters["draws/s"] = benchmark::Counter(double(draws), benchmark::Counter::kIsRate);
    state.counters["binds/draw"] = draws > 0 ? double(binds) / double(draws) : 0.0;
}
BENCHMARK(BM_FramebufferRendererFrame)->Unit(benchmark::kMicrosecond);

} // namespace

// Everything the end of a frame draws pairs with (render to RAM), on a
// device without a GPU: the frame state's CPU side runs whole, its draws are
// recorded and its read-backs give zero bytes. Specialised pipelines are
// left out (every draw takes the ubershader).
//
// The device keeps one log per queue, emptied whenever a list begins, and
// no lists of the objects it made: the texture cache records on its own
// thread, and long runs must not grow the device.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lumir/lumir_buffer_uploader.h"
#include "lumir/lumir_framebuffer_renderer.h"
#include "lumir/lumir_raster_shader_cache.h"
#include "lumir/lumir_render_framebuffer_manager.h"
#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_state.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir/lumir_vertex_processors.h"
#include "lumir_recording_device.h"

namespace lumir_test {

class ThreadedRecordingDevice final : public RecordingDevice {
public:
    // Zero bytes from the first map: buffers only the GPU would touch cost
    // nothing, and large ones come as untouched zero pages.
    class Buffer final : public orvane::RenderBuffer {
    public:
        explicit Buffer(uint64_t size) : size(size) {}
        void *map(uint32_t, const orvane::RenderRange *) override {
            if (bytes == nullptr) bytes.reset(static_cast<uint8_t *>(std::calloc(size_t(std::max<uint64_t>(size, 1)), 1)));
            return bytes.get();
        }
        void unmap(uint32_t, const orvane::RenderRange *) override {}
        std::unique_ptr<orvane::RenderBufferFormattedView> createBufferFormattedView(orvane::RenderFormat format) override {
            return std::make_unique<RecordingView>(format);
        }

    private:
        struct Free {
            void operator()(uint8_t *p) const { std::free(p); }
        };
        uint64_t size;
        std::unique_ptr<uint8_t, Free> bytes;
    };

    class List final : public RecordingCommandList {
    public:
        explicit List(std::vector<RecordedCall> *log) : RecordingCommandList(log), log(log) {}
        void begin() override { log->clear(); }

    private:
        std::vector<RecordedCall> *log;
    };
    class Queue final : public RecordingQueue {
    public:
        explicit Queue(std::vector<RecordedCall> *log) : RecordingQueue(log), log(log) {}
        std::unique_ptr<orvane::RenderCommandList> createCommandList() override { return std::make_unique<List>(log); }

    private:
        std::vector<RecordedCall> *log;
    };

    std::unique_ptr<orvane::RenderCommandQueue> createCommandQueue(orvane::RenderCommandListType) override {
        std::lock_guard lock(mutex);
        logs.push_back(std::make_unique<std::vector<RecordedCall>>());
        return std::make_unique<Queue>(logs.back().get());
    }
    std::unique_ptr<orvane::RenderShader> createShader(const void *data, uint64_t size, const char *entryPoint,
                                                       orvane::RenderShaderFormat format) override {
        auto shader = std::make_unique<RecordingShader>();
        shader->data = data;
        shader->size = size;
        shader->entryPoint = entryPoint;
        shader->format = format;
        return shader;
    }
    std::unique_ptr<orvane::RenderFramebuffer> createFramebuffer(const orvane::RenderFramebufferDesc &desc) override {
        auto framebuffer = std::make_unique<RecordingFramebuffer>();
        framebuffer->colors.assign(desc.colorAttachments, desc.colorAttachments + desc.colorAttachmentsCount);
        framebuffer->depth = desc.depthAttachment;
        return framebuffer;
    }
    std::unique_ptr<orvane::RenderBuffer> createBuffer(const orvane::RenderBufferDesc &desc) override {
        return std::make_unique<Buffer>(desc.size);
    }
    std::unique_ptr<orvane::RenderTexture> createTexture(const orvane::RenderTextureDesc &desc) override {
        return std::make_unique<RecordingTexture>(desc);
    }
    std::unique_ptr<orvane::RenderQueryPool> createQueryPool(uint32_t count) override {
        return std::make_unique<RecordingQueryPool>(count);
    }
    std::unique_ptr<orvane::RenderPool> createPool(const orvane::RenderPoolDesc &) override {
        struct Pool final : orvane::RenderPool {
            std::unique_ptr<orvane::RenderBuffer> createBuffer(const orvane::RenderBufferDesc &desc) override {
                return std::make_unique<Buffer>(desc.size);
            }
        };
        return std::make_unique<Pool>();
    }

    // Empties every queue's log (their capacity stays).
    void clearLogs() {
        std::lock_guard lock(mutex);
        for (const auto &log : logs) log->clear();
    }

    // The calls of that name in every queue's log, each log holding what
    // its queue recorded since its last list began.
    std::vector<RecordedCall> logged(const std::string &name) {
        std::lock_guard lock(mutex);
        std::vector<RecordedCall> calls;
        for (const auto &log : logs) {
            for (const RecordedCall &call : *log) {
                if (call.name == name) calls.push_back(call);
            }
        }
        return calls;
    }

private:
    std::mutex mutex;
    std::vector<std::unique_ptr<std::vector<RecordedCall>>> logs;
};

struct RecordingDrawObjects {
    RecordingInterface renderInterface;
    ThreadedRecordingDevice device;
    Lumir::RenderWorker worker{&device, "Workload Graphics", orvane::RenderCommandListType::DIRECT};
    Lumir::RenderWorker textureWorker{&device, "Texture Decode", orvane::RenderCommandListType::DIRECT};
    Lumir::RenderWorker copyWorker{&device, "Texture Copy", orvane::RenderCommandListType::COPY};
    Lumir::ShaderLibrary library{false, false};
    Lumir::RasterShaderCache shaderCache{1, 1};
    std::unique_ptr<Lumir::TextureCache> textureCache;
    Lumir::BufferUploader drawDataUploader{&device};
    Lumir::BufferUploader transformsUploader{&device};
    Lumir::BufferUploader tilesUploader{&device};
    std::unique_ptr<Lumir::FramebufferRenderer> renderer;
    std::unique_ptr<Lumir::RSPProcessor> rspProcessor;
    Lumir::RenderTargetManager targets;
    std::unique_ptr<Lumir::RenderFramebufferManager> framebuffers;

    RecordingDrawObjects() {
        library.setupCommonShaders(&renderInterface, &device);
        library.setupMultisamplingShaders(&renderInterface, &device, {});
        shaderCache.setShaderFactory([](const Lumir::ShaderDescription &) { return nullptr; });
        shaderCache.setup(&device, orvane::RenderShaderFormat::SPIRV, &library, {});
        shaderCache.getGPUShaderUber()->waitForPipelineCreation();
        textureCache = std::make_unique<Lumir::TextureCache>(&textureWorker, &copyWorker, &library);
        renderer = std::make_unique<Lumir::FramebufferRenderer>(&worker, false,
                                                                Lumir::UserConfiguration::GraphicsAPI::Vulkan, &library);
        rspProcessor = std::make_unique<Lumir::RSPProcessor>(&device);
        framebuffers = std::make_unique<Lumir::RenderFramebufferManager>(&device);
    }
    ~RecordingDrawObjects() {
        framebuffers.reset();
        targets.destroyAll();
        renderer.reset();
        rspProcessor.reset();
        textureCache.reset();
    }
    RecordingDrawObjects(const RecordingDrawObjects &) = delete;
    RecordingDrawObjects &operator=(const RecordingDrawObjects &) = delete;

    // Fills what render to RAM needs into `external`.
    void attach(Lumir::State::External &external) {
        external.framebufferGraphicsWorker = &worker;
        external.shaderLibrary = &library;
        external.drawDataUploader = &drawDataUploader;
        external.transformsUploader = &transformsUploader;
        external.tilesUploader = &tilesUploader;
        external.rasterShaderCache = &shaderCache;
        external.textureCache = textureCache.get();
        external.renderTargetManager = &targets;
        external.renderFramebufferManager = framebuffers.get();
        external.framebufferRenderer = renderer.get();
        external.rspProcessor = rspProcessor.get();
    }
    // Targets and framebuffers are keyed by guest addresses: a state over
    // other memory starts without them.
    void forgetTargets() {
        framebuffers->destroyAll();
        targets.destroyAll();
        shaderCache.destroyAll();
    }
    // All that one input left behind, its textures and the calls recorded
    // for its last lists too, freed before the input ends: the next input
    // starts as the first did, and a fuzzer that counts allocations per
    // input sees each one's own. (libFuzzer runs an input that ends with
    // more allocations than frees a second time to look for a leak; the
    // logs kept into the next input made that a quarter of all runs.)
    void forgetInput() {
        forgetTargets();
        textureCache->waitForGPUUploads();
        std::vector<uint64_t> evicted;
        textureCache->evict(UINT64_MAX, evicted);
        textureCache->incrementLock();
        textureCache->decrementLock(); // frees what was evicted
        device.clearLogs();
    }
};

} // namespace lumir_test

// Specialised raster pipelines compiled in the background.
//
// The frame state submits the description of every draw it closes; the
// "Lumir Shader" threads build a `RasterShader` for each description not
// seen before, and the framebuffer renderer asks for a description's
// pipeline when it records the draw, taking the ubershader while none exists
// yet, so drawing never waits for a compilation. Entries are keyed by the
// whole description: its hash picks the bucket and the 20 bytes are compared,
// so two descriptions whose hashes collide never share a pipeline.
//
// Locks are never nested: submitted descriptions, the queue (with the count
// of working threads) and the compiled shaders each have their own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lumir/lumir_raster_shader.h"
#include "lumir/lumir_raster_shader_uber.h"

namespace Lumir {

class ShaderLibrary;

class RasterShaderCache {
public:
    // Builds the shader of one description; the default builds a
    // `RasterShader` on the set-up device with the ubershader's layout.
    using ShaderFactory = std::function<std::unique_ptr<RasterShader>(const ShaderDescription &)>;
    using HashFunction = uint64_t (*)(const ShaderDescription &);

    // Starts `threadCount` compilation threads (at least one).
    RasterShaderCache(uint32_t threadCount, uint32_t threadsForUberCompilation);
    // Stops the threads, then destroys the shaders, the parsed programs and
    // last the ubershader.
    ~RasterShaderCache();
    RasterShaderCache(const RasterShaderCache &) = delete;
    RasterShaderCache &operator=(const RasterShaderCache &) = delete;

    // The application's thread counts for `hardwareThreads` (at least 1):
    // max(2, N) / 2 compilation threads, and 1 ubershader thread below four
    // hardware threads, else N - 2.
    static uint32_t compilationThreadCount(uint32_t hardwareThreads);
    static uint32_t uberThreadCount(uint32_t hardwareThreads);

    // Replaces the ubershader and, for SPIR-V, parses the raster programs
    // once. Call only while nothing compiles (after `waitForAll`).
    void setup(orvane::RenderDevice *device, orvane::RenderShaderFormat shaderFormat,
               const ShaderLibrary *shaderLibrary, const orvane::RenderMultisampling &multisampling);
    // Queues `description` unless it was submitted before (since the last
    // `destroyAll`).
    void submit(const ShaderDescription &description);
    // The compiled shader of `description`, or null. Borrowed until
    // `destroyAll` or destruction.
    RasterShader *getGPUShader(const ShaderDescription &description) const;
    RasterShaderUber *getGPUShaderUber() const { return shaderUber.get(); }
    uint32_t shaderCount() const;
    // Descriptions waiting for a compilation thread.
    uint32_t queuedCount() const;
    // Discards the queued descriptions (they stay submitted) and waits until
    // no compilation thread is working.
    void waitForAll();
    // Destroys every compiled shader and forgets every submission.
    void destroyAll();

    // Seams for tests: how shaders are built and how descriptions hash.
    // Set before the first submission.
    void setShaderFactory(ShaderFactory shaderFactory) { factory = std::move(shaderFactory); }
    void setHashFunction(HashFunction function) { hashFunction = function; }

private:
    struct DescriptionHash {
        const HashFunction *function;
        size_t operator()(const ShaderDescription &description) const { return size_t((*function)(description)); }
    };
    struct DescriptionEqual {
        bool operator()(const ShaderDescription &a, const ShaderDescription &b) const {
            return a.colorCombiner == b.colorCombiner && a.otherMode == b.otherMode && a.flags == b.flags;
        }
    };
    struct CompilationThread {
        RasterShaderCache *shaderCache;
        std::atomic<bool> threadRunning{true}; // set before the thread starts
        std::thread thread;
        explicit CompilationThread(RasterShaderCache *shaderCache);
        ~CompilationThread();
        void loop();
    };

    std::unique_ptr<RasterShader> compile(const ShaderDescription &description);

    HashFunction hashFunction;
    ShaderFactory factory;
    orvane::RenderDevice *device = nullptr;
    std::unique_ptr<RasterShaderUber> shaderUber;
    OptimizerCacheSPIRV optimizerCacheSPIRV;
    bool optimizerCacheParsed = false;
    orvane::RenderShaderFormat shaderFormat = orvane::RenderShaderFormat::UNKNOWN;
    orvane::RenderMultisampling multisampling;
    uint32_t threadCount, threadsForUberCompilation;

    std::mutex submissionMutex;
    std::unordered_set<ShaderDescription, DescriptionHash, DescriptionEqual> shaderHashes;

    mutable std::mutex descQueueMutex;
    std::deque<ShaderDescription> descQueue;
    std::condition_variable descQueueChanged; // work arrived, or a thread stops
    std::condition_variable threadsIdle;      // a thread began waiting for work
    int activeThreadCount;

    mutable std::mutex shaderMapMutex;
    std::unordered_map<ShaderDescription, std::unique_ptr<RasterShader>, DescriptionHash, DescriptionEqual> shaderMap;

    std::vector<std::unique_ptr<CompilationThread>> compilationThreads;
};

} // namespace Lumir

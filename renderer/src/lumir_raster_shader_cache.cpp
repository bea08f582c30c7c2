/*
 * Compiles raster shaders on background threads and hands out the finished ones by description.
 * submit() filters out descriptions it has already seen and queues the rest; each
 * CompilationThread takes one, compiles it with no lock held and stores the result in shaderMap,
 * where getGPUShader() finds it. Separate mutexes guard the seen set, the queue with its active
 * count, and the map. setup() has to come before the first submission, because compile() reads
 * what it sets without locking.
 */
#include "lumir/lumir_raster_shader_cache.h"

#include <algorithm>
#include <pthread.h>

namespace Lumir {

namespace {
uint64_t descriptionHash(const ShaderDescription &description) { return description.hash(); }
} // namespace

// Half the hardware threads but at least one: 0 and 1 give 1, 5 gives 2, 8 gives 4.
uint32_t RasterShaderCache::compilationThreadCount(uint32_t hardwareThreads) {
    return std::max(2u, hardwareThreads) / 2;
}

uint32_t RasterShaderCache::uberThreadCount(uint32_t hardwareThreads) {
    // The small counts are handled apart because the subtraction is unsigned and would wrap for 0
    // or 1.
    return hardwareThreads < 4 ? 1 : hardwareThreads - 2;
}

// The active count starts at the number of threads, since each one lowers it on entering its loop;
// it reaches zero once they are all waiting.
RasterShaderCache::RasterShaderCache(uint32_t threadCount, uint32_t threadsForUberCompilation)
    : hashFunction(&descriptionHash), threadCount(std::max(threadCount, 1u)),
      threadsForUberCompilation(std::max(threadsForUberCompilation, 1u)),
      shaderHashes(16, DescriptionHash{&hashFunction}), activeThreadCount(int(this->threadCount)),
      shaderMap(16, DescriptionHash{&hashFunction}) {
    for (uint32_t i = 0; i < this->threadCount; i++) {
        compilationThreads.push_back(std::make_unique<CompilationThread>(this));
    }
}

RasterShaderCache::~RasterShaderCache() {
    // Joins the threads first, as a running compile still uses the optimizer cache, the uber
    // shader's layout and the map.
    compilationThreads.clear();
    shaderMap.clear();
    optimizerCacheSPIRV = OptimizerCacheSPIRV{};
    shaderUber.reset();
}

void RasterShaderCache::setup(orvane::RenderDevice *device, orvane::RenderShaderFormat shaderFormat,
                              const ShaderLibrary *shaderLibrary, const orvane::RenderMultisampling &multisampling) {
    this->device = device;
    this->shaderFormat = shaderFormat;
    this->multisampling = multisampling;
    shaderUber.reset();
    shaderUber = std::make_unique<RasterShaderUber>(device, shaderFormat, multisampling, shaderLibrary,
                                                    threadsForUberCompilation);
    if (shaderFormat == orvane::RenderShaderFormat::SPIRV && !optimizerCacheParsed) {
        optimizerCacheSPIRV.initialize();
        optimizerCacheParsed = true;
    }
}

void RasterShaderCache::submit(const ShaderDescription &description) {
    {
        std::lock_guard lock(submissionMutex);
        // A description stays in this set after compiling, so repeats return here until
        // destroyAll() empties it.
        if (!shaderHashes.insert(description).second) return;
    }
    {
        std::lock_guard lock(descQueueMutex);
        descQueue.push_back(description);
    }
    descQueueChanged.notify_all();
}

// Null means not submitted or not finished yet. The map keeps ownership, so the pointer is good
// only until the entry is replaced or cleared.
RasterShader *RasterShaderCache::getGPUShader(const ShaderDescription &description) const {
    std::lock_guard lock(shaderMapMutex);
    const auto it = shaderMap.find(description);
    return it == shaderMap.end() ? nullptr : it->second.get();
}

uint32_t RasterShaderCache::shaderCount() const {
    std::lock_guard lock(shaderMapMutex);
    return uint32_t(shaderMap.size());
}

uint32_t RasterShaderCache::queuedCount() const {
    std::lock_guard lock(descQueueMutex);
    return uint32_t(descQueue.size());
}

void RasterShaderCache::waitForAll() {
    std::unique_lock lock(descQueueMutex);
    // Drops the work no thread has taken, so the wait covers just the compiles already running.
    descQueue.clear();
    threadsIdle.wait(lock, [this] { return activeThreadCount <= 0; });
}

// Call waitForAll() first: a compile still running would store its shader after the map was
// cleared.
void RasterShaderCache::destroyAll() {
    {
        std::lock_guard lock(shaderMapMutex);
        shaderMap.clear();
    }
    std::lock_guard lock(submissionMutex);
    shaderHashes.clear();
}

std::unique_ptr<RasterShader> RasterShaderCache::compile(const ShaderDescription &description) {
    if (factory) return factory(description);
    return std::make_unique<RasterShader>(device, description,
                                          shaderUber ? shaderUber->pipelineLayout.get() : nullptr, shaderFormat,
                                          multisampling, optimizerCacheParsed ? &optimizerCacheSPIRV : nullptr);
}

// The thread may enter loop() before this constructor ends, so the members it reads must be
// declared before `thread`.
RasterShaderCache::CompilationThread::CompilationThread(RasterShaderCache *shaderCache)
    : shaderCache(shaderCache), thread([this] { loop(); }) {}

RasterShaderCache::CompilationThread::~CompilationThread() {
    {
        std::lock_guard lock(shaderCache->descQueueMutex);
        // Set under the queue mutex so that a thread between testing its condition and going to
        // sleep cannot miss the wake-up.
        threadRunning = false;
    }
    shaderCache->descQueueChanged.notify_all();
    thread.join();
}

void RasterShaderCache::CompilationThread::loop() {
    pthread_setname_np(pthread_self(), "Lumir Shader");
    RasterShaderCache &cache = *shaderCache;
    while (threadRunning) {
        std::unique_lock lock(cache.descQueueMutex);
        cache.activeThreadCount--;
        cache.threadsIdle.notify_all();
        cache.descQueueChanged.wait(lock, [&] { return !threadRunning || !cache.descQueue.empty(); });
        cache.activeThreadCount++;
        if (cache.descQueue.empty()) continue;
        const ShaderDescription description = cache.descQueue.front();
        cache.descQueue.pop_front();
        // Released before compiling so that other threads can take work and submit() is not held
        // up.
        lock.unlock();

        std::unique_ptr<RasterShader> shader = cache.compile(description);
        std::lock_guard mapLock(cache.shaderMapMutex);
        cache.shaderMap.insert_or_assign(description, std::move(shader));
    }
}

} // namespace Lumir

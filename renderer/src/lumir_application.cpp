/*
 * Builds the renderer around a host core, feeds it and takes it down again. Setup creates the
 * window, device, workers, shader and texture caches, both queues and the frame state in the order
 * they depend on each other, handing them on as raw pointers that this class keeps alive. Display
 * lists then pass through the interpreter into the state, whose workloads the render thread draws,
 * while each screen update turns the VI registers into work for the present queue. Settings reach
 * the other threads as copies made under the shared settings mutex. The overlay mutex guards the
 * overlay and the ended flag against the event filter, the shortcuts, the present output and the
 * shutdown.
 */
#include "lumir/lumir_application.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <thread>

#include "lumir/lumir_buffer_uploader.h"
#include "lumir/lumir_framebuffer_renderer.h"
#include "lumir/lumir_hdr_output.h"
#include "lumir/lumir_interpreter.h"
#include "lumir/lumir_present_output.h"
#include "lumir/lumir_present_queue.h"
#include "lumir/lumir_qrv_framebuffer_raytracer.h"
#include "lumir/lumir_raster_shader.h"
#include "lumir/lumir_raster_shader_cache.h"
#include "lumir/lumir_raster_shader_uber.h"
#include "lumir/lumir_render_framebuffer_manager.h"
#include "lumir/lumir_render_hooks.h"
#include "lumir/lumir_render_target.h"
#include "lumir/lumir_render_thread.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_state.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir/lumir_vertex_processors.h"
#include "lumir/lumir_workload_queue.h"

namespace Lumir {

namespace {

using GraphicsAPI = UserConfiguration::GraphicsAPI;

// A variable that is set but empty counts as unset, so exporting it with no value does not switch
// a feature on.
bool envSet(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The present queue's configuration from the settings the render thread
// applied last.
PresentConfiguration presentConfiguration(const UserConfiguration &user, const EnhancementConfiguration &enhancement,
                                          float2 resolutionScale, uint32_t targetRate) {
    // The scale and rate are passed in because they are results held in the shared settings, while
    // the refresh mode, filtering and sample count come straight from the user's choices. The
    // enums cross as plain integers.
    PresentConfiguration c;
    c.resolutionScale = resolutionScale;
    c.presentationMode = enhancement.presentation.mode;
    c.removeBlackBorders = enhancement.presentation.removeBlackBorders;
    c.refreshRateMode = uint32_t(user.refreshRate);
    c.filtering = uint32_t(user.filtering);
    c.targetRate = targetRate;
    c.sampleCount = user.msaaSampleCount();
    return c;
}

} // namespace

// A register pointer that is null reads as 0, so a core that supplies only some of the registers
// still gives a defined VI.
VI Application::Core::decodeVI() const {
    // The VI thread stores these words while this thread reads them.
    const auto word = [this](int i) {
        // The relaxed atomic load keeps a single word from being torn and nothing more. The
        // fourteen words are loaded one after another with no order promised between them, so a
        // decision must not rest on two of them belonging to the same register update.
        return VI_REGS[i] != nullptr ? __atomic_load_n(VI_REGS[i], __ATOMIC_RELAXED) : 0u;
    };
    VI vi;
    vi.status = word(0);
    // Bits above the field are dropped, so the origin stays a 24-bit address: 0x80200000 becomes
    // 0x200000. The words taken without a mask below are kept whole.
    vi.origin = word(1) & 0xFFFFFF;
    vi.width = word(2) & 0xFFF;
    vi.intr = word(3) & 0x3FF;
    vi.currentLine = word(4) & 0x3FF;
    vi.burst = word(5);
    vi.vSync = word(6) & 0x3FF;
    vi.hSync = word(7);
    vi.leap = word(8);
    vi.hStart = word(9);
    vi.vStart = word(10);
    vi.vBurst = word(11);
    vi.xScale = word(12);
    vi.yScale = word(13);
    return vi;
}

// Pure arithmetic, so it can run without a device. The constructor knows only the thread count;
// setup calls this again with that count once the device has reported its memory.
Application::Sizes Application::computeSizes(uint32_t hardwareThreads, uint64_t deviceMemoryBytes) {
    Sizes s;
    s.threads = std::max(hardwareThreads, 1u);
    s.shaderThreads = RasterShaderCache::compilationThreadCount(s.threads);
    s.uberThreads = RasterShaderCache::uberThreadCount(s.threads);
    // A quarter of the threads but at least one: 16 threads give 4, 6 give 1, and 1 to 3 are first
    // raised to 4 and also give 1.
    s.textureThreads = std::max(s.threads, 4u) / 4;
    // Two thirds of the device memory with a floor of 512 MiB. 6144 MiB gives 4096 MiB; the floor
    // takes over below 768 MiB, which includes a device that reports 0.
    s.replacementPoolBytes = std::max<uint64_t>(2 * deviceMemoryBytes / 3, 512ull << 20);
    return s;
}

// The mask holds one bit per supported sample count, and the result is the highest step reachable
// without a gap: 0 for none, then 1, 2 and 3 for 2, 4 and 8 samples. Mask 7 gives 2 and mask 15
// gives 3, but mask 13 gives 0 because the bit for 2 samples is missing.
uint32_t Application::maxSupportedAntialiasing(uint32_t mask) {
    if ((mask & 2) == 0) return 0;
    if ((mask & 4) == 0) return 1;
    return (mask & 8) != 0 ? 3 : 2;
}

// Only fills in default hooks, counts threads and settles the paths. No window or device exists
// until setup, so the owner can still change the configuration members in between.
Application::Application(const Core &hostCore, const ApplicationConfiguration &configuration, Hooks seams)
    : core(hostCore), appId(configuration.appId), dataPath(configuration.dataPath),
      detectDataPath(configuration.detectDataPath), useConfigurationFile(configuration.useConfigurationFile),
      hooks(std::move(seams)) {
    if (!hooks.createVulkanInterface) hooks.createVulkanInterface = [] { return orvane::CreateVulkanInterface(); };
    if (!hooks.hardwareThreads) hooks.hardwareThreads = [] { return std::thread::hardware_concurrency(); };
    // The standard lets hardware_concurrency return 0 when the count is unknown, and a hook may do
    // the same, so the count is raised to 1 before other sizes are derived from it.
    sizes.threads = std::max(hooks.hardwareThreads(), 1u);
    // Detection replaces the configured path, so it has to come before the paths derived from it
    // are set up and the directory is created.
    if (detectDataPath) dataPath = UserPaths::detectDataPath(appId);
    userPaths.setupPaths(dataPath);
    if (!userPaths.isEmpty()) checkDirectoryCreated(dataPath);
}

// Does nothing more when the host has already called end, because the ended flag makes a second
// run return at once.
Application::~Application() { end(); }

// Existence is tested first because create_directories returns false for a directory that is
// already there, which would look like a failure. Both calls take an error code, so a file system
// error comes back as false and not as an exception.
bool Application::checkDirectoryCreated(const std::filesystem::path &path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return true;
    return std::filesystem::create_directories(path, ec);
}

// Returns false when file use is off, no paths are set, or the file cannot be opened or read.
// Setup answers each of these with a save.
bool Application::loadConfiguration() {
    if (!useConfigurationFile || userPaths.isEmpty()) return false;
    std::ifstream stream(userPaths.configurationPath);
    if (!stream.is_open()) return false;
    const bool read = ConfigurationJSON::read(userConfig, stream);
    // Runs whatever the read returned, since a read that failed part way may already have changed
    // some values, and setup saves the configuration next in that case.
    userConfig.validate();
    return read;
}

// Truncation replaces the whole file, so settings missing from what is written now do not survive
// from the earlier content.
bool Application::saveConfiguration() {
    if (!useConfigurationFile || userPaths.isEmpty() || !checkDirectoryCreated(userPaths.dataPath)) return false;
    std::ofstream stream(userPaths.configurationPath, std::ios::trunc);
    if (!stream.is_open()) return false;
    return ConfigurationJSON::write(userConfig, stream);
}

// Order matters throughout, since later objects take pointers to earlier ones. An early return
// leaves what was built so far in its members, and end releases it. The result tells the host
// whether the API, its interface or the device was the obstacle.
Application::SetupResult Application::setup(uint32_t threadId) {
    const auto started = std::chrono::steady_clock::now();
    // On a first start this writes the current settings out, so a file exists afterwards. With
    // file use off, both calls return false and touch nothing.
    if (!loadConfiguration()) saveConfiguration();

    state = std::make_unique<State>(core.RDRAM, core.RDRAMSize, core.MI_INTR_REG, core.checkInterrupts);
    interpreter = std::make_unique<Interpreter>();
    interpreter->setup(state.get());
    std::fprintf(stderr, "[lumirsetup] interpreter/state ok; creating window\n");

    appWindow = std::make_unique<ApplicationWindow>();
    // A window or view from the host is adopted together with its thread id; otherwise the
    // renderer opens a window of its own.
    if (core.window != nullptr || core.view != nullptr) {
        appWindow->setup(orvane::RenderWindow{core.window}, this, threadId);
    } else {
        appWindow->setup("Lumir", this);
    }
    std::fprintf(stderr, "[lumirsetup] appWindow setup ok; detecting refresh rate\n");
    appWindow->detectRefreshRate();
    std::fprintf(stderr, "[lumirsetup] refresh rate ok\n");

    graphicsAPI = UserConfiguration::resolveGraphicsAPI(userConfig.graphicsAPI);
    std::fprintf(stderr, "[lumirsetup] resolved API = %d\n", int(graphicsAPI));
    // A device that already exists is kept along with its interface, and only a missing one is
    // created.
    if (device == nullptr) {
        if (graphicsAPI == GraphicsAPI::Vulkan) {
            renderInterface = hooks.createVulkanInterface();
        } else {
            // Neither Direct3D nor Metal exists on this platform; nothing is
            // made for them.
            std::fprintf(stderr, graphicsAPI == GraphicsAPI::D3D12
                                     ? "D3D12 is not supported on this platform. Please select a different Graphics "
                                       "API.\n"
                                     : graphicsAPI == GraphicsAPI::Metal
                                           ? "Metal is not supported on this platform. Please select a different "
                                             "Graphics API.\n"
                                           : "Unknown Graphics API specified in configuration.\n");
            return SetupResult::GraphicsApiNotFound;
        }
        std::fprintf(stderr, "[lumirsetup] render interface created = %p; creating device\n",
                     static_cast<void *>(renderInterface.get()));
        if (renderInterface != nullptr) {
            device = renderInterface->createDevice();
            std::fprintf(stderr, "[lumirsetup] createDevice -> %p\n", static_cast<void *>(device.get()));
        }
    }
    // The interface is tested before the device because without an interface the device is null
    // too. In the other order, a failed API would be reported as a missing graphics device.
    if (renderInterface == nullptr) {
        std::fprintf(stderr, "Unable to initialize graphics API.\n");
        return SetupResult::GraphicsApiFailure;
    }
    if (device == nullptr) {
        std::fprintf(stderr, "Unable to find compatible graphics device.\n");
        return SetupResult::GraphicsDeviceNotFound;
    }

    const orvane::RenderDeviceDescription &description = device->getDescription();
    const orvane::RenderDeviceCapabilities &capabilities = device->getCapabilities();
    std::printf("Device Name: %s\n", description.name.c_str());
    std::printf("Device Vendor: 0x%X\n", description.vendor);
    std::printf("Driver Version: 0x%llx\n", static_cast<unsigned long long>(description.driverVersion));

    // Decided once here, then passed to the colour format, the shader library and both render
    // target managers, which have to agree on it. Automatic follows the device: it gives high
    // precision only where the device prefers HDR.
    const bool highPrecision =
        userConfig.internalColorFormat == UserConfiguration::InternalColorFormat::High ||
        (userConfig.internalColorFormat == UserConfiguration::InternalColorFormat::Automatic && capabilities.preferHDR);
    const bool hardwareResolve = userConfig.hardwareResolve != UserConfiguration::HardwareResolve::Disabled;

    if (RenderHookInit init = GetRenderHookInit(); init != nullptr) {
        try {
            init(renderInterface.get(), device.get());
            // Set only after init has returned, so end calls the deinit hook just for an overlay
            // that did start.
            renderHookInitCalled = true;
        } catch (const std::exception &e) {
            // The game runs without the overlay; its draw and deinit hooks
            // are never called for an overlay that did not start.
            std::fprintf(stderr, "[lumirsetup] The overlay could not start: %s\n", e.what());
            SetRenderHooks(nullptr, nullptr, nullptr);
        }
    }

    // The first three uploaders go to the frame state, while the workload tile and match uploaders
    // go to the render thread's drawer, so the two sides do not share an upload buffer.
    drawDataUploader = std::make_unique<BufferUploader>(device.get());
    transformsUploader = std::make_unique<BufferUploader>(device.get());
    tilesUploader = std::make_unique<BufferUploader>(device.get());
    workloadTileUploader = std::make_unique<BufferUploader>(device.get());
    workloadMatchUploader = std::make_unique<BufferUploader>(device.get());
    workloadSpareUploader = std::make_unique<BufferUploader>(device.get());
    using ListType = orvane::RenderCommandListType;
    // One worker per user: the frame state draws framebuffers on the first, the texture cache gets
    // a direct and a copy worker, and the render and present sides have one each. The present
    // worker's queue also creates the swap chain.
    framebufferGraphicsWorker = std::make_unique<RenderWorker>(device.get(), "Framebuffer Graphics", ListType::DIRECT);
    textureDirectWorker = std::make_unique<RenderWorker>(device.get(), "Texture Direct", ListType::DIRECT);
    textureCopyWorker = std::make_unique<RenderWorker>(device.get(), "Texture Copy", ListType::COPY);
    workloadGraphicsWorker = std::make_unique<RenderWorker>(device.get(), "Workload Graphics", ListType::DIRECT);
    presentGraphicsWorker = std::make_unique<RenderWorker>(device.get(), "Present Graphics", ListType::DIRECT);

    orvane::RenderSwapChainDesc chainDesc;
    chainDesc.renderWindow = appWindow->windowHandle();
    chainDesc.format = orvane::RenderFormat::B8G8R8A8_UNORM;
    // Setting 1 asks for three swap chain textures; any other value gives two.
    chainDesc.textureCount = userConfig.displayBuffering == 1 ? 3 : 2;
    chainDesc.colorSpace = orvane::RenderSwapChainColorSpace::STANDARD;
    // Where the device can wait for a present, timing is switched on and at most two frames may be
    // in flight; elsewhere the description keeps its defaults.
    if (capabilities.presentWait) {
        chainDesc.presentTimingEnabled = true;
        chainDesc.maxFramesInFlight = 2;
    }
    swapChain = HdrOutput::createSwapChain(presentGraphicsWorker->commandQueue.get(), chainDesc);
    if (swapChain == nullptr) {
        std::fprintf(stderr, "Unable to initialize graphics API.\n");
        return SetupResult::GraphicsApiFailure;
    }

    const orvane::RenderFormat colorFormat = RenderTarget::colorBufferFormat(highPrecision);
    // A multisampled target needs colour and depth at the same sample count, so only counts both
    // formats support remain. With colour mask 15 and depth mask 7 the result is 7, and a request
    // for 8 samples (7 & 8 = 0) falls back to none.
    const uint32_t targetMask = device->getSampleCountsSupported(colorFormat) &
                                device->getSampleCountsSupported(orvane::RenderFormat::D32_FLOAT);
    if ((targetMask & userConfig.msaaSampleCount()) == 0) {
        // The user configuration itself is changed, and before the sample pattern and the shared
        // settings copy are taken from it, so everything built below sees the same count.
        userConfig.antialiasing = UserConfiguration::Antialiasing::None;
    }
    const orvane::RenderMultisampling multisampling =
        RasterShader::generateMultisamplingPattern(userConfig.msaaSampleCount(), capabilities.sampleLocations);

    shaderLibrary = std::make_unique<ShaderLibrary>(highPrecision, hardwareResolve);
    shaderLibrary->setupCommonShaders(renderInterface.get(), device.get());
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);

    // Repeats the sizing now that the device memory is known; the thread count is the one the
    // constructor found.
    sizes = computeSizes(sizes.threads, description.dedicatedVideoMemory);
    std::fprintf(stderr,
                 "[lumirsetup] %u hardware threads: %u shader, %u ubershader, %u texture threads; device memory %llu "
                 "MiB, replacement pool %llu MiB\n",
                 sizes.threads, sizes.shaderThreads, sizes.uberThreads, sizes.textureThreads,
                 static_cast<unsigned long long>(description.dedicatedVideoMemory >> 20),
                 static_cast<unsigned long long>(sizes.replacementPoolBytes >> 20));
    rasterShaderCache = std::make_unique<RasterShaderCache>(sizes.shaderThreads, sizes.uberThreads);
    rasterShaderCache->setup(device.get(), renderInterface->getCapabilities().shaderFormat, shaderLibrary.get(),
                             multisampling);

    textureCache = std::make_unique<TextureCache>(textureDirectWorker.get(), textureCopyWorker.get(),
                                                  shaderLibrary.get(), sizes.textureThreads);
    // The limit is set before the cache's pointer is handed to the drawer and the frame state.
    textureCache->setReplacementPoolMaxSize(sizes.replacementPoolBytes);

    sharedQueueResources = std::make_unique<SharedQueueResources>();
    SharedQueueResources &shared = *sharedQueueResources;
    {
        std::lock_guard lock(shared.settings.mutex);
        shared.settings.user = userConfig;
        // Marks the settings as new for the render side. The applied flag starts false, so a
        // requested save waits until these settings have been taken up.
        shared.settings.configurationChanged = true;
        shared.settings.rebuildTargets = false;
        shared.settings.configurationApplied = false;
    }
    {
        std::lock_guard lock(shared.settings.mutex);
        shared.settings.emulator = emulatorConfig;
    }
    {
        std::lock_guard lock(shared.settings.mutex);
        shared.enhancement = enhancementConfig;
    }
    {
        std::lock_guard lock(shared.settings.mutex);
        const uint2 size{swapChain->getWidth(), swapChain->getHeight()};
        // The resize flag is raised only when the size really differs from the stored one.
        if (size.x != shared.settings.swapChainSize.x || size.y != shared.settings.swapChainSize.y) {
            shared.settings.swapChainSize = size;
            shared.settings.swapChainResized = true;
        }
    }
    {
        std::lock_guard lock(shared.settings.mutex);
        // A display rate hook replaces the window's detected rate here and in the present output
        // below, so both sides work with the same source.
        shared.settings.displayRate = hooks.displayRate ? hooks.displayRate() : appWindow->getRefreshRate();
    }
    // The shared manager needs the same sample pattern and precision as the shaders, and gets them
    // before the render thread that uses it is created.
    shared.renderTargetManager.multisampling = multisampling;
    shared.renderTargetManager.setUsesHDR(highPrecision);

    // The present queue exists before the render thread, which waits on it;
    // its thread starts once the ring runs.
    presentQueue = std::make_unique<PresentQueue>();
    PresentQueue *presents = presentQueue.get();

    RenderThread::Setup ring;
    ring.drawer.device = device.get();
    ring.drawer.worker = workloadGraphicsWorker.get();
    ring.drawer.shaderLibrary = shaderLibrary.get();
    ring.drawer.shaderCache = rasterShaderCache.get();
    ring.drawer.textureCache = textureCache.get();
    ring.drawer.tileUploader = workloadTileUploader.get();
    ring.drawer.matchUploader = workloadMatchUploader.get();
    ring.drawer.framebufferManager = &shared.framebufferManager;
    ring.drawer.targetManager = &shared.renderTargetManager;
    // One lock for the render side's framebuffer records and targets, which
    // the render thread, the present thread and the screen update share.
    ring.drawer.framebufferMutex = &presents->framebufferMutex();
    ring.drawer.graphicsAPI = graphicsAPI;
    ring.drawer.raytracerFactory = qrvRaytracerFactory();
    // The present thread's target lock, taken after the framebuffer lock by
    // both threads: the render thread holds it from the first change of a
    // target until the GPU has finished the workload, the present thread
    // while it draws from a target.
    ring.drawer.targetMutex = &shared.slots.targetMutex;
    ring.slots = &shared.slots;
    ring.settings = &shared.settings;
    if (hooks.pacingSwitches) ring.switches = *hooks.pacingSwitches;
    // Captures a raw pointer to the present queue, as does the framebuffer mutex above. The
    // present queue must therefore outlive the render thread, which is why end resets the render
    // thread first.
    ring.waitForPresentId = [presents](uint64_t id) { presents->waitForPresentId(id); };
    renderThread = std::make_unique<RenderThread>(ring);

    SwapChainPresentOutput::External output;
    output.renderInterface = renderInterface.get();
    output.device = device.get();
    output.swapChain = swapChain.get();
    output.worker = presentGraphicsWorker.get();
    output.shaderLibrary = shaderLibrary.get();
    output.renderTargets = &shared.renderTargetManager;
    output.framebuffers = &shared.framebufferManager;
    output.shared = &shared.slots;
    output.settings = &shared.settings;
    ApplicationWindow *window = appWindow.get();
    if (hooks.displayRate) {
        output.windowRefreshRate = hooks.displayRate;
    } else {
        // Detection runs again only after the window has moved, perhaps to another display;
        // otherwise the stored rate is returned without asking the system.
        output.windowRefreshRate = [window] {
            if (window->detectWindowMoved()) window->detectRefreshRate();
            return window->getRefreshRate();
        };
    }
    // The drawer belongs to the render thread object, and the present output keeps this pointer.
    // The present queue has to be stopped before that object is destroyed.
    FrameDrawer *drawer = &renderThread->drawer();
    output.interpolationTargets = [drawer](uint32_t list, uint32_t index, RenderTarget *&target) {
        return drawer->interpolationTarget(list, index, target);
    };
    // The overlay can be opened or closed by a shortcut at any moment, so it is tested and drawn
    // under one lock. Testing it outside the lock would let it be destroyed before the draw.
    output.overlayDraw = [this](orvane::RenderCommandList *list) {
        std::lock_guard lock(overlayMutex_);
        if (overlay_ != nullptr) overlay_->draw(list);
    };
    presentOutput = std::make_unique<SwapChainPresentOutput>(output);
    PresentQueue::External presentExternal;
    presentExternal.output = presentOutput.get();
    presentExternal.workloads = &renderThread->queue();
    presentExternal.shared = &shared.slots;
    presentExternal.framebuffers = &shared.framebufferManager;
    // Comes last for the two queues because it needs the present output and the render thread's
    // queue, both of which exist only now.
    presentQueue->setup(presentExternal);

    // The frame state has target and framebuffer managers of its own beside the shared ones. A
    // change of precision or sample pattern has to reach both sets.
    stateTargets = std::make_unique<RenderTargetManager>();
    stateTargets->multisampling = multisampling;
    stateTargets->setUsesHDR(highPrecision);
    stateFramebuffers = std::make_unique<RenderFramebufferManager>(device.get());
    stateRenderer = std::make_unique<FramebufferRenderer>(framebufferGraphicsWorker.get(), false, graphicsAPI,
                                                          shaderLibrary.get());
    stateRSPProcessor = std::make_unique<RSPProcessor>(device.get());

    // Everything in this structure is borrowed. The state must be destroyed before the objects it
    // points to, and end does so.
    State::External external;
    external.application = this;
    external.appWindow = appWindow.get();
    external.interpreter = interpreter.get();
    external.device = device.get();
    external.swapChain = swapChain.get();
    external.framebufferGraphicsWorker = framebufferGraphicsWorker.get();
    external.shaderLibrary = shaderLibrary.get();
    external.drawDataUploader = drawDataUploader.get();
    external.transformsUploader = transformsUploader.get();
    external.tilesUploader = tilesUploader.get();
    external.workloadQueue = &renderThread->queue();
    external.presentQueue = presentQueue.get();
    external.sharedQueueResources = sharedQueueResources.get();
    external.rasterShaderCache = rasterShaderCache.get();
    external.textureCache = textureCache.get();
    external.emulatorConfig = &emulatorConfig;
    external.enhancementConfig = &enhancementConfig;
    external.userConfig = &userConfig;
    external.appTaskTimer = &taskTimer;
    external.appScreenTimer = &screenTimer;
    external.graphicsAPI = uint32_t(graphicsAPI);
    external.presentAccess = presentQueue.get();
    external.workloadAccess = &renderThread->queue();
    external.renderTargetManager = stateTargets.get();
    external.renderFramebufferManager = stateFramebuffers.get();
    external.framebufferRenderer = stateRenderer.get();
    external.rspProcessor = stateRSPProcessor.get();
    state->setup(external);
    state->rdp->setGBI(interpreter->manager().getGBIForRDP());
    std::fprintf(stderr, "[lumirsetup] set-up done in %.1f ms\n", elapsedMs(started));
    return SetupResult::Success;
}

// A high-level list is interpreted from its start address and ignores the end address; otherwise
// the range holds raw RDP commands. Does nothing before setup has made the state or after end has
// dropped it.
void Application::processDisplayLists(uint8_t *rdram, uint32_t startAddress, uint32_t endAddress, bool isHLE) {
    (void)rdram; // the state reads the guest memory of the core
    if (state == nullptr) return;
    if (state->debugger.paused) {
        // The game waits for these; nothing is drawn while it is held.
        state->dpInterrupt();
        if (isHLE) state->spInterrupt();
        return;
    }
    if (isHLE) {
        taskTimer.logAndRestart();
        interpreter->processDisplayLists(startAddress);
        // Raised only once the whole list has been interpreted, so the game is not told that the
        // task is finished while its list is still being read.
        state->spInterrupt();
    } else {
        // An end address of 0 means none was given, and the start address is passed in its place:
        // start 0x1000 with end 0 becomes the range 0x1000 to 0x1000.
        interpreter->processRDPLists(startAddress, endAddress != 0 ? endAddress : startAddress);
    }
    // A requested save is held back until the render side has marked the latest settings as
    // applied. If they are not applied yet, the request stays set and is looked at again after the
    // next list.
    if (saveConfigurationRequested.load() && sharedQueueResources != nullptr) {
        bool applied;
        {
            std::lock_guard lock(sharedQueueResources->settings.mutex);
            applied = sharedQueueResources->settings.configurationApplied;
        }
        // The flag was copied out under the lock so that the file is written without it; otherwise
        // the threads that read the settings would wait for the disk.
        if (applied) {
            saveConfiguration();
            saveConfigurationRequested = false;
        }
    }
}

// One tick of the screen: keeps the event filter installed, lets the overlay build a frame if no
// list did, refreshes the present settings and then shows what the VI registers describe.
void Application::updateScreen() {
    if (state == nullptr || presentQueue == nullptr) return;
    appWindow->sdlCheckFilterInstallation();
    static std::once_flag inspectorForced;
    if (envSet("QRV_INSPECTOR")) {
        // The environment is looked at on every tick, but the inspector is opened once per
        // process. Without the once flag the shortcut, being a toggle, would close it again on the
        // next tick.
        std::call_once(inspectorForced, [this] {
            userConfig.developerMode = true;
            processDeveloperShortcut(DeveloperShortcut::Inspector);
            std::fprintf(stderr, "[qrv][inspector] auto-opened (developer mode forced)\n");
        });
    }
    screenTimer.logAndRestart();
    // The frame state builds the overlay's frames at the end of each display
    // list and on paused ticks; while the game sends none, the tick does, so
    // the overlay stays live.
    if (userConfig.developerMode && !state->debugger.paused && state->inspectCount == inspectCountAtLastTick) {
        state->inspect();
    }
    // Read after the call above, so anything that call adds to the count is not taken for a
    // display list's work on the next tick.
    inspectCountAtLastTick = state->inspectCount;
    SharedQueueResources &shared = *sharedQueueResources;
    {
        float2 scale;
        uint32_t rate;
        EnhancementConfiguration enhancement;
        {
            // The values are copied out and this lock is released before the configuration mutex
            // is taken. The two are never held together here, so this code imposes no order
            // between them.
            std::lock_guard lock(shared.settings.mutex);
            scale = shared.settings.resolutionScale;
            rate = shared.settings.targetRate;
            enhancement = shared.enhancement;
        }
        std::lock_guard lock(shared.slots.configurationMutex);
        shared.slots.configuration = presentConfiguration(userConfig, enhancement, scale, rate);
    }
    const VI vi = core.decodeVI();
    // Compared afterwards to learn whether the state presented anything by itself: if the counter
    // was 120 and is still 120 with the picture off, the extra present below is added; if it
    // moved, a second one would be too many.
    const uint64_t before = state->presentCounter;
    state->updateScreen(vi, false);
    if (!vi.visible() && state->presentCounter == before) {
        // Nothing of the game is shown (before it sets a video mode, or with
        // the picture off): the frame is still presented so the overlay the
        // UI draws over it stays live.
        Present &present = presentQueue->writeSlot();
        // The copy and the framebuffer operations are emptied so that nothing left in the slot
        // from earlier use is shown. The slot must be completely filled before the queue advances,
        // since that hands it over.
        present.ramCopy.clear();
        present.fbOperations.clear();
        present.vi = vi;
        state->advancePresent(present, false);
        presentQueue->advanceToNextPresent();
    }
}

namespace {
// Counts living overlays across the process. Being atomic, it can be asked from any thread without
// the overlay mutex or a pointer to the application.
std::atomic<int> overlaysShown{0};
} // namespace

DeveloperOverlay::DeveloperOverlay() { overlaysShown.fetch_add(1); }
DeveloperOverlay::~DeveloperOverlay() { overlaysShown.fetch_sub(1); }
bool DeveloperOverlay::anyShown() { return overlaysShown.load() > 0; }

// The event filter calls this while it already holds the overlay mutex, so that mutex has to let
// one thread lock it again; a plain one would deadlock on the function keys.
void Application::processDeveloperShortcut(DeveloperShortcut shortcut) {
    // Also reached from the event filter's thread; after the end there is no
    // device for an overlay and no queue to switch.
    std::lock_guard lock(overlayMutex_);
    if (ended) return;
    switch (shortcut) {
    case DeveloperShortcut::Inspector: {
        if (!userConfig.developerMode) {
            std::printf("Inspector is not available: developer mode is not enabled in the configuration.\n");
            return;
        }
        // Works as a toggle: a living overlay is destroyed, otherwise the factory makes one.
        // Without a factory nothing opens.
        if (overlay_ != nullptr) {
            overlay_.reset();
        } else if (hooks.overlayFactory) {
            overlay_ = hooks.overlayFactory(device.get(), swapChain.get(), graphicsAPI,
                                            appWindow != nullptr ? appWindow->sdlWindow() : nullptr);
            if (overlay_ != nullptr && !userPaths.isEmpty()) overlay_->setIniPath(userPaths.imguiPath);
            inspectorOpened = true;
        }
        return;
    }
    // The load and the store are two separate steps. The lock held here keeps two shortcuts from
    // interleaving and losing a toggle, while the atomic lets other threads read the switch
    // without the lock.
    case DeveloperShortcut::WorkloadQueue: workloadSwitch_ = !workloadSwitch_.load(); return;
    case DeveloperShortcut::PresentQueue:
        if (presentQueue != nullptr) presentQueue->setSkipFramebufferLookup(!presentQueue->skipFramebufferLookup());
        return;
    case DeveloperShortcut::TextureCache: textureReplacement = !textureReplacement.load(); return;
    }
}

// The message filter is wanted only in developer mode, the mode the overlay depends on.
bool Application::usesWindowMessageFilter() { return userConfig.developerMode; }

// Returns true when the event was used here and false to let it pass on.
bool Application::sdlEventFilter(SDL_Event *event) {
    static const bool log = envSet("QRV_INSPECTOR_LOG");
    static std::atomic<int> logged{0};
    // Asked before locking because the answer decides how to lock: try once while a dialog is
    // open, wait otherwise.
    const bool overlayBusy = hooks.overlayBusy && hooks.overlayBusy();
    // The whole filter runs under the overlay's lock, which the end takes
    // before it resets anything: a filter call either ends before the end
    // starts or finds `ended` set and lets the event pass. While the overlay's
    // frame waits on a file dialog the lock is not waited for: the event
    // passes by when another thread holds it.
    std::unique_lock lock(overlayMutex_, std::defer_lock);
    if (overlayBusy) {
        if (!lock.try_lock()) return false;
    } else {
        lock.lock();
    }
    if (ended) return false;
    // The counter is advanced last in the condition, so only mouse events seen with logging on use
    // it up, and the first six of them (0 to 5) are printed.
    if (log && (event->type == SDL_MOUSEMOTION || event->type == SDL_MOUSEBUTTONDOWN) && logged.fetch_add(1) < 6) {
        std::fprintf(stderr, "[qrv][inspector] SDL mouse event %u, developer %d, inspector %p\n", event->type,
                     int(userConfig.developerMode), static_cast<void *>(overlay_.get()));
    }
    // The overlay gets the event before the shortcuts do, so a key it uses, even F1 to F4, does
    // not trigger a shortcut as well.
    if (userConfig.developerMode && presentQueue != nullptr && state != nullptr && !overlayBusy) {
        if (overlay_ != nullptr && overlay_->handleSdlEvent(event)) return true;
    }
    if (event->type != SDL_KEYDOWN) return false;
    // Scancodes name the physical key, so the shortcuts stay in place whatever the keyboard
    // layout. Each of the four keys is reported as used even when its shortcut only prints a
    // message.
    switch (event->key.keysym.scancode) {
    case SDL_SCANCODE_F1: processDeveloperShortcut(DeveloperShortcut::Inspector); return true;
    case SDL_SCANCODE_F2: processDeveloperShortcut(DeveloperShortcut::WorkloadQueue); return true;
    case SDL_SCANCODE_F3: processDeveloperShortcut(DeveloperShortcut::PresentQueue); return true;
    case SDL_SCANCODE_F4: processDeveloperShortcut(DeveloperShortcut::TextureCache); return true;
    default: return false;
    }
}

// Pipelines may be destroyed only when no thread draws with them and no compilation is still
// producing them, so the queues are drained first and the cache's own jobs after them.
void Application::destroyShaderCache() {
    if (renderThread != nullptr && state != nullptr) {
        // These counters belong to the frame state and name the newest workload and present, so
        // everything handed over before this call is covered.
        renderThread->queue().waitForWorkloadId(state->workloadCounter);
        presentQueue->waitForPresentId(state->presentCounter);
        // The wait for the id is not enough: a workload's id is advanced once its first displayed
        // frame is drawn, and its other generated frames may still be in progress. The idle waits
        // cover those.
        renderThread->queue().waitForIdle();
        presentQueue->waitForIdle();
    }
    if (rasterShaderCache != nullptr) {
        rasterShaderCache->waitForAll();
        rasterShaderCache->destroyAll();
    }
}

// Switches everything that depends on the sample count to the user's new choice: pipelines,
// shaders, shared targets, the drawer and the frame state's own targets. A hook, when given,
// replaces the whole procedure.
void Application::updateMultisampling() {
    if (hooks.updateMultisampling) {
        hooks.updateMultisampling();
        return;
    }
    // Without a device, or on one without programmable sample locations, nothing is rebuilt and
    // the present pattern stays.
    if (device == nullptr || !device->getCapabilities().sampleLocations) return;
    // Has to come first: it drains both queues, and the cached pipelines were made for the old
    // pattern that the next steps replace.
    destroyShaderCache();
    const orvane::RenderMultisampling multisampling =
        RasterShader::generateMultisamplingPattern(userConfig.msaaSampleCount(), true);
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
    rasterShaderCache->setup(device.get(), renderInterface->getCapabilities().shaderFormat, shaderLibrary.get(),
                             multisampling);
    SharedQueueResources &shared = *sharedQueueResources;
    {
        std::lock_guard lock(shared.slots.mutex);
        // All slots are marked before the shared targets are destroyed. The slot mutex is released
        // again before the target locks are taken.
        for (PresentSlot &slot : shared.slots.slots) slot.abandoned = true;
    }
    {
        // Framebuffer lock first, target lock second, the same order the render and present
        // threads use. Taking them the other way round could deadlock with either thread.
        std::lock_guard lock(presentQueue->framebufferMutex());
        std::lock_guard targets(shared.slots.targetMutex);
        shared.renderTargetManager.destroyAll();
        // Set under the same locks as the destruction, so no thread can create a target with the
        // old pattern in between.
        shared.renderTargetManager.multisampling = multisampling;
    }
    renderThread->drawer().updateMultisampling();
    // The frame state's targets are separate from the shared ones and would otherwise keep the old
    // sample count.
    stateTargets->destroyAll();
    stateTargets->multisampling = multisampling;
    state->updateMultisampling();
    // Returns only when the ubershader's pipelines have been created, so drawing does not resume
    // ahead of them.
    rasterShaderCache->getGPUShaderUber()->waitForPipelineCreation();
}

// Takes everything down in an order that destroys users before the things they use. Members that
// setup never reached are null, and resetting them does nothing, so this also follows a setup that
// failed.
void Application::end() {
    {
        // Under the lock the event filter runs under: from here on the
        // filter lets every event pass without reading anything.
        std::lock_guard lock(overlayMutex_);
        if (ended) return;
        ended = true;
        // Destroyed while the device still exists. The present thread is still running at this
        // point, but its overlay callback takes the same lock and finds a null pointer from now
        // on.
        overlay_.reset();
    }
    // Then it is taken out; SDL swaps filters under the lock it calls them
    // with, so no call is still running after this.
    if (appWindow != nullptr) appWindow->removeEventFilter();
    // The state goes before all else because it holds raw pointers to nearly every object reset
    // below.
    state.reset();
    // Both threads are stopped before either is destroyed: each waits on the
    // other, and a stop releases those waits.
    if (renderThread != nullptr) renderThread->queue().stop();
    if (presentQueue != nullptr) presentQueue->stop();
    // The render thread goes before the present queue, whose framebuffer mutex and wait function
    // it refers to. The queue in turn goes before the output it presents through.
    renderThread.reset();
    presentQueue.reset();
    presentOutput.reset();
    // The hook runs after both threads have stopped and while the device and interface it was
    // started with still exist.
    if (renderHookInitCalled) {
        if (RenderHookDeinit deinit = GetRenderHookDeinit(); deinit != nullptr) deinit();
        renderHookInitCalled = false;
    }
    stateRSPProcessor.reset();
    stateRenderer.reset();
    stateFramebuffers.reset();
    stateTargets.reset();
    workloadSpareUploader.reset();
    workloadMatchUploader.reset();
    workloadTileUploader.reset();
    tilesUploader.reset();
    transformsUploader.reset();
    drawDataUploader.reset();
    sharedQueueResources.reset();
    // The caches go before the shader library they were set up with, and the texture cache before
    // its two workers.
    rasterShaderCache.reset();
    textureCache.reset();
    framebufferGraphicsWorker.reset();
    textureDirectWorker.reset();
    textureCopyWorker.reset();
    // The swap chain was created on the present worker's command queue, so it has to go before
    // that worker.
    swapChain.reset();
    workloadGraphicsWorker.reset();
    presentGraphicsWorker.reset();
    shaderLibrary.reset();
    // The device goes after the last object made from it, and the interface that created the
    // device goes last.
    device.reset();
    renderInterface.reset();
}

void Application::updateUserConfig(bool discardFramebuffers) {
    // Before setup has made the shared resources there is nothing to pass on; setup copies the
    // configuration itself.
    if (sharedQueueResources == nullptr) return;
    RenderSettings &settings = sharedQueueResources->settings;
    std::lock_guard lock(settings.mutex);
    settings.user = userConfig;
    settings.configurationChanged = true;
    // A rebuild that was already requested is kept: a call with true followed by one with false
    // still rebuilds, even if the render side saw neither call in between.
    settings.rebuildTargets = settings.rebuildTargets || discardFramebuffers;
    // Also holds back a pending save until the render side has taken up these newer settings.
    settings.configurationApplied = false;
}

void Application::updateEmulatorConfig() {
    if (sharedQueueResources == nullptr) return;
    std::lock_guard lock(sharedQueueResources->settings.mutex);
    sharedQueueResources->settings.emulator = emulatorConfig;
}

void Application::updateEnhancementConfig() {
    if (sharedQueueResources == nullptr) return;
    std::lock_guard lock(sharedQueueResources->settings.mutex);
    // The enhancement settings lie beside the settings structure but are guarded by its mutex,
    // which the screen update also holds while copying them.
    sharedQueueResources->enhancement = enhancementConfig;
}

void Application::setFullScreen(bool fullScreen) {
    if (appWindow != nullptr) appWindow->setFullScreen(fullScreen);
}

// Feeds the state a workload with no game list behind it, bypassing the interpreter. Colour image
// and mode are set before the rectangle that uses them, and the full sync comes before the list is
// ended.
void Application::drawDummyWorkload(uint32_t address) {
    if (state == nullptr) return;
    state->listProcessBegin();
    state->rdp->setColorImage(0, 2, 320, address);
    state->rdp->setOtherMode(0x382C30, 0);
    state->rdp->fillRect(0, 0, 1280, 960);
    state->fullSync();
    state->listProcessEnd();
}

} // namespace Lumir

// The renderer's facade: the one object a host creates to get a working
// display-list renderer.
//
// It owns every long-lived part: the interpreter, the frame state, the
// window glue, the render interface, device and swap chain, the render
// workers and buffer uploaders, the shader library, the raster shader
// cache, the texture cache, the workload ring with its render thread, the
// present queue with its thread, and the record they share. `setup` creates
// them in a fixed order, `processDisplayLists` and `updateScreen` route the
// host's graphics tasks and VI ticks to them, the update operations publish
// setting changes, and `end` tears them down in a fixed order.
//
// Every operation runs on the host's graphics thread, except the SDL event
// filter (the thread that pumps SDL events).
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lumir/lumir_application_window.h"
#include "lumir/lumir_common.h"
#include "lumir/lumir_frame_pacing.h"
#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_render_settings.h"
#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_user_configuration.h"
#include "lumir/lumir_user_paths.h"
#include "lumir/lumir_vi.h"
#include "orvane/render_interface.h"

namespace Lumir {

class BufferUploader;
class FramebufferRenderer;
class Interpreter;
class PresentQueue;
class RasterShaderCache;
class RenderFramebufferManager;
class RenderThread;
class RenderWorker;
class RSPProcessor;
class ShaderLibrary;
class SwapChainPresentOutput;
class TextureCache;
struct State;

// What the developer changed in one overlay frame, handed over to the render
// threads once the overlay's lock is released.
struct DeveloperEdits {
    bool userConfig = false;
    bool resolution = false; // the resolution or aspect settings changed
    bool enhancementConfig = false;
    bool emulatorConfig = false;
};

// What the application shares between the frame state, the render thread
// and the present thread. `settings` (under its mutex) carries the
// configuration copies, the swap chain's size and the display's rate;
// `slots` the present slots; the render-side framebuffer records and
// render targets are read and written by the render and present threads
// under the present queue's framebuffer lock only (the frame state keeps
// records of its own).
struct SharedQueueResources {
    RenderSettings settings;
    EnhancementConfiguration enhancement; // under settings.mutex
    PresentSlots slots;
    FramebufferManager framebufferManager;
    RenderTargetManager renderTargetManager;
};

// The developer overlay as the application drives it: made by F1 in
// developer mode, its frame built on every screen update, drawn by the
// present thread over every frame, fed SDL events first. The renderer
// proper does not link the overlay's toolkit; the host hands a factory in.
class DeveloperOverlay {
public:
    DeveloperOverlay();
    virtual ~DeveloperOverlay();
    DeveloperOverlay(const DeveloperOverlay &) = delete;
    DeveloperOverlay &operator=(const DeveloperOverlay &) = delete;
    // Some overlay exists, and so is on screen (any thread). Its tools have
    // text fields: the host keeps SDL's text input on meanwhile.
    static bool anyShown();
    virtual void setIniPath(const std::filesystem::path &path) = 0;
    virtual void newFrame() = 0;
    virtual void endFrame() = 0;
    virtual void draw(orvane::RenderCommandList *commandList) = 0;
    virtual bool handleSdlEvent(SDL_Event *event) = 0;
    // One frame of the developer tools over the frame state (display-list
    // thread, under `Application::overlayMutex`). An overlay without tools
    // runs an empty frame.
    virtual void buildFrame(State &state, DeveloperEdits &edits) {
        (void)state;
        (void)edits;
        newFrame();
        endFrame();
    }
};
using DeveloperOverlayFactory = std::function<std::unique_ptr<DeveloperOverlay>(
    orvane::RenderDevice *device, const orvane::RenderSwapChain *swapChain, UserConfiguration::GraphicsAPI api,
    SDL_Window *window)>;

struct ApplicationConfiguration {
    std::string appId = "lumir";
    std::filesystem::path dataPath;
    bool detectDataPath = true;
    bool useConfigurationFile = true;
};

class Application final : public ApplicationWindow::Listener {
public:
    // What the host hands over, copied at construction.
    struct Core {
        void *window = nullptr; // the host's SDL window
        void *view = nullptr;   // unused on this platform
        const uint8_t *romHeader = nullptr;
        uint8_t *RDRAM = nullptr;
        // Bytes of guest memory behind RDRAM; every guest read stays inside.
        size_t RDRAMSize = 0;
        uint8_t *DMEM = nullptr;
        uint8_t *IMEM = nullptr;
        uint32_t *MI_INTR_REG = nullptr;
        uint32_t *DPC_START_REG = nullptr;
        uint32_t *DPC_END_REG = nullptr;
        uint32_t *DPC_CURRENT_REG = nullptr;
        uint32_t *DPC_STATUS_REG = nullptr;
        uint32_t *DPC_CLOCK_REG = nullptr;
        uint32_t *DPC_BUFBUSY_REG = nullptr;
        uint32_t *DPC_PIPEBUSY_REG = nullptr;
        uint32_t *DPC_TMEM_REG = nullptr;
        // The 14 VI words in the VI record's order.
        const uint32_t *VI_REGS[14] = {};
        void (*checkInterrupts)() = nullptr;

        // The VI words with the masks of the VI record.
        VI decodeVI() const;
    };

    enum class SetupResult : uint32_t {
        Success = 0,
        GraphicsApiNotFound = 2,
        GraphicsApiFailure = 3,
        GraphicsDeviceNotFound = 4,
    };

    enum class DeveloperShortcut : uint32_t { Inspector = 0, WorkloadQueue = 1, PresentQueue = 2, TextureCache = 3 };

    // Seams that tests and the host replace.
    struct Hooks {
        // Makes the Vulkan render interface (by default with no options).
        std::function<std::unique_ptr<orvane::RenderInterface>()> createVulkanInterface;
        // Hardware threads of the host (by default std::thread's count).
        std::function<uint32_t()> hardwareThreads;
        DeveloperOverlayFactory overlayFactory;
        // Replaces the multisampling rebuild (tests without a device).
        std::function<void()> updateMultisampling;
        // True while the overlay's frame waits on a native file dialog: events
        // then pass the overlay by instead of waiting for its lock.
        std::function<bool()> overlayBusy;
        // Replaces the window's refresh rate in hertz wherever the renderer
        // reads it (tests that need a display faster than the game).
        std::function<uint32_t()> displayRate;
        // Replaces the pacing switches read from the environment (tests that
        // need every planned frame drawn whatever the machine's speed).
        std::optional<PacingSwitches> pacingSwitches;
    };

    // The thread counts and the replacement pool of the set-up.
    struct Sizes {
        uint32_t threads = 1;
        uint32_t shaderThreads = 1;
        uint32_t uberThreads = 1;
        uint32_t textureThreads = 1;
        uint64_t replacementPoolBytes = 0;
    };
    static Sizes computeSizes(uint32_t hardwareThreads, uint64_t deviceMemoryBytes);
    // Bit n of `mask` set: 2^n samples supported. 0 none, 1 two, 2 four, 3 eight.
    static uint32_t maxSupportedAntialiasing(uint32_t sampleCountMask);

    Application(const Core &core, const ApplicationConfiguration &configuration, Hooks hooks = {});
    ~Application() override;
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    SetupResult setup(uint32_t threadId);
    // One graphics task (`isHLE`) or one raw rasteriser list [start, end).
    void processDisplayLists(uint8_t *rdram, uint32_t startAddress, uint32_t endAddress, bool isHLE);
    void updateScreen();
    void processDeveloperShortcut(DeveloperShortcut shortcut);
    void destroyShaderCache();
    void updateMultisampling();
    bool usesWindowMessageFilter() override;
    bool sdlEventFilter(SDL_Event *event) override;
    void end();
    void updateUserConfig(bool discardFramebuffers);
    void updateEmulatorConfig();
    void updateEnhancementConfig();
    void setFullScreen(bool fullScreen);
    bool loadConfiguration();
    bool saveConfiguration();
    static bool checkDirectoryCreated(const std::filesystem::path &path);

    // The placeholder frame of a renderer without a game: a 320x240 16-bit
    // fill of the framebuffer at `address` with the RDP's fill colour.
    void drawDummyWorkload(uint32_t address);

    Core core;
    UserConfiguration userConfig;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    std::string appId;
    std::filesystem::path dataPath;
    bool detectDataPath = true;
    bool useConfigurationFile = true;
    UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Automatic;
    std::atomic<bool> inspectorOpened{false};
    UserPaths userPaths;
    Sizes sizes;

    std::unique_ptr<Interpreter> interpreter;
    std::unique_ptr<State> state;
    std::unique_ptr<ApplicationWindow> appWindow;
    std::unique_ptr<orvane::RenderInterface> renderInterface;
    std::unique_ptr<orvane::RenderDevice> device;
    std::unique_ptr<orvane::RenderSwapChain> swapChain;
    std::unique_ptr<RenderWorker> framebufferGraphicsWorker;
    std::unique_ptr<BufferUploader> drawDataUploader, transformsUploader, tilesUploader;
    std::unique_ptr<BufferUploader> workloadTileUploader, workloadMatchUploader, workloadSpareUploader;
    std::unique_ptr<RenderWorker> textureDirectWorker, textureCopyWorker, workloadGraphicsWorker, presentGraphicsWorker;
    std::unique_ptr<ShaderLibrary> shaderLibrary;
    std::unique_ptr<RasterShaderCache> rasterShaderCache;
    std::unique_ptr<TextureCache> textureCache;
    std::unique_ptr<SharedQueueResources> sharedQueueResources;
    // The frame state's own draw objects (pairs drawn into RDRAM, RAM
    // uploads of the displayed framebuffer).
    std::unique_ptr<RenderTargetManager> stateTargets;
    std::unique_ptr<RenderFramebufferManager> stateFramebuffers;
    std::unique_ptr<FramebufferRenderer> stateRenderer;
    std::unique_ptr<RSPProcessor> stateRSPProcessor;
    std::unique_ptr<RenderThread> renderThread;
    std::unique_ptr<SwapChainPresentOutput> presentOutput;
    std::unique_ptr<PresentQueue> presentQueue;
    ProfilingTimer taskTimer{120};
    ProfilingTimer screenTimer{120};

    // Held around every use of the overlay, by the present thread too.
    std::recursive_mutex &overlayMutex() { return overlayMutex_; }
    DeveloperOverlay *overlay() const { return overlay_.get(); }
    bool textureReplacementEnabled() const { return textureReplacement.load(); }
    bool workloadSwitch() const { return workloadSwitch_.load(); }
    // The request of the developer tools to save the configuration once the
    // render thread applied it.
    std::atomic<bool> saveConfigurationRequested{false};

private:
    bool ended = false;
    Hooks hooks;
    bool renderHookInitCalled = false;
    uint64_t inspectCountAtLastTick = 0;
    std::recursive_mutex overlayMutex_;
    std::unique_ptr<DeveloperOverlay> overlay_;
    std::atomic<bool> textureReplacement{true};
    std::atomic<bool> workloadSwitch_{false};
};

} // namespace Lumir

// The application facade's rules that need no GPU: set-up sizes, the MSAA
// limit, VI decoding, the debugger pause, developer keys, the API choice and
// the hand-overs after an overlay frame.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "lumir/lumir_application.h"
#include "lumir/lumir_present_queue.h"
#include "lumir/lumir_state.h"
#include "lumir_temp_folder.h"

namespace {

using Lumir::Application;

// Typed as 64 bits because the largest product below, 24576 * MiB, is 24 GiB and would wrap in
// 32-bit arithmetic.
constexpr uint64_t MiB = 1ull << 20;

// The rows pin down the rounding at the small end. Shader threads are half the host's,
// shader-build threads in the uber column are two fewer than the host's, and texture threads are a
// quarter, each with a floor of one: 8 threads give 4, 6 and 2, while 2 threads give 1, 1 and 1.
// The pool matches two thirds of device memory with a floor of 512 MiB: 3072 MiB gives 2048, and
// 600 MiB, whose two thirds would be 400, still gives 512.
TEST(ApplicationSizes, ThreadCountsAndReplacementPoolFollowTheHost) {
    struct Case {
        uint32_t hardwareThreads;
        uint64_t deviceMemory;
        uint32_t threads, shader, uber, texture;
        uint64_t pool;
    };
    const Case cases[] = {
        {0, 600 * MiB, 1, 1, 1, 1, 512 * MiB}, // a host reporting no threads counts as one
        {2, 0, 2, 1, 1, 1, 512 * MiB},
        {4, 3072 * MiB, 4, 2, 2, 1, 2048 * MiB},
        {8, 24576 * MiB, 8, 4, 6, 2, 16384 * MiB}, // lavapipe: the system memory
        {16, 768 * MiB, 16, 8, 14, 4, 512 * MiB},
    };
    for (const Case &c : cases) {
        const Application::Sizes s = Application::computeSizes(c.hardwareThreads, c.deviceMemory);
        EXPECT_EQ(s.threads, c.threads) << c.hardwareThreads;
        EXPECT_EQ(s.shaderThreads, c.shader) << c.hardwareThreads;
        EXPECT_EQ(s.uberThreads, c.uber) << c.hardwareThreads;
        EXPECT_EQ(s.textureThreads, c.texture) << c.hardwareThreads;
        EXPECT_EQ(s.replacementPoolBytes, c.pool) << c.deviceMemory;
    }
}

TEST(ApplicationSizes, MsaaLimitFromTheSampleCountMask) {
    // The limit is the length of the unbroken run of set bits that starts at bit 1; bit 0, a
    // single sample, does not count. So 0b1110 gives 3 and 0b0110 gives 2, but 0b1100 gives 0,
    // because the gap at bit 1 ends the run before it begins.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0b0110, 2}, {0b1110, 3}, {0b1111, 3}, {0b0010, 1}, {0b0011, 1}, {0b1100, 0}, {0b0001, 0}, {0, 0},
    };
    for (auto [mask, limit] : cases) EXPECT_EQ(Application::maxSupportedAntialiasing(mask), limit) << mask;
}

TEST(ApplicationCore, DecodesTheViWordsWithTheirMasks) {
    uint32_t words[14];
    // With all bits set in the input, each decoded field equals its own mask, so a mask that is
    // too wide or too narrow shows up directly in the comparison.
    for (uint32_t &w : words) w = 0xFFFFFFFFu;
    Application::Core core;
    // The core holds pointers to the registers, not their values, so the array has to stay alive
    // until decodeVI has read through them.
    for (int i = 0; i < 14; i++) core.VI_REGS[i] = &words[i];
    const Lumir::VI vi = core.decodeVI();
    EXPECT_EQ(vi.status, 0xFFFFFFFFu);
    EXPECT_EQ(vi.origin, 0xFFFFFFu);
    EXPECT_EQ(vi.width, 0xFFFu);
    EXPECT_EQ(vi.intr, 0x3FFu);
    EXPECT_EQ(vi.currentLine, 0x3FFu);
    EXPECT_EQ(vi.burst, 0xFFFFFFFFu);
    EXPECT_EQ(vi.vSync, 0x3FFu);
    EXPECT_EQ(vi.hSync, 0xFFFFFFFFu);
    EXPECT_EQ(vi.yScale, 0xFFFFFFFFu);
}

// An application over a small guest memory whose frame state exists without
// any GPU object, in a home of its own.
class ApplicationWithoutGpu : public ::testing::Test {
protected:
    void SetUp() override {
        const char *home = std::getenv("HOME");
        if (home != nullptr) savedHome = home;
        // HOME is redirected before a test constructs its Application, so the user paths it works
        // out, and the folder it makes, land in the temporary folder and not in the real home.
        setenv("HOME", folder.path.c_str(), 1);
        core.RDRAM = rdram.data();
        core.RDRAMSize = rdram.size();
        core.MI_INTR_REG = &miInterrupts;
        core.checkInterrupts = [] { checks++; };
        // The counter is static and so survives from one test to the next; without this reset a
        // test would start with the checks of the one before it.
        checks = 0;
    }
    void TearDown() override {
        if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
    }

    // Both factories count their calls, which lets a test prove that a step was not reached. They
    // capture the fixture, so an Application holding these hooks must not run them after the
    // fixture is gone.
    Application::Hooks countingHooks() {
        Application::Hooks hooks;
        hooks.createVulkanInterface = [this]() -> std::unique_ptr<orvane::RenderInterface> {
            // Returning null makes setup stop at this step, so no device is ever made; the count
            // tells a failed attempt from one that was never made.
            interfacesMade++;
            return nullptr;
        };
        hooks.overlayFactory = [this](orvane::RenderDevice *, const orvane::RenderSwapChain *,
                                      Lumir::UserConfiguration::GraphicsAPI,
                                      SDL_Window *) -> std::unique_ptr<Lumir::DeveloperOverlay> {
            overlaysMade++;
            return std::make_unique<NullOverlay>();
        };
        return hooks;
    }

    // Accepts the overlay calls and does nothing. Its event handler returns false, so a true
    // result from the application's event filter must come from the developer keys and not from
    // the overlay.
    struct NullOverlay : Lumir::DeveloperOverlay {
        void setIniPath(const std::filesystem::path &) override {}
        void newFrame() override {}
        void endFrame() override {}
        void draw(orvane::RenderCommandList *) override {}
        bool handleSdlEvent(SDL_Event *) override { return false; }
    };

    // The zeroed event leaves the repeat count and the modifiers at 0, so it stands for a first,
    // plain key press.
    static SDL_Event keyDown(SDL_Scancode code) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = code;
        return event;
    }

    LumirTest::TempFolder folder{"lumir-app"};
    std::string savedHome;
    std::vector<uint8_t> rdram = std::vector<uint8_t>(1 << 16);
    uint32_t miInterrupts = 0;
    // Static because the interrupt callback is a lambda without captures and cannot reach a
    // fixture instance.
    static inline int checks = 0;
    int interfacesMade = 0;
    int overlaysMade = 0;
    Application::Core core;
};

TEST_F(ApplicationWithoutGpu, ApisOtherThanVulkanReturnTwoBeforeAnyInterfaceIsMade) {
    using API = Lumir::UserConfiguration::GraphicsAPI;
    int dummyView = 0;
    core.view = &dummyView; // a window handle without an SDL window
    for (API api : {API::D3D12, API::Metal}) {
        Lumir::ApplicationConfiguration configuration;
        configuration.useConfigurationFile = false;
        Application application(core, configuration, countingHooks());
        // Set after construction and before setup, which is where the choice is acted on.
        application.userConfig.graphicsAPI = api;
        EXPECT_EQ(application.setup(0), Application::SetupResult::GraphicsApiNotFound);
        EXPECT_EQ(application.graphicsAPI, api);
        EXPECT_EQ(application.device, nullptr);
    }
    // The counter covers both passes of the loop, so zero means that neither refused API got as
    // far as asking for an interface.
    EXPECT_EQ(interfacesMade, 0);
    // Automatic is Vulkan here; an interface that cannot be made is result 3.
    Lumir::ApplicationConfiguration configuration;
    configuration.useConfigurationFile = false;
    Application application(core, configuration, countingHooks());
    EXPECT_EQ(application.setup(0), Application::SetupResult::GraphicsApiFailure);
    // The resolved API is recorded even though setup failed, so a caller can tell which one was
    // tried.
    EXPECT_EQ(application.graphicsAPI, API::Vulkan);
    EXPECT_EQ(interfacesMade, 1);
}

TEST_F(ApplicationWithoutGpu, ConfigurationFileOffLeavesItUnreadAndUnwrittenButMakesTheFolder) {
    Lumir::ApplicationConfiguration configuration;
    configuration.useConfigurationFile = false;
    Application application(core, configuration, countingHooks());
    // Asserted, not just expected, because the directory checks below mean nothing on empty paths.
    ASSERT_FALSE(application.userPaths.isEmpty());
    EXPECT_TRUE(std::filesystem::is_directory(application.userPaths.dataPath));
    EXPECT_FALSE(application.loadConfiguration());
    EXPECT_FALSE(application.saveConfiguration());
    EXPECT_FALSE(std::filesystem::exists(application.userPaths.configurationPath));
}

TEST_F(ApplicationWithoutGpu, APausedDebuggerStillRaisesTheInterruptsButDrawsNothing) {
    Application application(core, {}, countingHooks());
    // A frame state with no interpreter: a task that were run would crash.
    application.state = std::make_unique<Lumir::State>(core.RDRAM, core.RDRAMSize, core.MI_INTR_REG,
                                                       core.checkInterrupts);
    application.state->debugger.paused = true;
    application.processDisplayLists(core.RDRAM, 0x100, 0, true);
    EXPECT_EQ(miInterrupts, Lumir::State::InterruptSP | Lumir::State::InterruptDP);
    // Cleared so that the SP bit raised by the first call cannot linger and spoil the exact
    // comparison for the second, which passes false as its last argument and must raise DP alone.
    miInterrupts = 0;
    application.processDisplayLists(core.RDRAM, 0x100, 0x200, false);
    EXPECT_EQ(miInterrupts, Lumir::State::InterruptDP);
    EXPECT_GE(checks, 2);
}

TEST_F(ApplicationWithoutGpu, DeveloperKeysAreConsumedAndF1TogglesTheOverlayOnlyInDeveloperMode) {
    Application application(core, {}, countingHooks());
    SDL_Event f1 = keyDown(SDL_SCANCODE_F1);
    EXPECT_TRUE(application.sdlEventFilter(&f1)); // consumed, refused: developer mode is off
    EXPECT_EQ(application.overlay(), nullptr);
    EXPECT_FALSE(application.usesWindowMessageFilter());

    application.userConfig.developerMode = true;
    EXPECT_TRUE(application.usesWindowMessageFilter());
    EXPECT_FALSE(Lumir::DeveloperOverlay::anyShown());
    EXPECT_TRUE(application.sdlEventFilter(&f1));
    EXPECT_NE(application.overlay(), nullptr);
    EXPECT_TRUE(application.inspectorOpened.load());
    // The host keeps text input on for the overlay's fields meanwhile.
    EXPECT_TRUE(Lumir::DeveloperOverlay::anyShown());
    EXPECT_TRUE(application.sdlEventFilter(&f1));
    EXPECT_EQ(application.overlay(), nullptr);
    EXPECT_FALSE(Lumir::DeveloperOverlay::anyShown());
    // One construction in all: the F1 press refused outside developer mode did not reach the
    // factory, and the closing press did not make a second overlay.
    EXPECT_EQ(overlaysMade, 1);

    SDL_Event f2 = keyDown(SDL_SCANCODE_F2);
    EXPECT_TRUE(application.sdlEventFilter(&f2)); // consumed; nothing visible changes
    EXPECT_TRUE(application.workloadSwitch());
    SDL_Event f4 = keyDown(SDL_SCANCODE_F4);
    EXPECT_TRUE(application.textureReplacementEnabled());
    EXPECT_TRUE(application.sdlEventFilter(&f4));
    EXPECT_FALSE(application.textureReplacementEnabled());

    SDL_Event other = keyDown(SDL_SCANCODE_A);
    EXPECT_FALSE(application.sdlEventFilter(&other));
    // A copy of the F1 press with just the type changed, so the refusal below can only be due to
    // the key going up.
    SDL_Event up = f1;
    up.type = SDL_KEYUP;
    EXPECT_FALSE(application.sdlEventFilter(&up));
    EXPECT_EQ(overlaysMade, 1);
}

// An overlay whose frame runs a scripted edit, as the game editor would.
struct EditingOverlay : Lumir::DeveloperOverlay {
    std::function<void(Lumir::State &, Lumir::DeveloperEdits &)> edit;
    int frames = 0;
    void setIniPath(const std::filesystem::path &) override {}
    void newFrame() override {}
    void endFrame() override {}
    void draw(orvane::RenderCommandList *) override {}
    // Counts the event but never claims it. The filter's result is therefore false whether or not
    // the overlay was asked, and the counter is what tells the two apart.
    bool handleSdlEvent(SDL_Event *) override {
        events++;
        return false;
    }
    int events = 0;
    // Runs the script at the point where a real overlay would change settings; with no script set,
    // the frame is still counted and nothing is edited.
    void buildFrame(Lumir::State &state, Lumir::DeveloperEdits &edits) override {
        frames++;
        if (edit) edit(state, edits);
    }
};

class InspectHandOver : public ApplicationWithoutGpu {
protected:
    void SetUp() override {
        // The base set-up goes first: it fills the core's memory pointers and moves HOME, and the
        // Application constructed below uses both.
        ApplicationWithoutGpu::SetUp();
        Application::Hooks hooks = countingHooks();
        // Replaces the counting factory, so overlaysMade stays 0 in these tests; frames and events
        // are counted on the overlay itself.
        hooks.overlayFactory = [this](orvane::RenderDevice *, const orvane::RenderSwapChain *,
                                      Lumir::UserConfiguration::GraphicsAPI,
                                      SDL_Window *) -> std::unique_ptr<Lumir::DeveloperOverlay> {
            auto made = std::make_unique<EditingOverlay>();
            // The application owns the overlay; this is a plain pointer for scripting it and
            // reading its counters.
            overlay = made.get();
            return made;
        };
        hooks.updateMultisampling = [this] { rebuilds++; };
        // Reads the flag at the time of each call, so a test can open or close the pretend dialog
        // between two events.
        hooks.overlayBusy = [this] { return dialogOpen; };
        Lumir::ApplicationConfiguration configuration;
        configuration.useConfigurationFile = false;
        application = std::make_unique<Application>(core, configuration, hooks);
        application->state = std::make_unique<Lumir::State>(core.RDRAM, core.RDRAMSize);
        Lumir::State::External external;
        external.application = application.get();
        // These point at the application's own configurations, so an edit made through the state
        // changes them in place. What the tests check is the separate step of copying them into
        // the shared queue resources.
        external.userConfig = &application->userConfig;
        external.emulatorConfig = &application->emulatorConfig;
        external.enhancementConfig = &application->enhancementConfig;
        application->state->setup(external);
        application->sharedQueueResources = std::make_unique<Lumir::SharedQueueResources>();
        // Must be set before openOverlay, since the overlay is refused outside developer mode.
        application->userConfig.developerMode = true;
    }
    void openOverlay() { application->processDeveloperShortcut(Application::DeveloperShortcut::Inspector); }
    Lumir::RenderSettings &settings() { return application->sharedQueueResources->settings; }

    std::unique_ptr<Application> application;
    // Set by the factory and not cleared when the overlay closes, so after closing, ask
    // application->overlay() instead of using this pointer.
    EditingOverlay *overlay = nullptr;
    int rebuilds = 0;
    bool dialogOpen = false;
};

TEST_F(InspectHandOver, WithoutAnOverlayNothingRuns) {
    application->state->inspect();
    EXPECT_EQ(application->state->inspectCount, 0u);
    EXPECT_FALSE(settings().configurationChanged);
}

TEST_F(InspectHandOver, UserEditsAreValidatedHandedOverWithTheResolutionFlagAndSaved) {
    openOverlay();
    ASSERT_NE(overlay, nullptr);
    struct Case {
        const char *what;
        std::function<void(Lumir::UserConfiguration &)> change;
        bool resolution;
    };
    const std::vector<Case> cases = {
        {"downsample", [](Lumir::UserConfiguration &u) { u.downsampleMultiplier = 3; }, false},
        {"aspect mode", [](Lumir::UserConfiguration &u) { u.aspectRatio = Lumir::UserConfiguration::AspectRatio::Expand; },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The flags are cleared for each case, since a value left by the previous case would let
        // the next one pass without any hand-over.
        settings().rebuildTargets = false;
        settings().configurationChanged = false;
        application->saveConfigurationRequested = false;
        // Captures the current case by reference, so the script may run only within this pass of
        // the loop.
        overlay->edit = [&](Lumir::State &state, Lumir::DeveloperEdits &edits) {
            c.change(*state.external.userConfig);
            state.external.userConfig->resolutionMultiplier = 1e9; // clamped before the hand-over
            edits.userConfig = true;
            edits.resolution = c.resolution;
        };
        application->state->inspect();
        EXPECT_TRUE(settings().configurationChanged);
        // The flag follows what the overlay marked and is not worked out from the values: both
        // cases write the resolution multiplier, yet the downsample case must leave it false.
        EXPECT_EQ(settings().rebuildTargets, c.resolution);
        EXPECT_TRUE(application->saveConfigurationRequested.load());
        EXPECT_LE(settings().user.resolutionMultiplier, Lumir::UserConfiguration::ResolutionMultiplierLimit);
        // Together with the limit check above, this shows that the live configuration was clamped
        // too, and not just the copy handed over.
        EXPECT_EQ(settings().user, application->userConfig);
    }
    EXPECT_EQ(rebuilds, 0);
}

TEST_F(InspectHandOver, EnhancementAndEmulatorEditsAreHandedOverOnlyWhenMarked) {
    openOverlay();
    overlay->edit = [](Lumir::State &state, Lumir::DeveloperEdits &) {
        state.external.enhancementConfig->f3dex.forceBranch = true; // read in place
    };
    application->state->inspect();
    // The live configuration has changed, but nothing was marked, so the shared copy must still
    // hold the old value.
    EXPECT_FALSE(application->sharedQueueResources->enhancement.f3dex.forceBranch);
    overlay->edit = [](Lumir::State &state, Lumir::DeveloperEdits &edits) {
        state.external.enhancementConfig->textures.scaleLOD = true;
        state.external.emulatorConfig->framebuffer.copyWithGPU = false;
        edits.enhancementConfig = true;
        edits.emulatorConfig = true;
    };
    application->state->inspect();
    EXPECT_TRUE(application->sharedQueueResources->enhancement.textures.scaleLOD);
    // The enhancement configuration is handed over whole, so the earlier unmarked edit travels
    // with this marked one.
    EXPECT_TRUE(application->sharedQueueResources->enhancement.f3dex.forceBranch);
    EXPECT_FALSE(settings().emulator.framebuffer.copyWithGPU);
    EXPECT_FALSE(settings().configurationChanged);
}

TEST_F(InspectHandOver, EventsPassTheOverlayByWhileItWaitsOnAFileDialog) {
    openOverlay();
    application->presentQueue = std::make_unique<Lumir::PresentQueue>();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(application->sdlEventFilter(&motion));
    // The filter returned false here as it does below, so the count is the proof that the overlay
    // saw the first motion event and not the second.
    EXPECT_EQ(overlay->events, 1);
    dialogOpen = true;
    EXPECT_FALSE(application->sdlEventFilter(&motion));
    EXPECT_EQ(overlay->events, 1);
    SDL_Event f1 = keyDown(SDL_SCANCODE_F1); // the developer keys still work
    EXPECT_TRUE(application->sdlEventFilter(&f1));
    EXPECT_EQ(application->overlay(), nullptr);
    application->presentQueue.reset();
}

TEST_F(InspectHandOver, AChangedSampleCountRebuildsMultisamplingOnce) {
    openOverlay();
    overlay->edit = [](Lumir::State &state, Lumir::DeveloperEdits &edits) {
        state.external.userConfig->antialiasing = Lumir::UserConfiguration::Antialiasing::MSAA4X;
        edits.userConfig = true;
    };
    application->state->inspect();
    EXPECT_EQ(rebuilds, 1);
    // The script runs again and marks the user configuration again, so it is the comparison with
    // the previous sample count, not the mark, that prevents a second rebuild.
    application->state->inspect(); // the same value again
    EXPECT_EQ(rebuilds, 1);
}

// The end of a frame builds the overlay's frame on the workload it is
// closing, before the render thread owns it; a later tick inspects the
// workload the frame handed over.
TEST_F(InspectHandOver, TheEndOfAFrameInspectsItsWorkloadBeforeHandingItOver) {
    // A ring of two slots with no render thread behind it. Advancing flips the cursor between 0
    // and 1, so the previous slot is always the other one, and the waits can return at once.
    struct Queue : Lumir::WorkloadQueueAccess {
        Lumir::Workload slots[2];
        uint32_t cursor = 0;
        uint32_t handedOver = 0;
        Lumir::Workload &writeSlot() override { return slots[cursor]; }
        uint32_t writeCursor() const override { return cursor; }
        void advanceToNextWorkload() override {
            handedOver++;
            cursor ^= 1;
        }
        Lumir::Workload &previousWriteSlot() override { return slots[cursor ^ 1]; }
        void repeatLastWorkload() override {}
        void waitForWorkloadId(uint64_t) override {}
        void waitForIdle() override {}
    } queue;
    Lumir::State &state = *application->state;
    // Starts from the existing set-up so that the application and configuration pointers are kept
    // and only the workload access is added.
    Lumir::State::External external = state.external;
    external.workloadAccess = &queue;
    state.setup(external);
    openOverlay();
    ASSERT_NE(overlay, nullptr);
    // A value the queue cannot reach in this test, so a script that never ran is not mistaken for
    // one that ran before the hand-over.
    uint32_t handedOverDuringFrame = 99;
    const Lumir::Workload *inspected = nullptr;
    overlay->edit = [&](Lumir::State &s, Lumir::DeveloperEdits &) {
        handedOverDuringFrame = queue.handedOver;
        inspected = &s.inspectedWorkload();
    };
    state.fullSync();
    EXPECT_EQ(overlay->frames, 1);
    EXPECT_EQ(handedOverDuringFrame, 0u) << "the frame was built before the hand-over";
    EXPECT_EQ(inspected, &queue.slots[0]) << "on the workload being closed";
    EXPECT_EQ(queue.handedOver, 1u);

    // Cleared so that the next check depends on the tick alone; the expected slot is the same as
    // before, and a stale pointer would pass.
    inspected = nullptr;
    state.inspect();
    // The cursor now stands at slot 1, so slot 0 is reached here as the previous slot, whereas
    // during the frame it was the one being written.
    EXPECT_EQ(inspected, &queue.slots[0]) << "a tick inspects the workload handed over";
}

} // namespace

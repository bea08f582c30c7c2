// The application facade on lavapipe under Xvfb: set-up on a real window,
// the placeholder frame drawn into RDRAM, a hundred frames through the
// render and present threads and an orderly end; and the window glue's
// full-screen switch, moves and SDL event filter; the developer overlay's
// game editor over the real renderer: opened by F1, the debugger paused by
// F4 with the paused frame repeated under its tint; and the lighting add-on's
// "Lighting" window on this device, which cannot trace rays. The thread
// scenarios (generated frames drawn while the present thread shows frames, a
// resize while frames are generated, shortcuts from another thread during the
// end) are run by the sanitizer script under the thread checker.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "lumir/lumir_application.h"
#include "lumir/lumir_frame_drawer.h"
#include "lumir/lumir_qrv_framebuffer_raytracer.h"
#include "lumir/qrv_logic_light_presets.h"
#include "lumir_temp_folder.h"
#include "lumir/lumir_game_editor.h"
#include "lumir/lumir_ui.h"
#include "lumir_window_screenshot.h"
#include "lumir/lumir_present_queue.h"
#include "lumir/lumir_rdp.h"
#include "lumir/lumir_render_settings.h"
#include "lumir/lumir_render_thread.h"
#include "lumir/lumir_state.h"
#include "orvane/vulkan/vulkan_interface.h"

namespace {

class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("application test", 0, 0, 640, 480, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Window *window = nullptr;
};

struct RecordingListener : Lumir::ApplicationWindow::Listener {
    bool wantsFilter = true;
    bool consume = false;
    std::vector<Uint32> seen;
    bool usesWindowMessageFilter() override { return wantsFilter; }
    bool sdlEventFilter(SDL_Event *event) override {
        seen.push_back(event->type);
        return consume;
    }
};

struct PreviousFilter {
    std::vector<Uint32> seen;
    std::vector<int> codes;
    static int filter(void *userData, SDL_Event *event) {
        auto *self = static_cast<PreviousFilter *>(userData);
        self->seen.push_back(event->type);
        self->codes.push_back(event->user.code);
        return 1;
    }
};

bool fullScreen(SDL_Window *window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

using ApplicationWindowTest = SdlWindowTest;

// A host window's mode is its host's (set on the thread that owns the
// window): the glue only remembers what it was asked for.
TEST_F(ApplicationWindowTest, AHostWindowsModeIsLeftToTheHostAndTheFirstMoveIsReported) {
    RecordingListener listener;
    Lumir::ApplicationWindow glue;
    glue.setup(orvane::RenderWindow{window}, &listener);
    EXPECT_EQ(glue.sdlWindow(), window);
    for (bool on : {true, false, true}) {
        glue.setFullScreen(on);
        EXPECT_EQ(glue.fullScreenAsked(), on);
        EXPECT_FALSE(fullScreen(window));
    }

    EXPECT_TRUE(glue.detectWindowMoved());
    EXPECT_FALSE(glue.detectWindowMoved());
}

// A window of the glue's own is set to the mode asked for, once per change,
// never flipped from what it shows (something else may have set it first).
TEST(ApplicationWindowOfItsOwn, IsSetToTheModeAskedForNeverFlipped) {
    RecordingListener listener;
    std::optional<Lumir::ApplicationWindow> glue(std::in_place);
    glue->setup("application test", &listener); // starts SDL's video
    SDL_Window *own = glue->sdlWindow();
    ASSERT_NE(own, nullptr);
    struct Step {
        const char *what;
        int before; // set elsewhere first: -1 nothing, 0 windowed, 1 full screen
        bool on;
    };
    const Step steps[] = {
        {"to full screen", -1, true},
        {"full screen again", -1, true},
        {"to a window", -1, false},
        {"a window again", -1, false},
        {"full screen set elsewhere first", 1, true},
        {"a window set elsewhere first", 0, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.before >= 0) SDL_SetWindowFullscreen(own, step.before == 1 ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        glue->setFullScreen(step.on);
        EXPECT_EQ(fullScreen(own), step.on);
    }
    glue.reset();
    SDL_VideoQuit();
}

TEST_F(ApplicationWindowTest, TheFilterSeesEventsFirstAndChainsToThePreviousOneWithItsUserData) {
    const Uint32 type = SDL_RegisterEvents(1);
    PreviousFilter previous;
    SDL_SetEventFilter(&PreviousFilter::filter, &previous);
    {
        RecordingListener listener;
        Lumir::ApplicationWindow glue;
        glue.setup(orvane::RenderWindow{window}, &listener);
        glue.sdlCheckFilterInstallation();
        ASSERT_TRUE(glue.filterInstalled());

        SDL_Event event{};
        event.type = type;
        event.user.code = 7;
        EXPECT_EQ(SDL_PushEvent(&event), 1); // not consumed: queued
        ASSERT_EQ(listener.seen.size(), 1u);
        ASSERT_EQ(previous.seen.size(), 1u);
        EXPECT_EQ(previous.seen[0], type);
        EXPECT_EQ(previous.codes[0], 7);

        listener.consume = true;
        EXPECT_EQ(SDL_PushEvent(&event), 0); // consumed: dropped before the previous filter
        EXPECT_EQ(listener.seen.size(), 2u);
        EXPECT_EQ(previous.seen.size(), 1u);
        SDL_FlushEvent(type);
    }
    // The glue's end puts the previous filter back.
    SDL_EventFilter current = nullptr;
    void *data = nullptr;
    ASSERT_EQ(SDL_GetEventFilter(&current, &data), SDL_TRUE);
    EXPECT_EQ(current, &PreviousFilter::filter);
    EXPECT_EQ(data, &previous);
    SDL_SetEventFilter(nullptr, nullptr);
}

TEST_F(ApplicationWindowTest, WithoutTheListenersWishNoFilterIsInstalled) {
    RecordingListener listener;
    listener.wantsFilter = false;
    Lumir::ApplicationWindow glue;
    glue.setup(orvane::RenderWindow{window}, &listener);
    glue.sdlCheckFilterInstallation();
    EXPECT_FALSE(glue.filterInstalled());
    SDL_EventFilter current = nullptr;
    void *data = nullptr;
    EXPECT_EQ(SDL_GetEventFilter(&current, &data), SDL_FALSE);
    SDL_Event event{};
    event.type = SDL_RegisterEvents(1);
    EXPECT_EQ(SDL_PushEvent(&event), 1);
    EXPECT_TRUE(listener.seen.empty());
    SDL_FlushEvent(event.type);
}

// The console's VI words of a visible 320x240 16-bit picture at `address`.
void writeViWords(uint32_t *words, uint32_t address) {
    std::memset(words, 0, 14 * sizeof(uint32_t));
    words[0] = 2;                   // 16-bit pixels
    words[1] = address + 320 * 2;   // the origin points one row in
    words[2] = 320;
    words[9] = (0x6C << 16) | 0x2EC;
    words[10] = (0x25 << 16) | (0x25 + 2 * 238);
    words[12] = 0x200;
    words[13] = 0x400;
}

class ApplicationOnLavapipe : public SdlWindowTest {
protected:
    static constexpr uint32_t Framebuffer = 0x100000;

    void SetUp() override {
        SdlWindowTest::SetUp();
        core.window = window;
        core.RDRAM = rdram.data();
        core.RDRAMSize = rdram.size();
        core.MI_INTR_REG = &miInterrupts;
        writeViWords(viWords, Framebuffer);
        for (int i = 0; i < 14; i++) core.VI_REGS[i] = &viWords[i];
        hooks.createVulkanInterface = [this] {
            orvane::VulkanInterfaceOptions options;
            options.validation = true;
            options.messageCallback = [this](orvane::VulkanMessageSeverity, const char *message) {
                std::lock_guard lock(messagesMutex);
                messages.emplace_back(message);
            };
            return orvane::CreateVulkanInterface(options);
        };
    }
    void TearDown() override {
        for (const std::string &message : messages) ADD_FAILURE() << "Vulkan validation: " << message;
        SdlWindowTest::TearDown();
    }

    uint16_t framebufferPixel(uint32_t index) const {
        const uint32_t address = Framebuffer + 2 * index;
        uint16_t v;
        std::memcpy(&v, &rdram[address ^ 2], 2); // halfwords lie at A ^ 2
        return v;
    }

    std::vector<uint8_t> rdram = std::vector<uint8_t>(8 << 20);
    uint32_t miInterrupts = 0;
    uint32_t viWords[14] = {};
    Lumir::Application::Core core;
    Lumir::Application::Hooks hooks;
    std::mutex messagesMutex;
    std::vector<std::string> messages;
};

TEST_F(ApplicationOnLavapipe, SetsUpDrawsTheFillIntoRdramPresentsAHundredFramesAndEnds) {
    Lumir::ApplicationConfiguration configuration;
    configuration.detectDataPath = false; // no user folder
    Lumir::Application application(core, configuration, hooks);
    ASSERT_EQ(application.setup(0), Lumir::Application::SetupResult::Success);
    EXPECT_EQ(application.graphicsAPI, Lumir::UserConfiguration::GraphicsAPI::Vulkan);
    EXPECT_EQ(application.swapChain->getWidth(), 640u);
    EXPECT_EQ(application.swapChain->getHeight(), 480u);
    EXPECT_TRUE(application.emulatorConfig.framebuffer.renderToRAM);
    // The host's window keeps its mode: setting it is the host's.
    application.setFullScreen(true);
    EXPECT_FALSE(fullScreen(window));

    // Opaque red in 5-5-5-1, the fill colour word holding two pixels.
    application.state->rdp->setFillColor(0xF801F801u);
    application.drawDummyWorkload(Framebuffer);
    EXPECT_EQ(framebufferPixel(0), 0xF801);
    EXPECT_EQ(framebufferPixel(320 * 240 - 1), 0xF801);
    // The fill rectangle's lower-right corner is inclusive, as on the
    // console: one more row and column; nothing past them.
    EXPECT_EQ(framebufferPixel(320 * 242), 0x0000);

    for (int frame = 0; frame < 100; frame++) {
        application.state->rdp->setFillColor(frame % 2 == 0 ? 0x07C107C1u : 0xF801F801u);
        application.drawDummyWorkload(Framebuffer);
        application.updateScreen();
    }
    EXPECT_EQ(framebufferPixel(100), 0xF801);
    // Every frame handed over is drawn and presented before the end.
    application.renderThread->queue().waitForWorkloadId(application.state->workloadCounter);
    application.presentQueue->waitForPresentId(application.state->presentCounter);
    EXPECT_GE(application.state->workloadCounter, 101u);
    EXPECT_GE(application.presentQueue->presentedId(), 1u);
    application.end();
    EXPECT_EQ(application.presentQueue, nullptr);
    EXPECT_EQ(application.device, nullptr);
}

TEST_F(ApplicationOnLavapipe, AnInvisibleViStillPresentsSoTheOverlayStaysLive) {
    std::memset(viWords, 0, sizeof viWords);
    Lumir::ApplicationConfiguration configuration;
    configuration.detectDataPath = false;
    Lumir::Application application(core, configuration, hooks);
    ASSERT_EQ(application.setup(0), Lumir::Application::SetupResult::Success);
    for (int frame = 0; frame < 3; frame++) application.updateScreen();
    EXPECT_EQ(application.state->presentCounter, 3u);
    application.presentQueue->waitForPresentId(3);
    EXPECT_EQ(application.presentQueue->presentedId(), 3u);
}

// A combiner whose colour is (0 - 0) * 0 + PRIMITIVE and alpha 1 in both
// cycles: the command's first word (A and C selectors) and second word.
constexpr uint32_t GreenCombinerHigh = (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u;
constexpr uint32_t GreenCombinerLow = (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (3u << 15) | (7u << 12) |
                                      (6u << 9) | (3u << 6) | (7u << 3) | 6u;

// The window's pixels on a grid of 8 pixels.
struct Shot {
    static constexpr int Step = 8;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y / Step) * (640 / Step) + size_t(x / Step)]; }
};

Shot takeShot(SDL_Window *window) {
    Shot shot;
    for (int y = 0; y < 480; y += Shot::Step) {
        for (int x = 0; x < 640; x += Shot::Step) shot.pixels.push_back(lumir_test::windowPixel(window, x, y));
    }
    return shot;
}

// Drives the application as the program does, on the test's thread: game
// frames of display lists and screen updates, and the user's keys and clicks
// through the SDL event filter, each click over a few frames so that the
// overlay sees the pointer move, press and release.
struct OverlayDriver {
    Lumir::Application &application;
    uint32_t *viWords;
    uint32_t framebuffer;
    Lumir::ui::Recorder recorder;
    uint32_t frames = 0;

    OverlayDriver(Lumir::Application &application, uint32_t *viWords, uint32_t framebuffer)
        : application(application), viWords(viWords), framebuffer(framebuffer) {
        Lumir::ui::setRecorder(&recorder);
    }
    ~OverlayDriver() { Lumir::ui::setRecorder(nullptr); }

    // The whole picture filled red, then a top-left quarter drawn in one
    // cycle (the second draw call, which the tints reach). The VI's
    // interrupt line changes every frame, so that every frame is presented.
    void gameFrame() {
        recorder.clear();
        Lumir::State &state = *application.state;
        state.listProcessBegin();
        state.rdp->setColorImage(0, 2, 320, framebuffer);
        state.rdp->setOtherMode(0x382C30, 0);
        state.rdp->setFillColor(0xF801F801u);
        state.rdp->fillRect(0, 0, 1280, 960);
        // One-cycle mode, the combiner giving the primitive colour: a call
        // the raster shader draws (fill-mode calls are clears).
        state.rdp->setOtherMode(0x082C30, 0);
        state.rdp->setCombine((uint64_t(GreenCombinerHigh) << 32) | GreenCombinerLow);
        state.rdp->setPrimColor(0, 0, 0x00FF00FFu);
        state.rdp->fillRect(0, 0, 636, 476);
        state.fullSync();
        state.listProcessEnd();
        viWords[3] = frames++ % 2;
        application.updateScreen();
    }
    void settle() {
        application.renderThread->queue().waitForWorkloadId(application.state->workloadCounter);
        application.presentQueue->waitForPresentId(application.state->presentCounter);
        application.renderThread->queue().waitForIdle();
        application.presentQueue->waitForIdle();
    }
    void send(SDL_Event event) { application.sdlEventFilter(&event); }
    void key(SDL_Scancode code) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = code;
        send(event);
        event.type = SDL_KEYUP;
        send(event);
    }
    void click(const std::string &path, const std::function<void()> &tick) {
        const Lumir::ui::Item *item = recorder.find(path);
        ASSERT_NE(item, nullptr) << path;
        clickAt(item->center(), tick);
    }
    void click(const std::string &path) {
        click(path, [this] { gameFrame(); });
    }
    // Folds a window with the arrow at the left of its title bar.
    void foldWindow(const char *name) {
        ImGuiWindow *window = ImGui::FindWindowByName(name);
        ASSERT_NE(window, nullptr) << name;
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        const float half = window->TitleBarHeight() * 0.5f;
        clickAt(ImVec2(window->Pos.x + padding.x + half, window->Pos.y + half), [this] { gameFrame(); });
        ASSERT_TRUE(window->Collapsed) << name;
    }
    void clickAt(ImVec2 at, const std::function<void()> &tick) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = int(at.x);
        event.motion.y = int(at.y);
        send(event);
        tick();
        event = {};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = int(at.x);
        event.button.y = int(at.y);
        send(event);
        tick();
        event.type = SDL_MOUSEBUTTONUP;
        send(event);
        tick();
        tick();
    }
};

TEST_F(ApplicationOnLavapipe, F1OpensTheGameEditorAndF4RepeatsThePausedFrameWithItsTint) {
    hooks.overlayFactory = Lumir::gameEditorOverlayFactory();
    Lumir::ApplicationConfiguration configuration;
    configuration.detectDataPath = false;
    Lumir::Application application(core, configuration, hooks);
    ASSERT_EQ(application.setup(0), Lumir::Application::SetupResult::Success);
    application.userConfig.developerMode = true;
    application.emulatorConfig.framebuffer.renderToRAM = false;
    OverlayDriver driver(application, viWords, Framebuffer);
    Lumir::ui::Recorder &recorder = driver.recorder;
    const auto gameFrame = [&] { driver.gameFrame(); };
    const auto settle = [&] { driver.settle(); };
    const auto key = [&](SDL_Scancode code) { driver.key(code); };
    const auto click = [&](const std::string &path, const std::function<void()> &tick) { driver.click(path, tick); };

    for (int i = 0; i < 3; i++) gameFrame();
    settle();
    const Shot plain = takeShot(window);
    EXPECT_NE(plain.at(400, 400), plain.at(32, 32)); // the red picture, the quarter

    key(SDL_SCANCODE_F1);
    ASSERT_NE(application.overlay(), nullptr);
    ImGui::GetIO().IniFilename = nullptr; // no layout from or to the working folder
    for (int i = 0; i < 3; i++) gameFrame();
    // The lighting add-on's window opens over the game editor: folded, it
    // keeps only its title bar.
    driver.foldWindow("Lighting");
    settle();
    const Shot overlaid = takeShot(window);
    const auto windowBox = [](const char *name) {
        const ImGuiWindow *shown = ImGui::FindWindowByName(name);
        EXPECT_NE(shown, nullptr) << name;
        if (shown == nullptr) return ImRect();
        return ImRect(ImVec2(shown->Pos.x - 2, shown->Pos.y - 2),
                      ImVec2(shown->Pos.x + shown->Size.x + 2, shown->Pos.y + shown->Size.y + 2));
    };
    const ImRect box = windowBox("Game editor"), lightingBox = windowBox("Lighting");
    const auto covered = [&](int x, int y) {
        return box.Contains(ImVec2(float(x), float(y))) || lightingBox.Contains(ImVec2(float(x), float(y)));
    };
    int changed = 0;
    for (int y = 0; y < 480; y += Shot::Step) {
        for (int x = 0; x < 640; x += Shot::Step) {
            if (overlaid.at(x, y) == plain.at(x, y) || (x >= 592 && y >= 432)) continue;
            changed++;
            EXPECT_TRUE(covered(x, y)) << "changed outside the overlay at " << x << "," << y;
        }
    }
    EXPECT_GT(changed, 0);
    // Lavapipe has no programmable sample locations: no antialiasing choice.
    const Lumir::ui::Item *antialiasing = recorder.find("##tabs/Configuration/Antialiasing");
    ASSERT_NE(antialiasing, nullptr);
    EXPECT_TRUE(antialiasing->disabled);

    // A picture pixel of the green call that the overlay does not cover.
    int px = -1, py = -1;
    for (int y = 32; y < 232 && px < 0; y += Shot::Step) {
        for (int x = 32; x < 312 && px < 0; x += Shot::Step) {
            if (!covered(x, y)) px = x, py = y;
        }
    }
    ASSERT_GE(px, 0);

    click("##tabs/Debugger", gameFrame);
    click("##tabs/Debugger/##debugger/View Native Samplers", gameFrame);
    const bool replacement = application.textureReplacementEnabled();
    key(SDL_SCANCODE_F4);
    gameFrame();
    ASSERT_TRUE(application.state->debugger.paused);
    // F4 is also the application's own texture-replacement switch.
    EXPECT_NE(application.textureReplacementEnabled(), replacement);

    // Paused: the game's lists only raise interrupts, every tick repeats.
    const uint64_t workloads = application.state->workloadCounter;
    for (int i = 0; i < 3; i++) {
        miInterrupts = 0;
        application.processDisplayLists(rdram.data(), 0x200, 0x300, false);
        EXPECT_EQ(miInterrupts, Lumir::State::InterruptDP);
        application.updateScreen();
    }
    settle();
    EXPECT_EQ(application.state->workloadCounter, workloads + 3);
    const Shot paused = takeShot(window);
    // The native-sampler tint of a call without tiles, grey at half alpha,
    // lies over the second call's pixels: each channel c becomes c / 2 + 1/8.
    const uint32_t before = overlaid.at(px, py), after = paused.at(px, py);
    EXPECT_NE(after, before) << "the repeated frame carries the tint";
    for (int shift : {0, 8, 16}) {
        const double c = double((before >> shift) & 0xFF) / 255.0;
        EXPECT_NEAR(double((after >> shift) & 0xFF), (c * 0.5 + 0.125) * 255.0, 2.0) << "channel at bit " << shift;
    }
    EXPECT_EQ(paused.at(600, 300), overlaid.at(600, 300)); // the first call is never tinted

    key(SDL_SCANCODE_F4);
    application.updateScreen();
    EXPECT_FALSE(application.state->debugger.paused);
    application.end();
}

// The lighting add-on on a device without ray tracing, as the program holds
// it: the workload queue's renderer owns it, every workload reaches it (it
// reads the preset file), and F1 shows its "Lighting" window beside the game
// editor, where a preset is edited and saved.
TEST_F(ApplicationOnLavapipe, TheLightingWindowWorksWithoutRayTracingAndSavesAnEditedPreset) {
    LumirTest::TempFolder folder("lumir-lighting");
    const std::filesystem::path file = folder.path / "rt_lights.json";
    const std::string original = R"({"default": {"shadow": 0.9}, "venues": [{"name": "Arena", "match": ["a1"]}]})";
    std::ofstream(file, std::ios::binary) << original;
    Lumir::QrvRaytracer::setEnvReader([&](const char *name) -> std::optional<std::string> {
        if (std::string(name) == "QRV_RT_LIGHTS_FILE") return file.string();
        return std::nullopt;
    });
    struct EnvReset {
        ~EnvReset() { Lumir::QrvRaytracer::setEnvReader({}); }
    } envReset;

    hooks.overlayFactory = Lumir::gameEditorOverlayFactory();
    Lumir::ApplicationConfiguration configuration;
    configuration.detectDataPath = false;
    Lumir::Application application(core, configuration, hooks);
    ASSERT_EQ(application.setup(0), Lumir::Application::SetupResult::Success);
    ASSERT_FALSE(application.device->getCapabilities().raytracing);
    Lumir::QrvRaytracer *lighting =
        Lumir::qrvLighting(application.renderThread->drawer().framebufferRenderer().lightingAddOn());
    ASSERT_NE(lighting, nullptr) << "the workload queue's renderer owns the add-on on any device";
    EXPECT_FALSE(lighting->isSupported());
    application.userConfig.developerMode = true;
    application.emulatorConfig.framebuffer.renderToRAM = false;
    OverlayDriver driver(application, viWords, Framebuffer);
    const Lumir::ui::Recorder &recorder = driver.recorder;

    for (int i = 0; i < 3; i++) driver.gameFrame();
    driver.settle();
    EXPECT_GE(lighting->workloadCounter(), 1u) << "every workload begins in the add-on";
    {
        std::lock_guard lock(lighting->presetMutex);
        EXPECT_EQ(lighting->presetPath, file.string());
        EXPECT_FLOAT_EQ(lighting->parsed.defaults.shadow, 0.9f) << "the preset file was read";
        ASSERT_EQ(lighting->parsed.venues.size(), 1u);
    }

    driver.key(SDL_SCANCODE_F1);
    ASSERT_NE(application.overlay(), nullptr);
    ImGui::GetIO().IniFilename = nullptr; // no layout from or to the working folder
    for (int i = 0; i < 2; i++) driver.gameFrame();
    ASSERT_NE(ImGui::FindWindowByName("Lighting"), nullptr);
    EXPECT_TRUE(recorder.hasText("Detected venue: default"));
    EXPECT_TRUE(recorder.hasText("Presets: " + file.string()));
    const auto inView = [&](const std::string &path) {
        const Lumir::ui::Item *item = recorder.find(path);
        const ImGuiWindow *window = ImGui::FindWindowByName("Lighting");
        return item != nullptr && window != nullptr && window->InnerClipRect.Contains(item->center());
    };

    // "Detected" with no venue seen edits "default". The sections above
    // "Shadows" are folded so its slider is in view; a click on it sets it.
    driver.click("Color");
    driver.click("Lights");
    ASSERT_TRUE(inView("Shadow###Shadow"));
    driver.click("Shadow###Shadow");
    float shadow = 0.0f;
    {
        std::lock_guard lock(lighting->presetMutex);
        shadow = lighting->parsed.defaults.shadow;
        EXPECT_TRUE(lighting->dirty);
        EXPECT_EQ(lighting->activePreset().shadow, shadow) << "applied at once";
    }
    EXPECT_NE(shadow, 0.9f);
    EXPECT_TRUE(recorder.hasText("Presets: " + file.string() + "  (unsaved changes)"));

    for (const char *section : {"Shadows", "View"}) driver.click(section);
    ASSERT_TRUE(inView("Save"));
    driver.click("Save");
    {
        std::lock_guard lock(lighting->presetMutex);
        EXPECT_FALSE(lighting->dirty);
        EXPECT_EQ(lighting->statusText, "Saved " + file.string() + " (previous file: .bak).");
    }
    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Lumir::QrvLogic::LightPresetFile back = Lumir::QrvLogic::parseLightPresets(saved);
    EXPECT_NEAR(back.defaults.shadow, shadow, 1e-5f);
    ASSERT_EQ(back.venues.size(), 1u);
    EXPECT_EQ(back.venues[0].name, "Arena");
    std::ifstream bak(std::filesystem::path(file) += ".bak", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(bak)), std::istreambuf_iterator<char>()), original);

    // Nothing is traced here, so no world textures are ever seen.
    ASSERT_TRUE(inView("New venue from current scene"));
    driver.click("New venue from current scene");
    {
        std::lock_guard lock(lighting->presetMutex);
        EXPECT_EQ(lighting->statusText,
                  "No world textures unique to this scene (is ray tracing on, and the camera steady for 2 s?).");
        EXPECT_EQ(lighting->parsed.venues.size(), 1u);
    }
    application.end();
}

// The renderer over a 30 Hz game on a 120 Hz display with a manual target
// of 120 frames per second: every game frame gets three generated frames
// (none skipped, however slow the machine), drawn into targets of their own
// while the present thread shows the real frame and then the generated ones.
class ApplicationThreads : public ApplicationOnLavapipe {
protected:
    static constexpr uint32_t Buffers[2] = {Framebuffer, Framebuffer + 0x40400};
    uint32_t bufferCount = 2; // one: the game draws into the picture the VI shows

    std::unique_ptr<Lumir::Application> start() {
        hooks.displayRate = [] { return 120u; };
        Lumir::PacingSwitches switches;
        switches.noSkip = true;
        hooks.pacingSwitches = switches;
        Lumir::ApplicationConfiguration configuration;
        configuration.detectDataPath = false;
        auto application = std::make_unique<Lumir::Application>(core, configuration, hooks);
        if (application->setup(0) != Lumir::Application::SetupResult::Success) return nullptr;
        application->emulatorConfig.framebuffer.renderToRAM = false;
        application->userConfig.refreshRate = Lumir::UserConfiguration::RefreshRate::Manual;
        application->userConfig.refreshRateTarget = 120;
        application->updateUserConfig(false);
        return application;
    }
    // One game frame (with two buffers, into the one the VI does not show):
    // the picture filled red and a part drawn green in one cycle (a call the
    // raster shader draws), then two VI ticks showing it, waiting for each
    // present.
    void gameFrame(Lumir::Application &application) {
        const uint32_t buffer = Buffers[frames % bufferCount];
        Lumir::State &state = *application.state;
        state.listProcessBegin();
        state.rdp->setColorImage(0, 2, 320, buffer);
        state.rdp->setOtherMode(0x382C30, 0);
        state.rdp->setFillColor(0xF801F801u);
        state.rdp->fillRect(0, 0, 1280, 960);
        state.rdp->setOtherMode(0x082C30, 0);
        state.rdp->setCombine((uint64_t(GreenCombinerHigh) << 32) | GreenCombinerLow);
        state.rdp->setPrimColor(0, 0, 0x00FF00FFu);
        state.rdp->fillRect(0, 0, 636 - 4 * (frames % 16), 476);
        state.fullSync();
        state.listProcessEnd();
        // The VI changes once per game frame (its interrupt line at least),
        // so the first tick presents and the second repeats.
        writeViWords(viWords, buffer);
        viWords[3] = frames % 2;
        frames++;
        for (int tick = 0; tick < 2; tick++) {
            application.updateScreen();
            application.presentQueue->waitForPresentId(application.state->presentCounter);
        }
    }
    // Every workload drawn (generated frames included) and every present
    // shown; the drawer's counters may be read after it.
    static void settle(Lumir::Application &application) {
        application.renderThread->queue().waitForWorkloadId(application.state->workloadCounter);
        application.presentQueue->waitForPresentId(application.state->presentCounter);
        application.renderThread->queue().waitForIdle();
        application.presentQueue->waitForIdle();
    }
    static uint64_t generatedFrames(Lumir::Application &application) {
        return application.renderThread->drawer().counters().frames - application.state->workloadCounter;
    }
    uint32_t frames = 0;
};

TEST_F(ApplicationThreads, GeneratedFramesAreDrawnWhileThePresentThreadShowsFrames) {
    for (const uint32_t buffers : {1u, 2u}) {
        SCOPED_TRACE(buffers);
        bufferCount = buffers;
        frames = 0;
        auto application = start();
        ASSERT_NE(application, nullptr);
        for (int i = 0; i < 150; i++) gameFrame(*application);
        settle(*application);
        // Three generated frames per game frame once the buffers are known
        // as shown interpolated (the present side learns it from the first
        // shows).
        EXPECT_GE(generatedFrames(*application), 3u * 140);
        application->end();
    }
}

// The window grows while frames are generated: the present thread resizes
// the swap chain and the render thread then drops every render target and
// generated target while the present thread may still draw from one.
TEST_F(ApplicationThreads, AResizeWhileFramesAreGeneratedDropsTheTargetsSafely) {
    auto application = start();
    ASSERT_NE(application, nullptr);
    for (int i = 0; i < 40; i++) gameFrame(*application);
    SDL_SetWindowSize(window, 800, 600);
    Lumir::RenderSettings &settings = application->sharedQueueResources->settings;
    // The present thread publishes the new size; the render thread takes the
    // resize (and rebuilds its targets) before its next workload.
    const auto rebuilt = [&] {
        std::lock_guard lock(settings.mutex);
        return settings.swapChainSize.x == 800 && settings.swapChainSize.y == 600 && !settings.swapChainResized;
    };
    for (int waited = 0; waited < 600 && !rebuilt(); waited++) {
        SDL_PumpEvents();
        gameFrame(*application);
    }
    ASSERT_TRUE(rebuilt()) << "the resize never reached the render thread";
    settle(*application);
    const uint64_t before = generatedFrames(*application);
    for (int i = 0; i < 40; i++) gameFrame(*application);
    settle(*application);
    EXPECT_EQ(application->swapChain->getWidth(), 800u);
    // Generation goes on with targets made anew.
    EXPECT_GE(generatedFrames(*application) - before, 3u * 30);
    application->end();
}

// An overlay that draws nothing, for the shortcut race.
struct EmptyOverlay : Lumir::DeveloperOverlay {
    void setIniPath(const std::filesystem::path &) override {}
    void newFrame() override {}
    void endFrame() override {}
    void draw(orvane::RenderCommandList *) override {}
    bool handleSdlEvent(SDL_Event *) override { return false; }
};

// F3 and F1 pressed on another thread (the thread that pumps SDL events
// runs the filter) before, while and after the graphics thread ends the
// application: the filter never reaches what the end resets, F1 never
// builds an overlay without a device, and the filter is gone afterwards.
TEST_F(ApplicationThreads, ShortcutsFromAnotherThreadWhileTheApplicationEnds) {
    std::atomic<uint32_t> overlaysWithoutDevice{0};
    hooks.overlayFactory = [&](orvane::RenderDevice *device, const orvane::RenderSwapChain *swapChain,
                               Lumir::UserConfiguration::GraphicsAPI, SDL_Window *) {
        if (device == nullptr || swapChain == nullptr) overlaysWithoutDevice++;
        return std::make_unique<EmptyOverlay>();
    };
    auto application = start();
    ASSERT_NE(application, nullptr);
    application->userConfig.developerMode = true;
    gameFrame(*application); // installs the filter
    ASSERT_TRUE(application->appWindow->filterInstalled());

    std::mutex mutex;
    std::condition_variable pushed;
    uint32_t pushes = 0;
    bool stop = false;
    std::thread presser([&] {
        for (uint32_t n = 0;; n++) {
            SDL_Event event{};
            event.type = SDL_KEYDOWN;
            event.key.keysym.scancode = n % 2 == 0 ? SDL_SCANCODE_F3 : SDL_SCANCODE_F1;
            SDL_PushEvent(&event);
            std::this_thread::yield();
            std::lock_guard lock(mutex);
            pushes++;
            pushed.notify_all();
            if (stop) break;
        }
        // A push that fails (the queue full or shut down) leaves an error
        // buffer in this thread's SDL storage, which only this frees.
        SDL_TLSCleanup();
    });
    const auto waitForPushes = [&](uint32_t count) {
        std::unique_lock lock(mutex);
        pushed.wait(lock, [&] { return pushes >= count; });
        return pushes;
    };
    waitForPushes(20);
    application->end();
    const uint32_t atEnd = waitForPushes(0);
    waitForPushes(atEnd + 20);
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    presser.join();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    EXPECT_EQ(overlaysWithoutDevice.load(), 0u);
    EXPECT_EQ(application->overlay(), nullptr);
    EXPECT_FALSE(application->appWindow->filterInstalled());
    SDL_EventFilter current = nullptr;
    void *data = nullptr;
    EXPECT_EQ(SDL_GetEventFilter(&current, &data), SDL_FALSE) << "the filter outlives the end";
}

} // namespace

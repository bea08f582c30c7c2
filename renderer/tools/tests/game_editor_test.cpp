// The "Game editor" window on the headless UI driver: which controls hand
// which configuration over (and with which resolution flag), the API and
// antialiasing rules, the texture-pack buttons against a fake cache, the
// picking seam with its mouse mapping, the free-camera reset, the Render
// tab's lines and the frame-time plot's range.
#include <gtest/gtest.h>
#include <imgui.h>

#include <unistd.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lumir/lumir_game_editor.h"
#include "lumir/lumir_texture_manager.h"
#include "lumir_tools_testing/ui_driver.h"
#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace Lumir;
using lumir_testing::UiDriver;

// The texture cache's pack operations, recorded.
struct FakePacks final : TexturePackControls {
    // What the fake reports to the window. Tests change these fields directly, and the next frame
    // shows the result.
    std::vector<fs::path> loaded;
    bool editable = true;
    Shift shift = Shift::None;
    Operation operation = Operation::Stream;
    std::vector<std::vector<fs::path>> loadCalls; // one entry per call, single loads included
    int saves = 0, removals = 0, unloads = 0;

    std::vector<fs::path> loadedPacks() const override { return loaded; }
    bool databaseEditable() const override { return editable; }
    Shift defaultShift() const override { return shift; }
    Operation defaultOperation() const override { return operation; }
    void setDefaultShift(Shift s) override { shift = s; }
    void setDefaultOperation(Operation o) override { operation = o; }
    // Stored as a list of one, so a test compares single and multiple loads in the same way.
    void loadPack(const fs::path &path) override { loadCalls.push_back({path}); }
    void loadPacks(const std::vector<fs::path> &paths) override { loadCalls.push_back(paths); }
    void saveDatabase() override { saves++; }
    void removeUnusedEntries() override { removals++; }
    void unloadPacks() override { unloads++; }
    // Three MiB used, half a MiB cached and a limit of 64 MiB, which the Render tab test expects
    // as 3.0, 0.5 and 64 MB.
    PoolStats poolStats() const override { return {3 * 1048576, 1048576 / 2, 64 * 1048576}; }
    // In microseconds; the Render tab shows it as 2.500000ms.
    double averageStreamLoadMicroseconds() const override { return 2500.0; }
};

// Drives the whole editor window through simulated input. The context points at the fixture's own
// members, so a test sets state by writing to a member, runs a frame, and then reads back the
// member, the drawn text or the collected edits.
class GameEditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // This value is static and outlives a test, so it is set again each time; otherwise the
        // format remembered in one test would carry over into the next.
        GameEditor::configColorFormat = 3;
        context.user = &user;
        context.emulator = &emulator;
        context.enhancement = &enhancement;
        context.debugger.view = &debugger;
        context.cameraController = &cameraController;
        context.freeCameraClearRequest = &clearRequest;
        context.packs = &packs;
        context.textureManager = &textures;
        // Both dialogs take their reply from the same queue, but only the file dialog records its
        // filters, and each call replaces those of the one before.
        context.dialogs.openFile = [this](const std::vector<FileFilter> &filters) {
            filtersSeen = filters;
            return answer();
        };
        context.dialogs.pickFolder = [this] { return answer(); };
        context.device.present = true;
    }

    // Plays the user's reply to a dialog. Replies are handed out in order, and an empty queue
    // gives an empty path, which stands for a cancel. The count goes up first, so cancelled
    // dialogs are counted too.
    fs::path answer() {
        dialogsOpened++;
        if (answers.empty()) return {};
        fs::path next = answers.front();
        answers.pop_front();
        return next;
    }

    // Every frame hosts the window over the whole display; edits pile up.
    UiDriver::Body body = [this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 1500));
        const DeveloperEdits e = editor.frame(context);
        // Collected with OR because one action takes several frames and the edit is reported in
        // just some of them. Nothing here resets the flags, so a test clears edits before the
        // action it wants to judge.
        edits.userConfig |= e.userConfig;
        edits.resolution |= e.resolution;
        edits.enhancementConfig |= e.enhancementConfig;
        edits.emulatorConfig |= e.emulatorConfig;
    };

    // Clears the edits afterwards, so that whatever was gathered up to then does not count towards
    // the test.
    void openTab(const std::string &tab) {
        ui.click("##tabs/" + tab, body);
        edits = {};
    }
    // Builds the driver's path to a control: in("Textures", "Load pack") gives
    // "##tabs/Textures/Load pack".
    std::string in(const std::string &tab, const std::string &path) const { return "##tabs/" + tab + "/" + path; }
    // Takes two clicks: the first opens the combo, and only then does the item exist under the
    // combo's path for the second.
    void choose(const std::string &comboPath, const std::string &item) {
        ui.click(comboPath, body);
        ui.click(comboPath + "/" + item, body);
    }

    UiDriver ui{ImVec2(1200, 1500)};
    UserConfiguration user;
    EmulatorConfiguration emulator;
    EnhancementConfiguration enhancement;
    DebuggerView debugger;
    CameraController cameraController;
    std::atomic<bool> clearRequest{false};
    FakePacks packs;
    TextureManager textures;
    std::deque<fs::path> answers;
    std::vector<FileFilter> filtersSeen;
    int dialogsOpened = 0;
    // Holds pointers to the members above, which therefore have to be declared before it to
    // outlive it.
    GameEditorContext context;
    GameEditor editor;
    DeveloperEdits edits;
};

TEST_F(GameEditorWindow, OnlyTheResolutionAndAspectControlsMarkAResolutionChange) {
    const std::string tab = "Configuration";
    struct Case {
        const char *name;
        std::function<void()> act;
        bool resolution;
    };
    // Each case names a control, the action that changes it and whether that change must carry the
    // resolution flag. The multiplier and ratio cases need a manual mode before they can type a
    // value.
    const std::vector<Case> cases = {
        {"Resolution Mode", [&] { choose(in(tab, "Resolution Mode"), "Original"); }, true},
        {"Resolution Multiplier",
         [&] {
             // The mode is written straight into the configuration and a frame is drawn so that
             // the window takes it in. Clearing the edits after that leaves only the typed value
             // to be judged.
             user.resolution = UserConfiguration::Resolution::Manual;
             ui.frame(body);
             edits = {};
             ui.typeInto(in(tab, "Resolution Multiplier"), "3", body);
         },
         true},
        {"Aspect Ratio Mode", [&] { choose(in(tab, "Aspect Ratio Mode"), "Expand"); }, true},
        {"Aspect Ratio",
         [&] {
             user.aspectRatio = UserConfiguration::AspectRatio::Manual;
             ui.frame(body);
             edits = {};
             ui.typeInto(in(tab, "Aspect Ratio"), "2", body);
         },
         true},
        {"Downsample Multiplier", [&] { ui.typeInto(in(tab, "Downsample Multiplier"), "3", body); }, false},
        {"Filtering", [&] { choose(in(tab, "Filtering"), "Nearest"); }, false},
        {"Extended GBI Aspect Ratio Mode", [&] { choose(in(tab, "Extended GBI Aspect Ratio Mode"), "Expand"); },
         false},
        {"Upscale 2D Mode", [&] { choose(in(tab, "Upscale 2D Mode"), "All"); }, false},
        {"Refresh Rate Mode", [&] { choose(in(tab, "Refresh Rate Mode"), "Display"); }, false},
        {"Three-Point Filtering", [&] { ui.click(in(tab, "Three-Point Filtering"), body); }, false},
        {"High Performance State", [&] { ui.click(in(tab, "High Performance State"), body); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the defaults, so a mode left by the previous one cannot affect
        // it.
        user = UserConfiguration{};
        ui.frame(body, 2);
        edits = {};
        c.act();
        // Proves that the action really changed a setting; without this a case expecting no
        // resolution flag could hide a control that did nothing.
        EXPECT_NE(user, UserConfiguration{});
        EXPECT_TRUE(edits.userConfig);
        EXPECT_EQ(edits.resolution, c.resolution);
        // A user setting must not be reported as a change to one of the other two configurations.
        EXPECT_FALSE(edits.enhancementConfig || edits.emulatorConfig);
    }
}

TEST_F(GameEditorWindow, OnlyTheMarkedEnhancementSwitchesAreHandedOver) {
    const std::string tab = "Configuration";
    ui.frame(body, 2);
    struct Case {
        const char *label;
        bool *field;
        bool handedOver;
    };
    EnhancementConfiguration &e = enhancement;
    // The last column tells whether the switch is reported. The first four change their field but
    // raise no flag, so code that waits for enhancementConfig does not hear of them.
    for (const Case &c : {Case{"Reinterpretation Fix ULS", &e.framebuffer.reinterpretFixULS, false},
                          Case{"Force Branch", &e.f3dex.forceBranch, false},
                          Case{"Fix Bilerp Mismatch", &e.s2dex.fixBilerpMismatch, false},
                          Case{"Framebuffer Fast Path", &e.s2dex.framebufferFastPath, false},
                          Case{"Remove Black Borders", &e.presentation.removeBlackBorders, true},
                          Case{"Fix LR with Scissor", &e.rect.fixRectLR, true},
                          Case{"Scale LOD", &e.textures.scaleLOD, true}}) {
        SCOPED_TRACE(c.label);
        // Compared with the earlier value instead of a fixed one, so the test does not depend on a
        // switch's default.
        const bool before = *c.field;
        edits = {};
        ui.click(in(tab, c.label), body);
        EXPECT_NE(*c.field, before); // flipped in place
        EXPECT_EQ(edits.enhancementConfig, c.handedOver);
        EXPECT_FALSE(edits.userConfig || edits.emulatorConfig);
    }
    edits = {};
    // ImGui shows only the text before "##"; the rest keeps this "Mode" apart from other controls
    // with the same label.
    choose(in(tab, "Mode##Presentation"), "Present Early");
    EXPECT_EQ(enhancement.presentation.mode, PresentationMode::PresentEarly);
    EXPECT_TRUE(edits.enhancementConfig);

    edits = {};
    ui.click(in(tab, "Copy with GPU"), body);
    // The switch is on by default, so a single click turns it off.
    EXPECT_FALSE(emulator.framebuffer.copyWithGPU);
    EXPECT_TRUE(edits.emulatorConfig);
    EXPECT_FALSE(edits.userConfig || edits.enhancementConfig);
}

TEST_F(GameEditorWindow, GraphicsApiTextsFollowWhatThisPlatformRuns) {
    const std::string tab = "Configuration";
    const std::string unavailable = "This API is not available on this platform!";
    const std::string restart = "You must restart the application for this change to be applied.";
    struct Case {
        UserConfiguration::GraphicsAPI chosen;
        const char *item;
        bool unavailable, restart;
    };
    using API = UserConfiguration::GraphicsAPI;
    for (const Case &c : {Case{API::D3D12, "D3D12", true, false}, Case{API::Metal, "Metal", false, true},
                          Case{API::Vulkan, "Vulkan", false, false}, Case{API::Automatic, "Automatic", false, false}}) {
        SCOPED_TRACE(c.item);
        // Start from a different API than the one to be chosen, so that picking the item is a real
        // change: D3D12 starts from Vulkan, the others from D3D12.
        user.graphicsAPI = c.chosen == API::D3D12 ? API::Vulkan : API::D3D12;
        ui.frame(body, 2);
        choose(in(tab, "Graphics API"), c.item);
        EXPECT_EQ(user.graphicsAPI, c.chosen);
        // The two texts are checked separately: D3D12 must show the first and not the second,
        // while Vulkan and Automatic show neither.
        EXPECT_EQ(ui.hasText(unavailable), c.unavailable);
        EXPECT_EQ(ui.hasText(restart), c.restart);
    }
    // Running on another API, a supported choice asks for a restart.
    context.device.runningAPI = API::D3D12;
    // The loop ended with Automatic chosen, which needed no restart until the running API changed.
    ui.frame(body);
    EXPECT_TRUE(ui.hasText(restart));

    // The colour format remembers the first one drawn.
    context.device.runningAPI = API::Vulkan;
    // The restart text is the same for the API and the colour format. Making the chosen API match
    // the running one removes the first reason, so from here on the text can come only from the
    // format.
    user.graphicsAPI = API::Vulkan;
    ui.frame(body);
    EXPECT_FALSE(ui.hasText(restart));
    // SetUp's value has been replaced by the format in use when the window was first drawn. Later
    // choices are compared with it, which is why High asks for a restart and going back to
    // Automatic takes the request away.
    EXPECT_EQ(GameEditor::configColorFormat.load(), int32_t(UserConfiguration::InternalColorFormat::Automatic));
    choose(in(tab, "Color Format"), "High");
    EXPECT_TRUE(ui.hasText(restart));
    choose(in(tab, "Color Format"), "Automatic");
    EXPECT_FALSE(ui.hasText(restart));
}

TEST_F(GameEditorWindow, AntialiasingNeedsSampleLocationsAndOffersCountsBothTargetsSupport) {
    const std::string combo = in("Configuration", "Antialiasing");
    ui.frame(body, 2);
    EXPECT_TRUE(ui.item(combo).disabled); // as on lavapipe

    context.device.capabilities.sampleLocations = true;
    // Each bit is a sample count. Only counts in both masks are offered: 1|2|4|8 and 1|4|8 share
    // 1, 4 and 8, so 2X drops out.
    context.device.colorSampleCounts = 1 | 2 | 4 | 8;
    context.device.depthSampleCounts = 1 | 4 | 8;
    ui.frame(body);
    EXPECT_FALSE(ui.item(combo).disabled);
    // Only opens the list, so that its items can be looked at before one is clicked; choose()
    // would close it again at once.
    ui.click(combo, body);
    EXPECT_TRUE(ui.has(combo + "/None"));
    EXPECT_FALSE(ui.has(combo + "/MSAA 2X")); // the depth format lacks it
    EXPECT_TRUE(ui.has(combo + "/MSAA 8X"));
    ui.click(combo + "/MSAA 4X", body);
    EXPECT_EQ(user.antialiasing, UserConfiguration::Antialiasing::MSAA4X);
    EXPECT_TRUE(edits.userConfig);
    EXPECT_FALSE(edits.resolution);
}

TEST_F(GameEditorWindow, HardwareResolveSetsTheShaderLibrarySwitch) {
    std::vector<bool> switched;
    // Captures a local by reference, which holds because the editor draws no frame after the test
    // body ends.
    context.setHardwareResolve = [&](bool on) { switched.push_back(on); };
    ui.frame(body, 2);
    choose(in("Configuration", "Hardware Resolve"), "Disabled");
    choose(in("Configuration", "Hardware Resolve"), "Enabled");
    // The exact list also shows that drawing the window does not call the switch; only the two
    // choices do.
    EXPECT_EQ(switched, (std::vector<bool>{false, true}));
}

TEST_F(GameEditorWindow, LoadPacksAsksUntilCancelledThenLoadsAllInOneCall) {
    openTab("Textures");
    // Two replies are queued, so the third dialog finds the queue empty and counts as cancelled.
    // That is what ends the asking, and why three dialogs are expected for two packs.
    answers = {"/packs/a.lmz", "/packs/b.lmz"};
    ui.click(in("Textures", "Load packs"), body);
    ASSERT_EQ(packs.loadCalls.size(), 1u);
    EXPECT_EQ(packs.loadCalls[0], (std::vector<fs::path>{"/packs/a.lmz", "/packs/b.lmz"}));
    EXPECT_EQ(dialogsOpened, 3);
    ASSERT_EQ(filtersSeen.size(), 1u);
    EXPECT_EQ(filtersSeen[0].name, "LMZ Files");
    EXPECT_EQ(filtersSeen[0].extensions, "lmz");

    // Cancelling the first dialog loads nothing.
    ui.click(in("Textures", "Load directories"), body);
    // Still the one call from before: an empty selection must not reach the cache as a load of no
    // packs.
    EXPECT_EQ(packs.loadCalls.size(), 1u);

    answers = {"/packs/folder"};
    ui.click(in("Textures", "Load directory"), body);
    ASSERT_EQ(packs.loadCalls.size(), 2u);
    // Single loads are recorded as lists of one, so this holds for loadPack as well as for
    // loadPacks with one path.
    EXPECT_EQ(packs.loadCalls[1], (std::vector<fs::path>{"/packs/folder"}));
    ui.click(in("Textures", "Load pack"), body); // cancelled
    EXPECT_EQ(packs.loadCalls.size(), 2u);
}

TEST_F(GameEditorWindow, PackPropertiesAndButtonsFollowTheDatabase) {
    openTab("Textures");
    // With no pack loaded the properties and the unload button are absent, not just disabled, so
    // has() is asked here and not item().
    EXPECT_FALSE(ui.has(in("Textures", "Default Shift")));
    EXPECT_FALSE(ui.has(in("Textures", "Unload textures")));
    EXPECT_TRUE(ui.has(in("Textures", "Remove unused entries")));

    packs.loaded = {"/packs/one", "/packs/two.lmz"};
    ui.frame(body);
    EXPECT_TRUE(ui.hasText("Texture replacement path: /packs/one"));
    EXPECT_TRUE(ui.hasText("Texture replacement path: /packs/two.lmz"));
    EXPECT_FALSE(ui.item(in("Textures", "Default Operation")).disabled);
    EXPECT_FALSE(ui.hasText("Only set this if you know what you're doing!"));
    choose(in("Textures", "Default Operation"), "Stall");
    EXPECT_EQ(packs.operation, TexturePackControls::Operation::Stall);
    // The warning depends on the operation just stored in the fake, so one more frame is drawn
    // before looking for it.
    ui.frame(body);
    EXPECT_TRUE(ui.hasText("Operation modes other than 'Stream' are not good for performance."));
    choose(in("Textures", "Default Shift"), "Half");
    EXPECT_EQ(packs.shift, TexturePackControls::Shift::Half);

    ui.click(in("Textures", "Save directory"), body);
    ui.click(in("Textures", "Remove unused entries"), body);
    ui.click(in("Textures", "Unload textures"), body);
    EXPECT_EQ(packs.saves, 1);
    EXPECT_EQ(packs.removals, 1);
    EXPECT_EQ(packs.unloads, 1);

    // The packs stay loaded while the database becomes read-only: the properties remain visible
    // but disabled, whereas the removal button disappears.
    packs.editable = false;
    ui.frame(body);
    EXPECT_TRUE(ui.item(in("Textures", "Default Operation")).disabled);
    EXPECT_TRUE(ui.hasText("Properties can only be edited when loading a texture pack as a single directory."));
    EXPECT_FALSE(ui.has(in("Textures", "Remove unused entries")));
}

TEST_F(GameEditorWindow, DumpingStartsInTheChosenFolderAndACancelLeavesItOff) {
    openTab("Textures");
    const zarnet_test::TempFolder dumps("lumir-dump");
    const fs::path folder = dumps / "dumps";
    // Left over from an earlier dump. The click must clear them even when the dialog is cancelled.
    textures.dumpedHashes = {1, 2, 3};
    ui.click(in("Textures", "Start dumping textures"), body); // cancelled
    // An empty dumpFolder means that dumping is off, and the button's label follows it.
    EXPECT_TRUE(textures.dumpFolder.empty());
    EXPECT_TRUE(textures.dumpedHashes.empty());
    EXPECT_TRUE(ui.has(in("Textures", "Start dumping textures")));

    answers = {folder};
    ui.click(in("Textures", "Start dumping textures"), body);
    EXPECT_EQ(textures.dumpFolder, folder);
    EXPECT_TRUE(ui.has(in("Textures", "Stop dumping textures")));
    ui.click(in("Textures", "Stop dumping textures"), body);
    EXPECT_TRUE(textures.dumpFolder.empty());
    // One dialog was cancelled and one answered.
    EXPECT_EQ(dialogsOpened, 2); // stopping asks nothing
}

// Checks the mapping on its own, without a window: a point is taken relative to the viewport,
// scaled around its centre and expressed in framebuffer pixels.
TEST(WindowToFramebuffer, MapsThePictureOntoTheFramebuffer) {
    struct Case {
        orvane::RenderViewport viewport;
        float2 scale;
        float2 mouse;
        float2 expected;
    };
    const uint2 fb{320, 240};
    // For the last case, x 480 lies halfway from the centre at 320 to the right edge at 640, which
    // gives 0.5. The scale ratio is 3 / 2 = 1.5 and half the framebuffer's width is 160, so x is
    // 160 + 0.5 x 1.5 x 160 = 280, while y stays at its centre of 120. In the pillar-boxed cases x
    // 80 gives 0 and x 560 gives 320.
    const std::vector<Case> cases = {
        // The picture fills a 640x480 window: corners and centre.
        {{0, 0, 640, 480}, {2, 2}, {320, 240}, {160, 120}},
        {{0, 0, 640, 480}, {2, 2}, {0, 0}, {0, 0}},
        {{0, 0, 640, 480}, {2, 2}, {640, 480}, {320, 240}},
        // Pillar-boxed at x 80..560: the box's edges are the framebuffer's.
        {{80, 0, 480, 480}, {2, 2}, {80, 480}, {0, 240}},
        {{80, 0, 480, 480}, {2, 2}, {560, 0}, {320, 0}},
        // A wider horizontal scale widens x around the centre.
        {{0, 0, 640, 480}, {3, 2}, {480, 240}, {160 + 0.5f * 1.5f * 160, 120}},
    };
    for (const Case &c : cases) {
        const float2 point = windowToFramebuffer(c.mouse, {c.viewport, c.scale, fb});
        EXPECT_FLOAT_EQ(point.x, c.expected.x) << c.mouse.x << "," << c.mouse.y;
        EXPECT_FLOAT_EQ(point.y, c.expected.y) << c.mouse.x << "," << c.mouse.y;
    }
}

TEST_F(GameEditorWindow, ARightClickPicksOnlyOutsideTheOverlay) {
    std::vector<float2> picks;
    int popups = 0;
    // The viewport covers the whole display with equal scales, so a position maps to the
    // framebuffer by plain proportion.
    context.pickView = [](PickView &view) {
        view.viewport = {0, 0, 1200, 1500};
        view.resolutionScale = {1, 1};
        view.framebufferSize = {320, 400};
        return true;
    };
    context.rightClick = [&](float2 point) { picks.push_back(point); };
    context.checkPopup = [&] {
        popups++;
        return false;
    };
    // A smaller window than body uses, so that part of the display lies outside the overlay and a
    // click can land on the game image.
    UiDriver::Body small = [this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 300));
        editor.frame(context);
    };
    ui.frame(small, 2);
    ui.moveMouse(ImVec2(100, 100)); // over the window
    // A frame after the move lets ImGui work out what the mouse is over before the button goes
    // down.
    ui.frame(small);
    // Press and release each get a frame of their own, so that the window sees both as separate
    // events.
    ui.mouseButton(SDL_BUTTON_RIGHT, true);
    ui.frame(small);
    ui.mouseButton(SDL_BUTTON_RIGHT, false);
    ui.frame(small);
    EXPECT_TRUE(picks.empty());

    ui.moveMouse(ImVec2(600, 750)); // the game image's centre
    ui.frame(small);
    ui.mouseButton(SDL_BUTTON_RIGHT, true);
    ui.frame(small);
    ui.mouseButton(SDL_BUTTON_RIGHT, false);
    ui.frame(small);
    ASSERT_EQ(picks.size(), 1u);
    // The mouse is at half of 1200 by 1500, so the pick is at half of 320 by 400.
    EXPECT_FLOAT_EQ(picks[0].x, 160.0f);
    EXPECT_FLOAT_EQ(picks[0].y, 200.0f);
    EXPECT_GT(popups, 0); // the popup is drawn every frame
}

TEST_F(GameEditorWindow, AChosenPickedCallSelectsTheDebuggerTab) {
    bool chosen = false;
    // Returns true once the user has chosen a call in the popup; the test changes the captured
    // flag between frames.
    context.checkPopup = [&] { return chosen; };
    ui.frame(body, 2);
    // The Debugger tab is not the one open at first, so finding this text later proves that the
    // tab changed.
    EXPECT_FALSE(ui.hasText("Frame stats"));
    chosen = true;
    // The popup's answer comes during a frame, so a second one gives the newly selected tab time
    // to be drawn.
    ui.frame(body, 2);
    EXPECT_TRUE(ui.hasText("Frame stats"));
}

TEST_F(GameEditorWindow, OpeningTheOverlaySwitchesTheFreeCameraOff) {
    debugger.camera.enabled = true;
    // A request from outside the window, taken up by the next frame: the camera goes off and the
    // flag is reset, so the camera can be enabled again without being switched off once more.
    clearRequest = true;
    ui.frame(body);
    EXPECT_FALSE(debugger.camera.enabled);
    EXPECT_FALSE(clearRequest.load());

    // Enabled again, the camera follows a middle-button drag over the game image.
    debugger.camera.enabled = true;
    UiDriver::Body small = [this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 200));
        editor.frame(context);
    };
    // The first frame at this position gives the drag its starting point; the pan is measured from
    // the previous cursor position.
    ui.moveMouse(ImVec2(600, 700));
    ui.frame(small);
    ui.mouseButton(SDL_BUTTON_MIDDLE, true);
    ui.frame(small);
    ui.moveMouse(ImVec2(1200, 700)); // half the display's width
    ui.frame(small);
    ui.mouseButton(SDL_BUTTON_MIDDLE, false);
    ui.frame(small);
    // Panned along the camera's X axis by (far - near) / 5 x 0.5.
    EXPECT_NEAR(debugger.camera.viewMatrix[3][0], 199.8f * 0.5f, 1e-3f);
    // The last position is stored for the next drag step to measure from.
    EXPECT_EQ(cameraController.prevCursorPos, (int2{1200, 700}));
}

TEST_F(GameEditorWindow, RenderTabShowsTimesPoolSwitchesAndDeviceFacts) {
    // Holds four samples. Their average is (10 + 20 + 30 + 40) / 4 = 25 ms, and 1000 / 25 gives
    // the 40.0 FPS expected below.
    ProfilingTimer present(4);
    for (double v : {10.0, 20.0, 30.0, 40.0}) present.log(v);
    context.timers[0] = &present;
    context.specializedShaders = 7;
    // The context gets pointers to these, so the clicks at the end change them directly.
    std::atomic<bool> only{false}, visible{true};
    context.ubershadersOnly = &only;
    context.ubershadersVisible = &visible;
    context.device.capabilities.scalarBlockLayout = true;
    context.device.description.vendor = 0x10005;
    context.device.description.driverVersion = 0x1234;
    context.device.windowRefreshRate = 60;
    openTab("Render");
    EXPECT_TRUE(ui.hasText("Average Present (OS): 25.000000ms (40.0 FPS)\n"));
    // A timer with no samples to show must read as zero for both time and rate, not as a division
    // by zero.
    EXPECT_TRUE(ui.hasText("Average Renderer (CPU): 0.000000ms (0.0 FPS)\n"));
    EXPECT_TRUE(ui.hasText("Texture Pool Used: 3.0 MB\n"));
    EXPECT_TRUE(ui.hasText("Texture Pool Cached: 0.5 MB\n"));
    EXPECT_TRUE(ui.hasText("Texture Pool Limit: 64 MB\n"));
    EXPECT_TRUE(ui.hasText("Average Texture Stream: 2.500000ms\n"));
    EXPECT_TRUE(ui.hasText("Specialized Shaders: 7"));
    EXPECT_TRUE(ui.hasText("Graphics API: Vulkan"));
    EXPECT_TRUE(ui.hasText("Display Refresh Rate (OS): 60\n"));
    EXPECT_FALSE(ui.hasText("Display Refresh Rate (RHI): 0\n")); // no display timing
    // The vendor is padded to 8 hex digits and the driver version to 16.
    EXPECT_TRUE(ui.hasText("Vendor ID: 0x00010005"));
    EXPECT_TRUE(ui.hasText("Driver Version: 0x0000000000001234"));
    EXPECT_TRUE(ui.hasText("Scalar Block Layout: 1"));
    EXPECT_TRUE(ui.hasText("Sample Locations: 0"));
    // The legend starts with "Update Screen (API)" hidden.
    ui.click(in("Render", "Ubershaders Only"), body);
    ui.click(in("Render", "Ubershaders Visible"), body);
    EXPECT_TRUE(only.load());
    EXPECT_FALSE(visible.load());
}

TEST(FramePlot, KeepsZeroToTwentyUntilDataThenFitsTheShownLines) {
    // Three lines, of which the one at index 2 starts hidden.
    FramePlot plot(3, {2});
    EXPECT_FALSE(plot.shown(2));
    // The shown lines hold only zeros, which counts as no data yet, so the range stays at 0 to 20.
    std::vector<PlotLine> lines = {{"a", {0, 0, 0}}, {"b", {0, 0}}, {"c", {50, 60}}};
    FramePlot::Range range = plot.fit(lines);
    EXPECT_EQ(range.min, 0.0); // the hidden line's data does not count
    EXPECT_EQ(range.max, 20.0);
    lines[0].values = {4, 8, 6};
    range = plot.fit(lines);
    // The low end comes from line "b", which is shown and holds zeros; the smallest value in "a"
    // is 4.
    EXPECT_EQ(range.min, 0.0);
    EXPECT_EQ(range.max, 8.0);
    plot.setShown(2, true);
    range = plot.fit(lines);
    // Showing "c" brings its 50 and 60 into the fit, so the top rises from 8 to 60.
    EXPECT_EQ(range.max, 60.0);
    // Once fitted it stays fitted, even to a flat line.
    lines = {{"a", {5, 5}}, {"b", {}}, {"c", {}}};
    plot.setShown(2, false);
    range = plot.fit(lines);
    // With only the value 5 in view, the smallest and largest are equal. The range must still
    // reach past it on both sides, or the plot would have no height.
    EXPECT_LT(range.min, 5.0);
    EXPECT_GT(range.max, 5.0);
}

TEST(FramePlot, ReadsARingFromItsOldestSample) {
    ProfilingTimer timer(4);
    // Six samples go into a ring of four, so 1 and 2 are overwritten and 3 is the oldest one left.
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) timer.log(v);
    EXPECT_EQ(ringFromOldest(timer), (std::vector<double>{3, 4, 5, 6}));
}

} // namespace

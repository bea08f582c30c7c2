// The "Game editor" window: one overlay frame of the developer tools.
#include "lumir/lumir_game_editor.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>

#include "lumir/lumir_inspector_keys.h"
#include "lumir/lumir_texture_manager.h"
#include "lumir/lumir_ui.h"

namespace Lumir {

// 3 lies outside the colour format choices 0 to 2 and means that no format has been recorded yet;
// configurationTab replaces it on its first run.
std::atomic<int32_t> GameEditor::configColorFormat{3};

namespace {

using API = UserConfiguration::GraphicsAPI;

// Formats into a fixed buffer: vsnprintf cuts longer text at 511 characters and still terminates
// it.
void textf(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    ui::Text(line);
}

void section(const char *title) {
    ImGui::NewLine();
    ImGui::Separator();
    ui::Text(title);
    ImGui::Separator();
}

// A combo over an enumeration's values 0, 1, ...; true when one was chosen.
template <typename E> bool combo(const char *label, E &value, std::initializer_list<const char *> items) {
    const int32_t current = int32_t(value);
    // A value outside the list, such as one read from an odd configuration, shows an empty preview
    // instead of indexing past the items.
    const char *preview = current >= 0 && size_t(current) < items.size() ? items.begin()[current] : "";
    bool changed = false;
    if (ui::BeginCombo(label, preview)) {
        int32_t index = 0;
        for (const char *item : items) {
            if (ui::Selectable(item, index == current) && index != current) {
                value = E(index);
                changed = true;
            }
            if (index == current) ImGui::SetItemDefaultFocus();
            index++;
        }
        ui::EndCombo();
    }
    return changed;
}

const char *const RestartText = "You must restart the application for this change to be applied.";

} // namespace

// Maps a window position to framebuffer pixels by way of the viewport's centre, where the offset
// runs from -1 to 1 across the viewport. With a 1280 by 720 viewport at the origin, a 320 by 240
// framebuffer and equal scales, mouse (640, 360) gives (160, 120) and (1280, 720) gives (320,
// 240). The viewport must have a nonzero width and height, because both halves are divisors.
float2 windowToFramebuffer(float2 mouse, const PickView &view) {
    const orvane::RenderViewport &v = view.viewport;
    const float2 fb{float(view.framebufferSize.x), float(view.framebufferSize.y)};
    const float halfWidth = v.width / 2.0f, halfHeight = v.height / 2.0f;
    // A horizontal scale larger than the vertical one means a widened picture, so x may fall
    // outside the framebuffer: with scales 4 and 3 the right edge of that example maps to about
    // 373 instead of 320. A zero vertical scale falls back to 1.
    const float aspect = view.resolutionScale.y != 0.0f ? view.resolutionScale.x / view.resolutionScale.y : 1.0f;
    float2 point;
    point.x = ((mouse.x - (v.x + halfWidth)) / halfWidth) * aspect * fb.x / 2.0f + fb.x / 2.0f;
    point.y = ((mouse.y - (v.y + halfHeight)) / halfHeight) * fb.y / 2.0f + fb.y / 2.0f;
    return point;
}

GameEditor::GameEditor() : plot_(FrameTimerNames.size(), {7}) {}

GameEditor::~GameEditor() = default;

// Must run between the start and the end of an ImGui frame. Settings are written straight into the
// configurations the context points to; the returned flags only tell the caller which groups
// changed, and they start clear on every call. Camera and picking input is handled before the
// window is built, so the Debugger tab can react to it in the same frame.
DeveloperEdits GameEditor::frame(GameEditorContext &context) {
    DeveloperEdits edits;
    ImGuiIO &io = ImGui::GetIO();
    DebuggerView *debugger = context.debugger.view;

    if (debugger != nullptr) {
        // exchange takes the request and resets it in one step, so it is acted on once and a
        // request set by another thread just after is not lost. The camera is not moved in the
        // frame that switches it off.
        if (context.freeCameraClearRequest != nullptr && context.freeCameraClearRequest->exchange(false)) {
            debugger->camera.enabled = false;
        } else if (debugger->camera.enabled && context.cameraController != nullptr) {
            CameraMouse mouse;
            // Passed on so that the controller can tell a drag on the overlay's windows from one
            // on the game picture.
            mouse.overOverlay = io.WantCaptureMouse;
            mouse.middleDown = io.MouseDown[2];
            mouse.leftCtrl = InspectorKeys::leftCtrlDown();
            mouse.leftAlt = InspectorKeys::leftAltDown();
            const int2 cursor{int32_t(io.MousePos.x), int32_t(io.MousePos.y)};
            const int2 display{int32_t(io.DisplaySize.x), int32_t(io.DisplaySize.y)};
            context.cameraController->moveCursor(debugger->camera, cursor, display, mouse);
        }
    }

    // A click on an overlay window is not a pick in the scene. Both callbacks are optional, and an
    // empty std::function would throw when called.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !io.WantCaptureMouse && context.pickView &&
        context.rightClick) {
        PickView view;
        // pickView returns false when there is no usable viewport; the click is then dropped
        // before the conversion can divide by zero.
        if (context.pickView(view)) context.rightClick(windowToFramebuffer({io.MousePos.x, io.MousePos.y}, view));
    }
    // Runs after the right click, which may just have made the selection that this popup works
    // from.
    const bool callChosen = context.checkPopup ? context.checkPopup() : false;

    // ImGui wants End for every Begin, even when the window is collapsed, so End stands outside
    // this block. The tab calls are the opposite: their End belongs only to a Begin that returned
    // true.
    if (ImGui::Begin("Game editor")) {
        if (ui::BeginTabBar("##tabs")) {
            if (ui::BeginTabItem("Configuration")) {
                configurationTab(context, edits);
                ui::EndTabItem();
            }
            if (ui::BeginTabItem("Textures")) {
                texturesTab(context);
                ui::EndTabItem();
            }
            // The flag is set only in the frame where a call was chosen, which brings this tab to
            // the front once and leaves the user free to switch away afterwards.
            if (ui::BeginTabItem("Debugger", callChosen ? ImGuiTabItemFlags_SetSelected : 0)) {
                if (debugger != nullptr) {
                    DrawCallKey key;
                    bool requested = false;
                    inspectDebugger(context.debugger, key, requested);
                    // The prompt opens only when the inspector asked for it, and key is filled in
                    // by that same call.
                    if (requested && context.promptForNewPreset) context.promptForNewPreset(key);
                }
                ui::EndTabItem();
            }
            if (ui::BeginTabItem("Render")) {
                renderTab(context);
                ui::EndTabItem();
            }
            ui::EndTabBar();
        }
    }
    ImGui::End();

    if (context.lightingEditor) context.lightingEditor();
    return edits;
}

// Draws nothing unless all three configurations are present. Widgets edit the values in place, and
// the local flags gather which group changed before they are merged into edits.
void GameEditor::configurationTab(GameEditorContext &context, DeveloperEdits &edits) {
    if (context.user == nullptr || context.emulator == nullptr || context.enhancement == nullptr) return;
    UserConfiguration &user = *context.user;
    // Records the format in force the first time the tab is drawn. Later frames compare against
    // it, so the restart notice goes away again if the user returns to the old choice.
    if (configColorFormat.load() == 3) configColorFormat = int32_t(user.internalColorFormat);

    section("User Configuration (persistent)");
    // Two flags because resolution edits are reported twice: as a user configuration change and as
    // a resolution change.
    bool changed = false, resolution = false;
    changed |= combo("Graphics API", user.graphicsAPI, {"D3D12", "Vulkan", "Metal", "Automatic"});
    if (!UserConfiguration::isGraphicsAPISupported(user.graphicsAPI)) {
        ui::Text("This API is not available on this platform!");
    } else if (UserConfiguration::resolveGraphicsAPI(user.graphicsAPI) != context.device.runningAPI) {
        ui::Text(RestartText);
    }
    resolution |= combo("Resolution Mode", user.resolution, {"Original", "Window Integer Scale", "Manual"});
    // Tested after the combo, so the multiplier field appears in the same frame in which Manual is
    // chosen.
    if (user.resolution == UserConfiguration::Resolution::Manual) {
        resolution |= ui::InputDouble("Resolution Multiplier", &user.resolutionMultiplier, "%.6f");
    }
    changed |= ui::InputInt("Downsample Multiplier", &user.downsampleMultiplier, 1, 100);

    // Antialiasing needs programmable sample locations, and offers only the
    // counts both the colour and the depth targets support.
    static const char *const antialiasingNames[] = {"None", "MSAA 2X", "MSAA 4X", "MSAA 8X"};
    // Clamped because it indexes the names array; a stored value out of range is shown as the
    // nearest entry.
    const int32_t currentAA = std::clamp(int32_t(user.antialiasing), 0, 3);
    ImGui::BeginDisabled(!context.device.capabilities.sampleLocations);
    if (ui::BeginCombo("Antialiasing", antialiasingNames[currentAA])) {
        for (int32_t i = 0; i < 4; i++) {
            // The support masks hold one bit per sample count, with the count itself as the bit:
            // entry 2, MSAA 4X, tests 4. With a colour mask of 7 and a depth mask of 5, only None
            // and MSAA 4X are listed.
            const uint32_t samples = 1u << i;
            if ((context.device.colorSampleCounts & samples) == 0 || (context.device.depthSampleCounts & samples) == 0) {
                continue;
            }
            if (ui::Selectable(antialiasingNames[i], i == currentAA) && i != currentAA) {
                user.antialiasing = UserConfiguration::Antialiasing(i);
                changed = true;
            }
            if (i == currentAA) ImGui::SetItemDefaultFocus();
        }
        ui::EndCombo();
    }
    // Has to be reached whether or not the combo was open, or the widgets below would stay
    // disabled too.
    ImGui::EndDisabled();

    changed |= combo("Filtering", user.filtering, {"Nearest", "Linear", "Pixel Scaling"});
    resolution |= combo("Aspect Ratio Mode", user.aspectRatio, {"Original", "Expand", "Manual"});
    if (user.aspectRatio == UserConfiguration::AspectRatio::Manual) {
        resolution |= ui::InputDouble("Aspect Ratio", &user.aspectTarget, "%.6f");
    }
    changed |= combo("Extended GBI Aspect Ratio Mode", user.extAspectRatio, {"Original", "Expand", "Manual"});
    if (user.extAspectRatio == UserConfiguration::AspectRatio::Manual) {
        changed |= ui::InputDouble("Extended GBI Aspect Ratio", &user.extAspectTarget, "%.6f");
    }
    changed |= combo("Upscale 2D Mode", user.upscale2D, {"Original", "Scaled Only", "All"});
    changed |= combo("Refresh Rate Mode", user.refreshRate, {"Original", "Display", "Manual"});
    if (user.refreshRate == UserConfiguration::RefreshRate::Manual) {
        changed |= ui::InputInt("Refresh Rate Target", &user.refreshRateTarget, 1, 100);
    }
    changed |= combo("Color Format", user.internalColorFormat, {"Standard", "High", "Automatic"});
    if (int32_t(user.internalColorFormat) != configColorFormat.load()) ui::Text(RestartText);
    // Besides marking the edit, this one is handed over at once through the callback. Automatic
    // counts as on, as only Disabled turns it off.
    if (combo("Hardware Resolve", user.hardwareResolve, {"Disabled", "Enabled", "Automatic"})) {
        changed = true;
        if (context.setHardwareResolve) {
            context.setHardwareResolve(user.hardwareResolve != UserConfiguration::HardwareResolve::Disabled);
        }
    }
    changed |= ui::Checkbox("Three-Point Filtering", &user.threePointFiltering);
    changed |= ui::Checkbox("High Performance State", &user.idleWorkActive);
    // Merged with |= so that flags already set in edits survive.
    edits.userConfig |= changed || resolution;
    edits.resolution |= resolution;

    section("Emulator Configuration (not persistent)");
    EmulatorConfiguration &emulator = *context.emulator;
    bool emulatorChanged = false;
    ui::Text("Dither");
    ImGui::Indent();
    emulatorChanged |= ui::Checkbox("Post Blend Noise", &emulator.dither.postBlendNoise);
    emulatorChanged |= ui::Checkbox("Post Blend Noise Negative", &emulator.dither.postBlendNoiseNegative);
    ImGui::Unindent();
    ui::Text("Framebuffer");
    ImGui::Indent();
    emulatorChanged |= ui::Checkbox("Render to RAM", &emulator.framebuffer.renderToRAM);
    emulatorChanged |= ui::Checkbox("Copy with GPU", &emulator.framebuffer.copyWithGPU);
    ImGui::Unindent();
    edits.emulatorConfig |= emulatorChanged;

    // The unmarked switches are read in place on the display-list thread.
    section("Enhancement Configuration (not persistent)");
    EnhancementConfiguration &enhancement = *context.enhancement;
    bool enhancementChanged = false;
    ui::Text("Framebuffer");
    ImGui::Indent();
    // The result is dropped on purpose: no edit flag is needed for a value that is read in place.
    ui::Checkbox("Reinterpretation Fix ULS", &enhancement.framebuffer.reinterpretFixULS);
    ImGui::Unindent();
    ui::Text("Presentation");
    ImGui::Indent();
    // ImGui hides the part after ## but uses it for the widget's identity, so the label reads just
    // Mode. The three labels must stay in the order of the mode enumeration.
    enhancementChanged |= combo("Mode##Presentation", enhancement.presentation.mode,
                                {PresentationModeLabels[0], PresentationModeLabels[1], PresentationModeLabels[2]});
    enhancementChanged |= ui::Checkbox("Remove Black Borders", &enhancement.presentation.removeBlackBorders);
    ImGui::Unindent();
    ui::Text("Rect");
    ImGui::Indent();
    enhancementChanged |= ui::Checkbox("Fix LR with Scissor", &enhancement.rect.fixRectLR);
    ImGui::Unindent();
    ui::Text("F3DEX");
    ImGui::Indent();
    ui::Checkbox("Force Branch", &enhancement.f3dex.forceBranch);
    ImGui::Unindent();
    ui::Text("S2DEX");
    ImGui::Indent();
    ui::Checkbox("Fix Bilerp Mismatch", &enhancement.s2dex.fixBilerpMismatch);
    ui::Checkbox("Framebuffer Fast Path", &enhancement.s2dex.framebufferFastPath);
    ImGui::Unindent();
    ui::Text("Textures");
    ImGui::Indent();
    enhancementChanged |= ui::Checkbox("Scale LOD", &enhancement.textures.scaleLOD);
    ImGui::Unindent();
    edits.enhancementConfig |= enhancementChanged;
}

void GameEditor::texturesTab(GameEditorContext &context) {
    TexturePackControls *packs = context.packs;
    // Taken once at the top, so the whole tab is laid out from one list even if a button below
    // loads or unloads packs. A non-empty list also proves that packs is not null, which later
    // code relies on.
    const std::vector<std::filesystem::path> loaded =
        packs != nullptr ? packs->loadedPacks() : std::vector<std::filesystem::path>{};
    for (const std::filesystem::path &path : loaded) textf("Texture replacement path: %s", path.c_str());
    // True only when packs is not null, so code guarded by editable may use the pointer without
    // another test.
    const bool editable = packs != nullptr && packs->databaseEditable();
    if (!loaded.empty()) {
        ImGui::BeginDisabled(!editable);
        TexturePackControls::Shift shift = packs->defaultShift();
        if (combo("Default Shift", shift, {"None", "Half"})) packs->setDefaultShift(shift);
        TexturePackControls::Operation operation = packs->defaultOperation();
        if (combo("Default Operation", operation, {"Preload", "Stream", "Stall"})) packs->setDefaultOperation(operation);
        // Asks the controls again instead of using the local value, so the warning reflects the
        // state after a change made just above.
        if (packs->defaultOperation() != TexturePackControls::Operation::Stream) {
            ui::Text("Operation modes other than 'Stream' are not good for performance.");
            ui::Text("Only set this if you know what you're doing!");
        }
        // Closed before the explanation, which therefore is not greyed out with the controls.
        ImGui::EndDisabled();
        if (!editable) ui::Text("Properties can only be edited when loading a texture pack as a single directory.");
    }

    // A negative height means all remaining space less that amount, which keeps 64 pixels free for
    // the buttons underneath.
    ui::BeginChild("##textureReplacements", ImVec2(0.0f, -64.0f));
    ui::EndChild();

    const std::vector<FileFilter> filters = {{"LMZ Files", "lmz"}};
    // Dialog callbacks in the context take precedence; without them the calls go to FileDialog.
    // Either way the frame waits here until the user has answered, and an empty path means nothing
    // was chosen.
    auto openFile = [&] {
        return context.dialogs.openFile ? context.dialogs.openFile(filters) : FileDialog::getOpenFilename(filters);
    };
    auto pickFolder = [&] {
        return context.dialogs.pickFolder ? context.dialogs.pickFolder() : FileDialog::getDirectoryPath();
    };
    TextureManager *textures = context.textureManager;
    // Read before the buttons are drawn, so the label on the dump button and the action it
    // triggers agree.
    const bool dumping = textures != nullptr && !textures->dumpFolder.empty();

    // The buttons are all laid out first and acted on afterwards. Opening a dialog in between
    // would hold up the frame with the row half built.
    const bool loadPack = ui::Button("Load pack");
    ImGui::SameLine();
    const bool loadDirectory = ui::Button("Load directory");
    ImGui::SameLine();
    const bool saveDirectory = ui::Button("Save directory");
    ImGui::SameLine();
    const bool dumpButton = ui::Button(dumping ? "Stop dumping textures" : "Start dumping textures");
    bool removeUnused = false, unload = false;
    if (editable) {
        ImGui::SameLine();
        removeUnused = ui::Button("Remove unused entries");
    }
    if (!loaded.empty()) {
        ImGui::SameLine();
        unload = ui::Button("Unload textures");
    }
    const bool loadPacks = ui::Button("Load packs");
    ImGui::SameLine();
    const bool loadDirectories = ui::Button("Load directories");

    if (loadPack) {
        const std::filesystem::path path = openFile();
        if (!path.empty() && packs != nullptr) packs->loadPack(path);
    } else if (loadDirectory) {
        const std::filesystem::path path = pickFolder();
        if (!path.empty() && packs != nullptr) packs->loadPack(path);
    } else if (saveDirectory) {
        if (packs != nullptr) packs->saveDatabase();
    } else if (dumpButton && textures != nullptr) {
        // One button serves as a toggle: an empty folder is what marks dumping as off.
        if (dumping) {
            textures->setDumpFolder({});
        } else {
            const std::filesystem::path folder = pickFolder();
            // The record of dumped textures is emptied before the new folder is set, so hashes
            // from an earlier run do not carry over.
            textures->dumpedHashes.clear();
            textures->setDumpFolder(folder);
        }
    }
    // No null test is needed here: the button exists only when editable is true.
    if (removeUnused) packs->removeUnusedEntries();
    // Likewise this button exists only when some pack is loaded, which requires packs.
    if (unload) packs->unloadPacks();
    // The dialog comes back until it is cancelled; the packs then load together.
    if (loadPacks || loadDirectories) {
        std::vector<std::filesystem::path> chosen;
        for (;;) {
            std::filesystem::path path = loadPacks ? openFile() : pickFolder();
            if (path.empty()) break;
            chosen.push_back(std::move(path));
        }
        // Packs are passed in the order they were picked. Cancelling the first dialog leaves the
        // list empty, and the loaded packs stay as they are.
        if (!chosen.empty() && packs != nullptr) packs->loadPacks(chosen);
    }
}

// Shows the timers, texture pool, shader switches and device facts. Missing sources are drawn as
// zero or left out, so the tab works on a partly filled context.
void GameEditor::renderTab(GameEditorContext &context) {
    std::vector<PlotLine> lines(FrameTimerNames.size());
    for (size_t i = 0; i < lines.size(); i++) {
        lines[i].name = FrameTimerNames[i];
        // A missing timer leaves its series empty: the plot draws no line for it but still lists
        // its legend entry, which keeps colours and indices in step.
        if (context.timers[i] != nullptr) lines[i].values = ringFromOldest(*context.timers[i]);
    }
    plot_.draw("Frametimes", lines, ImVec2(0.0f, 220.0f), "ms");

    // Indexed by timer number, so these ten lines must match FrameTimerNames in order and count,
    // as must the timers filled into the context.
    static const char *const averageLines[] = {
        "Average Present (OS): %fms (%.1f FPS)\n",       "Average Renderer (CPU): %fms (%.1f FPS)\n",
        "Average Renderer (GPU): %fms (%.1f FPS)\n",     "Average Matching (CPU): %fms (%.1f FPS)\n",
        "Average Workload: %fms (%.1f FPS)\n",           "Average Display List (API): %fms (%.1f FPS)\n",
        "Average Display List (CPU): %fms (%.1f FPS)\n", "Average Update Screen (API): %fms (%.1f FPS)\n",
        "Average Update Screen (VI Changed): %fms (%.1f FPS)\n", "Average Update Screen (CPU): %fms (%.1f FPS)\n",
    };
    for (size_t i = 0; i < FrameTimerNames.size(); i++) {
        const double average = context.timers[i] != nullptr ? context.timers[i]->average() : 0.0;
        // Milliseconds become a rate: an average of 20 ms prints 50.0 FPS. A timer without samples
        // prints 0 instead of dividing by zero.
        textf(averageLines[i], average, average > 0.0 ? 1000.0 / average : 0.0);
    }
    ImGui::NewLine();
    const TexturePackControls::PoolStats pool =
        context.packs != nullptr ? context.packs->poolStats() : TexturePackControls::PoolStats{};
    // Bytes are divided by 1024 * 1024, so 268435456 bytes print as 256.0 MB.
    textf("Texture Pool Used: %.1f MB\n", double(pool.usedBytes) / 1048576.0);
    textf("Texture Pool Cached: %.1f MB\n", double(pool.cachedBytes) / 1048576.0);
    textf("Texture Pool Limit: %1.f MB\n", double(pool.limitBytes) / 1048576.0);
    // The average arrives in microseconds and is shown in milliseconds: 2500 prints as 2.5 with
    // trailing zeros.
    textf("Average Texture Stream: %fms\n",
          context.packs != nullptr ? context.packs->averageStreamLoadMicroseconds() / 1000.0 : 0.0);

    ImGui::NewLine();
    textf("Specialized Shaders: %u", context.specializedShaders);
    ImGui::NewLine();
    // ImGui needs a plain bool, so the atomic is copied out and stored back only on a click.
    // Writing it every frame could overwrite a change made by another thread. With no atomic the
    // box shows unticked and clicks have no effect.
    auto atomicCheckbox = [](const char *label, std::atomic<bool> *value) {
        bool on = value != nullptr && value->load();
        if (ui::Checkbox(label, &on) && value != nullptr) value->store(on);
    };
    atomicCheckbox("Ubershaders Only", context.ubershadersOnly);
    atomicCheckbox("Ubershaders Visible", context.ubershadersVisible);

    ImGui::NewLine();
    static const char *const apiLines[] = {"Graphics API: D3D12", "Graphics API: Vulkan", "Graphics API: Metal"};
    const int32_t api = int32_t(context.device.runningAPI);
    // The names follow the numbering of the API enumeration; a value outside 0 to 2 prints Unknown
    // instead of reading past the array.
    ui::Text(api >= 0 && api < 3 ? apiLines[api] : "Graphics API: Unknown");
    const GameEditorDevice &device = context.device;
    textf("Display Refresh Rate (OS): %d\n", int(device.windowRefreshRate));
    // The rest describes the render device, and those fields are filled only when there is one.
    // Lines that do not depend on it belong above this return.
    if (!device.present) return;
    const orvane::RenderDeviceCapabilities &caps = device.capabilities;
    if (caps.displayTiming) textf("Display Refresh Rate (RHI): %d\n", int(device.swapChainRefreshRate));
    textf("Vendor ID: 0x%08x", device.description.vendor);
    // The cast makes the argument match %llx whatever 64-bit type the field has.
    textf("Driver Version: 0x%016llx", (unsigned long long)device.description.driverVersion);
    textf("Raytracing: %d", int(caps.raytracing));
    textf("Raytracing State Update: %d", int(caps.raytracingStateUpdate));
    textf("Sample Locations: %d", int(caps.sampleLocations));
    textf("Descriptor Indexing: %d", int(caps.descriptorIndexing));
    textf("Scalar Block Layout: %d", int(caps.scalarBlockLayout));
    textf("Sampler Mirror Clamp To Edge: %d", int(caps.samplerMirrorClampToEdge));
    textf("Present Wait: %d", int(caps.presentWait));
    textf("Display Timing: %d", int(caps.displayTiming));
    textf("Prefer HDR: %d", int(caps.preferHDR));
}

} // namespace Lumir

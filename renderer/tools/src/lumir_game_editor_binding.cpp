// The game editor over the real renderer: its context filled from the frame
// state and its application, and the overlay the port installs.
#include <algorithm>
#include <mutex>

#include "lumir/lumir_application_window.h"
#include "lumir/lumir_debugger_views.h"
#include "lumir/lumir_game_editor.h"
#include "lumir/lumir_inspector.h"
#include "lumir/lumir_lighting_editor.h"
#include "lumir/lumir_present_queue.h"
#include "lumir/lumir_raster_shader_cache.h"
#include "lumir/lumir_render_thread.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_state.h"
#include "lumir/lumir_texture_pack_binding.h"
#include "lumir/lumir_vi_renderer.h"

namespace Lumir {

// Collects pointers into the renderer's state for one overlay frame. Almost nothing is copied, and
// the callbacks capture state by reference, so the context must not outlive the State it was made
// from. Parts the renderer lacks are left at their defaults, which GameEditor tests before use.
GameEditorContext bindGameEditor(State &state) {
    State::External &ext = state.external;
    Application *application = ext.application;
    GameEditorContext context;
    context.user = ext.userConfig;
    context.emulator = ext.emulatorConfig;
    context.enhancement = ext.enhancementConfig;
    context.debugger.view = &state.debugger;
    context.debugger.vi = &state.lastVI;
    context.debugger.workload = &state.inspectedWorkload();
    context.debugger.framebufferManager = &state.framebufferManager;
    context.debugger.textureCache = ext.textureCache;
    if (ext.textureCache != nullptr) {
        // The adapter is owned by the context; the two raw pointers below point into it and stay
        // valid only while a copy of the context holds packBinding.
        context.packBinding = std::make_shared<TexturePackBinding>(*ext.textureCache);
        context.packs = context.packBinding.get();
        context.debugger.texturePacks = context.packBinding.get();
    }
    context.cameraController = &state.cameraController;
    context.rightClick = [&state](float2 point) {
        // The workload is looked up when the click happens, not when the context is bound.
        debuggerRightClick(state.debugger.selection, state.inspectedWorkload(), point);
    };
    context.checkPopup = [&state] {
        return debuggerCheckPopup(state.debugger.selection, state.debugger.hoveredCall, state.inspectedWorkload());
    };
    context.textureManager = &state.textureManager;
    if (application != nullptr) context.freeCameraClearRequest = &application->inspectorOpened;

    // The callback below uses these three pointers without testing them, so it is installed only
    // when all are set. Otherwise it stays empty and GameEditor ignores right clicks.
    if (ext.sharedQueueResources != nullptr && ext.swapChain != nullptr && ext.userConfig != nullptr) {
        context.pickView = [&state](PickView &view) {
            SharedQueueResources &shared = *state.external.sharedQueueResources;
            bool removeBlackBorders;
            {
                // Both values are copied out under the lock, so they belong together and the lock
                // is not held during the viewport calculation.
                std::lock_guard lock(shared.settings.mutex);
                view.resolutionScale = shared.settings.resolutionScale;
                removeBlackBorders = shared.enhancement.presentation.removeBlackBorders;
            }
            // Raised to at least 1 before the cast: -1 would otherwise turn into 4294967295.
            const uint32_t downsample = uint32_t(std::max(state.external.userConfig->downsampleMultiplier, 1));
            orvane::RenderRect scissor;
            // Fills in view.viewport; the scissor is computed along with it but has no use here.
            VIRenderer::getViewportAndScissor(state.external.swapChain, state.lastVI, view.resolutionScale,
                                              downsample, removeBlackBorders, view.viewport, scissor);
            view.framebufferSize = state.lastVI.fbSize();
            // Rejects an empty viewport, whose size windowToFramebuffer would divide by.
            return view.viewport.width > 0.0f && view.viewport.height > 0.0f;
        };
    }

    GameEditorDevice &device = context.device;
    device.runningAPI = UserConfiguration::GraphicsAPI(ext.graphicsAPI);
    if (ext.device != nullptr) {
        // Tells the Render tab that the capabilities and description below are real.
        device.present = true;
        device.capabilities = ext.device->getCapabilities();
        device.description = ext.device->getDescription();
        // The colour format depends on HDR, and sample counts are queried per format, so this has
        // to match the format in use for the Antialiasing list to be right.
        const bool hdr = ext.shaderLibrary != nullptr && ext.shaderLibrary->usesHDR;
        device.colorSampleCounts = ext.device->getSampleCountsSupported(colorBufferFormat(hdr));
        device.depthSampleCounts = ext.device->getSampleCountsSupported(depthBufferFormat());
    }
    if (ext.appWindow != nullptr) device.windowRefreshRate = ext.appWindow->getRefreshRate();
    if (ext.swapChain != nullptr) device.swapChainRefreshRate = ext.swapChain->getRefreshRate();
    if (ext.shaderLibrary != nullptr) {
        ShaderLibrary *library = ext.shaderLibrary;
        // Captures the library pointer by value, as the local variable is gone by the time the
        // callback runs.
        context.setHardwareResolve = [library](bool on) { library->usesHardwareResolve = on; };
    }

    // Timers the renderer does not keep (matching, workload) stay empty.
    if (ext.presentQueue != nullptr) context.timers[0] = &ext.presentQueue->presentTimes();
    if (application != nullptr && application->renderThread != nullptr) {
        // The timers and switches are members of the live drawer, so ticking a box in the Render
        // tab changes the drawer directly.
        FrameDrawer &drawer = application->renderThread->drawer();
        context.timers[1] = &drawer.frameTimes();
        context.timers[2] = &drawer.gpuTimes();
        context.ubershadersOnly = &drawer.ubershadersOnly;
        context.ubershadersVisible = &drawer.ubershadersVisible;
        // Without a render thread this stays empty and GameEditor skips the lighting editor.
        context.lightingEditor = [&drawer] { drawLightingEditorFor(drawer.framebufferRenderer().lightingAddOn()); };
    }
    // Slots are fixed by position and must agree with FrameTimerNames and the averages listed in
    // the Render tab. The two application timers may be null, which the tab handles.
    context.timers[5] = ext.appTaskTimer;
    context.timers[6] = &state.displayListTimer;
    context.timers[7] = ext.appScreenTimer;
    context.timers[8] = &state.viChangeTimer;
    context.timers[9] = &state.screenUpdateTimer;
    if (ext.rasterShaderCache != nullptr) context.specializedShaders = ext.rasterShaderCache->shaderCount();
    return context;
}

namespace {

// Joins the ImGui backend, which the Inspector wraps, with the editor's content. Most calls pass
// straight through; buildFrame is the one that combines the two.
class GameEditorOverlay final : public DeveloperOverlay {
public:
    GameEditorOverlay(orvane::RenderDevice *device, const orvane::RenderSwapChain *swapChain,
                      UserConfiguration::GraphicsAPI api, SDL_Window *window)
        : inspector_(device, swapChain, api, window) {}
    void setIniPath(const std::filesystem::path &path) override { inspector_.setIniPath(path); }
    void newFrame() override { inspector_.newFrame(); }
    void endFrame() override { inspector_.endFrame(); }
    void draw(orvane::RenderCommandList *list) override { inspector_.draw(list); }
    bool handleSdlEvent(SDL_Event *event) override { return inspector_.handleSdlEvent(event); }
    // newFrame must come before editor_.frame, which issues ImGui calls, and endFrame after it.
    // The context lives only for this call, while editor_ keeps the plot's state between frames.
    // edits is overwritten, not merged.
    void buildFrame(State &state, DeveloperEdits &edits) override {
        GameEditorContext context = bindGameEditor(state);
        inspector_.newFrame();
        edits = editor_.frame(context);
        inspector_.endFrame();
    }

private:
    Inspector inspector_;
    GameEditor editor_;
};

} // namespace

// Captures nothing, so the factory can be stored and called at any time. Every call creates a
// separate overlay with its own Inspector and GameEditor, owned by the caller.
DeveloperOverlayFactory gameEditorOverlayFactory() {
    return [](orvane::RenderDevice *device, const orvane::RenderSwapChain *swapChain,
              UserConfiguration::GraphicsAPI api, SDL_Window *window) -> std::unique_ptr<DeveloperOverlay> {
        return std::make_unique<GameEditorOverlay>(device, swapChain, api, window);
    };
}

} // namespace Lumir

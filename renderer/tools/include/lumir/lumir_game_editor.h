// The "Game editor" window of the developer overlay: the renderer's user,
// emulator and enhancement configurations, texture packs and texture
// dumping, the display-list debugger, frame times and device facts.
//
// `GameEditor::frame` runs inside an overlay frame (between the inspector's
// newFrame and endFrame) on the display-list thread. It reaches the renderer
// only through a `GameEditorContext`, which `bindGameEditor` fills from the
// frame state each frame and tests fill with their own objects. Edits are
// made in place; what must be handed to the render threads comes back as
// `DeveloperEdits`, which the frame state hands over after the overlay's
// lock is released.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumir/lumir_application.h"
#include "lumir/lumir_common.h"
#include "lumir/lumir_debugger_panel.h"
#include "lumir/lumir_file_dialog.h"
#include "lumir/lumir_frame_plot.h"
#include "lumir/lumir_present.h"
#include "lumir/lumir_user_configuration.h"
#include "lumir/lumir_vi.h"
#include "orvane/render_interface_types.h"

namespace Lumir {

class TextureManager;
class TexturePackBinding;

// The texture cache's pack operations as the Textures tab uses them.
class TexturePackControls {
public:
    enum class Shift : int32_t { None = 0, Half = 1 };
    enum class Operation : int32_t { Preload = 0, Stream = 1, Stall = 2 };
    struct PoolStats {
        uint64_t usedBytes = 0;
        uint64_t cachedBytes = 0;
        uint64_t limitBytes = 0;
    };

    virtual ~TexturePackControls() = default;
    // Paths of the loaded packs, in load order.
    virtual std::vector<std::filesystem::path> loadedPacks() const = 0;
    // Whether the pack database can be changed (one pack loaded as a folder).
    virtual bool databaseEditable() const = 0;
    virtual Shift defaultShift() const = 0;
    virtual Operation defaultOperation() const = 0;
    virtual void setDefaultShift(Shift shift) = 0;
    virtual void setDefaultOperation(Operation operation) = 0;
    // One pack (a container file or a folder) with an empty base path.
    virtual void loadPack(const std::filesystem::path &path) = 0;
    // Several packs together, in the given order.
    virtual void loadPacks(const std::vector<std::filesystem::path> &paths) = 0;
    virtual void saveDatabase() = 0;
    virtual void removeUnusedEntries() = 0;
    virtual void unloadPacks() = 0;
    virtual PoolStats poolStats() const = 0;
    virtual double averageStreamLoadMicroseconds() const = 0;
};

// The native dialogs the window opens; the defaults are `FileDialog`'s.
struct GameEditorDialogs {
    std::function<std::filesystem::path(const std::vector<FileFilter> &filters)> openFile;
    std::function<std::filesystem::path()> pickFolder;
};

// Where the current picture lies in the window, for right-click picking.
struct PickView {
    orvane::RenderViewport viewport;     // the VI picture on the swap chain
    float2 resolutionScale{1.0f, 1.0f};  // the render thread's scale
    uint2 framebufferSize{};             // the current VI's framebuffer
};

// A window position in the native framebuffer's pixels: relative to the
// picture's centre, scaled by half the viewport, widened by the scale's
// aspect (x over y) and then mapped over half the framebuffer.
float2 windowToFramebuffer(float2 mouse, const PickView &view);

// The device facts of the Configuration and Render tabs.
struct GameEditorDevice {
    bool present = false; // a device exists; without one the lines are left out
    orvane::RenderDeviceCapabilities capabilities;
    orvane::RenderDeviceDescription description;
    // Bit n: 2^n samples supported for the colour target (as the shader
    // library uses it) and for the depth target.
    uint32_t colorSampleCounts = 1;
    uint32_t depthSampleCounts = 1;
    UserConfiguration::GraphicsAPI runningAPI = UserConfiguration::GraphicsAPI::Vulkan;
    uint32_t windowRefreshRate = 0;
    uint32_t swapChainRefreshRate = 0;
};

// The ten timers of the Render tab's plot, in its order.
inline constexpr std::array<const char *, 10> FrameTimerNames = {
    "Present",           "Renderer (CPU)",     "Renderer (GPU)",      "Matching",
    "Workload",          "Display List (API)", "Display List (CPU)",  "Update Screen (API)",
    "Update Screen (VI Changed)", "Update Screen (CPU)",
};

struct GameEditorContext {
    UserConfiguration *user = nullptr;
    EmulatorConfiguration *emulator = nullptr;
    EnhancementConfiguration *enhancement = nullptr;

    // The debugger and the workload it inspects (null: none yet).
    DebuggerPanelContext debugger;
    CameraController *cameraController = nullptr;
    // Set when the overlay is opened: the next frame switches the free
    // camera off, so a fresh overlay starts with the game's camera.
    std::atomic<bool> *freeCameraClearRequest = nullptr;
    // Null: no picking this frame (no picture to map the mouse onto).
    std::function<bool(PickView &view)> pickView;
    // The debugger's picking and its popup; null leaves them out.
    std::function<void(float2 framebufferPoint)> rightClick;
    std::function<bool()> checkPopup;
    // Opens the draw-call preset editor on a new preset for that key; null:
    // there is no such editor.
    std::function<void(const DrawCallKey &key)> promptForNewPreset;

    TexturePackControls *packs = nullptr; // null: no texture cache
    // Owns what `packs` and `debugger.texturePacks` point at when bound to a cache.
    std::shared_ptr<TexturePackBinding> packBinding;
    TextureManager *textureManager = nullptr;
    GameEditorDialogs dialogs;

    GameEditorDevice device;
    // The shader library's hardware-resolve switch.
    std::function<void(bool)> setHardwareResolve;

    std::array<const ProfilingTimer *, 10> timers{}; // FrameTimerNames' order; null reads as empty
    uint32_t specializedShaders = 0;
    std::atomic<bool> *ubershadersOnly = nullptr;
    std::atomic<bool> *ubershadersVisible = nullptr;

    // Draws the lighting editor window when the renderer has the add-on.
    std::function<void()> lightingEditor;
};

class GameEditor {
public:
    // The colour format the renderer started with: no format (3) until the
    // Configuration tab is first drawn in this process.
    static std::atomic<int32_t> configColorFormat;

    GameEditor();
    ~GameEditor();
    GameEditor(const GameEditor &) = delete;
    GameEditor &operator=(const GameEditor &) = delete;

    // Steps of one overlay frame between the inspector's newFrame and
    // endFrame: free camera, picking, the picked-calls popup, the window
    // and the lighting editor. Returns what must be handed over.
    DeveloperEdits frame(GameEditorContext &context);

private:
    void configurationTab(GameEditorContext &context, DeveloperEdits &edits);
    void texturesTab(GameEditorContext &context);
    void renderTab(GameEditorContext &context);

    FramePlot plot_;
};

// The context of the frame state's objects (its application's
// configurations, queues, device and texture cache).
GameEditorContext bindGameEditor(State &state);

// The overlay the port installs: the inspector with the game editor in it.
DeveloperOverlayFactory gameEditorOverlayFactory();

} // namespace Lumir

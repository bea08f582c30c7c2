// The renderer state every command handler receives: guest memory, the RSP
// and RDP models, the draw call being assembled and the framebuffer pairs of
// the workload being filled.
//
// Handlers change RSP and RDP state and mark in the draw status which draw
// attribute changed. Whenever triangles or a rectangle are about to be
// emitted, the state closes (flushes) the previous draw call if anything
// changed, copies the changed state into the draw call (loads the draw
// state), and the drawing code adds its geometry. A flushed call becomes a
// GameCall of the last projection of the current framebuffer pair.
// Graphics thread only; nothing here is locked.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lumir/lumir_common.h"
#include "lumir/lumir_draw_call.h"
#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_framebuffer_pair.h"
#include "lumir/lumir_gbi.h"
#include "lumir/lumir_present.h"
#include "lumir/lumir_rdp.h"
#include "lumir/lumir_rsp.h"
#include "lumir/lumir_texture_manager.h"
#include "lumir/lumir_user_configuration.h"
#include "lumir/lumir_workload.h"

namespace orvane {
class RenderDevice;
class RenderSwapChain;
} // namespace orvane

namespace Lumir {

class Interpreter;
class Application;
class ApplicationWindow;
class RenderWorker;
class ShaderLibrary;
class BufferUploader;
class WorkloadQueue;
class PresentQueue;
struct SharedQueueResources;
class RasterShaderCache;
class TextureCache;
class RenderTargetManager;
class RenderFramebufferManager;
class FramebufferRenderer;
class RSPProcessor;
class PresetDrawCallLibrary;
class PresetMaterial;
class PresetLights;
template <typename T> class PresetLibrary;
struct RenderTarget;

// What the RSP's camera path asks of the attached workload queue: the
// refresh-rate mode of the user configuration the queue renders with.
// Implementations may be called on the graphics thread at any command.
struct QueueConfiguration {
    virtual ~QueueConfiguration() = default;
    virtual UserConfiguration::RefreshRate refreshRate() const = 0;
};

struct State {
    // Deepest nesting of display-list calls; the console's microcode nests
    // far less, so a deeper chain is a runaway list.
    static constexpr size_t MaxReturnDepth = 256;
    // What one frame may record. The console's geometry engine manages some
    // ten thousand triangles a frame, so these lie far above a real frame,
    // yet keep a looping list's frame to tens of MB; the frame's further
    // draws, vertex loads and texture loads are dropped, with one message
    // per frame.
    static constexpr uint32_t MaxDrawCallsPerFrame = 1u << 16;
    static constexpr uint32_t MaxTrianglesPerFrame = 1u << 18;
    static constexpr uint32_t MaxVerticesPerFrame = 1u << 18;
    static constexpr uint32_t MaxLoadsPerFrame = 1u << 16;
    // Tile copies of framebuffers the frame's loads make: each is a texture.
    static constexpr uint32_t MaxTileCopiesPerFrame = 1024;
    // Model-view records and, apart, projection records; vertices index
    // both with 16 bits.
    static constexpr uint32_t MaxTransformsPerFrame = 1u << 14;
    // The console's MI interrupt bits.
    static constexpr uint32_t InterruptSP = 0x01;
    static constexpr uint32_t InterruptDP = 0x20;

    // The application's objects the end of a frame reaches; never owned.
    struct External {
        Application *application = nullptr;
        ApplicationWindow *appWindow = nullptr;
        Interpreter *interpreter = nullptr;
        orvane::RenderDevice *device = nullptr;
        orvane::RenderSwapChain *swapChain = nullptr;
        RenderWorker *framebufferGraphicsWorker = nullptr;
        ShaderLibrary *shaderLibrary = nullptr;
        BufferUploader *drawDataUploader = nullptr;
        BufferUploader *transformsUploader = nullptr;
        BufferUploader *tilesUploader = nullptr;
        WorkloadQueue *workloadQueue = nullptr;
        PresentQueue *presentQueue = nullptr;
        SharedQueueResources *sharedQueueResources = nullptr;
        RasterShaderCache *rasterShaderCache = nullptr;
        TextureCache *textureCache = nullptr;
        EmulatorConfiguration *emulatorConfig = nullptr;
        EnhancementConfiguration *enhancementConfig = nullptr;
        UserConfiguration *userConfig = nullptr;
        ProfilingTimer *appTaskTimer = nullptr;
        ProfilingTimer *appScreenTimer = nullptr;
        uint32_t graphicsAPI = 0;
        // The workload queue's configuration as the camera path reads it;
        // null while no queue is attached.
        const QueueConfiguration *queueConfiguration = nullptr;
        // Whether ray-traced lighting is on; null reads as off.
        bool (*rayTracingActive)() = nullptr;
        // The queues as the screen update reaches them; a null present
        // queue makes every screen update a no-op.
        PresentQueueAccess *presentAccess = nullptr;
        WorkloadQueueAccess *workloadAccess = nullptr;
        // Where RAM uploads of the displayed framebuffer are drawn; without
        // it (or a worker and shader library) nothing is uploaded.
        RenderTargetManager *renderTargetManager = nullptr;
        // Drawing a frame into RDRAM at its end needs these as well (and the
        // worker, shader library, three uploaders, shader cache and texture
        // cache above); without any of them the frame is only handed over.
        RenderFramebufferManager *renderFramebufferManager = nullptr;
        FramebufferRenderer *framebufferRenderer = nullptr;
        RSPProcessor *rspProcessor = nullptr;
        // Developer presets applied to the frame's calls; null reads as empty.
        PresetDrawCallLibrary *presetDrawCallLibrary = nullptr;
        PresetLibrary<PresetMaterial> *presetMaterialLibrary = nullptr;
        PresetLibrary<PresetLights> *presetLightsLibrary = nullptr;
    };

    uint8_t *rdram = nullptr;
    size_t rdramSize = 0;
    uint32_t *MI_INTR_REG = nullptr;
    void (*checkInterrupts)() = nullptr;
    Interpreter *interpreter = nullptr;
    uint32_t rdpHalf1 = 0;
    uint32_t rdpHalf2 = 0;
    std::unique_ptr<RSP> rsp;
    std::unique_ptr<RDP> rdp;
    FramebufferManager framebufferManager;
    // Hash-once front of the texture cache; its dump folder comes from the
    // command line's texture-dump option.
    TextureManager textureManager;
    uint64_t submissionFrame = 0;
    DrawCall drawCall;
    DrawStatus drawStatus;
    int32_t spriteStartPairIndex = 0;
    int32_t spriteStartProjectionIndex = 0;
    int32_t spriteStartCallIndex = 0;
    int32_t spriteDrawCount = 0;
    uint64_t spriteCommand = 0;
    bool lightsPresent = false;
    std::vector<FramebufferOperation> pendingFramebufferOperations;
    std::vector<uint32_t> pendingDiscards;
    std::vector<Framebuffer *> changedFramebuffers; // scratch of checkRDRAM
    std::vector<DisplayList *> returnAddressStack;
    uint32_t displayListAddress = 0;
    // End of the list being walked (a raw list's end, or the end of guest
    // memory); commands that read following commands stop there.
    const uint8_t *commandListEnd = nullptr;
    // Steps of the list being walked, against the interpreter's command
    // limit: one per command, and one per step of a command that walks on
    // its own (a background's strips), so a looping list of such commands
    // is bounded as a list of plain ones is. Outside a list, no limit.
    uint64_t listSteps = 0;
    uint64_t listStepLimit = UINT64_MAX;
    uint64_t displayListCounter = 0;
    bool checkRDRAMPending = true;
    ProfilingTimer displayListTimer{120};
    uint64_t workloadCounter = 0;
    uint64_t presentCounter = 0;
    uint32_t tileCopyCounter = 0;
    uint32_t renderFlagSampleCount = 0;
    External external;
    // Extended-command state, restored at the end of every frame.
    float2 texcoordWrapPoint{8092.0f, 8092.0f};
    uint32_t extendedPad[2] = {};
    uint16_t refreshRate = 0xFFFF;
    uint8_t renderToRAM = 0xFF;
    uint8_t vertexTestZActive = 0;
    float ditherNoiseStrength = 1.0f;
    bool extendedRDRAM = false;
    bool returnDepthReported = false;
    // Sun estimate of perspective projections and the first extra
    // parameter's override, from the developer window.
    float sunLightIntensity = 1.5f;
    float sunLightDistance = 25000.0f;
    bool estimateSunLight = false;
    bool overrideExtraParam = false;
    float extraParamOverride = 1.0f;
    std::vector<uint64_t> evictedHashes;
    uint32_t lastWorkloadCursor = 0;
    // The workload the end of the frame inspects before handing it over.
    Workload *inspecting = nullptr;
    // Depth target of pairs drawn into RDRAM without a depth image.
    std::unique_ptr<RenderTarget> dummyDepthTarget;
    // Buffer bytes (RAM images uploaded and written back) one batch of
    // pairs drawn into RDRAM may need before it is cut: a frame of very many
    // pairs, or of huge images, would otherwise hold a buffer per pair until
    // its end. A real frame needs a few MB.
    uint64_t renderToRAMBatchBytes = uint64_t(64) << 20;
    // Screen update: the previous tick's VI (zero before the first tick),
    // visible ticks since it last changed, the hash of the last RAM copy.
    VI lastVI{};
    uint32_t viRepeatCount = 0;
    uint64_t lastRAMCopyHash = 0;
    VIHistory viHistory;
    ProfilingTimer viChangeTimer{120};
    ProfilingTimer screenUpdateTimer{120};
    DebuggerView debugger;
    // Steers `debugger.camera` from the overlay's mouse.
    CameraController cameraController;
    // Overlay frames built so far (the application keeps the overlay live
    // with frames of its own while no display list arrives).
    uint64_t inspectCount = 0;
    // Screen updates that reached the diagnostic step.
    uint64_t screenUpdateCount = 0;

    // `rdram` is the host view of guest memory, `rdramSize` bytes. The MI
    // interrupt word and the callback that checks it may be null.
    State(uint8_t *rdram, size_t rdramSize, uint32_t *miInterruptRegister = nullptr,
          void (*checkInterrupts)() = nullptr);
    ~State();
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    // Copies the application's objects. GPU objects are made here once the
    // draw path exists.
    void setup(const External &objects);
    void reset();

    // Host pointer of a guest offset; no masking.
    uint8_t *fromRDRAM(uint32_t offset) const { return rdram + offset; }
    // True when [offset, offset + bytes) lies inside guest memory.
    bool rdramRangeValid(uint64_t offset, uint64_t bytes) const {
        return offset <= rdramSize && bytes <= rdramSize - offset;
    }
    // Host pointer of [offset, offset + bytes), or null when the range leaves
    // guest memory; the first fault of each `command` is printed.
    uint8_t *guestRange(uint64_t offset, uint64_t bytes, const char *command);
    // False when the frame has no room left for a draw of `count`
    // triangles (which may open a draw call), a load of `count` vertices or
    // one texture load; the first refusal of each kind in a frame is printed.
    bool roomForTriangles(uint32_t count);
    bool roomForVertices(uint32_t count);
    bool roomForLoad();
    // Claims one of the frame's (or `w`'s) tile copies: a copy a load makes
    // or a reinterpretation of one; false past the limit.
    bool roomForTileCopy();
    bool roomForTileCopy(Workload &w);
    // Reports the frame's limit of transform records (once per frame).
    void reportTransformLimit();
    // Counts one step (a command, or a step of a command's own walk); false
    // once the list has used its steps: a walk ends there, and the
    // interpreter then ends the list.
    bool takeListStep() {
        if (listSteps >= listStepLimit) return false;
        listSteps++;
        return true;
    }

    // Pushes a return address; false (and nothing pushed) when the stack is
    // at MaxReturnDepth.
    bool pushReturnAddress(DisplayList *command);
    // The most recent return address, or null when the stack is empty.
    DisplayList *popReturnAddress();

    void enableExtendedGBI(uint8_t opcode);
    void disableExtendedGBI();
    void setExtendedRDRAM(bool enabled) { extendedRDRAM = enabled; }
    // Requests of the extended commands, read by the end of the frame.
    void setRefreshRate(uint16_t rate) { refreshRate = rate; }
    void setRenderToRAM(uint8_t mode) { renderToRAM = mode; }
    void setDitherNoiseStrength(float strength) { ditherNoiseStrength = strength; }
    // 10.2 fixed-point coordinates, stored as pixels.
    void setTexcoordWrapPoint(int16_t x, int16_t y);
    // Restores every extended-command default, the RSP's and RDP's included.
    void clearExtended();
    // Brackets the draws of one sprite command (a background) so the
    // texture pack can replace them as one; `hash` identifies it.
    void startSpriteCommand(uint64_t hash);
    void endSpriteCommand();
    // Whether the texture cache knows a replacement for this hash; false
    // while no texture cache is attached.
    bool hasReplacement(uint64_t hash) const;

    // The workload every RSP and RDP record is appended to: the workload
    // queue's current one once a queue drives the state, until then the
    // state's own.
    Workload &currentWorkload() { return *workload; }
    FramebufferPair &currentFramebufferPair();
    // Without a queue the state's own workload, closed by a full sync, is
    // begun again when the next list or command comes: until then what the
    // closed frame recorded can be read, and the next frame's draws never
    // join it (each full sync would build and draw every earlier frame's
    // calls again).
    void reopenWorkload() {
        if (workloadClosed) {
            workloadClosed = false;
            // A workload begun by hand since keeps its (later) frame.
            workload->begin(std::max(reopenFrame, workload->submissionFrame));
        }
    }

    const EmulatorConfiguration &emulatorConfig() const;
    const EnhancementConfiguration &enhancementConfig() const;

    // Draw-call assembly.
    void resetDrawCall();
    void updateDrawStatusAttribute(DrawAttribute attribute) { drawStatus.setChanged(attribute); }
    // True when any attribute is marked; the pending call is flushed first.
    bool checkDrawState();
    // Closes the current draw call into the current pair; no-op without
    // triangles.
    void flush();
    // Copies the marked state into the draw call and clears the marks.
    void loadDrawState();

    // Closes the current framebuffer pair; nothing when every started pair
    // is already closed.
    void submitFramebufferPair(FramebufferPair::FlushReason reason);
    void flushFramebufferOperations(FramebufferPair &pair);
    bool hasFramebufferOperationsPending() const {
        return !pendingFramebufferOperations.empty() || !pendingDiscards.empty();
    }
    // Before the first display list after construction or `reset` (and
    // after a frame drawn into RDRAM): snapshots framebuffer memory into the
    // workload's storage and finds framebuffers the CPU changed; their
    // uploads become pending operations or discards. Without a worker and
    // shader library (no GPU) changes are found but nothing is uploaded.
    void checkRDRAM();
    // Bracket the display lists of one task with the display-list timer
    // (the render context's dummy workload as well).
    void listProcessBegin() { displayListTimer.start(); }
    void listProcessEnd() { displayListTimer.end(); }
    // Moves the attached framebuffer renderer on to its next frame.
    void advanceFramebufferRenderer();
    // End of the frame: the last call and pair are closed, every call gets
    // its GPU parameters, render flags, textures and material, the draw data
    // goes to the GPU, in render-to-RAM mode the pairs are drawn and written
    // back into RDRAM, and the workload is handed to the workload queue
    // (without one, the state's own workload stays closed for the caller to
    // read and begin again). The extended-command state returns to its
    // defaults. Steps whose GPU objects are not attached are skipped.
    void fullSync();
    // Replays the TMEM loads of the pair's calls in order and gives every
    // tile of them its texture: an upload of TMEM, a replacement by hash or
    // a tile copy, reinterpreted when read as another pixel size, format or
    // palette. The cursors run over the workload's loads and call tiles.
    void fullSyncFramebufferPairTiles(Workload &w, FramebufferPair &pair, uint32_t &loadCursor,
                                      uint32_t &tileCursor);
    // Whether the closed pair `index` is drawn (its colour area is not
    // empty) and with which framebuffers, row widths and rows.
    struct PairFramebuffers {
        Framebuffer *color = nullptr;
        Framebuffer *depth = nullptr; // only when the pair reads or writes depth
        uint32_t colorHeight = 0;
        uint32_t colorRowWidth = 0;
        uint32_t depthRowWidth = 0; // 0: no depth to write back
        uint32_t colorRows[2] = {};
        uint32_t depthRows[2] = {};
    };
    bool selectPairFramebuffers(const Workload &w, uint32_t index, PairFramebuffers &out);
    // Rebuilds everything that depends on the user's MSAA sample count;
    // the caller has waited for every workload, present and compile.
    void updateMultisampling();

    // One VI tick (or, with `presentEarly`, a finished pair the full sync
    // shows at once): tracks VI changes, refreshes the displayed
    // framebuffer from RDRAM and hands a present to the present queue when
    // anything new is to be shown. A VI framebuffer that leaves guest memory
    // is never read and not presented.
    void updateScreen(const VI &vi, bool presentEarly);
    void advanceWorkload(Workload &w, bool repeat);
    void advancePresent(Present &present, bool repeat);
    // Writes all of guest memory to `path`; false (and a line on standard
    // error) when the file cannot be opened or written.
    bool dumpRDRAM(const char *path) const;
    // One frame of the developer overlay, when one is open: the tools draw
    // their windows, then every configuration the developer edited is
    // handed to the render threads (and the multisampling rebuilt when its
    // sample count changed).
    void inspect();
    // The workload the debugger inspects: the one the end of the frame is
    // closing while it inspects, else the one the last full sync closed.
    Workload &inspectedWorkload();
    void dpInterrupt() { raiseInterrupt(InterruptDP); }
    void spInterrupt() { raiseInterrupt(InterruptSP); }

private:
    void raiseInterrupt(uint32_t bit);
    // A closed pair's framebuffers: requested with the drawn height, their
    // written bytes recorded with one write timestamp.
    void registerFramebufferWrites(Workload &w, FramebufferPair &pair);
    void loadTiles();
    // Steps of the end of the frame.
    void checkFrameTiles(Workload &w, bool developerMode);
    void buildCallParameters(Workload &w, bool developerMode);
    void applyMaterials(Workload &w);
    void uploadFrameData(Workload &w);
    void renderPairsToRAM(Workload &w, uint32_t &loadCursor, uint32_t &tileCursor);
    void writeSubmitLog(const Workload &w);
    // The VI of the history a pair of `w` can be shown on at once, or null.
    const VI *earlyPresentVI(const Workload &w);
    void beginNextWorkload();
    bool renderToRAMAvailable() const;
    void stampPresent(Present &present, bool repeat);
    // Re-presents the last frame while the debugger holds the game paused.
    void repeatPausedFrame();

    std::unique_ptr<Workload> ownWorkload;
    Workload *workload = nullptr;
    bool workloadClosed = false;
    uint64_t reopenFrame = 0;
    // Command names whose guest reads have been reported.
    const char *reportedGuestFaults[16] = {};
};

} // namespace Lumir

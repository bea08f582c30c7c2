// The renderer without a window, for tests and tools.
//
// `HeadlessRenderer::create` makes a Vulkan device with no surface; `render`
// runs one raw rasteriser list or one display list from a fake RDRAM image
// through the interpreter and renderer state, closes the workload as the end
// of a frame does (draw data uploaded to the GPU, output buffers sized) and
// returns the framebuffer at an address as the console sees it in RDRAM,
// both as 16- or 32-bit words and as an RGBA image. Later drawing steps
// fill the framebuffer on the GPU without changing this interface.
//
// `readFramebuffer` reads the GPU side of a framebuffer: its render target
// at the output resolution and the native target's write-back of it as RDRAM
// words. The target starts as the framebuffer's RDRAM image (what a pair
// loads before it draws); memory the game CPU writes afterwards
// (`writeRDRAM`) is found by the next read through the renderer's own
// tracking (hash, upload, GPU comparison, WriteChanges or discard) and
// reaches the target before it is read.
//
// One thread at a time; the renderer keeps its device, state and workload
// until the next `render` so callers can inspect the uploaded buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumir/lumir_common.h"
#include "lumir/lumir_gbi.h"
#include "lumir/lumir_user_configuration.h"

namespace orvane {
class RenderInterface;
class RenderDevice;
} // namespace orvane

namespace Lumir {

class BufferUploader;
class Interpreter;
class RenderWorker;
class ShaderLibrary;
class FramebufferManager;
class FramebufferRenderer;
class RasterShaderCache;
class RSPProcessor;
class RenderFramebufferManager;
class RenderTargetManager;
class TextureCache;
class FrameDrawer;
class WorkloadQueue;
class WorkloadRenderer;
struct PresentSlots;
struct Framebuffer;
struct RenderTarget;
struct State;
struct Workload;

namespace testing {

struct HeadlessRequest {
    // Guest memory in console byte order (a byte at address A is rdram[A]),
    // a whole number of 32-bit words.
    std::vector<uint8_t> rdram;
    enum class List { RDP, DisplayList } list = List::RDP;
    // RDP: the commands in [start, end). Display list: the list at start,
    // run through `family`'s command table (no microcode identification).
    uint32_t start = 0;
    uint32_t end = 0;
    GBIUCode family = GBIUCode::F3DEX2;
    // The framebuffer read back: address (any even one), size in pixels,
    // pixel size 16 or 32 bits.
    uint32_t framebufferAddress = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 16;
    // Draw the pairs at the end of the frame and write them back into RDRAM,
    // as the extended command's render-to-RAM switch asks; the framebuffer
    // then comes back as drawn.
    bool renderToRAM = false;
    // The emulator configuration's switch: framebuffer areas a later pair
    // loads as textures are copied on the GPU (else read back from RDRAM).
    bool copyWithGPU = true;
    // Hand the closed workload to the workload ring and let the render
    // thread draw it, as the application does; `rgba` is then the
    // framebuffer's colour target read back (RDRAM is not written, so
    // `words` stay as memory holds them). Not with `renderToRAM`.
    bool throughRing = false;
    // Through the ring only: display lists run after the first one, each
    // closed as a workload of its own (game frames in a row), and frame
    // generation: the display rate to generate frames for and the game rate
    // stamped on every workload (0: none). The first pair's colour image is
    // the interpolation target.
    std::vector<uint32_t> followingLists;
    uint32_t targetRate = 0;
    uint32_t gameRate = 0;
    // Through the ring: draw with specialised pipelines where they are
    // compiled (the ubershader elsewhere) instead of the ubershader only.
    bool specialisedPipelines = false;
    // Runs of calls the renderer may draw as one (see `FramebufferRenderer::drawRun`).
    bool mergeDraws = true;
    // The user's three-point filtering, on by default as in the program;
    // off, filtered textures are sampled with true bilinear filtering.
    bool threePointFiltering = true;
};

struct HeadlessFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    // Pixels as the console reads them: RGBA 5551 halfwords or RGBA 8888 words, row by row.
    std::vector<uint32_t> words;
    // 8-bit RGBA, row by row (5-bit channels widened as x << 3 | x >> 2; alpha bit to 0 or 255).
    std::vector<uint8_t> rgba;
    // Through the ring with frame generation: the generated targets of the
    // last workload's run as 8-bit RGBA, in their order.
    std::vector<std::vector<uint8_t>> generated;
};

struct HeadlessTargetRequest {
    uint32_t address = 0; // word aligned
    uint32_t width = 0;   // pixels
    uint32_t height = 0;  // rows
    uint8_t siz = 2;      // pixel size code: 1 (8-bit), 2 (16-bit) or 3 (32-bit)
    uint8_t fmt = 0;      // RDP format; 5 is a 16-bit depth image
    float scale = 1.0f;   // output resolution: target pixels per framebuffer pixel, 1 to 8
    // Dither of the write-back: 0 magic square, 1 Bayer, 2 noise, 3 none.
    uint32_t dither = 3;
};

struct HeadlessTarget {
    // The target's size and pixels as 8-bit RGBA; a depth target as the
    // 5-5-5-1 colour of its 16-bit depth words.
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    // One word per pixel (8, 16 or 32 bits) as RDRAM holds the framebuffer
    // after the read. At scale 1 the target is written back into RDRAM
    // first, as a frame drawn into RDRAM is; at other scales RDRAM is left
    // as it was (the write-back converts pixels one to one).
    std::vector<uint32_t> words;
    // Pixels the CPU changed since the last read, as the GPU comparison
    // counted them; every pixel when the target was (re)loaded whole.
    uint32_t changedPixels = 0;
    // The target was loaded whole from RDRAM: first read, or the CPU
    // rewrote a quarter or more of the framebuffer, which discards it.
    bool reloaded = false;
};

struct HeadlessReinterpretRequest {
    // The framebuffer, read first as `readFramebuffer` reads it; its dither
    // is the one the tile copy re-encodes pixels with.
    HeadlessTargetRequest source;
    // How the tile is read: pixel size code 0-3 and texture format 0-4.
    uint8_t dstSiz = 1;
    uint8_t dstFmt = 2;
    // A palette the texture cache would supply (0: none) and its mode.
    uint64_t tlutHash = 0;
    uint32_t tlutFormat = 0;
};

struct HeadlessDrawRequest {
    // Output resolution: target pixels per framebuffer pixel, 1 to 8.
    float scale = 1.0f;
    // Rows of every pair's colour image (the workload does not know them).
    uint32_t height = 0;
    // Draw with the ubershader only, or with specialised pipelines where
    // they are compiled (the shader cache compiles every description first).
    bool ubershadersOnly = true;
    // Runs of calls the renderer may draw as one (see `FramebufferRenderer::drawRun`).
    bool mergeDraws = true;
};

// One framebuffer pair after drawing: its colour target (absent for a pair
// that only fills the next pair's depth image) and its depth target.
struct HeadlessPairTargets {
    bool hasColor = false;
    HeadlessTarget color; // rgba only
    // The depth target as the 5-5-5-1 colour of its 16-bit depth words.
    HeadlessTarget depth;
};

class HeadlessRenderer {
public:
    // Null with `error` set when no Vulkan device can be made. With
    // `validation` the validation layer is on and its messages go to
    // `onMessage` (or standard error).
    static std::unique_ptr<HeadlessRenderer> create(std::string &error, bool validation = false,
                                                    std::function<void(const char *)> onMessage = {});
    ~HeadlessRenderer();

    // False with `error` set for a request that does not fit its image.
    bool render(const HeadlessRequest &request, HeadlessFrame &frame, std::string &error);
    // Writes console-order bytes into guest memory, as the game CPU would.
    // False with `error` set before any render or outside the image.
    bool writeRDRAM(uint32_t address, const std::vector<uint8_t> &bytes, std::string &error);
    // The GPU side of the framebuffer at an address (see above). False with
    // `error` set before any render or for a request that does not fit.
    bool readFramebuffer(const HeadlessTargetRequest &request, HeadlessTarget &target, std::string &error);

    // The framebuffer's whole area copied into a tile copy and read as
    // another pixel size and format on the GPU: `out.rgba` is the
    // reinterpreted copy (`out.width` x `out.height`); `words` stays empty.
    bool reinterpretFramebuffer(const HeadlessReinterpretRequest &request, HeadlessTarget &out, std::string &error);

    // Draws the pairs of the last render's workload with the framebuffer
    // renderer into fresh targets (colour cleared to opaque black, depth to
    // 1) and reads every pair's targets back. What the end of the frame
    // computes per draw call (pipeline descriptions, parameters, textures)
    // is filled in first when the workload lacks it. False with `error` set
    // before any render or for a bad request.
    bool drawPairs(const HeadlessDrawRequest &request, std::vector<HeadlessPairTargets> &out, std::string &error);
    // The framebuffer renderer of the last `drawPairs`, or null.
    const FramebufferRenderer *framebufferRenderer() const { return pairRenderer.get(); }

    // The ring and drawer of the last `throughRing` render; null otherwise.
    WorkloadQueue *ringQueue() const;
    FrameDrawer *ringDrawer() const;

    // The texture cache the pairs sample, made by the first render that
    // draws pairs (render to RAM, through the ring, drawPairs); null before.
    // It lives as long as the renderer, so texture packs loaded into it
    // stay for later renders.
    TextureCache *textures() const { return textureCache.get(); }

    orvane::RenderDevice *device() const { return renderDevice.get(); }
    RenderWorker *worker() const { return renderWorker.get(); }
    // The workload of the last render, its draw data uploaded (through the
    // ring: the ring slot it was handed over in).
    const Workload &workload() const;

    // Names accepted by `familyFromName` ("F3DEX2", "S2DEX", ...).
    static bool familyFromName(const std::string &name, GBIUCode &family);

private:
    HeadlessRenderer() = default;

    std::unique_ptr<orvane::RenderInterface> renderInterface;
    std::unique_ptr<orvane::RenderDevice> renderDevice;
    std::unique_ptr<RenderWorker> renderWorker;
    std::unique_ptr<BufferUploader> uploader;
    std::unique_ptr<BufferUploader> transformsUploader;
    UserConfiguration userConfig;
    uint64_t frameCounter = 0;
    EmulatorConfiguration emulatorConfig;
    void resetGpuSide();
    // The shader, texture and tile caches, the framebuffer renderer, the
    // vertex pass and the pair targets, made on first need.
    void makeDrawObjects();
    void prepareDrawCalls(Workload &workload);
    void readTarget(const RenderTarget *target, uint32_t width, uint32_t height, HeadlessTarget &out);
    // Clears the target and draws the framebuffer's whole RAM image into it.
    void loadTarget(const HeadlessTargetRequest &request, Framebuffer &framebuffer, bool depth);

    std::vector<uint8_t> memory; // host word order
    std::unique_ptr<State> state;
    std::unique_ptr<Interpreter> interpreter;
    // The render side: made on the first read, emptied by every render.
    std::unique_ptr<ShaderLibrary> shaderLibrary;
    std::unique_ptr<FramebufferManager> renderFramebuffers;
    std::unique_ptr<RenderTargetManager> renderTargets;
    // Drawing pairs: made on the first drawPairs, emptied by every render.
    std::unique_ptr<RenderWorker> copyWorker;
    std::unique_ptr<RenderWorker> textureWorker;
    std::unique_ptr<BufferUploader> tileUploader;
    std::unique_ptr<RasterShaderCache> shaderCache;
    std::unique_ptr<TextureCache> textureCache;
    std::unique_ptr<RenderTargetManager> pairTargets;
    std::unique_ptr<RenderFramebufferManager> pairFramebuffers;
    std::unique_ptr<FramebufferRenderer> pairRenderer;
    std::unique_ptr<RSPProcessor> rspProcessor;
    // The workload ring and its render thread, for `throughRing`; stopped
    // before the state goes.
    struct Ring;
    std::unique_ptr<Ring> ring;
    void startRing(uint32_t targetRate, uint32_t gameRate, bool specialised, bool mergeDraws);
};

} // namespace testing
} // namespace Lumir

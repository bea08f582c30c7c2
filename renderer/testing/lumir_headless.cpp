/*
 * Draws display lists or RDP command lists from a memory image on a Vulkan device without a
 * window, and hands the pixels back. render rebuilds the state, interprets the lists and leaves
 * memory, state and workload behind; readFramebuffer, writeRDRAM, reinterpretFramebuffer and
 * drawPairs work on what it left, so it must come first. In ring mode a render thread draws each
 * workload while the calling thread waits at the hand-over. Shaders, caches and workers are made
 * on first need and kept, while render targets are dropped at each render.
 */
#include "lumir_headless.h"

#include <cmath>
#include <cstring>

#include "lumir/lumir_buffer_uploader.h"
#include "lumir/lumir_frame_drawer.h"
#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_framebuffer_renderer.h"
#include "lumir/lumir_interpreter.h"
#include "lumir/lumir_raster_shader_cache.h"
#include "lumir/lumir_render_flags.h"
#include "lumir/lumir_render_framebuffer_manager.h"
#include "lumir/lumir_render_target_manager.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"
#include "lumir/lumir_state.h"
#include "lumir/lumir_texture_cache.h"
#include "lumir/lumir_vertex_processors.h"
#include "lumir/lumir_workload.h"
#include "lumir/lumir_render_thread.h"
#include "orvane/vulkan/vulkan_interface.h"

namespace Lumir::testing {

namespace {

constexpr uint64_t MaxImageBytes = 64ull << 20; // far above the console's 8 MiB
// Bounds a picture to 2^24 pixels, so 32-bit products of width and height do not wrap.
constexpr uint32_t MaxFramebufferSide = 4096;

struct FamilyName {
    const char *name;
    GBIUCode family;
};
constexpr FamilyName familyNames[] = {
    {"F3D", GBIUCode::F3D},         {"F3DGOLDEN", GBIUCode::F3DGOLDEN}, {"F3DPD", GBIUCode::F3DPD},
    {"F3DWAVE", GBIUCode::F3DWAVE}, {"F3DEX", GBIUCode::F3DEX},         {"F3DEX2", GBIUCode::F3DEX2},
    {"F3DZEX2", GBIUCode::F3DZEX2}, {"S2DEX", GBIUCode::S2DEX},         {"S2DEX2", GBIUCode::S2DEX2},
    {"L3DEX2", GBIUCode::L3DEX2},
};

// Console byte order and the renderer's host word order differ by a swap
// within each 32-bit word (a byte at A lies at A ^ 3).
void swapWords(const uint8_t *from, uint8_t *to, size_t bytes) {
    // Moves whole words, so bytes must be a multiple of 4, which checkRequest ensures for the
    // image. The buffers must not overlap: to[0] is written before from[0] is read. Swapping twice
    // gives the original order.
    for (size_t i = 0; i < bytes; i += 4) {
        to[i] = from[i + 3];
        to[i + 1] = from[i + 2];
        to[i + 2] = from[i + 1];
        to[i + 3] = from[i];
    }
}

// Repeats the top bits below, so the full range is reached: 31 becomes 248 | 7 = 255, 16 becomes
// 128 | 4 = 132 and 0 stays 0. The input must be at most 31.
uint8_t widen5(uint32_t v) { return uint8_t(v << 3 | v >> 2); }

// Runs before render touches anything, so a refused request leaves the previous frame usable. The
// first rule broken sets the error text. The checks on the image size come first because the later
// ranges are measured against it.
bool checkRequest(const HeadlessRequest &r, std::string &error) {
    const uint64_t size = r.rdram.size();
    if (size == 0 || size % 4 != 0 || size > MaxImageBytes) {
        error = "the RDRAM image must be 4 to " + std::to_string(MaxImageBytes) + " bytes, a multiple of 4 (got " +
                std::to_string(size) + ")";
        return false;
    }
    if (r.list == HeadlessRequest::List::RDP) {
        if (r.start % 8 != 0 || r.end % 8 != 0 || r.start > r.end || r.end > size) {
            error = "the RDP list [start, end) must hold whole 8-byte commands inside the image";
            return false;
        }
    } else {
        // The sum is taken in 64 bits, so a start near the top of the 32-bit range cannot wrap and
        // pass. At least the first 8-byte command must fit.
        if (r.start % 8 != 0 || uint64_t(r.start) + 8 > size) {
            error = "the display list must start at an 8-byte aligned address inside the image";
            return false;
        }
        if (r.family == GBIUCode::None || r.family == GBIUCode::RDP || uint32_t(r.family) >= GBIUCodeCount) {
            error = "the display list needs a microcode family (F3D ... L3DEX2)";
            return false;
        }
    }
    if (!r.followingLists.empty() || r.targetRate != 0 || r.gameRate != 0 || r.specialisedPipelines) {
        // Rates and specialised pipelines are read only by the ring's thread, so without the ring
        // they would have no effect and are refused. Following lists must also be display lists,
        // because render hands them to processDisplayLists whatever the kind of the first list.
        if (!r.throughRing || (!r.followingLists.empty() && r.list != HeadlessRequest::List::DisplayList)) {
            error = "following lists and frame generation need display lists through the workload ring";
            return false;
        }
        for (uint32_t start : r.followingLists) {
            if (start % 8 != 0 || uint64_t(start) + 8 > r.rdram.size()) {
                error = "every following display list must start at an 8-byte aligned address inside the image";
                return false;
            }
        }
    }
    if (r.throughRing && r.renderToRAM) {
        error = "a frame is drawn either into RDRAM or through the workload ring, not both";
        return false;
    }
    if (r.bitsPerPixel != 16 && r.bitsPerPixel != 32) {
        error = "the framebuffer pixel size must be 16 or 32 bits";
        return false;
    }
    if (r.width == 0 || r.height == 0 || r.width > MaxFramebufferSide || r.height > MaxFramebufferSide) {
        error = "the framebuffer must be 1 to " + std::to_string(MaxFramebufferSide) + " pixels on each side";
        return false;
    }
    // Widened before multiplying and adding: a 320 x 240 picture at 16 bits needs 153600 bytes,
    // and the end of the range is compared in 64 bits.
    const uint64_t bytes = uint64_t(r.width) * r.height * (r.bitsPerPixel / 8);
    if (r.framebufferAddress % 2 != 0 || r.framebufferAddress + bytes > size) {
        error = "the framebuffer must be aligned to 2 bytes and lie inside the image";
        return false;
    }
    return true;
}

} // namespace

// The render thread's side. The graphics thread waits at each hand-over
// until the workload is drawn, so the two never use the shared framebuffer
// records at once.
struct HeadlessRenderer::Ring final : WorkloadQueueAccess {
    std::unique_ptr<RenderWorker> worker; // "Workload Graphics" of the render thread
    std::unique_ptr<BufferUploader> tileUploader;
    std::unique_ptr<BufferUploader> matchUploader;
    PresentSlots slots;
    std::unique_ptr<RenderThread> thread;
    uint32_t gameRate = 0;

    // The thread goes first, because its setup points at the worker, the uploaders and the slots
    // held by this struct.
    ~Ring() override { thread.reset(); }
    WorkloadQueue &queue() { return thread->queue(); }
    Workload &writeSlot() override { return queue().writeSlot(); }
    uint32_t writeCursor() const override { return thread->queue().writeCursor(); }
    void advanceToNextWorkload() override {
        // The id is read before the queue advances, since writeSlot names another workload
        // afterwards. The game rate must be set by then too; a rate of 0 leaves the slot's own
        // value.
        const uint64_t id = queue().writeSlot().workloadId;
        if (gameRate != 0) queue().writeSlot().gameRate = gameRate;
        queue().advanceToNextWorkload();
        queue().waitForWorkloadId(id);
        // Waiting for idle as well as for the id means that the thread has finished with the
        // framebuffer records before the interpreter goes on.
        queue().waitForIdle();
    }
    Workload &previousWriteSlot() override { return queue().previousWriteSlot(); }
    void repeatLastWorkload() override { queue().repeatLastWorkload(); }
    void waitForWorkloadId(uint64_t id) override { queue().waitForWorkloadId(id); }
    void waitForIdle() override { queue().waitForIdle(); }
};

// Gathers raw pointers into the state and the shared draw objects, so both must exist already:
// render calls makeDrawObjects first. For the same reason the ring must be torn down before the
// state or those objects are replaced, which is why render and the destructor reset it before
// anything else.
void HeadlessRenderer::startRing(uint32_t targetRate, uint32_t gameRate, bool specialised, bool mergeDraws) {
    ring = std::make_unique<Ring>();
    ring->gameRate = gameRate;
    ring->worker = std::make_unique<RenderWorker>(renderDevice.get(), "Workload Graphics",
                                                  orvane::RenderCommandListType::DIRECT);
    ring->tileUploader = std::make_unique<BufferUploader>(renderDevice.get());
    ring->matchUploader = std::make_unique<BufferUploader>(renderDevice.get());
    RenderThread::Setup setup;
    setup.drawer.device = renderDevice.get();
    setup.drawer.worker = ring->worker.get();
    setup.drawer.shaderLibrary = shaderLibrary.get();
    setup.drawer.shaderCache = shaderCache.get();
    setup.drawer.textureCache = textureCache.get();
    setup.drawer.tileUploader = ring->tileUploader.get();
    setup.drawer.matchUploader = ring->matchUploader.get();
    setup.drawer.framebufferManager = &state->framebufferManager;
    setup.drawer.targetManager = pairTargets.get();
    setup.slots = &ring->slots;
    // Generation at a fixed rate into the first pair's colour image, or none.
    setup.targetRate = [targetRate] { return targetRate; };
    // Returning false asks for no generated frames. That covers a target rate of 0 and a workload
    // with no pairs, for which fbPairs[0] would hold nothing to read.
    setup.chooseTarget = [targetRate](const Workload &w, uint32_t &address, int32_t &pairIndex) {
        if (targetRate == 0 || w.fbPairCount == 0) return false;
        address = w.fbPairs[0].colorImage.address;
        pairIndex = 0;
        return true;
    };
    // Software drawing is slower than the game's period: no frame is
    // skipped for time, so every displayed frame is drawn.
    setup.switches.noSkip = true;
    ring->thread = std::make_unique<RenderThread>(setup);
    ring->thread->drawer().ubershadersOnly = !specialised;
    // Read by the render thread only once a workload comes through the ring.
    ring->thread->drawer().framebufferRenderer().setMergeDraws(mergeDraws);
}

WorkloadQueue *HeadlessRenderer::ringQueue() const { return ring != nullptr ? &ring->queue() : nullptr; }
FrameDrawer *HeadlessRenderer::ringDrawer() const { return ring != nullptr ? &ring->thread->drawer() : nullptr; }

// Returns null with error set when the interface or the device cannot be made; the half-built
// renderer is then destroyed, which works because the resets in its destructor accept empty
// pointers. Only the worker and two uploaders are made here, and the drawing objects wait for
// makeDrawObjects.
std::unique_ptr<HeadlessRenderer> HeadlessRenderer::create(std::string &error, bool validation,
                                                           std::function<void(const char *)> onMessage) {
    orvane::VulkanInterfaceOptions options;
    options.validation = validation;
    if (onMessage) {
        options.messageCallback = [onMessage](orvane::VulkanMessageSeverity, const char *message) {
            onMessage(message);
        };
    }
    std::unique_ptr<HeadlessRenderer> renderer(new HeadlessRenderer());
    renderer->renderInterface = orvane::CreateVulkanInterface(options);
    if (renderer->renderInterface == nullptr) {
        error = "no Vulkan interface (is a Vulkan driver installed?)";
        return nullptr;
    }
    renderer->renderDevice = renderer->renderInterface->createDevice();
    if (renderer->renderDevice == nullptr) {
        error = "no Vulkan device could be created";
        return nullptr;
    }
    renderer->renderWorker = std::make_unique<RenderWorker>(renderer->renderDevice.get(), "Workload Graphics",
                                                            orvane::RenderCommandListType::DIRECT);
    renderer->uploader = std::make_unique<BufferUploader>(renderer->renderDevice.get());
    renderer->transformsUploader = std::make_unique<BufferUploader>(renderer->renderDevice.get());
    return renderer;
}

HeadlessRenderer::~HeadlessRenderer() {
    // GPU objects of the workload, the framebuffers and the targets go
    // before the library and the device.
    ring.reset();
    // Holders go before what they point to: the interpreter was set up with the state, and the
    // state was given raw pointers to the workers, uploaders and caches released below.
    interpreter.reset();
    state.reset();
    resetGpuSide();
    pairRenderer.reset();
    rspProcessor.reset();
    tileUploader.reset();
    textureCache.reset();
    shaderCache.reset();
    textureWorker.reset();
    copyWorker.reset();
    shaderLibrary.reset();
    transformsUploader.reset();
    uploader.reset();
    renderWorker.reset();
    renderDevice.reset();
}

// Valid only after a render, and only until the next one, which replaces both the ring and the
// state.
const Workload &HeadlessRenderer::workload() const {
    // Through the ring the state already fills the next slot.
    return ring != nullptr ? ring->queue().previousWriteSlot() : state->currentWorkload();
}

// The match is exact, including case. An unknown name leaves family as it was.
bool HeadlessRenderer::familyFromName(const std::string &name, GBIUCode &family) {
    for (const FamilyName &entry : familyNames) {
        if (name == entry.name) {
            family = entry.family;
            return true;
        }
    }
    return false;
}

// Each call starts from a fresh state and a fresh copy of the image, but keeps shaders and caches.
// Without the ring, the pixels are read back from memory, so they show drawing only where the
// lists or the write-back reached RDRAM. Through the ring they come from the render thread's
// target, followed by any generated frames. A false result may still leave frame partly filled.
bool HeadlessRenderer::render(const HeadlessRequest &request, HeadlessFrame &frame, std::string &error) {
    if (!checkRequest(request, error)) {
        return false;
    }
    ring.reset();
    interpreter.reset();
    state.reset();
    resetGpuSide();
    // Sized before the state takes its pointer. A later resize could move the bytes and leave the
    // state pointing at freed memory.
    memory.resize(request.rdram.size());
    swapWords(request.rdram.data(), memory.data(), memory.size());
    state = std::make_unique<State>(memory.data(), memory.size());
    interpreter = std::make_unique<Interpreter>();
    interpreter->setup(state.get());
    state->rdp->setGBI(interpreter->manager().getGBIForRDP());
    // The end of the frame uploads the draw data on the renderer's worker;
    // calls get the program's default settings, so what is drawn here is
    // what the program draws.
    userConfig = UserConfiguration{};
    userConfig.threePointFiltering = request.threePointFiltering;
    emulatorConfig.framebuffer.renderToRAM = false;
    emulatorConfig.framebuffer.copyWithGPU = request.copyWithGPU;
    // Raw pointers only: the objects belong to this renderer and must outlive the state, and so
    // must the two configurations, which are members for that reason.
    State::External external;
    external.framebufferGraphicsWorker = renderWorker.get();
    external.drawDataUploader = uploader.get();
    external.transformsUploader = transformsUploader.get();
    external.userConfig = &userConfig;
    external.emulatorConfig = &emulatorConfig;
    if (request.renderToRAM || request.throughRing) {
        // Everything the end of the frame draws pairs with, as the
        // application would attach it.
        makeDrawObjects();
        external.shaderLibrary = shaderLibrary.get();
        external.tilesUploader = tileUploader.get();
        external.rasterShaderCache = shaderCache.get();
        external.textureCache = textureCache.get();
        external.renderTargetManager = pairTargets.get();
        external.renderFramebufferManager = pairFramebuffers.get();
        external.framebufferRenderer = pairRenderer.get();
        pairRenderer->setMergeDraws(request.mergeDraws);
        external.rspProcessor = rspProcessor.get();
    }
    if (request.throughRing) {
        // Comes after makeDrawObjects, whose objects it borrows, and before setup, which must
        // already see the ring as the state's workload access.
        startRing(request.targetRate, request.gameRate, request.specialisedPipelines, request.mergeDraws);
        external.workloadAccess = ring.get();
    }
    state->setup(external);
    if (request.renderToRAM) state->setRenderToRAM(1);

    // One frame counter across renders: the texture cache measures idle
    // textures on it.
    state->submissionFrame = ++frameCounter;
    state->currentWorkload().begin(frameCounter);
    if (request.list == HeadlessRequest::List::RDP) {
        interpreter->processRDPLists(request.start, request.end);
    } else {
        interpreter->selectFamily(request.family);
        interpreter->processDisplayLists(request.start);
    }
    // A list without its own full sync is closed here.
    if (state->workloadCounter == 0) state->fullSync();
    for (uint32_t start : request.followingLists) {
        // The counter moves when a workload is closed by a full sync. If the list leaves it
        // unchanged, the list had none, and its work would otherwise run into the next list.
        const uint64_t before = state->workloadCounter;
        interpreter->processDisplayLists(start);
        if (state->workloadCounter == before) state->fullSync();
    }

    // Framebuffer memory is recorded as the frame
    // left it, so later CPU writes are found.
    state->framebufferManager.hashTracking(memory.data());

    frame.width = request.width;
    frame.height = request.height;
    const size_t pixels = size_t(request.width) * request.height;
    frame.words.resize(pixels);
    frame.rgba.resize(pixels * 4);
    // Read through the host word order, as the console's RDRAM holds it now.
    const auto byteAt = [&](uint64_t address) { return memory[address ^ 3]; };
    const uint64_t base = request.framebufferAddress;
    for (size_t i = 0; i < pixels; i++) {
        uint8_t *out = &frame.rgba[i * 4];
        if (request.bitsPerPixel == 16) {
            // Pixels are big-endian with five bits per colour and one of alpha: bytes F8 01 give
            // 0xF801, so red is 31, green and blue are 0, and the result is 255, 0, 0, 255.
            const uint32_t v = uint32_t(byteAt(base + 2 * i)) << 8 | byteAt(base + 2 * i + 1);
            frame.words[i] = v;
            out[0] = widen5(v >> 11 & 31);
            out[1] = widen5(v >> 6 & 31);
            out[2] = widen5(v >> 1 & 31);
            out[3] = (v & 1) ? 255 : 0;
        } else {
            for (uint32_t c = 0; c < 4; c++) out[c] = byteAt(base + 4 * i + c);
            frame.words[i] = uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | out[3];
        }
    }
    if (request.throughRing) {
        // Size codes as the target keys use them: 2 for 16 bits, 3 for 32 bits.
        const uint8_t siz = request.bitsPerPixel == 16 ? 2 : 3;
        RenderTarget *target =
            pairTargets->get({request.framebufferAddress, request.width, siz, Framebuffer::Color}, true);
        // A target that was never drawn has no texture, and a smaller one would make the copy read
        // past its edge. Both end here, before readTarget.
        if (target->isEmpty() || target->width < request.width || target->height < request.height) {
            error = "the render thread drew no colour target of that size at that address";
            return false;
        }
        HeadlessTarget drawn;
        readTarget(target, request.width, request.height, drawn);
        // Only rgba is replaced by the drawn target. The words keep what the RDRAM image held, so
        // the two can differ in ring mode.
        frame.rgba = std::move(drawn.rgba);
        // The state has already moved on to the next slot, so the workload just drawn is the
        // previous one.
        const uint64_t serial = ring->queue().previousWriteSlot().runSerial;
        FrameDrawer &drawer = ring->thread->drawer();
        // The render thread owns the list of generated targets, so the lock is held until the last
        // one has been read back.
        std::lock_guard lock(drawer.generatedMutex());
        for (const auto &generated : drawer.generatedTargets(uint32_t(serial % 3))) {
            // The first target that is empty or too small ends the run; those after it are not
            // looked at.
            if (generated->isEmpty() || generated->width < request.width || generated->height < request.height) break;
            readTarget(generated.get(), request.width, request.height, drawn);
            frame.generated.push_back(std::move(drawn.rgba));
        }
    }
    return true;
}

// Framebuffers are built over the targets, so they go first in each pair. Shaders, caches and
// workers stay, which spares later renders from building pipelines again.
void HeadlessRenderer::resetGpuSide() {
    pairFramebuffers.reset();
    pairTargets.reset();
    renderFramebuffers.reset();
    renderTargets.reset();
}

// Acts like a write by the console's processor: only the bytes change, and no framebuffer record
// is told. The next readFramebuffer notices the change by comparing memory with the hashes taken
// at the end of the last frame. State must exist, as memory is empty before the first render.
bool HeadlessRenderer::writeRDRAM(uint32_t address, const std::vector<uint8_t> &bytes, std::string &error) {
    if (state == nullptr) {
        error = "nothing has been rendered yet: render a list first";
        return false;
    }
    if (uint64_t(address) + bytes.size() > memory.size()) {
        error = "the bytes must lie inside the RDRAM image";
        return false;
    }
    // Memory is kept in host word order, so console address 0 lies at index 3 and address 5 at
    // index 6.
    for (size_t i = 0; i < bytes.size(); i++) memory[(address + i) ^ 3] = bytes[i];
    return true;
}

namespace {

bool checkTargetRequest(const HeadlessTargetRequest &r, uint64_t memorySize, std::string &error) {
    if (r.siz < 1 || r.siz > 3) {
        error = "the framebuffer pixel size code must be 1, 2 or 3 (8, 16 or 32 bits)";
        return false;
    }
    if (r.fmt > DepthImageFormat || (r.fmt == DepthImageFormat && r.siz != 2)) {
        error = "the framebuffer format must be 0 to 4, or 5 for a 16-bit depth image";
        return false;
    }
    if (r.width == 0 || r.height == 0 || r.width > MaxFramebufferSide || r.height > MaxFramebufferSide) {
        error = "the framebuffer must be 1 to " + std::to_string(MaxFramebufferSide) + " pixels on each side";
        return false;
    }
    // Written as a negation so that NaN is refused too.
    if (!(r.scale >= 1.0f && r.scale <= 8.0f)) {
        error = "the output scale must be 1 to 8";
        return false;
    }
    if (r.dither > 3) {
        error = "the dither must be 0 to 3";
        return false;
    }
    // The size code doubles the width once per step and the final shift halves it, so 320 pixels
    // take 320 bytes at code 1, 640 at code 2 and 1280 at code 3.
    const uint64_t bytes = uint64_t((r.width << r.siz) >> 1) * r.height;
    if (r.address % 4 != 0 || r.address + bytes > memorySize) {
        error = "the framebuffer must start on a word and lie inside the image";
        return false;
    }
    return true;
}

} // namespace

// Fills a target from memory alone: it is cleared, the framebuffer's bytes are turned into a
// change covering the whole height, and that change is drawn in. It records commands on
// renderWorker, so the caller must have an execution open, as readFramebuffer does. The target is
// looked up by the same key as in the caller and must already have its size.
void HeadlessRenderer::loadTarget(const HeadlessTargetRequest &r, Framebuffer &framebuffer, bool depth) {
    RenderTarget *target = renderTargets->get({r.address, r.width, r.siz, depth ? Framebuffer::Depth : Framebuffer::Color},
                                              false);
    if (depth) {
        target->clearDepthTarget(renderWorker.get());
    } else {
        target->clearColorTarget(renderWorker.get());
    }
    FramebufferChange *change =
        framebuffer.readChangeFromBytes(renderWorker.get(), renderFramebuffers->changePool,
                                        depth ? Framebuffer::Depth : Framebuffer::Color, r.fmt,
                                        {memory.data(), memory.size()}, r.address, r.height, shaderLibrary.get());
    // With no change to draw, the target stays cleared.
    if (change != nullptr) {
        target->copyFromChanges(renderWorker.get(), *change, r.width, r.height, 0, shaderLibrary.get());
    }
    // Marks the picture as complete. readFramebuffer compares loadedHeight with height and looks
    // at lastWriteType, so without these lines every read would load the target again.
    framebuffer.loadedHeight = framebuffer.height;
    framebuffer.lastWriteType = depth ? Framebuffer::Depth : Framebuffer::Color;
    framebuffer.lastWriteFmt = r.fmt;
}

// Brings a render target up to date with memory and reads it back, in two halves. The state's
// framebuffer manager finds what was written to memory since the last frame and yields operations
// and discards; renderFramebuffers then applies them to the target, or loads it whole. At scale 1
// the target is also written back to memory. Errors in the request are reported before anything
// changes.
bool HeadlessRenderer::readFramebuffer(const HeadlessTargetRequest &r, HeadlessTarget &out, std::string &error) {
    if (state == nullptr) {
        error = "nothing has been rendered yet: render a list first";
        return false;
    }
    if (!checkTargetRequest(r, memory.size(), error)) {
        return false;
    }
    RenderWorker *worker = renderWorker.get();
    // Shared with makeDrawObjects: whichever runs first builds the library, and the other finds it
    // made.
    if (shaderLibrary == nullptr) {
        shaderLibrary = std::make_unique<ShaderLibrary>(false, false);
        shaderLibrary->setupCommonShaders(renderInterface.get(), renderDevice.get());
        shaderLibrary->setupMultisamplingShaders(renderInterface.get(), renderDevice.get(), {});
    }
    if (renderFramebuffers == nullptr) {
        renderFramebuffers = std::make_unique<FramebufferManager>();
        renderTargets = std::make_unique<RenderTargetManager>();
    }
    // Starts from the externals already attached, so setup adds the worker and the library without
    // dropping the rest.
    State::External external = state->external;
    external.framebufferGraphicsWorker = worker;
    external.shaderLibrary = shaderLibrary.get();
    state->setup(external);
    const bool depth = r.fmt == DepthImageFormat;
    FramebufferManager &cpu = state->framebufferManager;
    Workload &workload = state->currentWorkload();

    // The interpreter side looks for CPU writes as a display list would:
    // changed framebuffers become WriteChanges operations or discards.
    const Framebuffer *tracked = cpu.find(r.address);
    // The record keeps a running total, so only the difference across checkRDRAM belongs to this
    // read. A framebuffer not tracked yet starts from 0.
    const uint32_t modifiedBefore = tracked != nullptr ? tracked->modifiedBytes : 0;
    state->checkRDRAMPending = true;
    state->checkRDRAM();
    tracked = cpu.find(r.address);
    // Turns bytes into pixels by size code: 8 changed bytes are 16 >> 1 = 8 pixels at code 1, 4 at
    // code 2 and 2 at code 3.
    out.changedPixels = tracked != nullptr ? ((tracked->modifiedBytes - modifiedBefore) << 1) >> tracked->siz : 0;
    // Both lists are taken out of the state so that a later frame does not apply them again. The
    // clears that follow are needed because a moved-from vector has no promised content.
    const std::vector<FramebufferOperation> operations = std::move(state->pendingFramebufferOperations);
    const std::vector<uint32_t> discards = std::move(state->pendingDiscards);
    state->pendingFramebufferOperations.clear();
    state->pendingDiscards.clear();

    // The render side repeats the discards, then draws the changes into the
    // target, or loads the target whole when it is new, was discarded or grew.
    renderFramebuffers->performDiscards(discards);
    Framebuffer *framebuffer = renderFramebuffers->get(r.address, r.siz, r.width, r.height);
    RenderTarget *target =
        renderTargets->get({r.address, r.width, r.siz, depth ? Framebuffer::Depth : Framebuffer::Color}, false);
    uint32_t scaledWidth = 0, scaledHeight = 0, misalignment = 0;
    RenderTarget::computeScaledSize(r.width, r.height, {r.scale, r.scale}, scaledWidth, scaledHeight, misalignment);
    // A target that grew, or that holds the picture at another scale, is
    // loaded again.
    if (target->resize(worker, scaledWidth, scaledHeight) || target->resolutionScale.x != r.scale ||
        target->resolutionScale.y != r.scale) {
        // Zero is below any valid height, so the test for a reload further down succeeds. The
        // changes alone would not do here, since they cover only part of the picture.
        framebuffer->loadedHeight = 0;
    }
    target->resolutionScale = {r.scale, r.scale};
    if (target->isEmpty()) {
        error = "the render target could not be created";
        return false;
    }
    // Three cases load the whole target: it was never written, it was resized or rescaled, or the
    // framebuffer is now taller than what was loaded.
    out.reloaded = framebuffer->lastWriteType == Framebuffer::None || framebuffer->loadedHeight < framebuffer->height;
    if (out.reloaded) {
        out.changedPixels = r.width * r.height;
    }

    // The interpreter side's record of the framebuffer takes the write-back,
    // as a frame drawn into RDRAM does.
    Framebuffer *written = cpu.get(r.address, r.siz, r.width, r.height);
    cpu.recordWrite(*written, r.width, r.fmt, cpu.nextWriteTimestamp());
    // Declared outside the execution's scope, because the recorded commands use its texture until
    // that scope has closed.
    RenderTarget colorOfDepth(0, Framebuffer::Color, {}, false);
    const RenderTarget *shown = target;
    std::unique_ptr<orvane::RenderBuffer> readback;
    {
        // Everything that records commands stays inside this scope. The readback buffer is mapped
        // and the native pixels are copied to memory only after it closes, since both depend on
        // the commands having run.
        RenderWorkerExecution execution(worker);
        if (out.reloaded) {
            loadTarget(r, *framebuffer, depth);
        } else {
            renderFramebuffers->performOperations(worker, &workload.fbChangePool, &workload.fbStorage,
                                                  shaderLibrary.get(), nullptr, operations, *renderTargets,
                                                  {r.scale, r.scale}, 0, workload.submissionFrame, nullptr);
        }
        // A depth target is first drawn into a colour target of the same size, and that one is
        // copied out, so that both kinds reach the caller as rgba.
        if (depth) {
            colorOfDepth.resize(worker, scaledWidth, scaledHeight);
            colorOfDepth.copyFromTarget(worker, target, 0, 0, scaledWidth, scaledHeight, shaderLibrary.get());
            shown = &colorOfDepth;
        }
        const orvane::RenderFormat format = shown->texture->getDesc().format;
        readback = renderDevice->createBuffer(orvane::RenderBufferDesc::ReadbackBuffer(
            uint64_t(scaledWidth) * scaledHeight * orvane::RenderFormatSize(format)));
        // The texture must be in the copy-source layout before the copy is recorded, whatever the
        // steps above left it in.
        const orvane::RenderTextureBarrier barrier{shown->texture.get(), orvane::RenderTextureLayout::COPY_SOURCE};
        worker->commandList->barriers(orvane::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
        const orvane::RenderBox area{0, 0, 0, int32_t(scaledWidth), int32_t(scaledHeight), 1};
        worker->commandList->copyTextureRegion(
            orvane::RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, scaledWidth, scaledHeight, 1,
                                                               scaledWidth),
            orvane::RenderTextureCopyLocation::Subresource(shown->texture.get()), 0, 0, 0, &area);
        // Only at scale 1 does one target pixel stand for one framebuffer pixel. At 2, for
        // instance, memory is left alone, and the words returned below are those already in RDRAM
        // while rgba shows the scaled target.
        if (r.scale == 1.0f) {
            written->nativeTarget.copyToNative(worker, target, r.width, 0, r.height, r.siz, r.fmt, r.dither, 0,
                                               shaderLibrary.get());
        }
    }
    // The second half of the write-back: it takes what copyToNative produced on the GPU, so it has
    // to wait for the scope above to close.
    if (r.scale == 1.0f) {
        written->copyNativeToRAM(memory.data(), memory.size(), r.width, 0, r.height);
    }

    out.width = scaledWidth;
    out.height = scaledHeight;
    const auto *pixels = static_cast<const uint8_t *>(readback->map());
    out.rgba.assign(pixels, pixels + size_t(out.width) * out.height * 4);
    readback->unmap();
    const size_t count = size_t(r.width) * r.height;
    // Gives 1, 2 or 4 bytes for codes 1, 2 and 3. The loop then joins them with the first byte
    // highest: bytes 12 34 at code 2 become 0x1234.
    const uint32_t bytesPerPixel = (1u << r.siz) >> 1;
    out.words.resize(count);
    for (size_t i = 0; i < count; i++) {
        uint32_t word = 0;
        for (uint32_t b = 0; b < bytesPerPixel; b++) {
            word = word << 8 | memory[(r.address + i * bytesPerPixel + b) ^ 3];
        }
        out.words[i] = word;
    }

    // The end of the frame on both sides.
    cpu.hashTracking(memory.data());
    for (auto &[address, fb] : cpu.framebuffers) fb.nativeTarget.resetBufferHistory();
    for (auto &[address, fb] : renderFramebuffers->framebuffers) fb.nativeTarget.resetBufferHistory();
    // The pools held the changes that the recorded commands read, so they are emptied only now
    // that the commands have run.
    workload.fbChangePool.reset();
    workload.fbStorage.reset();
    renderFramebuffers->clearUsedTileCopies();
    return true;
}

// Reads the source first, which brings the render side's target up to date, then copies the
// framebuffer as a tile and reinterprets that tile in the destination format. The result has the
// size of the tile copy, which depends on the scale. It fails if the read fails, if no tile can be
// made, or if the result has no texture.
bool HeadlessRenderer::reinterpretFramebuffer(const HeadlessReinterpretRequest &r, HeadlessTarget &out,
                                              std::string &error) {
    if (r.dstSiz > 3 || r.dstFmt > 4) {
        error = "the destination pixel size code must be 0 to 3 and its format 0 to 4";
        return false;
    }
    HeadlessTarget source;
    if (!readFramebuffer(r.source, source, error)) {
        return false;
    }
    Framebuffer *fb = renderFramebuffers->find(r.source.address);
    if (fb == nullptr) {
        error = "the framebuffer was not read";
        return false;
    }
    // The copy re-encodes pixels with the framebuffer's most used dither.
    for (uint32_t &count : fb->ditherPatterns) count = 0;
    // With the other counts at zero, a single use makes the requested dither the most used one.
    fb->ditherPatterns[r.source.dither] = 1;
    FramebufferTile tile;
    const uint32_t bytes = fb->imageRowBytes(fb->width) * fb->height;
    if (!renderFramebuffers->makeFramebufferTile(*fb, fb->addressStart, fb->addressStart + bytes, fb->width,
                                                 fb->height, tile, false)) {
        error = "the framebuffer yields no tile";
        return false;
    }
    // Two ids, because the reinterpretation reads one copy and writes another: copyId takes the
    // framebuffer's own pixels and reinterpretedId the converted ones.
    const uint64_t copyId = renderFramebuffers->findTileCopyId(tile.right - tile.left, tile.bottom - tile.top);
    const uint64_t reinterpretedId = renderFramebuffers->findTileCopyId(tile.right - tile.left, tile.bottom - tile.top);
    const uint32_t shift[2] = {0, 0}, mask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // The order counts: the tile copy must exist before the operation that reads it.
    const std::vector<FramebufferOperation> operations = {
        FramebufferManager::makeTileCopyTMEM(copyId, tile),
        FramebufferManager::makeTileReintepretation(copyId, tile.siz, tile.fmt, reinterpretedId, r.dstSiz, r.dstFmt,
                                                    true, true, shift, mask, r.tlutHash, r.tlutFormat)};
    RenderWorker *worker = renderWorker.get();
    Workload &workload = state->currentWorkload();
    const float scale = r.source.scale;
    std::unique_ptr<orvane::RenderBuffer> readback;
    uint32_t width = 0, height = 0;
    {
        RenderWorkerExecution execution(worker);
        renderFramebuffers->performOperations(worker, &workload.fbChangePool, &workload.fbStorage,
                                              shaderLibrary.get(), nullptr, operations, *renderTargets,
                                              {scale, scale}, 0, workload.submissionFrame, nullptr);
        const FramebufferManager::TileCopy &copy = renderFramebuffers->tileCopies.at(reinterpretedId);
        if (copy.texture == nullptr) {
            error = "the reinterpreted tile has no texture";
            return false;
        }
        // The used size is read rather than the texture's, so spare space in a larger texture is
        // left out of the result.
        width = copy.usedWidth;
        height = copy.usedHeight;
        const orvane::RenderFormat format = copy.texture->getDesc().format;
        readback = renderDevice->createBuffer(
            orvane::RenderBufferDesc::ReadbackBuffer(uint64_t(width) * height * orvane::RenderFormatSize(format)));
        const orvane::RenderTextureBarrier barrier{copy.texture.get(), orvane::RenderTextureLayout::COPY_SOURCE};
        worker->commandList->barriers(orvane::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
        const orvane::RenderBox area{0, 0, 0, int32_t(width), int32_t(height), 1};
        worker->commandList->copyTextureRegion(
            orvane::RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, width, height, 1, width),
            orvane::RenderTextureCopyLocation::Subresource(copy.texture.get()), 0, 0, 0, &area);
        // Puts the texture back into the layout for sampling, since the manager keeps it after
        // this call and did not record the change to copy source.
        const orvane::RenderTextureBarrier back{copy.texture.get(), orvane::RenderTextureLayout::SHADER_READ};
        worker->commandList->barriers(orvane::RenderBarrierStage::COPY, nullptr, 0, &back, 1);
    }
    out = HeadlessTarget{};
    out.width = width;
    out.height = height;
    const auto *pixels = static_cast<const uint8_t *>(readback->map());
    out.rgba.assign(pixels, pixels + size_t(width) * height * 4);
    readback->unmap();
    // Comes last, because the copy was looked up and read through the manager's list of tile
    // copies.
    renderFramebuffers->clearUsedTileCopies();
    return true;
}

} // namespace Lumir::testing

namespace Lumir::testing {

// Can be called before every draw: each group is made only if it is missing. The groups are
// separate because they live for different times. resetGpuSide drops the pair targets and
// framebuffers at each render, while the shader library, caches and workers last until the
// renderer is destroyed.
void HeadlessRenderer::makeDrawObjects() {
    RenderWorker *worker = renderWorker.get();
    if (shaderLibrary == nullptr) {
        shaderLibrary = std::make_unique<ShaderLibrary>(false, false);
        shaderLibrary->setupCommonShaders(renderInterface.get(), renderDevice.get());
        shaderLibrary->setupMultisamplingShaders(renderInterface.get(), renderDevice.get(), {});
    }
    // This one pointer stands for the whole group made below, so whatever is added here must be
    // created and released together with the shader cache.
    if (shaderCache == nullptr) {
        copyWorker = std::make_unique<RenderWorker>(renderDevice.get(), "Texture Copy", orvane::RenderCommandListType::COPY);
        shaderCache = std::make_unique<RasterShaderCache>(1, 2);
        shaderCache->setup(renderDevice.get(), orvane::RenderShaderFormat::SPIRV, shaderLibrary.get(), {});
        // Waits here so that the general pipelines are ready before the first draw, even when no
        // specialised one is.
        shaderCache->getGPUShaderUber()->waitForPipelineCreation();
        // Decodes run on a worker of their own: a frame drawn into RDRAM
        // records on the renderer's worker while uploads finish.
        textureWorker = std::make_unique<RenderWorker>(renderDevice.get(), "Texture Decode",
                                                       orvane::RenderCommandListType::DIRECT);
        textureCache = std::make_unique<TextureCache>(textureWorker.get(), copyWorker.get(), shaderLibrary.get());
        tileUploader = std::make_unique<BufferUploader>(renderDevice.get());
        pairRenderer = std::make_unique<FramebufferRenderer>(worker, false, UserConfiguration::GraphicsAPI::Vulkan,
                                                             shaderLibrary.get());
        rspProcessor = std::make_unique<RSPProcessor>(renderDevice.get());
    }
    if (pairTargets == nullptr) {
        pairTargets = std::make_unique<RenderTargetManager>();
        pairFramebuffers = std::make_unique<RenderFramebufferManager>(renderDevice.get());
    }
}

// Walks pairs, projections and calls in the order they were recorded, because TMEM is rebuilt by
// replaying the loads: each tile must be uploaded while TMEM holds what it held for that call. It
// needs the objects from makeDrawObjects and leaves a new hash in each uploaded tile, from which
// the GPU tiles are made later.
void HeadlessRenderer::prepareDrawCalls(Workload &workload) {
    // The end of the frame hashed every tile's TMEM with no texture cache
    // or shader cache attached; the frame's loads are replayed and the tiles
    // uploaded again, now into the cache the pairs sample.
    DrawData &data = workload.drawData;
    // Forgets the hashes seen at the end of the frame; otherwise textures already noted there
    // could be taken as uploaded, though this cache never received them.
    state->textureManager.uploadedHashes.clear();
    for (uint32_t p = 0; p < workload.fbPairCount; p++) {
        FramebufferPair &pair = workload.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection &projection = pair.projections[j];
            for (uint32_t k = 0; k < projection.gameCallCount; k++) {
                const GameCall &call = projection.gameCalls[k];
                const DrawCall &d = call.callDesc;
                // Specialised pipelines for what the frame draws (none for fills).
                if (((d.otherMode.H >> 20) & 3) != 3) shaderCache->submit(call.shaderDesc);
                // Replays only this call's loads, from loadIndex up to loadIndex + loadCount, and
                // stops at the end of the array if the range runs past it.
                for (uint32_t l = d.loadIndex; l < d.loadIndex + d.loadCount && l < data.loadOperations.size(); l++) {
                    state->rdp->replayLoadOperation(data.loadOperations[l]);
                }
                for (uint32_t t = d.tileIndex; t < d.tileIndex + d.tileCount && t < data.callTiles.size(); t++) {
                    DrawCallTile &tile = data.callTiles[t];
                    // A tile copy takes its pixels from a framebuffer rather than from TMEM, so
                    // its id must not be overwritten with a hash.
                    if (!tile.valid || tile.tileCopyUsed) continue;
                    // A tile that reaches past TMEM cannot be decoded as a plain texture, so all
                    // 4096 bytes are uploaded instead and the hash names that block.
                    tile.tmemHashOrID =
                        tile.exceedsTMEM
                            ? state->textureManager.uploadTMEM(state.get(), tile.loadTile, textureCache.get(),
                                                               workload.submissionFrame, 0, 4096, tile.sampleWidth,
                                                               tile.sampleHeight, tile.tlut)
                            : state->textureManager.uploadTexture(state.get(), tile.loadTile, textureCache.get(),
                                                                  workload.submissionFrame, tile.sampleWidth,
                                                                  tile.sampleHeight, tile.tlut);
                }
            }
        }
    }
    // Drawing looks textures up by these hashes, so the uploads must have finished before the
    // tiles are resolved.
    textureCache->waitForGPUUploads();
}

// Copies the top left width x height pixels of a colour target to out and returns when they are
// there. It opens an execution of its own on renderWorker, so callers use it after theirs has
// closed. The target must have a texture at least that large; depth is converted to a colour
// target first, as drawPairs does.
void HeadlessRenderer::readTarget(const RenderTarget *target, uint32_t width, uint32_t height, HeadlessTarget &out) {
    const orvane::RenderFormat format = target->texture->getDesc().format;
    auto readback = renderDevice->createBuffer(
        orvane::RenderBufferDesc::ReadbackBuffer(uint64_t(width) * height * orvane::RenderFormatSize(format)));
    {
        RenderWorkerExecution execution(renderWorker.get());
        orvane::RenderCommandList *list = renderWorker->commandList.get();
        const orvane::RenderTextureBarrier barrier{target->texture.get(), orvane::RenderTextureLayout::COPY_SOURCE};
        list->barriers(orvane::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
        const orvane::RenderBox area{0, 0, 0, int32_t(width), int32_t(height), 1};
        list->copyTextureRegion(
            orvane::RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, width, height, 1, width),
            orvane::RenderTextureCopyLocation::Subresource(target->texture.get()), 0, 0, 0, &area);
    }
    out.width = width;
    out.height = height;
    const auto *pixels = static_cast<const uint8_t *>(readback->map());
    out.rgba.assign(pixels, pixels + size_t(width) * height * 4);
    readback->unmap();
}

// Draws the last frame's framebuffer pairs again, at a chosen scale, into targets kept apart from
// those of readFramebuffer. The stages depend on each other: textures and tiles are prepared, draw
// data is uploaded, targets are sized and cleared, pairs are added to the renderer, and only then
// are the vertex passes and the pairs recorded. At the end one entry per pair is read back.
bool HeadlessRenderer::drawPairs(const HeadlessDrawRequest &request, std::vector<HeadlessPairTargets> &out,
                                 std::string &error) {
    if (state == nullptr) {
        error = "nothing has been rendered yet: render a list first";
        return false;
    }
    if (!(request.scale >= 1.0f && request.scale <= 8.0f) || request.height == 0 ||
        request.height > MaxFramebufferSide) {
        error = "the scale must be 1 to 8 and the height 1 to " + std::to_string(MaxFramebufferSide);
        return false;
    }
    RenderWorker *worker = renderWorker.get();
    // Must come before prepareDrawCalls, which submits to the shader cache and uploads into the
    // texture cache.
    makeDrawObjects();

    Workload &workload = state->currentWorkload();
    prepareDrawCalls(workload);
    // Waiting makes the result repeatable: otherwise the mix of specialised and general pipelines
    // would depend on how far compilation had got.
    if (!request.ubershadersOnly) {
        // Specialised pipelines only where they exist: wait for every one.
        while (shaderCache->queuedCount() > 0) std::this_thread::yield();
        shaderCache->waitForAll();
    }

    FramebufferRenderer &renderer = *pairRenderer;
    renderer.setMergeDraws(request.mergeDraws);
    // Held until the recorded draws are done, so that textures taken from the cache for these
    // tiles stay in place. Each path from here must reach decrementLock; there is no early return
    // between the two.
    textureCache->incrementLock();
    renderer.updateTextureCache(textureCache.get());
    renderer.resetFramebuffers(worker, false, workload.ditherNoiseStrength, {});
    // Fills gpuTiles from the call tiles, so it has to run before the upload below takes a pointer
    // to that array.
    renderer.createGPUTiles(workload.drawData.callTiles.data(), uint32_t(workload.drawData.callTiles.size()),
                            workload.drawData.gpuTiles.data(), renderFramebuffers.get(), textureCache.get(),
                            workload.submissionFrame);
    workload.updateDrawDataRanges();
    workload.uploadDrawData(worker, uploader.get());
    workload.updateOutputBuffers(worker);
    // GPU tiles are made per displayed frame and go up on their own.
    BufferUploader::Upload tiles;
    tiles.data = workload.drawData.gpuTiles.data();
    tiles.end = workload.drawData.gpuTiles.size();
    tiles.stride = sizeof(interop::GPUTile);
    tiles.bufferFlags = orvane::RenderBufferFlag::STORAGE;
    tiles.bufferPair = &workload.drawBuffers.gpuTilesBuffer;
    tileUploader->submit(worker, &tiles, 1);
    // Both uploads are waited for because they read straight from the workload's arrays and the
    // passes below use their buffers.
    uploader->wait();
    tileUploader->wait();

    // One colour and one depth target per pair, fresh for this draw.
    const float2 scale{request.scale, request.scale};
    struct PairTargets {
        RenderTarget *color = nullptr;
        RenderTarget *depth = nullptr;
        uint32_t width = 0, height = 0;
    };
    std::vector<PairTargets> targets(workload.fbPairCount);
    {
        // Every target is sized and cleared in this pass, before the first pair is drawn. Clearing
        // inside the drawing loop could wipe the picture of an earlier pair that shares an
        // address.
        RenderWorkerExecution execution(worker);
        for (uint32_t p = 0; p < workload.fbPairCount; p++) {
            const FramebufferPair &pair = workload.fbPairs[p];
            PairTargets &t = targets[p];
            uint32_t misalignment = 0;
            // The width comes from the pair and the height from the request: a pair 320 wide with
            // height 240 at scale 2 is meant to be drawn at twice each side.
            RenderTarget::computeScaledSize(pair.colorImage.width, request.height, scale, t.width, t.height,
                                            misalignment);
            // A pair that only fills the next pair's depth image draws into
            // that depth target.
            const bool depthOnly = (pair.flags & 1) != 0;
            // For such a pair the colour image's address is really that of a depth image, so it
            // keys the depth target and no colour target is made.
            const uint32_t depthAddress = depthOnly ? pair.colorImage.address : pair.depthImage.address;
            t.depth = pairTargets->get({depthAddress, pair.colorImage.width, 2, Framebuffer::Depth}, false);
            t.depth->resize(worker, t.width, t.height);
            t.depth->resolutionScale = scale;
            t.depth->clearDepthTarget(worker);
            if (!depthOnly) {
                t.color = pairTargets->get(
                    {pair.colorImage.address, pair.colorImage.width, pair.colorImage.siz, Framebuffer::Color}, false);
                t.color->resize(worker, t.width, t.height);
                t.color->resolutionScale = scale;
                t.color->clearColorTarget(worker);
            }
        }
    }

    for (uint32_t p = 0; p < workload.fbPairCount; p++) {
        const FramebufferPair &pair = workload.fbPairs[p];
        PairTargets &t = targets[p];
        RenderFramebufferKey key;
        // Without a colour target the key's colour part stays at its default, which keeps
        // depth-only framebuffers apart from those with both.
        if (t.color != nullptr) {
            key.colorTargetKey = {pair.colorImage.address, pair.colorImage.width, pair.colorImage.siz,
                                  Framebuffer::Color};
        }
        key.depthTargetKey = {t.depth->address, pair.colorImage.width, 2, Framebuffer::Depth};
        FramebufferRenderer::DrawParams params;
        params.worker = worker;
        params.storage = pairFramebuffers->get(key, t.color, t.depth);
        params.workload = &workload;
        params.framebufferPairIndex = p;
        params.fbWidth = pair.colorImage.width;
        params.fbHeight = request.height;
        params.targetWidth = t.width;
        params.targetHeight = t.height;
        params.rasterShaderCache = shaderCache.get();
        params.resolutionScale = scale;
        params.ubershadersOnly = request.ubershadersOnly;
        // Only hands the pair to the renderer; its commands are recorded by recordFramebuffer
        // further down, after endFramebuffers has closed the list.
        renderer.addFramebuffer(params);
    }
    // The vertices the frame has not transformed yet go through the GPU
    // vertex pass before the pairs draw.
    rspProcessor->process({worker, &workload.drawData, &workload.drawBuffers, &workload.outputBuffers, 0.0f, 1.0f});
    // Plain pointers are captured, so the callback may only run while this call is active. It is
    // passed to recordSetup, which places the vertex passes ahead of the pairs, whose vertices
    // they produce.
    RSPProcessor *processor = rspProcessor.get();
    const ShaderLibrary *library = shaderLibrary.get();
    OutputBuffers *outputs = &workload.outputBuffers;
    const auto vertexPasses = [processor, library, outputs](RenderWorker *w) {
        processor->recordCommandList(w, library, outputs);
    };
    renderer.endFramebuffers(worker, &workload.drawBuffers, &workload.outputBuffers, false);
    {
        RenderWorkerExecution execution(worker);
        renderer.recordSetup(worker, {uploader.get(), tileUploader.get()}, vertexPasses, &workload.outputBuffers, false);
        // Pairs are recorded in workload order, since a later pair may use what an earlier one
        // drew.
        for (uint32_t p = 0; p < renderer.framebufferCount(); p++) renderer.recordFramebuffer(worker, p);
        renderer.waitForUploaders();
    }
    renderer.advanceFrame(false);
    textureCache->decrementLock();
    workload.nextDrawDataRanges();

    // Entries line up with the workload's pairs by index. A pair that only fills a depth image
    // gets hasColor false and an empty colour picture, but its depth is read like the others.
    out.assign(workload.fbPairCount, HeadlessPairTargets{});
    for (uint32_t p = 0; p < workload.fbPairCount; p++) {
        const PairTargets &t = targets[p];
        out[p].hasColor = t.color != nullptr;
        if (t.color != nullptr) readTarget(t.color, t.width, t.height, out[p].color);
        // A temporary colour target per pair, since readTarget copies colour. The execution that
        // fills it is closed before readTarget opens the next one.
        RenderTarget colorOfDepth(0, Framebuffer::Color, {}, false);
        {
            RenderWorkerExecution execution(worker);
            colorOfDepth.resize(worker, t.width, t.height);
            colorOfDepth.copyFromTarget(worker, t.depth, 0, 0, t.width, t.height, shaderLibrary.get());
        }
        readTarget(&colorOfDepth, t.width, t.height, out[p].depth);
    }
    return true;
}

} // namespace Lumir::testing

#include "lumir_headless.h"

#include <cstring>

#include "lumir/lumir_buffer_uploader.h"
#include "lumir/lumir_interpreter.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_state.h"
#include "lumir/lumir_workload.h"
#include "orvane/vulkan/vulkan_interface.h"

namespace Lumir::testing {

namespace {

constexpr uint64_t MaxImageBytes = 64ull << 20; // far above the console's 8 MiB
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
    for (size_t i = 0; i < bytes; i += 4) {
        to[i] = from[i + 3];
        to[i + 1] = from[i + 2];
        to[i + 2] = from[i + 1];
        to[i + 3] = from[i];
    }
}

uint8_t widen5(uint32_t v) { return uint8_t(v << 3 | v >> 2); }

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
        if (r.start % 8 != 0 || uint64_t(r.start) + 8 > size) {
            error = "the display list must start at an 8-byte aligned address inside the image";
            return false;
        }
        if (r.family == GBIUCode::None || r.family == GBIUCode::RDP || uint32_t(r.family) >= GBIUCodeCount) {
            error = "the display list needs a microcode family (F3D ... L3DEX2)";
            return false;
        }
    }
    if (r.bitsPerPixel != 16 && r.bitsPerPixel != 32) {
        error = "the framebuffer pixel size must be 16 or 32 bits";
        return false;
    }
    if (r.width == 0 || r.height == 0 || r.width > MaxFramebufferSide || r.height > MaxFramebufferSide) {
        error = "the framebuffer must be 1 to " + std::to_string(MaxFramebufferSide) + " pixels on each side";
        return false;
    }
    const uint64_t bytes = uint64_t(r.width) * r.height * (r.bitsPerPixel / 8);
    if (r.framebufferAddress % (r.bitsPerPixel / 8) != 0 || r.framebufferAddress + bytes > size) {
        error = "the framebuffer must be aligned to its pixel size and lie inside the image";
        return false;
    }
    return true;
}

} // namespace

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
    return renderer;
}

HeadlessRenderer::~HeadlessRenderer() {
    // GPU buffers of the workload go before the device.
    interpreter.reset();
    state.reset();
    uploader.reset();
    renderWorker.reset();
    renderDevice.reset();
}

const Workload &HeadlessRenderer::workload() const { return state->currentWorkload(); }

bool HeadlessRenderer::familyFromName(const std::string &name, GBIUCode &family) {
    for (const FamilyName &entry : familyNames) {
        if (name == entry.name) {
            family = entry.family;
            return true;
        }
    }
    return false;
}

bool HeadlessRenderer::render(const HeadlessRequest &request, HeadlessFrame &frame, std::string &error) {
    if (!checkRequest(request, error)) {
        return false;
    }
    interpreter.reset();
    state.reset();
    memory.resize(request.rdram.size());
    swapWords(request.rdram.data(), memory.data(), memory.size());
    state = std::make_unique<State>(memory.data(), memory.size());
    interpreter = std::make_unique<Interpreter>();
    interpreter->setup(state.get());
    state->rdp->setGBI(interpreter->manager().getGBIForRDP());

    Workload &workload = state->currentWorkload();
    workload.begin(1);
    if (request.list == HeadlessRequest::List::RDP) {
        interpreter->processRDPLists(request.start, request.end);
    } else {
        interpreter->selectFamily(request.family);
        interpreter->processDisplayLists(request.start);
    }
    state->fullSync();

    // The end of the frame's GPU side: upload what the list appended.
    workload.updateDrawDataRanges();
    workload.uploadDrawData(renderWorker.get(), uploader.get());
    workload.updateOutputBuffers(renderWorker.get());
    uploader->wait();
    {
        RenderWorkerExecution execution(renderWorker.get());
        uploader->commandListBeforeBarriers(renderWorker.get());
        uploader->commandListCopyResources(renderWorker.get());
        uploader->commandListAfterBarriers(renderWorker.get());
    }
    workload.nextDrawDataRanges();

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
    return true;
}

} // namespace Lumir::testing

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
// One thread at a time; the renderer keeps its device, state and workload
// until the next `render` so callers can inspect the uploaded buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumir/lumir_gbi.h"

namespace orvane {
class RenderInterface;
class RenderDevice;
} // namespace orvane

namespace Lumir {

class BufferUploader;
class Interpreter;
class RenderWorker;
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
    // The framebuffer read back: address, size in pixels, pixel size 16 or 32 bits.
    uint32_t framebufferAddress = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 16;
};

struct HeadlessFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    // Pixels as the console reads them: RGBA 5551 halfwords or RGBA 8888 words, row by row.
    std::vector<uint32_t> words;
    // 8-bit RGBA, row by row (5-bit channels widened as x << 3 | x >> 2; alpha bit to 0 or 255).
    std::vector<uint8_t> rgba;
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

    orvane::RenderDevice *device() const { return renderDevice.get(); }
    RenderWorker *worker() const { return renderWorker.get(); }
    // The workload of the last render, its draw data uploaded.
    const Workload &workload() const;

    // Names accepted by `familyFromName` ("F3DEX2", "S2DEX", ...).
    static bool familyFromName(const std::string &name, GBIUCode &family);

private:
    HeadlessRenderer() = default;

    std::unique_ptr<orvane::RenderInterface> renderInterface;
    std::unique_ptr<orvane::RenderDevice> renderDevice;
    std::unique_ptr<RenderWorker> renderWorker;
    std::unique_ptr<BufferUploader> uploader;
    std::vector<uint8_t> memory; // host word order
    std::unique_ptr<State> state;
    std::unique_ptr<Interpreter> interpreter;
};

} // namespace testing
} // namespace Lumir

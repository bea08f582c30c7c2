// Moves framebuffer pixels between their RAM form (4, 8, 16 or 32 bits per
// pixel, rows of `width` pixels, console byte order) and the GPU.
//
// `copyFromRAM` uploads a RAM image, decodes it on the GPU into a
// FramebufferChange and compares it with the previous upload, so that only
// the pixels the CPU really changed are drawn over a render target later.
// `copyToNative` encodes rows of a render target back into the RAM form
// (dithered when asked) and queues them for read-back; `copyToRAM` copies
// the queued rows out once the GPU has run, in the same order.
//
// Within one frame every upload, and every write-back that must grow, moves
// on to a further read buffer, so the previous RAM image stays available for
// the comparison; `resetBufferHistory` between frames keeps only the latest
// one (as entry 0, which the next frame's first upload compares against).
//
// Used on the thread that owns the worker it is given; `copyFromRAM` blocks
// that thread until the GPU has counted the changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lumir/lumir_descriptor_sets.h"
#include "orvane/render_interface.h"

namespace Lumir {

class RenderWorker;
class ShaderLibrary;
struct RenderTarget;
struct FramebufferChange;

class NativeTarget {
public:
    // One GPU copy of a framebuffer's RAM image.
    struct ReadBuffer {
        std::unique_ptr<orvane::RenderBuffer> buffer;       // default heap, storage, formatted, writable
        std::unique_ptr<orvane::RenderBuffer> uploadBuffer; // upload heap, same size
        // Views for reading it as the new image, as the previous image, and
        // for writing it; each remembers the pixel size it was made for.
        std::unique_ptr<orvane::RenderBufferFormattedView> readView, previousView, writeView;
        uint8_t readViewSiz = NoSiz, previousViewSiz = NoSiz, writeViewSiz = NoSiz;
        std::unique_ptr<FramebufferReadChangesDescriptorBufferSet> descriptorSet;
        uint32_t size = 0; // bytes of `buffer`
    };

    // One queued write-back.
    struct WriteBuffer {
        std::unique_ptr<FramebufferWriteDescriptorBufferSet> descriptorSet;
        std::unique_ptr<orvane::RenderBuffer> readbackBuffer;
        uint32_t size = 0;
        bool written = false; // rows were recorded into it this frame
    };

    static constexpr uint8_t NoSiz = 0xFF;

    std::unique_ptr<orvane::RenderBuffer> changeCounter;         // the changed-pixel count
    std::unique_ptr<orvane::RenderBuffer> changeCounterReadback; // 4 bytes, read-back heap
    std::unique_ptr<FramebufferClearChangesDescriptorSet> clearChangesSet;
    std::vector<ReadBuffer> readBuffers;
    uint32_t readBufferIndex = 0; // read buffers used since the last reset; the newest is this - 1
    std::vector<WriteBuffer> writeBuffers;
    uint32_t writeBufferIndex = 0;     // next write buffer copyToNative records into
    uint32_t writeBufferReadIndex = 0; // next write buffer copyToRAM reads

    // Uploads `height` rows of `data` (height x ((width << siz) >> 1) bytes),
    // decodes them into `change` and returns the changed-pixel count: every
    // pixel, without waiting, when `readAll` is set or on the first upload
    // since the last reset; otherwise the pixels whose words differ from the
    // previous upload, counted on the GPU: the worker's list (which must be
    // open) is ended, executed and waited for, then begun again.
    uint32_t copyFromRAM(RenderWorker *worker, FramebufferChange &change, uint32_t width, uint32_t height,
                         uint8_t siz, uint8_t fmt, const uint8_t *data, bool readAll,
                         const ShaderLibrary *shaderLibrary);
    // Records the encoding of rows [rowStart, rowEnd) of `target` (fmt 5:
    // depth) and their copy into a read-back buffer; the caller executes.
    void copyToNative(RenderWorker *worker, RenderTarget *target, uint32_t width, uint32_t rowStart, uint32_t rowEnd,
                      uint8_t siz, uint8_t fmt, uint32_t ditherPattern, uint32_t ditherRandomSeed,
                      const ShaderLibrary *shaderLibrary);
    // Copies the next queued rows, (rowEnd - rowStart) x rowBytes bytes in
    // console byte order (at most `maxBytes` of them, from the first), to
    // `data`; once per copyToNative, in its order, after the recorded work
    // has completed. False, with `data` untouched, when that copyToNative
    // recorded nothing (an empty area or target).
    bool copyToRAM(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint8_t siz, uint8_t *data,
                   uint64_t maxBytes = UINT64_MAX);
    void resetBufferHistory();
    void createReadBuffer(RenderWorker *worker, ReadBuffer &readBuffer, uint32_t size);

    // Formatted-view format of a pixel size: 8-bit for 4 and 8 bits, 16 and
    // 32 bits for the others; UNKNOWN for anything else.
    static orvane::RenderFormat getBufferFormat(uint8_t siz);
    static uint32_t getNativeSize(uint32_t width, uint32_t height, uint8_t siz) {
        return height * ((width << siz) >> 1);
    }
};

} // namespace Lumir

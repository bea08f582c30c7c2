/*
 * Moves images between RAM, native-format GPU buffers and render targets with compute shaders.
 * copyFromRAM uploads an image and reports how many pixels differ from the newest one.
 * copyToNative converts rows of a target and queues a readback, which copyToRAM later collects in
 * the same order, once the command list has executed and finished. Both directions share the
 * readBuffers list, whose newest entry is the image that uploads are compared with.
 * resetBufferHistory ends a round by carrying that newest image over to entry 0.
 */
#include "lumir/lumir_native_target.h"

#include <algorithm>
#include <cstring>

#include "lumir/lumir_framebuffer.h"
#include "lumir/lumir_render_target.h"
#include "lumir/lumir_render_worker.h"
#include "lumir/lumir_shader_library.h"

namespace Lumir {

namespace {

using orvane::RenderBarrierStage::COMPUTE;
using orvane::RenderBarrierStage::COPY;
using orvane::RenderBufferAccess::READ;
using orvane::RenderBufferAccess::WRITE;

// Sent as raw push constants, so the order and size of the fields must match what the shaders
// expect: nine 32-bit words, 36 bytes.
struct FbCommonCB {
    uint32_t offset[2];
    uint32_t resolution[2];
    uint32_t fmt;
    uint32_t siz;
    uint32_t ditherPattern;
    uint32_t ditherRandomSeed;
    uint32_t usesHDR;
};
static_assert(sizeof(FbCommonCB) == 36);

constexpr orvane::RenderBufferFlags ReadBufferFlags = orvane::RenderBufferFlag::STORAGE |
                                                      orvane::RenderBufferFlag::FORMATTED |
                                                      orvane::RenderBufferFlag::UNORDERED_ACCESS;

void bufferBarrier(orvane::RenderCommandList *list, uint32_t stages, const orvane::RenderBuffer *buffer,
                   uint32_t access) {
    const orvane::RenderBufferBarrier barrier{buffer, access};
    list->barriers(stages, &barrier, 1, nullptr, 0);
}

// A view of `buffer` for this pixel size, re-made when it was made for another.
orvane::RenderBufferFormattedView *viewFor(orvane::RenderBuffer *buffer,
                                           std::unique_ptr<orvane::RenderBufferFormattedView> &view,
                                           uint8_t &viewSiz, uint8_t siz) {
    if (view == nullptr || viewSiz != siz) {
        view = buffer->createBufferFormattedView(NativeTarget::getBufferFormat(siz));
        viewSiz = siz;
    }
    return view.get();
}

void dispatch(orvane::RenderCommandList *list, const ShaderLibrary::Entry &entry, const FbCommonCB &constants,
              orvane::RenderDescriptorSet *set0, orvane::RenderDescriptorSet *set1, uint32_t width, uint32_t rows) {
    list->setPipeline(entry.pipeline.get());
    list->setComputePipelineLayout(entry.pipelineLayout.get());
    list->setComputePushConstants(0, &constants);
    list->setComputeDescriptorSet(set0, 0);
    list->setComputeDescriptorSet(set1, 1);
    // A thread group covers 8 x 8 pixels, and the counts round up so that the edges are included:
    // a width of 321 needs 41 groups.
    list->dispatch((width + 7) / 8, (rows + 7) / 8, 1);
}

} // namespace

orvane::RenderFormat NativeTarget::getBufferFormat(uint8_t siz) {
    switch (siz) {
    // Size 0 packs two pixels into a byte, so it is accessed as whole bytes just like size 1.
    case 0:
    case 1: return orvane::RenderFormat::R8_UINT;
    case 2: return orvane::RenderFormat::R16_UINT;
    case 3: return orvane::RenderFormat::R32_UINT;
    default: return orvane::RenderFormat::UNKNOWN;
    }
}

void NativeTarget::createReadBuffer(RenderWorker *worker, ReadBuffer &readBuffer, uint32_t size) {
    // The views and the descriptor set refer to the old buffer, so they are released before it.
    // NoSiz makes viewFor build new views, and the upload buffer goes because its size followed
    // the old one; copyFromRAM makes it again on demand.
    readBuffer.descriptorSet.reset();
    readBuffer.readView.reset();
    readBuffer.previousView.reset();
    readBuffer.writeView.reset();
    readBuffer.readViewSiz = readBuffer.previousViewSiz = readBuffer.writeViewSiz = NoSiz;
    readBuffer.uploadBuffer.reset();
    readBuffer.buffer = worker->device->createBuffer(orvane::RenderBufferDesc::DefaultBuffer(size, ReadBufferFlags));
    readBuffer.size = size;
}

// Needs an open command list and at least getNativeSize(width, height, siz) bytes in data. Returns
// the number of changed pixels, which for a full read is the whole area.
uint32_t NativeTarget::copyFromRAM(RenderWorker *worker, FramebufferChange &change, uint32_t width, uint32_t height,
                                   uint8_t siz, uint8_t fmt, const uint8_t *data, bool readAll,
                                   const ShaderLibrary *shaderLibrary) {
    const uint32_t len = getNativeSize(width, height, siz);
    if (len == 0 || change.pixelTexture == nullptr || change.changedTexture == nullptr) {
        return 0; // an empty area holds no pixel
    }
    orvane::RenderDevice *device = worker->device;
    orvane::RenderCommandList *list = worker->commandList.get();
    if (changeCounter == nullptr) {
        changeCounter = device->createBuffer(orvane::RenderBufferDesc::DefaultBuffer(
            4, orvane::RenderBufferFlag::STORAGE | orvane::RenderBufferFlag::UNORDERED_ACCESS));
        changeCounterReadback = device->createBuffer(orvane::RenderBufferDesc::ReadbackBuffer(4));
        clearChangesSet = std::make_unique<FramebufferClearChangesDescriptorSet>(device);
        clearChangesSet->get()->setBuffer(clearChangesSet->gOutputCount, changeCounter.get(), 4);
    }

    // With no earlier image to compare with, or when readAll asks for it, every pixel counts as
    // changed. Once resetBufferHistory has left the index at 1, the next upload goes to entry 1
    // and is compared with entry 0.
    const bool full = readAll || readBufferIndex == 0 || readBuffers[readBufferIndex - 1].buffer == nullptr;
    // Growing the vector may move its entries, so the pointer and the reference below are taken
    // only afterwards.
    if (readBuffers.size() <= readBufferIndex) {
        readBuffers.resize(readBufferIndex + 1);
    }
    ReadBuffer *previous = full ? nullptr : &readBuffers[readBufferIndex - 1];
    ReadBuffer &current = readBuffers[readBufferIndex];
    readBufferIndex++;

    if (current.size < len) {
        createReadBuffer(worker, current, len);
    }
    // This is also missing when copyToNative made the entry, since that path fills the buffer on
    // the GPU and needs no upload.
    if (current.uploadBuffer == nullptr) {
        current.uploadBuffer = device->createBuffer(orvane::RenderBufferDesc::UploadBuffer(current.size));
    }
    orvane::RenderBufferFormattedView *readView =
        viewFor(current.buffer.get(), current.readView, current.readViewSiz, siz);
    if (current.descriptorSet == nullptr) {
        current.descriptorSet = std::make_unique<FramebufferReadChangesDescriptorBufferSet>(device);
    }
    orvane::RenderDescriptorSet *set = current.descriptorSet->get();
    set->setBuffer(current.descriptorSet->gNewInput, current.buffer.get(), 0, nullptr, readView);
    set->setBuffer(current.descriptorSet->gOutputCount, changeCounter.get(), 4);
    // An image last read with another pixel size gets a second view, so the view bound in its own
    // descriptor set is not replaced.
    if (previous != nullptr) {
        orvane::RenderBufferFormattedView *previousView =
            previous->readViewSiz == siz ? previous->readView.get()
                                         : viewFor(previous->buffer.get(), previous->previousView,
                                                   previous->previousViewSiz, siz);
        set->setBuffer(current.descriptorSet->gCurInput, previous->buffer.get(), 0, nullptr, previousView);
    }

    std::memcpy(current.uploadBuffer->map(), data, len);
    const orvane::RenderRange written{0, len};
    current.uploadBuffer->unmap(0, &written);

    // The counter is added to atomically: every barrier on it covers reads too.
    if (!full) {
        // Only a comparison uses the counter, so a full read skips the clear.
        bufferBarrier(list, COMPUTE, changeCounter.get(), READ | WRITE);
        list->setPipeline(shaderLibrary->fbChangesClear.pipeline.get());
        list->setComputePipelineLayout(shaderLibrary->fbChangesClear.pipelineLayout.get());
        list->setComputeDescriptorSet(clearChangesSet->get(), 0);
        list->dispatch(1, 1, 1);
        bufferBarrier(list, COMPUTE, changeCounter.get(), READ | WRITE);
    }
    bufferBarrier(list, COPY, current.buffer.get(), WRITE);
    list->copyBufferRegion(current.buffer->at(0), current.uploadBuffer->at(0), len);
    bufferBarrier(list, COMPUTE, current.buffer.get(), READ);

    bufferBarrier(list, COMPUTE, changeCounter.get(), READ | WRITE);
    const orvane::RenderTextureBarrier toGeneral[2] = {
        {change.pixelTexture.get(), orvane::RenderTextureLayout::GENERAL},
        {change.changedTexture.get(), orvane::RenderTextureLayout::GENERAL}};
    list->barriers(COMPUTE, nullptr, 0, toGeneral, 2);

    const FbCommonCB constants{{0, 0}, {width, height}, fmt, siz, 0, 0, shaderLibrary->usesHDR ? 1u : 0u};
    dispatch(list, full ? shaderLibrary->fbReadAnyFull : shaderLibrary->fbReadAnyChanges, constants, set,
             change.readSet->get(), width, height);

    const orvane::RenderTextureBarrier toRead[2] = {
        {change.pixelTexture.get(), orvane::RenderTextureLayout::SHADER_READ},
        {change.changedTexture.get(), orvane::RenderTextureLayout::SHADER_READ}};
    list->barriers(orvane::RenderBarrierStage::ALL, nullptr, 0, toRead, 2);

    // The count is known without a readback, so nothing is submitted here: an image of 320 x 240
    // returns 76800.
    if (full) {
        return width * height;
    }
    const orvane::RenderBufferBarrier toCopy[2] = {{changeCounter.get(), READ}, {changeCounterReadback.get(), WRITE}};
    list->barriers(COPY, toCopy, 2, nullptr, 0);
    list->copyBufferRegion(changeCounterReadback->at(0), changeCounter->at(0), 4);
    // The count exists only after the GPU has run, so everything recorded so far is submitted and
    // waited for. The list is then opened again so that the caller can go on recording.
    list->end();
    worker->execute();
    worker->wait();
    list->begin();
    const orvane::RenderRange range{0, 4};
    uint32_t count = 0;
    std::memcpy(&count, changeCounterReadback->map(0, &range), 4);
    changeCounterReadback->unmap(0, nullptr);
    return count;
}

void NativeTarget::copyToNative(RenderWorker *worker, RenderTarget *target, uint32_t width, uint32_t rowStart,
                                uint32_t rowEnd, uint8_t siz, uint8_t fmt, uint32_t ditherPattern,
                                uint32_t ditherRandomSeed, const ShaderLibrary *shaderLibrary) {
    orvane::RenderDevice *device = worker->device;
    orvane::RenderCommandList *list = worker->commandList.get();
    // A pixel takes half a byte at size 0 and doubles with each step: 320 pixels need 160 bytes at
    // size 0 and 640 at size 2. The total below counts from row 0, not rowStart, because the
    // buffer holds the image from its top.
    const uint32_t rowBytes = (width << siz) >> 1;
    const uint32_t need = rowEnd * rowBytes;

    // A write-back is queued even when it is empty, so copyToRAM calls stay
    // paired with their copyToNative.
    if (writeBuffers.size() <= writeBufferIndex) {
        writeBuffers.resize(writeBufferIndex + 1);
    }
    WriteBuffer &write = writeBuffers[writeBufferIndex++];
    // Entries are reused, so a flag left from an earlier use must be cleared before the early
    // return below.
    write.written = false;
    if (need == 0 || rowEnd <= rowStart || target == nullptr || target->isEmpty()) {
        return;
    }

    target->resolveTarget(worker, shaderLibrary);
    orvane::RenderTexture *input = target->getResolvedTexture();
    if (target->nativeTargetDescriptorSet == nullptr) {
        target->nativeTargetDescriptorSet = std::make_unique<FramebufferWriteDescriptorTextureSet>(device);
        target->nativeTargetDescriptorSet->get()->setTexture(target->nativeTargetDescriptorSet->gInput, input,
                                                             orvane::RenderTextureLayout::SHADER_READ,
                                                             target->getResolvedTextureView());
    }
    // Only depth chooses its shader by sample count; the other formats share the colour one.
    const bool depth = fmt == DepthImageFormat;
    const ShaderLibrary::Entry &program = !depth                     ? shaderLibrary->fbWriteColor
                                          : target->usesMultisampling() ? shaderLibrary->fbWriteDepthMS
                                                                        : shaderLibrary->fbWriteDepth;

    // A write-back may come before any upload. Once the list has an entry the index stays at 1 or
    // more, so the subtraction below cannot wrap.
    if (readBuffers.empty()) {
        readBuffers.resize(1);
        readBufferIndex = 1;
    }
    // Writing into the newest entry makes it the reference for the next copyFromRAM, so pixels
    // that RAM still holds as written back do not count as changed.
    ReadBuffer *newest = &readBuffers[readBufferIndex - 1];
    const orvane::RenderBuffer *grownFrom = nullptr;
    uint32_t grownFromSize = 0;
    if (newest->size < need) {
        if (newest->buffer != nullptr) {
            // The old entry keeps its buffer, which seeds the new one so the
            // rows earlier write-backs produced survive.
            grownFrom = newest->buffer.get();
            grownFromSize = newest->size;
            // grownFrom points to the buffer itself and not to the vector entry, so it stays valid
            // when the resize moves the entries.
            if (readBuffers.size() <= readBufferIndex) {
                readBuffers.resize(readBufferIndex + 1);
            }
            newest = &readBuffers[readBufferIndex++];
        }
        // The entry just taken may already be large enough from earlier use.
        if (newest->size < need) {
            createReadBuffer(worker, *newest, need);
        }
    }

    orvane::RenderBufferFormattedView *writeView =
        viewFor(newest->buffer.get(), newest->writeView, newest->writeViewSiz, siz);
    if (write.size < need) {
        write.readbackBuffer = device->createBuffer(orvane::RenderBufferDesc::ReadbackBuffer(need));
        write.size = need;
    }
    if (write.descriptorSet == nullptr) {
        write.descriptorSet = std::make_unique<FramebufferWriteDescriptorBufferSet>(device);
    }
    write.descriptorSet->get()->setBuffer(write.descriptorSet->gOutput, newest->buffer.get(), need, nullptr,
                                          writeView);

    // The old content must be in place before the dispatch, which writes only the rows from
    // rowStart up to rowEnd over it.
    if (grownFrom != nullptr) {
        const orvane::RenderBufferBarrier copyBarriers[2] = {{grownFrom, READ}, {newest->buffer.get(), WRITE}};
        list->barriers(COPY, copyBarriers, 2, nullptr, 0);
        list->copyBufferRegion(newest->buffer->at(0), orvane::RenderBufferReference(grownFrom), grownFromSize);
    }

    const orvane::RenderTextureBarrier inputBarrier{input, orvane::RenderTextureLayout::SHADER_READ};
    const orvane::RenderBufferBarrier outputBarrier{newest->buffer.get(), WRITE};
    list->barriers(COMPUTE, &outputBarrier, 1, &inputBarrier, 1);
    // The row offset puts the output at its place in the full image, while the dispatch covers
    // just rowEnd - rowStart rows.
    const FbCommonCB constants{{0, rowStart}, {width, rowEnd - rowStart}, fmt, siz, ditherPattern, ditherRandomSeed,
                               shaderLibrary->usesHDR ? 1u : 0u};
    dispatch(list, program, constants, write.descriptorSet->get(), target->nativeTargetDescriptorSet->get(), width,
             rowEnd - rowStart);

    const orvane::RenderBufferBarrier readBarriers[2] = {{newest->buffer.get(), READ}, {write.readbackBuffer.get(), WRITE}};
    list->barriers(COPY, readBarriers, 2, nullptr, 0);
    // Source and destination use the same byte offsets, so copyToRAM can find rows by their
    // number. At 640 bytes per row, rows 10 up to 20 occupy bytes 6400 up to 12800.
    list->copyBufferRegion(write.readbackBuffer->at(uint64_t(rowStart) * rowBytes),
                           newest->buffer->at(uint64_t(rowStart) * rowBytes), uint64_t(rowEnd - rowStart) * rowBytes);
    write.written = true;
}

// Call this once for each copyToNative, in the same order and with the same rows, width and size,
// after the GPU has finished the recorded copy. Other values would address the wrong bytes.
bool NativeTarget::copyToRAM(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint8_t siz, uint8_t *data,
                             uint64_t maxBytes) {
    if (writeBufferReadIndex >= writeBufferIndex) {
        return false;
    }
    // The entry is consumed even when the call fails below, which keeps later calls paired with
    // their own write-back.
    WriteBuffer &write = writeBuffers[writeBufferReadIndex++];
    const uint32_t rowBytes = (width << siz) >> 1;
    const uint64_t begin = uint64_t(rowStart) * rowBytes;
    const uint64_t end = uint64_t(rowEnd) * rowBytes;
    if (!write.written || end <= begin || end > write.size) {
        return false;
    }
    // maxBytes may cut the copy short, and the call still returns true, even when no byte is
    // copied.
    const size_t bytes = size_t(std::min(end - begin, maxBytes));
    if (bytes > 0) {
        const orvane::RenderRange range{begin, end};
        const auto *mapped = static_cast<const uint8_t *>(write.readbackBuffer->map(0, &range));
        // The source is offset by the first row, but data receives that row at its very start.
        std::memcpy(data, mapped + begin, bytes);
        write.readbackBuffer->unmap(0, nullptr);
    }
    return true;
}

void NativeTarget::resetBufferHistory() {
    // With four entries in use, entries 0 and 3 trade places and the next upload goes to entry 1.
    // When the index is 1, entry 0 already is the newest image.
    if (readBufferIndex >= 2) {
        // The next frame's first upload compares against entry 0, which
        // must hold the image uploaded or written last.
        std::swap(readBuffers[0], readBuffers[readBufferIndex - 1]);
        readBufferIndex = 1;
    }
    // Write-backs not collected by now are dropped, while their buffers stay allocated for reuse.
    writeBufferIndex = 0;
    writeBufferReadIndex = 0;
}

} // namespace Lumir

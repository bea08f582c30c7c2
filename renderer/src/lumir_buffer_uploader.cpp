/*
 * Copies CPU data into GPU buffers in two steps: a background thread fills mapped upload buffers,
 * and recorded commands copy those into the GPU buffers. submit stores the list, makes sure each
 * buffer pair is large enough and wakes the thread; wait blocks until the thread has finished the
 * list. The three commandList methods record, in order, the write barriers, the copies and the
 * read barriers. They walk the same stored list without taking a lock, so no submit may run at the
 * same time.
 */
#include "lumir/lumir_buffer_uploader.h"

#include <pthread.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "lumir/lumir_render_worker.h"

namespace Lumir {

namespace {
// Recording scratch, kept per thread so recording allocates nothing once
// the lists have grown.
thread_local std::vector<orvane::RenderBufferBarrier> beforeBarriers;
thread_local std::vector<orvane::RenderBufferBarrier> afterBarriers;
} // namespace

// Views go before the buffer they were created from.
void BufferPair::release() {
    while (!formattedViews.empty()) formattedViews.pop_back();
    gpuBuffer.reset();
    uploadBuffer.reset();
}

// Adds half again as headroom, so a slowly growing buffer is not recreated on each upload, then
// rounds up to a multiple of 256. For 1000 bytes: 1500, then 1536. For 0 the minimum of 256
// applies.
uint64_t uploadAllocationSize(uint64_t neededBytes) {
    const uint64_t grown = neededBytes + neededBytes / 2;
    const uint64_t wanted = grown < 256 ? 256 : grown;
    return (wanted + 255) & ~uint64_t(255);
}

BufferUploader::BufferUploader(orvane::RenderDevice *device) : device(device) {
    // threadRunning is set before the thread starts, so a destructor that
    // runs before the thread's first instruction still stops it.
    thread = std::thread(&BufferUploader::threadLoop, this);
}

// The flag changes under submitMutex so the thread cannot miss the wake-up between testing its
// condition and going to sleep. A list still pending when the thread sees the flag is not
// uploaded.
BufferUploader::~BufferUploader() {
    {
        std::lock_guard lock(submitMutex);
        threadRunning = false;
    }
    workCondition.notify_all();
    thread.join();
}

void BufferUploader::submit(RenderWorker *worker, const std::vector<Upload> &list) {
    submit(worker, list.data(), list.size());
}

// The list is copied but the data it points to is not, so the source memory must stay alive and
// unchanged until wait returns. The thread holds submitMutex while it copies, so a submit made
// during that time blocks until the copying ends.
void BufferUploader::submit(RenderWorker *worker, const Upload *list, size_t count) {
    {
        std::lock_guard lock(submitMutex);
        uploads.assign(list, list + count);
        updateResources(worker, uploads);
        // uploadPending is written with both mutexes held, so holding either is enough to read it.
        // Both writers lock submitMutex first and doneMutex second; reversing one could deadlock.
        std::lock_guard done(doneMutex);
        uploadPending = true;
    }
    workCondition.notify_all();
}

void BufferUploader::wait() {
    std::unique_lock lock(doneMutex);
    doneCondition.wait(lock, [this] { return !uploadPending; });
}

void BufferUploader::updateResources(RenderWorker *worker, std::vector<Upload> &list) {
    for (Upload &upload : list) {
        BufferPair &pair = *upload.bufferPair;
        const uint64_t needed = upload.end * upload.stride;
        const bool missing = pair.gpuBuffer == nullptr || pair.uploadBuffer == nullptr;
        // An existing pair is replaced only when a valid upload outgrows it. With 1536 bytes
        // allocated, a need of 1500 keeps the pair, while 1600 creates one of 2560.
        if (!missing && !(upload.valid() && pair.allocatedSize < needed)) {
            continue;
        }

        const uint64_t size = uploadAllocationSize(needed);
        // The old buffers are dropped here, so the GPU must be done with them before submit is
        // called.
        pair.release();
        pair.allocatedSize = 0;
        pair.uploadBuffer = device->createBuffer(orvane::RenderBufferDesc::UploadBuffer(size));
        pair.gpuBuffer = device->createBuffer(orvane::RenderBufferDesc::DefaultBuffer(size, upload.bufferFlags));
        if (pair.uploadBuffer == nullptr || pair.gpuBuffer == nullptr) {
            // A pair without both buffers keeps size 0 and is tried again by
            // the next upload; this one is dropped so nothing maps a null.
            fprintf(stderr, "[qrv gpu] buffer upload: could not create a pair of %" PRIu64 " bytes; upload skipped\n",
                    size);
            pair.release();
            upload.data = nullptr;
            continue;
        }
        for (uint32_t i = 0; i < upload.formats.count; i++) {
            pair.formattedViews.push_back(pair.gpuBuffer->createBufferFormattedView(upload.formats.values[i]));
        }
        pair.allocatedSize = size;
        // Fresh buffers hold nothing: copy the whole range from element 0.
        // An empty upload stays empty (it only gets its pair).
        if (upload.valid()) upload.begin = 0;
    }
    (void)worker;
}

void BufferUploader::threadLoop() {
    pthread_setname_np(pthread_self(), "Lumir Buffer");
    std::unique_lock lock(submitMutex);
    while (true) {
        // Waiting releases submitMutex, which is what lets submit get in. The condition also
        // covers a list submitted before the thread first got here.
        workCondition.wait(lock, [this] { return !threadRunning || uploadPending; });
        if (!threadRunning) {
            return;
        }
        for (const Upload &upload : uploads) {
            if (upload.valid()) {
                threadUpload(upload);
            }
        }
        {
            std::lock_guard done(doneMutex);
            uploadPending = false;
        }
        doneCondition.notify_all();
    }
}

// Offsets count from element 0 in both source and destination, so data must point to the start of
// the whole array, not to element begin. With begin 2, end 5 and stride 16, bytes 32 up to 80 are
// copied.
void BufferUploader::threadUpload(const Upload &upload) {
    const uint64_t first = upload.begin * upload.stride;
    const uint64_t last = upload.end * upload.stride;
    orvane::RenderBuffer *buffer = upload.bufferPair->uploadBuffer.get();
    auto *mapped = static_cast<uint8_t *>(buffer->map());
    std::memcpy(mapped + first, static_cast<const uint8_t *>(upload.data) + first, last - first);
    // The range passed to unmap names just the bytes written; its end is exclusive.
    const orvane::RenderRange written{first, last};
    buffer->unmap(0, &written);
}

void BufferUploader::commandListBeforeBarriers(RenderWorker *worker) {
    beforeBarriers.clear();
    for (const Upload &upload : uploads) {
        if (upload.valid()) {
            beforeBarriers.push_back({upload.bufferPair->gpuBuffer.get(), orvane::RenderBufferAccess::WRITE});
        }
    }
    if (!beforeBarriers.empty()) {
        worker->commandList->barriers(orvane::RenderBarrierStage::COPY, beforeBarriers.data(),
                                      uint32_t(beforeBarriers.size()), nullptr, 0);
    }
}

// Copies the same byte range that threadUpload fills, at equal offsets in both buffers. Bytes
// outside it keep their earlier contents in the GPU buffer.
void BufferUploader::commandListCopyResources(RenderWorker *worker) {
    for (const Upload &upload : uploads) {
        if (upload.valid()) {
            const uint64_t offset = upload.begin * upload.stride;
            worker->commandList->copyBufferRegion(upload.bufferPair->gpuBuffer->at(offset),
                                                  upload.bufferPair->uploadBuffer->at(offset),
                                                  (upload.end - upload.begin) * upload.stride);
        }
    }
}

// Must be recorded after the copies; it moves the same buffers from write to read access for all
// later stages.
void BufferUploader::commandListAfterBarriers(RenderWorker *worker) {
    afterBarriers.clear();
    for (const Upload &upload : uploads) {
        if (upload.valid()) {
            afterBarriers.push_back({upload.bufferPair->gpuBuffer.get(), orvane::RenderBufferAccess::READ});
        }
    }
    if (!afterBarriers.empty()) {
        worker->commandList->barriers(orvane::RenderBarrierStage::ALL, afterBarriers.data(),
                                      uint32_t(afterBarriers.size()), nullptr, 0);
    }
}

} // namespace Lumir

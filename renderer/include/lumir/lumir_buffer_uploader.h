// Moves CPU arrays into GPU buffers through staging buffers.
//
// Each array goes through a BufferPair: a staging buffer in the upload heap
// and a default-heap buffer that descriptor sets bind. `submit` (re)creates
// the pairs at once and hands the CPU copies into staging memory to the
// uploader's own thread "Lumir Buffer", so the caller can go on with other
// work until `wait`. The staging-to-GPU copies and their barriers are then
// recorded into a render worker's list by whoever records the frame:
//
//   submit -> (other CPU work) -> wait -> before-barriers -> copies -> after-barriers
//
// Owners of several uploaders record all before-barriers, then all copies,
// then all after-barriers. Buffers grow by 1.5x in steps of 256 bytes and
// never shrink. The staging buffers are reused by every submission: the
// copies recorded for one submission must have run on the GPU before the
// next submit reaches its thread copy (the uploader does not track the GPU).
//
// Threads: one caller at a time per uploader, plus the uploader's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "orvane/render_interface.h"

namespace Lumir {

class RenderWorker;

struct BufferPair {
    std::unique_ptr<orvane::RenderBuffer> uploadBuffer; // upload heap, no usage flags
    std::unique_ptr<orvane::RenderBuffer> gpuBuffer;    // default heap, the upload's flags
    // One view of gpuBuffer per format of the upload that last (re)created it.
    std::vector<std::unique_ptr<orvane::RenderBufferFormattedView>> formattedViews;
    uint64_t allocatedSize = 0; // bytes of both buffers; 0 before the first creation

    BufferPair() = default;
    BufferPair(BufferPair &&) = default;
    // Releases this pair's own objects in release()'s order before taking the other's.
    BufferPair &operator=(BufferPair &&other) noexcept {
        if (this != &other) {
            release();
            uploadBuffer = std::move(other.uploadBuffer);
            gpuBuffer = std::move(other.gpuBuffer);
            formattedViews = std::move(other.formattedViews);
            allocatedSize = other.allocatedSize;
            other.allocatedSize = 0;
        }
        return *this;
    }
    // Views first (last to first), then the GPU buffer, then the staging one.
    ~BufferPair() { release(); }
    void release();
};

// Smallest multiple of 256 not below max(256, floor(1.5 x needed)).
uint64_t uploadAllocationSize(uint64_t neededBytes);

class BufferUploader {
public:
    // Formatted views asked of a pair: a short list kept inline so building
    // uploads every frame allocates nothing.
    struct Formats {
        static constexpr uint32_t Max = 4;
        orvane::RenderFormat values[Max] = {};
        uint32_t count = 0;

        Formats() = default;
        Formats(std::initializer_list<orvane::RenderFormat> list) {
            for (orvane::RenderFormat format : list) {
                if (count < Max) values[count++] = format;
            }
        }
    };

    struct Upload {
        const void *data = nullptr; // element 0 of the source array; may be null
        uint64_t begin = 0;         // first element to copy
        uint64_t end = 0;           // one past the last element to copy
        uint64_t stride = 0;        // bytes per element
        orvane::RenderBufferFlags bufferFlags = 0;
        Formats formats;
        BufferPair *bufferPair = nullptr;

        bool valid() const { return data != nullptr && end > begin; }
    };

    // Starts the "Lumir Buffer" thread.
    explicit BufferUploader(orvane::RenderDevice *device);
    // Stops and joins the thread; the pairs are not touched.
    ~BufferUploader();
    BufferUploader(const BufferUploader &) = delete;
    BufferUploader &operator=(const BufferUploader &) = delete;

    // Copies `uploads`, (re)creates their pairs and wakes the thread. The
    // source arrays must stay alive and unchanged until `wait` returns. A
    // pair named by an invalid upload is still created (at 256 bytes) the
    // first time, so descriptor sets can always bind it.
    void submit(RenderWorker *worker, const std::vector<Upload> &uploads);
    void submit(RenderWorker *worker, const Upload *uploads, size_t count);
    // Blocks until the thread's copies of the last submission are done; at
    // once when nothing is pending.
    void wait();

    // Record into worker->commandList, from the list of the last submit;
    // call after `wait`. Lists without a valid upload record nothing.
    void commandListBeforeBarriers(RenderWorker *worker);
    void commandListCopyResources(RenderWorker *worker);
    void commandListAfterBarriers(RenderWorker *worker);

private:
    void updateResources(RenderWorker *worker, std::vector<Upload> &list);
    void threadLoop();
    void threadUpload(const Upload &upload);

    orvane::RenderDevice *device;
    std::vector<Upload> uploads;
    std::mutex submitMutex;
    std::mutex doneMutex;
    std::condition_variable workCondition;
    std::condition_variable doneCondition;
    bool uploadPending = false;
    bool threadRunning = true; // cleared under submitMutex by the destructor
    std::thread thread;        // last: started once every other member exists
};

} // namespace Lumir

// The present queue: the eight-entry ring between the frame state's screen
// updates and the present thread "Lumir Present", which puts frames on the
// screen.
//
// On every VI tick that shows something new the frame state fills
// `writeSlot()` and calls `advanceToNextPresent`. The thread takes entries
// in order. When several wait, all but the newest are skipped: their
// workloads are waited for, their counters and ids published, nothing is
// drawn. For the entry it draws it waits until the render thread finished
// the entry's workload, chooses the image (the render target of the
// framebuffer the VI scans out, a present candidate in "Skip Buffering",
// or a picture made from the entry's RDRAM copy when the framebuffer is not
// tracked), then shows the real frame and the generated frames of the game
// frame, evenly paced, waiting at most 34 ms for each generated one. Each
// frame's target is looked up and drawn under the present-target lock
// (`PresentSlots::targetMutex`), which is never held during those waits.
//
// Cursors: the frame state fills `writeCursor`, the thread takes
// `presentCursor` next, and `releaseCursor` is the oldest entry not yet
// released. The writer waits while advancing would reach `releaseCursor`,
// so at most seven entries are outstanding. A repeated entry (debugger
// pause) is not released and is taken again after `repeatLastPresent`.
//
// Everything that touches the GPU (swap chain, render targets, the VI
// renderer, the UI hook) is the `Output`'s; the ring, the choice of image,
// the frame counts, the pacing and the diagnostics are here and run with a
// fake output in tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "lumir/lumir_common.h"
#include "lumir/lumir_frame_pacing.h"
#include "lumir/lumir_framebuffer.h"
#include "lumir/lumir_present.h"
#include "lumir/lumir_vi.h"

namespace Lumir {

class FramebufferManager;
struct RenderTarget;

// Generated frames that did not arrive within the present thread's wait.
extern std::atomic<uint32_t> qrvHfrTimeouts;
// Presents numbered while "QRV_PRESENT_LUM" is set (the debug dumps' count).
extern std::atomic<uint32_t> qrvRtPresentCounter;

// The present thread's environment switches, read once per process.
struct PresentSwitches {
    bool lum = false;        // "QRV_PRESENT_LUM": ring log, luminance CSV, BMP dumps
    bool trace = false;      // "QRV_TRACE"
    bool presentLog = false; // "QRV_PRESENT_LOG"
    bool hfrLog = false;     // "QRV_HFR_LOG"
    bool hfrPace = false;    // "QRV_HFR_PACE"
    int32_t hfrTraceFirst = -1; // "QRV_HFR_TRACE" as "first,count"
    int32_t hfrTraceCount = 0;
    int32_t bmpStart = 600;      // "QRV_BMP_START"
    double bmpStartSeconds = -1; // "QRV_BMP_START_SEC"
    int32_t bmpCount = 13;       // "QRV_BMP_COUNT"
    int32_t bmpEvery = 0;        // "QRV_BMP_EVERY"
    int32_t lumEnd = 1500;       // "QRV_LUM_END"

    static PresentSwitches read();
    static const PresentSwitches &get();
};

// Pixels read back from a presented image: rows of `width` pixels, each
// B, G, R, A bytes, or four half floats (R, G, B, A) when `halfFloat`.
struct PresentReadback {
    uint32_t width = 0;
    uint32_t height = 0;
    bool halfFloat = false;
    std::vector<uint8_t> bytes;
};

// Converts a half-float HDR readback to 8-bit B, G, R, 255 pixels in the
// SDR range: each channel over `sdrScale`, clamped to 0-1, sRGB-encoded.
// Returns the mean and largest luminance in nits (80 nits per unit).
void hdrReadbackToBgra(const PresentReadback &readback, float sdrScale, std::vector<uint8_t> &bgra, double &meanNits,
                       double &maxNits);

// A 32-bit top-down BMP of `width` x `height` B, G, R, A pixels.
std::vector<uint8_t> encodeBmp(const uint8_t *bgra, uint32_t width, uint32_t height);

class PresentQueue final : public PresentQueueAccess {
public:
    static constexpr uint32_t RingSize = 8;
    // How long the thread waits for one generated frame.
    static constexpr auto GeneratedFrameWait = std::chrono::milliseconds(34);

    // Why an entry showed what it showed.
    enum class Reason : uint32_t { NotVisible = 0, Shown = 1, EmptyTarget = 2, Scratch = 3 };

    // One frame to draw into an acquired swap-chain image.
    struct FrameDraw {
        const Present *entry = nullptr;
        RenderTarget *source = nullptr; // null: a black frame
        PresentConfiguration configuration;
        bool interpolating = false; // more than one frame per game frame, or a refresh-rate mode
        Reason reason = Reason::NotVisible;
        uint32_t frameIndex = 0;
        PresentReadback *readback = nullptr; // filled when given
    };

    // The GPU half: swap chain, present worker, render targets, VI renderer
    // and UI hook. Called on the present thread only.
    struct Output {
        virtual ~Output() = default;
        // Swap-chain upkeep before an entry: resizes when needed (or when
        // `valid` is false) and re-detects the refresh rate. Returns whether
        // frames can be drawn.
        virtual bool upkeep(bool valid) = 0;
        // The swap chain has no drawable area.
        virtual bool isEmpty() = 0;
        // The window's refresh rate in hertz; 0 when unknown.
        virtual uint32_t refreshRate() = 0;
        // Performs the entry's framebuffer operations on the present worker.
        virtual void performOperations(const std::vector<FramebufferOperation> &operations,
                                       FramebufferChangePool &changePool) = 0;
        // The render target of a framebuffer; null when there is none.
        virtual RenderTarget *target(uint32_t address, uint32_t width, uint8_t siz) = 0;
        // The framebuffer's latest contents are in its target of another
        // type (a depth write): copy them into `target`.
        virtual void copyLastWrite(Framebuffer &framebuffer, RenderTarget *target) = 0;
        // A target holding the picture of `vi` decoded from `ramCopy`.
        virtual RenderTarget *scratch(const VI &vi, const std::vector<uint8_t> &ramCopy) = 0;
        // Entry `index` of the generated targets of interpolation slot
        // `list` (0-2); false past the list's end (the entry may be null).
        virtual bool interpolationTarget(uint32_t list, uint32_t index, RenderTarget *&target) = 0;
        // Acquires an image, draws the frame and the UI hook into it and
        // submits. False when no image could be acquired.
        virtual bool drawFrame(const FrameDraw &draw) = 0;
        // Presents the image drawn last. False when the swap chain broke.
        virtual bool present() = 0;
        // Waits for the previous present to be shown, where the device can.
        virtual void waitForPresent() {}
        // The CRT filter's electron-beam simulation.
        virtual bool beamActive() { return false; }
        // Presents one beam sub-frame while no entry waits.
        virtual void beamPresent(bool &valid) { (void)valid; }
        // The thread ends: leave no image or semaphore in use.
        virtual void finish() {}
    };

    struct External {
        Output *output = nullptr;
        WorkloadQueueAccess *workloads = nullptr;
        PresentSlots *shared = nullptr;
        FramebufferManager *framebuffers = nullptr; // the renderer's, read under `framebufferMutex()`
    };

    explicit PresentQueue(PresentSwitches switches = PresentSwitches::get());
    ~PresentQueue() override;
    PresentQueue(const PresentQueue &) = delete;
    PresentQueue &operator=(const PresentQueue &) = delete;

    // All three cursors and the present id back to 0. Only while stopped.
    void reset();
    // Starts "Lumir Present" on `external`.
    void setup(const External &external);
    // Stops and joins the thread; waiters return. Also run by the destructor.
    void stop();
    bool running() const { return running_.load(); }

    // The frame state's side.
    Present &writeSlot() override;
    Present &previousWriteSlot() override;
    void advanceToNextPresent() override;
    void repeatLastPresent() override;
    void waitForPresentId(uint64_t presentId) override;
    void waitForIdle() override;
    std::mutex &framebufferMutex() override { return storageMutex; }
    FramebufferChangePool &changePool() override { return sharedChangePool; }
    bool rdramView() const override { return skipFramebufferLookup_.load(); }
    bool skipFramebufferLookup() const override { return skipFramebufferLookup_.load(); }
    // Present times in milliseconds (written by the present thread).
    const ProfilingTimer &presentTimes() const { return presentTimer; }
    // The developer shortcut that shows every visible VI from RDRAM.
    void setSkipFramebufferLookup(bool skip) { skipFramebufferLookup_ = skip; }
    uint32_t previousWriteCursor() const;

    // Marks the current counter set fully presented.
    void skipInterpolation();

    // Observations.
    uint64_t presentedId() const;
    uint32_t releaseCursor() const;
    // Called (with the cursor lock held) each time the writer finds the
    // ring full and starts to wait.
    void setWriterStallObserver(std::function<void()> observer);
    // Replaces the pacing sleep before generated frames (tests).
    void setPacingSleep(std::function<void(Timer::TimePoint deadline)> sleep);
    // The last three VI states shown, kept by the present thread.
    VIHistory viHistory() const;

private:
    void threadLoop();
    void threadPresent(const Present &entry, bool &swapChainValid);
    void threadAdvanceBarrier();
    void notifyPresentId(const Present &entry);
    void markPresented(uint32_t setIndex, uint32_t mark);
    bool matchesHistory(const Framebuffer &framebuffer, const VI &vi) const;
    void paceUntil(Timer::TimePoint deadline);
    void readbackAndDump(const Present &entry, uint32_t shownAddress, const PresentReadback &readback,
                         uint32_t presentNumber);
    bool readbackWanted(uint32_t presentNumber);

    PresentSwitches switches;
    External ext;
    Present presents[RingSize];

    mutable std::mutex cursorMutex;
    std::condition_variable cursorChanged;
    uint32_t presentCursor = 0;
    uint32_t writeCursor = 0;
    uint32_t releaseCursor_ = 0;
    std::function<void()> writerStallObserver;

    mutable std::mutex presentIdMutex;
    std::condition_variable presentIdChanged;
    uint64_t presentId = 0;

    std::mutex idleMutex;
    std::mutex presentMutex;
    std::atomic<bool> running_{false};
    std::mutex storageMutex;
    FramebufferChangePool sharedChangePool;
    std::atomic<bool> skipFramebufferLookup_{false};

    // Present thread only (`viHistory` also read under `historyMutex`).
    mutable std::mutex historyMutex;
    VIHistory history;
    ProfilingTimer presentTimer{120};
    Timer::TimePoint lastPresentTime{};
    std::function<void(Timer::TimePoint)> pacingSleep;
    struct Diagnostics {
        uint32_t fbopCount = 0, blitCount = 0, scratchCount = 0, loopCount = 0;
        uint32_t presents = 0, black = 0, reasons[4] = {};
        FILE *ringLog = nullptr;
        FILE *lumLog = nullptr;
        uint32_t presentNumber = 0;
        Timer::TimePoint firstPresent{};
        bool firstPresentSeen = false;
        int64_t bmpBegin = 0; // B of the dump window
        int64_t bmpEnd = 0;   // E
        bool bmpWindowOpen = false;
        // Frame-interpolation report.
        Timer::TimePoint hfrSince{};
        uint32_t hfrPresents = 0, hfrGenerated = 0, hfrFresh = 0, hfrFallback = 0, hfrOlder = 0, hfrMaxPerGame = 0;
        int64_t hfrMaxAge = 0;
    } diag;

    std::thread thread;
};

} // namespace Lumir

/*
 * Runs a thread that takes presents from a ring, picks the render target for each and shows it,
 * followed by generated in-between frames when there are some. The writer fills writeSlot() and
 * publishes it with advanceToNextPresent(); the thread moves presentCursor when it takes an entry
 * and releaseCursor_ when it is done with it, and a full ring blocks the writer. Progress is
 * reported through the present id and through the presented mark of the shared slot, which other
 * threads may wait on, so both are updated even when a frame is skipped. Where several locks are
 * needed, the framebuffer lock comes before the target lock, and the shared slot mutex is taken
 * last and briefly. The helpers around this read diagnostic switches from the environment and
 * write luminance logs and BMP captures.
 */
#include "lumir/lumir_present_queue.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lumir/lumir_framebuffer_manager.h"
#include "lumir/lumir_game_frame.h"
#include "lumir/lumir_hdr_output.h"
#include "lumir/lumir_render_target.h"
#include "lumir/lumir_rsp.h"
#include "lumir/qrv_logic.h"

namespace Lumir {

// Counts waits for a generated frame that ran out of time; the once-a-second interpolation log
// prints it and sets it back to 0.
std::atomic<uint32_t> qrvHfrTimeouts{0};
// Number of the latest present, written only while the lum switch is on.
std::atomic<uint32_t> qrvRtPresentCounter{0};

namespace {

double steadyMilliseconds() {
    return std::chrono::duration<double, std::milli>(Timer::current().time_since_epoch()).count();
}

// The fallback applies only when the variable is not set. Text that is not a number goes through
// atoi and gives 0, not the fallback.
int32_t envInt(const char *name, int32_t fallback) {
    const char *value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

// Widens a half float to a float by rebuilding its bits: the exponent is moved from a bias of 15
// to one of 127. For example, 0x3C00 has exponent 15, which becomes 127 and gives 1.0.
float halfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // A subnormal has no implicit leading one, so the mantissa is shifted up until bit 10
            // is set and the exponent is lowered to match. For 0x0200 one shift is enough, e ends
            // at 0 and the exponent is 112, which is 2^-15.
            int e = -1;
            do {
                e++;
                mantissa <<= 1;
            } while ((mantissa & 0x400) == 0);
            bits = sign | uint32_t(127 - 15 - e) << 23 | (mantissa & 0x3FF) << 13;
        }
    } else if (exponent == 31) {
        // Infinity and NaN: the all-ones exponent is kept and the mantissa is carried over, so a
        // NaN stays a NaN.
        bits = sign | 0x7F800000 | mantissa << 13;
    } else {
        bits = sign | (exponent + 127 - 15) << 23 | mantissa << 13;
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Encodes a linear value with the sRGB curve. Values outside 0 to 1 are clipped first, so anything
// brighter than 1.0 becomes 255; a linear 0.5 becomes 188.
uint8_t srgbByte(float linear) {
    const float x = std::clamp(linear, 0.0f, 1.0f);
    const float encoded = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
    return uint8_t(std::lround(encoded * 255.0f));
}

// Writes a value low byte first, whatever the byte order of the machine. Four bytes must exist
// from the given position on; 54 is stored as 36 00 00 00 in hexadecimal.
void put32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) out[at + i] = uint8_t(v >> (8 * i));
}

} // namespace

PresentSwitches PresentSwitches::read() {
    PresentSwitches s;
    // These switches test only whether the variable exists, so a value of "0" turns them on as
    // well.
    s.lum = std::getenv("QRV_PRESENT_LUM") != nullptr;
    s.trace = std::getenv("QRV_TRACE") != nullptr;
    s.presentLog = std::getenv("QRV_PRESENT_LOG") != nullptr;
    s.hfrLog = std::getenv("QRV_HFR_LOG") != nullptr;
    s.hfrPace = std::getenv("QRV_HFR_PACE") != nullptr;
    if (const char *t = std::getenv("QRV_HFR_TRACE"); t != nullptr) {
        int first = -1, count = 0;
        // A first number alone is accepted but leaves the count at 0, which traces nothing.
        // "500,3" traces presents 500, 501 and 502.
        if (std::sscanf(t, "%d,%d", &first, &count) >= 1) {
            s.hfrTraceFirst = first;
            s.hfrTraceCount = count;
        }
    }
    s.bmpStart = envInt("QRV_BMP_START", 600);
    if (const char *v = std::getenv("QRV_BMP_START_SEC"); v != nullptr) s.bmpStartSeconds = std::atof(v);
    s.bmpCount = envInt("QRV_BMP_COUNT", 13);
    s.bmpEvery = envInt("QRV_BMP_EVERY", 0);
    s.lumEnd = envInt("QRV_LUM_END", 1500);
    return s;
}

// The environment is read once, on the first call, so later changes to it have no effect.
const PresentSwitches &PresentSwitches::get() {
    static const PresentSwitches switches = read();
    return switches;
}

// Turns half-float RGBA pixels into 8-bit BGRA and measures their luminance on the way. With no
// pixels, or fewer bytes than the size calls for, the output is sized but not converted and both
// figures stay 0.
void hdrReadbackToBgra(const PresentReadback &readback, float sdrScale, std::vector<uint8_t> &bgra, double &meanNits,
                       double &maxNits) {
    const size_t pixels = size_t(readback.width) * readback.height;
    bgra.resize(pixels * 4);
    meanNits = maxNits = 0.0;
    if (pixels == 0 || readback.bytes.size() < pixels * 8) return;
    // Dividing by the SDR scale brings SDR white back to 1.0: with a scale of 2.5, a stored 2.5
    // becomes 1.0 and then byte 255. A scale that is not positive leaves the values unscaled.
    const float inverse = sdrScale > 0.0f ? 1.0f / sdrScale : 1.0f;
    double sum = 0.0;
    for (size_t i = 0; i < pixels; i++) {
        uint16_t h[3];
        std::memcpy(h, readback.bytes.data() + i * 8, sizeof(h));
        const float r = halfToFloat(h[0]), g = halfToFloat(h[1]), b = halfToFloat(h[2]);
        // Luminance from linear Rec. 709 weights, with 1.0 standing for 80 nits; a grey of 2.5
        // therefore measures 200 nits. It uses the value before the SDR scale is divided out.
        const double nits = (0.2126 * r + 0.7152 * g + 0.0722 * b) * 80.0;
        sum += nits;
        maxNits = std::max(maxNits, nits);
        bgra[i * 4 + 0] = srgbByte(b * inverse);
        bgra[i * 4 + 1] = srgbByte(g * inverse);
        bgra[i * 4 + 2] = srgbByte(r * inverse);
        bgra[i * 4 + 3] = 255;
    }
    meanNits = sum / double(pixels);
}

// Writes an uncompressed 32-bit BMP: a 14-byte file header, a 40-byte info header, then the
// pixels. Rows of 4-byte pixels need no padding, so a 2x2 image has 16 bytes of pixels and a file
// size of 70. The input must hold width times height BGRA pixels.
std::vector<uint8_t> encodeBmp(const uint8_t *bgra, uint32_t width, uint32_t height) {
    const uint32_t imageSize = 4 * width * height;
    std::vector<uint8_t> out(54 + size_t(imageSize), 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, 54 + imageSize);
    put32(out, 10, 54);
    put32(out, 14, 40);
    put32(out, 18, width);
    put32(out, 22, uint32_t(-int32_t(height))); // negative: rows run top-down
    out[26] = 1;
    out[28] = 32;
    put32(out, 34, imageSize);
    if (imageSize != 0) std::memcpy(out.data() + 54, bgra, imageSize);
    return out;
}

PresentQueue::PresentQueue(PresentSwitches s) : switches(s) {}

PresentQueue::~PresentQueue() {
    // The thread writes to the log files, so it has to end before they are closed.
    stop();
    if (diag.ringLog != nullptr) std::fclose(diag.ringLog);
    if (diag.lumLog != nullptr) std::fclose(diag.lumLog);
}

// Equal cursors mean an empty ring, so this forgets pending entries without touching their
// contents. Nobody is notified, so threads already waiting do not wake because of it.
void PresentQueue::reset() {
    std::lock_guard lock(cursorMutex);
    presentCursor = writeCursor = releaseCursor_ = 0;
    std::lock_guard idLock(presentIdMutex);
    presentId = 0;
}

void PresentQueue::setup(const External &external) {
    assert(!running_.load() && external.output != nullptr && external.shared != nullptr);
    ext = external;
    // Set before the thread starts, because the loop tests it first and would otherwise end at
    // once.
    running_ = true;
    thread = std::thread([this] { threadLoop(); });
}

void PresentQueue::stop() {
    // The exchange lets only one caller go on, so a second stop(), such as the one in the
    // destructor, does nothing.
    if (!running_.exchange(false)) return;
    {
        // The notification is sent under the lock so that it cannot fall between another thread's
        // test of the running flag and its going to sleep, which would leave that thread waiting
        // for good.
        std::lock_guard lock(cursorMutex);
        cursorChanged.notify_all();
    }
    if (thread.joinable()) thread.join();
    // Threads waiting for a present id are let go as well, although their id may not have been
    // reached.
    std::lock_guard lock(presentIdMutex);
    presentIdChanged.notify_all();
}

// The lock covers only the reading of the cursor; the returned reference is used without it. The
// slot belongs to the writer until advanceToNextPresent() publishes it.
Present &PresentQueue::writeSlot() {
    std::lock_guard lock(cursorMutex);
    return presents[writeCursor];
}

Present &PresentQueue::previousWriteSlot() { return presents[previousWriteCursor()]; }

uint32_t PresentQueue::previousWriteCursor() const {
    std::lock_guard lock(cursorMutex);
    return writeCursor == 0 ? RingSize - 1 : writeCursor - 1;
}

// Publishes the slot just filled and moves to the next. The write cursor may not run into the
// release cursor, since equal cursors would look like an empty ring; in a ring of 4 this leaves at
// most 3 unreleased entries. Once the queue has stopped, the cursor moves on without waiting.
void PresentQueue::advanceToNextPresent() {
    std::unique_lock lock(cursorMutex);
    const uint32_t next = (writeCursor + 1) % RingSize;
    // A full ring waits for the present thread to release an entry.
    if (releaseCursor_ == next && running_.load()) {
        // Called with cursorMutex held, just before the writer goes to sleep.
        if (writerStallObserver) writerStallObserver();
        cursorChanged.wait(lock, [&] { return releaseCursor_ != next || !running_.load(); });
    }
    writeCursor = next;
    cursorChanged.notify_all();
}

// Steps the present cursor back onto the last published entry, so that the thread takes it again:
// with the write cursor at 5, entry 4 is shown once more. The entry's repeat flag is not set here,
// yet the loop relies on it to avoid releasing the same slot twice.
void PresentQueue::repeatLastPresent() {
    std::lock_guard lock(cursorMutex);
    presentCursor = writeCursor == 0 ? RingSize - 1 : writeCursor - 1;
    cursorChanged.notify_all();
}

// The thread holds idleMutex while it works on an entry or a beam refresh, so getting the lock
// once means that work is over. Entries still pending in the ring are not waited for.
void PresentQueue::waitForIdle() { std::lock_guard lock(idleMutex); }

// Returns once this id or a later one is reached, or when the queue stops. Skipped entries report
// their id too, so returning does not prove that the picture was shown.
void PresentQueue::waitForPresentId(uint64_t id) {
    std::unique_lock lock(presentIdMutex);
    presentIdChanged.wait(lock, [&] { return presentId >= id || !running_.load(); });
}

void PresentQueue::notifyPresentId(const Present &entry) {
    std::lock_guard lock(presentIdMutex);
    presentId = entry.presentId;
    presentIdChanged.notify_all();
}

uint64_t PresentQueue::presentedId() const {
    std::lock_guard lock(presentIdMutex);
    return presentId;
}

uint32_t PresentQueue::releaseCursor() const {
    std::lock_guard lock(cursorMutex);
    return releaseCursor_;
}

void PresentQueue::setWriterStallObserver(std::function<void()> observer) {
    std::lock_guard lock(cursorMutex);
    writerStallObserver = std::move(observer);
}

// The present thread calls this function without taking a lock, so it should be set before setup()
// starts the thread. It takes the place of the whole wait in paceUntil().
void PresentQueue::setPacingSleep(std::function<void(Timer::TimePoint)> sleep) { pacingSleep = std::move(sleep); }

VIHistory PresentQueue::viHistory() const {
    std::lock_guard lock(historyMutex);
    return history;
}

// Marks every frame planned for the current slot as presented, so that a thread waiting for them
// to be shown goes on. Used when an entry is passed over and its generated frames will not be
// drawn.
void PresentQueue::skipInterpolation() {
    if (ext.shared == nullptr) return;
    std::lock_guard lock(ext.shared->mutex);
    PresentSlot &slot = ext.shared->currentSlot();
    slot.presented = slot.frameCount;
    ext.shared->condition.notify_all();
}

// The mark is a total for the slot, not an increment: passing the slot's frame count closes it.
void PresentQueue::markPresented(uint32_t setIndex, uint32_t mark) {
    std::lock_guard lock(ext.shared->mutex);
    ext.shared->slots[setIndex].presented = mark;
    ext.shared->condition.notify_all();
}

void PresentQueue::threadAdvanceBarrier() {
    std::lock_guard lock(cursorMutex);
    releaseCursor_ = (releaseCursor_ + 1) % RingSize;
    cursorChanged.notify_all();
}

void PresentQueue::threadLoop() {
    Thread::setCurrentThreadName("Lumir Present");
    Output &output = *ext.output;
    bool swapChainValid = output.upkeep(true);
    while (running_.load()) {
        uint32_t index;
        bool morePending;
        {
            std::unique_lock lock(cursorMutex);
            // With an empty ring and an active beam the screen still needs its next refresh. The
            // cursor lock is dropped first, so a writer can publish while this refresh is drawn.
            if (presentCursor == writeCursor && output.beamActive()) {
                lock.unlock();
                std::lock_guard idle(idleMutex);
                output.beamPresent(swapChainValid);
                continue;
            }
            cursorChanged.wait(lock, [&] { return presentCursor != writeCursor || !running_.load(); });
            // Stopping takes precedence over pending entries, which are then left unshown.
            if (!running_.load()) break;
            index = presentCursor;
            // Taking the entry moves only this cursor. The slot stays reserved until
            // threadAdvanceBarrier(), so the writer cannot overwrite it while it is being used.
            presentCursor = (presentCursor + 1) % RingSize;
            morePending = writeCursor != presentCursor;
            if (switches.lum) {
                if (diag.ringLog == nullptr) diag.ringLog = std::fopen("qrv_pring_log.csv", "w");
                if (diag.ringLog != nullptr) {
                    std::fprintf(diag.ringLog, "%.1f,proc,%u,%u,%d\n", steadyMilliseconds(), index, writeCursor,
                                 int(morePending));
                    std::fflush(diag.ringLog);
                }
            }
        }

        std::lock_guard idle(idleMutex);
        swapChainValid = output.upkeep(swapChainValid);
        const Present &entry = presents[index];
        // An entry with a newer one behind it is already out of date, and an empty chain has
        // nothing to draw on, so neither is drawn.
        const bool skip = morePending || output.isEmpty();
        // The wait applies to skipped entries too, so an entry's slot is not released before its
        // workload is reached.
        if (ext.workloads != nullptr) ext.workloads->waitForWorkloadId(entry.workloadId);
        if (!running_.load()) break;

        if (skip) {
            // Both calls stand in for what a drawn frame would report; without them, threads
            // waiting on the slot or on the id would stall.
            skipInterpolation();
            notifyPresentId(entry);
        } else {
            std::lock_guard present(presentMutex);
            threadPresent(entry, swapChainValid);
        }

        // A repeated entry gave its changes back and was released the first time it was shown.
        // Releasing it again would move the release cursor past a slot the writer has not had back
        // yet.
        if (!entry.repeat) {
            if (!presents[index].fbOperations.empty()) {
                // Every change the entry holds goes back to the pool, not only the first.
                std::lock_guard storage(storageMutex);
                for (const FramebufferOperation &op : presents[index].fbOperations) {
                    if (op.type == FramebufferOperation::WriteChanges) sharedChangePool.release(op.writeChanges.id);
                }
                presents[index].fbOperations.clear();
            }
            // Comes last, because the writer may refill the slot as soon as this returns.
            threadAdvanceBarrier();
        }
    }
    output.finish();
}

// Tells whether a framebuffer was shown by a recent VI that is compatible with the current one, by
// comparing address, width and pixel size. The history is pushed on the present thread, which is
// also where this runs, so it reads without historyMutex; a call from another thread would need
// that lock.
bool PresentQueue::matchesHistory(const Framebuffer &fb, const VI &vi) const {
    for (const VIHistory::Entry &h : history.entries) {
        if (fb.addressStart == h.vi.fbAddress() && fb.width == h.framebufferWidth && fb.siz == h.vi.fbSiz() &&
            h.vi.compatibleWith(vi)) {
            return true;
        }
    }
    return false;
}

// Sleeps until 1 ms before the deadline and yields in a loop for the rest, since a sleep may wake
// late. For a deadline 10 ms away that is about 9 ms asleep and 1 ms of yielding; a deadline
// already past returns at once.
void PresentQueue::paceUntil(Timer::TimePoint deadline) {
    if (pacingSleep) {
        pacingSleep(deadline);
        return;
    }
    const auto coarse = deadline - std::chrono::milliseconds(1);
    if (Timer::current() < coarse) std::this_thread::sleep_until(coarse);
    while (Timer::current() < deadline) std::this_thread::yield();
}

// Shows one entry in three stages: it performs the entry's framebuffer operations, chooses the
// target, then loops over the J frames to show. The chain's state is passed in and out by
// reference, so a failed draw or present here reaches the next upkeep().
void PresentQueue::threadPresent(const Present &entry, bool &swapChainValid) {
    Output &output = *ext.output;
    PresentSlots &shared = *ext.shared;
    PresentConfiguration config;
    {
        std::lock_guard lock(shared.configurationMutex);
        // Copied once, so that all frames of this entry use the same settings even if the host
        // changes them meanwhile.
        config = shared.configuration;
    }
    uint32_t setIndex, gameRate;
    {
        std::lock_guard lock(shared.mutex);
        // The slot is fixed here for the whole entry; the shared current index may move on while
        // the frames are being shown.
        setIndex = shared.current;
        gameRate = shared.gameRate;
    }
    const uint32_t S = config.sampleCount;

    if (!entry.fbOperations.empty()) {
        if (switches.trace) {
            for (const FramebufferOperation &op : entry.fbOperations) {
                const uint32_t n = diag.fbopCount++;
                if (n < 40 || n % 60 == 0) {
                    std::fprintf(stderr, "[qrv][fbop#%u] type=%u addr=0x%X\n", n, op.type,
                                 op.type == FramebufferOperation::WriteChanges ? op.writeChanges.address : 0u);
                }
            }
        }
        // The operations draw into render targets: the target lock, after
        // the framebuffer lock, keeps them from the render thread's.
        std::lock_guard storage(storageMutex);
        std::lock_guard targets(shared.targetMutex);
        output.performOperations(entry.fbOperations, sharedChangePool);
    }

    // Choosing the image.
    uint32_t J = 1;
    RenderTarget *chosen = nullptr;
    Reason reason = Reason::NotVisible;
    uint32_t shownAddress = 0;
    uint64_t serial = 0;
    bool realRepeat = false;
    // Held from the look-up of a target until its frame is drawn: the render
    // thread writes, resizes and destroys targets only under it, so every
    // target this thread draws stays alive and unchanged until the draw ends.
    // Never held while this thread waits for the render thread.
    std::unique_lock targetLock(shared.targetMutex, std::defer_lock);
    const VI &vi = entry.vi;
    if (vi.visible()) {
        Framebuffer *found = nullptr;
        std::unique_lock storage(storageMutex);
        if (!skipFramebufferLookup_.load() && ext.framebuffers != nullptr) found = ext.framebuffers->find(vi.fbAddress());
        if (found != nullptr) {
            Framebuffer *show = found;
            bool debuggerOverride = false;
            // A framebuffer picked in the debugger replaces the one found and also turns off the
            // history match below, so no candidate can take its place.
            if (entry.debuggerFramebufferSet) {
                if (Framebuffer *d = ext.framebuffers->find(entry.debuggerFramebufferAddress); d != nullptr) {
                    show = d;
                    debuggerOverride = true;
                }
            }
            std::vector<uint32_t> candidates;
            {
                std::lock_guard lock(shared.configurationMutex);
                candidates = shared.presentCandidates;
            }
            // Settles which framebuffers count as interpolated, and in SkipBuffering mode may show
            // an earlier one. The loop ends at the framebuffer being shown, so candidates after it
            // keep their flags. If the VI points at B and the candidates are A, B, C, all
            // matching, SkipBuffering shows A and stops there; another mode marks A and B and
            // shows B.
            for (uint32_t address : candidates) {
                Framebuffer *c = ext.framebuffers->find(address);
                if (c == nullptr) continue;
                c->interpolated = false;
                const bool matches = !debuggerOverride && matchesHistory(*c, vi);
                if (matches && config.presentationMode == PresentationMode::SkipBuffering) show = c;
                if (matches) c->interpolated = true;
                if (c == show) {
                    c->interpolated = true;
                    break;
                }
            }
            uint32_t count;
            {
                std::lock_guard lock(shared.mutex);
                count = shared.slots[setIndex].frameCount;
                // Address bits 10 and 11 choose one of four entries, so 0x100400 lands in entry 1.
                // Different addresses can share an entry, hence the full comparison; a serial of 0
                // then means the picture's run is not known.
                const uint32_t s = (show->addressStart >> 10) & 3;
                serial = shared.addressSlotAddress[s] == show->addressStart ? shared.addressSlotSerial[s] : 0;
            }
            // Only an interpolated framebuffer gets the slot's full frame count, which may be 0;
            // that case is handled before the loop.
            J = show->interpolated ? count : 1;
            targetLock.lock();
            chosen = output.target(show->addressStart, show->width, show->siz);
            if (J >= 2 && S < 2 && qrvInterpActive.load() && serial != 0) {
                std::lock_guard lock(shared.mutex);
                const uint32_t s = (show->addressStart >> 10) & 3;
                // If the last run had at least 4 frames and this address's picture is not marked
                // complete for its serial, frame 0 of the newest complete run is shown instead.
                // With realSerial 6, 7, 5 and realComplete 6, 4, 5, lists 0 and 2 are complete and
                // list 0 wins with serial 6.
                if (shared.lastRunLength >= 4 && shared.addressSlotComplete[s] != serial) {
                    int32_t newest = -1;
                    for (uint32_t i = 0; i < 3; i++) {
                        if (shared.realSerial[i] == shared.realComplete[i] &&
                            (newest < 0 || shared.realSerial[i] > shared.realSerial[newest])) {
                            newest = int32_t(i);
                        }
                    }
                    RenderTarget *first = nullptr;
                    if (newest >= 0 && output.interpolationTarget(uint32_t(newest), 0, first)) {
                        if (first != nullptr) chosen = first;
                        realRepeat = true;
                    }
                }
            }
            if (switches.trace && diag.blitCount++ % 61 == 0) {
                std::fprintf(stderr, "[qrv][blit#%u] addr=0x%X w=%u siz=%u empty=%d interp=%d\n", diag.blitCount - 1,
                             show->addressStart, show->width, unsigned(show->siz),
                             int(chosen == nullptr || chosen->isEmpty()), int(show->interpolated));
            }
            if (chosen == nullptr || chosen->isEmpty()) {
                reason = Reason::EmptyTarget;
                chosen = nullptr;
            } else {
                reason = Reason::Shown;
                shownAddress = show->addressStart;
                // Not done for a repeated generated frame, because the chosen target then does not
                // belong to this framebuffer.
                if (!realRepeat && show->lastWriteType == Framebuffer::Depth) output.copyLastWrite(*show, chosen);
            }
            if (!entry.repeat) {
                std::lock_guard lock(historyMutex);
                // A VI equal to the newest entry is not pushed again, so a still screen does not
                // push older VIs out of the history.
                if (!(history.top().vi == vi)) history.pushVI(vi, found->width);
            }
            // Multisampled, every frame of the game frame is a generated one,
            // each waited for first.
            if (S >= 2 && J >= 2) targetLock.unlock();
        } else {
            if (switches.trace && diag.scratchCount++ % 30 == 0) {
                std::fprintf(stderr, "[qrv][scratch-present#%u] fbAddr=0x%X (fb lookup MISSED)\n",
                             diag.scratchCount - 1, vi.fbAddress());
            }
            // The picture's target is looked up (and made) under the
            // framebuffer lock, which guards the target map.
            targetLock.lock();
            // J stays 1 on this path: a picture made from RAM has no generated frames. The target
            // lock stays held until it is drawn.
            chosen = output.scratch(vi, entry.ramCopy);
            storage.unlock();
            if (!entry.repeat) {
                std::lock_guard lock(historyMutex);
                if (!(history.top().vi == vi)) history.pushVI(vi, vi.fbSize().x);
            }
            reason = Reason::Scratch;
        }
    }

    if (switches.presentLog && diag.loopCount++ % 60 == 0) {
        uint32_t count, available;
        {
            std::lock_guard lock(shared.mutex);
            count = shared.slots[setIndex].frameCount;
            available = shared.slots[setIndex].published;
        }
        std::fprintf(stderr,
                     "[qrv][present-loop#%u] framesToPresent=%u counters.count=%u avail=%u target=%p swapValid=%d\n",
                     diag.loopCount - 1, J, count, available, static_cast<void *>(chosen), int(swapChainValid));
    }
    if (J < 1) {
        // Nothing planned: still let the graphics thread move on.
        notifyPresentId(entry);
        return;
    }

    // Even spacing is applied when the interpolation profile, the environment switch or an active
    // beam asks for it.
    const bool pace = qrvInterpolationProfile().pace || switches.hfrPace || output.beamActive();
    Timer::TimePoint gameFrameStart{};
    // Shows the frames in order and may shorten J on the way when a generated frame does not come.
    // Waits and marks go on even if the chain has become invalid, so the thread producing the
    // frames is not held up.
    for (uint32_t j = 0; j < J; j++) {
        RenderTarget *source = nullptr;
        int32_t sourceList = -1; // the generated-target list and entry `source` came from
        uint32_t sourceIndex = 0;
        uint32_t mark = 0;
        int64_t age = 0;
        if (J >= 2 && (S >= 2 || j > 0)) {
            // Below 2 samples, frame 0 is the real picture and generated frames follow, so j = 1
            // uses generated frame 0. From 2 samples up all frames are generated and j is used as
            // it is.
            const uint32_t k = S < 2 ? j - 1 : j;
            uint32_t available, count, presented;
            bool skipped, ready;
            {
                std::unique_lock lock(shared.mutex);
                PresentSlot &set = shared.slots[setIndex];
                // The wait ends when frame k has been published, or when the producer gave up with
                // exactly k frames done, in which case frame k will not come.
                const auto arrived = [&] { return set.published > k || (set.published == k && set.abandoned); };
                // The target lock is not held here, because the producer needs it to draw the
                // awaited frame. The time limit keeps a late frame from blocking the screen for
                // good.
                ready = shared.condition.wait_until(lock, Timer::current() + GeneratedFrameWait, arrived);
                available = set.published;
                count = set.frameCount;
                presented = set.presented;
                skipped = set.abandoned;
            }
            if (available > k) {
                mark = presented + 1;
            } else {
                if (!ready && !(available == k && skipped)) qrvHfrTimeouts++;
                // The frame did not come, so J drops to j or less, nothing is drawn in this pass
                // and the loop ends. With 4 frames planned, j = 2, k = 1 and only 1 published, J
                // becomes 1, and the mark of 4 closes the slot.
                J = std::min(j + 1, available);
                mark = count;
            }
            if (j < J) {
                if (!targetLock.owns_lock()) targetLock.lock();
                bool inRange = output.interpolationTarget(setIndex, k, source);
                if (!inRange) source = nullptr;
                sourceList = int32_t(setIndex);
                sourceIndex = k;
                // The age serves only the diagnostics: -1 means the serial is unknown, -2 that the
                // frame comes from the picture's own run.
                age = -1;
                if (serial != 0) {
                    uint64_t real, complete, parityReal;
                    {
                        std::lock_guard lock(shared.mutex);
                        real = shared.realSerial[serial % 3];
                        complete = shared.realComplete[serial % 3];
                        parityReal = shared.realSerial[setIndex];
                    }
                    age = int64_t(serial - parityReal);
                    RenderTarget *slotTarget = nullptr;
                    // A frame is used only if its list belongs to the same run as the real picture
                    // and that run is complete. Serial 7 looks in list 1 and needs both values
                    // there to be 7; otherwise the loop ends and the slot is closed, so that
                    // frames of another run are not mixed in.
                    if (real == serial && complete == serial &&
                        output.interpolationTarget(uint32_t(serial % 3), k, slotTarget) && slotTarget != nullptr) {
                        source = slotTarget;
                        sourceList = int32_t(serial % 3);
                        age = -2;
                    } else {
                        source = nullptr;
                        J = j;
                        mark = count;
                    }
                }
            }
        } else {
            source = chosen;
            // With a single frame the whole slot is closed at once. For the real picture ahead of
            // generated frames the mark stays 0 and nothing is reported, as the slot's marks then
            // count generated frames only.
            if (J == 1) {
                std::lock_guard lock(shared.mutex);
                mark = shared.slots[setIndex].frameCount;
            }
        }

        const bool present = j < J && swapChainValid;
        if (switches.hfrLog && present) {
            diag.hfrPresents++;
            if (j > 0) {
                diag.hfrGenerated++;
                if (age == -2) {
                    diag.hfrFresh++;
                } else {
                    diag.hfrFallback++;
                    if (age > 0) diag.hfrOlder++;
                    diag.hfrMaxAge = std::max(diag.hfrMaxAge, age);
                }
            }
            diag.hfrMaxPerGame = std::max(diag.hfrMaxPerGame, J);
            const Timer::TimePoint now = Timer::current();
            // The first present starts the one-second window. Each report divides by the time that
            // really passed and then clears the counters, including the shared ones, which
            // exchange() reads and resets in one step.
            if (diag.hfrSince == Timer::TimePoint{}) diag.hfrSince = now;
            const double elapsed = std::chrono::duration<double>(now - diag.hfrSince).count();
            if (elapsed >= 1.0) {
                std::fprintf(stderr,
                             "[qrv hfr] %.1f presents/s, %.1f interpolated/s, max %u per game frame | in-between: "
                             "fresh %u fallback %u (older run %u, max age %lld) | wait timeouts %u | 3D matrices %u, "
                             "camera-independent %u, paired %u | passes compared %u, ids %u, id matches %u\n",
                             diag.hfrPresents / elapsed, diag.hfrGenerated / elapsed, diag.hfrMaxPerGame,
                             diag.hfrFresh, diag.hfrFallback, diag.hfrOlder, (long long)diag.hfrMaxAge,
                             qrvHfrTimeouts.exchange(0), qrvHfrForced.exchange(0), qrvHfrPure.exchange(0),
                             qrvHfrPurePairs.exchange(0), qrvHfrWorkloadsCompared.exchange(0), qrvHfrIds.exchange(0),
                             qrvHfrIdPairs.exchange(0));
                diag.hfrSince = now;
                diag.hfrPresents = diag.hfrGenerated = diag.hfrFresh = diag.hfrFallback = diag.hfrOlder = 0;
                diag.hfrMaxPerGame = 0;
                diag.hfrMaxAge = 0;
            }
        }
        if (switches.hfrTraceFirst >= 0 && present) {
            // The counter is raised further down, just before the draw, so this present's number
            // is one higher.
            const int64_t n = int64_t(qrvRtPresentCounter.load()) + 1;
            if (n >= switches.hfrTraceFirst && n < int64_t(switches.hfrTraceFirst) + switches.hfrTraceCount) {
                std::lock_guard lock(shared.mutex);
                const PresentSlot &set = shared.slots[setIndex];
                std::fprintf(stderr,
                             "[qrv hfr trace] n=%lld i=%u/%u set=%u avail=%u count=%u presented=%u skipped=%d "
                             "serial=%llu src=%s realRepeat=%d target=%p empty=%d\n",
                             (long long)n, j, J, setIndex, set.published, set.frameCount, set.presented,
                             int(set.abandoned), (unsigned long long)serial,
                             j == 0 ? "real" : (age == -2 ? "slot" : "fallback"), int(realRepeat),
                             static_cast<void *>(source), source == nullptr ? -1 : int(source->isEmpty()));
            }
        }

        // The first frame sets the start time and later ones are held back to deadlines reckoned
        // from it, so a late frame does not shift those after it.
        if (present && J > 1 && gameRate != 0 && pace) {
            if (j == 0) {
                gameFrameStart = Timer::current();
            } else {
                // Not asleep with the target lock: the render thread may draw
                // meanwhile, so the generated target is looked up again.
                if (targetLock.owns_lock()) targetLock.unlock();
                paceUntil(QrvLogic::evenPresentTarget(gameFrameStart, int32_t(j), int32_t(J), gameRate));
                targetLock.lock();
                // The generated target may have been replaced while the lock was free, so the old
                // pointer must not be used. If the entry no longer exists, the frame is drawn
                // black.
                if (sourceList >= 0 && !output.interpolationTarget(uint32_t(sourceList), sourceIndex, source)) {
                    source = nullptr;
                }
            }
        }

        if (present) {
            uint32_t presentNumber = 0;
            bool readback = false;
            // Presents are numbered and read back only with this switch on, so the BMP settings
            // have no effect without it.
            if (switches.lum) {
                presentNumber = ++diag.presentNumber;
                qrvRtPresentCounter = presentNumber;
                readback = readbackWanted(presentNumber);
            }
            PresentReadback pixels;
            FrameDraw draw;
            draw.entry = &entry;
            draw.source = source;
            draw.configuration = config;
            draw.interpolating = J > 1 || config.refreshRateMode != 0;
            draw.reason = reason;
            draw.frameIndex = j;
            draw.readback = readback ? &pixels : nullptr;
            swapChainValid = output.drawFrame(draw);
            // A failed draw means no image was acquired, so the frame is not counted here and not
            // presented below.
            if (swapChainValid) {
                diag.presents++;
                if (source == nullptr) diag.black++;
                diag.reasons[uint32_t(reason)]++;
                if (diag.presents == 60) {
                    if (switches.presentLog) {
                        std::fprintf(stderr, "[qrv][present] last %u presents: black=%u | notvis=%u ok=%u empty=%u "
                                             "scratch=%u\n",
                                     diag.presents, diag.black, diag.reasons[0], diag.reasons[1], diag.reasons[2],
                                     diag.reasons[3]);
                    }
                    diag.presents = diag.black = 0;
                    std::fill(std::begin(diag.reasons), std::end(diag.reasons), 0u);
                }
                if (readback) readbackAndDump(entry, shownAddress, pixels, presentNumber);
            }
        }

        // Released before the waits below, so the render thread can draw while this one sleeps.
        // Only now, with the target drawn from, is the frame marked as presented.
        if (targetLock.owns_lock()) targetLock.unlock();
        if (mark != 0) markPresented(setIndex, mark);
        // The id is reported after the first frame, so a thread waiting for it does not also wait
        // for the in-between frames.
        if (j == 0) notifyPresentId(entry);

        if (present && swapChainValid) {
            if (QrvLogic::sleepFramePeriodBeforePresent(lastPresentTime != Timer::TimePoint{}, config.targetRate,
                                                        gameRate, output.beamActive())) {
                // Keeps one period of the target rate between presents: at 60 that is 16,666,666
                // ns after the last one. The lower limit of 1 avoids a division by zero.
                Timer::preciseSleepUntil(lastPresentTime +
                                         std::chrono::nanoseconds(1000000000ull / std::max(config.targetRate, 1u)));
            }
            output.waitForPresent();
            // Taken before present(), so any time spent blocked in that call counts towards the
            // next period and does not add to it.
            lastPresentTime = Timer::current();
            swapChainValid = output.present();
            presentTimer.logAndRestart();
        }
    }
}

// Decides whether present n is copied back, for the luminance log, the BMP files or both. The
// first call fixes the time origin and the window, so it must see the presents in order.
bool PresentQueue::readbackWanted(uint32_t n) {
    if (!diag.firstPresentSeen) {
        diag.firstPresentSeen = true;
        diag.firstPresent = Timer::current();
        // When the start is given in seconds, the window begins out of reach and opens below once
        // that time has passed.
        diag.bmpBegin = switches.bmpStartSeconds >= 0 ? INT64_MAX : switches.bmpStart;
        diag.bmpEnd = switches.lumEnd;
    }
    if (switches.bmpStartSeconds >= 0 && !diag.bmpWindowOpen) {
        const double seconds = std::chrono::duration<double>(Timer::current() - diag.firstPresent).count();
        if (seconds >= switches.bmpStartSeconds) {
            diag.bmpWindowOpen = true;
            diag.bmpBegin = n;
            const int64_t step = switches.bmpEvery >= 2 ? switches.bmpEvery : 1;
            // From present 700, with a step of 10 and a count of 13, the window ends at 830.
            diag.bmpEnd = diag.bmpBegin + step * switches.bmpCount;
            std::fprintf(stderr, "[qrv] BMP window starts at present %u (%.1f s)\n", n, seconds);
        }
    }
    // The first 239 presents are never read back, whatever the settings.
    if (n <= 239 || int64_t(n) > diag.bmpEnd) return false;
    // Without a step, and with the start given as a present number, presents before the BMP window
    // are read back too, for the luminance log alone. With a step of 10 starting at 600, only 600,
    // 610, 620 and so on are.
    if (switches.bmpEvery < 1) return int64_t(n) >= diag.bmpBegin || switches.bmpStartSeconds < 0;
    return int64_t(n) >= diag.bmpBegin && (int64_t(n) - diag.bmpBegin) % switches.bmpEvery == 0;
}

// Logs the mean brightness of one readback and, inside the BMP window, saves it as a file.
// Half-float pixels are converted first, so the code after that deals with 4 bytes per pixel in
// both cases.
void PresentQueue::readbackAndDump(const Present &entry, uint32_t shownAddress, const PresentReadback &readback,
                                   uint32_t n) {
    const uint32_t width = readback.width, height = readback.height;
    std::vector<uint8_t> converted;
    const uint8_t *pixels = readback.bytes.data();
    if (readback.halfFloat) {
        double mean = 0.0, max = 0.0;
        hdrReadbackToBgra(readback, HdrOutput::sdrScale(), converted, mean, max);
        std::fprintf(stderr, "[qrv hdr] present %u: mean %.0f nits, max %.0f nits\n", n, mean, max);
        pixels = converted.data();
    }
    // A readback shorter than its stated size is dropped before any pixel of it is read.
    if (readback.bytes.size() < size_t(width) * height * (readback.halfFloat ? 8 : 4)) return;

    double sum = 0.0;
    uint64_t samples = 0;
    // Takes every 8th pixel of every 8th row, which for 1920x1080 is 32,400 samples. The three
    // colour bytes are averaged with equal weight, so their order does not matter.
    for (uint32_t y = 0; y < height; y += 8) {
        for (uint32_t x = 0; x < width; x += 8) {
            const uint8_t *p = pixels + (size_t(y) * width + x) * 4;
            sum += (double(p[0]) + p[1] + p[2]) / 3.0;
            samples++;
        }
    }
    const double mean = samples != 0 ? sum / double(samples) : 0.0;
    // Opened on first use and kept open until the destructor; the flush after each row keeps the
    // log current if the program ends abruptly.
    if (diag.lumLog == nullptr) diag.lumLog = std::fopen("qrv_present_lum.csv", "w");
    if (diag.lumLog != nullptr) {
        std::fprintf(diag.lumLog, "%u,%.1f,0x%X,0x%X,%.2f\n", n, steadyMilliseconds(), entry.vi.fbAddress(),
                     shownAddress, mean);
        std::fflush(diag.lumLog);
    }

    const int64_t offset = int64_t(n) - diag.bmpBegin;
    // Without a step, a count of 13 saves offsets 0 to 12. With a step of 10 it allows offsets up
    // to 129, and as readbackWanted() lets only multiples of 10 through, that is again 13 files.
    const bool dump = switches.bmpEvery < 1 ? (offset >= 0 && offset < switches.bmpCount)
                                            : (offset >= 0 && offset / switches.bmpEvery < switches.bmpCount);
    if (!dump) return;
    char name[64];
    // The number is padded to four digits so the files sort in order: present 600 is saved as
    // qrv_present_0600.bmp in the working directory.
    std::snprintf(name, sizeof(name), "qrv_present_%04u.bmp", n);
    if (FILE *file = std::fopen(name, "wb"); file != nullptr) {
        const std::vector<uint8_t> bmp = encodeBmp(pixels, width, height);
        std::fwrite(bmp.data(), 1, bmp.size(), file);
        std::fclose(file);
    }
}

} // namespace Lumir

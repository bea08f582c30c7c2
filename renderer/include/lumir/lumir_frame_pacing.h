// Frame pacing of the render thread: how many displayed frames one game
// frame gets, with which interpolation weights, which of them may be
// skipped to keep within the game's period, and what the present thread is
// told through the two present slots.
//
// The pacer holds the render thread's state across workloads (tick totals,
// rate smoothing, the deferred publication of a run). Drawing a displayed
// frame is the `FrameSink`'s job and time comes from a replaceable clock,
// so the rules run without a GPU or a real clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "lumir/qrv_logic.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

// One of the two present slots the render thread fills and the present
// thread drains: frames published into it and shown from it.
struct PresentSlot {
    uint32_t presented = 0;
    uint32_t published = 0;
    uint32_t frameCount = 0;
    bool abandoned = false;
};

// What the present thread copies of the configuration for each entry.
struct PresentConfiguration {
    float2 resolutionScale{1.0f, 1.0f};
    PresentationMode presentationMode = PresentationMode::Console;
    bool removeBlackBorders = true;
    uint32_t refreshRateMode = 0; // the user configuration's: 0 Original, 1 Display, 2 Manual
    uint32_t filtering = 1;       // 0 Nearest, 1 Linear, 2 AntiAliasedPixelScaling
    uint32_t targetRate = 0;      // presents per second to aim for; 0 = none planned
    uint32_t sampleCount = 1;     // multisampling of the game's render targets
};

// The present slots and the run tables shared with the present thread;
// everything is guarded by `mutex`, and `condition` wakes either side.
// A slot is the present thread's counter set: `frameCount` frames planned
// for the game frame, `published` of them finished, `presented` shown, and
// `abandoned` when no more will come.
struct PresentSlots {
    std::mutex mutex;
    std::condition_variable condition;
    PresentSlot slots[2];
    uint32_t current = 0;
    uint32_t gameRate = 0; // of the workload rendered last
    uint32_t lastRunLength = 0; // layers of the last finished run
    // By run serial mod 3: the last run that rendered into, and that
    // completed, its generated targets.
    uint64_t realSerial[3] = {};
    uint64_t realComplete[3] = {};
    // By bits 10-11 of the target address: the address, the last run that
    // rendered to it and the last that completed.
    uint32_t addressSlotAddress[4] = {};
    uint64_t addressSlotSerial[4] = {};
    uint64_t addressSlotComplete[4] = {};

    // Guards `configuration` and `presentCandidates`; taken only for short copies.
    std::mutex configurationMutex;
    PresentConfiguration configuration;
    // Colour addresses of framebuffers the game may show, newest first.
    std::vector<uint32_t> presentCandidates;
    // Guards the render targets the render and present threads share (taken
    // after the framebuffer lock): the present thread holds it from the
    // look-up of a target until its draw has finished, the render thread
    // while it changes, resizes or destroys targets and until the GPU has
    // finished with them. Never held while waiting for the other thread.
    std::mutex targetMutex;

    PresentSlot &currentSlot() { return slots[current]; }
};

// The pacing switches of the environment, read once per process.
struct PacingSwitches {
    uint32_t hfrCap = 0;  // "QRV_HFR_CAP": frames per game frame at most; 0 = by rate
    bool noInterp = false; // "QRV_NO_INTERP"
    bool noSkip = false;   // "QRV_HFR_NOSKIP"
    bool sync = false;     // "QRV_HFR_SYNC"
    bool runLog = false;   // "QRV_RUN_LOG"
    bool prime = false;    // "QRV_HFR_PRIME"

    // Reads the environment now.
    static PacingSwitches read();
    // The values read on first use.
    static const PacingSwitches &get();
    // A set cap below 3 (or not a number) becomes 2; unset is 0.
    static uint32_t capFromText(const char *text);
};

// One displayed frame as the sink draws it.
struct DisplayedFrame {
    uint32_t index = 0;        // within the game frame
    float prevWeight = 0.0f;
    float curWeight = 1.0f;
    int32_t generatedTarget = -1; // index into the run's generated targets; -1 = the real target
    uint32_t overrideId = 0;      // 0 for the real target
    double frameDuration = 0.0;   // seconds
    // Generated targets (the first ones of the run's list) that start from
    // the real target's image before this frame is drawn; 0 = none.
    uint32_t primeTargets = 0;
};

struct FrameSink {
    virtual ~FrameSink() = default;
    virtual void renderFrame(const DisplayedFrame &frame) = 0;
};

// What the render thread knows of a workload when it paces it.
struct PacingInput {
    uint32_t targetRate = 0; // display rate to generate for; 0 = no generation
    uint32_t gameRate = 0;   // the workload's, before smoothing
    uint64_t presentId = 0;
    uint64_t runSerial = 0;
    uint32_t layer = 1;          // position in its run, from 1
    uint32_t lastRunLength = 0;  // layers of the last finished run
    uint32_t longestRecentRun = 0; // longest of the last eight runs
    uint32_t targetAddress = 0;    // colour address of the interpolation target
    bool haveTarget = false;       // an interpolation target was chosen
    bool repeat = false;
    bool newRun = false;
    bool singleAddress = false; // no recent run of this address had two layers
    bool wasActive = false;     // frame interpolation was active before this workload
    uint32_t sampleCount = 1;
    float debuggerWeight = 1.0f; // the debugger view's weight, for repeats
    uint64_t startMicros = 0;    // clock at the start of the workload
};

// What the pacer decided for one workload.
struct PacingResult {
    bool generate = false;
    uint32_t gameRate = 0; // after smoothing
    uint32_t frames = 0;   // displayed frames planned
    uint32_t rendered = 0;
    uint32_t skipped = 0;
    uint32_t generatedTargets = 0; // generated targets the run needs
};

class FramePacer {
public:
    // Microseconds of a monotonic clock.
    using Clock = std::function<uint64_t()>;

    explicit FramePacer(PresentSlots &slots, PacingSwitches switches = PacingSwitches::get(), Clock clock = {});

    // Paces one workload and draws its displayed frames into `sink`. Sets
    // `qrvInterpActive` once matching ran (a non-zero target rate).
    PacingResult renderGameFrame(const PacingInput &input, FrameSink &sink);

    const QrvLogic::InterpolationTicks &ticks() const { return ticks_; }
    uint64_t now() const { return clock(); }

private:
    uint32_t smoothRate(const PacingInput &input);
    void openSlot(const PacingInput &input, bool generate, uint32_t frames);
    // Waits up to 34 ms on the slot condition until `done`.
    template <typename Done> void waitOnSlots(std::unique_lock<std::mutex> &lock, Done done);

    PresentSlots &slots;
    PacingSwitches switches;
    Clock clock;
    QrvLogic::InterpolationTicks ticks_;
    uint32_t ticksTarget = 0;
    uint32_t ticksRate = 0;
    uint32_t lastGoodRate = 0;
    uint32_t lastSubTargetRate = 0;
    uint32_t clampRun = 0;
    uint32_t runRate = 0;
    uint64_t lastSlotPresentId = 0;
    bool shortRun = false;
    uint64_t shortRunSerial = 0;
    struct PendingFlush {
        bool set = false;
        uint32_t slot = 0;
        uint64_t serial = 0;
        uint32_t address = 0;
        uint32_t frames = 0;
        uint32_t expectedLength = 0;
        uint32_t layer = 0;
    } pending;
};

// Where a workload stands among runs: consecutive workloads whose first
// framebuffer pair draws to the same colour image form a run, each of them
// one layer of it.
struct RunStep {
    uint32_t address = 0; // colour address the run is known by
    bool empty = false;   // the workload drew nothing and continues the last address
    bool newRun = false;
    bool singleAddress = false; // no recent run at this address had two layers
    bool wasActive = false;     // frame interpolation was active before it
    uint32_t layer = 0;         // from 1
    uint64_t runSerial = 0;
    uint32_t lastRunLength = 0;    // layers of the run before
    uint32_t longestRecentRun = 0; // longest of the last eight runs
};

class RunTracker {
public:
    // Places the next workload; `interpActive` is whether frame
    // interpolation was active before it.
    RunStep next(const Workload &workload, bool interpActive);

private:
    uint32_t lastAddress = 0;
    bool lastAddressValid = false;
    uint32_t addressRunCounter = 0;
    struct AddressRun {
        uint32_t address = 0;
        uint32_t length = 0;
    } addressHistory[8];
    uint32_t addressHistoryIndex = 0;
    uint32_t layer = 0;
    uint64_t runCounter = 0;
    uint32_t lastRunLength = 0;
    uint32_t runLengthHistory[8] = {};
    uint32_t runLengthIndex = 0;
};

} // namespace Lumir

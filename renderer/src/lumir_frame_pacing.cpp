/*
 * Paces a game that draws slower than the target rate by rendering several displayed frames for
 * one game frame and recording them in a pair of slots guarded by a mutex and condition.
 * RunTracker groups consecutive workloads with the same colour address into runs, numbering their
 * layers and remembering recent run lengths. The caller passes such run facts to FramePacer, which
 * smooths the measured rate, opens a slot, renders through the sink and then publishes the frames,
 * holds them as pending or marks the slot abandoned. Pending frames are settled when a later game
 * frame opens its slot, so calls must arrive in order.
 */
#include "lumir/lumir_frame_pacing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "lumir/lumir_common.h"

namespace Lumir {

namespace {

constexpr auto SlotWaitLimit = std::chrono::milliseconds(34);

// Reads the steady clock, so differences between two readings don't jump when the wall clock is
// changed.
uint64_t steadyMicros() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

double steadySeconds() { return double(steadyMicros()) / 1e6; }

} // namespace

// Unset text gives 0, while text that doesn't parse or is below 3 gives 2: "abc" and "-1" both
// become 2, and "5" stays 5.
uint32_t PacingSwitches::capFromText(const char *text) {
    if (text == nullptr) return 0;
    int value = 0;
    if (std::sscanf(text, "%d", &value) != 1 || value < 3) return 2;
    return uint32_t(value);
}

PacingSwitches PacingSwitches::read() {
    PacingSwitches s;
    s.hfrCap = capFromText(std::getenv("QRV_HFR_CAP"));
    // Presence alone turns this switch and the ones below on, so a value of "0" still enables
    // them.
    s.noInterp = std::getenv("QRV_NO_INTERP") != nullptr;
    s.noSkip = std::getenv("QRV_HFR_NOSKIP") != nullptr;
    s.sync = std::getenv("QRV_HFR_SYNC") != nullptr;
    s.runLog = std::getenv("QRV_RUN_LOG") != nullptr;
    s.prime = std::getenv("QRV_HFR_PRIME") != nullptr;
    return s;
}

// The environment is read once, on the first call; later changes to the variables have no effect
// here.
const PacingSwitches &PacingSwitches::get() {
    static const PacingSwitches switches = read();
    return switches;
}

// An empty clock falls back to the steady one. Whichever is used, PacingInput::startMicros must
// come from the same time base, because the two are subtracted.
FramePacer::FramePacer(PresentSlots &s, PacingSwitches sw, Clock c)
    : slots(s), switches(sw), clock(c ? std::move(c) : Clock(steadyMicros)) {}

// Releases the mutex while waiting and holds it again on return. The wait may end at the time
// limit with the condition still unmet, so callers carry on either way and a stalled presenter
// can't block rendering forever.
template <typename Done> void FramePacer::waitOnSlots(std::unique_lock<std::mutex> &lock, Done done) {
    slots.condition.wait_until(lock, std::chrono::steady_clock::now() + SlotWaitLimit, done);
}

uint32_t FramePacer::smoothRate(const PacingInput &input) {
    const bool active = qrvInterpActive.load();
    uint32_t rate = input.gameRate;
    if (rate != 0) {
        // While interpolation is active, a rate of 0 is replaced by the last non-zero one, so a
        // missing measurement doesn't stop generation.
        lastGoodRate = rate;
    } else if (lastGoodRate != 0 && active) {
        rate = lastGoodRate;
    }
    // A rate that jumps up to the target right after a lower one is most
    // likely a frame the game drew twice as fast by accident: keep the lower
    // rate for a while.
    const uint32_t target = input.targetRate;
    if (rate != 0 && rate < target) {
        lastSubTargetRate = rate;
        clampRun = 0;
    } else if (rate >= target && lastSubTargetRate != 0 && active && clampRun < 40) {
        // With a target of 60, a reading of 60 after 30 is returned as 30 for up to 40 calls, then
        // passes through. A new reading below the target rearms the clamp.
        rate = lastSubTargetRate;
        clampRun++;
    }
    // Every layer of a run uses the rate of the run's first layer.
    if (input.layer >= 2 && runRate != 0 && active) {
        rate = runRate;
    } else {
        runRate = rate;
    }
    return rate;
}

void FramePacer::openSlot(const PacingInput &input, bool generate, uint32_t frames) {
    std::unique_lock lock(slots.mutex);
    // A later layer of a generating run stays in the slot its first layer opened, even if the
    // present id has changed.
    const bool continuing =
        input.presentId == lastSlotPresentId || (generate && input.layer >= 2 && qrvInterpActive.load());
    // Frames held back in case another layer followed are settled here, before the slot flips or
    // its counters are cleared; publishShortRun decides between publishing and abandoning them.
    if (pending.set && !(generate && continuing)) {
        const bool published = QrvLogic::publishShortRun(pending.layer, pending.expectedLength);
        PresentSlot &slot = slots.slots[pending.slot];
        if (published) {
            slot.published = std::max(slot.published, pending.frames);
            slots.addressSlotComplete[(pending.address >> 10) & 3] = pending.serial;
            slots.realComplete[pending.serial % 3] = pending.serial;
        } else {
            slot.abandoned = true;
        }
        slots.condition.notify_all();
        if (switches.runLog) {
            std::fprintf(stderr, "[qrv run] t=%.3f present %llu serial %llu PENDING-FLUSH of serial %llu (%s) layer %u gen %d\n",
                         steadySeconds(), (unsigned long long)input.presentId, (unsigned long long)input.runSerial,
                         (unsigned long long)pending.serial, continuing ? "non-generating workload" : "new present",
                         pending.layer, generate ? 1 : 0);
        }
        pending.set = false;
    }
    if (continuing) {
        if (generate) {
            // The counters are about to be cleared, so wait while the slot is part way through
            // being presented.
            waitOnSlots(lock, [&] {
                const PresentSlot &slot = slots.currentSlot();
                return !(slot.presented > 0 && slot.presented < slot.published);
            });
        }
    } else {
        // Flips between the two slots. With sync on, the wait below lets the older contents of the
        // slot being reused finish presenting, unless they were abandoned.
        slots.current ^= 1;
        lastSlotPresentId = input.presentId;
        if (switches.sync && generate) {
            waitOnSlots(lock, [&] {
                const PresentSlot &slot = slots.currentSlot();
                return slot.abandoned || slot.presented >= slot.published;
            });
        }
    }
    PresentSlot &slot = slots.currentSlot();
    slot.presented = slot.published = 0;
    slot.abandoned = false;
    slot.frameCount = frames;
}

PacingResult FramePacer::renderGameFrame(const PacingInput &input, FrameSink &sink) {
    PacingResult result;
    // Cleared only at the start of a run, so one short or skipped layer keeps the rest of that run
    // from being published.
    if (input.newRun) shortRun = false;
    const uint32_t target = input.targetRate;
    const bool matched = target != 0;
    uint32_t rate = input.gameRate;
    if (matched) rate = smoothRate(input);

    bool generate = matched && rate != 0 && rate < target && !input.repeat && input.haveTarget && !switches.noInterp;
    // Set after smoothRate has run, so the first matched frame is smoothed with the flag as it was
    // before.
    if (matched) qrvInterpActive = true;
    generate = generate && ((input.singleAddress && input.newRun) || input.wasActive);
    // Tick state built for one target and rate pair doesn't carry over to another, nor across a
    // matched frame that isn't interpolated.
    if ((matched && !generate) || (generate && (target != ticksTarget || rate != ticksRate))) {
        ticks_.reset();
        ticksTarget = target;
        ticksRate = rate;
    }

    uint32_t frames = 1;
    double frameDuration = rate != 0 ? 1.0 / rate : 1.0 / 30.0;
    if (generate) {
        const uint32_t perGame = QrvLogic::framesPerGameFrame(target, rate, switches.hfrCap);
        frames = ticks_.beginGameFrame(target, rate, switches.hfrCap);
        frameDuration = 1.0 / target;
        uint32_t byRate = target / rate;
        if (byRate < 3) byRate = 2;
        // For target 60 and rate 20, byRate is 3; if perGame is also 3 and only 2 frames are due,
        // the run counts as short.
        if (frames < std::min(perGame, byRate)) shortRun = true;
    }
    {
        std::lock_guard lock(slots.mutex);
        slots.gameRate = rate;
        slots.lastRunLength = input.lastRunLength;
    }
    openSlot(input, generate, frames);

    const bool realFirst = input.sampleCount < 2 || !generate;
    result.generate = generate;
    result.gameRate = rate;
    result.frames = frames;
    // When the first frame is the real one it needs no generated target, so 3 frames use 2
    // targets. The check on frames keeps the unsigned subtraction from wrapping.
    result.generatedTargets = frames - ((realFirst && frames > 0) ? 1 : 0);

    // Frames that cannot start within their share of the game's period, or
    // would not end before it, are skipped rather than delaying the next
    // game frame.
    const int64_t period = rate != 0 ? int64_t(1000000 / rate) : 0;
    // Signed arithmetic matters: a late start makes remaining negative, and then the later frames
    // are skipped. At rate 20 the period is 50000; with 5000 already gone and 3 frames, perFrame
    // is 15000.
    const int64_t before = int64_t(clock() - input.startMicros);
    const int64_t remaining = period - before;
    const int64_t perFrame = frames != 0 ? remaining / int64_t(frames) : 0;
    const uint32_t serialSlot = uint32_t(input.runSerial % 3);
    const uint32_t addressSlot = (input.targetAddress >> 10) & 3;
    uint64_t renderMicros = 0;
    uint32_t targetIndex = 0;
    const bool prime = QrvLogic::primeGeneratedTargets(switches.prime || qrvInterpolationProfile().prime, generate,
                                                       input.sampleCount >= 2, input.layer);
    for (uint32_t i = 0; i < frames; i++) {
        // Frame 0 is exempt, so a game frame is shown however late it is.
        if (i > 0 && period != 0 && !switches.noSkip) {
            const int64_t spent = int64_t(clock() - input.startMicros) - before;
            const int64_t average = result.rendered != 0 ? int64_t(renderMicros / result.rendered) : 0;
            if (spent > perFrame * int64_t(i) || spent + average > remaining) {
                ticks_.skip(rate, 1);
                result.skipped++;
                shortRun = true;
                continue;
            }
        }
        DisplayedFrame frame;
        frame.index = i;
        if (i == 0 && prime && frames >= 2) frame.primeTargets = frames - 1;
        frame.frameDuration = frameDuration;
        if (generate) {
            std::tie(frame.prevWeight, frame.curWeight) = ticks_.advance(target, rate);
            if (i > 0 || !realFirst) {
                frame.generatedTarget = int32_t(targetIndex);
                // Adding 1 keeps the id non-zero, and the stride of 64 separates runs: serial slot
                // 2 with target 0 gives 129. Ids repeat after three serials.
                frame.overrideId = targetIndex + serialSlot * 64 + 1;
                targetIndex++;
            }
        } else if (input.repeat) {
            frame.curWeight = input.debuggerWeight;
            frame.prevWeight = 1.0f - input.debuggerWeight;
        }
        const uint64_t start = clock();
        sink.renderFrame(frame);
        renderMicros += clock() - start;
        result.rendered++;
        if (!generate) continue;

        // Taken after rendering, so the sink never runs with the slot mutex held by this function.
        std::lock_guard lock(slots.mutex);
        if (frame.generatedTarget >= 0) {
            slots.realSerial[serialSlot] = input.runSerial;
        } else {
            slots.addressSlotAddress[addressSlot] = input.targetAddress;
            slots.addressSlotSerial[addressSlot] = input.runSerial;
        }
        if (frame.generatedTarget < 0) continue;
        const uint32_t expectedLayers = std::max(input.longestRecentRun, std::max(input.lastRunLength, 1u));
        // Single-sample runs are complete once they reach the longest recent length. If that is 2,
        // layer 1 stays pending and layer 2 publishes.
        const bool runComplete = input.sampleCount > 1 || input.layer >= expectedLayers;
        const bool publishNow = runComplete && !shortRun;
        if (publishNow) {
            slots.addressSlotComplete[addressSlot] = input.runSerial;
            slots.realComplete[serialSlot] = input.runSerial;
        }
        PresentSlot &slot = slots.currentSlot();
        slot.abandoned = shortRun;
        if (publishNow) slot.published++;
        if (switches.runLog) {
            std::fprintf(stderr, "[qrv run] t=%.3f present %llu serial %llu layer %u/%u addr %06X frame %u/%u %s\n",
                         steadySeconds(), (unsigned long long)input.presentId, (unsigned long long)input.runSerial,
                         input.layer, expectedLayers, input.targetAddress, i, frames,
                         shortRun ? "DROP" : (publishNow ? "FLUSH" : "pending"));
        }
        if (!runComplete && !shortRun) {
            // Frame 0 is real for a single-sample run, so i is the number of generated frames so
            // far.
            pending = {true, slots.current, input.runSerial, input.targetAddress,
                       input.sampleCount < 2 ? i : i + 1, input.lastRunLength, input.layer};
        } else {
            pending.set = false;
        }
        slots.condition.notify_all();
    }
    // A skip leaves the loop body before the slot is updated, so skips after the last rendered
    // frame are recorded here and waiters woken.
    if (result.skipped != 0) {
        std::lock_guard lock(slots.mutex);
        slots.currentSlot().abandoned = true;
        slots.condition.notify_all();
    }
    return result;
}

RunStep RunTracker::next(const Workload &workload, bool interpActive) {
    RunStep step;
    uint32_t address = 0;
    bool empty = false;
    if (workload.fbPairCount > 0 && !workload.fbPairs.empty()) {
        address = workload.fbPairs[0].colorImage.address;
        const uint32_t count = std::min<uint32_t>(workload.fbPairCount, uint32_t(workload.fbPairs.size()));
        bool allEmpty = true;
        for (uint32_t i = 0; i < count && allEmpty; i++) allEmpty = workload.fbPairs[i].drawRect.isEmpty();
        empty = interpActive && allEmpty;
    } else {
        empty = interpActive;
    }
    // A workload that drew nothing belongs to the run before it.
    if (empty && lastAddressValid) address = lastAddress;

    bool newRun = true;
    if (lastAddressValid && address == lastAddress) {
        addressRunCounter++;
        newRun = false;
    } else {
        // The finished run's length is stored under its address, updating a matching entry or else
        // overwriting the oldest position in the ring of 8.
        if (lastAddressValid) {
            AddressRun *entry = nullptr;
            for (AddressRun &e : addressHistory) {
                if (e.address == lastAddress && e.length != 0) entry = &e;
            }
            if (entry == nullptr) {
                entry = &addressHistory[addressHistoryIndex];
                addressHistoryIndex = (addressHistoryIndex + 1) % 8;
            }
            *entry = {lastAddress, addressRunCounter};
        }
        addressRunCounter = 1;
    }
    // An address that recently had a run of two or more workloads is not treated as single, since
    // more layers may follow. For A, A, B, A, the last step reports false.
    step.singleAddress = true;
    for (const AddressRun &e : addressHistory) {
        if (e.address == address && e.length >= 2) step.singleAddress = false;
    }
    step.wasActive = interpActive;
    lastAddress = address;
    lastAddressValid = true;

    if (newRun) {
        // Layer is 0 before the first workload, when there is no finished run to record.
        if (layer > 0) {
            lastRunLength = layer;
            runLengthHistory[runLengthIndex] = layer;
            runLengthIndex = (runLengthIndex + 1) % 8;
        }
        runCounter++;
        layer = 1;
    } else {
        layer++;
    }
    step.address = address;
    step.empty = empty;
    step.newRun = newRun;
    step.layer = layer;
    step.runSerial = runCounter;
    step.lastRunLength = lastRunLength;
    // One long run keeps this maximum raised until eight more finished runs have pushed it out of
    // the history.
    step.longestRecentRun = *std::max_element(std::begin(runLengthHistory), std::end(runLengthHistory));
    return step;
}

} // namespace Lumir

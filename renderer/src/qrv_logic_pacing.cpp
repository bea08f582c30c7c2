/*
 * Decides how many frames to show per game frame, where each lies between two game states and when
 * it is due. InterpolationTicks counts a game frame as displayRate ticks and a shown frame as
 * gameRate ticks, so whole numbers keep both clocks exact. beginGameFrame adds one game frame and
 * returns the frames owed, then each advance call steps over one of them. The remaining functions
 * keep no state.
 */
#include <algorithm>
#include <cmath>

#include "lumir/qrv_logic.h"

namespace Lumir::QrvLogic {

uint32_t framesPerGameFrame(uint32_t displayRate, uint32_t gameRate, uint32_t override) {
    if (override != 0) {
        return override;
    }
    if (gameRate == 0) {
        return 2;
    }
    // Rounds to the nearest whole ratio: 165 over 60 gives 195 / 60 = 3, and 144 gives 174 / 60 =
    // 2.
    const uint32_t q = uint32_t((uint64_t(displayRate) + gameRate / 2) / gameRate);
    return q >= 3 ? q : 2;
}

uint32_t InterpolationTicks::beginGameFrame(uint32_t displayRate, uint32_t gameRate, uint32_t cap) {
    gameTicks += displayRate;
    // A backlog below zero (shown ahead of the game) presents nothing.
    if (gameRate == 0 || shownTicks >= gameTicks) {
        return 0;
    }
    const uint32_t frames = uint32_t((gameTicks - shownTicks) / gameRate);
    const uint32_t limit = cap != 0 ? cap : framesPerGameFrame(displayRate, gameRate, 0);
    if (frames > limit) {
        // Skips the surplus on the shown clock, so a backlog is not carried into later game
        // frames; a remainder shorter than one shown frame stays.
        shownTicks += uint64_t(frames - limit) * gameRate;
        return limit;
    }
    return frames;
}

std::pair<float, float> InterpolationTicks::advance(uint32_t displayRate, uint32_t gameRate) {
    const auto weight = [&](uint64_t shown) {
        if (displayRate == 0) {
            return 1.0f;
        }
        // 0 is the start of the newest game frame and 1 its end: at 60 over 20, from zeroed
        // clocks, three steps give 0 to 1/3, 1/3 to 2/3 and 2/3 to 1.
        const int64_t numerator = int64_t(shown) + int64_t(displayRate) - int64_t(gameTicks);
        return std::clamp(float(numerator) / float(displayRate), 0.0f, 1.0f);
    };
    const uint64_t before = shownTicks;
    shownTicks += gameRate;
    return {weight(before), weight(shownTicks)};
}

TimePoint evenPresentTarget(TimePoint base, int32_t index, int32_t count, uint32_t gameRate) {
    if (gameRate == 0 || count == 0) {
        return base;
    }
    const uint32_t period = 1000000u / gameRate;
    const int64_t offset = (int64_t(index) * int64_t(period)) / int64_t(count);
    return base + std::chrono::nanoseconds(offset * 1000);
}

bool sleepFramePeriodBeforePresent(bool haveLastPresent, uint32_t presentRate, uint32_t gameRate, bool beamActive) {
    return haveLastPresent && presentRate > gameRate && !beamActive;
}

BeamDecision decideBeam(uint32_t displayHz, bool vsync, bool interpolating, uint32_t interpolatedHz) {
    BeamDecision d;
    if (interpolating && interpolatedHz >= 61 && double(displayHz) / double(interpolatedHz) >= 1.95) {
        d.crtHz = double(interpolatedHz);
    }
    d.refreshesPerCrt = double(displayHz) / d.crtHz;
    if (!vsync) {
        d.reason = 1;
        d.refreshesPerCrt = 0.0;
    } else if (!(d.refreshesPerCrt >= 1.95)) {
        d.reason = 2;
        d.refreshesPerCrt = 0.0;
    }
    return d;
}

bool publishShortRun(uint32_t runPosition, uint32_t lastRunLength) { return runPosition >= lastRunLength; }

bool primeGeneratedTargets(bool enabled, bool generated, bool suppressed, uint32_t runPosition) {
    return enabled && generated && !suppressed && runPosition == 1;
}

bool generatedFrame(float weight) { return weight < 0.9999f; }

float windowResolutionMultiplier(uint32_t targetHeight, uint32_t sourceHeight, uint32_t factor) {
    const float f = factor != 0 ? float(factor) : 1.0f;
    if (targetHeight == 0 || sourceHeight == 0) {
        return f;
    }
    // Rounds up: 1080 over 240 gives 5.
    const uint32_t m = uint32_t((uint64_t(targetHeight) + sourceHeight - 1) / sourceHeight);
    return f * float(std::max(1u, m));
}

} // namespace Lumir::QrvLogic

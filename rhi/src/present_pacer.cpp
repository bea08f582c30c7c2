#include "orvane/present_pacer.h"

#include <algorithm>
#include <thread>

namespace orvane {

PresentPacer::Clock::time_point PresentPacer::admit(Clock::time_point now, uint32_t refreshRate) {
    const uint32_t rate = refreshRate != 0 ? refreshRate : FallbackRate;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1'000'000'000 / rate));
    // An allowance of two periods at most: a present after a pause may go at
    // once, and the one after it too, but no third.
    spent_ = std::max(spent_, now - 2 * period);
    const Clock::time_point go = std::max(now, spent_ + period);
    spent_ += period;
    return go;
}

void PresentPacer::pace(uint32_t refreshRate) {
    const Clock::time_point at = now();
    const Clock::time_point go = admit(at, refreshRate);
    if (go <= at) return;
    if (sleepUntil) {
        sleepUntil(go);
    } else {
        std::this_thread::sleep_until(go);
    }
}

} // namespace orvane

// Holds presents to the display's refresh rate where presenting does not
// wait for the display (a virtual display, a driver whose FIFO present
// returns at once). Each present spends one refresh period of an allowance
// that fills with time and holds two periods at most: presents that come at
// the display's pace on their own never wait, and over any stretch of time at
// most two more presents go out than the refresh rate allows.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace orvane {

class PresentPacer {
public:
    using Clock = std::chrono::steady_clock;
    // The rate assumed when the display reports none.
    static constexpr uint32_t FallbackRate = 60;

    // When a present asked for at `now` may go (`now` or later) on a display
    // of `refreshRate` hertz (0: unknown); counts the present.
    Clock::time_point admit(Clock::time_point now, uint32_t refreshRate);
    // Waits, through `sleepUntil`, until a present may go now.
    void pace(uint32_t refreshRate);

    // The clock and the wait (tests replace them).
    std::function<Clock::time_point()> now = Clock::now;
    std::function<void(Clock::time_point)> sleepUntil;

private:
    Clock::time_point spent_{};
};

} // namespace orvane

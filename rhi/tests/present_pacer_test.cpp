// Presents held to the display's refresh rate, on a clock of the test's own.
#include <gtest/gtest.h>

#include <vector>

#include "orvane/present_pacer.h"

namespace orvane {
namespace {

using Clock = PresentPacer::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);

Clock::duration period(uint32_t rate) { return std::chrono::nanoseconds(1'000'000'000 / rate); }

// A present that never waits for the display: each is asked for the moment
// the one before went out. The times they go at.
std::vector<Clock::time_point> unblockedPresents(PresentPacer& pacer, uint32_t rate, int count) {
    std::vector<Clock::time_point> gone;
    Clock::time_point now = t0;
    for (int i = 0; i < count; ++i) {
        now = pacer.admit(now, rate);
        gone.push_back(now);
    }
    return gone;
}

TEST(PresentPacer, PresentsThatDoNotWaitGoOutAtTheRefreshRateWithTwoAtMostAhead) {
    struct Case {
        uint32_t rate;      // as the display reports it
        uint32_t expected;  // what the pacer holds to
    };
    for (const Case c : {Case{60, 60}, Case{144, 144}, Case{30, 30}, Case{0, PresentPacer::FallbackRate}}) {
        SCOPED_TRACE(c.rate);
        PresentPacer pacer;
        const std::vector<Clock::time_point> gone = unblockedPresents(pacer, c.rate, 10 * int(c.expected));
        // The first two at once, then one a period.
        ASSERT_EQ(gone[0], t0);
        EXPECT_EQ(gone[1], t0);
        for (size_t i = 2; i < gone.size(); ++i) ASSERT_EQ(gone[i] - gone[i - 1], period(c.expected)) << i;
        // In any second, the rate and the two of the allowance at most.
        for (size_t i = 0; i < gone.size(); ++i) {
            size_t in_second = 0;
            for (size_t j = i; j < gone.size() && gone[j] - gone[i] < std::chrono::seconds(1); ++j) in_second++;
            ASSERT_LE(in_second, c.expected + 2) << i;
        }
    }
}

TEST(PresentPacer, PresentsAtTheDisplaysPaceNeverWaitEvenWithJitter) {
    PresentPacer pacer;
    Clock::time_point vsync = t0;
    for (int i = 0; i < 600; ++i) {
        vsync += period(60);
        // Up to 3 ms early or late, as a blocking present returns.
        const Clock::time_point asked = vsync + microseconds((i % 7 - 3) * 1000);
        ASSERT_EQ(pacer.admit(asked, 60), asked) << i;
    }
}

TEST(PresentPacer, AfterAPauseTwoGoAtOnceAndTheThirdWaitsAPeriod) {
    PresentPacer pacer;
    unblockedPresents(pacer, 60, 30);
    const Clock::time_point later = t0 + std::chrono::seconds(5);
    EXPECT_EQ(pacer.admit(later, 60), later);
    EXPECT_EQ(pacer.admit(later, 60), later);
    EXPECT_EQ(pacer.admit(later, 60), later + period(60));
}

TEST(PresentPacer, PaceWaitsThroughItsSleepOnlyWhenAPresentMustWait) {
    PresentPacer pacer;
    Clock::time_point now = t0;
    std::vector<Clock::time_point> sleeps;
    pacer.now = [&] { return now; };
    pacer.sleepUntil = [&](Clock::time_point until) { sleeps.push_back(until); };
    for (int i = 0; i < 4; ++i) pacer.pace(50);
    ASSERT_EQ(sleeps.size(), 2u);
    EXPECT_EQ(sleeps[0], t0 + period(50));
    EXPECT_EQ(sleeps[1], t0 + 2 * period(50));
    now += milliseconds(100);
    pacer.pace(50);
    EXPECT_EQ(sleeps.size(), 2u);
}

} // namespace
} // namespace orvane

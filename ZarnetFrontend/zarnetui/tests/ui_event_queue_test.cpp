// The UI's event queue while nothing drains it (no frame is drawn while the
// window is hidden, nor when the UI could not start).
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <thread>
#include <vector>

#include "zarnetui/ui_events.hpp"

namespace {

SDL_Event numbered(int n) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = n;
    return event;
}

std::vector<int> drain() {
    std::vector<int> codes;
    SDL_Event event;
    while (zarnetui::try_deque_event(event)) codes.push_back(event.user.code);
    return codes;
}

TEST(UiEventQueue, WithoutADrainItKeepsTheLatestEventsInOrderAndStaysBounded) {
    drain();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        constexpr int queued = 20000;
        for (int n = 0; n < queued; ++n) EXPECT_TRUE(zarnetui::queue_event(numbered(n))) << n;
        const std::vector<int> codes = drain();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.size(), 1024u);
        EXPECT_EQ(codes.back(), queued - 1);
        for (size_t i = 1; i < codes.size(); ++i) ASSERT_EQ(codes[i], codes[i - 1] + 1) << i;
    }
    // Drained, it takes events again.
    EXPECT_TRUE(zarnetui::queue_event(numbered(7)));
    EXPECT_EQ(drain(), std::vector<int>{7});
}

TEST(UiEventQueue, AProducerThreadDroppingOldEventsWhileTheDrawHookDrainsKeepsItsOrder) {
    drain();
    constexpr int queued = 50000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int n = 0; n < queued; ++n) zarnetui::queue_event(numbered(n));
        done.store(true);
    });
    std::vector<int> codes;
    for (bool last = false; !last;) {
        last = done.load();
        SDL_Event event;
        while (zarnetui::try_deque_event(event)) codes.push_back(event.user.code);
    }
    producer.join();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), queued - 1);
    for (size_t i = 1; i < codes.size(); ++i) ASSERT_LT(codes[i - 1], codes[i]) << i;
}

} // namespace

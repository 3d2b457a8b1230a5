#include "platform/Sleeper.h"

#include "support/FakeSleeper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The real clock's wait that a stop token ends: a wait not stopped lasts its whole time, one
// stopped before it begins does not begin, and one stopped meanwhile ends then. (Were it not
// woken, the last would take its minute and answer true.)
TEST(SleeperTest, ConcurrentStopEndsARealWaitAndOnlyAStopDoes) {
    qv::RealSleeper clock;
    std::stop_source never;
    const auto start = clock.now();
    EXPECT_TRUE(clock.sleepUnlessStopped(20ms, never.get_token()));
    EXPECT_GE(clock.now() - start, qv::Sleeper::Duration(20ms));

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(clock.sleepUnlessStopped(std::chrono::minutes(1), stopped.get_token()));

    std::stop_source later;
    std::thread stopper([&] {
        std::this_thread::sleep_for(10ms);
        later.request_stop();
    });
    EXPECT_FALSE(clock.sleepUnlessStopped(std::chrono::minutes(1), later.get_token()));
    stopper.join();
}

// A stop that lands as the wait begins, before or after the wait's own first look at it, still
// reports the wait cut: whoever waited must not take it for a whole one and go on as if the
// time had passed. One thread begins the waits, another stops each as soon as it sees it begun,
// after a delay that grows from nothing to about a thousand turns of a loop, so that the stops
// fall all over the wait's start, which lies that far in under either sanitizer. Each wait
// would take 20 s, so one that ends is one that was stopped.
TEST(SleeperTest, ConcurrentStopsAsWaitsBeginAreEachReportedCut) {
    constexpr int kWaits = 20000;
    qv::RealSleeper clock;
    std::vector<std::stop_source> stops(kWaits);
    std::atomic<int> begun{-1};
    volatile int delay = 0;
    std::thread stopper([&] {
        for (int i = 0; i < kWaits; ++i) {
            while (begun.load(std::memory_order_acquire) < i) {
            }
            for (int spin = 0; spin < i % 256 * 4; ++spin) {
                delay = spin;
            }
            stops[i].request_stop();
        }
    });
    int reportedWhole = 0;
    for (int i = 0; i < kWaits; ++i) {
        begun.store(i, std::memory_order_release);
        if (clock.sleepUnlessStopped(std::chrono::seconds(20), stops[i].get_token())) {
            ++reportedWhole;
        }
    }
    stopper.join();
    EXPECT_EQ(reportedWhole, 0) << "stopped waits reported whole, of " << kWaits;
}

// The virtual clock cannot be woken half-way: a wait passes whole unless stopped before it.
TEST(SleeperTest, AVirtualWaitPassesWholeUnlessStoppedBefore) {
    qv::test::FakeSleeper clock;
    std::stop_source stop;
    EXPECT_TRUE(clock.sleepUnlessStopped(50ms, stop.get_token()));
    stop.request_stop();
    EXPECT_FALSE(clock.sleepUnlessStopped(50ms, stop.get_token()));
    EXPECT_EQ(clock.waitsMs(), std::vector<double>{50});
}

} // namespace

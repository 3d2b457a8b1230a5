#include "platform/Sleeper.h"

#include "support/FakeSleeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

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

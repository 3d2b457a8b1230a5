// Runs threads: SlideShowModel.*
#include "shell/SlideShowModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

using qv::SlideShowState;
using qv::SlideSlots;

// Resizes to the list's length, then sets each slot in order; as these tests use it, "*" makes a
// failed slot.
void fill(SlideSlots& slots, std::initializer_list<const char*> values) {
    slots.reset(static_cast<int>(values.size()));
    int i = 0;
    for (const char* v : values) slots.set(i++, v);
}

TEST(SlideShowModel, CacheRendersAroundTheStartThenIdlesUntilStopped) {
    SlideSlots slots;
    slots.reset(5);
    slots.set(2, "/cache/2.tmp"); // the first slide is rendered before the show opens
    std::mutex m;
    std::vector<int> rendered;
    qv::SlideCache cache(slots, [&](int p) {
        std::lock_guard lock(m);
        rendered.push_back(p);
        // An empty path for position 3 is what leaves slot 3 failed below.
        return p == 3 ? std::string() : "/cache/" + std::to_string(p) + ".tmp";
    });
    cache.start(2);
    std::atomic<bool> never{false};
    // never is never set, so waitFilled blocks until each slot has left kPending.
    for (int p : {0, 1, 3, 4}) EXPECT_NE(slots.waitFilled(p, never), SlideSlots::kPending);
    // Polls for at most 200 x 5 ms, one second.
    for (int i = 0; i < 200 && !cache.idle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(cache.idle());
    const int passes = cache.passes();
    // passes() must not move during 50 ms once the cache is idle.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(cache.passes(), passes) << "a finished cache sleeps instead of spinning";
    {
        std::lock_guard lock(m);
        // The order around start 2 is 2, 1, 3, 0, 4; slot 2 was already filled, so only the other
        // four are rendered.
        EXPECT_EQ(rendered, (std::vector<int>{1, 3, 0, 4}));
    }
    EXPECT_EQ(slots.at(3), SlideSlots::kFailed);

    // A profile change empties the slots; the order starts again at the slide on screen.
    slots.reset(5);
    // Counting from 4 the order is 4, 3, 0, ...; the first two renders after the restart are 3 and
    // 0, so slot 4 is not rendered first.
    cache.restart(4);
    for (int p = 0; p < 5; ++p) EXPECT_NE(slots.waitFilled(p, never), SlideSlots::kPending);
    cache.stop();
    std::lock_guard lock(m);
    EXPECT_EQ(std::vector<int>(rendered.begin() + 4, rendered.begin() + 6), (std::vector<int>{3, 0}));
}

TEST(SlideShowModel, CacheOrderWrapsAtBothEnds) {
    // Around start 2 the positions alternate left and right: c=1 gives 2-1, c=2 gives 2+1, c=3
    // gives 2-2, c=4 gives 2+2; c=5 runs past the count and repeats 4.
    const int expected[] = {2, 1, 3, 0, 4, 4}; // the step after the last repeats an end
    for (int c = 0; c < 6; ++c) EXPECT_EQ(qv::cacheOrderPosition(c, 5, 2), expected[c]) << c;
    // From start 0, one step left wraps to 4; from start 4, one step right wraps to 0.
    EXPECT_EQ(qv::cacheOrderPosition(1, 5, 0), 4);
    EXPECT_EQ(qv::cacheOrderPosition(2, 5, 4), 0);
    // A counter equal to the count wraps to 0.
    EXPECT_EQ(qv::nextCacheCounter(5, 5), 0);
}

TEST(SlideShowModel, PanelHidesAfterFiveSilentSeconds) {
    struct Case {
        int stored;
        int tick;
    };
    // The panel hides once the silence adds up to more than 5 s: a stored 5 reaches 5 s at tick 1
    // and hides at tick 2, 1 hides at tick 6, 10 at tick 1; 0 and -3 hide at tick 2, like 5.
    for (const Case c : {Case{5, 2}, Case{10, 1}, Case{1, 6}, Case{0, 2}, Case{-3, 2}}) {
        SlideShowState s;
        const int t = SlideShowState::intervalSeconds(c.stored);
        int hiddenAt = 0;
        for (int i = 1; i <= 10 && !hiddenAt; ++i) {
            if (s.tickSilence(t)) hiddenAt = i;
        }
        EXPECT_EQ(hiddenAt, c.tick) << c.stored;
    }
}

TEST(SlideShowModel, TicksShowReadAheadSlotsAndSkipFailedOnes) {
    SlideSlots slots;
    fill(slots, {"a", "b", "*", "d"});
    SlideShowState s;
    s.mIndex = 1; // slot 0 is on screen from the start
    std::vector<int> shown;
    // tick returns the slot to show or -1; from index 1: tick 1 only reads slot 1, tick 2 shows 1
    // and reads the failed slot 2, tick 3 shows nothing, tick 4 shows 3, and the cycle repeats.
    for (int i = 0; i < 7; ++i) shown.push_back(s.tick(slots));
    // The first tick only reads ahead; "*" keeps the view one more tick.
    EXPECT_EQ(shown, (std::vector<int>{-1, 1, -1, 3, 0, 1, -1}));
}

TEST(SlideShowModel, PausePlayPreviousAndNext) {
    SlideSlots slots;
    fill(slots, {"a", "*", "c", "d"});
    SlideShowState s;
    s.mIndex = 3; // playing: slot 2 on screen
    // pause steps the index back to the slot on screen (3 to 2); play steps it forward again.
    s.pause(4);
    EXPECT_EQ(s.mIndex, 2);
    s.play(4);
    EXPECT_EQ(s.mIndex, 3) << "play continues after the slot on screen";
    EXPECT_EQ(s.previous(slots), 0) << "from slot 2, over the failed slot 1";
    EXPECT_EQ(s.previous(slots), 3) << "previous from the first shows the last";
    EXPECT_EQ(s.next(slots), 0);
    EXPECT_EQ(s.next(slots), 2);
    fill(slots, {"*", "*"});
    // With every slot failed, next finds nothing to show and returns -1.
    EXPECT_EQ(s.next(slots), -1);
}

TEST(SlideShowModel, CachePassesWaitWhileTheProfileLockIsHeldAndReportEachSlot) {
    SlideSlots slots;
    slots.reset(3);
    std::mutex profileLock;
    std::atomic<int> renders{0};
    std::mutex m;
    std::vector<int> reported;
    // The lock is taken before the cache starts, so its first pass has to wait.
    std::unique_lock held(profileLock);
    qv::SlideCache cache(
        slots, [&](int p) { ++renders; return "/cache/" + std::to_string(p) + ".tmp"; }, &profileLock,
        [&](int p) { std::lock_guard lock(m); reported.push_back(p); });
    cache.start(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(renders.load(), 0) << "no pass while a profile change holds the lock";
    // The profile change resets the slots under the lock; passes then start around slot 1.
    slots.reset(3);
    cache.restart(1);
    // The reset and restart happen while the lock is still held, as a profile change does; only
    // then is the pass let through.
    held.unlock();
    std::atomic<bool> never{false};
    for (int p = 0; p < 3; ++p) EXPECT_NE(slots.waitFilled(p, never), SlideSlots::kPending);
    cache.stop();
    std::lock_guard lock(m);
    EXPECT_EQ(reported, (std::vector<int>{0, 2, 1})) << "the start slot, left to the GUI thread at first, comes when the order starts again";
}

} // namespace

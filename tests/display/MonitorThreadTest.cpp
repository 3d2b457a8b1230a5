// Runs threads: MonitorThreadTest.*
#include "display/MonitorThread.h"

#include "platform/Sleeper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using qv::MonitorThread;

// Holds a request on the monitor thread until the test lets it go. The wait is bounded so
// that a fault shows as a failed expectation rather than a hung test.
class Gate {
public:
    void hold() {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_timedOut = !m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
    }
    void waitUntilHeld() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_entered; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool timedOut() const {
        std::lock_guard lock(m_mutex);
        return m_timedOut;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
    bool m_timedOut = false;
};

TEST(MonitorThreadTest, RequestsRunThereOneAtATimeInTheOrderAsked) {
    std::atomic<int> wakes{0};
    MonitorThread thread([&] { ++wakes; });
    std::mutex m;
    std::vector<std::string> ran;
    std::atomic<int> running{0};
    bool overlapped = false;
    bool elsewhere = true;
    auto step = [&](std::string name) {
        return [&, name] {
            if (++running > 1) overlapped = true;
            {
                std::lock_guard lock(m);
                ran.push_back(name);
                elsewhere = elsewhere && thread.isMonitorThread();
            }
            --running;
        };
    };
    thread.post(step("tick"));
    thread.post(step("flag"));
    thread.call(step("wizard"));
    thread.post(step("change"));
    thread.waitUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"tick", "flag", "wizard", "change"}));
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(elsewhere) << "every request ran on the monitor thread";
    EXPECT_FALSE(thread.isMonitorThread());
    EXPECT_TRUE(thread.handsOver());
    EXPECT_EQ(wakes, 0) << "nothing was answered";
}

TEST(MonitorThreadTest, APostedRequestLeavesTheWindowWhileItRuns) {
    MonitorThread thread;
    Gate gate;
    bool ran = false;
    thread.post([&] {
        gate.hold();
        ran = true;
    });
    gate.waitUntilHeld();
    // Here, on the window's thread, while the request is held on the monitor thread.
    gate.open();
    thread.waitUntilIdle();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(gate.timedOut()) << "the post waited for its request";
}

TEST(MonitorThreadTest, AnswersRunOnTheWindowsThreadWhenItTurnsOrWaits) {
    std::atomic<int> wakes{0};
    MonitorThread thread([&] { ++wakes; });
    const auto window = std::this_thread::get_id();
    std::vector<std::string> answered;
    bool onWindow = true;
    auto answer = [&](std::string what) {
        thread.answer([&, what] {
            answered.push_back(what);
            onWindow = onWindow && std::this_thread::get_id() == window;
        });
    };
    // A posted request's answer waits until the window turns its loop.
    Gate gate;
    thread.post([&] {
        answer("posted");
        gate.hold();
    });
    gate.waitUntilHeld();
    EXPECT_TRUE(answered.empty());
    EXPECT_EQ(wakes, 1);
    gate.open();
    // A request the window waits for has its answers, and the earlier ones, run before the
    // wait ends: what the window does next finds them done.
    thread.call([&] { answer("waited"); });
    EXPECT_EQ(answered, (std::vector<std::string>{"posted", "waited"}));
    EXPECT_TRUE(onWindow);
    // runAnswers from another thread runs nothing there.
    thread.post([&] { answer("late"); });
    std::thread([&] { thread.runAnswers(); }).join();
    EXPECT_EQ(answered.size(), 2u);
    thread.waitUntilIdle();
    EXPECT_EQ(answered.back(), "late");
}

TEST(MonitorThreadTest, ACallFromTheMonitorThreadRunsAtOnce) {
    MonitorThread thread;
    bool inner = false;
    thread.call([&] {
        EXPECT_FALSE(thread.handsOver());
        thread.call([&] { inner = true; });
    });
    EXPECT_TRUE(inner) << "a nested call would wait for itself";
}

TEST(MonitorThreadTest, StoppingLetsTheRunningRequestEndAndDropsTheRest) {
    MonitorThread thread([] {});
    Gate gate;
    std::vector<std::string> ran;
    std::mutex m;
    auto note = [&](const char* s) {
        std::lock_guard lock(m);
        ran.push_back(s);
    };
    thread.post([&] {
        gate.hold();
        note("running");
        thread.answer([&] { note("its answer"); });
    });
    thread.post([&] { note("queued"); });
    thread.postWhenQuiet([&] { note("background taken up again"); });
    bool keptStopped = false;
    thread.postKept([&] {
        note("the user's");
        keptStopped = thread.stopToken().stop_requested();
    });
    gate.waitUntilHeld();
    // The gate opens only once the stop has asked the running request to give up, so the
    // queued ones are still queued when the stop drops them.
    std::thread opener([&] {
        while (!thread.runningAskedToGiveUp()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        gate.open();
    });
    thread.stop();
    opener.join();
    thread.runAnswers();
    // What the user asked for is never dropped: it runs, with its token set.
    EXPECT_EQ(ran, (std::vector<std::string>{"running", "the user's"}));
    EXPECT_TRUE(keptStopped);
    EXPECT_FALSE(thread.handsOver());
    // Once it has stopped, a call and what the user asks run on their caller, and a post is
    // dropped.
    bool called = false, posted = false, kept = false;
    thread.call([&] { called = true; });
    thread.post([&] { posted = true; });
    thread.postKept([&] { kept = true; });
    EXPECT_TRUE(called);
    EXPECT_FALSE(posted);
    EXPECT_TRUE(kept);
}

TEST(MonitorThreadTest, ARequestThatThrowsEndsItselfNotTheThread) {
    MonitorThread thread;
    thread.post([] { throw std::runtime_error("a fault in one request"); });
    bool after = false;
    thread.call([&] { throw std::runtime_error("and in a waited one"); });
    thread.call([&] { after = true; });
    EXPECT_TRUE(after);
}

// A long wait of the protocol on the real clock, as a request makes it: false when it was cut
// short. Were it not, the test would take its 20 s and fail.
bool protocolWait(const MonitorThread& thread) {
    return qv::RealSleeper().sleepUnlessStopped(std::chrono::seconds(20), thread.stopToken());
}

// A request the window waits for has what only keeps the display in step give way, running or
// queued, and nothing else; what is asked after it runs in full.
TEST(MonitorThreadTest, ARequestWaitedForHasTheTicksBeforeItGiveWay) {
    MonitorThread thread;
    std::promise<void> started;
    bool tickWaited = true, queuedTickStopped = false, otherStopped = true, waitedStopped = true;
    thread.postGivingWay([&] {
        started.set_value();
        tickWaited = protocolWait(thread);
    });
    thread.postGivingWay([&] { queuedTickStopped = thread.stopToken().stop_requested(); });
    thread.post([&] { otherStopped = thread.stopToken().stop_requested(); });
    started.get_future().wait();
    EXPECT_FALSE(thread.stopToken().stop_requested()) << "the window's own token";
    thread.call([&] { waitedStopped = thread.stopToken().stop_requested(); });
    EXPECT_FALSE(tickWaited);
    EXPECT_TRUE(queuedTickStopped);
    EXPECT_FALSE(otherStopped);
    EXPECT_FALSE(waitedStopped);
    bool laterStopped = true;
    thread.postGivingWay([&] { laterStopped = thread.stopToken().stop_requested(); });
    thread.waitUntilIdle();
    EXPECT_FALSE(laterStopped);
}

// Stopping cuts the waits of the request under way, whatever it is; afterwards what runs on
// its caller has its token set too.
TEST(MonitorThreadTest, StoppingCutsTheWaitsOfTheRequestUnderWay) {
    MonitorThread thread;
    std::promise<void> started;
    bool waited = true;
    thread.post([&] {
        started.set_value();
        waited = protocolWait(thread);
    });
    started.get_future().wait();
    thread.stop();
    EXPECT_FALSE(waited);
    bool stopped = false;
    thread.call([&] { stopped = thread.stopToken().stop_requested(); });
    EXPECT_TRUE(stopped);
}

// Background work taken up again waits until the window has left the monitor alone for the
// quiet period after its last waited request, lets everything queued go first, and gives way
// to the window's next request as a tick does.
TEST(MonitorThreadTest, ConcurrentBackgroundWorkTakenUpAgainWaitsForAQuietMomentAndGivesWay) {
    MonitorThread thread;
    thread.setQuietPeriod(std::chrono::hours(1));
    std::promise<void> started;
    std::atomic<bool> background{false};
    bool backgroundAskedToGiveUp = false;
    thread.call([] {});
    thread.postWhenQuiet([&] {
        background = true;
        started.set_value();
        // Until the window's request asks it to give up (bounded, so that a fault fails
        // rather than hangs).
        const std::stop_token stop = thread.stopToken();
        for (int i = 0; i < 20000 && !stop.stop_requested(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        backgroundAskedToGiveUp = stop.stop_requested();
    });
    bool plainRan = false;
    thread.post([&] { plainRan = true; });
    thread.call([] {});
    EXPECT_TRUE(plainRan);
    EXPECT_FALSE(background) << "ran within the quiet period";

    thread.setQuietPeriod(std::chrono::milliseconds(0));
    started.get_future().wait();
    bool waitedStopped = true;
    thread.call([&] { waitedStopped = thread.stopToken().stop_requested(); });
    EXPECT_TRUE(backgroundAskedToGiveUp) << "the background work did not give way";
    EXPECT_FALSE(waitedStopped);
    thread.waitUntilIdle();
}

} // namespace

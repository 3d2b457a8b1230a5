#pragma once

#include "platform/Sleeper.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::test {

// A virtual clock: waits are recorded and move the clock instead of sleeping. Installed as
// the process's Sleeper for the scope of a FakeSleeperScope. Any thread may wait on it (the
// monitor thread beside the window's); each thread's waits are also summed on their own, so
// that a test sees how long the window's thread itself was held. A wait that may be stopped
// (sleepUnlessStopped) passes whole unless it was stopped before it began: the clock cannot
// be woken half-way.
class FakeSleeper final : public Sleeper {
public:
    void sleep(Duration d) override {
        std::function<void()> hook;
        {
            std::lock_guard lock(m_mutex);
            m_waits.push_back(d);
            m_now += d;
            m_byThread[std::this_thread::get_id()] += d;
            hook = onSleep;
        }
        if (hook) hook();
    }
    // Called at every wait, on the thread that waits, for tests that look at what the program
    // shows while it waits. Set it before the waits begin.
    std::function<void()> onSleep;
    Duration now() const override {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    // Time that passes between events (a timer's second): it moves the clock but is nobody's
    // wait.
    void advance(Duration d) {
        std::lock_guard lock(m_mutex);
        m_now += d;
    }
    // The calling thread's waits since the clock was made.
    Duration waitedHere() const {
        std::lock_guard lock(m_mutex);
        auto it = m_byThread.find(std::this_thread::get_id());
        return it == m_byThread.end() ? Duration{} : it->second;
    }

    // Waits in milliseconds (all the monitor code's waits are whole microseconds).
    std::vector<double> waitsMs() const {
        std::lock_guard lock(m_mutex);
        std::vector<double> out;
        for (auto d : m_waits) out.push_back(d.count() / 1000.0);
        return out;
    }
    double totalMs() const {
        std::lock_guard lock(m_mutex);
        return m_now.count() / 1000.0 - m_startMs;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_waits.clear();
        m_startMs = m_now.count() / 1000.0;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Duration> m_waits;
    std::map<std::thread::id, Duration> m_byThread;
    Duration m_now{1000000};
    double m_startMs = 1000.0;
};

class FakeSleeperScope {
public:
    FakeSleeperScope() : m_sleeper(std::make_shared<FakeSleeper>()) {
        Sleeper::setInstance(m_sleeper);
    }
    ~FakeSleeperScope() { Sleeper::setInstance(nullptr); }
    FakeSleeperScope(const FakeSleeperScope&) = delete;
    FakeSleeperScope& operator=(const FakeSleeperScope&) = delete;
    FakeSleeper& operator*() const { return *m_sleeper; }
    FakeSleeper* operator->() const { return m_sleeper.get(); }

private:
    std::shared_ptr<FakeSleeper> m_sleeper;
};

} // namespace qv::test

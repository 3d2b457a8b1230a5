#pragma once

#include "platform/Sleeper.h"

#include <functional>
#include <memory>
#include <vector>

namespace qv::test {

// A virtual clock: waits are recorded and move the clock instead of sleeping. Installed as
// the process's Sleeper for the scope of a FakeSleeperScope.
class FakeSleeper final : public Sleeper {
public:
    void sleep(Duration d) override {
        m_waits.push_back(d);
        m_now += d;
        if (onSleep) onSleep();
    }
    // Called at every wait, for tests that look at what the program shows while it waits.
    std::function<void()> onSleep;
    Duration now() const override { return m_now; }

    // Waits in milliseconds (all the monitor code's waits are whole microseconds).
    std::vector<double> waitsMs() const {
        std::vector<double> out;
        for (auto d : m_waits) out.push_back(d.count() / 1000.0);
        return out;
    }
    double totalMs() const { return m_now.count() / 1000.0 - m_startMs; }
    void clear() {
        m_waits.clear();
        m_startMs = m_now.count() / 1000.0;
    }

private:
    std::vector<Duration> m_waits;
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

#pragma once

#include "display/CMultiDisplayMonitors.h"
#include "platform/SimulatedDisplays.h"
#include "support/EdidBuilder.h"
#include "support/FakeSleeper.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

// A bus that answers reads from a script and records the writes.
class ScriptedBus final : public I2CBus {
public:
    struct Log {
        std::vector<std::vector<uint8_t>> writes;
        std::vector<size_t> readSizes;
        std::deque<std::vector<uint8_t>> replies; // an empty entry: the read is not acknowledged
    };
    explicit ScriptedBus(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    bool write(uint8_t, const uint8_t* data, size_t n) override {
        m_log->writes.emplace_back(data, data + n);
        return true;
    }
    bool read(uint8_t, uint8_t* out, size_t n) override {
        m_log->readSizes.push_back(n);
        if (m_log->replies.empty() || m_log->replies.front().empty()) {
            if (!m_log->replies.empty()) m_log->replies.pop_front();
            return false;
        }
        const auto r = m_log->replies.front();
        m_log->replies.pop_front();
        for (size_t i = 0; i < n; ++i) out[i] = i < r.size() ? r[i] : 0xFF;
        return true;
    }
    bool writeRead(uint8_t, const uint8_t*, size_t, uint8_t*, size_t) override { return false; }

private:
    std::shared_ptr<Log> m_log;
};

class ScriptedBackend final : public DisplayBackend {
public:
    std::shared_ptr<ScriptedBus::Log> log = std::make_shared<ScriptedBus::Log>();
    std::vector<uint8_t> edid = EdidBuilder().block();
    bool isSimulated() const override { return false; }
    std::vector<DisplayEntry> displays() override {
        DisplayEntry e;
        e.connector = "card0-DP-1";
        e.edid = edid;
        std::vector<DisplayEntry> v{e};
        assignDisplayIdentities(v);
        return v;
    }
    int busCount(const std::string&) override { return 1; }
    std::unique_ptr<I2CBus> openBus(const std::string&, int) override {
        return std::make_unique<ScriptedBus>(log);
    }
};

// The buses of another backend, noting the threads their transactions run on.
class ThreadRecordingBackend final : public DisplayBackend {
public:
    explicit ThreadRecordingBackend(std::shared_ptr<DisplayBackend> inner) : m_inner(std::move(inner)) {}
    bool isSimulated() const override { return m_inner->isSimulated(); }
    std::vector<DisplayEntry> displays() override { return m_inner->displays(); }
    int busCount(const std::string& c) override { return m_inner->busCount(c); }
    std::unique_ptr<I2CBus> openBus(const std::string& c, int i) override {
        auto bus = m_inner->openBus(c, i);
        return bus ? std::make_unique<Bus>(std::move(bus), *this) : nullptr;
    }
    std::set<std::thread::id> threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }
    size_t transactions() const {
        std::lock_guard lock(m_mutex);
        return m_transactions;
    }

private:
    struct Bus final : I2CBus {
        Bus(std::unique_ptr<I2CBus> b, ThreadRecordingBackend& o) : inner(std::move(b)), owner(o) {}
        bool write(uint8_t a, const uint8_t* d, size_t n) override {
            owner.note();
            return inner->write(a, d, n);
        }
        bool read(uint8_t a, uint8_t* out, size_t n) override {
            owner.note();
            return inner->read(a, out, n);
        }
        bool writeRead(uint8_t a, const uint8_t* d, size_t n, uint8_t* out, size_t m) override {
            owner.note();
            return inner->writeRead(a, d, n, out, m);
        }
        std::unique_ptr<I2CBus> inner;
        ThreadRecordingBackend& owner;
    };
    void note() {
        std::lock_guard lock(m_mutex);
        m_threads.insert(std::this_thread::get_id());
        ++m_transactions;
    }
    std::shared_ptr<DisplayBackend> m_inner;
    mutable std::mutex m_mutex;
    std::set<std::thread::id> m_threads;
    size_t m_transactions = 0;
};

// The buses of another backend, where the host can be held at the end of a read, its reply
// already in, until the test lets it go: a bus transfer under way while the test does
// something else. The hold is bounded so that a fault shows as a failed expectation rather
// than a hung test.
class HoldingBackend final : public DisplayBackend {
public:
    explicit HoldingBackend(std::shared_ptr<DisplayBackend> inner) : m_inner(std::move(inner)) {}
    bool isSimulated() const override { return m_inner->isSimulated(); }
    std::vector<DisplayEntry> displays() override { return m_inner->displays(); }
    int busCount(const std::string& c) override { return m_inner->busCount(c); }
    std::unique_ptr<I2CBus> openBus(const std::string& c, int i) override {
        auto bus = m_inner->openBus(c, i);
        return bus ? std::make_unique<Bus>(std::move(bus), *this) : nullptr;
    }

    // The n-th read from now is held.
    void holdRead(int n = 1) {
        std::lock_guard lock(m_mutex);
        m_readsToHold = n;
        m_held = false;
        m_released = false;
    }
    bool waitUntilHeld() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_held; });
    }
    // Lets the held read go, from another thread, as soon as ready() holds (or after 20 s,
    // which releasedWhenReady then tells).
    std::thread releaseWhen(std::function<bool()> ready) {
        return std::thread([this, ready = std::move(ready)] {
            bool wasReady = ready();
            for (int i = 0; i < 20000 && !wasReady; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                wasReady = ready();
            }
            std::lock_guard lock(m_mutex);
            m_readyAtRelease = wasReady;
            m_released = true;
            m_changed.notify_all();
        });
    }
    // Whether the last release came because ready() held, not because the wait ran out.
    bool releasedWhenReady() const {
        std::lock_guard lock(m_mutex);
        return m_readyAtRelease;
    }

private:
    struct Bus final : I2CBus {
        Bus(std::unique_ptr<I2CBus> b, HoldingBackend& o) : inner(std::move(b)), owner(o) {}
        bool write(uint8_t a, const uint8_t* d, size_t n) override { return inner->write(a, d, n); }
        bool read(uint8_t a, uint8_t* out, size_t n) override {
            const bool ok = inner->read(a, out, n);
            owner.afterRead();
            return ok;
        }
        bool writeRead(uint8_t a, const uint8_t* d, size_t n, uint8_t* out, size_t m) override {
            return inner->writeRead(a, d, n, out, m);
        }
        std::unique_ptr<I2CBus> inner;
        HoldingBackend& owner;
    };
    void afterRead() {
        std::unique_lock lock(m_mutex);
        if (m_readsToHold == 0 || --m_readsToHold > 0) return;
        m_held = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_released; });
    }

    std::shared_ptr<DisplayBackend> m_inner;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_readsToHold = 0;
    bool m_held = false;
    bool m_released = false;
    bool m_readyAtRelease = false;
};

// A DDC/CI reply: 6E, 80|n, payload, checksum over everything before it with seed.
inline std::vector<uint8_t> ddcReply(std::vector<uint8_t> payload, uint8_t seed = 0x50) {
    std::vector<uint8_t> r{0x6E, static_cast<uint8_t>(0x80 | payload.size())};
    r.insert(r.end(), payload.begin(), payload.end());
    uint8_t x = seed;
    for (uint8_t b : r) x ^= b;
    r.push_back(x);
    return r;
}

// One or more simulated displays on a CMultiDisplayMonitors, with the virtual clock.
struct SimRig {
    FakeSleeperScope sleeper;
    std::shared_ptr<SimulatedDisplayBackend> backend = std::make_shared<SimulatedDisplayBackend>();
    std::unique_ptr<CMultiDisplayMonitors> monitors;

    std::shared_ptr<SimulatedMonitor> add(const std::string& connector,
                                          std::vector<uint8_t> edid = EdidBuilder().block()) {
        SimulatedDisplay d;
        d.entry.connector = connector;
        d.entry.edid = std::move(edid);
        d.entry.width = 1920;
        d.entry.height = 1200;
        d.monitor = std::make_shared<SimulatedMonitor>();
        d.monitor->setVcp(0x10, 100, 50);
        d.monitor->setVcp(0x12, 100, 70);
        d.monitor->setVcp(0x14, 14, 5);
        d.monitor->setVcp(0x0B, 100, 100);
        d.monitor->setVcp(0x0C, 255, 35);
        d.monitor->setVcp(0x16, 255, 255);
        d.monitor->setVcp(0x18, 255, 255);
        d.monitor->setVcp(0x1A, 255, 255);
        auto m = d.monitor;
        backend->addDisplay(std::move(d));
        return m;
    }
    // Lists the displays and selects the first; the waits of the selection are cleared.
    void start(const std::string& dataFolder = "/nonexistent", int select = 0) {
        monitors = std::make_unique<CMultiDisplayMonitors>(backend, dataFolder);
        std::vector<DISPLAY_INFO> list;
        monitors->getDisplayList(list);
        monitors->SelectMonitor(select);
        for (size_t i = 0; i < backend->displayCount(); ++i) {
            if (backend->monitor(i)) backend->monitor(i)->clearLog();
        }
        sleeper->clear();
    }
};

} // namespace qv::test

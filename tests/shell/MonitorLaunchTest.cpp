// Runs threads: MonitorLaunch.*
#include "shell/MainParts.h"

#include "platform/AppFolders.h"
#include "platform/SimulatedDisplays.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "shell/AppController.h"
#include "shell/FileViewCommands.h"

#include "display/MonitorRig.h"
#include "support/FakeSleeper.h"
#include "support/QtTestApp.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Monitor = qv::SimulatedMonitor;

struct QuietAlerts final : qv::AlertPresenter {
    int present(const qv::AlertRequest&, QWidget*) override { return 0; }
};

// A capability string of exactly n bytes that parses like the shipped one.
std::string longCapabilities(size_t n) {
    std::string s = "(prot(monitor)type(LCD)vcp(02 0B 0C 10 12 14(01 05 08 0B))model(";
    s.resize(n - 2, 'Q');
    return s + "))";
}

// The program's launch with the first-run questions answered, its alerts answered quietly,
// and its data in a fresh folder.
class MonitorLaunch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qv::test::qtTestApp(); }
    void SetUp() override {
        previous = qv::setAlertPresenter(&alerts);
        qv::UserDefaults::standard().setInt("InitMsg", 1);
        qv::UserDefaults::standard().setInt("InputMode", 0);
    }
    void TearDown() override { qv::setAlertPresenter(previous); }

    // A case's figure, in the test's XML report.
    static void recordFigure(const std::string& what, double ms) {
        std::string key = what;
        std::replace(key.begin(), key.end(), ' ', '_');
        RecordProperty(key, std::to_string(ms));
    }

    qv::test::TempDir dir;
    qv::test::ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
    QuietAlerts alerts;
    qv::AlertPresenter* previous = nullptr;
};

// Everything the launch asks of the monitors (list, model check, selection, the
// synchronisation's first check and tick) stays within about ten normal capability reads of
// the shipped monitor (six fragments, 1.2 s) however the monitor sends its capabilities or
// however late it answers. All of it waits on the monitor thread: the window waits for the
// list and the selection, and not at all for the synchronisation's first check and tick.
TEST_F(MonitorLaunch, TheLaunchsMonitorWorkStaysBoundedWhateverTheMonitorDoes) {
    constexpr double kLaunchBoundMs = 12000;
    struct Case {
        const char* what;
        std::string capabilities; // empty: the shipped string
        int fragmentSize;
        std::vector<Monitor::FaultRule> faults;
    } cases[] = {
        {"the shipped monitor", "", 32, {}},
        {"the shipped string a byte per fragment", "", 1, {}},
        {"64 KB in full fragments", longCapabilities(65535), 32, {}},
        {"64 KB a byte per fragment", longCapabilities(65535), 1, {}},
        {"a monitor that answers too late", "", 32,
         {{Monitor::Command::Any, Monitor::Fault::Delay, 1000000, 80}}},
        {"a silent monitor", "", 32, {{Monitor::Command::Any, Monitor::Fault::Silence, 1000000, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qv::test::FakeSleeperScope clock;
        auto displays = std::make_shared<qv::SimulatedDisplayBackend>();
        ASSERT_TRUE(displays->loadFile(qv::resourceDir() + "/SimulatedDisplays.plist"));
        const auto monitor = displays->monitor(0);
        if (!c.capabilities.empty()) monitor->setCapabilities(c.capabilities);
        monitor->setFragmentSize(c.fragmentSize);
        for (const auto& f : c.faults) monitor->addFault(f);
        qv::DisplayBackend::setInstance(displays);
        {
            MainParts parts;
            AppController& controller = *parts.controller;
            clock->clear();
            const auto windowWaits = clock->waitedHere();
            controller.applicationDidFinishLaunching();
            ASSERT_TRUE(controller.launchDone());
            ASSERT_NE(parts.commands->getMonitor(), nullptr);
            EXPECT_TRUE(controller.isSynchronisationTimerRunning());
            EXPECT_EQ(clock->waitedHere(), windowWaits) << "the window's thread itself waited";
            parts.waitForJobs();
            EXPECT_LE(clock->totalMs(), kLaunchBoundMs);
            recordFigure(c.what, clock->totalMs());
            controller.applicationWillTerminate();
        }
        qv::DisplayBackend::setInstance(nullptr);
    }
}

// The buses of the simulated displays, with the capability fragment at one offset lost every
// time it is asked for: the host's request is not acknowledged.
class LosingBackend final : public qv::DisplayBackend {
public:
    LosingBackend(std::shared_ptr<qv::DisplayBackend> inner, unsigned offset)
        : m_inner(std::move(inner)), m_offset(offset) {}
    bool isSimulated() const override { return m_inner->isSimulated(); }
    std::vector<qv::DisplayEntry> displays() override { return m_inner->displays(); }
    int busCount(const std::string& c) override { return m_inner->busCount(c); }
    std::unique_ptr<qv::I2CBus> openBus(const std::string& c, int i) override {
        auto bus = m_inner->openBus(c, i);
        return bus ? std::make_unique<Bus>(std::move(bus), m_offset) : nullptr;
    }

private:
    struct Bus final : qv::I2CBus {
        Bus(std::unique_ptr<qv::I2CBus> b, unsigned o) : inner(std::move(b)), offset(o) {}
        bool write(uint8_t a, const uint8_t* d, size_t n) override {
            if (n == 6 && d[0] == 0x51 && d[1] == 0x83 && d[2] == 0xF3 &&
                unsigned(d[3] << 8 | d[4]) == offset) {
                return false;
            }
            return inner->write(a, d, n);
        }
        bool read(uint8_t a, uint8_t* out, size_t n) override { return inner->read(a, out, n); }
        bool writeRead(uint8_t a, const uint8_t* d, size_t n, uint8_t* out, size_t m) override {
            return inner->writeRead(a, d, n, out, m);
        }
        std::unique_ptr<qv::I2CBus> inner;
        unsigned offset;
    };
    std::shared_ptr<qv::DisplayBackend> m_inner;
    unsigned m_offset;
};

// Monitors that turn slow once the program runs.
struct SlowMonitor {
    const char* what;
    std::string capabilities; // empty: the shipped string
    std::vector<Monitor::FaultRule> faults;
    int lostFragment; // the 1-based fragment whose request is lost, 0 none
};

std::vector<SlowMonitor> slowMonitors() {
    const Monitor::FaultRule late{Monitor::Command::GetVcp, Monitor::Fault::Delay, 1 << 30, 80};
    return {
        {"value replies 80 ms late, the shipped 153-byte string", "", {late}, 0},
        {"value replies 80 ms late, a 1000-byte string", longCapabilities(1000), {late}, 0},
        {"value replies 80 ms late, capability fragments held 1 s each", "",
         {late, {Monitor::Command::Capabilities, Monitor::Fault::Stall, 1 << 30, 1000}}, 0},
        {"value replies 80 ms late, a 1000-byte string that loses its 30th fragment",
         longCapabilities(1000), {late}, 30},
        {"each value read held 1 s, then answered", "",
         {{Monitor::Command::GetVcp, Monitor::Fault::Stall, 1 << 30, 1000}}, 0},
    };
}

// The synchronisation asks the monitor once a second for as long as the program runs; the
// window's event loop must turn meanwhile whatever the monitor does. Over 300 s of timer ticks
// on monitors that turn slow after the launch, no tick and nothing it sends back to the window
// holds the window's thread on the monitor's waits for more than 200 ms.
TEST_F(MonitorLaunch, TheSynchronisationNeverHoldsTheWindowWhateverTheMonitorDoes) {
    constexpr double kLongestHoldMs = 200;
    constexpr int kTicks = 300;
    for (const SlowMonitor& c : slowMonitors()) {
        SCOPED_TRACE(c.what);
        qv::test::FakeSleeperScope clock;
        auto displays = std::make_shared<qv::SimulatedDisplayBackend>();
        ASSERT_TRUE(displays->loadFile(qv::resourceDir() + "/SimulatedDisplays.plist"));
        const auto monitor = displays->monitor(0);
        qv::DisplayBackend::setInstance(
            c.lostFragment ? std::make_shared<LosingBackend>(displays, (c.lostFragment - 1) * 32)
                           : std::shared_ptr<qv::DisplayBackend>(displays));
        {
            MainParts parts;
            AppController& controller = *parts.controller;
            controller.applicationDidFinishLaunching();
            ASSERT_TRUE(controller.launchDone());
            parts.waitForJobs();
            QCoreApplication::processEvents();
            // The monitor turns slow once the program runs.
            if (!c.capabilities.empty()) monitor->setCapabilities(c.capabilities);
            for (const auto& f : c.faults) monitor->addFault(f);

            double longestMs = 0;
            auto held = [&](const std::function<void()>& f) {
                const auto before = clock->waitedHere();
                f();
                longestMs = std::max(longestMs, (clock->waitedHere() - before).count() / 1000.0);
            };
            const int writesBefore = monitor->writes();
            for (int s = 0; s < kTicks; ++s) {
                clock->advance(std::chrono::seconds(1));
                held([&] { controller.onTimerPSYN(); });
                // What the tick sends back reaches the window through its event loop.
                parts.waitForJobs();
                held([] { QCoreApplication::processEvents(); });
            }
            EXPECT_GT(monitor->writes(), writesBefore) << "the monitor was asked";
            EXPECT_LE(longestMs, kLongestHoldMs);
            recordFigure(c.what, longestMs);
            controller.applicationWillTerminate();
        }
        qv::DisplayBackend::setInstance(nullptr);
    }
}

// Quitting while a tick is under way on a slow monitor, one whose front panel has just been
// used so that the tick has the controls to read: the window waits for the monitor thread to
// end, and it ends within the bus transfer under way, without the tick's remaining waits and
// tries (the virtual clock stands still meanwhile) and without a wait on the window's thread.
TEST_F(MonitorLaunch, QuittingDuringATickWaitsForNoneOfItsWaits) {
    // The shortest wait of the protocol.
    constexpr double kShortestWaitMs = 50;
    for (const SlowMonitor& c : slowMonitors()) {
        SCOPED_TRACE(c.what);
        qv::test::FakeSleeperScope clock;
        auto displays = std::make_shared<qv::SimulatedDisplayBackend>();
        ASSERT_TRUE(displays->loadFile(qv::resourceDir() + "/SimulatedDisplays.plist"));
        const auto monitor = displays->monitor(0);
        auto buses = std::make_shared<qv::test::HoldingBackend>(
            c.lostFragment ? std::make_shared<LosingBackend>(displays, (c.lostFragment - 1) * 32)
                           : std::shared_ptr<qv::DisplayBackend>(displays));
        qv::DisplayBackend::setInstance(buses);
        {
            MainParts parts;
            AppController& controller = *parts.controller;
            controller.applicationDidFinishLaunching();
            ASSERT_TRUE(controller.launchDone());
            parts.waitForJobs();
            QCoreApplication::processEvents();
            if (!c.capabilities.empty()) monitor->setCapabilities(c.capabilities);
            for (const auto& f : c.faults) monitor->addFault(f);
            monitor->frontPanelChange(0x0C, 50);

            // The tick's first read is held until the quit has begun.
            const auto thread = parts.commands->getMonitor()->GetMonitorThread();
            ASSERT_NE(thread, nullptr);
            buses->holdRead();
            clock->advance(std::chrono::seconds(1));
            controller.onTimerPSYN();
            ASSERT_TRUE(buses->waitUntilHeld());
            std::thread releaser = buses->releaseWhen([&] { return !thread->handsOver(); });
            const auto windowWaits = clock->waitedHere();
            const auto before = clock->now();
            controller.applicationWillTerminate();
            const double quitMs = (clock->now() - before).count() / 1000.0;
            releaser.join();
            EXPECT_TRUE(buses->releasedWhenReady()) << "the monitor thread never stopped";
            EXPECT_LT(quitMs, kShortestWaitMs);
            EXPECT_EQ(clock->waitedHere(), windowWaits) << "the window's thread itself waited";
            recordFigure(c.what, quitMs);
        }
        qv::DisplayBackend::setInstance(nullptr);
    }
}

} // namespace

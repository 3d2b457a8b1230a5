#include "shell/MainParts.h"

#include "platform/AppFolders.h"
#include "platform/SimulatedDisplays.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "shell/AppController.h"
#include "shell/FileViewCommands.h"

#include "support/FakeSleeper.h"
#include "support/QtTestApp.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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

// Everything the launch asks of the monitors (list, model check, selection, the
// synchronisation's first check and tick) blocks the window's event loop, so it stays within
// about ten normal capability reads of the shipped monitor (six fragments, 1.2 s) however
// the monitor sends its capabilities or however late it answers.
TEST(MonitorLaunch, TheLaunchsMonitorWorkStaysBoundedWhateverTheMonitorDoes) {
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
    qv::test::qtTestApp();
    qv::test::TempDir dir;
    qv::test::ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
    QuietAlerts alerts;
    qv::AlertPresenter* previous = qv::setAlertPresenter(&alerts);
    qv::UserDefaults::standard().setInt("InitMsg", 1);
    qv::UserDefaults::standard().setInt("InputMode", 0);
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
            controller.applicationDidFinishLaunching();
            ASSERT_TRUE(controller.launchDone());
            ASSERT_NE(parts.commands->getMonitor(), nullptr);
            EXPECT_TRUE(controller.isSynchronisationTimerRunning());
            EXPECT_LE(clock->totalMs(), kLaunchBoundMs);
            // The launch's figure, in the test's XML report.
            std::string key = c.what;
            std::replace(key.begin(), key.end(), ' ', '_');
            RecordProperty(key, std::to_string(clock->totalMs()));
            controller.applicationWillTerminate();
        }
        qv::DisplayBackend::setInstance(nullptr);
    }
    qv::setAlertPresenter(previous);
}

} // namespace

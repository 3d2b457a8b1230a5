// Runs threads: PictureModeSyncTest.*
#include "display/PictureModeSync.h"

#include "display/MonitorRig.h"
#include "engine/CColorConverter.h"
#include "engine/CColorProfile.h"
#include "foundation/myIni.h"
#include "platform/DisplayProfileService.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace qv::test;
using qv::MonitorThread;
using qv::PictureModeSync;

constexpr const char* kCaps = "(prot(monitor)type(lcd)vcp(02 0B 0C 10 12 14(01 05 08 0B))mccs_ver(2.2))";

// The buses of the simulated displays, whose reads can be held until the test lets them go,
// as a monitor stretching the clock would hold them. The hold is bounded so that a fault
// shows as a failed expectation rather than a hung test.
class GatedBackend final : public qv::DisplayBackend {
public:
    explicit GatedBackend(std::shared_ptr<qv::DisplayBackend> inner) : m_inner(std::move(inner)) {}
    bool isSimulated() const override { return true; }
    std::vector<qv::DisplayEntry> displays() override { return m_inner->displays(); }
    int busCount(const std::string& c) override { return m_inner->busCount(c); }
    std::unique_ptr<qv::I2CBus> openBus(const std::string& c, int i) override {
        auto bus = m_inner->openBus(c, i);
        return bus ? std::make_unique<Bus>(std::move(bus), *this) : nullptr;
    }

    // The next read is held.
    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_held = false;
    }
    bool waitUntilHeld() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_held; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_closed = false;
        m_changed.notify_all();
    }

private:
    struct Bus final : qv::I2CBus {
        Bus(std::unique_ptr<qv::I2CBus> b, GatedBackend& g) : inner(std::move(b)), gate(g) {}
        bool write(uint8_t a, const uint8_t* d, size_t n) override { return inner->write(a, d, n); }
        bool read(uint8_t a, uint8_t* out, size_t n) override {
            gate.pass();
            return inner->read(a, out, n);
        }
        bool writeRead(uint8_t a, const uint8_t* d, size_t n, uint8_t* out, size_t m) override {
            return inner->writeRead(a, d, n, out, m);
        }
        std::unique_ptr<qv::I2CBus> inner;
        GatedBackend& gate;
    };
    void pass() {
        std::unique_lock lock(m_mutex);
        if (!m_closed) return;
        m_held = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return !m_closed; });
    }

    std::shared_ptr<qv::DisplayBackend> m_inner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    bool m_held = false;
};

struct RecordingAlert : CPSYNAlert {
    std::vector<std::string> texts;
    std::vector<std::thread::id> threads;
    void ShowAlert(const std::string& text) override {
        texts.push_back(text);
        threads.push_back(std::this_thread::get_id());
    }
};

// A capability string of exactly n bytes that parses like the fixture's.
std::string longCapabilities(size_t n) {
    std::string s = "(prot(monitor)type(LCD)vcp(02 0B 0C 10 12 14(01 05 08 0B))model(";
    s.resize(n - 2, 'Q');
    return s + "))";
}

bool isFragmentRequest(const std::vector<uint8_t>& msg) { return !msg.empty() && msg[0] == 0xF3; }

int ncvReads(const qv::SimulatedMonitor& m) {
    int n = 0;
    for (const auto& msg : m.received()) {
        if (msg.size() == 2 && msg[0] == 0x01 && msg[1] == 0x02) ++n;
    }
    return n;
}

// CPSYN on a monitor thread over one simulated display, driven as the window drives it.
class PictureModeSyncTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "app" / "resources");
        qv::DisplayProfileService::setInstance(service);
        mon = rig.add("SIM-1");
        mon->setCapabilities(kCaps);
        monitors = std::make_unique<CMultiDisplayMonitors>(holding, "/nonexistent");
        monitors->SetMonitorThread(thread);
        std::vector<DISPLAY_INFO> list;
        monitors->getDisplayList(list);
        ASSERT_TRUE(monitors->SelectMonitor(0));
    }
    void TearDown() override {
        thread->stop();
        qv::DisplayProfileService::setInstance(nullptr);
        CColorProfile::g_pDisplayProfile.store(nullptr);
    }
    std::string assigned() const { return service->assignedProfilePath(monitors->GetCurDisplayID()); }
    std::string generated() const { return dir.file("data") + "/icc/6500K_22_QXR2417.icc"; }
    // Waits for the requests asked so far without running their answers, as a window busy
    // elsewhere would. Not by a request waited for: a tick would give way to it.
    void waitWithoutAnswers() {
        std::promise<void> done;
        thread->post([&] { done.set_value(); });
        done.get_future().wait();
    }

    TempDir dir;
    ScopedEnv app{"QUORVEL_APP_DIR", dir.file("app")};
    ScopedEnv config{"QUORVEL_CONFIG_DIR", dir.file("config")};
    ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
    std::shared_ptr<qv::StoredDisplayProfileService> service =
        std::make_shared<qv::StoredDisplayProfileService>(dir.file("displays"));
    SimRig rig;
    std::shared_ptr<GatedBackend> gated = std::make_shared<GatedBackend>(rig.backend);
    std::shared_ptr<HoldingBackend> holding = std::make_shared<HoldingBackend>(gated);
    std::shared_ptr<qv::SimulatedMonitor> mon;
    std::shared_ptr<MonitorThread> thread = std::make_shared<MonitorThread>();
    std::unique_ptr<CMultiDisplayMonitors> monitors;
    CPSYN psyn;
    PictureModeSync sync{psyn, thread};
    CColorConverter pm;
    RecordingAlert alert;
};

TEST_F(PictureModeSyncTest, TheTimersTickLeavesTheWindowAndNoSecondIsQueuedWhileItIsOnItsWay) {
    sync.start(monitors.get(), &pm, &alert);
    thread->waitUntilIdle();
    ASSERT_TRUE(sync.status().ddcReady);
    mon->clearLog();

    gated->close();
    EXPECT_TRUE(sync.tick());
    // Here, while the monitor holds the tick on the bus.
    ASSERT_TRUE(gated->waitUntilHeld());
    EXPECT_TRUE(sync.tickOnItsWay());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(sync.tick()) << "a second tick while the first is on its way";
    }
    gated->open();
    thread->waitUntilIdle();
    EXPECT_FALSE(sync.tickOnItsWay());
    EXPECT_EQ(ncvReads(*mon), 1);
    EXPECT_TRUE(sync.tick());
    thread->waitUntilIdle();
    EXPECT_EQ(ncvReads(*mon), 2);
}

TEST_F(PictureModeSyncTest, WhatATickInstallsAndSaysReachesTheWindowOnItsThread) {
    const auto window = std::this_thread::get_id();
    int statuses = 0;
    sync.setOnStatus([&] { ++statuses; });
    sync.start(monitors.get(), &pm, &alert);
    waitWithoutAnswers();
    // The first tick made the profile, but the display is the window's to set.
    EXPECT_TRUE(assigned().empty());
    EXPECT_EQ(pm.GetDisplayProfileName(), "");
    EXPECT_FALSE(sync.status().ddcReady);
    EXPECT_EQ(statuses, 0);
    thread->runAnswers();
    EXPECT_EQ(assigned(), dir.file("data") + "/icc/6500K_22_QXR2417.icc");
    EXPECT_NE(pm.GetDisplayProfileName(), "");
    EXPECT_TRUE(sync.status().ddcReady);
    EXPECT_EQ(statuses, 2) << "the set-up's and the tick's";

    // A menu command is a request too; its status follows it.
    sync.onPSYNOff();
    EXPECT_EQ(sync.status().enabled, 1);
    thread->waitUntilIdle();
    EXPECT_EQ(sync.status().enabled, 0);

    // A monitor that does not declare the change flag, chosen anew: the alert is shown on the
    // window's thread.
    sync.onPSYNOn();
    mon->setCapabilities("(type(lcd)vcp(0B 0C 10 14(05)))");
    sync.monitorChange();
    waitWithoutAnswers();
    EXPECT_TRUE(alert.texts.empty());
    thread->runAnswers();
    ASSERT_EQ(alert.texts.size(), 1u);
    EXPECT_EQ(alert.threads[0], window);
    EXPECT_FALSE(sync.status().ddcReady);
}

TEST_F(PictureModeSyncTest, TheWizardsTicksWaitForWhatTheyInstall) {
    sync.start(monitors.get(), &pm, &alert);
    thread->waitUntilIdle();
    service->assignProfile(monitors->GetCurDisplayID(), "");
    mon->clearLog();
    // The wizard changes the monitor's white, says so and ticks: when its ticks return the
    // new profile is the display's, so the page's preview is rendered for it.
    ASSERT_TRUE(monitors->SetVCPFeature(0x0C, 50));
    sync.setChangedFlag();
    sync.userTicks(100);
    EXPECT_EQ(ncvReads(*mon), 2);
    EXPECT_EQ(assigned(), dir.file("data") + "/icc/8000K_22_QXR2417.icc");
    EXPECT_NE(pm.GetDisplayProfileName(), "");
}

// A wizard step asked while a slow tick is under way runs at once: the tick sends nothing more
// and gives up at its next wait, which is no failure, and the next tick still installs the
// profile of the change the given-up tick had begun to read.
TEST_F(PictureModeSyncTest, AWizardStepDuringASlowTickRunsAtOnceAndTheNextTickStillInstalls) {
    sync.start(monitors.get(), &pm, &alert);
    thread->waitUntilIdle();
    ASSERT_EQ(assigned(), dir.file("data") + "/icc/6500K_22_QXR2417.icc");
    // Each value read is held 1 s by the monitor; the user turns its white on the panel.
    mon->addFault({qv::SimulatedMonitor::Command::GetVcp, qv::SimulatedMonitor::Fault::Stall,
                   1 << 30, 1000});
    mon->frontPanelChange(0x0C, 50);
    mon->clearLog();

    // The tick has read the change flag, cleared it on the monitor and read the first
    // control when the wizard reads the brightness.
    holding->holdRead(2);
    ASSERT_TRUE(sync.tick());
    ASSERT_TRUE(holding->waitUntilHeld());
    // From here the monitor answers in time: the step's own exchange ends before the pause a
    // failed tick would leave (1 s), so the tick after it shows whether one was left.
    mon->clearFaults();
    std::thread releaser = holding->releaseWhen([&] { return thread->runningAskedToGiveUp(); });
    const size_t before = mon->received().size();
    const auto windowWaits = rig.sleeper->waitedHere();
    const auto asked = rig.sleeper->now();
    unsigned short brightness = 0;
    EXPECT_TRUE(monitors->GetBrightness(brightness));
    const double stepMs = (rig.sleeper->now() - asked).count() / 1000.0;
    releaser.join();
    EXPECT_TRUE(holding->releasedWhenReady()) << "the tick never gave way";
    EXPECT_EQ(brightness, 50);
    const auto received = mon->received();
    ASSERT_EQ(received.size(), before + 1) << "the tick asked the monitor again";
    EXPECT_EQ(received.back(), (std::vector<uint8_t>{0x01, 0x10}));
    // The 200 ms the tick's cut wait still owed the monitor after its read, then the step's
    // own exchange's 50, 50 and 200 ms.
    EXPECT_EQ(stepMs, 200 + 300);
    EXPECT_EQ(rig.sleeper->waitedHere(), windowWaits) << "the window's thread itself waited";

    thread->waitUntilIdle();
    EXPECT_FALSE(sync.tickOnItsWay());
    EXPECT_EQ(assigned(), dir.file("data") + "/icc/6500K_22_QXR2417.icc");
    // At once: the given-up tick left no pause behind.
    mon->clearLog();
    ASSERT_TRUE(sync.tick());
    thread->waitUntilIdle();
    EXPECT_GT(ncvReads(*mon), 0);
    EXPECT_EQ(assigned(), dir.file("data") + "/icc/8000K_22_QXR2417.icc");
}

// The set-up's check of the monitor, at launch and after the user chose a display, reads the
// capability string: on a monitor whose string is 999 bytes, 33 fragments at 200 ms each. A
// request the window waits for, asked while the check reads its tenth fragment, waits for the
// fragment under way (and what its cut wait still owed the monitor), not for the other 23:
// no fragment is asked for between the window's asking and its own exchange. The check is
// taken up again afterwards where it stopped, reading no fragment twice, and the next tick
// installs the monitor's profile.
TEST_F(PictureModeSyncTest, ConcurrentWindowRequestDuringTheSetUpsCheckWaitsOnlyForTheTransferUnderWay) {
    constexpr size_t kCapabilityBytes = 999;
    constexpr int kHeldFragment = 10;
    const int fragments = static_cast<int>((kCapabilityBytes + 31) / 32) + 1;
    mon->setCapabilities(longCapabilities(kCapabilityBytes));
    const struct Case {
        const char* what;
        bool monitorChange;
    } cases[] = {{"the set-up at launch", false}, {"the check after a display is chosen", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The check is taken up again only when the test has read the clock.
        thread->setQuietPeriod(std::chrono::hours(1));
        if (c.monitorChange) {
            // The Options panel's choice: a selection the window waits for, then the check.
            ASSERT_TRUE(monitors->SelectMonitor(0));
            mon->clearLog();
            holding->holdRead(kHeldFragment);
            sync.monitorChange();
        } else {
            mon->clearLog();
            holding->holdRead(kHeldFragment);
            sync.start(monitors.get(), &pm, &alert);
        }
        ASSERT_TRUE(holding->waitUntilHeld());
        std::thread releaser = holding->releaseWhen([&] { return thread->runningAskedToGiveUp(); });
        const auto windowWaits = rig.sleeper->waitedHere();
        const auto asked = rig.sleeper->now();
        unsigned short brightness = 0;
        EXPECT_TRUE(monitors->GetBrightness(brightness));
        const double stepMs = (rig.sleeper->now() - asked).count() / 1000.0;
        releaser.join();
        EXPECT_TRUE(holding->releasedWhenReady()) << "the check never gave way";
        EXPECT_EQ(brightness, 50);
        EXPECT_EQ(rig.sleeper->waitedHere(), windowWaits) << "the window's thread itself waited";
        auto received = mon->received();
        const auto step = std::find(received.begin(), received.end(), std::vector<uint8_t>{0x01, 0x10});
        ASSERT_NE(step, received.end());
        EXPECT_EQ(std::count_if(received.begin(), step, isFragmentRequest), kHeldFragment)
            << "fragments asked for before the window's request";
        // The 100 ms the cut wait after the held fragment still owed the monitor, then the
        // step's own 50, 50 and 200 ms.
        EXPECT_EQ(stepMs, 100 + 300);

        thread->setQuietPeriod(std::chrono::milliseconds(0));
        thread->waitUntilIdle();
        EXPECT_TRUE(sync.status().ddcReady) << "the check was not taken up again";
        received = mon->received();
        EXPECT_EQ(std::count_if(received.begin(), received.end(), isFragmentRequest), fragments)
            << "a fragment read twice, or one left out";
        EXPECT_TRUE(alert.texts.empty());
        ASSERT_TRUE(sync.tick());
        thread->waitUntilIdle();
        EXPECT_EQ(assigned(), generated());
    }
}

// The user chooses a picture mode while a tick is on the bus and quits at once: the choice is
// carried out before the monitor thread ends, and the mode saved in the user's settings is
// the new one.
TEST_F(PictureModeSyncTest, ConcurrentPictureModeChosenJustBeforeTheQuitIsTheOneSaved) {
    std::ofstream(dir.path() / "app/resources/PSYN.INI")
        << "[COLOR_PROFILE_SELECT]\nPNSRGB = s.icc\nPN6500K = p6500.icc\nPN9300K = p9300.icc\n"
           "PNPROGRAMMABLE = prog.icc\n";
    fs::create_directories(dir.path() / "data/icc");
    for (const char* n : {"s.icc", "p6500.icc", "p9300.icc", "prog.icc"}) {
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        ASSERT_TRUE(cmsSaveProfileToFile(p, (dir.path() / "data/icc" / n).c_str()));
        cmsCloseProfile(p);
    }
    const std::string userIni = dir.file("config") + "/PSYN.INI";
    const struct Case {
        const char* what;
        int before, after;
        void (PictureModeSync::*choose)();
    } cases[] = {{"Use Installed Profiles", 1, 0, &PictureModeSync::onSelect},
                 {"Generate Profile", 0, 1, &PictureModeSync::onGenerate}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        myIni().WritePrivateProfileInt("SETTINGS", "MODE", c.before, userIni.c_str());
        auto quitting = std::make_shared<MonitorThread>();
        {
            CPSYN module;
            PictureModeSync s(module, quitting);
            monitors->SetMonitorThread(quitting);
            s.start(monitors.get(), &pm, &alert);
            quitting->waitUntilIdle();
            ASSERT_EQ(s.status().mode, c.before);
            ASSERT_TRUE(s.status().allPresetsHaveProfile);

            holding->holdRead(1);
            ASSERT_TRUE(s.tick());
            ASSERT_TRUE(holding->waitUntilHeld());
            (s.*c.choose)();
            std::thread releaser = holding->releaseWhen([&] { return !quitting->handsOver(); });
            quitting->stop();
            releaser.join();
            EXPECT_TRUE(holding->releasedWhenReady()) << "the monitor thread never stopped";
        }
        monitors->SetMonitorThread(thread);
        EXPECT_EQ(myIni().GetPrivateProfileInt("SETTINGS", "MODE", -1, userIni.c_str()), c.after);
    }
}

} // namespace

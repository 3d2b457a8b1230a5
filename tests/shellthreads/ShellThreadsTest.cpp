// The shell's threads at work beside a turning GUI thread: the list's thumbnail thread, the
// jobs that load and enrol lists, the slide show's cache thread while the picture-mode
// synchronisation sets display profiles, the batch, and the monitor thread under the
// synchronisation, the wizard and a display change. Built on their own so that the
// ThreadSanitizer run needs none of the editors.

#include "display/CPSYN.h"
#include "display/MonitorThread.h"
#include "display/PictureModeSync.h"
#include "display/wizard/WizardFlow.h"
#include "display/wizard/WizardPages.h"
#include "engine/CColorProfile.h"
#include "engine/CProjectManage.h"
#include "engine/ImageFileInfo.h"
#include "foundation/CPow1by3Table.h"
#include "platform/AppFolders.h"
#include "platform/DisplayProfileService.h"
#include "platform/SimulatedDisplays.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/RunOnMain.h"
#include "shell/AppController.h"
#include "shell/BatchView.h"
#include "shell/FileView.h"
#include "shell/FileViewCommands.h"
#include "shell/HuebrimWindow.h"
#include "shell/MainParts.h"
#include "shell/IconedCell.h"
#include "shell/SSCon.h"
#include "shell/ShellController.h"
#include "shell/SlideShowModel.h"
#include "shell/batchProgCon.h"

#include "display/MonitorRig.h"
#include "display/wizard/WizardRig.h"
#include "support/FakeSleeper.h"
#include "support/FileUtil.h"
#include "support/QtTestApp.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace qv::test;

struct SilentAlerts : qv::AlertPresenter {
    QStringList texts;
    int present(const qv::AlertRequest& r, QWidget*) override {
        texts << r.text;
        return 0;
    }
};

struct RecordingPSYNAlert : CPSYNAlert {
    std::vector<std::string> texts;
    void ShowAlert(const std::string& text) override { texts.push_back(text); }
};

// Turns the GUI thread until done() holds; false when it never did (a hang, not a slow run:
// the bound is minutes).
bool turnUntil(const std::function<bool()>& done, const std::function<void()>& each = {}) {
    for (int i = 0; i < 60000; ++i) {
        if (done()) return true;
        if (each) each();
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return done();
}

class ShellThreadsTest : public testing::Test {
protected:
    ShellThreadsTest() {
        CPow1by3Table::GlobalConstract();
        CColorProfile::GlobalConstract();
        qv::DisplayProfileService::setInstance(service);
        EXPECT_TRUE(wcs.Creat(srgbPath, 0));
        display = std::make_shared<CColorProfile>();
        EXPECT_TRUE(display->Creat(srgbPath, 0));
        EXPECT_TRUE(pm.NewProject(&wcs, &wcs, display));
        FileViewCommands::Host host;
        commands = std::make_unique<FileViewCommands>(&view, host);
        view.SetProjectManage(&pm);
        commands->setProjectManage(&pm);
        previous = qv::setAlertPresenter(&alerts);
        commands->NewList();
    }
    ~ShellThreadsTest() override {
        commands->endShow();
        commands->waitForJob();
        qv::setAlertPresenter(previous);
        qv::DisplayProfileService::setInstance(nullptr);
        CColorProfile::g_pDisplayProfile.store(nullptr);
    }

    std::vector<std::string> jpegs(const std::string& stem, int n, int size) {
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i) {
            JpegLayout layout;
            layout.width = size + i;
            layout.height = size;
            paths.push_back(dir.file(stem + std::to_string(100 + i) + ".jpg"));
            writeBytes(paths.back(), writeJpeg(layout));
        }
        return paths;
    }
    void add(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            auto e = std::make_shared<ImageFileInfo>();
            ASSERT_TRUE(e->GetFileInfo(path)) << path;
            e->SetParamB(1);
            ASSERT_TRUE(commands->AddImageFileInfo(e));
        }
        view.UpdateFileTable();
    }
    bool allThumbnails() {
        for (const auto& e : view.list().snapshot()) {
            if (!e->HasThumbnail()) return false;
        }
        return true;
    }

    bool appReady = (qtTestApp(), true);
    const std::string srgbPath = qv::DisplayProfileService::defaultProfilePath();
    TempDir dir;
    ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
    std::shared_ptr<qv::StoredDisplayProfileService> service =
        std::make_shared<qv::StoredDisplayProfileService>(dir.file("displays"));
    CColorProfile wcs;
    std::shared_ptr<CColorProfile> display;
    CProjectManage pm;
    FileView view;
    std::unique_ptr<FileViewCommands> commands;
    SilentAlerts alerts;
    qv::AlertPresenter* previous = nullptr;
};

TEST_F(ShellThreadsTest, ConcurrentThumbnailsWhileListsAreLoadedAndEnrolled) {
    const std::vector<std::string> first = jpegs("a", 10, 240);
    add(first);
    commands->setSavePanel([&](const std::string&) { return std::optional(dir.file("l.qvl")); });
    ASSERT_TRUE(commands->DoListSave());
    commands->NewList();
    view.UpdateFileTable();

    // The list job fills the list while the thumbnail thread reads it and the GUI thread draws.
    commands->LoadList(dir.file("l.qvl"));
    const std::vector<std::string> more = jpegs("b", 6, 200);
    ASSERT_TRUE(turnUntil([&] { return view.list().count() == 10; }));
    commands->waitForJob();
    commands->EnrollFiles(more, {});
    commands->waitForJob();
    ASSERT_TRUE(turnUntil([&] { return allThumbnails(); }));

    std::vector<std::string> listed;
    for (const auto& e : view.list().snapshot()) listed.push_back(e->GetFileName());
    std::vector<std::string> expected = first;
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(alerts.texts.isEmpty()) << alerts.texts.join("; ").toStdString();
}

TEST_F(ShellThreadsTest, ConcurrentSlideShowCacheWhileSynchronisationSetsDisplayProfiles) {
    // Generate mode: every change of the monitor's colour temperature gives a new profile that
    // the next tick sets as the project's display profile, on this thread.
    fs::create_directories(dir.path() / "app" / "resources");
    ScopedEnv app{"QUORVEL_APP_DIR", dir.file("app")};
    SimRig rig;
    auto monitor = rig.add("SIM-1");
    monitor->setCapabilities(
        "(prot(monitor)type(lcd)vcp(02 0B 0C 10 12 14(01 05 08 0B))mccs_ver(2.2))");
    rig.start();
    RecordingPSYNAlert psynAlerts;
    CPSYN psyn;
    ASSERT_EQ(psyn.Init(rig.monitors.get(), &pm, &psynAlerts), 1);
    psyn.OnTimer();
    psyn.OnTimer();
    const std::string firstProfile = pm.GetDisplayProfileName();
    ASSERT_NE(firstProfile, "");

    add(jpegs("s", 8, 320));
    QAbstractItemView* table = view.table();
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    commands->OnBnClickedBTSlideShow();
    SSCon* show = commands->slideShow();
    ASSERT_NE(show, nullptr);
    int tick = 0;
    ASSERT_TRUE(turnUntil([&] { return commands->cacheIdle(); }, [&] {
        monitor->frontPanelChange(0x0C, ++tick % 2 == 0 ? 35 : 50);
        psyn.OnTimer();
    }));
    for (int p = 0; p < 8; ++p) {
        const std::string slot = show->slideSlots().at(p);
        EXPECT_NE(slot, qv::SlideSlots::kFailed) << p;
        EXPECT_NE(slot, qv::SlideSlots::kPending) << p;
    }
    EXPECT_NE(pm.GetDisplayProfileName(), "");
    EXPECT_TRUE(psynAlerts.texts.empty());
    commands->endShow();
}

TEST_F(ShellThreadsTest, ConcurrentBatchWhileTheThumbnailThreadReadsItsEntries) {
    add(jpegs("c", 6, 400));
    const std::string out = dir.file("out");
    fs::create_directories(out);
    pm.SetFileView(&view);
    // The batch's progress panel, which the batch thread reports to image by image.
    struct Controller : qv::ShellController {
        batchProgCon panel;
        batchProgCon* getBatchProgCon() override { return &panel; }
    } controller;
    BatchView batch;
    batch.setController(&controller);
    batch.SetProjectManage(&pm);
    batch.setFileView(&view);
    batch.findChild<QLineEdit*>("m_strSavePath")->setText(QString::fromStdString(out));
    // The batch reads the entries while the thumbnail thread still makes their thumbnails.
    batch.findChild<QPushButton*>("m_BTExecute")->click();
    ASSERT_TRUE(turnUntil([&] { return !batch.isBatchRunning(); }));
    batch.waitForBatch();

    std::vector<std::string> written;
    std::string log;
    for (const auto& f : fs::directory_iterator(out)) {
        written.push_back(f.path().extension());
        if (f.path().extension() == ".txt") log = readFileBytes(f.path().string());
    }
    // Every image, and the batch's log beside them.
    std::sort(written.begin(), written.end());
    std::vector<std::string> expected(6, ".jpg");
    expected.push_back(".txt");
    EXPECT_EQ(written, expected) << log;
}

// The picture-mode synchronisation ticks on the monitor thread while the wizard's steps ask
// the same monitor list from this thread, the monitor's own panel changes its white and the
// user picks the other display: every bus transaction runs on the monitor thread, a tick under
// way gives way to the wizard's requests, the wizard's reads are answered, and what the ticks
// send back (display profiles, the menus' status) arrives here, as this thread turns its event
// loop or waits for the wizard's requests. Then the program quits with a tick on its way.
TEST_F(ShellThreadsTest, ConcurrentSynchronisationWizardStepsAndADisplayChangeOnTheMonitorThread) {
    fs::create_directories(dir.path() / "app" / "resources");
    ScopedEnv app{"QUORVEL_APP_DIR", dir.file("app")};
    const std::string dataFolder = dir.file("Data");
    fs::create_directories(fs::path(dataFolder) / "2417");
    SimRig rig;
    const char* caps = "(prot(monitor)type(lcd)vcp(02 04 0B 0C 10 12 14(01 04 05 08 0B) 16 18 1A F9))";
    auto first = rig.add("SIM-1");
    auto second = rig.add("SIM-2", EdidBuilder().serialNumber(2).block());
    first->setCapabilities(caps);
    second->setCapabilities(caps);
    auto buses = std::make_shared<ThreadRecordingBackend>(rig.backend);

    std::shared_ptr<qv::MonitorThread> thread;
    QObject answers;
    thread = std::make_shared<qv::MonitorThread>(
        [&] { qv::postTo(&answers, [&] { thread->runAnswers(); }); });
    std::thread::id monitorThread;
    thread->call([&] { monitorThread = std::this_thread::get_id(); });

    qv::test::FakeWindow window;
    qv::test::FakeWidgets widgets;
    qv::test::FakeOptions options;
    qv::UserDefaults defaults{dir.file("prefs.plist")};
    qv::WizardPages pages;
    qv::WizardFlow flow{pages, window};
    pages.setWidgets(&widgets);
    pages.setDefaults(&defaults);
    flow.setOptions(&options);
    flow.setMonitorThread(thread);
    flow.setMonitorFactory([&] { return std::make_unique<CMultiDisplayMonitors>(buses, dataFolder); });
    ASSERT_TRUE(flow.makeMonitorInfo());
    ASSERT_TRUE(options.ddc);
    CMultiDisplayMonitors& monitors = *flow.getMoitorInfo();

    RecordingPSYNAlert psynAlerts;
    CPSYN psyn;
    qv::PictureModeSync sync(psyn, thread);
    int statuses = 0;
    sync.setOnStatus([&] { ++statuses; });
    sync.start(&monitors, &pm, &psynAlerts);
    flow.setPSYN(&sync);

    // The timer: a tick queued at a turn of this thread, while the monitor's panel changes.
    int turn = 0;
    auto timer = [&](qv::SimulatedMonitor& m) {
        m.frontPanelChange(0x0C, ++turn % 2 ? 50 : 35);
        sync.tick();
        QCoreApplication::processEvents();
    };
    // The wizard's basic adjustment: page 1 resets the monitor, sets 5000 K and ticks the
    // synchronisation twice over; then the user picks 6500 K.
    window.script = [&] {
        timer(*first);
        flow.OnNext();
        timer(*first);
        pages.OnMtxSelectWhite(1);
        timer(*first);
        return 1;
    };
    EXPECT_EQ(flow.initWizard(), 1);
    EXPECT_EQ(flow.GetCurColorTemperature(), 5) << "the run's first read was answered";
    qv::SimulatedMonitor::Vcp preset;
    ASSERT_TRUE(first->vcp(0x14, preset));
    EXPECT_EQ(preset.current, 5);
    EXPECT_GT(statuses, 0);

    // The user picks the other display while a tick may be on its way; the synchronisation
    // starts over on it and installs its profile.
    sync.tick();
    ASSERT_TRUE(monitors.SelectMonitor(1));
    sync.monitorChange();
    const auto secondDisplay = monitors.GetCurDisplayID();
    ASSERT_TRUE(turnUntil([&] { return !service->assignedProfilePath(secondDisplay).empty(); },
                          [&] { timer(*second); }));
    thread->waitUntilIdle();

    EXPECT_EQ(buses->threads(), std::set<std::thread::id>{monitorThread});
    EXPECT_TRUE(sync.status().ddcReady);
    EXPECT_NE(pm.GetDisplayProfileName(), "");
    EXPECT_TRUE(psynAlerts.texts.empty());
    // The program quits while a tick may be on its way: the tick gives up its exchanges.
    timer(*second);
    thread->stop();
}

// A tick held on the bus gives way to a wizard's read asked from this thread, and a later one
// to the quit: the tokens that cut their waits short are set here and read there.
TEST_F(ShellThreadsTest, ConcurrentTicksGiveWayToAWizardReadAndToTheQuit) {
    fs::create_directories(dir.path() / "app" / "resources");
    ScopedEnv app{"QUORVEL_APP_DIR", dir.file("app")};
    SimRig rig;
    auto mon = rig.add("SIM-1");
    mon->setCapabilities("(prot(monitor)type(lcd)vcp(02 0B 0C 10 12 14(01 05 08 0B)))");
    auto buses = std::make_shared<HoldingBackend>(rig.backend);
    auto thread = std::make_shared<qv::MonitorThread>();
    CMultiDisplayMonitors monitors(buses, "/nonexistent");
    monitors.SetMonitorThread(thread);
    std::vector<DISPLAY_INFO> list;
    ASSERT_EQ(monitors.getDisplayList(list), 1);
    ASSERT_TRUE(monitors.SelectMonitor(0));
    RecordingPSYNAlert psynAlerts;
    CPSYN psyn;
    qv::PictureModeSync sync(psyn, thread);
    sync.start(&monitors, &pm, &psynAlerts);
    thread->waitUntilIdle();

    mon->frontPanelChange(0x0C, 50);
    buses->holdRead(2);
    ASSERT_TRUE(sync.tick());
    ASSERT_TRUE(buses->waitUntilHeld());
    std::thread releaser = buses->releaseWhen([&] { return thread->runningAskedToGiveUp(); });
    unsigned short brightness = 0;
    EXPECT_TRUE(monitors.GetBrightness(brightness));
    releaser.join();
    EXPECT_TRUE(buses->releasedWhenReady()) << "the tick never gave way";
    EXPECT_EQ(brightness, 50);

    thread->waitUntilIdle();
    buses->holdRead(1);
    ASSERT_TRUE(sync.tick());
    ASSERT_TRUE(buses->waitUntilHeld());
    releaser = buses->releaseWhen([&] { return !thread->handsOver(); });
    thread->stop();
    releaser.join();
    EXPECT_TRUE(buses->releasedWhenReady()) << "the monitor thread never stopped";
}

// A capability string of exactly n bytes that parses like the shipped one.
std::string longCapabilities(size_t n) {
    std::string s = "(prot(monitor)type(LCD)vcp(02 0B 0C 10 12 14(01 05 08 0B))model(";
    s.resize(n - 2, 'Q');
    return s + "))";
}

// The program's own controller with the window it runs, on the shipped simulated monitor, a
// slow one and a late one: the launch (the synchronisation's set-up on the monitor thread
// while the window sets its timer from what the module sent), timer ticks, the Options
// panel's choice of the display (a selection the window waits for, then the check of the
// monitor in the background), a wizard's read asked at once behind that check, a menu command
// and the quit right after it. The window never reads the module itself, and what the module
// sends comes through the monitor thread's answers.
TEST_F(ShellThreadsTest, ConcurrentApplicationControllerWithTheSynchronisationFromLaunchToQuit) {
    using Monitor = qv::SimulatedMonitor;
    const struct Case {
        const char* what;
        std::string capabilities; // empty: the shipped string
        std::vector<Monitor::FaultRule> faults;
        // Whether its values can be read: replies later than the host's waits never are.
        bool answers;
    } cases[] = {
        {"the shipped monitor", "", {}, true},
        {"a 999-byte capability string, each value read held 1 s", longCapabilities(999),
         {{Monitor::Command::GetVcp, Monitor::Fault::Stall, 1 << 30, 1000}}, true},
        {"value replies 80 ms late", "",
         {{Monitor::Command::GetVcp, Monitor::Fault::Delay, 1 << 30, 80}}, false},
    };
    ScopedEnv config{"QUORVEL_CONFIG_DIR", dir.file("config")};
    qv::UserDefaults::standard().setInt("InitMsg", 1);
    qv::UserDefaults::standard().setInt("InputMode", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSleeperScope clock;
        auto displays = std::make_shared<qv::SimulatedDisplayBackend>();
        ASSERT_TRUE(displays->loadFile(qv::resourceDir() + "/SimulatedDisplays.plist"));
        const auto monitor = displays->monitor(0);
        if (!c.capabilities.empty()) monitor->setCapabilities(c.capabilities);
        for (const auto& f : c.faults) monitor->addFault(f);
        qv::DisplayBackend::setInstance(displays);
        {
            MainParts parts;
            AppController& controller = *parts.controller;
            controller.applicationDidFinishLaunching();
            ASSERT_TRUE(controller.launchDone());
            CMultiDisplayMonitors* monitors = parts.commands->getMonitor();
            ASSERT_NE(monitors, nullptr);
            auto timer = [&] {
                clock->advance(std::chrono::seconds(1));
                controller.onTimerPSYN();
                QCoreApplication::processEvents();
            };
            for (int i = 0; i < 3; ++i) timer();

            // Options → OK: the panel confirms the display it shows (and is closed all the same
            // should the monitor have failed the selection's probe).
            QTimer::singleShot(0, &parts.options, [&] {
                parts.options.OnBnClickedOk(true);
                if (parts.options.isVisible()) parts.options.done(0);
            });
            parts.window.action("actOptions")->trigger();
            unsigned short brightness = 0;
            EXPECT_EQ(monitors->GetBrightness(brightness), c.answers);
            for (int i = 0; i < 3; ++i) timer();
            if (c.answers) {
                EXPECT_EQ(brightness, 60);
                EXPECT_TRUE(turnUntil([&] { return controller.GetSync()->status().ddcReady; }, timer));
            }
            EXPECT_TRUE(controller.isSynchronisationTimerRunning());

            parts.window.action("menuProfOff")->trigger();
            controller.applicationWillTerminate();
            EXPECT_EQ(controller.GetSync(), nullptr);
        }
        qv::DisplayBackend::setInstance(nullptr);
    }
}

} // namespace

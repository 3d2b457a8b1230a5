// Runs threads: AppControllerTest.*
#include "shell/AppController.h"
#include "shell/PreviewClickTarget.h"

#include "display/CPSYN.h"
#include "display/MonitorRig.h"
#include "display/PictureModeSync.h"
#include "engine/CProjectManage.h"
#include "engine/ImageFileInfo.h"
#include "platform/DisplayProfileService.h"
#include "platform/UserDefaults.h"
#include "platform/Version.h"
#include "platform/ui/Alert.h"
#include "platform/ui/PathText.h"
#include "shell/HuebrimWindow.h"
#include "shell/ImageListPane.h"
#include "shell/ViewCommon.h"

#include "support/QtTestApp.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Stands in for the image list pane. Each overridden command the controller sends appends a word
// to calls, so a test can compare the exact sequence. The answer fields below choose what the save
// question, the add and the monitor list return.
struct FakeList : qv::ImageListPane {
    std::vector<std::string> calls;
    // What SaveModyfiedProject returns. False acts as a cancelled save question, which the quit
    // test expects to stop the quit.
    bool saveAnswer = true;
    // What AddImageFileInfo returns. The drop test sets it false for a path already in the list,
    // after which the controller still opens that path.
    bool addAnswer = true;
    // What makeMonitorList returns. False drives the launch into the no-supported-display path.
    bool monitors = true;
    std::vector<std::string> accepted, rejected;

    void setProjectManage(CProjectManage*) override { calls.push_back("pm"); }
    void LockUI() override { calls.push_back("lock"); }
    void UnlockUI() override { calls.push_back("unlock"); }
    void SetStage(int) override {}
    void NewList() override { calls.push_back("new"); }
    void LoadList(const std::string& p) override { calls.push_back("load " + p); }
    bool SaveModyfiedProject() override {
        calls.push_back("ask");
        return saveAnswer;
    }
    std::string GetListName() const override { return {}; }
    // Records the path with the stage number; dropped files in these tests arrive with stage 7.
    bool Open(const std::string& p, int stage) override {
        calls.push_back("open " + p + " " + std::to_string(stage));
        return true;
    }
    bool AddImageFileInfo(const std::shared_ptr<ImageFileInfo>& e) override {
        calls.push_back("add " + e->GetFileName());
        return addAnswer;
    }
    // Keeps both lists so a test can inspect what the controller accepted and rejected.
    void EnrollFiles(std::vector<std::string> a, std::vector<std::string> r) override {
        calls.push_back("enroll");
        accepted = a;
        rejected = r;
    }
    void RefreshList() override {}
    void SetFileType(const std::string& t) override { fileType = t; }
    void SetInColorSpace(const std::string& t) override { inSpace = t; }
    void SetDisplayColorSpace(const std::string& t) override { displaySpace = t; }
    void SetWorkColorSpace(const std::string& t) override { workSpace = t; }
    std::string fileType, inSpace, displaySpace, workSpace;
    // Calls duringWizard from inside the wizard command, so a test can sample controller state
    // while the wizard runs. The synchronisation test uses this to see the timer stopped.
    void OnBnClickedBteasymode() override {
        calls.push_back("wizard");
        if (duringWizard) duringWizard();
    }
    bool makeMonitorList() override { return monitors; }
    // Returns whatever monitorList holds. That is null unless a test hands in a simulated rig's
    // monitors, as the synchronisation test does.
    CMultiDisplayMonitors* getMonitor() override { return monitorList; }
    void setPSYNPtr(qv::PictureModeSync* p) override { psyn = p; }
    CMultiDisplayMonitors* monitorList = nullptr;
    qv::PictureModeSync* psyn = nullptr;
    std::function<void()> duringWizard;
};

// A view pane whose GetPreview answer each test can set. The quit test clears it on some stages to
// check the stored PreviewState.
struct PreviewPane : ViewCommon {
    bool preview = true;
    bool GetPreview() const override { return preview; }
};

// Takes the place of the global alert presenter. It records each alert's text and returns the
// fixed answer, so no modal box blocks a test.
struct Alerts : qv::AlertPresenter {
    QStringList texts;
    int answer = 0;
    int present(const qv::AlertRequest& r, QWidget*) override {
        texts << r.text;
        return answer;
    }
};

class AppControllerTest : public testing::Test {
protected:
    // Removes the keys the controller reads at launch and quit, so each test starts from the same
    // defaults. InitMsg 1 keeps the first-run panel away unless a test removes it.
    void SetUp() override {
        qv::test::qtTestApp();
        auto& d = qv::UserDefaults::standard();
        for (const char* k : {"InputMode", "InitMsg", "WindowSize_Width", "WindowSize_Height",
                              "PreviewState"}) {
            d.remove(k);
        }
        d.setInt("InputMode", 0);
        d.setInt("InitMsg", 1);
        // Keeps the earlier presenter so TearDown can put it back. Otherwise the global would
        // still point at this fixture's alerts member after it is destroyed.
        previous = qv::setAlertPresenter(&alerts);
    }
    void TearDown() override { qv::setAlertPresenter(previous); }

    // Hands the controller the fixture's window, panes and fake list. A test may replace single
    // entries, such as one stage pane, before constructing the controller.
    AppController::Parts parts() {
        AppController::Parts p;
        p.window = &window;
        p.listView = &listView;
        p.list = &list;
        for (int i = 0; i < AppController::kStagePanes; ++i) p.stages[i] = &stages[i];
        return p;
    }

    // Writes a generated JPEG of the given size.
    static bool writeJpegFile(const std::string& path, int width, int height) {
        qv::test::JpegLayout layout;
        layout.width = width;
        layout.height = height;
        return qv::test::writeBytes(path, qv::test::writeJpeg(layout));
    }

    // Opens a generated JPEG as the project's image, in sRGB throughout.
    bool openImage(AppController& c, const std::string& name, int width, int height) {
        const std::string path = dir.file(name);
        writeJpegFile(path, width, height);
        auto entry = std::make_shared<ImageFileInfo>();
        srgb = std::make_unique<CColorProfile>();
        auto display = std::make_shared<CColorProfile>();
        const std::string srgbPath = qv::DisplayProfileService::defaultProfilePath();
        // A cancel flag left at zero, handed to Load.
        signed char cancel = 0;
        return entry->GetFileInfo(path) && srgb->Creat(srgbPath, 0) &&
               display->Creat(srgbPath, 0) && c.GetPM()->NewProject(srgb.get(), srgb.get(), display) &&
               c.GetPM()->Load(entry, 0, &cancel) == 1;
    }
    // Kept as a member so the profile lives as long as the fixture, and a test can read its
    // description after the image is open.
    std::unique_ptr<CColorProfile> srgb;

    // The application exists before the first widget member.
    bool appReady = (qv::test::qtTestApp(), true);
    HuebrimWindow window;
    PreviewPane listView;
    // One pane per stage. The tests use index 1 for chart, 2 for trimming, 3 for tone and 6 for
    // filter.
    PreviewPane stages[AppController::kStagePanes];
    FakeList list;
    Alerts alerts;
    qv::AlertPresenter* previous = nullptr;
    qv::test::TempDir dir;
};

// While locked, quit, close, the list commands and drops are all refused. Once unlocked, the save
// question decides quit and close.
TEST_F(AppControllerTest, LockRefusesQuitCloseDropsAndTaggedItems) {
    AppController c(parts());
    c.applicationDidFinishLaunching();
    QAction* loadList = window.action("actLoadList");
    ASSERT_NE(loadList, nullptr);
    EXPECT_TRUE(loadList->isEnabled());

    c.LockUI();
    EXPECT_FALSE(c.applicationShouldTerminate());
    EXPECT_FALSE(c.windowShouldClose());
    EXPECT_FALSE(loadList->isEnabled()) << "a disabled item's shortcut must not fire";
    c.OnDropFiles({QString::fromStdString(dir.file("list.qvl"))});
    // The drop made while locked never reached the list, not even its save question.
    EXPECT_TRUE(std::find(list.calls.begin(), list.calls.end(), "ask") == list.calls.end());

    c.UnlockUI();
    EXPECT_TRUE(loadList->isEnabled());
    list.saveAnswer = false;
    EXPECT_FALSE(c.applicationShouldTerminate()) << "a cancelled save question stops quit";
    list.saveAnswer = true;
    EXPECT_TRUE(c.windowShouldClose());
    // The close just above asked the save question. Clearing calls shows that the quit which
    // follows does not ask again.
    list.calls.clear();
    EXPECT_TRUE(c.applicationShouldTerminate());
    EXPECT_TRUE(list.calls.empty()) << "the close asked already";
}

TEST_F(AppControllerTest, QuitStoresPreviewStateAndWindowSize) {
    {
        AppController c(parts());
        c.applicationDidFinishLaunching();
        stages[1].preview = false; // chart
        stages[6].preview = false; // filter
        stages[2].preview = false; // trimming has no bit
        window.resize(900, 640);
        c.applicationWillTerminate();
        // Terminating releases the project manager.
        EXPECT_EQ(c.GetPM(), nullptr);
    }
    auto& d = qv::UserDefaults::standard();
    EXPECT_EQ(d.getInt("PreviewState", -1), 68);
    EXPECT_DOUBLE_EQ(d.getDouble("WindowSize_Width", 0), 900);
    EXPECT_DOUBLE_EQ(d.getDouble("WindowSize_Height", 0), 640);
}

TEST_F(AppControllerTest, WindowSizeIsRestoredOnlyWithBothKeys) {
    auto& d = qv::UserDefaults::standard();
    // Only the width is stored at first, so launch must leave the window at 1000 by 600.
    d.setDouble("WindowSize_Width", 950);
    window.resize(1000, 600);
    {
        AppController c(parts());
        c.applicationDidFinishLaunching();
        EXPECT_EQ(window.size(), QSize(1000, 600));
    }
    // With both keys stored, launch restores 950 by 580.
    d.setDouble("WindowSize_Width", 950);
    d.setDouble("WindowSize_Height", 580);
    AppController c(parts());
    c.applicationDidFinishLaunching();
    EXPECT_EQ(window.size(), QSize(950, 580));
}

TEST_F(AppControllerTest, FirstRunPanelUnlessDoneOrFilesWereGiven) {
    auto& d = qv::UserDefaults::standard();
    struct Case {
        const char* name;
        bool initMsgDone;
        bool files;
        int answer;
        bool panel;
        bool wizard;
    };
    const Case cases[] = {
        {"first run, OK starts the wizard", false, false, 1, true, true},
        {"first run, Cancel", false, false, 0, true, false},
        {"panel switched off", true, false, 1, false, false},
        {"start-up files skip the panel", false, true, 1, false, false},
    };
    const std::string listFile = dir.file("start.qvl");
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Every case starts as a first run with no InitMsg. Only the switched-off case sets it
        // back to 1.
        d.remove("InitMsg");
        if (t.initMsgDone) d.setInt("InitMsg", 1);
        list.calls.clear();
        bool shown = false;
        AppController c(parts());
        c.setFirstRunPanel([&](bool& neverOpen) {
            shown = true;
            neverOpen = true;
            return t.answer;
        });
        // Files given before launch finishes make the launch skip the panel.
        if (t.files) c.openFiles({QString::fromStdString(listFile)});
        c.applicationDidFinishLaunching();
        EXPECT_EQ(shown, t.panel);
        const bool wizard = std::find(list.calls.begin(), list.calls.end(), "wizard") != list.calls.end();
        EXPECT_EQ(wizard, t.wizard);
        if (t.files) {
            // The start-up list file is loaded, and it is the last call the list sees.
            EXPECT_EQ(list.calls.back(), "load " + listFile);
        }
        // Because the panel ticked "never open again", InitMsg ends as 1.
        if (t.panel) {
            EXPECT_EQ(d.getInt("InitMsg", 0), 1);
        }
    }
}

TEST_F(AppControllerTest, NoSupportedDisplayEndsTheLaunch) {
    list.monitors = false;
    AppController c(parts());
    c.applicationDidFinishLaunching();
    // Without a supported display the launch stops: one alert, a hidden window and launchDone
    // false.
    EXPECT_FALSE(c.launchDone());
    ASSERT_EQ(alerts.texts.size(), 1);
    EXPECT_FALSE(window.isVisible());
    // The launch asks the application's loop to end. Spent outside a loop, that request would
    // stay with the thread and end every later modal loop at once, in other tests too: the
    // loop runs here and takes it.
    QTimer guard;
    // The guard ends the loop with 1 after ten seconds if the launch's exit request never arrives.
    // The test then fails instead of hanging, while 0 shows the loop ended on the launch's own
    // request.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(AppControllerTest, DroppedFilesOpenAddOrReport) {
    AppController c(parts());
    c.applicationDidFinishLaunching();
    const std::string narrow = dir.file("narrow.jpg");
    // A 49 by 80 image that the drop below reports with an alert, never touching the list; the 64
    // by 64 one goes through.
    writeJpegFile(narrow, 49, 80);
    const std::string fine = dir.file("fine.jpg");
    writeJpegFile(fine, 64, 64);

    list.calls.clear();
    c.OnDropFiles({QString::fromStdString(narrow)});
    ASSERT_EQ(alerts.texts.size(), 1);
    // The alert's last line is the dropped path.
    EXPECT_TRUE(alerts.texts[0].endsWith(QString::fromStdString("\n" + narrow)));
    EXPECT_TRUE(list.calls.empty());

    // A listed path: the add is refused and the listed entry is the one opened.
    list.addAnswer = false;
    c.OnDropFiles({QString::fromStdString(fine)});
    // The refused add is followed by an open of the same path at stage 7.
    EXPECT_EQ(list.calls, (std::vector<std::string>{"add " + fine, "open " + fine + " 7"}));

    alerts.texts.clear();
    // Neither file was ever written.
    c.OnDropFiles({QString::fromStdString(dir.file("x.png")), QString::fromStdString(dir.file("y.gif"))});
    EXPECT_TRUE(alerts.texts.isEmpty()) << "files that do not exist are not reported";
}

// A file manager drops a Latin-1 name as "caf%E9.jpg": the file is added and opened by its
// own bytes, not by a UTF-8 reading of them that names no file.
TEST_F(AppControllerTest, ADroppedFileWhoseNameIsNotUtf8IsAddedByItsBytes) {
    AppController c(parts());
    c.applicationDidFinishLaunching();
    // The name holds the single byte 0xE9, which is not valid UTF-8 on its own.
    const std::string latin1 = dir.file("caf\xE9.jpg");
    ASSERT_TRUE(writeJpegFile(latin1, 64, 64));

    QMimeData mime;
    // The file address percent-encodes the raw name bytes except '/'. The https address beside it
    // is not a local file.
    mime.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(latin1).toPercentEncoding("/")),
                  QUrl("https://example.com/x.jpg")});
    const QStringList dropped = HuebrimWindow::readDrop(&mime).files;
    // Only the local file comes out of readDrop; the web address is left out.
    ASSERT_EQ(dropped.size(), 1);
    list.calls.clear();
    alerts.texts.clear();
    c.OnDropFiles(dropped);
    EXPECT_TRUE(alerts.texts.isEmpty()) << alerts.texts.join("|").toStdString();
    EXPECT_EQ(list.calls, (std::vector<std::string>{"add " + latin1, "open " + latin1 + " 7"}));
}

// A dropped address whose path decodes to a NUL byte names no file: cut at the NUL it would
// name another one ("a.jpg%00.png" would open a.jpg). It is refused with a word, while the
// other files of the same drop still go their way.
TEST_F(AppControllerTest, ADroppedNameHoldingANulByteIsRefusedNotCutShort) {
    AppController c(parts());
    c.applicationDidFinishLaunching();
    const std::string shorter = dir.file("a.jpg");
    ASSERT_TRUE(writeJpegFile(shorter, 64, 64));
    // The real file's path with "%00.png" appended, so its decoded path carries a NUL byte before
    // ".png".
    const QByteArray nulUrl = "file://" + QByteArray::fromStdString(shorter).toPercentEncoding("/") + "%00.png";

    struct Case {
        const char* name;
        QList<QUrl> urls;
        std::vector<std::string> calls;
    };
    // Alone, the NUL address reaches the list not at all. Beside a real file, that file is still
    // added and opened. Both cases give exactly one alert, and it names the NUL address.
    const Case cases[] = {
        {"alone", {QUrl::fromEncoded(nulUrl)}, {}},
        {"beside a file", {QUrl::fromEncoded(nulUrl), qv::urlFromPath(shorter)},
         {"add " + shorter, "open " + shorter + " 7"}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        QMimeData mime;
        mime.setUrls(t.urls);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        list.calls.clear();
        alerts.texts.clear();
        // Straight to the window: outside a drag the application passes no drop on.
        static_cast<QObject&>(window).event(&drop);
        EXPECT_EQ(list.calls, t.calls);
        ASSERT_EQ(alerts.texts.size(), 1);
        EXPECT_TRUE(alerts.texts[0].contains(QString::fromLatin1(nulUrl))) << alerts.texts[0].toStdString();
    }
}

TEST_F(AppControllerTest, ViewSwitchTitleAndReadout) {
    AppController c(parts());
    c.applicationDidFinishLaunching();
    EXPECT_EQ(c.currentPane(), &listView);
    // At launch the list pane is shown, and the title carries the program name.
    EXPECT_EQ(window.windowTitle(), "Quorvel!2");
    // Showing a stage pane hides the list pane and disables the list commands until cancel brings
    // the list back.
    c.SelectView(&stages[3], true);
    EXPECT_EQ(c.currentPane(), &stages[3]);
    EXPECT_TRUE(stages[3].isVisibleTo(&window));
    EXPECT_FALSE(listView.isVisibleTo(&window));
    EXPECT_FALSE(window.action("actLoadList")->isEnabled()) << "list commands need the list pane";
    c.OnViewCancelCommon(&stages[3]);
    EXPECT_EQ(c.currentPane(), &listView);
    EXPECT_TRUE(window.action("actLoadList")->isEnabled());

    // Chooses readout 4, whose blank text is the Y x y form checked below.
    c.popColorValue(4);
    EXPECT_EQ(window.rgbValue()->itemText(0), "Y:       x:       y:");
    c.UpdateColorValue(3, 3); // no image: the blank text stays
    EXPECT_EQ(window.rgbValue()->itemText(0), "Y:       x:       y:");
    c.popColorValue(0);
    // The index stays at 4 after popColorValue(0).
    EXPECT_EQ(c.colorValueIndex(), 4);
    c.SetMousePosition(12.9, -3.5);
    // Coordinates are cut toward zero, not floored: 12.9 becomes 12 and -3.5 becomes -3, where
    // flooring would give -4.
    EXPECT_EQ(window.xyValue()->text(), "(12,-3)");
}

// The readouts name the open image's type and the project's three colour spaces.
TEST_F(AppControllerTest, ReadoutsNameTheProjectsColourSpaces) {
    AppController c(parts());
    c.applicationDidFinishLaunching();
    ASSERT_TRUE(openImage(c, "r.jpg", 80, 60));
    c.UpdateFileInfoString();
    QCoreApplication::processEvents();
    std::string srgbName;
    ASSERT_TRUE(srgb->GetDesc(srgbName));
    ASSERT_FALSE(srgbName.empty());
    EXPECT_EQ(list.displaySpace, srgbName);
    EXPECT_EQ(list.workSpace, srgbName);
    EXPECT_EQ(list.inSpace, srgbName);
    // The file-type text includes the image's width of 80.
    EXPECT_NE(list.fileType.find("80"), std::string::npos) << list.fileType;

    // A new project with no profiles and no image empties the readouts again.
    c.GetPM()->NewProject(nullptr, nullptr, nullptr);
    c.UpdateFileInfoString();
    EXPECT_EQ(list.displaySpace, "");
    EXPECT_EQ(list.fileType, "");
}

TEST_F(AppControllerTest, StageItemsBringInTheirPaneOnlyFromTheListWithAnImage) {
    AppController c(parts());
    c.applicationDidFinishLaunching();
    const char* items[] = {"devParam", "chartCor", "trimParam", "toneParam",
                           "colorCor", "spotCor",  "filter"};
    QAction* tone = window.action("toneParam");
    ASSERT_NE(tone, nullptr);
    // With no image, the stage items are disabled and triggering one leaves the list pane shown.
    EXPECT_FALSE(tone->isEnabled()) << "no image is ready";
    tone->trigger();
    EXPECT_EQ(c.currentPane(), &listView);

    ASSERT_TRUE(openImage(c, "ready.jpg", 64, 64));
    // validateMenus re-evaluates the items now that an image is open.
    c.validateMenus();
    for (const char* name : items) {
        EXPECT_TRUE(window.action(name)->isEnabled()) << name;
    }

    // The lock disables the items, so the trigger below does nothing.
    c.LockUI();
    EXPECT_FALSE(tone->isEnabled());
    tone->trigger();
    EXPECT_EQ(c.currentPane(), &listView);
    c.UnlockUI();

    // From the list with an image, the tone item brings in stage pane 3. Every stage item is then
    // disabled until OK or cancel.
    tone->trigger();
    EXPECT_EQ(c.currentPane(), &stages[3]);
    for (const char* name : items) {
        EXPECT_FALSE(window.action(name)->isEnabled()) << name << " while a stage is edited";
    }
    window.action("devParam")->trigger();
    EXPECT_EQ(c.currentPane(), &stages[3]);
    // OK returns to the list and enables the stage items again.
    c.OnViewOKCommon(&stages[3]);
    EXPECT_EQ(c.currentPane(), &listView);
    EXPECT_TRUE(tone->isEnabled());
}

// Undo and Redo reach the stage pane being edited, and only it.
TEST_F(AppControllerTest, EditMenuUndoesAndRedoesInTheShownStagePane) {
    // A pane that records each undo and redo it receives.
    struct UndoPane : PreviewPane {
        std::vector<std::string> calls;
        void DoUndo() override { calls.push_back("undo"); }
        void DoRedo() override { calls.push_back("redo"); }
    };
    UndoPane tonePane;
    UndoPane listPane;
    auto p = parts();
    // The tone stage and the list both use recording panes, so a call sent to the wrong pane would
    // show.
    p.stages[3] = &tonePane;
    p.listView = &listPane;
    AppController c(p);
    c.applicationDidFinishLaunching();
    QAction* undo = window.action("actUndo");
    QAction* redo = window.action("actRedo");
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    EXPECT_TRUE(undo->shortcuts().contains(QKeySequence(QKeySequence::Undo)));
    EXPECT_TRUE(redo->shortcuts().contains(QKeySequence(QKeySequence::Redo)));

    // On the image list there is nothing to undo.
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    // The action and a direct OnRedo both leave the list pane untouched.
    undo->trigger();
    c.OnRedo();
    EXPECT_TRUE(listPane.calls.empty());

    ASSERT_TRUE(openImage(c, "ready.jpg", 64, 64));
    c.validateMenus();
    window.action("toneParam")->trigger();
    ASSERT_EQ(c.currentPane(), &tonePane);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    undo->trigger();
    redo->trigger();
    undo->trigger();
    // Each trigger reaches the tone pane, in order.
    EXPECT_EQ(tonePane.calls, (std::vector<std::string>{"undo", "redo", "undo"}));

    // A job's lock closes the items like every other.
    c.LockUI();
    EXPECT_FALSE(undo->isEnabled());
    // The locked trigger adds nothing, so the count stays at three.
    undo->trigger();
    c.UnlockUI();
    EXPECT_EQ(tonePane.calls.size(), 3u);

    // Cancelling back to the list disables undo and redo again.
    c.OnViewCancelCommon(&tonePane);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_TRUE(listPane.calls.empty());
}

TEST_F(AppControllerTest, AboutPanelShowsTheBuildsVersion) {
    AppController c(parts());
    QString shown;
    // The about panel runs its own modal loop inside OnAboutHuebrim. The zero-delay timer
    // therefore runs within that loop, reads every label and closes the panel so the call can
    // return.
    QTimer::singleShot(0, [&] {
        QWidget* panel = QApplication::activeModalWidget();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->objectName(), "panelAbout");
        for (const QLabel* label : panel->findChildren<QLabel*>()) {
            shown += label->text() + "\n";
        }
        panel->close();
    });
    c.OnAboutHuebrim();
    EXPECT_TRUE(shown.contains(QString("Version %1").arg(qv::kProgramVersion))) << shown.toStdString();
    // The version line must come from the string table, not show its lookup key.
    EXPECT_FALSE(shown.contains("AboutVersion")) << "the text has its key in the table";
}

// A pane that also takes clicked colours through PreviewClickTarget and records each one's first
// Lab component.
struct ClickPane : PreviewPane, qv::PreviewClickTarget {
    std::vector<double> clickedL;
    void SetClickedLab(const CCIELab& lab) override { clickedL.push_back(lab[0]); }
};

TEST_F(AppControllerTest, PointerMovesFillTheReadoutAndClicksReachTheShownStagePane) {
    ClickPane tonePane;
    AppController::Parts p = parts();
    p.stages[3] = &tonePane;
    AppController c(p);
    c.applicationDidFinishLaunching();
    const CPointD middle(0.5, 0.5);
    // With no image, event 2 at the middle leaves the readout blank.
    c.OnImageView(2, &middle, nullptr);
    EXPECT_EQ(window.rgbValue()->itemText(0), "[W] R:       G:       B:") << "no image: blank";

    ASSERT_TRUE(openImage(c, "probe.jpg", 64, 50));
    c.GetPM()->SwitchStage(7, c.GetPM()->GetDispImage(), 0);

    // The middle point (0.5, 0.5) of the 64 by 50 image maps to pixel 32, 25.
    c.OnImageView(2, &middle, nullptr);
    EXPECT_EQ(window.xValue()->text(), "32");
    EXPECT_EQ(window.yValue()->text(), "25");
    EXPECT_EQ(window.xyValue()->text(), "(32,25)");
    EXPECT_TRUE(window.rgbValue()->itemText(0).startsWith("[W] R: ")) << window.rgbValue()->itemText(0).toStdString();
    EXPECT_NE(window.rgbValue()->itemText(0), "[W] R:       G:       B:");
    // Without a point the readout goes blank again.
    c.OnImageView(2, nullptr, nullptr);
    EXPECT_EQ(window.rgbValue()->itemText(0), "[W] R:       G:       B:") << "no point: blank";

    // A click (event 1) reaches the tone pane only once it is the shown pane.
    c.OnImageView(1, &middle, nullptr);
    EXPECT_TRUE(tonePane.clickedL.empty()) << "the tone pane is not in the container";
    c.SelectView(&tonePane, true);
    c.OnImageView(1, &middle, nullptr);
    ASSERT_EQ(tonePane.clickedL.size(), 1u);
    // The recorded component lies within 0 to 100.
    EXPECT_GE(tonePane.clickedL[0], 0.0);
    EXPECT_LE(tonePane.clickedL[0], 100.0);
    // Event 4 delivers no colour to the pane.
    c.OnImageView(4, &middle, nullptr);
    EXPECT_EQ(tonePane.clickedL.size(), 1u);
    EXPECT_FALSE(c.imageMagniMode());
    // Choosing the magnifier box's second entry switches on magnifier mode.
    window.imageMagni()->setCurrentIndex(1);
    EXPECT_TRUE(c.imageMagniMode());
}

} // namespace

namespace {

TEST_F(AppControllerTest, SynchronisationTicksEverySecondButRestsForTheWizardAndModalWindows) {
    qv::test::SimRig sim;
    auto mon = sim.add("SIM-1");
    mon->setCapabilities("(prot(monitor)type(lcd)vcp(02 0B 0C 10 12 14(01 05 08 0B))mccs_ver(2.2))");
    sim.start();
    // The fake list passes the simulated monitors to the controller through getMonitor.
    list.monitorList = sim.monitors.get();
    AppController c(parts());
    c.applicationDidFinishLaunching();
    ASSERT_NE(c.GetPSYN(), nullptr);
    // The controller handed the list its synchronisation object through setPSYNPtr.
    EXPECT_EQ(list.psyn, c.GetSync());
    EXPECT_TRUE(c.isSynchronisationTimerRunning());
    // The first check answers from the monitor thread.
    c.waitForMonitor();
    EXPECT_TRUE(window.action("menuProfOn")->isEnabled()) << "tag 320 with a monitor that answers";

    bool timerDuringWizard = true;
    // The hook samples the timer while the wizard runs. It must be stopped then and running again
    // afterwards.
    list.duringWizard = [&] { timerDuringWizard = c.isSynchronisationTimerRunning(); };
    window.action("actWizard")->trigger();
    EXPECT_FALSE(timerDuringWizard);
    EXPECT_TRUE(c.isSynchronisationTimerRunning());

    // A modal window's own loop would run the timer: the tick waits for it to close.
    QDialog modal(&window);
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    QCoreApplication::processEvents();
    // The log is cleared so only this tick's messages count. With the modal window shown the tick
    // sends nothing; once it is hidden the tick does.
    mon->clearLog();
    c.onTimerPSYN();
    c.waitForMonitor();
    EXPECT_TRUE(mon->received().empty());
    modal.hide();
    c.onTimerPSYN();
    c.waitForMonitor();
    EXPECT_FALSE(mon->received().empty());

    // Switching synchronisation off leaves it disabled and its item checked.
    window.action("menuProfOff")->trigger();
    c.waitForMonitor();
    EXPECT_EQ(c.GetSync()->status().enabled, 0);
    EXPECT_TRUE(window.action("menuProfOff")->isChecked());
    // Terminating releases the synchronisation and stops its timer.
    c.applicationWillTerminate();
    EXPECT_EQ(c.GetPSYN(), nullptr);
    EXPECT_FALSE(c.isSynchronisationTimerRunning());
}

TEST_F(AppControllerTest, WithoutAMonitorTheSynchronisationItemsStayOff) {
    AppController c(parts());
    c.applicationDidFinishLaunching();
    // With no monitor list, none of the synchronisation items can be enabled.
    for (const char* name : {"menuProMode", "menuEasyMode", "menuProfOn", "menuProfOff"}) {
        EXPECT_FALSE(window.action(name)->isEnabled()) << name;
    }
    c.applicationWillTerminate();
}

} // namespace

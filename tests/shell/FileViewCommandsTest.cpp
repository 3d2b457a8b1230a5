// Runs threads: FileViewCommandsTest.*
#include "shell/FileViewCommands.h"

#include "engine/CColorProfile.h"
#include "engine/CProjectManage.h"
#include "engine/ImageFileInfo.h"
#include "foundation/CPow1by3Table.h"
#include "platform/StringTable.h"
#include "platform/ui/Alert.h"
#include "platform/ui/PathText.h"
#include "shell/FileView.h"
#include "shell/IconedCell.h"
#include "shell/ImageListModel.h"

#include "support/FileUtil.h"
#include "support/IccTestProfiles.h"
#include "support/ScopedEnv.h"
#include "support/QtTestApp.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include "platform/CacheFolder.h"
#include "platform/UserDefaults.h"
#include "platform/codec/ImageCodec.h"
#include "shell/SSCon.h"
#include "shell/SlideShowFiles.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTest>
#include <QThread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>

namespace {

// Looks up a string-table text by key as a QString, so the expected alert texts follow the table.
QString loc(const char* key) { return QString::fromStdString(qv::localizedString(key)); }

// Stands in for the alert UI: it records each alert's text and answers with the next queued
// button, which lets a test script a dialog's choices in advance.
struct Alerts : qv::AlertPresenter {
    QStringList texts;
    std::vector<int> answers; // taken in order; 0 when none is left
    int present(const qv::AlertRequest& r, QWidget*) override {
        texts << r.text;
        if (answers.empty()) return 0;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

class FileViewCommandsTest : public testing::Test {
protected:
    // The lookup tables are built before any image work starts. The host callbacks only count and
    // record, which lets each test check that a long job locks the UI once and unlocks it once.
    FileViewCommandsTest() {
        CPow1by3Table::GlobalConstract();
        CColorProfile::GlobalConstract();
        FileViewCommands::Host host;
        host.lockUI = [this] { ++locks; };
        host.unlockUI = [this] { ++unlocks; };
        host.hideOperation = [this](bool hide) { hides.push_back(hide); };
        // Asked for just before the first picture is rendered.
        host.showScreen = [this] {
            // The cursor shape at this moment shows whether the wait cursor is up while the first
            // picture renders; no override is recorded as the arrow.
            const QCursor* c = QGuiApplication::overrideCursor();
            cursorsWhenRendering.push_back(c ? c->shape() : Qt::ArrowCursor);
            return QGuiApplication::primaryScreen();
        };
        commands = std::make_unique<FileViewCommands>(&view, host);
        view.SetProjectManage(&pm);
        commands->setProjectManage(&pm);
        // The recorder replaces the alert presenter here, and the destructor puts the previous
        // presenter back for later tests.
        previous = qv::setAlertPresenter(&alerts);
        // NewList starts each test from an empty list.
        commands->NewList();
    }
    // Ends any show and waits for the background job so that nothing is still running when the
    // view and the project are destroyed.
    ~FileViewCommandsTest() override {
        commands->endShow();
        commands->waitForJob();
        qv::setAlertPresenter(previous);
    }

    // Writes a square JPEG with the given side into the temp folder and returns its path; sides of
    // 49 and 20 serve as pictures too small to take.
    std::string jpeg(const std::string& name, int size = 64) {
        qv::test::JpegLayout layout;
        layout.width = layout.height = size;
        const std::string path = dir.file(name);
        qv::test::writeBytes(path, qv::test::writeJpeg(layout));
        return path;
    }
    // Builds a list entry by probing the file and fails the test if the probe refuses it.
    std::shared_ptr<ImageFileInfo> entry(const std::string& path) {
        auto e = std::make_shared<ImageFileInfo>();
        EXPECT_TRUE(e->GetFileInfo(path));
        return e;
    }
    // Base names of the listed entries, in list order.
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (const auto& e : view.list().snapshot()) {
            names.push_back(std::filesystem::path(e->GetFileName()).filename().string());
        }
        return names;
    }

    bool appReady = (qv::test::qtTestApp(), true);
    qv::test::TempDir dir;
    CProjectManage pm;
    FileView view;
    std::unique_ptr<FileViewCommands> commands;
    Alerts alerts;
    qv::AlertPresenter* previous = nullptr;
    int locks = 0, unlocks = 0;
    std::vector<bool> hides;
    std::vector<Qt::CursorShape> cursorsWhenRendering;
};

// The cases run in order against one changed list. Cancel and a cancelled save panel both answer
// false and leave the list changed. A save to a path under a plain file fails with a second alert.
// Don't save answers true but leaves the list changed, and only a real save clears the flag.
TEST_F(FileViewCommandsTest, UnsavedListQuestionAndFailedSaveKeepTheListChanged) {
    EXPECT_TRUE(commands->SaveModyfiedProject()) << "an empty list asks nothing";
    ASSERT_TRUE(commands->AddImageFileInfo(entry(jpeg("a.jpg"))));
    EXPECT_FALSE(commands->AddImageFileInfo(entry(dir.file("a.jpg")))) << "listed already";
    EXPECT_TRUE(commands->IsFileListChanged());

    const std::string blocker = dir.file("blocker");
    qv::test::writeFileBytes(blocker, "not a folder");
    // Queued save-panel answers, taken from the front in the same way as the alert answers.
    std::vector<std::optional<std::string>> panel;
    commands->setSavePanel([&](const std::string&) {
        auto answer = panel.front();
        panel.erase(panel.begin());
        return answer;
    });
    struct Case {
        const char* name;
        int button; // 0 save, 1 don't save, 2 cancel
        std::optional<std::string> chosen;
        bool answer;
        bool changedAfter;
    };
    const Case cases[] = {
        {"cancel", 2, std::nullopt, false, true},
        {"save panel cancelled", 0, std::nullopt, false, true},
        {"save into a file used as folder", 0, blocker + "/list.qvl", false, true},
        {"don't save", 1, std::nullopt, true, true},
        {"save", 0, dir.file("list.qvl"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.texts.clear();
        alerts.answers = {c.button};
        // Only the save button reaches the panel, so the queue is filled only in that case.
        if (c.button == 0) panel = {c.chosen};
        EXPECT_EQ(commands->SaveModyfiedProject(), c.answer);
        EXPECT_EQ(commands->IsFileListChanged(), c.changedAfter);
        if (c.chosen && !c.answer) {
            ASSERT_EQ(alerts.texts.size(), 2);
            EXPECT_EQ(alerts.texts[1].toStdString(), qv::localizedString("IDS_NotSavePathError"));
        }
    }
    EXPECT_EQ(commands->GetListName(), dir.file("list.qvl"));
    // The failed save must have left the plain file it was given as a folder unchanged.
    EXPECT_EQ(qv::test::readFileBytes(blocker), "not a folder");
}

// Saves three entries, clears the list, deletes one file and loads the list again. The missing
// file is named in a single alert, the remaining entries keep their order, and the list counts as
// changed because it no longer matches the file.
TEST_F(FileViewCommandsTest, LoadedListReportsMissingFilesAndCountsAsChanged) {
    const std::string a = jpeg("a.jpg"), b = jpeg("b.jpg"), c = jpeg("c.jpg");
    // The files are added out of name order, c then a then b, and the reload shows that this
    // insertion order is kept.
    for (const auto& p : {c, a, b}) ASSERT_TRUE(commands->AddImageFileInfo(entry(p)));
    commands->setSavePanel([&](const std::string&) { return std::optional(dir.file("l.qvl")); });
    ASSERT_TRUE(commands->DoListSave());
    commands->NewList();
    EXPECT_EQ(view.list().count(), 0);
    EXPECT_EQ(commands->GetListPath(), dir.file("l.qvl")) << "the save panel proposes the last list";

    std::filesystem::remove(a);
    // Reset so that only the load's own calls are counted.
    locks = unlocks = 0;
    commands->LoadList(dir.file("l.qvl"));
    commands->waitForJob();
    QCoreApplication::processEvents();
    EXPECT_EQ(listed(), (std::vector<std::string>{"c.jpg", "b.jpg"}));
    EXPECT_EQ(view.list().at(1)->GetParamA(), 1);
    EXPECT_TRUE(commands->IsFileListChanged());
    ASSERT_EQ(alerts.texts.size(), 1);
    EXPECT_TRUE(alerts.texts[0].contains(QString::fromStdString(a)));
    // The load runs as one job: one lock, one unlock, and the table is free again afterwards.
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(unlocks, 1);
    EXPECT_FALSE(view.IsTableLocked());
}

// A list that cannot be read is reported by name and never becomes the list a save would
// overwrite: the save panel still proposes the list saved before.
TEST_F(FileViewCommandsTest, AnUnreadableListIsReportedAndNeverBecomesTheCurrentList) {
    // A list is saved first, so there is a path that a failed load must not replace.
    ASSERT_TRUE(commands->AddImageFileInfo(entry(jpeg("a.jpg"))));
    const std::string saved = dir.file("saved.qvl");
    commands->setSavePanel([&](const std::string&) { return std::optional(saved); });
    ASSERT_TRUE(commands->DoListSave());

    // Builds more than 4u << 20 bytes (4,194,304) of empty nested arrays: well-formed text, but
    // more than the reader holds.
    std::string dense = "{ ImageFileList = { x = (";
    while (dense.size() < (4u << 20)) dense += "(),";
    dense += "()); }; }";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"not a property list", [](const std::string& p) { qv::test::writeFileBytes(p, "ImageFileList {"); }},
        {"more than the reader holds", [&](const std::string& p) { qv::test::writeFileBytes(p, dense); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad" + std::to_string(n++) + ".qvl");
        c.make(path);
        alerts.texts.clear();
        commands->LoadList(path);
        commands->waitForJob();
        QCoreApplication::processEvents();
        ASSERT_EQ(alerts.texts.size(), 1);
        EXPECT_TRUE(alerts.texts[0].contains(QString::fromStdString(path))) << alerts.texts[0].toStdString();
        // The current name stays empty and the list path stays the one saved before, so a later
        // save still targets that file.
        EXPECT_EQ(commands->GetListName(), "");
        EXPECT_EQ(view.GetListName(), "");
        EXPECT_EQ(commands->GetListPath(), saved);
        EXPECT_FALSE(view.IsTableLocked());
        // The cancelled panel records the path it was offered and writes nothing.
        std::string proposed;
        commands->setSavePanel([&](const std::string& p) {
            proposed = p;
            return std::optional<std::string>();
        });
        commands->DoListSave();
        EXPECT_EQ(proposed, saved);
    }
}

// Images and other files go in as two lists. The notes.txt in the second list is refused by kind,
// the 49-pixel picture is refused as too small, and the 64-pixel pictures are taken, all under one
// lock and reported in one alert.
TEST_F(FileViewCommandsTest, EnrolmentSortsByNameAndReportsRefusedFiles) {
    const std::string c = jpeg("c.jpg"), a = jpeg("a.jpg"), small = jpeg("b_small.jpg", 49);
    const std::string b = jpeg("B.jpg");
    ASSERT_TRUE(commands->AddImageFileInfo(entry(c)));
    commands->EnrollFiles({c, small, a, b}, {dir.file("notes.txt")});
    commands->waitForJob();
    QCoreApplication::processEvents();
    // Literal order: capitals first; c.jpg was listed already and is skipped silently.
    EXPECT_EQ(listed(), (std::vector<std::string>{"c.jpg", "B.jpg", "a.jpg"}));
    ASSERT_EQ(alerts.texts.size(), 1);
    // The count, then each refused file by name with the reason.
    EXPECT_EQ(alerts.texts[0],
              QString::fromStdString(qv::localizedString("%dFilesHasError")).arg(2) + "\n\n" +
                  "notes.txt: " + QString::fromStdString(qv::localizedString("IDS_RefusedKind")) +
                  "\nb_small.jpg: " + QString::fromStdString(qv::localizedString("IDS_RefusedSmall")));
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(unlocks, 1);
}

TEST_F(FileViewCommandsTest, OpeningSetsOrClearsTheCurrentPath) {
    const std::string a = jpeg("a.jpg"), b = jpeg("b.jpg");
    ASSERT_TRUE(commands->AddImageFileInfo(entry(a)));
    ASSERT_TRUE(commands->AddImageFileInfo(entry(b)));
    EXPECT_FALSE(commands->Open(dir.file("unlisted.jpg"), 7));

    ASSERT_TRUE(commands->Open(a, 7));
    commands->waitForJob();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.GetCurrentFilePath(), a);
    EXPECT_TRUE(pm.IsImageReady());
    EXPECT_FALSE(commands->Open(a, 7)) << "the open image is not opened again";

    // The file went bad after it was listed: reported, and the path is cleared so that a
    // mended file can be opened again.
    qv::test::writeFileBytes(b, "truncated");
    // Open still answers true because the path is listed and not open; the failure comes later,
    // from the job.
    ASSERT_TRUE(commands->Open(b, 7));
    commands->waitForJob();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.GetCurrentFilePath(), "");
    ASSERT_EQ(alerts.texts.size(), 1);
    // startsWith is used because a reason line follows the path.
    EXPECT_TRUE(alerts.texts[0].startsWith(loc("IDS_FileOpenError") + "\n" + QString::fromStdString(b)))
        << alerts.texts[0].toStdString();
    EXPECT_FALSE(pm.IsImageReady());
}

// A file that cannot be opened is named in the alert, with why, as the list's refusal names a
// file it does not take.
TEST_F(FileViewCommandsTest, AnImageThatDoesNotOpenIsNamedWithTheReason) {
    struct Case {
        const char* name;
        // Spoils the listed picture at the path.
        std::function<void(const std::string&)> spoil;
        const char* reason;
        // Marks cases that would not fail for a process running as the superuser.
        bool needsUnprivileged = false;
    };
    const Case cases[] = {
        {"pixels cut short",
         [](const std::string& p) {
             const std::string bytes = qv::test::readFileBytes(p);
             qv::test::writeFileBytes(p, bytes.substr(0, bytes.size() / 2));
         },
         "IDS_OpenReasonDamaged"},
        {"no longer a picture", [](const std::string& p) { qv::test::writeFileBytes(p, "text"); },
         "IDS_OpenReasonUnreadable"},
        {"now too small",
         [](const std::string& p) {
             qv::test::JpegLayout small;
             small.width = small.height = 20;
             qv::test::writeBytes(p, qv::test::writeJpeg(small));
         },
         "IDS_OpenReasonSmall"},
        {"gone", [](const std::string& p) { std::filesystem::remove(p); }, "IDS_OpenReasonMissing"},
        {"closed to the user", [](const std::string& p) { ::chmod(p.c_str(), 0); },
         "IDS_OpenReasonDenied", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsUnprivileged && ::geteuid() == 0) {
            continue; // the superuser reads any file
        }
        // A name that is not UTF-8 shows as the list shows it.
        const std::string path = jpeg("caf\xE9 " + std::to_string(++n) + ".jpg", 400);
        ASSERT_TRUE(commands->AddImageFileInfo(entry(path)));
        c.spoil(path);
        alerts.texts.clear();
        ASSERT_TRUE(commands->Open(path, 7));
        commands->waitForJob();
        QCoreApplication::processEvents();
        ASSERT_EQ(alerts.texts.size(), 1);
        // The alert has three lines: the open error, the path as the list shows it, and the
        // reason.
        EXPECT_EQ(alerts.texts[0], loc("IDS_FileOpenError") + "\n" + qv::qStringFromPath(path) +
                                       "\n" + loc(c.reason));
        EXPECT_EQ(view.GetCurrentFilePath(), "");
        EXPECT_FALSE(pm.IsImageReady());
    }
}

// A picture read whole whose working copy cannot be written (a full disk) is no open image: it
// is reported, and it can be opened again once there is room.
TEST_F(FileViewCommandsTest, AnImageWhoseWorkingCopyCannotBeWrittenIsReportedAndNotOpen) {
    const std::string path = jpeg("big.jpg", 200);
    ASSERT_TRUE(commands->AddImageFileInfo(entry(path)));
    {
        // Writes beyond 4 KB fail as on a full disk, for this process, while the job runs.
        struct rlimit before {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending
        // the process; the limit and the handler are both restored before anything else writes.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = before;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        ASSERT_TRUE(commands->Open(path, 7));
        // Waiting inside the block keeps the limit in force for the whole job.
        commands->waitForJob();
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts.texts.size(), 1);
    EXPECT_EQ(alerts.texts[0], loc("IDS_FileOpenError") + "\n" + QString::fromStdString(path) +
                                   "\n" + loc("IDS_OpenReasonWorkCopy"));
    EXPECT_EQ(view.GetCurrentFilePath(), "") << "nothing is open, so the file may be opened again";
    EXPECT_FALSE(pm.IsImageReady());

    // With the limit lifted, the same file opens and no further alert is added.
    ASSERT_TRUE(commands->Open(path, 7));
    commands->waitForJob();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.GetCurrentFilePath(), path);
    EXPECT_TRUE(pm.IsImageReady());
    EXPECT_EQ(alerts.texts.size(), 1);
}

// Selects one whole row and clears any other selection.
void selectRow(FileView& view, int row) {
    QAbstractItemView* table = view.table();
    table->selectionModel()->select(table->model()->index(row, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Returns the permission bits of the path itself, without following a link, or 0 when the path
// does not exist.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Five slides with the middle one selected. The show starts on slide 2 with 3 next, renders into a
// 0700 folder under the private cache dir, and writes each slot file as 0600. The deleted fifth
// file gets the failed marker. Ending the show removes the folder and brings the operation pane
// back.
TEST_F(FileViewCommandsTest, SlideShowRendersAroundTheSelectionIntoAPrivateFolderAndRemovesIt) {
    commands->OnBnClickedBTSlideShow();
    EXPECT_EQ(commands->slideShow(), nullptr) << "an empty list shows nothing";
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        // Sides of 60 to 64 give each slide a distinct size, so slot 2 reads back as 62 by 62.
        paths.push_back(jpeg("s" + std::to_string(i) + ".jpg", 60 + i));
        ASSERT_TRUE(commands->AddImageFileInfo(entry(paths.back())));
    }
    std::filesystem::remove(paths[4]); // gone since it was listed: its slot fails
    view.UpdateFileTable();
    selectRow(view, 2);

    commands->OnBnClickedBTSlideShow();
    SSCon* show = commands->slideShow();
    ASSERT_NE(show, nullptr);
    const std::string folder = commands->cacheFolder();
    // rfind at position 0 is a prefix test.
    EXPECT_EQ(folder.rfind(qv::privateCacheDir() + "/", 0), 0u) << folder;
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(show->index(), 3) << "slide 2 is on screen, 3 comes next";
    EXPECT_EQ(hides, (std::vector<bool>{true}));

    // The cache thread renders the other four; bounded, in case it never finishes.
    for (int i = 0; i < 4000 && !commands->cacheIdle(); ++i) {
        QCoreApplication::processEvents();
        // Processing events between sleeps lets results from the cache thread reach the show; 4000
        // rounds of 5 ms cap the wait at about 20 seconds.
        QThread::msleep(5);
    }
    ASSERT_TRUE(commands->cacheIdle());
    for (int p = 0; p < 4; ++p) {
        // Slots 0 to 3 are files in the cache folder, named by their position.
        const std::string slot = show->slideSlots().at(p);
        EXPECT_EQ(slot, folder + "/" + std::to_string(p) + ".tmp");
        EXPECT_EQ(modeOf(slot), 0600u) << p;
    }
    EXPECT_EQ(show->slideSlots().at(4), qv::SlideSlots::kFailed);
    const QImage first = qv::readSlideImage(show->slideSlots().at(2));
    EXPECT_EQ(first.size(), QSize(62, 62));

    commands->endShow();
    EXPECT_EQ(commands->slideShow(), nullptr);
    EXPECT_EQ(hides, (std::vector<bool>{true, false}));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(pm.CheckStopDrawingImage(), 0);
}

// Screen mode needs a selected row or an open image. With one selected, it opens the entry under a
// single UI lock and shows it at its own size, and one click ends it, removes its cache folder and
// unhides the operation pane.
TEST_F(FileViewCommandsTest, ScreenModeOpensTheSelectedEntryAndAClickEndsIt) {
    const std::string a = jpeg("a.jpg", 80);
    ASSERT_TRUE(commands->AddImageFileInfo(entry(a)));
    view.UpdateFileTable();
    view.table()->clearSelection();
    commands->OnBnClickedBtscreen();
    EXPECT_EQ(commands->slideShow(), nullptr) << "no selection and no open image";

    selectRow(view, 0);
    commands->OnBnClickedBtscreen();
    EXPECT_EQ(view.GetCurrentFilePath(), a);
    SSCon* show = commands->slideShow();
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->getOperationMode(), qv::SlideShowState::kScreenMode);
    EXPECT_EQ(show->shownImage().size(), QSize(80, 80));
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(unlocks, 1);
    const std::string folder = commands->cacheFolder();
    // One left click on the show window ends screen mode at once.
    QTest::mouseClick(show->window(), Qt::LeftButton);
    EXPECT_EQ(commands->slideShow(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(hides, (std::vector<bool>{true, false}));
}

// Rendering the first picture of a show takes seconds for a large image: the wait cursor shows
// from the command until the picture is up, and goes when the show cannot start.
TEST_F(FileViewCommandsTest, TheWaitCursorShowsUntilTheFirstPictureOfAShowIsUp) {
    // The same checks run for both commands through a member-function pointer.
    const struct {
        const char* name;
        void (FileViewCommands::*start)();
        // The screen mode opens the picture and says why it could not; the slide show only
        // renders it and starts nothing.
        const char* failure;
    } shows[] = {
        {"slide show", &FileViewCommands::OnBnClickedBTSlideShow, nullptr},
        {"screen mode", &FileViewCommands::OnBnClickedBtscreen, "IDS_OpenReasonUnreadable"},
    };
    for (const auto& show : shows) {
        SCOPED_TRACE(show.name);
        commands->NewList();
        view.SetCurrentFilePath({});
        const std::string a = jpeg("a.jpg", 70);
        ASSERT_TRUE(commands->AddImageFileInfo(entry(a)));
        view.UpdateFileTable();
        selectRow(view, 0);
        cursorsWhenRendering.clear();
        ((*commands).*show.start)();
        ASSERT_NE(commands->slideShow(), nullptr);
        EXPECT_FALSE(commands->slideShow()->shownImage().isNull());
        EXPECT_EQ(cursorsWhenRendering, (std::vector<Qt::CursorShape>{Qt::WaitCursor}));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the picture is up";
        commands->endShow();

        // The picture went bad since it was listed: nothing starts, and no cursor stays behind.
        view.SetCurrentFilePath({});
        qv::test::writeFileBytes(a, "truncated");
        cursorsWhenRendering.clear();
        alerts.texts.clear();
        ((*commands).*show.start)();
        EXPECT_EQ(commands->slideShow(), nullptr);
        // Even a failed start asks for the screen once, and the cursor pushed for it is popped
        // again.
        EXPECT_EQ(cursorsWhenRendering.size(), 1u);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(alerts.texts, show.failure ? QStringList{loc("IDS_FileOpenError") + "\n" +
                                                           QString::fromStdString(a) + "\n" +
                                                           loc(show.failure)}
                                             : QStringList{});
    }
}

// A log name takes the first free number after the plain name: with Copy_log.txt and
// Copy_log_00001.txt present, the next is Copy_log_00002.txt. CopyThread is then expected to leave
// the number of entries in the folder unchanged.
TEST_F(FileViewCommandsTest, CopyLogsAreNumberedAndTheCopyCommandCopiesNothing) {
    EXPECT_EQ(FileViewCommands::CopyLogPath(dir.path().string()), dir.file("Copy_log.txt"));
    qv::test::writeFileBytes(dir.file("Copy_log.txt"), "");
    qv::test::writeFileBytes(dir.file("Copy_log_00001.txt"), "");
    EXPECT_EQ(FileViewCommands::CopyLogPath(dir.path().string()), dir.file("Copy_log_00002.txt"));
    const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
    commands->CopyThread(dir.path().string(), dir.file("Copy_log_00002.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
}

// Save runs under one UI lock. It records the folder with a trailing slash, the format and the
// quality, stores the folder in the user defaults as well, and writes a file that probes back at
// the source width.
TEST_F(FileViewCommandsTest, SingleImageSaveRecordsItsSettingsAndWritesTheFile) {
    const std::string a = jpeg("a.jpg", 64);
    ASSERT_TRUE(commands->AddImageFileInfo(entry(a)));
    ASSERT_TRUE(commands->Open(a, 7));
    commands->waitForJob();
    QCoreApplication::processEvents();
    const std::string out = dir.file("saved.tiff");
    locks = unlocks = 0;
    commands->Save(out, 2, 3);
    commands->waitForJob();
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(unlocks, 1);
    std::string folder;
    int format = 0, quality = 0;
    commands->GetSaveFormat(folder, format, quality);
    EXPECT_EQ(folder, dir.path().string() + "/");
    EXPECT_EQ(format, 2);
    EXPECT_EQ(quality, 3);
    EXPECT_EQ(qv::UserDefaults::standard().getString("strSaveFilePath"), folder);
    qv::ImageInfo info;
    ASSERT_TRUE(qv::probeImageFile(out, info));
    EXPECT_EQ(info.width, 64);
}

TEST_F(FileViewCommandsTest, ParameterDocumentsExportWithTheirExtensionAndResetAfterAsking) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    // The .hbp extension is appended unless the chosen name already ends in it in lower case, so
    // "docs.HBP" becomes "docs.HBP.hbp". The document path follows each export.
    for (const Case c : {Case{"docs", "docs.hbp"}, Case{"docs.HBP", "docs.HBP.hbp"}, Case{"d.hbp", "d.hbp"}}) {
        commands->setDocSavePanel([&](const std::string&) { return std::optional(dir.file(c.chosen)); });
        commands->OnParamExport();
        EXPECT_TRUE(std::filesystem::exists(dir.file(c.written))) << c.chosen;
        EXPECT_EQ(view.GetDocPath(), dir.file(c.written));
    }
    commands->setDocSavePanel([](const std::string&) { return std::optional<std::string>(); });
    commands->OnParamExport();
    EXPECT_EQ(view.GetDocPath(), dir.file("d.hbp")) << "a cancelled panel changes nothing";

    alerts.texts.clear();
    // The first reset is answered with button 1 and the second with 0; both resets ask, and the
    // first text is the reset question.
    alerts.answers = {1, 0};
    commands->OnParamReset();
    commands->OnParamReset();
    ASSERT_EQ(alerts.texts.size(), 2);
    EXPECT_EQ(alerts.texts[0].toStdString(), qv::localizedString("IDS_PARAM_RESET"));
}

// From row 0, previous wraps to the last entry (2), then next wraps back to 0 and steps on to 1.
TEST_F(FileViewCommandsTest, PreviousAndNextWrapAtTheEndsOfTheList) {
    std::vector<std::string> paths;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        paths.push_back(jpeg(name));
        ASSERT_TRUE(commands->AddImageFileInfo(entry(paths.back())));
    }
    view.UpdateFileTable();
    selectRow(view, 0);
    struct Step {
        int direction;
        int opened;
    };
    for (const Step step : {Step{-1, 2}, Step{1, 0}, Step{1, 1}}) {
        if (step.direction < 0) commands->OnBnClickedBtprevimage();
        else commands->OnBnClickedBtnextimage();
        commands->waitForJob();
        QCoreApplication::processEvents();
        EXPECT_EQ(view.GetCurrentFilePath(), paths[static_cast<size_t>(step.opened)]);
        EXPECT_EQ(pm.CheckStopDrawingImage(), 0);
    }
}

// A double click opens the row it hits. The highlight marks the open image: it moves with it
// when a sort reorders the rows, and to it when an image is opened some other way.
TEST_F(FileViewCommandsTest, DoubleClickOpensAndTheHighlightFollowsTheOpenImage) {
    std::vector<std::string> paths;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        paths.push_back(jpeg(name));
        ASSERT_TRUE(commands->AddImageFileInfo(entry(paths.back())));
    }
    view.resize(700, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.UpdateFileTable();
    QCoreApplication::processEvents();
    QAbstractItemView* table = view.table();
    auto* model = qobject_cast<ImageListModel*>(table->model());
    ASSERT_NE(model, nullptr);
    auto highlighted = [&] {
        std::vector<std::string> names;
        for (const QModelIndex& i : table->selectionModel()->selectedRows()) {
            names.push_back(std::filesystem::path(model->entryAt(i.row())->GetFileName()).filename().string());
        }
        return names;
    };
    using Names = std::vector<std::string>;

    // Row -1 stands for a double click outside the rows.
    commands->OnBnClickedBtopenfileByTableview(-1);
    commands->waitForJob();
    EXPECT_EQ(view.GetCurrentFilePath(), "") << "a double click off the rows opens nothing";

    // Column 2 is the name column, and the centre of its cell is a point inside row 0; a single
    // click precedes the double click, as in a real click sequence.
    const QPoint onA = table->visualRect(model->index(0, 2)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, onA);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, onA);
    commands->waitForJob();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.GetCurrentFilePath(), paths[0]);
    EXPECT_EQ(highlighted(), Names{"a.jpg"});

    view.didClickTableColumn(2); // by name, ascending: no change
    view.didClickTableColumn(2); // descending: a.jpg moves to the last row
    EXPECT_EQ(listed(), (Names{"c.jpg", "b.jpg", "a.jpg"}));
    EXPECT_EQ(highlighted(), Names{"a.jpg"});
    // The current index moves with the entry to row 2, not only the selection.
    EXPECT_EQ(table->currentIndex().row(), 2);

    // Opened as the file dialog and a drop do: the highlight goes to the open image.
    ASSERT_TRUE(commands->Open(paths[2], 7));
    commands->waitForJob();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.GetCurrentFilePath(), paths[2]);
    EXPECT_EQ(highlighted(), Names{"c.jpg"});

    // Later reloads (thumbnails) leave the user's own choice alone.
    selectRow(view, 1);
    view.UpdateFileTable();
    EXPECT_EQ(highlighted(), Names{"b.jpg"});
}

// OK in the options takes the chosen spaces into the project at once, as a list load does: the
// open image is read again into the new working space, which a batch then embeds.
TEST_F(FileViewCommandsTest, ChosenSpacesApplyAtOnceAndTheOpenImageIsReadAgain) {
    // Writes an sRGB-matrix profile with gamma 2.2 whose last tag is replaced by a text
    // description, so the project can name the space by that text.
    auto profile = [&](const char* name, const char* description) {
        std::vector<qv::test::IccTag> tags = qv::test::srgbMatrixTags(qv::test::iccGamma(2.2));
        tags.back() = {"desc", qv::test::iccTextDescription(description)};
        const std::string path = dir.file(name);
        EXPECT_TRUE(qv::test::writeBytes(path, qv::test::iccProfileBytes({}, tags)));
        return path;
    };
    const std::string wide = profile("wide.icc", "Test Wide RGB");
    const std::string camera = profile("camera.icc", "Test Camera RGB");
    const std::string a = jpeg("a.jpg");
    ASSERT_TRUE(commands->AddImageFileInfo(entry(a)));
    ASSERT_TRUE(commands->Open(a, 7));
    commands->waitForJob();
    QCoreApplication::processEvents();
    ASSERT_TRUE(pm.IsImageReady());
    // The working space must differ beforehand, or the later check would pass with no change at
    // all.
    const std::string before = pm.GetWorkColorSpaceString();
    ASSERT_NE(before, "Test Wide RGB");

    auto& d = qv::UserDefaults::standard();
    const char* keys[] = {"WorkSpace", "WorkProfilePath", "InputMode", "InputProfilePath"};
    // These four keys select the two profile files written above.
    d.setInt("WorkSpace", 0);
    d.setString("WorkProfilePath", wide);
    d.setInt("InputMode", 1);
    d.setString("InputProfilePath", camera);
    // Runs as a job that reads the open image again, so the test waits for it.
    commands->ApplyProfileChoice();
    commands->waitForJob();
    QCoreApplication::processEvents();
    EXPECT_EQ(pm.GetWorkColorSpaceString(), "Test Wide RGB");
    EXPECT_EQ(pm.GetInputColorSpaceString(), "Test Camera RGB") << "read again through it";
    EXPECT_TRUE(pm.IsImageReady());
    EXPECT_EQ(view.GetCurrentFilePath(), a);
    EXPECT_EQ(pm.CheckStopDrawingImage(), 0);

    // A choice that opens nothing at all leaves the project its spaces and says so.
    {
        // The string table is read once a process, on first use: from the real application
        // folder, before it is hidden, or every later test would get keys for texts.
        const std::string told = qv::localizedString("IDS_NoWorkingSpace");
        qv::test::TempDir empty;
        // Pointing the application folder at an empty folder hides the shipped profiles, so no
        // fallback space can open.
        qv::test::ScopedEnv app("QUORVEL_APP_DIR", empty.file(""));
        d.setString("WorkProfilePath", dir.file("gone.icc"));
        alerts.texts.clear();
        commands->ApplyProfileChoice();
        QCoreApplication::processEvents();
        EXPECT_EQ(pm.GetWorkColorSpaceString(), "Test Wide RGB");
        ASSERT_EQ(alerts.texts.size(), 1);
        EXPECT_EQ(alerts.texts[0].toStdString(), told);
    }
    // The keys are removed so that later tests run without this choice.
    for (const char* k : keys) d.remove(k);
}

// Without any working space (none chosen opens and none ships) the project stays unready and
// the user is told why, rather than finding every command off.
TEST_F(FileViewCommandsTest, WithoutAnyWorkingSpaceTheUserIsTold) {
    // Read before the application folder is hidden: the table is read once a process.
    const std::string told = qv::localizedString("IDS_NoWorkingSpace");
    qv::test::TempDir empty;
    qv::test::ScopedEnv app("QUORVEL_APP_DIR", empty.file(""));
    auto& d = qv::UserDefaults::standard();
    d.setInt("WorkSpace", 0);
    d.setString("WorkProfilePath", dir.file("gone.icc"));
    alerts.texts.clear();
    // NewList sets the project up again; with no space that opens, the project stays unready and
    // one alert is shown.
    commands->NewList();
    QCoreApplication::processEvents();
    EXPECT_FALSE(pm.IsReady());
    ASSERT_EQ(alerts.texts.size(), 1);
    EXPECT_EQ(alerts.texts[0].toStdString(), told);
    d.remove("WorkSpace");
    d.remove("WorkProfilePath");
}

} // namespace

#include "engine/ImageFileInfo.h"
#include "platform/AppFolders.h"
#include "platform/SimulatedDisplays.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "shell/AppController.h"
#include "shell/BatchView.h"
#include "shell/FileView.h"
#include "shell/FileViewCommands.h"
#include "shell/HuebrimWindow.h"
#include "shell/MainParts.h"
#include "shell/SSCon.h"
#include "shell/IconedCell.h"

#include "support/QtTestApp.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// Pictures of the main window with a list and of the batch pane in it, into $QV_SCREENSHOT_DIR
// (scripts/screenshots.sh); skipped when it is not set.
namespace {

TEST(AppScreenshots, MainWindowAndBatchPane) {
    qv::test::qtTestApp();
    const char* dirEnv = std::getenv("QV_SCREENSHOT_DIR");
    if (!dirEnv || !*dirEnv) {
        GTEST_SKIP() << "QV_SCREENSHOT_DIR is not set";
    }
    const QString out = QString::fromLocal8Bit(dirEnv);
    QDir().mkpath(out);
    qv::UserDefaults::standard().setInt("InitMsg", 1);
    qv::UserDefaults::standard().setInt("nShowThumbnail", 1);

    qv::test::TempDir dir;
    // The program needs a supported monitor: the shipped simulated one.
    auto displays = std::make_shared<qv::SimulatedDisplayBackend>();
    ASSERT_TRUE(displays->loadFile(qv::resourceDir() + "/SimulatedDisplays.plist")) << displays->error();
    qv::DisplayBackend::setInstance(displays);
    MainParts parts;
    AppController& c = *parts.controller;
    FileViewCommands& commands = *parts.commands;
    HuebrimWindow& window = parts.window;
    BatchView* batchView = parts.batchView;
    c.applicationDidFinishLaunching();

    // A folder longer than its column, as pictures kept by year and trip are.
    const std::string folder = dir.file("Pictures/2026/Holidays in the north of the country/"
                                        "Second week by the harbour/Raw exports chosen for the album");
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        qv::test::JpegLayout layout;
        layout.width = 320 - 40 * i;
        layout.height = 200 + 30 * i;
        const std::string p = folder + "/holiday_" + std::to_string(i + 1) + ".jpg";
        qv::test::writeBytes(p, qv::test::writeJpeg(layout));
        paths.push_back(p);
    }
    commands.EnrollFiles(paths, {});
    commands.waitForJob();
    commands.Open(paths[0], 7);
    commands.waitForJob();
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    window.resize(1180, 760);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(out + "/main_window.png"));

    c.OnBatch();
    batchView->findChild<QLineEdit*>("m_strSavePath")->setText("/home/user/Pictures/out");
    batchView->UpdateViewData(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(out + "/main_window_batch.png"));
    c.OnViewCancelCommon(batchView);

    // The slide show at the second picture, with its control panel.
    QAbstractItemView* table = parts.listView->table();
    table->selectionModel()->select(table->model()->index(1, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    commands.OnBnClickedBTSlideShow();
    SSCon* show = commands.slideShow();
    ASSERT_NE(show, nullptr);
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    EXPECT_TRUE(show->window()->grab().save(out + "/slide_show.png"));
    EXPECT_TRUE(show->panel()->grab().save(out + "/slide_show_panel.png"));
    commands.endShow();

    // A dropped address whose name holds a NUL byte is refused with an alert naming it.
    QTimer::singleShot(0, [&out] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            EXPECT_TRUE(box->grab().save(out + "/drop_refused_alert.png"));
            box->close();
        }
    });
    c.OnDropRefused({QStringLiteral("file:///home/user/Pictures/2026/harbour.jpg%00.png")});

    // The synchronisation's alert of a profile it could not save, as its alerts show.
    QTimer::singleShot(0, [&out] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            EXPECT_TRUE(box->grab().save(out + "/sync_profile_not_saved_alert.png"));
            box->close();
        }
    });
    qv::alertMessage(QString::fromStdString(qv::fillPlaces(
                         qv::localizedString("Err_SaveSyncProfile"), {"/home/user/.local/share/icc"})),
                     &window);
    c.applicationWillTerminate();
    qv::DisplayBackend::setInstance(nullptr);
}

} // namespace

/*
 * A parent test writes two JPEG files and a 16-bit TIFF plus a list file into a temporary folder,
 * starts this same test binary again with a filter that runs only SmokeChild.Run, and afterwards
 * checks the outputs, the batch log and the runtime folder. In the child, runApplication owns the
 * main thread while drive() waits for states with waitFor and acts on widgets through onMain. The
 * steps must come in order: list loaded, batch view opened, save folder and format set, execute,
 * wait for the log, OK, quit; quitting lets runApplication return so the child can exit with its
 * code. A failing step exits with its own code, so the parent sees a non-zero status.
 */
#include "shell/ApplicationMain.h"

#include "engine/ImageFileInfo.h"
#include "platform/codec/ImageCodec.h"
#include "shell/BatchView.h"
#include "shell/FileView.h"
#include "shell/HuebrimWindow.h"
#include "shell/ImageListFile.h"
#include "shell/ProgramChild.h"

#include "support/ChildProcess.h"
#include "support/FileUtil.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

// The whole program in a process of its own: the test program runs itself again with
// QV_SMOKE_CHILD set, and that child runs the application's entry with a list file and drives
// it from another thread through the widgets' names, as a user would.
namespace {

namespace fs = std::filesystem;

using qv::test::mainWindow;
using qv::test::onMain;
using qv::test::waitFor;

void drive(const std::string& outFolder) {
    qv::test::waitForApplication();
    auto listLoaded = [] {
        HuebrimWindow* w = mainWindow();
        auto* list = w ? w->findChild<FileView*>() : nullptr;
        return w && w->isVisible() && list && list->list().count() == 3 &&
               w->action("actBatch")->isEnabled();
    };
    // std::_Exit ends the child at once, without running destructors or exit handlers; codes 10,
    // 11 and 12 tell which step failed.
    if (!waitFor(listLoaded)) std::_Exit(10);
    onMain([] { mainWindow()->action("actBatch")->trigger(); });
    BatchView* batch = nullptr;
    onMain([&] { batch = mainWindow()->findChild<BatchView*>(); });
    if (!batch) std::_Exit(11);
    onMain([&] {
        batch->findChild<QLineEdit*>("m_strSavePath")->setText(QString::fromStdString(outFolder));
        batch->findChild<QComboBox*>("m_nSaveFormat")->setCurrentIndex(1); // JPEG
        batch->UpdateViewData(false);
        batch->findChild<QPushButton*>("m_BTExecute")->click();
    });
    // Both must hold: the batch has stopped and its log file exists.
    if (!waitFor([&] { return !batch->isBatchRunning() && fs::exists(outFolder + "/Batch_log.txt"); }))
        std::_Exit(12);
    onMain([&] { batch->findChild<QPushButton*>("m_BTOK")->click(); });
    onMain([] { mainWindow()->action("actQuit")->trigger(); });
}

TEST(SmokeChild, Run) {
    const char* child = std::getenv("QV_SMOKE_CHILD");
    // An unset or empty variable means this is the parent's run, so the child test is skipped.
    if (!child || !*child) {
        GTEST_SKIP() << "runs only as the smoke test's child";
    }
    const std::string list = child;
    const std::string out = std::getenv("QV_SMOKE_OUT");
    std::thread driver([out] { drive(out); });
    // Static storage keeps argv's strings alive for the whole run; data() gives the writable char*
    // that argv needs.
    static char name[] = "quorvel2";
    static std::string listArg = list;
    // The array ends with a null pointer after the two arguments that argc counts.
    char* argv[] = {name, listArg.data(), nullptr};
    const int code = qv::runApplication(2, argv);
    driver.join();
    // The child ends with the application's exit code instead of returning to the test framework.
    std::_Exit(code);
}

// Runs threads: Smoke.ListToBatchToQuit
TEST(Smoke, ListToBatchToQuit) {
    qv::test::TempDir dir;
    const std::string out = dir.file("out");
    fs::create_directories(out);

    qv::test::JpegLayout jpeg;
    jpeg.width = 80;
    jpeg.height = 60;
    qv::test::TiffLayout tiff;
    tiff.width = 64;
    tiff.height = 64;
    tiff.bitsPerSample = 16;
    std::vector<std::shared_ptr<ImageFileInfo>> entries;
    for (const char* n : {"one.jpg", "two.jpg", "deep.tif"}) {
        const std::string p = dir.file(n);
        const bool isTiff = std::string(n).ends_with(".tif");
        ASSERT_TRUE(qv::test::writeBytes(p, isTiff ? qv::test::writeTiff(tiff) : qv::test::writeJpeg(jpeg)));
        auto e = std::make_shared<ImageFileInfo>();
        ASSERT_TRUE(e->GetFileInfo(p)) << n;
        // ParamA is each entry's position in the list.
        e->SetParamA(static_cast<long>(entries.size()));
        e->SetParamB(1);
        entries.push_back(e);
    }
    const std::string listFile = dir.file("pictures.qvl");
    ASSERT_TRUE(qv::ImageListFile::Save(listFile, {}, entries));
    const qv::test::ChildFolders folders;
    std::vector<std::string> env = folders.environment();
    // The offscreen platform lets the child run without a display.
    env.insert(env.end(), {"QV_SMOKE_CHILD=" + listFile, "QV_SMOKE_OUT=" + out,
                           "QT_QPA_PLATFORM=offscreen"});

    // The program starts afresh (never a fork of this process, whose Qt and worker threads a
    // copy would lack).
    const qv::test::ProgramRun run = qv::test::runProgram(
        fs::read_symlink("/proc/self/exe").string(), {"--gtest_filter=SmokeChild.Run"}, env, 300);
    // The failure message carries the status, whether it timed out and everything the child
    // printed.
    ASSERT_TRUE(run.exitedWith(0)) << "status " << run.status
                                   << (run.timedOut ? " (timed out)" : "") << "\n" << run.output;

    int outputs = 0;
    for (const auto& e : fs::directory_iterator(out)) {
        // Only JPEG outputs are counted; the log is a text file.
        if (e.path().extension() != ".jpg" && e.path().extension() != ".jpeg") continue;
        ++outputs;
        qv::ImageInfo info;
        ASSERT_TRUE(qv::probeImageFile(e.path().string(), info)) << e.path();
        EXPECT_EQ(info.format, qv::ImageFormat::Jpeg);
        EXPECT_TRUE(info.hasIccProfile) << e.path() << " carries the working profile";
    }
    // All three inputs, the TIFF included, must have produced a JPEG.
    EXPECT_EQ(outputs, 3);
    const std::string log = qv::test::readFileBytes(out + "/Batch_log.txt");
    for (const char* n : {"one.jpg", "two.jpg", "deep.tif"}) {
        EXPECT_NE(log.find(dir.file(n)), std::string::npos) << n;
    }
    // No file with the program's runtime prefix may remain after the child has quit.
    for (const auto& e : fs::directory_iterator(folders.runtime)) {
        EXPECT_FALSE(e.path().filename().string().starts_with("Quorvel!2-")) << e.path();
    }
}

} // namespace

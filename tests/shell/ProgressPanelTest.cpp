/*
 * Tests the progress text helpers and three progress panels: a file panel, a batch panel with
 * stage lamps and a stage panel with one picture per stage. Panel tests run on the GUI thread,
 * reading child widgets by object name. The last test instead makes every call from a worker
 * thread while the GUI thread keeps serving queued calls. Throughout, Show resets a panel for a
 * run, SetStage and SetPos update it, and Hide or a full position closes it.
 */
#include "shell/ProgressText.h"
#include "shell/batchProgCon.h"
#include "shell/fileProgCon.h"
#include "shell/procProgCon.h"

#include "support/QtTestApp.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

class ProgressPanelTest : public testing::Test {
protected:
    // Widgets need the shared application object to exist before any panel is built.
    void SetUp() override { qv::test::qtTestApp(); }
};

template <typename T>
T* child(QWidget* panel, const char* name) {
    T* w = panel->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Runs work on its own thread while this (the GUI) thread serves its queued calls.
void driveFromWorker(const std::function<void()>& work) {
    // The flag is atomic because the worker sets it while qWaitFor on this thread polls it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    // qWaitFor keeps processing events while it waits, which lets the worker's calls routed to the
    // GUI thread run; a plain join here would block them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();
    // Serves whatever the worker queued just before finishing.
    QCoreApplication::processEvents();
}

TEST(ProgressText, ValuesAsThePanelsShowThem) {
    EXPECT_EQ(qv::percentText(42), "42 %");
    EXPECT_EQ(qv::fractionPercentText(0.5), "50 %");
    // 0.0049 is 0.49 percent, which shows as "0 %".
    EXPECT_EQ(qv::fractionPercentText(0.0049), "0 %");
    EXPECT_EQ(qv::clampBatchPercent(10000.0), 100.0);
    EXPECT_EQ(qv::clampBatchPercent(-3.0), 0.0);
    // Batch percentages are clamped to 0..100, and NaN reads as 0.
    EXPECT_EQ(qv::clampBatchPercent(std::nan("")), 0.0);
    EXPECT_EQ(qv::clockText(0), "00 : 00 : 00");
    // 3725.9 s is 1 h 2 min 5.9 s; the seconds are truncated to 05.
    EXPECT_EQ(qv::clockText(3725.9), "01 : 02 : 05");
    EXPECT_EQ(qv::clockText(90000), "01 : 00 : 00"); // hours go modulo 24
    EXPECT_FALSE(qv::remainingSeconds(0, 10, 30.0));
    // No estimate before any item is done. Otherwise it is elapsed time per done item times the
    // items left: 30/2*(10-2)=120.
    EXPECT_EQ(*qv::remainingSeconds(2, 10, 30.0), 120.0);
}

TEST_F(ProgressPanelTest, FilePanelClosesAtFullAndRemembersCancelUntilShown) {
    fileProgCon panel;
    panel.Show(0);
    EXPECT_TRUE(panel.IsVisible());
    panel.SetPos(0.5);
    EXPECT_EQ(child<QProgressBar>(&panel, "progress")->value(), 50);
    EXPECT_EQ(child<QLabel>(&panel, "text")->text(), "50 %");
    // The cancel request survives the automatic close at full position and is cleared only by the
    // next Show.
    panel.onCancel();
    EXPECT_TRUE(panel.CheckCancelButton());
    panel.SetPos(1.0);
    EXPECT_FALSE(panel.IsVisible());
    EXPECT_TRUE(panel.CheckCancelButton());
    panel.Show(1);
    EXPECT_FALSE(panel.CheckCancelButton());
    EXPECT_TRUE(child<QPushButton>(&panel, "btnCancel")->isVisible());
    panel.Hide();

    // With cancel hidden, Show makes the button both invisible and disabled.
    panel.SetCancelHide(true);
    panel.Show(3);
    EXPECT_FALSE(child<QPushButton>(&panel, "btnCancel")->isVisible());
    EXPECT_FALSE(child<QPushButton>(&panel, "btnCancel")->isEnabled());
    panel.Hide();
}

TEST_F(ProgressPanelTest, FilePanelTitleFollowsTheKind) {
    fileProgCon panel;
    panel.Show(1);
    const QString saving = panel.windowTitle();
    // Kind 7 has no title of its own, so the title from kind 1 stays.
    panel.Show(7); // unknown kinds keep the title
    EXPECT_EQ(panel.windowTitle(), saving);
    panel.Show(0);
    EXPECT_NE(panel.windowTitle(), saving);
    panel.Hide();
}

TEST_F(ProgressPanelTest, BatchPanelLampsAndBar) {
    batchProgCon panel;
    qv::StageFlags flags{};
    flags[1] = true; // chart
    flags[4] = true; // colour
    panel.Show(flags);
    // Before any SetStage no lamp is lit (-1). Stage 1 shows its own "off1" picture while the
    // others show "Off". Stage labels 2 and 3 follow the flags given to Show.
    EXPECT_EQ(panel.litLamp(), -1);
    EXPECT_EQ(panel.lampImage(2), "Off");
    EXPECT_EQ(panel.lampImage(1), "off1");
    EXPECT_EQ(panel.lampImage(batchProgCon::kLampSave), "Off");
    EXPECT_TRUE(panel.stageLabelEnabled(2));
    EXPECT_FALSE(panel.stageLabelEnabled(3));

    panel.SetStage(batchProgCon::kLampLoad);
    EXPECT_EQ(panel.lampImage(batchProgCon::kLampLoad), "On");
    // Only one lamp is lit at a time: lighting stage 2 turns the load lamp off.
    panel.SetStage(2);
    EXPECT_EQ(panel.lampImage(batchProgCon::kLampLoad), "Off");
    EXPECT_EQ(panel.lampImage(2), "On");
    panel.SetStage(2); // already on: nothing changes
    EXPECT_EQ(panel.lampImage(2), "On");
    // Stage 0 turns every lamp off and litLamp then reports 0 rather than -1.
    panel.SetStage(0); // no lamp
    EXPECT_EQ(panel.lampImage(2), "Off");
    EXPECT_EQ(panel.litLamp(), 0);

    panel.SetPos(10000.0); // a save's end mark
    EXPECT_EQ(child<QProgressBar>(&panel, "m_Progress")->value(), 100);
    EXPECT_EQ(child<QLabel>(&panel, "text")->text(), "100 %");
    panel.SetPos(37.9);
    // The label truncates, so 37.9 shows "37 %".
    EXPECT_EQ(child<QLabel>(&panel, "text")->text(), "37 %");
    panel.Hide();
}

TEST_F(ProgressPanelTest, BatchPanelShowsNoRemainingTimeBeforeTheFirstImage) {
    batchProgCon panel;
    panel.Show(qv::StageFlags{});
    panel.SetCurrentCount(0);
    panel.SetTotalCount(12);
    panel.UpdateTime();
    // With no image done, the remaining time stays blank. Counts are right-aligned in three
    // characters.
    EXPECT_EQ(child<QLabel>(&panel, "m_STRemainTime")->text(), "");
    EXPECT_EQ(child<QLabel>(&panel, "m_STDoneCount")->text(), "  0");
    EXPECT_EQ(child<QLabel>(&panel, "m_STTotalCount")->text(), " 12");
    panel.SetCurrentCount(3);
    panel.UpdateTime();
    // The estimate scales the elapsed time, which a loaded machine stretches past a second.
    EXPECT_TRUE(QRegularExpression("^\\d\\d : \\d\\d : \\d\\d$")
                    .match(child<QLabel>(&panel, "m_STRemainTime")->text())
                    .hasMatch())
        << child<QLabel>(&panel, "m_STRemainTime")->text().toStdString();

    const std::string path = "/photos/2026/beach.jpg";
    panel.SetFileName(&path);
    EXPECT_EQ(child<QLabel>(&panel, "m_STFilename")->text(), "beach.jpg");
    // A null name keeps the last one shown, and only the file name part of a path is displayed.
    panel.SetFileName(nullptr);
    EXPECT_EQ(child<QLabel>(&panel, "m_STFilename")->text(), "beach.jpg");
    panel.SetErrMsgNum(1);
    EXPECT_FALSE(child<QLabel>(&panel, "m_STMessage")->text().isEmpty());
    panel.SetErrMsgNum(0);
    EXPECT_TRUE(child<QLabel>(&panel, "m_STMessage")->text().isEmpty());
    panel.Hide();
}

TEST_F(ProgressPanelTest, StagePanelShowsOneStagePicture) {
    procProgCon panel;
    qv::StageFlags flags{};
    flags[6] = true;
    panel.Show(flags);
    // The flag at index 6 enables icon 7.
    EXPECT_TRUE(panel.iconEnabled(7));
    EXPECT_FALSE(panel.iconEnabled(3));
    // A stage's own icon is enabled and its picture shown even when its flag was off. Stage 9
    // shows no trim picture.
    panel.SetStage(3);
    EXPECT_TRUE(panel.iconEnabled(3));
    EXPECT_TRUE(child<QLabel>(&panel, "imgTrim")->isVisible());
    EXPECT_FALSE(child<QLabel>(&panel, "imgFilter")->isVisible());
    panel.SetStage(9);
    EXPECT_FALSE(child<QLabel>(&panel, "imgTrim")->isVisible());
    panel.SetPos(64);
    EXPECT_EQ(child<QLabel>(&panel, "text")->text(), "64 %");
    panel.Hide();
    EXPECT_FALSE(panel.IsVisible());
}

// Runs threads: ProgressPanelTest.WorkersDriveEveryPanelThroughTheGuiThread
TEST_F(ProgressPanelTest, WorkersDriveEveryPanelThroughTheGuiThread) {
    fileProgCon file;
    procProgCon proc;
    batchProgCon batch;
    qv::StageFlags all;
    all.fill(true);
    driveFromWorker([&] {
        file.Show(0);
        // Positions stop at 0.5, so the file panel never reaches full and is still visible
        // afterwards.
        for (int row = 0; row <= 500; ++row) {
            file.SetPos(row / 1000.0);
        }
        proc.Show(all);
        for (unsigned p = 0; p <= 100; ++p) {
            // Stages cycle through 1 to 7 while the position climbs to 100.
            proc.SetStage(short(1 + p % 7));
            proc.SetPos(p);
        }
        batch.Show(all);
        batch.SetStage(5);
        batch.SetPos(80);
        batch.SetCurrentCount(4);
        batch.SetTotalCount(9);
        batch.UpdateTime();
    });
    EXPECT_TRUE(file.IsVisible());
    EXPECT_EQ(child<QLabel>(&file, "text")->text(), "50 %");
    EXPECT_EQ(child<QLabel>(&proc, "text")->text(), "100 %");
    EXPECT_EQ(child<QProgressBar>(&batch, "m_Progress")->value(), 80);
    EXPECT_EQ(child<QLabel>(&batch, "m_STTotalCount")->text(), "  9");
    EXPECT_EQ(batch.lampImage(5), "On");
    driveFromWorker([&] {
        // A full position closes the file panel just as Hide closes the other two.
        file.SetPos(1.0);
        proc.Hide();
        batch.Hide();
    });
    EXPECT_FALSE(file.IsVisible());
    EXPECT_FALSE(proc.IsVisible());
    EXPECT_FALSE(batch.IsVisible());
}

} // namespace

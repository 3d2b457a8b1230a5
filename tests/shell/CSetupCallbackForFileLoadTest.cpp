/*
 * Checks the adapters that turn engine progress callbacks into progress panels. Each static
 * callback receives the adapter as its context pointer, updates the panel the adapter was built
 * with, and returns a long telling the engine whether to go on. The adapters are made without a
 * project manager, so the tests compare only panel visibility, the bar, the labels, the lamps and
 * the returned answers. A null context is answered without any panel being touched.
 */
#include "shell/CSetupCallbackForFileLoad.h"

#include "engine/ImageFileInfo.h"
#include "shell/batchProgCon.h"
#include "shell/fileProgCon.h"
#include "shell/procProgCon.h"

#include "support/QtTestApp.h"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

class ProgressAdapterTest : public testing::Test {
protected:
    // Progress panels are widgets, so the test application must exist before any panel is made.
    void SetUp() override { qv::test::qtTestApp(); }
};

TEST_F(ProgressAdapterTest, LoadShowsThePanelAndHidesItAtFullAndAtTheEndMark) {
    fileProgCon panel;
    CSetupCallbackForFileLoad adapter(nullptr, &panel);
    auto* bar = panel.findChild<QProgressBar*>("progress");
    struct Step {
        double value;
        bool cancelBefore;
        long answer;
        bool visibleAfter;
        int bar;
    };
    // A load report from 0.0 to 1.0 is a fraction, so 0.5 puts the bar at 50. A report of 100.0 is
    // handled separately as the end mark rather than as a percent, and the bar is expected to read
    // 0 after it.
    const Step steps[] = {
        {0.0, false, 1, true, 0},
        {0.5, true, 0, true, 50},  // Cancel: the next report stops the load
        {1.0, false, 0, false, 100}, // 100 % closes the panel
        {100.0, false, 1, false, 0}, // the end mark re-shows the panel, hides it, answers go-on
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        if (s.cancelBefore) {
            // Cancel is latched on the panel and read by the next callback, which then answers 0.
            panel.onCancel();
        }
        EXPECT_EQ(CSetupCallbackForFileLoad::LoadTransposeCallback(s.value, &adapter), s.answer);
        EXPECT_EQ(panel.IsVisible(), s.visibleAfter);
        EXPECT_EQ(bar->value(), s.bar);
    }
    // Without an adapter there is no panel to ask, and both the load and the save callbacks answer
    // 0.
    EXPECT_EQ(CSetupCallbackForFileLoad::LoadTransposeCallback(0.3, nullptr), 0);
    EXPECT_EQ(CSetupCallbackForFileSave::SaveTransposeCallback(0.3, nullptr), 0);
}

TEST_F(ProgressAdapterTest, StageSwitchShowsTheStageAndCannotBeCancelled) {
    procProgCon panel;
    {
        // Setting stage flag index 3 shows stage 4 on the panel, and the 45.9 report is shown
        // truncated, as "45 %".
        CSetupCallbackForViewChange adapter(nullptr, 7, &panel, 0);
        adapter.m_EnableStage.flags[3] = 1;
        EXPECT_EQ(CSetupCallbackForViewChange::GrayCalibDocTransposeCallback(45.9, &adapter), 1);
        EXPECT_TRUE(panel.IsVisible());
        EXPECT_EQ(panel.stage(), 4);
        EXPECT_EQ(panel.findChild<QLabel*>("text")->text(), "45 %");
        // A later filter report of 100 moves the panel on to stage 7.
        EXPECT_EQ(CSetupCallbackForViewChange::FilterDocTransposeCallback(100.0, &adapter), 1);
        EXPECT_EQ(panel.stage(), 7);
        EXPECT_EQ(CSetupCallbackForViewChange::DocImageTempLoadCallback(1, 2, &adapter), 1);
    }
    // Without a panel to show it, a switch still never stops.
    CSetupCallbackForViewChange bare(nullptr, 7, nullptr, 0);
    // Every stage proc answers 1, go on, whether it gets a bare adapter or a null context.
    for (PercentProgressProc proc : CSetupCallbackForViewChange::kStageProcs) {
        EXPECT_EQ(proc(5.0, &bare), 1);
        EXPECT_EQ(proc(5.0, nullptr), 1);
    }
    // Made without a project manager, the adapter hides no panel when it goes.
    EXPECT_TRUE(panel.IsVisible());
    // The panel is hidden by hand so that it does not stay visible past the test.
    panel.Hide();
}

// The batch adapter shows each next file by its base name, sets lamp images from the enabled-stage
// flags, and answers 0 to both the batch and the per-stage callbacks once Cancel is pressed.
// Unlike the view-change adapter, it hides its panel when it is destroyed.
TEST_F(ProgressAdapterTest, BatchReportsCountsLampsAndCancel) {
    batchProgCon panel;
    {
        CSetupCallbackForBatch adapter(nullptr, &panel);
        adapter.m_EnableStage.flags[0] = 1;
        ImageFileInfo next;
        next.SetFileName("/photos/one.tif");
        EXPECT_EQ(CSetupCallbackForBatch::BatchCallback(0, 3, &next, 0, &adapter), 1);
        EXPECT_TRUE(panel.IsVisible());
        EXPECT_EQ(panel.findChild<QLabel*>("m_STFilename")->text(), "one.tif");
        // With flag 0 on, lamp 1 shows "Off" and lamp 2 shows "off1"; moving the flag to index 1
        // later swaps the two.
        EXPECT_EQ(panel.lampImage(1), "Off");
        EXPECT_EQ(panel.lampImage(2), "off1");

        EXPECT_EQ(CSetupCallbackForBatch::LoadImageCallback(0.25, &adapter), 1);
        EXPECT_EQ(panel.litLamp(), batchProgCon::kLampLoad);
        // Here a save report of 100.0 is taken as a percent and fills the bar to 100, unlike the
        // load adapter's end mark.
        EXPECT_EQ(CSetupCallbackForBatch::SaveImageCallback(100.0, &adapter), 1);
        EXPECT_EQ(panel.litLamp(), batchProgCon::kLampSave);
        EXPECT_EQ(panel.findChild<QProgressBar*>("m_Progress")->value(), 100);

        _tagEnableStage later;
        later.flags[1] = 1;
        CSetupCallbackForBatch::EnableStageCallback(later, &adapter);
        EXPECT_EQ(panel.lampImage(2), "Off");
        EXPECT_EQ(panel.lampImage(1), "off1");

        panel.onCancel();
        EXPECT_EQ(CSetupCallbackForBatch::ChartDocTransposeCallback(10, &adapter), 0);
        EXPECT_EQ(CSetupCallbackForBatch::BatchCallback(1, 3, nullptr, 1, &adapter), 0);
        EXPECT_FALSE(panel.findChild<QLabel*>("m_STMessage")->text().isEmpty());
    }
    // The batch adapter always closes its panel.
    EXPECT_FALSE(panel.IsVisible());
}

} // namespace

#include "shell/hbImageView.h"

#include "shell/PreviewBlockPass.h"
#include "support/PreviewFixture.h"

#include <gtest/gtest.h>

namespace {

class hbImageViewTest : public qv::test::PreviewFixture {};

// Runs threads: hbImageViewTest.OpeningOnAWorkerSizesThePreviewAndTheTimerDrawsIt
TEST_F(hbImageViewTest, OpeningOnAWorkerSizesThePreviewAndTheTimerDrawsIt) {
    openOnWorker(1200, 600);
    const QSize visible = area.viewport()->size();
    // Fitted: the whole width, half as high, centred vertically.
    EXPECT_EQ(view->imageDispRect().width(), visible.width());
    EXPECT_EQ(view->imageDispRect().height(), int(visible.width() / 2));
    EXPECT_FALSE(panel.IsVisible());
    // The 100 ms timer finishes every block of the shown preview.
    EXPECT_TRUE(waitForAllBlocks());
    const QImage shot = view->grab().toImage();
    const QRectF d = view->imageDispRect();
    // Left edge of the ramp is dark red-free, right edge strongly red; the margin stays grey.
    const QColor left = shot.pixelColor(int(d.left()) + 2, int(d.center().y()));
    const QColor right = shot.pixelColor(int(d.right()) - 3, int(d.center().y()));
    EXPECT_LT(left.red(), 40);
    EXPECT_GT(right.red(), 200);
    EXPECT_EQ(shot.pixel(2, 2), qRgb(191, 191, 191));
}

// Runs threads: hbImageViewTest.APreviewSettlesWithoutWaitingForTheTimer
// An opened picture is drawn whole before the open ends, ahead of the stage cache write; a
// preview drawn again later (an edit) settles without waiting for the timer tick after tick:
// once a tick draws, the next follows as soon as the event loop is free, each within its budget.
TEST_F(hbImageViewTest, APreviewSettlesWithoutWaitingForTheTimer) {
    area.resize(1300, 900);
    QCoreApplication::processEvents();
    openOnWorker(1200, 800);
    const auto& grid = view->afterRealGrid();
    // Far more blocks than one tick draws, all of them visible.
    ASSERT_GT(grid.m_vBlockFlag.size(), size_t(2 * qv::kFullBlocksPerTick));
    EXPECT_TRUE(grid.IsAllFlagSet());

    view->UpdateImageDoc();
    ASSERT_FALSE(grid.IsAllFlagSet());
    view->pollOnce();
    // Only events already due are handled here: the 100 ms timer gets no time to help.
    for (int round = 0; round < 100 && !grid.IsAllFlagSet(); ++round) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(grid.IsAllFlagSet());
}

// Runs threads: hbImageViewTest.EditWhileTheBeforeImageIsShownOnlyMarksTheAfterPreview
TEST_F(hbImageViewTest, EditWhileTheBeforeImageIsShownOnlyMarksTheAfterPreview) {
    openOnWorker(600, 400);
    pm.SwitchDispImage(1);
    view->UpdateImageDoc();
    EXPECT_TRUE(view->afterUpdatePending());
    // Zooming keeps the pending rebuild for when the after image is shown again.
    view->SetRate(2.0);
    EXPECT_EQ(view->size(), QSize(1200, 800));
    EXPECT_TRUE(view->afterUpdatePending());
}

// No patch of the view's own background stays in a corner of an empty preview.
TEST_F(hbImageViewTest, WithoutAnImageTheViewCoversTheViewport) {
    for (const QSize size : {QSize(400, 300), QSize(520, 380), QSize(300, 200)}) {
        area.resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->size(), area.viewport()->size()) << size.width();
    }
}

TEST_F(hbImageViewTest, NoImageShowsOnlyTheBackgroundAndMapsNothing) {
    view->UpdateImage();
    EXPECT_EQ(view->size(), area.viewport()->size());
    long xf = 0, yf = 0;
    EXPECT_FALSE(view->ImageToImageFilePoint(10, 10, xf, yf));
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2),
              qRgb(191, 191, 191));
}

} // namespace

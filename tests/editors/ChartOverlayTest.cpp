// The chart editor's sampling grids as the preview draws them over the after image: each mark
// must sit on its image pixel, wherever the fitted image lies in the preview.
#include "editors/ChartView.h"

#include "support/PreviewFixture.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ChartOverlay : public qv::test::PreviewFixture {};

TEST_F(ChartOverlay, MarksLandOnTheirImagePixelsInThePreview) {
    // A 600 x 400 image fills both grids from corner to corner, so each mark's image point can be
    // mapped straight onto the grabbed preview.
    openOnWorker(600, 400);
    ASSERT_TRUE(waitForAllBlocks());
    ChartView pane;
    pane.awakeFromNib();
    pane.SetProjectManage(&pm);
    view->SetDragItem(pane.GetDragItem());
    pane.UpdateViewData(false);
    CChartDragItem2& overlay = *pane.dragItem();
    ASSERT_EQ(overlay.m_GrayScaleGrid.GetRect(), (CRect{0, 0, 600, 400}));
    ASSERT_TRUE(overlay.m_fShowGrayScale);
    ASSERT_TRUE(overlay.m_fShowColorChart);
    view->repaint();
    const QImage shot = view->grab().toImage();
    const QRectF d = view->imageDispRect();
    // Scales an image pixel by the displayed rectangle's size over 600 x 400 and offsets it by
    // that rectangle's corner, so letterboxing in either direction is covered.
    auto at = [&](const CPoint& p) {
        return QPoint(int(d.left() + p.x * d.width() / 600.0),
                      int(d.top() + p.y * d.height() / 400.0));
    };
    T2DArray<CPoint> grey, colour;
    overlay.m_GrayScaleGrid.GetPoints(grey);
    overlay.m_ColorChartGrid.GetPoints(colour);
    for (const CPoint& p : grey.m_vData) {
        const QPoint c = at(p);
        // Grey-scale marks are expected in yellow and colour-chart marks in white.
        EXPECT_EQ(shot.pixelColor(c), QColor(255, 255, 0)) << p.x << "," << p.y;
    }
    for (const CPoint& p : colour.m_vData) {
        const QPoint c = at(p);
        EXPECT_EQ(shot.pixelColor(c), QColor(255, 255, 255)) << p.x << "," << p.y;
    }
    // The grab is kept as a picture only when the variable names a folder.
    if (const char* out = std::getenv("QV_SCREENSHOT_DIR"); out && *out) {
        QDir().mkpath(out);
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(out) + "/chart_overlay.png"));
    }
}

} // namespace

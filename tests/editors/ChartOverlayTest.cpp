// The chart editor's sampling grids as the preview draws them over the after image: each mark
// must sit on its image pixel, wherever the fitted image lies in the preview.
#include "editors/ChartView.h"

#include "engine/CColorProfile.h"
#include "engine/ImageFileInfo.h"
#include "shell/CSetupCallbackForFileLoad.h"
#include "shell/fileProgCon.h"
#include "shell/hbImageView.h"

#include "support/QtTestApp.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <QDir>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

class ChartOverlay : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(srgb.CreatForDisplay());
        ASSERT_TRUE(pm.NewProject(&srgb, &srgb, std::make_shared<CColorProfile>(srgb)));
        area.resize(400, 300);
        view = new hbImageView;
        view->attachTo(&area);
        view->setPM(&pm);
        pm.SetImageView(view);
        area.show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        view->SetDragItem(nullptr);
        pm.SetImageView(nullptr);
    }

    void open(int width, int height) {
        const std::string path = dir.file("picture.jpg");
        qv::test::JpegLayout layout;
        layout.width = width;
        layout.height = height;
        layout.quality = 95;
        ASSERT_TRUE(qv::test::writeBytes(path, qv::test::writeJpeg(layout)));
        auto entry = std::make_shared<ImageFileInfo>();
        ASSERT_TRUE(entry->GetFileInfo(path));
        std::atomic<bool> done{false};
        std::atomic<int> loaded{0};
        std::thread job([&] {
            CSetupCallbackForFileLoad progress(&pm, &panel);
            signed char cancel = 0;
            loaded = pm.Load(entry, 0, &cancel);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
        job.join();
        ASSERT_EQ(loaded, 1);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto& g = view->afterRealGrid();
                return !g.m_vBlockFlag.empty() && g.IsAllFlagSet();
            },
            20000));
    }

    QApplication& app = qv::test::qtTestApp();
    qv::test::TempDir dir;
    CColorProfile srgb;
    CProjectManage pm;
    QScrollArea area;
    hbImageView* view = nullptr;
    fileProgCon panel;
};

TEST_F(ChartOverlay, MarksLandOnTheirImagePixelsInThePreview) {
    open(600, 400);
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
    auto at = [&](const CPoint& p) {
        return QPoint(int(d.left() + p.x * d.width() / 600.0),
                      int(d.top() + p.y * d.height() / 400.0));
    };
    T2DArray<CPoint> grey, colour;
    overlay.m_GrayScaleGrid.GetPoints(grey);
    overlay.m_ColorChartGrid.GetPoints(colour);
    for (const CPoint& p : grey.m_vData) {
        const QPoint c = at(p);
        EXPECT_EQ(shot.pixelColor(c), QColor(255, 255, 0)) << p.x << "," << p.y;
    }
    for (const CPoint& p : colour.m_vData) {
        const QPoint c = at(p);
        EXPECT_EQ(shot.pixelColor(c), QColor(255, 255, 255)) << p.x << "," << p.y;
    }
    if (const char* out = std::getenv("QV_SCREENSHOT_DIR"); out && *out) {
        QDir().mkpath(out);
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(out) + "/chart_overlay.png"));
    }
}

} // namespace

#include "shell/hbImageView.h"

#include "engine/CColorProfile.h"
#include "engine/CProjectManage.h"
#include "engine/ImageFileInfo.h"
#include "shell/CSetupCallbackForFileLoad.h"
#include "shell/fileProgCon.h"

#include "support/QtTestApp.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

class hbImageViewTest : public testing::Test {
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
    void TearDown() override { pm.SetImageView(nullptr); }

    // Opens a picture the way the opening job does: on a worker, with the file panel.
    void openOnWorker(int width, int height) {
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
        ASSERT_TRUE(pm.IsImageReady());
    }

    // First, so the widgets below have their application.
    QApplication& app = qv::test::qtTestApp();
    qv::test::TempDir dir;
    CColorProfile srgb;
    CProjectManage pm;
    QScrollArea area;
    hbImageView* view = nullptr;
    fileProgCon panel;
};

TEST_F(hbImageViewTest, OpeningOnAWorkerSizesThePreviewAndTheTimerDrawsIt) {
    openOnWorker(1200, 600);
    const QSize visible = area.viewport()->size();
    // Fitted: the whole width, half as high, centred vertically.
    EXPECT_EQ(view->imageDispRect().width(), visible.width());
    EXPECT_EQ(view->imageDispRect().height(), int(visible.width() / 2));
    EXPECT_FALSE(panel.IsVisible());
    // The 100 ms timer finishes every block of the shown preview.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& g = view->afterRealGrid();
            return !g.m_vBlockFlag.empty() && g.IsAllFlagSet();
        },
        20000));
    const QImage shot = view->grab().toImage();
    const QRectF d = view->imageDispRect();
    // Left edge of the ramp is dark red-free, right edge strongly red; the margin stays grey.
    const QColor left = shot.pixelColor(int(d.left()) + 2, int(d.center().y()));
    const QColor right = shot.pixelColor(int(d.right()) - 3, int(d.center().y()));
    EXPECT_LT(left.red(), 40);
    EXPECT_GT(right.red(), 200);
    EXPECT_EQ(shot.pixel(2, 2), qRgb(191, 191, 191));
}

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

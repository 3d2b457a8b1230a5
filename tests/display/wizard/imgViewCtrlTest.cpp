/*
 * Tests of imgViewCtrl, the wizard's picture view, under the Qt test application the fixture
 * starts: named pictures and the CIE backdrop, manual pictures read from the data folder under
 * QUORVEL_APP_DIR, a preview image that overrides the picture, the one-shot update flag, and how
 * clicks reach a delegate and an action. Each test builds its own view; the manual-picture test
 * writes a JPEG into a temporary application folder before making the view.
 */
#include "display/wizard/imgViewCtrl.h"

#include "imagefiles/CImageEx.h"
#include "platform/codec/Bitmap.h"
#include "platform/codec/JpegCodec.h"

#include "support/QtTestApp.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class imgViewCtrlTest : public testing::Test {
protected:
    void SetUp() override { qv::test::qtTestApp(); }
};

TEST_F(imgViewCtrlTest, NamedPicturesFollowSetImgViewAndUnknownNumbersKeepThem) {
    imgViewCtrl view;
    // -1 selects the intro picture 001.tif, and the numbers 4 and -2 below leave that picture in
    // place.
    view.setImgView(-1);
    EXPECT_EQ(view.model().picture(), "001.tif");
    ASSERT_FALSE(view.picture().isNull());
    const QImage intro = view.picture();
    for (int n : {4, -2}) {
        view.setImgView(n);
        EXPECT_EQ(view.model().picture(), "001.tif");
        EXPECT_EQ(view.picture(), intro);
    }
    view.setImgView(3);
    // Picture 3 is the small chart, 180 x 120.
    EXPECT_EQ(view.picture().size(), QSize(180, 120));
    view.releaseView();
    // releaseView drops the picture, and setImgCIEGraph loads the backdrop afterwards.
    EXPECT_TRUE(view.picture().isNull());
    view.setImgCIEGraph();
    EXPECT_FALSE(view.picture().isNull());
}

// A manual-page picture twice as wide as its view, red on the left half and blue on the
// right: centred, the view shows the middle half, its left half red and its right half blue.
TEST_F(imgViewCtrlTest, ManualPictureLargerThanTheViewIsCentredAndCut) {
    qv::test::TempDir app;
    std::filesystem::create_directories(app.path() / "resources/Data/00AB");
    qv::Bitmap bitmap;
    ASSERT_TRUE(bitmap.create(80, 40));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 80; ++x) {
            uint8_t* px = bitmap.row(y) + 3 * x;
            px[x < 40 ? 0 : 2] = 255;
        }
    }
    std::vector<uint8_t> jpeg;
    // Quality 1.0 keeps colours close to pure; the 200 and 60 thresholds leave room for JPEG loss.
    ASSERT_TRUE(qv::encodeJpeg(bitmap, 1.0, jpeg));
    ASSERT_TRUE(qv::test::writeBytes(app.file("resources/Data/00AB/001.jpg"), jpeg));
    // The environment is set after the file is written and before the view is built.
    qv::test::ScopedEnv env("QUORVEL_APP_DIR", app.path().string());

    imgViewCtrl view;
    view.resize(40, 40);
    view.setImgViewManu(0, 0xAB);
    // The picture keeps its 80 x 40 size; centred in 40 columns, view column 0 is picture column
    // 20, so x = 8 reads column 28 (red) and x = 32 reads column 52 (blue).
    ASSERT_EQ(view.picture().size(), QSize(80, 40));
    const QImage shot = view.grab().toImage();
    const QColor left = shot.pixelColor(8, 20);
    const QColor right = shot.pixelColor(32, 20);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);

    // A negative page number gives no picture.
    view.setImgViewManu(-10, 0xAB);
    EXPECT_TRUE(view.picture().isNull());
    // A page without its file shows nothing.
    view.setImgViewManu(5, 0xAB);
    EXPECT_TRUE(view.picture().isNull());
}

TEST_F(imgViewCtrlTest, PreviewWinsOverThePictureAndOutlivesItsImage) {
    imgViewCtrl view;
    view.resize(30, 20);
    view.setImgView(1);
    auto image = std::make_unique<CImageEx>();
    ASSERT_EQ(image->Create(3, 2, 24), 1);
    const RGBColor green{0, 0xFFFF, 0};
    image->PaintAll(&green);
    view.setImageEx(image.get());
    EXPECT_EQ(view.imageEx(), image.get());
    // Freeing the CImageEx before the grab shows the view keeps its own pixels; the 3 x 2 green
    // image fills the whole 30 x 20 view, corners and centre.
    image.reset();
    const QImage shot = view.grab().toImage();
    for (QPoint p : {QPoint(0, 0), QPoint(29, 19), QPoint(15, 10)}) {
        EXPECT_EQ(shot.pixelColor(p), QColor(0, 255, 0)) << p.x() << "," << p.y();
    }
    view.setImageEx(nullptr);
    EXPECT_TRUE(view.preview().isNull());
    // With the preview cleared, the centre pixel is no longer green: picture 1 is drawn again.
    EXPECT_NE(view.grab().toImage().pixelColor(15, 10), QColor(0, 255, 0));
}

TEST_F(imgViewCtrlTest, IsNeedUpDateAnswersYesOnce) {
    imgViewCtrl view;
    view.setbNeedUpDate(true);
    EXPECT_TRUE(view.IsNeedUpDate());
    EXPECT_FALSE(view.IsNeedUpDate());
}

TEST_F(imgViewCtrlTest, MouseDownGoesToTheDelegateAndMouseUpToTheLivingTarget) {
    imgViewCtrl view;
    view.resize(20, 20);
    view.show();
    int downs = 0;
    std::vector<imgViewCtrl*> ups;
    auto delegate = std::make_unique<QObject>();
    auto target = std::make_unique<QObject>();
    view.setMouseEventDelegate(delegate.get(), [&](QMouseEvent* e) {
        EXPECT_EQ(e->type(), QEvent::MouseButtonPress);
        ++downs;
    });
    view.setTarget(target.get());
    view.setAction([&](imgViewCtrl* v) { ups.push_back(v); });
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(downs, 1);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0], &view);

    // Deleting the delegate and the target makes target() read null, and a second click reaches
    // neither callback.
    delegate.reset();
    target.reset();
    EXPECT_EQ(view.target(), nullptr);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups.size(), 1u);
}

} // namespace

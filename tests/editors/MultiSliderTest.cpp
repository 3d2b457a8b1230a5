#include "editors/MultiSlider.h"

#include "support/QtTestApp.h"

#include <QImage>
#include <QTest>

#include <vector>

namespace qv::test {
namespace {

struct Report {
    std::vector<int> positions;
    int index;
};

TEST(MultiSliderWidget, ClickDragAndReleaseReportTheThumb) {
    qtTestApp();
    MultiSlider slider;
    slider.resize(105, 25);
    const std::vector<int> thumbs{0, 200};
    slider.Init(&thumbs, 0, 200, false, 1);
    slider.setEnableSlider(true);
    std::vector<Report> reports;
    slider.setDraggingDelegate(
        [&](std::vector<int>* pos, int index) { reports.push_back({*pos, index}); });
    slider.show();

    // x = 95 is position 200 on this track; y is counted from the top by Qt.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(95, 3));
    QTest::mouseMove(&slider, QPoint(52, 20));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(52, 20));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].index, 1);
    EXPECT_EQ(reports[0].positions, (std::vector<int>{0, 200}));
    EXPECT_EQ(reports[1].index, 1);
    EXPECT_EQ(reports[1].positions[1], 98) << "trunc(42 / 85 * 200)";
    EXPECT_EQ(reports[2].index, -1);
    EXPECT_EQ(slider.GetPos(1), 98);
}

TEST(MultiSliderWidget, AVerticalSliderHasItsMinimumAtTheBottom) {
    qtTestApp();
    MultiSlider slider;
    slider.resize(25, 105);
    const std::vector<int> thumbs{50};
    slider.Init(&thumbs, 0, 100, true, 2);
    slider.setEnableSlider(true);
    slider.show();
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(12, 104));
    EXPECT_EQ(slider.GetPos(0), 0);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(12, 0));
    EXPECT_EQ(slider.GetPos(0), 100);
}

TEST(MultiSliderWidget, DrawsTheRampAndHidesThumbsWhileDisabled) {
    qtTestApp();
    MultiSlider slider;
    slider.resize(100, 20);
    const std::vector<int> thumbs{100};
    slider.Init(&thumbs, 0, 100, false, 1);
    QImage off = slider.grab().toImage();
    // Disabled: the ramp from black at the left to white at the right, no thumb.
    EXPECT_LT(qGray(off.pixel(3, 10)), 10);
    EXPECT_GT(qGray(off.pixel(96, 10)), 245);
    slider.setEnableSlider(true);
    QImage on = slider.grab().toImage();
    // The thumb at the maximum covers the right end with its light face.
    EXPECT_NE(on.pixel(90, 10), off.pixel(90, 10));
    EXPECT_EQ(on.pixel(20, 10), off.pixel(20, 10));
}

} // namespace
} // namespace qv::test

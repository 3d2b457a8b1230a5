/*
 * Tests the picture model behind the wizard's picture views without any widget. It checks which
 * file name each picture number and manual page selects, which source kind results, the one-shot
 * update flag, and the placement rectangle for a picture in a view. Each case sets a state and
 * reads picture() and source() back.
 */
#include "display/wizard/PictureViewModel.h"

#include "platform/AppFolders.h"

#include <gtest/gtest.h>

using qv::PictureViewModel;
using qv::RectD;

namespace {

TEST(PictureViewModel, SetImgViewNamesTheChartsAndIgnoresOtherNumbers) {
    const struct {
        int n;
        const char* expected; // nullptr: the previous picture stays
    } cases[] = {
        {1, "ChartImage_big.tif"}, {2, "ChartImage_mid.tif"}, {3, "ChartImage_small.tif"},
        {0, "001.tif"},            {-1, "001.tif"},           {4, nullptr},
        {-2, nullptr},             {100, nullptr},
    };
    for (const auto& c : cases) {
        PictureViewModel m;
        // Starting from picture 2 makes a refused number visible: setImgView returns false and the
        // mid-size chart name stays.
        m.setImgView(2);
        EXPECT_EQ(m.setImgView(c.n), c.expected != nullptr) << c.n;
        EXPECT_EQ(m.source(), PictureViewModel::Source::Named);
        EXPECT_EQ(m.picture(), c.expected ? c.expected : "ChartImage_mid.tif") << c.n;
    }
}

TEST(PictureViewModel, ManualPagesNameTheModelFolderAndMinusTenShowsNothing) {
    PictureViewModel m;
    // A manual page k names the file k + 1 in three digits under a folder of the product code in
    // four hexadecimal digits. Worked example: page 0 of 0x2417 gives Data/2417/001.jpg.
    m.setImgViewManu(0, 0x2417);
    EXPECT_TRUE(m.isManual());
    EXPECT_EQ(m.source(), PictureViewModel::Source::File);
    EXPECT_EQ(m.picture(), qv::resourceDir() + "/Data/2417/001.jpg");
    // Upper-case hexadecimal in four digits, pages from one.
    m.setImgViewManu(11, 0xab);
    // Worked example: product 0xab becomes "00AB", and page 11 becomes file 012.
    EXPECT_EQ(m.picture(), qv::resourceDir() + "/Data/00AB/012.jpg");

    m.setImgViewManu(qv::kManualNoPicture, 0x2417);
    EXPECT_TRUE(m.isManual());
    EXPECT_EQ(m.source(), PictureViewModel::Source::None);
    EXPECT_TRUE(m.picture().empty());
    // A page whose number would not be a three-digit file name shows nothing either.
    for (int k : {-1, 999, -11}) {
        m.setImgViewManu(k, 0x2417);
        EXPECT_EQ(m.source(), PictureViewModel::Source::None) << k;
    }

    // The chart picture is a fixed name. releaseView clears any source back to None.
    m.setImgCIEGraph();
    EXPECT_EQ(m.picture(), "CIExyCtrl.bmp");
    m.releaseView();
    EXPECT_EQ(m.source(), PictureViewModel::Source::None);
}

TEST(PictureViewModel, IsNeedUpDateAnswersOnce) {
    PictureViewModel m;
    // Reading the flag clears it: a true set answers true once, then false. A later false
    // overrides an earlier true.
    EXPECT_FALSE(m.IsNeedUpDate());
    m.setbNeedUpDate(true);
    EXPECT_TRUE(m.IsNeedUpDate());
    EXPECT_FALSE(m.IsNeedUpDate());
    m.setbNeedUpDate(true);
    m.setbNeedUpDate(false);
    EXPECT_FALSE(m.IsNeedUpDate());
}

TEST(PictureViewModel, ManualPicturesAreCentredByIntegerHalvesAndOthersFill) {
    const struct {
        double viewW, viewH, picW, picH;
        double x, y;
    } cases[] = {
        {100, 80, 50, 30, 25, 25},
        {11, 11, 4, 4, 3, 3},        // odd differences lose their half point
        {200, 100, 400, 120, -100, -10}, // larger than the view: centred and cut
        {10, 10, 13, 13, -1, -1},    // odd negative differences round toward zero
    };
    for (const auto& c : cases) {
        // With manual set, the picture keeps its size and is offset by the integer half of each
        // size difference. Worked example: (11 - 4) / 2 gives 3, and (10 - 13) / 2 gives -1.
        // Otherwise the picture fills the whole view rectangle.
        const RectD r = PictureViewModel::drawRect(true, c.picW, c.picH, {0, 0, c.viewW, c.viewH});
        EXPECT_EQ(r, (RectD{c.x, c.y, c.picW, c.picH})) << c.viewW << " " << c.picW;
    }
    const RectD view{0, 0, 120, 90};
    EXPECT_EQ(PictureViewModel::drawRect(false, 480, 320, view), view);
}

} // namespace

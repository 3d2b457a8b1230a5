// Writes pictures of the tone and colour panes into $QV_SCREENSHOT_DIR (see
// scripts/screenshots.sh); skipped when it is not set.
#include "editors/ColorCalibCSCView.h"
#include "editors/ColorCalibView.h"
#include "editors/GrayCalibView.h"
#include "editors/GrayHistView.h"
#include "support/QtTestApp.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace qv::test {
namespace {

class ToneColorScreenshots : public testing::Test {
protected:
    void SetUp() override {
        qtTestApp();
        const char* dir = std::getenv("QV_SCREENSHOT_DIR");
        // An empty value counts as unset, so a variable set to nothing also skips the test.
        if (!dir || !*dir) {
            GTEST_SKIP() << "QV_SCREENSHOT_DIR is not set";
        }
        m_dir = QString::fromLocal8Bit(dir);
        // mkpath also creates missing parent folders; its result is not checked, so a folder that
        // cannot be made shows up later as a failed save.
        QDir().mkpath(m_dir);
    }
    void save(QWidget& w, const char* name) {
        // Every picture has the same 660 x 600 size, so the panes can be compared side by side.
        w.resize(660, 600);
        w.show();
        // Lets the shown widget lay itself out before grab() paints it.
        QCoreApplication::processEvents();
        const QString path = m_dir + QLatin1Char('/') + QLatin1String(name) + ".png";
        EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
    }
    QString m_dir;
};

// A lightness histogram with two humps, as a photograph might give.
std::vector<uint32_t> humps(size_t n, double a, double b) {
    std::vector<uint32_t> h(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i);
        // Two Gaussian humps centred at bins a and b, 1000 and 600 high and n/10 and n/8 wide,
        // over a floor of 20; for n = 256, a = 70 and b = 170, bin 70 holds about 1020.
        h[i] = static_cast<uint32_t>(1000 * std::exp(-std::pow((x - a) / (n / 10.0), 2)) +
                                     600 * std::exp(-std::pow((x - b) / (n / 8.0), 2)) + 20);
    }
    return h;
}

TEST_F(ToneColorScreenshots, TonePane) {
    GrayCalibView levels;
    // awakeFromNib runs before the document is touched, as for every view in these tests.
    levels.awakeFromNib();
    _GrayCalibDocData d;
    // Starts from the defaults, so only the fields set below differ from a fresh document.
    CGrayCalibDoc::GetDeaultDocData(d);
    d.InBlackLevel = 12;
    d.InWhiteLevel = 236;
    d.InGamma = 0.8;
    levels.doc().SetGrayCalibDocData(d);
    levels.UpdateViewData(false);
    levels.SetHistgram(humps(256, 70, 170));
    levels.SetClickedLab(CCIELab(55, 0, 0));
    save(levels, "tone_levels");

    GrayCalibView free;
    free.awakeFromNib();
    // The same data with fRandamScale set and four points gives the free-curve picture; the level
    // fields set above stay in it.
    d.fRandamScale = 1;
    d.ScaleCount = 4;
    d.ScaleTable[0] = _POINTD(0.2, 0.15);
    d.ScaleTable[1] = _POINTD(0.4, 0.45);
    d.ScaleTable[2] = _POINTD(0.6, 0.7);
    d.ScaleTable[3] = _POINTD(0.8, 0.88);
    free.doc().SetGrayCalibDocData(d);
    free.UpdateViewData(false);
    free.SetHistgram(humps(256, 90, 200));
    save(free, "tone_free_curve");
}

TEST_F(ToneColorScreenshots, ColourPane) {
    ColorCalibView fixed;
    fixed.awakeFromNib();
    _ColorCalibDocData d;
    CColorCalibDoc::GetDeaultDocData(d);
    d.offset = 12;
    d.direction = 60;
    d.hue = 15;
    d.sat = 60;
    fixed.doc().SetColorCalibDocData(d);
    fixed.UpdateViewData(false);
    // The colour pane gets 360 bins where the tone pane gets 256.
    fixed.SetHistgram(humps(360, 40, 220));
    fixed.SetClickedLab(CCIELab(60, 25, 30));
    save(fixed, "colour_fixed");

    ColorCalibView free;
    free.awakeFromNib();
    // Only fRandamCalib changes from the first picture, so the two images differ by that mode
    // alone.
    d.fRandamCalib = 1;
    free.doc().SetColorCalibDocData(d);
    free.UpdateViewData(false);
    free.SetHistgram(humps(360, 40, 220));
    save(free, "colour_free");
}

} // namespace
} // namespace qv::test

/*
 * Tests the chromaticity chart widget through real Qt input on a shown window: mouse clicks, key
 * presses, pixel grabs and label geometry. Every pick reaches the test through the widget's
 * mouse-action delegate, so each test counts and inspects the recorded calls. The fixture grabs
 * the widget once before any input, because the mark rectangles come from that first drawing.
 * Clicks are placed with the same y-up to Qt conversion the widget uses, so a chart coordinate
 * lands on the pixel that contains it.
 */
#include "display/wizard/CIExyCtrl.h"

#include "display/wizard/YUp.h"

#include "support/QtTestApp.h"

#include <QFontMetricsF>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// One recorded delegate call, holding the chromaticity, the temperature and whether the pick was a
// temperature mark. m_picks keeps the calls in arrival order, so a test checks both how many calls
// came and what each carried.
struct Pick {
    _CIExy xy;
    int temperature;
    bool isTemperature;
};

class CIExyCtrlTest : public testing::Test {
protected:
    // The chart is 259 by 370. Every expected value below is derived from that size: a pixel step
    // is a span divided by 259 or by 370. The first grab must come after show(), or no mark
    // rectangles exist yet to click on.
    void SetUp() override {
        qv::test::qtTestApp();
        m_view = std::make_unique<CIExyCtrl>();
        m_view->resize(259, 370);
        m_view->setMouseActionDelegate([this](const _CIExy& xy, int t, bool isT) {
            m_picks.push_back({xy, t, isT});
        });
        m_view->show();
        // The first drawing fixes the marks.
        m_view->grab();
    }
    // A y-up point of the chart as the Qt position a click there has.
    QPoint at(double x, double y) const {
        // Flooring, not rounding, keeps a fractional y-up point inside the pixel that contains it,
        // so a click lands inside a mark rather than on the row above or beside it.
        const QPointF q = qv::yUpToQt(x, y, m_view->height());
        return QPoint(int(std::floor(q.x())), int(std::floor(q.y())));
    }
    std::unique_ptr<CIExyCtrl> m_view;
    std::vector<Pick> m_picks;
};

TEST_F(CIExyCtrlTest, ClickOnTheD65MarkReportsItsTemperature) {
    // Index 2 of the daylight marks is D65, as the expected 6504 K confirms. Adding 3.5 to the
    // rectangle's corner clicks well inside it, not on an edge.
    const qv::RectD d65 = m_view->chart().DaylightArea()[2];
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, at(d65.x + 3.5, d65.y + 3.5));
    ASSERT_EQ(m_picks.size(), 1u);
    EXPECT_EQ(m_picks[0].temperature, 6504);
    EXPECT_TRUE(m_picks[0].isTemperature);
    EXPECT_NEAR(m_picks[0].xy.x, 0.31271, 1e-4);
    // A mark pick also moves the cross, so the current value matches the D65 white the delegate
    // received.
    EXPECT_NEAR(m_view->GetCurValue().y, 0.32902, 1e-4);
    EXPECT_TRUE(m_view->isActive());
}

TEST_F(CIExyCtrlTest, ClickElsewhereReportsTheChromaticityUnderTheBottomUpPoint) {
    // Qt row 70 of a 370-high chart is y-up 300.
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(200, 70));
    ASSERT_EQ(m_picks.size(), 1u);
    EXPECT_FALSE(m_picks[0].isTemperature);
    EXPECT_EQ(m_picks[0].temperature, 0);
    // Worked example: x runs from 0.2939 over a span of 0.1423 across 259 pixels, so column 200
    // gives 0.2939 + 28.46 / 259 ≈ 0.40378. y runs from 0.3093 over 0.0968 across 370 pixels, so
    // y-up 300 gives ≈ 0.38779.
    EXPECT_NEAR(m_picks[0].xy.x, 0.2939 + 200 * 0.1423 / 259, 1e-9);
    EXPECT_NEAR(m_picks[0].xy.y, 0.3093 + 300 * 0.0968 / 370, 1e-9);

    // With SetIsEnableGraph(true) the click is not reported, so the count stays at the single
    // earlier pick.
    m_view->SetIsEnableGraph(true);
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(m_picks.size(), 1u);
}

TEST_F(CIExyCtrlTest, KeysMoveTheCrossAndOnlyReturnAndEnterReport) {
    const _CIExy start{0.33, 0.35};
    m_view->SetCurValue(&start);
    m_view->setFocus();
    // Each arrow key moves the cross by one pixel's worth of chromaticity, about 0.00055 in x and
    // 0.00026 in y. It does not call the delegate.
    QTest::keyClick(m_view.get(), Qt::Key_Right);
    QTest::keyClick(m_view.get(), Qt::Key_Up);
    EXPECT_TRUE(m_picks.empty());
    EXPECT_NEAR(m_view->GetCurValue().x, start.x + 0.1423 / 259, 1e-12);
    EXPECT_NEAR(m_view->GetCurValue().y, start.y + 0.0968 / 370, 1e-12);
    const _CIExy moved = m_view->GetCurValue();

    // A letter key and Escape neither report a pick nor move the cross.
    QTest::keyClick(m_view.get(), Qt::Key_A);
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_picks.empty());
    EXPECT_EQ(m_view->GetCurValue().x, moved.x);

    QTest::keyClick(m_view.get(), Qt::Key_Return);
    // Keypad Enter behaves like Return. Each reports the moved cross as a plain chromaticity, so
    // two picks arrive with identical values.
    QTest::keyClick(m_view.get(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(m_picks.size(), 2u);
    for (const Pick& p : m_picks) {
        EXPECT_FALSE(p.isTemperature);
        EXPECT_EQ(p.xy.x, moved.x);
        EXPECT_EQ(p.xy.y, moved.y);
    }
}

TEST_F(CIExyCtrlTest, AChartUnderTwoByTwoIgnoresClicksAndKeys) {
    // A separate widget, not the fixture's one. Its minimum size is cleared because Qt holds
    // resize() to the minimum size, and a 1 by 1 chart could not be reached otherwise.
    CIExyCtrl tiny;
    std::vector<Pick> picks;
    tiny.setMouseActionDelegate([&](const _CIExy& xy, int t, bool isT) {
        picks.push_back({xy, t, isT});
    });
    tiny.setMinimumSize(0, 0);
    tiny.resize(1, 1);
    tiny.show();
    tiny.grab();
    QTest::mouseClick(&tiny, Qt::LeftButton, {}, QPoint(0, 0));
    tiny.setFocus();
    QTest::keyClick(&tiny, Qt::Key_Return);
    EXPECT_TRUE(picks.empty());
    // At this size no blackbody marks are laid out, and the cross stays at its initial zero.
    EXPECT_TRUE(tiny.chart().BlackbodyArea().empty());
    EXPECT_EQ(tiny.GetCurValue().x, 0.0);
}

TEST_F(CIExyCtrlTest, MarksStayWhereTheFirstDrawingPutThemAfterAResize) {
    // The marks were fixed by the grab at 259 by 370. After doubling both sides and redrawing, the
    // rectangles must compare equal.
    const auto marks = m_view->chart().BlackbodyArea();
    m_view->resize(518, 740);
    m_view->grab();
    EXPECT_EQ(m_view->chart().BlackbodyArea(), marks);
}

TEST_F(CIExyCtrlTest, CrossesAreDrawnInTheirColoursWhereMappingAPutsThem) {
    // At creation both points are (0, 0), far outside the window: no strong colour anywhere
    // over the pale backdrop and the grey grid.
    const QImage blank = m_view->grab().toImage();
    // Counts pixels whose highest and lowest channels differ by more than 100. A pale backdrop and
    // a grey grid give none, so any count above zero means a cross was drawn.
    int saturated = 0;
    for (int y = 0; y < blank.height(); ++y) {
        for (int x = 0; x < blank.width(); ++x) {
            const QColor c = blank.pixelColor(x, y);
            const int hi = std::max({c.red(), c.green(), c.blue()});
            const int lo = std::min({c.red(), c.green(), c.blue()});
            saturated += hi - lo > 100;
        }
    }
    EXPECT_EQ(saturated, 0);

    const _CIExy d65{0.31271, 0.32902};
    const _CIExy d50{0.34567, 0.35850};
    m_view->SetOrgValue(&d65);
    m_view->SetCurValue(&d50);
    const QImage shot = m_view->grab().toImage();
    auto colourAt = [&](const _CIExy& xy, double dx) {
        CPointD p;
        // ValueToPoint must succeed for both whites inside bounds(). The dx of -7 or +7 moves
        // along the horizontal bar, and yUpToQt turns the point into a pixel of the grab.
        EXPECT_TRUE(m_view->ValueToPoint(xy, p, m_view->bounds()));
        const QPointF q = qv::yUpToQt(p.x + dx, p.y, m_view->height());
        return shot.pixelColor(int(q.x()), int(q.y()));
    };
    // Along the horizontal bar of each cross, away from the centre where the vertical bar and
    // the locus may cross it.
    const QColor red = colourAt(d65, -7);
    const QColor blue = colourAt(d50, 7);
    // Anti-aliasing blends the one-point bars with the backdrop, so compare channels.
    EXPECT_GT(red.red(), red.green() + 60);
    EXPECT_GT(red.red(), red.blue() + 60);
    EXPECT_GT(blue.blue(), blue.red() + 60);
    EXPECT_GT(blue.blue(), blue.green() + 40);
}

} // namespace

namespace {

// Marks near the corners (3000 K top right, 8000 K and D75 bottom left of the compact chart)
// still show their whole label, at both sizes the wizard gives the picker.
TEST(CIExyCtrlLabels, EveryLabelLiesWhollyInsideTheView) {
    // Runs at two sizes: 259 by 370 and 560 by 380. Each label box must lie inside the view and be
    // at least as wide as its text in labelFont. All nine mark names must appear. No name may
    // overlap an axis value, which is told apart by the prefix "0.".
    qv::test::qtTestApp();
    for (const QSize size : {QSize(259, 370), QSize(560, 380)}) {
        CIExyCtrl view;
        view.resize(size);
        view.show();
        view.grab();
        const std::vector<CIExyCtrl::Label> labels = view.labels();
        const QFontMetricsF metrics(CIExyCtrl::labelFont());
        std::vector<QString> texts;
        for (const CIExyCtrl::Label& l : labels) {
            texts.push_back(l.text);
            EXPECT_TRUE(QRectF(view.rect()).contains(l.box))
                << l.text.toStdString() << " at " << l.box.x() << "," << l.box.y() << " in "
                << size.width() << "x" << size.height();
            EXPECT_GE(l.box.width(), metrics.horizontalAdvance(l.text)) << l.text.toStdString();
        }
        for (const char* mark : {"3000K", "4000K", "6000K", "7000K", "8000K", "D50", "D55", "D65", "D75"}) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), QString(mark)), texts.end()) << mark;
        }
        // A mark's name never sits on an axis value (the axis values are the numbers).
        for (const CIExyCtrl::Label& axis : labels) {
            if (!axis.text.startsWith(QStringLiteral("0."))) {
                continue;
            }
            for (const CIExyCtrl::Label& mark : labels) {
                if (!mark.text.startsWith(QStringLiteral("0."))) {
                    EXPECT_FALSE(mark.box.intersects(axis.box))
                        << mark.text.toStdString() << " over " << axis.text.toStdString()
                        << " in " << size.width() << "x" << size.height();
                }
            }
        }
    }
}

} // namespace

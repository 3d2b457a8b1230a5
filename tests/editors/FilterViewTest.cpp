/*
 * Tests the filter pane in three layers. FilterCurve maps slider positions 0 to 255 to edit values
 * and back. FilterModel holds fields to their limits and turns them into stored document data,
 * with the radius kept in tenths (5 becomes 50). FilterView ties the line edits, sliders, reset
 * button, undo and scroll wheel to the project's filter document. The view fixture loads a flat
 * project before preparing the pane, so every view test starts from the same stored data.
 */
#include "editors/FilterView.h"
#include "editors/FilterCurve.h"
#include "engine/ProjectFixture.h"
#include "support/QtTestApp.h"
#include "support/TypeInto.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace qv::test {
namespace {

TEST(FilterCurve, SliderToValueAndBack) {
    const double amountMax = CFilterDoc::GetMaxAmount();
    const double amountMin = CFilterDoc::GetMinAmount();
    struct Case {
        long s;
        double want;
        long field;
    } const curve[] = {{0, 1.033, 1}, {255, 500.033, 500}, {128, 0.0, 0}};
    for (const Case& c : curve) {
        const double v = FilterCurve::SliderValueToEditValue(c.s, amountMax, amountMin, 255);
        // Only the round trip below is checked for position 128; its value and field are not.
        if (c.s != 128) {
            EXPECT_NEAR(v, c.want, 0.001) << c.s;
            EXPECT_EQ(FilterModel::amountForSlider(c.s), c.field);
        }
        // Because the inverse truncates, mapping the value back never lands above the starting
        // position.
        EXPECT_LE(FilterCurve::EditValueToSliderValue(v, amountMax, amountMin, 255), c.s)
            << "the inverse truncates";
    }
    // These cases include out-of-range input. NaN and values below the minimum give 0, 1e12 gives
    // the top position 255, and a range whose maximum equals its minimum gives 0. Exact maxima
    // give 254, not 255, because of the truncation.
    struct Inverse {
        const char* name;
        double v, max, min;
        long want;
    } const inverse[] = {
        {"amount 50", 50, amountMax, amountMin, 98},
        {"amount maximum", 500, amountMax, amountMin, 254},
        {"radius maximum", 100.0, 100.0, 0.0, 254},
        {"amount minimum", 1, amountMax, amountMin, 0},
        {"radius minimum", 0.0, 100.0, 0.0, 0},
        // Below the range the root would be of a negative number.
        {"below the minimum", -50.0, 100.0, 0.0, 0},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 100.0, 0.0, 0},
        {"far above", 1e12, 100.0, 0.0, 255},
        {"empty range", 5.0, 3.0, 3.0, 0},
    };
    for (const Inverse& c : inverse) {
        EXPECT_EQ(FilterCurve::EditValueToSliderValue(c.v, c.max, c.min, 255), c.want) << c.name;
    }
}

TEST(FilterModel, FieldsAndLimits) {
    struct Case {
        double radius;
        double wantShown;
        bool held;
        int stored;
    } const cases[] = {{123.4, 100.0, true, 1000}, {2.57, 2.57, false, 25},
                       {-1.0, 0.0, true, 0},       {0.05, 0.05, false, 0}};
    for (const Case& c : cases) {
        double r = c.radius;
        // boundRadius returns true only when it had to change the value.
        EXPECT_EQ(FilterModel::boundRadius(r), c.held);
        EXPECT_DOUBLE_EQ(r, c.wantShown);
        FilterFields f;
        f.radius = r;
        _FilterDocData d;
        // NoiseArea is set beforehand to show that readView leaves members it does not map
        // untouched.
        d.NoiseArea = 3;
        FilterModel::readView(f, d);
        EXPECT_EQ(d.Radius, c.stored);
        EXPECT_EQ(d.NoiseArea, 3) << "the noise settings are carried along";
    }
    long amount = 0;
    // An amount of 0 is raised to the minimum of 1, and a threshold of 300 is lowered to 255.
    EXPECT_TRUE(FilterModel::boundAmount(amount));
    EXPECT_EQ(amount, 1);
    long threshold = 300;
    EXPECT_TRUE(FilterModel::boundThreshold(threshold));
    EXPECT_EQ(threshold, 255);
    _FilterDocData hostile;
    hostile.Threshold = 9999;
    hostile.Radius = -40;
    // Stored values outside the range still give slider positions inside 0 to 255.
    const FilterModel::Sliders s = FilterModel::sliderPositions(hostile);
    EXPECT_EQ(s.threshold, 255);
    EXPECT_EQ(s.radius, 0);
}

class FilterViewTest : public ProjectTest {
protected:
    void SetUp() override {
        qtTestApp();
        ProjectTest::SetUp();
        loadFlat();
        view.awakeFromNib();
        view.SetProjectManage(project.get());
        view.PrepareToShow();
        view.UpdateViewData(false);
    }
    void type(QLineEdit* field, const QString& text) { typeInto(field, text); }
    _FilterDocData data() {
        _FilterDocData d;
        view.doc().GetFilterDocData(d);
        return d;
    }
    // Declared before view because members are built in declaration order.
    QApplication& app = qtTestApp(); // before any widget
    FilterView view;
};

TEST_F(FilterViewTest, TypedValuesAreHeldAndStored) {
    struct Case {
        // Pointers to members let one table drive all three fields and their stored members.
        QLineEdit* FilterView::*field;
        const char* typed;
        const char* shown;
        int stored;
        int _FilterDocData::*member;
    } const cases[] = {
        {&FilterView::m_EDRadius, "123.4", "100.0", 1000, &_FilterDocData::Radius},
        {&FilterView::m_EDRadius, "2.57", "2.5", 25, &_FilterDocData::Radius},
        {&FilterView::m_EDRadius, "nan", "0.0", 0, &_FilterDocData::Radius},
        {&FilterView::m_EDRadius, "5", "5.0", 50, &_FilterDocData::Radius},
        {&FilterView::m_EDAmount, "0", "1", 1, &_FilterDocData::Amount},
        {&FilterView::m_EDAmount, "inf", "1", 1, &_FilterDocData::Amount},
        {&FilterView::m_EDThreshold, "300", "255", 255, &_FilterDocData::Threshold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The text shown afterwards is the held value reformatted: the radius with one decimal,
        // truncated (2.57 shows "2.5"), and the amount and threshold as integers.
        type(view.*c.field, c.typed);
        EXPECT_EQ(data().*c.member, c.stored);
        EXPECT_EQ((view.*c.field)->text().toStdString(), c.shown);
    }
}

TEST_F(FilterViewTest, ARadiusOfZeroDisablesAmountAndThreshold) {
    type(view.m_EDRadius, "0");
    EXPECT_FALSE(view.m_SLAmount->isEnabled());
    EXPECT_FALSE(view.m_EDThreshold->isEnabled());
    EXPECT_FALSE(view.m_STAmount->isEnabled());
    type(view.m_EDRadius, "0.3");
    EXPECT_TRUE(view.m_SLAmount->isEnabled());
    EXPECT_TRUE(view.m_STThreshold->isEnabled());
    // After the radius returns to 0.3, the amount slider sits at 98, which is position 98 on the
    // curve for amount 50.
    EXPECT_EQ(view.m_SLAmount->value(), 98) << "amount 50 on the curve";
}

TEST_F(FilterViewTest, SlidersWriteTheirFieldsAndTakeAnUndoCopy) {
    type(view.m_EDRadius, "5");
    // A slider move writes its stored member at once and leaves an undo copy behind.
    view.m_SLThreshold->setValue(128);
    EXPECT_EQ(data().Threshold, 128);
    EXPECT_TRUE(view.CanUndo());
    view.m_SLAmount->setValue(255);
    EXPECT_EQ(view.m_EDAmount->text(), "500");
    EXPECT_EQ(data().Amount, 500);
    view.m_SLRadius->setValue(0);
    EXPECT_EQ(data().Radius, 0) << "0.0066 pixels truncate to 0 tenths";
    const _FilterDocData before = data();
    // The stored radius and amount stay as they were when OnHScroll is called with code 3.
    view.OnHScroll(3);
    EXPECT_EQ(data().Radius, before.Radius);
    EXPECT_EQ(data().Amount, before.Amount);
}

TEST_F(FilterViewTest, ResetUndoAndTheWheel) {
    _FilterDocData d = data();
    d.Radius = 30;
    d.NoiseArea = 4;
    d.NoiseLevel = 77;
    view.doc().SetFilterDocData(d);
    view.UpdateViewData(false);
    // Reset sets the radius and noise area to 0; with a zero radius the amount field is disabled
    // again.
    view.OnBnClickedBtreset();
    EXPECT_EQ(data().Radius, 0);
    EXPECT_EQ(data().NoiseArea, 0);
    EXPECT_EQ(view.m_EDRadius->text(), "0.0");
    EXPECT_FALSE(view.m_EDAmount->isEnabled());
    view.DoUndo();
    EXPECT_EQ(data().Radius, 30);
    EXPECT_EQ(data().NoiseLevel, 77) << "undo restores the members the pane does not show";

    const int before = view.m_SLRadius->value();
    // Sends one notch of vertical wheel delta (120) to the radius slider.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(0, 120), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.m_SLRadius, &wheel);
    EXPECT_EQ(view.m_SLRadius->value(), before) << "the pane ignores the scroll wheel";
}

TEST_F(FilterViewTest, Screenshot) {
    // Runs only when a screenshot directory is given in the environment.
    const char* dir = std::getenv("QV_SCREENSHOT_DIR");
    if (!dir || !*dir) {
        GTEST_SKIP() << "QV_SCREENSHOT_DIR is not set";
    }
    type(view.m_EDRadius, "1.5");
    view.resize(660, 600);
    view.show();
    QCoreApplication::processEvents();
    QDir().mkpath(dir);
    EXPECT_TRUE(view.grab().save(QString::fromLocal8Bit(dir) + "/filter_view.png"));
}

} // namespace
} // namespace qv::test

/*
 * Tests the grey calibration pane. It checks that level and gamma fields are held to their bounds
 * and that the free-point count and selected point stay in range and wrap. Multi-slider and graph
 * drags must update fields and data at once and undo as a single step after the release. It also
 * checks that the chart link copies grey patches as points, that a clicked lightness moves the
 * graph marker, and that a saved file with out-of-range values still shows in range. Each test
 * gets a fresh pane bound to the flat project, and data()/setData() read and write its document
 * directly.
 */
#include "editors/GrayCalibView.h"
#include "editors/GrayHistView.h"
#include "editors/MultiSlider.h"
#include "editors/ToneLevelRules.h"
#include "editors/ValueStepper.h"
#include "engine/ProjectFixture.h"
#include "support/QtTestApp.h"
#include "support/TypeInto.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <limits>

namespace qv::test {
namespace {

class GrayCalibViewTest : public ProjectTest {
protected:
    void SetUp() override {
        qtTestApp();
        ProjectTest::SetUp();
        loadFlat();
        pane = std::make_unique<GrayCalibView>();
        pane->awakeFromNib();
        pane->SetProjectManage(project.get());
        pane->PrepareToShow();
    }
    _GrayCalibDocData data() const {
        _GrayCalibDocData d;
        pane->doc().GetGrayCalibDocData(d);
        return d;
    }
    void setData(const _GrayCalibDocData& d) {
        pane->doc().SetGrayCalibDocData(d);
        // Refreshes the pane from the document so the fields show the values just written.
        pane->UpdateViewData(false);
    }
    // Turns on free gamma mode first, so the typed count sets the number of free points.
    void freeMode(int count) {
        pane->m_CBFreeGamma->click();
        typeInto(pane->m_EDGrayCount, QString::number(count));
    }
    std::unique_ptr<GrayCalibView> pane;
};

TEST_F(GrayCalibViewTest, LevelFieldsKeepTheirBounds) {
    struct Case {
        QLineEdit* GrayCalibView::*field;
        const char* typed;
        const char* shown;
    } cases[] = {
        {&GrayCalibView::m_EDInBlack, "240", "223"}, {&GrayCalibView::m_EDInBlack, "-3", "0"},
        {&GrayCalibView::m_EDInWhite, "20", "32"},   {&GrayCalibView::m_EDInWhite, "abc", "32"},
        {&GrayCalibView::m_EDOutBlack, "250", "223"}, {&GrayCalibView::m_EDOutWhite, "300", "255"},
        {&GrayCalibView::m_EDInGamma, "0.05", "0.10"}, {&GrayCalibView::m_EDInGamma, "5", "4.00"},
        {&GrayCalibView::m_EDInGamma, "nan", "0.10"}, {&GrayCalibView::m_EDInGamma, "inf", "0.10"},
    };
    // The bounds checked: input black from 0 to 223, input white at least 32, output white at most
    // 255 and gamma from 0.10 to 4.00. Text that is not a finite number ends at the lower bound
    // for white and gamma.
    for (const Case& c : cases) {
        // Resets before each case, so an earlier case's held value cannot shift the bounds of the
        // next one.
        pane->OnBnClickeBtreset();
        QLineEdit* field = (*pane).*(c.field);
        typeInto(field, c.typed);
        EXPECT_EQ(field->text().toStdString(), c.shown) << c.typed;
    }
    pane->OnBnClickeBtreset();
    typeInto(pane->m_EDInGamma, "4");
    // With levels from 0 to 255 after the reset, gamma 4 puts the middle knob at 240 and gamma 0.1
    // puts it at 18.
    EXPECT_EQ(pane->m_MSLIn->GetPos(1), 240);
    typeInto(pane->m_EDInGamma, "0.1");
    EXPECT_EQ(pane->m_MSLIn->GetPos(1), 18);
    EXPECT_EQ(data().InGamma, 0.1);
}

TEST_F(GrayCalibViewTest, CountsAndPointSelectionWrap) {
    freeMode(3);
    EXPECT_EQ(data().ScaleCount, 3);
    for (int j = 0; j < 3; ++j) {
        // Three free points are spread evenly: x = (j + 1) / 4, giving 0.25, 0.5 and 0.75.
        EXPECT_DOUBLE_EQ(data().ScaleTable[j].x, (j + 1) / 4.0);
    }
    typeInto(pane->m_EDGrayCount, "25");
    // The count is held to at most 20; a count of 0 becomes 1.
    EXPECT_EQ(pane->m_EDGrayCount->text(), "20");
    typeInto(pane->m_EDGrayCount, "5");
    typeInto(pane->m_EDGrayNumber, "3");
    EXPECT_EQ(pane->grayNumber(), 3);
    typeInto(pane->m_EDGrayCount, "0");
    EXPECT_EQ(pane->m_EDGrayCount->text(), "1");
    EXPECT_EQ(pane->grayNumber(), 1) << "the selection follows a smaller count";

    typeInto(pane->m_EDGrayCount, "4");
    // The stepper wraps at both ends of the point count instead of stopping.
    pane->m_SPGrayNumber->setValue(4);
    pane->m_SPGrayNumber->stepBy(1);
    EXPECT_EQ(pane->grayNumber(), 1) << "past the last point wraps to the first";
    pane->m_SPGrayNumber->stepBy(-1);
    EXPECT_EQ(pane->grayNumber(), 4) << "below the first wraps to the last";
    typeInto(pane->m_EDGrayNumber, "0");
    EXPECT_EQ(pane->grayNumber(), 1);
    typeInto(pane->m_EDGrayNumber, "9");
    EXPECT_EQ(pane->grayNumber(), 4) << "held to the point count";

    typeInto(pane->m_EDGrayValue, "300");
    EXPECT_EQ(pane->m_EDGrayValue->text(), "255");
    // A typed value of 300 is held to 255 and stored as y = 1.0. Going the other way, y = 0.5
    // shows as 127, since 127.5 truncates.
    EXPECT_DOUBLE_EQ(data().ScaleTable[3].y, 1.0);
    _GrayCalibDocData d = data();
    d.ScaleTable[3].y = 0.5;
    setData(d);
    EXPECT_EQ(pane->m_EDGrayValue->text(), "127");
}

TEST_F(GrayCalibViewTest, InputSliderDragIsOneUndoStepAndPreviewsAtTheRelease) {
    std::vector<int> knobs = {0, 128, 255};
    // The second argument names the knob being dragged, and -1 marks the release. Dragging the
    // black knob to 250 holds it at 223 and recomputes the middle knob from the new black level.
    pane->OnMSLIn(&knobs, 0);
    knobs[0] = 250;
    pane->OnMSLIn(&knobs, 0);
    EXPECT_EQ(pane->m_EDInBlack->text(), "223");
    EXPECT_EQ(data().InBlackLevel, 223);
    EXPECT_EQ(pane->m_MSLIn->GetPos(1), ToneLevelRules::midKnob(223, 255, 1.0));
    // The release closes the drag, so the undo restores the level from before the first move.
    pane->OnMSLIn(&knobs, -1);
    pane->DoUndo();
    EXPECT_EQ(data().InBlackLevel, 0) << "one undo takes back the whole drag";

    knobs = {0, 128, 255};
    // With black at 0 and white at 255, the middle knob at 128 reads as gamma 1.01.
    pane->OnMSLIn(&knobs, 1);
    pane->OnMSLIn(&knobs, -1);
    EXPECT_EQ(pane->m_EDInGamma->text(), "1.01");

    std::vector<int> out = {0, 255};
    pane->OnMSLOut(&out, 1);
    out[1] = 10;
    // The output white knob dragged down to 10 is held at 32.
    pane->OnMSLOut(&out, 1);
    pane->OnMSLOut(&out, -1);
    EXPECT_EQ(data().OutWhiteLevel, 32);
}

TEST_F(GrayCalibViewTest, NarrowLoadedLevelsStayInRangeUnderTheSliders) {
    _GrayCalibDocData d = data();
    d.InBlackLevel = 10;
    d.InWhiteLevel = 20;
    d.OutBlackLevel = 5;
    d.OutWhiteLevel = 25;
    setData(d);
    // The loaded levels are narrower than the fields allow; after a drag and release of each
    // slider's first knob, both black levels read 0.
    std::vector<int> in = {10, 15, 20};
    pane->OnMSLIn(&in, 0);
    pane->OnMSLIn(&in, -1);
    std::vector<int> out = {5, 25};
    pane->OnMSLOut(&out, 0);
    pane->OnMSLOut(&out, -1);
    EXPECT_EQ(data().InBlackLevel, 0);
    EXPECT_EQ(data().OutBlackLevel, 0);
}

TEST_F(GrayCalibViewTest, GraphDragEditsThePointAndPreviewsAtTheRelease) {
    freeMode(3);
    double value = 0.9;
    // kGrabbed opens the drag. Point number 2 with value 0.9 selects that point and shows 229,
    // since 0.9 × 255 = 229.5 truncates. The stored y is then 229 / 255.
    pane->OnHST(ToneGraphModel::kGrabbed, &value);
    pane->OnHST(2, &value);
    EXPECT_EQ(pane->grayNumber(), 2);
    EXPECT_EQ(pane->m_EDGrayValue->text(), "229");
    EXPECT_DOUBLE_EQ(data().ScaleTable[1].y, 229 / 255.0);
    pane->OnHST(ToneGraphModel::kReleased, &value);
    // The undo restores 0.5: the second of three default points has y equal to its x of 2 / 4.
    pane->DoUndo();
    EXPECT_DOUBLE_EQ(data().ScaleTable[1].y, 0.5);
    // A number beyond the points changes no point.
    pane->OnHST(17, &value);
    EXPECT_EQ(pane->grayNumber(), 2);
}

TEST_F(GrayCalibViewTest, ChartLinkTakesTheChartGreys) {
    freeMode(2);
    // The greys come from the default chart's patches found in the loaded image.
    const std::vector<double> greys = pane->chartGrayScale();
    ASSERT_FALSE(greys.empty()) << "the default chart finds grey patches in the image";
    EXPECT_TRUE(pane->m_BTLinkGrayScale->isEnabled());
    // Clears the undo copy, so the undo below takes back only the link.
    pane->ClearUndoDoc();
    pane->m_BTLinkGrayScale->click();
    // The point count follows the number of greys but is capped at 20, the same cap as the count
    // field.
    const size_t n = std::min<size_t>(greys.size(), 20);
    ASSERT_EQ(data().ScaleCount, static_cast<int>(n));
    for (size_t j = 0; j < n; ++j) {
        EXPECT_EQ(data().ScaleTable[j].x, greys[j]);
        EXPECT_EQ(data().ScaleTable[j].y, greys[j]);
    }
    pane->DoUndo();
    EXPECT_EQ(data().ScaleCount, 2);
}

TEST_F(GrayCalibViewTest, ChartLinkDoesNothingWithoutGreys) {
    // A pane with no project has no chart greys. Its link button stays disabled, and calling the
    // handler directly changes nothing and leaves no undo step. The point count stays 1 and the
    // white temperature stays 6500.
    GrayCalibView alone;
    alone.awakeFromNib();
    alone.PrepareToShow();
    EXPECT_TRUE(alone.chartGrayScale().empty());
    alone.m_CBFreeGamma->click();
    EXPECT_FALSE(alone.m_BTLinkGrayScale->isEnabled());
    alone.ClearUndoDoc();
    alone.OnBnClickedBtlinkgrayscale();
    EXPECT_FALSE(alone.CanUndo());
    _GrayCalibDocData d;
    alone.doc().GetGrayCalibDocData(d);
    EXPECT_EQ(d.ScaleCount, 1);
    EXPECT_EQ(alone.tempWhite(), 6500);
}

TEST_F(GrayCalibViewTest, ClickedLightnessMovesTheMarker) {
    pane->SetClickedLab(CCIELab(50, 0, 0));
    // Lightness 50 of 100 puts the marker at 127 (127.5 truncated); lightness 120 is held at the
    // last column, 255.
    EXPECT_EQ(pane->m_HST->model().pos(), 127);
    pane->SetClickedLab(CCIELab(120, 0, 0));
    EXPECT_EQ(pane->m_HST->model().pos(), 255);
}

TEST_F(GrayCalibViewTest, HostileParameterFileIsShownSafely) {
    CGrayCalibDoc hostile;
    _GrayCalibDocData d;
    CGrayCalibDoc::GetDeaultDocData(d);
    d.InBlackLevel = 10;
    d.InWhiteLevel = 20;
    // Out-of-range gamma, levels and point coordinates, including NaN, are saved to a file and
    // loaded back through the pane.
    d.InGamma = 1e300;
    d.fRandamScale = 1;
    d.ScaleCount = 3;
    d.ScaleTable[0] = _POINTD(5.0, -4.0);
    d.ScaleTable[1] = _POINTD(-3.0, 1e9);
    d.ScaleTable[2] = _POINTD(0.5, std::numeric_limits<double>::quiet_NaN());
    hostile.SetGrayCalibDocData(d);
    const std::string path = dir.file("hostile.hbp");
    ASSERT_TRUE(hostile.Save(path.c_str()));
    pane->LoadDoc(path);
    pane->UpdateViewData(false);
    const _GrayCalibDocData shown = data();
    EXPECT_EQ(shown.ScaleCount, 3);
    // Every graph column for a point must fall inside the graph's width.
    for (uint16_t c : pane->m_HST->model().pointColumns()) {
        EXPECT_LT(c, pane->m_HST->model().width());
    }
    for (int n = 1; n <= 3; ++n) {
        typeInto(pane->m_EDGrayNumber, QString::number(n));
        const int v = pane->m_EDGrayValue->text().toInt();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 255);
    }
    // Drawing the pane with these values must complete.
    pane->grab();
}

} // namespace
} // namespace qv::test

/*
 * Runs the colour calibration pane on a project that ProjectTest loads with a flat image. Edits go
 * through the pane's line edits, sliders, circle widget and white picker, and results are read
 * back from the pane's document. SetUp must create the application first, then load the project,
 * then call awakeFromNib, attach the project and call PrepareToShow, in that order. setData writes
 * data straight into the document and refreshes the view; freeColours uses it to switch to free
 * mode with chosen hues. Many checks pair an edit with DoUndo to confirm that each user action
 * makes one undo point.
 */
#include "editors/ColorCalibCSCView.h"
#include "editors/ColorCalibView.h"
#include "editors/MultiSlider.h"
#include "editors/ValueStepper.h"
#include "engine/ProjectFixture.h"
#include "support/QtTestApp.h"
#include "support/TypeInto.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <limits>

namespace qv::test {
namespace {

class ColorCalibViewTest : public ProjectTest {
protected:
    void SetUp() override {
        // The application must exist before any widget or project work starts.
        qtTestApp();
        ProjectTest::SetUp();
        loadFlat();
        pane = std::make_unique<ColorCalibView>();
        pane->awakeFromNib();
        pane->SetProjectManage(project.get());
        pane->PrepareToShow();
    }
    _ColorCalibDocData data() const {
        _ColorCalibDocData d;
        // Returns a copy, so a value read earlier does not follow later edits.
        pane->doc().GetColorCalibDocData(d);
        return d;
    }
    void setData(const _ColorCalibDocData& d) {
        pane->doc().SetColorCalibDocData(d);
        pane->UpdateViewData(false);
    }
    // Free mode with after colours at the given hues (chroma 50).
    void freeColours(std::initializer_list<double> hues) {
        _ColorCalibDocData d = data();
        // A value of 1 selects free calibration. Chart, before and after colours are made equal at
        // chroma 50, so each mark starts unchanged.
        d.fRandamCalib = 1;
        d.ColorCount = static_cast<short>(hues.size());
        int i = 0;
        for (double h : hues) {
            d.ChartLchRef[i] = d.LchBefore[i] = d.LchAfter[i] = CCIELCh(50, 50, h);
            ++i;
        }
        // StartPos takes the first hue in the list.
        d.StartPos = hues.begin()[0];
        setData(d);
    }
    std::unique_ptr<ColorCalibView> pane;
};

TEST_F(ColorCalibViewTest, FieldsKeepTheirBounds) {
    struct Case {
        // A pointer to member lets one table drive different line edits of the same pane.
        QLineEdit* ColorCalibView::*field;
        const char* typed;
        const char* shown;
    } cases[] = {
        {&ColorCalibView::m_EDDirection, "400", "359.9"}, {&ColorCalibView::m_EDDirection, "-5", "0.0"},
        {&ColorCalibView::m_EDOffset, "150", "99.0"},     {&ColorCalibView::m_EDSatAll, "0.05", "0.1"},
        {&ColorCalibView::m_EDSatAll, "0.5", "0.1"},      {&ColorCalibView::m_EDHueAll, "360", "359.9"},
        {&ColorCalibView::m_EDDirection, "x", "0.0"},
    };
    for (const Case& c : cases) {
        QLineEdit* field = (*pane).*(c.field);
        typeInto(field, c.typed);
        EXPECT_EQ(field->text().toStdString(), c.shown) << c.typed;
    }
    // The offset case typed 150 and was shown as 99; the document and the offset slider both hold
    // that corrected value.
    EXPECT_EQ(data().offset, 99.0);
    EXPECT_EQ(pane->m_MSLOffset->GetPos(0), 99);
}

TEST_F(ColorCalibViewTest, CountAndNumberStayInRange) {
    pane->m_CBFreeCalib->click();
    typeInto(pane->m_EDColorCount, "2");
    // The count field follows the rules: below 3 it shows 3, above 24 it shows 24.
    EXPECT_EQ(pane->m_EDColorCount->text(), "3");
    typeInto(pane->m_EDColorCount, "30");
    EXPECT_EQ(pane->m_EDColorCount->text(), "24");
    typeInto(pane->m_EDColorCount, "6");
    typeInto(pane->m_EDColorNumber, "5");
    EXPECT_EQ(pane->colorNumber(), 5);
    // Lowering the count to 3 pulls the current number, 5, down to 3.
    typeInto(pane->m_EDColorCount, "3");
    EXPECT_EQ(pane->colorNumber(), 3);
    typeInto(pane->m_EDColorNumber, "0");
    EXPECT_EQ(pane->colorNumber(), 1);
    typeInto(pane->m_EDColorNumber, "9");
    EXPECT_EQ(pane->colorNumber(), 3);
    pane->m_SPColorNumber->stepBy(5);
    // Stepping past the last number stays at 3 rather than wrapping to 1.
    EXPECT_EQ(pane->colorNumber(), 3) << "the number step button does not wrap";
}

TEST_F(ColorCalibViewTest, HueStaysBetweenItsNeighbours) {
    freeColours({30, 90, 150});
    typeInto(pane->m_EDColorNumber, "2");
    struct Case {
        const char* typed;
        double stored;
    } cases[] = {{"20", 90}, {"160", 90}, {"89.95", 89.95}, {"150.0", 89.95}, {"120", 120}};
    for (const Case& c : cases) {
        typeInto(pane->m_EDHue, c.typed);
        EXPECT_DOUBLE_EQ(data().LchAfter[1][2], c.stored) << c.typed;
        EXPECT_DOUBLE_EQ(pane->m_EDHue->text().toDouble(), c.stored) << c.typed;
    }
}

TEST_F(ColorCalibViewTest, ShowingAndReadingBackChangesNothing) {
    pane->m_CBFreeCalib->click();
    typeInto(pane->m_EDColorCount, "7");
    const _ColorCalibDocData before = data();
    // The hue must not be a multiple of 0.1, so that writing one-decimal field text back into the
    // document would show up as a change.
    ASSERT_NE(std::fmod(before.LchAfter[1][2], 0.1), 0.0);
    pane->UpdateViewData(true);
    const _ColorCalibDocData after = data();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(after.LchAfter[i], before.LchAfter[i]) << i;
    }
}

TEST_F(ColorCalibViewTest, ChartLinkNeedsThreePairs) {
    pane->m_CBFreeCalib->click();
    EXPECT_EQ(pane->m_BTLinkColorChart->isEnabled(), pane->chartColorData().size() >= 3);
    if (pane->chartColorData().size() < 3) {
        const _ColorCalibDocData before = data();
        // With the undo history cleared, CanUndo being false shows the click recorded nothing.
        pane->ClearUndoDoc();
        pane->OnBnClickedBtlinkcolorchart();
        EXPECT_FALSE(pane->CanUndo());
        EXPECT_EQ(data().ColorCount, before.ColorCount);
    }
}

TEST_F(ColorCalibViewTest, WhitePickOfANeutralGreyGivesNoOffset) {
    const CCIEXYZ white = project->GetWhitePoint();
    pane->SetWhiteXYZ(CCIEXYZ(white[0] * 0.5, white[1] * 0.5, white[2] * 0.5));
    // While the white box is unticked, a pick does not change the offset.
    EXPECT_EQ(data().offset, 0.0) << "the box is off: nothing";
    pane->m_CBWhite->setChecked(true);
    pane->SetWhiteXYZ(CCIEXYZ(white[0] * 0.5, white[1] * 0.5, white[2] * 0.5));
    // A pick at half the white point is a neutral grey, which gives an offset of 0.
    EXPECT_NEAR(data().offset, 0.0, 1e-6);
    pane->SetWhiteXYZ(CCIEXYZ(80, 20, 2));
    // A strongly coloured pick gives a positive offset, held to at most 99.
    EXPECT_LE(data().offset, 99.0);
    EXPECT_GT(data().offset, 0.0);
    pane->DoUndo();
    EXPECT_NEAR(data().offset, 0.0, 1e-6);
    const double kept = data().direction;
    pane->SetWhiteXYZ(CCIEXYZ(0.05, 50, 50));
    EXPECT_EQ(data().direction, kept) << "near-black picks are ignored";
    // Hiding the pane unticks the white box.
    pane->PrepareToHide(false);
    EXPECT_FALSE(pane->m_CBWhite->isChecked());
}

TEST_F(ColorCalibViewTest, SliderDragMovesTheWhitePointAndPreviewsAtTheRelease) {
    std::vector<int> knob = {0};
    // The first call, at position 0, opens the drag, and the second call applies 120 to the
    // direction.
    pane->OnMSLDirection(&knob, 0);
    knob[0] = 120;
    pane->OnMSLDirection(&knob, 0);
    EXPECT_EQ(data().direction, 120.0);
    std::vector<int> offset = {40};
    pane->OnMSLOffset(&offset, 0);
    EXPECT_EQ(data().offset, 40.0);
    // The white point on the circle sits at chroma 40 and hue 120, the two slider values.
    EXPECT_EQ(pane->m_CSC->model().whitePosition(), pane->m_CSC->model().lchToAxis(40, 120));
    // After the call with -1, a single DoUndo also reverts the direction, so the moves of both
    // sliders form one undo step.
    pane->OnMSLOffset(&offset, -1);
    pane->DoUndo();
    EXPECT_EQ(data().direction, 0.0) << "both sliders share one drag";
}

TEST_F(ColorCalibViewTest, FixedModeCircleDragTurnsTheHue) {
    pane->resize(660, 620);
    pane->show();
    QCoreApplication::processEvents();
    ColorCalibCSCView& circle = *pane->m_CSC;
    const CPoint first = circle.model().markPositions()[0];
    // The drag target is chroma 50 and hue 30, from the position of the first mark in fixed mode.
    const CPoint target = circle.model().lchToAxis(50, 30);
    auto widgetPos = [&](CPoint p) { return QPoint(p.x, circle.height() - p.y); };
    QTest::mousePress(&circle, Qt::LeftButton, {}, widgetPos(first));
    QTest::mouseMove(&circle, widgetPos(target));
    // This move is sent with LeftButton in the held set, so the widget sees a drag in progress.
    QMouseEvent move(QEvent::MouseMove, widgetPos(target), circle.mapToGlobal(widgetPos(target)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&circle, &move);
    QTest::mouseRelease(&circle, Qt::LeftButton, {}, widgetPos(target));
    EXPECT_NEAR(data().hue, 30.0, 1.0);
    // The hue is stored to one decimal: hue times 10 is a whole number.
    EXPECT_DOUBLE_EQ(data().hue * 10, std::trunc(data().hue * 10));
    EXPECT_NEAR(data().sat, 50.0, 1.5);
    EXPECT_NEAR(pane->m_EDHueAll->text().toDouble(), data().hue, 1e-9);
    // One undo reverts the whole circle drag.
    pane->DoUndo();
    EXPECT_EQ(data().hue, 0.0);
}

TEST_F(ColorCalibViewTest, HostileParameterFileIsShownSafely) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CColorCalibDoc hostile;
    _ColorCalibDocData d;
    CColorCalibDoc::GetDeaultDocData(d);
    d.fRandamCalib = 1;
    d.ColorCount = 4;
    // Stores NaN, huge, negative and wrapped values in a saved file. The test expects nothing
    // except that loading, typing into every mark and painting all complete.
    d.LchAfter[0] = CCIELCh(50, nan, 1e300);
    d.LchAfter[1] = CCIELCh(50, -40, -720);
    d.LchAfter[2] = CCIELCh(50, 1e9, 90);
    d.LchAfter[3] = CCIELCh(50, 0, 180);
    d.LchBefore[0] = CCIELCh(50, 50, nan);
    hostile.SetColorCalibDocData(d);
    const std::string path = dir.file("hostile.hbp");
    ASSERT_TRUE(hostile.Save(path.c_str()));
    pane->LoadDoc(path);
    pane->UpdateViewData(false);
    for (int n = 1; n <= 4; ++n) {
        typeInto(pane->m_EDColorNumber, QString::number(n));
        typeInto(pane->m_EDHue, "100");
    }
    pane->grab();
}

} // namespace
} // namespace qv::test

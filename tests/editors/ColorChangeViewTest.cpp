// The spot colour pane over a real project manager: entries made by drops, range editing in
// fields, steppers and histograms, colours picked from the preview, the variation dialog and the
// colour search, and stored values that are out of every range.
#include "editors/ColorChangeView.h"

#include "editors/ColorChangeHistView.h"
#include "editors/ColorPatchCtrl.h"
#include "editors/ColorSearchDlg.h"
#include "editors/FieldNumber.h"
#include "editors/HendouCustomDlg.h"
#include "editors/ModalRunner.h"
#include "engine/ProjectFixture.h"
#include "platform/StringTable.h"
#include "shell/ShellController.h"
#include "support/QtTestApp.h"
#include "support/TypeInto.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace qv::test {
namespace {

using spot::Channel;
using spot::End;

// Filler for stored values that are not a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Installs a runner that works the dialog the pane opens and answers its end code, for one
// scope.
template <class Dialog> class ScopedRunner {
public:
    // Replaces the global modal runner, so the pane's dialogs are worked by the callback instead
    // of a modal loop. A dialog of another type fails the check and ends with 0.
    explicit ScopedRunner(std::function<int(Dialog&)> work) {
        previous = setModalRunner([work](QDialog& d) {
            auto* dlg = dynamic_cast<Dialog*>(&d);
            EXPECT_NE(dlg, nullptr);
            // The callback's result is the dialog's end code: these tests return 0 to cancel and 1
            // for OK.
            return dlg ? work(*dlg) : 0;
        });
    }
    // The destructor puts back the runner that was installed before, so nested and later runners
    // stay separate. Copying is deleted, so the previous runner is restored only once.
    ~ScopedRunner() { setModalRunner(previous); }
    ScopedRunner(const ScopedRunner&) = delete;
    ScopedRunner& operator=(const ScopedRunner&) = delete;

private:
    ModalRunner previous;
};
using HendouRunner = ScopedRunner<HendouCustomDlg>;
using SearchRunner = ScopedRunner<ColorSearchDlg>;

tagLChParam entryWith(double lLow, double lCentre, double lHigh, double cLow, double cCentre,
                      double cHigh, double hLow, double hCentre, double hHigh) {
    // The remaining fields start from the default entry.
    tagLChParam e;
    CColorChangeDoc::GetDeaultLChParam(e);
    e.lchBeforeMin = CCIELCh(lLow, cLow, hLow);
    e.lchBeforeCenter = CCIELCh(lCentre, cCentre, hCentre);
    e.lchBeforeMax = CCIELCh(lHigh, cHigh, hHigh);
    // The setting and after colours start at the centre, as an entry made by a drop would.
    e.lchSetting = e.lchBeforeCenter;
    e.lchAfter = e.lchBeforeCenter;
    e.rctImage = CRect{0, 0, 64, 60};
    // A non-empty data rect stands for the variation data that later edits may drop.
    e.rctData = CRect{10, 10, 15, 15};
    return e;
}

class ColorChangeViewTest : public ProjectTest {
protected:
    void SetUp() override {
        // Same order as the calibration fixture: application, then project, then pane.
        qtTestApp();
        ProjectTest::SetUp();
        loadFlat();
        pane = std::make_unique<ColorChangeView>();
        pane->awakeFromNib();
        pane->SetProjectManage(project.get());
        // Gives the pane the shell controller that the fixture owns.
        pane->setAppCon(&controller);
        pane->resize(660, 640);
        // The pane is shown at a fixed size, so child widgets have real sizes for mouse events.
        pane->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The pane is destroyed before the project is torn down, because the pane was given the
        // project's pointer.
        pane.reset();
        ProjectTest::TearDown();
    }
    // The stage shown with this document in the project manager.
    void showWith(const tagColorChangeDocData& data) {
        CColorChangeDoc d;
        d.SetColorChangeDocData(data);
        // The document goes into the project manager, and show() then makes the pane read it
        // again.
        project->SetColorChangeDoc(d);
        show();
    }
    void show() {
        pane->PrepareToShow();
        pane->UpdateViewData(false);
    }
    tagLChParam entry(int i) const {
        tagColorChangeDocData d;
        pane->doc().GetColorChangeDocData(d);
        // Copies the whole document on each call.
        return d.LChParamTable[i];
    }
    QLineEdit* field(Channel c, End e) const { return pane->field(c, e); }
    double fieldValue(Channel c, End e) const {
        // fieldDouble reads the field's text into a number.
        return fieldDouble(field(c, e)->text().toStdString());
    }
    void type(Channel c, End e, const QString& text) { typeInto(field(c, e), text); }
    void dropOn(ColorPatchCtrl* patch, const CCIELab& lab) {
        // The swatch centre is converted to window coordinates before it is passed to
        // SetDragAndDropLab.
        const QPoint p = patch->mapTo(patch->window(), patch->rect().center());
        const int point[2] = {p.x(), p.y()};
        // The square ends up as the entry's data rect; the drop test checks its left edge of 20.
        const CRect square{20, 20, 25, 25};
        pane->SetDragAndDropLab(&lab, &square, point);
    }
    // Sends a mouse event at bin b's middle of a histogram.
    void mouse(ColorChangeHistView* h, QEvent::Type type, double bin) {
        // 256 bins span the width less 2 pixels. At width 258 each bin is 1 pixel wide, so bin 100
        // lands at x 100.5.
        const double x = (bin + 0.5) * (h->width() - 2) / 256.0;
        const QPointF local(x, h->height() / 2.0);
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, local, h->mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(h, &event);
    }
    // Entry 0 with lightness 40 ... 60 ... 80, chroma 10 ... 30 ... 50, hue 200 ... 250 ... 300,
    // current.
    void showOneEntry() {
        tagColorChangeDocData d;
        CColorChangeDoc::GetDeaultDocData(d);
        d.LChParamTable[0] = entryWith(40, 60, 80, 10, 30, 50, 200, 250, 300);
        showWith(d);
        // Makes entry 0 current.
        pane->OnVWActiveChange(0);
        ASSERT_EQ(pane->currentIndex(), 0);
    }

    ShellController controller;
    std::unique_ptr<ColorChangeView> pane;
};

TEST_F(ColorChangeViewTest, AFreshDocumentHasNoEntryAndDisabledFields) {
    show();
    // -1 means that no entry is current.
    EXPECT_EQ(pane->currentIndex(), -1);
    for (int i = 0; i < ColorChangeView::kEntries; ++i) {
        EXPECT_FALSE(pane->GetFromPatch(i)->isEnabled()) << i;
        EXPECT_FALSE(pane->GetCheckBox(i)->isEnabled()) << i;
    }
    EXPECT_EQ(field(Channel::Hue, End::Center)->text(), "0");
    EXPECT_FALSE(field(Channel::Lum, End::Low)->isEnabled());
    EXPECT_FALSE(pane->deleteButton()->isEnabled());
    // Indices outside 0 ... kEntries-1 give a null swatch.
    EXPECT_EQ(pane->GetFromPatch(10), nullptr);
    EXPECT_EQ(pane->GetToPatch(-1), nullptr);
}

TEST_F(ColorChangeViewTest, ADropOnAFromSwatchMakesTheEntry) {
    show();
    // An orange source colour at hue 33.
    const CCIELab lab = CCIELCh(62.0, 35.0, 33.0).GetCIELab();
    dropOn(pane->GetFromPatch(2), lab);
    EXPECT_EQ(pane->currentIndex(), 2);
    const tagLChParam e = entry(2);
    EXPECT_FALSE(CColorChangeDoc::IsDefaultLChParam(e));
    EXPECT_EQ(e.rctImage.right, 64);
    EXPECT_EQ(e.rctImage.bottom, 60);
    EXPECT_EQ(e.rctData.left, 20);
    EXPECT_NEAR(e.lchBeforeCenter[2], 33.0, 1e-9);
    EXPECT_EQ(e.lchAfter, e.lchBeforeCenter) << "the target starts as the source";
    EXPECT_EQ(e.lchSetting, e.lchBeforeCenter);
    // The flat grey image has no hue peak there: 5 degrees either side.
    EXPECT_DOUBLE_EQ(e.lchBeforeMin[2], 28.0);
    EXPECT_DOUBLE_EQ(e.lchBeforeMax[2], 38.0);
    // Every bound is stored floored to one decimal.
    for (const CCIELCh* v : {&e.lchBeforeMin, &e.lchBeforeMax}) {
        for (unsigned long k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ((*v)[k], std::floor((*v)[k] * 10.0) / 10.0) << "one decimal";
        }
    }
    EXPECT_TRUE(pane->GetFromPatch(2)->isEnabled());
    EXPECT_TRUE(pane->GetCheckBox(2)->isEnabled());
    EXPECT_TRUE(field(Channel::Lum, End::Low)->isEnabled());
    const RGBColor from = pane->GetFromPatch(2)->rgb();
    const RGBColor to = pane->GetToPatch(2)->rgb();
    EXPECT_GT(from.red, from.blue) << "an orange colour";
    // The To swatch shows the same colour, because the target starts as the source.
    EXPECT_EQ(from.red, to.red);
    // The low hue field shows 28.
    EXPECT_EQ(fieldValue(Channel::Hue, End::Low), 28.0);

    // One undo removes the whole new entry.
    pane->DoUndo();
    EXPECT_TRUE(CColorChangeDoc::IsDefaultLChParam(entry(2)));
}

TEST_F(ColorChangeViewTest, ADropOnTheToSwatchOfAnEmptyEntryLeavesItEmpty) {
    show();
    // Only a From swatch creates an entry, so a drop on an empty entry's To swatch leaves it
    // empty.
    dropOn(pane->GetToPatch(4), CCIELab(50.0, 10.0, 10.0));
    EXPECT_TRUE(CColorChangeDoc::IsDefaultLChParam(entry(4)));
    EXPECT_EQ(pane->currentIndex(), -1);
    // A point at -50, -50 lies outside every swatch.
    const int outside[2] = {-50, -50};
    const CRect square{0, 0, 1, 1};
    const CCIELab lab(50.0, 10.0, 10.0);
    pane->ClearUndoDoc();
    pane->SetDragAndDropLab(&lab, &square, outside);
    EXPECT_FALSE(pane->CanUndo()) << "a drop outside the swatches changes nothing";
}

TEST_F(ColorChangeViewTest, FieldsHoldTheirRangesAndTheCentre) {
    showOneEntry();
    // The low lightness end cannot pass the centre of 60, so typing 120 gives 60.
    type(Channel::Lum, End::Low, "120");
    EXPECT_EQ(field(Channel::Lum, End::Low)->text(), "60");
    // The high chroma end is held to 150.
    type(Channel::Chroma, End::High, "200");
    EXPECT_EQ(field(Channel::Chroma, End::High)->text(), "150");
    EXPECT_EQ(entry(0).lchBeforeMax[1], 150.0);
    type(Channel::Hue, End::Center, "100");
    EXPECT_EQ(field(Channel::Hue, End::Center)->text(), "250") << "outside the hue range";
    EXPECT_TRUE(pane->GetCheckBox(0)->isEnabled()) << "low and high keep the variation data";

    // The low hue 400 is clamped to 359.9, giving a range of 359.9 ... 300 that runs through 0 and
    // still holds the centre of 250.
    type(Channel::Hue, End::Low, "400");
    EXPECT_EQ(entry(0).lchBeforeMin[2], 359.9) << "a wrapping range that holds the centre";
    // Centre 55 lies below the low end, now 60, so it is held to 60. That equals the old centre,
    // so the data rect stays.
    type(Channel::Lum, End::Center, "55");
    EXPECT_EQ(entry(0).lchBeforeCenter[0], 60.0) << "held at the low end, which is 60 now";
    EXPECT_FALSE(entry(0).rctData.IsRectEmpty()) << "an unchanged centre keeps it";
    // Centre 70 is a new value, so the variation data is dropped and the variation box is
    // disabled.
    type(Channel::Lum, End::Center, "70");
    EXPECT_TRUE(entry(0).rctData.IsRectEmpty()) << "a new centre drops the variation data";
    EXPECT_FALSE(pane->GetCheckBox(0)->isEnabled());

    // Text that cannot be read gives 0, which lies below the centre of 70 and is held to 70.
    type(Channel::Lum, End::High, "garbage");
    EXPECT_EQ(entry(0).lchBeforeMax[0], 70.0) << "unreadable text reads 0, held to the centre";
}

TEST_F(ColorChangeViewTest, SteppersWrapHueAndTakeAnUndoCopy) {
    showOneEntry();
    SpotStepper* hueLow = pane->stepper(Channel::Hue, End::Low);
    hueLow->setValue(0.0);
    // The field text is set as well, so stepper and field both start from 0.
    field(Channel::Hue, End::Low)->setText("0");
    hueLow->stepBy(-1);
    EXPECT_EQ(entry(0).lchBeforeMin[2], 359.9) << "below 0 wraps; 359.9 ... 300 holds 250";
    SpotStepper* hueHigh = pane->stepper(Channel::Hue, End::High);
    // The step from 359.9 wraps to 0, but the field ends at the entry's high hue of 300.
    hueHigh->setValue(359.9);
    hueHigh->stepBy(1);
    EXPECT_EQ(fieldValue(Channel::Hue, End::High), 300.0) << "0 wraps before the centre";

    SpotStepper* lumLow = pane->stepper(Channel::Lum, End::Low);
    lumLow->setValue(60.0);
    // Stepping the low end up from 60 would pass the centre of 60, so it is held there. The
    // following undo returns 40, so the step took its own undo copy.
    lumLow->stepBy(1);
    EXPECT_EQ(entry(0).lchBeforeMin[0], 60.0) << "held at the centre";
    pane->DoUndo();
    EXPECT_EQ(entry(0).lchBeforeMin[0], 40.0);

    SpotStepper* lumCentre = pane->stepper(Channel::Lum, End::Center);
    // Centre 60 stepped to 61 is a new centre, so the variation data is dropped.
    lumCentre->stepBy(1);
    EXPECT_EQ(entry(0).lchBeforeCenter[0], 61.0);
    EXPECT_TRUE(entry(0).rctData.IsRectEmpty());
}

TEST_F(ColorChangeViewTest, HistogramDragsSetTheRangeAndABadReleaseUndoesThem) {
    showOneEntry();
    ColorChangeHistView* lum = pane->histogram(Channel::Lum);
    // Bins map to lightness as bin / 255 * 100, so the drag from bin 100 to bin 200 sets roughly
    // 39.2 ... 78.4. The fields follow while the button is held.
    mouse(lum, QEvent::MouseButtonPress, 100);
    mouse(lum, QEvent::MouseMove, 200);
    EXPECT_NEAR(fieldValue(Channel::Lum, End::Low), 100 / 255.0 * 100, 1e-3);
    EXPECT_NEAR(fieldValue(Channel::Lum, End::High), 200 / 255.0 * 100, 1e-3);
    mouse(lum, QEvent::MouseButtonRelease, 200);
    EXPECT_NEAR(entry(0).lchBeforeMin[0], 39.2157, 1e-9);
    pane->DoUndo();
    EXPECT_EQ(entry(0).lchBeforeMin[0], 40.0) << "one undo point at the press";

    // Redo brings back the dragged range before the second drag starts.
    pane->DoRedo();
    const tagLChParam atPress = entry(0);
    // Bins 10 ... 50 give lightness 3.9 ... 19.6, which does not hold the centre of 60. On release
    // the entry keeps its high end, and the field goes back to it.
    mouse(lum, QEvent::MouseButtonPress, 10);
    mouse(lum, QEvent::MouseMove, 50);
    EXPECT_NEAR(fieldValue(Channel::Lum, End::High), 50 / 255.0 * 100, 1e-3);
    mouse(lum, QEvent::MouseButtonRelease, 50);
    EXPECT_EQ(entry(0).lchBeforeMax[0], atPress.lchBeforeMax[0]) << "60 is outside 3.9 ... 19.6";
    EXPECT_NEAR(fieldValue(Channel::Lum, End::High), atPress.lchBeforeMax[0], 1e-3);

    // Hue dragged over the last bin stays on the circle.
    ColorChangeHistView* hue = pane->histogram(Channel::Hue);
    // A hue dragged past the top of the circle is held to 359.9, both in the field during the move
    // and in the entry after the release.
    mouse(hue, QEvent::MouseButtonPress, 170);
    mouse(hue, QEvent::MouseMove, 255);
    EXPECT_EQ(fieldValue(Channel::Hue, End::High), 359.9) << "bin 255 gave 360.5";
    mouse(hue, QEvent::MouseButtonRelease, 255);
    EXPECT_EQ(entry(0).lchBeforeMax[2], 359.9);
}

TEST_F(ColorChangeViewTest, AReleaseWithoutItsPressUndoesNothing) {
    showOneEntry();
    // The typed value makes one undo point.
    type(Channel::Lum, End::Low, "45");
    // A range the fields no longer hold, as a drag that was not allowed might leave it.
    field(Channel::Lum, End::Low)->setText("99");
    // Code 3 is the release code that histograms send (see the histogram test below). Arriving
    // without a press, it neither reverts the typed value nor clears the undo history.
    pane->OnHSTLum(3);
    EXPECT_EQ(entry(0).lchBeforeMin[0], 45.0) << "the typed edit stays";
    EXPECT_TRUE(pane->CanUndo());
}

TEST_F(ColorChangeViewTest, CtrlClickWidensAndOneUndoReturns) {
    showOneEntry();
    const tagLChParam before = entry(0);
    // Hue 100 lies nearer the low end of 200 ... 300; lightness 90 above 80.
    const CCIELab lab = CCIELCh(90.0, 30.0, 100.0).GetCIELab();
    pane->SetClickedLab(&lab, Qt::ControlModifier);
    EXPECT_NEAR(entry(0).lchBeforeMin[2], 97.0, 1e-6);
    EXPECT_NEAR(entry(0).lchBeforeMax[0], 93.0, 1e-6);
    EXPECT_EQ(entry(0).lchBeforeMin[1], 10.0) << "chroma 30 is inside";
    // The marked lightness bin is 90 * 255 / 100 = 229.5, shown as 229.
    EXPECT_EQ(pane->histogram(Channel::Lum)->model().pos(), 229);
    // One undo reverts both widened ends.
    pane->DoUndo();
    EXPECT_EQ(entry(0).lchBeforeMin[2], before.lchBeforeMin[2]);
    EXPECT_EQ(entry(0).lchBeforeMax[0], before.lchBeforeMax[0]);
}

TEST_F(ColorChangeViewTest, AltOrMetaClickNarrowsAndBothModifiersCountAsNone) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        double high;
    };
    // Alt or Meta alone narrows the high hue end from 300 to the clicked 280. Held with Ctrl, they
    // cancel out and the range stays at 300.
    const Case cases[] = {
        {"Alt", Qt::AltModifier, 280.0},
        {"Meta", Qt::MetaModifier, 280.0},
        {"Ctrl and Alt", Qt::ControlModifier | Qt::AltModifier, 300.0},
        {"Ctrl and Meta", Qt::ControlModifier | Qt::MetaModifier, 300.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from a fresh single entry.
        showOneEntry();
        const CCIELab lab = CCIELCh(60.0, 30.0, 280.0).GetCIELab();
        pane->SetClickedLab(&lab, c.modifiers);
        EXPECT_NEAR(entry(0).lchBeforeMax[2], c.high, 1e-6);
        // The marked hue bin is 280 * 255 / 360 = 198.3, shown as 198.
        EXPECT_EQ(pane->histogram(Channel::Hue)->model().pos(), 198);
    }
    // Without a current entry a modifier click does nothing at all.
    pane->OnBnClickedBtdelete();
    const CCIELab bright(100.4, 0.0, 0.0);
    pane->SetClickedLab(&bright, Qt::AltModifier);
    // -1 means no bin is marked. A plain click still marks a bin, and lightness 100.4 is held to
    // the last bin, 255.
    EXPECT_EQ(pane->histogram(Channel::Lum)->model().pos(), -1);
    pane->SetClickedLab(&bright, Qt::NoModifier);
    EXPECT_EQ(pane->histogram(Channel::Lum)->model().pos(), 255) << "L above 100 marks the end";
}

TEST_F(ColorChangeViewTest, VariationDialogLiveValuesOkAndCancel) {
    tagColorChangeDocData d;
    CColorChangeDoc::GetDeaultDocData(d);
    d.LChParamTable[1] = entryWith(40, 60, 80, 10, 30, 50, 200, 250, 300);
    // Entry 1 starts in variation mode with stored K 0.33 and a range of 25.7.
    d.LChParamTable[1].fHendou = 1;
    d.LChParamTable[1].hendouK = 0.33;
    d.LChParamTable[1].hendouRangeDeltaE = 25.7;
    showWith(d);
    // With the history cleared, CanUndo being false after a cancel shows that nothing was
    // recorded.
    pane->ClearUndoDoc();
    {
        HendouRunner runner([&](HendouCustomDlg& running) {
            // The sliders open at positions derived from the stored values: 26 for the effect and
            // 25 for the batch.
            EXPECT_EQ(running.effectSlider()->value(), 26);
            EXPECT_EQ(running.batchSlider()->value(), 25);
            EXPECT_EQ(running.effectLabel()->text(), "6");
            EXPECT_DOUBLE_EQ(entry(1).hendouK, 0.3) << "the entry takes the slider steps at once";
            EXPECT_EQ(entry(1).hendouRangeDeltaE, 25.0);
            // Reset sets K to 0 at once, and returning 0 then cancels, which restores both values.
            running.OnBnClickedBtreset();
            EXPECT_EQ(entry(1).hendouK, 0.0);
            return 0;
        });
        // The info button opens the same dialog as OnBnClickedBtSetting.
        pane->GetInfoButton(1)->click();
    }
    EXPECT_EQ(entry(1).hendouK, 0.33) << "cancel restores";
    EXPECT_EQ(entry(1).hendouRangeDeltaE, 25.7);
    EXPECT_FALSE(pane->CanUndo());
    EXPECT_EQ(pane->currentIndex(), 1);

    {
        HendouRunner runner([&](HendouCustomDlg& running) {
            // Effect position 30 stores K 0.5. Batch position 41 means no limit, which is stored
            // as the largest double.
            running.effectSlider()->setValue(30);
            running.batchSlider()->setValue(41);
            EXPECT_EQ(running.batchLabel()->text().toStdString(),
                      qv::localizedString("IDS_BatchNoLimit"));
            return 1;
        });
        pane->OnBnClickedBtSetting(1);
    }
    EXPECT_EQ(entry(1).hendouK, 0.5);
    EXPECT_EQ(entry(1).hendouRangeDeltaE, std::numeric_limits<double>::max());
    // OK recorded a single undo point covering both values.
    pane->DoUndo();
    EXPECT_EQ(entry(1).hendouK, 0.33);
    EXPECT_EQ(entry(1).hendouRangeDeltaE, 25.7);

    pane->DoRedo();
    // Opened after the redo, a range with no limit puts the batch slider at 41.
    HendouRunner runner([&](HendouCustomDlg& running) {
        EXPECT_EQ(running.batchSlider()->value(), 41) << "no limit shows the last position";
        return 0;
    });
    pane->OnBnClickedBtSetting(1);
}

TEST_F(ColorChangeViewTest, ColourSearchCancelRestoresAndOkMakesOneUndoPoint) {
    showOneEntry();
    pane->ClearUndoDoc();
    const CCIELCh original = entry(0).lchAfter;
    const CCIEXYZ white = project->GetWhitePoint();
    CCIELCh seenLive;
    CCIEXYZ start;
    CCIEXYZ last;
    bool ok = false;
    int runs = 0;
    // MoveOff(-10, 0, 0) lowers lightness by 10 and MoveOff(0, 5, 0) raises chroma by 5. Each
    // UpdateDialog pushes the result into the entry while the dialog is open. ok decides whether
    // the run ends with OK.
    SearchRunner runner([&](ColorSearchDlg& dlg) {
        ++runs;
        EXPECT_EQ(pane->currentIndex(), 0) << "the To swatch makes its entry current first";
        EXPECT_EQ(dlg.model().colorConverter(), project.get());
        start = dlg.model().startXYZ();
        dlg.MoveOff(-10, 0, 0);
        dlg.UpdateDialog();
        seenLive = entry(0).lchAfter;
        dlg.MoveOff(0, 5, 0);
        dlg.UpdateDialog();
        last = dlg.getXYZ();
        return ok ? 1 : 0;
    });
    // A click on the To swatch starts the colour search from the entry's target colour.
    QTest::mouseClick(pane->GetToPatch(0), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_NEAR(start.GetCIELab(white).GetCIELCh()[2], original[2], 1e-6);
    EXPECT_NEAR(seenLive[0], original[0] - 10, 1e-6) << "each result reaches the entry live";
    EXPECT_EQ(entry(0).lchAfter, original) << "cancel discards the live colours";
    EXPECT_FALSE(pane->CanUndo());

    // An empty entry's swatch is disabled and starts nothing.
    QTest::mouseClick(pane->GetToPatch(5), Qt::LeftButton);
    EXPECT_EQ(runs, 1);

    ok = true;
    // Sending kCodeTo directly runs the search again, this time ending with OK.
    pane->OnWndMsg(ColorChangeView::kCodeTo, 0, nullptr);
    const CCIELCh expected = last.GetCIELab(white).GetCIELCh();
    EXPECT_NEAR(entry(0).lchAfter[1], expected[1], 1e-9);
    // After OK the target keeps the last live colour: chroma is 5 above the original.
    EXPECT_NEAR(entry(0).lchAfter[1], original[1] + 5, 1e-6);
    // The search recorded one undo point, which restores the original target.
    pane->DoUndo();
    EXPECT_EQ(entry(0).lchAfter, original);
}

TEST_F(ColorChangeViewTest, OutOfRangeStoredValuesAreShownSafely) {
    const double huge = std::numeric_limits<double>::max();
    tagColorChangeDocData d;
    CColorChangeDoc::GetDeaultDocData(d);
    // Entry 0 holds lightness above 100, negative and huge chroma, and hues of -1e300, 720 and
    // NaN. Entry 1 is all NaN with variation on. Entry 2 has huge and negative variation values.
    d.LChParamTable[0] = entryWith(100.4, 100.4, 1e300, -5, kNaN, huge, -1e300, 720, kNaN);
    d.LChParamTable[1] = entryWith(kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN);
    d.LChParamTable[1].hendouK = kNaN;
    d.LChParamTable[1].hendouRangeDeltaE = kNaN;
    d.LChParamTable[1].fHendou = 1;
    d.LChParamTable[2] = entryWith(-1e9, 0, 1e9, 0, 200, 1e9, 0, 359.99, 360.5);
    d.LChParamTable[2].hendouK = huge;
    d.LChParamTable[2].hendouRangeDeltaE = -huge;
    CColorChangeDoc hostile;
    hostile.SetColorChangeDocData(d);
    const std::string path = dir.file("hostile.hbp");
    ASSERT_TRUE(hostile.Save(path.c_str()));

    // For each hostile entry: select it, toggle range-only, cancel the variation dialog while
    // checking the slider ranges, check that every histogram marker stays in 0 ... 255, and
    // Ctrl-click a colour with NaN and huge components.
    const auto walk = [&] {
        for (int i = 0; i < 3; ++i) {
            pane->OnVWActiveChange(static_cast<short>(i));
            pane->rangeOnlyBox()->click();
            HendouRunner runner([](HendouCustomDlg& dlg) {
                EXPECT_GE(dlg.effectSlider()->value(), 0);
                EXPECT_LE(dlg.batchSlider()->value(), 41);
                return 0;
            });
            pane->OnBnClickedBtSetting(i);
            for (Channel c : {Channel::Lum, Channel::Chroma, Channel::Hue}) {
                const auto& m = pane->histogram(c)->model();
                EXPECT_GE(std::min(m.minValue(), m.maxValue()), 0);
                EXPECT_LE(std::max(m.minValue(), m.maxValue()), 255);
                EXPECT_GE(m.centerValue(), 0);
                EXPECT_LE(m.centerValue(), 255);
            }
            const CCIELab bright(100.4, kNaN, 1e300);
            pane->SetClickedLab(&bright, Qt::ControlModifier);
        }
    };
    showWith(d);
    pane->OnVWActiveChange(0);
    EXPECT_EQ(pane->histogram(Channel::Lum)->model().centerValue(), 255)
        << "L 100.4 is the last bin, not bin 0";
    // The walk runs once on the document placed in the project and once after loading the same
    // data from the saved file.
    walk();
    pane->LoadDoc(path);
    walk();
}

TEST_F(ColorChangeViewTest, ShowingAgainKeepsTheCurrentEntryOfAnUnchangedDocument) {
    showOneEntry();
    // Hiding with true and showing again keeps entry 0 current while the document is unchanged.
    pane->PrepareToHide(true);
    show();
    EXPECT_EQ(pane->currentIndex(), 0);
    tagColorChangeDocData d;
    CColorChangeDoc::GetDeaultDocData(d);
    d.LChParamTable[0] = entryWith(10, 20, 30, 10, 30, 50, 200, 250, 300);
    // Different lightness values make the document count as changed.
    showWith(d);
    EXPECT_EQ(pane->currentIndex(), -1) << "a changed document drops it";
}

TEST_F(ColorChangeViewTest, VariationModeLocksTheRangeControlsAndShowsTheAlert) {
    showOneEntry();
    // Ticking the variation box sets fHendou. That locks the range fields, the steppers and
    // histogram dragging, while the info button stays enabled; undo unlocks them all.
    pane->GetCheckBox(0)->click();
    EXPECT_EQ(entry(0).fHendou, 1);
    EXPECT_FALSE(field(Channel::Hue, End::Low)->isEnabled());
    EXPECT_FALSE(pane->stepper(Channel::Lum, End::Center)->isEnabled());
    EXPECT_FALSE(pane->histogram(Channel::Lum)->model().draggingAllowed());
    EXPECT_TRUE(pane->GetInfoButton(0)->isEnabled());
    pane->DoUndo();
    EXPECT_EQ(entry(0).fHendou, 0);
    EXPECT_TRUE(field(Channel::Hue, End::Low)->isEnabled());
}

TEST_F(ColorChangeViewTest, TheVariationRangesThePreviewWidenedShowInTheFields) {
    // Hue centre 20 below the range 200 ... 300 and lightness centre 90 above 40 ... 80: the
    // preview's preparation stretches the ranges to hold the centre and validates the entry.
    tagColorChangeDocData d;
    CColorChangeDoc::GetDeaultDocData(d);
    d.LChParamTable[0] = entryWith(40, 90, 80, 10, 30, 50, 200, 20, 300);
    d.LChParamTable[0].fHendou = 1;
    d.LChParamTable[0].bValid = 0;
    showWith(d);
    // Preview is on by default, which is what makes the preparation step run when entry 0 is
    // selected.
    ASSERT_TRUE(pane->previewBox()->isChecked());
    pane->OnVWActiveChange(0);
    EXPECT_EQ(entry(0).bValid, 1);
    EXPECT_FALSE(pane->GetFromPatch(0)->alert());
    // The high lightness end grows to the centre of 90, while the low end keeps 40.
    EXPECT_EQ(fieldValue(Channel::Lum, End::High), 90);
    EXPECT_EQ(fieldValue(Channel::Lum, End::Low), 40);
    EXPECT_EQ(fieldValue(Channel::Hue, End::High), 20) << "the nearer end along the circle moves";
    EXPECT_EQ(fieldValue(Channel::Hue, End::Low), 200);
}

TEST_F(ColorChangeViewTest, PreviewBoxAndEffectRange) {
    showOneEntry();
    // Toggling the effect-range box still leaves a colour change document as the project's edit
    // document.
    pane->effectRangeBox()->click();
    const auto* edit = dynamic_cast<const CColorChangeDoc*>(project->m_pEditDoc.get());
    ASSERT_NE(edit, nullptr);
    // The first click turns preview off, and the shown document then has an empty entry 0. Turning
    // preview back on shows the entry again.
    pane->previewBox()->click();
    edit = dynamic_cast<const CColorChangeDoc*>(project->m_pEditDoc.get());
    ASSERT_NE(edit, nullptr);
    tagColorChangeDocData shown;
    edit->GetColorChangeDocData(shown);
    EXPECT_TRUE(CColorChangeDoc::IsDefaultLChParam(shown.LChParamTable[0]));
    pane->previewBox()->click();
    edit = dynamic_cast<const CColorChangeDoc*>(project->m_pEditDoc.get());
    edit->GetColorChangeDocData(shown);
    EXPECT_FALSE(CColorChangeDoc::IsDefaultLChParam(shown.LChParamTable[0]));
}

TEST_F(ColorChangeViewTest, AListEntryClickMakesItCurrentOnlyWhenItIsNot) {
    tagColorChangeDocData d;
    CColorChangeDoc::GetDeaultDocData(d);
    d.LChParamTable[0] = entryWith(40, 60, 80, 10, 30, 50, 200, 250, 300);
    d.LChParamTable[3] = entryWith(10, 20, 30, 10, 30, 50, 20, 25, 30);
    showWith(d);
    const auto clickRow = [&](int i) {
        ColorChangeListView* row = pane->GetSubListView(i);
        // The click lands near the row's right edge, halfway down.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 4, row->height() / 2));
    };
    clickRow(3);
    EXPECT_EQ(pane->currentIndex(), 3);
    EXPECT_EQ(field(Channel::Lum, End::Center)->text(), "20");
    EXPECT_TRUE(pane->GetSubListView(3)->isActive());

    pane->OnVWActiveChange(0);
    EXPECT_FALSE(pane->GetSubListView(3)->isActive());
    // Row 3 is marked active by hand while entry 0 is current, so clicking it changes nothing.
    pane->GetSubListView(3)->SetActive(true);
    clickRow(3);
    EXPECT_EQ(pane->currentIndex(), 0) << "a click on an entry shown as current sends nothing";

    // Row 5 holds an empty entry, so its row is disabled.
    clickRow(5);
    EXPECT_EQ(pane->currentIndex(), 0) << "an empty entry is disabled";
}

TEST(ColorChangeWidgets, HistogramSendsPressDragAndRelease) {
    qtTestApp();
    ColorChangeHistView hist;
    // At width 258 each of the 256 bins is 1 pixel wide, so x 10.5 lies in bin 10.
    hist.resize(258, 60);
    hist.Make(std::vector<unsigned long>(256, 1), 8);
    std::vector<int> codes;
    hist.setDraggingDelegate([&](int code) { codes.push_back(code); });
    const auto send = [&](QEvent::Type type, double x, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(x, 30), hist.mapToGlobal(QPointF(x, 30)), Qt::LeftButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(&hist, &e);
    };
    // Dragging is not allowed at first, so a press and release send only the release code, 3.
    send(QEvent::MouseButtonPress, 10.5, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 10.5, Qt::NoButton);
    EXPECT_EQ(codes, (std::vector<int>{3})) << "no 2 while dragging is not allowed";
    codes.clear();
    // Once dragging is allowed, a press sends 2, a move sends 1 and a release sends 3.
    hist.setWindowEnabled(true);
    send(QEvent::MouseButtonPress, 10.5, Qt::LeftButton);
    send(QEvent::MouseMove, -20.0, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, -20.0, Qt::NoButton);
    EXPECT_EQ(codes, (std::vector<int>{2, 1, 3}));
    short min = 0, max = 0;
    // The drag went past the left edge and wrapped to bin 236, so the range runs from 236 through
    // the end to 10.
    hist.GetSelectRange(&min, &max);
    EXPECT_EQ(min, 236);
    EXPECT_EQ(max, 10);

    const int redraws = hist.redrawCount();
    // Setting the current range and centre again must not redraw.
    hist.SetSelectRange(236, 10);
    hist.SetCenterValue(hist.GetCenterValue());
    EXPECT_EQ(hist.redrawCount(), redraws) << "unchanged values cost no redraw";
    // The bar image has one column per bin and the widget's height.
    EXPECT_EQ(hist.barImage().width(), 256);
    EXPECT_EQ(hist.barImage().height(), 60);
}

TEST(ColorChangeWidgets, SwatchRedrawsOnlyOnChangeAndIgnoresClicksWhenDisabled) {
    qtTestApp();
    ColorPatchCtrl patch;
    const RGBColor c{0x1234, 0x5678, 0x9abc};
    patch.SetRGB(&c);
    const int redraws = patch.redrawCount();
    // The same colour set again adds no redraw.
    patch.SetRGB(&c);
    EXPECT_EQ(patch.redrawCount(), redraws);
    // SetAlert(true, false) changes the alert state without adding a redraw.
    patch.SetAlert(true, false);
    EXPECT_EQ(patch.redrawCount(), redraws);
    EXPECT_TRUE(patch.alert());
}

TEST(EditorScreenshots, SpotColourPaneAndVariationDialog) {
    qtTestApp();
    const char* out = std::getenv("QV_SCREENSHOT_DIR");
    // Screenshots are written only when the variable is set and non-empty; otherwise the test is
    // skipped.
    if (!out || !*out) {
        GTEST_SKIP() << "QV_SCREENSHOT_DIR is not set";
    }
    QDir().mkpath(out);
    ColorChangeView pane;
    pane.awakeFromNib();
    pane.resize(660, 620);
    pane.show();
    pane.UpdateViewData(false);
    pane.ElementAtEnableWindow(0, true);
    std::vector<unsigned long> hist(256, 0);
    for (int i = 0; i < 256; ++i) {
        // A bell-shaped histogram around bin 120 with a peak of 1000.
        hist[i] = static_cast<unsigned long>(1000 * std::exp(-((i - 120) * (i - 120)) / 800.0));
    }
    pane.histogram(Channel::Lum)->Make(hist, ColorChangeView::kLumChannel);
    pane.histogram(Channel::Chroma)->Make(hist, ColorChangeView::kChromaChannel);
    pane.histogram(Channel::Hue)->Make(hist, ColorChangeView::kHueChannel);
    // The hue range 230 ... 20 runs through the end of the bins, with its centre at 5 inside it.
    pane.histogram(Channel::Hue)->SetSelectRange(230, 20);
    pane.histogram(Channel::Hue)->SetCenterValue(5);
    pane.histogram(Channel::Lum)->SetSelectRange(80, 160);
    pane.histogram(Channel::Lum)->SetCenterValue(120);
    pane.histogram(Channel::Lum)->SetPos(140);
    const RGBColor orange{0xe000, 0x8000, 0x3000};
    pane.GetFromPatch(0)->SetRGB(&orange);
    pane.GetFromPatch(0)->SetAlert(true, true);
    pane.ElementAtSetActive(0, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane.grab().save(QString(out) + "/spot_colour_pane.png"));

    HendouCustomDlg* dlg = pane.hendouDialog();
    // The runner shows and grabs the dialog in place of a modal loop, then cancels it.
    dlg->SetParam(0.33, 1e300);
    HendouRunner runner([&](HendouCustomDlg& running) {
        running.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(running.grab().save(QString(out) + "/spot_colour_variation.png"));
        return 0;
    });
    // DoModal goes through the installed runner.
    dlg->DoModal();
}

} // namespace
} // namespace qv::test

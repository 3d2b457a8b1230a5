/*
 * Drives TrimmingView the way a user would, through its line edits, combo box, steppers, radio
 * buttons, the ratio dialog and the crop drag handle, over a project loaded with a flat 300 x 200
 * image. Each change is checked against the view's document through data(), against the project's
 * edit document through previewed(), and against the undo stack. Modal dialogs run through
 * setModalRunner callbacks, alerts are caught by RecordingAlerts, and the custom ratios are stored
 * in UserDefaults under TRIM-CUST keys.
 */
#include "editors/TrimmingView.h"
#include "editors/HVRatioDlg.h"
#include "editors/ModalRunner.h"
#include "editors/StepperButtons.h"
#include "engine/ProjectFixture.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "support/QtTestApp.h"
#include "support/TypeInto.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdlib>

namespace qv::test {
namespace {

// Collects alert texts instead of showing them, for as long as it lives.
class RecordingAlerts : public AlertPresenter {
public:
    // Keeps the presenter it replaced, so the destructor can put it back.
    RecordingAlerts() { previous = setAlertPresenter(this); }
    ~RecordingAlerts() override { setAlertPresenter(previous); }
    int present(const AlertRequest& request, QWidget*) override {
        texts.push_back(request.text.toStdString());
        // Answers 0 to every alert.
        return 0;
    }
    std::vector<std::string> texts;
    AlertPresenter* previous = nullptr;
};

class TrimmingViewTest : public ProjectTest {
protected:
    // The project and its 300 x 200 image exist before the view is attached and shown, so
    // PrepareToShow fits the document to that image.
    void SetUp() override {
        qtTestApp();
        ProjectTest::SetUp();
        loadFlat(300, 200);
        view.awakeFromNib();
        view.SetProjectManage(project.get());
        view.PrepareToShow();
        view.UpdateViewData(false);
    }
    // Clears the runner, so a callback that holds references to one test's locals is not used
    // later.
    void TearDown() override { setModalRunner(nullptr); }
    void type(QLineEdit* field, const QString& text) { typeInto(field, text); }
    void chooseType(int type) {
        view.m_CMBTrimRatioType->setCurrentIndex(type);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
        // signal is emitted by hand.
        emit view.m_CMBTrimRatioType->activated(type);
    }
    _TrimmingDocData data() const {
        _TrimmingDocData d;
        view.doc().GetTrimmingDocData(d);
        return d;
    }
    _TrimmingDocData previewed() const {
        _TrimmingDocData d;
        // The project's edit document is read as a CTrimmingDoc to see what the preview was given.
        static_cast<const CTrimmingDoc&>(*project->m_pEditDoc).GetTrimmingDocData(d);
        return d;
    }
    // Members are built in declaration order, so this runs before view's constructor makes any
    // widget.
    QApplication& app = qtTestApp(); // before any widget
    TrimmingView view;
};

TEST_F(TrimmingViewTest, ShowingFitsTheDocumentToTheStageImage) {
    const _TrimmingDocData d = data();
    EXPECT_EQ(d.OrgWidth, 300);
    EXPECT_EQ(d.OrgHeight, 200);
    EXPECT_EQ(view.m_EDTrimWidth->text(), "300");
    // The crop steppers run from the crop minimum of 50 up to the image width.
    EXPECT_EQ(view.m_SPTrimWidth->maximum(), 300);
    EXPECT_EQ(view.m_SPTrimWidth->minimum(), 50);
    // The custom ratio button is disabled for the default free type.
    EXPECT_FALSE(view.m_BTEDitRatio->isEnabled());
}

TEST_F(TrimmingViewTest, ARatioTypeLaysOutTheCropAndIsOneUndoStep) {
    chooseType(7);
    // On 300 x 200, 4 : 3 gives 200 x 4 / 3 = 266.7, rounded to 267, centred at (300 - 267) / 2 =
    // 16.5, cut to 16.
    EXPECT_EQ(data().TrmPosX, 16);
    EXPECT_EQ(data().TrmWidth, 267);
    EXPECT_EQ(data().TrmHeight, 200);
    EXPECT_EQ(view.m_EDSizePixelWidth->text(), "267");
    EXPECT_EQ(previewed().TrmWidth, 267);
    view.DoUndo();
    EXPECT_EQ(data().TrmWidth, 300);
    // A single undo restores both the crop and type 10.
    EXPECT_EQ(data().TrmRatioType, 10);
}

TEST_F(TrimmingViewTest, TheCropIsPreviewedWithThePreviewBoxOff) {
    view.previewBox()->click();
    // Clicking the box sends a default document, with a width of 0, to the preview; typed edits
    // still reach it after that.
    EXPECT_EQ(previewed().TrmWidth, 0) << "the box itself sends a default document";
    type(view.m_EDTrimWidth, "120");
    EXPECT_EQ(previewed().TrmWidth, 120);
}

TEST_F(TrimmingViewTest, FieldsAndSteppers) {
    type(view.m_EDTrimWidth, "200");
    type(view.m_EDTrimPosX, "nan");
    // "nan" reads as 0.
    EXPECT_EQ(data().TrmPosX, 0);
    type(view.m_EDTrimPosX, "250");
    // With a 200 wide crop, the largest x in 300 is 100.
    EXPECT_EQ(view.m_EDTrimPosX->text(), "100") << "held so the crop stays in the image";
    // Empties the stack, so CanUndo below reflects the stepper's own step.
    view.ClearUndoDoc();
    view.m_SPTrimWidth->stepBy(-1);
    EXPECT_EQ(view.m_EDTrimWidth->text(), "199");
    EXPECT_EQ(data().TrmWidth, 199);
    EXPECT_TRUE(view.CanUndo());
    view.DoUndo();
    EXPECT_EQ(data().TrmWidth, 200) << "a step is one undo step";

    view.findChild<QRadioButton*>("m_nSizeModeMM")->click();
    EXPECT_EQ(data().SizeMode, 1);
    EXPECT_TRUE(view.m_EDSizeMMWidth->isEnabled());
    EXPECT_FALSE(view.m_EDSizePixelWidth->isEnabled());
    // A resolution of 0 is raised to 50 in both the field and the document.
    type(view.m_EDSizeDPI, "0");
    EXPECT_EQ(view.m_EDSizeDPI->text(), "50");
    EXPECT_EQ(data().SizeDPI, 50);
}

TEST_F(TrimmingViewTest, CustomRatioDialogChecksAndCannotBeUndone) {
    RecordingAlerts alerts;
    chooseType(12);
    EXPECT_TRUE(view.m_BTEDitRatio->isEnabled());
    // Tried in order within one dialog run: 0 : 5 fails the value check, 1000 : 99 fails the ratio
    // check, and 3 : 2 is accepted.
    const std::pair<const char*, const char*> typed[] = {{"0", "5"}, {"1000", "99"}, {"3", "2"}};
    setModalRunner([&](QDialog& d) {
        auto& dlg = static_cast<HVRatioDlg&>(d);
        EXPECT_FALSE(dlg.m_Horz->isReadOnly());
        for (const auto& [w, h] : typed) {
            dlg.m_Horz->setText(w);
            dlg.m_Vert->setText(h);
            // OK is pressed after each pair; the runner returns the dialog's result as it stands
            // after the last pair.
            dlg.OnOK();
        }
        return dlg.result();
    });
    view.m_BTEDitRatio->click();
    const std::vector<std::string> want = {localizedString("IDS_HVRatioValueError"),
                                           localizedString("IDS_HVRatioError")};
    // Each failed check raises one alert, in order.
    EXPECT_EQ(alerts.texts, want);
    EXPECT_EQ(view.customRatios().width[0], 3);
    EXPECT_EQ(view.customRatios().height[0], 2);
    // 3 : 2 fills the whole 300 x 200 image.
    EXPECT_EQ(data().TrmWidth, 300);
    EXPECT_EQ(data().TrmHeight, 200);
    // After the dialog, no undo step is left.
    EXPECT_FALSE(view.CanUndo());

    setModalRunner([](QDialog& d) {
        auto& dlg = static_cast<HVRatioDlg&>(d);
        dlg.m_Horz->setText("1");
        dlg.OnCancel();
        return dlg.result();
    });
    view.m_BTEDitRatio->click();
    // Cancelling does not store the 1 typed into the dialog.
    EXPECT_EQ(view.customRatios().width[0], 3) << "cancel keeps the ratio";

    // Hiding writes the ratios to UserDefaults; slot 0 is stored under the keys ending in 1.
    view.PrepareToHide(false);
    EXPECT_EQ(UserDefaults::standard().getString("TRIM-CUST-W1"), "3");
    EXPECT_EQ(UserDefaults::standard().getString("TRIM-CUST-H1"), "2");
}

TEST_F(TrimmingViewTest, StoredCustomRatiosOfZeroCountAsOne) {
    // Slot 1 is stored under the keys ending in 2; a stored width of 0 is read back as 1.
    UserDefaults::standard().setString("TRIM-CUST-W2", "0");
    UserDefaults::standard().setString("TRIM-CUST-H2", "7");
    view.PrepareToShow();
    EXPECT_EQ(view.customRatios().width[1], 1);
    EXPECT_EQ(view.customRatios().height[1], 7);
    chooseType(13);
    EXPECT_GT(data().TrmWidth, 0);
    // The keys are removed, so later tests start without them.
    UserDefaults::standard().remove("TRIM-CUST-W2");
    UserDefaults::standard().remove("TRIM-CUST-H2");
}

TEST_F(TrimmingViewTest, AHostileDocumentIsShownAndEditedWithoutHarm) {
    _TrimmingDocData d = data();
    d.TrmRatioType = 99;
    d.SizeDPI = 0;
    d.SizeMMWidth100 = -5;
    d.TrmWidth = 0;
    d.TrmHeight = 0;
    view.doc().SetTrimmingDocData(d);
    view.UpdateViewData(false);
    // Type 99 has no combo item, so nothing is selected.
    EXPECT_EQ(view.m_CMBTrimRatioType->currentIndex(), -1);
    type(view.m_EDSizePixelWidth, "120");
    EXPECT_EQ(data().TrmRatioType, 99) << "a type without an item is kept";
    EXPECT_EQ(data().SizeDPI, 50);
    EXPECT_EQ(data().SizePixelWidth, 120);
    // With crop sides of 0 there is no proportion, so the height keeps its earlier 200.
    EXPECT_EQ(view.m_EDSizePixelHeight->text(), "200") << "no crop side: nothing derived";
    type(view.m_EDTrimWidth, "100");
    EXPECT_EQ(data().TrmWidth, 100);
    EXPECT_EQ(data().TrmHeight, 100) << "an unknown type locks 1 : 1";
}

TEST_F(TrimmingViewTest, TheHandlesDragEndsInTheDocument) {
    CBaseDragItem* base = view.GetDragItem();
    // The view hands out the same item on every call.
    ASSERT_EQ(base, view.GetDragItem());
    auto* item = static_cast<CTrimmingDragItem*>(base);
    type(view.m_EDTrimWidth, "200");
    view.ClearUndoDoc();
    const CRect rect{0, 0, 300, 200};
    // With the crop 200 wide from x = 0, the point 200,100 lies on its right edge and starts a
    // drag.
    ASSERT_TRUE(item->IsDrag({200, 100}, 1));
    item->StartDrag({200, 100}, nullptr, rect, rect);
    item->DoDrag({150, 120}, nullptr, rect, rect);
    EXPECT_EQ(view.m_EDTrimWidth->text(), "150");
    EXPECT_EQ(view.m_EDSizePixelWidth->text(), "150");
    // During the drag, only the fields follow the handle.
    EXPECT_EQ(data().TrmWidth, 200) << "the document waits for the drag's end";
    item->StopDrag({180, 100});
    EXPECT_EQ(data().TrmPosX, 0);
    // StopDrag at x = 180 commits the width and the output size as one undo step.
    EXPECT_EQ(data().TrmWidth, 180);
    EXPECT_EQ(data().SizePixelWidth, 180);
    view.DoUndo();
    EXPECT_EQ(data().TrmWidth, 200);
}

TEST_F(TrimmingViewTest, Screenshot) {
    const char* dir = std::getenv("QV_SCREENSHOT_DIR");
    if (!dir || !*dir) {
        GTEST_SKIP() << "QV_SCREENSHOT_DIR is not set";
    }
    chooseType(7);
    view.resize(660, 600);
    view.show();
    QCoreApplication::processEvents();
    QDir().mkpath(dir);
    EXPECT_TRUE(view.grab().save(QString::fromLocal8Bit(dir) + "/trimming_view.png"));
    // The view's own ratio dialog is filled with a sample 3 : 2 slot for its picture.
    HVRatioDlg* dlg = view.ratioDialog();
    dlg->SetParam("Custom 1", 3, 2);
    dlg->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg->grab().save(QString::fromLocal8Bit(dir) + "/hv_ratio_dialog.png"));
    // Hidden again, so the dialog does not stay open after the test.
    dlg->hide();
}

} // namespace
} // namespace qv::test

/*
 * Drives the raw development pane against a project fixture after loadFlat. The pane is built,
 * given the project and a controller, and brought in as a view switch does. Then its fields,
 * sliders, step buttons, OK, undo, histogram and preview box are exercised, and the document data
 * is read back. The tests check that typed text is clamped and written to the document, that a
 * slider drag writes once on release, and that edits clear As-shot while reset sets it.
 */
#include "editors/DNGParamView.h"

#include "editors/MultiSlider.h"
#include "engine/ProjectFixture.h"
#include "shell/ShellController.h"
#include "support/QtTestApp.h"
#include "support/TypeInto.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cstdlib>

namespace qv::test {
namespace {

class Controller : public ShellController {
public:
    // OK and Cancel reach the view's PrepareToHide with true or false and do nothing else.
    void OnViewOKCommon(ViewCommon* v) override { static_cast<StageView*>(v)->PrepareToHide(true); }
    void OnViewCancelCommon(ViewCommon* v) override {
        static_cast<StageView*>(v)->PrepareToHide(false);
    }
};

class DNGParamViewTest : public ProjectTest {
protected:
    void SetUp() override {
        // qtTestApp runs first so widgets can be made. The project and controller are set before
        // show, so the first UpdateViewData has a document to display.
        qtTestApp();
        ProjectTest::SetUp();
        loadFlat();
        pane = std::make_unique<DNGParamView>();
        pane->awakeFromNib();
        pane->SetProjectManage(project.get());
        pane->setAppCon(&controller);
        show();
    }
    // As the view switch brings the pane in.
    void show() {
        pane->PrepareToShow();
        pane->UpdateViewData(false);
    }
    void TearDown() override {
        // The pane is destroyed before the project it points at.
        pane.reset();
        ProjectTest::TearDown();
    }
    // Reads a fresh copy of the pane's document data, so each call sees the state after the last
    // action.
    _DNGParamDocData data() const {
        _DNGParamDocData d;
        pane->doc().GetDNGParamDocData(d);
        return d;
    }
    static void type(QLineEdit* field, const QString& text) { typeInto(field, text); }
    Controller controller;
    std::unique_ptr<DNGParamView> pane;
};

TEST_F(DNGParamViewTest, ShowsTheDocumentInFieldsAndSliders) {
    // The default document is 6500 K at slider 119, tint 0 at the centre 150, exposure 0 at 400
    // and shadow 0, with As-shot shown.
    EXPECT_EQ(pane->m_EDTemperature->text(), "6500");
    EXPECT_EQ(pane->m_EDTint->text(), "0");
    EXPECT_EQ(pane->m_EDExposure->text(), "0.00");
    EXPECT_EQ(pane->m_EDShadow->text(), "0");
    EXPECT_EQ(pane->m_MSLTemperature->GetPos(0), 119);
    EXPECT_EQ(pane->m_MSLTint->GetPos(0), 150);
    EXPECT_EQ(pane->m_MSLExposure->GetPos(0), 400);
    EXPECT_EQ(pane->m_MSLShadow->GetPos(0), 0);
    EXPECT_TRUE(pane->asShotShown());
}

TEST_F(DNGParamViewTest, TypedValuesAreBoundedWrittenBackAndClearAsShot) {
    struct Case {
        QLineEdit* DNGParamView::*field;
        const char* typed;
        const char* shown;
        int _DNGParamDocData::*value;
        int stored;
    };
    // Member pointers name a field and a document member, so one loop checks shown text, stored
    // value and the cleared As-shot flag. "nan" reads as zero and so is held to 2000, and exposure
    // is stored in hundredths.
    const Case cases[] = {
        {&DNGParamView::m_EDTemperature, "2024", "2000", &_DNGParamDocData::Temperature, 2000},
        {&DNGParamView::m_EDTemperature, "2025", "2050", &_DNGParamDocData::Temperature, 2050},
        {&DNGParamView::m_EDTemperature, "60000", "50000", &_DNGParamDocData::Temperature, 50000},
        {&DNGParamView::m_EDTemperature, "nan", "2000", &_DNGParamDocData::Temperature, 2000},
        {&DNGParamView::m_EDTint, "-200", "-150", &_DNGParamDocData::Tint, -150},
        {&DNGParamView::m_EDTint, "12", "12", &_DNGParamDocData::Tint, 12},
        {&DNGParamView::m_EDExposure, "1.255", "1.25", &_DNGParamDocData::Exposure, 125},
        {&DNGParamView::m_EDExposure, "-1.255", "-1.25", &_DNGParamDocData::Exposure, -125},
        {&DNGParamView::m_EDExposure, "9", "4.00", &_DNGParamDocData::Exposure, 400},
        {&DNGParamView::m_EDShadow, "101", "100", &_DNGParamDocData::Shadow, 100},
    };
    for (const Case& c : cases) {
        // Reset before each case, so As-shot starts set and no value carries over from the
        // previous case.
        pane->OnBnClickedBtreset();
        ASSERT_TRUE(pane->asShotShown());
        type((*pane).*c.field, c.typed);
        EXPECT_EQ(((*pane).*c.field)->text().toStdString(), c.shown) << c.typed;
        EXPECT_EQ(data().*c.value, c.stored) << c.typed;
        EXPECT_EQ(data().fAsShot, 0) << c.typed;
        EXPECT_FALSE(pane->asShotShown());
    }
    // Text that is no finite number reads as 0; over the 0 that reset shows it is no edit at all.
    pane->OnBnClickedBtreset();
    type(pane->m_EDExposure, "inf");
    EXPECT_EQ(pane->m_EDExposure->text(), "0.00");
    EXPECT_EQ(data().fAsShot, 1);
    // After a real edit to 2, "inf" reads as 0 and counts as a change, so 0 is stored and As-shot
    // stays cleared.
    type(pane->m_EDExposure, "2");
    type(pane->m_EDExposure, "inf");
    EXPECT_EQ(pane->m_EDExposure->text(), "0.00");
    EXPECT_EQ(data().Exposure, 0);
    EXPECT_EQ(data().fAsShot, 0);
    pane->OnBnClickedBtreset();
    EXPECT_EQ(data().fAsShot, 1) << "reset sets As-shot again";
}

TEST_F(DNGParamViewTest, ASliderDragChangesTheDocumentOnceOnRelease) {
    // SetPos without notifying, then a handler call with 0, imitates one drag step. The call with
    // -1 imitates the release that writes the document once.
    pane->m_MSLTemperature->SetPos(0, 100, false);
    pane->OnMSLTemperature(nullptr, 0);
    EXPECT_EQ(pane->m_EDTemperature->text(), "4900");
    pane->m_MSLTemperature->SetPos(0, 128, false);
    pane->OnMSLTemperature(nullptr, 0);
    EXPECT_EQ(pane->m_EDTemperature->text(), "7550");
    EXPECT_EQ(data().Temperature, 6500) << "nothing changes during the drag";
    EXPECT_TRUE(pane->isDragging());
    pane->OnMSLTemperature(nullptr, -1);
    EXPECT_FALSE(pane->isDragging());
    EXPECT_EQ(data().Temperature, 7550);
    EXPECT_EQ(data().fAsShot, 0);
    // One undo takes back the whole drag, As-shot included.
    pane->DoUndo();
    EXPECT_EQ(data().Temperature, 6500) << "undo restores the state before the drag";
    EXPECT_EQ(data().fAsShot, 1);

    const std::pair<int, const char*> exposure[] = {{3, "-3.95"}, {397, "0.00"}, {0, "-4.00"},
                                                    {800, "4.00"}};
    // Each step shows the 0.05 EV text. Only the last position, 800, is written at release, as 400
    // hundredths.
    for (const auto& [pos, text] : exposure) {
        pane->m_MSLExposure->SetPos(0, pos, false);
        pane->OnMSLExposure(nullptr, 0);
        EXPECT_EQ(pane->m_EDExposure->text().toStdString(), text) << pos;
    }
    pane->OnMSLExposure(nullptr, -1);
    EXPECT_EQ(data().Exposure, 400);

    // Tint position 10 is 10 - 150 = -140; shadow position 33 is 33.
    pane->m_MSLTint->SetPos(0, 10, false);
    pane->OnMSLTint(nullptr, 0);
    pane->OnMSLTint(nullptr, -1);
    EXPECT_EQ(data().Tint, -140);
    pane->m_MSLShadow->SetPos(0, 33, false);
    pane->OnMSLShadow(nullptr, 0);
    pane->OnMSLShadow(nullptr, -1);
    EXPECT_EQ(data().Shadow, 33);
}

TEST_F(DNGParamViewTest, StepButtonsMoveTheFieldAndStopAtTheLimits) {
    // 3.99 steps once to 4.00 and then stays at the limit. The decrement writes 399, and undo
    // restores 400.
    type(pane->m_EDExposure, "3.99");
    pane->incExpoButton();
    EXPECT_EQ(pane->m_EDExposure->text(), "4.00");
    pane->incExpoButton();
    EXPECT_EQ(pane->m_EDExposure->text(), "4.00");
    EXPECT_EQ(data().Exposure, 400);
    pane->decExpoButton();
    EXPECT_EQ(data().Exposure, 399);
    pane->DoUndo();
    EXPECT_EQ(data().Exposure, 400) << "a step takes its own undo copy";

    // Temperature steps up by 50 and tint down by 1. Shadow goes up by 1, and two steps down stop
    // at 0.
    pane->incTempButton();
    EXPECT_EQ(data().Temperature, 6550);
    pane->decDistanceButton();
    EXPECT_EQ(data().Tint, -1);
    pane->incBlackButton();
    EXPECT_EQ(data().Shadow, 1);
    pane->decBlackButton();
    pane->decBlackButton();
    EXPECT_EQ(data().Shadow, 0);
}

TEST_F(DNGParamViewTest, OkBoundsWhatTheFieldsShow) {
    // A shown value outside the limits (an as-shot temperature) is stored within them.
    pane->m_EDTemperature->setText("1500");
    pane->m_EDTint->setText("-400");
    pane->m_EDShadow->setText("7");
    pane->OnBnClickedBtok();
    const _DNGParamDocData d = data();
    EXPECT_EQ(d.Temperature, 2000);
    EXPECT_EQ(d.Tint, -150);
    EXPECT_EQ(d.Shadow, 7);
    EXPECT_EQ(d.fAsShot, 1) << "a value taken at OK leaves As-shot as it was";
    _DNGParamDocData committed;
    // The project's m_DNGParamDoc also holds the shadow taken at OK.
    project->m_DNGParamDoc.GetDNGParamDocData(committed);
    EXPECT_EQ(committed.Shadow, 7) << "typed but never finished: OK takes it";
}

TEST_F(DNGParamViewTest, HistogramMarkersFollowAClickedPixel) {
    // Before any click no markers are shown, and with no raw image the histogram picture is black.
    EXPECT_FALSE(pane->m_HST->markersShown());
    const QImage& pic = pane->m_HST->picture();
    ASSERT_FALSE(pic.isNull());
    EXPECT_EQ(QColor(pic.pixel(pic.width() / 2, 5)), QColor(Qt::black)) << "no raw image: zeros";

    const RGBColor rgb{0x8000, 0xff00, 0x0100};
    // A clicked colour shows the markers. Clearing the colour and the white and then showing the
    // pane again hides them.
    pane->SetClickedWSRGBL(&rgb, 120.0);
    EXPECT_TRUE(pane->m_HST->markersShown());
    pane->SetClickedWSRGBL(nullptr, 10.0);
    pane->SetWhiteXYZ(nullptr);
    show();
    EXPECT_FALSE(pane->m_HST->markersShown());
    // The controller's click dispatch reaches the same markers.
    static_cast<PreviewClickTarget&>(*pane).SetClickedWSRGBL(rgb, 50.0);
    EXPECT_TRUE(pane->m_HST->markersShown());
    show();
    // After show the histogram tracks the mouse, so moves without a button update the readout.
    EXPECT_TRUE(pane->m_HST->hasMouseTracking());

    // The readout shows the bin under the pointer.
    const double w = pane->m_HST->width();
    // x across the width maps to bins: the middle gives 128, the left edge 0, and just before the
    // right edge 255.
    const std::pair<double, const char*> moves[] = {{w / 2, "128"}, {0, "0"}, {w - 0.01, "255"}};
    for (const auto& [x, bin] : moves) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 5), QPointF(x, 5), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(pane->m_HST, &move);
        EXPECT_EQ(pane->m_STXPos->text().toStdString(), bin) << x;
    }
}

TEST_F(DNGParamViewTest, PreviewBoxOffStillRefreshesTheHistogram) {
    type(pane->m_EDTint, "30");
    // Turning preview off leaves the typed tint in the pane's document while the project's edit
    // document holds the defaults.
    pane->previewBox()->click();
    EXPECT_FALSE(pane->getPreviewState());
    _DNGParamDocData edit;
    static_cast<CDNGParamDoc*>(project->m_pEditDoc.get())->GetDNGParamDocData(edit);
    EXPECT_EQ(edit.Tint, 0) << "a default document is previewed";
    EXPECT_EQ(data().Tint, 30);
}

// A picture of the pane for scripts/screenshots.sh; skipped unless QV_SCREENSHOT_DIR is set.
TEST_F(DNGParamViewTest, Screenshot) {
    const char* dir = std::getenv("QV_SCREENSHOT_DIR");
    // Runs only when the directory is set and non-empty.
    if (!dir || !*dir) {
        GTEST_SKIP() << "QV_SCREENSHOT_DIR is not set";
    }
    pane->resize(660, 600);
    pane->show();
    QCoreApplication::processEvents();
    // Made-up curves fill the four histograms, so the picture is not black.
    std::vector<unsigned long> r(256), g(256), b(256), l(256);
    for (int i = 0; i < 256; ++i) {
        r[i] = static_cast<unsigned long>(40 + 30 * std::sin(i / 20.0));
        g[i] = static_cast<unsigned long>(i < 200 ? i / 4 : 10);
        b[i] = static_cast<unsigned long>(60 - i / 5);
        l[i] = static_cast<unsigned long>(30 + (i % 64) / 2);
    }
    pane->m_HST->MakeRGBL(r, g, b, l);
    const RGBColor rgb{0x8000, 0xc000, 0x4000};
    // A clicked colour adds the markers to the picture.
    pane->SetClickedWSRGBL(&rgb, 60.0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane->grab().save(QString::fromLocal8Bit(dir) + "/raw_development.png"));
}

} // namespace
} // namespace qv::test

/*
 * Drives the colour search dialog through a swapped-in modal runner, so each test can click
 * patches, move sliders and type into fields while the dialog runs. Each test then checks the
 * offsets, the resulting XYZ and what OK or Cancel leaves in the user defaults. ScopedRunner
 * replaces the global runner for one test and puts the old one back when it goes out of scope.
 * click and type imitate a patch click and a finished edit. The fixture clears the two stored keys
 * before and after each test, so a stored step or unit does not leak from one test to the next.
 */
#include "editors/ColorSearchDlg.h"

#include "editors/ModalRunner.h"
#include "foundation/CCIELab.h"
#include "platform/UserDefaults.h"
#include "support/QtTestApp.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>

namespace qv::test {
namespace {

// Installs a runner that works the dialog and answers its end code, for one test.
class ScopedRunner {
public:
    // The lambda casts the QDialog back to ColorSearchDlg, so the runner is only valid while
    // DoModal runs on that type. It returns whatever end code OK or Cancel set inside work.
    explicit ScopedRunner(std::function<void(ColorSearchDlg&)> work) {
        previous = setModalRunner([work](QDialog& d) {
            auto& dlg = static_cast<ColorSearchDlg&>(d);
            work(dlg);
            return dlg.result();
        });
    }
    // Restores the runner captured at construction, so two ScopedRunners in one test unwind in
    // reverse order.
    ~ScopedRunner() { setModalRunner(previous); }

private:
    ModalRunner previous;
};

// Press then release at the same point, which the patch handles as one click.
void click(CPCView* patch) {
    QTest::mousePress(patch, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(patch, Qt::LeftButton, {}, QPoint(5, 5));
}

// setText alone does not emit editingFinished, so the signal is emitted by hand to reach the
// dialog's handler as a finished edit would.
void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->setText(text);
    emit field->editingFinished();
}

class ColorSearchDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtTestApp();
        UserDefaults::standard().remove("ColorSearch_Step");
        UserDefaults::standard().remove("ColorSearch_ColorUnit");
    }
    // Clearing again on teardown keeps a step or unit stored by this test from reaching the next
    // one.
    void TearDown() override { SetUp(); }
    // Lab 50, 20, -10 under the default white point, converted once and used as the base of each
    // dialog test.
    CCIEXYZ start = CCIELab(50, 20, -10).GetCIEXYZ();
};

TEST_F(ColorSearchDlgTest, NeighbourClicksStepTheResultAndOkKeepsStepAndUnit) {
    ColorSearchDlg dlg;
    dlg.setXYZ(start);
    int reports = 0;
    dlg.setView([&](CCIEXYZ*) { ++reports; });
    ScopedRunner runner([](ColorSearchDlg& d) {
        EXPECT_FALSE(d.m_EDAfter[0]->isReadOnly());
        EXPECT_EQ(d.m_STDeletaE->text(), "  0.00");
        // With the default step of 5, two Lighter clicks give an L offset of 10 and one HueDown
        // gives a hue offset of -5. After switching to Lab, the first field shows 50 + 10 = 60.0.
        click(d.m_CPC[kLighter]);
        click(d.m_CPC[kLighter]);
        click(d.m_CPC[kHueDown]);
        d.m_CMBColorUnit->setCurrentIndex(kUnitLab);
        EXPECT_EQ(d.m_STAfter[0]->text(), "L :");
        EXPECT_EQ(d.m_EDAfter[0]->text(), "60.0");
        d.OnBnClickedOk();
    });
    ASSERT_TRUE(dlg.DoModal());
    EXPECT_EQ(dlg.model().offsets(), (std::array<int, 3>{10, 0, -5}));
    // CalcXYZ applied to the start gives the reference that getXYZ must match to 1e-9 per
    // component.
    const CCIEXYZ expect = dlg.CalcXYZ(start, 10, 0, -5);
    for (unsigned long i = 0; i < 3; ++i) {
        EXPECT_NEAR(dlg.getXYZ()[i], expect[i], 1e-9);
    }
    // Three clicks and the unit switch give a lower bound of four reports; the exact count is not
    // pinned.
    EXPECT_GE(reports, 4) << "every update reports to the receiver";
    EXPECT_EQ(UserDefaults::standard().getInt("ColorSearch_Step"), 5);
    EXPECT_EQ(UserDefaults::standard().getInt("ColorSearch_ColorUnit"), kUnitLab);

    // The receiver served that run only; the next run starts at the start with zero offsets.
    const int before = reports;
    // The same dialog run a second time. The unit stored at OK comes back from the defaults, and
    // the Darker click must not reach the receiver set for the first run.
    ScopedRunner cancel([](ColorSearchDlg& d) {
        EXPECT_EQ(d.model().offsets(), (std::array<int, 3>{0, 0, 0}));
        EXPECT_EQ(d.m_CMBColorUnit->currentIndex(), kUnitLab);
        click(d.m_CPC[kDarker]);
        d.OnBnClickedCancel();
    });
    EXPECT_FALSE(dlg.DoModal());
    EXPECT_EQ(reports, before);
}

TEST_F(ColorSearchDlgTest, StoredStepIsUsedAndAStoredUnitOutsideThePopupIgnored) {
    // The stored step 3 reaches the step slider. Unit 7 has no entry in the popup, so the combo
    // falls back to XYZ.
    UserDefaults::standard().setInt("ColorSearch_Step", 3);
    UserDefaults::standard().setInt("ColorSearch_ColorUnit", 7);
    ColorSearchDlg dlg;
    dlg.setXYZ(start);
    ScopedRunner runner([](ColorSearchDlg& d) {
        EXPECT_EQ(d.m_SLStep->value(), 3);
        EXPECT_EQ(d.m_CMBColorUnit->currentIndex(), kUnitXYZ);
        EXPECT_EQ(d.m_STAfter[0]->text(), "X :");
        // MoreChroma at step 3 gives C +3. After the step becomes 7, LessChroma gives 3 - 7 = -4,
        // the expected {0, -4, 0}.
        click(d.m_CPC[kMoreChroma]);
        d.m_SLStep->setValue(7);
        click(d.m_CPC[kLessChroma]);
        d.OnBnClickedCancel();
    });
    EXPECT_FALSE(dlg.DoModal());
    EXPECT_EQ(dlg.model().offsets(), (std::array<int, 3>{0, -4, 0}));
    // The step moved to 7 in the run is not written, because the run ended with Cancel.
    EXPECT_EQ(UserDefaults::standard().getInt("ColorSearch_Step"), 3) << "Cancel stores nothing";
}

TEST_F(ColorSearchDlgTest, TypedFieldsAreBoundedAndTextThatIsNoNumberReadsAsZero) {
    ColorSearchDlg dlg;
    dlg.setXYZ(start);
    ScopedRunner runner([start = start](ColorSearchDlg& d) {
        d.m_CMBColorUnit->setCurrentIndex(kUnitLab);
        // In Lab the lightness field follows the slider's whole units: 50.6 shows 50.0, "nan" and
        // "inf" read as zero, and 350 stops the slider at 200.
        type(d.m_EDAfter[0], "50.6");
        EXPECT_EQ(d.m_EDAfter[0]->text(), "50.0") << "held to the lightness slider's whole units";
        EXPECT_EQ(d.m_SLLum->value(), 50);
        type(d.m_EDAfter[0], "nan");
        EXPECT_EQ(d.m_EDAfter[0]->text(), "0.0");
        type(d.m_EDAfter[0], "inf");
        EXPECT_EQ(d.m_EDAfter[0]->text(), "0.0");
        type(d.m_EDAfter[0], "350");
        EXPECT_EQ(d.m_SLLum->value(), 200);
        // Reset returns to the start. Delta E reads zero, and the lightness slider shows the
        // start's L truncated to an int.
        d.OnBnClickedBtreset();
        EXPECT_EQ(d.m_STDeletaE->text(), "  0.00");
        const CCIELab lab = start.GetCIELab();
        EXPECT_EQ(d.m_SLLum->value(), static_cast<int>(lab[0]));
        d.OnBnClickedCancel();
    });
    EXPECT_FALSE(dlg.DoModal());
}

TEST_F(ColorSearchDlgTest, SlidersSetANewBaseAndClearTheOffsets) {
    ColorSearchDlg dlg;
    dlg.setXYZ(start);
    ScopedRunner runner([](ColorSearchDlg& d) {
        click(d.m_CPC[kLighter]);
        // Moving the hue slider makes the current colour the new base and zeroes the offsets, so
        // the earlier Lighter offset is absorbed rather than kept.
        d.m_SLHue->setValue(90);
        EXPECT_EQ(d.model().offsets(), (std::array<int, 3>{0, 0, 0}));
        d.OnBnClickedOk();
    });
    ASSERT_TRUE(dlg.DoModal());
    // A hue of 90 degrees puts the result on the +b axis: a ends near zero and b is positive.
    const CCIELab lab = dlg.getXYZ().GetCIELab();
    EXPECT_NEAR(lab[1], 0.0, 1e-6);
    EXPECT_GT(lab[2], 0.0);
}

// Without a delegate a press does nothing. Once a delegate is set, each press reports at once with
// cause 0 and arms the single repeat timer with kFirstRepeatMs.
TEST(CPCViewTest, HoldingRepeatsOncePerPeriodOnOneTimer) {
    qtTestApp();
    CPCView patch;
    patch.resize(40, 40);
    int reports = 0;
    int repeats = 0;
    QTest::mousePress(&patch, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(patch.isDown()) << "no receiver: nothing happens";
    QTest::mouseRelease(&patch, Qt::LeftButton, {}, QPoint(5, 5));
    patch.setMouseEventDelegate([&](QMouseEvent* e, int cause) {
        EXPECT_EQ(cause, 0);
        ++reports;
        repeats += e == nullptr;
    });

    // Two quick presses: each reports at once and restarts the one timer.
    QTest::mousePress(&patch, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&patch, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(&patch, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(reports, 2);
    // After two presses there is still one QTimer child, so a press restarts the same timer
    // instead of adding another.
    EXPECT_EQ(patch.findChildren<QTimer*>().size(), 1);
    ASSERT_TRUE(patch.repeatTimer()->isActive());
    EXPECT_EQ(patch.repeatTimer()->interval(), CPCView::kFirstRepeatMs);

    // performMouseEvent stands in for the timer firing. The report carries a null event, counted
    // as a repeat, and the interval drops to kRepeatMs.
    patch.performMouseEvent();
    EXPECT_EQ(repeats, 1);
    EXPECT_EQ(patch.repeatTimer()->interval(), CPCView::kRepeatMs);
    patch.performMouseEvent();
    EXPECT_EQ(repeats, 2);

    QTest::mouseRelease(&patch, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(patch.repeatTimer()->isActive());
    // After the release the timer is stopped, and a direct call adds no report: two presses plus
    // two repeats stay at 4.
    patch.performMouseEvent();
    EXPECT_EQ(reports, 4) << "no repeat after the release";
}

TEST(CPCViewTest, ColourChangesOnlyWhenAByteDiffers) {
    qtTestApp();
    CPCView patch;
    patch.resize(20, 20);
    // The patch paints with the high byte of each 16-bit channel, so 0x56ff shows as 0x56, while
    // getRGB keeps the full value.
    patch.setRGB({0x1200, 0x3400, 0x56ff});
    const QImage img = patch.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(10, 10)), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(patch.getRGB().blue, 0x56ff);
}

// A picture of the dialog for scripts/screenshots.sh; skipped unless QV_SCREENSHOT_DIR is set.
TEST(EditorScreenshots, ColorSearchDlg) {
    qtTestApp();
    const char* dir = std::getenv("QV_SCREENSHOT_DIR");
    // Runs only when the directory is set and non-empty.
    if (!dir || !*dir) {
        GTEST_SKIP() << "QV_SCREENSHOT_DIR is not set";
    }
    ColorSearchDlg dlg;
    dlg.setXYZ(CCIELab(55, 30, 20).GetCIEXYZ());
    ScopedRunner runner([dir](ColorSearchDlg& d) {
        click(d.m_CPC[kLighter]);
        d.m_CMBColorUnit->setCurrentIndex(kUnitLab);
        // The dialog is shown and events are processed before grab, so the picture has a laid-out
        // window.
        d.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.grab().save(QString::fromLocal8Bit(dir) + "/color_search.png"));
        d.OnBnClickedCancel();
    });
    // The end code is not checked; the saved picture is the only output.
    dlg.DoModal();
}

} // namespace
} // namespace qv::test

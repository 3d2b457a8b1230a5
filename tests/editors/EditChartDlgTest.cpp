// The reference chart dialog: its run, the sliders' edit of the grid and what the caller gets.
#include "editors/EditChartDlg.h"

#include "editors/ColorChartView.h"
#include "editors/ModalRunner.h"
#include "engine/ProjectFixture.h"
#include "foundation/CCIELCh.h"
#include "foundation/CCIELab.h"
#include "support/QtTestApp.h"

#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace qv::test {
namespace {

// SetUp creates the Qt test application before the project fixture sets up, so widgets made in the
// tests have an application to live in.
class EditChartDialog : public ProjectTest {
protected:
    void SetUp() override {
        qtTestApp();
        ProjectTest::SetUp();
    }
    // Resets the modal runner to an empty value, because each runner installed below captures the
    // test's locals by reference and must not outlive them.
    ~EditChartDialog() override { setModalRunner({}); }
};

TEST_F(EditChartDialog, SlidersEditACopyThatTheCallerTakesOnlyAfterOk) {
    EditChartDlg dialog;
    dialog.setColorConverter(project.get());
    const CCIEXYZ white = project->GetWhitePoint();
    // Builds two columns by three rows, all one colour: LCh(60, 40, 350) taken through Lab to XYZ
    // with the project's white point.
    const T2DArray<CCIEXYZ> grid(2, 3, CCIELCh(60, 40, 350).GetCIELab().GetCIEXYZ(white));
    dialog.setParam(&grid);
    int answer = 0;
    // DoModal calls this runner with the dialog. The runner moves the hue slider to 50, and its
    // return value becomes the run's result, so 0 means cancelled.
    setModalRunner([&](QDialog&) {
        dialog.hueSlider()->setValue(50);
        return answer;
    });
    EXPECT_FALSE(dialog.DoModal());
    // The next run starts from the sliders' neutral places but keeps the edited grid.
    answer = 1;
    // The runner sets the hue slider to 50 again, so the value read next is that second setting.
    ASSERT_TRUE(dialog.DoModal());
    EXPECT_EQ(dialog.hueSlider()->value(), 50);
    T2DArray<CCIEXYZ> out;
    dialog.getParam(&out);
    ASSERT_EQ(out.GetNum(), 6u);
    // Index 2 of the LCh triple is the hue: the edit carries it from 350 past 360, so it reads 20.
    EXPECT_NEAR(out.Get(1, 2).GetCIELab(white).GetCIELCh()[2], 20.0, 1e-6);
    // The chart shown in the dialog keeps the grid's 2 by 3 shape.
    const auto& shown = dialog.chart()->model().colours();
    EXPECT_EQ(shown.m_ColNum, 2u);
    EXPECT_EQ(shown.m_RowNum, 3u);
}

TEST_F(EditChartDialog, AnEmptyGridOrNoConverterShowsOneBlackPatch) {
    const struct {
        const char* name;
        bool converter;
        T2DArray<CCIEXYZ> grid;
    } cases[] = {{"empty grid", true, T2DArray<CCIEXYZ>()},
                 {"no rows", true, T2DArray<CCIEXYZ>(3, 0)},
                 {"no converter", false, T2DArray<CCIEXYZ>(3, 6, CCIEXYZ(50, 50, 50))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditChartDlg dialog;
        dialog.resize(400, 300);
        dialog.setColorConverter(c.converter ? project.get() : nullptr);
        dialog.setParam(&c.grid);
        setModalRunner([&](QDialog& d) {
            // Even with the lightness slider at 150, the single patch stays black.
            dialog.lightnessSlider()->setValue(150);
            // Drawing the one patch must not divide by a zero count.
            d.grab();
            return 1;
        });
        EXPECT_TRUE(dialog.DoModal());
        const auto& shown = dialog.chart()->model().colours();
        ASSERT_EQ(shown.GetNum(), 1u);
        EXPECT_EQ(shown.m_vData[0].red, 0);
        T2DArray<CCIEXYZ> out;
        dialog.getParam(&out);
        // With nothing to edit, getParam hands back a grid equal to the one passed in.
        EXPECT_TRUE(CChartDoc::IsEqual(out, c.grid)) << "nothing to edit, or only copied";
    }
}

TEST_F(EditChartDialog, ButtonsAndClosingEndTheRunWithTheirCodes) {
    // Covers three ways to end a run: the OK and Cancel buttons, found by their object names, and
    // closing the window.
    for (const char* button : {"OnOK", "OnCancel", "close"}) {
        SCOPED_TRACE(button);
        EditChartDlg dialog;
        // The zero-delay timer fires only once DoModal is processing events, so the click or close
        // lands on the running dialog.
        QTimer::singleShot(0, &dialog, [&] {
            if (std::string(button) == "close") {
                dialog.close();
            } else {
                dialog.findChild<QPushButton*>(button)->click();
            }
        });
        // Only OK yields true; closing the window counts as a cancel.
        EXPECT_EQ(dialog.DoModal(), std::string(button) == "OnOK");
    }
}

} // namespace
} // namespace qv::test

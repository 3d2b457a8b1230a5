// Pictures of the chart correction pane and the reference chart dialog, written into
// $QV_SCREENSHOT_DIR (see scripts/screenshots.sh); skipped when it is not set.
#include "editors/ChartView.h"
#include "editors/EditChartDlg.h"
#include "editors/ModalRunner.h"
#include "engine/ProjectFixture.h"
#include "foundation/CCIELCh.h"
#include "foundation/CCIELab.h"
#include "support/QtTestApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QSlider>

#include <cmath>
#include <cstdlib>

namespace qv::test {
namespace {

class ChartScreenshots : public ProjectTest {
protected:
    void SetUp() override {
        qtTestApp();
        // The skip comes before ProjectTest::SetUp, so no project is built when there is nowhere
        // to write.
        const char* dir = std::getenv("QV_SCREENSHOT_DIR");
        if (!dir || !*dir) {
            GTEST_SKIP() << "QV_SCREENSHOT_DIR is not set";
        }
        m_dir = QString::fromLocal8Bit(dir);
        QDir().mkpath(m_dir);
        ProjectTest::SetUp();
    }
    void save(QWidget& w, const char* name) {
        // Showing the widget and handling pending events lets it lay out and paint before the
        // grab.
        w.show();
        QCoreApplication::processEvents();
        const QString path = m_dir + QLatin1Char('/') + QLatin1String(name) + ".png";
        EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
    }
    // A chart of hues around the circle, lighter towards the last row.
    T2DArray<CCIEXYZ> chartColours(uint32_t cols, uint32_t rows) {
        const CCIEXYZ white = project->GetWhitePoint();
        T2DArray<CCIEXYZ> grid(cols, rows);
        for (uint32_t i = 0; i < cols; ++i) {
            for (uint32_t j = 0; j < rows; ++j) {
                // Row j gets hue 360 * j / rows, and column i gets lightness 40 + 15 * i, at
                // chroma 45 under the project's white.
                const double h = 360.0 * j / rows;
                grid.Set(i, j, CCIELCh(40.0 + 15.0 * i, 45.0, h).GetCIELab().GetCIEXYZ(white));
            }
        }
        return grid;
    }
    QString m_dir;
};

TEST_F(ChartScreenshots, ChartPaneAndReferenceDialog) {
    loadFlat();
    CChartDoc chart;
    T2DArray<CCIEXYZ> grey(1, 6);
    for (uint32_t j = 0; j < 6; ++j) {
        // Six greys with Y from 3 to 88 in steps of 17, with X and Z scaled by the D65 white's
        // ratios.
        const double y = 3.0 + 17.0 * j;
        grey.Set(0, j, CCIEXYZ(y * 0.9505, y, y * 1.089));
    }
    chart.SetXYZGrayScaleCurrent(grey);
    chart.SetXYZColorChartCurrent(chartColours(3, 6));
    chart.SetXYZColorChartReference(chartColours(3, 6));
    project->SetChartDoc(chart);

    ChartView pane;
    pane.awakeFromNib();
    pane.resize(660, 620);
    pane.SetProjectManage(project.get());
    pane.PrepareToShow();
    pane.GetDragItem();
    pane.UpdateViewData(false);
    save(pane, "chart_pane");

    EditChartDlg& dialog = *pane.chartPanel();
    dialog.setColorConverter(project.get());
    const T2DArray<CCIEXYZ> colours = chartColours(3, 6);
    dialog.setParam(&colours);
    // The runner stands in for the modal loop. It moves the hue and lightness sliders and saves
    // the dialog while it is up, then returns 0. The runner is cleared afterwards so that later
    // dialogs run normally.
    setModalRunner([&](QDialog& d) {
        dialog.hueSlider()->setValue(50);
        dialog.lightnessSlider()->setValue(120);
        save(d, "chart_reference_dialog");
        return 0;
    });
    dialog.DoModal();
    setModalRunner({});
}

} // namespace
} // namespace qv::test

// The chart correction pane over a real project manager: its controls and the document, the
// overlay it hands to the preview, sampling, flipping and the two colour dialogs.
#include "editors/ChartView.h"

#include "editors/ColorSearchDlg.h"
#include "editors/EditChartDlg.h"
#include "editors/StepperButtons.h"
#include "editors/ModalRunner.h"
#include "engine/ProjectFixture.h"
#include "support/QtTestApp.h"
#include "support/TypeInto.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace qv::test {
namespace {

// Patch k gets X = k + 1, Y = k + 2 and Z = k + 3, so every patch is distinct and a reordering
// shows up in X alone.
T2DArray<CCIEXYZ> numbered(uint32_t cols, uint32_t rows) {
    T2DArray<CCIEXYZ> grid(cols, rows);
    for (std::size_t k = 0; k < grid.m_vData.size(); ++k) {
        grid.m_vData[k] = CCIEXYZ(double(k) + 1.0, double(k) + 2.0, double(k) + 3.0);
    }
    return grid;
}

bool allZero(const T2DArray<CCIEXYZ>& grid) {
    for (const auto& p : grid.m_vData) {
        if (p[0] != 0.0 || p[1] != 0.0 || p[2] != 0.0) {
            return false;
        }
    }
    return true;
}

// Installs a runner for the editors' dialogs for the length of a scope.
class RunnerScope {
public:
    // setModalRunner returns the runner it replaces; the scope keeps it and puts it back on
    // destruction. A test that fails part-way therefore leaves no runner behind for later tests.
    explicit RunnerScope(ModalRunner runner) : m_previous(setModalRunner(std::move(runner))) {}
    ~RunnerScope() { setModalRunner(m_previous); }

private:
    ModalRunner m_previous;
};

class ChartPane : public ProjectTest {
protected:
    void SetUp() override {
        // The Qt application must exist before the project fixture and any widget are built.
        qtTestApp();
        ProjectTest::SetUp();
    }
    // A pane as the main window has it: built, given the project manager, shown and filled.
    std::unique_ptr<ChartView> showPane(bool withManager = true) {
        // Built in the order the main window uses. Without a manager, the pane is shown with no
        // project behind it.
        auto pane = std::make_unique<ChartView>();
        pane->awakeFromNib();
        pane->resize(660, 640);
        if (withManager) {
            pane->SetProjectManage(project.get());
        }
        pane->PrepareToShow();
        pane->GetDragItem();
        pane->UpdateViewData(false);
        return pane;
    }
    // Shows a document whose measured and reference colour grids are numbered cols x rows.
    std::unique_ptr<ChartView> showColourGrids(uint32_t cols, uint32_t rows) {
        CChartDoc loaded;
        loaded.SetXYZColorChartCurrent(numbered(cols, rows));
        loaded.SetXYZColorChartReference(numbered(cols, rows));
        project->SetChartDoc(loaded);
        return showPane();
    }
    template <class W> W* child(ChartView& pane, const char* name) {
        // A missing child is reported as a failure that names it, and the null pointer is still
        // returned.
        W* w = pane.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void type(ChartView& pane, const QString& text) {
        typeInto(child<QLineEdit>(pane, "m_EDGrayScale"), text);
    }
    // A 64 x 60 picture that darkens from left to right.
    void loadRamp() {
        // The grey value is 250 - 3x, so it falls from 250 at x 0 to 61 at x 63 on every row. The
        // picture is encoded as TIFF into the fixture's folder and loaded; Load must return 1.
        const std::string path = dir.file("ramp.tif");
        Bitmap bitmap;
        ASSERT_TRUE(bitmap.create(64, 60));
        for (int y = 0; y < 60; ++y) {
            uint8_t* row = bitmap.row(y);
            for (int x = 0; x < 64; ++x) {
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uint8_t(250 - 3 * x);
            }
        }
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(encodeTiff(bitmap, bytes));
        ASSERT_TRUE(writeBytes(path, bytes));
        signed char cancel = 0;
        ASSERT_EQ(project->Load(entryFor(path), 0, &cancel), 1);
    }
    CChartDoc& doc(ChartView& pane) { return pane.doc(); }
};

TEST_F(ChartPane, PopupAndOverlayFollowTheDocumentsSizes) {
    loadFlat();
    CChartDoc loaded;
    // 3 x 6 is entry 13 of the 15 sizes. The overlay's grids must cover the whole 64 x 60 image,
    // and the grey grid has 6 rows.
    loaded.SetColorChartSize(3, 6, CCIEXYZ(0, 0, 0));
    project->SetChartDoc(loaded);
    auto pane = showPane();
    auto* popup = child<QComboBox>(*pane, "m_nChartSize");
    EXPECT_EQ(popup->currentIndex(), 13);
    EXPECT_EQ(popup->count(), 15);
    const CChartDragItem2& overlay = *pane->dragItem();
    EXPECT_EQ(overlay.m_ColorChartGrid.GetColNum(), 3u);
    EXPECT_EQ(overlay.m_ColorChartGrid.GetRowNum(), 6u);
    EXPECT_EQ(overlay.m_ColorChartGrid.GetRect(), (CRect{0, 0, 64, 60}));
    EXPECT_EQ(overlay.m_GrayScaleGrid.GetRect(), (CRect{0, 0, 64, 60}));
    EXPECT_EQ(overlay.m_GrayScaleGrid.GetRowNum(), 6u);
    EXPECT_TRUE(overlay.m_fShowColorChart);
    EXPECT_TRUE(overlay.m_fShowGrayScale);
    const auto& shown = child<ColorChartView>(*pane, "m_CCKColorCurrent")->model().colours();
    EXPECT_EQ(shown.m_ColNum, 3u);
    EXPECT_EQ(shown.m_RowNum, 6u);

    // After a new document and a refresh, the 4 x 5 size moves the popup to entry 10 and gives the
    // overlay 4 columns.
    loaded.SetColorChartSize(4, 5, CCIEXYZ(0, 0, 0));
    project->SetChartDoc(loaded);
    pane->PrepareToShow();
    pane->UpdateViewData(false);
    EXPECT_EQ(popup->currentIndex(), 10);
    EXPECT_EQ(pane->dragItem()->m_ColorChartGrid.GetColNum(), 4u);
}

TEST_F(ChartPane, ALoadedSizeOutsideTheTableSurvivesOtherActions) {
    loadFlat();
    // The popup falls back to entry 13 for 2 x 2, 4 x 1 and 5 x 5. Ticking the boxes, previewing
    // and typing a grey count must still leave both colour grids at their loaded size and values.
    for (const auto& size : {std::pair<uint32_t, uint32_t>{2, 2}, {4, 1}, {5, 5}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        auto pane = showColourGrids(size.first, size.second);
        EXPECT_EQ(child<QComboBox>(*pane, "m_nChartSize")->currentIndex(), 13);
        child<QCheckBox>(*pane, "m_fAdjustBlackLevel")->click();
        child<QCheckBox>(*pane, "m_fGrayScale")->click();
        pane->OnBnClickedCbpreview();
        type(*pane, "8");
        T2DArray<CCIEXYZ> current, reference;
        doc(*pane).GetXYZColorChartCurrent(current);
        doc(*pane).GetXYZColorChartReference(reference);
        EXPECT_TRUE(CChartDoc::IsEqual(current, numbered(size.first, size.second)));
        EXPECT_TRUE(CChartDoc::IsEqual(reference, numbered(size.first, size.second)));
        EXPECT_EQ(doc(*pane).IsAdjustBlackLevel(), 1);
    }
}

TEST_F(ChartPane, PickingASizeClearsBothColourGrids) {
    loadFlat();
    auto pane = showColourGrids(3, 6);
    auto* popup = child<QComboBox>(*pane, "m_nChartSize");
    // Entry 5 is 3 columns by 4 rows. Activating it resizes both grids to 12 zeroed patches and
    // the overlay to 4 rows, and a single undo restores the old current grid.
    popup->setCurrentIndex(5);
    emit popup->activated(5);
    unsigned long cols = 0, rows = 0;
    doc(*pane).GetColorChartSize(cols, rows);
    EXPECT_EQ(cols, 3u);
    EXPECT_EQ(rows, 4u);
    T2DArray<CCIEXYZ> current, reference;
    doc(*pane).GetXYZColorChartCurrent(current);
    doc(*pane).GetXYZColorChartReference(reference);
    EXPECT_TRUE(allZero(current));
    EXPECT_EQ(reference.GetNum(), 12u);
    EXPECT_TRUE(allZero(reference));
    EXPECT_EQ(pane->dragItem()->m_ColorChartGrid.GetRowNum(), 4u);
    pane->DoUndo();
    doc(*pane).GetXYZColorChartCurrent(current);
    EXPECT_TRUE(CChartDoc::IsEqual(current, numbered(3, 6)));
}

TEST_F(ChartPane, GreyCountIsBoundedAndReDimensionsTheGreyGrid) {
    loadFlat();
    CChartDoc loaded;
    loaded.SetXYZGrayScaleCurrent(numbered(1, 6));
    project->SetChartDoc(loaded);
    auto pane = showPane();
    const struct {
        const char* typed;
        const char* shown;
        unsigned long rows;
    } cases[] = {{"0", "1", 1}, {"-3", "1", 1}, {"25", "20", 20}, {"nan", "1", 1},
                 {"inf", "1", 1}, {"9", "9", 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(*pane, c.typed);
        EXPECT_EQ(child<QLineEdit>(*pane, "m_EDGrayScale")->text(), c.shown);
        T2DArray<CCIEXYZ> grey;
        doc(*pane).GetXYZGrayScaleCurrent(grey);
        EXPECT_EQ(grey.m_ColNum, 1u);
        EXPECT_EQ(grey.m_RowNum, c.rows);
        EXPECT_TRUE(allZero(grey));
        EXPECT_EQ(pane->dragItem()->m_GrayScaleGrid.GetRowNum(), c.rows);
    }
    auto* stepper = child<qv::StepperButtons>(*pane, "m_SPGrayScale");
    EXPECT_EQ(stepper->value(), 9);
    // One step up from 9 writes 10 into the edit, and undo takes the edit back to 9.
    stepper->stepBy(1);
    EXPECT_EQ(child<QLineEdit>(*pane, "m_EDGrayScale")->text(), "10");
    EXPECT_EQ(pane->grayCount(), 10);
    pane->DoUndo();
    EXPECT_EQ(child<QLineEdit>(*pane, "m_EDGrayScale")->text(), "9");
}

TEST_F(ChartPane, FlippingReversesEveryPatch) {
    loadFlat();
    auto pane = showColourGrids(2, 3);
    child<QPushButton>(*pane, "m_BTCurrentFlip")->click();
    T2DArray<CCIEXYZ> current, reference;
    doc(*pane).GetXYZColorChartCurrent(current);
    doc(*pane).GetXYZColorChartReference(reference);
    ASSERT_EQ(current.m_ColNum, 2u);
    ASSERT_EQ(current.m_RowNum, 3u);
    // Reversing six patches moves X = k + 1 to index 5 - k, so index k reads 6 - k. The reference
    // grid stays as it was.
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(current.m_vData[k][0], double(6 - k)) << k;
    }
    EXPECT_TRUE(CChartDoc::IsEqual(reference, numbered(2, 3)));
    EXPECT_TRUE(pane->CanUndo());
}

TEST_F(ChartPane, SamplingStoresGreyFromDarkestAndRefusalChangesNothing) {
    loadRamp();
    auto pane = showPane();
    auto* button = child<QPushButton>(*pane, "m_BTGrayCurrent");
    T2DArray<CCIEXYZ> before;
    doc(*pane).GetXYZGrayScaleCurrent(before);

    // Display image 1, the before image, is not sampled. Display image 2 is sampled only while its
    // work image is unlocked, and a refusal leaves the grey grid and the undo state untouched.
    project->SwitchDispImage(1);
    button->click();
    EXPECT_FALSE(pane->CanUndo()) << "the before image is not sampled";

    project->SwitchDispImage(2);
    static_cast<TestProject&>(*project).m_WorkImage.Lock();
    button->click();
    static_cast<TestProject&>(*project).m_WorkImage.Unlock();
    EXPECT_FALSE(pane->CanUndo()) << "a refused measurement takes no undo copy";
    T2DArray<CCIEXYZ> after;
    doc(*pane).GetXYZGrayScaleCurrent(after);
    EXPECT_TRUE(CChartDoc::IsEqual(after, before));

    button->click();
    EXPECT_TRUE(pane->CanUndo());
    doc(*pane).GetXYZGrayScaleCurrent(after);
    ASSERT_EQ(after.m_RowNum, 6u);
    // The ramp's darkest column gives the smallest Y, so the stored greys rise with every row.
    for (std::size_t k = 1; k < after.m_vData.size(); ++k) {
        EXPECT_LT(after.m_vData[k - 1][1], after.m_vData[k][1]) << k;
    }

    // The colour chart keeps the overlay's order: left to right, lighter to darker.
    child<QPushButton>(*pane, "m_BTColorReference")->click();
    T2DArray<CCIEXYZ> reference;
    doc(*pane).GetXYZColorChartReference(reference);
    ASSERT_EQ(reference.GetNum(), 18u);
    EXPECT_GT(reference.Get(0, 0)[1], reference.Get(0, 5)[1]);
}

TEST_F(ChartPane, WithoutAProjectManagerEveryGridShowsOneBlackPatch) {
    // With no project, each of the four grids shows a single black patch, and flipping leaves
    // nothing to undo.
    auto pane = showPane(false);
    for (const char* name : {"m_CCKColorCurrent", "m_CCKColorReference", "m_CCKGrayCurrent",
                             "m_CCKGrayReference"}) {
        const auto& shown = child<ColorChartView>(*pane, name)->model().colours();
        ASSERT_EQ(shown.GetNum(), 1u) << name;
        EXPECT_EQ(shown.m_vData[0].red + shown.m_vData[0].green + shown.m_vData[0].blue, 0);
    }
    child<QPushButton>(*pane, "m_BTCurrentFlip")->click();
    EXPECT_FALSE(pane->CanUndo());
}

TEST_F(ChartPane, CtrlClickSearchesOnePatch) {
    loadFlat();
    CChartDoc loaded;
    // Black survives the search's trip through CIELAB exactly, so OK can leave it unchanged.
    T2DArray<CCIEXYZ> patches = numbered(3, 6);
    patches.Set(1, 2, CCIEXYZ(0, 0, 0));
    loaded.SetXYZColorChartCurrent(patches);
    project->SetChartDoc(loaded);
    auto pane = showPane();
    pane->show();
    pane->layout()->activate();
    auto* grid = child<ColorChartView>(*pane, "m_CCKColorCurrent");
    int runs = 0;
    int lighter = 0;
    int answer = 1;
    CCIEXYZ start, chosen;
    RunnerScope runner([&](QDialog& d) {
        ++runs;
        auto* search = qobject_cast<ColorSearchDlg*>(&d);
        EXPECT_NE(search, nullptr) << "a Ctrl-click opens the colour search";
        if (!search) {
            return 0;
        }
        start = search->getXYZ();
        if (lighter) {
            search->MoveOff(lighter, 0, 0);
        }
        chosen = search->getXYZ();
        return answer;
    });
    // The centre of patch (1,2) in the grid widget's coordinates, used for every click below.
    const QPoint patch12 = grid->GetPatternRect(1, 2).center().toPoint();

    // OK with the colour unchanged: nothing to undo.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::ControlModifier, patch12);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(start[1], 0.0);
    EXPECT_FALSE(pane->CanUndo());

    lighter = 10;
    answer = 0;
    // The search is moved lighter, then cancelled, so nothing is stored.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::ControlModifier, patch12);
    EXPECT_FALSE(pane->CanUndo()) << "cancelled";

    answer = 1;
    QTest::mouseClick(grid, Qt::LeftButton, Qt::ControlModifier, patch12);
    EXPECT_EQ(runs, 3);
    T2DArray<CCIEXYZ> current;
    doc(*pane).GetXYZColorChartCurrent(current);
    EXPECT_GT(chosen[1], 0.0);
    // The third run is OK after the move: only patch (1,2) takes the chosen colour, and a
    // neighbour keeps its numbered value.
    EXPECT_EQ(current.Get(1, 2)[1], chosen[1]);
    EXPECT_EQ(current.Get(1, 1)[1], numbered(3, 6).Get(1, 1)[1]);
    EXPECT_TRUE(pane->CanUndo());
}

TEST_F(ChartPane, CtrlClickOnAPatchTheDocumentLacksDoesNothing) {
    loadFlat();
    CChartDoc loaded;
    loaded.SetXYZColorChartCurrent(T2DArray<CCIEXYZ>(0, 0));
    project->SetChartDoc(loaded);
    auto pane = showPane();
    auto* grid = child<ColorChartView>(*pane, "m_CCKColorCurrent");
    grid->resize(200, 60);
    ASSERT_EQ(grid->model().colours().GetNum(), 1u) << "one black patch stands for the grid";
    int runs = 0;
    RunnerScope runner([&](QDialog&) { return ++runs, 1; });
    // The current grid is empty, so a Ctrl-press opens no dialog and leaves nothing to undo.
    pane->colorCurrentEvent({QPointF(100, 30), Qt::ControlModifier}, ColorChartView::kCauseDown);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(pane->CanUndo());
}

TEST_F(ChartPane, ClickEditsTheWholeGridThroughTheReferenceDialog) {
    loadFlat();
    CChartDoc loaded;
    // Every reference patch has the same grey, so halving the lightness must pull the last patch's
    // Y below half of 21.26.
    T2DArray<CCIEXYZ> grey(3, 6, CCIEXYZ(20, 21.26, 23));
    loaded.SetXYZColorChartReference(grey);
    project->SetChartDoc(loaded);
    auto pane = showPane();
    auto* grid = child<ColorChartView>(*pane, "m_CCKColorReference");
    grid->resize(240, 60);
    int lightness = 100;
    int result = 1;
    int runs = 0;
    RunnerScope runner([&](QDialog& d) {
        ++runs;
        auto& dlg = static_cast<EditChartDlg&>(d);
        // The slider starts at 100 on each run, so a cancelled change does not carry into the next
        // run.
        EXPECT_EQ(dlg.lightnessSlider()->value(), 100) << "every run starts at 100 %";
        dlg.lightnessSlider()->setValue(lightness);
        return result;
    });
    // OK without a change, then Cancel after a change: nothing stored.
    pane->colorReferenseEvent({QPointF(10, 10), Qt::NoModifier}, ColorChartView::kCauseDown);
    lightness = 50;
    result = 0;
    pane->colorReferenseEvent({QPointF(10, 10), Qt::NoModifier}, ColorChartView::kCauseDown);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(pane->CanUndo());

    result = 1;
    pane->colorReferenseEvent({QPointF(10, 10), Qt::NoModifier}, ColorChartView::kCauseDown);
    T2DArray<CCIEXYZ> reference;
    doc(*pane).GetXYZColorChartReference(reference);
    ASSERT_EQ(reference.GetNum(), 18u);
    EXPECT_LT(reference.Get(2, 5)[1], 21.26 * 0.5);
    EXPECT_TRUE(pane->CanUndo());
    T2DArray<CCIEXYZ> current;
    doc(*pane).GetXYZColorChartCurrent(current);
    EXPECT_TRUE(allZero(current)) << "only the clicked grid changes";
}

TEST_F(ChartPane, TheHintShowsWhileThePointerIsOverAColourGrid) {
    auto pane = showPane(false);
    auto* hint = child<QLabel>(*pane, "m_STMsg");
    EXPECT_FALSE(hint->isVisibleTo(pane.get()));
    // Entering one grid shows the hint, and leaving the other grid hides it, so both grids drive
    // the same label.
    pane->colorCurrentEvent({}, ColorChartView::kCauseEntered);
    EXPECT_TRUE(hint->isVisibleTo(pane.get()));
    pane->colorReferenseEvent({}, ColorChartView::kCauseExited);
    EXPECT_FALSE(hint->isVisibleTo(pane.get()));
}

TEST_F(ChartPane, ResetAndUseBoxesDriveTheGroups) {
    loadFlat();
    auto pane = showPane();
    // Unticking the colour chart box disables the popup, its label and the grid. It also clears
    // the document's flag and the overlay's flag.
    child<QCheckBox>(*pane, "m_fColorChart")->click();
    EXPECT_FALSE(child<QComboBox>(*pane, "m_nChartSize")->isEnabled());
    EXPECT_FALSE(child<QLabel>(*pane, "colorTxt")->isEnabled());
    EXPECT_FALSE(child<ColorChartView>(*pane, "m_CCKColorCurrent")->model().enabled());
    EXPECT_EQ(doc(*pane).GetUseColorChart(), 0);
    EXPECT_FALSE(pane->dragItem()->m_fShowColorChart);
    type(*pane, "12");
    // Reset ticks the box again and restores 6 greys, and a single undo brings back the 12 typed
    // before it.
    pane->OnBnClickedBtreset();
    EXPECT_TRUE(child<QComboBox>(*pane, "m_nChartSize")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(*pane, "m_EDGrayScale")->text(), "6");
    EXPECT_EQ(doc(*pane).GetUseColorChart(), 1);
    pane->DoUndo();
    EXPECT_EQ(child<QLineEdit>(*pane, "m_EDGrayScale")->text(), "12");
}

} // namespace
} // namespace qv::test

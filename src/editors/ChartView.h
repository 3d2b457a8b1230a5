#pragma once

#include "editors/CChartDragItem.h"
#include "editors/ColorChartView.h"
#include "editors/StageView.h"
#include "engine/CProjectManage.h"
#include "engine/docs/CChartDoc.h"

#include <functional>
#include <memory>

class ColorSearchDlg;
class EditChartDlg;
class hbImageView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {
class StepperButtons;
}

// The chart correction pane (stage 1): the grey scale's patch count and the colour chart's
// size, grids over the preview that mark where their patches are sampled, sampling, flipping,
// the reference chart dialog for a whole grid (click) and the colour search for one patch
// (Ctrl-click), with four patch grids showing the measured and the target colours.
class ChartView : public StageViewOf<CChartDoc, &CProjectManage::SetChartDoc> {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);
    ~ChartView() override;

    void UpdateViewData(bool save) override;
    CBaseDragItem* GetDragItem() override;

    static void ChartSizeToColRow(int index, unsigned long& cols, unsigned long& rows);
    static bool ColRowToChartSize(int& index, unsigned long cols, unsigned long rows);

    void chkGrayscale();
    void chkColorChart();
    void ConvertXYZtoDPRGB(const T2DArray<CCIEXYZ>& xyz, T2DArray<RGBColor>& rgb) const;
    void colorCurrentEvent(const ChartMouseReport& report, int cause);
    void colorReferenseEvent(const ChartMouseReport& report, int cause);

    void OnChangeGray(bool hasSender);
    void OnBnClickedSPgrayscale();
    void OnBnClickedCbgrayscale();
    void OnBnClickedCbcolorchart();
    void OnBnClickedCbadjustblacklevel();
    void OnBnClickedCbadjustwhitelevel();
    void OnCbnSelchangeCmbcolorchart();
    void OnBnClickedCbgrayrandam();
    void OnBnClickedCbcolorrandam();
    void OnBnClickedBtgraycurrent();
    void OnBnClickedBtcolorcurrent();
    void OnBnClickedBtcolorreference();
    void OnBnClickedBtcurrentflip();
    void OnBnClickedBtreferenceflip();
    void OnBnClickedBtcancell() { cancelCommon(); }
    void OnBnClickedBtreset() { resetCommon(); }

    bool colEditPanel();
    bool colSelectPanel();
    void OnChartChangeCansel();
    void OnColSelectCancel();
    void OnChartChangeOK() {}

    EditChartDlg* chartPanel() const { return m_chartPanel; }
    ColorSearchDlg* colorSearchPanel() const { return colorSearchDlg; }
    CChartDragItem2* dragItem() const { return pDragItem.get(); }
    int grayCount() const { return m_nGrayCount; }

protected:
    void setupControls() override;
    void prepareExtras() override;
    void resetControls() override;

private:
    enum class ColourGrid { Current, Reference };
    void colourEvent(ColourGrid which, const ChartMouseReport& report, int cause);
    T2DArray<CCIEXYZ> colourGrid(ColourGrid which) const;
    void setColourGrid(ColourGrid which, const T2DArray<CCIEXYZ>& grid);
    // The colour search on one patch: true with the chosen colour in xyz when it ended with OK.
    bool searchColour(CCIEXYZ& xyz);
    void sample(bool grey, ColourGrid which);
    void flip(ColourGrid which);
    void showGrid(ColorChartView* view, const T2DArray<CCIEXYZ>& xyz) const;
    bool canSample() const;
    void refreshPreview();
    // Undo copy (when asked), controls into the document, document back, preview.
    void checkAction(bool undo, bool preview);

    CChartDoc& chart() { return doc(); }

    EditChartDlg* m_chartPanel = nullptr;
    ColorSearchDlg* colorSearchDlg = nullptr;
    QLabel* colorTxt = nullptr;
    hbImageView* imgView = nullptr;
    ColorChartView* m_CCKColorCurrent = nullptr;
    ColorChartView* m_CCKColorReference = nullptr;
    ColorChartView* m_CCKGrayCurrent = nullptr;
    ColorChartView* m_CCKGrayReference = nullptr;
    QLineEdit* m_EDGrayScale = nullptr;
    QCheckBox* m_fAdjustBlackLevel = nullptr;
    QCheckBox* m_fAdjustWhiteLevel = nullptr;
    QCheckBox* m_fColorChart = nullptr;
    QCheckBox* m_fColorRandom = nullptr;
    QCheckBox* m_fGrayRandom = nullptr;
    QCheckBox* m_fGrayScale = nullptr;
    QComboBox* m_nChartSize = nullptr;
    qv::StepperButtons* m_SPGrayScale = nullptr;
    QPushButton* m_BTGrayCurrent = nullptr;
    QPushButton* m_BTColorCurrent = nullptr;
    QPushButton* m_BTColorReference = nullptr;
    QPushButton* m_BTCurrentFlip = nullptr;
    QPushButton* m_BTReferenceFlip = nullptr;
    QLabel* m_STMsg = nullptr;
    int m_nGrayCount = qv::kDefaultGrayCount;
    std::unique_ptr<CChartDragItem2> pDragItem;
    // The user picked a chart size since the controls were last read: only then are the
    // colour grids re-dimensioned, so a loaded size the popup cannot show keeps its values.
    bool m_fChartSizePicked = false;
};

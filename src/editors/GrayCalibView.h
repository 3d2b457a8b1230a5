#pragma once

#include "editors/StageView.h"
#include "engine/CProjectManage.h"
#include "engine/docs/CGrayCalibDoc.h"
#include "foundation/CCIELab.h"

#include <cstdint>
#include <vector>

class GrayHistView;
class MultiSlider;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qv {
class ValueStepper;
}

// The tone stage's pane: a levels-and-gamma curve edited in five fields and on two sliders, or
// a free curve of 1 to 20 points edited in fields and by dragging the points in the graph, which
// shows the image's lightness histogram under the curve.
class GrayCalibView : public StageViewOf<CGrayCalibDoc, &CProjectManage::SetGrayCalibDoc> {
    Q_OBJECT
public:
    explicit GrayCalibView(QWidget* parent = nullptr);
    ~GrayCalibView() override;

    void UpdateViewData(bool save) override;

    // Level fields; they take the undo copy whatever the sender.
    void OnEnChangeEdinblack();
    void OnEnChangeEdingamma();
    void OnEnChangeEdinwhite();
    void OnEnChangeEdoutblack();
    void OnEnChangeEdoutwhite();
    // Free-curve fields and their step buttons.
    void OnEnChangeEdgraycount();
    void OnEnChangeEdgraynumber();
    void OnEnChangeEdgrayvalue();
    void OnBnClickedSPgraycount();
    void OnBnClickedSPgraynumber();
    void OnBnClickedSPgrayvalue();
    void OnBnClickedCbfreegamma();
    void chkFreeCalib();
    void OnBnClickedBtlinkgrayscale();
    // Slider and graph messages.
    void OnMSLIn(std::vector<int>* positions, int index);
    void OnMSLOut(std::vector<int>* positions, int index);
    void OnHST(int num, double* value);
    void SetHistgram(const std::vector<uint32_t>& counts);
    void SetClickedLab(const CCIELab& lab);

    void OnBnClickedBtcancel() { cancelCommon(); }
    void OnBnClickeBtreset() { resetCommon(); }

    int grayNumber() const { return m_GrayNumber; }
    unsigned short tempWhite() const { return m_TempWhite; }
    const std::vector<double>& chartGrayScale() const { return m_vChartGrayScale; }

    // Outlets.
    GrayHistView* m_HST = nullptr;
    MultiSlider* m_MSLOut = nullptr;
    MultiSlider* m_MSLIn = nullptr;
    QLineEdit* m_EDInBlack = nullptr;
    QLineEdit* m_EDInGamma = nullptr;
    QLineEdit* m_EDInWhite = nullptr;
    QLineEdit* m_EDOutBlack = nullptr;
    QLineEdit* m_EDOutWhite = nullptr;
    QLineEdit* m_EDGrayCount = nullptr;
    QLineEdit* m_EDGrayNumber = nullptr;
    QLineEdit* m_EDGrayValue = nullptr;
    QCheckBox* m_CBFreeGamma = nullptr;
    QPushButton* m_BTLinkGrayScale = nullptr;
    qv::ValueStepper* m_SPGrayCount = nullptr;
    qv::ValueStepper* m_SPGrayNumber = nullptr;
    qv::ValueStepper* m_SPGrayValue = nullptr;

protected:
    void setupControls() override;
    void prepareExtras() override;
    void resetControls() override;

private:
    void levelField(QLineEdit* field, int kind);
    // The start and release of a slider drag, shared by both sliders (one undo copy per drag);
    // true for the release.
    bool sliderMessage(int index);
    // The document follows the knobs at once; the graph and knobs show it.
    void followSliders();
    void showGraph();
    void setKnobsFromRecord(const _GrayCalibDocData& d);

    unsigned short m_TempWhite = 6500;
    std::vector<double> m_vChartGrayScale;
    int m_GrayNumber = 1;
    bool bDragging = false;
};

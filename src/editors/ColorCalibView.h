#pragma once

#include "editors/StageView.h"
#include "engine/CProjectManage.h"
#include "engine/docs/CColorCalibDoc.h"
#include "foundation/CCIELab.h"
#include "foundation/CCIEXYZ.h"

#include <cstdint>
#include <vector>

class ColorCalibCSCView;
class MultiSlider;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qv {
class ValueStepper;
}

// The colour stage's pane: a white correction (offset and direction, in fields, on two sliders
// or picked from the image) and a hue and chroma correction, either twelve hues turned and scaled
// together (fixed mode) or 3 to 24 colours moved one by one (free mode), edited in fields and by
// dragging the marks of the colour circle.
class ColorCalibView : public StageViewOf<CColorCalibDoc, &CProjectManage::SetColorCalibDoc> {
    Q_OBJECT
public:
    explicit ColorCalibView(QWidget* parent = nullptr);
    ~ColorCalibView() override;

    void UpdateViewData(bool save) override;
    void PrepareToHide(bool ok) override;

    // Text fields; hasSender false is a call from the pane's own step buttons.
    void OnEnChangeEddirection(bool hasSender = true);
    void OnEnChangeEdoffset(bool hasSender = true);
    void OnEnChangeEdhueall();
    void OnEnChangeEdsatall();
    void OnEnChangeEdsat();
    void OnEnChangeEdstartpos();
    void OnEnChangeEdcolorcount();
    void OnEnChangeEdcolornumber();
    void OnEnChangeEdhue();
    void OnBnClickedSPcolorcount();
    void OnBnClickedSPcolornumber();
    void OnBnClickedSPhue();
    void OnBnClickedSPsat();
    void OnBnClickedSPstartpos();
    // Slider messages and the sliders' own actions.
    void OnMSLDirection(std::vector<int>* positions, int index);
    void OnMSLOffset(std::vector<int>* positions, int index);
    void OnMSLDirection();
    void OnMSLOffset();
    void OnCSC(bool end);
    void OnBnClickedCbfreegamma();
    void chkFreeCalib();
    void OnBnClickedCbwhite();
    void SetWhiteXYZ(const CCIEXYZ& picked);
    void OnBnClickedBtlinkcolorchart();
    void SetHistgram(const std::vector<uint32_t>& counts);
    void SetClickedLab(const CCIELab& lab);

    void OnBnClickedBtcancel() { cancelCommon(); }
    void OnBnClickedRtreset() { resetCommon(); }

    int colorNumber() const { return m_ColorNumber; }
    const std::vector<_TwoCIELCh>& chartColorData() const { return m_vChartColorData; }

    // Outlets.
    QPushButton* m_BTLinkColorChart = nullptr;
    QCheckBox* m_CBFreeCalib = nullptr;
    QCheckBox* m_CBWhite = nullptr;
    ColorCalibCSCView* m_CSC = nullptr;
    QLineEdit* m_EDColorCount = nullptr;
    QLineEdit* m_EDColorNumber = nullptr;
    QLineEdit* m_EDDirection = nullptr;
    QLineEdit* m_EDOffset = nullptr;
    QLineEdit* m_EDHue = nullptr;
    QLineEdit* m_EDSat = nullptr;
    QLineEdit* m_EDHueAll = nullptr;
    QLineEdit* m_EDSatAll = nullptr;
    QLineEdit* m_EDStartPos = nullptr;
    MultiSlider* m_MSLDirection = nullptr;
    MultiSlider* m_MSLOffset = nullptr;
    qv::ValueStepper* m_SPColorCount = nullptr;
    qv::ValueStepper* m_SPColorNumber = nullptr;
    qv::ValueStepper* m_SPHue = nullptr;
    qv::ValueStepper* m_SPSat = nullptr;
    qv::ValueStepper* m_SPStartPos = nullptr;

protected:
    void setupControls() override;
    void prepareExtras() override;
    void resetControls() override { chkFreeCalib(); }

private:
    // The shape every bounded field shares: undo copy, bound, document round trip, preview.
    void boundedField(QLineEdit* field, bool takeUndo, std::optional<double> bounded,
                      qv::ValueStepper* stepper = nullptr);
    void sliderMessage(QLineEdit* field, std::vector<int>* positions, int index);
    void placeWhite();

    int m_ColorNumber = 1;
    std::vector<_TwoCIELCh> m_vChartColorData;
    bool bDragging = false;
};

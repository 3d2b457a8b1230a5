#pragma once

#include "editors/CTrimmingDragItem.h"
#include "editors/StageView.h"
#include "editors/TrimmingModel.h"
#include "engine/CProjectManage.h"
#include "engine/docs/CTrimmingDoc.h"

#include <memory>

class HVRatioDlg;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qv {
class StepperButtons;
}

// The crop-and-resize stage's pane: a crop rectangle in pixels of the stage's image, its aspect
// (fixed, free, the image's own or one of three custom ratios) and an output size in pixels or
// in millimetres at a resolution. Its drag handle draws the crop over the after preview. The
// preview always shows the crop, whatever the preview box says.
class TrimmingView : public StageViewOf<CTrimmingDoc, &CProjectManage::SetTrimmingDoc>,
                     public TrimmingDragOwner {
    Q_OBJECT
public:
    explicit TrimmingView(QWidget* parent = nullptr);
    ~TrimmingView() override;

    CBaseDragItem* GetDragItem() override;
    void UpdateViewData(bool save) override;
    void AutoPreview() override;
    void PrepareToHide(bool ok) override;
    void SetUndoDoc(CBaseDoc* doc) override { StageView::SetUndoDoc(doc); }

    bool GetRatio(long type, long imageW, long imageH, long& w, long& h) const;
    void CalcMaxLayout(long W, long H, long rw, long rh, long& x, long& y, long& w,
                       long& h) const;
    long CalcTrimmingWidth(long height) override;
    long CalcTrimmingHeight(long width) override;
    void SetDlgItemRange();
    void trimEditUpdate(const qv::RectD& rect) override;
    void sizeEditUpdate(const qv::RectD& rect) override;

    // Actions.
    void OnBnClickedBtcancel() { cancelCommon(); }
    void OnBnClickedBtreset();
    void OnCbnSelchangeCbmTrmRatioType();
    void OnBnClickedBteditratio();
    void OnEnChangeEDTrmPosX(bool hasSender = true);
    void OnEnChangeEDTrmPosY(bool hasSender = true);
    void OnEnChangeEDTrmWidth(bool hasSender = true);
    void OnEnChangeEDTrmHeight(bool hasSender = true);
    void OnEnChangeEDSizePixelWidth(bool hasSender = true);
    void OnEnChangeEDSizePixelHeight(bool hasSender = true);
    void OnEnChangeEDSizeMMWidth(bool hasSender = true);
    void OnEnChangeEDSizeMMHeight(bool hasSender = true);
    void OnEnChangeEDSizeDPI(bool hasSender = true);
    void OnBnClickedCbsizeratiofix();
    void OnBnClickedDSizeMM();
    void OnBnClickedDSizePixel();

    const qv::TrimCustomRatios& customRatios() const { return m_customs; }
    HVRatioDlg* ratioDialog() const { return hvRatioDlg; }

    // Controls, named as in the interface.
    QPushButton* m_BTEDitRatio = nullptr;
    QCheckBox* m_CBSizeRatioFix = nullptr;
    QComboBox* m_CMBTrimRatioType = nullptr;
    QLineEdit* m_EDSizeDPI = nullptr;
    QLineEdit* m_EDSizeMMHeight = nullptr;
    QLineEdit* m_EDSizeMMWidth = nullptr;
    QLineEdit* m_EDSizePixelHeight = nullptr;
    QLineEdit* m_EDSizePixelWidth = nullptr;
    QLineEdit* m_EDTrimHeight = nullptr;
    QLineEdit* m_EDTrimPosY = nullptr;
    QLineEdit* m_EDTrimWidth = nullptr;
    QLineEdit* m_EDTrimPosX = nullptr;
    QButtonGroup* m_nSizeMode = nullptr;
    qv::StepperButtons* m_SPSizeDPI = nullptr;
    qv::StepperButtons* m_SPSizeMMHeight = nullptr;
    qv::StepperButtons* m_SPSizeMMWidth = nullptr;
    qv::StepperButtons* m_SPSizePixelHeight = nullptr;
    qv::StepperButtons* m_SPSizePixelWidth = nullptr;
    qv::StepperButtons* m_SPTrimHeight = nullptr;
    qv::StepperButtons* m_SPTrimPosX = nullptr;
    qv::StepperButtons* m_SPTrimPosY = nullptr;
    qv::StepperButtons* m_SPTrimWidth = nullptr;

protected:
    void setupControls() override;
    void prepareExtras() override;

private:
    qv::TrimmingFields readFields() const;
    void writeFields(const qv::TrimmingFields& f);
    void fitToImage(signed char reset);
    // A stepper's value into its field, then the field's action as a step (one undo copy).
    void stepInto(QLineEdit* field, const QString& text, void (TrimmingView::*action)(bool));
    void readAndShow();

    HVRatioDlg* hvRatioDlg = nullptr;
    std::unique_ptr<CTrimmingDragItem> pDragItem;
    qv::TrimCustomRatios m_customs;
    std::unique_ptr<qv::TrimmingModel> m_model;
};

#include "editors/StageView.h"

#include "engine/CProjectManage.h"
#include "engine/docs/CBaseDoc.h"
#include "platform/UserDefaults.h"
#include "shell/CSetupCallbackForFileLoad.h"
#include "shell/ShellController.h"

#include <QCheckBox>
#include <QLineEdit>

StageView::StageView(short stageIndex, int previewBit, QWidget* parent)
    : ViewCommon(parent), m_stage(stageIndex), m_previewBit(previewBit) {}

StageView::~StageView() {
    // A field that has the focus ends its edit when the children are deleted, after the pane's
    // own part is gone: no field action may run then.
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        field->blockSignals(true);
    }
}

void StageView::awakeFromNib() {
    m_pDoc.reset(newDocument());
    setupControls();
    const int state = qv::UserDefaults::standard().getInt("PreviewState", 0);
    if (m_fPreview && m_previewBit != 0 && (state & m_previewBit) != 0) {
        const QSignalBlocker quiet(m_fPreview);
        m_fPreview->setChecked(false);
    }
}

void StageView::setPreviewBox(QCheckBox* box) {
    m_fPreview = box;
    if (box) {
        connect(box, &QCheckBox::clicked, this, [this] { OnBnClickedCbpreview(); });
    }
}

bool StageView::getPreviewState() const { return !m_fPreview || m_fPreview->isChecked(); }

void StageView::sendEditDoc() {
    if (!m_pPM) {
        return;
    }
    if (getPreviewState()) {
        m_pPM->SetEditDoc(m_pDoc.get());
    } else {
        const std::unique_ptr<CBaseDoc> neutral(newDocument());
        m_pPM->SetEditDoc(neutral.get());
    }
}

void StageView::PrepareToShow() {
    if (m_pPM) {
        const short shown = m_pPM->GetDispImage();
        procProgCon* panel = appCon ? appCon->getProcProgCon() : nullptr;
        {
            CSetupCallbackForViewChange scope(m_pPM, m_stage, panel, 0);
            m_pPM->SwitchStage(m_stage, shown, 0);
            if (const CBaseDoc* managed = m_pPM->GetStageDoc(m_stage)) {
                takeFromManager(*managed);
            }
            sendEditDoc();
            EditEnableflg = 1;
        }
    }
    prepareExtras();
}

void StageView::PrepareToHide(bool ok) {
    if (!m_pPM) {
        return;
    }
    m_pPM->SetEditDoc(nullptr);
    if (ok) {
        commitToManager(*m_pPM);
    }
}

void StageView::AutoPreview() {
    if (m_pPM && getPreviewState()) {
        m_pPM->SetEditDoc(m_pDoc.get());
    }
}

bool StageView::beginEdit(bool isField, bool hasSender) {
    if (isField && !EditEnableflg) {
        return false;
    }
    if (!isField || hasSender) {
        SetUndoDoc(m_pDoc.get());
    }
    return true;
}

void StageView::finishEdit() {
    UpdateViewData(true);
    UpdateViewData(false);
    AutoPreview();
}

void StageView::OnBnClickedCbpreview() {
    UpdateViewData(true);
    sendEditDoc();
    OnPreview(getPreviewState());
    UpdateViewData(false);
}

void StageView::OnBnClickedBtok() {
    // A field being edited delivers its text when it loses focus.
    QWidget* window = appCon ? appCon->viewWindow() : nullptr;
    if (!window) {
        window = this->window();
    }
    if (QWidget* focused = window ? window->focusWidget() : nullptr) {
        focused->clearFocus();
    }
    UpdateViewData(true);
    EditEnableflg = 0;
    DoOk();
    if (appCon) {
        appCon->OnViewOKCommon(this);
    }
}

void StageView::cancelCommon() {
    EditEnableflg = 0;
    DoCancel();
    if (appCon) {
        appCon->OnViewCancelCommon(this);
    }
}

void StageView::resetCommon() {
    if (!m_pDoc) {
        return;
    }
    SetUndoDoc(m_pDoc.get());
    resetControls();
    m_pDoc->Init();
    UpdateViewData(false);
    AutoPreview();
}

void StageView::OnBnClickedBtloaddoc() { OnLoadDoc(); }

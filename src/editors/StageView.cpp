#include "editors/StageView.h"

#include "editors/FieldNumber.h"
#include "editors/FieldText.h"
#include "engine/CProjectManage.h"
#include "engine/docs/CBaseDoc.h"
#include "platform/UserDefaults.h"
#include "shell/CSetupCallbackForFileLoad.h"
#include "shell/HuebrimWindow.h"
#include "shell/ShellController.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>

StageView::StageView(short stageIndex, int previewBit, QWidget* parent)
    : ViewCommon(parent), m_stage(stageIndex), m_previewBit(previewBit) {}

StageView::~StageView() {
    // A field that has the focus ends its edit when the children are deleted, after the pane's
    // own part is gone: no field action may run then.
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        field->blockSignals(true);
        field->removeEventFilter(this);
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

void StageView::SetUndoDoc(CBaseDoc* doc) {
    if (!m_fieldAction) {
        ViewCommon::SetUndoDoc(doc);
        return;
    }
    // The first request of the action holds the state before it.
    if (!m_fieldUndoAsked) {
        m_fieldUndoAsked = true;
        m_fieldUndo.reset(doc ? doc->NewClone() : nullptr);
    }
}

void StageView::connectField(QLineEdit* field, std::function<void()> action) {
    field->installEventFilter(this);
    connect(field, &QLineEdit::editingFinished, this,
            [this, field, action = std::move(action)] { fieldEdited(field, action); });
}

void StageView::fieldEdited(QLineEdit* field, const std::function<void()>& action) {
    // Code sets a field's text through setText, which clears the flag; typing sets it.
    if (!field->isModified() || m_fieldAction) {
        return;
    }
    field->setModified(false);
    const auto shown = m_shownText.constFind(field);
    if (shown != m_shownText.cend() &&
        qv::fieldDouble(shown->toStdString()) == qv::fieldDoubleOf(field)) {
        qv::setFieldText(field, *shown);
        return;
    }
    m_fieldAction = true;
    m_fieldUndoAsked = false;
    action();
    m_fieldAction = false;
    if (!m_fieldUndoAsked) {
        return;
    }
    m_fieldUndoAsked = false;
    const std::unique_ptr<CBaseDoc> before = std::move(m_fieldUndo);
    if (!before || !m_pDoc || !before->IsEqual(m_pDoc.get())) {
        ViewCommon::SetUndoDoc(before.get());
    }
}

bool StageView::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field) {
        return ViewCommon::eventFilter(watched, event);
    }
    // Every change a user makes (keys, input method, a drop, the context menu's paste) comes
    // through an event while the field still holds what the pane showed.
    if (!field->isModified()) {
        m_shownText.insert(field, field->text());
    }
    const QEvent::Type type = event->type();
    if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) &&
        HuebrimWindow::isUndoOrRedoKey(static_cast<QKeyEvent*>(event))) {
        // Left unclaimed, the key goes to the window's Undo or Redo item; a press that still
        // reaches the field (no window, the item disabled) does nothing rather than undo the
        // field's text behind the pane's back.
        event->ignore();
        return true;
    }
    return ViewCommon::eventFilter(watched, event);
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

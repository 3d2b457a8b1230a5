/*
 * Implements the pane base: CStFlag's scoped flag, default hooks that do nothing, and single-level
 * undo with at most one owned clone in each of the undo and redo slots. Undo, redo, reset and load
 * change the document from DocPtr, then refresh the controls through UpdateViewData(false), run
 * AutoPreview and, except for reset and load, call UpdateUndoRedo. Redraws, settings, window moves
 * and cursor requests all go to the attached view m_pView and do nothing without it.
 */
#include "shell/ViewCommon.h"

#include "engine/CProjectManage.h"
#include "engine/docs/CBaseDoc.h"
#include "foundation/CIniFile.h"
#include "platform/StringTable.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/PathText.h"

CStFlag::CStFlag(bool* flag) : m_pFlag(flag) {
    if (m_pFlag) {
        *m_pFlag = true;
    }
}

CStFlag::~CStFlag() {
    if (m_pFlag) {
        *m_pFlag = false;
    }
}

namespace {
// The project manager's cursor codes.
constexpr int kCursorSpoit = 7;
constexpr int kCursorNormal = 8;
} // namespace

ViewCommon::ViewCommon(QWidget* parent) : QWidget(parent) {}

// The pane owns both clones; replaceUndo and replaceRedo delete the old clone before storing a new
// one.
ViewCommon::~ViewCommon() {
    delete m_pUndoDoc;
    delete m_pRedoDoc;
}

void ViewCommon::PrepareToShow() {}
void ViewCommon::PrepareToHide(bool) {}
CBaseDragItem* ViewCommon::GetDragItem() { return nullptr; }
void ViewCommon::AutoPreview() {}
CBaseDoc* ViewCommon::DocPtr() { return nullptr; }
void ViewCommon::WriteIni(const std::string&) {}
void ViewCommon::DoOk() {}
void ViewCommon::DoCancel() {}
void ViewCommon::OnPreview(bool) {}
void ViewCommon::UpdateReq() {}
void ViewCommon::UpdateUndoRedo() {}
std::string ViewCommon::GetSection() const { return {}; }
bool ViewCommon::GetPreview() const { return true; }
void ViewCommon::SetPreview(bool) {}

void ViewCommon::RedrawView() {
    if (m_pView) {
        m_pView->update();
    }
}

void ViewCommon::UpdateViewData(bool save) {
    // A data-to-controls pass returns at once if another such pass is already under way.
    if (m_fNowUpdating) {
        return;
    }
    if (save) {
        RedrawView();
        return;
    }
    // The flag drops when this scope ends, even if RedrawView throws.
    CStFlag updating(&m_fNowUpdating);
    RedrawView();
}

void ViewCommon::replaceUndo(CBaseDoc* doc) {
    delete m_pUndoDoc;
    m_pUndoDoc = doc;
}

void ViewCommon::replaceRedo(CBaseDoc* doc) {
    delete m_pRedoDoc;
    m_pRedoDoc = doc;
}

// A null doc empties the undo slot. Any new undo state drops the redo slot.
void ViewCommon::SetUndoDoc(CBaseDoc* doc) {
    replaceUndo(doc ? doc->NewClone() : nullptr);
    replaceRedo(nullptr);
    UpdateUndoRedo();
}

void ViewCommon::ClearUndoDoc() {
    replaceUndo(nullptr);
    replaceRedo(nullptr);
    UpdateUndoRedo();
}

void ViewCommon::DoUndo() {
    CBaseDoc* doc = DocPtr();
    if (!doc || !m_pUndoDoc) {
        return;
    }
    // The current state moves into redo and the stored clone is restored. Undo is then emptied, so
    // one level toggles between undo and redo.
    replaceRedo(doc->NewClone());
    doc->Copy(m_pUndoDoc);
    replaceUndo(nullptr);
    UpdateViewData(false);
    AutoPreview();
    UpdateUndoRedo();
}

void ViewCommon::DoRedo() {
    CBaseDoc* doc = DocPtr();
    // Redo runs only while undo is empty. Otherwise replaceUndo would delete a clone that could
    // still be undone.
    if (!doc || m_pUndoDoc || !m_pRedoDoc) {
        return;
    }
    replaceUndo(doc->NewClone());
    doc->Copy(m_pRedoDoc);
    replaceRedo(nullptr);
    UpdateViewData(false);
    AutoPreview();
    UpdateUndoRedo();
}

void ViewCommon::OnReset() {
    CBaseDoc* doc = DocPtr();
    if (!doc) {
        return;
    }
    // The state before Init is stored so a reset can be undone.
    SetUndoDoc(doc);
    doc->Init();
    UpdateViewData(false);
    AutoPreview();
}

void ViewCommon::LoadDoc(const std::string& path) {
    CBaseDoc* doc = DocPtr();
    if (!doc) {
        return;
    }
    SetUndoDoc(doc);
    doc->Load(path.c_str());
    UpdateViewData(false);
    AutoPreview();
}

void ViewCommon::OnLoadDoc() {
    const auto chosen = qv::fileChooser().chooseFile(
        QString::fromStdString(qv::localizedString("OpenHBPFile")), {QStringLiteral("hbp")},
        QString(), this);
    if (!chosen) {
        return;
    }
    // The path is kept even when DocPtr is null and nothing loads.
    m_pDocPath = qv::pathFromQString(*chosen);
    LoadDoc(m_pDocPath);
}

void ViewCommon::OnShow(bool show) {
    if (!m_fInitDone) {
        return;
    }
    if (show) {
        UpdateViewData(false);
        return;
    }
    // Hiding first pushes the controls into the data, then drops both clones.
    UpdateViewData(true);
    ClearUndoDoc();
}

void ViewCommon::ReadIni(const std::string& settingsPath) {
    if (!m_pView) {
        return;
    }
    const std::string section = m_pView->GetSection();
    if (section.empty()) {
        return;
    }
    CIniFile ini(settingsPath);
    // The view's current preview setting is the default when its section has no fPreview.
    const int preview = ini.ReadInt(section, "fPreview", m_pView->GetPreview() ? 1 : 0);
    m_pView->SetPreview(preview != 0);
}

void ViewCommon::OffsetPos(unsigned short, int left, int top, int right, int bottom) {
    if (!m_pView) {
        return;
    }
    QWidget* w = m_pView->window();
    QRect g = w->geometry();
    // For example, a window at y 100 with height 50, given top 5 and bottom 30, moves to y 65 and
    // grows to height 80. Its bottom edge then lands at 145, the old bottom minus top.
    g.translate(left, -top - bottom);
    g.setWidth(g.width() + right);
    g.setHeight(g.height() + bottom);
    w->setGeometry(g);
}

void ViewCommon::RequestSpoitCursor() {
    if (m_pView && m_pPM) {
        m_pPM->setCursor(kCursorSpoit);
    }
}

void ViewCommon::RequestNormalCursor() {
    if (m_pView && m_pPM) {
        m_pPM->setCursor(kCursorNormal);
    }
}

bool ViewCommon::StartContinue() {
    // The previous value tells the caller whether a continuation was already running.
    const bool was = m_fContinue;
    m_fContinue = true;
    return was;
}

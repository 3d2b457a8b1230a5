#pragma once

#include "shell/ViewCommon.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class CProjectManage;

namespace qv {
class ShellController;
}

// What the seven stage panes do alike: a private working copy of the stage document, previewed
// live through the project manager's edit document, one undo or redo copy, loading the stage's
// section of a parameter file, and committing on OK. A pane adds its controls and the
// document-to-control conversions (UpdateViewData) and calls the shared actions from them.
// Every operation runs on the GUI thread.
class StageView : public ViewCommon {
    Q_OBJECT
public:
    // stageIndex: the image that enters the stage (0 raw development … 6 filter); previewBit:
    // the pane's "PreviewState" bit, 0 for none.
    StageView(short stageIndex, int previewBit, QWidget* parent = nullptr);
    ~StageView() override;

    void setAppCon(qv::ShellController* controller) { appCon = controller; }
    void attachController(qv::ShellController* controller) override { appCon = controller; }
    qv::ShellController* getAppCon() const { return appCon; }

    // Creates the working document, lets the pane build its controls (setupControls) and turns
    // the preview box off when the pane's "PreviewState" bit is set. Call once, after the pane's
    // constructor.
    void awakeFromNib();

    void PrepareToShow() override;
    void PrepareToHide(bool ok) override;
    void AutoPreview() override;
    CBaseDoc* DocPtr() override { return m_pDoc.get(); }
    // While a typed field's action runs, the undo copy it asks for waits for the outcome.
    void SetUndoDoc(CBaseDoc* doc) override;
    // YES while the preview box is on (a pane without one always answers YES).
    bool getPreviewState() const;
    bool GetPreview() const override { return getPreviewState(); }

    short stageIndex() const { return m_stage; }
    int previewBit() const { return m_previewBit; }
    bool isEditEnabled() const { return EditEnableflg != 0; }
    QCheckBox* previewBox() const { return m_fPreview; }

    // The actions every pane shares.
    void OnBnClickedBtok();
    void OnBnClickedBtloaddoc();
    void OnBnClickedCbpreview();

protected:
    // The pane's cancel and reset actions call these.
    void cancelCommon();
    void resetCommon();

    // The start of a control's action. A field's action stops while the pane does not accept
    // typing (answers false); the undo copy is taken unless a field's action came without a
    // sender (a step button took it already).
    bool beginEdit(bool isField, bool hasSender);
    // The end of a control's action: controls into the document, the document (with anything
    // derived) back into the controls, and the preview.
    void finishEdit();

    // Wires a typed field to its action. Qt reports the end of editing again at the next focus
    // change (opening a menu is one) after the pane rewrote the field's text, as an undo does;
    // that is no edit, and neither is typing the number the field showed: the action runs only
    // when the user changed the number. The undo copy it takes is kept only when the document
    // came out different, so an edit that changes nothing never discards the redo copy. The
    // field's undo and redo keys go to the window's Edit menu, not to the field's own undo of
    // its text.
    void connectField(QLineEdit* field, std::function<void()> action);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Hooks of the pane.
    virtual CBaseDoc* newDocument() const = 0;
    virtual void takeFromManager(const CBaseDoc& managerDoc) = 0;
    virtual void commitToManager(CProjectManage& pm) = 0;
    virtual void setupControls() {}
    // Histograms, mouse delegates: after every show, with or without a project manager.
    virtual void prepareExtras() {}
    virtual void resetControls() {}

    // The pane's preview check box; its toggles run OnBnClickedCbpreview.
    void setPreviewBox(QCheckBox* box);
    // Sends the project manager's edit document: the working copy while the box is on, else a
    // default document.
    void sendEditDoc();

    qv::ShellController* appCon = nullptr;
    QCheckBox* m_fPreview = nullptr;
    std::unique_ptr<CBaseDoc> m_pDoc;
    char EditEnableflg = 0;

private:
    void fieldEdited(QLineEdit* field, const std::function<void()>& action);

    short m_stage;
    int m_previewBit;
    // Each typed field's text as the pane last set it, before the user typed over it.
    QHash<const QObject*, QString> m_shownText;
    // A typed field's action is running; the state it asked to keep as the undo copy.
    bool m_fieldAction = false;
    bool m_fieldUndoAsked = false;
    std::unique_ptr<CBaseDoc> m_fieldUndo;
};

// A stage pane over one document class; commit is the project manager's setter for it.
template <class Doc, void (CProjectManage::*Commit)(const Doc&)>
class StageViewOf : public StageView {
public:
    using StageView::StageView;

    Doc& doc() { return static_cast<Doc&>(*m_pDoc); }
    const Doc& doc() const { return static_cast<const Doc&>(*m_pDoc); }

protected:
    CBaseDoc* newDocument() const override { return new Doc; }
    void takeFromManager(const CBaseDoc& managerDoc) override {
        doc() = static_cast<const Doc&>(managerDoc);
    }
    void commitToManager(CProjectManage& pm) override { (pm.*Commit)(doc()); }
};

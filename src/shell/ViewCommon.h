#pragma once

#include <QWidget>

#include <string>

class CBaseDoc;
class CBaseDragItem;
class CProjectManage;

namespace qv {
class ShellController;
}

// Raises a one-byte flag for the length of a scope; the flag is cleared on every way out.
class CStFlag {
public:
    explicit CStFlag(bool* flag);
    virtual ~CStFlag();
    CStFlag(const CStFlag&) = delete;
    CStFlag& operator=(const CStFlag&) = delete;

private:
    bool* m_pFlag;
};

// The base of every pane the main window's view container shows: the pane protocol that the
// view switch drives, the link to the project manager, single-level undo and redo through clones
// of a stage document, and a few small services. Most operations are hooks whose defaults the
// panes override. Every operation runs on the GUI thread.
class ViewCommon : public QWidget {
    Q_OBJECT
public:
    explicit ViewCommon(QWidget* parent = nullptr);
    ~ViewCommon() override;

    // Pane protocol.
    virtual void PrepareToShow();
    virtual void PrepareToHide(bool keep);
    virtual CBaseDragItem* GetDragItem();
    // save: controls to data; otherwise data to controls.
    virtual void UpdateViewData(bool save);
    virtual void AutoPreview();
    virtual CBaseDoc* DocPtr();
    // The application controller a pane reports to; panes that need it keep it.
    virtual void attachController(qv::ShellController* controller) { (void)controller; }

    // Undo and redo: one level that toggles.
    virtual void SetUndoDoc(CBaseDoc* doc);
    void ClearUndoDoc();
    bool CanUndo() const { return m_pUndoDoc != nullptr; }
    bool CanRedo() const { return m_pRedoDoc != nullptr; }
    virtual void DoUndo();
    virtual void DoRedo();
    virtual void OnReset();
    virtual void LoadDoc(const std::string& path);
    virtual void OnLoadDoc();
    void SetDocPathPtr(const std::string& path) { m_pDocPath = path; }
    const std::string& GetDocPath() const { return m_pDocPath; }

    virtual void OnShow(bool show);
    virtual std::string GetSection() const;
    virtual bool GetPreview() const;
    virtual void SetPreview(bool preview);
    virtual void ReadIni(const std::string& settingsPath);
    virtual void WriteIni(const std::string& settingsPath);

    virtual void DoOk();
    virtual void DoCancel();
    virtual void OnPreview(bool preview);
    virtual void UpdateReq();
    virtual void UpdateUndoRedo();

    // Eyedropper and normal cursor through the project manager; only with an attached view.
    void RequestSpoitCursor();
    void RequestNormalCursor();
    // Moves the attached view's window by (left, top) and grows it by (right, bottom), the
    // original's bottom-left frame arithmetic carried over to Qt's top-left geometry: the
    // window's bottom edge stays where a grow in y would have left it.
    void OffsetPos(unsigned short unused, int left, int top, int right, int bottom);

    void InitDone() { m_fInitDone = true; }
    bool IsInitDone() const { return m_fInitDone; }
    bool IsProccesing() const { return m_fProcessing; }
    bool StartContinue();
    void StopContinue() { m_fContinue = false; }
    void SetProjectManage(CProjectManage* pm) { m_pPM = pm; }
    CProjectManage* getPM() const { return m_pPM; }
    void SetMessage(unsigned msg) { m_nMsg = msg; }
    void SetView(ViewCommon* view) { m_pView = view; }
    ViewCommon* GetView() const { return m_pView; }
    bool IsNowUpdating() const { return m_fNowUpdating; }

protected:
    // Redraws the attached view; the hook a test or a pane watches.
    virtual void RedrawView();

    ViewCommon* m_pView = nullptr;
    std::string m_pDocPath;
    unsigned m_nMsg = 0;
    CProjectManage* m_pPM = nullptr;
    bool m_fProcessing = false;
    bool m_fContinue = false;
    CBaseDoc* m_pUndoDoc = nullptr;
    CBaseDoc* m_pRedoDoc = nullptr;
    bool m_fNowUpdating = false;
    bool m_fInitDone = false;

private:
    void replaceUndo(CBaseDoc* doc);
    void replaceRedo(CBaseDoc* doc);
};

#pragma once

#include "shell/HuebrimWindow.h"
#include "shell/ShellController.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPointD;
class CPSYN;
class CPSYNAlert;
class CProjectManage;
class QMouseEvent;
class OptionPaneller;
class QTimer;
class WizardController;
class ViewCommon;
class batchProgCon;
class fileProgCon;
class hbImageView;
class procProgCon;
struct CRect;

namespace qv {
class ImageListPane;
class MonitorThread;
class PictureModeSync;
}

// The application's controller: the launch and quit sequences, the one project manager, the
// interface lock that jobs raise, the pane switch and the main window's commands.
class AppController : public QObject, public qv::ShellController, public HuebrimWindow::Delegate {
    Q_OBJECT
public:
    // Stage panes in stage order: raw development, chart, trimming, tone, colour, spot colour
    // change, filter. Panes not built are null.
    static constexpr int kStagePanes = 7;

    struct Parts {
        HuebrimWindow* window = nullptr;
        hbImageView* preview = nullptr;
        OptionPaneller* options = nullptr;
        fileProgCon* fileProg = nullptr;
        procProgCon* procProg = nullptr;
        batchProgCon* batchProg = nullptr;
        ViewCommon* listView = nullptr;
        qv::ImageListPane* list = nullptr;
        ViewCommon* batchView = nullptr;
        ViewCommon* stages[kStagePanes] = {};
        WizardController* wizard = nullptr;
    };

    explicit AppController(const Parts& parts, QObject* parent = nullptr);
    ~AppController() override;

    // --- life cycle ---
    void applicationDidFinishLaunching();
    // Files handed over by the command line or the desktop.
    void openFiles(const QStringList& paths);
    bool windowShouldClose() override;
    void windowWillClose() override;
    bool applicationShouldTerminate();
    void applicationWillTerminate();
    // The Quit command: asks, and quits when allowed.
    void requestQuit();
    bool launchDone() const { return bApplicationInitDone; }
    // The first-run panel; tests replace it (answer: 1 OK, 0 Cancel; neverOpen is the box).
    using FirstRunPanel = std::function<int(bool& neverOpen)>;
    void setFirstRunPanel(FirstRunPanel panel) { m_firstRunPanel = std::move(panel); }

    // --- services ---
    void LockUI();
    void UnlockUI();
    bool isInterfaceLocked() const override { return fUIisLocked.load(); }
    CProjectManage* GetPM() const { return m_pPM.get(); }
    QWidget* viewWindow() override;
    procProgCon* getProcProgCon() override { return m_parts.procProg; }
    fileProgCon* getFileProgCon() override { return m_parts.fileProg; }
    batchProgCon* getBatchProgCon() override { return m_parts.batchProg; }
    void* getListProgCon() { return nullptr; }
    int getSelectDisplayIndex() const;
    void whenChangedMonitor() override;
    void hideOperation(bool hide);
    // Runs the display-adjustment wizard; the synchronisation timer rests meanwhile.
    void initWizard() override;
    CPSYN* GetPSYN() const { return m_pPSYN.get(); }
    // The synchronisation as the window drives it; null outside the launch-to-quit span.
    qv::PictureModeSync* GetSync() const { return m_sync.get(); }
    // The synchronisation tick, queued to the monitor thread: skipped while one of the
    // program's modal windows is open, whose loop would otherwise run it, and while the last
    // tick is still on its way.
    void onTimerPSYN();
    bool isSynchronisationTimerRunning() const;
    // Waits until the monitor thread has done what was asked of it and its answers have run
    // on this thread.
    void waitForMonitor();

    // --- view switch ---
    void SelectView(ViewCommon* pane, bool keep);
    void OnViewOKCommon(ViewCommon* sender) override;
    void OnViewCancelCommon(ViewCommon* sender) override;
    void OnCancel();
    ViewCommon* currentPane() const { return oldView; }

    // --- window information ---
    void UpdateFileInfoString() override;
    void UpdateStageIndicator() override;
    bool stageIndicatorLit(int stage) const;

    // --- commands ---
    void OnDropFiles(const QStringList& paths) override;
    void OnDropRefused(const QStringList& names) override;
    void OnCbnSelchangeZoom(int zoomItem) override;
    void OnHelpHuebrim() override;
    void OnFileOption() override;
    void OnAboutHuebrim() override;
    void OnBatch();
    // Brings in a stage pane (0 raw development … 6 filter) from the image list.
    void OnStage(int stage);
    // Undo and Redo of the Edit menu, for the stage pane being edited.
    void OnUndo();
    void OnRedo();
    void setMenuMode(bool pro);
    void setMenuOnOff(bool on);
    bool validateTag(int tag) const;
    // Enables the tagged menu items by the rules; runs when the lock or the pane changes.
    void validateMenus();
    void windowDidResize() override;

    // --- colour readout ---
    void popColorValue(int index);
    void RGBANDXYToolBarClear();
    void UpdateColorValue(double x, double y);
    bool CalcAverageRect(double x, double y, CRect& rect) const;
    void SetMousePosition(double x, double y);
    void setPixelValue(int kind, const QString& value);
    // The preview's pointer: kind 1 click, 2 moved, 3 drop after a drag, at a point given as a
    // fraction of the image's size. Nothing sends it yet: the readout stays blank.
    void OnImageView(int kind, const CPointD* pt, const QMouseEvent* event);
    bool imageMagniMode() const;
    int colorValueIndex() const { return m_ColorValueIndex; }

    // The user default keys the controller owns.
    static constexpr const char* kWindowWidthKey = "WindowSize_Width";
    static constexpr const char* kWindowHeightKey = "WindowSize_Height";
    static constexpr const char* kPreviewStateKey = "PreviewState";

private:
    void connectActions();
    bool isStagePane(const ViewCommon* pane) const;
    void displayProfileChanged();
    // A pane's OK (keep) or Cancel.
    void returnToList(bool keep);
    void runFirstRunPanel();
    void startSynchronisation();
    void refreshSynchronisationMarks();

    Parts m_parts;
    std::unique_ptr<CProjectManage> m_pPM;
    ViewCommon* oldView = nullptr;
    bool fAskSaveModyfiedDone = false;
    int m_ColorValueIndex = 1;
    QString m_strWindowText;
    std::atomic<bool> fUIisLocked{false};
    // A display profile change that came while a job held the interface (GUI thread).
    bool m_displayProfilePending = false;
    QStringList aeFilenames;
    bool bApplicationInitDone = false;
    bool m_terminated = false;
    int m_profileListener = 0;
    FirstRunPanel m_firstRunPanel;
    std::unique_ptr<CPSYNAlert> m_psynAlert;
    std::shared_ptr<qv::MonitorThread> m_monitorThread;
    std::unique_ptr<CPSYN> m_pPSYN;
    std::unique_ptr<qv::PictureModeSync> m_sync;
    QTimer* timerPSYN = nullptr;
};

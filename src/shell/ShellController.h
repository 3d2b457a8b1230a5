#pragma once

class QWidget;
class ViewCommon;
class batchProgCon;
class fileProgCon;
class procProgCon;

namespace qv {

// What the panes and panels ask of the application controller. The controller implements it;
// tests give a fake. Every operation runs on the GUI thread.
class ShellController {
public:
    virtual ~ShellController() = default;

    virtual procProgCon* getProcProgCon() { return nullptr; }
    virtual fileProgCon* getFileProgCon() { return nullptr; }
    virtual batchProgCon* getBatchProgCon() { return nullptr; }

    // The window title, the file readout and the stage indicator.
    virtual void UpdateFileInfoString() {}
    virtual void UpdateStageIndicator() {}
    // A pane's OK and Cancel switch back to the list.
    virtual void OnViewOKCommon(ViewCommon*) {}
    virtual void OnViewCancelCommon(ViewCommon*) {}
    // The display chosen in the options panel changed.
    virtual void whenChangedMonitor() {}
    // The list pane's forwarded commands.
    virtual void OnCbnSelchangeZoom(int /*zoomItem*/) {}
    virtual void OnHelpHuebrim() {}
    virtual void OnFileOption() {}
    virtual void OnAboutHuebrim() {}
    // Starts the display-adjustment wizard.
    virtual void initWizard() {}
    // The interface lock is raised while a job runs.
    virtual bool isInterfaceLocked() const { return false; }
    // The main window, whose focused field a pane's OK commits.
    virtual QWidget* viewWindow() { return nullptr; }
};

} // namespace qv

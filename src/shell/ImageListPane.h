#pragma once

#include <memory>
#include <string>
#include <vector>

class CMultiDisplayMonitors;
class CProjectManage;
class ImageFileInfo;

namespace qv {

class MonitorThread;
class PictureModeSync;

// What the application controller asks of the image list pane: the list's lock and commands,
// the file jobs it starts and the readouts it shows. The list pane implements it; tests give a
// fake. Every operation runs on the GUI thread unless it says otherwise.
class ImageListPane {
public:
    virtual ~ImageListPane() = default;

    // Also called from job threads.
    virtual void LockUI() = 0;
    virtual void UnlockUI() = 0;

    virtual void setProjectManage(CProjectManage* pm) = 0;
    virtual void SetStage(int stage) = 0;
    virtual void NewList() = 0;
    virtual void LoadList(const std::string& path) = 0;
    // False when the user cancelled the question about an unsaved list (or its save).
    virtual bool SaveModyfiedProject() = 0;
    // The list file's path, empty for an unnamed list.
    virtual std::string GetListName() const = 0;

    // Opens the listed entry of this path at a stage; false when it is the open one or not
    // listed.
    virtual bool Open(const std::string& path, int stage) = 0;
    // False when the path is listed already.
    virtual bool AddImageFileInfo(const std::shared_ptr<ImageFileInfo>& entry) = 0;
    // Hands accepted image paths and rejected ones to the enrolment job.
    virtual void EnrollFiles(std::vector<std::string> accepted,
                             std::vector<std::string> rejected) = 0;
    // Header, table and controls after the list changed.
    virtual void RefreshList() = 0;
    // Takes the working-space and input choices of the user defaults into the project, as a
    // list load does, keeping the list and the stage documents; the open image is read again.
    virtual void ApplyProfileChoice() {}

    // The file readouts of the pane.
    virtual void SetFileType(const std::string& text) = 0;
    virtual void SetInColorSpace(const std::string& text) = 0;
    virtual void SetDisplayColorSpace(const std::string& text) = 0;
    virtual void SetWorkColorSpace(const std::string&) {}

    // Menu commands carried out by the pane.
    virtual void BrowseImageFile() {}
    virtual void BrowseImageFolder() {}
    virtual void OnBnClickedBtlistload() {}
    virtual void OnBnClickedBtlistsave() {}
    virtual void OnBnClickedBtfileunresist() {}
    virtual void OnBnClickedBteasymode() {}
    virtual void OnBnClickedBtscreen() {}
    virtual void OnBnClickedBTSlideShow() {}

    // The display side, carried out by the display-adjustment wizard, which owns the one
    // monitor list: no supported monitor answers NO. The list does its bus work on the
    // monitor thread given before it is made.
    virtual void setMonitorThread(std::shared_ptr<MonitorThread>) {}
    virtual bool makeMonitorList() { return true; }
    virtual void deleteMDM() {}
    // The monitor list, null before makeMonitorList.
    virtual CMultiDisplayMonitors* getMonitor() { return nullptr; }
    virtual void setPSYNPtr(PictureModeSync*) {}
    // The display's profile changed.
    virtual void DeviceProfileNotification() {}
    // Ends the thumbnail thread before the project manager goes.
    virtual void stopThumbnails() {}
    // No new thumbnail is started while the returned hold lives (null when there is no thread).
    virtual std::shared_ptr<void> holdThumbnails() { return nullptr; }
    // Ends a running slide show or screen mode.
    virtual void endShow() {}
};

} // namespace qv

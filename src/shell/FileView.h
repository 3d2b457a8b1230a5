#pragma once

#include "engine/ProjectViews.h"
#include "shell/CoalescedUpdate.h"
#include "shell/ImageList.h"
#include "shell/ImageListModel.h"
#include "shell/ThumbnailWorker.h"
#include "shell/ViewCommon.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace Ui {
class FileView;
}
class IconTableView;
class WizardController;

namespace qv {
class ShellController;
}

// The image-list pane: the list of image records as a five-column table with names,
// thumbnails, check marks, folders and display LUTs; sorting by header; the controls' enabling
// by project state and by the interface lock; the thumbnail thread. The batch reads its checked
// entries from its own thread.
class FileView : public ViewCommon, public qv::FileViewCallbacks {
    Q_OBJECT
public:
    explicit FileView(QWidget* parent = nullptr);
    ~FileView() override;

    void setController(qv::ShellController* controller) { appCon = controller; }
    qv::ImageList& list() { return m_vImageFileInfo; }
    IconTableView* table() const;

    // List queries.
    std::shared_ptr<ImageFileInfo> GetIFI(int index) const;
    int GetImageFileInfoCountAll() const;
    int GetImageFileInfoCountOnlyCheckOn() override;
    std::shared_ptr<ImageFileInfo> GetImageFileInfoCountOnlyCheckOnToIndex(int n) override;
    int GetFileFormatCount(int code) const;
    bool HaveCheckOnAndNotRawFile() const;
    bool HaveCheckOnAndRawFile() const;
    bool CanPrintIndex() const;
    const std::string& GetListName() const { return m_strListName; }
    void SetListName(const std::string& name) { m_strListName = name; }
    const std::vector<std::string>& getTable() const { return tableDatas; }
    bool GetSelectedLutName(std::string& out) const;

    // Table behaviour.
    void clickCheck(int row);
    void didClickTableColumn(int column);
    bool shouldSelectRow(int row);
    void tableViewSelectionDidChange();
    const qv::SortDescriptors& sortDescriptors() const { return m_sort; }

    // Pane protocol and display.
    void SetStage(short stage) { m_Stage = stage; }
    short GetStage() const { return m_Stage; }
    void PrepareToShow() override;
    void UpdateViewData(bool save) override;
    void UpdateReq() override;
    void UpdateFileTable();
    void UpdateFileListHedear() {}
    void StopUpdateFileTable() {}
    void StartUpdateFileTable() {}
    void DoCommand(int) {}
    bool GetCommandStatus(int) const { return false; }
    void NoticeFileAdded();
    void SetFileType(const std::string& text);
    void SetInColorSpace(const std::string& text);
    void SetDisplayColorSpace(const std::string& text);
    void SetWorkColorSpace(const std::string& text);
    void DeviceProfileNotification();
    void LockUI();
    void UnlockUI();
    bool validateMenuItem(int tag) const;
    bool IsTableLocked() const { return m_TableLock.load(); }
    void SetTableLock(bool on) { m_TableLock = on; }
    const std::string& GetCurrentFilePath() const { return m_strCurrentFilePath; }
    // The single-image save: records the target (its folder, format and quality are kept and
    // stored in the user defaults for the next save).
    void SetSaveTarget(const std::string& fullPath, int format, int quality);
    void GetSaveFormat(std::string& folder, int& format, int& quality) const;
    const std::string& GetSaveFullPath() const { return m_strSaveFileFullPath; }
    void SetCurrentFilePath(const std::string& path) { m_strCurrentFilePath = path; }

    // Commands.
    void OnCbnSelchangeCmbshowthumbnail();
    void radioListDisplay() { UpdateFileTable(); }
    void OnCbnSelchangeCmbzoom();
    void OnBnClickedBthelp();
    void OnBnClickedBtpref();
    void OnBnClickedBtabout();
    void OnBnClickedBteasymode();

    // Thumbnails.
    int thumbnailTag() const;
    void stopThumbnails();
    // Ends before the view: the open job holds one while it reads the file.
    qv::ThumbnailWorker::Hold holdThumbnails();
    // Which display the program works on, for the display-profile check; none until the
    // display control provides it.
    void setCurrentDisplay(std::function<std::optional<unsigned long>()> source) {
        m_currentDisplay = std::move(source);
    }
    // Serialises a display-profile change with the slide show's cache passes.
    std::mutex& profileChangeLock() { return m_ProfileChangeLock; }
    // Run, with that lock held, after the project took a changed display profile: a running
    // show renders its pictures again.
    void setProfileChangedHook(std::function<void()> hook) { m_profileChanged = std::move(hook); }
    // The display-adjustment wizard, whose pages follow a changed display profile.
    void setWizard(WizardController* wizard) { wizardCon = wizard; }

private:
    void applyThumbnailTag(int tag, bool store);
    void fillLutPopup();
    void connectActions();
    void setControlsEnabled(bool enabled);
    std::vector<std::string> lutNames() const;

    std::unique_ptr<Ui::FileView> ui;
    qv::ShellController* appCon = nullptr;
    WizardController* wizardCon = nullptr;
    std::vector<std::string> tableDatas;
    short m_Stage = 7;
    std::string m_strSaveFilePath;
    std::string m_strSaveFileFullPath;
    int m_nSaveFormat = 0;
    int m_nJpegQuality = 0;
    std::string m_strListPath;
    std::string m_strListName;
    std::string m_strCurrentFilePath;
    // The open image's path as last highlighted in the table.
    std::string m_highlightedPath;
    qv::ImageList m_vImageFileInfo;
    bool m_fFileListChanged = false;
    int m_SortMode = 0;
    int m_SortUpDown[4] = {0, 0, 0, 0};
    std::set<int> oldIndexSet;
    std::atomic<bool> m_TableLock{false};
    std::mutex m_ProfileChangeLock;
    qv::SortDescriptors m_sort;
    ImageListModel m_model;
    qv::CoalescedUpdate m_reload;
    qv::ThumbnailWorker m_thumbnails;
    std::function<std::optional<unsigned long>()> m_currentDisplay;
    std::function<void()> m_profileChanged;
};

#pragma once

#include "shell/ImageListFile.h"
#include "shell/ImageListPane.h"
#include "shell/SSCon.h"
#include "shell/SlideShowModel.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CColorProfile;
class CImageEx;
class CProjectManage;
class QScreen;
class FileView;
class WizardController;
class fileProgCon;
class procProgCon;

// The list pane's file jobs and list-file commands: enrolment, opening, removal, previous and
// next, the LUT choice, and new, load and save of the list file. Jobs run on a thread of their
// own between the interface lock, raised on the GUI thread before the thread starts and
// dropped from the job through the GUI thread; one job runs at a time. It also starts and ends
// the slide show and the screen mode, whose pictures it renders into a private cache folder.
class FileViewCommands : public QObject, public qv::ImageListPane, public SSCon::Owner {
    Q_OBJECT
public:
    struct Host {
        std::function<void()> lockUI;   // raises the interface lock (GUI thread)
        std::function<void()> unlockUI; // drops it (any thread)
        fileProgCon* fileProg = nullptr;
        procProgCon* procProg = nullptr;
        std::function<void(bool)> hideOperation; // hides (true) or shows the main window
        std::function<QScreen*()> showScreen;    // the screen of the chosen display
    };

    FileViewCommands(FileView* view, Host host, QObject* parent = nullptr);
    ~FileViewCommands() override;

    void setProjectManage(CProjectManage* pm) override { m_pPM = pm; }
    // Waits for the running job, if any (tests, quit).
    void waitForJob();

    // --- qv::ImageListPane ---
    void LockUI() override;
    void UnlockUI() override;
    void SetStage(int stage) override;
    void NewList() override;
    void LoadList(const std::string& path) override;
    bool SaveModyfiedProject() override;
    std::string GetListName() const override;
    bool Open(const std::string& path, int stage) override;
    bool AddImageFileInfo(const std::shared_ptr<ImageFileInfo>& entry) override;
    void EnrollFiles(std::vector<std::string> accepted, std::vector<std::string> rejected) override;
    void RefreshList() override;
    void ApplyProfileChoice() override;
    void SetFileType(const std::string& text) override;
    void SetInColorSpace(const std::string& text) override;
    void SetDisplayColorSpace(const std::string& text) override;
    void SetWorkColorSpace(const std::string& text) override;
    void BrowseImageFile() override;
    void BrowseImageFolder() override;
    void OnBnClickedBtlistload() override;
    void OnBnClickedBtlistsave() override;
    void OnBnClickedBtfileunresist() override;
    void DeviceProfileNotification() override;
    void stopThumbnails() override;
    std::shared_ptr<void> holdThumbnails() override;
    void OnBnClickedBTSlideShow() override;
    void OnBnClickedBtscreen() override;
    void endShow() override;

    // --- single image, copy, parameter document ---
    // Saves the open image as path in the format (1 TIFF 16-bit, 2 TIFF 8-bit, 3 JPEG) on a
    // job of its own; the outcome is not reported.
    void Save(const std::string& path, int format, int quality);
    void GetSaveFormat(std::string& folder, int& format, int& quality) const;
    void OnBnClickedBtfilecopy();
    // The copy job: copies nothing and writes no log.
    void CopyThread(const std::string& folder, const std::string& logPath);
    // "Copy_log.txt" in the folder, or the first of "Copy_log_00001.txt", ... not there yet.
    static std::string CopyLogPath(const std::string& folder);
    void OnParamImport();
    void OnParamExport();
    void OnParamReset();
    // The save panel of the parameter document; tests replace it.
    void setDocSavePanel(std::function<std::optional<std::string>(const std::string&)> panel) {
        m_docSavePanel = std::move(panel);
    }

    // --- slide show and screen mode ---
    void OnEndSlideShow() override;
    // One pass of the cache thread: renders the entry at that position into its file; the
    // file's path, or empty when the entry is gone, its file is missing or it did not render.
    std::string MakeCacheImage(int position);
    // Renders what a running show displays again (display profile or LUT changed).
    void OnSendImageScreenDisplay();
    SSCon* slideShow() const { return m_SSCon.data(); }
    const std::string& cacheFolder() const { return m_cacheDir; }
    bool cacheIdle() const { return m_pThread && m_pThread->idle(); }
    // The position the cache order is centred on.
    int cacheStartIndex() const { return m_iCacheStartIndex; }
    void OnBnClickedBteasymode() override;
    bool makeMonitorList() override;
    void deleteMDM() override;
    CMultiDisplayMonitors* getMonitor() override;
    void setPSYNPtr(qv::PictureModeSync* psyn) override;
    void setMonitorThread(std::shared_ptr<qv::MonitorThread> thread) override;
    // The display-adjustment wizard the display side goes to; none: no monitor list.
    void setWizard(WizardController* wizard) { wizardCon = wizard; }

    // --- list file ---
    void OnBnClickedBtlistnew();
    bool DoListSave();
    // True when the whole file is in place; on failure the old file stays, the user is told
    // and the list still counts as changed.
    bool SaveList(const std::string& path);
    // False when no working space opened at all (neither the chosen one nor the shipped one).
    bool SetupProfile();
    void Alert(const std::vector<std::string>& names);
    bool IsFileListChanged() const { return m_fFileListChanged.load(); }
    const std::string& GetListPath() const { return m_strListPath; }

    // --- opening ---
    void OnBnClickedBtprevimage();
    void OnBnClickedBtnextimage();
    void OnBnClickedBtopenfile();
    // The table's double click on a row (-1: not on a row).
    void OnBnClickedBtopenfileByTableview(int row);
    void OnCbnSelchangeCmbselectlut();

    // The save panel of the list file; tests replace it. Answers the chosen path, or nothing.
    using SavePanel = std::function<std::optional<std::string>(const std::string& proposed)>;
    void setSavePanel(SavePanel panel) { m_savePanel = std::move(panel); }

    const CColorProfile* workingProfile() const { return m_pWcsProfile.get(); }

private:
    void startJob(std::function<void()> job);
    void enrollJob(std::vector<std::string> accepted, std::vector<std::string> rejected);
    void openJob(std::shared_ptr<ImageFileInfo> entry, short stage);
    void loadListJob(std::string path, std::string previousPath);
    void reportRejected(const std::vector<std::string>& rejected);
    void reportNoWorkingSpace();
    void openRow(int row);
    void stepRow(int direction);
    int lutIndex() const;
    int currentRow() const;
    void connectButtons();
    bool remakeCacheFolder();
    void removeCacheFolder();
    std::string slidePath(int position) const;
    std::string screenPath() const;
    bool writeSlide(const CImageEx* image, const std::string& path) const;
    void startCache(int start);
    void loadForScreen(int row);
    int selectedRow() const;

    FileView* m_view;
    WizardController* wizardCon = nullptr;
    Host m_host;
    CProjectManage* m_pPM = nullptr;
    std::thread m_job;
    std::atomic<bool> m_jobRunning{false};

    std::string m_strListPath;
    std::string m_strListName;
    std::atomic<bool> m_fFileListChanged{false};
    qv::ImageListSort m_sort;
    std::unique_ptr<CColorProfile> m_pWcsProfile;
    std::unique_ptr<CColorProfile> m_pInProfile;
    SavePanel m_savePanel;
    SavePanel m_docSavePanel;

    QPointer<SSCon> m_SSCon;
    std::unique_ptr<qv::SlideCache> m_pThread;
    std::string m_cacheDir;
    int m_iCacheStartIndex = 0;
    // Slides are stored no larger than the screen they are shown on.
    int m_slideWidth = 0;
    int m_slideHeight = 0;
};

#pragma once

#include "shell/ViewCommon.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace Ui {
class BatchView;
class OptionJpegDlg;
}

class CTrimmingDoc;
class batchProgCon;
class BatchView;

namespace qv {
class FileViewCallbacks;
class ShellController;
}

// The modal JPEG-quality choice: steps 0 (smallest) to 4 (best).
class OptionJpegDlg : public QDialog {
    Q_OBJECT
public:
    explicit OptionJpegDlg(BatchView* batchView, QWidget* parent = nullptr);
    ~OptionJpegDlg() override;
    void SetJpegQuality(int value) { jpegValue = value; }
    // Shows the stored value (2 when it is not a step); true when OK ended it.
    bool DoModal();
    // The value the slider shows once DoModal has prepared it.
    int sliderValue() const;
    void prepare();

private:
    std::unique_ptr<Ui::OptionJpegDlg> ui;
    BatchView* batchView;
    int jpegValue = 2;
};

// The batch pane: output folder, format and JPEG quality, the correction mode with an optional
// resize, and Execute, which runs the project manager's batch over the checked entries on a
// worker thread behind the batch progress panel.
class BatchView : public ViewCommon {
    Q_OBJECT
public:
    // Format codes of the save-format items, in item order; the default item is index 1.
    static constexpr int kFormatTags[3] = {1, 3, 2};
    static constexpr int kJpegFormat = 3;

    explicit BatchView(QWidget* parent = nullptr);
    ~BatchView() override;

    void setFileView(qv::FileViewCallbacks* fileView) { m_pFileView = fileView; }
    void setController(qv::ShellController* controller) { appCon = controller; }
    // The interface lock of the application (raised on the GUI thread before the batch
    // thread starts, dropped from it).
    void setInterfaceLock(std::function<void()> lock, std::function<void()> unlock);

    // Pane protocol.
    std::string GetSection() const override { return "BatchView"; }
    void PrepareToShow() override;
    void PrepareToHide(bool keep) override;
    void UpdateViewData(bool save) override;
    void ReadIni(const std::string& settingsPath) override;
    void WriteIni(const std::string&) override {}

    // Actions.
    void OnBnClickedBtexecute();
    void OnBnClickedBtok();
    void OnBnClickedBtdocfile();
    void OnBnClickedBtsavepath();
    void OnBnClickedBtsaveoption();
    void OnEDWidth();
    void OnEDHeight();
    void SLParam(int quality) { m_nJpegQuality = quality; }
    void NoticeFileAdded();

    int GetMaxWidth() const { return m_maxWidth; }
    int GetMinWidth() const { return m_minWidth; }
    int GetMaxHeight() const { return m_maxHeight; }
    int GetMinHeight() const { return m_minHeight; }
    // The size sent to the batch: held to the limits.
    static int clampSize(int value, int min, int max);

    // Waits for a running batch (tests, quit).
    void waitForBatch();
    bool isBatchRunning() const { return m_running.load(); }
    int jpegQuality() const { return m_nJpegQuality; }
    OptionJpegDlg& jpegDialog() { return *optionJpegDlg; }

private:
    void connectActions();
    void setControlsEnabled(bool enabled);
    int formatTag() const;
    int calibTag() const;

    std::unique_ptr<Ui::BatchView> ui;
    qv::ShellController* appCon = nullptr;
    OptionJpegDlg* optionJpegDlg = nullptr;
    std::unique_ptr<CTrimmingDoc> m_pDoc;
    int m_nWidth = 50;
    int m_nHeight = 50;
    int m_nJpegQuality = 2;
    std::string m_strDocFilePath;
    int m_maxWidth = 4000, m_minWidth = 50, m_maxHeight = 4000, m_minHeight = 50;
    qv::FileViewCallbacks* m_pFileView = nullptr;
    std::function<void()> m_lock, m_unlock;
    std::thread m_batch;
    std::atomic<bool> m_running{false};
};

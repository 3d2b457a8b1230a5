#pragma once

#include "shell/CoalescedUpdate.h"
#include "shell/ProgressPanel.h"

#include <memory>
#include <mutex>

namespace Ui {
class fileProgCon;
}

// The file panel: loading, saving, enrolling, copying and list loading, with Cancel.
class fileProgCon : public qv::ProgressPanel {
    Q_OBJECT
public:
    // Titles by kind: 0 "LoadPanelTitle", 1 "SavePanelTitle", 2 "IDS_FileResisting_Caption",
    // 3 "IDS_FileCopy_Caption", 4 "IDS_FileListLoad_Caption"; other kinds keep the title.
    explicit fileProgCon(QWidget* parent = nullptr);
    ~fileProgCon() override;

    // Any thread.
    void Show(int kind);
    // fraction 0 ... 1; from 100 % on the panel closes.
    void SetPos(double fraction);
    bool CheckCancelButton() const { return bCancel.load(); }
    void SetCancelHide(bool hide) { bCancelHide = hide; }

    // The Cancel button's action.
    void onCancel() { bCancel = true; }

private:
    void refresh();

    std::unique_ptr<Ui::fileProgCon> ui;
    std::atomic<bool> bCancel{false};
    std::atomic<bool> bCancelHide{false};
    std::mutex m_mutex;
    double m_fraction = 0.0;
    qv::CoalescedUpdate m_update;
};

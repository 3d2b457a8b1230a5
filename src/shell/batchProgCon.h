#pragma once

#include "shell/CoalescedUpdate.h"
#include "shell/ProgressPanel.h"

#include <QString>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct _tagEnableStage;
class ImageFileInfo;

namespace Ui {
class batchProgCon;
}
class QLabel;

// The batch panel: a lamp per stage plus loading and saving, counts, the current file, the
// elapsed and remaining time and the save-error line, with Cancel.
class batchProgCon : public qv::ProgressPanel {
    Q_OBJECT
public:
    // Lamps 1 to 7 are the stages in stage order, 8 loading, 9 saving.
    static constexpr int kLampLoad = 8;
    static constexpr int kLampSave = 9;

    explicit batchProgCon(QWidget* parent = nullptr);
    ~batchProgCon() override;

    // Any thread.
    void Show(const qv::StageFlags& flags);
    void SetEnable(const qv::StageFlags& flags);
    void SetStage(int n);
    void SetPos(double percent);
    void SetCurrentCount(int done);
    void SetTotalCount(int total);
    // The last path component of the entry's file; nothing for no entry.
    void SetFileName(const std::string* path);
    void SetImageFileInfo(const ImageFileInfo* info);
    void Show(const _tagEnableStage* flags);
    void SetEnable(const _tagEnableStage* flags);
    void UpdateTime();
    void SetErrMsgNum(int n);
    bool CheckCancelButton() const { return bCancel.load(); }
    void onCancel() { bCancel = true; }

    // What the panel holds (any thread), for tests.
    QString lampImage(int n) const;
    bool stageLabelEnabled(int k) const;
    int litLamp() const;

private:
    void refresh();

    std::unique_ptr<Ui::batchProgCon> ui;
    QLabel* m_lamps[10] = {};
    QLabel* m_labels[8] = {};
    std::atomic<bool> bCancel{false};
    mutable std::mutex m_mutex;
    int m_nStage = -1;
    std::chrono::steady_clock::time_point m_tmStart;
    std::array<QString, 10> m_lampImage;
    qv::StageFlags m_labelEnabled{};
    double m_percent = 0.0;
    int m_done = 0;
    int m_total = 0;
    QString m_fileName;
    QString m_elapsed;
    QString m_remaining;
    QString m_message;
    qv::CoalescedUpdate m_update;
};

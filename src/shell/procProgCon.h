#pragma once

#include "shell/CoalescedUpdate.h"
#include "shell/ProgressPanel.h"

#include <memory>
#include <mutex>

struct _tagEnableStage;

namespace Ui {
class procProgCon;
}
class QLabel;

// The stage panel of a stage switch: the running stage's picture, the stages that will run,
// and the percentage. A switch cannot be cancelled, so it has no Cancel.
class procProgCon : public qv::ProgressPanel {
    Q_OBJECT
public:
    explicit procProgCon(QWidget* parent = nullptr);
    ~procProgCon() override;

    // Any thread.
    void Show(const qv::StageFlags& flags);
    void SetEnable(const qv::StageFlags& flags);
    // 1 to 7 shows that stage's picture and enables its icon; any other value shows none.
    void SetStage(short k);
    void SetPos(unsigned percent);
    void Show(const _tagEnableStage* flags);
    void SetEnable(const _tagEnableStage* flags);

    // What the panel holds (any thread), for the panel's readers and tests.
    short stage() const;
    bool iconEnabled(int k) const;

private:
    void refresh();

    std::unique_ptr<Ui::procProgCon> ui;
    QLabel* m_pictures[7] = {};
    QLabel* m_icons[7] = {};
    mutable std::mutex m_mutex;
    qv::StageFlags m_enabled{};
    short m_stage = 0;
    unsigned m_percent = 0;
    qv::CoalescedUpdate m_update;
};

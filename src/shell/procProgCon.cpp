/*
 * Shows which of seven stages will run and which one is running, with a percentage, and can be fed
 * from any thread. Show, SetEnable, SetStage and SetPos write the flags, stage and percent under
 * one mutex and then ask the coalesced updater to redraw. refresh copies all three out under the
 * lock and applies them to the labels and the bar. The overloads taking a pointer turn a null
 * pointer into all-clear flags.
 */
#include "shell/procProgCon.h"

#include "shell/CSetupCallbackForFileLoad.h"
#include "shell/ProgressText.h"

#include "ui_procProgCon.h"

#include <algorithm>

procProgCon::procProgCon(QWidget* parent)
    : qv::ProgressPanel(parent), ui(std::make_unique<Ui::procProgCon>()),
      m_update(this, [this] { refresh(); }) {
    ui->setupUi(this);
    // Index i holds stage i + 1; SetStage, iconEnabled and refresh all rely on this order.
    QLabel* pictures[7] = {ui->imgDNG,  ui->imgChart,  ui->imgTrim,  ui->imgGray,
                           ui->imgColor, ui->imgChange, ui->imgFilter};
    QLabel* icons[7] = {ui->icnDNG,  ui->icnChart,  ui->icnTrim,  ui->icnGray,
                        ui->icnColor, ui->icnChange, ui->icnFilter};
    for (int i = 0; i < 7; ++i) {
        m_pictures[i] = pictures[i];
        m_icons[i] = icons[i];
        QFont bold = m_pictures[i]->font();
        bold.setBold(true);
        m_pictures[i]->setFont(bold);
        m_icons[i]->setFocusPolicy(Qt::NoFocus);
        m_icons[i]->setFrameShape(QFrame::StyledPanel);
        m_icons[i]->setAlignment(Qt::AlignCenter);
    }
    refresh();
}

procProgCon::~procProgCon() = default;

void procProgCon::Show(const qv::StageFlags& flags) {
    {
        std::lock_guard lock(m_mutex);
        m_percent = 0;
        m_enabled = flags;
    }
    showCentred([this] { refresh(); });
}

void procProgCon::SetEnable(const qv::StageFlags& flags) {
    {
        std::lock_guard lock(m_mutex);
        m_enabled = flags;
    }
    m_update.request();
}

void procProgCon::SetStage(short k) {
    {
        std::lock_guard lock(m_mutex);
        m_stage = k;
        // Stage 3 sets m_enabled[2]. An out-of-range stage still replaces m_stage, which then
        // matches no picture in refresh.
        if (k >= 1 && k <= 7) {
            m_enabled[size_t(k - 1)] = true;
        }
    }
    m_update.request();
}

void procProgCon::SetPos(unsigned percent) {
    {
        std::lock_guard lock(m_mutex);
        m_percent = percent;
    }
    m_update.request();
}

void procProgCon::Show(const _tagEnableStage* flags) {
    Show(flags ? qv::toStageFlags(*flags) : qv::StageFlags{});
}

void procProgCon::SetEnable(const _tagEnableStage* flags) {
    SetEnable(flags ? qv::toStageFlags(*flags) : qv::StageFlags{});
}

short procProgCon::stage() const {
    std::lock_guard lock(m_mutex);
    return m_stage;
}

bool procProgCon::iconEnabled(int k) const {
    std::lock_guard lock(m_mutex);
    return k >= 1 && k <= 7 && m_enabled[size_t(k - 1)];
}

void procProgCon::refresh() {
    qv::StageFlags enabled;
    short stage;
    unsigned percent;
    {
        std::lock_guard lock(m_mutex);
        enabled = m_enabled;
        stage = m_stage;
        percent = m_percent;
    }
    for (int i = 0; i < 7; ++i) {
        m_pictures[i]->setVisible(stage == i + 1);
        m_icons[i]->setEnabled(enabled[size_t(i)]);
    }
    // The bar is capped at 100 but the text gets the uncapped value, so 130 shows a full bar with
    // the text for 130.
    ui->progress->setValue(int(std::min(percent, 100u)));
    ui->text->setText(qv::percentText(int(percent)));
}

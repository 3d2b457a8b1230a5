/*
 * Implements the batch panel. Setters change only shared state under m_mutex, then request a
 * coalesced refresh after unlocking. Only refresh writes the widgets. The lamp and label arrays
 * start at index 1, with slot 0 null, so each index is its stage number. Show starts a run by
 * clearing cancel, the lit stage, the start time, the percent and the remaining time, then applies
 * the flags and shows the panel.
 */
#include "shell/batchProgCon.h"

#include "engine/ImageFileInfo.h"
#include "platform/StringTable.h"
#include "shell/CSetupCallbackForFileLoad.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/PathText.h"
#include "shell/ProgressText.h"

#include "ui_batchProgCon.h"

#include <QFileInfo>
#include <QPixmap>

namespace {

// The running stage's lamp is lit and other enabled lamps are off. A stage the flags leave out
// shows the unused image.
const QString kLampOn = QStringLiteral("On");
const QString kLampOff = QStringLiteral("Off");
const QString kLampUnused = QStringLiteral("off1");

} // namespace

batchProgCon::batchProgCon(QWidget* parent)
    : qv::ProgressPanel(parent), ui(std::make_unique<Ui::batchProgCon>()),
      m_update(this, [this] { refresh(); }) {
    ui->setupUi(this);
    QLabel* lamps[10] = {nullptr,          ui->m_SICDNGParam,   ui->m_SICChart,
                         ui->m_SICTrimming, ui->m_SICGrayCalib,  ui->m_SICColorCalib,
                         ui->m_SICColorChange, ui->m_SICFilter, ui->m_SICLoad,
                         ui->m_SICSave};
    QLabel* labels[8] = {nullptr,          ui->m_STDNGParam,  ui->m_STChart,
                         ui->m_STTrimming, ui->m_STGrayCalib, ui->m_STColorCalib,
                         ui->m_STColorChange, ui->m_STFilter};
    std::copy(std::begin(lamps), std::end(lamps), m_lamps);
    std::copy(std::begin(labels), std::end(labels), m_labels);
    // Until SetEnable runs, every lamp is off and every stage label is enabled.
    m_lampImage.fill(kLampOff);
    m_labelEnabled.fill(true);
    connect(ui->btnCancel, &QPushButton::clicked, this, [this] { onCancel(); });
    refresh();
}

batchProgCon::~batchProgCon() = default;

void batchProgCon::Show(const qv::StageFlags& flags) {
    // Cleared first, so a cancel from the previous run does not end this one.
    bCancel = false;
    {
        std::lock_guard lock(m_mutex);
        // -1 lights no lamp, so the first SetStage always changes something.
        m_nStage = -1;
        m_tmStart = std::chrono::steady_clock::now();
        m_percent = 0.0;
        m_remaining.clear();
    }
    SetEnable(flags);
    showCentred([this] { refresh(); });
}

void batchProgCon::SetEnable(const qv::StageFlags& flags) {
    {
        std::lock_guard lock(m_mutex);
        for (int k = 1; k <= 7; ++k) {
            // Stage k reads flags[k - 1]. For example, flags {true, false, ...} leave lamp 1 off
            // and give lamp 2 the unused image.
            m_lampImage[size_t(k)] = flags[size_t(k - 1)] ? kLampOff : kLampUnused;
        }
        // The save lamp goes back to off whatever the flags hold.
        m_lampImage[kLampSave] = kLampOff;
        m_labelEnabled = flags;
    }
    m_update.request();
}

void batchProgCon::SetStage(int n) {
    {
        std::lock_guard lock(m_mutex);
        if (n == m_nStage) {
            return;
        }
        // The previous lamp goes back to off before the new one lights. A number outside 1 to 9
        // lights none but still becomes the stage, so SetStage(0) after stage 3 leaves every lamp
        // off.
        if (m_nStage >= 1 && m_nStage <= 9) {
            m_lampImage[size_t(m_nStage)] = kLampOff;
        }
        m_nStage = n;
        if (n >= 1 && n <= 9) {
            m_lampImage[size_t(n)] = kLampOn;
        }
    }
    m_update.request();
}

void batchProgCon::SetPos(double percent) {
    {
        std::lock_guard lock(m_mutex);
        m_percent = qv::clampBatchPercent(percent);
    }
    m_update.request();
}

void batchProgCon::SetCurrentCount(int done) {
    {
        std::lock_guard lock(m_mutex);
        m_done = done;
    }
    m_update.request();
}

void batchProgCon::SetTotalCount(int total) {
    {
        std::lock_guard lock(m_mutex);
        m_total = total;
    }
    m_update.request();
}

void batchProgCon::SetFileName(const std::string* path) {
    // A null path keeps the name already shown.
    if (!path) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Only the last component is kept: dir/img.raw shows img.raw.
        m_fileName = QFileInfo(qv::qStringFromPath(*path)).fileName();
    }
    m_update.request();
}

void batchProgCon::SetImageFileInfo(const ImageFileInfo* info) {
    if (info) {
        const std::string path = info->GetFileName();
        SetFileName(&path);
    }
}

void batchProgCon::Show(const _tagEnableStage* flags) {
    Show(flags ? qv::toStageFlags(*flags) : qv::StageFlags{});
}

void batchProgCon::SetEnable(const _tagEnableStage* flags) {
    SetEnable(flags ? qv::toStageFlags(*flags) : qv::StageFlags{});
}

void batchProgCon::UpdateTime() {
    {
        std::lock_guard lock(m_mutex);
        // Elapsed time runs from the last Show. The remaining text keeps its last estimate while
        // remainingSeconds yields none.
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_tmStart).count();
        m_elapsed = qv::clockText(elapsed);
        if (const auto remaining = qv::remainingSeconds(m_done, m_total, elapsed)) {
            m_remaining = qv::clockText(*remaining);
        }
    }
    m_update.request();
}

void batchProgCon::SetErrMsgNum(int n) {
    {
        std::lock_guard lock(m_mutex);
        // Only code 1 has a message; any other code clears the line.
        m_message = n == 1 ? QString::fromStdString(qv::localizedString("IDS_BatchSaveError"))
                           : QString();
    }
    m_update.request();
}

QString batchProgCon::lampImage(int n) const {
    std::lock_guard lock(m_mutex);
    return n >= 1 && n <= 9 ? m_lampImage[size_t(n)] : QString();
}

bool batchProgCon::stageLabelEnabled(int k) const {
    std::lock_guard lock(m_mutex);
    return k >= 1 && k <= 7 && m_labelEnabled[size_t(k - 1)];
}

int batchProgCon::litLamp() const {
    std::lock_guard lock(m_mutex);
    return m_nStage;
}

void batchProgCon::refresh() {
    std::lock_guard lock(m_mutex);
    // The widgets are written under the lock, so a setter on another thread cannot change the
    // state partway through.
    for (int n = 1; n <= 9; ++n) {
        m_lamps[n]->setPixmap(QPixmap::fromImage(qv::namedImage(m_lampImage[size_t(n)])));
    }
    for (int k = 1; k <= 7; ++k) {
        // A stage that will not run is named in grey.
        m_labels[k]->setEnabled(m_labelEnabled[size_t(k - 1)]);
    }
    // The percent is truncated, so 99.7 shows as 99.
    ui->m_Progress->setValue(int(m_percent));
    ui->text->setText(qv::percentText(int(m_percent)));
    // %3d pads each count to three places: 7 shows as two spaces followed by 7.
    ui->m_STDoneCount->setText(QString::asprintf("%3d", m_done));
    ui->m_STTotalCount->setText(QString::asprintf("%3d", m_total));
    ui->m_STFilename->setText(m_fileName);
    // Before the first UpdateTime, the elapsed field shows clockText(0).
    ui->m_STPasteTime->setText(m_elapsed.isEmpty() ? qv::clockText(0) : m_elapsed);
    ui->m_STRemainTime->setText(m_remaining);
    ui->m_STMessage->setText(m_message);
}

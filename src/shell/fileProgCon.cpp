/*
 * Drives a file progress panel that can be fed from any thread. Show clears the cancel flag and
 * the fraction, then sets the title and the Cancel button. SetPos stores the fraction under the
 * mutex and asks the coalesced updater to redraw. refresh copies the fraction out under the lock
 * before it sets the bar and the text.
 */
#include "shell/fileProgCon.h"

#include "platform/StringTable.h"
#include "shell/ProgressText.h"

#include "ui_fileProgCon.h"

#include <cmath>

namespace {

const char* titleKey(int kind) {
    switch (kind) {
    case 0:
        return "LoadPanelTitle";
    case 1:
        return "SavePanelTitle";
    case 2:
        return "IDS_FileResisting_Caption";
    case 3:
        return "IDS_FileCopy_Caption";
    case 4:
        return "IDS_FileListLoad_Caption";
    default:
        return nullptr;
    }
}

} // namespace

fileProgCon::fileProgCon(QWidget* parent)
    : qv::ProgressPanel(parent), ui(std::make_unique<Ui::fileProgCon>()),
      m_update(this, [this] { refresh(); }) {
    ui->setupUi(this);
    connect(ui->btnCancel, &QPushButton::clicked, this, [this] { onCancel(); });
}

fileProgCon::~fileProgCon() = default;

void fileProgCon::Show(int kind) {
    bCancel = false;
    {
        std::lock_guard lock(m_mutex);
        m_fraction = 0.0;
    }
    // Read once here, so a SetCancelHide after this call does not change the panel being shown.
    const bool hideCancel = bCancelHide;
    showCentred([this, kind, hideCancel] {
        if (const char* key = titleKey(kind)) {
            setWindowTitle(QString::fromStdString(qv::localizedString(key)));
        }
        ui->btnCancel->setEnabled(!hideCancel);
        ui->btnCancel->setVisible(!hideCancel);
        refresh();
    });
}

void fileProgCon::SetPos(double fraction) {
    {
        std::lock_guard lock(m_mutex);
        m_fraction = fraction;
    }
    m_update.request();
    // A fraction of 1.0 gives 100.0 >= 100.0 and hides the panel; NaN never compares true and
    // leaves the panel open.
    if (100.0 * fraction >= 100.0) {
        Hide();
    }
}

void fileProgCon::refresh() {
    double fraction;
    {
        std::lock_guard lock(m_mutex);
        fraction = m_fraction;
    }
    const double percent = 100.0 * fraction;
    // NaN or infinite percents show 0; others are clamped, so 1.5 shows 100 and -0.2 shows 0.
    ui->progress->setValue(std::isfinite(percent) ? int(std::clamp(percent, 0.0, 100.0)) : 0);
    ui->text->setText(qv::fractionPercentText(fraction));
}

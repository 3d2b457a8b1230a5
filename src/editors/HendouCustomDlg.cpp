/*
 * Edits one entry's effect and batch settings on two sliders that report to a ColorChangeView
 * while they move. SetParam turns the values into slider positions, which DoModal puts on the
 * sliders before the run. Each slider change shows its position relative to the middle and sends
 * the converted value with the entry index set by SetMessage. GetParam reads the live sliders, so
 * after the run it gives the final positions. Reset returns both sliders to the middle position
 * and sends both values again.
 */
#include "editors/HendouCustomDlg.h"

#include "editors/ColorChangeView.h"
#include "editors/ModalRunner.h"
#include "editors/SpotRangeRules.h"
#include "platform/StringTable.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// These codes tell the view which of the two values an OnWndMsg call carries.
constexpr unsigned kEffectCode = 0;
constexpr unsigned kBatchCode = 1;

QSlider* makeSlider(QWidget* parent, const char* name) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setTickPosition(QSlider::TicksBelow);
    // There is one tick every 5 slider positions.
    s->setTickInterval(5);
    s->setMinimumWidth(260);
    return s;
}

QLabel* makeLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setMinimumWidth(70);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}
} // namespace

HendouCustomDlg::HendouCustomDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("hendouCustomDlg");
    setWindowTitle("Variation Settings");
    setModal(true);
    m_SLRangeEffect = makeSlider(this, "m_SLRangeEffect");
    m_SLRangeBatch = makeSlider(this, "m_SLRangeBatch");
    m_STRangeEffect = makeLabel(this, "m_STRangeEffect");
    m_STRangeBatch = makeLabel(this, "m_STRangeBatch");

    auto* form = new QFormLayout;
    // Each row puts the stretched slider beside its fixed-width value label.
    const auto row = [&](const char* title, QSlider* slider, QLabel* label) {
        auto* line = new QHBoxLayout;
        line->addWidget(slider, 1);
        line->addWidget(label);
        form->addRow(title, line);
    };
    row("Effect:", m_SLRangeEffect, m_STRangeEffect);
    row("Batch range:", m_SLRangeBatch, m_STRangeBatch);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* reset = buttons->addButton("Reset", QDialogButtonBox::ResetRole);
    reset->setObjectName("m_BTReset");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnBnClickedBtok(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnBnClickedBtcancel(); });
    connect(reset, &QPushButton::clicked, this, [this] { OnBnClickedBtreset(); });
    connect(m_SLRangeEffect, &QSlider::valueChanged, this, [this] { OnSLRangeEffect(); });
    connect(m_SLRangeBatch, &QSlider::valueChanged, this, [this] { OnSLRangeBatch(); });
}

void HendouCustomDlg::SetParam(double k, double deltaE) {
    // The positions are only stored here; the sliders take them in DoModal.
    m_rangeEffect = qv::spot::effectPosition(k);
    m_rangeBatch = qv::spot::batchPosition(deltaE);
}

void HendouCustomDlg::GetParam(double* k, double* deltaE) const {
    // Either pointer may be null to skip that value.
    if (k)
        *k = qv::spot::effectValue(m_SLRangeEffect->value());
    if (deltaE)
        *deltaE = qv::spot::batchValue(m_SLRangeBatch->value());
}

bool HendouCustomDlg::DoModal() {
    {
        // Signals are blocked so that setRange and setValue do not each send a message. The range
        // is set first because setValue clamps to the current range, and a position above the
        // slider's old maximum would otherwise be cut.
        const QSignalBlocker quietEffect(m_SLRangeEffect);
        const QSignalBlocker quietBatch(m_SLRangeBatch);
        m_SLRangeEffect->setRange(0, qv::spot::kEffectTop);
        m_SLRangeEffect->setValue(m_rangeEffect);
        m_SLRangeBatch->setRange(0, qv::spot::kBatchNoLimit);
        m_SLRangeBatch->setValue(m_rangeBatch);
    }
    // Both actions run once even when the positions did not move: the entry takes the slider
    // steps from the moment the dialog opens.
    OnSLRangeEffect();
    OnSLRangeBatch();
    const int result = qv::runModal(*this);
    hide();
    return result == 1;
}

void HendouCustomDlg::OnSLRangeEffect() {
    const int position = m_SLRangeEffect->value();
    double k = qv::spot::effectValue(position);
    // The label shows the distance from the middle: position kSliderMid + 3 shows 3.
    m_STRangeEffect->setText(QString::number(position - qv::spot::kSliderMid));
    if (m_CCHView) {
        // k lives on this stack frame, so the view holds its address only for this call.
        m_CCHView->OnWndMsg(kEffectCode, m_CurrentIndex, &k);
    }
}

void HendouCustomDlg::OnSLRangeBatch() {
    const int position = m_SLRangeBatch->value();
    double value = qv::spot::batchValue(position);
    // Positions at or beyond kBatchNoLimit show the localized no-limit text instead of a number.
    if (position >= qv::spot::kBatchNoLimit) {
        m_STRangeBatch->setText(QString::fromStdString(qv::localizedString("IDS_BatchNoLimit")));
    } else {
        m_STRangeBatch->setText(QString::number(position - qv::spot::kSliderMid));
    }
    if (m_CCHView) {
        m_CCHView->OnWndMsg(kBatchCode, m_CurrentIndex, &value);
    }
}

void HendouCustomDlg::OnBnClickedBtreset() {
    {
        // Signals are blocked as in DoModal, so the editor gets exactly one message per slider,
        // from the calls below.
        const QSignalBlocker quietEffect(m_SLRangeEffect);
        const QSignalBlocker quietBatch(m_SLRangeBatch);
        // The batch slider also returns to the middle position, not to its no-limit end.
        m_SLRangeEffect->setValue(qv::spot::kSliderMid);
        m_SLRangeBatch->setValue(qv::spot::kSliderMid);
    }
    OnSLRangeEffect();
    OnSLRangeBatch();
}

void HendouCustomDlg::closeEvent(QCloseEvent* event) {
    // Closing the window is Cancel.
    done(0);
    event->accept();
}

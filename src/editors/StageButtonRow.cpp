/*
 * Builds the foot row of a stage pane as one horizontal layout appended to the given layout. The
 * row holds a ticked preview box, Load…, Reset, then a stretch, Cancel, and OK as the default
 * button, each parented to the pane and given an object name. Load and OK call the pane's own
 * handlers; Reset and Cancel run the functions passed in. The preview box is returned with no
 * connection of its own.
 */
#include "editors/StageButtonRow.h"

#include "editors/StageView.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QPushButton>

namespace qv {

QCheckBox* addStageButtonRow(StageView* pane, QBoxLayout* layout, std::function<void()> reset,
                             std::function<void()> cancel) {
    auto* box = new QCheckBox(StageView::tr("Preview"), pane);
    box->setObjectName("m_fPreview");
    box->setChecked(true);
    const auto button = [pane](const QString& text, const char* name) {
        auto* b = new QPushButton(text, pane);
        b->setObjectName(name);
        return b;
    };
    QPushButton* load = button(StageView::tr("Load…"), "m_BTLoadDoc");
    QPushButton* resetButton = button(StageView::tr("Reset"), "m_BTReset");
    QPushButton* cancelButton = button(StageView::tr("Cancel"), "m_BTCancel");
    QPushButton* ok = button(StageView::tr("OK"), "m_BTOK");
    ok->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addWidget(box);
    row->addWidget(load);
    row->addWidget(resetButton);
    // The stretch pushes Cancel and OK to the row's right end.
    row->addStretch();
    row->addWidget(cancelButton);
    row->addWidget(ok);
    layout->addLayout(row);
    // The pane is each connection's context, so every connection ends when the pane is deleted.
    QObject::connect(load, &QPushButton::clicked, pane, [pane] { pane->OnBnClickedBtloaddoc(); });
    QObject::connect(ok, &QPushButton::clicked, pane, [pane] { pane->OnBnClickedBtok(); });
    QObject::connect(resetButton, &QPushButton::clicked, pane, std::move(reset));
    QObject::connect(cancelButton, &QPushButton::clicked, pane, std::move(cancel));
    return box;
}

} // namespace qv

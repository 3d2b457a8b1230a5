#include "editors/PaneParts.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace qv {

StageButtonRow addStageButtonRow(QWidget* pane, QBoxLayout* layout, const char* resetName) {
    StageButtonRow row;
    auto* buttons = new QHBoxLayout;
    row.preview = new QCheckBox(QObject::tr("Preview"), pane);
    row.preview->setObjectName("m_fPreview");
    row.preview->setChecked(true);
    row.load = new QPushButton(QObject::tr("Load..."), pane);
    row.load->setObjectName("m_BTLoadDoc");
    row.reset = new QPushButton(QObject::tr("Reset"), pane);
    row.reset->setObjectName(resetName);
    row.cancel = new QPushButton(QObject::tr("Cancel"), pane);
    row.cancel->setObjectName("m_BTCancel");
    row.ok = new QPushButton(QObject::tr("OK"), pane);
    row.ok->setObjectName("m_BTOk");
    row.ok->setDefault(true);
    buttons->addWidget(row.preview);
    buttons->addStretch(1);
    buttons->addWidget(row.load);
    buttons->addWidget(row.reset);
    buttons->addWidget(row.cancel);
    buttons->addWidget(row.ok);
    layout->addLayout(buttons);
    return row;
}

void addPaneTitle(QWidget* pane, QBoxLayout* layout, const QString& text) {
    auto* title = new QLabel(text, pane);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
}

} // namespace qv

/*
 * Adds a bold label, parented to the pane, as the next widget in the pane's box layout.
 */
#include "editors/PaneParts.h"

#include <QBoxLayout>
#include <QLabel>

namespace qv {

void addPaneTitle(QWidget* pane, QBoxLayout* layout, const QString& text) {
    auto* title = new QLabel(text, pane);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
}

} // namespace qv

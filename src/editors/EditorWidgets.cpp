/*
 * Makes a named push button whose parent is the row's widget and appends it to that row.
 */
#include "editors/EditorWidgets.h"

#include <QBoxLayout>
#include <QPushButton>

namespace qv {

QPushButton* addButton(QBoxLayout* row, const QString& text, const char* objectName) {
    auto* button = new QPushButton(text, row->parentWidget());
    button->setObjectName(objectName);
    row->addWidget(button);
    return button;
}

} // namespace qv

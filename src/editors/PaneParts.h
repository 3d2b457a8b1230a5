#pragma once

#include <QString>

class QBoxLayout;
class QWidget;

namespace qv {

// The pane's bold title line.
void addPaneTitle(QWidget* pane, QBoxLayout* layout, const QString& text);

} // namespace qv

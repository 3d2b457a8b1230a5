#pragma once

#include <QString>

class QBoxLayout;
class QPushButton;

namespace qv {

// A push button named for tests and screenshots, added to the end of a button row; its parent
// is the row's widget.
QPushButton* addButton(QBoxLayout* row, const QString& text, const char* objectName);

} // namespace qv

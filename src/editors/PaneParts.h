#pragma once

#include <QString>

class QBoxLayout;
class QCheckBox;
class QPushButton;
class QWidget;

namespace qv {

// The row a stage pane ends with: the preview box on the left; Load, Reset, Cancel and OK on the
// right. The pane wires them to its own actions.
struct StageButtonRow {
    QCheckBox* preview = nullptr;
    QPushButton* load = nullptr;
    QPushButton* reset = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* ok = nullptr;
};

StageButtonRow addStageButtonRow(QWidget* pane, QBoxLayout* layout, const char* resetName);
// The pane's bold title line.
void addPaneTitle(QWidget* pane, QBoxLayout* layout, const QString& text);

} // namespace qv

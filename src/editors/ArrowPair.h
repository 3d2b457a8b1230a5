#pragma once

#include <QSize>

#include <functional>

class QToolButton;
class QWidget;

namespace qv {

// The up and down arrows of a stepper, stacked in the host, auto-repeating, never taking the
// focus from the field beside them; step is called with +1 or -1.
void buildArrowPair(QWidget* host, QSize buttonSize, QToolButton*& up, QToolButton*& down,
                    std::function<void(int)> step);

} // namespace qv

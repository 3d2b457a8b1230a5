/*
 * Holds an integer inside a range for a pair of arrow buttons whose callback passes its direction
 * to stepBy; stepBy emits stepped even when the value already sits at a bound.
 */
#include "editors/StepperButtons.h"

#include "editors/ArrowPair.h"

#include <QToolButton>

#include <algorithm>

namespace qv {

StepperButtons::StepperButtons(QWidget* parent) : QWidget(parent) {
    buildArrowPair(this, QSize(16, 11), m_up, m_down, [this](int direction) { stepBy(direction); });
    setFixedSize(16, 22);
}

void StepperButtons::setRange(int lo, int hi) {
    m_min = lo;
    // A hi below lo collapses the range to lo alone.
    m_max = std::max(lo, hi);
    m_value = std::clamp(m_value, m_min, m_max);
}

void StepperButtons::setValue(int v) { m_value = std::clamp(v, m_min, m_max); }

void StepperButtons::stepBy(int steps) {
    const long long next = static_cast<long long>(m_value) + steps;
    m_value = static_cast<int>(std::clamp<long long>(next, m_min, m_max));
    emit stepped();
}

} // namespace qv

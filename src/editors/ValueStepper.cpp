/*
 * Holds a double within [min, max] for an arrow pair; each arrow click calls stepBy with its
 * direction, which moves the value, clamps it and emits stepped, while setValue and setRange clamp
 * without a signal.
 */
#include "editors/ValueStepper.h"

#include "editors/ArrowPair.h"

#include "foundation/NumberConv.h"

#include <QToolButton>

#include <algorithm>

namespace qv {

ValueStepper::ValueStepper(QWidget* parent) : QWidget(parent) {
    buildArrowPair(this, QSize(18, 12), m_up, m_down, [this](int direction) { stepBy(direction); });
    setFixedWidth(18);
}

int ValueStepper::intValue() const { return clampToInt<int>(m_value); }

void ValueStepper::setValue(double v) {
    if (std::isnan(v)) {
        v = m_min;
    }
    m_value = std::clamp(v, m_min, m_max);
}

void ValueStepper::setRange(double lo, double hi) {
    m_min = lo;
    // A top below the bottom collapses the range: (10, 5) becomes [10, 10].
    m_max = std::max(lo, hi);
    m_value = std::clamp(m_value, m_min, m_max);
}

void ValueStepper::stepBy(int steps) {
    setValue(m_value + steps * m_step);
    emit stepped();
}

} // namespace qv

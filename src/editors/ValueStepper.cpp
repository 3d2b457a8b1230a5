#include "editors/ValueStepper.h"

#include "foundation/NumberConv.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

ValueStepper::ValueStepper(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFixedSize(18, 12);
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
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
    m_max = std::max(lo, hi);
    m_value = std::clamp(m_value, m_min, m_max);
}

void ValueStepper::stepBy(int steps) {
    setValue(m_value + steps * m_step);
    emit stepped();
}

} // namespace qv

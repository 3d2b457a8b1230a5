#include "editors/StepperButtons.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv {

StepperButtons::StepperButtons(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    setFixedSize(16, 22);
}

void StepperButtons::setRange(int lo, int hi) {
    m_min = lo;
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

#pragma once

#include <QWidget>

class QToolButton;

namespace qv {

// The small up and down arrows beside an editor's field: a value in a range moved by one
// increment per click and held to the range. Only a click reports (stepped); setting the value
// from code reports nothing.
class ValueStepper : public QWidget {
    Q_OBJECT
public:
    explicit ValueStepper(QWidget* parent = nullptr);

    double value() const { return m_value; }
    int intValue() const;
    void setValue(double v);
    void setRange(double lo, double hi);
    void setMaximum(double hi) { setRange(m_min, hi); }
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    void setIncrement(double step) { m_step = step; }
    // What a click does: steps (positive up), held to the range, then reported.
    void stepBy(int steps);

signals:
    void stepped();

private:
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    double m_value = 0.0;
    double m_min = 0.0;
    double m_max = 100.0;
    double m_step = 1.0;
};

} // namespace qv

#pragma once

#include <QWidget>

class QToolButton;

namespace qv {

// The up and down arrows beside a field: an integer value in a range, one step per click. Only
// a click reports (stepped); setting the value from code reports nothing.
class StepperButtons : public QWidget {
    Q_OBJECT
public:
    explicit StepperButtons(QWidget* parent = nullptr);

    int value() const { return m_value; }
    void setValue(int v);
    void setRange(int lo, int hi);
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    // A user's click: one step up or down, held to the range.
    void stepBy(int steps);

signals:
    void stepped();

private:
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    int m_value = 0;
    int m_min = 0;
    int m_max = 100;
};

} // namespace qv

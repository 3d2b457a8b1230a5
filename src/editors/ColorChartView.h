#pragma once

#include "editors/ChartModel.h"

#include <QPointF>
#include <QWidget>

#include <functional>

// What a patch grid reports to its receiver: where the pointer was (widget coordinates) and
// the modifier keys held.
struct ChartMouseReport {
    QPointF pos;
    Qt::KeyboardModifiers modifiers;
};

// A grid of colour patches: a chart's columns as lines, its rows side by side, drawn in 16-bit
// display colours over the gap colour. Pointer presses, entries and exits go to one receiver
// with the causes 0, 2 and 3.
class ColorChartView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCauseDown = 0;
    static constexpr int kCauseEntered = 2;
    static constexpr int kCauseExited = 3;

    using MouseEventDelegate = std::function<void(const ChartMouseReport&, int cause)>;

    explicit ColorChartView(QWidget* parent = nullptr);

    // Shows the colours with the gap (percent of a patch) and its colour (null is black);
    // redraws when anything changed and refresh asks for it.
    void Init(const T2DArray<RGBColor>& colours, unsigned gapPercent, const RGBColor* gapColour,
              bool refresh);
    // The patch's rectangle in widget coordinates; empty for a patch the grid does not have.
    QRectF GetPatternRect(unsigned long col, unsigned long row) const;
    // The patch under a widget point.
    bool getChartPos(const QPointF& pos, unsigned long& col, unsigned long& row) const;
    void setMouseEventDelegate(MouseEventDelegate receiver);
    // Stores the flag only: the grid keeps drawing and reporting as before.
    void setEnabled(bool on) { m_model.setEnabled(on); }

    const qv::ColorChartModel& model() const { return m_model; }
    QSize sizeHint() const override { return {240, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The model is y-up; the widget y-down. Every conversion goes through these two.
    QRectF toWidget(const qv::RectD& r) const;
    QPointF toModel(const QPointF& p) const;
    void report(const ChartMouseReport& r, int cause);

    qv::ColorChartModel m_model;
    MouseEventDelegate mouseEventDelegate;
};

// The black backdrop behind the patch grids.
class GrayScaleView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

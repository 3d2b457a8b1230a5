/*
 * Draws a chart model's colour patches into a widget and passes pointer presses, entries and exits
 * to one receiver. The model works y-up and takes the widget's size on each call, so toWidget and
 * toModel flip y at the current height, and patch rectangles and hit tests follow a resize without
 * stored geometry.
 */
#include "editors/ColorChartView.h"

#include "foundation/NumberConv.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

// A 16-bit channel is drawn by its high byte.
QColor toQColor(const RGBColor& c) { return QColor(c.red >> 8, c.green >> 8, c.blue >> 8); }

} // namespace

ColorChartView::ColorChartView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(40, 16);
}

void ColorChartView::Init(const T2DArray<RGBColor>& colours, unsigned gapPercent,
                          const RGBColor* gapColour, bool refresh) {
    // A repaint is queued only when the model reports a change and refresh is set; otherwise new
    // colours show at the next repaint from any other cause.
    if (m_model.Init(colours, gapPercent, gapColour) && refresh) {
        update();
    }
}

QRectF ColorChartView::toWidget(const qv::RectD& r) const {
    // For example, at height 60 a model rectangle at y 10 with height 20 has its widget top at 60
    // - 10 - 20 = 30.
    return QRectF(r.x, double(height()) - r.y - r.height, r.width, r.height);
}

QPointF ColorChartView::toModel(const QPointF& p) const {
    return QPointF(p.x(), double(height()) - p.y());
}

QRectF ColorChartView::GetPatternRect(unsigned long col, unsigned long row) const {
    qv::RectD r;
    if (!m_model.GetPatternRect(col, row, width(), height(), r)) {
        return {};
    }
    return toWidget(r);
}

bool ColorChartView::getChartPos(const QPointF& pos, unsigned long& col,
                                 unsigned long& row) const {
    const QPointF p = toModel(pos);
    return m_model.getChartPos(p.x(), p.y(), width(), height(), col, row);
}

void ColorChartView::setMouseEventDelegate(MouseEventDelegate receiver) {
    mouseEventDelegate = std::move(receiver);
}

void ColorChartView::report(const ChartMouseReport& r, int cause) {
    if (mouseEventDelegate) {
        mouseEventDelegate(r, cause);
    }
}

void ColorChartView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), toQColor(m_model.gapColour()));
    const auto& colours = m_model.colours();
    for (unsigned long c = 0; c < colours.m_ColNum; ++c) {
        for (unsigned long r = 0; r < colours.m_RowNum; ++r) {
            // Whole pixels, so that neighbouring patches meet without a seam of the gap colour:
            // a patch's right edge and the next one's left differ by the floats' rounding, which
            // must not put them on two sides of a half pixel.
            const QRectF patch = GetPatternRect(c, r);
            // The small nudge makes an edge just below a half, such as 12.4995, round the same way
            // as 12.5.
            auto snap = [](double v) { return qv::roundToInt<int>(v + 1e-3); };
            // The corner points are inclusive, so the -1 keeps a patch off the next one's first
            // pixel: a patch from 0 to 40 fills pixels 0 to 39.
            const QRect pixels(QPoint(snap(patch.left()), snap(patch.top())),
                               QPoint(snap(patch.right()) - 1, snap(patch.bottom()) - 1));
            painter.fillRect(pixels, toQColor(colours.Get(uint32_t(c), uint32_t(r))));
        }
    }
}

void ColorChartView::mousePressEvent(QMouseEvent* event) {
    // The position stays in y-down widget coordinates; getChartPos converts it to a patch.
    report({event->position(), event->modifiers()}, kCauseDown);
}

void ColorChartView::enterEvent(QEnterEvent* event) {
    report({event->position(), event->modifiers()}, kCauseEntered);
}

void ColorChartView::leaveEvent(QEvent* event) {
    (void)event;
    // A leave carries no position, so the receiver gets an empty point and no modifiers.
    report({QPointF(), Qt::NoModifier}, kCauseExited);
}

void GrayScaleView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}

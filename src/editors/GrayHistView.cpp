/*
 * Draws the tone graph from a qv::ToneGraphModel and forwards mouse input to it. Make caches the
 * histogram as an image of one-pixel columns. SetGraph and SetPos hand the curve data and the
 * marker level to the model. paintEvent layers the background, the image, the marker, the curve,
 * the point squares and a frame. Every entry point first calls syncSize, so the model's size,
 * curve and image follow the widget even before a resize event arrives. Mouse positions are
 * flipped to y-up before they reach the model, and any point number it answers goes to the
 * delegate with the dragged value.
 */
#include "editors/GrayHistView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kMarkerColor = QColor::fromRgbF(1.0f, 127.0f / 255, 127.0f / 255);
constexpr int kSelectedSide = 6;
constexpr int kPointSide = 4;
} // namespace

GrayHistView::GrayHistView(QWidget* parent) : QWidget(parent) {
    // The size here is whatever the widget has before layout; syncSize and resizeEvent correct it
    // later.
    m_model.setSize(width(), height());
}

void GrayHistView::setMouseEventDelegate(MouseEventDelegate delegate) {
    m_delegate = std::move(delegate);
    // Tracking delivers moves with no button held, which the hover cursor in mouseMoveEvent needs.
    setMouseTracking(true);
}

void GrayHistView::Make(const std::vector<uint32_t>& counts) {
    syncSize();
    // The counts are kept so that relayout can rebuild the image at a new size.
    m_counts = counts;
    buildImage();
}

void GrayHistView::buildImage() {
    const int w = m_model.width();
    const int h = m_model.height();
    // A zero-sized widget gets a null image, which paintEvent skips.
    if (w < 1 || h < 1) {
        m_pGraph = QImage();
        return;
    }
    m_pGraph = QImage(w, h, QImage::Format_RGB32);
    m_pGraph.fill(Qt::black);
    const std::vector<int> bars = m_model.barHeights(m_counts);
    QPainter p(&m_pGraph);
    // Column i is bar i, filled up from the bottom edge; zero-height bars draw nothing.
    for (int i = 0; i < static_cast<int>(bars.size()); ++i) {
        if (bars[static_cast<size_t>(i)] > 0) {
            p.fillRect(i, h - bars[static_cast<size_t>(i)], 1, bars[static_cast<size_t>(i)],
                       Qt::white);
        }
    }
}

void GrayHistView::SetGraph(const _GrayCalibDocData& data, int num, bool refresh) {
    syncSize();
    m_model.setGraph(data, num);
    // Without refresh the model changes but the widget waits for its next paint.
    if (refresh) {
        repaint();
    }
}

void GrayHistView::SetPos(int level) {
    m_model.setPos(level);
    repaint();
}

QPointF GrayHistView::toGraph(QPointF widgetPos) const {
    return {widgetPos.x(), height() - widgetPos.y()};
}

void GrayHistView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void GrayHistView::syncSize() {
    if (m_model.width() != width() || m_model.height() != height()) {
        relayout();
    }
}

void GrayHistView::relayout() {
    m_model.setSize(width(), height());
    // The graph is set again from the model's own data and selected point, so the curve and point
    // columns are recomputed for the new size.
    m_model.setGraph(m_model.data(), m_model.currentScale());
    buildImage();
}

void GrayHistView::paintEvent(QPaintEvent*) {
    syncSize();
    QPainter p(this);
    const int w = m_model.width();
    const int h = m_model.height();
    p.fillRect(rect(), Qt::black);
    if (!m_pGraph.isNull()) {
        p.drawImage(rect(), m_pGraph);
    }
    if (m_model.pos() >= 0) {
        // The marker sits one column to the right of its level.
        p.fillRect(m_model.pos() + 1, 0, 1, h, kMarkerColor);
    }
    const std::vector<uint16_t>& y = m_model.curve();
    if (!y.empty()) {
        // Entry i of the curve is column i, and its value is measured upward from the bottom.
        QPainterPath path(toGraph(QPointF(0, y[0])));
        for (size_t i = 1; i < y.size(); ++i) {
            path.lineTo(toGraph(QPointF(static_cast<double>(i), y[i])));
        }
        p.setPen(QPen(Qt::green, 1));
        p.drawPath(path);
    }
    const std::vector<uint16_t>& cols = m_model.pointColumns();
    for (size_t k = 0; k < cols.size(); ++k) {
        const int c = cols[k];
        // A point whose column lies past the end of the curve is not drawn.
        if (c >= static_cast<int>(y.size())) {
            continue;
        }
        // The selected point is 6 pixels square and the others are 4. With height 256, value 100
        // and side 4, bottom is 99 and the square covers widget rows 153 to 156, around the
        // curve's row 156.
        const int s = static_cast<int>(k) == m_model.currentScale() ? kSelectedSide : kPointSide;
        const int bottom = y[static_cast<size_t>(c)] + 1 - s / 2;
        p.fillRect(c + 1 - s / 2, h - bottom - s, s, s, Qt::green);
    }
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset keeps the 1-pixel frame on the edge pixels.
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
}

void GrayHistView::send(int num) {
    if (m_delegate) {
        // The value lives on this stack frame, so the delegate's pointer is good only during the
        // call.
        double value = m_model.dragScaleValue();
        m_delegate(num, &value);
    }
}

void GrayHistView::applyCursor() {
    switch (m_model.cursor()) {
    case qv::ToneGraphModel::Cursor::Open:
        setCursor(Qt::OpenHandCursor);
        break;
    case qv::ToneGraphModel::Cursor::Closed:
        setCursor(Qt::ClosedHandCursor);
        break;
    case qv::ToneGraphModel::Cursor::Normal:
        unsetCursor();
        break;
    }
}

void GrayHistView::mousePressEvent(QMouseEvent* event) {
    syncSize();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF pt = toGraph(event->position());
    // The model answers a point number only when the press grabs a point; the cursor is updated
    // either way.
    if (auto num = m_model.mouseDown(pt.x(), pt.y())) {
        send(*num);
    }
    applyCursor();
}

void GrayHistView::mouseMoveEvent(QMouseEvent* event) {
    syncSize();
    const QPointF pt = toGraph(event->position());
    if (event->buttons() & Qt::LeftButton) {
        // A drag uses only the height, so points move up and down. The widget repaints only when
        // the model reports a move.
        if (auto num = m_model.mouseDragged(pt.y())) {
            send(*num);
            repaint();
        }
    } else {
        m_model.mouseMoved(pt.x(), pt.y());
    }
    applyCursor();
}

void GrayHistView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF pt = toGraph(event->position());
    if (auto num = m_model.mouseUp()) {
        send(*num);
    }
    // After the release the hover state is recomputed at the release point, so the cursor matches
    // what is under the pointer.
    m_model.mouseMoved(pt.x(), pt.y());
    applyCursor();
}

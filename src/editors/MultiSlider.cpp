/*
 * Paints and drives a multi-thumb slider whose state and geometry live in a qv::MultiSliderModel.
 * The model works in y-up coordinates, with the widget's size as its bounds, kept current by the
 * constructor, Init and resizeEvent; toModel and fromModel flip y between the two. paintEvent
 * draws the background as one-pixel strips or a flat fill, then a frame. Only when the slider is
 * enabled does it add a rounded thumb with a centre notch for each position. Left-button presses,
 * drags and releases go to the model, which reports moves through the dragging delegate.
 */
#include "editors/MultiSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Model colours run 0 to 1 per channel.
QColor toQColor(const qv::SliderRGB& c) {
    return QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g),
                            static_cast<float>(c.b));
}

} // namespace

MultiSlider::MultiSlider(QWidget* parent) : QWidget(parent) {
    m_model.setBounds(width(), height());
}

void MultiSlider::Init(const std::vector<int>* positions, int min, int max, bool vert, int mode) {
    // The bounds are set first because a hue background builds its scale from them inside Init.
    m_model.setBounds(width(), height());
    m_model.Init(positions, min, max, vert, mode);
}

void MultiSlider::SetPos(int index, int pos, bool refresh) {
    m_model.SetPos(index, pos);
    // Without refresh, several positions can be set before a single repaint.
    if (refresh) {
        update();
    }
}

void MultiSlider::SetPosV(const std::vector<int>* positions) {
    m_model.SetPosV(positions);
    update();
}

void MultiSlider::setEnableSlider(bool enable) {
    m_model.setEnableSlider(enable);
    update();
}

QSize MultiSlider::sizeHint() const {
    return m_model.isVertical() ? QSize(20, 200) : QSize(200, 20);
}

QSize MultiSlider::minimumSizeHint() const {
    return m_model.isVertical() ? QSize(12, 40) : QSize(40, 12);
}

QPointF MultiSlider::toModel(const QPointF& p) const {
    return {p.x(), height() - p.y()};
}

QRectF MultiSlider::fromModel(double x, double y, double w, double h) const {
    // A model rectangle whose bottom is at y becomes a widget rectangle whose top is at height - y
    // - h.
    return {x, height() - y - h, w, h};
}

void MultiSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_model.setBounds(width(), height());
}

void MultiSlider::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const double w = width();
    const double h = height();
    if (m_model.drawsStrips()) {
        const int n = m_model.stripCount();
        const bool vert = m_model.isVertical();
        for (int i = 0; i < n; ++i) {
            // Strip i is the i-th pixel along the track, counted from the bottom when the slider
            // is vertical.
            const QRectF strip = vert ? fromModel(0, i, w, 1) : fromModel(i, 0, 1, h);
            painter.fillRect(strip, toQColor(m_model.stripColor(i)));
        }
    } else {
        painter.fillRect(event->rect(), toQColor(m_model.fillColor()));
    }
    painter.setPen(QPen(Qt::black, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, w, h));

    // A disabled slider shows its background and frame but no thumbs.
    if (!m_model.isEnabled()) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    const double tw = m_model.thumbWidth();
    const double th = m_model.thumbHeight();
    for (int i = 0; i < m_model.thumbCount(); ++i) {
        const qv::SliderPoint o = m_model.thumbOrigin(i);
        // Shrinking by half a pixel puts the 1-pixel outline on pixel centres.
        const QRectF r = fromModel(o.x, o.y, tw, th).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, 2.5, 2.5);
        painter.fillPath(path, QColor(236, 236, 236));
        painter.setPen(QPen(QColor(60, 60, 60), 1.0));
        painter.drawPath(path);
        // A notch marks the thumb's exact position on the scale.
        const QPointF c = r.center();
        if (m_model.isVertical()) {
            painter.drawLine(QPointF(r.left() + 3, c.y()), QPointF(r.right() - 3, c.y()));
        } else {
            painter.drawLine(QPointF(c.x(), r.top() + 3), QPointF(c.x(), r.bottom() - 3));
        }
    }
}

void MultiSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF p = toModel(event->position());
    // The slider repaints only when the model took the press by grabbing a thumb.
    if (m_model.mouseDown(p.x(), p.y())) {
        update();
    }
}

void MultiSlider::mouseMoveEvent(QMouseEvent* event) {
    // Moves without the left button are ignored; the slider has no hover state.
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPointF p = toModel(event->position());
    if (m_model.mouseDragged(p.x(), p.y())) {
        update();
    }
}

void MultiSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The model reports the release with index -1 whether or not a thumb was being dragged.
    m_model.mouseUp();
    update();
}

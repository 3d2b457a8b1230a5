/*
 * Draws a channel histogram held by a ChannelHistogramModel and passes mouse presses, drags and
 * releases to that model, forwarding each code it returns to the delegate. The bars are built into
 * an image kColumns wide and as tall as the widget, once per histogram or resize. Each paint
 * stretches that image over the bin area, dims the unselected bins and draws the centre and
 * position marks. Every state change goes through redraw, which counts the call and schedules a
 * paint.
 */
#include "editors/ColorChangeHistView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
// How much the bins outside the selected range are darkened.
constexpr int kDimAlpha = 150;
const QColor kCentreMark(255, 214, 0);
// A position outside the bins, such as -1, draws no mark.
const QColor kPositionMark(255, 64, 64);
} // namespace

ColorChangeHistView::ColorChangeHistView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(120, 40);
    // An opaque widget must paint every pixel, so paintEvent fills the whole rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ColorChangeHistView::Make(const std::vector<unsigned long>& hist, unsigned short channel) {
    m_model.setHistogram(hist, channel);
    rebuildImages();
    redraw();
}

void ColorChangeHistView::rebuildImages() {
    // An unsized widget has height 0; one row keeps both images valid.
    const int h = std::max(height(), 1);
    repWhite = QImage(qv::ChannelHistogramModel::kColumns, h, QImage::Format_RGB888);
    repWhite.fill(Qt::white);
    repCur = QImage(qv::ChannelHistogramModel::kColumns, h, QImage::Format_RGB888);
    repCur.fill(Qt::black);
    const std::vector<int> bars = m_model.barHeights(h);
    const int n = m_model.binCount();
    for (int column = 0; column < qv::ChannelHistogramModel::kColumns; ++column) {
        // The colour of the first bin that folds into this column.
        const int bin = n > 0 ? (column * n + qv::ChannelHistogramModel::kColumns - 1) /
                                    qv::ChannelHistogramModel::kColumns
                              : column;
        // The division rounds up: with n equal to kColumns each column takes its own bin, and with
        // no bins the column number itself picks the colour.
        const RGBColor c = GetColor(std::min(bin, 255), m_model.channel());
        // Shifting right by 8 keeps the top byte of each component for qRgb.
        const QRgb rgb = qRgb(c.red >> 8, c.green >> 8, c.blue >> 8);
        // Bars grow from the bottom row up: the image's rows run downwards.
        for (int t = 0; t < bars[column]; ++t) {
            repCur.setPixel(column, h - 1 - t, rgb);
        }
    }
}

void ColorChangeHistView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Bar heights depend on the pixel height, so every resize rebuilds the image.
    rebuildImages();
}

void ColorChangeHistView::SetSelectRange(short min, short max) {
    // Redraws only on a reported change, so a repeated range costs no redraw.
    if (m_model.setSelectRange(min, max)) {
        redraw();
    }
}

void ColorChangeHistView::GetSelectRange(short* min, short* max) const {
    if (min)
        *min = m_model.minValue();
    if (max)
        *max = m_model.maxValue();
}

void ColorChangeHistView::SetCenterValue(short v) {
    if (m_model.setCenterValue(v)) {
        redraw();
    }
}

void ColorChangeHistView::SetPos(short v) {
    m_model.setPos(v);
    redraw();
}

void ColorChangeHistView::redraw() {
    ++m_redraws;
    update();
}

void ColorChangeHistView::notify(int code) {
    // kNone means the event changed nothing; without a delegate the code is dropped.
    if (code != qv::ChannelHistogramModel::kNone && histDraggingDelegate) {
        histDraggingDelegate(code);
    }
}

void ColorChangeHistView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int code = m_model.press(event->position().x(), width());
    notify(code);
    redraw();
}

void ColorChangeHistView::mouseMoveEvent(QMouseEvent* event) {
    // A move counts only while the left button is held, a press is active in the model and
    // dragging is allowed.
    if (!(event->buttons() & Qt::LeftButton) || !m_model.pressActive() ||
        !m_model.draggingAllowed()) {
        return;
    }
    notify(m_model.drag(event->position().x(), width()));
    redraw();
}

void ColorChangeHistView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    notify(m_model.release());
}

void ColorChangeHistView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // At least one bin keeps the divisions below from dividing by zero.
    const int n = std::max(m_model.binCount(), 1);
    // The bins cover the width less 2 pixels, as the mouse mapping reads them.
    const double span = std::max(width() - 2, 1);
    const QRectF area(0, 0, span, height());
    if (!repCur.isNull()) {
        p.drawImage(area, repCur);
    }
    // Example: width 258 gives span 256; with 256 bins each bin is 1 pixel wide and bin 10's mark
    // lies at x 10.5.
    const auto xOf = [&](int bin) { return bin * span / n; };
    const double binWidth = span / n;
    p.setPen(Qt::NoPen);
    const QColor dim(0, 0, 0, kDimAlpha);
    for (int b = 0; b < n; ++b) {
        if (!m_model.inRange(b)) {
            p.fillRect(QRectF(xOf(b), 0, binWidth, height()), dim);
        }
    }
    const auto mark = [&](int bin, const QColor& colour, Qt::PenStyle style) {
        if (bin < 0 || bin >= n) {
            return;
        }
        p.setPen(QPen(colour, 1, style));
        const double x = xOf(bin) + binWidth / 2;
        p.drawLine(QPointF(x, 0), QPointF(x, height()));
    };
    mark(m_model.centerValue(), kCentreMark, Qt::SolidLine);
    mark(m_model.pos(), kPositionMark, Qt::DashLine);
    p.setPen(palette().mid().color());
    p.setBrush(Qt::NoBrush);
    // The -1 adjustment keeps the right and bottom edges of the frame inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

/*
 * Paints an entry's colour swatch and its list-entry frame, and turns clicks into calls on the
 * owning ColorChangeView. The swatch stores 16-bit channels and paints their high bytes. A click
 * on it first makes its entry current through OnVWActiveChange, then sends its adjustment code and
 * index through OnWndMsg. The list entry draws its rounded frame only while it is active.
 */
#include "editors/ColorPatchCtrl.h"

#include "editors/ColorChangeView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// The alert cross: black one point above red, both 2 wide.
constexpr double kCrossWidth = 2.0;
// The current entry's frame.
constexpr double kFrameInset = 5.0;
constexpr double kFrameRadius = 10.0;
constexpr double kFrameWidth = 3.0;
const QColor kFrameColour = QColor::fromRgbF(64 / 255.0, 160 / 255.0, 1.0, 0.8);
} // namespace

ColorPatchCtrl::ColorPatchCtrl(QWidget* parent) : QWidget(parent) {
    setMinimumSize(40, 20);
    setFocusPolicy(Qt::ClickFocus);
}

void ColorPatchCtrl::setAdjustment(unsigned code, int index) {
    m_Adjustment = code;
    m_index = index;
}

// A null colour is ignored, and an unchanged colour causes no redraw, which redrawCount shows.
void ColorPatchCtrl::SetRGB(const RGBColor* rgb) {
    if (!rgb) {
        return;
    }
    if (rgb->red == m_RGB.red && rgb->green == m_RGB.green && rgb->blue == m_RGB.blue) {
        return;
    }
    m_RGB = *rgb;
    redraw();
}

void ColorPatchCtrl::SetAlert(bool alert, bool draw) {
    m_Alert = alert ? 1 : 0;
    if (draw) {
        redraw();
    }
}

void ColorPatchCtrl::redraw() {
    // Counts redraw requests so that redrawCount can tell whether a change asked for a repaint.
    ++m_redraws;
    update();
}

void ColorPatchCtrl::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton || !ccvCon) {
        return;
    }
    ccvCon->OnVWActiveChange(m_index);
    ccvCon->OnWndMsg(m_Adjustment, m_index, nullptr);
}

void ColorPatchCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The shift keeps each channel's high byte, so 65535 paints as 255.
    QColor fill(m_RGB.red >> 8, m_RGB.green >> 8, m_RGB.blue >> 8);
    // A disabled swatch shows the palette's disabled window colour instead of its own colour.
    if (!isEnabled()) {
        fill = palette().color(QPalette::Disabled, QPalette::Window);
    }
    p.fillRect(rect(), fill);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!m_Alert) {
        return;
    }
    // The cross is given in bottom-up coordinates; this is the one place they are flipped.
    const double x = 0, y = 0, w = width(), h = height();
    const auto at = [h](double px, double py) { return QPointF(px, h - py); };
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, kCrossWidth));
    p.drawLine(at(x, y + 1), at(w - x - 1, h - y));
    p.drawLine(at(x, h - y), at(w - x - 1, y + 1));
    p.setPen(QPen(Qt::red, kCrossWidth));
    p.drawLine(at(x, y), at(w - x - 1, h - y - 1));
    p.drawLine(at(x, h - y - 1), at(w - x - 1, y));
}

ColorChangeListView::ColorChangeListView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
}

void ColorChangeListView::setParam(ColorChangeView* view, int index) {
    ccvCon = view;
    m_index = index;
}

void ColorChangeListView::SetActive(bool active) {
    // Repaints only when the state actually changes.
    if ((m_isActive != 0) == active) {
        return;
    }
    m_isActive = active ? 1 : 0;
    update();
}

void ColorChangeListView::mousePressEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint()) || !isEnabled()) {
        return;
    }
    const bool wasActive = m_isActive != 0;
    SetActive(true);
    // Only an entry that was not current tells the view, so pressing the current entry again sends
    // nothing.
    if (!wasActive && ccvCon) {
        ccvCon->OnVWActiveChange(static_cast<short>(m_index));
    }
}

void ColorChangeListView::paintEvent(QPaintEvent*) {
    // An inactive entry paints nothing, leaving the controls on it untouched.
    if (!m_isActive) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(
        QRectF(rect()).adjusted(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset), kFrameRadius,
        kFrameRadius);
    p.setPen(QPen(kFrameColour, kFrameWidth));
    p.drawPath(path);
}

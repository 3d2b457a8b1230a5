/*
 * Draws a colour circle in the a*b* plane from a qv::ColorCircleModel and forwards left-button
 * mouse input to that model. The model works in a y-up frame, so toWidget and toCircle flip the
 * vertical axis for every point drawn or received. The model places points when their data is set,
 * so the setters keep copies of reference, before, white, clicked and histogram data, and relayout
 * feeds them back in after a resize. Each mouse handler calls syncSize where needed, passes the
 * point and keys to the model, repaints and calls the delegate whenever the model returns a value,
 * then updates the cursor.
 */
#include "editors/ColorCalibCSCView.h"

#include "engine/CColorConverter.h"
#include "foundation/CUtils.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
// Chroma rings drawn at these values.
constexpr double kGridChromas[] = {25.0, 50.0, 75.0};
constexpr int kSpokes = 12;
// Lightness and chroma used to colour each mark by its hue.
constexpr double kMarkLightness = 65.0;
constexpr double kMarkChroma = 100.0;
const QColor kBeforeGrey(159, 159, 159);
const QColor kClickedColor = QColor::fromRgbF(1.0f, 127.0f / 255, 127.0f / 255);
} // namespace

ColorCalibCSCView::ColorCalibCSCView(QWidget* parent) : QWidget(parent) {
    m_model.setSize(width(), height());
}

// Installing a delegate also turns on mouse tracking, so moves without a button held reach
// mouseMoveEvent.
void ColorCalibCSCView::setCircleEventDelegate(CircleEventDelegate delegate) {
    m_delegate = std::move(delegate);
    setMouseTracking(true);
}

// A negative count copies nothing here, while the model gets the raw count. The after data is not
// kept; relayout reads it back from the model.
void ColorCalibCSCView::SetData(const CCIELCh* ref, const CCIELCh* before, const CCIELCh* after,
                                int count, bool refresh) {
    syncSize();
    const size_t n = static_cast<size_t>(std::max(count, 0));
    m_ref.assign(ref, ref + n);
    m_before.assign(before, before + n);
    if (m_model.SetData(ref, before, after, count) || refresh) {
        update();
    }
}

void ColorCalibCSCView::SetPoint(const std::vector<CPointD>& points) {
    if (m_model.SetPoint(points)) {
        update();
    }
}

void ColorCalibCSCView::SetCurrentIndex(int index, bool refresh) {
    // Repaints only when the model reports a change and refresh is true.
    if (m_model.SetCurrentIndex(index) && refresh) {
        update();
    }
}

void ColorCalibCSCView::SetAllDrag(bool all, bool refresh) {
    m_model.SetAllDrag(all);
    if (refresh) {
        update();
    }
}

void ColorCalibCSCView::SetWhiteLCh(const CCIELCh& white) {
    syncSize();
    m_white = white;
    if (m_model.SetWhiteLCh(white)) {
        update();
    }
}

void ColorCalibCSCView::SetClickedLab(const CCIELab& lab) {
    syncSize();
    m_clicked = lab;
    if (m_model.SetClickedLab(lab)) {
        update();
    }
}

void ColorCalibCSCView::SetHistgram(const std::vector<uint32_t>& counts, bool refresh) {
    syncSize();
    m_hist = counts;
    m_model.SetHistgram(counts);
    if (refresh) {
        update();
    }
}

void ColorCalibCSCView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Cheap check run before setters, painting and presses so the model never works with a stale size.
void ColorCalibCSCView::syncSize() {
    if (m_model.width() != width() || m_model.height() != height()) {
        relayout();
    }
}

void ColorCalibCSCView::relayout() {
    m_model.setSize(width(), height());
    // Positions are computed when their data is set, so a new size places them again.
    const std::vector<CPointD> marks = m_model.GetPoint();
    std::vector<CCIELCh> after(marks.size());
    m_model.GetData(after.data(), static_cast<int>(after.size()));
    // Data is re-sent only when the kept before copy matches the number of marks.
    if (m_before.size() == marks.size()) {
        m_model.SetData(m_ref.data(), m_before.data(), after.data(), static_cast<int>(marks.size()));
    }
    m_model.SetPoint(marks);
    // Each value is set to zero first, so the real value that follows is a change for the model
    // and is placed again.
    m_model.SetWhiteLCh(CCIELCh(0, 0, 0));
    m_model.SetWhiteLCh(m_white);
    m_model.SetClickedLab(CCIELab(0, 0, 0));
    m_model.SetClickedLab(m_clicked);
    m_model.SetHistgram(m_hist);
}

// Example: with height 200, model y 50 becomes widget y 150.
QPointF ColorCalibCSCView::toWidget(CPoint pt) const {
    return {static_cast<double>(pt.x), static_cast<double>(height() - pt.y)};
}

// Inverse of toWidget, truncating to whole pixels.
CPoint ColorCalibCSCView::toCircle(QPointF widgetPos) const {
    return CPoint{static_cast<int32_t>(widgetPos.x()),
                  static_cast<int32_t>(height() - widgetPos.y())};
}

qv::ColorCircleModel::Keys ColorCalibCSCView::keysOf(const QMouseEvent* event) {
    const Qt::KeyboardModifiers m = event->modifiers();
    qv::ColorCircleModel::Keys keys;
    // Window managers take one of Alt-drag and Super-drag, so either keeps the hue.
    keys.option = (m & (Qt::AltModifier | Qt::MetaModifier)) != 0;
    keys.shift = (m & Qt::ShiftModifier) != 0;
    // Control maps to the model's command key.
    keys.command = (m & Qt::ControlModifier) != 0;
    return keys;
}

// With a converter the hue is taken at L 65, C 100 through XYZ to display RGB; otherwise CUtils
// picks the colour. The 16-bit channels are shifted to 8 bits, so 65535 becomes 255.
QColor ColorCalibCSCView::markColor(size_t i) const {
    const double hue = m_model.markHue(i);
    RGBColor rgb{};
    if (m_pConv) {
        const CCIEXYZ xyz = CCIELCh(kMarkLightness, kMarkChroma, hue).GetCIELab().GetCIEXYZ();
        m_pConv->ConvertXYZtoDPRGB(&xyz, &rgb, 1);
    } else {
        CUtils::GetLChColor(hue, rgb);
    }
    return QColor(rgb.red >> 8, rgb.green >> 8, rgb.blue >> 8);
}

void ColorCalibCSCView::drawSymbol(QPainter& p, CPoint pt, const QColor& color, int size,
                                   bool shadow) const {
    // Half-width g is 2 for size 1, 4 for size 3 and 3 otherwise, giving squares 4, 8 or 6 pixels
    // wide. The shadow sits 2 pixels right and 2 pixels lower than the square.
    const int g = size == 1 ? 2 : size == 3 ? 4 : 3;
    if (shadow) {
        const QPointF s = toWidget(CPoint{pt.x - g + 2, pt.y - g - 2 + 2 * g});
        p.fillRect(QRectF(s.x(), s.y(), 2 * g, 2 * g), Qt::black);
    }
    const QPointF c = toWidget(CPoint{pt.x - g, pt.y - g + 2 * g});
    p.fillRect(QRectF(c.x(), c.y(), 2 * g, 2 * g), color);
}

void ColorCalibCSCView::paintEvent(QPaintEvent*) {
    syncSize();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());
    const double side = m_model.squareSide();
    // A zero side leaves only the window background.
    if (side <= 0) {
        return;
    }
    // The background: the chroma-100 disc on a light ground.
    {
        const QPointF c = toWidget(m_model.abToAxis(0, 0));
        const double r = 0.97 * side / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(226, 226, 226));
        p.drawEllipse(c, r, r);
    }
    const std::vector<CPoint>& outline = m_model.histogramOutline();
    // The histogram outline is drawn only when it has exactly 360 points, closed back to the
    // first.
    if (outline.size() == 360) {
        p.setPen(QPen(Qt::black, 1));
        for (size_t i = 0; i < outline.size(); ++i) {
            p.drawLine(toWidget(outline[i]), toWidget(outline[(i + 1) % outline.size()]));
        }
    }
    p.setPen(QPen(Qt::gray, 1.5));
    p.setBrush(Qt::NoBrush);
    for (double c : kGridChromas) {
        // Each ring's bounding box runs from (-c, c) to (c, -c) in a*b*.
        p.drawEllipse(QRectF(toWidget(m_model.abToAxis(-c, c)), toWidget(m_model.abToAxis(c, -c))));
    }
    for (int i = 0; i < kSpokes; ++i) {
        // Spokes start at the model's start angle and are 2π/12 apart, from chroma 100 to the
        // centre.
        const double t = m_model.GetStart() + i * qv::ColorCircleModel::kTwoPi / kSpokes;
        double a = 0.0;
        double b = 0.0;
        qv::ColorCircleModel::RT_To_XY(a, b, 100.0, t);
        p.drawLine(toWidget(m_model.abToAxis(a, b)), toWidget(m_model.abToAxis(0, 0)));
    }
    const std::vector<CPoint>& before = m_model.beforePositions();
    // The before polygon and its markers appear only with more than two points.
    if (before.size() > 2) {
        p.setPen(QPen(kBeforeGrey, 1));
        for (size_t i = 0; i < before.size(); ++i) {
            p.drawLine(toWidget(before[i]), toWidget(before[(i + 1) % before.size()]));
        }
        for (const CPoint& pt : before) {
            drawSymbol(p, pt, kBeforeGrey, 2, false);
        }
    }
    const CPoint white = m_model.whitePosition();
    // A default CPoint means there is no white point to draw.
    if (!(white == CPoint{})) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // Black disc first, shifted 2 pixels right and down, then the white disc over it as a drop
        // shadow.
        p.drawEllipse(QRectF(toWidget(CPoint{white.x - 5 + 2, white.y + 6 - 2}), QSizeF(11, 11)));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(toWidget(CPoint{white.x - 5, white.y + 6}), QSizeF(11, 11)));
        p.setBrush(Qt::NoBrush);
    }
    const std::vector<CPoint> marks = m_model.markPositions();
    const size_t n = marks.size();
    // While dragging, only thin lines in the last mark's colour are drawn, without symbols.
    if (m_model.dragging()) {
        p.setPen(QPen(n ? markColor(n - 1) : Qt::black, 1));
        for (size_t i = 0; i < n; ++i) {
            // Each mark joins the previous one, and mark 0 joins the last, closing the loop.
            p.drawLine(toWidget(marks[i]), toWidget(marks[i == 0 ? n - 1 : i - 1]));
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            const CPoint a = marks[i];
            const CPoint b = marks[i == 0 ? n - 1 : i - 1];
            const QLineF line(toWidget(CPoint{a.x + 1, a.y + 1}), toWidget(CPoint{b.x + 1, b.y + 1}));
            p.setPen(QPen(Qt::black, 1));
            p.drawLine(line);
            p.setPen(QPen(Qt::white, 1));
            p.drawLine(line);
        }
        // Antialiasing is off while the squares are filled and restored afterwards.
        p.setRenderHint(QPainter::Antialiasing, false);
        for (size_t i = 0; i < n; ++i) {
            // All-drag shows every mark small; otherwise the current mark is large and the rest
            // medium.
            const int size = m_model.allDrag()                                        ? 1
                             : static_cast<int>(i) == m_model.GetCurrentIndex() ? 3
                                                                                : 2;
            drawSymbol(p, marks[i], markColor(i), size, true);
        }
        p.setRenderHint(QPainter::Antialiasing);
    }
    const CPoint c = m_model.clickedPosition();
    // The black cross is drawn one pixel lower than the coloured cross, as its shadow.
    if (!(c == CPoint{})) {
        auto seg = [&](int x1, int y1, int x2, int y2) {
            p.drawLine(toWidget(CPoint{c.x + x1, c.y + y1}), toWidget(CPoint{c.x + x2, c.y + y2}));
        };
        p.setPen(QPen(Qt::black, 3));
        seg(-3, -2, 4, 5);
        seg(4, -2, -3, 5);
        p.setPen(QPen(kClickedColor, 3));
        seg(-3, -3, 4, 4);
        seg(4, -3, -3, 4);
    }
}

// Nothing is sent until a delegate is installed.
void ColorCalibCSCView::send(bool end) {
    if (m_delegate) {
        m_delegate(end);
    }
}

void ColorCalibCSCView::applyCursor() {
    switch (m_model.cursor()) {
    case qv::ColorCircleModel::Cursor::Open:
        setCursor(Qt::OpenHandCursor);
        break;
    case qv::ColorCircleModel::Cursor::Closed:
        setCursor(Qt::ClosedHandCursor);
        break;
    case qv::ColorCircleModel::Cursor::Normal:
        unsetCursor();
        break;
    }
}

void ColorCalibCSCView::mousePressEvent(QMouseEvent* event) {
    syncSize();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (auto end = m_model.mouseDown(toCircle(event->position()), keysOf(event))) {
        update();
        send(*end);
    }
    applyCursor();
}

void ColorCalibCSCView::mouseMoveEvent(QMouseEvent* event) {
    syncSize();
    const CPoint pt = toCircle(event->position());
    if (event->buttons() & Qt::LeftButton) {
        // With the left button held a move is a drag that may report to the delegate; otherwise it
        // only updates the model's hover state.
        if (auto end = m_model.mouseDragged(pt, keysOf(event))) {
            send(*end);
            update();
        }
    } else {
        m_model.mouseMoved(pt);
    }
    applyCursor();
}

void ColorCalibCSCView::mouseReleaseEvent(QMouseEvent* event) {
    // After mouseUp, the same point goes to mouseMoved so the cursor reflects hovering rather than
    // the finished drag.
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const CPoint pt = toCircle(event->position());
    if (auto end = m_model.mouseUp(pt, keysOf(event))) {
        update();
        send(*end);
    }
    m_model.mouseMoved(pt);
    applyCursor();
}

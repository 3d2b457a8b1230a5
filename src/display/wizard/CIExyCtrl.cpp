/*
 * Paints a zoomed CIE xy chart held in m_chart and turns Qt's events into the chart's y-up points
 * and key codes. Most public methods forward to m_chart and then call update() where what is drawn
 * changes. paintEvent first has the chart build its mark rectangles from the present bounds, then
 * paints in layers: backdrop, grid and axis labels, daylight locus, Kelvin marks, D marks,
 * reference cross, current cross, and a focus frame when active. Clicks and keys go to m_chart,
 * which decides whether to report; report() passes only finite picks to the callback.
 */
#include "display/wizard/CIExyCtrl.h"

#include "display/wizard/PictureViewModel.h"
#include "display/wizard/YUp.h"
#include "platform/ui/NamedImage.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

// The chart's colours, all opaque.
const QColor kGridColour = QColor::fromRgbF(192 / 255.0, 192 / 255.0, 192 / 255.0);
const QColor kLabelColour = QColor::fromRgbF(96 / 255.0, 96 / 255.0, 96 / 255.0);
const QColor kLocusColour = QColor::fromRgbF(160 / 255.0, 160 / 255.0, 160 / 255.0);
const QColor kReferenceColour = QColor::fromRgbF(1.0, 74 / 255.0, 74 / 255.0);
const QColor kCurrentColour = QColor::fromRgbF(74 / 255.0, 132 / 255.0, 1.0);

constexpr int kLabelPointSize = 9;
// The daylight locus as drawn: 3000 K to 8000 K in steps of 100 K.
constexpr int kLocusFirst = 3000;
constexpr int kLocusLast = 8000;
constexpr int kLocusStep = 100;
// Half the size of a point's cross and the radius of its circle.
constexpr double kCrossHalf = 10.0;
// The 3000 K label goes to the left of its mark, away from the chart's edge.
constexpr int kLeftLabelTemperature = 3000;
constexpr double kLeftLabelShift = 40.0;

// Return and keypad Enter stay distinct for the chart; every other key becomes Other, which
// keyPressEvent hands back to QWidget.
qv::ChartKey chartKey(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        return qv::ChartKey::Left;
    case Qt::Key_Right:
        return qv::ChartKey::Right;
    case Qt::Key_Down:
        return qv::ChartKey::Down;
    case Qt::Key_Up:
        return qv::ChartKey::Up;
    case Qt::Key_Return:
        return qv::ChartKey::Return;
    case Qt::Key_Enter:
        return qv::ChartKey::KeypadEnter;
    default:
        return qv::ChartKey::Other;
    }
}

// Each mark as a filled oval in the label grey.
void drawMarks(QPainter& p, const std::vector<qv::RectD>& marks, double viewHeight) {
    // No pen, so each oval is fill only and keeps the mark's exact size.
    p.setPen(Qt::NoPen);
    p.setBrush(kLabelColour);
    for (const qv::RectD& m : marks) {
        p.drawEllipse(qv::yUpToQt(m, viewHeight));
    }
}

// Label boxes are already in Qt coordinates, so they are drawn without a flip.
void drawLabels(QPainter& p, const std::vector<CIExyCtrl::Label>& labels) {
    p.setFont(CIExyCtrl::labelFont());
    p.setPen(kLabelColour);
    for (const CIExyCtrl::Label& l : labels) {
        p.drawText(l.box, Qt::AlignLeft | Qt::AlignTop, l.text);
    }
}

} // namespace

// Strong focus lets both Tab and a click give the widget the arrow keys, and later a
// focusOutEvent.
CIExyCtrl::CIExyCtrl(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

CIExyCtrl::~CIExyCtrl() = default;

void CIExyCtrl::setMouseActionDelegate(qv::CIExyPickCallback callback) {
    m_callback = std::move(callback);
}

void CIExyCtrl::SetOrgValue(const _CIExy* value) {
    m_chart.SetOrgValue(value);
    update();
}

// Same as SetOrgValue: the result point is the red reference cross.
void CIExyCtrl::SetResultPoint(const _CIExy* value) {
    SetOrgValue(value);
}

void CIExyCtrl::SetCurValue(const _CIExy* value) {
    m_chart.SetCurValue(value);
    update();
}

void CIExyCtrl::ResetCurValue() {
    m_chart.ResetCurValue();
    update();
}

_CIExy CIExyCtrl::GetCurValue() const {
    return m_chart.GetCurValue();
}

void CIExyCtrl::ResetView() {
    m_chart.ResetView();
    update();
}

// Only the chart's state changes; nothing is redrawn.
void CIExyCtrl::SetIsEnableGraph(bool measureWndActive) {
    m_chart.SetIsEnableGraph(measureWndActive);
}

bool CIExyCtrl::GetDaylightCIExy(int temperature, _CIExy* xy) {
    return qv::CIExyChart::GetDaylightCIExy(temperature, xy);
}

bool CIExyCtrl::ValueToPoint(const _CIExy& value, CPointD& point, const qv::RectD& rect) const {
    return qv::CIExyChart::ValueToPoint(value, point, rect);
}

bool CIExyCtrl::PointToValue(const CPointD& point, _CIExy& value, const qv::RectD& rect) const {
    return qv::CIExyChart::PointToValue(point, value, rect);
}

int CIExyCtrl::PtInBlackbodyArea(const CPointD* point) const {
    return m_chart.PtInBlackbodyArea(point);
}

int CIExyCtrl::PtInDaylightArea(const CPointD* point) const {
    return m_chart.PtInDaylightArea(point);
}

void CIExyCtrl::MakeBlackbodyArea(const qv::RectD& rect) {
    m_chart.MakeBlackbodyArea(rect);
}

void CIExyCtrl::MakeDaylightArea(const qv::RectD& rect) {
    m_chart.MakeDaylightArea(rect);
}

// Measured against the widget's present bounds, not a passed rectangle.
bool CIExyCtrl::checkMinMaxValue(_CIExy* maxValue, _CIExy* minValue) const {
    return m_chart.checkMinMaxValue(maxValue, minValue, bounds());
}

bool CIExyCtrl::GetTextRect(int temperature, CRect* textRect, const qv::RectD& rect,
                            CPointD* point) const {
    return m_chart.GetTextRect(temperature, textRect, rect, point);
}

// A 300 x 200 widget gives {0, 0, 300, 200}; the y-up origin is its lower left corner.
qv::RectD CIExyCtrl::bounds() const {
    return {0.0, 0.0, double(width()), double(height())};
}

QFont CIExyCtrl::labelFont() {
    QFont font = QApplication::font();
    font.setPointSize(kLabelPointSize);
    return font;
}

CIExyCtrl::Label CIExyCtrl::placeLabel(const QString& text, const qv::RectD& at, const qv::RectD& r) {
    // The text starts at the upper left of the y-up rectangle the placement gives; where it
    // would run past the view's edge (a mark near a corner of the compact chart), it moves
    // back inside, so that it is never cut.
    const QFontMetricsF metrics(labelFont());
    // After the flip, the Qt top left is the y-up rectangle's upper left corner, so only that
    // rectangle's left and top edges matter; its width and height are replaced by the text's.
    const QRectF from = qv::yUpToQt(at, r.height);
    QRectF box(from.topLeft(), QSizeF(metrics.horizontalAdvance(text), metrics.height()));
    // The std::max keeps the clamp's upper bound at least 0, as std::clamp needs, even when the
    // text is wider than the view. Example: r.width 300, text 40 wide, left 280, clamped into 0
    // ... 260, so left becomes 260.
    box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, r.width - box.width())));
    box.moveTop(std::clamp(box.top(), 0.0, std::max(0.0, r.height - box.height())));
    return {text, box};
}

namespace {

// A mark near the chart's lower left corner (8000 K on the compact chart) would write its name
// over an axis value: it steps to the right of that value, or above it at the view's edge.
void clearOfAxes(CIExyCtrl::Label& label, const std::vector<CIExyCtrl::Label>& axes,
                 const qv::RectD& r) {
    // Each overlapping axis label is tested against the box as already moved, so a label can step
    // more than once.
    for (const CIExyCtrl::Label& axis : axes) {
        if (!label.box.intersects(axis.box)) {
            continue;
        }
        // Steps right with a 2-pixel gap if it then still fits. Example: axis right edge 30, label
        // 35 wide, view 300 wide: 30 + 2 + 35 = 67 <= 300, so left becomes 32.
        if (axis.box.right() + 2.0 + label.box.width() <= r.width) {
            label.box.moveLeft(axis.box.right() + 2.0);
        } else {
            // Otherwise it goes just above the axis label, never above the view's top.
            label.box.moveTop(std::max(0.0, axis.box.top() - label.box.height()));
        }
    }
}

} // namespace

std::vector<CIExyCtrl::Label> CIExyCtrl::axisLabels(const qv::RectD& r) const {
    std::vector<Label> labels;
    const double capHeight = QFontMetricsF(labelFont()).capHeight();
    for (const qv::ChartGridLine& line : qv::CIExyChart::GridLines(r)) {
        // Vertical lines are labelled at the bottom just right of the line; horizontal lines at
        // the left just above the line.
        const qv::RectD at = line.vertical ? qv::RectD{line.at + 1.0, 1.0, 50.0, 2.0 * capHeight}
                                           : qv::RectD{1.0, line.at + 1.0, 50.0, 2.0 * capHeight};
        labels.push_back(placeLabel(QString::fromStdString(line.label), at, r));
    }
    return labels;
}

std::vector<CIExyCtrl::Label> CIExyCtrl::kelvinLabels(const qv::RectD& r) const {
    std::vector<Label> labels;
    const std::vector<Label> axes = axisLabels(r);
    const std::vector<qv::RectD>& marks = m_chart.BlackbodyArea();
    // The marks exist only after the first paint has made them; until then, or if the counts
    // differ, there are no Kelvin labels, and the table is never indexed past the marks.
    if (marks.size() != kKelvinTextTbl.size()) {
        return labels;
    }
    const double capHeight = QFontMetricsF(labelFont()).capHeight();
    // To the right of the mark, centred on it.
    for (size_t i = 0; i < marks.size(); ++i) {
        const qv::RectD& m = marks[i];
        // With the second +3 below, the text starts 6 pixels right of the mark's centre. Example:
        // mark x 100, width 8 gives centre 104, lx 107, text at 110; the 3000 K mark's text starts
        // 40 pixels further left, at 70.
        double lx = m.x + m.width / 2.0 + 3.0;
        const double ly = m.y + m.height / 2.0;
        if (kKelvinTextTbl[i] == kLeftLabelTemperature) {
            lx -= kLeftLabelShift;
        }
        labels.push_back(placeLabel(QStringLiteral("%1K").arg(kKelvinTextTbl[i]),
                                    {lx + 3.0, ly - capHeight, 50.0, 2.0 * capHeight}, r));
        clearOfAxes(labels.back(), axes, r);
    }
    return labels;
}

std::vector<CIExyCtrl::Label> CIExyCtrl::daylightLabels(const qv::RectD& r) const {
    std::vector<Label> labels;
    const std::vector<Label> axes = axisLabels(r);
    const std::vector<qv::RectD>& marks = m_chart.DaylightArea();
    // Same guard as for the Kelvin marks: no labels until the marks exist in matching number.
    if (marks.size() != kDaylightTextTbl.size()) {
        return labels;
    }
    const double capHeight = QFontMetricsF(labelFont()).capHeight();
    // Above the mark, to its left.
    for (size_t i = 0; i < marks.size(); ++i) {
        const qv::RectD& m = marks[i];
        // Integer division of the table's temperature: 6504 gives "D65".
        labels.push_back(placeLabel(QStringLiteral("D%1").arg(kDaylightTextTbl[i] / 100),
                                    {m.x - 20.0, m.y + m.height, 20.0, 2.0 * capHeight}, r));
        clearOfAxes(labels.back(), axes, r);
    }
    return labels;
}

// Axis labels first, then Kelvin and D labels, the same order in which paintEvent draws them.
std::vector<CIExyCtrl::Label> CIExyCtrl::labels() const {
    const qv::RectD r = bounds();
    std::vector<Label> all = axisLabels(r);
    for (auto&& more : {kelvinLabels(r), daylightLabels(r)}) {
        all.insert(all.end(), more.begin(), more.end());
    }
    return all;
}

void CIExyCtrl::DrawAxis(QPainter& p, const qv::RectD& r) const {
    qv::RectD inner;
    CPoint ignored;
    // The corner this call gives for the minimum value fills inner, the plotted area whose edges
    // the grid lines span; if it fails, neither the grid nor the axis labels are drawn.
    if (!::ValueToPoint(kCIExyMinValue, r, ignored, &inner)) {
        return;
    }
    p.setPen(QPen(kGridColour, 1.0));
    for (const qv::ChartGridLine& line : qv::CIExyChart::GridLines(r)) {
        if (line.vertical) {
            p.drawLine(qv::yUpToQt(line.at, inner.y + inner.height, r.height),
                       qv::yUpToQt(line.at, inner.y, r.height));
        } else {
            p.drawLine(qv::yUpToQt(inner.x, line.at, r.height),
                       qv::yUpToQt(inner.x + inner.width, line.at, r.height));
        }
    }
    drawLabels(p, axisLabels(r));
}

void CIExyCtrl::DrawDaylightLine(QPainter& p, const qv::RectD& r) const {
    QPainterPath strokes;
    // 51 temperatures, from 3000 K to 8000 K.
    for (int t = kLocusFirst; t <= kLocusLast; t += kLocusStep) {
        _CIExy xy{};
        CPointD pt;
        GetDaylightCIExy(t, &xy);
        // A temperature that does not map into r is left out of the line.
        if (!ValueToPoint(xy, pt, r)) {
            continue;
        }
        // Each temperature is a separate 2-pixel diagonal stroke starting with moveTo, so the
        // locus is a dotted line and no segment joins two neighbours.
        strokes.moveTo(qv::yUpToQt(pt.x - 1.0, pt.y - 1.0, r.height));
        strokes.lineTo(qv::yUpToQt(pt.x + 1.0, pt.y + 1.0, r.height));
    }
    p.setBrush(Qt::NoBrush);
    // The path is stroked at both widths in the same grey.
    for (double width : {1.0, 3.0}) {
        p.setPen(QPen(kLocusColour, width));
        p.drawPath(strokes);
    }
}

void CIExyCtrl::DrawKelvinPoint(QPainter& p, const qv::RectD& r) const {
    drawMarks(p, m_chart.BlackbodyArea(), r.height);
    // The labels are drawn after the marks, so the text lies over them.
    drawLabels(p, kelvinLabels(r));
}

void CIExyCtrl::DrawDaylightPoint(QPainter& p, const qv::RectD& r) const {
    drawMarks(p, m_chart.DaylightArea(), r.height);
    drawLabels(p, daylightLabels(r));
}

// A circle of radius 10 with a 20-pixel cross through its centre; a value that does not map into r
// draws nothing.
void CIExyCtrl::DrawPoint(QPainter& p, const qv::RectD& r, const _CIExy& value,
                          const QColor& colour) const {
    CPointD pt;
    if (!ValueToPoint(value, pt, r)) {
        return;
    }
    const QPointF c = qv::yUpToQt(pt.x, pt.y, r.height);
    p.setPen(QPen(colour, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, kCrossHalf, kCrossHalf);
    p.drawLine(QPointF(c.x() - kCrossHalf, c.y()), QPointF(c.x() + kCrossHalf, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - kCrossHalf), QPointF(c.x(), c.y() + kCrossHalf));
}

void CIExyCtrl::paintEvent(QPaintEvent*) {
    // Always the whole view: the marks, the crosses and every click map with the bounds.
    const qv::RectD r = bounds();
    // Below a usable size nothing is painted and no marks are made, so the mark labels stay empty
    // too.
    if (!qv::CIExyChart::IsUsableSize(r)) {
        return;
    }
    // The marks must exist before the label and mark drawing below, which read them.
    m_chart.MakeAreasOnce(r);
    QPainter p(this);
    // Smooth scaling, because the backdrop is stretched to the whole widget.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage backdrop = qv::namedImage(QLatin1String(qv::kCIEGraphImage));
    if (!backdrop.isNull()) {
        p.drawImage(QRectF(rect()), backdrop);
    }
    DrawAxis(p, r);
    // The backdrop, grid and axis labels are drawn without antialiasing; everything from here on
    // is antialiased.
    p.setRenderHint(QPainter::Antialiasing);
    DrawDaylightLine(p, r);
    DrawKelvinPoint(p, r);
    DrawDaylightPoint(p, r);
    DrawPoint(p, r, m_chart.GetOrgValue(), kReferenceColour);
    // Drawn after the reference, so the blue cross covers the red one where they coincide.
    DrawPoint(p, r, m_chart.GetCurValue(), kCurrentColour);
    if (m_chart.IsActive()) {
        // Without antialiasing, the 1-pixel pen at half-pixel offsets fills exactly the outermost
        // pixel rows and columns. Example: a 300 x 200 widget gives the rectangle 0.5 ... 299.5 by
        // 0.5 ... 199.5.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
    }
}

void CIExyCtrl::mousePressEvent(QMouseEvent* event) {
    // Qt's y-down position, flipped to y-up with the widget's height.
    const QPointF at = qv::qtToYUp(event->position(), height());
    qv::CIExyPick pick;
    // When the chart takes no pick, nothing is reported and nothing is redrawn.
    if (!m_chart.mouseDown(CPointD(at.x(), at.y()), bounds(), pick)) {
        return;
    }
    report(pick.xy, pick.temperature, pick.isTemperature);
    update();
}

void CIExyCtrl::keyPressEvent(QKeyEvent* event) {
    const qv::ChartKey key = chartKey(event);
    if (key == qv::ChartKey::Other) {
        // Keys the chart does not use go to QWidget, so Tab and Escape still reach the dialog.
        QWidget::keyPressEvent(event);
        return;
    }
    const qv::ChartKeyResult result = m_chart.keyDown(key, bounds());
    if (result.report) {
        // A key report carries the current point with temperature 0 and isTemperature false.
        report(m_chart.GetCurValue(), 0, false);
    }
    if (result.redraw) {
        update();
    }
}

void CIExyCtrl::focusOutEvent(QFocusEvent* event) {
    // Clears the active state, so the next paint draws no focus frame.
    m_chart.SetActive(false);
    update();
    QWidget::focusOutEvent(event);
}

void CIExyCtrl::report(const _CIExy& xy, int temperature, bool isTemperature) {
    // A missing callback, or a NaN or infinite x or y, means the pick is dropped.
    if (m_callback && std::isfinite(xy.x) && std::isfinite(xy.y)) {
        m_callback(xy, temperature, isTemperature);
    }
}

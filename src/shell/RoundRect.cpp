/*
 * Builds rounded-rectangle outlines as a QPainterPath from four straight edges joined by cubic
 * Bézier quarter arcs.
 */
#include "shell/RoundRect.h"

#include <algorithm>

namespace {

// The control-point distance of the cubic that best follows a quarter circle.
constexpr double kQuarterArc = 0.5522847498;

} // namespace

QPainterPath RoundRect::bezierPathWithRoundedRect(const QRectF& rect, double cornerRadius) {
    QPainterPath path;
    appendBezierPathWithRoundedRect(path, rect, cornerRadius);
    return path;
}

void RoundRect::appendBezierPathWithRoundedRect(QPainterPath& path, const QRectF& rect,
                                                double cornerRadius) {
    if (rect.width() <= 0 || rect.height() <= 0) {
        return;
    }
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    if (cornerRadius <= 0) {
        path.addRect(rect);
        return;
    }
    // The radius is capped at half the shorter side, so a 20x10 rectangle with radius 8 gets
    // radius 5, and its short sides become half circles.
    const double r = std::min(cornerRadius, std::min(w, h) / 2);
    const double k = r * kQuarterArc;
    const double top = y + h;
    const double right = x + w;
    // The path starts mid-way along the y + h edge and turns through each corner in turn. Each
    // cubic's control points sit k = r x 0.5523 along the two edges' directions.
    path.moveTo(x + w / 2, top);
    path.lineTo(x + r, top);
    path.cubicTo(x + r - k, top, x, top - r + k, x, top - r);
    path.lineTo(x, y + r);
    path.cubicTo(x, y + r - k, x + r - k, y, x + r, y);
    path.lineTo(right - r, y);
    path.cubicTo(right - r + k, y, right, y + r - k, right, y + r);
    path.lineTo(right, top - r);
    path.cubicTo(right, top - r + k, right - r + k, top, right - r, top);
    path.closeSubpath();
}

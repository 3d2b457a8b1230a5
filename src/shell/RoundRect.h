#pragma once

#include <QPainterPath>
#include <QRectF>

// Rounded rectangles for the spot colour list entries, in the model's y-up coordinates: the
// path starts at the middle of the top edge (x + width / 2, y + height) and runs through the
// top-left, bottom-left, bottom-right and top-right corners. The painter flips it with the
// rest of the drawing.
class RoundRect {
public:
    static QPainterPath bezierPathWithRoundedRect(const QRectF& rect, double cornerRadius);
    // An empty rectangle appends nothing; a radius of 0 or less a plain rectangle; a larger
    // radius is limited to half the shorter side.
    static void appendBezierPathWithRoundedRect(QPainterPath& path, const QRectF& rect,
                                                double cornerRadius);
};

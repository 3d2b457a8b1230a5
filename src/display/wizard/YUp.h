#pragma once

#include "foundation/RectD.h"

#include <QPointF>
#include <QRectF>

// The wizard's models keep the original's bottom-up view coordinates (origin at the lower left,
// y growing upwards), so that their numbers are the ones the adjustment was designed with.
// These are the one place where they meet Qt's top-down widget coordinates.
namespace qv {

// A y-up point of a view (or parent) viewHeight high in Qt coordinates, and back. The flip is
// its own inverse.
inline QPointF yUpToQt(double x, double y, double viewHeight) {
    return {x, viewHeight - y};
}
inline QPointF qtToYUp(const QPointF& p, double viewHeight) {
    return {p.x(), viewHeight - p.y()};
}

// A y-up rectangle (origin at its lower left) in Qt coordinates (origin at its upper left).
inline QRectF yUpToQt(const RectD& r, double viewHeight) {
    return {r.x, viewHeight - (r.y + r.height), r.width, r.height};
}

} // namespace qv

#pragma once

#include "foundation/CPoint.h"
#include "foundation/CRect.h"

#include <cstdint>

// Where a drag handle draws: the preview passes one for each paint. Rectangles and points are
// in the preview widget's coordinates (y downwards), so marks sit on the image however it is
// zoomed or scrolled.
class DragCanvas {
public:
    virtual ~DragCanvas() = default;
    virtual void strokeRect(const CRect& r, uint32_t rgb, double width) = 0;
    virtual void fillRect(const CRect& r, uint32_t rgb) = 0;
    virtual void drawLine(int x0, int y0, int x1, int y1, uint32_t rgb, double width) = 0;
    // A translucent line (alpha 0 … 1); a canvas without blending draws it opaque.
    virtual void drawLineAlpha(int x0, int y0, int x1, int y1, uint32_t rgb, double alpha,
                               double width) {
        (void)alpha;
        drawLine(x0, y0, x1, y1, rgb, width);
    }
};

// A handle a stage pane draws over the after image and that a pointer may drag. Geometry and
// the points handed to the drag operations are image pixels; the view rectangle is where the
// image is visible in the preview (widget coordinates) and the image rectangle the same part in
// image pixels. The base draws nothing and is never hit; the stage editors derive the real
// handles.
//
// A component forwarding pointer events calls, in this order: IsDrag on pointer down; StartDrag
// right after it answered true; DoDrag on every move while IsDragging; StopDrag on pointer up.
class CBaseDragItem {
public:
    CBaseDragItem() = default;
    virtual ~CBaseDragItem() = default;
    CBaseDragItem(const CBaseDragItem&) = delete;
    CBaseDragItem& operator=(const CBaseDragItem&) = delete;

    // True when the point (image pixels) hits a part of the handle; the handle remembers the
    // part and the point. tolerance scales the hit distance.
    virtual bool IsDrag(const CPoint& point, long tolerance) {
        (void)point;
        (void)tolerance;
        return false;
    }
    virtual void StartDrag(const CPoint& point, DragCanvas* canvas, const CRect& view,
                           const CRect& image) {
        (void)point;
        (void)canvas;
        (void)view;
        (void)image;
    }
    virtual void DoDrag(const CPoint& point, DragCanvas* canvas, const CRect& view,
                        const CRect& image) {
        (void)point;
        (void)canvas;
        (void)view;
        (void)image;
    }
    virtual void StopDrag(const CPoint& point) {
        (void)point;
        m_fDragging = false;
    }
    virtual bool IsDragging() const { return m_fDragging; }
    // The cursor for the part the last IsDrag found; 0 is the ordinary cursor.
    virtual long GetDragOKCursor() const { return 0; }

    // view: where the image is visible in the preview; image: the same part in image pixels.
    // A null canvas draws nothing.
    virtual void Render(DragCanvas* canvas, const CRect& view, const CRect& image,
                        double clientHeight) {
        (void)canvas;
        (void)view;
        (void)image;
        m_fClientHeight = clientHeight;
    }

    // Maps a point linearly from one rectangle to the other, truncating the offset toward zero.
    // True when the point lies inside from (right and bottom exclusive); the point is converted
    // either way. A source of zero width or height converts nothing and answers false.
    bool CoordinateConvert(const CRect& from, const CRect& to, const CPoint& in,
                           CPoint& out) const;

protected:
    double m_fClientHeight = 0.0;
    bool m_fDragging = false;
};

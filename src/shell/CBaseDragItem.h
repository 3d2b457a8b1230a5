#pragma once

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
};

// A handle a stage pane draws over the after image. The base draws nothing and never drags;
// the stage editors derive the real handles.
class CBaseDragItem {
public:
    CBaseDragItem() = default;
    virtual ~CBaseDragItem() = default;
    CBaseDragItem(const CBaseDragItem&) = delete;
    CBaseDragItem& operator=(const CBaseDragItem&) = delete;

    // view: where the image is visible in the preview; image: the same part in image pixels.
    virtual void Render(DragCanvas* canvas, const CRect& view, const CRect& image,
                        double clientHeight) {
        (void)canvas;
        (void)view;
        (void)image;
        m_fClientHeight = clientHeight;
    }
    virtual bool IsDrag() const { return false; }

protected:
    double m_fClientHeight = 0.0;
    bool m_fDragging = false;
};

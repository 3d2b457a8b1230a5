#pragma once

#include "foundation/CRect.h"

#include <QRectF>

// The preview's arithmetic, kept apart from the widget. Image coordinates are the view's pixel
// positions with y growing downwards (the display rectangle's y is the image's top edge), local
// coordinates the original's bottom-up view coordinates; imageToLocal is the one flip.
namespace qv {

struct PreviewFrame {
    unsigned width = 0;
    unsigned height = 0;
    QRectF display; // where the image lies inside the view
};

// The view's frame and display rectangle. ready: an image is ready and a project manager is
// attached. rate > 0 zooms; otherwise the image is fitted into the visible area.
PreviewFrame sizePreview(bool ready, double imageW, double imageH, double visibleW,
                         double visibleH, double rate);

// The display rectangle as integers, each edge truncated.
CRect validImageRect(const QRectF& display);

// The preview rectangle: the displayed size capped at the working image.
CRect previewRect(const CRect& valid, long imageW, long imageH);

// Image-file pixel to image coordinates.
void imageFileToImagePoint(const CRect& valid, long imageW, long imageH, long xf, long yf,
                           long& x, long& y);
void imageFileToImageRect(const CRect& valid, long imageW, long imageH, const CRect& in,
                          CRect& out);
// Image coordinates to image-file pixels; false outside the image, and for an empty display
// rectangle (no image shown, nothing to map to).
bool imageToImageFilePoint(const CRect& valid, long imageW, long imageH, double x, double y,
                           long& xf, long& yf);
// The vertical flip between image and local coordinates of a view boundsHeight high.
CRect imageToLocalRect(const CRect& in, double boundsHeight);

// The source (image-file pixels) and destination (local coordinates) of one paint of the whole
// image: per axis, the whole image onto the display rectangle when the view's bounds start at
// 0, else the bounds' corners mapped back to the image.
void calcDrawImageRect(const QRectF& bounds, const QRectF& display, long imageW, long imageH,
                       CRect& source, CRect& dest);

} // namespace qv

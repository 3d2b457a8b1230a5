/*
 * Holds the preview's coordinate arithmetic as free functions. sizePreview fixes the view's frame
 * and where the image lies inside it, and validImageRect turns that display rectangle into
 * integers. The mapping functions then convert between image-file pixels and view positions
 * through that rectangle's scale. calcDrawImageRect combines them to pick the source and
 * destination of one paint, flipping y with imageToLocalRect.
 */
#include "shell/PreviewGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {
namespace {

// A size from the window system truncated to an unsigned integer, negatives and NaN giving 0.
unsigned toUnsigned(double v) {
    // Written as !(v > 0) so that NaN also gives 0; values at or beyond the unsigned maximum
    // saturate instead of overflowing the cast.
    if (!(v > 0.0)) {
        return 0;
    }
    return v >= double(std::numeric_limits<unsigned>::max()) ? std::numeric_limits<unsigned>::max()
                                                             : static_cast<unsigned>(v);
}

int32_t truncated(double v) {
    // NaN is the only value unequal to itself, and clamping first keeps the cast to int32_t
    // defined for infinities and huge values.
    if (!(v == v)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

PreviewFrame sizePreview(bool ready, double imageW, double imageH, double visibleW,
                         double visibleH, double rate) {
    PreviewFrame out;
    const unsigned sw = toUnsigned(visibleW);
    const unsigned sh = toUnsigned(visibleH);
    if (!ready) {
        out.width = sw;
        out.height = sh;
        out.display = QRectF(0, 0, 0, 0);
        return out;
    }
    const unsigned w = toUnsigned(imageW);
    const unsigned h = toUnsigned(imageH);
    unsigned dw, dh;
    // When zooming, the frame grows to hold the scaled image. For example, a 1000x800 image at
    // rate 0.5 in a 600x300 area gives a 500x400 image in a 600x400 frame, centred at x 50.
    if (rate > 0.0) {
        dw = toUnsigned(w * rate);
        dh = toUnsigned(h * rate);
        out.width = std::max(sw, dw);
        out.height = std::max(sh, dh);
    } else {
        // An image without height has no shape to fit.
        const double r = h ? double(w) / h : 0.0;
        // When fitting, the code first tries the full visible height and takes the full width
        // instead when that is too wide. For example, a 2:1 image in 600x400 gives 800 >= 600, so
        // the image becomes 600x300.
        dh = sh;
        dw = toUnsigned(sh * r);
        if (dw >= sw) {
            dw = sw;
            dh = r > 0.0 ? toUnsigned(sw / r) : 0;
        }
        out.width = sw;
        out.height = sh;
    }
    double x = 0, y = 0, width = out.width, height = out.height;
    // The image is centred on any axis where it is smaller than the frame, and the shift halves
    // the spare pixels, rounding down. For example, 300 high in a 400 frame gives y 50.
    if (dw < out.width) {
        x = (out.width - dw) >> 1;
        width = dw;
    }
    if (dh < out.height) {
        y = (out.height - dh) >> 1;
        height = dh;
    }
    out.display = QRectF(x, y, width, height);
    return out;
}

CRect validImageRect(const QRectF& d) {
    CRect v;
    v.left = truncated(d.x());
    v.top = truncated(d.y());
    v.right = truncated(d.x() + d.width());
    v.bottom = truncated(d.y() + d.height());
    return v;
}

CRect previewRect(const CRect& valid, long imageW, long imageH) {
    CRect p;
    // The preview starts at 0,0 and has the displayed size, but it is never larger than the
    // working image.
    p.right = static_cast<int32_t>(std::min<long>(valid.right - valid.left, imageW));
    p.bottom = static_cast<int32_t>(std::min<long>(valid.bottom - valid.top, imageH));
    return p;
}

void imageFileToImagePoint(const CRect& valid, long imageW, long imageH, long xf, long yf,
                           long& x, long& y) {
    x = valid.left;
    y = valid.top;
    if (imageW > 0) {
        // Scales by display size over image size. For example, a display of 0..500 for a
        // 1000-pixel image maps file x 300 to the left edge plus 150; a zero image size leaves
        // just the edge.
        x += truncated(double(xf) * (valid.right - valid.left) / double(imageW));
    }
    if (imageH > 0) {
        y += truncated(double(yf) * (valid.bottom - valid.top) / double(imageH));
    }
}

void imageFileToImageRect(const CRect& valid, long imageW, long imageH, const CRect& in,
                          CRect& out) {
    long l, t, r, b;
    imageFileToImagePoint(valid, imageW, imageH, in.left, in.top, l, t);
    imageFileToImagePoint(valid, imageW, imageH, in.right, in.bottom, r, b);
    out.left = int32_t(l);
    out.top = int32_t(t);
    out.right = int32_t(r);
    out.bottom = int32_t(b);
}

bool imageToImageFilePoint(const CRect& valid, long imageW, long imageH, double x, double y,
                           long& xf, long& yf) {
    const double vw = valid.right - valid.left;
    const double vh = valid.bottom - valid.top;
    // An empty display rectangle would make the divisions below divide by zero.
    if (vw <= 0 || vh <= 0) {
        return false;
    }
    xf = truncated((x - valid.left) / vw * imageW);
    yf = truncated((y - valid.top) / vh * imageH);
    // The pixel is written even when it falls outside the image; only the return value says
    // whether it lies inside.
    return xf >= 0 && xf < imageW && yf >= 0 && yf < imageH;
}

CRect imageToLocalRect(const CRect& in, double boundsHeight) {
    const int32_t hb = truncated(boundsHeight);
    CRect out = in;
    // Top and bottom swap so that top stays below bottom after the flip. For example, 10..30 in a
    // view 100 high becomes 70..90.
    out.top = hb - in.bottom;
    out.bottom = hb - in.top;
    return out;
}

void calcDrawImageRect(const QRectF& bounds, const QRectF& display, long imageW, long imageH,
                       CRect& source, CRect& dest) {
    const CRect valid = validImageRect(display);
    // Horizontal.
    if (bounds.x() == 0) {
        source.left = 0;
        source.right = int32_t(imageW);
        dest.left = valid.left;
        dest.right = valid.right;
    } else {
        long xf, yf;
        // Otherwise the bounds' corners are mapped back to file columns for the source, and the
        // bounds themselves become the destination.
        imageToImageFilePoint(valid, imageW, imageH, bounds.left(), bounds.top(), xf, yf);
        source.left = int32_t(xf);
        imageToImageFilePoint(valid, imageW, imageH, bounds.right(), bounds.bottom(), xf, yf);
        source.right = int32_t(xf);
        dest.left = truncated(bounds.left());
        dest.right = truncated(bounds.right());
    }
    // Vertical, the destination flipped to local coordinates.
    if (bounds.y() == 0) {
        source.top = 0;
        source.bottom = int32_t(imageH);
        // The vertical destination is the display rectangle flipped within the bounds' height.
        CRect flipped = imageToLocalRect(valid, bounds.height());
        dest.top = flipped.top;
        dest.bottom = flipped.bottom;
    } else {
        long xf, yf;
        imageToImageFilePoint(valid, imageW, imageH, bounds.left(), bounds.top(), xf, yf);
        source.top = int32_t(yf);
        imageToImageFilePoint(valid, imageW, imageH, bounds.right(), bounds.bottom(), xf, yf);
        source.bottom = int32_t(yf);
        dest.top = truncated(bounds.top());
        dest.bottom = truncated(bounds.bottom());
    }
}

} // namespace qv

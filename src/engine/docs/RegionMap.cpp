/*
 * Builds nearest-neighbour maps from a destination region back to a source region, copies pixels
 * through them, and makes Lab cursors that convert like an existing one. The constructor resolves
 * the rectangles, shifted derives the maps of preview tiles from one such map, and copyRegion
 * reads sourceRow and sourceCol, clamping each position into the source image. rgbToXyzOf reads a
 * cursor's matrix, and makeCursorLike builds a new cursor from that matrix and the model's white.
 */
#include "engine/docs/RegionMap.h"

#include "engine/docs/StageProgress.h"

#include "foundation/CAccessRGBImage.h"
#include "foundation/CPow1by3Table.h"
#include "foundation/CRGBMatrix.h"
#include "foundation/CStdMatrix.h"
#include "foundation/CRect.h"

#include <algorithm>
#include <cstring>

namespace qv {

// True only when the rectangle lies wholly in the cursor's image; a null cursor or an empty size
// gives false.
bool regionInside(CAccessRGBImageByLab* cursor, long left, long top, long width, long height) {
    return cursor != nullptr && left >= 0 && top >= 0 && width > 0 && height > 0 &&
           left + width <= static_cast<long>(cursor->GetWidth()) &&
           top + height <= static_cast<long>(cursor->GetHeight());
}

RegionMap::RegionMap(CAccessRGBImageByLab* source, const CRect* sourceRect,
                     CAccessRGBImageByLab* destination, const CRect* destinationRect) {
    // Source must not be null: its size is read before anything else.
    m_imgW = static_cast<long>(source->GetWidth());
    m_imgH = static_cast<long>(source->GetHeight());
    if (sourceRect != nullptr) {
        m_srcLeft = sourceRect->left;
        m_srcTop = sourceRect->top;
        m_srcW = static_cast<long>(sourceRect->right) - sourceRect->left;
        m_srcH = static_cast<long>(sourceRect->bottom) - sourceRect->top;
    } else {
        // Without a source rectangle the whole image is used, starting at (0, 0).
        m_srcW = m_imgW;
        m_srcH = m_imgH;
    }
    if (destinationRect != nullptr) {
        m_dstLeft = destinationRect->left;
        m_dstTop = destinationRect->top;
        m_dstW = static_cast<long>(destinationRect->right) - destinationRect->left;
        m_dstH = static_cast<long>(destinationRect->bottom) - destinationRect->top;
    } else if (destination != nullptr) {
        m_dstW = static_cast<long>(destination->GetWidth());
        m_dstH = static_cast<long>(destination->GetHeight());
    } else {
        // With neither a destination rectangle nor a destination, the map is the identity on the
        // source region.
        m_dstLeft = m_srcLeft;
        m_dstTop = m_srcTop;
        m_dstW = m_srcW;
        m_dstH = m_srcH;
    }
    if (valid()) {
        // Half the integer downscale step, so each sample sits mid-block: source 400, destination
        // 100 gives step 4 and half step 2, so sourceCol(j) = left + 4j + 2. Upscaling gives 0.
        m_halfStepX = (m_srcW / m_dstW) / 2;
        m_halfStepY = (m_srcH / m_dstH) / 2;
        // The scale keeps the first destination size, so shifted can change m_dstW without
        // changing the ratio.
        m_scaleW = m_dstW;
        m_scaleH = m_dstH;
    }
}

// Offsets add up and the scale is kept, so the new map's sourceCol(j) equals this map's
// sourceCol(j + colOffset).
RegionMap RegionMap::shifted(long colOffset, long rowOffset, long width, long height) const {
    RegionMap m = *this;
    m.m_offX += colOffset;
    m.m_offY += rowOffset;
    m.m_dstLeft = 0;
    m.m_dstTop = 0;
    m.m_dstW = width;
    m.m_dstH = height;
    return m;
}

// Built on the scale, not the current destination size, so shifted tiles report the same ratio.
double RegionMap::areaRatio() const {
    return (static_cast<double>(m_scaleW) * static_cast<double>(m_scaleH)) /
           (static_cast<double>(m_srcW) * static_cast<double>(m_srcH));
}

long RegionMap::reflect(long p, long n) {
    // For n of 1 the folding below would never land inside, so 0 is returned at once.
    if (n <= 1) {
        return 0;
    }
    // With n = 5, p = -2 folds to 2 and p = 6 folds to 2. p = 9 folds to -1, then to 1.
    while (p < 0 || p >= n) {
        if (p < 0) {
            p = -p;
        }
        if (p >= n) {
            p = 2 * n - p - 2;
        }
    }
    return p;
}

void copyRegion(CAccessRGBImageByLab* source, const CRect* sourceRect,
                CAccessRGBImageByLab* destination, const CRect* destinationRect) {
    if (source == nullptr || destination == nullptr) {
        return;
    }
    copyRegion(source, RegionMap(source, sourceRect, destination, destinationRect), destination);
}

void copyRegion(CAccessRGBImageByLab* source, const RegionMap& map,
                CAccessRGBImageByLab* destination) {
    if (source == nullptr || destination == nullptr) {
        return;
    }
    const long imgW = map.imageWidth();
    const long imgH = map.imageHeight();
    const long dstImgW = static_cast<long>(destination->GetWidth());
    const long dstImgH = static_cast<long>(destination->GetHeight());
    if (!map.valid() || imgW <= 0 || imgH <= 0) {
        return;
    }
    // Only the part of the region that lies inside the destination image is written.
    const long x0 = std::max(0L, -map.dstLeft());
    const long x1 = std::min(map.dstWidth(), dstImgW - map.dstLeft());
    const long y0 = std::max(0L, -map.dstTop());
    const long y1 = std::min(map.dstHeight(), dstImgH - map.dstTop());
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const long firstCol = map.sourceCol(x0);
    const long lastCol = map.sourceCol(x1 - 1);
    // Whole rows are moved only at unit scale and when both end columns of the span lie inside the
    // source image.
    const bool rowCopy = map.unitScale() && firstCol >= 0 && lastCol < imgW;
    for (long y = y0; y < y1; ++y) {
        const long sy = RegionMap::clamp(map.sourceRow(y), imgH);
        const RGBColor* src = source->SetCurrentPos(0, sy);
        // Points at the first destination pixel written in this row, so dst is indexed from x0.
        RGBColor* dst = destination->SetCurrentPos(map.dstLeft() + x0, map.dstTop() + y);
        if (rowCopy) {
            std::memmove(dst, src + firstCol, sizeof(RGBColor) * (x1 - x0));
            continue;
        }
        for (long x = x0; x < x1; ++x) {
            dst[x - x0] = src[RegionMap::clamp(map.sourceCol(x), imgW)];
        }
    }
}

} // namespace qv

namespace qv {

namespace {

// The cursor keeps its matrix to itself; a class derived from it may name the member, and the
// member pointer so obtained reads it from any cursor.
struct MatrixAccess : CAccessRGBImageByLab {
    static const CRGBMatrix& of(const CAccessRGBImageByLab& cursor) {
        // The member pointer is taken through the derived class, yet it is applied to a plain
        // cursor.
        return cursor.*(&MatrixAccess::m_RGBtoXYZ);
    }
};

} // namespace

CStdMatrix rgbToXyzOf(const CAccessRGBImageByLab& cursor) {
    return MatrixAccess::of(cursor);
}

std::unique_ptr<CAccessRGBImageByLab> makeCursorLike(CAccessRGBImageByLab* model,
                                                     CRGBImage* image) {
    auto cursor = std::make_unique<CAccessRGBImageByLab>(image, CPow1by3Table::GetPow1by3Table(),
                                                         rgbToXyzOf(*model), nullptr);
    // The white is taken over as it is: scaling it again could move its last bit.
    cursor->m_White = model->m_White;
    return cursor;
}

} // namespace qv

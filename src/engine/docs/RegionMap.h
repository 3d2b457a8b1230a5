#pragma once

#include <cstdint>
#include <memory>

class CAccessRGBImageByLab;
class CRGBImage;
class CStdMatrix;
struct CRect;

namespace qv {

// The nearest-neighbour correspondence between a destination region and a source region that
// the stage documents use for preview tiles. Positions are relative to the destination region
// and may lie outside it (the filter's margins); the source positions they give are not
// limited to the source image, callers clamp or reflect them.
class RegionMap {
public:
    RegionMap(CAccessRGBImageByLab* source, const CRect* sourceRect,
              CAccessRGBImageByLab* destination, const CRect* destinationRect);

    // Source column of destination-region column j and source row of region row i.
    long sourceCol(long j) const {
        return m_srcLeft + (m_srcW * (j + m_offX)) / m_scaleW + m_halfStepX;
    }
    long sourceRow(long i) const {
        return m_srcTop + (m_srcH * (i + m_offY)) / m_scaleH + m_halfStepY;
    }

    // The same correspondence for a region of width x height whose cell (0, 0) is cell
    // (colOffset, rowOffset) of this one, placed at (0, 0) of its own image.
    RegionMap shifted(long colOffset, long rowOffset, long width, long height) const;

    static long clamp(long p, long n) { return p < 0 ? 0 : (p >= n ? n - 1 : p); }
    // Mirror image about the edges without repeating the edge pixel; far-off positions are
    // folded again until they land inside.
    static long reflect(long p, long n);

    bool valid() const { return m_srcW > 0 && m_srcH > 0 && m_dstW > 0 && m_dstH > 0; }
    // One source pixel per destination pixel: positions only shift.
    bool unitScale() const { return m_srcW == m_scaleW && m_srcH == m_scaleH; }
    // The area ratio of destination to source pixels.
    double areaRatio() const;

    long srcLeft() const { return m_srcLeft; }
    long srcTop() const { return m_srcTop; }
    long srcWidth() const { return m_srcW; }
    long srcHeight() const { return m_srcH; }
    long dstLeft() const { return m_dstLeft; }
    long dstTop() const { return m_dstTop; }
    long dstWidth() const { return m_dstW; }
    long dstHeight() const { return m_dstH; }
    long imageWidth() const { return m_imgW; }
    long imageHeight() const { return m_imgH; }

private:
    long m_srcLeft = 0;
    long m_srcTop = 0;
    long m_srcW = 0;
    long m_srcH = 0;
    long m_dstLeft = 0;
    long m_dstTop = 0;
    long m_dstW = 0;
    long m_dstH = 0;
    long m_imgW = 0;
    long m_imgH = 0;
    long m_halfStepX = 0;
    long m_halfStepY = 0;
    long m_scaleW = 1;
    long m_scaleH = 1;
    long m_offX = 0;
    long m_offY = 0;
};

// Fills the destination region from the source region, row copies at equal sizes and nearest
// neighbour otherwise, source positions clamped to the source image. Destination pixels outside
// the destination image are skipped. Without a destination nothing happens.
void copyRegion(CAccessRGBImageByLab* source, const CRect* sourceRect,
                CAccessRGBImageByLab* destination, const CRect* destinationRect);
void copyRegion(CAccessRGBImageByLab* source, const RegionMap& map,
                CAccessRGBImageByLab* destination);

// The RGB-to-XYZ matrix a cursor converts with.
CStdMatrix rgbToXyzOf(const CAccessRGBImageByLab& cursor);

// A Lab cursor over image that converts exactly as model does (same matrix, same white).
std::unique_ptr<CAccessRGBImageByLab> makeCursorLike(CAccessRGBImageByLab* model, CRGBImage* image);

} // namespace qv

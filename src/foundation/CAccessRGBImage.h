#pragma once

#include "foundation/CCIEXYZ.h"
#include "foundation/CRGBMatrix.h"
#include "foundation/CRect.h"
#include "foundation/RGBColor.h"

#include <array>
#include <cstdint>
#include <vector>

class CByteLChImage;
class CPow1by3Table;
class CRGBGammaTable;
class CRGBImage;
class CStdMatrix;

namespace qv {
class ColorTransform;
}

// Pixel cursors: views of a CRGBImage that hold it locked for their lifetime and give its
// pixels as RGB, XYZ or CIELAB, or through the export (to display or file) and import
// conversions. A cursor has a current position, pixel (0, 0) at first, moved only by
// SetCurrentPos and by the advancing single-pixel operations.
//
// The run operations (a pointer and a count n) convert whole runs through fixed buffers inside
// the cursor: a pass over an image allocates nothing and makes one virtual call per run, not
// per pixel.
//
// Positions and counts are clipped to the image: a single-pixel operation past the end or
// outside it does nothing (reads leave their output as it was), and a run stops at the image's
// last pixel.

// Raw 16-bit RGB, and the base of the other four.
class CAccessRGBImage {
public:
    explicit CAccessRGBImage(CRGBImage* image);
    virtual ~CAccessRGBImage();
    CAccessRGBImage(const CAccessRGBImage&) = delete;
    CAccessRGBImage& operator=(const CAccessRGBImage&) = delete;

    // The current pixel, then advance one pixel.
    virtual void ReadPixel(RGBColor& c);
    virtual void WritePixel(const RGBColor& c);
    // n pixels from the current position; the position does not move.
    virtual void ReadPixel(RGBColor* pixels, int n);
    virtual void WritePixel(const RGBColor* pixels, int n);
    virtual void GetPixel(int x, int y, RGBColor& c) const;
    virtual void SetPixel(int x, int y, const RGBColor& c);
    // Mean of the pixels of the rectangle (clipped to the image; null means the whole image),
    // each taken through GetPixel, every channel's sum a double and its mean truncated; an
    // empty rectangle gives black.
    virtual void GetAverage(const CRect* rect, RGBColor& c) const;

    uint32_t GetWidth() const { return static_cast<uint32_t>(m_Width); }
    uint32_t GetHeight() const { return static_cast<uint32_t>(m_Height); }
    uint64_t GetSize() const { return uint64_t(m_Width) * uint64_t(m_Height); }

    // Makes pixel x + y x width current and returns its address (x beyond the width carries
    // into the following rows); an offset outside the image puts the position past the end
    // (nothing more is read or written) and the result is null.
    RGBColor* SetCurrentPos(int x, int y);
    int64_t GetIndex(int x, int y) const { return x + int64_t(y) * m_Width; }

    // Writes a horizontal (y1 == y2) or vertical (x1 == x2) run between two end points,
    // inclusive, from the lower coordinate up, pixels[0] first, through SetPixel. Other runs
    // write nothing.
    void WritePixel(const RGBColor* pixels, int x1, int y1, int x2, int y2);

protected:
    // n limited to the pixels from the current position to the end of the image.
    int clipRun(int n) const;
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
    RGBColor* at(int x, int y) const { return m_pFirst + GetIndex(x, y); }
    // The rectangle (null: the whole image) clipped to the image; false when nothing is left.
    bool clipRect(const CRect* rect, CRect& out) const;

    CRGBImage* m_pImage;
    RGBColor* m_pFirst = nullptr;
    RGBColor* m_pCurrent = nullptr;
    RGBColor* m_pEnd = nullptr;
    int m_Width = 0;
    int m_Height = 0;
};

// CIE XYZ through a 3 x 3 RGB-to-XYZ matrix and its inverse. XYZ is on the 16-bit scale of
// the pixels; on the way back each channel is limited to 0 ... 65535 and truncated.
class CAccessRGBImageByXYZ : public CAccessRGBImage {
public:
    CAccessRGBImageByXYZ(CRGBImage* image, const CStdMatrix& rgbToXyz);

    void ReadPixelXYZ(CCIEXYZ& v);
    void WritePixelXYZ(const CCIEXYZ& v);
    void ReadPixelXYZ(CCIEXYZ* v, int n);
    void WritePixelXYZ(const CCIEXYZ* v, int n);
    void GetPixelXYZ(int x, int y, CCIEXYZ& v) const;
    void SetPixelXYZ(int x, int y, const CCIEXYZ& v);
    // XYZ of the mean RGB (GetAverage, truncated).
    void GetAverageXYZ(const CRect* rect, CCIEXYZ& v) const;

    // Y (the matrix's second row) of the current pixel; advances. 0 past the end.
    double ReadPixelY();
    void ReadPixelY(double* y, int n);
    double GetPixelY(int x, int y) const;
    double GetAverageY(const CRect* rect) const;

protected:
    CRGBMatrix m_RGBtoXYZ;
    CRGBMatrix m_XYZtoRGB;
};

// CIELAB relative to a white with Y = 100, on top of the XYZ view; the stage algorithms work
// through it. The cube root of its f(t) step is one lookup in the process-wide CPow1by3Table.
class CAccessRGBImageByLab : public CAccessRGBImageByXYZ {
public:
    // The white given (null: the matrix times (1, 1, 1)) is scaled to Y = 100. A null table
    // takes the process-wide one; without any, cube roots come from the power function.
    CAccessRGBImageByLab(CRGBImage* image, CPow1by3Table* table, const CStdMatrix& rgbToXyz,
                         const CCIEXYZ* white);
    ~CAccessRGBImageByLab() override;

    void XYZ_TO_Lab(const CCIEXYZ* in, CCIELab* out, int n) const;
    void Lab_TO_XYZ(const CCIELab* in, CCIEXYZ* out, int n) const;
    void Y_TO_L(const double* Y, double* L, int n) const;

    void ReadPixelLab(CCIELab& v);
    void WritePixelLab(const CCIELab& v);
    void ReadPixelLab(CCIELab* v, int n);
    void WritePixelLab(const CCIELab* v, int n);
    void GetPixelLab(int x, int y, CCIELab& v) const;
    void SetPixelLab(int x, int y, const CCIELab& v);
    double ReadPixelL();
    void ReadPixelL(double* L, int n);
    double GetPixelL(int x, int y) const;
    // Means of the per-pixel values; 0 for an empty rectangle.
    double GetAverageL(const CRect* rect) const;
    void GetAverageLab(const CRect* rect, CCIELab& v) const;

    // L histogram over the rectangle (null: the whole image), every step-th row and column
    // (a step below 1 is taken as 1). Bin = floor(L / 100 x (cells - 1)) limited to the cells.
    void GetHistgramL(std::vector<unsigned long>& hist, short step, const CRect* rect);
    // L, C and h histograms (h counted only where C >= 2) and, when lch is given, the sampled
    // pixels byte-coded into it, sized ceil(width / step) x ceil(height / step) first.
    void GetHistgramLch(std::vector<unsigned long>& histL, std::vector<unsigned long>& histC,
                        std::vector<unsigned long>& histH, short step, const CRect* rect,
                        CByteLChImage* lch);

    // The reference white (Y = 100); the stage documents read it.
    CCIEXYZ m_White;

private:
    static constexpr int kChunk = 256;

    // Walks the sampled pixels of a histogram pass, handing each one's Lab to visit.
    template <typename Visit> void samplePixels(short step, const CRect* rect, Visit visit);

    CPow1by3Table* m_pPow1by3Table;
    std::array<CCIEXYZ, kChunk> m_XYZRow;
    std::array<double, kChunk> m_YRow{};
};

// Export view: reading converts the stored linear working-space RGB to output RGB, through the
// matrix (none: unchanged) and the tone tables, or through colour world 1 instead of both; then
// through colour world 2 when given. Writing does nothing.
class CReadRGBImage : public CAccessRGBImage {
public:
    // A world that is null, invalid or not 16-bit RGB to 16-bit RGB counts as absent. The tone
    // tables are read without being locked (their entries are safe to read at any time), so
    // the cursor never clears another holder's lock.
    CReadRGBImage(CRGBImage* image, const CRGBMatrix* matrix, const CRGBGammaTable* toneTables,
                  const qv::ColorTransform* world1, const qv::ColorTransform* world2);
    ~CReadRGBImage() override;

    using CAccessRGBImage::WritePixel;
    void ReadPixel(RGBColor& c) override;
    void WritePixel(const RGBColor& c) override;
    void ReadPixel(RGBColor* pixels, int n) override;
    void WritePixel(const RGBColor* pixels, int n) override;
    void GetPixel(int x, int y, RGBColor& c) const override;
    void SetPixel(int x, int y, const RGBColor& c) override;

    // Converts n pixels in place along the export chain.
    void ConvertRun(RGBColor* pixels, int n) const;
    // True when reading changes no pixel (no world, no tables, no matrix or the identity), so
    // that a caller may take pixels straight from the image.
    bool IsPassThrough() const;

private:
    const CRGBMatrix* m_pMatrix;
    const CRGBGammaTable* m_pToneTables;
    const qv::ColorTransform* m_pWorld1;
    const qv::ColorTransform* m_pWorld2;
    bool m_UseMatrix;
};

// Import view: writing converts input RGB into the image, through the tone tables (when given;
// non-linear to linear) and then the matrix (none: unchanged). Reading does nothing.
class CWriteRGBImage : public CAccessRGBImage {
public:
    CWriteRGBImage(CRGBImage* image, CRGBGammaTable* toneTables, CRGBMatrix* matrix);
    ~CWriteRGBImage() override;

    using CAccessRGBImage::WritePixel;
    void ReadPixel(RGBColor& c) override;
    void WritePixel(const RGBColor& c) override;
    void ReadPixel(RGBColor* pixels, int n) override;
    void WritePixel(const RGBColor* pixels, int n) override;
    void GetPixel(int x, int y, RGBColor& c) const override;
    void SetPixel(int x, int y, const RGBColor& c) override;
    void GetAverage(const CRect* rect, RGBColor& c) const override;

    // True when writing changes no pixel (no tables, no matrix or the identity), so that a
    // caller may put pixels straight into the image.
    bool IsPassThrough() const { return !m_pToneTables && !m_UseMatrix; }

private:
    static constexpr int kChunk = 1024;

    void convert(RGBColor* pixels, RGBColor* out, int n) const;

    CRGBGammaTable* m_pToneTables;
    CRGBMatrix* m_pMatrix;
    bool m_UseMatrix;
    std::array<RGBColor, kChunk> m_Row{};
};

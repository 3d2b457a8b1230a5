/*
 * Gives pixel access to a CRGBImage that the cursor locks in its constructor and unlocks in its
 * destructor, with m_pCurrent moving between m_pFirst and m_pEnd, one past the last pixel.
 * Advancing single-pixel calls move the current position; run calls start at it and leave it where
 * it was. The XYZ layer converts through the given matrix and its inverse, and the Lab layer
 * builds on it through a white scaled to Y = 100. Lab, XYZ and L runs go through fixed scratch
 * buffers kChunk pixels at a time, and the histograms walk the image through samplePixels.
 * CReadRGBImage converts copies of the stored pixels for export, and CWriteRGBImage converts
 * incoming pixels before they are stored.
 */
#include "foundation/CAccessRGBImage.h"

#include "foundation/CByteLChImage.h"
#include "foundation/CCIELab.h"
#include "foundation/CGammaTable.h"
#include "foundation/CPow1by3Table.h"
#include "foundation/CRGBImage.h"
#include "foundation/NumberConv.h"
#include "platform/cms/ColorTransform.h"

#include <algorithm>
#include <cmath>

namespace {

// The bins of the histograms: L over 0 ... 100, C over 0 ... 150, h over 0 ... 360, and the
// chroma below which a hue is too uncertain to count.
constexpr double kLightnessRange = 100.0;
constexpr double kChromaRange = 150.0;
constexpr double kHueRange = 360.0;
constexpr double kMinChromaForHue = 2.0;

// Only an exact 3 x 3 identity counts, compared entry by entry with no tolerance; the read and
// write cursors then skip the matrix pass entirely.
bool isIdentity(const CRGBMatrix& m) {
    if (m.GetColNum() != 3 || m.GetRowNum() != 3) {
        return false;
    }
    for (unsigned long i = 0; i < 3; ++i) {
        for (unsigned long j = 0; j < 3; ++j) {
            if (m.Get(i, j) != (i == j ? 1.0 : 0.0)) {
                return false;
            }
        }
    }
    return true;
}

// floor(value / range x (cells - 1)), within 0 ... cells - 1.
size_t binOf(double value, double range, size_t cells) {
    // Worked example: L = 50 with 101 cells gives floor(50 / 100 x 100) = 50, and L = 100 with 256
    // cells gives 255, the last cell. A negative value lands in cell 0 and a value past the range
    // lands in the last cell.
    const long bin = qv::clampToInt<long>(std::floor(value / range * double(cells - 1)));
    return bin <= 0 ? 0 : std::min(static_cast<size_t>(bin), cells - 1);
}

uint8_t byteOf(double value, double range) {
    // Worked example: h = 180 gives floor(180 / 360 x 255) = floor(127.5) = 127; values outside
    // the range are held to 0 ... 255.
    return qv::clampToInt<uint8_t>(std::floor(value / range * 255.0), 0, 255);
}

void countLCh(const CCIELab& lab, std::vector<unsigned long>& histL,
              std::vector<unsigned long>& histC, std::vector<unsigned long>& histH,
              CAccessByteLChImage* out) {
    // Converts each sampled pixel to LCh once and feeds all three histograms from that one result.
    // An empty histogram is skipped, and hue is not counted below the chroma limit.
    const CCIELCh lch = lab.GetCIELCh();
    const double L = lch[0], C = lch[1], h = lch[2];
    if (!histL.empty()) {
        ++histL[binOf(L, kLightnessRange, histL.size())];
    }
    if (!histC.empty()) {
        ++histC[binOf(C, kChromaRange, histC.size())];
    }
    if (!histH.empty() && C >= kMinChromaForHue) {
        ++histH[binOf(h, kHueRange, histH.size())];
    }
    // Pixels reach out in the order samplePixels visits them, row by row, which is also the layout
    // of the byte image sized by GetHistgramLch.
    if (out) {
        // C / 150 x 255 is limited to 255 like the other two.
        out->WritePixel(
            {byteOf(L, kLightnessRange), byteOf(C, kChromaRange), byteOf(h, kHueRange)});
    }
}

// CIELAB's f(t): the table's cube root above the threshold, the straight line below. Inline,
// because the Lab runs call it three times a pixel.
inline double cubeRootStep(const CPow1by3Table* table, double t) {
    // A null table falls back to std::cbrt, so the Lab view still works when no table exists.
    if (t > qv::kLabEpsilon) {
        return table ? table->Pow(t) : std::cbrt(t);
    }
    return qv::kLabSlope * t + qv::kLabOffset;
}

inline double lightnessOf(const CPow1by3Table* table, double ty) {
    // Used where only Y is known. It is the same L formula as XYZ_TO_Lab, so L from Y_TO_L agrees
    // with the L from a full conversion.
    return ty > qv::kLabEpsilon ? 116.0 * cubeRootStep(table, ty) - 16.0 : qv::kLabLinearL * ty;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CAccessRGBImage

CAccessRGBImage::CAccessRGBImage(CRGBImage* image) : m_pImage(image) {
    // With no image, all pointers stay null and the size stays 0 x 0, so every operation finds
    // nothing to do.
    if (!m_pImage) {
        return;
    }
    // If Lock yields null, width, height and m_pEnd stay zero or null. m_pCurrent == m_pEnd then
    // blocks every access.
    m_pFirst = m_pImage->Lock();
    if (m_pFirst) {
        m_Width = static_cast<int>(m_pImage->GetWidth());
        m_Height = static_cast<int>(m_pImage->GetHeight());
        // GetSize is added to an RGBColor pointer, so it counts pixels; m_pEnd marks one past the
        // last one.
        m_pEnd = m_pFirst + m_pImage->GetSize();
    }
    m_pCurrent = m_pFirst;
}

CAccessRGBImage::~CAccessRGBImage() {
    // Balances the Lock from the constructor. Copying is deleted, so this runs once per cursor.
    if (m_pImage) {
        m_pImage->Unlock();
    }
}

int CAccessRGBImage::clipRun(int n) const {
    // Worked example: with 10 pixels left and n = 256 the run is cut to 10. At or past the end, or
    // with n <= 0, the run is 0.
    if (n <= 0 || m_pCurrent >= m_pEnd) {
        return 0;
    }
    return static_cast<int>(std::min<int64_t>(n, m_pEnd - m_pCurrent));
}

bool CAccessRGBImage::clipRect(const CRect* rect, CRect& out) const {
    // Worked example: (-5, 2, 30, 8) on a 20 x 10 image becomes (0, 2, 20, 8). A rectangle lying
    // wholly outside the image ends with left >= right or top >= bottom and returns false.
    const CRect whole{0, 0, m_Width, m_Height};
    if (!rect) {
        out = whole;
    } else {
        out.left = std::max(rect->left, 0);
        out.top = std::max(rect->top, 0);
        out.right = std::min(rect->right, m_Width);
        out.bottom = std::min(rect->bottom, m_Height);
    }
    return out.left < out.right && out.top < out.bottom;
}

void CAccessRGBImage::ReadPixel(RGBColor& c) {
    // Past the end, c is left untouched and the position does not move.
    if (m_pCurrent < m_pEnd) {
        c = *m_pCurrent++;
    }
}

void CAccessRGBImage::WritePixel(const RGBColor& c) {
    if (m_pCurrent < m_pEnd) {
        *m_pCurrent++ = c;
    }
}

// The position stays put; a caller walking runs moves on with SetCurrentPos.
void CAccessRGBImage::ReadPixel(RGBColor* pixels, int n) {
    n = clipRun(n);
    if (pixels && n > 0) {
        std::copy_n(m_pCurrent, n, pixels);
    }
}

void CAccessRGBImage::WritePixel(const RGBColor* pixels, int n) {
    n = clipRun(n);
    if (pixels && n > 0) {
        std::copy_n(pixels, n, m_pCurrent);
    }
}

void CAccessRGBImage::GetPixel(int x, int y, RGBColor& c) const {
    if (inside(x, y)) {
        c = *at(x, y);
    }
}

void CAccessRGBImage::SetPixel(int x, int y, const RGBColor& c) {
    if (inside(x, y)) {
        *at(x, y) = c;
    }
}

// Each pixel comes through the virtual GetPixel, so a derived cursor averages what its own
// GetPixel yields. CReadRGBImage, for example, averages converted pixels.
void CAccessRGBImage::GetAverage(const CRect* rect, RGBColor& c) const {
    c = {0, 0, 0};
    CRect r;
    if (!clipRect(rect, r)) {
        return;
    }
    double sum[3] = {0.0, 0.0, 0.0};
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            RGBColor p{0, 0, 0};
            GetPixel(x, y, p);
            sum[0] += p.red;
            sum[1] += p.green;
            sum[2] += p.blue;
        }
    }
    // Never zero, because clipRect has already refused an empty rectangle. Worked example: red
    // values 100 and 101 sum to 201, and 201 / 2 = 100.5 is truncated to 100.
    const double count = double(r.right - r.left) * double(r.bottom - r.top);
    c.red = qv::toChannel16(sum[0] / count);
    c.green = qv::toChannel16(sum[1] / count);
    c.blue = qv::toChannel16(sum[2] / count);
}

RGBColor* CAccessRGBImage::SetCurrentPos(int x, int y) {
    // The position is an offset into the pixel block, so x past the row's end carries into
    // the next row; only an offset outside the block is refused.
    const int64_t index = int64_t(x) + int64_t(y) * m_Width;
    // Worked example: width 100 with x = 150 and y = 2 gives offset 350, pixel 50 of row 3. A
    // negative offset, or one at or beyond width x height, is refused.
    if (!m_pFirst || index < 0 || uint64_t(index) >= GetSize()) {
        // Parking the position at m_pEnd makes every later advancing call and run do nothing until
        // the position is set again.
        m_pCurrent = m_pEnd;
        return nullptr;
    }
    m_pCurrent = m_pFirst + index;
    return m_pCurrent;
}

void CAccessRGBImage::WritePixel(const RGBColor* pixels, int x1, int y1, int x2, int y2) {
    if (!pixels) {
        return;
    }
    // A single point has y1 == y2 and so writes one pixel. Points outside the image are skipped by
    // SetPixel but still use up their pixels entry.
    if (y1 == y2) {
        const int from = std::min(x1, x2), to = std::max(x1, x2);
        // The loop counter is 64-bit so that ++x cannot overflow when to is INT_MAX.
        for (int64_t x = from; x <= to; ++x) {
            SetPixel(static_cast<int>(x), y1, pixels[x - from]);
        }
    } else if (x1 == x2) {
        const int from = std::min(y1, y2), to = std::max(y1, y2);
        for (int64_t y = from; y <= to; ++y) {
            SetPixel(x1, static_cast<int>(y), pixels[y - from]);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// CAccessRGBImageByXYZ

CAccessRGBImageByXYZ::CAccessRGBImageByXYZ(CRGBImage* image, const CStdMatrix& rgbToXyz)
    : CAccessRGBImage(image), m_RGBtoXYZ(rgbToXyz), m_XYZtoRGB(rgbToXyz) {
    // The inverse is worked out once here, so every write reuses it.
    m_XYZtoRGB.Inverse();
}

void CAccessRGBImageByXYZ::ReadPixelXYZ(CCIEXYZ& v) {
    if (m_pCurrent < m_pEnd) {
        m_RGBtoXYZ.RGB_TO_XYZ(m_pCurrent++, &v, 1);
    }
}

void CAccessRGBImageByXYZ::WritePixelXYZ(const CCIEXYZ& v) {
    if (m_pCurrent < m_pEnd) {
        m_XYZtoRGB.XYZ_TO_RGB(&v, m_pCurrent++, 1);
    }
}

void CAccessRGBImageByXYZ::ReadPixelXYZ(CCIEXYZ* v, int n) {
    n = clipRun(n);
    if (v && n > 0) {
        m_RGBtoXYZ.RGB_TO_XYZ(m_pCurrent, v, static_cast<unsigned long>(n));
    }
}

void CAccessRGBImageByXYZ::WritePixelXYZ(const CCIEXYZ* v, int n) {
    n = clipRun(n);
    if (v && n > 0) {
        m_XYZtoRGB.XYZ_TO_RGB(v, m_pCurrent, static_cast<unsigned long>(n));
    }
}

void CAccessRGBImageByXYZ::GetPixelXYZ(int x, int y, CCIEXYZ& v) const {
    if (inside(x, y)) {
        m_RGBtoXYZ.RGB_TO_XYZ(at(x, y), &v, 1);
    }
}

void CAccessRGBImageByXYZ::SetPixelXYZ(int x, int y, const CCIEXYZ& v) {
    if (inside(x, y)) {
        m_XYZtoRGB.XYZ_TO_RGB(&v, at(x, y), 1);
    }
}

void CAccessRGBImageByXYZ::GetAverageXYZ(const CRect* rect, CCIEXYZ& v) const {
    RGBColor mean{0, 0, 0};
    GetAverage(rect, mean);
    // Converts the mean RGB rather than averaging XYZ. Since the matrix is linear, the two differ
    // only by the truncation of the mean.
    m_RGBtoXYZ.RGB_TO_XYZ(&mean, &v, 1);
}

double CAccessRGBImageByXYZ::ReadPixelY() {
    if (m_pCurrent >= m_pEnd) {
        return 0.0;
    }
    return m_RGBtoXYZ.RGB_TO_Y(*m_pCurrent++);
}

void CAccessRGBImageByXYZ::ReadPixelY(double* y, int n) {
    n = clipRun(n);
    if (y && n > 0) {
        m_RGBtoXYZ.RGB_TO_Y(m_pCurrent, y, static_cast<unsigned long>(n));
    }
}

double CAccessRGBImageByXYZ::GetPixelY(int x, int y) const {
    return inside(x, y) ? m_RGBtoXYZ.RGB_TO_Y(*at(x, y)) : 0.0;
}

double CAccessRGBImageByXYZ::GetAverageY(const CRect* rect) const {
    RGBColor mean{0, 0, 0};
    GetAverage(rect, mean);
    return m_RGBtoXYZ.RGB_TO_Y(mean);
}

// ---------------------------------------------------------------------------------------------
// CAccessRGBImageByLab

CAccessRGBImageByLab::CAccessRGBImageByLab(CRGBImage* image, CPow1by3Table* table,
                                           const CStdMatrix& rgbToXyz, const CCIEXYZ* white)
    : CAccessRGBImageByXYZ(image, rgbToXyz),
      m_pPow1by3Table(table ? table : CPow1by3Table::GetPow1by3Table()) {
    // The table stays locked for the cursor's lifetime and the destructor unlocks it; without a
    // table, cube roots come from std::cbrt.
    if (m_pPow1by3Table) {
        m_pPow1by3Table->Lock();
    }
    if (white) {
        m_White = *white;
    } else {
        // Without a given white, the white is the XYZ of RGB (1, 1, 1), which is then rescaled.
        const RGBColor full{1, 1, 1};
        m_RGBtoXYZ.RGB_TO_XYZ(&full, &m_White, 1);
    }
    const double y = m_White[1];
    // The division by Y makes the white independent of the matrix's scale. Worked example: X = 2,
    // Y = 4, Z = 3 becomes (50, 100, 75).
    qv::setComponents(m_White, m_White[0] / y * 100.0, 100.0, m_White[2] / y * 100.0);
}

CAccessRGBImageByLab::~CAccessRGBImageByLab() {
    if (m_pPow1by3Table) {
        m_pPow1by3Table->Unlock();
    }
}

void CAccessRGBImageByLab::XYZ_TO_Lab(const CCIEXYZ* in, CCIELab* out, int n) const {
    if (!in || !out) {
        return;
    }
    const CPow1by3Table* table = m_pPow1by3Table;
    const double xw = m_White[0], yw = m_White[1], zw = m_White[2];
    for (int k = 0; k < n; ++k) {
        const CCIEXYZ& v = in[k];
        // Worked example: a colour equal to the white gives t = 1 on all three axes, so fx = fy =
        // fz = 1 on the cube-root branch, and the result is L = 100, a = 0, b = 0.
        const double tx = v[0] / xw, ty = v[1] / yw, tz = v[2] / zw;
        const double fx = cubeRootStep(table, tx);
        const double fy = cubeRootStep(table, ty);
        const double fz = cubeRootStep(table, tz);
        const double L = ty > qv::kLabEpsilon ? 116.0 * fy - 16.0 : qv::kLabLinearL * ty;
        qv::setComponents(out[k], L, 500.0 * (fx - fy), 200.0 * (fy - fz));
    }
}

void CAccessRGBImageByLab::Lab_TO_XYZ(const CCIELab* in, CCIEXYZ* out, int n) const {
    if (!in || !out) {
        return;
    }
    const double white[3] = {m_White[0], m_White[1], m_White[2]};
    for (int k = 0; k < n; ++k) {
        const CCIELab& v = in[k];
        // Undoes XYZ_TO_Lab: fy comes from L, fx is fy + a / 500 and fz is fy - b / 200. Each is
        // cubed above the threshold, or put back through the straight line below it, then
        // multiplied by the white.
        const double fy = (v[0] + 16.0) / 116.0;
        const double fs[3] = {fy + v[1] / 500.0, fy, fy - v[2] / 200.0};
        double c[3];
        for (int i = 0; i < 3; ++i) {
            const double t = fs[i];
            c[i] = t > qv::kLabInverseThreshold ? white[i] * t * t * t
                                                : white[i] * (t - qv::kLabOffset) / qv::kLabSlope;
        }
        qv::setComponents(out[k], c[0], c[1], c[2]);
    }
}

void CAccessRGBImageByLab::Y_TO_L(const double* Y, double* L, int n) const {
    if (!Y || !L) {
        return;
    }
    const CPow1by3Table* table = m_pPow1by3Table;
    const double yw = m_White[1];
    for (int k = 0; k < n; ++k) {
        // Only Y is needed for lightness, so X and Z are never computed.
        L[k] = lightnessOf(table, Y[k] / yw);
    }
}

void CAccessRGBImageByLab::ReadPixelLab(CCIELab& v) {
    if (m_pCurrent < m_pEnd) {
        CCIEXYZ xyz;
        m_RGBtoXYZ.RGB_TO_XYZ(m_pCurrent++, &xyz, 1);
        XYZ_TO_Lab(&xyz, &v, 1);
    }
}

void CAccessRGBImageByLab::WritePixelLab(const CCIELab& v) {
    if (m_pCurrent < m_pEnd) {
        CCIEXYZ xyz;
        Lab_TO_XYZ(&v, &xyz, 1);
        m_XYZtoRGB.XYZ_TO_RGB(&xyz, m_pCurrent++, 1);
    }
}

void CAccessRGBImageByLab::ReadPixelLab(CCIELab* v, int n) {
    n = clipRun(n);
    if (!v) {
        return;
    }
    // Converts kChunk pixels at a time through m_XYZRow. Worked example: n = 600 runs as 256, 256
    // and 88. An n clipped to 0 runs no pass at all.
    for (int done = 0; done < n; done += kChunk) {
        const int part = std::min(kChunk, n - done);
        m_RGBtoXYZ.RGB_TO_XYZ(m_pCurrent + done, m_XYZRow.data(), static_cast<unsigned long>(part));
        XYZ_TO_Lab(m_XYZRow.data(), v + done, part);
    }
}

void CAccessRGBImageByLab::WritePixelLab(const CCIELab* v, int n) {
    n = clipRun(n);
    if (!v) {
        return;
    }
    for (int done = 0; done < n; done += kChunk) {
        const int part = std::min(kChunk, n - done);
        // Writing runs in the reverse order of reading: Lab to XYZ into the scratch row, then XYZ
        // to RGB straight into the image.
        Lab_TO_XYZ(v + done, m_XYZRow.data(), part);
        m_XYZtoRGB.XYZ_TO_RGB(m_XYZRow.data(), m_pCurrent + done, static_cast<unsigned long>(part));
    }
}

void CAccessRGBImageByLab::GetPixelLab(int x, int y, CCIELab& v) const {
    if (inside(x, y)) {
        CCIEXYZ xyz;
        m_RGBtoXYZ.RGB_TO_XYZ(at(x, y), &xyz, 1);
        XYZ_TO_Lab(&xyz, &v, 1);
    }
}

void CAccessRGBImageByLab::SetPixelLab(int x, int y, const CCIELab& v) {
    if (inside(x, y)) {
        CCIEXYZ xyz;
        Lab_TO_XYZ(&v, &xyz, 1);
        m_XYZtoRGB.XYZ_TO_RGB(&xyz, at(x, y), 1);
    }
}

double CAccessRGBImageByLab::ReadPixelL() {
    if (m_pCurrent >= m_pEnd) {
        return 0.0;
    }
    const double y = m_RGBtoXYZ.RGB_TO_Y(*m_pCurrent++);
    double L = 0.0;
    Y_TO_L(&y, &L, 1);
    return L;
}

void CAccessRGBImageByLab::ReadPixelL(double* L, int n) {
    n = clipRun(n);
    if (!L) {
        return;
    }
    for (int done = 0; done < n; done += kChunk) {
        const int part = std::min(kChunk, n - done);
        // Only Y is computed per pixel, staged in m_YRow, then turned into L chunk by chunk.
        m_RGBtoXYZ.RGB_TO_Y(m_pCurrent + done, m_YRow.data(), static_cast<unsigned long>(part));
        Y_TO_L(m_YRow.data(), L + done, part);
    }
}

double CAccessRGBImageByLab::GetPixelL(int x, int y) const {
    if (!inside(x, y)) {
        return 0.0;
    }
    const double Y = m_RGBtoXYZ.RGB_TO_Y(*at(x, y));
    double L = 0.0;
    Y_TO_L(&Y, &L, 1);
    return L;
}

// This is the mean of per-pixel L, not the L of the mean colour as in GetAverageY. Because L is
// not linear in Y, the two can differ.
double CAccessRGBImageByLab::GetAverageL(const CRect* rect) const {
    CRect r;
    if (!clipRect(rect, r)) {
        return 0.0;
    }
    double sum = 0.0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            sum += GetPixelL(x, y);
        }
    }
    return sum / (double(r.right - r.left) * double(r.bottom - r.top));
}

void CAccessRGBImageByLab::GetAverageLab(const CRect* rect, CCIELab& v) const {
    qv::setComponents(v, 0.0, 0.0, 0.0);
    CRect r;
    if (!clipRect(rect, r)) {
        return;
    }
    double sum[3] = {0.0, 0.0, 0.0};
    CCIELab lab;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            GetPixelLab(x, y, lab);
            sum[0] += lab[0];
            sum[1] += lab[1];
            sum[2] += lab[2];
        }
    }
    const double count = double(r.right - r.left) * double(r.bottom - r.top);
    qv::setComponents(v, sum[0] / count, sum[1] / count, sum[2] / count);
}

template <typename Visit>
void CAccessRGBImageByLab::samplePixels(short step, const CRect* rect, Visit visit) {
    CRect r;
    if (!clipRect(rect, r)) {
        return;
    }
    // At step 1, pixels are read in row runs of up to kChunk through SetCurrentPos and
    // ReadPixelLab, which moves the cursor's current position. Larger steps read each pixel
    // through GetPixelLab and leave the position alone.
    const int s = step < 1 ? 1 : step;
    if (s == 1) {
        std::array<CCIELab, kChunk> lab;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; x += kChunk) {
                const int part = std::min(kChunk, r.right - x);
                SetCurrentPos(x, y);
                ReadPixelLab(lab.data(), part);
                for (int i = 0; i < part; ++i) {
                    visit(lab[i]);
                }
            }
        }
        return;
    }
    CCIELab lab;
    // Worked example: columns 0 ... 9 at step 3 visit 0, 3, 6 and 9, which is ceil(10 / 3) = 4
    // samples. The counters are 64-bit so that adding s cannot overflow.
    for (int64_t y = r.top; y < r.bottom; y += s) {
        for (int64_t x = r.left; x < r.right; x += s) {
            GetPixelLab(static_cast<int>(x), static_cast<int>(y), lab);
            visit(lab);
        }
    }
}

void CAccessRGBImageByLab::GetHistgramL(std::vector<unsigned long>& hist, short step,
                                        const CRect* rect) {
    // The counts are cleared first, and the number of cells is whatever size the caller gave the
    // vector.
    std::fill(hist.begin(), hist.end(), 0UL);
    if (hist.empty()) {
        return;
    }
    samplePixels(step, rect,
                 [&](const CCIELab& lab) { ++hist[binOf(lab[0], kLightnessRange, hist.size())]; });
}

void CAccessRGBImageByLab::GetHistgramLch(std::vector<unsigned long>& histL,
                                          std::vector<unsigned long>& histC,
                                          std::vector<unsigned long>& histH, short step,
                                          const CRect* rect, CByteLChImage* lch) {
    // All three are cleared before the rectangle is checked, so an empty rectangle still leaves
    // zeroed histograms.
    std::fill(histL.begin(), histL.end(), 0UL);
    std::fill(histC.begin(), histC.end(), 0UL);
    std::fill(histH.begin(), histH.end(), 0UL);
    CRect r;
    if (!clipRect(rect, r)) {
        return;
    }
    const int64_t s = step < 1 ? 1 : step;
    CByteLChImage* target = nullptr;
    if (lch) {
        // Matches the number of samples per row and column. Worked example: width 10 at step 3
        // gives (10 + 2) / 3 = 4.
        const int64_t w = (int64_t(r.right) - r.left + s - 1) / s;
        const int64_t h = (int64_t(r.bottom) - r.top + s - 1) / s;
        // If Init fails, the histograms are still counted and only the byte image is left out.
        if (lch->Init(static_cast<uint32_t>(w), static_cast<uint32_t>(h))) {
            target = lch;
        }
    }
    if (target) {
        CAccessByteLChImage out(target);
        // r is already clipped, so samplePixels clipping it again changes nothing.
        samplePixels(step, &r,
                     [&](const CCIELab& lab) { countLCh(lab, histL, histC, histH, &out); });
    } else {
        samplePixels(step, &r,
                     [&](const CCIELab& lab) { countLCh(lab, histL, histC, histH, nullptr); });
    }
}

// ---------------------------------------------------------------------------------------------
// CReadRGBImage

namespace {

// Only a valid transform from 16-bit RGB to 16-bit RGB is kept, because ConvertRun applies it in
// place to RGBColor runs.
const qv::ColorTransform* usableWorld(const qv::ColorTransform* world) {
    if (world && world->isValid() &&
        world->inputFormat() == qv::ColorTransform::PixelFormat::Rgb16 &&
        world->outputFormat() == qv::ColorTransform::PixelFormat::Rgb16) {
        return world;
    }
    return nullptr;
}

} // namespace

CReadRGBImage::CReadRGBImage(CRGBImage* image, const CRGBMatrix* matrix,
                             const CRGBGammaTable* toneTables,
                             const qv::ColorTransform* world1, const qv::ColorTransform* world2)
    : CAccessRGBImage(image), m_pMatrix(matrix), m_pToneTables(toneTables),
      m_pWorld1(usableWorld(world1)), m_pWorld2(usableWorld(world2)),
      m_UseMatrix(matrix && !isIdentity(*matrix)) {}

CReadRGBImage::~CReadRGBImage() = default;

void CReadRGBImage::ConvertRun(RGBColor* pixels, int n) const {
    if (!pixels || n <= 0) {
        return;
    }
    // World 1 takes the place of both the matrix and the tone tables. When both paths are present,
    // world 2 runs after whichever one was used.
    if (m_pWorld1) {
        m_pWorld1->apply(pixels, pixels, static_cast<size_t>(n));
    } else {
        if (m_UseMatrix) {
            m_pMatrix->RGB_TO_RGB(pixels, pixels, static_cast<unsigned long>(n));
        }
        if (m_pToneTables) {
            m_pToneTables->Convert(pixels, static_cast<size_t>(n));
        }
    }
    if (m_pWorld2) {
        m_pWorld2->apply(pixels, pixels, static_cast<size_t>(n));
    }
}

bool CReadRGBImage::IsPassThrough() const {
    return !m_pWorld1 && !m_pWorld2 && !m_UseMatrix && !m_pToneTables;
}

// Converts the copy, never the stored pixel; the image is unchanged by reading.
void CReadRGBImage::ReadPixel(RGBColor& c) {
    if (m_pCurrent < m_pEnd) {
        c = *m_pCurrent++;
        ConvertRun(&c, 1);
    }
}

// Write calls on this view neither store anything nor move the position.
void CReadRGBImage::WritePixel(const RGBColor&) {}

void CReadRGBImage::ReadPixel(RGBColor* pixels, int n) {
    n = clipRun(n);
    if (pixels && n > 0) {
        std::copy_n(m_pCurrent, n, pixels);
        ConvertRun(pixels, n);
    }
}

void CReadRGBImage::WritePixel(const RGBColor*, int) {}

void CReadRGBImage::GetPixel(int x, int y, RGBColor& c) const {
    if (inside(x, y)) {
        c = *at(x, y);
        ConvertRun(&c, 1);
    }
}

void CReadRGBImage::SetPixel(int, int, const RGBColor&) {}

// ---------------------------------------------------------------------------------------------
// CWriteRGBImage

CWriteRGBImage::CWriteRGBImage(CRGBImage* image, CRGBGammaTable* toneTables, CRGBMatrix* matrix)
    : CAccessRGBImage(image), m_pToneTables(toneTables), m_pMatrix(matrix),
      m_UseMatrix(matrix && !isIdentity(*matrix)) {}

CWriteRGBImage::~CWriteRGBImage() = default;

// The tone tables rewrite pixels in place before the matrix, which is why callers hand in a copy.
// The order is tables then matrix, the reverse of the export chain.
void CWriteRGBImage::convert(RGBColor* pixels, RGBColor* out, int n) const {
    if (m_pToneTables) {
        m_pToneTables->Convert(pixels, static_cast<size_t>(n));
    }
    if (m_UseMatrix) {
        m_pMatrix->RGB_TO_RGB(pixels, out, static_cast<unsigned long>(n));
    } else if (out != pixels) {
        std::copy_n(pixels, n, out);
    }
}

void CWriteRGBImage::ReadPixel(RGBColor&) {}

void CWriteRGBImage::WritePixel(const RGBColor& c) {
    if (m_pCurrent < m_pEnd) {
        // A local copy, because convert changes its input.
        RGBColor p = c;
        convert(&p, m_pCurrent++, 1);
    }
}

void CWriteRGBImage::ReadPixel(RGBColor*, int) {}

void CWriteRGBImage::WritePixel(const RGBColor* pixels, int n) {
    n = clipRun(n);
    if (!pixels || n <= 0) {
        return;
    }
    // Without a matrix, the pixels are copied into the image first and then run through the tables
    // there.
    if (!m_UseMatrix) {
        // Without a matrix the tables can work on the image itself: one pass less.
        std::copy_n(pixels, n, m_pCurrent);
        if (m_pToneTables) {
            m_pToneTables->Convert(m_pCurrent, static_cast<size_t>(n));
        }
        return;
    }
    // Each chunk of up to kChunk pixels is staged in m_Row, so the tables never change the
    // caller's pixels.
    for (int done = 0; done < n; done += kChunk) {
        const int part = std::min(kChunk, n - done);
        std::copy_n(pixels + done, part, m_Row.data());
        convert(m_Row.data(), m_pCurrent + done, part);
    }
}

void CWriteRGBImage::GetPixel(int, int, RGBColor&) const {}

void CWriteRGBImage::SetPixel(int x, int y, const RGBColor& c) {
    if (inside(x, y)) {
        RGBColor p = c;
        convert(&p, at(x, y), 1);
    }
}

// Unlike the base version, this leaves c exactly as it was rather than setting it to black.
void CWriteRGBImage::GetAverage(const CRect*, RGBColor&) const {}

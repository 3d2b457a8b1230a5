/*
 * Maps popup indices to chart sizes, bounds grey counts, converts XYZ grids to display colours and
 * applies the lightness, chroma and hue edit patch by patch. ColorChartModel stores the patch
 * colours, the gap and per-patch flags. GetPatternRect lays out one patch from these, and
 * getChartPos finds the patch under a point by laying out each patch in turn.
 */
#include "editors/ChartModel.h"

#include "editors/FieldNumber.h"
#include "engine/CColorConverter.h"
#include "foundation/CCIELCh.h"
#include "foundation/CCIELab.h"

#include <cmath>

namespace qv {

namespace {

struct Size {
    unsigned long cols;
    unsigned long rows;
};

// Indexed by the popup: columns grow fastest within each row count from 3 to 6, and each size
// appears once.
constexpr Size kSizes[kChartSizeCount] = {
    {1, 3}, {2, 3}, {3, 3}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {1, 5},
    {2, 5}, {3, 5}, {4, 5}, {1, 6}, {2, 6}, {3, 6}, {4, 6},
};

} // namespace

void ChartSizeToColRow(int index, unsigned long& cols, unsigned long& rows) {
    if (index < 0 || index >= kChartSizeCount) {
        return;
    }
    cols = kSizes[index].cols;
    rows = kSizes[index].rows;
}

bool ColRowToChartSize(int& index, unsigned long cols, unsigned long rows) {
    for (int k = 0; k < kChartSizeCount; ++k) {
        if (kSizes[k].cols == cols && kSizes[k].rows == rows) {
            index = k;
            return true;
        }
    }
    index = kDefaultChartSize;
    return false;
}

// Index 1 is the Y component.
bool CompareYUp(const CCIEXYZ& a, const CCIEXYZ& b) { return a[1] < b[1]; }

int boundGrayCount(const std::string& text) {
    // A fraction such as 0.5 reads as the integer it truncates to, then the bounds apply.
    const int n = fieldInt(text);
    return n < kMinGrayCount ? kMinGrayCount : (n > kMaxGrayCount ? kMaxGrayCount : n);
}

void ConvertXYZtoDPRGB(const CColorConverter* converter, const T2DArray<CCIEXYZ>& xyz,
                       T2DArray<RGBColor>& rgb) {
    if (converter && converter->IsReady() && xyz.m_ColNum > 0 && xyz.m_RowNum > 0) {
        // Sized like the source first, so the converter writes GetNum patches into existing
        // storage.
        rgb.Init(xyz.m_ColNum, xyz.m_RowNum, RGBColor{0, 0, 0});
        converter->ConvertXYZtoDPRGB(xyz.m_vData.data(), rgb.m_vData.data(),
                                     static_cast<unsigned long>(xyz.GetNum()));
        return;
    }
    rgb.Init(1, 1, RGBColor{0, 0, 0});
}

// ---- ColorChartModel ----

ColorChartModel::ColorChartModel() = default;

bool ColorChartModel::Init(const T2DArray<RGBColor>& colours, unsigned gapPercent,
                           const RGBColor* gapColour) {
    const RGBColor gapRgb = gapColour ? *gapColour : RGBColor{0, 0, 0};
    // Compared against the stored values before they are overwritten below.
    bool changed = gapPercent != m_nSpace || gapRgb.red != m_crSpace.red ||
                   gapRgb.green != m_crSpace.green || gapRgb.blue != m_crSpace.blue ||
                   colours.m_ColNum != m_2DAColor.m_ColNum ||
                   colours.m_RowNum != m_2DAColor.m_RowNum;
    // Runs only while the column and row counts match, so both grids have the same number of
    // patches.
    for (std::size_t k = 0; !changed && k < colours.m_vData.size(); ++k) {
        const RGBColor& a = colours.m_vData[k];
        const RGBColor& b = m_2DAColor.m_vData[k];
        changed = a.red != b.red || a.green != b.green || a.blue != b.blue;
    }
    // A flag still set counts as a change, since Init clears them all.
    for (const bool flag : m_2DAAlert.m_vData) {
        changed = changed || flag;
    }
    m_2DAColor = colours;
    m_2DAAlert.Init(colours.m_ColNum, colours.m_RowNum, false);
    m_nSpace = gapPercent;
    m_crSpace = gapRgb;
    return changed;
}

bool ColorChartModel::GetPatternRect(unsigned long c, unsigned long r, double width,
                                     double height, RectD& rect) const {
    const double cols = m_2DAColor.m_ColNum;
    const double rows = m_2DAColor.m_RowNum;
    rect = RectD{};
    if (c >= m_2DAColor.m_ColNum || r >= m_2DAColor.m_RowNum) {
        return false;
    }
    const double s = m_nSpace / 100.0;
    // Rows lie side by side across the width and columns stack down the height; with 4 rows, gap
    // 25 and width 525, pw is 525 / 5.25 = 100 and gx is 25, so row r starts at x = 25 + 125 r.
    const double pw = width / (rows + (rows + 1.0) * s);
    const double gx = pw * s;
    const double ph = height / (cols + (cols + 1.0) * s);
    const double gy = ph * s;
    // Stored as floats, as the patch rectangles always were.
    rect.x = static_cast<float>(gx + double(r) * (pw + gx));
    // y-up: column 0 is the top line, its bottom edge at height - gy - ph.
    rect.y = static_cast<float>(height - (gy + double(c) * (ph + gy)) - ph);
    rect.width = static_cast<float>(pw);
    rect.height = static_cast<float>(ph);
    return true;
}

bool ColorChartModel::getChartPos(double x, double y, double width, double height,
                                  unsigned long& col, unsigned long& row) const {
    for (unsigned long r = 0; r < m_2DAColor.m_RowNum; ++r) {
        for (unsigned long c = 0; c < m_2DAColor.m_ColNum; ++c) {
            RectD rect;
            GetPatternRect(c, r, width, height, rect);
            // Half-open tests; a point in a gap matches no patch.
            if (x >= rect.x && x < rect.x + rect.width && y >= rect.y &&
                y < rect.y + rect.height) {
                col = c;
                row = r;
                return true;
            }
        }
    }
    return false;
}

// ---- the reference chart edit ----

void CalcChartEdit(const CColorConverter* converter, const ChartEditSliders& sliders,
                   const T2DArray<CCIEXYZ>& source, T2DArray<CCIEXYZ>& destination) {
    const double fL = sliders.lightness / 100.0;
    const double fC = sliders.chroma / 100.0;
    // Hue slider in fiftieths of 30 degrees: 50 turns the hue by 30 degrees, -25 by -15.
    const double d = sliders.hue / 50.0 * 30.0;
    destination = source;
    if (!converter || !converter->IsReady()) {
        return;
    }
    const CCIEXYZ white = converter->GetWhitePoint();
    for (CCIEXYZ& patch : destination.m_vData) {
        const CCIELCh lch = patch.GetCIELab(white).GetCIELCh();
        double L = lch[0] * fL;
        // Lightness is held to 0 to 100; chroma is only kept from going negative.
        L = L < 0.0 ? 0.0 : (L > 100.0 ? 100.0 : L);
        double C = lch[1] * fC;
        C = C < 0.0 ? 0.0 : C;
        double h = lch[2] + d;
        // One full turn is added or removed: 350 plus 30 gives 20.
        if (h >= 360.0) {
            h -= 360.0;
        } else if (h < 0.0) {
            h += 360.0;
        }
        patch = CCIELCh(L, C, h).GetCIELab().GetCIEXYZ(white);
    }
}

} // namespace qv

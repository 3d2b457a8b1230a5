#pragma once

#include "foundation/CCIEXYZ.h"
#include "foundation/RGBColor.h"
#include "foundation/RectD.h"
#include "foundation/T2DArray.h"

#include <string>

class CColorConverter;

// The logic of the chart correction editor and its reference chart dialog, apart from any
// widget: chart sizes, grey counts, display colours of XYZ grids, the patch grid's geometry and
// the whole-grid lightness, chroma and hue edit. Coordinates are y-up, as the patch grid's
// model keeps them.
namespace qv {

inline constexpr int kChartSizeCount = 15;
// 3 x 6: the default and what the popup shows for a size outside the table.
inline constexpr int kDefaultChartSize = 13;
inline constexpr int kMinGrayCount = 1;
inline constexpr int kMaxGrayCount = 20;
inline constexpr int kDefaultGrayCount = 6;

// Columns x rows of a popup index; an index outside the table leaves both untouched.
void ChartSizeToColRow(int index, unsigned long& cols, unsigned long& rows);
// The first index of exactly that size; none gives kDefaultChartSize and false.
bool ColRowToChartSize(int& index, unsigned long cols, unsigned long rows);
// The sort order of the grey samples: darkest Y first.
bool CompareYUp(const CCIEXYZ& a, const CCIEXYZ& b);

// The grey patch count a field's text stands for: 0 or less gives 1, above 20 gives 20; text
// that is not a finite number reads as 0.
int boundGrayCount(const std::string& text);

// The grid in 16-bit display colours, or one black patch when there is no ready converter or
// the grid is empty (a patch grid cannot lay out zero patches).
void ConvertXYZtoDPRGB(const CColorConverter* converter, const T2DArray<CCIEXYZ>& xyz,
                       T2DArray<RGBColor>& rgb);

// The patch grid: colours shown columns as lines and rows side by side, with a gap between
// patches given in percent of a patch.
class ColorChartModel {
public:
    ColorChartModel();

    // Stores the colours, gap and gap colour (null is black) and clears the per-patch flags;
    // true when anything shown differs from before (a set flag counts as a difference).
    bool Init(const T2DArray<RGBColor>& colours, unsigned gapPercent, const RGBColor* gapColour);

    // The patch of column c and row r in bounds of width x height, y-up, origin not added.
    // False (and an empty rectangle) when the grid has no such patch.
    bool GetPatternRect(unsigned long c, unsigned long r, double width, double height,
                        RectD& rect) const;
    // The first patch holding the point (y-up), rows outer and columns inner.
    bool getChartPos(double x, double y, double width, double height, unsigned long& col,
                     unsigned long& row) const;

    const T2DArray<RGBColor>& colours() const { return m_2DAColor; }
    const T2DArray<bool>& alerts() const { return m_2DAAlert; }
    T2DArray<bool>& alerts() { return m_2DAAlert; }
    unsigned gap() const { return m_nSpace; }
    RGBColor gapColour() const { return m_crSpace; }
    bool enabled() const { return m_fEnabled != 0; }
    void setEnabled(bool on) { m_fEnabled = on ? 1 : 0; }

private:
    T2DArray<RGBColor> m_2DAColor;
    T2DArray<bool> m_2DAAlert;
    unsigned m_nSpace = 0;
    RGBColor m_crSpace{0, 0, 0};
    char m_fEnabled = 1;
};

// Lightness and chroma as percentages, hue as fiftieths of 30 degrees.
struct ChartEditSliders {
    double lightness = 100.0;
    double chroma = 100.0;
    double hue = 0.0;
};

// Scales every patch's lightness and chroma and turns its hue, in CIELAB against the
// converter's working white. Without a ready converter the destination is a plain copy.
void CalcChartEdit(const CColorConverter* converter, const ChartEditSliders& sliders,
                   const T2DArray<CCIEXYZ>& source, T2DArray<CCIEXYZ>& destination);

} // namespace qv

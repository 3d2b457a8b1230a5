#pragma once

#include "foundation/CCIEXYZ.h"
#include "foundation/CPoint.h"
#include "foundation/CPointD.h"
#include "foundation/CRect.h"
#include "foundation/RectD.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// The chromaticity picker's model: a zoomed window of the CIE 1931 xy diagram about the
// daylight locus, its two mappings between xy and view points, the Kelvin and D marks with
// their hit areas, and what a click or a key does to the current point. No Qt: CIExyCtrl
// paints it and forwards its events.
//
// Points and rectangles are in the view's bottom-up coordinates: (0, 0) is the lower left
// corner, y grows upwards. A view narrower or lower than kMinChartSide has no usable mapping
// (mapping B divides by the side minus one), so such a chart ignores clicks and keys and makes
// no marks.

// The window onto the diagram: x and y at the left and bottom edges, and at the right and top.
inline constexpr _CIExy kCIExyMinValue{0.2939, 0.3093};
inline constexpr _CIExy kCIExyMaxValue{0.4362, 0.4061};
// Grid spacing in x and y.
inline constexpr double kAxisStep = 0.05;
// Kelvin marks on the daylight locus.
inline constexpr std::array<int, 5> kKelvinTextTbl{3000, 4000, 6000, 7000, 8000};
// D marks: D50, D55, D65, D75.
inline constexpr std::array<int, 4> kDaylightTextTbl{5003, 5503, 6504, 7504};

// Mapping B, used for the marks and the grid: the integer point of value in a rectangle whose
// origin is (0, 0) and whose size is rect's: px = int((x - 0.2939) / (0.1423 / (w - 1)) + 0.5) + 1,
// py = int((y - 0.3093) / (0.0968 / (h - 1)) + 0.5), truncated. inner (when given) becomes the
// rectangle inside a one-point border, origin (1, 1) and size (w - 1, h - 1). False, with
// nothing stored, for a rectangle under 2 x 2 or a value or result that is not a finite number
// within the 32-bit range.
bool ValueToPoint(const _CIExy& value, const qv::RectD& rect, CPoint& point,
                  qv::RectD* inner = nullptr);

namespace qv {

// Smallest width and height at which the chart maps anything.
inline constexpr double kMinChartSide = 2.0;

// The key codes the picker answers, by the original's numbering; the widget translates Qt's
// keys into them.
enum class ChartKey : int {
    Left = 123,
    Right = 124,
    Down = 125,
    Up = 126,
    Return = 36,
    KeypadEnter = 76,
    Other = 0,
};

// A pick reported to the picker's owner: the picked chromaticity (always finite), and for a
// click on a mark that mark's colour temperature in kelvin with isTemperature set (temperature
// is 0 otherwise).
struct CIExyPick {
    _CIExy xy{0.0, 0.0};
    int temperature = 0;
    bool isTemperature = false;
};
using CIExyPickCallback = std::function<void(const _CIExy& xy, int temperature, bool isTemperature)>;

// What a key did: whether the chart changed (the view redraws) and whether the current point
// is to be reported as a pick.
struct ChartKeyResult {
    bool redraw = false;
    bool report = false;
};

// One grid line with its label ("0.30"): at position `at` along its axis (x for a vertical
// line, y for a horizontal one) in the rectangle given to gridLines.
struct ChartGridLine {
    bool vertical = true;
    int at = 0;
    std::string label;
};

class CIExyChart {
public:
    // True when a view of this size can map points (both sides at least kMinChartSide and
    // finite).
    static bool IsUsableSize(const RectD& bounds);

    // The chromaticity of temperature T (CCIEXYZ::GetXYZFromTemp): a point of the daylight
    // locus, or the tabulated D50, D55, D65, D75 whites for 5003, 5503, 6504, 7504. Always YES.
    static bool GetDaylightCIExy(int temperature, _CIExy* xy);

    // Mapping A, in floating point, with rect's width and height (its origin is not used):
    // px = (x - 0.2939) / (0.1423 / w), py = (y - 0.3093) / (0.0968 / h), and back. False, with
    // nothing stored, for a rectangle under 2 x 2 or a value that is not finite.
    static bool ValueToPoint(const _CIExy& value, CPointD& point, const RectD& rect);
    static bool PointToValue(const CPointD& point, _CIExy& value, const RectD& rect);

    // The vertical and horizontal grid lines of the rectangle (mapping B), with their labels.
    static std::vector<ChartGridLine> GridLines(const RectD& rect);

    // Current point (the blue cross) and reference point (the red cross); (0, 0) at creation.
    // A value that is not finite is refused and leaves the point as it was.
    void SetOrgValue(const _CIExy* value);
    void SetResultPoint(const _CIExy* value) { SetOrgValue(value); }
    void SetCurValue(const _CIExy* value);
    // Current point = reference point.
    void ResetCurValue() { m_xyCurValue = m_xyOrgValue; }
    _CIExy GetCurValue() const { return m_xyCurValue; }
    _CIExy GetOrgValue() const { return m_xyOrgValue; }
    // Reference point = (0, 0).
    void ResetView() { m_xyOrgValue = {0.0, 0.0}; }

    // While set, clicks pick nothing.
    void SetIsEnableGraph(bool measureWndActive) { m_bMeasureWndActive = measureWndActive; }
    bool IsMeasureWndActive() const { return m_bMeasureWndActive; }

    // Focus frame.
    bool IsActive() const { return bActive; }
    void SetActive(bool active) { bActive = active; }

    // The marks' rectangles (7 x 7 about each mark's point, mapping B), filled from the
    // rectangle of the first drawing and kept after: a later size change does not move them.
    // MakeBlackbodyArea refills the Kelvin marks; MakeDaylightArea fills the D marks only while
    // they are empty. Neither does anything for a rectangle under 2 x 2.
    void MakeBlackbodyArea(const RectD& rect);
    void MakeDaylightArea(const RectD& rect);
    // Both, each only while empty: the first step of a drawing.
    void MakeAreasOnce(const RectD& rect);
    const std::vector<RectD>& BlackbodyArea() const { return m_vBlackbodyArea; }
    const std::vector<RectD>& DaylightArea() const { return m_vDaylightArea; }

    // The temperature of the first Kelvin (or D) mark whose rectangle, grown by 3 on every
    // side, holds the point (left and bottom edges inside, right and top outside); -1 when none.
    int PtInBlackbodyArea(const CPointD* point) const;
    int PtInDaylightArea(const CPointD* point) const;

    // The xy at the top-right and at the bottom-left corner of the bounds (mapping A). False,
    // with nothing stored, for bounds under 2 x 2.
    bool checkMinMaxValue(_CIExy* maxValue, _CIExy* minValue, const RectD& bounds) const;

    // Stores through point the point of the temperature's xy in the rectangle (mapping A).
    // textRect is not touched. False for a rectangle under 2 x 2.
    bool GetTextRect(int temperature, CRect* textRect, const RectD& rect, CPointD* point) const;

    // A click at point (bounds-relative, y up). Nothing while clicks are disabled or for bounds
    // under 2 x 2 (false, nothing changed). Otherwise a Kelvin mark, then a D mark, is looked for:
    // on one, the current point becomes its temperature's xy and pick carries the temperature;
    // elsewhere the current point becomes the clicked xy (mapping A back). The chart then takes
    // the focus. True when pick was filled; the view redraws.
    bool mouseDown(const CPointD& point, const RectD& bounds, CIExyPick& pick);

    // A key: the arrows move the current point one view point (held within the bounds) without
    // reporting it, Return and keypad Enter report it unchanged, any other key does nothing at
    // all. Bounds under 2 x 2: nothing.
    ChartKeyResult keyDown(ChartKey key, const RectD& bounds);

private:
    _CIExy m_xyCurValue{0.0, 0.0};
    _CIExy m_xyOrgValue{0.0, 0.0};
    std::vector<RectD> m_vBlackbodyArea;
    std::vector<RectD> m_vDaylightArea;
    bool m_bMeasureWndActive = false;
    bool bActive = false;
};

} // namespace qv

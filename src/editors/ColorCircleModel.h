#pragma once

#include "foundation/CCIELCh.h"
#include "foundation/CCIELab.h"
#include "foundation/CPoint.h"
#include "foundation/CPointD.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

// The colour circle's geometry, marks and drags, in view pixels with the origin at the bottom
// left (y up). A colour's chroma is the radius and its hue the angle from +a* counter-clockwise;
// chroma 100 fills 97 % of the largest square in the view. The after marks are kept as
// (chroma / 100, hue in radians).
class ColorCircleModel {
public:
    static constexpr double kPi = 3.14159265358;
    static constexpr double kTwoPi = 6.28318530716;
    // Squared pixel distance within which a press grabs a mark.
    static constexpr double kGrabDistance2 = 100.0;
    static constexpr double kMinRadius = 0.01;

    enum class Cursor { Normal, Open, Closed };
    struct Keys {
        bool option = false; // Alt or Meta: keep the hue
        bool shift = false;  // keep the chroma
        bool command = false; // move every mark
    };

    void setSize(int width, int height);
    int width() const { return m_W; }
    int height() const { return m_H; }

    // Geometry.
    double GetStart() const { return 0.0; }
    // Side of the square the circle is drawn in; 0 for an empty view.
    int squareSide() const;
    CPoint abToAxis(double a, double b) const;
    // False outside the chroma-100 circle (and for an empty view); a and b are written always.
    bool axisToAb(CPoint pt, double& a, double& b) const;
    static void XY_To_RT(double x, double y, double& r, double& t);
    static void RT_To_XY(double& x, double& y, double r, double t);
    CPoint lchToAxis(double chroma, double hueDegrees) const;
    std::vector<CPoint> markPositions() const;

    // Data. Each answers whether the view wants a redraw.
    bool SetData(const CCIELCh* ref, const CCIELCh* before, const CCIELCh* after, int count);
    // Writes chroma and hue of the first count marks (never past the marks).
    void GetData(CCIELCh* out, int count) const;
    bool SetPoint(const std::vector<CPointD>& points);
    const std::vector<CPointD>& GetPoint() const { return m_vPt; }
    bool SetCurrentIndex(int index);
    int GetCurrentIndex() const { return m_CurrentIndex; }
    void SetAllDrag(bool all) { m_fAllDrag = all; }
    bool allDrag() const { return m_fAllDrag; }
    bool SetWhiteLCh(const CCIELCh& white);
    bool SetClickedLab(const CCIELab& lab);
    void SetHistgram(const std::vector<uint32_t>& counts);

    const std::vector<CPoint>& beforePositions() const { return m_vPtBefore; }
    const std::vector<CPoint>& referencePositions() const { return m_vPtChartRef; }
    const std::vector<CPoint>& histogramOutline() const { return m_vPtHistogram; }
    CPoint whitePosition() const { return m_ptWhite; }
    CPoint clickedPosition() const { return m_ptClicked; }
    // The hue that colours mark i (0 for a mark without one).
    double markHue(size_t i) const;

    // Hit test: the nearest mark becomes the grabbed one whenever pt is inside the circle;
    // the answer is whether it lies within reach.
    bool GetNearMark(CPoint pt, int* index);
    // Moves the grabbed mark (or all marks) toward pt.
    bool SetMark(CPoint pt, bool keepHue, bool keepChroma, bool all);
    int grabbedIndex() const { return m_dragIndex; }

    // Pointer events; the answer is the delegate message to send (false while dragging, true
    // at the release), if any.
    std::optional<bool> mouseDown(CPoint pt, Keys keys);
    std::optional<bool> mouseDragged(CPoint pt, Keys keys);
    std::optional<bool> mouseUp(CPoint pt, Keys keys);
    Cursor mouseMoved(CPoint pt);
    Cursor cursor() const { return m_cursor; }
    bool dragging() const { return m_fDrag; }

private:
    bool nearestMark(CPoint pt, int& index, double& best) const;
    bool moveGrabbed(CPoint pt, Keys keys);

    int m_W = 0;
    int m_H = 0;
    std::vector<CPoint> m_vPtChartRef;
    std::vector<CPoint> m_vPtBefore;
    std::vector<double> m_vMarkHue;
    std::vector<CPointD> m_vPt;
    bool m_fAllDrag = false;
    std::vector<CPoint> m_vPtHistogram;
    CPoint m_ptWhite;
    CPoint m_ptClicked;
    int m_CurrentIndex = 0;
    bool m_fDrag = false;
    // An index, not a position in the list: the list may be replaced while a mark is held.
    int m_dragIndex = -1;
    Cursor m_cursor = Cursor::Normal;
};

} // namespace qv

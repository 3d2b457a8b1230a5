#pragma once

#include "foundation/RGBColor.h"

#include <functional>
#include <vector>

namespace qv {

// Backgrounds a multi-thumb slider draws under its thumbs.
enum MultiSliderBack {
    kBackBlack = 0,
    kBackBlackToWhite = 1,
    kBackWhiteToBlack = 2,
    kBackCoolToWarm = 3,
    kBackGreenToMagenta = 4,
    kBackGrey = 5,
    kBackHue = 6,
};

// A colour with components 0 ... 1.
struct SliderRGB {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    bool operator==(const SliderRGB&) const = default;
};

// A point or rectangle in the slider's own coordinates: origin bottom left, y up.
struct SliderPoint {
    double x = 0.0;
    double y = 0.0;
};

// The logic of the multi-thumb slider: thumbs on one integer scale, the pointer-to-scale
// mapping, the nearest-thumb pick, the background ramps and the hue scale. The widget feeds it
// its bounds and pointer positions (y up) and paints what it answers.
class MultiSliderModel {
public:
    // Receives the whole position list and the moved thumb's index (-1 on release).
    using MoveReport = std::function<void(std::vector<int>* positions, int index)>;

    void Init(const std::vector<int>* positions, int minPos, int maxPos, bool vert, int mode);
    // Index outside the thumbs: nothing happens. The position is held to the scale.
    void SetPos(int index, int pos);
    // Index outside the thumbs answers the scale's minimum.
    int GetPos(int index) const;
    void SetPosV(const std::vector<int>* positions);
    void setEnableSlider(bool enable) { m_fEnable = enable ? 1 : 0; }
    bool isEnabled() const { return m_fEnable != 0; }
    void setDraggingDelegate(MoveReport report) { m_report = std::move(report); }

    // Sizes the scale to the length minus 10 pixels and fills it with the hue colours.
    void MakeLChScale(std::vector<RGBColor>* scale) const;
    // The scale colour of L 65, C 100 at the hue (degrees), encoded with exponent 1/2.4.
    static void GetLChColor(double hue, RGBColor* color);

    // The view's size (the bounds' width and height).
    void setBounds(double width, double height);
    double width() const { return m_W; }
    double height() const { return m_H; }

    // Pointer events in view coordinates, y up. Each answers whether a redraw is needed.
    bool mouseDown(double x, double y);
    bool mouseDragged(double x, double y);
    void mouseUp();

    // The scale position under a point, held to the scale.
    int scalePosition(double x, double y) const;

    // Drawing. The length is the number of one-pixel strips along the slider.
    int stripCount() const;
    // Strip i's colour (from the left of a horizontal slider, from the bottom of a vertical one).
    SliderRGB stripColor(int i) const;
    // Whether the strips are drawn at all; otherwise the whole area is filled with fillColor().
    bool drawsStrips() const;
    SliderRGB fillColor() const;
    // The thumb image's size: thickness - 5 along the track, the full thickness across.
    double thumbWidth() const;
    double thumbHeight() const;
    // The origin (bottom left, y up) of thumb index's image.
    SliderPoint thumbOrigin(int index) const;

    const std::vector<int>& positions() const { return m_vPos; }
    int thumbCount() const { return static_cast<int>(m_vPos.size()); }
    int minPos() const { return m_minPos; }
    int maxPos() const { return m_maxPos; }
    bool isVertical() const { return m_fVert != 0; }
    int backMode() const { return m_BackMode; }
    int dragIndex() const { return m_DragIndex; }
    const std::vector<RGBColor>& hueScale() const { return m_vLChScale; }

private:
    int thickness() const;
    int clampPos(int pos) const;
    void report(int index);

    std::vector<int> m_vPos;
    int m_minPos = 0;
    int m_maxPos = 0;
    char m_fVert = 0;
    int m_BackMode = 0;
    int m_DragIndex = -1;
    char m_fEnable = 0;
    MoveReport m_report;
    std::vector<RGBColor> m_vLChScale;
    double m_W = 0.0;
    double m_H = 0.0;
};

} // namespace qv

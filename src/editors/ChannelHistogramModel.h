#pragma once

#include "foundation/RGBColor.h"

#include <vector>

namespace qv {

// The logic of one channel range histogram: the bins, the selected range (on the hue channel a
// range whose min lies above its max wraps through the ends), the centre and position marks, the
// mouse mapping and the bar heights. Coordinates are x across the view; bars grow upwards.
class ChannelHistogramModel {
public:
    static constexpr int kHueChannel = 8;
    static constexpr int kColumns = 256;
    // Notification codes sent to the delegate.
    static constexpr int kNone = 0;
    static constexpr int kRangeChanged = 1;
    static constexpr int kPressed = 2;
    static constexpr int kReleased = 3;

    ChannelHistogramModel();

    void setHistogram(const std::vector<unsigned long>& hist, int channel);
    const std::vector<unsigned long>& histogram() const { return m_vHistogram; }
    int channel() const { return m_Channel; }
    int binCount() const { return static_cast<int>(m_vHistogram.size()); }

    // Each answers whether anything changed (a redraw is due).
    bool setSelectRange(short min, short max);
    bool setCenterValue(short v);
    void setPos(short v) { m_Pos = v; }
    void setDraggingAllowed(bool on) { m_SelectStatus = on; }

    short minValue() const { return m_MinValue; }
    short maxValue() const { return m_MaxValue; }
    short centerValue() const { return m_MidValue; }
    short pos() const { return m_Pos; }
    short pressPos() const { return m_PressPos; }
    bool draggingAllowed() const { return m_SelectStatus; }
    bool pressActive() const { return m_PressPos >= 0; }
    // Whether bin b lies in the selected range, wrapping when min is above max.
    bool inRange(int b) const;

    // The bin under x in a view w wide: bins spread over w - 2. Not held to the bins, so that a
    // drag past an end can wrap; a width of 2 or less gives 0.
    int rawBinAt(double x, double width) const;
    // The notification each event sends (kNone for none).
    int press(double x, double width);
    int drag(double x, double width);
    int release();

    // The level that fills the bar height: the largest bin below the overall peak, ignoring the
    // first and last bins, at least 1.
    static unsigned long GetMaxValue(const std::vector<unsigned long>& hist);
    // Bar height in pixels (1 ... height) of each of the 256 columns; other bin counts fold bin k
    // into column k * 256 / n, the highest bar of a column showing.
    std::vector<int> barHeights(int height) const;

    // Colour of bin v of a channel, as 16-bit components.
    static RGBColor GetColor(int v, int channel);
    static RGBColor GetHueColor(int v);

private:
    short clampBin(long b) const;

    short m_Pos = -1;
    short m_PressPos = -1;
    short m_MinValue = 0;
    short m_MaxValue = 0;
    short m_MidValue = 0;
    bool m_SelectStatus = false;
    std::vector<unsigned long> m_vHistogram;
    int m_Channel = 0;
};

} // namespace qv

/*
 * Holds one channel's histogram bins and selected range, and turns presses and drags across the
 * view into bin ranges. press sets a one-bin range at the pointer and arms the press; drag spans
 * from the pressed bin to the pointer, wrapping on the hue channel; release disarms it. Each of
 * these answers a notification code. barHeights scales the bins against GetMaxValue for drawing,
 * and GetColor picks each bin's colour.
 */
#include "editors/ChannelHistogramModel.h"

#include "foundation/CUtils.h"
#include "foundation/NumberConv.h"

#include <algorithm>

namespace qv {

namespace {
// 256 zero bins until a histogram is set.
constexpr int kDefaultBins = 256;
// Full 16-bit component; white has all three at this value.
constexpr uint16_t kFull = 65535;
} // namespace

ChannelHistogramModel::ChannelHistogramModel() : m_vHistogram(kDefaultBins, 0) {}

// The selected range and the marks are left as they are.
void ChannelHistogramModel::setHistogram(const std::vector<unsigned long>& hist, int channel) {
    m_vHistogram = hist;
    m_Channel = channel;
}

bool ChannelHistogramModel::setSelectRange(short min, short max) {
    if (min == m_MinValue && max == m_MaxValue) {
        return false;
    }
    m_MinValue = min;
    m_MaxValue = max;
    return true;
}

bool ChannelHistogramModel::setCenterValue(short v) {
    if (v == m_MidValue) {
        return false;
    }
    m_MidValue = v;
    return true;
}

bool ChannelHistogramModel::inRange(int b) const {
    if (m_MinValue <= m_MaxValue) {
        return b >= m_MinValue && b <= m_MaxValue;
    }
    // Wrapped range: min 250 and max 5 hold 250 to 255 and 0 to 5.
    return b >= m_MinValue || b <= m_MaxValue;
}

int ChannelHistogramModel::rawBinAt(double x, double width) const {
    if (!(width > 2.0)) {
        return 0;
    }
    // Single precision as the mapping has always been computed; truncated toward zero.
    const float bin =
        static_cast<float>(binCount()) * static_cast<float>(x) / static_cast<float>(width - 2.0);
    // With 256 bins over a width of 258, x 129 maps to bin 129 and x 257 to 257, which press then
    // clamps to 255.
    return clampToInt<int>(bin, -(1 << 20), 1 << 20);
}

short ChannelHistogramModel::clampBin(long b) const {
    const long last = std::max(binCount() - 1, 0);
    // Held to the last bin and to the short range; no bins gives 0.
    return static_cast<short>(std::clamp<long>(b, 0, std::min<long>(last, 0x7fff)));
}

int ChannelHistogramModel::press(double x, double width) {
    // At the right edge the mapping reaches past the last bin.
    m_PressPos = clampBin(rawBinAt(x, width));
    m_MinValue = m_PressPos;
    m_MaxValue = m_PressPos;
    // The press is recorded even when dragging is not allowed, but drag then does nothing.
    return m_SelectStatus ? kPressed : kNone;
}

int ChannelHistogramModel::drag(double x, double width) {
    if (!pressActive() || !m_SelectStatus) {
        return kNone;
    }
    const short oldMin = m_MinValue;
    const short oldMax = m_MaxValue;
    const long n = binCount();
    const long b = rawBinAt(x, width);
    const long p = m_PressPos;
    long min = std::min(b, p);
    long max = std::max(b, p);
    // Past the left end the range wraps from the pointer's bin counted from the right up to the
    // pressed bin: n 256, p 10 and b -6 give 250 to 10. A wrap reaching round past the pressed bin
    // becomes min = max + 1, which covers every bin.
    if (m_Channel == kHueChannel) {
        if (b < 0) {
            max = p;
            min = b + n;
            if (min <= max) {
                min = max + 1;
            }
        } else if (b >= n) {
            min = p;
            max = b - n;
            if (max >= min) {
                max = min - 1;
            }
        }
    }
    // Both ends stay bins, also when the wrap pushed one past an end.
    m_MinValue = clampBin(min);
    m_MaxValue = clampBin(max);
    return (m_MinValue != oldMin || m_MaxValue != oldMax) ? kRangeChanged : kNone;
}

int ChannelHistogramModel::release() {
    if (!pressActive()) {
        return kNone;
    }
    m_PressPos = -1;
    return kReleased;
}

unsigned long ChannelHistogramModel::GetMaxValue(const std::vector<unsigned long>& hist) {
    unsigned long peak = 0;
    for (unsigned long v : hist) {
        peak = std::max(peak, v);
    }
    if (peak <= 1) {
        peak = 1;
    }
    unsigned long scale = 0;
    // Bins equal to the peak are skipped, so one spike clips instead of flattening the rest: {0,
    // 5, 100, 7, 50} scales to 7.
    for (size_t i = 1; i + 1 < hist.size(); ++i) {
        if (hist[i] < peak) {
            scale = std::max(scale, hist[i]);
        }
    }
    return std::max<unsigned long>(scale, 1);
}

std::vector<int> ChannelHistogramModel::barHeights(int height) const {
    // Each column shows at least 1 pixel when the height is positive.
    std::vector<int> bars(kColumns, height > 0 ? 1 : 0);
    if (height <= 0 || m_vHistogram.empty()) {
        return bars;
    }
    const unsigned __int128 s = GetMaxValue(m_vHistogram);
    const unsigned __int128 top = static_cast<unsigned __int128>(height - 1);
    const size_t n = m_vHistogram.size();
    for (size_t k = 0; k < n; ++k) {
        // Wide arithmetic: a bin far above the scale must clip, not wrap.
        const unsigned __int128 t = std::min<unsigned __int128>(m_vHistogram[k] * top / s, top);
        // 512 bins fold in pairs, so bin 511 goes to column 255.
        const size_t column = k * kColumns / n;
        bars[column] = std::max(bars[column], static_cast<int>(t) + 1);
    }
    return bars;
}

RGBColor ChannelHistogramModel::GetColor(int v, int channel) {
    // 0 to 255 scaled by 257, so 255 gives 65535.
    const uint16_t level = static_cast<uint16_t>(std::clamp(v, 0, 255) * 257);
    switch (channel) {
    case 0:
    case 9:
        return {level, 0, 0};
    case 1:
    case 10:
        return {0, level, 0};
    case 2:
    case 11:
        return {0, 0, level};
    case kHueChannel:
        return GetHueColor(v);
    default:
        return {kFull, kFull, kFull};
    }
}

RGBColor ChannelHistogramModel::GetHueColor(int v) {
    if (v < 0 || v > 255) {
        return {kFull, kFull, kFull};
    }
    RGBColor c{};
    // Bin v is hue v * 360 / 256 degrees; bin 128 is 180.
    CUtils::GetLChColor(v * 360.0 / 256.0, c);
    return c;
}

} // namespace qv

/*
 * Computes what the tone graph draws and turns pointer events into delegate messages. Under 2
 * pixels either way, barHeights, setGraph and hitTest yield only zeros or -1. setGraph fills m_vY
 * with a curve height per column and m_vScale with each free-curve point's column. hitTest indexes
 * m_vY by those columns, so setGraph must run again after setSize. mouseDown records the grabbed
 * point in m_DragScaleNum, mouseDragged updates m_DragScaleValue and mouseUp clears the grab.
 */
#include "editors/ToneGraphModel.h"

#include "foundation/CGammaTable.h"
#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// A bin count of this many times the mean fills a column.
constexpr double kFullBarMeans = 4.0;

// Clamped so a bad count in a loaded record never reads past ScaleTable.
int pointCount(const _GrayCalibDocData& d) {
    return std::clamp<int>(d.ScaleCount, 0, _GrayCalibDocData::kMaxScalePoints);
}

} // namespace

ToneGraphModel::ToneGraphModel() {
    for (auto& p : m_data.ScaleTable) {
        p = _POINTD(0.0, 0.0);
    }
}

void ToneGraphModel::setSize(int width, int height) {
    m_W = std::clamp(width, 0, 32767);
    m_H = std::clamp(height, 0, 32767);
}

std::vector<int> ToneGraphModel::barHeights(const std::vector<uint32_t>& counts) const {
    std::vector<int> heights(static_cast<size_t>(m_W), 0);
    if (m_W < 2 || m_H < 2 || counts.empty()) {
        return heights;
    }
    const size_t n = counts.size();
    double sum = 0.0;
    for (uint32_t c : counts) {
        sum += c;
    }
    uint32_t s = clampToInt<uint32_t>(kFullBarMeans * (sum / static_cast<double>(n)));
    // An all-zero histogram would give 0; with 1, every bar is one pixel high.
    if (s == 0) {
        s = 1;
    }
    // Signed 64-bit: a bin far above the mean must fill its column, not wrap below zero.
    for (int i = 0; i < m_W; ++i) {
        // Columns sample bins evenly: 2 bins over 4 columns put columns 0 and 1 on bin 0, and
        // columns 2 and 3 on bin 1.
        const size_t bin = static_cast<size_t>(i) * n / static_cast<size_t>(m_W);
        const int64_t v = counts[bin];
        // Counts {10, 30} give s = 4 × 20 = 80; on a 101-pixel graph the bin of 30 reaches 100 ×
        // 30 / 80 + 1 = 38, and the + 1 keeps an empty bin visible.
        const int64_t h = static_cast<int64_t>(m_H - 1) * v / s + 1;
        heights[static_cast<size_t>(i)] = static_cast<int>(std::min<int64_t>(h, m_H));
    }
    return heights;
}

void ToneGraphModel::setGraph(const _GrayCalibDocData& data, int selected) {
    m_data = data;
    m_CurrentScale = selected;
    m_vY.assign(static_cast<size_t>(m_W), 0);
    m_vScale.clear();
    if (m_W < 2 || m_H < 2) {
        return;
    }
    const double last = static_cast<double>(m_W - 1);
    if (data.fRandamScale != 0) {
        const int n = pointCount(data);
        std::vector<CPointD> points;
        points.reserve(static_cast<size_t>(n) + 2);
        for (int k = 0; k < n; ++k) {
            points.emplace_back(data.ScaleTable[k]);
        }
        points.emplace_back(0.0, 0.0);
        points.emplace_back(1.0, 1.0);
        CGammaTable table;
        table.MakeTable(points);
        {
            CLockGammaTable lock(&table);
            const uint16_t* t = table.m_pTable;
            for (int i = 0; i < m_W; ++i) {
                // Column i reads entry i / (W - 1) × 65535 of the table; without a table the input
                // level passes straight through, drawing the identity line.
                const uint16_t at = clampToInt<uint16_t>(i / last * 65535.0);
                const double v = t ? t[at] : at;
                m_vY[static_cast<size_t>(i)] = clampToInt<uint16_t>(last * v / 65535.0);
            }
        }
        // A loaded point may lie outside 0 ... 1; its column stays on the graph.
        for (int k = 0; k < n; ++k) {
            m_vScale.push_back(
                clampToInt<uint16_t>(last * data.ScaleTable[k].x, 0, static_cast<uint16_t>(m_W - 1)));
        }
    } else {
        // m_vScale stays empty here, so hitTest finds nothing and no point can be dragged.
        CGrayCalibDoc::BuildGamma(data, static_cast<unsigned short>(m_H),
                                  static_cast<unsigned long>(m_W), m_vY.data());
    }
}

int ToneGraphModel::hitTest(double x, double y, double* value) const {
    if (m_W < 2 || m_H < 2) {
        return -1;
    }
    const int px = clampToInt<int>(x, -32768, 32767);
    const int py = clampToInt<int>(y, -32768, 32767);
    int64_t best = 32767;
    int found = -1;
    for (size_t k = 0; k < m_vScale.size(); ++k) {
        const int c = m_vScale[k];
        const int h = m_vY[static_cast<size_t>(c)];
        const int64_t dx = c - px;
        const int64_t dy = h - py;
        const int64_t d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            found = static_cast<int>(k);
        }
    }
    // A point at column 10 with curve height 20 is grabbed from (17, 20), 49 away, but not from
    // (18, 20), 64 away; on a tie the lower point wins.
    if (found < 0 || best > kGrabDistance2) {
        return -1;
    }
    if (value) {
        *value = static_cast<double>(py) / (m_H - 1);
    }
    return found;
}

std::optional<int> ToneGraphModel::mouseDown(double x, double y) {
    double value = m_DragScaleValue;
    m_DragScaleNum = hitTest(x, y, &value);
    // A miss also sets m_DragScaleNum to -1, which mouseUp and mouseMoved read as no grab, and
    // leaves m_DragScaleValue as it was.
    if (m_DragScaleNum < 0) {
        return std::nullopt;
    }
    m_DragScaleValue = value;
    m_cursor = Cursor::Closed;
    return kGrabbed;
}

std::optional<int> ToneGraphModel::mouseDragged(double y) {
    if (m_H < 2) {
        return std::nullopt;
    }
    // Only the height counts: on a 101-pixel graph, y 50 gives 0.5, and a drag off the graph holds
    // at 0 or 1.
    const double v =
        std::clamp(static_cast<double>(clampToInt<int>(y)) / (m_H - 1), 0.0, 1.0);
    if (v == m_DragScaleValue) {
        return std::nullopt;
    }
    m_DragScaleValue = v;
    // Point k reports k + 1, so no point can be mistaken for kReleased or kGrabbed.
    return m_DragScaleNum + 1;
}

std::optional<int> ToneGraphModel::mouseUp() {
    if (m_DragScaleNum < 0) {
        return std::nullopt;
    }
    m_DragScaleNum = -1;
    m_cursor = Cursor::Normal;
    return kReleased;
}

ToneGraphModel::Cursor ToneGraphModel::mouseMoved(double x, double y) {
    if (m_DragScaleNum >= 0) {
        return m_cursor;
    }
    m_cursor = hitTest(x, y, nullptr) >= 0 ? Cursor::Open : Cursor::Normal;
    return m_cursor;
}

} // namespace qv

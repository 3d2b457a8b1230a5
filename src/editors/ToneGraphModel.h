#pragma once

#include "engine/docs/CGrayCalibDoc.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

// What the tone graph shows and how its free-curve points are dragged, in pixel units of the
// graph with the origin at the bottom left (y up). Column i stands for the input level
// i / (W - 1). The graph never changes settings itself: it reports a grab (-99), each new value
// (point + 1) and the release (-1), and the editor sends the new curve back.
class ToneGraphModel {
public:
    static constexpr int kGrabbed = -99;
    static constexpr int kReleased = -1;
    // Squared pixel distance within which a press grabs a point (7 pixels straight away do,
    // 8 do not).
    static constexpr int kGrabDistance2 = 63;

    enum class Cursor { Normal, Open, Closed };

    ToneGraphModel();

    // Width and height in whole pixels; a graph under 2 pixels either way shows nothing.
    void setSize(int width, int height);
    int width() const { return m_W; }
    int height() const { return m_H; }

    // The height in pixels of the white bar of each column, bottom up, for a histogram of any
    // number of bins: a count of four times the mean or more fills the column.
    std::vector<int> barHeights(const std::vector<uint32_t>& counts) const;

    // Copies the record and rebuilds the curve height of every column and the column of each
    // free-curve point.
    void setGraph(const _GrayCalibDocData& data, int selected);
    const _GrayCalibDocData& data() const { return m_data; }
    const std::vector<uint16_t>& curve() const { return m_vY; }
    const std::vector<uint16_t>& pointColumns() const { return m_vScale; }
    int currentScale() const { return m_CurrentScale; }

    // The marker's level; negative hides it.
    void setPos(int level) { m_Pos = level; }
    int pos() const { return m_Pos; }

    // The point within reach of (x, y), or -1; value gets y's level 0 ... 1 when found.
    int hitTest(double x, double y, double* value) const;

    // Pointer events; each answers the delegate message to send, if any.
    std::optional<int> mouseDown(double x, double y);
    std::optional<int> mouseDragged(double y);
    std::optional<int> mouseUp();
    // The cursor the graph wants after a move with no button held (or after any event).
    Cursor mouseMoved(double x, double y);
    Cursor cursor() const { return m_cursor; }

    int dragScaleNum() const { return m_DragScaleNum; }
    // The value the last message carries.
    double dragScaleValue() const { return m_DragScaleValue; }

private:
    int m_W = 0;
    int m_H = 0;
    _GrayCalibDocData m_data;
    std::vector<uint16_t> m_vY;
    std::vector<uint16_t> m_vScale;
    int m_CurrentScale = 0;
    int m_DragScaleNum = -1;
    double m_DragScaleValue = 0.0;
    int m_Pos = -1;
    Cursor m_cursor = Cursor::Normal;
};

} // namespace qv

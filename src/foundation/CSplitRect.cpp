#include "foundation/CSplitRect.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace {

// Block numbers are 16-bit, so the tiling covers at most 32,767 pixels in each direction;
// a larger extent is tiled up to that limit and a negative one has no blocks. Inside this range
// the count is the same ceiling division as always.
int blockCount(int32_t low, int32_t high, int side) {
    const int64_t extent = static_cast<int64_t>(high) - low;
    const int64_t limited = std::clamp<int64_t>(extent, 0, std::numeric_limits<int16_t>::max());
    return static_cast<int>((limited + side - 1) / side);
}

} // namespace

CSplitRect::CSplitRect(const CRect& whole) {
    SetWholeRect(whole);
}

int CSplitRect::columns() const {
    return blockCount(m_rcWhole.left, m_rcWhole.right, m_nBlockSide);
}

int CSplitRect::rows() const {
    return blockCount(m_rcWhole.top, m_rcWhole.bottom, m_nBlockSide);
}

void CSplitRect::resetFlags() {
    m_vBlockFlag.assign(static_cast<std::size_t>(columns()) * rows(), false);
}

void CSplitRect::SetWholeRect(const CRect& whole) {
    m_rcWhole = whole;
    resetFlags();
}

void CSplitRect::SetBlockSize(int32_t width, int32_t height) {
    m_nBlockWidth = width;
    m_nBlockHeight = height;
    resetFlags();
}

void CSplitRect::GetBlockRect(short n, CRect& out) const {
    const int cols = columns();
    if (n < 0 || static_cast<std::size_t>(n) >= m_vBlockFlag.size() || cols == 0) {
        out = CRect{};
        return;
    }
    const int c = n % cols;
    const int r = n / cols;
    const int side = m_nBlockSide;
    out = CRect{side * c, side * r, side * (c + 1), side * (r + 1)};
}

void CSplitRect::SetBlockFlag(short n, bool flag) {
    if (n < 0 || static_cast<std::size_t>(n) >= m_vBlockFlag.size()) {
        return;
    }
    m_vBlockFlag[static_cast<std::size_t>(n)] = flag;
}

void CSplitRect::SetAllBlockFlag(bool flag) {
    std::fill(m_vBlockFlag.begin(), m_vBlockFlag.end(), flag);
}

bool CSplitRect::IsAllFlagSet() const {
    return std::all_of(m_vBlockFlag.begin(), m_vBlockFlag.end(), [](bool f) { return f; });
}

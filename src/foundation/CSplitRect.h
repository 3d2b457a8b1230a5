#pragma once

#include "foundation/CRect.h"

#include <cstdint>
#include <vector>

// Side of the square blocks in which previews are computed and drawn.
inline constexpr int16_t g_BlockSize = 256;

// Tiles a rectangle into square blocks of g_BlockSize with one flag per block (set while the
// block waits to be computed). Blocks are numbered row by row: block n lies in column
// n mod columns and row n div columns. Block rectangles are measured from (0, 0) and are not
// clipped, so the last column and row reach past the whole rectangle.
//
// The preview view reads m_vBlockFlag directly by index; the number of blocks is its size.
class CSplitRect {
public:
    CSplitRect() = default;
    explicit CSplitRect(const CRect& whole);

    void SetWholeRect(const CRect& whole);
    // The requested size is kept, but tiling always uses g_BlockSize.
    void SetBlockSize(int32_t width, int32_t height);

    // Block n's rectangle; a block number outside the tiling gives an all-zero rectangle.
    void GetBlockRect(short n, CRect& out) const;
    // A block number outside the tiling is ignored.
    void SetBlockFlag(short n, bool flag);
    void SetAllBlockFlag(bool flag);
    // True when every flag is set, and when there are none.
    bool IsAllFlagSet() const;

    int32_t m_nBlockWidth = 0;
    int32_t m_nBlockHeight = 0;

private:
    // Fixed from construction on; private so that nothing can make it 0.
    int16_t m_nBlockSide = g_BlockSize;

public:
    CRect m_rcWhole;
    std::vector<bool> m_vBlockFlag;

private:
    int columns() const;
    int rows() const;
    void resetFlags();
};

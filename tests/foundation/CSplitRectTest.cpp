/*
 * Exercises the block tiling of a rectangle. Constructing from a whole rectangle sizes a flag
 * vector with one entry per 256 x 256 block, and GetBlockRect turns a block number into that
 * block's coordinates. The flag setters, SetWholeRect, SetBlockSize and copying are checked
 * against the same vector. The tests read the public members m_vBlockFlag, m_rcWhole,
 * m_nBlockWidth and m_nBlockHeight directly, so they pin down stored state as well as return
 * values.
 */
#include "foundation/CSplitRect.h"

#include "support/GeometryPrint.h"

#include <gtest/gtest.h>

namespace {

// The expected count is ceil(width / 256) times ceil(height / 256). For 600 x 300 that is 3 x 2 =
// 6, and 257 x 1 gives 2 x 1 = 2.
TEST(CSplitRectTest, BlockCountIsCeilingOfEachSide) {
    struct Case {
        CRect whole;
        std::size_t blocks;
        const char* what;
    };
    // Zero, missing or inverted extents must give no blocks. The last two rows expect a width of
    // 40,000 to tile like 32,767, which is ceil(32767 / 256) = 128 columns.
    const Case cases[] = {
        {{0, 0, 600, 300}, 6, "3 columns x 2 rows"},
        {{0, 0, 0, 0}, 0, "empty"},
        {{0, 0, 256, 256}, 1, "exactly one block"},
        {{0, 0, 257, 1}, 2, "one pixel past a block"},
        {{0, 0, 1, 1}, 1, "one pixel"},
        {{0, 0, 512, 513}, 6, "2 columns x 3 rows"},
        {{100, 50, 356, 306}, 1, "only the size counts, not the origin"},
        {{0, 0, 1000, 0}, 0, "no height"},
        {{300, 300, 0, 0}, 0, "inverted: no blocks rather than a bogus count"},
        {{0, 0, 32767, 256}, 128, "widest 16-bit extent"},
        {{0, 0, 40000, 256}, 128, "tiling stops at 32,767 pixels"},
    };
    for (const Case& c : cases) {
        CSplitRect split(c.whole);
        EXPECT_EQ(split.m_vBlockFlag.size(), c.blocks) << c.what;
        EXPECT_EQ(split.m_rcWhole, c.whole);
        // A fresh split has every flag cleared, so IsAllFlagSet is expected to be true exactly
        // when there are no blocks at all.
        EXPECT_EQ(split.IsAllFlagSet(), c.blocks == 0) << "all flags start cleared: " << c.what;
    }
}

TEST(CSplitRectTest, BlocksAreNumberedRowByRowFromOriginAndNotClipped) {
    // With 3 columns, block n sits at column n % 3 and row n / 3. So block 4 is column 1, row 1,
    // which is {256, 256, 512, 512}.
    const CSplitRect split(CRect{0, 0, 600, 300});
    struct Case {
        short n;
        CRect rect;
    };
    // Block 5 reaches past the right and bottom edges; 6 and -1 are outside the tiling.
    const Case cases[] = {
        {0, {0, 0, 256, 256}},     {2, {512, 0, 768, 256}},   {3, {0, 256, 256, 512}},
        {4, {256, 256, 512, 512}}, {5, {512, 256, 768, 512}}, {6, {0, 0, 0, 0}},
        {-1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // r starts non-zero so the cases show that an out-of-range number writes the all-zero
        // rectangle instead of leaving r as it was.
        CRect r{7, 7, 7, 7};
        split.GetBlockRect(c.n, r);
        EXPECT_EQ(r, c.rect) << "block " << c.n;
    }

    // 300 x 100 gives two blocks side by side, and block 1 is still expected at x 256 although the
    // whole rectangle starts at 1000.
    const CSplitRect offset(CRect{1000, 1000, 1300, 1100});
    CRect r;
    offset.GetBlockRect(1, r);
    EXPECT_EQ(r, (CRect{256, 0, 512, 256})) << "blocks ignore the whole rectangle's origin";

    // A default split has no blocks, so block 0 is out of range and yields the empty rectangle.
    const CSplitRect empty;
    empty.GetBlockRect(0, r);
    EXPECT_EQ(r, (CRect{}));
}

TEST(CSplitRectTest, RequestedBlockSizeClearsFlagsButKeepsTiling) {
    CSplitRect split(CRect{0, 0, 600, 300});
    split.SetAllBlockFlag(true);
    // SetBlockSize stores the new size and clears every flag, yet the flag count stays 6 and block
    // 4 keeps its 256-pixel rectangle.
    split.SetBlockSize(128, 64);
    EXPECT_EQ(split.m_nBlockWidth, 128);
    EXPECT_EQ(split.m_nBlockHeight, 64);
    ASSERT_EQ(split.m_vBlockFlag.size(), 6u);
    for (bool f : split.m_vBlockFlag) {
        EXPECT_FALSE(f);
    }
    CRect r;
    split.GetBlockRect(4, r);
    EXPECT_EQ(r, (CRect{256, 256, 512, 512}));
}

TEST(CSplitRectTest, FlagsFollowSettersAndNewWholeRect) {
    CSplitRect split(CRect{0, 0, 600, 300});
    EXPECT_FALSE(split.IsAllFlagSet());
    split.SetBlockFlag(4, true);
    EXPECT_TRUE(split.m_vBlockFlag[4]);
    EXPECT_FALSE(split.m_vBlockFlag[3]);
    // Numbers above the last block and below zero must be ignored without growing the flag vector.
    split.SetBlockFlag(6, true); // past the last block
    split.SetBlockFlag(-2, true);
    EXPECT_EQ(split.m_vBlockFlag.size(), 6u);

    split.SetAllBlockFlag(true);
    EXPECT_TRUE(split.IsAllFlagSet());
    split.SetBlockFlag(0, false);
    EXPECT_FALSE(split.IsAllFlagSet());

    // A new whole rectangle rebuilds the tiling: 100 x 100 needs one block, and its flag starts
    // cleared.
    split.SetWholeRect(CRect{0, 0, 100, 100});
    ASSERT_EQ(split.m_vBlockFlag.size(), 1u);
    EXPECT_FALSE(split.m_vBlockFlag[0]);

    const CSplitRect none;
    EXPECT_TRUE(none.IsAllFlagSet());
    EXPECT_TRUE(none.m_vBlockFlag.empty());
}

TEST(CSplitRectTest, CopiesCarryTheFlags) {
    CSplitRect split(CRect{0, 0, 600, 300});
    split.SetBlockFlag(1, true);
    // Copy construction and assignment must both carry the rectangle and the flags. Clearing a
    // flag on the copy afterwards must not touch the source.
    CSplitRect copy(split);
    CSplitRect assigned;
    assigned = split;
    for (const CSplitRect* s : {&copy, &assigned}) {
        EXPECT_EQ(s->m_rcWhole, split.m_rcWhole);
        EXPECT_EQ(s->m_vBlockFlag, split.m_vBlockFlag);
        CRect r;
        s->GetBlockRect(5, r);
        EXPECT_EQ(r, (CRect{512, 256, 768, 512}));
    }
    copy.SetBlockFlag(1, false);
    EXPECT_TRUE(split.m_vBlockFlag[1]);
}

} // namespace

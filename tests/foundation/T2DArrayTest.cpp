/*
 * Pins down T2DArray's storage and operations. Elements sit in m_vData at index j + i * m_RowNum,
 * so all elements with the same first index are contiguous. Flip reverses that flat storage, Init
 * rebuilds it, and copies are independent. The numbered helper gives every test a grid whose
 * values encode their own indices, so one value shows where an element ended up.
 */
#include "foundation/T2DArray.h"

#include "foundation/CCIEXYZ.h"
#include "foundation/CPoint.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Fills a grid so that every element tells its own (i, j).
T2DArray<int> numbered(uint32_t cols, uint32_t rows) {
    T2DArray<int> grid(cols, rows, -1);
    for (uint32_t i = 0; i < cols; ++i) {
        for (uint32_t j = 0; j < rows; ++j) {
            // Value 100 * i + j, e.g. (1, 2) holds 102 and (3, 5) holds 305; values stay distinct
            // while rows stay under 100.
            grid.Set(i, j, static_cast<int>(100 * i + j));
        }
    }
    return grid;
}

TEST(T2DArrayTest, ElementsOfOneFirstIndexLieTogether) {
    const T2DArray<int> grid = numbered(4, 6);
    ASSERT_EQ(grid.m_ColNum, 4u);
    ASSERT_EQ(grid.m_RowNum, 6u);
    ASSERT_EQ(grid.GetNum(), 24u);
    ASSERT_EQ(grid.m_vData.size(), 24u);
    EXPECT_EQ(grid.m_vData[8], 102) << "element (1, 2) sits at 2 + 1 * 6";
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 6; ++j) {
            EXPECT_EQ(grid.m_vData[j + i * 6], static_cast<int>(100 * i + j));
            EXPECT_EQ(grid.Get(i, j), static_cast<int>(100 * i + j));
        }
    }
}

TEST(T2DArrayTest, FlipReversesStorageAndKeepsCounts) {
    T2DArray<int> grid = numbered(4, 6);
    // Flip reverses m_vData as one flat sequence. Get(1, 2) reads flat index 8, which now holds
    // former index 23 - 8 = 15, that is (2, 3) with value 203.
    grid.Flip();
    EXPECT_EQ(grid.m_ColNum, 4u);
    EXPECT_EQ(grid.m_RowNum, 6u);
    EXPECT_EQ(grid.Get(3, 5), 0) << "the last element is the former (0, 0)";
    EXPECT_EQ(grid.Get(0, 0), 305);
    EXPECT_EQ(grid.Get(1, 2), 203) << "(i, j) becomes (cols - 1 - i, rows - 1 - j)";

    // A 1 x 3 grid has flat indices 0 to 2, and reversal maps index 1 onto itself.
    T2DArray<int> odd = numbered(1, 3);
    odd.Flip();
    EXPECT_EQ(odd.Get(0, 1), 1) << "the middle of an odd count stays";
}

TEST(T2DArrayTest, InitReplacesEverythingAndEmptyCountsLeaveNoElements) {
    struct Case {
        uint32_t cols;
        uint32_t rows;
        std::size_t elements;
    };
    // A zero in either count leaves no elements; otherwise the count is cols * rows, e.g. 3 x 7
    // gives 21.
    const Case cases[] = {{0, 5, 0}, {5, 0, 0}, {0, 0, 0}, {1, 1, 1}, {3, 7, 21}};
    for (const Case& c : cases) {
        // Starting from a non-empty grid of 9s means any element kept from before Init would show
        // up as 9 instead of 7.
        T2DArray<uint16_t> grid = T2DArray<uint16_t>(2, 2, 9);
        grid.Init(c.cols, c.rows, 7);
        EXPECT_EQ(grid.m_ColNum, c.cols);
        EXPECT_EQ(grid.m_RowNum, c.rows);
        EXPECT_EQ(grid.GetNum(), c.elements);
        ASSERT_EQ(grid.m_vData.size(), c.elements) << c.cols << " x " << c.rows;
        for (uint16_t v : grid.m_vData) {
            EXPECT_EQ(v, 7) << "no element of the old grid survives";
        }
    }
}

TEST(T2DArrayTest, CopiesAreIndependent) {
    // A struct element type must also be held by value: writing into the copy leaves the source
    // grid unchanged, and the reverse holds too.
    T2DArray<CPoint> grid(2, 3, CPoint{1, 2});
    grid.Set(1, 2, CPoint{5, 6});
    T2DArray<CPoint> copy(grid);
    copy.Set(0, 0, CPoint{-1, -1});
    EXPECT_EQ(copy.Get(1, 2), (CPoint{5, 6}));
    EXPECT_EQ(grid.Get(0, 0), (CPoint{1, 2}));

    T2DArray<CPoint> assigned;
    assigned = grid;
    EXPECT_EQ(assigned.m_ColNum, 2u);
    EXPECT_EQ(assigned.m_RowNum, 3u);
    EXPECT_EQ(assigned.m_vData, grid.m_vData);
}

TEST(T2DArrayTest, GridOfColourValues) {
    // CCIEXYZ(i, j, 10i + j) makes each colour encode its position, so (1, 2) is (1, 2, 12) at
    // flat index 8, matching the int layout.
    T2DArray<CCIEXYZ> patches(4, 6, CCIEXYZ());
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 6; ++j) {
            patches.Set(i, j, CCIEXYZ(i, j, 10.0 * i + j));
        }
    }
    EXPECT_EQ(patches.m_vData[8], CCIEXYZ(1, 2, 12));
    const CCIEXYZ first = patches.Get(0, 0);
    T2DArray<CCIEXYZ> flipped(patches);
    flipped.Flip();
    EXPECT_EQ(flipped.Get(3, 5), first);
    EXPECT_EQ(flipped.Get(0, 0), CCIEXYZ(3, 5, 35));
    EXPECT_EQ(patches.Get(3, 5), CCIEXYZ(3, 5, 35)) << "the copy was flipped, not the original";
    // A zero column count with six rows still empties the storage.
    patches.Init(0, 6, CCIEXYZ(1, 1, 1));
    EXPECT_TRUE(patches.m_vData.empty());
}

TEST(T2DArrayTest, BoolGridKeepsItsFlags) {
    // A default-constructed grid holds no elements until Init sizes it, here to 3 x 2.
    T2DArray<bool> marks;
    EXPECT_EQ(marks.GetNum(), 0u);
    marks.Init(3, 2, false);
    marks.Set(2, 1, true);
    EXPECT_TRUE(marks.Get(2, 1));
    EXPECT_FALSE(marks.Get(1, 1));
}

} // namespace

/*
 * Checks that qv::SmallVector<double, 4> keeps up to four elements in its inline storage and moves
 * to separate storage past that. It also checks that copies and moves own their elements in both
 * layouts, and that growing or reassigning from references into its own elements reads those
 * elements correctly.
 */
#include "foundation/SmallVector.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Small = qv::SmallVector<double, 4>;

// Goes through SmallVector's conversion to std::vector, so whole contents compare in one EXPECT_EQ
// and a failure prints both element lists.
std::vector<double> asVector(const Small& s) {
    return std::vector<double>(s);
}

TEST(SmallVectorTest, StaysInlineUpToItsCapacityAndSpillsBeyond) {
    Small s;
    for (int k = 0; k < 4; ++k) {
        s.push_back(k);
        EXPECT_TRUE(s.isInline());
    }
    s.push_back(4);
    EXPECT_FALSE(s.isInline());
    s.push_back(5);
    EXPECT_EQ(asVector(s), (std::vector<double>{0, 1, 2, 3, 4, 5}));
}

TEST(SmallVectorTest, CopiesAndMovesOwnTheirElements) {
    // 3 stays inline and 9 exceeds the capacity of 4, so every copy, move and assignment check
    // runs once for each storage layout.
    for (std::size_t n : {3u, 9u}) {
        Small original(n, 1.5);
        Small copy(original);
        copy[0] = -1.0;
        EXPECT_EQ(original[0], 1.5) << n;

        Small moved(std::move(copy));
        EXPECT_EQ(moved.size(), n);
        EXPECT_EQ(moved[0], -1.0);
        EXPECT_TRUE(copy.empty());

        Small assigned;
        assigned = moved;
        const Small& alias = assigned;
        assigned = alias; // self-assignment keeps the elements
        EXPECT_EQ(asVector(assigned), asVector(moved));
        assigned = std::move(moved);
        EXPECT_EQ(assigned.size(), n);
    }
}

TEST(SmallVectorTest, GrowsFromItsOwnElements) {
    Small s{1.0, 2.0, 3.0, 4.0};
    // s[0] refers into the inline buffer that this push_back leaves as it spills past four
    // elements; s[4] == 1.0 shows the value was taken before that storage was left.
    s.push_back(s[0]);
    s.resize(12, s[1]);
    ASSERT_EQ(s.size(), 12u);
    EXPECT_EQ(s[4], 1.0);
    EXPECT_EQ(s[11], 2.0);
    s.assign(s.begin() + 1, s.begin() + 3);
    EXPECT_EQ(asVector(s), (std::vector<double>{2.0, 3.0}));
}

} // namespace

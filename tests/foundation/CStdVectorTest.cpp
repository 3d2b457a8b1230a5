/*
 * Covers the double vector type: its constructors, scalar and element-wise arithmetic, the cross
 * product, norms, extremes, limits and sample statistics, and its short-length storage.
 * Element-wise operators and equality walk the length of the left operand. Vectors of three
 * elements are expected to stay in inline storage.
 */
#include "foundation/CStdVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// GetData is copied into a std::vector so whole vectors compare with EXPECT_EQ.
std::vector<double> elements(const CStdVector& v) {
    return std::vector<double>(v.GetData());
}

TEST(CStdVectorTest, Constructors) {
    const double raw[] = {1.5, -2.0, 4.0};
    const std::vector<unsigned short> counts = {0, 7, 65535};
    struct Case {
        const char* name;
        CStdVector v;
        std::vector<double> expected;
    };
    // The unsigned-count constructor divides each value by its second argument: 7 / 2 = 3.5 and
    // 65535 / 2 = 32767.5. A divisor of 0 is treated as 1, as the final check also confirms.
    const Case cases[] = {
        {"empty", CStdVector(), {}},
        {"zeros", CStdVector(3), {0, 0, 0}},
        {"copies", CStdVector(2, 7.25), {7.25, 7.25}},
        {"from pointer", CStdVector(3, raw), {1.5, -2.0, 4.0}},
        {"from array", CStdVector(std::vector<double>{9, 8}), {9, 8}},
        {"unsigned / 2", CStdVector(counts, 2), {0, 3.5, 32767.5}},
        {"divisor 0 is 1", CStdVector(counts, 0), {0, 7, 65535}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elements(c.v), c.expected) << c.name;
        EXPECT_EQ(c.v.GetDim(), c.expected.size()) << c.name;
        EXPECT_EQ(c.v.IsEmpty(), c.expected.empty()) << c.name;
    }
    EXPECT_EQ(CStdVector(counts, 0), CStdVector(counts, 1));
}

TEST(CStdVectorTest, ShortVectorsStayOffTheHeap) {
    // Three elements, and the temporaries built by + and * from them, are expected to use inline
    // storage.
    CStdVector three(3, 1.0);
    EXPECT_TRUE(three.GetData().isInline());
    CStdVector sum = three + three * 2.0;
    EXPECT_TRUE(sum.GetData().isInline());
    EXPECT_EQ(elements(sum), (std::vector<double>{3, 3, 3}));

    // Six elements live on the heap, and the copy must own its storage: writing copy[5] leaves
    // longer[5] at 1.
    CStdVector longer(6, 1.0);
    CStdVector copy = longer;
    copy[5] = 2.0;
    EXPECT_EQ(longer[5], 1.0);
}

TEST(CStdVectorTest, ScalarArithmetic) {
    const CStdVector v(std::vector<double>{1, 2, 4});
    EXPECT_EQ(elements(v + 1.0), (std::vector<double>{2, 3, 5}));
    EXPECT_EQ(elements(v - 1.0), (std::vector<double>{0, 1, 3}));
    EXPECT_EQ(elements(v * 2.0), (std::vector<double>{2, 4, 8}));
    EXPECT_EQ(elements(v / 2.0), (std::vector<double>{0.5, 1, 2}));
    // Scalar first: x op v[k], which matters for - and /.
    EXPECT_EQ(elements(10.0 - v), (std::vector<double>{9, 8, 6}));
    EXPECT_EQ(elements(8.0 / v), (std::vector<double>{8, 4, 2}));
    EXPECT_EQ(elements(1.0 + v), elements(v + 1.0));
    EXPECT_EQ(elements(3.0 * v), elements(v * 3.0));

    // The compound operators apply in sequence. (1,2,4) * 3 = 3,6,12, then - 1 = 2,5,11, then / 2
    // = 1,2.5,5.5, then + 0.5 = 1.5,3,6.
    CStdVector w = v;
    w *= 3.0;
    w -= 1.0;
    w /= 2.0;
    w += 0.5;
    EXPECT_EQ(elements(w), (std::vector<double>{1.5, 3, 6}));
}

TEST(CStdVectorTest, ElementwiseArithmeticWalksThisLength) {
    const CStdVector a(std::vector<double>{2, 4, 6});
    const CStdVector b(std::vector<double>{1, 2, 3});
    EXPECT_EQ(elements(a + b), (std::vector<double>{3, 6, 9}));
    EXPECT_EQ(elements(a - b), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(elements(a * b), (std::vector<double>{2, 8, 18}));
    EXPECT_EQ(elements(a / b), (std::vector<double>{2, 2, 2}));
    // 2*1 + 4*2 + 6*3 = 28.
    EXPECT_DOUBLE_EQ(a.InnerProduct(b), 28.0);

    // A shorter second vector (both on the heap here, so a read past its end would be caught)
    // leaves the remaining elements alone.
    CStdVector longer(std::vector<double>{1, 1, 1, 1, 1, 1});
    const CStdVector shorter(std::vector<double>{1, 1, 1, 1, 1});
    // Only the five overlapping elements are added. The inner product then covers those five: 2 *
    // 1 five times is 10.
    longer += shorter;
    EXPECT_EQ(elements(longer), (std::vector<double>{2, 2, 2, 2, 2, 1}));
    EXPECT_DOUBLE_EQ(longer.InnerProduct(shorter), 10.0);
    EXPECT_FALSE(longer == shorter);
    // The two-element vector compares only its two 2s against the first two elements of longer, so
    // the result is equal.
    EXPECT_TRUE(CStdVector(2, 2.0) == longer); // equality walks this vector's length
}

TEST(CStdVectorTest, GeometryAndExtremes) {
    const CStdVector x(std::vector<double>{1, 0, 0});
    const CStdVector y(std::vector<double>{0, 1, 0});
    // OuterProduct is the 3D cross product, and swapping operands flips the sign. (2,3,4) x
    // (5,6,7) = (3*7-4*6, 4*5-2*7, 2*6-3*5) = (-3, 6, -3).
    EXPECT_EQ(elements(x.OuterProduct(y)), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(elements(y.OuterProduct(x)), (std::vector<double>{0, 0, -1}));
    const CStdVector a(std::vector<double>{2, 3, 4});
    const CStdVector b(std::vector<double>{5, 6, 7});
    EXPECT_EQ(elements(a.OuterProduct(b)), (std::vector<double>{-3, 6, -3}));

    CStdVector v(std::vector<double>{3, 4});
    EXPECT_DOUBLE_EQ(v.GetNorm(), 5.0);
    v.Normalize();
    EXPECT_EQ(elements(v), (std::vector<double>{0.6, 0.8}));
    // Normalizing a zero vector must leave zeros rather than produce values from a division by
    // zero.
    CStdVector zero(3);
    zero.Normalize();
    EXPECT_EQ(elements(zero), (std::vector<double>{0, 0, 0}));

    const CStdVector e;
    // An empty vector reports 0 for both extremes and index 0.
    EXPECT_EQ(e.GetMaxValue(), 0.0);
    EXPECT_EQ(e.GetMinValue(), 0.0);
    EXPECT_EQ(e.GetMaxIndex(), 0u);
    // Ties report the first index: the maximum 5 is at 1, not 2, and the minimum -2 is at 3, not
    // 4.
    const CStdVector m(std::vector<double>{1, 5, 5, -2, -2});
    EXPECT_EQ(m.GetMaxIndex(), 1u);
    EXPECT_EQ(m.GetMinIndex(), 3u);
    EXPECT_EQ(m.GetMaxValue(), 5.0);
    EXPECT_EQ(m.GetMinValue(), -2.0);

    CStdVector limited(std::vector<double>{-5, 0.5, 9});
    limited.LimitMin(0.0);
    limited.LimitMax(1.0);
    EXPECT_EQ(elements(limited), (std::vector<double>{0, 0.5, 1}));
    limited.Fill(7.0);
    EXPECT_EQ(elements(limited), (std::vector<double>{7, 7, 7}));
}

TEST(CStdVectorTest, Statistics) {
    const CStdVector v(std::vector<double>{1, 2, 3, 4});
    EXPECT_DOUBLE_EQ(v.GetTotal(), 10.0);
    EXPECT_DOUBLE_EQ(v.GetAverage(), 2.5);
    // The variance divides by n - 1. The mean is 2.5, the squared deviations sum to 5, and 5 / 3
    // follows. w = 2v doubles the covariance, giving 10 / 3.
    EXPECT_DOUBLE_EQ(v.GetVariance(), 5.0 / 3.0);
    const CStdVector w(std::vector<double>{2, 4, 6, 8});
    EXPECT_DOUBLE_EQ(v.GetCovariance(w), 10.0 / 3.0);
    EXPECT_DOUBLE_EQ(v.GetCovariance(v), v.GetVariance());
}

TEST(CStdVectorTest, SetDataReplacesTheWholeArray) {
    CStdVector v(3, 1.0);
    // SetData replaces both the length and the contents. The inequality then turns only on the
    // fifth element.
    v.SetData({1, 2, 3, 4, 5});
    EXPECT_EQ(elements(v), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_NE(v, CStdVector(std::vector<double>{1, 2, 3, 4, 6}));
}

} // namespace

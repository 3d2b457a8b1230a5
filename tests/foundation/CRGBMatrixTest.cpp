/*
 * Checks how CRGBMatrix applies a 3 x 3 colour matrix to 16-bit pixels and XYZ triples: the
 * default is the identity, results going back to pixels are clamped to 0..65535 and truncated, and
 * the nine elements are read row-major whatever shape the source matrix has. It also checks the
 * XYZ gamut test with its margin and assignment from a CStdMatrix.
 */
#include "foundation/CRGBMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

bool samePixel(const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST(CRGBMatrixTest, DefaultIsTheIdentity) {
    const CRGBMatrix m;
    EXPECT_EQ(m.GetColNum(), 3u);
    EXPECT_EQ(m.GetRowNum(), 3u);
    // Black, a mixed pixel and white cover both ends of the 16-bit range, and they are converted
    // in place.
    RGBColor row[] = {{0, 0, 0}, {1, 32768, 65535}, {65535, 65535, 65535}};
    const std::vector<RGBColor> before(std::begin(row), std::end(row));
    m.RGB_TO_RGB(row, row, 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(samePixel(row[k], before[k])) << k;
    }
    const CCIEXYZ xyz = m.RGB_TO_XYZ(RGBColor{65535, 1, 0});
    EXPECT_EQ(xyz, CCIEXYZ(65535.0, 1.0, 0.0));
}

TEST(CRGBMatrixTest, ProductsBackToPixelsClampAndTruncate) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, y, z;
        RGBColor expected;
    };
    // Worked case: -0.5 clamps to 0, 70000 clamps to 65535 and 1234.9 truncates to 1234.
    const Case cases[] = {
        {-0.5, 70000, 1234.9, {0, 65535, 1234}},
        {65534.99, 0.2, 65535, {65534, 0, 65535}},
        {1e300, -1e300, 65535.5, {65535, 0, 65535}},
        // NaN, also from 0 * inf in the other rows, gives 0.
        {std::nan(""), 1, 1, {0, 0, 0}},
        {inf, 1, 1, {65535, 0, 0}},
    };
    const CRGBMatrix m;
    for (const Case& c : cases) {
        const RGBColor got = m.XYZ_TO_RGB(CCIEXYZ(c.x, c.y, c.z));
        EXPECT_TRUE(samePixel(got, c.expected)) << c.x << " " << c.y << " " << c.z << " -> "
                                                << got.red << " " << got.green << " " << got.blue;
    }
}

// Elements 0-2 give the first output channel, 3-5 the second, 6-8 the third.
TEST(CRGBMatrixTest, RowMajorLayoutWhateverTheDimensions) {
    // Row one picks blue, row two weights 0.2, 0.7 and 0.1, and row three picks red.
    const std::vector<double> e = {0, 0, 1, 0.2, 0.7, 0.1, 1, 0, 0};
    const CRGBMatrix square(CStdMatrix(3, 3, e));
    const CRGBMatrix column(CStdMatrix(9, 1, e));
    for (const CRGBMatrix* m : {&square, &column}) {
        // 0.2 * 100 + 0.7 * 200 + 0.1 * 300 = 190, from the second row.
        EXPECT_DOUBLE_EQ(m->RGB_TO_Y(RGBColor{100, 200, 300}), 190.0);
        // CalcCol0 uses the first row (0 * 1 + 0 * 2 + 1 * 3) and CalcCol2 uses the third.
        EXPECT_DOUBLE_EQ(m->CalcCol0(1, 2, 3), 3.0);
        EXPECT_DOUBLE_EQ(m->CalcCol2(1, 2, 3), 1.0);

        // In place: red and blue exchange, green is the weighted sum.
        RGBColor row[] = {{100, 200, 300}, {65535, 0, 7}};
        m->RGB_TO_RGB(row, row, 2);
        EXPECT_TRUE(samePixel(row[0], RGBColor{300, 190, 100}));
        // Green is 0.2 * 65535 + 0.1 * 7 = 13107.7, which truncates to 13107.
        EXPECT_TRUE(samePixel(row[1], RGBColor{7, 13107, 65535}));

        double ys[2];
        const RGBColor in[] = {{100, 200, 300}, {0, 10, 0}};
        m->RGB_TO_Y(in, ys, 2);
        EXPECT_DOUBLE_EQ(ys[0], 190.0);
        EXPECT_DOUBLE_EQ(ys[1], 7.0);

        CCIEXYZ xyz[2];
        m->RGB_TO_XYZ(in, xyz, 2);
        EXPECT_EQ(xyz[0], CCIEXYZ(300, 190, 100));
        RGBColor back[2];
        m->XYZ_TO_RGB(xyz, back, 2);
        // Green is not checked, because applying the matrix again gives 203 rather than 200.
        EXPECT_EQ(back[0].red, 100);
        EXPECT_EQ(back[0].blue, 300);
    }

    // Fewer than nine elements read as zeros beyond the end.
    const CRGBMatrix small(CStdMatrix(2, 2, std::vector<double>{1, 2, 3, 4}));
    // Elements 1, 2, 3 and 4, padded with zeros, give rows summing to 6, 4 and 0.
    EXPECT_EQ(small.RGB_TO_XYZ(RGBColor{1, 1, 1}), CCIEXYZ(6, 4, 0));
}

TEST(CRGBMatrixTest, GamutTestKeepsAMarginOf256) {
    const CCIEXYZ values[] = {
        {-255.9, 0, 65790.9}, {-256, 0, 0}, {0, 65791, 0}, {0, 0, std::nan("")}, {0, 0, 0}};
    // The bounds are exclusive: -255.9 and 65790.9 pass, -256 and 65791 fail, and NaN fails.
    const bool expected[] = {true, false, false, false, true};
    bool inside[5];
    CRGBMatrix().CheckXYZRange(values, inside, 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(inside[k], expected[k]) << k;
    }
}

TEST(CRGBMatrixTest, AssignmentCopiesAnyMatrix) {
    CRGBMatrix m;
    m = CStdMatrix(3, 3, std::vector<double>{2, 0, 0, 0, 2, 0, 0, 0, 2});
    // 40000 doubled is 80000, which clamps to 65535.
    EXPECT_TRUE(samePixel(m.RGB_TO_RGB(RGBColor{10, 20, 40000}), RGBColor{20, 40, 65535}));
    const CStdMatrix& self = m;
    // Self-assignment through the base-class reference keeps the elements.
    m = self;
    EXPECT_EQ(m.Get(1, 1), 2.0);
}

} // namespace

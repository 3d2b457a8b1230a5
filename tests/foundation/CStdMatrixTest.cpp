/*
 * Checks the dense matrix type and its helpers: shape and indexing conventions, element-wise and
 * matrix arithmetic, and LU decomposition with pivoting and substitution. It also covers
 * inversion, the determinant, the symmetric eigen-solver and sorting, fitting a linear map from
 * sample pairs through CPresumptionMatrix, and the fixed 3x3 products including CMtx3x3.
 * MatrixProbe subclasses the matrix to read its pivot index and decomposed flag, which show
 * whether LUDecomp succeeded before LUSubst is called. The flattening helpers read the first index
 * in the outer loop, so expected vectors list the elements row by row in the mathematical sense.
 */
#include "foundation/CStdMatrix.h"
#include "foundation/CMtx3x3.h"
#include "foundation/CPresumptionMatrix.h"
#include "foundation/NumberConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Reaches the decomposition state that the matrix keeps to itself.
class MatrixProbe : public CStdMatrix {
public:
    explicit MatrixProbe(const CStdMatrix& m) : CStdMatrix(m) {}
    // m_Index holds the pivot order as doubles, one entry per row, as the expected {1, 0} after
    // one exchange shows.
    std::vector<double> index() const { return m_Index; }
    // The tests expect this to be true after a successful LUDecomp, and false after a
    // decomposition that met a zero row.
    bool decomposed() const { return m_fLUDecomp == 1; }
};

// i runs over GetColNum and j over GetRowNum, giving storage order. A 2x3 matrix built from {1..6}
// comes back as {1..6}.
std::vector<double> elements(const CStdMatrix& m) {
    std::vector<double> out;
    for (unsigned long i = 0; i < m.GetColNum(); ++i) {
        for (unsigned long j = 0; j < m.GetRowNum(); ++j) {
            out.push_back(m.Get(i, j));
        }
    }
    return out;
}

std::vector<double> elements(const CStdVector& v) {
    return std::vector<double>(v.GetData());
}

CStdVector vec(std::vector<double> v) {
    return CStdVector(v);
}

// Shapes are asserted first, so a mismatch stops the check before Get is called out of range.
void expectNear(const CStdMatrix& a, const CStdMatrix& b, double tol, const char* what) {
    ASSERT_EQ(a.GetColNum(), b.GetColNum()) << what;
    ASSERT_EQ(a.GetRowNum(), b.GetRowNum()) << what;
    for (unsigned long i = 0; i < a.GetColNum(); ++i) {
        for (unsigned long j = 0; j < a.GetRowNum(); ++j) {
            EXPECT_NEAR(a.Get(i, j), b.Get(i, j), tol) << what << " at (" << i << ", " << j << ")";
        }
    }
}

TEST(CStdMatrixTest, ZeroDimensionsGiveTheEmptyMatrix) {
    const double p[] = {1, 2, 3};
    // A zero in either dimension collapses both counts to zero, even when element data is
    // supplied.
    const CStdMatrix cases[] = {CStdMatrix(3, 0), CStdMatrix(0, 5, p),
                                CStdMatrix(0, 2, std::vector<double>{1, 2}), CStdMatrix()};
    for (const CStdMatrix& m : cases) {
        EXPECT_EQ(m.GetColNum(), 0u);
        EXPECT_EQ(m.GetRowNum(), 0u);
    }
}

// Element (i, j) is mathematical row i, column j, stored at j + i * m_RowNum; a "Col" of the
// class is a mathematical row and a "Row" a mathematical column.
TEST(CStdMatrixTest, IndexConvention) {
    const double p[] = {1, 2, 3, 4, 5, 6};
    CStdMatrix m(2, 3, p);
    EXPECT_EQ(m.GetColNum(), 2u);
    EXPECT_EQ(m.GetRowNum(), 3u);
    EXPECT_EQ(m.Get(0, 2), 3.0);
    EXPECT_EQ(m.Get(1, 0), 4.0);
    EXPECT_EQ(elements(m.GetCol(1)), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(elements(m.GetRow(2)), (std::vector<double>{3, 6}));
    // Each mathematical row is dotted with the vector. (1,0,0) picks column 0, giving {1, 4}.
    // (1,1,1) sums each row, giving 1+2+3 = 6 and 4+5+6 = 15.
    EXPECT_EQ(elements(m * vec({1, 0, 0})), (std::vector<double>{1, 4}));
    EXPECT_EQ(elements(m * vec({1, 1, 1})), (std::vector<double>{6, 15}));

    const CStdMatrix t = m.Transpose();
    EXPECT_EQ(t.GetColNum(), 3u);
    // Transpose returns a new matrix and leaves m as it was, as the next line checks.
    EXPECT_EQ(elements(t), (std::vector<double>{1, 4, 2, 5, 3, 6}));
    EXPECT_EQ(elements(m), (std::vector<double>{1, 2, 3, 4, 5, 6}));

    // (2x3)(3x2): element (i, k) = row i of the first . column k of the second.
    EXPECT_EQ(elements(m * t), (std::vector<double>{14, 32, 32, 77}));

    // SetCol(0) replaces mathematical row 0 with (7,8,9). SetRow(1) then overwrites mathematical
    // column 1 with (-1,-2), giving 7,-1,9 / 4,-2,6.
    m.SetCol(0, vec({7, 8, 9}));
    m.SetRow(1, vec({-1, -2}));
    EXPECT_EQ(elements(m), (std::vector<double>{7, -1, 9, 4, -2, 6}));
    // (0,0) holds 7 and (1,2) holds 6 before the exchange.
    m.SwapElement(0, 0, 1, 2);
    EXPECT_EQ(m.Get(0, 0), 6.0);
    EXPECT_EQ(m.Get(1, 2), 7.0);
}

TEST(CStdMatrixTest, AddRowAppendsColumnsAndAddColAppendsRows) {
    CStdMatrix m;
    // AddRow on an empty matrix appends a mathematical column, so three calls build a 3x3 whose
    // columns are the added vectors. Multiplying by unit vectors reads them back.
    m.AddRow(vec({1, 2, 3}));
    EXPECT_EQ(m.GetColNum(), 3u);
    EXPECT_EQ(m.GetRowNum(), 1u);
    m.AddRow(vec({4, 5, 6}));
    m.AddRow(vec({7, 8, 9}));
    EXPECT_EQ(elements(m * vec({1, 0, 0})), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(elements(m * vec({0, 0, 1})), (std::vector<double>{7, 8, 9}));

    CStdMatrix r;
    // AddCol appends a mathematical row, so the rows are (1,2) then (3,4).
    r.AddCol(vec({1, 2}));
    r.AddCol(vec({3, 4}));
    EXPECT_EQ(r.GetColNum(), 2u);
    EXPECT_EQ(elements(r), (std::vector<double>{1, 2, 3, 4}));

    r.Clear();
    EXPECT_EQ(r.GetColNum(), 0u);
    EXPECT_EQ(r.GetRowNum(), 0u);
}

TEST(CStdMatrixTest, ConstructionAndElementwiseArithmetic) {
    // A vector argument builds a square matrix with the vector on the diagonal.
    EXPECT_EQ(elements(CStdMatrix(vec({2, 3}))), (std::vector<double>{2, 0, 0, 3}));
    EXPECT_EQ(elements(CStdMatrix::IdentityMatrix(2)), (std::vector<double>{1, 0, 0, 1}));
    // An element array of the wrong length is fitted to the dimensions.
    EXPECT_EQ(elements(CStdMatrix(2, 2, std::vector<double>{1, 2, 3})),
              (std::vector<double>{1, 2, 3, 0}));

    const CStdMatrix a(2, 2, std::vector<double>{1, 2, 3, 4});
    EXPECT_EQ(elements(a + 1.0), (std::vector<double>{2, 3, 4, 5}));
    EXPECT_EQ(elements(a * 2.0 - a), elements(a));
    EXPECT_EQ(elements(a / 2.0), (std::vector<double>{0.5, 1, 1.5, 2}));
    EXPECT_EQ(elements(a + a - a), elements(a));
    CStdMatrix b = a;
    // *= with a matrix is the matrix product, not an element-wise one: [1 2; 3 4] squared is [7
    // 10; 15 22].
    b *= a;
    EXPECT_EQ(elements(b), (std::vector<double>{7, 10, 15, 22}));
    b.ZeroClear();
    EXPECT_EQ(elements(b), (std::vector<double>{0, 0, 0, 0}));
}

TEST(CStdMatrixTest, LUDecompPivotsAndReportsParity) {
    // Exchanging the two rows is one swap, so the parity is -1 and the pivot index is {1, 0}.
    MatrixProbe swap(CStdMatrix(2, 2, std::vector<double>{0, 1, 1, 0}));
    EXPECT_EQ(swap.LUDecomp(), -1.0);
    EXPECT_EQ(swap.index(), (std::vector<double>{1, 0}));
    EXPECT_TRUE(swap.decomposed());

    const std::vector<double> zeroRow = {1, 2, 0, 0};
    // The zero second row makes LUDecomp return 0, leave the elements untouched and not mark the
    // matrix decomposed.
    MatrixProbe singular(CStdMatrix(2, 2, zeroRow));
    EXPECT_EQ(singular.LUDecomp(), 0.0);
    EXPECT_EQ(elements(singular), zeroRow);
    EXPECT_FALSE(singular.decomposed());

    // The empty matrix has no zero row: nothing to exchange, parity +1, and it counts as
    // decomposed, so substitution solves the empty system.
    MatrixProbe empty{CStdMatrix()};
    EXPECT_EQ(empty.LUDecomp(), 1.0);
    EXPECT_TRUE(empty.decomposed());
    std::vector<double> none;
    EXPECT_TRUE(empty.LUSubst(none));

    // A matrix that needs two exchanges: L * U must give back the rows in pivot order.
    const CStdMatrix a(3, 3, std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 10});
    MatrixProbe lu(a);
    EXPECT_EQ(lu.LUDecomp(), 1.0);
    const std::vector<double> perm = lu.index();
    // The packed result is split into two factors. Entries below the diagonal form L, which keeps
    // its unit diagonal from the identity, and the rest form U.
    CStdMatrix l = CStdMatrix::IdentityMatrix(3);
    CStdMatrix u(3, 3);
    for (unsigned long i = 0; i < 3; ++i) {
        for (unsigned long j = 0; j < 3; ++j) {
            (j < i ? l : u).Set(i, j, lu.Get(i, j));
        }
    }
    CStdMatrix permuted(3, 3);
    for (unsigned long k = 0; k < 3; ++k) {
        // Row k of the expected product is row perm[k] of a. clampToInt turns the stored double
        // index into a bounded unsigned long.
        permuted.SetCol(k, a.GetCol(qv::clampToInt<unsigned long>(perm[k], 0, 2)));
    }
    expectNear(l * u, permuted, 1e-12, "L * U");

    std::vector<double> b = {14, 32, 53}; // a * (1, 2, 3)
    // LUSubst overwrites b with the solution in place.
    EXPECT_TRUE(lu.LUSubst(b));
    EXPECT_NEAR(b[0], 1.0, 1e-12);
    EXPECT_NEAR(b[1], 2.0, 1e-12);
    EXPECT_NEAR(b[2], 3.0, 1e-12);

    // A right-hand side of the wrong length is refused. A copy that was never decomposed also
    // refuses and leaves the vector as given.
    std::vector<double> wrongSize = {1, 2};
    EXPECT_FALSE(lu.LUSubst(wrongSize));
    std::vector<double> undecomposed = {1, 2, 3};
    EXPECT_FALSE(CStdMatrix(a).LUSubst(undecomposed));
    EXPECT_EQ(undecomposed, (std::vector<double>{1, 2, 3}));
}

TEST(CStdMatrixTest, Inverse) {
    struct Case {
        const char* name;
        std::vector<double> in;
        std::vector<double> out;
    };
    const Case cases[] = {
        {"diagonal", {2, 0, 0, 4}, {0.5, 0, 0, 0.25}},
        {"exchange", {0, 1, 1, 0}, {0, 1, 1, 0}},
        {"general", {4, 7, 2, 6}, {0.6, -0.7, -0.2, 0.4}},
    };
    for (const Case& c : cases) {
        CStdMatrix m(2, 2, c.in);
        EXPECT_TRUE(m.Inverse()) << c.name;
        expectNear(m, CStdMatrix(2, 2, c.out), 1e-12, c.name);
    }

    // The 4x4 inverse is checked through its product with the original rather than against a
    // table.
    const CStdMatrix a(4, 4, std::vector<double>{0, 2, 1, 3, 1, 1, 0, 2, 5, 0, 3, 1, 2, 2, 2, 9});
    CStdMatrix inv = a;
    EXPECT_TRUE(inv.Inverse());
    expectNear(a * inv, CStdMatrix::IdentityMatrix(4), 1e-12, "A * inverse");

    // Singular without a zero row: not reported, the zero pivot becomes 1e-5.
    CStdMatrix singular(2, 2, std::vector<double>{1, 2, 2, 4});
    EXPECT_TRUE(singular.Inverse());
    for (double e : elements(singular)) {
        EXPECT_TRUE(std::isfinite(e));
        EXPECT_GT(std::fabs(e), 1e4);
    }

    // Not square: refused, unchanged.
    const std::vector<double> wide = {1, 2, 3, 4, 5, 6};
    CStdMatrix notSquare(2, 3, wide);
    EXPECT_FALSE(notSquare.Inverse());
    EXPECT_EQ(elements(notSquare), wide);
}

TEST(CStdMatrixTest, Det) {
    struct Case {
        const char* name;
        CStdMatrix m;
        double det;
    };
    // Pivots of 1e-6 give a determinant of 0, so magnitudes under 1e-5 count as zero, and a
    // non-square matrix gives 0 instead of failing. For the 3x3 case, 2*(3*2-2*1) + 1*(1*1-3*1) =
    // 8 - 2 = 6. For the exchange case, -2*(1*2-0*3) + 1*(0-3) = -7.
    const Case cases[] = {
        {"exchange", CStdMatrix(2, 2, std::vector<double>{0, 1, 1, 0}), -1.0},
        {"pivots below 1e-5", CStdMatrix(2, 2, std::vector<double>{1e-6, 0, 0, 1e-6}), 0.0},
        {"not square", CStdMatrix(2, 3), 0.0},
        {"singular", CStdMatrix(2, 2, std::vector<double>{1, 2, 2, 4}), 0.0},
        {"3x3", CStdMatrix(3, 3, std::vector<double>{2, 0, 1, 1, 3, 2, 1, 1, 2}), 6.0},
        {"needs an exchange", CStdMatrix(3, 3, std::vector<double>{0, 2, 1, 1, 1, 0, 3, 0, 2}),
         -7.0},
    };
    for (const Case& c : cases) {
        CStdMatrix m = c.m;
        EXPECT_NEAR(m.Det(), c.det, 1e-12) << c.name;
    }
}

TEST(CStdMatrixTest, Hypotenuse) {
    // py gives sqrt(a^2 + b^2) for either sign. Squaring 3e300 would overflow a double, so the
    // last case needs the result formed without the plain squares.
    EXPECT_EQ(CStdMatrix::py(0, 3), 3.0);
    EXPECT_EQ(CStdMatrix::py(3, 4), 5.0);
    EXPECT_EQ(CStdMatrix::py(-4, 3), 5.0);
    EXPECT_EQ(CStdMatrix::py(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(CStdMatrix::py(3e300, 4e300), 5e300);
}

TEST(CStdMatrixTest, TredRefusesAMatrixThatIsNotExactlySymmetric) {
    // nextafter makes the two off-diagonal entries differ in the last bit. Tred must refuse the
    // matrix and leave it unchanged, and Eigenvectors must fail on it too.
    const double offDiagonal = 0.3;
    const std::vector<double> in = {1, offDiagonal, std::nextafter(offDiagonal, 1.0), 2};
    CStdMatrix m(2, 2, in);
    std::vector<double> d, e;
    EXPECT_FALSE(m.Tred(d, e));
    EXPECT_EQ(elements(m), in);
    EXPECT_FALSE(m.Eigenvectors(d));
}

TEST(CStdMatrixTest, EigenvectorsOfSymmetricMatrices) {
    // Each case is a flattened symmetric n x n matrix, and n is recovered as the rounded square
    // root of its length.
    const std::vector<std::vector<double>> cases = {
        {2, 1, 1, 2},
        {4, 1, 2, 1, 3, 0, 2, 0, 5},
        {1, 2, 3, 2, 4, 5, 3, 5, 6},
        {5, 4, 1, 1, 4, 5, 1, 1, 1, 1, 4, 2, 1, 1, 2, 4},
        {1, 0.5, 0.25, 0.125, 0.5, 1, 0.5, 0.25, 0.25, 0.5, 1, 0.5, 0.125, 0.25, 0.5, 1},
    };
    for (const std::vector<double>& in : cases) {
        const auto n = static_cast<unsigned long>(std::lround(std::sqrt(in.size())));
        const CStdMatrix a(n, n, in);
        CStdMatrix v = a;
        std::vector<double> d;
        // Eigenvectors replaces v with unit eigenvectors, one per mathematical column, and fills d
        // with the matching eigenvalues.
        ASSERT_TRUE(v.Eigenvectors(d)) << "size " << n;
        ASSERT_EQ(d.size(), n);
        double trace = 0.0, sum = 0.0;
        for (unsigned long k = 0; k < n; ++k) {
            trace += a.Get(k, k);
            sum += d[k];
            const CStdVector x = v.GetRow(k); // mathematical column k
            EXPECT_NEAR(x.GetNorm(), 1.0, 1e-12);
            // Each pair must satisfy A x = d x within 1e-12, and the eigenvalues must sum to the
            // trace.
            const CStdVector residual = a * x - x * d[k];
            EXPECT_LT(residual.GetNorm(), 1e-12) << "size " << n << " eigenvalue " << d[k];
        }
        EXPECT_NEAR(trace, sum, 1e-12);
    }
}

TEST(CStdMatrixTest, SortMovesColumnsOrRowsAlong) {
    // With true, Sort orders d descending and moves mathematical columns along. d {1,3,2} becomes
    // {3,2,1}, so the columns come out as (11,21), (12,22), (10,20).
    CStdMatrix m(2, 3, std::vector<double>{10, 11, 12, 20, 21, 22});
    std::vector<double> d = {1, 3, 2};
    EXPECT_TRUE(m.Sort(d, true));
    EXPECT_EQ(d, (std::vector<double>{3, 2, 1}));
    EXPECT_EQ(elements(m), (std::vector<double>{11, 12, 10, 21, 22, 20}));

    // With false, mathematical rows move instead. For {1,2,2} the rows (3,4) and (5,6) come first,
    // in their original order, then (1,2).
    CStdMatrix r(3, 2, std::vector<double>{1, 2, 3, 4, 5, 6});
    std::vector<double> equal = {1, 2, 2};
    EXPECT_TRUE(r.Sort(equal, false));
    EXPECT_EQ(equal, (std::vector<double>{2, 2, 1}));
    EXPECT_EQ(elements(r), (std::vector<double>{3, 4, 5, 6, 1, 2})); // equal values keep order
}

TEST(CStdMatrixTest, PresumptionRecoversAnExactLinearMap) {
    const CStdMatrix truth(
        3, 3, std::vector<double>{0.41, 0.36, 0.18, 0.21, 0.72, 0.07, 0.02, 0.12, 0.95});
    CStdMatrix x, y;
    // Each AddRow appends a sample as a mathematical column of x, and its image under truth as the
    // matching column of y. The three unit samples alone fix the map, so fit must reproduce truth.
    const std::vector<std::vector<double>> samples = {
        {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, 0.2, 0.9}, {0.3, 0.8, 0.1}};
    for (const std::vector<double>& s : samples) {
        x.AddRow(vec(s));
        y.AddRow(truth * vec(s));
    }
    const CPresumptionMatrix fit(x, y);
    expectNear(fit, truth, 1e-12, "fit");
}

TEST(CStdMatrixTest, FastProductsReadTheFirstNineElements) {
    const CStdMatrix m(3, 3, std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9});
    const CStdVector in = vec({1, 0, -1});
    CStdVector out(3);
    // The first nine stored elements are read as a row-major 3x3. (1,0,-1) gives 1-3, 4-6 and 7-9,
    // which is -2 each.
    m.FastMulv3x3(in, out);
    EXPECT_EQ(elements(out), (std::vector<double>{-2, -2, -2}));
    EXPECT_EQ(elements(m.FastMulv3x3(in)), elements(m * in));

    CStdVector many[2] = {vec({1, 1, 1}), vec({0, 1, 0})};
    // Passing the same array as input and output overwrites each vector in place with its product.
    m.FastMulv3x3(many, many, 2);
    EXPECT_EQ(elements(many[0]), (std::vector<double>{6, 15, 24}));
    EXPECT_EQ(elements(many[1]), (std::vector<double>{2, 5, 8}));

    // A matrix with fewer than nine elements is read as if padded with zeros.
    const CStdMatrix small(2, 2, std::vector<double>{1, 2, 3, 4});
    // The stored {1,2,3,4} are read as [1 2 3; 4 0 0; 0 0 0], so (1,1,1) gives 6, 4, 0.
    EXPECT_EQ(elements(small.FastMulv3x3(vec({1, 1, 1}))), (std::vector<double>{6, 4, 0}));
}

TEST(CStdMatrixTest, Mtx3x3) {
    CMtx3x3 m;
    // Assigning a 4x4 keeps its upper-left 3x3 block. Mulv transforms only the first three
    // components of the four-element vector, leaving 42 in place.
    m = CStdMatrix(4, 4, std::vector<double>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1});
    EXPECT_EQ(std::vector<double>(m.m_Elem, m.m_Elem + 9),
              (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    CStdVector v = vec({1, 0, -1, 42});
    m.Mulv(&v);
    EXPECT_EQ(elements(v), (std::vector<double>{-2, -2, -2, 42}));

    // A 2x2 source fills the upper-left corner, and the remaining five elements become zero.
    m = CStdMatrix(2, 2, std::vector<double>{1, 2, 3, 4});
    EXPECT_EQ(std::vector<double>(m.m_Elem, m.m_Elem + 9),
              (std::vector<double>{1, 2, 0, 3, 4, 0, 0, 0, 0}));
}

} // namespace

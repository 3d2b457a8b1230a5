/*
 * Implements a dense matrix of doubles: 3x3 products for colour work, scalar and element-wise
 * arithmetic, LU decomposition with its solve, inversion, a reducing determinant and a symmetric
 * eigen-solver. Element (i, j) sits at m_vData[j + i * m_RowNum], as SwapElement indexes it, so
 * each first index owns one contiguous block; every product and decomposition treats the first
 * index as the mathematical row. LUDecomp overwrites the contents with packed factors and records
 * the row order in m_Index and success in m_fLUDecomp, which LUSubst requires. Det, Inverse, Tred
 * and Eigenvectors all replace the contents, so a matrix still needed afterwards must be copied
 * first.
 */
#include "foundation/CStdMatrix.h"

#include "foundation/NumberConv.h"
#include "foundation/SmallVector.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A zero pivot is replaced by this, so that a singular matrix still decomposes and inverts to
// large but finite elements; Det refuses pivots below the same magnitude.
constexpr double kTinyPivot = 1e-5;

// Working rows of the decompositions; colour matrices are 3x3 and stay off the heap.
using Scratch = qv::SmallVector<double, 4>;

// The usual iteration allowance of the implicit-shift QL algorithm per eigenvalue.
constexpr int kMaxQLIterations = 30;

// Lets the setters and products accept shorter vectors: a missing element reads as 0.
double elementOr0(const CStdVector& v, unsigned long k) {
    return k < v.GetDim() ? v[k] : 0.0;
}

} // namespace

// A count of 0 in either dimension skips the setup, so no storage is allocated; n counts the first
// index, m the second, and every element starts at 0.
CStdMatrix::CStdMatrix(unsigned long n, unsigned long m) {
    if (n != 0 && m != 0) {
        m_ColNum = n;
        m_RowNum = m;
        m_vData.assign(n * m, 0.0);
    }
}

// p must point to at least n * m values, which are copied in storage order, the second index
// varying fastest.
CStdMatrix::CStdMatrix(unsigned long n, unsigned long m, const double* p) : CStdMatrix(n, m) {
    if (p && !m_vData.empty()) {
        std::copy(p, p + m_vData.size(), m_vData.begin());
    }
}

// A shorter vector fills only the leading elements and the rest stay 0; extra values are ignored.
CStdMatrix::CStdMatrix(unsigned long n, unsigned long m, const std::vector<double>& v)
    : CStdMatrix(n, m) {
    if (!m_vData.empty()) {
        std::copy_n(v.begin(), std::min(v.size(), m_vData.size()), m_vData.begin());
    }
}

// Builds a square diagonal matrix, e.g. (1, 2, 3) gives diag(1, 2, 3).
CStdMatrix::CStdMatrix(const CStdVector& v) : CStdMatrix(v.GetDim(), v.GetDim()) {
    for (unsigned long k = 0; k < m_ColNum; ++k) {
        Set(k, k, v[k]);
    }
}

// scratch must hold nine doubles. With fewer than nine elements the values keep their storage
// positions, so a 2x2 matrix (a, b, c, d) is read as rows (a, b, c), (d, 0, 0) and (0, 0, 0), not
// as a 2x2 block.
const double* CStdMatrix::Elements3x3(double* scratch) const {
    if (m_vData.size() >= 9) {
        return m_vData.data();
    }
    std::fill_n(scratch, 9, 0.0);
    std::copy(m_vData.begin(), m_vData.end(), scratch);
    return scratch;
}

// Computes out = M * in from the first nine elements read row by row; a short input acts as padded
// with zeros, and output elements past the third are left untouched. x, y and z are read before
// any write, so in and out may be the same vector.
void CStdMatrix::FastMulv3x3(const CStdVector& in, CStdVector& out) const {
    double scratch[9];
    const double* e = Elements3x3(scratch);
    double x, y, z;
    if (in.GetDim() >= 3) {
        x = in[0];
        y = in[1];
        z = in[2];
    } else {
        x = elementOr0(in, 0);
        y = elementOr0(in, 1);
        z = elementOr0(in, 2);
    }
    if (out.GetDim() < 3) {
        out.GetData().resize(3);
    }
    out[0] = e[0] * x + e[1] * y + e[2] * z;
    out[1] = e[3] * x + e[4] * y + e[5] * z;
    out[2] = e[6] * x + e[7] * y + e[8] * z;
}

CStdVector CStdMatrix::FastMulv3x3(const CStdVector& in) const {
    CStdVector out(3);
    FastMulv3x3(in, out);
    return out;
}

// Null arrays do nothing. Each result goes through a temporary, so in and out may be the same
// array.
void CStdMatrix::FastMulv3x3(const CStdVector* in, CStdVector* out, unsigned long n) const {
    if (!in || !out) {
        return;
    }
    for (unsigned long k = 0; k < n; ++k) {
        out[k] = FastMulv3x3(in[k]);
    }
}

CStdMatrix CStdMatrix::IdentityMatrix(unsigned long n) {
    CStdMatrix r(n, n);
    for (unsigned long k = 0; k < n; ++k) {
        r.Set(k, k, 1.0);
    }
    return r;
}

// No bounds check: all four indices must lie inside the matrix.
void CStdMatrix::SwapElement(unsigned long i1, unsigned long j1, unsigned long i2,
                             unsigned long j2) {
    std::swap(m_vData[j1 + i1 * m_RowNum], m_vData[j2 + i2 * m_RowNum]);
}

// Returns the contiguous block of first index i as m_RowNum values; an index past the end gives a
// fresh vector of that length instead.
CStdVector CStdMatrix::GetCol(unsigned long i) const {
    if (i >= m_ColNum) {
        return CStdVector(m_RowNum);
    }
    return CStdVector(m_RowNum, m_vData.data() + i * m_RowNum);
}

// Gathers one element from each block; an out-of-range j returns the vector without filling it.
CStdVector CStdMatrix::GetRow(unsigned long j) const {
    CStdVector r(m_ColNum);
    if (j < m_RowNum) {
        for (unsigned long i = 0; i < m_ColNum; ++i) {
            r[i] = Get(i, j);
        }
    }
    return r;
}

// An out-of-range index changes nothing; elements missing from a short v are written as 0.
void CStdMatrix::SetCol(unsigned long i, const CStdVector& v) {
    if (i >= m_ColNum) {
        return;
    }
    for (unsigned long j = 0; j < m_RowNum; ++j) {
        Set(i, j, elementOr0(v, j));
    }
}

void CStdMatrix::SetRow(unsigned long j, const CStdVector& v) {
    if (j >= m_RowNum) {
        return;
    }
    for (unsigned long i = 0; i < m_ColNum; ++i) {
        Set(i, j, elementOr0(v, i));
    }
}

// Appends one value to the end of every block, so the second dimension grows by 1 and block i
// moves from offset i * old to i * (old + 1); e.g. blocks (a, b) and (c, d) with v = (x, y) become
// (a, b, x) and (c, d, y). An empty matrix becomes v.GetDim() x 1 holding v.
void CStdMatrix::AddRow(const CStdVector& v) {
    if (m_RowNum == 0 || m_ColNum == 0) {
        *this = CStdMatrix(v.GetDim(), 1);
        for (unsigned long i = 0; i < m_ColNum; ++i) {
            Set(i, 0, v[i]);
        }
        return;
    }
    const unsigned long oldRowNum = m_RowNum;
    std::vector<double> grown(m_ColNum * (oldRowNum + 1));
    for (unsigned long i = 0; i < m_ColNum; ++i) {
        std::copy_n(m_vData.begin() + i * oldRowNum, oldRowNum,
                    grown.begin() + i * (oldRowNum + 1));
        grown[i * (oldRowNum + 1) + oldRowNum] = elementOr0(v, i);
    }
    m_vData.swap(grown);
    m_RowNum = oldRowNum + 1;
}

// Appends a whole block at the end of the storage, which needs no reshuffling because blocks are
// contiguous; a short v is padded with 0 and extra values are dropped.
void CStdMatrix::AddCol(const CStdVector& v) {
    if (m_RowNum == 0 || m_ColNum == 0) {
        *this = CStdMatrix(1, v.GetDim());
        for (unsigned long j = 0; j < m_RowNum; ++j) {
            Set(0, j, v[j]);
        }
        return;
    }
    for (unsigned long j = 0; j < m_RowNum; ++j) {
        m_vData.push_back(elementOr0(v, j));
    }
    ++m_ColNum;
}

// Also forgets any decomposition, so LUSubst refuses until LUDecomp runs again.
void CStdMatrix::Clear() {
    m_vData.clear();
    m_ColNum = 0;
    m_RowNum = 0;
    m_Index.clear();
    m_fLUDecomp = 0;
}

void CStdMatrix::ZeroClear() {
    std::fill(m_vData.begin(), m_vData.end(), 0.0);
}

CStdMatrix CStdMatrix::Transpose() const {
    CStdMatrix t(m_RowNum, m_ColNum);
    for (unsigned long i = 0; i < m_ColNum; ++i) {
        for (unsigned long j = 0; j < m_RowNum; ++j) {
            t.Set(j, i, Get(i, j));
        }
    }
    return t;
}

CStdMatrix& CStdMatrix::operator+=(const double& v) {
    // Copied first because v may refer to an element of this very matrix; the in-place loop would
    // otherwise see that element change halfway through.
    const double s = v;
    for (double& e : m_vData) {
        e += s;
    }
    return *this;
}

CStdMatrix& CStdMatrix::operator-=(const double& v) {
    const double s = v;
    for (double& e : m_vData) {
        e -= s;
    }
    return *this;
}

CStdMatrix& CStdMatrix::operator*=(const double& v) {
    const double s = v;
    for (double& e : m_vData) {
        e *= s;
    }
    return *this;
}

CStdMatrix& CStdMatrix::operator/=(const double& v) {
    // Without this copy, m /= first element would turn that element into 1 and then divide every
    // later element by 1, leaving them unchanged.
    const double s = v;
    for (double& e : m_vData) {
        e /= s;
    }
    return *this;
}

CStdMatrix CStdMatrix::operator+(double v) const {
    return CStdMatrix(*this) += v;
}
CStdMatrix CStdMatrix::operator-(double v) const {
    return CStdMatrix(*this) -= v;
}
CStdMatrix CStdMatrix::operator*(double v) const {
    return CStdMatrix(*this) *= v;
}
CStdMatrix CStdMatrix::operator/(double v) const {
    return CStdMatrix(*this) /= v;
}

// Works in storage order, ignoring dimensions: only as many elements as the shorter storage holds
// are added, and the rest of a larger left side stays as it was.
CStdMatrix& CStdMatrix::operator+=(const CStdMatrix& o) {
    const std::size_t n = std::min(m_vData.size(), o.m_vData.size());
    for (std::size_t k = 0; k < n; ++k) {
        m_vData[k] += o.m_vData[k];
    }
    return *this;
}

CStdMatrix& CStdMatrix::operator-=(const CStdMatrix& o) {
    const std::size_t n = std::min(m_vData.size(), o.m_vData.size());
    for (std::size_t k = 0; k < n; ++k) {
        m_vData[k] -= o.m_vData[k];
    }
    return *this;
}

CStdMatrix CStdMatrix::operator+(const CStdMatrix& o) const {
    return CStdMatrix(*this) += o;
}
CStdMatrix CStdMatrix::operator-(const CStdMatrix& o) const {
    return CStdMatrix(*this) -= o;
}

// r[i] = sum over j of element (i, j) * v[j]; a short v acts as padded with zeros, and entries
// past m_RowNum are ignored.
CStdVector CStdMatrix::operator*(const CStdVector& v) const {
    CStdVector r(m_ColNum);
    const unsigned long n = std::min(m_RowNum, v.GetDim());
    for (unsigned long i = 0; i < m_ColNum; ++i) {
        double sum = 0.0;
        for (unsigned long j = 0; j < n; ++j) {
            sum += Get(i, j) * v[j];
        }
        r[i] = sum;
    }
    return r;
}

// r(i, k) = sum over j of this(i, j) * b(j, k). The sum runs only over the inner indices both
// sides have, so mismatched sizes are truncated rather than rejected.
CStdMatrix CStdMatrix::operator*(const CStdMatrix& b) const {
    CStdMatrix r(m_ColNum, b.m_RowNum);
    const unsigned long inner = std::min(m_RowNum, b.m_ColNum);
    for (unsigned long i = 0; i < r.m_ColNum; ++i) {
        for (unsigned long k = 0; k < r.m_RowNum; ++k) {
            double sum = 0.0;
            for (unsigned long j = 0; j < inner; ++j) {
                sum += Get(i, j) * b.Get(j, k);
            }
            r.Set(i, k, sum);
        }
    }
    return r;
}

// Goes through a temporary because the product reads both operands while it is built, which
// matters when b is *this.
CStdMatrix& CStdMatrix::operator*=(const CStdMatrix& b) {
    *this = *this * b;
    return *this;
}

// Crout decomposition with scaled partial pivoting, in place: afterwards row i holds the L
// multipliers left of the diagonal (L's unit diagonal is not stored) and U from the diagonal on,
// in pivoted order. m_Index[k] is the original row now at position k. Returns +1 or -1 for an even
// or odd number of swaps, or 0 with the elements unchanged when the matrix is not square or a row
// is all zeros.
double CStdMatrix::LUDecomp() {
    const unsigned long n = m_ColNum;
    if (n != m_RowNum) {
        return 0.0;
    }
    Scratch scale(n);
    m_Index.assign(n, 0.0);
    for (unsigned long i = 0; i < n; ++i) {
        double big = 0.0;
        for (unsigned long j = 0; j < n; ++j) {
            big = std::max(big, std::fabs(Get(i, j)));
        }
        if (big == 0.0) {
            return 0.0;
        }
        // Pivots are compared relative to their row's largest element: for rows (100, 200) and (3,
        // 1), column 0 compares 100/200 = 0.5 with 3/3 = 1 and picks the second row, where a raw
        // comparison would pick the first.
        scale[i] = 1.0 / big;
        m_Index[i] = static_cast<double>(i);
    }

    double parity = 1.0;
    double* a = m_vData.data();
    for (unsigned long j = 0; j < n; ++j) {
        // Above the diagonal: finishes the U elements of column j from the rows already done.
        for (unsigned long i = 0; i < j; ++i) {
            double sum = a[j + i * n];
            for (unsigned long k = 0; k < i; ++k) {
                sum -= a[k + i * n] * a[j + k * n];
            }
            a[j + i * n] = sum;
        }
        double big = 0.0;
        unsigned long p = j;
        // On and below the diagonal: reduces the candidate pivots by the earlier columns and picks
        // the largest after scaling.
        for (unsigned long i = j; i < n; ++i) {
            double sum = a[j + i * n];
            for (unsigned long k = 0; k < j; ++k) {
                sum -= a[k + i * n] * a[j + k * n];
            }
            a[j + i * n] = sum;
            // >= so that among equal candidates the later row wins.
            if (scale[i] * std::fabs(sum) >= big) {
                big = scale[i] * std::fabs(sum);
                p = i;
            }
        }
        // Swaps whole rows, including their finished L part, and records the swap in parity, scale
        // and m_Index so that SolveLU can permute the right-hand side to match.
        if (p != j) {
            std::swap_ranges(a + p * n, a + p * n + n, a + j * n);
            parity = -parity;
            std::swap(scale[p], scale[j]);
            std::swap(m_Index[p], m_Index[j]);
        }
        if (a[j + j * n] == 0.0) {
            a[j + j * n] = kTinyPivot;
        }
        // Dividing the entries below the pivot turns them into the L multipliers.
        if (j + 1 < n) {
            const double inv = 1.0 / a[j + j * n];
            for (unsigned long i = j + 1; i < n; ++i) {
                a[j + i * n] *= inv;
            }
        }
    }
    m_fLUDecomp = 1;
    return parity;
}

// Solves A t = b with the factors: permute b by m_Index, then forward substitution with
// unit-diagonal L, then back substitution with U. b and t must each hold n values and must be
// different arrays, because b is read in permuted order while t is written.
void CStdMatrix::SolveLU(const double* b, double* t) const {
    const unsigned long n = m_ColNum;
    for (unsigned long k = 0; k < n; ++k) {
        // m_Index keeps the permutation as doubles, so each entry is turned back into an index
        // here.
        t[k] = b[qv::clampToInt<unsigned long>(m_Index[k], 0, n - 1)];
    }
    const double* a = m_vData.data();
    // Forward substitution skips the leading zeros of the right-hand side.
    bool haveFirst = false;
    unsigned long first = 0;
    for (unsigned long i = 0; i < n; ++i) {
        double u = t[i];
        if (haveFirst) {
            for (unsigned long k = first; k < i; ++k) {
                u -= a[k + i * n] * t[k];
            }
        } else if (u != 0.0) {
            // Until this point every t is zero, so earlier rows need no subtraction; this saves
            // work in Inverse, whose right-hand sides are unit vectors.
            haveFirst = true;
            first = i;
        }
        t[i] = u;
    }
    // Runs from the last row up; i-- > 0 lets the unsigned counter stop after row 0 without
    // wrapping.
    for (unsigned long i = n; i-- > 0;) {
        double u = t[i];
        for (unsigned long k = i + 1; k < n; ++k) {
            u -= a[k + i * n] * t[k];
        }
        t[i] = u / a[i + i * n];
    }
}

// Solves A x = b in place with the factors of an earlier LUDecomp; returns false with b unchanged
// when no decomposition is recorded or the sizes disagree.
bool CStdMatrix::LUSubst(std::vector<double>& b) {
    const unsigned long n = m_ColNum;
    if (m_fLUDecomp != 1 || n != m_RowNum || b.size() != n || m_Index.size() != n) {
        return false;
    }
    // Solves into scratch first, because SolveLU must not write the array it reads.
    Scratch t(n);
    SolveLU(b.data(), t.data());
    std::copy(t.begin(), t.end(), b.begin());
    return true;
}

// Replaces the matrix with its inverse by solving A x = e_i for each unit vector e_i. A non-square
// matrix gives false and is left unchanged.
bool CStdMatrix::Inverse() {
    const unsigned long n = m_ColNum;
    if (n != m_RowNum) {
        return false;
    }
    if (n == 0) {
        return true;
    }
    if (LUDecomp() == 0.0) {
        // An all-zero row: there is no decomposition to substitute with.
        return true;
    }
    std::vector<double> inverse(n * n);
    Scratch unit(n, 0.0);
    Scratch column(n);
    for (unsigned long i = 0; i < n; ++i) {
        unit[i] = 1.0;
        SolveLU(unit.data(), column.data());
        unit[i] = 0.0;
        for (unsigned long j = 0; j < n; ++j) {
            // The solution for e_i is column i of the inverse, so it goes to second index i,
            // keeping the first index as the row.
            inverse[i + j * n] = column[j];
        }
    }
    m_vData.swap(inverse);
    return true;
}

// Gauss-Jordan reduction in place: each pivot is multiplied into det, its row is divided by it and
// its column is cleared in every other row. A pivot below kTinyPivot in magnitude is swapped with
// the first later row that has a usable one, flipping the sign; if none exists the result is 0.
// E.g. rows (0, 2) and (3, 4): swap gives sign -1, pivots 3 then 2, result -6.
double CStdMatrix::Det() {
    const unsigned long n = m_ColNum;
    if (n != m_RowNum) {
        return 0.0;
    }
    // The contents no longer hold a decomposition once they are reduced.
    m_fLUDecomp = 0;
    double sign = 1.0;
    double det = 1.0;
    double* a = m_vData.data();
    for (unsigned long i = 0; i < n; ++i) {
        double p = a[i + i * n];
        if (std::fabs(p) < kTinyPivot) {
            unsigned long k = i + 1;
            while (k < n && std::fabs(a[i + k * n]) < kTinyPivot) {
                ++k;
            }
            if (k == n) {
                return 0.0;
            }
            // Only columns from i on are swapped; both rows are already zero left of i.
            std::swap_ranges(a + i + i * n, a + n + i * n, a + i + k * n);
            sign = -sign;
            p = a[i + i * n];
        }
        det *= p;
        for (unsigned long c = i; c < n; ++c) {
            a[c + i * n] /= p;
        }
        for (unsigned long r = 0; r < n; ++r) {
            if (r == i) {
                continue;
            }
            const double f = a[i + r * n];
            for (unsigned long c = i; c < n; ++c) {
                a[c + r * n] -= f * a[c + i * n];
            }
        }
    }
    return det * sign;
}

// Computes sqrt(a^2 + b^2) without squaring the larger value, so large or tiny inputs neither
// overflow nor underflow; e.g. (3, 4) gives r = 0.75 and 4 * sqrt(1.5625) = 5.
double CStdMatrix::py(double a, double b) {
    const double absA = std::fabs(a);
    const double absB = std::fabs(b);
    if (absA > absB) {
        const double r = absB / absA;
        return absA * std::sqrt(1.0 + r * r);
    }
    if (absB == 0.0) {
        return 0.0;
    }
    const double r = absA / absB;
    return absB * std::sqrt(1.0 + r * r);
}

// Householder reduction of a symmetric matrix to tridiagonal form, in place: d gets the diagonal,
// e the subdiagonal (e[i] couples i - 1 and i, e[0] = 0), and the matrix ends as the accumulated
// orthogonal transform. Symmetry is checked exactly, so any rounding difference between mirrored
// elements gives false, with d, e and the matrix untouched.
bool CStdMatrix::Tred(std::vector<double>& d, std::vector<double>& e) {
    for (unsigned long i = 0; i < m_ColNum; ++i) {
        for (unsigned long j = 0; j < m_RowNum; ++j) {
            if (i >= m_RowNum || j >= m_ColNum || Get(i, j) != Get(j, i)) {
                return false;
            }
        }
    }
    const unsigned long n = m_ColNum;
    d.assign(n, 0.0);
    e.assign(n, 0.0);
    if (n == 0) {
        return true;
    }
    auto a = [this, n](unsigned long i, unsigned long j) -> double& { return m_vData[j + i * n]; };

    for (unsigned long i = n - 1; i >= 1; --i) {
        const unsigned long l = i - 1;
        double h = 0.0;
        double scale = 0.0;
        // Scaling the row by its absolute sum keeps h, a sum of squares, from overflowing or
        // underflowing.
        for (unsigned long k = 0; k <= l; ++k) {
            scale += std::fabs(a(i, k));
        }
        // With l = 0 only one element lies left of the diagonal, which is already tridiagonal; an
        // all-zero row also skips the transformation.
        if (l > 0 && scale != 0.0) {
            for (unsigned long k = 0; k <= l; ++k) {
                a(i, k) /= scale;
                h += a(i, k) * a(i, k);
            }
            double f = a(i, l);
            // g takes the sign opposite to f, so f - g adds magnitudes instead of cancelling.
            double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
            e[i] = scale * g;
            h -= f * g;
            a(i, l) = f - g;
            f = 0.0;
            // Stores u / H in the upper triangle for the accumulation phase and forms p = A u / H
            // in e, whose entries up to l are free as scratch.
            for (unsigned long j = 0; j <= l; ++j) {
                a(j, i) = a(i, j) / h;
                g = 0.0;
                for (unsigned long k = 0; k <= j; ++k) {
                    g += a(j, k) * a(i, k);
                }
                for (unsigned long k = j + 1; k <= l; ++k) {
                    g += a(k, j) * a(i, k);
                }
                e[j] = g / h;
                f += e[j] * a(i, j);
            }
            // K = u.p / 2H; q = p - K u replaces p in e, and A becomes A - q u' - u q', updated on
            // the lower triangle only.
            const double hh = f / (h + h);
            for (unsigned long j = 0; j <= l; ++j) {
                f = a(i, j);
                g = e[j] - hh * f;
                e[j] = g;
                for (unsigned long k = 0; k <= j; ++k) {
                    a(j, k) -= f * e[k] + g * a(i, k);
                }
            }
        } else {
            e[i] = a(i, l);
        }
        // d[i] holds H for now; the accumulation phase tests it for zero.
        d[i] = h;
    }
    d[0] = 0.0;
    e[0] = 0.0;
    // Second phase: multiplies the stored Householder vectors together, row by row, so the matrix
    // ends as the transform.
    for (unsigned long i = 0; i < n; ++i) {
        if (i > 0 && d[i] != 0.0) {
            for (unsigned long j = 0; j < i; ++j) {
                double g = 0.0;
                for (unsigned long k = 0; k < i; ++k) {
                    g += a(i, k) * a(k, j);
                }
                for (unsigned long k = 0; k < i; ++k) {
                    a(k, j) -= g * a(k, i);
                }
            }
        }
        d[i] = a(i, i);
        a(i, i) = 1.0;
        for (unsigned long j = 0; j < i; ++j) {
            a(j, i) = 0.0;
            a(i, j) = 0.0;
        }
    }
    return true;
}

// Eigenvalues of a symmetric matrix into d and its eigenvectors into the matrix, via Tred and then
// implicit-shift QL. Eigenvector k is the set of elements with second index k and pairs with d[k];
// the order is whatever QL produces, and Sort can order them. Returns false when Tred rejects the
// matrix or an eigenvalue needs more than kMaxQLIterations sweeps, in which case d and the matrix
// are left partly changed.
bool CStdMatrix::Eigenvectors(std::vector<double>& d) {
    std::vector<double> e;
    if (!Tred(d, e)) {
        return false;
    }
    const unsigned long n = m_ColNum;
    if (n == 0) {
        return true;
    }
    // QL needs e[i] to couple i and i + 1, while Tred's couples i - 1 and i, so everything shifts
    // down by one and the end is closed with 0.
    for (unsigned long i = 1; i < n; ++i) {
        e[i - 1] = e[i];
    }
    e[n - 1] = 0.0;

    auto z = [this, n](unsigned long i, unsigned long j) -> double& { return m_vData[j + i * n]; };
    for (unsigned long l = 0; l < n; ++l) {
        int iterations = 0;
        unsigned long m;
        do {
            // Finds the first off-diagonal e[m] from l on that is negligible, i.e. adding it to
            // its diagonal neighbours changes nothing in floating point; m == l means d[l] has
            // converged.
            for (m = l; m + 1 < n; ++m) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) + dd == dd) {
                    break;
                }
            }
            if (m == l) {
                break;
            }
            if (iterations++ == kMaxQLIterations) {
                return false;
            }
            // The shift comes from the 2x2 block at l; the sign given to r avoids cancellation in
            // the denominator.
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = py(g, 1.0);
            g = d[m] - d[l] + e[l] / (g + (g >= 0.0 ? std::fabs(r) : -std::fabs(r)));
            double s = 1.0;
            double c = 1.0;
            double p = 0.0;
            bool underflow = false;
            // Chases the bulge from m - 1 down to l with plane rotations, updating d, e and the
            // rotation coefficients; i-- > l lets the unsigned counter stop after l.
            for (unsigned long i = m; i-- > l;) {
                double f = s * e[i];
                const double b = c * e[i];
                r = py(f, g);
                e[i + 1] = r;
                if (r == 0.0) {
                    // Recover from underflow: deflate and start this eigenvalue again.
                    d[i + 1] -= p;
                    e[m] = 0.0;
                    underflow = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                // Applies each rotation to second indices i and i + 1, so the matrix accumulates
                // the eigenvectors.
                for (unsigned long k = 0; k < n; ++k) {
                    f = z(k, i + 1);
                    z(k, i + 1) = s * z(k, i) + c * f;
                    z(k, i) = c * z(k, i) - s * f;
                }
            }
            if (underflow) {
                continue;
            }
            // Finishes the sweep; the do loop repeats until e[l] is negligible.
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0;
        } while (m != l);
    }
    return true;
}

// Bubble sort of d into descending order that moves the matching vectors along: with byColumn
// nonzero those at second index j (as Eigenvectors leaves them), otherwise the blocks at first
// index j. Only the first min(count, d.size()) values take part.
bool CStdMatrix::Sort(std::vector<double>& d, signed char byColumn) {
    const unsigned long count = byColumn ? m_RowNum : m_ColNum;
    const unsigned long n = std::min<unsigned long>(count, d.size());
    // n passes are more than enough; equal values are never swapped, so ties keep their order.
    for (unsigned long pass = 0; pass < n; ++pass) {
        for (unsigned long j = 0; j + 1 < n; ++j) {
            if (d[j] < d[j + 1]) {
                std::swap(d[j], d[j + 1]);
                if (byColumn) {
                    for (unsigned long k = 0; k < m_ColNum; ++k) {
                        SwapElement(k, j, k, j + 1);
                    }
                } else {
                    for (unsigned long k = 0; k < m_RowNum; ++k) {
                        SwapElement(j, k, j + 1, k);
                    }
                }
            }
        }
    }
    return true;
}

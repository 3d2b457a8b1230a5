#pragma once

#include "foundation/CStdVector.h"

#include <vector>

// A dense matrix of doubles.
//
// Element (i, j) - mathematical row i, mathematical column j - lives at j + i * m_RowNum of
// m_vData, and products follow the ordinary rule (M * v)[i] = sum over j of M(i, j) * v[j].
// The member names use the opposite words: a "Col" is a mathematical row (the m_RowNum
// contiguous elements of one i) and a "Row" a mathematical column. So m_ColNum counts the
// mathematical rows, GetCol(i) returns mathematical row i and AddRow(v) appends a column.
//
// Sizes are the callers' contract (square matrices for the decompositions, matching
// dimensions for products). Where a caller breaks it, missing elements count as 0 and nothing
// is read or written outside the arrays.
class CStdMatrix {
public:
    CStdMatrix() = default;
    CStdMatrix(unsigned long n, unsigned long m);
    // n * m values read one mathematical row after the other; a null p gives zeros.
    CStdMatrix(unsigned long n, unsigned long m, const double* p);
    // v is taken whole as the element array; it is cut or padded with zeros to n * m.
    CStdMatrix(unsigned long n, unsigned long m, const std::vector<double>& v);
    // Square matrix with v on the diagonal.
    explicit CStdMatrix(const CStdVector& v);
    CStdMatrix(const CStdMatrix&) = default;
    CStdMatrix(CStdMatrix&&) noexcept = default;
    CStdMatrix& operator=(const CStdMatrix&) = default;
    CStdMatrix& operator=(CStdMatrix&&) noexcept = default;
    virtual ~CStdMatrix() = default;

    // out[k] = the 3x3 product of in[k], for k < n.
    virtual void FastMulv3x3(const CStdVector* in, CStdVector* out, unsigned long n) const;
    // The first nine elements taken as a row-major 3x3 matrix, whatever the dimensions; the
    // two-argument form writes into the caller's vector so that per-pixel work allocates nothing.
    void FastMulv3x3(const CStdVector& in, CStdVector& out) const;
    CStdVector FastMulv3x3(const CStdVector& in) const;

    static CStdMatrix IdentityMatrix(unsigned long n);

    unsigned long GetColNum() const { return m_ColNum; }
    unsigned long GetRowNum() const { return m_RowNum; }

    // No bounds test.
    double Get(unsigned long i, unsigned long j) const { return m_vData[j + i * m_RowNum]; }
    void Set(unsigned long i, unsigned long j, double v) { m_vData[j + i * m_RowNum] = v; }
    void SwapElement(unsigned long i1, unsigned long j1, unsigned long i2, unsigned long j2);

    CStdVector GetCol(unsigned long i) const; // mathematical row i
    CStdVector GetRow(unsigned long j) const; // mathematical column j
    void SetCol(unsigned long i, const CStdVector& v);
    void SetRow(unsigned long j, const CStdVector& v);
    void AddRow(const CStdVector& v); // appends a mathematical column
    void AddCol(const CStdVector& v); // appends a mathematical row

    void Clear();
    void ZeroClear();
    CStdMatrix Transpose() const;

    CStdMatrix& operator+=(const double& v);
    CStdMatrix& operator-=(const double& v);
    CStdMatrix& operator*=(const double& v);
    CStdMatrix& operator/=(const double& v);
    CStdMatrix operator+(double v) const;
    CStdMatrix operator-(double v) const;
    CStdMatrix operator*(double v) const;
    CStdMatrix operator/(double v) const;

    CStdMatrix& operator+=(const CStdMatrix& o);
    CStdMatrix& operator-=(const CStdMatrix& o);
    CStdMatrix operator+(const CStdMatrix& o) const;
    CStdMatrix operator-(const CStdMatrix& o) const;

    CStdVector operator*(const CStdVector& v) const;
    CStdMatrix operator*(const CStdMatrix& b) const;
    CStdMatrix& operator*=(const CStdMatrix& b);

    // Crout's method with implicit partial pivoting, in place. Returns the permutation parity
    // (+1 or -1; +1 for the empty matrix, which has no row to exchange), or 0 for a matrix with
    // an all-zero row (or one that is not square), which is left unchanged. A zero pivot is
    // replaced by a small one so that the decomposition completes.
    double LUDecomp();
    // Solves with the stored decomposition, b replaced by the solution. False, with b unchanged,
    // when there is no decomposition or b does not have one entry per row.
    bool LUSubst(std::vector<double>& b);
    // Replaces the matrix by its inverse. A singular square matrix is not reported: its inverse
    // comes out with large finite elements (an all-zero row leaves the matrix unchanged).
    // False, with the matrix unchanged, only for a matrix that is not square.
    bool Inverse();
    // Gauss-Jordan elimination in place (the contents are destroyed); 0 when no pivot of
    // magnitude 1e-5 or more exists or the matrix is not square.
    double Det();

    // sqrt(a^2 + b^2) without overflow.
    static double py(double a, double b);
    // Householder reduction of a symmetric matrix to tridiagonal form: d the diagonal, e the
    // sub-diagonal (e[0] = 0), the matrix the accumulated transformation. False, with nothing
    // changed, when the matrix is not exactly symmetric.
    bool Tred(std::vector<double>& d, std::vector<double>& e);
    // Eigenvalues into d (in no particular order) and the eigenvector of d[k] into mathematical
    // column k. False when the matrix is not symmetric or an eigenvalue does not converge.
    bool Eigenvectors(std::vector<double>& d);
    // Stable descending sort of d, moving the mathematical columns (byColumn) or rows along.
    bool Sort(std::vector<double>& d, signed char byColumn);

protected:
    // The first nine elements, or a zero-padded copy of them in scratch when there are fewer.
    const double* Elements3x3(double* scratch) const;

private:
    // Substitution with the stored decomposition: t (n entries) becomes the solution for the
    // right-hand side b (n entries, not aliasing t).
    void SolveLU(const double* b, double* t) const;

protected:
    std::vector<double> m_vData;
    unsigned long m_ColNum = 0; // mathematical rows
    unsigned long m_RowNum = 0; // mathematical columns
    // Row permutation of the last LU decomposition: stored row k came from row m_Index[k].
    std::vector<double> m_Index;
    char m_fLUDecomp = 0;
};

/*
 * Implements the vector arithmetic. In-place scalar operations rewrite every element through
 * applyScalar, in-place pairwise operations go through applyPair, which walks only the shared
 * length, and each non-mutating operator copies *this and applies its compound form. Products,
 * norm, extremes and the sample statistics build on InnerProduct and the element array. The
 * scalar-first free operators copy the vector and keep the scalar as the left operand.
 */
#include "foundation/CStdVector.h"

#include <algorithm>
#include <cmath>

namespace {

// The length an operation with a second vector walks: this vector's, but never past the other.
unsigned long pairLength(const CStdVector& a, const CStdVector& b) {
    return std::min(a.GetDim(), b.GetDim());
}

// Rewrites each element in place through the array reference that GetData returns, and returns v
// so that the compound operators can return *this.
template <typename Op> CStdVector& applyScalar(CStdVector& v, Op op) {
    for (double& e : v.GetData()) {
        e = op(e);
    }
    return v;
}

// Elements of a at or past b's length keep their values: {1, 2, 3} += {10, 20} gives {11, 22, 3}.
template <typename Op> CStdVector& applyPair(CStdVector& a, const CStdVector& b, Op op) {
    const unsigned long n = pairLength(a, b);
    for (unsigned long k = 0; k < n; ++k) {
        a[k] = op(a[k], b[k]);
    }
    return a;
}

} // namespace

CStdVector::CStdVector(unsigned long n, const double* p) {
    // A null p gives n zeros, since resize value-initialises; otherwise p must hold n values.
    if (p) {
        m_vData.assign(p, p + n);
    } else {
        m_vData.resize(n);
    }
}

CStdVector::CStdVector(const std::vector<unsigned short>& s, unsigned short d) {
    // With s = {100, 200}, d = 100 gives {1, 2} and d = 0 gives {100, 200}.
    const double div = d == 0 ? 1.0 : static_cast<double>(d);
    m_vData.resize(s.size());
    for (std::size_t k = 0; k < s.size(); ++k) {
        m_vData[k] = static_cast<double>(s[k]) / div;
    }
}

void CStdVector::SetData(const std::vector<double>& v) {
    m_vData = v;
}

void CStdVector::Fill(double v) {
    applyScalar(*this, [v](double) { return v; });
}

void CStdVector::LimitMin(double v) {
    // A NaN element fails the comparison and stays NaN; LimitMax behaves the same way.
    applyScalar(*this, [v](double e) { return e < v ? v : e; });
}

void CStdVector::LimitMax(double v) {
    applyScalar(*this, [v](double e) { return e > v ? v : e; });
}

CStdVector& CStdVector::operator+=(double v) {
    return applyScalar(*this, [v](double e) { return e + v; });
}

CStdVector& CStdVector::operator-=(double v) {
    return applyScalar(*this, [v](double e) { return e - v; });
}

CStdVector& CStdVector::operator*=(double v) {
    return applyScalar(*this, [v](double e) { return e * v; });
}

CStdVector& CStdVector::operator/=(double v) {
    return applyScalar(*this, [v](double e) { return e / v; });
}

CStdVector CStdVector::operator+(double v) const {
    // Works on a copy, so *this is left untouched.
    return CStdVector(*this) += v;
}
CStdVector CStdVector::operator-(double v) const {
    return CStdVector(*this) -= v;
}
CStdVector CStdVector::operator*(double v) const {
    return CStdVector(*this) *= v;
}
CStdVector CStdVector::operator/(double v) const {
    return CStdVector(*this) /= v;
}

CStdVector& CStdVector::operator+=(const CStdVector& o) {
    return applyPair(*this, o, [](double a, double b) { return a + b; });
}

CStdVector& CStdVector::operator-=(const CStdVector& o) {
    return applyPair(*this, o, [](double a, double b) { return a - b; });
}

CStdVector& CStdVector::operator*=(const CStdVector& o) {
    return applyPair(*this, o, [](double a, double b) { return a * b; });
}

CStdVector& CStdVector::operator/=(const CStdVector& o) {
    return applyPair(*this, o, [](double a, double b) { return a / b; });
}

CStdVector CStdVector::operator+(const CStdVector& o) const {
    return CStdVector(*this) += o;
}
CStdVector CStdVector::operator-(const CStdVector& o) const {
    return CStdVector(*this) -= o;
}
CStdVector CStdVector::operator*(const CStdVector& o) const {
    return CStdVector(*this) *= o;
}
CStdVector CStdVector::operator/(const CStdVector& o) const {
    return CStdVector(*this) /= o;
}

double CStdVector::InnerProduct(const CStdVector& o) const {
    const unsigned long n = pairLength(*this, o);
    double sum = 0.0;
    for (unsigned long k = 0; k < n; ++k) {
        sum += m_vData[k] * o[k];
    }
    return sum;
}

CStdVector CStdVector::OuterProduct(const CStdVector& o) const {
    // Missing components read as 0 and components past the third are ignored: (1, 0, 0) × (0, 1,
    // 0) gives (0, 0, 1).
    auto at = [](const CStdVector& v, unsigned long k) { return k < v.GetDim() ? v[k] : 0.0; };
    const double t0 = at(*this, 0), t1 = at(*this, 1), t2 = at(*this, 2);
    const double o0 = at(o, 0), o1 = at(o, 1), o2 = at(o, 2);
    CStdVector r(3);
    r[0] = t1 * o2 - t2 * o1;
    r[1] = t2 * o0 - t0 * o2;
    r[2] = t0 * o1 - t1 * o0;
    return r;
}

double CStdVector::GetNorm() const {
    return std::sqrt(InnerProduct(*this));
}

void CStdVector::Normalize() {
    const double norm = GetNorm();
    // Skipping a zero norm keeps 0 / 0 from turning every element into NaN.
    if (norm != 0.0) {
        *this /= norm;
    }
}

double CStdVector::GetMaxValue() const {
    // The empty test is needed because GetMaxIndex returns 0 even for an empty vector, and element
    // 0 does not exist then.
    return IsEmpty() ? 0.0 : m_vData[GetMaxIndex()];
}

double CStdVector::GetMinValue() const {
    return IsEmpty() ? 0.0 : m_vData[GetMinIndex()];
}

unsigned long CStdVector::GetMaxIndex() const {
    unsigned long best = 0;
    for (unsigned long k = 1; k < GetDim(); ++k) {
        // The strict comparison keeps the first of equal extremes: {3, 5, 5} gives index 1.
        if (m_vData[k] > m_vData[best]) {
            best = k;
        }
    }
    return best;
}

unsigned long CStdVector::GetMinIndex() const {
    unsigned long best = 0;
    for (unsigned long k = 1; k < GetDim(); ++k) {
        if (m_vData[k] < m_vData[best]) {
            best = k;
        }
    }
    return best;
}

bool CStdVector::operator==(const CStdVector& o) const {
    // Only this vector's length is compared, so a longer o with the same leading elements counts
    // as equal: {1, 2} == {1, 2, 3} is true while {1, 2, 3} == {1, 2} is false.
    if (o.GetDim() < GetDim()) {
        return false;
    }
    for (unsigned long k = 0; k < GetDim(); ++k) {
        if (m_vData[k] != o[k]) {
            return false;
        }
    }
    return true;
}

double CStdVector::GetTotal() const {
    double sum = 0.0;
    for (double e : m_vData) {
        sum += e;
    }
    return sum;
}

double CStdVector::GetAverage() const {
    return GetTotal() / static_cast<double>(GetDim());
}

double CStdVector::GetVariance() const {
    const double n = static_cast<double>(GetDim());
    const double mean = GetAverage();
    // The sum of squares less n times the squared mean, over n - 1: {1, 2, 3} gives (14 - 3 · 4) /
    // 2 = 1.
    return (InnerProduct(*this) - n * mean * mean) / (n - 1.0);
}

double CStdVector::GetCovariance(const CStdVector& o) const {
    const double n = static_cast<double>(GetDim());
    double otherTotal = 0.0;
    // o's total covers only the shared length, while n is this vector's length; {1, 2, 3} with
    // itself gives (14 - 3 · 2 · 2) / 2 = 1.
    for (unsigned long k = 0; k < pairLength(*this, o); ++k) {
        otherTotal += o[k];
    }
    return (InnerProduct(o) - n * GetAverage() * (otherTotal / n)) / (n - 1.0);
}

CStdVector operator+(double x, const CStdVector& v) {
    CStdVector r(v);
    for (double& e : r.GetData()) {
        e = x + e;
    }
    return r;
}

// Element k becomes x - v[k], the reverse of the member form: 1 - {2, 3} gives {-1, -2}.
CStdVector operator-(double x, const CStdVector& v) {
    CStdVector r(v);
    for (double& e : r.GetData()) {
        e = x - e;
    }
    return r;
}

CStdVector operator*(double x, const CStdVector& v) {
    CStdVector r(v);
    for (double& e : r.GetData()) {
        e = x * e;
    }
    return r;
}

// Element k becomes x / v[k]: 6 / {2, 3} gives {3, 2}.
CStdVector operator/(double x, const CStdVector& v) {
    CStdVector r(v);
    for (double& e : r.GetData()) {
        e = x / e;
    }
    return r;
}

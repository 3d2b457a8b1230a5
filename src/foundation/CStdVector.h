#pragma once

#include "foundation/SmallVector.h"

#include <vector>

// A dense vector of doubles and the base of every colour value. Colour values are made and
// dropped per pixel, so up to four elements live inside the object and never touch the heap.
//
// Operations with a second vector walk this vector's length; callers pass vectors of equal
// length. A shorter second vector is never read past its end: the walk stops at its length.
class CStdVector {
public:
    // The element array: contiguous, indexable, convertible to std::vector<double>.
    using DataArray = qv::SmallVector<double, 4>;

    CStdVector() {}
    explicit CStdVector(unsigned long n) : m_vData(n) {}
    CStdVector(unsigned long n, double v) : m_vData(n, v) {}
    CStdVector(unsigned long n, const double* p);
    CStdVector(const std::vector<double>& v) : m_vData(v) {}
    // Element k = s[k] / d; a divisor of 0 is taken as 1.
    CStdVector(const std::vector<unsigned short>& s, unsigned short d);
    CStdVector(const CStdVector&) = default;
    CStdVector(CStdVector&&) noexcept = default;
    CStdVector& operator=(const CStdVector&) = default;
    CStdVector& operator=(CStdVector&&) noexcept = default;

    // Replaces the whole element array; the colour values take only their three components.
    virtual void SetData(const std::vector<double>& v);
    virtual ~CStdVector() = default;

    DataArray& GetData() { return m_vData; }
    DataArray GetData() const { return m_vData; }

    // No bounds test.
    double& operator[](unsigned long i) { return m_vData[i]; }
    double operator[](unsigned long i) const { return m_vData[i]; }

    unsigned long GetDim() const { return static_cast<unsigned long>(m_vData.size()); }
    bool IsEmpty() const { return m_vData.empty(); }

    void Fill(double v);
    void LimitMin(double v);
    void LimitMax(double v);

    CStdVector& operator+=(double v);
    CStdVector& operator-=(double v);
    CStdVector& operator*=(double v);
    CStdVector& operator/=(double v);
    CStdVector operator+(double v) const;
    CStdVector operator-(double v) const;
    CStdVector operator*(double v) const;
    CStdVector operator/(double v) const;

    CStdVector& operator+=(const CStdVector& o);
    CStdVector& operator-=(const CStdVector& o);
    CStdVector& operator*=(const CStdVector& o);
    CStdVector& operator/=(const CStdVector& o);
    CStdVector operator+(const CStdVector& o) const;
    CStdVector operator-(const CStdVector& o) const;
    CStdVector operator*(const CStdVector& o) const;
    CStdVector operator/(const CStdVector& o) const;

    double InnerProduct(const CStdVector& o) const;
    // The three-dimensional cross product this × o; missing components count as 0.
    CStdVector OuterProduct(const CStdVector& o) const;

    double GetNorm() const;
    // A vector of norm 0 is left unchanged.
    void Normalize();

    // 0 for an empty vector; the indices name the first extreme element.
    double GetMaxValue() const;
    double GetMinValue() const;
    unsigned long GetMaxIndex() const;
    unsigned long GetMinIndex() const;

    // Exact comparison over this vector's length; a shorter other vector is unequal.
    bool operator==(const CStdVector& o) const;
    bool operator!=(const CStdVector& o) const { return !(*this == o); }

    double GetTotal() const;
    double GetAverage() const;
    // Sample variance and covariance (divided by length - 1).
    double GetVariance() const;
    double GetCovariance(const CStdVector& o) const;

protected:
    DataArray m_vData;
};

// Scalar first: element k = x op v[k].
CStdVector operator+(double x, const CStdVector& v);
CStdVector operator-(double x, const CStdVector& v);
CStdVector operator*(double x, const CStdVector& v);
CStdVector operator/(double x, const CStdVector& v);

#pragma once

#include "foundation/CPointD.h"

// A straight line: y = m_a * x + m_b, or the vertical line x = m_c when m_fVert is set (then
// m_a and m_b are 0; for any other line m_c is 0).
class CLinearFunction {
public:
    CLinearFunction() = default;
    CLinearFunction(double a, double b);
    CLinearFunction(double a, const CPointD& p);
    explicit CLinearFunction(double c);
    CLinearFunction(const CPointD& p1, const CPointD& p2);
    CLinearFunction(const CLinearFunction&) = default;
    CLinearFunction& operator=(const CLinearFunction&) = default;
    virtual ~CLinearFunction() = default;

    void Make(double a, double b);
    // Slope a through p.
    void Make(double a, const CPointD& p);
    // The vertical line x = c.
    void Make(double c);
    // The line through two points; two equal points leave the line as it was.
    void Make(const CPointD& p1, const CPointD& p2);

    // False for a vertical line.
    bool GetInclination(double& a) const;
    void GetParallel(const CPointD& p, CLinearFunction& out) const;
    // False when the lines do not cross in one point (both vertical, or equal slopes).
    bool GetIntersection(const CLinearFunction& other, CPointD& p) const;

    double m_a = 0.0;
    double m_b = 0.0;
    double m_c = 0.0;
    bool m_fVert = false;
};

/*
 * Builds and queries straight lines held either as slope and intercept or as a vertical position.
 * Each constructor delegates to a Make overload, and the point-based overloads end in the
 * two-number Make or the vertical Make, so m_fVert and the unused fields always agree.
 */
#include "foundation/CLinearFunction.h"

CLinearFunction::CLinearFunction(double a, double b) {
    Make(a, b);
}

CLinearFunction::CLinearFunction(double a, const CPointD& p) {
    Make(a, p);
}

CLinearFunction::CLinearFunction(double c) {
    Make(c);
}

CLinearFunction::CLinearFunction(const CPointD& p1, const CPointD& p2) {
    Make(p1, p2);
}

void CLinearFunction::Make(double a, double b) {
    m_a = a;
    m_b = b;
    m_c = 0.0;
    m_fVert = false;
}

void CLinearFunction::Make(double a, const CPointD& p) {
    // Solves the intercept from p: slope 2 through (1, 5) gives b = 5 - 2 * 1 = 3.
    Make(a, p.y - a * p.x);
}

void CLinearFunction::Make(double c) {
    m_a = 0.0;
    m_b = 0.0;
    m_c = c;
    m_fVert = true;
}

void CLinearFunction::Make(const CPointD& p1, const CPointD& p2) {
    if (p1 == p2) {
        return;
    }
    const double x1 = p1.x;
    const double y1 = p1.y;
    const double x2 = p2.x;
    const double y2 = p2.y;
    if (x1 == x2) {
        Make(x1);
    } else if (y1 == y2) {
        Make(0.0, y1);
    } else {
        // Two-point form: through (0, 1) and (2, 5), slope = (1 - 5) / (0 - 2) = 2 and intercept =
        // (0 * 5 - 2 * 1) / (0 - 2) = 1.
        Make((y1 - y2) / (x1 - x2), (x1 * y2 - x2 * y1) / (x1 - x2));
    }
}

bool CLinearFunction::GetInclination(double& a) const {
    if (m_fVert) {
        return false;
    }
    a = m_a;
    return true;
}

void CLinearFunction::GetParallel(const CPointD& p, CLinearFunction& out) const {
    if (m_fVert) {
        out.Make(p.x);
    } else {
        out.Make(m_a, p);
    }
}

bool CLinearFunction::GetIntersection(const CLinearFunction& other, CPointD& p) const {
    if (m_fVert && other.m_fVert) {
        return false;
    }
    if (m_fVert) {
        // The vertical line fixes x, and the other line's equation supplies y.
        p = CPointD(m_c, other.m_a * m_c + other.m_b);
        return true;
    }
    if (other.m_fVert) {
        p = CPointD(other.m_c, m_a * other.m_c + m_b);
        return true;
    }
    if (m_a == other.m_a) {
        return false;
    }
    const double d = m_a - other.m_a;
    p = CPointD(-(m_b - other.m_b) / d, (m_a * other.m_b - other.m_a * m_b) / d);
    return true;
}

/*
 * Collects points and, on request, normalises them so that the first point becomes (0, 0) and the
 * last becomes (1, 1). It then grid-searches for the exponent g of y = x^g with the least squared
 * error. The points are rewritten in place, but a later call leaves them as they are, because
 * normalising already normalised points changes nothing.
 */
#include "foundation/CExponential.h"

#include <cmath>

void CExponential::AddData(double x, double y) {
    m_vPoints.emplace_back(x, y);
}

void CExponential::AddData(std::pair<double, double> point) {
    m_vPoints.push_back(point);
}

void CExponential::RemoveAll() {
    m_vPoints.clear();
}

double CExponential::GetExponential(double start, double end, double step) {
    double best = 1.0;
    if (m_vPoints.size() < 2) {
        return best;
    }
    const auto [x0, y0] = m_vPoints.front();
    const auto [x1, y1] = m_vPoints.back();
    for (auto& [x, y] : m_vPoints) {
        x = (x - x0) / (x1 - x0);
        y = (y - y0) / (y1 - y0);
    }

    double bestError = 1e99;
    for (double g = start; g < end;) {
        double error = 0.0;
        for (const auto& [x, y] : m_vPoints) {
            const double d = y - std::pow(x, g);
            error += d * d;
        }
        if (error < bestError) {
            best = g;
            bestError = error;
        }
        const double next = g + step;
        if (!(next > g)) {
            break;
        }
        g = next;
    }
    return best;
}

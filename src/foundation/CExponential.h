#pragma once

#include <utility>
#include <vector>

// Finds the exponent g of the power curve y = x^g that best fits a set of points after they are
// normalised by the first and the last point added.
class CExponential {
public:
    CExponential() = default;
    CExponential(const CExponential&) = default;
    CExponential& operator=(const CExponential&) = default;
    virtual ~CExponential() = default;

    void AddData(double x, double y);
    void AddData(std::pair<double, double> point);
    void RemoveAll();

    // Normalises the stored points in place (they stay normalised), then tries g = start,
    // start + step, ... while g < end and returns the g with the smallest squared error; 1.0
    // when no g is tried or fewer than two points are stored. A step that does not advance g
    // ends the search instead of looping forever.
    double GetExponential(double start, double end, double step);

    std::vector<std::pair<double, double>> m_vPoints;
};

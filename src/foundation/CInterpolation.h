#pragma once

#include <cstddef>
#include <set>
#include <vector>

// A one-dimensional table of points, evaluated by a natural cubic spline (after
// MakeSplineTable) or piecewise-linearly. Points are kept in ascending x; the first point added
// for an x stays.
class CInterpolation {
public:
    class MyTable {
    public:
        MyTable() = default;
        MyTable(double px, double py) : x(px), y(py) {}
        MyTable(const MyTable&) = default;
        MyTable& operator=(const MyTable&) = default;
        virtual ~MyTable() = default;

        double x = 0.0;
        double y = 0.0;
    };

    class less_Table {
    public:
        less_Table() = default;
        less_Table(const less_Table&) = default;
        less_Table& operator=(const less_Table&) = default;
        virtual ~less_Table() = default;

        bool operator()(const MyTable& a, const MyTable& b) const { return a.x < b.x; }
    };

    CInterpolation() = default;
    CInterpolation(const CInterpolation&) = default;
    CInterpolation& operator=(const CInterpolation&) = default;
    virtual ~CInterpolation() = default;

    // Inserts the point unless its x is already present. A NaN x is ignored: it has no place
    // in the order.
    void AddTableData(double x, double y);
    void ClearTableData();
    // Computes the natural cubic spline of the current points; call after the last
    // AddTableData and before DoSpline.
    void MakeSplineTable();

    // The spline value at x; beyond the end points the end intervals' cubics continue. With no
    // prepared spline it gives 0, and with a single point that point's y.
    double DoSpline(double x) const;
    // DoSpline at each of n points, bit for bit, but walking the intervals from one point to the
    // next instead of searching for each: much faster for the ascending points of a table.
    void DoSplineMany(const double* xs, std::size_t n, double* out) const;
    // Piecewise-linear value at x, held constant beyond the end points; 0 without points.
    double DoLinear(double x) const;
    // Piecewise-linear value at x with the end segments extended; with fewer than two points,
    // the same as DoLinear.
    double DoLinearWithouLimits(double x) const;

    double m_MinX = 0.0;
    double m_MaxX = 0.0;
    std::set<MyTable, less_Table> m_Table;
    std::vector<double> m_vSpline;
    std::vector<MyTable> m_vTable;

private:
    // The cubic of interval [lo, lo + 1] at x.
    double segmentValue(std::size_t lo, double x) const;
};

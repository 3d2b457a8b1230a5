#pragma once

#include "foundation/Point16.h"

#include <cstdint>

// The plain record of a point of two doubles; the tone curve keeps its free points in it.
struct _POINTD {
    double x = 0.0;
    double y = 0.0;

    _POINTD() = default;
    _POINTD(double px, double py) : x(px), y(py) {}
    _POINTD(const _POINTD&) = default;
    _POINTD& operator=(const _POINTD&) = default;
    virtual ~_POINTD() = default;
};

// A point of two doubles with simple arithmetic; curve points and marks are normalised to 0 … 1.
class CPointD : public _POINTD {
public:
    CPointD() = default;
    CPointD(double px, double py) : _POINTD(px, py) {}
    // (a / d, b / d) computed in double.
    CPointD(int a, int b, int d);
    CPointD(const _POINTD& p) : _POINTD(p) {}
    CPointD(const CPointD&) = default;
    CPointD& operator=(const CPointD&) = default;
    CPointD& operator=(const _POINTD& p);
    ~CPointD() override = default;

    CPointD operator+(const CPointD& p) const { return CPointD(x + p.x, y + p.y); }
    CPointD operator*(const int& k) const { return CPointD(x * k, y * k); }
    CPointD operator/(const int& k) const { return CPointD(x / k, y / k); }
    CPointD& operator/=(const int& k);

    // Exact comparison of both coordinates.
    bool operator==(const _POINTD& p) const { return x == p.x && y == p.y; }
    // An exact match, so that C++20's reversed candidates leave no ambiguity between two points.
    bool operator==(const CPointD& p) const { return x == p.x && y == p.y; }
    bool operator!=(const _POINTD& p) const { return !(*this == p); }

    // Scales a point in 0 … 1 to a width x height pixel area: h = x * width and v = y * height,
    // each truncated toward zero and cut to 16 bits.
    qv::Point16 Mult(uint32_t width, uint32_t height) const;
};

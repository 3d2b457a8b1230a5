/*
 * Applies this 3x3 matrix to colours: RGB to XYZ, XYZ back to RGB, RGB to RGB, RGB to the single
 * second output channel, and a test of whether XYZ values land near the 16-bit working range. Each
 * batch call fetches the nine elements once through Elements3x3 into a local scratch array and
 * then loops over the n inputs. Results that become pixels are passed through qv::toChannel16,
 * while XYZ and Y results stay as doubles. A null input or output array makes a batch call return
 * without writing anything, and n of 0 writes nothing. The single-value overloads are batches of
 * one.
 */
#include "foundation/CRGBMatrix.h"

#include "foundation/NumberConv.h"

#include <algorithm>

namespace {

// A colour counts as representable in the working space while no channel falls this far or
// further outside 0 ... 65535.
constexpr double kGamutMargin = 256.0;
// Both limits are exclusive in CheckXYZRange, so a channel of exactly -256 or 65791 counts as
// outside, while -255.9 counts as inside.
constexpr double kGamutLow = -kGamutMargin;
constexpr double kGamutHigh = 65535.0 + kGamutMargin;

// The nine elements held in locals, so that writes through the output cannot force reloads.
struct Elements {
    double e[9];

    explicit Elements(const double* src) { std::copy(src, src + 9, e); }

    void apply(double a, double b, double c, double& o0, double& o1, double& o2) const {
        // The elements are row-major: row 0 (e[0..2]) gives the first output channel. With the
        // identity, (a, b, c) comes out unchanged.
        o0 = a * e[0] + b * e[1] + c * e[2];
        o1 = a * e[3] + b * e[4] + c * e[5];
        o2 = a * e[6] + b * e[7] + c * e[8];
    }

    // Maps a run of three-channel values to 16-bit pixels; channels(value, a, b, c) splits one value.
    template <typename In, typename Channels>
    void toPixels(const In* in, RGBColor* out, unsigned long n, Channels channels) const {
        for (unsigned long k = 0; k < n; ++k) {
            double a, b, c, r, g, bl;
            channels(in[k], a, b, c);
            apply(a, b, c, r, g, bl);
            out[k] = RGBColor{qv::toChannel16(r), qv::toChannel16(g), qv::toChannel16(bl)};
        }
    }
};

} // namespace

// A new matrix is the 3x3 identity, so every conversion passes values through unchanged until
// another matrix is assigned.
CRGBMatrix::CRGBMatrix() : CStdMatrix(IdentityMatrix(3)) {}

CRGBMatrix& CRGBMatrix::operator=(const CStdMatrix& m) {
    if (this != &m) {
        CStdMatrix::operator=(m);
    }
    return *this;
}

// CalcCol0, CalcCol1 and CalcCol2 give one output channel each, from element rows 0, 1 and 2,
// matching o0, o1 and o2 in apply. Each call fetches the elements again.
double CRGBMatrix::CalcCol0(double a, double b, double c) const {
    double scratch[9];
    const double* e = Elements3x3(scratch);
    return a * e[0] + b * e[1] + c * e[2];
}

double CRGBMatrix::CalcCol1(double a, double b, double c) const {
    double scratch[9];
    const double* e = Elements3x3(scratch);
    return a * e[3] + b * e[4] + c * e[5];
}

double CRGBMatrix::CalcCol2(double a, double b, double c) const {
    double scratch[9];
    const double* e = Elements3x3(scratch);
    return a * e[6] + b * e[7] + c * e[8];
}

void CRGBMatrix::RGB_TO_XYZ(const RGBColor* in, CCIEXYZ* out, unsigned long n) const {
    if (!in || !out) {
        return;
    }
    double scratch[9];
    const Elements m(Elements3x3(scratch));
    for (unsigned long k = 0; k < n; ++k) {
        double x, y, z;
        m.apply(in[k].red, in[k].green, in[k].blue, x, y, z);
        qv::setComponents(out[k], x, y, z);
    }
}

void CRGBMatrix::RGB_TO_XYZ(const RGBColor& in, CCIEXYZ& out) const {
    RGB_TO_XYZ(&in, &out, 1);
}

CCIEXYZ CRGBMatrix::RGB_TO_XYZ(const RGBColor& in) const {
    CCIEXYZ out;
    RGB_TO_XYZ(&in, &out, 1);
    return out;
}

void CRGBMatrix::XYZ_TO_RGB(const CCIEXYZ* in, RGBColor* out, unsigned long n) const {
    if (!in || !out) {
        return;
    }
    double scratch[9];
    Elements(Elements3x3(scratch))
        .toPixels(in, out, n, [](const CCIEXYZ& v, double& a, double& b, double& c) {
            // The three XYZ components are read in index order 0, 1, 2 as the matrix's inputs.
            a = v[0];
            b = v[1];
            c = v[2];
        });
}

void CRGBMatrix::XYZ_TO_RGB(const CCIEXYZ& in, RGBColor& out) const {
    XYZ_TO_RGB(&in, &out, 1);
}

RGBColor CRGBMatrix::XYZ_TO_RGB(const CCIEXYZ& in) const {
    RGBColor out{};
    XYZ_TO_RGB(&in, &out, 1);
    return out;
}

void CRGBMatrix::RGB_TO_RGB(const RGBColor* in, RGBColor* out, unsigned long n) const {
    if (!in || !out) {
        return;
    }
    double scratch[9];
    Elements(Elements3x3(scratch))
        .toPixels(in, out, n, [](const RGBColor& p, double& a, double& b, double& c) {
            a = p.red;
            b = p.green;
            c = p.blue;
        });
}

void CRGBMatrix::RGB_TO_RGB(const RGBColor& in, RGBColor& out) const {
    RGB_TO_RGB(&in, &out, 1);
}

RGBColor CRGBMatrix::RGB_TO_RGB(const RGBColor& in) const {
    RGBColor out{};
    RGB_TO_RGB(&in, &out, 1);
    return out;
}

void CRGBMatrix::RGB_TO_Y(const RGBColor* in, double* out, unsigned long n) const {
    if (!in || !out) {
        return;
    }
    double scratch[9];
    const double* src = Elements3x3(scratch);
    // Only the middle element row is used, which is the second channel of RGB_TO_XYZ. With the
    // identity matrix, the result is simply the green value.
    const double e3 = src[3], e4 = src[4], e5 = src[5];
    for (unsigned long k = 0; k < n; ++k) {
        out[k] = in[k].red * e3 + in[k].green * e4 + in[k].blue * e5;
    }
}

double CRGBMatrix::RGB_TO_Y(const RGBColor& in) const {
    double y = 0.0;
    RGB_TO_Y(&in, &y, 1);
    return y;
}

void CRGBMatrix::CheckXYZRange(const CCIEXYZ* in, bool* inside, unsigned long n) const {
    if (!in || !inside) {
        return;
    }
    double scratch[9];
    const Elements m(Elements3x3(scratch));
    auto within = [](double v) { return v > kGamutLow && v < kGamutHigh; };
    for (unsigned long k = 0; k < n; ++k) {
        double r, g, b;
        m.apply(in[k][0], in[k][1], in[k][2], r, g, b);
        // One flag is written per input colour. A colour is inside only when all three converted
        // channels pass the test, so a single channel at 70000 marks it outside.
        inside[k] = within(r) && within(g) && within(b);
    }
}

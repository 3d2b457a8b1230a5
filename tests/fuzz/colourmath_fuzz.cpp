// Feeds arbitrary doubles (NaN, infinities, huge and denormal values) through the colour
// conversions, colour differences, colour-temperature functions and small matrix
// decompositions. Nothing may crash or convert a double to an integer out of range.
#include "foundation/CColorTemperature.h"
#include "foundation/CRGBMatrix.h"
#include "foundation/CStdMatrix.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Takes consecutive 8-byte doubles from the input as raw bits, so NaN and infinities arrive
// unchanged. Once fewer than eight bytes remain, each call returns 0.0 and consumes nothing.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    double next() {
        double v = 0.0;
        if (m_pos + sizeof v <= m_size) {
            std::memcpy(&v, m_data + m_pos, sizeof v);
            m_pos += sizeof v;
        }
        return v;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Results are stored into a volatile so that none of the calls feeding them can be skipped.
volatile double g_sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const CCIEXYZ xyz(in.next(), in.next(), in.next());
    const CCIEXYZ white(in.next(), in.next(), in.next());
    const CCIELab lab = xyz.GetCIELab(white);
    const CCIELab other(in.next(), in.next(), in.next());
    g_sink = lab.GetCIEXYZ(white)[0] + lab.GetCIELCh()[2] + xyz.GetCIEYxy().GetCIEXYZ()[2];
    g_sink = lab.DeltaE(other) + lab.DeltaE94(other) + lab.DeltaE94CMC(other, 2, 1) +
             lab.DeltaE2000(other, 1, 1, 1);

    const double x = in.next();
    const double y = in.next();
    const double dist = in.next();
    unsigned short T = 0;
    double d = 0.0;
    // T and d come out of GetTempFromXY and go straight back into GetXYFromTemp, so the inverse
    // sees whatever the forward conversion produced.
    CCIEXYZ::GetTempFromXY(x, y, T, d);
    double px = 0.0, py = 0.0;
    CCIEXYZ::GetXYFromTemp(T, dist, px, py);
    const CColorTemperature fromXY(_CIExy{x, y});
    // T is unsigned, so T − 1000 as an int can be negative: T = 0 gives -1000.
    g_sink = fromXY.m_Distance + CCIELab::GetLabFromTemp(static_cast<int>(T) - 1000)[0];
    // T % 70 keeps the third argument in 0..69.
    g_sink = CCIEXYZ::DIST(x, y, static_cast<int>(T % 70));
    CCIEXYZ::CalcColorTemperatureOnLine(x, y, static_cast<int>(T % 70), T, d);

    std::vector<double> elements(9);
    for (double& e : elements) {
        e = in.next();
    }
    // The same nine input doubles feed the RGB matrix and each decomposition below.
    const CRGBMatrix rgb(CStdMatrix(3, 3, elements));
    RGBColor pixel = rgb.XYZ_TO_RGB(xyz);
    pixel = rgb.RGB_TO_RGB(pixel);
    bool inside = false;
    rgb.CheckXYZRange(&xyz, &inside, 1);

    CStdMatrix inverse(3, 3, elements);
    inverse.Inverse();
    CStdMatrix det(3, 3, elements);
    g_sink = det.Det();
    // Adding a matrix to its transpose gives a symmetric matrix for Eigenvectors. For example,
    // elements (0,1) = a and (1,0) = b both become a + b.
    CStdMatrix symmetric = CStdMatrix(3, 3, elements) + CStdMatrix(3, 3, elements).Transpose();
    std::vector<double> eigen;
    symmetric.Eigenvectors(eigen);
    symmetric.Sort(eigen, 1);
    return 0;
}

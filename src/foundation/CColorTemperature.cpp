// The colour-temperature functions of CCIEXYZ and CCIELab live here beside their tables, with
// CColorTemperature.
#include "foundation/CColorTemperature.h"

#include "foundation/NumberConv.h"

#include <cmath>
#include <limits>

// Read only by row index: DLTU, DIST and CalcColorTemperatureOnLine take a row directly, and
// GetXYFromTemp blends row floor(mired / 10) with the row after it.
const double blackbody[kBlackbodyRows][3] = {
    {0.180046, 0.263577, -4.09562},  {0.180638, 0.265948, -3.9133},
    {0.181309, 0.268506, -3.71055},  {0.182067, 0.271236, -3.49513},
    {0.182919, 0.274118, -3.2742},   {0.183872, 0.277131, -3.05386},
    {0.184932, 0.280251, -2.8389},   {0.186103, 0.283452, -2.63279},
    {0.187389, 0.286709, -2.43778},  {0.188792, 0.289997, -2.25517},
    {0.190312, 0.293293, -2.08544},  {0.191949, 0.296575, -1.92856},
    {0.193701, 0.299825, -1.78409},  {0.195566, 0.303025, -1.65136},
    {0.19754, 0.306162, -1.52956},   {0.199619, 0.309223, -1.41784},
    {0.201799, 0.312199, -1.31534},  {0.204074, 0.315083, -1.22121},
    {0.20644, 0.317868, -1.13468},   {0.208891, 0.32055, -1.05503},
    {0.211423, 0.323126, -0.981592}, {0.21403, 0.325595, -0.913771},
    {0.216706, 0.327956, -0.851035}, {0.219449, 0.330208, -0.792904},
    {0.222251, 0.332354, -0.738952}, {0.22511, 0.334393, -0.688801},
    {0.22802, 0.336329, -0.642113},  {0.230978, 0.338163, -0.598586},
    {0.233979, 0.339897, -0.557953}, {0.23702, 0.341536, -0.519975},
    {0.240097, 0.34308, -0.484439},  {0.243206, 0.344534, -0.451151},
    {0.246345, 0.345901, -0.419941}, {0.249511, 0.347183, -0.390652},
    {0.252699, 0.348384, -0.363145}, {0.255909, 0.349508, -0.337292},
    {0.259136, 0.350557, -0.312978}, {0.262379, 0.351534, -0.290097},
    {0.265635, 0.352443, -0.268554}, {0.268902, 0.353287, -0.248261},
    {0.272179, 0.354069, -0.229137}, {0.275462, 0.354791, -0.211108},
    {0.27875, 0.355457, -0.194104},  {0.282042, 0.35607, -0.178063},
    {0.285335, 0.356631, -0.162926}, {0.288629, 0.357144, -0.148638},
    {0.291922, 0.357611, -0.135149}, {0.295211, 0.358034, -0.122412},
    {0.298497, 0.358417, -0.110382}, {0.301778, 0.35876, -0.099019},
    {0.305053, 0.359066, -0.088284}, {0.30832, 0.359338, -0.078141},
    {0.311579, 0.359577, -0.068557}, {0.314829, 0.359785, -0.059499},
    {0.318068, 0.359964, -0.050939}, {0.321297, 0.360115, -0.042848},
    {0.324514, 0.36024, -0.0352},    {0.327718, 0.360342, -0.02797},
    {0.330909, 0.36042, -0.021135},  {0.334087, 0.360477, -0.014673},
    {0.33725, 0.360513, -0.008564},  {0.340397, 0.360531, -0.002787},
    {0.34353, 0.360531, 0.002674},   {0.346646, 0.360515, 0.007839},
    {0.349746, 0.360483, 0.012722},
};

// GetCaptionStr compares m_xy with these x and y exactly, so only a chromaticity holding these
// very doubles gets a caption.
const qv::DaylightIlluminant gDaylightIlluminant_tbl[kDaylightIlluminantCount] = {
    {0.3457, 0.3585, "D50"},
    {0.3324, 0.3474, "D55"},
    {0.3127, 0.3290, "D65"},
    {0.2990, 0.3149, "D75"},
};

namespace {

// Temperatures whose daylight is the tabulated illuminant white rather than the locus formula.
struct TabulatedDaylight {
    int kelvin;
    STANDARD_ILLUMINANT illuminant;
};
// GetXYZFromTemp checks these exact kelvin values before the locus formula. 6504 K gives the
// tabulated D65 white, while 6500 K goes through the polynomial.
constexpr TabulatedDaylight kTabulatedDaylight[] = {
    {5003, ILLUMINANT_D50},
    {5503, ILLUMINANT_D55},
    {6504, ILLUMINANT_D65},
    {7504, ILLUMINANT_D75},
};

// The CIE daylight locus x(T) has one polynomial in 1/T up to 7000 K and another above, up to
// 25000 K; temperatures outside are held at the nearer end.
constexpr int kDaylightMinKelvin = 1;
constexpr int kDaylightSplitKelvin = 7000;
constexpr int kDaylightMaxKelvin = 25000;

// The isotemperature table ends at 640 mired.
constexpr double kMiredStep = 10.0;
// (65 - 1) * 10 = 640 mired, which is 1562.5 K. GetXYFromTemp rejects this value and anything
// above it, so row i + 1 always exists.
constexpr double kMaxMired = (kBlackbodyRows - 1) * kMiredStep;

struct UV {
    double u, v;
};

// CIE 1931 (x, y) to CIE 1960 (u, v); the divisor is 0 only off any real chromaticity.
UV uvFromXY(double x, double y) {
    // For D65 (0.3127, 0.329): d = -0.6254 + 3.948 + 3 = 6.3226, giving u ≈ 0.1978 and v ≈ 0.3122.
    const double d = -2.0 * x + 12.0 * y + 3.0;
    return {4.0 * x / d, 6.0 * y / d};
}

// The inverse of uvFromXY: (0.1978, 0.3122) gives d ≈ 1.898 and back x ≈ 0.3127, y ≈ 0.3290.
_CIExy xyFromUV(double u, double v) {
    const double d = 2.0 * u - 8.0 * v + 4.0;
    return {3.0 * u / d, 2.0 * v / d};
}

_CIExy xyOf(const CCIEXYZ& xyz) {
    const CCIEYxy yxy = xyz.GetCIEYxy();
    return {yxy[1], yxy[2]};
}

// Guards every table read by a row the caller supplies. A row outside 0 … 64 gives NaN or false
// instead of reading past the table.
bool validRow(int i) {
    return i >= 0 && i < kBlackbodyRows;
}

} // namespace

// The result is the tabulated illuminant's XYZ divided by 100, or otherwise the daylight point (x,
// y) turned into (x / y, 1, (1 - x - y) / y).
CCIEXYZ CCIEXYZ::GetXYZFromTemp(int T) {
    for (const TabulatedDaylight& d : kTabulatedDaylight) {
        if (d.kelvin == T) {
            return CCIEXYZ(d.illuminant) / 100.0;
        }
    }
    // Holding T at 1 … 25000 K keeps a T of 0 or below away from a division by zero in the
    // polynomial.
    const double t = T < kDaylightMinKelvin   ? kDaylightMinKelvin
                     : T > kDaylightMaxKelvin ? kDaylightMaxKelvin
                                              : static_cast<double>(T);
    // Worked example for t = 5000: -0.036856 + 0.118712 + 0.019822 + 0.244063 ≈ 0.34574.
    const double x = t <= kDaylightSplitKelvin
                         ? -4.607e9 / (t * t * t) + 2.9678e6 / (t * t) + 99.11 / t + 0.244063
                         : -2.0064e9 / (t * t * t) + 1.9018e6 / (t * t) + 247.48 / t + 0.23704;
    // Continuing t = 5000: y = -3 · 0.119537 + 2.87 · 0.34574 - 0.275 ≈ 0.35867.
    const double y = -3.0 * x * x + 2.87 * x - 0.275;
    return CCIEXYZ(x / y, 1.0, (1.0 - x - y) / y);
}

bool CCIEXYZ::GetTempFromXY(double x, double y, unsigned short& T, double& dist) {
    // Both outputs are zeroed first, so a false return leaves T = 0 and dist = 0.
    T = 0;
    dist = 0.0;
    const UV p = uvFromXY(x, y);
    // A polynomial in the slope of the line through (u, v) and (0.286, 0.245); a chromaticity
    // without (u, v) or on the horizontal through that point has no temperature.
    const double n = (p.u - 0.286) / (0.245 - p.v);
    // n is infinite when p.v equals the pivot v exactly, and NaN when u or v is; both return false
    // before any table lookup.
    if (!std::isfinite(n)) {
        return false;
    }
    const double n2 = n * n;
    const double kelvin = 129.0 * n2 * n2 - 613.0 * n2 * n + 1975.5 * n2 + 1376.0 * n + 2300.0;
    const unsigned short t = qv::clampToInt<unsigned short>(kelvin);
    _CIExy daylight{};
    // The reference point is the daylight point of the estimated temperature, found through
    // GetXYZFromTemp rather than the Planckian table, so dist is measured from the daylight locus.
    GetBlackbodyCIExy(t, daylight);
    const UV d = uvFromXY(daylight.x, daylight.y);
    double distance = std::sqrt((p.u - d.u) * (p.u - d.u) + (p.v - d.v) * (p.v - d.v));
    // dist is negative when the chromaticity lies below the reference point in v.
    if (p.v < d.v) {
        distance = -distance;
    }
    T = t;
    dist = distance;
    return true;
}

bool CCIEXYZ::GetXYFromTemp(unsigned short T, double dist, double& x, double& y) {
    // T = 0 is turned into infinite mired so that the range check below rejects it.
    const double mired = T == 0 ? std::numeric_limits<double>::infinity() : 1e6 / T;
    // mired < 640 admits only T above 1562.5 K, so T of 1562 K or less fails; a non-finite dist
    // fails too.
    if (!(mired > 0.0 && mired < kMaxMired) || !std::isfinite(dist)) {
        return false;
    }
    const double pos = mired / kMiredStep;
    // For T = 6500: pos ≈ 15.385, so i = 15 and f ≈ 0.385. The clamp to 0 … 63 keeps i + 1 within
    // the table.
    const int i = qv::clampToInt<int>(std::floor(pos), 0, kBlackbodyRows - 2);
    const double f = pos - i;
    const double* a = blackbody[i];
    const double* b = blackbody[i + 1];
    const double u = (1.0 - f) * a[0] + f * b[0];
    const double v = (1.0 - f) * a[1] + f * b[1];
    const double t = (1.0 - f) * a[2] + f * b[2];
    // Steps along the isotemperature direction (t, 1) normalised, so that du² + dv² = dist². The
    // sign of dist decides the side.
    double dv = std::sqrt(dist * dist / (t * t + 1.0));
    if (dist < 0.0) {
        dv = -dv;
    }
    const double du = t * dv;
    const _CIExy xy = xyFromUV(u + du, v + dv);
    x = xy.x;
    y = xy.y;
    return true;
}

bool CCIEXYZ::GetBlackbodyCIExy(int T, _CIExy& xy) {
    xy = xyOf(GetXYZFromTemp(T));
    return true;
}

// Zero when (u, v) lies on row i's isotemperature line u - uᵢ = t (v - vᵢ); the sign tells the
// side.
double CCIEXYZ::DLTU(double u, double v, int i) {
    if (!validRow(i)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return (u - blackbody[i][0]) - (v - blackbody[i][1]) * blackbody[i][2];
}

// Dividing by √(t² + 1) turns DLTU into the signed perpendicular distance from that line.
double CCIEXYZ::DIST(double u, double v, int i) {
    if (!validRow(i)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double t = blackbody[i][2];
    return DLTU(u, v, i) / std::sqrt(t * t + 1.0);
}

bool CCIEXYZ::CalcColorTemperatureOnLine(double u, double v, int i, unsigned short& T,
                                         double& dist) {
    // Row 0 stands for infinite temperature, and 10⁶ / 0 has no kelvin value.
    if (i == 0 || !validRow(i)) {
        return false;
    }
    const double du = u - blackbody[i][0];
    const double dv = v - blackbody[i][1];
    dist = std::sqrt(du * du + dv * dv);
    if (v < blackbody[i][1]) {
        dist = -dist;
    }
    // Worked example: row 20 gives 10⁶ / 200 = 5000 K.
    T = qv::clampToInt<unsigned short>(1e6 / (kMiredStep * i));
    return true;
}

CCIELab CCIELab::GetLabFromTemp(int T) {
    return CCIEXYZ::GetXYZFromTemp(T).GetCIELab();
}

// The D65 chromaticity and 6500 K are set directly, without any computation. m_fByTemperature is
// false, so operator== compares chromaticities.
CColorTemperature::CColorTemperature()
    : m_xy{0.3127, 0.329}, m_Temperature(6500), m_fByTemperature(false), m_Distance(0.0) {}

CColorTemperature::CColorTemperature(unsigned short T)
    : m_xy{}, m_Temperature(T), m_fByTemperature(true), m_Distance(0.0) {
    // Only m_xy is computed; m_Distance stays 0.
    CalcCIExy(T, m_xy);
}

CColorTemperature::CColorTemperature(const _CIExy& xy)
    : m_xy(xy), m_Temperature(0), m_fByTemperature(false), m_Distance(0.0) {
    // For a chromaticity without a temperature, CalcColorTemperature sets both m_Temperature and
    // m_Distance to 0.
    CalcColorTemperature(xy, m_Temperature, m_Distance);
}

bool CColorTemperature::operator==(const CColorTemperature& o) const {
    if (m_fByTemperature != o.m_fByTemperature) {
        return false;
    }
    if (m_fByTemperature) {
        return m_Temperature == o.m_Temperature;
    }
    return m_xy.x == o.m_xy.x && m_xy.y == o.m_xy.y;
}

bool CColorTemperature::CalcCIExy(unsigned short T, _CIExy& xy) {
    return CCIEXYZ::GetBlackbodyCIExy(T, xy);
}

bool CColorTemperature::CalcColorTemperature(const _CIExy& xy, unsigned short& T, double& dist) {
    return CCIEXYZ::GetTempFromXY(xy.x, xy.y, T, dist);
}

bool CColorTemperature::IsD65() const {
    // True for the exact D65 chromaticity or for a temperature of exactly 6500, however the value
    // was built.
    return (m_xy.x == 0.3127 && m_xy.y == 0.329) || m_Temperature == 6500;
}

bool CColorTemperature::GetCaptionStr(const char*& caption) const {
    if (m_fByTemperature) {
        return false;
    }
    for (const qv::DaylightIlluminant& d : gDaylightIlluminant_tbl) {
        if (d.x == m_xy.x && d.y == m_xy.y) {
            caption = d.caption;
            return true;
        }
    }
    return false;
}

// The four-step demosaic of CDNGFile: local straight-line fits of chroma against green where a
// neighbourhood supports them, colour differences elsewhere, and a diagonal-edge pass.
#include "imagefiles/dng/CDNGFile.h"

#include "foundation/CLinearFunction.h"
#include "foundation/CStdVector.h"
#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

// Levels are 8-bit steps times 257.
constexpr double TH_DIFG = 1028;
constexpr double TH_DIFRGB = 1028;
constexpr double TH1 = 1028;
constexpr double TH_DIFRB = 257;
constexpr double TH_DIFG2 = 6425;
constexpr double TH_DIFHV = 11565;
constexpr double SHORT_10 = 2570;
constexpr double TH_DIFEP2 = 2570;
constexpr double SHORT_20 = 5140;
constexpr double TH_DIFEP = 3855;
constexpr double SHORT_16 = 4112;
constexpr double TH0 = 6168;
constexpr double SHORT_50 = 12850;
constexpr double SHORT_205 = 52685;
// TH_GRAD bounds a fit's slope in either direction. TH_R2MIN is the r2 below which a fit is
// accepted only with a slope of at most kLowR2Slope.
constexpr double TH_GRAD = 2.5;
constexpr double TH_R2MIN = 0.3;
// Step 1 takes a fitted green only from a close, falling fit.
constexpr double kStep1MinR2 = 0.9;
constexpr double kLowR2Slope = 0.2;

constexpr uint8_t kGreen = 1;

// Every estimate passes through this conversion before it is stored.
uint32_t U(double v) { return qv::clampToInt<uint32_t>(v); }

// Evaluates a fitted line as a * v + b.
double at(const CLinearFunction& line, double v) { return line.m_a * v + line.m_b; }

// The second point at which two fits are compared.
double secondPoint(double v) { return v > SHORT_205 ? v - SHORT_50 : v + SHORT_50; }

// Reads a line's slope through GetInclination. judge and Step1 read it whether or not the fit
// succeeded, but use it for acceptance only when both fits did.
double slopeOf(const CLinearFunction& line) {
    double a = 0.0;
    line.GetInclination(a);
    return a;
}

// Result of one regression. ok is false when CalcSingleRecurrenceType declined the samples, and
// then line and r2 keep their initial values.
struct Fit {
    bool ok = false;
    CLinearFunction line;
    double r2 = 0.0;
};

// Acceptance of two fits for steps 2 and 3 and the sign k of the colour-difference estimate.
struct FitPair {
    bool accepted = false;
    double k = 1.0;
};

// Accepts two fits only when all of these hold: both succeeded; they agree within SHORT_20 at v
// and at secondPoint(v); each has r2 of at least TH_R2MIN or a slope of at most kLowR2Slope; and
// neither slope exceeds TH_GRAD in size. k is -1 only for accepted fits whose slopes are both
// negative. Slopes -0.5 and -0.7 average -0.6 and give k -1, while opposite signs give k 1.
FitPair judge(const Fit& a, const Fit& b, double v) {
    FitPair result;
    const double sa = slopeOf(a.line);
    const double sb = slopeOf(b.line);
    if (a.ok && b.ok) {
        // secondPoint keeps w inside the 16-bit scale: v 60000 gives 47150, and v 1000 gives
        // 13850.
        const double w = secondPoint(v);
        result.accepted = !(std::fabs(at(a.line, v) - at(b.line, v)) > SHORT_20 ||
                            std::fabs(at(a.line, w) - at(b.line, w)) > SHORT_20 ||
                            (a.r2 < TH_R2MIN && sa > kLowR2Slope) ||
                            (b.r2 < TH_R2MIN && sb > kLowR2Slope) || std::fabs(sa) > TH_GRAD ||
                            std::fabs(sb) > TH_GRAD);
    }
    const double s = a.ok && b.ok && sa * sb > 0 ? (sa + sb) / 2 : 0.0;
    result.k = result.accepted && s < 0 ? -1.0 : 1.0;
    return result;
}

struct Offset {
    int dy;
    int dx;
};

// A line of chroma samples against the working greens at the same offsets.
Fit fitOver(const CDNGFile& reader, const TCalcPos<uint32_t>& balanced,
            const TCalcPos<LongRGBColor>& work, std::initializer_list<Offset> offsets) {
    // x holds the working greens and y the balanced samples at the same offsets, so the fit
    // predicts a colour sample from green.
    CStdVector xs(static_cast<unsigned long>(offsets.size()));
    CStdVector ys(static_cast<unsigned long>(offsets.size()));
    unsigned long i = 0;
    for (const Offset& o : offsets) {
        xs[i] = static_cast<double>(work.At(o.dy, o.dx).green);
        ys[i] = static_cast<double>(balanced.At(o.dy, o.dx));
        ++i;
    }
    Fit f;
    f.ok = reader.CalcSingleRecurrenceType(xs, ys, f.line, f.r2);
    return f;
}

} // namespace

// Least-squares line of y on x. The slope is the covariance over the variance of x, and the
// intercept makes the line pass through the means. r2 is the variance of the fitted values over
// that of y, so samples lying exactly on a line give r2 of 1.
bool CDNGFile::CalcSingleRecurrenceType(const CStdVector& x, const CStdVector& y,
                                        CLinearFunction& line, double& r2) const {
    const double varX = x.GetVariance();
    // Constant or non-finite input returns false and leaves line and r2 untouched; a constant x
    // would divide by zero below.
    if (varX == 0.0 || !std::isfinite(varX)) {
        return false;
    }
    // A constant y is rejected too, since r2 divides by its variance.
    const double varY = y.GetVariance();
    if (varY == 0.0 || !std::isfinite(varY)) {
        return false;
    }
    const double a = x.GetCovariance(y) / varX;
    const double b = y.GetAverage() - a * x.GetAverage();
    line.Make(a, b);
    CStdVector fitted(x.GetDim());
    for (unsigned long i = 0; i < x.GetDim(); ++i) {
        fitted[i] = a * x[i] + b;
    }
    r2 = fitted.GetVariance() / varY;
    return true;
}

// Fills green in one row. Green pixels keep their sample. Red and blue pixels take, in this order
// of tests, a smooth-area filter, a plain neighbour average, a value from two agreeing line fits,
// or a colour-difference estimate.
void CDNGFile::Interpolation02Step1(const T2DArray<unsigned char>&, unsigned long row,
                                    TCalcPos<uint32_t>& balanced, LongRGBColor* out) const {
    const bool hasRed = RowHasRed(row);
    for (int x = 0; x < balanced.m_nRowWidth; ++x) {
        balanced.m_nX = x;
        auto P = [&balanced](int dy, int dx) { return static_cast<double>(balanced.At(dy, dx)); };
        const double p00 = P(0, 0);
        if (StoreOwnSample(row, x, hasRed, balanced.At(0, 0), out[x])) {
            continue;
        }
        double dV = 0.0;
        double dH = 0.0;
        CalcDiffernceOfColorCorrelationForRedOrBluePixel(balanced, dV, dH);
        double value = 0.0;
        // Both measures below TH_DIFG count as flat. Example: on a uniform 1000 patch the filter
        // gives (4000 - 4000 + 8000) / 8 = 1000.
        if (dH < TH_DIFG && dV < TH_DIFG) {
            value = (4 * p00 - (P(-2, 0) + P(0, -2) + P(0, 2) + P(2, 0)) +
                     2 * (P(-1, 0) + P(0, -1) + P(0, 1) + P(1, 0))) /
                    8;
            out[x].green = U(value);
            continue;
        }
        // The horizontal case reads every offset transposed.
        const bool vertical = dV <= dH;
        auto Q = [&P, vertical](int dy, int dx) { return vertical ? P(dy, dx) : P(dx, dy); };
        // In Q coordinates, a is the own colour's change two pixels away along the axis. b is the
        // green change reaching three pixels back, and c the green change three pixels ahead.
        const double a = (std::fabs(Q(-2, 0) - p00) + std::fabs(p00 - Q(2, 0))) / 2;
        const double b = (std::fabs(Q(-3, 0) - Q(-1, 0)) + std::fabs(Q(-1, 0) - Q(1, 0))) / 2;
        const double c = (std::fabs(Q(-1, 0) - Q(1, 0)) + std::fabs(Q(1, 0) - Q(3, 0))) / 2;
        const double simple = (Q(-1, 0) + Q(1, 0)) / 2;
        // The plain average is used in three cases. One is an own-colour change more than
        // TH_DIFRGB times one side's green change, where that change is below TH_DIFG2 and dH
        // stays under TH_DIFHV. The others are either green side varying less than TH1, or a
        // barely changing own colour (a below TH_DIFRB).
        if ((((a / b > TH_DIFRGB && b < TH_DIFG2) || (a / c > TH_DIFRGB && c < TH_DIFG2)) &&
             dH < TH_DIFHV) ||
            b < TH1 || c < TH1 || a < TH_DIFRB) {
            out[x].green = U(simple);
            continue;
        }
        // In Q coordinates, fit 1 takes columns -2, 0 and 2 of row 0 and pairs the mean of the
        // greens above and below with the sample there. Fit 2 pairs eight own-colour sites further
        // out with the mean of their two greens on the axis.
        CStdVector x1(3), y1(3);
        int n = 0;
        for (int k : {-2, 0, 2}) {
            x1[n] = (Q(-1, k) + Q(1, k)) / 2;
            y1[n] = Q(0, k);
            ++n;
        }
        const std::pair<std::pair<int, int>, std::pair<int, int>> pairs[8] = {
            {{-1, -4}, {1, -4}}, {{-3, -2}, {-1, -2}}, {{3, -2}, {1, -2}}, {{-3, 0}, {-1, 0}},
            {{3, 0}, {1, 0}},    {{-3, 2}, {-1, 2}},   {{3, 2}, {1, 2}},   {{-1, 4}, {1, 4}}};
        const std::pair<int, int> centres[8] = {{0, -4}, {-2, -2}, {2, -2}, {-2, 0},
                                                {2, 0},  {-2, 2},  {2, 2},  {0, 4}};
        CStdVector x2(8), y2(8);
        for (int i = 0; i < 8; ++i) {
            x2[i] = (Q(pairs[i].first.first, pairs[i].first.second) +
                     Q(pairs[i].second.first, pairs[i].second.second)) /
                    2;
            y2[i] = Q(centres[i].first, centres[i].second);
        }
        Fit f1, f2;
        f1.ok = CalcSingleRecurrenceType(x1, y1, f1.line, f1.r2);
        f2.ok = CalcSingleRecurrenceType(x2, y2, f2.line, f2.r2);
        const double v = p00;
        const double w = secondPoint(v);
        const double s1 = slopeOf(f1.line);
        const double s2 = slopeOf(f2.line);
        // A fitted green is taken only when all of these hold: both fits agree within SHORT_10 at
        // the own sample and at secondPoint; both have r2 of at least 0.9; and both slopes are
        // non-positive and no steeper than TH_GRAD. The result is the mean of the two lines
        // evaluated at the own sample.
        if (f1.ok && f2.ok && std::fabs(at(f1.line, v) - at(f2.line, v)) <= SHORT_10 &&
            std::fabs(at(f1.line, w) - at(f2.line, w)) <= SHORT_10 && f1.r2 >= kStep1MinR2 &&
            f2.r2 >= kStep1MinR2 && s1 <= 0 && s2 <= 0 && std::fabs(s1) <= TH_GRAD &&
            std::fabs(s2) <= TH_GRAD) {
            value = (at(f1.line, v) + at(f2.line, v)) / 2;
        } else {
            // Otherwise the result is the neighbour average plus a quarter of the own colour's
            // second difference along the axis.
            value = simple + (p00 - (Q(-2, 0) + Q(2, 0)) / 2) / 2;
        }
        out[x].green = U(value);
    }
}

// Fills red and blue at green pixels. For each axis there are two fits of chroma on Step1 green, a
// near one over six sites and a wider one over ten. At an edge, the fits are used if judge accepts
// them; otherwise the value is the neighbours' chroma plus k times the pixel's green minus their
// mean green.
void CDNGFile::Interpolation02Step2(const T2DArray<unsigned char>&, unsigned long row,
                                    TCalcPos<uint32_t>& balanced, TCalcPos<LongRGBColor>& work,
                                    LongRGBColor* out) const {
    const bool hasRed = RowHasRed(row);
    auto P = [&balanced](int dy, int dx) { return static_cast<double>(balanced.At(dy, dx)); };
    auto G = [&work](int dy, int dx) { return static_cast<double>(work.At(dy, dx).green); };
    auto fit = [&](std::initializer_list<Offset> offsets) {
        return fitOver(*this, balanced, work, offsets);
    };
    for (int x = 0; x < balanced.m_nRowWidth; ++x) {
        if (PatternColor(row, x) != kGreen) {
            continue;
        }
        balanced.m_nX = x;
        work.m_nX = x;
        const double v = P(0, 0);
        auto estimate = [&](Offset n1, Offset n2, const Fit& a, const Fit& b) {
            // An edge is a difference of at least TH_DIFEP between the two neighbours, either in
            // Step1 green or in their samples.
            const bool edge = std::fabs(G(n1.dy, n1.dx) - G(n2.dy, n2.dx)) >= TH_DIFEP ||
                              std::fabs(P(n1.dy, n1.dx) - P(n2.dy, n2.dx)) >= TH_DIFEP;
            const FitPair judged = judge(a, b, v);
            if (edge && judged.accepted) {
                return (at(a.line, v) + at(b.line, v)) / 2;
            }
            // Example: neighbour samples 600 and 700 with greens 900 and 1000, own green 1000 and
            // k 1 give 650 + (1000 - 950) = 700; k -1 gives 600.
            return (P(n1.dy, n1.dx) + P(n2.dy, n2.dx)) / 2 +
                   judged.k * (v - (G(n1.dy, n1.dx) + G(n2.dy, n2.dx)) / 2);
        };
        // The horizontal fits use chroma sites one column to either side on rows -2, 0 and 2, the
        // wider one a ring further out; the vertical fits are their transposes.
        const Fit ha = fit({{-2, -1}, {-2, 1}, {0, -1}, {0, 1}, {2, -1}, {2, 1}});
        const Fit hb = fit({{-4, -1}, {-4, 1}, {-2, -3}, {-2, 3}, {0, -3}, {0, 3},
                                {2, -3}, {2, 3}, {4, -1}, {4, 1}});
        const Fit va = fit({{-1, -2}, {1, -2}, {-1, 0}, {1, 0}, {-1, 2}, {1, 2}});
        const Fit vb = fit({{-1, -4}, {1, -4}, {-3, -2}, {3, -2}, {-3, 0}, {3, 0},
                                {-3, 2}, {3, 2}, {-1, 4}, {1, 4}});
        const double horizontal = estimate({0, -1}, {0, 1}, ha, hb);
        const double vertical = estimate({-1, 0}, {1, 0}, va, vb);
        out[x].red = U(hasRed ? horizontal : vertical);
        out[x].blue = U(hasRed ? vertical : horizontal);
    }
}

// Fills the missing chroma at red and blue pixels. Four measures rate the main diagonal (m1),
// anti-diagonal (m2), row (m3) and column (m4). At an edge, accepted fits give the estimate.
// Otherwise the smallest measure picks the direction when the measures spread by at least
// SHORT_16, and failing that all four diagonals are used.
void CDNGFile::Interpolation02Step3(const T2DArray<unsigned char>&, unsigned long row,
                                    TCalcPos<uint32_t>& balanced, TCalcPos<LongRGBColor>& work,
                                    LongRGBColor* out) const {
    const bool hasRed = RowHasRed(row);
    auto P = [&balanced](int dy, int dx) { return static_cast<double>(balanced.At(dy, dx)); };
    auto G = [&work](int dy, int dx) { return static_cast<double>(work.At(dy, dx).green); };
    auto Q = [&work, hasRed](int dy, int dx) {
        const LongRGBColor c = work.At(dy, dx);
        return static_cast<double>(hasRed ? c.blue : c.red);
    };
    auto fit = [&](std::initializer_list<Offset> offsets) {
        return fitOver(*this, balanced, work, offsets);
    };
    for (int x = 0; x < balanced.m_nRowWidth; ++x) {
        if (PatternColor(row, x) == kGreen) {
            continue;
        }
        balanced.m_nX = x;
        work.m_nX = x;
        const double g1 = G(-1, -1), g2 = G(1, -1), g3 = G(-1, 1), g4 = G(1, 1);
        // v is the pixel's own Step1 green; fits are evaluated there and the colour differences
        // are anchored to it.
        const double v = G(0, 0);
        const double m1 = std::fabs(g1 - g4) + std::fabs(P(-1, 0) - P(0, 1)) +
                          std::fabs(P(0, -1) - P(1, 0));
        const double m2 = std::fabs(g3 - g2) + std::fabs(P(-1, 0) - P(0, -1)) +
                          std::fabs(P(0, 1) - P(1, 0));
        const double m3 = std::fabs(P(-1, 0) - (g1 + g3) / 2) + std::fabs(P(0, -1) - P(0, 1)) +
                          std::fabs(P(1, 0) - (g2 + g4) / 2);
        const double m4 = std::fabs(P(0, -1) - (g1 + g2) / 2) + std::fabs(P(-1, 0) - P(1, 0)) +
                          std::fabs(P(0, 1) - (g3 + g4) / 2);
        const double mmax = std::max({m1, m2, m3, m4});
        const double mmin = std::min({m1, m2, m3, m4});
        const bool edge =
            (std::fabs(P(0, -1) - P(0, 1)) + std::fabs(P(-1, 0) - P(1, 0))) / 2 >= TH_DIFEP2 ||
            (std::fabs(P(-1, -1) - P(-1, 1)) + std::fabs(P(1, -1) - P(1, 1)) +
             std::fabs(P(-1, -1) - P(1, -1)) + std::fabs(P(-1, 1) - P(1, 1))) /
                    4 >=
                TH_DIFEP2;
        // Fits of the diagonal chroma samples on their Step1 greens: the four nearest, and twelve
        // further out.
        const Fit le = fit({{-1, -1}, {-1, 1}, {1, -1}, {1, 1}});
        const Fit lf = fit({{-3, -3}, {-3, 3}, {3, -3}, {3, 3}, {-3, -1}, {-3, 1}, {3, -1},
                                {3, 1}, {-1, -3}, {1, -3}, {-1, 3}, {1, 3}});
        const FitPair judged = judge(le, lf, v);
        const double k = judged.k;
        double estimate = 0.0;
        if (edge && judged.accepted) {
            estimate = (at(le.line, v) + at(lf.line, v)) / 2;
        } else if (mmax - mmin >= SHORT_16) {
            // Ties go to the first measure in the order m1, m2, m3, m4.
            if (m1 == mmin) {
                estimate = (P(-1, -1) + P(1, 1)) / 2 + k * (v - (g1 + g4) / 2);
            } else if (m2 == mmin) {
                estimate = (P(1, -1) + P(-1, 1)) / 2 + k * (v - (g2 + g3) / 2);
            } else if (m3 == mmin) {
                // The row and column choices use the Step2 chroma at the green neighbours and
                // their green samples.
                estimate = (Q(0, -1) + Q(0, 1)) / 2 + k * (v - (P(0, -1) + P(0, 1)) / 2);
            } else {
                estimate = (Q(-1, 0) + Q(1, 0)) / 2 + k * (v - (P(-1, 0) + P(1, 0)) / 2);
            }
        } else {
            // When the measures lie within SHORT_16 of each other, the estimate is the mean of the
            // four diagonals with the colour-difference correction.
            estimate = (P(-1, -1) + P(-1, 1) + P(1, -1) + P(1, 1)) / 4 +
                       k * (v - (g1 + g2 + g3 + g4) / 4);
        }
        if (hasRed) {
            out[x].blue = U(estimate);
        } else {
            out[x].red = U(estimate);
        }
    }
}

// Revises green and the missing chroma at red and blue pixels that show no strong row or column
// direction but do show a diagonal edge. Every other pixel keeps its Step3 values.
void CDNGFile::Interpolation02Step4(const T2DArray<unsigned char>&, unsigned long row,
                                    TCalcPos<uint32_t>& balanced, TCalcPos<LongRGBColor>& work,
                                    LongRGBColor* out) const {
    const bool hasRed = RowHasRed(row);
    auto P = [&balanced](int dy, int dx) { return static_cast<double>(balanced.At(dy, dx)); };
    auto G = [&work](int dy, int dx) { return static_cast<double>(work.At(dy, dx).green); };
    auto allAbove = [&P](std::initializer_list<Offset> offsets, double m) {
        return std::all_of(offsets.begin(), offsets.end(),
                           [&](const Offset& o) { return P(o.dy, o.dx) > m; });
    };
    auto allBelow = [&P](std::initializer_list<Offset> offsets, double m) {
        return std::all_of(offsets.begin(), offsets.end(),
                           [&](const Offset& o) { return P(o.dy, o.dx) < m; });
    };
    for (int x = 0; x < balanced.m_nRowWidth; ++x) {
        if (PatternColor(row, x) == kGreen) {
            continue;
        }
        balanced.m_nX = x;
        work.m_nX = x;
        double dV = 0.0;
        double dH = 0.0;
        CalcDiffernceOfColorCorrelationForRedOrBluePixel(balanced, dV, dH);
        // A NaN difference also skips the pixel.
        if (!(std::fabs(dH - dV) < TH0)) {
            continue;
        }
        // m is the mean of the four green neighbours. An edge along the anti-diagonal has all four
        // sites on one side above m and all four on the other side below it, or the reverse.
        const double m = (P(-1, 0) + P(0, -1) + P(0, 1) + P(1, 0)) / 4;
        const bool anti = (allAbove({{-1, 0}, {0, -1}, {1, -2}, {-2, 1}}, m) &&
                           allBelow({{1, 0}, {0, 1}, {2, -1}, {-1, 2}}, m)) ||
                          (allBelow({{-1, 0}, {0, -1}, {1, -2}, {-2, 1}}, m) &&
                           allAbove({{1, 0}, {0, 1}, {2, -1}, {-1, 2}}, m));
        // main is the same test across the main diagonal, and anti is checked first.
        const bool main = (allAbove({{-1, 0}, {0, 1}, {-2, -1}, {1, 2}}, m) &&
                           allBelow({{1, 0}, {0, -1}, {2, 1}, {-1, -2}}, m)) ||
                          (allBelow({{-1, 0}, {0, 1}, {-2, -1}, {1, 2}}, m) &&
                           allAbove({{1, 0}, {0, -1}, {2, 1}, {-1, -2}}, m));
        double green = 0.0;
        double chroma = 0.0;
        // Example: for anti, greens 900, 1000 and 1100 along the anti-diagonal give 1000, and the
        // chroma is the mean of the two anti-diagonal samples.
        if (anti) {
            green = (G(1, -1) + G(0, 0) + G(-1, 1)) / 3;
            chroma = (P(1, -1) + P(-1, 1)) / 2;
        } else if (main) {
            green = (G(-1, -1) + G(0, 0) + G(1, 1)) / 3;
            chroma = (P(-1, -1) + P(1, 1)) / 2;
        } else {
            continue;
        }
        out[x].green = U(green);
        if (hasRed) {
            out[x].blue = U(chroma);
        } else {
            out[x].red = U(chroma);
        }
    }
}

// Pipelined in four steps: iteration i runs Step1 on row i, Step2 on row i-4, Step3 on row i-7 and
// Step4 on row i-10, which is then written. Each lag covers the previous step's reach: Step2 reads
// greens four rows away, Step3 reads chroma three rows away, and Step4 reads one row away.
bool CDNGFile::DoInterpolation02(const char* inPath, const char* outPath, double start,
                                 double end, PercentProgressProc progress, void* context) {
    DemosaicFrame frame;
    bool linearRaw = false;
    // 17 balanced lines span offsets -12 to 4, and 13 working lines span offsets -12 to 0. That
    // covers Step4 reading samples two rows around row i-10 and Step1 reading four rows ahead of
    // row i.
    if (!OpenDemosaic(inPath, outPath, 17, 13, frame, linearRaw)) {
        return false;
    }
    if (linearRaw) {
        return true;
    }
    // spare holds one working row, so Step4's changes can be undone after the row is written.
    CDNGTempMemory spare;
    if (!spare.Alloc(sizeof(LongRGBColor), m_nRawWidth)) {
        m_nError = Error_Memory;
        return false;
    }
    const int width = static_cast<int>(m_nRawWidth);
    const size_t workBytes = size_t(m_nRawWidth) * sizeof(LongRGBColor);
    const int64_t H = m_nRawHeight;
    TCalcPos<uint32_t> balanced;
    TCalcPos<LongRGBColor> work;
    // Step4 runs for i from 10 to H + 9, writing rows 0 to H - 1, and the last iteration, i = H +
    // 10, runs no step. Progress goes out on every iteration, measured against H + 12.
    return RunRings(frame, 5, H + 10, 1, double(H + 12), start, end, progress, context,
                    [&](int64_t i) {
        if (i < H) {
            balanced.Point(frame.balanced, -4, 9, width);
            Interpolation02Step1(m_CFAPattern, static_cast<unsigned long>(i), balanced,
                                 static_cast<LongRGBColor*>(frame.work.GetLinePtr(0)));
        }
        if (i > 3 && i < H + 4) {
            balanced.Point(frame.balanced, -8, 9, width);
            work.Point(frame.work, -8, 9, width);
            Interpolation02Step2(m_CFAPattern, static_cast<unsigned long>(i - 4), balanced, work,
                                 static_cast<LongRGBColor*>(frame.work.GetLinePtr(-4)));
        }
        if (i > 6 && i < H + 7) {
            balanced.Point(frame.balanced, -10, 7, width);
            work.Point(frame.work, -10, 7, width);
            Interpolation02Step3(m_CFAPattern, static_cast<unsigned long>(i - 7), balanced, work,
                                 static_cast<LongRGBColor*>(frame.work.GetLinePtr(-7)));
        }
        if (i > 9 && i < H + 10) {
            // Later rows' step-4 windows must see this row's step-3 values.
            LongRGBColor* row = static_cast<LongRGBColor*>(frame.work.GetLinePtr(-10));
            std::memcpy(spare.Begin(), row, workBytes);
            balanced.Point(frame.balanced, -12, 5, width);
            work.Point(frame.work, -12, 5, width);
            Interpolation02Step4(m_CFAPattern, static_cast<unsigned long>(i - 10), balanced, work,
                                 row);
            if (!WriteDemosaicRow(frame, row, uint64_t(i - 10))) {
                return false;
            }
            // The file keeps the Step4 output, while the ring goes back to the Step3 values.
            std::memcpy(row, spare.Begin(), workBytes);
        }
        return true;
    });
}

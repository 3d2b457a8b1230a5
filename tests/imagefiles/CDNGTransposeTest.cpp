/*
 * Tests CDNGTranspose, which turns one or two camera matrices, their calibration illuminants and
 * an as-shot white into a development matrix, a 16-bit white and a shadow level. Each transform is
 * set up with Create and then evaluated through develop, which calls Calc with an sRGB output
 * matrix scaled for 16-bit values. Results are compared with simpler equivalent transforms, with
 * figures traced by hand and, in the last test, with an independent computation on plain 3 by 3
 * arrays. CDNGFile's static illuminant tables are checked here too, since the blend between two
 * matrices depends on their temperatures.
 */
#include "imagefiles/dng/CDNGTranspose.h"

#include "imagefiles/dng/CDNGFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A plausible camera: RGB to XYZ (Y = 1 for full scale) for two calibration illuminants.
CStdMatrix cameraMatrix(double warmth) {
    // warmth shifts weight into the red-to-X term and out of the blue-to-Z term, giving two
    // similar but distinct matrices for the two-illuminant tests.
    const double m[9] = {0.41 + warmth, 0.36, 0.18, 0.21, 0.72, 0.07, 0.02, 0.12, 0.95 - warmth};
    return CStdMatrix(3, 3, m);
}

CStdMatrix outputMatrix() {
    // The sRGB-to-XYZ matrix for D65; scaling it by 100/65535 maps a 16-bit value of 65535 onto Y
    // = 100.
    const double srgb[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
    CStdMatrix m(3, 3, srgb);
    m *= 100.0 / 65535.0;
    return m;
}

// shadow starts at -1 so that a failed Calc which leaves it alone can be told apart from a level
// of 0.
struct Developed {
    bool ok = false;
    RGBColor white{};
    CStdMatrix matrix;
    long shadow = -1;
};

Developed develop(const CDNGTranspose& t, long exposure, long shadow, bool asShot, long temperature,
                  long tint) {
    Developed d;
    d.ok = t.Calc(outputMatrix(), exposure, shadow, asShot, temperature, tint, d.white, d.matrix,
                  d.shadow);
    return d;
}

void expectMatrixNear(const CStdMatrix& a, const CStdMatrix& b, double tolerance) {
    ASSERT_EQ(a.GetColNum(), 3u);
    ASSERT_EQ(b.GetColNum(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j) {
            // Relative tolerance with a 1e-12 floor, so zero entries and a tolerance of 0 still
            // compare, allowing only rounding of that size.
            EXPECT_NEAR(a.Get(i, j), b.Get(i, j), tolerance * std::fabs(b.Get(i, j)) + 1e-12)
                << i << "," << j;
        }
    }
}

TEST(CDNGFile, CalibrationIlluminants) {
    struct Case {
        int code;
        STANDARD_ILLUMINANT white;
        int kelvin; // the illuminant's correlated colour temperature
    };
    const Case cases[] = {
        {17, ILLUMINANT_A, 2856},   {18, ILLUMINANT_B, 4874},   {19, ILLUMINANT_C, 6774},
        {20, ILLUMINANT_D55, 5503}, {21, ILLUMINANT_D65, 6504}, {22, ILLUMINANT_D75, 7504},
        {23, ILLUMINANT_D50, 5003},
    };
    for (const Case& c : cases) {
        const auto code = static_cast<CDNGFile::Illuminant_Type>(c.code);
        CCIEXYZ white;
        // Codes 17 to 23 map to illuminants A, B, C and the D series; each temperature must lie
        // within 1% of the listed value, e.g. ±28.56 K for A.
        ASSERT_TRUE(CDNGFile::GetIlluminantXYZ(code, white)) << c.code;
        EXPECT_EQ(white, CCIEXYZ(c.white)) << c.code;
        unsigned short kelvin = 0;
        ASSERT_TRUE(CDNGFile::GetIlluminantTemperatue(code, kelvin)) << c.code;
        EXPECT_NEAR(kelvin, c.kelvin, 0.01 * c.kelvin) << c.code;
    }
    // For any other code the XYZ lookup fails and leaves its argument untouched, while the
    // temperature lookup fails but writes 6500 K.
    for (int unknown : {0, 1, 16, 24, 255, 65535}) {
        const auto code = static_cast<CDNGFile::Illuminant_Type>(unknown);
        CCIEXYZ white(1.0, 2.0, 3.0);
        EXPECT_FALSE(CDNGFile::GetIlluminantXYZ(code, white));
        EXPECT_EQ(white, CCIEXYZ(1.0, 2.0, 3.0));
        unsigned short kelvin = 0;
        EXPECT_FALSE(CDNGFile::GetIlluminantTemperatue(code, kelvin));
        EXPECT_EQ(kelvin, 6500);
    }
}

TEST(CDNGTranspose, AsShotWhites) {
    struct Case {
        std::vector<double> neutral;
        std::vector<double> xy;
        uint16_t r, g, b;
    };
    // Each channel is the neutral times 65535, truncated: 0.8 × 65535 = 52428; a missing or
    // wrong-length neutral gives full scale on every channel.
    const Case cases[] = {
        {{0.5, 1.0, 0.8}, {}, 32767, 65535, 52428},
        {{}, {}, 65535, 65535, 65535},
        {{0.5, 1.0}, {}, 65535, 65535, 65535}, // a neutral of the wrong length is not one
    };
    for (const Case& c : cases) {
        CDNGTranspose t;
        // A default-constructed transform is invalid until Create runs.
        EXPECT_FALSE(t.IsValid());
        t.Create(CDNGFile::Illuminant_D65, CDNGFile::Illuminant_Unknown, cameraMatrix(0.0),
                 CStdMatrix(), false, c.neutral, c.xy);
        EXPECT_TRUE(t.IsValid());
        EXPECT_EQ(t.GetAsShotWhiteRGB().red, c.r);
        EXPECT_EQ(t.GetAsShotWhiteRGB().green, c.g);
        EXPECT_EQ(t.GetAsShotWhiteRGB().blue, c.b);
    }
    CDNGTranspose none;
    none.Create(CDNGFile::Illuminant_D65, CDNGFile::Illuminant_Unknown, cameraMatrix(0.0),
                CStdMatrix(), false, {}, {});
    // With no as-shot white at all, the XYZ white is 1, 1, 1.
    EXPECT_EQ(none.GetAsShotWhiteXYZ(), CCIEXYZ(1.0, 1.0, 1.0));

    // Given as a chromaticity, the white is that chromaticity at Y = 1, and its camera RGB
    // is largest-channel 1.
    CDNGTranspose byXY;
    byXY.Create(CDNGFile::Illuminant_D65, CDNGFile::Illuminant_Unknown, cameraMatrix(0.0),
                CStdMatrix(), false, {}, {0.3457, 0.3585});
    // GetCIEYxy puts Y first, then x and y.
    const CCIEYxy yxy = byXY.GetAsShotWhiteXYZ().GetCIEYxy();
    EXPECT_NEAR(yxy[0], 1.0, 1e-12);
    EXPECT_NEAR(yxy[1], 0.3457, 1e-12);
    EXPECT_NEAR(yxy[2], 0.3585, 1e-12);
    const RGBColor& w = byXY.GetAsShotWhiteRGB();
    EXPECT_EQ(std::max({w.red, w.green, w.blue}), 65535);

    long kelvin = 0;
    long tint = 0;
    byXY.GetAsShotInfo(kelvin, tint);
    // This chromaticity lies near the 5000 K point of the locus, so the as-shot temperature comes
    // back within 50 K of it.
    EXPECT_NEAR(kelvin, 5000, 50);
}

TEST(CDNGTranspose, ShadowLevelAndExposure) {
    CDNGTranspose t;
    t.Create(CDNGFile::Illuminant_D65, CDNGFile::Illuminant_Unknown, cameraMatrix(0.0),
             CStdMatrix(), false, {1.0, 1.0, 1.0}, {});
    struct Case {
        long shadow;
        long level;
    };
    // The level is shadow × 0.25 / 255 × 65535 = shadow × 64.25, truncated: 1 gives 64, 50 gives
    // 3212.5 → 3212, 100 gives 6425.
    for (const Case& c : {Case{0, 0}, Case{1, 64}, Case{50, 3212}, Case{100, 6425}}) {
        EXPECT_EQ(develop(t, 0, c.shadow, true, 6500, 0).shadow, c.level) << c.shadow;
    }
    const Developed base = develop(t, 0, 0, true, 6500, 0);
    // Exposure is in hundredths of a stop: +100 doubles the matrix and -50 scales it by 2^-0.5 ≈
    // 0.707.
    const Developed brighter = develop(t, 100, 0, true, 6500, 0);
    const Developed half = develop(t, -50, 0, true, 6500, 0);
    expectMatrixNear(brighter.matrix, base.matrix * 2.0, 1e-12);
    expectMatrixNear(half.matrix, base.matrix * std::pow(2.0, -0.5), 1e-12);
    EXPECT_EQ(base.white.red, 65535);
}

TEST(CDNGTranspose, TintIsPulledBackUntilTheWhiteIsAColour) {
    CDNGTranspose t;
    t.Create(CDNGFile::Illuminant_D65, CDNGFile::Illuminant_Unknown, cameraMatrix(0.0),
             CStdMatrix(), false, {1.0, 1.0, 1.0}, {});
    // Find, with the locus functions themselves, the first pulled-back distance that is a
    // real chromaticity for a tint far off the locus.
    const long tint = 400;
    // i counts whole tint units, and each unit moves the locus offset by 1/3000, the same scale
    // Calc uses.
    long firstReal = -1;
    for (long i = 0; i <= 150; ++i) {
        double x = 0.0;
        double y = 0.0;
        ASSERT_TRUE(CCIEXYZ::GetXYFromTemp(6000, (tint - i) / 3000.0, x, y));
        // A real chromaticity has both coordinates positive and a sum below 1.
        if (x > 0 && x < 1 && y > 0 && y < 1 && x + y < 1) {
            firstReal = i;
            break;
        }
    }
    ASSERT_GT(firstReal, 0) << "the first point must lie outside the chromaticity triangle";
    const Developed far = develop(t, 0, 0, false, 6000, tint);
    // Calc must produce the same matrix as a direct request for the first real tint, so the
    // pulled-back tint is exactly tint - firstReal.
    const Developed exact = develop(t, 0, 0, false, 6000, tint - firstReal);
    ASSERT_TRUE(far.ok);
    expectMatrixNear(far.matrix, exact.matrix, 1e-12);

    // Tint 0 is the locus point itself.
    double x = 0.0;
    double y = 0.0;
    // The untinted 6000 K locus point, given as an as-shot chromaticity, must yield the matrix
    // Calc builds from 6000 K and tint 0.
    ASSERT_TRUE(CCIEXYZ::GetXYFromTemp(6000, 0.0, x, y));
    CDNGTranspose byXY;
    byXY.Create(CDNGFile::Illuminant_D65, CDNGFile::Illuminant_Unknown, cameraMatrix(0.0),
                CStdMatrix(), false, {}, {x, y});
    expectMatrixNear(develop(t, 0, 0, false, 6000, 0).matrix,
                     develop(byXY, 0, 0, true, 0, 0).matrix, 1e-9);
}

TEST(CDNGTranspose, TwoIlluminantsBlendByTemperature) {
    const CStdMatrix m1 = cameraMatrix(0.05);
    const CStdMatrix m2 = cameraMatrix(-0.05);
    unsigned short tA = 0;
    unsigned short tD65 = 0;
    CDNGFile::GetIlluminantTemperatue(CDNGFile::Illuminant_StandardA, tA);
    CDNGFile::GetIlluminantTemperatue(CDNGFile::Illuminant_D65, tD65);

    struct Case {
        long kelvin;
        bool inside; // the blend factor lies within 0 ... 1
    };
    for (const Case& c : {Case{4000, true}, Case{8000, false}}) {
        // The white's own temperature decides the blend; take it as the formula does.
        double x = 0.0;
        double y = 0.0;
        // The blend uses the temperature recovered from the white's chromaticity, rounded through
        // an unsigned short, so f is derived the same way here.
        ASSERT_TRUE(CCIEXYZ::GetXYFromTemp(static_cast<unsigned short>(c.kelvin), 0.0, x, y));
        unsigned short tw = 0;
        double dist = 0.0;
        CCIEXYZ::GetTempFromXY(x, y, tw, dist);
        // For example, tw near 4000 gives (4000 - 2856) / (6504 - 2856) ≈ 0.31, inside the range,
        // while 8000 K gives f above 1, so the blend extrapolates.
        const double f = (static_cast<double>(tw) - tA) / (static_cast<double>(tD65) - tA);
        EXPECT_EQ(f > 0.0 && f < 1.0, c.inside) << c.kelvin;

        CDNGTranspose two;
        two.Create(CDNGFile::Illuminant_StandardA, CDNGFile::Illuminant_D65, m1, m2, true,
                   {1.0, 1.0, 1.0}, {});
        CDNGTranspose blended;
        blended.Create(CDNGFile::Illuminant_StandardA, CDNGFile::Illuminant_Unknown,
                       m2 * f + m1 * (1.0 - f), CStdMatrix(), false, {1.0, 1.0, 1.0}, {});
        expectMatrixNear(develop(two, 0, 0, false, c.kelvin, 0).matrix,
                         develop(blended, 0, 0, false, c.kelvin, 0).matrix, 1e-9);
    }

    // In the order D65, A the second temperature is the lower: the matrices are averaged.
    CDNGTranspose reversed;
    reversed.Create(CDNGFile::Illuminant_D65, CDNGFile::Illuminant_StandardA, m1, m2, true,
                    {1.0, 1.0, 1.0}, {});
    CDNGTranspose averaged;
    averaged.Create(CDNGFile::Illuminant_D65, CDNGFile::Illuminant_Unknown, (m1 + m2) / 2.0,
                    CStdMatrix(), false, {1.0, 1.0, 1.0}, {});
    // The 4000 K request gives the same matrix as the plain average, so temperature plays no part
    // in this order.
    expectMatrixNear(develop(reversed, 0, 0, false, 4000, 0).matrix,
                     develop(averaged, 0, 0, false, 4000, 0).matrix, 1e-9);
}

TEST(CDNGTranspose, UnusableInputsAreRefused) {
    CDNGTranspose empty;
    // Calc fails on a transform that never went through Create.
    EXPECT_FALSE(develop(empty, 0, 0, true, 6500, 0).ok);

    CDNGTranspose t;
    t.Create(CDNGFile::Illuminant_D65, CDNGFile::Illuminant_Unknown, cameraMatrix(0.0),
             CStdMatrix(), false, {1.0, 1.0, 1.0}, {});
    Developed low = develop(t, 0, 0, false, 1000, 0); // no chromaticity below 1,563 K
    EXPECT_FALSE(low.ok);
    // A failed Calc leaves the shadow output as it was.
    EXPECT_EQ(low.shadow, -1);
    // A high temperature with a large tint still succeeds, because the tint is pulled back as
    // shown above.
    EXPECT_TRUE(develop(t, 0, 0, false, 50000, 150).ok);

    // A four-colour camera's 3 x 4 matrix is not one this transform can use.
    CDNGTranspose fourColour;
    // A 3 by 4 matrix leaves the transform invalid, and Calc then fails.
    fourColour.Create(CDNGFile::Illuminant_D65, CDNGFile::Illuminant_Unknown, CStdMatrix(3, 4),
                      CStdMatrix(), false, {1.0, 1.0, 1.0}, {});
    EXPECT_FALSE(fourColour.IsValid());
    EXPECT_FALSE(develop(fourColour, 0, 0, true, 6500, 0).ok);
}

TEST(CDNGTranspose, CopiesCarryEverything) {
    CDNGTranspose t;
    t.Create(CDNGFile::Illuminant_StandardA, CDNGFile::Illuminant_D65, cameraMatrix(0.05),
             cameraMatrix(-0.05), true, {0.6, 1.0, 0.7}, {});
    // Both copy construction and assignment must give the same Calc results as the source, with a
    // tolerance of 0 (only the 1e-12 floor).
    const CDNGTranspose copy(t);
    CDNGTranspose assigned;
    assigned = t;
    for (const CDNGTranspose* other : {&copy, static_cast<const CDNGTranspose*>(&assigned)}) {
        EXPECT_TRUE(other->IsValid());
        expectMatrixNear(develop(*other, 20, 10, false, 4500, 30).matrix,
                         develop(t, 20, 10, false, 4500, 30).matrix, 0.0);
    }
}

} // namespace

namespace {

// A second, plain computation of the development matrix, so that a mistake in the order of
// the products or in the direction of the balance ratio shows in the numbers.
using Mat3 = std::array<std::array<double, 3>, 3>;

// Copies a 3 by 3 CStdMatrix into a plain array so the reference computation uses its own products
// instead of CStdMatrix's.
Mat3 plain(const CStdMatrix& m) {
    Mat3 out{};
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j) {
            out[i][j] = m.Get(i, j);
        }
    }
    return out;
}

// out is zero-initialised, so each sum of row-by-column products starts from 0.
Mat3 product(const Mat3& a, const Mat3& b) {
    Mat3 out{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                out[i][j] += a[i][k] * b[k][j];
            }
        }
    }
    return out;
}

std::array<double, 3> mulVec(const Mat3& a, const std::array<double, 3>& v) {
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i) {
        out[i] = a[i][0] * v[0] + a[i][1] * v[1] + a[i][2] * v[2];
    }
    return out;
}

// By cofactors.
Mat3 inverse(const Mat3& a) {
    Mat3 c{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The cyclic indices give each 2 by 2 minor with its sign already applied, so no
            // (-1)^(i+j) factor is needed; storing at [j][i] transposes the cofactors into the
            // adjugate.
            const int r0 = (i + 1) % 3, r1 = (i + 2) % 3, c0 = (j + 1) % 3, c1 = (j + 2) % 3;
            c[j][i] = a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0];
        }
    }
    // The first row of a times the first column of the adjugate is the determinant.
    const double det = a[0][0] * c[0][0] + a[0][1] * c[1][0] + a[0][2] * c[2][0];
    for (auto& row : c) {
        for (double& v : row) {
            v /= det;
        }
    }
    return c;
}

std::array<double, 3> xyzAtY1(double x, double y) {
    // XYZ for chromaticity x, y scaled to Y = 1, with z = 1 - x - y.
    return {x / y, 1.0, (1.0 - x - y) / y};
}

TEST(CDNGTranspose, CalcMatchesAPlainComputation) {
    struct Case {
        const char* name;
        bool two;
        std::array<double, 3> neutral;
        bool asShot;
        long kelvin, tint, exposure, shadow;
    };
    const Case cases[] = {
        {"as shot", false, {0.5, 1.0, 0.8}, true, 0, 0, 0, 0},
        {"as shot, brighter", false, {0.62, 1.0, 0.41}, true, 0, 0, 150, 40},
        {"by temperature and tint", false, {0.5, 1.0, 0.8}, false, 3500, 20, -50, 100},
        {"two illuminants as shot", true, {0.55, 1.0, 0.7}, true, 0, 0, 30, 0},
        {"two illuminants by temperature", true, {0.9, 1.0, 0.6}, false, 4200, -15, 0, 10},
    };
    const CStdMatrix m1 = cameraMatrix(0.07);
    const CStdMatrix m2 = cameraMatrix(-0.04);
    const Mat3 c1 = plain(m1), c2 = plain(m2), out = plain(outputMatrix());
    CCIEXYZ d65(ILLUMINANT_D65);
    // The D65 white normalised to Y = 1, the target that the balance maps the white onto.
    const std::array<double, 3> d = {d65[0] / d65[1], 1.0, d65[2] / d65[1]};

    for (const Case& c : cases) {
        CDNGTranspose t;
        // The first illuminant is always A; when two is false, m2 is still passed, but the
        // reference below uses only m1.
        t.Create(CDNGFile::Illuminant_StandardA,
                 c.two ? CDNGFile::Illuminant_D65 : CDNGFile::Illuminant_Unknown, m1, m2, c.two,
                 {c.neutral[0], c.neutral[1], c.neutral[2]}, {});
        const Developed got = develop(t, c.exposure, c.shadow, c.asShot, c.kelvin, c.tint);
        ASSERT_TRUE(got.ok) << c.name;

        // The white: the neutral through each camera matrix (Y = 1, averaged), or the locus.
        std::array<double, 3> w{};
        std::array<uint16_t, 3> clip{};
        const Mat3 average = [&] {
            Mat3 a = c1;
            for (int i = 0; c.two && i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    a[i][j] = (c1[i][j] + c2[i][j]) / 2.0;
                }
            }
            return a;
        }();
        for (int i = 0; i < 3; ++i) {
            // The starting clip is the neutral times 65535, truncated; in temperature cases each
            // channel is raised to the locus white's camera RGB, scaled so that its largest
            // channel is 65535.
            clip[i] = static_cast<uint16_t>(c.neutral[i] * 65535.0);
        }
        if (c.asShot) {
            // As shot, the neutral goes through each camera matrix to XYZ and is normalised to Y =
            // 1, and the two results are averaged when two matrices are used.
            const std::array<double, 3> w1 = mulVec(c1, c.neutral), w2 = mulVec(c2, c.neutral);
            for (int i = 0; i < 3; ++i) {
                w[i] = c.two ? (w1[i] / w1[1] + w2[i] / w2[1]) / 2.0 : w1[i] / w1[1];
            }
        } else {
            double x = 0.0, y = 0.0;
            ASSERT_TRUE(CCIEXYZ::GetXYFromTemp(static_cast<unsigned short>(c.kelvin),
                                               c.tint / 3000.0, x, y));
            w = xyzAtY1(x, y);
            // The inverse of the averaged matrix takes the locus white back to camera RGB.
            const std::array<double, 3> rgb = mulVec(inverse(average), w);
            const double largest = std::max({rgb[0], rgb[1], rgb[2]});
            for (int i = 0; i < 3; ++i) {
                clip[i] = std::max(clip[i], static_cast<uint16_t>(rgb[i] / largest * 65535.0));
            }
        }

        Mat3 camera = average;
        if (c.two) {
            const double sum = w[0] + w[1] + w[2];
            unsigned short tw = 0, tA = 0, tD65 = 0;
            double distance = 0.0;
            // With two illuminants, the white's chromaticity gives its temperature, which sets an
            // unclamped blend factor as in the earlier blend test, whether the white came as shot
            // or from the locus.
            CCIEXYZ::GetTempFromXY(w[0] / sum, w[1] / sum, tw, distance);
            CDNGFile::GetIlluminantTemperatue(CDNGFile::Illuminant_StandardA, tA);
            CDNGFile::GetIlluminantTemperatue(CDNGFile::Illuminant_D65, tD65);
            const double f = (double(tw) - tA) / (double(tD65) - tA);
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    camera[i][j] = f * c2[i][j] + (1.0 - f) * c1[i][j];
                }
            }
        }
        Mat3 balance{};
        for (int i = 0; i < 3; ++i) {
            // Each XYZ channel is scaled by D65 over the white, then by 2^(exposure/100); exposure
            // 150, for example, multiplies by about 2.83.
            balance[i][i] = d[i] / w[i] * std::pow(2.0, c.exposure / 100.0);
        }
        // Applied right to left: camera to XYZ, balance, then back through the output matrix's
        // inverse, and finally the scale from 16-bit values onto Y = 100.
        Mat3 expected = product(inverse(out), product(balance, camera));
        for (auto& row : expected) {
            for (double& v : row) {
                v *= 100.0 / 65535.0; // 16-bit camera values onto Y = 100
            }
        }

        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(got.matrix.Get(i, j), expected[i][j], 1e-9 * std::fabs(expected[i][j]))
                    << c.name << " " << i << "," << j;
            }
        }
        EXPECT_EQ(got.white.red, clip[0]) << c.name;
        EXPECT_EQ(got.white.green, clip[1]) << c.name;
        EXPECT_EQ(got.white.blue, clip[2]) << c.name;
        // The same formula as in ShadowLevelAndExposure: shadow 40 gives 40 × 64.25 = 2570.
        EXPECT_EQ(got.shadow, static_cast<long>(c.shadow * 0.25 / 255.0 * 65535.0)) << c.name;
    }
}

} // namespace

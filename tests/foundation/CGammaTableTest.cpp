/*
 * Tests CGammaTable, which builds a 65,536-entry 16-bit lookup table from a gamma value, from
 * sampled curves through a spline, or from points. Its entries are reachable through m_pTable only
 * between Lock and Unlock or inside a CLockGammaTable scope, and every builder leaves the table
 * unlocked. It also checks copying and emptying, and checks CRGBGammaTable, which sends each
 * channel through its own table. Curves clipped flat at their ends are compared with LittleCMS's
 * tabulated curves and their inverses.
 */
#include "foundation/CGammaTable.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The entries of a built table, read the way every user reads them: under the lock.
std::vector<uint16_t> entriesOf(CGammaTable& table) {
    // m_pTable stays null for an empty table even under the lock, so an empty table yields an
    // empty vector.
    CLockGammaTable lock(&table);
    if (table.m_pTable == nullptr) {
        return {};
    }
    return std::vector<uint16_t>(table.m_pTable, table.m_pTable + table.GetTableSize());
}

std::vector<double> samplesOfPower(int n, double power) {
    std::vector<double> curve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        // Sample k sits at x = k / (n - 1), so both ends, 0 and 1, are always sampled.
        curve[static_cast<std::size_t>(k)] = std::pow(static_cast<double>(k) / (n - 1), power);
    }
    return curve;
}

// Index 13,107 is exactly 0.2 of the input range, so a spline knot at 0.2 is hit exactly.
constexpr int kFifth = 13107;

TEST(CGammaTableTest, LimitsOfTheSimpleCurves) {
    const CGammaTable t;
    struct Case {
        double in;
        bool ok;
        double itrc;
        double trc;
    };
    // With gamma 2, SimpleITRC squares (0.25 gives 0.0625) and SimpleTRC takes the square root
    // (0.25 gives 0.5). Inputs outside 0 … 1 return false, and the value is clamped to 0 or 1.
    const Case cases[] = {
        {-0.5, false, 0.0, 0.0}, {0.0, true, 0.0, 0.0},  {0.25, true, 0.0625, 0.5},
        {1.0, true, 1.0, 1.0},   {1.5, false, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        double v = c.in;
        EXPECT_EQ(t.SimpleITRC(2.0, v), c.ok) << c.in;
        EXPECT_DOUBLE_EQ(v, c.itrc) << c.in;
        v = c.in;
        EXPECT_EQ(t.SimpleTRC(2.0, v), c.ok) << c.in;
        EXPECT_DOUBLE_EQ(v, c.trc) << c.in;
    }
}

TEST(CGammaTableTest, GammaBothWays) {
    struct Case {
        bool toLinear;
        double gamma;
        int index;
        uint16_t entry;
    };
    // Entries are truncated, not rounded. To linear, 32768 gives 0.5^2.2 × 65,535 ≈ 14,263.2, so
    // 14,263. Back, index 1 gives (1/65,535)^(1/2.2) × 65,535 ≈ 423.8, so 423. Gamma 1.8 gives
    // 0.5^1.8 × 65,535 ≈ 18,820.
    const Case cases[] = {
        {true, 2.2, 0, 0},          {true, 2.2, 1, 0},          {true, 2.2, 32768, 14263},
        {true, 2.2, 65535, 65535},  {false, 2.2, 0, 0},         {false, 2.2, 1, 423},
        {false, 2.2, 32768, 47823}, {false, 2.2, 65535, 65535}, {true, 1.8, 32768, 18820},
    };
    for (const Case& c : cases) {
        CGammaTable t;
        if (c.toLinear) {
            t.MakeNonlinierToLinier({c.gamma});
        } else {
            t.MakeLinierToNonlinier({c.gamma});
        }
        EXPECT_EQ(t.m_pTable, nullptr) << "builders leave the table unlocked";
        const std::vector<uint16_t> e = entriesOf(t);
        ASSERT_EQ(e.size(), 65536u);
        EXPECT_EQ(e[static_cast<std::size_t>(c.index)], c.entry)
            << (c.toLinear ? "to linear " : "to non-linear ") << c.gamma << " at " << c.index;
    }
}

TEST(CGammaTableTest, IdentityCurvesGiveTheIdentityTable) {
    struct Case {
        const char* what;
        void (*build)(CGammaTable&);
    };
    // A gamma of 1, samples on a straight line, a two-point spline and every empty input all give
    // the identity table.
    const Case cases[] = {
        {"gamma 1 to linear", [](CGammaTable& t) { t.MakeNonlinierToLinier({1.0}); }},
        {"gamma 1 to non-linear", [](CGammaTable& t) { t.MakeLinierToNonlinier({1.0}); }},
        {"straight samples",
         [](CGammaTable& t) {
             t.MakeNonlinierToLinier({0.0, 0.5, 1.0});
         }},
        {"spline of two points",
         [](CGammaTable& t) {
             t.MakeTable({{0.0, 0.0}, {1.0, 1.0}});
         }},
        {"no curve", [](CGammaTable& t) { t.MakeNonlinierToLinier({}); }},
        {"no inverse curve", [](CGammaTable& t) { t.MakeLinierToNonlinier({}); }},
        {"no points", [](CGammaTable& t) { t.MakeTable({}); }},
    };
    for (const Case& c : cases) {
        CGammaTable t;
        c.build(t);
        const std::vector<uint16_t> e = entriesOf(t);
        ASSERT_EQ(e.size(), 65536u) << c.what;
        int wrong = 0;
        for (int i = 0; i < 65536; ++i) {
            wrong += e[static_cast<std::size_t>(i)] != i;
        }
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

TEST(CGammaTableTest, SampledCurvesFollowTheirGamma) {
    // A spline through 64 samples of x^2.2 stays close to the gamma table, and its inverse (built
    // from the exchanged samples) close to the inverse gamma where the curve is not too steep.
    CGammaTable gammaFwd;
    CGammaTable gammaInv;
    CGammaTable splineFwd;
    CGammaTable splineInv;
    gammaFwd.MakeNonlinierToLinier({2.2});
    gammaInv.MakeLinierToNonlinier({2.2});
    splineFwd.MakeNonlinierToLinier(samplesOfPower(64, 2.2));
    splineInv.MakeLinierToNonlinier(samplesOfPower(64, 2.2));
    const std::vector<uint16_t> gf = entriesOf(gammaFwd);
    const std::vector<uint16_t> gi = entriesOf(gammaInv);
    const std::vector<uint16_t> sf = entriesOf(splineFwd);
    const std::vector<uint16_t> si = entriesOf(splineInv);
    int worstFwd = 0;
    int worstInv = 0;
    for (std::size_t i = 0; i < 65536; ++i) {
        worstFwd = std::max(worstFwd, std::abs(int(gf[i]) - int(sf[i])));
        // Below index 2,048, which is 1/32 of the range, the inverse rises steeply from 0, so that
        // part is left out of the comparison.
        if (i >= 2048) {
            worstInv = std::max(worstInv, std::abs(int(gi[i]) - int(si[i])));
        }
    }
    EXPECT_LE(worstFwd, 4);
    EXPECT_LE(worstInv, 4);
    // The spline's ends are pinned, so the last entries are exactly 65,535 and the inverse starts
    // exactly at 0.
    EXPECT_EQ(sf[65535], 65535);
    EXPECT_EQ(si[65535], 65535);
    EXPECT_EQ(si[0], 0);

    // Going there and back lands near the start.
    for (std::size_t i = 4096; i < 65536; i += 4096) {
        // The forward table and then the inverse should come back within 16 codes, sampled every
        // 4,096 codes.
        EXPECT_NEAR(si[sf[i]], static_cast<int>(i), 16) << "at " << i;
    }
}

// 1,024 samples of a curve stored the way a profile's 'curv' tag holds them, in 16 bits.
std::vector<uint16_t> storedSamples(double (*decode)(double)) {
    std::vector<uint16_t> samples(1024);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        // Clamping to 0 … 1 is what makes each test curve flat at its ends, and rounding to 16
        // bits matches how the samples are stored.
        const double v = std::clamp(decode(static_cast<double>(k) / 1023.0), 0.0, 1.0);
        samples[k] = static_cast<uint16_t>(std::lround(v * 65535.0));
    }
    return samples;
}

// An extended-range sRGB display: the encoding spans -0.53 ... 1.67, so linear 0 ... 1 is
// reached only in the middle of the code range and the curve is flat at both ends.
double extendedSrgb(double v) {
    // The code range 0 … 1 maps to -0.53 … 1.67. Linear 0 falls at v ≈ 0.241 (0.53 / 2.2) and
    // linear 1 at v ≈ 0.695 (1.53 / 2.2), so about 24% of the codes below and 30% above are
    // clipped.
    const double e = v * 2.2 - 0.53;
    return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}

// A printing-density log curve, black at code 95 and white at 685 of 1,023.
double cineonLog(double v) {
    // black is 10^(-590 × 0.002 / 0.6) ≈ 0.0108, the raw value at code 95. Subtracting it and
    // rescaling makes code 95 give 0 and code 685 give 1, so codes above 685 exceed 1 and are
    // clipped.
    const double black = std::pow(10.0, (95.0 - 685.0) * 0.002 / 0.6);
    return (std::pow(10.0, (v * 1023.0 - 685.0) * 0.002 / 0.6) - black) / (1.0 - black);
}

int lcmsEntry(const cmsToneCurve* curve, double x) {
    // Evaluates LittleCMS's float curve at x and rounds the result to a 16-bit code, so it can be
    // compared entry by entry.
    return static_cast<int>(std::lround(cmsEvalToneCurveFloat(curve, static_cast<float>(x)) * 65535.0));
}

TEST(CGammaTableTest, CurvesClippedAtTheirEndsInvertLikeLittleCms) {
    struct Case {
        const char* name;
        double (*decode)(double);
    };
    const Case cases[] = {{"extended sRGB", extendedSrgb}, {"Cineon log", cineonLog}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint16_t> samples = storedSamples(c.decode);
        // CGammaTable is fed the stored 16-bit samples turned back into 0 … 1, so both sides start
        // from identical data.
        std::vector<double> curve(samples.begin(), samples.end());
        for (double& v : curve) {
            v /= 65535.0;
        }
        CGammaTable fwdTable;
        CGammaTable invTable;
        fwdTable.MakeNonlinierToLinier(curve);
        invTable.MakeLinierToNonlinier(curve);
        const std::vector<uint16_t> fwd = entriesOf(fwdTable);
        const std::vector<uint16_t> inv = entriesOf(invTable);
        ASSERT_EQ(fwd.size(), 65536u);
        ASSERT_EQ(inv.size(), 65536u);

        // A null context uses LittleCMS's default. Both curves are freed at the end of each case.
        cmsToneCurve* lcms = cmsBuildTabulatedToneCurve16(nullptr, 1024, samples.data());
        ASSERT_NE(lcms, nullptr);
        cmsToneCurve* lcmsInverse = cmsReverseToneCurve(lcms);
        ASSERT_NE(lcmsInverse, nullptr);
        int worstFwd = 0;
        int worstInv = 0;
        int worstFwdAt = 0;
        int worstInvAt = 0;
        for (int i = 0; i < 65536; ++i) {
            const double x = i / 65535.0;
            const std::size_t at = static_cast<std::size_t>(i);
            if (i > 0) {
                // Clipped ends must leave flat stretches, never dips, in either table.
                ASSERT_GE(fwd[at], fwd[at - 1]) << "forward stays monotone at " << i;
                ASSERT_GE(inv[at], inv[at - 1]) << "inverse stays monotone at " << i;
            }
            const int df = std::abs(int(fwd[at]) - lcmsEntry(lcms, x));
            if (df > worstFwd) {
                worstFwd = df;
                worstFwdAt = i;
            }
            // Next to the ends the inverse of a flat stretch is any point of it; LittleCMS's
            // 4,096-entry inverse interpolates across the corner there.
            if (i >= 64 && i <= 65535 - 64) {
                const int di = std::abs(int(inv[at]) - lcmsEntry(lcmsInverse, x));
                if (di > worstInv) {
                    worstInv = di;
                    worstInvAt = i;
                }
            }
        }
        // The spline and LittleCMS's straight segments part only in the sample interval that
        // holds a clipped corner, by up to a sixth of an 8-bit step.
        EXPECT_LE(worstFwd, 64) << "at " << worstFwdAt;
        EXPECT_LE(worstInv, 64) << "at " << worstInvAt;
        // Black is the level of the stretch the curve starts with: it is answered by the
        // stretch's far end, as LittleCMS inverts, not by code 0.
        EXPECT_NEAR(int(inv[0]), lcmsEntry(lcmsInverse, 0.0), 64);
        EXPECT_GT(inv[0], 64);
        // inv[0] lies inside the black stretch, since forward there is still 0, but within 64
        // codes of where the curve starts to rise.
        EXPECT_EQ(fwd[inv[0]], 0);
        EXPECT_GT(fwd[inv[0] + 64], 0);
        // Elsewhere the first input that reaches each linear value: white lands where the
        // curve arrives at it.
        EXPECT_GE(fwd[inv[1]], 1);
        EXPECT_LT(fwd[inv[1] - 1], 1);
        EXPECT_EQ(fwd[inv[65535]], 65535);
        EXPECT_LT(fwd[inv[65535] - 1], 65535);
        cmsFreeToneCurve(lcmsInverse);
        cmsFreeToneCurve(lcms);
    }
}

TEST(CGammaTableTest, TableFromPointsHitsKnotsAndClipsOvershoot) {
    CGammaTable t;
    // The points are unsorted and x = 0.2 appears twice. The first one listed, y = 0.5, wins, and
    // 0.5 × 65,535 = 32,767.5 is truncated at index 13,107.
    t.MakeTable({{1.0, 1.0}, {0.2, 0.5}, {0.2, 0.9}, {0.0, 0.0}});
    std::vector<uint16_t> e = entriesOf(t);
    ASSERT_EQ(e.size(), 65536u);
    EXPECT_EQ(e[kFifth], 32767) << "the first point at x = 0.2 is kept, 0.5 * 65535 truncated";
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[65535], 65535);

    // A sharp peak makes the spline swing above 1 and below 0: those entries are 65,535 and 0.
    t.MakeTable({{0.0, 0.0}, {0.2, 1.0}, {0.4, 0.0}, {0.6, 0.0}, {1.0, 1.0}});
    e = entriesOf(t);
    int high = 0;
    int low = 0;
    // The ends are left out, so the counts show clipping inside the range, not just the pinned
    // ends.
    for (std::size_t i = 1; i < 65535; ++i) {
        high += e[i] == 65535;
        low += e[i] == 0;
    }
    EXPECT_GT(high, 100);
    EXPECT_GT(low, 100);
}

TEST(CGammaTableTest, SetTableTakesOnlyACompleteArray) {
    std::vector<uint16_t> ramp(65536);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<uint16_t>(65535 - i);
    }
    CGammaTable t;
    // A count below 65,536, or a null array, is refused, and the table stays empty.
    EXPECT_FALSE(t.SetTable(ramp.data(), 65535));
    EXPECT_TRUE(t.IsEmpty()) << "a short count leaves an empty table empty";
    EXPECT_FALSE(t.SetTable(nullptr, 65536));
    EXPECT_TRUE(t.IsEmpty());

    EXPECT_TRUE(t.SetTable(ramp.data(), 65536));
    EXPECT_EQ(entriesOf(t), ramp);

    // An array exactly as long as its count: nothing past it may be read.
    const std::vector<uint16_t> shortArray(100, 7);
    // A count of 100 is below a full table, so it is refused; -1 is refused as well, and the
    // earlier ramp stays in place.
    EXPECT_FALSE(t.SetTable(shortArray.data(), static_cast<int>(shortArray.size())));
    EXPECT_FALSE(t.SetTable(shortArray.data(), -1));
    EXPECT_EQ(entriesOf(t), ramp) << "a refused array leaves a built table as it was";

    std::vector<uint16_t> longer(70000, 3);
    // A longer array is accepted, and only its first 65,536 entries are taken.
    EXPECT_TRUE(t.SetTable(longer.data(), 70000));
    EXPECT_EQ(entriesOf(t), std::vector<uint16_t>(65536, 3));
}

TEST(CGammaTableTest, CopyAssignAndEmpty) {
    CGammaTable built;
    built.MakeNonlinierToLinier({2.2});
    CGammaTable copy(built);
    EXPECT_EQ(entriesOf(copy), entriesOf(built));
    // The copy has the same entries but starts unlocked.
    EXPECT_EQ(copy.m_pTable, nullptr);

    CGammaTable other;
    other.MakeLinierToNonlinier({2.2});
    // The target is locked before assignment, and afterwards it is unlocked and holds the source's
    // entries.
    other.Lock();
    other = built;
    EXPECT_EQ(other.m_pTable, nullptr) << "assignment leaves the table unlocked";
    EXPECT_EQ(entriesOf(other), entriesOf(built));

    // Self-assignment must keep the entries rather than empty them.
    other = other;
    EXPECT_EQ(entriesOf(other), entriesOf(built));

    const CGammaTable empty;
    copy = empty;
    EXPECT_TRUE(copy.IsEmpty()) << "an empty source empties the target";
    EXPECT_TRUE(entriesOf(copy).empty());
    EXPECT_FALSE(built.IsEmpty());

    built.DeleteHandle();
    EXPECT_TRUE(built.IsEmpty());
    // A second DeleteHandle on a table that is already empty is allowed.
    built.DeleteHandle();
}

TEST(CGammaTableTest, LocksLeaveAnEmptyTableAlone) {
    CGammaTable t;
    {
        CLockGammaTable lock(&t);
        EXPECT_EQ(t.m_pTable, nullptr);
    }
    t.Lock();
    EXPECT_EQ(t.m_pTable, nullptr) << "nothing to lock";
    // A lock given a null table does nothing, on construction or at the end of its scope.
    CLockGammaTable none(nullptr);

    t.MakeNonlinierToLinier({2.2});
    {
        CLockGammaTable lock(&t);
        ASSERT_NE(t.m_pTable, nullptr);
        EXPECT_EQ(t.m_pTable[32768], 14263);
    }
    EXPECT_EQ(t.m_pTable, nullptr);

    // A rebuild unlocks but reuses the same storage, so a later Lock gives the old address. The
    // 423 at index 1 shows the inverse curve is now there.
    t.Lock();
    const uint16_t* locked = t.m_pTable;
    t.MakeLinierToNonlinier({2.2});
    EXPECT_EQ(t.m_pTable, nullptr) << "rebuilding unlocks";
    t.Lock();
    EXPECT_EQ(t.m_pTable, locked) << "and keeps the entries where they were";
    EXPECT_EQ(t.m_pTable[1], 423);
    t.Unlock();
    EXPECT_EQ(t.m_pTable, nullptr);
}

TEST(CRGBGammaTableTest, EachChannelThroughItsOwnTable) {
    CRGBGammaTable tables;
    // Red uses gamma 2.2, green is the identity, and blue uses gamma 1.8, so the same input shows
    // each table's effect.
    tables.MakeNonlinierToLinier({2.2}, {1.0}, {1.8});
    tables.Lock();
    ASSERT_NE(tables.m_RTable.m_pTable, nullptr);
    ASSERT_NE(tables.m_GTable.m_pTable, nullptr);
    ASSERT_NE(tables.m_BTable.m_pTable, nullptr);

    RGBColor out{1, 2, 3};
    // Each channel of 32,768 gives the same value as the single-table rows above: 14,263,
    // unchanged, and 18,820.
    tables.Convert(RGBColor{32768, 32768, 32768}, out);
    EXPECT_EQ(out.red, 14263);
    EXPECT_EQ(out.green, 32768);
    EXPECT_EQ(out.blue, 18820);

    RGBColor row[3] = {{0, 0, 0}, {32768, 1234, 32768}, {65535, 65535, 65535}};
    // This overload converts the array in place.
    tables.Convert(row, 3);
    EXPECT_EQ(row[0].red, 0);
    EXPECT_EQ(row[1].red, 14263);
    EXPECT_EQ(row[1].green, 1234);
    EXPECT_EQ(row[1].blue, 18820);
    EXPECT_EQ(row[2].blue, 65535);

    tables.Unlock();
    EXPECT_EQ(tables.m_RTable.m_pTable, nullptr);
    EXPECT_EQ(tables.m_GTable.m_pTable, nullptr);
    EXPECT_EQ(tables.m_BTable.m_pTable, nullptr);
}

TEST(CRGBGammaTableTest, InverseTablesUndoTheForwardOnes) {
    CRGBGammaTable toLinear;
    CRGBGammaTable toNonLinear;
    // Red uses gamma 2.2 both ways, green a 256-sample spline and its inverse, and blue the
    // identity, so only blue must return exactly. The step of 4,093 varies the low bits of each
    // input.
    toLinear.MakeNonlinierToLinier({2.2}, samplesOfPower(256, 2.2), {1.0});
    toNonLinear.MakeLinierToNonlinier({2.2}, samplesOfPower(256, 2.2), {1.0});
    for (int v = 4096; v < 65536; v += 4093) {
        const uint16_t c = static_cast<uint16_t>(v);
        RGBColor p{c, c, c};
        toLinear.Convert(p, p);
        toNonLinear.Convert(p, p);
        EXPECT_NEAR(p.red, v, 8) << v;
        EXPECT_NEAR(p.green, v, 16) << v;
        EXPECT_EQ(p.blue, v);
    }
}

TEST(CRGBGammaTableTest, CopiesAndEmptyTablesAreSafe) {
    CRGBGammaTable tables;
    RGBColor p{100, 200, 300};
    // Tables that were never built pass each channel through unchanged, and a null array with a
    // count of 5 changes nothing.
    tables.Convert(&p, 1);
    EXPECT_EQ(p.red, 100) << "an empty table passes its channel unchanged";
    EXPECT_EQ(p.blue, 300);
    tables.Convert(nullptr, 5);
    tables.Lock();
    EXPECT_EQ(tables.m_RTable.m_pTable, nullptr);

    tables.MakeLinierToNonlinier({2.2}, {2.2}, {2.2});
    const CRGBGammaTable copy(tables);
    CRGBGammaTable assigned;
    assigned = tables;
    // Deleting the original's green table after copying shows that each copy holds its own. Gamma
    // 2.2 inverse maps 1 to 423.
    tables.m_GTable.DeleteHandle();
    const CRGBGammaTable* copies[] = {&copy, &assigned};
    for (const CRGBGammaTable* t : copies) {
        RGBColor q{1, 1, 1};
        t->Convert(q, q);
        EXPECT_EQ(q.red, 423);
        EXPECT_EQ(q.green, 423) << "the copy keeps its own green table";
        EXPECT_EQ(q.blue, 423);
    }
}

} // namespace

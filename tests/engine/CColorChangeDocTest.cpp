/*
 * Checks the colour change document, which holds a table of slots. Each slot has an LCh range, a
 * centre and a target, and it is in use when its image rectangle is not empty. A plain slot shifts
 * pixels inside its range by the centre-to-target Lab difference; a slot with fHendou set is a
 * variation, whose shift fades with Lab distance from the centre according to hendouK. BuildParam
 * puts the slots in use into a list of single changes and a list of variations, widens variation
 * ranges and marks slots valid, and TransposeCore then applies them. In preview mode it paints the
 * range of the slot chosen with EffectRangeCheck.
 */
#include "engine/docs/CColorChangeDoc.h"

#include "engine/LabPixels.h"
#include "engine/StageDocTable.h"
#include "foundation/CIniFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

// Reads the document's private prepared lists, m_vcctpColorChange and m_vcctpHendou, which hold
// data only after BuildParam.
struct CColorChangeDocTestAccess {
    static const std::vector<tagColorChangeTransposeParam>& singles(const CColorChangeDoc& d) {
        return d.m_vcctpColorChange;
    }
    static const std::vector<tagColorChangeTransposeParam>& variations(const CColorChangeDoc& d) {
        return d.m_vcctpHendou;
    }
};

namespace {

using qv::test::LabPixels;

// Every transformed pixel goes from RGB to CIELAB and back, through the cube-root table and the
// 16-bit truncation: an unchanged colour comes back within this.
constexpr double kRoundTrip = 0.05;

// A slot in use: its image rectangle is not empty.
tagLChParam usedSlot() {
    // Starts from the defaults and gives the slot a 100 × 100 image rectangle, the one thing that
    // puts a slot in use.
    tagLChParam slot;
    CColorChangeDoc::GetDeaultLChParam(slot);
    slot.rctImage = CRect{0, 0, 100, 100};
    return slot;
}

// A slot in use with its before range, its centre and its target set; every other field keeps the
// default.
tagLChParam singleSlot(const CCIELCh& min, const CCIELCh& max, const CCIELCh& centre,
                       const CCIELCh& after) {
    tagLChParam slot = usedSlot();
    slot.lchBeforeMin = min;
    slot.lchBeforeMax = max;
    slot.lchBeforeCenter = centre;
    slot.lchAfter = after;
    return slot;
}

// Reads, edits and writes back the document's data, so slots not listed keep their current
// contents; each index is a position in LChParamTable.
void setSlots(CColorChangeDoc& doc, const std::vector<std::pair<int, tagLChParam>>& slots) {
    tagColorChangeDocData data;
    doc.GetColorChangeDocData(data);
    for (const auto& [index, slot] : slots) {
        data.LChParamTable[index] = slot;
    }
    doc.SetColorChangeDocData(data);
}

// Keeps the order the tests rely on, BuildParam and then TransposeCore. The mode selects the plain
// image transform or the preview painting.
bool transform(CColorChangeDoc& doc, LabPixels& pixels, short mode = CBaseDoc::kModeImage,
               const CRect* rect = nullptr, PercentProgressProc progress = nullptr,
               void* context = nullptr) {
    CAccessRGBImageByLab cursor = pixels.makeCursor();
    EXPECT_TRUE(doc.BuildParam(nullptr, &cursor, nullptr, 1.0));
    return doc.TransposeCore(&cursor, rect, context, progress, mode);
}

// Compares each Lab component on its own, naming the failing component.
void expectLab(const CCIELab& actual, const CCIELab& expected, double tolerance,
               const std::string& what) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(actual[k], expected[k], tolerance) << what << " component " << k;
    }
}

// Offsets a Lab colour component by component, so expected shifts can be written directly in Lab.
CCIELab plus(const CCIELab& v, double dl, double da, double db) {
    return CCIELab(v[0] + dl, v[1] + da, v[2] + db);
}

// A variation in slot 2 with a hue range wrapping from 340 to 25.5 and no distance limit, and a
// single change in slot 7 with a limit of 33, so the shared table round-trips both kinds of slot
// with non-default values.
void editColorChange(CBaseDoc& base) {
    tagLChParam variation = singleSlot(CCIELCh(30.5, 5.25, 340.0), CCIELCh(70.0, 45.0, 25.5),
                                       CCIELCh(50.0, 20.0, 5.0), CCIELCh(55.0, 30.0, 15.0));
    variation.fHendou = 1;
    variation.rctData = CRect{10, 20, 30, 40};
    variation.lchSetting = CCIELCh(49.9, 19.9, 4.9);
    variation.hendouK = 0.4;
    variation.hendouRangeDeltaE = DBL_MAX;
    tagLChParam single = singleSlot(CCIELCh(10, 1, 100), CCIELCh(90, 80, 140), CCIELCh(50, 40, 120),
                                    CCIELCh(50, 40, 150));
    single.hendouRangeDeltaE = 33.0;
    setSlots(static_cast<CColorChangeDoc&>(base), {{2, variation}, {7, single}});
}

// Values that are no numbers load as the defaults; a limit past the largest double is no limit.
const qv::test::RegisterStageDoc kColorChangeCase{{
    "ColorChange",
    "hbColorChangeDoc",
    128,
    64,
    [] { return std::unique_ptr<CBaseDoc>(new CColorChangeDoc); },
    editColorChange,
    [](CIniFile& ini, const char* section) {
        // Each key is unusable in its own way: a NaN in a target, an infinite effect coefficient,
        // limits of 1e999, NaN and -1e999, and a minimum with only two components.
        ini.WriteDoubleVector(section, "LChAfter003", {NAN, 1.0, 2.0});
        ini.WriteString(section, "HendouEffectK003", "inf");
        ini.WriteString(section, "HendouRangeDeltaE003", "1e999");
        ini.WriteString(section, "HendouRangeDeltaE004", "nan");
        ini.WriteString(section, "HendouRangeDeltaE006", "-1e999");
        ini.WriteDoubleVector(section, "LChBeforMin005", {1.0, 2.0});
    },
    [] {
        // The expected load leaves every slot at its default except slot 3, whose 1e999 limit
        // becomes DBL_MAX. The NaN and -1e999 limits, the infinite coefficient and the short or
        // NaN vectors all fall back to the defaults.
        auto doc = std::make_unique<CColorChangeDoc>();
        tagLChParam slot;
        CColorChangeDoc::GetDeaultLChParam(slot);
        slot.hendouRangeDeltaE = DBL_MAX;
        setSlots(*doc, {{3, slot}});
        return std::unique_ptr<CBaseDoc>(std::move(doc));
    },
}};

// InEffectRange includes both bounds of lightness, chroma and hue. A hue range whose minimum is
// larger than its maximum wraps through 0, so 350 … 10 holds 355, 5, 350 and 10 but not 180 or
// 10.01. A NaN lightness is outside.
TEST(CColorChangeDocTest, RangesIncludeTheirBoundsAndWrapThroughZero) {
    // InEffectRange is called on a const document.
    const CColorChangeDoc doc;
    tagLChParam wrap = singleSlot(CCIELCh(20, 10, 350), CCIELCh(80, 40, 10), CCIELCh(), CCIELCh());
    tagLChParam plain = singleSlot(CCIELCh(20, 10, 40), CCIELCh(80, 40, 60), CCIELCh(), CCIELCh());
    struct Case {
        const tagLChParam* slot;
        CCIELCh lch;
        bool inside;
    };
    const Case cases[] = {
        {&wrap, CCIELCh(50, 20, 355), true},   {&wrap, CCIELCh(50, 20, 5), true},
        {&wrap, CCIELCh(50, 20, 350), true},   {&wrap, CCIELCh(50, 20, 10), true},
        {&wrap, CCIELCh(50, 20, 180), false},  {&wrap, CCIELCh(50, 20, 10.01), false},
        {&wrap, CCIELCh(20, 10, 0), true},     {&wrap, CCIELCh(80, 40, 0), true},
        {&wrap, CCIELCh(19.99, 20, 0), false}, {&wrap, CCIELCh(50, 40.01, 0), false},
        {&plain, CCIELCh(50, 20, 40), true},   {&plain, CCIELCh(50, 20, 60), true},
        {&plain, CCIELCh(50, 20, 0), false},   {&plain, CCIELCh(50, 20, 355), false},
        {&plain, CCIELCh(NAN, 20, 50), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doc.InEffectRange(c.lch, *c.slot), c.inside)
            << c.lch[0] << " " << c.lch[1] << " " << c.lch[2];
    }
}

// Normalize3DimVector returns the Euclidean length of at most the first three components. For
// example, (3, 4, 12) gives 13 even with a fourth component of 100, (3, 4) gives 5, and an empty
// vector gives 0.
TEST(CColorChangeDocTest, VectorLengthUsesAtMostThreeComponents) {
    CColorChangeDoc doc;
    struct Case {
        std::vector<double> v;
        double length;
    };
    const Case cases[] = {
        {{3.0, 4.0, 12.0}, 13.0},
        {{3.0, 4.0, 12.0, 100.0}, 13.0},
        {{3.0, 4.0}, 5.0},
        {{}, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(doc.Normalize3DimVector(CStdVector(c.v)), c.length) << c.v.size();
    }
}

TEST(CColorChangeDocTest, ColoursCompareInTenths) {
    struct Case {
        double a, b;
        bool equal;
    };
    const Case cases[] = {{10.01, 10.05, true}, {10.07, 10.11, false},  {10.0, 10.1, false},
                          {-0.05, 0.05, true},  {359.95, 359.99, true}, {1e300, 2e300, true}};
    for (const Case& c : cases) {
        // Each pair is tried in lightness, chroma and hue in turn, with the other components
        // equal.
        for (int k = 0; k < 3; ++k) {
            CCIELCh x(1, 2, 3);
            CCIELCh y(1, 2, 3);
            x[k] = c.a;
            y[k] = c.b;
            EXPECT_EQ(CColorChangeDoc::IsEqual(x, y), c.equal) << c.a << " " << c.b;
        }
    }
}

// For a variation, BuildParam stretches lightness and chroma to reach the centre and moves the
// nearer hue end round the circle. For example, with range 40 … 60 and centre 300, the minimum is
// 100 degrees away going down through 0 and the maximum 240 going up, so the minimum moves to 300
// and the range wraps.
TEST(CColorChangeDocTest, VariationRangesWidenToHoldTheirCentre) {
    struct Case {
        CCIELCh min, centre, max;
        CCIELCh widenedMin, widenedMax;
    };
    const Case cases[] = {
        // Hue 20 lies 20 degrees below the range, 320 above it.
        {{40, 10, 40}, {50, 20, 20}, {60, 30, 60}, {40, 10, 20}, {60, 30, 60}},
        // Hue 300: 100 degrees to the minimum across 0, 240 to the maximum: the range wraps.
        {{40, 10, 40}, {50, 20, 300}, {60, 30, 60}, {40, 10, 300}, {60, 30, 60}},
        {{40, 10, 40}, {50, 20, 100}, {60, 30, 60}, {40, 10, 40}, {60, 30, 100}},
        // A wrapping range 300 ... 20: hue 100 is 80 past its end and 200 before its start.
        {{40, 10, 300}, {50, 20, 100}, {60, 30, 20}, {40, 10, 300}, {60, 30, 100}},
        {{40, 10, 300}, {50, 20, 250}, {60, 30, 20}, {40, 10, 250}, {60, 30, 20}},
        // Lightness and chroma stretch on their own.
        {{55, 25, 40}, {50, 20, 50}, {60, 30, 60}, {50, 20, 40}, {60, 30, 60}},
        {{40, 10, 40}, {70, 35, 50}, {60, 30, 60}, {40, 10, 40}, {70, 35, 60}},
        // A centre already inside changes nothing.
        {{40, 10, 350}, {50, 20, 5}, {60, 30, 10}, {40, 10, 350}, {60, 30, 10}},
    };
    for (const Case& c : cases) {
        CColorChangeDoc doc;
        tagLChParam slot = singleSlot(c.min, c.max, c.centre, CCIELCh(50, 20, 200));
        slot.fHendou = 1;
        // The slot starts out not valid, so the checks show that preparing it sets bValid.
        slot.bValid = 0;
        setSlots(doc, {{4, slot}});
        LabPixels pixels(1, 1);
        ASSERT_TRUE(transform(doc, pixels));
        const auto& prepared = CColorChangeDocTestAccess::variations(doc);
        ASSERT_EQ(prepared.size(), 1u);
        EXPECT_EQ(prepared[0].lchParam.lchBeforeMin, c.widenedMin) << c.centre[2];
        EXPECT_EQ(prepared[0].lchParam.lchBeforeMax, c.widenedMax) << c.centre[2];
        EXPECT_EQ(prepared[0].lchParam.bValid, 1);
        // A variation goes only into the variation list, never into the single list.
        EXPECT_TRUE(CColorChangeDocTestAccess::singles(doc).empty());

        // The document's own slot holds the widened ranges too, for the editor to show.
        tagColorChangeDocData after;
        // The widened bounds and the valid flag are written back into the document's own table,
        // not just the prepared copy.
        doc.GetColorChangeDocData(after);
        EXPECT_EQ(after.LChParamTable[4].lchBeforeMin, c.widenedMin) << c.centre[2];
        EXPECT_EQ(after.LChParamTable[4].lchBeforeMax, c.widenedMax) << c.centre[2];
        EXPECT_EQ(after.LChParamTable[4].bValid, 1);
    }
}

// A single change is marked valid but keeps its range as given, even with its centre at hue 100
// outside 40 … 60; a default slot, with an empty rectangle, is left untouched.
TEST(CColorChangeDocTest, PreparingMarksSingleSlotsValidAndKeepsTheirRanges) {
    CColorChangeDoc doc;
    // The centre lies outside the range; a single colour change keeps the range as given.
    tagLChParam single = singleSlot(CCIELCh(40, 10, 40), CCIELCh(60, 30, 60), CCIELCh(70, 35, 100),
                                    CCIELCh(50, 20, 200));
    single.bValid = 0;
    tagLChParam unused;
    CColorChangeDoc::GetDeaultLChParam(unused);
    unused.bValid = 0;
    setSlots(doc, {{1, single}, {2, unused}});
    LabPixels pixels(1, 1);
    ASSERT_TRUE(transform(doc, pixels));
    tagColorChangeDocData after;
    doc.GetColorChangeDocData(after);
    EXPECT_EQ(after.LChParamTable[1].bValid, 1);
    EXPECT_EQ(after.LChParamTable[1].lchBeforeMin, single.lchBeforeMin);
    EXPECT_EQ(after.LChParamTable[1].lchBeforeMax, single.lchBeforeMax);
    EXPECT_EQ(after.LChParamTable[2].bValid, 0) << "an unused slot is not prepared";
}

TEST(CColorChangeDocTest, SingleColourSlotsShiftWhatTheirRangesHold) {
    const CCIELab inRange = CCIELCh(50.0, 20.0, 30.0).GetCIELab();
    const CCIELab outside = CCIELCh(50.0, 20.0, 200.0).GetCIELab();
    LabPixels pixels({inRange, outside});
    const std::vector<CCIELab> in = pixels.row(0);

    const CCIELCh min(40, 10, 20);
    const CCIELCh max(60, 30, 40);
    const CCIELCh centre(50, 20, 30);
    // Lab of (50, 20, 30) moved by (+5, -4, +3).
    const CCIELab centreLab = centre.GetCIELab();
    // The target is built in Lab and then converted, so the expected shift is exactly (5, −4, 3)
    // in Lab.
    const CCIELCh target = plus(centreLab, 5, -4, 3).GetCIELCh();
    const CCIELCh otherTarget = plus(centreLab, -6, 2, 2).GetCIELCh();

    struct Case {
        const char* what;
        std::vector<std::pair<int, tagLChParam>> slots;
        double dl, da, db;
    };
    const Case cases[] = {
        {"one slot", {{2, singleSlot(min, max, centre, target)}}, 5, -4, 3},
        {"target equals centre", {{2, singleSlot(min, max, centre, centre)}}, 0, 0, 0},
        // Two slots hold the colour: only the later one's shift counts.
        {"later slot wins",
         {{2, singleSlot(min, max, centre, target)},
          {7, singleSlot(min, max, centre, otherTarget)}},
         -6,
         2,
         2},
        {"earlier slot unused",
         {{2, singleSlot(min, max, centre, otherTarget)},
          {7, singleSlot(min, max, centre, target)}},
         5,
         -4,
         3},
    };
    // Each case gets fresh pixels; the pixels from the test's start are kept for the unused-slot
    // check below.
    for (const Case& c : cases) {
        LabPixels run({inRange, outside});
        CColorChangeDoc doc;
        setSlots(doc, c.slots);
        ASSERT_TRUE(transform(doc, run));
        expectLab(run.get(0, 0), plus(in[0], c.dl, c.da, c.db), 0.02, c.what);
        expectLab(run.get(1, 0), in[1], kRoundTrip, c.what);
    }

    // A slot whose image rectangle is empty is not in use.
    CColorChangeDoc doc;
    tagLChParam unused = singleSlot(min, max, centre, target);
    // The left and right edges are equal, so the rectangle has no width and the slot is not in
    // use.
    unused.rctImage = CRect{5, 5, 5, 50};
    setSlots(doc, {{0, unused}});
    ASSERT_TRUE(transform(doc, pixels));
    EXPECT_TRUE(CColorChangeDocTestAccess::singles(doc).empty());
    expectLab(pixels.get(0, 0), in[0], kRoundTrip, "unused slot");
}

// For k 0.5 and 0 the weight falls linearly from 1 at the centre to 0 at the prepared radius of 20
// or 10. For example, 1 − 15 / 20 = 0.25, and it stays 0 beyond the radius. The negative k cases
// are pinned to their listed weights.
TEST(CColorChangeDocTest, VariationWeightFallsWithDistance) {
    struct Case {
        double k;
        double distance; // of the pixel from the slot's centre, in Lab
        double weight;   // of the shift of +10 in L*
    };
    const Case cases[] =
        {
            {0.5, 0.0, 1.0},  {0.5, 10.0, 0.5}, {0.5, 15.0, 0.25}, {0.5, 25.0, 0.0},
            {-0.5, 4.0, 0.4}, {-0.5, 6.0, 0.0}, {0.0, 5.0, 0.5},   {0.0, 11.0, 0.0},
            {1.0, 80.0, 1.0}, // with k 1 every pixel moves by the full shift
        };
    for (const Case& c : cases) {
        LabPixels pixels({CCIELCh(45.0, 12.0, 130.0).GetCIELab()});
        const CCIELab p = pixels.get(0, 0);
        // The centre is placed along b*, so the pixel lies exactly c.distance from it in Lab.
        const CCIELab centre = plus(p, 0.0, 0.0, c.distance);
        tagLChParam slot = usedSlot();
        slot.fHendou = 1;
        slot.hendouK = c.k;
        slot.lchBeforeCenter = centre.GetCIELCh();
        // The target is the centre raised by 10 in L*, so the shift has length 10 and the pixel's
        // L* rises by 10 × weight.
        slot.lchAfter = plus(centre, 10.0, 0.0, 0.0).GetCIELCh();
        CColorChangeDoc doc;
        setSlots(doc, {{0, slot}});
        ASSERT_TRUE(transform(doc, pixels));
        expectLab(pixels.get(0, 0), plus(p, 10.0 * c.weight, 0.0, 0.0), 0.02,
                  "k " + std::to_string(c.k) + " distance " + std::to_string(c.distance));
    }

    // A variation without a shift moves nothing, also with k 1 where its weight has no value.
    for (double k : {0.0, 0.5, 1.0, -1.0}) {
        LabPixels pixels({CCIELCh(45.0, 12.0, 130.0).GetCIELab()});
        const CCIELab p = pixels.get(0, 0);
        tagLChParam slot = usedSlot();
        slot.fHendou = 1;
        slot.hendouK = k;
        // The centre is the pixel itself and the target equals the centre, so the shift has length
        // 0.
        slot.lchBeforeCenter = p.GetCIELCh();
        slot.lchAfter = p.GetCIELCh();
        CColorChangeDoc doc;
        setSlots(doc, {{0, slot}});
        ASSERT_TRUE(transform(doc, pixels));
        expectLab(pixels.get(0, 0), p, kRoundTrip, "no shift, k " + std::to_string(k));
    }
}

// The radius grows with k: 10, 20 and DBL_MAX for k 0, 0.5 and 1, and 5 and 0 for k −0.5 and −1,
// with a shift of length 10. At k 1 the radius must be exactly DBL_MAX, so it is compared with
// EXPECT_EQ.
TEST(CColorChangeDocTest, PreparedRadiusFollowsTheEffectCoefficient) {
    struct Case {
        double k, radius;
    };
    const Case cases[] = {{0.5, 20.0}, {0.0, 10.0}, {-0.5, 5.0}, {-1.0, 0.0}, {1.0, DBL_MAX}};
    for (const Case& c : cases) {
        tagLChParam slot = usedSlot();
        slot.fHendou = 1;
        slot.hendouK = c.k;
        slot.lchBeforeCenter = CCIELCh(50.0, 0.0, 0.0);
        // The centre (50, 0, 0) and target LCh (50, 10, 90) differ in Lab by (0, 0, 10), so the
        // shift lies wholly in b*.
        slot.lchAfter = CCIELCh(50.0, 10.0, 90.0); // a shift of 10 in b*
        CColorChangeDoc doc;
        setSlots(doc, {{9, slot}});
        LabPixels pixels(1, 1);
        ASSERT_TRUE(transform(doc, pixels));
        const auto& prepared = CColorChangeDocTestAccess::variations(doc);
        ASSERT_EQ(prepared.size(), 1u);
        EXPECT_NEAR(prepared[0].shiftLength, 10.0, 1e-9);
        EXPECT_NEAR(prepared[0].vecShift[2], 10.0, 1e-9);
        if (c.radius == DBL_MAX) {
            EXPECT_EQ(prepared[0].effectRadius, DBL_MAX);
        } else {
            EXPECT_NEAR(prepared[0].effectRadius, c.radius, 1e-9) << c.k;
        }
    }
}

// Painting happens only when the checked index is the used slot 3 and the mode is preview. Index 3
// in image mode gives the normal transform, and indexes -1, 10, 12 and -7 paint nothing.
TEST(CColorChangeDocTest, PreviewPaintsTheCheckedSlotsRange) {
    const CCIELab inside = CCIELCh(50.0, 20.0, 30.0).GetCIELab();
    const CCIELab outside = CCIELCh(60.0, 20.0, 200.0).GetCIELab();
    const tagLChParam slot = singleSlot(CCIELCh(40, 10, 20), CCIELCh(60, 30, 40),
                                        CCIELCh(50, 20, 30), CCIELCh(50, 20, 90));
    struct Case {
        short index;
        short mode;
        bool painted;
    };
    const Case cases[] = {{3, CBaseDoc::kModePreview, true},   {3, CBaseDoc::kModeImage, false},
                          {-1, CBaseDoc::kModePreview, false}, {10, CBaseDoc::kModePreview, false},
                          {12, CBaseDoc::kModePreview, false}, {-7, CBaseDoc::kModePreview, false}};
    for (const Case& c : cases) {
        LabPixels pixels({inside, outside});
        const std::vector<CCIELab> in = pixels.row(0);
        CColorChangeDoc doc;
        setSlots(doc, {{3, slot}});
        doc.EffectRangeCheck(c.index);
        ASSERT_TRUE(transform(doc, pixels, c.mode));
        const RGBColor mark = pixels.rgb(0, 0);
        const CCIELab rest = pixels.get(1, 0);
        if (c.painted) {
            // Lab (100, 0, 100) is beyond the gamut: full red and green, little blue.
            EXPECT_EQ(mark.red, 65535);
            EXPECT_GT(mark.green, 55000);
            EXPECT_LT(mark.blue, 5000);
            // Pixels outside the range are darkened: L* halved and a* and b* cut to a tenth.
            expectLab(rest, CCIELab(in[1][0] * 0.5, in[1][1] * 0.1, in[1][2] * 0.1), kRoundTrip,
                      "darkened");
        } else {
            // The normal transform: the slot's shift of 60 degrees in hue.
            EXPECT_NEAR(pixels.get(0, 0).GetCIELCh()[2], 90.0, 0.2) << c.index;
            expectLab(rest, in[1], kRoundTrip, "outside");
        }
    }

    // A variation slot paints its weight in the lightness of the mark.
    LabPixels pixels(
        {CCIELCh(50.0, 10.0, 300.0).GetCIELab(), CCIELCh(50.0, 40.0, 120.0).GetCIELab()});
    const CCIELab p = pixels.get(0, 0);
    tagLChParam variation = usedSlot();
    variation.fHendou = 1;
    variation.hendouK = 0.5;
    variation.lchBeforeCenter = plus(p, 0.0, 0.0, 10.0).GetCIELCh();
    variation.lchAfter = plus(p, 10.0, 0.0, 10.0).GetCIELCh(); // distance 10, weight 0.5
    CColorChangeDoc doc;
    setSlots(doc, {{0, variation}});
    doc.EffectRangeCheck(0);
    ASSERT_TRUE(transform(doc, pixels, CBaseDoc::kModePreview));
    // Lab (50, 0, 100): a dark yellow, against the full-weight mark's full red.
    const RGBColor mark = pixels.rgb(0, 0);
    EXPECT_LT(mark.blue, 1000);
    EXPECT_GT(mark.red, 10000);
    EXPECT_LT(mark.red, 30000);
    EXPECT_LT(mark.green, mark.red);
    EXPECT_NEAR(pixels.get(1, 0)[0], 25.0, kRoundTrip);
}

// With no slot in use, nothing is prepared and the pixels come back unchanged within the
// round-trip tolerance.
TEST(CColorChangeDocTest, DefaultDocumentChangesNothing) {
    LabPixels pixels(
        {CCIELCh(50.0, 20.0, 30.0).GetCIELab(), CCIELCh(80.0, 5.0, 250.0).GetCIELab()});
    const std::vector<CCIELab> in = pixels.row(0);
    CColorChangeDoc doc;
    ASSERT_TRUE(transform(doc, pixels));
    EXPECT_TRUE(CColorChangeDocTestAccess::singles(doc).empty());
    EXPECT_TRUE(CColorChangeDocTestAccess::variations(doc).empty());
    expectLab(pixels.get(0, 0), in[0], kRoundTrip, "first");
    expectLab(pixels.get(1, 0), in[1], kRoundTrip, "second");

    long width = 0;
    long height = 0;
    // The block size is the same 128 × 64 pair given in the registration above.
    doc.GetUpdateBlockSize(width, height);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 64);
}

// Records each reported percent; cancelAt is the 1-based call that answers 0, and 0 never matches.
struct ProgressLog {
    std::vector<double> percents;
    std::size_t cancelAt = 0;
};

long logProgress(double percent, void* context) {
    auto* log = static_cast<ProgressLog*>(context);
    log->percents.push_back(percent);
    return log->percents.size() == log->cancelAt ? 0 : 1;
}

// Reports come at rows 0, 20 and 40 of the 50, and the third answers 0. Row 40 has already been
// transformed when it is reported, so rows 0 … 40 turn to hue 90 and the later rows keep hue 30.
TEST(CColorChangeDocTest, CancelStopsAfterTheReportedRow) {
    const int height = 50;
    LabPixels pixels(2, height);
    {
        CAccessRGBImageByLab cursor = pixels.makeCursor();
        for (int y = 0; y < height; ++y) {
            cursor.SetPixelLab(0, y, CCIELCh(50.0, 20.0, 30.0).GetCIELab());
            cursor.SetPixelLab(1, y, CCIELCh(50.0, 20.0, 30.0).GetCIELab());
        }
    }
    CColorChangeDoc doc;
    setSlots(doc, {{0, singleSlot(CCIELCh(40, 10, 20), CCIELCh(60, 30, 40), CCIELCh(50, 20, 30),
                                  CCIELCh(50, 20, 90))}});
    ProgressLog log;
    log.cancelAt = 3;
    EXPECT_FALSE(transform(doc, pixels, CBaseDoc::kModeImage, nullptr, logProgress, &log));
    ASSERT_EQ(log.percents.size(), 3u);
    // The second report, at row 20, is 20 / 49 × 100 because the last of the 50 rows is index 49.
    EXPECT_DOUBLE_EQ(log.percents[1], 20.0 / 49.0 * 100.0);
    for (int y = 0; y < height; ++y) {
        const double hue = pixels.get(1, y).GetCIELCh()[2];
        EXPECT_NEAR(hue, y <= 40 ? 90.0 : 30.0, 0.2) << "row " << y;
    }
}

TEST(CColorChangeDocTest, SavedSlotsComeBackExactly) {
    qv::test::TempDir dir;
    const std::string path = dir.file("doc.hbp");
    CColorChangeDoc saved;
    tagLChParam slot = singleSlot(CCIELCh(40.25, 10.5, 350.125), CCIELCh(60.75, 30.5, 10.0625),
                                  CCIELCh(50.0, 20.0, 0.5), CCIELCh(55.0, 25.0, 45.0));
    slot.fHendou = 1;
    // A negative coordinate, a value above 65535 and 1/3 are chosen to show that rectangles and
    // doubles come back exactly.
    slot.rctData = CRect{-3, 4, 1000, 70000};
    slot.lchSetting = CCIELCh(1.0 / 3.0, 2.0, 3.0);
    slot.hendouK = -0.35;
    slot.hendouRangeDeltaE = DBL_MAX; // the editor's "no limit"
    setSlots(saved, {{0, slot}, {9, usedSlot()}});
    // Selects a slot for the preview painting before saving, so the saved state includes the
    // checked index as well as the slots.
    saved.EffectRangeCheck(4);
    ASSERT_TRUE(saved.Save(path.c_str()));

    CColorChangeDoc loaded;
    ASSERT_TRUE(loaded.Load(path.c_str()));
    EXPECT_TRUE(loaded.IsEqual(&saved));
    tagColorChangeDocData data;
    loaded.GetColorChangeDocData(data);
    const tagLChParam& back = data.LChParamTable[0];
    EXPECT_EQ(back.hendouRangeDeltaE, DBL_MAX);
    EXPECT_EQ(back.hendouK, -0.35);
    EXPECT_EQ(back.lchSetting, CCIELCh(1.0 / 3.0, 2.0, 3.0));
    EXPECT_EQ(back.rctData, (CRect{-3, 4, 1000, 70000}));
    EXPECT_EQ(back.rctImage, (CRect{0, 0, 100, 100}));
    EXPECT_EQ(back.fHendou, 1);
    // Slot 5 was never set, so it loads its default limit of 20.
    EXPECT_EQ(data.LChParamTable[5].hendouRangeDeltaE, 20.0);

    // Values with no meaning read back as the defaults; a limit beyond the largest double is
    // still no limit.
    CIniFile file(path);
    // Loading again into the same document shows the file replacing its values. A limit beyond the
    // largest double becomes DBL_MAX, a NaN limit and an infinite coefficient fall back to their
    // defaults, and a vector with a NaN or with only two components is replaced whole by (0, 0,
    // 0).
    file.WriteString("hbColorChangeDoc", "HendouRangeDeltaE000", "1e999");
    file.WriteString("hbColorChangeDoc", "HendouRangeDeltaE001", "nan");
    file.WriteString("hbColorChangeDoc", "HendouEffectK000", "inf");
    file.WriteDoubleVector("hbColorChangeDoc", "LChAfter000", {1.0, NAN, 3.0});
    file.WriteDoubleVector("hbColorChangeDoc", "LChBeforMin000", {1.0, 2.0});
    ASSERT_TRUE(loaded.Load(path.c_str()));
    loaded.GetColorChangeDocData(data);
    EXPECT_EQ(data.LChParamTable[0].hendouRangeDeltaE, DBL_MAX);
    EXPECT_EQ(data.LChParamTable[1].hendouRangeDeltaE, 20.0);
    EXPECT_EQ(data.LChParamTable[0].hendouK, 0.0);
    EXPECT_EQ(data.LChParamTable[0].lchAfter, CCIELCh(0.0, 0.0, 0.0));
    EXPECT_EQ(data.LChParamTable[0].lchBeforeMin, CCIELCh(0.0, 0.0, 0.0));
}

} // namespace

/*
 * Checks TrimmingModel, which keeps the crop rectangle, the output size and the resolution
 * consistent over a CTrimmingDoc and a set of custom ratios it holds by reference. The fixture
 * fits the document to an image with fit() and may set a crop with setCrop(). A test then either
 * calls applyRatioType() and reads the document back, or takes the fields from showView(), edits
 * them and passes them to one field handler, which corrects them in place. readView() writes
 * edited fields into the document. The last test covers the text readers in FieldNumber.
 */
#include "editors/TrimmingModel.h"

#include "editors/FieldNumber.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

// An expected crop, as a position and a size in image pixels.
struct Crop {
    int x, y, w, h;
};

class TrimmingModelTest : public ::testing::Test {
protected:
    // A document fitted to an image of w x h at 300 dpi, with the given ratio type stored.
    void fit(long w, long h, int type = 10) {
        // Update fits the document to the image first; the ratio type is then written with a read,
        // change and write round trip, so the other fields stay as Update left them.
        doc.Update(1, w, h, 300);
        _TrimmingDocData d;
        doc.GetTrimmingDocData(d);
        d.TrmRatioType = type;
        doc.SetTrimmingDocData(d);
    }
    _TrimmingDocData data() const {
        _TrimmingDocData d;
        doc.GetTrimmingDocData(d);
        return d;
    }
    // Writes only the crop; the output size is left as it was.
    void setCrop(int x, int y, int w, int h) {
        _TrimmingDocData d = data();
        d.TrmPosX = x;
        d.TrmPosY = y;
        d.TrmWidth = w;
        d.TrmHeight = h;
        doc.SetTrimmingDocData(d);
    }
    CTrimmingDoc doc;
    TrimCustomRatios customs;
    // model is declared after doc and customs, so both exist when it is built with references to
    // them.
    TrimmingModel model{doc, customs};
};

TEST_F(TrimmingModelTest, RatioTypeChangeLaysOutTheCropAndTheOutputSize) {
    // 4 : 3 on 3000 x 2000 keeps the height and takes 2000 x 4 / 3 = 2666.7, rounded to 2667,
    // centred at (3000 - 2667) / 2 = 166.5, cut to 166; 16 : 9 keeps the width, 1687.5 rounds to
    // 1688, and y = 156. Type 11 takes 90% of each side, centred, but a 50 x 50 image is kept
    // whole. An unknown type and an unset custom slot both lay out a centred 1 : 1 crop.
    struct Case {
        const char* name;
        long imageW, imageH;
        int type;
        Crop crop;
    } const cases[] = {
        {"4 : 3 on 3000 x 2000", 3000, 2000, 7, {166, 0, 2667, 2000}},
        {"16 : 9 on 3000 x 2000", 3000, 2000, 8, {0, 156, 3000, 1688}},
        {"A portrait", 3000, 2000, 2, {792, 0, 1415, 2000}},
        {"image's own on 3000 x 2000", 3000, 2000, 11, {150, 100, 2700, 1800}},
        {"image's own below the minimum", 50, 50, 11, {0, 0, 50, 50}},
        {"unknown type is 1 : 1", 3000, 2000, 0, {500, 0, 2000, 2000}},
        {"custom never set is 1 : 1", 3000, 2000, 13, {500, 0, 2000, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fit(c.imageW, c.imageH, c.type);
        model.applyRatioType();
        const _TrimmingDocData d = data();
        EXPECT_EQ(d.TrmPosX, c.crop.x);
        EXPECT_EQ(d.TrmPosY, c.crop.y);
        EXPECT_EQ(d.TrmWidth, c.crop.w);
        EXPECT_EQ(d.TrmHeight, c.crop.h);
        EXPECT_EQ(d.SizePixelWidth, c.crop.w);
        EXPECT_EQ(d.SizePixelHeight, c.crop.h);
        // Millimetres are stored in hundredths: 2667 / 300 x 25.4 x 100 = 22580.6, cut to 22580.
        EXPECT_EQ(d.SizeMMWidth100, static_cast<int>(c.crop.w / 300.0 * 25.4 * 100.0));
    }
}

TEST_F(TrimmingModelTest, FreeTypeKeepsTheCropAndResetsTheOutputSize) {
    fit(3000, 2000, 10);
    setCrop(10, 20, 800, 600);
    _TrimmingDocData d = data();
    d.SizePixelWidth = 123;
    doc.SetTrimmingDocData(d);
    // Type 10 is the free type: the crop is kept, but the output size, including the 123 set
    // above, is reset to the crop.
    model.applyRatioType();
    d = data();
    EXPECT_EQ(d.TrmPosX, 10);
    EXPECT_EQ(d.TrmWidth, 800);
    EXPECT_EQ(d.SizePixelWidth, 800);
    EXPECT_EQ(d.SizePixelHeight, 600);
}

TEST_F(TrimmingModelTest, StoredCustomRatiosOutsideTheDialogsRangeCountAsOne) {
    // Slots 0, 1 and 2 are read for types 12, 13 and 14; a width of 0, or a side of 1001 or -4,
    // lies outside 1..1000, and that side counts as 1.
    customs.width[0] = 0;
    customs.height[0] = 5;
    customs.width[1] = 3;
    customs.height[1] = 2;
    customs.width[2] = 1001;
    customs.height[2] = -4;
    long w = 7, h = 7;
    ASSERT_TRUE(model.GetRatio(12, 3000, 2000, w, h));
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 5);
    ASSERT_TRUE(model.GetRatio(13, 3000, 2000, w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    ASSERT_TRUE(model.GetRatio(14, 3000, 2000, w, h));
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    // The free type has no ratio, so GetRatio answers false.
    EXPECT_FALSE(model.GetRatio(10, 3000, 2000, w, h));

    // Applying the slot whose width was 0 lays out a 1 : 5 crop instead of dividing by zero.
    fit(3000, 2000, 12);
    model.applyRatioType();
    EXPECT_EQ(data().TrmHeight, 2000);
    // 1 : 5 keeps the full height of 2000 and takes 2000 / 5 = 400 for the width.
    EXPECT_EQ(data().TrmWidth, 400);
}

TEST_F(TrimmingModelTest, OtherSideFollowsTheLockedRatio) {
    fit(3000, 2000, 7);
    // Under 4 : 3, a height of 300 gives a width of 400, and a width of 400 gives a height of 300.
    EXPECT_EQ(model.CalcTrimmingWidth(300), 400);
    EXPECT_EQ(model.CalcTrimmingHeight(400), 300);
    // 10 x 4 / 3 is below the crop minimum, so 50 is returned.
    EXPECT_EQ(model.CalcTrimmingWidth(10), 50) << "raised to the crop minimum";
    fit(3000, 2000, 10);
    EXPECT_EQ(model.CalcTrimmingWidth(10), 10) << "the free type answers its argument";
}

TEST_F(TrimmingModelTest, CropFieldRules) {
    // Each case types one side of a 4 : 3 or free crop. A locked width of 2500 at x = 1000 has
    // only 2000 of room and pulls the height to 1500. A typed 10 gives a height under 50, which is
    // raised to 50 and so gives a width of 67. A height of 900 at y = 1500 has 500 of room and
    // gives a width of 667. The free type changes only the typed side, still held to the room
    // left.
    struct Case {
        const char* name;
        int type;
        Crop before;
        bool editWidth;
        long typed;
        long wantW, wantH;
    } const cases[] = {
        {"locked width wider than the room", 7, {1000, 0, 400, 300}, true, 2500, 2000, 1500},
        {"locked width below the minimum", 7, {0, 0, 400, 300}, true, 10, 67, 50},
        {"locked height limited by the room", 7, {0, 1500, 400, 300}, false, 900, 667, 500},
        {"free width keeps the height", 10, {0, 0, 400, 300}, true, 700, 700, 300},
        {"free width above the room", 10, {2900, 0, 100, 300}, true, 700, 100, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fit(3000, 2000, c.type);
        setCrop(c.before.x, c.before.y, c.before.w, c.before.h);
        // showView fills the fields from the document, so the handler sees the crop set just
        // above.
        TrimmingFields f = model.showView();
        if (c.editWidth) {
            f.width = c.typed;
            model.cropWidth(f);
        } else {
            f.height = c.typed;
            model.cropHeight(f);
        }
        EXPECT_EQ(f.width, c.wantW);
        EXPECT_EQ(f.height, c.wantH);
        EXPECT_EQ(f.pixelWidth, c.wantW) << "the output size follows the crop";
        EXPECT_EQ(f.pixelHeight, c.wantH);
    }
}

TEST_F(TrimmingModelTest, CropPositionStaysInsideTheImage) {
    fit(3000, 2000, 10);
    setCrop(0, 0, 1000, 500);
    TrimmingFields f = model.showView();
    f.posX = 2500;
    f.posY = -7;
    model.cropPosX(f);
    model.cropPosY(f);
    // With a width of 1000, the largest x is 3000 - 1000 = 2000, and negative positions are raised
    // to 0.
    EXPECT_EQ(f.posX, 2000);
    EXPECT_EQ(f.posY, 0);
}

TEST_F(TrimmingModelTest, MillimetresAndPixels) {
    fit(3000, 2000, 10);
    // 3000 pixels at 300 dpi are 254.00 mm, and back.
    EXPECT_EQ(data().SizeMMWidth100, 25400);
    TrimmingFields f = model.showView();
    // sizeMode 1 makes readView take the output size from the millimetre fields.
    f.sizeMode = 1;
    f.mmWidth = 254.0;
    model.readView(f);
    // 254 mm at 300 dpi is 254 / 25.4 x 300 = 3000 pixels.
    EXPECT_EQ(data().SizePixelWidth, 3000);

    // In millimetres a typed 2.55 is 2.55, not 2.54.
    f = model.showView();
    f.mmWidth = fieldDouble("2.55");
    model.readView(f);
    EXPECT_EQ(data().SizeMMWidth100, 255);

    // A new resolution in millimetre mode keeps the pixels and recomputes the millimetres.
    f = model.showView();
    f.mmWidth = 254.0;
    model.readView(f);
    f = model.showView();
    f.dpi = 600;
    // The resolution changed here, and with it the steppers' ranges, so readView is expected to
    // return true.
    EXPECT_TRUE(model.readView(f)) << "the steppers' ranges follow a new resolution";
    EXPECT_EQ(data().SizePixelWidth, 3000);
    // The pixels stay at 3000, so the millimetres halve: 3000 / 600 x 25.4 = 127.00 mm, stored as
    // 12700.
    EXPECT_EQ(data().SizeMMWidth100, 12700);
}

TEST_F(TrimmingModelTest, AResolutionOutsideTheLimitsIsHeldBeforeItDivides) {
    fit(3000, 2000, 10);
    _TrimmingDocData d = data();
    d.SizeDPI = 0; // as a hostile parameter file could leave it
    doc.SetTrimmingDocData(d);
    // The stored 0 is read as the lower limit of 50, so pixelToMM divides by 50 and not by 0.
    EXPECT_EQ(model.boundedDPI(), 50);
    EXPECT_TRUE(std::isfinite(model.pixelToMM(3000)));
    TrimmingFields f = model.showView();
    f.mmWidth = 1e9;
    model.sizeMMWidth(f);
    // Even a huge millimetre entry must leave a finite value in the field.
    EXPECT_TRUE(std::isfinite(f.mmWidth));
    f.dpi = 0;
    model.readView(f);
    EXPECT_EQ(data().SizeDPI, 50);
    f.dpi = 99999;
    model.sizeDPI(f);
    // Resolutions are held to 50..1200.
    EXPECT_EQ(f.dpi, 1200);
}

TEST_F(TrimmingModelTest, OutputSizeKeepsTheCropsProportions) {
    // The crop sides in the fields set the proportion that the output size keeps.
    fit(3000, 2000, 10);
    TrimmingFields f = model.showView();
    f.width = 400;
    f.height = 300;
    f.pixelHeight = 150;
    model.sizePixelHeight(f);
    // A 400 x 300 crop output at a height of 150 is 150 x 400 / 300 = 200 wide.
    EXPECT_EQ(f.pixelWidth, 200);
    f.pixelWidth = 99999;
    model.sizePixelWidth(f);
    // Output sides are held to 4000, and a width of 4000 then gives a height of 3000.
    EXPECT_EQ(f.pixelWidth, 4000) << "held to the largest output";
    EXPECT_EQ(f.pixelHeight, 3000);
    f.width = 100;
    f.height = 400;
    model.sizePixelWidth(f);
    // For a 100 x 400 crop, a width of 4000 would need a height of 16000, so the height stops at
    // 4000 and the width becomes 4000 x 100 / 400 = 1000.
    EXPECT_EQ(f.pixelHeight, 4000) << "the height limit wins and the width follows it";
    EXPECT_EQ(f.pixelWidth, 1000);
    // A crop side of 0 gives no proportion to keep: the other side stays.
    f.width = 0;
    f.pixelWidth = 80;
    f.pixelHeight = 60;
    model.sizePixelHeight(f);
    EXPECT_EQ(f.pixelWidth, 80);
    f.mmHeight = 20.0;
    f.mmWidth = 11.0;
    model.sizeMMHeight(f);
    // With the crop width still 0, the millimetre pair also keeps its other side.
    EXPECT_DOUBLE_EQ(f.mmWidth, 11.0);
}

TEST_F(TrimmingModelTest, CustomRatioCheck) {
    struct Case {
        long w, h;
        // Both sides must lie in 1..1000; 1000 : 100 passes while 1000 : 99 fails on the ratio,
        // which fits a limit of ten to one.
        HVRatioCheck want;
    } const cases[] = {
        {1000, 100, HVRatioCheck::Ok},     {1000, 99, HVRatioCheck::RatioError},
        {0, 5, HVRatioCheck::ValueError},  {5, 1001, HVRatioCheck::ValueError},
        {1, 1, HVRatioCheck::Ok},          {-3, 4, HVRatioCheck::ValueError},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimmingModel::checkHVRatio(c.w, c.h), c.want) << c.w << " : " << c.h;
    }
}

TEST(FieldNumber, ReadsTheLeadingFiniteNumber) {
    // Leading spaces are skipped and trailing text is ignored; text without a number, NaN, the
    // infinities and values past the double range all read as 0.
    struct Case {
        const char* text;
        double want;
    } const cases[] = {
        {"12.7", 12.7}, {" 3", 3.0}, {"12.5mm", 12.5}, {"abc", 0.0},
        {"nan", 0.0},   {"inf", 0.0}, {"-inf", 0.0},   {"1e999", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(fieldDouble(c.text), c.want) << c.text;
    }
    EXPECT_EQ(fieldLong("12.7"), 12);
    // fieldLong cuts fractions and holds values past the long range at its maximum.
    EXPECT_EQ(fieldLong("9e30"), std::numeric_limits<long>::max());
    EXPECT_EQ(twoDecimals(254.0), "254.00");
}

} // namespace
} // namespace qv

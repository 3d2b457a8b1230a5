/*
 * Tests CDNGParamDoc's raw-development stage: how Load replaces out-of-range settings, how IsEqual
 * treats the as-shot white balance, and how TransposeRGBImage and DoTranspose act with and without
 * a prepared state. The prepared state is a clip colour, a black level and a matrix.
 * TransposeRGBImage prepares it from a CDNGTranspose, while the access helper sets it directly so
 * that DoTranspose can be checked with exact numbers. The last test checks that copying, assigning
 * and Init each drop that state.
 */
#include "engine/docs/CDNGParamDoc.h"

#include "engine/StageDocFixture.h"
#include "engine/StageDocTable.h"
#include "foundation/CIniFile.h"
#include "imagefiles/dng/CDNGTranspose.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

// Sets the prepared state directly, as BuildParam would from a camera transform.
struct CDNGParamDocTestAccess {
    // m_fDNGFile set to 1 is what prepared() below reads as prepared, so any test that calls this
    // can run DoTranspose on the given clip, black and matrix.
    static void prepare(CDNGParamDoc& doc, RGBColor clip, long black, const CStdMatrix& m) {
        doc.m_fDNGFile = 1;
        doc.m_RGBMaxTranspose = clip;
        doc.m_BlkTranspose = black;
        doc.m_MtxTranspose = m;
    }
    // A document counts as prepared exactly when m_fDNGFile is nonzero.
    static bool prepared(const CDNGParamDoc& doc) { return doc.m_fDNGFile != 0; }
};

namespace qv::test {
namespace {

// Registers the document with the shared stage-document table: a factory, a setter of non-default
// settings, and a writer of stored values for the loader.
const RegisterStageDoc kRawCase{{
    "RawDevelopment",
    "hbDNGParamDoc",
    256,
    256,
    [] { return std::unique_ptr<CBaseDoc>(new CDNGParamDoc); },
    [](CBaseDoc& doc) {
        _DNGParamDocData d;
        // fAsShot 0 makes the explicit Temperature and Tint count; the IsEqual test shows that
        // they are ignored while the as-shot balance is on.
        d.fAsShot = 0;
        d.Temperature = 4300;
        d.Tint = -20;
        d.Exposure = 150;
        d.Shadow = 30;
        static_cast<CDNGParamDoc&>(doc).SetDNGParamDocData(d);
    },
    [](CIniFile& ini, const char* section) {
        // Temperature 1000, Exposure 450 and Shadow -5 are values the load test below shows being
        // replaced.
        ini.WriteInt(section, "Temperature", 1000);
        ini.WriteInt(section, "Tint", 151);
        ini.WriteInt(section, "Exposure", 450);
        ini.WriteInt(section, "Shadow", -5);
    },
    nullptr,
}};

// Values outside the range are replaced, not clamped to the nearest bound. Temperature 1000
// becomes 6500, while Tint -151, Exposure 450 and Shadow -5 become 0. Extremes inside the range,
// such as 50000, -150, -400 and 100, are kept.
TEST(CDNGParamDoc, LoadKeepsEachValueInItsRange) {
    TempDir dir;
    struct Case {
        const char* key;
        int value;
        int _DNGParamDocData::*field;
        int expected;
    };
    const Case cases[] = {
        {"Temperature", 1000, &_DNGParamDocData::Temperature, 6500},
        {"Temperature", 50000, &_DNGParamDocData::Temperature, 50000},
        {"Tint", -150, &_DNGParamDocData::Tint, -150},
        {"Tint", -151, &_DNGParamDocData::Tint, 0},
        {"Exposure", 450, &_DNGParamDocData::Exposure, 0},
        {"Exposure", -400, &_DNGParamDocData::Exposure, -400},
        {"Shadow", -5, &_DNGParamDocData::Shadow, 0},
        {"Shadow", 100, &_DNGParamDocData::Shadow, 100},
    };
    for (const Case& c : cases) {
        // Joining key and value in the file name gives each case a fresh file.
        const std::string path = dir.file(std::string(c.key) + std::to_string(c.value));
        CIniFile ini(path.c_str());
        ini.WriteInt("hbDNGParamDoc", c.key, c.value);
        ini.WriteInt("hbDNGParamDoc", "AsShot", 0);
        CDNGParamDoc doc;
        ASSERT_TRUE(doc.Load(path.c_str()));
        _DNGParamDocData d;
        doc.GetDNGParamDocData(d);
        EXPECT_EQ(d.*c.field, c.expected) << c.key << " " << c.value;
        EXPECT_EQ(d.fAsShot, 0);
    }
}

// Equality follows the as-shot flag: a and b first agree in spite of Temperature 3000 and Tint 40.
// Once b uses explicit balance they differ, and they agree again only when a matches both the flag
// and the temperature.
TEST(CDNGParamDoc, AsShotBalanceIgnoresTemperatureAndTint) {
    CDNGParamDoc a;
    CDNGParamDoc b;
    _DNGParamDocData d;
    d.Temperature = 3000;
    d.Tint = 40;
    b.SetDNGParamDocData(d);
    // Default data keeps the as-shot balance, so b's Temperature 3000 and Tint 40 make no
    // difference here.
    EXPECT_TRUE(a.IsEqual(&b));
    d.fAsShot = 0;
    b.SetDNGParamDocData(d);
    EXPECT_FALSE(a.IsEqual(&b));
    _DNGParamDocData e = d;
    e.Temperature = 6500;
    a.SetDNGParamDocData(e);
    // a now uses explicit balance too, but with Temperature 6500 against b's 3000.
    EXPECT_FALSE(a.IsEqual(&b));
    e.Temperature = 3000;
    a.SetDNGParamDocData(e);
    EXPECT_TRUE(a.IsEqual(&b));
}

TEST(CDNGParamDoc, WithoutCameraTransformNothingChanges) {
    cubeRootTable();
    CRGBImage image;
    fillImage(image, 30, 30, busyPixel);
    const std::vector<Px> before = pixelsOf(image);
    CDNGParamDoc doc;
    ProgressLog log;
    // A null CDNGTranspose means there is nothing to develop from: the pixels stay as they were,
    // no progress is reported, and the document is not prepared.
    ASSERT_TRUE(doc.TransposeRGBImage(&image, nullptr, workingMatrix(), nullptr, 1.0, nullptr, &log,
                                      &ProgressLog::proc, nullptr));
    EXPECT_EQ(pixelsOf(image), before);
    EXPECT_TRUE(log.values.empty());
    EXPECT_FALSE(CDNGParamDocTestAccess::prepared(doc));
}

TEST(CDNGParamDoc, PreparedClipMatrixAndBlack) {
    cubeRootTable();
    struct Case {
        RGBColor clip;
        long black;
        double scale;
        RGBColor in;
        RGBColor out;
    };
    // Case 1 clips red 65535 to 60000. Case 2 subtracts black 1500 with a floor at 0: 1000 gives
    // 0, 1501 gives 1 and 40000 gives 38500. Case 3 doubles each channel through the matrix, so
    // 40000 saturates at 65535, 100 gives 200 and 32767 gives 65534.
    const Case cases[] = {
        {rgb(60000, 65535, 65535), 0, 1.0, rgb(65535, 1000, 2000), rgb(60000, 1000, 2000)},
        {rgb(65535, 65535, 65535), 1500, 1.0, rgb(1000, 1501, 40000), rgb(0, 1, 38500)},
        {rgb(65535, 65535, 65535), 0, 2.0, rgb(40000, 100, 32767), rgb(65535, 200, 65534)},
    };
    for (const Case& c : cases) {
        CRGBImage image;
        fillImage(image, 2, 1, [&](uint32_t, uint32_t) { return c.in; });
        CDNGParamDoc doc;
        CDNGParamDocTestAccess::prepare(doc, c.clip, c.black,
                                        CStdMatrix::IdentityMatrix(3) * c.scale);
        CAccessRGBImageByLab cursor(&image, cubeRootTable(), workingMatrix(), nullptr);
        ASSERT_TRUE(doc.DoTranspose(&cursor, nullptr, nullptr, nullptr, nullptr, nullptr, 1));
        RGBColor got{};
        // Pixel (1, 0) is the second of the two filled pixels.
        cursor.GetPixel(1, 0, got);
        EXPECT_EQ(px(got), px(c.out));
    }
}

// A camera whose RGB is the working space itself, with a neutral as-shot white: developing it
// gives back (nearly) what went in, and exposure and shadow act as they should.
TEST(CDNGParamDoc, DevelopsThroughACameraTransform) {
    cubeRootTable();
    CStdMatrix camera = workingMatrix() * (65535.0 / 100.0);
    CDNGTranspose transform;
    transform.Create(CDNGFile::Illuminant_D65, CDNGFile::Illuminant_Unknown, camera, CStdMatrix(),
                     false, {1.0, 1.0, 1.0}, {});
    struct Case {
        int exposure;
        int shadow;
        double gain;
        double black;
    };
    for (const Case& c :
         {Case{0, 0, 1.0, 0.0}, Case{100, 0, 2.0, 0.0}, Case{0, 100, 1.0, 6425.0}}) {
        CRGBImage image;
        fillImage(image, 4, 3, [](uint32_t, uint32_t) { return rgb(30000, 20000, 10000); });
        CDNGParamDoc doc;
        _DNGParamDocData d;
        d.Exposure = c.exposure;
        d.Shadow = c.shadow;
        doc.SetDNGParamDocData(d);
        ASSERT_TRUE(doc.TransposeRGBImage(&image, nullptr, workingMatrix(), &transform, 1.0,
                                          nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(CDNGParamDocTestAccess::prepared(doc));
        // Index 5 of a 4 x 3 image is pixel (1, 1).
        const Px got = pixelsOf(image)[5];
        EXPECT_NEAR(got.r, 30000 * c.gain - c.black, 60) << c.exposure << "/" << c.shadow;
        EXPECT_NEAR(got.g, 20000 * c.gain - c.black, 60);
        EXPECT_NEAR(got.b, 10000 * c.gain - c.black, 60);
    }
}

// Copy construction, assignment and Init each leave the document unprepared, so a prepared matrix
// never carries over into another document.
TEST(CDNGParamDoc, CopiesAreUnprepared) {
    CDNGParamDoc doc;
    CDNGParamDocTestAccess::prepare(doc, rgb(1, 2, 3), 7, CStdMatrix::IdentityMatrix(3));
    CDNGParamDoc copy(doc);
    EXPECT_FALSE(CDNGParamDocTestAccess::prepared(copy));
    CDNGParamDoc assigned;
    assigned = doc;
    EXPECT_FALSE(CDNGParamDocTestAccess::prepared(assigned));
    doc.Init();
    EXPECT_FALSE(CDNGParamDocTestAccess::prepared(doc));
}

} // namespace
} // namespace qv::test

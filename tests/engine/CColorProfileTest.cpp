/*
 * Tests CColorProfile, which opens ICC profiles from memory, files and images; reads their curves,
 * descriptions, colorants, whites and matrices; names and lists installed profiles; and holds the
 * shared display profile. Most profiles are built in memory from tag lists, each case changing one
 * tag of an sRGB-like matrix/TRC profile. The fixture points the user data and config folders at a
 * temporary directory and installs a stored display-profile service, whose per-display assignments
 * feed RefreshDisplayProfile. TearDown releases the global display profile, removes the service
 * and clears the colour-matching setting, so a test that changes them leaves nothing for the next.
 */
#include "engine/CColorProfile.h"

#include "engine/ColorSettings.h"
#include "foundation/CGammaTable.h"
#include "imagefiles/CImageEx.h"
#include "platform/DisplayProfileService.h"
#include "platform/cms/IccFolders.h"
#include "support/FileUtil.h"
#include "support/IccTestProfiles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <thread>

namespace {

using namespace qv::test;
using qv::iccSignature;

class CColorProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        qv::removeUseOsCmmSetting();
        // The service keeps its display assignments under the temporary config folder, so
        // assignProfile in one test is never seen by another.
        service = std::make_shared<qv::StoredDisplayProfileService>(dir.file("config"));
        qv::DisplayProfileService::setInstance(service);
    }
    void TearDown() override {
        CColorProfile::GlobalDestruct();
        qv::DisplayProfileService::setInstance(nullptr);
        qv::removeUseOsCmmSetting();
    }

    static bool open(CColorProfile& p, const IccBytes& bytes) {
        return p.Creat(bytes.data(), bytes.size(), "memory");
    }
    std::string writeFile(const std::string& name, const IccBytes& bytes) {
        const std::string path = dir.file(name);
        writeFileBytes(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    TempDir dir;
    // The user ICC folder lies under this data home, as data/icc.
    ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
    ScopedEnv config{"QUORVEL_CONFIG_DIR", dir.file("config")};
    std::shared_ptr<qv::StoredDisplayProfileService> service;
};

// Default version 0x02100000 gives a version 2 header; the version 4 cases pass 0x04300000.
IccBytes srgbLike(const IccBytes& curve, uint32_t version = 0x02100000) {
    IccHeaderFields h;
    h.version = version;
    return iccProfileBytes(h, srgbMatrixTags(curve));
}

TEST_F(CColorProfileTest, ToneCurvesReadFromProfileTags) {
    // Parameters of the ICC parametric type 3 sRGB curve: gamma, a, b, c and the break point d.
    const std::vector<double> srgbParams = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    IccBytes shortCurve = iccCurv({0, 100, 200, 400});
    // Drops the last byte, so the tag's count promises more entries than it holds.
    shortCurve.pop_back();
    struct Case {
        const char* what;
        IccBytes trc;
        uint32_t version;
        bool ok;
        std::vector<double> expected; // empty: sampled, checked for its ends
    };
    const Case cases[] = {
        {"curv without entries", iccCurv({}), 0x02100000, true, {1.0}},
        {"curv gamma 1.8", iccCurv({0x01CD}), 0x02100000, true, {1.80078125}},
        {"curv samples", iccCurv({0, 100, 200, 400}), 0x02100000, true, {0, 0.25, 0.5, 1}},
        {"curv ending in 0", iccCurv({0, 100, 200, 0}), 0x02100000, false, {}},
        {"curv shorter than its count", shortCurve, 0x02100000, false, {}},
        {"version 4 gamma 2.2", iccPara(0, {2.2}), 0x04300000, true, {144179 / 65536.0}},
        {"version 4 sRGB curve", iccPara(3, srgbParams), 0x04300000, true, {}},
    };
    for (const Case& c : cases) {
        CColorProfile p;
        ASSERT_TRUE(open(p, srgbLike(c.trc, c.version))) << c.what;
        std::vector<double> r, g, b;
        EXPECT_EQ(p.GetTRC(r, g, b), c.ok) << c.what;
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(r, g) << c.what;
        if (c.expected.empty()) {
            ASSERT_EQ(r.size(), 1024u) << c.what;
            EXPECT_EQ(r.back(), 1.0);
            // Entry 300 is the sRGB decode of 300 / 1023, showing the parametric curve is sampled
            // at 1024 evenly spaced inputs.
            EXPECT_NEAR(r[300], std::pow((300.0 / 1023 + 0.055) / 1.055, 2.4), 1e-4);
        } else {
            EXPECT_EQ(r, c.expected) << c.what;
        }
    }

    // A profile without a curve, and no profile at all.
    IccHeaderFields h;
    std::vector<IccTag> tags = srgbMatrixTags(iccGamma(2.2));
    // With gTRC removed, channel 0 still reads and channel 1 fails, as does a profile never
    // opened.
    tags.erase(tags.begin() + 5); // gTRC
    CColorProfile missing;
    ASSERT_TRUE(open(missing, iccProfileBytes(h, tags)));
    std::vector<double> curve;
    EXPECT_TRUE(missing.GetTRC(curve, 0));
    EXPECT_FALSE(missing.GetTRC(curve, 1));
    EXPECT_FALSE(CColorProfile().GetTRC(curve, 0));
}

TEST_F(CColorProfileTest, VersionFourGammaProfileGivesItsGammaInToneTables) {
    CColorProfile p;
    ASSERT_TRUE(open(p, srgbLike(iccPara(0, {2.2}), 0x04300000)));
    CRGBGammaTable toLinear;
    ASSERT_TRUE(p.GetNonlinearToLinearTable(toLinear));
    // The table is locked around the direct read of its entries.
    toLinear.Lock();
    // 2.2 in s15Fixed16 is 2.20000458: entry 32768 is (32768/65535)^2.2000046 x 65535.
    EXPECT_NEAR(toLinear.m_GTable.m_pTable[32768], 14263, 1);
    toLinear.Unlock();
}

TEST_F(CColorProfileTest, DescriptionsFromEveryForm) {
    struct Case {
        const char* what;
        uint32_t version;
        IccBytes desc;
        bool ok;
        std::string text;
    };
    // 400 characters, to show a long description is not cut.
    const std::string longText(400, 'L');
    // Localised texts: Japanese is chosen over English and returned as UTF-8; an empty Japanese
    // entry falls back to English; German alone fails; a version 4 header rejects the version 2
    // text type, while a version 2 header accepts a localised one.
    const Case cases[] = {
        {"version 2 text", 0x02100000, iccTextDescription("Monitor"), true, "Monitor"},
        {"version 2 long text", 0x02100000, iccTextDescription(longText), true, longText},
        {"version 4 Japanese and English", 0x04300000,
         iccMluc({{"enUS", u"A"}, {"jaJP", u"\u30E2\u30CB\u30BF"}}), true,
         "\xE3\x83\xA2\xE3\x83\x8B\xE3\x82\xBF"},
        {"version 4 English only", 0x04300000, iccMluc({{"enUS", u"A"}}), true, "A"},
        {"version 4 empty Japanese", 0x04300000, iccMluc({{"jaJP", u""}, {"enUS", u"A"}}), true,
         "A"},
        {"version 4 German only", 0x04300000, iccMluc({{"deDE", u"B"}}), false, ""},
        {"version 4 with a version 2 text", 0x04300000, iccTextDescription("x"), false, ""},
        {"version 2 with a localized text", 0x02100000, iccMluc({{"enUS", u"C"}}), true, "C"},
    };
    for (const Case& c : cases) {
        IccHeaderFields h;
        h.version = c.version;
        std::vector<IccTag> tags = srgbMatrixTags(iccGamma(2.2));
        tags.back().body = c.desc;
        CColorProfile p;
        ASSERT_TRUE(open(p, iccProfileBytes(h, tags))) << c.what;
        // Starts as "old" because a failed read must still clear the text to empty.
        std::string text = "old";
        EXPECT_EQ(p.GetDesc(text), c.ok) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST_F(CColorProfileTest, MatrixMapsFullScaleToTheMediaWhite) {
    CColorProfile p;
    ASSERT_TRUE(open(p, srgbLike(iccGamma(2.2))));
    CCIEXYZ r, g, b, w;
    ASSERT_TRUE(p.GetMediaWhiteRGB(r, g, b, w));
    // The matrix and colorants are scaled so the media white has Y = 100.
    EXPECT_NEAR(w[1], 100.0, 1e-12);
    // Adapted back to D65, the colorants are the sRGB primaries.
    EXPECT_NEAR(r[0], 41.24, 0.05);
    EXPECT_NEAR(g[1], 71.52, 0.05);
    EXPECT_NEAR(b[2], 95.05, 0.1);

    CStdMatrix m;
    ASSERT_TRUE(p.GetRGBtoXYZMatrix(m));
    for (unsigned long i = 0; i < 3; ++i) {
        // Input full scale is 65535 per channel, so each matrix row times 65535 in all three
        // channels sums to the white.
        const double white = m.Get(i, 0) * 65535 + m.Get(i, 1) * 65535 + m.Get(i, 2) * 65535;
        EXPECT_NEAR(white, w[i], 0.05) << i;
        EXPECT_NEAR(m.Get(i, 0) * 65535, r[i] / w[1] * 100, 1e-9) << i;
    }

    CCIEXYZ pcs;
    ASSERT_TRUE(p.GetPCSXYZ(pcs));
    // The connection-space white is D50, read from the header.
    EXPECT_NEAR(pcs[0], 96.42, 1e-3);
    EXPECT_NEAR(pcs[2], 82.49, 1e-3);
}

// An 'sf32' chromatic adaptation tag of nine s15Fixed16 values.
IccBytes iccSf32(const double (&m)[9]) {
    // Type signature 'sf32' and four reserved bytes, then nine big-endian s15Fixed16 values row by
    // row.
    IccBytes b = {'s', 'f', '3', '2', 0, 0, 0, 0};
    for (double v : m) {
        const uint32_t f = s15(v);
        for (int shift : {24, 16, 8, 0}) {
            b.push_back(static_cast<uint8_t>(f >> shift));
        }
    }
    return b;
}

// A version 4 profile keeps D50 in 'wtpt'; its white is what 'chad' took to D50. A tag that
// cannot be undone leaves the white in 'wtpt'.
TEST_F(CColorProfileTest, MediaWhiteComesBackFromTheAdaptationTag) {
    // Bradford D65 -> D50, as profile makers write it.
    const double d65ToD50[9] = {1.0479, 0.0229, -0.0502, 0.0296, 0.9904,
                                -0.0171, -0.0092, 0.0150, 0.7521};
    // The first two rows are equal, so the matrix has no inverse.
    const double singular[9] = {1, 0, 0, 1, 0, 0, 0, 0, 1};
    IccBytes short32 = iccSf32(d65ToD50);
    short32.pop_back();
    const struct {
        const char* what;
        bool withChad;
        IccBytes chad;
        double white[3];  // the media white expected, Y = 100
    } cases[] = {
        {"white as it is, no adaptation", false, {}, {95.05, 100.0, 108.91}},
        {"D50 white and a D65 adaptation", true, iccSf32(d65ToD50), {95.05, 100.0, 108.9}},
        {"adaptation that cannot be undone", true, iccSf32(singular), {96.42, 100.0, 82.49}},
        {"adaptation tag one byte short", true, short32, {96.42, 100.0, 82.49}},
    };
    for (const auto& c : cases) {
        std::vector<IccTag> tags = srgbMatrixTags(iccGamma(2.2));
        if (c.withChad) {
            // 'wtpt' becomes D50 in the chad cases; only undoing a usable chad gives back the D65
            // white.
            tags[0].body = iccXyz(0.9642, 1.0, 0.8249);
            tags.push_back({"chad", c.chad});
        }
        CColorProfile p;
        ASSERT_TRUE(open(p, iccProfileBytes(IccHeaderFields{}, tags))) << c.what;
        CCIEXYZ white;
        ASSERT_TRUE(p.GetMediaWhite(white)) << c.what;
        for (unsigned long i = 0; i < 3; ++i) {
            EXPECT_NEAR(white[i], c.white[i], 0.1) << c.what << " " << i;
        }
        // Full scale of the media-white matrix is that white; of the connection-space matrix,
        // the stored colorants' sum (D50).
        CStdMatrix m, pcs;
        ASSERT_TRUE(p.GetRGBtoXYZMatrix(m)) << c.what;
        ASSERT_TRUE(p.GetRGBtoPCSMatrix(pcs)) << c.what;
        for (unsigned long i = 0; i < 3; ++i) {
            // Full scale of the media-white matrix gives that case's white; full scale of the
            // connection-space matrix always gives D50.
            EXPECT_NEAR((m.Get(i, 0) + m.Get(i, 1) + m.Get(i, 2)) * 65535, c.white[i], 0.1)
                << c.what << " " << i;
            const double d50[3] = {96.42, 100.0, 82.49};
            EXPECT_NEAR((pcs.Get(i, 0) + pcs.Get(i, 1) + pcs.Get(i, 2)) * 65535, d50[i], 0.1)
                << c.what << " " << i;
        }
    }
}

TEST_F(CColorProfileTest, MalformedColorantsAndWhitesFail) {
    struct Case {
        const char* what;
        const char* tag;
        IccBytes body;
    };
    // 21 bytes, one more than an XYZ tag of one value holds.
    IccBytes padded = iccXyz(0.4, 0.2, 0.01);
    padded.push_back(0);
    IccBytes wrongType = iccXyz(0.4, 0.2, 0.01);
    std::memcpy(wrongType.data(), "XYZZ", 4);
    const Case cases[] = {
        {"white without luminance", "wtpt", iccXyz(0.9, 0.0, 1.0)},
        {"colorant of 21 bytes", "rXYZ", padded},
        {"colorant of another type", "gXYZ", wrongType},
        {"colorants all equal", "rXYZ", iccXyz(0.3851, 0.7169, 0.0971)},
    };
    for (const Case& c : cases) {
        std::vector<IccTag> tags = srgbMatrixTags(iccGamma(2.2));
        // The loop below then writes the same body into rXYZ, leaving three identical columns and
        // no invertible matrix.
        if (std::string(c.what) == "colorants all equal") {
            tags[3].body = c.body; // bXYZ = gXYZ = rXYZ
        }
        for (IccTag& t : tags) {
            if (std::string(t.signature) == c.tag) {
                t.body = c.body;
            }
        }
        CColorProfile p;
        ASSERT_TRUE(open(p, iccProfileBytes(IccHeaderFields{}, tags))) << c.what;
        CStdMatrix m;
        EXPECT_FALSE(p.GetRGBtoXYZMatrix(m)) << c.what;
        EXPECT_FALSE(p.IsShaperMatrixType()) << c.what;
    }

    IccHeaderFields noIlluminant;
    // Zero illuminant luminance: no connection-space white, and the profile is not matrix/TRC.
    noIlluminant.illuminant[1] = 0;
    CColorProfile p;
    ASSERT_TRUE(open(p, iccProfileBytes(noIlluminant, srgbMatrixTags(iccGamma(2.2)))));
    CCIEXYZ pcs;
    EXPECT_FALSE(p.GetPCSXYZ(pcs));
    EXPECT_FALSE(p.IsShaperMatrixType());
}

TEST_F(CColorProfileTest, OpeningFollowsTheColourMatchingSetting) {
    // A CMYK output profile: no matrix, no curves.
    IccHeaderFields cmykHeader;
    cmykHeader.profileClass = "prtr";
    cmykHeader.colorSpace = "CMYK";
    cmykHeader.pcs = "Lab ";
    const std::string cmyk = writeFile("cmyk.icc", iccProfileBytes(cmykHeader, {}));

    // With the own path chosen, a CMYK profile cannot be opened, and a failed open keeps no
    // profile and no file name.
    qv::setUseOsCmmSetting(0);
    CColorProfile p;
    EXPECT_FALSE(p.Creat(cmyk, 0));
    EXPECT_FALSE(p.GetIccProfile().isValid());
    EXPECT_EQ(p.GetFileName(), "");

    // With the setting cleared, the same file opens and its path is recorded.
    qv::removeUseOsCmmSetting();
    EXPECT_TRUE(p.Creat(cmyk, 0));
    EXPECT_EQ(p.GetFileName(), cmyk);

    // With the check flag, a profile whose curves are not matrix/TRC turns matching through
    // LittleCMS on.
    qv::setUseOsCmmSetting(0);
    std::vector<IccTag> tags = srgbMatrixTags(iccGamma(2.2));
    // rTRC's body becomes an 'mAB ' table, so the curves are no longer matrix/TRC.
    tags[4].body = qv::test::IccBytes{'m', 'A', 'B', ' ', 0, 0, 0, 0, 3, 3, 0, 0};
    const std::string lut = writeFile("lut.icc", iccProfileBytes(IccHeaderFields{}, tags));
    // Check flag 1: this profile opens and switches the setting to 1, matching through LittleCMS.
    EXPECT_TRUE(p.Creat(lut, 1));
    EXPECT_EQ(qv::useOsCmmSetting(), 1);

    // A matrix/TRC display profile passes the type test with the own path chosen.
    qv::setUseOsCmmSetting(0);
    // A matrix/TRC profile passes the check and leaves the setting at 0.
    EXPECT_TRUE(p.Creat(writeFile("rgb.icc", srgbLike(iccGamma(2.2))), 1));
    EXPECT_EQ(qv::useOsCmmSetting(), 0);

    EXPECT_FALSE(p.Creat(std::string(), 0));
    EXPECT_FALSE(p.Creat(dir.file("missing.icc"), 0));
    // 300 bytes of 7 are no profile.
    EXPECT_FALSE(p.Creat(writeFile("junk.icc", IccBytes(300, 7)), 0));
}

TEST_F(CColorProfileTest, ImagePathsOpenTheProfileTheImageCarries) {
    const IccBytes embedded = srgbLike(iccGamma(1.8));
    // Format code handed to SaveEx to write JPEG files.
    constexpr int kJpeg = 3;
    CImageEx image, plain;
    ASSERT_EQ(image.Create(4, 4, 24), 1);
    ASSERT_EQ(plain.Create(4, 4, 24), 1);
    const std::string withProfile = dir.file("photo.JPG");
    ASSERT_EQ(image.SaveEx(withProfile.c_str(), 72, 72, kJpeg, 90, embedded), 1);
    const std::string without = dir.file("plain.jpeg");
    ASSERT_EQ(plain.SaveEx(without.c_str(), 72, 72, kJpeg, 90, {}), 1);

    CColorProfile p;
    ASSERT_TRUE(p.Creat(withProfile, 0));
    EXPECT_EQ(p.GetFileName(), withProfile);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(p.GetImage(bytes));
    // The embedded profile comes back byte for byte.
    EXPECT_EQ(bytes, embedded);
    // An image with no embedded profile fails and leaves no profile open.
    EXPECT_FALSE(p.Creat(without, 0));
    EXPECT_FALSE(p.GetIccProfile().isValid());
}

TEST_F(CColorProfileTest, EqualProfilesCompareWhiteColorantsAndFourCurvePoints) {
    std::vector<uint16_t> samples(256);
    for (int i = 0; i < 256; ++i) {
        samples[i] = static_cast<uint16_t>(i * 257);
    }
    std::vector<uint16_t> other = samples;
    // Only some curve points are compared: a change at entry 10 goes unseen, while one at entry 64
    // makes the profiles differ.
    other[10] += 3;
    CColorProfile a, b, c;
    ASSERT_TRUE(open(a, srgbLike(iccCurv(samples))));
    ASSERT_TRUE(open(b, srgbLike(iccCurv(other))));
    EXPECT_TRUE(a.IsEqualProfile(&b));
    other[64] += 3;
    ASSERT_TRUE(open(c, srgbLike(iccCurv(other))));
    EXPECT_FALSE(a.IsEqualProfile(&c));
    EXPECT_FALSE(a.IsEqualProfile(nullptr));

    CColorProfile g22, g22b, g18;
    ASSERT_TRUE(open(g22, srgbLike(iccGamma(2.2))));
    ASSERT_TRUE(open(g22b, srgbLike(iccGamma(2.2))));
    ASSERT_TRUE(open(g18, srgbLike(iccGamma(1.8))));
    EXPECT_TRUE(g22.IsEqualProfile(&g22b));
    EXPECT_FALSE(g22.IsEqualProfile(&g18));
    // A single-gamma curve and a 256-entry curve never compare equal.
    EXPECT_FALSE(g22.IsEqualProfile(&a)); // a gamma and a 256-entry curve
}

TEST_F(CColorProfileTest, CopiesShareTheProfileButNotThePath) {
    CColorProfile a;
    ASSERT_TRUE(a.Creat(writeFile("a.icc", srgbLike(iccGamma(2.2))), 0));
    // The copy refers to the same profile data but gets no file name.
    CColorProfile b(a);
    EXPECT_TRUE(b.GetIccProfile().isSameProfile(a.GetIccProfile()));
    EXPECT_EQ(b.GetFileName(), "");
    // Clearing the original leaves the copy able to read its description.
    a.ClearMembers();
    std::string desc;
    EXPECT_TRUE(b.GetDesc(desc));
    EXPECT_EQ(desc, "Test RGB");
    EXPECT_FALSE(a.GetDesc(desc));
}

TEST_F(CColorProfileTest, ImageBytesEndWhereTheHeaderSaysTheProfileEnds) {
    IccBytes bytes = srgbLike(iccGamma(2.2));
    IccBytes padded = bytes;
    // 16 bytes after the end the header gives; GetImage stops at that size.
    padded.insert(padded.end(), 16, 0xEE);
    CColorProfile p;
    ASSERT_TRUE(open(p, padded));
    std::vector<unsigned char> out;
    ASSERT_TRUE(p.GetImage(out));
    EXPECT_EQ(out, bytes);
    EXPECT_FALSE(CColorProfile().GetImage(out));
}

TEST_F(CColorProfileTest, ProfileNamesInTheUserFolder) {
    const std::string folder = dir.file("data") + "/icc";
    // '/' becomes ':' and ':' becomes '-'; ".icc" is appended unless the name already ends with
    // it, and the folder is created.
    EXPECT_EQ(CColorProfile::getPath("A/B:C.icc"), folder + "/A:B-C.icc");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(CColorProfile::getPath("Plain"), folder + "/Plain.icc");
    EXPECT_EQ(CColorProfile::getPath("x.icc.icc"), folder + "/x.icc.icc");
    // Names are cut to 99 bytes, never inside a character.
    const std::string longName = std::string(98, 'n') + "\xC3\xA9" + "tail";
    EXPECT_EQ(CColorProfile::getPath(longName), folder + "/" + std::string(98, 'n') + ".icc");
    std::string out;
    EXPECT_NE(CColorProfile::getProfileDirPath(out, "Q"), 0);
    EXPECT_EQ(out, folder + "/Q.icc");

    std::string resolved;
    // Returns 0 when the path resolves, giving the canonical form; a missing file gives non-zero.
    EXPECT_EQ(CColorProfile::FilePathToFSSpec(folder + "/../icc", resolved), 0);
    EXPECT_EQ(resolved, std::filesystem::canonical(folder).string());
    EXPECT_NE(CColorProfile::FilePathToFSSpec(folder + "/none.icc", resolved), 0);
}

TEST_F(CColorProfileTest, InstalledProfilesAreListedRecursivelyInNameOrder) {
    const std::string folder = qv::userIccFolder(true);
    std::filesystem::create_directories(folder + "/vendor/deep");
    // "c.ICC" and "notes.txt" are expected to be left out; only lower-case ".icc" and ".icm" are
    // listed, including subfolders.
    for (const char* name : {"b.icc", "a.icm", "c.ICC", "notes.txt", "vendor/deep/z.icc"}) {
        writeFileBytes(folder + "/" + name, "x");
    }
    std::vector<std::string> paths;
    CColorProfile::EnumInstalledProfile(folder, paths);
    EXPECT_EQ(paths, (std::vector<std::string>{folder + "/a.icm", folder + "/b.icc",
                                               folder + "/vendor/deep/z.icc"}));
    std::vector<std::string> all;
    CColorProfile::GetInstalledProfile(all);
    // The user folder's profiles come first in the full list.
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 3), paths);

    // A missing user folder is skipped; the other folders are still searched.
    ScopedEnv gone("XDG_DATA_HOME", dir.file("nowhere"));
    std::vector<std::string> rest;
    CColorProfile::GetInstalledProfile(rest);
    EXPECT_EQ(rest.size(), all.size() - 3);
}

TEST_F(CColorProfileTest, LinkedProfilesAreListedUnderTheirOwnNames) {
    // Distributions link profiles into the shared folders; the listing names the link, not
    // the file it points to.
    const std::string folder = qv::userIccFolder(true);
    std::filesystem::create_directories(dir.file("store"));
    writeFileBytes(dir.file("store/target.bin"), "x");
    std::filesystem::create_symlink(dir.file("store/target.bin"), folder + "/linked.icc");
    std::vector<std::string> paths;
    CColorProfile::EnumInstalledProfile(folder, paths);
    // The link's own path is listed even though its target has no ICC extension.
    EXPECT_EQ(paths, std::vector<std::string>{folder + "/linked.icc"});
}

TEST_F(CColorProfileTest, ConcurrentReadersSeeWholeDisplayProfilesWhileItIsRefreshed) {
    ASSERT_TRUE(service->assignProfile(5, writeFile("a.icc", srgbLike(iccGamma(1.8)))));
    ASSERT_TRUE(service->assignProfile(6, writeFile("b.icc", srgbLike(iccGamma(2.2)))));
    CColorProfile::RefreshDisplayProfile(5);
    // Curves stored as u8Fixed8 gammas: 1.8 reads back as 461 / 256, 2.2 as 563 / 256.
    const std::vector<double> gammaA{461 / 256.0};
    const std::vector<double> gammaB{563 / 256.0};

    std::atomic<bool> refreshing{true};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            // Each reader goes on until the refresher is done, and reads at least a few times.
            for (int n = 0; refreshing.load() || n < 20; ++n) {
                std::shared_ptr<CColorProfile> held = CColorProfile::GetDisplayProfile();
                std::vector<double> curve;
                // A read is torn if there is no profile, no curve, or a curve that is neither
                // assigned gamma.
                if (!held || !held->GetTRC(curve, 0) || (curve != gammaA && curve != gammaB)) {
                    ++torn;
                }
                ++reads;
            }
        });
    }
    std::thread refresher([&] {
        for (int i = 0; i < 200; ++i) {
            // Alternates displays 6 and 5 for 200 refreshes while the readers run.
            CColorProfile::RefreshDisplayProfile(i % 2 == 0 ? 6 : 5);
        }
        refreshing = false;
    });
    refresher.join();
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(reads.load(), 60);
}

// Runs threads: CColorProfileTest.DisplayProfileComesFromTheDisplayServiceAndIsSharedSafely
TEST_F(CColorProfileTest, DisplayProfileComesFromTheDisplayServiceAndIsSharedSafely) {
    // With no assignment, the display profile is the default sRGB profile.
    CColorProfile::GlobalConstract();
    std::shared_ptr<CColorProfile> first = CColorProfile::GetDisplayProfile();
    ASSERT_TRUE(first);
    std::string desc;
    ASSERT_TRUE(first->GetDesc(desc));
    EXPECT_EQ(desc, "sRGB IEC61966-2.1");

    const std::string mine = writeFile("mine.icc", srgbLike(iccGamma(1.8)));
    ASSERT_TRUE(service->assignProfile(5, mine));

    // A reader on another thread keeps using the profile it took while it is replaced.
    std::thread reader([held = CColorProfile::GetDisplayProfile()] {
        for (int i = 0; i < 200; ++i) {
            std::vector<double> curve;
            ASSERT_TRUE(held->GetTRC(curve, 0));
        }
    });
    CColorProfile::RefreshDisplayProfile(5);
    reader.join();
    std::shared_ptr<CColorProfile> second = CColorProfile::GetDisplayProfile();
    ASSERT_TRUE(second);
    std::vector<double> curve;
    ASSERT_TRUE(second->GetTRC(curve, 0));
    EXPECT_EQ(curve, std::vector<double>{461 / 256.0});
    ASSERT_TRUE(first->GetTRC(curve, 0));
    // The first profile's sRGB curve is still sampled at 1024 points after being replaced.
    EXPECT_EQ(curve.size(), 1024u); // the old one still reads its own curves

    // A display profile that is not matrix/TRC, with the own path chosen, leaves none.
    const std::string broken =
        writeFile("broken.icc", iccProfileBytes(IccHeaderFields{}, {{"desc", iccGamma(1)}}));
    ASSERT_TRUE(service->assignProfile(6, broken));
    qv::setUseOsCmmSetting(0);
    CColorProfile::RefreshDisplayProfile(6);
    EXPECT_FALSE(CColorProfile::GetDisplayProfile());

    // The system profile comes first when there is one.
    service->setMainDisplay(5);
    CColorProfile::GlobalConstract();
    ASSERT_TRUE(CColorProfile::GetDisplayProfile());
    ASSERT_TRUE(CColorProfile::GetDisplayProfile()->GetTRC(curve, 0));
    EXPECT_EQ(curve, std::vector<double>{461 / 256.0});
}

} // namespace

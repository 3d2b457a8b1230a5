/*
 * Tests the converter that takes working-space RGB through XYZ to display RGB. A fixture opens the
 * sRGB profile found by the display service and a wide-gamut matrix/TRC display profile built in
 * memory, and most tests pass them to SetProfile before converting. Display output is checked two
 * ways: the LittleCMS colour world against the converter's own matrix-and-table path, which
 * setting 0 of the colour-matching choice selects, and the own path against a direct LittleCMS
 * transform for an extended-range curve. Other tests cover readiness with missing or cleared
 * profiles, display profile lifetime, the Lut folder listing and the saved INI file.
 */
#include "engine/CColorConverter.h"

#include "engine/ColorSettings.h"
#include "foundation/CIniFile.h"
#include "platform/AppFolders.h"
#include "platform/DisplayProfileService.h"
#include "support/FileUtil.h"
#include "support/IccTestProfiles.h"
#include "support/LcmsRgbSpaces.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

using namespace qv::test;

// Opens the converter's members to the tests.
class TestConverter : public CColorConverter {
public:
    using CColorConverter::m_WcsMatrix;
};

// A wide-gamut display: Adobe RGB primaries adapted to D50, the D65 media white, gamma 1.8.
IccBytes displayProfileBytes() {
    IccHeaderFields h;
    // The three colorants sum to about (0.9642, 1.0000, 0.8250), the D50 connection-space white,
    // while 'wtpt' holds D65; a converter reading the media white has to undo that adaptation.
    return iccProfileBytes(h, {{"wtpt", iccXyz(0.9505, 1.0, 1.0891)},
                               {"rXYZ", iccXyz(0.6097, 0.3111, 0.0195)},
                               {"gXYZ", iccXyz(0.2053, 0.6257, 0.0609)},
                               {"bXYZ", iccXyz(0.1492, 0.0632, 0.7446)},
                               {"rTRC", iccGamma(1.8)},
                               {"gTRC", iccGamma(1.8)},
                               {"bTRC", iccGamma(1.8)},
                               {"desc", iccTextDescription("Wide Display")}});
}

class CColorConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The colour-matching choice is stored outside the test, so it is cleared here and again
        // in TearDown; otherwise a setUseOsCmmSetting(0) in one test would pick the path for the
        // next.
        qv::removeUseOsCmmSetting();
        // Flag 0 opens without the type check that can switch matching to LittleCMS, so the
        // setting stays as cleared above.
        ASSERT_TRUE(wcs.Creat(srgbPath, 0));
        const IccBytes bytes = displayProfileBytes();
        display = std::make_shared<CColorProfile>();
        ASSERT_TRUE(display->Creat(bytes.data(), bytes.size(), "display"));
    }
    void TearDown() override { qv::removeUseOsCmmSetting(); }

    // The sRGB profile the build made, found before the application folder moves below.
    const std::string srgbPath = qv::DisplayProfileService::defaultProfilePath();
    // Declared before the ScopedEnv members because their initialisers call dir.file, and members
    // are built in declaration order.
    TempDir dir;
    // Config and application folders point into the temporary directory, so no saved setting or
    // Lut folder from elsewhere is seen.
    ScopedEnv config{"QUORVEL_CONFIG_DIR", dir.file("config")};
    ScopedEnv app{"QUORVEL_APP_DIR", dir.file("app")};
    CColorProfile wcs;
    // Held by shared pointer because the converter and the global display slot share it; one test
    // resets this copy to prove the converter keeps its own.
    std::shared_ptr<CColorProfile> display;
};

TEST_F(CColorConverterTest, BothDisplayPathsAgreeWithinOneEightBitStep) {
    TestConverter c;
    // The sRGB profile fills both of the first two slots; the display is the wide-gamut profile.
    c.SetProfile(&wcs, &wcs, display);
    ASSERT_TRUE(c.IsReady());
    ASSERT_TRUE(c.GetColorWorld().isValid());
    // A matrix/TRC display is shown through the fast tables, not the exact evaluation.
    EXPECT_TRUE(c.GetColorWorld().isTabulated());

    std::vector<RGBColor> grid;
    // Ten levels per channel give 1000 colours. They crowd near zero, where the display's 1/1.8
    // encoding rises fastest and a small linear error shows most.
    const std::vector<int> levels = {0, 64, 256, 1024, 4096, 9000, 16384, 30000, 45000, 65535};
    for (int r : levels) {
        for (int g : levels) {
            for (int b : levels) {
                grid.push_back({uint16_t(r), uint16_t(g), uint16_t(b)});
            }
        }
    }
    std::vector<RGBColor> viaLcms(grid.size());
    // Path one: the LittleCMS colour world maps the grid straight to display RGB.
    ASSERT_TRUE(c.GetColorWorld().apply(grid.data(), viaLcms.data(), grid.size()));
    std::vector<RGBColor> viaOwn(grid.size());
    const std::shared_ptr<const DisplayConversion> side = c.GetDisplayConversion();
    // Path two by hand: working-to-display matrix on the linear values, then the display's
    // linear-to-encoded table in place.
    side->m_WcsToDpMatrix.RGB_TO_RGB(grid.data(), viaOwn.data(), grid.size());
    side->m_DpLtoNL.Convert(viaOwn.data(), viaOwn.size());
    int worst = 0;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        // Only the top byte of each channel is compared, so 511 and 512 already differ by one
        // step; hence a tolerance of 1.
        worst = std::max({worst, std::abs(viaLcms[i].red / 256 - viaOwn[i].red / 256),
                          std::abs(viaLcms[i].green / 256 - viaOwn[i].green / 256),
                          std::abs(viaLcms[i].blue / 256 - viaOwn[i].blue / 256)});
    }
    EXPECT_LE(worst, 1);

    // The single-colour conversion follows the same two paths.
    std::vector<CCIEXYZ> xyz(grid.size());
    c.ConvertWSRGBtoXYZ(grid.data(), xyz.data(), grid.size()); // grid read as encoded RGB
    std::vector<RGBColor> a(grid.size()), b(grid.size());
    // a comes from the path the cleared setting picks; b below comes from the own path that
    // setting 0 selects.
    ASSERT_TRUE(c.ConvertXYZtoDPRGB(xyz.data(), a.data(), xyz.size()));
    qv::setUseOsCmmSetting(0);
    ASSERT_TRUE(c.ConvertXYZtoDPRGB(xyz.data(), b.data(), xyz.size()));
    for (std::size_t i = 0; i < grid.size(); ++i) {
        EXPECT_LE(std::abs(a[i].red / 256 - b[i].red / 256), 1) << i;
        EXPECT_LE(std::abs(a[i].green / 256 - b[i].green / 256), 1) << i;
        EXPECT_LE(std::abs(a[i].blue / 256 - b[i].blue / 256), 1) << i;
    }
}

// A display whose encoding spans more than 0 ... 1 (extended-range sRGB): its curve is flat
// below black and above white, and the own path must answer those levels as LittleCMS does.
TEST_F(CColorConverterTest, FlatEndedDisplayCurveMatchesLittleCmsOnADenseGrid) {
    // The encoded value e runs from -0.53 at k = 0 to 1.67 at k = 1023. The sRGB decode is clamped
    // to 0...1, so the curve is flat for k below about 246 (e < 0) and above about 711 (e > 1).
    std::vector<uint16_t> samples(1024);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const double e = static_cast<double>(k) / 1023.0 * 2.2 - 0.53;
        const double v = e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
        samples[k] = static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
    }
    // The sampled curve becomes the TRC of an otherwise sRGB matrix profile.
    std::vector<IccTag> tags = srgbMatrixTags(iccCurv(samples));
    const IccBytes extendedBytes = iccProfileBytes(IccHeaderFields{}, tags);
    auto extended = std::make_shared<CColorProfile>();
    ASSERT_TRUE(extended->Creat(extendedBytes.data(), extendedBytes.size(), "extended"));
    // A linear working space, so the grid is its own encoded RGB for LittleCMS too.
    RgbSpace linearSpace = kSrgbSpace;
    // Curve type 1 with exponent 1.0 makes a linear curve on sRGB primaries, so LittleCMS reads
    // the grid as linear light, as the converter does.
    linearSpace.curveType = 1;
    linearSpace.params[0] = 1.0;
    const std::vector<uint8_t> linearBytes = lcmsRgbProfile(linearSpace, IccForm::V2);
    CColorProfile linear;
    ASSERT_TRUE(linear.Creat(linearBytes.data(), linearBytes.size(), "linear"));

    CColorConverter c;
    // The linear profile takes the first two slots and the extended profile is the display, so
    // both sides start from the same RGB.
    c.SetProfile(&linear, &linear, extended);
    ASSERT_TRUE(c.IsReady());
    // Full scale is left out: there LittleCMS's own answer swings across the whole flat top
    // with the last bits of its arithmetic.
    std::vector<RGBColor> grid;
    for (int r = 0; r < 16; ++r) {
        for (int g = 0; g < 16; ++g) {
            for (int b = 0; b < 16; ++b) {
                // Sixteen levels per channel, 0 to 61440 in steps of 4096: 4096 colours, stopping
                // short of 65535.
                grid.push_back({uint16_t(r * 4096), uint16_t(g * 4096), uint16_t(b * 4096)});
            }
        }
    }
    std::vector<RGBColor> want(grid.size());
    cmsHPROFILE src = cmsOpenProfileFromMem(linearBytes.data(), cmsUInt32Number(linearBytes.size()));
    cmsHPROFILE dst =
        cmsOpenProfileFromMem(extendedBytes.data(), cmsUInt32Number(extendedBytes.size()));
    ASSERT_TRUE(src && dst);
    // NOOPTIMIZE and NOCACHE make LittleCMS evaluate the full pipeline for each pixel, so the
    // reference is not a resampled table.
    cmsHTRANSFORM t = cmsCreateTransform(src, TYPE_RGB_16, dst, TYPE_RGB_16,
                                         INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_NE(t, nullptr);
    cmsDoTransform(t, grid.data(), want.data(), cmsUInt32Number(grid.size()));
    cmsDeleteTransform(t);
    cmsCloseProfile(src);
    cmsCloseProfile(dst);

    std::vector<CCIEXYZ> xyz(grid.size());
    c.ConvertWSRGBtoXYZ(grid.data(), xyz.data(), grid.size());
    std::vector<RGBColor> got(grid.size());
    // Setting 0 sends the conversion through the converter's own tables, the path under test.
    qv::setUseOsCmmSetting(0);
    ASSERT_TRUE(c.ConvertXYZtoDPRGB(xyz.data(), got.data(), xyz.size()));
    // Rounds 16-bit to 8-bit: 65535 gives 65663 / 257 = 255, and 257 gives 385 / 257 = 1.
    const auto to8 = [](uint16_t v) { return (v + 128) / 257; };
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const bool near = std::abs(to8(got[i].red) - to8(want[i].red)) <= 1 &&
                          std::abs(to8(got[i].green) - to8(want[i].green)) <= 1 &&
                          std::abs(to8(got[i].blue) - to8(want[i].blue)) <= 1;
        if (!near) {
            // Reports only the first mismatch with both answers, then stops, so one bad region
            // does not flood the log.
            ADD_FAILURE() << "linear " << grid[i].red << "," << grid[i].green << ","
                          << grid[i].blue << " shows " << got[i].red << "," << got[i].green
                          << "," << got[i].blue << ", LittleCMS " << want[i].red << ","
                          << want[i].green << "," << want[i].blue;
            break;
        }
    }
}

TEST_F(CColorConverterTest, WorkingSpaceConversionsAndWhite) {
    CColorConverter c;
    c.SetProfile(&wcs, &wcs, display);
    // White on a Y = 100 scale; for this sRGB working space it is the D65 white, about (95.05,
    // 100, 108.9).
    const CCIEXYZ white = c.GetWhitePoint();
    EXPECT_NEAR(white[0], 95.05, 0.05);
    EXPECT_DOUBLE_EQ(white[1], 100.0);
    EXPECT_NEAR(white[2], 108.9, 0.05);

    // Colours inside the sRGB gamut come back.
    const CCIEXYZ colours[] = {CCIEXYZ(20, 20, 20), CCIEXYZ(35, 21, 4), CCIEXYZ(30, 32, 40)};
    RGBColor rgb[3];
    // Round trip XYZ to working RGB and back; 0.15 allows for 16-bit quantisation.
    c.ConvertXYZtoWSRGB(colours, rgb, 3);
    CCIEXYZ back[3];
    c.ConvertWSRGBtoXYZ(rgb, back, 3);
    for (int i = 0; i < 3; ++i) {
        for (unsigned long k = 0; k < 3; ++k) {
            EXPECT_NEAR(back[i][k], colours[i][k], 0.15) << i << "," << k;
        }
    }
    const CCIEXYZ far[] = {CCIEXYZ(20, 20, 20), CCIEXYZ(10, 80, 5)};
    // Each flag starts opposite to its expected answer, so the check fails unless CheckXYZinWSRGB
    // writes both.
    bool inside[2] = {false, true};
    c.CheckXYZinWSRGB(far, inside, 2);
    EXPECT_TRUE(inside[0]);
    EXPECT_FALSE(inside[1]); // a green beyond sRGB

    RGBColor mid = {32768, 32768, 32768}, lin, enc;
    c.ConvertWS_NLtoL(&mid, &lin, 1);
    // Encoding the linear value again should return 32768 within 40, so the two tables are
    // inverses here.
    c.ConvertWS_LtoNL(&lin, &enc, 1);
    EXPECT_NEAR(lin.red, 14000, 200); // sRGB 0.5 is about 0.214 linear
    EXPECT_NEAR(enc.red, 32768, 40);

    // Both strings come from the profiles' description tags.
    EXPECT_EQ(c.GetDisplayColorSpaceString(), "Wide Display");
    EXPECT_EQ(c.GetWorkColorSpaceString(), "sRGB IEC61966-2.1");
}

TEST_F(CColorConverterTest, MissingProfilesLeaveTheConverterNotReady) {
    CColorConverter c;
    // With no display profile the converter is not ready, and the display description is empty.
    c.SetProfile(&wcs, &wcs, nullptr);
    EXPECT_FALSE(c.IsReady());
    EXPECT_EQ(c.GetDisplayColorSpaceString(), "");
    // A missing first profile also leaves it not ready; supplying all three makes it ready, and
    // ClearMembers drops readiness again.
    c.SetProfile(nullptr, &wcs, display);
    EXPECT_FALSE(c.IsReady());
    c.SetProfile(&wcs, &wcs, display);
    EXPECT_TRUE(c.IsReady());
    c.ClearMembers();
    EXPECT_FALSE(c.IsReady());
}

TEST_F(CColorConverterTest, WithoutATransformForItsProfilesTheConversionFails) {
    CColorConverter c;
    c.SetProfile(&wcs, &wcs, display);
    ASSERT_TRUE(c.GetColorWorld().isValid());
    const CCIEXYZ grey(20, 20, 20);
    RGBColor out;
    // A working conversion first, so the failures below come from the profile changes alone.
    ASSERT_TRUE(c.ConvertXYZtoDPRGB(&grey, &out, 1));

    // A display profile LittleCMS cannot reach from RGB: the old transform is not kept.
    IccHeaderFields cmyk;
    // A printer-class CMYK profile with only a description: LittleCMS can build no RGB-to-display
    // transform for it.
    cmyk.profileClass = "prtr";
    cmyk.colorSpace = "CMYK";
    const IccBytes bytes = iccProfileBytes(cmyk, {{"desc", iccTextDescription("Press")}});
    auto press = std::make_shared<CColorProfile>();
    ASSERT_TRUE(press->Creat(bytes.data(), bytes.size(), "press"));
    // Replacing the display rebuilds the transform, and a failed rebuild leaves none, so
    // conversion now returns false.
    c.SetDisplayProfile(press);
    EXPECT_FALSE(c.GetColorWorld().isValid());
    EXPECT_FALSE(c.ConvertXYZtoDPRGB(&grey, &out, 1));

    // A working space with no profile to linearise: no transform either.
    CColorProfile empty;
    // An unopened profile as working space also leaves no transform, though the display profile is
    // good again.
    c.SetProfile(&empty, &wcs, display);
    EXPECT_FALSE(c.GetColorWorld().isValid());
    EXPECT_FALSE(c.ConvertXYZtoDPRGB(&grey, &out, 1));
}

TEST_F(CColorConverterTest, ADisplayChangedAfterClearingGetsNoTransformMadeForTheOldOne) {
    CColorConverter c;
    c.SetProfile(&wcs, &wcs, display);
    ASSERT_TRUE(c.GetColorWorld().isValid());
    const CCIEXYZ colour(30, 20, 10);
    RGBColor out;
    ASSERT_TRUE(c.ConvertXYZtoDPRGB(&colour, &out, 1));

    // A copy of the sRGB profile serves as a second display, so its colours differ from the
    // wide-gamut one.
    auto srgbDisplay = std::make_shared<CColorProfile>(wcs);
    c.ClearMembers();
    // After ClearMembers there is no working space, so setting the display alone must not rebuild
    // a transform, nor keep the old display's.
    c.SetDisplayProfile(srgbDisplay);
    EXPECT_FALSE(c.GetColorWorld().isValid());
    EXPECT_FALSE(c.ConvertXYZtoDPRGB(&colour, &out, 1));

    // Given a working space again, it answers with the new display's colours.
    c.SetWCSProfile(&wcs);
    // A converter set up directly with the same profiles gives the expected colour, which must
    // match exactly.
    CColorConverter fresh;
    fresh.SetProfile(&wcs, &wcs, srgbDisplay);
    RGBColor expected;
    ASSERT_TRUE(fresh.ConvertXYZtoDPRGB(&colour, &expected, 1));
    ASSERT_TRUE(c.ConvertXYZtoDPRGB(&colour, &out, 1));
    EXPECT_EQ(out.red, expected.red);
    EXPECT_EQ(out.green, expected.green);
    EXPECT_EQ(out.blue, expected.blue);
}

TEST_F(CColorConverterTest, TheConverterKeepsItsDisplayProfileAliveWhenTheGlobalOneIsReplaced) {
    // Puts the fixture's profile in the global slot, so the converter below takes the same object
    // through GetDisplayProfile.
    CColorProfile::g_pDisplayProfile.store(display);
    CColorConverter c;
    c.SetProfile(&wcs, &wcs, CColorProfile::GetDisplayProfile());
    std::weak_ptr<CColorProfile> watch = display;
    display.reset();
    // With the fixture's reference dropped and the global released, only the converter still owns
    // the profile; the weak pointer shows it is alive.
    CColorProfile::GlobalDestruct();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(c.GetDisplayColorSpaceString(), "Wide Display");
    const CCIEXYZ grey(20, 20, 20);
    RGBColor out;
    EXPECT_TRUE(c.ConvertXYZtoDPRGB(&grey, &out, 1));
}

// Identity tables: every grid point holds its own input levels.
std::string identityTable() {
    std::string text = "r,g,b,R,G,B\n";
    // 4913 = 17 x 17 x 17 lines; n splits into r = n / 289, g = (n / 17) % 17, b = n % 17.
    for (int n = 0; n < 4913; ++n) {
        const int idx[3] = {n / 289, (n / 17) % 17, n % 17};
        // The grid coordinates are written as zeros: tables fill in file order (the device-link
        // test checks this), so only the output levels place each point.
        text += "0,0,0";
        for (int i : idx) {
            // Level i is i x 255 / 16 rounded: 0, 16 (15.9), ..., 128 at i = 8, 255 at i = 16.
            text += "," + std::to_string(std::lround(i * 255.0 / 16.0));
        }
        text += "\n";
    }
    return text;
}

TEST_F(CColorConverterTest, LutFolderWithNoneOneAndThirtyTables) {
    namespace fs = std::filesystem;
    const fs::path lut = fs::path(qv::resourceDir()) / "Lut";
    {
        CColorConverter none; // no folder at all
        EXPECT_TRUE(none.GetLutNames().empty());
        // With no tables, selecting 1 is refused and the selection stays 0.
        none.SetSelectLut(1);
        EXPECT_EQ(none.GetSelectLut(), 0);
        none.SetSelectLut(0);
        EXPECT_EQ(none.GetSelectLut(), 0);
    }
    fs::create_directories(lut);
    const std::string table = identityTable();
    // Listed as "Warm.look": only the final ".csv" is dropped from the name.
    writeFileBytes((lut / "Warm.look.csv").string(), table);
    // A two-field header and a folder named like a table are both left out of the list.
    writeFileBytes((lut / "broken.csv").string(), "a,b\n1,2\n");
    fs::create_directories(lut / "folder.csv");
    {
        CColorConverter one;
        EXPECT_EQ(one.GetLutNames(), std::vector<std::string>{"Warm.look"});
        one.SetSelectLut(1);
        EXPECT_EQ(one.GetSelectLut(), 1);
        // Only 0 up to the number of tables is accepted; 2 and -1 leave the selection at 1.
        one.SetSelectLut(2);
        EXPECT_EQ(one.GetSelectLut(), 1);
        one.SetSelectLut(-1);
        EXPECT_EQ(one.GetSelectLut(), 1);
    }
    fs::remove(lut / "Warm.look.csv");
    // Written from look29 down to look00, so a name-sorted list cannot just follow creation order.
    for (int i = 29; i >= 0; --i) {
        char name[32];
        std::snprintf(name, sizeof name, "look%02d.csv", i);
        writeFileBytes((lut / name).string(), table);
    }
    CColorConverter many;
    // The list stops at kMaxLuts after sorting: look00 through look23, so these assertions fix the
    // limit at 24.
    ASSERT_EQ(many.GetLutNames().size(), CColorConverter::kMaxLuts);
    EXPECT_EQ(many.GetLutNames().front(), "look00");
    EXPECT_EQ(many.GetLutNames().back(), "look23");
    many.SetSelectLut(24);
    EXPECT_EQ(many.GetSelectLut(), 24);
    // 24 is accepted as the last table and 25 is refused.
    many.SetSelectLut(25);
    EXPECT_EQ(many.GetSelectLut(), 24);
}

TEST_F(CColorConverterTest, SavedConverterNamesItsProfiles) {
    CColorConverter c;
    c.SetProfile(&wcs, &wcs, display);
    const std::string path = dir.file("converter.ini");
    // SaveConverter reports success as 1.
    EXPECT_EQ(c.SaveConverter(path), 1);
    CIniFile ini(path);
    EXPECT_EQ(ini.ReadString("ColorConverter", "Ver", ""), "3.0");
    // The default "x" tells a key written empty apart from a missing key; both profile entries are
    // present and empty.
    EXPECT_EQ(ini.ReadString("ColorConverter", "WCSProfile", "x"), "");
    EXPECT_EQ(ini.ReadString("ColorConverter", "INProfile", "x"), "");
    EXPECT_EQ(c.LoadConverter(path, nullptr), 1);
}

} // namespace

#include "engine/CColorProfile.h"

#include "engine/IccTagCodec.h"
#include "platform/DisplayProfileService.h"
#include "support/FileUtil.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <ctime>
#include <filesystem>

namespace {

using namespace qv::test;
using qv::iccSignature;

class CColorProfileWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_shared<qv::StoredDisplayProfileService>(dir.file("config"));
        qv::DisplayProfileService::setInstance(service);
    }
    void TearDown() override { qv::DisplayProfileService::setInstance(nullptr); }

    std::string userFolder() const { return dir.file("data") + "/icc"; }

    TempDir dir;
    ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
    ScopedEnv config{"QUORVEL_CONFIG_DIR", dir.file("config")};
    std::shared_ptr<qv::StoredDisplayProfileService> service;
};

// What the display-adjustment wizard writes for a monitor: primaries, white and gamma.
struct Monitor {
    CCIEXYZ red, green, blue, white; // Y of the white = 1
    double gamma;
};

Monitor wideMonitor() {
    // Primaries near Adobe RGB, a 6500 K white; the colorants sum to the white.
    const CCIEYxy r(0.2974, 0.64, 0.33), g(0.6273, 0.21, 0.71), b(0.0753, 0.15, 0.06);
    Monitor m{r.GetCIEXYZ(), g.GetCIEXYZ(), b.GetCIEXYZ(), CCIEXYZ(), 2.2};
    m.white = m.red + m.green + m.blue;
    return m;
}

void writeDisplayProfile(CColorProfile& p, const std::string& path, const Monitor& m) {
    p.SetDescName("Wide 6500K 2.2 Profile");
    ASSERT_TRUE(p.CreatManual(path));
    p.SetHeaderManual(iccSignature("mntr"), iccSignature("XYZ "));
    p.SetCopyrightManual("Copyright Quorvel");
    CCIEXYZ r = m.red, g = m.green, b = m.blue, w = m.white;
    p.BradfordTransform(r, g, b, w);
    p.SetXYZDataManual(w, iccSignature("wtpt"));
    p.SetXYZDataManual(r, iccSignature("rXYZ"));
    p.SetXYZDataManual(g, iccSignature("gXYZ"));
    p.SetXYZDataManual(b, iccSignature("bXYZ"));
    for (uint32_t tag : {iccSignature("rTRC"), iccSignature("gTRC"), iccSignature("bTRC")}) {
        p.SetCurveDataManual(&m.gamma, 1, tag);
    }
    ASSERT_TRUE(p.SetVideoCardGammaFormula(1, 1, 1));
}

TEST_F(CColorProfileWriteTest, WrittenDisplayProfileRoundTripsThroughLittleCmsAndTheReaders) {
    const Monitor m = wideMonitor();
    CColorProfile writer;
    writeDisplayProfile(writer, "/somewhere/else/Wide:6500.icc", m);
    const std::string file = userFolder() + "/Wide-6500.icc";
    ASSERT_TRUE(std::filesystem::exists(file));
    // Nothing but the profile: every write went through a temporary file and a rename.
    EXPECT_EQ(folderEntries(userFolder()), std::vector<std::string>{"Wide-6500.icc"});

    // LittleCMS sees a version 2 matrix/TRC display profile that maps white to D50.
    cmsHPROFILE h = cmsOpenProfileFromFile(file.c_str(), "r");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(cmsIsMatrixShaper(h));
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigDisplayClass);
    EXPECT_EQ(cmsGetEncodedICCversion(h), 0x02100000u);
    char text[64] = {};
    cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text);
    EXPECT_STREQ(text, "Wide 6500K 2.2 Profile");
    cmsGetProfileInfoASCII(h, cmsInfoCopyright, "en", "US", text, sizeof text);
    EXPECT_STREQ(text, "Copyright Quorvel");
    EXPECT_TRUE(cmsIsTag(h, static_cast<cmsTagSignature>(iccSignature("vcgt"))));
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM t = cmsCreateTransform(h, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(t, nullptr);
    const double white[3] = {1, 1, 1};
    cmsCIEXYZ out;
    cmsDoTransform(t, white, &out, 1);
    EXPECT_NEAR(out.X, 0.9642, 1e-4);
    EXPECT_NEAR(out.Y, 1.0, 1e-4);
    EXPECT_NEAR(out.Z, 0.8249, 1e-4);
    cmsDeleteTransform(t);
    cmsCloseProfile(xyz);
    cmsCloseProfile(h);

    // The readers give back what went in: the writer cuts fractions below 1/65536, which is
    // 0.0015 on the scale of 100, and the white's Y carries its own cut into every value.
    CColorProfile reader;
    ASSERT_TRUE(reader.Creat(file, 1));
    ASSERT_TRUE(reader.IsShaperMatrixType());
    CCIEXYZ r, g, b, w;
    ASSERT_TRUE(reader.GetMediaWhiteRGB(r, g, b, w));
    const double scale = 100.0 / m.white[1];
    for (unsigned long i = 0; i < 3; ++i) {
        EXPECT_NEAR(w[i], m.white[i] * scale, 5e-3) << i;
        EXPECT_NEAR(r[i], m.red[i] * scale, 5e-3) << i;
        EXPECT_NEAR(g[i], m.green[i] * scale, 5e-3) << i;
        EXPECT_NEAR(b[i], m.blue[i] * scale, 5e-3) << i;
    }
    std::vector<double> cr, cg, cb;
    ASSERT_TRUE(reader.GetTRC(cr, cg, cb));
    EXPECT_EQ(cr, std::vector<double>{563 / 256.0}); // 2.2 in u8Fixed8 is 0x0233
    EXPECT_EQ(cb, cr);
    std::string desc;
    ASSERT_TRUE(reader.GetDesc(desc));
    EXPECT_EQ(desc, "Wide 6500K 2.2 Profile");

    // The header carries the fields LittleCMS has no setter for.
    qv::IccProfile::Header header;
    ASSERT_TRUE(reader.GetProfileHeader(header));
    EXPECT_EQ(qv::readBE32(header.data() + 4), iccSignature("appl"));
    EXPECT_EQ(qv::readBE32(header.data() + 40), iccSignature("APPL"));
    EXPECT_EQ(qv::readBE32(header.data() + 68), 63190u);
    EXPECT_EQ(qv::readBE32(header.data() + 76), 54061u);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_NEAR(qv::readBE16(header.data() + 24), local.tm_year + 1900, 1);
}

TEST_F(CColorProfileWriteTest, CreatManualReplacesAnOldFileAndFailsCleanly) {
    std::filesystem::create_directories(userFolder());
    writeFileBytes(userFolder() + "/Old.icc", "previous contents");
    CColorProfile p;
    p.SetDescName("New");
    ASSERT_TRUE(p.CreatManual("Old.icc"));
    qv::IccProfile back = qv::IccProfile::fromFile(userFolder() + "/Old.icc");
    ASSERT_TRUE(back.isValid());
    EXPECT_TRUE(back.hasTag(iccSignature("desc")));

    // No profile folder can be made: nothing is created and the object stays empty.
    ScopedEnv blocked("XDG_DATA_HOME", "/dev/null/x");
    CColorProfile q;
    EXPECT_FALSE(q.CreatManual("Any.icc"));
    EXPECT_FALSE(q.GetIccProfile().isValid());
    EXPECT_FALSE(q.SetVideoCardGammaFormula(1, 1, 1));
}

TEST_F(CColorProfileWriteTest, DescriptionFormsAndTheirLimits) {
    struct Case {
        const char* what;
        std::string text;
        std::string ascii;
        int macCount; // ScriptCode count
    };
    const Case cases[] = {
        {"plain", "X 6500K 2.2 Profile", "X 6500K 2.2 Profile", 20},
        {"accents", "Caf\xC3\xA9", "Cafe", 5},
        {"no Mac Roman form", "\xE8\xA1\xA8\xE7\xA4\xBA", "??", 0},
        {"longer than the Macintosh field", std::string(200, 'D'), std::string(200, 'D'), 67},
    };
    for (const Case& c : cases) {
        CColorProfile p;
        p.SetDescName(c.text);
        ASSERT_TRUE(p.CreatManual("Desc.icc")) << c.what;
        EXPECT_EQ(p.GetDescriptionString(), c.ascii) << c.what;
        std::vector<uint8_t> body;
        ASSERT_TRUE(p.GetIccProfile().readTag(iccSignature("desc"), body)) << c.what;
        const std::size_t asciiEnd = 12 + c.ascii.size() + 1;
        const uint32_t unicodeCount = qv::readBE32(body.data() + asciiEnd + 4);
        const std::size_t scriptAt = asciiEnd + 8 + 2 * unicodeCount;
        ASSERT_EQ(body.size(), scriptAt + 3 + 67) << c.what;
        EXPECT_EQ(body[scriptAt + 2], c.macCount) << c.what;
        std::string back;
        ASSERT_TRUE(p.GetDesc(back));
        EXPECT_EQ(back, c.ascii) << c.what;
    }
    CColorProfile p;
    p.SetDescName(std::string(300, 'n'));
    ASSERT_TRUE(p.CreatManual("Long.icc"));
    EXPECT_EQ(p.GetDescriptionString().size(), 255u);
}

TEST_F(CColorProfileWriteTest, VideoCardGammaNeedsPositiveGammas) {
    CColorProfile p;
    ASSERT_TRUE(p.CreatManual("Vcgt.icc"));
    EXPECT_FALSE(p.SetVideoCardGammaFormula(1, 0, 1));
    EXPECT_FALSE(p.SetVideoCardGammaFormula(-1, 1, 1));
    EXPECT_FALSE(p.GetIccProfile().hasTag(iccSignature("vcgt")));
    EXPECT_TRUE(p.SetVideoCardGammaFormula(2.2, 1.8, 1));
    std::vector<uint8_t> body;
    ASSERT_TRUE(p.GetIccProfile().readTag(iccSignature("vcgt"), body));
    EXPECT_EQ(body, qv::vcgtFormulaBody(2.2, 1.8, 1));
}

TEST_F(CColorProfileWriteTest, BradfordLeavesD50ColorantsAlone) {
    CColorProfile p;
    CCIEXYZ r(0.43, 0.22, 0.01), g(0.38, 0.72, 0.1), b(0.14, 0.06, 0.71);
    CCIEXYZ w(0.9642, 1.0, 0.8249);
    p.BradfordTransform(r, g, b, w);
    EXPECT_NEAR(r[0], 0.43, 1e-9);
    EXPECT_NEAR(g[1], 0.72, 1e-9);
    EXPECT_NEAR(b[2], 0.71, 1e-9);
    EXPECT_EQ(w, CCIEXYZ(0.9642, 1.0, 0.8249));

    CCIEXYZ d65(0.9505, 1.0, 1.089);
    CCIEXYZ wr = d65, wg(0, 0, 0), wb(0, 0, 0);
    p.BradfordTransform(wr, wg, wb, d65);
    EXPECT_NEAR(wr[0], 0.9642, 1e-4); // the white itself goes to D50
    EXPECT_NEAR(wr[2], 0.8249, 1e-4);
}

TEST_F(CColorProfileWriteTest, InstalledProfileBecomesTheDisplaysProfile) {
    const Monitor m = wideMonitor();
    CColorProfile p;
    writeDisplayProfile(p, "Panel.icc", m);
    p.SetDpID(12);
    int heard = 0;
    service->addListener([&](qv::DisplayProfileService::DisplayId id) { heard += id == 12; });
    EXPECT_TRUE(p.SetDvProfile("Panel.icc", 0));
    EXPECT_EQ(service->assignedProfilePath(12), userFolder() + "/Panel.icc");
    EXPECT_EQ(heard, 1);

    CColorProfile::RefreshDisplayProfile(12);
    ASSERT_TRUE(CColorProfile::GetDisplayProfile());
    EXPECT_TRUE(CColorProfile::GetDisplayProfile()->IsEqualProfile(&p));
    CColorProfile::GlobalDestruct();

    // A file given by a relative path is stored by its absolute one, so the display keeps
    // its profile whatever the working folder is later.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(userFolder());
    const bool installed = p.SetDvProfile("Panel.icc", 1);
    std::filesystem::current_path(before);
    EXPECT_TRUE(installed);
    EXPECT_EQ(service->assignedProfilePath(12),
              std::filesystem::canonical(userFolder() + "/Panel.icc").string());

    // A link is stored by its own name, not by the file it points to.
    const std::string link = dir.file("Link.icc");
    std::filesystem::create_symlink(userFolder() + "/Panel.icc", link);
    EXPECT_TRUE(p.SetDvProfile(link, 1));
    EXPECT_EQ(service->assignedProfilePath(12), link);

    // A file that is not a profile, or no path, is never installed.
    writeFileBytes(dir.file("text.icc"), "hello");
    EXPECT_FALSE(p.SetDvProfile(dir.file("text.icc"), 1));
    EXPECT_FALSE(p.SetDvProfile("", 1));
    EXPECT_EQ(service->assignedProfilePath(12), link);
}

} // namespace

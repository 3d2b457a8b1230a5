#include "engine/CColorProfile.h"

#include "engine/IccTagCodec.h"
#include "platform/DisplayProfileService.h"
#include "support/ChildProcess.h"
#include "support/FileUtil.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST_F(CColorProfileWriteTest, AnOldFileStaysWholeUntilTheNewProfileIsAndFailuresLeaveIt) {
    // Nothing goes under a new name before the profile is whole; the description is in the
    // profile alone.
    CColorProfile fresh;
    fresh.SetDescName("Fresh");
    ASSERT_TRUE(fresh.CreatManual("Fresh.icc"));
    EXPECT_TRUE(fresh.GetIccProfile().hasTag(iccSignature("desc")));
    EXPECT_TRUE(folderEntries(userFolder()).empty());

    // An existing file keeps its bytes while the description, header and copyright go in, and
    // is replaced by the whole profile.
    const std::string old = userFolder() + "/Old.icc";
    writeFileBytes(old, "previous contents");
    CColorProfile p;
    p.SetDescName("New");
    ASSERT_TRUE(p.CreatManual("Old.icc"));
    p.SetHeaderManual(iccSignature("mntr"), iccSignature("XYZ "));
    p.SetCopyrightManual("Copyright Quorvel");
    EXPECT_EQ(readFileBytes(old), "previous contents");
    CColorProfile whole;
    writeDisplayProfile(whole, "Old.icc", wideMonitor());
    CColorProfile back;
    ASSERT_TRUE(back.Creat(old, 1));
    EXPECT_TRUE(back.IsShaperMatrixType());
    EXPECT_EQ(folderEntries(userFolder()), std::vector<std::string>{"Old.icc"});

    // No profile folder can be made: nothing is created and the object stays empty.
    {
        ScopedEnv blocked("XDG_DATA_HOME", "/dev/null/x");
        CColorProfile q;
        EXPECT_FALSE(q.CreatManual("Any.icc"));
        EXPECT_FALSE(q.GetIccProfile().isValid());
        EXPECT_FALSE(q.SetVideoCardGammaFormula(1, 1, 1));
    }

    // A folder where the old file cannot be replaced fails at once and keeps it.
    if (::geteuid() != 0) {
        writeFileBytes(old, "previous contents");
        std::filesystem::permissions(userFolder(), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_exec);
        CColorProfile r;
        EXPECT_FALSE(r.CreatManual("Old.icc"));
        std::filesystem::permissions(userFolder(), std::filesystem::perms::owner_all);
        EXPECT_EQ(readFileBytes(old), "previous contents");
    }
}

// Whether path holds a whole generated display profile: colorants, tone curves and 'vcgt'.
bool isWholeDisplayProfile(const std::string& path) {
    CColorProfile p;
    return p.Creat(path, 0) && p.IsShaperMatrixType() &&
           p.GetIccProfile().hasTag(iccSignature("vcgt"));
}

// What profile_writer prints when every step ran: CreatManual's and the 'vcgt' writer's
// answers around the others'.
std::string writerAnswers(int creat, int vcgt) {
    std::string out = "CreatManual " + std::to_string(creat) + "\n";
    for (const char* step : {"SetHeaderManual", "SetCopyrightManual", "wtpt", "rXYZ", "gXYZ",
                             "bXYZ", "rTRC", "gTRC", "bTRC"}) {
        out += std::string(step) + " 0\n";
    }
    return out + "vcgt " + std::to_string(vcgt) + "\n";
}

// The profile's name holds the whole profile or what it held before, whatever happens on the
// way: the writer killed between two writes (kill -9), a disk without room for the whole
// profile. The write that completes it answers whether it reached the file. Each writer is a
// process of its own (profile_writer), under a file size limit where the disk is to be full.
TEST_F(CColorProfileWriteTest, TheNameHoldsTheWholeProfileOrWhatItHeldBeforeNeverAPart) {
    const std::string file = userFolder() + "/Panel.icc";
    auto write = [&](rlim_t limit, const char* killAfter) {
        return runProgram(testProgram("profile_writer"),
                          {"Panel.icc", std::to_string(limit), killAfter},
                          {"XDG_DATA_HOME=" + dir.file("data"),
                           "QUORVEL_CONFIG_DIR=" + dir.file("config")});
    };
    // With room: the whole profile, written once at the end.
    ProgramRun run = write(0, "-");
    ASSERT_TRUE(run.exitedWith(0)) << run.output;
    EXPECT_EQ(run.output, writerAnswers(1, 1));
    ASSERT_TRUE(isWholeDisplayProfile(file));
    const rlim_t wholeSize = std::filesystem::file_size(file);

    // An older profile of the name, described otherwise.
    std::filesystem::remove(file);
    CColorProfile older;
    writeDisplayProfile(older, "Panel.icc", wideMonitor());
    const std::string olderBytes = readFileBytes(file);

    enum class Room { Enough, OneByteShort, NoneForTheProfileBegun };
    struct Case {
        const char* what;
        bool olderThere;
        Room room;
        const char* killAfter; // "-": runs to its end
        int creatAnswer, vcgtAnswer;
    };
    const Case cases[] = {
        {"killed after its description", false, Room::Enough, "CreatManual", 1, 0},
        {"killed after its tone curves", false, Room::Enough, "bTRC", 1, 0},
        {"killed after its tone curves, over an older profile", true, Room::Enough, "bTRC", 1, 0},
        {"a byte short of room", false, Room::OneByteShort, "-", 1, 0},
        {"a byte short of room, over an older profile", true, Room::OneByteShort, "-", 1, 0},
        {"no room for the profile begun", false, Room::NoneForTheProfileBegun, "-", 0, 0},
        {"no room for the profile begun, over an older profile", true,
         Room::NoneForTheProfileBegun, "-", 0, 0},
        {"room, over an older profile", true, Room::Enough, "-", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        if (c.olderThere) {
            writeFileBytes(file, olderBytes);
        }
        const rlim_t limit = c.room == Room::Enough         ? 0
                             : c.room == Room::OneByteShort ? wholeSize - 1
                                                            : 64;
        run = write(limit, c.killAfter);
        if (std::string(c.killAfter) != "-") {
            EXPECT_TRUE(run.killedBy(SIGKILL)) << run.status << "\n" << run.output;
        } else {
            EXPECT_TRUE(run.exitedWith(0)) << run.status;
            EXPECT_EQ(run.output, writerAnswers(c.creatAnswer, c.vcgtAnswer));
        }
        if (c.vcgtAnswer == 1) {
            EXPECT_TRUE(isWholeDisplayProfile(file));
            EXPECT_NE(readFileBytes(file), olderBytes);
        } else if (c.olderThere) {
            EXPECT_EQ(readFileBytes(file), olderBytes);
        }
        // Never a part under the name, nor a temporary beside it.
        const std::vector<std::string> expected =
            c.olderThere || c.vcgtAnswer == 1 ? std::vector<std::string>{"Panel.icc"}
                                              : std::vector<std::string>{};
        EXPECT_EQ(folderEntries(userFolder()), expected);
    }
}

// A display profile rewritten under the same name, as the picture-mode synchronisation does on
// its thread while the window reads the display's profile on its own: the reader always finds
// a whole display profile, the old one or the new, never none, sRGB in its place or half of one.
TEST_F(CColorProfileWriteTest, ConcurrentReaderNeverFindsARewrittenDisplayProfileMissingOrHalf) {
    constexpr qv::DisplayProfileService::DisplayId kDisplay = 3;
    const Monitor monitors[2] = {wideMonitor(),
                                 Monitor{wideMonitor().red, wideMonitor().green, wideMonitor().blue,
                                         wideMonitor().white, 1.8}};
    const char* const names[2] = {"Panel 2.2", "Panel 1.8"};
    auto rewrite = [&](int k) {
        CColorProfile w;
        w.SetDescName(names[k]);
        if (!w.CreatManual("Panel.icc")) {
            return false;
        }
        w.SetHeaderManual(iccSignature("mntr"), iccSignature("XYZ "));
        w.SetCopyrightManual("Copyright Quorvel");
        CCIEXYZ r = monitors[k].red, g = monitors[k].green, b = monitors[k].blue;
        CCIEXYZ white = monitors[k].white;
        w.BradfordTransform(r, g, b, white);
        w.SetXYZDataManual(white, iccSignature("wtpt"));
        w.SetXYZDataManual(r, iccSignature("rXYZ"));
        w.SetXYZDataManual(g, iccSignature("gXYZ"));
        w.SetXYZDataManual(b, iccSignature("bXYZ"));
        for (uint32_t tag : {iccSignature("rTRC"), iccSignature("gTRC"), iccSignature("bTRC")}) {
            w.SetCurveDataManual(&monitors[k].gamma, 1, tag);
        }
        return w.SetVideoCardGammaFormula(1, 1, 1);
    };
    ASSERT_TRUE(rewrite(0));
    const std::string file = userFolder() + "/Panel.icc";
    ASSERT_TRUE(service->assignProfile(kDisplay, file));
    // Held open, the first file keeps its inode: a rewrite in place would show through it.
    const std::string firstBytes = readFileBytes(file);
    const int first = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);

    std::atomic<bool> writing{true};
    std::atomic<int> rewritten{0};
    std::thread writer([&] {
        for (int i = 1; i <= 40; ++i) {
            rewritten += rewrite(i % 2) ? 1 : 0;
        }
        writing = false;
    });
    int reads = 0;
    std::map<std::string, int> wrong; // what was found instead, and how often
    while (writing.load() || reads == 0) {
        CColorProfile seen;
        std::string desc;
        const bool whole = seen.Creat(kDisplay) && seen.IsShaperMatrixType() && seen.GetDesc(desc);
        if (!whole || (desc != names[0] && desc != names[1])) {
            ++wrong[whole ? desc : "no whole profile"];
        }
        ++reads;
    }
    writer.join();
    EXPECT_EQ(rewritten.load(), 40);
    for (const auto& [found, times] : wrong) {
        ADD_FAILURE() << times << " of " << reads << " reads found " << found;
    }
    // Replaced by renames, never written in place: the name holds another file, and the first
    // is as it was.
    struct stat now {
    }, held{};
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    ASSERT_EQ(::fstat(first, &held), 0);
    EXPECT_NE(now.st_ino, held.st_ino);
    std::string heldBytes(firstBytes.size() + 1, '\0');
    heldBytes.resize(static_cast<size_t>(
        std::max<ssize_t>(0, ::pread(first, heldBytes.data(), heldBytes.size(), 0))));
    EXPECT_EQ(heldBytes, firstBytes);
    ::close(first);
    EXPECT_EQ(folderEntries(userFolder()), std::vector<std::string>{"Panel.icc"});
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
    // The tag goes in, but a profile without colorants is no display profile: nothing reaches
    // the file, and the answer says so.
    EXPECT_FALSE(p.SetVideoCardGammaFormula(2.2, 1.8, 1));
    std::vector<uint8_t> body;
    ASSERT_TRUE(p.GetIccProfile().readTag(iccSignature("vcgt"), body));
    EXPECT_EQ(body, qv::vcgtFormulaBody(2.2, 1.8, 1));
    EXPECT_TRUE(folderEntries(userFolder()).empty());
}

// The colorants of primaries (x, y) scaled so that they add up to the white (Y = 1), solved
// by Cramer's rule.
Monitor monitorOf(const double primaries[3][2], double whiteX, double whiteY, double gamma) {
    double col[3][3];
    for (int i = 0; i < 3; ++i) {
        const double x = primaries[i][0], y = primaries[i][1];
        col[i][0] = x / y;
        col[i][1] = 1.0;
        col[i][2] = (1.0 - x - y) / y;
    }
    const double w[3] = {whiteX / whiteY, 1.0, (1.0 - whiteX - whiteY) / whiteY};
    auto det = [](const double a[3], const double b[3], const double c[3]) {
        return a[0] * (b[1] * c[2] - b[2] * c[1]) - b[0] * (a[1] * c[2] - a[2] * c[1]) +
               c[0] * (a[1] * b[2] - a[2] * b[1]);
    };
    const double d = det(col[0], col[1], col[2]);
    const double s[3] = {det(w, col[1], col[2]) / d, det(col[0], w, col[2]) / d,
                         det(col[0], col[1], w) / d};
    auto scaled = [&](int i) { return CCIEXYZ(col[i][0] * s[i], col[i][1] * s[i], col[i][2] * s[i]); };
    return Monitor{scaled(0), scaled(1), scaled(2), CCIEXYZ(w[0], w[1], w[2]), gamma};
}

TEST_F(CColorProfileWriteTest, WideGamutColorantsKeepTheirSignAndMatchLittleCms) {
    struct Case {
        const char* name;
        double primaries[3][2];
    };
    const Case cases[] = {
        {"DisplayP3", {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}},
        {"Rec2020", {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}},
    };
    const double d65x = 0.3127, d65y = 0.3290;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Linear curves, so a shifted colorant shows at full size in the colours.
        const Monitor m = monitorOf(c.primaries, d65x, d65y, 1.0);
        CColorProfile writer;
        writeDisplayProfile(writer, std::string(c.name) + ".icc", m);
        cmsHPROFILE ours = cmsOpenProfileFromFile((userFolder() + "/" + c.name + ".icc").c_str(), "r");
        ASSERT_NE(ours, nullptr);

        const cmsCIExyY white = {d65x, d65y, 1.0};
        const cmsCIExyYTRIPLE primaries = {{c.primaries[0][0], c.primaries[0][1], 1.0},
                                           {c.primaries[1][0], c.primaries[1][1], 1.0},
                                           {c.primaries[2][0], c.primaries[2][1], 1.0}};
        cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
        cmsToneCurve* curves[3] = {linear, linear, linear};
        cmsHPROFILE reference = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsFreeToneCurve(linear);
        ASSERT_NE(reference, nullptr);

        const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                         cmsSigBlueColorantTag};
        double sum[3] = {0, 0, 0};
        for (cmsTagSignature tag : tags) {
            const auto* mine = static_cast<const cmsCIEXYZ*>(cmsReadTag(ours, tag));
            const auto* theirs = static_cast<const cmsCIEXYZ*>(cmsReadTag(reference, tag));
            ASSERT_TRUE(mine && theirs);
            EXPECT_NEAR(mine->X, theirs->X, 1e-4);
            EXPECT_NEAR(mine->Y, theirs->Y, 1e-4);
            EXPECT_NEAR(mine->Z, theirs->Z, 1e-4);
            sum[0] += mine->X;
            sum[1] += mine->Y;
            sum[2] += mine->Z;
        }
        EXPECT_NEAR(sum[0], 0.9642, 1e-4);
        EXPECT_NEAR(sum[1], 1.0, 1e-4);
        EXPECT_NEAR(sum[2], 0.8249, 1e-4);

        // Through our profile and back out through LittleCMS's, a colour stays where it was.
        cmsHTRANSFORM t = cmsCreateTransform(ours, TYPE_RGB_16, reference, TYPE_RGB_16,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        ASSERT_NE(t, nullptr);
        const uint16_t in[][3] = {{65535, 0, 0},     {0, 65535, 0},     {0, 0, 65535},
                                  {65535, 65535, 0}, {65535, 65535, 65535}, {30000, 2000, 100}};
        for (const auto& px : in) {
            uint16_t out[3];
            cmsDoTransform(t, px, out, 1);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(out[k], px[k], 16) << px[0] << "," << px[1] << "," << px[2];
            }
        }
        cmsDeleteTransform(t);
        cmsCloseProfile(reference);
        cmsCloseProfile(ours);
    }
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

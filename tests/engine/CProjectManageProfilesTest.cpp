// Images tagged with matrix/TRC profiles of either version, and shown on displays of either
// version, land where LittleCMS's relative colorimetric matching puts them: white on white,
// whatever white each profile has and however it records it.
#include "engine/CProjectManage.h"

#include "ProjectFixture.h"
#include "support/FileUtil.h"
#include "support/LcmsRgbSpaces.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qv::test;

// White, grey, black, the three primaries, a skin tone and a sky blue.
constexpr uint8_t kPatches[][3] = {{255, 255, 255}, {128, 128, 128}, {0, 0, 0},
                                   {255, 0, 0},     {0, 255, 0},     {0, 0, 255},
                                   {224, 172, 140}, {110, 160, 220}};
constexpr int kPatchCount = 8;
// The image list takes no picture with a side below 50 pixels.
constexpr int kPatchSide = 50;

std::vector<uint8_t> patchRow() {
    std::vector<uint8_t> rgb;
    for (const auto& p : kPatches) {
        rgb.insert(rgb.end(), p, p + 3);
    }
    return rgb;
}

// The eight patches side by side, each kPatchSide square, tagged with icc.
bool writePatchTiff(const std::string& path, const std::vector<uint8_t>& icc) {
    qv::Bitmap bitmap;
    if (!bitmap.create(kPatchCount * kPatchSide, kPatchSide)) {
        return false;
    }
    for (int y = 0; y < kPatchSide; ++y) {
        uint8_t* row = bitmap.row(y);
        for (int x = 0; x < kPatchCount * kPatchSide; ++x) {
            const uint8_t* p = kPatches[x / kPatchSide];
            std::copy(p, p + 3, row + 3 * x);
        }
    }
    bitmap.resolutionX = bitmap.resolutionY = 72.0;
    bitmap.iccProfile = icc;
    std::vector<uint8_t> bytes;
    if (!qv::encodeTiff(bitmap, bytes)) {
        return false;
    }
    writeFileBytes(path, std::string(bytes.begin(), bytes.end()));
    return true;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    const std::string bytes = readFileBytes(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string rgbText(const uint8_t* p) {
    std::ostringstream s;
    s << '(' << int(p[0]) << ',' << int(p[1]) << ',' << int(p[2]) << ')';
    return s.str();
}

// Every patch within one 8-bit level of LittleCMS in every channel, or within one step of the
// 16-bit linear image the colours pass through: next to black a steep curve (gamma 2.2) spreads
// one such step over more than one 8-bit level, and a colorant stored to 16 bits puts a
// "zero" channel on either side of it. `space` is the profile the 8-bit values are in.
void expectPatchesNear(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                       const std::vector<uint8_t>& space, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    cmsHPROFILE h = cmsOpenProfileFromMem(space.data(), cmsUInt32Number(space.size()));
    ASSERT_NE(h, nullptr) << what;
    const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (std::size_t k = 0; k < got.size() / 3; ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
            const int a = got[3 * k + c];
            const int b = want[3 * k + c];
            const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(h, trcs[c]));
            ASSERT_NE(curve, nullptr) << what;
            const double linearA = cmsEvalToneCurveFloat(curve, cmsFloat32Number(a / 255.0));
            const double linearB = cmsEvalToneCurveFloat(curve, cmsFloat32Number(b / 255.0));
            if (std::abs(a - b) > 1 && std::abs(linearA - linearB) > 2.0 / 65535.0) {
                ADD_FAILURE() << what << ": patch " << rgbText(kPatches[k]) << " gives "
                              << rgbText(&got[3 * k]) << ", LittleCMS " << rgbText(&want[3 * k]);
                break;
            }
        }
    }
    cmsCloseProfile(h);
}

struct NamedProfile {
    std::string name;
    std::vector<uint8_t> icc;
};

std::vector<NamedProfile> builtProfiles() {
    std::vector<NamedProfile> all;
    for (const RgbSpace* space : {&kSrgbSpace, &kAdobeRgbSpace, &kDisplayP3Space, &kProPhotoSpace}) {
        all.push_back({std::string(space->name) + " v2", lcmsRgbProfile(*space, IccForm::V2)});
        all.push_back({std::string(space->name) + " v4", lcmsRgbProfile(*space, IccForm::V4)});
    }
    return all;
}

class ProjectProfilesTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        bundledSrgb = fileBytes(srgbPath);
        ASSERT_FALSE(bundledSrgb.empty());
    }

    // Opens the working space named and starts a project in it, the display left as it is.
    void useWorkingSpace(const NamedProfile& working) {
        ASSERT_TRUE(workingProfile.Creat(working.icc.data(), working.icc.size(), working.name))
            << working.name;
        ASSERT_TRUE(project->NewProject(&workingProfile, &workingProfile, display));
    }

    // Loads the patches tagged with icc and answers them as 8-bit working-space RGB.
    std::vector<uint8_t> loadedPatches(const std::vector<uint8_t>& icc) {
        const std::string path = dir.file("patches.tif");
        EXPECT_TRUE(writePatchTiff(path, icc));
        auto entry = entryFor(path);
        signed char cancel = 0;
        if (project->Load(entry, 0, &cancel) != 1) {
            return {};
        }
        std::vector<RGBColor> linear;
        const RGBColor* pixels = project->m_WorkImage.Lock();
        for (int k = 0; k < kPatchCount; ++k) {
            linear.push_back(pixels[(kPatchSide / 2) * kPatchCount * kPatchSide +
                                    k * kPatchSide + kPatchSide / 2]);
        }
        project->m_WorkImage.Unlock();
        std::vector<RGBColor> encoded(linear.size());
        project->ConvertWS_LtoNL(linear.data(), encoded.data(), kPatchCount);
        std::vector<uint8_t> out;
        for (const RGBColor& c : encoded) {
            for (uint16_t v : {c.red, c.green, c.blue}) {
                out.push_back(static_cast<uint8_t>((v + 128) / 257));
            }
        }
        return out;
    }

    // The patches tagged with icc as the whole-image display path shows them.
    std::vector<uint8_t> shownPatches(const std::vector<uint8_t>& icc) {
        if (loadedPatches(icc).empty()) {
            return {};
        }
        std::unique_ptr<CImageEx> image = project->GetImage();
        if (!image) {
            return {};
        }
        std::vector<uint8_t> out;
        for (int k = 0; k < kPatchCount; ++k) {
            const uint8_t* p = image->GetPixelAddress(k * kPatchSide + kPatchSide / 2, kPatchSide / 2);
            out.insert(out.end(), p, p + 3);
        }
        return out;
    }

    std::vector<uint8_t> bundledSrgb;
    CColorProfile workingProfile;
};

TEST_F(ProjectProfilesTest, TaggedPatchesLoadAsLittleCmsConvertsThemIntoTheWorkingSpace) {
    const std::vector<NamedProfile> inputs = builtProfiles();
    const std::vector<NamedProfile> workingSpaces = {
        {"bundled sRGB", bundledSrgb},
        {"ProPhoto v2", lcmsRgbProfile(kProPhotoSpace, IccForm::V2)},
        {"ProPhoto v4", lcmsRgbProfile(kProPhotoSpace, IccForm::V4)},
        {"Adobe RGB v4", lcmsRgbProfile(kAdobeRgbSpace, IccForm::V4)},
    };
    for (const NamedProfile& working : workingSpaces) {
        useWorkingSpace(working);
        for (const NamedProfile& input : inputs) {
            ASSERT_FALSE(input.icc.empty()) << input.name;
            expectPatchesNear(loadedPatches(input.icc),
                              lcmsRelative8(input.icc, working.icc, patchRow()), working.icc,
                              input.name + " into " + working.name);
        }
    }
}

TEST_F(ProjectProfilesTest, VersionFourDisplayShowsPatchesAsLittleCmsDoesOnBothPaths) {
    const NamedProfile displays[] = {
        {"Adobe RGB v4", lcmsRgbProfile(kAdobeRgbSpace, IccForm::V4)},
        {"Display P3 v4", lcmsRgbProfile(kDisplayP3Space, IccForm::V4)},
        {"ProPhoto v4", lcmsRgbProfile(kProPhotoSpace, IccForm::V4)},
    };
    const NamedProfile inputs[] = {
        {"sRGB v4", lcmsRgbProfile(kSrgbSpace, IccForm::V4)},
        {"ProPhoto v2", lcmsRgbProfile(kProPhotoSpace, IccForm::V2)},
    };
    for (const NamedProfile& shown : displays) {
        auto profile = std::make_shared<CColorProfile>();
        ASSERT_TRUE(profile->Creat(shown.icc.data(), shown.icc.size(), shown.name));
        project->SetDisplayProfile(profile);
        for (int useOsCmm : {0, 1}) {
            qv::setUseOsCmmSetting(useOsCmm);
            for (const NamedProfile& input : inputs) {
                const std::string what = input.name + " on " + shown.name +
                                         (useOsCmm ? " through LittleCMS" : " through the tables");
                // The whole image passes through the working space (bundled sRGB) and its gamut;
                // the slide show goes from the image's own space straight to the display.
                expectPatchesNear(shownPatches(input.icc),
                                  lcmsRelative8Via(input.icc, bundledSrgb, shown.icc, patchRow()),
                                  shown.icc, what + ", whole image");
                const std::vector<uint8_t> want = lcmsRelative8(input.icc, shown.icc, patchRow());

                const std::string path = dir.file("slide.tif");
                ASSERT_TRUE(writePatchTiff(path, input.icc));
                auto entry = entryFor(path);
                std::unique_ptr<CImageEx> slide = project->GetSlideShowImage(entry.get());
                ASSERT_TRUE(slide) << what;
                std::vector<uint8_t> got;
                for (int k = 0; k < kPatchCount; ++k) {
                    const uint8_t* p =
                        slide->GetPixelAddress(k * kPatchSide + kPatchSide / 2, kPatchSide / 2);
                    got.insert(got.end(), p, p + 3);
                }
                expectPatchesNear(got, want, shown.icc, what + ", slide show");
            }
        }
    }
}

// The matrix/TRC RGB profiles the system has installed (colord's and ghostscript's among them)
// as input profiles, into a working space of either white.
TEST_F(ProjectProfilesTest, InstalledMatrixProfilesLoadAsLittleCmsConvertsThem) {
    std::vector<std::string> paths;
    CColorProfile::GetInstalledProfile(paths);
    std::vector<NamedProfile> installed;
    for (const std::string& path : paths) {
        const std::vector<uint8_t> bytes = fileBytes(path);
        if (bytes.empty()) {
            continue;
        }
        cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
        if (h == nullptr) {
            continue;
        }
        const cmsProfileClassSignature cls = cmsGetDeviceClass(h);
        // A profile with a table for this intent is matched through the table by LittleCMS,
        // which the matrix path does not claim to follow.
        const bool matrixOnly =
            cmsGetColorSpace(h) == cmsSigRgbData && cmsGetPCS(h) == cmsSigXYZData &&
            (cls == cmsSigDisplayClass || cls == cmsSigColorSpaceClass ||
             cls == cmsSigInputClass) &&
            cmsIsMatrixShaper(h) &&
            !cmsIsCLUT(h, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT);
        cmsCloseProfile(h);
        if (matrixOnly) {
            installed.push_back({path, bytes});
        }
    }
    if (installed.empty()) {
        GTEST_SKIP() << "no matrix/TRC RGB profile is installed";
    }
    const NamedProfile workingSpaces[] = {
        {"bundled sRGB", bundledSrgb},
        {"ProPhoto v4", lcmsRgbProfile(kProPhotoSpace, IccForm::V4)},
    };
    for (const NamedProfile& working : workingSpaces) {
        useWorkingSpace(working);
        for (const NamedProfile& input : installed) {
            expectPatchesNear(loadedPatches(input.icc),
                              lcmsRelative8(input.icc, working.icc, patchRow()), working.icc,
                              input.name + " into " + working.name);
        }
    }
}

} // namespace

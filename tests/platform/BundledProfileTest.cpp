/*
 * Checks the sRGB ICC profile shipped in the resource folder. It must be a version 2 matrix/shaper
 * display profile with the standard description, and it must map colours like LittleCMS's built-in
 * sRGB.
 */
#include "platform/AppFolders.h"
#include "platform/cms/ColorTransform.h"
#include "platform/cms/IccProfile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The build writes the profile into resources/ beside the executables, this one included.
std::string bundledProfilePath() {
    return qv::resourceDir() + "/sRGB Profile.icc";
}

TEST(BundledProfileTest, IsAVersion2MatrixShaperDisplayProfileThatMatchesSRGB) {
    qv::IccProfile p = qv::IccProfile::fromFile(bundledProfilePath());
    ASSERT_TRUE(p.isValid()) << bundledProfilePath();
    auto* h = static_cast<cmsHPROFILE>(p.handle());
    EXPECT_TRUE(cmsIsMatrixShaper(h));
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigDisplayClass);
    // 0x02100000 is how the ICC header encodes version 2.1.
    EXPECT_EQ(cmsGetEncodedICCversion(h), 0x02100000u);
    char desc[64] = {};
    cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", desc, sizeof desc);
    EXPECT_STREQ(desc, "sRGB IEC61966-2.1");

    // Against LittleCMS's own sRGB: the same colours within a fraction of an 8-bit step.
    qv::ColorTransform t = qv::ColorTransform::create(p, qv::IccProfile::sRGB());
    ASSERT_TRUE(t.isValid());
    std::vector<uint16_t> in;
    // Steps of 13107 give six levels per channel (0 to 65535), so 216 colours are sampled.
    for (int r = 0; r <= 65535; r += 13107) {
        for (int g = 0; g <= 65535; g += 13107) {
            for (int b = 0; b <= 65535; b += 13107) {
                in.insert(in.end(), {uint16_t(r), uint16_t(g), uint16_t(b)});
            }
        }
    }
    std::vector<uint16_t> out(in.size());
    ASSERT_TRUE(t.apply(in.data(), out.data(), in.size() / 3));
    for (std::size_t i = 0; i < in.size(); ++i) {
        // One 8-bit step is about 257 in 16 bits, so a tolerance of 100 is under half a step.
        EXPECT_NEAR(out[i], in[i], 100) << "sample " << i / 3;
    }
}

} // namespace

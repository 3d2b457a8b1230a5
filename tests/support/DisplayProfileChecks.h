#pragma once

#include <gtest/gtest.h>
#include <lcms2.h>

namespace qv::test {

// The checks every generated display profile passes: an ICC version 2 display-class
// matrix/TRC profile on the XYZ connection space whose three colorants add up to D50.
inline void expectVersion2DisplayMatrixProfile(cmsHPROFILE h) {
    ASSERT_NE(h, nullptr);
    EXPECT_LT(cmsGetProfileVersion(h), 3.0);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigDisplayClass);
    EXPECT_EQ(cmsGetPCS(h), cmsSigXYZData);
    EXPECT_TRUE(cmsIsMatrixShaper(h));
    double sum[3] = {0, 0, 0};
    for (auto tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, tag));
        ASSERT_NE(xyz, nullptr);
        sum[0] += xyz->X;
        sum[1] += xyz->Y;
        sum[2] += xyz->Z;
    }
    EXPECT_NEAR(sum[0], 0.9642, 1e-4);
    EXPECT_NEAR(sum[1], 1.0, 1e-4);
    EXPECT_NEAR(sum[2], 0.8249, 1e-4);
}

} // namespace qv::test

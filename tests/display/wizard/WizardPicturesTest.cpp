// The pictures the build draws for the wizard: present under the resource folder, readable
// through the program's codec, and the charts carrying a matrix/TRC profile that LittleCMS and
// the colour engine both take.
#include "display/wizard/PictureViewModel.h"
#include "engine/CColorProfile.h"
#include "foundation/CGammaTable.h"
#include "foundation/CStdMatrix.h"
#include "platform/AppFolders.h"
#include "platform/codec/ImageCodec.h"
#include "platform/ui/NamedImage.h"

#include "support/QtTestApp.h"

#include <lcms2.h>

#include <gtest/gtest.h>

namespace {

// Only non-fatal checks lie between cmsOpenProfileFromMem and cmsCloseProfile, so the LittleCMS
// handle is closed whenever it opened; the same ICC bytes then go to CColorProfile, which must
// yield both a linearising table and an RGB-to-XYZ matrix.
TEST(WizardPictures, ChartsCarryAMatrixShaperProfileTheEngineReads) {
    const struct {
        const char* name;
        int width, height;
    } charts[] = {
        {qv::kChartImageBig, 480, 320},
        {qv::kChartImageMid, 360, 240},
        {qv::kChartImageSmall, 180, 120},
    };
    for (const auto& c : charts) {
        const std::string path = qv::resourceDir() + "/Images/" + c.name;
        qv::Bitmap bitmap;
        ASSERT_TRUE(qv::decodeImageFile(path, bitmap)) << path;
        EXPECT_EQ(bitmap.width(), c.width);
        EXPECT_EQ(bitmap.height(), c.height);
        ASSERT_FALSE(bitmap.iccProfile.empty()) << path;

        // LittleCMS takes the length as a 32-bit cmsUInt32Number, hence the cast from the vector's
        // size.
        cmsHPROFILE h = cmsOpenProfileFromMem(bitmap.iccProfile.data(),
                                              cmsUInt32Number(bitmap.iccProfile.size()));
        ASSERT_NE(h, nullptr) << path;
        // A matrix/shaper RGB profile carries colorant columns and tone curves, which is what the
        // engine's table and matrix getters read below.
        EXPECT_TRUE(cmsIsMatrixShaper(h));
        EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
        cmsCloseProfile(h);

        CColorProfile profile;
        ASSERT_TRUE(profile.Creat(bitmap.iccProfile.data(), bitmap.iccProfile.size(), path));
        CRGBGammaTable table;
        EXPECT_TRUE(profile.GetNonlinearToLinearTable(table));
        CStdMatrix m;
        EXPECT_TRUE(profile.GetRGBtoXYZMatrix(m));
    }
}

TEST(WizardPictures, EveryPictureLoadsForTheViews) {
    // The Qt test application is set up before any named image or QImage file is loaded.
    qv::test::qtTestApp();
    for (const char* name : {qv::kChartImageBig, qv::kChartImageMid, qv::kChartImageSmall,
                             qv::kIntroImage, qv::kCIEGraphImage}) {
        EXPECT_FALSE(qv::namedImage(QLatin1String(name)).isNull()) << name;
    }
    // Manual pages 0 to 2 of product 0x2417 must each resolve to a path that reads as a non-null
    // image.
    for (int k = 0; k < 3; ++k) {
        const std::string path = qv::PictureViewModel::manualPicturePath(k, 0x2417);
        EXPECT_FALSE(qv::readImageFile(QString::fromStdString(path)).isNull()) << path;
    }
}

} // namespace

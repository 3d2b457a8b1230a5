#pragma once

#include "engine/CProjectManage.h"
#include "engine/ColorSettings.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CPow1by3Table.h"
#include "imagefiles/CTiffFile.h"
#include "platform/DisplayProfileService.h"
#include "platform/codec/JpegCodec.h"
#include "platform/codec/TiffCodec.h"
#include "support/IccTestProfiles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <functional>

#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// Records the messages the project manager sends to the preview view.
class RecordingImageView : public qv::ImageViewCallbacks {
public:
    void UpdateImageFileBefore(bool before, bool after) override {
        calls.push_back(std::string("UpdateImageFileBefore:") + (before ? "Y" : "N") +
                        (after ? "Y" : "N"));
    }
    void UpdateDispImage() override { calls.push_back("UpdateDispImage"); }
    void Refresh() override { calls.push_back("Refresh"); }
    void SetSpoitMode(bool on) override { calls.push_back(on ? "SetSpoitMode:Y" : "SetSpoitMode:N"); }
    void UpdateDispMode() override { calls.push_back("UpdateDispMode"); }
    void UpdateImageDoc() override { calls.push_back("UpdateImageDoc"); }
    void SettlePreview() override {
        calls.push_back("SettlePreview");
        if (onSettle) {
            onSettle();
        }
    }
    std::vector<std::string> calls;
    std::function<void()> onSettle;
};

// An image list whose checked entries form the batch.
class FakeFileView : public qv::FileViewCallbacks {
public:
    int GetImageFileInfoCountOnlyCheckOn() override {
        int n = 0;
        for (const auto& e : entries) {
            n += e->GetParamB() != 0;
        }
        return n;
    }
    std::shared_ptr<ImageFileInfo> GetImageFileInfoCountOnlyCheckOnToIndex(int n) override {
        for (const auto& e : entries) {
            if (e->GetParamB() != 0 && n-- == 0) {
                return e;
            }
        }
        return nullptr;
    }
    std::shared_ptr<ImageFileInfo> add(const std::string& path, bool checked = true) {
        auto e = std::make_shared<ImageFileInfo>();
        if (!e->GetFileInfo(path)) {
            e->SetFileName(path);
            e->SetFileType(ImageFileInfo::kTypeJpeg);
        }
        e->SetParamB(checked ? 1 : 0);
        entries.push_back(e);
        return e;
    }
    std::vector<std::shared_ptr<ImageFileInfo>> entries;
};

// A stage document that takes part in the pipeline: it adds `shift` to every red sample and
// counts its runs; with `fail` set it reports failure after changing the image.
class ShiftDoc : public CBaseDoc {
public:
    explicit ShiftDoc(uint16_t s = 100) : shift(s) {}
    CBaseDoc* NewClone() const override { return new ShiftDoc(*this); }
    void Copy(const CBaseDoc* source) override {
        if (auto* d = dynamic_cast<const ShiftDoc*>(source)) {
            shift = d->shift;
            fail = d->fail;
        }
    }
    bool IsModifyed() const override { return true; }
    // Back to no shift, as a document's defaults would be.
    void Init() override { shift = 0; }
    bool TransposeRGBImage(CRGBImage* image, CPow1by3Table*, const CStdMatrix&,
                           const CDNGTranspose*, double, const tagBATCHOPTIONPARAM*, void*,
                           PercentProgressProc, std::vector<std::string>* log) override {
        ++*runs;
        shifts->push_back(shift);
        RGBColor* p = image->Lock();
        for (uint64_t i = 0; p && i < image->GetSize(); ++i) {
            p[i].red = static_cast<uint16_t>(p[i].red + shift);
        }
        image->Unlock();
        if (log) {
            log->push_back("shifted");
        }
        return !fail;
    }
    bool DoTranspose(CAccessRGBImageByLab* source, const CRect* sourceRect,
                     CAccessRGBImageByLab* destination, const CRect* destinationRect, void*,
                     PercentProgressProc, short) override {
        CAccessRGBImageByLab* out = destination ? destination : source;
        const CRect s = sourceRect ? *sourceRect
                                   : CRect{0, 0, int32_t(source->GetWidth()),
                                           int32_t(source->GetHeight())};
        const CRect d = destinationRect ? *destinationRect
                                        : CRect{0, 0, int32_t(out->GetWidth()),
                                                int32_t(out->GetHeight())};
        const int dw = d.right - d.left;
        const int dh = d.bottom - d.top;
        for (int y = d.top; y < d.bottom; ++y) {
            for (int x = d.left; x < d.right; ++x) {
                RGBColor c{};
                source->GetPixel(s.left + (x - d.left) * (s.right - s.left) / dw,
                                 s.top + (y - d.top) * (s.bottom - s.top) / dh, c);
                c.red = static_cast<uint16_t>(c.red + shift);
                out->SetPixel(x, y, c);
            }
        }
        return !fail;
    }
    uint16_t shift;
    bool fail = false;
    std::shared_ptr<int> runs = std::make_shared<int>(0);
    std::shared_ptr<std::vector<uint16_t>> shifts = std::make_shared<std::vector<uint16_t>>();
};

// Opens the project manager's state to the tests.
class TestProject : public CProjectManage {
public:
    using CProjectManage::ApplyStage;
    using CProjectManage::LoadEntry;
    using CProjectManage::LoadTempImage;
    using CProjectManage::m_Display;
    using CProjectManage::m_nValidStage;
    using CProjectManage::m_pEditDoc;
    using CProjectManage::m_TempFiles;
    using CProjectManage::m_WcsMatrix;
    using CProjectManage::m_WorkImage;
    using CProjectManage::MapRect;
};

// A matrix/TRC profile with sRGB primaries and the given tone curve.
inline IccBytes rgbProfile(const IccBytes& curve, const std::string& description) {
    std::vector<IccTag> tags = srgbMatrixTags(curve);
    tags.back() = {"desc", iccTextDescription(description)};
    return iccProfileBytes(IccHeaderFields{}, tags);
}

// A flat 8-bit picture written by the codec, with resolution and an optional profile.
inline bool writeFlatImage(const std::string& path, bool jpeg, int width, int height,
                           uint8_t r, uint8_t g, uint8_t b, const std::vector<uint8_t>& icc = {},
                           double dpi = 72.0) {
    Bitmap bitmap;
    if (!bitmap.create(width, height)) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.row(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = r;
            row[3 * x + 1] = g;
            row[3 * x + 2] = b;
        }
    }
    bitmap.resolutionX = bitmap.resolutionY = dpi;
    bitmap.iccProfile = icc;
    std::vector<uint8_t> bytes;
    const bool encoded = jpeg ? encodeJpeg(bitmap, 0.95, bytes) : encodeTiff(bitmap, bytes);
    return encoded && writeBytes(path, bytes);
}

// A 16-bit RGB TIFF of the ramp pattern (samples x 257), one strip.
inline std::string write16BitTiff(const std::string& path, int width, int height,
                                  float dpi = 300.0f) {
    TiffLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitsPerSample = 16;
    layout.rowsPerStrip = height;
    layout.resolutionX = layout.resolutionY = dpi;
    EXPECT_TRUE(writeBytes(path, writeTiff(layout)));
    return path;
}

// A flat 16-bit RGB TIFF of one value, written by the program's own TIFF writer.
inline bool writeFlat16BitTiff(const std::string& path, int width, int height, uint16_t value,
                               const std::vector<uint8_t>& icc = {}) {
    WriteData data;
    data.width = static_cast<uint32_t>(width);
    data.height = static_cast<uint32_t>(height);
    data.samples = 3;
    data.bits = {TiffBit16, TiffBit16, TiffBit16};
    data.unit = 2;
    data.xRes = data.yRes = 72;
    data.icc = icc;
    data.rowsPerStrip = data.height;
    CTiffFile tiff;
    if (!tiff.Open(path.c_str(), OpenModeWrite) || !tiff.SetHeaderNew(data)) {
        return false;
    }
    const std::vector<RGBColor> row(static_cast<size_t>(width), RGBColor{value, value, value});
    for (int y = 0; y < height; ++y) {
        if (!tiff.WriteLine(static_cast<uint32_t>(y), row, 0, data.width)) {
            return false;
        }
    }
    return tiff.Close();
}

// One picture as successive exports write it: each version holds other pixels under another
// profile (or none, read in the default input profile, sRGB here), and every version shows the
// same linear grey of about 0.128. A version's pixels converted with another version's profile
// come out far from it (about 0.011 or 0.39).
struct PictureVersion {
    const char* name;
    uint8_t grey;
    IccBytes icc;
    const char* description; // null: the default input profile's
};
inline std::vector<PictureVersion> sameGreyVersions() {
    return {
        {"gamma 2.2", 100, rgbProfile(iccGamma(2.2), "Export Gamma 2.2"), "Export Gamma 2.2"},
        {"linear", 33, rgbProfile(iccGamma(1.0), "Export Linear"), "Export Linear"},
        {"no profile", 100, {}, nullptr},
    };
}
// That grey in the linear working space, with room for the versions' rounding.
inline constexpr int kSameGreyLinear = 8420;
inline constexpr int kSameGreyLinearTolerance = 200;
// And written out again in sRGB.
inline constexpr int kSameGreySrgb = 100;

enum class PictureFormat { Jpeg, Tiff8, Tiff16 };

// Writes the version over the file at path, in place (the file keeps its inode).
inline bool writeVersion(const std::string& path, PictureFormat format, const PictureVersion& v,
                         int side = 64) {
    if (format == PictureFormat::Tiff16) {
        return writeFlat16BitTiff(path, side, side, static_cast<uint16_t>(v.grey * 257), v.icc);
    }
    return writeFlatImage(path, format == PictureFormat::Jpeg, side, side, v.grey, v.grey,
                          v.grey, v.icc);
}

// Settings, cache and application folders of their own, sRGB as working, input and display
// profile, and a manager with a recording view.
class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        CPow1by3Table::GlobalConstract();
        qv::removeUseOsCmmSetting();
        ASSERT_TRUE(wcs.Creat(srgbPath, 0));
        display = std::make_shared<CColorProfile>();
        ASSERT_TRUE(display->Creat(srgbPath, 0));
        project = std::make_unique<TestProject>();
        project->SetImageView(&view);
        project->SetFileView(&files);
        ASSERT_TRUE(project->NewProject(&wcs, &wcs, display));
        view.calls.clear();
    }
    void TearDown() override {
        project.reset();
        qv::removeUseOsCmmSetting();
    }

    std::shared_ptr<ImageFileInfo> entryFor(const std::string& path) {
        auto e = std::make_shared<ImageFileInfo>();
        EXPECT_TRUE(e->GetFileInfo(path)) << path;
        return e;
    }

    // Loads a flat grey 8-bit TIFF of w x h as the project's image.
    std::shared_ptr<ImageFileInfo> loadFlat(int w = 64, int h = 60, uint8_t v = 128) {
        const std::string path = dir.file("flat" + std::to_string(w) + "x" + std::to_string(h) +
                                          ".tif");
        EXPECT_TRUE(writeFlatImage(path, false, w, h, v, v, v));
        auto e = entryFor(path);
        signed char cancel = 0;
        EXPECT_EQ(project->Load(e, 0, &cancel), 1);
        return e;
    }

    const std::string srgbPath = qv::DisplayProfileService::defaultProfilePath();
    TempDir dir;
    ScopedEnv config{"QUORVEL_CONFIG_DIR", dir.file("config")};
    ScopedEnv cache{"XDG_CACHE_HOME", dir.file("cache")};
    CColorProfile wcs;
    std::shared_ptr<CColorProfile> display;
    RecordingImageView view;
    FakeFileView files;
    std::unique_ptr<TestProject> project;
};

} // namespace qv::test

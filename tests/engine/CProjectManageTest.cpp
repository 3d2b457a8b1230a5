/*
 * Tests of the project manager through the ProjectTest fixture, which supplies a project, a
 * recording view, a scratch directory, a working space and a display. The project keeps a private
 * work folder with one cache file per stage (0 to 7). Loading fills image 0 and the information
 * readouts. Switching stages applies the effective documents held in m_pDocs, caches each stage's
 * image, and keeps m_nValidStage as the highest stage whose cache can still be reused.
 * PipelineTest puts counting ShiftDoc documents into slots 4 and 6, and MeasureTest fills a small
 * image with distinct pixels. Both need an image loaded before any stage switch, preview or
 * measurement.
 */
#include "engine/CProjectManage.h"

#include "ProjectFixture.h"
#include "foundation/CFile.h"
#include "support/FileUtil.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace qv::test;
namespace fs = std::filesystem;

// Eight cache names, numbered 0 to 7 like the stages, in the order a fresh manager is expected to
// create them.
std::vector<std::string> stageFileNames() {
    std::vector<std::string> names;
    for (int k = 0; k <= 7; ++k) {
        names.push_back("PMSIMG-" + std::to_string(k) + ".tmp");
    }
    return names;
}

using ProjectManageTest = ProjectTest;

TEST_F(ProjectManageTest, FreshManagerHasItsOwnPrivateFolderOfEmptyStageFiles) {
    EXPECT_EQ(project->GetStage(), 0);
    EXPECT_FALSE(project->IsImageReady());
    // 2 is the after preview; SwitchDispImage(1) elsewhere selects the before preview.
    EXPECT_EQ(project->GetDispImage(), 2);
    EXPECT_EQ(project->GetFileTypeString(), "");
    EXPECT_EQ(project->GetSaveFolder().find('~'), std::string::npos);

    const fs::path folder = project->GetWorkFolder();
    // The work folder lies two levels below the cache root's "Quorvel!2" folder, so its parent is
    // shared and only its own name is private.
    EXPECT_EQ(folder.parent_path().parent_path(), fs::path(dir.file("cache")) / "Quorvel!2");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Owner-only access: no other user can read the cached stage images.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::vector<std::string> expected = stageFileNames();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderEntries(folder), expected);
    for (const std::string& name : expected) {
        // Each stage file exists but holds nothing until a load or a switch writes it.
        EXPECT_EQ(fs::file_size(folder / name), 0u);
    }
    EXPECT_FALSE(fs::exists(project->GetBackupImagePath()));
}

TEST_F(ProjectManageTest, TwoManagersKeepApartAndEachRemovesOnlyItsOwnFolder) {
    auto second = std::make_unique<TestProject>();
    const fs::path first = project->GetWorkFolder();
    const fs::path other = second->GetWorkFolder();
    ASSERT_NE(first, other);
    // The stray file shows that destruction removes the whole folder with anything in it, not only
    // the stage files it made.
    writeFileBytes((first / "stray.txt").string(), "left behind");

    project.reset();
    EXPECT_FALSE(fs::exists(first));
    // The first manager's destruction leaves the second folder's eight stage files in place.
    EXPECT_EQ(folderEntries(other).size(), 8u);
    second.reset();
    EXPECT_FALSE(fs::exists(other));
}

TEST_F(ProjectManageTest, InformationLineDescribesTheLoadedImage) {
    auto entry = entryFor(write16BitTiff(dir.file("wide.tif"), 100, 50));
    signed char cancel = 0;
    ASSERT_EQ(project->Load(entry, 0, &cancel), 1);
    // The readout is the file type with its bit depth, then width x height.
    EXPECT_EQ(project->GetFileTypeString(), "TIFF(16bit) 100x50");
    EXPECT_EQ(project->GetFileNameString(), "wide.tif");
    EXPECT_FLOAT_EQ(project->GetDPI(), 300.0f);
    EXPECT_FALSE(project->GetInputColorSpaceString().empty());
    // No document changes the size here, so every stage reports the file's 100 x 50.
    EXPECT_EQ(project->GetWidthAtStage(7), 100);
    EXPECT_EQ(project->GetHeightAtStage(2), 50);

    // Info for a different path leaves the loaded image alone.
    project->DeleteCurrentImageFileInfo(dir.file("other.tif"));
    EXPECT_TRUE(project->IsImageReady());
    view.calls.clear();
    // Info for the loaded file drops the image and tells the view exactly once.
    project->DeleteCurrentImageFileInfo(dir.file("wide.tif"));
    EXPECT_FALSE(project->IsImageReady());
    EXPECT_EQ(project->GetWidth(), 0u);
    EXPECT_EQ(view.calls, std::vector<std::string>{"UpdateImageFileBefore:YY"});
}

// The type readout names what the file is, also where its format code only says which
// decoder reads it (a compressed TIFF has the JPEG's code).
TEST_F(ProjectManageTest, TypeLabelNamesTheFilesRealType) {
    struct Case {
        const char* name;
        // The 0 value is only a marker; every TIFF case carries a real libtiff compression code.
        int compression; // 0: a JPEG
        const char* label;
        int code;
    };
    const Case cases[] = {
        {"photo.jpg", 0, "JPEG 96x64", ImageFileInfo::kTypeJpeg},
        {"plain.tif", COMPRESSION_NONE, "TIFF(8bit) 96x64", ImageFileInfo::kType8BitTiff},
        {"lzw.tif", COMPRESSION_LZW, "TIFF(8bit) 96x64", ImageFileInfo::kTypeJpeg},
        {"zip.tif", COMPRESSION_ADOBE_DEFLATE, "TIFF(8bit) 96x64", ImageFileInfo::kTypeJpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes;
        if (c.compression == 0) {
            JpegLayout layout;
            layout.width = 96;
            layout.height = 64;
            bytes = writeJpeg(layout);
        } else {
            TiffLayout layout;
            layout.width = 96;
            layout.height = 64;
            layout.compression = c.compression;
            layout.rowsPerStrip = 16;
            bytes = writeTiff(layout);
        }
        ASSERT_TRUE(writeBytes(dir.file(c.name), bytes));
        auto entry = entryFor(dir.file(c.name));
        // Compressed TIFFs report kTypeJpeg because that code chooses the decoder, yet their label
        // below still reads TIFF.
        EXPECT_EQ(entry->GetFileType(), c.code) << "the format code stays the decoder's";
        signed char cancel = 0;
        ASSERT_EQ(project->Load(entry, 0, &cancel), 1);
        EXPECT_EQ(project->GetFileTypeString(), c.label);
    }
}

TEST_F(ProjectManageTest, LoadTakesAUsableEmbeddedProfileElseTheDefaultInputProfile) {
    const IccBytes linear = rgbProfile(iccGamma(1.0), "Linear RGB");
    // Colorants without tone curves: LittleCMS opens it, the matrix conversion cannot use it.
    std::vector<IccTag> noCurveTags = srgbMatrixTags(iccGamma(1.0));
    // This drops the three tags at positions 4 to 6 of the list, which hold the tone curves, so
    // only the colorants remain.
    noCurveTags.erase(noCurveTags.begin() + 4, noCurveTags.begin() + 7);
    // The last tag becomes the description, so a fallback shows up as the default name and not as
    // "No Curves".
    noCurveTags.back() = {"desc", iccTextDescription("No Curves")};
    const IccBytes noCurves = iccProfileBytes(IccHeaderFields{}, noCurveTags);
    // Bytes that are no ICC profile; the load must go on with the default input profile.
    const IccBytes broken(300, 0x5a);
    std::string defaultName;
    // The working space's description is the name the readout shows whenever the file's own
    // profile is not used.
    wcs.GetDesc(defaultName);
    // sRGB 128 is linear 0.2158; through a linear profile it stays 128 / 255.
    const struct {
        const char* name;
        IccBytes icc;
        bool jpeg;
        std::string description;
        int working;
    } cases[] = {
        {"none.jpg", {}, true, defaultName, 14146},
        {"linear.jpg", linear, true, "Linear RGB", 32896},
        {"linear.tif", linear, false, "Linear RGB", 32896},
        {"broken.jpg", broken, true, defaultName, 14146},
        {"nocurves.jpg", noCurves, true, defaultName, 14146},
    };
    // 1 selects the LittleCMS path for the load.
    qv::setUseOsCmmSetting(1);
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(writeFlatImage(path, c.jpeg, 64, 64, 128, 128, 128, c.icc));
        auto entry = entryFor(path);
        std::vector<double> progress;
        // The callback records every progress value the load reports, so its first and last calls
        // can be checked.
        project->SetLoadCallback(
            [](double p, void* v) {
                static_cast<std::vector<double>*>(v)->push_back(p);
                return 1L;
            },
            &progress);
        // Starts at 1 to show that Load clears the cancel flag itself.
        signed char cancel = 1;
        ASSERT_EQ(project->Load(entry, 0, &cancel), 1) << c.name;
        EXPECT_EQ(cancel, 0);
        EXPECT_EQ(project->GetInputColorSpaceString(), c.description) << c.name;
        // The pixel at column 30 of row 30 of the 64-wide work image.
        const RGBColor pixel = project->m_WorkImage.Lock()[64 * 30 + 30];
        project->m_WorkImage.Unlock();
        // 14146 is the default case's 0.2158 x 65535, and 32896 is 128 / 255 x 65535; 40 allows
        // for JPEG loss and rounding.
        EXPECT_NEAR(pixel.green, c.working, 40) << c.name;
        ASSERT_GE(progress.size(), 2u);
        EXPECT_EQ(progress.front(), 0.0);
        EXPECT_EQ(progress.back(), 100.0);
    }
    project->SetLoadCallback(nullptr, nullptr);
}

TEST_F(ProjectManageTest, FailedLoadResetsTheDocumentsAndLeavesNoImage) {
    loadFlat();
    CTrimmingDoc trimming;
    // A non-default trimming document, so the reset after the failed load can be seen.
    trimming.Update(1, 1000, 800, 240);
    project->SetTrimmingDoc(trimming);
    auto missing = std::make_shared<ImageFileInfo>();
    missing->SetFileName(dir.file("gone.jpg"));
    signed char cancel = 1;
    EXPECT_EQ(project->Load(missing, 0, &cancel), 0);
    EXPECT_EQ(cancel, 0);
    EXPECT_FALSE(project->IsImageReady());
    EXPECT_EQ(project->GetWidth(), 0u);
    // The missing file is marked on its own record, not only by the return value.
    EXPECT_EQ(missing->GetErrorStatus(), ImageFileInfo::kErrorFileInfo);
    const CTrimmingDoc defaults;
    EXPECT_TRUE(project->m_TrimmingDoc.IsEqual(&defaults));
}

TEST_F(ProjectManageTest, SlideShowImageUsesTheEntrysOwnSpaceAndLeavesTheProjects) {
    const std::string before = project->GetWorkColorSpaceString();
    const struct {
        const char* name;
        IccBytes icc;
        int shown;
    } cases[] = {
        // Linear 128 / 255 shown on an sRGB display is about 188; sRGB 128 stays 128.
        {"linear.jpg", rgbProfile(iccGamma(1.0), "Linear RGB"), 188},
        {"plain.jpg", {}, 128},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(writeFlatImage(path, true, 64, 64, 128, 128, 128, c.icc));
        auto entry = entryFor(path);
        std::unique_ptr<CImageEx> image = project->GetSlideShowImage(entry.get());
        ASSERT_TRUE(image) << c.name;
        // Green of a flat patch; 2 levels allow for JPEG loss.
        EXPECT_NEAR(image->GetPixelAddress(10, 10)[1], c.shown, 2) << c.name;
        // Each slide is converted with its own profile; the project's working space never changes.
        EXPECT_EQ(project->GetWorkColorSpaceString(), before);
    }
    auto missing = std::make_shared<ImageFileInfo>();
    missing->SetFileName(dir.file("gone.jpg"));
    // A file that cannot be read gives no slide rather than an empty one.
    EXPECT_FALSE(project->GetSlideShowImage(missing.get()));
}

// A listed photo that another program re-exports in place opens with the profile it carries
// now, the first time, and the readout names that profile; the slide show reads it the same
// way. Every version shows the same grey, so a stale profile shows as a wrong value.
TEST_F(ProjectManageTest, ARewrittenFileOpensWithTheProfileItCarriesNow) {
    // Files written a moment ago are read again whatever another test set.
    ImageFileInfo::SetFileStampMargin(qv::kFileStampSettleNs);
    std::string defaultName;
    wcs.GetDesc(defaultName);
    const std::vector<PictureVersion> versions = sameGreyVersions();
    const struct {
        const char* name;
        PictureFormat format;
    } formats[] = {
        {"photo.jpg", PictureFormat::Jpeg},
        {"photo.tif", PictureFormat::Tiff8},
        {"photo16.tif", PictureFormat::Tiff16},
    };
    // Each version follows each other one.
    const int order[] = {1, 2, 0, 2, 1, 0};
    for (const auto& f : formats) {
        const std::string path = dir.file(f.name);
        // The entry is made from version 0, so every later load must notice a rewrite of a file it
        // has already listed.
        ASSERT_TRUE(writeVersion(path, f.format, versions[0]));
        auto entry = entryFor(path);
        for (const int k : order) {
            const PictureVersion& v = versions[size_t(k)];
            SCOPED_TRACE(std::string(f.name) + " rewritten as " + v.name);
            ASSERT_TRUE(writeVersion(path, f.format, v));
            signed char cancel = 0;
            ASSERT_EQ(project->Load(entry, 0, &cancel), 1);
            EXPECT_EQ(project->GetInputColorSpaceString(),
                      v.description ? v.description : defaultName);
            const RGBColor pixel = project->m_WorkImage.Lock()[64 * 30 + 30];
            project->m_WorkImage.Unlock();
            EXPECT_NEAR(pixel.green, kSameGreyLinear, kSameGreyLinearTolerance);
            std::vector<unsigned char> held;
            entry->GetICCProfile(held);
            EXPECT_EQ(held, v.icc) << "the record holds the file's profile, or none";

            // The next version in turn, (k + 1) % 3, is written before the slide show, so the
            // slide has to reread the file rather than reuse what Load just read.
            ASSERT_TRUE(writeVersion(path, f.format, versions[size_t(k + 1) % versions.size()]));
            std::unique_ptr<CImageEx> shown = project->GetSlideShowImage(entry.get());
            ASSERT_TRUE(shown);
            EXPECT_NEAR(shown->GetPixelAddress(10, 10)[1], kSameGreySrgb, 3) << "slide show";
        }
    }
}

TEST_F(ProjectManageTest, ConcurrentRendersKeepOneDisplayProfileWhileAnotherThreadSetsThem) {
    // Flat sRGB 128 shows as 128 on an sRGB display and as about 55 on a linear one. A render
    // that took the display side once is uniform and one of the two, whatever is set meanwhile;
    // every profile set is a new object, so one freed under a render is found by the sanitizers.
    const std::string path = dir.file("flat.tif");
    ASSERT_TRUE(writeFlatImage(path, false, 96, 96, 128, 128, 128));
    auto entry = entryFor(path);
    signed char cancel = 0;
    ASSERT_EQ(project->Load(entry, 0, &cancel), 1);
    const std::string srgb = readFileBytes(srgbPath);
    const IccBytes linear = rgbProfile(iccGamma(1.0), "Linear Display");
    // Every call builds a new profile object, so a render still holding an older one keeps it
    // alive only through its own shared_ptr.
    auto fresh = [&](bool useLinear) {
        auto p = std::make_shared<CColorProfile>();
        const bool made =
            useLinear ? p->Creat(linear.data(), linear.size(), "linear")
                      : p->Creat(reinterpret_cast<const unsigned char*>(srgb.data()), srgb.size(),
                                 "srgb");
        EXPECT_TRUE(made);
        return p;
    };
    const struct {
        const char* name;
        std::function<std::unique_ptr<CImageEx>(TestProject&)> render;
    } renders[] = {
        {"slide show", [&](TestProject& pm) { return pm.GetSlideShowImage(entry.get()); }},
        {"whole image", [](TestProject& pm) { return pm.GetImage(); }},
    };
    for (const int useOsCmm : {0, 1}) {
        qv::setUseOsCmmSetting(useOsCmm);
        for (const auto& r : renders) {
            project->SetDisplayProfile(fresh(false));
            // The renderer keeps going while profiles are being set, and for at least five renders
            // in all.
            std::atomic<bool> setting{true};
            std::vector<std::string> wrong;
            std::thread renderer([&] {
                for (int n = 0; setting.load() || n < 5; ++n) {
                    std::unique_ptr<CImageEx> image = r.render(*project);
                    if (!image) {
                        wrong.push_back("no image");
                        continue;
                    }
                    const uint8_t* first = image->GetPixelAddress(0, 0);
                    const int shown = first[1];
                    // Within 2 of 128 (sRGB display) or of 55 (linear display); anything else
                    // mixes the two.
                    if (std::abs(shown - 128) > 2 && std::abs(shown - 55) > 2) {
                        wrong.push_back("shown as " + std::to_string(shown));
                    }
                    bool uniform = true;
                    // Each byte must equal the same channel of pixel (0, 0); k % 3 picks the
                    // channel along the row of 96 RGB pixels.
                    for (int y = 0; y < 96 && uniform; ++y) {
                        const uint8_t* p = image->GetPixelAddress(0, y);
                        for (int k = 0; k < 3 * 96 && uniform; ++k) {
                            uniform = p[k] == first[k % 3];
                        }
                    }
                    if (!uniform) {
                        wrong.push_back("a picture of two displays");
                    }
                }
            });
            // Twelve sets, alternating linear (even i) and sRGB, each a fresh object.
            for (int i = 0; i < 12; ++i) {
                project->SetDisplayProfile(fresh(i % 2 == 0));
            }
            // Stop the renderer and join it before reading wrong, which only that thread writes.
            setting = false;
            renderer.join();
            EXPECT_TRUE(wrong.empty()) << r.name << ", IsUseOsCmm " << useOsCmm << ": "
                                       << wrong.front();
        }
    }
}

TEST_F(ProjectManageTest, DisplayProfileChangeIsNoticedAgainstTheProcessWideProfile) {
    auto service = std::make_shared<qv::StoredDisplayProfileService>(dir.file("displays"));
    // A stored display profile service rooted in the scratch directory replaces the process-wide
    // service for this test.
    qv::DisplayProfileService::setInstance(service);
    constexpr uint32_t kDisplay = 7;
    const std::string other = dir.file("other.icc");
    const IccBytes bytes = rgbProfile(iccGamma(1.8), "Other Display");
    writeFileBytes(other, std::string(bytes.begin(), bytes.end()));
    auto globalBytes = [] {
        std::vector<unsigned char> out;
        if (const auto global = CColorProfile::GetDisplayProfile()) global->GetImage(out);
        return out;
    };

    // No assignment: the display has sRGB, which the process-wide profile already is.
    CColorProfile::RefreshDisplayProfile(kDisplay);
    EXPECT_FALSE(project->CheckDisplayProfile(kDisplay));

    // As the picture-mode synchronisation does: the project takes the new profile first, then
    // the display is assigned it. The process-wide profile, from which every later rebuild of
    // the display conversion starts, must follow.
    auto made = std::make_shared<CColorProfile>();
    // Reads the profile from the file just written.
    ASSERT_TRUE(made->Creat(other, 0));
    project->SetDisplayProfile(made);
    ASSERT_TRUE(service->assignProfile(kDisplay, other));
    EXPECT_TRUE(project->CheckDisplayProfile(kDisplay));
    EXPECT_TRUE(globalBytes() == bytes);
    // A second check with nothing assigned since reports no change.
    EXPECT_FALSE(project->CheckDisplayProfile(kDisplay)) << "nothing changed since";

    // Without a process-wide profile any assigned one is news, whatever the project holds.
    CColorProfile::g_pDisplayProfile.store(nullptr);
    EXPECT_TRUE(project->CheckDisplayProfile(kDisplay));
    EXPECT_TRUE(globalBytes() == bytes);
    // Cleared again, and the service unset, so later tests start without this test's profile or
    // service.
    CColorProfile::g_pDisplayProfile.store(nullptr);
    qv::DisplayProfileService::setInstance(nullptr);
}

TEST_F(ProjectManageTest, CursorCodesSwitchOnlyTheEyedropper) {
    const struct {
        int code;
        std::vector<std::string> calls;
    } cases[] = {{5, {}}, {7, {"SetSpoitMode:Y"}}, {8, {"SetSpoitMode:N"}}, {0, {}}};
    for (const auto& c : cases) {
        view.calls.clear();
        project->setCursor(c.code);
        EXPECT_EQ(view.calls, c.calls) << c.code;
    }
}

TEST_F(ProjectManageTest, RealStageFollowsTheEffectiveDocuments) {
    EXPECT_EQ(project->GetRealStage(7), 0);
    ShiftDoc tone;
    // A document at slot 3 makes 3 the real stage for every requested stage from 3 up, and 0 below
    // it.
    project->m_pDocs[3] = &tone;
    for (short k = 0; k <= 7; ++k) {
        EXPECT_EQ(project->GetRealStage(k), k >= 3 ? 3 : 0) << k;
    }
    // Raw development takes part only for an image with a raw colour transform.
    ShiftDoc raw;
    // The raw slot is not effective for this image, so stage 2 still resolves to 0.
    project->m_pDocs[1] = &raw;
    EXPECT_FALSE(project->IsModifyed(1));
    EXPECT_EQ(project->GetRealStage(2), 0);
}

// Stages 4 and 6 take part: each adds 100 to red.
class PipelineTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        // Slots 4 and 6 take the two counting documents, so stages 5 and 6 show +100 and +200 red.
        project->m_pDocs[4] = &tone;
        project->m_pDocs[6] = &spot;
        loadFlat(60, 50, 128);
        // The first pixel's red before any document runs; every later value is measured against
        // it.
        red0 = project->m_WorkImage.Lock()[0].red;
        project->m_WorkImage.Unlock();
    }
    uint16_t red() {
        const uint16_t v = project->m_WorkImage.Lock()[0].red;
        project->m_WorkImage.Unlock();
        return v;
    }
    ShiftDoc tone{100};
    ShiftDoc spot{100};
    uint16_t red0 = 0;
};

TEST_F(PipelineTest, SwitchingAppliesEffectiveDocumentsOnceAndReusesTheirCachedImages) {
    view.calls.clear();
    // Target stage 7, after preview, no reset: both documents run once and every stage up to 7 is
    // cached.
    project->SwitchStage(7, 2, 0);
    EXPECT_EQ(project->GetStage(), 7);
    EXPECT_EQ(project->m_nValidStage, 7);
    EXPECT_EQ(red(), red0 + 200);
    EXPECT_EQ(*tone.runs, 1);
    EXPECT_EQ(*spot.runs, 1);
    // The view is told once, with the flags the switch passes ("NY").
    EXPECT_EQ(view.calls, std::vector<std::string>{"UpdateImageFileBefore:NY"});

    // Back to stage 5 reads the cached image of stage 4 without recomputing.
    project->SwitchStage(5, 2, 0);
    EXPECT_EQ(red(), red0 + 100);
    EXPECT_EQ(*tone.runs, 1);
    project->SwitchStage(7, 2, 0);
    EXPECT_EQ(red(), red0 + 200);
    EXPECT_EQ(*spot.runs, 1);

    // The before preview shows image 0; the after preview the current stage again.
    project->SwitchDispImage(1);
    EXPECT_EQ(red(), red0);
    project->SwitchDispImage(2);
    EXPECT_EQ(red(), red0 + 200);

    // A reset starts from image 0 and applies the documents again.
    project->SwitchStage(7, 2, 1);
    EXPECT_EQ(red(), red0 + 200);
    EXPECT_EQ(*tone.runs, 2);
}

TEST_F(PipelineTest, ChangedDocumentLowersTheValidStageToTheStageBeforeIt) {
    // The trimming document takes slot 3, so a change to it affects stages from 3 up.
    project->m_pDocs[3] = &project->m_TrimmingDoc;
    project->SwitchStage(7, 2, 0);
    ASSERT_EQ(project->m_nValidStage, 7);

    CTrimmingDoc same = project->m_TrimmingDoc;
    // Setting an equal document is not a change: the valid stage and the modified flag stay as
    // they were.
    project->SetTrimmingDoc(same);
    EXPECT_EQ(project->m_nValidStage, 7);
    EXPECT_FALSE(project->IsProjectModified());

    CTrimmingDoc changed;
    _TrimmingDocData data;
    changed.GetTrimmingDocData(data);
    data.SizeDPI = 150;
    changed.SetTrimmingDocData(data);
    project->SetTrimmingDoc(changed);
    // A real change lowers the valid stage to 2, the stage just before the document's slot.
    EXPECT_EQ(project->m_nValidStage, 2);
    EXPECT_TRUE(project->IsProjectModified());

    CChartDoc chart = project->m_ChartDoc;
    chart.SetUseGrayScale(chart.GetUseGrayScale() ? 0 : 1);
    project->SetChartDoc(chart);
    // A chart change lowers the valid stage further, to 1; it only ever falls until the next
    // switch.
    EXPECT_EQ(project->m_nValidStage, 1);
    data.SizeDPI = 200;
    changed.SetTrimmingDocData(data);
    project->SetTrimmingDoc(changed);
    // A later change at slot 3 cannot raise it back: the valid stage stays at the lowest value
    // reached.
    EXPECT_EQ(project->m_nValidStage, 1);

    // The documents run again, also for a switch within the same real stage.
    project->SwitchStage(6, 2, 0);
    EXPECT_EQ(red(), red0 + 200);
    EXPECT_EQ(*tone.runs, 2);
    EXPECT_EQ(project->m_nValidStage, 6);
    project->SwitchStage(7, 2, 0);
    // Stages 6 and 7 share real stage 6, so nothing runs again.
    EXPECT_EQ(*tone.runs, 2);

    // Documents read from a parameter file make every cached stage stale.
    const std::string doc = dir.file("params.hbp");
    // Round-tripping the documents through a file is enough to invalidate every cached stage.
    ASSERT_TRUE(project->SaveDoc(doc));
    ASSERT_TRUE(project->LoadDoc(doc));
    EXPECT_EQ(project->m_nValidStage, 0);
    project->SwitchStage(5, 2, 0);
    EXPECT_EQ(red(), red0 + 100);
    // Recomputing from image 0 runs tone a third time.
    EXPECT_EQ(*tone.runs, 3);
}

TEST_F(PipelineTest, FailingDocumentEndsTheSwitchAtTheLastCompletedStage) {
    // The document at slot 6 fails, so only the stages before it complete.
    spot.fail = true;
    project->SwitchStage(7, 2, 0);
    EXPECT_EQ(project->GetStage(), 5);
    EXPECT_EQ(project->m_nValidStage, 5);
    EXPECT_EQ(red(), red0 + 100);
}

TEST_F(PipelineTest, StageThatCannotBeCachedIsNotValid) {
    // Without a cache file for stage 4 its image cannot be stored, so validity stops at 3 though
    // the switch reaches 7.
    project->m_TempFiles[4].m_pFile.reset();
    project->SwitchStage(7, 2, 0);
    EXPECT_EQ(project->GetStage(), 7);
    EXPECT_EQ(project->m_nValidStage, 3);
    EXPECT_EQ(red(), red0 + 200);
    // Going back to stage 5 must recompute stage 4 rather than read an unwritten cache.
    project->SwitchStage(5, 2, 0);
    EXPECT_EQ(red(), red0 + 100);
}

TEST_F(PipelineTest, EnableStageFlagsShowTheStagesASwitchWillRun) {
    _tagEnableStage flags;
    project->SwitchStageEnableStage(5, flags, 0);
    // Index i stands for slot i + 1: switching to 5 will run only the document at slot 4.
    const char expected[7] = {0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::string(flags.flags, 7), std::string(expected, 7));
    project->SwitchStage(7, 2, 0);
    project->SwitchStageEnableStage(7, flags, 0);
    // After the full switch nothing is left to run for stage 7.
    EXPECT_EQ(std::string(flags.flags, 7), std::string(7, '\0'));
    // With reset, every effective document up to 7 runs: the slots 4 and 6 at indices 3 and 5.
    project->SwitchStageEnableStage(7, flags, 1);
    const char all[7] = {0, 0, 0, 1, 0, 1, 0};
    EXPECT_EQ(std::string(flags.flags, 7), std::string(all, 7));
}

TEST_F(ProjectManageTest, ImageZeroThatCannotBeCachedFailsTheLoad) {
    // Without stage 0's cache file the loaded image cannot be stored, and the load fails.
    project->m_TempFiles[0].m_pFile.reset();
    const std::string path = dir.file("flat.tif");
    ASSERT_TRUE(writeFlatImage(path, false, 64, 64, 10, 20, 30));
    signed char cancel = 0;
    EXPECT_EQ(project->Load(entryFor(path), 0, &cancel), 0);
    EXPECT_FALSE(project->IsImageReady());
    EXPECT_EQ(project->GetWidth(), 0u);
}

// The view draws the loaded picture before the stage cache is written, when the picture shown
// is the loaded one; a cache write that fails afterwards still fails the load and takes the
// picture away again.
TEST_F(ProjectManageTest, LoadSettlesThePreviewBeforeWritingTheStageCache) {
    const std::string path = dir.file("flat.tif");
    ASSERT_TRUE(writeFlatImage(path, false, 64, 64, 10, 20, 30));
    // The two view calls a load makes when it draws the loaded picture before caching.
    const std::vector<std::string> settled = {"UpdateImageFileBefore:YY", "SettlePreview"};
    const struct {
        const char* name;
        bool effectiveDocument;
        short dispImage;
        bool cacheWritable;
        int loaded;
        std::vector<std::string> calls;
    } cases[] = {
        {"plain", false, 2, true, 1, settled},
        {"before image shown over a document", true, 1, true, 1, settled},
        {"after image of a document", true, 2, true, 1, {"UpdateImageFileBefore:YY"}},
        {"cache cannot be written", false, 2, false, 0,
         {"UpdateImageFileBefore:YY", "SettlePreview", "UpdateImageFileBefore:YY"}},
    };
    ShiftDoc tone(500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project per case, so documents, display choice and cache files do not carry
        // over.
        project = std::make_unique<TestProject>();
        project->SetImageView(&view);
        ASSERT_TRUE(project->NewProject(&wcs, &wcs, display));
        if (c.effectiveDocument) {
            // A document at slot 3 makes the after preview differ from the loaded image, so no
            // early draw is possible.
            project->m_pDocs[3] = &tone;
        }
        project->SwitchDispImage(c.dispImage);
        if (!c.cacheWritable) {
            // No stage 0 cache file: the write after the settle fails.
            project->m_TempFiles[0].m_pFile.reset();
        }
        bool readyAtSettle = false;
        bool cachedAtSettle = true;
        // Records, at the moment the view settles, whether the image was ready at full width and
        // whether the stage 0 cache had already been written.
        view.onSettle = [&] {
            readyAtSettle = project->IsImageReady() && project->GetWidth() == 64u;
            cachedAtSettle = project->m_TempFiles[0].m_fValid;
        };
        view.calls.clear();
        signed char cancel = 0;
        const auto entry = entryFor(path);
        EXPECT_EQ(project->Load(entry, 0, &cancel), c.loaded);
        view.onSettle = nullptr;
        EXPECT_EQ(view.calls, c.calls);
        if (c.calls.size() > 1) {
            EXPECT_TRUE(readyAtSettle);
            // The settle happens before the cache write.
            EXPECT_FALSE(cachedAtSettle);
        }
        EXPECT_EQ(project->IsImageReady(), c.loaded == 1);
        EXPECT_EQ(project->m_TempFiles[0].m_fValid, c.loaded == 1);
        EXPECT_EQ(project->GetCurrentImageFileInfo() == entry, c.loaded == 1);
    }
}

TEST_F(ProjectManageTest, SwitchWithoutEffectiveDocumentsOnlyFillsHistograms) {
    // 200 x 300 grey 128 with no effective document anywhere.
    loadFlat(200, 300, 128);
    view.calls.clear();
    project->SwitchStage(7, 2, 0);
    EXPECT_EQ(project->GetStage(), 7);
    // A switch that runs no document leaves the view alone.
    EXPECT_TRUE(view.calls.empty());
    project->SwitchStage(3, 2, 0);
    unsigned long total = 0;
    for (unsigned long n : project->m_vHistogramL) {
        total += n;
    }
    // Every 4th pixel in both directions of 200 x 300.
    EXPECT_EQ(total, 50u * 75u);
    // Prefilled with 7 so that zeros show the call wrote every bin.
    std::vector<unsigned long> hist(256, 7);
    project->GetColorChangeHistogramC(hist, 0, 255, 0, 255);
    // At stage 3 no colour change has been measured, so every bin is 0.
    EXPECT_EQ(hist, std::vector<unsigned long>(256, 0));
    project->SwitchStage(5, 2, 0);
    project->GetColorChangeHistogramC(hist, 0, 255, 0, 255);
    // At stage 5 every sampled pixel lands in bin 0.
    EXPECT_EQ(hist[0], 50u * 75u);
}

TEST_F(ProjectManageTest, RectanglesMapIn64BitsAndEmptySidesMapToNothing) {
    const struct {
        CRect in;
        int64_t numX, denX, numY, denY;
        CRect out;
    } cases[] = {
        // 50000 x 100000 wraps in 32 bits.
        {{0, 0, 50000, 10}, 100000, 50000, 1, 1, {0, 0, 100000, 10}},
        {{3, 5, 7, 9}, 1000, 100, 600, 100, {30, 30, 70, 54}},
        {{1, 1, 2, 2}, 3, 2, 3, 2, {1, 1, 3, 3}},
        {{0, 0, 10, 10}, 100, 0, 100, 10, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, 0, 10, 100, 10, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Prefilled with 9s to show that the output is always written.
        CRect out{9, 9, 9, 9};
        TestProject::MapRect(&c.in, out, c.numX, c.denX, c.numY, c.denY);
        EXPECT_EQ(out, c.out) << c.in.right << " x " << c.numX << "/" << c.denX;
    }
    // Without a preview the mapping is empty, not a division by zero.
    loadFlat();
    CRect in{0, 0, 10, 10};
    CRect out{1, 1, 1, 1};
    // Without an after preview the image size is unknown, and the mapping stays empty.
    project->AfterImageToImageFileRect(&in, out);
    EXPECT_EQ(out, (CRect{0, 0, 0, 0}));
}

TEST_F(ProjectManageTest, RangeEffectsMarkClippedChannels) {
    const struct {
        short effect;
        uint8_t in[3];
        uint8_t out[3];
    } cases[] = {
        {2, {255, 10, 10}, {255, 0, 0}},   {2, {200, 100, 50}, {114, 89, 76}},
        {7, {0, 40, 0}, {0, 255, 0}},      {1, {0, 100, 100}, {0, 255, 255}},
        {1, {1, 254, 128}, {64, 127, 96}}, {3, {250, 249, 0}, {255, 0, 0}},
        {5, {10, 11, 200}, {0, 255, 255}}, {0, {1, 2, 3}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        CImageEx image;
        // A 2 x 1 image; only pixel (1, 0) is set from the case.
        ASSERT_EQ(image.Create(2, 1, 24), 1);
        uint8_t* p = image.GetPixelAddress(1, 0);
        std::copy(c.in, c.in + 3, p);
        // The rectangle reaches past the image's right and bottom edges, so it is clipped, and
        // pixel (0, 0) lies left of it.
        const CRect rect{1, 0, 5, 3};
        CProjectManage::DoRangeEffect(c.effect, &image, &rect);
        EXPECT_EQ(std::vector<uint8_t>(p, p + 3), std::vector<uint8_t>(c.out, c.out + 3))
            << "effect " << c.effect;
        EXPECT_EQ(image.GetPixelAddress(0, 0)[0], 0) << "outside the rectangle";
    }
}

TEST_F(ProjectManageTest, IsUseOsCmmChoosesTheDisplayPathOfPreviewsAndWholeImages) {
    loadFlat(64, 64, 128);
    // Without a LittleCMS transform that path passes linear values through unchanged, which
    // tells the two paths apart: linear 0.2 shows as about 55, the encoded value as about 128.
    auto side = std::make_shared<DisplayConversion>(*project->GetDisplayConversion());
    // An empty transform passes linear values through, so the LittleCMS path shows linear 0.2 as
    // about 55, while the tables show about 128.
    side->m_ColorWorld = qv::ColorTransform();
    // The modified copy replaces the display conversion as a whole, as a render would read it.
    project->m_Display.store(side);
    const CRect rect{0, 0, 16, 16};
    signed char recreated = 0;
    project->SetAfterImageSize(&rect, recreated);
    const struct {
        std::optional<int> setting;
        bool previewOwn;
        bool imageOwn;
    } cases[] = {{std::nullopt, false, false}, {0, true, true}, {1, false, false}, {2, true, false}};
    for (const auto& c : cases) {
        if (c.setting) {
            qv::setUseOsCmmSetting(*c.setting);
        } else {
            qv::removeUseOsCmmSetting();
        }
        ASSERT_TRUE(project->UpdateAfterImage(&rect, 1));
        // Turns a missing after preview into a failed assertion before it is dereferenced.
        const int preview = project->GetAfterImage() ? 0 : -1;
        ASSERT_EQ(preview, 0);
        const uint8_t shown =
            const_cast<CImageEx*>(project->GetAfterImage())->GetPixelAddress(3, 3)[0];
        std::unique_ptr<CImageEx> whole = project->GetImage();
        ASSERT_TRUE(whole);
        const uint8_t wholeValue = whole->GetPixelAddress(3, 3)[0];
        EXPECT_EQ(shown > 100, c.previewOwn) << int(shown);
        EXPECT_EQ(wholeValue > 100, c.imageOwn) << int(wholeValue);
    }
}

TEST_F(ProjectManageTest, PreviewBlocksSampleEveryStepAndRefuseALockedImage) {
    loadFlat(512, 512, 128);
    const CRect rect{0, 0, 256, 256};
    signed char recreated = 0;
    project->SetBeforeImageSize(&rect, recreated);
    // The first size creates the preview, and the same size again reuses it.
    EXPECT_EQ(recreated, 1);
    project->SetBeforeImageSize(&rect, recreated);
    EXPECT_EQ(recreated, 0);
    const CRect block{0, 0, 250, 100};
    // Fills the block from every fourth pixel.
    EXPECT_TRUE(project->UpdateBeforeImage(&block, 4));
    // Pixel (249, 99), the block's last, is filled; 255 is the untouched background.
    EXPECT_NE(project->GetBeforeImage()->m_pImageRep->row(99)[3 * 249], 255);
    EXPECT_EQ(project->GetBeforeImage()->m_pImageRep->row(100)[0], 255) << "below the block";
    {
        CAccessRGBImage lock(&project->m_WorkImage);
        // While the work image is locked, the update refuses rather than waits.
        EXPECT_FALSE(project->UpdateBeforeImage(&block, 1));
    }
    // Only a before preview was sized, so there is no after preview to update.
    EXPECT_FALSE(project->UpdateAfterImage(&block, 1)) << "no after preview";
}

TEST_F(ProjectManageTest, RenderDrawsTheShownPreviewThroughThePainter) {
    struct Painter : qv::PreviewPainter {
        void DrawImage(const CImageEx& image, const CRect& d, const CRect& s) override {
            drawn.push_back({&image, d, s});
        }
        struct Draw {
            const CImageEx* image;
            CRect dest, src;
        };
        std::vector<Draw> drawn;
    } painter;
    loadFlat(200, 100, 90);
    const CRect preview{0, 0, 100, 50};
    signed char recreated = 0;
    project->SetAfterImageSize(&preview, recreated);
    const CRect dest{10, 10, 60, 35};
    const CRect fileRect{100, 50, 200, 100};
    EXPECT_EQ(project->Render(painter, nullptr, &dest, &fileRect), 1);
    ASSERT_EQ(painter.drawn.size(), 1u);
    EXPECT_EQ(painter.drawn[0].image, project->GetAfterImage());
    // The file rectangle (100, 50)-(200, 100) of the 200 x 100 image maps to half scale on the 100
    // x 50 preview.
    EXPECT_EQ(painter.drawn[0].src, (CRect{50, 25, 100, 50}));
    project->SwitchDispImage(1);
    project->Render(painter, nullptr, &dest, &fileRect);
    // The before preview was never sized, so switching to it draws nothing.
    EXPECT_EQ(painter.drawn.size(), 1u) << "no before preview to draw";
}

// An image whose pixels all differ.
class MeasureTest : public ProjectTest {
protected:
    static constexpr int kSide = 50;
    void SetUp() override {
        ProjectTest::SetUp();
        loadFlat(kSide, kSide, 100);
        RGBColor* p = project->m_WorkImage.Lock();
        for (uint32_t i = 0; i < kSide * kSide; ++i) {
            // Casts wrap in 16 bits, so the values differ from pixel to pixel without being
            // ordered.
            p[i] = RGBColor{uint16_t(i * 97), uint16_t(i * 31), uint16_t(65535 - i * 50)};
        }
        project->m_WorkImage.Unlock();
    }
    // The expected average converts the mean RGB, with each channel rounded down, through the
    // working matrix; a measurement that averaged in XYZ would differ only by rounding.
    CCIEXYZ xyzMean(int x0, int y0, int x1, int y1) {
        double sum[3] = {0, 0, 0};
        int n = 0;
        const RGBColor* p = project->m_WorkImage.Lock();
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x, ++n) {
                sum[0] += p[y * kSide + x].red;
                sum[1] += p[y * kSide + x].green;
                sum[2] += p[y * kSide + x].blue;
            }
        }
        project->m_WorkImage.Unlock();
        const RGBColor mean{uint16_t(sum[0] / n), uint16_t(sum[1] / n), uint16_t(sum[2] / n)};
        return CRGBMatrix(project->m_WcsMatrix).RGB_TO_XYZ(mean);
    }
};

TEST_F(MeasureTest, AveragesCoverTheRectangleClippedToTheImage) {
    const struct {
        CRect rect;
        CRect inside;
    } cases[] = {
        {{0, 0, 1, 1}, {0, 0, 1, 1}},
        {{-3, -2, 7, 8}, {0, 0, 7, 8}},
        {{45, 45, 70, 70}, {45, 45, 50, 50}},
    };
    for (const auto& c : cases) {
        CCIEXYZ xyz;
        // The last argument 1 measures without the edit document.
        ASSERT_TRUE(project->GetXYZAverage(&c.rect, xyz, 1));
        const CCIEXYZ expected = xyzMean(c.inside.left, c.inside.top, c.inside.right,
                                         c.inside.bottom);
        for (unsigned long k = 0; k < 3; ++k) {
            EXPECT_NEAR(xyz[k], expected[k], 1e-3) << c.rect.left << "," << c.rect.top;
        }
    }
    // Empty, inverted and outside rectangles measure nothing.
    for (const CRect& r : {CRect{5, 5, 5, 9}, CRect{9, 9, 2, 2}, CRect{60, 60, 70, 70}}) {
        CCIEXYZ xyz(1, 1, 1);
        ASSERT_TRUE(project->GetXYZAverage(&r, xyz, 1));
        EXPECT_EQ(xyz[1], 0.0);
    }
    T2DArray<CPoint> points(1, 2);
    points.Set(0, 0, CPoint{2, 3});
    // A point outside the image measures zero.
    points.Set(0, 1, CPoint{-100, -100});
    T2DArray<CCIEXYZ> out;
    ASSERT_TRUE(project->GetXYZData(points, out));
    ASSERT_EQ(out.GetNum(), 2u);
    // Point (2, 3) measures from x - 5 to x + 5 and y - 5 to y + 5, which clips to (0, 0)-(7, 8).
    const CCIEXYZ expected = xyzMean(0, 0, 7, 8);
    EXPECT_NEAR(out.Get(0, 0)[1], expected[1], 1e-3);
    EXPECT_EQ(out.Get(0, 1)[1], 0.0);
}

TEST_F(MeasureTest, LockedImageLeavesEveryReadoutUntouched) {
    // Holding the lock for the whole test makes every readout find the image busy.
    CAccessRGBImage lock(&project->m_WorkImage);
    const CRect rect{0, 0, 2, 2};
    CCIEXYZ xyz(1, 2, 3);
    CCIEYxy yxy;
    RGBColor rgb{1, 2, 3};
    CCIELab lab(4, 5, 6);
    EXPECT_FALSE(project->GetXYZAverage(&rect, xyz, 0));
    EXPECT_FALSE(project->GetYxyAverage(&rect, yxy, 0));
    EXPECT_FALSE(project->GetWSRGBAverage(&rect, rgb, 0));
    EXPECT_FALSE(project->GetLabAverage(&rect, lab, 0));
    // Failed readouts leave their outputs as they were given.
    EXPECT_EQ(xyz[2], 3.0);
    EXPECT_EQ(rgb.blue, 3);
    EXPECT_EQ(lab[0], 4.0);
    T2DArray<CPoint> points(1, 1);
    T2DArray<CCIEXYZ> out;
    EXPECT_FALSE(project->GetXYZData(points, out));
}

TEST_F(MeasureTest, EditDocumentIsMeasuredOnlyWhenAskedFor) {
    ShiftDoc edit(1000);
    project->SetEditDoc(&edit);
    const CRect rect{0, 0, 1, 1};
    CCIEXYZ plain;
    CCIEXYZ edited;
    ASSERT_TRUE(project->GetXYZAverage(&rect, plain, 1));
    // 0 measures through the edit document, which adds 1000 to red here.
    ASSERT_TRUE(project->GetXYZAverage(&rect, edited, 0));
    EXPECT_NEAR(plain[0], xyzMean(0, 0, 1, 1)[0], 1e-6);
    EXPECT_GT(edited[0], plain[0] + 0.1);
    // With the edit document switched off, 0 measures the plain image.
    project->ActiveEditDoc(0);
    ASSERT_TRUE(project->GetXYZAverage(&rect, edited, 0));
    EXPECT_EQ(edited[0], plain[0]);
}

CCIEXYZ xyzOfLightness(double L, const CCIEXYZ& white) {
    // A neutral grey of lightness L relative to the given white.
    return CCIELab(L, 0.0, 0.0).GetCIEXYZ(white);
}

TEST_F(ProjectManageTest, ChartGreyLevelsAreWholeStepsStoredOnce) {
    const CCIEXYZ white = project->GetWhitePoint();
    project->m_ChartDoc.SetUseGrayScale(1);
    T2DArray<CCIEXYZ> patches(1, 4);
    patches.Set(0, 0, xyzOfLightness(50.0, white));
    patches.Set(0, 1, xyzOfLightness(50.1, white));
    patches.Set(0, 2, xyzOfLightness(100.0, white));
    patches.Set(0, 3, xyzOfLightness(20.2, white));
    project->m_ChartDoc.SetXYZGrayScaleCurrent(patches);
    std::vector<double> levels;
    project->GetChartGrayScale(levels);
    // L 50 and 50.1 both round to the same whole step and are kept once; the levels follow the
    // order in which they first appear, not their values.
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_DOUBLE_EQ(levels[0], 127.0 / 255.0);
    EXPECT_GE(levels[1], 254.0 / 255.0);
    EXPECT_DOUBLE_EQ(levels[2], 51.0 / 255.0);
    project->m_ChartDoc.SetUseGrayScale(0);
    project->GetChartGrayScale(levels);
    // With the grey scale off, the list is emptied rather than left as it was.
    EXPECT_TRUE(levels.empty());
}

TEST_F(ProjectManageTest, ChartColoursNeedThreeHuesWithoutAHalfCircleGap) {
    const CCIEXYZ white = project->GetWhitePoint();
    auto chart = [&](std::vector<double> hues) {
        T2DArray<CCIEXYZ> grid(1, static_cast<uint32_t>(hues.size()));
        for (uint32_t j = 0; j < hues.size(); ++j) {
            grid.Set(0, j, CCIELCh(50.0, 20.0, hues[j]).GetCIELab().GetCIEXYZ(white));
        }
        project->m_ChartDoc.SetUseColorChart(1);
        project->m_ChartDoc.SetXYZColorChartCurrent(grid);
        project->m_ChartDoc.SetXYZColorChartReference(grid);
        std::vector<_TwoCIELCh> pairs;
        project->GetChartColorData(pairs);
        return pairs;
    };
    const std::vector<_TwoCIELCh> six = chart({300, 0.5, 60, 120, 180, 240});
    ASSERT_EQ(six.size(), 6u);
    for (size_t i = 1; i < six.size(); ++i) {
        // The pairs come sorted by hue, with 0.5 first, whatever the order on the chart.
        EXPECT_LT(six[i - 1].first[2], six[i].first[2]);
    }
    // Hues from 10 to 150 leave a gap of 220 degrees from 150 round to 10, more than half a
    // circle, so no pairs come back.
    EXPECT_TRUE(chart({10, 45, 80, 115, 150}).empty());
    // Three distinct hues, 120 degrees apart; the repeated 260 is counted once.
    EXPECT_EQ(chart({20, 140, 260, 260}).size(), 3u) << "an equal hue counts once";
    // Two hues are too few.
    EXPECT_TRUE(chart({20, 140}).empty());
}

} // namespace

/*
 * Tests ImageFileInfo, the record of one image file, through its whole life. It covers classifying
 * a file by GetFileInfo, which accepts JPEGs and 8- and 16-bit TIFFs of listable size, as well as
 * its profile bytes and how records share them. It also checks that a remembered read is reused
 * until the file changes, that Load reports progress, cancels and returns errors, and that Save
 * replaces the target in one step, alerting through a static hook. The fixture supplies a
 * temporary folder, a 64 x 256 image, one reusable output record and a small RGB profile. TearDown
 * resets the static hook and the file-stamp margin, which some tests change. Out-of-room saves run
 * in a child program, because the file size limit applies to a whole process.
 */
#include "engine/ImageFileInfo.h"

#include "ProjectFixture.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CGammaTable.h"
#include "foundation/CRGBImage.h"
#include "foundation/CRGBMatrix.h"
#include "imagefiles/CTiffFile.h"
#include "support/ChildProcess.h"
#include "support/FileUtil.h"
#include "support/OpenCounter.h"
#include "platform/UserDefaults.h"
#include "support/ReferenceImages.h"
#include "support/TiffBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <thread>

#include <unistd.h>

namespace {

using namespace qv::test;
namespace fs = std::filesystem;

// Records the fractions a load or save reports and cancels at a chosen one.
struct Progress {
    // A 0 return asks the caller to stop, and any other return lets it go on. A negative cancelAt
    // never stops; 0.0 stops at the first report.
    static long proc(double fraction, void* param) {
        auto* p = static_cast<Progress*>(param);
        p->seen.push_back(fraction);
        return p->cancelAt >= 0 && fraction >= p->cancelAt ? 0 : 1;
    }
    std::vector<double> seen;
    double cancelAt = -1;
};

using qv::test::OpenCounter;

class ImageFileInfoTest : public ::testing::Test {
protected:
    // Both setters are static, so a test that changes them would otherwise affect every later
    // test.
    void TearDown() override {
        ImageFileInfo::SetNotSavePathErrorHook(nullptr);
        ImageFileInfo::SetFileStampMargin(qv::kFileStampSettleNs);
    }
    // The record a save is made with: 64 x 256 (progress comes every 200 rows), the given
    // format, 200 dpi, a small profile.
    ImageFileInfo& outputRecord(const std::string& path, int type, float dpi = 200) {
        _tagImageExFileInfo info{type, 64, 256, dpi, dpi};
        out.SetMainImageInfo(info);
        out.SetFileName(path);
        out.SetFileType(type);
        out.SetICCProfile(profile);
        out.SetJpegQuality(3);
        // Every call configures and returns the same member, so each call overwrites what the
        // previous one set.
        return out;
    }
    CRGBImage image{64, 256};
    TempDir dir;
    ImageFileInfo out;
    std::vector<unsigned char> profile = rgbProfile(iccGamma(2.2), "Saved RGB");
};

TEST_F(ImageFileInfoTest, FileInformationAcceptsOnlyListableImages) {
    const struct {
        const char* name;
        int w, h;
        bool jpeg;
        bool accepted;
    } cases[] = {
        {"narrow.jpg", 49, 1000, true, false}, {"square.jpg", 50, 50, true, true},
        {"upper.JPG", 60, 60, true, true},     {"mixed.TiFf", 60, 60, false, true},
        {"picture.png", 60, 60, true, false},  {"raw.dng", 60, 60, false, false},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(writeFlatImage(path, c.jpeg, c.w, c.h, 1, 2, 3));
        ImageFileInfo record;
        EXPECT_EQ(record.GetFileInfo(path), c.accepted) << c.name;
        // A refused file leaves the file name empty.
        EXPECT_EQ(record.GetFileName(), c.accepted ? path : "") << c.name;
        if (c.accepted) {
            EXPECT_EQ(record.GetWidth(), c.w);
            EXPECT_EQ(record.GetFileType(), c.jpeg ? ImageFileInfo::kTypeJpeg
                                                   : ImageFileInfo::kType8BitTiff);
        }
    }
}

// A file without a profile leaves the record the bytes a caller set to embed, but not a profile
// that an earlier read of a file found: a photo re-exported without one must not open in its
// predecessor's profile.
TEST_F(ImageFileInfoTest, FileWithoutProfileKeepsOnlyTheBytesACallerSet) {
    const std::string with = dir.file("with.jpg");
    const std::string without = dir.file("without.jpg");
    ASSERT_TRUE(writeFlatImage(with, true, 60, 60, 9, 9, 9, profile));
    ASSERT_TRUE(writeFlatImage(without, true, 60, 60, 9, 9, 9));
    const std::vector<unsigned char> set = {1, 2, 3};
    const struct {
        const char* name;
        bool setFirst;
        bool readWithFirst;
        std::vector<unsigned char> after;
    } cases[] = {
        {"set by a caller", true, false, set},
        {"found by an earlier read", false, true, {}},
        {"set, then replaced by a read", true, true, {}},
        {"none", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFileInfo record;
        std::vector<unsigned char> bytes;
        if (c.setFirst) {
            record.SetICCProfile(set);
        }
        if (c.readWithFirst) {
            ASSERT_TRUE(record.GetFileInfo(with));
            record.GetICCProfile(bytes);
            EXPECT_EQ(bytes, profile);
        }
        // A read of a file without a profile drops a profile taken from a file but keeps one a
        // caller set. When a read came in between, the caller's bytes were already replaced.
        ASSERT_TRUE(record.GetFileInfo(without));
        record.GetICCProfile(bytes);
        EXPECT_EQ(bytes, c.after);
        // A shared block exists exactly when there are profile bytes.
        EXPECT_EQ(record.GetSharedICCProfile() == nullptr, c.after.empty());
        EXPECT_EQ(record.GetFileName(), without);
    }
}

// Records of files that carry the same profile hold one block of its bytes, however the bytes
// came in, also the record's remembered read; the block goes with the last record holding it.
TEST_F(ImageFileInfoTest, RecordsOfOneProfileShareOneBlockThatGoesWithTheLast) {
    // Remembered reads hold the profile too.
    ImageFileInfo::SetFileStampMargin(0);
    const auto other = rgbProfile(iccGamma(1.8), "Other RGB");
    ASSERT_TRUE(writeFlatImage(dir.file("a.jpg"), true, 60, 60, 9, 9, 9, profile));
    ASSERT_TRUE(writeFlatImage(dir.file("b.tif"), false, 60, 60, 9, 9, 9, profile));
    ASSERT_TRUE(writeFlatImage(dir.file("c.jpg"), true, 60, 60, 9, 9, 9, other));
    auto a = std::make_unique<ImageFileInfo>();
    auto b = std::make_unique<ImageFileInfo>();
    ImageFileInfo c;
    ASSERT_TRUE(a->GetFileInfo(dir.file("a.jpg")));
    ASSERT_TRUE(b->GetFileInfo(dir.file("b.tif")));
    ASSERT_TRUE(c.GetFileInfo(dir.file("c.jpg")));
    ASSERT_TRUE(a->GetFileInfo(dir.file("a.jpg"))) << "read again from what it remembered";
    ImageFileInfo set;
    set.SetICCProfile(profile);

    // The weak pointer watches the block without keeping it alive, so its expiry shows when the
    // last holder lets go.
    const std::weak_ptr<const std::vector<unsigned char>> block = a->GetSharedICCProfile();
    ASSERT_FALSE(block.expired());
    EXPECT_EQ(*block.lock(), profile);
    // Records read from a JPEG, from a TIFF and set by hand all hold the same pointer; c, with
    // other bytes, holds a different one.
    EXPECT_EQ(b->GetSharedICCProfile(), block.lock());
    EXPECT_EQ(set.GetSharedICCProfile(), block.lock());
    EXPECT_NE(c.GetSharedICCProfile(), block.lock());

    a.reset();
    set.SetICCProfile({});
    EXPECT_FALSE(block.expired()) << "b holds it still";
    b.reset();
    // Once a (together with its remembered read), set and b are gone, nothing else keeps the
    // block.
    EXPECT_TRUE(block.expired());
    std::vector<unsigned char> bytes;
    c.GetICCProfile(bytes);
    EXPECT_EQ(bytes, other);
}

// The record reads a file again only when it changed: rewritten in place (even to the same
// size), replaced under its name, or read by the other classification. Meanwhile a repeated read
// restores everything the first one set.
TEST_F(ImageFileInfoTest, FileIsReadAgainOnlyWhenItChanged) {
    // Files written a moment ago count as settled, so the reuse is taken here.
    ImageFileInfo::SetFileStampMargin(0);
    const auto other = rgbProfile(iccGamma(1.8), "Saved RGB");
    // The two profiles have equal size, so the rewrite below keeps the file size, and size alone
    // cannot reveal the change.
    ASSERT_EQ(other.size(), profile.size());
    const std::string path = dir.file("picture.jpg");
    ASSERT_TRUE(writeFlatImage(path, true, 60, 60, 9, 9, 9, profile));
    ImageFileInfo record;
    ASSERT_TRUE(record.GetFileInfo(path));
    const auto expect = [&](const std::vector<unsigned char>& icc, int width, const char* step) {
        SCOPED_TRACE(step);
        std::vector<unsigned char> bytes;
        record.GetICCProfile(bytes);
        EXPECT_EQ(bytes, icc);
        EXPECT_EQ(record.GetWidth(), width);
        EXPECT_EQ(record.GetFileType(), ImageFileInfo::kTypeJpeg);
        EXPECT_EQ(record.GetFileName(), path);
    };
    expect(profile, 60, "first read");

    record.SetICCProfile({1, 2, 3});
    record.SetMainImageInfo(_tagImageExFileInfo{ImageFileInfo::kType16BitTiff, 5, 5, 1, 1});
    record.SetFileType(ImageFileInfo::kType16BitTiff);
    // The setters above changed the profile, size and type, and an unchanged file must restore all
    // three from the remembered read.
    ASSERT_TRUE(record.GetFileInfo(path));
    expect(profile, 60, "unchanged");

    // The status-change time moves in coarse steps: let one pass before the rewrite.
    const auto sizeBefore = fs::file_size(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(writeFlatImage(path, true, 60, 60, 9, 9, 9, other));
    ASSERT_EQ(fs::file_size(path), sizeBefore);
    ASSERT_TRUE(record.GetFileInfo(path));
    expect(other, 60, "rewritten to the same size");

    const std::string next = dir.file("next.jpg");
    ASSERT_TRUE(writeFlatImage(next, true, 70, 60, 9, 9, 9, profile));
    // A new file is moved in under the same name, so only the file's identity changes, not its
    // path.
    fs::rename(next, path);
    ASSERT_TRUE(record.GetFileInfo(path));
    expect(profile, 70, "replaced");

    fs::resize_file(path, 10);
    EXPECT_FALSE(record.GetFileInfo(path));
    // A failed read keeps everything the previous read set, including the profile, width 70 and
    // name.
    expect(profile, 70, "cut to nothing");
}

// A record opens its file once: its stamp, its classification and its profile come from that
// one open, whose header read serves them all, a TIFF's libtiff directory as a JPEG's markers.
// A file read again, changed or not, costs no more.
TEST_F(ImageFileInfoTest, ARecordOpensItsFileOnce) {
    ImageFileInfo::SetFileStampMargin(0);
    const std::vector<unsigned char> large(70000, 7); // two APP2 chunks
    struct Case {
        const char* name;
        PictureFormat format;
        std::vector<unsigned char> icc;
    };
    const Case cases[] = {
        {"JPEG with a profile", PictureFormat::Jpeg, profile},
        {"JPEG without", PictureFormat::Jpeg, {}},
        {"JPEG with a large profile", PictureFormat::Jpeg, large},
        {"8-bit TIFF with a profile", PictureFormat::Tiff8, profile},
        {"8-bit TIFF without", PictureFormat::Tiff8, {}},
        {"16-bit TIFF with a profile", PictureFormat::Tiff16, profile},
        {"16-bit TIFF without", PictureFormat::Tiff16, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.format == PictureFormat::Jpeg ? "photo.jpg" : "photo.tif");
        ASSERT_TRUE(c.format == PictureFormat::Tiff16
                        ? writeFlat16BitTiff(path, 600, 400, 9 * 257, c.icc)
                        : writeFlatImage(path, c.format == PictureFormat::Jpeg, 600, 400, 9, 90,
                                         200, c.icc));
        OpenCounter counter(path);
        ASSERT_TRUE(counter.watching());
        ImageFileInfo record;
        ASSERT_TRUE(record.GetFileInfo(path));
        EXPECT_EQ(record.GetFileType(), c.format == PictureFormat::Jpeg ? ImageFileInfo::kTypeJpeg
                                        : c.format == PictureFormat::Tiff8
                                            ? ImageFileInfo::kType8BitTiff
                                            : ImageFileInfo::kType16BitTiff);
        // Classification and profile come from one open. The read-again check below allows no
        // further open.
        EXPECT_EQ(counter.opens(), 1) << "first read";
        std::vector<unsigned char> bytes;
        record.GetICCProfile(bytes);
        EXPECT_EQ(bytes, c.icc);
        ASSERT_TRUE(record.GetFileInfo(path));
        EXPECT_LE(counter.opens(), 1) << "read again unchanged";
    }
}

// The profile is what the file's header holds: a file whose pixels are cut still gives it to
// the record, and only loading finds the damage.
TEST_F(ImageFileInfoTest, ProfileComesFromTheHeaderAndDamageShowsOnLoad) {
    const std::string path = dir.file("cut.jpg");
    ASSERT_TRUE(writeFlatImage(path, true, 800, 800, 9, 90, 200, profile));
    // Cutting 200 bytes from the end leaves the header, with its profile, whole.
    fs::resize_file(path, fs::file_size(path) - 200);
    ImageFileInfo record;
    ASSERT_TRUE(record.GetFileInfo(path));
    std::vector<unsigned char> bytes;
    record.GetICCProfile(bytes);
    EXPECT_EQ(bytes, profile);
    CRGBImage loaded;
    int cancel = 0;
    EXPECT_FALSE(record.Load(&loaded, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cancel,
                             1));
    // The damage shows only as a read error from Load, not as a failed classification.
    EXPECT_EQ(record.GetErrorStatus(), ImageFileInfo::kErrorRead);
}

TEST_F(ImageFileInfoTest, SixteenBitLoadReportsEvery200RowsAndStopsOnCancel) {
    const std::string path = write16BitTiff(dir.file("tall.tif"), 50, 1000);
    ImageFileInfo record;
    ASSERT_TRUE(record.GetFileInfo(path));
    ASSERT_EQ(record.GetFileType(), ImageFileInfo::kType16BitTiff);
    CRGBImage loaded;
    Progress progress;
    // Progress comes at rows 0, 200 and 400 as row / 999 (height - 1), so the third report
    // cancels.
    progress.cancelAt = 400.0 / 999.0;
    int cancel = 7;
    EXPECT_FALSE(record.Load(&loaded, nullptr, nullptr, nullptr, nullptr, Progress::proc, &progress,
                             &cancel, 1));
    // The cancel flag becomes 1, and a cancel does not count as an open error.
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(record.GetOpenError(), 0);
    EXPECT_EQ(progress.seen, (std::vector<double>{0.0, 200.0 / 999.0, 400.0 / 999.0}));
    // Rows up to 400 are in, the rest untouched: the pattern of row 400 and not of 401.
    const RGBColor* p = loaded.Lock();
    // Row 400 was converted before the cancel took effect; rampSample gives the value the file
    // holds there.
    EXPECT_EQ(p[400 * 50 + 3].green, static_cast<uint16_t>(rampSample(3, 400, 1, 50, 1000) * 257));
    loaded.Unlock();

    progress = Progress{};
    ASSERT_TRUE(record.Load(&loaded, nullptr, nullptr, nullptr, nullptr, Progress::proc, &progress,
                            &cancel, 1));
    EXPECT_EQ(cancel, 0);
    // A full load of 1000 rows reports at rows 0, 200, 400, 600 and 800.
    EXPECT_EQ(progress.seen.size(), 5u);
}

TEST_F(ImageFileInfoTest, BrokenFilesFailWithTheirErrorAndNoCancel) {
    const std::string tiff = write16BitTiff(dir.file("cut.tif"), 60, 80);
    const std::string jpeg = dir.file("cut.jpg");
    ASSERT_TRUE(writeFlatImage(jpeg, true, 60, 80, 50, 60, 70));
    // The load classifies the file again: a cut that classification sees fails there.
    const struct {
        std::string path;
        size_t keep;
        int error;
    } cases[] = {
        {tiff, fs::file_size(tiff) - 60 * 6 * 10, ImageFileInfo::kErrorFileInfo},
        {jpeg, fs::file_size(jpeg) - 20, ImageFileInfo::kErrorRead},
        {jpeg, 10, ImageFileInfo::kErrorFileInfo},
    };
    for (const auto& c : cases) {
        const std::string whole = readFileBytes(c.path);
        ImageFileInfo record;
        ASSERT_TRUE(record.GetFileInfo(c.path));
        // The file is cut between GetFileInfo and Load, so the record's remembered read is still
        // the whole file's.
        writeFileBytes(c.path, whole.substr(0, c.keep));
        CRGBImage loaded;
        int cancel = 5;
        EXPECT_FALSE(record.Load(&loaded, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &cancel, 1))
            << c.path << " " << c.keep;
        EXPECT_EQ(record.GetErrorStatus(), c.error) << c.path << " " << c.keep;
        EXPECT_EQ(record.GetOpenError(), 1);
        // Each failure resets the cancel flag from 5 to 0 and sets the open error to 1.
        EXPECT_EQ(cancel, 0);
        // The whole file is restored because the JPEG serves two cases.
        writeFileBytes(c.path, whole);
    }
}

TEST_F(ImageFileInfoTest, EightBitLoadReportsBetweenThirtyAndOneHundredPercent) {
    const std::string tall = dir.file("tall.tif");
    const std::string small = dir.file("small.tif");
    ASSERT_TRUE(writeFlatImage(tall, false, 60, 450, 200, 100, 50));
    ASSERT_TRUE(writeFlatImage(small, false, 60, 150, 200, 100, 50));
    ImageFileInfo record;
    ASSERT_TRUE(record.GetFileInfo(tall));
    CRGBImage loaded;
    Progress progress;
    int cancel = 0;
    ASSERT_TRUE(record.Load(&loaded, nullptr, nullptr, nullptr, nullptr, Progress::proc, &progress,
                            &cancel, 1));
    ASSERT_FALSE(progress.seen.empty());
    for (double f : progress.seen) {
        EXPECT_GE(f, 0.3);
        EXPECT_LE(f, 1.0);
    }
    const RGBColor* p = loaded.Lock();
    // 8-bit samples widen to 16 bits by x 257: 200 gives 51400.
    EXPECT_EQ(p[449 * 60 + 59].red, 200 * 257);
    EXPECT_EQ(p[0].blue, 50 * 257);
    loaded.Unlock();

    ASSERT_TRUE(record.GetFileInfo(small));
    progress = Progress{};
    ASSERT_TRUE(record.Load(&loaded, nullptr, nullptr, nullptr, nullptr, Progress::proc, &progress,
                            &cancel, 1));
    // 150 rows stay below the 200-row step, so no report is made.
    EXPECT_TRUE(progress.seen.empty());
}

TEST_F(ImageFileInfoTest, SavesAreReadBackWithTheirPixelsResolutionAndProfile) {
    RGBColor* p = image.Lock();
    for (uint32_t i = 0; i < 64 * 256; ++i) {
        // i x 21 wraps in 16 bits, so neighbouring pixels differ across the whole range.
        p[i] = RGBColor{uint16_t(i * 21), uint16_t(40000), uint16_t(65535 - i * 13)};
    }
    image.Unlock();
    for (int type : {ImageFileInfo::kType16BitTiff, ImageFileInfo::kType8BitTiff,
                     ImageFileInfo::kTypeJpeg}) {
        const std::string path = dir.file("out" + std::to_string(type) + (type == 3 ? ".jpg" : ".tif"));
        ASSERT_TRUE(outputRecord(path, type).Save(&image, nullptr, nullptr, nullptr, nullptr, nullptr))
            << type;
        // The loop writes types 1, 2 and 3 in that order, so the folder holds exactly one file per
        // save so far. A leftover temporary would break the count.
        EXPECT_EQ(folderEntries(dir.path()).size(), static_cast<size_t>(type == 1 ? 1 : type));
        ImageFileInfo back;
        ASSERT_TRUE(back.GetFileInfo(path)) << type;
        EXPECT_EQ(back.GetFileType(), type);
        EXPECT_EQ(back.GetWidth(), 64);
        EXPECT_EQ(back.GetHeight(), 256);
        EXPECT_FLOAT_EQ(back.GetDPI(), 200.0f);
        std::vector<unsigned char> bytes;
        back.GetICCProfile(bytes);
        EXPECT_EQ(bytes, profile) << type;
    }
    ref::TiffContent tiff;
    ASSERT_TRUE(ref::readTiff(dir.file("out1.tif"), tiff));
    CTiffFile reader;
    ASSERT_TRUE(reader.Open(dir.file("out1.tif").c_str(), OpenModeRead));
    ASSERT_TRUE(reader.ReadHeader());
    std::vector<RGBColor> row(64);
    ASSERT_TRUE(reader.GetLine(247, row, 0, 64));
    // The 16-bit TIFF keeps each value exactly, wrap included.
    EXPECT_EQ(row[5].red, uint16_t((247 * 64 + 5) * 21));
    EXPECT_EQ(row[5].green, 40000);
    ref::JpegContent jpeg;
    // The JPEG is decoded by the reference decoder, independent of the code under test.
    ASSERT_TRUE(ref::decodeJpeg(readBytes(dir.file("out3.jpg")), jpeg));
    EXPECT_EQ(jpeg.width, 64u);
}

TEST_F(ImageFileInfoTest, FailedOrCancelledSaveKeepsTheOldFileAndLeavesNoTemporary) {
    std::vector<std::string> alerts;
    ImageFileInfo::SetNotSavePathErrorHook([&](const std::string& p) { alerts.push_back(p); });
    const std::string old = dir.file("keep.tif");
    writeFileBytes(old, "old contents");
    // A folder in the target's place cannot be replaced by a file.
    const std::string blocked = dir.file("blocked.jpg");
    fs::create_directories(blocked + "/inside");
    const struct {
        std::string path;
        int type;
        float dpi;
        double cancelAt;
        bool alert;
    } cases[] = {
        {old, ImageFileInfo::kType16BitTiff, 200, 0.0, false},
        {old, ImageFileInfo::kType8BitTiff, 200, 0.0, false},
        {old, ImageFileInfo::kType16BitTiff, 0, -1, false},
        {old, ImageFileInfo::kTypeDng, 200, -1, false},
        {blocked, ImageFileInfo::kTypeJpeg, 200, -1, true},
        {blocked, ImageFileInfo::kType16BitTiff, 200, -1, true},
        {dir.file("missing/folder.jpg"), ImageFileInfo::kTypeJpeg, 200, -1, true},
    };
    for (const auto& c : cases) {
        alerts.clear();
        Progress progress;
        progress.cancelAt = c.cancelAt;
        // char here, where Load takes an int. The 9 shows that the flag is always written, 1 or 0.
        char cancel = 9;
        EXPECT_FALSE(outputRecord(c.path, c.type, c.dpi)
                         .Save(&image, nullptr, nullptr, Progress::proc, &progress, &cancel))
            << c.path << " " << c.type;
        // A zero dpi and the DNG type fail without a cancel or an alert; only a path that cannot
        // be written raises the alert.
        EXPECT_EQ(cancel, c.cancelAt >= 0 ? 1 : 0) << c.type;
        EXPECT_EQ(alerts.size(), c.alert ? 1u : 0u) << c.path << " " << c.type;
        EXPECT_EQ(readFileBytes(old), "old contents");
        EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
        // After each case only the untouched old file and the blocking folder remain: no temporary
        // and no target.
        EXPECT_EQ(folderEntries(dir.path()),
                  (std::vector<std::string>{"blocked.jpg", "keep.tif"}));
    }
}

// A disk that runs out of room while a save writes its file (here: the file size limit of a
// program of its own, with SIGXFSZ ignored, so that the write fails as on a full disk) gives the
// save-failed alert in every format, whether the room ends within the first bytes (where a 16-bit
// TIFF lays out its whole file) or half way through the pixels; a cancel gives none. Neither
// leaves a file or a temporary behind.
TEST_F(ImageFileInfoTest, NoRoomGivesTheSaveFailedAlertInEveryFormatAndACancelNone) {
    enum Failure { kNone, kNoRoomAtStart, kNoRoomHalfWay, kCancel };
    const char* const failureNames[] = {"none", "no room at start", "no room half way", "cancel"};
    const int types[] = {ImageFileInfo::kTypeJpeg, ImageFileInfo::kType8BitTiff,
                         ImageFileInfo::kType16BitTiff};
    for (int type : types) {
        // The complete file's size, from the save without a failure, places "half way".
        uintmax_t completeSize = 0;
        // kNone must run first for each type, because its file size sets completeSize, which the
        // half-way case uses.
        for (Failure failure : {kNone, kNoRoomAtStart, kNoRoomHalfWay, kCancel}) {
            SCOPED_TRACE(std::string("format ") + std::to_string(type) + ", " +
                         failureNames[failure]);
            const fs::path folder =
                dir.path() / (std::to_string(type) + "-" + std::to_string(int(failure)));
            fs::create_directories(folder);
            const std::string path =
                (folder / (type == ImageFileInfo::kTypeJpeg ? "out.jpg" : "out.tif")).string();
            // The child takes its settings as strings. An answer of "0" makes it cancel at its
            // first progress report.
            std::string atStart = "0", fromReport = "0", answer = "1";
            if (failure == kNoRoomAtStart) {
                atStart = fromReport = "64";
            } else if (failure == kNoRoomHalfWay) {
                fromReport = std::to_string(completeSize / 2);
            } else if (failure == kCancel) {
                answer = "0";
            }
            const ProgramRun run =
                runProgram(testProgram("save_child"),
                           {path, std::to_string(type), atStart, fromReport, answer});
            ASSERT_TRUE(run.exitedWith(0)) << run.status << run.output;
            if (failure == kNone) {
                ASSERT_EQ(run.output, "saved=1 cancel=0 alerts=0\n");
                completeSize = fs::file_size(path);
                ASSERT_GT(completeSize, 1000u);
                continue;
            }
            const bool noRoom = failure == kNoRoomAtStart || failure == kNoRoomHalfWay;
            EXPECT_EQ(run.output, std::string("saved=0 cancel=") + (noRoom ? "0" : "1") +
                                      " alerts=" + (noRoom ? "1" : "0") + "\n");
            // The failed save leaves neither the target nor a temporary in its folder.
            EXPECT_EQ(folderEntries(folder), std::vector<std::string>{});
        }
    }
}

TEST_F(ImageFileInfoTest, RowProgressForwardsOncePerTwoHundredRowsWithinItsRange) {
    Progress progress;
    // The range maps progress into 0.3 to 1.0. lastRow starts at 0, and each call stores its row
    // count there.
    tagProgressRange range{Progress::proc, &progress, 0.3, 1.0, 1000, 0};
    const struct {
        unsigned long done;
        bool called;
    } steps[] = {{100, false}, {199, false}, {250, true}, {399, false}, {1000, true}};
    for (const auto& s : steps) {
        EXPECT_EQ(ProgressProc_RGBImage(s.done, 1000, &range), 1);
        EXPECT_EQ(range.lastRow, s.done);
    }
    // 250 of 1000 rows maps to 0.3 + 0.25 x 0.7 = 0.475, and 1000 maps to 1.0.
    EXPECT_EQ(progress.seen, (std::vector<double>{0.3 + 0.25 * 0.7, 1.0}));
    // Without a range, the call only answers 1.
    EXPECT_EQ(ProgressProc_RGBImage(5, 10, nullptr), 1);
    progress.cancelAt = 0.0;
    range.lastRow = 0;
    // With lastRow reset, 200 rows reach the step; the callback's 0 is passed back as a cancel.
    EXPECT_EQ(ProgressProc_RGBImage(200, 1000, &range), 0);
    EXPECT_TRUE(IsSizeOK(50, 50));
    EXPECT_FALSE(IsSizeOK(49, 1000));
}

TEST_F(ImageFileInfoTest, RawExtensionsComeFromTheUserDefaults) {
    qv::UserDefaults::standard().remove("RawExtensions");
    EXPECT_FALSE(ImageFileInfo::CheckRawExt("/a/b.NEF"));
    // "nef" matches ".NEF", so the extension match ignores case.
    qv::UserDefaults::standard().setStringArray("RawExtensions", {"nef", "cr2"});
    EXPECT_TRUE(ImageFileInfo::CheckRawExt("/a/b.NEF"));
    EXPECT_FALSE(ImageFileInfo::CheckRawExt("/a/b.jpg"));
    // The key is removed again because the standard defaults are shared by all tests.
    qv::UserDefaults::standard().remove("RawExtensions");
}

} // namespace

// A 16-bit TIFF taller than a band of rows, saved through tone tables and a matrix and read back
// through others, holds in every row exactly what the one-row-at-a-time cursors give: rows are
// converted on the worker pool, a band at a time, and must land in their own places.
TEST_F(ImageFileInfoTest, SixteenBitTiffRowsConvertInPlaceAcrossBands) {
    constexpr int kW = 53; // the narrowest side a listable image may have is 50
    constexpr int kH = 601;
    // 601 rows span more than one band, so rows from several bands go through the pool.
    CRGBImage tall(kW, kH);
    {
        RGBColor* p = tall.Lock();
        for (int i = 0; i < kW * kH; ++i) {
            p[i] = RGBColor{uint16_t(i * 7), uint16_t(i / kW * 100), uint16_t(65535 - i * 3)};
        }
        tall.Unlock();
    }
    std::vector<unsigned short> squeeze(65536);
    for (int i = 0; i < 65536; ++i) {
        // Maps every input into 1000 to 22845, so every value changes and an untranslated row
        // would show.
        squeeze[i] = static_cast<unsigned short>(i / 3 + 1000);
    }
    CRGBGammaTable tables;
    tables.m_RTable.SetTable(squeeze.data(), 65536);
    tables.m_GTable.SetTable(squeeze.data(), 65536);
    tables.m_BTable.SetTable(squeeze.data(), 65536);
    const double mix[9] = {0.5, 0.5, 0, 0, 1, 0, 0.25, 0, 0.75};
    CRGBMatrix matrix{CStdMatrix(3, 3, mix)};

    const std::string path = dir.file("tall.tif");
    _tagImageExFileInfo info{ImageFileInfo::kType16BitTiff, kW, kH, 72, 72};
    out.SetMainImageInfo(info);
    out.SetFileName(path);
    out.SetFileType(ImageFileInfo::kType16BitTiff);
    // Save takes the matrix before the tables; Load below takes the tables first.
    ASSERT_TRUE(out.Save(&tall, &matrix, &tables, nullptr, nullptr, nullptr));

    CTiffFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), OpenModeRead));
    ASSERT_TRUE(reader.ReadHeader());
    CReadRGBImage expected(&tall, &matrix, &tables, nullptr, nullptr);
    std::vector<RGBColor> saved(kW), want(kW);
    for (int r = 0; r < kH; ++r) {
        ASSERT_TRUE(reader.GetLine(static_cast<uint32_t>(r), saved, 0, kW));
        expected.SetCurrentPos(0, r);
        // The cursor converts one row on its own, giving the reference the banded save must match.
        expected.ReadPixel(want.data(), kW);
        ASSERT_EQ(std::memcmp(saved.data(), want.data(), sizeof(RGBColor) * kW), 0) << "row " << r;
    }
    // The reader is closed here and reopened below to read the rows again from the start.
    reader.Close();

    ImageFileInfo back;
    ASSERT_TRUE(back.GetFileInfo(path));
    CRGBImage loaded;
    int cancel = 0;
    ASSERT_TRUE(back.Load(&loaded, &tables, &matrix, nullptr, nullptr, nullptr, nullptr, &cancel, 1));
    CRGBImage reference(kW, kH);
    // Writing the saved rows one at a time through the same tables and matrix builds the reference
    // for Load.
    CWriteRGBImage writer(&reference, &tables, &matrix);
    ASSERT_TRUE(reader.Open(path.c_str(), OpenModeRead));
    ASSERT_TRUE(reader.ReadHeader());
    for (int r = 0; r < kH; ++r) {
        ASSERT_TRUE(reader.GetLine(static_cast<uint32_t>(r), saved, 0, kW));
        writer.SetCurrentPos(0, r);
        writer.WritePixel(saved.data(), kW);
    }
    const RGBColor* a = loaded.Lock();
    const RGBColor* b = reference.Lock();
    EXPECT_EQ(std::memcmp(a, b, sizeof(RGBColor) * kW * kH), 0);
    loaded.Unlock();
    reference.Unlock();
}

namespace {

// A 50 x 300 16-bit RGB file of one-row strips, stored in the file in the order given.
std::vector<uint8_t> oneRowStrips(const std::vector<uint32_t>& fileOrder) {
    constexpr uint32_t kW = 50;
    const auto kH = static_cast<uint32_t>(fileOrder.size());
    qv::test::TiffBuilder b(false);
    // blobs[y] is row y's blob, so the offset table lists rows in image order, whatever order the
    // file holds them in.
    std::vector<int> blobs(kH);
    for (uint32_t y : fileOrder) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < kW; ++x) {
            for (uint32_t c = 0; c < 3; ++c) {
                const uint16_t v = qv::test::ref::patternSample16(x, y, c);
                // Each sample is stored low byte first.
                row.push_back(uint8_t(v));
                row.push_back(uint8_t(v >> 8));
            }
        }
        blobs[y] = b.addBlob(row);
    }
    std::vector<qv::test::TiffBuilder::Value> offsets;
    for (uint32_t y = 0; y < kH; ++y) {
        offsets.push_back({0, blobs[y]});
    }
    // These are the standard TIFF tags for width, height and bits per sample, followed by no
    // compression, RGB, strip offsets, three samples, one row per strip and strip byte counts.
    // Type 3 is SHORT and type 4 is LONG.
    b.shortEntry(256, kW);
    b.shortEntry(257, static_cast<uint16_t>(kH));
    b.entry(258, 3, {{16}, {16}, {16}});
    b.shortEntry(259, 1);
    b.shortEntry(262, 2);
    b.entry(273, 4, offsets);
    b.shortEntry(277, 3);
    b.longEntry(278, 1);
    // Each strip is one row: 50 pixels x 3 samples x 2 bytes = 300.
    b.entry(279, 4, std::vector<qv::test::TiffBuilder::Value>(kH, {kW * 6}));
    return b.build(qv::test::TiffBuilder::Placement::DataFirst);
}

} // namespace

// The open reads the strips front to back in the file, wherever the table lists them: every
// row lands in its own place, and the progress still comes every 200 rows read.
TEST_F(ImageFileInfoTest, SixteenBitLoadPutsStripsStoredOutOfOrderInTheirPlace) {
    constexpr uint32_t kH = 300;
    std::vector<uint32_t> inOrder(kH);
    std::iota(inOrder.begin(), inOrder.end(), 0u);
    std::vector<uint32_t> lastFirst(inOrder.rbegin(), inOrder.rend());
    std::vector<uint32_t> shuffled = inOrder;
    // The fixed seed makes the shuffled order the same on every run.
    std::mt19937 random(11);
    std::shuffle(shuffled.begin(), shuffled.end(), random);

    auto load = [&](const std::vector<uint32_t>& order, const char* name, CRGBImage& loaded,
                    Progress& progress) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(writeBytes(path, oneRowStrips(order)));
        ImageFileInfo record;
        ASSERT_TRUE(record.GetFileInfo(path));
        ASSERT_EQ(record.GetFileType(), ImageFileInfo::kType16BitTiff);
        int cancel = 0;
        ASSERT_TRUE(record.Load(&loaded, nullptr, nullptr, nullptr, nullptr, Progress::proc,
                                &progress, &cancel, 1));
    };
    CRGBImage reference;
    Progress referenceProgress;
    load(inOrder, "in-order.tif", reference, referenceProgress);
    const RGBColor* want = reference.Lock();
    // Rows that differ, so that one out of its place shows.
    ASSERT_NE(std::memcmp(want, want + 299 * 50, 50 * sizeof(RGBColor)), 0);
    for (const auto& [order, name] : {std::pair{&lastFirst, "last-first.tif"},
                                      std::pair{&shuffled, "shuffled.tif"}}) {
        SCOPED_TRACE(name);
        CRGBImage loaded;
        Progress progress;
        load(*order, name, loaded, progress);
        const RGBColor* got = loaded.Lock();
        EXPECT_EQ(std::memcmp(got, want, size_t(50) * kH * sizeof(RGBColor)), 0);
        loaded.Unlock();
        // The reports must match the in-order load, so progress follows rows read, not their
        // position in the file.
        EXPECT_EQ(progress.seen, referenceProgress.seen);
    }
    reference.Unlock();
}

// Runs threads: BatchTest.*
#include "engine/CProjectManage.h"

#include "ProjectFixture.h"
#include "platform/SafeSave.h"
#include "platform/StringTable.h"
#include "platform/codec/ImageCodec.h"
#include "support/ChildProcess.h"
#include "support/FileUtil.h"
#include "support/OpenCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace qv::test;
using qv::Bitmap;
using qv::decodeImageFile;
using qv::encodeJpeg;
namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string text(const char* key) {
    return qv::localizedString(key);
}

// A callback that answers 1 until its n-th call (from 1), then 0.
struct StopAt {
    static long percent(double, void* p) { return static_cast<StopAt*>(p)->next(); }
    static long batch(unsigned long, unsigned long, ImageFileInfo*, short flag, void* p) {
        static_cast<StopAt*>(p)->flags.push_back(flag);
        return static_cast<StopAt*>(p)->next();
    }
    long next() { return ++calls == stopAt ? 0 : 1; }
    int stopAt = -1;
    int calls = 0;
    std::vector<short> flags;
};

class BatchTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        fs::create_directories(outDir);
        project->SetSaveFolder(outDir);
        project->SetFileFormat(3);
        project->SetOpenLogHook([this](const std::string& p) { openedLogs.push_back(p); });
        ASSERT_TRUE(writeFlatImage(dir.file("a.TIF"), false, 120, 450, 200, 120, 40));
        ASSERT_TRUE(writeFlatImage(dir.file("b.JPG"), true, 64, 64, 30, 60, 90));
    }
    std::string log() const { return readFileBytes(outDir + "/Batch_log.txt"); }
    std::string run(CProjectManage::BatchMode mode = CProjectManage::kBatchUseDocs,
                    bool resize = false, long w = 0, long h = 0) {
        project->PreBatch();
        project->Batch(mode, "", resize, w, h);
        project->PostBatch();
        return log();
    }
    const std::string outDir = dir.file("out");
    std::vector<std::string> openedLogs;
};

TEST_F(BatchTest, LogRecordsAFailedOpenAndTheNextImageSaved) {
    files.add(dir.file("missing.jpg"));
    files.add(dir.file("b.JPG"));
    const std::vector<std::string> lines = linesOf(run());
    ASSERT_EQ(lines.size(), 8u) << log();
    EXPECT_EQ(lines[0].rfind(text("IDS_LogStringStart"), 0), 0u);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], dir.file("missing.jpg") + text("IDS_LogStringOpenError"));
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], dir.file("b.JPG") + text("IDS_LogStringOpen"));
    EXPECT_EQ(lines[5], outDir + "/b.JPG" + text("IDS_LogStringSave"));
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7].rfind(text("IDS_LogStringEnd"), 0), 0u);
    EXPECT_EQ(openedLogs, std::vector<std::string>{outDir + "/Batch_log.txt"});
    EXPECT_TRUE(folderEntries(project->GetWorkFolder()).size() == 8u) << "the log was moved";
}

// A fit that fails on its own (here: the working image is held locked) is that image's error,
// logged as not saved; only a stop asked for through the callback ends the log as cancelled.
TEST_F(BatchTest, FailedFitIsLoggedAsTheImagesErrorAndACancelAsACancel) {
    struct Hold {
        static long proc(double percent, void* p) {
            auto* self = static_cast<Hold*>(p);
            if (percent == 0.0 && self->lockImage) self->image->Lock();
            if (percent == 100.0 && self->lockImage) self->image->Unlock();
            return self->answer;
        }
        CRGBImage* image = nullptr;
        bool lockImage = false;
        long answer = 1;
    };
    struct Case {
        const char* name;
        const char* file; // b.JPG takes the direct fit, a.TIF the trimming document
        bool lockImage;
        long answer;
        bool canceled;
    };
    const Case cases[] = {
        {"direct fit fails", "b.JPG", true, 1, false},
        {"trimming fit fails", "a.TIF", true, 1, false},
        {"direct fit stopped", "b.JPG", false, 0, true},
        {"trimming fit stopped", "a.TIF", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.entries.clear();
        files.add(dir.file(c.file));
        files.add(dir.file(c.file == std::string("a.TIF") ? "b.JPG" : "a.TIF"));
        fs::remove_all(outDir);
        fs::create_directories(outDir);
        Hold hold;
        hold.image = &project->m_WorkImage;
        hold.lockImage = c.lockImage;
        hold.answer = c.answer;
        project->SetDocCallback(3, Hold::proc, &hold);
        const std::vector<std::string> lines = linesOf(run(CProjectManage::kBatchFixedDocs, true, 40, 30));
        project->SetDocCallback(3, nullptr, nullptr);
        EXPECT_FALSE(project->m_WorkImage.IsLocking());
        if (c.canceled) {
            ASSERT_EQ(lines.size(), 3u) << log();
            EXPECT_EQ(lines[2].rfind(text("IDS_LogStringCanceled"), 0), 0u);
        } else {
            ASSERT_EQ(lines.size(), 6u) << log();
            EXPECT_EQ(lines[2], dir.file(c.file) + text("IDS_LogStringOpen"));
            EXPECT_EQ(lines[3], text("IDS_LogStringSaveError"));
            EXPECT_EQ(lines[4], "");
            EXPECT_EQ(lines[5].rfind(text("IDS_LogStringEnd"), 0), 0u);
        }
        EXPECT_EQ(folderEntries(outDir), std::vector<std::string>{"Batch_log.txt"});
    }
}

TEST_F(BatchTest, NoCheckedEntryWritesNothing) {
    files.add(dir.file("b.JPG"), false);
    run();
    EXPECT_TRUE(folderEntries(outDir).empty());
    EXPECT_FALSE(fs::exists(project->GetBackupImagePath()));
    EXPECT_TRUE(openedLogs.empty());
}

TEST_F(BatchTest, OutputNamesFollowTheFormatAndNeverReplaceAFile) {
    const struct {
        int format;
        const char* source;
        const char* output;
    } cases[] = {
        {3, "/x/a.TIF", "a.jpeg"},   {3, "/x/b.JPG", "b.JPG"},   {1, "/x/c.jpg", "c.tiff"},
        {2, "/x/d.tif", "d.tif"},    {3, "/x/noext", "noext.jpeg"},
        {3, "/x/taken.jpeg", "taken_00002.jpeg"},
    };
    writeFileBytes(outDir + "/taken.jpeg", "x");
    for (const auto& c : cases) {
        project->SetFileFormat(c.format);
        EXPECT_EQ(project->MakeOutputPath(c.source), outDir + "/" + c.output) << c.source;
    }
}

TEST_F(BatchTest, FixedDocumentsWithResizeFitEveryImageAndShowTheTrimmingStage) {
    struct Flags {
        static void proc(const _tagEnableStage& f, void* p) {
            static_cast<Flags*>(p)->seen.push_back(std::string(f.flags, 7));
        }
        std::vector<std::string> seen;
    } flags;
    project->SetEnableStageCallback(Flags::proc, &flags);
    project->SetFileFormat(1);
    files.add(dir.file("a.TIF"));
    files.add(dir.file("b.JPG"));
    run(CProjectManage::kBatchFixedDocs, true, 400, 300);
    const std::string stage3("\0\0\1\0\0\0\0", 7);
    EXPECT_EQ(flags.seen, (std::vector<std::string>{stage3, stage3}));
    ImageFileInfo a;
    ASSERT_TRUE(a.GetFileInfo(outDir + "/a.TIF"));
    EXPECT_EQ(a.GetFileType(), ImageFileInfo::kType16BitTiff);
    EXPECT_EQ(a.GetWidth(), 80);
    EXPECT_EQ(a.GetHeight(), 300);
    std::vector<unsigned char> saved;
    std::vector<unsigned char> working;
    a.GetICCProfile(saved);
    wcs.GetImage(working);
    EXPECT_EQ(saved, working);
}

// Gradients, a coarse pattern and fine noise, like a photograph, encoded at quality 92.
bool writeTexturedJpeg(const std::string& path, int width, int height) {
    Bitmap bitmap;
    if (!bitmap.create(width, height)) {
        return false;
    }
    uint32_t noise = 99;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.row(y);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = static_cast<int>(noise >> 27) - 16;
            const int wave = (x / 23 + y / 31) % 3 * 40;
            row[3 * x] = static_cast<uint8_t>(std::clamp(x * 200 / width + wave / 2 + n, 0, 255));
            row[3 * x + 1] = static_cast<uint8_t>(std::clamp(y * 200 / height + 30 + n, 0, 255));
            row[3 * x + 2] = static_cast<uint8_t>(std::clamp(wave + 60 + n / 2, 0, 255));
        }
    }
    std::vector<uint8_t> bytes;
    return encodeJpeg(bitmap, 0.92, bytes) && writeBytes(path, bytes);
}

// A fitting batch decodes a JPEG reduced when the smaller image still covers the output with a
// margin, and otherwise fits straight from memory: the size is always the one of the full-size
// path, the pixels equal to it without a reduction and within 1.5 levels on average with one.
TEST_F(BatchTest, FittedImagesMatchTheFullSizePath) {
    project->SetFileFormat(ImageFileInfo::kType8BitTiff);
    ASSERT_TRUE(writeTexturedJpeg(dir.file("t.jpg"), 960, 640));
    const struct {
        const char* file;
        const char* output;
        long boxW, boxH;
        int outW, outH;
        bool exact;
    } cases[] = {
        {"t.jpg", "t.tiff", 100, 100, 100, 67, false},   // decoded at a quarter
        {"t.jpg", "t.tiff", 240, 180, 240, 160, false},  // at half: a quarter is too near 240
        {"t.jpg", "t.tiff", 256, 256, 256, 171, false},  // at half
        {"t.jpg", "t.tiff", 400, 400, 400, 267, true},   // half is too near 400: full size
        {"t.jpg", "t.tiff", 700, 700, 700, 467, true},   // no reduction covers 700
        {"a.TIF", "a.TIF", 50, 50, 13, 50, true},        // not a JPEG
        {"t.jpg", "t.tiff", 2000, 2000, 960, 640, true}, // fits already
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.boxW));
        files.entries.clear();
        files.add(dir.file(c.file));
        fs::remove_all(outDir);
        fs::create_directories(outDir);
        run(CProjectManage::kBatchFixedDocs, true, c.boxW, c.boxH);
        Bitmap fast;
        ASSERT_TRUE(decodeImageFile(outDir + "/" + c.output, fast)) << log();

        // The full-size path: the whole file, then the trimming document's fit.
        auto entry = entryFor(dir.file(c.file));
        signed char cancel = 0;
        ASSERT_EQ(project->Load(entry, 1, &cancel), 1);
        tagBATCHOPTIONPARAM option{3, c.boxW, c.boxH};
        ASSERT_TRUE(project->ApplyStage(3, nullptr, &option, nullptr));
        const std::string refDir = dir.file("ref");
        fs::create_directories(refDir);
        project->SetSaveFolder(refDir);
        std::string refPath;
        ASSERT_EQ(project->Save(entry.get(), 1, -1, &refPath, &cancel), 1);
        project->SetSaveFolder(outDir);
        Bitmap full;
        ASSERT_TRUE(decodeImageFile(refPath, full));
        fs::remove(refPath);

        ASSERT_EQ(fast.width(), c.outW);
        ASSERT_EQ(fast.height(), c.outH);
        ASSERT_EQ(full.width(), c.outW);
        ASSERT_EQ(full.height(), c.outH);
        if (c.exact) {
            EXPECT_EQ(std::memcmp(fast.data(), full.data(), full.byteCount()), 0);
            continue;
        }
        long total = 0;
        int worst = 0;
        for (int y = 0; y < c.outH; ++y) {
            for (int i = 0; i < c.outW * 3; ++i) {
                const int d = std::abs(fast.row(y)[i] - full.row(y)[i]);
                total += d;
                worst = std::max(worst, d);
            }
        }
        const double mean = static_cast<double>(total) / (double(c.outW) * c.outH * 3);
        EXPECT_LE(mean, 1.5) << worst;
        RecordProperty("mean_" + std::to_string(c.boxW), std::to_string(mean));
        RecordProperty("max_" + std::to_string(c.boxW), worst);
        std::printf("reduced decode, box %ld: mean %.3f, max %d levels\n", c.boxW, mean, worst);
    }

    // A file replaced after it was listed is fitted as it is now, not as the list knew it.
    files.entries.clear();
    files.add(dir.file("t.jpg"));
    ASSERT_TRUE(writeTexturedJpeg(dir.file("t.jpg"), 400, 300));
    fs::remove_all(outDir);
    fs::create_directories(outDir);
    run(CProjectManage::kBatchFixedDocs, true, 240, 180);
    Bitmap replaced;
    ASSERT_TRUE(decodeImageFile(outDir + "/t.tiff", replaced)) << log();
    EXPECT_EQ(replaced.width(), 240);
    EXPECT_EQ(replaced.height(), 180);
}

TEST_F(BatchTest, FailedSaveEndsTheBatchWithTheEndLine) {
    // No writer takes format code 4.
    project->SetFileFormat(4);
    files.add(dir.file("b.JPG"));
    files.add(dir.file("a.TIF"));
    StopAt batch;
    project->SetBatchCallback(StopAt::batch, &batch);
    const std::vector<std::string> lines = linesOf(run());
    ASSERT_EQ(lines.size(), 6u) << log();
    EXPECT_EQ(lines[3], text("IDS_LogStringSaveError"));
    EXPECT_EQ(lines[5].rfind(text("IDS_LogStringEnd"), 0), 0u);
    EXPECT_EQ(batch.flags, std::vector<short>{0});
}

TEST_F(BatchTest, CancelFromAnyCallbackEndsWithTheCanceledLine) {
    files.add(dir.file("a.TIF"));
    files.add(dir.file("b.JPG"));
    enum Which { kBatch, kLoad, kSave, kStage };
    const struct {
        Which which;
        int stopAt;
        size_t imagesLogged;
    } cases[] = {
        {kBatch, 2, 1}, {kBatch, 1, 0}, {kLoad, 2, 0}, {kSave, 2, 1}, {kStage, 2, 0},
    };
    for (const auto& c : cases) {
        fs::remove_all(outDir);
        fs::create_directories(outDir);
        StopAt stop;
        stop.stopAt = c.stopAt;
        project->SetBatchCallback(c.which == kBatch ? StopAt::batch : nullptr, &stop);
        project->SetLoadCallback(c.which == kLoad ? StopAt::percent : nullptr, &stop);
        project->SetSaveCallback(c.which == kSave ? StopAt::percent : nullptr, &stop);
        project->SetDocCallback(3, c.which == kStage ? StopAt::percent : nullptr, &stop);
        const std::string written =
            run(c.which == kStage ? CProjectManage::kBatchFixedDocs : CProjectManage::kBatchUseDocs,
                c.which == kStage, 50, 50);
        const std::vector<std::string> lines = linesOf(written);
        ASSERT_FALSE(lines.empty()) << c.which;
        EXPECT_EQ(lines.back().rfind(text("IDS_LogStringCanceled"), 0), 0u) << c.which << written;
        size_t opened = 0;
        for (const std::string& l : lines) {
            opened += l.find(text("IDS_LogStringOpen")) != std::string::npos;
        }
        EXPECT_EQ(opened, c.imagesLogged) << c.which << "\n" << written;
    }
}

TEST_F(BatchTest, LogNameIsMadeUniqueAndKeepsNonAsciiPathsAsTheyAre) {
    writeFileBytes(outDir + "/Batch_log.txt", "earlier");
    const std::string photo = dir.file("写真.jpg");
    fs::copy_file(dir.file("b.JPG"), photo);
    files.add(photo);
    run();
    EXPECT_EQ(log(), "earlier");
    const std::string second = readFileBytes(outDir + "/Batch_log_00002.txt");
    EXPECT_NE(second.find(photo + text("IDS_LogStringOpen")), std::string::npos) << second;
    EXPECT_TRUE(fs::exists(outDir + "/写真.jpg"));
}

TEST_F(BatchTest, ProjectIsUnchangedAfterwardsEvenWithAFolderInTheBackupsPlace) {
    fs::create_directories(project->GetBackupImagePath() + "/blocked");
    auto entry = loadFlat(80, 70, 77);
    project->SwitchStage(7, 2, 0);
    CTrimmingDoc trimming;
    _TrimmingDocData data;
    trimming.GetTrimmingDocData(data);
    data.SizeDPI = 123;
    trimming.SetTrimmingDocData(data);
    project->SetTrimmingDoc(trimming);
    const CRGBImage before = project->m_WorkImage;

    files.add(dir.file("missing.jpg"));
    files.add(dir.file("a.TIF"));
    view.calls.clear();
    run(CProjectManage::kBatchLoadDocs, true, 50, 50);

    EXPECT_EQ(project->GetStage(), 7);
    EXPECT_EQ(project->GetCurrentImageFileInfo(), entry);
    ASSERT_EQ(project->GetWidth(), 80u);
    EXPECT_EQ(std::memcmp(project->m_WorkImage.Lock(), const_cast<CRGBImage&>(before).Lock(),
                          80 * 70 * sizeof(RGBColor)),
              0);
    project->m_WorkImage.Unlock();
    const_cast<CRGBImage&>(before).Unlock();
    _TrimmingDocData after;
    project->m_TrimmingDoc.GetTrimmingDocData(after);
    EXPECT_EQ(after.SizeDPI, 123);
    EXPECT_FALSE(project->NowBatch());
    EXPECT_EQ(view.calls, std::vector<std::string>{"UpdateImageFileBefore:YY"});
}

TEST_F(BatchTest, FailedLoadInUseDocsModeLeavesLaterImagesTheBatchsDocuments) {
    ShiftDoc tone(500);
    project->m_pDocs[4] = &tone;
    project->SetFileFormat(1);
    files.add(dir.file("missing.jpg"));
    files.add(dir.file("a.TIF"));
    run();
    EXPECT_EQ(*tone.shifts, std::vector<uint16_t>{500}) << "not the reset document";
    const std::vector<std::string> lines = linesOf(log());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "shifted"), lines.end()) << log();
}

TEST_F(BatchTest, ParameterDocumentRoundTripsAndRefusesOtherFiles) {
    CTrimmingDoc trimming;
    trimming.Update(1, 1000, 800, 240);
    project->SetTrimmingDoc(trimming);
    const std::string path = dir.file("settings.hbp");
    writeFileBytes(path, "old");
    ASSERT_TRUE(project->SaveDoc(path));
    project->InitDoc();
    ASSERT_TRUE(project->LoadDoc(path));
    _TrimmingDocData back;
    project->m_TrimmingDoc.GetTrimmingDocData(back);
    EXPECT_EQ(back.SizeDPI, 240);

    for (const std::string& other : {std::string("not a list {"), std::string("{ a = b; }")}) {
        writeFileBytes(dir.file("other.hbp"), other);
        EXPECT_FALSE(project->LoadDoc(dir.file("other.hbp")));
        project->m_TrimmingDoc.GetTrimmingDocData(back);
        EXPECT_EQ(back.SizeDPI, 240);
    }
    EXPECT_FALSE(project->LoadDoc(dir.file("absent.hbp")));
    EXPECT_FALSE(project->SaveDoc(dir.file("no/such/folder.hbp")));
    EXPECT_FALSE(project->SaveProject(path));
    EXPECT_TRUE(fs::exists(path));
}

using qv::test::opensDuring;

TEST_F(BatchTest, ParameterFileIsParsedOncePerLoadAndOncePerBatch) {
    const std::string path = dir.file("settings.hbp");
    ASSERT_TRUE(project->SaveDoc(path));
    EXPECT_EQ(opensDuring(path, [&] { EXPECT_TRUE(project->LoadDoc(path)); }), 1);

    files.add(dir.file("a.TIF"));
    files.add(dir.file("b.JPG"));
    files.add(dir.file("a.TIF"));
    const int opens = opensDuring(path, [&] {
        project->PreBatch();
        project->Batch(CProjectManage::kBatchLoadDocs, path, 0, 0, 0);
        project->PostBatch();
    });
    EXPECT_EQ(opens, 1);
    const std::vector<std::string> lines = linesOf(log());
    ASSERT_EQ(lines.size(), 12u) << log();
    EXPECT_EQ(lines[9], outDir + "/a_00002.jpeg" + text("IDS_LogStringSave"));
}

// A batch killed while it writes an image (here by the file size limit) leaves the log of the
// images before it in the output folder, and no temporary file that outlives the next batch.
TEST_F(BatchTest, AKilledBatchLeavesItsLogSoFarAndNoTemporaries) {
    project->SetFileFormat(1); // 16-bit TIFF: b.JPG takes 25 kB, a.TIF 324 kB
    files.add(dir.file("b.JPG"));
    files.add(dir.file("a.TIF"));
    // Its own program: this one's worker pool may be running, and a forked copy would wait for
    // the pool's workers, which the copy does not have.
    const ProgramRun batch = runProgram(testProgram("batch_child"),
                                        {outDir, "1", std::to_string(100 * 1024),
                                         dir.file("b.JPG"), dir.file("a.TIF")});
    ASSERT_TRUE(batch.killedBy(SIGXFSZ)) << batch.status << (batch.timedOut ? " (timed out)" : "");

    const std::vector<std::string> lines = linesOf(log());
    ASSERT_EQ(lines.size(), 5u) << log();
    EXPECT_EQ(lines[2], dir.file("b.JPG") + text("IDS_LogStringOpen"));
    EXPECT_EQ(lines[3], outDir + "/b.tiff" + text("IDS_LogStringSave"));
    EXPECT_TRUE(fs::exists(outDir + "/b.tiff"));

    run();
    for (const std::string& name : folderEntries(outDir)) {
        EXPECT_NE(name[0], '.') << name;
    }
    EXPECT_TRUE(fs::exists(outDir + "/a.TIF"));
}

// The lines a batch logs when its first image could not be saved and the batch stopped there.
std::vector<std::string> failedSaveLog(const std::string& image) {
    return {
        text("IDS_LogStringStart"),     "", image + text("IDS_LogStringOpen"),
        text("IDS_LogStringSaveError"), "", text("IDS_LogStringEnd"),
    };
}

// The log's lines with the times cut off the first and last.
std::vector<std::string> untimed(std::vector<std::string> lines) {
    for (const char* key : {"IDS_LogStringStart", "IDS_LogStringEnd", "IDS_LogStringCanceled"}) {
        for (std::string& line : lines) {
            if (line.rfind(text(key), 0) == 0) {
                line = text(key);
            }
        }
    }
    return lines;
}

// An output that runs out of room (the file size limit of a program of its own, with SIGXFSZ
// ignored, so that the write fails as on a full disk) gives the save-failed alert once in every
// format, leaves neither the image nor a temporary, is logged as not saved and ends the batch.
TEST_F(BatchTest, AnOutputWithoutRoomIsReportedInEveryFormatAndEndsTheBatch) {
    ASSERT_TRUE(writeTexturedJpeg(dir.file("photo.jpg"), 400, 300));
    const std::string photo = dir.file("photo.jpg");
    // Room for the log, not for any of the outputs (the smallest, the JPEG, takes some 50 kB).
    const std::string limit = std::to_string(16 * 1024);
    for (int format :
         {ImageFileInfo::kTypeJpeg, ImageFileInfo::kType8BitTiff, ImageFileInfo::kType16BitTiff}) {
        SCOPED_TRACE("format " + std::to_string(format));
        fs::remove_all(outDir);
        fs::create_directories(outDir);
        const ProgramRun batch =
            runProgram(testProgram("batch_child"), {"--no-room", outDir, std::to_string(format),
                                                    limit, photo, dir.file("b.JPG")});
        ASSERT_TRUE(batch.exitedWith(0)) << batch.status << (batch.timedOut ? " (timed out)" : "");
        EXPECT_EQ(batch.output, "alerts=1\n");
        EXPECT_EQ(untimed(linesOf(log())), failedSaveLog(photo)) << log();
        EXPECT_EQ(folderEntries(outDir), std::vector<std::string>{"Batch_log.txt"});
    }
}

// A mounted file system of its own, removed again however the test ends; none when this
// process may not mount one.
class SmallTmpfs {
public:
    SmallTmpfs(const std::string& where, const char* size) : m_where(where) {
        fs::create_directories(where);
        const std::string options = std::string("size=") + size;
        m_mounted =
            ::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallTmpfs() {
        if (m_mounted && ::umount(m_where.c_str()) != 0) {
            ::umount2(m_where.c_str(), MNT_DETACH);
        }
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool mounted() const { return m_mounted; }

private:
    std::string m_where;
    bool m_mounted = false;
};

// Writes a file at path until the file system has no byte left.
bool fillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // Whole pages first, then the bytes left in the last one.
    const std::vector<char> page(4096, 'f');
    for (size_t chunk : {page.size(), size_t(1)}) {
        while (::write(fd, page.data(), chunk) == static_cast<ssize_t>(chunk)) {
        }
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

// One photo batched into a full file system of 1 MB: the save-failed alert in every format, no
// output and no temporary; the log, which cannot be written either, never names the photo saved.
TEST_F(BatchTest, APhotoBatchedIntoAFullFileSystemGivesTheSaveFailedAlert) {
    ASSERT_TRUE(writeTexturedJpeg(dir.file("photo.jpg"), 400, 300));
    const std::string photo = dir.file("photo.jpg");
    const std::string full = dir.file("full");
    const SmallTmpfs tmpfs(full, "1m");
    if (!tmpfs.mounted()) {
        GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
    }
    ASSERT_TRUE(fillUp(full + "/filler"));
    std::vector<std::string> alerts;
    ImageFileInfo::SetNotSavePathErrorHook([&](const std::string& p) { alerts.push_back(p); });
    struct ResetHook {
        ~ResetHook() { ImageFileInfo::SetNotSavePathErrorHook(nullptr); }
    } resetHook;
    project->SetSaveFolder(full);
    files.add(photo);
    for (int format :
         {ImageFileInfo::kTypeJpeg, ImageFileInfo::kType8BitTiff, ImageFileInfo::kType16BitTiff}) {
        SCOPED_TRACE("format " + std::to_string(format));
        alerts.clear();
        openedLogs.clear();
        project->SetFileFormat(format);
        run();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].rfind(full + "/photo.", 0), 0u) << alerts[0];
        ASSERT_EQ(openedLogs.size(), 1u);
        const std::string written = readFileBytes(openedLogs[0]);
        EXPECT_EQ(written.find(text("IDS_LogStringSave")), std::string::npos) << written;
        for (const std::string& name : folderEntries(full)) {
            EXPECT_TRUE(name == "filler" || name.rfind("Batch_log", 0) == 0) << name;
        }
    }
}

} // namespace

namespace {

// What a batch over the list files wrote, decoded, by output name.
std::vector<Bitmap> outputsOf(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<Bitmap> out;
    for (const std::string& name : names) {
        Bitmap b;
        decodeImageFile(folder + "/" + name, b);
        out.push_back(std::move(b));
    }
    return out;
}

} // namespace

// Images decoded ahead on the worker pool (whole or reduced, several at once, with a TIFF in
// between that is read the ordinary way) come out exactly as each image does in a batch of its
// own, where nothing is decoded ahead.
TEST_F(BatchTest, ImagesDecodedAheadComeOutAsInABatchOfTheirOwn) {
    project->SetFileFormat(ImageFileInfo::kType8BitTiff);
    ASSERT_TRUE(writeTexturedJpeg(dir.file("j0.jpg"), 960, 640));
    ASSERT_TRUE(writeTexturedJpeg(dir.file("j1.jpg"), 500, 700));
    ASSERT_TRUE(writeTexturedJpeg(dir.file("j2.jpg"), 333, 222));
    const std::vector<std::string> inputs = {"j0.jpg", "a.TIF", "j1.jpg", "j2.jpg", "b.JPG"};
    const std::vector<std::string> outputs = {"j0.tiff", "a.TIF", "j1.tiff", "j2.tiff",
                                              "b.tiff"};
    const struct {
        const char* name;
        CProjectManage::BatchMode mode;
        bool resize;
        long boxW, boxH;
    } cases[] = {
        {"full size, documents fixed", CProjectManage::kBatchFixedDocs, false, 0, 0},
        {"full size, documents as they are", CProjectManage::kBatchUseDocs, false, 0, 0},
        {"fitted, each at its own reduction", CProjectManage::kBatchFixedDocs, true, 150, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files.entries.clear();
        for (const std::string& in : inputs) {
            files.add(dir.file(in));
        }
        fs::remove_all(outDir);
        fs::create_directories(outDir);
        run(c.mode, c.resize, c.boxW, c.boxH);
        const std::vector<Bitmap> together = outputsOf(outDir, outputs);

        for (size_t k = 0; k < inputs.size(); ++k) {
            files.entries.clear();
            files.add(dir.file(inputs[k]));
            fs::remove_all(outDir);
            fs::create_directories(outDir);
            run(c.mode, c.resize, c.boxW, c.boxH);
            const std::vector<Bitmap> alone = outputsOf(outDir, {outputs[k]});
            ASSERT_FALSE(alone[0].empty()) << inputs[k] << "\n" << log();
            ASSERT_EQ(together[k].width(), alone[0].width()) << inputs[k];
            ASSERT_EQ(together[k].height(), alone[0].height()) << inputs[k];
            EXPECT_EQ(std::memcmp(together[k].data(), alone[0].data(), alone[0].byteCount()), 0)
                << inputs[k];
        }
    }
}

namespace {

// Listed photos re-exported before the batch come out with the profile they carry now, read
// whole, decoded ahead on the worker pool, or decoded reduced for a fit; one re-exported again
// while the batch runs comes out with the profile of the pixels decoded. Every version shows the
// same grey, so a profile from another version shows as a wrong value.
TEST_F(BatchTest, RewrittenFilesComeOutWithTheProfileTheyCarryNow) {
    ImageFileInfo::SetFileStampMargin(qv::kFileStampSettleNs);
    project->SetFileFormat(ImageFileInfo::kType8BitTiff);
    const std::vector<PictureVersion> versions = sameGreyVersions();
    constexpr int kSide = 400;
    const struct {
        const char* name;
        CProjectManage::BatchMode mode;
        bool resize;
        int outSide;
    } cases[] = {
        {"full size", CProjectManage::kBatchUseDocs, false, kSide},
        // 1/2 of 400 covers 100 with the margin: the fit starts from a reduced decode.
        {"fitted from a reduced decode", CProjectManage::kBatchFixedDocs, true, 100},
    };
    // The first image is decoded by the batch itself, the next ones ahead of it.
    const char* names[] = {"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg"};
    const int now[] = {1, 2, 1, 2};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files.entries.clear();
        for (const char* name : names) {
            ASSERT_TRUE(writeVersion(dir.file(name), PictureFormat::Jpeg, versions[0], kSide));
            files.add(dir.file(name));
        }
        for (size_t i = 0; i < std::size(names); ++i) {
            ASSERT_TRUE(writeVersion(dir.file(names[i]), PictureFormat::Jpeg,
                                     versions[size_t(now[i])], kSide));
        }
        // The last photo changes once more as the batch reaches it, by when it may have been
        // decoded ahead already.
        struct Rewrite {
            std::string path;
            const PictureVersion* version;
        } rewrite{dir.file(names[3]), &versions[0]};
        project->SetBatchCallback(
            [](unsigned long index, unsigned long, ImageFileInfo*, short, void* p) {
                const auto* r = static_cast<const Rewrite*>(p);
                if (index == 3) {
                    writeVersion(r->path, PictureFormat::Jpeg, *r->version, kSide);
                }
                return 1L;
            },
            &rewrite);
        fs::remove_all(outDir);
        fs::create_directories(outDir);
        run(c.mode, c.resize, 100, 100);
        project->SetBatchCallback(nullptr, nullptr);
        for (const char* name : names) {
            const std::string output = fs::path(name).replace_extension(".tiff").string();
            Bitmap out;
            ASSERT_TRUE(decodeImageFile(outDir + "/" + output, out)) << log();
            ASSERT_EQ(out.width(), c.outSide) << name;
            const uint8_t* centre = out.row(c.outSide / 2) + 3 * (c.outSide / 2);
            EXPECT_NEAR(centre[0], kSameGreySrgb, 3) << name;
        }
    }
}

// A bitmap decoded ahead is converted with the profile in its own bytes, whatever the record
// held when it was listed and whatever the file holds by the time it is loaded.
TEST_F(BatchTest, ADecodedAheadBitmapIsConvertedWithItsOwnProfile) {
    ImageFileInfo::SetFileStampMargin(qv::kFileStampSettleNs);
    const std::vector<PictureVersion> versions = sameGreyVersions();
    const struct {
        const char* name;
        int listed, decoded, fileNow;
        int scaleDenom;
    } cases[] = {
        {"rewritten before the decode", 0, 1, 1, 1},
        {"rewritten after the decode", 0, 0, 1, 1},
        {"reduced, its profile gone since", 1, 0, 2, 2},
        {"reduced, rewritten before the decode", 2, 1, 1, 4},
    };
    const std::string path = dir.file("ahead.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeVersion(path, PictureFormat::Jpeg, versions[size_t(c.listed)], 200));
        auto entry = entryFor(path);
        ASSERT_TRUE(writeVersion(path, PictureFormat::Jpeg, versions[size_t(c.decoded)], 200));
        CImageEx ahead;
        ASSERT_EQ(c.scaleDenom == 1 ? ahead.Load(path.c_str())
                                    : ahead.LoadReducedJpeg(path.c_str(), c.scaleDenom),
                  0);
        ASSERT_TRUE(writeVersion(path, PictureFormat::Jpeg, versions[size_t(c.fileNow)], 200));
        signed char cancel = 0;
        ASSERT_EQ(project->LoadEntry(entry, 1, c.scaleDenom, &cancel, &ahead), 1);
        ASSERT_EQ(project->m_WorkImage.GetWidth(), uint32_t(200 / c.scaleDenom));
        const RGBColor pixel = project->m_WorkImage.Lock()[10];
        project->m_WorkImage.Unlock();
        EXPECT_NEAR(pixel.red, kSameGreyLinear, kSameGreyLinearTolerance);
    }
}

} // namespace

namespace {

// The lines of a batch log that name a saved output, as the output paths.
std::vector<std::string> savedPaths(const std::string& logText) {
    const std::string saved = text("IDS_LogStringSave");
    std::vector<std::string> paths;
    for (const std::string& line : linesOf(logText)) {
        if (line.size() > saved.size() &&
            line.compare(line.size() - saved.size(), saved.size(), saved) == 0) {
            paths.push_back(line.substr(0, line.size() - saved.size()));
        }
    }
    return paths;
}

// Another writer puts a file at the name the batch chose for its output, after the choice and
// before the output is in place (the save's first progress report comes in between). That file
// is kept as it is, and the output goes to the next free name, which the log names.
TEST_F(BatchTest, AFileThatAppearsAtTheOutputNameWhileTheBatchWritesIsKept) {
    struct Intruder {
        static long proc(double, void* p) {
            auto* self = static_cast<Intruder*>(p);
            if (!self->done) {
                self->done = true;
                writeFileBytes(self->path, self->bytes);
            }
            return 1;
        }
        std::string path;
        std::string bytes;
        bool done = false;
    };
    const struct {
        const char* name;
        int format;
        bool namedTemporaries;
        const char* chosen;
        const char* written;
        int type;
    } cases[] = {
        {"JPEG, unnamed temporary", 3, false, "b.JPG", "b_00002.JPG", ImageFileInfo::kTypeJpeg},
        {"JPEG, named temporary", 3, true, "b.JPG", "b_00002.JPG", ImageFileInfo::kTypeJpeg},
        {"16-bit TIFF, unnamed temporary", 1, false, "b.tiff", "b_00002.tiff",
         ImageFileInfo::kType16BitTiff},
        {"16-bit TIFF, named temporary", 1, true, "b.tiff", "b_00002.tiff",
         ImageFileInfo::kType16BitTiff},
    };
    files.add(dir.file("b.JPG"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(outDir);
        fs::create_directories(outDir);
        qv::SafeSave::useNamedTemporaries(c.namedTemporaries);
        project->SetFileFormat(c.format);
        Intruder intruder{outDir + "/" + c.chosen, std::string("another writer's \0file", 22)};
        project->SetSaveCallback(Intruder::proc, &intruder);
        run();
        project->SetSaveCallback(nullptr, nullptr);
        qv::SafeSave::useNamedTemporaries(false);

        EXPECT_TRUE(intruder.done);
        EXPECT_TRUE(readFileBytes(intruder.path) == intruder.bytes)
            << "the other writer's file was replaced";
        EXPECT_EQ(savedPaths(log()), std::vector<std::string>{outDir + "/" + c.written}) << log();
        ImageFileInfo output;
        ASSERT_TRUE(output.GetFileInfo(outDir + "/" + c.written));
        EXPECT_EQ(output.GetFileType(), c.type);
        EXPECT_EQ(output.GetWidth(), 64);
        EXPECT_EQ(folderEntries(outDir),
                  (std::vector<std::string>{"Batch_log.txt", c.chosen, c.written}));
    }
}

// The single-image save writes where the user chose, over a file that is there.
TEST_F(BatchTest, ASaveToAChosenFileReplacesIt) {
    loadFlat(64, 60, 90);
    const std::string chosen = outDir + "/chosen.jpg";
    writeFileBytes(chosen, "the user chose to replace this");
    project->SaveCurrentImage(chosen, 3, 90);
    Bitmap saved;
    ASSERT_TRUE(decodeImageFile(chosen, saved));
    EXPECT_EQ(saved.width(), 64);
    EXPECT_EQ(folderEntries(outDir), std::vector<std::string>{"chosen.jpg"});
}

// Two batches of photos with the same names write into one folder at once (two windows of the
// program). Each waits for the other after choosing every output's name, so both choose the
// same free name every time: every output is kept, and each log names the files it wrote.
TEST_F(BatchTest, ConcurrentBatchesIntoOneFolderKeepEveryOutput) {
    constexpr int kPhotos = 12;
    // Meets the other batch once per image; a batch that has stopped is not waited for long.
    struct Rendezvous {
        static long proc(double percent, void* p) {
            auto* self = static_cast<std::pair<Rendezvous*, int>*>(p);
            if (percent == 0.0) {
                self->first->meet(self->second);
            }
            return 1;
        }
        void meet(int side) {
            std::unique_lock lock(mutex);
            const int round = ++arrived[side];
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(10),
                             [&] { return arrived[1 - side] >= round; });
        }
        std::mutex mutex;
        std::condition_variable changed;
        int arrived[2] = {0, 0};
    } rendezvous;

    const uint8_t reds[2] = {200, 40};
    FakeFileView lists[2];
    for (int side = 0; side < 2; ++side) {
        const std::string folder = dir.file("photos" + std::to_string(side));
        fs::create_directories(folder);
        for (int i = 1; i <= kPhotos; ++i) {
            const std::string path = folder + (i < 10 ? "/img0" : "/img") + std::to_string(i) + ".jpg";
            ASSERT_TRUE(writeFlatImage(path, true, 64, 64, reds[side], 100, 100));
            lists[side].add(path);
        }
    }
    CColorProfile otherWcs;
    ASSERT_TRUE(otherWcs.Creat(srgbPath, 0));
    auto otherDisplay = std::make_shared<CColorProfile>();
    ASSERT_TRUE(otherDisplay->Creat(srgbPath, 0));
    RecordingImageView otherView;
    TestProject other;
    other.SetImageView(&otherView);
    ASSERT_TRUE(other.NewProject(&otherWcs, &otherWcs, otherDisplay));
    CProjectManage* projects[2] = {project.get(), &other};
    std::pair<Rendezvous*, int> sides[2] = {{&rendezvous, 0}, {&rendezvous, 1}};
    std::string logs[2];
    for (int side = 0; side < 2; ++side) {
        projects[side]->SetFileView(&lists[side]);
        projects[side]->SetSaveFolder(outDir);
        projects[side]->SetFileFormat(3);
        projects[side]->SetSaveCallback(Rendezvous::proc, &sides[side]);
        projects[side]->SetOpenLogHook([&logs, side](const std::string& p) { logs[side] = p; });
    }
    std::thread batches[2];
    for (int side = 0; side < 2; ++side) {
        batches[side] = std::thread([&projects, side] {
            projects[side]->PreBatch();
            projects[side]->Batch(CProjectManage::kBatchUseDocs, "", 0, 0, 0);
            projects[side]->PostBatch();
        });
    }
    for (std::thread& t : batches) {
        t.join();
    }
    project->SetFileView(&files);

    std::set<std::string> written;
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        ASSERT_FALSE(logs[side].empty());
        const std::vector<std::string> saved = savedPaths(readFileBytes(logs[side]));
        EXPECT_EQ(saved.size(), size_t(kPhotos)) << readFileBytes(logs[side]);
        for (const std::string& path : saved) {
            EXPECT_TRUE(written.insert(path).second) << path << " is named by both logs";
            Bitmap out;
            ASSERT_TRUE(decodeImageFile(path, out)) << path;
            EXPECT_NEAR(out.row(32)[3 * 32], reds[side], 4) << path << " holds the other's photo";
        }
    }
    EXPECT_EQ(written.size(), size_t(2 * kPhotos));
    // The photos and the two logs.
    EXPECT_EQ(folderEntries(outDir).size(), size_t(2 * kPhotos + 2));
}

} // namespace

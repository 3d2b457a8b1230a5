#include "engine/CProjectManage.h"

#include "ProjectFixture.h"
#include "platform/StringTable.h"
#include "support/FileUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <cstring>

namespace {

using namespace qv::test;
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

} // namespace

/*
 * Tests ImageListFile Save and Load against real files in a temporary folder. Entries point at
 * small JPEGs written by the test so they pass the loader's checks. Damaged lists are written key
 * by key through CIniFile to check which entries Load keeps and which paths it reports as not
 * found. Load returns readable, cancelled, entries, notFound and sort. Kept entries are renumbered
 * 0, 1, 2 by their position in the file. The huge-count and memory tests run the load in separate
 * child programs under limits and check their output.
 */
#include "shell/ImageListFile.h"

#include "engine/ImageFileInfo.h"
#include "foundation/CIniFile.h"

#include "support/ChildProcess.h"
#include "support/FileUtil.h"
#include "support/ReadAllowance.h"
#include "support/ReadProbe.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using qv::ImageListFile;
using qv::ImageListSort;

// The no-LUT title passed to Load, which gives it to entries whose LUT name matches no known
// table.
const char* const kNoLut = "(no LUT)";
// The section the list keys live in, taken from the class so that key-level reads and writes here
// hit the same section Load and Save use.
constexpr const char* kSection = ImageListFile::kSection;

class ImageListFileTest : public testing::Test {
protected:
    // A 64 x 64 JPEG: large enough for the list's 50-pixel rule.
    std::string image(const std::string& name) {
        const std::string path = dir.file(name);
        qv::test::JpegLayout layout;
        layout.width = 64;
        layout.height = 64;
        EXPECT_TRUE(qv::test::writeBytes(path, qv::test::writeJpeg(layout)));
        return path;
    }

    // Reads the real file's info, then stores the number as ParamA, the check flag as ParamB and
    // the LUT name.
    std::shared_ptr<ImageFileInfo> entry(const std::string& path, long number, char check,
                                         const std::string& lut) {
        auto e = std::make_shared<ImageFileInfo>();
        EXPECT_TRUE(e->GetFileInfo(path));
        e->SetParamA(number);
        e->SetParamB(check);
        e->SetLutName(lut);
        return e;
    }

    // Each test has its own folder, and dir.file gives a path inside it.
    qv::test::TempDir dir;
};

TEST_F(ImageListFileTest, SavedListLoadsWithItsOrderChecksLutsAndSortRenumbered) {
    const std::vector<std::string> luts = {"Warm", "Cool"};
    const std::string a = image("a.jpg"), b = image("b.jpg"), c = image("c.jpg");
    // Stored numbers out of order: the file's order is what counts.
    std::vector<std::shared_ptr<ImageFileInfo>> list = {
        entry(c, 7, 1, "Cool"), entry(a, 2, 0, kNoLut), entry(b, 0, 1, "Warm")};
    ImageListSort sort;
    // Mode 2 and upDown[3] = 2 must round-trip. upDown[0] keeps its default and must load as 1.
    sort.mode = 2;
    sort.upDown[3] = 2;
    const std::string path = dir.file("list.qvl");
    ASSERT_TRUE(ImageListFile::Save(path, sort, list));

    const auto loaded = ImageListFile::Load(path, luts, kNoLut);
    EXPECT_TRUE(loaded.readable);
    EXPECT_TRUE(loaded.notFound.empty());
    EXPECT_EQ(loaded.sort.mode, 2);
    EXPECT_EQ(loaded.sort.upDown[0], 1);
    EXPECT_EQ(loaded.sort.upDown[3], 2);
    ASSERT_EQ(loaded.entries.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded.entries[i]->GetFileName(), list[i]->GetFileName());
        EXPECT_EQ(loaded.entries[i]->GetParamB(), list[i]->GetParamB());
        EXPECT_EQ(loaded.entries[i]->GetLutName(), list[i]->GetLutName());
        EXPECT_EQ(loaded.entries[i]->GetParamA(), static_cast<long>(i));
        // The file type is found again on load, from the JPEG on disk.
        EXPECT_EQ(loaded.entries[i]->GetFileType(), ImageFileInfo::kTypeJpeg);
    }
    // The store reads the file as its own: the version and the keys are where it expects them.
    CIniFile ini(path);
    // The raw keys: the version string, and per entry ImageFile, a five-digit position and a
    // suffix. The stored No is the entry's own number, 7 for c at position 0, even though Load
    // renumbers. Position 2 is b, with LUT Warm.
    EXPECT_EQ(ini.ReadString(kSection, "Ver", ""), "3.0");
    EXPECT_EQ(ini.ReadInt(kSection, "ImageFile00000_No", -5), 7);
    EXPECT_EQ(ini.ReadString(kSection, "ImageFile00002_Lut", ""), "Warm");
}

// Files written key by key through the store, the way another writer of the format would.
TEST_F(ImageListFileTest, DamagedListsKeepWhatTheRulesAccept) {
    const std::string a = image("a.jpg"), b = image("b.jpg"), c = image("c.jpg");
    const std::string gone = dir.file("gone.jpg");
    struct Key {
        std::string key;
        std::string text; // written as a string
        bool isInt;
        int value;
    };
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::vector<std::string> loaded;
        std::vector<std::string> notFound;
        int sortMode;
        int upDown1;
        std::vector<std::string> luts;
    };
    // Builds one entry's keys. Name is always written, No is left out when no is -99, and Lut is
    // written only when it is not null. For example, ent(1, b, -99, nullptr) writes only
    // ImageFile00001_Name.
    auto ent = [](int i, const std::string& path, int no, const char* lut) {
        char p[16];
        std::snprintf(p, sizeof p, "ImageFile%05d_", i);
        std::vector<Key> k = {{std::string(p) + "Name", path, false, 0}};
        if (no != -99) k.push_back({std::string(p) + "No", "", true, no});
        if (lut) k.push_back({std::string(p) + "Lut", lut, false, 0});
        return k;
    };
    auto join = [](std::initializer_list<std::vector<Key>> parts) {
        std::vector<Key> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Key count3{"ImageFile_Count", "", true, 3};
    // Traces: b has no number and is reported alone, while a and c are kept as 0 and 1. Number -1
    // sends a to notFound even though a exists. SortMode 7 and SortUpDown01 0 fall back to 0 and
    // 1. LUT names are matched by case, so both warm and Sepia become the no-LUT title. A count of
    // -4 reads nothing. A count of 1 stops before entry 1.
    const Case cases[] = {
        {"second entry without a number is reported alone",
         join({{count3}, ent(0, a, 0, nullptr), ent(1, b, -99, nullptr), ent(2, c, 2, nullptr)}),
         {a, c}, {b}, 0, 1, {kNoLut, kNoLut}},
        {"negative number and a deleted file are reported",
         join({{count3}, ent(0, a, -1, nullptr), ent(1, gone, 1, nullptr), ent(2, c, 2, nullptr)}),
         {c}, {a, gone}, 0, 1, {kNoLut}},
        {"out-of-range sort values fall back",
         join({{{"SortMode", "", true, 7}, {"SortUpDown01", "", true, 0}, {"ImageFile_Count", "", true, 1}},
               ent(0, a, 0, "Warm")}),
         {a}, {}, 0, 1, {"Warm"}},
        {"an unknown or differently cased LUT is the no-LUT title",
         join({{{"ImageFile_Count", "", true, 2}}, ent(0, a, 0, "warm"), ent(1, b, 1, "Sepia")}),
         {a, b}, {}, 0, 1, {kNoLut, kNoLut}},
        {"a negative count is an empty list without a report",
         join({{{"ImageFile_Count", "", true, -4}}, ent(0, a, 0, nullptr)}), {}, {}, 0, 1, {}},
        {"more entries than the count are ignored",
         join({{{"ImageFile_Count", "", true, 1}}, ent(0, a, 0, nullptr), ent(1, b, 1, nullptr)}),
         {a}, {}, 0, 1, {kNoLut}},
    };
    int n = 0;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const std::string path = dir.file("case" + std::to_string(n++) + ".qvl");
        CIniFile ini(path);
        for (const Key& k : t.keys) {
            if (k.isInt) ini.WriteInt(kSection, k.key, k.value);
            else ini.WriteString(kSection, k.key, k.text);
        }
        // Every case loads with Warm as the only known LUT.
        const auto loaded = ImageListFile::Load(path, {"Warm"}, kNoLut);
        EXPECT_TRUE(loaded.readable);
        ASSERT_EQ(loaded.entries.size(), t.loaded.size());
        for (size_t i = 0; i < t.loaded.size(); ++i) {
            EXPECT_EQ(loaded.entries[i]->GetFileName(), t.loaded[i]);
            EXPECT_EQ(loaded.entries[i]->GetParamA(), static_cast<long>(i));
            // No case writes a check key, so every kept entry must come back checked.
            EXPECT_EQ(loaded.entries[i]->GetParamB(), 1) << "an absent check key means checked";
            EXPECT_EQ(loaded.entries[i]->GetLutName(), t.luts[i]);
        }
        EXPECT_EQ(loaded.notFound, t.notFound);
        EXPECT_EQ(loaded.sort.mode, t.sortMode);
        EXPECT_EQ(loaded.sort.upDown[1], t.upDown1);
    }
}

TEST_F(ImageListFileTest, MissingOrUnreadableFilesGiveAnEmptyList) {
    // A list file that does not exist is still readable: it simply holds no entries.
    const auto missing = ImageListFile::Load(dir.file("none.qvl"), {}, kNoLut);
    EXPECT_TRUE(missing.readable);
    EXPECT_TRUE(missing.entries.empty());
    EXPECT_TRUE(missing.notFound.empty());

    const std::string broken = dir.file("broken.qvl");
    // Text cut off before its closing braces cannot be parsed, so readable is false, with no
    // entries and no report.
    qv::test::writeFileBytes(broken, "{ ImageFileList = { ImageFile_Count = 2; ");
    const auto bad = ImageListFile::Load(broken, {}, kNoLut);
    EXPECT_FALSE(bad.readable);
    EXPECT_TRUE(bad.entries.empty());
    EXPECT_TRUE(bad.notFound.empty());
}

TEST_F(ImageListFileTest, CancelledLoadKeepsTheEntriesReadSoFar) {
    const std::string a = image("a.jpg"), b = image("b.jpg"), c = image("c.jpg");
    const std::string path = dir.file("list.qvl");
    ASSERT_TRUE(ImageListFile::Save(path, {}, {entry(a, 0, 1, kNoLut), entry(b, 1, 1, kNoLut),
                                               entry(c, 2, 1, kNoLut)}));
    std::vector<int> seen;
    // The callback gets (done, count) after each entry, and false stops the load. After entry 1 it
    // records 13 and goes on; after entry 2 it records 23 and stops, so a and b are kept.
    const auto loaded = ImageListFile::Load(path, {}, kNoLut, [&](int done, int count) {
        seen.push_back(done * 10 + count);
        return done < 2;
    });
    EXPECT_TRUE(loaded.cancelled);
    EXPECT_EQ(seen, (std::vector<int>{13, 23}));
    ASSERT_EQ(loaded.entries.size(), 2u);
    EXPECT_EQ(loaded.entries[1]->GetFileName(), b);
}

TEST_F(ImageListFileTest, ShorterListReplacesALongerOneWholly) {
    const std::string a = image("a.jpg"), b = image("b.jpg");
    const std::string path = dir.file("list.qvl");
    ASSERT_TRUE(ImageListFile::Save(path, {}, {entry(a, 0, 1, kNoLut), entry(b, 1, 1, kNoLut)}));
    // Saving one entry over two must leave a count of 1, no key for position 1, and b at position
    // 0.
    ASSERT_TRUE(ImageListFile::Save(path, {}, {entry(b, 0, 0, kNoLut)}));
    CIniFile ini(path);
    EXPECT_EQ(ini.ReadInt(kSection, "ImageFile_Count", -1), 1);
    EXPECT_EQ(ini.ReadString(kSection, "ImageFile00001_Name", "absent"), "absent");
    EXPECT_EQ(ini.ReadString(kSection, "ImageFile00000_Name", ""), b);
}

TEST_F(ImageListFileTest, FailedSaveLeavesTheOldFileAndNoTemporary) {
    const std::string a = image("a.jpg");
    // Root ignores permissions, so the failures are made with the file system's shape.
    const std::string notAFolder = dir.file("plain");
    // A plain file standing where a parent folder should be makes the target path impossible to
    // create.
    qv::test::writeFileBytes(notAFolder, "x");
    EXPECT_FALSE(ImageListFile::Save(notAFolder + "/list.qvl", {}, {entry(a, 0, 1, kNoLut)}));

    const std::string folderTarget = dir.file("taken.qvl");
    // The target is itself a non-empty folder. The save must fail and leave the folder's contents,
    // and the listing of dir shows that no temporary file was left beside it.
    std::filesystem::create_directory(folderTarget);
    qv::test::writeFileBytes(folderTarget + "/keep", "k");
    EXPECT_FALSE(ImageListFile::Save(folderTarget, {}, {entry(a, 0, 1, kNoLut)}));
    EXPECT_EQ(qv::test::readFileBytes(folderTarget + "/keep"), "k");
    EXPECT_EQ(qv::test::folderEntries(dir.path()),
              (std::vector<std::string>{"a.jpg", "plain", "taken.qvl"}));
}

// Every list we save loads again whole, however long: 200,000 entries with paths of 200 bytes.
TEST_F(ImageListFileTest, AListOfTwoHundredThousandLongPathsLoadsWhole) {
    constexpr size_t kEntries = 200000;
    const std::string a = image("a.jpg");
    auto missing = std::make_shared<ImageFileInfo>();
    const std::string longPath = dir.file(std::string(200, 'p') + ".jpg");
    missing->SetFileName(longPath);
    missing->SetLutName(kNoLut);
    // 199,999 copies of one entry for a missing 200-byte path, followed by one real image. Each
    // copy must be reported in notFound, and the real image is the only entry kept.
    std::vector<std::shared_ptr<ImageFileInfo>> list(kEntries - 1, missing);
    list.push_back(entry(a, 0, 1, kNoLut));
    const std::string path = dir.file("long.qvl");
    ASSERT_TRUE(ImageListFile::Save(path, {}, list));
    list.clear();

    const auto loaded = ImageListFile::Load(path, {}, kNoLut);
    EXPECT_TRUE(loaded.readable);
    EXPECT_EQ(loaded.notFound.size(), kEntries - 1);
    EXPECT_EQ(loaded.notFound.back(), longPath);
    ASSERT_EQ(loaded.entries.size(), 1u);
    EXPECT_EQ(loaded.entries[0]->GetFileName(), a);
}

// The count is only the file's word: the loader walks the entries the file holds, so a count
// of 2^31 - 1 neither takes time nor memory without end.
TEST_F(ImageListFileTest, AHugeCountWalksOnlyTheEntriesPresent) {
    const std::string a = image("a.jpg"), b = image("b.jpg"), c = image("c.jpg");
    const std::string path = dir.file("huge.qvl");
    CIniFile ini(path);
    ini.BeginBatch();
    // The count claims 2^31 - 1 entries, but only positions 0, 7 and 100000 exist. The child must
    // report a count of 3 in its progress lines and keep a, b, c in that order.
    ini.WriteInt(kSection, "ImageFile_Count", 2147483647);
    ini.WriteString(kSection, "ImageFile00000_Name", a);
    ini.WriteInt(kSection, "ImageFile00000_No", 0);
    ini.WriteString(kSection, "ImageFile00007_Name", b);
    ini.WriteInt(kSection, "ImageFile00007_No", 1);
    // Past five digits a position is written without leading zeros.
    ini.WriteString(kSection, "ImageFile100000_Name", c);
    ini.WriteInt(kSection, "ImageFile100000_No", 2);
    // Not the keys a writer forms for positions 8 and 9.
    ini.WriteString(kSection, "ImageFile008_Name", b);
    ini.WriteString(kSection, "ImageFile000009_Name", b);
    ASSERT_EQ(ini.CommitBatch(), 1);
    // The load runs in a program of its own under the memory limit: this process runs Qt's
    // threads and the worker pool, which a forked copy of it would lack.
    constexpr unsigned long long kMB = 1ull << 20;
    // The child receives the list path and a 200 MB memory limit. It must exit with 0 within its
    // time and print each progress call and each kept entry.
    const qv::test::ProgramRun load = qv::test::runProgram(
        qv::test::testProgram("list_load_child"), {path, std::to_string(200 * kMB)});
    EXPECT_TRUE(load.exitedWith(0)) << load.status << (load.timedOut ? " (timed out)" : "");
    EXPECT_EQ(load.output, "progress 1 3\nprogress 2 3\nprogress 3 3\nentry " + a + "\nentry " + b +
                               "\nentry " + c + "\n");
}

} // namespace

namespace {

// Loading a list, the parse and what the loader copies out of it (positions, names not found)
// taken together, stays within what the file may take in memory: 16 bytes per byte of text
// plus 1 MB. Each file is loaded by a child whose heap is counted block by block and capped
// there. The listed files are missing, so no image record adds to the figure.
TEST_F(ImageListFileTest, LoadingStaysWithinTheFilesAllowance) {
    using qv::test::numberedPiece;
    using qv::test::samePiece;
    using qv::test::textOfSize;
    constexpr size_t kMB = size_t{1} << 20;
    constexpr size_t kSize = 8 * kMB;
    auto missing = std::make_shared<ImageFileInfo>();
    missing->SetFileName(dir.file("holiday/IMG_0001.jpg"));
    missing->SetLutName(kNoLut);
    const std::string saved = dir.file("saved.qvl");
    // A list saved as Save writes it: 50,000 copies of one missing entry.
    ASSERT_TRUE(ImageListFile::Save(saved, {}, std::vector(50000, missing)));
    // Every built text opens with a count of 2^31 - 1 and is filled to 8 MB with the repeated
    // piece, so the loader's work follows the text, not the count.
    const std::string open = "{ ImageFileList = { ImageFile_Count = 2147483647; ";
    const qv::test::ProbeCase cases[] = {
        {"a list as we save it", qv::test::readFileBytes(saved), "read"},
        {"names just past the inline length",
         textOfSize(open, numberedPiece("ImageFile%05zu_Name=/a/%014zx;"), "}; }", kSize), "read"},
        {"entries of a LUT name alone",
         textOfSize(open, numberedPiece("ImageFile%05zu_Lut=a;"), "}; }", kSize), "read"},
        {"keys that name no entry",
         textOfSize(open, numberedPiece("ImageFile%05zu_Xx=a;"), "}; }", kSize), "read"},
        {"empty strings among the entries",
         textOfSize(open + "ImageFile00000_Name = a; pad = (", samePiece("\"\", "), "a); }; }",
                    kSize),
         "refused"},
    };
    // Each text is loaded by the probe child under the allowance: for 8 MB of text that is 16 × 8
    // MB + 1 MB = 129 MB. Cases marked read must load within it. The text full of empty strings
    // must be refused.
    qv::test::expectReadsWithinAllowance("list_read_probe", "list", dir.file("shape.qvl"),
                                         cases);
}

} // namespace

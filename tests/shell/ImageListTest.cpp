/*
 * Checks the image list the shell keeps. Each entry is built by the helper below, and its order is
 * read back as the numbers GetParamA returns from a snapshot, so expected orders are written as
 * those numbers. The tests cover sorting by a column with ties broken by number, how header clicks
 * reorder the sort descriptors, renumbering after adds, removes and replaces, the queries over
 * checked entries, which rows a check mark covers, and matching a LUT name to a pop-up item.
 */
#include "shell/ImageList.h"

#include "engine/ImageFileInfo.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// ParamB holds the check mark. By default an entry has no LUT, is unchecked and is a JPEG.
ImageEntry entry(const std::string& path, const std::string& lut = {}, char checked = 0,
                 int type = ImageFileInfo::kTypeJpeg) {
    auto e = std::make_shared<ImageFileInfo>();
    e->SetFileName(path);
    e->SetLutName(lut);
    e->SetParamB(checked);
    e->SetFileType(type);
    return e;
}

std::vector<long> numbers(const ImageList& list) {
    std::vector<long> out;
    for (const ImageEntry& e : list.snapshot()) {
        out.push_back(e->GetParamA());
    }
    return out;
}

// Entries 0 ... 4, added in this order.
void fill(ImageList& list) {
    list.add(entry("/b/cat.jpg", "Warm"));
    list.add(entry("/a/dog.jpg", ""));
    list.add(entry("/b/ant.jpg", "Warm"));
    list.add(entry("/a/Emu.jpg", "Cool"));
    list.add(entry("/c/bee.jpg", ""));
}

// Ties are broken by number in the order numbersAscending gives. For example, "folder up, ties up"
// puts /a (1, 3) first, then /b (0, 2), then /c (4).
TEST(ImageList, SortsByEachColumnBothWaysWithTiesByNumber) {
    struct Case {
        const char* name;
        int column;
        bool ascending;
        bool numbersAscending;
        std::vector<long> want;
    };
    const Case cases[] = {
        {"number up", 0, true, true, {0, 1, 2, 3, 4}},
        {"number down", 0, false, true, {4, 3, 2, 1, 0}},
        // Literal comparison: upper case before lower case.
        {"name up", 2, true, true, {3, 2, 4, 0, 1}},
        {"name down", 2, false, true, {1, 0, 4, 2, 3}},
        {"folder up, ties up", 3, true, true, {1, 3, 0, 2, 4}},
        {"folder up, ties down", 3, true, false, {3, 1, 2, 0, 4}},
        {"folder down, ties up", 3, false, true, {4, 0, 2, 1, 3}},
        {"LUT down, ties up", 4, false, true, {0, 2, 3, 1, 4}},
        {"LUT up, ties down", 4, true, false, {4, 1, 3, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageList list;
        fill(list);
        list.sort(c.column, c.ascending, c.numbersAscending);
        EXPECT_EQ(numbers(list), c.want);
    }
}

// Clicking a column moves it to the front and keeps its direction. Clicking the front column
// reverses it, and clicking the check column changes nothing.
TEST(ImageList, HeaderClicksReorderTheDescriptors) {
    SortDescriptors d;
    EXPECT_FALSE(d.ascending(4)); // the LUT column starts descending
    EXPECT_EQ(d.position(1), -1); // the check column does not sort
    d.click(4);
    EXPECT_EQ(d.position(4), 0);
    EXPECT_FALSE(d.ascending(4)); // moved first, direction kept
    EXPECT_EQ(d.position(0), 1);
    d.click(4);
    EXPECT_TRUE(d.ascending(4)); // already first: reversed
    d.click(1);
    EXPECT_EQ(d.position(4), 0);
    d.click(0);
    EXPECT_EQ(d.position(0), 0);
    EXPECT_TRUE(d.ascending(0));
    EXPECT_EQ(d.position(4), 1);
}

TEST(ImageList, AddRemoveAndReplaceKeepTheNumbering) {
    ImageList list;
    fill(list);
    // The same path is refused, but the comparison is case-sensitive.
    EXPECT_FALSE(list.add(entry("/a/dog.jpg")));
    EXPECT_TRUE(list.add(entry("/a/DOG.jpg"))); // a different file on a case-sensitive disk
    EXPECT_EQ(list.count(), 6);
    // Sorted by number descending, the rows are 5, 4, 3, 2, 1, 0. Removing rows 0 and 2 drops
    // entries 5 and 3, leaving 4, 2, 1, 0, which are renumbered 0 to 3 in row order.
    list.sort(0, false, true);
    list.removeAt({0, 2});
    EXPECT_EQ(numbers(list), (std::vector<long>{0, 1, 2, 3}));
    EXPECT_EQ(list.at(0)->GetFileName(), "/c/bee.jpg");
    EXPECT_EQ(list.at(4), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);
    // The null entry is dropped, so /y.jpg lands at row 1.
    list.replace({entry("/x.jpg"), nullptr, entry("/y.jpg")});
    EXPECT_EQ(numbers(list), (std::vector<long>{0, 1}));
    EXPECT_EQ(list.indexOfPath("/y.jpg"), 1);
}

TEST(ImageList, CheckedQueries) {
    ImageList list;
    list.add(entry("/1.jpg", "", 0));
    list.add(entry("/2.jpg", "", 1));
    list.add(entry("/3.raw", "", 1, ImageFileInfo::kTypeRaw));
    list.add(entry("/4.tif", "", 1, ImageFileInfo::kType8BitTiff));
    // Any entry with a nonzero ParamB counts as checked, whatever its file type. formatCount
    // counts the JPEGs among all entries, checked or not.
    EXPECT_EQ(list.checkedCount(), 3);
    EXPECT_EQ(list.checkedAt(0)->GetFileName(), "/2.jpg");
    EXPECT_EQ(list.checkedAt(2)->GetFileName(), "/4.tif");
    EXPECT_EQ(list.checkedAt(3), nullptr);
    EXPECT_EQ(list.formatCount(ImageFileInfo::kTypeJpeg), 2);
    EXPECT_TRUE(list.haveCheckedRaw());
    EXPECT_TRUE(list.haveCheckedNotRaw());
    list.at(1)->SetParamB(0);
    list.at(3)->SetParamB(0);
    // With only the RAW entry still checked, no checked entry is left that is not RAW.
    EXPECT_FALSE(list.haveCheckedNotRaw());
}

TEST(ImageList, CheckMarksFollowAMultiRowSelection) {
    struct Case {
        int row;
        std::set<int> selected;
        std::vector<int> want;
    };
    const Case cases[] = {
        {2, {1, 2, 4}, {1, 2, 4}}, // inside a multi-row selection: all of it
        {3, {1, 2, 4}, {3}},       // outside: only the row
        {2, {2}, {2}},             // a single selected row
        {0, {}, {0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowsToCheck(c.row, c.selected), c.want) << c.row;
    }
}

TEST(ImageList, LutNamesMatchAnItemOrNone) {
    const std::vector<std::string> luts = {"Warm", "Cool"};
    // Items are 1-based, 0 means none, and the match is case-sensitive.
    EXPECT_EQ(lutItemForName("Warm", luts), 1);
    EXPECT_EQ(lutItemForName("Cool", luts), 2);
    EXPECT_EQ(lutItemForName("cool", luts), 0);
    EXPECT_EQ(lutItemForName("", luts), 0);
}

} // namespace
} // namespace qv

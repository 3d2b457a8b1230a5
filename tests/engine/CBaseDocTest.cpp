/*
 * Tests what CBaseDoc gives every stage document: the update block size, the modified flag, a
 * title of at most 255 characters, saving with a version and title, and copying a region of one
 * image into another through Lab pixel accessors, with progress reports and a way to stop.
 * PlainDoc supplies only cloning, copying and the section name, so each check runs the base class
 * code. The CSaveDoc tests cover the property list writer: it writes nothing until OpenFile, puts
 * every key at the top level whatever section is passed, and refuses a file it cannot read as a
 * property list.
 */
#include "engine/docs/CBaseDoc.h"

#include "engine/StageDocFixture.h"
#include "foundation/CIniFile.h"
#include "foundation/CRect.h"
#include "platform/plist/PlistText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qv::test {
namespace {

// The smallest stage document: the base behaviour with a section of the caller's choice.
class PlainDoc : public CBaseDoc {
public:
    // The section name defaults to empty, the unnamed section that carries the version and title.
    explicit PlainDoc(std::string section = "") : m_section(std::move(section)) {}
    // NewClone relies on the copy constructor, which keeps the title as well as the section.
    CBaseDoc* NewClone() const override { return new PlainDoc(*this); }
    void Copy(const CBaseDoc* source) override {
        // A source that is not a PlainDoc leaves this document unchanged.
        if (const auto* doc = dynamic_cast<const PlainDoc*>(source)) {
            *this = *doc;
        }
    }
    const char* GetSection() const override { return m_section.c_str(); }

private:
    std::string m_section;
};

TEST(CBaseDoc, BlockSizesAndModifiedFlag) {
    PlainDoc doc;
    long w = 0;
    long h = 0;
    doc.GetUpdateBlockSize(w, h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    CBaseDoc::GetDefaultUpdateBlockSize(w, h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    // A new document is not marked as modified.
    EXPECT_FALSE(doc.IsModifyed());
}

TEST(CBaseDoc, TitleHoldsAtMost255Characters) {
    PlainDoc doc;
    char buffer[CBaseDoc::kTitleSize];
    char* out = buffer;
    doc.GetTitle(out);
    EXPECT_STREQ(buffer, "");
    const std::string longTitle(400, 'x');
    // A 400 character title is cut to its first 255 characters.
    doc.SetTitle(longTitle.c_str());
    doc.GetTitle(out);
    EXPECT_EQ(std::string(buffer), std::string(255, 'x'));
    // A null title reads back as empty.
    doc.SetTitle(nullptr);
    doc.GetTitle(out);
    EXPECT_STREQ(buffer, "");
    doc.SetTitle("kept");
    PlainDoc copy(doc);
    copy.GetTitle(out);
    EXPECT_STREQ(buffer, "kept");
    // Init resets the title to empty.
    copy.Init();
    copy.GetTitle(out);
    EXPECT_STREQ(buffer, "");
}

TEST(CBaseDoc, VersionAndTitleOnlyForTheUnnamedSection) {
    TempDir dir;
    const std::string path = dir.file("p.hbp");
    PlainDoc unnamed;
    unnamed.SetTitle("My settings");
    ASSERT_TRUE(unnamed.Save(path.c_str()));
    CIniFile ini(path.c_str());
    // The unnamed section gets Ver 3.0 and the title.
    EXPECT_EQ(ini.ReadString("", "Ver", "none"), "3.0");
    EXPECT_EQ(ini.ReadString("", "Title", "none"), "My settings");
    PlainDoc back;
    ASSERT_TRUE(back.Load(path.c_str()));
    char buffer[CBaseDoc::kTitleSize];
    char* out = buffer;
    back.GetTitle(out);
    EXPECT_STREQ(buffer, "My settings");

    const std::string other = dir.file("q.hbp");
    PlainDoc named("hbSomething");
    named.SetTitle("x");
    ASSERT_TRUE(named.Save(other.c_str()));
    PlistValue top;
    // Save succeeds, yet with a named section readPlistFile reports this file as Missing.
    EXPECT_EQ(readPlistFile(other, top), PlistFileStatus::Missing);
}

class BaseTranspose : public ::testing::Test {
protected:
    void SetUp() override {
        cubeRootTable();
        // Each test reads back from a 400 x 300 source filled with busyPixel.
        fillImage(source, 400, 300, busyPixel);
    }
    CRGBImage source;
};

TEST_F(BaseTranspose, SameSizeCopiesExactly) {
    CRGBImage dest;
    dest.Init(50, 40);
    PlainDoc doc;
    {
        CAccessRGBImageByLab src(&source, cubeRootTable(), workingMatrix(), nullptr);
        CAccessRGBImageByLab dst(&dest, cubeRootTable(), workingMatrix(), nullptr);
        CRect from{100, 200, 150, 240};
        // The 50 x 40 destination matches the region's size, and with no destination rectangle the
        // whole of it is filled.
        ASSERT_TRUE(doc.DoTranspose(&src, &from, &dst, nullptr, nullptr, nullptr, 2));
    }
    CAccessRGBImage in(&source);
    CAccessRGBImage out(&dest);
    for (uint32_t y = 0; y < 40; ++y) {
        for (uint32_t x = 0; x < 50; ++x) {
            RGBColor a{};
            RGBColor b{};
            in.GetPixel(100 + x, 200 + y, a);
            out.GetPixel(x, y, b);
            // Both images are reached through Lab accessors, yet a one-to-one copy must return the
            // same pixels.
            ASSERT_EQ(px(a), px(b)) << x << "," << y;
        }
    }
}

TEST_F(BaseTranspose, RegionPastTheEdgeRepeatsTheLastPixel) {
    CRGBImage dest;
    dest.Init(60, 20);
    PlainDoc doc;
    {
        CAccessRGBImageByLab src(&source, cubeRootTable(), workingMatrix(), nullptr);
        CAccessRGBImageByLab dst(&dest, cubeRootTable(), workingMatrix(), nullptr);
        CRect from{370, 290, 430, 310}; // 30 columns and 10 rows beyond the image
        CRect to{0, 0, 60, 20};
        ASSERT_TRUE(doc.DoTranspose(&src, &from, &dst, &to, nullptr, nullptr, 1));
    }
    CAccessRGBImage in(&source);
    CAccessRGBImage out(&dest);
    for (uint32_t y = 0; y < 20; ++y) {
        for (uint32_t x = 0; x < 60; ++x) {
            RGBColor a{};
            RGBColor b{};
            // Source reads past column 399 or row 299 are clamped to the last column or row.
            in.GetPixel(std::min(370 + x, 399u), std::min(290 + y, 299u), a);
            out.GetPixel(x, y, b);
            ASSERT_EQ(px(a), px(b)) << x << "," << y;
        }
    }
}

TEST_F(BaseTranspose, ReducedRegionTakesTheMiddleOfEachStep) {
    CRGBImage dest;
    dest.Init(100, 75);
    PlainDoc doc;
    {
        CAccessRGBImageByLab src(&source, cubeRootTable(), workingMatrix(), nullptr);
        CAccessRGBImageByLab dst(&dest, cubeRootTable(), workingMatrix(), nullptr);
        // With no rectangles, the whole 400 x 300 source goes into the whole 100 x 75 destination,
        // a step of 4 pixels each way.
        ASSERT_TRUE(doc.DoTranspose(&src, nullptr, &dst, nullptr, nullptr, nullptr, 2));
    }
    CAccessRGBImage in(&source);
    CAccessRGBImage out(&dest);
    for (uint32_t y = 0; y < 75; ++y) {
        for (uint32_t x = 0; x < 100; ++x) {
            RGBColor a{};
            RGBColor b{};
            // Each destination pixel takes the centre of its 4 x 4 block: 0,0 takes source 2,2,
            // and 1,0 takes 6,2.
            in.GetPixel(4 * x + 2, 4 * y + 2, a);
            out.GetPixel(x, y, b);
            ASSERT_EQ(px(a), px(b)) << x << "," << y;
        }
    }
}

TEST_F(BaseTranspose, DestinationOutsideItsImageIsNotWritten) {
    CRGBImage dest;
    fillImage(dest, 10, 10, [](uint32_t, uint32_t) { return rgb(1, 2, 3); });
    PlainDoc doc;
    {
        CAccessRGBImageByLab src(&source, cubeRootTable(), workingMatrix(), nullptr);
        CAccessRGBImageByLab dst(&dest, cubeRootTable(), workingMatrix(), nullptr);
        CRect from{0, 0, 20, 20};
        CRect to{5, 5, 25, 25};
        // The target reaches past the 10 x 10 destination; the return value is not checked, only
        // the pixels.
        doc.DoTranspose(&src, &from, &dst, &to, nullptr, nullptr, 2);
    }
    CAccessRGBImage in(&source);
    CAccessRGBImage out(&dest);
    RGBColor a{};
    RGBColor b{};
    in.GetPixel(4, 4, a);
    out.GetPixel(9, 9, b);
    // Destination 9,9 lies 4 in from the target's corner at 5,5, so it holds source 4,4.
    EXPECT_EQ(px(a), px(b));
    out.GetPixel(4, 4, b);
    // Pixels outside the target keep the fill.
    EXPECT_EQ(px(b), px(1, 2, 3));
}

TEST_F(BaseTranspose, ReportsEveryRowAndStopsWhenAsked) {
    PlainDoc doc;
    const std::vector<Px> before = pixelsOf(source);
    ProgressLog log;
    // With these arguments the image comes back unchanged, as the last check shows, so only the
    // progress calls matter.
    ASSERT_TRUE(doc.TransposeRGBImage(&source, nullptr, workingMatrix(), nullptr, 1.0, nullptr,
                                      &log, &ProgressLog::proc, nullptr));
    ASSERT_EQ(log.values.size(), 300u);
    EXPECT_EQ(log.values.front(), 0.0);
    // One report per row, row y at 100 x y / 299, so 300 rows run from 0 to exactly 100.
    EXPECT_DOUBLE_EQ(log.values[1], 100.0 / 299.0);
    EXPECT_EQ(log.values.back(), 100.0);
    EXPECT_EQ(pixelsOf(source), before);

    ProgressLog stop;
    stop.stopAt = 3;
    // The callback asks to stop on its third report, and the call returns false after exactly 3
    // reports.
    EXPECT_FALSE(doc.TransposeRGBImage(&source, nullptr, workingMatrix(), nullptr, 1.0, nullptr,
                                       &stop, &ProgressLog::proc, nullptr));
    EXPECT_EQ(stop.values.size(), 3u);

    CRGBImage row;
    fillImage(row, 5, 1, busyPixel);
    ProgressLog one;
    ASSERT_TRUE(doc.TransposeRGBImage(&row, nullptr, workingMatrix(), nullptr, 1.0, nullptr, &one,
                                      &ProgressLog::proc, nullptr));
    // A single row reports only the final 100.
    EXPECT_EQ(one.values, std::vector<double>{100.0});

    CRGBImage empty;
    // An image with no pixels returns false.
    EXPECT_FALSE(doc.TransposeRGBImage(&empty, nullptr, workingMatrix(), nullptr, 1.0, nullptr,
                                       nullptr, nullptr, nullptr));
}

TEST(CSaveDoc, WritesFlatKeysAtTheTopLevel) {
    TempDir dir;
    const std::string path = dir.file("flat.plist");
    CSaveDoc save(path.c_str());
    // Writes fail until OpenFile has made the file.
    EXPECT_FALSE(save.WriteInt("Section", "before", 1)) << "no file yet";
    ASSERT_TRUE(save.OpenFile());
    // A second OpenFile on the same writer also succeeds.
    ASSERT_TRUE(save.OpenFile());
    // The section argument is ignored, and every key lands at the top level.
    EXPECT_TRUE(save.WriteInt("Ignored", "count", -42));
    EXPECT_TRUE(save.WriteDouble("Ignored", "ratio", 0.1));
    EXPECT_TRUE(save.WriteString("Ignored", "name", "a \"quoted\" name"));
    EXPECT_TRUE(save.WriteDoubleVector("Ignored", "values", {1.5, -2.0, 1e-300}));
    save.CloseFile();

    PlistValue top;
    ASSERT_EQ(readPlistFile(path, top), PlistFileStatus::Ok);
    const PlistDict& d = *top.dict();
    EXPECT_EQ(d.size(), 4u);
    // Numbers are stored as strings and read back with stod.
    EXPECT_EQ(*d.at("count").string(), "-42");
    EXPECT_EQ(std::stod(*d.at("ratio").string()), 0.1);
    EXPECT_EQ(*d.at("name").string(), "a \"quoted\" name");
    const PlistArray& values = *d.at("values").array();
    ASSERT_EQ(values.size(), 3u);
    // 1e-300 survives the round trip exactly.
    EXPECT_EQ(std::stod(*values[2].string()), 1e-300);

    // Opening again empties what is there.
    CSaveDoc again(path.c_str());
    // OpenFile starts from an empty dictionary, dropping the keys written before.
    ASSERT_TRUE(again.OpenFile());
    ASSERT_EQ(readPlistFile(path, top), PlistFileStatus::Ok);
    EXPECT_TRUE(top.dict()->empty());
}

TEST(CSaveDoc, LeavesFilesThatAreNotPropertyListsAlone) {
    TempDir dir;
    const std::string path = dir.file("notes.txt");
    {
        std::ofstream out(path);
        out << "{ unclosed";
    }
    CSaveDoc save(path.c_str());
    // A file that does not parse as a property list makes OpenFile fail, later writes fail too,
    // and the file keeps its text.
    EXPECT_FALSE(save.OpenFile());
    EXPECT_FALSE(save.WriteInt("", "x", 1));
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "{ unclosed");
}

} // namespace
} // namespace qv::test

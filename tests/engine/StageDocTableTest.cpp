/*
 * Runs one set of checks over every registered stage document class as a value-parameterised suite
 * whose parameter is an index into stageDocCases(). Each test builds default or edited documents
 * through its case's factories and compares them with IsEqual. The tests cover clones, cross-class
 * copies, titles, preview block size and parameter-file save and load. File tests write into the
 * fixture's TempDir, and other cases' sections or extra files check that a document touches only
 * its own section.
 */
#include "engine/StageDocTable.h"

#include "foundation/CIniFile.h"
#include "platform/plist/PlistText.h"
#include "support/FileUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace qv::test {

// A function-local static is built on first use, so RegisterStageDoc objects in other files'
// static initialisers find the vector whatever order translation units initialise in.
std::vector<StageDocCase>& stageDocCases() {
    static std::vector<StageDocCase> cases;
    return cases;
}

namespace {

class StageDocTable : public ::testing::TestWithParam<size_t> {
protected:
    const StageDocCase& docCase() const { return stageDocCases()[GetParam()]; }
    // A default document with the case's edit applied; every test that needs a non-default
    // document starts here.
    std::unique_ptr<CBaseDoc> edited() const {
        auto doc = docCase().makeDefault();
        docCase().edit(*doc);
        return doc;
    }
    // Each test gets a fresh folder, so file names can repeat across tests and cases.
    TempDir dir;
};

TEST_P(StageDocTable, NamesItsSectionAndNeverReportsItselfModified) {
    auto doc = docCase().makeDefault();
    EXPECT_STREQ(doc->GetSection(), docCase().section.c_str());
    // IsModifyed stays false even after the edit changes settings.
    EXPECT_FALSE(doc->IsModifyed());
    EXPECT_FALSE(edited()->IsModifyed());
}

TEST_P(StageDocTable, ClonesAreEqualAndEditsAreNot) {
    auto def = docCase().makeDefault();
    auto ed = edited();
    std::unique_ptr<CBaseDoc> clone(ed->NewClone());
    EXPECT_TRUE(clone->IsEqual(ed.get()));
    EXPECT_TRUE(ed->IsEqual(clone.get()));
    EXPECT_FALSE(ed->IsEqual(def.get()));
    EXPECT_FALSE(def->IsEqual(ed.get()));
    EXPECT_FALSE(clone->IsModifyed());

    // Init brings an edited document back to its defaults.
    clone->Init();
    // After Init, a clone of an edited document is equal to a newly made default again.
    EXPECT_TRUE(clone->IsEqual(def.get()));
}

TEST_P(StageDocTable, CopyTakesOnlyItsOwnClass) {
    auto target = edited();
    std::unique_ptr<CBaseDoc> before(target->NewClone());
    // Copy from a document of every other class, matched by a different section, must leave the
    // target as it was; Copy(nullptr) must do the same.
    for (const StageDocCase& other : stageDocCases()) {
        if (other.section == docCase().section) {
            continue;
        }
        auto foreign = other.makeDefault();
        other.edit(*foreign);
        target->Copy(foreign.get());
        EXPECT_TRUE(target->IsEqual(before.get())) << "copied from " << other.name;
        EXPECT_FALSE(target->IsEqual(foreign.get()));
    }
    target->Copy(nullptr);
    EXPECT_TRUE(target->IsEqual(before.get()));

    auto fresh = docCase().makeDefault();
    // Only a document of the same class is taken over, after which the two compare equal.
    fresh->Copy(target.get());
    EXPECT_TRUE(fresh->IsEqual(target.get()));
}

TEST_P(StageDocTable, TitleIsCopiedButNotCompared) {
    auto doc = edited();
    doc->SetTitle("first");
    std::unique_ptr<CBaseDoc> clone(doc->NewClone());
    char buffer[CBaseDoc::kTitleSize];
    char* out = buffer;
    clone->GetTitle(out);
    EXPECT_STREQ(buffer, "first");
    clone->SetTitle("second");
    // The clone carries the title, but a different title doesn't stop IsEqual from holding.
    EXPECT_TRUE(clone->IsEqual(doc.get()));
}

TEST_P(StageDocTable, AsksForItsPreviewBlockSize) {
    auto doc = docCase().makeDefault();
    long w = 0;
    long h = 0;
    doc->GetUpdateBlockSize(w, h);
    EXPECT_EQ(w, docCase().blockWidth);
    EXPECT_EQ(h, docCase().blockHeight);
}

TEST_P(StageDocTable, SaveAndLoadRoundTripInItsOwnSection) {
    const std::string path = dir.file("params.hbp");
    CIniFile ini(path.c_str());
    // Written before the save, so the checks below show the save keeps other sections.
    ini.WriteString("OtherSection", "Keep", "this");

    auto ed = edited();
    ASSERT_TRUE(ed->Save(path.c_str()));
    auto loaded = docCase().makeDefault();
    ASSERT_TRUE(loaded->Load(path.c_str()));
    EXPECT_TRUE(loaded->IsEqual(ed.get()));
    EXPECT_TRUE(ed->IsEqual(loaded.get()));

    PlistValue top;
    ASSERT_EQ(readPlistFile(path, top), PlistFileStatus::Ok);
    ASSERT_TRUE(top.isDict());
    const PlistDict& sections = *top.dict();
    ASSERT_EQ(sections.count(docCase().section), 1u);
    const PlistValue& own = sections.at(docCase().section);
    ASSERT_TRUE(own.isDict());
    // The section holds settings only: no Ver or Title keys are written.
    EXPECT_EQ(own.dict()->count("Ver"), 0u);
    EXPECT_EQ(own.dict()->count("Title"), 0u);
    EXPECT_EQ(ini.ReadString("OtherSection", "Keep", ""), "this");
    // Two sections: the document's own and OtherSection, nothing more.
    EXPECT_EQ(sections.size(), 2u);
}

TEST_P(StageDocTable, SaveThatCannotBeWrittenFailsAndADamagedFileIsKept) {
    auto ed = edited();
    // A missing parent folder makes Save fail rather than create it.
    EXPECT_FALSE(ed->Save(dir.file("no-such-folder/params.hbp").c_str()));
    // Something at the path that cannot be read is left alone.
    const std::string folder = dir.file("folder.hbp");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_FALSE(ed->Save(folder.c_str()));
    // A file that is not a property list is kept beside before the save replaces it.
    const std::string notes = dir.file("notes.txt");
    qv::test::writeFileBytes(notes, "not { a property list");
    // The unreadable file is kept as <path>.corrupt, and the saved file then loads back equal to
    // the edited document.
    EXPECT_TRUE(ed->Save(notes.c_str()));
    EXPECT_EQ(qv::test::readFileBytes(notes + ".corrupt"), "not { a property list");
    auto loaded = docCase().makeDefault();
    EXPECT_TRUE(loaded->Load(notes.c_str()));
    EXPECT_TRUE(loaded->IsEqual(ed.get()));
}

TEST_P(StageDocTable, LoadWithoutItsSectionGivesTheDefaults) {
    const std::string path = dir.file("empty.hbp");
    CIniFile ini(path.c_str());
    ini.WriteInt("OtherSection", "x", 1);
    auto doc = edited();
    // Both a file lacking the section and a missing file load as success and reset an edited
    // document to the defaults.
    EXPECT_TRUE(doc->Load(path.c_str()));
    EXPECT_TRUE(doc->IsEqual(docCase().makeDefault().get()));
    EXPECT_TRUE(doc->Load(dir.file("missing.hbp").c_str()));
    EXPECT_TRUE(doc->IsEqual(docCase().makeDefault().get()));
}

TEST_P(StageDocTable, LoadReplacesOutOfRangeValues) {
    const std::string path = dir.file("bad.hbp");
    CIniFile ini(path.c_str());
    docCase().writeOutOfRange(ini, docCase().section.c_str());
    auto doc = edited();
    EXPECT_TRUE(doc->Load(path.c_str()));
    // Cases whose out-of-range values are clamped rather than reset supply expectAfterOutOfRange.
    auto expected = docCase().expectAfterOutOfRange ? docCase().expectAfterOutOfRange()
                                                    : docCase().makeDefault();
    EXPECT_TRUE(doc->IsEqual(expected.get()));
}

INSTANTIATE_TEST_SUITE_P(AllStages, StageDocTable,
                         ::testing::Range<size_t>(0, stageDocCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             // The case's name becomes the test name suffix, which is why it may
                             // hold only letters, digits and underscores.
                             return stageDocCases()[info.param].name;
                         });

} // namespace
} // namespace qv::test

/*
 * Tests ViewCommon's default undo, redo, reset, load, refresh guard, preview reading from an ini
 * file and its continue and set-up flags. It uses two panes: DocPane lends a CFilterDoc and counts
 * the refreshes, previews, undo-state updates and redraws that the defaults send, while PlainPane
 * lends no document and only counts redraws. Each test drives the base's public calls, then checks
 * the document's Radius through the helpers below, together with the counters. The fixture makes
 * the Qt test application exist before each test.
 */
#include "shell/ViewCommon.h"

#include "engine/docs/CFilterDoc.h"
#include "foundation/CIniFile.h"

#include "support/QtTestApp.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Reads Radius by copying the whole filter data out of the document.
int radiusOf(CFilterDoc& doc) {
    _FilterDocData d;
    doc.GetFilterDocData(d);
    return d.Radius;
}

// Copies the data out, changes only Radius and writes it all back, so the other fields keep their
// values.
void setRadius(CFilterDoc& doc, int radius) {
    _FilterDocData d;
    doc.GetFilterDocData(d);
    d.Radius = radius;
    doc.SetFilterDocData(d);
}

// A pane that lends its document to the default undo, redo, reset and load, and counts what the
// defaults send.
class DocPane : public ViewCommon {
public:
    CFilterDoc doc;
    // Counts only UpdateViewData(false), the reloads into the view; saving calls are not counted.
    int refreshes = 0;
    int previews = 0;
    int undoStates = 0;
    int redraws = 0;
    // Backs GetPreview and SetPreview so ReadIni's result can be checked; it starts true, so a
    // read that finds nothing leaves it true.
    bool preview = true;
    // The section that ReadIni looks under for this pane's preview key.
    std::string section;

    CBaseDoc* DocPtr() override { return &doc; }
    void AutoPreview() override { ++previews; }
    void UpdateUndoRedo() override { ++undoStates; }
    std::string GetSection() const override { return section; }
    bool GetPreview() const override { return preview; }
    void SetPreview(bool on) override { preview = on; }
    void UpdateViewData(bool save) override {
        if (!save) {
            ++refreshes;
        }
    }

protected:
    void RedrawView() override { ++redraws; }
};

// Counts the redraws the base's UpdateViewData asks for.
class PlainPane : public ViewCommon {
public:
    int redraws = 0;
    using ViewCommon::m_fNowUpdating;

protected:
    // Asks for a refresh from inside a refresh; RefreshIsNotReentered expects a single redraw, so
    // the base must skip this nested call.
    void RedrawView() override {
        ++redraws;
        // A redraw that asks for another refresh must not start one.
        UpdateViewData(false);
    }
};

class ViewCommonTest : public testing::Test {
protected:
    void SetUp() override { qv::test::qtTestApp(); }
};

TEST_F(ViewCommonTest, EditUndoRedoUndoTogglesOneLevel) {
    DocPane pane;
    setRadius(pane.doc, 10);
    pane.SetUndoDoc(&pane.doc); // before the edit
    setRadius(pane.doc, 20);
    EXPECT_TRUE(pane.CanUndo());
    EXPECT_FALSE(pane.CanRedo());

    pane.DoUndo();
    EXPECT_EQ(radiusOf(pane.doc), 10);
    EXPECT_FALSE(pane.CanUndo());
    EXPECT_TRUE(pane.CanRedo());

    pane.DoRedo();
    EXPECT_EQ(radiusOf(pane.doc), 20);
    EXPECT_TRUE(pane.CanUndo());
    EXPECT_FALSE(pane.CanRedo());

    pane.DoUndo();
    EXPECT_EQ(radiusOf(pane.doc), 10);
    EXPECT_FALSE(pane.CanUndo());
    EXPECT_TRUE(pane.CanRedo());
    // Each of the three DoUndo and DoRedo calls that swapped the document sent one refresh and one
    // preview.
    EXPECT_EQ(pane.refreshes, 3);
    EXPECT_EQ(pane.previews, 3);

    // A new edit after the undo drops the redo copy.
    pane.SetUndoDoc(&pane.doc);
    EXPECT_TRUE(pane.CanUndo());
    EXPECT_FALSE(pane.CanRedo());
}

TEST_F(ViewCommonTest, UndoAndRedoWithoutTheirCopyChangeNothing) {
    DocPane pane;
    setRadius(pane.doc, 5);
    // With no undo copy and no redo copy, both calls leave Radius at 5 and send no refresh.
    pane.DoUndo();
    pane.DoRedo();
    EXPECT_EQ(radiusOf(pane.doc), 5);
    EXPECT_EQ(pane.refreshes, 0);

    // Redo is refused while an undo copy exists.
    pane.SetUndoDoc(&pane.doc);
    setRadius(pane.doc, 6);
    pane.DoRedo();
    EXPECT_EQ(radiusOf(pane.doc), 6);
    EXPECT_TRUE(pane.CanUndo());

    pane.ClearUndoDoc();
    EXPECT_FALSE(pane.CanUndo());
    EXPECT_FALSE(pane.CanRedo());
}

TEST_F(ViewCommonTest, ResetKeepsAnUndoCopyOfTheEditedDocument) {
    DocPane pane;
    setRadius(pane.doc, 42);
    // Reset puts Radius back to its default of 0, and the edited document holding 42 becomes the
    // undo copy.
    pane.OnReset();
    EXPECT_EQ(radiusOf(pane.doc), 0);
    pane.DoUndo();
    EXPECT_EQ(radiusOf(pane.doc), 42);
}

TEST_F(ViewCommonTest, PaneWithoutDocumentIgnoresUndoResetAndLoad) {
    PlainPane pane;
    pane.OnReset();
    pane.LoadDoc("/nonexistent.hbp");
    pane.DoUndo();
    EXPECT_FALSE(pane.CanUndo());
    EXPECT_FALSE(pane.CanRedo());
}

// CStFlag holds m_fNowUpdating raised for its scope, so both calls inside it are skipped: the
// redraw count stays 1 and the flag is down again afterwards.
TEST_F(ViewCommonTest, RefreshIsNotReentered) {
    PlainPane pane;
    pane.UpdateViewData(false);
    EXPECT_EQ(pane.redraws, 1);
    EXPECT_FALSE(pane.IsNowUpdating());
    {
        CStFlag busy(&pane.m_fNowUpdating);
        pane.UpdateViewData(false);
        pane.UpdateViewData(true);
    }
    EXPECT_EQ(pane.redraws, 1);
    EXPECT_FALSE(pane.m_fNowUpdating);
}

TEST_F(ViewCommonTest, ReadIniKeepsThePreviewStateWhenAPieceIsMissing) {
    qv::test::TempDir dir;
    const std::string withKey = dir.file("with.ini");
    {
        CIniFile ini(withKey);
        ini.WriteInt("ToneView", "fPreview", 0);
        ini.WriteInt("OtherView", "Unrelated", 1);
    }
    struct Case {
        const char* name;
        std::string path;
        std::string section;
        bool want;
    };
    // Only "stored off" reads a value (0, so false); each case with a missing file, section, key
    // or section name leaves the preview at its starting true.
    const Case cases[] = {
        {"stored off", withKey, "ToneView", false},
        {"missing file", dir.file("none.ini"), "ToneView", true},
        {"missing section", withKey, "ChartView", true},
        {"missing key", withKey, "OtherView", true},
        {"no section name", withKey, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocPane attached;
        attached.section = c.section;
        PlainPane pane;
        pane.SetView(&attached);
        // ReadIni runs on PlainPane but reads the attached view's section and sets that view's
        // preview.
        pane.ReadIni(c.path);
        EXPECT_EQ(attached.preview, c.want);
    }
    // Without an attached view nothing is read.
    DocPane alone;
    alone.section = "ToneView";
    alone.ReadIni(withKey);
    EXPECT_TRUE(alone.preview);
}

TEST_F(ViewCommonTest, ContinueFlagAndInitDone) {
    PlainPane pane;
    // StartContinue answers whether the flag was already up and raises it: false, then true;
    // StopContinue lowers it again.
    EXPECT_FALSE(pane.StartContinue());
    EXPECT_TRUE(pane.StartContinue());
    pane.StopContinue();
    EXPECT_FALSE(pane.StartContinue());

    // OnShow does nothing before the pane finished its set-up.
    DocPane docPane;
    docPane.SetUndoDoc(&docPane.doc);
    docPane.OnShow(false);
    EXPECT_TRUE(docPane.CanUndo());
    // Before InitDone, OnShow(false) keeps the undo copy; after it, the same call clears it.
    docPane.InitDone();
    docPane.OnShow(false);
    EXPECT_FALSE(docPane.CanUndo());
}

} // namespace

/*
 * Drives the batch pane through its stored settings and reads the results back from its widgets.
 * The fixture clears every BatchView_ default the pane reads and attaches a stub file view whose
 * checked-entry count a test can set. Each test writes defaults, calls PrepareToShow to load them
 * into the widgets, then finds the widgets by object name. UpdateViewData(false) is called after a
 * control is changed by hand so the enabled states follow it, and UpdateViewData(true) then false
 * round-trips the sizes. Size limits come from the pane's own getters and the static clampSize,
 * and the JPEG quality dialog is checked through its slider.
 */
#include "shell/BatchView.h"

#include "engine/ProjectViews.h"
#include "platform/UserDefaults.h"

#include "support/QtTestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Stub file view: only the checked-entry count can be set, and asking for an entry by index always
// yields null, so the pane can count entries but never reach a file.
struct CheckedEntries : qv::FileViewCallbacks {
    int count = 0;
    int GetImageFileInfoCountOnlyCheckOn() override { return count; }
    std::shared_ptr<ImageFileInfo> GetImageFileInfoCountOnlyCheckOnToIndex(int) override { return nullptr; }
};

class BatchViewTest : public testing::Test {
protected:
    // The keys are removed first so that one test's stored settings cannot reach the next through
    // the shared defaults store, which PrepareToShow reads back.
    BatchViewTest() {
        auto& d = qv::UserDefaults::standard();
        for (const char* k : {"BatchView_FileFormat", "BatchView_JpegQuality", "BatchView_CalibMode",
                              "BatchView_DocFilePath", "BatchView_Size", "BatchView_Width",
                              "BatchView_Height", "BatchView_SaveFolder"}) {
            d.remove(k);
        }
        // The stub is attached in the constructor, so every test runs with it wired in before any
        // call to PrepareToShow.
        view.setFileView(&entries);
    }
    // Returns null when no child of type W carries the name, so a renamed widget shows up as a
    // null dereference in the test.
    template <typename W>
    W* w(const char* name) { return view.findChild<W*>(name); }

    // Declared before the view so that the comma expression builds the test application first;
    // members are initialised in declaration order, and the BatchView needs the application to
    // exist.
    bool appReady = (qv::test::qtTestApp(), true);
    BatchView view;
    CheckedEntries entries;
};

// With no stored format the combo starts on item 1, the JPEG entry, and only that choice enables
// the options button. Items 0 and 2 are TIFF entries, and each turns the button off once
// UpdateViewData(false) takes the new index.
TEST_F(BatchViewTest, DefaultsPickJpegWhoseQualityButtonFollowsIt) {
    view.PrepareToShow();
    auto* format = w<QComboBox>("m_nSaveFormat");
    EXPECT_EQ(format->currentIndex(), 1);
    EXPECT_EQ(format->currentData().toInt(), BatchView::kJpegFormat);
    EXPECT_TRUE(w<QPushButton>("m_BTSaveOption")->isEnabled());
    for (int i : {0, 2}) {
        format->setCurrentIndex(i);
        view.UpdateViewData(false);
        EXPECT_FALSE(w<QPushButton>("m_BTSaveOption")->isEnabled()) << "TIFF item " << i;
    }
}

// A folder is stored and the size box is ticked, and each case then sets only the calibration
// mode. Mode 0 disables the size controls, modes 1 and 2 enable them, and only mode 2 enables the
// document button. Execute stays off in every case because no entries are counted.
TEST_F(BatchViewTest, ControlsFollowModeSizeFolderAndCount) {
    auto& d = qv::UserDefaults::standard();
    d.setString("BatchView_SaveFolder", "/tmp/out");
    d.setInt("BatchView_Size", 1);
    struct Case {
        const char* name;
        int mode;
        int count; // counted only with a project manager, which this pane has not
        bool execute;
        bool sizeBox;
        bool sizes;
        bool doc;
    };
    const Case cases[] = {
        {"current settings: no sizes", 0, 0, false, false, false, false},
        {"resize with the box on", 1, 0, false, true, true, false},
        {"parameter file", 2, 0, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.setInt("BatchView_CalibMode", c.mode);
        view.PrepareToShow();
        EXPECT_EQ(w<QPushButton>("m_BTExecute")->isEnabled(), c.execute);
        EXPECT_EQ(w<QCheckBox>("m_fSize")->isEnabled(), c.sizeBox);
        EXPECT_EQ(w<QSpinBox>("m_EDWidth")->isEnabled(), c.sizes);
        EXPECT_EQ(w<QPushButton>("m_BTDocFile")->isEnabled(), c.doc);
        EXPECT_TRUE(w<QCheckBox>("m_fSize")->isChecked()) << "the box keeps its state when disabled";
    }
    // The stored folder reaches the path field through PrepareToShow.
    EXPECT_EQ(w<QLineEdit>("m_strSavePath")->text(), "/tmp/out");
}

// Width is clamped up to a minimum of 50 and height down to a maximum of 4000, while a value in
// range passes through unchanged. Stored sizes are clamped the same way when they are loaded, so a
// stored width of 30 shows as 50 and a stored height of 5000 shows as 4000.
TEST_F(BatchViewTest, SizesAreHeldToTheLimits) {
    EXPECT_EQ(BatchView::clampSize(30, view.GetMinWidth(), view.GetMaxWidth()), 50);
    EXPECT_EQ(BatchView::clampSize(5000, view.GetMinHeight(), view.GetMaxHeight()), 4000);
    EXPECT_EQ(BatchView::clampSize(1234, 50, 4000), 1234);
    auto& d = qv::UserDefaults::standard();
    d.setInt("BatchView_Width", 30);
    d.setInt("BatchView_Height", 5000);
    view.PrepareToShow();
    view.UpdateViewData(true);
    EXPECT_EQ(w<QSpinBox>("m_EDWidth")->value(), 50);
    EXPECT_EQ(w<QSpinBox>("m_EDHeight")->value(), 4000);
}

// A typed size is held to the limits when the entry is committed, not refused keystroke by
// keystroke: every digit counts, and a number below the minimum becomes the minimum.
TEST_F(BatchViewTest, TypedSizesAreClampedWhenCommitted) {
    // Mode 1 with the size box ticked enables both spin boxes, so typed keys reach them; show()
    // gives the boxes a window in which they can take focus.
    auto& d = qv::UserDefaults::standard();
    d.setInt("BatchView_CalibMode", 1);
    d.setInt("BatchView_Size", 1);
    d.setInt("BatchView_Width", 800);
    d.setInt("BatchView_Height", 600);
    view.show();
    view.PrepareToShow();
    struct Case {
        const char* field;
        const char* typed;
        int committed;
    };
    // The committed value is clamped: 6000 becomes 4000, 30 becomes 50, and the nine-digit height
    // also ends at 4000, so overlong input is neither wrapped nor refused.
    const Case cases[] = {
        {"m_EDWidth", "6000", 4000}, {"m_EDWidth", "30", 50},     {"m_EDWidth", "1234", 1234},
        {"m_EDHeight", "5000", 4000}, {"m_EDHeight", "7", 50},    {"m_EDHeight", "4000", 4000},
        {"m_EDHeight", "123456789", 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        auto* field = w<QSpinBox>(c.field);
        field->setFocus();
        // Selecting everything first makes the typed digits replace the current value instead of
        // being inserted into it.
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->value(), c.committed);
        // The field shows the committed value with a px suffix, for example "1234 px".
        EXPECT_EQ(field->text(), QString("%1 px").arg(c.committed));
    }
    // The committed sizes are the ones the pane keeps for the batch.
    view.UpdateViewData(true);
    // Storing and then reloading yields the last committed values: width 1234 from the last width
    // case and height 4000 from the last height case.
    view.UpdateViewData(false);
    EXPECT_EQ(w<QSpinBox>("m_EDWidth")->value(), 1234);
    EXPECT_EQ(w<QSpinBox>("m_EDHeight")->value(), 4000);
}

// Stored quality steps of 7 and -1 show on the slider as 2, while steps 0 and 4 show as
// themselves.
TEST_F(BatchViewTest, JpegDialogShowsTwoForAnUnknownStep) {
    struct Case {
        int stored;
        int shown;
    };
    for (const Case c : {Case{7, 2}, Case{-1, 2}, Case{0, 0}, Case{4, 4}}) {
        view.jpegDialog().SetJpegQuality(c.stored);
        view.jpegDialog().prepare();
        EXPECT_EQ(view.jpegDialog().sliderValue(), c.shown) << c.stored;
    }
}

} // namespace

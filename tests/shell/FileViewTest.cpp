#include "shell/FileView.h"

#include "engine/CColorProfile.h"
#include "engine/CProjectManage.h"
#include "engine/ImageFileInfo.h"
#include "platform/UserDefaults.h"
#include "shell/IconedCell.h"

#include "support/QtTestApp.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<ImageFileInfo> entry(const std::string& path, const std::string& lut = {}) {
    auto e = std::make_shared<ImageFileInfo>();
    e->SetFileName(path);
    e->SetLutName(lut);
    return e;
}

class FileViewTest : public testing::Test {
protected:
    void SetUp() override {
        qv::test::qtTestApp();
        qv::UserDefaults::standard().update([](qv::PlistDict& d) { d.clear(); });
    }
    template <typename T>
    T* w(FileView& view, const char* name) {
        T* found = view.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(FileViewTest, ControlsFollowTheProjectAndTheInterfaceLock) {
    CProjectManage pm;
    FileView view;
    view.SetProjectManage(&pm);
    const char* projectButtons[] = {"m_BTOpenFile", "m_BTFileResist", "m_BTFileUnresist",
                                    "m_BTHelp",     "m_BTPref",       "m_BTAbout",
                                    "m_BTEasyMode", "m_BTNextImage",  "m_BTPrevImage",
                                    "m_BTScreen",   "m_BTSlideShow"};
    auto expectButtons = [&](bool enabled) {
        for (const char* name : projectButtons) {
            EXPECT_EQ(w<QPushButton>(view, name)->isEnabled(), enabled) << name;
        }
    };
    view.UpdateViewData(false); // no profiles yet: not ready
    expectButtons(false);
    EXPECT_TRUE(w<QPushButton>(view, "m_BTListLoad")->isEnabled());

    CColorProfile srgb;
    ASSERT_TRUE(srgb.CreatForDisplay());
    pm.SetProfile(&srgb, &srgb, std::make_shared<CColorProfile>(srgb));
    ASSERT_TRUE(pm.IsReady());
    view.UpdateViewData(false);
    expectButtons(true);

    view.LockUI();
    expectButtons(false);
    EXPECT_TRUE(view.IsTableLocked());
    EXPECT_FALSE(view.table()->isEnabled());
    EXPECT_FALSE(view.validateMenuItem(14));
    EXPECT_FALSE(view.validateMenuItem(15));
    view.UnlockUI();
    expectButtons(true);
    EXPECT_FALSE(view.IsTableLocked());
    EXPECT_TRUE(view.validateMenuItem(14));
    EXPECT_FALSE(view.validateMenuItem(13));
    EXPECT_TRUE(view.validateMenuItem(99));
}

TEST_F(FileViewTest, CheckClicksAndHeaderSorting) {
    FileView view;
    for (const char* p : {"/b/one.jpg", "/a/two.jpg", "/c/three.jpg", "/a/four.jpg"}) {
        view.list().add(entry(p));
    }
    view.UpdateFileTable();
    QTableView* table = view.table();
    ASSERT_EQ(table->model()->rowCount(), 4);

    // Rows 0, 1 and 3 selected: a click on row 1 checks all three.
    auto* sel = table->selectionModel();
    for (int r : {0, 1, 3}) {
        sel->select(table->model()->index(r, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    table->model()->setData(table->model()->index(1, 1), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(view.GetImageFileInfoCountOnlyCheckOn(), 3);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 3);
    // Row 2 is outside the selection: only it changes.
    table->model()->setData(table->model()->index(2, 1), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(view.GetImageFileInfoCountOnlyCheckOn(), 4);
    EXPECT_EQ(view.GetImageFileInfoCountOnlyCheckOnToIndex(3)->GetFileName(), "/a/four.jpg");

    // The locked table takes no check marks and no selection.
    view.LockUI();
    table->model()->setData(table->model()->index(0, 1), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(view.GetImageFileInfoCountOnlyCheckOn(), 4);
    view.UnlockUI();

    emit table->horizontalHeader()->sectionClicked(3); // folder, ascending, ties by number
    EXPECT_EQ(table->model()->index(0, 2).data().toString(), "two.jpg");
    EXPECT_EQ(table->model()->index(1, 2).data().toString(), "four.jpg");
    EXPECT_EQ(table->model()->index(3, 2).data().toString(), "three.jpg");
    emit table->horizontalHeader()->sectionClicked(1); // the check column does not sort
    EXPECT_EQ(table->model()->index(0, 2).data().toString(), "two.jpg");
    emit table->horizontalHeader()->sectionClicked(0);
    emit table->horizontalHeader()->sectionClicked(0); // first already: now descending
    EXPECT_EQ(table->model()->index(0, 0).data().toLongLong(), 4);
}

TEST_F(FileViewTest, ThumbnailChoiceSetsTheRowHeightAndIsStored) {
    FileView view;
    auto* choice = w<QComboBox>(view, "m_nShowThumbnail");
    struct Case {
        int tag;
        int height;
    };
    for (const Case& c : {Case{2, 180}, Case{1, 80}, Case{0, 20}}) {
        choice->setCurrentIndex(c.tag);
        view.OnCbnSelchangeCmbshowthumbnail();
        EXPECT_EQ(view.table()->verticalHeader()->defaultSectionSize(), c.height);
        EXPECT_EQ(qv::UserDefaults::standard().getInt("nShowThumbnail", -1), c.tag);
    }
    qv::UserDefaults::standard().setInt("nShowThumbnail", 2);
    FileView shown;
    shown.PrepareToShow();
    EXPECT_EQ(shown.thumbnailTag(), 2);
    EXPECT_EQ(shown.table()->verticalHeader()->defaultSectionSize(), 180);
}

} // namespace

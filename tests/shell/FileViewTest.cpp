/*
 * Drives a FileView widget through its own calls and through child widgets found by object name,
 * then checks what those widgets show and what the user defaults store. SetUp clears the standard
 * defaults, so a thumbnail choice stored by one test cannot reach the next. Tests that need a
 * ready project give the view a CProjectManage holding display profiles. Table tests fill
 * view.list() and call UpdateFileTable before they read the model. The readout and folder tests
 * resize and show the window and process events first, because cut text and painted pixels depend
 * on real widget geometry.
 */
#include "shell/FileView.h"

#include "engine/CColorProfile.h"
#include "engine/CProjectManage.h"
#include "engine/ImageFileInfo.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "platform/ui/PathText.h"
#include "shell/IconedCell.h"
#include "shell/MainWindowRules.h"

#include "support/QtTestApp.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Builds a bare list entry from a path and an optional LUT name without reading any file, so the
// paths need not exist on disk.
std::shared_ptr<ImageFileInfo> entry(const std::string& path, const std::string& lut = {}) {
    auto e = std::make_shared<ImageFileInfo>();
    e->SetFileName(path);
    e->SetLutName(lut);
    return e;
}

class FileViewTest : public testing::Test {
protected:
    // The Qt application must exist before any widget is made. Clearing the defaults dictionary
    // makes keys such as nShowThumbnail start absent in every test.
    void SetUp() override {
        qv::test::qtTestApp();
        qv::UserDefaults::standard().update([](qv::PlistDict& d) { d.clear(); });
    }
    template <typename T>
    T* w(FileView& view, const char* name) {
        // Looks the child up by its object name. A missing name fails the test with that name in
        // the message, and the pointer is returned as found.
        T* found = view.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

TEST_F(FileViewTest, ControlsFollowTheProjectAndTheInterfaceLock) {
    CProjectManage pm;
    FileView view;
    view.SetProjectManage(&pm);
    // These buttons are expected to follow both project readiness and the UI lock. m_BTListLoad is
    // checked on its own below.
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
    // The list-load button is not one of the project buttons: it stays enabled while the project
    // is not ready.
    EXPECT_TRUE(w<QPushButton>(view, "m_BTListLoad")->isEnabled());

    CColorProfile srgb;
    ASSERT_TRUE(srgb.CreatForDisplay());
    // The same display profile fills every slot that SetProfile takes. Once IsReady holds,
    // UpdateViewData must enable every project button.
    pm.SetProfile(&srgb, &srgb, std::make_shared<CColorProfile>(srgb));
    ASSERT_TRUE(pm.IsReady());
    view.UpdateViewData(false);
    expectButtons(true);

    // The lock must disable the project buttons and the table, and refuse menu items 14 and 15.
    // After UnlockUI, 14 is accepted again, 13 stays refused, and a tag with no rule of its own,
    // such as 99, is accepted.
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
    // The entries are added in neither folder order nor name order, so the later sort by folder
    // has rows to move.
    for (const char* p : {"/b/one.jpg", "/a/two.jpg", "/c/three.jpg", "/a/four.jpg"}) {
        view.list().add(entry(p));
    }
    view.UpdateFileTable();
    QTableView* table = view.table();
    ASSERT_EQ(table->model()->rowCount(), 4);

    // Rows 0, 1 and 3 selected: a click on row 1 checks all three.
    auto* sel = table->selectionModel();
    // Whole rows are selected, which is what lets a check on one selected row reach the other
    // selected rows.
    for (int r : {0, 1, 3}) {
        sel->select(table->model()->index(r, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Column 1 holds the check mark. Checking row 1, which is selected, checks rows 0, 1 and 3
    // together, and the selection of three rows must survive the change.
    table->model()->setData(table->model()->index(1, 1), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(view.GetImageFileInfoCountOnlyCheckOn(), 3);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 3);
    // Row 2 is outside the selection: only it changes.
    table->model()->setData(table->model()->index(2, 1), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(view.GetImageFileInfoCountOnlyCheckOn(), 4);
    // Counts among checked entries only. With all four checked and no sort run yet, the fourth
    // checked entry is the fourth one added.
    EXPECT_EQ(view.GetImageFileInfoCountOnlyCheckOnToIndex(3)->GetFileName(), "/a/four.jpg");

    // The locked table takes no check marks and no selection.
    view.LockUI();
    // The model still receives the call while the table is locked, but the count must stay at 4.
    table->model()->setData(table->model()->index(0, 1), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(view.GetImageFileInfoCountOnlyCheckOn(), 4);
    view.UnlockUI();

    // Column 3 is the folder and column 2 the file name. /a holds two.jpg (added second) and
    // four.jpg (added fourth), so the tie goes by number and two.jpg comes first. Then come
    // /b/one.jpg and /c/three.jpg, which lands in row 3.
    emit table->horizontalHeader()->sectionClicked(3); // folder, ascending, ties by number
    EXPECT_EQ(table->model()->index(0, 2).data().toString(), "two.jpg");
    EXPECT_EQ(table->model()->index(1, 2).data().toString(), "four.jpg");
    EXPECT_EQ(table->model()->index(3, 2).data().toString(), "three.jpg");
    emit table->horizontalHeader()->sectionClicked(1); // the check column does not sort
    EXPECT_EQ(table->model()->index(0, 2).data().toString(), "two.jpg");
    // Column 0 holds each entry's number, 1 to 4. The first click sorts by it and the second
    // reverses it, so number 4 is on top.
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
    // Tag 2 gives 180-pixel rows, 1 gives 80 and 0 gives 20. Each step changes the height from the
    // one before, so a height that failed to update would show. Each choice must also be stored
    // under nShowThumbnail at once.
    for (const Case& c : {Case{2, 180}, Case{1, 80}, Case{0, 20}}) {
        choice->setCurrentIndex(c.tag);
        view.OnCbnSelchangeCmbshowthumbnail();
        EXPECT_EQ(view.table()->verticalHeader()->defaultSectionSize(), c.height);
        EXPECT_EQ(qv::UserDefaults::standard().getInt("nShowThumbnail", -1), c.tag);
    }
    // A new view reads the stored tag only in PrepareToShow, and it sets both thumbnailTag and the
    // row height from it.
    qv::UserDefaults::standard().setInt("nShowThumbnail", 2);
    FileView shown;
    shown.PrepareToShow();
    EXPECT_EQ(shown.thumbnailTag(), 2);
    EXPECT_EQ(shown.table()->verticalHeader()->defaultSectionSize(), 180);
}

} // namespace

// Every zoom item says the rate it gives the preview.
TEST_F(FileViewTest, ZoomItemsNameTheirRates) {
    // Index 0, Fit, has rate 0.0. The labels are rounded while the rates are exact fractions: 67 %
    // is 2/3, 33 % is 1/3 and 17 % is 1/6. EXPECT_DOUBLE_EQ allows only a few ulps, so each rate
    // must be the same fraction, not the rounded label.
    FileView view;
    auto* zoom = w<QComboBox>(view, "popupZoom");
    const struct {
        const char* label;
        double rate;
    } items[] = {
        {"Fit", 0.0},     {"400 %", 4.0},  {"300 %", 3.0},     {"200 %", 2.0},     {"150 %", 1.5},
        {"100 %", 1.0},   {"67 %", 2.0 / 3.0}, {"50 %", 0.5},  {"33 %", 1.0 / 3.0}, {"25 %", 0.25},
        {"17 %", 1.0 / 6.0}, {"12.5 %", 0.125}, {"6.25 %", 0.0625},
    };
    // Comparing the item count first makes an extra or missing item fail before the loop indexes
    // past the table.
    ASSERT_EQ(zoom->count(), static_cast<int>(std::size(items)));
    for (int i = 0; i < zoom->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(zoom->itemText(i), QString::fromLatin1(items[i].label));
        EXPECT_DOUBLE_EQ(qv::zoomRateForIndex(i), items[i].rate);
    }
}

// A readout longer than its field keeps its start and its end in view, cut in the middle, and
// gives the whole text as the tool tip; a short one shows whole.
TEST_F(FileViewTest, LongReadoutsAreCutInTheMiddleWithTheWholeTextAsToolTip) {
    FileView view;
    // Shown at this size, the line edit has a real width, and the cut depends on that width and
    // the font metrics.
    view.resize(760, 520);
    view.show();
    QCoreApplication::processEvents();
    auto* field = w<QLineEdit>(view, "m_strInColorSpace");
    const QString longName = "Camera RGB for the studio's north window, measured in the spring of 2026, "
                             "version 14";
    struct Case {
        QString text;
        bool cut;
    };
    for (const Case& c : {Case{longName, true}, Case{"sRGB IEC61966-2.1", false}}) {
        SCOPED_TRACE(c.text.toStdString());
        view.SetInColorSpace(c.text.toStdString());
        EXPECT_EQ(field->toolTip(), c.text);
        if (c.cut) {
            // U+2026 is the horizontal ellipsis that marks the cut. The last check makes sure the
            // cut text fits the field's width.
            EXPECT_TRUE(field->text().contains(QChar(0x2026))) << field->text().toStdString();
            EXPECT_TRUE(field->text().startsWith("Camera")) << field->text().toStdString();
            EXPECT_TRUE(field->text().endsWith("14")) << field->text().toStdString();
            EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), field->width());
        } else {
            // Short text must be shown unchanged, and the tool tip still carries it.
            EXPECT_EQ(field->text(), c.text);
        }
    }
}

// A folder wider than its cell shows on one line at the top of the cell, like the file name,
// cut in the middle so that both ends stay in view, and gives itself whole as the tool tip.
// Bytes that are not UTF-8 show as the name cell shows them.
TEST_F(FileViewTest, ALongFolderShowsOnOneLineCutInTheMiddleWithTheWholeFolderAsToolTip) {
    FileView view;
    const std::string folder = "/home/someone/Pictures/2026/Holidays in the north of the country/"
                               "Second week, caf\xE9 by the harbour/Raw exports chosen for the album";
    view.list().add(entry(folder + "/harbour.jpg"));
    // The second entry gives a short folder, whose tool tip must be just /tmp.
    view.list().add(entry("/tmp/short.jpg"));
    view.UpdateFileTable();
    auto* choice = w<QComboBox>(view, "m_nShowThumbnail");
    choice->setCurrentIndex(1); // rows four lines tall: a wrapped folder would show whole there
    view.OnCbnSelchangeCmbshowthumbnail();
    // The window is shown after the row height is chosen, so the cell's rect below is the tall
    // row's rect.
    view.resize(760, 520);
    view.show();
    QCoreApplication::processEvents();

    QTableView* table = view.table();
    const QModelIndex cell = table->model()->index(0, IconTableView::kFolderColumn);
    // qStringFromPath converts the raw path bytes, including the byte that is not UTF-8, to the
    // same text the cell is expected to show and give as its tool tip.
    const QString whole = qv::qStringFromPath(folder);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), whole);
    EXPECT_EQ(table->model()->index(1, IconTableView::kFolderColumn).data(Qt::ToolTipRole).toString(),
              "/tmp");

    // The option takes the viewport's font and style and the cell's own rect, so shownLine cuts
    // the text to the width the cell paints.
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.rect = table->visualRect(cell);
    const QString shown = IconedCell::shownLine(option, whole);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/home/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("for the album")) << shown.toStdString();

    // The ink of the cell lies on its top line only.
    const QImage shot = table->viewport()->grab().toImage();
    const QRect r = table->visualRect(cell);
    // The background colour is sampled two pixels in from the cell's bottom-left corner, where
    // one-line text leaves bare paper.
    const QColor paper = shot.pixelColor(r.left() + 2, r.bottom() - 2);
    int firstInk = -1, lastInk = -1;
    // Each pixel row is scanned left to right. The first pixel whose summed RGB difference from
    // the paper exceeds 150 marks the row as inked, and the scan moves to the next row. Black on
    // white differs by 765, so faint anti-aliased edges below 150 do not count.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) +
                    std::abs(c.blue() - paper.blue()) > 150) {
                lastInk = y;
                if (firstInk < 0) firstInk = y;
                break;
            }
        }
    }
    ASSERT_GE(firstInk, 0) << "no text drawn";
    // Every inked row must lie within the first text line of the cell. A folder wrapped onto a
    // second line would put ink below it.
    EXPECT_LT(lastInk, r.top() + IconedCellLayout::kTextLineHeight)
        << "ink from row " << firstInk - r.top() << " to " << lastInk - r.top() << " of the cell";
}

// The display LUTs that ship beside the program are offered after "no LUT".
TEST_F(FileViewTest, LutPopUpOffersTheShippedTables) {
    CProjectManage pm;
    FileView view;
    view.SetProjectManage(&pm);
    // The pop-up is filled in PrepareToShow: the localized no-LUT title first, then the three
    // shipped table names in the order listed.
    view.PrepareToShow();
    auto* lut = w<QComboBox>(view, "m_cmbSelectLut");
    QStringList items;
    for (int i = 0; i < lut->count(); ++i) items << lut->itemText(i);
    EXPECT_EQ(items, (QStringList{QString::fromStdString(qv::localizedString("IDS_LUTNONE")),
                                  "Cool white 9300 K", "Greyscale proof", "Warm white 5000 K"}));
}

/*
 * Each test builds one shell window or pane, fills it with fixed sample values so the picture
 * comes out the same on every run, and hands the widget to the fixture's save() with the file's
 * base name. Modal panels block inside the call that opens them, so their picture is taken by a
 * zero-delay timer, which runs inside the modal event loop, grabs the active modal widget and
 * closes it so that the call returns. The progress panels are shown, set, saved and hidden one
 * after another, and the zoom list is grabbed through its own popup window.
 */
#include "engine/ImageFileInfo.h"
#include "platform/codec/Bitmap.h"
#include "platform/ui/Alert.h"
#include "shell/AppController.h"
#include "shell/DNGPathDlg.h"
#include "shell/HuebrimWindow.h"
#include "shell/FileView.h"
#include "shell/OpenFailureText.h"
#include "shell/OptionPaneller.h"
#include "shell/batchProgCon.h"
#include "shell/fileProgCon.h"
#include "shell/hbImageView.h"
#include "shell/procProgCon.h"

#include "support/QtTestApp.h"
#include "support/ScreenshotTest.h"
#include "support/TestImages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScrollArea>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

// Writes a picture of every window and pane of the shell into $QV_SCREENSHOT_DIR (see
// scripts/screenshots.sh); skipped when it is not set.
namespace {

using Screenshots = qv::test::ScreenshotTest;

TEST_F(Screenshots, AboutPanel) {
    HuebrimWindow window;
    AppController::Parts parts;
    parts.window = &window;
    AppController controller(parts);
    // The timer fires only once OnAboutHuebrim's modal loop is running; closing the panel ends
    // that loop and lets the test go on.
    QTimer::singleShot(0, [this] {
        if (QWidget* panel = QApplication::activeModalWidget()) {
            save(*panel, "about");
            panel->close();
        }
    });
    controller.OnAboutHuebrim();
}

TEST_F(Screenshots, ProgressPanels) {
    fileProgCon file;
    file.Show(0);
    file.SetPos(0.42);
    save(file, "file_progress");
    file.Hide();

    procProgCon proc;
    // Value-initialisation clears every flag before three of them are set.
    qv::StageFlags flags{};
    flags[2] = flags[3] = flags[6] = true;
    proc.Show(flags);
    proc.SetStage(4);
    proc.SetPos(63);
    save(proc, "stage_progress");
    proc.Hide();

    batchProgCon batch;
    // The batch panel reuses the same flags with index 1 also set.
    flags[1] = true;
    batch.Show(flags);
    batch.SetTotalCount(24);
    batch.SetCurrentCount(7);
    const std::string name = "/home/user/Pictures/2026/harbour-at-dusk.jpg";
    // SetFileName takes a pointer; name lives until the end of the test, so the pointer stays
    // valid for as long as the panel is saved and hidden.
    batch.SetFileName(&name);
    batch.SetStage(4);
    batch.SetPos(38);
    batch.UpdateTime();
    batch.SetErrMsgNum(1);
    save(batch, "batch_progress");
    batch.Hide();
}

TEST_F(Screenshots, OptionsAndRawFolder) {
    OptionPaneller options;
    options.initProfileName();
    options.loadPanelState();
    save(options, "options");
    options.hide();

    DNGPathDlg dng;
    dng.loadPath();
    save(dng, "raw_folder");
    dng.hide();
}

TEST_F(Screenshots, ImageListAndEmptyPreview) {
    FileView view;
    view.resize(820, 560);
    const char* names[] = {"/home/user/Pictures/harbour.jpg", "/home/user/Pictures/market.tif",
                           "/home/user/Pictures/2026/Holidays in the north of the country/"
                           "Second week by the harbour/Raw exports chosen for the album/old-town.jpg"};
    // i picks per-entry variations: entry 1 gets ParamB false, entry 2 gets a LUT name and the
    // longest path, and the thumbnails grow 10 rows taller per entry (107, 117, 127).
    int i = 0;
    for (const char* p : names) {
        auto e = std::make_shared<ImageFileInfo>();
        e->SetFileName(p);
        e->SetParamB(i != 1);
        e->SetLutName(i == 2 ? "Warm print" : "");
        auto thumb = std::make_shared<qv::Bitmap>(qv::test::makeRampBitmap(160, 107 + 10 * i));
        e->SetThumbnail(thumb);
        view.list().add(e);
        ++i;
    }
    // Index 1 of the thumbnail choice is selected, its handler is run by hand, then
    // UpdateViewData(false) refreshes the view before the picture.
    view.findChild<QComboBox*>("m_nShowThumbnail")->setCurrentIndex(1);
    view.OnCbnSelchangeCmbshowthumbnail();
    view.UpdateViewData(false);
    save(view, "image_list");

    QScrollArea area;
    area.resize(480, 320);
    auto* preview = new hbImageView;
    preview->attachTo(&area);
    // With no image loaded, UpdateImage gives the empty preview.
    preview->UpdateImage();
    save(area, "preview_empty");
}

TEST_F(Screenshots, OpenFailureAlert) {
    QTimer::singleShot(0, [this] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            save(*box, "open_failure_alert");
            box->close();
        }
    });
    // The timer above saves and closes the alert box so that alertMessage returns.
    qv::alertMessage(qv::openFailureText("/home/user/Pictures/2026/caf\xE9 by the harbour.jpg",
                                         ImageFileInfo::kErrorFileInfo, false, false));
}

TEST_F(Screenshots, ReadoutsAndZoomPopUp) {
    FileView view;
    view.resize(820, 560);
    view.SetFileType("TIFF(8bit) 6000x4000");
    // Names far longer than their fields show how the readouts handle overflowing text.
    view.SetInColorSpace("Camera RGB for the studio's north window, measured in the spring of 2026, version 14");
    view.SetWorkColorSpace("sRGB IEC61966-2.1");
    view.SetDisplayColorSpace("Kestrany 27-inch wide-gamut display, factory calibration D65 120 cd");
    save(view, "image_list_readouts");

    auto* zoom = view.findChild<QComboBox*>("popupZoom");
    zoom->setCurrentIndex(5);
    zoom->showPopup();
    // Events are processed so the popup is shown and laid out before it is grabbed.
    QCoreApplication::processEvents();
    // The popup is a top-level window of its own, so it is grabbed directly and written into m_dir
    // rather than through save().
    QWidget* popup = zoom->view()->window();
    EXPECT_TRUE(popup->grab().save(m_dir + "/zoom_popup.png"));
    zoom->hidePopup();
}

} // namespace

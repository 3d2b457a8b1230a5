/*
 * Saves screenshots of the wizard's chromaticity picker at a compact and a full size, and of the
 * picture view showing named pictures, the CIE backdrop and three manual pages for product 0x2417;
 * each widget is sized before save() captures it.
 */
#include "display/wizard/CIExyCtrl.h"
#include "display/wizard/imgViewCtrl.h"

#include "support/ScreenshotTest.h"

#include <QTest>

#include <gtest/gtest.h>

// Writes pictures of the wizard's chromaticity picker and picture view into
// $QV_SCREENSHOT_DIR (see scripts/screenshots.sh); skipped when it is not set.
namespace {

using WizardScreenshots = qv::test::ScreenshotTest;

TEST_F(WizardScreenshots, ChromaticityPicker) {
    const _CIExy d65{0.31271, 0.32902};
    const _CIExy picked{0.3330, 0.3560};
    for (QSize size : {QSize(259, 370), QSize(560, 380)}) {
        CIExyCtrl picker;
        picker.resize(size);
        picker.SetOrgValue(&d65);
        picker.SetCurValue(&picked);
        picker.show();
        picker.setFocus();
        // The shot is taken after a left click 60 pixels in from the right edge and 40 down.
        QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(size.width() - 60, 40));
        // The file name follows the width: 259 gives the compact shot, 560 the full one.
        save(picker, size.width() < 300 ? "wizard_picker_compact" : "wizard_picker_full");
    }
}

TEST_F(WizardScreenshots, PictureViews) {
    const struct {
        int n;
        QSize size;
        const char* name;
    } named[] = {
        {0, {360, 240}, "wizard_picture_intro"},
        {1, {480, 320}, "wizard_picture_chart_big"},
        {3, {180, 120}, "wizard_picture_chart_small"},
    };
    for (const auto& c : named) {
        imgViewCtrl view;
        view.resize(c.size);
        view.setImgView(c.n);
        save(view, c.name);
    }
    imgViewCtrl backdrop;
    backdrop.resize(256, 256);
    backdrop.setImgCIEGraph();
    save(backdrop, "wizard_picture_backdrop");
    for (int k = 0; k < 3; ++k) {
        imgViewCtrl manual;
        manual.resize(440, 280);
        manual.setImgViewManu(k, 0x2417);
        // Names count from 1, so pages 0 to 2 save as wizard_manual_1 to 3.
        const QByteArray name = "wizard_manual_" + QByteArray::number(k + 1);
        save(manual, name.constData());
    }
}

} // namespace

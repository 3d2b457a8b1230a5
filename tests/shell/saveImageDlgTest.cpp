/*
 * Tests saveImageDlg's static correctedPath and its DoDialog run. For DoDialog the file panel is
 * swapped out for a lambda: it checks the name, folder, bit depth and quality the dialog proposed,
 * acts as the user on the named widgets, and then returns a path or nothing for a cancel.
 */
#include "shell/saveImageDlg.h"

#include "support/QtTestApp.h"

#include <QComboBox>
#include <QRadioButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// Finds a named widget in the dialog's appended view; when it is missing, it records a failure
// naming it and returns null.
template <class W>
W* part(saveImageDlg& d, const char* name) {
    W* w = d.appendView()->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

TEST(saveImageDlg, ExtensionsFollowTheFormat) {
    struct Case {
        const char* path;
        bool jpeg;
        const char* corrected;
    };
    // JPEG keeps .jpg or .jpeg in any case and replaces any other extension with .jpeg; TIFF does
    // the same with .tif and .tiff. Only a dot in the last path element counts, so "/p.d/a" gains
    // ".jpeg" and "a.b.jpg" becomes "a.b.tiff".
    const Case cases[] = {
        {"/p/a.JPG", true, "/p/a.JPG"},     {"/p/a.jpeg", true, "/p/a.jpeg"},
        {"/p/a.tif", true, "/p/a.jpeg"},    {"/p/a.png", false, "/p/a.tiff"},
        {"/p/a.TIF", false, "/p/a.TIF"},    {"/p/a", false, "/p/a.tiff"},
        {"/p.d/a", true, "/p.d/a.jpeg"},    {"/p/a.b.jpg", false, "/p/a.b.tiff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saveImageDlg::correctedPath(c.path, c.jpeg), c.corrected) << c.path;
    }
}

TEST(saveImageDlg, DialogProposesACorrectedNameAndAnswersTheChosenFormat) {
    qv::test::qtTestApp();
    saveImageDlg dialog;
    struct Case {
        const char* path;
        int format;
        const char* proposedName;
        bool bit16Proposed;
        // What the user does in the panel.
        int chooseFormatItem; // 0 TIFF, 1 JPEG
        bool choose8Bit;
        const char* chosen; // null: cancelled
        int formatAfter;
        const char* pathAfter;
    };
    // Picking JPEG gives format 3 and picking TIFF at 8 bits gives 2. The returned name is
    // corrected to the picked format, so "/out/c.jpeg" saved as TIFF becomes "/out/c.tiff".
    const Case cases[] = {
        {"/pics/a.JPG", 3, "a.JPG", true, 1, false, "/out/b.jpg", 3, "/out/b.jpg"},
        {"/pics/a.png", 1, "a.tiff", true, 0, true, "/out/c.jpeg", 2, "/out/c.tiff"},
        {"/pics/a.tif", 2, "a.tif", false, 1, false, "/out/d", 3, "/out/d.jpeg"},
        {"/pics/a.tif", 2, "a.tif", false, 1, false, nullptr, 2, "/pics/a.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        dialog.setPanel([&](saveImageDlg& d, const std::string& folder, const std::string& name)
                            -> std::optional<std::string> {
            EXPECT_EQ(folder, "/pics");
            EXPECT_EQ(name, c.proposedName);
            EXPECT_EQ(part<QRadioButton>(d, "bit16")->isChecked(), c.bit16Proposed);
            EXPECT_EQ(part<QSlider>(d, "sliderQuality")->isEnabled(), c.format == 3);
            EXPECT_EQ(part<QSlider>(d, "sliderQuality")->value(), 2);
            part<QComboBox>(d, "popupFormat")->setCurrentIndex(c.chooseFormatItem);
            if (c.choose8Bit) part<QRadioButton>(d, "bit8")->setChecked(true);
            EXPECT_EQ(d.requiredType(), c.chooseFormatItem == 1 ? "jpeg" : "tiff");
            if (!c.chosen) return std::nullopt;
            return std::string(c.chosen);
        });
        std::string path = c.path;
        int format = c.format;
        int quality = 2;
        // DoDialog returns true only when the panel gave a path; on a cancel the format stays as
        // passed in.
        EXPECT_EQ(dialog.DoDialog(path, format, quality), c.chosen != nullptr);
        EXPECT_EQ(format, c.formatAfter);
        if (c.chosen) {
            EXPECT_EQ(path, c.pathAfter);
        }
    }
}

} // namespace

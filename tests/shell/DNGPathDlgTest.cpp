/*
 * Checks when the DNG folder dialog appears. The fixture resets the defaults so that only "nef" is
 * listed as a raw extension, which means c.NEF must match it regardless of case. A list with no
 * raw file returns true at once. Otherwise the dialog runs modally, and a zero-delay timer presses
 * OK or Cancel from inside its event loop.
 */
#include "shell/DNGPathDlg.h"

#include "platform/UserDefaults.h"

#include "support/QtTestApp.h"

#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class DNGPathDlgTest : public testing::Test {
protected:
    void SetUp() override {
        qv::test::qtTestApp();
        qv::UserDefaults::standard().update([](qv::PlistDict& d) {
            d.clear();
            d["RawExtensions"] = qv::PlistValue(qv::PlistArray{qv::PlistValue("nef")});
        });
    }
};

TEST_F(DNGPathDlgTest, OnlyRawFilesAskForTheFolder) {
    DNGPathDlg dialog;
    EXPECT_TRUE(dialog.DoDialog({}));
    EXPECT_TRUE(dialog.DoDialog({"/photos/a.jpg", "/photos/b.tif"}));

    qv::UserDefaults::standard().setString("DNGSavePath", "/photos/converted");
    // The dialog runs for a raw file; OK stores the folder shown.
    QTimer::singleShot(0, &dialog, [&] { dialog.onOK(); });
    EXPECT_TRUE(dialog.DoDialog({"/photos/a.jpg", "/photos/c.NEF"}));
    EXPECT_EQ(dialog.GetDNGPath(), "/photos/converted");
    QTimer::singleShot(0, &dialog, [&] { dialog.onCancel(); });
    EXPECT_FALSE(dialog.DoDialog({"/photos/c.nef"}));
}

// The wait picture is picked by index modulo 12, with 10 and 11 ending in A and B; index 0 and
// index 12 give the upper-case WAIT_0 name.
TEST_F(DNGPathDlgTest, WaitPicturesCycleThroughTwelve) {
    EXPECT_EQ(DNGPathDlg::waitImageName(0), "WAIT_0.bmp");
    EXPECT_EQ(DNGPathDlg::waitImageName(1), "wait_1.bmp");
    EXPECT_EQ(DNGPathDlg::waitImageName(10), "wait_A.bmp");
    EXPECT_EQ(DNGPathDlg::waitImageName(11), "wait_B.bmp");
    EXPECT_EQ(DNGPathDlg::waitImageName(12), "WAIT_0.bmp");
}

} // namespace

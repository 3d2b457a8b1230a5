/*
 * Checks the slide files and the screen matching used by the slide show. A slide bitmap is
 * written, then read back as a QImage to check its size, its pixels and its file mode; a symbolic
 * link at the target must be replaced, not followed, and a missing folder or an empty bitmap must
 * fail. matchScreen is given a list of screens and one target, and must return the index of the
 * matching screen, or -1.
 */
#include "shell/SlideShowFiles.h"

#include "support/FileUtil.h"
#include "support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Three bytes per pixel: red is the column, green the row and blue 7, so a pixel read back at
// (150, 60) must be (150, 60, 7).
qv::Bitmap gradient(int w, int h) {
    qv::Bitmap b;
    EXPECT_TRUE(b.create(w, h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
        }
    }
    return b;
}

TEST(SlideShowFiles, SlidesAreWrittenPrivatelyAndNoLargerThanTheScreen) {
    qv::test::TempDir dir;
    const qv::Bitmap picture = gradient(200, 100);
    struct Case {
        int maxW, maxH;
        QSize stored;
    };
    // A limit larger than the picture keeps 200 x 100; 100 x 100 halves it to 100 x 50, keeping
    // the aspect; 0 x 0 stores the picture unscaled.
    for (const Case c : {Case{1920, 1080, {200, 100}}, Case{100, 100, {100, 50}}, Case{0, 0, {200, 100}}}) {
        const std::string path = dir.file("1.tmp");
        ASSERT_TRUE(qv::writeSlideImage(picture, path, c.maxW, c.maxH));
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        // Only the owner's read and write bits may be set.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const QImage back = qv::readSlideImage(path);
        EXPECT_EQ(back.size(), c.stored) << c.maxW;
    }
    // Unscaled slides keep every pixel.
    ASSERT_TRUE(qv::writeSlideImage(picture, dir.file("2.tmp"), 0, 0));
    EXPECT_EQ(qv::readSlideImage(dir.file("2.tmp")).pixelColor(150, 60), QColor(150, 60, 7));

    // A link in the slide's place is replaced, never written through.
    const std::string victim = dir.file("victim");
    qv::test::writeFileBytes(victim, "keep");
    ASSERT_EQ(::symlink(victim.c_str(), dir.file("3.tmp").c_str()), 0);
    ASSERT_TRUE(qv::writeSlideImage(picture, dir.file("3.tmp"), 0, 0));
    EXPECT_EQ(qv::test::readFileBytes(victim), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("3.tmp")));

    // A folder that is gone: nothing written, nothing left.
    EXPECT_FALSE(qv::writeSlideImage(picture, dir.file("gone/4.tmp"), 0, 0));
    // An empty bitmap fails and must leave no file behind.
    EXPECT_FALSE(qv::writeSlideImage(qv::Bitmap(), dir.file("5.tmp"), 0, 0));
    EXPECT_FALSE(std::filesystem::exists(dir.file("5.tmp")));
    EXPECT_TRUE(qv::readSlideImage(dir.file("missing.tmp")).isNull());
}

TEST(SlideShowFiles, ScreensAreMatchedByOutputNameThenByMonitorName) {
    const std::vector<qv::ScreenInfo> screens = {
        {"HDMI-1", "Other", "111"}, {"DP-2", "QXR Q2417", "A1"}, {"DP-3", "QXR Q2417", "B2"}};
    struct Case {
        qv::DisplayTarget target;
        int screen;
    };
    // "card0-DP-2" matches screen 1 by its output name alone; "card1-HDMI-1" takes screen 0 by
    // output name although its monitor and serial fit screen 2, so the output name wins; the
    // fourth case matches neither way.
    const Case cases[] = {
        {{"card0-DP-2", "", ""}, 1},
        {{"card1-HDMI-1", "QXR Q2417", "B2"}, 0},
        {{"card0-DisplayPort-7", "QXR Q2417", "B2"}, 2}, // the output names differ: by EDID
        {{"card0-DP-9", "QXR Q2417", "C3"}, -1},
        {{"", "", ""}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::matchScreen(screens, c.target), c.screen) << c.target.connector;
    }
}

} // namespace

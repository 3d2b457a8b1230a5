/*
 * Checks the main window's pure rules: how a drop of paths is classified, the zoom rate for each
 * menu index, the sampling square cut to the image, the readout texts, which stages light up, the
 * preview bit mask and the messages for refused files. Each test feeds one free function a table
 * of cases and compares the results exactly. The file-based cases write real files in a temporary
 * folder, so extensions, existence and JPEG sizes come from disk.
 */
#include "shell/MainWindowRules.h"

#include "platform/StringTable.h"
#include "support/FileUtil.h"
#include "support/TestImages.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using qv::DropPlan;

TEST(MainWindowRules, DropsSortFoldersListsAndStrayFiles) {
    qv::test::TempDir dir;
    // Writes a one-byte file and returns its path.
    const auto f = [&](const std::string& name) {
        qv::test::writeFileBytes(dir.file(name), "x");
        return dir.file(name);
    };
    const std::string folder = dir.file("drop");
    std::filesystem::create_directories(folder + "/sub");
    qv::test::writeFileBytes(folder + "/a.jpg", "x");
    qv::test::writeFileBytes(folder + "/.hidden.jpg", "x");
    qv::test::writeFileBytes(folder + "/b.txt", "x");
    qv::test::writeFileBytes(folder + "/.c.txt", "x");
    // The capital forms split the rules: "list.QVL" is not taken as a list, but "z.TIF" is still
    // accepted as a picture.
    const std::string png = f("x.png"), gif = f("y.gif"), tif = f("z.TIF"), upper = f("list.QVL");
    const std::string list = f("list.qvl"), hidden = f(".h.txt");

    struct Case {
        const char* name;
        std::vector<std::string> paths;
        DropPlan::Kind kind;
        std::string path;
        std::vector<std::string> accepted;
        std::vector<std::string> rejected;
    };
    // A drop with any accepted file becomes Enroll, and its unsupported files are reported
    // alongside it. Folders inside a mixed drop, hidden files and missing paths are never reported
    // as rejected.
    const Case cases[] = {
        // The extension test alone decides acceptance, so a hidden picture is enrolled.
        {"folder", {folder}, DropPlan::Kind::Enroll, "",
         {folder + "/.hidden.jpg", folder + "/a.jpg"}, {folder + "/b.txt"}},
        {"list file", {list}, DropPlan::Kind::LoadList, list, {}, {}},
        {"list file in capitals is an image", {upper}, DropPlan::Kind::OpenOne, upper, {}, {}},
        {"two unsupported files", {png, gif}, DropPlan::Kind::Reject, "", {}, {png, gif}},
        {"mixed, folders skipped, hidden not reported", {png, folder, tif, hidden},
         DropPlan::Kind::Enroll, "", {tif}, {png}},
        {"missing files are not reported", {dir.file("gone.png"), dir.file("gone.txt")},
         DropPlan::Kind::Nothing, "", {}, {}},
        {"nothing", {}, DropPlan::Kind::Nothing, "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DropPlan plan = qv::classifyDrop(c.paths);
        EXPECT_EQ(plan.kind, c.kind);
        EXPECT_EQ(plan.path, c.path);
        EXPECT_EQ(plan.accepted, c.accepted);
        EXPECT_EQ(plan.rejected, c.rejected);
    }
}

TEST(MainWindowRules, ZoomIndexesGiveTheirRates) {
    // Index 0 gives 0; indexes 1 to 12 fall from 4 down to 1/16.
    const double rates[] = {0, 4, 3, 2, 1.5, 1, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125, 0.0625};
    for (int i = 0; i < 13; ++i) {
        EXPECT_DOUBLE_EQ(qv::zoomRateForIndex(i), rates[i]) << i;
    }
    // Indexes outside 0..12 also give 0 rather than reading past the table.
    EXPECT_EQ(qv::zoomRateForIndex(13), 0.0);
    EXPECT_EQ(qv::zoomRateForIndex(-1), 0.0);
}

TEST(MainWindowRules, SamplingSquaresAreCutToTheImage) {
    struct Case {
        double x, y;
        int sampling;
        bool inside;
        CRect rect;
    };
    // The rectangle's right and bottom are exclusive. Choice 2 at 30 spans 25..35 (10 pixels).
    // Choice 3 at 30 would span 5..55 and is cut to 40.
    const Case cases[] = {
        {10, 10, 1, true, {8, 8, 13, 13}},   // 5 pixels: 8 ... 12
        {0, 0, 1, true, {0, 0, 3, 3}},       // cut to 3 x 3
        {10.7, 10.2, 0, true, {10, 10, 11, 11}}, // truncated after the addition
        {10, 10, 9, true, {10, 10, 11, 11}},  // unknown choice: one pixel
        {30, 30, 2, true, {25, 25, 35, 35}},
        {30, 30, 3, true, {5, 5, 40, 40}},    // 50 pixels, cut at the 40-pixel image
        {45, 45, 0, false, {}},
        {std::nan(""), 3, 0, false, {}}, // NaN never becomes a wild integer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Zeroed, and compared only when the point is inside, because the tests do not pin down
        // the contents otherwise.
        CRect r{};
        // The image is 40 x 40, so 45 falls outside.
        EXPECT_EQ(qv::samplingRect(c.x, c.y, c.sampling, 40, 40, r), c.inside);
        if (c.inside) {
            EXPECT_EQ(r, c.rect);
        }
    }
}

TEST(MainWindowRules, ReadoutTexts) {
    EXPECT_EQ(qv::readoutBlankText(1), "[W] R:       G:       B:");
    EXPECT_EQ(qv::readoutBlankText(4), "Y:       x:       y:");
    EXPECT_EQ(qv::readoutBlankText(6), "L:       C:       h:");
    // Modes 0 and 7 have no readout and give empty text.
    EXPECT_EQ(qv::readoutBlankText(0), "");
    EXPECT_EQ(qv::readoutBlankText(7), "");
    // The first two modes divide by 256 and clamp to 0..255: 65535 gives 255, 256 gives 1, 255.9
    // gives 0, -5 gives 0 and 0x8000 gives 128.
    EXPECT_EQ(qv::readoutValueText(1, 65535, 256, 255.9), "[W] R: 255 G:   1 B:   0");
    EXPECT_EQ(qv::readoutValueText(2, -5, 70000, 0x8000), "[D] R:   0 G: 255 B: 128");
    // Y is printed with one decimal and x, y with three; all three L, a, b values take one
    // decimal.
    EXPECT_EQ(qv::readoutValueText(4, 21.26, 0.64, 0.33), "Y: 21.3  x: 0.640 y: 0.330");
    EXPECT_EQ(qv::readoutValueText(5, 53.24, 80.09, 67.2), "L: 53.2 a: 80.1 b: 67.2");
}

TEST(MainWindowRules, StagesLightWhenReachedOrBeingEdited) {
    qv::StageLightInput in;
    in.imageReady = true;
    in.effective[3] = in.effective[5] = true;
    in.currentStage = 3;
    EXPECT_TRUE(qv::stageLit(in, 3));
    EXPECT_FALSE(qv::stageLit(in, 4)) << "not effective";
    EXPECT_FALSE(qv::stageLit(in, 5)) << "not reached";
    in.currentStage = 4;
    // At stage 4, stage 5 lights only once editingPane is set.
    EXPECT_FALSE(qv::stageLit(in, 5)) << "the list pane edits nothing";
    in.editingPane = true;
    EXPECT_TRUE(qv::stageLit(in, 5));
    // With no image ready, nothing lights, not even a reached and effective stage.
    in.imageReady = false;
    EXPECT_FALSE(qv::stageLit(in, 3));
}

TEST(MainWindowRules, PreviewStateMarksPanesWithThePreviewOff) {
    const bool chartAndFilterOff[6] = {true, false, true, true, true, false};
    // A false at index i sets bit i+1: the falses at indexes 1 and 5 give 4 + 64 = 68, and six
    // falses give 2 + 4 + ... + 64 = 126.
    EXPECT_EQ(qv::previewStateBits(chartAndFilterOff), 68);
    const bool allOff[6] = {};
    EXPECT_EQ(qv::previewStateBits(allOff), 126);
}

// A count alone says nothing about which files to look at: the first few are named with why.
TEST(MainWindowRules, RefusedFilesAreNamedWithTheirReason) {
    qv::test::TempDir dir;
    // Writes a real JPEG of the given size, so the size check reads true dimensions.
    auto jpeg = [&](const std::string& name, int w, int h) {
        qv::test::JpegLayout layout;
        layout.width = w;
        layout.height = h;
        qv::test::writeBytes(dir.file(name), qv::test::writeJpeg(layout));
        return dir.file(name);
    };
    qv::test::writeFileBytes(dir.file("notes.txt"), "x");
    qv::test::writeFileBytes(dir.file("broken.jpg"), "not a picture");
    const struct {
        std::string path;
        qv::Refusal refusal;
        const char* key;
    } cases[] = {
        {dir.file("notes.txt"), qv::Refusal::Kind, "IDS_RefusedKind"},
        {dir.file("gone.png"), qv::Refusal::Kind, "IDS_RefusedKind"},
        {jpeg("narrow.jpg", 49, 400), qv::Refusal::Small, "IDS_RefusedSmall"},
        {jpeg("low.jpg", 400, 49), qv::Refusal::Small, "IDS_RefusedSmall"},
        {dir.file("broken.jpg"), qv::Refusal::Unreadable, "IDS_RefusedUnreadable"},
        {dir.file("missing.tif"), qv::Refusal::Unreadable, "IDS_RefusedUnreadable"},
    };
    std::vector<std::string> paths;
    std::string expected;
    for (const auto& c : cases) {
        EXPECT_EQ(qv::refusalOf(c.path), c.refusal) << c.path;
        paths.push_back(c.path);
        // Only the first five files are named, one per line as "name: reason".
        if (paths.size() <= 5) {
            expected += (expected.empty() ? "" : "\n") +
                        std::filesystem::path(c.path).filename().string() + ": " +
                        qv::localizedString(c.key);
        }
    }
    std::string more = qv::localizedString("IDS_RefusedMore");
    // Six paths minus the five named leaves 1 for the "%1" of the closing line.
    more.replace(more.find("%1"), 2, "1");
    EXPECT_EQ(qv::refusedFilesDetails(paths), expected + "\n" + more);
    // With two paths, every file is named and no closing line follows.
    paths.resize(2);
    EXPECT_EQ(qv::refusedFilesDetails(paths).find("more"), std::string::npos);
}

} // namespace

#include "shell/LaunchArguments.h"

#include "engine/ImageFileInfo.h"
#include "platform/AppFolders.h"
#include "shell/ApplicationMain.h"
#include "shell/FileView.h"
#include "shell/HuebrimWindow.h"
#include "shell/ProgramChild.h"

#include "support/ChildProcess.h"
#include "support/FileUtil.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qv::test::TempDir;

// A folder with a symbolic link into a sub-folder, and a picture of the same name on both sides
// of it:
//   photo.jpg, note.txt, real/photo.jpg, real/sub/, link -> real/sub
struct LinkedFolder {
    TempDir tmp;
    std::string root = fs::canonical(tmp.path()).string();
    LinkedFolder() {
        fs::create_directories(root + "/real/sub");
        qv::test::JpegLayout jpeg;
        jpeg.width = jpeg.height = 64;
        qv::test::writeBytes(root + "/photo.jpg", qv::test::writeJpeg(jpeg));
        qv::test::writeBytes(root + "/real/photo.jpg", qv::test::writeJpeg(jpeg));
        qv::test::writeFileBytes(root + "/note.txt", "text");
        fs::create_directory_symlink("real/sub", root + "/link");
    }
};

// The file the kernel reaches for a path, or nothing.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    const bool ra = ::stat(a.c_str(), &sa) == 0, rb = ::stat(b.c_str(), &sb) == 0;
    if (ra != rb) return false;
    return !ra || (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino);
}

// Each argument becomes the absolute path of the very file the kernel opens for it, through
// links and "..", keeping the names given where ".." does not go back over them.
TEST(LaunchArgumentsTest, PathsNameWhatTheKernelOpens) {
    LinkedFolder f;
    const std::string& d = f.root;
    const std::string parentName = fs::path(d).filename().string();
    struct Case {
        std::string arg;
        std::string path;
    };
    const Case cases[] = {
        {"photo.jpg", d + "/photo.jpg"},
        {".//./photo.jpg", d + "/photo.jpg"},
        {"link/x.jpg", d + "/link/x.jpg"},
        {"link/../photo.jpg", d + "/real/photo.jpg"},
        {"link/../../photo.jpg", d + "/photo.jpg"},
        {"real/sub/../photo.jpg", d + "/real/photo.jpg"},
        {d + "/link/../photo.jpg", d + "/real/photo.jpg"},
        {"../" + parentName + "/photo.jpg", d + "/photo.jpg"},
        // Where the kernel fails, the path stays as given for the open to fail too.
        {"missing/../photo.jpg", d + "/missing/../photo.jpg"},
        {"note.txt/../photo.jpg", d + "/note.txt/../photo.jpg"},
        {"link/", d + "/link/"},
        {"link/..", d + "/real"},
        {"/../", "/"},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        const std::string path = qv::kernelAbsolutePath(c.arg, d);
        EXPECT_EQ(path, c.path);
        const std::string asGiven = c.arg[0] == '/' ? c.arg : d + "/" + c.arg;
        EXPECT_TRUE(sameFile(path, asGiven)) << "not the file the kernel opens";
    }
}

TEST(LaunchArgumentsTest, OptionsAreReportedAndDoubleDashEndsThem) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> files;
        std::vector<std::string> unknown;
    };
    const Case cases[] = {
        {"files and options", {"-x", "a.jpg", "--help", "b.jpg"}, {"/w/a.jpg", "/w/b.jpg"}, {"-x", "--help"}},
        {"after --, all files", {"-x", "--", "-b.jpg", "--", "-"}, {"/w/-b.jpg", "/w/--", "/w/-"}, {"-x"}},
        {"a lone dash is no file", {"-"}, {}, {"-"}},
        {"an empty argument names nothing", {"", "--", ""}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qv::LaunchArguments got = qv::readLaunchArguments(c.args, "/w");
        EXPECT_EQ(got.files, c.files);
        EXPECT_EQ(got.unknownOptions, c.unknown);
    }
    char prog[] = "quorvel2", platform[] = "-platform", off[] = "offscreen", dashes[] = "--",
         style[] = "-style";
    char* withDashes[] = {prog, platform, off, dashes, style, nullptr};
    EXPECT_EQ(qv::argumentsForQt(5, withDashes), 3);
    EXPECT_EQ(qv::argumentsForQt(3, withDashes), 3);
}

// The program run whole in a process of its own (the test program again, with QV_LAUNCH_CHILD
// naming the folder to start in): it reports the paths its list holds once the files given on
// its command line are listed.
constexpr const char* kChildVar = "QV_LAUNCH_CHILD";
constexpr const char* kReportVar = "QV_LAUNCH_REPORT";
constexpr size_t kExpectedEntries = 2;

void reportListWhenFilled(const std::string& report) {
    qv::test::waitForApplication();
    std::string listed;
    qv::test::waitFor(
        [&] {
            HuebrimWindow* w = qv::test::mainWindow();
            FileView* list = w ? w->findChild<FileView*>() : nullptr;
            if (!list) return false;
            listed.clear();
            for (const auto& e : list->list().snapshot()) listed += e->GetFileName() + "\n";
            return size_t(list->list().count()) >= kExpectedEntries;
        },
        60);
    qv::test::writeFileBytes(report, listed);
    std::_Exit(0);
}

TEST(LaunchChild, Run) {
    const char* folder = std::getenv(kChildVar);
    if (!folder || !*folder) {
        GTEST_SKIP() << "runs only as the child of LaunchArgumentsTest";
    }
    ::alarm(120);
    if (::chdir(folder) != 0) std::_Exit(20);
    std::thread driver(reportListWhenFilled, std::string(std::getenv(kReportVar)));
    // Qt's own option and its value before "--"; after it, one of Qt's options with a value
    // that Qt would otherwise have taken too.
    std::vector<std::string> args = {"quorvel2", "-platform", "offscreen", "-bogus",
                                     "link/../photo.jpg", "--", "-style", "-two.jpg"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    qv::runApplication(int(args.size()), argv.data());
    driver.join();
    std::_Exit(21);
}

// Runs threads: LaunchArgumentsTest.TheProgramListsWhatItsCommandLineNames
// What the command line hands the program reaches it whole: Qt takes its own options, an
// unknown option is named on standard error, everything after "--" is a file whatever it looks
// like, and "link/../photo.jpg" lists the picture the kernel opens for it.
TEST(LaunchArgumentsTest, TheProgramListsWhatItsCommandLineNames) {
    LinkedFolder f;
    const std::string& d = f.root;
    qv::test::JpegLayout jpeg;
    jpeg.width = jpeg.height = 64;
    qv::test::writeBytes(d + "/-two.jpg", qv::test::writeJpeg(jpeg));
    const qv::test::ChildFolders folders;
    const std::string report = folders.dir.file("listed.txt"),
                      errors = folders.dir.file("stderr.txt");
    std::vector<std::string> env = folders.environment();
    // The platform comes from the command line only.
    env.insert(env.end(), {"QT_QPA_PLATFORM", std::string(kChildVar) + "=" + d,
                           std::string(kReportVar) + "=" + report,
                           "QUORVEL_APP_DIR=" + qv::appDir()});

    // The program starts afresh (never a fork of this process, whose Qt and worker threads a
    // copy would lack).
    const qv::test::ProgramRun run = qv::test::runProgram(
        fs::read_symlink("/proc/self/exe").string(), {"--gtest_filter=LaunchChild.Run"}, env, 300,
        errors);
    const std::string stderrText = qv::test::readFileBytes(errors);
    ASSERT_TRUE(run.exitedWith(0)) << "status " << run.status
                                   << (run.timedOut ? " (timed out)" : "") << "\n" << stderrText;

    EXPECT_EQ(qv::test::readFileBytes(report), d + "/-two.jpg\n" + d + "/real/photo.jpg\n");
    EXPECT_NE(stderrText.find("unknown option '-bogus'"), std::string::npos) << stderrText;
    for (const char* qtOwn : {"-platform", "offscreen", "-style"}) {
        EXPECT_EQ(stderrText.find(std::string("'") + qtOwn + "'"), std::string::npos) << stderrText;
    }
}

} // namespace

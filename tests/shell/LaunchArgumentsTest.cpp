#include "shell/LaunchArguments.h"

#include "engine/ImageFileInfo.h"
#include "platform/AppFolders.h"
#include "platform/UserDefaults.h"
#include "shell/ApplicationMain.h"
#include "shell/FileView.h"
#include "shell/HuebrimWindow.h"

#include "support/FileUtil.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

HuebrimWindow* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<HuebrimWindow*>(w)) return m;
    }
    return nullptr;
}

void reportListWhenFilled(const std::string& report) {
    while (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string listed;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        size_t count = 0;
        QMetaObject::invokeMethod(qApp, [&] {
            HuebrimWindow* w = mainWindow();
            FileView* list = w ? w->findChild<FileView*>() : nullptr;
            if (!list) return;
            listed.clear();
            for (const auto& e : list->list().snapshot()) listed += e->GetFileName() + "\n";
            count = size_t(list->list().count());
        }, Qt::BlockingQueuedConnection);
        if (count >= kExpectedEntries) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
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

// What the command line hands the program reaches it whole: Qt takes its own options, an
// unknown option is named on standard error, everything after "--" is a file whatever it looks
// like, and "link/../photo.jpg" lists the picture the kernel opens for it.
TEST(LaunchArgumentsTest, TheProgramListsWhatItsCommandLineNames) {
    LinkedFolder f;
    const std::string& d = f.root;
    qv::test::JpegLayout jpeg;
    jpeg.width = jpeg.height = 64;
    qv::test::writeBytes(d + "/-two.jpg", qv::test::writeJpeg(jpeg));
    TempDir state;
    const std::string config = state.file("config"), runtime = state.file("runtime"),
                      cache = state.file("cache"), report = state.file("listed.txt"),
                      errors = state.file("stderr.txt");
    for (const auto& s : {config, runtime, cache}) fs::create_directories(s);
    fs::permissions(runtime, fs::perms::owner_all);
    {
        qv::UserDefaults prefs(config + "/Preferences.plist");
        prefs.setInt("InitMsg", 1);
    }

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // The platform comes from the command line only.
        if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back(std::string(kChildVar) + "=" + d);
    env.push_back(std::string(kReportVar) + "=" + report);
    env.push_back("QUORVEL_CONFIG_DIR=" + config);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    env.push_back("XDG_CACHE_HOME=" + cache);
    env.push_back("QUORVEL_APP_DIR=" + qv::appDir());
    // The program quits without a supported monitor: it runs on the shipped simulated one.
    env.push_back("QUORVEL_DISPLAYS=" + qv::resourceDir() + "/SimulatedDisplays.plist");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=LaunchChild.Run";
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string stderrText = qv::test::readFileBytes(errors);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << stderrText;

    EXPECT_EQ(qv::test::readFileBytes(report), d + "/-two.jpg\n" + d + "/real/photo.jpg\n");
    EXPECT_NE(stderrText.find("unknown option '-bogus'"), std::string::npos) << stderrText;
    for (const char* qtOwn : {"-platform", "offscreen", "-style"}) {
        EXPECT_EQ(stderrText.find(std::string("'") + qtOwn + "'"), std::string::npos) << stderrText;
    }
}

} // namespace

#pragma once

#include "platform/AppFolders.h"
#include "platform/UserDefaults.h"
#include "platform/ui/RunOnMain.h"
#include "shell/HuebrimWindow.h"

#include "support/TempDir.h"

#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// The whole program run in a child process (the test program again, running the application's
// entry on its main thread), driven from another thread of that child.
namespace qv::test {

// Returns once the child's application object is made.
inline void waitForApplication() {
    while (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Runs f on the GUI thread and waits for it, through the program's own hand-off: Qt's would
// have the GUI thread read a functor this thread wrote, ordered only by locks ThreadSanitizer
// cannot see.
template <typename F>
void onMain(F f) {
    qv::runOnMain(f, true);
}

// Asks condition on the GUI thread every 100 ms until it holds; false when it did not within
// the given seconds.
template <typename F>
bool waitFor(F condition, int seconds = 120) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        bool done = false;
        onMain([&] { done = condition(); });
        if (done) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The program's main window, or none while it is not made. On the GUI thread only.
inline HuebrimWindow* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<HuebrimWindow*>(w)) return m;
    }
    return nullptr;
}

// Fresh folders for the child, as a first run that is past its opening message would have them:
// its settings, its runtime and its cache.
struct ChildFolders {
    TempDir dir;
    std::string config = dir.file("config");
    std::string runtime = dir.file("runtime");
    std::string cache = dir.file("cache");

    ChildFolders() {
        for (const std::string& d : {config, runtime, cache}) {
            std::filesystem::create_directories(d);
        }
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        UserDefaults(config + "/Preferences.plist").setInt("InitMsg", 1);
    }

    // The child's environment naming the folders. The program quits without a supported
    // monitor: it runs on the shipped simulated one.
    std::vector<std::string> environment() const {
        return {"QUORVEL_CONFIG_DIR=" + config, "XDG_RUNTIME_DIR=" + runtime,
                "XDG_CACHE_HOME=" + cache,
                "QUORVEL_DISPLAYS=" + resourceDir() + "/SimulatedDisplays.plist"};
    }
};

} // namespace qv::test

#pragma once

#include "support/TempDir.h"

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace qv::test {

// The one QApplication of a widget test program, made on first use. Its settings folder is a
// fresh temporary one, set before anything reads the user defaults, so tests never touch the
// user's preferences.
inline QApplication& qtTestApp() {
    static TempDir configDir;
    static std::unique_ptr<QApplication> app = [] {
        ::setenv("QUORVEL_CONFIG_DIR", configDir.path().c_str(), 1);
        if (!std::getenv("QT_QPA_PLATFORM")) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        static int argc = 1;
        static char name[] = "shell_tests";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

} // namespace qv::test

#pragma once

#include "support/TempDir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qv::test {

// The one QApplication of a widget test program, made on first use. Its settings folder is a
// fresh temporary one, set before anything reads the user defaults, so tests never touch the
// user's preferences. It is deleted when the tests end, before the exit handlers run: deleted
// later, Qt's own statics (the input device registry) may already be gone.
inline QApplication& qtTestApp() {
    static TempDir configDir;
    static QApplication* app = nullptr;
    if (!app) {
        ::setenv("QUORVEL_CONFIG_DIR", configDir.path().c_str(), 1);
        if (!std::getenv("QT_QPA_PLATFORM")) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        static int argc = 1;
        static char name[] = "shell_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        struct DeleteApp : testing::Environment {
            void TearDown() override {
                delete app;
                app = nullptr;
            }
        };
        testing::AddGlobalTestEnvironment(new DeleteApp);
    }
    return *app;
}

} // namespace qv::test

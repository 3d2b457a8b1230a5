#pragma once

#include "support/QtTestApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qv::test {

// A fixture that writes pictures of widgets into $QV_SCREENSHOT_DIR (see
// scripts/screenshots.sh); its tests are skipped when it is not set.
class ScreenshotTest : public testing::Test {
protected:
    void SetUp() override {
        qtTestApp();
        const char* dir = std::getenv("QV_SCREENSHOT_DIR");
        if (!dir || !*dir) {
            GTEST_SKIP() << "QV_SCREENSHOT_DIR is not set";
        }
        m_dir = QString::fromLocal8Bit(dir);
        QDir().mkpath(m_dir);
    }
    // Shows the widget and writes <name>.png.
    void save(QWidget& w, const char* name) {
        w.show();
        QCoreApplication::processEvents();
        const QString path = m_dir + QLatin1Char('/') + QLatin1String(name) + ".png";
        EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
    }
    QString m_dir;
};

} // namespace qv::test

#include "shell/ApplicationMain.h"

#include "platform/StringTable.h"
#include "platform/Version.h"
#include "shell/AppController.h"
#include "shell/MainParts.h"
#include "platform/ui/PathText.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace qv {

namespace {

// Writes the window's picture once the launch and the job it started (a list given on the
// command line) are over.
void scheduleScreenshot(AppController& controller, HuebrimWindow& window, const QString& path) {
    auto* timer = new QTimer(&window);
    timer->setInterval(200);
    QObject::connect(timer, &QTimer::timeout, &window, [timer, &controller, &window, path] {
        if (!controller.launchDone() || controller.isInterfaceLocked()) {
            return;
        }
        timer->stop();
        window.grab().save(path);
        timer->deleteLater();
    });
    timer->start();
}

} // namespace

int runApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    // Qt adopts the user's locale for the C library too; numbers written into settings,
    // parameter files, logs and profile names must keep a decimal point whatever the language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Quorvel!2");
    QApplication::setApplicationVersion(QString::fromLatin1(qv::kProgramVersion));
    // A show hides the main window; that must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // The arguments as the bytes they are (QApplication has taken its own out of argv):
    // QApplication::arguments() would turn a name that is not UTF-8 into another name.
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && argv[i][0] != '-') {
            std::error_code error;
            const std::filesystem::path absolute = std::filesystem::absolute(argv[i], error);
            files << qStringFromPath(error ? std::string(argv[i])
                                           : absolute.lexically_normal().string());
        }
    }

    MainParts parts;
    AppController& controller = *parts.controller;
    parts.window.setWindowTitle(QString::fromStdString(localizedString("ProTitle")));

    controller.openFiles(files);
    QTimer::singleShot(0, &controller, [&] { controller.applicationDidFinishLaunching(); });
    if (const char* shot = std::getenv("QUORVEL_SCREENSHOT"); shot && *shot) {
        scheduleScreenshot(controller, parts.window, QString::fromLocal8Bit(shot));
    }
    const int code = app.exec();
    parts.waitForJobs();
    controller.applicationWillTerminate();
    return code;
}

} // namespace qv

#include "shell/ApplicationMain.h"

#include "platform/StringTable.h"
#include "platform/Version.h"
#include "platform/ui/PathText.h"
#include "shell/AppController.h"
#include "shell/LaunchArguments.h"
#include "shell/MainParts.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
    // Qt sees the arguments before "--" only and takes its own options out of them; its argc
    // and argv must outlive the application object.
    const int forQt = argumentsForQt(argc, argv);
    std::vector<char*> qtArgv(argv, argv + forQt);
    qtArgv.push_back(nullptr);
    int qtArgc = forQt;
    QApplication app(qtArgc, qtArgv.data());
    // Qt adopts the user's locale for the C library too; numbers written into settings,
    // parameter files, logs and profile names must keep a decimal point whatever the language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Quorvel!2");
    QApplication::setApplicationVersion(QString::fromLatin1(qv::kProgramVersion));
    // A show hides the main window; that must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // The arguments as the bytes they are: QApplication::arguments() would turn a name that is
    // not UTF-8 into another name.
    std::vector<std::string> args;
    for (int i = 1; i < qtArgc; ++i) {
        if (qtArgv[i] != nullptr) {
            args.emplace_back(qtArgv[i]);
        }
    }
    for (int i = forQt; i < argc; ++i) {
        if (argv[i] != nullptr) {
            args.emplace_back(argv[i]);
        }
    }
    std::error_code noFolder;
    const LaunchArguments launch =
        readLaunchArguments(args, std::filesystem::current_path(noFolder).string());
    for (const std::string& option : launch.unknownOptions) {
        std::fprintf(stderr, "quorvel2: unknown option '%s' ignored (a file of that name goes after --)\n",
                     option.c_str());
    }
    const QStringList files = qStringsFromPaths(launch.files);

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

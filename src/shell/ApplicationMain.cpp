#include "shell/ApplicationMain.h"

#include "engine/CProjectManage.h"
#include "platform/StringTable.h"
#include "platform/ui/Alert.h"
#include "shell/AppController.h"
#include "shell/BatchView.h"
#include "shell/FileView.h"
#include "shell/FileViewCommands.h"
#include "shell/HuebrimWindow.h"
#include "shell/OptionPaneller.h"
#include "shell/batchProgCon.h"
#include "shell/fileProgCon.h"
#include "shell/hbImageView.h"
#include "shell/procProgCon.h"

#include <QApplication>
#include <QFileInfo>
#include <QScrollArea>
#include <QTimer>

#include <cstdlib>
#include <memory>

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
    QApplication::setApplicationName("Quorvel!2");
    // A show hides the main window; that must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList files;
    for (const QString& arg : QApplication::arguments().mid(1)) {
        if (!arg.startsWith('-')) {
            files << QFileInfo(arg).absoluteFilePath();
        }
    }

    HuebrimWindow window;
    window.setWindowTitle(QString::fromStdString(localizedString("ProTitle")));
    auto* preview = new hbImageView;
    preview->attachTo(window.previewArea());
    OptionPaneller options(&window);
    fileProgCon fileProg(&window);
    procProgCon procProg(&window);
    batchProgCon batchProg(&window);
    auto* listView = new FileView;
    auto* batchView = new BatchView;
    batchView->hide();

    AppController* controllerPtr = nullptr;
    FileViewCommands::Host host;
    host.lockUI = [&controllerPtr] { controllerPtr->LockUI(); };
    host.unlockUI = [&controllerPtr] { controllerPtr->UnlockUI(); };
    host.fileProg = &fileProg;
    host.procProg = &procProg;
    FileViewCommands commands(listView, host);

    AppController::Parts parts;
    parts.window = &window;
    parts.preview = preview;
    parts.options = &options;
    parts.fileProg = &fileProg;
    parts.procProg = &procProg;
    parts.batchProg = &batchProg;
    parts.listView = listView;
    parts.list = &commands;
    parts.batchView = batchView;
    AppController controller(parts);
    controllerPtr = &controller;
    preview->setController(&controller);
    listView->setController(&controller);
    batchView->setController(&controller);
    batchView->setFileView(listView);
    batchView->setInterfaceLock([&controller] { controller.LockUI(); },
                                [&controller] { controller.UnlockUI(); });

    controller.openFiles(files);
    QTimer::singleShot(0, &controller, [&] { controller.applicationDidFinishLaunching(); });
    if (const char* shot = std::getenv("QUORVEL_SCREENSHOT"); shot && *shot) {
        scheduleScreenshot(controller, window, QString::fromLocal8Bit(shot));
    }
    const int code = app.exec();
    commands.waitForJob();
    batchView->waitForBatch();
    controller.applicationWillTerminate();
    return code;
}

} // namespace qv

/*
 * Builds the main window's views, the file-command object and the controller, then wires them to
 * each other. The views are made first and their pointers go into a Parts record for the
 * AppController. Only after that do the views, panes and wizard receive the controller. Callbacks
 * handed out before the controller exists capture this and read controller only when called, so
 * none may run before the constructor has assigned it. Teardown waits for background work, then
 * drops the controller before the commands it points to.
 */
#include "shell/MainParts.h"

#include "display/CMultiDisplayMonitors.h"
#include "engine/CProjectManage.h"

#include "shell/AppController.h"
#include "shell/BatchView.h"
#include "shell/FileView.h"
#include "shell/FileViewCommands.h"
#include "shell/SlideShowFiles.h"
#include "shell/StagePanes.h"
#include "shell/hbImageView.h"

namespace {
// A function-local static, so the factory exists on first use whichever caller asks first;
// setStagePaneFactory must run before MainParts is built for any stage pane to appear.
qv::StagePaneFactory& registeredFactory() {
    static qv::StagePaneFactory factory;
    return factory;
}
} // namespace

void qv::setStagePaneFactory(StagePaneFactory factory) { registeredFactory() = std::move(factory); }

const qv::StagePaneFactory& qv::stagePaneFactory() { return registeredFactory(); }

MainParts::MainParts() {
    preview = new hbImageView;
    preview->attachTo(window.previewArea());
    listView = new FileView(window.oneView());
    batchView = new BatchView(window.oneView());
    batchView->hide();
    if (const qv::StagePaneFactory& build = qv::stagePaneFactory()) {
        build(window.oneView(), stages);
        for (ViewCommon* pane : stages) {
            if (pane) {
                pane->hide();
            }
        }
    }

    FileViewCommands::Host host;
    host.lockUI = [this] { controller->LockUI(); };
    host.unlockUI = [this] { controller->UnlockUI(); };
    host.fileProg = &fileProg;
    host.procProg = &procProg;
    host.hideOperation = [this](bool hide) { controller->hideOperation(hide); };
    host.showScreen = [this] { return qv::screenForDisplayIndex(controller->getSelectDisplayIndex()); };
    commands = std::make_unique<FileViewCommands>(listView, host);

    AppController::Parts parts;
    parts.window = &window;
    parts.preview = preview;
    parts.options = &options;
    parts.fileProg = &fileProg;
    parts.procProg = &procProg;
    parts.batchProg = &batchProg;
    parts.listView = listView;
    parts.list = commands.get();
    parts.batchView = batchView;
    parts.wizard = &wizard;
    // Copies the first kStagePanes entries as they are, null entries included.
    for (int s = 0; s < AppController::kStagePanes; ++s) {
        parts.stages[s] = stages[s];
    }
    controller = std::make_unique<AppController>(parts);

    // The wizard owns the monitor list; the list pane reaches it for the controller.
    wizard.setOptions(&wizardOptions);
    wizard.flow().setConverterSource([this]() -> CColorConverter* { return controller->GetPM(); });
    commands->setWizard(&wizard);
    listView->setWizard(&wizard);
    listView->setCurrentDisplay([this]() -> std::optional<unsigned long> {
        if (const CMultiDisplayMonitors* m = wizard.getMoitorInfo()) {
            return m->GetCurDisplayID();
        }
        return std::nullopt;
    });

    preview->setController(controller.get());
    listView->setController(controller.get());
    batchView->setController(controller.get());
    for (ViewCommon* pane : stages) {
        if (pane) {
            pane->attachController(controller.get());
        }
    }
    batchView->setFileView(listView);
    batchView->setInterfaceLock([this] { controller->LockUI(); }, [this] { controller->UnlockUI(); });
}

MainParts::~MainParts() {
    waitForJobs();
    // The controller goes first because parts.list holds commands.get(). The jobs have already
    // been waited for, so none of them touches either object while it is destroyed.
    controller.reset();
    commands.reset();
}

void MainParts::waitForJobs() {
    commands->waitForJob();
    batchView->waitForBatch();
    controller->waitForMonitor();
}

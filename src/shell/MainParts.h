#pragma once

#include "display/wizard/WizardController.h"
#include "shell/HuebrimWindow.h"
#include "shell/MonitorListChoice.h"
#include "shell/OptionPaneller.h"
#include "shell/batchProgCon.h"
#include "shell/fileProgCon.h"
#include "shell/procProgCon.h"

#include <memory>

class AppController;
class BatchView;
class FileView;
class FileViewCommands;
class hbImageView;
class ViewCommon;

// The main window with its preview, panes and panels, and the controller over them, wired the
// way the program runs them. Needs a QApplication.
class MainParts {
public:
    MainParts();
    ~MainParts();
    MainParts(const MainParts&) = delete;
    MainParts& operator=(const MainParts&) = delete;

    // Waits for a running file job or batch, and for the monitor thread's work and answers.
    void waitForJobs();

    HuebrimWindow window;
    OptionPaneller options{&window};
    fileProgCon fileProg{&window};
    procProgCon procProg{&window};
    batchProgCon batchProg{&window};
    WizardController wizard{&window};
    qv::WizardOptionsBridge wizardOptions{options};
    hbImageView* preview = nullptr;
    FileView* listView = nullptr;
    BatchView* batchView = nullptr;
    // The stage panes, built by the registered factory; null without one.
    ViewCommon* stages[7] = {};
    std::unique_ptr<FileViewCommands> commands;
    std::unique_ptr<AppController> controller;
};

// Runs threads: MainParts.*
#include "shell/MainParts.h"

#include "display/wizard/WizardController.h"
#include "platform/AppFolders.h"
#include "platform/SimulatedDisplays.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "shell/AppController.h"
#include "shell/FileViewCommands.h"

#include "support/FakeSleeper.h"
#include "support/QtTestApp.h"

#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Records the text of every alert and returns 0 for each one, so the test can check which messages
// appeared without anyone answering a dialog.
struct AnswerYes final : qv::AlertPresenter {
    QStringList texts;
    int present(const qv::AlertRequest& r, QWidget*) override {
        texts << r.text;
        return 0;
    }
};

// The program on the shipped simulated monitor, with a virtual clock for the monitor's waits.
TEST(MainParts, TheWizardRunsFromTheFirstRunPanelAndTheMenuOnTheSimulatedMonitor) {
    qv::test::qtTestApp();
    qv::test::FakeSleeperScope clock;
    auto displays = std::make_shared<qv::SimulatedDisplayBackend>();
    ASSERT_TRUE(displays->loadFile(qv::resourceDir() + "/SimulatedDisplays.plist")) << displays->error();
    // The simulated backend becomes the process-wide instance; it is reset to nullptr at the end
    // so later tests do not inherit it.
    qv::DisplayBackend::setInstance(displays);
    AnswerYes alerts;
    // The previous presenter is kept so it can be restored once MainParts has been destroyed.
    qv::AlertPresenter* previous = qv::setAlertPresenter(&alerts);
    // With InitMsg removed, the launch shows the first-run panel, and the pagesSeen == 4 check
    // below depends on that.
    qv::UserDefaults::standard().remove("InitMsg");
    qv::UserDefaults::standard().setInt("InputMode", 0);
    const auto monitor = displays->monitor(0);
    {
        MainParts parts;
        AppController& c = *parts.controller;
        WizardController& wizard = parts.wizard;
        // Before the launch, the commands hold no monitor.
        EXPECT_EQ(parts.commands->getMonitor(), nullptr) << "built at launch";

        // The first-run panel's OK starts the wizard, which runs the basic adjustment and
        // stores it in the monitor.
        int pagesSeen = 0;
        // The panel returns 1 and queues four Next clicks on a zero-delay timer, so they run
        // inside the wizard's own event loop once it opens; while the wizard shows, the
        // synchronisation timer must be stopped.
        c.setFirstRunPanel([&](bool&) {
            QTimer::singleShot(0, &wizard, [&] {
                EXPECT_FALSE(c.isSynchronisationTimerRunning());
                for (int i = 0; i < 4; ++i) {
                    ++pagesSeen;
                    wizard.nextButton()->click();
                }
            });
            return 1;
        });
        // The log is cleared so that saves() counts only what this launch stores.
        monitor->clearLog();
        c.applicationDidFinishLaunching();
        ASSERT_TRUE(c.launchDone());
        ASSERT_NE(parts.commands->getMonitor(), nullptr);
        EXPECT_EQ(pagesSeen, 4);
        EXPECT_EQ(monitor->saves(), 1);
        EXPECT_TRUE(alerts.texts.contains(QString::fromStdString(qv::localizedString("Finish_MSG"))));
        EXPECT_TRUE(c.isSynchronisationTimerRunning());
        EXPECT_FALSE(wizard.isVisible());

        // The menu's Wizard item, cancelled at once.
        QTimer::singleShot(0, &wizard, [&] { wizard.reject(); });
        // The queued reject closes the wizard as soon as it opens, so the cancel alert appears and
        // the save count stays at 1.
        parts.window.action("actWizard")->trigger();
        EXPECT_TRUE(alerts.texts.contains(QString::fromStdString(qv::localizedString("Cancel_Wizard"))));
        EXPECT_EQ(monitor->saves(), 1);
        c.applicationWillTerminate();
        EXPECT_EQ(parts.commands->getMonitor(), nullptr);
    }
    // Restored only after MainParts is gone, so no alert of its teardown reaches a dead presenter.
    qv::setAlertPresenter(previous);
    qv::DisplayBackend::setInstance(nullptr);
}

} // namespace

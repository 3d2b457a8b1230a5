#include "platform/AppFolders.h"
#include "platform/DisplayBackend.h"
#include "platform/DisplayProfileService.h"
#include "platform/SimulatedDisplays.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "shell/AppController.h"
#include "shell/MainParts.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// How long the window is held when the user opens the display-adjustment wizard while the
// picture-mode synchronisation works in the background, with the program's own window,
// controller and wizard on the shipped simulated monitor, real waits. Argument: the monitor's
// capability string in bytes (153, the shipped one; 999, 33 fragments or 6.6 s of the
// protocol's waits). The cases:
//   - Alone: the wizard opened once the launch's monitor work is done.
//   - FirstRunOk: OK on the first-run panel at once, while the set-up at launch reads the
//     capability string.
//   - AfterDisplayChoice: Options → OK (the display chosen again, its check then running in
//     the background), the wizard asked for half a second later.
// "ms" is the time from the user's action to the wizard's own event loop running.
namespace {

QApplication& offscreenApp() {
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "bench_wizard_open";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

struct QuietAlerts final : qv::AlertPresenter {
    int present(const qv::AlertRequest&, QWidget*) override { return 0; }
};

class Scratch {
public:
    Scratch() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) {
            m_path = tmpl;
        }
        ::setenv("XDG_DATA_HOME", (m_path / "data").c_str(), 1);
        ::setenv("QUORVEL_CONFIG_DIR", (m_path / "config").c_str(), 1);
        qv::DisplayProfileService::setInstance(
            std::make_shared<qv::StoredDisplayProfileService>((m_path / "displays").string()));
        m_previous = qv::setAlertPresenter(&m_alerts);
    }
    ~Scratch() {
        qv::setAlertPresenter(m_previous);
        qv::DisplayProfileService::setInstance(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

private:
    std::filesystem::path m_path;
    QuietAlerts m_alerts;
    qv::AlertPresenter* m_previous = nullptr;
};

// A capability string of exactly n bytes that parses like the shipped one.
std::string capabilities(size_t n) {
    std::string s = "(prot(monitor)type(LCD)model(Q2417)cmds(01 02 03 0C E3 F3)vcp(02 04 05 0B 0C "
                    "10 12 14(01 05 06 08 0B) 16 18 1A 60(01 03) 6C 6E 70)mswhql(1)mccs_ver(2.2)";
    if (n > s.size() + 1) {
        s += "model(";
        s.resize(n - 2, 'Q');
        s += ")";
    }
    return s + ")";
}

bool useDisplays(size_t capabilityBytes) {
    auto displays = std::make_shared<qv::SimulatedDisplayBackend>();
    if (!displays->loadFile(qv::resourceDir() + "/SimulatedDisplays.plist") || !displays->monitor(0)) {
        return false;
    }
    displays->monitor(0)->setCapabilities(capabilities(capabilityBytes));
    qv::DisplayBackend::setInstance(displays);
    return true;
}

void turnFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Watches for the wizard's own event loop from the moment start() is called, and closes the
// wizard once it runs.
class WizardWatch {
public:
    explicit WizardWatch(MainParts& parts) : m_parts(parts) {
        m_probe.setInterval(1);
        QObject::connect(&m_probe, &QTimer::timeout, [this] {
            if (m_ms < 0 && QApplication::activeModalWidget() == &m_parts.wizard) {
                m_ms = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
                m_parts.wizard.stopModal(0);
            }
        });
        m_probe.start();
    }
    void start() { m_clock.start(); }
    double ms() const { return m_ms; }

private:
    MainParts& m_parts;
    QTimer m_probe;
    QElapsedTimer m_clock;
    double m_ms = -1;
};

enum class Case { Alone, FirstRunOk, AfterDisplayChoice };

void run(benchmark::State& state, Case c) {
    offscreenApp();
    Scratch scratch;
    const auto bytes = static_cast<size_t>(state.range(0));
    if (!useDisplays(bytes)) {
        state.SkipWithError("resources/SimulatedDisplays.plist did not load (QUORVEL_APP_DIR)");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        qv::UserDefaults& defaults = qv::UserDefaults::standard();
        defaults.setInt("InputMode", 0);
        defaults.setInt("InitMsg", c == Case::FirstRunOk ? 0 : 1);
        double ms = -1;
        {
            MainParts parts;
            AppController& controller = *parts.controller;
            WizardWatch watch(parts);
            if (c == Case::FirstRunOk) {
                controller.setFirstRunPanel([&](bool& neverOpen) {
                    neverOpen = false;
                    watch.start();
                    return 1;
                });
                controller.applicationDidFinishLaunching();
            } else {
                controller.applicationDidFinishLaunching();
                parts.waitForJobs();
                // The timer ticks, the window idles.
                turnFor(1500);
                if (c == Case::AfterDisplayChoice) {
                    QTimer::singleShot(0, &parts.options, [&] {
                        parts.options.OnBnClickedOk(true);
                        if (parts.options.isVisible()) parts.options.done(0);
                    });
                    parts.window.action("actOptions")->trigger();
                    turnFor(500);
                }
                watch.start();
                parts.window.action("actWizard")->trigger();
            }
            ms = watch.ms();
            controller.applicationWillTerminate();
        }
        if (ms < 0) {
            state.SkipWithError("the wizard did not open");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    qv::DisplayBackend::setInstance(nullptr);
    state.counters["ms"] = total / static_cast<double>(state.iterations());
}

void BM_WizardOpenAlone(benchmark::State& state) { run(state, Case::Alone); }
void BM_WizardOpenFirstRunOk(benchmark::State& state) { run(state, Case::FirstRunOk); }
void BM_WizardOpenAfterDisplayChoice(benchmark::State& state) { run(state, Case::AfterDisplayChoice); }

} // namespace

BENCHMARK(BM_WizardOpenAlone)->Arg(153)->Arg(999)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WizardOpenFirstRunOk)->Arg(153)->Arg(999)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WizardOpenAfterDisplayChoice)->Arg(153)->Arg(999)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

/*
 * Times DDC/CI exchanges with a simulated monitor reached through a simulated display backend,
 * using real sleeps. Rig seeds the monitor's VCP features and a capabilities string, registers it
 * as the only display and selects it. Scratch points the data and config directories at a private
 * temporary folder and installs a stored display profile service, which the profile-generating
 * case needs. timed() clocks each call itself, reports that as manual iteration time, and adds a
 * counter comparing the total with the waits the protocol specifies.
 */
#include "display/CMultiDisplayMonitors.h"
#include "display/CPSYN.h"
#include "platform/DisplayProfileService.h"
#include "platform/SimulatedDisplays.h"
#include "support/EdidBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// DDC/CI against the simulated monitor with real sleeps. Almost all of an exchange is the
// waits the monitor needs; "ratio" is the measured time over the waits the protocol asks for,
// so anything above 1 is our own overhead (framing, checks, profile writing).
namespace {

// If mkdtemp fails, m_path stays empty and the variables get the relative paths "data" and
// "config".
class Scratch {
public:
    Scratch() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) {
            m_path = tmpl;
        }
        ::setenv("XDG_DATA_HOME", (m_path / "data").c_str(), 1);
        ::setenv("QUORVEL_CONFIG_DIR", (m_path / "config").c_str(), 1);
        // The service instance is process-wide. The destructor resets it to null before deleting
        // the folder, so later cases don't keep a service whose folder is gone.
        qv::DisplayProfileService::setInstance(
            std::make_shared<qv::StoredDisplayProfileService>((m_path / "config").string()));
    }
    ~Scratch() {
        qv::DisplayProfileService::setInstance(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

private:
    std::filesystem::path m_path;
};

struct Rig {
    std::shared_ptr<qv::SimulatedDisplayBackend> backend = std::make_shared<qv::SimulatedDisplayBackend>();
    std::shared_ptr<qv::SimulatedMonitor> monitor = std::make_shared<qv::SimulatedMonitor>();
    std::unique_ptr<CMultiDisplayMonitors> monitors;

    Rig() {
        monitor->setVcp(0x10, 100, 50);
        monitor->setVcp(0x0B, 100, 100);
        // BM_GeneratePoll starts its toggle at 35 and changes to 40 first, so its first
        // front-panel change differs from this seeded value.
        monitor->setVcp(0x0C, 255, 35);
        monitor->setVcp(0x14, 14, 5);
        // 96 bytes in fragments of 32: offsets 0, 32, 64 and the empty one at 96.
        std::string caps = "(prot(monitor)type(lcd)vcp(02 0B 0C 10 12 14(01 05 08 0B))mccs_ver(2.2))";
        caps.resize(96, ' ');
        monitor->setCapabilities(caps);
        qv::SimulatedDisplay d;
        d.entry.connector = "SIM-1";
        d.entry.edid = qv::test::EdidBuilder().block();
        d.monitor = monitor;
        backend->addDisplay(d);
        monitors = std::make_unique<CMultiDisplayMonitors>(backend, "/nonexistent");
        // The list is fetched before index 0 is selected; index 0 is SIM-1, the one display added
        // above.
        std::vector<DISPLAY_INFO> list;
        monitors->getDisplayList(list);
        monitors->SelectMonitor(0);
    }
};

// Each call is timed separately and fed to SetIterationTime, which is why every case uses
// UseManualTime. ratio is the total milliseconds over specified ms times iterations: five GetVcp
// calls totalling 1.6 s give 1600 / (300 x 5) = 1.07.
template <typename F>
void timed(benchmark::State& state, double specifiedMs, F&& f) {
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        total += s;
        state.SetIterationTime(s);
    }
    state.counters["specified_ms"] = specifiedMs;
    state.counters["ratio"] = total * 1000.0 / (specifiedMs * static_cast<double>(state.iterations()));
}

void BM_GetVcp(benchmark::State& state) {
    Rig rig;
    // Specified waits: 50 + 50 + 200 = 300 ms per read.
    timed(state, 50 + 50 + 200, [&] {
        unsigned short max = 0, cur = 0;
        unsigned char result = 0;
        benchmark::DoNotOptimize(rig.monitors->GetVCPFeature(0x10, max, cur, result));
    });
}
// The iteration counts are fixed and small because each call is mostly real sleeping.
BENCHMARK(BM_GetVcp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SetCurValue(benchmark::State& state) {
    Rig rig;
    timed(state, 50 + 100 + 100, [&] {
        unsigned short v = 40;
        benchmark::DoNotOptimize(rig.monitors->SetCurValue(OP_BRIGHTNESS, v));
    });
}
BENCHMARK(BM_SetCurValue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Capabilities4Fragments(benchmark::State& state) {
    Rig rig;
    // Four fragments at 100 + 100 ms each make 800 ms.
    timed(state, 4 * (100 + 100), [&] {
        std::vector<unsigned char> text;
        benchmark::DoNotOptimize(rig.monitors->GetCapabilities(text));
    });
}
BENCHMARK(BM_Capabilities4Fragments)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A front-panel change: read the flag, clear it, read 0x0B, 0x0C and 0x14, generate and
// install the profile.
void BM_GeneratePoll(benchmark::State& state) {
    Scratch scratch;
    Rig rig;
    CPSYN psyn;
    psyn.Init(rig.monitors.get(), nullptr);
    unsigned short request = 35;
    // Specified total: 300 + 50 + 3 x 300 = 1250 ms per poll.
    timed(state, 300 + 50 + 3 * 300, [&] {
        // The request alternates 40, 35, 40, so every iteration is a real change of 0x0C.
        request = request == 35 ? 40 : 35;
        rig.monitor->frontPanelChange(0x0C, request);
        benchmark::DoNotOptimize(psyn.CheckNewControlValue());
    });
}
BENCHMARK(BM_GeneratePoll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

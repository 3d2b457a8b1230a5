#include "foundation/CIniFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Writing an image list of n entries of four keys each into a settings file, key by key
// (each write parses and saves the whole file) and in one batch (one parse, one save).
namespace {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvbench-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) {
            m_path = tmpl;
        }
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const char* name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

void writeList(CIniFile& ini, int entries) {
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        ini.WriteString("ImageFileList", "Path" + n,
                        "/home/user/Pictures/2024/holiday/IMG_" + n + ".jpg");
        ini.WriteInt("ImageFileList", "Number" + n, i);
        ini.WriteInt("ImageFileList", "Check" + n, i & 1);
        ini.WriteString("ImageFileList", "LUT" + n, "Display LUT " + n);
    }
}

void BM_IniWriteKeyByKey(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    ScratchFolder dir;
    for (auto _ : state) {
        const std::string path = dir.file("list.qvl");
        std::filesystem::remove(path);
        CIniFile ini(path);
        writeList(ini, entries);
    }
    state.counters["keys"] = entries * 4.0;
}

void BM_IniWriteBatch(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    ScratchFolder dir;
    for (auto _ : state) {
        const std::string path = dir.file("list.qvl");
        std::filesystem::remove(path);
        CIniFile ini(path);
        ini.BeginBatch();
        writeList(ini, entries);
        if (ini.CommitBatch() != 1) {
            state.SkipWithError("save failed");
        }
    }
    state.counters["keys"] = entries * 4.0;
}

void BM_IniReadOneKey(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    ScratchFolder dir;
    CIniFile ini(dir.file("list.qvl"));
    ini.BeginBatch();
    writeList(ini, entries);
    ini.CommitBatch();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini.ReadString("ImageFileList", "Path7", ""));
    }
}

} // namespace

// Key by key costs grow with the square of the list; 5,000 entries one by one take minutes,
// so the smaller lists show the curve.
BENCHMARK(BM_IniWriteKeyByKey)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_IniWriteBatch)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniReadOneKey)->Arg(5000)->Unit(benchmark::kMillisecond);

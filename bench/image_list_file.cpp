// Saving and loading a 10,000-entry image-list file, one core. The entries point at 100 small
// JPEGs, so the load's figure includes classifying every listed file as the loading job does.
#include "engine/ImageFileInfo.h"
#include "shell/ImageListFile.h"
#include "support/TempDir.h"
#include "support/FileUtil.h"
#include "support/ReferenceImages.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Ten thousand entries over a hundred files list each file a hundred times: entry i points at file
// i % 100, so entry 250 gets image50.jpg.
constexpr int kEntries = 10000;
constexpr int kDistinctFiles = 100;

// Built once: it writes a hundred identical 64 x 64 JPEGs, builds the entries over them and saves
// the list that every load iteration reads.
struct Fixture {
    qv::test::TempDir dir;
    std::vector<std::shared_ptr<ImageFileInfo>> entries;
    std::string listPath;

    Fixture() {
        qv::test::ref::JpegLayout layout;
        layout.width = 64;
        layout.height = 64;
        const auto bytes = qv::test::ref::encodeJpeg(layout);
        const std::string jpeg(bytes.begin(), bytes.end());
        std::vector<std::string> files;
        for (int i = 0; i < kDistinctFiles; ++i) {
            files.push_back(dir.file("image" + std::to_string(i) + ".jpg"));
            qv::test::writeFileBytes(files.back(), jpeg);
        }
        for (int i = 0; i < kEntries; ++i) {
            auto e = std::make_shared<ImageFileInfo>();
            e->GetFileInfo(files[i % kDistinctFiles]);
            // ParamB alternates 0 and 1. The LUT name is "(none)" when i is a multiple of three (i
            // = 3 gives "(none)", i = 4 gives "Warm").
            e->SetParamA(i);
            e->SetParamB(static_cast<char>(i % 2));
            e->SetLutName(i % 3 ? "Warm" : "(none)");
            entries.push_back(std::move(e));
        }
        listPath = dir.file("list.qvl");
        qv::ImageListFile::Save(listPath, {}, entries);
    }
};

Fixture& fixture() {
    // A function-local static, so both cases share one fixture and its setup falls outside their
    // timed loops.
    static Fixture f;
    return f;
}

void BM_SaveList10000(benchmark::State& state) {
    Fixture& f = fixture();
    // The save case writes to its own path, so the listPath file read by the load case stays as
    // the fixture saved it.
    const std::string path = f.dir.file("saved.qvl");
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::ImageListFile::Save(path, {}, f.entries));
    }
}
BENCHMARK(BM_SaveList10000)->Unit(benchmark::kMillisecond);

void BM_LoadList10000(benchmark::State& state) {
    Fixture& f = fixture();
    // "Warm" and "(none)" are the two LUT names the fixture wrote.
    const std::vector<std::string> luts = {"Warm"};
    for (auto _ : state) {
        auto loaded = qv::ImageListFile::Load(f.listPath, luts, "(none)");
        // The count is checked inside the timed loop, and any lost entry marks the run as failed.
        if (loaded.entries.size() != static_cast<size_t>(kEntries)) {
            state.SkipWithError("entries were lost");
        }
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadList10000)->Unit(benchmark::kMillisecond);

} // namespace

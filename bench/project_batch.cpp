// A real batch through the project manager next to what it is measured against, on eight
// generated 6000 x 4000 JPEGs (photo-like texture, quality 92, 4:2:0, sRGB embedded) written
// into a private temporary folder, with a 24-megapixel image open in the project:
//
//   BM_ProjectBatchFitted           fit into 1600 x 1200, JPEG at quality step 3, all threads
//   BM_LibjpegDecodeFullSize        one file decoded whole by libjpeg, one thread, in process
//   BM_VipsThumbnail                the same eight files through vipsthumbnail, all threads
//   BM_ProjectBatchFittedOneCore    the fitted batch in a child process pinned to one processor
//   BM_VipsThumbnailOneCore         vipsthumbnail pinned to that processor, VIPS_CONCURRENCY=1
//   BM_ProjectBatchFullSize         the batch without resizing, JPEG out, all threads
//   BM_VipsIccTransformSave         vips icc_transform from the embedded profile + JPEG save
//   BM_ProjectBatchFullSizeTiff16   the batch without resizing, 16-bit TIFF out
//   BM_VipsIccTransformSaveTiff16   vips icc_transform + 16-bit TIFF save
//
// Every figure is the time of one image (a batch of eight divided by eight); the vips cases are
// skipped when the vips tools are not installed. Run with --benchmark_repetitions=5 for medians.
//
// `bench_project_batch --generate <folder>` writes the pictures into <folder>/in, for
// `--one-core-batch <folder>` (the pinned child's own mode) run by hand under a profiler;
// `bench_project_batch --write <folder>` keeps the fitted batch's outputs in <folder>;
// `bench_project_batch --compare <folder>` runs the fitted batch once and prints the mean and
// largest difference, in 8-bit levels, between its outputs and the same-named JPEGs in <folder>
// (written by another build: the generated pictures are the same every run).

#include "engine/CProjectManage.h"
#include "foundation/CPow1by3Table.h"
#include "platform/DisplayProfileService.h"
#include "platform/cms/IccProfile.h"
#include "support/BenchPhotos.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kFiles = 8;
constexpr int kFitWidth = 1600;
constexpr int kFitHeight = 1200;
constexpr int kQualityStep = 3;
// The quality libjpeg is given for step 3.
constexpr int kVipsQuality = 87;
constexpr int kFormatTiff16 = 1;
constexpr int kFormatJpeg = 3;

qvbench::BenchFolder& scratch() {
    static qvbench::BenchFolder s("quorvel-bench");
    return s;
}

// Smooth gradients, a coarse pattern and fine noise, different for every seed.
void writePicture(const std::string& path, uint32_t seed, const std::vector<uint8_t>& icc) {
    using qvbench::clampByte;
    const auto texture = [seed](int x, int y, int n, uint8_t* px) {
        const int wave = ((x + static_cast<int>(seed) * 97) / 53 + y / 71) % 3 * 40;
        px[0] = clampByte(x * 200 / kWidth + wave / 2 + n);
        px[1] = clampByte(y * 200 / kHeight + 30 + n);
        px[2] = clampByte(wave + 60 + n / 2);
    };
    qvbench::writePhotoJpeg(path, kWidth, kHeight, icc, seed * 2654435761u + 1, texture);
}

// The eight pictures written into <folder>/in.
std::vector<std::string> generatePictures(const std::string& folder) {
    std::vector<std::string> out;
    fs::create_directories(folder + "/in");
    const std::vector<uint8_t> icc = qvbench::srgbProfileBytes();
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = folder + "/in/picture-" + std::to_string(i) + ".jpg";
        writePicture(path, static_cast<uint32_t>(i + 1), icc);
        out.push_back(path);
    }
    return out;
}

const std::vector<std::string>& pictures() {
    static std::vector<std::string> paths = generatePictures(scratch().path());
    return paths;
}

std::string outputFolder() {
    const std::string out = scratch().path() + "/out";
    fs::remove_all(out);
    fs::create_directories(out);
    return out;
}

class ListView : public qv::FileViewCallbacks {
public:
    int GetImageFileInfoCountOnlyCheckOn() override { return static_cast<int>(entries.size()); }
    std::shared_ptr<ImageFileInfo> GetImageFileInfoCountOnlyCheckOnToIndex(int n) override {
        return n >= 0 && n < static_cast<int>(entries.size()) ? entries[n] : nullptr;
    }
    std::vector<std::shared_ptr<ImageFileInfo>> entries;
};

// A project with the first picture open and every picture checked in its list.
class BatchProject {
public:
    explicit BatchProject(int format) {
        CPow1by3Table::GlobalConstract();
        m_srgb.Creat(qv::DisplayProfileService::defaultProfilePath(), 0);
        m_project.NewProject(&m_srgb, &m_srgb, std::make_shared<CColorProfile>(m_srgb));
        for (const std::string& path : pictures()) {
            auto entry = std::make_shared<ImageFileInfo>();
            entry->GetFileInfo(path);
            entry->SetParamB(1);
            m_list.entries.push_back(entry);
        }
        signed char cancel = 0;
        m_ready = m_project.Load(m_list.entries[0], 0, &cancel) != 0;
        m_project.SetFileView(&m_list);
        m_project.SetFileFormat(format);
        m_project.SetJpegQuality(kQualityStep);
    }
    bool ready() const { return m_ready; }

    // One batch of every picture into a fresh output folder; the folder's emptying is not timed
    // by the callers that time this.
    void run(bool fit, const std::string& out) {
        m_project.SetSaveFolder(out);
        m_project.PreBatch();
        m_project.Batch(CProjectManage::kBatchFixedDocs, "", fit ? 1 : 0, kFitWidth, kFitHeight);
        m_project.PostBatch();
    }

private:
    CColorProfile m_srgb;
    CProjectManage m_project;
    ListView m_list;
    bool m_ready = false;
};

// CPU time of this process (all its threads) and of its waited-for children, in seconds.
double processCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double childrenCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Wall time per image, and the processor time spent per image (all threads, user and system):
// on a machine shared with other work the second is the steadier figure.
void perImage(benchmark::State& state, double cpuSeconds) {
    state.counters["per_image_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFiles,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["cpu_per_image_s"] =
        cpuSeconds / (static_cast<double>(state.iterations()) * kFiles);
}

void runBatchCase(benchmark::State& state, bool fit, int format) {
    BatchProject project(format);
    if (!project.ready()) {
        state.SkipWithError("the open image could not be loaded");
        return;
    }
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string out = outputFolder();
        const double before = processCpuSeconds();
        state.ResumeTiming();
        project.run(fit, out);
        cpu += processCpuSeconds() - before;
    }
    perImage(state, cpu);
}

void BM_ProjectBatchFitted(benchmark::State& state) {
    runBatchCase(state, true, kFormatJpeg);
}
BENCHMARK(BM_ProjectBatchFitted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_LibjpegDecodeFullSize(benchmark::State& state) {
    const std::string path = pictures()[0];
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 3);
    const double before = processCpuSeconds();
    for (auto _ : state) {
        if (!qvbench::decodeWithLibjpeg(path, out)) {
            state.SkipWithError("the picture does not open");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // One file an iteration: the figure is per image like the batches'.
    state.counters["cpu_per_image_s"] =
        (processCpuSeconds() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LibjpegDecodeFullSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

bool haveVips() {
    static const bool have =
        std::system("command -v vips > /dev/null 2>&1 && command -v vipsthumbnail > /dev/null 2>&1") == 0;
    return have;
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// The first processor this process may run on: the one-core cases are pinned to it.
int pinnedProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &set)) {
                return c;
            }
        }
    }
    return 0;
}

std::string oneCorePrefix() {
    return "VIPS_CONCURRENCY=1 taskset -c " + std::to_string(pinnedProcessor()) + " ";
}

// Runs command per iteration (all of it timed) and reports per image.
void runCommandCase(benchmark::State& state, const std::vector<std::string>& commands) {
    if (!haveVips()) {
        state.SkipWithError("vips is not installed");
        return;
    }
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        outputFolder();
        const double before = childrenCpuSeconds();
        state.ResumeTiming();
        for (const std::string& command : commands) {
            if (std::system(command.c_str()) != 0) {
                state.SkipWithError(("failed: " + command).c_str());
                return;
            }
        }
        cpu += childrenCpuSeconds() - before;
    }
    perImage(state, cpu);
}

std::string thumbnailCommand(const std::string& prefix) {
    std::string command = prefix + "vipsthumbnail --size " + std::to_string(kFitWidth) + "x" +
                          std::to_string(kFitHeight) + " -o " +
                          quoted(scratch().path() + "/out/%s.jpg[Q=" +
                                 std::to_string(kVipsQuality) + "]");
    for (const std::string& p : pictures()) {
        command += " " + quoted(p);
    }
    return command;
}

void BM_VipsThumbnail(benchmark::State& state) {
    runCommandCase(state, {thumbnailCommand("")});
}
BENCHMARK(BM_VipsThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The fitted batch in a child process of this program pinned to one processor before it
// starts, so that its worker pool sees one processor as a user's taskset would give it.
void BM_ProjectBatchFittedOneCore(benchmark::State& state) {
    pictures();
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        state.SkipWithError("cannot find this program");
        return;
    }
    self[n] = 0;
    const std::string command = "taskset -c " + std::to_string(pinnedProcessor()) + " " +
                                quoted(self) + " --one-core-batch " + quoted(scratch().path());
    double cpu = 0.0;
    for (auto _ : state) {
        FILE* child = ::popen(command.c_str(), "r");
        double seconds = -1.0;
        double cpuSeconds = 0.0;
        if (!child || std::fscanf(child, "%lf %lf", &seconds, &cpuSeconds) != 2 ||
            ::pclose(child) != 0 || seconds <= 0.0) {
            state.SkipWithError("the pinned batch failed");
            return;
        }
        state.SetIterationTime(seconds);
        cpu += cpuSeconds;
    }
    perImage(state, cpu);
}
BENCHMARK(BM_ProjectBatchFittedOneCore)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_VipsThumbnailOneCore(benchmark::State& state) {
    runCommandCase(state, {thumbnailCommand(oneCorePrefix())});
}
BENCHMARK(BM_VipsThumbnailOneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ProjectBatchFullSize(benchmark::State& state) {
    runBatchCase(state, false, kFormatJpeg);
}
BENCHMARK(BM_ProjectBatchFullSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

std::vector<std::string> iccTransformCommands(const std::string& suffix) {
    std::vector<std::string> commands;
    for (int i = 0; i < kFiles; ++i) {
        commands.push_back("vips icc_transform " + quoted(pictures()[i]) + " " +
                           quoted(scratch().path() + "/out/v" + std::to_string(i) + suffix) +
                           " srgb --embedded");
    }
    return commands;
}

void BM_VipsIccTransformSave(benchmark::State& state) {
    runCommandCase(state, iccTransformCommands(".jpg[Q=" + std::to_string(kVipsQuality) + "]"));
}
BENCHMARK(BM_VipsIccTransformSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ProjectBatchFullSizeTiff16(benchmark::State& state) {
    runBatchCase(state, false, kFormatTiff16);
}
BENCHMARK(BM_ProjectBatchFullSizeTiff16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_VipsIccTransformSaveTiff16(benchmark::State& state) {
    // The 16-bit transform of vips, written as a 16-bit TIFF like the batch's.
    std::vector<std::string> commands = iccTransformCommands(".tif");
    for (std::string& c : commands) {
        c += " --depth 16";
    }
    runCommandCase(state, commands);
}
BENCHMARK(BM_VipsIccTransformSaveTiff16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// --one-core-batch <folder>: one fitted batch of the pictures in <folder>/in (as generated by
// the parent), printing its time in seconds.
int oneCoreBatch(const std::string& folder) {
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back(folder + "/in/picture-" + std::to_string(i) + ".jpg");
    }
    CPow1by3Table::GlobalConstract();
    CColorProfile srgb;
    srgb.Creat(qv::DisplayProfileService::defaultProfilePath(), 0);
    CProjectManage project;
    project.NewProject(&srgb, &srgb, std::make_shared<CColorProfile>(srgb));
    ListView list;
    for (const std::string& path : files) {
        auto entry = std::make_shared<ImageFileInfo>();
        entry->GetFileInfo(path);
        entry->SetParamB(1);
        list.entries.push_back(entry);
    }
    signed char cancel = 0;
    if (!project.Load(list.entries[0], 0, &cancel)) {
        return 1;
    }
    project.SetFileView(&list);
    project.SetFileFormat(kFormatJpeg);
    project.SetJpegQuality(kQualityStep);
    const std::string out = folder + "/out-one-core";
    fs::remove_all(out);
    fs::create_directories(out);
    project.SetSaveFolder(out);
    // Under `perf record --control fifo:<ctl> -D -1`, with QV_PERF_CONTROL=<ctl>, only the
    // batch is profiled.
    if (const char* control = std::getenv("QV_PERF_CONTROL")) {
        if (FILE* f = std::fopen(control, "w")) {
            std::fputs("enable\n", f);
            std::fclose(f);
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    project.PreBatch();
    project.Batch(CProjectManage::kBatchFixedDocs, "", 1, kFitWidth, kFitHeight);
    project.PostBatch();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.6f %.6f\n", took.count(), processCpuSeconds() - cpuStart);
    return 0;
}

// --write <folder>: the fitted batch's outputs, kept in <folder> for a later --compare.
int writeOutputs(const std::string& folder) {
    BatchProject project(kFormatJpeg);
    if (!project.ready()) {
        return 1;
    }
    fs::create_directories(folder);
    project.run(true, folder);
    return 0;
}

int compareWith(const std::string& reference) {
    BatchProject project(kFormatJpeg);
    if (!project.ready()) {
        return 1;
    }
    const std::string out = outputFolder();
    project.run(true, out);
    double sum = 0.0;
    double samples = 0.0;
    int worst = 0;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "/picture-" + std::to_string(i) + ".jpg";
        int w1, h1, w2, h2;
        std::vector<uint8_t> a, b;
        if (!qvbench::decodeWithLibjpeg(out + name, a, &w1, &h1) ||
            !qvbench::decodeWithLibjpeg(reference + name, b, &w2, &h2) || w1 != w2 || h1 != h2) {
            std::printf("%s: missing or of another size\n", name.c_str());
            return 1;
        }
        for (size_t k = 0; k < a.size(); ++k) {
            const int d = std::abs(int(a[k]) - int(b[k]));
            sum += d;
            worst = std::max(worst, d);
        }
        samples += static_cast<double>(a.size());
    }
    std::printf("mean difference %.4f levels, largest %d levels, over %d images\n",
                sum / samples, worst, kFiles);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--one-core-batch") == 0) {
        return oneCoreBatch(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) {
        return generatePictures(argv[2]).size() == kFiles ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        return writeOutputs(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--compare") == 0) {
        return compareWith(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

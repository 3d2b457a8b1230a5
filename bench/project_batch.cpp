// A real batch through the project manager next to what it is measured against: eight
// generated 6000 x 4000 JPEGs (photo-like texture, quality 92, 4:2:0, sRGB embedded) fitted into
// 1600 x 1200 and saved as JPEG at quality step 3, with a 24-megapixel image open in the project.
// BM_ProjectBatch reports the time of the whole batch; divided by 8 it is compared with
// BM_LibjpegDecodeFullSize (one file, one thread) and with BM_VipsThumbnail (the same eight files
// through `vips thumbnail`, when the vips tool is installed).
//
// The pictures are generated once into $XDG_CACHE_HOME/quorvel-bench/batch (default
// ~/.cache/...), since writing them takes longer than the batch itself.

#include "engine/CProjectManage.h"
#include "foundation/CPow1by3Table.h"
#include "platform/AppFolders.h"
#include "platform/DisplayProfileService.h"
#include "platform/cms/IccProfile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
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

std::string cacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const std::string base = xdg && xdg[0] == '/' ? xdg : qv::homeDir() + "/.cache";
    return base + "/quorvel-bench/batch";
}

std::vector<uint8_t> srgbProfileBytes() {
    std::vector<uint8_t> bytes;
    qv::DisplayProfileService::defaultProfile().serialise(bytes);
    return bytes;
}

// Smooth gradients, a coarse pattern and fine noise, different for every seed.
void writePicture(const std::string& path, uint32_t seed, const std::vector<uint8_t>& icc) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    jpeg_start_compress(&cinfo, TRUE);
    jpeg_write_icc_profile(&cinfo, icc.data(), static_cast<unsigned>(icc.size()));
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = static_cast<int>(noise >> 27) - 16;
            const int wave = ((x + static_cast<int>(seed) * 97) / 53 + y / 71) % 3 * 40;
            row[x * 3] = static_cast<uint8_t>(std::clamp(x * 200 / kWidth + wave / 2 + n, 0, 255));
            row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(y * 200 / kHeight + 30 + n, 0, 255));
            row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(wave + 60 + n / 2, 0, 255));
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

const std::vector<std::string>& pictures() {
    static std::vector<std::string> paths = [] {
        std::vector<std::string> out;
        const std::string folder = cacheFolder();
        fs::create_directories(folder);
        const std::vector<uint8_t> icc = srgbProfileBytes();
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = folder + "/picture-" + std::to_string(i) + ".jpg";
            if (!fs::exists(path)) {
                writePicture(path + ".part", static_cast<uint32_t>(i + 1), icc);
                fs::rename(path + ".part", path);
            }
            out.push_back(path);
        }
        return out;
    }();
    return paths;
}

std::string outputFolder() {
    const std::string out = cacheFolder() + "/out";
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

void BM_ProjectBatch(benchmark::State& state) {
    CPow1by3Table::GlobalConstract();
    CColorProfile srgb;
    srgb.Creat(qv::DisplayProfileService::defaultProfilePath(), 0);
    auto display = std::make_shared<CColorProfile>(srgb);
    CProjectManage project;
    project.NewProject(&srgb, &srgb, display);
    ListView list;
    for (const std::string& path : pictures()) {
        auto entry = std::make_shared<ImageFileInfo>();
        entry->GetFileInfo(path);
        entry->SetParamB(1);
        list.entries.push_back(entry);
    }
    signed char cancel = 0;
    if (!project.Load(list.entries[0], 0, &cancel)) {
        state.SkipWithError("the open image could not be loaded");
        return;
    }
    project.SetFileView(&list);
    project.SetFileFormat(3);
    project.SetJpegQuality(kQualityStep);
    for (auto _ : state) {
        state.PauseTiming();
        project.SetSaveFolder(outputFolder());
        state.ResumeTiming();
        project.PreBatch();
        project.Batch(CProjectManage::kBatchFixedDocs, "", 1, kFitWidth, kFitHeight);
        project.PostBatch();
    }
    state.counters["per_image_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFiles,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProjectBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_LibjpegDecodeFullSize(benchmark::State& state) {
    const std::string path = pictures()[0];
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, f);
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = out.data() + size_t(cinfo.output_scanline) * kWidth * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_LibjpegDecodeFullSize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsThumbnail(benchmark::State& state) {
    if (std::system("command -v vips > /dev/null 2>&1") != 0) {
        state.SkipWithError("vips is not installed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string out = outputFolder();
        state.ResumeTiming();
        for (int i = 0; i < kFiles; ++i) {
            const std::string command = "vips thumbnail '" + pictures()[i] + "' '" + out + "/v" +
                                        std::to_string(i) + ".jpg[Q=87]' " +
                                        std::to_string(kFitWidth) + " --height " +
                                        std::to_string(kFitHeight);
            if (std::system(command.c_str()) != 0) {
                state.SkipWithError("vips failed");
                return;
            }
        }
    }
}
BENCHMARK(BM_VipsThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

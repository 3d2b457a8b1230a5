// Adding and opening a 24 MP photo, each set against libjpeg-turbo's full decode of the same
// file in the same run: a 6000 x 4000 JPEG (photo-like gradients and noise, quality 92, 4:2:0,
// sRGB profile embedded) generated once per run into a private temporary folder.
//
// BM_LibjpegFullDecode  the yardstick: the whole file decoded to 8-bit RGB rows by libjpeg.
// BM_FileRecord         the file record of a new list entry (classification, size, resolution,
//                       profile).
// BM_FileRecordUnchanged the record read again while the file stays as it was (the batch and the
//                       opening job do this before every load).
// BM_OpenPhases         the steps of opening, each timed on its own: the decode into the 8-bit
//                       bitmap, the record's load into the working image (decode included), and
//                       the stage-0 cache write.
// BM_OpenToSettledPreview the project manager's open (record, decode, working image, stage
//                       cache) and every full-resolution block of a fitted 1200 x 800 preview:
//                       what stands between a drop and a settled picture, without the window.
// BM_OpenToSettledPreviewInWindow the same in the preview pane (offscreen Qt, a 1200 x 800
//                       viewport): the open runs on a worker as the opening job does, the pane
//                       sizes and draws the preview on the GUI thread; timed until every block of
//                       the shown preview is drawn.

#include "engine/CProjectManage.h"
#include "foundation/CPow1by3Table.h"
#include "foundation/CRGBImage.h"
#include "foundation/CSplitRect.h"
#include "imagefiles/CImageEx.h"
#include "platform/CacheFolder.h"
#include "platform/DisplayProfileService.h"
#include "platform/FileStamp.h"
#include "platform/cms/IccProfile.h"
#include "shell/hbImageView.h"
#include "support/BenchPhotos.h"
#include "support/BenchRecord.h"

#include <QApplication>
#include <QEventLoop>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kPreviewWidth = 1200;
constexpr int kPreviewHeight = 800;

// Smooth gradients, a coarse pattern and fine noise, as a photo's texture costs a decoder.
bool writePicture(const std::string& path, const std::vector<uint8_t>& icc) {
    using qvbench::clampByte;
    const auto texture = [](int x, int y, int n, uint8_t* px) {
        const int wave = (x / 53 + y / 71) % 3 * 40;
        px[0] = clampByte(x * 200 / kWidth + wave / 2 + n);
        px[1] = clampByte(y * 180 / kHeight + 30 + n / 2);
        px[2] = clampByte(120 + wave - n);
    };
    return qvbench::writePhotoJpeg(path, kWidth, kHeight, icc, 12345, texture);
}

struct Picture {
    qvbench::BenchFolder folder{"quorvel-open-bench"};
    std::string path;
    bool ok = false;
};

const Picture& picture() {
    static Picture p = [] {
        Picture made;
        made.path = made.folder.path() + "/photo.jpg";
        made.ok =
            !made.folder.path().empty() && writePicture(made.path, qvbench::srgbProfileBytes());
        return made;
    }();
    return p;
}

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void BM_LibjpegFullDecode(benchmark::State& state) {
    if (!picture().ok) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        qvbench::decodeWithLibjpeg(picture().path, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_LibjpegFullDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FileRecord(benchmark::State& state) {
    if (!picture().ok) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    qvbench::timeRecordWithProfile(state, picture().path);
}
BENCHMARK(BM_FileRecord)->Unit(benchmark::kMillisecond);

void BM_FileRecordUnchanged(benchmark::State& state) {
    if (!picture().ok) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    // The picture was written a moment ago; let its times count as settled.
    ImageFileInfo::SetFileStampMargin(0);
    ImageFileInfo record;
    record.GetFileInfo(picture().path);
    for (auto _ : state) {
        if (!record.GetFileInfo(picture().path)) {
            state.SkipWithError("the file was refused");
            break;
        }
    }
    ImageFileInfo::SetFileStampMargin(qv::kFileStampSettleNs);
}
BENCHMARK(BM_FileRecordUnchanged)->Unit(benchmark::kMicrosecond);

// Exposes the stage cache write, which opening does after the load.
class OpenProject : public CProjectManage {
public:
    using CProjectManage::SaveTempImage;
};

struct ProjectSetup {
    CColorProfile srgb;
    OpenProject project;
    ProjectSetup() {
        CPow1by3Table::GlobalConstract();
        srgb.Creat(qv::DisplayProfileService::defaultProfilePath(), 0);
        project.NewProject(&srgb, &srgb, std::make_shared<CColorProfile>(srgb));
    }
};

void BM_OpenPhases(benchmark::State& state) {
    if (!picture().ok) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    ProjectSetup setup;
    double decode = 0, load = 0, cache = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        {
            CImageEx bitmap;
            if (bitmap.Load(picture().path.c_str()) != 0) {
                state.SkipWithError("decode failed");
                return;
            }
        }
        decode += msSince(t);
        t = std::chrono::steady_clock::now();
        ImageFileInfo record;
        record.GetFileInfo(picture().path);
        CRGBImage working;
        int cancel = 0;
        if (!record.Load(&working, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cancel,
                         1)) {
            state.SkipWithError("load failed");
            return;
        }
        load += msSince(t);
        t = std::chrono::steady_clock::now();
        if (!setup.project.SaveTempImage(working, 0, nullptr, nullptr)) {
            state.SkipWithError("the stage cache could not be written");
            return;
        }
        cache += msSince(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["decode_ms"] = decode / n;
    state.counters["record_load_ms"] = load / n;
    state.counters["stage0_write_ms"] = cache / n;
}
BENCHMARK(BM_OpenPhases)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenToSettledPreview(benchmark::State& state) {
    if (!picture().ok) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    ProjectSetup setup;
    double open = 0, preview = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        auto entry = std::make_shared<ImageFileInfo>();
        signed char cancel = 0;
        if (!entry->GetFileInfo(picture().path) || !setup.project.Load(entry, 0, &cancel)) {
            state.SkipWithError("open failed");
            return;
        }
        open += msSince(t);
        t = std::chrono::steady_clock::now();
        // The fitted preview of the window: 6000 x 4000 into 1200 x 800, every block at full
        // resolution.
        const CRect whole{0, 0, kPreviewWidth, kPreviewHeight};
        signed char recreated = 0;
        setup.project.SetAfterImageSize(&whole, recreated);
        CSplitRect grid;
        grid.SetWholeRect(whole);
        for (size_t n = 0; n < grid.m_vBlockFlag.size(); ++n) {
            CRect block;
            grid.GetBlockRect(short(n), block);
            if (!setup.project.UpdateAfterImage(&block, 1)) {
                state.SkipWithError("a preview block failed");
                return;
            }
        }
        preview += msSince(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["open_ms"] = open / n;
    state.counters["preview_blocks_ms"] = preview / n;
}
BENCHMARK(BM_OpenToSettledPreview)->Unit(benchmark::kMillisecond)->Iterations(5);

QApplication& offscreenApp() {
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "bench_open_image";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

void BM_OpenToSettledPreviewInWindow(benchmark::State& state) {
    if (!picture().ok) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    offscreenApp();
    ProjectSetup setup;
    QScrollArea area;
    auto* view = new hbImageView;
    view->attachTo(&area);
    view->setPM(&setup.project);
    setup.project.SetImageView(view);
    area.show();
    area.resize(kPreviewWidth + area.width() - area.viewport()->width(),
                kPreviewHeight + area.height() - area.viewport()->height());
    QCoreApplication::processEvents();
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::atomic<bool> ok{false};
        std::thread job([&] {
            auto entry = std::make_shared<ImageFileInfo>();
            signed char cancel = 0;
            ok = entry->GetFileInfo(picture().path) && setup.project.Load(entry, 0, &cancel);
            done = true;
            // Wakes the GUI thread's wait.
            QMetaObject::invokeMethod(&area, [] {}, Qt::QueuedConnection);
        });
        const auto& grid = view->afterRealGrid();
        while (!done || (ok && (grid.m_vBlockFlag.empty() || !grid.IsAllFlagSet()))) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        job.join();
        if (!ok) {
            state.SkipWithError("open failed");
            break;
        }
    }
    setup.project.SetImageView(nullptr);
}
BENCHMARK(BM_OpenToSettledPreviewInWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

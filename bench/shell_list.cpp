// The image list and its thumbnails, one core: reloading and sorting a 10,000-entry list, and a
// 24 MP JPEG's thumbnail source (reduced DCT decode) against its full decode.
#include "engine/ImageFileInfo.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/JpegCodec.h"
#include "platform/codec/ThumbnailSource.h"
#include "shell/ImageList.h"
#include "shell/ImageListModel.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Built once; the static guard below keeps later calls from adding another 10,000 entries to the
// same list.
constexpr int kEntries = 10000;

qv::ImageList& bigList() {
    static qv::ImageList list;
    static const bool filled = [] {
        qv::ImageList& l = list;
        for (int i = 0; i < kEntries; ++i) {
            // Each entry gets only a name and a LUT name, no file information, so no file on disk
            // is touched.
            auto e = std::make_shared<ImageFileInfo>();
            // Folders and names repeat in a scattered order, as a real gathered list does.
            e->SetFileName("/photos/" + std::to_string((i * 7919) % 97) + "/img" +
                           std::to_string((i * 104729) % kEntries) + ".jpg");
            // Two entries in three carry the LUT "Warm" and every third (i = 0, 3, 6...) carries
            // none.
            e->SetLutName(i % 3 ? "Warm" : "");
            l.add(e);
        }
        return true;
    }();
    (void)filled;
    return list;
}

void BM_ListReload(benchmark::State& state) {
    qv::ImageList& list = bigList();
    // The model is built once outside the loop, so only reload() and the row count are timed.
    ImageListModel model(list);
    for (auto _ : state) {
        model.reload();
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_ListReload)->Unit(benchmark::kMicrosecond);

void BM_ListSort(benchmark::State& state) {
    qv::ImageList& list = bigList();
    const int column = int(state.range(0));
    bool up = true;
    for (auto _ : state) {
        // The direction flips on every pass, so each sort starts from the opposite order of the
        // one it produces rather than from a list already in order.
        list.sort(column, up, true);
        up = !up;
    }
}
BENCHMARK(BM_ListSort)->Arg(0)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& bigJpeg() {
    static const std::vector<uint8_t> file = [] {
        qv::Bitmap picture;
        // 6000 x 4000 is the 24 MP picture; each pixel takes three bytes, red then green then
        // blue.
        picture.allocate(6000, 4000);
        for (int y = 0; y < picture.height(); ++y) {
            uint8_t* row = picture.row(y);
            for (int x = 0; x < picture.width(); ++x) {
                // Red ramps from 0 at x = 0 to 255 at x = 5999, green does the same down the rows,
                // and blue takes the low byte of x XOR y, a fine pattern that gives the encoder
                // real detail to code.
                row[3 * x] = uint8_t(x * 255 / 5999);
                row[3 * x + 1] = uint8_t(y * 255 / 3999);
                row[3 * x + 2] = uint8_t((x ^ y) & 0xFF);
            }
        }
        std::vector<uint8_t> out;
        // Encoded once at quality 0.9, so every pass of both decode benchmarks reads the same
        // bytes.
        qv::encodeJpeg(picture, 0.9, out);
        return out;
    }();
    return file;
}

void BM_Jpeg24MpThumbnailSource(benchmark::State& state) {
    const auto& file = bigJpeg();
    for (auto _ : state) {
        qv::Bitmap out;
        // Against BM_Jpeg24MpFullDecode below, this shows what decoding only up to
        // kThumbnailSourceSide saves on the same file.
        benchmark::DoNotOptimize(qv::decodeThumbnailSource(file.data(), file.size(),
                                                           qv::kThumbnailSourceSide, out));
    }
}
BENCHMARK(BM_Jpeg24MpThumbnailSource)->Unit(benchmark::kMillisecond);

void BM_Jpeg24MpFullDecode(benchmark::State& state) {
    const auto& file = bigJpeg();
    for (auto _ : state) {
        qv::Bitmap out;
        benchmark::DoNotOptimize(qv::decodeImage(file.data(), file.size(), out));
    }
}
BENCHMARK(BM_Jpeg24MpFullDecode)->Unit(benchmark::kMillisecond);

} // namespace

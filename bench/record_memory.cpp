// The memory an image-list record costs. 200,000 records over eight files that carry one
// 18.6 KB profile (as photos from one camera or one export do) are set against 200,000 records
// over eight files without a profile, in the same run. The files count as settled, so every
// record also remembers its read, as it does for any file older than a few seconds.
//
// BM_RecordMemory/N  N records of each kind, built as the list builds them (a new record, then
//                    its file information). Counters, in bytes a record: heap in use (glibc's
//                    mallinfo2) and resident memory (/proc/self/statm), for the files with the
//                    profile and for those without, and the profile's extra heap cost.

#include "engine/ImageFileInfo.h"
#include "platform/FileStamp.h"
#include "platform/codec/Bitmap.h"
#include "platform/codec/JpegCodec.h"
#include "support/BenchPhotos.h"
#include "support/IccTestProfiles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFilesOfEachKind = 8;
constexpr int kSide = 64;
// Entries of each tone curve: three of them make the profile about 18.6 KB.
constexpr int kCurveEntries = 3040;

// A matrix/TRC profile with sampled tone curves, as camera and export profiles often carry.
std::vector<uint8_t> largeProfile() {
    std::vector<qv::test::IccTag> tags = qv::test::srgbMatrixTags(qv::test::iccGamma(2.2));
    for (int channel = 0; channel < 3; ++channel) {
        std::vector<uint16_t> curve(kCurveEntries);
        const double gamma = 2.2 + 0.01 * channel;
        for (int i = 0; i < kCurveEntries; ++i) {
            curve[size_t(i)] = static_cast<uint16_t>(
                std::lround(65535.0 * std::pow(double(i) / (kCurveEntries - 1), gamma)));
        }
        tags[size_t(4 + channel)].body = qv::test::iccCurv(curve);
    }
    tags.back() = {"desc", qv::test::iccTextDescription("Bench Camera RGB")};
    return qv::test::iccProfileBytes({}, tags);
}

bool writeFlatJpeg(const std::string& path, uint8_t grey, const std::vector<uint8_t>& icc) {
    qv::Bitmap bitmap;
    if (!bitmap.create(kSide, kSide)) {
        return false;
    }
    for (int y = 0; y < kSide; ++y) {
        std::fill(bitmap.row(y), bitmap.row(y) + bitmap.bytesPerRow(), grey);
    }
    bitmap.iccProfile = icc;
    std::vector<uint8_t> bytes;
    if (!qv::encodeJpeg(bitmap, 0.9, bytes)) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return static_cast<bool>(out);
}

struct Files {
    qvbench::BenchFolder folder{"quorvel-record-bench"};
    size_t profileSize = 0;
    std::vector<std::string> withProfile;
    std::vector<std::string> without;
    bool ok = false;
};

const Files& files() {
    static Files f = [] {
        Files made;
        const std::vector<uint8_t> icc = largeProfile();
        made.profileSize = icc.size();
        made.ok = !made.folder.path().empty();
        for (int i = 0; i < kFilesOfEachKind && made.ok; ++i) {
            const std::string base = made.folder.path() + "/" + std::to_string(i);
            made.withProfile.push_back(base + "-profile.jpg");
            made.without.push_back(base + "-none.jpg");
            made.ok = writeFlatJpeg(made.withProfile.back(), uint8_t(40 + i), icc) &&
                      writeFlatJpeg(made.without.back(), uint8_t(40 + i), {});
        }
        return made;
    }();
    return f;
}

size_t heapInUse() {
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

size_t residentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) {
        return 0;
    }
    unsigned long size = 0;
    unsigned long resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return read == 2 ? resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

struct Growth {
    double heap = 0;
    double resident = 0;
};

// Builds n records over the paths in turn and measures what they hold, a record.
bool measure(const std::vector<std::string>& paths, size_t n, Growth& out) {
    std::vector<std::shared_ptr<ImageFileInfo>> list;
    list.reserve(n);
    const size_t heap0 = heapInUse();
    const size_t resident0 = residentBytes();
    for (size_t i = 0; i < n; ++i) {
        auto record = std::make_shared<ImageFileInfo>();
        if (!record->GetFileInfo(paths[i % paths.size()])) {
            return false;
        }
        list.push_back(std::move(record));
    }
    out.heap = (double(heapInUse()) - double(heap0)) / double(n);
    out.resident = (double(residentBytes()) - double(resident0)) / double(n);
    list.clear();
    ::malloc_trim(0);
    return true;
}

void BM_RecordMemory(benchmark::State& state) {
    const Files& f = files();
    if (!f.ok) {
        state.SkipWithError("the files could not be written");
        return;
    }
    // The files were written a moment ago; let their times count as settled.
    ImageFileInfo::SetFileStampMargin(0);
    const size_t n = static_cast<size_t>(state.range(0));
    Growth with;
    Growth without;
    for (auto _ : state) {
        if (!measure(f.without, n, without) || !measure(f.withProfile, n, with)) {
            state.SkipWithError("a file was refused");
            break;
        }
    }
    ImageFileInfo::SetFileStampMargin(qv::kFileStampSettleNs);
    state.counters["profile_bytes"] = double(f.profileSize);
    state.counters["heap_with_profile"] = with.heap;
    state.counters["heap_without"] = without.heap;
    state.counters["heap_extra"] = with.heap - without.heap;
    state.counters["rss_with_profile"] = with.resident;
    state.counters["rss_without"] = without.resident;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(2 * n));
}
BENCHMARK(BM_RecordMemory)->Arg(20000)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

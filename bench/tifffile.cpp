// Reading and writing an uncompressed 6000 x 4000 16-bit RGB TIFF row by row, with CTiffFile and
// with libtiff doing the same work on the same machine.
#include "imagefiles/CTiffFile.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 6000;
constexpr uint32_t kHeight = 4000;
// Three 16-bit samples a pixel: 6000 x 4000 x 6 = 144,000,000 bytes an image, the count the byte
// rates below are based on.
constexpr int64_t kImageBytes = int64_t(kWidth) * kHeight * 6;

std::vector<RGBColor> sourceRow() {
    // The values wrap at 16 bits: blue at x = 5999 is 101985, stored as 36449. The same row is
    // written for every line of the image.
    std::vector<RGBColor> row(kWidth);
    for (uint32_t x = 0; x < kWidth; ++x) {
        row[x].red = static_cast<uint16_t>(x * 11);
        row[x].green = static_cast<uint16_t>(x * 13 + 1);
        row[x].blue = static_cast<uint16_t>(x * 17 + 2);
    }
    return row;
}

// One folder for the whole run; every benchmark below writes its file into it under its own name.
qv::test::TempDir& benchDir() {
    static qv::test::TempDir dir;
    return dir;
}

// rowsPerStrip 0: libtiff's own choice of strip size (about 8 KB a strip).
bool writeWithLibtiff(const std::string& path, const std::vector<RGBColor>& row,
                      uint32_t rowsPerStrip = kHeight) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) {
        return false;
    }
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                 rowsPerStrip != 0 ? rowsPerStrip : TIFFDefaultStripSize(t, 0));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    bool ok = true;
    for (uint32_t y = 0; y < kHeight && ok; ++y) {
        // TIFFWriteScanline takes a non-const buffer, hence the cast; it returns 1 on success, and
        // the loop stops at the first line that fails.
        ok = TIFFWriteScanline(t, const_cast<RGBColor*>(row.data()), y, 0) == 1;
    }
    // Closed even after a failed line, so the handle is not leaked.
    TIFFClose(t);
    return ok;
}

bool writeWithCTiffFile(const std::string& path, const std::vector<RGBColor>& row) {
    CTiffFile tiff;
    WriteData data;
    data.width = kWidth;
    data.height = kHeight;
    data.samples = 3;
    data.bits = {TiffBit16, TiffBit16, TiffBit16};
    // 2 is the TIFF unit for inches, the same header RESUNIT_INCH gives the libtiff file.
    data.unit = 2;
    data.xRes = 300;
    data.yRes = 300;
    // One strip for the whole image, as the default libtiff write uses, so both writers produce
    // the same layout.
    data.rowsPerStrip = kHeight;
    if (!tiff.Open(path.c_str(), OpenModeWrite) || !tiff.SetHeaderNew(data)) {
        return false;
    }
    bool ok = true;
    for (uint32_t y = 0; y < kHeight && ok; ++y) {
        ok = tiff.WriteLine(y, row, 0, kWidth);
    }
    // Close() is called first, so the file is closed even when a line failed, and both results
    // must hold.
    return tiff.Close() && ok;
}

// The file both readers read: written once by libtiff, one strip.
const std::string& sharedInput() {
    static const std::string path = [] {
        // Both readers open this one file, so their times compare the readers and not the files.
        const std::string p = benchDir().file("input.tif");
        writeWithLibtiff(p, sourceRow());
        return p;
    }();
    return path;
}

void BM_WriteCTiffFile(benchmark::State& state) {
    const std::vector<RGBColor> row = sourceRow();
    // Each iteration writes over the same file again rather than filling the folder.
    const std::string path = benchDir().file("ours.tif");
    for (auto _ : state) {
        if (!writeWithCTiffFile(path, row)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void BM_WriteLibtiff(benchmark::State& state) {
    const std::vector<RGBColor> row = sourceRow();
    const std::string path = benchDir().file("libtiff.tif");
    for (auto _ : state) {
        if (!writeWithLibtiff(path, row)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

// The same pixels in libtiff's preferred layout, for a view of its fastest scanline path.
void BM_WriteLibtiffSmallStrips(benchmark::State& state) {
    const std::vector<RGBColor> row = sourceRow();
    const std::string path = benchDir().file("libtiff-strips.tif");
    for (auto _ : state) {
        if (!writeWithLibtiff(path, row, 0)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void BM_ReadCTiffFile(benchmark::State& state) {
    const std::string& path = sharedInput();
    std::vector<RGBColor> row;
    for (auto _ : state) {
        CTiffFile tiff;
        uint32_t w = 0;
        uint32_t h = 0;
        // Any one of opening, reading the header or getting the size failing ends the benchmark
        // with an error.
        if (!tiff.Open(path.c_str(), OpenModeRead) || !tiff.ReadHeader() || !tiff.GetSize(w, h)) {
            state.SkipWithError("open failed");
            break;
        }
        // The loop runs over the size read from the file's header, while the byte count below
        // assumes the full 6000 x 4000.
        for (uint32_t y = 0; y < h; ++y) {
            tiff.GetLine(y, row, 0, w);
            benchmark::DoNotOptimize(row.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

void BM_ReadLibtiff(benchmark::State& state) {
    const std::string& path = sharedInput();
    // Sized once to a full row, since TIFFReadScanline writes into the caller's buffer.
    std::vector<RGBColor> row(kWidth);
    for (auto _ : state) {
        TIFF* t = TIFFOpen(path.c_str(), "r");
        if (!t) {
            state.SkipWithError("open failed");
            break;
        }
        for (uint32_t y = 0; y < kHeight; ++y) {
            TIFFReadScanline(t, row.data(), y, 0);
            benchmark::DoNotOptimize(row.data());
        }
        // Opening and closing happen inside the loop, so each timed pass includes parsing the
        // header.
        TIFFClose(t);
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

} // namespace

// Real time is used because much of the file work happens in the kernel or waiting on the disk,
// which the process's CPU time would not fully count.
BENCHMARK(BM_WriteCTiffFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteLibtiff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteLibtiffSmallStrips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadCTiffFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadLibtiff)->Unit(benchmark::kMillisecond)->UseRealTime();

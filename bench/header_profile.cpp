// The file record of a JPEG (classification, size, resolution and the profile from its header)
// set against libjpeg-turbo reading the header of the same file, in the same run. A drop or a
// Browse makes the record on the window's thread, so no header may cost it much more than it
// costs libjpeg. A TIFF's record is set against libtiff opening the file. The files are
// generated once per run into a private temporary folder:
//
//   photo             a 6000 x 4000 photo (quality 92, 4:2:0, sRGB profile embedded)
//   fill/<MB>         a 64 x 64 JPEG with the profile and <MB> MB of 0xFF fill bytes before SOS
//   emptyAPP3/<n>     the same with n empty APP3 segments before SOS
//   emptyAPP1/<n>     the same with n empty APP1 segments, which libjpeg keeps when told to save
//                     them for their EXIF resolution
//   stray/<MB>        the same with <MB> MB of bytes other than 0xFF before SOS (extraneous
//                     bytes, which libjpeg skips with a warning)
//   tiff/<bits>       the photo as an uncompressed <bits>-bit TIFF in strips of about 64 KB,
//                     the profile in its directory
//   tiffChain/<n>     a 64 x 64 16-bit TIFF with the profile whose first directory links to a
//                     chain of n - 1 empty ones (the 16-bit reader walks the chain)
//
// BM_LibjpegHeader/<shape>  the yardstick: jpeg_read_header from a stdio source, nothing saved
// BM_LibtiffHeader/tiff     the same for a TIFF: TIFFOpen, which reads the first directory
// BM_Record/<shape>         ImageFileInfo::GetFileInfo of a new record

#include "engine/ImageFileInfo.h"
#include "support/BenchPhotos.h"
#include "support/BenchRecord.h"
#include "support/TiffBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

namespace {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
constexpr int kSmallSide = 64;
constexpr size_t kMegabyte = size_t(1) << 20;

enum class Shape { Photo, Fill, EmptyApp3, EmptyApp1, Stray, Tiff, TiffChain };

qvbench::BenchFolder& scratch() {
    static qvbench::BenchFolder s("quorvel-header-bench");
    return s;
}

// A small sound JPEG with the sRGB profile, in memory.
std::vector<uint8_t> smallJpeg() {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kSmallSide;
    cinfo.image_height = kSmallSide;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const std::vector<uint8_t> icc = qvbench::srgbProfileBytes();
    jpeg_write_icc_profile(&cinfo, icc.data(), static_cast<unsigned>(icc.size()));
    std::vector<uint8_t> row(kSmallSide * 3);
    for (int y = 0; y < kSmallSide; ++y) {
        for (int x = 0; x < kSmallSide; ++x) {
            row[size_t(x) * 3] = static_cast<uint8_t>(x * 4);
            row[size_t(x) * 3 + 1] = static_cast<uint8_t>(y * 4);
            row[size_t(x) * 3 + 2] = 128;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Offset of the SOS marker: the segments before it are walked by their lengths.
size_t sosOffset(const std::vector<uint8_t>& jpeg) {
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
        pos += 2 + ((size_t(jpeg[pos + 2]) << 8) | jpeg[pos + 3]);
    }
    return pos;
}

// The small JPEG with `count` copies of `unit` written just before its SOS.
bool writeWithInsert(const std::string& path, const std::vector<uint8_t>& unit, size_t count) {
    const std::vector<uint8_t> jpeg = smallJpeg();
    const size_t sos = sosOffset(jpeg);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    bool ok = std::fwrite(jpeg.data(), 1, sos, f) == sos;
    constexpr size_t kBlockUnits = 1 << 16;
    std::vector<uint8_t> block;
    for (size_t k = 0; k < kBlockUnits; ++k) {
        block.insert(block.end(), unit.begin(), unit.end());
    }
    for (size_t done = 0; ok && done < count; done += kBlockUnits) {
        const size_t n = std::min(kBlockUnits, count - done) * unit.size();
        ok = std::fwrite(block.data(), 1, n, f) == n;
    }
    ok = ok && std::fwrite(jpeg.data() + sos, 1, jpeg.size() - sos, f) == jpeg.size() - sos;
    return std::fclose(f) == 0 && ok;
}

bool writePhoto(const std::string& path) {
    using qvbench::clampByte;
    const auto texture = [](int x, int y, int n, uint8_t* px) {
        const int wave = (x / 53 + y / 71) % 3 * 40;
        px[0] = clampByte(x * 200 / kPhotoWidth + wave / 2 + n);
        px[1] = clampByte(y * 180 / kPhotoHeight + 30 + n / 2);
        px[2] = clampByte(120 + wave - n);
    };
    return qvbench::writePhotoJpeg(path, kPhotoWidth, kPhotoHeight, qvbench::srgbProfileBytes(),
                                   12345, texture);
}

// The photo's texture, at 8 or 16 bits a sample.
bool writePhotoTiff(const std::string& path, int bits) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) {
        return false;
    }
    const size_t rowBytes = size_t(kPhotoWidth) * 3 * size_t(bits / 8);
    const std::vector<uint8_t> icc = qvbench::srgbProfileBytes();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kPhotoWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kPhotoHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::max<uint32_t>(1, uint32_t((64 << 10) / rowBytes)));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
    std::vector<uint8_t> row(rowBytes);
    bool ok = true;
    for (int y = 0; y < kPhotoHeight && ok; ++y) {
        for (size_t k = 0; k < row.size(); ++k) {
            row[k] = static_cast<uint8_t>(k * 7 + size_t(y) * 3);
        }
        ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

// A little-endian 16-bit RGB TIFF whose first directory, at the start of the file, is followed
// by the chain of empty ones.
bool writeTiffChain(const std::string& path, size_t directories) {
    constexpr uint32_t kSide = kSmallSide;
    const std::vector<uint8_t> icc = qvbench::srgbProfileBytes();
    const std::vector<uint8_t> pixels(size_t(kSide) * kSide * 6, 0x5A);
    qv::test::TiffBuilder b;
    const int pixelBlob = b.addBlob(pixels);
    const int profileBlob = b.addBlob(icc);
    b.shortEntry(256, kSide);
    b.shortEntry(257, kSide);
    b.entry(258, 3, {{16}, {16}, {16}});
    b.shortEntry(259, 1);
    b.shortEntry(262, 2);
    b.entry(273, 4, {{0, pixelBlob}});
    b.shortEntry(277, 3);
    b.shortEntry(278, kSide);
    b.longEntry(279, static_cast<uint32_t>(pixels.size()));
    b.shortEntry(284, 1);
    b.blobEntry(34675, 7, static_cast<uint32_t>(icc.size()), profileBlob);
    std::vector<uint8_t> file = b.build(qv::test::TiffBuilder::Placement::DirectoryFirst);
    b.appendEmptyDirectoryChain(file, directories - 1);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

// The file of a shape, written at its first use; empty when it could not be written.
const std::string& shapeFile(Shape shape, int64_t arg) {
    static std::map<std::pair<int, int64_t>, std::string> files;
    const auto key = std::make_pair(static_cast<int>(shape), arg);
    if (auto it = files.find(key); it != files.end()) {
        return it->second;
    }
    std::string path = scratch().path() + "/" + std::to_string(key.first) + "-" +
                       std::to_string(arg) +
                       (shape == Shape::Tiff || shape == Shape::TiffChain ? ".tif" : ".jpg");
    const size_t n = static_cast<size_t>(arg);
    bool ok = !scratch().path().empty();
    switch (shape) {
    case Shape::Photo:
        ok = ok && writePhoto(path);
        break;
    case Shape::Fill:
        ok = ok && writeWithInsert(path, {0xFF}, n * kMegabyte);
        break;
    case Shape::EmptyApp3:
        ok = ok && writeWithInsert(path, {0xFF, 0xE3, 0x00, 0x02}, n);
        break;
    case Shape::EmptyApp1:
        ok = ok && writeWithInsert(path, {0xFF, 0xE1, 0x00, 0x02}, n);
        break;
    case Shape::Stray:
        ok = ok && writeWithInsert(path, {0x00}, n * kMegabyte);
        break;
    case Shape::Tiff:
        ok = ok && writePhotoTiff(path, static_cast<int>(arg));
        break;
    case Shape::TiffChain:
        ok = ok && n > 0 && writeTiffChain(path, n);
        break;
    }
    if (!ok) {
        path.clear();
    }
    return files.emplace(key, path).first->second;
}

void quietWarning(j_common_ptr, int) {}

struct HeaderError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

[[noreturn]] void headerFailed(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<HeaderError*>(cinfo->err)->jump, 1);
}

bool libjpegHeader(const std::string& path, int& width) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    jpeg_decompress_struct cinfo;
    HeaderError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = headerFailed;
    err.pub.emit_message = quietWarning;
    jpeg_create_decompress(&cinfo);
    bool ok = false;
    if (!setjmp(err.jump)) {
        jpeg_stdio_src(&cinfo, f);
        jpeg_read_header(&cinfo, TRUE);
        width = static_cast<int>(cinfo.image_width);
        ok = true;
    }
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return ok;
}

void BM_LibjpegHeader(benchmark::State& state, Shape shape) {
    const std::string& path = shapeFile(shape, state.range(0));
    if (path.empty()) {
        state.SkipWithError("the file could not be written");
        return;
    }
    for (auto _ : state) {
        int width = 0;
        if (!libjpegHeader(path, width)) {
            state.SkipWithError("libjpeg refused the header");
            return;
        }
        benchmark::DoNotOptimize(width);
    }
}

void BM_LibtiffHeader(benchmark::State& state, Shape shape) {
    const std::string& path = shapeFile(shape, state.range(0));
    if (path.empty()) {
        state.SkipWithError("the file could not be written");
        return;
    }
    TIFFSetWarningHandler(nullptr);
    for (auto _ : state) {
        TIFF* t = TIFFOpen(path.c_str(), "rm");
        uint32_t width = 0;
        if (!t || !TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width)) {
            if (t) {
                TIFFClose(t);
            }
            state.SkipWithError("libtiff refused the file");
            return;
        }
        TIFFClose(t);
        benchmark::DoNotOptimize(width);
    }
}

void BM_Record(benchmark::State& state, Shape shape) {
    const std::string& path = shapeFile(shape, state.range(0));
    if (path.empty()) {
        state.SkipWithError("the file could not be written");
        return;
    }
    qvbench::timeRecordWithProfile(state, path);
}

// Each shape at a small size (for a quick run and to show how the cost grows) and at full size.
#define QV_HEADER_BENCH(shape, name, small, full)                                               \
    BENCHMARK_CAPTURE(BM_LibjpegHeader, name, shape)                                            \
        ->Arg(small)                                                                            \
        ->Arg(full)                                                                             \
        ->Unit(benchmark::kMillisecond);                                                        \
    BENCHMARK_CAPTURE(BM_Record, name, shape)->Arg(small)->Arg(full)->Unit(benchmark::kMillisecond)

BENCHMARK_CAPTURE(BM_LibjpegHeader, photo, Shape::Photo)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Record, photo, Shape::Photo)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LibtiffHeader, tiff, Shape::Tiff)
    ->Arg(8)
    ->Arg(16)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Record, tiff, Shape::Tiff)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LibtiffHeader, tiffChain, Shape::TiffChain)
    ->Arg(1)
    ->Arg(65535)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Record, tiffChain, Shape::TiffChain)
    ->Arg(1)
    ->Arg(65535)
    ->Unit(benchmark::kMicrosecond);
QV_HEADER_BENCH(Shape::Fill, fill, 1, 64);
QV_HEADER_BENCH(Shape::EmptyApp3, emptyAPP3, 1 << 16, 1 << 24);
QV_HEADER_BENCH(Shape::EmptyApp1, emptyAPP1, 1 << 12, 1 << 24);
QV_HEADER_BENCH(Shape::Stray, stray, 1, 64);

} // namespace

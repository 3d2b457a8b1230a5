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
//   hostile/<name>    hostile TIFFs, made sparse: a 64 x 64 16-bit TIFF with the profile one of
//                     whose entries (named) has a count of 200,000,000 LONGs (100,000,000
//                     RATIONALs, 800,000,000 bytes of profile) pointing into the 800 MB of zeros
//                     that follow, the first values sound; strip tables and a BitsPerSample array
//                     shorter than the image needs; and a 64 x 4,000,000 image of one row per strip
//                     (1.57 GB) whose strips lie in order, last first or shuffled
//   layout/<name>     16-bit TIFFs of other writers' layouts, with their pixels: 50 x 70,000 and
//                     50 x 1,000,000 of one row per strip, the strips lying in order, last first
//                     or shuffled; and a 64 x 64 one whose directory links to 65,534 empty ones,
//                     each lying before the one that links to it
//
// BM_LibjpegHeader/<shape>  the yardstick: jpeg_read_header from a stdio source, nothing saved
// BM_LibtiffHeader/tiff     the same for a TIFF: TIFFOpen, which reads the first directory
// BM_Record/<shape>         ImageFileInfo::GetFileInfo of a new record
// BM_HostileLibtiff/<name>  TIFFOpen of a hostile TIFF, which may refuse it
// BM_HostileRecord/<name>   a new record of it, which may be refused
// BM_HostileOpen16/<name>   the 16-bit reader's open of it (Open and ReadHeader), which may fail
// BM_LayoutLibtiff/<name>   TIFFOpen and TIFFReadScanline of every row
// BM_LayoutOpen/<name>      the program's open: a new record and its Load into the working image
// The hostile ones count peakMB: how far the process's peak resident memory rose over the run.

#include "engine/ImageFileInfo.h"
#include "foundation/CRGBImage.h"
#include "support/BenchPhotos.h"
#include "support/BenchRecord.h"
#include "imagefiles/CTiffFile.h"
#include "support/TiffBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <unistd.h>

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

// The hostile TIFFs.
enum class Hostile {
    ImageWidth,
    ImageLength,
    BitsPerSample,
    Compression,
    Photometric,
    StripOffsets,
    SamplesPerPixel,
    RowsPerStrip,
    StripByteCounts,
    XResolution,
    YResolution,
    PlanarConfig,
    ResolutionUnit,
    ColorMap,
    IccProfile,
    ShortStripOffsets,
    ShortStripByteCounts,
    ShortBitsPerSample,
    StripsInOrder,
    StripsLastFirst,
    StripsShuffled,
};

constexpr uint32_t kHugeCount = 200000000;
constexpr uint64_t kHugeBytes = uint64_t(kHugeCount) * 4;
constexpr uint32_t kHugeAt = 1u << 20;
constexpr uint32_t kTallHeight = 4000000;

bool writeAll(int fd, const std::vector<uint8_t>& bytes, uint64_t at) {
    return ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
           static_cast<ssize_t>(bytes.size());
}

// The bytes at the start of the file and its size; the rest reads as zeros (a hole).
bool writeSparse(const std::string& path,
                 const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& parts,
                 uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    for (const auto& [at, bytes] : parts) {
        ok = ok && writeAll(fd, bytes, at);
    }
    return ::close(fd) == 0 && ok;
}

// The 64 x 64 16-bit RGB TIFF with the profile, directory first; one entry, the first values of
// its array (in this file's byte order) at kHugeAt, the count and type given.
bool writeHugeCount(const std::string& path, Hostile which) {
    const std::vector<uint8_t> icc = qvbench::srgbProfileBytes();
    const std::vector<uint8_t> pixels(size_t(kSmallSide) * kSmallSide * 6, 0x5A);
    qv::test::TiffBuilder b;
    const int pixelBlob = b.addBlob(pixels);
    const int profileBlob = b.addBlob(icc);
    const uint32_t pixelBytes = static_cast<uint32_t>(pixels.size());
    b.shortEntry(256, kSmallSide);
    b.shortEntry(257, kSmallSide);
    b.entry(258, 3, {{16}, {16}, {16}});
    b.shortEntry(259, 1);
    b.shortEntry(262, 2);
    b.entry(273, 4, {{0, pixelBlob}});
    b.shortEntry(277, 3);
    b.shortEntry(278, kSmallSide);
    b.longEntry(279, pixelBytes);
    b.rationalEntry(282, 300, 1);
    b.rationalEntry(283, 300, 1);
    b.shortEntry(284, 1);
    b.shortEntry(296, 2);
    if (which == Hostile::ColorMap) {
        b.entry(320, 3, {{0}, {0}, {0}});
    }
    b.blobEntry(34675, 7, static_cast<uint32_t>(icc.size()), profileBlob);
    uint32_t ifd = 0;
    std::vector<uint32_t> blobs;
    std::vector<uint8_t> head =
        b.build(qv::test::TiffBuilder::Placement::DirectoryFirst, &ifd, &blobs);

    static const std::map<Hostile, uint16_t> tags = {
        {Hostile::ImageWidth, 256},      {Hostile::ImageLength, 257},
        {Hostile::BitsPerSample, 258},   {Hostile::Compression, 259},
        {Hostile::Photometric, 262},     {Hostile::StripOffsets, 273},
        {Hostile::SamplesPerPixel, 277}, {Hostile::RowsPerStrip, 278},
        {Hostile::StripByteCounts, 279}, {Hostile::XResolution, 282},
        {Hostile::YResolution, 283},     {Hostile::PlanarConfig, 284},
        {Hostile::ResolutionUnit, 296},  {Hostile::ColorMap, 320},
        {Hostile::IccProfile, 34675},
    };
    const uint16_t tag = tags.at(which);
    std::vector<uint8_t> first;
    auto put32 = [&](uint32_t v) {
        const std::vector<uint8_t> bytes = b.bytes32(v);
        first.insert(first.end(), bytes.begin(), bytes.end());
    };
    uint16_t type = 4;
    uint32_t count = kHugeCount;
    switch (which) {
    case Hostile::ImageWidth:
    case Hostile::ImageLength:
    case Hostile::RowsPerStrip:
        put32(kSmallSide);
        break;
    case Hostile::BitsPerSample:
        put32(16), put32(16), put32(16);
        break;
    case Hostile::Compression:
    case Hostile::PlanarConfig:
        put32(1);
        break;
    case Hostile::Photometric:
    case Hostile::ResolutionUnit:
        put32(2);
        break;
    case Hostile::StripOffsets:
        put32(blobs[pixelBlob]);
        break;
    case Hostile::SamplesPerPixel:
        put32(3);
        break;
    case Hostile::StripByteCounts:
        put32(pixelBytes);
        break;
    case Hostile::XResolution:
    case Hostile::YResolution:
        type = 5;
        count = kHugeCount / 2;
        put32(300), put32(1);
        break;
    case Hostile::ColorMap:
        break;
    case Hostile::IccProfile:
        type = 7;
        count = static_cast<uint32_t>(kHugeBytes);
        first = icc;
        break;
    default:
        return false;
    }
    const uint16_t n = b.get16(head, ifd);
    for (uint16_t i = 0; i < n; ++i) {
        const size_t at = ifd + 2 + 12 * size_t(i);
        if (b.get16(head, at) == tag) {
            b.put16(head, at + 2, type);
            b.put32(head, at + 4, count);
            b.put32(head, at + 8, kHugeAt);
        }
    }
    return writeSparse(path, {{0, head}, {kHugeAt, first}}, kHugeAt + kHugeBytes);
}

// The 64 x 64 image in 64 strips of a row, with one of its tables shorter than it needs.
bool writeShortTable(const std::string& path, Hostile which) {
    const std::vector<uint8_t> icc = qvbench::srgbProfileBytes();
    const uint32_t rowBytes = kSmallSide * 6;
    qv::test::TiffBuilder b;
    const int pixelBlob = b.addBlob(std::vector<uint8_t>(size_t(rowBytes) * kSmallSide, 0x5A));
    const int profileBlob = b.addBlob(icc);
    std::vector<qv::test::TiffBuilder::Value> offsets;
    std::vector<qv::test::TiffBuilder::Value> counts;
    for (uint32_t k = 0; k < kSmallSide; ++k) {
        offsets.push_back({k * rowBytes, pixelBlob});
        counts.push_back({rowBytes});
    }
    if (which == Hostile::ShortStripOffsets) {
        offsets.resize(1);
    }
    if (which == Hostile::ShortStripByteCounts) {
        counts.resize(1);
    }
    b.shortEntry(256, kSmallSide);
    b.shortEntry(257, kSmallSide);
    if (which == Hostile::ShortBitsPerSample) {
        b.entry(258, 3, {{16}, {16}});
    } else {
        b.entry(258, 3, {{16}, {16}, {16}});
    }
    b.shortEntry(259, 1);
    b.shortEntry(262, 2);
    b.entry(273, 4, offsets);
    b.shortEntry(277, 3);
    b.shortEntry(278, 1);
    b.entry(279, 4, counts);
    b.blobEntry(34675, 7, static_cast<uint32_t>(icc.size()), profileBlob);
    return writeSparse(path, {{0, b.build(qv::test::TiffBuilder::Placement::DirectoryFirst)}}, 0);
}

// A little-endian 16-bit RGB image of one row per strip, laid out as its directory at 8, the
// profile (when there is one), the two strip tables and the pixels, strip k being row slot[k]
// of the pixels: the bytes up to the tables, the tables, and where the pixels begin.
struct RowStrips {
    std::vector<uint8_t> head;
    std::vector<uint8_t> tables;
    uint32_t tablesAt = 0;
    uint32_t pixelsAt = 0;
};

RowStrips rowStrips(uint32_t width, const std::vector<uint32_t>& slot,
                    const std::vector<uint8_t>& icc) {
    const auto height = static_cast<uint32_t>(slot.size());
    const uint32_t rowBytes = width * 6;
    const qv::test::TiffBuilder order;
    const uint16_t entries = icc.empty() ? 9 : 10;
    const uint32_t dirEnd = 8 + 2 + 12 * entries + 4;
    const uint32_t iccAt = dirEnd;
    RowStrips out;
    out.tablesAt = (iccAt + static_cast<uint32_t>(icc.size()) + 3) & ~3u;
    const uint32_t countsAt = out.tablesAt + 4 * height;
    out.pixelsAt = countsAt + 4 * height;
    out.head.assign(out.tablesAt, 0);
    out.tables.assign(size_t(8) * height, 0);
    for (uint32_t k = 0; k < height; ++k) {
        order.put32(out.tables, 4 * size_t(k), out.pixelsAt + slot[k] * rowBytes);
        order.put32(out.tables, 4 * (size_t(height) + k), rowBytes);
    }
    std::vector<uint8_t>& head = out.head;
    head[0] = head[1] = 'I';
    order.put16(head, 2, 42);
    order.put32(head, 4, 8);
    order.put16(head, 8, entries);
    size_t at = 10;
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        order.put16(head, at, tag);
        order.put16(head, at + 2, type);
        order.put32(head, at + 4, count);
        order.put32(head, at + 8, value);
        at += 12;
    };
    entry(256, 3, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 1, 16);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, height, out.tablesAt);
    entry(277, 3, 1, 3);
    entry(278, 3, 1, 1);
    entry(279, 4, height, countsAt);
    if (!icc.empty()) {
        entry(34675, 7, static_cast<uint32_t>(icc.size()), iccAt);
        std::copy(icc.begin(), icc.end(), head.begin() + iccAt);
    }
    return out;
}

// A 64 x 4,000,000 image of one row per strip, its strips stored in the order given. Only the
// header and tables are written; the pixels are a hole.
bool writeTallStrips(const std::string& path, Hostile which) {
    std::vector<uint32_t> slot(kTallHeight);
    std::iota(slot.begin(), slot.end(), 0u);
    if (which == Hostile::StripsLastFirst) {
        std::reverse(slot.begin(), slot.end());
    } else if (which == Hostile::StripsShuffled) {
        std::mt19937 random(20261217);
        std::shuffle(slot.begin(), slot.end(), random);
    }
    const RowStrips file = rowStrips(kSmallSide, slot, qvbench::srgbProfileBytes());
    return writeSparse(path, {{0, file.head}, {file.tablesAt, file.tables}},
                       file.pixelsAt + uint64_t(kTallHeight) * kSmallSide * 6);
}

const std::string& hostileFile(Hostile which) {
    static std::map<Hostile, std::string> files;
    if (auto it = files.find(which); it != files.end()) {
        return it->second;
    }
    std::string path = scratch().path() + "/hostile-" + std::to_string(int(which)) + ".tif";
    bool ok = !scratch().path().empty();
    if (which >= Hostile::StripsInOrder) {
        ok = ok && writeTallStrips(path, which);
    } else if (which >= Hostile::ShortStripOffsets) {
        ok = ok && writeShortTable(path, which);
    } else {
        ok = ok && writeHugeCount(path, which);
    }
    if (!ok) {
        path.clear();
    }
    return files.emplace(which, path).first->second;
}

// The process's peak resident memory is set back to what it holds now, so that the peak read
// after a run is the run's own.
uint64_t residentPeakKb(bool reset) {
    if (reset) {
        std::ofstream("/proc/self/clear_refs") << "5";
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtoull(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

template <typename Run> void timeHostile(benchmark::State& state, Hostile which, Run run) {
    const std::string& path = hostileFile(which);
    if (path.empty()) {
        state.SkipWithError("the file could not be written");
        return;
    }
    const uint64_t before = residentPeakKb(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(path));
    }
    const uint64_t after = residentPeakKb(false);
    state.counters["peakMB"] = double(after > before ? after - before : 0) / 1024.0;
}

void BM_HostileLibtiff(benchmark::State& state, Hostile which) {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    timeHostile(state, which, [](const std::string& path) {
        TIFF* t = TIFFOpen(path.c_str(), "rm");
        uint32_t width = 0;
        if (t) {
            TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
            TIFFClose(t);
        }
        return width;
    });
}

void BM_HostileRecord(benchmark::State& state, Hostile which) {
    timeHostile(state, which, [](const std::string& path) {
        ImageFileInfo record;
        const bool listed = record.GetFileInfo(path);
        std::vector<unsigned char> icc;
        record.GetICCProfile(icc);
        return listed;
    });
}

void BM_HostileOpen16(benchmark::State& state, Hostile which) {
    timeHostile(state, which, [](const std::string& path) {
        CTiffFile tiff;
        return tiff.Open(path.c_str(), OpenModeRead) && tiff.ReadHeader();
    });
}

// Each hostile TIFF against TIFFOpen, as BM_<kind>/hostile/<name>.
const bool kHostileRegistered = [] {
    const std::pair<Hostile, const char*> shapes[] = {
        {Hostile::ImageWidth, "ImageWidth"},
        {Hostile::ImageLength, "ImageLength"},
        {Hostile::BitsPerSample, "BitsPerSample"},
        {Hostile::Compression, "Compression"},
        {Hostile::Photometric, "Photometric"},
        {Hostile::StripOffsets, "StripOffsets"},
        {Hostile::SamplesPerPixel, "SamplesPerPixel"},
        {Hostile::RowsPerStrip, "RowsPerStrip"},
        {Hostile::StripByteCounts, "StripByteCounts"},
        {Hostile::XResolution, "XResolution"},
        {Hostile::YResolution, "YResolution"},
        {Hostile::PlanarConfig, "PlanarConfig"},
        {Hostile::ResolutionUnit, "ResolutionUnit"},
        {Hostile::ColorMap, "ColorMap"},
        {Hostile::IccProfile, "IccProfile"},
        {Hostile::ShortStripOffsets, "ShortStripOffsets"},
        {Hostile::ShortStripByteCounts, "ShortStripByteCounts"},
        {Hostile::ShortBitsPerSample, "ShortBitsPerSample"},
        {Hostile::StripsInOrder, "StripsInOrder"},
        {Hostile::StripsLastFirst, "StripsLastFirst"},
        {Hostile::StripsShuffled, "StripsShuffled"},
    };
    for (const auto& [which, name] : shapes) {
        const std::string suffix = std::string("/hostile/") + name;
        benchmark::RegisterBenchmark(("BM_HostileLibtiff" + suffix).c_str(), BM_HostileLibtiff,
                                     which)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_HostileRecord" + suffix).c_str(), BM_HostileRecord, which)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_HostileOpen16" + suffix).c_str(), BM_HostileOpen16, which)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

enum class Layout {
    RowsInOrder,
    RowsLastFirst,
    RowsShuffled,
    MillionRowsInOrder,
    MillionRowsShuffled,
    ChainDownwards,
};

constexpr uint32_t kLayoutWidth = 50;
constexpr uint32_t kChainLength = 65534;

// A 16-bit RGB image of one row per strip, each row's samples its row number's low bytes, the
// strips lying in the order given.
bool writeRowStrips(const std::string& path, uint32_t height, Layout which) {
    std::vector<uint32_t> slot(height);
    std::iota(slot.begin(), slot.end(), 0u);
    if (which == Layout::RowsLastFirst) {
        std::reverse(slot.begin(), slot.end());
    } else if (which == Layout::RowsShuffled || which == Layout::MillionRowsShuffled) {
        std::mt19937 random(20261217);
        std::shuffle(slot.begin(), slot.end(), random);
    }
    const RowStrips layout = rowStrips(kLayoutWidth, slot, {});
    const uint32_t rowBytes = kLayoutWidth * 6;
    std::vector<uint8_t> file = layout.head;
    file.insert(file.end(), layout.tables.begin(), layout.tables.end());
    file.resize(layout.pixelsAt + uint64_t(height) * rowBytes, 0);
    for (uint32_t k = 0; k < height; ++k) {
        const auto rowAt = file.begin() + layout.pixelsAt + ptrdiff_t(slot[k]) * rowBytes;
        std::fill(rowAt, rowAt + rowBytes, uint8_t(k));
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

// The 64 x 64 file of tiffChain/1, its directory linked to empty ones appended after it, each
// lying before the one that links to it, so that a walk of the chain goes down the file.
bool writeChainDownwards(const std::string& path) {
    if (!writeTiffChain(path, 1)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    const qv::test::TiffBuilder order;
    const uint32_t first = order.get32(file, 4);
    const size_t firstLink = first + 2 + size_t(order.get16(file, first)) * 12;
    const uint32_t base = static_cast<uint32_t>(file.size());
    file.resize(file.size() + size_t(6) * kChainLength, 0);
    for (uint32_t j = 0; j < kChainLength; ++j) {
        order.put32(file, base + 6 * size_t(j) + 2, j == 0 ? 0 : base + 6 * (j - 1));
    }
    order.put32(file, firstLink, base + 6 * (kChainLength - 1));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

const std::string& layoutFile(Layout which) {
    static std::map<Layout, std::string> files;
    if (auto it = files.find(which); it != files.end()) {
        return it->second;
    }
    std::string path = scratch().path() + "/layout-" + std::to_string(int(which)) + ".tif";
    bool ok = !scratch().path().empty();
    switch (which) {
    case Layout::ChainDownwards:
        ok = ok && writeChainDownwards(path);
        break;
    case Layout::MillionRowsInOrder:
    case Layout::MillionRowsShuffled:
        ok = ok && writeRowStrips(path, 1000000, which);
        break;
    default:
        ok = ok && writeRowStrips(path, 70000, which);
        break;
    }
    if (!ok) {
        path.clear();
    }
    return files.emplace(which, path).first->second;
}

template <typename Run> void timeLayout(benchmark::State& state, Layout which, Run run) {
    const std::string& path = layoutFile(which);
    if (path.empty()) {
        state.SkipWithError("the file could not be written");
        return;
    }
    for (auto _ : state) {
        if (!run(path)) {
            state.SkipWithError("the file was not read");
            return;
        }
    }
}

void BM_LayoutLibtiffRows(benchmark::State& state, Layout which) {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    timeLayout(state, which, [](const std::string& path) {
        TIFF* t = TIFFOpen(path.c_str(), "r");
        if (!t) {
            return false;
        }
        uint32_t height = 0;
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
        std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(t)));
        bool ok = true;
        for (uint32_t y = 0; y < height && ok; ++y) {
            ok = TIFFReadScanline(t, row.data(), y, 0) == 1;
        }
        TIFFClose(t);
        return ok;
    });
}

void BM_LayoutOpen(benchmark::State& state, Layout which) {
    timeLayout(state, which, [](const std::string& path) {
        ImageFileInfo record;
        CRGBImage image;
        int cancel = 0;
        return record.GetFileInfo(path) &&
               record.Load(&image, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cancel,
                           1);
    });
}

const bool kLayoutRegistered = [] {
    const std::pair<Layout, const char*> shapes[] = {
        {Layout::RowsInOrder, "RowsInOrder"},
        {Layout::RowsLastFirst, "RowsLastFirst"},
        {Layout::RowsShuffled, "RowsShuffled"},
        {Layout::MillionRowsInOrder, "MillionRowsInOrder"},
        {Layout::MillionRowsShuffled, "MillionRowsShuffled"},
        {Layout::ChainDownwards, "ChainDownwards"},
    };
    for (const auto& [which, name] : shapes) {
        const std::string suffix = std::string("/layout/") + name;
        benchmark::RegisterBenchmark(("BM_LayoutLibtiff" + suffix).c_str(), BM_LayoutLibtiffRows,
                                     which)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_LayoutOpen" + suffix).c_str(), BM_LayoutOpen, which)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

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

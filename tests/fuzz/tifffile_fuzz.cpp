#include "imagefiles/CTiffFile.h"
#include "platform/codec/CodecSupport.h"
#include "platform/codec/HeaderFile.h"
#include "platform/codec/TiffDirectory.h"
#include "support/ReferenceImages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <tiffio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// libtiff's view of the first directory of bytes in memory, opened as the program opens a
// header (the same allocation limit), but with its strips as stored (no chopping) and a note of
// whether it made up byte counts of its own.
struct LibtiffView {
    bool read = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 0;
    uint16_t bits = 0;
    uint16_t compression = 0;
    uint16_t planar = 0;
    bool hasPhotometric = false;
    uint16_t photometric = 0;
    bool tiled = false;
    bool bigTiff = false;
    // A tile tag in the first directory, whether or not libtiff takes the file as tiled.
    bool tileTag = false;
    bool hasColorMap = false;
    bool estimated = false;
    uint32_t rowsPerStrip = 0;
    std::vector<uint8_t> icc;
    std::vector<std::pair<uint64_t, uint64_t>> strips; // offset, byte count
};

struct MemoryFile {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
    bool estimated;
};

tmsize_t readMemory(thandle_t h, void* dst, tmsize_t n) {
    auto* m = static_cast<MemoryFile*>(h);
    if (n < 0 || m->pos >= m->size) {
        return n < 0 ? -1 : 0;
    }
    const uint64_t k = std::min<uint64_t>(uint64_t(n), m->size - m->pos);
    std::memcpy(dst, m->data + m->pos, k);
    m->pos += k;
    return static_cast<tmsize_t>(k);
}
tmsize_t writeMemory(thandle_t, void*, tmsize_t) {
    return -1;
}
toff_t seekMemory(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemoryFile*>(h);
    return qv::seekTiffStream(m->pos, m->size, off, whence);
}
int closeMemory(thandle_t) {
    return 0;
}
toff_t sizeMemory(thandle_t h) {
    return static_cast<MemoryFile*>(h)->size;
}
int mapMemory(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapMemory(thandle_t, void*, toff_t) {}

int quietError(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}
int noteWarning(TIFF*, void* user, const char*, const char* fmt, va_list) {
    // libtiff replaces byte counts it finds missing or bogus by ones worked out from the image.
    if (std::strstr(fmt, "calculating from imagelength")) {
        static_cast<MemoryFile*>(user)->estimated = true;
    }
    return 1;
}

// The bytes of file opened by libtiff as the program opens a header (the same allocation limit),
// but with its strips as stored (no chopping); null when libtiff refuses them.
TIFF* openLibtiff(MemoryFile& file) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) {
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(opts, quietError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, noteWarning, &file);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, qv::HeaderFile::kMaxTiffTagBytes);
    TIFF* t = TIFFClientOpenExt("memory", "rmc", &file, readMemory, writeMemory, seekMemory,
                                closeMemory, sizeMemory, mapMemory, unmapMemory, opts);
    TIFFOpenOptionsFree(opts);
    return t;
}

// Whether the first directory of a classic TIFF holds a tile tag. libtiff does not tell it of a
// file it takes as stripped, where TileOffsets and TileByteCounts without tile sizes stand in
// for the strip tables.
bool firstDirectoryHasTileTag(const uint8_t* data, size_t size) {
    qv::TiffMemoryReader tiff(data, size);
    uint16_t n = 0;
    if (!tiff.readHeader() || !tiff.get16(tiff.firstDirectory(), n)) {
        return false;
    }
    // The entries as far as the bytes hold them: libtiff needs no link after them.
    uint64_t at = uint64_t(tiff.firstDirectory()) + 2;
    for (uint16_t k = 0; k < n && tiff.has(at, qv::kTiffEntrySize); ++k, at += qv::kTiffEntrySize) {
        const uint16_t tag = qv::decodeTiffEntry(tiff.order(), data + at).tag;
        if (tag >= TIFFTAG_TILEWIDTH && tag <= TIFFTAG_TILEBYTECOUNTS) {
            return true;
        }
    }
    return false;
}

LibtiffView libtiffView(const uint8_t* data, size_t size) {
    LibtiffView v;
    MemoryFile file{data, size, 0, false};
    TIFF* t = openLibtiff(file);
    if (!t) {
        return v;
    }
    v.read = true;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &v.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &v.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &v.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &v.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &v.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &v.planar);
    v.hasPhotometric = TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &v.photometric) == 1;
    v.tiled = TIFFIsTiled(t) != 0;
    v.bigTiff = TIFFIsBigTIFF(t) != 0;
    v.tileTag = firstDirectoryHasTileTag(data, size);
    uint16_t* maps[3] = {nullptr, nullptr, nullptr};
    v.hasColorMap = TIFFGetField(t, TIFFTAG_COLORMAP, &maps[0], &maps[1], &maps[2]) == 1;
    uint32_t iccSize = 0;
    const uint8_t* icc = nullptr;
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccSize, &icc) == 1 && icc) {
        v.icc.assign(icc, icc + iccSize);
    }
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &v.rowsPerStrip);
    if (!v.tiled) {
        const uint32_t n = TIFFNumberOfStrips(t);
        for (uint32_t k = 0; k < n; ++k) {
            v.strips.emplace_back(TIFFGetStrileOffset(t, k), TIFFGetStrileByteCount(t, k));
        }
    }
    v.estimated = file.estimated;
    TIFFClose(t);
    return v;
}

// Whether the 16-bit reader must read what libtiff read: uncompressed interleaved strips of whole
// bytes in a classic TIFF without tile tags, as stored, each holding its rows from its own offset
// inside the file, no two sharing a byte of those rows, and no palette.
bool readableHere(const LibtiffView& v, uint64_t fileSize) {
    if (!v.read || v.tiled || v.tileTag || v.bigTiff ||
        (v.hasColorMap && v.photometric == PHOTOMETRIC_PALETTE) || v.estimated ||
        v.compression != 1 || v.planar != 1 || v.width == 0 || v.height == 0 || v.bits < 8 ||
        v.strips.empty()) {
        return false;
    }
    const uint64_t rowBytes = uint64_t(v.width) * v.samples * (v.bits / 8);
    const uint64_t stripRows = std::min<uint64_t>(v.rowsPerStrip, v.height);
    if (rowBytes * v.height > fileSize || stripRows == 0) {
        return false;
    }
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (size_t k = 0; k < v.strips.size(); ++k) {
        const auto [offset, count] = v.strips[k];
        const uint64_t rows = std::min<uint64_t>(stripRows, v.height - k * stripRows);
        if (offset > fileSize || count > fileSize - offset || count < rows * rowBytes) {
            return false;
        }
        spans.emplace_back(offset, offset + rows * rowBytes);
    }
    std::sort(spans.begin(), spans.end());
    for (size_t k = 1; k < spans.size(); ++k) {
        if (spans[k].first < spans[k - 1].second) {
            return false;
        }
    }
    return true;
}

// Rows libtiff reads from the bytes, each as RGB samples the way the 16-bit reader hands them
// out (8-bit samples in the high byte); a row libtiff cannot read is left empty. A file libtiff
// takes as tiled is read through its tiles, so that strips read where libtiff reads tiles show
// as other pixels. Tile sizes and widths come from the bytes: a band of tiles or a set of rows
// too large to hold is not read.
std::vector<std::vector<RGBColor>> libtiffRows(const uint8_t* data, size_t size, uint32_t rows) {
    constexpr uint64_t kMaxBandBytes = uint64_t(64) << 20;
    constexpr uint64_t kMaxPixels = uint64_t(8) << 20;
    std::vector<std::vector<RGBColor>> out;
    MemoryFile file{data, size, 0, false};
    TIFF* t = openLibtiff(file);
    if (!t) {
        return out;
    }
    uint32_t width = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    const tmsize_t lineBytes = TIFFScanlineSize(t);
    if (file.estimated || samples < 3 || (bits != 8 && bits != 16) || lineBytes <= 0 ||
        uint64_t(lineBytes) != uint64_t(width) * samples * (bits / 8) ||
        uint64_t(width) * rows > kMaxPixels) {
        TIFFClose(t);
        return out;
    }
    std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
    qv::test::ref::LibtiffRows reader(t, kMaxBandBytes);
    for (uint32_t y = 0; y < rows; ++y) {
        out.emplace_back();
        if (!reader.read(y, line.data())) {
            continue;
        }
        std::vector<RGBColor>& row = out.back();
        row.resize(width);
        for (uint32_t x = 0; x < width; ++x) {
            uint16_t s[3];
            for (int c = 0; c < 3; ++c) {
                const size_t at = (size_t(x) * samples + c) * (bits / 8);
                if (bits == 16) {
                    std::memcpy(&s[c], line.data() + at, 2);
                } else {
                    s[c] = uint16_t(line[at] << 8);
                }
            }
            row[x] = RGBColor{s[0], s[1], s[2]};
        }
    }
    TIFFClose(t);
    return out;
}

} // namespace

// Feeds arbitrary bytes to the 16-bit TIFF reader as a file, and rewrites a row of whatever it
// accepts. The first directory's description read through a header file's buffer must be the
// one read through the reader's own stream, and libtiff's: where both read the directory they
// read the same image, and a directory libtiff reads as one the reader takes (see readableHere)
// the reader reads too; a row both read holds the same pixels. The file lives in memory (memfd),
// reopened by its /proc path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("tifffile_fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    {
        CTiffFile own;
        CTiffFile look;
        qv::HeaderFile header;
        const bool read = own.Open(path.c_str(), OpenModeRead) && own.ReadHeader();
        const bool looked = header.open(path) && look.ReadHeader(header);
        if (read != looked) {
            __builtin_trap();
        }
        uint32_t w[2] = {0, 0};
        uint32_t h[2] = {0, 0};
        std::vector<TiffBit> bits[2];
        std::vector<uint8_t> icc[2];
        if (read && (own.GetSize(w[0], h[0]) != look.GetSize(w[1], h[1]) ||
                     own.GetBit(bits[0]) != look.GetBit(bits[1]) ||
                     own.GetICC(icc[0]) != look.GetICC(icc[1]) || w[0] != w[1] || h[0] != h[1] ||
                     bits[0] != bits[1] || icc[0] != icc[1])) {
            __builtin_trap();
        }
        const LibtiffView lib = libtiffView(data, size);
        if (!looked && readableHere(lib, size)) {
            __builtin_trap();
        }
        unsigned short samples = 0;
        uint32_t compression = 0;
        TiffPhotoInt photometric = TiffPhotoRGB;
        // For old-style JPEG libtiff makes up the samples and photometric interpretation that
        // such files were written without or with wrongly.
        if (looked && lib.read && lib.compression != COMPRESSION_OJPEG &&
            (!look.GetColorNum(samples) || !look.GetCompression(compression) ||
             !look.GetPhotoInt(photometric) || w[1] != lib.width || h[1] != lib.height ||
             samples != lib.samples || compression != lib.compression || icc[1] != lib.icc ||
             (look.GetBit(bits[1]) &&
              bits[1] != std::vector<TiffBit>(lib.samples, static_cast<TiffBit>(lib.bits))) ||
             (lib.hasPhotometric && lib.compression == 1 && photometric != lib.photometric))) {
            __builtin_trap();
        }
        if (read && lib.read && lib.compression == 1) {
            const uint32_t rows = std::min<uint32_t>(h[0], 64);
            const std::vector<std::vector<RGBColor>> want = libtiffRows(data, size, rows);
            std::vector<RGBColor> row;
            for (uint32_t y = 0; y < want.size(); ++y) {
                if (!want[y].empty() && own.GetLine(y, row, 0, 0) &&
                    (row.size() != want[y].size() ||
                     !std::equal(row.begin(), row.end(), want[y].begin(),
                                 [](const RGBColor& a, const RGBColor& b) {
                                     return a.red == b.red && a.green == b.green &&
                                            a.blue == b.blue;
                                 }))) {
                    __builtin_trap();
                }
            }
        }
    }

    for (OpenMode mode : {OpenModeRead, OpenModeReadWrite}) {
        CTiffFile tiff;
        if (!tiff.Open(path.c_str(), mode) || !tiff.ReadHeader()) {
            continue;
        }
        unsigned short directories = 0;
        tiff.GetPictNum(directories);
        for (unsigned short n = 1; n <= directories && n <= 3; ++n) {
            if (!tiff.SetPictNum(n)) {
                continue;
            }
            uint32_t w = 0;
            uint32_t h = 0;
            if (!tiff.GetSize(w, h)) {
                continue;
            }
            std::vector<RGBColor> row;
            for (uint32_t y = 0; y < h && y < 64; ++y) {
                tiff.GetLine(y, row, 0, 0);
            }
            tiff.GetLine(h - 1, row, w / 2, 3);
            RGBColor px;
            tiff.GetPixel(w - 1, h - 1, px);
            std::vector<std::vector<RGBColor>> rect;
            tiff.GetRect(0, 0, w < 4 ? w - 1 : 3, h < 4 ? h - 1 : 3, rect);
            if (mode == OpenModeReadWrite) {
                tiff.SetBit({16, 16, 16});
                const std::vector<RGBColor> line(w < 256 ? w : 256, RGBColor{1, 2, 3});
                tiff.WriteLine(0, line, 0, 0);
                tiff.WritePixel(w - 1, h - 1, RGBColor{4, 5, 6});
                tiff.GetLine(0, row, 0, 0);
            }
        }
        tiff.Close();
    }
    return 0;
}

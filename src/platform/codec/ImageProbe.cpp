#include "platform/codec/ImageProbe.h"

#include "platform/ReadFile.h"
#include "platform/codec/CodecSupport.h"
#include "platform/codec/HeaderFile.h"
#include "platform/codec/JpegIccMarkers.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>
#include <tiffio.h>

namespace qv {
namespace {

// A directory that announces a gigantic tag cannot make libtiff reserve the memory.
constexpr tmsize_t kMaxTagAllocation = HeaderFile::kMaxTiffTagBytes;
// One decoded strip or tile of a file whose profile is asked for; a sound file's are far
// smaller than this, and a damaged header cannot make us reserve more.
constexpr uint64_t kMaxChunkBytes = uint64_t(1) << 30;

// Opened with its first error noted in messages.
TiffHandle openTiff(const std::string& path, TiffMessages& messages) {
    TIFFOpenOptions* opts = makeTiffOptions(messages, kMaxTagAllocation);
    if (!opts) {
        return nullptr;
    }
    TiffHandle t = openTiffFile(path, opts);
    TIFFOpenOptionsFree(opts);
    return t;
}

bool startsAsJpeg(std::FILE* f) {
    unsigned char b[2] = {0, 0};
    const bool jpeg = std::fread(b, 1, 2, f) == 2 && b[0] == 0xFF && b[1] == 0xD8;
    std::rewind(f);
    return jpeg;
}

// The profile of the JPEG open on fd, from the markers before its first scan, read through a
// window of the file.
bool jpegHeaderProfile(int fd, std::vector<uint8_t>& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        return false;
    }
    const ByteReader read = [fd](uint64_t offset, size_t n, uint8_t* dst) {
        return readFullyAt(fd, offset, dst, n);
    };
    return readJpegIccFromMarkers(read, static_cast<uint64_t>(st.st_size), out);
}

// Whether every scan decodes whole, read at the smallest scale (the entropy-coded data is still
// decoded whole, so damage or a cut shows) into rows that libjpeg's own pool holds. No C++
// object lives across the setjmp.
bool jpegScansDecode(std::FILE* f) {
    jpeg_decompress_struct d;
    std::memset(&d, 0, sizeof d);
    JpegErrorManager err;
    installJpegErrorManager(err);
    d.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    err.corruptDataIsFatal = true;
    jpeg_read_header(&d, TRUE);
    d.scale_num = 1;
    d.scale_denom = 8;
    d.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&d);
    JSAMPARRAY row = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                                            d.output_width * d.output_components, 1);
    while (d.output_scanline < d.output_height) {
        jpeg_read_scanlines(&d, row, 1);
    }
    // As the decoder does, a file whose rows are all there counts as whole even when its
    // closing marker is missing.
    jpeg_destroy_decompress(&d);
    return true;
}

// Whether every strip or tile of the current directory can be had: uncompressed ones must lie
// inside the file, compressed ones must decode.
bool tiffPixelsDecode(TIFF* t, const bool& failed) {
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h) ||
        w == 0 || h == 0) {
        return false;
    }
    const bool tiled = TIFFIsTiled(t);
    const uint32_t chunks = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    if (chunks == 0) {
        return false;
    }
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_NONE) {
        const uint64_t fileSize = static_cast<uint64_t>(TIFFGetSizeProc(t)(TIFFClientdata(t)));
        for (uint32_t k = 0; k < chunks; ++k) {
            int err = 0;
            const uint64_t offset = TIFFGetStrileOffsetWithErr(t, k, &err);
            const uint64_t bytes = TIFFGetStrileByteCountWithErr(t, k, &err);
            if (err || bytes == 0 || offset > fileSize || bytes > fileSize - offset) {
                return false;
            }
        }
        return !failed;
    }
    const uint64_t chunkBytes = tiled ? TIFFTileSize64(t) : TIFFStripSize64(t);
    if (chunkBytes == 0 || chunkBytes > kMaxChunkBytes) {
        return false;
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[chunkBytes]);
    if (!buffer) {
        return false;
    }
    for (uint32_t k = 0; k < chunks && !failed; ++k) {
        const tmsize_t got = tiled ? TIFFReadEncodedTile(t, k, buffer.get(), -1)
                                   : TIFFReadEncodedStrip(t, k, buffer.get(), -1);
        if (got < 0) {
            return false;
        }
    }
    return !failed;
}

// A profile too large to hold in memory is reported as no profile rather than thrown.
bool copyProfile(const void* icc, uint32_t length, std::vector<uint8_t>& out) {
    const uint8_t* p = static_cast<const uint8_t*>(icc);
    try {
        out.assign(p, p + length);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace

namespace {

void readSampleLayout(TIFF* t, TiffSampleLayout& layout) {
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    layout.planarConfig = planar;
    layout.sampleFormat = format;
}

} // namespace

bool probeTiffSampleLayout(const std::string& path, TiffSampleLayout& layout) {
    TiffMessages ignored;
    TiffHandle t = openTiff(path, ignored);
    if (!t) {
        return false;
    }
    readSampleLayout(t.get(), layout);
    return true;
}

bool probeTiffSampleLayout(HeaderFile& file, TiffSampleLayout& layout) {
    TIFF* t = file.tiff();
    if (!t) {
        return false;
    }
    readSampleLayout(t, layout);
    return true;
}

bool readEmbeddedProfile(const std::string& path, std::vector<uint8_t>& out) {
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(openRegularFileStream(path),
                                                          &std::fclose);
        if (!f) {
            return false;
        }
        if (startsAsJpeg(f.get())) {
            // The profile as libjpeg would assemble it, given only when the scans decode.
            std::vector<uint8_t> profile;
            if (!jpegHeaderProfile(fileno(f.get()), profile) || !jpegScansDecode(f.get())) {
                return false;
            }
            out = std::move(profile);
            return true;
        }
    }
    TiffMessages messages;
    TiffHandle t = openTiff(path, messages);
    if (!t) {
        return false;
    }
    uint32_t length = 0;
    void* icc = nullptr;
    if (!TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &length, &icc) || !icc ||
        !tiffPixelsDecode(t.get(), messages.hasError)) {
        return false;
    }
    return copyProfile(icc, length, out);
}

bool readHeaderProfile(const std::string& path, std::vector<uint8_t>& out) {
    HeaderFile file;
    return file.open(path) && readHeaderProfile(file, out);
}

bool readHeaderProfile(HeaderFile& file, std::vector<uint8_t>& out) {
    const uint8_t* head = nullptr;
    const size_t got = file.view(0, head);
    if (got < 2) {
        return false;
    }
    if (head[0] == 0xFF && head[1] == 0xD8) {
        const ByteReader read = [&file](uint64_t offset, size_t n, uint8_t* dst) {
            return file.read(offset, n, dst);
        };
        return readJpegIccFromMarkers(read, file.size(), out);
    }
    TIFF* t = file.tiff();
    if (!t) {
        return false;
    }
    uint32_t length = 0;
    void* icc = nullptr;
    if (!TIFFGetField(t, TIFFTAG_ICCPROFILE, &length, &icc) || !icc) {
        return false;
    }
    return copyProfile(icc, length, out);
}

} // namespace qv

#include "platform/codec/ImageProbe.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>
#include <tiffio.h>

namespace qv {
namespace {

// A directory that announces a gigantic tag cannot make libtiff reserve the memory.
constexpr tmsize_t kMaxTagAllocation = tmsize_t(64) << 20;

int quietHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens for reading with this handle's own quiet error and warning handlers; "m" keeps libtiff
// from mapping the file, so a file cut short under our feet is a read error, not a signal.
TiffHandle openTiff(const std::string& path) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) {
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(opts, quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, quietHandler, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxTagAllocation);
    TIFF* t = TIFFOpenExt(path.c_str(), "rm", opts);
    TIFFOpenOptionsFree(opts);
    return TiffHandle(t);
}

bool startsAsJpeg(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    unsigned char b[2] = {0, 0};
    const bool jpeg = std::fread(b, 1, 2, f) == 2 && b[0] == 0xFF && b[1] == 0xD8;
    std::fclose(f);
    return jpeg;
}

// libjpeg's default fatal-error handler ends the process; this one returns to the caller.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegSilent(j_common_ptr, int) {}

// Reads only the markers before the first scan; no C++ object lives across the setjmp.
bool jpegProfile(FILE* f, JOCTET** data, unsigned int* size) {
    jpeg_decompress_struct d;
    JpegError err;
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegSilent;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        if (*data) {
            std::free(*data);
            *data = nullptr;
        }
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_save_markers(&d, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&d, TRUE);
    const bool found = jpeg_read_icc_profile(&d, data, size) != 0;
    jpeg_destroy_decompress(&d);
    return found;
}

} // namespace

bool probeTiffSampleLayout(const std::string& path, TiffSampleLayout& layout) {
    TiffHandle t = openTiff(path);
    if (!t) {
        return false;
    }
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLEFORMAT, &format);
    layout.planarConfig = planar;
    layout.sampleFormat = format;
    return true;
}

bool readEmbeddedProfile(const std::string& path, std::vector<uint8_t>& out) {
    if (startsAsJpeg(path)) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            return false;
        }
        JOCTET* data = nullptr;
        unsigned int size = 0;
        const bool found = jpegProfile(f, &data, &size);
        std::fclose(f);
        if (!found) {
            return false;
        }
        out.assign(data, data + size);
        std::free(data);
        return true;
    }
    TiffHandle t = openTiff(path);
    if (!t) {
        return false;
    }
    uint32_t length = 0;
    void* icc = nullptr;
    if (!TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &length, &icc) || !icc) {
        return false;
    }
    const uint8_t* p = static_cast<const uint8_t*>(icc);
    out.assign(p, p + length);
    return true;
}

} // namespace qv

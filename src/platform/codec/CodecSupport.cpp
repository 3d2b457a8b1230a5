#include "platform/codec/CodecSupport.h"

#include "platform/ReadFile.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

// After jpeglib.h: which messages exist depends on the configuration it includes.
#include <jerror.h>

namespace qv {
namespace {

JpegErrorManager* manager(j_common_ptr cinfo) {
    return reinterpret_cast<JpegErrorManager*>(cinfo->err);
}

[[noreturn]] void exitWithError(j_common_ptr cinfo) {
    JpegErrorManager* em = manager(cinfo);
    (*cinfo->err->format_message)(cinfo, em->message);
    std::longjmp(em->jump, 1);
}

// The warnings that mean the entropy-coded data is damaged or missing. libjpeg goes on and
// paints the rest grey; we refuse the file instead, so that a damaged picture is never mistaken
// for a good one and a truncated one is never saved over its original.
bool isCorruptDataWarning(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
#if JPEG_LIB_VERSION >= 70 || defined(C_ARITH_CODING_SUPPORTED) || defined(D_ARITH_CODING_SUPPORTED)
    case JWRN_ARITH_BAD_CODE:
#endif
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        return true;
    default:
        return false;
    }
}

void emitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) {
        return; // trace output
    }
    if (manager(cinfo)->corruptDataIsFatal && isCorruptDataWarning(cinfo->err->msg_code)) {
        exitWithError(cinfo);
    }
    cinfo->err->num_warnings++;
}

void outputMessage(j_common_ptr) {}

} // namespace

void installJpegErrorManager(JpegErrorManager& m) {
    jpeg_std_error(&m.pub);
    m.pub.error_exit = exitWithError;
    m.pub.emit_message = emitMessage;
    m.pub.output_message = outputMessage;
}

void failJpeg(j_common_ptr cinfo, const char* text) {
    JpegErrorManager* em = manager(cinfo);
    std::snprintf(em->message, sizeof em->message, "%s", text);
    std::longjmp(em->jump, 1);
}

namespace {

int noteTiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* m = static_cast<TiffMessages*>(user);
    if (!m->hasError) {
        char text[200];
        std::vsnprintf(text, sizeof text, fmt, ap);
        std::snprintf(m->error, sizeof m->error, "%s: %s", module ? module : "TIFF", text);
        m->hasError = true;
    }
    return 1; // handled
}

int dropTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

} // namespace

TIFFOpenOptions* makeTiffOptions(TiffMessages& messages, tmsize_t maxAllocation) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (opts) {
        TIFFOpenOptionsSetErrorHandlerExtR(opts, noteTiffError, &messages);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, dropTiffWarning, nullptr);
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts, maxAllocation);
    }
    return opts;
}

toff_t seekTiffStream(uint64_t& pos, uint64_t size, toff_t off, int whence) {
    const uint64_t base = whence == SEEK_CUR ? pos : whence == SEEK_END ? size : 0;
    const uint64_t target = base + off;
    if (target < base) {
        return static_cast<toff_t>(-1);
    }
    pos = target;
    return target;
}

TiffHandle openTiffFile(const std::string& path, TIFFOpenOptions* options) {
    const int fd = openRegularFile(path);
    if (fd < 0) {
        return nullptr;
    }
    TIFF* t = TIFFFdOpenExt(fd, path.c_str(), "rm", options);
    if (!t) {
        // libtiff closes the descriptor only with a handle it has made.
        ::close(fd);
    }
    return TiffHandle(t);
}

} // namespace qv

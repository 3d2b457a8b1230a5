/*
 * Routes every probe and decode to the JPEG or TIFF wrappers by the format sniffImageFormat reads
 * from the first bytes. Probing by path opens a HeaderFile and sniffs its buffered head, so the
 * wrapper's own header reading reuses that buffer. Decoding by path first reads the whole file
 * into a vector, capped at kMaxEncodedFileBytes, then takes the in-memory decode path. Error text
 * is written only when the caller passes a string.
 */
#include "platform/codec/ImageCodec.h"

#include "platform/ReadFile.h"

#include "platform/codec/HeaderFile.h"
#include "platform/codec/JpegCodec.h"
#include "platform/codec/TiffCodec.h"

#include <cstdio>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

void setError(std::string* error, const char* text) {
    if (error) {
        *error = text;
    }
}

} // namespace

ImageFormat sniffImageFormat(const uint8_t* data, size_t size) {
    // Four bytes are needed for the TIFF checks, so even a three-byte JPEG start is refused.
    if (!data || size < 4) {
        return ImageFormat::Unknown;
    }
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        return ImageFormat::Jpeg;
    }
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    if (data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) {
        return ImageFormat::Tiff;
    }
    if (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)) {
        return ImageFormat::Tiff;
    }
    return ImageFormat::Unknown;
}

bool probeImage(const uint8_t* data, size_t size, ImageInfo& info, std::string* error) {
    switch (sniffImageFormat(data, size)) {
    case ImageFormat::Jpeg:
        return probeJpeg(data, size, info, error);
    case ImageFormat::Tiff:
        return probeTiff(data, size, info, error);
    default:
        setError(error, "neither a JPEG nor a TIFF");
        return false;
    }
}

bool probeImageFile(const std::string& path, ImageInfo& info, std::string* error) {
    HeaderFile file;
    if (!file.open(path)) {
        setError(error, "the file cannot be opened");
        return false;
    }
    return probeImageFile(file, info, error);
}

bool probeImageFile(HeaderFile& file, ImageInfo& info, std::string* error) {
    const uint8_t* head = nullptr;
    // view at 0 reads the first min(kFirstReadBytes, file size) bytes into the buffer, and the
    // wrappers reuse that read. An empty file gives a null head, which sniffs as Unknown.
    const size_t got = file.view(0, head);
    switch (sniffImageFormat(head, got)) {
    case ImageFormat::Jpeg:
        return probeJpegFile(file, info, error);
    case ImageFormat::Tiff:
        return probeTiffFile(file, info, error);
    default:
        setError(error, "neither a JPEG nor a TIFF");
        return false;
    }
}

bool decodeImage(const uint8_t* data, size_t size, Bitmap& out, std::string* error) {
    switch (sniffImageFormat(data, size)) {
    case ImageFormat::Jpeg:
        return decodeJpeg(data, size, out, error);
    case ImageFormat::Tiff:
        return decodeTiff(data, size, out, error);
    default:
        // No decoder runs on this path, so out is emptied here to keep the promise that it is
        // empty on failure.
        out.reset();
        setError(error, "neither a JPEG nor a TIFF");
        return false;
    }
}

bool readFileBytes(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes) {
    out.clear();
    const int fd = openRegularFile(path);
    if (fd < 0) {
        return false;
    }
    bool ok = false;
    struct stat st {};
    // The size comes from the open descriptor, not the path, so the limit applies to the file
    // actually read. A negative size is refused.
    if (::fstat(fd, &st) == 0 && st.st_size >= 0 &&
        static_cast<uint64_t>(st.st_size) <= maxBytes) {
        try {
            // resize may throw for a large file; the catch below turns that into false instead of
            // letting it escape.
            out.resize(static_cast<size_t>(st.st_size));
            size_t done = 0;
            ok = true;
            while (done < out.size()) {
                const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
                // A read interrupted by a signal is retried rather than taken as the end of the
                // file.
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    // Shortened while we read: what is there is not the file we measured.
                    ok = false;
                    break;
                }
                done += static_cast<size_t>(n);
            }
        } catch (const std::exception&) {
            ok = false;
        }
    }
    ::close(fd);
    // Asks to release the memory of a partial read, which may be up to maxBytes, instead of
    // leaving it held in the caller's vector.
    if (!ok) {
        out.clear();
        out.shrink_to_fit();
    }
    return ok;
}

bool decodeImageFile(const std::string& path, Bitmap& out, std::string* error) {
    // Emptied first, so a failed read leaves out empty as well.
    out.reset();
    std::vector<uint8_t> bytes;
    // The whole file is read, not just its head, because decoding needs every scan or strip. A
    // file over kMaxEncodedFileBytes fails here as unreadable.
    if (!readFileBytes(path, bytes)) {
        setError(error, "the file cannot be read");
        return false;
    }
    return decodeImage(bytes.data(), bytes.size(), out, error);
}

} // namespace qv

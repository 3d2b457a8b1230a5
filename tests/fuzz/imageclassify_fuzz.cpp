#include "imagefiles/CImageExFileInfo.h"
#include "platform/codec/HeaderFile.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/ImageProbe.h"
#include "platform/codec/JpegIccMarkers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

bool sameNumber(double a, double b) {
    return a == b || (a != a && b != b);
}

bool sameInfo(const qv::ImageInfo& a, const qv::ImageInfo& b) {
    return a.format == b.format && a.width == b.width && a.height == b.height &&
           a.bitsPerSample == b.bitsPerSample && a.samplesPerPixel == b.samplesPerPixel &&
           a.hasAlpha == b.hasAlpha && a.colourModel == b.colourModel &&
           a.compression == b.compression && a.photometric == b.photometric &&
           sameNumber(a.resolutionX, b.resolutionX) && sameNumber(a.resolutionY, b.resolutionY) &&
           a.hasIccProfile == b.hasIccProfile;
}

} // namespace

// Classifies arbitrary bytes as an image file by both paths, sniffs their resolution text and
// reads an embedded profile, by decoding and from the header alone. The header read of the file
// must give what the same read gives over the bytes in memory: the JPEG header facts read
// through an open file's buffer, and the profile, alone and walked after those facts through the
// same buffer. The file lives in memory (memfd), reopened by its /proc path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("imageclassify_fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    for (bool older : {false, true}) {
        g_OSPanther = older;
        CImageEx image;
        _tagImageExFileInfo info{};
        if (image.GetFileInfo(path.c_str(), info) &&
            (info.format < 1 || info.format > 3 || !(info.hRes > 0) || !(info.vRes > 0))) {
            __builtin_trap();
        }
    }
    g_OSPanther = false;
    std::string text[2];
    exifInfo(path.c_str(), text);
    getTiffTagInfo(path.c_str(), text);
    std::vector<uint8_t> profile;
    qv::readEmbeddedProfile(path, profile);
    std::vector<uint8_t> fromFile;
    std::vector<uint8_t> fromMemory;
    const bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    const bool inFile = qv::readHeaderProfile(path, fromFile);
    const bool inMemory = qv::readJpegIccFromMarkers(data, size, fromMemory);
    if (jpeg && (inFile != inMemory || fromFile != fromMemory)) {
        __builtin_trap();
    }
    qv::HeaderFile file;
    if (!file.open(path)) {
        return 0;
    }
    qv::ImageInfo buffered;
    qv::ImageInfo inBytes;
    const bool probed = qv::probeImageFile(file, buffered);
    std::vector<uint8_t> afterProbe;
    const bool foundAfterProbe = qv::readHeaderProfile(file, afterProbe);
    const qv::ImageFormat sniffed = qv::sniffImageFormat(data, size);
    if (sniffed == qv::ImageFormat::Jpeg &&
        (probed != qv::probeImage(data, size, inBytes) || (probed && !sameInfo(buffered, inBytes)) ||
         foundAfterProbe != inMemory || afterProbe != fromMemory)) {
        __builtin_trap();
    }
    // A TIFF's directory read through the file's buffer gives what libtiff reads from the bytes
    // mapped in memory, and the file's one handle gives the profile a fresh read gives.
    if (sniffed == qv::ImageFormat::Tiff &&
        (probed != qv::probeImage(data, size, inBytes) || (probed && !sameInfo(buffered, inBytes)) ||
         foundAfterProbe != inFile || afterProbe != fromFile)) {
        __builtin_trap();
    }
    return 0;
}

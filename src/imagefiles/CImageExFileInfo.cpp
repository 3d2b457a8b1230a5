#include "imagefiles/CImageExFileInfo.h"

#include "foundation/NumberConv.h"
#include "imagefiles/CTiffFile.h"
#include "platform/ReadFile.h"
#include "platform/codec/HeaderFile.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/ImageProbe.h"
#include "platform/codec/TiffDirectory.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

std::atomic<bool> g_OSPanther{false};

namespace {

constexpr uint16_t kOrderII = 0x4949;
constexpr uint16_t kOrderMM = 0x4D4D;
constexpr uint16_t kTypeByte = qv::kTiffByte;
constexpr uint16_t kTypeShort = qv::kTiffShort;
constexpr uint16_t kTagXResolution = 282;
constexpr uint16_t kTagYResolution = 283;
constexpr uint16_t kTagResolutionUnit = 296;
constexpr uint32_t kUnitCentimetre = 3;
constexpr double kCentimetresPerInch = 2.54;
// The TIFF header of a JPEG's EXIF segment lies within its first 4 KB.
constexpr long kTiffHeaderSearchLimit = 4096;
constexpr size_t kJpegHeadBytes = 20;
constexpr int kJpegDefaultDensity = 350;
constexpr int kCompressionNone = 1;
constexpr int kPhotometricRgb = 2;
constexpr int kSampleFormatUnsigned = 1;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

void writeBoth(std::string* out, const char* text) {
    if (out) {
        out[0] = text;
        out[1] = text;
    }
}

void writeDpiText(std::string* out, double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f DPI", v);
    writeBoth(out, text);
}

// The leading whole number of a "<n> DPI" text, as atoi takes it, limited to int.
float dpiFromText(const std::string& text) {
    const size_t at = text.find(" DPI");
    if (at == std::string::npos) {
        return 0.0f;
    }
    const std::string number = text.substr(0, at);
    errno = 0;
    const long long v = std::strtoll(number.c_str(), nullptr, 10);
    const long long clamped = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v;
    return static_cast<float>(static_cast<int>(clamped));
}

// A resolution stored as whole dots per inch (the fraction cut off).
float wholeDpi(double v) {
    return static_cast<float>(qv::clampToInt<int>(v, 0, INT_MAX));
}

// Samples that are not unsigned integers would load as a meaningless picture. Separate planes
// are no obstacle here: the 8-bit decoder reads them, and the 16-bit reader's own check below
// refuses them.
bool tiffSamplesAreLoadable(qv::HeaderFile& file) {
    qv::TiffSampleLayout layout;
    return qv::probeTiffSampleLayout(file, layout) && layout.sampleFormat == kSampleFormatUnsigned;
}

// A file classified as 16-bit is read by CTiffFile, so it must be one that CTiffFile opens and
// lays out (strips, no tiles, classic TIFF, chunky samples, every row inside the file), with
// 16 bits in each of its RGB samples.
bool tiff16IsReadable(qv::HeaderFile& file) {
    CTiffFile tiff;
    std::vector<TiffBit> bits;
    if (!tiff.ReadHeader(file) || !tiff.GetBit(bits) || bits.size() < 3) {
        return false;
    }
    for (TiffBit b : bits) {
        if (b != TiffBit16) {
            return false;
        }
    }
    return true;
}

bool classifyFromProperties(qv::HeaderFile& file, _tagImageExFileInfo& info) {
    qv::ImageInfo props;
    if (!qv::probeImageFile(file, props)) {
        return false;
    }
    if (props.colourModel != qv::ColourModel::Rgb || props.hasAlpha) {
        return false;
    }
    int format = qv::kImageFormatJpeg;
    if (props.format == qv::ImageFormat::Tiff) {
        if (!tiffSamplesAreLoadable(file)) {
            return false;
        }
        if (props.bitsPerSample == 8) {
            format = props.compression == kCompressionNone ? qv::kImageFormatTiff8
                                                           : qv::kImageFormatJpeg;
        } else if (props.bitsPerSample == 16 && props.compression == kCompressionNone &&
                   props.photometric == kPhotometricRgb && tiff16IsReadable(file)) {
            // The 16-bit reader takes the samples as RGB; YCbCr would come out in false colours.
            format = qv::kImageFormatTiff16;
        } else {
            return false;
        }
    }
    info.format = format;
    info.width = props.width;
    info.height = props.height;
    info.hRes = wholeDpi(props.resolutionX);
    info.vRes = wholeDpi(props.resolutionY);
    return true;
}

// The older path: the type from the first bytes, the pixel facts from the decoder's header and
// the resolution from the file's own TIFF, EXIF or JFIF fields.
bool classifyBySniffing(qv::HeaderFile& file, _tagImageExFileInfo& info) {
    const char* path = file.path().c_str();
    const int type = getImageType(path);
    int format = type == 1   ? qv::kImageFormatTiff8
                 : type == 2 ? qv::kImageFormatJpeg
                             : qv::kImageFormatUnsupported;
    qv::ImageInfo props;
    if (!qv::probeImageFile(file, props)) {
        return false;
    }
    const bool tiff = props.format == qv::ImageFormat::Tiff;
    const int compression = (format == qv::kImageFormatTiff8 && tiff) ? props.compression : 0;

    std::string text[2];
    exifInfo(path, text);
    const float hRes = dpiFromText(text[0]);
    const float vRes = dpiFromText(text[1]);

    const int b = props.bitsPerSample;
    const int s = props.samplesPerPixel;
    if (tiff && !tiffSamplesAreLoadable(file)) {
        return false;
    }
    if (format == qv::kImageFormatTiff8 && b == 16) {
        if (compression != kCompressionNone || s != 3 || props.photometric != kPhotometricRgb ||
            !tiff16IsReadable(file)) {
            return false;
        }
        format = qv::kImageFormatTiff16;
    } else if (!((format == qv::kImageFormatTiff8 || format == qv::kImageFormatJpeg) && b == 8 &&
                 s == 3)) {
        return false;
    }
    info.format = format;
    info.width = props.width;
    info.height = props.height;
    info.hRes = hRes;
    info.vRes = vRes;
    return true;
}

} // namespace

bool CImageEx::GetFileInfo(const char* path, _tagImageExFileInfo& info) {
    info.format = qv::kImageFormatUnsupported;
    qv::HeaderFile file;
    if (!path || !file.open(path)) {
        return false;
    }
    return GetFileInfo(file, info);
}

bool CImageEx::GetFileInfo(qv::HeaderFile& file, _tagImageExFileInfo& info) {
    info.format = qv::kImageFormatUnsupported;
    _tagImageExFileInfo found = info;
    const bool ok =
        g_OSPanther.load() ? classifyBySniffing(file, found) : classifyFromProperties(file, found);
    if (!ok) {
        return false;
    }
    // A file without a resolution is taken at the screen's traditional 72 dpi, so that a copy
    // saved from it carries a valid one.
    if (!(found.hRes > 0.0f)) {
        found.hRes = qv::kDefaultResolutionDpi;
    }
    if (!(found.vRes > 0.0f)) {
        found.vRes = qv::kDefaultResolutionDpi;
    }
    info = found;
    return true;
}

int getImageType(const char* path) {
    if (!path) {
        return 0;
    }
    std::unique_ptr<FILE, FileCloser> f(qv::openRegularFileStream(path));
    if (!f) {
        return 0;
    }
    unsigned char b[4] = {0, 0, 0, 0};
    if (std::fread(b, 1, sizeof b, f.get()) < 2) {
        return 0;
    }
    if (b[0] == 0xFF && b[1] == 0xD8) {
        return 2;
    }
    if (b[0] == b[1] && (b[0] == 0x49 || b[0] == 0x4D)) {
        return 1;
    }
    return 0;
}

uint16_t fget2(FILE* f, uint16_t order) {
    unsigned char b[2];
    if (std::fread(b, 1, 2, f) != 2) {
        return 0;
    }
    return qv::TiffByteOrder(order == kOrderII).get16(b);
}

uint32_t fget4(FILE* f, uint16_t order) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4) {
        return 0;
    }
    return qv::TiffByteOrder(order == kOrderII).get32(b);
}

bool ReadTag(_TAG_TYPE* tag, FILE* f, uint16_t order) {
    tag->tag = fget2(f, order);
    tag->type = fget2(f, order);
    tag->count = fget4(f, order);
    if (tag->type == kTypeByte) {
        unsigned char b[4] = {0, 0, 0, 0};
        const size_t got = std::fread(b, 1, 4, f);
        tag->value = b[0];
        return got == 4 && !std::ferror(f);
    }
    if (tag->type == kTypeShort) {
        tag->value = fget2(f, order);
        unsigned char skip[2];
        const size_t got = std::fread(skip, 1, 2, f);
        return got == 2 && !std::ferror(f);
    }
    tag->value = fget4(f, order);
    return !std::feof(f) && !std::ferror(f);
}

double getRational(const _TAG_TYPE* tag, FILE* f, long base, uint16_t order) {
    const long back = std::ftell(f);
    double result = 0.0;
    const long long at = static_cast<long long>(base) + tag->value;
    if (back >= 0 && at <= LONG_MAX && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0) {
        const uint32_t num = fget4(f, order);
        const uint32_t den = fget4(f, order);
        if (!std::feof(f) && !std::ferror(f) && den != 0) {
            result = static_cast<double>(num) / den;
        }
    }
    std::clearerr(f);
    if (back >= 0) {
        std::fseek(f, back, SEEK_SET);
    }
    return result;
}

void getTiffTagInfo(const char* path, std::string* out) {
    if (!path) {
        return;
    }
    std::unique_ptr<FILE, FileCloser> holder(qv::openRegularFileStream(path));
    FILE* f = holder.get();
    if (!f) {
        return;
    }
    // The byte-order mark: the first 2-byte word, at an even offset, that reads "II" or "MM".
    uint16_t order = 0;
    long base = 0;
    for (;;) {
        base = std::ftell(f);
        unsigned char w[2];
        if (std::fread(w, 1, 2, f) != 2 || std::ftell(f) > kTiffHeaderSearchLimit) {
            return;
        }
        const uint16_t word = uint16_t(w[0] << 8 | w[1]);
        if (word == kOrderII || word == kOrderMM) {
            order = word;
            break;
        }
    }
    fget2(f, order); // the magic number, not checked
    const uint32_t ifd = fget4(f, order);
    const long long at = static_cast<long long>(base) + ifd;
    if (std::feof(f) || at > LONG_MAX || std::fseek(f, static_cast<long>(at), SEEK_SET) != 0) {
        return;
    }
    const uint16_t n = fget2(f, order);
    double v = 0.0;
    bool centimetres = false;
    for (uint16_t i = 0; i < n; ++i) {
        _TAG_TYPE tag;
        if (!ReadTag(&tag, f, order)) {
            break;
        }
        if (tag.tag == kTagXResolution || tag.tag == kTagYResolution) {
            v = getRational(&tag, f, base, order) * (centimetres ? kCentimetresPerInch : 1.0);
            writeDpiText(out, v);
        } else if (tag.tag == kTagResolutionUnit && tag.value == kUnitCentimetre) {
            if (v != 0.0) {
                v *= kCentimetresPerInch;
                writeDpiText(out, v);
            }
            centimetres = true;
        }
    }
}

void exifInfo(const char* path, std::string* out) {
    const int type = getImageType(path);
    if (type == 1) {
        getTiffTagInfo(path, out);
        return;
    }
    if (type != 2) {
        return;
    }
    unsigned char head[kJpegHeadBytes] = {};
    {
        std::unique_ptr<FILE, FileCloser> f(qv::openRegularFileStream(path));
        if (!f) {
            return;
        }
        // A file shorter than the header leaves zeros, which match no JFIF segment.
        (void)std::fread(head, 1, sizeof head, f.get());
    }
    int density = 0;
    if (std::memcmp(head + 6, "JFIF", 4) == 0) {
        density = head[14] << 8 | head[15];
    } else {
        std::string own[2];
        getTiffTagInfo(path, own);
        if (!own[0].empty()) {
            if (out) {
                out[0] = own[0];
                out[1] = own[1];
            }
            return;
        }
        if (out) {
            out[0].clear();
            out[1].clear();
        }
        density = kJpegDefaultDensity;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d DPI", density);
    writeBoth(out, text);
}

#include "platform/codec/JpegCodec.h"

#include "platform/ReadFile.h"
#include "platform/codec/CodecSupport.h"
#include "platform/codec/ExifResolution.h"
#include "platform/codec/HeaderFile.h"
#include "platform/codec/JpegIccMarkers.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>
// After jpeglib.h: which messages exist depends on the configuration it includes.
#include <jerror.h>

// Fatal libjpeg errors long-jump back into the function that made the failing call (see
// CodecSupport.h); every C++ object (bitmap, vectors, the library state's owner) lives in the
// caller, outside the jumped-over frames.
namespace qv {
namespace {

// A progressive file may hold any number of scans, and every scan walks the whole coefficient
// buffer: a few kilobytes of scans can keep the decoder busy for minutes. libjpeg-turbo's own
// tools stop at the same count.
constexpr int kMaxScans = 500;

// Coefficient buffers of progressive images are the decoder's largest allocation; past this it
// fails (it has no backing store) instead of taking memory a damaged header asked for.
constexpr long kMaxDecoderMemory = 2L << 30;

constexpr uint8_t kIccMarkerName[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};

// libjpeg splits a profile into at most 255 APP2 chunks of 65,519 bytes.
constexpr size_t kMaxIccBytes = size_t(255) * 65519;

void monitorProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        failJpeg(cinfo, "too many scans in a progressive JPEG");
    }
}

void setError(std::string* error, const char* text) {
    if (error) {
        *error = text;
    }
}

struct Decoder {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    jpeg_progress_mgr progress;
    bool created = false;

    Decoder() {
        std::memset(&cinfo, 0, sizeof cinfo);
        std::memset(&progress, 0, sizeof progress);
        installJpegErrorManager(err);
        cinfo.err = &err.pub;
        progress.progress_monitor = monitorProgress;
    }
    ~Decoder() {
        if (created) {
            jpeg_destroy_decompress(&cinfo);
        }
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

// What a header read keeps of the APP1 and APP2 segments as they go by: the EXIF resolution and
// orientation of the first segments that give them, and whether a profile chunk is there.
// Saving the segments with jpeg_save_markers would cost an allocation per segment and time that
// grows with the square of their number (libjpeg appends each saved marker by walking its list
// from the start): a header of millions of empty segments would hold the caller for hours.
struct HeaderMarkers {
    std::unique_ptr<uint8_t[]> body; // one APP1 body, made at the first one that is read
    bool exifFound = false;
    double exifX = 0.0;
    double exifY = 0.0;
    int orientation = 0; // 0 until a segment gives one
    bool iccFound = false;
};

// A segment body is at most 65,533 bytes: its length word counts itself.
constexpr size_t kMaxSegmentBody = 0xFFFF - 2;

HeaderMarkers& markersOf(j_decompress_ptr cinfo) {
    return *static_cast<HeaderMarkers*>(cinfo->client_data);
}

// The file and memory sources used here never suspend: where the data ends they give a fake EOI
// after a warning, which a header read takes as fatal.
void fillSource(j_decompress_ptr cinfo) {
    if (cinfo->src->bytes_in_buffer == 0 && !(*cinfo->src->fill_input_buffer)(cinfo)) {
        failJpeg(reinterpret_cast<j_common_ptr>(cinfo), "the JPEG source stopped");
    }
}

unsigned sourceByte(j_decompress_ptr cinfo) {
    fillSource(cinfo);
    --cinfo->src->bytes_in_buffer;
    return *cinfo->src->next_input_byte++;
}

void sourceBytes(j_decompress_ptr cinfo, uint8_t* dst, size_t n) {
    jpeg_source_mgr* src = cinfo->src;
    while (n > 0) {
        fillSource(cinfo);
        const size_t k = std::min(n, src->bytes_in_buffer);
        std::memcpy(dst, src->next_input_byte, k);
        src->next_input_byte += k;
        src->bytes_in_buffer -= k;
        dst += k;
        n -= k;
    }
}

// The length of the body of the segment whose marker was just read. libjpeg reads a length word
// below 2 as an empty segment.
size_t segmentBodyLength(j_decompress_ptr cinfo) {
    const unsigned high = sourceByte(cinfo);
    const unsigned length = high << 8 | sourceByte(cinfo);
    return length >= 2 ? length - 2 : 0;
}

void skipBody(j_decompress_ptr cinfo, size_t n) {
    if (n > 0) {
        (*cinfo->src->skip_input_data)(cinfo, static_cast<long>(n));
    }
}

// Runs outside any libjpeg call, so that nothing is thrown through libjpeg's frames.
void readExif(const uint8_t* body, size_t n, HeaderMarkers& m) noexcept {
    try {
        if (!m.exifFound) {
            m.exifFound = exifResolution(body, n, m.exifX, m.exifY);
        }
        if (m.orientation == 0) {
            m.orientation = exifOrientation(body, n);
        }
    } catch (const std::exception&) {
        // A directory too large to list gives neither.
    }
}

// Marker processors: only trivially destructible locals, since libjpeg may long-jump out of
// any source read.
boolean readApp1(j_decompress_ptr cinfo) {
    HeaderMarkers& m = markersOf(cinfo);
    const size_t n = segmentBodyLength(cinfo);
    if ((m.exifFound && m.orientation != 0) || n == 0) {
        skipBody(cinfo, n);
        return TRUE;
    }
    if (!m.body) {
        m.body.reset(new (std::nothrow) uint8_t[kMaxSegmentBody]);
        if (!m.body) {
            skipBody(cinfo, n);
            return TRUE;
        }
    }
    sourceBytes(cinfo, m.body.get(), n);
    readExif(m.body.get(), n, m);
    return TRUE;
}

boolean readApp2(j_decompress_ptr cinfo) {
    HeaderMarkers& m = markersOf(cinfo);
    size_t n = segmentBodyLength(cinfo);
    if (!m.iccFound && n >= sizeof kIccMarkerName) {
        uint8_t name[sizeof kIccMarkerName];
        sourceBytes(cinfo, name, sizeof name);
        n -= sizeof name;
        m.iccFound = std::memcmp(name, kIccMarkerName, sizeof name) == 0;
    }
    skipBody(cinfo, n);
    return TRUE;
}

// A source that hands libjpeg the bytes of a HeaderFile's buffer where they lie, and leaves
// what libjpeg skips unread. At the end of the file it does what libjpeg's own sources do: a
// warning and a fake EOI marker.
struct HeaderFileSource {
    jpeg_source_mgr pub; // first, so that cinfo->src leads back to the whole record
    HeaderFile* file;
    uint64_t next; // the first byte not yet handed over
    bool started;
};

constexpr JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

HeaderFileSource& sourceOf(j_decompress_ptr cinfo) {
    return *reinterpret_cast<HeaderFileSource*>(cinfo->src);
}

void initHeaderFileSource(j_decompress_ptr) {}
void termHeaderFileSource(j_decompress_ptr) {}

boolean fillFromHeaderFile(j_decompress_ptr cinfo) {
    HeaderFileSource& src = sourceOf(cinfo);
    const uint8_t* data = nullptr;
    const size_t n = src.file->view(src.next, data);
    if (n == 0) {
        if (!src.started) {
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        }
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src.pub.next_input_byte = kFakeEoi;
        src.pub.bytes_in_buffer = sizeof kFakeEoi;
        return TRUE;
    }
    src.started = true;
    src.pub.next_input_byte = data;
    src.pub.bytes_in_buffer = n;
    src.next += n;
    return TRUE;
}

void skipInHeaderFile(j_decompress_ptr cinfo, long count) {
    HeaderFileSource& src = sourceOf(cinfo);
    if (count <= 0) {
        return;
    }
    const size_t n = static_cast<size_t>(count);
    if (n <= src.pub.bytes_in_buffer) {
        src.pub.next_input_byte += n;
        src.pub.bytes_in_buffer -= n;
        return;
    }
    // Past the end is the end: the next fill says so.
    src.next = std::min<uint64_t>(src.file->size(), src.next + (n - src.pub.bytes_in_buffer));
    src.pub.bytes_in_buffer = 0;
}

HeaderFileSource sourceFor(HeaderFile& file) {
    HeaderFileSource src;
    std::memset(&src, 0, sizeof src);
    src.pub.init_source = initHeaderFileSource;
    src.pub.fill_input_buffer = fillFromHeaderFile;
    src.pub.skip_input_data = skipInHeaderFile;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = termHeaderFileSource;
    src.file = &file;
    return src;
}

// Creates the decompressor on the given source and reads the header, the APP1 and APP2 segments
// into markers. `source` is read when it is not null, else the memory block.
bool readHeader(Decoder& d, const uint8_t* data, size_t size, HeaderFileSource* source,
                HeaderMarkers& markers) {
    if (setjmp(d.err.jump)) {
        return false;
    }
    d.created = true; // jpeg_CreateDecompress leaves the struct safe to destroy even if it fails
    jpeg_create_decompress(&d.cinfo);
    d.cinfo.progress = &d.progress;
    d.cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    if (source) {
        d.cinfo.src = &source->pub;
    } else {
        jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
    }
    d.cinfo.client_data = &markers;
    jpeg_set_marker_processor(&d.cinfo, JPEG_APP0 + 1, readApp1);
    jpeg_set_marker_processor(&d.cinfo, JPEG_APP0 + 2, readApp2);
    d.err.corruptDataIsFatal = true;
    // With require_image set, a tables-only stream is an error rather than a result.
    jpeg_read_header(&d.cinfo, TRUE);
    return true;
}

bool startDecompress(Decoder& d) {
    if (setjmp(d.err.jump)) {
        return false;
    }
    d.cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d.cinfo);
    return true;
}

bool readRows(Decoder& d, Bitmap& bitmap) {
    if (setjmp(d.err.jump)) {
        return false;
    }
    constexpr JDIMENSION kBatch = 16;
    JSAMPROW rows[kBatch];
    const JDIMENSION height = d.cinfo.output_height;
    while (d.cinfo.output_scanline < height) {
        const JDIMENSION first = d.cinfo.output_scanline;
        const JDIMENSION count = height - first < kBatch ? height - first : kBatch;
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = bitmap.row(static_cast<int>(first + i));
        }
        jpeg_read_scanlines(&d.cinfo, rows, count);
    }
    return true;
}

double densityToDpi(unsigned unit, unsigned density) {
    if (density == 0) {
        return 0.0;
    }
    return unit == 2 ? density * 2.54 : static_cast<double>(density);
}

// The JFIF density when it has a real unit and is not zero.
bool jfifResolution(const jpeg_decompress_struct& cinfo, double& x, double& y) {
    x = 0.0;
    y = 0.0;
    if (cinfo.saw_JFIF_marker && (cinfo.density_unit == 1 || cinfo.density_unit == 2)) {
        x = densityToDpi(cinfo.density_unit, cinfo.X_density);
        y = densityToDpi(cinfo.density_unit, cinfo.Y_density);
    }
    return x > 0.0 || y > 0.0;
}

// JFIF density when it has a real unit, else the EXIF resolution of the first APP1 "Exif" that
// gives one.
void readResolution(const jpeg_decompress_struct& cinfo, const HeaderMarkers& markers, double& x,
                    double& y) {
    if (!jfifResolution(cinfo, x, y) && markers.exifFound) {
        x = markers.exifX;
        y = markers.exifY;
    }
}

ColourModel modelOf(J_COLOR_SPACE space) {
    switch (space) {
    case JCS_GRAYSCALE:
        return ColourModel::Grey;
    case JCS_YCbCr:
    case JCS_RGB:
        return ColourModel::Rgb;
    case JCS_CMYK:
    case JCS_YCCK:
        return ColourModel::Cmyk;
    default:
        return ColourModel::Unknown;
    }
}

void fillInfo(const jpeg_decompress_struct& cinfo, const HeaderMarkers& markers, ImageInfo& info) {
    info = ImageInfo{};
    info.format = ImageFormat::Jpeg;
    info.width = static_cast<int>(cinfo.image_width);
    info.height = static_cast<int>(cinfo.image_height);
    info.bitsPerSample = cinfo.data_precision;
    info.samplesPerPixel = cinfo.num_components;
    info.colourModel = modelOf(cinfo.jpeg_color_space);
    info.compression = 0;
    info.photometric = -1;
    readResolution(cinfo, markers, info.resolutionX, info.resolutionY);
    info.hasIccProfile = markers.iccFound;
}

// Starts the decompressor and reads every output row into a bitmap of the output size.
bool decompressRows(Decoder& d, Bitmap& out, std::string* error) {
    const jpeg_decompress_struct& c = d.cinfo;
    if (!startDecompress(d)) {
        setError(error, d.err.message);
        return false;
    }
    if (c.output_components != 3 ||
        !out.allocate(static_cast<int>(c.output_width), static_cast<int>(c.output_height))) {
        setError(error, "not enough memory for the picture");
        return false;
    }
    if (!readRows(d, out)) {
        setError(error, d.err.message);
        out.reset();
        return false;
    }
    return true;
}

bool decodeInto(const uint8_t* data, size_t size, int scaleDenom, Bitmap& out,
                std::string* error) {
    HeaderMarkers markers;
    Decoder d;
    if (!readHeader(d, data, size, nullptr, markers)) {
        setError(error, d.err.message);
        return false;
    }
    const jpeg_decompress_struct& c = d.cinfo;
    if (c.num_components != 3 ||
        (c.jpeg_color_space != JCS_YCbCr && c.jpeg_color_space != JCS_RGB)) {
        setError(error, "the JPEG is not a three-component colour image");
        return false;
    }
    if (!Bitmap::sizeIsAcceptable(c.image_width, c.image_height)) {
        setError(error, "the JPEG is larger than this program accepts");
        return false;
    }
    // The profile's chunks are put together from the bytes in memory by libjpeg's own rules.
    std::vector<uint8_t> icc;
    readJpegIccFromMarkers(data, size, icc);
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = static_cast<unsigned int>(scaleDenom);
    if (!decompressRows(d, out, error)) {
        return false;
    }
    readResolution(c, markers, out.resolutionX, out.resolutionY);
    out.iccProfile = std::move(icc);
    return true;
}

// Chooses the smallest DCT scale m/8 that keeps the longer side at least minLongSide, so that
// the decoder does an eighth of the work for a 160-pixel picture of a large photograph.
void chooseScale(jpeg_decompress_struct& cinfo, int minLongSide) {
    const uint64_t longer = std::max(cinfo.image_width, cinfo.image_height);
    unsigned m = 8;
    if (minLongSide > 0) {
        for (unsigned k = 1; k <= 8; ++k) {
            if ((longer * k + 7) / 8 >= static_cast<uint64_t>(minLongSide)) {
                m = k;
                break;
            }
        }
    }
    cinfo.scale_num = m;
    cinfo.scale_denom = 8;
}

bool decodeScaledInto(const uint8_t* data, size_t size, int minLongSide, Bitmap& out,
                      int& orientation, std::string* error) {
    HeaderMarkers markers;
    Decoder d;
    if (!readHeader(d, data, size, nullptr, markers)) {
        setError(error, d.err.message);
        return false;
    }
    jpeg_decompress_struct& c = d.cinfo;
    const bool colour = c.num_components == 3 &&
                        (c.jpeg_color_space == JCS_YCbCr || c.jpeg_color_space == JCS_RGB);
    const bool grey = c.num_components == 1 && c.jpeg_color_space == JCS_GRAYSCALE;
    if (!colour && !grey) {
        setError(error, "the JPEG is neither a colour nor a greyscale image");
        return false;
    }
    if (!Bitmap::sizeIsAcceptable(c.image_width, c.image_height)) {
        setError(error, "the JPEG is larger than this program accepts");
        return false;
    }
    orientation = markers.orientation != 0 ? markers.orientation : 1;
    chooseScale(c, minLongSide);
    // libjpeg-turbo widens greyscale to RGB itself, so both kinds arrive as three samples.
    return decompressRows(d, out, error);
}

struct Encoder {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    Encoder() {
        std::memset(&cinfo, 0, sizeof cinfo);
        installJpegErrorManager(err);
        cinfo.err = &err.pub;
    }
    ~Encoder() {
        if (created) {
            jpeg_destroy_compress(&cinfo);
        }
        std::free(buffer);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
};

struct EncodeSettings {
    int quality;
    bool fullChroma;
    UINT8 densityUnit;
    UINT16 densityX;
    UINT16 densityY;
};

bool runEncoder(Encoder& e, const Bitmap& bitmap, const EncodeSettings& s) {
    if (setjmp(e.err.jump)) {
        return false;
    }
    e.created = true;
    jpeg_create_compress(&e.cinfo);
    jpeg_mem_dest(&e.cinfo, &e.buffer, &e.size);
    e.cinfo.image_width = static_cast<JDIMENSION>(bitmap.width());
    e.cinfo.image_height = static_cast<JDIMENSION>(bitmap.height());
    e.cinfo.input_components = 3;
    e.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&e.cinfo);
    jpeg_set_quality(&e.cinfo, s.quality, TRUE);
    if (s.fullChroma) {
        e.cinfo.comp_info[0].h_samp_factor = 1;
        e.cinfo.comp_info[0].v_samp_factor = 1;
    }
    e.cinfo.write_JFIF_header = TRUE;
    e.cinfo.density_unit = s.densityUnit;
    e.cinfo.X_density = s.densityX;
    e.cinfo.Y_density = s.densityY;
    jpeg_start_compress(&e.cinfo, TRUE);
    if (!bitmap.iccProfile.empty()) {
        jpeg_write_icc_profile(&e.cinfo, bitmap.iccProfile.data(),
                               static_cast<unsigned int>(bitmap.iccProfile.size()));
    }
    constexpr JDIMENSION kBatch = 16;
    JSAMPROW rows[kBatch];
    const JDIMENSION height = e.cinfo.image_height;
    while (e.cinfo.next_scanline < height) {
        const JDIMENSION first = e.cinfo.next_scanline;
        const JDIMENSION count = height - first < kBatch ? height - first : kBatch;
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = const_cast<JSAMPROW>(bitmap.row(static_cast<int>(first + i)));
        }
        jpeg_write_scanlines(&e.cinfo, rows, count);
    }
    jpeg_finish_compress(&e.cinfo);
    return true;
}

UINT16 densityOf(double dpi) {
    if (!(dpi >= 1.0)) {
        return 0;
    }
    if (dpi >= 65535.0) {
        return 65535;
    }
    return static_cast<UINT16>(std::lround(dpi));
}

} // namespace

bool decodeJpeg(const uint8_t* data, size_t size, Bitmap& out, std::string* error) {
    out.reset();
    if (!data || size == 0) {
        setError(error, "empty JPEG data");
        return false;
    }
    try {
        return decodeInto(data, size, 1, out, error);
    } catch (const std::exception&) {
        out.reset();
        setError(error, "not enough memory for the picture");
        return false;
    }
}

bool isJpegScaleDenominator(int scaleDenom) {
    return scaleDenom == 1 || scaleDenom == 2 || scaleDenom == 4 || scaleDenom == 8;
}

int reducedJpegSide(int side, int scaleDenom) {
    return side <= 0 || !isJpegScaleDenominator(scaleDenom) ? 0
                                                            : (side + scaleDenom - 1) / scaleDenom;
}

bool decodeJpegReduced(const uint8_t* data, size_t size, int scaleDenom, Bitmap& out,
                       std::string* error) {
    out.reset();
    if (!data || size == 0) {
        setError(error, "empty JPEG data");
        return false;
    }
    if (!isJpegScaleDenominator(scaleDenom)) {
        setError(error, "unsupported JPEG scale");
        return false;
    }
    try {
        return decodeInto(data, size, scaleDenom, out, error);
    } catch (const std::exception&) {
        out.reset();
        setError(error, "not enough memory for the picture");
        return false;
    }
}

bool decodeJpegScaled(const uint8_t* data, size_t size, int minLongSide, Bitmap& out,
                      int& orientation, std::string* error) {
    out.reset();
    orientation = 1;
    if (!data || size == 0) {
        setError(error, "empty JPEG data");
        return false;
    }
    try {
        return decodeScaledInto(data, size, minLongSide, out, orientation, error);
    } catch (const std::exception&) {
        out.reset();
        setError(error, "not enough memory for the picture");
        return false;
    }
}

bool probeJpeg(const uint8_t* data, size_t size, ImageInfo& info, std::string* error) {
    if (!data || size == 0) {
        setError(error, "empty JPEG data");
        return false;
    }
    HeaderMarkers markers;
    Decoder d;
    if (!readHeader(d, data, size, nullptr, markers)) {
        setError(error, d.err.message);
        return false;
    }
    fillInfo(d.cinfo, markers, info);
    return true;
}

bool probeJpegFile(HeaderFile& file, ImageInfo& info, std::string* error) {
    HeaderMarkers markers;
    Decoder d;
    HeaderFileSource source = sourceFor(file);
    if (!readHeader(d, nullptr, 0, &source, markers)) {
        setError(error, d.err.message);
        return false;
    }
    fillInfo(d.cinfo, markers, info);
    return true;
}

bool encodeJpeg(const Bitmap& bitmap, double compressionFactor, std::vector<uint8_t>& out,
                std::string* error) {
    out.clear();
    if (bitmap.empty()) {
        setError(error, "no picture to encode");
        return false;
    }
    if (bitmap.iccProfile.size() > kMaxIccBytes) {
        setError(error, "the ICC profile is too large for a JPEG");
        return false;
    }
    EncodeSettings s{};
    double q = std::isnan(compressionFactor) ? 0.0 : compressionFactor * 100.0;
    s.quality = q <= 1.0 ? 1 : q >= 100.0 ? 100 : static_cast<int>(std::lround(q));
    s.fullChroma = s.quality >= 90;
    s.densityX = densityOf(bitmap.resolutionX);
    s.densityY = densityOf(bitmap.resolutionY);
    if (s.densityX && s.densityY) {
        s.densityUnit = 1;
    } else {
        s.densityUnit = 0;
        s.densityX = 1;
        s.densityY = 1;
    }
    try {
        Encoder e;
        if (!runEncoder(e, bitmap, s)) {
            setError(error, e.err.message);
            return false;
        }
        out.assign(e.buffer, e.buffer + e.size);
        return true;
    } catch (const std::exception&) {
        out.clear();
        setError(error, "not enough memory to encode the picture");
        return false;
    }
}

} // namespace qv

/*
 * Decodes and encodes TIFF through libtiff entirely in memory: a Stream holds either the read-only
 * input block or the output vector, and the client callbacks give libtiff its reads, writes, seeks
 * and a mapping of the input. decodeFromMemory opens the block and hands the handle to one of two
 * decoders. The full decoder accepts only 8-bit three-sample RGB or YCbCr and picks strips, tiles
 * or libtiff's RGBA reader. The reduced decoder samples grey or RGB straight into a small bitmap
 * and otherwise falls back to the full decoder plus reduceNearest. Probing fills an ImageInfo from
 * directory tags without reading pixels, and encodeTiff writes uncompressed RGB strips; an error
 * recorded in TiffMessages fails a decode even when every read returned success.
 */
#include "platform/codec/TiffCodec.h"

#include "platform/codec/BitmapOps.h"
#include "platform/codec/CodecSupport.h"
#include "platform/codec/HeaderFile.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <tiffio.h>

namespace qv {
namespace {

// libtiff refuses single allocations above this, so a directory that announces a gigantic
// strip or tag cannot make it reserve the memory.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(1) << 30;
// A tile is decoded into a buffer of its own; tile sizes come straight from the file.
constexpr uint64_t kMaxTileBytes = uint64_t(256) << 20;
// Strips of the written file: large enough for few directory entries, small enough for readers
// that load a strip at a time.
constexpr size_t kWriteStripBytes = 64 * 1024;

void setError(std::string* error, const char* text) {
    if (error) {
        *error = text;
    }
}

// The file as libtiff sees it: a read-only block for decoding, a growing vector for encoding.
struct Stream {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    // When set, the stream is being written: reads, size and mapping all go through this vector
    // instead of data.
    std::vector<uint8_t>* sink = nullptr;
    // Current offset shared by reads, writes and seeks; a write that ends past the vector's end
    // grows it.
    uint64_t pos = 0;
    // Set when growing the sink threw, so encodeTiff fails on it after the handle is closed.
    bool writeFailed = false;
};

// Copies at most what is left after pos, so a read at or past the end returns 0 rather than
// touching memory outside the block; in write mode it reads back from the sink. Example: size 100,
// pos 90, n 32 copies 10 bytes and leaves pos at 100.
tmsize_t readProc(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<Stream*>(h);
    if (n <= 0 || s->pos >= s->size) {
        return 0;
    }
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), s->size - s->pos);
    const uint8_t* from = s->sink ? s->sink->data() : s->data;
    std::memcpy(buf, from + s->pos, count);
    s->pos += count;
    return static_cast<tmsize_t>(count);
}

// Writes at pos, growing the sink when the write ends past it, so libtiff may seek back and
// overwrite earlier bytes. size follows the vector so seeks and sizeProc see the new end. Example:
// sink of 8 bytes, pos 6, n 4 resizes it to 10 and leaves pos at 10.
tmsize_t writeProc(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<Stream*>(h);
    if (!s->sink || n < 0) {
        return -1;
    }
    // resize can throw; the exception must not cross libtiff's C frames, so it is turned into a -1
    // return and the writeFailed flag.
    try {
        const uint64_t end = s->pos + static_cast<uint64_t>(n);
        if (end > s->sink->size()) {
            s->sink->resize(end);
        }
        std::memcpy(s->sink->data() + s->pos, buf, static_cast<size_t>(n));
        s->pos = end;
        s->size = s->sink->size();
        return n;
    } catch (...) {
        s->writeFailed = true;
        return -1;
    }
}

toff_t seekProc(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<Stream*>(h);
    return seekTiffStream(s->pos, s->size, off, whence);
}

int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t h) {
    return static_cast<Stream*>(h)->size;
}

// Reading from a "mapped" file lets libtiff decode uncompressed strips straight from the block.
int mapProc(thandle_t h, void** base, toff_t* size) {
    auto* s = static_cast<Stream*>(h);
    // Mapping is refused while writing, since the sink's storage moves whenever the vector
    // reallocates.
    if (s->sink) {
        return 0;
    }
    *base = const_cast<uint8_t*>(s->data);
    *size = s->size;
    return 1;
}

// Nothing to release: the mapping is the caller's own block.
void unmapProc(thandle_t, void*, toff_t) {}

TiffHandle openStream(Stream& s, const char* mode, TiffMessages& m) {
    // Options are built from m and the allocation cap; a null options object or a failed open
    // gives an empty handle. s must outlive the handle, since every callback reaches it through
    // the client data pointer.
    TIFFOpenOptions* opts = makeTiffOptions(m, kMaxLibraryAllocation);
    if (!opts) {
        return nullptr;
    }
    // The options are copied into the handle, so they can go at once.
    TIFF* t = TIFFClientOpenExt("memory", mode, &s, readProc, writeProc, seekProc, closeProc,
                                sizeProc, mapProc, unmapProc, opts);
    TIFFOpenOptionsFree(opts);
    return TiffHandle(t);
}

const char* messageOr(const TiffMessages& m, const char* fallback) {
    return m.hasError ? m.error : fallback;
}

// Non-finite, zero or negative values count as no resolution (0). Centimetre values are multiplied
// by 2.54: 118.11 pixels per cm gives about 300 dpi.
double toDpi(float value, bool centimetres) {
    if (!std::isfinite(value) || value <= 0.0f) {
        return 0.0;
    }
    return centimetres ? value * 2.54 : static_cast<double>(value);
}

void readResolution(TIFF* t, double& x, double& y) {
    float xr = 0.0f, yr = 0.0f;
    uint16_t unit = RESUNIT_INCH;
    // Defaulted, so a missing unit reads as inches; a missing X or Y tag leaves only that axis at
    // 0.
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Unit 1 says the numbers are only an aspect ratio: the file states no resolution.
    if (unit == RESUNIT_NONE) {
        x = 0.0;
        y = 0.0;
        return;
    }
    const bool cm = unit == RESUNIT_CENTIMETER;
    x = TIFFGetField(t, TIFFTAG_XRESOLUTION, &xr) ? toDpi(xr, cm) : 0.0;
    y = TIFFGetField(t, TIFFTAG_YRESOLUTION, &yr) ? toDpi(yr, cm) : 0.0;
}

// YCbCr is reported as Rgb and both MinIsBlack and MinIsWhite as Grey; any photometric not listed
// is Other.
ColourModel modelOf(uint16_t photometric) {
    switch (photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
        return ColourModel::Rgb;
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        return ColourModel::Grey;
    case PHOTOMETRIC_PALETTE:
        return ColourModel::Indexed;
    case PHOTOMETRIC_SEPARATED:
        return ColourModel::Cmyk;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
        return ColourModel::Lab;
    default:
        return ColourModel::Other;
    }
}

bool fillInfo(TIFF* t, ImageInfo& info) {
    uint32_t w = 0, h = 0;
    // Only width and height are required; every other tag takes libtiff's default, except
    // photometric, whose absence is kept apart as -1 and Unknown.
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h)) {
        return false;
    }
    uint16_t bps = 1, spp = 1, compression = COMPRESSION_NONE, photometric = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    const bool hasPhotometric = TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    uint16_t extra = 0;
    uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extra, &extraKinds);

    info = ImageInfo{};
    info.format = ImageFormat::Tiff;
    // Dimensions above INT32_MAX are clamped for the int fields rather than wrapped negative.
    info.width = static_cast<int>(std::min<uint32_t>(w, INT32_MAX));
    info.height = static_cast<int>(std::min<uint32_t>(h, INT32_MAX));
    info.bitsPerSample = bps;
    info.samplesPerPixel = spp;
    info.compression = compression;
    info.photometric = hasPhotometric ? photometric : -1;
    info.colourModel = hasPhotometric ? modelOf(photometric) : ColourModel::Unknown;
    // The samples the colour model itself uses; more samples per pixel than this, or any
    // ExtraSamples entry, sets hasAlpha. Example: RGB with 4 samples gives 4 > 3.
    const int colourSamples = info.colourModel == ColourModel::Rgb    ? 3
                              : info.colourModel == ColourModel::Cmyk ? 4
                              : info.colourModel == ColourModel::Lab  ? 3
                                                                      : 1;
    info.hasAlpha = extra > 0 || spp > colourSamples;
    readResolution(t, info.resolutionX, info.resolutionY);
    uint32_t iccLength = 0;
    void* icc = nullptr;
    // Only presence is recorded; the profile bytes stay with libtiff and are not copied.
    info.hasIccProfile = TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccLength, &icc) && iccLength > 0;
    return true;
}

// Strips of chunky data decode straight into the bitmap's rows.
bool readChunkyStrips(TIFF* t, Bitmap& out) {
    const uint32_t height = static_cast<uint32_t>(out.height());
    uint32_t rps = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
    // A RowsPerStrip of 0 or above the height is taken as one strip holding the whole image.
    if (rps == 0 || rps > height) {
        rps = height;
    }
    const size_t stride = out.bytesPerRow();
    // A decoded scanline must be exactly one bitmap row, so that each strip can be decoded
    // straight into consecutive rows of the bitmap.
    if (TIFFScanlineSize64(t) != stride) {
        return false;
    }
    // Ceiling division: height 100 with 16 rows per strip gives 7 strips, the last holding 4 rows;
    // a file listing fewer strips is refused before any read.
    const uint32_t strips = (height + rps - 1) / rps;
    if (TIFFNumberOfStrips(t) < strips) {
        return false;
    }
    for (uint32_t s = 0; s < strips; ++s) {
        const uint32_t first = s * rps;
        const uint32_t rows = std::min(rps, height - first);
        // The last strip is asked for only its remaining rows, and any count short of that fails
        // the decode.
        const tmsize_t want = static_cast<tmsize_t>(rows * stride);
        if (TIFFReadEncodedStrip(t, s, out.row(static_cast<int>(first)), want) != want) {
            return false;
        }
    }
    return true;
}

// Planar strips: one plane of each strip at a time, spread into every third byte.
bool readPlanarStrips(TIFF* t, Bitmap& out) {
    const uint32_t height = static_cast<uint32_t>(out.height());
    const uint32_t width = static_cast<uint32_t>(out.width());
    uint32_t rps = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
    if (rps == 0 || rps > height) {
        rps = height;
    }
    // With separate planes a scanline holds one 8-bit sample per pixel, so it must be exactly
    // width bytes.
    if (TIFFScanlineSize64(t) != width) {
        return false;
    }
    const uint32_t strips = (height + rps - 1) / rps;
    // Planes are stored one after another, so strip s of plane p has index p * strips + s.
    // Example: 7 strips per plane puts strip 2 of plane 1 (green) at index 9.
    if (TIFFNumberOfStrips(t) < uint64_t(strips) * 3) {
        return false;
    }
    // Scratch for one strip of one plane, at most rps rows; the bitmap is filled one channel at a
    // time.
    std::unique_ptr<uint8_t[]> plane(new (std::nothrow) uint8_t[size_t(rps) * width]);
    if (!plane) {
        return false;
    }
    for (uint32_t p = 0; p < 3; ++p) {
        for (uint32_t s = 0; s < strips; ++s) {
            const uint32_t first = s * rps;
            const uint32_t rows = std::min(rps, height - first);
            const tmsize_t want = static_cast<tmsize_t>(size_t(rows) * width);
            if (TIFFReadEncodedStrip(t, p * strips + s, plane.get(), want) != want) {
                return false;
            }
            for (uint32_t r = 0; r < rows; ++r) {
                const uint8_t* from = plane.get() + size_t(r) * width;
                // Offset p picks R, G or B within the pixel, and the step of 3 moves between
                // pixels of the RGB row.
                uint8_t* to = out.row(static_cast<int>(first + r)) + p;
                for (uint32_t x = 0; x < width; ++x) {
                    to[size_t(x) * 3] = from[x];
                }
            }
        }
    }
    return true;
}

bool readTiles(TIFF* t, Bitmap& out, bool planar) {
    // Each tile is decoded whole into a scratch buffer and only its part inside the image is
    // copied out, since edge tiles overhang the image.
    uint32_t tw = 0, th = 0;
    if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(t, TIFFTAG_TILELENGTH, &th) ||
        tw == 0 || th == 0) {
        return false;
    }
    const uint64_t samplesPerTilePixel = planar ? 1 : 3;
    const uint64_t tileRowBytes = uint64_t(tw) * samplesPerTilePixel;
    const uint64_t tileBytes = tileRowBytes * th;
    // The tile size must match tw * th * samples exactly (one byte per sample, three samples when
    // chunky), and tiles above kMaxTileBytes are refused before allocating.
    if (tileBytes > kMaxTileBytes || TIFFTileSize64(t) != tileBytes) {
        return false;
    }
    std::unique_ptr<uint8_t[]> tile(new (std::nothrow) uint8_t[tileBytes]);
    if (!tile) {
        return false;
    }
    const uint32_t width = static_cast<uint32_t>(out.width());
    const uint32_t height = static_cast<uint32_t>(out.height());
    const uint32_t planes = planar ? 3 : 1;
    for (uint32_t p = 0; p < planes; ++p) {
        for (uint32_t y = 0; y < height; y += th) {
            for (uint32_t x = 0; x < width; x += tw) {
                // Maps a pixel position and plane to a tile index, which is checked against the
                // tile count before reading, so a short tile table fails the decode.
                const uint32_t index = TIFFComputeTile(t, x, y, 0, static_cast<uint16_t>(p));
                if (index >= TIFFNumberOfTiles(t) ||
                    TIFFReadEncodedTile(t, index, tile.get(), static_cast<tmsize_t>(tileBytes)) !=
                        static_cast<tmsize_t>(tileBytes)) {
                    return false;
                }
                // Example: width 1000 with 256-wide tiles makes the last tile column start at x
                // 768 and copies 232 of its columns.
                const uint32_t rows = std::min(th, height - y);
                const uint32_t cols = std::min(tw, width - x);
                for (uint32_t r = 0; r < rows; ++r) {
                    const uint8_t* from = tile.get() + size_t(r) * tileRowBytes;
                    uint8_t* to = out.row(static_cast<int>(y + r)) + size_t(x) * 3;
                    if (planar) {
                        for (uint32_t c = 0; c < cols; ++c) {
                            to[size_t(c) * 3 + p] = from[c];
                        }
                    } else {
                        std::memcpy(to, from, size_t(cols) * 3);
                    }
                }
            }
        }
    }
    return true;
}

// Subsampled YCbCr without JPEG compression: libtiff's RGBA reader does the colour conversion.
bool readThroughRgba(TIFF* t, Bitmap& out) {
    char message[1024] = {};
    // Asks whether libtiff's RGBA reader can handle this directory; message receives the reason,
    // which is dropped.
    if (!TIFFRGBAImageOK(t, message)) {
        return false;
    }
    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, t, 0, message)) {
        return false;
    }
    const size_t w = static_cast<size_t>(out.width());
    const size_t h = static_cast<size_t>(out.height());
    // Top-left orientation makes raster row 0 the image's top row, so raster rows map to bitmap
    // rows in order.
    img.req_orientation = ORIENTATION_TOPLEFT;
    // One 32-bit pixel per image pixel; a failed allocation gives the same false as a failed read.
    std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[w * h]);
    bool ok = raster && TIFFRGBAImageGet(&img, raster.get(), static_cast<uint32_t>(w),
                                         static_cast<uint32_t>(h));
    // Runs whether or not the read succeeded, releasing what Begin set up.
    TIFFRGBAImageEnd(&img);
    if (!ok) {
        return false;
    }
    for (size_t y = 0; y < h; ++y) {
        const uint32_t* from = raster.get() + y * w;
        uint8_t* to = out.row(static_cast<int>(y));
        for (size_t x = 0; x < w; ++x) {
            to[x * 3] = static_cast<uint8_t>(TIFFGetR(from[x]));
            to[x * 3 + 1] = static_cast<uint8_t>(TIFFGetG(from[x]));
            to[x * 3 + 2] = static_cast<uint8_t>(TIFFGetB(from[x]));
        }
    }
    return true;
}

bool decodeOpened(TIFF* t, Bitmap& out, const TiffMessages& m, std::string* error) {
    // The bitmap is allocated only after the format and size checks, then filled by one of three
    // readers; resolution and ICC profile are copied only after the pixels have been read.
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h)) {
        setError(error, messageOr(m, "the TIFF has no image size"));
        return false;
    }
    uint16_t bps = 1, spp = 1, planarConfig = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    uint16_t photometric = 0, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planarConfig);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    // Photometric is required rather than defaulted, because it decides between the RGB and YCbCr
    // paths.
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric)) {
        setError(error, "the TIFF does not say how its samples are coloured");
        return false;
    }
    if (bps != 8 || spp != 3 || (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) ||
        (photometric != PHOTOMETRIC_RGB && photometric != PHOTOMETRIC_YCBCR)) {
        setError(error, "the TIFF is not an 8-bit RGB image");
        return false;
    }
    if (!Bitmap::sizeIsAcceptable(w, h)) {
        setError(error, "the TIFF is larger than this program accepts");
        return false;
    }
    bool throughRgba = false;
    if (photometric == PHOTOMETRIC_YCBCR) {
        // JPEG-compressed YCbCr comes out of libtiff's JPEG codec as RGB when asked; other
        // YCbCr (subsampled, uncompressed or LZW) goes through the RGBA reader.
        if (compression == COMPRESSION_JPEG && planarConfig == PLANARCONFIG_CONTIG) {
            // Set before any strip or tile is read, so the JPEG codec hands out RGB samples that
            // the strip and tile readers copy unchanged.
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        } else {
            throughRgba = true;
        }
    }
    if (!out.allocate(static_cast<int>(w), static_cast<int>(h))) {
        setError(error, "not enough memory for the picture");
        return false;
    }
    const bool planar = planarConfig == PLANARCONFIG_SEPARATE;
    bool ok;
    if (throughRgba) {
        ok = readThroughRgba(t, out);
    } else if (TIFFIsTiled(t)) {
        ok = readTiles(t, out, planar);
    } else {
        ok = planar ? readPlanarStrips(t, out) : readChunkyStrips(t, out);
    }
    // An error libtiff recorded in m fails the decode even when the reader returned true, and out
    // is reset so a partly filled bitmap is never returned.
    if (!ok || m.hasError) {
        setError(error, messageOr(m, "the TIFF's pixel data cannot be read"));
        out.reset();
        return false;
    }
    readResolution(t, out.resolutionX, out.resolutionY);
    uint32_t iccLength = 0;
    void* icc = nullptr;
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc && iccLength > 0) {
        const auto* bytes = static_cast<const uint8_t*>(icc);
        // Copied, because the profile buffer belongs to libtiff's directory and is freed with the
        // handle.
        out.iccProfile.assign(bytes, bytes + iccLength);
    }
    return true;
}

// Grey or RGB in 8 or 16 bits, in strips: read row by row and sampled straight into a reduced
// picture, so a large file never needs a full-size buffer. The first colour samples are taken
// (alpha and other extra samples are skipped), the high byte of a 16-bit sample, and grey is
// spread over R, G and B.
bool readReducedStrips(TIFF* t, uint32_t w, uint32_t h, uint16_t bps, uint16_t spp, bool planar,
                       bool grey, Bitmap& out) {
    const int colours = grey ? 1 : 3;
    // Only uncompressed strips can be entered at any row; a compressed strip is decoded from
    // its first row on, so every row of it up to the one needed is read in order. Strips that
    // hold no needed row are never decoded.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    const bool rowAccess = compression == COMPRESSION_NONE;
    uint32_t rowsPerStrip = h;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > h) {
        rowsPerStrip = h;
    }
    // bps is 8 or 16 here, so bytes is 1 or 2; the scanline must hold exactly w pixels of those
    // bytes, spp samples each when chunky, one when planar.
    const size_t bytes = bps / 8;
    const uint64_t lineBytes = TIFFScanlineSize64(t);
    const uint64_t expected = uint64_t(w) * bytes * (planar ? 1 : spp);
    if (lineBytes != expected) {
        return false;
    }
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[lineBytes]);
    if (!line) {
        return false;
    }
    const int tw = out.width();
    const int th = out.height();
    // Planar files are walked once per colour plane, each pass filling only its own channel of the
    // sampled pixels; chunky files take a single pass.
    const int planes = planar ? colours : 1;
    for (int p = 0; p < planes; ++p) {
        int j = 0;
        // The next row the decoder gives without a jump; none at the start of a plane.
        int64_t next = -1;
        for (uint32_t y = 0; y < h && j < th; ++y) {
            // Output row j takes source row nearestSource(h, th, j); source rows no output row
            // takes are passed over, and with uncompressed strips they are never read.
            if (nearestSource(static_cast<int>(h), th, j) != static_cast<int>(y)) {
                continue;
            }
            if (!rowAccess) {
                // A compressed strip is decoded from its start unless the previous read left the
                // decoder inside this strip before y; rows in between are read and discarded.
                // Example: 16 rows per strip, last read row 34 (next 35), y 40 reads 35 to 39
                // first; y 50 starts again at 48.
                const uint32_t stripStart = y - y % rowsPerStrip;
                uint32_t from = next >= stripStart && next <= y ? static_cast<uint32_t>(next)
                                                                : stripStart;
                for (; from < y; ++from) {
                    if (TIFFReadScanline(t, line.get(), from, static_cast<uint16_t>(p)) < 0) {
                        return false;
                    }
                }
            }
            if (TIFFReadScanline(t, line.get(), y, static_cast<uint16_t>(p)) < 0) {
                return false;
            }
            next = int64_t(y) + 1;
            // Every output row that samples row y is filled from this one decoded line before the
            // loop moves on.
            for (; j < th && nearestSource(static_cast<int>(h), th, j) == static_cast<int>(y); ++j) {
                uint8_t* to = out.row(j);
                for (int k = 0; k < tw; ++k) {
                    const size_t sx = static_cast<size_t>(nearestSource(static_cast<int>(w), tw, k));
                    for (int c = 0; c < colours; ++c) {
                        if (planar && c != p) {
                            continue;
                        }
                        const size_t sample = planar ? sx : sx * spp + c;
                        uint8_t v;
                        // libtiff delivers 16-bit samples in host order, so the high byte is the
                        // top of the value: 0x12AB gives 0x12.
                        if (bytes == 2) {
                            uint16_t wide;
                            std::memcpy(&wide, line.get() + sample * 2, 2);
                            v = static_cast<uint8_t>(wide >> 8);
                        } else {
                            v = line[sample];
                        }
                        if (grey) {
                            to[3 * k] = to[3 * k + 1] = to[3 * k + 2] = v;
                        } else {
                            to[3 * k + c] = v;
                        }
                    }
                }
            }
        }
    }
    return true;
}

// The tiled form of readReducedStrips: the tiles of one band of tile rows that hold a sampled
// column are decoded whole (a compressed tile cannot be entered elsewhere) and the needed rows
// sampled from them; bands without a needed row and tiles without a needed column are never
// decoded. The band is held to the bound of one tile of the full-size decoder, so a directory
// of huge tiles across a huge width cannot make a thumbnail reserve gigabytes.
bool readReducedTiles(TIFF* t, uint32_t w, uint32_t h, uint16_t bps, uint16_t spp, bool planar,
                      bool grey, Bitmap& out) {
    uint32_t tileW = 0, tileL = 0;
    if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &tileW) || !TIFFGetField(t, TIFFTAG_TILELENGTH, &tileL) ||
        tileW == 0 || tileL == 0) {
        return false;
    }
    const int colours = grey ? 1 : 3;
    const size_t bytes = bps / 8;
    const size_t perPixel = planar ? 1 : spp;
    const uint64_t tileBytes = TIFFTileSize64(t);
    if (tileBytes != uint64_t(tileW) * tileL * perPixel * bytes) {
        return false;
    }
    const int tw = out.width();
    const int th = out.height();
    // The tile columns the sampled columns fall in, left to right, and each column's place
    // among them.
    std::vector<uint32_t> tileColumns;
    // Tile columns are listed in order of first use and each output column remembers its slot.
    // Example: tileW 256 and sampled x of 0, 400 and 800 give tile columns 0, 1 and 3 in slots 0,
    // 1 and 2, so a band decodes three tiles.
    std::vector<uint32_t> slotOf(static_cast<size_t>(tw));
    for (int k = 0; k < tw; ++k) {
        const uint32_t c = static_cast<uint32_t>(nearestSource(static_cast<int>(w), tw, k)) / tileW;
        if (tileColumns.empty() || tileColumns.back() != c) {
            tileColumns.push_back(c);
        }
        slotOf[static_cast<size_t>(k)] = static_cast<uint32_t>(tileColumns.size() - 1);
    }
    // The band holds one decoded tile per slot, and its whole size is held to kMaxTileBytes before
    // allocation.
    if (tileBytes > kMaxTileBytes || tileColumns.size() * tileBytes > kMaxTileBytes) {
        return false;
    }
    std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[tileColumns.size() * tileBytes]);
    if (!band) {
        return false;
    }
    const int planes = planar ? colours : 1;
    for (int p = 0; p < planes; ++p) {
        // Tile row currently held in the band; -1 forces the first load in each plane.
        int64_t loaded = -1;
        for (int j = 0; j < th; ++j) {
            const uint32_t sy = static_cast<uint32_t>(nearestSource(static_cast<int>(h), th, j));
            const uint32_t tileRow = sy / tileL;
            // Consecutive output rows in the same tile row reuse the decoded band; a new tile row
            // decodes every slot's tile again.
            if (int64_t(tileRow) != loaded) {
                for (size_t slot = 0; slot < tileColumns.size(); ++slot) {
                    // TIFFReadTile takes pixel coordinates, so the tile column and row are
                    // multiplied back by the tile size.
                    if (TIFFReadTile(t, band.get() + slot * tileBytes, tileColumns[slot] * tileW,
                                     tileRow * tileL, 0, static_cast<uint16_t>(p)) < 0) {
                        return false;
                    }
                }
                loaded = tileRow;
            }
            const size_t inTile = sy - tileRow * tileL;
            uint8_t* to = out.row(j);
            for (int k = 0; k < tw; ++k) {
                const size_t sx = static_cast<size_t>(nearestSource(static_cast<int>(w), tw, k));
                // Address in the slot's tile: row inTile, column sx modulo the tile width,
                // perPixel samples of bytes each. Example: tileW 256, sx 400, chunky 8-bit RGB
                // gives column 144 and byte offset (inTile * 256 + 144) * 3.
                const uint8_t* px = band.get() + slotOf[static_cast<size_t>(k)] * tileBytes +
                                    (inTile * tileW + sx % tileW) * perPixel * bytes;
                for (int c = 0; c < colours; ++c) {
                    if (planar && c != p) {
                        continue;
                    }
                    // A planar tile holds one sample per pixel, that of plane p, so its offset is
                    // 0.
                    const size_t sample = planar ? 0 : size_t(c);
                    uint8_t v;
                    if (bytes == 2) {
                        uint16_t wide;
                        std::memcpy(&wide, px + sample * 2, 2);
                        v = static_cast<uint8_t>(wide >> 8);
                    } else {
                        v = px[sample];
                    }
                    if (grey) {
                        to[3 * k] = to[3 * k + 1] = to[3 * k + 2] = v;
                    } else {
                        to[3 * k + c] = v;
                    }
                }
            }
        }
    }
    return true;
}

bool decodeReducedOpened(TIFF* t, int maxSide, Bitmap& out, int& orientation,
                         const TiffMessages& m, std::string* error) {
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h)) {
        setError(error, messageOr(m, "the TIFF has no image size"));
        return false;
    }
    // The size is checked before either path, so neither the reduced nor the full decoder starts
    // on an oversized image.
    if (!Bitmap::sizeIsAcceptable(w, h)) {
        setError(error, "the TIFF is larger than this program accepts");
        return false;
    }
    uint16_t bps = 1, spp = 1, planarConfig = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    // Without a photometric tag the 0xFFFF start value matches neither grey nor RGB, so such files
    // go to the full decoder, which refuses them.
    uint16_t photometric = 0xFFFF, orient = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planarConfig);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orient);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    // Values outside 1 to 8 read as 1; the orientation is reported back to the caller, never
    // applied here.
    orientation = orient >= 1 && orient <= 8 ? orient : 1;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK && spp >= 1;
    // RGB needs at least three samples; any further ones are skipped by the samplers.
    const bool rgb = photometric == PHOTOMETRIC_RGB && spp >= 3;
    if ((grey || rgb) && (bps == 8 || bps == 16) &&
        (format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID)) {
        const PixelSize size = reducedSize(static_cast<int>(w), static_cast<int>(h), maxSide);
        if (!out.allocate(size.width, size.height)) {
            setError(error, "not enough memory for the picture");
            return false;
        }
        const bool planar = planarConfig == PLANARCONFIG_SEPARATE;
        if (!(TIFFIsTiled(t) ? readReducedTiles(t, w, h, bps, spp, planar, grey, out)
                             : readReducedStrips(t, w, h, bps, spp, planar, grey, out)) ||
            m.hasError) {
            setError(error, messageOr(m, "the TIFF's pixel data cannot be read"));
            out.reset();
            return false;
        }
        return true;
    }
    // YCbCr and the rest: the full decoder, then the same sampling.
    Bitmap full;
    if (!decodeOpened(t, full, m, error)) {
        return false;
    }
    // The full-size picture is sampled to maxSide by the same nearest-neighbour rule the direct
    // path uses.
    if (!reduceNearest(full, maxSide, out)) {
        setError(error, "not enough memory for the picture");
        return false;
    }
    return true;
}

} // namespace

namespace {

// Opens the memory block and hands the handle to decode; out is empty on every failure.
template <typename Decode>
bool decodeFromMemory(const uint8_t* data, size_t size, Bitmap& out, std::string* error,
                      Decode decode) {
    out.reset();
    if (!data || size == 0) {
        setError(error, "empty TIFF data");
        return false;
    }
    // Exceptions thrown by the decoders, such as from vector allocations, become a memory error;
    // the handle and stream are destroyed on the way out.
    try {
        TiffMessages m;
        Stream s;
        s.data = data;
        s.size = size;
        // s is declared before t, so the handle is destroyed first and no callback ever sees a
        // dead stream.
        TiffHandle t = openStream(s, "r", m);
        if (!t) {
            setError(error, messageOr(m, "not a readable TIFF"));
            return false;
        }
        // m is passed on so the decoder can fail on an error libtiff only reported through its
        // messages.
        return decode(t.get(), m);
    } catch (const std::exception&) {
        out.reset();
        setError(error, "not enough memory for the picture");
        return false;
    }
}

} // namespace

bool decodeTiff(const uint8_t* data, size_t size, Bitmap& out, std::string* error) {
    return decodeFromMemory(data, size, out, error, [&](TIFF* t, const TiffMessages& m) {
        return decodeOpened(t, out, m, error);
    });
}

bool decodeTiffReduced(const uint8_t* data, size_t size, int maxSide, Bitmap& out,
                       int& orientation, std::string* error) {
    // Set before opening, so a file that fails to open still reports upright.
    orientation = 1;
    return decodeFromMemory(data, size, out, error, [&](TIFF* t, const TiffMessages& m) {
        return decodeReducedOpened(t, maxSide, out, orientation, m, error);
    });
}

bool probeTiff(const uint8_t* data, size_t size, ImageInfo& info, std::string* error) {
    // Opening reads the first directory; fillInfo then reads its tags, and no pixel data is
    // decoded.
    if (!data || size == 0) {
        setError(error, "empty TIFF data");
        return false;
    }
    TiffMessages m;
    Stream s;
    s.data = data;
    s.size = size;
    TiffHandle t = openStream(s, "r", m);
    if (!t || !fillInfo(t.get(), info)) {
        setError(error, messageOr(m, "not a readable TIFF"));
        return false;
    }
    return true;
}

bool probeTiffFile(HeaderFile& file, ImageInfo& info, std::string* error) {
    TIFF* t = file.tiff();
    if (!t || !fillInfo(t, info)) {
        // The handle belongs to file; an empty error text from it falls back to the generic
        // message.
        setError(error, *file.tiffError() ? file.tiffError() : "not a readable TIFF");
        return false;
    }
    return true;
}

bool encodeTiff(const Bitmap& bitmap, std::vector<uint8_t>& out, std::string* error) {
    // out is the stream's sink, so libtiff writes straight into it; it is cleared again on any
    // failure.
    out.clear();
    if (bitmap.empty()) {
        setError(error, "no picture to encode");
        return false;
    }
    // The tag's count is 32-bit, so a larger profile cannot be described.
    if (bitmap.iccProfile.size() > UINT32_MAX) {
        setError(error, "the ICC profile is too large");
        return false;
    }
    TiffMessages m;
    Stream s;
    s.sink = &out;
    bool ok = false;
    {
        TiffHandle t = openStream(s, "wb", m); // "b": big-endian, as Apple's encoder writes
        if (!t) {
            setError(error, messageOr(m, "the TIFF writer cannot start"));
            return false;
        }
        TIFF* tif = t.get();
        const uint32_t width = static_cast<uint32_t>(bitmap.width());
        const uint32_t height = static_cast<uint32_t>(bitmap.height());
        const size_t stride = bitmap.bytesPerRow();
        // Rows per strip: 64 KB over the row size, at least 1 and at most the height. Example: a
        // row of 3000 bytes gives 21 rows a strip; a row above 64 KB gives 1.
        const uint32_t rps =
            static_cast<uint32_t>(std::clamp<size_t>(kWriteStripBytes / stride, 1, height));
        ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) &&
             TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) &&
             TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) &&
             TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) &&
             TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
             TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
             TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
             TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
             TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rps);
        if (ok && !bitmap.iccProfile.empty()) {
            ok = TIFFSetField(tif, TIFFTAG_ICCPROFILE,
                              static_cast<uint32_t>(bitmap.iccProfile.size()),
                              bitmap.iccProfile.data());
        }
        // Resolution is written only when both axes are positive and finite, always in inches,
        // matching what readResolution gives back.
        if (ok && bitmap.resolutionX > 0.0 && bitmap.resolutionY > 0.0 &&
            std::isfinite(bitmap.resolutionX) && std::isfinite(bitmap.resolutionY)) {
            ok = TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(bitmap.resolutionX)) &&
                 TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(bitmap.resolutionY)) &&
                 TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        // Strips are numbered from 0 and hold rps rows each, the last the remainder; the loop
        // stops at the first short write.
        for (uint32_t first = 0, strip = 0; ok && first < height; first += rps, ++strip) {
            const uint32_t rows = std::min(rps, height - first);
            const tmsize_t bytes = static_cast<tmsize_t>(size_t(rows) * stride);
            // Uncompressed 8-bit samples are copied, never changed in place, so the const
            // bitmap is safe to hand over.
            void* rowData = const_cast<uint8_t*>(bitmap.row(static_cast<int>(first)));
            ok = TIFFWriteEncodedStrip(tif, strip, rowData, bytes) == bytes;
        }
        // TIFFFlush writes out the directory; its failure fails the encode.
        ok = ok && TIFFFlush(tif) == 1;
    }
    // A vector that failed to grow, or an error libtiff only reported, fails the encode even when
    // every call returned success.
    if (!ok || s.writeFailed || m.hasError) {
        setError(error, messageOr(m, "the TIFF could not be written"));
        out.clear();
        return false;
    }
    return true;
}

} // namespace qv

/*
 * Builds TIFF and JPEG files through libtiff and libjpeg and reads them back through the same
 * libraries, so tests can hold the program's own readers and writers against them. writeTiff and
 * encodeJpeg fill each pixel from patternSample16 or patternSample8 according to a TiffLayout or
 * JpegLayout. readTiff and decodeJpeg return what the libraries find in a file as TiffContent or
 * JpegContent, which a test compares with the layout and the pattern. readTiff reads through
 * LibtiffRows, so tiled files come back as rows too. While a LibtiffMessages lives, it gathers
 * libtiff's diagnostics in one shared list, and fakeIccProfile supplies bytes for the icc fields.
 */
#pragma once

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

// Image files made and read with libtiff and libjpeg, the reference implementations our own
// readers and writers are held against. 16-bit samples follow a pattern whose two bytes differ,
// so that a byte-order slip shows.
namespace qv::test::ref {

// A sample value that differs between neighbouring pixels, channels and rows, so that a row or
// channel read from the wrong place shows.
inline uint16_t patternSample16(uint32_t x, uint32_t y, uint32_t c) {
    // Mixes the three coordinates, multiplies, drops the low three bits and keeps the low 16. For
    // x = y = c = 0: 7 * 40503 = 283521, and shifting right by 3 gives 35440 (0x8A70), whose two
    // bytes differ.
    return static_cast<uint16_t>((x * 131u + y * 257u + c * 1009u + 7u) * 40503u >> 3);
}
inline uint8_t patternSample8(uint32_t x, uint32_t y, uint32_t c) {
    // Wraps modulo 256: (1, 0, 0) gives 7, (0, 1, 0) gives 13 and (0, 0, 1) gives 85, so a step in
    // x, y or channel changes the byte.
    return static_cast<uint8_t>(x * 7u + y * 13u + c * 85u);
}

// Describes the file writeTiff makes. The defaults give a 16 x 9, 16-bit, three-sample RGB file in
// one uncompressed little-endian strip. writeTiff writes two-byte samples when bits is 16 and
// single bytes otherwise.
struct TiffLayout {
    uint32_t width = 16;
    uint32_t height = 9;
    uint16_t bits = 16;
    uint16_t samples = 3;
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint32_t rowsPerStrip = 0; // 0: one strip
    bool bigEndian = false;
    float xRes = 0; // 0: no resolution tags
    float yRes = 0;
    uint16_t resUnit = RESUNIT_INCH;
    bool unitAlone = false; // ResolutionUnit without the resolutions
    // Written as the ICC profile tag when it is not empty.
    std::vector<uint8_t> icc;
    bool alpha = false; // the fourth sample is associated alpha
};

// Collects libtiff's warnings and errors while it lives, instead of printing them.
class LibtiffMessages {
public:
    // The list is static, so constructing an instance also clears whatever an outer instance had
    // collected.
    LibtiffMessages() {
        messages().clear();
        // Warnings and errors go to the same collector, so messages() holds both in the order
        // libtiff raised them.
        m_oldWarning = TIFFSetWarningHandler(&LibtiffMessages::collect);
        m_oldError = TIFFSetErrorHandler(&LibtiffMessages::collect);
    }
    // Puts back the handlers found at construction. Nested instances must end in reverse order of
    // creation, or the collector is restored over the original handlers.
    ~LibtiffMessages() {
        TIFFSetWarningHandler(m_oldWarning);
        TIFFSetErrorHandler(m_oldError);
    }
    // A function-local static, so every instance shares one list. Messages stay in it after an
    // instance ends, until the next instance is made.
    static std::vector<std::string>& messages() {
        static std::vector<std::string> all;
        return all;
    }

private:
    // Formats into 512 bytes, so a longer message is cut to 511 characters. A null module becomes
    // an empty prefix.
    static void collect(const char* module, const char* fmt, va_list ap) {
        char buf[512];
        vsnprintf(buf, sizeof buf, fmt, ap);
        messages().push_back(std::string(module ? module : "") + ": " + buf);
    }
    TIFFErrorHandler m_oldWarning;
    TIFFErrorHandler m_oldError;
};

// Writes the layout to path with every sample taken from the pattern. The mode letter picks the
// file's byte order. Returns false when the file cannot be opened or a scanline write fails.
inline bool writeTiff(const std::string& path, const TiffLayout& s) {
    TIFF* t = TIFFOpen(path.c_str(), s.bigEndian ? "wb" : "wl");
    if (!t) {
        return false;
    }
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, s.sampleFormat);
    // A rowsPerStrip of 0 means one strip holding every row: for a height of 9 the tag is 9.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip ? s.rowsPerStrip : s.height);
    // The single ExtraSamples entry marks the last sample as associated alpha, so samples must
    // already count it.
    if (s.alpha) {
        const uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // The Y resolution is written only together with X, so a layout with yRes but no xRes gets
    // neither.
    if (s.xRes > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, s.xRes);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, s.yRes);
    }
    // ResolutionUnit goes with the resolutions, or alone when unitAlone asks for a unit with no
    // resolutions.
    if (s.xRes > 0 || s.unitAlone) {
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, s.resUnit);
    }
    if (!s.icc.empty()) {
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(s.icc.size()), s.icc.data());
    }
    std::vector<uint16_t> map;
    // A palette needs 2^bits map entries per channel. For 8 bits that is 3 * 256 values of i * 97,
    // cut to 16 bits and passed as three consecutive blocks of n.
    if (s.photometric == PHOTOMETRIC_PALETTE) {
        const size_t n = size_t(1) << s.bits;
        map.resize(3 * n);
        for (size_t i = 0; i < 3 * n; ++i) {
            map[i] = static_cast<uint16_t>(i * 97);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    // With separate planes, a row holds one sample per pixel and the whole image is written once
    // per plane. Interleaved files have a single plane of samples-per-pixel values.
    const bool planar = s.planar == PLANARCONFIG_SEPARATE;
    const uint32_t perRow = planar ? 1 : s.samples;
    const uint16_t planes = planar ? s.samples : 1;
    // Row size is width * perRow * bytes per sample; for the defaults, 16 * 3 * 2 = 96 bytes.
    std::vector<uint8_t> row(static_cast<size_t>(s.width) * perRow * (s.bits / 8));
    bool ok = true;
    for (uint16_t plane = 0; plane < planes && ok; ++plane) {
        for (uint32_t y = 0; y < s.height && ok; ++y) {
            for (uint32_t x = 0; x < s.width; ++x) {
                for (uint32_t c = 0; c < perRow; ++c) {
                    // ch is the real channel, so the rows of plane 1 carry channel 1's pattern.
                    const uint32_t ch = planar ? plane : c;
                    const size_t i = static_cast<size_t>(x) * perRow + c;
                    if (s.bits == 16) {
                        const uint16_t v = patternSample16(x, y, ch);
                        // Copied in host byte order. Because the pattern's two bytes differ, a
                        // reader that swaps them gets different values.
                        std::memcpy(row.data() + 2 * i, &v, 2);
                    } else {
                        row[i] = patternSample8(x, y, ch);
                    }
                }
            }
            // The fourth argument is the plane. The loops stop at the first scanline libtiff
            // refuses, and the file is still closed.
            ok = TIFFWriteScanline(t, row.data(), y, plane) == 1;
        }
    }
    TIFFClose(t);
    return ok;
}

// Filled by readTiff. resUnit is libtiff's default when the tag is absent, and hasRes is true only
// when both resolutions are present.
struct TiffContent {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    uint16_t samples = 0;
    float xRes = 0;
    float yRes = 0;
    uint16_t resUnit = 0;
    bool hasRes = false;
    std::vector<uint8_t> icc;
    std::vector<uint16_t> samplesData; // 16-bit files: every sample; 8-bit files: widened by 1
    bool tiled = false;                // libtiff took the file as tiled and read its tiles
};

// The rows of an open file as libtiff reads them: through its scanlines, or, where libtiff takes
// the file as tiled (any tile tag makes it so), through the tiles each band of rows crosses,
// which TIFFReadScanline refuses to read. Rows are TIFFScanlineSize bytes of interleaved samples.
class LibtiffRows {
public:
    // A band of tiles of more than maxBandBytes is not read: tile sizes come from the file.
    explicit LibtiffRows(TIFF* t, uint64_t maxBandBytes = uint64_t(1) << 28)
        : m_t(t), m_tiled(TIFFIsTiled(t) != 0) {
        uint16_t planar = PLANARCONFIG_CONTIG;
        uint16_t samples = 1;
        uint16_t bits = 1;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &m_width);
        TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
        // Strip files need nothing more, since read goes straight to TIFFReadScanline.
        if (!m_tiled) {
            return;
        }
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &m_tileWidth);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &m_tileLength);
        // The sizes are taken as 64-bit values, so large tile tags from the file do not wrap.
        const uint64_t tileBytes = uint64_t(TIFFTileSize64(t));
        const uint64_t rowBytes = uint64_t(TIFFTileRowSize64(t));
        const uint32_t pixelBits = uint32_t(samples) * bits;
        m_pixelBytes = pixelBits / 8;
        // Whole-byte pixels, interleaved, in tiles of whole rows: anything else is not laid out
        // as rows of a scanline.
        if (planar != PLANARCONFIG_CONTIG || pixelBits % 8 != 0 || m_width == 0 ||
            m_tileWidth == 0 || m_tileLength == 0 || rowBytes == 0 ||
            rowBytes != uint64_t(m_tileWidth) * m_pixelBytes ||
            tileBytes != rowBytes * m_tileLength) {
            // m_bandFits stays false, so every read of this file fails rather than copying bytes
            // that are not laid out as a row.
            return;
        }
        m_tileBytes = tileBytes;
        // Tile columns, rounded up: a width of 100 with tiles 32 wide gives 99 / 32 + 1 = 4, the
        // last holding 4 pixels.
        m_columns = (m_width - 1) / m_tileWidth + 1;
        // Compared as tileBytes <= max / columns, so the product tileBytes * columns is never
        // formed. With the default 2^28 and 4 columns, a tile may take up to 67108864 bytes.
        m_bandFits = m_tileBytes <= maxBandBytes / m_columns;
    }

    bool tiled() const { return m_tiled; }

    // Fills row with line y; row must hold TIFFScanlineSize bytes. Returns false when libtiff
    // cannot read the line or the tiled layout was refused. Only one band of tiles is kept, so
    // rows are cheapest asked for in order.
    bool read(uint32_t y, uint8_t* row) {
        if (!m_tiled) {
            return TIFFReadScanline(m_t, row, y, 0) == 1;
        }
        if (!m_bandFits) {
            return false;
        }
        // Start of the band holding y: with tiles 32 rows tall, y = 70 falls in the band at 64,
        // which holds rows 64 to 95.
        const uint32_t top = y - y % m_tileLength;
        // m_bandTop starts at UINT32_MAX, so the first call loads a band. Later rows of the same
        // band reuse the tiles already read.
        if (top != m_bandTop) {
            m_bandTop = top;
            m_band.resize(static_cast<size_t>(m_tileBytes * m_columns));
            // A band counts as read only if every tile returns exactly m_tileBytes. A failure is
            // remembered, so the other rows of that band fail without another attempt.
            m_bandRead = true;
            for (uint32_t c = 0; c < m_columns && m_bandRead; ++c) {
                m_bandRead = TIFFReadTile(m_t, m_band.data() + c * m_tileBytes, c * m_tileWidth,
                                          top, 0, 0) == static_cast<tmsize_t>(m_tileBytes);
            }
        }
        if (!m_bandRead) {
            return false;
        }
        // The offset of row y inside each tile. With tiles 32 wide and 3-byte pixels, y = 70 in
        // band 64 starts 6 * 32 * 3 = 576 bytes in.
        const uint64_t within = uint64_t(y - top) * m_tileWidth * m_pixelBytes;
        for (uint32_t c = 0; c < m_columns; ++c) {
            const uint32_t x = c * m_tileWidth;
            // The last column is cut at the image edge: for width 100, x = 96 copies 4 pixels
            // rather than 32.
            const uint64_t n = std::min<uint64_t>(m_tileWidth, m_width - x) * m_pixelBytes;
            std::memcpy(row + x * m_pixelBytes, m_band.data() + c * m_tileBytes + within, n);
        }
        return true;
    }

private:
    TIFF* m_t;
    bool m_tiled;
    uint32_t m_width = 0;
    uint32_t m_tileWidth = 0;
    uint32_t m_tileLength = 0;
    uint64_t m_pixelBytes = 0;
    uint64_t m_tileBytes = 0;
    uint32_t m_columns = 0;
    bool m_bandFits = false;
    std::vector<uint8_t> m_band;
    uint32_t m_bandTop = UINT32_MAX;
    bool m_bandRead = false;
};

// Reads the tags and every sample of path into out. Returns false if the file cannot be opened or
// a row cannot be read; samplesData then holds only the rows read before.
inline bool readTiff(const std::string& path, TiffContent& out) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) {
        return false;
    }
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &out.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &out.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &out.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &out.samples);
    out.hasRes = TIFFGetField(t, TIFFTAG_XRESOLUTION, &out.xRes) == 1 &&
                 TIFFGetField(t, TIFFTAG_YRESOLUTION, &out.yRes) == 1;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &out.resUnit);
    uint32_t iccLen = 0;
    void* icc = nullptr;
    // The profile buffer belongs to libtiff and is released by TIFFClose, so it is copied now.
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccLen, &icc) == 1 && icc) {
        const uint8_t* p = static_cast<const uint8_t*>(icc);
        out.icc.assign(p, p + iccLen);
    }
    std::vector<uint8_t> row(TIFFScanlineSize(t));
    // Samples per row are width * samples. At 16 bits each sample takes two bytes; at any other
    // depth, one byte.
    const size_t perRow = static_cast<size_t>(out.width) * out.samples;
    out.samplesData.clear();
    // rows reads through the open handle t, which is closed only after the loop.
    LibtiffRows rows(t);
    out.tiled = rows.tiled();
    bool ok = true;
    for (uint32_t y = 0; y < out.height && ok; ++y) {
        ok = rows.read(y, row.data());
        for (size_t i = 0; ok && i < perRow; ++i) {
            if (out.bits == 16) {
                uint16_t v;
                std::memcpy(&v, row.data() + 2 * i, 2);
                out.samplesData.push_back(v);
            } else {
                out.samplesData.push_back(row[i]);
            }
        }
    }
    TIFFClose(t);
    return ok;
}

// Describes the file encodeJpeg makes. The defaults give 16 x 16 RGB at quality 90, with a JFIF
// header of 72 by 72 and density unit 1, dots per inch in JFIF.
struct JpegLayout {
    uint32_t width = 16;
    uint32_t height = 16;
    int components = 3; // 1 grey, 3 RGB, 4 CMYK
    int quality = 90;
    bool jfif = true;
    uint8_t densityUnit = 1;
    uint16_t xDensity = 72;
    uint16_t yDensity = 72;
    std::vector<uint8_t> icc;
    std::vector<uint8_t> app1; // an APP1 body (for instance "Exif\0\0" + TIFF) or empty
};

namespace detail {
// mgr is the first member, so the jpeg_error_mgr pointer libjpeg holds is also the address of the
// whole JpegErr, as jpegErrorExit needs.
struct JpegErr {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
// Replaces libjpeg's error exit with a jump back to the setjmp in the call in progress.
inline void jpegErrorExit(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegErr*>(info->err)->jump, 1);
}
// Drops libjpeg's warnings and trace messages instead of printing them.
inline void jpegSilent(j_common_ptr, int) {}
} // namespace detail

// Encodes the layout into memory. Returns an empty vector when libjpeg reports an error.
inline std::vector<uint8_t> encodeJpeg(const JpegLayout& s) {
    jpeg_compress_struct c;
    detail::JpegErr err;
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = detail::jpegErrorExit;
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // libjpeg errors land here: the compressor is destroyed and any output buffer freed.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        free(mem);
        return {};
    }
    jpeg_create_compress(&c);
    // jpeg_mem_dest allocates mem and updates size as it writes; the buffer is released with free.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = s.width;
    c.image_height = s.height;
    c.input_components = s.components;
    c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 4 ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults needs in_color_space set beforehand, and it resets the JFIF and density
    // fields, so those are set after it.
    jpeg_set_defaults(&c);
    // TRUE keeps the quantisation values within baseline's 8 bits.
    jpeg_set_quality(&c, s.quality, TRUE);
    c.write_JFIF_header = s.jfif ? TRUE : FALSE;
    c.density_unit = s.densityUnit;
    c.X_density = s.xDensity;
    c.Y_density = s.yDensity;
    jpeg_start_compress(&c, TRUE);
    // Markers must be written after jpeg_start_compress and before the first scanline. APP1 is
    // written before the profile's APP2 segments.
    if (!s.app1.empty()) {
        jpeg_write_marker(&c, JPEG_APP0 + 1, s.app1.data(), static_cast<unsigned>(s.app1.size()));
    }
    if (!s.icc.empty()) {
        jpeg_write_icc_profile(&c, s.icc.data(), static_cast<unsigned>(s.icc.size()));
    }
    std::vector<uint8_t> row(static_cast<size_t>(s.width) * s.components);
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            for (int k = 0; k < s.components; ++k) {
                // 8-bit pixels follow the same pattern as writeTiff's 8-bit files.
                row[x * s.components + k] = patternSample8(x, y, k);
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(mem, mem + size);
    free(mem);
    return out;
}

struct JpegContent {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    bool jfif = false;
    uint8_t densityUnit = 0;
    uint16_t xDensity = 0;
    uint16_t yDensity = 0;
    std::vector<uint8_t> icc;
    std::vector<uint16_t> lumaQuant; // the first quantisation table, natural order
    std::vector<uint8_t> pixels;
};

// Decodes data completely and returns false on any libjpeg error, with warnings silenced. data
// must stay alive and unchanged during the call.
inline bool decodeJpeg(const std::vector<uint8_t>& data, JpegContent& out) {
    jpeg_decompress_struct d;
    detail::JpegErr err;
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = detail::jpegErrorExit;
    err.mgr.emit_message = detail::jpegSilent;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data.data(), static_cast<unsigned long>(data.size()));
    // APP2 markers are kept only when asked for before jpeg_read_header; without this,
    // jpeg_read_icc_profile would find nothing.
    jpeg_save_markers(&d, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&d, TRUE);
    out.width = d.image_width;
    out.height = d.image_height;
    out.components = d.num_components;
    out.jfif = d.saw_JFIF_marker;
    out.densityUnit = d.density_unit;
    out.xDensity = d.X_density;
    out.yDensity = d.Y_density;
    // Table 0 is set only when the stream defines it.
    if (d.quant_tbl_ptrs[0]) {
        out.lumaQuant.assign(d.quant_tbl_ptrs[0]->quantval, d.quant_tbl_ptrs[0]->quantval + 64);
    }
    JOCTET* icc = nullptr;
    unsigned int iccLen = 0;
    // libjpeg allocates the joined profile with malloc, so it is freed once it has been copied.
    if (jpeg_read_icc_profile(&d, &icc, &iccLen)) {
        out.icc.assign(icc, icc + iccLen);
        free(icc);
    }
    jpeg_start_decompress(&d);
    const size_t stride = static_cast<size_t>(d.output_width) * d.output_components;
    out.pixels.resize(stride * d.output_height);
    while (d.output_scanline < d.output_height) {
        // One scanline per call, each written at its own offset in pixels.
        JSAMPROW r = out.pixels.data() + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

// A byte string that looks enough like an ICC profile for the libraries to carry it: the size
// in its first four bytes, "acsp" at 36, and a recognisable body.
inline std::vector<uint8_t> fakeIccProfile(size_t size) {
    std::vector<uint8_t> p(size);
    for (size_t i = 0; i < size; ++i) {
        p[i] = static_cast<uint8_t>(i * 31 + 5);
    }
    // Profiles under 40 bytes get no header, being too short to hold the signature at 36; their
    // bytes are i * 31 + 5 modulo 256.
    if (size >= 40) {
        // The size is stored big-endian: 1000 bytes gives 0x00 0x00 0x03 0xE8.
        p[0] = uint8_t(size >> 24);
        p[1] = uint8_t(size >> 16);
        p[2] = uint8_t(size >> 8);
        p[3] = uint8_t(size);
        std::memcpy(p.data() + 36, "acsp", 4);
    }
    return p;
}

} // namespace qv::test::ref

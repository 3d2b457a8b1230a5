/*
 * Builds test inputs as bytes: JPEG and TIFF files whose pixels follow a smooth ramp, small EXIF
 * bodies carrying resolution or orientation, and JPEG marker segments. It also joins byte strings
 * and moves them to and from disk. rampSample supplies each pixel value, so a reader's output can
 * be checked against it without a stored reference. writeTiff goes through a temporary file
 * because libtiff writes to paths, then returns that file's bytes.
 */
#include "support/TestImages.h"

#include "support/TempDir.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <tiffio.h>

namespace qv::test {

// Scales x, y or their sum to the range 0 to 255 across the picture. For a 5 x 3 picture, x = 4, y
// = 0 gives 255, 0 and 4 * 255 / 6 = 170, and 0 for channel 3. A width or height of 1 divides by
// 1, so a single column or row reads 0.
uint8_t rampSample(int x, int y, int channel, int width, int height) {
    const int w = width > 1 ? width - 1 : 1;
    const int h = height > 1 ? height - 1 : 1;
    switch (channel) {
    case 0:
        return static_cast<uint8_t>(x * 255 / w);
    case 1:
        return static_cast<uint8_t>(y * 255 / h);
    case 2:
        return static_cast<uint8_t>((x + y) * 255 / (w + h));
    // A fourth or later channel, such as CMYK's K, runs opposite to channel 0.
    default:
        return static_cast<uint8_t>(255 - x * 255 / w);
    }
}

// Three interleaved bytes per pixel from rampSample. When allocate fails, the bitmap is returned
// with no pixels set.
Bitmap makeRampBitmap(int width, int height) {
    Bitmap b;
    if (!b.allocate(width, height)) {
        return b;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* row = b.row(y);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                row[x * 3 + c] = rampSample(x, y, c, width, height);
            }
        }
    }
    return b;
}

std::vector<uint8_t> writeJpeg(const JpegLayout& layout) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = layout.width;
    cinfo.image_height = layout.height;
    cinfo.input_components = layout.components;
    cinfo.in_color_space = layout.components == 1   ? JCS_GRAYSCALE
                           : layout.components == 4 ? JCS_CMYK
                                                    : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, layout.quality, TRUE);
    // Progression replaces the scan script that jpeg_set_defaults chose, so it must come after it.
    if (layout.progressive) {
        jpeg_simple_progression(&cinfo);
    }
    cinfo.write_JFIF_header = layout.jfif ? TRUE : FALSE;
    cinfo.density_unit = layout.densityUnit;
    cinfo.X_density = layout.densityX;
    cinfo.Y_density = layout.densityY;
    jpeg_start_compress(&cinfo, TRUE);
    // The EXIF body goes out as APP1 right after start, before the profile's APP2 segments and any
    // scanline.
    if (!layout.exif.empty()) {
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, layout.exif.data(),
                          static_cast<unsigned>(layout.exif.size()));
    }
    if (!layout.icc.empty()) {
        jpeg_write_icc_profile(&cinfo, layout.icc.data(), static_cast<unsigned>(layout.icc.size()));
    }
    std::vector<uint8_t> row(static_cast<size_t>(layout.width) * layout.components);
    for (int y = 0; y < layout.height; ++y) {
        for (int x = 0; x < layout.width; ++x) {
            for (int c = 0; c < layout.components; ++c) {
                // Each component gets its own ramp, so the pixels can be checked against
                // rampSample after decoding.
                row[x * layout.components + c] = rampSample(x, y, c, layout.width, layout.height);
            }
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The file is made inside a TempDir and read back before the folder is removed at return. Returns
// empty bytes when libtiff cannot open the file.
std::vector<uint8_t> writeTiff(const TiffLayout& layout) {
    TempDir dir;
    const std::string path = dir.file("t.tif");
    // b or l chooses the byte order, and a trailing 8 asks libtiff for BigTIFF.
    const std::string mode = std::string(layout.bigEndian ? "wb" : "wl") + (layout.bigTiff ? "8" : "");
    TIFF* t = TIFFOpen(path.c_str(), mode.c_str());
    if (!t) {
        return {};
    }
    const int bytes = layout.bitsPerSample / 8;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG,
                 layout.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, layout.compression);
    // Each extra sample is marked unassociated alpha, and sample() fills it with 255.
    if (layout.extraSamples > 0) {
        std::vector<uint16_t> kinds(layout.extraSamples, EXTRASAMPLE_UNASSALPHA);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, layout.extraSamples, kinds.data());
    }
    // With JPEG compression of YCbCr, JPEGCOLORMODE_RGB lets libtiff take RGB rows and convert
    // them itself.
    if (layout.compression == COMPRESSION_JPEG && layout.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
    }
    if (layout.resolutionX > 0.0f) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, layout.resolutionX);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, layout.resolutionY);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, layout.resolutionUnit);
    }
    if (!layout.icc.empty()) {
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(layout.icc.size()),
                     layout.icc.data());
    }
    auto sample = [&](int x, int y, int s, uint8_t* to) {
        // The first samples - extraSamples samples carry the ramp and the rest get 255: with 4
        // samples and 1 extra, sample 3 is opaque.
        const uint8_t v = s < layout.samples - layout.extraSamples
                              ? rampSample(x, y, s, layout.width, layout.height)
                              : 255;
        for (int b = 0; b < bytes; ++b) {
            to[b] = v; // 16-bit samples: v * 257 in either byte order
        }
    };
    const int planes = layout.planar ? layout.samples : 1;
    const int perPixel = layout.planar ? 1 : layout.samples;
    if (layout.tiled) {
        const int ts = layout.tileSize;
        TIFFSetField(t, TIFFTAG_TILEWIDTH, ts);
        TIFFSetField(t, TIFFTAG_TILELENGTH, ts);
        std::vector<uint8_t> tile(static_cast<size_t>(ts) * ts * perPixel * bytes);
        for (int p = 0; p < planes; ++p) {
            for (int ty = 0; ty < layout.height; ty += ts) {
                for (int tx = 0; tx < layout.width; tx += ts) {
                    // Cleared for each tile, so the part past the picture's right or bottom edge
                    // is 0 rather than left over from the previous tile.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int y = ty; y < std::min(ty + ts, layout.height); ++y) {
                        for (int x = tx; x < std::min(tx + ts, layout.width); ++x) {
                            for (int s = 0; s < perPixel; ++s) {
                                // Byte offset in the tile: row y - ty of ts pixels, then column x
                                // - tx, then sample s.
                                const size_t at =
                                    ((size_t(y - ty) * ts + (x - tx)) * perPixel + s) * bytes;
                                sample(x, y, layout.planar ? p : s, &tile[at]);
                            }
                        }
                    }
                    TIFFWriteTile(t, tile.data(), tx, ty, 0, static_cast<uint16_t>(p));
                }
            }
        }
    } else {
        // Strip files take rowsPerStrip as given and write every row of each plane by scanline.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
        std::vector<uint8_t> row(static_cast<size_t>(layout.width) * perPixel * bytes);
        for (int p = 0; p < planes; ++p) {
            for (int y = 0; y < layout.height; ++y) {
                for (int x = 0; x < layout.width; ++x) {
                    for (int s = 0; s < perPixel; ++s) {
                        sample(x, y, layout.planar ? p : s,
                               &row[(size_t(x) * perPixel + s) * bytes]);
                    }
                }
                TIFFWriteScanline(t, row.data(), y, static_cast<uint16_t>(p));
            }
        }
    }
    TIFFClose(t);
    return readBytes(path);
}

// Builds an EXIF APP1 body with one little-endian TIFF directory: XResolution (282) and
// YResolution (283) as rationals x/1 and y/1, and ResolutionUnit (296) as a SHORT.
std::vector<uint8_t> makeExifResolution(uint32_t x, uint32_t y, uint16_t unit) {
    std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    };
    // Offsets are relative to the TIFF header (byte 6): directory at 8 with 3 entries
    // (2 + 36 bytes) and the next-directory link (4), then the two rationals at 50 and 58.
    u16(3);
    u16(282), u16(5), u32(1), u32(50);
    u16(283), u16(5), u32(1), u32(58);
    // A SHORT fits in the entry's value field: the unit fills the first two bytes and zero pads
    // the other two.
    u16(296), u16(3), u32(1), u16(unit), u16(0);
    // No next directory.
    u32(0);
    // Denominator 1, so x = 300 reads back as exactly 300.
    u32(x), u32(1);
    u32(y), u32(1);
    return b;
}

// A minimal EXIF body with one Orientation entry. Only the low byte of orientation is stored, so
// values above 255 lose their high byte.
std::vector<uint8_t> makeExifOrientation(uint16_t orientation) {
    return {'E', 'x', 'i', 'f', 0, 0,                   // name
            'I', 'I', 42, 0, 8, 0, 0, 0,                // little-endian TIFF, IFD at 8
            1, 0,                                       // one entry
            0x12, 0x01, 3, 0, 1, 0, 0, 0,               // 274, SHORT, count 1
            static_cast<uint8_t>(orientation), 0, 0, 0, // value
            0, 0, 0, 0};                                // no next IFD
}

// Builds marker 0xFF code followed by a big-endian length that counts the two length bytes and the
// body but not the marker: a 14-byte body gives 16 (0x00 0x10). A body must be at most 65533 bytes
// to fit the 16-bit length.
std::vector<uint8_t> jpegSegment(uint8_t code, const std::vector<uint8_t>& body) {
    const size_t length = body.size() + 2;
    std::vector<uint8_t> seg = {0xFF, code, static_cast<uint8_t>(length >> 8),
                                static_cast<uint8_t>(length)};
    seg.insert(seg.end(), body.begin(), body.end());
    return seg;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t>& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Creates or truncates the file, then returns false when opening or writing failed.
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace qv::test

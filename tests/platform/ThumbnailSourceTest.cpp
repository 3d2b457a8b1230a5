/*
 * Exercises decodeThumbnailSource and the Bitmap helpers it relies on. TIFFs and JPEGs written by
 * test builders are decoded into RGB bitmaps no wider or taller than 160, and each pixel is
 * compared with the ramp sample at its nearest source pixel. The cases cover strip and tile
 * layouts, planar data, compression, 16-bit samples and EXIF orientation. Damaged or unsupported
 * files must fail with an empty bitmap and an error. A child process run with a 64 MiB heap cap
 * shows that hostile tile sizes are refused without being allocated. Last come applyOrientation's
 * eight turns and reducedSize's proportions.
 */
#include "platform/codec/BitmapOps.h"
#include "platform/codec/ThumbnailSource.h"

#include "support/ReadProbe.h"
#include "support/TempDir.h"
#include "support/TestImages.h"
#include "support/TiffBuilder.h"

#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace qv {
namespace {

using test::rampSample;

// Every pixel of the reduced picture is the ramp at its nearest-neighbour source pixel.
void expectSampledRamp(const Bitmap& b, int srcW, int srcH, bool grey, int tolerance) {
    // Uses the same nearestSource mapping as the decoder for both axes. For grey sources every
    // channel is compared with sample 0, and the first difference over the tolerance stops the
    // test.
    for (int j = 0; j < b.height(); ++j) {
        for (int k = 0; k < b.width(); ++k) {
            const int sx = nearestSource(srcW, b.width(), k);
            const int sy = nearestSource(srcH, b.height(), j);
            for (int c = 0; c < 3; ++c) {
                const int want = rampSample(sx, sy, grey ? 0 : c, srcW, srcH);
                const int got = b.row(j)[3 * k + c];
                ASSERT_LE(std::abs(got - want), tolerance)
                    << "pixel " << k << "," << j << " sample " << c;
            }
        }
    }
}

TEST(ThumbnailSource, TiffLayoutsGiveTheSampledPicture) {
    struct Case {
        const char* name;
        test::TiffLayout layout;
        int wantW, wantH;
        bool grey;
    };
    // Every uncompressed layout uses 7-row strips, so strip edges cut across the sampled rows.
    auto tiff = [](int w, int h, int bits, int samples, int photometric, bool planar) {
        test::TiffLayout l;
        l.width = w;
        l.height = h;
        l.bitsPerSample = bits;
        l.samples = samples;
        l.photometric = photometric;
        l.planar = planar;
        l.rowsPerStrip = 7;
        return l;
    };
    // The longer side is scaled to 160 with the ratio kept. So 90 x 400 gives 36 x 160
    // (90·160/400), and 480 x 160 gives 160 x 53 (53.3). A 100 x 50 source is smaller than 160 and
    // stays as it is.
    const Case cases[] = {
        {"8-bit RGB landscape", tiff(320, 200, 8, 3, 2, false), 160, 100, false},
        {"16-bit RGB gives the high byte", tiff(320, 240, 16, 3, 2, false), 160, 120, false},
        {"16-bit planar RGB portrait", tiff(90, 400, 16, 3, 2, true), 36, 160, false},
        {"8-bit grey fills R, G and B", tiff(100, 50, 8, 1, 1, false), 100, 50, true},
        {"16-bit grey", tiff(480, 160, 16, 1, 1, false), 160, 53, true},
        {"RGB with alpha", tiff(200, 200, 8, 4, 2, false), 160, 160, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TiffLayout layout = c.layout;
        // A fourth sample is written as an extra sample, so the decoder must skip it rather than
        // take it as colour.
        if (layout.samples == 4) {
            layout.extraSamples = 1;
        }
        const std::vector<uint8_t> file = test::writeTiff(layout);
        Bitmap out;
        std::string error;
        ASSERT_TRUE(decodeThumbnailSource(file.data(), file.size(), 160, out, &error)) << error;
        EXPECT_EQ(out.width(), c.wantW);
        EXPECT_EQ(out.height(), c.wantH);
        expectSampledRamp(out, layout.width, layout.height, c.grey, 0);
    }
}

// Compressed strips cannot be entered at any row: every compression, depth and layout gives
// its picture, each sample within the codec's own error.
TEST(ThumbnailSource, CompressedTiffsGiveTheSampledPicture) {
    struct Case {
        const char* name;
        int compression;
        int bits;
        int rowsPerStrip; // 0: tiled
        int photometric;
        int tolerance;
        bool planar = false;
    };
    // JPEG cases allow an error of 12 levels per sample for the lossy codec, and the others must
    // match exactly. A rowsPerStrip of 0 selects 64 x 64 tiles, and 1000 puts all 250 rows in one
    // strip.
    const Case cases[] = {
        {"LZW 8-bit, 7-row strips", COMPRESSION_LZW, 8, 7, PHOTOMETRIC_RGB, 0},
        {"LZW 16-bit, one strip", COMPRESSION_LZW, 16, 1000, PHOTOMETRIC_RGB, 0},
        {"Deflate 8-bit, 64-row strips", COMPRESSION_ADOBE_DEFLATE, 8, 64, PHOTOMETRIC_RGB, 0},
        {"Deflate 16-bit, 16-row strips", COMPRESSION_ADOBE_DEFLATE, 16, 16, PHOTOMETRIC_RGB, 0},
        {"PackBits 8-bit, 33-row strips", COMPRESSION_PACKBITS, 8, 33, PHOTOMETRIC_RGB, 0},
        {"PackBits 16-bit, one strip", COMPRESSION_PACKBITS, 16, 1000, PHOTOMETRIC_RGB, 0},
        {"JPEG 8-bit RGB, 16-row strips", COMPRESSION_JPEG, 8, 16, PHOTOMETRIC_RGB, 12},
        {"JPEG 8-bit YCbCr, 64-row strips", COMPRESSION_JPEG, 8, 64, PHOTOMETRIC_YCBCR, 12},
        {"LZW 8-bit tiles", COMPRESSION_LZW, 8, 0, PHOTOMETRIC_RGB, 0},
        {"Deflate 16-bit tiles", COMPRESSION_ADOBE_DEFLATE, 16, 0, PHOTOMETRIC_RGB, 0},
        {"JPEG 8-bit tiles", COMPRESSION_JPEG, 8, 0, PHOTOMETRIC_RGB, 12},
        {"LZW 16-bit planar tiles", COMPRESSION_LZW, 16, 0, PHOTOMETRIC_RGB, 0, true},
        {"PackBits 8-bit planar strips", COMPRESSION_PACKBITS, 8, 24, PHOTOMETRIC_RGB, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TiffLayout layout;
        layout.width = 330;
        layout.height = 250;
        layout.bitsPerSample = c.bits;
        layout.compression = c.compression;
        layout.photometric = c.photometric;
        layout.tiled = c.rowsPerStrip == 0;
        layout.planar = c.planar;
        layout.tileSize = 64;
        layout.rowsPerStrip = c.rowsPerStrip;
        const std::vector<uint8_t> file = test::writeTiff(layout);
        ASSERT_FALSE(file.empty());
        Bitmap out;
        std::string error;
        ASSERT_TRUE(decodeThumbnailSource(file.data(), file.size(), 160, out, &error)) << error;
        EXPECT_EQ(out.width(), 160);
        // A 330 x 250 source scaled to 160 wide gives 250·160/330 = 121.2, so the height is 121.
        EXPECT_EQ(out.height(), 121);
        expectSampledRamp(out, layout.width, layout.height, false, c.tolerance);
    }
}

// A 16-bit TIFF whose high and low bytes differ, which the ramp fixtures (v x 257) cannot show.
std::string writeWideTiff(const std::string& path, int samples, const std::vector<uint16_t>& px,
                          int width, int height) {
    // Writes one row per strip; px is row-major with width·samples values per row, and row y is
    // copied out before TIFFWriteScanline writes it.
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    for (int y = 0; y < height; ++y) {
        std::vector<uint16_t> row(px.begin() + y * width * samples,
                                  px.begin() + (y + 1) * width * samples);
        TIFFWriteScanline(t, row.data(), y, 0);
    }
    TIFFClose(t);
    return path;
}

TEST(ThumbnailSource, SixteenBitSamplesGiveTheirHighByte) {
    test::TempDir dir;
    Bitmap rgb;
    ASSERT_TRUE(decodeThumbnailSourceFile(
        writeWideTiff(dir.file("rgb.tif"), 3, {0x12FF, 0x3400, 0x56AB, 0xFF01, 0x0080, 0x7F7F}, 2, 1),
        160, rgb));
    ASSERT_EQ(rgb.width(), 2);
    // Only the high byte of each sample is kept, with no rounding: 0x12FF gives 0x12, not 0x13,
    // and 0xFF01 gives 0xFF.
    const uint8_t wantRgb[] = {0x12, 0x34, 0x56, 0xFF, 0x00, 0x7F};
    EXPECT_EQ(std::vector<uint8_t>(rgb.row(0), rgb.row(0) + 6),
              std::vector<uint8_t>(std::begin(wantRgb), std::end(wantRgb)));

    Bitmap grey;
    ASSERT_TRUE(decodeThumbnailSourceFile(
        writeWideTiff(dir.file("grey.tif"), 1, {0xA0FF, 0x0BFF}, 1, 2), 160, grey));
    ASSERT_EQ(grey.height(), 2);
    // The one grey sample is copied to R, G and B of its pixel, on both rows.
    const uint8_t wantGrey[] = {0xA0, 0xA0, 0xA0, 0x0B, 0x0B, 0x0B};
    EXPECT_EQ(std::vector<uint8_t>({grey.row(0)[0], grey.row(0)[1], grey.row(0)[2],
                                    grey.row(1)[0], grey.row(1)[1], grey.row(1)[2]}),
              std::vector<uint8_t>(std::begin(wantGrey), std::end(wantGrey)));
}

TEST(ThumbnailSource, JpegIsDecodedReducedWithinTheCodecsError) {
    struct Case {
        int width, height, components;
        int wantW, wantH;
    };
    // 700 x 300 comes out as 160 x 69, since 300·160/700 is 68.57. A 120 x 90 source is under the
    // limit and keeps its size.
    const Case cases[] = {
        {1280, 960, 3, 160, 120}, // DCT scale 1/8 exactly
        {700, 300, 3, 160, 69},   // scale 2/8 then sampled down
        {120, 90, 3, 120, 90},    // small: full size
        {400, 200, 1, 160, 80},   // greyscale widened to RGB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.components);
        test::JpegLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        layout.components = c.components;
        layout.quality = 100;
        const std::vector<uint8_t> file = test::writeJpeg(layout);
        Bitmap out;
        std::string error;
        ASSERT_TRUE(decodeThumbnailSource(file.data(), file.size(), 160, out, &error)) << error;
        EXPECT_EQ(out.width(), c.wantW);
        EXPECT_EQ(out.height(), c.wantH);
        // A DCT-scaled pixel averages its block; the ramp moves at most a few levels across it.
        const int slope = 255 * 8 / std::min(c.width, c.height) + 6;
        expectSampledRamp(out, c.width, c.height, c.components == 1, slope);
    }
}

TEST(ThumbnailSource, ExifOrientationTurnsTheJpegUpright) {
    test::JpegLayout layout;
    layout.width = 64;
    layout.height = 32;
    layout.quality = 100;
    layout.exif = test::makeExifOrientation(6); // stored turned left: shown turned right
    const std::vector<uint8_t> file = test::writeJpeg(layout);
    Bitmap out;
    ASSERT_TRUE(decodeThumbnailSource(file.data(), file.size(), 160, out));
    // Orientation 6 turns the stored 64 x 32 picture into 32 x 64.
    ASSERT_EQ(out.width(), 32);
    ASSERT_EQ(out.height(), 64);
    // The stored top-left corner (red 0) lands top-right; the stored top-right (red 255) lands
    // bottom-right.
    EXPECT_LT(out.row(0)[3 * 31], 20);
    EXPECT_GT(out.row(63)[3 * 31], 235);
}

TEST(ThumbnailSource, DamagedAndForeignFilesFailEmpty) {
    test::JpegLayout jpeg;
    jpeg.width = 300;
    jpeg.height = 200;
    std::vector<uint8_t> truncatedJpeg = test::writeJpeg(jpeg);
    // Cutting the bytes in half leaves a stream that starts validly and ends early, so the decoder
    // must notice the end rather than read past it.
    truncatedJpeg.resize(truncatedJpeg.size() / 2);
    test::TiffLayout tiff;
    tiff.width = 300;
    tiff.height = 200;
    std::vector<uint8_t> truncatedTiff = test::writeTiff(tiff);
    truncatedTiff.resize(truncatedTiff.size() / 2);
    test::JpegLayout cmyk = jpeg;
    cmyk.components = 4;
    // A four-component JPEG must be refused like the damaged files.
    const std::vector<uint8_t> cmykJpeg = test::writeJpeg(cmyk);
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    const std::vector<uint8_t>* files[] = {&truncatedJpeg, &truncatedTiff, &cmykJpeg, &text};
    for (const std::vector<uint8_t>* file : files) {
        Bitmap out;
        std::string error;
        EXPECT_FALSE(decodeThumbnailSource(file->data(), file->size(), 160, out, &error));
        // A failure must leave out empty and set a non-empty error.
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(error.empty());
    }
    Bitmap out;
    EXPECT_FALSE(decodeThumbnailSourceFile("/nonexistent/picture.jpg", 160, out));
}

// A thumbnail decodes only the tiles its columns fall in, within the bound of one tile of the
// full-size decoder: a few hundred bytes that declare tiles of 1024 x 1024 across a width of a
// million pixels (3 GB for a band of them) cost no memory of that size, while a wide image of
// sound tiles still gives its picture.
TEST(ThumbnailSource, HugeTilesAcrossAHugeWidthCostNoMemoryOfTheirSize) {
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t height;
        uint32_t tileSide;
        const char* outcome;
    };
    // The first is within the pixels a picture may have (2^28); only its band is not.
    const Case cases[] = {
        {"tiles of 1024 x 1024 across a million pixels", 1u << 20, 256, 1024, "refused"},
        {"tiles of 16 x 16 across 20,000 pixels", 20000, 16, 16, "read"},
    };
    test::TempDir dir;
    const std::string path = dir.file("tiled.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t height = c.height;
        // Tiles across are rounded up: 2^20/1024 gives 1024 tiles, and 20000/16 gives 1250.
        const uint32_t across = (c.width + c.tileSide - 1) / c.tileSide;
        const uint32_t tileBytes = c.tileSide * c.tileSide * 3;
        test::TiffBuilder b(false);
        // Sound tiles are written whole only where they are small; the huge ones point at a
        // few bytes, as a hostile file's would.
        const bool whole = uint64_t(across) * tileBytes <= (uint64_t(8) << 20);
        std::vector<test::TiffBuilder::Value> offsets;
        std::vector<test::TiffBuilder::Value> counts;
        // In the huge case every tile offset points at one shared 16-byte blob and every byte
        // count says 16. In the small case each tile gets its own blob, filled with its index cut
        // to a byte.
        const int shared = whole ? -1 : b.addBlob(std::vector<uint8_t>(16, 0x40));
        for (uint32_t t = 0; t < across; ++t) {
            const int blob = whole ? b.addBlob(std::vector<uint8_t>(tileBytes, uint8_t(t))) : shared;
            offsets.push_back({0, blob});
            counts.push_back({whole ? tileBytes : 16u});
        }
        // These are the standard TIFF tags for width, length, bits per sample, compression (1,
        // none), photometric (2, RGB), samples per pixel, tile width and length, tile offsets and
        // tile byte counts. Types 3 and 4 are SHORT and LONG.
        b.longEntry(256, c.width);
        b.longEntry(257, height);
        b.entry(258, 3, {{8}, {8}, {8}});
        b.shortEntry(259, 1);
        b.shortEntry(262, 2);
        b.shortEntry(277, 3);
        b.longEntry(322, c.tileSide);
        b.longEntry(323, c.tileSide);
        b.entry(324, 4, offsets);
        b.entry(325, 4, counts);
        ASSERT_TRUE(test::writeBytes(path, b.build(test::TiffBuilder::Placement::DataFirst)));
        const test::ProbeReport report = test::runReadProbe(
            test::probeProgram("thumbnail_probe"), "thumbnail", path, 64ull << 20);
        ASSERT_TRUE(report.ran);
        EXPECT_FALSE(report.overCap) << "needed " << report.peakBytes << " bytes";
        EXPECT_EQ(report.outcome, c.outcome);
    }
}

TEST(BitmapOps, EveryOrientationMapsTheCornersUpright) {
    // A 3 x 2 picture whose pixels carry their own index in red.
    Bitmap src;
    ASSERT_TRUE(src.create(3, 2));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            src.row(y)[3 * x] = static_cast<uint8_t>(y * 3 + x);
        }
    }
    struct Case {
        int orientation;
        int w, h;
        uint8_t rows[6]; // red of the upright picture, row by row
    };
    // In the 3 x 2 source, pixel value = y·3 + x. For orientation 6 the output is 2 x 3, and its
    // first row is {3, 0}: the left column read from the bottom up. Orientations 5 to 8 swap width
    // and height, and 0 is treated like 1.
    const Case cases[] = {
        {1, 3, 2, {0, 1, 2, 3, 4, 5}}, {2, 3, 2, {2, 1, 0, 5, 4, 3}},
        {3, 3, 2, {5, 4, 3, 2, 1, 0}}, {4, 3, 2, {3, 4, 5, 0, 1, 2}},
        {5, 2, 3, {0, 3, 1, 4, 2, 5}}, {6, 2, 3, {3, 0, 4, 1, 5, 2}},
        {7, 2, 3, {5, 2, 4, 1, 3, 0}}, {8, 2, 3, {2, 5, 1, 4, 0, 3}},
        {0, 3, 2, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        Bitmap out;
        ASSERT_TRUE(applyOrientation(src, c.orientation, out));
        ASSERT_EQ(out.width(), c.w);
        ASSERT_EQ(out.height(), c.h);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(out.row(i / c.w)[3 * (i % c.w)], c.rows[i]) << "pixel " << i;
        }
    }
}

TEST(BitmapOps, ReducedSizeKeepsTheProportion) {
    struct Case {
        int w, h, max, wantW, wantH;
    };
    // Both sides scale by the same factor, so 4000 x 3000 gives 160 x 120. 10000 x 1 still keeps
    // one row, and a zero width gives 0 x 0.
    const Case cases[] = {
        {4000, 3000, 160, 160, 120}, {3000, 4000, 160, 120, 160}, {500, 500, 160, 160, 160},
        {100, 60, 160, 100, 60},     {10000, 1, 160, 160, 1},    {0, 10, 160, 0, 0},
    };
    for (const Case& c : cases) {
        const PixelSize s = reducedSize(c.w, c.h, c.max);
        EXPECT_EQ(s.width, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.wantH) << c.w << "x" << c.h;
    }
}

} // namespace
} // namespace qv

// Writes the seed corpus of the imageload fuzz target: small JPEG and TIFF files in the layouts
// the decoder handles. Run once from the repository root; the output is committed.
//
//   g++ -std=c++20 -Isrc -Itests tests/fuzz/tools/make_image_seeds.cpp \
//       tests/support/TestImages.cpp src/platform/codec/*.cpp -ljpeg -ltiff \
//       -o /tmp/make_image_seeds && /tmp/make_image_seeds tests/fuzz/corpus/imageload

#include "support/TestImages.h"

#include <cstdio>
#include <string>
#include <tiffio.h>

using qv::test::JpegLayout;
using qv::test::TiffLayout;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    auto save = [&](const char* name, const std::vector<uint8_t>& bytes) {
        if (!qv::test::writeBytes(dir + "/" + name, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", name);
        }
    };

    JpegLayout j;
    j.width = 9;
    j.height = 7;
    j.quality = 50;
    j.densityUnit = 1;
    j.densityX = j.densityY = 300;
    save("baseline.jpg", qv::test::writeJpeg(j));
    j.progressive = true;
    j.icc = std::vector<uint8_t>(40, 7);
    save("progressive.jpg", qv::test::writeJpeg(j));
    JpegLayout e;
    e.width = e.height = 8;
    e.quality = 30;
    e.jfif = false;
    e.exif = qv::test::makeExifResolution(72, 72, 2);
    save("exif.jpg", qv::test::writeJpeg(e));

    TiffLayout t;
    t.width = 6;
    t.height = 5;
    t.rowsPerStrip = 2;
    t.resolutionX = t.resolutionY = 72.0f;
    save("strips.tif", qv::test::writeTiff(t));
    t.bigEndian = true;
    t.planar = true;
    t.icc = std::vector<uint8_t>(24, 3);
    save("planar.tif", qv::test::writeTiff(t));
    TiffLayout tiles;
    tiles.width = tiles.height = 20;
    tiles.tiled = true;
    tiles.compression = COMPRESSION_LZW;
    save("tiles-lzw.tif", qv::test::writeTiff(tiles));
    TiffLayout ycc;
    ycc.width = ycc.height = 16;
    ycc.compression = COMPRESSION_JPEG;
    ycc.photometric = PHOTOMETRIC_YCBCR;
    ycc.rowsPerStrip = 16;
    save("ycbcr-jpeg.tif", qv::test::writeTiff(ycc));
    return 0;
}

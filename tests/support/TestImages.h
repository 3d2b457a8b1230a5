#pragma once

#include "platform/codec/Bitmap.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Image files for tests, written with libjpeg and libtiff directly (not through the codec under
// test), with a pixel pattern the tests can recompute.
namespace qv::test {

// Smooth ramps: red across, green down, blue along the diagonal. Smooth enough that a JPEG at
// high quality returns it within a few levels.
uint8_t rampSample(int x, int y, int channel, int width, int height);

// A bitmap filled with rampSample.
Bitmap makeRampBitmap(int width, int height);

struct JpegLayout {
    int width = 16;
    int height = 16;
    int components = 3; // 1 greyscale, 3 YCbCr, 4 CMYK
    int quality = 95;
    bool progressive = false;
    bool jfif = true;
    uint8_t densityUnit = 0; // JFIF: 0 none, 1 inch, 2 cm
    uint16_t densityX = 1;
    uint16_t densityY = 1;
    std::vector<uint8_t> exif; // APP1 body, written when not empty
    std::vector<uint8_t> icc;  // written as APP2 chunks when not empty
};
std::vector<uint8_t> writeJpeg(const JpegLayout& layout);

struct TiffLayout {
    int width = 16;
    int height = 16;
    int bitsPerSample = 8;
    int samples = 3;
    int extraSamples = 0; // counted in samples
    int photometric = 2;  // RGB
    bool planar = false;
    bool tiled = false;
    int tileSize = 16;
    int compression = 1; // none
    int rowsPerStrip = 5;
    bool bigEndian = false;
    bool bigTiff = false;
    float resolutionX = 0.0f; // written with resolutionUnit when > 0
    float resolutionY = 0.0f;
    int resolutionUnit = 2;
    std::vector<uint8_t> icc;
};
// Samples come from rampSample (channel index = sample index, extra samples 255).
std::vector<uint8_t> writeTiff(const TiffLayout& layout);

// An EXIF APP1 body ("Exif\0\0" + a little-endian TIFF directory) holding XResolution,
// YResolution and ResolutionUnit.
std::vector<uint8_t> makeExifResolution(uint32_t x, uint32_t y, uint16_t unit);

// An EXIF APP1 body holding only the Orientation tag.
std::vector<uint8_t> makeExifOrientation(uint16_t orientation);

// A JPEG marker segment: the marker, the length word (body plus two) and the body.
std::vector<uint8_t> jpegSegment(uint8_t code, const std::vector<uint8_t>& body);

// The parts one after another.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts);

std::vector<uint8_t> readBytes(const std::string& path);
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace qv::test

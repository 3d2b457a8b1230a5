#pragma once

#include "platform/codec/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The JPEG and TIFF codec of the platform layer, over libjpeg-turbo and libtiff.
//
// Decoding gives the 8-bit RGB raster of Bitmap, never anything else: a decoder answers false for
// a picture it cannot give as 8-bit RGB without guessing (greyscale, CMYK, palette, alpha, 16-bit
// samples), and for any damaged or truncated file. Neither library can end the process or write
// to the terminal from here: libjpeg's fatal errors return through the wrapper and libtiff's
// messages go to handlers installed on each handle. Every function is safe to call from several
// threads at once on different data.
namespace qv {

class HeaderFile;

enum class ImageFormat { Unknown, Jpeg, Tiff };

enum class ColourModel { Unknown, Rgb, Grey, Cmyk, Indexed, Lab, Other };

// What a file's header says, without decoding pixels.
struct ImageInfo {
    ImageFormat format = ImageFormat::Unknown;
    int width = 0;
    int height = 0;
    int bitsPerSample = 0;
    int samplesPerPixel = 0; // all samples, extra samples included
    bool hasAlpha = false;   // TIFF extra samples (any kind counts)
    ColourModel colourModel = ColourModel::Unknown;
    // TIFF: Compression (259) and PhotometricInterpretation (262) as stored (Compression
    // defaults to 1); JPEG files: 0 and -1.
    int compression = 0;
    int photometric = -1;
    // Dots per inch, 0 when the file gives none. JPEG: the JFIF density when its unit is inch or
    // centimetre, else the EXIF XResolution/YResolution. TIFF: XResolution/YResolution, taken as
    // centimetres only when ResolutionUnit is 3. ResolutionUnit 1 (no absolute unit), in TIFF or
    // EXIF, states no resolution: 0.
    double resolutionX = 0.0;
    double resolutionY = 0.0;
    bool hasIccProfile = false;
};

// Files larger than this are not read into memory for decoding.
inline constexpr uint64_t kMaxEncodedFileBytes = uint64_t(2) << 30;

// JPEG by its SOI marker FF D8 FF; TIFF by "II*\0", "MM\0*" or the BigTIFF forms.
ImageFormat sniffImageFormat(const uint8_t* data, size_t size);

// Header facts of a JPEG or TIFF held in memory (the first TIFF directory). False for anything
// else and for a header that cannot be read.
bool probeImage(const uint8_t* data, size_t size, ImageInfo& info, std::string* error = nullptr);
// The same for a file, reading no more of it than the header needs.
bool probeImageFile(const std::string& path, ImageInfo& info, std::string* error = nullptr);
// The same for a file already open: a JPEG's header is read through the file's buffer, a TIFF's
// first directory through the file's own libtiff handle.
bool probeImageFile(HeaderFile& file, ImageInfo& info, std::string* error = nullptr);

// Decodes a JPEG, or the first directory of a TIFF, into out (replacing whatever it held). On
// failure out is empty and error (when given) says why.
bool decodeImage(const uint8_t* data, size_t size, Bitmap& out, std::string* error = nullptr);
// Reads the whole file (at most kMaxEncodedFileBytes) and decodes it.
bool decodeImageFile(const std::string& path, Bitmap& out, std::string* error = nullptr);

// Reads a whole regular file into out; false when it cannot be opened or read, or is larger than
// maxBytes.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out,
                   uint64_t maxBytes = kMaxEncodedFileBytes);

} // namespace qv

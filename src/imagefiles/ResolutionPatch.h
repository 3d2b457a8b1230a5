#pragma once

#include <cstdint>
#include <vector>

// The encoders do not take the resolution from the caller, so a written JPEG or TIFF gets it
// patched into its bytes afterwards. Both patches work on the whole file held in memory.
namespace qv {

// The compression factor of a JPEG quality step 0 ... 4: (quality x 50 / 4 + 50) / 100 with the
// first division an integer one, so 0.50, 0.62, 0.75, 0.87, 1.00.
double jpegCompressionFactor(int quality);

// A resolution in dots per inch as a whole number in [lo, hi]: the fraction cut off, NaN and
// values below lo giving lo, values above hi giving hi.
uint32_t resolutionToUInt32(float dpi);
uint16_t resolutionToUInt16(float dpi);

// When the file starts with the JFIF APP0 segment (FF D8, FF E0, "JFIF\0"), sets its version to
// 1.02, its density unit to dots per inch and its densities to dpiX and dpiY (big-endian, at
// bytes 14 and 16). The major version byte stays. False, with the bytes unchanged, for a file
// without that segment.
bool patchJpegDensity(std::vector<uint8_t>& jpeg, float dpiX, float dpiY);

// Sets XResolution and YResolution of the first directory of a classic TIFF (either byte
// order) to {dpiX, 1} and {dpiY, 1} with ResolutionUnit inch.
//
// RATIONAL entries already there are overwritten where they stand and the length does not
// change. Missing ones (and ResolutionUnit when the resolution is inserted and it is missing)
// are inserted among the entries in ascending tag order, their values placed right after the
// directory's next-directory link; everything from there on moves, and every offset in the file
// that pointed into the moved part follows it: the values of entries that do not fit their
// field, strip, tile and other offset tables, the pointers to Exif, GPS, interoperability and
// sub-directories and the directories they reach, and the next-directory links.
//
// False, with the bytes unchanged, when the header or a directory cannot be read, or when an
// offset would no longer fit its field.
bool patchTiffResolution(std::vector<uint8_t>& tiff, float dpiX, float dpiY);

} // namespace qv

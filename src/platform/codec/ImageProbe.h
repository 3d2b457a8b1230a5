#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Header facts of JPEG and TIFF files that classification and profile extraction need beyond
// what the codec's probe reports. Nothing here decodes pixels; library errors become false
// results and nothing is printed.
namespace qv {

class HeaderFile;

// How a TIFF's first directory stores its samples.
struct TiffSampleLayout {
    int planarConfig = 1; // 1 interleaved (chunky), 2 separate planes
    int sampleFormat = 1; // 1 unsigned integer, 2 signed, 3 floating point, 4 undefined
};

// False when the file is not a readable TIFF.
bool probeTiffSampleLayout(const std::string& path, TiffSampleLayout& layout);
// The same for a file open for its header, through the file's own libtiff handle.
bool probeTiffSampleLayout(HeaderFile& file, TiffSampleLayout& layout);

// The ICC profile embedded in a JPEG (its APP2 "ICC_PROFILE" chunks) or in the first directory
// of a TIFF (tag 34675), whatever the depth of its samples. False, with out untouched, when the
// file cannot be read, holds no profile, or is not a picture: a JPEG whose scans do not decode
// whole, a TIFF whose strips or tiles lie outside the file or do not decode.
bool readEmbeddedProfile(const std::string& path, std::vector<uint8_t>& out);

// The same profile as far as the file's header tells it, without decoding a pixel: a JPEG's
// APP2 chunks before its first scan, a TIFF's tag from its first directory. Costs a few reads
// however large the picture, and one per 64 KB of whatever a JPEG holds between its segments;
// a file whose pixels are damaged still gives its profile here.
bool readHeaderProfile(const std::string& path, std::vector<uint8_t>& out);
// The same for a file already open: a JPEG's header is walked through the file's buffer and a
// TIFF's directory read through the file's own libtiff handle, so that what an earlier reader
// of the header read is not read again.
bool readHeaderProfile(HeaderFile& file, std::vector<uint8_t>& out);

} // namespace qv

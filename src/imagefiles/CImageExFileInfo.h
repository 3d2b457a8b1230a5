#pragma once

#include "imagefiles/CImageEx.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

// Classification of image files (CImageEx::GetFileInfo, defined with these helpers) and the
// small TIFF/EXIF/JFIF resolution reader of the Mac OS X 10.3 path.

// True on Mac OS X 10.3, where classification takes the older path. Set once at start-up; on
// this platform it stays false and the older path is never taken.
extern std::atomic<bool> g_OSPanther;

namespace qv {

// Format codes of _tagImageExFileInfo::format.
enum ImageFileFormat : int {
    kImageFormatTiff16 = 1,     // uncompressed 16-bit RGB TIFF, read by CTiffFile
    kImageFormatTiff8 = 2,      // uncompressed 8-bit RGB TIFF, read by the platform bitmap
    kImageFormatJpeg = 3,       // JPEG or another RGB image the platform bitmap decodes
    kImageFormatDng = 4,        // reserved, never produced
    kImageFormatRaw = 5,        // reserved, never produced
    kImageFormatUnsupported = 6 // the value before classification
};

// The resolution given to a file that states none, so that every classified file can be saved
// again (the 16-bit writer refuses a resolution of 0).
inline constexpr float kDefaultResolutionDpi = 72.0f;

} // namespace qv

// One 12-byte TIFF directory entry as ReadTag reads it: `value` is the inline value of a BYTE or
// SHORT entry, else the 4-byte value or offset.
struct _TAG_TYPE {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
};

// 2 for a file starting with FF D8 (JPEG), 1 for one starting with "II" or "MM" (TIFF), 0 for
// anything else or a file that cannot be read.
int getImageType(const char* path);

// A 16-bit or 32-bit value from the current position, little-endian when order is 0x4949 ("II"),
// big-endian otherwise. A failed read gives 0 and leaves the stream's end or error flag set.
uint16_t fget2(FILE* f, uint16_t order);
uint32_t fget4(FILE* f, uint16_t order);

// Reads one 12-byte entry; false when the file ends first.
bool ReadTag(_TAG_TYPE* tag, FILE* f, uint16_t order);

// The RATIONAL at base + tag->value as numerator / denominator (0 for a zero denominator or a
// value that cannot be read); the file position is restored.
double getRational(const _TAG_TYPE* tag, FILE* f, long base, uint16_t order);

// Finds the TIFF structure in the first 4 KB of a file (a TIFF's header, or the TIFF header of
// a JPEG's EXIF segment at an even offset) and writes its resolution as "<dpi> DPI" (one
// decimal) into out[0] and out[1]. out points to two strings or is null; nothing is written when
// no resolution is found.
void getTiffTagInfo(const char* path, std::string* out);

// The resolution text of a TIFF (getTiffTagInfo) or JPEG file into out[0] (horizontal) and
// out[1] (vertical): for a JPEG the JFIF horizontal density, else the EXIF resolution, else 350.
void exifInfo(const char* path, std::string* out);

#pragma once

#include "platform/codec/Bitmap.h"
#include "platform/codec/ImageCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Decodes the first directory of a TIFF with three 8-bit unsigned samples a pixel, RGB or YCbCr,
// in strips or tiles, chunky or planar, with any compression libtiff reads. Orientation is not
// applied (rows come in stored order). Resolution and ICC profile (tag 34675) are carried on
// the bitmap.
bool decodeTiff(const uint8_t* data, size_t size, Bitmap& out, std::string* error = nullptr);

// A reduced decode of the first directory for small pictures: at most maxSide pixels on the
// longer side, sampled by nearest neighbour. Grey and RGB in 8 or 16 bits are read row by row
// (the high byte of 16-bit samples, grey spread over R, G and B); what decodeTiff reads is also
// accepted. orientation receives the Orientation tag (1 to 8); the pixels are left as stored.
bool decodeTiffReduced(const uint8_t* data, size_t size, int maxSide, Bitmap& out,
                       int& orientation, std::string* error = nullptr);

bool probeTiff(const uint8_t* data, size_t size, ImageInfo& info, std::string* error = nullptr);
// The same for a file open for its header, through the file's own libtiff handle.
bool probeTiffFile(HeaderFile& file, ImageInfo& info, std::string* error = nullptr);

// Encodes the bitmap as a big-endian ("MM") baseline TIFF: one directory, uncompressed chunky
// RGB in strips of about 64 KB, the ICC profile (tag 34675) when the bitmap has one, and
// XResolution/YResolution with ResolutionUnit inch only when the bitmap has a resolution.
bool encodeTiff(const Bitmap& bitmap, std::vector<uint8_t>& out, std::string* error = nullptr);

} // namespace qv

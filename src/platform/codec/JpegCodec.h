#pragma once

#include "platform/codec/Bitmap.h"
#include "platform/codec/ImageCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Accepts 8-bit baseline, extended and progressive JPEGs with three components (YCbCr or RGB).
// Corrupt entropy-coded data and a file that ends before the last row count as failures, not as
// pictures with a grey bottom. The resolution (JFIF density, else EXIF) and the ICC profile
// (APP2 "ICC_PROFILE" chunks) are carried on the bitmap.
bool decodeJpeg(const uint8_t* data, size_t size, Bitmap& out, std::string* error = nullptr);

// A reduced decode for small pictures: the smallest DCT scale (1/8 to 8/8) that keeps the longer
// side at least minLongSide (the full size when the image is smaller). Greyscale files are
// accepted and come out with R = G = B. orientation receives the EXIF Orientation (1 to 8, 1
// when absent); the pixels are left as stored. No resolution or profile is carried.
bool decodeJpegScaled(const uint8_t* data, size_t size, int minLongSide, Bitmap& out,
                      int& orientation, std::string* error = nullptr);

// Decodes at 1/scaleDenom of the full size (1, 2, 4 or 8) through libjpeg's DCT scaling, which
// costs a fraction of a full decode when only a smaller picture is needed. Each side becomes
// reducedJpegSide of the full one.
bool decodeJpegReduced(const uint8_t* data, size_t size, int scaleDenom, Bitmap& out,
                       std::string* error = nullptr);
bool isJpegScaleDenominator(int scaleDenom);
// libjpeg rounds a scaled side up; 0 for a side or scale it cannot give.
int reducedJpegSide(int side, int scaleDenom);

bool probeJpeg(const uint8_t* data, size_t size, ImageInfo& info, std::string* error = nullptr);
// The same from a file open for its header, read through its buffer: what the header read
// leaves there serves the next reader of the header.
bool probeJpegFile(HeaderFile& file, ImageInfo& info, std::string* error = nullptr);

// Encodes the bitmap as a baseline JFIF JPEG: the JFIF APP0 segment comes first and records the
// bitmap's resolution in dots per inch (density 1:1 with no unit when the bitmap has none),
// followed by the bitmap's ICC profile, if any, in APP2 chunks. compressionFactor runs from 0
// (smallest) to 1 (best) and maps to libjpeg quality round(factor x 100) within 1 ... 100; from
// quality 90 up the chroma is not subsampled.
bool encodeJpeg(const Bitmap& bitmap, double compressionFactor, std::vector<uint8_t>& out,
                std::string* error = nullptr);

} // namespace qv

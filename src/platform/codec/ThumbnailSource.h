#pragma once

#include "platform/codec/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// Longest side of the source the list's thumbnails are sampled from.
inline constexpr int kThumbnailSourceSide = 160;

// A small upright picture of a JPEG or TIFF for the image list: at most maxSide pixels on the
// longer side, 8-bit RGB, the file's orientation applied. JPEGs are decoded at a reduced DCT
// scale, TIFFs row by row; 16-bit samples give their high byte and grey fills R, G and B.
// False, with out empty, for anything else and for a damaged or truncated file.
bool decodeThumbnailSource(const uint8_t* data, size_t size, int maxSide, Bitmap& out,
                           std::string* error = nullptr);
bool decodeThumbnailSourceFile(const std::string& path, int maxSide, Bitmap& out,
                               std::string* error = nullptr);

} // namespace qv

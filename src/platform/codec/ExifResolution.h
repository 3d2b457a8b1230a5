#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Reads XResolution (282), YResolution (283) and ResolutionUnit (296) from the first directory
// of the TIFF structure inside a JPEG APP1 "Exif" segment (data points at the segment body,
// starting with "Exif\0\0"). Resolutions are given in dots per inch (centimetres converted when
// the unit is 3). False, with x and y untouched, when the segment is not EXIF, holds neither
// resolution, or gives ResolutionUnit 1 (no absolute unit: the numbers are only an aspect ratio). Every offset is checked against the segment's length.
bool exifResolution(const uint8_t* data, size_t size, double& x, double& y);

} // namespace qv

/*
 * Turns a JPEG or TIFF in memory, or a file read whole into memory, into a small upright RGB
 * bitmap. The format is sniffed from the bytes; JPEGs are decoded scaled and then sampled down,
 * while TIFFs are sampled as they are read. The orientation each decoder reports is applied last,
 * so the decoders themselves only ever produce the stored, unrotated picture.
 */
#include "platform/codec/ThumbnailSource.h"

#include "platform/codec/BitmapOps.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/JpegCodec.h"
#include "platform/codec/TiffCodec.h"

#include <vector>

namespace qv {

bool decodeThumbnailSource(const uint8_t* data, size_t size, int maxSide, Bitmap& out,
                           std::string* error) {
    // Cleared first so that every early return, including a maxSide of 0 or less, leaves out
    // empty.
    out.reset();
    if (maxSide <= 0) {
        if (error) {
            *error = "no room for a picture";
        }
        return false;
    }
    Bitmap stored;
    int orientation = 1;
    bool ok = false;
    switch (sniffImageFormat(data, size)) {
    case ImageFormat::Jpeg: {
        Bitmap scaled;
        // The scaled decode is then sampled by reduceNearest, so the result is held to maxSide
        // whatever size the scaled decode came out at.
        ok = decodeJpegScaled(data, size, maxSide, scaled, orientation, error) &&
             reduceNearest(scaled, maxSide, stored);
        break;
    }
    case ImageFormat::Tiff:
        ok = decodeTiffReduced(data, size, maxSide, stored, orientation, error);
        break;
    default:
        if (error) {
            *error = "neither a JPEG nor a TIFF";
        }
        return false;
    }
    if (!ok) {
        return false;
    }
    // Orientation 1 is already upright: the stored picture is moved into out without a copy or a
    // second buffer.
    if (orientation == 1) {
        out = std::move(stored);
        return true;
    }
    // applyOrientation writes into out from stored; its failure is reported as lack of memory.
    if (!applyOrientation(stored, orientation, out)) {
        if (error) {
            *error = "not enough memory for the picture";
        }
        return false;
    }
    return true;
}

bool decodeThumbnailSourceFile(const std::string& path, int maxSide, Bitmap& out,
                               std::string* error) {
    // Cleared before the read, so a file that cannot be read also leaves out empty.
    out.reset();
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, bytes)) {
        if (error) {
            *error = "the file cannot be read";
        }
        return false;
    }
    return decodeThumbnailSource(bytes.data(), bytes.size(), maxSide, out, error);
}

} // namespace qv

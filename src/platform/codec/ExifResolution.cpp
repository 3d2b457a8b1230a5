/*
 * Checks the six-byte EXIF name, hands the remaining bytes to TiffMemoryReader, then scans the
 * entries of its first directory for the two resolution rationals and the unit. The values found
 * are scaled to dots per inch.
 */
#include "platform/codec/ExifResolution.h"

#include "platform/codec/TiffDirectory.h"

#include <cstring>
#include <vector>

namespace qv {
namespace {

constexpr uint8_t kExifName[6] = {'E', 'x', 'i', 'f', 0, 0};

constexpr uint16_t kTagXResolution = 282;
constexpr uint16_t kTagYResolution = 283;
constexpr uint16_t kTagResolutionUnit = 296;
constexpr uint16_t kUnitNone = 1;
constexpr uint16_t kUnitInch = 2;
constexpr uint16_t kUnitCentimetre = 3;

} // namespace

bool exifResolution(const uint8_t* data, size_t size, double& x, double& y) {
    if (!data || size < sizeof kExifName || std::memcmp(data, kExifName, sizeof kExifName)) {
        return false;
    }
    TiffMemoryReader tiff(data + sizeof kExifName, size - sizeof kExifName);
    std::vector<TiffEntry> entries;
    if (!tiff.readHeader() || !tiff.readDirectory(tiff.firstDirectory(), entries)) {
        return false;
    }
    double res[2] = {0.0, 0.0};
    bool found[2] = {false, false};
    // Without a ResolutionUnit entry the values count as inches, TIFF's default unit.
    uint16_t unit = kUnitInch;
    for (const TiffEntry& e : entries) {
        uint32_t num = 0, den = 0;
        // An entry whose rational cannot be read or has a zero denominator is skipped and so
        // counts as not found. A later entry for the same tag overwrites an earlier one.
        if ((e.tag == kTagXResolution || e.tag == kTagYResolution) &&
            tiff.rational(e, num, den) && den != 0) {
            const int k = e.tag == kTagXResolution ? 0 : 1;
            res[k] = double(num) / double(den);
            found[k] = true;
        } else if (e.tag == kTagResolutionUnit && e.type == kTiffShort) {
            unit = tiff.order().get16(e.field);
        }
    }
    if ((!found[0] && !found[1]) || unit == kUnitNone) {
        return false;
    }
    // Example: unit 3 with XResolution 118/1 gives 118 x 2.54 = 299.72 dots per inch. Any unit
    // other than 1 or 3 is taken as inches.
    const double scale = unit == kUnitCentimetre ? 2.54 : 1.0;
    // A missing axis comes out as 0 while the other one is still set.
    x = found[0] ? res[0] * scale : 0.0;
    y = found[1] ? res[1] * scale : 0.0;
    return true;
}

} // namespace qv

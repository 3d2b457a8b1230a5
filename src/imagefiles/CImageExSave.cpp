// Writing a bitmap as JPEG or TIFF with resolution and ICC profile, and reading the profile
// embedded in an image file.
#include "imagefiles/CImageEx.h"

#include "imagefiles/ResolutionPatch.h"
#include "platform/SafeSave.h"
#include "platform/codec/ImageProbe.h"
#include "platform/codec/JpegCodec.h"
#include "platform/codec/TiffCodec.h"

#include <string_view>

namespace {

constexpr int kTypeTiff = 2;

} // namespace

int CImageEx::SaveEx(const char* path, float dpiX, float dpiY, int type, int quality,
                     const std::vector<unsigned char>& icc) {
    if (!path || !m_pImageRep || m_pImageRep->empty()) {
        return 0;
    }
    // The profile stays on the bitmap afterwards; an empty one keeps what the bitmap has.
    if (!icc.empty()) {
        m_pImageRep->iccProfile = icc;
    }
    std::vector<uint8_t> bytes;
    if (type == kTypeTiff) {
        if (!qv::encodeTiff(*m_pImageRep, bytes)) {
            return 0;
        }
        // An encoder output whose directory cannot be read is written as it is.
        qv::patchTiffResolution(bytes, dpiX, dpiY);
    } else {
        if (!qv::encodeJpeg(*m_pImageRep, qv::jpegCompressionFactor(quality), bytes)) {
            return 0;
        }
        // Without the JFIF segment first the file is written as it is.
        qv::patchJpegDensity(bytes, dpiX, dpiY);
    }
    // The old file stays until the new one is complete; a failed write leaves no trace.
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return qv::writeFileAtomically(path, data) ? 1 : 0;
}

bool CImageEx::ExtractProfile(const char* path, std::vector<unsigned char>& out) {
    if (!CheckExt(path)) {
        return false;
    }
    std::vector<uint8_t> profile;
    if (!qv::readEmbeddedProfile(path, profile)) {
        return false;
    }
    out = std::move(profile);
    return true;
}

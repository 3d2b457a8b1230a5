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

bool CImageEx::EncodeEx(float dpiX, float dpiY, int type, int quality,
                        const std::vector<unsigned char>& icc, std::vector<uint8_t>& out) {
    if (!m_pImageRep || m_pImageRep->empty()) {
        return false;
    }
    // The profile stays on the bitmap afterwards; an empty one keeps what the bitmap has.
    if (!icc.empty()) {
        m_pImageRep->iccProfile = icc;
    }
    out.clear();
    if (type == kTypeTiff) {
        if (!qv::encodeTiff(*m_pImageRep, out)) {
            return false;
        }
        // An encoder output whose directory cannot be read is written as it is.
        qv::patchTiffResolution(out, dpiX, dpiY);
    } else {
        if (!qv::encodeJpeg(*m_pImageRep, qv::jpegCompressionFactor(quality), out)) {
            return false;
        }
        // Without the JFIF segment first the file is written as it is.
        qv::patchJpegDensity(out, dpiX, dpiY);
    }
    return true;
}

int CImageEx::SaveEx(const char* path, float dpiX, float dpiY, int type, int quality,
                     const std::vector<unsigned char>& icc) {
    std::vector<uint8_t> bytes;
    if (!path || !EncodeEx(dpiX, dpiY, type, quality, icc, bytes)) {
        return 0;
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

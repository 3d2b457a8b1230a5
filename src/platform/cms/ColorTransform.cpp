#include "platform/cms/ColorTransform.h"

#include <lcms2.h>

#include <limits>
#include <new>

namespace qv {

namespace {

cmsUInt32Number lcmsFormat(ColorTransform::PixelFormat f) {
    return f == ColorTransform::PixelFormat::Rgb8 ? TYPE_RGB_8 : TYPE_RGB_16;
}

std::size_t bytesPerPixel(ColorTransform::PixelFormat f) {
    return f == ColorTransform::PixelFormat::Rgb8 ? 3 : 6;
}

void deleteTransform(void* t) {
    if (t != nullptr) {
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t));
    }
}

std::shared_ptr<void> own(cmsHTRANSFORM t) {
    if (t == nullptr) {
        return {};
    }
    try {
        return std::shared_ptr<void>(t, deleteTransform);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// The one-pixel cache is the only thing a transform writes while it runs; without it a
// built transform can be shared by threads.
constexpr cmsUInt32Number kTransformFlags = cmsFLAGS_NOCACHE;

} // namespace

ColorTransform ColorTransform::create(const IccProfile& sourceProfile,
                                      const IccProfile& destinationProfile, PixelFormat in,
                                      PixelFormat out, Intent intent) {
    ColorTransform result;
    // LittleCMS decodes the tags it uses inside the profile it is given; private copies keep
    // the callers' profiles byte-exact, and bring raw-written tags into a readable state.
    IccProfile source = sourceProfile.clone();
    IccProfile destination = destinationProfile.clone();
    if (!source.isValid() || !destination.isValid()) {
        return result;
    }
    auto* src = static_cast<cmsHPROFILE>(source.handle());
    auto* dst = static_cast<cmsHPROFILE>(destination.handle());
    if (cmsGetColorSpace(src) != cmsSigRgbData || cmsGetColorSpace(dst) != cmsSigRgbData) {
        return result;
    }
    cmsUInt32Number lcmsIntent = INTENT_PERCEPTUAL;
    if (intent == Intent::FromSource) {
        // A hostile header may hold any number; unknown intents fall back to perceptual.
        cmsUInt32Number fromHeader = cmsGetHeaderRenderingIntent(src);
        lcmsIntent = fromHeader <= INTENT_ABSOLUTE_COLORIMETRIC ? fromHeader : INTENT_PERCEPTUAL;
    } else {
        lcmsIntent = static_cast<cmsUInt32Number>(intent);
    }
    result.m_transform = own(
        cmsCreateTransform(src, lcmsFormat(in), dst, lcmsFormat(out), lcmsIntent, kTransformFlags));
    result.m_in = in;
    result.m_out = out;
    return result;
}

ColorTransform ColorTransform::fromDeviceLink(const IccProfile& linkProfile, PixelFormat in,
                                              PixelFormat out) {
    ColorTransform result;
    IccProfile link = linkProfile.clone();
    if (!link.isValid()) {
        return result;
    }
    cmsHPROFILE h = static_cast<cmsHPROFILE>(link.handle());
    if (cmsGetDeviceClass(h) != cmsSigLinkClass || cmsGetColorSpace(h) != cmsSigRgbData ||
        cmsGetPCS(h) != cmsSigRgbData) {
        return result;
    }
    cmsHPROFILE profiles[1] = {h};
    result.m_transform = own(cmsCreateMultiprofileTransform(
        profiles, 1, lcmsFormat(in), lcmsFormat(out), INTENT_PERCEPTUAL, kTransformFlags));
    result.m_in = in;
    result.m_out = out;
    return result;
}

bool ColorTransform::apply(const void* in, void* out, std::size_t pixels) const {
    if (!isValid()) {
        return false;
    }
    if (pixels == 0) {
        return true;
    }
    if (in == nullptr || out == nullptr) {
        return false;
    }
    auto* t = static_cast<cmsHTRANSFORM>(m_transform.get());
    auto* src = static_cast<const unsigned char*>(in);
    auto* dst = static_cast<unsigned char*>(out);
    // LittleCMS counts pixels in 32 bits; longer runs go in pieces.
    constexpr std::size_t kChunk = std::numeric_limits<cmsUInt32Number>::max() / 8;
    while (pixels > 0) {
        std::size_t n = pixels < kChunk ? pixels : kChunk;
        cmsDoTransform(t, src, dst, static_cast<cmsUInt32Number>(n));
        src += n * bytesPerPixel(m_in);
        dst += n * bytesPerPixel(m_out);
        pixels -= n;
    }
    return true;
}

bool ColorTransform::applyRows(const void* in, std::size_t inStride, void* out,
                               std::size_t outStride, std::size_t width, std::size_t rows) const {
    if (!isValid()) {
        return false;
    }
    if (width == 0 || rows == 0) {
        return true;
    }
    if (in == nullptr || out == nullptr || inStride < width * bytesPerPixel(m_in) ||
        outStride < width * bytesPerPixel(m_out)) {
        return false;
    }
    auto* src = static_cast<const unsigned char*>(in);
    auto* dst = static_cast<unsigned char*>(out);
    for (std::size_t y = 0; y < rows; ++y) {
        apply(src + y * inStride, dst + y * outStride, width);
    }
    return true;
}

} // namespace qv

#pragma once

// Matrix/TRC profiles of the common RGB spaces made by LittleCMS, in the two forms profiles are
// met in: version 2 with the real media white in 'wtpt', and version 4 with D50 there and the
// white kept only in the chromatic adaptation ('chad').

#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace qv::test {

enum class IccForm { V2, V4 };

struct RgbSpace {
    const char* name;
    cmsCIExyY white;
    cmsCIExyYTRIPLE primaries;
    int curveType;  // LittleCMS parametric type
    double params[5];
};

constexpr cmsCIExyY kWhiteD65{0.3127, 0.3290, 1.0};
constexpr cmsCIExyY kWhiteD50{0.3457, 0.3585, 1.0};

inline const RgbSpace kSrgbSpace{"sRGB",
                                 kWhiteD65,
                                 {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}},
                                 4,
                                 {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045}};
inline const RgbSpace kAdobeRgbSpace{"Adobe RGB",
                                     kWhiteD65,
                                     {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}},
                                     1,
                                     {563.0 / 256.0}};
inline const RgbSpace kDisplayP3Space{"Display P3",
                                      kWhiteD65,
                                      {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}},
                                      4,
                                      {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045}};
inline const RgbSpace kProPhotoSpace{"ProPhoto",
                                     kWhiteD50,
                                     {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}},
                                     1,
                                     {1.8}};

// The serialised profile, of class 'mntr'; empty when LittleCMS fails.
inline std::vector<uint8_t> lcmsRgbProfile(const RgbSpace& space, IccForm form) {
    std::vector<uint8_t> bytes;
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, space.curveType, space.params);
    if (curve == nullptr) {
        return bytes;
    }
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&space.white, &space.primaries, curves);
    cmsFreeToneCurve(curve);
    if (h == nullptr) {
        return bytes;
    }
    if (form == IccForm::V2) {
        // The older convention: the media white as it is, no adaptation tag.
        cmsSetProfileVersion(h, 2.1);
        cmsCIEXYZ white;
        cmsxyY2XYZ(&white, &space.white);
        cmsWriteTag(h, cmsSigMediaWhitePointTag, &white);
        cmsWriteTag(h, cmsSigChromaticAdaptationTag, nullptr);
    } else {
        cmsSetProfileVersion(h, 4.3);
    }
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(h, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(h, bytes.data(), &size)) {
            bytes.clear();
        }
    }
    cmsCloseProfile(h);
    return bytes;
}

// LittleCMS's relative-colorimetric conversion of 8-bit RGB between two profiles, without its
// optimisations (the reference, not the fast path).
inline std::vector<uint8_t> lcmsRelative8(const std::vector<uint8_t>& from,
                                          const std::vector<uint8_t>& to,
                                          const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out(rgb.size());
    cmsHPROFILE src = cmsOpenProfileFromMem(from.data(), cmsUInt32Number(from.size()));
    cmsHPROFILE dst = cmsOpenProfileFromMem(to.data(), cmsUInt32Number(to.size()));
    cmsHTRANSFORM t = src && dst ? cmsCreateTransform(src, TYPE_RGB_8, dst, TYPE_RGB_8,
                                                      INTENT_RELATIVE_COLORIMETRIC,
                                                      cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE)
                                 : nullptr;
    if (t) {
        cmsDoTransform(t, rgb.data(), out.data(), cmsUInt32Number(rgb.size() / 3));
        cmsDeleteTransform(t);
    } else {
        out.clear();
    }
    if (src) cmsCloseProfile(src);
    if (dst) cmsCloseProfile(dst);
    return out;
}

// The same through a middle profile, held in 16 bits in between: what an image shows after it
// was brought into a working space (and clipped to its gamut there).
inline std::vector<uint8_t> lcmsRelative8Via(const std::vector<uint8_t>& from,
                                             const std::vector<uint8_t>& via,
                                             const std::vector<uint8_t>& to,
                                             const std::vector<uint8_t>& rgb) {
    const std::size_t pixels = rgb.size() / 3;
    std::vector<uint16_t> middle(rgb.size());
    std::vector<uint8_t> out(rgb.size());
    cmsHPROFILE a = cmsOpenProfileFromMem(from.data(), cmsUInt32Number(from.size()));
    cmsHPROFILE b = cmsOpenProfileFromMem(via.data(), cmsUInt32Number(via.size()));
    cmsHPROFILE c = cmsOpenProfileFromMem(to.data(), cmsUInt32Number(to.size()));
    const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    cmsHTRANSFORM first = a && b ? cmsCreateTransform(a, TYPE_RGB_8, b, TYPE_RGB_16,
                                                      INTENT_RELATIVE_COLORIMETRIC, flags)
                                 : nullptr;
    cmsHTRANSFORM second = b && c ? cmsCreateTransform(b, TYPE_RGB_16, c, TYPE_RGB_8,
                                                       INTENT_RELATIVE_COLORIMETRIC, flags)
                                  : nullptr;
    if (first && second) {
        cmsDoTransform(first, rgb.data(), middle.data(), cmsUInt32Number(pixels));
        cmsDoTransform(second, middle.data(), out.data(), cmsUInt32Number(pixels));
    } else {
        out.clear();
    }
    if (first) cmsDeleteTransform(first);
    if (second) cmsDeleteTransform(second);
    for (cmsHPROFILE h : {a, b, c}) {
        if (h) cmsCloseProfile(h);
    }
    return out;
}

}  // namespace qv::test

#pragma once

#include "platform/cms/IccProfile.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

// A LittleCMS colour transform, built once from two profiles (or one device link) and then
// applied to whole rows of RGB pixels. Pixels are interleaved R, G, B in host byte order:
// 3 x uint16_t each for Rgb16, 3 x uint8_t for Rgb8.
//
// A built transform is immutable and may be applied from several threads at once: it is made
// without LittleCMS's one-pixel cache (cmsFLAGS_NOCACHE), the only state a transform would
// otherwise change while it runs. Copies share the same transform. The profiles are read from
// private copies, so the transform neither changes them nor needs them afterwards; profiles
// with raw-written tags may be passed straight after writing.
class ColorTransform {
public:
    enum class PixelFormat { Rgb16, Rgb8 };

    // ICC rendering intents; FromSource takes the intent in the source profile's header, as a
    // colour world between two profiles does.
    enum class Intent {
        Perceptual = 0,
        RelativeColorimetric = 1,
        Saturation = 2,
        AbsoluteColorimetric = 3,
        FromSource = -1
    };

    ColorTransform() = default;

    // An invalid result (isValid() false) when either profile is invalid, is not an RGB
    // profile, or LittleCMS cannot join them.
    static ColorTransform create(const IccProfile& source, const IccProfile& destination,
                                 PixelFormat in = PixelFormat::Rgb16,
                                 PixelFormat out = PixelFormat::Rgb16,
                                 Intent intent = Intent::FromSource);

    // The transform `create` makes, for showing pictures. Between two matrix/TRC profiles
    // (relative or perceptual intent, no tables in either) it runs through tables of the two
    // profiles' curves around their joined matrix, about ten times faster than LittleCMS's
    // exact evaluation (which LittleCMS keeps for linear 16-bit input), and within a quarter of
    // an 8-bit step of it, deep shadows included: the tables are checked against it when they
    // are built. Any other pair, or tables that do not pass, give the transform `create` makes.
    static ColorTransform createForDisplay(const IccProfile& source,
                                           const IccProfile& destination,
                                           PixelFormat in = PixelFormat::Rgb16,
                                           PixelFormat out = PixelFormat::Rgb16,
                                           Intent intent = Intent::FromSource);

    // A transform through one RGB-to-RGB device-link profile.
    static ColorTransform fromDeviceLink(const IccProfile& link,
                                         PixelFormat in = PixelFormat::Rgb16,
                                         PixelFormat out = PixelFormat::Rgb16);

    bool isValid() const { return m_transform != nullptr; }
    // True when the transform runs through the tables of createForDisplay.
    bool isTabulated() const { return m_tables != nullptr; }
    explicit operator bool() const { return isValid(); }
    PixelFormat inputFormat() const { return m_in; }
    PixelFormat outputFormat() const { return m_out; }

    // Converts `pixels` pixels from `in` to `out` (both in the formats given at creation; the
    // two may be the same buffer when the formats match). False, touching nothing, when the
    // transform is invalid or a pointer is null with pixels > 0.
    bool apply(const void* in, void* out, std::size_t pixels) const;

    // Converts `rows` rows of `width` pixels; the strides are the byte distances between rows.
    bool applyRows(const void* in, std::size_t inStride, void* out, std::size_t outStride,
                   std::size_t width, std::size_t rows) const;

    struct ShaperTables;

private:
    static ColorTransform make(const IccProfile& source, const IccProfile& destination,
                               PixelFormat in, PixelFormat out, Intent intent, bool tabulate);

    std::shared_ptr<void> m_transform;
    std::shared_ptr<const ShaperTables> m_tables;
    PixelFormat m_in = PixelFormat::Rgb16;
    PixelFormat m_out = PixelFormat::Rgb16;
};

} // namespace qv

#include "platform/cms/ColorTransform.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>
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

// Header fields are read from the profile's own header bytes: LittleCMS hands them out as
// enumerations, which cannot hold every number a hostile file may carry.
constexpr std::size_t kClassOffset = 12;
constexpr std::size_t kColorSpaceOffset = 16;
constexpr std::size_t kPcsOffset = 20;

uint32_t headerField(const IccProfile& profile, std::size_t offset) {
    return readBE32(profile.header().data() + offset);
}

// The one-pixel cache is the only thing a transform writes while it runs; without it a
// built transform can be shared by threads.
constexpr cmsUInt32Number kTransformFlags = cmsFLAGS_NOCACHE;

cmsUInt32Number resolveIntent(cmsHPROFILE source, ColorTransform::Intent intent) {
    if (intent != ColorTransform::Intent::FromSource) {
        return static_cast<cmsUInt32Number>(intent);
    }
    // A hostile header may hold any number; unknown intents fall back to perceptual.
    const cmsUInt32Number fromHeader = cmsGetHeaderRenderingIntent(source);
    return fromHeader <= INTENT_ABSOLUTE_COLORIMETRIC ? fromHeader : INTENT_PERCEPTUAL;
}

// Below 1/256 a display curve such as x^(1/2.2) rises so steeply from 0 that one 16-bit step
// of linear light there is almost two 8-bit steps of output: there it is tabulated finer.
constexpr float kFineTop = 1.0f / 256.0f;
constexpr int kFineSteps = 16384;
constexpr float kFineScale = kFineSteps / kFineTop;

// How far (in 16-bit output steps) the tables may stray from LittleCMS's own evaluation at
// the points checked before they are used: a quarter of an 8-bit step.
constexpr int kTableTolerance16 = 64;
constexpr int kTableTolerance8 = 1;

std::shared_ptr<cmsToneCurve> ownCurve(cmsToneCurve* c) {
    if (c == nullptr) {
        return {};
    }
    try {
        return std::shared_ptr<cmsToneCurve>(c, cmsFreeToneCurve);
    } catch (const std::bad_alloc&) {
        cmsFreeToneCurve(c);
        return {};
    }
}

bool readColorants(cmsHPROFILE h, double m[3][3]) {
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                     cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, tags[c]));
        if (xyz == nullptr) {
            return false;
        }
        m[0][c] = xyz->X;
        m[1][c] = xyz->Y;
        m[2][c] = xyz->Z;
    }
    return true;
}

// Two curves that evaluate alike: the same formula with the same parameters, or the same
// table. The three channels of a profile usually share one curve, which is then tabulated once.
bool sameCurve(const cmsToneCurve* a, const cmsToneCurve* b) {
    if (a == b) {
        return true;
    }
    const cmsInt32Number type = cmsGetToneCurveParametricType(a);
    if (type != cmsGetToneCurveParametricType(b)) {
        return false;
    }
    if (type != 0) {
        const cmsFloat64Number* pa = cmsGetToneCurveParams(a);
        const cmsFloat64Number* pb = cmsGetToneCurveParams(b);
        // Every parametric type has at most 7 parameters; the rest of the 10 are zero.
        return pa != nullptr && pb != nullptr && std::equal(pa, pa + 10, pb);
    }
    const cmsUInt32Number n = cmsGetToneCurveEstimatedTableEntries(a);
    const cmsUInt16Number* ta = cmsGetToneCurveEstimatedTable(a);
    const cmsUInt16Number* tb = cmsGetToneCurveEstimatedTable(b);
    return n == cmsGetToneCurveEstimatedTableEntries(b) && ta != nullptr && tb != nullptr &&
           std::equal(ta, ta + n, tb);
}

bool invert3(const double a[3][3], double inv[3][3]) {
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
        return false;
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
        }
    }
    return true;
}

} // namespace

// Curves and matrix of a matrix/TRC pair, tabulated: input code -> linear light, the joined
// matrix, then linear light -> output code. The output is looked up at the nearest 16-bit
// step of linear light (which is how LittleCMS itself reads a curve it keeps as a table);
// a curve given by a formula is interpolated instead below kFineTop, where one such step is
// too coarse, and asked directly outside 0 ... 1 (colours beyond the display's gamut).
struct ColorTransform::ShaperTables {
    std::array<std::vector<float>, 3> in;
    // An input curve that is a straight line needs no lookup: the working image is linear.
    std::array<bool, 3> linearIn = {false, false, false};
    float matrix[3][3] = {};
    std::array<std::vector<uint16_t>, 3> direct;
    std::array<std::vector<float>, 3> fine;
    std::array<std::shared_ptr<cmsToneCurve>, 3> out;
    ColorTransform::PixelFormat inFormat = ColorTransform::PixelFormat::Rgb16;
    ColorTransform::PixelFormat outFormat = ColorTransform::PixelFormat::Rgb16;

    static uint16_t toCode(float v) {
        const float d = v * 65535.0f + 0.5f;
        // NaN and values below 0 give 0, as LittleCMS's saturation does.
        return static_cast<uint16_t>(d > 0.0f ? (d < 65535.0f ? d : 65535.0f) : 0.0f);
    }

    uint16_t shape(int c, float v) const {
        if (v >= kFineTop && v <= 1.0f) {
            return direct[c][static_cast<std::size_t>(v * 65535.0f + 0.5f)];
        }
        if (fine[c].empty()) {
            return direct[c][toCode(v)];
        }
        if (v >= 0.0f && v < kFineTop) {
            const float t = v * kFineScale;
            const int i = static_cast<int>(t);
            const float* f = fine[c].data() + i;
            return toCode(f[0] + (t - static_cast<float>(i)) * (f[1] - f[0]));
        }
        return toCode(cmsEvalToneCurveFloat(out[c].get(), v));
    }

    float linear(int c, unsigned code, float scale) const {
        return linearIn[c] ? static_cast<float>(code) * scale : in[c][code];
    }

    template <typename In, typename Out>
    void run(const In* src, Out* dst, std::size_t pixels) const {
        const float scale = 1.0f / static_cast<float>(in[0].size() - 1);
        for (std::size_t p = 0; p < pixels; ++p, src += 3, dst += 3) {
            const float r = linear(0, src[0], scale);
            const float g = linear(1, src[1], scale);
            const float b = linear(2, src[2], scale);
            for (int c = 0; c < 3; ++c) {
                const uint16_t code = shape(c, matrix[c][0] * r + matrix[c][1] * g + matrix[c][2] * b);
                if constexpr (sizeof(Out) == 1) {
                    dst[c] = static_cast<Out>((code * 255u + 32767u) / 65535u);
                } else {
                    dst[c] = code;
                }
            }
        }
    }

    void apply(const void* src, void* dst, std::size_t pixels) const {
        const bool in8 = inFormat == ColorTransform::PixelFormat::Rgb8;
        const bool out8 = outFormat == ColorTransform::PixelFormat::Rgb8;
        if (in8 && out8) {
            run(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), pixels);
        } else if (in8) {
            run(static_cast<const uint8_t*>(src), static_cast<uint16_t*>(dst), pixels);
        } else if (out8) {
            run(static_cast<const uint16_t*>(src), static_cast<uint8_t*>(dst), pixels);
        } else {
            run(static_cast<const uint16_t*>(src), static_cast<uint16_t*>(dst), pixels);
        }
    }

    // Built from the profiles' own tags through LittleCMS's curve objects, the same ones its
    // exact evaluation runs; null when the pair is not two plain matrix/TRC profiles.
    static std::shared_ptr<const ShaperTables> build(cmsHPROFILE src, cmsHPROFILE dst,
                                                     cmsUInt32Number intent,
                                                     ColorTransform::PixelFormat in,
                                                     ColorTransform::PixelFormat out) {
        if (intent == INTENT_ABSOLUTE_COLORIMETRIC || !cmsIsMatrixShaper(src) ||
            !cmsIsMatrixShaper(dst) || cmsIsCLUT(src, intent, LCMS_USED_AS_INPUT) ||
            cmsIsCLUT(dst, intent, LCMS_USED_AS_OUTPUT)) {
            return {};
        }
        double srcMatrix[3][3], dstMatrix[3][3], dstInverse[3][3];
        if (!readColorants(src, srcMatrix) || !readColorants(dst, dstMatrix) ||
            !invert3(dstMatrix, dstInverse)) {
            return {};
        }
        auto t = std::make_shared<ShaperTables>();
        t->inFormat = in;
        t->outFormat = out;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                double v = 0.0;
                for (int k = 0; k < 3; ++k) {
                    v += dstInverse[r][k] * srcMatrix[k][c];
                }
                if (!std::isfinite(v)) {
                    return {};
                }
                t->matrix[r][c] = static_cast<float>(v);
            }
        }
        const cmsTagSignature trcs[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        const int codes = in == ColorTransform::PixelFormat::Rgb8 ? 256 : 65536;
        const cmsToneCurve* srcCurves[3] = {};
        const cmsToneCurve* dstCurves[3] = {};
        for (int c = 0; c < 3; ++c) {
            srcCurves[c] = static_cast<const cmsToneCurve*>(cmsReadTag(src, trcs[c]));
            dstCurves[c] = static_cast<const cmsToneCurve*>(cmsReadTag(dst, trcs[c]));
            if (srcCurves[c] == nullptr || dstCurves[c] == nullptr) {
                return {};
            }
        }
        for (int c = 0; c < 3; ++c) {
            if (c > 0 && sameCurve(srcCurves[c], srcCurves[c - 1])) {
                t->in[c] = t->in[c - 1];
                t->linearIn[c] = t->linearIn[c - 1];
            } else {
                t->buildInput(c, srcCurves[c], codes);
            }
            if (c > 0 && sameCurve(dstCurves[c], dstCurves[c - 1])) {
                t->out[c] = t->out[c - 1];
                t->direct[c] = t->direct[c - 1];
                t->fine[c] = t->fine[c - 1];
            } else if (!t->buildOutput(c, dstCurves[c])) {
                return {};
            }
        }
        return t;
    }

    void buildInput(int c, const cmsToneCurve* srcCurve, int codes) {
        std::vector<float>& inTable = in[c];
        inTable.resize(static_cast<std::size_t>(codes));
        for (int i = 0; i < codes; ++i) {
            inTable[static_cast<std::size_t>(i)] = cmsEvalToneCurveFloat(
                srcCurve, static_cast<float>(i) / static_cast<float>(codes - 1));
        }
        const float step = 1.0f / static_cast<float>(codes - 1);
        linearIn[c] = true;
        for (int i = 0; i < codes; ++i) {
            linearIn[c] = linearIn[c] && std::fabs(inTable[static_cast<std::size_t>(i)] -
                                                   static_cast<float>(i) * step) <= 1e-7f;
        }
    }

    bool buildOutput(int c, const cmsToneCurve* dstCurve) {
        out[c] = ownCurve(cmsReverseToneCurve(dstCurve));
        if (!out[c]) {
            return false;
        }
        const cmsToneCurve* curve = out[c].get();
        direct[c].resize(65536);
        if (cmsGetToneCurveParametricType(curve) == 0) {
            // LittleCMS reads such a curve at the nearest 16-bit step; so do the tables.
            for (int i = 0; i < 65536; ++i) {
                direct[c][static_cast<std::size_t>(i)] =
                    cmsEvalToneCurve16(curve, static_cast<cmsUInt16Number>(i));
            }
            return true;
        }
        for (int i = 0; i < 65536; ++i) {
            direct[c][static_cast<std::size_t>(i)] =
                toCode(cmsEvalToneCurveFloat(curve, static_cast<float>(i) / 65535.0f));
        }
        // A value just below the top may round up to the last point: one more entry.
        fine[c].resize(kFineSteps + 2);
        for (int i = 0; i <= kFineSteps + 1; ++i) {
            fine[c][static_cast<std::size_t>(i)] =
                cmsEvalToneCurveFloat(curve, static_cast<float>(i) / kFineScale);
        }
        return true;
    }
};

namespace {

// The tables against LittleCMS's exact evaluation on a grid that is dense in the shadows.
bool tablesFollow(const ColorTransform::ShaperTables& tables, cmsHTRANSFORM exact,
                  ColorTransform::PixelFormat in, ColorTransform::PixelFormat out) {
    static const int levels16[] = {0,    1,    2,    3,     5,     8,     12,    16,    24,
                                   32,   48,   64,   96,    128,   256,   512,   1024,  2048,
                                   4096, 8192, 16384, 24576, 32768, 45000, 57000, 65535};
    static const int levels8[] = {0, 1, 2, 3, 4, 6, 8, 12, 16, 32, 64, 96, 128, 160, 192, 224, 255};
    const bool in8 = in == ColorTransform::PixelFormat::Rgb8;
    const bool out8 = out == ColorTransform::PixelFormat::Rgb8;
    const int* levels = in8 ? levels8 : levels16;
    const std::size_t count = in8 ? std::size(levels8) : std::size(levels16);
    const std::size_t pixels = count * count * count;
    std::vector<uint16_t> src16(pixels * 3);
    std::vector<uint8_t> src8(pixels * 3);
    std::size_t at = 0;
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t g = 0; g < count; ++g) {
            for (std::size_t b = 0; b < count; ++b, at += 3) {
                const int v[3] = {levels[r], levels[g], levels[b]};
                for (int c = 0; c < 3; ++c) {
                    src16[at + c] = static_cast<uint16_t>(v[c]);
                    src8[at + c] = static_cast<uint8_t>(v[c]);
                }
            }
        }
    }
    const void* src = in8 ? static_cast<const void*>(src8.data()) : src16.data();
    std::vector<uint16_t> want16(pixels * 3), got16(pixels * 3);
    std::vector<uint8_t> want8(pixels * 3), got8(pixels * 3);
    void* want = out8 ? static_cast<void*>(want8.data()) : want16.data();
    void* got = out8 ? static_cast<void*>(got8.data()) : got16.data();
    cmsDoTransform(exact, src, want, static_cast<cmsUInt32Number>(pixels));
    tables.apply(src, got, pixels);
    const int tolerance = out8 ? kTableTolerance8 : kTableTolerance16;
    for (std::size_t i = 0; i < pixels * 3; ++i) {
        const int d = out8 ? int(want8[i]) - int(got8[i]) : int(want16[i]) - int(got16[i]);
        if (d > tolerance || d < -tolerance) {
            return false;
        }
    }
    return true;
}

} // namespace

ColorTransform ColorTransform::createForDisplay(const IccProfile& source,
                                                const IccProfile& destination, PixelFormat in,
                                                PixelFormat out, Intent intent) {
    return make(source, destination, in, out, intent, true);
}

ColorTransform ColorTransform::create(const IccProfile& source, const IccProfile& destination,
                                      PixelFormat in, PixelFormat out, Intent intent) {
    return make(source, destination, in, out, intent, false);
}

ColorTransform ColorTransform::make(const IccProfile& sourceProfile,
                                    const IccProfile& destinationProfile, PixelFormat in,
                                    PixelFormat out, Intent intent, bool tabulate) {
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
    if (headerField(source, kColorSpaceOffset) != iccSignature("RGB ") ||
        headerField(destination, kColorSpaceOffset) != iccSignature("RGB ")) {
        return result;
    }
    const cmsUInt32Number lcmsIntent = resolveIntent(src, intent);
    result.m_transform = own(
        cmsCreateTransform(src, lcmsFormat(in), dst, lcmsFormat(out), lcmsIntent, kTransformFlags));
    result.m_in = in;
    result.m_out = out;
    if (!tabulate || !result) {
        return result;
    }
    try {
        std::shared_ptr<const ShaperTables> tables =
            ShaperTables::build(src, dst, lcmsIntent, in, out);
        if (tables && tablesFollow(*tables, static_cast<cmsHTRANSFORM>(result.m_transform.get()),
                                   in, out)) {
            result.m_tables = std::move(tables);
        }
    } catch (const std::bad_alloc&) {
        // The exact transform serves as well, only slower.
    }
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
    if (headerField(link, kClassOffset) != iccSignature("link") ||
        headerField(link, kColorSpaceOffset) != iccSignature("RGB ") ||
        headerField(link, kPcsOffset) != iccSignature("RGB ")) {
        return result;
    }
    cmsHPROFILE profiles[1] = {h};
    // A link's white is what its table says: a look that warms or cools the white must not be
    // pulled back to white by LittleCMS's white fix-up.
    result.m_transform = own(cmsCreateMultiprofileTransform(
        profiles, 1, lcmsFormat(in), lcmsFormat(out), INTENT_PERCEPTUAL,
        kTransformFlags | cmsFLAGS_NOWHITEONWHITEFIXUP));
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
    if (m_tables) {
        m_tables->apply(in, out, pixels);
        return true;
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

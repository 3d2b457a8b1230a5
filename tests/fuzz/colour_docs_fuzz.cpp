// A parameter file is whatever the user picks. Loading any text into the chart, colour
// calibration and spot colour change documents must stay defined; what was loaded must save and
// load back equal; preparing and applying the documents to an image must stay defined too.
#include "engine/docs/CChartDoc.h"
#include "engine/docs/CColorCalibDoc.h"
#include "engine/docs/CColorChangeDoc.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CPow1by3Table.h"
#include "foundation/CRGBImage.h"
#include "foundation/CStdMatrix.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

// Reads the calibration document's m_vHSP entries and m_xyzWB directly, so the check can see
// values the document prepared from the loaded text. preparedFinite is false as soon as any of
// those doubles is NaN or infinite.
struct CColorCalibDocTestAccess {
    static bool preparedFinite(const CColorCalibDoc& d) {
        // Six doubles are checked per hue/saturation entry: both hues, both ranges and the two
        // terms of the saturation ratio.
        for (const tag_hbHUE_SAT_PARAM& s : d.m_vHSP) {
            const double v[] = {s.hueBefore,     s.hueBeforeRange, s.hueAfter,
                                s.hueAfterRange, s.satRatio.m_a,   s.satRatio.m_b};
            for (double x : v) {
                if (!std::isfinite(x)) {
                    return false;
                }
            }
        }
        return std::isfinite(d.m_xyzWB[0]) && std::isfinite(d.m_xyzWB[1]) &&
               std::isfinite(d.m_xyzWB[2]);
    }
};

namespace {

// Two scratch files of this process, made once.
struct Scratch {
    std::string input;
    std::string saved;
    // mkstemp creates each file and replaces the trailing XXXXXX in its buffer, which is then kept
    // as the name. The descriptors are closed at once because every later use reopens the file by
    // path.
    Scratch() {
        char in[] = "/tmp/qv-colourdocs-in-XXXXXX";
        char out[] = "/tmp/qv-colourdocs-out-XXXXXX";
        const int a = mkstemp(in);
        const int b = mkstemp(out);
        if (a < 0 || b < 0) {
            std::abort();
        }
        close(a);
        close(b);
        input = in;
        saved = out;
    }
    ~Scratch() {
        std::remove(input.c_str());
        std::remove(saved.c_str());
    }
};

// A function-local static: both files are made on the first call, shared by every later input, and
// removed when the process exits normally.
Scratch& scratch() {
    static Scratch s;
    return s;
}

CStdMatrix workingMatrix() {
    const double srgb[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
    CStdMatrix m(3, 3, srgb);
    m *= 100.0 / 65535.0;
    return m;
}

// Fills a 5×4 image from the input bytes taken cyclically and runs the document over it, first on
// the whole image and then as a preview over an inner rectangle.
void apply(CBaseDoc& doc, const uint8_t* data, size_t size) {
    CRGBImage image(5, 4);
    {
        CAccessRGBImage cursor(&image);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                // Pixel (x, y) starts at byte (y·5 + x)·3. With 7 input bytes, pixel (2, 1) gives
                // k = 21, and 21 % 7 = 0, so its channels are bytes 0, 1 and 2. Multiplying a byte
                // by 257 spreads 0..255 over 0..65535, since 255 × 257 = 65535. Empty input gives
                // black.
                const size_t k = (static_cast<size_t>(y) * 5 + x) * 3;
                auto ch = [&](size_t i) {
                    return static_cast<uint16_t>(size ? data[(k + i) % size] * 257u : 0u);
                };
                cursor.SetPixel(x, y, RGBColor{ch(0), ch(1), ch(2)});
            }
        }
    }
    // Needs the global cube-root table, which LLVMFuzzerTestOneInput creates before any document
    // is applied.
    CAccessRGBImageByLab cursor(&image, CPow1by3Table::GetPow1by3Table(), workingMatrix(), nullptr);
    // BuildParam runs before either TransposeCore call. The preview pass is limited to the
    // rectangle {1, 1, 4, 3}, which lies inside the 5×4 image.
    doc.BuildParam(nullptr, &cursor, nullptr, 1.0);
    const CRect part{1, 1, 4, 3};
    doc.TransposeCore(&cursor, nullptr, nullptr, nullptr, CBaseDoc::kModeImage);
    doc.TransposeCore(&cursor, &part, nullptr, nullptr, CBaseDoc::kModePreview);
}

// Whatever Load makes of the text is saved and loaded back, and it must compare equal both ways.
// The saved file is deleted first, so the second Load cannot read an earlier input's output.
template <class Doc> void roundTrip(const uint8_t* data, size_t size, Doc& loaded) {
    loaded.Load(scratch().input.c_str());
    std::remove(scratch().saved.c_str());
    if (!loaded.Save(scratch().saved.c_str())) {
        std::abort();
    }
    Doc back;
    back.Load(scratch().saved.c_str());
    if (!back.IsEqual(&loaded) || !loaded.IsEqual(&back)) {
        std::abort();
    }
    apply(loaded, data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Called on every input, so the table is in place before apply uses it.
    CPow1by3Table::GlobalConstract();
    FILE* f = std::fopen(scratch().input.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    CChartDoc chart;
    roundTrip(data, size, chart);

    CColorCalibDoc calib;
    roundTrip(data, size, calib);
    // Only the calibration document is checked for finite values, and only after apply has
    // prepared it.
    if (!CColorCalibDocTestAccess::preparedFinite(calib)) {
        std::abort();
    }

    CColorChangeDoc change;
    // The first byte as a signed value mod 12 gives -11..11; empty input gives -1. For example,
    // byte 0xF3 is -13 as int8_t, and -13 % 12 = -1.
    change.EffectRangeCheck(static_cast<short>(size ? static_cast<int8_t>(data[0]) % 12 : -1));
    roundTrip(data, size, change);
    return 0;
}

// A hostile parameter file loaded into every stage document, which must then apply
// its settings to a small image without going out of bounds, whatever Load let through.
#include "engine/docs/CDNGParamDoc.h"
#include "engine/docs/CFilterDoc.h"
#include "engine/docs/CGrayCalibDoc.h"
#include "engine/docs/CTrimmingDoc.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CPow1by3Table.h"
#include "foundation/CRGBImage.h"
#include "foundation/CRect.h"
#include "foundation/CStdMatrix.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A private folder for the run, kept in a plain buffer so that it outlives the exit handler
// that removes it.
char g_dir[64] = "/tmp/stagedocs-fuzz-XXXXXX";

// Registered with atexit only after mkdtemp succeeds; it removes the single input file first,
// since rmdir fails on a folder that is not empty.
void removeScratch() {
    std::remove((std::string(g_dir) + "/in.hbp").c_str());
    rmdir(g_dir);
}

std::string scratchDir() {
    // The lambda runs once per process. If mkdtemp fails, the template is overwritten with /tmp
    // and no cleanup is registered, so every run then writes /tmp/in.hbp.
    static const bool made = [] {
        if (mkdtemp(g_dir) == nullptr) {
            std::snprintf(g_dir, sizeof g_dir, "/tmp");
            return false;
        }
        std::atexit(removeScratch);
        return true;
    }();
    (void)made;
    return g_dir;
}

CStdMatrix workingMatrix() {
    const double srgb[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
    CStdMatrix m(3, 3, srgb);
    // Scales by 100/65535, so a full 16-bit channel of 65535 maps onto 100 times each coefficient.
    m *= 100.0 / 65535.0;
    return m;
}

void fillImage(CRGBImage& image, uint32_t w, uint32_t h, const uint8_t* data, size_t size) {
    image.Init(w, h);
    CAccessRGBImage cursor(&image);
    for (uint32_t y = 0; y < h; ++y) {
        RGBColor* row = cursor.SetCurrentPos(0, static_cast<int>(y));
        for (uint32_t x = 0; x < w; ++x) {
            const size_t k = (x + y * w) * 3;
            auto ch = [&](size_t i) {
                // Bytes are read cyclically from the input, so any nonzero size fills the whole 40
                // x 28 image. Each byte is widened by 257, so 0xFF becomes 65535; an empty input
                // gives black.
                return static_cast<uint16_t>(size > 0 ? data[(k + i) % size] * 257u : 0u);
            };
            row[x] = RGBColor{ch(0), ch(1), ch(2)};
        }
    }
}

void exercise(CBaseDoc& doc, const std::string& path, const uint8_t* data, size_t size) {
    doc.Load(path.c_str());
    std::unique_ptr<CBaseDoc> clone(doc.NewClone());
    clone->IsEqual(&doc);

    CRGBImage image;
    fillImage(image, 40, 28, data, size);
    const CStdMatrix matrix = workingMatrix();
    // The second and third values come from the first two input bytes modulo 50, each falling back
    // to 10 when the input is too short.
    tagBATCHOPTIONPARAM box{3, size > 0 ? data[0] % 50 : 10, size > 1 ? data[1] % 50 : 10};
    doc.TransposeRGBImage(&image, nullptr, matrix, nullptr, 1.0, &box, nullptr, nullptr, nullptr);
    if (image.GetWidth() == 0) {
        return;
    }
    // A preview tile at half scale from the middle of the image.
    CRGBImage tile;
    tile.Init(8, 6);
    CAccessRGBImageByLab src(&image, nullptr, matrix, nullptr);
    CAccessRGBImageByLab dst(&tile, nullptr, matrix, nullptr);
    const int w = static_cast<int>(image.GetWidth());
    const int h = static_cast<int>(image.GetHeight());
    // For an unchanged 40 x 28 image this is {10, 7, 26, 19}, a 16 x 12 area drawn into the 8 x 6
    // tile. The min keeps the area inside a smaller transposed image.
    CRect from{w / 4, h / 4, w / 4 + std::min(16, w - w / 4), h / 4 + std::min(12, h - h / 4)};
    CRect to{0, 0, 8, 6};
    std::unique_ptr<CBaseDoc> preview(doc.NewClone());
    preview->BuildParam(nullptr, &src, nullptr, 1.0);
    preview->DoTranspose(&src, &from, &dst, &to, nullptr, nullptr, 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The table is built only when absent, so it persists across runs.
    if (CPow1by3Table::GetPow1by3Table() == nullptr) {
        CPow1by3Table::GlobalConstract();
    }
    const std::string path = scratchDir() + "/in.hbp";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CGrayCalibDoc tone;
    exercise(tone, path, data, size);
    CFilterDoc filter;
    exercise(filter, path, data, size);
    CTrimmingDoc trimming;
    exercise(trimming, path, data, size);
    CDNGParamDoc raw;
    exercise(raw, path, data, size);
    return 0;
}

#pragma once

#include "engine/docs/CBaseDoc.h"
#include "foundation/CAccessRGBImage.h"
#include "foundation/CPow1by3Table.h"
#include "foundation/CRGBImage.h"
#include "foundation/CStdMatrix.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace qv::test {

// The sRGB primaries as a working space: 16-bit RGB to XYZ with white Y = 100 at full scale.
inline CStdMatrix workingMatrix() {
    const double srgb[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
    CStdMatrix m(3, 3, srgb);
    m *= 100.0 / 65535.0;
    return m;
}

// Lab cursors need the process-wide cube-root table, built once as the program does at launch.
inline CPow1by3Table* cubeRootTable() {
    if (CPow1by3Table::GetPow1by3Table() == nullptr) {
        CPow1by3Table::GlobalConstract();
    }
    return CPow1by3Table::GetPow1by3Table();
}

inline RGBColor rgb(int r, int g, int b) {
    RGBColor c{};
    c.red = static_cast<uint16_t>(r);
    c.green = static_cast<uint16_t>(g);
    c.blue = static_cast<uint16_t>(b);
    return c;
}

// A pixel as a comparable, printable value.
struct Px {
    uint16_t r = 0;
    uint16_t g = 0;
    uint16_t b = 0;
    bool operator==(const Px&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Px& p) {
        return os << "(" << p.r << ", " << p.g << ", " << p.b << ")";
    }
};

inline Px px(const RGBColor& c) {
    return Px{c.red, c.green, c.blue};
}
inline Px px(int r, int g, int b) {
    return Px{static_cast<uint16_t>(r), static_cast<uint16_t>(g), static_cast<uint16_t>(b)};
}

// An image whose pixel (x, y) is f(x, y).
inline void fillImage(CRGBImage& image, uint32_t w, uint32_t h,
                      const std::function<RGBColor(uint32_t, uint32_t)>& f) {
    image.Init(w, h);
    CAccessRGBImage cursor(&image);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            cursor.SetPixel(x, y, f(x, y));
        }
    }
}

// A deterministic busy picture: gradients, edges and a little noise, all channels different.
inline RGBColor busyPixel(uint32_t x, uint32_t y) {
    uint32_t n = x * 73856093u ^ y * 19349663u;
    n ^= n >> 13;
    n *= 0x5bd1e995u;
    n ^= n >> 15;
    const int noise = static_cast<int>(n % 4001) - 2000;
    const int edge = ((x / 17 + y / 23) % 2) * 20000;
    // Never quite black, so that a lightness ceiling of 0 admits no pixel.
    auto ch = [&](int base) { return std::clamp(base + edge + noise, 1, 65535); };
    return rgb(ch(static_cast<int>(x * 90)), ch(static_cast<int>(y * 110)),
               ch(static_cast<int>((x + y) * 50)));
}

inline std::vector<Px> pixelsOf(CRGBImage& image) {
    std::vector<Px> out;
    CAccessRGBImage cursor(&image);
    for (uint32_t y = 0; y < image.GetHeight(); ++y) {
        for (uint32_t x = 0; x < image.GetWidth(); ++x) {
            RGBColor c{};
            cursor.GetPixel(x, y, c);
            out.push_back(px(c));
        }
    }
    return out;
}

// Records every progress value and answers 0 (stop) at call number stopAt (counting from 1).
struct ProgressLog {
    std::vector<double> values;
    int stopAt = 0;

    static long proc(double percent, void* context) {
        auto* self = static_cast<ProgressLog*>(context);
        self->values.push_back(percent);
        return self->stopAt != 0 && static_cast<int>(self->values.size()) >= self->stopAt ? 0 : 1;
    }
};

} // namespace qv::test

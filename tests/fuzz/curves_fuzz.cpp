// Feeds arbitrary numbers (NaN, infinities, huge and tiny values, duplicate and unordered
// points) to the curve, tone-table and tiling code: none of it may crash or convert a double
// out of range.
#include "foundation/CExponential.h"
#include "foundation/CGammaTable.h"
#include "foundation/CInterpolation.h"
#include "foundation/CPointD.h"
#include "foundation/CRect.h"
#include "foundation/CSplitRect.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Consumes bytes from the front of the input. When fewer than sizeof(T) bytes remain, take returns
// a zero-initialised T and consumes nothing, so a short input turns every later value into 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    template <typename T> T take() {
        T v{};
        if (m_size >= sizeof v) {
            std::memcpy(&v, m_data, sizeof v);
            m_data += sizeof v;
            m_size -= sizeof v;
        }
        return v;
    }
    size_t left() const { return m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

void curves(Reader& in) {
    // Up to 47 points. The loop also stops once fewer than 16 bytes remain, so that no point is
    // half-read.
    const unsigned count = in.take<uint8_t>() % 48;
    std::vector<double> curve;
    std::vector<CPointD> points;
    CInterpolation spline;
    for (unsigned k = 0; k < count && in.left() >= 2 * sizeof(double); ++k) {
        const double x = in.take<double>();
        const double y = in.take<double>();
        curve.push_back(y);
        points.emplace_back(x, y);
        spline.AddTableData(x, y);
    }
    // The spline table is built once, after every point has been added, and is then probed at one
    // input value by all three lookups.
    spline.MakeSplineTable();
    const double probe = in.take<double>();
    volatile double v =
        spline.DoSpline(probe) + spline.DoLinear(probe) + spline.DoLinearWithouLimits(probe);
    (void)v;

    CGammaTable table;
    table.MakeNonlinierToLinier(curve);
    table.MakeLinierToNonlinier(curve);
    table.MakeTable(points);
    {
        CLockGammaTable lock(&table);
        // m_pTable is read while the lock object is alive, at an index taken from the input
        // anywhere in 0..65535.
        volatile uint16_t e = table.m_pTable[in.take<uint16_t>()];
        (void)e;
    }

    CExponential exponential;
    for (const CPointD& p : points) {
        exponential.AddData(p.x, p.y);
    }
    // Bounded number of tries: the search itself runs as long as its caller asks.
    const double start = static_cast<double>(in.take<int8_t>()) / 8.0;
    // start lies in -16..15.875 and step in 1/64..4. The two-unit interval therefore takes at most
    // 2 / (1/64) = 128 steps, for example when the byte is 0.
    const double step = (in.take<uint8_t>() + 1) / 64.0;
    volatile double g = exponential.GetExponential(start, start + 2.0, step);
    (void)g;
}

void geometry(Reader& in) {
    // A braced initialiser evaluates its arguments left to right, so the four int32 values fill
    // the rectangle in input order.
    CRect whole{in.take<int32_t>(), in.take<int32_t>(), in.take<int32_t>(), in.take<int32_t>()};
    CSplitRect split(whole);
    split.SetBlockSize(in.take<int32_t>(), in.take<int32_t>());
    // Any short, negative values included, is used as the block index for both SetBlockFlag and
    // GetBlockRect.
    const short n = in.take<short>();
    split.SetBlockFlag(n, true);
    CRect block;
    split.GetBlockRect(n, block);
    volatile bool all = split.IsAllFlagSet();
    (void)all;

    CRect other;
    other.IntersectRect(whole, block);
    const qv::RectD r{in.take<double>(), in.take<double>(), in.take<double>(), in.take<double>()};
    NSRectToCRect(&r, &other);
    qv::RectD back;
    CRectToNSRect(&other, &back);

    const CPointD p{in.take<double>(), in.take<double>()};
    const uint32_t width = in.take<uint32_t>();
    const uint32_t height = in.take<uint32_t>();
    volatile int16_t h = p.Mult(width, height).h;
    (void)h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    // The low bit of the first byte picks one path, and all the remaining bytes feed that path.
    if (in.take<uint8_t>() & 1) {
        geometry(in);
    } else {
        curves(in);
    }
    return 0;
}

#include "foundation/CRGBImage.h"

#include "foundation/CAccessRGBImage.h"
#include "foundation/CFile.h"
#include "foundation/NumberConv.h"
#include "foundation/ParallelRows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

// The raw file stores pixels in the host's order, which the format fixes as little-endian.
static_assert(std::endian::native == std::endian::little,
              "the raw RGB image file is read and written as host memory");

namespace {

constexpr uint64_t kBytesPerPixel = 6;
constexpr uint64_t kHeaderBytes = 8;
// A block-wise transfer moves at most this many pixels (6 MiB) between progress calls.
constexpr uint32_t kPixelsPerBlock = 1048576;
// CFile's stream is not asked for more than this per call.
constexpr uint64_t kMaxTransfer = uint64_t(1) << 30;
// Open flags of CFile: read an existing file; create or empty and write.
constexpr unsigned kOpenRead = 0x0000;
constexpr unsigned kOpenWriteNew = 0x1001;

// Rows a block-wise transfer moves between progress calls. A row wider than a whole block goes
// alone: a block of no rows would never advance.
uint32_t rowsPerBlockOf(uint32_t width) {
    return std::max<uint32_t>(kPixelsPerBlock / width, 1);
}

uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint64_t readAll(CFile& file, void* to, uint64_t bytes) {
    auto* p = static_cast<uint8_t*>(to);
    uint64_t done = 0;
    while (done < bytes) {
        const size_t part = static_cast<size_t>(std::min(bytes - done, kMaxTransfer));
        const size_t got = file.Read(p + done, part);
        done += got;
        if (got != part) {
            break;
        }
    }
    return done;
}

uint64_t writeAll(CFile& file, const void* from, uint64_t bytes) {
    const auto* p = static_cast<const uint8_t*>(from);
    uint64_t done = 0;
    while (done < bytes) {
        const size_t part = static_cast<size_t>(std::min(bytes - done, kMaxTransfer));
        const size_t put = file.Write(p + done, part);
        done += put;
        if (put != part) {
            break;
        }
    }
    return done;
}

bool writeHeader(CFile& file, uint32_t width, uint32_t height) {
    uint8_t header[kHeaderBytes];
    writeLE32(header, width);
    writeLE32(header + 4, height);
    return file.Write(header, sizeof header) == sizeof header;
}

// One axis of the crop-and-resample rule: sample gives output k straight from the source values,
// taps lists the source indices and weights it adds up, limited to the image, centre box first
// and then the two edges, for AxisTaps.
class Axis {
public:
    Axis(int imageSize, int origin, int cropSize, int outSize)
        : m_limit(imageSize - 1), m_origin(origin), m_scale(double(outSize) / double(cropSize)) {
        if (m_scale < 1.0) {
            m_ratio = 1.0 / m_scale;
            const int64_t whole = static_cast<int64_t>(std::floor(m_ratio));
            m_box = ((whole - 1) / 2) * 2 + 1;
            m_edge = (m_ratio - double(m_box)) / 2.0;
        }
    }

    bool enlarging() const { return m_scale >= 1.0; }

    template <typename Value> double sample(int k, Value v) const {
        const double p = double(k) / m_scale + double(m_origin);
        if (enlarging()) {
            const int64_t p0 = clamp(static_cast<int64_t>(std::floor(p)));
            const int64_t p1 = std::min(p0 + 1, m_limit);
            const double f = p - std::floor(p);
            const double a = v(p0);
            return a + (v(p1) - a) * f;
        }
        const int64_t half = m_box / 2;
        const int64_t c = static_cast<int64_t>(std::floor(p));
        double sum = 0.0;
        for (int64_t i = c - half; i <= c + half; ++i) {
            sum += v(clamp(i));
        }
        sum += m_edge * v(clamp(c - half - 1));
        sum += m_edge * v(clamp(c + half + 1));
        return sum / m_ratio;
    }

    // Output k as the taps of AxisTaps, in the order sample adds them up. Taps of weight 0
    // (edges of a box that fits the ratio exactly) are left out: adding 0 to a sum of
    // non-negative values leaves it as it was.
    template <typename Emit> void taps(int k, Emit emit, double& divisor) const {
        const double p = double(k) / m_scale + double(m_origin);
        if (enlarging()) {
            const int64_t p0 = clamp(static_cast<int64_t>(std::floor(p)));
            emit(p0, p - std::floor(p));
            emit(std::min(p0 + 1, m_limit), 0.0);
            divisor = 1.0;
            return;
        }
        const int64_t half = m_box / 2;
        const int64_t c = static_cast<int64_t>(std::floor(p));
        for (int64_t i = c - half; i <= c + half; ++i) {
            emit(clamp(i), 1.0);
        }
        if (m_edge != 0.0) {
            emit(clamp(c - half - 1), m_edge);
            emit(clamp(c + half + 1), m_edge);
        }
        divisor = m_ratio;
    }

private:
    int64_t clamp(int64_t i) const { return i < 0 ? 0 : i > m_limit ? m_limit : i; }

    int64_t m_limit;
    int m_origin;
    double m_scale;
    double m_ratio = 1.0;
    int64_t m_box = 1;
    double m_edge = 0.0;
};

} // namespace

CRGBImage::CRGBImage() = default;

CRGBImage::CRGBImage(uint32_t width, uint32_t height) {
    Init(width, height);
}

CRGBImage::CRGBImage(const CRGBImage& other) {
    *this = other;
}

CRGBImage& CRGBImage::operator=(const CRGBImage& other) {
    if (this == &other) {
        return *this;
    }
    if (m_Width != other.m_Width || m_Height != other.m_Height) {
        Init(other.m_Width, other.m_Height);
    }
    if (!m_hImage) {
        return *this;
    }
    // const_cast: locking changes only the source's lock count, which ends where it began.
    CRGBImage& source = const_cast<CRGBImage&>(other);
    const RGBColor* from = source.Lock();
    if (from) {
        std::memcpy(m_hImage.get(), from, GetSize() * kBytesPerPixel);
    }
    source.Unlock();
    return *this;
}

CRGBImage::~CRGBImage() = default;

bool CRGBImage::Init(uint32_t width, uint32_t height) {
    const uint64_t pixels = uint64_t(width) * height;
    if (m_hImage && pixels == GetSize()) {
        m_Width = width;
        m_Height = height;
        return true;
    }
    m_hImage.reset();
    m_Width = 0;
    m_Height = 0;
    if (pixels == 0 || pixels >= kPixelLimit) {
        return false;
    }
    m_hImage = qv::makeLargeArray<RGBColor>(pixels);
    if (!m_hImage) {
        return false;
    }
    m_Width = width;
    m_Height = height;
    return true;
}

RGBColor* CRGBImage::Lock() {
    m_Locking.fetch_add(1);
    return m_hImage.get();
}

void CRGBImage::Unlock() {
    // Never below 0, so an unbalanced Unlock cannot hide a later job's lock.
    int count = m_Locking.load();
    while (count > 0 && !m_Locking.compare_exchange_weak(count, count - 1)) {
    }
}

bool CRGBImage::Swap(CRGBImage& other) {
    if (&other == this) {
        return true;
    }
    if (IsLocking() || other.IsLocking()) {
        return false;
    }
    std::swap(m_hImage, other.m_hImage);
    std::swap(m_Width, other.m_Width);
    std::swap(m_Height, other.m_Height);
    return true;
}

void CRGBImage::Fill(const RGBColor& colour) {
    CAccessRGBImage cursor(this);
    const uint64_t pixels = GetSize();
    RGBColor* p = cursor.SetCurrentPos(0, 0);
    if (p) {
        std::fill_n(p, pixels, colour);
    }
}

void CRGBImage::GetTempFile(char*&) {}

// ---------------------------------------------------------------------------------------------
// Raw RGB image file

bool CRGBImage::Load(const char* path) {
    CFile file;
    return path && file.Open(path, kOpenRead) && Load(file);
}

bool CRGBImage::Load(CFile& file) {
    return loadPixels(file, nullptr, nullptr, nullptr, false);
}

bool CRGBImage::Load(const char* path, RowProgressProc progress, void* context, char* cancel) {
    if (cancel) {
        *cancel = 0;
    }
    CFile file;
    return path && file.Open(path, kOpenRead) && Load(file, progress, context, cancel);
}

bool CRGBImage::Load(CFile& file, RowProgressProc progress, void* context, char* cancel) {
    return loadPixels(file, progress, context, cancel, true);
}

bool CRGBImage::loadPixels(CFile& file, RowProgressProc progress, void* context, char* cancel,
                           bool inBlocks) {
    if (cancel) {
        *cancel = 0;
    }
    try {
        file.SeekToBegin();
        uint8_t header[kHeaderBytes];
        if (file.Read(header, sizeof header) != sizeof header) {
            return false;
        }
        const uint32_t width = readLE32(header);
        const uint32_t height = readLE32(header + 4);
        const uint64_t pixels = uint64_t(width) * height;
        if (pixels > (std::numeric_limits<uint64_t>::max() - kHeaderBytes) / kBytesPerPixel) {
            return false;
        }
        const uint64_t bytes = pixels * kBytesPerPixel;
        // Checked before the image is touched: a file whose length does not match its header
        // leaves the image as it was.
        if (file.GetLength() != bytes + kHeaderBytes) {
            return false;
        }
        if (!Init(width, height)) {
            return false;
        }
        CAccessRGBImage cursor(this);
        RGBColor* pixelsAt = cursor.SetCurrentPos(0, 0);
        const uint32_t rowsPerBlock = rowsPerBlockOf(width);
        if (!inBlocks || rowsPerBlock >= height) {
            return readAll(file, pixelsAt, bytes) == bytes;
        }
        uint64_t total = 0;
        for (uint32_t first = 0; first < height; first += rowsPerBlock) {
            const uint32_t rows = std::min(rowsPerBlock, height - first);
            total += readAll(file, cursor.SetCurrentPos(0, static_cast<int>(first)),
                             uint64_t(rows) * width * kBytesPerPixel);
            if (progress && progress(first, height, context) == 0) {
                if (cancel) {
                    *cancel = 1;
                }
                break;
            }
            if (height - first <= rowsPerBlock) {
                break; // the last block: first + rowsPerBlock might not fit in 32 bits
            }
        }
        return total == bytes;
    } catch (...) {
        if (cancel) {
            *cancel = 0;
        }
        return false;
    }
}

bool CRGBImage::Save(const char* path) {
    CFile file;
    return path && file.Open(path, kOpenWriteNew) && Save(file);
}

bool CRGBImage::Save(CFile& file) {
    return savePixels(file, nullptr, nullptr, nullptr, false);
}

bool CRGBImage::Save(CFile& file, RowProgressProc progress, void* context, char* cancel) {
    return savePixels(file, progress, context, cancel, true);
}

bool CRGBImage::savePixels(CFile& file, RowProgressProc progress, void* context, char* cancel,
                           bool inBlocks) {
    if (cancel) {
        *cancel = 0;
    }
    try {
        CAccessRGBImage cursor(this);
        const uint64_t bytes = GetSize() * kBytesPerPixel;
        file.SetLength(0);
        if (!writeHeader(file, m_Width, m_Height)) {
            return false;
        }
        // An empty image has no rows to divide into blocks: it goes as one transfer.
        const uint32_t rowsPerBlock = m_Width ? rowsPerBlockOf(m_Width) : m_Height;
        uint64_t total = 0;
        if (!inBlocks || rowsPerBlock >= m_Height) {
            total = bytes ? writeAll(file, cursor.SetCurrentPos(0, 0), bytes) : 0;
            if (inBlocks && progress && progress(m_Height, m_Height, context) == 0 && cancel) {
                *cancel = 1;
            }
        } else {
            for (uint32_t first = 0; first < m_Height; first += rowsPerBlock) {
                const uint32_t rows = std::min(rowsPerBlock, m_Height - first);
                total += writeAll(file, cursor.SetCurrentPos(0, static_cast<int>(first)),
                                  uint64_t(rows) * m_Width * kBytesPerPixel);
                if (progress && progress(first, m_Height, context) == 0) {
                    if (cancel) {
                        *cancel = 1;
                    }
                    break;
                }
                if (m_Height - first <= rowsPerBlock) {
                    break;
                }
            }
        }
        // The length test also catches a write that failed only when the stream flushed.
        return total == bytes && file.GetLength() == bytes + kHeaderBytes;
    } catch (...) {
        if (cancel) {
            *cancel = 0;
        }
        return false;
    }
}

void CRGBImage::LineTrimming(const RGBColor* row, int imageWidth, int x, int w, int outWidth, int k,
                             double* red, double* green, double* blue) {
    if (!row || imageWidth <= 0 || w <= 0 || outWidth <= 0) {
        return;
    }
    const Axis axis(imageWidth, x, w, outWidth);
    if (red) {
        *red = axis.sample(k, [row](int64_t i) { return double(row[i].red); });
    }
    if (green) {
        *green = axis.sample(k, [row](int64_t i) { return double(row[i].green); });
    }
    if (blue) {
        *blue = axis.sample(k, [row](int64_t i) { return double(row[i].blue); });
    }
}

namespace {

// One axis of a resample with every output's source indices and weights worked out once, so
// that a pixel costs only its multiplications. Reducing, output k is
// (sum of weight x v(index), in tap order) / divisor; enlarging, it is a + (b - a) x f with
// a = v(first tap), b = v(second tap) and f the first tap's weight. Both give, bit for bit, what
// the per-pixel rules of Axis and ScaledAxis give.
class AxisTaps {
public:
    template <typename AxisType> AxisTaps(const AxisType& axis, int outSize) {
        m_linear = axis.enlarging();
        m_start.reserve(static_cast<size_t>(outSize) + 1);
        m_divisor.reserve(static_cast<size_t>(outSize));
        m_lo.reserve(static_cast<size_t>(outSize));
        m_hi.reserve(static_cast<size_t>(outSize));
        for (int k = 0; k < outSize; ++k) {
            m_start.push_back(static_cast<int32_t>(m_index.size()));
            int64_t lo = INT64_MAX, hi = -1;
            double divisor = 1.0;
            axis.taps(
                k,
                [&](int64_t index, double weight) {
                    m_index.push_back(index);
                    m_weight.push_back(weight);
                    lo = std::min(lo, index);
                    hi = std::max(hi, index);
                },
                divisor);
            m_divisor.push_back(divisor);
            m_lo.push_back(lo);
            m_hi.push_back(hi);
            m_widest = std::max<int64_t>(m_widest, hi - lo + 1);
        }
        m_start.push_back(static_cast<int32_t>(m_index.size()));
    }

    bool linear() const { return m_linear; }
    int first(int k) const { return m_start[static_cast<size_t>(k)]; }
    int last(int k) const { return m_start[static_cast<size_t>(k) + 1]; }
    int64_t index(int t) const { return m_index[static_cast<size_t>(t)]; }
    double weight(int t) const { return m_weight[static_cast<size_t>(t)]; }
    double divisor(int k) const { return m_divisor[static_cast<size_t>(k)]; }
    // The lowest and highest source index output k reads, and the most any output spans.
    int64_t lo(int k) const { return m_lo[static_cast<size_t>(k)]; }
    int64_t hi(int k) const { return m_hi[static_cast<size_t>(k)]; }
    int64_t widest() const { return m_widest; }

private:
    bool m_linear = false;
    std::vector<int32_t> m_start;
    std::vector<int64_t> m_index;
    std::vector<double> m_weight;
    std::vector<double> m_divisor;
    std::vector<int64_t> m_lo;
    std::vector<int64_t> m_hi;
    int64_t m_widest = 1;
};

// The resampling of SaveTrimming, one output row at a time, downwards. Horizontally resampled
// source rows (three doubles an output column) are kept in a ring while the rows below still
// need them: the rows an output row reads only move downwards and never span more than the
// ring holds, so a slot is reused only once its row is no longer read.
class TrimRows {
public:
    TrimRows(const RGBColor* first, int width, int outWidth, const AxisTaps& across,
             const AxisTaps& down)
        : m_first(first), m_width(width), m_outWidth(outWidth), m_across(across), m_down(down),
          m_slots(static_cast<size_t>(down.widest())),
          m_slotRow(static_cast<size_t>(down.widest()), -1),
          m_ring(static_cast<size_t>(down.widest()) * rowValues()),
          m_sum(rowValues()) {}

    void row(int i, RGBColor* out) {
        const size_t n = rowValues();
        const int t0 = m_down.first(i);
        const int t1 = m_down.last(i);
        if (m_down.linear()) {
            const double* a = resampled(m_down.index(t0));
            const double* b = resampled(m_down.index(t0 + 1));
            const double f = m_down.weight(t0);
            for (size_t j = 0; j < n; ++j) {
                m_sum[j] = a[j] + (b[j] - a[j]) * f;
            }
        } else {
            std::fill(m_sum.begin(), m_sum.end(), 0.0);
            for (int t = t0; t < t1; ++t) {
                const double* r = resampled(m_down.index(t));
                const double w = m_down.weight(t);
                for (size_t j = 0; j < n; ++j) {
                    m_sum[j] += w * r[j];
                }
            }
            const double divisor = m_down.divisor(i);
            for (size_t j = 0; j < n; ++j) {
                m_sum[j] /= divisor;
            }
        }
        for (int k = 0; k < m_outWidth; ++k) {
            const size_t at = size_t(k) * 3;
            out[k].red = qv::toChannel16(m_sum[at]);
            out[k].green = qv::toChannel16(m_sum[at + 1]);
            out[k].blue = qv::toChannel16(m_sum[at + 2]);
        }
    }

private:
    size_t rowValues() const { return size_t(m_outWidth) * 3; }

    const double* resampled(int64_t sy) {
        const size_t slot = static_cast<size_t>(sy % static_cast<int64_t>(m_slots));
        double* r = m_ring.data() + slot * rowValues();
        if (m_slotRow[slot] == sy) {
            return r;
        }
        m_slotRow[slot] = sy;
        const RGBColor* src = m_first + sy * m_width;
        for (int k = 0; k < m_outWidth; ++k) {
            double* o = r + size_t(k) * 3;
            const int t0 = m_across.first(k);
            if (m_across.linear()) {
                const RGBColor& a = src[m_across.index(t0)];
                const RGBColor& b = src[m_across.index(t0 + 1)];
                const double f = m_across.weight(t0);
                o[0] = double(a.red) + (double(b.red) - double(a.red)) * f;
                o[1] = double(a.green) + (double(b.green) - double(a.green)) * f;
                o[2] = double(a.blue) + (double(b.blue) - double(a.blue)) * f;
                continue;
            }
            double red = 0.0, green = 0.0, blue = 0.0;
            const int t1 = m_across.last(k);
            for (int t = t0; t < t1; ++t) {
                const RGBColor& p = src[m_across.index(t)];
                const double w = m_across.weight(t);
                red += w * double(p.red);
                green += w * double(p.green);
                blue += w * double(p.blue);
            }
            const double divisor = m_across.divisor(k);
            o[0] = red / divisor;
            o[1] = green / divisor;
            o[2] = blue / divisor;
        }
        return r;
    }

    const RGBColor* m_first;
    int m_width;
    int m_outWidth;
    const AxisTaps& m_across;
    const AxisTaps& m_down;
    size_t m_slots;
    std::vector<int64_t> m_slotRow;
    std::vector<double> m_ring;
    std::vector<double> m_sum;
};

// One axis of an image decoded at 1/scale of its full size, sampled so that output k averages
// the same stretch of the picture as the reducing box of Axis does on the full-size image: the
// box around floor(k x ratio), ratio pixels wide, centred on its middle pixel, taken over the
// reduced pixels it covers in proportion to the part of each that it covers. A reduced pixel
// stands for the scale x scale full-size pixels it was decoded from.
class ScaledAxis {
public:
    ScaledAxis(int fullSize, int scale, int reducedSize, int outSize)
        : m_limit(reducedSize - 1), m_fullScale(double(outSize) / double(fullSize)),
          m_ratio(double(fullSize) / double(outSize)), m_scale(scale) {}

    bool enlarging() const { return false; }

    // Output k as the taps of AxisTaps: the reduced pixels of its stretch, each weighted by the
    // part of it the stretch covers.
    template <typename Emit> void taps(int k, Emit emit, double& divisor) const {
        double a, b;
        bounds(k, a, b);
        const int64_t first = static_cast<int64_t>(std::floor(a));
        const int64_t last = static_cast<int64_t>(std::ceil(b)) - 1;
        for (int64_t j = first; j <= last; ++j) {
            emit(clamp(j), std::min(b, double(j + 1)) - std::max(a, double(j)));
        }
        divisor = b - a;
    }

private:
    // The stretch of output k in reduced pixels.
    void bounds(int k, double& a, double& b) const {
        const double centre = std::floor(double(k) / m_fullScale) + 0.5;
        a = (centre - m_ratio / 2.0) / m_scale;
        b = (centre + m_ratio / 2.0) / m_scale;
    }
    int64_t clamp(int64_t i) const { return i < 0 ? 0 : i > m_limit ? m_limit : i; }

    int64_t m_limit;
    double m_fullScale;
    double m_ratio;
    double m_scale;
};

// Output rows between progress reports and cancel checks when the rows are shared out.
constexpr int kTrimBandRows = 256;

// The band work that fills output rows [begin, end) from the taps of both axes; the taps must
// outlive the returned work.
std::function<void(const RGBColor*, RGBColor*, int, int)>
trimWork(int width, int outWidth, const AxisTaps& across, const AxisTaps& down) {
    return [width, outWidth, &across, &down](const RGBColor* first, RGBColor* target, int begin,
                                             int end) {
        TrimRows rows(first, width, outWidth, across, down);
        for (int i = begin; i < end; ++i) {
            rows.row(i, target + size_t(i) * size_t(outWidth));
        }
    };
}

} // namespace

bool CRGBImage::SaveTrimming(CFile& file, int x, int y, int w, int h, int outWidth, int outHeight,
                             RowProgressProc progress, void* context, char* cancel) {
    if (cancel) {
        *cancel = 0;
    }
    if (!m_hImage || w <= 0 || h <= 0 || outWidth <= 0 || outHeight <= 0 || x < 0 || y < 0 ||
        int64_t(x) + w > m_Width || int64_t(y) + h > m_Height) {
        return false;
    }
    try {
        CAccessRGBImage cursor(this);
        const int width = static_cast<int>(m_Width);
        const RGBColor* first = cursor.SetCurrentPos(0, 0);
        const AxisTaps across(Axis(width, x, w, outWidth), outWidth);
        const AxisTaps down(Axis(static_cast<int>(m_Height), y, h, outHeight), outHeight);
        file.SetLength(0);
        if (!writeHeader(file, static_cast<uint32_t>(outWidth), static_cast<uint32_t>(outHeight))) {
            return false;
        }
        // A band of rows is resampled across the worker pool, then written and reported row by
        // row; a cancel stops after the row whose report asked for it, as when rows were made
        // one at a time.
        const size_t rowBytes = size_t(outWidth) * kBytesPerPixel;
        const int bandRows = std::min(kTrimBandRows, outHeight);
        std::vector<RGBColor> band(size_t(bandRows) * size_t(outWidth));
        int written = 0;
        for (int top = 0; top < outHeight; top += bandRows) {
            const int rowsInBand = std::min(bandRows, outHeight - top);
            qv::parallelRows(rowsInBand, [&](int begin, int end) {
                TrimRows rows(first, width, outWidth, across, down);
                for (int i = begin; i < end; ++i) {
                    rows.row(top + i, band.data() + size_t(i) * size_t(outWidth));
                }
            });
            for (int r = 0; r < rowsInBand; ++r) {
                const int i = top + r;
                if (writeAll(file, band.data() + size_t(r) * size_t(outWidth), rowBytes) ==
                    rowBytes) {
                    ++written;
                }
                if (progress && progress(static_cast<unsigned long>(i),
                                         static_cast<unsigned long>(outHeight), context) == 0) {
                    if (cancel) {
                        *cancel = 1;
                    }
                    return false;
                }
            }
        }
        return written == outHeight;
    } catch (...) {
        if (cancel) {
            *cancel = 0;
        }
        return false;
    }
}

bool CRGBImage::FitFromReduced(CRGBImage& source, int fullWidth, int fullHeight, int scale,
                               int outWidth, int outHeight, RowProgressProc progress,
                               void* context, char* cancel, int maxThreads) {
    if (cancel) {
        *cancel = 0;
    }
    if (&source == this || !source.m_hImage || scale < 1 || outWidth <= 0 || outHeight <= 0 ||
        fullWidth < outWidth || fullHeight < outHeight || IsLocking() ||
        !Init(static_cast<uint32_t>(outWidth), static_cast<uint32_t>(outHeight))) {
        return false;
    }
    const int width = static_cast<int>(source.m_Width);
    const int height = static_cast<int>(source.m_Height);
    try {
        const AxisTaps across(ScaledAxis(fullWidth, scale, width, outWidth), outWidth);
        const AxisTaps down(ScaledAxis(fullHeight, scale, height, outHeight), outHeight);
        return resampleRows(source, outHeight, trimWork(width, outWidth, across, down), progress,
                            context, cancel, maxThreads);
    } catch (...) {
        return false;
    }
}

bool CRGBImage::TrimFrom(CRGBImage& source, int x, int y, int w, int h, int outWidth,
                         int outHeight, RowProgressProc progress, void* context, char* cancel,
                         int maxThreads) {
    if (cancel) {
        *cancel = 0;
    }
    if (&source == this || !source.m_hImage || w <= 0 || h <= 0 || outWidth <= 0 ||
        outHeight <= 0 || x < 0 || y < 0 || int64_t(x) + w > source.m_Width ||
        int64_t(y) + h > source.m_Height || IsLocking() ||
        !Init(static_cast<uint32_t>(outWidth), static_cast<uint32_t>(outHeight))) {
        return false;
    }
    const int width = static_cast<int>(source.m_Width);
    try {
        const AxisTaps across(Axis(width, x, w, outWidth), outWidth);
        const AxisTaps down(Axis(static_cast<int>(source.m_Height), y, h, outHeight), outHeight);
        return resampleRows(source, outHeight, trimWork(width, outWidth, across, down), progress,
                            context, cancel, maxThreads);
    } catch (...) {
        return false;
    }
}

bool CRGBImage::resampleRows(
    CRGBImage& source, int outHeight,
    const std::function<void(const RGBColor*, RGBColor*, int, int)>& work,
    RowProgressProc progress, void* context, char* cancel, int maxThreads) {
    try {
        CAccessRGBImage from(&source);
        CAccessRGBImage to(this);
        const RGBColor* first = from.SetCurrentPos(0, 0);
        RGBColor* target = to.SetCurrentPos(0, 0);
        // Each band starts its own row cache: a few source rows at band edges are resampled
        // twice, which leaves every output row exactly as one pass would make it.
        const int band = progress ? kTrimBandRows : outHeight;
        for (int top = 0; top < outHeight; top += band) {
            const int rowsInBand = std::min(band, outHeight - top);
            qv::parallelRows(
                rowsInBand,
                [&](int begin, int end) { work(first, target, top + begin, top + end); },
                maxThreads);
            // Progress goes out on this thread only, row by row as in SaveTrimming.
            for (int i = top; i < top + rowsInBand && progress; ++i) {
                if (progress(static_cast<unsigned long>(i), static_cast<unsigned long>(outHeight),
                             context) == 0) {
                    if (cancel) {
                        *cancel = 1;
                    }
                    return false;
                }
            }
        }
        return true;
    } catch (...) {
        if (cancel) {
            *cancel = 0;
        }
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Copies between working images

void CRGBImage::RecvFromRGBImage(CRGBImage* source, const CRect& sourceRect,
                                 const CRect& destRect) {
    if (!source || source == this) {
        return;
    }
    CAccessRGBImage from(source);
    CAccessRGBImage to(this);
    const int64_t srcImageW = source->GetWidth(), srcImageH = source->GetHeight();
    const int64_t dstImageW = m_Width, dstImageH = m_Height;
    if (srcImageW == 0 || dstImageW == 0) {
        return;
    }
    const RGBColor* src = from.SetCurrentPos(0, 0);
    RGBColor* dst = to.SetCurrentPos(0, 0);
    const int64_t srcW = int64_t(sourceRect.right) - sourceRect.left;
    const int64_t srcH = int64_t(sourceRect.bottom) - sourceRect.top;
    const int64_t dstW = int64_t(destRect.right) - destRect.left;
    const int64_t dstH = int64_t(destRect.bottom) - destRect.top;
    if (dstW <= 0 || dstH <= 0) {
        return;
    }

    if (srcW == dstW && srcH == dstH) {
        int64_t copyW = dstW;
        if (sourceRect.right > srcImageW) {
            copyW = srcImageW - sourceRect.left;
        }
        // Columns j of the run that lie inside both images.
        const int64_t j0 =
            std::max<int64_t>({0, -int64_t(sourceRect.left), -int64_t(destRect.left)});
        const int64_t j1 =
            std::min<int64_t>({copyW, srcImageW - sourceRect.left, dstImageW - destRect.left});
        if (j1 <= j0) {
            return;
        }
        for (int64_t r = 0; r < dstH; ++r) {
            const int64_t sy = sourceRect.top + r, dy = destRect.top + r;
            if (sy >= srcImageH) {
                break;
            }
            if (sy < 0 || dy < 0 || dy >= dstImageH) {
                continue;
            }
            std::memmove(dst + dy * dstImageW + destRect.left + j0,
                         src + sy * srcImageW + sourceRect.left + j0,
                         size_t(j1 - j0) * sizeof(RGBColor));
        }
        return;
    }

    // Nearest neighbour with a half-step offset into the source cell.
    const int64_t stepX = (srcW / dstW) / 2;
    const int64_t stepY = (srcH / dstH) / 2;
    const int64_t dx0 = std::max<int64_t>(destRect.left, 0);
    for (int64_t r = 0; r < dstH; ++r) {
        const int64_t dy = std::max<int64_t>(destRect.top + r, 0);
        if (dy >= dstImageH) {
            break;
        }
        const int64_t sy =
            std::clamp<int64_t>(r * srcH / dstH + sourceRect.top + stepY, 0, srcImageH - 1);
        const RGBColor* srcRow = src + sy * srcImageW;
        RGBColor* dstRow = dst + dy * dstImageW;
        for (int64_t c = 0; c < dstW && dx0 + c < dstImageW; ++c) {
            const int64_t sx =
                std::clamp<int64_t>(c * srcW / dstW + sourceRect.left + stepX, 0, srcImageW - 1);
            dstRow[dx0 + c] = srcRow[sx];
        }
    }
}

void CRGBImage::RecvStretchImageFromRGBImage(CRGBImage* source) {
    if (!source || source == this) {
        return;
    }
    CAccessRGBImage from(source);
    CAccessRGBImage to(this);
    const int64_t srcW = source->GetWidth(), srcH = source->GetHeight();
    const int64_t dstW = m_Width, dstH = m_Height;
    if (srcW == 0 || srcH == 0 || dstW == 0 || dstH == 0) {
        return;
    }
    const RGBColor* src = from.SetCurrentPos(0, 0);
    RGBColor* dst = to.SetCurrentPos(0, 0);
    if (srcW == dstW && srcH == dstH) {
        std::memcpy(dst, src, size_t(dstW * dstH) * sizeof(RGBColor));
        return;
    }
    const double ry = double(dstH) / double(srcH);
    const double rx = double(dstW) / double(srcW);
    auto channel = [](const RGBColor& p, int c) -> double {
        return c == 0 ? p.red : c == 1 ? p.green : p.blue;
    };
    for (int64_t r = 0; r < dstH; ++r) {
        const double fy = double(r) / ry;
        const double y0f = std::floor(fy);
        const double wy = fy - y0f;
        const int64_t y0 = std::min<int64_t>(static_cast<int64_t>(y0f), srcH - 1);
        const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y0f) + 1, srcH - 1);
        for (int64_t c = 0; c < dstW; ++c) {
            const double fx = double(c) / rx;
            const double x0f = std::floor(fx);
            const double wx = fx - x0f;
            const int64_t x0 = std::min<int64_t>(static_cast<int64_t>(x0f), srcW - 1);
            const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x0f) + 1, srcW - 1);
            const RGBColor& p00 = src[y0 * srcW + x0];
            const RGBColor& p10 = src[y0 * srcW + x1];
            const RGBColor& p01 = src[y1 * srcW + x0];
            const RGBColor& p11 = src[y1 * srcW + x1];
            uint16_t out[3];
            for (int k = 0; k < 3; ++k) {
                const double v =
                    (channel(p00, k) * (1.0 - wx) + channel(p10, k) * wx) * (1.0 - wy) +
                    (channel(p01, k) * (1.0 - wx) + channel(p11, k) * wx) * wy + 0.5;
                out[k] = qv::toChannel16(v);
            }
            dst[r * dstW + c] = {out[0], out[1], out[2]};
        }
    }
}

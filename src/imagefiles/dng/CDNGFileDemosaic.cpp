// The CFA demosaic of CDNGFile (edge-directed colour differences) with its test variants, and
// the balance steps and output rows on either side of it.
#include "imagefiles/dng/CDNGFile.h"

#include "foundation/NumberConv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Flat-area limit and the difference of the two variation measures above which one direction
// is trusted, both four and twelve 12-bit levels on the 16-bit scale.
constexpr double const_gamma16 = 64.01465201465201;
constexpr double const_sigma16 = 192.04395604395603;
// Weights of the cross-direction terms; zero keeps the estimates to one direction.
constexpr double const_betaH = 0.0;
constexpr double const_betaV = 0.0;

// Channel codes as stored in m_CFAPattern. A code above kBlue matches no case, so AdjustBalance
// leaves that sample's slot unwritten and TEST01 leaves it out of every sum.
constexpr uint8_t kRed = 0;
constexpr uint8_t kGreen = 1;
constexpr uint8_t kBlue = 2;

// Every estimate passes through this before it is stored, including difference formulas that can
// come out below zero or above the 16-bit scale, so the range handling of qv::clampToInt decides
// what such values become.
uint32_t U(double v) { return qv::clampToInt<uint32_t>(v); }

// Outcome of classify: Flat when both variation measures are small, Horizontal or Vertical when
// one is clearly the smaller, and Blend when they are close.
enum class Direction { Flat, Horizontal, Vertical, Blend };

// Horizontal is returned when the vertical measure is the larger, so the estimate then runs along
// the row. Example: dV 300, dH 50 is not flat and differs by 250 > 192.04, giving Horizontal; dV
// 100, dH 20 differs by only 80, giving Blend; dV 40, dH 60 is Flat.
Direction classify(double dV, double dH) {
    if (dV <= const_gamma16 && dH <= const_gamma16) {
        return Direction::Flat;
    }
    // A measure that is not a number counts as directional.
    if (!(std::fabs(dV - dH) <= const_sigma16)) {
        // With a NaN measure dV > dH is also false, so such a pixel is treated as Vertical.
        return dV > dH ? Direction::Horizontal : Direction::Vertical;
    }
    return Direction::Blend;
}

// Reads the balanced sample at a row and column offset from the window's current position, as a
// double. It holds a reference, so the TCalcPos must outlive it and have m_nX set before each
// call.
struct BalancedWindow {
    const TCalcPos<uint32_t>& w;
    double operator()(int dy, int dx) const { return static_cast<double>(w.At(dy, dx)); }
};

} // namespace

// ---- ring buffer ----

CRingLineBuffer::~CRingLineBuffer() { delete m_pMemory; }

// Any earlier block is freed first, so on failure the buffer is left empty and GetLinePtr returns
// nullptr. The element count lineLength * lines is formed in 64 bits, and lines must be positive.
bool CRingLineBuffer::Alloc(unsigned long elementSize, unsigned long lineLength, int lines) {
    delete m_pMemory;
    m_pMemory = new (std::nothrow) CDNGTempMemory;
    if (!m_pMemory || lines <= 0 || !m_pMemory->Alloc(elementSize, uint64_t(lineLength) * lines)) {
        delete m_pMemory;
        m_pMemory = nullptr;
        return false;
    }
    // A fresh buffer starts with offset 0 at its first line.
    m_nCurrent = 0;
    m_nLineLength = static_cast<int>(lineLength);
    m_nLines = lines;
    return true;
}

void* CRingLineBuffer::GetLinePtr(int offset) const {
    if (!m_pMemory || !m_pMemory->Begin()) {
        return nullptr;
    }
    int index = (offset + m_nCurrent) % m_nLines;
    if (index < 0) {
        index += m_nLines;
    }
    return m_pMemory->Begin() +
           uint64_t(index) * uint64_t(m_nLineLength) * m_pMemory->GetElementSize();
}

// Advances the current line by one and wraps to 0 after the last. The return value is the
// unwrapped count, so it equals m_nLines on the step that wraps.
int CRingLineBuffer::IncLine() {
    const int next = m_nCurrent + 1;
    m_nCurrent = next >= m_nLines ? 0 : next;
    return next;
}

// Reports the element size, not the byte size, and 0 when no memory is held.
unsigned long CRingLineBuffer::GetSize() const {
    return m_pMemory && m_pMemory->Begin() ? m_pMemory->GetElementSize() : 0;
}

// ---- colour geometry ----

uint8_t CDNGFile::PatternColor(unsigned long row, unsigned long column) const {
    // Only a 2 by 2 pattern is handled; anything else yields 0xFF, which is none of the channel
    // codes.
    if (m_CFAPattern.GetNum() != 4) {
        return 0xFF;
    }
    // Row and column are shifted by the active-area origin, so the parity is that of the sensor.
    // With m_nActiveTop 1, row 0 reads pattern row 1.
    return m_CFAPattern.Get((row + m_nActiveTop) % 2, (column + m_nActiveLeft) % 2);
}

// True when either entry of this sensor row's pattern row is red. The steps use it to tell whether
// a non-green pixel is red or blue, and which axis of a green pixel's neighbours carries red.
bool CDNGFile::RowHasRed(unsigned long row) const {
    if (m_CFAPattern.GetNum() != 4) {
        return false;
    }
    const uint32_t r = (row + m_nActiveTop) % 2;
    return m_CFAPattern.Get(r, 0) == kRed || m_CFAPattern.Get(r, 1) == kRed;
}

// A pixel keeps its own sample in its own channel; true for green, which needs nothing else
// from step 1.
bool CDNGFile::StoreOwnSample(unsigned long row, unsigned long x, bool hasRed, uint32_t sample,
                              LongRGBColor& out) const {
    // A non-green pixel counts as red on a row that holds red and as blue otherwise, so each row
    // is taken to hold green and one chroma colour.
    if (PatternColor(row, x) == kGreen) {
        out.green = sample;
        return true;
    }
    if (hasRed) {
        out.red = sample;
    } else {
        out.blue = sample;
    }
    return false;
}

// ---- balance ----

void CDNGFile::AdjustBalance(const T2DArray<unsigned char>& pattern, unsigned long row,
                             const uint16_t* source, uint32_t* destination, unsigned long count,
                             double gainR, double gainG, double gainB) const {
    // A pattern that is not 2 by 2 writes nothing, leaving whatever the destination already held.
    if (pattern.GetNum() != 4) {
        return;
    }
    const uint32_t r = (row + m_nActiveTop) % 2;
    // Each sample is divided by the gain of its own colour: with gainR 2.0, a red sample of 1000
    // becomes 500. RejustBalance multiplies the gains back on output.
    for (unsigned long x = 0; x < count; ++x) {
        switch (pattern.Get(r, (x + m_nActiveLeft) % 2)) {
        case kRed:
            destination[x] = U(source[x] / gainR);
            break;
        case kGreen:
            destination[x] = U(source[x] / gainG);
            break;
        case kBlue:
            destination[x] = U(source[x] / gainB);
            break;
        default:
            break;
        }
    }
}

// Undoes AdjustBalance on interpolated pixels. Each channel is multiplied by its gain and narrowed
// through qv::toChannel16, so a red of 500 with gainR 2.0 is written as 1000.
void CDNGFile::RejustBalance(const LongRGBColor* source, RGBColor* destination,
                             unsigned long count, double gainR, double gainG, double gainB) const {
    for (unsigned long x = 0; x < count; ++x) {
        destination[x].red = qv::toChannel16(source[x].red * gainR);
        destination[x].green = qv::toChannel16(source[x].green * gainG);
        destination[x].blue = qv::toChannel16(source[x].blue * gainB);
    }
}

// ---- variation measures and the three steps ----

void CDNGFile::CalcDiffernceOfColorCorrelationForRedOrBluePixel(
    const TCalcPos<uint32_t>& balanced, double& vertical, double& horizontal) const {
    // vertical sums absolute differences down the columns. These are the pixels straight above and
    // below, half- and quarter-weighted second differences over two rows in the centre and side
    // columns, and the diagonal neighbours' column differences. horizontal is the same with rows
    // and columns swapped, and both are divided by 4. A uniform patch gives 0 for both, and a step
    // between two rows raises only vertical.
    const BalancedWindow P{balanced};
    const double p00 = P(0, 0);
    vertical = (std::fabs(P(-1, 0) - P(1, 0)) +
                std::fabs(2 * P(0, -1) - P(-2, -1) - P(2, -1)) / 4 +
                std::fabs(2 * P(0, 1) - P(-2, 1) - P(2, 1)) / 4 +
                std::fabs(2 * p00 - P(-2, 0) - P(2, 0)) / 2 +
                std::fabs(P(-1, -1) - P(1, -1)) / 2 + std::fabs(P(-1, 1) - P(1, 1)) / 2) /
               4;
    horizontal = (std::fabs(P(0, -1) - P(0, 1)) +
                  std::fabs(2 * P(-1, 0) - P(-1, -2) - P(-1, 2)) / 4 +
                  std::fabs(2 * P(1, 0) - P(1, -2) - P(1, 2)) / 4 +
                  std::fabs(2 * p00 - P(0, -2) - P(0, 2)) / 2 +
                  std::fabs(P(-1, -1) - P(-1, 1)) / 2 + std::fabs(P(1, -1) - P(1, 1)) / 2) /
                 4;
}

// Fills the green of one row. Green pixels keep their sample, while red and blue pixels get a
// green estimate chosen by classify; their own sample stays in the red or blue slot set by
// StoreOwnSample.
void CDNGFile::Interpolation01Step1(const T2DArray<unsigned char>&, unsigned long row,
                                    TCalcPos<uint32_t>& balanced, LongRGBColor* out) const {
    const BalancedWindow P{balanced};
    const bool hasRed = RowHasRed(row);
    for (int x = 0; x < balanced.m_nRowWidth; ++x) {
        // The window must point at column x before any offset is read.
        balanced.m_nX = x;
        const double p00 = P(0, 0);
        if (StoreOwnSample(row, x, hasRed, balanced.At(0, 0), out[x])) {
            continue;
        }
        double dV = 0.0;
        double dH = 0.0;
        CalcDiffernceOfColorCorrelationForRedOrBluePixel(balanced, dV, dH);
        const double cross4 = (P(-1, 0) + P(0, -1) + P(0, 1) + P(1, 0)) / 4;
        const double laplace8 = (P(-2, 0) + P(0, -2) + 4 * p00 + P(0, 2) + P(2, 0)) / 8;
        double value = 0.0;
        switch (classify(dV, dH)) {
        case Direction::Flat:
            // Flat: the four-neighbour average plus a Laplacian correction from the pixel's own
            // colour. On a uniform 1000 patch, cross4 and laplace8 are both 1000, giving 1000.
            value = p00 + cross4 - laplace8;
            break;
        case Direction::Horizontal:
            // Horizontal: the mean of the left and right greens plus a quarter of the own colour's
            // second difference along the row. With const_betaH at zero, the bracketed cross-row
            // term contributes nothing.
            value = p00 + (P(0, -1) + P(0, 1)) / 2 - (P(0, -2) + 2 * p00 + P(0, 2)) / 4 +
                    const_betaH * ((2 * P(-1, 0) - P(-1, -2) - P(-1, 2) + 2 * P(1, 0) -
                                    P(1, -2) - P(1, 2)) / 4 -
                                   (2 * p00 - P(0, -2) - P(0, 2)) / 2);
            break;
        case Direction::Vertical:
            // Vertical: the same along the column, using the pixels above and below.
            value = p00 + (P(-1, 0) + P(1, 0)) / 2 - (P(-2, 0) + 2 * p00 + P(2, 0)) / 4 +
                    const_betaV * ((2 * P(0, -1) - P(-2, -1) - P(2, -1) + 2 * P(0, 1) -
                                    P(-2, 1) - P(2, 1)) / 4 -
                                   (2 * p00 - P(-2, 0) - P(2, 0)) / 2);
            break;
        case Direction::Blend: {
            // e averages the green second differences in the four neighbouring lines. The blend
            // adds half of e, minus the own colour's Laplacian over 4, on top of the Flat
            // estimate.
            const double e = (2 * P(-1, 0) - P(-1, -2) - P(-1, 2) + 2 * P(1, 0) - P(1, -2) -
                              P(1, 2) + 2 * P(0, -1) - P(-2, -1) - P(2, -1) + 2 * P(0, 1) -
                              P(-2, 1) - P(2, 1)) /
                             8;
            value = p00 + (e - (4 * p00 - P(0, -2) - P(0, 2) - P(-2, 0) - P(2, 0)) / 4) / 2 +
                    cross4 - laplace8;
            break;
        }
        }
        // Only green is written here. The other chroma slot still holds the zero left when
        // RunRings cleared the working line.
        out[x].green = U(value);
    }
}

// Fills red and blue at green pixels from the greens that Step1 left in the working rows. Each
// value is the pixel's sample plus the mean chroma-minus-green of the two neighbours on that axis.
// Example: sample 1000, left chroma 600 with green 900, right chroma 700 with green 1000, gives
// 1000 + (-300 - 300) / 2 = 700.
void CDNGFile::Interpolation01Step2(const T2DArray<unsigned char>&, unsigned long row,
                                    TCalcPos<uint32_t>& balanced,
                                    TCalcPos<LongRGBColor>& work, LongRGBColor* out) const {
    const BalancedWindow P{balanced};
    const bool hasRed = RowHasRed(row);
    // Greens of the working rows; the caller runs Step1 on the rows above and below before this
    // row, so these are already set.
    auto G = [&work](int dy, int dx) { return static_cast<double>(work.At(dy, dx).green); };
    for (int x = 0; x < balanced.m_nRowWidth; ++x) {
        if (PatternColor(row, x) != kGreen) {
            continue;
        }
        balanced.m_nX = x;
        work.m_nX = x;
        const double p00 = P(0, 0);
        const uint32_t horizontal =
            U(p00 + ((P(0, -1) - G(0, -1)) + (P(0, 1) - G(0, 1))) / 2);
        const uint32_t vertical = U(p00 + ((P(-1, 0) - G(-1, 0)) + (P(1, 0) - G(1, 0))) / 2);
        // On a row holding red, the left and right neighbours are red and the ones above and below
        // are blue; otherwise the roles swap.
        out[x].red = hasRed ? horizontal : vertical;
        out[x].blue = hasRed ? vertical : horizontal;
    }
}

// Fills the missing chroma at red and blue pixels (blue at red, red at blue). It uses Step1's
// greens and the chroma that Step2 put at the green neighbours.
void CDNGFile::Interpolation01Step3(const T2DArray<unsigned char>&, unsigned long row,
                                    TCalcPos<uint32_t>& balanced,
                                    TCalcPos<LongRGBColor>& work, LongRGBColor* out) const {
    const BalancedWindow P{balanced};
    const bool hasRed = RowHasRed(row);
    auto G = [&work](int dy, int dx) { return static_cast<double>(work.At(dy, dx).green); };
    // Q reads the missing chroma from the working rows; at a green neighbour, that value came from
    // Step2.
    auto Q = [&work, hasRed](int dy, int dx) {
        const LongRGBColor c = work.At(dy, dx);
        return static_cast<double>(hasRed ? c.blue : c.red);
    };
    for (int x = 0; x < balanced.m_nRowWidth; ++x) {
        if (PatternColor(row, x) == kGreen) {
            continue;
        }
        balanced.m_nX = x;
        work.m_nX = x;
        double dV = 0.0;
        double dH = 0.0;
        CalcDiffernceOfColorCorrelationForRedOrBluePixel(balanced, dV, dH);
        // The diagonal neighbours carry the colour being estimated, so diagP minus diagG is their
        // average colour difference.
        const double g00 = G(0, 0);
        const double diagP = (P(-1, -1) + P(-1, 1) + P(1, -1) + P(1, 1)) / 4;
        const double diagG = (G(-1, -1) + G(-1, 1) + G(1, -1) + G(1, 1)) / 4;
        double value = 0.0;
        switch (classify(dV, dH)) {
        case Direction::Flat:
            // Flat: own green plus the diagonal colour difference. On a uniform patch diagP equals
            // diagG, and the result is the green.
            value = g00 + diagP - diagG;
            break;
        case Direction::Horizontal:
            // Horizontal: own green plus the mean of Q minus the green sample at the left and
            // right neighbours. The betaH term is zero.
            value = g00 + ((Q(0, -1) - P(0, -1)) + (Q(0, 1) - P(0, 1))) / 2 +
                    const_betaH * ((2 * Q(-1, 0) - P(-1, -1) - P(-1, 1) + 2 * Q(1, 0) -
                                    P(1, -1) - P(1, 1)) / 4 -
                                   (2 * g00 - P(0, -1) - P(0, 1)) / 2);
            break;
        case Direction::Vertical:
            value = g00 + ((Q(-1, 0) - P(-1, 0)) + (Q(1, 0) - P(1, 0))) / 2 +
                    const_betaV * ((2 * Q(0, -1) - P(-1, -1) - P(1, -1) + 2 * Q(0, 1) -
                                    P(-1, 1) - P(1, 1)) / 4 -
                                   (2 * g00 - P(-1, 0) - P(1, 0)) / 2);
            break;
        case Direction::Blend: {
            // a averages the second differences of the missing chroma at the four green neighbours
            // against their diagonal samples, and c does the same for green samples against
            // diagonal greens. Half of a minus c is added to the Flat estimate.
            const double a = ((2 * Q(-1, 0) - P(-1, -1) - P(-1, 1)) +
                              (2 * Q(1, 0) - P(1, -1) - P(1, 1)) +
                              (2 * Q(0, -1) - P(-1, -1) - P(1, -1)) +
                              (2 * Q(0, 1) - P(-1, 1) - P(1, 1))) /
                             8;
            const double c = ((2 * P(0, -1) - G(-1, -1) - G(1, -1)) +
                              (2 * P(1, 0) - G(1, -1) - G(1, 1)) +
                              (2 * P(-1, 0) - G(-1, -1) - G(-1, 1)) +
                              (2 * P(0, 1) - G(-1, 1) - G(1, 1))) /
                             8;
            value = g00 + diagP - diagG + (a - c) / 2;
            break;
        }
        }
        // The estimate goes into the chroma slot that the own sample did not take.
        if (hasRed) {
            out[x].blue = U(value);
        } else {
            out[x].red = U(value);
        }
    }
}

// ---- drivers ----



bool CDNGFile::OpenPassFiles(const char* inPath, const char* outPath, DemosaicFrame& frame,
                             bool& linearRaw) {
    // Input with one raw sample per pixel goes on to demosaic. Any other count is flagged as
    // linear raw and reported as success, and the output file is left unopened.
    linearRaw = false;
    if (!frame.input.Open(inPath, "rb")) {
        m_nError = Error_TempFile;
        return false;
    }
    if (m_nSamplesPerPixel != 1) {
        linearRaw = true;
        return true;
    }
    if (!frame.output.Open(outPath, "wb")) {
        m_nError = Error_TempFile;
        return false;
    }
    return true;
}

bool CDNGFile::OpenDemosaic(const char* inPath, const char* outPath, int balancedLines,
                            int workLines, DemosaicFrame& frame, bool& linearRaw) {
    // Returns false on any failure, and true with linearRaw set when there is nothing to demosaic.
    // OpenPassFiles clears linearRaw before it can fail.
    if (!OpenPassFiles(inPath, outPath, frame, linearRaw) || linearRaw) {
        return linearRaw;
    }
    // inRow holds one row of 16-bit samples and outRow one RGBColor row. balanced is a ring of
    // uint32 balanced rows and work a ring of LongRGBColor rows, all m_nRawWidth wide.
    if (!frame.inRow.Alloc(2, m_nRawWidth) || !frame.outRow.Alloc(sizeof(RGBColor), m_nRawWidth) ||
        !frame.balanced.Alloc(4, m_nRawWidth, balancedLines) ||
        !frame.work.Alloc(sizeof(LongRGBColor), m_nRawWidth, workLines)) {
        m_nError = Error_Memory;
        return false;
    }
    // Both rings start zeroed, so windows reaching above row 0 read zeros.
    std::memset(frame.balanced.m_pMemory->Begin(), 0, frame.balanced.m_pMemory->GetByteSize());
    std::memset(frame.work.m_pMemory->Begin(), 0, frame.work.m_pMemory->GetByteSize());
    return true;
}

// Offset k of either ring holds row i + k during iteration i: the newest balanced line is
// row i + primedRows - 1, and each iteration starts on a cleared working line for row i.
bool CDNGFile::RunRings(DemosaicFrame& frame, int primedRows, int64_t lastIndex,
                        int64_t reportEvery, double progressSpan, double start, double end,
                        PercentProgressProc progress, void* context,
                        const std::function<bool(int64_t)>& steps) {
    // Rows 0 to primedRows - 1 are loaded into offsets 0 to primedRows - 1 before the first
    // iteration.
    const size_t workBytes = size_t(m_nRawWidth) * sizeof(LongRGBColor);
    for (int k = 0; k < primedRows; ++k) {
        if (!LoadBalancedRow(frame, uint64_t(k), k)) {
            return false;
        }
    }
    for (int64_t i = 0; i <= lastIndex; ++i) {
        // Offset 0 of the work ring is its oldest line, now reused for row i, so it is cleared
        // before the steps write into it.
        std::memset(frame.work.GetLinePtr(0), 0, workBytes);
        if (!steps(i)) {
            return false;
        }
        // Advancing and then loading at primedRows - 1 keeps the offset rule for iteration i + 1.
        // Rows at or past the image height load as zeros.
        frame.balanced.IncLine();
        if (!LoadBalancedRow(frame, uint64_t(i + primedRows), primedRows - 1)) {
            return false;
        }
        frame.work.IncLine();
        // Progress goes out on every reportEvery-th iteration as i / progressSpan, together with
        // start and end. A false return from ReportProgress stops the run.
        if (i % reportEvery == 0 &&
            !ReportProgress(progress, context, start, end, double(i) / progressSpan)) {
            return false;
        }
    }
    return true;
}

// Clears the ring line first, so a row at or past m_nRawHeight stays all zero and counts as
// success. Otherwise the row is read from byte offset row * width * 2 and balanced into the line
// by AdjustBalance.
bool CDNGFile::LoadBalancedRow(DemosaicFrame& frame, uint64_t row, int offset) {
    uint32_t* line = static_cast<uint32_t*>(frame.balanced.GetLinePtr(offset));
    std::memset(line, 0, size_t(m_nRawWidth) * 4);
    if (row >= m_nRawHeight) {
        return true;
    }
    uint16_t* samples = frame.inRow.As<uint16_t>();
    std::memset(samples, 0, size_t(m_nRawWidth) * 2);
    if (!frame.input.SeekTo(row * m_nRawWidth * 2) || !frame.input.Read(samples, 2, m_nRawWidth)) {
        m_nError = Error_TempFile;
        return false;
    }
    AdjustBalance(m_CFAPattern, static_cast<unsigned long>(row), samples, line, m_nRawWidth,
                  m_GainR, m_GainG, m_GainB);
    return true;
}

// Restores the gains with RejustBalance and writes the row at byte offset y * width *
// sizeof(RGBColor), so each row lands at its own place whatever the order.
bool CDNGFile::WriteDemosaicRow(DemosaicFrame& frame, const LongRGBColor* row, uint64_t y) {
    RGBColor* out = frame.outRow.As<RGBColor>();
    RejustBalance(row, out, m_nRawWidth, m_GainR, m_GainG, m_GainB);
    if (!frame.output.SeekTo(y * m_nRawWidth * sizeof(RGBColor)) ||
        !frame.output.Write(out, sizeof(RGBColor), m_nRawWidth)) {
        m_nError = Error_TempFile;
        return false;
    }
    return true;
}

bool CDNGFile::DoInterpolation(const char* inPath, const char* outPath, double start, double end,
                               PercentProgressProc progress, void* context) {
    // This entry point always runs the edge-directed colour-difference demosaic.
    return DoInterpolation01(inPath, outPath, start, end, progress, context);
}

bool CDNGFile::DoInterpolation01(const char* inPath, const char* outPath, double start,
                                 double end, PercentProgressProc progress, void* context) {
    DemosaicFrame frame;
    bool linearRaw = false;
    // Seven balanced lines cover offsets -4 to 2, and four working lines cover offsets -3 to 0.
    // That spans Step1 reading two rows ahead of row i and Step3 reading two rows around row i-2.
    if (!OpenDemosaic(inPath, outPath, 7, 4, frame, linearRaw)) {
        return false;
    }
    if (linearRaw) {
        return true;
    }
    const int width = static_cast<int>(m_nRawWidth);
    const int64_t H = m_nRawHeight;
    TCalcPos<uint32_t> balanced;
    TCalcPos<LongRGBColor> work;
    // Iteration i runs Step1 on row i, Step2 on row i-1 and Step3 on row i-2, then writes row i-2.
    // The lag gives each step finished neighbours: Step2 for row i-1 needs Step1 greens of rows
    // i-2 and i, and Step3 for row i-2 needs Step2 chroma of rows i-3 and i-1. With H = 4, rows
    // are written at i = 2 to 5, and i = 6 runs no step.
    return RunRings(frame, 3, H + 2, kProgressRows, double(H + 2), start, end, progress, context,
                    [&](int64_t i) {
        if (i < H) {
            balanced.Point(frame.balanced, -2, 5, width);
            Interpolation01Step1(m_CFAPattern, static_cast<unsigned long>(i), balanced,
                                 static_cast<LongRGBColor*>(frame.work.GetLinePtr(0)));
        }
        if (i >= 1 && i <= H) {
            balanced.Point(frame.balanced, -2, 3, width);
            work.Point(frame.work, -2, 3, width);
            Interpolation01Step2(m_CFAPattern, static_cast<unsigned long>(i - 1), balanced, work,
                                 static_cast<LongRGBColor*>(frame.work.GetLinePtr(-1)));
        }
        if (i >= 2 && i <= H + 1) {
            balanced.Point(frame.balanced, -4, 5, width);
            work.Point(frame.work, -3, 3, width);
            LongRGBColor* row = static_cast<LongRGBColor*>(frame.work.GetLinePtr(-2));
            Interpolation01Step3(m_CFAPattern, static_cast<unsigned long>(i - 2), balanced, work,
                                 row);
            return WriteDemosaicRow(frame, row, uint64_t(i - 2));
        }
        return true;
    });
}

// Pass without interpolation: each raw sample goes unbalanced into all three channels, giving a
// grey image written row by row.
bool CDNGFile::DoInterpolationTEST00(const char* inPath, const char* outPath, double start,
                                     double end, PercentProgressProc progress, void* context) {
    DemosaicFrame frame;
    bool linearRaw = false;
    if (!OpenPassFiles(inPath, outPath, frame, linearRaw) || linearRaw) {
        return linearRaw;
    }
    CDNGTempFile& input = frame.input;
    CDNGTempFile& output = frame.output;
    CDNGTempMemory inRow;
    CDNGTempMemory outRow;
    if (!inRow.Alloc(2, m_nRawWidth) || !outRow.Alloc(sizeof(RGBColor), m_nRawWidth)) {
        m_nError = Error_Memory;
        return false;
    }
    uint16_t* samples = inRow.As<uint16_t>();
    RGBColor* pixels = outRow.As<RGBColor>();
    for (uint32_t r = 0; r < m_nRawHeight; ++r) {
        std::memset(samples, 0, size_t(m_nRawWidth) * 2);
        if (!input.SeekTo(uint64_t(r) * m_nRawWidth * 2) || !input.Read(samples, 2, m_nRawWidth)) {
            m_nError = Error_TempFile;
            return false;
        }
        for (uint32_t x = 0; x < m_nRawWidth; ++x) {
            pixels[x] = RGBColor{samples[x], samples[x], samples[x]};
        }
        if (!output.SeekTo(uint64_t(r) * m_nRawWidth * sizeof(RGBColor)) ||
            !output.Write(pixels, sizeof(RGBColor), m_nRawWidth)) {
            m_nError = Error_TempFile;
            return false;
        }
        if (!ReportProgress(progress, context, start, end, double(r) / m_nRawHeight)) {
            return false;
        }
    }
    return true;
}

// Pass with a 3 by 3 box filter. Each channel is the mean of the samples of that colour in the
// window, the pixel's own colour keeps its sample, and the outer frame of pixels is black. Three
// row buffers rotate as previous, current and next.
bool CDNGFile::DoInterpolationTEST01(const char* inPath, const char* outPath, double start,
                                     double end, PercentProgressProc progress, void* context) {
    DemosaicFrame frame;
    bool linearRaw = false;
    if (!OpenPassFiles(inPath, outPath, frame, linearRaw) || linearRaw) {
        return linearRaw;
    }
    CDNGTempFile& input = frame.input;
    CDNGTempFile& output = frame.output;
    CDNGTempMemory rows[3];
    CDNGTempMemory outRow;
    for (CDNGTempMemory& row : rows) {
        if (!row.Alloc(2, m_nRawWidth)) {
            m_nError = Error_Memory;
            return false;
        }
        std::memset(row.Begin(), 0, row.GetByteSize());
    }
    // A pattern that is not 2 by 2 is also reported as Error_Memory.
    if (!outRow.Alloc(sizeof(RGBColor), m_nRawWidth) || m_CFAPattern.GetNum() != 4) {
        m_nError = Error_Memory;
        return false;
    }
    auto readRow = [&](uint32_t r, CDNGTempMemory& into) {
        return input.SeekTo(uint64_t(r) * m_nRawWidth * 2) &&
               input.Read(into.Begin(), 2, m_nRawWidth);
    };
    uint16_t* previous = rows[0].As<uint16_t>();
    uint16_t* current = rows[1].As<uint16_t>();
    uint16_t* next = rows[2].As<uint16_t>();
    // Row 0 goes into current. previous stays zeroed, but row 0 is blanked as border, so it is not
    // read there.
    if (!readRow(0, rows[1])) {
        m_nError = Error_TempFile;
        return false;
    }
    RGBColor* pixels = outRow.As<RGBColor>();
    const uint32_t H = m_nRawHeight;
    const uint32_t W = m_nRawWidth;
    for (uint32_t j = 0; j < H; ++j) {
        // The last row has no next row to read. It is blanked as border, so the stale contents of
        // next are not used.
        if (j + 1 < H) {
            std::memset(next, 0, size_t(W) * 2);
            if (!input.SeekTo(uint64_t(j + 1) * W * 2) || !input.Read(next, 2, W)) {
                m_nError = Error_TempFile;
                return false;
            }
        }
        for (uint32_t x = 0; x < W; ++x) {
            if (j == 0 || j == H - 1 || x == 0 || x == W - 1) {
                pixels[x] = RGBColor{0, 0, 0};
                continue;
            }
            uint32_t sum[3] = {0, 0, 0};
            uint32_t count[3] = {0, 0, 0};
            const uint16_t* lines[3] = {previous, current, next};
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // The pattern is indexed by raw row and column parity alone, without the
                    // m_nActiveTop and m_nActiveLeft that PatternColor adds.
                    const uint8_t c = m_CFAPattern.Get((j + dy) % 2, (x + dx) % 2);
                    if (c <= kBlue) {
                        sum[c] += lines[dy + 1][x + dx];
                        ++count[c];
                    }
                }
            }
            uint16_t channel[3];
            for (int c = 0; c < 3; ++c) {
                // Integer mean, and a colour absent from the window stays 0. Example: two greens
                // of 100 and 101 give 100.
                channel[c] = count[c] ? static_cast<uint16_t>(sum[c] / count[c]) : 0;
            }
            const uint8_t own = m_CFAPattern.Get(j % 2, x % 2);
            if (own <= kBlue) {
                channel[own] = current[x];
            }
            pixels[x] = RGBColor{channel[0], channel[1], channel[2]};
        }
        if (!output.SeekTo(uint64_t(j) * W * sizeof(RGBColor)) ||
            !output.Write(pixels, sizeof(RGBColor), W)) {
            m_nError = Error_TempFile;
            return false;
        }
        if (!ReportProgress(progress, context, start, end, double(j) / H)) {
            return false;
        }
        // After the swaps, previous holds this row, current holds the row just read, and next
        // holds the old previous buffer, which the following pass overwrites.
        std::swap(previous, current);
        std::swap(current, next);
    }
    return true;
}

// ---- output rows ----

bool CDNGFile::GetLine(unsigned long row, RGBColor* destination, unsigned long) {
    // Returns one demosaiced output row from m_OutFile, either as a direct crop or resampled by
    // the default scale.
    if (!m_OutFile.IsOpen() || !destination) {
        m_nError = Error_TempFile;
        return false;
    }
    const uint64_t W = m_nRawWidth;
    const uint64_t H = m_nRawHeight;
    const unsigned long outWidth = GetRawWidth();
    if (m_DefaultScaleH == 1.0 && m_DefaultScaleV == 1.0) {
        // One contiguous run: a crop past the end of a row goes on into the next row.
        const uint64_t y = uint64_t(row) + m_nActiveTop + U(m_DefaultCropOriginV);
        const uint64_t x = uint64_t(U(m_DefaultCropOriginH)) + m_nActiveLeft;
        // Example: m_nActiveTop 2 and a vertical crop origin of 3 read output row 0 from file row
        // 5, starting x columns in. The read covers GetRawWidth() pixels.
        if (!m_OutFile.SeekTo((y * W + x) * sizeof(RGBColor)) ||
            !m_OutFile.Read(destination, sizeof(RGBColor), outWidth)) {
            m_nError = Error_TempFile;
            return false;
        }
        return true;
    }
    CDNGTempMemory lineA;
    CDNGTempMemory lineB;
    // Scaled output: two full source rows are read and mixed bilinearly.
    if (!lineA.Alloc(sizeof(RGBColor), W) || !lineB.Alloc(sizeof(RGBColor), W)) {
        m_nError = Error_Memory;
        return false;
    }
    // ys maps the output row back to a source row. y0 and y1 are the two rows mixed, and fy is the
    // weight of y1.
    const double ys = row / m_DefaultScaleV + m_nActiveTop + m_DefaultCropOriginV;
    uint64_t y0 = U(ys);
    const double fy = ys - double(y0);
    // A source row past the decoded image is its last row, as for columns.
    y0 = std::min<uint64_t>(y0, H - 1);
    // At the bottom row y1 equals y0, so the mix repeats that row.
    const uint64_t y1 = std::min<uint64_t>(H - 1, y0 + 1);
    // Zeroed first: a read that meets the end of the file leaves the rest as it was.
    std::memset(lineA.Begin(), 0, lineA.GetByteSize());
    std::memset(lineB.Begin(), 0, lineB.GetByteSize());
    if (!m_OutFile.SeekTo(y0 * W * sizeof(RGBColor)) ||
        !m_OutFile.Read(lineA.Begin(), sizeof(RGBColor), W) ||
        !m_OutFile.SeekTo(y1 * W * sizeof(RGBColor)) ||
        !m_OutFile.Read(lineB.Begin(), sizeof(RGBColor), W)) {
        m_nError = Error_TempFile;
        return false;
    }
    const RGBColor* A = lineA.As<RGBColor>();
    const RGBColor* B = lineB.As<RGBColor>();
    for (unsigned long i = 0; i < outWidth; ++i) {
        const double xs = i / m_DefaultScaleH + m_nActiveLeft + m_DefaultCropOriginH;
        const uint64_t x0raw = U(xs);
        // fx comes from the unclamped column. Past the right edge, x0 and x1 both become W - 1, so
        // the weight no longer matters.
        const double fx = xs - double(x0raw);
        const uint64_t x0 = std::min<uint64_t>(x0raw, W - 1);
        const uint64_t x1 = std::min<uint64_t>(W - 1, x0 + 1);
        auto mix = [&](uint16_t RGBColor::*channel) {
            const double a0 = A[x0].*channel;
            const double a1 = A[x1].*channel;
            const double b0 = B[x0].*channel;
            const double b1 = B[x1].*channel;
            const double top = (a1 - a0) * fx + a0;
            const double bottom = (b1 - b0) * fx + b0;
            // Each channel is first mixed along the row in A and in B, then between the two rows
            // by fy.
            return qv::toChannel16(top + (bottom - top) * fy);
        };
        destination[i].red = mix(&RGBColor::red);
        destination[i].green = mix(&RGBColor::green);
        destination[i].blue = mix(&RGBColor::blue);
    }
    return true;
}

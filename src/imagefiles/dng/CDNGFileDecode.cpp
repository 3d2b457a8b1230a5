// The decode passes of CDNGFile: stored samples to host 16-bit values, then linear mapping,
// then (for CFA data) the demosaic.
#include "imagefiles/dng/CDNGFile.h"

#include "foundation/NumberConv.h"
#include "imagefiles/dng/CLJDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Photometric interpretation codes from the image's tags. Decode accepts CFA data only with one
// sample per pixel and linear raw data only with three.
constexpr uint32_t kPhotometricCFA = 32803;
constexpr uint32_t kPhotometricLinearRaw = 34892;
// Tile decoding reports progress after every tenth tile. With 25 tiles the callback runs after
// tiles 10 and 20 only.
constexpr uint32_t kTilesPerReport = 10;

// Swaps the two bytes, e.g. 0x1234 becomes 0x3412. The shifts run on int, and the cast drops the
// bits pushed above 16.
uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// Progress fractions of one decode: where each pass starts and ends.
struct PassPlan {
    // Each pass reports inside its own range, from the previous field (or 0) up to its field.
    // firstEnd closes the byte-order, unpacking or lossless JPEG pass.
    double firstEnd;
    double mappingEnd;
    double demosaicEnd; // equal to mappingEnd for linear raw
};

// Deletes a temporary file. A null path is skipped, and a failed or missing-file remove is
// ignored.
void removeFile(const char* path) {
    if (path) {
        std::remove(path);
    }
}

} // namespace

// Maps a pass-local fraction onto the overall scale, e.g. start 0.2, end 0.4, fraction 0.5 gives
// 0.3. It returns false, setting Error_Cancel, only when the callback returns 0. A missing
// callback or context, or an empty range, reports nothing and counts as success.
bool CDNGFile::ReportProgress(PercentProgressProc progress, void* context, double start,
                              double end, double fraction) {
    if (!progress || !context || !(end > start)) {
        return true;
    }
    if (progress(start + fraction * (end - start), context) == 0) {
        m_nError = Error_Cancel;
        return false;
    }
    return true;
}

// A receives the first pass, B the mapped CFA samples and C the final output. A decoded object or
// one in an error state is refused.
bool CDNGFile::Decode(const char* pathA, const char* pathB, const char* pathC,
                      PercentProgressProc progress, void* context) {
    if (m_nError != Error_None || !m_File.is_open() || m_File.fail() || m_fDecoded || !pathA ||
        !pathB || !pathC) {
        return false;
    }
    const bool cfa = m_nPhotometric == kPhotometricCFA && m_nSamplesPerPixel == 1;
    const bool linear = m_nPhotometric == kPhotometricLinearRaw && m_nSamplesPerPixel == 3;
    const bool unscaled = m_DefaultScaleH == 1.0 && m_DefaultScaleV == 1.0;
    // Only compression 1 (stored samples) and 7 (decoded by CLJDecoder) are handled.
    if ((m_nCompression != 1 && m_nCompression != 7) || (!cfa && !linear)) {
        return false;
    }
    PassPlan plan{};
    // Uncompressed unscaled CFA, for example, gives the first pass 0–0.2, mapping 0.2–0.4 and
    // demosaic 0.4–0.8, leaving 0.8–1.0 for later work. Linear raw has no demosaic range, and
    // scaled images leave a larger remainder after demosaicEnd.
    if (m_nCompression == 1) {
        if (cfa) {
            plan = unscaled ? PassPlan{0.2, 0.4, 0.8} : PassPlan{1.0 / 6, 1.0 / 3, 2.0 / 3};
        } else {
            plan = unscaled ? PassPlan{1.0 / 3, 2.0 / 3, 2.0 / 3} : PassPlan{0.25, 0.5, 0.5};
        }
    } else {
        if (cfa) {
            plan = unscaled ? PassPlan{3.0 / 7, 4.0 / 7, 6.0 / 7} : PassPlan{0.375, 0.5, 0.75};
        } else {
            plan = unscaled ? PassPlan{0.6, 0.8, 0.8} : PassPlan{0.5, 2.0 / 3, 2.0 / 3};
        }
    }

    bool ok = false;
    if (m_nCompression == 7) {
        ok = DoLJDecode(pathA, 0.0, plan.firstEnd, progress, context);
    } else if (m_nBitsPerSample == 16) {
        ok = DoByteOrder(pathA, 0.0, plan.firstEnd, progress, context);
    } else if (m_nBitsPerSample == 12 && cfa) {
        ok = DoExtractPack(pathA, 0.0, plan.firstEnd, progress, context);
    } else {
        return false;
    }
    if (!ok) {
        removeFile(pathA);
        return false;
    }
    // Linear raw has no demosaic, so mapping writes straight to C. CFA data is mapped into B and
    // then demosaiced into C.
    const char* mapped = cfa ? pathB : pathC;
    if (!DoMappingRawToLinier(pathA, mapped, plan.firstEnd, plan.mappingEnd, progress, context)) {
        removeFile(pathA);
        removeFile(mapped);
        return false;
    }
    if (cfa &&
        !DoInterpolation01(pathB, pathC, plan.mappingEnd, plan.demosaicEnd, progress, context)) {
        removeFile(pathA);
        removeFile(pathB);
        removeFile(pathC);
        return false;
    }
    // B was never written for linear raw; removing it then just fails quietly.
    removeFile(pathA);
    removeFile(pathB);
    // From here on the object owns C: it is removed when the object goes.
    m_strOutFileName = pathC;
    // The path is recorded before the open, so C stays owned even when reopening it fails.
    if (!m_OutFile.Open(pathC, "rb")) {
        m_nError = Error_TempFile;
        return false;
    }
    m_fDecoded = true;
    m_DecodeProgress = plan.demosaicEnd;
    return true;
}

// Shared row loop for uncompressed data. fillRow fills one row of samples-per-pixel × width 16-bit
// values, and each row lands at r × values × 2 bytes. The resulting dense row-major layout is what
// the mapping pass reads. The last progress fraction is below 1.
bool CDNGFile::RunStripPass(const char* path, double start, double end,
                            PercentProgressProc progress, void* context,
                            const std::function<bool(uint32_t, uint16_t*)>& fillRow) {
    if (!m_File.is_open() || m_File.fail() || m_nError != Error_None) {
        return false;
    }
    // Other compressions succeed here without creating the file; DoLJDecode handles them.
    if (m_nCompression != 1) {
        return true;
    }
    if (m_StripOffsets.GetCount() == 0 || m_StripByteCounts.GetCount() == 0 ||
        m_nRowsPerStrip == 0) {
        return false;
    }
    CDNGTempFile out;
    if (!out.Open(path, "wb")) {
        m_nError = Error_TempFile;
        return false;
    }
    // E.g. width 4000 with three samples gives 12000 values, 24000 bytes per row.
    const uint64_t values = uint64_t(m_nSamplesPerPixel) * m_nRawWidth;
    CDNGTempMemory row;
    if (!row.Alloc(2, values)) {
        m_nError = Error_Memory;
        return false;
    }
    uint16_t* samples = row.As<uint16_t>();
    for (uint32_t r = 0; r < m_nRawHeight; ++r) {
        if (!fillRow(r, samples)) {
            return false;
        }
        if (!out.SeekTo(uint64_t(r) * values * 2) || !out.Write(samples, 2, values)) {
            m_nError = Error_TempFile;
            return false;
        }
        if (r % kProgressRows == 0 &&
            !ReportProgress(progress, context, start, end, double(r) / m_nRawHeight)) {
            return false;
        }
    }
    return true;
}

bool CDNGFile::DoByteOrder(const char* path, double start, double end,
                           PercentProgressProc progress, void* context) {
    const uint64_t values = uint64_t(m_nSamplesPerPixel) * m_nRawWidth;
    return RunStripPass(path, start, end, progress, context, [&](uint32_t r, uint16_t* samples) {
        // CalcStripLineOffset gives row r's byte offset in the source; the row is read as stored,
        // then swapped when m_fSwap is set.
        if (!Read(samples, values * 2, CalcStripLineOffset(r))) {
            return false;
        }
        if (m_fSwap) {
            for (uint64_t i = 0; i < values; ++i) {
                samples[i] = swap16(samples[i]);
            }
        }
        return true;
    });
}

bool CDNGFile::DoExtractPack(const char* path, double start, double end,
                             PercentProgressProc progress, void* context) {
    // Two 12-bit samples share three bytes, and the +1 rounds up. Width 5 needs 60 bits, so
    // (15+1)/2 = 8 bytes.
    const uint64_t packedBytes = (3 * uint64_t(m_nRawWidth) + 1) / 2;
    CDNGTempMemory packed;
    // The buffer is allocated only when RunStripPass will actually call fillRow.
    if (m_nCompression == 1 && m_nError == Error_None && !packed.Alloc(1, packedBytes)) {
        m_nError = Error_Memory;
        return false;
    }
    const uint8_t* bytes = packed.Begin();
    return RunStripPass(path, start, end, progress, context, [&](uint32_t r, uint16_t* samples) {
        // Rows are packed back to back without padding, so with an odd width every other row
        // of a strip starts in the middle of a byte.
        const uint64_t halfBytes = uint64_t(r % m_nRowsPerStrip) * m_nRawWidth * 3;
        // halfBytes counts 4-bit units (three per sample) from the strip's start. The read begins
        // at the byte holding the row's first unit.
        const uint64_t strip = m_StripOffsets.As<uint32_t>()[r / m_nRowsPerStrip];
        if (!Read(packed.Begin(), packedBytes, strip + halfBytes / 2)) {
            return false;
        }
        // position is in 4-bit units within the buffer. Width 5, second row of a strip: halfBytes
        // 15, read from byte 7, position 1. With bytes 0xAB 0xCD, an even position yields 0xABC
        // and an odd one 0xBCD.
        uint64_t position = halfBytes & 1;
        for (uint32_t x = 0; x < m_nRawWidth; ++x, position += 3) {
            const uint64_t b = position / 2;
            samples[x] = (position & 1) ? uint16_t(((bytes[b] & 0x0F) << 8) | bytes[b + 1])
                                        : uint16_t((bytes[b] << 4) | (bytes[b + 1] >> 4));
        }
        return true;
    });
}

// Each tile is decoded by CLJDecoder and copied into the same row-major layout the strip passes
// write. Edge tiles are cropped to the raw width and height.
bool CDNGFile::DoLJDecode(const char* path, double start, double end,
                          PercentProgressProc progress, void* context) {
    if (!m_File.is_open() || m_File.fail() || m_nError != Error_None) {
        return false;
    }
    // Uncompressed data has nothing to decode here; the strip passes write the file instead.
    if (m_nCompression == 1) {
        return true;
    }
    if (m_nCompression != 7 || m_nTileCount == 0) {
        m_nError = Error_Unsupported;
        return false;
    }
    CDNGTempFile out;
    if (!out.Open(path, "wb")) {
        m_nError = Error_TempFile;
        return false;
    }
    const uint32_t* offsets = m_TileOffsets.As<uint32_t>();
    const uint32_t* counts = m_TileByteCounts.As<uint32_t>();
    // One input buffer, sized for the largest tile and at least one byte, is reused for every
    // tile.
    const uint32_t largest = *std::max_element(counts, counts + m_nTileCount);
    CDNGTempMemory input;
    if (!input.Alloc(1, std::max<uint32_t>(largest, 1))) {
        m_nError = Error_Memory;
        return false;
    }
    tagLJDecodeData tile;
    const uint32_t spp = m_nSamplesPerPixel;
    for (uint32_t k = 0; k < m_nTileCount; ++k) {
        // Tiles run across, then down: with 3 tiles across, k = 4 gives ty 1, tx 1.
        const uint32_t ty = k / m_nTilesAcross;
        const uint32_t tx = k % m_nTilesAcross;
        if (!Read(input.Begin(), counts[k], offsets[k])) {
            return false;
        }
        if (!CLJDecoder::Do(input.Begin(), counts[k], tile)) {
            m_nError = Error_LJDecode;
            return false;
        }
        const uint64_t lineValues = uint64_t(tile.samplesPerLine) * tile.components;
        // The decoded line, in values, must equal tile width × samples per pixel. A 128-sample,
        // 2-component line therefore fits a 256-wide single-sample tile.
        if (lineValues != uint64_t(spp) * m_nTileWidth || tile.lines != m_nTileLength) {
            m_nError = Error_Unsupported;
            return false;
        }
        const uint32_t firstRow = ty * m_nTileLength;
        // Raw height 1000 with tile length 256: tile row 3 covers rows 768–999, so only 232 of its
        // 256 lines are written.
        const uint32_t lastRow = std::min<uint64_t>(uint64_t(ty + 1) * m_nTileLength, m_nRawHeight);
        const uint32_t firstCol = tx * m_nTileWidth;
        const uint32_t lastCol = std::min<uint64_t>(uint64_t(tx + 1) * m_nTileWidth, m_nRawWidth);
        const uint16_t* decoded = tile.samples.As<uint16_t>();
        for (uint32_t row = firstRow; row < lastRow; ++row) {
            const uint16_t* from = decoded + uint64_t(row - firstRow) * lineValues;
            const uint64_t at = (uint64_t(row) * m_nRawWidth + firstCol) * spp * 2;
            if (!out.SeekTo(at) || !out.Write(from, 2, size_t(lastCol - firstCol) * spp)) {
                m_nError = Error_TempFile;
                return false;
            }
        }
        if ((k + 1) % kTilesPerReport == 0 &&
            !ReportProgress(progress, context, start, end, double(k + 1) / m_nTileCount)) {
            return false;
        }
    }
    return true;
}

// Rows are read from inPath and transformed in place. The transformed rows are written to outPath
// at the same offsets. For a 2×2 CFA pattern, per-colour sums yield the gains.
bool CDNGFile::DoMappingRawToLinier(const char* inPath, const char* outPath, double start,
                                    double end, PercentProgressProc progress, void* context) {
    if (m_nError != Error_None) {
        return false;
    }
    CDNGTempFile in;
    CDNGTempFile out;
    if (!in.Open(inPath, "rb") || !out.Open(outPath, "wb")) {
        m_nError = Error_TempFile;
        return false;
    }
    const uint64_t values = uint64_t(m_nSamplesPerPixel) * m_nRawWidth;
    CDNGTempMemory row;
    if (!row.Alloc(2, values)) {
        m_nError = Error_Memory;
        return false;
    }
    // Colour sums are only gathered for a four-cell pattern.
    const bool cfa = m_nPhotometric == kPhotometricCFA && m_nSamplesPerPixel == 1 &&
                     m_CFAPattern.GetNum() == 4;
    // Sums of a large image pass 2^32 long before they pass 2^64.
    uint64_t sums[3] = {0, 0, 0};
    uint16_t* samples = row.As<uint16_t>();
    for (uint32_t r = 0; r < m_nRawHeight; ++r) {
        const uint64_t at = uint64_t(r) * values * 2;
        // Cleared first, so a row is never carried over from the previous read.
        std::memset(samples, 0, values * 2);
        if (!in.SeekTo(at) || !in.Read(samples, 2, values)) {
            m_nError = Error_TempFile;
            return false;
        }
        // Order matters: the table maps stored values, black is subtracted from linear values,
        // then the white level scales what remains.
        Linearzation(row);
        BlackSubtraction(row, r);
        RescalingAndClipping(row, r);
        if (cfa) {
            for (uint32_t c = 0; c < m_nRawWidth; ++c) {
                // Colours 0, 1 and 2 are summed as red, green and blue; any other code is left
                // out.
                const uint8_t colour = m_CFAPattern.Get(r & 1, c & 1);
                if (colour <= 2) {
                    sums[colour] += samples[c];
                }
            }
        }
        if (!out.SeekTo(at) || !out.Write(samples, 2, values)) {
            m_nError = Error_TempFile;
            return false;
        }
        if (r % kProgressRows == 0 &&
            !ReportProgress(progress, context, start, end, double(r) / m_nRawHeight)) {
            return false;
        }
    }
    // Linear raw and all-black images keep unit gains.
    m_GainR = m_GainG = m_GainB = 1.0;
    if (cfa) {
        const double red = double(sums[0]);
        // Green is halved since a 2×2 pattern with two green cells sums twice as many. Sums R 100,
        // G 300, B 80 give gains 0.67, 1 and 0.53.
        const double green = double(sums[1]) / 2;
        const double blue = double(sums[2]);
        const double largest = std::max({red, green, blue});
        // An all-black image has nothing to balance.
        if (largest > 0.0) {
            m_GainR = red / largest;
            m_GainG = green / largest;
            m_GainB = blue / largest;
        }
    }
    return true;
}

// Stored values index the table, and values past its end take the last entry. With 4096 entries,
// 5000 maps to table[4095]. An empty table leaves the row unchanged.
void CDNGFile::Linearzation(CDNGTempMemory& row) const {
    const uint64_t n = m_LinearizationTable.GetCount();
    if (n == 0) {
        return;
    }
    const uint16_t* table = m_LinearizationTable.As<uint16_t>();
    uint16_t* v = row.As<uint16_t>();
    for (uint64_t i = 0; i < row.GetCount(); ++i) {
        v[i] = v[i] > n - 1 ? table[n - 1] : table[v[i]];
    }
}

// Each sample loses the black level of its repeat cell, plus any vertical delta for its active row
// and horizontal delta for its active column. Too few black levels for the repeat pattern skips
// the whole step.
void CDNGFile::BlackSubtraction(CDNGTempMemory& row, unsigned long rowNumber) const {
    const uint32_t spp = m_nSamplesPerPixel;
    if (m_BlackLevel.size() < size_t(m_nBlackRepeatRows) * m_nBlackRepeatCols * spp) {
        return;
    }
    const uint32_t r = static_cast<uint32_t>(rowNumber);
    double dV = 0.0;
    if (m_BlackLevelDeltaV.GetCount() > 0 && r >= m_nActiveTop && r < m_nActiveBottom) {
        dV = m_BlackLevelDeltaV.As<double>()[r - m_nActiveTop];
    }
    const double* deltaH =
        m_BlackLevelDeltaH.GetCount() > 0 ? m_BlackLevelDeltaH.As<double>() : nullptr;
    // Counted from the active area's corner, as unsigned numbers also in the masked border.
    const uint32_t blackRow = (r - m_nActiveTop) % m_nBlackRepeatRows;
    const size_t rowBase = size_t(blackRow) * m_nBlackRepeatCols * spp;
    uint16_t* v = row.As<uint16_t>();
    // Never walks past the samples the row buffer holds.
    const uint64_t width = std::min<uint64_t>(m_nRawWidth, row.GetCount() / spp);
    for (uint32_t c = 0; c < width; ++c) {
        const double dH =
            deltaH && c >= m_nActiveLeft && c < m_nActiveRight ? deltaH[c - m_nActiveLeft] : 0.0;
        // With a 2×2 repeat, one sample and the active corner at 0,0, row 3 column 5 uses blackRow
        // 1 and cell 1×2+1 = 3.
        const size_t cellBase = rowBase + size_t((c - m_nActiveLeft) % m_nBlackRepeatCols) * spp;
        for (uint32_t s = 0; s < spp; ++s) {
            uint16_t& sample = v[size_t(c) * spp + s];
            sample = qv::toChannel16(double(sample) - (dV + dH + m_BlackLevel[cellBase + s]));
        }
    }
}

// White levels cycle per sample index, one per sample plane. Each value becomes value/white,
// capped at 1, times 65535. White 4095 and value 2048 gives about 32775; values above white give
// 65535.
void CDNGFile::RescalingAndClipping(CDNGTempMemory& row, unsigned long) const {
    const size_t levels = m_WhiteLevel.size();
    if (levels == 0) {
        return;
    }
    uint16_t* v = row.As<uint16_t>();
    for (uint64_t i = 0; i < row.GetCount(); ++i) {
        const uint32_t white = m_WhiteLevel[i % levels];
        if (white == 0) {
            // A zero white level clips everything that is not black.
            v[i] = v[i] > 0 ? 65535 : 0;
            continue;
        }
        v[i] = qv::toChannel16(std::min(double(v[i]) / white, 1.0) * 65535.0);
    }
}

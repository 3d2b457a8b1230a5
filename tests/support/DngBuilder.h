/*
 * Builds the bytes of a small DNG from a DngPlan. build fills IFD0, takes the raw SubIFD from
 * rawDirectory and an optional Exif IFD, runs each directory's extra callback, then lets
 * TiffBuilder lay out the file padded to padTo. rawDirectory writes the image data as strips or
 * tiles according to layout, packing 12-bit strips with pack12 and encoding lossless-JPEG tiles
 * with LJpegEncoder. It adds the optional level, crop and scale tags only when their plan fields
 * are non-empty.
 */
#pragma once

#include "support/LJpegEncoder.h"
#include "support/TiffBuilder.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qv::test {

// A small DNG: IFD0 (a tiny preview and the colour tags) with the raw image in a SubIFD and an
// Exif IFD, padded to the reader's smallest file. Samples are given as 16-bit values, stored
// as the layout asks.
struct DngPlan {
    // Strips16 and Tiles16 store each sample as two bytes in the file's byte order, Strips12 packs
    // two samples into three bytes, and TilesLJ stores each tile as a lossless JPEG (compression
    // 7).
    enum class Layout { Strips16, Strips12, Tiles16, TilesLJ };
    using Rationals = std::vector<std::pair<int64_t, int64_t>>;

    bool bigEndian = false;
    uint32_t width = 8;
    uint32_t height = 6;
    // Also sets SamplesPerPixel and the number of BitsPerSample values; 1 selects CFA photometric
    // with the 2x2 pattern in cfa.
    int samplesPerPixel = 1;    // 1 CFA, 3 linear raw
    Layout layout = Layout::Strips16;
    // Example: height 6 with 4 rows per strip gives two strips, rows 0-3 and 4-5, and RowsPerStrip
    // 4.
    uint32_t rowsPerStrip = 0;  // 0: one strip
    // 0 for either tile size means the whole image width or height, so a single tile in that
    // direction.
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    // Each tile row of tileWidth x samplesPerPixel values is encoded as a JPEG line of that many
    // values divided by ljComponents pixels.
    int ljComponents = 2;       // components of each lossless-JPEG tile
    int ljPredictor = 1;
    std::vector<uint16_t> samples; // height x width x samplesPerPixel
    // Written as the 2x2 CFA pattern only when samplesPerPixel is 1.
    std::vector<uint8_t> cfa = {0, 1, 1, 2};

    // Nine signed rationals forming the identity matrix.
    Rationals colorMatrix1 = {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}};
    Rationals asShotNeutral;
    std::vector<uint16_t> linearization;
    // Only the first two values are read and written, as two SHORTs.
    std::vector<uint16_t> blackRepeat;   // rows, cols
    Rationals blackLevel;
    Rationals blackDeltaH, blackDeltaV;  // SRATIONAL
    std::vector<uint32_t> whiteLevel;
    std::vector<uint32_t> activeArea;    // top, left, bottom, right
    Rationals cropOrigin, cropSize, defaultScale;
    int orientation = 0;                 // 0: no tag

    bool exif = true;
    // Passed to buildFile as the size to pad the file to.
    size_t padTo = 10000;
    // Last words on each directory: add, replace or remove tags.
    std::function<void(TiffBuilder&)> ifd0Extra, rawExtra, exifExtra;
};

class DngBuilder {
public:
    static std::vector<uint8_t> build(const DngPlan& s) {
        TiffBuilder ifd0(s.bigEndian);
        // NewSubfileType 1 marks IFD0 as a reduced-resolution image; its size is a fixed 4x4
        // whatever the raw size.
        ifd0.longEntry(254, 1);
        ifd0.longEntry(256, 4);
        ifd0.longEntry(257, 4);
        ifd0.rawEntry(50706, 1, 4, {1, 4, 0, 0});
        // Five bytes including the terminating zero, typed ASCII (2).
        ifd0.rawEntry(50708, 2, 5, {'T', 'e', 's', 't', 0});
        ifd0.rationalsEntry(50721, 10, s.colorMatrix1);
        if (!s.asShotNeutral.empty()) ifd0.rationalsEntry(50728, 5, s.asShotNeutral);
        if (s.orientation) ifd0.shortEntry(274, uint16_t(s.orientation));

        TiffBuilder raw = rawDirectory(s);
        if (s.rawExtra) s.rawExtra(raw);
        // rawExtra runs before the move, since raw is not usable afterwards; the SubIFD entry then
        // points at the returned directory index.
        const int rawDir = ifd0.addSubDirectory(std::move(raw));
        ifd0.subDirectoryEntry(330, 4, {rawDir});
        if (s.exif) {
            TiffBuilder exif(s.bigEndian);
            // Two fixed Exif rationals, which exifExtra may replace or remove.
            exif.rationalsEntry(37377, 10, {{6, 1}});
            exif.rationalsEntry(37378, 5, {{4, 1}});
            if (s.exifExtra) s.exifExtra(exif);
            const int exifDir = ifd0.addSubDirectory(std::move(exif));
            ifd0.subDirectoryEntry(34665, 4, {exifDir});
        }
        // Runs last, so tags it adds or replaces override anything written above.
        if (s.ifd0Extra) s.ifd0Extra(ifd0);
        return ifd0.buildFile(s.padTo);
    }

    // Samples packed as 12-bit values, most significant bits first, rows back to back.
    static std::vector<uint8_t> pack12(const std::vector<uint16_t>& v) {
        // Three bytes per two samples, rounded up: 3 samples take 5 bytes, the last low nibble
        // left zero.
        std::vector<uint8_t> out((v.size() * 3 + 1) / 2, 0);
        for (size_t i = 0; i < v.size(); ++i) {
            const size_t half = i * 3;
            const uint16_t x = v[i] & 0x0FFF;
            // half counts 4-bit nibbles: an even start fills a whole byte and the high nibble of
            // the next; an odd start fills the low nibble of its byte and the whole next one.
            // Example: 0xABC, 0xDEF become bytes AB CD EF. The |= relies on out starting at zero.
            if (half % 2 == 0) {
                out[half / 2] = uint8_t(x >> 4);
                out[half / 2 + 1] |= uint8_t((x & 0x0F) << 4);
            } else {
                out[half / 2] |= uint8_t(x >> 8);
                out[half / 2 + 1] = uint8_t(x);
            }
        }
        return out;
    }

    // The raw SubIFD alone, for files with more than one.
    static TiffBuilder rawDirectory(const DngPlan& s) {
        TiffBuilder raw(s.bigEndian);
        const bool cfa = s.samplesPerPixel == 1;
        // Every layout but Strips12 stores 16 bits per sample, TilesLJ included.
        const uint16_t bits = s.layout == DngPlan::Layout::Strips12 ? 12 : 16;
        raw.longEntry(254, 0);
        raw.longEntry(256, s.width);
        raw.longEntry(257, s.height);
        // One BitsPerSample value for each sample of a pixel.
        std::vector<TiffBuilder::Value> bps(size_t(s.samplesPerPixel), TiffBuilder::Value{bits});
        raw.entry(258, 3, bps);
        raw.shortEntry(259, s.layout == DngPlan::Layout::TilesLJ ? 7 : 1);
        // 32803 is the CFA photometric value and 34892 LinearRaw.
        raw.shortEntry(262, cfa ? 32803 : 34892);
        raw.shortEntry(277, uint16_t(s.samplesPerPixel));
        raw.shortEntry(284, 1);
        if (cfa) {
            raw.entry(33421, 3, {{2}, {2}});
            raw.rawEntry(33422, 1, 4, s.cfa);
        }
        const size_t spp = size_t(s.samplesPerPixel);
        // Serialises the samples of row y from column x0 up to x1 in the builder's byte order;
        // positions past the image edge give 0, which pads edge tiles.
        auto rowBytes16 = [&](uint32_t y, uint32_t x0, uint32_t x1) {
            std::vector<uint8_t> b;
            for (uint32_t x = x0; x < x1; ++x) {
                for (size_t c = 0; c < spp; ++c) {
                    const uint16_t v = x < s.width && y < s.height
                                           ? s.samples[(size_t(y) * s.width + x) * spp + c]
                                           : 0;
                    const std::vector<uint8_t> e = raw.bytes16(v);
                    b.insert(b.end(), e.begin(), e.end());
                }
            }
            return b;
        };
        if (s.layout == DngPlan::Layout::Strips16 || s.layout == DngPlan::Layout::Strips12) {
            const uint32_t rps = s.rowsPerStrip ? s.rowsPerStrip : s.height;
            std::vector<TiffBuilder::Value> offsets;
            std::vector<TiffBuilder::Value> counts;
            for (uint32_t y0 = 0; y0 < s.height; y0 += rps) {
                std::vector<uint8_t> strip;
                // The last strip may be shorter; y1 clamps it to the image height.
                const uint32_t y1 = std::min(s.height, y0 + rps);
                if (s.layout == DngPlan::Layout::Strips16) {
                    for (uint32_t y = y0; y < y1; ++y) {
                        const std::vector<uint8_t> r = rowBytes16(y, 0, s.width);
                        strip.insert(strip.end(), r.begin(), r.end());
                    }
                } else {
                    // All the strip's rows are packed as one bit stream, so rows are not padded to
                    // a byte boundary.
                    strip = pack12(std::vector<uint16_t>(s.samples.begin() + size_t(y0) * s.width,
                                                         s.samples.begin() + size_t(y1) * s.width));
                }
                counts.push_back({uint32_t(strip.size())});
                // Counts and offsets are pushed in strip order, so index i of both describes the
                // same strip.
                offsets.push_back({0, raw.addBlob(std::move(strip))});
            }
            raw.entry(273, 4, offsets);
            raw.entry(279, 4, counts);
            raw.longEntry(278, rps);
        } else {
            const uint32_t tw = s.tileWidth ? s.tileWidth : s.width;
            const uint32_t tl = s.tileLength ? s.tileLength : s.height;
            std::vector<TiffBuilder::Value> offsets;
            std::vector<TiffBuilder::Value> counts;
            // Tiles run left to right, then top to bottom; edge tiles keep the full tile size,
            // zero-filled beyond the image. Example: width 8 with tileWidth 6 gives tiles at x 0
            // and 6, the second holding columns 8-11 as zeros.
            for (uint32_t ty = 0; ty < s.height; ty += tl) {
                for (uint32_t tx = 0; tx < s.width; tx += tw) {
                    std::vector<uint8_t> tile;
                    if (s.layout == DngPlan::Layout::Tiles16) {
                        for (uint32_t y = ty; y < ty + tl; ++y) {
                            const std::vector<uint8_t> r = rowBytes16(y, tx, tx + tw);
                            tile.insert(tile.end(), r.begin(), r.end());
                        }
                    } else {
                        // The same zero-padded tile values as Tiles16, kept as numbers for the
                        // encoder.
                        std::vector<uint16_t> v;
                        for (uint32_t y = ty; y < ty + tl; ++y) {
                            for (uint32_t x = tx; x < tx + tw; ++x) {
                                for (size_t c = 0; c < spp; ++c) {
                                    v.push_back(x < s.width && y < s.height
                                                    ? s.samples[(size_t(y) * s.width + x) * spp + c]
                                                    : uint16_t(0));
                                }
                            }
                        }
                        const int nf = s.ljComponents;
                        // Example: tileWidth 8, one sample per pixel and 2 components give a JPEG
                        // 4 pixels wide with 2 components, so one JPEG line holds one tile row.
                        const int lineValues = int(tw * spp);
                        LJpegOptions o;
                        o.predictor = s.ljPredictor;
                        tile = LJpegEncoder::encode(v, lineValues / nf, int(tl), nf, o);
                    }
                    counts.push_back({uint32_t(tile.size())});
                    offsets.push_back({0, raw.addBlob(std::move(tile))});
                }
            }
            raw.longEntry(322, tw);
            raw.longEntry(323, tl);
            raw.entry(324, 4, offsets);
            raw.entry(325, 4, counts);
        }
        // Each optional tag below is written only when its plan field is non-empty, with the
        // plan's values as given.
        if (!s.linearization.empty()) {
            std::vector<TiffBuilder::Value> v;
            for (uint16_t x : s.linearization) v.push_back({x});
            raw.entry(50712, 3, v);
        }
        // When present it needs at least two values, since [0] and [1] are read.
        if (!s.blackRepeat.empty()) raw.entry(50713, 3, {{s.blackRepeat[0]}, {s.blackRepeat[1]}});
        if (!s.blackLevel.empty()) raw.rationalsEntry(50714, 5, s.blackLevel);
        // The delta tags are SRATIONAL (type 10), so negative offsets can be stored.
        if (!s.blackDeltaH.empty()) raw.rationalsEntry(50715, 10, s.blackDeltaH);
        if (!s.blackDeltaV.empty()) raw.rationalsEntry(50716, 10, s.blackDeltaV);
        if (!s.whiteLevel.empty()) {
            std::vector<TiffBuilder::Value> v;
            for (uint32_t x : s.whiteLevel) v.push_back({x});
            raw.entry(50717, 4, v);
        }
        if (!s.activeArea.empty()) {
            std::vector<TiffBuilder::Value> v;
            for (uint32_t x : s.activeArea) v.push_back({x});
            raw.entry(50829, 4, v);
        }
        if (!s.defaultScale.empty()) raw.rationalsEntry(50718, 5, s.defaultScale);
        if (!s.cropOrigin.empty()) raw.rationalsEntry(50719, 5, s.cropOrigin);
        if (!s.cropSize.empty()) raw.rationalsEntry(50720, 5, s.cropSize);
        return raw;
    }
};

} // namespace qv::test

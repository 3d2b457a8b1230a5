// Writes seeds of the tifffile fuzz target in the shapes whose counts the 16-bit reader must
// read as libtiff does: one-value tags of other counts, sample and strip tables longer and
// shorter than the image, a colour map of a wrong count, a repeated tag, strips shuffled, tile
// tags beside strips. Run once from the repository root; the output is committed.
//
//   g++ -std=c++20 -Itests tests/fuzz/tools/make_tiff_count_seeds.cpp -o /tmp/seeds
//   /tmp/seeds tests/fuzz/corpus/tifffile

#include "support/TiffBuilder.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using qv::test::TiffBuilder;

namespace {

constexpr uint32_t kW = 4;
constexpr uint32_t kH = 3;
// A row is 4 pixels of three 16-bit samples, 4 * 6 = 24 bytes.
constexpr uint32_t kRow = kW * 6;
// Where values that do not fit an entry's field go: inside the file's zero padding.
constexpr uint32_t kValuesAt = 512;
// Every image() file is zero-padded to at least this size, so a claimed count of 60 four-byte
// values at kValuesAt ends at 512 + 240 = 752, still inside the file.
constexpr size_t kFileSize = 768;

// Builds the little-endian 4 x 3 base image with one row per strip. The extra callback adds
// entries, and drop then removes a tag by number, with 0 removing none.
std::vector<uint8_t> image(const std::function<void(TiffBuilder&)>& extra, uint16_t drop) {
    TiffBuilder b(false);
    std::vector<uint8_t> px(size_t(kRow) * kH);
    for (size_t i = 0; i < px.size(); ++i) {
        // Since 7 is odd, i * 7 wraps to a different byte for each of the 72 bytes, so a strip
        // read from the wrong place shows as other pixels.
        px[i] = static_cast<uint8_t>(i * 7);
    }
    const int pixels = b.addBlob(px);
    b.shortEntry(256, kW);
    b.shortEntry(257, kH);
    b.entry(258, 3, {{16}, {16}, {16}});
    b.shortEntry(259, 1);
    b.shortEntry(262, 2);
    // Strip offsets are given as positions within the pixel blob, one row of kRow bytes each.
    b.entry(273, 4, {{0, pixels}, {kRow, pixels}, {2 * kRow, pixels}});
    b.shortEntry(277, 3);
    b.longEntry(278, 1);
    b.entry(279, 4, {{kRow}, {kRow}, {kRow}});
    b.rationalEntry(282, 300, 1);
    b.rationalEntry(283, 300, 1);
    b.shortEntry(284, 1);
    b.shortEntry(296, 2);
    b.rawEntry(34675, 7, 8, {1, 2, 3, 4, 5, 6, 7, 8});
    if (extra) {
        extra(b);
    }
    if (drop) {
        b.removeEntry(drop);
    }
    std::vector<uint8_t> f = b.build(TiffBuilder::Placement::DataFirst);
    f.resize(std::max(f.size(), kFileSize), 0);
    return f;
}

// The entry of tag given another type and count, its first values at kValuesAt.
std::vector<uint8_t> counted(uint16_t tag, uint16_t type, uint32_t count,
                             const std::vector<uint32_t>& values) {
    std::vector<uint8_t> f = image({}, 0);
    // This builder is used only to read and write fields in the little-endian order that image()
    // builds with.
    const TiffBuilder le(false);
    const uint32_t ifd = le.get32(f, 4);
    // The directory offset sits at byte 4 of the header, its entry count at the directory, and the
    // 12-byte entries follow. Every entry with the tag is patched, not just the first.
    for (uint16_t i = 0; i < le.get16(f, ifd); ++i) {
        const size_t at = ifd + 2 + 12 * size_t(i);
        if (le.get16(f, at) != tag) {
            continue;
        }
        le.put16(f, at + 2, type);
        le.put32(f, at + 4, count);
        // The offset points at kValuesAt even for counts that would fit inline. Values beyond
        // those given read as the padding's zeros, so counts_bits_longer claims 60 shorts but
        // writes 3.
        le.put32(f, at + 8, kValuesAt);
        size_t where = kValuesAt;
        for (uint32_t v : values) {
            // Type 3 values take 2 bytes and every other type takes 4, so a rational is passed as
            // numerator then denominator, and type 7 with no values writes nothing.
            if (type == 3) {
                le.put16(f, where, static_cast<uint16_t>(v));
                where += 2;
            } else {
                le.put32(f, where, v);
                where += 4;
            }
        }
    }
    return f;
}

std::vector<uint8_t> shuffledStrips() {
    constexpr uint32_t kRows = 40;
    std::vector<uint32_t> slot(kRows);
    std::iota(slot.begin(), slot.end(), 0u);
    // A fixed seed keeps the committed file the same on every run.
    std::mt19937 random(3);
    std::shuffle(slot.begin(), slot.end(), random);
    TiffBuilder b(false);
    // All bytes are 0x33, so the shuffled strips give the same pixels and only the order of the
    // offsets differs.
    const int pixels = b.addBlob(std::vector<uint8_t>(size_t(kRow) * kRows, 0x33));
    std::vector<TiffBuilder::Value> offsets;
    for (uint32_t k = 0; k < kRows; ++k) {
        // Strip k points at row slot[k] of the blob, so the strips are stored out of order.
        offsets.push_back({slot[k] * kRow, pixels});
    }
    b.shortEntry(256, kW);
    b.shortEntry(257, kRows);
    b.entry(258, 3, {{16}, {16}, {16}});
    b.shortEntry(262, 2);
    b.entry(273, 4, offsets);
    b.shortEntry(277, 3);
    b.longEntry(278, 1);
    b.entry(279, 3, std::vector<TiffBuilder::Value>(kRows, TiffBuilder::Value{kRow}));
    return b.build(TiffBuilder::Placement::DirectoryFirst);
}

// A 4 x 4 image of one-row strips (24 bytes, as a 2 x 2 tile is) with tile tags beside them:
// the tile sizes (either or both, 0 for none) and tile tables of other bytes.
std::vector<uint8_t> tilesBesideStrips(uint32_t tileWidth, uint32_t tileLength, bool tables) {
    constexpr uint32_t kSide = 4;
    constexpr uint32_t kSideRow = kSide * 6;
    TiffBuilder b(false);
    std::vector<uint8_t> px(size_t(kSideRow) * kSide);
    for (size_t i = 0; i < px.size(); ++i) {
        px[i] = static_cast<uint8_t>(i * 7);
    }
    const int pixels = b.addBlob(px);
    b.shortEntry(256, kSide);
    b.shortEntry(257, kSide);
    b.entry(258, 3, {{16}, {16}, {16}});
    b.shortEntry(259, 1);
    b.shortEntry(262, 2);
    b.entry(273, 4,
            {{0, pixels}, {kSideRow, pixels}, {2 * kSideRow, pixels}, {3 * kSideRow, pixels}});
    b.shortEntry(277, 3);
    b.longEntry(278, 1);
    b.entry(279, 4, {{kSideRow}, {kSideRow}, {kSideRow}, {kSideRow}});
    if (tileWidth != 0) {
        b.longEntry(322, tileWidth);
    }
    if (tileLength != 0) {
        b.longEntry(323, tileLength);
    }
    if (tables) {
        for (uint8_t& v : px) {
            // The tile tables point at a second blob of inverted bytes, so pixels read through
            // them differ from the strip pixels.
            v = static_cast<uint8_t>(~v);
        }
        const int other = b.addBlob(px);
        b.entry(324, 4,
                {{0, other}, {kSideRow, other}, {2 * kSideRow, other}, {3 * kSideRow, other}});
        b.entry(325, 4, {{kSideRow}, {kSideRow}, {kSideRow}, {kSideRow}});
    }
    return b.build(TiffBuilder::Placement::DataFirst);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // Set by any failed save; writing still goes on, and main returns this value.
    int failed = 0;
    auto save = [&](const char* name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose is reached only for an opened file, and its result counts, so a failed flush is
        // reported too.
        if (!f || std::fclose(f) != 0 || !ok) {
            std::fprintf(stderr, "cannot write %s\n", name);
            failed = 1;
        }
    };
    save("counts_every_tag.tif", image({}, 0));
    save("counts_width_of_two.tif", counted(256, 3, 2, {kW, kW}));
    save("counts_unit_of_sixty.tif", counted(296, 4, 60, {2}));
    save("counts_photometric_of_sixty.tif", counted(262, 4, 60, {2}));
    save("counts_resolution_of_thirty.tif", counted(282, 5, 30, {300, 1}));
    save("counts_bits_longer.tif", counted(258, 3, 60, {16, 16, 16}));
    save("counts_bits_shorter.tif", counted(258, 3, 2, {16, 16}));
    save("counts_compression_longer.tif", counted(259, 4, 60, {1, 1, 1}));
    // Three strip offsets, 8, 32 and 56, are written, and the remaining 57 of the claimed 60 read
    // as zero.
    save("counts_offsets_longer.tif", counted(273, 4, 60, {8, 8 + kRow, 8 + 2 * kRow}));
    save("counts_offsets_shorter.tif", counted(273, 4, 2, {8, 8 + kRow}));
    save("counts_bytes_shorter.tif", counted(279, 4, 2, {kRow, kRow}));
    // A count of 4000 bytes at 512 runs past the 768-byte file, and no values are written.
    save("counts_profile_past_end.tif", counted(34675, 7, 4000, {}));
    save("counts_colour_map_wrong.tif", image(
                                            [](TiffBuilder& b) {
                                                b.entry(320, 3, {{0}, {0}, {0}});
                                            },
                                            0));
    save("counts_width_repeated.tif", image([](TiffBuilder& b) { b.shortEntry(256, 2); }, 0));
    save("counts_no_samples_tag.tif", image({}, 277));
    save("strips_shuffled.tif", shuffledStrips());
    save("tiles_sizes_beside_strips.tif", tilesBesideStrips(2, 2, false));
    save("tiles_tables_beside_strips.tif", tilesBesideStrips(2, 2, true));
    save("tiles_width_alone.tif", tilesBesideStrips(2, 0, false));
    // Zero sizes leave only the tile tables beside the strips.
    save("tiles_tables_without_sizes.tif", tilesBesideStrips(0, 0, true));
    return failed;
}

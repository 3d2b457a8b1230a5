// Writes the seed corpora of the dng and ljpeg fuzz targets from the test builders. Run once
// from the repository root; the output is committed.
//
//   g++ -std=c++20 -Itests tests/fuzz/tools/make_dng_seeds.cpp -o /tmp/make_dng_seeds &&
//       /tmp/make_dng_seeds tests/fuzz/corpus/dng tests/fuzz/corpus/ljpeg

#include "support/DngFiles.h"
#include "support/LJpegEncoder.h"

#include <cstdio>
#include <string>

using namespace qv::test;

int main(int argc, char** argv) {
    // Exactly two folders are required; anything else prints the usage and exits with 2.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <dng corpus> <ljpeg corpus>\n", argv[0]);
        return 2;
    }
    const std::string dng = argv[1];
    const std::string lj = argv[2];
    // Each seed starts from a default DngPlan, and change sets only the fields that differ; an
    // empty change keeps the defaults.
    struct Seed {
        const char* name;
        void (*change)(DngPlan&);
    };
    const Seed seeds[] = {
        {"strips16_le.dng", [](DngPlan&) {}},
        {"strips16_be_rows.dng", [](DngPlan& s) { s.bigEndian = true; s.rowsPerStrip = 2; }},
        {"strips12_odd.dng", [](DngPlan& s) { s.layout = DngPlan::Layout::Strips12; s.width = 7; s.rowsPerStrip = 3; }},
        {"tiles_lj.dng", [](DngPlan& s) { s.layout = DngPlan::Layout::TilesLJ; s.tileWidth = 4; s.tileLength = 4; }},
        {"linear_raw_lj.dng", [](DngPlan& s) { s.samplesPerPixel = 3; s.layout = DngPlan::Layout::TilesLJ; s.ljComponents = 3; }},
        {"crop_scale_black.dng",
         [](DngPlan& s) {
             // The four black levels match the 2 x 2 black repeat, 2 * 2 = 4.
             s.activeArea = {1, 2, 6, 8};
             s.cropOrigin = {{1, 2}, {1, 1}};
             s.defaultScale = {{3, 2}, {1, 1}};
             s.blackRepeat = {2, 2};
             s.blackLevel = {{10, 1}, {20, 1}, {30, 1}, {40, 1}};
             s.whiteLevel = {60000};
             s.linearization = {0, 100, 1000, 65535};
         }},
    };
    for (const Seed& seed : seeds) {
        DngPlan s;
        seed.change(s);
        // Samples are made after change, so their count follows the changed width, height and
        // samples per pixel. The limit passed is 4096 for the 12-bit layout and 65536 otherwise.
        s.samples = rampSamples(s.width, s.height, s.samplesPerPixel, s.layout == DngPlan::Layout::Strips12 ? 4096 : 65536);
        s.padTo = 0; // the target pads its input
        writeBytes(dng + "/" + seed.name, DngBuilder::build(s));
    }
    // The lossless JPEG seeds are a 6 x 4 ramp of two components and a 3 x 5 ramp of three.
    writeBytes(lj + "/two.ljpg", LJpegEncoder::encode(rampSamples(6, 4, 2, 65536), 6, 4, 2));
    writeBytes(lj + "/three.ljpg", LJpegEncoder::encode(rampSamples(3, 5, 3, 65536), 3, 5, 3));
    // The 32 samples are 4 x 4 pixels of two components, all 0xFFFF.
    writeBytes(lj + "/ff.ljpg", LJpegEncoder::encode(std::vector<uint16_t>(32, 0xFFFF), 4, 4, 2));
    return 0;
}

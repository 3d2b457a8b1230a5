/*
 * Runs the dcraw command-line tool, found through PATH, to write a 16-bit TIFF of a raw file to
 * tiffPath, then reads that TIFF back with libtiff into a DcrawImage as reference samples for
 * tests.
 */
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <fcntl.h>

#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace qv::test {

// What dcraw reads from a raw file: `dcraw -D -4 -T -t 0 -c` gives the stored values of the
// active area with the linearisation table applied, no black level, no scaling, no crop.
struct DcrawImage {
    // True only when dcraw exited with status 0, the TIFF opened and had 16 bits per sample, and
    // every scanline read.
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t channels = 0;
    std::vector<uint16_t> samples; // interleaved rows
};

inline DcrawImage dcrawStored(const std::string& rawPath, const std::string& tiffPath) {
    DcrawImage image;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With -c dcraw writes the TIFF to standard output, so the child's descriptor 1 is opened on
    // tiffPath.
    posix_spawn_file_actions_addopen(&actions, 1, tiffPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"dcraw", "-D", "-4", "-T", "-t", "0", "-c", rawPath.c_str(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "dcraw", &actions, nullptr,
                                     const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return image;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return image;
    }
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(tiffPath.c_str(), "r");
    if (!tif) {
        return image;
    }
    uint16_t bits = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &image.height);
    // Absent tags give the TIFF defaults, so a one-channel file reports one channel.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &image.channels);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    if (bits == 16) {
        image.samples.resize(size_t(image.width) * image.height * image.channels);
        image.ok = true;
        for (uint32_t y = 0; y < image.height; ++y) {
            // Row y starts y * width * channels samples in; a failed row clears ok but the other
            // rows are still read.
            if (TIFFReadScanline(tif, image.samples.data() + size_t(y) * image.width * image.channels,
                                 y) < 0) {
                image.ok = false;
            }
        }
    }
    TIFFClose(tif);
    return image;
}

} // namespace qv::test

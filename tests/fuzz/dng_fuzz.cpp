/*
 * Writes each input to in.dng in one private temporary folder, zero-padded up to
 * CDNGFile::kMinFileSize, and then runs Open and Decode on it. Decode is given three more paths in
 * the same folder. Rows are then read with GetLine. The run returns quietly at the first step that
 * fails.
 */
#include "imagefiles/dng/CDNGFile.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One private folder for the input and the pass files, removed when the fuzzer exits.
struct Folder {
    Folder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "dng_fuzz-XXXXXX").string();
        if (const char* made = mkdtemp(tmpl.data())) {
            path = made;
        }
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// The folder is made on the first call. If mkdtemp fails, path stays empty and every input is
// skipped.
const std::string& folder() {
    static const Folder f;
    return f.path;
}

} // namespace

// Feeds arbitrary bytes, padded to the reader's smallest file, through Open, Decode and every
// output row.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (folder().empty()) {
        return 0;
    }
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() < CDNGFile::kMinFileSize) {
        bytes.resize(CDNGFile::kMinFileSize, 0);
    }
    const std::string path = folder() + "/in.dng";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return 0;
    }
    // Only a complete write counts, so a short file is never passed to Open.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    if (!written) {
        return 0;
    }
    CDNGFile dng;
    if (!dng.Open(path.c_str())) {
        return 0;
    }
    const std::string a = folder() + "/a", b = folder() + "/b", c = folder() + "/c";
    if (!dng.Decode(a.c_str(), b.c_str(), c.c_str(), nullptr, nullptr)) {
        return 0;
    }
    const unsigned long width = dng.GetRawWidth();
    const unsigned long height = dng.GetRawHeight();
    // Widths of 0 or above 2^20 = 1048576 are skipped and rows are capped at 4096, so the row
    // buffer holds at most 1048576 colours.
    if (width == 0 || width > (1u << 20)) {
        return 0;
    }
    std::vector<RGBColor> line(width);
    for (unsigned long row = 0; row < height && row < 4096; ++row) {
        if (!dng.GetLine(row, line.data())) {
            break;
        }
    }
    return 0;
}

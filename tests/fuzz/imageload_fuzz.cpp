/*
 * Writes each input to one file in a private temporary folder. A load that fails must leave the
 * image neither valid nor holding an image rep. After a successful load, the first and last pixels
 * of each row are summed into a volatile so that every GetLine call is kept.
 */
#include "imagefiles/CImageEx.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Feeds every input to CImageEx::Load as a file, the way the program meets images, then reads
// every row of what it decoded.
namespace {

// Created once, as a static. If mkdtemp fails, the path stays empty and every input is skipped.
// The destructor deletes the file and then its folder.
class ScratchFile {
public:
    ScratchFile() {
        char tmpl[] = "/tmp/qv-imageload-XXXXXX";
        if (const char* dir = mkdtemp(tmpl)) {
            m_dir = dir;
            m_path = m_dir + "/input";
        }
    }
    ~ScratchFile() {
        if (!m_path.empty()) {
            unlink(m_path.c_str());
            rmdir(m_dir.c_str());
        }
    }
    // True only when every byte was written and the file closed without error.
    bool write(const uint8_t* data, size_t size) const {
        FILE* f = std::fopen(m_path.c_str(), "wb");
        if (!f) {
            return false;
        }
        const bool ok = std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && ok;
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_dir;
    std::string m_path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so the same file is overwritten by each input.
    static ScratchFile scratch;
    if (scratch.path().empty() || !scratch.write(data, size)) {
        return 0;
    }
    CImageEx image;
    if (image.Load(scratch.path().c_str()) != 0) {
        if (image.m_fValid || image.m_pImageRep) {
            std::abort(); // a failed load must leave nothing behind
        }
        return 0;
    }
    CRect bounds;
    image.GetBounds(bounds);
    std::vector<RGBColor> row(static_cast<size_t>(bounds.right));
    unsigned sum = 0;
    for (int y = 0; y < bounds.bottom; ++y) {
        image.GetLine(y, row.data(), 0, bounds.right);
        sum += row.front().red + row.back().blue;
    }
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}

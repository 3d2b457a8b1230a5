#include "imagefiles/CTiffFile.h"
#include "platform/codec/HeaderFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Feeds arbitrary bytes to the 16-bit TIFF reader as a file, and rewrites a row of whatever it
// accepts. The first directory's description read through a header file's buffer must be the
// one read through the reader's own stream. The file lives in memory (memfd), reopened by its /proc path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("tifffile_fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    {
        CTiffFile own;
        CTiffFile look;
        qv::HeaderFile header;
        const bool read = own.Open(path.c_str(), OpenModeRead) && own.ReadHeader();
        const bool looked = header.open(path) && look.ReadHeader(header);
        if (read != looked) {
            __builtin_trap();
        }
        uint32_t w[2] = {0, 0};
        uint32_t h[2] = {0, 0};
        std::vector<TiffBit> bits[2];
        std::vector<uint8_t> icc[2];
        if (read && (own.GetSize(w[0], h[0]) != look.GetSize(w[1], h[1]) ||
                     own.GetBit(bits[0]) != look.GetBit(bits[1]) ||
                     own.GetICC(icc[0]) != look.GetICC(icc[1]) || w[0] != w[1] || h[0] != h[1] ||
                     bits[0] != bits[1] || icc[0] != icc[1])) {
            __builtin_trap();
        }
    }

    for (OpenMode mode : {OpenModeRead, OpenModeReadWrite}) {
        CTiffFile tiff;
        if (!tiff.Open(path.c_str(), mode) || !tiff.ReadHeader()) {
            continue;
        }
        unsigned short directories = 0;
        tiff.GetPictNum(directories);
        for (unsigned short n = 1; n <= directories && n <= 3; ++n) {
            if (!tiff.SetPictNum(n)) {
                continue;
            }
            uint32_t w = 0;
            uint32_t h = 0;
            if (!tiff.GetSize(w, h)) {
                continue;
            }
            std::vector<RGBColor> row;
            for (uint32_t y = 0; y < h && y < 64; ++y) {
                tiff.GetLine(y, row, 0, 0);
            }
            tiff.GetLine(h - 1, row, w / 2, 3);
            RGBColor px;
            tiff.GetPixel(w - 1, h - 1, px);
            std::vector<std::vector<RGBColor>> rect;
            tiff.GetRect(0, 0, w < 4 ? w - 1 : 3, h < 4 ? h - 1 : 3, rect);
            if (mode == OpenModeReadWrite) {
                tiff.SetBit({16, 16, 16});
                const std::vector<RGBColor> line(w < 256 ? w : 256, RGBColor{1, 2, 3});
                tiff.WriteLine(0, line, 0, 0);
                tiff.WritePixel(w - 1, h - 1, RGBColor{4, 5, 6});
                tiff.GetLine(0, row, 0, 0);
            }
        }
        tiff.Close();
    }
    return 0;
}

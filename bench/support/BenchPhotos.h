#pragma once

// The generated photographs the benchmarks decode and process, and the private folder they are
// written into. A picture depends only on its arguments, so every run (and every build) gets the
// same files.

#include "platform/DisplayProfileService.h"
#include "platform/cms/IccProfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

namespace qvbench {

// A private folder (mode 0700) under $TMPDIR or /tmp, removed with everything in it when the
// object goes; path() is empty when it could not be made.
class BenchFolder {
public:
    explicit BenchFolder(const char* prefix) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base && base[0] == '/' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (char* made = ::mkdtemp(pattern.data())) {
            m_path = made;
        }
    }
    ~BenchFolder() {
        if (!m_path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_path, ec);
        }
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

inline std::vector<uint8_t> srgbProfileBytes() {
    std::vector<uint8_t> bytes;
    qv::DisplayProfileService::defaultProfile().serialise(bytes);
    return bytes;
}

// A width x height JPEG as a camera writes one (quality 92, 4:2:0, the profile embedded).
// texture(x, y, n, pixel) sets the three bytes of pixel, n being fine noise in [-16, 15] drawn
// from a linear congruential sequence that starts at noiseSeed.
template <typename Texture>
bool writePhotoJpeg(const std::string& path, int width, int height,
                    const std::vector<uint8_t>& icc, uint32_t noiseSeed, Texture texture) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    jpeg_start_compress(&cinfo, TRUE);
    jpeg_write_icc_profile(&cinfo, icc.data(), static_cast<unsigned>(icc.size()));
    std::vector<uint8_t> row(size_t(width) * 3);
    uint32_t noise = noiseSeed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            texture(x, y, static_cast<int>(noise >> 27) - 16, row.data() + size_t(x) * 3);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

inline uint8_t clampByte(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// The whole file decoded by libjpeg into 8-bit RGB rows, 16 scanlines a call as a decoder that
// wants its speed would ask: the yardstick the codecs are set against. width and height, when
// given, receive the picture's size; false when the file cannot be opened.
inline bool decodeWithLibjpeg(const std::string& path, std::vector<uint8_t>& out,
                              int* width = nullptr, int* height = nullptr) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (width) {
        *width = static_cast<int>(cinfo.output_width);
    }
    if (height) {
        *height = static_cast<int>(cinfo.output_height);
    }
    out.resize(size_t(cinfo.output_width) * cinfo.output_height * 3);
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < n; ++i) {
            rows[i] = out.data() + size_t(first + i) * cinfo.output_width * 3;
        }
        jpeg_read_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return true;
}

} // namespace qvbench

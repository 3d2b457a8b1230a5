#pragma once

#include "foundation/CRect.h"
#include "foundation/RGBColor.h"
#include "platform/codec/Bitmap.h"

#include <memory>
#include <vector>

namespace qv {
class HeaderFile;
}

// What classification tells about an image file: format code, pixel size and resolution in dots
// per inch (0 when the file gives none).
struct _tagImageExFileInfo {
    int format;
    int width;
    int height;
    float hRes;
    float vRes;
};

// The 8-bit RGB bitmap through which JPEG and 8-bit TIFF files are decoded and encoded, and the
// pixel store of the display-sized preview images. Pixels go in and out as rows of RGBColor:
// 8-bit samples are widened by 257 on reading and narrowed to their high byte on writing.
//
// Every operation is safe on an empty object (before a successful Load or Create): reads and
// writes do nothing, GetBounds gives the empty rectangle and GetPixelAddress null. Row and
// column arguments are clipped to the bitmap, so no argument reaches memory outside it.
//
// One thread at a time.
class CImageEx {
public:
    CImageEx();
    virtual ~CImageEx();
    CImageEx(const CImageEx&) = delete;
    CImageEx& operator=(const CImageEx&) = delete;

    // True when the extension of the path's last component (after its last full stop) is jpg,
    // jpeg, tif or tiff in any case. The gate for every image file the program accepts.
    static bool CheckExt(const char* path);
    // The same for jpg and jpeg only.
    static bool CheckJpegExt(const char* path);

    // Decodes a JPEG or the first directory of an 8-bit RGB TIFF: 0 on success, -1 on failure
    // (unreadable, damaged, truncated, not 8-bit RGB, or too large), which leaves no bitmap.
    int Load(const char* path);
    // As Load for a JPEG only, decoded at 1/scaleDenom of its size (1, 2, 4 or 8; each side
    // rounded up).
    int LoadReducedJpeg(const char* path, int scaleDenom);
    // A blank (black) 24-bit RGB bitmap of width x height: 1 on success, 0 on failure, which
    // leaves no bitmap. `bits` is not used: every bitmap here is 24-bit.
    int Create(int width, int height, int bits);
    // As Create, with the pixels left undefined, for a caller that writes every one of them.
    int CreateForOverwrite(int width, int height);

    // (0, 0, width, height); all 0 without a bitmap.
    void GetBounds(CRect& r) const;

    // Read or write `count` pixels of `row` from column x0: dst[i] / src[i] is column x0 + i.
    // Rows outside the bitmap are ignored; columns outside it (negative ones included) are
    // skipped, leaving their dst entries untouched.
    void GetLine(long row, RGBColor* dst, long x0, long count) const;
    void SetLine(long row, const RGBColor* src, long x0, long count);

    // First byte of pixel (x, y); null without a bitmap or outside it.
    unsigned char* GetPixelAddress(int x, int y);
    // Every pixel set to the colour (each channel's high byte).
    void PaintAll(const RGBColor* colour);

    // Writes nothing and answers false: files are written with SaveEx.
    bool Save(const char* path, float dpiX, float dpiY) const;

    // Drawing belongs to the user-interface layer, which paints m_pImageRep itself; these only
    // answer whether there is a bitmap to draw.
    bool DrawExNoCMS(unsigned short mode, const CRect& r, double scale);
    bool DrawExInsideDC(unsigned short mode, const CRect& r, double scale);
    bool DrawExOutsideDC(unsigned short mode, const CRect& r, double scale, char* profile);

    // Classification, writing with resolution and profile, and reading an embedded profile live
    // with the file-format code in their own sources.
    bool GetFileInfo(const char* path, _tagImageExFileInfo& info);
    // The same for a file already open, whose header is read through its buffer and left
    // there for the next reader.
    bool GetFileInfo(qv::HeaderFile& file, _tagImageExFileInfo& info);
    int SaveEx(const char* path, float dpiX, float dpiY, int type, int quality,
               const std::vector<unsigned char>& icc);
    // The file SaveEx would write, in memory, for callers that write it themselves.
    bool EncodeEx(float dpiX, float dpiY, int type, int quality,
                  const std::vector<unsigned char>& icc, std::vector<uint8_t>& out);
    static bool ExtractProfile(const char* path, std::vector<unsigned char>& out);

    // The bitmap, with its resolution and ICC profile; null before a successful Load or
    // Create. Public: renderers and the file writers read it directly.
    std::unique_ptr<qv::Bitmap> m_pImageRep;
    // 1 after a successful Load or Create, else 0.
    char m_fValid;
};

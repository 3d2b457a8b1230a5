#pragma once

#include "foundation/CRect.h"
#include "foundation/RGBColor.h"
#include "foundation/RowProgressProc.h"
#include "platform/LargeBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class CFile;
class CImageEx;
class CRGBGammaTable;
class CRGBMatrix;

namespace qv {
class ColorTransform;
}

// The working image: 16-bit linear RGB in the working colour space, row-major, six bytes a
// pixel, rows one after the other without gaps. It also reads and writes the raw RGB image
// file, the headerless dump used for temporary images:
//
//   offset 0: width (uint32, little-endian), offset 4: height (uint32, little-endian),
//   offset 8: width x height pixels, each red, green, blue as little-endian uint16.
//
// A file is valid when its length is exactly width x height x 6 + 8 and width x height is not 0;
// lengths and byte counts are computed in 64 bits, so a header whose byte count wraps in 32
// bits never matches a short file.
//
// Every long transfer reports to a RowProgressProc; a zero result cancels and sets *cancel to
// 1. When the cancel comes with the last block, the data is complete and the result stays true:
// callers check *cancel, not only the result.
//
// The exchange with the 8-bit bitmap (SendToCImageEx, RecvFromCImageEx) is built with the image
// file code, so that code which only needs pixels does not pull in the codec.
class CRGBImage {
public:
    // Images hold fewer pixels than this (the original 32-bit byte count's limit); a larger
    // request fails like a failed allocation.
    static constexpr uint64_t kPixelLimit = (uint64_t(1) << 32) / 6;

    CRGBImage();
    CRGBImage(uint32_t width, uint32_t height);
    CRGBImage(const CRGBImage& other);
    // Copies size and pixels. The source is locked for the copy and afterwards holds exactly the
    // locks it held before: a worker's lock on it stays.
    CRGBImage& operator=(const CRGBImage& other);
    virtual ~CRGBImage();

    // Keeps the block when it already holds width x height x 6 bytes (only the sizes change,
    // the contents stay). Otherwise frees it and, unless width x height is 0, allocates a new
    // one, setting the sizes only on success. Returns whether a block exists.
    bool Init(uint32_t width, uint32_t height);

    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint64_t GetSize() const { return uint64_t(m_Width) * m_Height; }

    // Address of the first pixel (null when empty). The lock is a count: every cursor holds one
    // for its lifetime, and IsLocking, which other threads read as "a job works on this image",
    // stays true until the last one ends.
    RGBColor* Lock();
    void Unlock();
    bool IsLocking() const { return m_Locking.load() > 0; }

    // Exchanges size and pixels with other without copying; false (nothing changed) while
    // either is locked, since a cursor holds the address of the pixels.
    bool Swap(CRGBImage& other);

    void Fill(const RGBColor& colour);
    // Does nothing.
    void GetTempFile(char*& path);

    // --- raw RGB image file ---
    bool Load(const char* path);
    // Rewinds, reads the header, checks the file's length against it (a mismatch leaves the
    // image untouched), sizes the image (a zero size or a failed allocation leaves it empty) and
    // reads the pixels. True when every pixel byte was read.
    bool Load(CFile& file);
    bool Load(const char* path, RowProgressProc progress, void* context, char* cancel);
    // As Load(file), in blocks of at most 1,048,576 pixels, calling progress(first row of the
    // block, height, context) after each block. An image that fits in one block moves at once
    // with no callback.
    bool Load(CFile& file, RowProgressProc progress, void* context, char* cancel);

    bool Save(const char* path);
    // Empties the file, writes header and pixels, and answers whether the file's length is now
    // exactly right.
    bool Save(CFile& file);
    // As Save(file), in blocks; an image that fits in one block is written at once and
    // reported once with (height, height).
    bool Save(CFile& file, RowProgressProc progress, void* context, char* cancel);

    // Writes a raw RGB image file of outWidth x outHeight pixels resampled from the crop
    // (x, y, w, h) of this image: linear interpolation when enlarging, a box of the largest odd
    // width not above the reduction ratio with fractional edge weights when reducing, each axis
    // alone (horizontal first) with no rounding in between. False for a crop outside the image,
    // empty sizes, a failed write or a cancel.
    bool SaveTrimming(CFile& file, int x, int y, int w, int h, int outWidth, int outHeight,
                      RowProgressProc progress, void* context, char* cancel);
    // The resampling of SaveTrimming into this image instead of a file: this image becomes
    // outWidth x outHeight (its block kept when it holds as many pixels), the rows are shared
    // among up to maxThreads threads (0: one a core) with a result that does not depend on
    // their number, and progress is called on the calling thread only. False for a source that
    // is this image, a crop outside the source, empty sizes, a locked image, no memory or a
    // cancel (the image then holds a partial result).
    bool TrimFrom(CRGBImage& source, int x, int y, int w, int h, int outWidth, int outHeight,
                  RowProgressProc progress, void* context, char* cancel, int maxThreads = 0);
    // The fit of a full-size image of fullWidth x fullHeight into outWidth x outHeight made
    // from source, the same picture decoded at 1/scale of that size: each output pixel averages
    // the part of the picture that SaveTrimming's reducing box covers on the full-size image, so
    // that both give the same size and nearly the same pixels. Rows shared as in TrimFrom.
    bool FitFromReduced(CRGBImage& source, int fullWidth, int fullHeight, int scale, int outWidth,
                        int outHeight, RowProgressProc progress, void* context, char* cancel,
                        int maxThreads = 0);
    // The horizontal step of SaveTrimming: output column k of a row resampled from columns
    // x ... x + w - 1 to outWidth, as doubles.
    static void LineTrimming(const RGBColor* row, int imageWidth, int x, int w, int outWidth, int k,
                             double* red, double* green, double* blue);

    // --- copies between working images ---
    // The source rectangle into the destination rectangle: rows at equal sizes, else nearest
    // neighbour with a half-step offset. Clipped to both images; nothing when source is this.
    void RecvFromRGBImage(CRGBImage* source, const CRect& sourceRect, const CRect& destRect);
    // The whole source into the whole of this image (its present size), bilinear, or row copies
    // at equal sizes; nothing when the source is this image or either is empty.
    void RecvStretchImageFromRGBImage(CRGBImage* source);

    // --- exchange with the 8-bit bitmap (built with the image file code) ---
    // The source rectangle of this image, converted by a CReadRGBImage (matrix and tone tables,
    // or colour world 1 instead, then colour world 2), into the destination rectangle of the
    // bitmap, nearest neighbour when the sizes differ. False without a bitmap or on a cancel.
    bool SendToCImageEx(CImageEx* bitmap, const CRect& sourceRect, const CRect& destRect,
                        const CRGBMatrix* matrix, const CRGBGammaTable* toneTables,
                        RowProgressProc progress, void* context, char* cancel,
                        const qv::ColorTransform* world1, const qv::ColorTransform* world2);
    // The source rectangle of the bitmap (widened by 257) into the destination rectangle of
    // this image through a CWriteRGBImage (tone tables, then matrix). The image must have its
    // size already. False without a bitmap or on a cancel.
    bool RecvFromCImageEx(CImageEx* bitmap, const CRect& sourceRect, const CRect& destRect,
                          CRGBGammaTable* toneTables, CRGBMatrix* matrix, RowProgressProc progress,
                          void* context, char* cancel);

private:
    // Output rows of this image (already sized) made by work(source pixels, own pixels, first
    // row, end row) on several threads, in bands between progress reports on this thread.
    bool resampleRows(CRGBImage& source, int outHeight,
                      const std::function<void(const RGBColor*, RGBColor*, int, int)>& work,
                      RowProgressProc progress, void* context, char* cancel, int maxThreads);
    bool loadPixels(CFile& file, RowProgressProc progress, void* context, char* cancel,
                    bool inBlocks);
    bool savePixels(CFile& file, RowProgressProc progress, void* context, char* cancel,
                    bool inBlocks);

    qv::LargeArray<RGBColor> m_hImage;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    std::atomic<int> m_Locking{0};
};

// CRGBImage's exchange with the 8-bit bitmap. It lives with the image file code, apart from the
// rest of CRGBImage, so that code which only needs pixels does not link the codec.

#include "foundation/CRGBImage.h"

#include "foundation/CAccessRGBImage.h"
#include "foundation/ParallelRows.h"
#include "imagefiles/CImageEx.h"

#include <algorithm>
#include <vector>

namespace {

bool reportRow(RowProgressProc progress, int64_t row, int64_t rows, void* context, char* cancel) {
    if (progress &&
        progress(static_cast<unsigned long>(row), static_cast<unsigned long>(rows), context) == 0) {
        if (cancel) {
            *cancel = 1;
        }
        return false;
    }
    return true;
}

// Rows converted between progress reports when the rows are shared among threads.
constexpr int64_t kRowsPerBand = 256;

} // namespace

bool CRGBImage::SendToCImageEx(CImageEx* bitmap, const CRect& sourceRect, const CRect& destRect,
                               const CRGBMatrix* matrix, const CRGBGammaTable* toneTables,
                               RowProgressProc progress, void* context, char* cancel,
                               const qv::ColorTransform* world1, const qv::ColorTransform* world2) {
    if (cancel) {
        *cancel = 0;
    }
    if (!bitmap || !bitmap->m_pImageRep || !m_hImage) {
        return false;
    }
    const int64_t srcW = int64_t(sourceRect.right) - sourceRect.left;
    const int64_t srcH = int64_t(sourceRect.bottom) - sourceRect.top;
    const int64_t dstW = int64_t(destRect.right) - destRect.left;
    const int64_t dstH = int64_t(destRect.bottom) - destRect.top;
    if (dstW <= 0 || dstH <= 0) {
        return true;
    }
    if (srcW <= 0 || srcH <= 0) {
        return false;
    }
    try {
        CReadRGBImage cursor(this, matrix, toneTables, world1, world2);
        const int64_t width = m_Width, height = m_Height;
        // Output column c reads source column c x srcW / dstW + left, which never decreases with
        // c; so the columns whose source lies inside this image are one run [c0, c1), found once.
        // Output pixels whose source lies outside the image are never written, whatever the
        // conversion: rows and columns alike.
        auto sourceColumn = [&](int64_t c) { return c * srcW / dstW + sourceRect.left; };
        int64_t c0 = 0;
        while (c0 < dstW && sourceColumn(c0) < 0) {
            ++c0;
        }
        int64_t c1 = c0;
        while (c1 < dstW && sourceColumn(c1) < width) {
            ++c1;
        }
        const long dstX = static_cast<long>(destRect.left + c0);
        const long runLength = static_cast<long>(c1 - c0);
        std::vector<RGBColor> buffer(static_cast<size_t>(dstW), RGBColor{0, 0, 0});

        if (srcW == dstW && srcH == dstH) {
            const bool direct = cursor.IsPassThrough();
            auto copyRows = [&](CReadRGBImage& reader, std::vector<RGBColor>& row, int64_t begin,
                                int64_t end) {
                for (int64_t i = begin; i < end; ++i) {
                    const int64_t sy = sourceRect.top + i;
                    if (sy < 0 || sy >= height || runLength <= 0) {
                        continue;
                    }
                    // Without a conversion the image's own row is narrowed straight.
                    const RGBColor* from = reader.SetCurrentPos(
                        static_cast<int>(sourceColumn(c0)), static_cast<int>(sy));
                    if (!direct) {
                        reader.ReadPixel(row.data(), static_cast<int>(runLength));
                        from = row.data();
                    }
                    bitmap->SetLine(static_cast<long>(destRect.top + i), from, dstX, runLength);
                }
            };
            // Colour worlds keep a cache of their own and stay on this thread; tables and matrix
            // are only read, so rows are shared among the pool's workers, each with its own
            // cursor, while progress stays on this thread between bands.
            const bool shared = !world1 && !world2;
            const int64_t band = progress || !shared ? kRowsPerBand : dstH;
            for (int64_t top = 0; top < dstH; top += band) {
                const int64_t rowsInBand = std::min(band, dstH - top);
                if (shared) {
                    qv::parallelRows(static_cast<int>(rowsInBand), [&](int begin, int end) {
                        CReadRGBImage own(this, matrix, toneTables, nullptr, nullptr);
                        std::vector<RGBColor> row(direct ? 0 : static_cast<size_t>(dstW));
                        copyRows(own, row, top + begin, top + end);
                    });
                } else {
                    copyRows(cursor, buffer, top, top + rowsInBand);
                }
                for (int64_t i = top; i < top + rowsInBand; ++i) {
                    if (!reportRow(progress, i, dstH, context, cancel)) {
                        return false;
                    }
                }
            }
            return true;
        }

        // Nearest neighbour. Each needed source row is converted once, and of it only the
        // distinct source pixels, gathered into one run so that the conversion works on runs.
        const RGBColor* first = static_cast<CAccessRGBImage&>(cursor).SetCurrentPos(0, 0);
        std::vector<RGBColor> distinct(static_cast<size_t>(dstW));
        std::vector<int> pick(static_cast<size_t>(dstW));
        int64_t previousSy = -1;
        bool havePrevious = false;
        for (int64_t i = 0; i < dstH; ++i) {
            const int64_t sy = i * srcH / dstH + sourceRect.top;
            if (sy >= 0 && sy < height && runLength > 0) {
                if (!havePrevious || sy != previousSy) {
                    int count = 0;
                    int64_t previousSx = 0;
                    for (int64_t c = c0; c < c1; ++c) {
                        const int64_t sx = sourceColumn(c);
                        if (c == c0 || sx != previousSx) {
                            distinct[count++] = first[sy * width + sx];
                            previousSx = sx;
                        }
                        pick[c] = count - 1;
                    }
                    cursor.ConvertRun(distinct.data(), count);
                    for (int64_t c = c0; c < c1; ++c) {
                        buffer[c] = distinct[pick[c]];
                    }
                    previousSy = sy;
                    havePrevious = true;
                }
                bitmap->SetLine(static_cast<long>(destRect.top + i), buffer.data() + c0, dstX,
                                runLength);
            }
            if (!reportRow(progress, i, dstH, context, cancel)) {
                return false;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CRGBImage::RecvFromCImageEx(CImageEx* bitmap, const CRect& sourceRect, const CRect& destRect,
                                 CRGBGammaTable* toneTables, CRGBMatrix* matrix,
                                 RowProgressProc progress, void* context, char* cancel) {
    if (cancel) {
        *cancel = 0;
    }
    if (!bitmap || !bitmap->m_pImageRep || !m_hImage) {
        return false;
    }
    const int64_t srcW = int64_t(sourceRect.right) - sourceRect.left;
    const int64_t srcH = int64_t(sourceRect.bottom) - sourceRect.top;
    const int64_t dstW = int64_t(destRect.right) - destRect.left;
    const int64_t dstH = int64_t(destRect.bottom) - destRect.top;
    if (dstW <= 0 || dstH <= 0) {
        return true;
    }
    if (srcW <= 0 || srcH <= 0) {
        return false;
    }
    try {
        CWriteRGBImage cursor(this, toneTables, matrix);
        const int64_t width = m_Width, height = m_Height;
        // The part of a destination row that lies inside this image.
        const int64_t c0 = std::max<int64_t>(0, -int64_t(destRect.left));
        const int64_t c1 = std::min<int64_t>(dstW, width - destRect.left);
        auto store = [&](const RGBColor* row, int64_t i) {
            const int64_t dy = destRect.top + i;
            if (dy < 0 || dy >= height || c1 <= c0) {
                return;
            }
            cursor.SetCurrentPos(static_cast<int>(destRect.left + c0), static_cast<int>(dy));
            cursor.WritePixel(row + c0, static_cast<int>(c1 - c0));
        };

        if (srcW == dstW && srcH == dstH) {
            // Rows are shared among threads, each with its own cursor; progress and the cancel
            // stay on this thread, between bands of rows.
            const bool direct = cursor.IsPassThrough();
            const int64_t band = progress ? kRowsPerBand : dstH;
            for (int64_t top = 0; top < dstH; top += band) {
                const int64_t rowsInBand = std::min(band, dstH - top);
                qv::parallelRows(static_cast<int>(rowsInBand), [&](int begin, int end) {
                    CWriteRGBImage own(this, toneTables, matrix);
                    std::vector<RGBColor> buffer(direct ? 0 : static_cast<size_t>(dstW),
                                                 RGBColor{0, 0, 0});
                    for (int64_t i = top + begin; i < top + end; ++i) {
                        const int64_t dy = destRect.top + i;
                        if (dy < 0 || dy >= height || c1 <= c0) {
                            continue;
                        }
                        RGBColor* target = own.SetCurrentPos(
                            static_cast<int>(destRect.left + c0), static_cast<int>(dy));
                        if (direct) {
                            // Nothing to convert: widen straight into the image's row.
                            bitmap->GetLine(static_cast<long>(sourceRect.top + i), target,
                                            static_cast<long>(sourceRect.left + c0),
                                            static_cast<long>(c1 - c0));
                        } else {
                            bitmap->GetLine(static_cast<long>(sourceRect.top + i), buffer.data(),
                                            sourceRect.left, static_cast<long>(dstW));
                            own.WritePixel(buffer.data() + c0, static_cast<int>(c1 - c0));
                        }
                    }
                });
                for (int64_t i = top; i < top + rowsInBand; ++i) {
                    if (!reportRow(progress, i, dstH, context, cancel)) {
                        return false;
                    }
                }
            }
            return true;
        }

        std::vector<RGBColor> source(static_cast<size_t>(srcW), RGBColor{0, 0, 0});
        std::vector<RGBColor> row(static_cast<size_t>(dstW));
        for (int64_t i = 0; i < dstH; ++i) {
            bitmap->GetLine(static_cast<long>(srcH * i / dstH + sourceRect.top), source.data(),
                            sourceRect.left, static_cast<long>(srcW));
            for (int64_t c = 0; c < dstW; ++c) {
                row[c] = source[srcW * c / dstW];
            }
            store(row.data(), i);
            if (!reportRow(progress, i, dstH, context, cancel)) {
                return false;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

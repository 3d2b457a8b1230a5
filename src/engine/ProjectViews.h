#pragma once

#include "foundation/CRect.h"

#include <memory>

class CImageEx;
class ImageFileInfo;

namespace qv {

// What the project manager asks of the preview view. Called on whatever thread the project
// manager runs on; the view hands work to its own thread itself.
class ImageViewCallbacks {
public:
    virtual ~ImageViewCallbacks() = default;
    // Recomputes the display rectangle and rebuilds the flagged previews from the current
    // working image on the following redraws (both are freed when no image is ready).
    virtual void UpdateImageFileBefore(bool before, bool after) = 0;
    // The shown preview changed: resize and reset the block grids without clearing.
    virtual void UpdateDispImage() = 0;
    virtual void Refresh() = 0;
    virtual void SetSpoitMode(bool on) = 0;
    // The display path or effect changed: redraw the shown preview from its blocks.
    virtual void UpdateDispMode() = 0;
    // The edit document changed: the after preview is rendered again.
    virtual void UpdateImageDoc() = 0;
    // A freshly loaded image is ready and the grids are set: draw the shown preview's visible
    // blocks now, so the picture settles before the slower work that follows (the stage cache
    // write) rather than after it.
    virtual void SettlePreview() {}
};

// What the project manager asks of the image-list view during a batch.
class FileViewCallbacks {
public:
    virtual ~FileViewCallbacks() = default;
    // The number of entries whose check mark is set.
    virtual int GetImageFileInfoCountOnlyCheckOn() = 0;
    // The n-th checked entry (from 0) in list order; null when there are fewer.
    virtual std::shared_ptr<ImageFileInfo> GetImageFileInfoCountOnlyCheckOnToIndex(int n) = 0;
};

// Where Render draws: the view passes its own painter for one paint.
class PreviewPainter {
public:
    virtual ~PreviewPainter() = default;
    // Draws the source rectangle (bitmap pixels) of image into the destination rectangle
    // (view coordinates), scaling as needed.
    virtual void DrawImage(const CImageEx& image, const CRect& destination,
                           const CRect& source) = 0;
};

} // namespace qv

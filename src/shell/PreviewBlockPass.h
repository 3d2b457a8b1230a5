#pragma once

#include "foundation/CSplitRect.h"

#include <cstddef>

namespace qv {

// What one tick of progressive drawing needs from the view and the project manager.
class PreviewBlockHost {
public:
    virtual ~PreviewBlockHost() = default;
    // The preview block, mapped to the view, meets the visible area.
    virtual bool isBlockVisible(const CRect& block) = 0;
    // Has the project manager render the block at a reduction step (4 draft, 1 full).
    virtual bool renderBlock(const CRect& block, short step) = 0;
    virtual bool stopDrawing() = 0;
    virtual bool windowVisible() = 0;
    // Paints the block's area now; grow widens it by 2 pixels on every side.
    virtual void displayBlock(const CRect& block, bool grow) = 0;
    virtual void displayAll() = 0;
};

// Per-tick budgets: draft blocks at step 4, full-resolution blocks at step 1; drafts help
// only when the preview has more than this many blocks.
inline constexpr int kDraftBlocksPerTick = 8;
inline constexpr int kFullBlocksPerTick = 4;
inline constexpr std::size_t kDraftMinBlocks = 5;

// One tick over a preview's draft and full grids (same tiling): visible blocks as drafts, then
// visible blocks at full resolution, then one hidden block. True when a draft or full block was
// displayed. A raised stop-drawing flag, checked around every block, ends the tick with false;
// so does a failure thrown while rendering.
bool runPreviewTick(CSplitRect& draft, CSplitRect& real, bool zoomed, PreviewBlockHost& host);

} // namespace qv

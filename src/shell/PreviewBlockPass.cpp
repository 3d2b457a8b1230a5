/*
 * Runs one tick of progressive preview drawing over two grids with the same tiling. runPreviewTick
 * tries a draft pass over visible blocks, then a full-resolution pass over visible blocks, then
 * renders one hidden full block, and stops at the first pass that draws or is stopped. The block
 * flags in each CSplitRect outlast the tick, so repeated calls finish the preview piece by piece.
 */
#include "shell/PreviewBlockPass.h"

#include <exception>

namespace qv {
namespace {

// Drew means at least one block was rendered, and Nothing lets runPreviewTick fall through to its
// next pass.
enum class PassEnd { Drew, Nothing, Stopped };

// The draft and the full pass differ in the flag they set, the step and the budget.
PassEnd visiblePass(CSplitRect& draft, CSplitRect& real, bool isDraft, bool grow,
                    PreviewBlockHost& host) {
    const size_t count = (isDraft ? draft : real).m_vBlockFlag.size();
    size_t remaining = count;
    int drawn = 0;
    const int budget = isDraft ? kDraftBlocksPerTick : kFullBlocksPerTick;
    for (size_t n = 0; n < count; ++n) {
        if (host.stopDrawing()) {
            return PassEnd::Stopped;
        }
        // A draft is not needed where the full block already exists, so either flag counts as
        // done.
        const bool done = isDraft ? (draft.m_vBlockFlag[n] || real.m_vBlockFlag[n])
                                  : bool(real.m_vBlockFlag[n]);
        if (done) {
            --remaining;
            continue;
        }
        CRect block;
        (isDraft ? draft : real).GetBlockRect(short(n), block);
        // Hidden blocks, and blocks left unvisited after a break, stay counted in remaining, so
        // displayAll runs only when every block of the grid is done.
        if (!host.isBlockVisible(block)) {
            continue;
        }
        if (host.renderBlock(block, isDraft ? 4 : 1)) {
            (isDraft ? draft : real).SetBlockFlag(short(n), true);
            --remaining;
            if (host.windowVisible()) {
                host.displayBlock(block, grow);
            }
            ++drawn;
        }
        if (host.stopDrawing()) {
            return PassEnd::Stopped;
        }
        if (drawn >= budget) {
            break;
        }
    }
    if (drawn > 0 && remaining == 0) {
        host.displayAll();
    }
    return drawn > 0 ? PassEnd::Drew : PassEnd::Nothing;
}

} // namespace

bool runPreviewTick(CSplitRect& draft, CSplitRect& real, bool zoomed, PreviewBlockHost& host) {
    try {
        if (draft.m_vBlockFlag.size() >= kDraftMinBlocks) {
            const PassEnd end = visiblePass(draft, real, true, false, host);
            if (end != PassEnd::Nothing) {
                return end == PassEnd::Drew;
            }
        }
        const PassEnd end = visiblePass(draft, real, false, zoomed, host);
        if (end != PassEnd::Nothing) {
            return end == PassEnd::Drew;
        }
        // This is reached only when no visible block was drawn. It renders the first unflagged
        // block, hidden or not, and returns false because nothing was displayed; a failed render
        // leaves that block's flag clear for a later tick.
        for (size_t n = 0; n < real.m_vBlockFlag.size(); ++n) {
            if (host.stopDrawing()) {
                return false;
            }
            if (real.m_vBlockFlag[n]) {
                continue;
            }
            CRect block;
            real.GetBlockRect(short(n), block);
            if (host.renderBlock(block, 1)) {
                real.SetBlockFlag(short(n), true);
            }
            break;
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qv

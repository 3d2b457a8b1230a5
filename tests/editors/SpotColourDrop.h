#pragma once

#include "editors/ColorChangeView.h"
#include "editors/ColorPatchCtrl.h"

namespace qv::test {

// The spot colour pane's entries are made by dropping a colour from the preview on a From
// swatch; the preview's pointer dispatcher sends drops only to the pane it shows.
inline void dropSpotColour(StageView& p) {
    auto& pane = static_cast<ColorChangeView&>(p);
    if (!pane.isEditEnabled()) {
        return;
    }
    ColorPatchCtrl* from = pane.GetFromPatch(0);
    const QPoint at = from->mapTo(from->window(), from->rect().center());
    const int point[2] = {at.x(), at.y()};
    const CCIELab lab(55.0, 20.0, -10.0);
    const CRect square{1, 1, 6, 6};
    pane.SetDragAndDropLab(&lab, &square, point);
}

} // namespace qv::test

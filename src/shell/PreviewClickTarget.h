#pragma once

#include "foundation/CCIELab.h"
#include "foundation/CCIEXYZ.h"
#include "foundation/CPointD.h"
#include "foundation/CRect.h"
#include "foundation/RGBColor.h"

class QMouseEvent;

namespace qv {

// What a stage pane takes from a click or a drop on the preview, measured over the sampling
// square. A stage pane that wants any of it implements this beside ViewCommon; the controller
// hands each value only to the pane in the view container.
class PreviewClickTarget {
public:
    virtual ~PreviewClickTarget() = default;
    virtual void SetWhiteXYZ(const CCIEXYZ&) {}
    // Working-space RGB and the CIELAB lightness of the square.
    virtual void SetClickedWSRGBL(const RGBColor&, double) {}
    virtual void SetClickedLab(const CCIELab&) {}
    virtual void SetClickedLabEvent(const CCIELab&, const QMouseEvent*) {}
    virtual void SetDragAndDropLab(const CCIELab&, const CRect&, const CPointD&) {}
};

} // namespace qv

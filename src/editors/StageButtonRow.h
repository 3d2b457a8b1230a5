#pragma once

#include <functional>

class QBoxLayout;
class QCheckBox;
class StageView;

namespace qv {

// The row at the foot of a stage pane: the preview box, Load…, Reset, Cancel and OK. Load and
// OK run the pane's shared actions; reset and cancel are the pane's own. Answers the preview box
// (ticked), for the pane to adopt.
QCheckBox* addStageButtonRow(StageView* pane, QBoxLayout* layout, std::function<void()> reset,
                             std::function<void()> cancel);

} // namespace qv

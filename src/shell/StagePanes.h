#pragma once

#include <functional>

class QWidget;
class ViewCommon;

namespace qv {

// Builds the seven stage panes (0 raw development … 6 filter) as children of the pane container.
// The editors sit above the shell, so the program registers their builder before the main
// window is made; without one the stage items stay disabled.
using StagePaneFactory = std::function<void(QWidget* container, ViewCommon* panes[7])>;
void setStagePaneFactory(StagePaneFactory factory);
const StagePaneFactory& stagePaneFactory();

} // namespace qv

/*
 * Builds the editor panes for the seven processing stages and gives the shell the factory that
 * does it. registerStagePanes hands buildStagePanes to setStagePaneFactory, and the shell then
 * calls it with its container and a seven-slot array.
 */
#include "editors/EditorPanes.h"

#include "editors/ChartView.h"
#include "editors/ColorCalibView.h"
#include "editors/ColorChangeView.h"
#include "editors/DNGParamView.h"
#include "editors/FilterView.h"
#include "editors/GrayCalibView.h"
#include "editors/StageView.h"
#include "editors/TrimmingView.h"
#include "shell/StagePanes.h"

namespace {

template <class Pane>
ViewCommon* makePane(QWidget* container) {
    // Each pane is parented to the container, runs awakeFromNib right after construction and
    // starts hidden.
    auto* pane = new Pane(container);
    pane->awakeFromNib();
    pane->hide();
    return pane;
}

} // namespace

void qv::buildStagePanes(QWidget* container, ViewCommon* panes[7]) {
    // Every slot is cleared first, so any slot not filled below stays null.
    for (int s = 0; s < 7; ++s) {
        panes[s] = nullptr;
    }
    // One line per stage pane: panes[k] = makePane<PaneClass>(container);
    panes[0] = makePane<DNGParamView>(container);
    panes[1] = makePane<ChartView>(container);
    panes[2] = makePane<TrimmingView>(container);
    panes[3] = makePane<GrayCalibView>(container);
    panes[4] = makePane<ColorCalibView>(container);
    panes[5] = makePane<ColorChangeView>(container);
    panes[6] = makePane<FilterView>(container);
}

void qv::registerStagePanes() { setStagePaneFactory(&buildStagePanes); }

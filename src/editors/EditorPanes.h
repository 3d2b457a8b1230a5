#pragma once

class QWidget;
class ViewCommon;

namespace qv {

// Builds the stage panes that exist into panes[0 … 6] (raw development, chart, trimming, tone,
// colour, spot colour change, filter) as hidden children of the container; missing ones stay null.
void buildStagePanes(QWidget* container, ViewCommon* panes[7]);

// Makes the main window build the stage panes with it.
void registerStagePanes();

} // namespace qv

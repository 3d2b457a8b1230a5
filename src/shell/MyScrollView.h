#pragma once

#include <QWidget>

// The document view of a scroll area that lays its contents out from the top. Qt widgets
// already have their origin at the top left; the class keeps the name the editors use.
class MyScrollView : public QWidget {
public:
    using QWidget::QWidget;
    bool isFlipped() const { return true; }
};

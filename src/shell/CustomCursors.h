#pragma once

#include <QCursor>

// The program's own pointer shapes, each made on first use from its picture in the shipped
// images (hot spot 7.5, 7.5) and kept for the life of the program. Without the picture the
// nearest standard shape stands in. GUI thread only.
class CustomCursors {
public:
    static const QCursor& handCursor();       // "CURPaa": over a mark that can be dragged
    static const QCursor& closeCursor();      // "CURGoo": while a mark is dragged
    static const QCursor& spoiteCursor();     // "CURSpoit": the eyedropper
    static const QCursor& curTrimming();
    static const QCursor& curCrossArrow();
    static const QCursor& curLeftRightArrow();
    static const QCursor& curUpDownArrow();
    static const QCursor& curRightUpArrow();
    static const QCursor& curLeftUpArrow();
    static const QCursor& normalCursor();     // the plain arrow

    // The cursor stack of the drag handles: push on grabbing a mark, pop on release.
    static void push(const QCursor& cursor);
    static void pop();
};

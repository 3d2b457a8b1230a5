/*
 * Builds the program's pointer shapes lazily. Each accessor holds a function-local static
 * reference to a cursor made by make, which loads the named picture. Without that picture it falls
 * back to a standard Qt shape or, for the eyedropper, to a pipette drawn in code. The cursors are
 * allocated on the heap and never freed, so each exists once from first use to exit. push and pop
 * wrap the application's override-cursor stack, so every push needs a matching pop.
 */
#include "shell/CustomCursors.h"

#include "platform/ui/NamedImage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace {

// The pictures are 16 x 16 with the hot spot in their middle.
constexpr int kHotSpot = 7;

// Drawn when the eyedropper picture does not ship: a pipette whose tip is the hot spot.
QCursor drawnEyedropper() {
    // A wide white stroke under a narrow black one keeps the pipette outlined on both dark and
    // light backgrounds, and the filled circle at 12,4 is its bulb.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1.5, 14.5), QPointF(11, 5));
    p.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1.5, 14.5), QPointF(11, 5));
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(12, 4), 3, 3);
    p.end();
    // The hot spot 1,14 sits at the stroke's lower-left end, the pipette's tip, rather than in the
    // middle like the loaded pictures.
    return QCursor(pixmap, 1, 14);
}

// Made once and never destroyed: a cursor must not outlive the application's pixmap
// support at exit.
const QCursor& make(const char* picture, Qt::CursorShape fallback, bool eyedropper = false) {
    const QImage image = qv::namedImage(QString::fromLatin1(picture));
    if (!image.isNull()) {
        // Loaded pictures take the hot spot 7,7.
        return *new QCursor(QPixmap::fromImage(image), kHotSpot, kHotSpot);
    }
    // Only a caller passing the eyedropper flag gets the drawn pipette; every other caller gets
    // its standard fallback shape.
    return *new QCursor(eyedropper ? drawnEyedropper() : QCursor(fallback));
}

} // namespace

const QCursor& CustomCursors::handCursor() {
    // The static reference is bound on the first call only, so each shape's picture is looked up
    // once.
    static const QCursor& c = make("CURPaa", Qt::OpenHandCursor);
    return c;
}
const QCursor& CustomCursors::closeCursor() {
    static const QCursor& c = make("CURGoo", Qt::ClosedHandCursor);
    return c;
}
const QCursor& CustomCursors::spoiteCursor() {
    static const QCursor& c = make("CURSpoit", Qt::CrossCursor, true);
    return c;
}
const QCursor& CustomCursors::curTrimming() {
    static const QCursor& c = make("CurTrimming", Qt::CrossCursor);
    return c;
}
const QCursor& CustomCursors::curCrossArrow() {
    static const QCursor& c = make("CurCrossArrow", Qt::SizeAllCursor);
    return c;
}
const QCursor& CustomCursors::curLeftRightArrow() {
    static const QCursor& c = make("CurLeftRightArrow", Qt::SizeHorCursor);
    return c;
}
const QCursor& CustomCursors::curUpDownArrow() {
    static const QCursor& c = make("CurUpDownArrow", Qt::SizeVerCursor);
    return c;
}
const QCursor& CustomCursors::curRightUpArrow() {
    static const QCursor& c = make("CurRightUpArrow", Qt::SizeBDiagCursor);
    return c;
}
const QCursor& CustomCursors::curLeftUpArrow() {
    static const QCursor& c = make("CurLeftUpArrow", Qt::SizeFDiagCursor);
    return c;
}
const QCursor& CustomCursors::normalCursor() {
    // No picture is tried for the plain arrow.
    static const QCursor& c = *new QCursor(Qt::ArrowCursor);
    return c;
}

// Each push stacks on the application's override cursors and stays in force over every widget
// until a matching pop.
void CustomCursors::push(const QCursor& cursor) { QGuiApplication::setOverrideCursor(cursor); }

void CustomCursors::pop() { QGuiApplication::restoreOverrideCursor(); }

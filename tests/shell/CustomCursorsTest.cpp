/*
 * Checks the shared cursor set. Each getter must return the same object on every call, with the
 * shape expected while no cursor pictures ship, and push and pop must drive the application's
 * override cursor.
 */
#include "shell/CustomCursors.h"

#include "support/QtTestApp.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

TEST(CustomCursors, EachIsMadeOnceAndStandardShapesStandInForMissingPictures) {
    qv::test::qtTestApp();
    struct Case {
        const QCursor& (*get)();
        Qt::CursorShape shape;
    };
    // No cursor pictures ship, so every one but the drawn eyedropper is a standard shape.
    const Case cases[] = {
        {&CustomCursors::handCursor, Qt::OpenHandCursor},
        {&CustomCursors::closeCursor, Qt::ClosedHandCursor},
        {&CustomCursors::spoiteCursor, Qt::BitmapCursor},
        {&CustomCursors::curLeftRightArrow, Qt::SizeHorCursor},
        {&CustomCursors::normalCursor, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.get().shape(), c.shape);
        // Comparing addresses proves that each cursor is built once and then reused.
        EXPECT_EQ(&c.get(), &c.get());
    }
    EXPECT_EQ(CustomCursors::spoiteCursor().hotSpot(), QPoint(1, 14)) << "the pipette's tip";

    CustomCursors::push(CustomCursors::closeCursor());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    // pop undoes the push, so no override cursor remains afterwards.
    CustomCursors::pop();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace

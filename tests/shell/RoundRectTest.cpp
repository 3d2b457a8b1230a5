#include "shell/RoundRect.h"

#include <gtest/gtest.h>

namespace {

TEST(RoundRect, RadiusIsLimitedAndThePathStartsAtTheTopMiddle) {
    struct Case {
        QRectF rect;
        double radius;
        int elements;   // 0 nothing appended; 5 a plain rectangle; 18 four arcs, lines, closing
        double cornerX; // where the top edge meets the top-left arc
    };
    const Case cases[] = {
        {{0, 0, 0, 10}, 3, 0, 0},
        {{10, 20, 40, 10}, 0, 5, 0},
        {{10, 20, 40, 10}, -2, 5, 0},
        {{10, 20, 40, 10}, 3, 18, 13},
        {{10, 20, 40, 10}, 50, 16, 15}, // half the height: the side lines vanish
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const QPainterPath path = RoundRect::bezierPathWithRoundedRect(c.rect, c.radius);
        ASSERT_EQ(path.elementCount(), c.elements);
        if (c.elements == 0) continue;
        EXPECT_EQ(path.boundingRect(), c.rect);
        if (c.elements > 5) {
            EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(30, 30)) << "middle of the y-up top edge";
            EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(c.cornerX, 30));
            EXPECT_FALSE(path.contains(QPointF(10.3, 29.7))) << "the corner is cut";
            EXPECT_TRUE(path.contains(QPointF(30, 25)));
        }
    }
}

} // namespace

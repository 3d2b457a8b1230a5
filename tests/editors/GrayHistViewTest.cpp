/*
 * Drives the grey curve graph with mouse events sent directly to a shown 256 × 256 widget.
 * Hovering near a point shows an open hand, and pressing turns it into a closed hand and reports
 * -99. Dragging reports the point number, 1-based, with the new value, and releasing reports -1
 * and drops the closed hand. Finally a histogram is loaded and the widget is drawn.
 */
#include "editors/GrayHistView.h"
#include "support/QtTestApp.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <vector>

namespace qv::test {
namespace {

TEST(GrayHistView, PressDragReleaseSendGrabValueAndRelease) {
    qtTestApp();
    GrayHistView graph;
    graph.resize(256, 256);
    graph.show();
    QCoreApplication::processEvents();
    _GrayCalibDocData d;
    d.fRandamScale = 1;
    d.ScaleCount = 1;
    d.ScaleTable[0] = _POINTD(0.5, 0.5);
    // One point at (0.5, 0.5) gives the graph a single column to grab.
    graph.SetGraph(d, 0, true);
    std::vector<std::pair<int, double>> got;
    graph.setMouseEventDelegate([&](int num, double* v) { got.emplace_back(num, *v); });

    const int c = graph.model().pointColumns()[0];
    // Reads the curve's height at the point's column, so the clicks below land on the curve.
    const int y = graph.model().curve()[static_cast<size_t>(c)];
    auto send = [&](QEvent::Type type, int gx, int gy, Qt::MouseButton b, Qt::MouseButtons held) {
        // Graph coordinates count up from the bottom, so the widget's y is the height minus the
        // graph y.
        const QPoint w(gx, graph.height() - gy);
        QMouseEvent e(type, w, graph.mapToGlobal(w), b, held, {});
        QApplication::sendEvent(&graph, &e);
    };
    // Two pixels off the curve still counts as on the point.
    send(QEvent::MouseMove, c, y + 2, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(graph.cursor().shape(), Qt::OpenHandCursor);
    send(QEvent::MouseButtonPress, c, y + 2, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(graph.cursor().shape(), Qt::ClosedHandCursor);
    send(QEvent::MouseMove, c + 40, 204, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, c + 40, 204, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, -99);
    EXPECT_EQ(got[1].first, 1);
    // A release at graph height 204 of 255 gives the value 204 / 255.
    EXPECT_DOUBLE_EQ(got[1].second, 204 / 255.0);
    EXPECT_EQ(got[2].first, -1);
    EXPECT_NE(graph.cursor().shape(), Qt::ClosedHandCursor);

    graph.Make(std::vector<uint32_t>(256, 3));
    graph.SetPos(0);
    EXPECT_FALSE(graph.grab().isNull());
}

} // namespace
} // namespace qv::test

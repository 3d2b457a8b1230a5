/*
 * Drives the calibration circle widget with hand-built mouse events and reads its marks back
 * through GetData. The fixture shows a 200 by 200 view and loads three marks at lightness 50 and
 * chroma 50, with hues 30, 90 and 150. It also records the end flag of each circle-event callback
 * in messages. Positions from the view's model are in an axis space whose y grows upward, so at()
 * flips them into widget coordinates before each event is sent. The tests cover modifier-held
 * drags, the cursor shape over repeated hover and press cycles, and painting at sizes down to
 * empty.
 */
#include "editors/ColorCalibCSCView.h"
#include "support/QtTestApp.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace qv::test {
namespace {

// The application exists before the fixture's widget.
struct WithApp {
    // Bases are built before members, so this private base makes the application exist before the
    // view member is constructed.
    WithApp() { qtTestApp(); }
};

class ColorCalibCSCViewTest : public testing::Test, private WithApp {
protected:
    void SetUp() override {
        view.resize(200, 200);
        view.show();
        // Lets the resize and show be handled before the marks are set and positions are read.
        QCoreApplication::processEvents();
        const std::vector<CCIELCh> marks = {CCIELCh(50, 50, 30), CCIELCh(50, 50, 90),
                                            CCIELCh(50, 50, 150)};
        // The same array is passed for all three mark arrays, with a count of 3.
        view.SetData(marks.data(), marks.data(), marks.data(), 3, true);
        view.setCircleEventDelegate([this](bool end) { messages.push_back(end); });
    }
    // Flips y against the view height: in the 200-high view, axis point (10, 30) becomes widget
    // point (10, 170).
    QPoint at(CPoint p) const { return {p.x, view.height() - p.y}; }
    void send(QEvent::Type type, CPoint p, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers keys = {}) {
        const QPoint w = at(p);
        // The event is built directly so that a move can carry an exact set of held buttons and
        // modifiers.
        QMouseEvent e(type, w, view.mapToGlobal(w), button, held, keys);
        QApplication::sendEvent(&view, &e);
    }
    double hueOf(int i) const {
        std::vector<CCIELCh> out(3);
        view.GetData(out.data(), 3);
        // Index 2 of a CCIELCh is hue and index 1 is chroma, matching the constructor order (L, C,
        // h).
        return out[static_cast<size_t>(i)][2];
    }
    double chromaOf(int i) const {
        std::vector<CCIELCh> out(3);
        view.GetData(out.data(), 3);
        return out[static_cast<size_t>(i)][1];
    }
    ColorCalibCSCView view;
    std::vector<bool> messages;
};

TEST_F(ColorCalibCSCViewTest, AltAndMetaDragKeepTheHue) {
    for (Qt::KeyboardModifier option : {Qt::AltModifier, Qt::MetaModifier}) {
        // Mark 1 is the hue-90 mark; its position is read again on each pass because the previous
        // drag moved it.
        const CPoint mark = view.model().markPositions()[1];
        const double hue = hueOf(1);
        send(QEvent::MouseButtonPress, mark, Qt::LeftButton, Qt::LeftButton, option);
        // The target has chroma 80 and hue 100: with Alt or Meta held, the mark should reach
        // chroma 80 while its hue stays where it was.
        const CPoint to = view.model().lchToAxis(80, 100);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, option);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, option);
        EXPECT_DOUBLE_EQ(hueOf(1), hue);
        EXPECT_NEAR(chromaOf(1), 80, 1.5);
    }
    // Each drag gives false at the press and at the move, then true at the release, so the two
    // drags add six entries.
    EXPECT_EQ(messages, (std::vector<bool>{false, false, true, false, false, true}));
}

TEST_F(ColorCalibCSCViewTest, ShiftDragKeepsTheChroma) {
    const CPoint mark = view.model().markPositions()[1];
    send(QEvent::MouseButtonPress, mark, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    // Chroma is read after the press, so it is compared with the value the drag starts from.
    const double chroma = chromaOf(1);
    const CPoint to = view.model().lchToAxis(20, 110);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(chromaOf(1), chroma);
    EXPECT_NEAR(hueOf(1), 110, 2);
}

TEST_F(ColorCalibCSCViewTest, CursorFollowsTheStateOverManyCycles) {
    const CPoint mark = view.model().markPositions()[0];
    const CPoint away{100, 100};
    for (int i = 0; i < 40; ++i) {
        send(QEvent::MouseMove, away, Qt::NoButton, Qt::NoButton);
        // Over 40 rounds, the cursor must go from arrow away from a mark, to open hand over it, to
        // closed hand while pressed, and back to open hand on release.
        EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
        send(QEvent::MouseMove, mark, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
        send(QEvent::MouseButtonPress, mark, Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
        send(QEvent::MouseButtonRelease, mark, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    }
    send(QEvent::MouseMove, away, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ColorCalibCSCViewTest, PaintsAtAnySize) {
    // A flat histogram with one peak, at bin 200.
    std::vector<uint32_t> hist(360, 5);
    hist[200] = 90;
    view.SetHistgram(hist, true);
    view.SetWhiteLCh(CCIELCh(100, 20, 45));
    view.SetClickedLab(CCIELab(60, -20, 30));
    // The empty 0x0 size must give a null grab image, while every non-empty size, 1x1 included,
    // must paint one.
    for (QSize size : {QSize(0, 0), QSize(1, 1), QSize(300, 120), QSize(200, 200)}) {
        view.resize(size);
        QCoreApplication::processEvents();
        const QImage img = view.grab().toImage();
        EXPECT_EQ(img.isNull(), size.isEmpty());
    }
}

} // namespace
} // namespace qv::test

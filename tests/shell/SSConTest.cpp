#include "shell/SSCon.h"

#include "platform/UserDefaults.h"

#include "support/QtTestApp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The show controller driven tick by tick: the tests call onTimer() and report filled slots
// themselves, so nothing waits on a clock or a thread.
namespace {

using qv::SlideSlots;

// A picture whose width names the slot's path ("p3" is 103 pixels wide); "bad" reads as none.
QImage fakeRead(const std::string& path) {
    if (path == "bad") return QImage();
    QImage image(100 + std::stoi(path.substr(1)), 10, QImage::Format_RGB888);
    image.fill(Qt::gray);
    return image;
}
int shownSlot(const SSCon& c) {
    const QImage image = c.shownImage();
    return image.isNull() ? -1 : image.width() - 100;
}

struct Owner : SSCon::Owner {
    int ended = 0;
    void OnEndSlideShow() override { ++ended; }
};

class SSConTest : public testing::Test {
protected:
    SSConTest() {
        qv::UserDefaults::standard().setInt("SSInterval", 5);
        con.setImageReader(fakeRead);
    }
    ~SSConTest() override { con.stopSlideShow(); }

    // A slide show of these slots starting at start (rendered before the show opens).
    void startShow(std::vector<std::string> values, int start) {
        con.setImageArray(values);
        con.setOperationMode(qv::SlideShowState::kSlideShow);
        con.setStartNum(start);
        con.startSlideShow(&owner, QGuiApplication::primaryScreen());
    }

    bool appReady = (qv::test::qtTestApp(), true);
    SSCon con;
    Owner owner;
};

TEST_F(SSConTest, PlayingShowsEachSlideOneTickAfterReadingItAndWaitsForRenderings) {
    startShow({"-", "-", "p2", "-", "-"}, 2);
    ASSERT_NE(con.window(), nullptr);
    EXPECT_TRUE(con.window()->isFullScreen());
    EXPECT_EQ(shownSlot(con), 2);
    EXPECT_TRUE(con.timer().isActive());
    EXPECT_EQ(con.timer().interval(), 500) << "the first slide stays 0.5 s longer";

    con.onTimer(); // would read slot 3 ahead, which is still being rendered
    EXPECT_EQ(con.timer().interval(), 5000);
    EXPECT_EQ(shownSlot(con), 2);
    con.onTimer(); // the tick is owed until slot 3 is ready
    EXPECT_EQ(shownSlot(con), 2);
    con.slideSlots().set(3, "p3");
    con.slotFilled(3);
    EXPECT_EQ(shownSlot(con), 3) << "the owed tick shows the slide as soon as it is rendered";

    con.slideSlots().set(4, "p4");
    con.slotFilled(4);
    con.onTimer();
    EXPECT_EQ(shownSlot(con), 4);
    con.slideSlots().fail(0);
    con.slotFilled(0);
    con.slideSlots().set(1, "p1");
    con.onTimer(); // slot 0 failed: the view keeps slide 4 one more tick
    EXPECT_EQ(shownSlot(con), 4);
    con.onTimer();
    EXPECT_EQ(shownSlot(con), 1);
}

TEST_F(SSConTest, PanelAndPointerHideAfterSilenceAndComeBackOnMovement) {
    qv::UserDefaults::standard().setInt("SSInterval", 10);
    startShow({"p0", "p1"}, 0);
    EXPECT_TRUE(con.panelShown());
    EXPECT_TRUE(con.pointerHidden());
    con.onTimer();
    EXPECT_FALSE(con.panelShown()) << "with 10 s the first tick is already past 5 s";
    QTest::mouseMove(con.window(), QPoint(20, 20));
    con.onMouseMove();
    EXPECT_TRUE(con.panelShown());
    EXPECT_FALSE(con.pointerHidden());
    EXPECT_EQ(con.silentCount(), 0);
    con.onSSPause();
    con.onTimer();
    EXPECT_FALSE(con.panelShown()) << "a paused show still hides its panel";
    EXPECT_TRUE(con.pointerHidden());
}

TEST_F(SSConTest, PreviousAndNextSkipFailedSlidesAndWaitForPendingOnes) {
    startShow({"p0", "*", "p2", "-"}, 2);
    con.onSSPrev(); // playing: from slide 2 back over the failed slot 1
    EXPECT_EQ(shownSlot(con), 0);
    EXPECT_EQ(con.showMode(), qv::SlideShowState::kPaused);
    con.onSSPrev(); // the last slot is still being rendered: shown when it is
    EXPECT_EQ(shownSlot(con), 0);
    EXPECT_EQ(con.index(), 3);
    con.slideSlots().fail(3);
    con.slotFilled(3); // it failed: previous goes on to the slot before
    EXPECT_EQ(shownSlot(con), 2);
    con.onSSNext(); // over 3 and wrapping to 0
    EXPECT_EQ(shownSlot(con), 0);

    con.onSSPlay();
    EXPECT_EQ(con.index(), 1) << "play continues after the slide on screen";
    con.onTimer(); // slot 1 failed: skipped, nothing read
    con.onTimer(); // reads slot 2 ahead
    EXPECT_EQ(shownSlot(con), 0);
    con.onTimer();
    EXPECT_EQ(shownSlot(con), 2);
}

TEST_F(SSConTest, IntervalWindowStopsTheShowTimerAndStoresTheEntry) {
    startShow({"p0", "p1"}, 0);
    struct Case {
        std::optional<int> entered;
        int stored;
    };
    for (const Case c : {Case{std::nullopt, 5}, Case{12, 12}}) {
        bool timerRanWhileOpen = true;
        con.setIntervalDialog([&](int current) {
            EXPECT_EQ(current, 5);
            timerRanWhileOpen = con.timer().isActive();
            return c.entered;
        });
        qv::UserDefaults::standard().setInt("SSInterval", 5);
        con.onSSOption();
        EXPECT_FALSE(timerRanWhileOpen);
        EXPECT_EQ(qv::UserDefaults::standard().getInt("SSInterval", 0), c.stored);
        EXPECT_TRUE(con.timer().isActive());
        EXPECT_EQ(con.timer().interval(), 500);
        con.onTimer();
        EXPECT_EQ(con.timer().interval(), c.stored * 1000);
    }
    // A profile change renders every slide again and keeps the interval.
    int position = -1, mode = -1;
    ASSERT_TRUE(con.changeDisplayProfile(position, mode));
    EXPECT_EQ(shownSlot(con), 1);
    EXPECT_EQ(position, 0) << "one ahead of the slide on screen";
    EXPECT_EQ(mode, qv::SlideShowState::kPlaying);
    EXPECT_EQ(con.slideSlots().at(0), SlideSlots::kPending);
    con.onTimer();
    EXPECT_EQ(con.timer().interval(), 12000);
}

TEST_F(SSConTest, ClickEndsTheScreenModeButNotTheSlideShow) {
    startShow({"p0", "p1"}, 0);
    QTest::mouseClick(con.window(), Qt::LeftButton);
    EXPECT_TRUE(con.running());
    con.stopSlideShow();
    EXPECT_EQ(owner.ended, 1);

    con.setImageArray({"p0"});
    con.setOperationMode(qv::SlideShowState::kScreenMode);
    con.setStartNum(0);
    con.startSlideShow(&owner, QGuiApplication::primaryScreen());
    EXPECT_FALSE(con.panelShown());
    EXPECT_EQ(shownSlot(con), 0);
    con.onTimer();
    QTest::mouseClick(con.window(), Qt::LeftButton);
    EXPECT_FALSE(con.running());
    EXPECT_EQ(owner.ended, 2);
    EXPECT_EQ(con.slideSlots().count(), 0);
}

// The window fades out after the show ends, and its controller may be deleted meanwhile (the
// list deletes it as soon as the show ends): pointer moves, clicks and Escape on the fading
// window must reach nothing.
TEST(SSConWindow, AFadingWindowOutlivesItsControllerAndAnswersNothing) {
    qv::test::qtTestApp();
    struct Case {
        const char* name;
        int mode;
    };
    const Case cases[] = {{"slide show", qv::SlideShowState::kSlideShow},
                          {"screen mode", qv::SlideShowState::kScreenMode}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owner owner;
        auto con = std::make_unique<SSCon>();
        con->setImageReader(fakeRead);
        con->setImageArray({"p0", "p1"});
        con->setOperationMode(c.mode);
        con->setStartNum(0);
        con->startSlideShow(&owner, QGuiApplication::primaryScreen());
        const QPointer<SSWnd> fading = con->window();
        ASSERT_FALSE(fading.isNull());
        con->stopSlideShow();
        con.reset();
        ASSERT_FALSE(fading.isNull()) << "the window fades out after its controller is gone";

        QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), QPointF(20, 20), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(fading, &move);
        QTest::mouseClick(fading, Qt::LeftButton);
        QTest::keyClick(fading, Qt::Key_Escape);
        EXPECT_EQ(owner.ended, 1);

        for (int i = 0; i < 400 && !fading.isNull(); ++i) {
            QTest::qWait(5);
        }
        EXPECT_TRUE(fading.isNull()) << "the window deletes itself once faded out";
    }
}

TEST(SSView, FitsCentresAndEnlarges) {
    struct Case {
        QSizeF area;
        QSize image;
        QRectF drawn;
    };
    const Case cases[] = {
        {{1920, 1080}, {4000, 3000}, {240, 0, 1440, 1080}},
        {{1920, 1080}, {192, 54}, {0, 270, 1920, 540}},
        {{100, 100}, {0, 10}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SSView::fittedRect(c.area, c.image), c.drawn) << c.image.width();
    }
}

} // namespace

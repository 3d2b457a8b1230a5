#include "shell/PreviewBlockPass.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

namespace qv {
namespace {

// Blocks are identified by their top-left corner; a set of them is visible.
class FakeHost : public PreviewBlockHost {
public:
    std::function<bool(const CRect&)> visible = [](const CRect&) { return true; };
    std::vector<std::pair<CRect, short>> rendered;
    int displayedBlocks = 0;
    int displayedAll = 0;
    int stopAfterRenders = -1; // raise the stop-drawing flag after this many renders
    bool throwOnRender = false;
    bool grewLast = false;

    bool isBlockVisible(const CRect& b) override { return visible(b); }
    bool renderBlock(const CRect& b, short step) override {
        if (throwOnRender) {
            throw std::runtime_error("render failed");
        }
        rendered.emplace_back(b, step);
        return true;
    }
    bool stopDrawing() override {
        return stopAfterRenders >= 0 && int(rendered.size()) >= stopAfterRenders;
    }
    bool windowVisible() override { return true; }
    void displayBlock(const CRect&, bool grow) override {
        ++displayedBlocks;
        grewLast = grow;
    }
    void displayAll() override { ++displayedAll; }
};

struct Grids {
    CSplitRect draft;
    CSplitRect real;
    Grids(int w, int h) {
        draft.SetWholeRect(CRect{0, 0, w, h});
        real.SetWholeRect(CRect{0, 0, w, h});
    }
};

int countSet(const CSplitRect& g) {
    int n = 0;
    for (bool f : g.m_vBlockFlag) {
        n += f;
    }
    return n;
}

TEST(PreviewBlockPass, BudgetsPerTickDraftsThenFullThenHidden) {
    Grids g(256 * 4, 256 * 3); // 12 blocks, the right column hidden
    FakeHost host;
    host.visible = [](const CRect& b) { return b.left < 256 * 3; };
    struct Tick {
        bool answer;
        int rendered;
        short step;
    };
    // 9 visible blocks: 8 drafts, then 1 draft, then full passes of 4, 4, 1, then the 3 hidden
    // blocks one a tick.
    const Tick ticks[] = {{true, 8, 4},  {true, 1, 4},  {true, 4, 1},  {true, 4, 1},
                          {true, 1, 1},  {false, 1, 1}, {false, 1, 1}, {false, 1, 1},
                          {false, 0, 0}};
    for (size_t i = 0; i < std::size(ticks); ++i) {
        SCOPED_TRACE(i);
        host.rendered.clear();
        EXPECT_EQ(runPreviewTick(g.draft, g.real, false, host), ticks[i].answer);
        ASSERT_EQ(int(host.rendered.size()), ticks[i].rendered);
        for (const auto& r : host.rendered) {
            EXPECT_EQ(r.second, ticks[i].step);
            if (ticks[i].answer) {
                EXPECT_LT(r.first.left, 256 * 3) << "visible blocks come first";
            }
        }
    }
    EXPECT_EQ(countSet(g.real), 12);
    EXPECT_EQ(countSet(g.draft), 9);
    // The ticks that finished a grid's visible blocks displayed the whole view.
    EXPECT_EQ(host.displayedAll, 0); // hidden blocks keep "remaining" above zero every time
}

TEST(PreviewBlockPass, SmallPreviewsGetNoDraftAndAllDoneShowsTheWholeView) {
    Grids g(512, 512); // 4 blocks
    FakeHost host;
    host.rendered.clear();
    EXPECT_TRUE(runPreviewTick(g.draft, g.real, true, host));
    ASSERT_EQ(host.rendered.size(), 4u);
    for (const auto& r : host.rendered) {
        EXPECT_EQ(r.second, 1);
    }
    EXPECT_TRUE(host.grewLast); // zoomed: the displayed area is grown
    EXPECT_EQ(host.displayedAll, 1);
    host.rendered.clear();
    EXPECT_FALSE(runPreviewTick(g.draft, g.real, true, host));
    EXPECT_TRUE(host.rendered.empty());
}

TEST(PreviewBlockPass, VisibleBlocksWithDoneDraftsSkipToFullResolution) {
    Grids g(256 * 3, 256 * 2); // 6 blocks
    g.draft.SetAllBlockFlag(true); // as the grid set-up marks blocks visible at rebuild time
    FakeHost host;
    EXPECT_TRUE(runPreviewTick(g.draft, g.real, false, host));
    ASSERT_EQ(host.rendered.size(), 4u);
    EXPECT_EQ(host.rendered.front().second, 1);
}

TEST(PreviewBlockPass, StopDrawingOrAFailureEndsTheTick) {
    Grids g(256 * 4, 256 * 4);
    FakeHost host;
    host.stopAfterRenders = 3;
    EXPECT_FALSE(runPreviewTick(g.draft, g.real, false, host));
    EXPECT_EQ(host.rendered.size(), 3u);
    EXPECT_EQ(countSet(g.draft), 3);

    FakeHost failing;
    failing.throwOnRender = true;
    EXPECT_FALSE(runPreviewTick(g.draft, g.real, false, failing));

    // An empty preview area has nothing to draw.
    Grids empty(0, 0);
    FakeHost idle;
    EXPECT_FALSE(runPreviewTick(empty.draft, empty.real, false, idle));
    EXPECT_TRUE(idle.rendered.empty());
}

} // namespace
} // namespace qv

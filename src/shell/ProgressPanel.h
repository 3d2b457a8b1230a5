#pragma once

#include <QDialog>

#include <array>
#include <atomic>

namespace qv {

// Which of the seven stages (raw development, chart, trimming, tone, colour, spot colour
// change, filter) an operation runs, stage k at index k - 1.
using StageFlags = std::array<bool, 7>;

// What the three progress panels share: any thread may drive them. Showing and hiding run on
// the GUI thread with the caller waiting; values are stored under the panel's own lock and
// reach the widgets through one coalesced refresh.
class ProgressPanel : public QDialog {
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget* parent = nullptr);

    // Any thread.
    bool IsVisible() const { return m_visible.load(); }
    void Hide();

protected:
    // Centres the panel over its parent's window (the screen without one) and brings it to the
    // front; waits for the GUI thread. prepare runs there first.
    void showCentred(const std::function<void()>& prepare);
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::atomic<bool> m_visible{false};
};

} // namespace qv

/*
 * Shows and hides a modeless progress dialog from any thread by running the work on the GUI thread
 * through runOnMain while the caller waits. Visibility is kept in an atomic flag set by the show
 * and hide events.
 */
#include "shell/ProgressPanel.h"

#include "platform/ui/RunOnMain.h"

#include <QGuiApplication>
#include <QScreen>

namespace qv {

ProgressPanel::ProgressPanel(QWidget* parent) : QDialog(parent) {
    setModal(false);
}

void ProgressPanel::showCentred(const std::function<void()>& prepare) {
    runOnMain(
        [this, &prepare] {
            if (prepare) {
                prepare();
            }
            adjustSize();
            QRect area;
            if (QWidget* p = parentWidget()) {
                area = p->window()->geometry();
            } else if (QScreen* s = QGuiApplication::primaryScreen()) {
                area = s->availableGeometry();
            }
            if (area.isValid()) {
                move(area.center() - rect().center());
            }
            show();
            raise();
            activateWindow();
        },
        true);
}

void ProgressPanel::Hide() {
    runOnMain([this] { hide(); }, true);
}

void ProgressPanel::showEvent(QShowEvent* event) {
    m_visible = true;
    QDialog::showEvent(event);
}

void ProgressPanel::hideEvent(QHideEvent* event) {
    m_visible = false;
    QDialog::hideEvent(event);
}

} // namespace qv

#include "editors/ModalRunner.h"

#include <QDialog>

#include <utility>

namespace qv {

namespace {

ModalRunner& currentRunner() {
    static ModalRunner runner;
    return runner;
}

} // namespace

ModalRunner setModalRunner(ModalRunner runner) {
    return std::exchange(currentRunner(), std::move(runner));
}

int runModal(QDialog& dialog) {
    // A copy: the runner may install another one while it runs.
    const ModalRunner runner = currentRunner();
    if (runner) {
        return runner(dialog);
    }
    return dialog.exec();
}

} // namespace qv

#include "editors/ModalRunner.h"

#include <QDialog>

namespace qv {
namespace {

ModalRunner& current() {
    static ModalRunner runner;
    return runner;
}

} // namespace

ModalRunner setModalRunner(ModalRunner runner) {
    ModalRunner previous = std::move(current());
    current() = std::move(runner);
    return previous;
}

int runModal(QDialog& dialog) {
    if (current()) {
        // A copy, so that a runner replacing itself is not destroyed while it runs.
        const ModalRunner runner = current();
        return runner(dialog);
    }
    return dialog.exec();
}

} // namespace qv

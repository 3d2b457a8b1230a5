#pragma once

#include <functional>

class QDialog;

namespace qv {

// Runs the editors' modal dialogs. The standard runner is QDialog::exec; tests install one that
// works the dialog's controls and ends it, so no test waits on a modal loop.
using ModalRunner = std::function<int(QDialog&)>;

// Replaces the runner (an empty one restores exec); answers the previous one.
ModalRunner setModalRunner(ModalRunner runner);
// Runs the dialog modally and answers its result code.
int runModal(QDialog& dialog);

} // namespace qv

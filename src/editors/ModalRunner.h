#pragma once

#include <functional>

class QDialog;

namespace qv {

// Runs the editors' modal dialogs. The standard runner execs the dialog; tests install one that
// answers (it may move the dialog's controls first) and returns the dialog's result code.
using ModalRunner = std::function<int(QDialog&)>;

// Replaces the runner (an empty one restores exec); answers the previous one.
ModalRunner setModalRunner(ModalRunner runner);
// The dialog's result code: 1 for OK, 0 for Cancel.
int runModal(QDialog& dialog);

} // namespace qv

#pragma once

#include <QString>

#include <string>

namespace qv {

// The alert for an image that did not open, in the form of the list's refusal alert: what
// happened, the file, and why. The why comes from the entry's error status (ImageFileInfo), the
// project manager's answer and what the file system says of the file now. Empty when nothing is
// to be said: the image opened, or the user cancelled a read.
QString openFailureText(const std::string& path, int errorStatus, bool loaded, bool cancelled);

} // namespace qv

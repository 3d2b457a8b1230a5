#pragma once

#include <string>
#include <vector>

namespace qv {

// The ICC profile folders of a Linux desktop, the places colour-managed programs look for
// profiles.

// The current user's folder: $XDG_DATA_HOME/icc (an absolute $XDG_DATA_HOME only), else
// ~/.local/share/icc. With create set, the folder and its parents are made when missing;
// the result is empty when that fails.
std::string userIccFolder(bool create);

// The folders in the order profiles are listed: the user's, the system's
// (/usr/share/color/icc), the local one (/usr/local/share/color/icc). A folder that does not
// exist is still named here; readers skip it.
std::vector<std::string> iccFolders();

} // namespace qv

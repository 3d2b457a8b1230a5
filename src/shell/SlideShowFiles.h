#pragma once

#include "platform/codec/Bitmap.h"

#include <QImage>
#include <QSize>

#include <string>
#include <vector>

class QScreen;

// The slide show's rendered pictures on disk, and the screen a show opens on.
namespace qv {

// The size that fits width x height into maxWidth x maxHeight keeping the proportions; never
// larger than the picture (each side at least 1). A bound below 1 leaves the size as it is.
QSize fittedSlideSize(int width, int height, int maxWidth, int maxHeight);

// Writes the picture as an uncompressed 8-bit TIFF at path, reduced first to fit maxWidth x
// maxHeight when it is larger: a slide is shown no larger than its screen, and a full-size
// copy of every listed photograph would fill the disk. The file is made afresh (mode 0600,
// never through a link) under a temporary name in the same folder and renamed into place
// only when complete; false, and no file, when anything fails.
bool writeSlideImage(const Bitmap& bitmap, const std::string& path, int maxWidth,
                     int maxHeight);

// A written slide; a null image when it cannot be read.
QImage readSlideImage(const std::string& path);

// What identifies a screen of the windowing system and the display the show should use.
struct ScreenInfo {
    std::string name;   // output name ("DP-1")
    std::string model;  // EDID monitor name
    std::string serial; // EDID serial text
};
struct DisplayTarget {
    std::string connector; // DRM connector ("card0-DP-1")
    std::string model;
    std::string serial;
};

// The screen showing that display: the one whose output name is the connector's without its
// card prefix, else the one with the same EDID name and serial text; -1 when none is.
int matchScreen(const std::vector<ScreenInfo>& screens, const DisplayTarget& target);

// The screen of the display at this position of the display list; the primary screen when
// the position is beyond the list or no screen shows that display.
QScreen* screenForDisplayIndex(int index);

} // namespace qv

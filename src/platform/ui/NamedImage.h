#pragma once

#include <QImage>
#include <QString>

namespace qv {

class Bitmap;

// A deep copy of an 8-bit RGB bitmap (a null image for an empty one).
QImage imageFromBitmap(const Bitmap& bitmap);

// A picture file: TIFF and JPEG (by extension) through the program's codec, anything else
// through Qt. A null image when it cannot be read.
QImage readImageFile(const QString& path);

// A picture that ships with the program, by its name ("On", "Off", "WAIT_0.bmp" ...), from
// resourceDir()/Images. A name without an extension is looked up as .png, .tif, .tiff, .jpg
// and .bmp in that order. TIFF and JPEG go through the program's codec (Qt's base build reads
// neither), PNG and BMP through Qt. Pictures are read once and kept. A null image when there
// is none.
QImage namedImage(const QString& name);

} // namespace qv

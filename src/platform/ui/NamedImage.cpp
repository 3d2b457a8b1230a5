/*
 * Loads interface images: TIFF and JPEG go through the program's decoder and are copied from
 * Bitmap rows into RGB888 QImages, other formats through QImage, and namedImage searches the
 * resource Images folder, caching each result.
 */
#include "platform/ui/NamedImage.h"

#include "platform/AppFolders.h"
#include "platform/codec/ImageCodec.h"
#include "platform/ui/PathText.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>

namespace qv {

QImage imageFromBitmap(const Bitmap& b) {
    if (b.empty()) {
        return {};
    }
    QImage image(b.width(), b.height(), QImage::Format_RGB888);
    if (image.isNull()) {
        return {};
    }
    // Rows are copied one at a time because QImage pads each scanline to a 4-byte boundary; a
    // 5-pixel row holds 15 bytes of pixels in 16.
    for (int y = 0; y < b.height(); ++y) {
        std::memcpy(image.scanLine(y), b.row(y), size_t(b.width()) * 3);
    }
    return image;
}

QImage readImageFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff") ||
        suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        Bitmap bitmap;
        if (!decodeImageFile(pathFromQString(path), bitmap)) {
            return {};
        }
        return imageFromBitmap(bitmap);
    }
    return QImage(path);
}

QImage namedImage(const QString& name) {
    static QMutex mutex;
    static QHash<QString, QImage> cache;
    // Names holding a slash are refused, keeping lookups inside the Images folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        return {};
    }
    QMutexLocker lock(&mutex);
    if (auto it = cache.constFind(name); it != cache.constEnd()) {
        return *it;
    }
    const QString folder = qStringFromPath(resourceDir()) + QStringLiteral("/Images/");
    QImage image;
    if (!QFileInfo(name).suffix().isEmpty()) {
        image = readImageFile(folder + name);
    }
    // While nothing has loaded, the name plus each extension is tried in this order; the first
    // readable file wins.
    for (const char* ext : {".png", ".tif", ".tiff", ".jpg", ".bmp"}) {
        if (!image.isNull()) {
            break;
        }
        const QString path = folder + name + QLatin1String(ext);
        if (QFileInfo::exists(path)) {
            image = readImageFile(path);
        }
    }
    // Null images are cached too, so a missing name is never searched for again.
    cache.insert(name, image);
    return image;
}

} // namespace qv

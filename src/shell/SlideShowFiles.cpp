/*
 * Writes rendered slides to disk as TIFF files reduced to fit the screen, reads them back as
 * images, and finds the Qt screen that shows a display from the display list. writeSlideImage fits
 * the size, reduces the pixels through QImage, encodes them, and writes to a temporary file that
 * is renamed over the target. readSlideImage decodes a file into an owned QImage.
 * screenForDisplayIndex takes the connector and EDID text of the chosen display and matches them
 * against the screens through matchScreen.
 */
#include "shell/SlideShowFiles.h"

#include "platform/DisplayBackend.h"
#include "platform/Edid.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/TiffCodec.h"

#include <QGuiApplication>
#include <QScreen>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv {

QSize fittedSlideSize(int width, int height, int maxWidth, int maxHeight) {
    // Invalid sizes and pictures that already fit come back unchanged; a picture is only reduced,
    // never enlarged.
    if (width < 1 || height < 1 || maxWidth < 1 || maxHeight < 1 ||
        (width <= maxWidth && height <= maxHeight)) {
        return QSize(width, height);
    }
    // The smaller ratio keeps the proportions: 4000x3000 into 1920x1080 gives min(0.48, 0.36) =
    // 0.36, so 1440x1080.
    const double scale = std::min(static_cast<double>(maxWidth) / width,
                                  static_cast<double>(maxHeight) / height);
    // Each side is rounded to nearest and kept at least 1, then clamped so rounding cannot exceed
    // the bounds.
    const int w = std::max(1, static_cast<int>(width * scale + 0.5));
    const int h = std::max(1, static_cast<int>(height * scale + 0.5));
    return QSize(std::min(w, maxWidth), std::min(h, maxHeight));
}

namespace {

bool reduce(const Bitmap& src, QSize size, Bitmap& out) {
    // The QImage wraps the bitmap's buffer, with its row stride, without copying it.
    const QImage wrapped(src.data(), src.width(), src.height(), static_cast<qsizetype>(src.bytesPerRow()),
                         QImage::Format_RGB888);
    // convertToFormat guarantees packed RGB888, whatever format scaled returns.
    const QImage scaled = wrapped.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB888);
    if (scaled.isNull() || !out.allocate(scaled.width(), scaled.height())) {
        return false;
    }
    // Rows are copied one at a time because QImage scan lines may be padded differently from the
    // bitmap's rows; only the pixel bytes of each row are copied.
    const size_t rowBytes = static_cast<size_t>(scaled.width()) * Bitmap::kSamplesPerPixel;
    for (int y = 0; y < scaled.height(); ++y) {
        std::memcpy(out.row(y), scaled.constScanLine(y), rowBytes);
    }
    return true;
}

// write may accept fewer bytes than asked. The loop continues from where it stopped, retries on
// EINTR, and counts a zero-byte write as failure.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool writeSlideImage(const Bitmap& bitmap, const std::string& path, int maxWidth, int maxHeight) {
    if (bitmap.empty()) {
        return false;
    }
    const QSize size = fittedSlideSize(bitmap.width(), bitmap.height(), maxWidth, maxHeight);
    Bitmap reduced;
    const Bitmap* source = &bitmap;
    // The reduced copy is made only when the size changed; otherwise the original is encoded.
    if (size.width() != bitmap.width() || size.height() != bitmap.height()) {
        if (!reduce(bitmap, size, reduced)) return false;
        source = &reduced;
    }
    std::vector<uint8_t> bytes;
    if (!encodeTiff(*source, bytes)) {
        return false;
    }
    // mkstemp makes a new file (never a link) readable by its owner alone.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    bool ok = writeAll(fd, bytes.data(), bytes.size());
    // A failed close also counts as failure, since the data may not have been written.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

QImage readSlideImage(const std::string& path) {
    Bitmap bitmap;
    if (!decodeImageFile(path, bitmap) || bitmap.empty()) {
        return QImage();
    }
    const QImage wrapped(bitmap.data(), bitmap.width(), bitmap.height(),
                         static_cast<qsizetype>(bitmap.bytesPerRow()), QImage::Format_RGB888);
    // copy() detaches the pixels from bitmap, whose buffer is freed on return.
    return wrapped.copy();
}

int matchScreen(const std::vector<ScreenInfo>& screens, const DisplayTarget& target) {
    std::string output = target.connector;
    // DRM names connectors "card<N>-<output>"; the windowing system uses the output name.
    if (output.rfind("card", 0) == 0) {
        // Everything up to the first dash is dropped, so "card0-DP-1" becomes "DP-1".
        const size_t dash = output.find('-');
        if (dash != std::string::npos) output = output.substr(dash + 1);
    }
    if (!output.empty()) {
        for (size_t i = 0; i < screens.size(); ++i) {
            if (screens[i].name == output) return static_cast<int>(i);
        }
    }
    // The EDID search runs only when there is some text to match, so a display with neither name
    // nor serial is never paired with a screen that also reports none.
    if (!target.model.empty() || !target.serial.empty()) {
        for (size_t i = 0; i < screens.size(); ++i) {
            if (screens[i].model == target.model && screens[i].serial == target.serial) {
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

QScreen* screenForDisplayIndex(int index) {
    QScreen* primary = QGuiApplication::primaryScreen();
    const std::vector<DisplayEntry> displays = DisplayBackend::instance()->displays();
    if (index < 0 || static_cast<size_t>(index) >= displays.size()) {
        return primary;
    }
    const DisplayEntry& d = displays[static_cast<size_t>(index)];
    DisplayTarget target;
    target.connector = d.connector;
    // EDID text is read only from a complete, valid first block; otherwise only the connector is
    // matched.
    if (d.edid.size() >= kEdidBlockSize && edidBlockIsValid(d.edid.data())) {
        edidDescriptorText(d.edid.data(), 0xFC, target.model);
        edidDescriptorText(d.edid.data(), 0xFF, target.serial);
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<ScreenInfo> infos;
    // infos is built in the order of screens, so the index from matchScreen selects from screens
    // directly.
    for (QScreen* s : screens) {
        infos.push_back({s->name().toStdString(), s->model().toStdString(), s->serialNumber().toStdString()});
    }
    const int at = matchScreen(infos, target);
    return at >= 0 ? screens[at] : primary;
}

} // namespace qv

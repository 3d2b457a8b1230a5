// Writes the wizard's pictures below the resource folder given on the command line:
//   Images/ChartImage_big.tif, _mid.tif, _small.tif  colour charts for the previews, 8-bit RGB
//                                                   with "sRGB Profile.icc" of that folder
//                                                   embedded (the renderer reads the tone
//                                                   curves and colorants from it)
//   Images/001.tif                                  the introduction picture
//   Images/CIExyCtrl.bmp                            the chromaticity chart's backdrop
//   Data/2417/001.jpg ... 003.jpg                   the sample model's manual pages
// Shapes are drawn with QPainter on a QImage (no text, so no fonts and no display server are
// needed); TIFF and JPEG are written through the program's codec.
#include "platform/codec/Bitmap.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/JpegCodec.h"
#include "platform/codec/TiffCodec.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The 24 patches of the classic colour rendition chart, as 8-bit sRGB, row by row.
constexpr unsigned char kPatches[24][3] = {
    {115, 82, 68},   {194, 150, 130}, {98, 122, 157},  {87, 108, 67},   {133, 128, 177},
    {103, 189, 170}, {214, 126, 44},  {80, 91, 166},   {193, 90, 99},   {94, 60, 108},
    {157, 188, 64},  {224, 163, 46},  {56, 61, 150},   {70, 148, 73},   {175, 54, 60},
    {231, 199, 31},  {187, 86, 149},  {8, 133, 161},   {243, 243, 242}, {200, 200, 200},
    {160, 160, 160}, {122, 122, 121}, {85, 85, 85},    {52, 52, 52},
};

// The chromaticity chart's window (the picker's kCIExyMinValue and kCIExyMaxValue).
constexpr double kMinX = 0.2939, kMinY = 0.3093, kMaxX = 0.4362, kMaxY = 0.4061;

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "qv_wizimages: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool toBitmap(const QImage& image, qv::Bitmap& bitmap) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull() || !bitmap.allocate(rgb.width(), rgb.height())) {
        return false;
    }
    for (int y = 0; y < rgb.height(); ++y) {
        std::memcpy(bitmap.row(y), rgb.constScanLine(y), size_t(rgb.width()) * 3);
    }
    return true;
}

bool writeTiff(const QImage& image, const std::vector<uint8_t>& icc, const std::string& path) {
    qv::Bitmap bitmap;
    std::vector<uint8_t> bytes;
    if (!toBitmap(image, bitmap)) {
        return false;
    }
    bitmap.iccProfile = icc;
    bitmap.resolutionX = bitmap.resolutionY = 72.0;
    return qv::encodeTiff(bitmap, bytes) && writeBytes(path, bytes);
}

bool writeJpeg(const QImage& image, const std::string& path) {
    qv::Bitmap bitmap;
    std::vector<uint8_t> bytes;
    return toBitmap(image, bitmap) && qv::encodeJpeg(bitmap, 0.9, bytes) &&
           writeBytes(path, bytes);
}

QColor patch(int i) {
    return QColor(kPatches[i][0], kPatches[i][1], kPatches[i][2]);
}

// Six by four patches on a dark surround, with a grey ramp below them.
QImage chart(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(38, 38, 38));
    QPainter p(&image);
    const double margin = width / 40.0;
    const double rampHeight = height / 8.0;
    const double cellW = (width - 2 * margin) / 6.0;
    const double cellH = (height - 3 * margin - rampHeight) / 4.0;
    const double gap = std::max(1.0, cellW / 12.0);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 6; ++col) {
            const QRectF cell(margin + col * cellW + gap / 2, margin + row * cellH + gap / 2,
                              cellW - gap, cellH - gap);
            p.fillRect(cell.toAlignedRect(), patch(row * 6 + col));
        }
    }
    const QRectF ramp(margin + gap / 2, height - margin - rampHeight, width - 2 * margin - gap,
                      rampHeight);
    QLinearGradient gradient(ramp.topLeft(), ramp.topRight());
    gradient.setColorAt(0.0, Qt::black);
    gradient.setColorAt(1.0, Qt::white);
    p.fillRect(ramp, gradient);
    return image;
}

// A monitor on its stand, showing what draw puts into the screen rectangle.
template <typename Draw>
QImage monitor(int width, int height, QColor background, Draw draw) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(width * 0.12, height * 0.08, width * 0.76, height * 0.66);
    const QRectF screen = body.adjusted(width * 0.025, width * 0.025, -width * 0.025, -width * 0.04);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 72, 78));
    p.drawRect(QRectF(width * 0.46, body.bottom(), width * 0.08, height * 0.12));
    p.drawRoundedRect(QRectF(width * 0.32, height * 0.84, width * 0.36, height * 0.05), 4, 4);
    p.setBrush(QColor(44, 46, 52));
    p.drawRoundedRect(body, 8, 8);
    p.setBrush(QColor(20, 20, 22));
    p.drawRect(screen);
    p.save();
    p.setClipRect(screen);
    draw(p, screen);
    p.restore();
    // The monitor's own buttons along the lower edge of the front.
    p.setBrush(QColor(150, 152, 160));
    for (int i = 0; i < 5; ++i) {
        p.drawEllipse(QPointF(body.right() - width * 0.05 - i * width * 0.035,
                              body.bottom() - width * 0.02),
                      width * 0.007, width * 0.007);
    }
    return image;
}

void drawPatches(QPainter& p, const QRectF& screen) {
    const double cw = screen.width() / 6.0, ch = screen.height() * 0.8 / 4.0;
    for (int i = 0; i < 24; ++i) {
        p.fillRect(QRectF(screen.left() + (i % 6) * cw, screen.top() + (i / 6) * ch, cw, ch),
                   patch(i));
    }
    QLinearGradient gradient(screen.bottomLeft(), screen.bottomRight());
    gradient.setColorAt(0.0, Qt::black);
    gradient.setColorAt(1.0, Qt::white);
    p.fillRect(QRectF(screen.left(), screen.top() + 4 * ch, screen.width(), screen.height() - 4 * ch),
               gradient);
}

// An on-screen menu: a column of entries with one highlighted, and a panel beside it.
QRectF drawMenu(QPainter& p, const QRectF& screen, int highlighted) {
    p.fillRect(screen, QColor(60, 64, 70));
    const QRectF menu(screen.left() + screen.width() * 0.08, screen.top() + screen.height() * 0.12,
                      screen.width() * 0.3, screen.height() * 0.76);
    p.fillRect(menu, QColor(28, 30, 36));
    const double rowH = menu.height() / 6.0;
    for (int i = 0; i < 6; ++i) {
        const QRectF row(menu.left() + 4, menu.top() + i * rowH + 3, menu.width() - 8, rowH - 6);
        p.fillRect(row, i == highlighted ? QColor(40, 120, 220) : QColor(52, 56, 64));
        p.fillRect(QRectF(row.left() + 6, row.center().y() - 2, row.width() * 0.5, 4),
                   QColor(200, 204, 212));
    }
    return QRectF(menu.right() + screen.width() * 0.04, menu.top(),
                  screen.right() - menu.right() - screen.width() * 0.12, menu.height());
}

void drawSlider(QPainter& p, const QRectF& track, double pos, QColor colour) {
    p.fillRect(track, QColor(90, 94, 100));
    p.fillRect(QRectF(track.left(), track.top(), track.width() * pos, track.height()), colour);
    p.setBrush(QColor(230, 232, 236));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(track.left() + track.width() * pos, track.center().y()),
                  track.height() * 1.4, track.height() * 1.4);
}

QImage manualPage(int page) {
    return monitor(400, 260, QColor(236, 238, 242), [page](QPainter& p, const QRectF& screen) {
        const QRectF panel = drawMenu(p, screen, page == 0 ? 2 : page == 1 ? 0 : 3);
        const double h = panel.height();
        if (page == 0) {
            // The colour menu with its presets, "Custom" chosen.
            for (int i = 0; i < 4; ++i) {
                const QRectF row(panel.left(), panel.top() + i * h / 4 + 4, panel.width(), h / 4 - 8);
                p.fillRect(row, i == 3 ? QColor(40, 120, 220) : QColor(52, 56, 64));
            }
        } else if (page == 1) {
            // A white square beside a grey one, and the brightness slider.
            p.fillRect(QRectF(panel.left(), panel.top(), panel.width() * 0.45, h * 0.5), Qt::white);
            p.fillRect(QRectF(panel.left() + panel.width() * 0.55, panel.top(), panel.width() * 0.45,
                              h * 0.5),
                       QColor(235, 235, 235));
            drawSlider(p, QRectF(panel.left(), panel.top() + h * 0.75, panel.width(), 5), 0.7,
                       QColor(230, 230, 230));
        } else {
            // Red, green and blue gain over a grey ramp.
            const QColor gains[] = {QColor(230, 60, 60), QColor(60, 200, 80), QColor(70, 110, 240)};
            for (int i = 0; i < 3; ++i) {
                drawSlider(p, QRectF(panel.left(), panel.top() + h * (0.12 + 0.2 * i), panel.width(), 5),
                           0.55 + 0.1 * i, gains[i]);
            }
            QLinearGradient gradient(panel.bottomLeft(), panel.bottomRight());
            gradient.setColorAt(0.0, Qt::black);
            gradient.setColorAt(1.0, Qt::white);
            p.fillRect(QRectF(panel.left(), panel.top() + h * 0.72, panel.width(), h * 0.28), gradient);
        }
    });
}

// sRGB encoding of a linear value.
double encode(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// Each pixel in the colour of its own chromaticity, brought to full brightness and paled
// towards white so that the grid, the locus and the crosses stay readable over it. Row 0 is the
// chart's top edge (largest y).
QImage backdrop(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    constexpr double kPale = 0.55;
    for (int row = 0; row < height; ++row) {
        unsigned char* line = image.scanLine(row);
        const double y = kMaxY - (row + 0.5) / height * (kMaxY - kMinY);
        for (int col = 0; col < width; ++col) {
            const double x = kMinX + (col + 0.5) / width * (kMaxX - kMinX);
            const double X = x / y, Y = 1.0, Z = (1.0 - x - y) / y;
            double rgb[3] = {3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z,
                             -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z,
                             0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z};
            const double peak = std::max({rgb[0], rgb[1], rgb[2], 1e-9});
            for (int c = 0; c < 3; ++c) {
                const double v = kPale + (1.0 - kPale) * std::max(rgb[c], 0.0) / peak;
                line[3 * col + c] = static_cast<unsigned char>(std::lround(encode(v) * 255.0));
            }
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_wizimages <resource folder>\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root = argv[1];
    const fs::path images = root / "Images";
    const fs::path manual = root / "Data" / "2417";
    std::error_code ec;
    fs::create_directories(images, ec);
    fs::create_directories(manual, ec);

    std::vector<uint8_t> srgb;
    if (!qv::readFileBytes((root / "sRGB Profile.icc").string(), srgb, 1 << 20) || srgb.empty()) {
        std::fprintf(stderr, "qv_wizimages: cannot read %s\n",
                     (root / "sRGB Profile.icc").c_str());
        return 1;
    }

    bool ok = writeTiff(chart(480, 320), srgb, (images / "ChartImage_big.tif").string()) &&
              writeTiff(chart(360, 240), srgb, (images / "ChartImage_mid.tif").string()) &&
              writeTiff(chart(180, 120), srgb, (images / "ChartImage_small.tif").string()) &&
              writeTiff(monitor(360, 240, QColor(236, 238, 242), drawPatches), {},
                        (images / "001.tif").string());
    if (ok && !backdrop(256, 256).save(QString::fromStdString((images / "CIExyCtrl.bmp").string()),
                                       "BMP")) {
        std::fprintf(stderr, "qv_wizimages: cannot write CIExyCtrl.bmp\n");
        ok = false;
    }
    for (int page = 0; ok && page < 3; ++page) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.jpg", page + 1);
        ok = writeJpeg(manualPage(page), (manual / name).string());
    }
    return ok ? 0 : 1;
}

/*
 * Runs a save panel with a format accessory (TIFF or JPEG pop-up, 8- or 16-bit choice, JPEG
 * quality slider) and reports the chosen path, format and quality. DoDialog loads the accessory
 * from the caller's values, gives the proposed name the format's extension, runs the panel through
 * runPanel, then reads the accessory back and corrects the chosen name to the format finally
 * picked. OnChangeFormat keeps the slider, bit depth and required type in step with the pop-up.
 */
#include "shell/saveImageDlg.h"

#include "platform/StringTable.h"
#include "platform/ui/PathText.h"

#include "ui_saveImageDlg.h"

#include <QFileDialog>
#include <QGridLayout>

#include <filesystem>

namespace {

std::string lower(std::string s) {
    // Casting to unsigned char keeps bytes above 0x7F out of tolower's undefined negative range;
    // lower-casing lets ".JPG" or ".TIF" count as the format's own.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

saveImageDlg::saveImageDlg(QWidget* parent)
    : QObject(parent), m_appendView(std::make_unique<QWidget>()), ui(std::make_unique<Ui::saveImageDlg>()),
      m_parent(parent) {
    ui->setupUi(m_appendView.get());
    connect(ui->popupFormat, &QComboBox::currentIndexChanged, this, [this] { OnChangeFormat(); });
}

saveImageDlg::~saveImageDlg() = default;

bool saveImageDlg::jpegSelected() const { return ui->popupFormat->currentIndex() == 1; }

bool saveImageDlg::eightBitSelected() const { return ui->bit8->isChecked(); }

// Only the last extension is looked at: for TIFF "scan.TIF" comes back unchanged, "scan.jpg"
// becomes "scan.tiff", "scan" gains ".tiff" and "a.tar.gz" becomes "a.tar.tiff".
std::string saveImageDlg::correctedPath(const std::string& path, bool jpeg) {
    const std::filesystem::path p(path);
    const std::string ext = lower(p.extension().string());
    if (jpeg ? (ext == ".jpeg" || ext == ".jpg") : (ext == ".tiff" || ext == ".tif")) {
        return path;
    }
    std::filesystem::path corrected = p;
    corrected.replace_extension(jpeg ? ".jpeg" : ".tiff");
    return corrected.string();
}

void saveImageDlg::OnChangeFormat() {
    const bool jpeg = jpegSelected();
    ui->sliderQuality->setEnabled(jpeg);
    ui->matrixBitDepth->setEnabled(!jpeg);
    m_requiredType = jpeg ? "jpeg" : "tiff";
}

std::optional<std::string> saveImageDlg::runPanel(const std::string& folder, const std::string& name) {
    if (m_panel) {
        return m_panel(*this, folder, name);
    }
    QFileDialog panel(m_parent, QString::fromStdString(qv::localizedString("ProTitle")),
                      qv::qStringFromPath(folder));
    // Only Qt's own panel can carry the format accessory.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.selectFile(qv::qStringFromPath(name));
    // The accessory goes in a new bottom row spanning every column; a layout that is not a grid
    // leaves it out.
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout())) {
        grid->addWidget(m_appendView.get(), grid->rowCount(), 0, 1, grid->columnCount());
    }
    connect(&panel, &QFileDialog::currentChanged, this,
            [this](const QString& file) { panelShouldShowFilename(qv::pathFromQString(file)); });
    const bool saved = panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty();
    // The accessory belongs to the dialog object, not to this panel.
    m_appendView->setParent(nullptr);
    if (!saved) {
        return std::nullopt;
    }
    return qv::pathFromQString(panel.selectedFiles().first());
}

bool saveImageDlg::DoDialog(std::string& path, int& format, int& quality) {
    // Any code but kJpeg and kTiff16 selects TIFF with 8 bits.
    if (format == kJpeg) {
        ui->popupFormat->setCurrentIndex(1);
    } else {
        ui->popupFormat->setCurrentIndex(0);
        (format == kTiff16 ? ui->bit16 : ui->bit8)->setChecked(true);
    }
    ui->sliderQuality->setValue(quality);
    path = correctedPath(path, format == kJpeg);
    // Called directly because setCurrentIndex emits no change signal when the index is already the
    // one set, which would leave the slider and bit depth out of step.
    OnChangeFormat();
    const std::filesystem::path proposed(path);
    const std::optional<std::string> chosen =
        runPanel(proposed.parent_path().string(), proposed.filename().string());
    if (!chosen) {
        return false;
    }
    const bool jpeg = jpegSelected();
    format = jpeg ? kJpeg : (eightBitSelected() ? kTiff8 : kTiff16);
    quality = ui->sliderQuality->value();
    // Corrected again because the format may have changed in the panel after the name was typed.
    path = correctedPath(*chosen, jpeg);
    return true;
}

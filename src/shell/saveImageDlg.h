#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;
namespace Ui {
class saveImageDlg;
}

// The save panel of a single image with its format accessory: TIFF (16 or 8 bits a sample)
// or JPEG with a quality of 0 to 4. The chosen name's extension always matches the format.
class saveImageDlg : public QObject {
    Q_OBJECT
public:
    // Format codes of the image files.
    static constexpr int kTiff16 = 1;
    static constexpr int kTiff8 = 2;
    static constexpr int kJpeg = 3;

    // The save panel in a folder with a proposed name, the accessory shown under it; the
    // chosen path, or nothing when cancelled. Tests answer it (and may set the accessory).
    using Panel = std::function<std::optional<std::string>(saveImageDlg& dialog,
                                                           const std::string& folder,
                                                           const std::string& name)>;

    explicit saveImageDlg(QWidget* parent = nullptr);
    ~saveImageDlg() override;

    // path, format and quality in and out; true when the user saved.
    bool DoDialog(std::string& path, int& format, int& quality);
    // The format pop-up changed: the quality slider only for JPEG, the bit depth only for TIFF.
    void OnChangeFormat();
    bool panelShouldShowFilename(const std::string&) {
        OnChangeFormat();
        return true;
    }
    void setPanel(Panel panel) { m_panel = std::move(panel); }

    // The path with an extension of the format: kept when it is one already (any case),
    // otherwise replaced, or added when there is none.
    static std::string correctedPath(const std::string& path, bool jpeg);

    QWidget* appendView() const { return m_appendView.get(); }
    Ui::saveImageDlg& form() { return *ui; }
    bool jpegSelected() const;
    bool eightBitSelected() const;
    // The file type the panel asks for: "jpeg" or "tiff".
    const std::string& requiredType() const { return m_requiredType; }

private:
    std::optional<std::string> runPanel(const std::string& folder, const std::string& name);

    std::unique_ptr<QWidget> m_appendView;
    std::unique_ptr<Ui::saveImageDlg> ui;
    QWidget* m_parent;
    Panel m_panel;
    std::string m_requiredType = "tiff";
};

/*
 * Asks where converted raw files go and shows a small frameless wait window while they are made.
 * DoDialog skips the dialog when no path has a raw extension. Otherwise it fills the field from
 * the stored "DNGSavePath" or the pictures folder and runs the dialog modally; OK stores the
 * field's text back under that key, and GetDNGPath reads the field. The wait window is a child
 * tool dialog holding one label: ShowProg centres it on the parent's window, update steps a
 * counter and shows the next of twelve wait pictures, and HideProg hides it.
 */
#include "shell/DNGPathDlg.h"

#include "engine/ImageFileInfo.h"
#include "platform/AppFolders.h"
#include "platform/UserDefaults.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/NamedImage.h"
#include "platform/ui/PathText.h"

#include "ui_DNGPathDlg.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

DNGPathDlg::DNGPathDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::DNGPathDlg>()) {
    ui->setupUi(this);
    connect(ui->browseButton, &QPushButton::clicked, this, [this] { onBrowse(); });
    connect(ui->okButton, &QPushButton::clicked, this, [this] { onOK(); });
    connect(ui->cancelButton, &QPushButton::clicked, this, [this] { onCancel(); });
    // Parented to this dialog, so it is destroyed with it; as a frameless tool window it has no
    // title bar.
    prog = new QDialog(this, Qt::Tool | Qt::FramelessWindowHint);
    image = new QLabel(prog);
    image->setObjectName(QStringLiteral("image"));
    auto* layout = new QVBoxLayout(prog);
    layout->addWidget(image);
}

DNGPathDlg::~DNGPathDlg() = default;

bool DNGPathDlg::DoDialog(const std::vector<std::string>& paths) {
    // An empty list also has no raw path, so the dialog is skipped and the answer is true.
    if (std::none_of(paths.begin(), paths.end(), &ImageFileInfo::CheckRawExt)) {
        return true;
    }
    loadPath();
    // exec returns the code passed to done: 1 from OK and 0 from Cancel.
    return exec() != 0;
}

void DNGPathDlg::loadPath() {
    qv::UserDefaults& d = qv::UserDefaults::standard();
    const std::string path =
        d.contains("DNGSavePath") ? d.getString("DNGSavePath") : qv::picturesDir();
    ui->text->setText(qv::qStringFromPath(path));
}

void DNGPathDlg::onBrowse() {
    if (const auto chosen = qv::fileChooser().chooseFolder(QString(), ui->text->text(), this)) {
        ui->text->setText(*chosen);
    }
}

void DNGPathDlg::onOK() {
    qv::UserDefaults::standard().setString("DNGSavePath", qv::pathFromQString(ui->text->text()));
    done(1);
}

void DNGPathDlg::onCancel() {
    done(0);
}

std::string DNGPathDlg::GetDNGPath() const {
    return qv::pathFromQString(ui->text->text());
}

void DNGPathDlg::ShowProg() {
    prog->adjustSize();
    // Without a parent widget the window is shown wherever it was last placed.
    if (QWidget* p = parentWidget()) {
        prog->move(p->window()->geometry().center() - prog->rect().center());
    }
    prog->show();
    prog->raise();
}

void DNGPathDlg::HideProg() {
    prog->hide();
}

QString DNGPathDlg::waitImageName(int counter) {
    static const char* const kNames[12] = {"WAIT_0.bmp", "wait_1.bmp", "wait_2.bmp",
                                           "wait_3.bmp", "wait_4.bmp", "wait_5.bmp",
                                           "wait_6.bmp", "wait_7.bmp", "wait_8.bmp",
                                           "wait_9.bmp", "wait_A.bmp", "wait_B.bmp"};
    // Maps any counter, negative included, into 0 to 11: 13 gives 1, and -1 gives -1 + 12 = 11,
    // the last name.
    const int i = ((counter % 12) + 12) % 12;
    return QString::fromLatin1(kNames[i]);
}

void DNGPathDlg::update() {
    // Counted before use, so the first call shows index 1 and each later call shows the next
    // picture.
    ++prog_cntr;
    image->setPixmap(QPixmap::fromImage(qv::namedImage(waitImageName(prog_cntr))));
    // repaint draws at once instead of waiting for the event loop, so the picture changes even
    // while the caller keeps the GUI thread busy.
    image->repaint();
}

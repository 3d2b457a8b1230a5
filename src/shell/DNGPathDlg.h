#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class DNGPathDlg;
}
class QLabel;

// The dialog for the folder that receives converted raw files, with its wait window.
class DNGPathDlg : public QDialog {
    Q_OBJECT
public:
    explicit DNGPathDlg(QWidget* parent = nullptr);
    ~DNGPathDlg() override;

    // True at once when no path has a raw extension; otherwise runs the dialog and answers
    // whether it ended with OK.
    bool DoDialog(const std::vector<std::string>& paths);
    // The folder shown when the dialog runs: "DNGSavePath", else the user's picture folder.
    void loadPath();
    void onBrowse();
    void onOK();
    void onCancel();
    std::string GetDNGPath() const;

    void ShowProg();
    void HideProg();
    void update();
    // The wait picture's name for a counter value.
    static QString waitImageName(int counter);

private:
    std::unique_ptr<Ui::DNGPathDlg> ui;
    QDialog* prog = nullptr;
    QLabel* image = nullptr;
    int prog_cntr = 0;
};

#pragma once

#include <QDialog>


class QLabel;
class QLineEdit;

// The custom-ratio dialog of the trimming editor: a width and a height of 1 … 1000 whose longer
// side is at most ten times the shorter.
class HVRatioDlg : public QDialog {
    Q_OBJECT
public:
    explicit HVRatioDlg(QWidget* parent = nullptr);

    void SetParam(const QString& title, int width, int height);
    // Runs the dialog modally; true when it ended with OK.
    bool DoModal();
    void OnOK();
    void OnCancel();
    void GetParam(int& width, int& height) const {
        width = iHorz;
        height = iVert;
    }

    QLineEdit* m_Horz = nullptr;
    QLineEdit* m_Vert = nullptr;
    QLabel* m_STLable = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int iHorz = 1;
    int iVert = 1;
};

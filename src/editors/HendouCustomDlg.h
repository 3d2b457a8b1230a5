#pragma once

#include <QDialog>

class ColorChangeView;
class QLabel;
class QSlider;

// The variation settings of one spot colour entry: the effect coefficient K (-1 ... +1 in steps
// of 0.05) and the batch range in Delta E (0 ... 40, or no limit). Both sliders send their value
// to the editor as they move.
class HendouCustomDlg : public QDialog {
    Q_OBJECT
public:
    explicit HendouCustomDlg(QWidget* parent = nullptr);

    void SetMessage(int index) { m_CurrentIndex = index; }
    void SetParam(double k, double deltaE);
    void setView(ColorChangeView* view) { m_CCHView = view; }
    // Shows the slider positions (which already sends them to the editor), runs the dialog through
    // the editors' modal runner and answers true for OK.
    bool DoModal();
    void GetParam(double* k, double* deltaE) const;

    void OnSLRangeEffect();
    void OnSLRangeBatch();
    void OnBnClickedBtok() { done(1); }
    void OnBnClickedBtcancel() { done(0); }
    void OnBnClickedBtreset();

    QSlider* effectSlider() const { return m_SLRangeEffect; }
    QSlider* batchSlider() const { return m_SLRangeBatch; }
    QLabel* effectLabel() const { return m_STRangeEffect; }
    QLabel* batchLabel() const { return m_STRangeBatch; }
    int currentIndex() const { return m_CurrentIndex; }
    int rangeEffect() const { return m_rangeEffect; }
    int rangeBatch() const { return m_rangeBatch; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QSlider* m_SLRangeBatch = nullptr;
    QSlider* m_SLRangeEffect = nullptr;
    QLabel* m_STRangeBatch = nullptr;
    QLabel* m_STRangeEffect = nullptr;
    int m_CurrentIndex = -1;
    int m_rangeEffect = 0;
    int m_rangeBatch = 20;
    ColorChangeView* m_CCHView = nullptr;
};

#pragma once

#include "editors/ChartModel.h"
#include "foundation/CCIEXYZ.h"
#include "foundation/T2DArray.h"

#include <QDialog>

class CColorConverter;
class ColorChartView;
class QSlider;

// The reference chart dialog: three sliders scale the lightness and the chroma of every patch
// of a colour grid and turn every patch's hue, with the result shown while they move. The
// caller's order is setColorConverter, setParam, DoModal and, after true, getParam.
class EditChartDlg : public QDialog {
    Q_OBJECT
public:
    explicit EditChartDlg(QWidget* parent = nullptr);

    void setColorConverter(CColorConverter* converter) { m_pConv = converter; }
    // Copies the grid as handed in and as the starting edit.
    void setParam(const T2DArray<CCIEXYZ>* grid);
    void getParam(T2DArray<CCIEXYZ>* grid) const;
    // Sliders back to 100 %, 100 % and no turn; true when the dialog ended with OK.
    bool DoModal();

    void OnSlider();
    void Calc(const T2DArray<CCIEXYZ>& source, T2DArray<CCIEXYZ>& destination) const;
    void ConvertXYZtoDPRGB(const T2DArray<CCIEXYZ>& xyz, T2DArray<RGBColor>& rgb) const;
    void OnOK() { done(1); }
    void OnCancel() { done(0); }

    QSlider* lightnessSlider() const { return m_SLLum; }
    QSlider* chromaSlider() const { return m_SLSat; }
    QSlider* hueSlider() const { return m_SLHue; }
    ColorChartView* chart() const { return m_CCKColorChart; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showEdit();

    QSlider* m_SLLum = nullptr;
    QSlider* m_SLSat = nullptr;
    QSlider* m_SLHue = nullptr;
    ColorChartView* m_CCKColorChart = nullptr;
    CColorConverter* m_pConv = nullptr;
    T2DArray<CCIEXYZ> m_vXYZ;
    T2DArray<CCIEXYZ> m_vEditXYZ;
};

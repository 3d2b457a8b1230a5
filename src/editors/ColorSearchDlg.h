#pragma once

#include "editors/ColorSearchModel.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class CColorConverter;
class QComboBox;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QSlider;
class QTimer;

// A colour patch of the colour search. Held down with a receiver set, it reports once at once,
// again after kFirstRepeatMs and then every kRepeatMs until the button is released.
class CPCView : public QWidget {
    Q_OBJECT
public:
    // The patch report: the pointer event (null for a repeat) and the cause, 0.
    using MouseEvent = std::function<void(QMouseEvent* event, int cause)>;
    static constexpr int kFirstRepeatMs = 500;
    static constexpr int kRepeatMs = 300;

    explicit CPCView(QWidget* parent = nullptr);

    // Redraws only when the colour differs.
    void setRGB(RGBColor rgb);
    RGBColor getRGB() const { return m_RGB; }
    void setMouseEventDelegate(MouseEvent report);
    // The repeat: the report with no event while the button is still held.
    void performMouseEvent();
    bool isDown() const { return bDown; }
    const QTimer* repeatTimer() const { return m_repeat; }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    RGBColor m_RGB{0, 0, 0};
    MouseEvent m_report;
    // Everything runs on the GUI thread, so a plain flag does.
    bool bDown = false;
    // One timer per patch, restarted by each press: a second press within the first delay
    // must not add a second repeat.
    QTimer* m_repeat = nullptr;
};

// The modal colour search: a starting colour, the result and six neighbours one step lighter,
// darker, more or less chromatic and turned in hue either way; fields in one of four units and
// lightness, chroma and hue sliders set the result directly.
class ColorSearchDlg : public QDialog {
    Q_OBJECT
public:
    // Receives every result while the dialog runs.
    using ColorSearchReceiver = std::function<void(CCIEXYZ* result)>;

    explicit ColorSearchDlg(QWidget* parent = nullptr);
    ~ColorSearchDlg() override;

    void setColorConverter(CColorConverter* conv) { m_model.setColorConverter(conv); }
    void setXYZ(const CCIEXYZ& xyz) { m_model.setXYZ(xyz); }
    // Serves the next run only: DoModal clears it when it returns.
    void setView(ColorSearchReceiver receiver) { m_CCHView = std::move(receiver); }
    bool DoModal();
    CCIEXYZ getXYZ() const { return m_model.getXYZ(); }
    CCIEXYZ GetWhitePoint() const { return m_model.GetWhitePoint(); }
    CCIEXYZ CalcXYZ(const CCIEXYZ& xyz, long off0, long off1, long off2) const {
        return m_model.CalcXYZ(xyz, off0, off1, off2);
    }
    bool MoveTo(int to0, int to1, int to2) { return m_model.MoveTo(to0, to1, to2); }
    bool MoveOff(int off0, int off1, int off2) { return m_model.MoveOff(off0, off1, off2); }
    void UpdateDialog();
    void UpdateCPC(CPCView* patch, const CCIEXYZ& xyz);

    void colorPatchEvent0(QMouseEvent* event, int cause) { colorPatchEvent(0, event, cause); }
    void colorPatchEvent1(QMouseEvent* event, int cause) { colorPatchEvent(1, event, cause); }
    void colorPatchEvent2(QMouseEvent* event, int cause) { colorPatchEvent(2, event, cause); }
    void colorPatchEvent3(QMouseEvent* event, int cause) { colorPatchEvent(3, event, cause); }
    void colorPatchEvent4(QMouseEvent* event, int cause) { colorPatchEvent(4, event, cause); }
    void colorPatchEvent5(QMouseEvent* event, int cause) { colorPatchEvent(5, event, cause); }
    void OnHScroll(QObject* sender);
    void OnEnChangeEdafter(QObject* sender);
    void OnCbnSelchangeCmbcolorunit();
    void OnBnClickedBtreset();
    void OnBnClickedOk();
    void OnBnClickedCancel();

    const qv::ColorSearchModel& model() const { return m_model; }

    QComboBox* m_CMBColorUnit = nullptr;
    CPCView* m_CPC[6] = {};
    CPCView* m_CPCAfter = nullptr;
    CPCView* m_CPCBefore = nullptr;
    CPCView* m_CPCCenter = nullptr;
    QLineEdit* m_EDAfter[3] = {};
    QSlider* m_SLHue = nullptr;
    QSlider* m_SLLum = nullptr;
    QSlider* m_SLSat = nullptr;
    QSlider* m_SLStep = nullptr;
    QLabel* m_STAfter[3] = {};
    QLabel* m_STBefore[3] = {};
    QLabel* m_STDeletaE = nullptr;

private:
    void buildControls();
    void colorPatchEvent(int n, QMouseEvent* event, int cause);
    void setFieldsEditable(bool editable);

    qv::ColorSearchModel m_model;
    ColorSearchReceiver m_CCHView;
};

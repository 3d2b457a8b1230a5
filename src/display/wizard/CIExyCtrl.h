#pragma once

#include "display/wizard/CIExyChart.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

// The chromaticity picker of the wizard's chart page: a zoomed window of the CIE 1931 xy
// diagram about the daylight locus over the backdrop picture "CIExyCtrl.bmp", with its grid,
// the daylight locus from 3000 K to 8000 K, five Kelvin marks, four D marks, the reference
// point as a red cross and the current point as a blue cross. A click or Return reports a pick
// to the callback; the arrows move the blue cross one point at a time without reporting it.
//
// The chart itself (mappings, marks, hit tests, key moves) is qv::CIExyChart; this widget
// paints it and turns Qt's events into its y-up points and key codes.
class CIExyCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CIExyCtrl(QWidget* parent = nullptr);
    ~CIExyCtrl() override;

    // The pick callback: (xy, temperature, isTemperature). For a click on a mark it gets that
    // mark's xy and temperature with isTemperature set; otherwise the current point, 0 and
    // false. Never called with an xy that is not finite. An empty function reports nothing.
    void setMouseActionDelegate(qv::CIExyPickCallback callback);

    // Reference point (red cross); redraws.
    void SetOrgValue(const _CIExy* value);
    void SetResultPoint(const _CIExy* value);
    // Current point (blue cross); redraws.
    void SetCurValue(const _CIExy* value);
    // Current point = reference point; redraws.
    void ResetCurValue();
    _CIExy GetCurValue() const;
    // Reference point = (0, 0); redraws.
    void ResetView();
    // While YES the mouse picks nothing.
    void SetIsEnableGraph(bool measureWndActive);
    static bool GetDaylightCIExy(int temperature, _CIExy* xy);

    // Mapping A in a y-up rectangle.
    bool ValueToPoint(const _CIExy& value, CPointD& point, const qv::RectD& rect) const;
    bool PointToValue(const CPointD& point, _CIExy& value, const qv::RectD& rect) const;
    int PtInBlackbodyArea(const CPointD* point) const;
    int PtInDaylightArea(const CPointD* point) const;
    void MakeBlackbodyArea(const qv::RectD& rect);
    void MakeDaylightArea(const qv::RectD& rect);
    // The xy at the top-right and bottom-left corners of the widget's bounds.
    bool checkMinMaxValue(_CIExy* maxValue, _CIExy* minValue) const;
    bool GetTextRect(int temperature, CRect* textRect, const qv::RectD& rect,
                     CPointD* point) const;

    // The widget's bounds as a y-up rectangle with origin (0, 0): what clicks and keys map with.
    qv::RectD bounds() const;
    // The chart model, for whoever needs to read the marks or the points.
    const qv::CIExyChart& chart() const { return m_chart; }
    bool isActive() const { return m_chart.IsActive(); }

    // Drawing steps, each into the painter in y-up rectangle r of the widget.
    void DrawAxis(QPainter& p, const qv::RectD& r) const;
    void DrawDaylightLine(QPainter& p, const qv::RectD& r) const;
    void DrawKelvinPoint(QPainter& p, const qv::RectD& r) const;
    void DrawDaylightPoint(QPainter& p, const qv::RectD& r) const;
    void DrawPoint(QPainter& p, const qv::RectD& r, const _CIExy& value, const QColor& colour) const;
    // Kept for the original's interface: they do nothing.
    void DrawText() {}
    void OnKeyDown() {}

    // The font of the labels: the application's sans-serif at 9 points.
    static QFont labelFont();

    // A label as drawn: its text and the box it fills, in the widget's Qt coordinates.
    struct Label {
        QString text;
        QRectF box;
    };
    // Every label of the axes and the marks at the widget's present size (the marks' once
    // they have been made by the first drawing).
    std::vector<Label> labels() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void report(const _CIExy& xy, int temperature, bool isTemperature);
    static Label placeLabel(const QString& text, const qv::RectD& at, const qv::RectD& r);
    std::vector<Label> axisLabels(const qv::RectD& r) const;
    std::vector<Label> kelvinLabels(const qv::RectD& r) const;
    std::vector<Label> daylightLabels(const qv::RectD& r) const;

    qv::CIExyChart m_chart;
    qv::CIExyPickCallback m_callback;
};

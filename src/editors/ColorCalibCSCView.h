#pragma once

#include "editors/ColorCircleModel.h"

#include <QWidget>

#include <functional>

class CColorConverter;

// The colour editor's circle over the a*b* plane: the image's hue histogram as an outline, a
// grid of chroma circles and hue spokes, the before colours in grey, the white correction as a
// white dot, the after marks as coloured squares and a cross at a clicked colour. Dragging a mark
// moves it; Shift keeps its chroma, Alt or Meta its hue, Ctrl moves all marks together.
class ColorCalibCSCView : public QWidget {
    Q_OBJECT
public:
    // false at the grab and every drag step, true at the release.
    using CircleEventDelegate = std::function<void(bool end)>;

    explicit ColorCalibCSCView(QWidget* parent = nullptr);

    void setColorConverter(const CColorConverter* conv) { m_pConv = conv; }
    void setCircleEventDelegate(CircleEventDelegate delegate);
    void SetData(const CCIELCh* ref, const CCIELCh* before, const CCIELCh* after, int count,
                 bool refresh);
    void GetData(CCIELCh* out, int count) const { m_model.GetData(out, count); }
    void SetPoint(const std::vector<CPointD>& points);
    void GetPoint(std::vector<CPointD>& out) const { out = m_model.GetPoint(); }
    void SetCurrentIndex(int index, bool refresh);
    int GetCurrentIndex() const { return m_model.GetCurrentIndex(); }
    void SetAllDrag(bool all, bool refresh);
    void SetWhiteLCh(const CCIELCh& white);
    void SetClickedLab(const CCIELab& lab);
    void SetHistgram(const std::vector<uint32_t>& counts, bool refresh);

    const qv::ColorCircleModel& model() const { return m_model; }
    QSize sizeHint() const override { return {240, 240}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Positions are computed when their data is set; a new size places them again. A widget
    // that was never shown has its size but no resize event yet.
    void syncSize();
    void relayout();
    // The circle's own y-up pixels to widget positions and back.
    QPointF toWidget(CPoint pt) const;
    CPoint toCircle(QPointF widgetPos) const;
    static qv::ColorCircleModel::Keys keysOf(const QMouseEvent* event);
    QColor markColor(size_t i) const;
    void send(bool end);
    void applyCursor();
    void drawSymbol(class QPainter& p, CPoint pt, const QColor& color, int size, bool shadow) const;

    qv::ColorCircleModel m_model;
    const CColorConverter* m_pConv = nullptr;
    CircleEventDelegate m_delegate;
    // What SetData, SetWhiteLCh, SetClickedLab and SetHistgram were last given, to place again
    // after a resize.
    std::vector<CCIELCh> m_ref, m_before;
    CCIELCh m_white{0, 0, 0};
    CCIELab m_clicked;
    std::vector<uint32_t> m_hist;
};

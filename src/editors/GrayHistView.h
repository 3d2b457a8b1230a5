#pragma once

#include "editors/ToneGraphModel.h"

#include <QImage>
#include <QWidget>

#include <functional>

// The tone editor's graph: the lightness histogram as white columns on black, the tone curve in
// green, the free-curve points as green squares and a light red marker at one level. A grabbed
// point is dragged up and down; the graph reports, the editor decides.
class GrayHistView : public QWidget {
    Q_OBJECT
public:
    // num: -99 when a point is grabbed, k + 1 when point k is dragged, -1 at the release;
    // value: the point's new output 0 ... 1.
    using MouseEventDelegate = std::function<void(int num, double* value)>;

    explicit GrayHistView(QWidget* parent = nullptr);

    void setMouseEventDelegate(MouseEventDelegate delegate);
    // Builds the histogram image from any number of bins; does not redraw.
    void Make(const std::vector<uint32_t>& counts);
    void SetGraph(const _GrayCalibDocData& data, int num, bool refresh);
    // A negative level hides the marker.
    void SetPos(int level);

    const qv::ToneGraphModel& model() const { return m_model; }
    QSize sizeHint() const override { return {256, 256}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // A widget that was never shown has its size but no resize event yet.
    void syncSize();
    void relayout();
    // Widget position to the graph's own y-up pixels.
    QPointF toGraph(QPointF widgetPos) const;
    void buildImage();
    void send(int num);
    void applyCursor();

    qv::ToneGraphModel m_model;
    std::vector<uint32_t> m_counts;
    QImage m_pGraph;
    MouseEventDelegate m_delegate;
};
